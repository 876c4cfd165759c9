// The background saver of a data storage: a thread that writes the document
// to its file whenever it is asked to, so the threads that change the
// document never wait for the disk.
//
// One save: under the storage's read lock, the document goes into a memory
// snapshot (binary image and change log; Modified := false: the image holds
// also what classes keep beyond the binary form, so the file is the one a
// direct save of the document writes); outside the lock
// a new storage of the document's class (RegisterDataStorageClass) takes the
// snapshot, the document's file format and its CreateBackups, and is saved
// by its SaveToFile to the document's FileName (backups and the atomic
// replace apply). So the lock is held only while the document is serialised
// into memory. For a class without a registered factory the document's own
// form of its FileFormat is made under the lock and written the same way,
// without SaveToFile and its hooks.
//
// Requests fold: however many arrive while a save runs or before the thread
// wakes, they give one further save. A failed save is logged (letError in
// DataStorageLogNamespace), the document is marked modified again and the
// save is tried again after a delay that doubles from FirstRetryDelay up to
// MaxRetryDelay; requests that arrive meanwhile wait for it. Stopping runs a
// save that is still pending (also one waiting for its retry) before the
// thread ends.
//
// The read lock is waited for in steps of LockStep ms that look at whether
// the thread is being stopped: once it is, the wait ends after StopLockWait
// ms at the latest, the save is given up and that is logged. So a stop can
// never deadlock with a thread that holds the storage's lock (or waits for
// its write lock) while it stops the saver.
#pragma once

#include "foundation/TesselSyncObjs.h"
#include "foundation/TesselUDPServer.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace velora {

class TTesselDataStorage;

class TTesselDataStorageBackgroundSaverThread : public TTesselThread {
public:
  static constexpr std::uint32_t WaitInterval = 1000;
  static constexpr std::uint32_t LockStep = 50;
  static constexpr std::uint32_t DefaultStopLockWait = 2000;
  static constexpr std::uint32_t DefaultFirstRetryDelay = 1000;
  static constexpr std::uint32_t DefaultMaxRetryDelay = 60000;

  // Not started; the storage stays the caller's and must outlive the thread.
  explicit TTesselDataStorageBackgroundSaverThread(TTesselDataStorage& AStorage);
  // Stops the thread (running a pending save) and waits for it.
  ~TTesselDataStorageBackgroundSaverThread() override;

  // Auto-reset, initially not signalled. Setting it alone wakes the thread;
  // RequestSave also marks a save as wanted.
  TTesselEvent& Signal() noexcept { return FSignal; }
  TTesselDataStorage& Storage() const noexcept { return FStorage; }
  // A save is wanted: marked, then the signal set.
  void RequestSave();
  // Whether a save is wanted and not yet under way.
  bool SavePending() const noexcept { return FPending.load(); }

  // The saves done and failed so far (for diagnostics and tests).
  std::int64_t SaveCount() const noexcept { return FSaveCount.load(); }
  std::int64_t FailureCount() const noexcept { return FFailureCount.load(); }

  // Take effect with the next failure or stop.
  void SetRetryDelays(std::uint32_t AFirst, std::uint32_t AMax) noexcept {
    AFirst = AFirst == 0 ? 1 : AFirst;
    FFirstRetryDelay.store(AFirst);
    FMaxRetryDelay.store(AMax < AFirst ? AFirst : AMax);
  }
  void SetStopLockWait(std::uint32_t AValue) noexcept { FStopLockWait.store(AValue); }

protected:
  void Execute() override;
  void TerminatedSet() override { FSignal.SetEvent(); }

private:
  using TClock = std::chrono::steady_clock;
  // While it lives, the saves that AWriter makes on this thread (nil: the
  // document's form written without a copy) are the document's own for its
  // watchers.
  class TSaveFor {
  public:
    TSaveFor(const TTesselDataStorage& ADocument, const TTesselDataStorage* AWriter) noexcept;
    ~TSaveFor();
    TSaveFor(const TSaveFor&) = delete;
    TSaveFor& operator=(const TSaveFor&) = delete;

  private:
    const TTesselDataStorage* FDocument;
    const TTesselDataStorage* FWriter;
  };

  // One save; false when it failed or was given up.
  bool SaveOnce();
  // The read lock, in steps; false when the thread is being stopped and the
  // lock did not come free within the stop's wait.
  bool AcquireReadLock();
  void Failed(const UString& AFileName, UStringView AReason);

  TTesselDataStorage& FStorage;
  TTesselEvent FSignal{false, false};
  std::atomic<bool> FPending{false};
  std::atomic<std::int64_t> FSaveCount{0};
  std::atomic<std::int64_t> FFailureCount{0};
  std::atomic<std::uint32_t> FFirstRetryDelay{DefaultFirstRetryDelay};
  std::atomic<std::uint32_t> FMaxRetryDelay{DefaultMaxRetryDelay};
  std::atomic<std::uint32_t> FStopLockWait{DefaultStopLockWait};
  // The thread's own: the delay before the next try after failures, 0 after
  // a success, and when that try is due.
  std::uint32_t FRetryDelay = 0;
  TClock::time_point FRetryAt{};
  bool FLockGivenUp = false;
};

// --- The process's own saves of a file ------------------------------------------------------

// What a file name shows: the file's device and inode, its size and its last
// write. A rename keeps all four, so what a save reads from its new file
// before putting it in place is what the name shows afterwards.
struct TTesselDataFileSignature {
  bool Exists = false;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t LastWrite = 0; // ns since the epoch
  bool operator==(const TTesselDataFileSignature&) const = default;
};

// What AFileName shows now; Exists is false when it cannot be read.
TTesselDataFileSignature DataFileSignature(UStringView AFileName);

// Told of one storage's saves to one file by this process: FileReplacing
// with the new file's signature before the rename that makes it visible,
// FileReplaced after the rename with whether it happened (when not, the name
// still shows what it showed before). Both come on the saving thread while
// it holds the file's save turn, so the saves of one file are told one after
// the other. They must not save a storage or take any lock but a leaf.
class TTesselDataFileWatcher {
public:
  virtual void FileReplacing(const TTesselDataFileSignature& ANew) noexcept = 0;
  virtual void FileReplaced(const TTesselDataFileSignature& ANew, bool Done) noexcept = 0;

protected:
  ~TTesselDataFileWatcher() = default;
};

// AWatcher is told of AStorage's saves to AFileName (by its full path) from
// now on. Once UnwatchDataFile has returned, no call to it runs or follows.
void WatchDataFile(const TTesselDataStorage& AStorage, UStringView AFileName,
                   TTesselDataFileWatcher& AWatcher);
void UnwatchDataFile(TTesselDataFileWatcher& AWatcher);

} // namespace velora
