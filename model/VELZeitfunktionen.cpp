/*
 * Turns dates, clock times and stored plan settings into the units a timetable works in: minutes,
 * time-frame rows, row units, plan weeks and validity spans. Date-times are day counts with the
 * time of day as the fraction, and a date of 0 mostly means "not set". Clock times are compared
 * after rounding to milliseconds or cutting to minutes, then matched to the rows of a frame, which
 * are taken to be in ascending order. Dates are reduced to their Monday, and week numbers count
 * from the Monday of the plan period's start, with 0 for outside. The lesson queries at the end
 * combine these week numbers with week sets and the bounds of settings, event, class and window.
 */
#include "model/VELZeitfunktionen.h"

#include "foundation/TesselDateTime.h"
#include "model/VELEinstellungen.h"
#include "model/VELKlasse.h"
#include "model/VELPeriode.h"
#include "model/VELPlan.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELZeitrahmen.h"
#include "model/VELZeitraum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace velora {

namespace {

constexpr double MinutesPerDay = 1440.0;

// The time of day of X in whole minutes (the run-time library's split: the
// value is rounded to the millisecond first).
std::int32_t MinuteOfDay(TVELDateTime X) {
  std::uint16_t H = 0, M = 0, S = 0, MS = 0;
  DecodeTime(X, H, M, S, MS);
  return H * 60 + M;
}

// The time of day of X in milliseconds.
std::int64_t MSecOfDay(TVELDateTime X) {
  std::uint16_t H = 0, M = 0, S = 0, MS = 0;
  DecodeTime(X, H, M, S, MS);
  return ((std::int64_t{H} * 60 + M) * 60 + S) * 1000 + MS;
}

const TVELEinstellungen& SettingsOf(const TVELPlan& APlan) {
  return APlan.Einstellungen();
}

// A null frame counts as having no rows, so loops and range checks built on this count need no
// null test of their own.
std::int32_t RowCount(const TVELZeitrahmen* AFrame) {
  return AFrame != nullptr ? AFrame->Zeilen().Count() : 0;
}

// Dereferences without a check: the caller must have tested AIndex against RowCount, which also
// rules out a null frame.
const TVELZeitrahmenzeile& Row(const TVELZeitrahmen* AFrame, std::int32_t AIndex) {
  return *AFrame->Zeilen().GetItem(AIndex);
}

// Units per row: a stored value below 1 counts as 1.
std::int32_t UnitsPerRow(const TVELZeitrahmen* AFrame) {
  // The lower limit of 1 keeps the divisions and remainders by this value in the unit methods from
  // dividing by zero.
  return AFrame != nullptr ? std::max<std::int32_t>(AFrame->EinheitenProStd(), 1) : 1;
}

// The minutes of row AIndex (time of day to time of day).
std::int32_t RowMinutes(const TVELZeitrahmen* AFrame, std::int32_t AIndex) {
  const TVELZeitrahmenzeile& R = Row(AFrame, AIndex);
  return GetMinutesBetween(R.Start(), R.Ende());
}

// The stored ordinal of a weekday without its high bit.
std::int32_t DayNumber(TVELDay ADay) {
  return static_cast<std::int32_t>(static_cast<std::uint8_t>(ADay) & 0x7F);
}

// The C++ remainder keeps the sign of the dividend, so a second step lifts it into 0..6: -2 gives
// -2, then 5.
std::int32_t Mod7(std::int64_t AValue) {
  return static_cast<std::int32_t>(((AValue % 7) + 7) % 7);
}

// Whole weeks between two Mondays, without sign.
std::int32_t WeeksBetweenMondays(TVELDate A, TVELDate B) {
  // Half a day is added so that a tiny error in the difference cannot lose a week: 14 days give
  // 14.5 / 7, so 2. The cap is one below the largest 32-bit value because callers add 1 to the
  // result.
  const double Days = std::fabs(A - B);
  return static_cast<std::int32_t>(std::min(std::floor((Days + 0.5) / 7), 2147483646.0));
}

} // namespace

// --- Time values and durations ----------------------------------------------------------------

TVELDate VELDateOf(TVELDateTime X) {
  // Cuts toward zero, so a value before day 0 keeps its day too: -1.25 gives -1.
  return std::trunc(X);
}

// Goes through whole milliseconds, so two values with the same clock time but different days give
// the same fraction and can be compared.
TVELTime VELTimeOf(TVELDateTime X) {
  return static_cast<double>(MSecOfDay(X)) / static_cast<double>(MSecsPerDay);
}

bool VELHasTimeOfDay(TVELDateTime X) {
  return MSecOfDay(X) != 0;
}

// Seconds are dropped, not rounded: 08:15:40 becomes 495 / 1440. Times within one minute thus
// become exactly equal.
TVELTime GetMinuteTime(TVELDateTime X) {
  return MinuteOfDay(X) / MinutesPerDay;
}

// Works to the minute, so 00:00:59 is still midnight here, while VELHasTimeOfDay reports a time of
// day for it.
bool IsMidnight(TVELDateTime X) {
  return MinuteOfDay(X) == 0;
}

// An end at 00:00 on the start's own day is read as the end of that day and moved to the next
// midnight. A start of 5.4 with an end of 5.0 gives 6.0; an end on a later day stays as it is.
TVELDateTime AdjustEnde(TVELDateTime AStart, TVELDateTime AEnde) {
  if (VELDateOf(AEnde) == VELDateOf(AStart) && !VELHasTimeOfDay(AEnde)) {
    return AEnde + 1;
  }
  return AEnde;
}

// Tightens a lower bound where 0 means unset: the set value wins over an unset one, and two unset
// values stay 0.
TVELDateTime LaterDate(TVELDateTime A, TVELDateTime B) {
  if (A == 0) {
    return B;
  }
  if (B == 0) {
    return A;
  }
  return std::max(A, B);
}

// The counterpart for upper bounds. Without the tests for 0, the minimum would pick the unset
// value and close an open end.
TVELDateTime EarlierDate(TVELDateTime A, TVELDateTime B) {
  if (A == 0) {
    return B;
  }
  if (B == 0) {
    return A;
  }
  return std::min(A, B);
}

// A fraction of a minute is cut toward zero, so 22.5 adds 22 minutes.
TVELDateTime AddMinutes(double AMinutes, TVELDateTime T) {
  return T + std::trunc(AMinutes) / MinutesPerDay;
}

std::int32_t GetMinutesBetween(TVELDateTime A, TVELDateTime B) {
  // On the millisecond time line, so that half a minute rounds the same way
  // whatever the binary fraction of the two values.
  std::int64_t MSecsA = 0, MSecsB = 0;
  double Minutes = 0;
  if (TryDateTimeToMSecs(A, MSecsA) && TryDateTimeToMSecs(B, MSecsB)) {
    const std::int64_t Diff = MSecsB - MSecsA;
    // Adding half a minute in the direction of the sign before the integer division rounds halves
    // away from zero: 90000 ms give 2, -90000 ms give -2.
    Minutes = static_cast<double>((Diff + (Diff < 0 ? -30000 : 30000)) / 60000);
  } else {
    // Reached when a value does not fit the millisecond line; std::round treats halves the same
    // way as the branch above.
    Minutes = std::round((B - A) * MinutesPerDay);
  }
  // The limit comes before the cast, since converting a double outside the 32-bit range is
  // undefined.
  return static_cast<std::int32_t>(std::clamp(Minutes, -2147483647.0, 2147483647.0));
}

TVELTime MinutesToTime(double AMinutes) {
  return AMinutes / MinutesPerDay;
}

float MinutesToLektionen(const TVELPlan& APlan, const TVELZeitrahmen* AFrame, double AMinutes) {
  const double PerLesson =
      AFrame != nullptr ? AFrame->MinutenProStd() : SettingsOf(APlan).MinProDefaultStd();
  // A count from a file may be 0: no lesson has no minutes.
  if (!(PerLesson > 0)) {
    // The negated test also catches a NaN, which a check for <= 0 would let through to the
    // division.
    return 0;
  }
  return static_cast<float>(AMinutes / PerLesson);
}

// Uses the plan's default lesson length. It therefore reverses MinutesToLektionen when that was
// called without a frame, or with one of the same lesson length.
double LektionenToMinutes(const TVELPlan& APlan, double AUnits) {
  return AUnits * SettingsOf(APlan).MinProDefaultStd();
}

// Breaks are deducted when a net value is asked for and the frame books adaptively; in the other
// cases the result is the full distance from start to end.
std::int32_t GetTerminMinuten(const TVELZeitrahmen* AFrame, bool ABrutto, TVELDateTime AStart,
                              TVELDateTime AEnde) {
  std::int32_t Result = GetMinutesBetween(AStart, AEnde);
  if (AFrame != nullptr && !ABrutto && AFrame->BookAdaptive()) {
    Result -= GetPausenMinuten(AFrame, AStart, AEnde);
  }
  return Result;
}

// --- Time-frame rows and units ----------------------------------------------------------------

TVELTime GetTimeFrameRowStart(const TVELZeitrahmen* AFrame, std::int32_t AIndex) {
  // An index out of range gives 0, which cannot be told apart from a row starting at midnight, so
  // callers who care must check the index.
  return AIndex >= 0 && AIndex < RowCount(AFrame) ? Row(AFrame, AIndex).Start() : 0;
}

TVELTime GetTimeFrameRowEnd(const TVELZeitrahmen* AFrame, std::int32_t AIndex) {
  return AIndex >= 0 && AIndex < RowCount(AFrame) ? Row(AFrame, AIndex).Ende() : 0;
}

// Finds the row for a start time. Rows include their start and exclude their end, and a time in a
// gap moves on to the next row: with 08:00-08:45 and 08:50-09:35, both 08:47 and 08:50 give row 1.
// A time after the last row gives the last row, and a frame without rows gives -1.
std::int32_t GetTimeFrameRow(const TVELZeitrahmen* AFrame, TVELDateTime T) {
  const std::int32_t Count = RowCount(AFrame);
  if (Count == 0) {
    return -1;
  }
  const std::int32_t Minute = MinuteOfDay(T);
  for (std::int32_t I = 0; I < Count; ++I) {
    const std::int32_t Start = MinuteOfDay(Row(AFrame, I).Start());
    const std::int32_t End = MinuteOfDay(Row(AFrame, I).Ende());
    if ((Start <= Minute && Minute < End) || Minute < Start) {
      return I;
    }
  }
  return Count - 1;
}

// The mirror image for an end time: rows exclude their start and include their end, and a time in
// a gap falls back to the row before. With 08:00-08:45 and 08:50-09:35, 08:45, 08:47 and 08:50 all
// give row 0. No rows also gives 0, not -1, so callers must compare the result with the row count.
std::int32_t GetTimeFrameRowForEnd(const TVELZeitrahmen* AFrame, TVELDateTime T) {
  const std::int32_t Count = RowCount(AFrame);
  if (Count == 0) {
    return 0;
  }
  const std::int32_t Minute = MinuteOfDay(T);
  for (std::int32_t I = 0; I < Count; ++I) {
    const std::int32_t Start = MinuteOfDay(Row(AFrame, I).Start());
    const std::int32_t End = MinuteOfDay(Row(AFrame, I).Ende());
    if (Start < Minute && Minute <= End) {
      return I;
    }
    if (Minute <= Start) {
      return std::max(I - 1, 0);
    }
  }
  return Count - 1;
}

// The strict search: it works to the millisecond and gives -1 in a gap or outside the frame
// instead of choosing a neighbour.
std::int32_t FindTimeFrameRowAt(const TVELZeitrahmen* AFrame, TVELDateTime T) {
  const std::int64_t Time = MSecOfDay(T);
  for (std::int32_t I = 0; I < RowCount(AFrame); ++I) {
    if (MSecOfDay(Row(AFrame, I).Start()) <= Time && Time < MSecOfDay(Row(AFrame, I).Ende())) {
      return I;
    }
  }
  return -1;
}

// Compares the values exactly, without rounding or removing a date, so T must be a bare time of
// day as the rows hold it.
std::int32_t FindTimeFrameRowByEnd(const TVELZeitrahmen* AFrame, TVELDateTime T) {
  for (std::int32_t I = 0; I < RowCount(AFrame); ++I) {
    if (Row(AFrame, I).Ende() == T) {
      return I;
    }
  }
  return -1;
}

UString GetTimeFrameRowName(const TVELZeitrahmen* AFrame, TVELDateTime T) {
  const std::int32_t Index = TimeFrameRowAt(AFrame, T);
  return Index >= 0 ? Row(AFrame, Index).Bezeichnung() : UString();
}

UString GetTimeFrameRowNameByIndex(const TVELZeitrahmen* AFrame, std::int32_t AIndex) {
  // The null test must come first because StdProTag is read from the frame. A frame may hold more
  // rows than its lessons per day, or fewer, so both limits apply.
  if (AFrame == nullptr || AIndex < 0 || AIndex >= AFrame->StdProTag() ||
      AIndex >= RowCount(AFrame)) {
    return UString();
  }
  return Row(AFrame, AIndex).Bezeichnung();
}

// True when the span is exactly the gap between two neighbouring rows; part of a gap does not
// count.
bool IsTimeFrameBreak(const TVELZeitrahmen* AFrame, TVELDateTime AStart, TVELDateTime AEnde) {
  for (std::int32_t I = 0; I + 1 < RowCount(AFrame); ++I) {
    if (Row(AFrame, I).Ende() == AStart && Row(AFrame, I + 1).Start() == AEnde) {
      return true;
    }
  }
  return false;
}

// Units are numbered through the whole day, row by row. With 2 units per row and row 1 starting at
// 08:50 for 45 minutes, 09:15 is 25 minutes in; 25 / 22.5 is cut to 1, so the unit is 1 * 2 + 1 =
// 3.
std::int32_t GetUnitIndex(const TVELZeitrahmen* AFrame, TVELDateTime T) {
  const std::int32_t Units = UnitsPerRow(AFrame);
  const std::int32_t RowIndex = FindTimeFrameRowAt(AFrame, T);
  if (RowIndex >= 0) {
    const std::int32_t Minutes = RowMinutes(AFrame, RowIndex);
    // A row without length has no units to tell apart, and dividing by its length would fail, so
    // its first unit stands for it.
    if (Minutes <= 0) {
      return RowIndex * Units;
    }
    const double FromStart =
        static_cast<double>(MSecOfDay(T) - MSecOfDay(Row(AFrame, RowIndex).Start())) / 60000.0;
    const auto InRow =
        static_cast<std::int32_t>(std::trunc(FromStart / (static_cast<double>(Minutes) / Units)));
    // The row length is rounded to minutes while the distance is not, so a time in the last
    // seconds of a row could compute one unit too many; the limit keeps it in its row.
    return RowIndex * Units + std::min(InRow, Units - 1);
  }
  // Outside the rows, the time belongs to the last unit of the row that GetTimeFrameRowForEnd
  // picks. A time exactly on a row's end before a gap lands here too.
  return GetTimeFrameRowForEnd(AFrame, T) * Units + Units - 1;
}

// Splits the unit number back into row and place in the row: with 3 units per row, unit 5 is place
// 2 of row 1. When there is no such unit it returns false and leaves both outputs untouched.
bool GetUnitTimes(const TVELZeitrahmen* AFrame, std::int32_t AUnit, TVELTime& AStart,
                  TVELTime& AEnde) {
  const std::int32_t Units = UnitsPerRow(AFrame);
  if (AUnit < 0 || AUnit / Units >= RowCount(AFrame)) {
    return false;
  }
  const std::int32_t RowIndex = AUnit / Units;
  const std::int32_t InRow = AUnit % Units;
  const TVELZeitrahmenzeile& R = Row(AFrame, RowIndex);
  const double Minutes = RowMinutes(AFrame, RowIndex);
  AStart = AddMinutes(std::round(InRow * Minutes / Units), R.Start());
  // The last unit takes the row's own end, because cut fractions would fall short: with 50 minutes
  // and 3 units it starts at minute 33, and adding 16 would stop at 49.
  AEnde = InRow == Units - 1 ? R.Ende() : AddMinutes(Minutes / Units, AStart);
  return true;
}

TVELTime GetUnitEnd(const TVELZeitrahmen* AFrame, std::int32_t AUnit) {
  const std::int32_t Count = RowCount(AFrame);
  if (Count == 0 || AUnit < 0) {
    return 0;
  }
  const std::int32_t Units = UnitsPerRow(AFrame);
  const std::int32_t RowIndex = AUnit / Units;
  if (RowIndex >= Count) {
    // A unit past the frame is held at the end of the last row, whereas GetUnitTimes refuses it.
    return Row(AFrame, Count - 1).Ende();
  }
  const double Minutes = RowMinutes(AFrame, RowIndex);
  // The length is multiplied up before AddMinutes cuts it, so the fractions of earlier units do
  // not add up as losses: the second of 3 units in 50 minutes ends at 33, not 32.
  return AddMinutes(Minutes / Units * (AUnit % Units + 1), Row(AFrame, RowIndex).Start());
}

// Takes the first unit of the row that ends after T. A T in the gap before the row stops at its
// first unit; a T past the last row runs the loop out and keeps the last unit. Without rows both
// outputs are 0.
void GetStartUnit(const TVELZeitrahmen* AFrame, TVELDateTime T, std::int32_t& AUnit,
                  TVELTime& AUnitStart) {
  AUnit = 0;
  AUnitStart = 0;
  const std::int32_t RowIndex = GetTimeFrameRow(AFrame, T);
  if (RowIndex < 0 || RowIndex >= RowCount(AFrame)) {
    return;
  }
  const std::int32_t Units = UnitsPerRow(AFrame);
  const std::int32_t Minute = MinuteOfDay(T);
  for (std::int32_t K = 0; K < Units; ++K) {
    TVELTime Start = 0, Ende = 0;
    GetUnitTimes(AFrame, RowIndex * Units + K, Start, Ende);
    AUnit = RowIndex * Units + K;
    AUnitStart = Start;
    // Strictly less, so a start on the border of two units belongs to the later one. GetEndUnit
    // uses <= so that an end there belongs to the earlier one.
    if (Minute < MinuteOfDay(Ende)) {
      return;
    }
  }
}

void GetEndUnit(const TVELZeitrahmen* AFrame, TVELDateTime T, std::int32_t& AUnit,
                TVELTime& AUnitEnd) {
  AUnit = 0;
  AUnitEnd = 0;
  const std::int32_t RowIndex = GetTimeFrameRowForEnd(AFrame, T);
  // Catches the row 0 that GetTimeFrameRowForEnd reports for a frame without rows.
  if (RowIndex >= RowCount(AFrame)) {
    return;
  }
  const std::int32_t Units = UnitsPerRow(AFrame);
  const std::int32_t Minute = MinuteOfDay(T);
  for (std::int32_t K = 0; K < Units; ++K) {
    TVELTime Start = 0, Ende = 0;
    GetUnitTimes(AFrame, RowIndex * Units + K, Start, Ende);
    AUnit = RowIndex * Units + K;
    AUnitEnd = Ende;
    if (Minute <= MinuteOfDay(Ende)) {
      return;
    }
  }
}

// The results are unit numbers, not row numbers: a lesson over rows 0 and 1 with 2 units per row
// gives 0 to 3.
void GetTimeFrameRowRange(const TVELZeitrahmen* AFrame, TVELDateTime AStart, TVELDateTime AEnde,
                          std::int32_t& AFirst, std::int32_t& ALast) {
  TVELTime Ignored = 0;
  GetStartUnit(AFrame, AStart, AFirst, Ignored);
  GetEndUnit(AFrame, AEnde, ALast, Ignored);
}

// Counts units with both ends included, so 0 to 3 gives 4. A frame without rows gives 1, since
// both numbers are then 0.
std::int32_t GetTimeFrameRowCount(const TVELZeitrahmen* AFrame, TVELDateTime AStart,
                                  TVELDateTime AEnde) {
  std::int32_t First = 0, Last = 0;
  GetTimeFrameRowRange(AFrame, AStart, AEnde, First, Last);
  return Last - First + 1;
}

// The day index counts from the plan's first weekday, while GetPlanwochenTag counts from Monday,
// so GetPlanDay translates between them. For an unknown unit the outputs keep the values the
// caller put in.
void GetRowDateTimes(const TVELPlan& APlan, const TVELZeitrahmen* AFrame, std::int32_t AWeek,
                     std::int32_t ADayIndex, std::int32_t AUnit, TVELDateTime& AStart,
                     TVELDateTime& AEnde) {
  TVELTime Start = 0, Ende = 0;
  if (!GetUnitTimes(AFrame, AUnit, Start, Ende)) {
    return;
  }
  const TVELDate Day = GetPlanwochenTag(APlan, AWeek, DayNumber(GetPlanDay(APlan, ADayIndex)));
  AStart = MoveTimeToDay(Start, Day);
  AEnde = MoveTimeToDay(Ende, Day);
}

// Adds up the gaps that lie wholly inside the span: rows 08:00-08:45, 08:50-09:35 and 09:55-10:40
// with a span of 08:00 to 10:40 give 5 + 20 = 25. Dates are ignored, so start and end must be on
// the same day.
std::int32_t GetPausenMinuten(const TVELZeitrahmen* AFrame, TVELDateTime AStart,
                              TVELDateTime AEnde) {
  const std::int32_t First = GetTimeFrameRow(AFrame, AStart);
  if (First < 0) {
    return 0;
  }
  const std::int32_t From = MinuteOfDay(AStart);
  const std::int32_t To = MinuteOfDay(AEnde);
  std::int32_t Result = 0;
  for (std::int32_t I = First; I + 1 < RowCount(AFrame); ++I) {
    const std::int32_t GapStart = MinuteOfDay(Row(AFrame, I).Ende());
    // Ending the walk here relies on ascending rows: later gaps would start later still.
    if (GapStart > To) {
      break;
    }
    const std::int32_t GapEnd = MinuteOfDay(Row(AFrame, I + 1).Start());
    // The last condition leaves out rows that touch or overlap, which would add zero or a negative
    // amount.
    if (GapStart >= From && GapEnd <= To && GapEnd > GapStart) {
      Result += GapEnd - GapStart;
    }
  }
  return Result;
}

// Moves T to the end of the unit before the one it falls in, keeping its day; unit 0 has no
// predecessor and uses its own end. Frames that do not book adaptively leave T as it is.
TVELDateTime SnapToUnit(const TVELZeitrahmen* AFrame, TVELDateTime T) {
  if (AFrame == nullptr || !AFrame->BookAdaptive()) {
    return T;
  }
  const std::int32_t Unit = GetUnitIndex(AFrame, T);
  return MoveTimeToDay(GetUnitEnd(AFrame, Unit == 0 ? 0 : Unit - 1), T);
}

// --- Days, weeks and the school week ----------------------------------------------------------

std::int32_t GetDay(TVELDateTime X) {
  const int Day = DayOfWeek(X); // 1 Sunday .. 7 Saturday
  // Renumbers to 1 Monday .. 7 Sunday: Sunday 1 gives 6 % 7 + 1 = 7, and Monday 2 gives 0 + 1 = 1.
  // A 0 is passed on as "no day".
  return Day == 0 ? 0 : (Day + 5) % 7 + 1;
}

UString GetShortDayName(TVELDay ADay) {
  const std::int32_t Day = static_cast<std::int32_t>(ADay);
  if (Day < 1 || Day > 7) {
    return UString();
  }
  // The name table starts with Sunday, so the remainder sends day 7 to slot 0 and leaves 1 to 6 in
  // place.
  return GermanFormatSettings().ShortDayNames[static_cast<std::size_t>(Day % 7)];
}

UString GetLongDayName(TVELDay ADay) {
  const std::int32_t Day = static_cast<std::int32_t>(ADay);
  if (Day < 1 || Day > 7) {
    return UString();
  }
  return GermanFormatSettings().LongDayNames[static_cast<std::size_t>(Day % 7)];
}

// Steps AIndex days on from the plan's first weekday and wraps within 1..7: with a start on
// Wednesday (3), index 5 gives 7 % 7 + 1 = 1, Monday. The 64-bit start keeps the sum from
// overflowing.
TVELDay GetPlanDay(const TVELPlan& APlan, std::int32_t AIndex) {
  const std::int64_t Start = DayNumber(SettingsOf(APlan).Wochenstart());
  return static_cast<TVELDay>(Mod7(AIndex + Start - 1) + 1);
}

UString GetPlanShortDayName(const TVELPlan& APlan, std::int32_t AIndex) {
  return GetShortDayName(GetPlanDay(APlan, AIndex));
}

UString GetPlanLongDayName(const TVELPlan& APlan, std::int32_t AIndex) {
  return GetLongDayName(GetPlanDay(APlan, AIndex));
}

// The reverse of GetPlanDay: with a start on Wednesday, Monday gives 1 - 3 = -2, wrapped to 5.
std::int32_t GetWochentagOffset(const TVELPlan& APlan, std::int32_t ADay) {
  return Mod7(std::int64_t{ADay & 0x7F} - DayNumber(SettingsOf(APlan).Wochenstart()));
}

// The offset of the last day plus one, so Monday to Friday gives 5 and a week that starts and ends
// on the same day gives 1.
std::int32_t GetSchultageProWoche(const TVELPlan& APlan) {
  return GetWochentagOffset(APlan, DayNumber(SettingsOf(APlan).Wochenende())) + 1;
}

bool IsDayBetween(std::int32_t ADay, std::int32_t AFirst, std::int32_t ALast) {
  if (AFirst <= ALast) {
    return ADay >= AFirst && ADay <= ALast;
  }
  // The range runs over the end of the week: from 6 to 2, the days 6, 7, 1 and 2 are inside and 4
  // is not.
  return ADay >= AFirst || ADay <= ALast;
}

bool IsWochenende(const TVELPlan& APlan, TVELDateTime X) {
  return !IsDayBetween(GetDay(X), DayNumber(SettingsOf(APlan).Wochenstart()),
                       DayNumber(SettingsOf(APlan).Wochenende()));
}

// Thursday (4) goes back 3 days and Sunday (7) goes back 6. The time of day is removed first, so
// the result is a whole date.
TVELDate GetMontag(TVELDateTime X) {
  const std::int32_t Day = GetDay(X);
  return VELDateOf(X) - (Day == 0 ? 0 : Day - 1);
}

void GetPlanzeitraumMontage(const TVELPlan& APlan, TVELDate& AFirst, TVELDate& ALast) {
  // The Mondays of the bounds last asked for on this thread: a walk over the
  // weeks of a plan's lessons asks for the same ones at every step. GetMontag
  // depends on its value alone, so the values (bit for bit) decide.
  struct TKept {
    // Needed because a period with both bounds 0 has the same bits as a fresh entry and would
    // otherwise pass for already computed.
    bool Valid = false;
    std::uint64_t Von = 0, Bis = 0;
    TVELDate First = 0, Last = 0;
  };
  // One entry per thread needs no lock, and since it holds values and no reference to a plan, it
  // serves any plan with the same bounds.
  thread_local TKept Kept;
  const TVELEinstellungen& Settings = SettingsOf(APlan);
  const auto Von = std::bit_cast<std::uint64_t>(Settings.StundenplanZeitraumVon());
  const auto Bis = std::bit_cast<std::uint64_t>(Settings.StundenplanZeitraumBis());
  if (!Kept.Valid || Kept.Von != Von || Kept.Bis != Bis) {
    Kept = {true, Von, Bis, GetMontag(Settings.StundenplanZeitraumVon()),
            GetMontag(Settings.StundenplanZeitraumBis())};
  }
  AFirst = Kept.First;
  ALast = Kept.Last;
}

std::int32_t GetPlanwoche(const TVELPlan& APlan, TVELDateTime X) {
  const TVELDate Monday = GetMontag(X);
  TVELDate First = 0, Last = 0;
  GetPlanzeitraumMontage(APlan, First, Last);
  // Must be tested here because the week distance has no sign: the Monday one week before the
  // period would otherwise count as week 2.
  if (Monday < First || Monday > Last) {
    return 0;
  }
  return 1 + WeeksBetweenMondays(Monday, First);
}

std::int32_t GetAktuellePlanwoche(const TVELPlan& APlan) {
  return GetPlanwoche(APlan, Date());
}

// Unlike GetPlanwoche it has no limit at the period's end. Dates before the start are counted by
// distance, so callers must rule them out first, as GetGueltigeWochen does.
std::int32_t GetWochenNummer(const TVELPlan& APlan, TVELDateTime X) {
  return GetWochenDifferenz(X, SettingsOf(APlan).StundenplanZeitraumVon());
}

// Counts both weeks, so two days of the same week give 1, and a Sunday with the Monday after it
// gives 2.
std::int32_t GetWochenDifferenz(TVELDateTime A, TVELDateTime B) {
  return 1 + WeeksBetweenMondays(GetMontag(A), GetMontag(B));
}

std::int32_t GetPlanwochenAnzahl(const TVELPlan& APlan) {
  return GetWochenDifferenz(SettingsOf(APlan).StundenplanZeitraumBis(),
                            SettingsOf(APlan).StundenplanZeitraumVon());
}

namespace {

// The Monday AWeek - 1 weeks after AMonday (AMonday itself for 0).
TVELDate WeekMonday(std::int32_t AWeek, TVELDate AMonday) {
  // The sign bit is dropped, and both 0 and 1 lead to the starting Monday.
  const std::int64_t Week = AWeek & 0x7FFFFFFF;
  return Week == 0 ? AMonday : AMonday + static_cast<double>(Week - 1) * 7;
}

} // namespace

TVELDate GetWochenMontag(std::int32_t AWeek, TVELDateTime X) {
  return WeekMonday(AWeek, GetMontag(X));
}

TVELDate GetPlanwochenStart(const TVELPlan& APlan, std::int32_t AWeek) {
  TVELDate First = 0, Last = 0;
  GetPlanzeitraumMontage(APlan, First, Last);
  return WeekMonday(AWeek, First);
}

TVELDate GetPlanwochenTag(const TVELPlan& APlan, std::int32_t AWeek, std::int32_t ADay) {
  return GetPlanwochenStart(APlan, AWeek) + ADay - 1;
}

// The end is exclusive: with five school days it is the Saturday at 00:00. The days are counted
// from Monday.
void GetPlanwochenZeitraum(const TVELPlan& APlan, std::int32_t AWeek, TVELDateTime& AStart,
                           TVELDateTime& AEnde) {
  AStart = GetPlanwochenStart(APlan, AWeek);
  AEnde = AStart + GetSchultageProWoche(APlan);
}

// The calendar week reached AWeek - 1 weeks after X. For a Monday 30 December the Thursday is 2
// January, so the new year decides; the Monday of 4 January is that same Monday, which gives 1 + 0
// = 1.
std::int32_t GetKalenderwoche(std::int32_t AWeek, TVELDateTime X) {
  const std::int64_t Week = AWeek & 0x7FFFFFFF;
  if (Week == 0) {
    return 0;
  }
  const TVELDate Day = VELDateOf(X) + static_cast<double>(Week - 1) * 7;
  // The ISO week: the week's Thursday decides the year; week 1 holds 4 January.
  const TVELDate Thursday = GetMontag(Day) + 3;
  std::uint16_t Year = 0, Month = 0, DayOfMonth = 0;
  DecodeDate(Thursday, Year, Month, DayOfMonth);
  TDateTime January4 = 0;
  if (Year == 0 || !TryEncodeDate(Year, 1, 4, January4)) {
    return 0;
  }
  return 1 + WeeksBetweenMondays(GetMontag(Thursday), GetMontag(January4));
}

// The year is that of the week's Monday, so a week across the turn of the year reports the old
// one.
std::int32_t GetPlanwochenJahr(const TVELPlan& APlan, std::int32_t AWeek) {
  if (AWeek == 0) {
    return 0;
  }
  std::uint16_t Year = 0, Month = 0, Day = 0;
  DecodeDate(GetPlanwochenStart(APlan, AWeek), Year, Month, Day);
  return Year;
}

// Decodes one list position: 0 or less selects nothing, then come the windows, then the weeks.
// With 3 windows, 2 is the second window and 5 is week 2. At most one output is set.
void GetZeitraumAuswahl(const TVELPlan& APlan, std::int32_t AIndex, std::int32_t& AWeek,
                        TVELZeitraum*& AWindow) {
  AWeek = 0;
  AWindow = nullptr;
  const std::int32_t Windows = APlan.Zeitraeume().Count();
  if (AIndex <= 0) {
    return;
  }
  if (AIndex <= Windows) {
    AWindow = APlan.Zeitraeume().GetItem(AIndex - 1);
  } else {
    AWeek = AIndex - Windows;
  }
}

// --- Week sets --------------------------------------------------------------------------------

bool IsJedeWoche(const TVELPlan& APlan, TVELWeeks AWeeks) {
  return AWeeks.IsEmpty() || AWeeks == TVELWeeks::All() ||
         AWeeks == SettingsOf(APlan).WochenAusgenommen();
}

TVELWeeks GetEffektiveWochen(const TVELPlan& APlan, TVELWeeks AWeeks) {
  const TVELWeeks Teaching = SettingsOf(APlan).WochenAusgenommen();
  if (IsJedeWoche(APlan, AWeeks)) {
    // An empty set in the settings means that no week is left out.
    return Teaching.IsEmpty() ? TVELWeeks::All() : Teaching;
  }
  return CombineWeeks(AWeeks, Teaching);
}

// The range test comes before the lookup, so the 0 that GetPlanwoche gives for a date outside the
// period is simply not contained.
bool IsEffektiveWoche(TVELWeeks AWeeks, std::int32_t AWeek) {
  if (AWeek < 1 || AWeek > TVELWeeks::MaxNumber) {
    return false;
  }
  return AWeeks.Contains(AWeek);
}

// Takes the later start and earlier end of plan and event, turns them into week numbers and keeps
// the effective weeks between them. An end before the period gives last week 0, so the loop does
// not run and the set stays empty.
TVELWeeks GetGueltigeWochen(const TVELPlan& APlan, const TVELVeranstaltung* AnEvent,
                            TVELWeeks AWeeks) {
  const TVELEinstellungen& Settings = SettingsOf(APlan);
  TVELDate From = Settings.GueltigVon();
  TVELDate To = Settings.GueltigBis();
  if (AnEvent != nullptr) {
    if (AnEvent->GueltigVon() != 0 && AnEvent->GueltigVon() >= From) {
      From = AnEvent->GueltigVon();
    }
    To = EarlierDate(AnEvent->GueltigBis(), To);
  }
  // Unset bounds are open; a start before the period counts from its first
  // week (the week number has no sign).
  const TVELDate PeriodStart = GetMontag(Settings.StundenplanZeitraumVon());
  const std::int32_t FirstWeek =
      From == 0 || GetMontag(From) < PeriodStart ? 1 : GetWochenNummer(APlan, From);
  const std::int32_t LastWeek = To == 0                       ? TVELWeeks::MaxNumber
                                : GetMontag(To) < PeriodStart ? 0
                                                              : GetWochenNummer(APlan, To);
  const TVELWeeks Effective = GetEffektiveWochen(APlan, AWeeks);
  TVELWeeks Result;
  for (std::int32_t Week = std::max(FirstWeek, 1); Week <= std::min(LastWeek, TVELWeeks::MaxNumber);
       ++Week) {
    if (Effective.Contains(Week)) {
      Result.Include(Week);
    }
  }
  return Result;
}

TVELWeeks GetVeranstaltungWochen(const TVELVeranstaltung& AnEvent) {
  const TVELPlan* const Plan = AnEvent.Plan();
  return Plan != nullptr ? GetGueltigeWochen(*Plan, &AnEvent, AnEvent.Weeks()) : AnEvent.Weeks();
}

// The lesson's period decides first, then its event, then its own weeks. With a period, the
// event's validity dates still limit the result. Without a plan there is nothing to limit by, and
// the stored weeks are returned.
TVELWeeks GetTerminWochen(const TVELTermin& ALesson) {
  const TVELPlan* const Plan = ALesson.Plan();
  const TVELVeranstaltung* const Event = ALesson.Veranstaltung();
  if (Plan == nullptr) {
    return ALesson.Weeks();
  }
  if (ALesson.Periode() != nullptr) {
    return GetGueltigeWochen(*Plan, Event, ALesson.Periode()->Wochen());
  }
  if (Event != nullptr) {
    return GetVeranstaltungWochen(*Event);
  }
  return GetGueltigeWochen(*Plan, nullptr, ALesson.Weeks());
}

// --- Spans ------------------------------------------------------------------------------------

bool Overlaps(TVELDateTime AStart1, TVELDateTime AEnd1, TVELDateTime AStart2, TVELDateTime AEnd2) {
  return (AStart2 >= AStart1 && AStart2 < AEnd1) || (AStart1 >= AStart2 && AStart1 < AEnd2);
}

// The common part is written even when the result is false; ATo may then lie before AFrom, so use
// it after a true result.
bool OverlapsRange(TVELDateTime AStart1, TVELDateTime AEnd1, TVELDateTime AStart2,
                   TVELDateTime AEnd2, TVELDateTime& AFrom, TVELDateTime& ATo) {
  const bool Result = Overlaps(AStart1, AEnd1, AStart2, AEnd2);
  AFrom = std::max(AStart1, AStart2);
  ATo = std::min(AEnd1, AEnd2);
  return Result;
}

bool TimesOverlap(TVELDateTime AStart1, TVELDateTime AEnd1, TVELDateTime AStart2,
                  TVELDateTime AEnd2) {
  return Overlaps(GetMinuteTime(AStart1), GetMinuteTime(AEnd1), GetMinuteTime(AStart2),
                  GetMinuteTime(AEnd2));
}

bool TimesOverlapRange(TVELDateTime AStart1, TVELDateTime AEnd1, TVELDateTime AStart2,
                       TVELDateTime AEnd2, TVELDateTime& AFrom, TVELDateTime& ATo) {
  return OverlapsRange(GetMinuteTime(AStart1), GetMinuteTime(AEnd1), GetMinuteTime(AStart2),
                       GetMinuteTime(AEnd2), AFrom, ATo);
}

// Here both end days count, unlike in Overlaps: a span ending on a day and another starting on it
// do overlap, whatever their times.
bool DatesOverlap(TVELDateTime AStart1, TVELDateTime AEnd1, TVELDateTime AStart2,
                  TVELDateTime AEnd2) {
  const TVELDate S1 = VELDateOf(AStart1), E1 = VELDateOf(AEnd1);
  const TVELDate S2 = VELDateOf(AStart2), E2 = VELDateOf(AEnd2);
  return (S2 >= S1 && S2 <= E1) || (S1 >= S2 && S1 <= E2);
}

bool RangesOverlap(std::int32_t A, std::int32_t B, std::int32_t C, std::int32_t D) {
  return C <= B && A <= D;
}

bool HasWochentagInZeitraum(std::int32_t ADay, TVELDateTime AStart, TVELDateTime AEnde) {
  // Seven steps meet every day of the week.
  TVELDateTime Day = AStart;
  // Day keeps the time of AStart, so the final day is reached when AEnde is not earlier than that
  // time.
  for (int Step = 0; Step < 7 && Day <= AEnde; ++Step, Day += 1) {
    if (GetDay(Day) == ADay) {
      return true;
    }
  }
  return false;
}

// --- Lessons ----------------------------------------------------------------------------------

TVELDay GetTerminWochentag(const TVELTermin& ALesson) {
  if (!ALesson.Scheduled()) {
    return TVELDay::velNoDay;
  }
  if (ALesson.Reoccur()) {
    return ALesson.Wochentag();
  }
  return static_cast<TVELDay>(GetDay(ALesson.Start()));
}

// A recurring lesson is looked up in its week set, a single one by the week of its start. Week 0
// can therefore match a single lesson outside the period, but not a recurring one.
bool IsTerminInPlanwoche(const TVELTermin& ALesson, std::int32_t AWeek) {
  const TVELPlan* const Plan = ALesson.Plan();
  if (Plan == nullptr) {
    return false;
  }
  if (ALesson.Reoccur()) {
    return IsEffektiveWoche(GetEffektiveWochen(*Plan, ALesson.Weeks()), AWeek);
  }
  return ALesson.Scheduled() && AWeek == GetPlanwoche(*Plan, ALesson.Start());
}

bool IsTerminInZeitraumWochen(const TVELPlan& APlan, const TVELTermin& ALesson, TVELDateTime AStart,
                              TVELDateTime AEnde) {
  // An end at midnight is exclusive: from Monday 00:00 to the next Monday 00:00 the last day is
  // Sunday, so the following week is not searched.
  const TVELDateTime LastDay = VELHasTimeOfDay(AEnde) ? AEnde : AEnde - 1;
  std::int32_t First = GetPlanwoche(APlan, AStart);
  std::int32_t Last = GetPlanwoche(APlan, LastDay);
  // A span reaching out of the period holds the period's weeks it covers,
  // not week 0.
  TVELDate PeriodFirst = 0, PeriodLast = 0;
  GetPlanzeitraumMontage(APlan, PeriodFirst, PeriodLast);
  const bool Reaches = GetMontag(AStart) <= PeriodLast && GetMontag(LastDay) >= PeriodFirst;
  if (Reaches && First == 0) {
    First = 1;
  }
  if (Reaches && Last == 0) {
    Last = GetPlanwochenAnzahl(APlan);
  }
  // An empty span at Monday 00:00 has the Sunday before as its last day, and so a last week before
  // the first; the week of the start is then searched alone.
  if (Last < First) {
    Last = First;
  }
  for (std::int32_t Week = First; Week <= Last; ++Week) {
    if (IsTerminInPlanwoche(ALesson, Week)) {
      return true;
    }
  }
  return false;
}

// Narrows the settings' span step by step by the event, its first class and the event's window. A
// bound nobody sets stays 0, meaning open, and spans that do not meet leave AVon after ABis.
void GetTerminGueltigkeit(const TVELPlan& APlan, const TVELTermin& ALesson, TVELDate& AVon,
                          TVELDate& ABis) {
  AVon = SettingsOf(APlan).GueltigVon();
  ABis = SettingsOf(APlan).GueltigBis();
  const TVELVeranstaltung* const Event = ALesson.Veranstaltung();
  if (Event == nullptr) {
    return;
  }
  AVon = LaterDate(AVon, Event->GueltigVon());
  ABis = EarlierDate(ABis, Event->GueltigBis());
  if (!Event->Klassen().IsEmpty()) {
    const TVELKlasse* const Class = Event->Klassen().GetItem(0);
    if (const TVELZeitraum* const Window = Class->Zeitraum()) {
      AVon = LaterDate(AVon, Window->Start());
      ABis = EarlierDate(ABis, Window->Ende());
    }
    AVon = LaterDate(AVon, Class->ZeitraumStart());
    ABis = EarlierDate(ABis, Class->ZeitraumEnde());
  }
  if (const TVELZeitraum* const Window = Event->Zeitraum()) {
    AVon = LaterDate(AVon, Window->Start());
    ABis = EarlierDate(ABis, Window->Ende());
  }
}

// A lesson is suspended by a dated window whose parent is the event's own window. An event without
// a window, or a lesson without an event, is matched with the windows that have no parent.
bool IsTerminAusgesetzt(const TVELPlan& APlan, const TVELTermin& ALesson, TVELDateTime AStart,
                        TVELDateTime AEnde) {
  const TVELVeranstaltung* const Event = ALesson.Veranstaltung();
  const TVELZeitraum* const Parent = Event != nullptr ? Event->Zeitraum() : nullptr;
  for (TTesselDataObject* Item : APlan.Zeitraeume()) {
    const auto* const Window = static_cast<const TVELZeitraum*>(Item);
    if (Window->ParentZeitraum() == Parent && Window->Start() != 0 &&
        DatesOverlap(Window->Start(), Window->Ende(), AStart, AEnde)) {
      return true;
    }
  }
  return false;
}

bool IsTerminGueltig(const TVELPlan& APlan, const TVELTermin& ALesson, TVELDateTime X) {
  if (IsTerminAusgesetzt(APlan, ALesson, X, X)) {
    return false;
  }
  TVELDate Von = 0, Bis = 0;
  GetTerminGueltigkeit(APlan, ALesson, Von, Bis);
  // X is compared as it stands, so on the last valid day a time of day puts it past a Bis stored
  // as a bare date.
  return (Von == 0 || Von <= X) && (Bis == 0 || X <= Bis);
}

bool IsTerminGueltigImZeitraum(const TVELPlan& APlan, const TVELTermin& ALesson,
                               TVELDateTime AStart, TVELDateTime AEnde) {
  if (IsTerminAusgesetzt(APlan, ALesson, AStart, AEnde)) {
    return false;
  }
  TVELDate Von = 0, Bis = 0;
  GetTerminGueltigkeit(APlan, ALesson, Von, Bis);
  // DatesOverlap knows no unset dates: a Bis of 0 would be read as day 0 and refuse later spans,
  // so open bounds become the outermost dates. Whole days are compared, so the last valid day
  // counts in full.
  return DatesOverlap(AStart, AEnde, Von == 0 ? MinDateTime : Von, Bis == 0 ? MaxDateTime : Bis);
}

// Compares clock times and no dates, so whether the lesson takes place on the day in question must
// be checked separately.
bool TerminZeitenOverlap(const TVELTermin& ALesson, TVELDateTime AStart, TVELDateTime AEnde) {
  return ALesson.Scheduled() && TimesOverlap(ALesson.Start(), ALesson.Ende(), AStart, AEnde);
}

} // namespace velora
