/*
 * Makes an event throw on the timer's own thread and waits until the error text, class name
 * included, shows up in the captured log.
 */
#include "SocketTestSupport.h"
#include "foundation/TesselTimer.h"
#include "support/TestSupport.h"

#include <chrono>
#include <thread>

namespace velora {
namespace {

TEST(TimerLog, AnExceptionFromATimerEventReachesTheLog) {
  TSocketLogCapture Capture; // creates the log manager, which takes over timer reports
  LogManager().AddNamespace(u"Tessel.System.Timer");
  TTesselTimer Timer;
  Timer.SetSynchronized(false);
  Timer.SetInterval(INFINITE);
  Timer.SetOnTimer([](TTesselTimer&) { throw ETesselException(UString(u"kaputt")); });
  Timer.SetEnabled(true);
  std::vector<UString> Texts;
  // The report comes from another thread, so this signals and looks again every 10 ms, for about
  // two seconds at most.
  for (int I = 0; I < 200 && Texts.empty(); ++I) {
    Timer.Signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Texts = Capture.Texts(u"Tessel.System.Timer");
  }
  ASSERT_FALSE(Texts.empty());
  EXPECT_EQ(Texts.front(), u"Timer event failed: ETesselException: kaputt");
}

} // namespace
} // namespace velora
