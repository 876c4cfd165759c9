#include "foundation/TesselSyncObjs.h"

#include "platform/Win32Errors.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <vector>

namespace velora {

namespace detail {

// How the waitable objects meet their waiters.
//
// Each object keeps its state and the list of waits in progress under its own
// std::mutex (`Lock`). A wait in progress is a `TWaitBlock` on the waiting thread's
// stack, listed with every object it waits for. An object that becomes available
// hands itself to the oldest listed wait that is not yet satisfied (or to all of
// them, for a manual-reset event) at that moment, just as the kernel satisfies
// waits when an object is signalled; that is what lets PulseEvent release exactly
// the threads that are waiting and lets a wait on two objects take only one.
//
// Lock order: an object's Lock, then a wait block's Lock. No thread ever holds the
// Locks of two objects at once, and no lock is held while a thread sleeps except
// the wait block's own, released by the condition variable.

constexpr int kPending = -2;
constexpr int kTimedOut = -1;

struct TWaitBlock {
  std::mutex Lock;
  std::condition_variable Cond;
  // Index of the object that satisfied the wait, kTimedOut, or kPending.
  int Result = kPending;
  bool Abandoned = false;
  const std::thread::id Thread = std::this_thread::get_id();
};

struct TWaiter {
  TWaitBlock* Block;
  int Index; // position of the object in that wait
};

class TWaitObject {
public:
  virtual ~TWaitObject() = default;

  // Under Lock: obtains the object for AThread when it is available now.
  virtual bool TryTake(std::thread::id AThread, bool& AAbandoned) = 0;

  std::size_t PendingWaiters() {
    std::lock_guard Guard(Lock);
    std::size_t Count = 0;
    for (const TWaiter& Waiter : Waiters) {
      std::lock_guard BlockGuard(Waiter.Block->Lock);
      if (Waiter.Block->Result == kPending) {
        ++Count;
      }
    }
    return Count;
  }

  std::mutex Lock;
  std::vector<TWaiter> Waiters; // oldest first; under Lock

protected:
  // Under Lock: satisfies the oldest wait not yet satisfied; its block, or nullptr.
  TWaitBlock* GrantOldest(bool AAbandoned = false) {
    for (const TWaiter& Waiter : Waiters) {
      if (Grant(Waiter, AAbandoned)) {
        return Waiter.Block;
      }
    }
    return nullptr;
  }
  // Under Lock: satisfies every listed wait not yet satisfied.
  void GrantAll() {
    for (const TWaiter& Waiter : Waiters) {
      Grant(Waiter, false);
    }
  }

private:
  static bool Grant(const TWaiter& AWaiter, bool AAbandoned) {
    std::lock_guard Guard(AWaiter.Block->Lock);
    if (AWaiter.Block->Result != kPending) {
      return false;
    }
    AWaiter.Block->Result = AWaiter.Index;
    AWaiter.Block->Abandoned = AAbandoned;
    // Notified under the block's lock: the waiter cannot leave (and free the block)
    // before it has taken that lock and, to unlist itself, this object's Lock.
    AWaiter.Block->Cond.notify_one();
    return true;
  }
};

// Waits until one of the objects is obtained (the first available in the given
// order wins) or the time runs out. The index of the object, or kTimedOut.
int WaitAny(TWaitObject* const* AObjects, int ACount, std::uint32_t ATimeout, bool& AAbandoned) {
  const auto Me = std::this_thread::get_id();
  AAbandoned = false;
  {
    // The common case: the first object is free and no wait needs listing.
    TWaitObject& First = *AObjects[0];
    std::lock_guard Guard(First.Lock);
    if (First.TryTake(Me, AAbandoned)) {
      return 0;
    }
    if (ATimeout == 0 && ACount == 1) {
      return kTimedOut;
    }
  }

  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeout);
  TWaitBlock Block;
  int Listed = 0; // AObjects[0, Listed) list the block
  struct TUnlist {
    TWaitObject* const* Objects;
    const int& Listed;
    TWaitBlock& Block;
    ~TUnlist() {
      for (int I = 0; I < Listed; ++I) {
        std::lock_guard Guard(Objects[I]->Lock);
        auto& List = Objects[I]->Waiters;
        List.erase(std::find_if(List.begin(), List.end(),
                                [this](const TWaiter& W) { return W.Block == &Block; }));
      }
    }
  } Unlist{AObjects, Listed, Block};

  bool Done = false;
  for (int I = 0; I < ACount && !Done; ++I) {
    TWaitObject& Object = *AObjects[I];
    std::lock_guard Guard(Object.Lock);
    std::lock_guard BlockGuard(Block.Lock);
    if (Block.Result != kPending) {
      Done = true; // an object listed earlier was handed over meanwhile
    } else if (bool Abandoned = false; Object.TryTake(Me, Abandoned)) {
      Block.Result = I;
      Block.Abandoned = Abandoned;
      Done = true;
    } else if (ATimeout != 0) {
      Object.Waiters.push_back({&Block, I});
      Listed = I + 1;
    }
  }

  std::unique_lock BlockGuard(Block.Lock);
  if (!Done && ATimeout != 0) {
    const auto Satisfied = [&Block] {
      return Block.Result != kPending;
    };
    if (ATimeout == INFINITE) {
      Block.Cond.wait(BlockGuard, Satisfied);
    } else if (!Block.Cond.wait_until(BlockGuard, Deadline, Satisfied)) {
      Block.Result = kTimedOut; // from now on no object hands itself to this wait
    }
  }
  if (Block.Result == kPending) {
    Block.Result = kTimedOut;
  }
  AAbandoned = Block.Abandoned;
  return Block.Result;
}

class TEventCore final : public TWaitObject {
public:
  TEventCore(bool AManualReset, bool AInitialState)
      : FManualReset(AManualReset), FState(AInitialState) {}

  bool TryTake(std::thread::id, bool&) override {
    if (!FState) {
      return false;
    }
    if (!FManualReset) {
      FState = false;
    }
    return true;
  }
  void Set() {
    std::lock_guard Guard(Lock);
    if (FManualReset) {
      FState = true;
      GrantAll();
    } else if (!FState && GrantOldest() == nullptr) {
      FState = true;
    }
  }
  void Reset() {
    std::lock_guard Guard(Lock);
    FState = false;
  }
  void Pulse() {
    std::lock_guard Guard(Lock);
    if (FManualReset) {
      GrantAll();
    } else {
      GrantOldest();
    }
    FState = false;
  }

private:
  const bool FManualReset;
  bool FState;
};

class TSemaphoreCore final : public TWaitObject {
public:
  TSemaphoreCore(std::int32_t AInitialCount, std::int32_t AMaxCount)
      : FValid(AMaxCount >= 1 && AInitialCount >= 0 && AInitialCount <= AMaxCount),
        FCount(FValid ? AInitialCount : 0), FMaxCount(FValid ? AMaxCount : 0) {}

  bool Valid() const noexcept { return FValid; }

  bool TryTake(std::thread::id, bool&) override {
    if (FCount == 0) {
      return false;
    }
    --FCount;
    return true;
  }
  // Takes up to ACount free units at once; how many it took.
  std::int32_t TakeUpTo(std::int32_t ACount) {
    std::lock_guard Guard(Lock);
    const std::int32_t Taken = std::min(FCount, ACount);
    FCount -= Taken;
    return Taken;
  }
  std::int32_t Release(std::int32_t ACount) {
    std::lock_guard Guard(Lock);
    const std::int32_t Previous = FCount;
    if (!FValid || ACount < 1 || ACount > FMaxCount - FCount) {
      return Previous;
    }
    FCount += ACount;
    while (FCount > 0 && GrantOldest() != nullptr) {
      --FCount;
    }
    return Previous;
  }

private:
  const bool FValid;
  std::int32_t FCount;
  const std::int32_t FMaxCount;
};

class TMutexCore final : public TWaitObject {
public:
  bool TryTake(std::thread::id AThread, bool& AAbandoned) override {
    if (FOwner == std::thread::id()) {
      FOwner = AThread;
      FRecursion = 1;
      AAbandoned = FAbandoned;
      FAbandoned = false;
      return true;
    }
    if (FOwner == AThread) {
      ++FRecursion;
      return true;
    }
    return false;
  }
  // False when AThread does not own the mutex; AFreed tells whether it let it go.
  bool Release(std::thread::id AThread, bool& AFreed) {
    std::lock_guard Guard(Lock);
    AFreed = false;
    if (FOwner != AThread) {
      return false;
    }
    if (--FRecursion == 0) {
      HandOn(false);
      AFreed = true;
    }
    return true;
  }
  // The owning thread ends: the mutex goes to the next wait, marked abandoned.
  void Abandon(std::thread::id AThread) {
    std::lock_guard Guard(Lock);
    if (FOwner == AThread) {
      HandOn(true);
    }
  }

private:
  void HandOn(bool AAbandoned) {
    FOwner = std::thread::id();
    FRecursion = 0;
    if (TWaitBlock* Next = GrantOldest(AAbandoned)) {
      FOwner = Next->Thread;
      FRecursion = 1;
    } else {
      FAbandoned = AAbandoned;
    }
  }

  std::thread::id FOwner;
  std::uint32_t FRecursion = 0;
  bool FAbandoned = false; // reported to the next thread that obtains the mutex
};

namespace {

// The mutexes the thread owns. Its destructor runs when the thread ends and
// abandons what is still owned. Entries may be stale (released meanwhile);
// Abandon checks the owner under the mutex's lock.
struct TOwnedMutexes {
  std::vector<std::shared_ptr<TMutexCore>> Items;
  ~TOwnedMutexes() {
    const auto Me = std::this_thread::get_id();
    for (const auto& Core : Items) {
      Core->Abandon(Me);
    }
  }
  void Add(const std::shared_ptr<TMutexCore>& ACore) {
    if (std::find(Items.begin(), Items.end(), ACore) == Items.end()) {
      Items.push_back(ACore);
    }
  }
  void Remove(const std::shared_ptr<TMutexCore>& ACore) {
    const auto Found = std::find(Items.begin(), Items.end(), ACore);
    if (Found != Items.end()) {
      Items.erase(Found);
    }
  }
};

thread_local TOwnedMutexes GOwnedMutexes;

} // namespace

} // namespace detail

namespace {

using detail::kTimedOut;

template <class E> [[noreturn]] void RaiseWaitError(std::uint32_t ACode) {
  platform::SetLastError(ACode);
  throw E(ACode);
}

// A failure of the underlying primitives becomes the class's error.
template <class E, class F> TTesselWaitResult GuardedWait(F&& AWait) {
  try {
    return AWait();
  } catch (const std::system_error& Error) {
    RaiseWaitError<E>(platform::MapErrno(Error.code().value()));
  }
}

TTesselWaitResult SingleResult(int AIndex, bool AAbandoned) {
  if (AIndex == kTimedOut) {
    return TTesselWaitResult::wrTimeout;
  }
  return AAbandoned ? TTesselWaitResult::wrAbandoned : TTesselWaitResult::wrSignaled;
}

// In a wait on two objects, the second is the abort signal; abandonment is
// recognised for the first only.
TTesselWaitResult PairResult(int AIndex, bool AAbandoned) {
  if (AIndex == 1) {
    return TTesselWaitResult::wrAborted;
  }
  return SingleResult(AIndex, AAbandoned);
}

} // namespace

// --- Critical section --------------------------------------------------------------

void TTesselCriticalSection::Enter() {
  const auto Me = std::this_thread::get_id();
  if (FOwner.load(std::memory_order_relaxed) == Me) {
    ++FRecursion;
    return;
  }
  FMutex.lock();
  FOwner.store(Me, std::memory_order_relaxed);
  FRecursion = 1;
}

bool TTesselCriticalSection::TryEnter() {
  const auto Me = std::this_thread::get_id();
  if (FOwner.load(std::memory_order_relaxed) == Me) {
    ++FRecursion;
    return true;
  }
  if (!FMutex.try_lock()) {
    return false;
  }
  FOwner.store(Me, std::memory_order_relaxed);
  FRecursion = 1;
  return true;
}

void TTesselCriticalSection::Leave() {
  if (FOwner.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
    return;
  }
  if (--FRecursion == 0) {
    FOwner.store(std::thread::id(), std::memory_order_relaxed);
    FMutex.unlock();
  }
}

// --- Event -----------------------------------------------------------------------------

TTesselEvent::TTesselEvent(bool AManualReset, bool AInitialState, UString AName)
    : FCore(std::make_unique<detail::TEventCore>(AManualReset, AInitialState)),
      FManualReset(AManualReset), FName(std::move(AName)) {}

TTesselEvent::~TTesselEvent() = default;

void TTesselEvent::SetEvent() {
  FCore->Set();
}

void TTesselEvent::ResetEvent() {
  FCore->Reset();
}

void TTesselEvent::PulseEvent() {
  FCore->Pulse();
}

TTesselWaitResult TTesselEvent::WaitFor(std::uint32_t ATimeout) {
  return GuardedWait<ETesselEventError>([&] {
    detail::TWaitObject* Objects[] = {FCore.get()};
    bool Abandoned = false;
    const int Index = detail::WaitAny(Objects, 1, ATimeout, Abandoned);
    return SingleResult(Index, Abandoned);
  });
}

TTesselWaitResult TTesselEvent::WaitFor(std::uint32_t ATimeout, TTesselEvent& AAbortSignal) {
  if (&AAbortSignal == this) {
    // The same object twice in one wait is refused, as the kernel refuses it.
    RaiseWaitError<ETesselEventError>(platform::ERROR_INVALID_PARAMETER);
  }
  return GuardedWait<ETesselEventError>([&] {
    detail::TWaitObject* Objects[] = {FCore.get(), AAbortSignal.FCore.get()};
    bool Abandoned = false;
    const int Index = detail::WaitAny(Objects, 2, ATimeout, Abandoned);
    return PairResult(Index, Abandoned);
  });
}

// --- Semaphore ---------------------------------------------------------------------------

TTesselSemaphore::TTesselSemaphore(std::int32_t AInitialCount, std::int32_t AMaxCount,
                                   UString AName)
    : FCore(std::make_unique<detail::TSemaphoreCore>(AInitialCount, AMaxCount)),
      FMaxCount(AMaxCount), FName(std::move(AName)) {}

TTesselSemaphore::~TTesselSemaphore() = default;

TTesselWaitResult TTesselSemaphore::Aquire(std::uint32_t ATimeOut) {
  if (!FCore->Valid()) {
    RaiseWaitError<ETesselSemaphoreError>(platform::ERROR_INVALID_HANDLE);
  }
  return GuardedWait<ETesselSemaphoreError>([&] {
    detail::TWaitObject* Objects[] = {FCore.get()};
    bool Abandoned = false;
    const int Index = detail::WaitAny(Objects, 1, ATimeOut, Abandoned);
    return SingleResult(Index, Abandoned);
  });
}

TTesselWaitResult TTesselSemaphore::Aquire(std::uint32_t ATimeOut, TTesselEvent& AAbortSignal) {
  if (!FCore->Valid()) {
    RaiseWaitError<ETesselSemaphoreError>(platform::ERROR_INVALID_HANDLE);
  }
  return GuardedWait<ETesselSemaphoreError>([&] {
    detail::TWaitObject* Objects[] = {FCore.get(), AAbortSignal.FCore.get()};
    bool Abandoned = false;
    const int Index = detail::WaitAny(Objects, 2, ATimeOut, Abandoned);
    return PairResult(Index, Abandoned);
  });
}

std::int32_t TTesselSemaphore::Release(std::int32_t AReleaseCount) {
  return FCore->Release(AReleaseCount);
}

void TTesselSemaphore::AquireUnits(std::int32_t ACount) {
  if (!FCore->Valid()) {
    RaiseWaitError<ETesselSemaphoreError>(platform::ERROR_INVALID_HANDLE);
  }
  // Units are taken one after the other; what is free is taken at once, which is
  // one of the orders the one-by-one waits allow.
  std::int32_t Taken = 0;
  try {
    Taken = FCore->TakeUpTo(ACount);
    while (Taken < ACount) {
      Aquire(INFINITE);
      ++Taken;
      Taken += FCore->TakeUpTo(ACount - Taken);
    }
  } catch (...) {
    // Units already collected are given back, so a failed writer holds nothing.
    if (Taken > 0) {
      FCore->Release(Taken);
    }
    throw;
  }
}

// --- Mutex -------------------------------------------------------------------------------

TTesselMutex::TTesselMutex(UString AName) : TTesselMutex(false, std::move(AName)) {}

TTesselMutex::TTesselMutex(bool AInitialOwner, UString AName)
    : FCore(std::make_shared<detail::TMutexCore>()), FName(std::move(AName)) {
  if (AInitialOwner) {
    Aquire(0);
  }
}

TTesselMutex::~TTesselMutex() = default;

TTesselWaitResult TTesselMutex::Aquire(std::uint32_t ATimeOut) {
  const TTesselWaitResult Result = GuardedWait<ETesselMutexError>([&] {
    detail::TWaitObject* Objects[] = {FCore.get()};
    bool Abandoned = false;
    const int Index = detail::WaitAny(Objects, 1, ATimeOut, Abandoned);
    return SingleResult(Index, Abandoned);
  });
  if (Result != TTesselWaitResult::wrTimeout) {
    detail::GOwnedMutexes.Add(FCore);
  }
  return Result;
}

void TTesselMutex::Release() {
  bool Freed = false;
  if (FCore->Release(std::this_thread::get_id(), Freed) && Freed) {
    detail::GOwnedMutexes.Remove(FCore);
  }
}

// --- Many readers, one writer ------------------------------------------------------------

// Lock order: a writer holds FMutex while it collects the units of FSemaphore;
// readers take units only. FMutex is never awaited while units are held.

TTesselReadWriteMutex::TTesselReadWriteMutex(std::int32_t AMaxReaderCount)
    : TTesselReadWriteMutex(AMaxReaderCount, UString(), UString()) {}

TTesselReadWriteMutex::TTesselReadWriteMutex(std::int32_t AMaxReaderCount, UString AMutexName,
                                             UString ASemaphoreName)
    : FMutex(std::make_unique<TTesselMutex>(false, std::move(AMutexName))),
      FSemaphore(std::make_unique<TTesselSemaphore>(AMaxReaderCount, AMaxReaderCount,
                                                    std::move(ASemaphoreName))) {}

TTesselReadWriteMutex::~TTesselReadWriteMutex() {
  FMutex.reset();
  FSemaphore.reset();
}

TTesselWaitResult TTesselReadWriteMutex::BeginRead(std::uint32_t ATimeout) {
  return FSemaphore->Aquire(ATimeout);
}

void TTesselReadWriteMutex::EndRead() {
  FSemaphore->Release(1);
}

TTesselWaitResult TTesselReadWriteMutex::BeginWrite(std::uint32_t ATimeout) {
  const TTesselWaitResult Result = FMutex->Aquire(ATimeout);
  if (Result == TTesselWaitResult::wrSignaled) {
    // The time-out bounds only the wait for the writers' mutex. Once it is ours the
    // units are awaited without limit, that is until every reader (and a writer in
    // possession) has finished: a reader that never leaves blocks this writer, and
    // every writer queued behind it, for good.
    try {
      FSemaphore->AquireUnits(FSemaphore->MaxCount());
    } catch (...) {
      FMutex->Release();
      throw;
    }
  }
  if (Result == TTesselWaitResult::wrSignaled || Result == TTesselWaitResult::wrAbandoned) {
    FMutex->Release();
  }
  return Result;
}

void TTesselReadWriteMutex::EndWrite() {
  FSemaphore->Release(FSemaphore->MaxCount());
}

// --- Base class with its own lock ---------------------------------------------------------

TTesselSynchronized::TTesselSynchronized()
    : FCriticalSection(std::make_unique<TTesselCriticalSection>()) {}

TTesselSynchronized::~TTesselSynchronized() {
  // Out of the field first, so nothing reaches a section being freed.
  auto Section = std::move(FCriticalSection);
}

void TTesselSynchronized::Lock() {
  FCriticalSection->Enter();
}

void TTesselSynchronized::Unlock() {
  FCriticalSection->Leave();
}

// --- Diagnostics -----------------------------------------------------------------------------

std::size_t SyncWaiterCount(const TTesselEvent& AnEvent) {
  return AnEvent.FCore->PendingWaiters();
}

std::size_t SyncWaiterCount(const TTesselSemaphore& ASemaphore) {
  return ASemaphore.FCore->PendingWaiters();
}

std::size_t SyncWaiterCount(const TTesselMutex& AMutex) {
  return AMutex.FCore->PendingWaiters();
}

std::size_t SyncWaiterCount(const TTesselReadWriteMutex& ALock) {
  return SyncWaiterCount(*ALock.FSemaphore);
}

} // namespace velora
