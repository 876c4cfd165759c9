// The built program end to end: started with folders, ports and a notify
// socket of its own, it reports READY=1, writes its pid file, answers
// discovery with its TCP port and a login, and a SIGTERM ends it with exit
// code 0 after STOPPING=1.
#include "host/HostTestSupport.h"

#include "server/TesselRemoteClient.h"
#include "server/TesselRemoteUserWorkspace.h"
#include "server/host/VELPidFile.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace velora::hosttest {
namespace {

using namespace std::chrono_literals;

// A datagram socket that stands in for systemd's notification socket.
struct TNotifySocket {
  explicit TNotifySocket(std::string APath) : Path(std::move(APath)) {
    Handle = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    Path.copy(Address.sun_path, sizeof Address.sun_path - 1);
    EXPECT_EQ(::bind(Handle, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
  }
  ~TNotifySocket() { ::close(Handle); }
  // Messages until one holds AState, within ATimeout; whether it came.
  bool WaitFor(const std::string& AState, std::chrono::milliseconds ATimeout) {
    const auto Deadline = std::chrono::steady_clock::now() + ATimeout;
    while (std::chrono::steady_clock::now() < Deadline) {
      pollfd Poll{Handle, POLLIN, 0};
      if (::poll(&Poll, 1, 100) == 1) {
        char Buffer[4096];
        const ssize_t N = ::recv(Handle, Buffer, sizeof Buffer, 0);
        if (N > 0) {
          const std::string Message(Buffer, static_cast<std::size_t>(N));
          Received += Message + "|";
          if (("\n" + Message + "\n").find("\n" + AState + "\n") != std::string::npos) {
            return true;
          }
        }
      }
    }
    return false;
  }
  std::string Path;
  int Handle;
  std::string Received;
};

std::uint16_t FreeUDPPort() {
  const int Handle = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  ::bind(Handle, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
  ::getsockname(Handle, reinterpret_cast<sockaddr*>(&Address), &Length);
  ::close(Handle);
  return ntohs(Address.sin_port);
}

std::string ReadAll(const std::string& AFileName) {
  std::ifstream File(AFileName);
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

TEST(ServerProgram, StartsReportsReadyAnswersAndEndsCleanlyOnSIGTERM) {
  RegisterVELServerHostClasses(); // the profile that comes with the login
  THostInstallation Installation;
  TNotifySocket Notify(Installation.Root() + "/notify");
  const std::string PidFile = Installation.Root() + "/veloraServer.pid";
  const std::string Output = Installation.Root() + "/output.txt";
  const std::string DiscoveryPort = std::to_string(FreeUDPPort());

  std::vector<std::string> Environment;
  for (char** P = environ; *P != nullptr; ++P) {
    if (std::string_view(*P).rfind("NOTIFY_SOCKET=", 0) != 0) {
      Environment.emplace_back(*P);
    }
  }
  Environment.push_back("NOTIFY_SOCKET=" + Notify.Path);
  std::vector<char*> Env;
  for (std::string& Entry : Environment) {
    Env.push_back(Entry.data());
  }
  Env.push_back(nullptr);
  std::string Program = VELORA_SERVER_PROGRAM;
  std::vector<std::string> Arguments = {Program, "--pid-file", PidFile, "--discovery-port",
                                        DiscoveryPort};
  std::vector<char*> Argv;
  for (std::string& Argument : Arguments) {
    Argv.push_back(Argument.data());
  }
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&Actions, 1, 2);
  pid_t Child = 0;
  ASSERT_EQ(posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), Env.data()), 0);
  posix_spawn_file_actions_destroy(&Actions);
  // Ends the program however the test leaves.
  struct TReaper {
    pid_t Pid;
    bool Done = false;
    ~TReaper() {
      if (!Done) {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
      }
    }
  } Reaper{Child};

  ASSERT_TRUE(Notify.WaitFor("READY=1", 60s)) << Notify.Received << ReadAll(Output);
  const auto Deadline = std::chrono::steady_clock::now() + 10s;
  while (!TVELPidFile::IsLocked(PidFile) && std::chrono::steady_clock::now() < Deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(TVELPidFile::IsLocked(PidFile)) << ReadAll(Output);
  EXPECT_EQ(ReadAll(PidFile), std::to_string(Child) + "\n");

  const TDiscoveryAnswer Answer = Discover(static_cast<std::uint16_t>(std::stoi(DiscoveryPort)));
  ASSERT_TRUE(Answer.Answered) << ReadAll(Output);
  EXPECT_EQ(Answer.ID, "velora6.Server");
  ASSERT_NE(Answer.Port, 0);
  {
    TTesselTCPRemoteClient Client(u"127.0.0.1", Answer.Port);
    TTesselRemoteUserWorkspace Profile;
    EXPECT_EQ(Client.Login(RemoteProtocolVersion, u"admin", FromUtf8(Installation.AdminPassword()),
                           &Profile),
              TTesselRemoteReply::rrOk);
    Client.Close();
  }

  ASSERT_EQ(::kill(Child, SIGTERM), 0);
  EXPECT_TRUE(Notify.WaitFor("STOPPING=1", 30s)) << Notify.Received;
  int Status = 0;
  pid_t Ended = 0;
  const auto End = std::chrono::steady_clock::now() + 30s;
  while ((Ended = ::waitpid(Child, &Status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < End) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(Ended, Child) << "still running after SIGTERM";
  Reaper.Done = true;
  EXPECT_TRUE(WIFEXITED(Status)) << Status;
  EXPECT_EQ(WEXITSTATUS(Status), 0) << ReadAll(Output);
  EXPECT_FALSE(std::filesystem::exists(PidFile));
  // The password itself never shows, only its file.
  const std::string Log = ReadAll(Output);
  EXPECT_EQ(Log.find(Installation.AdminPassword()), std::string::npos) << Log;
}

TEST(ServerProgram, TheWindowsServiceSwitchesExitNonZero) {
  for (const char* Switch : {"INSTALL", "/UNINSTALL", "-silent", "/GUI"}) {
    SCOPED_TRACE(Switch);
    std::string Program = VELORA_SERVER_PROGRAM;
    std::string Argument = Switch;
    char* Argv[] = {Program.data(), Argument.data(), nullptr};
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t Child = 0;
    ASSERT_EQ(posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv, environ), 0);
    posix_spawn_file_actions_destroy(&Actions);
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 2);
  }
}

} // namespace
} // namespace velora::hosttest
