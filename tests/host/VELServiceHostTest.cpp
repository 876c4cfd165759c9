// The service host in-process: a first start on the embedded data folder, a
// login over loopback, discovery, the stop by a signal that saves, starting
// again, and every refused start.
#include "host/HostTestSupport.h"

#include "programs/host/VELHostProgram.h"
#include "programs/host/VELPidFile.h"
#include "server/TesselRemoteClient.h"
#include "server/TesselRemoteUserWorkspace.h"

#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace velora::hosttest {
namespace {

using namespace std::chrono_literals;

// One whole session on a connection of its own. The reply is returned instead of checked, so that
// callers can expect a refusal too.
TTesselRemoteReply Login(std::uint16_t APort, UStringView AUser, UStringView APassword) {
  TTesselTCPRemoteClient Client(u"127.0.0.1", APort);
  TTesselRemoteUserWorkspace Profile;
  const TTesselRemoteReply Reply = Client.Login(RemoteProtocolVersion, AUser, APassword, &Profile);
  // Only an accepted login has a profile to look at and a session to log off from; the connection
  // is closed either way.
  if (Reply == TTesselRemoteReply::rrOk) {
    EXPECT_TRUE(Client.HadProfile());
    EXPECT_EQ(Client.Logoff(), TTesselRemoteReply::rrOk);
  }
  Client.Close();
  return Reply;
}

// A change the server accepted: in memory until the workspace is saved.
void ChangeAdminPassword(TTesselRemoteUsersWorkspace& AUsers, UStringView APassword) {
  TTesselRemoteWorkspace& Workspace = AUsers.Workspace();
  // Held to the end of the function, because the running server's threads may use the same
  // workspace.
  const TTesselDataWriteLock Lock(Workspace);
  TTesselRemoteWorkspaceUser* const Admin = Workspace.Users().Find(u"admin");
  // Leaves only this helper when it fails; the calling test goes on.
  ASSERT_NE(Admin, nullptr);
  Admin->SetPassword(APassword);
  EXPECT_TRUE(Workspace.Modified());
}

class ServiceHostTest : public ::testing::Test {
protected:
  THostInstallation Installation;
  // Hosts get a pointer to it. As a fixture member it outlives the hosts in the test bodies.
  TRecordingNotifier Notifier;
};

TEST_F(ServiceHostTest, AFirstStartMakesTheDataFolderAndTheAdministratorsPasswordFile) {
  // Capturing starts before the host is made, so the search for the password below covers the
  // entries of construction and start alike.
  TLogCapture Logs(VELHostLogNamespace);
  TVELServiceHost Host(Installation.Options(&Notifier));
  // Constructing the host must leave the disk alone; the folder comes with Start.
  EXPECT_FALSE(std::filesystem::exists(Installation.EmbeddedDataFolder()));
  Host.Start();
  ASSERT_TRUE(Host.Started());
  EXPECT_EQ(ToUtf8(Host.DataFolder()), Installation.EmbeddedDataFolder());
  EXPECT_TRUE(std::filesystem::is_directory(Installation.EmbeddedDataFolder()));
  // The workspace with its new administrator is in its file at once.
  EXPECT_TRUE(std::filesystem::exists(Installation.EmbeddedDataFolder() + "/velora.users"));

  struct stat Status {};
  ASSERT_EQ(::stat(Installation.PasswordFile().c_str(), &Status), 0);
  // The mask drops the file type bits: a regular file's 0100600 becomes 0600, which is access for
  // the owner alone.
  EXPECT_EQ(Status.st_mode & 0777, 0600u);
  const std::string Password = Installation.AdminPassword();
  EXPECT_EQ(Password.size(), 20u);
  bool Shown = false;
  // One pass checks two rules: no entry may contain the password itself, and at least one must
  // name the file where it can be found.
  for (const std::string& Entry : Logs.Entries()) {
    EXPECT_EQ(Entry.find(Password), std::string::npos) << Entry;
    Shown = Shown || Entry.find(Installation.PasswordFile()) != std::string::npos;
  }
  EXPECT_TRUE(Shown);

  EXPECT_EQ(Login(Host.TCPPort(), u"admin", FromUtf8(Password)), TTesselRemoteReply::rrOk);
  EXPECT_EQ(Login(Host.TCPPort(), u"admin", u"wrong"), TTesselRemoteReply::rrLoginFailed);

  const TDiscoveryAnswer Answer = Discover(Host.DiscoveryPort());
  ASSERT_TRUE(Answer.Answered);
  EXPECT_EQ(Answer.ID, "velora6.Server");
  EXPECT_EQ(Answer.HostAddress, "127.0.0.1");
  EXPECT_EQ(Answer.Port, Host.TCPPort());

  ASSERT_FALSE(Notifier.Lines().empty());
  // rfind with position 0 can match only at the very start, so this tests a prefix; the text after
  // it holds the port and varies.
  EXPECT_EQ(Notifier.Lines().back().rfind("READY: Server gestartet: TCP-Port ", 0), 0u)
      << Notifier.Lines().back();
}

TEST_F(ServiceHostTest, ALaterStartKeepsThePasswordAndAStartAfterAStopReloadsTheWorkspace) {
  TVELServiceHost Host(Installation.Options());
  Host.Start();
  const std::string Password = Installation.AdminPassword();
  Host.Stop();
  EXPECT_FALSE(Host.Daemon().IsActive());
  EXPECT_FALSE(Host.Discovery().UDPServer().IsActive());

  // A change in the file while stopped shows after the next start.
  {
    // A second host on the same data folder makes the change while the first is down. Its Stop
    // writes the file, and the block ends it before the first starts again.
    TVELServiceHost Other(Installation.Options());
    Other.Start();
    ChangeAdminPassword(Other.Users(), u"Neu");
    Other.Stop();
  }
  Host.Start();
  // The password file is left as the first start wrote it, although the workspace now says "Neu".
  // The two logins below show that the workspace decides, and that it was read anew.
  EXPECT_EQ(Installation.AdminPassword(), Password);
  EXPECT_EQ(Login(Host.TCPPort(), u"admin", u"Neu"), TTesselRemoteReply::rrOk);
  EXPECT_EQ(Login(Host.TCPPort(), u"admin", FromUtf8(Password)), TTesselRemoteReply::rrLoginFailed);
}

TEST_F(ServiceHostTest, SIGTERMStopsWithinBoundsRemovesThePidFileAndSavesWhatWasAccepted) {
  const std::string PidFile = Installation.Root() + "/run/veloraServer.pid";
  std::filesystem::create_directories(Installation.Root() + "/run");
  // Blocked here before the host's threads exist, as the program does it.
  TVELStopSignals Signals;
  TVELServiceHost Host(Installation.Options(&Notifier));
  // Carries the runner's thread handle out, because the signal is aimed at that one thread.
  std::promise<pthread_t> Runner;
  // The async policy forces a thread of its own. A deferred call would not run before someone
  // waits for the result, and the pid file would never appear.
  auto Result = std::async(std::launch::async, [&] {
    Runner.set_value(pthread_self());
    return RunServiceHost(Host, Signals, PidFile);
  });
  const pthread_t Thread = Runner.get_future().get();
  // However the test leaves, the runner gets its signal before the host goes.
  struct TStopper {
    pthread_t Thread;
    std::future<int>& Result;
    // valid() comes first because waiting on a future that was already read is undefined. After
    // Result.get() below it is false and nothing is sent. Otherwise wait_for(0s) only polls, and a
    // runner still at work is stopped and waited for.
    ~TStopper() {
      if (Result.valid() && Result.wait_for(0s) != std::future_status::ready) {
        pthread_kill(Thread, SIGTERM);
        Result.wait();
      }
    }
  } Stopper{Thread, Result};
  const auto Deadline = std::chrono::steady_clock::now() + 30s;
  // Polls every 10 ms for at most 30 s, so a host that fails to start cannot hang the test. The
  // login below follows without another wait: the test counts on the host serving once the file is
  // locked.
  while (!TVELPidFile::IsLocked(PidFile) && std::chrono::steady_clock::now() < Deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(TVELPidFile::IsLocked(PidFile));
  std::ifstream Pid(PidFile);
  std::string Text;
  std::getline(Pid, Text);
  // The runner is a thread of this process, so the file must hold the test's own process ID.
  EXPECT_EQ(Text, std::to_string(::getpid()));

  const std::string Password = Installation.AdminPassword();
  EXPECT_EQ(Login(Host.TCPPort(), u"admin", FromUtf8(Password)), TTesselRemoteReply::rrOk);
  // Accepted in memory only: it reaches the file with the stop.
  ChangeAdminPassword(Host.Users(), u"Gespeichert");
  // Never logs in and is not closed before the signal, so the stop has to finish in spite of it.
  TTesselTCPRemoteClient Idle(u"127.0.0.1", Host.TCPPort()); // a connection left open

  const auto Sent = std::chrono::steady_clock::now();
  ASSERT_EQ(pthread_kill(Thread, SIGTERM), 0);
  // Two limits: 20 s is how long the test waits at all, 10 s is what the stop may take. A stop of
  // 12 s gets past this line and fails the next, with its time shown.
  ASSERT_EQ(Result.wait_for(20s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - Sent, 10s);
  EXPECT_EQ(Result.get(), VELExitOk);
  EXPECT_FALSE(std::filesystem::exists(PidFile));
  EXPECT_FALSE(Host.Started());
  const std::vector<std::string> Lines = Notifier.Lines();
  ASSERT_GE(Lines.size(), 2u);
  // Exactly one notice follows this one, so it is the last but one: index 1 of three lines.
  EXPECT_EQ(Lines[Lines.size() - 2], "STOPPING: Server wird gestoppt");

  TVELServiceHost Again(Installation.Options());
  Again.Start();
  EXPECT_EQ(Login(Again.TCPPort(), u"admin", u"Gespeichert"), TTesselRemoteReply::rrOk);
}

// A TCP socket listening on 127.0.0.1 and a port of its own.
struct TBusyPort {
  // sin_port stays 0, so the system picks a free port, and getsockname reads back which one it
  // was.
  TBusyPort() {
    Handle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    EXPECT_EQ(::bind(Handle, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    // Listening matters: on Linux a port that is only bound can still be shared through
    // SO_REUSEADDR, one with a listener cannot.
    EXPECT_EQ(::listen(Handle, 1), 0);
    ::getsockname(Handle, reinterpret_cast<sockaddr*>(&Address), &Length);
    Port = ntohs(Address.sin_port);
  }
  ~TBusyPort() { ::close(Handle); }
  int Handle;
  std::uint16_t Port;
};

TEST_F(ServiceHostTest, RefusedStartsNameTheirCauseTellTheServiceManagerAndUndoWhatStarted) {
  TBusyPort Busy;
  const std::string Missing = Installation.Root() + "/no-such-folder";
  const std::string Plans = Installation.Root() + "/plans";
  std::filesystem::create_directories(Plans);
  // Prepare runs only when its case has its turn. All cases share one installation and each builds
  // on what the earlier ones left there, so their order counts.
  struct TCase {
    const char* Name;
    std::function<void()> Prepare;
    std::string Expected; // in the message
  } Cases[] = {
      {"missing data folder",
       [&] {
         Installation.WriteConfiguration(
             [&](TVELServerConfiguration& C) { C.SetDataFolder(FromUtf8(Missing)); });
       },
       "Der Datenordner \"" + Missing + "\" existiert nicht."},
      {"data folder in Windows form",
       [&] {
         Installation.WriteConfiguration(
             [](TVELServerConfiguration& C) { C.SetDataFolder(u"C:\\velora\\Daten"); });
       },
       "\"C:\\velora\\Daten\" ist in Windows-Form"},
      {"configuration that does not load",
       [&] {
         // Cut off inside its elements, so it is not well-formed XML. The next case writes the
         // whole configuration again.
         std::ofstream(Installation.Common() + "/veloraServer.cfg") << "<Storage><DataFolder>";
       },
       "Die Serverkonfiguration \"" + Installation.Common() + "/veloraServer.cfg\""},
      {"users file that does not load",
       [&] {
         Installation.WriteConfiguration(
             [&](TVELServerConfiguration& C) { C.SetDataFolder(FromUtf8(Plans)); });
         std::ofstream(Plans + "/velora.users") << "no workspace";
       },
       "Die Benutzerdatei \"" + Plans + "/velora.users\" kann nicht geladen werden"},
      {"busy port",
       [&] {
         // The broken users file of the case before would otherwise refuse the start before the
         // port is tried.
         std::filesystem::remove(Plans + "/velora.users");
         Installation.WriteConfiguration([&](TVELServerConfiguration& C) {
           C.SetDataFolder(FromUtf8(Plans));
           C.SetLocalPort(Busy.Port);
         });
       },
       "Port " + std::to_string(Busy.Port)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Has to come before the host is made, so that the host meets the prepared files.
    Case.Prepare();
    TLogCapture Logs(VELHostLogNamespace);
    TRecordingNotifier Told;
    TVELServiceHost Host(Installation.Options(&Told));
    try {
      Host.Start();
      ADD_FAILURE() << "started";
    } catch (const EVELServiceHostError& E) {
      EXPECT_NE(ToUtf8(E.Message()).find(Case.Expected), std::string::npos) << E.what();
      ASSERT_FALSE(Logs.Entries().empty());
      // The cause must be the last entry, word for word, and the service manager must get the same
      // text as its last status.
      EXPECT_EQ(Logs.Entries().back(), "ERROR: " + ToUtf8(E.Message()));
      ASSERT_FALSE(Told.Lines().empty());
      EXPECT_EQ(Told.Lines().back(), "STATUS: " + ToUtf8(E.Message()));
    }
    EXPECT_FALSE(Host.Started());
    EXPECT_FALSE(Host.Daemon().IsActive());
    EXPECT_FALSE(Host.Discovery().UDPServer().IsActive());
  }
}

TEST_F(ServiceHostTest, ABusyDiscoveryPortStopsTheDaemonThatAlreadyListened) {
  TVELServiceHost First(Installation.Options());
  First.Start();
  TVELServiceHostOptions Options = Installation.Options();
  // The port the first host really got, taken while it is still running and holding it.
  Options.DiscoveryPort = First.DiscoveryPort();
  TVELServiceHost Second(std::move(Options));
  EXPECT_THROW(Second.Start(), EVELServiceHostError);
  EXPECT_FALSE(Second.Daemon().IsActive());
  EXPECT_FALSE(Second.Started());
}

} // namespace
} // namespace velora::hosttest
