/*
 * Answers questions about the host, the running program and the version data of a program file by
 * asking the platform functions and turning their UTF-8 text into UString. The folder getters
 * share one lookup helper, and the program's file name and folders are derived from its executable
 * path. Architecture, page size, processor count and operating system name are read once, when the
 * singleton is constructed; the static operations use no instance and keep nothing between calls.
 * A file version object does all its reading during construction, so its getters only return
 * stored fields. A missing file or an unreadable volume shows as empty text or zeros.
 */
#include "foundation/TesselSystemInfo.h"

#include "foundation/TesselFilePath.h"
#include "platform/HostInfo.h"
#include "platform/SpecialFolders.h"
#include "platform/VersionData.h"

#include <cmath>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace velora {

namespace {

// The names are compared exactly and with regard to case, so "x86_64" gives pa64Bit while "X86_64"
// or "aarch64" falls through to paUnknown, even though the latter is a 64-bit machine.
TProcessorArchitecture ArchitectureOf(std::string_view AMachine) {
  if (AMachine == "x86_64" || AMachine == "amd64") {
    return TProcessorArchitecture::pa64Bit;
  }
  if (AMachine == "i386" || AMachine == "i486" || AMachine == "i586" || AMachine == "i686") {
    return TProcessorArchitecture::pa32Bit;
  }
  if (AMachine == "ia64") {
    return TProcessorArchitecture::paIA_64;
  }
  return TProcessorArchitecture::paUnknown;
}

// Every special folder getter below goes through here, so a change to the lookup or the conversion
// reaches them all. No result is kept here; each call asks the platform again.
UString Folder(int ACsidl) {
  return FromUtf8(platform::SpecialFolderPath(ACsidl));
}

// True for whatever stat can reach, so a directory counts too and a symbolic link is followed. The
// empty path is answered without a call.
bool FileExists(UStringView APath) {
  // The word struct is required, because the plain name stat means the function.
  struct stat Info {};
  return !APath.empty() && stat(ToUtf8(APath).c_str(), &Info) == 0;
}

// The value of a version string key, matched without regard to case as the
// version resources matched them; empty when the key is absent.
UString VersionString(const platform::TVersionData& AData, std::string_view AKey) {
  for (const platform::TVersionString& S : AData.Strings) {
    // The first match wins if keys differ only in case. A key present with an empty value gives
    // the same result as an absent key.
    if (SameText(FromUtf8(S.Key), FromUtf8(AKey))) {
      return FromUtf8(S.Value);
    }
  }
  return {};
}

} // namespace

// --- TTesselSystemInfo -----------------------------------------------------------------

TTesselSystemInfo::TTesselSystemInfo()
    : TTesselSingleton(u"TTesselSystemInfo"), FAllocationGranularity(platform::PageSize()),
      FBootMode(TBootMode::bmNormal), FNumberOfProcessors(platform::OnlineProcessors()),
      FProcessorArchitecture(ArchitectureOf(platform::MachineName())),
      FProductName(FromUtf8(platform::OperatingSystemName())) {}

UString TTesselSystemInfo::ProcessorArchitectureAsString() const {
  switch (FProcessorArchitecture) {
  case TProcessorArchitecture::pa32Bit:
    return u"32-Bit";
  case TProcessorArchitecture::pa64Bit:
    return u"64-Bit";
  case TProcessorArchitecture::paIA_64:
    return u"Intel Itanium Processor Family";
  // There is no default label, so a compiler can warn when a new enumerator is not handled.
  // paUnknown leaves the switch and shares the final return.
  case TProcessorArchitecture::paUnknown:
    break;
  }
  return u"Unknown";
}

UString TTesselSystemInfo::GetMyPath() {
  return FromUtf8(platform::ExecutablePath());
}

UString TTesselSystemInfo::GetMyFileName() {
  return TTesselFilePath::GetFileName(GetMyPath());
}

UString TTesselSystemInfo::GetMyFolder() {
  return TTesselFilePath::GetDirectoryName(GetMyPath());
}

UString TTesselSystemInfo::GetMyParentFolder() {
  return TTesselFilePath::GetDirectoryName(GetMyFolder());
}

UString TTesselSystemInfo::GetSpecialFolder(int FolderID) {
  return Folder(FolderID);
}

UString TTesselSystemInfo::GetAppDataFolder() {
  return Folder(platform::CSIDL_APPDATA);
}
UString TTesselSystemInfo::GetCommonAppDataFolder() {
  return Folder(platform::CSIDL_COMMON_APPDATA);
}
UString TTesselSystemInfo::GetCommonDesktopFolder() {
  return Folder(platform::CSIDL_COMMON_DESKTOPDIRECTORY);
}
UString TTesselSystemInfo::GetCommonDocumentsFolder() {
  return Folder(platform::CSIDL_COMMON_DOCUMENTS);
}
UString TTesselSystemInfo::GetCommonFavoritesFolder() {
  return Folder(platform::CSIDL_COMMON_FAVORITES);
}
UString TTesselSystemInfo::GetCommonProgramsFolder() {
  return Folder(platform::CSIDL_COMMON_PROGRAMS);
}
UString TTesselSystemInfo::GetCommonStartMenuFolder() {
  return Folder(platform::CSIDL_COMMON_STARTMENU);
}
UString TTesselSystemInfo::GetCommonStartupFolder() {
  return Folder(platform::CSIDL_COMMON_STARTUP);
}
UString TTesselSystemInfo::GetCommonTemplatesFolder() {
  return Folder(platform::CSIDL_COMMON_TEMPLATES);
}
UString TTesselSystemInfo::GetCookiesFolder() {
  return Folder(platform::CSIDL_COOKIES);
}
UString TTesselSystemInfo::GetDesktopFolder() {
  return Folder(platform::CSIDL_DESKTOPDIRECTORY);
}
UString TTesselSystemInfo::GetFavoritesFolder() {
  return Folder(platform::CSIDL_FAVORITES);
}
UString TTesselSystemInfo::GetFontsFolder() {
  return Folder(platform::CSIDL_FONTS);
}
UString TTesselSystemInfo::GetHistoryFolder() {
  return Folder(platform::CSIDL_HISTORY);
}
UString TTesselSystemInfo::GetInternetCacheFolder() {
  return Folder(platform::CSIDL_INTERNET_CACHE);
}
UString TTesselSystemInfo::GetPersonalFolder() {
  return Folder(platform::CSIDL_PERSONAL);
}
UString TTesselSystemInfo::GetProgramsFolder() {
  return Folder(platform::CSIDL_PROGRAMS);
}
UString TTesselSystemInfo::GetRecentFolder() {
  return Folder(platform::CSIDL_RECENT);
}
UString TTesselSystemInfo::GetSendToFolder() {
  return Folder(platform::CSIDL_SENDTO);
}
UString TTesselSystemInfo::GetStartMenuFolder() {
  return Folder(platform::CSIDL_STARTMENU);
}
UString TTesselSystemInfo::GetStartupFolder() {
  return Folder(platform::CSIDL_STARTUP);
}
UString TTesselSystemInfo::GetTemplatesFolder() {
  return Folder(platform::CSIDL_TEMPLATES);
}
UString TTesselSystemInfo::GetProgramFilesFolder() {
  return Folder(platform::CSIDL_PROGRAM_FILES);
}
UString TTesselSystemInfo::GetProgramFilesCommonFolder() {
  return Folder(platform::CSIDL_PROGRAM_FILES_COMMON);
}

// Empty text is the regular answer here and in the path getters that follow, so a caller must test
// for it before appending a file name, or it ends up with a relative path.
UString TTesselSystemInfo::GetWindowsFolder() {
  return {};
}
UString TTesselSystemInfo::GetWindowsSystemFolder() {
  return {};
}
UString TTesselSystemInfo::GetWindowsDriversFolder() {
  return {};
}
UString TTesselSystemInfo::GetDirectXDiagnosePath() {
  return {};
}
UString TTesselSystemInfo::GetServicesMscPath() {
  return {};
}
UString TTesselSystemInfo::GetSystemControlPath() {
  return {};
}
UString TTesselSystemInfo::GetWindowsExplorerPath() {
  return {};
}

UString TTesselSystemInfo::GetWindowsTempFolder() {
  return FromUtf8(platform::TempFolderPath());
}

UString TTesselSystemInfo::GetLocalUserName() {
  return FromUtf8(platform::LocalUserName());
}

UString TTesselSystemInfo::GetLocalComputerName() {
  return FromUtf8(platform::LocalComputerName());
}

// This and the next getter each read the clock on their own. Code that needs a matching date and
// time should split one GetLocalTimeStamp value, since midnight may pass between two calls.
TDateTime TTesselSystemInfo::GetLocalDate() {
  return Date();
}
TDateTime TTesselSystemInfo::GetLocalTime() {
  return Time();
}
TDateTime TTesselSystemInfo::GetLocalTimeStamp() {
  return Now();
}
// Floor drops the time of day: 45000.75 gives 45000.
TDateTime TTesselSystemInfo::GetSystemDate() {
  return std::floor(UtcNow());
}
TDateTime TTesselSystemInfo::GetSystemTime() {
  // The clock is read once so that both terms belong to the same moment: 45000.75 gives 0.75. With
  // two reads around midnight, 45000.99 less 45001 would come out negative.
  const TDateTime Value = UtcNow();
  return Value - std::floor(Value);
}
TDateTime TTesselSystemInfo::GetSystemTimeStamp() {
  return UtcNow();
}

UString TTesselSystemInfo::GetVolumeName(UStringView /*RootPath*/) {
  return {};
}

UString TTesselSystemInfo::GetVolumeSerialNumber(UStringView RootPath) {
  std::uint32_t Id = 0;
  if (!platform::FileSystemId(ToUtf8(RootPath), Id)) {
    return {};
  }
  // The shift leaves the high 16 bits and the mask the low 16; without the mask the second group
  // would show the high digits again. Each group is padded to four digits, so 0x00120345 becomes
  // "0012-0345".
  return IntToHex(Id >> 16, 4) + u"-" + IntToHex(Id & 0xFFFFu, 4);
}

std::vector<UString> TTesselSystemInfo::GetIPAddressList(UStringView HostName) {
  std::vector<std::string> Addresses;
  if (HostName.empty()) {
    Addresses = platform::LocalIPv4Addresses();
  } else {
    // Only Addresses is used from this call. If it is left empty, the caller gets an empty list
    // and no exception.
    platform::ResolveIPv4(ToUtf8(HostName), Addresses);
  }
  std::vector<UString> Result;
  Result.reserve(Addresses.size());
  for (const std::string& A : Addresses) {
    Result.push_back(FromUtf8(A));
  }
  return Result;
}

UString TTesselSystemInfo::GetIPAddress(UStringView HostName) {
  std::vector<UString> List = GetIPAddressList(HostName);
  // The whole list is fetched even though one entry is used. The empty test must come first, as
  // front() on an empty vector is undefined.
  return List.empty() ? UString() : std::move(List.front());
}

bool TTesselSystemInfo::GetDirectXVersion(UString& Version) {
  // Clearing keeps text the caller already had in Version from being taken for an answer.
  Version.clear();
  return false;
}

bool TTesselSystemInfo::IsWindowsVersionOrGreater(std::uint16_t wMajorVersion,
                                                  std::uint16_t wMinorVersion,
                                                  std::uint16_t wServicePackMajor) {
  // The parts are compared in order of weight, and a lower part counts only when those above it
  // are equal. With 10.0.0 reported, asking for 6.3.0 is true at once because 10 > 6, while 10.0.1
  // reaches the last line and is false because 0 >= 1 fails.
  if (ReportedWindowsMajorVersion != wMajorVersion) {
    return ReportedWindowsMajorVersion > wMajorVersion;
  }
  if (ReportedWindowsMinorVersion != wMinorVersion) {
    return ReportedWindowsMinorVersion > wMinorVersion;
  }
  return ReportedWindowsServicePackMajor >= wServicePackMajor;
}

// --- TTesselFileVersion ----------------------------------------------------------------

TTesselFileVersion::TTesselFileVersion() : TTesselFileVersion(TTesselSystemInfo::GetMyPath()) {}

// FFileName must be set before the body runs, because ReadVersionInfo takes the path from it.
TTesselFileVersion::TTesselFileVersion(UStringView AFileName) : FFileName(AFileName) {
  ReadVersionInfo();
}

void TTesselFileVersion::ReadVersionInfo() {
  platform::TVersionData Data;
  // The existence test runs first, so the reader is not called for an empty or missing path. On
  // either failure the fields keep their initial zeros and empty texts, and FFileName still holds
  // the requested path.
  if (!FileExists(FFileName) || !platform::ReadFileVersionData(ToUtf8(FFileName), Data)) {
    return;
  }
  FFileMajorVersion = Data.FileVersion[0];
  FFileMinorVersion = Data.FileVersion[1];
  FFileRevision = Data.FileVersion[2];
  FFileBuild = Data.FileVersion[3];
  FProductMajorVersion = Data.ProductVersion[0];
  FProductMinorVersion = Data.ProductVersion[1];
  FProductRevision = Data.ProductVersion[2];
  FProductBuild = Data.ProductVersion[3];
  // A flag counts only if the mask marks its bit as valid: flags 0x3 with mask 0x1 leave 0x1.
  const std::uint32_t Flags = Data.FileFlags & Data.FileFlagsMask;
  const struct {
    std::uint32_t Bit;
    TTesselFileFlag Flag;
  } FlagBits[] = {
      {platform::VS_FF_DEBUG, TTesselFileFlag::fflagDebug},
      {platform::VS_FF_INFOINFERRED, TTesselFileFlag::fflagInfoInferred},
      {platform::VS_FF_PATCHED, TTesselFileFlag::fflagPatched},
      {platform::VS_FF_PRERELEASE, TTesselFileFlag::fflagPreRelease},
      {platform::VS_FF_PRIVATEBUILD, TTesselFileFlag::fflagPrivateBuild},
      {platform::VS_FF_SPECIALBUILD, TTesselFileFlag::fflagSpecialBuild},
  };
  // The platform's bit values and the ordinals of TTesselFileFlag are separate numberings, so the
  // bits are translated through the table and not copied. A bit with no row is ignored; a new flag
  // needs both an enumerator and a row.
  for (const auto& F : FlagBits) {
    if ((Flags & F.Bit) != 0) {
      FFileFlags.Include(F.Flag);
    }
  }
  // Without a translation entry there are no strings.
  if (Data.Language == 0 && Data.CodePage == 0) {
    return;
  }
  FLanguageMame = FromUtf8(Data.LanguageName);
  // A key the file lacks leaves its field empty without affecting the others.
  FComment = VersionString(Data, "Comments");
  FCompanyName = VersionString(Data, "CompanyName");
  FFileDescription = VersionString(Data, "FileDescription");
  FFileVersion = VersionString(Data, "FileVersion");
  FInternalName = VersionString(Data, "InternalName");
  FLegalCopyright = VersionString(Data, "LegalCopyright");
  FLegalTradeMarks = VersionString(Data, "LegalTradeMarks");
  FOriginalFileName = VersionString(Data, "OriginalFileName");
  FPrivateBuild = VersionString(Data, "PrivateBuild");
  FProductName = VersionString(Data, "ProductName");
  FProductVersion = VersionString(Data, "ProductVersion");
  FSpecialBuild = VersionString(Data, "SpecialBuild");
  FBuildDateStamp = VersionString(Data, "BuildDatestamp");
}

} // namespace velora
