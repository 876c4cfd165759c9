/*
 * Keeps the server's configuration and options as stored settings, loads both at start-up and
 * picks the language file. The installation's paths enter through the constructors, InitProperties
 * turns them into starting values, and loading lays the file's values over these through the row
 * tables, which also serve saving. Setters report a change to the storage only when a value really
 * differs. The options have to be loaded before LoadLanguageFile, which takes the language from
 * them. Load failures derived from the two handled exception types are logged rather than passed
 * on, so start-up continues with fresh settings or the built-in texts.
 */
#include "server/VELServerConfiguration.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselSystemInfo.h"
#include "model/VELStoredForm.h"

#include <exception>
#include <utility>

#ifndef VELORA_MESSAGE_CSS_URL
#error "VELORA_MESSAGE_CSS_URL comes from server/CMakeLists.txt"
#endif

namespace velora {

namespace {

// Compares first, so assigning the text already held does not mark the storage as changed.
// Change() comes after the assignment and therefore sees the new text.
void StoreText(TTesselDataStorage& AStorage, UString& AField, UStringView AValue) {
  if (AField != AValue) {
    AField.assign(AValue);
    AStorage.Change();
  }
}

// The same rule for plain values. T is deduced from both the field and the value, so the two must
// have exactly the same type; a setter taking int for a 16-bit field would not compile.
template <class T> void StoreValue(TTesselDataStorage& AStorage, T& AField, T AValue) {
  if (AField != AValue) {
    AField = AValue;
    AStorage.Change();
  }
}

void LogSettings(TTesselLogEventType AType, const UString& AText) {
  LogManager().AddEntry(AType, AText, VELConfigurationLogNamespace);
}

// The storage made for the paths and loaded from its file; on a failure a
// fresh one that carries the failure.
template <class T>
TTesselDataPtr<T> LoadSettings(const TVELInstallationPaths& APaths, UStringView AWhat) {
  TTesselDataPtr<T> Settings = T::Create(APaths);
  // Taken before loading, because the failure path discards this object and still needs the name.
  const UString FileName = Settings->FileName();
  UString Message;
  try {
    Settings->LoadFromFile();
    return Settings;
  } catch (const Exception& E) {
    // Exception already carries its message as a UString, while what() of other standard
    // exceptions has to be converted from UTF-8. Anything of neither type passes through to the
    // caller.
    Message = E.Message();
  } catch (const std::exception& E) {
    Message = FromUtf8(E.what());
  }
  // Whatever the failed load left is dropped.
  Settings.reset();
  Settings = T::Create(APaths);
  // Has to be set on the new object, as a failure noted on the first would be lost with it. The
  // function returns normally, so this record is how a caller tells defaults after a failure from
  // a successful load.
  Settings->SetLoadFailure({true, FileName, Message});
  // The log shows the full path, whereas the failure record keeps the name as the storage gave it.
  LogSettings(TTesselLogEventType::letError,
              Format(u"The %s \"%s\" could not be loaded; the defaults are used: %s",
                     {AWhat, TTesselFilePath::GetFullPath(FileName), Message}));
  return Settings;
}

} // namespace

// --- Server configuration ----------------------------------------------------------------

// The rows that need the class's private fields.
class TVELServerConfiguration::TRows {
public:
  using TRow = TVELStoredRow<TVELServerConfiguration>;

  // Read with the default style sheet, written unless empty: an empty style
  // sheet is never stored and reads back as the default.
  static void MessageCSSFile(TVELServerConfiguration& Self, TTesselDataProperties& P,
                             const TRow& Row) {
    // Unlike the other rows, this one uses different defaults for its two directions. A style
    // sheet equal to the built-in one is therefore still written, and a file keeps its URL even if
    // a later build is configured with another.
    if (P.IsReading()) {
      Self.FMessageCSSFile = P.Reader()->ReadString(Row.Tag, DefaultMessageCSSFile());
    } else {
      P.Writer()->WriteString(Row.Tag, Self.FMessageCSSFile, u"");
    }
  }
};

UStringView TVELServerConfiguration::DefaultMessageCSSFile() noexcept {
  // The empty u"" joins with the macro's literal and makes the whole a char16_t string at compile
  // time. Literals live as long as the program, so returning a view is fine.
  return u"" VELORA_MESSAGE_CSS_URL;
}

TVELServerConfiguration::TVELServerConfiguration() : TVELServerConfiguration(InstallationPaths()) {}

// Only the starting values are kept here. The working fields get theirs in InitProperties, which
// must not run before these members are filled.
TVELServerConfiguration::TVELServerConfiguration(const TVELInstallationPaths& APaths)
    : FDefaultFileName(APaths.ServerConfigurationFile),
      FInitialDataFolder(APaths.ServerWorkspaceFolder),
      FInitialHTMLFormatsFile(APaths.HTMLFormatsFile), FInitialHTMLFolder(APaths.HTMLFolder) {}

// Puts every field back to its starting value, with folders and files taken from the installation
// and the rest from constants. The Default constants used here also stand in the rows of
// DefineDataProperties; both places must name the same one, or a value missing from the file would
// read back differently from a fresh object.
void TVELServerConfiguration::InitProperties() {
  inherited::InitProperties();
  FDataFolder = FInitialDataFolder;
  FHTMLFormatsFile = FInitialHTMLFormatsFile;
  FHTMLFolder = FInitialHTMLFolder;
  FLocalHost = DefaultLocalHost;
  FLocalPort = DefaultLocalPort;
  FMessageCSSFile = DefaultMessageCSSFile();
  FRemoveBackupAfter = DefaultRemoveBackupAfter;
  FSaveBackup = DefaultSaveBackup;
  FSendHTML = false;
  FSendReminder = false;
  FSendTime = 0;
  FSendReminderAtStartOfDay = false;
  FSensitiveForFileChanges = false;
}

// The quoted tags are the names in the stored file, so renaming one cuts off values already saved
// under it. A tag need not match its field: FSaveBackup is stored as "CreateBackup".
void TVELServerConfiguration::DefineDataProperties(TTesselDataProperties& AProperties) {
  inherited::DefineDataProperties(AProperties);
  using T = TVELServerConfiguration;
  using R = TVELStoredRows<T>;
  constexpr TVELStoredMode Unless = TVELStoredMode::smUnlessDefault;
  // Nothing in the table depends on the object, so one constant table serves all instances; the
  // rows hold member pointers and receive the object when they are applied.
  static constexpr TVELStoredRow<T> Rows[] = {
      R::String<&T::FDataFolder>(u"DataFolder"),
      R::String<&T::FHTMLFormatsFile>(u"HTMLFormatsFile"),
      R::String<&T::FHTMLFolder>(u"HTMLFolder"),
      R::String<&T::FLocalHost>(u"LocalHost", Unless, DefaultLocalHost),
      R::Word<&T::FLocalPort>(u"LocalPort", Unless, DefaultLocalPort),
      R::Hook(u"MessageCSSFile", TVELValueKind::vkString, &TRows::MessageCSSFile),
      R::LongInt<&T::FRemoveBackupAfter>(u"RemoveBackupAfter", Unless, DefaultRemoveBackupAfter),
      R::Boolean<&T::FSaveBackup>(u"CreateBackup", Unless, DefaultSaveBackup),
      R::Boolean<&T::FSendHTML>(u"SendHTML"),
      R::Boolean<&T::FSendReminder>(u"SendReminder"),
      R::Boolean<&T::FSendReminderAtStartOfDay>(u"SendReminderAtStartOfDay"),
      R::Time<&T::FSendTime>(u"SendTime"),
      R::Boolean<&T::FSensitiveForFileChanges>(u"SensitiveForFileChanges"),
  };
  // One call covers both reading and writing. The direction lies in AProperties, which is what the
  // style sheet hook asks with IsReading().
  VELStoreRows(*this, AProperties, Rows);
}

// Built from the data folder on each call, so it follows SetDataFolder at once. Whether the file
// exists is not checked.
UString TVELServerConfiguration::UsersFile() const {
  return TTesselFilePath::Combine(FDataFolder, UsersFileName);
}

// Like the setters below, it leaves comparison and change notice to StoreText or StoreValue. A new
// setter that wrote its field directly would skip the notice.
void TVELServerConfiguration::SetDataFolder(UStringView AValue) {
  StoreText(*this, FDataFolder, AValue);
}

void TVELServerConfiguration::SetHTMLFormatsFile(UStringView AValue) {
  StoreText(*this, FHTMLFormatsFile, AValue);
}

void TVELServerConfiguration::SetHTMLFolder(UStringView AValue) {
  StoreText(*this, FHTMLFolder, AValue);
}

void TVELServerConfiguration::SetLocalHost(UStringView AValue) {
  StoreText(*this, FLocalHost, AValue);
}

void TVELServerConfiguration::SetLocalPort(std::uint16_t AValue) {
  StoreValue(*this, FLocalPort, AValue);
}

// An empty value is accepted and stays empty in memory, but after saving and loading the default
// style sheet takes its place.
void TVELServerConfiguration::SetMessageCSSFile(UStringView AValue) {
  StoreText(*this, FMessageCSSFile, AValue);
}

void TVELServerConfiguration::SetRemoveBackupAfter(std::int32_t AValue) {
  StoreValue(*this, FRemoveBackupAfter, AValue);
}

void TVELServerConfiguration::SetSaveBackup(bool AValue) {
  StoreValue(*this, FSaveBackup, AValue);
}

void TVELServerConfiguration::SetSendHTML(bool AValue) {
  StoreValue(*this, FSendHTML, AValue);
}

void TVELServerConfiguration::SetSendReminder(bool AValue) {
  StoreValue(*this, FSendReminder, AValue);
}

void TVELServerConfiguration::SetSendTime(TDateTime AValue) {
  StoreValue(*this, FSendTime, AValue);
}

void TVELServerConfiguration::SetSendReminderAtStartOfDay(bool AValue) {
  StoreValue(*this, FSendReminderAtStartOfDay, AValue);
}

void TVELServerConfiguration::SetSensitiveForFileChanges(bool AValue) {
  StoreValue(*this, FSensitiveForFileChanges, AValue);
}

// --- Options ------------------------------------------------------------------------------

TVELServerOptions::TVELServerOptions() : TVELServerOptions(InstallationPaths()) {}

// Keeps the installation's language as the default; it serves both as the starting value and as
// the default of the stored row.
TVELServerOptions::TVELServerOptions(const TVELInstallationPaths& APaths)
    : FDefaultFileName(APaths.ServerOptionsFile), FDefaultLanguage(APaths.ServerProductLanguage) {}

void TVELServerOptions::InitProperties() {
  inherited::InitProperties();
  FLanguage = FDefaultLanguage;
}

void TVELServerOptions::DefineDataProperties(TTesselDataProperties& AProperties) {
  inherited::DefineDataProperties(AProperties);
  using T = TVELServerOptions;
  using R = TVELStoredRows<T>;
  // The default is the installation's language, so the table is made per call.
  const TVELStoredRow<T> Rows[] = {
      R::String<&T::FLanguage>(u"Language", TVELStoredMode::smUnlessDefault, FDefaultLanguage),
  };
  VELStoreRows(*this, AProperties, Rows);
}

// Stores any text as given. Whether it is a language code is decided only in LoadLanguageFile.
void TVELServerOptions::SetLanguage(UStringView AValue) {
  StoreText(*this, FLanguage, AValue);
}

// --- Start-up -------------------------------------------------------------------------------

TTesselDataPtr<TVELServerConfiguration>
LoadServerConfiguration(const TVELInstallationPaths& APaths) {
  // The description becomes part of the log sentence, as in: The server configuration "..." could
  // not be loaded.
  return LoadSettings<TVELServerConfiguration>(APaths, u"server configuration");
}

TTesselDataPtr<TVELServerOptions> LoadServerOptions(const TVELInstallationPaths& APaths) {
  return LoadSettings<TVELServerOptions>(APaths, u"options file");
}

// Accepts 2 to 8 ASCII letters in either case: "de" and "DEU" pass, while "d", "de-DE" and "de1"
// do not. As the code becomes part of a file name, this also keeps dots and path separators out of
// it.
bool IsValidLanguageCode(UStringView ALanguage) noexcept {
  if (ALanguage.size() < 2 || ALanguage.size() > 8) {
    return false;
  }
  for (const char16_t C : ALanguage) {
    if (!((C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'))) {
      return false;
    }
  }
  return true;
}

// For the language "de" the new extension is "de.lng", so the file is expected beside the program
// and under its base name. The code is not checked here; LoadLanguageFile does that first.
UString LanguageFileName(UStringView AProgramPath, UStringView ALanguage) {
  return TTesselFilePath::ChangeExtension(AProgramPath, UString(ALanguage) + u".lng");
}

// Returns the name of the file that was loaded, or an empty string if none was. No language set
// and no file present are normal cases and leave no log entry; an invalid code or a failed load
// gives a warning.
UString LoadLanguageFile(const TVELServerOptions& AOptions, UStringView AProgramPath,
                         TTesselI18nManager& AManager) {
  const UString& Language = AOptions.Language();
  if (Language.empty()) {
    return UString();
  }
  if (!IsValidLanguageCode(Language)) {
    LogSettings(TTesselLogEventType::letWarning,
                Format(u"The language \"%s\" of the options is no language code (2 to 8 "
                       u"letters); no language file is loaded.",
                       {Language}));
    return UString();
  }
  const UString FileName = LanguageFileName(AProgramPath, Language);
  UString Message;
  try {
    // Stands inside the try block, so an exception from the check itself is also logged and not
    // passed on.
    if (!TTesselFileSystem::Exists(FileName)) {
      return UString();
    }
    AManager.LoadStrings(FileName);
    // Reached only once LoadStrings has finished, so a non-empty result means the texts were
    // loaded.
    return FileName;
  } catch (const Exception& E) {
    Message = E.Message();
  } catch (const std::exception& E) {
    Message = FromUtf8(E.what());
  }
  LogSettings(TTesselLogEventType::letWarning,
              Format(u"The language file \"%s\" could not be loaded; the built-in texts are "
                     u"used: %s",
                     {FileName, Message}));
  return UString();
}

} // namespace velora
