// Occurrences of lessons, days without lessons and school days, on a plan
// whose period starts on Wednesday 2 September 2026 (plan week 1 begins on
// Monday 31 August).
#include "PlanBuilder.h"

#include "model/VELTerminVorkommen.h"

namespace velora::modeltest {
namespace {

using enum TVELDay;

const TVELDate PeriodStart = Ymd(2026, 9, 2);
const TVELDate PeriodEnd = Ymd(2027, 1, 29);

class VELTerminVorkommenTest : public ModelTest {
protected:
  VELTerminVorkommenTest() {
    B.Period(PeriodStart, PeriodEnd).SchoolWeek(velMonday, velFriday);
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}});
    Math = B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}});
    Monday = B.Lesson(*Math, velMonday, 0);
  }
  TVELPlan& Plan() { return B.Plan(); }

  // The start of the first occurrence from AFrom to ABis; 0 when none.
  TVELDateTime Next(const TVELTermin& ALesson, TVELDateTime AFrom, TVELDateTime ABis,
                    const TVELDataObject* AnObject = nullptr) {
    TVELDateTime Start = 0, Ende = 0;
    return FindNaechstesVorkommen(Plan(), AnObject, ALesson, AFrom, ABis, Start, Ende) ? Start : 0;
  }

  TPlanBuilder B;
  TVELVeranstaltung* Math = nullptr;
  TVELTermin* Monday = nullptr;
};

TEST_F(VELTerminVorkommenTest, NextOccurrenceOfAWeeklyLesson) {
  // From a Wednesday: the next Monday.
  TVELDateTime Start = 0, Ende = 0;
  ASSERT_TRUE(
      FindNaechstesVorkommen(Plan(), nullptr, *Monday, PeriodStart, PeriodEnd, Start, Ende));
  EXPECT_DOUBLE_EQ(Start, At(Ymd(2026, 9, 7), u"08:00"));
  EXPECT_DOUBLE_EQ(Ende, At(Ymd(2026, 9, 7), u"08:45"));
  // From a Monday: that Monday, whatever the time of day.
  EXPECT_DOUBLE_EQ(Next(*Monday, At(Ymd(2026, 9, 14), u"12:00"), PeriodEnd),
                   At(Ymd(2026, 9, 14), u"08:00"));
  // Without a date: from the period's start.
  EXPECT_DOUBLE_EQ(Next(*Monday, Hm(u"07:00"), PeriodEnd), At(Ymd(2026, 9, 7), u"08:00"));
  // The occurrence must start before ABis.
  EXPECT_EQ(Next(*Monday, PeriodStart, At(Ymd(2026, 9, 7), u"08:00")), 0);

  // Only in the lesson's weeks.
  TVELTermin* const Third = B.Lesson(*Math, velTuesday, 1, TVELWeeks{3, 4});
  EXPECT_DOUBLE_EQ(Next(*Third, PeriodStart, PeriodEnd), At(Ymd(2026, 9, 15), u"08:50"));
  // An end before the start: none.
  TVELTermin* const Reversed = B.Lesson(*Math, velFriday, Hm(u"10:00"), Hm(u"09:00"));
  EXPECT_EQ(Next(*Reversed, PeriodStart, PeriodEnd), 0);
  // A lesson ending at midnight lasts to the next day.
  TVELTermin* const Evening = B.Lesson(*Math, velThursday, Hm(u"20:00"), 0);
  ASSERT_TRUE(
      FindNaechstesVorkommen(Plan(), nullptr, *Evening, PeriodStart, PeriodEnd, Start, Ende));
  EXPECT_DOUBLE_EQ(Ende, Ymd(2026, 9, 4));
}

TEST_F(VELTerminVorkommenTest, OccurrencesSkipSuspensionsInvalidDaysAndPublicDaysOff) {
  B.Window(u"Herbst", Ymd(2026, 9, 7), Ymd(2026, 9, 11)); // a window without parent
  EXPECT_DOUBLE_EQ(Next(*Monday, PeriodStart, PeriodEnd), At(Ymd(2026, 9, 14), u"08:00"));
  Math->SetGueltigVon(Ymd(2026, 9, 15));
  EXPECT_DOUBLE_EQ(Next(*Monday, PeriodStart, PeriodEnd), At(Ymd(2026, 9, 21), u"08:00"));
  // A public day off holding the lesson.
  B.FreeDay(Ymd(2026, 9, 21));
  EXPECT_DOUBLE_EQ(Next(*Monday, PeriodStart, PeriodEnd), At(Ymd(2026, 9, 28), u"08:00"));
  // A members-only day off does not hold a lesson of the public plan.
  TVELKalendereintrag* const Trip = B.FreeDay(Ymd(2026, 9, 28), TVELVisibility::velMembersOnly);
  B.Participant(*Trip, *B.Class(u"5a"));
  EXPECT_DOUBLE_EQ(Next(*Monday, PeriodStart, PeriodEnd), At(Ymd(2026, 9, 28), u"08:00"));
}

TEST_F(VELTerminVorkommenTest, OneOffLessons) {
  TVELVeranstaltung* const Trip = B.Event({.Subject = u"M", .Weekly = false});
  TVELTermin* const Once = B.OneOff(*Trip, Ymd(2026, 9, 9), 0);
  const TVELDateTime OnceStart = At(Ymd(2026, 9, 9), u"08:00");
  EXPECT_DOUBLE_EQ(Next(*Once, PeriodStart, PeriodEnd), OnceStart);
  EXPECT_EQ(Next(*Once, At(Ymd(2026, 9, 9), u"08:10"), PeriodEnd),
            0);                                      // starts before AFrom
  EXPECT_EQ(Next(*Once, PeriodStart, OnceStart), 0); // after ABis
  EXPECT_EQ(Next(*B.Unscheduled(*Trip), 0, PeriodEnd), 0);

  TVELDateTime Start = 0, Ende = 0;
  ASSERT_TRUE(FindTerminVorkommen(*Once, Start, Ende, At(Ymd(2026, 9, 9), u"08:30"),
                                  At(Ymd(2026, 9, 9), u"09:00")));
  EXPECT_DOUBLE_EQ(Start,
                   OnceStart); // its own span, overlapping the one asked for
  EXPECT_FALSE(HasTerminVorkommen(*Once, Ymd(2026, 9, 10), Ymd(2026, 9, 11)));
}

TEST_F(VELTerminVorkommenTest, FirstOccurrenceOutputsStartAtZero) {
  TVELDateTime Start = 1, Ende = 1;
  ASSERT_TRUE(FindErstesVorkommen(Plan(), nullptr, *Monday, Ende, Start));
  EXPECT_DOUBLE_EQ(Start, At(Ymd(2026, 9, 7), u"08:00"));
  Math->SetGueltigBis(Ymd(2026, 8, 1)); // valid before the period only
  Start = Ende = 1;
  EXPECT_FALSE(FindErstesVorkommen(Plan(), nullptr, *Monday, Ende, Start));
  EXPECT_EQ(Start, 0);
  EXPECT_EQ(Ende, 0);
}

TEST_F(VELTerminVorkommenTest, OccurrenceInASpan) {
  struct TCase {
    const char* Name;
    TVELDateTime From, Bis;
    TVELDateTime Start; // 0: none
  };
  const TVELDate M = Ymd(2026, 9, 14);
  const TCase Cases[] = {
      {"the week", Ymd(2026, 9, 12), Ymd(2026, 9, 19), At(M, u"08:00")},
      {"no Monday in the span", Ymd(2026, 9, 15), Ymd(2026, 9, 19), 0},
      {"the times on its date", At(M, u"08:30"), At(M, u"09:00"), At(M, u"08:00")},
      {"other times on its date", At(M, u"09:00"), At(M, u"10:00"), 0},
      {"before the period", Ymd(2026, 8, 17), Ymd(2026, 8, 23), 0},
      {"a span holding the period", Ymd(1950, 1, 1), Ymd(2050, 1, 1),
       At(Ymd(2026, 8, 31), u"08:00")},
      {"from before the period into it", Ymd(2026, 8, 1), Ymd(2026, 9, 8),
       At(Ymd(2026, 8, 31), u"08:00")},
      {"from its last week on past its end", Ymd(2027, 1, 26), Ymd(2030, 1, 1), 0},
      {"from inside past its end", Ymd(2027, 1, 19), Ymd(2030, 1, 1),
       At(Ymd(2027, 1, 25), u"08:00")},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TVELDateTime Start = 0, Ende = 0;
    const bool Found = FindTerminVorkommen(*Monday, Start, Ende, C.From, C.Bis);
    EXPECT_EQ(Found, C.Start != 0);
    EXPECT_EQ(HasTerminVorkommen(*Monday, C.From, C.Bis), C.Start != 0);
    if (Found) {
      EXPECT_DOUBLE_EQ(Start, C.Start);
    }
  }
}

TEST_F(VELTerminVorkommenTest, TheWalkStaysInsideThePeriod) {
  // A span of centuries costs no more than the period: the results are those
  // inside it.
  // (Monday 31 August lies in plan week 1, before the period's Wednesday.)
  EXPECT_DOUBLE_EQ(Next(*Monday, Ymd(1900, 1, 1), MaxDateTime), At(Ymd(2026, 8, 31), u"08:00"));
  TVELTermin* const Late = B.Lesson(*Math, velMonday, 0, TVELWeeks{22});
  EXPECT_DOUBLE_EQ(Next(*Late, Ymd(1900, 1, 1), MaxDateTime), At(Ymd(2027, 1, 25), u"08:00"));
  TVELTermin* const Never = B.Lesson(*Math, velMonday, 0, TVELWeeks{40}); // beyond the period
  EXPECT_EQ(Next(*Never, Ymd(1900, 1, 1), MaxDateTime), 0);

  std::vector<TVELDate> Dates;
  EXPECT_EQ(GetTerminDaten(*Monday, Dates, Ymd(1900, 1, 1)), 22);
  EXPECT_DOUBLE_EQ(Dates.front(), Ymd(2026, 8, 31));
  EXPECT_DOUBLE_EQ(Dates.back(), Ymd(2027, 1, 25));
}

TEST_F(VELTerminVorkommenTest, LessonDates) {
  B.Validity(PeriodStart, Ymd(2026, 10, 5));
  std::vector<TVELDate> Dates{Ymd(2000, 1, 1)};
  EXPECT_EQ(GetTerminDaten(*Monday, Dates, 0), 5);
  EXPECT_EQ(Dates, (std::vector<TVELDate>{Ymd(2000, 1, 1), Ymd(2026, 9, 7), Ymd(2026, 9, 14),
                                          Ymd(2026, 9, 21), Ymd(2026, 9, 28), Ymd(2026, 10, 5)}));
  // From a date on, at most a number of them, without days off.
  B.FreeDay(Ymd(2026, 9, 21));
  Dates.clear();
  EXPECT_EQ(GetTerminDaten(*Monday, Dates, Ymd(2026, 9, 10), 2), 2);
  EXPECT_EQ(Dates, (std::vector<TVELDate>{Ymd(2026, 9, 14), Ymd(2026, 9, 28)}));
  // A weekday outside the school week has no dates.
  TVELTermin* const Saturday = B.Lesson(*Math, velSaturday, 0);
  Dates.clear();
  EXPECT_EQ(GetTerminDaten(*Saturday, Dates, 0), 0);
  // A one-off lesson: its date.
  TVELVeranstaltung* const Trip = B.Event({.Subject = u"M", .Weekly = false});
  EXPECT_EQ(GetTerminDaten(*B.OneOff(*Trip, Ymd(2026, 9, 9), 0), Dates, 0), 1);
  EXPECT_DOUBLE_EQ(Dates.back(), Ymd(2026, 9, 9));
}

TEST_F(VELTerminVorkommenTest, UnsetTeachingWeeksAndAnOpenValidityEndMeanEveryWeek) {
  // No teaching weeks and no end of validity, as a file may hold them.
  B.TeachingWeeks(TVELWeeks());
  B.Validity(PeriodStart, 0);
  EXPECT_TRUE(IsTerminInPlanwoche(*Monday, 7));
  EXPECT_EQ(GetTerminWochen(*Monday), TVELWeeks::All());
  std::vector<TVELDate> Dates;
  EXPECT_EQ(GetTerminDaten(*Monday, Dates, 0), 21); // 7 September to 25 January
}

TEST_F(VELTerminVorkommenTest, WhichCalendarEntriesConcernAnObject) {
  TVELKlasse* const Class = B.Class(u"5a");
  TVELLehrer* const Teacher = B.Teacher(u"MUE");
  TVELKalendereintrag* const Public = B.FreeDay(Ymd(2026, 9, 7));
  TVELKalendereintrag* const Members = B.FreeDay(Ymd(2026, 9, 8), TVELVisibility::velMembersOnly);
  B.Participant(*Members, *Class);
  TVELKalendereintrag* const Nobody = B.FreeDay(Ymd(2026, 9, 9), TVELVisibility::velMembersOnly);
  struct TCase {
    const TVELKalendereintrag* Entry;
    const TVELDataObject* Object;
    bool Concerns;
  };
  const TCase Cases[] = {
      {Public, nullptr, true}, {Public, Teacher, true},   {Members, nullptr, false},
      {Members, Class, true},  {Members, Teacher, false}, {Nobody, nullptr, true},
      {Nobody, Class, false},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(IsKalendereintragFuer(C.Object, *C.Entry), C.Concerns)
        << C.Entry->Start() << (C.Object != nullptr ? " with object" : "");
  }

  const TVELDate Tue = Ymd(2026, 9, 8);
  EXPECT_EQ(FindUnterrichtsfrei(Plan(), nullptr, Tue, Tue + 1), nullptr);
  EXPECT_EQ(FindUnterrichtsfrei(Plan(), Class, At(Tue, u"08:00"), At(Tue, u"09:00")), Members);
  EXPECT_EQ(FindUnterrichtsfrei(Plan(), nullptr, Ymd(2026, 9, 6), Ymd(2026, 9, 10)), Public);
  // Without object, an entry without participants counts too.
  EXPECT_EQ(FindUnterrichtsfrei(Plan(), nullptr, Ymd(2026, 9, 9), Ymd(2026, 9, 10)), Nobody);
  // Entries with lessons do not count.
  Public->SetUnterrichtsfrei(false);
  EXPECT_FALSE(IsUnterrichtsfrei(Plan(), nullptr, Ymd(2026, 9, 7), Ymd(2026, 9, 8)));
}

TEST_F(VELTerminVorkommenTest, FreeDaysAndPublicDaysOff) {
  const TVELDate Mon = Ymd(2026, 9, 7);
  TVELKalendereintrag* const Morning =
      B.CalendarEntry(At(Mon, u"08:00"), At(Mon, u"10:00"), true, false);
  EXPECT_EQ(FindUnterrichtsfrei(Plan(), nullptr, Mon, Mon + 1), Morning);
  EXPECT_EQ(FindFreienTag(Plan(), nullptr, Mon, Mon + 1),
            nullptr); // not all day
  EXPECT_TRUE(IsOeffentlichFrei(Plan(), nullptr, At(Mon, u"08:00"), At(Mon, u"08:45")));
  EXPECT_FALSE(IsOeffentlichFrei(Plan(), nullptr, At(Mon, u"09:30"), At(Mon, u"10:15")));
  EXPECT_FALSE(IsOeffentlichFrei(Plan(), nullptr, At(Mon, u"09:15"), At(Mon, u"10:00")));
  TVELKalendereintrag* const Day = B.CalendarEntry(Mon, Mon, true, true);
  EXPECT_EQ(FindFreienTag(Plan(), nullptr, Mon, Mon + 1), Day);
  // A day off stored as the midnight it starts on lasts the day.
  EXPECT_TRUE(IsOeffentlichFrei(Plan(), nullptr, At(Mon, u"11:00"), At(Mon, u"12:00")));
}

TEST_F(VELTerminVorkommenTest, SchoolDays) {
  struct TCase {
    const char* Name;
    TVELDay First, Last;
    bool FreeMonday;
    std::int32_t Count;
    TVELDate From, Expected;
  };
  const TVELDate Fri = Ymd(2026, 9, 4), Mon = Ymd(2026, 9, 7), Thu = Ymd(2026, 9, 3);
  const TVELDate Default = Ymd(2000, 1, 1);
  const TCase Cases[] = {
      {"to the next Monday", velMonday, velFriday, false, 1, Fri, Mon},
      {"over a free Monday", velMonday, velFriday, true, 1, Fri, Mon + 1},
      {"three days", velMonday, velFriday, true, 3, Fri, Mon + 3},
      {"backwards", velMonday, velFriday, false, -1, Mon, Fri},
      {"backwards over a free Monday", velMonday, velFriday, true, -1, Mon + 1, Fri},
      {"Sunday to Thursday", velSunday, velThursday, false, 1, Thu, Ymd(2026, 9, 6)},
      {"no step", velMonday, velFriday, false, 0, Fri, Default},
      {"at the period's end", velMonday, velFriday, false, 1, PeriodEnd, Default},
      {"at the period's start", velMonday, velFriday, false, -1, PeriodStart, Default},
      {"up to the period's end", velMonday, velFriday, false, 1000, Ymd(2027, 1, 25), PeriodEnd},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPlanBuilder Local;
    Local.Period(PeriodStart, PeriodEnd).SchoolWeek(C.First, C.Last);
    if (C.FreeMonday) {
      Local.FreeDay(Mon);
    }
    EXPECT_DOUBLE_EQ(IncSchultage(Local.Plan(), C.Count, C.From, Default), C.Expected);
  }
  B.FreeDay(Mon,
            TVELVisibility::velMembersOnly); // with participants: not for everyone
  B.Participant(*Plan().Kalender().Eintraege().GetItem(0), *B.Class(u"5a"));
  EXPECT_TRUE(IsSchultag(Plan(), Mon));
  EXPECT_FALSE(IsSchultag(Plan(), Ymd(2026, 9, 5)));
}

} // namespace
} // namespace velora::modeltest
