// Timetable cells and supervisions, on a plan whose period and validity start
// on Wednesday 2 September 2026: Monday 14 September is in plan week 3,
// Monday 21 September in week 4.
#include "publishing/VELStundenplanzellen.h"

#include "model/PlanBuilder.h"

#include "model/VELAenderungssuche.h"
#include "model/VELDatumstexte.h"
#include "model/VELPlaneintrag.h"
#include "model/VELVertretung.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velora {
namespace {

using namespace modeltest;
using enum TVELDay;

// Dates are day numbers with the time of day as fraction, so Sep14 + 1 is Tuesday at midnight and
// Sep21 + 7 is Monday 28 September.
const TVELDate Sep14 = Ymd(2026, 9, 14);
const TVELDate Sep21 = Ymd(2026, 9, 21);

// Builds a small plan with one weekly lesson and offers helpers for cells, entries and
// supervisions. Tests add what they need through B, and each test starts from a newly built plan.
class VELStundenplanzellenTest : public ModelTest {
protected:
  VELStundenplanzellenTest() {
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(velMonday, velFriday);
    B.Validity(Ymd(2026, 9, 2), Ymd(2027, 1, 29));
    // The gap from 09:35 to 09:55 between the second and third row is the break that the
    // supervision tests use. Row arguments count from 0, so row 1 is the one from 08:50 to 09:35.
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
    MathEvent = B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}});
    // Monday in the first row, 08:00 to 08:45, every week. Many expected counts below include this
    // lesson.
    Math = B.Lesson(*MathEvent, velMonday, 0);
  }

  // Holds the results of one collected cell. The counters start at -1, a value no test expects, so
  // a counter that the collection leaves unset shows up as a failure.
  struct TCell {
    bool Any = false;
    TVELDateTime Date = 0;
    std::int32_t SideBySide = -1;
    std::int32_t Removed = -1;
    // Created as the owner of its entries, so pointers taken from the list are valid only as long
    // as the cell lives.
    TVELPlanEintragListe List{true};
  };
  // A row of -1 asks for the whole day. Week 0 is the all-weeks view and needs ADate to say which
  // day is meant; for a numbered plan week ADate can stay 0, because the collection works out the
  // date.
  std::unique_ptr<TCell> Cell(TVELPlanobjekt& AnObject, std::int32_t AWeek, TVELDay ADay,
                              std::int32_t ARow, std::int32_t AMode, bool ANoShadow = false,
                              TVELDateTime ADate = 0) {
    auto Result = std::make_unique<TCell>();
    // The date goes in and out: the collection reads it here and may overwrite it, so tests check
    // Result->Date and not the argument.
    Result->Date = ADate;
    Result->Any = CollectScheduleEntries(AnObject, AWeek, static_cast<std::int32_t>(ADay), ARow,
                                         true, true, ANoShadow, AMode, Result->Date,
                                         Result->SideBySide, Result->Removed, Result->List);
    return Result;
  }

  // The list takes over the new entry, so the returned pointer must not be deleted and ends with
  // the list. Times are placed on 14 September.
  TVELPlaneintrag* AddEntry(TVELPlanEintragListe& AList, UStringView AFrom, UStringView ATo) {
    auto* const Entry = new TVELPlaneintrag();
    AList.Add(Entry);
    Entry->SetStart(At(Sep14, AFrom));
    Entry->SetFinish(At(Sep14, ATo));
    return Entry;
  }

  // A one-off supervision of the teacher in the area.
  TVELAufsicht* OneOffSupervision(UStringView AnArea, UStringView ATeacher, TVELDateTime AStart,
                                  TVELDateTime AEnde) {
    // The supervision is entered in two places, the list of its area and, further down, the list
    // of its teacher, so that searches from either side can meet it. It gets full dates and no
    // weekday.
    TVELAufsicht* const Supervision = AddTo<TVELAufsicht>(B.Area(AnArea)->Aufsichten(), B.Plan());
    Supervision->SetLehrer(B.Teacher(ATeacher));
    Supervision->SetStart(AStart);
    Supervision->SetEnde(AEnde);
    B.Teacher(ATeacher)->Aufsichten().Add(Supervision);
    return Supervision;
  }

  TVELAufsichtsVertretung* SupervisionStandIn(TVELAufsicht* ASupervision, TVELDateTime AStart,
                                              TVELDateTime AEnde, UStringView ASubstitute,
                                              bool AClosed = true) {
    TVELAufsichtsVertretung* const Change = B.Change<TVELAufsichtsVertretung>(
        ASupervision, AStart, AEnde, {B.Teacher(ASubstitute)});
    if (AClosed) {
      Change->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
    }
    return Change;
  }

  // The two pointers below refer to objects made through this builder and are set in the
  // constructor.
  TPlanBuilder B;
  TVELVeranstaltung* MathEvent = nullptr;
  TVELTermin* Math = nullptr;
};

// --- Side by side -----------------------------------------------------------------------------

TEST_F(VELStundenplanzellenTest, EntriesSideBySide) {
  TVELKlasse& Class = *B.Class(u"5a");
  TVELPlanEintragListe Empty(true);
  // Even without entries there is one column, so the result can be used as a divisor.
  EXPECT_EQ(CalcSideBySide(Class, Empty), 1);

  TVELPlanEintragListe Same(true);
  // Both entries cover the first two rows completely, so they need two columns and share the top
  // row 0.
  TVELPlaneintrag* const A = AddEntry(Same, u"08:00", u"09:35");
  TVELPlaneintrag* const C = AddEntry(Same, u"08:00", u"09:35");
  EXPECT_EQ(CalcSideBySide(Class, Same), 2);
  for (const TVELPlaneintrag* Entry : {A, C}) {
    EXPECT_EQ(Entry->SidebySide(), 2);
    EXPECT_EQ(Entry->TopIndex(), 0);
  }

  TVELPlanEintragListe Apart(true);
  TVELPlaneintrag* const First = AddEntry(Apart, u"08:00", u"08:45");
  TVELPlaneintrag* const Third = AddEntry(Apart, u"09:55", u"10:40");
  EXPECT_EQ(CalcSideBySide(Class, Apart), 1);
  EXPECT_EQ(First->SidebySide(), 1);
  EXPECT_EQ(Third->SidebySide(), 1);
  // The top index is the row in the frame and not the position in the list: 09:55 starts the third
  // row, so the second entry has index 2.
  EXPECT_EQ(Third->TopIndex(), 2);

  // One entry over three rows beside one in its middle row.
  TVELPlanEintragListe Overlap(true);
  // Long covers rows 0 to 2 and Middle only row 1. They meet in row 1, which makes both half as
  // wide, although Long is alone in rows 0 and 2.
  TVELPlaneintrag* const Long = AddEntry(Overlap, u"08:00", u"10:40");
  TVELPlaneintrag* const Middle = AddEntry(Overlap, u"08:50", u"09:35");
  EXPECT_EQ(CalcSideBySide(Class, Overlap), 2);
  EXPECT_EQ(Long->SidebySide(), 2);
  EXPECT_EQ(Middle->SidebySide(), 2);
  EXPECT_EQ(Middle->TopIndex(), 1);
}

// --- Cells ------------------------------------------------------------------------------------

TEST_F(VELStundenplanzellenTest, AClassWithAnIntegratedClassListsTheEntriesOfBoth) {
  TVELTermin* const German =
      B.Lesson(*B.Event({.Subject = u"D", .Classes = {u"5b"}, .Teachers = {u"SCH"}}), velMonday, 1);
  B.Class(u"5b")->SetIntegrierteKlasse(B.Class(u"5a"));
  // Checked for a numbered plan week and for the all-weeks view, which must both bring in the
  // entries of the integrated class.
  for (const std::int32_t Week : {3, 0}) {
    SCOPED_TRACE(Week);
    std::unique_ptr<TCell> C = Cell(*B.Class(u"5b"), Week, velMonday, -1, 0, false, Sep14);
    ASSERT_EQ(C->List.Count(), 2);
    EXPECT_TRUE(C->Any);
    EXPECT_TRUE(C->List.FindTermin(German) >= 0);
    EXPECT_TRUE(C->List.FindTermin(Math) >= 0);
    // German stands in the second row and Math in the first, so two entries still need only one
    // column.
    EXPECT_EQ(C->SideBySide, 1);
  }
  // The plan's own switch is still off after the collections, so listing both classes must not
  // leave it turned on.
  EXPECT_FALSE(B.Plan().IntegriereKlassen());
  // 5a itself has no integrated class.
  EXPECT_EQ(Cell(*B.Class(u"5a"), 3, velMonday, -1, 0)->List.Count(), 1);
}

TEST_F(VELStundenplanzellenTest, WeekDatesAndAllWeeksPlacement) {
  std::unique_ptr<TCell> Week = Cell(*B.Class(u"5a"), 3, velMonday, -1, 0);
  // No date was passed in; the collection derived Monday 14 September from week 3 and the weekday.
  EXPECT_DOUBLE_EQ(Week->Date, Sep14);
  ASSERT_EQ(Week->List.Count(), 1);
  EXPECT_DOUBLE_EQ(Week->List.GetItem(0)->Start(), At(Sep14, u"08:00"));
  // All weeks: the weekly lesson stands on the day asked for.
  std::unique_ptr<TCell> All = Cell(*B.Class(u"5a"), 0, velMonday, -1, 0, false, Sep21);
  ASSERT_EQ(All->List.Count(), 1);
  EXPECT_DOUBLE_EQ(All->List.GetItem(0)->Start(), At(Sep21, u"08:00"));
  EXPECT_DOUBLE_EQ(All->List.GetItem(0)->Finish(), At(Sep21, u"08:45"));
  // The date is Tuesday 22 September, and the only lesson is on Mondays, so the weekly placement
  // must not move it to another weekday.
  EXPECT_EQ(Cell(*B.Class(u"5a"), 0, velTuesday, -1, 0, false, Sep21 + 1)->List.Count(), 0);
}

TEST_F(VELStundenplanzellenTest, ADoubleLessonIsCountedInItsSecondRow) {
  // The last argument makes the lesson two rows long, here Tuesday from 08:00 to 09:35.
  B.Lesson(*MathEvent, velTuesday, 0, {}, 2);
  struct TCase {
    const char* Name;
    std::int32_t Week, Row, Mode;
    std::int32_t Count, Removed;
    bool Any;
  };
  // In the all-weeks view with mode 0 the lesson is listed only in the row where it starts. Its
  // second row lists nothing but reports one removed entry and still counts as occupied, which
  // tells it apart from the empty third row. Mode 1 lists the lesson in each of its rows, and a
  // plan week lists it in the second row even in mode 0.
  const TCase Cases[] = {
      {"all weeks, first row", 0, 0, 0, 1, 0, true},
      {"all weeks, second row", 0, 1, 0, 0, 1, true},
      {"all weeks, third row", 0, 2, 0, 0, 0, false},
      {"all weeks, second row, one row each", 0, 1, 1, 1, 0, true},
      {"a plan week, second row", 4, 1, 0, 1, 0, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Sep21 + 1 is Tuesday 22 September, which lies in plan week 4, so the same date suits the
    // cases of both views.
    std::unique_ptr<TCell> Result =
        Cell(*B.Class(u"5a"), C.Week, velTuesday, C.Row, C.Mode, false, Sep21 + 1);
    EXPECT_EQ(Result->List.Count(), C.Count);
    EXPECT_EQ(Result->Removed, C.Removed);
    EXPECT_EQ(Result->Any, C.Any);
  }
  // Mode 1 gives the entry the row's times; the row's start is the date.
  std::unique_ptr<TCell> Row = Cell(*B.Class(u"5a"), 4, velTuesday, 1, 1);
  // Without the cut to the row, the entry would start at 08:00, where the double lesson begins.
  ASSERT_EQ(Row->List.Count(), 1);
  EXPECT_DOUBLE_EQ(Row->Date, At(Sep21 + 1, u"08:50"));
  EXPECT_DOUBLE_EQ(Row->List.GetItem(0)->Start(), At(Sep21 + 1, u"08:50"));
  EXPECT_DOUBLE_EQ(Row->List.GetItem(0)->Finish(), At(Sep21 + 1, u"09:35"));
}

TEST_F(VELStundenplanzellenTest, RowsAreUnitsOfTheFrame) {
  // Two units per row: units 0 and 1 are row 1, units 2 and 3 row 2.
  B.Frame().SetEinheitenProStd(2);
  // The lesson is still placed by row, not by unit: row index 1 at two units per row gives the top
  // index 2 checked below.
  B.Lesson(*MathEvent, velMonday, 1);
  std::unique_ptr<TCell> Day = Cell(*B.Class(u"5a"), 3, velMonday, -1, 0);
  ASSERT_EQ(Day->List.Count(), 2);
  EXPECT_EQ(Day->List.GetItem(0)->TopIndex(), 0);
  EXPECT_EQ(Day->List.GetItem(1)->TopIndex(), 2);

  // Unit 1 is the second half of the first row, so the Math lesson must be found although it
  // starts one unit earlier.
  std::unique_ptr<TCell> SecondUnit = Cell(*B.Class(u"5a"), 3, velMonday, 1, 1);
  ASSERT_EQ(SecondUnit->List.Count(), 1);
  EXPECT_EQ(SecondUnit->List.GetItem(0)->Termin(), Math);
  // The row lasts 45 minutes, so its second unit begins after 22.5 minutes, at 08:22:30. The
  // expected start is the full minute 08:23, while the end stays at 08:45.
  EXPECT_DOUBLE_EQ(SecondUnit->Date, At(Sep14, u"08:23"));
  EXPECT_DOUBLE_EQ(SecondUnit->List.GetItem(0)->Finish(), At(Sep14, u"08:45"));
  // Unit 2 is the first unit of the second row, so the lesson added above starts exactly here.
  std::unique_ptr<TCell> ThirdUnit = Cell(*B.Class(u"5a"), 3, velMonday, 2, 0);
  ASSERT_EQ(ThirdUnit->List.Count(), 1);
  EXPECT_DOUBLE_EQ(ThirdUnit->List.GetItem(0)->Start(), At(Sep14, u"08:50"));
  // In the all-weeks view a one-row lesson is counted in its second unit.
  std::unique_ptr<TCell> All = Cell(*B.Class(u"5a"), 0, velMonday, 1, 0, false, Sep14);
  // The lesson was already listed in unit 0, where it starts. It follows the same rule as the
  // second row of a double lesson.
  EXPECT_EQ(All->List.Count(), 0);
  EXPECT_EQ(All->Removed, 1);
}

TEST_F(VELStundenplanzellenTest, LayoutModes) {
  // Two lessons of 5a at the same time.
  B.Lesson(*B.Event({.Subject = u"D", .Classes = {u"5a"}, .Teachers = {u"SCH"}}), velMonday, 0);
  struct TCase {
    std::int32_t Mode, SideBySide, EntrySideBySide;
  };
  // Modes 0 and 1 report two columns for the cell and for the entry. Mode 3 reports one column for
  // the cell but still gives the entry its 2. In modes 2 and 4 the cell has one column and the
  // entry's value stays 0. Both lessons are listed in each mode.
  for (const TCase& C : {TCase{0, 2, 2}, TCase{1, 2, 2}, TCase{3, 1, 2}, TCase{2, 1, 0},
                         TCase{4, 1, 0}}) {
    SCOPED_TRACE(C.Mode);
    std::unique_ptr<TCell> Result = Cell(*B.Class(u"5a"), 3, velMonday, -1, C.Mode);
    ASSERT_EQ(Result->List.Count(), 2);
    EXPECT_EQ(Result->SideBySide, C.SideBySide);
    EXPECT_EQ(Result->List.GetItem(0)->SidebySide(), C.EntrySideBySide);
  }
}

// A grid collects a day once and takes each row from it: every row must be
// what the cell's own collection gives, in every layout mode, and taking rows
// must leave the day's entries as they were.
TEST_F(VELStundenplanzellenTest, ARowTakenFromTheDayIsTheCellsOwnCollection) {
  // The setup mixes the hard cases: two lessons side by side on Monday in row 0, a double lesson
  // in rows 1 and 2, another on Tuesday, and an absence from 08:50 to the end of Monday. The
  // absence touches Monday's double lesson but not the row before it.
  B.Lesson(*B.Event({.Subject = u"D", .Classes = {u"5a"}, .Teachers = {u"SCH"}}), velMonday, 0);
  B.Lesson(*MathEvent, velMonday, 1, {}, 2);
  B.Lesson(*MathEvent, velTuesday, 0, {}, 2);
  B.TeacherAbsence(u"MUE", At(Sep14, u"08:50"), Sep14 + 1);
  // Entries are compared pairwise, so their order counts too. A wrong count leaves only this
  // lambda, not the test; the return keeps the loop from reading past the shorter list.
  const auto Same = [](const TVELPlanEintragListe& A, const TVELPlanEintragListe& C) {
    ASSERT_EQ(A.Count(), C.Count());
    for (std::int32_t I = 0; I < A.Count(); ++I) {
      const TVELPlaneintrag& X = *A.GetItem(I);
      const TVELPlaneintrag& Y = *C.GetItem(I);
      EXPECT_EQ(X.Termin(), Y.Termin()) << I;
      EXPECT_DOUBLE_EQ(X.Start(), Y.Start()) << I;
      EXPECT_DOUBLE_EQ(X.Finish(), Y.Finish()) << I;
      EXPECT_EQ(X.SidebySide(), Y.SidebySide()) << I;
      EXPECT_EQ(X.SidebyIndex(), Y.SidebyIndex()) << I;
      EXPECT_EQ(X.TopIndex(), Y.TopIndex()) << I;
      EXPECT_EQ(X.Shadow(), Y.Shadow()) << I;
      EXPECT_EQ(X.Aenderung(), Y.Aenderung()) << I;
    }
  };
  // The teacher is included because the absence is his; the class shows the same lessons from the
  // other side.
  TVELPlanobjekt* const Objects[] = {B.Class(u"5a"), B.Teacher(u"MUE")};
  for (TVELPlanobjekt* const Object : Objects) {
    // Two objects, two views, two days, five modes and both shadow settings make 80 combinations,
    // each with three rows taken twice. The trace below names the combination that failed.
    for (const std::int32_t Week : {3, 0}) {
      for (const TVELDay Day : {velMonday, velTuesday}) {
        for (std::int32_t Mode = 0; Mode <= 4; ++Mode) {
          for (const bool NoShadow : {false, true}) {
            SCOPED_TRACE(testing::Message() << ToUtf8(Object->Kuerzel()) << " week " << Week
                                            << " day " << static_cast<int>(Day) << " mode "
                                            << Mode << " no shadow " << NoShadow);
            const TVELDate Date = Day == velMonday ? Sep14 : Sep14 + 1;
            TVELPlanEintragListe DayList(true);
            // Passed in as the date asked for and possibly changed by the collection. The rows
            // below start from the resulting value.
            TVELDateTime DayDate = Date;
            std::int32_t Columns = -1;
            CollectScheduleDay(*Object, Week, static_cast<std::int32_t>(Day), true, true, Mode,
                               DayDate, Columns, DayList);
            // A real copy, entry by entry. A second list of the same pointers would change along
            // with the day and hide any damage.
            TVELPlanEintragListe Before(true);
            for (std::int32_t I = 0; I < DayList.Count(); ++I) {
              auto* const Copy = new TVELPlaneintrag();
              Before.Add(Copy);
              Copy->Assign(DayList.GetItem(I));
            }
            // The second take of a row tests the entries by their rows taken
            // once for the day.
            const std::vector<TVELZeilenbereich> Rows = GetScheduleRows(*Object, DayList);
            for (std::int32_t Row = 0; Row < 3; ++Row) {
              SCOPED_TRACE(Row);
              // One separate collection serves as the reference for both takes of the row.
              std::unique_ptr<TCell> Own = Cell(*Object, Week, Day, Row, Mode, NoShadow, Date);
              // The first take passes no row ranges, the second passes those computed above. Both
              // must agree, so the ranges may only save work and never change a result.
              for (int Take = 0; Take < 2; ++Take) {
                TVELPlanEintragListe Taken(true);
                // Reset for each take, because TakeScheduleRow writes to it. The second take would
                // otherwise start from the date of the first.
                TVELDateTime RowDate = DayDate;
                std::int32_t Removed = -1;
                const bool Any = TakeScheduleRow(*Object, Week, static_cast<std::int32_t>(Day),
                                                 Row, true, NoShadow, Mode, DayList, RowDate,
                                                 Removed, Taken, -1, Take == 1 ? &Rows : nullptr);
                EXPECT_EQ(Any, Own->Any);
                EXPECT_DOUBLE_EQ(RowDate, Own->Date);
                EXPECT_EQ(Removed, Own->Removed);
                // The column count belongs to the whole day, so it must equal that of a cell
                // collected for one row.
                EXPECT_EQ(Columns, Own->SideBySide);
                // The list was created as an owner. After modes 0 and 3 it must no longer own what
                // it holds, after modes 1, 2 and 4 it still does. The day list is declared further
                // out and so outlives the taken rows.
                EXPECT_EQ(Taken.GetItemOwner(), Mode == 1 || Mode == 2 || Mode == 4);
                Same(Taken, Own->List);
              }
            }
            // Compared after all three rows were taken twice, so a change made by any of them is
            // caught.
            Same(DayList, Before);
          }
        }
      }
    }
  }
}

TEST_F(VELStundenplanzellenTest, CancelledEntriesOnlyWithShadows) {
  // From midnight to midnight, so the Monday lesson at 08:00 lies fully inside the absence.
  B.TeacherAbsence(u"MUE", Sep14, Sep14 + 1);
  TVELLehrer& Teacher = *B.Teacher(u"MUE");
  EXPECT_EQ(Cell(Teacher, 3, velMonday, 0, 0, false)->List.Count(), 1);
  // A cancelled entry that is filtered out leaves the cell unoccupied. This differs from the
  // second row of a double lesson, which lists nothing but still counts as occupied.
  std::unique_ptr<TCell> Without = Cell(Teacher, 3, velMonday, 0, 0, true);
  EXPECT_EQ(Without->List.Count(), 0);
  EXPECT_FALSE(Without->Any);
  // Without a row nothing is filtered.
  EXPECT_EQ(Cell(Teacher, 3, velMonday, -1, 0, true)->List.Count(), 1);
}

TEST_F(VELStundenplanzellenTest, EntriesInADaySpan) {
  TVELKlasse& Class = *B.Class(u"5a");
  // The times run backwards, from noon to 07:00, and neither bound reaches the lesson at 08:00. It
  // is found all the same, so only the days of the span count.
  EXPECT_TRUE(HasPlaneintraege(Class, At(Sep14, u"12:00"), At(Sep14, u"07:00")));
  // Tuesday 15 to Sunday 20 September. The next line ends one day later, on Monday at midnight,
  // and finds the lesson at 08:00, so the last day belongs to the span as a whole.
  EXPECT_FALSE(HasPlaneintraege(Class, Sep14 + 1, Sep14 + 6));
  EXPECT_TRUE(HasPlaneintraege(Class, Sep14 + 1, Sep21));
  EXPECT_FALSE(HasPlaneintraege(*B.Class(u"5b"), Sep14, Sep21));
}

TEST_F(VELStundenplanzellenTest, PeriodAndWeeksOfALesson) {
  TVELEinstellungen& Settings = B.Settings();
  // The first setting is the date format for the weeks, the second the text around them, where %s
  // is replaced by the list of dates.
  Settings.SetZeigeWochen(u"dd.mm.");
  Settings.SetWochenPrefix(u"Wo. %s");
  // Math has neither a period nor weeks of its own, so there is nothing to print.
  EXPECT_EQ(GetPeriodWeeksText(*Math, true), u"");

  // Thursdays of weeks 1 and 3: 3 and 17 September.
  TVELPeriode* const A = B.Periode(u"A");
  // Week 1 is the week of Monday 31 August, in which the plan starts on Wednesday. Its Thursday is
  // 3 September, and that of week 3 is 17 September.
  A->SetWochen(TVELWeeks{1, 3});
  TVELVeranstaltung* const Event = B.Event({.Subject = u"B", .Classes = {u"5a"}});
  TVELTermin* const Lesson = B.Lesson(*Event, velThursday, 0);
  Lesson->SetPeriode(A);
  EXPECT_EQ(GetTerminDatumsText(*Lesson), u"03.09., 17.09.");
  EXPECT_EQ(GetPeriodWeeksText(*Lesson, false), u"A Wo. 03.09., 17.09.");
  Lesson->SetPeriode(nullptr);
  // With no period on the lesson, the one of its event is used and gives the same text.
  Event->SetPeriode(A);
  EXPECT_EQ(GetPeriodWeeksText(*Lesson, false), u"A Wo. 03.09., 17.09.");
  // An empty date format drops the weeks together with their prefix and leaves only the period's
  // name.
  Settings.SetZeigeWochen(u"");
  EXPECT_EQ(GetPeriodWeeksText(*Lesson, false), u"A");
  Settings.SetZeigeWochen(u"dd.mm.");
  Event->SetPeriode(nullptr);
  // Weeks set on the lesson itself work without a period. The text then has no name in front.
  Lesson->SetWochen(TVELWeeks{1, 3});
  EXPECT_EQ(GetPeriodWeeksText(*Lesson, false), u"Wo. 03.09., 17.09.");
  Settings.SetWochenPrefix(u"");
  EXPECT_EQ(GetPeriodWeeksText(*Lesson, false), u"03.09., 17.09.");

  // A one-off lesson: its weeks text when asked for.
  TVELVeranstaltung* const Trip = B.Event({.Subject = u"EX", .Classes = {u"5a"}, .Weekly = false});
  TVELTermin* const Once = B.OneOff(*Trip, Sep14 + 2, 1);
  EXPECT_EQ(GetPeriodWeeksText(*Once, true), GetTerminWochenText(*Once, 0));
  // Only the first word is compared: "Einmalig" has eight letters.
  EXPECT_EQ(GetPeriodWeeksText(*Once, true).substr(0, 8), u"Einmalig");
  EXPECT_NE(GetPeriodWeeksText(*Once, false), GetPeriodWeeksText(*Once, true));
}

// --- Supervisions -----------------------------------------------------------------------------

TEST_F(VELStundenplanzellenTest, SupervisionEntries) {
  TVELAufsicht* const Weekly = B.Supervision(u"P", u"MUE", velMonday, u"09:35", u"09:55");
  // The validity starts in the week of Monday 31 August.
  std::unique_ptr<TVELPlaneintrag> E = CreateSupervisionEntry(Weekly, nullptr, nullptr);
  EXPECT_EQ(E->Aufsicht(), Weekly);
  // The validity begins on Wednesday 2 September, but the entry is placed on the Monday of that
  // week, before the validity. Such a date carries the weekday and is not a real occurrence.
  EXPECT_DOUBLE_EQ(E->Start(), At(Ymd(2026, 8, 31), u"09:35"));
  EXPECT_DOUBLE_EQ(E->Finish(), At(Ymd(2026, 8, 31), u"09:55"));
  ASSERT_EQ(E->Lehrer().Count(), 1);
  EXPECT_EQ(E->Lehrer().GetItem(0), B.Teacher(u"MUE"));

  TVELAufsicht* const Once =
      OneOffSupervision(u"Q", u"MUE", At(Sep14 + 2, u"10:40"), At(Sep14 + 2, u"10:55"));
  // A one-off supervision keeps its own date. Assigning to E destroys the previous entry, so
  // nothing may still point to it.
  E = CreateSupervisionEntry(Once, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(E->Start(), At(Sep14 + 2, u"10:40"));

  // A substitution makes it the substitute's, over the substitution's span.
  TVELAufsichtsVertretung* const Change =
      SupervisionStandIn(Weekly, At(Sep14, u"09:35"), At(Sep14, u"09:50"), u"SCH");
  TVELLehrerfehlzeit* const Absence = B.TeacherAbsence(u"MUE", Sep14, Sep14 + 1);
  // No supervision is passed, so the entry takes it from the change. The end is 09:50, as in the
  // change, and not the 09:55 of the supervision.
  E = CreateSupervisionEntry(nullptr, Change, Absence);
  EXPECT_EQ(E->Aufsicht(), Weekly);
  EXPECT_EQ(E->Aenderung(), Change);
  EXPECT_EQ(E->Fehlzeit(), Absence);
  EXPECT_EQ(E->Lehrer().GetItem(0), B.Teacher(u"SCH"));
  EXPECT_DOUBLE_EQ(E->Finish(), At(Sep14, u"09:50"));
  // Without any source the result is an empty entry, not a null pointer, so callers can read it
  // without a check.
  E = CreateSupervisionEntry(nullptr, nullptr, nullptr);
  EXPECT_EQ(E->Start(), 0);
  EXPECT_TRUE(E->Lehrer().IsEmpty());

  // Only weekly supervisions recur.
  TVELPlanEintragListe Recurring(true);
  // The teacher also has the one-off supervision in his list, which must be left out here.
  AddRecurringSupervisionEntries(*B.Teacher(u"MUE"), Recurring);
  ASSERT_EQ(Recurring.Count(), 1);
  EXPECT_EQ(Recurring.GetItem(0)->Aufsicht(), Weekly);
}

TEST_F(VELStundenplanzellenTest, ASupervisionOnAHolidayGivesNoEntry) {
  TVELAufsicht* const Weekly = B.Supervision(u"P", u"MUE", velMonday, u"09:35", u"09:55");
  TVELLehrer& Teacher = *B.Teacher(u"MUE");
  TVELPlanEintragListe List(true);
  // The span ends on Monday 28 September at midnight, before that day's supervision at 09:35. That
  // leaves the two Mondays 14 and 21 September.
  CollectSupervisions(Teacher, 0, true, List, Sep14, Sep21 + 7);
  ASSERT_EQ(List.Count(), 2);
  EXPECT_DOUBLE_EQ(List.GetItem(0)->Start(), At(Sep14, u"09:35"));
  EXPECT_DOUBLE_EQ(List.GetItem(1)->Start(), At(Sep21, u"09:35"));
  EXPECT_EQ(List.GetItem(1)->Aufsicht(), Weekly);

  B.FreeDay(Sep21);
  TVELPlanEintragListe Holiday(true);
  CollectSupervisions(Teacher, 0, true, Holiday, Sep14, Sep21 + 7);
  ASSERT_EQ(Holiday.Count(), 1);
  EXPECT_DOUBLE_EQ(Holiday.GetItem(0)->Start(), At(Sep14, u"09:35"));
  // Outside the teaching weeks and the validity there are none either.
  TVELPlanEintragListe Outside(true);
  // February lies after the period's end on 29 January. The second span stops at midnight on 31
  // August, just before the week in which the plan begins.
  CollectSupervisions(Teacher, 0, true, Outside, Ymd(2027, 2, 1), Ymd(2027, 3, 1));
  CollectSupervisions(Teacher, 0, true, Outside, Ymd(2026, 8, 1), Ymd(2026, 8, 31));
  EXPECT_EQ(Outside.Count(), 0);
}

TEST_F(VELStundenplanzellenTest, SupervisionModesAndVisibility) {
  TVELAufsicht* const Weekly = B.Supervision(u"P", u"MUE", velMonday, u"09:35", u"09:55");
  TVELAufsicht* const Once =
      OneOffSupervision(u"Q", u"MUE", At(Sep14 + 2, u"10:40"), At(Sep14 + 2, u"10:55"));
  TVELAufsichtsVertretung* const Change =
      SupervisionStandIn(Weekly, At(Sep14, u"09:35"), At(Sep14, u"09:55"), u"SCH");
  TVELLehrerfehlzeit* const Absence = B.TeacherAbsence(u"MUE", Sep14 + 2, Sep14 + 3);
  struct TEntry {
    const TVELAufsicht* Supervision;
    const TVELAenderung* Change;
    const TVELFehlzeit* Absence;
  };
  struct TCase {
    std::int32_t Mode;
    std::vector<TEntry> Expected;
  };
  // Mode 0 lists everything in the span. Mode 1 keeps only entries with a change or an absence, so
  // the plain supervision of 21 September drops out. Mode 2 lists the same as mode 0 but leaves
  // the absence empty.
  const TCase Cases[] = {
      {0, {{Weekly, Change, nullptr}, {Weekly, nullptr, nullptr}, {Once, nullptr, Absence}}},
      {1, {{Weekly, Change, nullptr}, {Once, nullptr, Absence}}},
      {2, {{Weekly, Change, nullptr}, {Weekly, nullptr, nullptr}, {Once, nullptr, nullptr}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Mode);
    TVELPlanEintragListe List(true);
    CollectSupervisions(*B.Teacher(u"MUE"), C.Mode, true, List, Sep14, Sep21 + 7);
    ASSERT_EQ(List.Count(), static_cast<std::int32_t>(C.Expected.size()));
    // The order is checked too. It is not by date: the weekly supervision of 21 September comes
    // before the one-off of 16 September.
    for (std::int32_t I = 0; I < List.Count(); ++I) {
      SCOPED_TRACE(I);
      EXPECT_EQ(List.GetItem(I)->Aufsicht(), C.Expected[static_cast<std::size_t>(I)].Supervision);
      EXPECT_EQ(List.GetItem(I)->Aenderung(), C.Expected[static_cast<std::size_t>(I)].Change);
      EXPECT_EQ(List.GetItem(I)->Fehlzeit(), C.Expected[static_cast<std::size_t>(I)].Absence);
    }
  }
  // An open substitution is not for the public: the supervision stays hidden
  // with it, and shows in every mode only when all may be seen.
  Change->SetAenderungsstatus(TVELAenderungsStatus::aeOpen);
  TVELPlanEintragListe Public(true);
  // The fourth argument restricts the list to what the public may see. Mode 1 is used because it
  // would show the supervision only for the sake of the change.
  CollectSupervisions(*B.Teacher(u"MUE"), 1, true, Public, Sep14, Sep14 + 1);
  EXPECT_EQ(Public.Count(), 0);
  TVELPlanEintragListe Internal(true);
  CollectSupervisions(*B.Teacher(u"MUE"), 1, false, Internal, Sep14, Sep14 + 1);
  EXPECT_EQ(Internal.Count(), 1);
}

TEST_F(VELStundenplanzellenTest, ALongSupervisionSubstitutionIsFoundByTheDurationGiven) {
  // A week-long stand-in without supervision begun the Friday before the
  // span, and short changes between, so that the walk must start far back.
  TVELAufsichtsVertretung* const Long =
      SupervisionStandIn(nullptr, At(Sep14 - 3, u"09:35"), At(Sep14 + 4, u"09:55"), u"SCH");
  // Three short changes on 12, 13 and 14 September, all begun after Long and over before the span.
  // A search that stops at the first change already finished would miss Long.
  for (int Day = -2; Day < 1; ++Day) {
    SupervisionStandIn(nullptr, At(Sep14 + Day, u"08:00"), At(Sep14 + Day, u"08:15"), u"KOL");
  }
  const TVELDateTime Longest = GetLaengsteAenderungsdauer(B.Plan().Aenderungen());
  // A negative duration means that none is given, and the result must be the same as with the true
  // longest one, here seven days and 20 minutes.
  for (const TVELDateTime Given : {-1.0, Longest}) {
    TVELPlanEintragListe List(true);
    CollectSupervisions(*B.Teacher(u"SCH"), 0, true, List, Sep14 + 1, Sep14 + 2, nullptr, Given);
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List.GetItem(0)->Aenderung(), Long);
  }
  // Too short a duration given: the walk starts after it.
  TVELPlanEintragListe Short(true);
  // Half a day back from midnight on 15 September reaches noon on the 14th, but Long began on the
  // 11th. A caller that passes a duration must therefore give at least the longest one in the
  // plan.
  CollectSupervisions(*B.Teacher(u"SCH"), 0, true, Short, Sep14 + 1, Sep14 + 2, nullptr, 0.5);
  EXPECT_EQ(Short.Count(), 0);
}

TEST_F(VELStundenplanzellenTest, TheSubstitutesEntriesAndThoseOfAreas) {
  TVELAufsicht* const Yard = B.Supervision(u"P", u"MUE", velMonday, u"09:35", u"09:55");
  TVELAufsicht* const Hall = B.Supervision(u"F", u"KOL", velTuesday, u"09:35", u"09:55");
  TVELAufsichtsVertretung* const Change =
      SupervisionStandIn(Yard, At(Sep14, u"09:35"), At(Sep14, u"09:55"), u"SCH");
  TVELLehrerfehlzeit* const Absence = B.TeacherAbsence(u"SCH", At(Sep14, u"09:00"), Sep14 + 1);

  // SCH has no supervision of his own: the one he stands in for.
  TVELPlanEintragListe Substitute(true);
  CollectSupervisions(*B.Teacher(u"SCH"), 0, true, Substitute, Sep14, Sep21);
  ASSERT_EQ(Substitute.Count(), 1);
  EXPECT_EQ(Substitute.GetItem(0)->Aenderung(), Change);
  EXPECT_EQ(Substitute.GetItem(0)->Aufsicht(), Yard);
  EXPECT_EQ(Substitute.GetItem(0)->Fehlzeit(), Absence);
  EXPECT_EQ(Substitute.GetItem(0)->Lehrer().GetItem(0), B.Teacher(u"SCH"));

  // By supervision: only that supervision's substitutions.
  TVELPlanEintragListe BySupervision(true);
  // The only change belongs to Yard, so asking for Hall adds nothing and the list can be used
  // again below.
  AddSupervisionSubstitutionEntries(B.Teacher(u"SCH"), BySupervision, Hall, Sep14, Sep21);
  EXPECT_EQ(BySupervision.Count(), 0);
  // KOL has no part in this change, yet its entry is added: the teacher given does not filter the
  // changes. He decides whose absence is looked up, which is why none is found.
  AddSupervisionSubstitutionEntries(B.Teacher(u"KOL"), BySupervision, Yard, Sep14, Sep21);
  ASSERT_EQ(BySupervision.Count(), 1);
  EXPECT_EQ(BySupervision.GetItem(0)->Fehlzeit(), nullptr); // KOL is not absent

  // The plan: its areas in list order, each with its substitutions.
  TVELPlanEintragListe Plan(true);
  CollectPlanSupervisions(B.Plan(), 0, true, Plan, Sep14, Sep21);
  ASSERT_EQ(Plan.Count(), 2);
  EXPECT_EQ(Plan.GetItem(0)->Aufsicht(), Yard);
  EXPECT_EQ(Plan.GetItem(0)->Aenderung(), Change);
  EXPECT_EQ(Plan.GetItem(1)->Aufsicht(), Hall);
  EXPECT_DOUBLE_EQ(Plan.GetItem(1)->Start(), At(Sep14 + 1, u"09:35"));
  TVELPlanEintragListe Area(true);
  // Mode 1 wants a change or an absence, and the supervision in this area has neither.
  CollectAreaSupervisions(*B.Area(u"F"), 1, true, Area, Sep14, Sep21);
  EXPECT_EQ(Area.Count(), 0);
}

TEST_F(VELStundenplanzellenTest, TheSupervisionOfACell) {
  TVELAufsicht* const Weekly = B.Supervision(u"P", u"MUE", velMonday, u"09:35", u"09:55");
  TVELAufsicht* const Once =
      OneOffSupervision(u"Q", u"MUE", At(Sep14 + 2, u"10:40"), At(Sep14 + 2, u"10:55"));
  TVELAufsichtsVertretung* const Change =
      SupervisionStandIn(Weekly, At(Sep14, u"09:35"), At(Sep14, u"09:55"), u"SCH");
  TVELLehrerfehlzeit* const Absence = B.TeacherAbsence(u"MUE", Sep14, Sep14 + 1);
  const TVELLehrer& Teacher = *B.Teacher(u"MUE");

  EXPECT_EQ(FindSupervisionAt(Teacher, At(Sep14, u"09:40"), At(Sep14, u"09:45")), Weekly);
  EXPECT_EQ(FindSupervisionAt(Teacher, At(Sep14, u"08:00"), At(Sep14, u"08:45")), nullptr);
  EXPECT_EQ(FindSupervisionAt(Teacher, At(Sep14 + 1, u"09:40"), At(Sep14 + 1, u"09:45")),
            nullptr);
  // Touching part of the supervision is enough: the cell ends at 10:45 and the supervision starts
  // at 10:40.
  EXPECT_EQ(FindSupervisionAt(Teacher, At(Sep14 + 2, u"10:30"), At(Sep14 + 2, u"10:45")), Once);
  EXPECT_EQ(FindSupervisionAt(Teacher, At(Ymd(2027, 2, 1), u"09:40"), At(Ymd(2027, 2, 1), u"09:45")),
            nullptr); // after the validity
  // SCH only stands in at this time. Substitutions are not considered here, so he has no
  // supervision.
  EXPECT_EQ(FindSupervisionAt(*B.Teacher(u"SCH"), At(Sep14, u"09:40"), At(Sep14, u"09:45")),
            nullptr);

  // With a weekday from 1, Monday, the times carry no date. Weekday 0 means that the times are
  // full dates, as in the search for the one-off supervision below.
  EXPECT_EQ(FindSupervisionByWeekday(Teacher, 1, Hm(u"09:30"), Hm(u"09:40")), Weekly);
  EXPECT_EQ(FindSupervisionByWeekday(Teacher, 2, Hm(u"09:30"), Hm(u"09:40")), nullptr);
  EXPECT_EQ(FindSupervisionByWeekday(Teacher, 0, At(Sep14 + 2, u"10:00"), At(Sep14 + 2, u"11:00")),
            Once);

  // All three are reused for the calls below, so each call must also clear what it does not find.
  TVELFehlzeit* FoundAbsence = nullptr;
  TVELAufsichtsVertretung* FoundChange = nullptr;
  TVELAufsicht* FoundSupervision = nullptr;
  // A weekday cell never looks up substitutions or absences.
  EXPECT_TRUE(FindSupervisionInfo(Teacher, 1, true, FoundAbsence, FoundChange, FoundSupervision,
                                  Hm(u"09:30"), Hm(u"09:40")));
  EXPECT_EQ(FoundSupervision, Weekly);
  EXPECT_EQ(FoundChange, nullptr);
  EXPECT_EQ(FoundAbsence, nullptr);
  EXPECT_TRUE(FindSupervisionInfo(Teacher, 0, true, FoundAbsence, FoundChange, FoundSupervision,
                                  At(Sep14, u"09:30"), At(Sep14, u"09:40")));
  EXPECT_EQ(FoundSupervision, Weekly);
  EXPECT_EQ(FoundChange, Change);
  EXPECT_EQ(FoundAbsence, Absence);
  // With the flag off, substitutions and absences are not looked up. Both pointers were set by the
  // call before, so null here shows that they were cleared.
  EXPECT_TRUE(FindSupervisionInfo(Teacher, 0, false, FoundAbsence, FoundChange, FoundSupervision,
                                  At(Sep14, u"09:30"), At(Sep14, u"09:40")));
  EXPECT_EQ(FoundChange, nullptr);
  EXPECT_EQ(FoundAbsence, nullptr);
  // The substitute finds the substitution without a supervision of his own.
  EXPECT_TRUE(FindSupervisionInfo(*B.Teacher(u"SCH"), 0, true, FoundAbsence, FoundChange,
                                  FoundSupervision, At(Sep14, u"09:30"), At(Sep14, u"09:40")));
  // The supervision found for the other teacher must not remain. The call still returns true,
  // because a substitution alone is enough.
  EXPECT_EQ(FoundSupervision, nullptr);
  EXPECT_EQ(FoundChange, Change);
  // On Wednesday nothing lies between 09:30 and 09:40, and a weekday search does not fall back to
  // Monday's supervision.
  EXPECT_FALSE(FindSupervisionInfo(Teacher, 3, true, FoundAbsence, FoundChange, FoundSupervision,
                                   Hm(u"09:30"), Hm(u"09:40")));
}

TEST_F(VELStundenplanzellenTest, SupervisionTexts) {
  // 09:35 to 09:55 is the break between rows 2 and 3; 10:40 to 10:55 is not.
  TVELAufsicht* const Break = B.Supervision(u"P", u"MUE", velMonday, u"09:35", u"09:55");
  TVELAufsicht* const After = B.Supervision(u"P", u"MUE", velTuesday, u"10:40", u"10:55");
  TVELAufsichtsVertretung* const ByX =
      SupervisionStandIn(Break, At(Sep14, u"10:00"), At(Sep14, u"10:15"), u"X");
  // A change without a substitute, at exactly the time of the break.
  TVELAufsichtsVertretung* const Nobody = B.Change<TVELAufsichtsVertretung>(
      Break, At(Sep21, u"09:35"), At(Sep21, u"09:55"));
  Nobody->SetKeineVertretung(true);
  TVELLehrerfehlzeit* const Absence = B.TeacherAbsence(u"MUE", Sep14, Sep14 + 1);
  TVELLehrer* const Mue = B.Teacher(u"MUE");
  TVELLehrer* const X = B.Teacher(u"X");
  struct TCase {
    const char* Name;
    const TVELPlanobjekt* Object;
    const TVELAufsicht* Supervision;
    const TVELAenderung* Change;
    bool Times;
    const TVELFehlzeit* Absence;
    UStringView Expected;
  };
  // The area stands in brackets when its teacher is absent or replaced. A plus marks a
  // substitution, followed by the substitute's name unless he is the one looking, so X reads
  // "+(P)" and others "+X (P)". If only the change is given, the area comes from it, without name
  // or brackets. Times are left out for a break between two rows: 09:35-09:55 gives "P", but
  // 10:40-10:55 gives "10:40-10:55 P".
  const TCase Cases[] = {
      {"nothing", Mue, nullptr, nullptr, true, Absence, u""},
      {"the area", Mue, Break, nullptr, false, nullptr, u"P"},
      {"absent", Mue, Break, nullptr, false, Absence, u"(P)"},
      {"substitute seen by another", Mue, Break, ByX, false, nullptr, u"+X (P)"},
      {"substitute seen by none", nullptr, Break, ByX, false, nullptr, u"+X (P)"},
      {"substitute seen by himself", X, Break, ByX, false, nullptr, u"+(P)"},
      {"the change's supervision", Mue, nullptr, ByX, false, nullptr, u"+P"},
      {"the change's supervision, absent", Mue, nullptr, ByX, false, Absence, u"+(P)"},
      {"times of a break", Mue, Break, nullptr, true, nullptr, u"P"},
      {"times", Mue, After, nullptr, true, nullptr, u"10:40-10:55 P"},
      {"times of the substitution", Mue, Break, ByX, true, nullptr, u"10:00-10:15 +X (P)"},
      {"no substitute, no times", Mue, Break, Nobody, true, nullptr, u"(P)"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(GetSupervisionText(C.Object, C.Supervision, C.Change, C.Times, C.Absence),
              C.Expected);
  }
  // The entry supplies supervision, change and absence together. Absence and substitution both ask
  // for brackets, but only one pair is written.
  std::unique_ptr<TVELPlaneintrag> Entry = CreateSupervisionEntry(Break, ByX, Absence);
  EXPECT_EQ(GetPlaneintragSupervisionText(Mue, *Entry, false), u"+X (P)");
  EXPECT_EQ(GetPlaneintragSupervisionText(X, *Entry, true), u"10:00-10:15 +(P)");
}

TEST_F(VELStundenplanzellenTest, CellsAndSupervisionsChangeNothingInThePlan) {
  // The integrated class is part of the setup because listing it involves a second class and could
  // leave the plan's switch turned on.
  B.Class(u"5b")->SetIntegrierteKlasse(B.Class(u"5a"));
  B.Lesson(*MathEvent, velTuesday, 0, {}, 2);
  TVELAufsicht* const Weekly = B.Supervision(u"P", u"MUE", velMonday, u"09:35", u"09:55");
  SupervisionStandIn(Weekly, At(Sep14, u"09:35"), At(Sep14, u"09:55"), u"SCH");
  B.TeacherAbsence(u"MUE", Sep14 + 1, Sep14 + 2);
  // The saved text of the whole plan serves as the reference, taken after the setup and before the
  // first collection.
  const std::string Before = SavedXML(B.Plan());
  // Row -1 collects the whole day, rows 0 to 2 the single cells, each in the all-weeks view and in
  // week 3.
  for (std::int32_t Row = -1; Row < 3; ++Row) {
    for (const std::int32_t Week : {0, 3}) {
      Cell(*B.Class(u"5b"), Week, velTuesday, Row, 0, true, Sep14 + 1);
      Cell(*B.Teacher(u"MUE"), Week, velMonday, Row, 1, true, Sep14);
    }
  }
  TVELPlanEintragListe List(true);
  CollectSupervisions(*B.Teacher(u"MUE"), 0, true, List, Sep14, Sep21 + 7);
  CollectPlanSupervisions(B.Plan(), 1, false, List, Sep14, Sep21 + 7);
  HasPlaneintraege(*B.Class(u"5a"), Sep14, Sep21);
  // An empty string means that both texts are equal; otherwise the failure shows where they first
  // differ.
  EXPECT_EQ(FirstDifference(SavedXML(B.Plan()), Before), "");
  EXPECT_FALSE(B.Plan().IntegriereKlassen());
}

} // namespace
} // namespace velora
