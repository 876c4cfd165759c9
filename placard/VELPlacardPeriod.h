// The period of an information-server request: from the requested start
// date, end date, start day, day count and week, and the plan's timetable
// period and validity.
//
//   1. Today in no plan week, and the start is today: the start becomes the
//      Monday of the requested plan week (the week's low byte), the end the
//      validity's end.
//   2. Otherwise a positive start day moves the start that many school days
//      on; a start that cannot move stays as requested.
//   3. Otherwise a start before the validity becomes the validity's start.
//   4. A timetable type (4 to 8) with a start day, or a day count of 1, ends
//      on the start's day; a day count of 0 keeps the requested end unless it
//      lies before the start, when the validity's end takes its place; any
//      other count ends DayCount - 1 school days after the start (0 when it
//      cannot move).
//   5. The exporters get the start (with its time) and the end's day, or the
//      validity's end when there is no end (the substitution lists: the
//      start's day).
// No period is longer than the validity: a longer one ends that many days
// after its start.
#pragma once

#include "foundation/TesselSysDates.h"
#include "server/VELRemotePlacard.h"

#include <cstdint>

namespace velora {

class TVELPlan;

struct TVELPlacardPeriod {
  // The computed start and end dates (diagnostic pages show these).
  TDateTime StartDate = 0;
  TDateTime EndDate = 0;
  // What the exporters get: Start for all, Finish for the timetable, base,
  // XML and JSON exporters, ListFinish for the substitution lists.
  TDateTime Start = 0;
  TDateTime Finish = 0;
  TDateTime ListFinish = 0;
};

// AToday: the request's date (time 0).
TVELPlacardPeriod ComputeRequestPeriod(const TVELPlan& APlan, std::int32_t AIndexType,
                                       const TVELPlacardPeriodParams& AParams, TDateTime AToday);

// Whether a requested date is one the date routines can take (a finite
// value from year 1 to 9999).
bool IsPlacardDate(TDateTime AValue) noexcept;

} // namespace velora
