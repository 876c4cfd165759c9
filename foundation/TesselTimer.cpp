#include "foundation/TesselTimer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <stdexcept>

#include <sys/resource.h>
#include <unistd.h>

namespace velora {

// --- The main thread ------------------------------------------------------------------

namespace {
std::atomic<ITesselMainThreadDispatcher*> GMainThreadDispatcher{nullptr};
} // namespace

void SetMainThreadDispatcher(ITesselMainThreadDispatcher* ADispatcher) {
  GMainThreadDispatcher.store(ADispatcher);
}

ITesselMainThreadDispatcher* GetMainThreadDispatcher() {
  return GMainThreadDispatcher.load();
}

TTesselMainThreadQueue::TTesselMainThreadQueue() : FMainThread(std::this_thread::get_id()) {}

void TTesselMainThreadQueue::Post(std::function<void()> ATask) {
  {
    std::lock_guard Guard(FLock);
    FTasks.push_back(std::move(ATask));
  }
  FChanged.notify_all();
}

bool TTesselMainThreadQueue::IsMainThread() const noexcept {
  return std::this_thread::get_id() == FMainThread;
}

bool TTesselMainThreadQueue::Terminated() const noexcept {
  return FTerminated;
}

void TTesselMainThreadQueue::Terminate() {
  {
    std::lock_guard Guard(FLock);
    FTerminated = true;
  }
  FChanged.notify_all();
}

std::size_t TTesselMainThreadQueue::ProcessQueue() {
  std::size_t Count;
  {
    std::lock_guard Guard(FLock);
    Count = FTasks.size();
  }
  for (std::size_t I = 0; I < Count; ++I) {
    std::function<void()> Task;
    {
      std::lock_guard Guard(FLock);
      Task = std::move(FTasks.front());
      FTasks.pop_front();
    }
    Task();
  }
  return Count;
}

std::size_t TTesselMainThreadQueue::WaitAndProcess(std::uint32_t ATimeout) {
  {
    std::unique_lock Guard(FLock);
    const auto Ready = [this] {
      return !FTasks.empty() || FTerminated;
    };
    if (ATimeout == INFINITE) {
      FChanged.wait(Guard, Ready);
    } else {
      FChanged.wait_for(Guard, std::chrono::milliseconds(ATimeout), Ready);
    }
  }
  return ProcessQueue();
}

std::size_t TTesselMainThreadQueue::PendingCount() const {
  std::lock_guard Guard(FLock);
  return FTasks.size();
}

// --- Error reports -----------------------------------------------------------------------

namespace {

void DefaultTimerErrorHook(TTesselTimer&, std::exception_ptr AError) {
  try {
    std::rethrow_exception(AError);
  } catch (const Exception& Error) {
    std::cerr << "TTesselTimer: " << Error.ClassName() << " in timer event: " << Error.what()
              << std::endl;
  } catch (const std::exception& Error) {
    std::cerr << "TTesselTimer: exception in timer event: " << Error.what() << std::endl;
  } catch (...) {
    std::cerr << "TTesselTimer: unknown exception in timer event" << std::endl;
  }
}

std::atomic<TTesselTimerErrorHook> GTimerErrorHook{nullptr};

void ReportTimerError(TTesselTimer& ATimer, std::exception_ptr AError) {
  TTesselTimerErrorHook Hook = GTimerErrorHook.load();
  try {
    (Hook != nullptr ? Hook : DefaultTimerErrorHook)(ATimer, std::move(AError));
  } catch (...) {
    // A failing report must not end the timer thread either.
  }
}

// One run of a method on the main thread on behalf of a timer thread.
struct TSyncCall {
  explicit TSyncCall(const std::function<void()>& AMethod) : Method(AMethod) {}

  // On the main thread.
  void Run() {
    {
      std::lock_guard Guard(Lock);
      if (Cancelled) {
        return;
      }
      Started = true;
    }
    try {
      Method();
    } catch (...) {
      Error = std::current_exception();
    }
    Done.SetEvent();
  }

  // The caller waits until the call has run or was withdrawn, so the reference stays valid.
  const std::function<void()>& Method;
  std::mutex Lock; // leaf: guards Started and Cancelled
  bool Started = false;
  bool Cancelled = false;
  std::exception_ptr Error; // written before Done is set, read after
  TTesselEvent Done{true, false};
};

} // namespace

TTesselTimerErrorHook SetTimerErrorHook(TTesselTimerErrorHook AHook) {
  return GTimerErrorHook.exchange(AHook);
}

// --- Timer thread ------------------------------------------------------------------------

class TTesselTimerThread {
public:
  TTesselTimerThread(TTesselTimer& AnOwner, TTesselThreadPriority APriority)
      : FOwner(AnOwner), FPriority(APriority), FThread([this] { Execute(); }) {}
  ~TTesselTimerThread() {
    Terminate();
    FThread.join();
  }
  TTesselTimerThread(const TTesselTimerThread&) = delete;
  TTesselTimerThread& operator=(const TTesselTimerThread&) = delete;

  void Signal() { FSignal.SetEvent(); }
  void Terminate() {
    FTerminated = true;
    FAbort.SetEvent();
    FSignal.SetEvent();
  }
  void Synchronize(const std::function<void()>& AMethod);

private:
  bool StopRequested() const {
    if (FTerminated) {
      return true;
    }
    const ITesselMainThreadDispatcher* Dispatcher = FOwner.Dispatcher();
    return Dispatcher != nullptr && Dispatcher->Terminated();
  }
  void Execute();
  void RunOnce();

  TTesselTimer& FOwner;
  const TTesselThreadPriority FPriority;
  TTesselEvent FSignal{false, false};
  // Set with the request to end: it ends a wait for the main thread.
  TTesselEvent FAbort{true, false};
  std::atomic<bool> FTerminated{false};
  bool FReportedNoDispatcher = false; // this thread only
  std::thread FThread;                // last: starts once the rest exists
};

void TTesselTimerThread::Execute() {
  ApplyThreadPriority(FPriority);
  try {
    while (!StopRequested()) {
      // The interval is read anew each round and counts from the end of the last run.
      const TTesselWaitResult Result = FSignal.WaitFor(FOwner.Interval());
      if ((Result == TTesselWaitResult::wrSignaled || Result == TTesselWaitResult::wrTimeout) &&
          FOwner.Enabled() && !StopRequested()) {
        RunOnce();
      }
    }
  } catch (...) {
    ReportTimerError(FOwner, std::current_exception());
  }
}

void TTesselTimerThread::RunOnce() {
  // An exception from the event is reported and the timer goes on: the server's
  // session expiry must never stop silently.
  try {
    if (!FOwner.Synchronized()) {
      FOwner.DoTimer();
    } else if (FOwner.Dispatcher() != nullptr) {
      Synchronize([this] { FOwner.DoTimer(); });
    } else if (!FReportedNoDispatcher) {
      FReportedNoDispatcher = true;
      throw std::logic_error("synchronised timer without a main-thread dispatcher: nothing runs");
    }
  } catch (...) {
    ReportTimerError(FOwner, std::current_exception());
  }
}

void TTesselTimerThread::Synchronize(const std::function<void()>& AMethod) {
  ITesselMainThreadDispatcher* Dispatcher = FOwner.Dispatcher();
  if (Dispatcher == nullptr) {
    throw std::logic_error("no main-thread dispatcher installed");
  }
  if (Dispatcher->IsMainThread()) {
    AMethod();
    return;
  }
  auto Call = std::make_shared<TSyncCall>(AMethod);
  Dispatcher->Post([Call] { Call->Run(); });
  if (Call->Done.WaitFor(INFINITE, FAbort) == TTesselWaitResult::wrAborted) {
    // Asked to end. A call the main thread has not begun is withdrawn, so that a
    // stop from the main thread does not wait for itself.
    std::lock_guard Guard(Call->Lock);
    if (!Call->Started) {
      Call->Cancelled = true;
      return;
    }
  }
  Call->Done.WaitFor(INFINITE);
  if (Call->Error) {
    std::rethrow_exception(Call->Error);
  }
}

// --- Timer -------------------------------------------------------------------------------

TTesselTimer::TTesselTimer(ITesselMainThreadDispatcher* ADispatcher) : FDispatcher(ADispatcher) {}

TTesselTimer::~TTesselTimer() {
  StopTimerThread();
}

ITesselMainThreadDispatcher* TTesselTimer::Dispatcher() const {
  return FDispatcher != nullptr ? FDispatcher : GetMainThreadDispatcher();
}

void TTesselTimer::SetEnabled(bool AValue) {
  if (AValue == FEnabled) {
    return;
  }
  FEnabled = AValue;
  if (InTimerEvent()) {
    return;
  }
  if (AValue) {
    StartTimerThread();
  } else {
    StopTimerThread();
  }
}

void TTesselTimer::SetInterval(std::uint32_t AValue) {
  if (AValue == FInterval) {
    return;
  }
  if (InTimerEvent()) {
    FInterval = AValue; // the running thread uses it from its next round
    return;
  }
  const bool Restart = FEnabled;
  if (Restart) {
    StopTimerThread();
  }
  FInterval = AValue;
  if (Restart) {
    StartTimerThread();
  }
}

void TTesselTimer::SetSynchronized(bool AValue) {
  if (AValue == FSynchronized) {
    return;
  }
  if (InTimerEvent()) {
    FSynchronized = AValue;
    return;
  }
  const bool Restart = FEnabled;
  if (Restart) {
    StopTimerThread();
  }
  FSynchronized = AValue;
  if (Restart) {
    StartTimerThread();
  }
}

void TTesselTimer::SetThreadPriority(TTesselThreadPriority AValue) {
  // Inside the event the request is dropped: the priority belongs to the thread,
  // which cannot be replaced from there.
  if (AValue == FThreadPriority || InTimerEvent()) {
    return;
  }
  const bool Restart = FEnabled;
  if (Restart) {
    StopTimerThread();
  }
  FThreadPriority = AValue;
  if (Restart) {
    StartTimerThread();
  }
}

TTesselTimerEvent TTesselTimer::OnTimer() const {
  std::lock_guard Guard(FHandlerLock);
  return FOnTimer;
}

void TTesselTimer::SetOnTimer(TTesselTimerEvent AValue) {
  std::lock_guard Guard(FHandlerLock);
  FOnTimer = std::move(AValue);
}

void TTesselTimer::Signal() {
  std::lock_guard Guard(FThreadLock);
  if (FTimerThread) {
    FTimerThread->Signal();
  }
}

void TTesselTimer::Synchronize(const std::function<void()>& AMethod) {
  TTesselTimerThread* Thread;
  {
    std::lock_guard Guard(FThreadLock);
    Thread = FTimerThread.get();
  }
  if (Thread == nullptr) {
    AMethod();
  } else {
    Thread->Synchronize(AMethod);
  }
}

void TTesselTimer::DoTimer() {
  const TTesselTimerEvent Handler = OnTimer();
  if (!Handler) {
    return;
  }
  FEventThread = std::this_thread::get_id();
  FInTimerEvent = true;
  struct TReset {
    std::atomic<bool>& Flag;
    ~TReset() { Flag = false; }
  } Reset{FInTimerEvent};
  Handler(*this);
}

void TTesselTimer::StartTimerThread() {
  std::lock_guard Guard(FThreadLock);
  if (!FTimerThread) {
    FTimerThread = std::make_unique<TTesselTimerThread>(*this, FThreadPriority);
  }
}

void TTesselTimer::StopTimerThread() {
  std::unique_ptr<TTesselTimerThread> Thread;
  {
    std::lock_guard Guard(FThreadLock);
    Thread = std::move(FTimerThread);
  }
  // Freeing it asks it to end, wakes it and waits until it has ended; not under
  // FThreadLock, which the thread itself may need meanwhile.
  Thread.reset();
}

// The platform's thread priorities as nice values relative to the thread's
// inherited one. Raising needs privileges; without them the thread keeps its
// priority.
void ApplyThreadPriority(TTesselThreadPriority APriority) {
  int Offset = 0;
  switch (APriority) {
  case TTesselThreadPriority::tpIdle:
    Offset = 19;
    break;
  case TTesselThreadPriority::tpLowest:
    Offset = 10;
    break;
  case TTesselThreadPriority::tpLower:
    Offset = 5;
    break;
  case TTesselThreadPriority::tpNormal:
    return;
  case TTesselThreadPriority::tpHigher:
    Offset = -5;
    break;
  case TTesselThreadPriority::tpHighest:
    Offset = -10;
    break;
  case TTesselThreadPriority::tpTimeCritical:
    Offset = -20;
    break;
  }
  const auto Thread = static_cast<id_t>(gettid());
  errno = 0;
  const int Current = getpriority(PRIO_PROCESS, Thread);
  if (errno != 0) {
    return;
  }
  setpriority(PRIO_PROCESS, Thread, std::clamp(Current + Offset, -20, 19));
}

} // namespace velora
