/*
 * Runs the locking and signalling objects against real threads and checks who gets through, who
 * stays blocked and what is left behind. A typical test parks helper threads on an object, polls
 * with Eventually until SyncWaiterCount shows them queued, changes the state from the main thread
 * and then joins. Waits with a timeout of 0 serve as probes, but a successful probe takes what it
 * finds, so the order of the checks matters. Results written by helpers are plain variables in
 * places and may be read only after the join. A thread left blocked would hang the test at its
 * join, so each test also releases its waiters.
 */
#include "foundation/TesselSyncObjs.h"
#include "platform/Win32Errors.h"
#include "support/TestSupport.h"

#include "SyncTestSupport.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

namespace velora {
namespace {

using enum TTesselWaitResult;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Width and numbering are fixed at compile time: one byte, values 0 to 3 in this order. Reordering
// the enumerators stops the build.
static_assert(sizeof(TTesselWaitResult) == 1);
static_assert(static_cast<int>(wrSignaled) == 0 && static_cast<int>(wrTimeout) == 1 &&
              static_cast<int>(wrAbandoned) == 2 && static_cast<int>(wrAborted) == 3);

// --- Critical section --------------------------------------------------------------------

TEST(CriticalSection, ReentrantForTheHolderAndClosedToOthers) {
  TTesselCriticalSection Section;
  // The probe needs a thread of its own, because the holder would simply re-enter. It leaves at
  // once after a success, so the section is as it was, and the join makes Entered readable.
  const auto OtherEnters = [&Section] {
    bool Entered = false;
    std::thread([&] {
      Entered = Section.TryEnter();
      if (Entered) {
        Section.Leave();
      }
    }).join();
    return Entered;
  };
  Section.Enter();
  Section.Enter();
  // A successful TryEnter counts as a third entry, so three Leave calls are needed below before
  // another thread gets in.
  EXPECT_TRUE(Section.TryEnter());
  EXPECT_FALSE(OtherEnters());
  // A Leave from a thread that does not hold it changes nothing.
  std::thread([&] { Section.Leave(); }).join();
  EXPECT_FALSE(OtherEnters());
  Section.Leave();
  Section.Leave();
  EXPECT_FALSE(OtherEnters());
  Section.Leave();
  EXPECT_TRUE(OtherEnters());
}

TEST(CriticalSection, GuardsSerialiseThreads) {
  TTesselCriticalSection Section;
  int Counter = 0;
  std::vector<std::jthread> Threads;
  for (int T = 0; T < 4; ++T) {
    Threads.emplace_back([&] {
      for (int I = 0; I < 5000; ++I) {
        // Two guards on one section check that the inner one only adds a level and that its end
        // does not open the section while Outer still lives.
        TTesselCriticalSectionGuard Outer(Section);
        TTesselCriticalSectionGuard Inner(Section);
        // Counter is a plain int on purpose: overlapping threads could lose increments, and the
        // total would miss 4 * 5000 = 20000.
        ++Counter;
      }
    });
  }
  // Destroying a jthread joins it, so clearing the vector waits for the four loops before Counter
  // is read.
  Threads.clear();
  EXPECT_EQ(Counter, 20000);
}

// --- Events ------------------------------------------------------------------------------

TEST(Event, AutoResetLetsOneWaitThroughPerSet) {
  // The first argument selects manual reset, the second is the initial state.
  TTesselEvent Event(false, false);
  EXPECT_EQ(Event.WaitFor(0), wrTimeout);
  Event.SetEvent();
  Event.SetEvent(); // a second set of a signalled event adds nothing
  // The wait that succeeds also resets the event, so the next probe times out although SetEvent
  // ran twice.
  EXPECT_EQ(Event.WaitFor(0), wrSignaled);
  EXPECT_EQ(Event.WaitFor(0), wrTimeout);

  TTesselEvent Initially(false, true);
  EXPECT_EQ(Initially.WaitFor(INFINITE), wrSignaled);
  EXPECT_EQ(Initially.WaitFor(0), wrTimeout);
}

TEST(Event, AutoResetSetWakesExactlyOneOfTwoWaiters) {
  TTesselEvent Event(false, false);
  std::atomic<int> Woken{0};
  std::vector<std::jthread> Waiters;
  for (int I = 0; I < 2; ++I) {
    Waiters.emplace_back([&] {
      EXPECT_EQ(Event.WaitFor(INFINITE), wrSignaled);
      ++Woken;
    });
  }
  // Both threads must be queued before the set; otherwise the signal could be kept as state and
  // the check for a direct handover would prove nothing.
  ASSERT_TRUE(Eventually([&] { return SyncWaiterCount(Event) == 2; }));
  Event.SetEvent();
  ASSERT_TRUE(Eventually([&] { return Woken == 1; }));
  EXPECT_EQ(SyncWaiterCount(Event), 1u);
  EXPECT_EQ(Event.WaitFor(0), wrTimeout); // the set went to the waiter, not to the state
  // Frees the second thread. Without this set the join in clear() would never return.
  Event.SetEvent();
  Waiters.clear();
  EXPECT_EQ(Woken, 2);
}

TEST(Event, ManualResetReleasesEveryWaiterAndStaysSet) {
  TTesselEvent Event(true, false);
  std::vector<std::jthread> Waiters;
  for (int I = 0; I < 3; ++I) {
    Waiters.emplace_back([&] { EXPECT_EQ(Event.WaitFor(INFINITE), wrSignaled); });
  }
  ASSERT_TRUE(Eventually([&] { return SyncWaiterCount(Event) == 3; }));
  Event.SetEvent();
  // The join ends only if the single set released all three threads.
  Waiters.clear();
  EXPECT_EQ(Event.WaitFor(0), wrSignaled);
  EXPECT_EQ(Event.WaitFor(0), wrSignaled);
  Event.ResetEvent();
  EXPECT_EQ(Event.WaitFor(0), wrTimeout);
}

TEST(Event, PulseReleasesTheWaitersOfThatMomentAndLeavesTheEventReset) {
  struct TCase {
    bool ManualReset;
    int Waiters;
    // Expected releases for one pulse: all 3 waiters with manual reset, 1 of 2 with auto reset.
    int ReleasedByOnePulse;
  };
  for (const TCase Case : {TCase{true, 3, 3}, TCase{false, 2, 1}}) {
    SCOPED_TRACE(Case.ManualReset ? "manual reset" : "auto reset");
    TTesselEvent Event(Case.ManualReset, false);
    Event.PulseEvent(); // nobody waits: nothing is kept
    EXPECT_EQ(Event.WaitFor(0), wrTimeout);

    std::atomic<int> Released{0};
    std::vector<std::jthread> Waiters;
    for (int I = 0; I < Case.Waiters; ++I) {
      Waiters.emplace_back([&] {
        EXPECT_EQ(Event.WaitFor(INFINITE), wrSignaled);
        ++Released;
      });
    }
    // Released is still 0 when this is polled, so it asks for the full number of waiters.
    const auto AllWaiting = [&] {
      return SyncWaiterCount(Event) == static_cast<std::size_t>(Case.Waiters - Released);
    };
    ASSERT_TRUE(Eventually(AllWaiting));
    Event.PulseEvent();
    // A thread raises Released only after its wait has returned, so the count has to be polled
    // rather than read once.
    ASSERT_TRUE(Eventually([&] { return Released == Case.ReleasedByOnePulse; }));
    EXPECT_EQ(SyncWaiterCount(Event), static_cast<std::size_t>(Case.Waiters - Released));
    EXPECT_EQ(Event.WaitFor(0), wrTimeout);
    // Lets the remaining threads go so they can be joined at the end of the scope. With auto reset
    // one more pulse takes Released from 1 to 2; with manual reset the loop is skipped. Waiting
    // for the count to grow keeps pulses from being spent while a released thread is still on its
    // way.
    while (Released < Case.Waiters) {
      const int Before = Released;
      Event.PulseEvent();
      ASSERT_TRUE(Eventually([&] { return Released > Before; }));
    }
  }
}

TEST(Event, WaitWithAbortSignalPrefersTheOwnEvent) {
  struct TCase {
    bool Own;
    bool Abort;
    std::uint32_t Timeout;
    TTesselWaitResult Expected;
  };
  // The rows cover abort alone, both set, own alone and neither. With both set the own event wins
  // and the abort signal must survive, which the probe after the wait confirms.
  for (const TCase Case : {TCase{false, true, 100, wrAborted}, TCase{true, true, 100, wrSignaled},
                           TCase{true, false, 0, wrSignaled}, TCase{false, false, 0, wrTimeout},
                           TCase{false, false, 20, wrTimeout}}) {
    SCOPED_TRACE(testing::Message() << Case.Own << Case.Abort << " " << Case.Timeout);
    TTesselEvent Own(false, Case.Own);
    TTesselEvent Abort(false, Case.Abort);
    EXPECT_EQ(Own.WaitFor(Case.Timeout, Abort), Case.Expected);
    // Only the object that ended the wait was taken.
    EXPECT_EQ(Abort.WaitFor(0), Case.Abort && Case.Expected != wrAborted ? wrSignaled : wrTimeout);
    // Empty in every row: the own event was either never set or was consumed by the wait.
    EXPECT_EQ(Own.WaitFor(0), wrTimeout);
  }
}

TEST(Event, WaitInProgressEndsByEitherEvent) {
  for (const bool ByAbort : {false, true}) {
    TTesselEvent Own(false, false);
    TTesselEvent Abort(true, false);
    // Starts with a value that neither pass expects, so a wait that stored nothing could not pass.
    TTesselWaitResult Result = wrTimeout;
    std::jthread Waiter([&] { Result = Own.WaitFor(INFINITE, Abort); });
    // One wait is registered with both events at the same time, so each shows one waiter.
    ASSERT_TRUE(
        Eventually([&] { return SyncWaiterCount(Own) == 1 && SyncWaiterCount(Abort) == 1; }));
    (ByAbort ? Abort : Own).SetEvent();
    Waiter.join();
    EXPECT_EQ(Result, ByAbort ? wrAborted : wrSignaled);
    // The ended wait no longer listens: a later set stays with the event.
    EXPECT_EQ(SyncWaiterCount(Own), 0u);
    // If the ended wait were still registered, this set could be handed to it and the probe below
    // would time out.
    Own.SetEvent();
    EXPECT_EQ(Own.WaitFor(0), wrSignaled);
  }
}

TEST(Event, TimedOutWaitTakesNothingLater) {
  TTesselEvent Event(false, false);
  const auto Start = steady_clock::now();
  EXPECT_EQ(Event.WaitFor(30), wrTimeout);
  // Only the lower bound is checked, since scheduling may delay the return by any amount.
  EXPECT_GE(steady_clock::now() - Start, milliseconds(30));
  // The timed-out wait must have removed itself, or the following set could go to a waiter that no
  // longer exists.
  EXPECT_EQ(SyncWaiterCount(Event), 0u);
  Event.SetEvent();
  EXPECT_EQ(Event.WaitFor(0), wrSignaled);
}

TEST(Event, TheSameEventTwiceInOneWaitIsRefused) {
  // The event is already signalled, so the refusal must come before the state is looked at;
  // otherwise this wait would succeed at once.
  TTesselEvent Event(true, true);
  try {
    Event.WaitFor(0, Event);
    FAIL() << "no exception";
  } catch (const ETesselEventError& Error) {
    EXPECT_EQ(Error.ErrorCode(), platform::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Error.Message(), u"Systemfehler (Fehlercode: 87).\r\nFalscher Parameter");
  }
}

// --- Semaphores --------------------------------------------------------------------------

TEST(Semaphore, CountsUnitsAndRefusesReleasesPastTheMaximum) {
  // Two units are free out of at most three.
  TTesselSemaphore Semaphore(2, 3, u"units");
  EXPECT_EQ(Semaphore.MaxCount(), 3);
  EXPECT_EQ(Semaphore.Name(), u"units");
  EXPECT_EQ(Semaphore.Aquire(0), wrSignaled);
  EXPECT_EQ(Semaphore.Aquire(0), wrSignaled);
  EXPECT_EQ(Semaphore.Aquire(0), wrTimeout);
  EXPECT_EQ(Semaphore.Release(1), 0); // the count before
  // A release is taken whole or not at all: the count stays 1 and is not topped up to 3.
  EXPECT_EQ(Semaphore.Release(3), 1); // refused: 1 + 3 > 3
  EXPECT_EQ(Semaphore.Release(0), 1); // refused
  EXPECT_EQ(Semaphore.Release(-1), 1);
  // 1 + 2 reaches the maximum exactly, which is still allowed. The three waits that follow show
  // that the refused calls added nothing.
  EXPECT_EQ(Semaphore.Release(2), 1);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(Semaphore.Aquire(0), wrSignaled);
  }
  EXPECT_EQ(Semaphore.Aquire(0), wrTimeout);
}

TEST(Semaphore, ReleaseHandsUnitsToWaitingThreads) {
  TTesselSemaphore Semaphore(0, 5);
  std::atomic<int> Obtained{0};
  std::vector<std::jthread> Waiters;
  for (int I = 0; I < 3; ++I) {
    Waiters.emplace_back([&] {
      EXPECT_EQ(Semaphore.Aquire(INFINITE), wrSignaled);
      ++Obtained;
    });
  }
  ASSERT_TRUE(Eventually([&] { return SyncWaiterCount(Semaphore) == 3; }));
  // The result is the count before the call, 0, although both units go straight to two of the
  // three waiters.
  EXPECT_EQ(Semaphore.Release(2), 0);
  ASSERT_TRUE(Eventually([&] { return Obtained == 2; }));
  EXPECT_EQ(SyncWaiterCount(Semaphore), 1u);
  EXPECT_EQ(Semaphore.Release(2), 0); // one unit goes to the last waiter
  // After the join only the surplus unit of the second release is left, so the first probe
  // succeeds and the second times out.
  Waiters.clear();
  EXPECT_EQ(Semaphore.Aquire(0), wrSignaled);
  EXPECT_EQ(Semaphore.Aquire(0), wrTimeout);
}

TEST(Semaphore, AquireWithAbortSignal) {
  TTesselEvent Abort(true, true);
  TTesselSemaphore Semaphore(1, 1);
  // Abort is manual reset and stays set throughout, yet a free unit wins over it. The second call
  // finds no unit and is ended by the abort signal.
  EXPECT_EQ(Semaphore.Aquire(100, Abort), wrSignaled);
  EXPECT_EQ(Semaphore.Aquire(100, Abort), wrAborted);
  Abort.ResetEvent();
  EXPECT_EQ(Semaphore.Aquire(10, Abort), wrTimeout);
}

TEST(Semaphore, UnusableCountsRaiseOnTheFirstWait) {
  struct TCase {
    std::int32_t Initial;
    std::int32_t Max;
  };
  // Negative start, start above the maximum, and a maximum of zero or below. Construction accepts
  // them all; the error appears when a wait is tried, while Release just returns 0.
  for (const TCase Case : {TCase{-1, 1}, TCase{2, 1}, TCase{0, 0}, TCase{0, -3}}) {
    SCOPED_TRACE(testing::Message() << Case.Initial << "/" << Case.Max);
    TTesselSemaphore Semaphore(Case.Initial, Case.Max);
    EXPECT_EQ(Semaphore.Release(1), 0);
    try {
      Semaphore.Aquire(0);
      FAIL() << "no exception";
    } catch (const ETesselSemaphoreError& Error) {
      EXPECT_EQ(Error.ErrorCode(), platform::ERROR_INVALID_HANDLE);
    }
    // The abort signal is already set, which shows that the error takes precedence over wrAborted.
    TTesselEvent Abort(true, true);
    EXPECT_THROW(Semaphore.Aquire(0, Abort), ETesselSemaphoreError);
  }
}

// --- Mutexes -----------------------------------------------------------------------------

TTesselWaitResult AquireOnOtherThread(TTesselMutex& AMutex, std::uint32_t ATimeout = 0) {
  TTesselWaitResult Result = wrTimeout;
  std::thread([&] {
    Result = AMutex.Aquire(ATimeout);
    // Any result but wrTimeout means the mutex is owned, wrAbandoned included. It has to be
    // released before the thread ends, or the helper itself would abandon it.
    if (Result != wrTimeout) {
      AMutex.Release();
    }
  }).join();
  return Result;
}

TEST(Mutex, OwnedReentrantAndReleasedOnlyByItsOwner) {
  TTesselMutex Mutex(u"writers");
  EXPECT_EQ(Mutex.Name(), u"writers");
  EXPECT_EQ(Mutex.Aquire(0), wrSignaled);
  // Second level for the same thread; INFINITE returns at once. Two releases are needed before
  // another thread can enter.
  EXPECT_EQ(Mutex.Aquire(INFINITE), wrSignaled);
  EXPECT_EQ(AquireOnOtherThread(Mutex), wrTimeout);
  std::thread([&] { Mutex.Release(); }).join(); // not the owner: nothing happens
  EXPECT_EQ(AquireOnOtherThread(Mutex), wrTimeout);
  Mutex.Release();
  EXPECT_EQ(AquireOnOtherThread(Mutex), wrTimeout);
  Mutex.Release();
  EXPECT_EQ(AquireOnOtherThread(Mutex), wrSignaled);
}

TEST(Mutex, InitialOwnerAndGuard) {
  // The constructing thread owns the mutex from the start and has to release it once.
  TTesselMutex Mutex(true, u"");
  EXPECT_EQ(AquireOnOtherThread(Mutex), wrTimeout);
  Mutex.Release();
  {
    TTesselMutexGuard Guard(Mutex);
    EXPECT_TRUE(Guard.Held());
    EXPECT_EQ(AquireOnOtherThread(Mutex), wrTimeout);
  }
  EXPECT_EQ(AquireOnOtherThread(Mutex), wrSignaled);
}

TEST(Mutex, AbandonedWhenTheOwnerEndsWithoutReleasing) {
  TTesselMutex Mutex;
  std::thread([&] { EXPECT_EQ(Mutex.Aquire(0), wrSignaled); }).join();
  // wrAbandoned still grants ownership, so this thread owes a Release like after wrSignaled.
  EXPECT_EQ(Mutex.Aquire(0), wrAbandoned);
  EXPECT_EQ(AquireOnOtherThread(Mutex), wrTimeout); // obtained all the same
  Mutex.Release();
  EXPECT_EQ(Mutex.Aquire(0), wrSignaled); // reported once
  Mutex.Release();
  // A thread that released what it took abandons nothing.
  EXPECT_EQ(AquireOnOtherThread(Mutex), wrSignaled);
  EXPECT_EQ(Mutex.Aquire(0), wrSignaled);
  Mutex.Release();
}

TEST(Mutex, AbandonedMutexGoesToTheWaitingThread) {
  TTesselMutex Mutex;
  // Makes sure the owner holds the mutex before the waiter starts; otherwise the waiter could get
  // it first and nothing would be abandoned.
  std::latch Owned(1);
  TTesselEvent End(true, false);
  std::jthread Owner([&] {
    Mutex.Aquire(INFINITE);
    Owned.count_down();
    End.WaitFor(INFINITE);
  });
  Owned.wait();
  TTesselWaitResult Result = wrTimeout;
  std::jthread Waiter([&] {
    Result = Mutex.Aquire(INFINITE);
    Mutex.Release();
  });
  // The waiter must be queued before the owner ends, so that the mutex passes to a blocked thread
  // and not to a later call.
  ASSERT_TRUE(Eventually([&] { return SyncWaiterCount(Mutex) == 1; }));
  End.SetEvent();
  Owner.join();
  Waiter.join();
  EXPECT_EQ(Result, wrAbandoned);
  // The waiter has already received the abandoned report, so the next wait is an ordinary success.
  EXPECT_EQ(Mutex.Aquire(0), wrSignaled);
  Mutex.Release();
}

// --- Many readers, one writer ------------------------------------------------------------

// Holds N read locks of a lock, each on a thread of its own, until released.
class TReaders {
public:
  // Returns only when all readers hold the lock. ACount must not exceed the units free at that
  // moment, or the wait on the latch never ends.
  TReaders(TTesselReadWriteMutex& ALock, int ACount) : FEntered(ACount) {
    for (int I = 0; I < ACount; ++I) {
      // Each event lives on the heap, so the reference a thread holds stays valid while the vector
      // grows.
      FLeave.push_back(std::make_unique<TTesselEvent>(false, false));
      TTesselEvent& Leave = *FLeave.back();
      FThreads.emplace_back([&ALock, &Leave, this] {
        EXPECT_EQ(ALock.BeginRead(INFINITE), wrSignaled);
        FEntered.count_down();
        Leave.WaitFor(INFINITE);
        ALock.EndRead();
      });
    }
    FEntered.wait();
  }
  // Only wakes the readers that have not left yet. The joins happen afterwards, when FThreads is
  // destroyed.
  ~TReaders() {
    for (std::size_t I = FNext; I < FLeave.size(); ++I) {
      FLeave[I]->SetEvent();
    }
  }
  // Lets the next reader leave and waits until it has.
  void LeaveOne() {
    // Needs a reader that is still inside. Joining guarantees that its EndRead has finished when
    // this returns.
    FLeave[FNext]->SetEvent();
    FThreads[FNext].join();
    ++FNext;
  }

private:
  // The declaration order matters: members die in reverse, so the threads are joined before the
  // events and the latch they use disappear.
  std::latch FEntered;
  std::vector<std::unique_ptr<TTesselEvent>> FLeave;
  std::vector<std::jthread> FThreads;
  // Index of the next reader to leave; those below it have been joined already.
  std::size_t FNext = 0;
};

// How many read locks can be taken at once right now (all given back afterwards).
int FreeReaderUnits(TTesselReadWriteMutex& ALock) {
  // Takes units with a zero timeout until one is refused, so units held elsewhere are not counted:
  // with one of two in use the result is 1.
  int Count = 0;
  while (ALock.BeginRead(0) == wrSignaled) {
    ++Count;
  }
  for (int I = 0; I < Count; ++I) {
    ALock.EndRead();
  }
  return Count;
}

TEST(ReadWriteMutex, TenReadersTogetherTheEleventhWaitsUntilOneLeaves) {
  TTesselReadWriteMutex Lock;
  EXPECT_EQ(Lock.MaxReaderCount(), 10);
  TReaders Readers(Lock, 10);
  EXPECT_EQ(Lock.BeginRead(0), wrTimeout);
  std::atomic<bool> Entered{false};
  std::jthread Eleventh([&] {
    EXPECT_EQ(Lock.BeginRead(INFINITE), wrSignaled);
    Entered = true;
    Lock.EndRead();
  });
  ASSERT_TRUE(Eventually([&] { return SyncWaiterCount(Lock) == 1; }));
  EXPECT_FALSE(Entered);
  Readers.LeaveOne();
  Eleventh.join();
  EXPECT_TRUE(Entered);
}

TEST(ReadWriteMutex, WriterWaitsForEveryReaderThenExcludesReadersAndWriters) {
  TTesselReadWriteMutex Lock;
  TReaders Readers(Lock, 3);
  std::atomic<bool> Holding{false};
  TTesselEvent EndWriting(false, false);
  std::jthread Writer([&] {
    EXPECT_EQ(Lock.BeginWrite(INFINITE), wrSignaled);
    Holding = true;
    EndWriting.WaitFor(INFINITE);
    Lock.EndWrite();
  });
  // The writer is seen waiting, without the lock, before each of the three departures. Only after
  // the last one may Holding become true.
  for (int I = 0; I < 3; ++I) {
    ASSERT_TRUE(Eventually([&] { return SyncWaiterCount(Lock) == 1; }));
    EXPECT_FALSE(Holding);
    Readers.LeaveOne();
  }
  ASSERT_TRUE(Eventually([&] { return Holding.load(); }));
  EXPECT_EQ(Lock.BeginRead(0), wrTimeout);

  // A second writer obtains the writers' mutex at once, then waits for the first.
  TTesselWaitResult Second = wrTimeout;
  std::jthread SecondWriter([&] {
    // The zero timeout limits only the attempt at the writers' mutex. The wait for the units goes
    // on beyond it, so the call ends in wrSignaled once the first writer leaves.
    Second = Lock.BeginWrite(0);
    if (Second == wrSignaled) {
      Lock.EndWrite();
    }
  });
  ASSERT_TRUE(Eventually([&] { return SyncWaiterCount(Lock) == 1; }));
  EndWriting.SetEvent();
  SecondWriter.join();
  Writer.join();
  EXPECT_EQ(Second, wrSignaled);
  // EndWrite gives back exactly the ten units.
  EXPECT_EQ(FreeReaderUnits(Lock), 10);
}

TEST(ReadWriteMutex, WriterThatFindsAnotherCollectingTimesOutAndChangesNothing) {
  TTesselReadWriteMutex Lock;
  TReaders Readers(Lock, 1);
  TTesselWaitResult First = wrTimeout;
  std::jthread Writer([&] {
    First = Lock.BeginWrite(INFINITE);
    Lock.EndWrite();
  });
  ASSERT_TRUE(Eventually([&] { return SyncWaiterCount(Lock) == 1; }));
  // The first writer keeps the writers' mutex while it waits for the reader, so these attempts
  // fail there and take no units; all ten are back at the end.
  EXPECT_EQ(Lock.BeginWrite(0), wrTimeout);
  EXPECT_EQ(Lock.BeginWrite(20), wrTimeout);
  Readers.LeaveOne();
  Writer.join();
  EXPECT_EQ(First, wrSignaled);
  EXPECT_EQ(FreeReaderUnits(Lock), 10);
}

TEST(ReadWriteMutex, EndReadWithoutBeginReadChangesNothing) {
  TTesselReadWriteMutex Lock(4);
  Lock.EndRead();
  Lock.EndWrite();
  EXPECT_EQ(FreeReaderUnits(Lock), 4);
}

TEST(ReadWriteMutex, GuardsReleaseOnlyWhatTheyHold) {
  TTesselReadWriteMutex Lock(2, u"m", u"s");
  EXPECT_EQ(Lock.MutexName(), u"m");
  EXPECT_EQ(Lock.SemaphoreName(), u"s");
  {
    TTesselWriteGuard Write(Lock);
    EXPECT_TRUE(Write.Held());
    // Even the writing thread itself gets no read lock. This guard then ends without holding
    // anything and must give nothing back.
    TTesselReadGuard Read(Lock, 0);
    EXPECT_FALSE(Read.Held());
    EXPECT_EQ(Read.Result(), wrTimeout);
  }
  {
    TTesselReadGuard Read(Lock);
    EXPECT_TRUE(Read.Held());
    EXPECT_EQ(FreeReaderUnits(Lock), 1);
  }
  EXPECT_EQ(FreeReaderUnits(Lock), 2);
}

TEST(ReadWriteMutex, UnusableReaderCountRaisesAndHoldsNothing) {
  // Construction with zero readers succeeds; the error appears when the lock is used.
  TTesselReadWriteMutex Lock(0);
  EXPECT_THROW(Lock.BeginRead(0), ETesselSemaphoreError);
  EXPECT_THROW(Lock.BeginWrite(0), ETesselSemaphoreError);
  // The writers' mutex was given back: the next writer fails the same way
  // instead of timing out.
  std::thread([&] { EXPECT_THROW(Lock.BeginWrite(0), ETesselSemaphoreError); }).join();
}

TEST(ReadWriteMutex, WritersExcludeEveryoneUnderLoad) {
  TTesselReadWriteMutex Lock(3);
  std::atomic<int> Readers{0};
  std::atomic<int> Writers{0};
  std::atomic<bool> Overlap{false};
  std::vector<std::jthread> Threads;
  for (int T = 0; T < 4; ++T) {
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 300; ++I) {
        // Every third turn writes, shifted by the thread number: 100 writes and 200 reads per
        // thread, with the kinds mixed across threads.
        if ((I + T) % 3 == 0) {
          TTesselWriteGuard Guard(Lock);
          // The increment yields the new value, so 1 means this is the only writer. Overlap is
          // only ever set to true, so no later turn can hide a violation.
          if (++Writers != 1 || Readers != 0) {
            Overlap = true;
          }
          // Lowered while Guard still holds the lock; doing it after the release would let the
          // next thread see a stale count.
          --Writers;
        } else {
          TTesselReadGuard Guard(Lock);
          if (++Readers > 3 || Writers != 0) {
            Overlap = true;
          }
          --Readers;
        }
      }
    });
  }
  Threads.clear();
  EXPECT_FALSE(Overlap);
  EXPECT_EQ(FreeReaderUnits(Lock), 3);
}

// --- Base class with its own lock ---------------------------------------------------------

class TCounter : public TTesselSynchronized {
public:
  void Add() {
    TGuard Guard(*this);
    TGuard Again(*this); // re-entrant
    ++FValue;
  }
  int Value() {
    // Reads under the same lock as Add, so the plain int is never read during an increment.
    TGuard Guard(*this);
    return FValue;
  }

private:
  int FValue = 0;
};

TEST(Synchronized, SubclassOperationsDoNotOverlap) {
  TCounter Counter;
  std::vector<std::jthread> Threads;
  for (int T = 0; T < 4; ++T) {
    Threads.emplace_back([&] {
      for (int I = 0; I < 5000; ++I) {
        Counter.Add();
      }
    });
  }
  Threads.clear();
  EXPECT_EQ(Counter.Value(), 20000);
}

} // namespace
} // namespace velora
