// The fixture builder states what the tests of the derived routines rely on.
#include "PlanBuilder.h"

namespace velora::modeltest {
namespace {

class PlanBuilderTest : public ModelTest {};

TEST_F(PlanBuilderTest, BuildsTheSettingsRowsAndLessonsAsStated) {
  TPlanBuilder B;
  B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29))
      .SchoolWeek(TVELDay::velMonday, TVELDay::velFriday)
      .Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
  TVELVeranstaltung* const Math =
      B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}});
  // Row 1 with a count of 2 covers the rows with index 1 and 2, so the lesson runs from 08:50, the
  // start of row "2", to 10:40, the end of row "3".
  TVELTermin* const Double = B.Lesson(*Math, TVELDay::velTuesday, 1, TVELWeeks{1, 3}, 2);
  // Mentions M and 5a a second time on purpose: the counts of 1 below would be 2 if the builder
  // made a new object per mention.
  TVELVeranstaltung* const Trip = B.Event({.Subject = u"M", .Classes = {u"5a"}, .Weekly = false});
  TVELTermin* const Once = B.OneOff(*Trip, Ymd(2026, 9, 9), 0);

  EXPECT_EQ(B.Settings().StundenplanZeitraumVon(), Ymd(2026, 9, 2));
  EXPECT_EQ(B.Settings().Wochenende(), TVELDay::velFriday);
  // An assertion and not an expectation, since RowOf(2) below throws when there are fewer rows.
  ASSERT_EQ(B.Frame().Zeilen().Count(), 3);
  EXPECT_EQ(B.Frame().StdProTag(), 3);
  EXPECT_EQ(B.RowOf(2).Bezeichnung(), u"3");
  EXPECT_DOUBLE_EQ(B.RowOf(2).Start(), Hm(u"09:55"));

  // Codes name one object each, however often they are mentioned.
  EXPECT_EQ(B.Plan().Faecher().Count(), 1);
  EXPECT_EQ(B.Plan().Klassen().Count(), 1);
  EXPECT_EQ(Math->Fach(), B.Subject(u"M"));

  // The builder sets the recurrence on the event, not on the lesson, so this and the check on Once
  // cover what the lesson reports from it.
  EXPECT_TRUE(Double->Reoccur());
  EXPECT_EQ(Double->Wochentag(), TVELDay::velTuesday);
  EXPECT_DOUBLE_EQ(Double->Start(), Hm(u"08:50"));
  EXPECT_DOUBLE_EQ(Double->Ende(), Hm(u"10:40"));
  EXPECT_EQ(Double->Weeks(), (TVELWeeks{1, 3}));
  EXPECT_EQ(Double->Lehrer().GetItem(0), B.Teacher(u"MUE"));
  EXPECT_EQ(Double->Raeume().GetItem(0), B.Room(u"R1"));

  EXPECT_FALSE(Once->Reoccur());
  EXPECT_DOUBLE_EQ(Once->Start(), At(Ymd(2026, 9, 9), u"08:00"));
  // Three rows make 0 to 2 the valid indices, so 3 is the first one past the end.
  EXPECT_THROW(B.RowOf(3), std::out_of_range);
}

TEST_F(PlanBuilderTest, AbsencesAndSupervisionsReachTheirObjects) {
  TPlanBuilder B;
  TVELLehrerfehlzeit* const Ill = B.TeacherAbsence(u"MUE", Ymd(2026, 9, 7), Ymd(2026, 9, 8));
  TVELKlassenfehlzeit* const Trip = B.ClassAbsence(u"5a", Ymd(2026, 9, 1), Ymd(2026, 9, 2));
  TVELAufsicht* const Yard = B.Supervision(u"Hof", u"MUE", TVELDay::velMonday, u"09:35", u"09:55");

  // Absences of a teacher and of a class share the plan's one list, hence 2.
  EXPECT_EQ(B.Plan().Fehlzeiten().Count(), 2);
  EXPECT_EQ(B.Teacher(u"MUE")->Fehlzeiten().GetItem(0), Ill);
  EXPECT_EQ(B.Class(u"5a")->Fehlzeiten().GetItem(0), Trip);
  // The builder does not set the area on the supervision; putting it into the area's list has to
  // be enough.
  EXPECT_EQ(Yard->Aufsichtsbereich(), B.Area(u"Hof"));
  EXPECT_EQ(B.Teacher(u"MUE")->Aufsichten().GetItem(0), Yard);
  EXPECT_TRUE(Yard->Reoccur());
}

} // namespace
} // namespace velora::modeltest
