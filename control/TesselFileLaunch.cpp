/*
 * Opens URLs and documents through the desktop, starts executable files as child processes and can
 * report a child's exit code. Execute and ExecuteAndWait both go through Launch, which returns a
 * shell-style code where values above 32 mean success. A started child must be reaped exactly
 * once: by a detached thread when nobody waits, otherwise by the wait thread, which hands the exit
 * code to DeliverExit. The desktop hook is shared by all launchers and guarded by one mutex. The
 * wait thread refers to its launcher, so it is joined before the launcher goes away.
 */
#include "control/TesselFileLaunch.h"

#include "foundation/TesselFilePath.h"
#include "platform/Win32Errors.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QObject>
#include <QString>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velora {

namespace {

// The shell's result codes.
constexpr std::uint32_t SE_ERR_FNF = 2;
constexpr std::uint32_t SE_ERR_PNF = 3;
constexpr std::uint32_t SE_ERR_ACCESSDENIED = 5;
constexpr std::uint32_t SE_ERR_OOM = 8;
constexpr std::uint32_t ERROR_BAD_FORMAT = 11;
constexpr std::uint32_t SE_ERR_SHARE = 26;
constexpr std::uint32_t SE_ERR_NOASSOC = 31;
constexpr std::uint32_t SE_ERR_DLLNOTFOUND = 32;
// Any value above 32 means success.
constexpr std::uint32_t LaunchSucceeded = 42;

std::mutex& HookMutex() {
  static std::mutex M;
  return M;
}
// Read or replace the hook only while holding HookMutex().
TTesselDesktopOpenHook& DesktopHook() {
  static TTesselDesktopOpenHook Hook;
  return Hook;
}

// Lets a child nobody waits for be reaped when it ends.
void ReapInBackground(pid_t APid) {
  // Without a waitpid the ended child would stay a zombie for as long as this program runs. The
  // thread blocks until the child ends, and a wait interrupted by a signal is repeated.
  std::thread([APid] {
    int Status = 0;
    while (waitpid(APid, &Status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Starts AProgram with the arguments; 0 and the pid, or the errno of the failure.
int Spawn(const std::string& AProgram, const std::vector<std::string>& AnArgs,
          const std::string& AFolder, pid_t& APid) {
  // The pointers refer to the strings in AnArgs, which stay alive and unchanged until posix_spawn
  // returns.
  std::vector<char*> Argv;
  Argv.reserve(AnArgs.size() + 1);
  for (const std::string& Arg : AnArgs) {
    Argv.push_back(const_cast<char*>(Arg.c_str()));
  }
  // The argument array has to end with a null pointer; the extra element reserved above is for it.
  Argv.push_back(nullptr);

  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  // The child changes to AFolder before it executes the program; this process keeps its own
  // current folder. An empty AFolder lets the child inherit that one.
  if (!AFolder.empty()) {
    posix_spawn_file_actions_addchdir_np(&Actions, AFolder.c_str());
  }
  // The child starts with no signal blocked and every signal at its default,
  // whatever this program changed for itself.
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  sigset_t Signals;
  sigemptyset(&Signals);
  posix_spawnattr_setsigmask(&Attributes, &Signals);
  sigfillset(&Signals);
  // SIGKILL and SIGSTOP cannot be given another disposition, so they are taken out of the set to
  // be reset.
  sigdelset(&Signals, SIGKILL);
  sigdelset(&Signals, SIGSTOP);
  posix_spawnattr_setsigdefault(&Attributes, &Signals);
  // The mask and the default set take effect only with these flags.
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // posix_spawn returns the error number itself, so the result is passed on without reading errno.
  const int Result = posix_spawn(&APid, AProgram.c_str(), &Actions, &Attributes, Argv.data(), environ);
  posix_spawnattr_destroy(&Attributes);
  posix_spawn_file_actions_destroy(&Actions);
  return Result;
}

// The hook is copied under the lock and called after its release, so a slow hook blocks nobody and
// a hook may call SetDesktopOpenHook itself. A true result from the xdg-open branch means that the
// opener was started, not that it found a program for the URL.
bool OpenOnDesktop(const QUrl& AUrl) {
  TTesselDesktopOpenHook Hook;
  {
    std::lock_guard Lock(HookMutex());
    Hook = DesktopHook();
  }
  if (Hook) {
    return Hook(AUrl);
  }
  // QDesktopServices needs a QGuiApplication; a plain QCoreApplication, or none at all, takes the
  // branch below.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    return QDesktopServices::openUrl(AUrl);
  }
  // Without a GUI application the desktop's opener is asked directly.
  const std::vector<std::string> Args{"xdg-open", AUrl.toString(QUrl::FullyEncoded).toStdString()};
  for (const char* Folder : {"/usr/bin/xdg-open", "/bin/xdg-open"}) {
    if (access(Folder, X_OK) == 0) {
      pid_t Pid = -1;
      if (Spawn(Folder, Args, {}, Pid) != 0) {
        return false;
      }
      ReapInBackground(Pid);
      return true;
    }
  }
  return false;
}

// "scheme:" with a scheme of two or more characters (letters, then letters,
// digits, "+", "-" or ".").
bool IsURLText(UStringView AText) {
  const std::size_t Colon = AText.find(u':');
  // A colon at index 1 is not taken for a scheme, so "C:\x" counts as a file name while "ab:x"
  // counts as a URL.
  if (Colon == UStringView::npos || Colon < 2) {
    return false;
  }
  for (std::size_t I = 0; I < Colon; ++I) {
    const char16_t C = AText[I];
    const bool Letter = (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
    const bool Other = (C >= u'0' && C <= u'9') || C == u'+' || C == u'-' || C == u'.';
    if (!(Letter || (I > 0 && Other))) {
      return false;
    }
  }
  return true;
}

std::string CurrentFolder() {
  char Buffer[4096];
  return getcwd(Buffer, sizeof Buffer) != nullptr ? std::string(Buffer) : std::string("/");
}

// The test for a regular file matters because folders usually carry the execute bit too, and would
// otherwise pass as programs.
bool IsExecutableFile(const std::string& APath) {
  struct stat Info {};
  return stat(APath.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) && access(APath.c_str(), X_OK) == 0;
}

// A bare program name in the folders of PATH; empty when none has it.
std::string SearchPath(const std::string& AName) {
  const char* Path = std::getenv("PATH");
  std::string Folders = Path != nullptr ? Path : "/usr/bin:/bin";
  std::size_t Start = 0;
  // The loop ends when Start passes the end of the text: for "/usr/bin:/bin" (13 characters) Start
  // is 0, then 9, then 14. Empty and relative entries are skipped, so a PATH entry never resolves
  // against the current folder.
  while (Start <= Folders.size()) {
    std::size_t End = Folders.find(':', Start);
    if (End == std::string::npos) {
      End = Folders.size();
    }
    const std::string Folder = Folders.substr(Start, End - Start);
    if (!Folder.empty() && Folder[0] == '/') {
      const std::string Candidate = Folder + "/" + AName;
      if (IsExecutableFile(Candidate)) {
        return Candidate;
      }
    }
    Start = End + 1;
  }
  return {};
}

} // namespace

// --- Errors -------------------------------------------------------------------------

UString FileLaunchErrorMessage(std::uint32_t AnErrorCode) {
  switch (AnErrorCode) {
  case 2:
    return u"The specified file was not found.";
  case 3:
    return u"The specified path was not found.";
  case 5:
    return u"The operating system denied access to the specified file.";
  case 8:
    return u"There was not enough memory to complete the operation.";
  case 11:
    return u"The .exe file is invalid (non-Win32 .exe or error in .exe image).";
  case 26:
    return u"A sharing violation occurred.";
  case 27:
    return u"The file name association is incomplete or invalid.";
  case 28:
    return u"The DDE transaction could not be completed because the request timed out.";
  case 29:
    return u"The DDE transaction failed.";
  case 30:
    return u"The DDE transaction could not be completed because other DDE transactions were "
           u"being processed.";
  case 31:
    return u"There is no application associated with the given file name extension.";
  case 32:
    return u"The specified DLL was not found.";
  default:
    return {};
  }
}

// The base starts with an empty message because the final text is formatted from the two members,
// which are initialised after it. A code without a text of its own leaves FErrorMsg empty.
ETesselFileLaunchError::ETesselFileLaunchError(std::uint32_t AnErrorCode)
    : ETesselException(UString()), FErrorCode(AnErrorCode),
      FErrorMsg(FileLaunchErrorMessage(AnErrorCode)) {
  SetMessage(Format(LoadResString(SWin32Error), {FErrorCode, FErrorMsg}));
}

int ShowModeCommand(TTesselShowMode AMode) {
  switch (AMode) {
  case TTesselShowMode::smoNormal:
    return 1;
  case TTesselShowMode::smoMinimized:
    return 6;
  case TTesselShowMode::smoMaximized:
    return 3;
  case TTesselShowMode::smoHidden:
    return 0;
  }
  return 1;
}

std::uint32_t TTesselFileLauncher::ErrnoToLaunchCode(int AnErrno, const std::string& APath) {
  switch (AnErrno) {
  case ENOENT: {
    // The file is there, so what is missing is its loader or interpreter.
    struct stat Info {};
    // Starting a script whose "#!" interpreter is missing fails with ENOENT although the script
    // exists. That case yields 32; a path that is really absent yields 2 or 3.
    if (!APath.empty() && stat(APath.c_str(), &Info) == 0) {
      return SE_ERR_DLLNOTFOUND;
    }
    return platform::MapPathErrno(ENOENT, APath) == platform::ERROR_FILE_NOT_FOUND ? SE_ERR_FNF
                                                                                     : SE_ERR_PNF;
  }
  case ENOTDIR:
  case ENAMETOOLONG:
  case ELOOP:
    return SE_ERR_PNF;
  case EACCES:
  case EPERM:
    return SE_ERR_ACCESSDENIED;
  case ENOMEM:
  case E2BIG:
  case EAGAIN:
    return SE_ERR_OOM;
  case ENOEXEC:
  case ELIBBAD:
  case EISDIR:
    return ERROR_BAD_FORMAT;
  case ETXTBSY:
    return SE_ERR_SHARE;
  case ELIBACC:
    return SE_ERR_DLLNOTFOUND;
  default:
    return platform::MapErrno(AnErrno);
  }
}

// Splits at blanks and tabs outside quotes, with the backslash rules of Windows command lines.
// Backslashes are special only in front of a quote: each pair gives one backslash, and an odd one
// left over makes the quote literal. So a\\"b c" gives the single argument a\b c, and a\"b gives
// a"b. An unclosed quote runs to the end of the text.
std::vector<UString> TTesselFileLauncher::SplitCommandLine(UStringView ACommandLine) {
  std::vector<UString> Args;
  UString Current;
  bool InArg = false;
  bool InQuotes = false;
  std::size_t I = 0;
  const std::size_t N = ACommandLine.size();
  while (I < N) {
    const char16_t C = ACommandLine[I];
    if ((C == u' ' || C == u'\t') && !InQuotes) {
      if (InArg) {
        Args.push_back(std::move(Current));
        Current.clear();
        InArg = false;
      }
      ++I;
      continue;
    }
    // Set before the quote is looked at, so that "" alone still yields an empty argument.
    InArg = true;
    if (C == u'\\') {
      std::size_t J = I;
      while (J < N && ACommandLine[J] == u'\\') {
        ++J;
      }
      const std::size_t Count = J - I;
      if (J < N && ACommandLine[J] == u'"') {
        Current.append(Count / 2, u'\\');
        if (Count % 2 == 1) {
          Current += u'"';
          I = J + 1;
        } else {
          I = J; // the quote groups
        }
      } else {
        Current.append(Count, u'\\');
        I = J;
      }
      continue;
    }
    if (C == u'"') {
      // Inside quotes a doubled quote stands for one literal quote and the quoting goes on: "a""b"
      // gives a"b.
      if (InQuotes && I + 1 < N && ACommandLine[I + 1] == u'"') {
        Current += u'"';
        I += 2;
        continue;
      }
      InQuotes = !InQuotes;
      ++I;
      continue;
    }
    Current += C;
    ++I;
  }
  if (InArg) {
    Args.push_back(std::move(Current));
  }
  return Args;
}

void TTesselFileLauncher::SetDesktopOpenHook(TTesselDesktopOpenHook AHook) {
  std::lock_guard Lock(HookMutex());
  DesktopHook() = std::move(AHook);
}

// --- Launcher -----------------------------------------------------------------------

TTesselFileLauncher::TTesselFileLauncher(UStringView AFileName)
    : FFileName(AFileName), FContext(std::make_unique<QObject>()) {
  // DeliverExit queues its calls to FContext, and they run in the thread FContext lives in. A
  // launcher made in a worker thread therefore still gets its exit handler called in the
  // application's thread.
  if (QCoreApplication* App = QCoreApplication::instance()) {
    if (FContext->thread() != App->thread()) {
      FContext->moveToThread(App->thread());
    }
  }
}

TTesselFileLauncher::~TTesselFileLauncher() {
  // The wait thread uses FContext and the handler, so it must have ended before the members are
  // destroyed. Calls still queued for FContext are dropped with it.
  StopWaiting();
}

bool TTesselFileLauncher::Fail(std::uint32_t ACode) {
  if (FThrowException) {
    throw ETesselFileLaunchError(ACode);
  }
  return false;
}

// Returns a code above 32 on success. APid is written only when a program was started; the caller
// then has to reap that child. With a null APid the child is reaped in the background.
std::uint32_t TTesselFileLauncher::Launch(UStringView AnOperation, pid_t* APid) {
  const bool Explore = SameText(AnOperation, u"explore");
  if (!AnOperation.empty() && !SameText(AnOperation, u"open") && !Explore) {
    return SE_ERR_NOASSOC;
  }
  if (FFileName.empty()) {
    return SE_ERR_FNF;
  }
  if (IsURLText(FFileName)) {
    const QUrl Url(QString::fromStdU16String(FFileName), QUrl::StrictMode);
    if (!Url.isValid()) {
      return SE_ERR_FNF;
    }
    return OpenOnDesktop(Url) ? LaunchSucceeded : SE_ERR_NOASSOC;
  }

  const std::string Folder = ToUtf8(FStartDir);
  if (!Folder.empty()) {
    struct stat Info {};
    if (stat(Folder.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode)) {
      return SE_ERR_PNF;
    }
  }
  const std::string Name = ToUtf8(FFileName);
  std::string Path;
  if (Name[0] == '/') {
    Path = Name;
  } else {
    const std::string Base = Folder.empty() ? CurrentFolder() : Folder;
    Path = Base + "/" + Name;
    struct stat Info {};
    // Only a bare name is searched in PATH, and only when the start folder (or the current one)
    // has no such entry. If the search fails too, Path keeps the folder's name and the stat below
    // reports the error.
    if (Name.find('/') == std::string::npos && stat(Path.c_str(), &Info) != 0) {
      const std::string Found = SearchPath(Name);
      if (!Found.empty()) {
        Path = Found;
      }
    }
  }
  struct stat Info {};
  if (stat(Path.c_str(), &Info) != 0) {
    return ErrnoToLaunchCode(errno, Path);
  }

  // A file that is not executable, a folder, or a program while FAllowPrograms is off or the
  // operation is "explore" goes to the desktop instead.
  if (FAllowPrograms && !Explore && IsExecutableFile(Path)) {
    // The program gets its name as the caller gave it as argument 0, not the path found for it.
    std::vector<std::string> Args{Name};
    for (const UString& Arg : SplitCommandLine(FStartParams)) {
      Args.push_back(ToUtf8(Arg));
    }
    pid_t Pid = -1;
    if (const int Error = Spawn(Path, Args, Folder, Pid); Error != 0) {
      return ErrnoToLaunchCode(Error, Path);
    }
    if (APid != nullptr) {
      *APid = Pid;
    } else {
      ReapInBackground(Pid);
    }
    return LaunchSucceeded;
  }
  return OpenOnDesktop(QUrl::fromLocalFile(QString::fromStdString(Path))) ? LaunchSucceeded
                                                                          : SE_ERR_NOASSOC;
}

bool TTesselFileLauncher::Execute() {
  return Execute(u"");
}

bool TTesselFileLauncher::Execute(UStringView AnOperation) {
  const std::uint32_t Code = Launch(AnOperation, nullptr);
  return Code > 32 || Fail(Code);
}

// Returns false on failure without going through Fail, so it does not throw even when
// FThrowException is set. A URL or document opened by the desktop returns true, but there is no
// child to wait for and FOnExitProcess is not called.
bool TTesselFileLauncher::ExecuteAndWait() {
  if (IsWaiting()) {
    return false;
  }
  // An earlier wait may be over while its thread object still exists; it is joined and freed
  // before a new one replaces it.
  StopWaiting();
  pid_t Pid = -1;
  if (Launch(u"", &Pid) <= 32) {
    return false;
  }
  if (Pid > 0) {
    FWaitThread = std::make_unique<TTesselFileLauncherWaitThread>(*this, Pid);
  }
  return true;
}

bool TTesselFileLauncher::IsWaiting() const {
  return FWaitThread != nullptr && !FWaitThread->Terminated();
}

// Ends the waiting, not the child: a program still running goes on and is reaped in the background
// by the wait thread's destructor.
void TTesselFileLauncher::StopWaiting() {
  if (FWaitThread != nullptr) {
    FWaitThread->Terminate();
    FWaitThread->WaitFor();
    FWaitThread.reset();
  }
}

void TTesselFileLauncher::DeliverExit(std::uint32_t AnExitCode) {
  // With an application the handler runs later from the event loop, so the wait thread does not
  // block on it. Without one it runs directly in the wait thread.
  if (QCoreApplication::instance() != nullptr) {
    QMetaObject::invokeMethod(
        FContext.get(),
        [this, AnExitCode] {
          if (FOnExitProcess) {
            FOnExitProcess(*this, AnExitCode);
          }
        },
        Qt::QueuedConnection);
  } else if (FOnExitProcess) {
    FOnExitProcess(*this, AnExitCode);
  }
}

// --- Wait thread --------------------------------------------------------------------

TTesselFileLauncherWaitThread::TTesselFileLauncherWaitThread(TTesselFileLauncher& AOwner,
                                                             pid_t AProcess)
    : FOwner(AOwner), FProcess(AProcess), FWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Started in the body, when the members named in the initialiser list are ready for Execute to
  // use.
  FThread = std::thread([this] { Execute(); });
}

TTesselFileLauncherWaitThread::~TTesselFileLauncherWaitThread() {
  Terminate();
  WaitFor();
  // FReaped is read after the join, so the thread can no longer change it. A second waitpid for a
  // reaped child could hit an unrelated process that got the same pid.
  if (!FReaped) {
    ReapInBackground(FProcess);
  }
  if (FWakeFd >= 0) {
    close(FWakeFd);
  }
}

void TTesselFileLauncherWaitThread::Terminate() {
  // The flag is set before the write, so the thread finds it set when the event wakes its poll.
  FTerminated.store(true);
  if (FWakeFd >= 0) {
    const std::uint64_t One = 1;
    [[maybe_unused]] const ssize_t Written = write(FWakeFd, &One, sizeof One);
  }
}

void TTesselFileLauncherWaitThread::WaitFor() {
  if (FThread.joinable()) {
    FThread.join();
  }
}

void TTesselFileLauncherWaitThread::Execute() {
  // A process descriptor wakes the wait the moment the child ends; without one
  // (an old kernel) the thread looks every 100 ms.
  const int ProcessFd = static_cast<int>(syscall(SYS_pidfd_open, FProcess, 0));
  while (!FTerminated.load() && !QCoreApplication::closingDown()) {
    // poll ignores a negative descriptor, so without FWakeFd the thread still notices the flag, at
    // the next timeout.
    pollfd Fds[2] = {{FWakeFd, POLLIN, 0}, {ProcessFd, POLLIN, 0}};
    const int Count = ProcessFd >= 0 ? 2 : 1;
    // The timeout of 1000 ms also bounds how long the thread takes to see closingDown(), which
    // wakes no descriptor.
    if (poll(Fds, static_cast<nfds_t>(Count), ProcessFd >= 0 ? 1000 : 100) < 0 && errno != EINTR) {
      break;
    }
    if (FTerminated.load()) {
      break;
    }
    int Status = 0;
    // WNOHANG returns 0 while the child runs, so a timeout or a wake-up without an exit just goes
    // round again.
    const pid_t Result = waitpid(FProcess, &Status, WNOHANG);
    if (Result == FProcess) {
      FReaped = true;
      // Set before the delivery, so IsWaiting() is already false when the handler runs and the
      // handler's check of it sees a finished wait.
      FTerminated.store(true);
      // A child ended by a signal reports 128 plus the signal's number, as shells do: SIGKILL (9)
      // gives 137, while a normal exit(3) gives 3.
      const std::uint32_t ExitCode = WIFEXITED(Status)
                                         ? static_cast<std::uint32_t>(WEXITSTATUS(Status))
                                         : 128u + static_cast<std::uint32_t>(WTERMSIG(Status));
      FOwner.DeliverExit(ExitCode);
      break;
    }
    if (Result < 0 && errno != EINTR) {
      // Someone else reaped it: there is no exit code to report, and nothing
      // left to wait for.
      FReaped = true;
      FTerminated.store(true);
      break;
    }
  }
  if (ProcessFd >= 0) {
    close(ProcessFd);
  }
}

} // namespace velora
