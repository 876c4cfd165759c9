// Time-frame rows and units, plan weeks, the school week, week sets, spans
// and the validity of lessons, on a plan whose period starts on a Wednesday.
#include "PlanBuilder.h"

#include "model/VELZeitfunktionen.h"

#include <cmath>

namespace velora::modeltest {
namespace {

using enum TVELDay;

// 2 September 2026 is a Wednesday; plan week 1 runs from Monday 31 August.
const TVELDate PeriodStart = Ymd(2026, 9, 2);
// A Friday. Its week begins on Monday 25 January, 147 days after 31 August, which makes it plan
// week 22, the last one.
const TVELDate PeriodEnd = Ymd(2027, 1, 29);

// The rows leave a gap of 5 minutes after row 1 and of 20 minutes after row 2. They are named from
// 1 but indexed from 0, so index 2 is the row named 3. Tests change the plan and frame in place,
// and later lines of the same test build on that.
class VELZeitfunktionenTest : public ModelTest {
protected:
  VELZeitfunktionenTest() {
    B.Period(PeriodStart, PeriodEnd).SchoolWeek(velMonday, velFriday);
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
  }
  // A pointer, since many of the functions under test also take a null frame.
  TVELZeitrahmen* Frame() { return &B.Frame(); }
  TVELPlan& Plan() { return B.Plan(); }

  TPlanBuilder B;
};

// Minutes of a time of day, for readable comparisons.
int MinutesOf(TVELTime ATime) {
  // Times are fractions of a day without an exact binary form in many cases. Rounding keeps 08:45
  // from coming out as 524 instead of 525.
  return static_cast<int>(std::lround(ATime * 1440));
}

TEST_F(VELZeitfunktionenTest, TimeValuesAndDurations) {
  // Cuts to the whole minute and drops the date: 08:44:59 on a day gives the bare time 08:44.
  EXPECT_DOUBLE_EQ(GetMinuteTime(At(PeriodStart, u"08:44") + 59.0 / 86400), Hm(u"08:44"));
  EXPECT_TRUE(IsMidnight(PeriodStart + 30.0 / 86400)); // seconds do not count
  EXPECT_FALSE(IsMidnight(At(PeriodStart, u"00:01")));

  const TVELDate March10 = Ymd(2026, 3, 10);
  // An end equal to its start at midnight means the end of that day, so it moves on to 11 March
  // 00:00. The last case already ends there and is not moved again.
  EXPECT_DOUBLE_EQ(AdjustEnde(March10, March10), March10 + 1);
  EXPECT_DOUBLE_EQ(AdjustEnde(At(March10, u"08:00"), At(March10, u"09:00")), At(March10, u"09:00"));
  EXPECT_DOUBLE_EQ(AdjustEnde(At(March10, u"08:00"), March10 + 1), March10 + 1);

  EXPECT_DOUBLE_EQ(LaterDate(0, March10), March10);
  EXPECT_DOUBLE_EQ(LaterDate(March10, March10 - 1), March10);
  // 0 stands for an unset date and gives way to the other one; a plain minimum would return the 0.
  EXPECT_DOUBLE_EQ(EarlierDate(March10, 0), March10);
  EXPECT_DOUBLE_EQ(EarlierDate(March10, March10 - 1), March10 - 1);

  // AddMinutes cuts the fraction, 45.9 counting as 45, while GetMinutesBetween rounds 45.5 up to
  // 46 and is negative when the second time is the earlier.
  EXPECT_EQ(MinutesOf(AddMinutes(45.9, Hm(u"08:00"))), 8 * 60 + 45);
  EXPECT_EQ(GetMinutesBetween(Hm(u"08:00"), Hm(u"08:45") + 30.0 / 86400), 46); // half away
  EXPECT_EQ(GetMinutesBetween(Hm(u"08:45"), Hm(u"08:00")), -45);
  EXPECT_EQ(MinutesOf(MinutesToTime(530)), 530);
}

TEST_F(VELZeitfunktionenTest, LessonsFromMinutesNeverDivideByZero) {
  Plan().Einstellungen().SetMinProDefaultStd(45);
  // Without a frame the plan's default counts, 90 / 45 = 2; a frame brings its own value, 90 / 60
  // = 1.5. LektionenToMinutes takes no frame and stays with the default, 3 * 45 = 135.
  EXPECT_FLOAT_EQ(MinutesToLektionen(Plan(), nullptr, 90), 2);
  Frame()->SetMinutenProStd(60);
  EXPECT_FLOAT_EQ(MinutesToLektionen(Plan(), Frame(), 90), 1.5);
  EXPECT_DOUBLE_EQ(LektionenToMinutes(Plan(), 3), 135);
  // 0 minutes per lesson, as a file may hold them.
  Frame()->SetMinutenProStd(0);
  EXPECT_FLOAT_EQ(MinutesToLektionen(Plan(), Frame(), 90), 0);
  Plan().Einstellungen().SetMinProDefaultStd(0);
  EXPECT_FLOAT_EQ(MinutesToLektionen(Plan(), nullptr, 90), 0);
}

TEST_F(VELZeitfunktionenTest, RowsOfATime) {
  struct TCase {
    const char16_t* Time;
    int Row;       // GetTimeFrameRow
    int RowForEnd; // GetTimeFrameRowForEnd
    int RowAt;     // FindTimeFrameRowAt
  };
  // GetTimeFrameRow goes forward from a gap or a row's end to the next row and stops at the first
  // and last. GetTimeFrameRowForEnd takes the last row that starts before the time, so 09:55 still
  // belongs to index 1. FindTimeFrameRowAt includes a row's start, excludes its end and gives -1
  // elsewhere.
  const TCase Cases[] = {
      {u"07:30", 0, 0, -1}, // before the first row
      {u"08:00", 0, 0, 0},  // at the first row's start
      {u"08:45", 1, 0, -1}, // at the end of row 1
      {u"09:35", 2, 1, -1}, // at the end of row 2: the next row, and row 2 for an end
      {u"09:40", 2, 1, -1}, // in the gap before row 3
      {u"09:55", 2, 1, 2},  // at the start of row 3
      {u"10:00", 2, 2, 2},  {u"11:00", 2, 2, -1}, // after every row
  };
  for (const TCase& C : Cases) {
    // Copies exactly five characters, so the times in the table have to be written as hh:mm.
    SCOPED_TRACE(std::string(C.Time, C.Time + 5));
    const TVELDateTime T = At(PeriodStart, C.Time);
    EXPECT_EQ(GetTimeFrameRow(Frame(), T), C.Row);
    EXPECT_EQ(GetTimeFrameRowForEnd(Frame(), T), C.RowForEnd);
    EXPECT_EQ(FindTimeFrameRowAt(Frame(), T), C.RowAt);
  }
  EXPECT_EQ(GetTimeFrameRowName(Frame(), At(PeriodStart, u"09:40")), u"3");
  EXPECT_EQ(GetTimeFrameRowStart(Frame(), 1), Hm(u"08:50"));
  // Index 3 lies past the three rows and gives 0.
  EXPECT_EQ(GetTimeFrameRowEnd(Frame(), 3), 0);
  EXPECT_EQ(FindTimeFrameRowByEnd(Frame(), Hm(u"09:35")), 1);
  // The date is not stripped here, unlike in the row lookups of the table, so callers have to pass
  // a bare time of day.
  EXPECT_EQ(FindTimeFrameRowByEnd(Frame(), At(PeriodStart, u"09:35")), -1); // exact value
  EXPECT_TRUE(IsTimeFrameBreak(Frame(), Hm(u"09:35"), Hm(u"09:55")));
  // From 08:45 to 09:55 the whole of row 2 lies in between, so this is no break.
  EXPECT_FALSE(IsTimeFrameBreak(Frame(), Hm(u"08:45"), Hm(u"09:55")));

  // Without frame or rows.
  TVELZeitrahmen* const Empty = B.AddFrame(u"leer");
  for (const TVELZeitrahmen* F :
       {static_cast<const TVELZeitrahmen*>(nullptr), static_cast<const TVELZeitrahmen*>(Empty)}) {
    EXPECT_EQ(GetTimeFrameRow(F, Hm(u"08:00")), -1);
    // Without rows the answer for an end is 0, which cannot be told from the first row;
    // GetTimeFrameRow gives -1.
    EXPECT_EQ(GetTimeFrameRowForEnd(F, Hm(u"08:00")), 0);
    EXPECT_EQ(GetTimeFrameRowName(F, Hm(u"08:00")), u"");
  }
}

TEST_F(VELZeitfunktionenTest, RowNameByIndexNeedsTheRowAndStdProTag) {
  EXPECT_EQ(GetTimeFrameRowNameByIndex(Frame(), 2), u"3");
  EXPECT_EQ(GetTimeFrameRowNameByIndex(Frame(), -1), u"");
  // StdProTag larger than the rows held: no row beyond them is read.
  Frame()->SetStdProTag(10);
  EXPECT_EQ(GetTimeFrameRowNameByIndex(Frame(), 3), u"");
  Frame()->SetStdProTag(2);
  EXPECT_EQ(GetTimeFrameRowNameByIndex(Frame(), 2), u"");
  EXPECT_EQ(GetTimeFrameRowNameByIndex(nullptr, 0), u"");
}

TEST_F(VELZeitfunktionenTest, UnitsOfRows) {
  Frame()->SetEinheitenProStd(3); // 15 minutes each
  struct TCase {
    const char16_t* Time;
    int Unit;
  };
  // Units are numbered through all rows: row index * 3 + minutes into the row / 15. 09:05 is 15
  // minutes into row index 1, so 3 + 1 = 4. A time in a gap stays with the row before, the
  // opposite of GetTimeFrameRow.
  const TCase Cases[] = {
      {u"08:00", 0}, {u"08:14", 0}, {u"08:15", 1}, {u"08:44", 2},
      {u"08:47", 2}, // in the gap: the last unit of row 1
      {u"09:05", 4}, {u"09:45", 5}, {u"10:39", 8}, {u"12:00", 8},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Time, C.Time + 5));
    EXPECT_EQ(GetUnitIndex(Frame(), At(PeriodStart, C.Time)), C.Unit);
  }

  TVELTime Start = -1, Ende = -1;
  ASSERT_TRUE(GetUnitTimes(Frame(), 4, Start, Ende));
  EXPECT_EQ(MinutesOf(Start), 9 * 60 + 5);
  EXPECT_EQ(MinutesOf(Ende), 9 * 60 + 20);
  ASSERT_TRUE(GetUnitTimes(Frame(), 5, Start, Ende));
  EXPECT_DOUBLE_EQ(Ende, Hm(u"09:35")); // the last unit ends with its row
  // Three rows of three units allow 0 to 8. Beyond that the function returns false and leaves the
  // outputs as they were, so its result has to be checked first.
  Start = Ende = -1;
  EXPECT_FALSE(GetUnitTimes(Frame(), 9, Start, Ende));
  EXPECT_FALSE(GetUnitTimes(Frame(), -1, Start, Ende));
  EXPECT_EQ(Start, -1); // unchanged

  EXPECT_EQ(MinutesOf(GetUnitEnd(Frame(), 0)), 8 * 60 + 15);
  EXPECT_EQ(MinutesOf(GetUnitEnd(Frame(), 8)), 10 * 60 + 40);
  // An index that is too large gives the end of the last unit, where GetUnitTimes would refuse it.
  EXPECT_DOUBLE_EQ(GetUnitEnd(Frame(), 20), Hm(u"10:40"));

  std::int32_t Unit = -1;
  TVELTime Time = -1;
  // A start in a gap goes forward to unit 6, while GetUnitIndex would stay at 5.
  GetStartUnit(Frame(), At(PeriodStart, u"09:40"), Unit, Time); // gap: first unit of row 3
  EXPECT_EQ(Unit, 6);
  EXPECT_DOUBLE_EQ(Time, Hm(u"09:55"));
  // 09:20 ends unit 4 and starts unit 5. Taken as an end it belongs to 4, or a span would cover
  // one unit too many.
  GetEndUnit(Frame(), At(PeriodStart, u"09:20"), Unit, Time); // ends at a unit's end
  EXPECT_EQ(Unit, 4);
  EXPECT_EQ(MinutesOf(Time), 9 * 60 + 20);
  std::int32_t First = 0, Last = 0;
  // First and Last are both inclusive: 08:15 opens unit 1 and 09:35 closes unit 5. The count below
  // is in units as well, 9 for the frame and not 3 rows.
  GetTimeFrameRowRange(Frame(), At(PeriodStart, u"08:15"), At(PeriodStart, u"09:35"), First, Last);
  EXPECT_EQ(First, 1);
  EXPECT_EQ(Last, 5);
  EXPECT_EQ(GetTimeFrameRowCount(Frame(), Hm(u"08:00"), Hm(u"10:40")), 9);

  TVELZeitrahmen* const Empty = B.AddFrame(u"leer");
  // An empty frame makes GetStartUnit write zeros over these values, whereas GetUnitTimes leaves
  // its outputs alone on failure.
  Unit = 7;
  Time = 1;
  GetStartUnit(Empty, Hm(u"08:00"), Unit, Time);
  EXPECT_EQ(Unit, 0);
  EXPECT_EQ(Time, 0);
}

TEST_F(VELZeitfunktionenTest, CountsFromAFileNeverDivideByZero) {
  // Units per row below 1 count as 1.
  for (const std::int32_t Units : {0, -3}) {
    Frame()->SetEinheitenProStd(Units);
    // With one unit per row the unit index equals the row index.
    EXPECT_EQ(GetUnitIndex(Frame(), At(PeriodStart, u"08:50")), 1);
    EXPECT_EQ(GetUnitIndex(Frame(), At(PeriodStart, u"08:47")), 0);
    EXPECT_DOUBLE_EQ(GetUnitEnd(Frame(), 1), Hm(u"09:35"));
  }
  // A row shorter than a minute counts 0 minutes: the unit index inside it is
  // its first unit, and its one unit lasts as long as the row.
  Frame()->SetEinheitenProStd(3);
  B.RowOf(0).SetEnde(Hm(u"08:00") + 20.0 / 86400);
  EXPECT_EQ(GetUnitIndex(Frame(), Hm(u"08:00") + 10.0 / 86400), 0);
  // The short row still takes up its three indexes 0 to 2, so the next row starts at 3.
  EXPECT_EQ(GetUnitIndex(Frame(), Hm(u"08:50")), 3);
  TVELTime Start = 0, Ende = 0;
  ASSERT_TRUE(GetUnitTimes(Frame(), 0, Start, Ende));
  EXPECT_DOUBLE_EQ(Start, Hm(u"08:00"));
  // With 0 whole minutes in the row, the end of unit 0 falls on the row's start and not 20 seconds
  // later.
  EXPECT_DOUBLE_EQ(GetUnitEnd(Frame(), 0), Hm(u"08:00"));
}

TEST_F(VELZeitfunktionenTest, BreaksAndSnapping) {
  // The gaps inside the span are added up, 5 + 20 = 25; a start at 08:50 leaves out the first of
  // them.
  EXPECT_EQ(GetPausenMinuten(Frame(), Hm(u"08:00"), Hm(u"10:40")), 25);
  EXPECT_EQ(GetPausenMinuten(Frame(), Hm(u"08:50"), Hm(u"10:40")), 20);
  EXPECT_EQ(GetPausenMinuten(Frame(), Hm(u"08:00"), Hm(u"09:35")), 5);
  EXPECT_EQ(GetPausenMinuten(nullptr, Hm(u"08:00"), Hm(u"09:35")), 0);

  const TVELDateTime Start = At(PeriodStart, u"08:00"), Ende = At(PeriodStart, u"10:40");
  // 160 minutes less 25 of breaks. The breaks stay in when the flag is true, when there is no
  // frame or when BookAdaptive is off.
  EXPECT_EQ(GetTerminMinuten(Frame(), false, Start, Ende), 160 - 25);
  EXPECT_EQ(GetTerminMinuten(Frame(), true, Start, Ende), 160);
  EXPECT_EQ(GetTerminMinuten(nullptr, false, Start, Ende), 160);
  Frame()->SetBookAdaptive(false);
  EXPECT_EQ(GetTerminMinuten(Frame(), false, Start, Ende), 160);
  EXPECT_DOUBLE_EQ(SnapToUnit(Frame(), At(PeriodStart, u"09:00")), At(PeriodStart, u"09:00"));

  Frame()->SetBookAdaptive(true);
  // The end of the unit before the one that holds the time, on its day.
  EXPECT_DOUBLE_EQ(SnapToUnit(Frame(), At(PeriodStart, u"09:00")), At(PeriodStart, u"08:45"));
  // 08:10 lies in the first unit, which has none before it. The result is then the end of that
  // same unit, later than the time asked.
  EXPECT_DOUBLE_EQ(SnapToUnit(Frame(), At(PeriodStart, u"08:10")), At(PeriodStart, u"08:45"));
}

TEST_F(VELZeitfunktionenTest, RowDateTimesPlaceAUnitOnAPlanDay) {
  TVELDateTime Start = 0, Ende = 0;
  // Day and unit count from 0: week 2 begins on 7 September, and one day on is Tuesday the 8th.
  // With one unit per row, unit 3 below does not exist, and the outputs keep their values.
  GetRowDateTimes(Plan(), Frame(), 2, 1, 2, Start, Ende); // week 2, Tuesday, row 3
  EXPECT_DOUBLE_EQ(Start, At(Ymd(2026, 9, 8), u"09:55"));
  EXPECT_DOUBLE_EQ(Ende, At(Ymd(2026, 9, 8), u"10:40"));
  Start = Ende = 1;
  GetRowDateTimes(Plan(), Frame(), 2, 1, 3, Start, Ende);
  EXPECT_EQ(Start, 1);
  EXPECT_EQ(Ende, 1);
}

TEST_F(VELZeitfunktionenTest, DaysAndDayNames) {
  EXPECT_EQ(GetDay(Ymd(2026, 8, 31)), 1);
  EXPECT_EQ(GetDay(Ymd(2026, 9, 6)), 7);
  EXPECT_EQ(GetShortDayName(velMonday), u"Mo");
  EXPECT_EQ(GetLongDayName(velSunday), u"Sonntag");
  EXPECT_EQ(GetShortDayName(velNoDay), u"");
  EXPECT_EQ(GetLongDayName(static_cast<TVELDay>(9)), u"");
}

TEST_F(VELZeitfunktionenTest, SchoolWeeks) {
  struct TCase {
    TVELDay First, Last;
    int Days;
    TVELDay Day0, Day4;
    bool SaturdayOff, SundayOff;
  };
  // Day0 and Day4 are positions in the school week, not fixed weekdays. With Sunday as 7 and
  // Thursday as 4, last - first + 1 would be -2; adding the 7 days of the wrap gives the 5
  // expected.
  const TCase Cases[] = {
      {velMonday, velFriday, 5, velMonday, velFriday, true, true},
      {velMonday, velSaturday, 6, velMonday, velFriday, false, true},
      // Wrapping over Sunday: the offsets stay non-negative.
      {velSunday, velThursday, 5, velSunday, velThursday, true, false},
      {velSaturday, velWednesday, 5, velSaturday, velWednesday, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.First));
    B.SchoolWeek(C.First, C.Last);
    EXPECT_EQ(GetSchultageProWoche(Plan()), C.Days);
    EXPECT_EQ(GetPlanDay(Plan(), 0), C.Day0);
    EXPECT_EQ(GetPlanDay(Plan(), 4), C.Day4);
    EXPECT_EQ(IsWochenende(Plan(), Ymd(2026, 9, 5)), C.SaturdayOff);
    EXPECT_EQ(IsWochenende(Plan(), Ymd(2026, 9, 6)), C.SundayOff);
  }
  // The loop leaves the plan on its last case, so the week is set anew. Counted from Sunday,
  // Monday has offset 1.
  B.SchoolWeek(velSunday, velThursday);
  EXPECT_EQ(GetWochentagOffset(Plan(), 1), 1);
  EXPECT_EQ(GetWochentagOffset(Plan(), 0x80 | 1), 1); // the high bit is ignored
  EXPECT_EQ(GetPlanShortDayName(Plan(), 0), u"So");
  EXPECT_EQ(GetPlanLongDayName(Plan(), 1), u"Montag");
  // A first day greater than the last wraps over Sunday: 7 to 4 holds 7, 1, 2, 3 and 4.
  EXPECT_TRUE(IsDayBetween(7, 7, 4));
  EXPECT_TRUE(IsDayBetween(2, 7, 4));
  EXPECT_FALSE(IsDayBetween(5, 7, 4));
  EXPECT_FALSE(IsDayBetween(6, 1, 5));
}

TEST_F(VELZeitfunktionenTest, PlanWeeks) {
  struct TCase {
    TVELDate Day;
    int Planwoche, WochenNummer, Kalenderwoche;
  };
  // GetPlanwoche gives 0 outside the period's weeks. GetWochenNummer goes on counting by the
  // distance from week 1 without a sign, so the week before gives 2, just like the week after. Its
  // number alone does not show that a day lies in the period.
  const TCase Cases[] = {
      {Ymd(2026, 8, 30), 0, 2, 35},    // the Sunday before the period's week
      {Ymd(2026, 8, 31), 1, 1, 36},    // the Monday of week 1, before the period starts
      {Ymd(2026, 9, 6), 1, 1, 36},     // a Sunday: the week begun the Monday before
      {Ymd(2026, 9, 7), 2, 2, 37},     //
      {Ymd(2026, 12, 31), 18, 18, 53}, // a year with 53 ISO weeks
      {Ymd(2027, 1, 4), 19, 19, 1},    //
      {Ymd(2027, 1, 31), 22, 22, 4},   // the last week's Sunday
      {Ymd(2027, 2, 1), 0, 23, 5},     // after the period
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Day);
    // Asks at noon, as the time of day must not shift the week.
    EXPECT_EQ(GetPlanwoche(Plan(), C.Day + 0.5), C.Planwoche);
    EXPECT_EQ(GetWochenNummer(Plan(), C.Day), C.WochenNummer);
    EXPECT_EQ(GetKalenderwoche(1, C.Day), C.Kalenderwoche);
  }
  EXPECT_EQ(GetPlanwochenAnzahl(Plan()), 22);
  EXPECT_DOUBLE_EQ(GetPlanwochenStart(Plan(), 1), Ymd(2026, 8, 31));
  // Week 0 is treated as week 1 here, while GetKalenderwoche and GetPlanwochenJahr below answer it
  // with 0.
  EXPECT_DOUBLE_EQ(GetPlanwochenStart(Plan(), 0), Ymd(2026, 8, 31));
  // The day counts from 1 here: week 3 begins on 14 September, so day 5 is Friday the 18th.
  EXPECT_DOUBLE_EQ(GetPlanwochenTag(Plan(), 3, 5), Ymd(2026, 9, 18));
  EXPECT_EQ(GetWochenDifferenz(Ymd(2026, 9, 1), Ymd(2026, 9, 20)), 3);
  EXPECT_EQ(GetWochenDifferenz(Ymd(2026, 9, 20), Ymd(2026, 9, 1)), 3);
  // The week is counted from the one that holds the date: 2 September lies in week 36, and 36 + 17
  // = 53.
  EXPECT_EQ(GetKalenderwoche(18, PeriodStart), 53);
  EXPECT_EQ(GetKalenderwoche(0, PeriodStart), 0);
  EXPECT_EQ(GetPlanwochenJahr(Plan(), 18), 2026);
  EXPECT_EQ(GetPlanwochenJahr(Plan(), 19), 2027);
  EXPECT_EQ(GetPlanwochenJahr(Plan(), 0), 0);

  TVELDateTime Start = 0, Ende = 0;
  GetPlanwochenZeitraum(Plan(), 2, Start, Ende);
  EXPECT_DOUBLE_EQ(Start, Ymd(2026, 9, 7));
  EXPECT_DOUBLE_EQ(Ende, Ymd(2026, 9, 12)); // after five school days
}

TEST_F(VELZeitfunktionenTest, PlanWeeksFollowThePeriodOfThePlanAsked) {
  // Plans with other periods asked in turn, and a period changed between
  // two questions: each answer is that of the plan's period at the time.
  TPlanBuilder Other;
  Other.Period(Ymd(2026, 9, 14), Ymd(2026, 12, 18)).SchoolWeek(velMonday, velFriday);
  const TVELDate Day = Ymd(2026, 9, 16);
  // The second round asks each plan again after the other one was answered, so a value kept from
  // the wrong plan would show.
  for (int Round = 0; Round < 2; ++Round) {
    EXPECT_EQ(GetPlanwoche(Plan(), Day), 3);
    EXPECT_EQ(GetPlanwoche(Other.Plan(), Day), 1);
    EXPECT_DOUBLE_EQ(GetPlanwochenStart(Plan(), 2), Ymd(2026, 9, 7));
    EXPECT_DOUBLE_EQ(GetPlanwochenStart(Other.Plan(), 2), Ymd(2026, 9, 21));
  }
  TVELDate First = 0, Last = 0;
  // Gives the Mondays of the first and last week, not the bounds of the period: 18 December is a
  // Friday and its Monday the 14th.
  GetPlanzeitraumMontage(Other.Plan(), First, Last);
  EXPECT_DOUBLE_EQ(First, Ymd(2026, 9, 14));
  EXPECT_DOUBLE_EQ(Last, Ymd(2026, 12, 14));
  // 8 September is a Tuesday, so week 1 now begins on Monday the 7th and the 16th moves into week
  // 2.
  Other.Plan().Einstellungen().SetStundenplanZeitraumVon(Ymd(2026, 9, 8));
  EXPECT_EQ(GetPlanwoche(Other.Plan(), Day), 2);
  EXPECT_DOUBLE_EQ(GetPlanwochenStart(Other.Plan(), 2), Ymd(2026, 9, 14));
  // The period now ends on Sunday the 13th. One week is left, so both Mondays are the same and the
  // 16th lies outside.
  Other.Plan().Einstellungen().SetStundenplanZeitraumBis(Ymd(2026, 9, 13));
  EXPECT_EQ(GetPlanwoche(Other.Plan(), Day), 0);
  GetPlanzeitraumMontage(Other.Plan(), First, Last);
  EXPECT_DOUBLE_EQ(First, Ymd(2026, 9, 7));
  EXPECT_DOUBLE_EQ(Last, Ymd(2026, 9, 7));
}

TEST_F(VELZeitfunktionenTest, TheWeekChooserListsWindowsThenWeeks) {
  TVELZeitraum* const First = B.Window(u"HJ1", PeriodStart, Ymd(2026, 12, 1));
  B.Window(u"HJ2", Ymd(2026, 12, 2), PeriodEnd);
  struct TCase {
    int Index, Week;
    TVELZeitraum* Window;
  };
  // Index 0 stands for neither a window nor a week. The two windows take 1 and 2, so the week is
  // the index - 2, and 7 gives week 5.
  const TCase Cases[] = {{0, 0, nullptr}, {1, 0, First}, {3, 1, nullptr}, {7, 5, nullptr}};
  for (const TCase& C : Cases) {
    std::int32_t Week = -1;
    TVELZeitraum* Window = First;
    GetZeitraumAuswahl(Plan(), C.Index, Week, Window);
    EXPECT_EQ(Week, C.Week) << C.Index;
    EXPECT_EQ(Window, C.Window) << C.Index;
  }
}

TEST_F(VELZeitfunktionenTest, EffectiveWeeks) {
  const TVELWeeks Teaching{1, 2, 3, 4, 6};
  B.TeachingWeeks(Teaching);
  EXPECT_TRUE(IsJedeWoche(Plan(), TVELWeeks()));
  EXPECT_TRUE(IsJedeWoche(Plan(), TVELWeeks::All()));
  EXPECT_TRUE(IsJedeWoche(Plan(), Teaching)); // the teaching weeks count as every week
  EXPECT_FALSE(IsJedeWoche(Plan(), TVELWeeks{1, 2}));
  EXPECT_EQ(GetEffektiveWochen(Plan(), TVELWeeks()), Teaching);
  EXPECT_EQ(GetEffektiveWochen(Plan(), Teaching), Teaching);
  // Week 5 is no teaching week and drops out. The parentheses around the braced set keep the
  // preprocessor from splitting the macro argument at its commas.
  EXPECT_EQ(GetEffektiveWochen(Plan(), (TVELWeeks{2, 5, 6})), (TVELWeeks{2, 6}));

  // Unset teaching weeks: every week.
  B.TeachingWeeks(TVELWeeks());
  EXPECT_EQ(GetEffektiveWochen(Plan(), TVELWeeks()), TVELWeeks::All());
  EXPECT_EQ(GetEffektiveWochen(Plan(), (TVELWeeks{2, 5})), (TVELWeeks{2, 5}));
  // Weeks run from 1 to 56, so 0 and 57 are refused even for the full set.
  EXPECT_TRUE(IsEffektiveWoche(TVELWeeks::All(), 56));
  EXPECT_FALSE(IsEffektiveWoche(TVELWeeks::All(), 0));
  EXPECT_FALSE(IsEffektiveWoche(TVELWeeks::All(), 57));
  // Weeks outside every teaching week stay outside.
  B.TeachingWeeks(TVELWeeks{1, 2});
  // As a result an empty set means no week, but as an argument it means every week. It must not be
  // passed back in as a week set.
  EXPECT_TRUE(GetEffektiveWochen(Plan(), (TVELWeeks{4, 5})).IsEmpty());
}

TEST_F(VELZeitfunktionenTest, ValidWeeksOfEventsAndLessons) {
  // Plan week n starts on 31 August + 7(n - 1) days.
  struct TCase {
    const char* Name;
    TVELDate SettingsFrom, SettingsTo, EventFrom, EventTo;
    TVELWeeks Expected;
  };
  const TVELWeeks OneToFour{1, 2, 3, 4};
  // The later start and the earlier end count, and 0 leaves a side open. Bounds are inclusive: an
  // end on Monday 21 September keeps week 4, and one on Thursday 10 September keeps week 2, begun
  // on the 7th, but not week 3.
  const TCase Cases[] = {
      {"unset bounds are open", 0, 0, 0, 0, OneToFour},
      {"the settings narrow", Ymd(2026, 9, 7), Ymd(2026, 9, 21), 0, 0, TVELWeeks{2, 3, 4}},
      {"the event starts later", Ymd(2026, 9, 7), 0, Ymd(2026, 9, 14), 0, TVELWeeks{3, 4}},
      {"an earlier event start gives way", Ymd(2026, 9, 14), 0, Ymd(2026, 9, 7), 0,
       TVELWeeks{3, 4}},
      {"the earlier end", 0, Ymd(2026, 9, 21), 0, Ymd(2026, 9, 10), TVELWeeks{1, 2}},
      {"a start before the period", Ymd(2026, 8, 17), 0, 0, 0, OneToFour},
  };
  TVELVeranstaltung* const Event = B.Event({.Subject = u"M", .Weeks = OneToFour});
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    B.Validity(C.SettingsFrom, C.SettingsTo);
    Event->SetGueltigVon(C.EventFrom);
    Event->SetGueltigBis(C.EventTo);
    EXPECT_EQ(GetVeranstaltungWochen(*Event), C.Expected);
  }

  B.Validity(0, 0);
  Event->SetGueltigVon(0);
  Event->SetGueltigBis(0);
  // The lesson's own week 9 plays no part in GetTerminWochen.
  TVELTermin* const Lesson = B.Lesson(*Event, velMonday, 0, TVELWeeks{9});
  // Without a period of its own the lesson follows its event.
  EXPECT_EQ(GetTerminWochen(*Lesson), OneToFour);
  TVELPeriode* const Periode = B.Periode(u"P1");
  Periode->SetWochen(TVELWeeks{2, 7});
  Lesson->SetPeriode(Periode);
  // The weeks of the Periode replace those of the event and are not cut by them: 7 stays although
  // the event has 1 to 4.
  EXPECT_EQ(GetTerminWochen(*Lesson), (TVELWeeks{2, 7}));
}

TEST_F(VELZeitfunktionenTest, SpansOverlap) {
  const TVELDate D = PeriodStart;
  // Spans are half-open, so one ending at 09:00 does not meet one starting then. A span without
  // length does not overlap even itself.
  EXPECT_FALSE(Overlaps(At(D, u"08:00"), At(D, u"09:00"), At(D, u"09:00"), At(D, u"10:00")));
  EXPECT_TRUE(Overlaps(At(D, u"08:00"), At(D, u"09:00"), At(D, u"08:59"), At(D, u"09:30")));
  EXPECT_TRUE(Overlaps(At(D, u"08:59"), At(D, u"09:30"), At(D, u"08:00"), At(D, u"09:00")));
  EXPECT_FALSE(Overlaps(At(D, u"08:00"), At(D, u"08:00"), At(D, u"08:00"), At(D, u"08:00")));

  TVELDateTime From = 0, To = 0;
  EXPECT_TRUE(
      OverlapsRange(At(D, u"08:00"), At(D, u"09:00"), At(D, u"08:30"), At(D, u"10:00"), From, To));
  EXPECT_DOUBLE_EQ(From, At(D, u"08:30"));
  EXPECT_DOUBLE_EQ(To, At(D, u"09:00"));

  // Times of day only.
  EXPECT_TRUE(TimesOverlap(Hm(u"08:00"), Hm(u"09:00"), At(D + 7, u"08:30"), At(D + 7, u"08:40")));
  EXPECT_TRUE(
      TimesOverlapRange(Hm(u"08:00"), Hm(u"09:00"), At(D, u"08:30"), At(D, u"10:00"), From, To));
  EXPECT_DOUBLE_EQ(From, Hm(u"08:30"));
  // Whole days, inclusive.
  EXPECT_TRUE(DatesOverlap(At(D, u"08:00"), At(D, u"08:10"), At(D, u"15:00"), At(D, u"16:00")));
  EXPECT_TRUE(DatesOverlap(D, D + 2, D + 2, D + 3));
  EXPECT_FALSE(DatesOverlap(D, D + 1, D + 2, D + 3));
  EXPECT_TRUE(RangesOverlap(1, 3, 3, 5));
  EXPECT_FALSE(RangesOverlap(1, 3, 4, 5));

  EXPECT_TRUE(HasWochentagInZeitraum(5, D, D + 2));  // Wednesday to Friday
  EXPECT_FALSE(HasWochentagInZeitraum(1, D, D + 2)); //
  EXPECT_TRUE(HasWochentagInZeitraum(1, D, D + 400));
  // A span that ends before it starts holds no weekday, although D itself is the Wednesday asked
  // for.
  EXPECT_FALSE(HasWochentagInZeitraum(3, D, D - 1));
}

TEST_F(VELZeitfunktionenTest, LessonWeekdaysAndWeeks) {
  B.TeachingWeeks(TVELWeeks{1, 2, 3, 5});
  TVELVeranstaltung* const Weekly = B.Event({.Subject = u"M"});
  TVELTermin* const Monday = B.Lesson(*Weekly, velMonday, 0);
  TVELTermin* const Some = B.Lesson(*Weekly, velTuesday, 1, TVELWeeks{2, 4, 5});
  // Week set equal to the teaching weeks: every teaching week.
  TVELTermin* const Teaching = B.Lesson(*Weekly, velFriday, 1, TVELWeeks{1, 2, 3, 5});
  TVELVeranstaltung* const Once = B.Event({.Subject = u"M", .Weekly = false});
  // 9 September is the Wednesday of plan week 2; the date gives the one-off lesson both its
  // weekday and its week.
  TVELTermin* const Trip = B.OneOff(*Once, Ymd(2026, 9, 9), 0);
  TVELTermin* const Unscheduled = B.Unscheduled(*Once);

  EXPECT_EQ(GetTerminWochentag(*Monday), velMonday);
  EXPECT_EQ(GetTerminWochentag(*Trip), velWednesday);
  EXPECT_EQ(GetTerminWochentag(*Unscheduled), velNoDay);

  struct TCase {
    TVELTermin* Lesson;
    TVELWeeks Weeks; // the plan weeks 0..6 in which it takes place
  };
  const TCase Cases[] = {
      {Monday, TVELWeeks{1, 2, 3, 5}},   {Some, TVELWeeks{2, 5}},
      {Teaching, TVELWeeks{1, 2, 3, 5}}, {Trip, TVELWeeks{2}},
      {Unscheduled, TVELWeeks()},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(ToUtf8(C.Lesson->GetDisplayName()));
    EXPECT_FALSE(IsTerminInPlanwoche(*C.Lesson, 0));
    for (int Week = 1; Week <= 6; ++Week) {
      EXPECT_EQ(IsTerminInPlanwoche(*C.Lesson, Week), C.Weeks.Contains(Week)) << Week;
    }
  }

  // Week 4 is no teaching week; weeks 3 to 5 hold week 5.
  EXPECT_FALSE(IsTerminInZeitraumWochen(Plan(), *Monday, Ymd(2026, 9, 21), Ymd(2026, 9, 28)));
  // The end is exclusive: up to the 28th the span holds just week 4, and one day more brings in
  // week 5, which begins on the 28th.
  EXPECT_TRUE(IsTerminInZeitraumWochen(Plan(), *Monday, Ymd(2026, 9, 21), Ymd(2026, 9, 29)));
  EXPECT_TRUE(IsTerminInZeitraumWochen(Plan(), *Monday, Ymd(2026, 9, 14), Ymd(2026, 9, 1)));

  EXPECT_TRUE(TerminZeitenOverlap(*Monday, At(Ymd(2026, 9, 14), u"08:30"), Ymd(2026, 9, 14) + 1));
  EXPECT_FALSE(TerminZeitenOverlap(*Unscheduled, 0, 1));
}

TEST_F(VELZeitfunktionenTest, ValidityAndSuspensionOfLessons) {
  // The parent of a window decides whom it suspends. Herbst lies in HJ1 and suspends lessons whose
  // event belongs to HJ1; windows without parent suspend lessons whose event has no window.
  TVELZeitraum* const Term = B.Window(u"HJ1", Ymd(2026, 9, 1), Ymd(2026, 12, 20));
  B.Window(u"Herbst", Ymd(2026, 10, 12), Ymd(2026, 10, 23), Term); // holidays inside the term
  B.Window(u"Ferien", Ymd(2026, 12, 21), Ymd(2027, 1, 6));         // a window without parent
  B.Window(u"Ohne", 0, Ymd(2026, 9, 30));                          // no start: suspends nothing
  B.Validity(Ymd(2026, 9, 2), 0);

  TVELVeranstaltung* const InTerm = B.Event({.Subject = u"M", .Classes = {u"5a"}});
  InTerm->SetZeitraum(Term);
  TVELTermin* const TermLesson = B.Lesson(*InTerm, velMonday, 0);
  TVELVeranstaltung* const Plain = B.Event({.Subject = u"D"});
  TVELTermin* const PlainLesson = B.Lesson(*Plain, velMonday, 0);

  TVELDate Von = 0, Bis = 0;
  GetTerminGueltigkeit(Plan(), *TermLesson, Von, Bis);
  // The term begins on 1 September and the plan's validity on the 2nd, so the later date wins; the
  // end comes from the term.
  EXPECT_DOUBLE_EQ(Von, Ymd(2026, 9, 2));
  EXPECT_DOUBLE_EQ(Bis, Ymd(2026, 12, 20));
  // The first class's own span narrows too.
  B.Class(u"5a")->SetZeitraumEnde(Ymd(2026, 11, 30));
  GetTerminGueltigkeit(Plan(), *TermLesson, Von, Bis);
  EXPECT_DOUBLE_EQ(Bis, Ymd(2026, 11, 30));
  GetTerminGueltigkeit(Plan(), *PlainLesson, Von, Bis);
  // 0 means an open end: this event has no window, and Validity was given a start without an end.
  EXPECT_EQ(Bis, 0);

  struct TCase {
    TVELDate Day;
    bool TermSuspended, PlainSuspended;
  };
  const TCase Cases[] = {
      {Ymd(2026, 10, 12), true, true},  // the term's holidays; inside the top window HJ1
      {Ymd(2026, 9, 20), false, true},  // HJ1 has no parent: suspends the plain lesson
      {Ymd(2026, 12, 28), false, true}, // the top-level holidays
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Day);
    // On 28 December the term lesson counts as not suspended, as Ferien does not belong to HJ1.
    // Its validity has ended by then, so a caller needs both checks, as IsTerminGueltig combines
    // them.
    EXPECT_EQ(IsTerminAusgesetzt(Plan(), *TermLesson, C.Day, C.Day), C.TermSuspended);
    EXPECT_EQ(IsTerminAusgesetzt(Plan(), *PlainLesson, C.Day, C.Day), C.PlainSuspended);
  }
  EXPECT_TRUE(IsTerminGueltig(Plan(), *TermLesson, Ymd(2026, 9, 14)));
  EXPECT_FALSE(IsTerminGueltig(Plan(), *TermLesson, Ymd(2026, 10, 19))); // suspended
  EXPECT_FALSE(IsTerminGueltig(Plan(), *TermLesson, Ymd(2026, 12, 7)));  // after the class ends
  EXPECT_FALSE(IsTerminGueltig(Plan(), *TermLesson, Ymd(2026, 9, 1)));   // before validity
  // One valid day in the span is enough, here 2 to 5 September. The next span ends a day before
  // the validity begins.
  EXPECT_TRUE(IsTerminGueltigImZeitraum(Plan(), *TermLesson, Ymd(2026, 8, 20), Ymd(2026, 9, 5)));
  EXPECT_FALSE(IsTerminGueltigImZeitraum(Plan(), *TermLesson, Ymd(2026, 8, 20), Ymd(2026, 9, 1)));
}

} // namespace
} // namespace velora::modeltest
