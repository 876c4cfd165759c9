/*
 * Checks the facts the platform layer reports about its host and about the running program. Host
 * tests start from values true of any machine, such as a non-empty name or at least one processor,
 * and from fixed inputs such as "localhost". The host name can be swapped through a process-wide
 * source, which has to be put back for the tests that follow. The version tests compare the
 * built-in data with version 6.0.173 and then read it back through file names.
 */
#include "platform/HostInfo.h"
#include "platform/VersionData.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string_view>

namespace velora::platform {
namespace {

TEST(HostInfo, OwnExecutable) {
  const std::string Path = ExecutablePath();
  ASSERT_FALSE(Path.empty());
  EXPECT_EQ(Path.front(), '/');
  EXPECT_EQ(Path.substr(Path.rfind('/') + 1), "velora_platform_tests");
}

// Length is counted in UTF-16 units, not bytes: "\xC3\xBC" is two bytes but one unit. After 14
// letters a two-unit character would end at 16 and is dropped whole, while after 13 it ends at
// exactly 15 and stays.
TEST(HostInfo, NetBIOSNameIsTheFirstLabelInUpperCaseCutTo15Units) {
  const struct {
    std::string_view HostName;
    std::string_view Expected;
  } Cases[] = {
      {"vm", "VM"},
      {"Plan-Server.school.example", "PLAN-SERVER"},
      {"velora-timetable-server.school.example", "VELORA-TIMETABL"},
      {"exactly15-chars", "EXACTLY15-CHARS"},
      {"sixteen-chars-xy", "SIXTEEN-CHARS-X"},
      {"host.", "HOST"},
      {".example", ""},
      {"", ""},
      // Only ASCII letters change; a character is never cut in two, and one
      // beyond the basic plane takes two of the 15 units.
      {"m\xC3\xBCnster-gymnasium", "M\xC3\xBCNSTER-GYMNASI"},
      {"abcdefghijklmn\xC3\xA4", "ABCDEFGHIJKLMN\xC3\xA4"},
      {"abcdefghijklmn\xF0\x9F\x98\x80", "ABCDEFGHIJKLMN"},
      {"abcdefghijklm\xF0\x9F\x98\x80z", "ABCDEFGHIJKLM\xF0\x9F\x98\x80"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(NetBIOSName(C.HostName), C.Expected) << C.HostName;
  }
}

std::string TestHostName() {
  return "velora-timetable-server.school.example";
}

TEST(HostInfo, ComputerNameIsTheNetBIOSFormOfTheHostName) {
  const std::string System = LocalHostName();
  EXPECT_FALSE(System.empty());
  EXPECT_EQ(LocalComputerName(), NetBIOSName(System));

  SetHostNameSource(&TestHostName);
  EXPECT_EQ(LocalHostName(), "velora-timetable-server.school.example");
  EXPECT_EQ(LocalComputerName(), "VELORA-TIMETABL");
  // A null source brings back the system's own name. The checks before it are EXPECTs, so a
  // failure there still reaches this reset.
  SetHostNameSource(nullptr);
  EXPECT_EQ(LocalHostName(), System);
}

TEST(HostInfo, IPv4Resolution) {
  std::vector<std::string> Addresses;
  EXPECT_TRUE(ResolveIPv4("127.0.0.1", Addresses));
  EXPECT_EQ(Addresses, std::vector<std::string>{"127.0.0.1"});
  EXPECT_TRUE(ResolveIPv4("localhost", Addresses));
  EXPECT_NE(std::find(Addresses.begin(), Addresses.end(), "127.0.0.1"), Addresses.end());
  // The list still holds the addresses of "localhost" here, so the next check shows that a failed
  // lookup empties it.
  EXPECT_FALSE(ResolveIPv4("", Addresses));
  EXPECT_TRUE(Addresses.empty());
}

TEST(HostInfo, MachineFacts) {
  EXPECT_GE(OnlineProcessors(), 1u);
  EXPECT_FALSE(MachineName().empty());
  EXPECT_FALSE(OperatingSystemName().empty());
  std::uint32_t Id = 0;
  EXPECT_TRUE(FileSystemId("/", Id));
  EXPECT_FALSE(FileSystemId("/no/such/folder", Id));
}

TEST(VersionData, GeneratedFromTheProjectVersion) {
  const TVersionData& Data = ProgramVersionData();
  EXPECT_EQ((std::vector<int>(Data.FileVersion, Data.FileVersion + 4)),
            (std::vector<int>{6, 0, 173, 0}));
  EXPECT_EQ((std::vector<int>(Data.ProductVersion, Data.ProductVersion + 4)),
            (std::vector<int>{6, 0, 173, 0}));
  EXPECT_EQ(Data.FileFlagsMask, VS_FFI_FILEFLAGSMASK);
  EXPECT_EQ(Data.Language, 0x0407);
  // A key that is absent gives "<missing>", so a failure can be told from a string that is there
  // but empty.
  const auto Value = [&Data](std::string_view AKey) -> std::string {
    for (const TVersionString& S : Data.Strings) {
      if (AKey == S.Key) {
        return S.Value;
      }
    }
    return "<missing>";
  };
  EXPECT_EQ(Value("ProductVersion"), "6.0.173");
  EXPECT_EQ(Value("FileVersion"), "6.0.173.0");
  EXPECT_EQ(Value("CompanyName"), "Halden Systems");
  EXPECT_EQ(Value("LegalCopyright").substr(0, 12), "Copyright \xC2\xA9");
}

TEST(VersionData, OnlyTheRunningProgramHasIt) {
  TVersionData Data;
  EXPECT_TRUE(ReadFileVersionData(ExecutablePath(), Data));
  // Index 2 is the third part of 6.0.173.0.
  EXPECT_EQ(Data.ProductVersion[2], 173);

  TTempFolder Folder;
  // The same file under another name is still the program.
  const std::string Link = Folder.Path() + "/link";
  std::filesystem::create_symlink(ExecutablePath(), Link);
  TVersionData Linked;
  EXPECT_TRUE(ReadFileVersionData(Link, Linked));
  EXPECT_EQ(Linked.Strings.size(), Data.Strings.size());

  const std::string Plain = Folder.Path() + "/plain";
  std::ofstream(Plain) << "x";
  TVersionData None;
  EXPECT_FALSE(ReadFileVersionData(Plain, None));
  EXPECT_FALSE(ReadFileVersionData(Folder.Path() + "/missing", None));
  EXPECT_FALSE(ReadFileVersionData("", None));
  // One object went through all three failed reads and its first number is still 0, so none of
  // them filled in the program's version.
  EXPECT_EQ(None.FileVersion[0], 0);
}

} // namespace
} // namespace velora::platform
