// The settings form against the built veloraServer under the pid-file
// service manager: a new port chosen in the form reaches the server through
// the restart that OK offers.
#include "control/MainForm.h"

#include "control/TesselServiceCtrl.h"
#include "gui/GuiTestSupport.h"
#include "server/ServerTestSupport.h"
#include "server/TesselRemoteClient.h"
#include "server/VELServerConfiguration.h"

#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace velora {
namespace {

// Fixed, because the test has to name the same port in the form and again in the client.
constexpr std::uint16_t NewPort = 8101;
// The discovery port a server started by the pid-file manager listens on.
constexpr std::uint16_t DiscoveryPort = 8102;

// Whether this machine's loopback port of the kind is free to bind.
bool PortFree(int AType, std::uint16_t APort) {
  const int Socket = ::socket(AF_INET, AType, 0);
  if (Socket < 0) {
    return false;
  }
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(APort);
  // The UDP probe binds the wildcard address, so a socket bound to the port on another interface
  // counts as a clash too. For TCP loopback is enough, since the test's server is configured for
  // 127.0.0.1.
  Address.sin_addr.s_addr = htonl(AType == SOCK_DGRAM ? INADDR_ANY : INADDR_LOOPBACK);
  // The bind itself is the probe. The socket is closed at once, so the answer describes this
  // moment only.
  const bool Free = ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0;
  ::close(Socket);
  return Free;
}

// Saves a configuration in a temporary installation and controls the real server program through a
// pid file there. The configuration has to be on disk before the service starts, because the
// server is a separate process.
class MainFormServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    if (!PortFree(SOCK_STREAM, NewPort) || !PortFree(SOCK_DGRAM, DiscoveryPort)) {
      GTEST_SKIP() << "TCP port " << NewPort << " or UDP port " << DiscoveryPort
                   << " is in use on this machine";
    }
    std::filesystem::create_directories(Installation.Common() + "/data");
    Paths = Installation.Compute();
    // A server of this test: loopback, any port to begin with.
    auto Configuration = TVELServerConfiguration::Create(Paths);
    Configuration->SetDataFolder(FromUtf8(Installation.Common() + "/data"));
    Configuration->SetLocalHost(u"127.0.0.1");
    Configuration->SetLocalPort(0);
    Configuration->SaveToFile();

    std::filesystem::create_directories(Installation.Root() + "/run");
    TServiceControlArguments Arguments;
    Arguments.PidFile = Installation.Root() + "/run/veloraServer.pid";
    Arguments.ServerProgram = VELORA_SERVER_PROGRAM;
    Control = CreateServiceControl(Arguments, VELORA_SERVER_PROGRAM);
    Manager = std::make_unique<TTesselServiceManager>(UString(VELServiceName), UString(), Control);
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a skipped setup as well, when Manager is still null. A
    // server left running would outlive the test and keep its ports.
    if (Manager && Manager->GetCurrentStatus() == TTesselServiceStatus::ssRunning) {
      Manager->StopService();
    }
  }

  // Used as the message of failed checks. A file that cannot be opened gives an empty text.
  std::string Log() const { return ReadText(Installation.Root() + "/run/veloraServer.log"); }
  static std::string ReadText(const std::string& AFileName) {
    std::ifstream In(AFileName);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
  }

  TTestInstallation Installation;
  TVELInstallationPaths Paths;
  std::shared_ptr<platform::TServiceControl> Control;
  std::unique_ptr<TTesselServiceManager> Manager;
};

TEST_F(MainFormServerTest, ANewPortSetInTheFormIsServedAfterTheRestart) {
  Manager->StartService();
  ASSERT_EQ(Manager->GetCurrentStatus(), TTesselServiceStatus::ssRunning) << Log();

  // The form gets plain pointers to both objects, so they are declared before it and destroyed
  // after it.
  auto Configuration = LoadServerConfiguration(Paths);
  auto Options = LoadServerOptions(Paths);
  TMainFormContext Context;
  Context.Configuration = Configuration.get();
  Context.Options = Options.get();
  Context.ServiceControl = Control;
  // The single Yes is meant for the restart question. The check for no boxes after show makes sure
  // that opening the form has not already used it up.
  TMsgBoxScript Script({QMessageBox::Yes});
  TMainForm Form(std::move(Context));
  Form.show();
  ASSERT_TRUE(Script.Boxes.empty()) << Script.Boxes[0].Text.toStdString();
  ASSERT_TRUE(Form.StopServiceButton->isEnabled());
  // The radio button goes first: the number counts only while the custom choice is selected.
  Form.CustomLocalPortRadioButton->setChecked(true);
  Form.CustomLocalPortEdit->setValue(NewPort);
  Form.OkButtonClick();
  ASSERT_EQ(Script.Boxes.size(), 1U);
  EXPECT_TRUE(Script.Boxes[0].Text.contains(QStringLiteral("neu gestartet")));
  EXPECT_FALSE(Form.isVisible());
  ASSERT_EQ(Manager->GetCurrentStatus(), TTesselServiceStatus::ssRunning) << Log();

  // The pid file is held before the listener opens: a few tries.
  bool Pinged = false;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < Deadline) {
    try {
      TTesselTCPRemoteClient Client(u"127.0.0.1", NewPort);
      // Any reply ends the loop, so a wrong one fails the check at once. Only an exception counts
      // as not ready yet and leads to another try after 100 ms, until the 20 seconds are over.
      Pinged = Client.Ping() == TTesselRemoteReply::rrOk;
      break;
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  EXPECT_TRUE(Pinged) << Log();
}

} // namespace
} // namespace velora
