// A timer that needs no window and no message loop.
//
// While a `TTesselTimer` is enabled, a thread of its own waits for the interval
// and then runs the timer's event, on that thread or, when `Synchronized`, on the
// program's main thread. The main thread is reached through a dispatcher that the
// program serves: the GUI from its event loop, the headless server from a queue
// its main loop drains (`TTesselMainThreadQueue`).
#pragma once

#include "foundation/TesselSyncObjs.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velora {

// --- The main thread ------------------------------------------------------------------

// What a program's main thread offers to other threads.
class ITesselMainThreadDispatcher {
public:
  virtual ~ITesselMainThreadDispatcher() = default;
  // Queues a task to run on the main thread and returns at once; tasks run in the
  // order they were posted. May be called from any thread.
  virtual void Post(std::function<void()> ATask) = 0;
  // Whether the calling thread is the main thread.
  virtual bool IsMainThread() const noexcept = 0;
  // Whether the program's main loop is ending; timer threads stop then.
  virtual bool Terminated() const noexcept = 0;
};

// The process-wide dispatcher (none until the program installs one at start-up).
void SetMainThreadDispatcher(ITesselMainThreadDispatcher* ADispatcher);
ITesselMainThreadDispatcher* GetMainThreadDispatcher();

// The headless dispatcher: a queue that the main loop drains. The thread that
// constructs it is the main thread.
class TTesselMainThreadQueue final : public ITesselMainThreadDispatcher {
public:
  TTesselMainThreadQueue();
  TTesselMainThreadQueue(const TTesselMainThreadQueue&) = delete;
  TTesselMainThreadQueue& operator=(const TTesselMainThreadQueue&) = delete;

  void Post(std::function<void()> ATask) override;
  bool IsMainThread() const noexcept override;
  bool Terminated() const noexcept override;

  // The main loop ends: wakes a waiting WaitAndProcess; queued tasks stay queued.
  void Terminate();
  // On the main thread: runs the tasks queued at the time of the call (not those
  // they post) and returns how many ran. An exception from a task passes to the caller, the
  // tasks behind it stay queued.
  std::size_t ProcessQueue();
  // On the main thread: waits up to ATimeout ms for a task (or for Terminate),
  // then runs what is queued.
  std::size_t WaitAndProcess(std::uint32_t ATimeout);
  std::size_t PendingCount() const;

private:
  const std::thread::id FMainThread;
  std::atomic<bool> FTerminated{false};
  // Lock order: FLock is a leaf; tasks run outside it.
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::function<void()>> FTasks;
};

// --- Timer -------------------------------------------------------------------------------

enum class TTesselThreadPriority : std::uint8_t {
  tpIdle,
  tpLowest,
  tpLower,
  tpNormal,
  tpHigher,
  tpHighest,
  tpTimeCritical,
};

// Gives the calling thread that priority, as a nice value relative to the one it
// inherited. Raising needs privileges; without them the thread keeps its priority.
void ApplyThreadPriority(TTesselThreadPriority APriority);

class TTesselTimer;
class TTesselTimerThread;

using TTesselTimerEvent = std::function<void(TTesselTimer& ASender)>;

// Where an exception that left a timer's event is reported. The timer keeps
// running. Until the log manager installs its own, the report goes to std::cerr.
// The hook is called on the timer thread and must be thread-safe.
using TTesselTimerErrorHook = void (*)(TTesselTimer& ATimer, std::exception_ptr AError);
// Installs a hook (nullptr: the default); returns the one installed before.
TTesselTimerErrorHook SetTimerErrorHook(TTesselTimerErrorHook AHook);

class TTesselTimer {
public:
  // ADispatcher serves the synchronised runs; nullptr means the process-wide one.
  explicit TTesselTimer(ITesselMainThreadDispatcher* ADispatcher = nullptr);
  // Stops the thread. A class that overrides DoTimer stops it in its own
  // destructor (Enabled false), before its part of the object is gone.
  virtual ~TTesselTimer();
  TTesselTimer(const TTesselTimer&) = delete;
  TTesselTimer& operator=(const TTesselTimer&) = delete;

  // The setters are called by the owning thread or by the timer's event. Inside
  // the event they only store the value (ThreadPriority not even that), since
  // restarting the thread there would wait for the very thread running the event.
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool AValue);
  std::uint32_t Interval() const noexcept { return FInterval; }
  void SetInterval(std::uint32_t AValue);
  bool Synchronized() const noexcept { return FSynchronized; }
  void SetSynchronized(bool AValue);
  TTesselThreadPriority ThreadPriority() const noexcept { return FThreadPriority; }
  void SetThreadPriority(TTesselThreadPriority AValue);
  TTesselTimerEvent OnTimer() const;
  void SetOnTimer(TTesselTimerEvent AValue);

  // Wakes the thread at once: it runs the event, if still enabled, and counts the
  // next interval from then.
  void Signal();
  // From the timer's thread: runs AMethod on the main thread and waits for it
  // (its exception is raised here). Without a thread, or on the main thread, it
  // runs AMethod directly.
  void Synchronize(const std::function<void()>& AMethod);

protected:
  // Runs OnTimer when assigned.
  virtual void DoTimer();

private:
  friend class TTesselTimerThread;
  void StartTimerThread();
  void StopTimerThread();
  ITesselMainThreadDispatcher* Dispatcher() const;

  ITesselMainThreadDispatcher* const FDispatcher;
  // Written by the owning thread or the event, read by the timer thread.
  std::atomic<bool> FEnabled{false};
  std::atomic<std::uint32_t> FInterval{1000};
  std::atomic<bool> FInTimerEvent{false};
  // The thread running the event (the timer thread, or the main thread in
  // synchronised mode): only its own calls count as made from inside the event.
  std::atomic<std::thread::id> FEventThread{};
  bool InTimerEvent() const noexcept {
    return FInTimerEvent && FEventThread.load() == std::this_thread::get_id();
  }
  std::atomic<bool> FSynchronized{true};
  TTesselThreadPriority FThreadPriority = TTesselThreadPriority::tpNormal;
  // Lock order: FThreadLock, then the thread's signal event. FHandlerLock is a
  // leaf: it is held only to copy or replace the handler, never while it runs.
  mutable std::mutex FThreadLock;
  std::unique_ptr<TTesselTimerThread> FTimerThread;
  mutable std::mutex FHandlerLock;
  TTesselTimerEvent FOnTimer;
};

} // namespace velora
