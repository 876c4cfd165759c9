// The built program end to end: started with folders, ports and a notify
// socket of its own, it reports READY=1, writes its pid file, answers
// discovery with its TCP port, serves two clients on one plan, and a SIGTERM
// ends it with exit code 0 after STOPPING=1, their accepted changes saved.
#include "server/StorageTestSupport.h"

#include "host/HostTestSupport.h"
#include "host/ServerProcessSupport.h"

#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "programs/host/VELPidFile.h"
#include "server/TesselRemoteClient.h"
#include "server/TesselRemoteStorageService.h"
#include "server/TesselRemoteUserWorkspace.h"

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
#include <filesystem>
#include <fstream>
#include <thread>

// POSIX leaves this declaration to the program; EnvironmentWith walks the array up to its closing
// null pointer.
extern char** environ;

namespace velora::hosttest {
namespace {

using namespace std::chrono_literals;

// A logged-in session of "admin". A failed login is an EXPECT, so it marks the test as failed but
// the constructor still completes and the test runs on.
struct TClient {
  TClient(std::uint16_t APort, UStringView APassword) : Client(u"127.0.0.1", APort) {
    TTesselRemoteUserWorkspace Profile;
    EXPECT_EQ(Client.Login(RemoteProtocolVersion, u"admin", APassword, &Profile),
              TTesselRemoteReply::rrOk);
  }
  // Loads the document into a fresh plan that the caller owns. The change log is activated after
  // the load, and its content is what the test later sends with RemoteApplyDocumentChanges.
  TTesselDataPtr<TVELPlan> Open(const TGUID& AnID) {
    auto Plan = TVELPlan::Create();
    const TTesselRemoteServiceAnswer Answer = RemoteOpenDocument(Client, AnID, *Plan);
    EXPECT_TRUE(Answer.Ok()) << Answer.ErrorCode << " " << ToUtf8(Answer.ErrorMessage);
    Plan->ChangeLog().Activate();
    return Plan;
  }
  TTesselTCPRemoteClient Client;
};

TEST(ServerProgram, ServesTwoClientsOnOnePlanAndKeepsTheirChangesOverARestart) {
  storagetest::RegisterStorageTestClasses(); // what the clients read
  THostInstallation Installation;
  // A workspace with one plan document, and the installation's password of "admin".
  storagetest::TWorkspaceBuilder B;
  // The ID is kept because both clients, and the reader after the restart, open the same document
  // by it.
  const TGUID PlanID =
      B.Document(*B.Folder(B.Root(), u"Plans"), u"Schuljahr", u"plan", u"xml")->ID();
  std::filesystem::create_directories(Installation.EmbeddedDataFolder());
  B->SetFileName(FromUtf8(Installation.EmbeddedDataFolder() + "/velora.users"));
  B->SaveToFile();
  // The file ends in a newline while the clients log in with "Geheim" alone, so the line end must
  // not count as part of the password. The temporary stream closes at the end of this statement,
  // so the content is written before the permissions are narrowed to 0600.
  std::ofstream(Installation.PasswordFile()) << "Geheim\n";
  std::filesystem::permissions(Installation.PasswordFile(),
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::owner_write);
  const std::string PidFile = Installation.Root() + "/veloraServer.pid";
  const std::uint16_t DiscoveryPort = FreeUDPPort();

  {
    TServerProcess Server(Installation, PidFile, DiscoveryPort);
    ASSERT_TRUE(Server.Notify.WaitFor("READY=1", 60s)) << Server.Notify.Received << Server.Log();
    // The lock is polled for up to 10 seconds, so the test does not depend on the pid file being
    // locked by the time READY=1 arrives.
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    while (!TVELPidFile::IsLocked(PidFile) && std::chrono::steady_clock::now() < Deadline) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(TVELPidFile::IsLocked(PidFile)) << Server.Log();
    // Compares the whole content: a server with pid 4711 must have written exactly "4711" and a
    // newline.
    EXPECT_EQ(ReadAll(PidFile), std::to_string(Server.Pid) + "\n");

    const TDiscoveryAnswer Answer = Discover(DiscoveryPort);
    ASSERT_TRUE(Answer.Answered) << Server.Log();
    EXPECT_EQ(Answer.ID, "velora6.Server");
    ASSERT_NE(Answer.Port, 0);

    TClient First(Answer.Port, u"Geheim");
    TClient Second(Answer.Port, u"Geheim");
    auto FirstPlan = First.Open(PlanID);
    auto SecondPlan = Second.Open(PlanID);
    auto Teacher = TVELLehrer::Create(FirstPlan.get());
    Teacher->SetKuerzel(u"MUE");
    // release() hands the teacher to the list and leaves Teacher empty, so later lines reach it
    // through GetItem(0).
    FirstPlan->Lehrer().Add(Teacher.release());
    TTesselDataChangeLog Pending;
    ASSERT_TRUE(
        RemoteApplyDocumentChanges(First.Client, PlanID, FirstPlan->ChangeLog(), Pending).Ok());
    // The server has accepted these changes. Without the clear, the next apply would send the
    // added teacher again together with the new change.
    FirstPlan->ChangeLog().Clear();
    ASSERT_TRUE(RemoteGetDocumentChanges(Second.Client, PlanID, Pending).Ok());
    ASSERT_TRUE(SecondPlan->Playback(Pending, u"admin"));
    // Cleared after the playback so that the log sent below holds the second client's own edit and
    // nothing from the first client's changes.
    SecondPlan->ChangeLog().Clear();
    ASSERT_EQ(SecondPlan->Lehrer().Count(), 1);
    EXPECT_EQ(SecondPlan->Lehrer().GetItem(0)->Kuerzel(), u"MUE");

    // Both change the one teacher: the first change stands, the second is refused.
    FirstPlan->Lehrer().GetItem(0)->SetBezeichnung(u"erste");
    // The second client has not fetched "erste", so its edit rests on a state the server has
    // already moved past; that is what makes its apply end in seConflict.
    SecondPlan->Lehrer().GetItem(0)->SetBezeichnung(u"zweite");
    ASSERT_TRUE(
        RemoteApplyDocumentChanges(First.Client, PlanID, FirstPlan->ChangeLog(), Pending).Ok());
    EXPECT_EQ(RemoteApplyDocumentChanges(Second.Client, PlanID, SecondPlan->ChangeLog(), Pending)
                  .ErrorCode,
              TTesselRemoteStorageService::seConflict);
    First.Client.Close();
    Second.Client.Close();

    // Terminate gives a raw wait status, or -1 while the process still runs. The ASSERT stops the
    // test before -1 could be decoded as an exit status.
    const int Status = Server.Terminate();
    ASSERT_NE(Status, -1) << "still running after SIGTERM";
    EXPECT_TRUE(WIFEXITED(Status)) << Status;
    EXPECT_EQ(WEXITSTATUS(Status), 0) << Server.Log();
    // Checked while Server is still in scope, so its destructor cannot have had a part in the
    // file's removal.
    EXPECT_FALSE(std::filesystem::exists(PidFile));
    EXPECT_EQ(Server.Log().find("Geheim"), std::string::npos) << "a password in the log";
  }

  // The first process object is gone with its block, so the same folders, pid file and discovery
  // port can be used again. The TCP port is asked for anew instead of being carried over from the
  // first run.
  TServerProcess Again(Installation, PidFile, DiscoveryPort);
  ASSERT_TRUE(Again.Notify.WaitFor("READY=1", 60s)) << Again.Log();
  const TDiscoveryAnswer Answer = Discover(DiscoveryPort);
  ASSERT_TRUE(Answer.Answered);
  {
    TClient Reader(Answer.Port, u"Geheim");
    auto Plan = Reader.Open(PlanID);
    ASSERT_EQ(Plan->Lehrer().Count(), 1);
    EXPECT_EQ(Plan->Lehrer().GetItem(0)->Kuerzel(), u"MUE");
    // "erste" shows that the accepted change reached the disk and that the refused "zweite" did
    // not replace it.
    EXPECT_EQ(Plan->Lehrer().GetItem(0)->Bezeichnung(), u"erste");
    Reader.Client.Close();
  }
  const int Status = Again.Terminate();
  ASSERT_NE(Status, -1);
  EXPECT_EQ(WEXITSTATUS(Status), 0) << Again.Log();
}

// This process's environment without the variables AWithout names, with AWith added.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& AWith,
                                         const std::vector<std::string>& AWithout) {
  std::vector<std::string> Result;
  for (char** P = environ; *P != nullptr; ++P) {
    const std::string_view Entry(*P);
    bool Drop = false;
    for (const std::string& Name : AWithout) {
      // The "=" and the match at position 0 make this a comparison of whole names: "DISPLAY" drops
      // "DISPLAY=:0" but keeps "WAYLAND_DISPLAY=x".
      Drop = Drop || Entry.rfind(Name + "=", 0) == 0;
    }
    if (!Drop) {
      Result.emplace_back(Entry);
    }
  }
  // Added after the filter, so a variable may be named in both lists: the inherited DISPLAY goes
  // and "DISPLAY=:97" takes its place, without a duplicate entry.
  Result.insert(Result.end(), AWith.begin(), AWith.end());
  return Result;
}

// Starts the program with one argument and returns without waiting; the caller must reap the child
// with waitpid.
pid_t SpawnServer(const std::string& AnArgument, std::vector<std::string> AnEnvironment) {
  std::string Program = VELORA_SERVER_PROGRAM;
  std::string Argument = AnArgument;
  char* Argv[] = {Program.data(), Argument.data(), nullptr};
  std::vector<char*> Env;
  for (std::string& Entry : AnEnvironment) {
    // These pointers lead into the strings of AnEnvironment, which must stay unchanged until
    // posix_spawn has returned.
    Env.push_back(Entry.data());
  }
  Env.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  // Descriptor 2 goes to /dev/null, so the child's error messages do not appear in the test
  // output.
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t Child = 0;
  EXPECT_EQ(posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv, Env.data()), 0);
  posix_spawn_file_actions_destroy(&Actions);
  return Child;
}

// Removed from the inherited environment, so the outcome does not depend on whether the tests run
// on a desktop or under systemd.
const std::vector<std::string> DisplayVariables = {"DISPLAY", "WAYLAND_DISPLAY", "NOTIFY_SOCKET",
                                                   "JOURNAL_STREAM"};

TEST(ServerProgram, TheWindowsServiceSwitchesExitNonZero) {
  for (const char* Switch : {"INSTALL", "/UNINSTALL", "-silent", "/GUI"}) {
    SCOPED_TRACE(Switch);
    // Without a display the status window is refused too.
    const pid_t Child = SpawnServer(Switch, EnvironmentWith({}, DisplayVariables));
    ASSERT_GT(Child, 0);
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    // Code 2 is expected exactly, which tells a refusal from a crash or another failure.
    EXPECT_EQ(WEXITSTATUS(Status), 2);
  }
}

// Whether the process blocks the signal, read from its status in /proc
// (polled for up to 20 seconds).
bool WaitUntilSignalBlocked(pid_t AProcess, int ASignal) {
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < Until) {
    // Opened anew in each round to get the current state. If the process is gone, nothing is read
    // and the loop runs out to false.
    std::ifstream Status("/proc/" + std::to_string(AProcess) + "/status");
    std::string Line;
    while (std::getline(Status, Line)) {
      if (Line.rfind("SigBlk:", 0) == 0) {
        // The seven characters of "SigBlk:" are skipped, stoull passes over the blank after them,
        // and the mask is read as hexadecimal.
        const unsigned long long Mask = std::stoull(Line.substr(7), nullptr, 16);
        // Signal n is bit n-1: SIGTERM is 15 on Linux, so a mask of 4000 (bit 14) counts as
        // blocked.
        if ((Mask >> (ASignal - 1)) & 1) {
          return true;
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(ServerProgram, GUIOpensTheStatusWindowOnlyWithADisplayAndNotUnderSystemd) {
  THostInstallation Installation;
  struct TCase {
    const char* Name;
    std::vector<std::string> With;
    bool Window;
  };
  // The first case has a display as well, so its refusal can come from NOTIFY_SOCKET alone.
  const TCase Cases[] = {
      {"started by systemd", {"DISPLAY=:97", "NOTIFY_SOCKET=/nonexistent/notify"}, false},
      {"a display", {"DISPLAY=:97", "QT_QPA_PLATFORM=offscreen"}, true},
      {"a Wayland display", {"WAYLAND_DISPLAY=velora-none", "QT_QPA_PLATFORM=offscreen"}, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const pid_t Child = SpawnServer("-gui", EnvironmentWith(Case.With, DisplayVariables));
    ASSERT_GT(Child, 0);
    int Status = 0;
    if (!Case.Window) {
      ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
      ASSERT_TRUE(WIFEXITED(Status));
      EXPECT_EQ(WEXITSTATUS(Status), 2);
      continue;
    }
    // The process becomes the window's program and runs until it is told to stop.
    std::string Image;
    bool Ended = false;
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < Until) {
      std::error_code Error;
      // The link changes when the process replaces its image under the same pid. With the error
      // code, an unreadable link gives an empty name instead of an exception, and the loop tries
      // again.
      Image = std::filesystem::read_symlink("/proc/" + std::to_string(Child) + "/exe", Error)
                  .filename()
                  .string();
      // WNOHANG returns 0 while the child runs. Once it returns the pid, the child is reaped and
      // must not be waited for again, which ASSERT_FALSE(Ended) below ensures.
      Ended = ::waitpid(Child, &Status, WNOHANG) == Child;
      if (Image == "veloraServerWindow" || Ended) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(Ended) << "ended with " << Status;
    EXPECT_EQ(Image, "veloraServerWindow");
    // SIGTERM closes the window once the program holds it blocked for its
    // signal descriptor; before that it would end the process on the spot.
    EXPECT_TRUE(WaitUntilSignalBlocked(Child, SIGTERM));
    ::kill(Child, SIGTERM);
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
  }
}

} // namespace
} // namespace velora::hosttest
