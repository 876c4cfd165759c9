// The configuration helper: the checks it shares with the settings form, the
// bounded input, and the save that keeps the file's mode.
#include "control/helper/VELConfigurationHelper.h"

#include "foundation/TesselStreams.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace velora {
namespace {

TEST(ConfigurationHelperChecks, IPv4LiteralsAreFourDecimalPartsUpTo255) {
  const struct {
    const char16_t* Text;
    bool Valid;
  } Cases[] = {{u"0.0.0.0", true},    {u"192.168.10.2", true}, {u"255.255.255.255", true},
               {u"", false},          {u"10.1", false},        {u"1.2.3.4.5", false},
               {u"256.1.1.1", false}, {u"1.2.3.", false},      {u".1.2.3", false},
               {u"1.2.3.4 ", false},  {u"0001.2.3.4", false},  {u"localhost", false},
               {u"1..2.3", false},    {u"::1", false}};
  for (const auto& C : Cases) {
    EXPECT_EQ(IsIPv4Literal(C.Text), C.Valid) << ToUtf8(C.Text);
  }
}

// A leading slash is not enough: "/srv\velora" is refused for its backslash, which the service
// host would take for a Windows folder.
TEST(ConfigurationHelperChecks, DataFoldersMustBeAbsoluteLinuxPaths) {
  EXPECT_TRUE(IsAbsoluteLinuxPath(u"/srv/velora/data"));
  EXPECT_FALSE(IsAbsoluteLinuxPath(u""));
  EXPECT_FALSE(IsAbsoluteLinuxPath(u"data"));
  EXPECT_FALSE(IsAbsoluteLinuxPath(u"C:\\Velora"));
  EXPECT_FALSE(IsAbsoluteLinuxPath(u"/srv\\velora"));
}

// Gives each test its own folder and configuration path. Run returns the helper's exit code and
// leaves its messages in Errors.
class ConfigurationHelperTest : public ::testing::Test {
protected:
  void SetUp() override {
    Paths.ServerConfigurationFile = FromUtf8(File());
    std::filesystem::create_directories(Folder.Path() + "/common");
  }
  std::string File() const { return Folder.Path() + "/common/veloraServer.cfg"; }

  // The XML form of a configuration that ASet changes.
  std::string Input(const std::function<void(TVELServerConfiguration&)>& ASet) const {
    auto Configuration = TVELServerConfiguration::Create(Paths);
    // Set before ASet runs, so that a case can replace the folder, while the other cases are
    // refused for their own value alone.
    Configuration->SetDataFolder(u"/srv/velora/data");
    ASet(*Configuration);
    TMemoryStream Stream;
    Configuration->SaveToXMLStream(Stream);
    return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                       static_cast<std::size_t>(Stream.Size()));
  }
  int Run(const std::string& AnInput) {
    std::istringstream In(AnInput);
    // Drops the messages of the run before, so that a check for a message speaks of this run only.
    Errors.str({});
    return RunConfigurationHelper(In, Errors, Paths);
  }

  TTempFolder Folder;
  TVELInstallationPaths Paths;
  std::ostringstream Errors;
};

TEST_F(ConfigurationHelperTest, ACheckedConfigurationReplacesTheFileKeepingItsMode) {
  std::ofstream(File()) << "old";
  ASSERT_EQ(::chmod(File().c_str(), 0640), 0);
  // 8101 differs from the default 8100. Were "old" still in the file, loading would fail and give
  // 8100.
  ASSERT_EQ(Run(Input([](TVELServerConfiguration& C) { C.SetLocalPort(8101); })), 0)
      << Errors.str();
  struct stat Status {};
  ASSERT_EQ(::stat(File().c_str(), &Status), 0);
  // The mask removes the file type bits and leaves the permission bits to compare.
  EXPECT_EQ(Status.st_mode & 07777, 0640U);
  EXPECT_EQ(LoadServerConfiguration(Paths)->LocalPort(), 8101);
}

TEST_F(ConfigurationHelperTest, RefusedInputLeavesTheFileAlone) {
  const struct {
    const char* What;
    std::string Input;
  } Cases[] = {
      {"no XML", "not a configuration"},
      {"too large", std::string(VELHelperMaxInput + 1, ' ')},
      {"host name", Input([](TVELServerConfiguration& C) { C.SetLocalHost(u"example.org"); })},
      {"port 0", Input([](TVELServerConfiguration& C) { C.SetLocalPort(0); })},
      {"relative folder", Input([](TVELServerConfiguration& C) { C.SetDataFolder(u"data"); })},
      {"negative days", Input([](TVELServerConfiguration& C) { C.SetRemoveBackupAfter(-1); })},
  };
  // Written once for all cases. No case may change it, so damage done by one would also show in
  // those after it.
  std::ofstream(File()) << "old";
  for (const auto& C : Cases) {
    EXPECT_EQ(Run(C.Input), 1) << C.What;
    EXPECT_FALSE(Errors.str().empty()) << C.What;
    std::ifstream In(File());
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Text, "old") << C.What;
  }
}

} // namespace
} // namespace velora
