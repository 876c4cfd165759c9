/*
 * Drives the timer with real threads and checks when, where and how often its event runs.
 * Unsynchronized timers run the event on a thread of their own; synchronized ones hand it through
 * a dispatcher to a main-thread queue, which the test thread has to serve itself. Handlers note
 * their runs in a counter object that the test polls, and failed events arrive through a
 * process-wide hook in static lists. These lists are shared by the fixture's tests and emptied
 * before each one, so such tests cannot overlap in one process.
 */
#include "foundation/TesselTimer.h"
#include "support/TestSupport.h"

#include "SyncTestSupport.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace velora {
namespace {

using enum TTesselWaitResult;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Collects what the timers report instead of writing it to std::cerr.
struct TReports {
  // Guards both lists, since timer threads append while a test reads.
  static inline std::mutex Lock;
  static inline std::vector<std::string> Texts;
  static inline std::vector<std::thread::id> Threads;

  // An exception_ptr gives no direct access to its object, so it is rethrown and caught to read
  // the message. Text and thread id are appended under one lock, so that equal indexes belong to
  // the same report.
  static void Hook(TTesselTimer&, std::exception_ptr AError) {
    std::string Text;
    try {
      std::rethrow_exception(AError);
    } catch (const std::exception& Error) {
      Text = Error.what();
    }
    std::lock_guard Guard(Lock);
    Texts.push_back(Text);
    Threads.push_back(std::this_thread::get_id());
  }
  static std::size_t Count() {
    std::lock_guard Guard(Lock);
    return Texts.size();
  }
};

class TimerTest : public testing::Test {
protected:
  void SetUp() override {
    std::lock_guard Guard(TReports::Lock);
    TReports::Texts.clear();
    TReports::Threads.clear();
    FPrevious = SetTimerErrorHook(&TReports::Hook);
  }
  // Runs after the locals of the test body are gone, so a report made while a timer is being freed
  // still reaches the hook.
  void TearDown() override { SetTimerErrorHook(FPrevious); }

private:
  TTesselTimerErrorHook FPrevious = nullptr;
};

// A number per thread that, unlike std::thread::id, is never given out again.
int ThreadMarker() {
  // Atomic because several threads may ask for their first number at once. The first thread gets
  // 1, the next 2, and later calls on a thread return its stored number.
  static std::atomic<int> Next{0};
  thread_local const int Mine = ++Next;
  return Mine;
}

// A handler that counts its runs and notes where they ran.
struct TRuns {
  std::atomic<int> Count{0};
  std::mutex Lock;
  std::vector<int> Threads;

  // The marker is stored before the count rises, so whoever has seen Count reach 3 finds at least
  // three entries in Threads.
  void Note() {
    {
      std::lock_guard Guard(Lock);
      Threads.push_back(ThreadMarker());
    }
    ++Count;
  }
  bool Reach(int ACount) {
    // Compares with >= because a periodic timer may run more than once between two polls.
    return Eventually([&] { return Count >= ACount; });
  }
  // An empty list gives false, so a check cannot succeed merely because nothing ran.
  bool AllOn(int AThread) {
    std::lock_guard Guard(Lock);
    for (const auto Id : Threads) {
      if (Id != AThread) {
        return false;
      }
    }
    return !Threads.empty();
  }
  // Needs at least one noted run; the tests wait with Reach before they call it.
  int First() {
    std::lock_guard Guard(Lock);
    return Threads.front();
  }
};

// On Linux, getpriority with a thread id returns the nice value of that single thread, so the
// timer's thread and the test's thread can be told apart.
int NiceOfThisThread() {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

TEST_F(TimerTest, NewTimerHasTheDefaultsAndNoThread) {
  TTesselTimer Timer;
  EXPECT_FALSE(Timer.Enabled());
  EXPECT_EQ(Timer.Interval(), 1000u);
  EXPECT_TRUE(Timer.Synchronized());
  EXPECT_EQ(Timer.ThreadPriority(), TTesselThreadPriority::tpNormal);
  EXPECT_FALSE(Timer.OnTimer());
  int Direct = 0;
  Timer.Synchronize([&] { ++Direct; }); // no thread: runs here
  EXPECT_EQ(Direct, 1);
}

TEST_F(TimerTest, RunsAfterEachIntervalCountedFromTheEndOfTheRun) {
  TTesselTimer Timer;
  std::mutex Lock;
  std::vector<steady_clock::time_point> Starts;
  std::vector<steady_clock::time_point> Ends;
  TRuns Runs;
  // The timer is already enabled when its mode, interval and handler are set, so these setters
  // have to take effect on an enabled timer.
  Timer.SetEnabled(true);
  Timer.SetSynchronized(false);
  Timer.SetInterval(20);
  Timer.SetOnTimer([&](TTesselTimer&) {
    const auto Start = steady_clock::now();
    std::this_thread::sleep_for(milliseconds(30)); // a run longer than the interval
    std::lock_guard Guard(Lock);
    Starts.push_back(Start);
    Ends.push_back(steady_clock::now());
    Runs.Note();
  });
  ASSERT_TRUE(Runs.Reach(4));
  // Has to come before the lock below: disabling waits for a run in progress, and that run needs
  // the same lock to finish. Afterwards the two lists are complete and no longer grow.
  Timer.SetEnabled(false);
  std::lock_guard Guard(Lock);
  for (std::size_t I = 1; I < Starts.size(); ++I) {
    // The run sleeps 30 ms and the interval adds 20, hence 50 ms between starts. Counted from the
    // start of a run, the interval would already be over at its end and the first check would
    // fail.
    EXPECT_GE(Starts[I] - Ends[I - 1], milliseconds(20));
    EXPECT_GE(Starts[I] - Starts[I - 1], milliseconds(50));
  }
}

TEST_F(TimerTest, SignalRunsTheEventAtOnce) {
  TTesselTimer Timer;
  TRuns Runs;
  Timer.SetSynchronized(false);
  Timer.SetInterval(INFINITE); // only a signal can make it run
  Timer.SetOnTimer([&](TTesselTimer&) { Runs.Note(); });
  Timer.Signal(); // no thread yet: nothing
  Timer.SetEnabled(true);
  for (int I = 1; I <= 3; ++I) {
    Timer.Signal();
    ASSERT_TRUE(Runs.Reach(I));
  }
  EXPECT_FALSE(Runs.AllOn(ThreadMarker()));
}

TEST_F(TimerTest, IntervalSetInsideTheEventTakesEffectOnTheSameThread) {
  TTesselTimer Timer;
  TRuns Runs;
  Timer.SetSynchronized(false);
  Timer.SetInterval(INFINITE);
  // Run 1 needs the signal and sets the interval to 1 ms; runs 2 to 4 then come from that interval
  // alone. The thread check at the end shows that the change did not replace the thread.
  Timer.SetOnTimer([&](TTesselTimer& Sender) {
    Sender.SetInterval(1);
    Runs.Note();
  });
  Timer.SetEnabled(true);
  Timer.Signal();
  ASSERT_TRUE(Runs.Reach(4)); // the later runs need no signal
  Timer.SetEnabled(false);
  EXPECT_EQ(Timer.Interval(), 1u);
  EXPECT_TRUE(Runs.AllOn(Runs.First()));
}

TEST_F(TimerTest, DisabledInsideTheEventStopsRunsAndKeepsTheThread) {
  TTesselTimer Timer;
  TRuns Runs;
  Timer.SetSynchronized(false);
  Timer.SetInterval(1);
  Timer.SetOnTimer([&](TTesselTimer& Sender) {
    // Done before the run is noted, so Enabled is already false once Reach(1) succeeds.
    Sender.SetEnabled(false);
    Runs.Note();
  });
  Timer.SetEnabled(true);
  ASSERT_TRUE(Runs.Reach(1));
  EXPECT_FALSE(Timer.Enabled());
  std::this_thread::sleep_for(milliseconds(50)); // about 50 rounds that must run nothing
  EXPECT_EQ(Runs.Count, 1);
  // Runs must resume on the old thread: the final check compares both runs with the thread of the
  // first.
  Timer.SetEnabled(true);
  ASSERT_TRUE(Runs.Reach(2));
  EXPECT_TRUE(Runs.AllOn(Runs.First()));
}

TEST_F(TimerTest, DisablingFromAnotherThreadDuringARunWaitsForTheRun) {
  TTesselTimer Timer;
  std::atomic<bool> Started{false};
  std::atomic<bool> Finished{false};
  Timer.SetSynchronized(false);
  Timer.SetInterval(INFINITE);
  Timer.SetOnTimer([&](TTesselTimer&) {
    Started = true;
    std::this_thread::sleep_for(milliseconds(100));
    Finished = true;
  });
  Timer.SetEnabled(true);
  Timer.Signal();
  // The disabling call must fall into the 100 ms sleep. Without this wait it could come before the
  // run, and Finished would stay false.
  while (!Started) {
    std::this_thread::yield();
  }
  // Not a call from inside the event: the thread is stopped, so the run is over
  // when this returns (what shutdown relies on before freeing what runs use).
  Timer.SetEnabled(false);
  EXPECT_TRUE(Finished);
}

TEST_F(TimerTest, PriorityAppliesToTheThreadAndIsNotChangedFromInside) {
  TTesselTimer Timer;
  const int Base = NiceOfThisThread();
  // -100 lies outside the range of nice values, so a handler that stored nothing cannot pass for
  // one that did.
  std::atomic<int> Nice{-100};
  TRuns Runs;
  Timer.SetSynchronized(false);
  Timer.SetInterval(INFINITE);
  Timer.SetThreadPriority(TTesselThreadPriority::tpLower);
  Timer.SetOnTimer([&](TTesselTimer& Sender) {
    Nice = NiceOfThisThread();
    // Has no effect from inside the event: the property still reads tpLower afterwards, and the
    // second run has the same nice value on the same thread.
    Sender.SetThreadPriority(TTesselThreadPriority::tpIdle);
    Runs.Note();
  });
  Timer.SetEnabled(true);
  Timer.Signal();
  ASSERT_TRUE(Runs.Reach(1));
  // tpLower adds 5 to the nice value, capped at 19, the highest Linux allows: a base of 0 gives 5,
  // a base of 16 gives 19.
  EXPECT_EQ(Nice, std::min(Base + 5, 19));
  EXPECT_EQ(Timer.ThreadPriority(), TTesselThreadPriority::tpLower);
  Timer.Signal();
  ASSERT_TRUE(Runs.Reach(2));
  EXPECT_EQ(Nice, std::min(Base + 5, 19));
  EXPECT_TRUE(Runs.AllOn(Runs.First()));
  EXPECT_EQ(NiceOfThisThread(), Base);
}

TEST_F(TimerTest, PriorityChangedOutsideTheEventReplacesTheThread) {
  TTesselTimer Timer;
  const int Base = NiceOfThisThread();
  std::atomic<int> Nice{-100};
  TRuns Runs;
  Timer.SetSynchronized(false);
  Timer.SetInterval(INFINITE);
  Timer.SetOnTimer([&](TTesselTimer&) {
    Nice = NiceOfThisThread();
    Runs.Note();
  });
  Timer.SetEnabled(true); // a thread of normal priority waits
  Timer.SetThreadPriority(TTesselThreadPriority::tpLowest);
  Timer.Signal();
  ASSERT_TRUE(Runs.Reach(1));
  EXPECT_EQ(Nice, std::min(Base + 10, 19)); // only a new thread gets the priority
}

TEST_F(TimerTest, FreeingAnEnabledTimerWaitingForALongIntervalReturnsPromptly) {
  const auto Start = steady_clock::now();
  {
    TTesselTimer Timer;
    Timer.SetSynchronized(false);
    // Ten minutes, so the block can only end within five seconds if freeing the timer wakes its
    // waiting thread.
    Timer.SetInterval(600000);
    Timer.SetEnabled(true);
  }
  EXPECT_LT(steady_clock::now() - Start, std::chrono::seconds(5));
}

TEST_F(TimerTest, AnExceptionFromTheEventIsReportedAndTheTimerGoesOn) {
  TTesselTimer Timer;
  TRuns Runs;
  Timer.SetSynchronized(false);
  Timer.SetInterval(1);
  Timer.SetOnTimer([&](TTesselTimer&) {
    Runs.Note();
    // Note has already raised the count, so runs 1 and 2 throw and run 3 is the first to end
    // normally, which makes exactly two reports.
    if (Runs.Count <= 2) {
      throw ETesselException(u"Sitzung kaputt");
    }
  });
  Timer.SetEnabled(true);
  ASSERT_TRUE(Runs.Reach(3));
  Timer.SetEnabled(false);
  std::lock_guard Guard(TReports::Lock);
  ASSERT_EQ(TReports::Texts.size(), 2u);
  EXPECT_EQ(TReports::Texts[0], "Sitzung kaputt");
  EXPECT_TRUE(Runs.AllOn(Runs.First()));
}

TEST_F(TimerTest, DefaultReportGoesToStandardError) {
  SetTimerErrorHook(nullptr);
  TRuns Runs;
  testing::internal::CaptureStderr();
  {
    TTesselTimer Timer;
    Timer.SetSynchronized(false);
    Timer.SetInterval(INFINITE);
    Timer.SetOnTimer([&](TTesselTimer&) {
      // Noted before the throw, so Reach(1) may succeed while the report is still to be written.
      Runs.Note();
      throw ETesselException(u"Ablauf gest\u00F6rt");
    });
    Timer.SetEnabled(true);
    Timer.Signal();
    ASSERT_TRUE(Runs.Reach(1));
  } // freeing the timer waits for its thread, so the report is written
  const std::string Text = testing::internal::GetCapturedStderr();
  EXPECT_NE(Text.find("ETesselException"), std::string::npos) << Text;
  // The report is UTF-8: U+00F6 has to appear as the two bytes C3 B6.
  EXPECT_NE(Text.find("Ablauf gest\xC3\xB6rt"), std::string::npos) << Text;
}

TEST_F(TimerTest, SynchronizedEventRunsOnTheMainThreadThroughTheQueue) {
  TTesselMainThreadQueue Queue; // this test's thread is the main thread
  struct TInstalled {
    // Installing by constructor and removing by destructor also covers an ASSERT that leaves
    // early. The timer is declared after this object and so is freed before the dispatcher is
    // taken away.
    explicit TInstalled(ITesselMainThreadDispatcher* A) { SetMainThreadDispatcher(A); }
    ~TInstalled() { SetMainThreadDispatcher(nullptr); }
  };
  {
    const TInstalled Installed(&Queue);
    TTesselTimer Timer; // takes the process-wide dispatcher
    TRuns Runs;
    std::atomic<bool> Sync{false};
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TTesselTimer& Sender) {
      Runs.Note();
      // Synchronize on the main thread runs at once instead of waiting for itself.
      Sender.Synchronize([&] { Sync = true; });
      if (Runs.Count == 1) {
        throw ETesselException(u"im Hauptthread");
      }
    });
    Timer.SetEnabled(true);
    const auto Deadline = steady_clock::now() + std::chrono::seconds(10);
    // The events wait for this thread, so it must serve the queue here; polling with Reach would
    // leave them unserved. The deadline keeps a failing test from hanging.
    while (Runs.Count < 3 && steady_clock::now() < Deadline) {
      Queue.WaitAndProcess(100);
    }
    ASSERT_GE(Runs.Count, 3);
    EXPECT_TRUE(Runs.AllOn(ThreadMarker()));
    EXPECT_TRUE(Sync);
    Timer.SetEnabled(false);
  }
  // The exception was carried back to the timer thread and reported there.
  std::lock_guard Guard(TReports::Lock);
  ASSERT_EQ(TReports::Texts.size(), 1u);
  EXPECT_EQ(TReports::Texts[0], "im Hauptthread");
  EXPECT_NE(TReports::Threads[0], std::this_thread::get_id());
}

TEST_F(TimerTest, StopOnTheMainThreadWithdrawsTheCallItHasNotServed) {
  TTesselMainThreadQueue Queue;
  TRuns Runs;
  {
    TTesselTimer Timer(&Queue);
    Timer.SetInterval(1);
    Timer.SetOnTimer([&](TTesselTimer&) { Runs.Note(); });
    Timer.SetEnabled(true);
    // The thread now waits in the synchronisation for a main thread that does not serve it.
    ASSERT_TRUE(Eventually([&] { return Queue.PendingCount() == 1; }));
    Timer.SetEnabled(false); // must not wait for itself
  }
  // The withdrawn call keeps its place in the queue: it counts as one processed entry, but the
  // handler is not run.
  EXPECT_EQ(Queue.ProcessQueue(), 1u);
  EXPECT_EQ(Runs.Count, 0);
}

TEST_F(TimerTest, TimerThreadEndsWhenTheMainLoopTerminates) {
  TTesselMainThreadQueue Queue;
  TRuns Runs;
  TTesselTimer Timer(&Queue);
  // The event runs on the timer's own thread; the queue matters here because terminating it has to
  // end that thread too.
  Timer.SetSynchronized(false);
  Timer.SetInterval(1);
  Timer.SetOnTimer([&](TTesselTimer&) { Runs.Note(); });
  Timer.SetEnabled(true);
  ASSERT_TRUE(Runs.Reach(1));
  Queue.Terminate();
  EXPECT_EQ(Queue.WaitAndProcess(INFINITE), 0u); // a terminated queue does not block
  const int After = Runs.Count + 1;              // at most the run in progress
  std::this_thread::sleep_for(milliseconds(50)); // about 50 rounds that must run nothing
  EXPECT_LE(Runs.Count, After);
}

TEST_F(TimerTest, SynchronizedTimerWithoutDispatcherReportsOnceAndRunsNothing) {
  // A dispatcher left installed by an earlier test would be picked up by the timer, and the
  // missing one could not be tested.
  ASSERT_EQ(GetMainThreadDispatcher(), nullptr);
  TTesselTimer Timer;
  TRuns Runs;
  Timer.SetInterval(1);
  Timer.SetOnTimer([&](TTesselTimer&) { Runs.Note(); });
  Timer.SetEnabled(true);
  ASSERT_TRUE(Eventually([] { return TReports::Count() == 1; }));
  // Leaves room for about 20 more rounds of 1 ms, so a report in every round would show up in the
  // count.
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(TReports::Count(), 1u);
  EXPECT_EQ(Runs.Count, 0);
}

TEST(MainThreadQueue, RunsTasksInOrderOnTheDrainingThread) {
  TTesselMainThreadQueue Queue;
  EXPECT_TRUE(Queue.IsMainThread());
  std::vector<int> Order;
  // The thread is joined before this one posts, so its three tasks are queued first and in order.
  std::thread([&] {
    EXPECT_FALSE(Queue.IsMainThread());
    for (int I = 0; I < 3; ++I) {
      Queue.Post([&Order, I] { Order.push_back(I); });
    }
  }).join();
  Queue.Post([&] { Queue.Post([&] { Order.push_back(9); }); }); // runs on the next drain
  // Three tasks from the thread plus the outer one make four. The inner task joins the queue
  // during the drain and is left over, so Order ends at 0, 1, 2.
  EXPECT_EQ(Queue.PendingCount(), 4u);
  EXPECT_EQ(Queue.ProcessQueue(), 4u);
  EXPECT_EQ(Order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Queue.WaitAndProcess(0), 1u);
  EXPECT_EQ(Order.back(), 9);
  EXPECT_EQ(Queue.WaitAndProcess(0), 0u);
}

} // namespace
} // namespace velora
