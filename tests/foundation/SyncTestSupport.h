// Helpers of the synchronisation and timer tests.
#pragma once

#include "foundation/TesselSyncObjs.h"

#include <chrono>
#include <ostream>
#include <thread>

namespace velora {

inline void PrintTo(TTesselWaitResult AResult, std::ostream* AStream) {
  static const char* const Names[] = {"wrSignaled", "wrTimeout", "wrAbandoned", "wrAborted"};
  const auto Index = static_cast<unsigned>(AResult);
  *AStream << (Index < 4 ? Names[Index] : "wr?");
}

// Yields until the condition holds; false after ten seconds (a hang is a failure,
// not a wait for the scheduler).
template <class F> bool Eventually(F&& ACondition) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > Deadline) {
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

} // namespace velora
