/*
 * Verifies how folder numbers turn into paths from environment variables, XDG settings and
 * built-in defaults. A folder's own VELORA variable comes first, then XDG or HOME where they
 * apply, then a fixed path or an empty string. The tests change the environment of the process, so
 * each one sets or clears the variables its result depends on before asking for a path.
 */
#include "platform/SpecialFolders.h"

#include "platform/HostInfo.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <unistd.h>

namespace velora::platform {
namespace {

// The folder numbers that have an override variable. 3 is not among them and serves as the unknown
// number below.
constexpr int AllFolders[] = {2,  5,  6,  7,  8,  9,  11, 16, 20, 21, 22, 23,
                              24, 25, 26, 31, 32, 33, 34, 35, 38, 43, 45, 46};

TEST(SpecialFolders, EveryFolderHasItsOwnOverride) {
  TScopedEnvironment Environment;
  std::set<std::string> Names;
  for (const int Csidl : AllFolders) {
    const char* Variable = SpecialFolderVariable(Csidl);
    ASSERT_NE(Variable, nullptr) << Csidl;
    // Insert reports false for a name already in the set, which would mean that two folders share
    // one variable and cannot be set apart.
    EXPECT_TRUE(Names.insert(Variable).second) << Variable;
    // The two trailing slashes must go: "/override/5//" comes back as "/override/5".
    Environment.Set(Variable, "/override/" + std::to_string(Csidl) + "//");
  }
  // A second loop, so that each path is read while all the overrides are set and a mix-up between
  // folders would show.
  for (const int Csidl : AllFolders) {
    EXPECT_EQ(SpecialFolderPath(Csidl), "/override/" + std::to_string(Csidl));
  }
  EXPECT_EQ(SpecialFolderVariable(3), nullptr);
  EXPECT_EQ(SpecialFolderPath(3), "");
}

TEST(SpecialFolders, RelativeOverridesStartAtTheCurrentFolder) {
  TScopedEnvironment Environment;
  Environment.Set("VELORA_COMMON_APPDATA_DIR", "data/common");
  char Here[4096];
  ASSERT_NE(getcwd(Here, sizeof(Here)), nullptr);
  EXPECT_EQ(SpecialFolderPath(CSIDL_COMMON_APPDATA), std::string(Here) + "/data/common");
  // An empty override counts as none.
  Environment.Set("VELORA_COMMON_APPDATA_DIR", "");
  EXPECT_EQ(SpecialFolderPath(CSIDL_COMMON_APPDATA), "/var/lib");
}

TEST(SpecialFolders, DefaultsFollowXdgAndTheHomeFolder) {
  TScopedEnvironment Environment;
  // Overrides inherited from the caller's environment would hide the defaults; a null value
  // removes the variable.
  for (const int Csidl : AllFolders) {
    Environment.Set(SpecialFolderVariable(Csidl), nullptr);
  }
  // The trailing slash must not be doubled when ".config" or "Documents" is added.
  Environment.Set("HOME", "/home/tester/");
  Environment.Set("XDG_CONFIG_HOME", nullptr);
  Environment.Set("XDG_CACHE_HOME", nullptr);
  EXPECT_EQ(SpecialFolderPath(CSIDL_APPDATA), "/home/tester/.config");
  EXPECT_EQ(SpecialFolderPath(CSIDL_INTERNET_CACHE), "/home/tester/.cache");
  EXPECT_EQ(SpecialFolderPath(CSIDL_PERSONAL), "/home/tester/Documents");
  EXPECT_EQ(SpecialFolderPath(CSIDL_DESKTOPDIRECTORY), "/home/tester/Desktop");
  EXPECT_EQ(SpecialFolderPath(CSIDL_COMMON_APPDATA), "/var/lib");
  EXPECT_EQ(SpecialFolderPath(CSIDL_COMMON_DOCUMENTS), "/srv");
  EXPECT_EQ(SpecialFolderPath(CSIDL_FONTS), "/usr/share/fonts");
  // These folders have no default, so without an override the answer is an empty string.
  for (const int Csidl : {2, 6, 7, 8, 9, 11, 22, 23, 24, 25, 31, 33, 34, 45}) {
    EXPECT_EQ(SpecialFolderPath(Csidl), "") << Csidl;
  }

  Environment.Set("XDG_CONFIG_HOME", "/xdg/config");
  EXPECT_EQ(SpecialFolderPath(CSIDL_APPDATA), "/xdg/config");
  // Relative XDG values are to be ignored.
  Environment.Set("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(SpecialFolderPath(CSIDL_APPDATA), "/home/tester/.config");
  // Set while XDG_CONFIG_HOME is present as well, and HOME still supplies a default, to show that
  // the override goes first.
  Environment.Set("VELORA_APPDATA_DIR", "/mine");
  EXPECT_EQ(SpecialFolderPath(CSIDL_APPDATA), "/mine");
}

TEST(SpecialFolders, ProgramFilesAreTheInstallationPrefix) {
  TScopedEnvironment Environment;
  Environment.Set("VELORA_PROGRAM_FILES_DIR", nullptr);
  Environment.Set("VELORA_PROGRAM_FILES_COMMON_DIR", nullptr);
  const std::string Exe = ExecutablePath();
  ASSERT_FALSE(Exe.empty());
  // The test program lives in ".../tests", not in a "bin" folder.
  const std::string Folder = Exe.substr(0, Exe.rfind('/'));
  EXPECT_EQ(InstallationPrefix(), Folder);
  EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAM_FILES), Folder);
  EXPECT_EQ(SpecialFolderPath(CSIDL_PROGRAM_FILES_COMMON), Folder + "/share");
}

TEST(SpecialFolders, TemporaryFolder) {
  TScopedEnvironment Environment;
  Environment.Set("VELORA_TEMP_DIR", nullptr);
  Environment.Set("TMPDIR", nullptr);
  // Unlike SpecialFolderPath, the result ends in exactly one slash, whether the setting has none
  // or two, so a file name can be appended directly.
  EXPECT_EQ(TempFolderPath(), "/tmp/");
  Environment.Set("TMPDIR", "/var/tmp//");
  EXPECT_EQ(TempFolderPath(), "/var/tmp/");
  Environment.Set("VELORA_TEMP_DIR", "/mine/tmp");
  EXPECT_EQ(TempFolderPath(), "/mine/tmp/");
}

} // namespace
} // namespace velora::platform
