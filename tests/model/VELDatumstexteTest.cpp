// Date, span, duration and week texts with the German day names, on a plan
// whose period starts on Wednesday 2 September 2026 (plan week 1 is calendar
// week 36).
#include "PlanBuilder.h"

#include "model/VELDatumstexte.h"
#include "model/VELZeitfunktionen.h"

namespace velora::modeltest {
namespace {

using enum TVELDay;

// Calendar week 37, thus plan week 2. Dates are day numbers, so Monday + 1 is Tuesday at midnight
// and 30.0 / 86400 is half a minute.
const TVELDate Monday = Ymd(2026, 9, 7);

class VELDatumstexteTest : public ModelTest {
protected:
  // The period covers 22 plan weeks, calendar weeks 36 to 53 and then 1 to 4. The gap from 09:35
  // to 09:55 between rows 2 and 3 is used by the tests that format 09:40.
  VELDatumstexteTest() {
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(velMonday, velFriday);
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
    B.DefaultLessonMinutes(45);
  }
  TVELPlan& Plan() { return B.Plan(); }

  TPlanBuilder B;
};

TEST_F(VELDatumstexteTest, DatesAndTimes) {
  EXPECT_EQ(FormatDatum(Monday), u"Mo 07.09.2026");
  EXPECT_EQ(FormatDatum(At(Ymd(2026, 12, 31), u"10:00")), u"Do 31.12.2026");
  EXPECT_EQ(FormatDatum(0), u"");
  EXPECT_EQ(FormatZeit(At(Monday, u"08:05")), u"08:05");
  // The two time formats differ in what they take as no time: FormatZeit already drops a time
  // below one minute, while FormatUhrzeit shows it as 00:00 and leaves out exact midnight only.
  EXPECT_EQ(FormatZeit(Monday + 30.0 / 86400), u""); // seconds only
  EXPECT_EQ(FormatUhrzeit(Monday + 30.0 / 86400), u"00:00");
  EXPECT_EQ(FormatUhrzeit(Monday), u"");
  // The end date is inclusive here, unlike in the span formats tested below.
  EXPECT_EQ(FormatDatumBis(Monday, Monday + 2), u"Mo 07.09.2026 bis Mi 09.09.2026");
  EXPECT_EQ(FormatDatumBis(Monday, Monday), u"Mo 07.09.2026");
  EXPECT_EQ(FormatZeitspanne(At(Monday, u"08:00"), At(Monday, u"08:45")), u"08:00-08:45");
  EXPECT_EQ(FormatZeitspanne(At(Monday, u"08:00"), Monday), u"08:00");

  EXPECT_EQ(FormatPlanDatum(Plan(), true, true, At(Monday, u"08:10")), u"07.09.");
  EXPECT_EQ(FormatPlanDatum(Plan(), false, true, Monday), u"07.09. Mo");
  EXPECT_EQ(FormatPlanDatum(Plan(), false, false, At(Monday, u"08:10")), u"07.09. Mo 1");
  // 09:40 lies in the break after row 2, so the row that comes next, 3, is named.
  EXPECT_EQ(FormatPlanDatum(Plan(), false, true, At(Monday, u"09:40")), u"07.09. Mo 3 09:40");
}

TEST_F(VELDatumstexteTest, SpansSayEachEndOnlyAsFarAsItIsNew) {
  struct TCase {
    TVELDateTime Start, Ende;
    const char16_t* Zeitraum;
    const char16_t* Kalender;
  };
  // The end is exclusive: an end at midnight belongs to the day before, so Monday to Monday + 3
  // reads up to Wednesday the 9th. From 08:00 to the next midnight, the end falls on the start's
  // own day and is left out. By the same step back, a span of length zero at midnight ends on
  // Sunday the 6th. The calendar variant follows the same rules without the year.
  const TCase Cases[] = {
      {Monday, Monday + 1, u"07.09.2026 Mo", u"07.09. Mo"}, // the whole Monday
      {Monday, Monday + 3, u"07.09.2026 Mo-09.09.2026 Mi", u"07.09. Mo-09.09. Mi"},
      {At(Monday, u"08:00"), At(Monday, u"09:00"), u"07.09.2026 Mo 08:00-09:00",
       u"07.09. Mo 08:00-09:00"},
      {At(Monday, u"08:00"), Monday + 1, u"07.09.2026 Mo 08:00", u"07.09. Mo 08:00"},
      {At(Monday, u"08:00"), At(Monday + 1, u"10:00"), u"07.09.2026 Mo 08:00-08.09.2026 Di 10:00",
       u"07.09. Mo 08:00-08.09. Di 10:00"},
      {Monday, Monday, u"07.09.2026 Mo-06.09.2026 So", u"07.09. Mo-06.09. So"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(FormatZeitraum(C.Start, C.Ende), C.Zeitraum);
    EXPECT_EQ(FormatKalenderZeitraum(C.Start, C.Ende), C.Kalender);
  }
}

TEST_F(VELDatumstexteTest, AppointmentSpans) {
  TVELLehrer* const Teacher = B.Teacher(u"MUE"); // the plan's default frame
  struct TCase {
    const TVELStammobjekt* Object;
    TVELDay Weekday;
    TVELDateTime Start, Ende;
    const char16_t* Text;
  };
  // A missing start gives no text, even with an end. The number after the day is the lesson row,
  // taken from the object's time frame, so the row with a null object has none. Midnight falls to
  // row 1 and 09:40, in the break, to row 3. Without a weekday the day name comes from the date.
  const TCase Cases[] = {
      {Teacher, velMonday, 0, Hm(u"08:45"), u""},
      {Teacher, velNoDay, Monday, 0, u"07.09. Mo-1"}, // a date without time
      {Teacher, velMonday, At(Monday, u"08:00"), At(Monday, u"08:45"), u"07.09. Mo-1 08:00-08:45"},
      {Teacher, velMonday, Hm(u"08:50"), Hm(u"09:35"), u"Mo-2 08:50-09:35"}, // times only
      {Teacher, velNoDay, At(Monday, u"09:40"), 0, u"Mo-3 09:40"},
      {nullptr, velMonday, Hm(u"08:50"), Hm(u"09:35"), u"Mo 08:50-09:35"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(FormatTerminZeitraum(C.Object, C.Weekday, C.Start, C.Ende), C.Text);
  }

  TVELVeranstaltung* const Math = B.Event({.Subject = u"M", .Teachers = {u"MUE"}});
  // Row indexes count from 0 while the text counts from 1, so index 1 is the lesson at 08:50 and
  // prints as 2.
  TVELTermin* const Weekly = B.Lesson(*Math, velTuesday, 1);
  EXPECT_EQ(GetTerminZeitraumText(Teacher, *Weekly, 0, 0), u"Di-2 08:50-09:35");
  // Dates given for a weekly lesson count with their times only.
  EXPECT_EQ(GetTerminZeitraumText(Teacher, *Weekly, At(Monday + 1, u"08:00"), 0),
            u"Di-1 08:00-09:35");
  EXPECT_EQ(GetTerminZeitraumText(Teacher, *B.Unscheduled(*Math), 0, 0), u"");

  TVELVeranstaltung* const Trip = B.Event({.Subject = u"M", .Weekly = false});
  TVELTermin* const Once = B.OneOff(*Trip, Ymd(2026, 9, 9), 0);
  // Without a weekday of its own: the day name of its date.
  EXPECT_EQ(GetTerminZeitraumText(Teacher, *Once, 0, 0), u"Mi-1 08:00-08:45");
}

TEST_F(VELDatumstexteTest, Numbers) {
  struct TCase {
    int Decimals;
    double Value;
    const char16_t* Text;
  };
  // With 0 decimals up to three places appear and trailing zeros are dropped; with 2 they are
  // fixed. The tie in 1234567.25 rounds up to ,3, unlike the half-to-even minutes below. A value
  // that rounds to zero loses its minus sign.
  const TCase Cases[] = {
      {0, 2, u"2"},        {0, 1234.5, u"1.234,5"}, {0, 0.12345, u"0,123"},
      {-1, 1.25, u"1,25"}, {2, 2, u"2,00"},         {1, 1234567.25, u"1.234.567,3"},
      {0, -0.0001, u"0"},  {0, -1500, u"-1.500"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(FormatZahl(C.Decimals, C.Value), C.Text) << C.Value;
  }
}

TEST_F(VELDatumstexteTest, Minutes) {
  TVELZeitrahmen* const Fifty = B.AddFrame(u"50");
  Fifty->SetMinutenProStd(50);
  TVELZeitrahmen* const Zero = B.AddFrame(u"0");
  Zero->SetMinutenProStd(0); // as a file may hold it
  struct TCase {
    const char* Name;
    bool EmptyForZero;
    int Unit;
    double Minutes;
    const TVELZeitrahmen* Frame;
    int Decimals;
    bool RoundCheck;
    const char16_t* Text;
  };
  // Unit 0 divides by the minutes per lesson, 45 from the plan when no frame is given: 90 / 45 =
  // 2. With RoundCheck, a count that is not whole turns into hours, so 60 / 50 = 1.2 prints as
  // 1:00; 60.5 is no whole number of minutes and stays 1,21. A frame with 0 minutes per lesson
  // also falls back to hours. Unit 1 splits off days: 1500 = 1440 + 60.
  const TCase Cases[] = {
      {"zero, empty", true, 0, 0, nullptr, 2, false, u""},
      {"zero as a number", false, 1, 0, nullptr, 2, false, u"0,00"},
      {"lessons of the default", false, 0, 90, nullptr, 0, true, u"2"},
      {"lessons with decimals", false, 0, 90, nullptr, 2, false, u"2,00"},
      {"not whole, checked", false, 0, 60, Fifty, 1, true, u"1:00"},
      {"not whole, unchecked", false, 0, 60, Fifty, 1, false, u"1,2"},
      {"not whole minutes", false, 0, 60.5, Fifty, 2, true, u"1,21"},
      {"no minutes per lesson", false, 0, 90, Zero, 0, false, u"1:30"},
      {"whole minutes, half to even", false, 2, 90.5, nullptr, 0, false, u"90"},
      {"whole minutes, half to even up", false, 2, 91.5, nullptr, 0, false, u"92"},
      {"a day and an hour", false, 1, 1500, nullptr, 0, false, u"1T 1:00"},
      {"one day", false, 1, 1440, nullptr, 0, false, u"1T"},
      {"minutes only", false, 1, 59, nullptr, 0, false, u"0:59"},
      {"hours, half to even", false, 3, 90.5, nullptr, 0, false, u"1:30"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(
        FormatMinuten(Plan(), C.EmptyForZero, C.Unit, C.Minutes, C.Frame, C.Decimals, C.RoundCheck),
        C.Text);
  }

  EXPECT_EQ(FormatDauer(Plan(), At(Monday, u"08:00"), At(Monday, u"09:30")), u"2");
  // The new default also applies to the checks that follow: 90 / 50 is 1.8 lessons and prints as
  // 1:30, and 1.5 lessons are 75 minutes, or 1:15.
  B.DefaultLessonMinutes(50);
  EXPECT_EQ(FormatDauer(Plan(), At(Monday, u"08:00"), At(Monday, u"09:30")), u"1:30");
  B.Settings().SetNachkommastellen(1);
  EXPECT_EQ(FormatLektionen(Plan(), 0, 1.5), u"1,5");
  EXPECT_EQ(FormatLektionen(Plan(), 1, 1.5), u"1:15");
  // Both end days count, 7 to 9 September being three, in either order and regardless of the time
  // of day.
  EXPECT_EQ(FormatTage(Monday, Monday + 2), u"3T");
  EXPECT_EQ(FormatTage(Monday + 2, Monday), u"3T");
  EXPECT_EQ(FormatTage(At(Monday, u"10:00"), At(Monday, u"11:00")), u"1T");
}

TEST_F(VELDatumstexteTest, WeekTexts) {
  EXPECT_EQ(GetKalenderwocheText(Plan(), 1), u"36");
  EXPECT_EQ(GetWocheText(Plan(), 1), u"36. Woche 2026");
  // 2026 has 53 calendar weeks, so plan week 18 is week 53 and plan week 19 is the first of 2027.
  EXPECT_EQ(GetWocheText(Plan(), 19), u"1. Woche 2027");
  EXPECT_EQ(GetWocheText(Plan(), 0), u"Alle Wochen");

  struct TCase {
    TVELWeeks Weeks;
    const char16_t* Text;
  };
  // Three or more weeks in a row become a range, two stay separated by a comma. Runs are found on
  // plan weeks, not calendar numbers, so 17 to 19 reads 52-1 across the new year.
  const TCase Cases[] = {
      {TVELWeeks{1, 2, 3, 5, 7, 8}, u"36-38,40,42,43"},
      {TVELWeeks{1, 2}, u"36,37"},
      {TVELWeeks{2, 3, 4, 5}, u"37-40"},
      {TVELWeeks{21, 22}, u"3,4"},     // the last two plan weeks
      {TVELWeeks{20, 21, 22}, u"2-4"}, // a run up to the last plan week
      {TVELWeeks{17, 18, 19}, u"52-1"},
      {TVELWeeks{30}, u""}, // beyond the period
      {TVELWeeks(), u""},
      {TVELWeeks::All(), u""},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(GetWochenListeText(Plan(), C.Weeks), C.Text) << WeeksToText(C.Weeks).size();
  }

  // The first flag says whether the lesson is weekly; without it the weeks do not matter.
  EXPECT_EQ(GetWochenText(Plan(), false, TVELWeeks{1}, true), u"Einmalig");
  EXPECT_EQ(GetWochenText(Plan(), true, TVELWeeks::All(), true), u"Jede Woche");
  EXPECT_EQ(GetWochenListeText(Plan(), TVELWeeks::All()), u"");
  EXPECT_EQ(GetWochenText(Plan(), true, TVELWeeks{1, 2, 3}, true), u"[KW 36-38]"); // the default
  B.Settings().SetWochenPrefix(u"");
  EXPECT_EQ(GetWochenText(Plan(), true, TVELWeeks{1, 2, 3}, true), u"36-38");
  B.Settings().SetWochenPrefix(u"Wochen: %s");
  EXPECT_EQ(GetWochenText(Plan(), true, TVELWeeks{1, 2, 3}, true), u"Wochen: 36-38");
  // The last argument switches the pattern off, although the setting still holds one.
  EXPECT_EQ(GetWochenText(Plan(), true, TVELWeeks{1, 2, 3}, false), u"36-38");
  // The effective weeks: within the teaching weeks.
  B.TeachingWeeks(TVELWeeks{1, 3, 5});
  // Weeks 1 to 3 cut down to the teaching weeks leave 1 and 3. Weeks 1, 3 and 5 cover the teaching
  // weeks completely and therefore read as every week.
  EXPECT_EQ(GetWochenText(Plan(), true, TVELWeeks{1, 2, 3}, false), u"36,38");
  EXPECT_EQ(GetWochenText(Plan(), true, TVELWeeks{1, 3, 5}, false), u"Jede Woche");
  // A pattern from the settings goes through the checked formatting only.
  B.Settings().SetWochenPrefix(u"Wochen: %d");
  // Weeks 1 and 2 leave week 1 of the teaching weeks, so the text is not "Jede Woche" and the
  // pattern is really used. The week list is a text, which %d does not accept.
  EXPECT_THROW(GetWochenText(Plan(), true, TVELWeeks{1, 2}, true), EConvertError);
}

TEST_F(VELDatumstexteTest, WeekDates) {
  TVELVeranstaltung* const Math = B.Event({.Subject = u"M"});
  TVELTermin* const Weekly = B.Lesson(*Math, velMonday, 0);
  // A W standing alone becomes the calendar week of the given date, while the one inside KW stays
  // as it is. The rest is an ordinary date pattern.
  EXPECT_EQ(FormatWochenDatum(*Weekly, u"W: dd.mm.", Monday), u"37: 07.09.");
  EXPECT_EQ(FormatWochenDatum(*Weekly, u"dd.mm. (W. KW)", Monday), u"07.09. (37. KW)");
  EXPECT_EQ(FormatWochenDatum(*Weekly, u"dd.mm.yyyy", Monday), u"07.09.2026");
}

} // namespace
} // namespace velora::modeltest
