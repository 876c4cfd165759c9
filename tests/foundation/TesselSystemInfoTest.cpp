/*
 * Checks what the program reports about its machine, its own path and its version data. Queries
 * with fixed answers get their input replaced first: folders through environment variables, the
 * computer name through a function pointer, the time through an installed clock. The name source
 * and the clock are set by plain calls and stay in force, so they have to be reset with nullptr.
 * Where the real machine answers, the tests compare form and relations between queries, because
 * the values differ from host to host.
 */
#include "foundation/TesselSystemInfo.h"

#include "foundation/TesselFilePath.h"
#include "platform/HostInfo.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <cmath>
#include <fstream>
#include <regex>

namespace velora {
namespace {

using P = TTesselFilePath;

// Gives the same instant on every call, so several queries in one test cannot fall on two sides of
// a second or of midnight.
class TFixedClock final : public TTesselClock {
public:
  explicit TFixedClock(std::int64_t AUtcMilliseconds) : FValue(AUtcMilliseconds) {}
  std::int64_t UtcMilliseconds() const override { return FValue; }

private:
  std::int64_t FValue;
};

// The date value counts days, with the time as a fraction, so the distance from the Unix epoch
// times the milliseconds of a day gives the count: one day after the epoch is 86400000. Fractions
// of a day are mostly inexact in binary, and plain truncation could lose a millisecond, hence the
// rounding.
std::int64_t UtcMs(int Y, int M, int D, int H, int N, int S, int MS) {
  return static_cast<std::int64_t>(
      std::llround((EncodeDateTime(Y, M, D, H, N, S, MS) - UnixDateDelta) * MSecsPerDay));
}

// The three alternatives cover 250 to 255, 200 to 249 and 0 to 199. The match must take in the
// whole text, so 256 fails: no alternative uses up all three digits. The pattern is static because
// building a regex is costly.
bool IsDottedQuad(const UString& AText) {
  static const std::regex Quad(R"(^(25[0-5]|2[0-4]\d|1?\d?\d)(\.(25[0-5]|2[0-4]\d|1?\d?\d)){3}$)");
  return std::regex_match(ToUtf8(AText), Quad);
}

TEST(SystemInfo, IsASingleton) {
  TTesselSystemInfo& Info = SystemInfo();
  EXPECT_EQ(&Info, &SystemInfo());
  try {
    // The constructor itself has to throw. If it returns, the next line records a failure without
    // ending the test.
    TTesselSystemInfo Second;
    ADD_FAILURE() << "a second instance was made";
  } catch (const ETesselSingletonError& Error) {
    EXPECT_EQ(Error.Message(),
              u"Eine zweite Instanz der Klasse \"TTesselSystemInfo\" ist nicht erlaubt.");
  }
  // The refused construction must not have replaced or removed the first instance.
  EXPECT_EQ(&Info, &SystemInfo());
}

TEST(SystemInfo, FactsReadAtCreation) {
  const TTesselSystemInfo& Info = SystemInfo();
  EXPECT_GE(Info.NumberOfProcessors(), 1u);
  const std::uint32_t Granularity = Info.AllocationGranularity();
  EXPECT_GE(Granularity, 4096u);
  // A power of two has a single bit set, so it shares none with its predecessor: 4096 & 4095 is 0,
  // while 6144 & 6143 leaves 4096.
  EXPECT_EQ(Granularity & (Granularity - 1), 0u);
  EXPECT_EQ(Info.BootMode(), TBootMode::bmNormal);
  EXPECT_FALSE(Info.ProductName().empty());
  EXPECT_TRUE(Info.ProductID().empty());
  EXPECT_TRUE(Info.RegisteredOwner().empty());
  // The expected architecture is only known for this machine name; elsewhere these two checks are
  // skipped.
  if (platform::MachineName() == "x86_64") {
    EXPECT_EQ(Info.ProcessorArchitecture(), TProcessorArchitecture::pa64Bit);
    EXPECT_EQ(Info.ProcessorArchitectureAsString(), u"64-Bit");
  }
}

TEST(SystemInfo, OwnPath) {
  const UString Path = TTesselSystemInfo::GetMyPath();
  // An assertion that ends the test, because the checks below take this path apart.
  ASSERT_TRUE(P::IsPathRooted(Path)) << ToUtf8(Path);
  // Tied to the name of the test executable: renaming the build target means changing this text
  // too.
  EXPECT_EQ(TTesselSystemInfo::GetMyFileName(), u"velora_foundation_tests");
  EXPECT_EQ(P::Combine(TTesselSystemInfo::GetMyFolder(), TTesselSystemInfo::GetMyFileName()), Path);
  EXPECT_EQ(TTesselSystemInfo::GetMyParentFolder(),
            P::GetDirectoryName(TTesselSystemInfo::GetMyFolder()));
}

TEST(SystemInfo, SpecialFoldersFollowTheirOverrides) {
  TTempFolder Folder;
  TScopedEnvironment Environment;
  const std::string Base = Folder.Path();
  // The slash at the end is deliberate: the folder must come back without it. The temp folder
  // behaves the other way round, set without a slash and returned with one.
  Environment.Set("VELORA_APPDATA_DIR", Base + "/user/");
  Environment.Set("VELORA_COMMON_APPDATA_DIR", Base + "/common");
  Environment.Set("VELORA_COMMON_DOCUMENTS_DIR", Base + "/documents");
  Environment.Set("VELORA_PROGRAM_FILES_DIR", Base + "/opt");
  Environment.Set("VELORA_TEMP_DIR", Base + "/tmp");
  const UString B = FromUtf8(Base);
  EXPECT_EQ(TTesselSystemInfo::GetAppDataFolder(), B + u"/user");
  // The lookup by number must reach the same override as the named method.
  EXPECT_EQ(TTesselSystemInfo::GetSpecialFolder(26), B + u"/user");
  EXPECT_EQ(TTesselSystemInfo::GetCommonAppDataFolder(), B + u"/common");
  EXPECT_EQ(TTesselSystemInfo::GetCommonDocumentsFolder(), B + u"/documents");
  EXPECT_EQ(TTesselSystemInfo::GetProgramFilesFolder(), B + u"/opt");
  EXPECT_EQ(TTesselSystemInfo::GetWindowsTempFolder(), B + u"/tmp/");
  EXPECT_EQ(TTesselSystemInfo::GetWindowsTempFolder(), P::GetTempPath());

  // Without overrides: the FHS places, and nothing for what Linux does not have.
  Environment.Set("VELORA_COMMON_APPDATA_DIR", nullptr);
  // Not set by this test, but cleared in case the surrounding environment brings a value along.
  Environment.Set("VELORA_RECENT_DIR", nullptr);
  EXPECT_EQ(TTesselSystemInfo::GetCommonAppDataFolder(), u"/var/lib");
  EXPECT_EQ(TTesselSystemInfo::GetRecentFolder(), u"");
  // A number without a folder gives an empty text and no exception.
  EXPECT_EQ(TTesselSystemInfo::GetSpecialFolder(9999), u"");
  EXPECT_EQ(TTesselSystemInfo::GetWindowsFolder(), u"");
  EXPECT_EQ(TTesselSystemInfo::GetServicesMscPath(), u"");
}

// The first label has 23 characters and two more labels follow, so both the cut at the dot and the
// cut at 15 are exercised. It is a plain function because the name source is passed as a function
// pointer.
std::string LongHostName() {
  return "velora-timetable-server.school.example";
}

TEST(SystemInfo, AccountAndMachineNames) {
  EXPECT_FALSE(TTesselSystemInfo::GetLocalUserName().empty());
  const UString Computer = TTesselSystemInfo::GetLocalComputerName();
  EXPECT_FALSE(Computer.empty());
  EXPECT_LE(Computer.size(), 15u);
  EXPECT_EQ(Computer.find(u'.'), UString::npos);
  // Upper-casing a text already in upper case changes nothing, so equality shows that no
  // lower-case letter is left.
  EXPECT_EQ(Computer, UpperCase(Computer));

  // The NetBIOS form: the first label in upper case, at most 15 units.
  platform::SetHostNameSource(&LongHostName);
  EXPECT_EQ(TTesselSystemInfo::GetLocalComputerName(), u"VELORA-TIMETABL");
  // Back to the real name. The check above does not end the test when it fails, so this line is
  // reached then as well.
  platform::SetHostNameSource(nullptr);
  EXPECT_EQ(TTesselSystemInfo::GetLocalComputerName(), Computer);
}

// Sets the time zone, so that local results do not depend on the host, and takes the clock out
// again. The installed clock is a local variable of the test body, so its pointer must not stay
// behind for later tests.
class SystemInfoClock : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library read the changed TZ variable.
    tzset();
  }
  void TearDown() override { SetClock(nullptr); }
};

TEST_F(SystemInfoClock, LocalAndUtcClocks) {
  // 23:30:00.250 UTC on 31 January is 00:30:00.250 on 1 February in Berlin.
  const TFixedClock Clock(UtcMs(2024, 1, 31, 23, 30, 0, 250));
  SetClock(&Clock);
  const TDateTime LocalTime = EncodeTime(0, 30, 0, 250);
  const TDateTime UtcTime = EncodeTime(23, 30, 0, 250);
  // Whole days are exact in a floating-point date and can be compared for equality. Times are
  // fractions, so they get a tolerance of 1e-9 days, about 0.09 milliseconds and thus finer than
  // the clock's own step.
  EXPECT_EQ(TTesselSystemInfo::GetLocalDate(), EncodeDate(2024, 2, 1));
  EXPECT_NEAR(TTesselSystemInfo::GetLocalTime(), LocalTime, 1e-9);
  EXPECT_NEAR(TTesselSystemInfo::GetLocalTimeStamp(), EncodeDate(2024, 2, 1) + LocalTime, 1e-9);
  EXPECT_EQ(TTesselSystemInfo::GetSystemDate(), EncodeDate(2024, 1, 31));
  EXPECT_NEAR(TTesselSystemInfo::GetSystemTime(), UtcTime, 1e-9);
  EXPECT_NEAR(TTesselSystemInfo::GetSystemTimeStamp(), EncodeDate(2024, 1, 31) + UtcTime, 1e-9);
}

TEST(SystemInfo, Volumes) {
  // The number differs per machine, so only its form is fixed: two groups of four upper-case hex
  // digits.
  EXPECT_TRUE(std::regex_match(ToUtf8(TTesselSystemInfo::GetVolumeSerialNumber(u"/")),
                               std::regex("^[0-9A-F]{4}-[0-9A-F]{4}$")));
  EXPECT_EQ(TTesselSystemInfo::GetVolumeSerialNumber(u"/no/such/folder"), u"");
  EXPECT_EQ(TTesselSystemInfo::GetVolumeSerialNumber(u""), u"");
  EXPECT_EQ(TTesselSystemInfo::GetVolumeName(u"/"), u"");
}

TEST(SystemInfo, IPv4Addresses) {
  const std::vector<UString> Local = TTesselSystemInfo::GetIPAddressList(u"");
  bool SeenLoopback = false;
  for (const UString& A : Local) {
    EXPECT_TRUE(IsDottedQuad(A)) << ToUtf8(A);
    const bool Loopback = A.substr(0, 4) == u"127.";
    EXPECT_FALSE(SeenLoopback && !Loopback) << "loopback before " << ToUtf8(A);
    SeenLoopback = SeenLoopback || Loopback;
    // Each address may be listed only once.
    EXPECT_EQ(std::count(Local.begin(), Local.end(), A), 1);
  }
  // The single query must agree with the head of the list. A machine may have no address at all,
  // and front() must not be called on an empty vector.
  EXPECT_EQ(TTesselSystemInfo::GetIPAddress(u""), Local.empty() ? UString() : Local.front());

  EXPECT_EQ(TTesselSystemInfo::GetIPAddress(u"127.0.0.1"), u"127.0.0.1");
  const std::vector<UString> Named = TTesselSystemInfo::GetIPAddressList(u"localhost");
  // The name may resolve to further addresses, so only the presence of this one is required.
  EXPECT_NE(std::find(Named.begin(), Named.end(), u"127.0.0.1"), Named.end());
}

// The parts count in the order major, minor, service pack. 6.1 SP1 is reached because 6 is below
// 10, whatever follows; 10.0 SP1 is not, because the first two parts are equal and the service
// pack decides.
TEST(SystemInfo, WindowsVersionQueriesAnswerAsWindows10) {
  struct Case {
    std::uint16_t Major, Minor, ServicePack;
    bool Expected;
  } Cases[] = {
      {5, 1, 3, true},   {6, 1, 1, true},   {6, 3, 0, true},   {10, 0, 0, true},
      {10, 0, 1, false}, {10, 1, 0, false}, {11, 0, 0, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(TTesselSystemInfo::IsWindowsVersionOrGreater(C.Major, C.Minor, C.ServicePack),
              C.Expected)
        << C.Major << "." << C.Minor << " SP" << C.ServicePack;
  }
  EXPECT_TRUE(TTesselSystemInfo::IsWindows10OrGreater());
  EXPECT_TRUE(TTesselSystemInfo::IsWindowsDesktop());
  EXPECT_EQ(TTesselSystemInfo::GetSystemDriveLetter(), u'\0');
  // Starts with old text to show that a failed query empties the output parameter.
  UString Version = u"old";
  EXPECT_FALSE(TTesselSystemInfo::GetDirectXVersion(Version));
  EXPECT_EQ(Version, u"");
}

TEST(FileVersion, OwnProgram) {
  // Without an argument the object describes the running program.
  const TTesselFileVersion Version;
  EXPECT_EQ(Version.FileName(), TTesselSystemInfo::GetMyPath());
  EXPECT_EQ(Format(u"Version %d.%d.%d.%d", {Version.FileMajorVersion(), Version.FileMinorVersion(),
                                            Version.FileRevision(), Version.FileBuild()}),
            u"Version 6.0.173.0");
  EXPECT_EQ(Version.ProductMajorVersion(), 6);
  EXPECT_EQ(Version.ProductRevision(), 173);
  EXPECT_EQ(Version.ProductVersion(), u"6.0.173");
  EXPECT_EQ(Version.FileVersion(), u"6.0.173.0");
  EXPECT_EQ(Version.CompanyName(), u"Halden Systems");
  EXPECT_EQ(Version.ProductName(), u"Velora Server");
  EXPECT_EQ(Version.LegalCopyright().substr(0, 11), u"Copyright \u00A9");
  EXPECT_EQ(Version.LanguageMame(), u"Deutsch (Deutschland)");
  // The date changes with the build, so only its length is checked.
  EXPECT_EQ(Version.BuildDateStamp().size(), 10u);
  EXPECT_EQ(Version.Comment(), u"");
#ifdef NDEBUG
  // The debug flag in the version data has to follow the build type.
  EXPECT_FALSE(Version.FileFlags().Contains(TTesselFileFlag::fflagDebug));
#else
  EXPECT_TRUE(Version.FileFlags().Contains(TTesselFileFlag::fflagDebug));
#endif
  EXPECT_FALSE(Version.FileFlags().Contains(TTesselFileFlag::fflagPreRelease));

  const TTesselFileVersion Named(TTesselSystemInfo::GetMyPath());
  EXPECT_EQ(Named.ProductVersion(), u"6.0.173");
}

TEST(FileVersion, FilesWithoutVersionData) {
  TTempFolder Folder;
  const std::string Plain = Folder.Path() + "/plain.bin";
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the version is looked up.
  std::ofstream(Plain) << "no version here";
  // Three ways to have no version data: a file without any, a missing file and an empty name. None
  // may throw.
  for (const UString& Name : {FromUtf8(Plain), FromUtf8(Folder.Path() + "/missing"), UString()}) {
    const TTesselFileVersion Version(Name);
    // The name is kept as given. An empty one is not replaced by the program's own path, unlike
    // with the default constructor.
    EXPECT_EQ(Version.FileName(), Name);
    EXPECT_EQ(Version.FileMajorVersion() + Version.FileMinorVersion() + Version.FileRevision() +
                  Version.FileBuild() + Version.ProductMajorVersion() + Version.ProductBuild(),
              0);
    EXPECT_TRUE(Version.FileFlags().Empty());
    EXPECT_EQ(Version.LanguageMame(), u"");
    EXPECT_EQ(Version.CompanyName(), u"");
    EXPECT_EQ(Version.ProductVersion(), u"");
    EXPECT_EQ(Version.LegalCopyright(), u"");
  }
}

} // namespace
} // namespace velora
