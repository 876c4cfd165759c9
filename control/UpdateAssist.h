// The update assistant: a small wizard that the settings form runs from its
// help tab.
//
// Before the wizard shows, its update manager fetches the update information;
// without a newer setup the user gets a message and no window. Otherwise four
// pages, one at a time (Welcome -> Download -> Ready or Error), lead to the
// hand-over of the downloaded setup to the desktop.
//
// The download runs on the manager's worker thread, so the window stays alive
// without nested event processing; its progress and end arrive on the GUI
// thread. However the assistant closes (Abbrechen, the window's close button,
// Escape), a running download is cancelled and waited for first.
#pragma once

#include "control/TesselUpdate.h"
#include "foundation/TesselResources.h"
#include "gui/TesselForm.h"

#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velora {

class TTesselMsgBox;
class TTesselPanel;

VELORA_RESOURCESTRING(SUpdateDownloadAborted, u"Der Download wurde vorzeitig abgebrochen!");
VELORA_RESOURCESTRING(SUpdateProgressDownload, u"Download");
VELORA_RESOURCESTRING(SUpdateProgressConnecting, u"Verbindung mit Server aufbauen...");

class TUpdateAssistForm : public TTesselForm {
  Q_OBJECT

public:
  explicit TUpdateAssistForm(QWidget* AParent = nullptr);
  ~TUpdateAssistForm() override;

  TTesselUpdateManager& UpdateManager() noexcept { return *FUpdateManager; }
  bool UserAbort() const noexcept { return FUserAbort; }

  // The handlers of the buttons (also called by the tests).
  void ForewardButtonClick();
  void StartButtonClick();
  void CancelButtonClick();

  // Every way of closing comes here: a running download is cancelled and
  // waited for before the window goes.
  void done(int AResult) override;

  QStackedWidget* PageControl = nullptr;
  QWidget* WelcomeTabSheet = nullptr;
  QWidget* DownloadTabSheet = nullptr;
  QWidget* ReadyTabSheet = nullptr;
  QWidget* ErrorTabSheet = nullptr;
  QLabel* ProgressLabel = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* lblErrorMessage = nullptr;
  TTesselPanel* NavigationPanel = nullptr;
  QPushButton* BackButton = nullptr;
  QPushButton* ForewardButton = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* CancelButton = nullptr;
  TTesselMsgBox* NoUpdateAvailableMsgBox = nullptr;
  TTesselMsgBox* AskUserAbortMsgBox = nullptr;

private:
  QWidget* AddPage(const char* AName, UStringView ATitle, int AnIcon, QVBoxLayout*& ABody);
  void PageControlChange();
  void UpdateButtons();
  void DownloadProgress(std::int64_t TotalFileSize, std::int64_t TotalBytesTransferred,
                        bool& AUserAbort);
  void DownloadDone(bool AResult, const std::exception_ptr& AnError);
  void ShowError(const UString& AMessage);
  void StopDownload();

  std::unique_ptr<TTesselUpdateManager> FUpdateManager;
  bool FUserAbort = false;
};

// The address of the update information for the display language of the
// options (English for "en", German for any other).
UString GetUpdateInfoURL();

// Checks for an update and, when there is one, runs the wizard modally. True
// exactly when the downloaded setup was handed over. The check's
// ETesselUpdateError passes to the caller.
bool ExecuteUpdateAssistant();

// Called with every assistant ExecuteUpdateAssistant creates, after its
// creation and before the check (tests point it at their own server and key).
using TUpdateAssistCreateHook = std::function<void(TUpdateAssistForm& AForm)>;
// Installs the hook (empty: none); returns the old one.
TUpdateAssistCreateHook SetUpdateAssistCreateHook(TUpdateAssistCreateHook AHook);

} // namespace velora
