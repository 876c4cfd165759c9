// The backup collector: deletes the "*.backup" files that saves with backups
// leave directly in the data folder once they are old enough.
//
// A thread runs one pass at once when the collector starts and then one every
// 8 640 000 ms (2 hours 24 minutes) until it is stopped. A pass lists the
// entries of the folder itself (not its subfolders; names that begin with a
// dot are skipped) that match "*.backup" and deletes each that is a regular
// file (a link, a folder or anything else named so is left alone) whose last
// write lies at least BackupLifetime whole days before the local time stamp;
// a file dated in the future is kept. The names come from the folder's own
// listing and are joined to the folder, so a pass never reaches outside it.
// A file that cannot be deleted is logged as a warning ("Backup %s not
// deleted: %s", in "Velora.Server.Backups") and the pass goes on; any other
// failure (a missing folder) ends the pass quietly and the next one tries
// again.
//
// Locks: the collector's own lock (a leaf) guards Start and Stop and each
// file's check and deletion, so Stop takes effect between two files; Stop
// waits for the thread without holding it. The clock and the waits come from
// a timer that tests replace.
#pragma once

#include "foundation/TesselSyncObjs.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselText.h"
#include "foundation/TesselUDPServer.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace velora {

// The namespace of the collector's log entries.
inline constexpr char16_t BackupCollectorLogNamespace[] = u"Velora.Server.Backups";

// Where the collector's thread takes its time from.
class TVeloraBackupGCTimer {
public:
  virtual ~TVeloraBackupGCTimer() = default;
  // The local time stamp the files' ages are measured against.
  virtual TDateTime Now() const = 0;
  // Waits up to ATimeout ms for AnInterval (wrSignaled) or AnAbort
  // (wrAborted); wrTimeout when neither came.
  virtual TTesselWaitResult Wait(TTesselEvent& AnInterval, TTesselEvent& AnAbort,
                                 std::uint32_t ATimeout) const = 0;
};
// The local clock and real waits.
const TVeloraBackupGCTimer& SystemBackupGCTimer();

class TVeloraBackupGC;

class TVeloraBackupGCThread final : public TTesselThread {
public:
  static constexpr std::uint32_t Interval = 8640000; // ms

  // Copies the collector's folder, lifetime and timer; starts at once.
  explicit TVeloraBackupGCThread(TVeloraBackupGC& ABackupGC);
  // Ends and waits for the thread.
  ~TVeloraBackupGCThread() override;

  // Sets the abort signal: the wait in progress ends and the thread with it.
  void Abort() { FAbortSignal.SetEvent(); }

protected:
  void Execute() override;

private:
  void CleanUp();
  // Under the collector's lock: deletes the entry when it is an old enough
  // regular file.
  void Collect(const UString& AName);

  TVeloraBackupGC& FBackupGC;
  std::uint32_t FBackupLifetime;
  UString FWorkspaceFolder;
  const TVeloraBackupGCTimer& FTimer;
  TTesselEvent FIntervalSignal{false, true};
  TTesselEvent FAbortSignal{false, false};
};

class TVeloraBackupGC : public TTesselSynchronized {
public:
  // No thread yet. The timer must outlive the collector.
  TVeloraBackupGC(UString AWorkspaceFolder, std::uint32_t ABackupLifetime,
                  const TVeloraBackupGCTimer& ATimer = SystemBackupGCTimer());
  // Stops.
  ~TVeloraBackupGC() override;

  // Whether a thread exists.
  bool IsActive() const noexcept { return FActive.load(); }
  // When inactive: creates the thread (its first pass runs at once).
  void Start();
  // When active: aborts the thread, waits for it and frees it.
  void Stop();

  std::uint32_t BackupLifetime() const noexcept { return FBackupLifetime; }
  const UString& WorkspaceFolder() const noexcept { return FWorkspaceFolder; }
  const TVeloraBackupGCTimer& Timer() const noexcept { return FTimer; }
  // The passes that have run since the collector was made.
  std::int32_t PassCount() const noexcept { return FPassCount.load(); }
  // A Stop has begun: the pass in progress ends before its next file, even
  // while Stop still waits for the lock.
  bool StopRequested() const noexcept { return FStopRequested.load(); }

private:
  friend class TVeloraBackupGCThread;

  std::unique_ptr<TVeloraBackupGCThread> FBackupGCThread;
  std::uint32_t FBackupLifetime;
  UString FWorkspaceFolder;
  const TVeloraBackupGCTimer& FTimer;
  std::atomic<bool> FActive{false};
  std::atomic<std::int32_t> FPassCount{0};
  std::atomic<bool> FStopRequested{false};
};

} // namespace velora
