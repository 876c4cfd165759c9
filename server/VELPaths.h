// The installation paths: where the installation, the shared data and the
// per-account data of the product family live, and the full paths of the
// product's files.
//
// Both programs compute them once at start-up, before any configuration is
// loaded, from
//   - the program's folder (the running executable's),
//   - the special folders of platform/SpecialFolders.h: the account's
//     application data (CSIDL 26, VELORA_APPDATA_DIR), the common application
//     data (CSIDL 35, VELORA_COMMON_APPDATA_DIR) and the common documents
//     (CSIDL 46, VELORA_COMMON_DOCUMENTS_DIR),
//   - the registry store (platform/RegistryStore.h; HKLM is the machine-wide
//     file, HKCU the account's), values under "Software\Halden Systems\velora 6"
//     with one subkey per module ("Main", "Ovrin", "Dunmar", "Server", "Placard"),
//   - and the optional paths files "velora.paths" and "veloraOvrin.paths"
//     (XML preferences, key "\Paths"), which redirect single files.
//
// The product folder is "Halden Systems/velora 6" below the application-data
// folders ("Halden Systems/velora 6 Placard" for the information-server
// edition). Paths are joined with TTesselFilePath::Combine, so a rooted value
// from the registry or a paths file survives every later join unchanged; a
// value that is not rooted stays as it was given (relative to the current
// folder of whoever opens it).
//
// The result is one read-only object (`InstallationPaths()`): computed and
// logged at its first use, on the main thread before other threads start, and
// only read afterwards. Besides the server's own paths it holds those of the
// desktop modules (main module, viewer `Ovrin`, explorer `Dunmar`, information
// server `Placard`), because the server reuses several of the main module's
// files. The lookups of the school-administration product's installation
// folders, and the retries in the 64-bit view of the Windows registry, are
// left out: nothing reads their results, and the registry store has no such
// views.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselRegistry.h"
#include "foundation/TesselText.h"

#include <cstdint>
#include <span>

namespace velora {

VELORA_RESOURCESTRING(SVELRegistryPathError,
                      u"Der Registrierungswert \"%s\" im Schl\u00FCssel \"%s\" der "
                      u"Registrierungsdatei \"%s\" kann nicht gelesen werden: %s");

// The log namespace of the installation paths.
inline constexpr char16_t VELPathsLogNamespace[] = u"Velora.Server.Paths";

// The registry key of the installation and its module subkeys.
inline constexpr char16_t VELRegistryKey[] = u"Software\\Halden Systems\\velora 6";
inline constexpr char16_t VELRegistryKeyMain[] = u"Software\\Halden Systems\\velora 6\\Main";
inline constexpr char16_t VELRegistryKeyOvrin[] = u"Software\\Halden Systems\\velora 6\\Ovrin";
inline constexpr char16_t VELRegistryKeyDunmar[] = u"Software\\Halden Systems\\velora 6\\Dunmar";
inline constexpr char16_t VELRegistryKeyServer[] = u"Software\\Halden Systems\\velora 6\\Server";
inline constexpr char16_t VELRegistryKeyPlacard[] = u"Software\\Halden Systems\\velora 6\\Placard";

inline constexpr char16_t VELProductFolder[] = u"Halden Systems/velora 6";
inline constexpr char16_t VELPlacardProductFolder[] = u"Halden Systems/velora 6 Placard";
inline constexpr char16_t VELPathsFileName[] = u"velora.paths";
inline constexpr char16_t VELOvrinPathsFileName[] = u"veloraOvrin.paths";
inline constexpr char16_t VELPathsKey[] = u"\\Paths";

struct TVELInstallationPaths {
  // --- Main module --------------------------------------------------------------------
  UString MainBinFolder;            // HKLM Main "BinFolder", else the program's folder
  UString CommonDataFolder;         // common application data + product folder
  UString UserDataFolder;           // account's application data + product folder
  UString MainSampleFolder;         // HKLM Main "SampleFolder"
  UString MainSymbolsFolder;        // HKLM Main "SymbolsFolder"
  UString MainKeysFolder;           // HKLM Main "KeysFolder"
  UString MainCalendarFolder;       // HKLM Main "CalendarFolder"
  UString MainSecurityFolder;       // HKLM Main "SecurityFolder"
  UString MainScriptFolder;         // HKLM Main "ScriptFolder", joined to the common documents
  UString LoginDataFile;            // "velora.cfg"; paths-file key "veloraConfigurationFile"
  UString MainExeFile;              // "velora.exe"
  UString MainProductLanguage;      // HKLM Main "ProductLanguage"
  UString SiteFile;                 // "velora.site"; paths-file key "veloraSiteFile"
  UString PrintFormatsFile;         // "velora.pfm"; paths-file key "veloraPrintFormatFile"
  UString PrintFormatsTemplateFile; // "Templates/velora.pfm" in MainBinFolder
  UString UserHTMLFolder;           // "HTML" in UserDataFolder
  UString HTMLFormatsTemplateFile;  // "Templates/velora.hfm" in ServerBinFolder
  UString HTMLFormatsFile;          // "velora.hfm"; paths-file key "veloraHTMLFormatFile"
  UString HTMLFolder;               // "HTML" in CommonDataFolder
  UString StatisticsFolder;         // "Statistics" in CommonDataFolder
  UString ColorsFile;               // "velora.colors"; paths-file key "veloraColorsFile"
  UString LogoFile;                 // "veloraLogo.png"
  UString OptionsFile;              // "velora.opt"; paths-file key "veloraOptionFile"
  UString MessagesFile;             // "velora.sms"
  UString ServerListFile;           // "velora.servers"; paths-file key "veloraServerListFile"
  UString MainProductVersion;       // HKCU Main "ProductVersion", else HKLM's

  // --- Viewer module ------------------------------------------------------------------
  UString OvrinBinFolder;
  UString OvrinCommonDataFolder;
  UString OvrinUserDataFolder;
  UString OvrinTemplatesFolder; // "Templates" in the common documents
  UString OvrinSampleFolder;
  UString OvrinExeFile; // "veloraOvrin.exe"
  UString OvrinProductLanguage;
  UString OvrinOptionsFile;              // "veloraOvrin.opt"
  UString OvrinPrintFormatsFile;         // "velora.pfm"
  UString OvrinPrintFormatsTemplateFile; // "Templates/velora.pfm" in OvrinBinFolder
  UString OvrinProductVersion;           // HKCU Ovrin "ProductVersion", else HKLM's

  // --- Server -------------------------------------------------------------------------
  UString ServerBinFolder;         // HKLM Server "BinFolder", else the program's folder
  UString ServerCommonDataFolder;  // common application data + product folder
  UString ServerUserDataFolder;    // account's application data + product folder
  UString ServerConfigurationFile; // "veloraServer.cfg" in ServerCommonDataFolder
  UString ServerExeFile;           // "veloraServer" in ServerBinFolder
  UString ServerProductLanguage;   // HKLM Server "ProductLanguage"
  UString ServerOptionsFile;       // "veloraServer.opt" in ServerUserDataFolder
  UString ServerProductVersion;    // HKLM Server "ProductVersion"
  UString ServerWorkspaceFolder;   // HKLM Server "WorkspaceFolder", else empty
  // "data" in ServerCommonDataFolder: the data folder the service host uses
  // when the configuration names none.
  UString ServerEmbeddedDataFolder;
  // HKLM Server "PasswordKeyFile", else "veloraServer.key" in
  // ServerCommonDataFolder: the key that protects the stored passwords of the
  // users workspace (VELPasswordProtection.h), kept outside the data folder.
  UString ServerPasswordKeyFile;

  // --- Information server -------------------------------------------------------------
  UString PlacardBinFolder;
  UString PlacardCommonDataFolder;
  UString PlacardUserDataFolder;
  UString PlacardConfigurationFile; // "veloraPlacard.cfg" in PlacardCommonDataFolder
  UString PlacardProductLanguage;
  UString PlacardProductVersion; // HKLM only

  // --- Explorer module ----------------------------------------------------------------
  UString DunmarBinFolder;
  UString DunmarCommonDataFolder;
  UString DunmarUserDataFolder;
  UString DunmarExeFile; // "veloraDunmar.exe"
  UString DunmarProductLanguage;
  UString DunmarLoginFile;   // "velora.login"
  UString DunmarOptionsFile; // "veloraDunmar.opt"
  UString DunmarProductVersion;

  // --- Paths files --------------------------------------------------------------------
  UString PathsFile = UString(VELPathsFileName);           // its full path when found
  UString OvrinPathsFile = UString(VELOvrinPathsFileName); // its full path when found

  // --- Constants ----------------------------------------------------------------------
  UString HTMLTemplateSubfolder = u"HTML";
  UString PlacardLibraryName = u"veloraPL.dll";
};

// The variables of TVELInstallationPaths by name, in declaration order; IsPath
// tells paths (folders and files) from languages, versions and constants.
struct TVELInstallationPathField {
  UStringView Name;
  UString TVELInstallationPaths::*Field;
  bool IsPath;
};
std::span<const TVELInstallationPathField> VELInstallationPathFields() noexcept;

// Registry reads of the set-up. Each opens the key read-only (KEY_READ) under
// the root key. A key that does not open, a missing value, a value of another
// kind and a store file that cannot be read give ADefault; so does an empty
// string.
UString ReadRegistryString(HKEY ARoot, UStringView AKey, UStringView AValueName,
                           UStringView ADefault);
std::int32_t ReadRegistryInteger(HKEY ARoot, std::uint32_t AAccess, UStringView AKey,
                                 std::int32_t ADefault, UStringView AValueName);
// ReadRegistryInteger with KEY_READ; true when its low byte is not 0.
bool ReadRegistryFlag(HKEY ARoot, UStringView AKey, UStringView AValueName, bool ADefault);
// TTesselFilePath::GetPathFromRegistry, whose failures (a value of another
// kind, a store file that cannot be read) stop the start-up: they raise
// ERegistryException naming the value, the key and the store file.
UString ReadRegistryPath(HKEY ARoot, UStringView AKey, UStringView AValueName,
                         UStringView ADefault);

// Runs the steps in their order (a later step sees and may replace what an
// earlier one set): the main module, the viewer, the server, the information
// server, the explorer, then the main paths file and last the viewer's paths
// file, so that the viewer's "veloraConfigurationFile" wins.
//
// A paths file is looked for in the module's per-account folder, then its
// common folder, then its installation folder; the first that exists is read
// (its full name goes to PathsFile or OvrinPathsFile). Under the key "\Paths"
// each of its string values replaces its variable exactly as written; a
// missing value leaves the variable alone. A paths file that cannot be read
// or parsed raises ETesselPreferencesError, and a registry path that cannot
// be read raises (ReadRegistryPath): the start-up ends there.
TVELInstallationPaths ComputeInstallationPaths(UStringView AProgramFolder);
// With the running program's folder.
TVELInstallationPaths ComputeInstallationPaths();

// One entry per path of VELInstallationPathFields, "Name: path", with the path
// in its absolute form (TTesselFilePath::GetFullPath), of the type letInfo in
// VELPathsLogNamespace.
void LogInstallationPaths(const TVELInstallationPaths& APaths);

// The process-wide paths: computed for the running program and logged at the
// first call, the same object from then on. A failure raises and leaves the
// next call to try again.
const TVELInstallationPaths& InstallationPaths();

} // namespace velora
