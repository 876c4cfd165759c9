#include "platform/ServiceControlPidFile.h"

#include "platform/HostInfo.h"
#include "platform/Win32Errors.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace velora::platform {

namespace {

using namespace std::chrono_literals;

bool Fail(std::uint32_t ACode) {
  SetLastError(ACode);
  return false;
}

class TFileHandle {
public:
  explicit TFileHandle(int AHandle = -1) noexcept : FHandle(AHandle) {}
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle() {
    if (FHandle >= 0) {
      ::close(FHandle);
    }
  }
  int Get() const noexcept { return FHandle; }

private:
  int FHandle;
};

// "<digits>" with at most one line end after them, as the server writes it.
pid_t ParsePid(const std::string& AText) {
  std::size_t End = AText.size();
  if (End > 0 && AText[End - 1] == '\n') {
    --End;
  }
  if (End == 0 || End > 10) {
    return 0;
  }
  long long Value = 0;
  for (std::size_t I = 0; I < End; ++I) {
    if (AText[I] < '0' || AText[I] > '9') {
      return 0;
    }
    Value = Value * 10 + (AText[I] - '0');
  }
  return Value > 1 && Value <= INT_MAX ? static_cast<pid_t>(Value) : 0;
}

// The processes that /proc/locks names as holders of a flock lock on the file
// (its device and inode); empty when the table is not there or does not list
// the file (a file system that shows other numbers, an overlay for one), and
// then the lock alone decides.
std::vector<pid_t> FlockHolders(dev_t ADevice, ino_t AnInode) {
  std::vector<pid_t> Result;
  std::ifstream Locks("/proc/locks");
  char Key[64];
  std::snprintf(Key, sizeof Key, "%02x:%02x:%llu", major(ADevice), minor(ADevice),
                static_cast<unsigned long long>(AnInode));
  std::string Line;
  while (std::getline(Locks, Line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953280 0 EOF"; waiters carry "->".
    std::istringstream Fields(Line);
    std::string Id, Kind, Mode, Access, Pid, File;
    if (!(Fields >> Id >> Kind) || Kind == "->" || Kind != "FLOCK" ||
        !(Fields >> Mode >> Access >> Pid >> File) || File != Key) {
      continue;
    }
    // 0 stands for a holder this process cannot name (another pid namespace):
    // listed all the same, so that it is not taken for the process the file names.
    Result.push_back(ParsePid(Pid));
  }
  return Result;
}

// The process handles of Linux 5.3 and later, through the system calls
// themselves (not every C library declares them).
int OpenProcess(pid_t APid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, APid, 0u));
}
int SignalProcess(int AProcess, int ASignal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, AProcess, ASignal, nullptr, 0u));
}

bool Contains(const std::string& AServiceName, const TPidFileServiceOptions& AnOptions) {
  return AServiceName == AnOptions.ServiceName || AServiceName == AnOptions.Unit;
}

class TPidFileServiceControl final : public TServiceControl {
public:
  explicit TPidFileServiceControl(TPidFileServiceOptions AnOptions)
      : FOptions(std::move(AnOptions)) {}

  bool QueryConfig(const std::string& AMachineName, const std::string& AServiceName,
                   TServiceConfig& AConfig) override {
    if (!Check(AMachineName, AServiceName)) {
      return false;
    }
    if (FOptions.ServerProgram.empty() || ::access(FOptions.ServerProgram.c_str(), X_OK) != 0) {
      return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    }
    AConfig.ServiceType = SERVICE_WIN32_OWN_PROCESS;
    AConfig.StartType = SERVICE_DEMAND_START;
    AConfig.ErrorControl = SERVICE_ERROR_NORMAL;
    AConfig.BinaryPath = JoinCommandLine({FOptions.ServerProgram, "--pid-file", FOptions.PidFile});
    AConfig.LoadOrderGroup.clear();
    AConfig.StartName = LocalUserName();
    AConfig.DisplayName = FOptions.DisplayName;
    return true;
  }

  bool QueryStatus(const std::string& AMachineName, const std::string& AServiceName,
                   TServiceStatus& AStatus) override {
    if (!Check(AMachineName, AServiceName)) {
      return false;
    }
    const TPidFileProbe Probe = ProbePidFile(FOptions.PidFile);
    AStatus.CheckPoint = 0;
    AStatus.WaitHint = 0;
    switch (Probe.State) {
    case TPidFileState::pfsStopped:
      AStatus.CurrentState = SERVICE_STOPPED;
      break;
    case TPidFileState::pfsRunning:
      AStatus.CurrentState = SERVICE_RUNNING;
      break;
    case TPidFileState::pfsForeign:
      AStatus.CurrentState = 0; // neither to start nor to stop
      break;
    }
    return true;
  }

  bool Start(const std::string& AMachineName, const std::string& AServiceName) override;
  bool Stop(const std::string& AMachineName, const std::string& AServiceName) override;

  bool ChangeStartType(const std::string& AMachineName, const std::string& AServiceName,
                       std::uint32_t AStartType) override {
    if (!Check(AMachineName, AServiceName)) {
      return false;
    }
    return AStartType == SERVICE_DEMAND_START || Fail(ERROR_NOT_SUPPORTED);
  }
  bool Create(const std::string&, const std::string&, const TServiceConfig&,
              const std::string&) override {
    return Fail(ERROR_NOT_SUPPORTED);
  }
  bool Delete(const std::string&, const std::string&) override { return Fail(ERROR_NOT_SUPPORTED); }

private:
  bool Check(const std::string& AMachineName, const std::string& AServiceName) const {
    if (!AMachineName.empty()) {
      return Fail(ERROR_NOT_SUPPORTED);
    }
    return Contains(AServiceName, FOptions) || Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  }

  TPidFileServiceOptions FOptions;
};

bool TPidFileServiceControl::Start(const std::string& AMachineName,
                                   const std::string& AServiceName) {
  if (!Check(AMachineName, AServiceName)) {
    return false;
  }
  if (FOptions.ServerProgram.empty() || ::access(FOptions.ServerProgram.c_str(), X_OK) != 0) {
    return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  }
  if (ProbePidFile(FOptions.PidFile).State != TPidFileState::pfsStopped) {
    return Fail(ERROR_SERVICE_ALREADY_RUNNING);
  }
  const std::string LogName = PidFileLogName(FOptions.PidFile);
  const TFileHandle Log(::open(
      LogName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0640));
  if (Log.Get() < 0) {
    return Fail(MapPathErrno(errno, LogName));
  }
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attributes;
  posix_spawn_file_actions_init(&Actions);
  posix_spawnattr_init(&Attributes);
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&Actions, Log.Get(), 1);
  posix_spawn_file_actions_adddup2(&Actions, Log.Get(), 2);
  // Nothing of ours reaches the server but its three standard handles.
  posix_spawn_file_actions_addclosefrom_np(&Actions, 3);
  // Its own session (no terminal, no signals of ours), default signals, none blocked.
  sigset_t Empty;
  sigset_t All;
  sigemptyset(&Empty);
  sigfillset(&All);
  posix_spawnattr_setsigmask(&Attributes, &Empty);
  posix_spawnattr_setsigdefault(&Attributes, &All);
  posix_spawnattr_setflags(&Attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string Program = FOptions.ServerProgram;
  std::string Switch = "--pid-file";
  std::string PidFile = FOptions.PidFile;
  char* Arguments[] = {Program.data(), Switch.data(), PidFile.data(), nullptr};
  pid_t Child = 0;
  const int Error =
      ::posix_spawn(&Child, Program.c_str(), &Actions, &Attributes, Arguments, environ);
  posix_spawn_file_actions_destroy(&Actions);
  posix_spawnattr_destroy(&Attributes);
  if (Error != 0) {
    return Fail(MapPathErrno(Error, Program));
  }
  // Until the server holds its pid file or has ended (a refused start: its
  // log tells why), within the bound.
  const auto Deadline = std::chrono::steady_clock::now() + FOptions.StartBound;
  bool Ended = false;
  for (;;) {
    int Status = 0;
    const pid_t Waited = ::waitpid(Child, &Status, WNOHANG);
    if (Waited == Child || (Waited < 0 && errno != EINTR)) {
      Ended = true;
      break;
    }
    if (ProbePidFile(FOptions.PidFile).State != TPidFileState::pfsStopped ||
        std::chrono::steady_clock::now() >= Deadline) {
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  if (!Ended) {
    // The server outlives this call and maybe this program: whoever is still
    // here when it ends collects it.
    std::thread([Child] {
      while (::waitpid(Child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return true;
}

bool TPidFileServiceControl::Stop(const std::string& AMachineName,
                                  const std::string& AServiceName) {
  if (!Check(AMachineName, AServiceName)) {
    return false;
  }
  const TPidFileProbe Probe = ProbePidFile(FOptions.PidFile);
  if (Probe.State == TPidFileState::pfsStopped) {
    return Fail(ERROR_SERVICE_NOT_ACTIVE);
  }
  if (Probe.State == TPidFileState::pfsForeign) {
    return Fail(ERROR_INVALID_DATA);
  }
  // A handle on the process first, then the file once more: the process the
  // handle names is the one that holds the file, not a later one with its id.
  const TFileHandle Process(OpenProcess(Probe.Pid));
  if (Process.Get() < 0) {
    return Fail(errno == ESRCH ? ERROR_SERVICE_NOT_ACTIVE : MapErrno(errno));
  }
  const TPidFileProbe Again = ProbePidFile(FOptions.PidFile);
  if (Again.State != TPidFileState::pfsRunning || Again.Pid != Probe.Pid) {
    return Fail(Again.State == TPidFileState::pfsStopped ? ERROR_SERVICE_NOT_ACTIVE
                                                         : ERROR_INVALID_DATA);
  }
  if (SignalProcess(Process.Get(), SIGTERM) != 0) {
    return Fail(errno == ESRCH ? ERROR_SERVICE_NOT_ACTIVE : MapErrno(errno));
  }
  // The handle becomes readable when the process has ended.
  const auto Deadline = std::chrono::steady_clock::now() + FOptions.StopBound;
  for (;;) {
    const auto Now = std::chrono::steady_clock::now();
    if (Now >= Deadline) {
      break;
    }
    // Rounded up: a stop never ends before its bound for a fraction of a millisecond left.
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Now);
    pollfd Poll{Process.Get(), POLLIN, 0};
    const int R = ::poll(&Poll, 1, static_cast<int>(std::min<long long>(Left.count(), INT_MAX)));
    if (R != 0 && !(R < 0 && errno == EINTR)) {
      break;
    }
  }
  return true;
}

} // namespace

std::unique_ptr<TServiceControl> CreatePidFileServiceControl(TPidFileServiceOptions AnOptions) {
  return std::make_unique<TPidFileServiceControl>(std::move(AnOptions));
}

std::string PidFileLogName(const std::string& APidFile) {
  const std::size_t Slash = APidFile.rfind('/');
  const std::size_t NameStart = Slash == std::string::npos ? 0 : Slash + 1;
  if (APidFile.size() > NameStart + 4 && APidFile.ends_with(".pid")) {
    return APidFile.substr(0, APidFile.size() - 4) + ".log";
  }
  return APidFile + ".log";
}

TPidFileProbe ProbePidFile(const std::string& APidFile) {
  TPidFileProbe Result;
  // Non-blocking: a FIFO in its place does not hang the program.
  const TFileHandle File(::open(APidFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat Info {};
  if (File.Get() < 0 || ::fstat(File.Get(), &Info) != 0 || !S_ISREG(Info.st_mode)) {
    return Result;
  }
  if (::flock(File.Get(), LOCK_SH | LOCK_NB) == 0) {
    return Result; // nobody holds it: a stale file
  }
  if (errno != EWOULDBLOCK) {
    return Result;
  }
  Result.State = TPidFileState::pfsForeign;
  char Buffer[32];
  const ssize_t Length = ::pread(File.Get(), Buffer, sizeof Buffer, 0);
  if (Length <= 0) {
    return Result;
  }
  const pid_t Pid = ParsePid(std::string(Buffer, static_cast<std::size_t>(Length)));
  if (Pid <= 1) {
    return Result;
  }
  const std::vector<pid_t> Holders = FlockHolders(Info.st_dev, Info.st_ino);
  if (!Holders.empty() && std::find(Holders.begin(), Holders.end(), Pid) == Holders.end()) {
    return Result;
  }
  Result.State = TPidFileState::pfsRunning;
  Result.Pid = Pid;
  return Result;
}

} // namespace velora::platform
