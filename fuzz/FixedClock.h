// A clock that stands still, so that texts without a year read the same in
// every run of a fuzz program.
#pragma once

#include "foundation/TesselSysDates.h"

namespace velora::fuzz {

class TFixedClock : public TTesselClock {
public:
  // 2024-01-31 13:05:09 UTC.
  std::int64_t UtcMilliseconds() const override { return 1706706309000; }
};

inline void InstallFixedClock() {
  static const TFixedClock Clock;
  SetClock(&Clock);
}

} // namespace velora::fuzz
