/*
 * Runs a background thread that wakes at intervals and removes aged backup files from one folder.
 * TVeloraBackupGC owns the thread and gives it the folder, the lifetime and the timer. Execute
 * alternates between waiting and CleanUp, which passes the listed names to Collect for the check
 * and the deletion. Both classes share the collector's lock, its stop flag and its pass count.
 * Stop raises the flag, signals the thread under the lock and then waits for it unlocked.
 */
#include "server/VELBackupCollector.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselSystemInfo.h"

#include <cmath>
#include <filesystem>

namespace velora {

namespace {

class TSystemBackupGCTimer final : public TVeloraBackupGCTimer {
public:
  TDateTime Now() const override { return TTesselSystemInfo::GetLocalTimeStamp(); }
  TTesselWaitResult Wait(TTesselEvent& AnInterval, TTesselEvent& AnAbort,
                         std::uint32_t ATimeout) const override {
    return AnInterval.WaitFor(ATimeout, AnAbort);
  }
};

constexpr std::int64_t DayMilliseconds = 86400000;

std::int64_t Milliseconds(TDateTime AValue) {
  // A TDateTime counts days, so 1.5 becomes 129600000. Whole milliseconds let the age be computed
  // and compared in integers.
  return std::llround(AValue * static_cast<double>(DayMilliseconds));
}

UString ExceptionMessage(const std::exception& E) {
  if (const auto* Own = dynamic_cast<const Exception*>(&E)) {
    return Own->Message();
  }
  return FromUtf8(E.what());
}

} // namespace

const TVeloraBackupGCTimer& SystemBackupGCTimer() {
  // Built on first use and kept until the process ends, since collectors and threads hold only a
  // reference to it.
  static const TSystemBackupGCTimer Timer;
  return Timer;
}

// --- Thread -----------------------------------------------------------------------------------

TVeloraBackupGCThread::TVeloraBackupGCThread(TVeloraBackupGC& ABackupGC)
    : FBackupGC(ABackupGC), FBackupLifetime(ABackupGC.FBackupLifetime),
      FWorkspaceFolder(ABackupGC.FWorkspaceFolder), FTimer(ABackupGC.FTimer) {
  Start(); // the class is final: everything Execute uses is there
}

TVeloraBackupGCThread::~TVeloraBackupGCThread() {
  // The thread uses this object's members, so it must have ended before they are destroyed.
  // Without Abort, WaitFor could block for the rest of the interval.
  Abort();
  Terminate();
  WaitFor();
}

void TVeloraBackupGCThread::Execute() {
  for (;;) {
    const TTesselWaitResult Result = FTimer.Wait(FIntervalSignal, FAbortSignal, Interval);
    // A signalled interval and a timeout both lead to a pass.
    if (Result == TTesselWaitResult::wrAborted || Terminated()) {
      return;
    }
    CleanUp();
  }
}

void TVeloraBackupGCThread::CleanUp() {
  try {
    TTesselFileEnumerator Enumerator(FWorkspaceFolder);
    Enumerator.SetSearchPattern(u"*.backup");
    Enumerator.SetOnNextFile([this](TTesselFileEnumerator& Sender, TTesselAbstractFile& AFile) {
      if (Terminated() || FBackupGC.StopRequested()) {
        Sender.Abort();
        return;
      }
      Collect(AFile.Name());
    });
    Enumerator.Execute(nullptr);
  } catch (const std::exception&) {
    // A missing folder or a time that cannot be read: the next pass tries again.
  }
  // Passes that were aborted or failed count too.
  ++FBackupGC.FPassCount;
}

void TVeloraBackupGCThread::Collect(const UString& AName) {
  const TVeloraBackupGC::TGuard Guard(FBackupGC);
  // The name is one entry of the folder's listing: joined, it names that
  // entry and nothing outside the folder.
  const UString Path = TTesselFilePath::CombineConfined(FWorkspaceFolder, AName);
  std::error_code Error;
  // Looks at the entry itself, so a link to a regular file does not pass as one. The error code
  // replaces an exception.
  const std::filesystem::file_status Status = std::filesystem::symlink_status(ToUtf8(Path), Error);
  if (Error || !std::filesystem::is_regular_file(Status)) {
    return; // a folder, a link or anything else named so is not a backup to delete
  }
  const std::int64_t Age =
      Milliseconds(FTimer.Now()) - Milliseconds(TTesselFileSystem::GetLastWriteTime(Path));
  // The division drops the started day: with a lifetime of 3, an age of 259199999 ms gives 2 and
  // the file stays, while 259200000 gives 3 and it goes. A negative age needs its own test,
  // because -1 / 86400000 is 0 and would pass with a lifetime of 0.
  if (Age < 0 || Age / DayMilliseconds < static_cast<std::int64_t>(FBackupLifetime)) {
    return;
  }
  try {
    TTesselFileSystem::DeleteFile(Path, false, 0);
  } catch (const std::exception& E) {
    LogManager().AddEntry(TTesselLogEventType::letWarning,
                          Format(u"Backup %s not deleted: %s", {Path, ExceptionMessage(E)}),
                          BackupCollectorLogNamespace);
  }
}

// --- Collector --------------------------------------------------------------------------------

TVeloraBackupGC::TVeloraBackupGC(UString AWorkspaceFolder, std::uint32_t ABackupLifetime,
                                 const TVeloraBackupGCTimer& ATimer)
    : FBackupLifetime(ABackupLifetime), FWorkspaceFolder(std::move(AWorkspaceFolder)),
      FTimer(ATimer) {}

TVeloraBackupGC::~TVeloraBackupGC() {
  Stop();
}

void TVeloraBackupGC::Start() {
  const TGuard Guard(*this);
  if (FBackupGCThread) {
    return;
  }
  // Must come before the thread is created: it starts in its constructor, and a flag left from an
  // earlier Stop would abort its first pass.
  FStopRequested = false;
  FBackupGCThread = std::make_unique<TVeloraBackupGCThread>(*this);
  FActive = true;
}

void TVeloraBackupGC::Stop() {
  if (!FActive) {
    return;
  }
  FStopRequested = true;
  std::unique_ptr<TVeloraBackupGCThread> Thread;
  {
    const TGuard Guard(*this);
    // Two calls can pass the unlocked test above; the later one finds the thread already taken.
    if (!FBackupGCThread) {
      return;
    }
    FBackupGCThread->Abort();
    FBackupGCThread->Terminate();
    Thread = std::move(FBackupGCThread);
    FActive = false;
  }
  // Without the lock: a pass about to check its next file takes it, sees the
  // end and finishes.
  Thread->WaitFor();
}

} // namespace velora
