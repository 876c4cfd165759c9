// Opening a file, program or URL, and waiting for a started program.
//
// What the shell once decided, decided here:
// - a URL (a scheme of two or more characters before the first ":", such as
//   "https:" or "mailto:") and a document (anything that is not an executable
//   regular file) go to the desktop (`QDesktopServices`), which picks the
//   application; the desktop reports no process, so nothing can be waited for;
// - a program (an executable regular file; a bare name is also looked up in
//   PATH) is started by posix_spawn with an argument vector: the file name,
//   then `StartParams` split as a Windows command line splits it. No shell
//   ever sees the parameters.
// Failures carry the shell's result codes with their texts (errno mapped onto
// them); the show mode has no counterpart for programs here and is kept only
// as a property.
//
// The wait thread of `ExecuteAndWait` owns the child: it reaps it and reports
// the exit code (128 + the signal number for a child ended by a signal) on the
// GUI thread. A child still running when the wait is stopped, and a child
// started by `Execute`, are handed to a reaper of their own, so none is left a
// zombie. A wait that fails (the child was reaped elsewhere) ends the thread
// without an exit code.
#pragma once

#include "foundation/TesselExceptions.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QObject;
class QUrl;

namespace velora {

// The exception the launcher raises: `ErrorCode` is the shell's result code;
// the message is "Systemfehler (Fehlercode: %d).\r\n%s" with the code and its text.
class ETesselFileLaunchError : public ETesselException {
public:
  explicit ETesselFileLaunchError(std::uint32_t AnErrorCode);
  std::string_view ClassName() const noexcept override { return "ETesselFileLaunchError"; }

  std::uint32_t ErrorCode() const noexcept { return FErrorCode; }
  const UString& ErrorMsg() const noexcept { return FErrorMsg; }

private:
  std::uint32_t FErrorCode;
  UString FErrorMsg;
};

// The shell's text of a result code: the twelve known codes, empty otherwise.
UString FileLaunchErrorMessage(std::uint32_t AnErrorCode);

enum class TTesselShowMode : std::uint8_t { smoNormal, smoMinimized, smoMaximized, smoHidden };
// The show command of a mode (SW_SHOWNORMAL 1, SW_MINIMIZE 6, SW_MAXIMIZE 3, SW_HIDE 0).
int ShowModeCommand(TTesselShowMode AMode);

class TTesselFileLauncher;
using TTesselProcessExitEvent =
    std::function<void(TTesselFileLauncher& Sender, std::uint32_t ExitCode)>;

// Opens a URL or a document on the desktop; true when the desktop took it.
using TTesselDesktopOpenHook = std::function<bool(const QUrl& AUrl)>;

class TTesselFileLauncherWaitThread;

class TTesselFileLauncher {
public:
  explicit TTesselFileLauncher(UStringView AFileName);
  TTesselFileLauncher(const TTesselFileLauncher&) = delete;
  TTesselFileLauncher& operator=(const TTesselFileLauncher&) = delete;
  // Ends a running wait first.
  ~TTesselFileLauncher();

  const UString& FileName() const noexcept { return FFileName; }
  void SetFileName(UStringView AValue) { FFileName = UString(AValue); }
  TTesselShowMode ShowMode() const noexcept { return FShowMode; }
  void SetShowMode(TTesselShowMode AValue) { FShowMode = AValue; }
  const UString& StartDir() const noexcept { return FStartDir; }
  void SetStartDir(UStringView AValue) { FStartDir = UString(AValue); }
  const UString& StartParams() const noexcept { return FStartParams; }
  void SetStartParams(UStringView AValue) { FStartParams = UString(AValue); }
  bool ThrowException() const noexcept { return FThrowException; }
  void SetThrowException(bool AValue) { FThrowException = AValue; }
  // When false, an executable file is opened on the desktop like any document
  // and never started by us (for files we did not make ourselves).
  bool AllowPrograms() const noexcept { return FAllowPrograms; }
  void SetAllowPrograms(bool AValue) { FAllowPrograms = AValue; }
  const TTesselProcessExitEvent& OnExitProcess() const noexcept { return FOnExitProcess; }
  void SetOnExitProcess(TTesselProcessExitEvent AValue) { FOnExitProcess = std::move(AValue); }

  // Opens with the default verb. True on success; else raises
  // ETesselFileLaunchError when ThrowException is set, or answers false.
  bool Execute();
  // The same with a verb: "" and "open" open; "explore" opens a folder on the
  // desktop; other verbs have no counterpart here (code 31).
  bool Execute(UStringView AnOperation);
  // Starts the file and waits for its process on a thread of its own; false at
  // once while a wait runs, and false (never raising) when the start fails. A
  // URL or document opened on the desktop answers true without a wait.
  bool ExecuteAndWait();
  bool IsWaiting() const;
  void StopWaiting();

  // Splits a command line into arguments as Windows does: blanks and tabs
  // separate; double quotes group (a doubled quote inside quotes is one
  // quote); 2n backslashes before a quote give n and the quote groups, 2n+1
  // give n and a literal quote; other backslashes are literal.
  static std::vector<UString> SplitCommandLine(UStringView ACommandLine);
  // The result code for a start that failed with AnErrno on APath.
  static std::uint32_t ErrnoToLaunchCode(int AnErrno, const std::string& APath);

  // Replaces the desktop's opener (tests); an empty hook restores it.
  static void SetDesktopOpenHook(TTesselDesktopOpenHook AHook);

private:
  friend class TTesselFileLauncherWaitThread;

  // A result code > 32 on success; the child's pid in APid for a started program.
  std::uint32_t Launch(UStringView AnOperation, pid_t* APid);
  bool Fail(std::uint32_t ACode);
  void DeliverExit(std::uint32_t AnExitCode);

  UString FFileName;
  TTesselShowMode FShowMode = TTesselShowMode::smoNormal;
  UString FStartDir;
  UString FStartParams;
  bool FThrowException = false;
  bool FAllowPrograms = true;
  std::unique_ptr<TTesselFileLauncherWaitThread> FWaitThread;
  TTesselProcessExitEvent FOnExitProcess;
  // Receives the exit reports on the GUI thread; reports still queued when the
  // launcher goes die with it.
  std::unique_ptr<QObject> FContext;
};

// Waits for one child process (see the top). Starts at once.
class TTesselFileLauncherWaitThread {
public:
  TTesselFileLauncherWaitThread(TTesselFileLauncher& AOwner, pid_t AProcess);
  ~TTesselFileLauncherWaitThread();

  void Terminate();
  bool Terminated() const noexcept { return FTerminated.load(); }
  // Waits until the thread has ended.
  void WaitFor();

private:
  void Execute();

  TTesselFileLauncher& FOwner;
  pid_t FProcess;
  bool FReaped = false; // touched by the thread, read after the join
  int FWakeFd = -1;
  std::atomic<bool> FTerminated{false};
  std::thread FThread;
};

} // namespace velora
