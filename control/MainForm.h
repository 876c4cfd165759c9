// The settings form of veloraServerControl: the server's service, data
// folder, backups, information-server templates, address and port, the
// display language and help.
//
// The form edits the server configuration and the options through their
// setters and saves them on OK; it reads and controls the service through a
// service controller of its own per action. OK checks the entries first
// (address, port, data folder, backup days) and saves nothing it refuses.
// A saved configuration reaches the server when its service starts again: OK
// offers to restart a running service.
#pragma once

#include "control/AbstractForm.h"
#include "control/TesselServiceCtrl.h"
#include "foundation/TesselText.h"
#include "platform/ServiceControl.h"

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace velora {

class TTesselFolderBrowser;
class TTesselMsgBox;
class TTesselPanel;
class TVELServerConfiguration;
class TVELServerOptions;

// The service the form controls.
inline constexpr char16_t VELServiceName[] = u"veloraServerService";

// The online documentation: an https URL fixed when the program is built
// (the CMake setting VELORA_MANUAL_URL).
UStringView VELManualURL() noexcept;

VELORA_RESOURCESTRING(SMainInvalidIPAddress, u"Die IP-Adresse \"%s\" ist ung\u00FCltig.");
VELORA_RESOURCESTRING(SMainInvalidPort,
                      u"Die Port-Nummer %d ist ung\u00FCltig. Erlaubt sind 1 bis 65535.");
VELORA_RESOURCESTRING(SMainZeroBackupDays,
                      u"Bei 0 Tagen werden alle Sicherungskopien bei jedem Lauf gel\u00F6scht. "
                      u"Trotzdem speichern?");
VELORA_RESOURCESTRING(SMainDataFolderNotAbsolute,
                      u"Der Datenordner \"%s\" ist kein absoluter Pfad.");
VELORA_RESOURCESTRING(SMainConfigurationNotLoaded,
                      u"Die Konfigurationsdatei \"%s\" konnte nicht geladen werden:\r\n%s\r\n\r\n"
                      u"Angezeigt werden die Vorgabewerte.");
VELORA_RESOURCESTRING(SMainReplaceConfiguration,
                      u"Die Konfigurationsdatei \"%s\" konnte beim Start nicht geladen werden. "
                      u"Soll sie durch die aktuellen Einstellungen ersetzt werden?");
VELORA_RESOURCESTRING(SMainUpdateUnavailable,
                      u"Der Aktualisierungsassistent ist in diesem Programm nicht enthalten.");

struct TMainFormContext {
  TVELServerConfiguration* Configuration = nullptr;
  TVELServerOptions* Options = nullptr;
  // The installed server version; the build's version when empty.
  UString ServerProductVersion;
  // The manager of the service actions; the program's when null.
  std::shared_ptr<platform::TServiceControl> ServiceControl;
  // The online documentation; VELManualURL() when empty.
  UString ManualURL;
  // A configuration file the user may not write is saved by the helper
  // (DefaultHelperProgram() of control/HelperSave.h when empty), started by
  // the elevation program (pkexec when empty).
  UString HelperProgram;
  UString ElevationProgram;
  // Every save goes through the helper, writable or not (the tests, whose
  // account may write every file).
  bool AlwaysUseHelper = false;
};

class TMainForm : public TAbstractForm {
  Q_OBJECT
public:
  explicit TMainForm(TMainFormContext AContext, QWidget* AParent = nullptr);
  ~TMainForm() override;

  // The controls, for the program's tests.
  QTabWidget* PageControl = nullptr;
  TTesselPanel* ButtonPanel = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

  QWidget* ServiceTabSheet = nullptr;
  QLabel* AppNameLabel = nullptr;
  QLabel* VersionLabel = nullptr;
  QLabel* CopyrightLabel = nullptr;
  QLabel* ServiceNameLabel = nullptr;
  QComboBox* ServiceStartTypeComboBox = nullptr;
  QLabel* ServiceStatusLabel = nullptr;
  QPushButton* StartServiceButton = nullptr;
  QPushButton* StopServiceButton = nullptr;

  QWidget* DataTabSheet = nullptr;
  QLineEdit* DataFolderEdit = nullptr;
  QPushButton* SelectDataFolderButton = nullptr;
  QLineEdit* UserFileName = nullptr;
  QCheckBox* SensitiveForFileChangesCheckBox = nullptr;

  QWidget* BackupTabSheet = nullptr;
  QCheckBox* SaveBackupCheckBox = nullptr;
  QSpinBox* RemoveBackupAfterEdit = nullptr;

  QWidget* PlacardTabSheet = nullptr;
  QLineEdit* HFMFileNameEdit = nullptr;
  QPushButton* SelectHFMFileButton = nullptr;
  QLineEdit* HTMLFolderEdit = nullptr;
  QPushButton* SelectHTMLFolderButton = nullptr;
  QLineEdit* MessageCSSEdit = nullptr;
  QPushButton* ResetCSSUrlButton = nullptr;

  QWidget* NetworkTabSheet = nullptr;
  QRadioButton* DefaultLocalHostRadioButton = nullptr;
  QRadioButton* CustomLocalHostRadioButton = nullptr;
  QLabel* CustomLocalHostLabel = nullptr;
  QLineEdit* CustomLocalHostEdit = nullptr;
  QRadioButton* DefaultLocalPortRadioButton = nullptr;
  QRadioButton* CustomLocalPortRadioButton = nullptr;
  QLabel* CustomLocalPortLabel = nullptr;
  QSpinBox* CustomLocalPortEdit = nullptr;

  QWidget* LanguageTabSheet = nullptr;
  QComboBox* LanguageComboBox = nullptr;

  QWidget* HailerTabSheet = nullptr;
  QWidget* HelpTabSheet = nullptr;
  QLabel* ManualLabel = nullptr;
  QLabel* ManualInfoLabel = nullptr;
  QPushButton* OpenManualButton = nullptr;
  QLabel* CheckForUpdateLabel = nullptr;
  QLabel* CheckForUpdateInfoLabel = nullptr;
  QPushButton* CheckForUpdateButton = nullptr;

  TTesselFolderBrowser* SelectDataFolderDialog = nullptr;
  TTesselMsgBox* CanRestartServiceMsgBox = nullptr;
  // Made at its first use: a file dialog reads its settings and its folder
  // when made, which the form's start need not wait for.
  QFileDialog* SelectHFMFileDialog = nullptr;

  // Instead of the modal run of SelectHFMFileDialog (tests): true with the
  // chosen file's full name.
  using TFileDialogHook = std::function<bool(QFileDialog& ADialog, QString& AFileName)>;
  static void SetFileDialogHook(TFileDialogHook AHook);

  // The handlers, public so that the tests call them as a click would.
  void FormShow();
  void OkButtonClick();
  void CancelButtonClick();
  void StartServiceButtonClick();
  void StopServiceButtonClick();
  void SelectDataFolderButtonClick();
  void SelectHFMFileButtonClick();
  void SelectHTMLFolderButtonClick();
  void OpenManualButtonClick();
  void ResetCSSUrlButtonClick();
  void CheckForUpdateButtonClick();
  void EditChange();

  // The start type the combo box holds; sstUnknown when it holds none.
  TTesselServiceStartType SelectedStartType() const;

protected:
  void FormCreate() override;
  void AfterTranslate() override;
  void showEvent(QShowEvent* AnEvent) override;

private:
  void BuildControls();
  void ShowVersionInfo();
  void UpdateServiceStatus();
  void UpdateDefaultPortCaption();
  void UpdateControls();
  void ShellOpen(UStringView AURL);
  // Runs a handler; an error is shown in an error box and ends the handler.
  void Guarded(const std::function<void()>& AHandler);
  std::unique_ptr<TTesselServiceManager> NewServiceManager() const;
  // False when an entry is refused (the box has been shown).
  bool ValidateEntries();
  void SaveConfiguration();
  void ApplyStartType(TTesselServiceManager& AManager);
  void MakeHFMFileDialog();

  TMainFormContext FContext;
  QString FVersionFormat;
  QString FDefaultPortFormat;
  bool FShown = false;
};

} // namespace velora
