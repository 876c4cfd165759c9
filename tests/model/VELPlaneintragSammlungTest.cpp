// Collection of plan entries over a span, week views and substitution lists,
// on a plan whose period starts on Wednesday 2 September 2026: plan week 2
// begins on Monday 7 September, week 3 on the 14th, week 4 on the 21st.
#include "PlanBuilder.h"

#include "model/VELAenderung.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragAufloesung.h"
#include "model/VELPlaneintragSammlung.h"
#include "model/VELTexte.h"

#include <memory>
#include <set>

namespace velora::modeltest {
namespace {

using enum TVELDay;

// Dates are whole day numbers and times of day are fractions of a day, so Sep14 + 1 is the
// midnight that ends Monday the 14th. Sep17 is the Thursday of plan week 3.
const TVELDate Sep7 = Ymd(2026, 9, 7);
const TVELDate Sep14 = Ymd(2026, 9, 14);
const TVELDate Sep17 = Ymd(2026, 9, 17);

using TEntries = std::unique_ptr<TVELPlanEintragListe>;

// A school with class 5a's Monday mathematics (row 1, taught by MUE in R1).
struct TSchool {
  // Only the event is made here; each test places its own lessons. Lessons name rows by index from
  // 0: index 1 is 08:50 to 09:35. The gaps between rows are 5 and 20 minutes, so a lesson over two
  // rows runs from 08:00 to 09:35, and one over three rows to 10:40.
  TSchool() {
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(velMonday, velFriday);
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
    Math = B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}});
  }

  // The flags come in another order than in GetPlaneintraege: compress before public here, public
  // as the third argument there. The defaults give the internal view with changes and one entry
  // per occurrence.
  TEntries Collect(TVELPlanobjekt& AnObject, TVELDateTime AFrom, TVELDateTime ATo,
                   bool AWithChanges = true, bool ACompress = false, bool APublic = false,
                   TVELVisitedSet* AVisited = nullptr) {
    auto List = std::make_unique<TVELPlanEintragListe>(true);
    GetPlaneintraege(AnObject, AWithChanges, APublic, AFrom, ATo, *List, AVisited, false,
                     MaxPlaneintraege, ACompress, false);
    return List;
  }
  // A substitution of the lesson on [AStart, AEnde): SCH for MUE.
  TVELVertretung* StandIn(TVELTermin* ALesson, TVELDateTime AStart, TVELDateTime AEnde) {
    TVELVertretung* const Change =
        B.Change(ALesson, AStart, AEnde, {B.Teacher(u"SCH")}, {B.Teacher(u"MUE")});
    // Tests that need another state, such as open or published, overwrite this status on the
    // returned change.
    Change->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
    return Change;
  }

  TPlanBuilder B;
  TVELVeranstaltung* Math = nullptr;
};

// One expected slice of an occurrence. A null Change means that the slice carries no change, which
// also holds for slices cut out by an absence.
struct TPiece {
  TVELDateTime Start, Finish;
  const TVELAenderung* Change;
};

void ExpectPieces(const TVELPlanEintragListe& AList, std::initializer_list<TPiece> APieces) {
  // The count comes first because the loop below indexes the list by the expected pieces. A
  // mismatch ends this helper only, not the calling test.
  ASSERT_EQ(AList.Count(), static_cast<std::int32_t>(APieces.size()));
  std::int32_t I = 0;
  for (const TPiece& Piece : APieces) {
    SCOPED_TRACE(I);
    // The index moves on only after the trace has recorded it, so a failure names the piece it
    // belongs to.
    const TVELPlaneintrag* const Entry = AList.GetItem(I++);
    // Times are sums of a day number and a fraction that binary floating point cannot hold
    // exactly, so they are compared with the small tolerance of EXPECT_DOUBLE_EQ.
    EXPECT_DOUBLE_EQ(Entry->Start(), Piece.Start);
    EXPECT_DOUBLE_EQ(Entry->Finish(), Piece.Finish);
    EXPECT_EQ(Entry->Aenderung(), Piece.Change);
  }
}

class VELPlaneintragSammlungTest : public ModelTest {};

// The span from 7 to 26 September holds three Mondays, in weeks 2, 3 and 4. Merging needs both
// flags: with compression but without changes there are still three entries. A change in week 3
// stays an entry of its own, while the weeks on both sides of it still merge into {2, 4}.
TEST_F(VELPlaneintragSammlungTest, UnchangedWeeksMergeIntoOneEntry) {
  struct TCase {
    const char* Name;
    bool WithChanges, Compress, ChangeInWeek3;
    std::int32_t Count;
    TVELWeeks FirstWeeks; // of the first entry; empty: not looked at
  };
  const TCase Cases[] = {
      {"compressed", true, true, false, 1, TVELWeeks{2, 3, 4}},
      {"not compressed", true, false, false, 3, TVELWeeks{2}},
      {"without changes", false, true, false, 3, TVELWeeks{}},
      {"compressed around a change", true, true, true, 2, TVELWeeks{2, 4}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case builds its own school, since a substitution added for one case would otherwise
    // stay in the plan for the next.
    TSchool S;
    TVELTermin* const Monday = S.B.Lesson(*S.Math, velMonday, 0);
    const TVELVertretung* Change = nullptr;
    if (C.ChangeInWeek3) {
      Change = S.StandIn(Monday, At(Sep14, u"08:00"), At(Sep14, u"08:45"));
    }
    TEntries List = S.Collect(*S.B.Class(u"5a"), Sep7, Ymd(2026, 9, 26), C.WithChanges, C.Compress);
    ASSERT_EQ(List->Count(), C.Count);
    // A merged entry keeps the start of its earliest week, so this holds for one, two or three
    // entries alike.
    EXPECT_DOUBLE_EQ(List->GetItem(0)->Start(), At(Sep7, u"08:00"));
    if (!C.FirstWeeks.IsEmpty()) {
      EXPECT_EQ(List->GetItem(0)->Wochen(), C.FirstWeeks);
    }
    if (Change != nullptr) {
      // The merged entry starts on 7 September and so comes first; the substitution of the 14th
      // follows at index 1.
      EXPECT_EQ(List->GetItem(1)->Aenderung(), Change);
      EXPECT_DOUBLE_EQ(List->GetItem(1)->Start(), At(Sep14, u"08:00"));
    }
  }
}

// Asking for a hundred years must give the same entries and weeks as asking for the period alone,
// so nothing may appear outside the plan's period.
TEST_F(VELPlaneintragSammlungTest, ASpanBeyondThePeriodGivesThePeriodsEntries) {
  TSchool S;
  S.B.Lesson(*S.Math, velMonday, 0);
  // The third row on Thursdays of weeks 3 and 5 only, which are 17 September and 1 October.
  S.B.Lesson(*S.Math, velThursday, 2, TVELWeeks{3, 5});
  TVELKlasse& Class = *S.B.Class(u"5a");
  // From the Monday of the period's first week to the end of its last.
  TEntries Period = S.Collect(Class, Ymd(2026, 8, 31), Ymd(2027, 1, 30), true, true);
  TEntries Century = S.Collect(Class, Ymd(1950, 1, 1), Ymd(2050, 1, 1), true, true);
  // The two counts are settled before the loop, which reads both lists with the same index.
  ASSERT_EQ(Period->Count(), 2);
  ASSERT_EQ(Century->Count(), Period->Count());
  for (std::int32_t I = 0; I < Period->Count(); ++I) {
    EXPECT_DOUBLE_EQ(Century->GetItem(I)->Start(), Period->GetItem(I)->Start());
    EXPECT_EQ(Century->GetItem(I)->Wochen(), Period->GetItem(I)->Wochen());
  }
  // Weeks need not be adjacent to merge: the lesson does not take place in week 4, yet weeks 3 and
  // 5 share one entry.
  EXPECT_EQ(Period->GetItem(1)->Wochen(), (TVELWeeks{3, 5}));
}

// The double lesson runs from 08:00 to 09:35 and the change starts at 08:50, after the five-minute
// break. With adaptive frames the first piece stops at 08:45, the end of row 1; without them it
// runs on to 08:50, where the change begins.
TEST_F(VELPlaneintragSammlungTest, ASubstitutionForTheSecondHalfSplitsAtTheUnitBoundary) {
  // Adaptive frames end the unchanged piece with the unit before the change.
  struct TCase {
    bool Adaptive;
    const char16_t* FirstEnd;
  };
  for (const TCase& C : {TCase{true, u"08:45"}, TCase{false, u"08:50"}}) {
    SCOPED_TRACE(C.Adaptive);
    TSchool S;
    S.B.Frame().SetBookAdaptive(C.Adaptive);
    TVELTermin* const Double = S.B.Lesson(*S.Math, velMonday, 0, {}, 2);
    const TVELVertretung* const Change =
        S.StandIn(Double, At(Sep14, u"08:50"), At(Sep14, u"09:35"));
    TEntries List = S.Collect(*S.B.Class(u"5a"), Sep14, Sep14 + 1);
    ExpectPieces(*List, {{At(Sep14, u"08:00"), At(Sep14, C.FirstEnd), nullptr},
                         {At(Sep14, u"08:50"), At(Sep14, u"09:35"), Change}});
    // The new teacher belongs to the substituted piece alone; the unchanged first piece must not
    // take it over from the same lesson.
    EXPECT_TRUE(List->GetItem(1)->NeueLehrer().Contains(S.B.Teacher(u"SCH")));
    EXPECT_TRUE(List->GetItem(0)->NeueLehrer().IsEmpty());
  }
}

// The triple lesson runs from 08:00 to 10:40. Once the first change is cut off, the cutting is
// already past 08:50, so the second change is skipped even though it belongs to the same lesson.
// The rest does not begin at 09:35 but with the next unit at 09:55.
TEST_F(VELPlaneintragSammlungTest, OverlappedChangesGiveNoPieceAndPiecesStartAfterBreaks) {
  TSchool S;
  TVELTermin* const Triple = S.B.Lesson(*S.Math, velMonday, 0, {}, 3);
  const TVELVertretung* const First = S.StandIn(Triple, At(Sep14, u"08:00"), At(Sep14, u"09:35"));
  // Starts before the cutting has reached its start: no piece of its own.
  S.StandIn(Triple, At(Sep14, u"08:50"), At(Sep14, u"09:35"));
  TEntries List = S.Collect(*S.B.Class(u"5a"), Sep14, Sep14 + 1);
  // The first change ends where the break begins: the rest starts after it.
  ExpectPieces(*List, {{At(Sep14, u"08:00"), At(Sep14, u"09:35"), First},
                       {At(Sep14, u"09:55"), At(Sep14, u"10:40"), nullptr}});
}

// Between the two changes lies a gap from 08:50 to 09:00. Moving its end back to the end of the
// previous unit would give a piece from 08:50 to 08:45, five minutes less than nothing, so it has
// to be dropped and the changes stand alone.
TEST_F(VELPlaneintragSammlungTest, AGapThatSnapsBackBeforeTheCuttingGivesNoPiece) {
  TSchool S;
  TVELTermin* const Double = S.B.Lesson(*S.Math, velMonday, 0, {}, 2);
  const TVELVertretung* const First = S.StandIn(Double, At(Sep14, u"08:00"), At(Sep14, u"08:45"));
  // The cutting stands at 08:50 after the break; the unit before 09:00 ends
  // at 08:45.
  const TVELVertretung* const Second = S.StandIn(Double, At(Sep14, u"09:00"), At(Sep14, u"09:35"));
  TEntries List = S.Collect(*S.B.Class(u"5a"), Sep14, Sep14 + 1);
  ExpectPieces(*List, {{At(Sep14, u"08:00"), At(Sep14, u"08:45"), First},
                       {At(Sep14, u"09:00"), At(Sep14, u"09:35"), Second}});
}

// Absences cut at their own times and not at unit boundaries: the first piece ends at 08:50
// instead of 08:45, and the last starts at 09:35, inside the break. The three pieces join without
// gaps and together cover the whole triple lesson from 08:00 to 10:40.
TEST_F(VELPlaneintragSammlungTest, AbsencesCutTheOccurrence) {
  TSchool S;
  S.B.Lesson(*S.Math, velMonday, 0, {}, 3);
  S.B.RoomAbsence(u"R1", At(Sep14, u"08:50"), At(Sep14, u"09:35"));
  TEntries List = S.Collect(*S.B.Class(u"5a"), Sep14, Sep14 + 1);
  ExpectPieces(*List, {{At(Sep14, u"08:00"), At(Sep14, u"08:50"), nullptr},
                       {At(Sep14, u"08:50"), At(Sep14, u"09:35"), nullptr},
                       {At(Sep14, u"09:35"), At(Sep14, u"10:40"), nullptr}});
  // The missing room marks only the piece within the absence; the pieces around it keep the room.
  EXPECT_TRUE(List->GetItem(0)->FehlendeRaeume().IsEmpty());
  EXPECT_TRUE(List->GetItem(1)->FehlendeRaeume().Contains(S.B.Room(u"R1")));
}

TEST_F(VELPlaneintragSammlungTest, AnOccurrenceOnAPublicFreeDayGivesNoEntry) {
  struct TCase {
    TVELVisibility Visibility;
    std::int32_t Count;
  };
  for (const TCase& C :
       {TCase{TVELVisibility::velPublic, 0}, TCase{TVELVisibility::velMembersOnly, 1}}) {
    SCOPED_TRACE(static_cast<int>(C.Visibility));
    TSchool S;
    // Restricting the lesson to week 3 leaves a single occurrence, on 14 September, in the whole
    // period. The count is therefore 0 or 1, depending on the free day alone.
    S.B.Lesson(*S.Math, velMonday, 0, TVELWeeks{3});
    S.B.FreeDay(Sep14, C.Visibility);
    TEntries List = S.Collect(*S.B.Class(u"5a"), Ymd(2026, 9, 2), Ymd(2027, 1, 30));
    EXPECT_EQ(List->Count(), C.Count);
  }
}

// Unlike a message or assignment that is not public, a hidden absence does not remove the entry.
// The lesson is listed both times, and only its marks differ: missing teacher, absence list and
// shadow show in the internal view and vanish in the public one.
TEST_F(VELPlaneintragSammlungTest, PublicOutputIgnoresAbsencesThatAreNotPublic) {
  for (const bool Public : {false, true}) {
    SCOPED_TRACE(Public);
    TSchool S;
    S.B.Lesson(*S.Math, velMonday, 0);
    S.B.TeacherAbsence(u"MUE", Sep14, Sep14 + 1)->SetNotPublic(true);
    TEntries List = S.Collect(*S.B.Teacher(u"MUE"), Sep14, Sep14 + 1, true, false, Public);
    ASSERT_EQ(List->Count(), 1);
    const TVELPlaneintrag* const Entry = List->GetItem(0);
    EXPECT_EQ(Entry->FehlendeLehrer().Contains(S.B.Teacher(u"MUE")), !Public);
    EXPECT_EQ(Entry->Fehlzeiten().IsEmpty(), Public);
    EXPECT_EQ(Entry->Shadow(), !Public);
  }
}

// The set carries what one call has listed into the next. The call for 5a records the shared
// Tuesday lesson, so the call for 5b skips it and returns just the assignment, which belongs to 5b
// alone. Both calls must get the same set, and their order decides which class shows the lesson.
TEST_F(VELPlaneintragSammlungTest, OneVisitedSetServesTwoClasses) {
  TSchool S;
  TVELVeranstaltung* const Both = S.B.Event({.Subject = u"SP", .Classes = {u"5a", u"5b"}});
  TVELTermin* const Shared = S.B.Lesson(*Both, velTuesday, 1);
  // Made without a lesson, so its entry has no Termin. It starts at 10:00, after the shared lesson
  // has ended at 09:35, and the two do not overlap.
  TVELZuweisung* const Assignment = S.B.Change<TVELZuweisung>(
      nullptr, At(Ymd(2026, 9, 15), u"10:00"), At(Ymd(2026, 9, 15), u"11:00"), {S.B.Class(u"5b")});
  TVELVisitedSet Visited;
  TEntries First = S.Collect(*S.B.Class(u"5a"), Sep14, Sep14 + 7, true, false, false, &Visited);
  TEntries Second = S.Collect(*S.B.Class(u"5b"), Sep14, Sep14 + 7, true, false, false, &Visited);
  ASSERT_EQ(First->Count(), 1);
  EXPECT_EQ(First->GetItem(0)->Termin(), Shared);
  ASSERT_EQ(Second->Count(), 1);
  EXPECT_EQ(Second->GetItem(0)->Zuweisung(), Assignment);
  EXPECT_EQ(Second->GetItem(0)->Termin(), nullptr);
  EXPECT_TRUE(Visited.contains(Shared));
  EXPECT_TRUE(Visited.contains(Assignment));
  // Without the set the second class sees the shared lesson too.
  EXPECT_EQ(S.Collect(*S.B.Class(u"5b"), Sep14, Sep14 + 7)->Count(), 2);
}

// A request's options decide what the plan and the process clock would: the
// integrated classes and the day that counts as today. The plan is not
// written.
TEST_F(VELPlaneintragSammlungTest, TheRequestsOptionsDecideIntegrationAndToday) {
  class TFarClock : public TTesselClock {
  public:
    // 2030-06-03 10:00 UTC: far from every date of the plan.
    std::int64_t UtcMilliseconds() const override { return 1906711200000; }
  } Far;
  SetClock(&Far);
  // Today is used only when HasOptions is true. Otherwise no options are passed at all, and the
  // day comes from the clock.
  struct TCase {
    const char* Name;
    bool PlanSwitch;
    bool HasOptions;
    bool Integrate;
    TVELDate Today;
    const char16_t* Classes;
    bool Changed; // the Monday's absence and substitution show
  };
  // The publishing scope is one day. With the 14th as today, that Monday's changes show; with the
  // 11th, three days earlier, they do not. Without options the clock says 2030, so they are hidden
  // as well. In the third and fourth case the options contradict the plan's own switch and win.
  const TCase Cases[] = {
      {"plan's switch off, no options", false, false, false, 0, u"5a", false},
      {"plan's switch on, no options", true, false, false, 0, u"5a, 5c", false},
      {"options integrate", false, true, true, Sep14, u"5a, 5c", true},
      {"options do not integrate", true, true, false, Sep14, u"5a", true},
      {"options' day before the scope", false, true, true, Sep14 - 3, u"5a, 5c", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSchool S;
    S.B.Settings().SetAenderungenFreigeben(true);
    S.B.Settings().SetPublishDaysScope(1);
    S.B.Plan().SetIntegriereKlassen(C.PlanSwitch);
    // The lessons name only 5a. 5c joins their class text through this link, and only when
    // integration is on.
    S.B.Class(u"5c")->SetIntegrierteKlasse(S.B.Class(u"5a"));
    TVELTermin* const Monday = S.B.Lesson(*S.Math, velMonday, 0);
    // The Tuesday lesson has no absence or change, so the class text can be checked on it whatever
    // the case shows for Monday.
    S.B.Lesson(*S.Math, velTuesday, 0);
    S.B.TeacherAbsence(u"MUE", Sep14, Sep14 + 1);
    S.StandIn(Monday, At(Sep14, u"08:00"), At(Sep14, u"08:45"))
        ->SetAenderungsstatus(TVELAenderungsStatus::aePublished);
    const TVELEintragOptionen Options{.IntegriereKlassen = C.Integrate, .Heute = C.Today};
    // Called directly because Collect has no parameter for options. Both the changes and the
    // public flag are on, so that visibility by day comes into play.
    TEntries List = std::make_unique<TVELPlanEintragListe>(true);
    GetPlaneintraege(*S.B.Class(u"5a"), true, true, Sep14, Sep14 + 2, *List, nullptr, false,
                     MaxPlaneintraege, false, false, -1, -1, C.HasOptions ? &Options : nullptr);
    // The options apply to the one request: the plan's switch must read as it was set, even where
    // the options say the opposite.
    EXPECT_EQ(S.B.Plan().IntegriereKlassen(), C.PlanSwitch);
    const TVELPlaneintrag* Tuesday = nullptr;
    const TVELPlaneintrag* Changed = nullptr;
    // Entries are told apart by start alone: from midnight of the 15th on it is Tuesday's lesson,
    // before that Monday's.
    for (std::int32_t I = 0; I < List->Count(); ++I) {
      const TVELPlaneintrag* const Entry = List->GetItem(I);
      (Entry->Start() >= Sep14 + 1 ? Tuesday : Changed) = Entry;
    }
    ASSERT_NE(Tuesday, nullptr);
    EXPECT_EQ(ToUtf8(GetListText(Tuesday->Klassen())), ToUtf8(C.Classes));
    ASSERT_NE(Changed, nullptr);
    EXPECT_EQ(Changed->Aenderung() != nullptr, C.Changed);
    EXPECT_EQ(Changed->FehlendeLehrer().Contains(S.B.Teacher(u"MUE")), C.Changed);
  }
  // Far is a local object, so the clock hook must let go of it before the test returns.
  SetClock(nullptr);
}

// The long changes run from Monday the 14th to the end of Friday. The short ones start later but
// are over before Thursday, so a search back from Thursday that stopped at the first finished
// change would miss the long ones.
TEST_F(VELPlaneintragSammlungTest, WeekLongChangesAreFoundOnTheirThursday) {
  TSchool S;
  TVELTermin* const Monday = S.B.Lesson(*S.Math, velMonday, 0);
  TVELTermin* const Thursday = S.B.Lesson(*S.Math, velThursday, 1);
  // A week-long message and assignment, then short changes after their start.
  TVELMitteilung* const Message =
      S.B.Change<TVELMitteilung>(nullptr, Sep14, Sep14 + 5, {S.B.Class(u"5a")});
  Message->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  TVELZuweisung* const Assignment = S.B.Change<TVELZuweisung>(Thursday, Sep14, Sep14 + 5);
  Assignment->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  TVELZuweisung* const Booking =
      S.B.Change<TVELZuweisung>(nullptr, Sep14, Sep14 + 5, {S.B.Class(u"5a")});
  Booking->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  for (int Day = 0; Day < 3; ++Day) {
    // These stand on Monday, Tuesday and Wednesday from 12:00 to 13:00, all outside the requested
    // Thursday, and must add nothing to the result.
    S.StandIn(Monday, At(Sep14 + Day, u"12:00"), At(Sep14 + Day, u"13:00"));
    S.B.Change<TVELZuweisung>(nullptr, At(Sep14 + Day, u"12:00"), At(Sep14 + Day, u"13:00"),
                              {S.B.Class(u"5a")})
        ->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  }
  TEntries List = S.Collect(*S.B.Class(u"5a"), Sep17, Sep17 + 1, true, false, true);
  // The message, the Thursday lesson and the free booking. The assignment made for the Thursday
  // lesson gets no entry of its own; it shows on the lesson's entry.
  ASSERT_EQ(List->Count(), 3);
  std::set<const TVELAenderung*> Changes;
  const TVELPlaneintrag* Lesson = nullptr;
  const TVELPlaneintrag* Booked = nullptr;
  for (std::int32_t I = 0; I < List->Count(); ++I) {
    const TVELPlaneintrag* const Entry = List->GetItem(I);
    Changes.insert(Entry->Aenderung());
    if (Entry->Termin() == Thursday) {
      Lesson = Entry;
    } else if (Entry->Zuweisung() == Booking) {
      Booked = Entry;
    }
  }
  EXPECT_TRUE(Changes.contains(Message));
  ASSERT_NE(Lesson, nullptr);
  EXPECT_EQ(Lesson->Zuweisung(), Assignment);
  EXPECT_NE(Booked, nullptr);
}

// Both changes have no lesson behind them, so hiding them removes their entries altogether. The
// two calls differ only in the public flag: two entries inside, none outside.
TEST_F(VELPlaneintragSammlungTest, PublicOutputLeavesOutInvisibleMessagesAndAssignments) {
  TSchool S;
  TVELAenderung* const Message =
      S.B.Change<TVELMitteilung>(nullptr, Sep14, Sep14 + 1, {S.B.Class(u"5a")});
  TVELAenderung* const Assignment = S.B.Change<TVELZuweisung>(
      nullptr, At(Sep14, u"10:00"), At(Sep14, u"11:00"), {S.B.Class(u"5a")});
  for (TVELAenderung* const Change : {Message, Assignment}) {
    Change->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
    Change->SetNotPublic(true);
  }
  EXPECT_EQ(S.Collect(*S.B.Class(u"5a"), Sep14, Sep14 + 1, true, false, false)->Count(), 2);
  EXPECT_EQ(S.Collect(*S.B.Class(u"5a"), Sep14, Sep14 + 1, true, false, true)->Count(), 0);
}

// Four changes of one Monday lesson, a week apart from 14 September to 5 October, all within the
// 28 days asked for. Mode 0 lists open and closed ones, 2 the open ones and 3 the closed ones. The
// last change names no teacher and no reason and is expected in no mode.
TEST_F(VELPlaneintragSammlungTest, SubstitutionListsByMode) {
  TSchool S;
  TVELTermin* const Monday = S.B.Lesson(*S.Math, velMonday, 0);
  TVELVertretung* const Open = S.StandIn(Monday, At(Sep14, u"08:00"), At(Sep14, u"08:45"));
  Open->SetAenderungsstatus(TVELAenderungsStatus::aeOpen);
  TVELVertretung* const Closed =
      S.StandIn(Monday, At(Sep14 + 7, u"08:00"), At(Sep14 + 7, u"08:45"));
  // A release that names nothing is listed for its gap reason; a change
  // without any is not.
  TVELVertretung* const Released =
      S.B.Change(Monday, At(Sep14 + 14, u"08:00"), At(Sep14 + 14, u"08:45"));
  Released->SetFehlstellengrund(TVELFehlstellengrund::vaFreigestellt);
  Released->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  S.B.Change(Monday, At(Sep14 + 21, u"08:00"), At(Sep14 + 21, u"08:45"))
      ->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);

  struct TCase {
    std::int32_t Mode;
    std::set<const TVELAenderung*> Expected;
  };
  const TCase Cases[] = {
      {0, {Open, Closed, Released}},
      {2, {Open}},
      {3, {Closed, Released}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Mode);
    TVELPlanEintragListe List(true);
    // Were this entry to survive, its null change would turn up in the found set and raise the
    // count.
    List.Add(new TVELPlaneintrag()); // emptied first
    const bool Any = GetAenderungsPlaneintraege(S.B.Plan(), nullptr, List, Sep14, Sep14 + 28,
                                                C.Mode, false, true, false);
    std::set<const TVELAenderung*> Found;
    for (std::int32_t I = 0; I < List.Count(); ++I) {
      Found.insert(List.GetItem(I)->Aenderung());
    }
    EXPECT_EQ(Found, C.Expected);
    // The set hides duplicates, so the count is compared too: a change listed twice would pass the
    // check above but not this one.
    EXPECT_EQ(List.Count(), static_cast<std::int32_t>(C.Expected.size()));
    EXPECT_TRUE(Any);
  }
}

// Visibility goes by the request's day, or the options' day when given.
TEST_F(VELPlaneintragSammlungTest, ARequestsChangesAreVisibleByItsDay) {
  // The substitution lies on 21 September and the scope is one day. Asked on the 21st it is
  // listed, asked on the 14th, seven days before, it is not. In the third case the request says
  // the 21st, but the options' 14th takes precedence and hides it.
  TSchool S;
  TVELTermin* const Monday = S.B.Lesson(*S.Math, velMonday, 0);
  S.StandIn(Monday, At(Sep14 + 7, u"08:00"), At(Sep14 + 7, u"08:45"))
      ->SetAenderungsstatus(TVELAenderungsStatus::aePublished);
  S.B.Settings().SetAenderungenFreigeben(true);
  S.B.Settings().SetPublishDaysScope(1);
  TVELEintragOptionen Options;
  Options.Heute = Sep14;
  struct TCase {
    TVELDate Heute;
    const TVELEintragOptionen* Options;
    std::int32_t Count;
  };
  for (const TCase& C : {TCase{Sep14 + 7, nullptr, 1}, TCase{Sep14, nullptr, 0},
                         TCase{Sep14 + 7, &Options, 0}}) {
    SCOPED_TRACE(C.Heute);
    TVELPlanEintragListe List(true);
    GetAenderungsPlaneintraege(S.B.Plan(), nullptr, C.Heute, List, Sep14, Sep14 + 14, 3, true,
                               true, false, C.Options);
    EXPECT_EQ(List.Count(), C.Count);
  }
}

// The absence covers two weeks from 14 September, with lessons on Mondays and Wednesdays.
// Unclipped, that makes four entries, on the 14th, 16th, 21st and 23rd, although the span passed
// is only the 16th. Clipped, just the 16th is left.
TEST_F(VELPlaneintragSammlungTest, ClassAbsenceEntriesClippedToTheSpan) {
  TSchool S;
  S.B.Lesson(*S.Math, velMonday, 0);
  S.B.Lesson(*S.Math, velWednesday, 1);
  TVELKlassenfehlzeit* const Absence = S.B.ClassAbsence(u"5a", Sep14, Sep14 + 14);
  TTesselDataPtr<TVELKlassenliste> Classes = TVELKlassenliste::Create(nullptr, false);
  Classes->Add(S.B.Class(u"5a"));
  struct TCase {
    bool Clip;
    std::int32_t Count;
  };
  // The Wednesday of the span alone, or both weeks of the absence.
  for (const TCase& C : {TCase{true, 1}, TCase{false, 4}}) {
    SCOPED_TRACE(C.Clip);
    TVELPlanEintragListe List(true);
    EXPECT_TRUE(GetKlassenfehlzeitPlaneintraege(*Classes, List, C.Clip, Sep14 + 2, Sep14 + 3));
    ASSERT_EQ(List.Count(), C.Count);
    if (C.Clip) {
      EXPECT_DOUBLE_EQ(List.GetItem(0)->Start(), At(Sep14 + 2, u"08:50"));
    }
  }
  // An absence that is not public lists nothing.
  Absence->SetNotPublic(true);
  TVELPlanEintragListe List(true);
  // The same clipped span gave one entry above, so the false result comes from the absence's
  // visibility alone.
  EXPECT_FALSE(GetKlassenfehlzeitPlaneintraege(*Classes, List, true, Sep14 + 2, Sep14 + 3));
}

// Index 0 asks for the weekly pattern and not for a dated week: one entry per weekly lesson,
// placed on its first date in the period. An index above 0 gives the occurrences of that week.
TEST_F(VELPlaneintragSammlungTest, WeekViewHasOneEntryPerWeeklyLesson) {
  TSchool S;
  TVELTermin* const Monday = S.B.Lesson(*S.Math, velMonday, 0);
  // Valid only before the period: kept, at 0.
  TVELVeranstaltung* const Old = S.B.Event({.Subject = u"D", .Classes = {u"5a"}});
  Old->SetGueltigBis(Ymd(2026, 8, 1));
  TVELTermin* const Gone = S.B.Lesson(*Old, velTuesday, 0);
  // One-off lessons only in the week of their date.
  TVELVeranstaltung* const Trip =
      S.B.Event({.Subject = u"EX", .Classes = {u"5a"}, .Weekly = false});
  S.B.OneOff(*Trip, Sep14 + 2, 2);
  TVELPlanEintragListe List(true);
  GetWochenPlaneintraege(*S.B.Class(u"5a"), 0, false, true, List, false, MaxPlaneintraege);
  ASSERT_EQ(List.Count(), 2);
  EXPECT_EQ(List.GetItem(0)->Termin(), Gone);
  EXPECT_EQ(List.GetItem(0)->Start(), 0.0);
  EXPECT_EQ(List.GetItem(1)->Termin(), Monday);
  // The period begins on a Wednesday, so its first Monday is 7 September, in week 2.
  EXPECT_DOUBLE_EQ(List.GetItem(1)->Start(), At(Sep7, u"08:00"));
  EXPECT_FALSE(List.GetItem(1)->Klassen().IsEmpty());

  // A plan week (no time windows: index 3 is week 3) gives that week's occurrences.
  TVELPlanEintragListe Week(true);
  GetWochenPlaneintraege(*S.B.Class(u"5a"), 3, false, true, Week, false, MaxPlaneintraege);
  // The expired lesson, kept at 0 in the pattern, is gone in a dated week, while the one-off of
  // Wednesday the 16th now appears.
  ASSERT_EQ(Week.Count(), 2);
  EXPECT_DOUBLE_EQ(Week.GetItem(0)->Start(), At(Sep14, u"08:00"));
  EXPECT_DOUBLE_EQ(Week.GetItem(1)->Start(), At(Sep14 + 2, u"09:55"));

  // Beyond the largest count nothing is done.
  TVELPlanEintragListe None(true);
  GetWochenPlaneintraege(*S.B.Class(u"5a"), 0, false, true, None, false, MaxPlaneintraege + 1);
  EXPECT_EQ(None.Count(), 0);
}

// Mathematics has no students listed and so counts for the whole class; choir and chess have one
// student each. The class sees all three lessons, the choir's student sees mathematics and choir,
// and with OnlyNoStudents only mathematics is left.
TEST_F(VELPlaneintragSammlungTest, AStudentSeesItsClassFilteredToItsCourses) {
  TSchool S;
  TVELPlan& P = S.B.Plan();
  TVELKlasse* const Class = S.B.Class(u"5a");
  auto Student = [&](UStringView ACode) {
    TVELSchueler* const Result = AddMaster<TVELSchueler>(P.Schueler(), P, ACode);
    Result->SetKlasse(Class);
    return Result;
  };
  TVELSchueler* const Anna = Student(u"Anna");
  TVELSchueler* const Ben = Student(u"Ben");
  S.B.Lesson(*S.Math, velMonday, 0);
  TVELVeranstaltung* const Choir = S.B.Event({.Subject = u"MU", .Classes = {u"5a"}});
  Choir->Schueler().Add(Anna);
  S.B.Lesson(*Choir, velTuesday, 0);
  TVELVeranstaltung* const Chess = S.B.Event({.Subject = u"SCH", .Classes = {u"5a"}});
  Chess->Schueler().Add(Ben);
  S.B.Lesson(*Chess, velWednesday, 0);
  struct TCase {
    const char* Name;
    TVELPlanobjekt* Object;
    bool OnlyNoStudents;
    std::int32_t Count;
  };
  const TCase Cases[] = {
      {"the class", Class, false, 3},
      {"a student", Anna, false, 2},
      {"a student, no courses", Anna, true, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Both ways of building the view, the weekly pattern and a dated week, must filter alike.
    for (const std::int32_t WeekIndex : {0, 3}) {
      TVELPlanEintragListe List(true);
      GetWochenPlaneintraege(*C.Object, WeekIndex, true, true, List, C.OnlyNoStudents,
                             MaxPlaneintraege);
      ASSERT_EQ(List.Count(), C.Count) << WeekIndex;
      for (std::int32_t I = 0; I < List.Count(); ++I) {
        // Entries found for a student carry the class as their plan object, not the student.
        EXPECT_EQ(List.GetItem(I)->Planobjekt(), Class);
      }
    }
  }
}

TEST_F(VELPlaneintragSammlungTest, WeekViewByWeekdayAndTimes) {
  TSchool S;
  S.B.Lesson(*S.Math, velMonday, 0);
  S.B.Lesson(*S.Math, velTuesday, 1);
  struct TCase {
    std::int32_t Weekday;
    const char16_t *From, *To; // empty: 0
    std::int32_t Count;
  };
  // Weekday 0 means any day, and empty times set no limit. The last case asks for Monday in the
  // second row: that row is taken only on Tuesday, so weekday and times must both match.
  const TCase Cases[] = {
      {0, u"", u"", 2},           {2, u"", u"", 1},           {5, u"", u"", 0},
      {0, u"08:00", u"08:45", 1}, {1, u"08:50", u"09:35", 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Weekday);
    const UStringView From = C.From, To = C.To;
    TVELPlanEintragListe List(true);
    AddStundenplanEintraege(*S.B.Class(u"5a"), nullptr, nullptr, List, false, MaxPlaneintraege,
                            C.Weekday, From.empty() ? 0 : Hm(From), To.empty() ? 0 : Hm(To));
    EXPECT_EQ(List.Count(), C.Count);
  }
}

TEST_F(VELPlaneintragSammlungTest, SupervisionSubstitutionsOfTeachers) {
  TSchool S;
  TVELAufsicht* const Supervision = S.B.Supervision(u"Hof", u"MUE", velMonday, u"09:35", u"09:55");
  // The change names only SCH as the new teacher. MUE is found through the supervision being
  // replaced, so the change is listed for both teachers, but not for XYZ, who has no part in it.
  TVELAufsichtsVertretung* const Change = S.B.Change<TVELAufsichtsVertretung>(
      Supervision, At(Sep14, u"09:35"), At(Sep14, u"09:55"), {S.B.Teacher(u"SCH")});
  struct TCase {
    const char16_t* Teacher;
    std::int32_t Mode;
    bool VisibleOnly;
    std::int32_t Count;
  };
  // The change is still open: not for the public, not among the closed ones.
  const TCase Cases[] = {
      {u"MUE", 0, false, 1}, {u"SCH", 2, false, 1}, {u"MUE", 3, false, 0},
      {u"MUE", 0, true, 0},  {u"XYZ", 0, false, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(ToUtf8(C.Teacher));
    TTesselDataPtr<TVELLehrerliste> Teachers = TVELLehrerliste::Create(nullptr, false);
    Teachers->Add(S.B.Teacher(C.Teacher));
    TVELPlanEintragListe List(true);
    EXPECT_EQ(GetAufsichtsPlaneintraege(*Teachers, C.Mode, List, Sep14, Sep14 + 1, C.VisibleOnly),
              C.Count > 0);
    ASSERT_EQ(List.Count(), C.Count);
    if (C.Count > 0) {
      EXPECT_EQ(List.GetItem(0)->Aenderung(), Change);
      EXPECT_EQ(List.GetItem(0)->Aufsicht(), Supervision);
    }
  }
}

// An empty list gives -1 and leaves the date at its earlier value of 5. With an entry, the index
// is 0 and the date becomes the given start. When that start is a bare time of day, the result is
// still 08:00 on 14 September and not the plain fraction 8/24.
TEST_F(VELPlaneintragSammlungTest, FirstEntryDate) {
  TVELPlanEintragListe List(true);
  TVELDateTime Date = 5;
  EXPECT_EQ(FindErstenEintrag(List, Date, At(Sep14, u"08:00"), At(Sep14, u"08:45")), -1);
  EXPECT_EQ(Date, 5);
  List.Add(new TVELPlaneintrag());
  EXPECT_EQ(FindErstenEintrag(List, Date, At(Sep14, u"08:00"), At(Sep14, u"08:45")), 0);
  EXPECT_DOUBLE_EQ(Date, At(Sep14, u"08:00"));
  EXPECT_EQ(FindErstenEintrag(List, Date, Hm(u"08:00"), At(Sep14, u"08:45")), 0);
  EXPECT_DOUBLE_EQ(Date, At(Sep14, u"08:00"));
}

} // namespace
} // namespace velora::modeltest
