// System information and the version data of program files.
//
// `TTesselSystemInfo` answers questions about the machine and the running
// program: its own path, the special folders, user and computer names, the
// clocks, volumes and IPv4 addresses, and a few facts read once at creation.
// Most of its operations are class operations; the instance (created on first
// use by `SystemInfo()`) holds the facts read once.
//
// Special folders come from platform/SpecialFolders.h, where every folder can
// be redirected by an environment variable of its own:
//   VELORA_APPDATA_DIR (CSIDL 26), VELORA_COMMON_APPDATA_DIR (35),
//   VELORA_COMMON_DOCUMENTS_DIR (46), VELORA_PROGRAM_FILES_DIR (38),
//   VELORA_PROGRAM_FILES_COMMON_DIR (43), VELORA_TEMP_DIR (temporary folder),
//   VELORA_PERSONAL_DIR (5), VELORA_DESKTOP_DIR (16), VELORA_FONTS_DIR (20),
//   VELORA_TEMPLATES_DIR (21), VELORA_INTERNET_CACHE_DIR (32), and for the
//   folders without a Linux counterpart (empty unless set) VELORA_PROGRAMS_DIR,
//   VELORA_FAVORITES_DIR, VELORA_STARTUP_DIR, VELORA_RECENT_DIR,
//   VELORA_SENDTO_DIR, VELORA_STARTMENU_DIR, VELORA_COMMON_STARTMENU_DIR,
//   VELORA_COMMON_PROGRAMS_DIR, VELORA_COMMON_STARTUP_DIR,
//   VELORA_COMMON_DESKTOP_DIR, VELORA_COMMON_FAVORITES_DIR, VELORA_COOKIES_DIR,
//   VELORA_HISTORY_DIR, VELORA_COMMON_TEMPLATES_DIR.
//
// What has no meaning on Linux is answered with fixed values, documented at
// each operation: there is no Windows folder, no drive letter, no volume label,
// no screen attached to the server, no WOW64 layer, no DirectX; the Windows
// version queries answer as for Windows 10 (see ReportedWindowsVersion...).
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselSingleton.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselText.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace velora {

enum class TBootMode : std::uint8_t { bmUnknown, bmNormal, bmSafeMode, bmSafeModeNetwork };
enum class TProcessorArchitecture : std::uint8_t { paUnknown, pa32Bit, pa64Bit, paIA_64 };

class TTesselSystemInfo : public TTesselSingleton<TTesselSystemInfo> {
public:
  // The Windows version the version queries compare against.
  static constexpr std::uint16_t ReportedWindowsMajorVersion = 10;
  static constexpr std::uint16_t ReportedWindowsMinorVersion = 0;
  static constexpr std::uint16_t ReportedWindowsServicePackMajor = 0;

  // Reads the facts below; raises ETesselSingletonError when an instance exists.
  TTesselSystemInfo();

  // The page size, the granularity of memory mappings.
  std::uint32_t AllocationGranularity() const noexcept { return FAllocationGranularity; }
  // There is no safe mode: always bmNormal.
  TBootMode BootMode() const noexcept { return FBootMode; }
  // The processors online.
  std::uint32_t NumberOfProcessors() const noexcept { return FNumberOfProcessors; }
  // x86_64 pa64Bit, i386 to i686 pa32Bit, ia64 paIA_64, anything else paUnknown.
  TProcessorArchitecture ProcessorArchitecture() const noexcept { return FProcessorArchitecture; }
  UString ProcessorArchitectureAsString() const;
  // There is no Windows registration: empty.
  const UString& ProductID() const noexcept { return FProductID; }
  // The operating system's name (PRETTY_NAME of os-release).
  const UString& ProductName() const noexcept { return FProductName; }
  const UString& RegisteredOrganization() const noexcept { return FRegisteredOrganization; }
  const UString& RegisteredOwner() const noexcept { return FRegisteredOwner; }

  // --- The running program ---------------------------------------------------------
  // The full path of the running executable; empty when it cannot be read.
  static UString GetMyPath();
  static UString GetMyFileName();
  static UString GetMyFolder();
  static UString GetMyParentFolder();

  // --- Special folders (see the top of this file) --------------------------------------
  // The folder of a CSIDL number; empty for an unknown number or a folder with
  // no counterpart here.
  static UString GetSpecialFolder(int FolderID);
  static UString GetAppDataFolder();
  static UString GetCommonAppDataFolder();
  static UString GetCommonDesktopFolder();
  static UString GetCommonDocumentsFolder();
  static UString GetCommonFavoritesFolder();
  static UString GetCommonProgramsFolder();
  static UString GetCommonStartMenuFolder();
  static UString GetCommonStartupFolder();
  static UString GetCommonTemplatesFolder();
  static UString GetCookiesFolder();
  static UString GetDesktopFolder();
  static UString GetFavoritesFolder();
  static UString GetFontsFolder();
  static UString GetHistoryFolder();
  static UString GetInternetCacheFolder();
  static UString GetPersonalFolder();
  static UString GetProgramsFolder();
  static UString GetRecentFolder();
  static UString GetSendToFolder();
  static UString GetStartMenuFolder();
  static UString GetStartupFolder();
  static UString GetTemplatesFolder();
  // The installation prefix (CSIDL 38) and its "share" folder (CSIDL 43).
  static UString GetProgramFilesFolder();
  static UString GetProgramFilesCommonFolder();
  // There is no Windows folder: these and the tool paths below are empty.
  static UString GetWindowsFolder();
  static UString GetWindowsSystemFolder();
  static UString GetWindowsDriversFolder();
  static UString GetDirectXDiagnosePath();
  static UString GetServicesMscPath();
  static UString GetSystemControlPath();
  static UString GetWindowsExplorerPath();
  // The temporary folder ($VELORA_TEMP_DIR, $TMPDIR or /tmp) with its trailing "/".
  static UString GetWindowsTempFolder();

  // --- Account and machine ----------------------------------------------------------
  static UString GetLocalUserName();
  // The NetBIOS computer name: the host name's first label in upper case, cut to
  // 15 units. The full host name is TTesselSocketUtils::GetHostName().
  static UString GetLocalComputerName();

  // --- Clocks (the installed clock and zone of TesselSysDates.h) ----------------------
  static TDateTime GetLocalDate();
  static TDateTime GetLocalTime();
  static TDateTime GetLocalTimeStamp();
  static TDateTime GetSystemDate();
  static TDateTime GetSystemTime();
  static TDateTime GetSystemTimeStamp();

  // --- Volumes --------------------------------------------------------------------
  // Linux volumes carry no label here: empty.
  static UString GetVolumeName(UStringView RootPath);
  // The identifier of the file system holding RootPath as "XXXX-XXXX" (high 16
  // bits first); empty when the path cannot be examined.
  static UString GetVolumeSerialNumber(UStringView RootPath);

  // --- IPv4 addresses ---------------------------------------------------------------
  // The first IPv4 address of HostName as dotted text; for the empty name the
  // local host's first (interfaces that are up, not loopback first). Empty when
  // there is none.
  static UString GetIPAddress(UStringView HostName);
  // All of them, in the same order.
  static std::vector<UString> GetIPAddressList(UStringView HostName);

  // --- Screen: the server has none; fixed values -------------------------------------
  static std::int32_t GetCursorWidth() { return 32; }
  static std::int32_t GetCursorHeight() { return 32; }
  static std::int32_t GetScreenWidth() { return 0; }
  static std::int32_t GetScreenHeight() { return 0; }
  static std::int32_t GetHorizontalScrollbarHeight() { return 17; }
  static std::int32_t GetVerticalScrollbarWidth() { return 17; }
  static std::uint8_t GetBitsPerPixel() { return 32; }
  static float GetDPIRatio() { return 1.0f; }

  // --- Windows facts: fixed values ----------------------------------------------------
  // No drive letters: the zero unit.
  static char16_t GetSystemDriveLetter() { return u'\0'; }
  // No DirectX: false and an empty Version.
  static bool GetDirectXVersion(UString& Version);
  static bool IsRemoteSession() { return false; }
  static bool IsWow64() { return false; }
  static bool EnableWow64FsRedirection() { return false; }
  static bool DisableWow64FsRedirection() { return false; }
  static bool IsWindowsServer() { return false; }
  static bool IsWindowsDesktop() { return !IsWindowsServer(); }
  // The reported version (major, minor, service pack together) is at least the given one.
  static bool IsWindowsVersionOrGreater(std::uint16_t wMajorVersion, std::uint16_t wMinorVersion,
                                        std::uint16_t wServicePackMajor);
  static bool IsWindowsXPOrGreater() { return IsWindowsVersionOrGreater(5, 1, 0); }
  static bool IsWindowsXPSP1OrGreater() { return IsWindowsVersionOrGreater(5, 1, 1); }
  static bool IsWindowsXPSP2OrGreater() { return IsWindowsVersionOrGreater(5, 1, 2); }
  static bool IsWindowsXPSP3OrGreater() { return IsWindowsVersionOrGreater(5, 1, 3); }
  static bool IsWindowsVistaOrGreater() { return IsWindowsVersionOrGreater(6, 0, 0); }
  static bool IsWindowsVistaSP1OrGreater() { return IsWindowsVersionOrGreater(6, 0, 1); }
  static bool IsWindowsVistaSP2OrGreater() { return IsWindowsVersionOrGreater(6, 0, 2); }
  static bool IsWindows7OrGreater() { return IsWindowsVersionOrGreater(6, 1, 0); }
  static bool IsWindows7SP1OrGreater() { return IsWindowsVersionOrGreater(6, 1, 1); }
  static bool IsWindows8OrGreater() { return IsWindowsVersionOrGreater(6, 2, 0); }
  static bool IsWindows8Point1OrGreater() { return IsWindowsVersionOrGreater(6, 3, 0); }
  static bool IsWindows10OrGreater() { return IsWindowsVersionOrGreater(10, 0, 0); }

private:
  std::uint32_t FAllocationGranularity = 0;
  TBootMode FBootMode = TBootMode::bmUnknown;
  std::uint32_t FNumberOfProcessors = 0;
  TProcessorArchitecture FProcessorArchitecture = TProcessorArchitecture::paUnknown;
  UString FProductID;
  UString FProductName;
  UString FRegisteredOrganization;
  UString FRegisteredOwner;
};

// The process-wide instance, created on first use (during start-up, on the
// main thread; later calls only read it).
inline TTesselSystemInfo& SystemInfo() {
  return TTesselSystemInfo::Instance();
}

// --- Version data of a program file ----------------------------------------------------

enum class TTesselFileFlag : std::uint8_t {
  fflagDebug,
  fflagInfoInferred,
  fflagPatched,
  fflagPreRelease,
  fflagPrivateBuild,
  fflagSpecialBuild
};

// A set of file flags; bit n stands for the flag of ordinal n.
class TTesselFileFlags {
public:
  constexpr TTesselFileFlags() = default;
  constexpr TTesselFileFlags(std::initializer_list<TTesselFileFlag> AFlags) {
    for (const TTesselFileFlag F : AFlags) {
      Include(F);
    }
  }
  constexpr bool Contains(TTesselFileFlag AFlag) const {
    return (FBits >> static_cast<unsigned>(AFlag)) & 1u;
  }
  constexpr void Include(TTesselFileFlag AFlag) {
    FBits = static_cast<std::uint8_t>(FBits | (1u << static_cast<unsigned>(AFlag)));
  }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr std::uint8_t Bits() const { return FBits; }
  friend constexpr bool operator==(TTesselFileFlags, TTesselFileFlags) = default;

private:
  std::uint8_t FBits = 0;
};

// The version data of a program file. Only our programs carry version data (see
// platform/VersionData.h); for every other file, and for a missing one, every
// property is empty or 0.
class TTesselFileVersion {
public:
  // The running program.
  TTesselFileVersion();
  explicit TTesselFileVersion(UStringView AFileName);

  const UString& FileName() const noexcept { return FFileName; }
  std::uint16_t FileMajorVersion() const noexcept { return FFileMajorVersion; }
  std::uint16_t FileMinorVersion() const noexcept { return FFileMinorVersion; }
  std::uint16_t FileRevision() const noexcept { return FFileRevision; }
  std::uint16_t FileBuild() const noexcept { return FFileBuild; }
  std::uint16_t ProductMajorVersion() const noexcept { return FProductMajorVersion; }
  std::uint16_t ProductMinorVersion() const noexcept { return FProductMinorVersion; }
  std::uint16_t ProductRevision() const noexcept { return FProductRevision; }
  std::uint16_t ProductBuild() const noexcept { return FProductBuild; }
  TTesselFileFlags FileFlags() const noexcept { return FFileFlags; }
  const UString& LanguageMame() const noexcept { return FLanguageMame; }
  const UString& Comment() const noexcept { return FComment; }
  const UString& CompanyName() const noexcept { return FCompanyName; }
  const UString& FileDescription() const noexcept { return FFileDescription; }
  const UString& FileVersion() const noexcept { return FFileVersion; }
  const UString& InternalName() const noexcept { return FInternalName; }
  const UString& LegalCopyright() const noexcept { return FLegalCopyright; }
  const UString& LegalTradeMarks() const noexcept { return FLegalTradeMarks; }
  const UString& OriginalFileName() const noexcept { return FOriginalFileName; }
  const UString& PrivateBuild() const noexcept { return FPrivateBuild; }
  const UString& ProductName() const noexcept { return FProductName; }
  const UString& ProductVersion() const noexcept { return FProductVersion; }
  const UString& SpecialBuild() const noexcept { return FSpecialBuild; }
  const UString& BuildDateStamp() const noexcept { return FBuildDateStamp; }

private:
  void ReadVersionInfo();

  UString FFileName;
  std::uint16_t FFileMajorVersion = 0;
  std::uint16_t FFileMinorVersion = 0;
  std::uint16_t FFileRevision = 0;
  std::uint16_t FFileBuild = 0;
  std::uint16_t FProductMajorVersion = 0;
  std::uint16_t FProductMinorVersion = 0;
  std::uint16_t FProductRevision = 0;
  std::uint16_t FProductBuild = 0;
  TTesselFileFlags FFileFlags;
  UString FLanguageMame;
  UString FComment;
  UString FCompanyName;
  UString FFileDescription;
  UString FFileVersion;
  UString FInternalName;
  UString FLegalCopyright;
  UString FLegalTradeMarks;
  UString FOriginalFileName;
  UString FPrivateBuild;
  UString FProductName;
  UString FProductVersion;
  UString FSpecialBuild;
  UString FBuildDateStamp;
};

} // namespace velora
