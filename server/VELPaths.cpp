/*
 * Works out where the product's programs keep their files and settings. ComputeInstallationPaths
 * gathers the base folders and passes one TVELInstallationPaths through a fixed series of steps:
 * one per program, joining base folders, registry values and fixed names, then two that let a
 * paths file replace single entries. Later steps read and overwrite fields set by earlier ones, so
 * the order is part of the result. InstallationPaths runs this once, logs it and hands out the
 * same object from then on. Most registry readers here fall back to a default, while
 * ReadRegistryPath passes registry errors on.
 */
#include "server/VELPaths.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselPreferences.h"
#include "foundation/TesselSystemInfo.h"
#include "platform/SpecialFolders.h"

#include <initializer_list>
#include <utility>

namespace velora {

namespace {

using FP = TTesselFilePath;

// What every step starts from.
struct TBases {
  UString ProgramFolder;
  UString AppData;         // CSIDL 26
  UString CommonAppData;   // CSIDL 35
  UString CommonDocuments; // CSIDL 46
};

UString Main(HKEY ARoot, UStringView AValueName, UStringView ADefault = {}) {
  return ReadRegistryString(ARoot, VELRegistryKeyMain, AValueName, ADefault);
}

// "ProductVersion" of a module: the account's value first, the machine's when
// that yields nothing.
UString ProductVersion(UStringView AKey) {
  // An account value hides the machine's, even when it is older. The server and placard steps do
  // not use this function and read the machine's value alone.
  UString Version = ReadRegistryString(HKEY_CURRENT_USER, AKey, u"ProductVersion", u"");
  if (Version.empty()) {
    Version = ReadRegistryString(HKEY_LOCAL_MACHINE, AKey, u"ProductVersion", u"");
  }
  return Version;
}

// Runs first: other steps join MainScriptFolder, CommonDataFolder, ServerListFile and the HTML
// entries again and need them filled. Within it, MainBinFolder, CommonDataFolder and
// UserDataFolder must be set before the file names built on them.
void InitMainPaths(const TBases& B, TVELInstallationPaths& P) {
  P.MainBinFolder = Main(HKEY_LOCAL_MACHINE, u"BinFolder", B.ProgramFolder);
  P.CommonDataFolder = FP::Combine(B.CommonAppData, VELProductFolder);
  P.UserDataFolder = FP::Combine(B.AppData, VELProductFolder);
  P.MainSampleFolder = Main(HKEY_LOCAL_MACHINE, u"SampleFolder");
  P.MainSymbolsFolder = Main(HKEY_LOCAL_MACHINE, u"SymbolsFolder");
  P.MainKeysFolder = Main(HKEY_LOCAL_MACHINE, u"KeysFolder");
  P.MainCalendarFolder = Main(HKEY_LOCAL_MACHINE, u"CalendarFolder");
  P.MainSecurityFolder = Main(HKEY_LOCAL_MACHINE, u"SecurityFolder");
  P.MainScriptFolder = Main(HKEY_LOCAL_MACHINE, u"ScriptFolder");
  P.LoginDataFile = FP::Combine(P.UserDataFolder, u"velora.cfg");
  P.MainExeFile = FP::Combine(P.MainBinFolder, u"velora.exe");
  P.MainProductLanguage = Main(HKEY_LOCAL_MACHINE, u"ProductLanguage");
  const bool SiteFileLocal =
      ReadRegistryFlag(HKEY_LOCAL_MACHINE, VELRegistryKeyMain, u"SiteFileLocal", false);
  P.SiteFile = FP::Combine(SiteFileLocal ? P.UserDataFolder : P.CommonDataFolder, u"velora.site");
  P.PrintFormatsFile = FP::Combine(P.UserDataFolder, u"velora.pfm");
  P.PrintFormatsTemplateFile = FP::Combine(P.MainBinFolder, u"Templates/velora.pfm");
  P.UserHTMLFolder = FP::Combine(P.UserDataFolder, u"HTML");
  P.HTMLFormatsTemplateFile = FP::Combine(P.MainBinFolder, u"Templates/velora.hfm");
  P.HTMLFormatsFile = FP::Combine(P.CommonDataFolder, u"velora.hfm");
  P.HTMLFolder = FP::Combine(P.CommonDataFolder, u"HTML");
  P.StatisticsFolder = FP::Combine(P.CommonDataFolder, u"Statistics");
  P.ColorsFile = FP::Combine(P.CommonDataFolder, u"velora.colors");
  P.LogoFile = FP::Combine(P.UserDataFolder, u"veloraLogo.png");
  P.OptionsFile = FP::Combine(P.UserDataFolder, u"velora.opt");
  P.MessagesFile = FP::Combine(P.UserDataFolder, u"velora.sms");
  P.ServerListFile = FP::Combine(P.UserDataFolder, u"velora.servers");
  P.MainProductVersion = ProductVersion(VELRegistryKeyMain);
  // The installation folders of the school-administration product are not
  // looked up: nothing here reads them.
}

void InitOvrinPaths(const TBases& B, TVELInstallationPaths& P) {
  // Completes the registry value from InitMainPaths: "Scripts" lands below the common documents
  // folder, while a rooted value stays as it is.
  P.MainScriptFolder = FP::Combine(B.CommonDocuments, P.MainScriptFolder);
  const auto Ovrin = [](UStringView AValueName, UStringView ADefault = {}) {
    return ReadRegistryString(HKEY_LOCAL_MACHINE, VELRegistryKeyOvrin, AValueName, ADefault);
  };
  P.OvrinBinFolder = Ovrin(u"BinFolder", B.ProgramFolder);
  P.OvrinCommonDataFolder = FP::Combine(B.CommonAppData, VELProductFolder);
  P.OvrinUserDataFolder = FP::Combine(B.AppData, VELProductFolder);
  P.OvrinTemplatesFolder = FP::Combine(B.CommonDocuments, u"Templates");
  P.OvrinSampleFolder = Ovrin(u"SampleFolder");
  P.OvrinExeFile = FP::Combine(P.OvrinBinFolder, u"veloraOvrin.exe");
  P.OvrinProductLanguage = Ovrin(u"ProductLanguage");
  P.OvrinOptionsFile = FP::Combine(P.OvrinUserDataFolder, u"veloraOvrin.opt");
  // The same name in the same folder as PrintFormatsFile, so both entries mean one file until a
  // paths file changes either of them.
  P.OvrinPrintFormatsFile = FP::Combine(P.OvrinUserDataFolder, u"velora.pfm");
  P.OvrinPrintFormatsTemplateFile = FP::Combine(P.OvrinBinFolder, u"Templates/velora.pfm");
  P.OvrinProductVersion = ProductVersion(VELRegistryKeyOvrin);
  // InitMainPaths already put this under the user data folder; when that is rooted, the join
  // changes nothing. With "/a" as AppData and "V" as product folder it stays
  // "/a/V/velora.servers".
  P.ServerListFile = FP::Combine(P.OvrinUserDataFolder, P.ServerListFile);
}

// The bin folder, the workspace folder and the key file go through ReadRegistryPath, so an
// ERegistryException there ends the whole computation, where the main program's strings would take
// their default.
void InitServerPaths(const TBases& B, TVELInstallationPaths& P) {
  P.ServerBinFolder =
      ReadRegistryPath(HKEY_LOCAL_MACHINE, VELRegistryKeyServer, u"BinFolder", B.ProgramFolder);
  P.ServerCommonDataFolder = FP::Combine(B.CommonAppData, VELProductFolder);
  P.ServerUserDataFolder = FP::Combine(B.AppData, VELProductFolder);
  P.ServerConfigurationFile = FP::Combine(P.ServerCommonDataFolder, u"veloraServer.cfg");
  P.ServerExeFile = FP::Combine(P.ServerBinFolder, u"veloraServer");
  P.ServerProductLanguage =
      ReadRegistryString(HKEY_LOCAL_MACHINE, VELRegistryKeyServer, u"ProductLanguage", u"");
  P.ServerOptionsFile = FP::Combine(P.ServerUserDataFolder, u"veloraServer.opt");
  P.ServerProductVersion =
      ReadRegistryString(HKEY_LOCAL_MACHINE, VELRegistryKeyServer, u"ProductVersion", u"");
  P.ServerWorkspaceFolder =
      ReadRegistryPath(HKEY_LOCAL_MACHINE, VELRegistryKeyServer, u"WorkspaceFolder", u"");
  P.ServerEmbeddedDataFolder = FP::Combine(P.ServerCommonDataFolder, u"data");
  // The default lies beside the "data" folder of ServerEmbeddedDataFolder, not in it, so a copy of
  // that folder does not carry the key. A registry value replaces the whole path.
  P.ServerPasswordKeyFile =
      ReadRegistryPath(HKEY_LOCAL_MACHINE, VELRegistryKeyServer, u"PasswordKeyFile",
                       FP::Combine(P.ServerCommonDataFolder, u"veloraServer.key"));
  // Replaces the value InitMainPaths derived from MainBinFolder: the template now comes from the
  // server's bin folder.
  P.HTMLFormatsTemplateFile = FP::Combine(P.ServerBinFolder, u"Templates/velora.hfm");
  // Joined once more onto the common folders; rooted values stay as they are.
  P.CommonDataFolder = FP::Combine(B.CommonAppData, P.CommonDataFolder);
  P.HTMLFormatsFile = FP::Combine(P.ServerCommonDataFolder, P.HTMLFormatsFile);
  P.HTMLFolder = FP::Combine(P.ServerCommonDataFolder, P.HTMLFolder);
}

// The data folders hang below VELPlacardProductFolder instead of VELProductFolder. The bin folder
// goes through ReadRegistryPath and can raise, as in InitServerPaths.
void InitPlacardPaths(const TBases& B, TVELInstallationPaths& P) {
  P.PlacardBinFolder =
      ReadRegistryPath(HKEY_LOCAL_MACHINE, VELRegistryKeyPlacard, u"BinFolder", B.ProgramFolder);
  P.PlacardCommonDataFolder = FP::Combine(B.CommonAppData, VELPlacardProductFolder);
  P.PlacardUserDataFolder = FP::Combine(B.AppData, VELPlacardProductFolder);
  P.PlacardConfigurationFile = FP::Combine(P.PlacardCommonDataFolder, u"veloraPlacard.cfg");
  P.PlacardProductLanguage =
      ReadRegistryString(HKEY_LOCAL_MACHINE, VELRegistryKeyPlacard, u"ProductLanguage", u"");
  P.PlacardProductVersion =
      ReadRegistryString(HKEY_LOCAL_MACHINE, VELRegistryKeyPlacard, u"ProductVersion", u"");
}

void InitDunmarPaths(const TBases& B, TVELInstallationPaths& P) {
  P.DunmarBinFolder =
      ReadRegistryString(HKEY_LOCAL_MACHINE, VELRegistryKeyDunmar, u"BinFolder", B.ProgramFolder);
  P.DunmarCommonDataFolder = FP::Combine(B.CommonAppData, VELProductFolder);
  P.DunmarUserDataFolder = FP::Combine(B.AppData, VELProductFolder);
  P.DunmarExeFile = FP::Combine(P.DunmarBinFolder, u"veloraDunmar.exe");
  P.DunmarProductLanguage =
      ReadRegistryString(HKEY_LOCAL_MACHINE, VELRegistryKeyDunmar, u"ProductLanguage", u"");
  P.DunmarLoginFile = FP::Combine(P.DunmarUserDataFolder, u"velora.login");
  P.DunmarOptionsFile = FP::Combine(P.DunmarUserDataFolder, u"veloraDunmar.opt");
  P.DunmarProductVersion = ProductVersion(VELRegistryKeyDunmar);
  // The third join of this entry; like the Ovrin one, it matters only when the value is not
  // rooted.
  P.ServerListFile = FP::Combine(P.DunmarUserDataFolder, P.ServerListFile);
}

// The first existing AFileName in the folders, by its full name; false when
// none holds it.
bool FindPathsFile(UStringView AFileName, std::initializer_list<UStringView> AFolders,
                   UString& AFound) {
  // The order of the list is the order of precedence. AFound is written on success alone, so it
  // stays as it was when no folder holds the file.
  for (const UStringView Folder : AFolders) {
    UString Name = FP::Combine(Folder, AFileName);
    if (TTesselFileSystem::Exists(Name)) {
      AFound = std::move(Name);
      return true;
    }
  }
  return false;
}

using TPathsValue = std::pair<UStringView, UString*>;

// The values of the key "\Paths", each replacing its variable as written.
void ReadPathsValues(const UString& AFileName, std::initializer_list<TPathsValue> AValues) {
  TTesselXMLPreferences Preferences(AFileName);
  if (!Preferences.OpenKey(VELPathsKey, false)) {
    return;
  }
  // The present value is passed as the default, so an entry the file does not name keeps what the
  // earlier steps worked out. A relative path is taken over without being joined to a folder.
  for (const TPathsValue& Value : AValues) {
    *Value.second = Preferences.ReadString(Value.first, *Value.second);
  }
}

// The account's file wins over the shared one, and that over the one in the bin folder. The first
// one found is read alone; entries of the others are not merged in.
void ReadMainPathsFile(TVELInstallationPaths& P) {
  if (!FindPathsFile(VELPathsFileName, {P.UserDataFolder, P.CommonDataFolder, P.MainBinFolder},
                     P.PathsFile)) {
    return;
  }
  ReadPathsValues(P.PathsFile, {
                                   {u"veloraOptionFile", &P.OptionsFile},
                                   {u"veloraColorsFile", &P.ColorsFile},
                                   {u"veloraHTMLFormatFile", &P.HTMLFormatsFile},
                                   {u"veloraPrintFormatFile", &P.PrintFormatsFile},
                                   {u"veloraConfigurationFile", &P.LoginDataFile},
                                   {u"veloraSiteFile", &P.SiteFile},
                                   {u"veloraServerListFile", &P.ServerListFile},
                               });
}

// Runs after ReadMainPathsFile and may set LoginDataFile and ServerListFile again, so for these
// two the Ovrin file has the last word. Its option and print format entries go to Ovrin's own
// fields, although the value names are the same as in the main file.
void ReadOvrinPathsFile(TVELInstallationPaths& P) {
  if (!FindPathsFile(VELOvrinPathsFileName,
                     {P.OvrinUserDataFolder, P.OvrinCommonDataFolder, P.OvrinBinFolder},
                     P.OvrinPathsFile)) {
    return;
  }
  ReadPathsValues(P.OvrinPathsFile, {
                                        {u"veloraOptionFile", &P.OvrinOptionsFile},
                                        {u"veloraPrintFormatFile", &P.OvrinPrintFormatsFile},
                                        {u"veloraConfigurationFile", &P.LoginDataFile},
                                        {u"veloraServerListFile", &P.ServerListFile},
                                    });
}

// Builds a row from one identifier, so name and member cannot drift apart: MainBinFolder gives
// u"MainBinFolder" and &TVELInstallationPaths::MainBinFolder.
#define VELORA_PATH_FIELD_(AName, AIsPath)                                                         \
  { u"" #AName, &TVELInstallationPaths::AName, AIsPath }

// Serves callers of VELInstallationPathFields and the log, in this order; a new field needs a row
// here to appear in either. False marks texts that are no full paths, such as languages and
// versions, which LogInstallationPaths skips.
constexpr TVELInstallationPathField PathFields[] = {
    VELORA_PATH_FIELD_(MainBinFolder, true),
    VELORA_PATH_FIELD_(CommonDataFolder, true),
    VELORA_PATH_FIELD_(UserDataFolder, true),
    VELORA_PATH_FIELD_(MainSampleFolder, true),
    VELORA_PATH_FIELD_(MainSymbolsFolder, true),
    VELORA_PATH_FIELD_(MainKeysFolder, true),
    VELORA_PATH_FIELD_(MainCalendarFolder, true),
    VELORA_PATH_FIELD_(MainSecurityFolder, true),
    VELORA_PATH_FIELD_(MainScriptFolder, true),
    VELORA_PATH_FIELD_(LoginDataFile, true),
    VELORA_PATH_FIELD_(MainExeFile, true),
    VELORA_PATH_FIELD_(MainProductLanguage, false),
    VELORA_PATH_FIELD_(SiteFile, true),
    VELORA_PATH_FIELD_(PrintFormatsFile, true),
    VELORA_PATH_FIELD_(PrintFormatsTemplateFile, true),
    VELORA_PATH_FIELD_(UserHTMLFolder, true),
    VELORA_PATH_FIELD_(HTMLFormatsTemplateFile, true),
    VELORA_PATH_FIELD_(HTMLFormatsFile, true),
    VELORA_PATH_FIELD_(HTMLFolder, true),
    VELORA_PATH_FIELD_(StatisticsFolder, true),
    VELORA_PATH_FIELD_(ColorsFile, true),
    VELORA_PATH_FIELD_(LogoFile, true),
    VELORA_PATH_FIELD_(OptionsFile, true),
    VELORA_PATH_FIELD_(MessagesFile, true),
    VELORA_PATH_FIELD_(ServerListFile, true),
    VELORA_PATH_FIELD_(MainProductVersion, false),
    VELORA_PATH_FIELD_(OvrinBinFolder, true),
    VELORA_PATH_FIELD_(OvrinCommonDataFolder, true),
    VELORA_PATH_FIELD_(OvrinUserDataFolder, true),
    VELORA_PATH_FIELD_(OvrinTemplatesFolder, true),
    VELORA_PATH_FIELD_(OvrinSampleFolder, true),
    VELORA_PATH_FIELD_(OvrinExeFile, true),
    VELORA_PATH_FIELD_(OvrinProductLanguage, false),
    VELORA_PATH_FIELD_(OvrinOptionsFile, true),
    VELORA_PATH_FIELD_(OvrinPrintFormatsFile, true),
    VELORA_PATH_FIELD_(OvrinPrintFormatsTemplateFile, true),
    VELORA_PATH_FIELD_(OvrinProductVersion, false),
    VELORA_PATH_FIELD_(ServerBinFolder, true),
    VELORA_PATH_FIELD_(ServerCommonDataFolder, true),
    VELORA_PATH_FIELD_(ServerUserDataFolder, true),
    VELORA_PATH_FIELD_(ServerConfigurationFile, true),
    VELORA_PATH_FIELD_(ServerExeFile, true),
    VELORA_PATH_FIELD_(ServerProductLanguage, false),
    VELORA_PATH_FIELD_(ServerOptionsFile, true),
    VELORA_PATH_FIELD_(ServerProductVersion, false),
    VELORA_PATH_FIELD_(ServerWorkspaceFolder, true),
    VELORA_PATH_FIELD_(ServerEmbeddedDataFolder, true),
    VELORA_PATH_FIELD_(ServerPasswordKeyFile, true),
    VELORA_PATH_FIELD_(PlacardBinFolder, true),
    VELORA_PATH_FIELD_(PlacardCommonDataFolder, true),
    VELORA_PATH_FIELD_(PlacardUserDataFolder, true),
    VELORA_PATH_FIELD_(PlacardConfigurationFile, true),
    VELORA_PATH_FIELD_(PlacardProductLanguage, false),
    VELORA_PATH_FIELD_(PlacardProductVersion, false),
    VELORA_PATH_FIELD_(DunmarBinFolder, true),
    VELORA_PATH_FIELD_(DunmarCommonDataFolder, true),
    VELORA_PATH_FIELD_(DunmarUserDataFolder, true),
    VELORA_PATH_FIELD_(DunmarExeFile, true),
    VELORA_PATH_FIELD_(DunmarProductLanguage, false),
    VELORA_PATH_FIELD_(DunmarLoginFile, true),
    VELORA_PATH_FIELD_(DunmarOptionsFile, true),
    VELORA_PATH_FIELD_(DunmarProductVersion, false),
    VELORA_PATH_FIELD_(PathsFile, true),
    VELORA_PATH_FIELD_(OvrinPathsFile, true),
    VELORA_PATH_FIELD_(HTMLTemplateSubfolder, false),
    VELORA_PATH_FIELD_(PlacardLibraryName, false),
};

#undef VELORA_PATH_FIELD_

} // namespace

std::span<const TVELInstallationPathField> VELInstallationPathFields() noexcept {
  return PathFields;
}

// A key that does not open, a read that raises an Exception and an empty string all give ADefault.
// An entry set to empty on purpose therefore looks like a missing one.
UString ReadRegistryString(HKEY ARoot, UStringView AKey, UStringView AValueName,
                           UStringView ADefault) {
  UString Result;
  try {
    TRegistry Registry(ARoot, KEY_READ);
    if (Registry.OpenKey(AKey, false)) {
      Result = Registry.ReadString(AValueName);
    }
  } catch (const Exception&) {
    return UString(ADefault);
  }
  return Result.empty() ? UString(ADefault) : Result;
}

// The caller chooses the access rights, while ReadRegistryString always uses KEY_READ. A stored 0
// is returned as 0; the default is for a key that does not open or a read that raises, whose
// exception ends in the empty handler.
std::int32_t ReadRegistryInteger(HKEY ARoot, std::uint32_t AAccess, UStringView AKey,
                                 std::int32_t ADefault, UStringView AValueName) {
  try {
    TRegistry Registry(ARoot, AAccess);
    if (Registry.OpenKey(AKey, false)) {
      return Registry.ReadInteger(AValueName);
    }
  } catch (const Exception&) {
  }
  return ADefault;
}

// The low byte alone decides: 1 and 257 give true, 0 and 256 give false. The default goes through
// the same test as 1 or 0.
bool ReadRegistryFlag(HKEY ARoot, UStringView AKey, UStringView AValueName, bool ADefault) {
  return (ReadRegistryInteger(ARoot, KEY_READ, AKey, ADefault ? 1 : 0, AValueName) & 0xFF) != 0;
}

UString ReadRegistryPath(HKEY ARoot, UStringView AKey, UStringView AValueName,
                         UStringView ADefault) {
  // An ERegistryException is raised anew with the value name, the key and the store's file name
  // added to its message, so the entry at fault can be found. Other exceptions pass through
  // unchanged.
  try {
    return TTesselFilePath::GetPathFromRegistry(ARoot, AKey, AValueName, ADefault);
  } catch (const ERegistryException& E) {
    throw ERegistryException(
        SVELRegistryPathError,
        {AValueName, AKey, FromUtf8(platform::RegistryStoreFileName(ARoot)), E.Message()});
  }
}

TVELInstallationPaths ComputeInstallationPaths(UStringView AProgramFolder) {
  const TBases Bases{UString(AProgramFolder),
                     TTesselSystemInfo::GetSpecialFolder(platform::CSIDL_APPDATA),
                     TTesselSystemInfo::GetSpecialFolder(platform::CSIDL_COMMON_APPDATA),
                     TTesselSystemInfo::GetSpecialFolder(platform::CSIDL_COMMON_DOCUMENTS)};
  // InitMainPaths has to come first. The paths files come last, since a later join would alter
  // relative entries that are to stand as written and a later assignment would undo them.
  TVELInstallationPaths Paths;
  InitMainPaths(Bases, Paths);
  InitOvrinPaths(Bases, Paths);
  InitServerPaths(Bases, Paths);
  InitPlacardPaths(Bases, Paths);
  InitDunmarPaths(Bases, Paths);
  ReadMainPathsFile(Paths);
  ReadOvrinPathsFile(Paths);
  return Paths;
}

TVELInstallationPaths ComputeInstallationPaths() {
  return ComputeInstallationPaths(TTesselSystemInfo::GetMyFolder());
}

void LogInstallationPaths(const TVELInstallationPaths& APaths) {
  // Asked once up front, so a disabled namespace costs no path resolution or text building.
  if (!LogManager().IsEnabled(VELPathsLogNamespace)) {
    return;
  }
  for (const TVELInstallationPathField& Field : PathFields) {
    if (Field.IsPath) {
      LogManager().AddEntry(TTesselLogEventType::letInfo,
                            UString(Field.Name) + u": " +
                                TTesselFilePath::GetFullPath(APaths.*Field.Field),
                            VELPathsLogNamespace);
    }
  }
}

const TVELInstallationPaths& InstallationPaths() {
  // Initialised on first use, once even with several threads, so later changes to the registry or
  // the paths files are not seen through this function. If the computation raises, the next call
  // tries again.
  static const TVELInstallationPaths Paths = [] {
    TVELInstallationPaths Result = ComputeInstallationPaths();
    // Logged inside the initialiser, so later calls do not list the paths again. Nothing called
    // from here may use InstallationPaths(), whose static is still being initialised.
    LogInstallationPaths(Result);
    return Result;
  }();
  return Paths;
}

} // namespace velora
