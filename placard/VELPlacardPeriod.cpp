/*
 * Works out which days a request covers. The start is settled first, because each way of finding
 * the end counts or compares from it; the exporters' values are then derived from both and cut to
 * the length of the validity.
 */
#include "placard/VELPlacardPeriod.h"

#include "model/VELPlan.h"
#include "model/VELTerminVorkommen.h"
#include "model/VELZeitfunktionen.h"

#include <algorithm>
#include <cmath>

namespace velora {

namespace {

// 0001-01-01 and 9999-12-31 as date-time values.
constexpr double FirstDate = -693593.0;
constexpr double LastDate = 2958466.0;

TDateTime Trunc(TDateTime AValue) {
  return std::trunc(AValue);
}

} // namespace

bool IsPlacardDate(TDateTime AValue) noexcept {
  // The upper bound is exclusive: 2958465.75 passes, 2958466 does not. NaN and infinity fail the
  // first test.
  return std::isfinite(AValue) && AValue >= FirstDate && AValue < LastDate;
}

TVELPlacardPeriod ComputeRequestPeriod(const TVELPlan& APlan, std::int32_t AIndexType,
                                       const TVELPlacardPeriodParams& AParams, TDateTime AToday) {
  const TDateTime GueltigVon = Trunc(APlan.Einstellungen().GueltigVon());
  const TDateTime GueltigBis = Trunc(APlan.Einstellungen().GueltigBis());
  TDateTime StartDate = AParams.StartDate;
  TDateTime EndDate = AParams.EndDate;

  if ((GetPlanwoche(APlan, AToday) & 0x7F) == 0 && Trunc(StartDate) == Trunc(AToday)) {
    StartDate = GetPlanwochenStart(APlan, AParams.Week & 0xFF);
    EndDate = GueltigBis;
  } else if (AParams.StartDay > 0) {
    // 0 means that the start cannot move.
    const TDateTime Moved = IncSchultage(APlan, AParams.StartDay, Trunc(StartDate), 0);
    if (Moved != 0) {
      StartDate = Moved;
    }
  } else if (GueltigVon > StartDate) {
    StartDate = GueltigVon;
  }

  const bool TimetableDay =
      AIndexType >= 4 && AIndexType <= 8 && AParams.StartDay != PlacardNoStartDay;
  if (TimetableDay || AParams.DayCount == 1) {
    EndDate = Trunc(StartDate);
  } else if (AParams.DayCount == 0) {
    if (Trunc(StartDate) > Trunc(EndDate)) {
      EndDate = GueltigBis;
    }
  } else {
    // The start counts as the first day: a count of 5 ends 4 school days later.
    EndDate = IncSchultage(APlan, AParams.DayCount - 1, Trunc(StartDate), 0);
  }

  TVELPlacardPeriod Result;
  Result.StartDate = StartDate;
  Result.EndDate = EndDate;
  Result.Start = StartDate;
  Result.Finish = EndDate != 0 ? Trunc(EndDate) : GueltigBis;
  Result.ListFinish = EndDate != 0 ? Trunc(EndDate) : Trunc(StartDate);
  // A request cannot make the exporters walk more days than the plan is
  // valid for.
  const TDateTime Longest = std::max<TDateTime>(0, GueltigBis - GueltigVon);
  // With a validity from day 1000 to 1200, Longest is 200, so a start of 1100 and a finish of 1400
  // give 1300. StartDate and EndDate stay uncut.
  const TDateTime First = Trunc(Result.Start);
  Result.Finish = std::min(Result.Finish, First + Longest);
  Result.ListFinish = std::min(Result.ListFinish, First + Longest);
  return Result;
}

} // namespace velora
