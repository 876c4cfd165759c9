// A clock that stands at one moment, for the routines that take the clock of
// their request.
#pragma once

#include "foundation/TesselSysDates.h"

#include <atomic>
#include <cstdint>

namespace velora {

class TTestClock : public TTesselClock {
public:
  explicit TTestClock(std::int64_t AUtcMilliseconds) : FUtcMilliseconds(AUtcMilliseconds) {}
  std::int64_t UtcMilliseconds() const override { return FUtcMilliseconds.load(); }
  // Moves the clock; servers' threads may read it meanwhile.
  void Set(std::int64_t AUtcMilliseconds) noexcept { FUtcMilliseconds.store(AUtcMilliseconds); }

private:
  std::atomic<std::int64_t> FUtcMilliseconds;
};

// 2027-02-03 09:15 UTC: 10:15 in Berlin, where the tests run.
inline constexpr std::int64_t TestMorningUtc = 1801646100000;
// 2027-02-03 23:30 UTC: already 2027-02-04 00:30 in Berlin.
inline constexpr std::int64_t TestLateEveningUtc = 1801697400000;

} // namespace velora
