// An installed veloraServer, as the Debian package unpacks it: the program
// that VELORA_INSTALLED_SERVER names (scripts/package-check.sh sets it to the
// package's, unpacked into a scratch folder) starts on folders of its own,
// makes the first password of "admin", answers discovery and that login over
// TCP, and ends on SIGTERM with exit code 0. Skipped where no installed
// program is named.
#include "server/StorageTestSupport.h"

#include "host/HostTestSupport.h"
#include "host/ServerProcessSupport.h"

#include "server/TesselRemoteClient.h"
#include "server/TesselRemoteUserWorkspace.h"

#include <cstdlib>
#include <filesystem>

namespace velora::hosttest {
namespace {

TEST(InstalledServer, StartsAnswersDiscoveryAndTheFirstLoginAndEndsOnSigtermWithZero) {
  const char* Program = std::getenv("VELORA_INSTALLED_SERVER");
  if (Program == nullptr || *Program == '\0') {
    GTEST_SKIP() << "VELORA_INSTALLED_SERVER names no installed veloraServer";
  }
  ASSERT_TRUE(std::filesystem::is_regular_file(Program)) << Program;
  storagetest::RegisterStorageTestClasses(); // the profile the login reads
  const THostInstallation Installation;
  const std::uint16_t DiscoveryPort = FreeUDPPort();
  TServerProcess Server(Installation, Installation.Root() + "/veloraServer.pid", DiscoveryPort,
                        Program);
  ASSERT_TRUE(Server.Notify.WaitFor("READY=1", 60s)) << Server.Notify.Received << Server.Log();

  const TDiscoveryAnswer Answer = Discover(DiscoveryPort);
  ASSERT_TRUE(Answer.Answered) << Server.Log();
  EXPECT_EQ(Answer.ID, "velora6.Server");
  ASSERT_NE(Answer.Port, 0);
  const std::string Password = Installation.AdminPassword();
  ASSERT_FALSE(Password.empty()) << Server.Log();
  {
    TTesselTCPRemoteClient Client(u"127.0.0.1", Answer.Port);
    TTesselRemoteUserWorkspace Profile;
    EXPECT_EQ(Client.Login(RemoteProtocolVersion, u"admin", FromUtf8(Password), &Profile),
              TTesselRemoteReply::rrOk);
    Client.Close();
  }

  const int Status = Server.Terminate();
  ASSERT_NE(Status, -1) << "still running after SIGTERM";
  ASSERT_TRUE(WIFEXITED(Status)) << Status;
  EXPECT_EQ(WEXITSTATUS(Status), 0) << Server.Log();
}

} // namespace
} // namespace velora::hosttest
