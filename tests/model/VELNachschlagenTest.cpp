/*
 * Checks the lookups on plan data: the team filter, available objects and participants, the time
 * frame of a lesson, time preferences, today's date and the version texts. The simple lookups
 * start from an empty plan. The preference searches use a plan builder with a fixed period,
 * because a one-off preference is matched by the plan week its date falls in. Null input is tested
 * along with the normal cases: a null team means no filter, while a null lesson, calendar entry or
 * teacher gives no result.
 */
#include "PlanBuilder.h"

#include "foundation/TesselSysDates.h"
#include "foundation/TesselSystemInfo.h"
#include "model/VELKalender.h"
#include "model/VELNachschlagen.h"
#include "model/VELTexte.h"
#include "model/VELZeitpraeferenz.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velora::modeltest {
namespace {

class VELNachschlagenTest : public ModelTest {
protected:
  VELNachschlagenTest() : Plan(TVELPlan::Create()) {}

  TTesselDataPtr<TVELPlan> Plan;
};

TEST_F(VELNachschlagenTest, ObjectsWithoutTeamsPassTheTeamFilter) {
  TVELTeam* const T1 = AddMaster<TVELTeam>(Plan->Teams(), *Plan, u"T1");
  TVELTeam* const T2 = AddMaster<TVELTeam>(Plan->Teams(), *Plan, u"T2");
  TVELKlasse* const FreeClass = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"5a");
  TVELKlasse* const Class1 = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"5b");
  Class1->SetTeam(T1);
  TVELLehrer* const FreeTeacher = AddMaster<TVELLehrer>(Plan->Lehrer(), *Plan, u"A");
  TVELLehrer* const Teacher1 = AddMaster<TVELLehrer>(Plan->Lehrer(), *Plan, u"B");
  Teacher1->Teams().Add(T1);
  TVELRaum* const Room2 = AddMaster<TVELRaum>(Plan->Raeume(), *Plan, u"R");
  Room2->Teams().Add(T2);
  TVELFach* const Subject1 = AddMaster<TVELFach>(Plan->Faecher(), *Plan, u"M");
  Subject1->Teams().Add(T1);
  TVELStundentafel* const Table2 = AddMaster<TVELStundentafel>(Plan->Stundentafeln(), *Plan, u"S");
  Table2->SetTeam(T2);
  TVELAufsichtsbereich* const FreeArea =
      AddMaster<TVELAufsichtsbereich>(Plan->Aufsichtsbereiche(), *Plan, u"Hof");
  // Resources have a team but are no part of the filter.
  TVELRessource* const Resource2 = AddMaster<TVELRessource>(Plan->Ressourcen(), *Plan, u"Bea");
  Resource2->SetTeam(T2);

  struct Case {
    const TTesselDataObject* Object;
    bool InT1;
  };
  // An object without a team passes the filter for T1, as does a null object. Room2 and Table2 are
  // tied to T2 alone and fail. Resource2 has T2 as well but passes, since its kind is not
  // filtered.
  const Case Cases[] = {
      {FreeClass, true}, {Class1, true},  {FreeTeacher, true}, {Teacher1, true},  {Room2, false},
      {Subject1, true},  {Table2, false}, {FreeArea, true},    {Resource2, true}, {nullptr, true},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(MatchesTeam(C.Object, T1), C.InT1) << ToUtf8(GetKuerzel(C.Object));
    // Without a team to compare with, each object passes, even those of T2.
    EXPECT_TRUE(MatchesTeam(C.Object, nullptr));
  }
  TTesselDataPtr<TVELTeamsliste> Teams = TVELTeamsliste::Create(Plan.get(), false);
  EXPECT_TRUE(MatchesAnyTeam(Room2, nullptr));
  // An empty list acts like a null one: no filter, rather than a filter that nothing can pass.
  EXPECT_TRUE(MatchesAnyTeam(Room2, Teams.get()));
  Teams->Add(T1);
  EXPECT_FALSE(MatchesAnyTeam(Room2, Teams.get()));
  // One common team is enough: Room2 failed while the list held only T1 and passes once T2 is
  // added.
  Teams->Add(T2);
  EXPECT_TRUE(MatchesAnyTeam(Room2, Teams.get()));
}

TEST_F(VELNachschlagenTest, AvailableObjectsAndParticipants) {
  TVELKlasse* const K1 = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"5a");
  TVELKlasse* const K2 = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"5b");
  TVELKlasse* const K3 = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"5c");
  K2->SetNichtVerfuegbar(true);
  TTesselDataPtr<TVELKlassenliste> Target = TVELKlassenliste::Create(Plan.get(), false);
  // K2 is marked as not available and is left out; the others keep their order.
  AddVerfuegbareObjekte(*Target, Plan->Klassen());
  ASSERT_EQ(Target->Count(), 2);
  EXPECT_EQ(Target->GetItem(0), K1);
  EXPECT_EQ(Target->GetItem(1), K3);

  TTesselDataPtr<TVELKalendereintrag> Owned = TVELKalendereintrag::Create(Plan.get());
  TVELKalendereintrag* const Entry = Owned.get();
  for (TVELKlasse* const K : {K2, K3}) {
    AddTo<TVELTeilnehmer>(Entry->Teilnehmer(), *Plan)->SetDataObject(K);
  }
  // K2 takes index 0 although it is marked as not available, so K3 is at 1. Availability plays no
  // part in the search for participants.
  EXPECT_EQ(IndexOfTeilnehmer(Entry, K3), 1);
  EXPECT_EQ(IndexOfTeilnehmer(Entry, K1), -1);
  EXPECT_EQ(IndexOfTeilnehmer(nullptr, K1), -1);
  EXPECT_TRUE(IsTeilnehmer(K2, Entry));
  EXPECT_FALSE(IsTeilnehmer(K1, Entry));
}

TEST_F(VELNachschlagenTest, ALessonTakesTheFrameOfItsFirstClassElseThePlans) {
  TVELZeitrahmen* const Frame = AddTo<TVELZeitrahmen>(Plan->Zeitrahmen(), *Plan);
  TVELKlasse* const K1 = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"5a");
  TVELKlasse* const K2 = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"5b");
  K1->SetZeitrahmen(Frame);
  TVELVeranstaltung* const E = AddTo<TVELVeranstaltung>(Plan->Veranstaltungen(), *Plan);
  TVELTermin* const Lesson = AddTo<TVELTermin>(E->Termine(), *Plan);
  // The event has no class yet, so the plan's default frame applies.
  EXPECT_EQ(GetTerminZeitrahmen(Lesson), Plan->DefaultZeitrahmen());
  E->Klassen().Add(K2);
  E->Klassen().Add(K1);
  // K2 was added first and decides, even though K1 is the class that was given a frame of its own.
  // Once K2 is removed, K1 moves up and its frame is used.
  EXPECT_EQ(GetTerminZeitrahmen(Lesson), K2->Timeframe());
  E->Klassen().Remove(K2);
  EXPECT_EQ(GetTerminZeitrahmen(Lesson), Frame);
  EXPECT_EQ(GetTerminZeitrahmen(nullptr), nullptr);
}

// --- Time preferences ------------------------------------------------------------------------

class VELZeitpraeferenzSucheTest : public ModelTest {
protected:
  // The period begins on a Wednesday, but weeks are counted from the Monday before it. That puts 9
  // September in week 2 and 16 September in week 3, which the week checks below rely on.
  VELZeitpraeferenzSucheTest() {
    // Plan week 1 is the week of Monday 31 August 2026.
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(TVELDay::velMonday, TVELDay::velFriday);
    Teacher = B.Teacher(u"MUE");
  }
  // For a weekly preference the start and end are times of day, and the caller sets the weekdays
  // afterwards. For a one-off preference they are dates, with a time unless it lasts the whole
  // day.
  TVELZeitpraeferenz* Preference(std::int32_t AType, std::int32_t ATrack, bool AWeekly,
                                 TVELDateTime AStart, TVELDateTime AEnde, bool AWholeDay = false) {
    TVELZeitpraeferenz* const P = AddTo<TVELZeitpraeferenz>(Teacher->Zeitpraeferenzen(), B.Plan());
    P->SetTyp(AType);
    P->SetSchiene(ATrack);
    P->SetReoccur(AWeekly);
    P->SetStart(AStart);
    P->SetEnde(AEnde);
    P->SetGanztaegig(AWholeDay);
    return P;
  }

  TPlanBuilder B;
  TVELLehrer* Teacher = nullptr;
};

TEST_F(VELZeitpraeferenzSucheTest, TheFirstMatchingPreferenceIsFound) {
  // The negative type is what the only-positive search skips: the same Monday query finds this
  // preference without the flag and nothing with it.
  TVELZeitpraeferenz* const Weekly = Preference(-1, 0, true, Hm(u"08:00"), Hm(u"10:00"));
  Weekly->SetWochenstart(TVELDay::velMonday);
  Weekly->SetWochenende(TVELDay::velTuesday);
  TVELZeitpraeferenz* const Afternoon = Preference(1, 0, true, Hm(u"14:00"), 0);
  // The span starts later in the week than it ends, so it runs through Friday, Saturday, Sunday
  // and Monday. The Sunday case below depends on this.
  Afternoon->SetWochenstart(TVELDay::velFriday);
  Afternoon->SetWochenende(TVELDay::velMonday); // over the weekend
  // The end date is exclusive: 9 September is covered, 10 September is not.
  TVELZeitpraeferenz* const Trip = Preference(2, 0, false, Ymd(2026, 9, 9), Ymd(2026, 9, 10), true);
  TVELZeitpraeferenz* const Meeting =
      Preference(1, 5, false, At(Ymd(2026, 9, 16), u"10:00"), At(Ymd(2026, 9, 16), u"12:00"));
  // Trip falls in week 2, so a Wednesday search limited to this set must not find it.
  const TVELWeeks Week1{1};
  struct Case {
    const char* Name;
    TVELDay Day;
    std::int32_t Track;
    bool OnlyPositive;
    TVELWeeks Weeks;
    TVELDateTime Start, Ende;
    const TVELZeitpraeferenz* Expected;
  };
  const TVELWeeks All = TVELWeeks::All();
  // With a weekday given, Start and Ende are plain times of day; with velNoDay they carry the
  // date. 8 September 2026 is a Tuesday and so lies within Weekly's days. A lesson from 10:00 to
  // 10:45 only touches Weekly's end at 10:00, which does not count as overlap.
  const Case Cases[] = {
      {"weekly by weekday", TVELDay::velMonday, 0, false, All, Hm(u"09:00"), Hm(u"09:45"), Weekly},
      {"weekly by date", TVELDay::velNoDay, 0, false, All, At(Ymd(2026, 9, 8), u"09:00"),
       At(Ymd(2026, 9, 8), u"09:45"), Weekly},
      {"weekly, times apart", TVELDay::velMonday, 0, false, All, Hm(u"10:00"), Hm(u"10:45"),
       nullptr},
      {"only positive ones", TVELDay::velMonday, 0, true, All, Hm(u"09:00"), Hm(u"09:45"), nullptr},
      {"another track", TVELDay::velMonday, 2, false, All, Hm(u"09:00"), Hm(u"09:45"), nullptr},
      {"end 0 is the end of the day", TVELDay::velSunday, 0, false, All, Hm(u"22:00"), Hm(u"23:00"),
       Afternoon},
      {"one-off by weekday", TVELDay::velWednesday, 0, false, All, Hm(u"09:00"), Hm(u"09:45"),
       Trip},
      {"one-off outside the weeks", TVELDay::velWednesday, 0, false, Week1, Hm(u"09:00"),
       Hm(u"09:45"), nullptr},
      {"one-off whole day", TVELDay::velNoDay, 0, false, All, At(Ymd(2026, 9, 9), u"13:00"),
       At(Ymd(2026, 9, 9), u"14:00"), Trip},
      {"whole day ends before its end date", TVELDay::velNoDay, 0, false, All,
       At(Ymd(2026, 9, 10), u"08:00"), At(Ymd(2026, 9, 10), u"09:00"), nullptr},
      {"track 5 matches every track", TVELDay::velNoDay, 3, false, All,
       At(Ymd(2026, 9, 16), u"11:00"), At(Ymd(2026, 9, 16), u"11:45"), Meeting},
      {"one-off at other times", TVELDay::velNoDay, 3, false, All, At(Ymd(2026, 9, 16), u"08:00"),
       At(Ymd(2026, 9, 16), u"09:00"), nullptr},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(FindZeitpraeferenzIn(Teacher->Zeitpraeferenzen(), C.Day, C.Track, C.OnlyPositive,
                                   C.Weeks, C.Start, C.Ende),
              C.Expected)
        << C.Name;
  }
}

TEST_F(VELZeitpraeferenzSucheTest, ALessonGivesWeeksAndTrack) {
  TVELZeitpraeferenz* const Trip = Preference(2, 3, false, Ymd(2026, 9, 9), Ymd(2026, 9, 10), true);
  TVELVeranstaltung* const Event = B.Event({.Subject = u"M", .Teachers = {u"MUE"}});
  TVELTermin* const Lesson = B.Lesson(*Event, TVELDay::velWednesday, Hm(u"08:00"), Hm(u"08:45"));
  const TVELDateTime From = At(Ymd(2026, 9, 9), u"08:00");
  const TVELDateTime To = At(Ymd(2026, 9, 9), u"08:45");
  // Without a lesson: all 56 weeks and the given track.
  EXPECT_EQ(FindZeitpraeferenz(Teacher, TVELDay::velNoDay, 3, nullptr, From, To), Trip);
  EXPECT_EQ(FindZeitpraeferenz(Teacher, TVELDay::velNoDay, 1, nullptr, From, To), nullptr);
  // With one: its track instead of the given one, and its weeks.
  EXPECT_EQ(FindZeitpraeferenz(Teacher, TVELDay::velNoDay, 3, Lesson, From, To), nullptr);
  // The track is read from the lesson's event. Now that it is 3 like Trip's, the 1 passed in no
  // longer matters.
  Event->SetSchiene(3);
  EXPECT_EQ(FindZeitpraeferenz(Teacher, TVELDay::velNoDay, 1, Lesson, From, To), Trip);
  // Date, time and track still fit, but 9 September is in week 2 and the lesson now takes place in
  // week 1 only.
  Lesson->SetWochen(TVELWeeks{1});
  EXPECT_EQ(FindZeitpraeferenz(Teacher, TVELDay::velNoDay, 1, Lesson, From, To), nullptr);
  EXPECT_EQ(FindZeitpraeferenz(nullptr, TVELDay::velNoDay, 1, Lesson, From, To), nullptr);
}

// Returns the same instant on each call, so the checks on today's date do not depend on when the
// test runs.
class TFixedClock : public TTesselClock {
public:
  explicit TFixedClock(std::int64_t AMilliseconds) : FMilliseconds(AMilliseconds) {}
  std::int64_t UtcMilliseconds() const override { return FMilliseconds; }

private:
  std::int64_t FMilliseconds;
};

TEST_F(VELNachschlagenTest, TodayComesFromTheClock) {
  // 2026-03-02 10:00 UTC: 11:00 in Berlin.
  const TFixedClock Clock(1772445600000);
  SetClock(&Clock);
  // A TDateTime counts days, with the time of day as the fraction; rounding down gives the start
  // of the day.
  const TDateTime Today = std::floor(Date());
  EXPECT_TRUE(IsToday(Today));
  // Today reaches from this value up to, but not including, the next whole day: 0.99 is still
  // inside, while 1 and -0.01 are outside.
  EXPECT_TRUE(IsToday(Today + 0.99));
  EXPECT_FALSE(IsToday(Today + 1));
  EXPECT_FALSE(IsToday(Today - 0.01));
  // The clock in use points to a local object, so it has to be given up before the test returns.
  // The checks above are EXPECT and not ASSERT, which means a failure does not skip this line.
  SetClock(nullptr);
}

TEST_F(VELNachschlagenTest, VersionTextsNameTheProgramAndTheDataFormat) {
  const TTesselFileVersion Version;
  // The program version is put together from the running file, so a new build needs no change
  // here. The data format in the last check is fixed text and has to follow when the release
  // changes.
  const UString Expected =
      Format(u"Version %d.%d.%d.%d", {Version.FileMajorVersion(), Version.FileMinorVersion(),
                                      Version.FileRevision(), Version.FileBuild()});
  EXPECT_EQ(GetVersionText(), Expected);
  EXPECT_EQ(GetServerVersionText(), u"server: " + Expected + u", data: 6.0.173");
}

} // namespace
} // namespace velora::modeltest
