// The settings of veloraServer: the server configuration (one file for the
// installation), the options (one file per account: the display language)
// and the language file that the options choose.
//
// Both settings are small data storages in the XML form. The server only
// reads them; the control program edits them through the setters and saves
// them when Modified says so. A changed configuration takes effect when the
// server starts again.
//
// Three kinds of default per stored value: the initial value (a settings
// object that was not loaded from a file), the read default (what a file that
// lacks the value gives) and the write default (a value equal to it is not
// written). For most values the three agree; where they do not:
//
//   key                initial                     read default        write default
//   "DataFolder"       ServerWorkspaceFolder       empty               empty
//   "HTMLFormatsFile"  the paths' HTMLFormatsFile  empty               empty
//   "HTMLFolder"       the paths' HTMLFolder       empty               empty
//   "MessageCSSFile"   the default style sheet     the default sheet   empty
//
// so a saved configuration whose values all equal the write defaults reads
// back with empty folders, and an empty style sheet reads back as the
// default one.
//
// Start-up (LoadServerConfiguration, LoadServerOptions): a missing file gives
// the initial values. A file that fails to load gives a fresh object with the
// initial values as well, but the failure (the file and the error) is logged
// as an error in VELConfigurationLogNamespace and kept in LoadFailure, so the
// service host can report it.
//
// The objects are made and loaded on the main thread at start-up; afterwards
// the server's threads only read them, and the control program changes them
// only on its main thread.
#pragma once

#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselI18n.h"
#include "foundation/TesselText.h"
#include "server/VELPaths.h"

#include <cstdint>

namespace velora {

// The log namespace of the settings files and the language file.
inline constexpr char16_t VELConfigurationLogNamespace[] = u"Velora.Server.Configuration";

// Why a settings object holds its initial values instead of its file's.
struct TVELSettingsLoadFailure {
  bool Failed = false;
  UString FileName;
  UString Message; // the load's error
};

// --- Server configuration ----------------------------------------------------------------

class TVELServerConfiguration : public TTesselDataStorage {
  VELORA_DATA_CLASS_BODY(TVELServerConfiguration, TTesselDataStorage, u"TVELServerConfiguration",
                         u"TVELServerConfiguration")
public:
  static constexpr char16_t DefaultLocalHost[] = u"0.0.0.0";
  static constexpr std::uint16_t DefaultLocalPort = 8100;
  static constexpr std::int32_t DefaultRemoveBackupAfter = 30;
  static constexpr bool DefaultSaveBackup = true;
  // The users workspace file in the data folder.
  static constexpr char16_t UsersFileName[] = u"velora.users";

  // The style sheet of the information server's message pages unless the
  // configuration names another: an absolute URL fixed when the program is
  // built (the CMake setting VELORA_MESSAGE_CSS_URL).
  static UStringView DefaultMessageCSSFile() noexcept;

  const UString& DataFolder() const noexcept { return FDataFolder; }
  const UString& HTMLFormatsFile() const noexcept { return FHTMLFormatsFile; }
  const UString& HTMLFolder() const noexcept { return FHTMLFolder; }
  const UString& LocalHost() const noexcept { return FLocalHost; }
  std::uint16_t LocalPort() const noexcept { return FLocalPort; }
  const UString& MessageCSSFile() const noexcept { return FMessageCSSFile; }
  // Days after which the backup collector deletes a backup.
  std::int32_t RemoveBackupAfter() const noexcept { return FRemoveBackupAfter; }
  // Whether saved plan documents keep a daily backup; stored as "CreateBackup".
  bool SaveBackup() const noexcept { return FSaveBackup; }
  // Read and written back; nothing acts on them.
  bool SendHTML() const noexcept { return FSendHTML; }
  bool SendReminder() const noexcept { return FSendReminder; }
  TDateTime SendTime() const noexcept { return FSendTime; }
  bool SendReminderAtStartOfDay() const noexcept { return FSendReminderAtStartOfDay; }
  // Whether the document cache reloads documents whose files changed.
  bool SensitiveForFileChanges() const noexcept { return FSensitiveForFileChanges; }
  // Combine(DataFolder, "velora.users"): the bare name for an empty DataFolder.
  UString UsersFile() const;

  // Each stores the value and calls Change (Modified) only when it differs
  // from the present one (texts compared exactly, case-sensitive).
  void SetDataFolder(UStringView AValue);
  void SetHTMLFormatsFile(UStringView AValue);
  void SetHTMLFolder(UStringView AValue);
  void SetLocalHost(UStringView AValue);
  void SetLocalPort(std::uint16_t AValue);
  void SetMessageCSSFile(UStringView AValue);
  void SetRemoveBackupAfter(std::int32_t AValue);
  void SetSaveBackup(bool AValue);
  void SetSendHTML(bool AValue);
  void SetSendReminder(bool AValue);
  void SetSendTime(TDateTime AValue);
  void SetSendReminderAtStartOfDay(bool AValue);
  void SetSensitiveForFileChanges(bool AValue);

  const TVELSettingsLoadFailure& LoadFailure() const noexcept { return FLoadFailure; }
  void SetLoadFailure(TVELSettingsLoadFailure AValue) { FLoadFailure = std::move(AValue); }

  // The storage's own values, then "DataFolder", "HTMLFormatsFile",
  // "HTMLFolder", "LocalHost", "LocalPort", "MessageCSSFile",
  // "RemoveBackupAfter", "CreateBackup", "SendHTML", "SendReminder",
  // "SendReminderAtStartOfDay", "SendTime", "SensitiveForFileChanges".
  void DefineDataProperties(TTesselDataProperties& AProperties) override;

protected:
  // With the process-wide installation paths.
  TVELServerConfiguration();
  // The file and the initial folders come from APaths.
  explicit TVELServerConfiguration(const TVELInstallationPaths& APaths);

  void InitProperties() override;
  // The paths' ServerConfigurationFile.
  UString GetDefaultFileName() const override { return FDefaultFileName; }

private:
  class TRows;

  UString FDefaultFileName;
  UString FInitialDataFolder;
  UString FInitialHTMLFormatsFile;
  UString FInitialHTMLFolder;

  UString FDataFolder;
  UString FHTMLFormatsFile;
  UString FHTMLFolder;
  UString FLocalHost;
  std::uint16_t FLocalPort = DefaultLocalPort;
  UString FMessageCSSFile;
  std::int32_t FRemoveBackupAfter = DefaultRemoveBackupAfter;
  bool FSaveBackup = DefaultSaveBackup;
  bool FSendHTML = false;
  bool FSendReminder = false;
  TDateTime FSendTime = 0;
  bool FSendReminderAtStartOfDay = false;
  bool FSensitiveForFileChanges = false;

  TVELSettingsLoadFailure FLoadFailure;
};

// --- Options ------------------------------------------------------------------------------

class TVELServerOptions : public TTesselDataStorage {
  VELORA_DATA_CLASS_BODY(TVELServerOptions, TTesselDataStorage, u"TVELServerOptions",
                         u"TVELServerOptions")
public:
  // The display language: a code such as "DE", "EN" or "IT".
  const UString& Language() const noexcept { return FLanguage; }
  // Change (Modified) only when the value differs exactly.
  void SetLanguage(UStringView AValue);

  const TVELSettingsLoadFailure& LoadFailure() const noexcept { return FLoadFailure; }
  void SetLoadFailure(TVELSettingsLoadFailure AValue) { FLoadFailure = std::move(AValue); }

  // The storage's own values, then "Language" (initial value, read and write
  // default: the paths' ServerProductLanguage).
  void DefineDataProperties(TTesselDataProperties& AProperties) override;

protected:
  TVELServerOptions();
  explicit TVELServerOptions(const TVELInstallationPaths& APaths);

  void InitProperties() override;
  // The paths' ServerOptionsFile: in the application data of the account that
  // runs the program.
  UString GetDefaultFileName() const override { return FDefaultFileName; }

private:
  UString FDefaultFileName;
  UString FDefaultLanguage;
  UString FLanguage;
  TVELSettingsLoadFailure FLoadFailure;
};

// --- Start-up -------------------------------------------------------------------------------

// The configuration of the paths, loaded from its file (see the top).
TTesselDataPtr<TVELServerConfiguration>
LoadServerConfiguration(const TVELInstallationPaths& APaths);
// The options of the paths, loaded from their file (see the top).
TTesselDataPtr<TVELServerOptions> LoadServerOptions(const TVELInstallationPaths& APaths);

// Whether a language code may name a language file: 2 to 8 ASCII letters
// (^[A-Za-z]{2,8}$), so that text from a file never forms a path.
bool IsValidLanguageCode(UStringView ALanguage) noexcept;
// The program's path with its extension replaced by the language, "." and
// "lng" (TTesselFilePath::ChangeExtension): "/usr/lib/velora/veloraServer"
// and "EN" give "/usr/lib/velora/veloraServer.EN.lng".
UString LanguageFileName(UStringView AProgramPath, UStringView ALanguage);
// Start-up of the language, after the translation manager's: nothing for an
// empty Language; a Language that is no valid code is logged (a warning) and
// loads nothing; else the program's language file is loaded into the manager.
// A file that cannot be loaded is logged (a warning) and the program keeps its
// built-in texts; nothing raises. The file loaded, empty when none was.
UString LoadLanguageFile(const TVELServerOptions& AOptions, UStringView AProgramPath,
                         TTesselI18nManager& AManager);

} // namespace velora
