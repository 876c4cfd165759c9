// Synchronisation objects.
//
// Critical sections, events, semaphores and mutexes with the semantics of the
// kernel objects the system was designed around (re-entrant sections, manual and
// auto-reset events with PulseEvent, counted semaphores, owned and re-entrant
// mutexes that report abandonment), one result type for every wait, the
// many-readers/one-writer lock that guards every data storage, and a base class
// that carries its own lock. Everything is built on the standard primitives;
// nothing here is shared between processes, so the names the constructors take
// are kept as plain data only (nothing opens an object by name).
//
// Time-outs are unsigned milliseconds; INFINITE (all bits set) waits without limit.
#pragma once

#include "foundation/TesselExceptions.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace velora {

// The result of every wait.
enum class TTesselWaitResult : std::uint8_t {
  wrSignaled = 0,  // the object was obtained or signalled
  wrTimeout = 1,   // the time ran out
  wrAbandoned = 2, // a mutex was obtained whose owner ended without releasing it
  wrAborted = 3,   // the abort event given to the wait was signalled first
};

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

VELORA_DECLARE_EXCEPTION(ETesselEventError, ETesselWin32Error);
VELORA_DECLARE_EXCEPTION(ETesselSemaphoreError, ETesselWin32Error);
VELORA_DECLARE_EXCEPTION(ETesselMutexError, ETesselWin32Error);

namespace detail {
class TWaitObject;
class TEventCore;
class TSemaphoreCore;
class TMutexCore;
} // namespace detail

// --- Critical section --------------------------------------------------------------

// A lock that the thread holding it may enter again; each Enter needs its Leave.
class TTesselCriticalSection {
public:
  TTesselCriticalSection() = default;
  TTesselCriticalSection(const TTesselCriticalSection&) = delete;
  TTesselCriticalSection& operator=(const TTesselCriticalSection&) = delete;

  void Enter();
  // True when the section was entered without waiting (always for the holder).
  bool TryEnter();
  // A Leave by a thread that does not hold the section changes nothing.
  void Leave();

  // BasicLockable, for std::scoped_lock and std::condition_variable_any.
  void lock() { Enter(); }
  bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

private:
  std::mutex FMutex;
  // Only the holder ever finds its own id here, so relaxed reads are enough.
  std::atomic<std::thread::id> FOwner{};
  std::uint32_t FRecursion = 0; // touched by the holder only
};

class TTesselCriticalSectionGuard {
public:
  explicit TTesselCriticalSectionGuard(TTesselCriticalSection& ASection) : FSection(ASection) {
    FSection.Enter();
  }
  ~TTesselCriticalSectionGuard() { FSection.Leave(); }
  TTesselCriticalSectionGuard(const TTesselCriticalSectionGuard&) = delete;
  TTesselCriticalSectionGuard& operator=(const TTesselCriticalSectionGuard&) = delete;

private:
  TTesselCriticalSection& FSection;
};

// --- Event -----------------------------------------------------------------------------

class TTesselEvent {
public:
  // A manual-reset event stays signalled until ResetEvent; an auto-reset event
  // lets exactly one wait through per SetEvent.
  TTesselEvent(bool AManualReset, bool AInitialState, UString AName = UString());
  ~TTesselEvent();
  TTesselEvent(const TTesselEvent&) = delete;
  TTesselEvent& operator=(const TTesselEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  // Releases the waits in progress at this moment (all of them for a manual-reset
  // event, the oldest for an auto-reset one) and leaves the event reset.
  void PulseEvent();

  TTesselWaitResult WaitFor(std::uint32_t ATimeout);
  // Waits for whichever comes first; the own event wins when both are signalled.
  TTesselWaitResult WaitFor(std::uint32_t ATimeout, TTesselEvent& AAbortSignal);

  bool ManualReset() const noexcept { return FManualReset; }
  const UString& Name() const noexcept { return FName; }

private:
  friend class TTesselSemaphore;
  friend std::size_t SyncWaiterCount(const TTesselEvent&);
  std::unique_ptr<detail::TEventCore> FCore;
  bool FManualReset;
  UString FName;
};

// --- Semaphore ---------------------------------------------------------------------------

class TTesselSemaphore {
public:
  // Counts outside 0 <= AInitialCount <= AMaxCount, AMaxCount >= 1 give an unusable
  // semaphore: its first Aquire raises, as a failed creation did.
  TTesselSemaphore(std::int32_t AInitialCount, std::int32_t AMaxCount, UString AName = UString());
  ~TTesselSemaphore();
  TTesselSemaphore(const TTesselSemaphore&) = delete;
  TTesselSemaphore& operator=(const TTesselSemaphore&) = delete;

  // Takes one unit.
  TTesselWaitResult Aquire(std::uint32_t ATimeOut);
  TTesselWaitResult Aquire(std::uint32_t ATimeOut, TTesselEvent& AAbortSignal);
  // Returns units; the result is the count before the release. A release that would
  // pass the maximum (or a count below 1) is refused, changes nothing and returns
  // the present count.
  std::int32_t Release(std::int32_t AReleaseCount);

  std::int32_t MaxCount() const noexcept { return FMaxCount; }
  const UString& Name() const noexcept { return FName; }

private:
  friend class TTesselReadWriteMutex;
  friend std::size_t SyncWaiterCount(const TTesselSemaphore&);
  // Takes ACount units, each wait without limit, grabbing what is free at once.
  void AquireUnits(std::int32_t ACount);
  std::unique_ptr<detail::TSemaphoreCore> FCore;
  std::int32_t FMaxCount;
  UString FName;
};

class TTesselSemaphoreGuard {
public:
  explicit TTesselSemaphoreGuard(TTesselSemaphore& ASemaphore, std::uint32_t ATimeOut = INFINITE)
      : FSemaphore(ASemaphore), FResult(ASemaphore.Aquire(ATimeOut)) {}
  ~TTesselSemaphoreGuard() {
    if (Held()) {
      FSemaphore.Release(1);
    }
  }
  TTesselSemaphoreGuard(const TTesselSemaphoreGuard&) = delete;
  TTesselSemaphoreGuard& operator=(const TTesselSemaphoreGuard&) = delete;

  TTesselWaitResult Result() const noexcept { return FResult; }
  bool Held() const noexcept { return FResult == TTesselWaitResult::wrSignaled; }

private:
  TTesselSemaphore& FSemaphore;
  TTesselWaitResult FResult;
};

// --- Mutex -------------------------------------------------------------------------------

// Owned by the thread that obtained it and re-entrant for it. When the owning
// thread ends without releasing, the mutex is abandoned: the next wait obtains it
// and reports wrAbandoned.
class TTesselMutex {
public:
  explicit TTesselMutex(UString AName = UString());
  TTesselMutex(bool AInitialOwner, UString AName);
  ~TTesselMutex();
  TTesselMutex(const TTesselMutex&) = delete;
  TTesselMutex& operator=(const TTesselMutex&) = delete;

  // wrSignaled and wrAbandoned both mean the calling thread now owns the mutex.
  TTesselWaitResult Aquire(std::uint32_t ATimeOut);
  // A release by a thread that does not own the mutex changes nothing.
  void Release();

  const UString& Name() const noexcept { return FName; }

private:
  friend std::size_t SyncWaiterCount(const TTesselMutex&);
  // Shared with the per-thread list of owned mutexes, which outlives nothing it
  // must not: a thread that ends marks what it still owns as abandoned.
  std::shared_ptr<detail::TMutexCore> FCore;
  UString FName;
};

class TTesselMutexGuard {
public:
  explicit TTesselMutexGuard(TTesselMutex& AMutex, std::uint32_t ATimeOut = INFINITE)
      : FMutex(AMutex), FResult(AMutex.Aquire(ATimeOut)) {}
  ~TTesselMutexGuard() {
    if (Held()) {
      FMutex.Release();
    }
  }
  TTesselMutexGuard(const TTesselMutexGuard&) = delete;
  TTesselMutexGuard& operator=(const TTesselMutexGuard&) = delete;

  TTesselWaitResult Result() const noexcept { return FResult; }
  bool Held() const noexcept {
    return FResult == TTesselWaitResult::wrSignaled || FResult == TTesselWaitResult::wrAbandoned;
  }

private:
  TTesselMutex& FMutex;
  TTesselWaitResult FResult;
};

// --- Many readers, one writer ------------------------------------------------------------

// A semaphore holds one unit per possible concurrent reader; a reader holds one
// unit, a writer all of them. The mutex only orders writers against each other
// while they collect units. The lock records no holders and cannot be upgraded:
// a thread holding a read lock must not ask for the write lock, and no thread may
// hold more read locks than MaxReaderCount.
class TTesselReadWriteMutex {
public:
  // Storages use 10 readers. Without names the two objects stay unnamed: nothing
  // opens them by name, so no unique names are made for them.
  explicit TTesselReadWriteMutex(std::int32_t AMaxReaderCount = 10);
  TTesselReadWriteMutex(std::int32_t AMaxReaderCount, UString AMutexName, UString ASemaphoreName);
  ~TTesselReadWriteMutex();
  TTesselReadWriteMutex(const TTesselReadWriteMutex&) = delete;
  TTesselReadWriteMutex& operator=(const TTesselReadWriteMutex&) = delete;

  // The read lock is held only when the result is wrSignaled.
  TTesselWaitResult BeginRead(std::uint32_t ATimeout);
  void EndRead();
  // The time-out bounds only the wait for the writers' mutex; the write lock is
  // held only when the result is wrSignaled.
  TTesselWaitResult BeginWrite(std::uint32_t ATimeout);
  void EndWrite();

  std::int32_t MaxReaderCount() const noexcept { return FSemaphore->MaxCount(); }
  const UString& MutexName() const noexcept { return FMutex->Name(); }
  const UString& SemaphoreName() const noexcept { return FSemaphore->Name(); }

private:
  friend std::size_t SyncWaiterCount(const TTesselReadWriteMutex&);
  std::unique_ptr<TTesselMutex> FMutex;
  std::unique_ptr<TTesselSemaphore> FSemaphore;
};

class TTesselReadGuard {
public:
  explicit TTesselReadGuard(TTesselReadWriteMutex& ALock, std::uint32_t ATimeout = INFINITE)
      : FLock(ALock), FResult(ALock.BeginRead(ATimeout)) {}
  ~TTesselReadGuard() {
    if (Held()) {
      FLock.EndRead();
    }
  }
  TTesselReadGuard(const TTesselReadGuard&) = delete;
  TTesselReadGuard& operator=(const TTesselReadGuard&) = delete;

  TTesselWaitResult Result() const noexcept { return FResult; }
  bool Held() const noexcept { return FResult == TTesselWaitResult::wrSignaled; }

private:
  TTesselReadWriteMutex& FLock;
  TTesselWaitResult FResult;
};

class TTesselWriteGuard {
public:
  explicit TTesselWriteGuard(TTesselReadWriteMutex& ALock, std::uint32_t ATimeout = INFINITE)
      : FLock(ALock), FResult(ALock.BeginWrite(ATimeout)) {}
  ~TTesselWriteGuard() {
    if (Held()) {
      FLock.EndWrite();
    }
  }
  TTesselWriteGuard(const TTesselWriteGuard&) = delete;
  TTesselWriteGuard& operator=(const TTesselWriteGuard&) = delete;

  TTesselWaitResult Result() const noexcept { return FResult; }
  bool Held() const noexcept { return FResult == TTesselWaitResult::wrSignaled; }

private:
  TTesselReadWriteMutex& FLock;
  TTesselWaitResult FResult;
};

// --- Base class with its own lock ---------------------------------------------------------

class TTesselSynchronized {
public:
  TTesselSynchronized();
  virtual ~TTesselSynchronized();
  TTesselSynchronized(const TTesselSynchronized&) = delete;
  TTesselSynchronized& operator=(const TTesselSynchronized&) = delete;

protected:
  void Lock();
  void Unlock();

  // Holds the object's lock for a scope.
  class TGuard {
  public:
    explicit TGuard(TTesselSynchronized& AnObject) : FObject(AnObject) { FObject.Lock(); }
    ~TGuard() { FObject.Unlock(); }
    TGuard(const TGuard&) = delete;
    TGuard& operator=(const TGuard&) = delete;

  private:
    TTesselSynchronized& FObject;
  };

private:
  std::unique_ptr<TTesselCriticalSection> FCriticalSection;
};

// For diagnostics and tests: how many waits are in progress on an object (for the
// read-write lock: on its reader units), not counting waits already satisfied.
std::size_t SyncWaiterCount(const TTesselEvent& AnEvent);
std::size_t SyncWaiterCount(const TTesselSemaphore& ASemaphore);
std::size_t SyncWaiterCount(const TTesselMutex& AMutex);
std::size_t SyncWaiterCount(const TTesselReadWriteMutex& ALock);

} // namespace velora
