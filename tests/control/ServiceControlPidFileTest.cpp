// The pid-file manager of the service controller with a real child: a server
// stand-in that holds its pid file as veloraServer does is started, seen
// running, stopped; refused starts and stops that do not end are waited for
// within their bounds; a pid file that is not locked or names no trusted
// process is never signalled.
#include "control/TesselServiceCtrl.h"

#include "platform/ServiceControlPidFile.h"
#include "platform/Win32Errors.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace velora {
namespace {

namespace p = platform;
using namespace std::chrono_literals;
using SST = TTesselServiceStartType;
using SS = TTesselServiceStatus;

std::string ReadAll(const std::string& AFileName) {
  std::ifstream File(AFileName);
  std::stringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

bool Alive(pid_t APid) {
  return ::kill(APid, 0) == 0;
}

// A child that sleeps until it is ended, and is ended however the test leaves.
class TSleeper {
public:
  TSleeper() {
    char Program[] = "/bin/sleep";
    char Seconds[] = "60";
    char* Argv[] = {Program, Seconds, nullptr};
    EXPECT_EQ(::posix_spawn(&Pid, Program, nullptr, nullptr, Argv, environ), 0);
  }
  ~TSleeper() {
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, nullptr, 0);
  }
  // Whether it still runs (and has not been signalled to its end).
  bool Running() const {
    int Status = 0;
    return ::waitpid(Pid, &Status, WNOHANG) == 0;
  }
  pid_t Pid = 0;
};

// A file this process holds locked, with the text given.
class TLockedFile {
public:
  TLockedFile(const std::string& AFileName, const std::string& AText) {
    std::ofstream(AFileName) << AText;
    Handle = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::flock(Handle, LOCK_EX | LOCK_NB), 0);
  }
  ~TLockedFile() { ::close(Handle); }
  int Handle = -1;
};

class PidFileServiceControl : public ::testing::Test {
protected:
  PidFileServiceControl() {
    Options.PidFile = Folder.Path() + "/run/veloraServer.pid";
    Options.ServerProgram = VELORA_TEST_SERVER_PROGRAM;
    std::filesystem::create_directories(Folder.Path() + "/run");
  }
  ~PidFileServiceControl() override {
    // Whatever a case left running ends with it.
    const p::TPidFileProbe Probe = p::ProbePidFile(Options.PidFile);
    if (Probe.State == p::TPidFileState::pfsRunning && Probe.Pid != ::getpid()) {
      ::kill(Probe.Pid, SIGKILL);
    }
  }

  TTesselServiceManager Service(const char16_t* AName = u"veloraServerService") {
    return TTesselServiceManager(AName, u"", p::CreatePidFileServiceControl(Options));
  }
  template <class F> static std::uint32_t CodeOf(F&& ACall) {
    try {
      ACall();
    } catch (const ETesselServiceManagerError& E) {
      return E.ErrorCode();
    }
    return 0;
  }

  TTempFolder Folder;
  TScopedEnvironment Environment;
  p::TPidFileServiceOptions Options;
};

TEST_F(PidFileServiceControl, StartsTheServerSeesItRunningAndStopsIt) {
  TTesselServiceManager M = Service();
  M.QueryService();
  EXPECT_EQ(M.StartType(), SST::sstManual);
  EXPECT_EQ(M.DisplayName(), u"Velora Server Service");
  EXPECT_EQ(M.BinaryPath(), FromUtf8(Options.ServerProgram + " --pid-file " + Options.PidFile));
  EXPECT_EQ(M.ServiceType(), TTesselServiceType::stWin32OwnProcess);
  EXPECT_FALSE(M.StartName().empty());
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssStopped);

  M.StartService();
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssRunning);
  const p::TPidFileProbe Probe = p::ProbePidFile(Options.PidFile);
  ASSERT_EQ(Probe.State, p::TPidFileState::pfsRunning);
  EXPECT_TRUE(Alive(Probe.Pid));
  // Detached: a session of its own, apart from ours.
  EXPECT_EQ(::getsid(Probe.Pid), Probe.Pid);
  EXPECT_EQ(CodeOf([&] { M.StartService(); }), p::ERROR_SERVICE_ALREADY_RUNNING);

  M.StopService();
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssStopped);
  EXPECT_EQ(p::ProbePidFile(Options.PidFile).State, p::TPidFileState::pfsStopped);
  EXPECT_EQ(CodeOf([&] { M.StopService(); }), p::ERROR_SERVICE_NOT_ACTIVE);
  // Its output went to the log beside the pid file.
  const std::string Log = ReadAll(Folder.Path() + "/run/veloraServer.log");
  EXPECT_NE(Log.find("running as " + std::to_string(Probe.Pid)), std::string::npos) << Log;
  EXPECT_NE(Log.find("stopped"), std::string::npos) << Log;

  // And again: the log grows, the pid file is the new process's.
  M.StartService();
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssRunning);
  M.StopService();
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssStopped);
  const std::string Both = ReadAll(Folder.Path() + "/run/veloraServer.log");
  EXPECT_GT(Both.size(), Log.size());
}

TEST_F(PidFileServiceControl, ARefusedStartIsNoErrorAndTheLogTellsWhy) {
  Environment.Set("VELORA_TEST_SERVER_MODE", "refuse");
  TTesselServiceManager M = Service();
  const auto Begin = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(M.StartService());
  EXPECT_LT(std::chrono::steady_clock::now() - Begin, 10s);
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssStopped);
  EXPECT_NE(ReadAll(Folder.Path() + "/run/veloraServer.log").find("start refused"),
            std::string::npos);
}

TEST_F(PidFileServiceControl, StartAndStopWaitNoLongerThanTheirBounds) {
  Options.StartBound = 500ms;
  Options.StopBound = 500ms;
  {
    // A program that never takes its pid file: the start waits its bound.
    Environment.Set("VELORA_TEST_SERVER_MODE", "no-lock");
    TTesselServiceManager M = Service();
    const auto Begin = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(M.StartService());
    const auto Took = std::chrono::steady_clock::now() - Begin;
    EXPECT_GE(Took, 500ms);
    EXPECT_LT(Took, 1500ms);
    EXPECT_EQ(M.GetCurrentStatus(), SS::ssStopped);
  }
  {
    // A server that does not end at SIGTERM: the stop waits its bound.
    Environment.Set("VELORA_TEST_SERVER_MODE", "ignore-term");
    Options.StartBound = 30s;
    TTesselServiceManager M = Service();
    // The no-lock program of the case before may still be there: it holds nothing.
    M.StartService();
    ASSERT_EQ(M.GetCurrentStatus(), SS::ssRunning);
    const auto Begin = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(M.StopService());
    const auto Took = std::chrono::steady_clock::now() - Begin;
    EXPECT_GE(Took, 500ms);
    EXPECT_LT(Took, 1500ms);
    EXPECT_EQ(M.GetCurrentStatus(), SS::ssRunning);
  }
}

TEST_F(PidFileServiceControl, APidFileThatIsNotLockedOrNamesNoTrustedProcessIsNeverSignalled) {
  TSleeper Sleeper;
  const std::string Own = std::to_string(::getpid()) + "\n";
  const std::string Other = std::to_string(Sleeper.Pid) + "\n";
  {
    // A stale file naming a live process: stopped, nothing to stop.
    std::ofstream(Options.PidFile) << Other;
    TTesselServiceManager M = Service();
    EXPECT_EQ(M.GetCurrentStatus(), SS::ssStopped);
    EXPECT_EQ(CodeOf([&] { M.StopService(); }), p::ERROR_SERVICE_NOT_ACTIVE);
  }
  // Locked, but without a process id greater than 1.
  for (const std::string Text : {"", "abc\n", "0\n", "1\n", "-5\n", " 42\n", "42 43\n", "42\n\n",
                                 "99999999999\n", "0x10\n"}) {
    const TLockedFile File(Options.PidFile, Text);
    TTesselServiceManager M = Service();
    EXPECT_EQ(M.GetCurrentStatus(), SS::ssUnknown) << Text;
    EXPECT_EQ(CodeOf([&] { M.StopService(); }), p::ERROR_INVALID_DATA) << Text;
    EXPECT_EQ(CodeOf([&] { M.StartService(); }), p::ERROR_SERVICE_ALREADY_RUNNING) << Text;
  }
  {
    // Locked by the process it names: that is a running server.
    const TLockedFile File(Options.PidFile, Own);
    EXPECT_EQ(Service().GetCurrentStatus(), SS::ssRunning);
  }
  EXPECT_TRUE(Sleeper.Running());
  {
    // Locked by this process, naming another: the lock's holder is not the process named.
    const TLockedFile File(Options.PidFile, Other);
    const std::string Locks = ReadAll("/proc/locks");
    if (Locks.find(" " + std::to_string(::getpid()) + " ") == std::string::npos) {
      GTEST_SKIP() << "/proc/locks does not show this process's lock";
    }
    TTesselServiceManager M = Service();
    EXPECT_EQ(M.GetCurrentStatus(), SS::ssUnknown);
    EXPECT_EQ(CodeOf([&] { M.StopService(); }), p::ERROR_INVALID_DATA);
  }
  EXPECT_TRUE(Sleeper.Running());
}

TEST_F(PidFileServiceControl, OnlyTheManualStartTypeAndTheServersOwnNamesExist) {
  TTesselServiceManager M = Service();
  EXPECT_NO_THROW(M.ChangeStartType(SST::sstManual));
  EXPECT_EQ(M.StartType(), SST::sstManual);
  for (const SST Other : {SST::sstAuto, SST::sstDisabled, SST::sstBoot, SST::sstSystem}) {
    EXPECT_EQ(CodeOf([&] { M.ChangeStartType(Other); }), p::ERROR_NOT_SUPPORTED);
  }
  EXPECT_EQ(CodeOf([&] {
              M.CreateService(TTesselServiceType::stWin32OwnProcess, SST::sstManual,
                              TTesselServiceErrorControl::secErrorNormal, u"x", u"/bin/x", u"", u"",
                              u"");
            }),
            p::ERROR_NOT_SUPPORTED);
  EXPECT_EQ(CodeOf([&] { M.DeleteService(); }), p::ERROR_NOT_SUPPORTED);

  EXPECT_NO_THROW(Service(u"veloraServer.service").QueryService());
  TTesselServiceManager Other = Service(u"cron");
  EXPECT_EQ(CodeOf([&] { Other.QueryService(); }), p::ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(Other.GetCurrentStatus(), SS::ssUnknown);
  EXPECT_EQ(CodeOf([&] { Other.StartService(); }), p::ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(PidFileServiceControl, AServerProgramOrPidFolderThatIsNotThereIsRefused) {
  Options.ServerProgram = Folder.Path() + "/no-such-server";
  TTesselServiceManager Missing = Service();
  EXPECT_EQ(CodeOf([&] { Missing.QueryService(); }), p::ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(CodeOf([&] { Missing.StartService(); }), p::ERROR_SERVICE_DOES_NOT_EXIST);
  // No pid file: the service counts as stopped.
  EXPECT_EQ(Missing.GetCurrentStatus(), SS::ssStopped);

  Options.ServerProgram = VELORA_TEST_SERVER_PROGRAM;
  Options.PidFile = Folder.Path() + "/no-folder/veloraServer.pid";
  TTesselServiceManager NoFolder = Service();
  EXPECT_EQ(CodeOf([&] { NoFolder.StartService(); }), p::ERROR_PATH_NOT_FOUND);
}

TEST(PidFileNames, TheLogLiesBesideThePidFile) {
  const struct {
    const char* PidFile;
    const char* Log;
  } Cases[] = {{"/run/velora/veloraServer.pid", "/run/velora/veloraServer.log"},
               {"run/x.pid", "run/x.log"},
               {"/run/velora/server", "/run/velora/server.log"},
               {"/run/velora/.pid", "/run/velora/.pid.log"},
               {"/run/a.pid/server", "/run/a.pid/server.log"}};
  for (const auto& C : Cases) {
    EXPECT_EQ(p::PidFileLogName(C.PidFile), C.Log);
  }
}

} // namespace
} // namespace velora
