// The change and absence look-ups over a small plan: the span searches
// (also for changes that began before the day asked), the rules of an
// object's timetable, absences, visibility and the predicates on changes.
#include "PlanBuilder.h"

#include "model/VELAenderungssuche.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELGebaeude.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragSammlung.h"
#include "model/VELSchueler.h"
#include "model/VELTeam.h"
#include "model/VELZeitfunktionen.h"

#include <functional>
#include <thread>
#include <vector>

namespace velora::modeltest {
namespace {

// Monday to Friday of the second plan week.
const TVELDate Mon = Ymd(2026, 9, 7);
// Dates count in whole days, so adding one moves a day on. The tests write Fri + 1 for the
// midnight that ends Friday and Fri + 3 for the Monday after.
const TVELDate Tue = Mon + 1;
const TVELDate Wed = Mon + 2;
const TVELDate Thu = Mon + 3;
const TVELDate Fri = Mon + 4;

// Sets up two lessons that share no class, teacher or room: Lesson (5a, MUE, R1, Monday 08:00) and
// Other (6b, KOL, R3, Tuesday 08:50). Many tests use Other as the lesson that must not match, so
// giving it an object of Lesson would take the meaning from their negative checks.
class VELAenderungssucheTest : public ModelTest {
public:
  VELAenderungssucheTest() {
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(TVELDay::velMonday, TVELDay::velFriday);
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
    Math = B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}});
    // Rows are counted from zero: row 0 is the period named 1 from 08:00 to 08:45, and row 1, used
    // for Other, is 08:50 to 09:35.
    Lesson = B.Lesson(*Math, TVELDay::velMonday, 0);
    Other = B.Lesson(
        *B.Event({.Subject = u"E", .Classes = {u"6b"}, .Teachers = {u"KOL"}, .Rooms = {u"R3"}}),
        TVELDay::velTuesday, 1);
  }

  TVELPlan& Plan() const { return B.Plan(); }
  // A substitution of the lesson on Monday's first row.
  TVELVertretung* Substitution(std::initializer_list<TVELPlanobjekt*> ANeu = {},
                               std::initializer_list<TVELPlanobjekt*> AFehlend = {}) {
    // Each call adds one more change to the plan, so two calls leave two overlapping substitutions
    // of the same lesson. The span is exactly the lesson's own time on that Monday.
    return B.Change(Lesson, At(Mon, u"08:00"), At(Mon, u"08:45"), ANeu, AFehlend);
  }
  TTesselDataPtr<TVELAenderungsliste> NewList() const {
    // A result list refers to changes that belong to the plan. Tests drop such lists and go on
    // using the items, so the list must not own them.
    return TVELAenderungsliste::Create(nullptr, false);
  }

  TPlanBuilder B;
  // These three are filled in the constructor's body, once the period and the rows exist, and
  // point to objects of the plan that B builds.
  TVELVeranstaltung* Math = nullptr;
  TVELTermin* Lesson = nullptr;
  TVELTermin* Other = nullptr;
};

// --- Span searches ----------------------------------------------------------------------------

TEST_F(VELAenderungssucheTest, IndexOfAnEmptyPlanIsMinusOneAndOfEarlierChangesFindsNothing) {
  // An empty list has no place to start a walk from, which is told by -1. Callers have to check
  // for it before they use the index.
  EXPECT_EQ(FindAenderungIndex(Plan(), Mon, Tue), -1);
  EXPECT_EQ(FindVertretungIndex(Plan(), Mon, Tue), -1);
  for (int I = 0; I < 5; ++I) {
    B.Change(Lesson, At(Mon + I, u"08:00"), At(Mon + I, u"08:45"));
  }
  const TVELDate Later = Ymd(2026, 10, 5);
  // The index is a place to start walking, not a match. The five changes lie four weeks earlier
  // and still give an index of 0 or more, so a caller must test each item's overlap itself, as the
  // loop below does.
  const std::int32_t Index = FindAenderungIndex(Plan(), Later, Later + 1);
  ASSERT_GE(Index, 0);
  for (std::int32_t I = Index; I < Plan().Aenderungen().Count(); ++I) {
    const TVELAenderung* const C = Plan().Aenderungen().GetItem(I);
    EXPECT_FALSE(Overlaps(C->Start(), C->Ende(), Later, Later + 1));
  }
  auto List = NewList();
  EXPECT_FALSE(GetTerminAenderungen(Lesson, *List, false, Later, Later + 1));
}

TEST_F(VELAenderungssucheTest, ASpanScopeScansThePlansListsOnceWhileTheyHoldAsManyItems) {
  TVELVertretung* const Short = B.Change(Lesson, At(Mon, u"08:00"), At(Mon, u"08:45"));
  B.Change<TVELZuweisung>(Lesson, Mon, Tue);
  const TVELDateTime Hour = 1.0 / 24;
  {
    const TVELAenderungsdauerScope Scope(Plan());
    const TVELDateTime First = GetLaengsteAenderungsdauer(Plan().Aenderungen());
    // Durations are fractions of a day: 08:00 to 08:45 is 0.75 / 24 = 0.03125. The difference of
    // two times is compared with a tolerance, whereas the assignment from midnight to midnight is
    // exactly 1.
    EXPECT_NEAR(First, 0.75 * Hour, 1e-9);
    EXPECT_DOUBLE_EQ(GetLaengsteAenderungsdauer(Plan().Zuweisungen()), 1.0);
    // Within the scope the first answer stands for as many items...
    Short->SetEnde(At(Mon, u"12:00"));
    // The change now runs four hours, but the list still holds one item, so the 45 minutes are
    // answered again. Code that moves an end while a scope is open works with the old duration
    // until the number of items changes.
    EXPECT_DOUBLE_EQ(GetLaengsteAenderungsdauer(Plan().Aenderungen()), First);
    {
      // ...also under a nested scope, of this plan or another.
      TPlanBuilder Another;
      // A scope of another plan must not replace what the outer one remembers for this plan.
      const TVELAenderungsdauerScope Inner(Another.Plan());
      EXPECT_DOUBLE_EQ(GetLaengsteAenderungsdauer(Plan().Aenderungen()), First);
    }
    // Another thread and any other list are scanned.
    TVELDateTime OnAnotherThread = 0;
    // What a scope remembers holds for the thread that opened it, so this thread reads the real
    // four hours. Joining at once makes sure the value is written before it is compared.
    std::thread([&] { OnAnotherThread = GetLaengsteAenderungsdauer(Plan().Aenderungen()); })
        .join();
    EXPECT_NEAR(OnAnotherThread, 4 * Hour, 1e-9);
    auto Copy = NewList();
    // The copy holds the very same change, yet it is scanned: the scope answers for the plan's own
    // list, not for any list with equal content.
    Copy->AddAll(Plan().Aenderungen());
    EXPECT_NEAR(GetLaengsteAenderungsdauer(*Copy), 4 * Hour, 1e-9);
    // One more item is a new scan.
    B.Change(Lesson, At(Tue, u"08:00"), At(Tue, u"08:45"));
    // The new change lasts just 45 minutes. The answer rises to four hours because the count went
    // from one to two and the longer first change was read again.
    EXPECT_NEAR(GetLaengsteAenderungsdauer(Plan().Aenderungen()), 4 * Hour, 1e-9);
  }
  // After the scope has closed no new item is needed: 08:00 to 13:00 shows up as five hours at
  // once.
  Short->SetEnde(At(Mon, u"13:00"));
  EXPECT_NEAR(GetLaengsteAenderungsdauer(Plan().Aenderungen()), 5 * Hour, 1e-9);
}

TEST_F(VELAenderungssucheTest, AChangeThatBeganBeforeTheDayAndStillRunsIsFound) {
  TVELKlasse* const Klasse = B.Class(u"5a");
  // A week-long message, then short changes on the days before the one asked.
  TVELMitteilung* const Week = B.Change<TVELMitteilung>(nullptr, Mon, Fri + 1, {Klasse});
  // It begins after the short changes of Tuesday and Wednesday and reaches into Thursday, so it
  // tests a start shortly before the span, while the message tests one three days before it.
  TVELVertretung* const Yesterday =
      B.Change(Lesson, At(Wed, u"20:00"), At(Thu, u"08:45"), {B.Teacher(u"SCH")});
  // These four are over before Thursday. A search going back from Thursday that gave up at the
  // first change already ended would stop at them and miss the message from Monday.
  for (const TVELDate Day : {Tue, Wed}) {
    B.Change(Lesson, At(Day, u"08:00"), At(Day, u"08:45"));
    B.Change(Lesson, At(Day, u"08:50"), At(Day, u"09:35"));
  }
  const TVELDateTime Longest = GetLaengsteAenderungsdauer(Plan().Aenderungen());
  // Monday midnight to the midnight after Friday is five days, which makes the message the longest
  // change of the plan.
  EXPECT_DOUBLE_EQ(Longest, 5.0);

  // A duration of -1 means that none is given. The look-ups must then find the same as with the
  // plan's real longest duration.
  for (const TVELDateTime Given : {-1.0, Longest}) {
    auto List = NewList();
    EXPECT_TRUE(GetObjektAenderungen(Plan(), Klasse, *List, Thu, Fri, Given));
    // The change from Wednesday evening also runs into Thursday, and its lesson is one of 5a. It
    // stays out because it names a new teacher and not the class itself.
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(List->GetItem(0), Week);
    // The start index may lie before the message but not behind it, since a walk going on from
    // there would pass it by.
    EXPECT_LE(FindAenderungIndex(Plan(), Thu, Fri, Given), Plan().Aenderungen().IndexOf(Week));

    // The change that began the evening before ends in the span.
    auto Lessons = NewList();
    // The message belongs to no lesson, and the short changes ended by Wednesday 09:35, so one
    // change is left for the lesson.
    EXPECT_TRUE(GetTerminAenderungen(Lesson, *Lessons, false, Thu, Fri, Given));
    ASSERT_EQ(Lessons->Count(), 1);
    EXPECT_EQ(Lessons->GetItem(0), Yesterday);

    auto Days = NewList();
    EXPECT_TRUE(GetTagesMitteilungen(Plan(), Klasse, *Days, Thu, Fri, Given));
    EXPECT_EQ(Days->Count(), 1);
  }
  // The walk starts where the duration given allows: too short a duration
  // leaves the message out.
  auto Short = NewList();
  // Going back half a day from Thursday midnight reaches Wednesday noon, and the message began on
  // Monday. The caller vouches for the duration: one that is too short loses results without any
  // error.
  EXPECT_FALSE(GetObjektAenderungen(Plan(), Klasse, *Short, Thu, Fri, 0.5));
}

TEST_F(VELAenderungssucheTest, AnAssignmentThatBeganEarlierIsFoundBehindLaterOnes) {
  TVELZuweisung* const Week = B.Change<TVELZuweisung>(Lesson, Mon, Fri + 1);
  for (const TVELDate Day : {Tue, Wed}) {
    B.Change<TVELZuweisung>(Other, At(Day, u"08:00"), At(Day, u"08:45"));
  }
  const TVELDateTime Start = At(Thu, u"08:00");
  const TVELDateTime Ende = At(Thu, u"08:45");
  // The assignment began more than three days before the span, and two of the other lesson began
  // in between. Neither their starts nor their ends may stop the search before it gets to Monday.
  EXPECT_EQ(FindTerminZuweisung(Lesson, Start, Ende), Week);
  EXPECT_EQ(
      FindTerminZuweisung(Lesson, Start, Ende, GetLaengsteAenderungsdauer(Plan().Zuweisungen())),
      Week);
  // Friday plus three is the next Monday, after the assignment's end. Assignments are found by
  // their own span, not by the weekday of the lesson.
  EXPECT_EQ(FindTerminZuweisung(Lesson, At(Fri + 3, u"08:00"), At(Fri + 3, u"08:45")), nullptr);
  EXPECT_EQ(FindTerminZuweisung(Other, Start, Ende), nullptr);
  EXPECT_EQ(FindTerminZuweisung(nullptr, Start, Ende), nullptr);
  // Of two that cover the span, the later one in the list.
  TVELZuweisung* const Second = B.Change<TVELZuweisung>(Lesson, Tue, Fri);
  // Both cover Thursday 08:00, the first from Monday and this one from Tuesday. One assignment is
  // returned, so the order in the list settles which.
  EXPECT_EQ(FindTerminZuweisung(Lesson, Start, Ende), Second);
}

TEST_F(VELAenderungssucheTest, TheAssignmentWalkRaisesAtAnItemThatIsNoAssignment) {
  // Behind an assignment already read, so the kind seen last is an
  // assignment's when the foreign item comes.
  B.Change<TVELZuweisung>(Other, At(Fri, u"08:00"), At(Fri, u"08:45"));
  // The substitution is built by hand because B.Change would file it among the plan's changes.
  // Releasing the pointer hands it over to the list of assignments.
  TTesselDataPtr<TVELVertretung> Foreign = TVELVertretung::Create(&Plan());
  Foreign->SetStart(At(Thu, u"08:00"));
  Foreign->SetEnde(At(Thu, u"08:45"));
  Plan().Zuweisungen().Add(Foreign.release());
  // This assignment covers the Tuesday asked for below and would be a fitting answer, yet an
  // exception is expected: the foreign item must not be passed over on the way to it.
  B.Change<TVELZuweisung>(Lesson, Mon, Fri + 1);
  EXPECT_THROW(FindTerminZuweisung(Lesson, At(Tue, u"08:00"), At(Tue, u"08:45")), EInvalidCast);
  // Read as a list of changes, the list still answers as one of assignments.
  EXPECT_THROW(GetLaengsteAenderungsdauer(Plan().Zuweisungen()), EInvalidCast);
  // Starts read beside the walks leave the failure to them.
  const TVELZuweisungsstarts Starts(Plan());
  // Reading the starts does not raise. A negative longest duration marks them as not usable, and
  // the search given them below still walks the list and raises there.
  EXPECT_LT(Starts.Laengste(), 0);
  EXPECT_THROW(FindTerminZuweisung(Lesson, At(Tue, u"08:00"), At(Tue, u"08:45"), -1, nullptr,
                                   &Starts),
               EInvalidCast);
  auto Entries = std::make_unique<TVELPlanEintragListe>(true);
  // Collecting a class's entries reads the same assignments and has to raise as well, not return a
  // list with entries left out.
  EXPECT_THROW(AddZuweisungsEintraege(Plan(), Math->Klassen().GetItem(0), false, Mon, Fri + 1, *Entries, nullptr),
               EInvalidCast);
}

TEST_F(VELAenderungssucheTest, LessonChangesForThePublicLeaveOutWhatIsNotVisible) {
  // Both substitutions have a new teacher and are published, so the flag set on the second is the
  // one thing that keeps it from the public.
  TVELVertretung* const Shown = Substitution({B.Teacher(u"SCH")});
  Shown->SetAenderungsstatus(TVELAenderungsStatus::aePublished);
  TVELVertretung* const Hidden = Substitution({B.Teacher(u"KOL")});
  Hidden->SetAenderungsstatus(TVELAenderungsStatus::aePublished);
  Hidden->SetNotPublic(true);
  B.Change(Other, At(Mon, u"08:00"), At(Mon, u"08:45"));

  auto All = NewList();
  EXPECT_TRUE(GetTerminAenderungen(Lesson, *All, false, Mon, Tue));
  EXPECT_EQ(All->Count(), 2);
  auto Public = NewList();
  EXPECT_TRUE(GetTerminAenderungen(Lesson, *Public, true, Mon, Tue));
  ASSERT_EQ(Public->Count(), 1);
  EXPECT_EQ(Public->GetItem(0), Shown);
  // Without a lesson nothing is found, although the plan holds changes in that span.
  EXPECT_FALSE(GetTerminAenderungen(nullptr, *Public, false, Mon, Tue));
  EXPECT_FALSE(GetTerminAenderungen(Lesson, *Public, false, Tue, Wed));
}

// Which changes a timetable of an object shows.
struct TObjectCase {
  const char* Name;
  // Adds the change of the case to the plan and returns it. It may also create the object the case
  // asks about, so that object is looked up after this has run.
  std::function<TVELAenderung*(VELAenderungssucheTest&, TPlanBuilder&)> Make;
  const char16_t* Object; // a teacher, room, class or subject code
  // Whether the change belongs in that object's timetable. A change can name an object and still
  // not be shown for it.
  bool Kept;
};

TEST_F(VELAenderungssucheTest, AnObjectsChangesFollowTheKindFeatureAndGapReason) {
  using F = VELAenderungssucheTest&;
  using P = TPlanBuilder&;
  using M = TVELVertretungsmerkmal;
  using L = TVELVertretungslehrermerkmal;
  using G = TVELFehlstellengrund;
  // Neighbouring cases differ in few settings, so that a result can be traced to one rule. The
  // first shows a plain substitution for the teacher it brings in; later ones bring in the same
  // teacher and lose the change through a gap reason or a feature.
  const TObjectCase Cases[] = {
      {"substitute teacher", [](F T, P X) { return T.Substitution({X.Teacher(u"SCH")}); }, u"SCH",
       true},
      {"missing teacher of the lesson",
       [](F T, P X) { return T.Substitution({X.Teacher(u"SCH")}, {X.Teacher(u"MUE")}); }, u"MUE",
       false},
      {"gap in the missing objects",
       [](F T, P X) {
         // The reason makes the difference: with it the missing teacher sees the change, while the
         // case above lists the same teacher as missing without a reason and is not shown.
         TVELVertretung* const V = T.Substitution({}, {X.Teacher(u"MUE")});
         V->SetFehlstellengrund(G::vaFehlstelle);
         return V;
       },
       u"MUE", true},
      {"released substitute",
       [](F T, P X) {
         // SCH is listed both as new and as missing. The release outweighs the entry among the new
         // teachers.
         TVELVertretung* const V = T.Substitution({X.Teacher(u"SCH")}, {X.Teacher(u"SCH")});
         V->SetFehlstellengrund(G::vaFreigestellt);
         return V;
       },
       u"SCH", false},
      {"moved teacher without exchange",
       [](F T, P X) {
         // The teacher is brought in as in the first case, but a teacher marked as moved does not
         // count by that list as long as the teacher exchange is not set.
         TVELVertretung* const V = T.Substitution({X.Teacher(u"SCH")});
         V->SetVertretungsmerkmal(M::vmAenderung);
         V->SetVertretungslehrermerkmal(L::vlmVerschoben);
         return V;
       },
       u"SCH", false},
      {"moved teacher of the exchanged lesson",
       [](F T, P) {
         // The change itself names nobody. KOL is found as the teacher of the lesson it moves to,
         // with the teacher exchange set.
         TVELVertretung* const V = T.Substitution();
         V->SetVertretungsmerkmal(M::vmAenderung);
         V->SetVertretungslehrermerkmal(L::vlmVerschoben);
         V->SetTauschTerminLehrer(true);
         V->SetNeuerTermin(T.Other);
         return V;
       },
       u"KOL", true},
      {"teacher-room exchange without the teacher",
       [](F T, P X) {
         // For this feature a new teacher counts only if the teacher exchange is set, which it is
         // not here.
         TVELVertretung* const V = T.Substitution({X.Teacher(u"SCH")});
         V->SetVertretungsmerkmal(M::vmLehrerRaumTausch);
         return V;
       },
       u"SCH", false},
      {"new room", [](F T, P X) { return T.Substitution({X.Room(u"R2")}); }, u"R2", true},
      {"room the lesson has", [](F T, P X) { return T.Substitution({X.Room(u"R1")}); }, u"R1",
       false},
      {"brought forward without lesson",
       [](F, P X) {
         // The same room is left out above because the lesson already has it. Here there is no
         // lesson, so the room named by the change is shown.
         auto* const V = X.Change(nullptr, At(Mon, u"08:00"), At(Mon, u"08:45"), {X.Room(u"R1")});
         V->SetVertretungsmerkmal(M::vmVorgezogen);
         return V;
       },
       u"R1", true},
      {"new subject of a lesson",
       [](F T, P X) {
         // Has the same subject, feature and teacher mark as the next case. Belonging to a lesson
         // is what keeps the change out of the new subject's timetable.
         TVELVertretung* const V = T.Substitution();
         V->SetNeuesFach(X.Subject(u"E"));
         V->SetVertretungsmerkmal(M::vmAenderung);
         V->SetVertretungslehrermerkmal(L::vlmZusaetzlich);
         return V;
       },
       u"E", false},
      {"new subject without lesson",
       [](F, P X) {
         auto* const V = X.Change(nullptr, At(Mon, u"08:00"), At(Mon, u"08:45"));
         V->SetNeuesFach(X.Subject(u"E"));
         V->SetVertretungsmerkmal(M::vmAenderung);
         V->SetVertretungslehrermerkmal(L::vlmZusaetzlich);
         return V;
       },
       u"E", true},
      {"room change to the room",
       [](F T, P X) {
         // This case and the next make the same change and ask from both sides: the room moved to
         // shows it, the lesson's own room R1 does not.
         return X.Change<TVELRaumaenderung>(T.Lesson, At(Mon, u"08:00"), At(Mon, u"08:45"),
                                            {X.Room(u"R2")});
       },
       u"R2", true},
      {"room change away from the room",
       [](F T, P X) {
         return X.Change<TVELRaumaenderung>(T.Lesson, At(Mon, u"08:00"), At(Mon, u"08:45"),
                                            {X.Room(u"R2")});
       },
       u"R1", false},
      {"message",
       [](F, P X) { return X.Change<TVELMitteilung>(nullptr, Mon, Tue, {X.Class(u"5a")}); }, u"5a",
       true},
      {"message to another class",
       [](F, P X) { return X.Change<TVELMitteilung>(nullptr, Mon, Tue, {X.Class(u"6b")}); }, u"5a",
       false},
      {"supervision substitution",
       [](F, P X) {
         // A substitute of a supervision is not served by this look-up even when named as new;
         // FindAufsichtsVertretung finds such changes.
         TVELAufsicht* const A =
             X.Supervision(u"Hof", u"MUE", TVELDay::velMonday, u"09:35", u"09:55");
         return X.Change<TVELAufsichtsVertretung>(A, At(Mon, u"09:35"), At(Mon, u"09:55"),
                                                  {X.Teacher(u"SCH")});
       },
       u"SCH", false},
  };
  for (const TObjectCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case starts with no changes, so a count of one can be the case's own change only.
    // Teachers, rooms and supervisions made by earlier cases stay in the plan.
    B.Plan().Aenderungen().Clear();
    TVELAenderung* const C = Case.Make(*this, B);
    const TVELPlanobjekt* Object = nullptr;
    // The four lists are searched by code alone and the last hit wins, so a code used in the table
    // must not stand for two kinds of object.
    for (TTesselDataList* Objects : std::initializer_list<TTesselDataList*>{
             &Plan().Lehrer(), &Plan().Raeume(), &Plan().Klassen(), &Plan().Faecher()}) {
      for (TTesselDataObject* Item : *Objects) {
        if (static_cast<TVELPlanobjekt*>(Item)->Kuerzel() == Case.Object) {
          Object = static_cast<TVELPlanobjekt*>(Item);
        }
      }
    }
    ASSERT_NE(Object, nullptr);
    auto List = NewList();
    EXPECT_EQ(GetObjektAenderungen(Plan(), Object, *List, Mon, Tue), Case.Kept);
    // Checks the identity as well as the number: a list with one wrong change would satisfy the
    // result above but not this.
    EXPECT_EQ(List->Count() == 1 && List->GetItem(0) == C, Case.Kept);
    // Outside its span a change is never shown.
    auto Later = NewList();
    EXPECT_FALSE(GetObjektAenderungen(Plan(), Object, *Later, Tue, Wed));
  }
}

TEST_F(VELAenderungssucheTest, DayMessagesAreTheAllDayOnesOfTheDaysAsked) {
  TVELKlasse* const Klasse = B.Class(u"5a");
  // A message given by dates includes its last day: Tuesday to Thursday still counts when Thursday
  // to Friday is asked below.
  TVELMitteilung* const Days = B.Change<TVELMitteilung>(nullptr, Tue, Thu, {Klasse});
  // Equal start and end dates stand for one whole day, not for a span of no length that would
  // overlap nothing.
  TVELMitteilung* const Everyone = B.Change<TVELMitteilung>(nullptr, Wed, Wed);
  Everyone->SetAlleKlassen(true);
  B.Change<TVELMitteilung>(nullptr, At(Wed, u"10:00"), At(Wed, u"11:00"), {Klasse});
  B.Change<TVELMitteilung>(nullptr, Fri, Fri, {Klasse});

  auto List = NewList();
  // The list is filled beforehand to show that the look-up replaces its content: the message is
  // not there twice, and later calls bring the count down from 2 to 1 and from 3 to 0.
  List->Add(Days);
  EXPECT_TRUE(GetTagesMitteilungen(Plan(), Klasse, *List, Wed, Thu));
  ASSERT_EQ(List->Count(), 2);
  EXPECT_EQ(List->GetItem(0), Days);
  EXPECT_EQ(List->GetItem(1), Everyone);
  // Its last day is Thursday.
  EXPECT_TRUE(GetTagesMitteilungen(Plan(), Klasse, *List, Thu, Fri));
  EXPECT_EQ(List->Count(), 1);
  // Without an object the messages for everybody count: the one from Tuesday, the one for all
  // classes and Friday's make three. The message from 10:00 to 11:00 is still not one of the day.
  EXPECT_TRUE(GetTagesMitteilungen(Plan(), nullptr, *List, Mon, Fri + 1));
  EXPECT_EQ(List->Count(), 3);
  // The teacher gets none of them, since they name the class 5a or are meant for all classes.
  EXPECT_FALSE(GetTagesMitteilungen(Plan(), B.Teacher(u"MUE"), *List, Mon, Fri + 1));
  EXPECT_EQ(List->Count(), 0);
}

TEST_F(VELAenderungssucheTest, SupervisionSubstitutionsAreFoundBySupervisionOrSubstitute) {
  TVELAufsicht* const Yard = B.Supervision(u"Hof", u"MUE", TVELDay::velMonday, u"09:35", u"09:55");
  TVELAufsicht* const Hall =
      B.Supervision(u"Halle", u"KOL", TVELDay::velMonday, u"09:35", u"09:55");
  TVELLehrer* const Sch = B.Teacher(u"SCH");
  TVELAufsichtsVertretung* const ForYard =
      B.Change<TVELAufsichtsVertretung>(Yard, At(Mon, u"09:35"), At(Mon, u"09:55"), {Sch});
  TVELAufsichtsVertretung* const ForHall =
      B.Change<TVELAufsichtsVertretung>(Hall, At(Mon, u"09:35"), At(Mon, u"09:55"));
  // Both substitutions cover the same twenty minutes, so the supervision asked for has to pick the
  // right one. This one has no substitute and is found all the same.
  EXPECT_EQ(FindAufsichtsVertretung(Plan(), nullptr, Hall, Mon, Tue), ForHall);
  EXPECT_EQ(FindAufsichtsVertretung(Plan(), nullptr, Yard, Mon, Tue), ForYard);
  EXPECT_EQ(FindAufsichtsVertretung(Plan(), Sch, nullptr, Mon, Tue), ForYard);
  // MUE is the teacher who regularly has the yard, not the one standing in. The search by teacher
  // looks at the substitute.
  EXPECT_EQ(FindAufsichtsVertretung(Plan(), B.Teacher(u"MUE"), nullptr, Mon, Tue), nullptr);
  // With neither a supervision nor a teacher given the answer is none, not the first substitution
  // in the span.
  EXPECT_EQ(FindAufsichtsVertretung(Plan(), nullptr, nullptr, Mon, Tue), nullptr);
  EXPECT_EQ(FindAufsichtsVertretung(Plan(), nullptr, Yard, Tue, Wed), nullptr);
}

TEST_F(VELAenderungssucheTest, ALessonsChangeIsItsOwnOrOneThatMovesOrExchangesIt) {
  EXPECT_EQ(FindTerminAenderung(Lesson), nullptr);
  EXPECT_EQ(FindTerminAenderung(nullptr), nullptr);
  // The change has no lesson of its own, so it can be found only through the link that is set. The
  // new lesson is cleared before the exchange is set, which tests each link alone.
  TVELVertretung* const Moved = B.Change(nullptr, At(Mon, u"08:00"), At(Mon, u"08:45"));
  Moved->SetNeuerTermin(Other);
  EXPECT_EQ(FindTerminAenderung(Other), Moved);
  Moved->SetNeuerTermin(nullptr);
  Moved->SetTauschTermin(Other);
  EXPECT_EQ(FindTerminAenderung(Other), Moved);
  TVELVertretung* const Own = Substitution();
  EXPECT_EQ(FindTerminAenderung(Lesson), Own);
}

// --- Absences ---------------------------------------------------------------------------------

TEST_F(VELAenderungssucheTest, AbsencesFoundSkipReleasesOtherCoursesAndHiddenOnes) {
  const TVELDateTime S = At(Mon, u"08:00");
  const TVELDateTime E = At(Mon, u"08:45");
  TVELLehrer* const Mue = B.Teacher(u"MUE");
  TVELLehrerfehlzeit* const Release = B.TeacherAbsence(u"MUE", Mon, Tue);
  Release->SetFreistellung(true);
  EXPECT_EQ(FindFehlzeit(Mue, nullptr, false, nullptr, S, E), nullptr);
  // The index search goes by object and span and also counts a release, which FindFehlzeit has
  // just passed over.
  EXPECT_EQ(FindFehlzeitIndex(Mue, S, E), 0);
  TVELLehrerfehlzeit* const Ill = B.TeacherAbsence(u"MUE", Mon, Wed);
  EXPECT_EQ(FindFehlzeit(Mue, nullptr, false, nullptr, S, E), Ill);
  // The fourth argument leaves out one absence. What remains is the release, and that does not
  // count.
  EXPECT_EQ(FindFehlzeit(Mue, nullptr, false, Ill, S, E), nullptr);
  Ill->SetNotPublic(true);
  EXPECT_EQ(FindFehlzeit(Mue, nullptr, true, nullptr, S, E), nullptr);
  // The hidden absence makes the teacher present for the public but absent for everybody else, so
  // the flag passed decides what a caller may show.
  EXPECT_FALSE(IsObjektAbwesend(Mue, nullptr, S, E, true));
  EXPECT_TRUE(IsObjektAbwesend(Mue, nullptr, S, E));
  EXPECT_EQ(FindFehlzeit(nullptr, nullptr, false, nullptr, S, E), nullptr);
  // Unlike the index search over changes, this one gives -1 when no absence lies in the span, even
  // though the plan has some.
  EXPECT_EQ(FindFehlzeitIndex(Mue, Fri, Fri + 1), -1);

  // A class absence bound to a course counts for that course only.
  TVELKlasse* const Klasse = B.Class(u"5a");
  TVELKlassenfehlzeit* const Course = B.ClassAbsence(u"5a", Mon, Tue);
  Course->SetKurs(Other->Veranstaltung());
  EXPECT_EQ(FindFehlzeit(Klasse, Math, false, nullptr, S, E), nullptr);
  EXPECT_EQ(FindFehlzeit(Klasse, Other->Veranstaltung(), false, nullptr, S, E), Course);
  // When no course is asked for, the absence counts although it is bound to one. Leaving the
  // course out therefore finds more, not less.
  EXPECT_EQ(FindFehlzeit(Klasse, nullptr, false, nullptr, S, E), Course);

  // A room absence makes the room missing only when it is not available.
  TVELRaum* const Room = B.Room(u"R1");
  TVELRaumfehlzeit* const Blocked = B.RoomAbsence(u"R1", Mon, Tue);
  EXPECT_FALSE(IsObjektAbwesend(Room, nullptr, S, E));
  Blocked->SetNichtVerfuegbar(true);
  EXPECT_TRUE(IsObjektAbwesend(Room, nullptr, S, E));
}

TEST_F(VELAenderungssucheTest, ALessonsAbsencesComeByClassesTeachersAndRooms) {
  // The absences are created in the order room, teacher, class, and the look-up returns them the
  // other way round, so the order comes from the lesson's objects. The room's absence is listed
  // although the room is not marked as not available.
  TVELRaumfehlzeit* const Room = B.RoomAbsence(u"R1", Mon, Tue);
  TVELLehrerfehlzeit* const Teacher = B.TeacherAbsence(u"MUE", Mon, Tue);
  TVELKlassenfehlzeit* const Klasse = B.ClassAbsence(u"5a", Mon, Tue);
  TVELKlassenfehlzeit* const OtherCourse = B.ClassAbsence(u"5a", Mon, Tue);
  // Of the five absences three remain: this one belongs to another course, and KOL does not teach
  // the lesson.
  OtherCourse->SetKurs(Other->Veranstaltung());
  B.TeacherAbsence(u"KOL", Mon, Tue);
  const TVELDateTime S = At(Mon, u"08:00");
  const TVELDateTime E = At(Mon, u"08:45");

  auto List = TVELFehlzeitenliste::Create(nullptr, false);
  EXPECT_TRUE(GetTerminFehlzeiten(Lesson, nullptr, false, *List, S, E));
  ASSERT_EQ(List->Count(), 3);
  EXPECT_EQ(List->GetFehlzeit(0), Klasse);
  EXPECT_EQ(List->GetFehlzeit(1), Teacher);
  EXPECT_EQ(List->GetFehlzeit(2), Room);
  List->Clear();
  // The second argument names an absence to leave out, here the teacher's, so the class and the
  // room remain.
  EXPECT_TRUE(GetTerminFehlzeiten(Lesson, Teacher, false, *List, S, E));
  EXPECT_EQ(List->Count(), 2);
  List->Clear();
  EXPECT_FALSE(GetTerminFehlzeiten(Lesson, nullptr, false, *List, Tue, Wed));

  // The list is not cleared between these calls. GetObjektFehlzeiten replaces the content, so the
  // count goes from 2 to 1 to 0; the first call includes the absence bound to the other course
  // because no course is given.
  EXPECT_TRUE(GetObjektFehlzeiten(B.Class(u"5a"), nullptr, false, S, E, *List));
  EXPECT_EQ(List->Count(), 2);
  EXPECT_TRUE(GetObjektFehlzeiten(B.Class(u"5a"), Math, false, S, E, *List));
  EXPECT_EQ(List->Count(), 1);
  EXPECT_FALSE(GetObjektFehlzeiten(B.Class(u"5a"), Math, false, Tue, Wed, *List));
  EXPECT_EQ(List->Count(), 0);
}

TEST_F(VELAenderungssucheTest, ClippingAndOverlappingAbsences) {
  TVELLehrerfehlzeit* const Ill = B.TeacherAbsence(u"MUE", At(Mon, u"10:00"), At(Wed, u"12:00"));
  TVELDateTime From = 1;
  TVELDateTime To = 1;
  // The later start and the earlier end win: the span cuts the beginning to Tuesday, and the
  // absence ends on Wednesday at noon, before the span does. In the next call the two change
  // roles.
  EXPECT_TRUE(ClipFehlzeit(Ill, From, To, Tue, Fri));
  EXPECT_DOUBLE_EQ(From, Tue);
  EXPECT_DOUBLE_EQ(To, At(Wed, u"12:00"));
  EXPECT_TRUE(ClipFehlzeit(Ill, From, To, Mon, Tue));
  EXPECT_DOUBLE_EQ(From, At(Mon, u"10:00"));
  EXPECT_DOUBLE_EQ(To, Tue);
  // Without an overlap both times are set to 0 and do not keep Monday 10:00 and Tuesday from the
  // call before. A caller has to look at the result before using them.
  EXPECT_FALSE(ClipFehlzeit(Ill, From, To, Thu, Fri));
  EXPECT_EQ(From, 0);
  EXPECT_EQ(To, 0);

  // An absence does not overlap itself: with no other absence of the teacher the answer is no. The
  // one added next begins on Wednesday at midnight, twelve hours before this one ends.
  EXPECT_FALSE(HasUeberschneidendeFehlzeit(Ill));
  B.TeacherAbsence(u"MUE", Wed, Thu);
  EXPECT_TRUE(HasUeberschneidendeFehlzeit(Ill));
  TVELKlassenfehlzeit* const Trip = B.ClassAbsence(u"5a", Mon, Tue);
  Trip->SetKurs(Math);
  TVELKlassenfehlzeit* const Elsewhere = B.ClassAbsence(u"5a", Mon, Tue);
  Elsewhere->SetKurs(Other->Veranstaltung());
  // Both are absences of the same class on the same day, but they are bound to different courses
  // and do not collide. One without a course, added next, collides with either kind.
  EXPECT_FALSE(HasUeberschneidendeFehlzeit(Trip));
  B.ClassAbsence(u"5a", Mon, Tue);
  EXPECT_TRUE(HasUeberschneidendeFehlzeit(Trip));
  EXPECT_FALSE(HasUeberschneidendeFehlzeit(nullptr));
}

TEST_F(VELAenderungssucheTest, ClassesAbsentForTheLessonAndItsChanges) {
  TVELVeranstaltung* const Both =
      B.Event({.Subject = u"S", .Classes = {u"5a", u"6b"}, .Teachers = {u"MUE"}});
  TVELTermin* const Sport = B.Lesson(*Both, TVELDay::velMonday, 1);
  const TVELDateTime S = At(Mon, u"08:50");
  const TVELDateTime E = At(Mon, u"09:35");
  B.ClassAbsence(u"5a", Mon, Tue);
  // One of the two classes is still present, so the lesson can take place. Every class has to be
  // absent for a yes.
  EXPECT_FALSE(IsKlassenAbwesend(Sport, nullptr, S, E));
  // The class passed in is left out of account. With 6b set aside, the absent 5a is all that
  // remains.
  EXPECT_TRUE(IsKlassenAbwesend(Sport, B.Class(u"6b"), S, E));
  TVELKlassenfehlzeit* const Hidden = B.ClassAbsence(u"6b", Mon, Tue);
  EXPECT_TRUE(IsKlassenAbwesend(Sport, nullptr, S, E));
  Hidden->SetNotPublic(true);
  // The absence of 6b is not public, so to the public that class seems to be there and the lesson
  // takes place.
  EXPECT_FALSE(IsKlassenAbwesend(Sport, nullptr, S, E, true));
  EXPECT_FALSE(IsKlassenAbwesend(Sport, nullptr, Tue, Wed));
  // A lesson without classes does not count as one whose classes are all absent, so an empty list
  // must be handled apart.
  EXPECT_FALSE(IsKlassenAbwesend(B.Unscheduled(*B.Event({})), nullptr, S, E));

  TVELVertretung* const V = B.Change(Sport, S, E);
  TVELRaumaenderung* const R = B.Change<TVELRaumaenderung>(Sport, S, E, {B.Room(u"R2")});
  TVELMitteilung* const M = B.Change<TVELMitteilung>(nullptr, S, E, {B.Class(u"5a")});
  EXPECT_TRUE(IsAenderungKlassenAbwesend(V));
  EXPECT_FALSE(IsAenderungKlassenAbwesend(V, true));
  EXPECT_TRUE(IsAenderungKlassenAbwesend(R));
  // The message names the absent 5a but belongs to no lesson, and the check applies to changes of
  // lessons.
  EXPECT_FALSE(IsAenderungKlassenAbwesend(M));
  // A substitution moved to a lesson whose class is present.
  V->SetNeuerTermin(B.Lesson(*B.Event({.Classes = {u"7c"}}), TVELDay::velMonday, 1));
  // With its own lesson taken away the new lesson decides, and 7c has no absence.
  V->SetATermin(nullptr);
  EXPECT_FALSE(IsAenderungKlassenAbwesend(V));
  // The new lesson is still set. The change's own lesson goes first, so the absent classes of that
  // one count again.
  V->SetATermin(Sport);
  EXPECT_TRUE(IsAenderungKlassenAbwesend(V));
}

// --- Predicates on changes --------------------------------------------------------------------

TEST_F(VELAenderungssucheTest, OpenAndUnfilledSubstitutions) {
  // One substitution is led through its states, and each setting is taken back before the next is
  // made, so every answer has a single cause. A step added here has to be undone as well.
  TVELVertretung* const V = Substitution({}, {B.Teacher(u"MUE")});
  EXPECT_TRUE(IsOffeneVertretung(V));
  EXPECT_TRUE(IsUnbesetzteVertretung(V));
  EXPECT_TRUE(IsAenderungOffen(V));
  EXPECT_TRUE(IsOffeneAenderung(V));
  // The two predicates part here: IsOffeneAenderung follows the status, while IsAenderungOffen
  // asks whether a decision about the gap has been made.
  V->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  EXPECT_FALSE(IsOffeneAenderung(V));
  EXPECT_TRUE(IsAenderungOffen(V)); // still fills nothing
  EXPECT_FALSE(HasOffeneAenderungen(Plan()));

  // A missing teacher of the original ones makes it a decision taken.
  V->Original().Add(B.Teacher(u"MUE"));
  EXPECT_FALSE(HatKeineFehlendenLehrer(V));
  EXPECT_FALSE(IsOffeneVertretung(V));
  EXPECT_FALSE(IsAenderungOffen(V));
  V->Original().Clear();
  // A reason for cancelling settles the gap without any new teacher.
  V->SetVertretungsentfall(AddMaster<TVELVertretungsentfall>(
      Plan().Verzeichnisse().Vertretungsentfaelle(), Plan(), u"X"));
  EXPECT_FALSE(IsAenderungOffen(V));
  V->SetVertretungsentfall(nullptr);
  V->Neu().Add(B.Teacher(u"SCH"));
  EXPECT_FALSE(IsUnbesetzteVertretung(V));
  EXPECT_FALSE(IsAenderungOffen(V));

  // Every class absent: unfilled, but not open.
  V->Neu().Clear();
  B.ClassAbsence(u"5a", Mon, Tue);
  EXPECT_TRUE(IsUnbesetzteVertretung(V));
  EXPECT_FALSE(IsOffeneVertretung(V));
  // Setting the status back to open is not enough while the lesson's only class is absent: there
  // is nobody left to be taught.
  V->SetAenderungsstatus(TVELAenderungsStatus::aeOpen);
  EXPECT_FALSE(IsOffeneAenderung(V));

  TVELMitteilung* const M = B.Change<TVELMitteilung>(nullptr, Mon, Tue);
  M->SetAenderungsstatus(TVELAenderungsStatus::aeOpen);
  // The predicates do not all check the kind of change: a message with nothing new counts as
  // unfilled and as open here, but not as an open change in the line between. They cannot stand in
  // for one another.
  EXPECT_TRUE(IsUnbesetzteVertretung(M));
  EXPECT_FALSE(IsOffeneAenderung(M));
  EXPECT_TRUE(IsAenderungOffen(M));
  EXPECT_FALSE(IsAenderungOffen(nullptr));

  TVELRaumaenderung* const R =
      B.Change<TVELRaumaenderung>(Other, At(Tue, u"08:50"), At(Tue, u"09:35"), {B.Room(u"R2")});
  R->SetAenderungsstatus(TVELAenderungsStatus::aeOpen);
  TVELLehrerfehlzeit* const Ill = B.TeacherAbsence(u"KOL", Tue, Wed);
  EXPECT_TRUE(IsOffeneAenderung(R));
  // The absence is KOL's and covers the lesson of this room change, but it is the link set on the
  // change that counts, not the teacher or the time.
  EXPECT_FALSE(IsOffeneAenderung(R, Ill));
  EXPECT_FALSE(HasOffeneAenderungen(Plan(), Ill));
  R->SetFehlzeit(Ill);
  EXPECT_TRUE(IsOffeneAenderung(R, Ill));
  // The room change alone gives this yes: the substitution's class is absent, and the message does
  // not count as open.
  EXPECT_TRUE(HasOffeneAenderungen(Plan()));
  EXPECT_TRUE(HasOffeneAenderungen(Plan(), Ill));
  EXPECT_TRUE(HasOffeneAenderungen(Plan(), nullptr));
  EXPECT_FALSE(HasOffeneAenderungen(Plan(), B.TeacherAbsence(u"SCH", Tue, Wed)));
  R->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  EXPECT_FALSE(HasOffeneAenderungen(Plan(), Ill));
}

// Visibility with release required and a scope of one school day, seen on
// Thursday; Friday a free day or not.
struct TVisibleCase {
  const char* Name;
  TVELAenderungsStatus Status;
  // Every case begins on Thursday at 08:00, so the end is what is measured against the scope. A
  // change already running is hidden if it ends too late.
  TVELDateTime Ende;
  bool FreeFriday;
  bool Visible;
};

TEST_F(VELAenderungssucheTest, VisibilityNeedsReleaseWithinTheSchoolDaysOfTheScope) {
  // A scope of one school day seen on Thursday covers Thursday itself, so an end on Friday is too
  // late. If Friday is free it uses up no school day and an end on it still fits, while the Monday
  // after is the second school day and does not.
  const TVisibleCase Cases[] = {
      {"published, ends today", TVELAenderungsStatus::aePublished, At(Thu, u"08:45"), false, true},
      {"published, ends tomorrow", TVELAenderungsStatus::aePublished, At(Fri, u"08:45"), false,
       false},
      {"published, ends on a free tomorrow", TVELAenderungsStatus::aePublished, At(Fri, u"08:45"),
       true, true},
      {"published, ends after the free day", TVELAenderungsStatus::aePublished,
       At(Fri + 3, u"08:45"), true, false},
      {"finished, not published", TVELAenderungsStatus::aeFinished, At(Thu, u"08:45"), false,
       false},
  };
  B.Settings().SetAenderungenFreigeben(true);
  B.Settings().SetPublishDaysScope(1);
  for (const TVisibleCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The free Friday of one case would otherwise still be in the calendar for the next.
    B.Plan().Kalender().Eintraege().Clear();
    if (Case.FreeFriday) {
      B.FreeDay(Fri);
    }
    TVELMitteilung* const M = B.Change<TVELMitteilung>(nullptr, At(Thu, u"08:00"), Case.Ende);
    M->SetAenderungsstatus(Case.Status);
    EXPECT_EQ(IsAenderungSichtbar(M, Thu), Case.Visible);
    // The scope check gets the end and the day but not the status. The finished message ending on
    // Thursday is therefore within the scope although it is not visible, which is why the expected
    // value differs from Visible for it.
    EXPECT_EQ(IsInPublishScope(Plan(), Case.Ende, Thu),
              Case.Visible || Case.Status != TVELAenderungsStatus::aePublished);
  }
}

TEST_F(VELAenderungssucheTest, OpenHiddenAndLateChangesAreNotVisible) {
  // No change means nothing to hide, so null counts as visible.
  EXPECT_TRUE(IsAenderungSichtbar(nullptr, Thu));
  // An open substitution.
  TVELVertretung* const V = Substitution({}, {B.Teacher(u"MUE")});
  EXPECT_FALSE(IsAenderungSichtbar(V, Thu));
  V->Neu().Add(B.Teacher(u"SCH"));
  // In this part release is not required yet, so a finished status is enough; the published one is
  // needed further down.
  V->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  EXPECT_TRUE(IsAenderungSichtbar(V, Thu));
  V->SetNotPublic(true);
  EXPECT_FALSE(IsAenderungSichtbar(V, Thu));
  V->SetNotPublic(false);
  TVELLehrerfehlzeit* const Ill = B.TeacherAbsence(u"MUE", Mon, Tue);
  V->SetFehlzeit(Ill);
  // A hidden absence hides the change made because of it, even though the change itself is public.
  Ill->SetNotPublic(true);
  EXPECT_FALSE(IsAenderungSichtbar(V, Thu));
  Ill->SetNotPublic(false);

  // With release required and a scope, nothing once the period has ended.
  V->SetAenderungsstatus(TVELAenderungsStatus::aePublished);
  B.Settings().SetAenderungenFreigeben(true);
  B.Settings().SetPublishDaysScope(5);
  EXPECT_TRUE(IsAenderungSichtbar(V, Mon));
  // The change ended in September and is visible on that Monday. Here the day of viewing, three
  // days after the period's last day, makes the difference.
  EXPECT_FALSE(IsAenderungSichtbar(V, Ymd(2027, 2, 1)));
  EXPECT_FALSE(IsInPublishScope(Plan(), Ymd(2027, 2, 1), Ymd(2027, 2, 1)));
  // Without a scope, any day.
  B.Settings().SetPublishDaysScope(0);
  EXPECT_TRUE(IsAenderungSichtbar(V, Ymd(2027, 2, 1)));
  EXPECT_TRUE(IsInPublishScope(Plan(), Ymd(2030, 1, 1), Thu));
}

TEST_F(VELAenderungssucheTest, TheMissingObjectOfAChange) {
  TVELLehrer* const Mue = B.Teacher(u"MUE");
  TVELLehrer* const Sch = B.Teacher(u"SCH");
  TVELRaum* const R1 = B.Room(u"R1");
  // SCH is both new and missing, so the answers below depend on the gap's reason and not on which
  // list holds the teacher.
  TVELVertretung* const V = Substitution({Sch}, {Sch});
  struct TGapCase {
    TVELFehlstellengrund Grund;
    const TVELPlanobjekt* Missing; // GetFehlendesObjekt
    bool SchMissing;               // IsFehlendesObjekt of SCH
  };
  // Only a release and a gap take the missing object from the change's list. The reason of a
  // teacher's absence gives nothing here because no absence is set on the change.
  const TGapCase Gaps[] = {
      {TVELFehlstellengrund::vaLehrerFehlzeit, nullptr, false},
      {TVELFehlstellengrund::vaFreigestellt, Sch, true},
      {TVELFehlstellengrund::vaFehlstelle, Sch, true},
      {TVELFehlstellengrund::vaWeggezogen, nullptr, false},
  };
  for (const TGapCase& Gap : Gaps) {
    SCOPED_TRACE(static_cast<int>(Gap.Grund));
    V->SetFehlstellengrund(Gap.Grund);
    EXPECT_EQ(GetFehlendesObjekt(V), Gap.Missing);
    EXPECT_EQ(IsFehlendesObjekt(Sch, V), Gap.SchMissing);
  }
  // The reason is still the last one of the table, moved away, and the next check depends on it.
  // Reordering the table would change what it tests.
  V->Original().Add(Mue);
  EXPECT_TRUE(IsFehlendesObjekt(Mue, V)); // moved away from the original teacher
  V->SetFehlstellengrund(TVELFehlstellengrund::vaLehrerRaumTausch);
  EXPECT_FALSE(IsFehlendesObjekt(Mue, V));
  // In an exchange the flags decide who is missing: the original teacher with this one, the
  // lesson's own room with the one for rooms set below.
  V->SetTauschTerminLehrer(true);
  EXPECT_TRUE(IsFehlendesObjekt(Mue, V));
  EXPECT_FALSE(IsFehlendesObjekt(R1, V));
  V->SetTauschTerminRaum(true);
  EXPECT_TRUE(IsFehlendesObjekt(R1, V));
  // The absence decides when there is one.
  V->SetFehlzeit(B.TeacherAbsence(u"MUE", Mon, Tue));
  // The linked absence overrides both the list, which still names SCH, and the exchange flags,
  // which are still set: R1 no longer counts as missing.
  EXPECT_EQ(GetFehlendesObjekt(V), Mue);
  EXPECT_TRUE(IsFehlendesObjekt(Mue, V));
  EXPECT_FALSE(IsFehlendesObjekt(R1, V));

  TVELRaumaenderung* const R = B.Change<TVELRaumaenderung>(Lesson, Mon, Tue, {B.Room(u"R2")});
  // The change names R2 only. The room that is missing is the one the lesson had, so it is taken
  // from the lesson.
  EXPECT_EQ(GetFehlendesObjekt(R), R1);
  EXPECT_TRUE(IsFehlendesObjekt(R1, R));
  TVELAufsicht* const Yard = B.Supervision(u"Hof", u"KOL", TVELDay::velMonday, u"09:35", u"09:55");
  TVELAufsichtsVertretung* const S = B.Change<TVELAufsichtsVertretung>(Yard, Mon, Tue, {Sch});
  // The change does not list KOL anywhere; the missing teacher is the one who has the supervision.
  EXPECT_EQ(GetFehlendesObjekt(S), B.Teacher(u"KOL"));
  EXPECT_TRUE(IsFehlendesObjekt(B.Teacher(u"KOL"), S));
  TVELZusatzunterricht* const Z = B.Change<TVELZusatzunterricht>(nullptr, Mon, Tue, {}, {Mue});
  EXPECT_EQ(GetFehlendesObjekt(Z), Mue);
  EXPECT_TRUE(IsFehlendesObjekt(Mue, Z));
  // A message gives no missing object although its list holds a teacher, unlike the additional
  // lesson just before.
  EXPECT_EQ(GetFehlendesObjekt(B.Change<TVELMitteilung>(nullptr, Mon, Tue, {}, {Mue})), nullptr);
  EXPECT_EQ(GetFehlendesObjekt(nullptr), nullptr);
  TVELVertretung* const Released = Substitution({}, {Sch});
  // Being listed as missing is not a release. It takes the reason as well, and the last check
  // shows that the reason alone does not release a teacher who is not listed.
  EXPECT_FALSE(IsFreigestellt(Sch, Released));
  Released->SetFehlstellengrund(TVELFehlstellengrund::vaFreigestellt);
  EXPECT_TRUE(IsFreigestellt(Sch, Released));
  EXPECT_FALSE(IsFreigestellt(Mue, Released));
}

TEST_F(VELAenderungssucheTest, WhomAChangeConcerns) {
  TVELKlasse* const K5a = B.Class(u"5a");
  TVELLehrer* const Mue = B.Teacher(u"MUE");
  TVELLehrer* const Sch = B.Teacher(u"SCH");
  TVELMitteilung* const AllClasses = B.Change<TVELMitteilung>(nullptr, Mon, Tue, {Sch});
  AllClasses->SetAlleKlassen(true);
  // The message reaches the class through the flag for all classes and SCH by name. MUE has
  // neither and is not concerned.
  EXPECT_TRUE(IsAenderungFuer(AllClasses, K5a));
  EXPECT_TRUE(IsAenderungsTeilnehmer(AllClasses, K5a));
  EXPECT_TRUE(IsAenderungFuer(AllClasses, Sch));
  EXPECT_FALSE(IsAenderungFuer(AllClasses, Mue));
  EXPECT_FALSE(IsAenderungFuer(AllClasses, nullptr));

  // A substitution concerns what it brings in or misses; it involves its
  // lesson's objects too.
  TVELVertretung* const V = Substitution({Sch});
  EXPECT_TRUE(IsAenderungFuer(V, Sch));
  // MUE teaches the lesson and is not named by the change, which tells the two questions apart: a
  // participant, but not somebody the change is for.
  EXPECT_FALSE(IsAenderungFuer(V, Mue));
  EXPECT_TRUE(IsAenderungsTeilnehmer(V, Mue));
  EXPECT_TRUE(IsObjektInAenderung(Sch, V));
  V->SetNeuerTermin(Other);
  // Moving the change into the other lesson makes that lesson's teacher concerned, without KOL
  // being named.
  EXPECT_TRUE(IsAenderungFuer(V, B.Teacher(u"KOL")));

  TVELRaumaenderung* const R = B.Change<TVELRaumaenderung>(Lesson, Mon, Tue, {B.Room(u"R2")});
  EXPECT_TRUE(IsAenderungFuer(R, B.Room(u"R2")));
  EXPECT_FALSE(IsAenderungFuer(R, K5a));
  EXPECT_TRUE(IsAenderungsTeilnehmer(R, K5a));

  TVELZusatzunterricht* const Z = B.Change<TVELZusatzunterricht>(nullptr, Mon, Tue, {Sch});
  Z->Teilnehmer().Add(B.Class(u"6b"));
  Z->SetNeuesFach(B.Subject(u"E"));
  EXPECT_TRUE(IsAenderungFuer(Z, B.Class(u"6b")));
  EXPECT_TRUE(IsAenderungFuer(Z, B.Subject(u"E")));
  // The new subject is something the additional lesson is for, but a subject does not take part in
  // it.
  EXPECT_FALSE(IsAenderungsTeilnehmer(Z, B.Subject(u"E")));

  // Teams: the reduced membership, classes through the lesson.
  TVELTeam* const Team = B.Team(u"T");
  K5a->SetTeam(Team);
  // The team has 5a as its member, and the room change reaches it through the lesson's class. The
  // additional lesson names SCH and 6b, neither in the team, so it does not.
  EXPECT_TRUE(IsAenderungFuerStammobjekt(R, Team));
  EXPECT_TRUE(IsAenderungFuerStammobjekt(V, Team));
  EXPECT_TRUE(IsAenderungFuerStammobjekt(AllClasses, Team));
  EXPECT_FALSE(IsAenderungFuerStammobjekt(Z, Team));
  EXPECT_FALSE(IsAenderungFuerStammobjekt(R, nullptr));

  // Other master objects never count.
  auto Objects = TVELStammobjektliste::Create(nullptr, false);
  // An empty list concerns nothing and does not stand for no restriction.
  EXPECT_FALSE(IsAenderungFuerListe(R, Objects.get()));
  Objects->Add(B.Building(u"H"));
  Objects->Add(B.Room(u"R3"));
  EXPECT_FALSE(IsAenderungFuerListe(R, Objects.get()));
  // The subject is that of the lesson whose room changes, so the list now matches, though the
  // building and R3 in it do not.
  Objects->Add(B.Subject(u"M"));
  EXPECT_TRUE(IsAenderungFuerListe(R, Objects.get()));
  auto Teams = TVELStammobjektliste::Create(nullptr, false);
  Teams->Add(Team);
  EXPECT_TRUE(IsAenderungFuerListe(R, Teams.get()));
  // A message counts by its participants only.
  EXPECT_FALSE(IsAenderungFuerListe(AllClasses, Teams.get()));
}

// The filter of a request's list answers as the walk over the list, for every
// kind of change and for lists of classes and of anything else.
TEST_F(VELAenderungssucheTest, TheFilterOfAListAnswersAsTheWalkOverIt) {
  TVELKlasse* const K5a = B.Class(u"5a");
  TVELKlasse* const K6b = B.Class(u"6b");
  TVELKlasse* const K7c = B.Class(u"7c");
  TVELLehrer* const Mue = B.Teacher(u"MUE");
  TVELLehrer* const Sch = B.Teacher(u"SCH");
  // A lesson without classes, for the room change below that has no class to be matched by.
  TVELTermin* const NoClass =
      B.Lesson(*B.Event({.Subject = u"S", .Teachers = {u"ABC"}}), TVELDay::velFriday, 2);
  TVELAufsicht* const Supervision = B.Supervision(u"P", u"MUE", TVELDay::velMonday, u"08:45",
                                                  u"08:50");
  std::vector<const TVELAenderung*> Changes;
  TVELMitteilung* const AllClasses = B.Change<TVELMitteilung>(nullptr, Mon, Tue, {Sch});
  AllClasses->SetAlleKlassen(true);
  Changes.push_back(AllClasses);
  TVELMitteilung* const AllTeachers = B.Change<TVELMitteilung>(nullptr, Mon, Tue, {});
  AllTeachers->SetAlleLehrer(true);
  Changes.push_back(AllTeachers);
  Changes.push_back(B.Change<TVELMitteilung>(nullptr, Mon, Tue, {Sch, K6b}));
  TVELZusatzunterricht* const Extra = B.Change<TVELZusatzunterricht>(nullptr, Mon, Tue, {Sch});
  Extra->Teilnehmer().Add(K7c);
  Changes.push_back(Extra);
  Changes.push_back(B.Change<TVELZusatzunterricht>(nullptr, Mon, Tue, {Sch}, {K6b}));
  Changes.push_back(Substitution({Sch}));
  Changes.push_back(Substitution({}, {K7c}));
  TVELVertretung* const Moved = Substitution({Sch});
  Moved->SetNeuerTermin(Other);
  Changes.push_back(Moved);
  Changes.push_back(B.Change<TVELRaumaenderung>(Lesson, Mon, Tue, {B.Room(u"R2")}));
  Changes.push_back(B.Change<TVELRaumaenderung>(NoClass, Mon, Tue, {B.Room(u"R2")}));
  Changes.push_back(B.Change<TVELAufsichtsVertretung>(Supervision, Mon, Tue, {Sch}, {Mue}));
  Changes.push_back(B.Change<TVELAenderung>(Lesson, Mon, Tue, {K5a}));
  // Null is kept as a case so that the filter and the walk agree on it too.
  Changes.push_back(nullptr);

  TVELTeam* const Team = B.Team(u"T");
  K5a->SetTeam(Team);
  // Lists of classes alone, the empty list, and lists holding a teacher or a team, also mixed with
  // a class. 5a is reached through the team as well, so it counts without being listed itself.
  const std::vector<std::vector<TTesselDataObject*>> Lists = {
      {K5a, K6b, K7c}, {K6b}, {K7c}, {K5a}, {}, {K6b, Mue}, {Mue}, {Team}, {K6b, Team}};
  for (std::size_t L = 0; L < Lists.size(); ++L) {
    auto List = TVELStammobjektliste::Create(nullptr, false);
    for (TTesselDataObject* const Item : Lists[L]) {
      List->Add(Item);
    }
    const TVELAenderungsfilter Filter(List.get());
    for (std::size_t I = 0; I < Changes.size(); ++I) {
      // Compares two ways to the answer, over 9 lists and 13 changes, and does not say which
      // answer is right. The walk's own results are fixed in the test before this one.
      EXPECT_EQ(Filter.Betrifft(Changes[I]), IsAenderungFuerListe(Changes[I], List.get()))
          << "list " << L << ", change " << I;
    }
  }
  const TVELAenderungsfilter None(nullptr);
  // The change asked about is a message for all classes. Even that concerns nobody when the filter
  // has no list.
  EXPECT_FALSE(None.Betrifft(Changes[0]));
}

TEST_F(VELAenderungssucheTest, SmallPredicates) {
  TVELVertretung* const V = Substitution();
  EXPECT_FALSE(IsFachOhneVertretung(V));
  // The flag is set on the subject after the substitution was made, and the predicate reads it
  // through the lesson at the time of asking.
  B.Subject(u"M")->SetKeineVertretung(true);
  EXPECT_TRUE(IsFachOhneVertretung(V));
  EXPECT_FALSE(IsFachOhneVertretung(nullptr));
  EXPECT_FALSE(IsRaumaenderung(V));
  EXPECT_TRUE(IsRaumaenderung(B.Change<TVELRaumaenderung>(Lesson, Mon, Tue)));
  TVELZusatzunterricht* const Z = B.Change<TVELZusatzunterricht>(nullptr, Mon, Tue);
  EXPECT_TRUE(IsZusatzOhneFach(Z));
  Z->SetNeuesFach(B.Subject(u"E"));
  EXPECT_FALSE(IsZusatzOhneFach(Z));

  EXPECT_FALSE(IsTerminWeggezogen(Lesson, Mon, Tue));
  // A lesson is moved away by the gap's reason or by the feature. The reason is taken back before
  // the feature is set, so each is shown to be enough alone.
  V->SetFehlstellengrund(TVELFehlstellengrund::vaWeggezogen);
  EXPECT_TRUE(IsTerminWeggezogen(Lesson, Mon, Tue));
  EXPECT_FALSE(IsTerminWeggezogen(Lesson, Tue, Wed));
  V->SetFehlstellengrund(TVELFehlstellengrund::vaKein);
  V->SetVertretungsmerkmal(TVELVertretungsmerkmal::vmWeggezogen);
  EXPECT_TRUE(IsTerminWeggezogen(Lesson, Mon, Tue));

  EXPECT_TRUE(IsOhneSchueler(Math));
  EXPECT_TRUE(IsOhneSchueler(nullptr));

  TVELKalendereintrag* const Public = B.CalendarEntry(Mon, Tue, false, true);
  // Has the same day and settings as the entry above except for being visible to members only,
  // which keeps it out of the public list.
  B.CalendarEntry(Mon, Tue, false, true, TVELVisibility::velMembersOnly);
  auto Target = TVELKalenderEintragList::Create(nullptr, false);
  AddPublicKalendereintraege(Plan().Kalender().Eintraege(), *Target);
  ASSERT_EQ(Target->Count(), 1);
  EXPECT_EQ(Target->GetItem(0), Public);

  auto Objects = TVELPlanobjektliste::Create(nullptr, false);
  Objects->Add(B.Teacher(u"MUE"));
  EXPECT_TRUE(HasObjektOfClass(TVELLehrer::StaticClass(), *Objects));
  // A teacher also counts as an object of its base class, so the check accepts derived classes and
  // not just the exact one.
  EXPECT_TRUE(HasObjektOfClass(TVELPlanobjekt::StaticClass(), *Objects));
  EXPECT_FALSE(HasObjektOfClass(TVELKlasse::StaticClass(), *Objects));
}

// --- Entries ----------------------------------------------------------------------------------

// An entry whose change only records an absence that still needs a decision.
struct TOpenAbsenceCase {
  const char* Name;
  // Puts the change and the missing and new objects into an entry that already has the span of
  // Monday's first lesson.
  std::function<void(VELAenderungssucheTest&, TVELPlaneintrag&)> Fill;
  bool Open;
};

TEST_F(VELAenderungssucheTest, AnEntryRecordsAnOpenAbsenceUntilItsGapIsFilled) {
  using F = VELAenderungssucheTest&;
  using E = TVELPlaneintrag&;
  using S = TVELAenderungsStatus;
  using M = TVELVertretungsmerkmal;
  // Sets the lesson on the entry also for changes that have none themselves, such as a message, so
  // that the kind of change and not a lack of a lesson decides the result.
  const auto WithChange = [](F T, E AnEntry, TVELAenderung* C, S AStatus) {
    C->SetAenderungsstatus(AStatus);
    AnEntry.Aenderungen().Add(C);
    AnEntry.SetTermin(T.Lesson);
  };
  // Returns the substitution so that a case can set more on it. The call inside goes to the
  // fixture's method of the same name, which also adds the change to the plan.
  const auto Substitution = [WithChange](F T, E AnEntry, S AStatus, M AMerkmal) {
    TVELVertretung* const V = T.Substitution();
    V->SetVertretungsmerkmal(AMerkmal);
    WithChange(T, AnEntry, V, AStatus);
    return V;
  };
  const TOpenAbsenceCase Cases[] = {
      {"nothing missing", [](F, E) {}, false},
      {"teacher missing", [](F T, E X) { X.FehlendeLehrer().Add(T.B.Teacher(u"MUE")); }, true},
      {"every class missing",
       [](F T, E X) {
         // The class has to be in both lists: all classes of the entry are missing when the
         // missing ones make up the whole.
         X.Klassen().Add(T.B.Class(u"5a"));
         X.FehlendeKlassen().Add(T.B.Class(u"5a"));
       },
       true},
      {"open substitution with a new teacher",
       [Substitution](F T, E X) {
         // A new teacher is entered, but the open status means that the choice is not final, so
         // the absence stays open.
         Substitution(T, X, S::aeOpen, M::vmKein);
         X.FehlendeLehrer().Add(T.B.Teacher(u"MUE"));
         X.NeueLehrer().Add(T.B.Teacher(u"SCH"));
       },
       true},
      {"finished substitution with a new teacher",
       [Substitution](F T, E X) {
         Substitution(T, X, S::aeFinished, M::vmAenderung);
         X.FehlendeLehrer().Add(T.B.Teacher(u"MUE"));
         X.NeueLehrer().Add(T.B.Teacher(u"SCH"));
       },
       false},
      {"finished substitution without a new teacher",
       [Substitution](F T, E X) {
         // The counterpart of the case above: finishing the change does not settle the absence
         // while nobody takes the lesson.
         Substitution(T, X, S::aeFinished, M::vmAenderung);
         X.FehlendeLehrer().Add(T.B.Teacher(u"MUE"));
       },
       true},
      {"closed substitution",
       [Substitution](F T, E X) {
         // Closed goes further than finished: it ends the matter even without a new teacher.
         Substitution(T, X, S::aeClosed, M::vmKein);
         X.FehlendeLehrer().Add(T.B.Teacher(u"MUE"));
       },
       false},
      {"cancelled lesson",
       [Substitution](F T, E X) {
         // Cancelling the lesson is itself the decision, so neither the open status nor the
         // missing teacher matters.
         Substitution(T, X, S::aeOpen, M::vmEntfaellt);
         X.FehlendeLehrer().Add(T.B.Teacher(u"MUE"));
       },
       false},
      {"lesson falls out for a missing room",
       [Substitution](F T, E X) {
         // Falling out is not treated like the cancellation above: the missing room still needs a
         // decision though the change is finished. The next case settles it with a new room, even
         // with an open status.
         Substitution(T, X, S::aeFinished, M::vmFaelltAus);
         X.FehlendeRaeume().Add(T.B.Room(u"R1"));
       },
       true},
      {"lesson falls out, another room given",
       [Substitution](F T, E X) {
         Substitution(T, X, S::aeOpen, M::vmFaelltAus);
         X.FehlendeRaeume().Add(T.B.Room(u"R1"));
         X.NeueRaeume().Add(T.B.Room(u"R2"));
       },
       false},
      {"cancellation reason",
       [Substitution](F T, E X) {
         TVELVertretung* const V = Substitution(T, X, S::aeOpen, M::vmKein);
         V->SetVertretungsentfall(AddMaster<TVELVertretungsentfall>(
             T.Plan().Verzeichnisse().Vertretungsentfaelle(), T.Plan(), u"X"));
         X.FehlendeLehrer().Add(T.B.Teacher(u"MUE"));
       },
       false},
      {"room change without room",
       [WithChange](F T, E X) {
         auto* const R = T.B.Change<TVELRaumaenderung>(T.Lesson, Mon, Tue);
         R->SetEntfaellt(true);
         WithChange(T, X, R, S::aeOpen);
       },
       false},
      {"message",
       [WithChange](F T, E X) {
         // A message decides nothing about a teacher, so even an open one beside a missing teacher
         // records no open absence.
         WithChange(T, X, T.B.Change<TVELMitteilung>(nullptr, Mon, Tue), S::aeOpen);
         X.FehlendeLehrer().Add(T.B.Teacher(u"MUE"));
       },
       false},
      {"open additional lesson for missing classes",
       [WithChange](F T, E X) {
         // For an additional lesson the status decides: with the same missing class, the open one
         // needs a decision and the finished one in the next case does not.
         WithChange(T, X, T.B.Change<TVELZusatzunterricht>(nullptr, Mon, Tue), S::aeOpen);
         X.Klassen().Add(T.B.Class(u"5a"));
         X.FehlendeKlassen().Add(T.B.Class(u"5a"));
       },
       true},
      {"finished additional lesson for missing classes",
       [WithChange](F T, E X) {
         WithChange(T, X, T.B.Change<TVELZusatzunterricht>(nullptr, Mon, Tue), S::aeFinished);
         X.Klassen().Add(T.B.Class(u"5a"));
         X.FehlendeKlassen().Add(T.B.Class(u"5a"));
       },
       false},
  };
  EXPECT_FALSE(IsOffeneFehlzeit(nullptr));
  for (const TOpenAbsenceCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The entry of the case before went out of scope with its pass, so no entry still refers to a
    // change that is cleared here.
    B.Plan().Aenderungen().Clear();
    TVELPlaneintrag Entry;
    Entry.SetStart(At(Mon, u"08:00"));
    Entry.SetFinish(At(Mon, u"08:45"));
    Case.Fill(*this, Entry);
    EXPECT_EQ(IsOffeneFehlzeit(&Entry), Case.Open);
  }
  // A substitution whose classes are all absent records no open absence.
  TVELPlaneintrag Entry;
  Substitution(*this, Entry, S::aeOpen, M::vmKein);
  Entry.FehlendeLehrer().Add(B.Teacher(u"MUE"));
  EXPECT_TRUE(IsOffeneFehlzeit(&Entry));
  // Nothing on the entry changes between the two checks. The absence of the lesson's only class is
  // enough to take the need for a decision away.
  B.ClassAbsence(u"5a", Mon, Tue);
  EXPECT_FALSE(IsOffeneFehlzeit(&Entry));
}

TEST_F(VELAenderungssucheTest, EntryClassesBuildingsAndAbsentClasses) {
  TVELPlaneintrag Entry;
  Entry.SetTermin(Lesson);
  Entry.SetStart(At(Mon, u"08:00"));
  Entry.SetFinish(At(Mon, u"08:45"));
  EXPECT_TRUE(IsKlassenPlaneintrag(&Entry));
  // One student makes the lesson a course of chosen students, so its entry no longer stands for
  // the class as a whole.
  Math->Schueler().Add(AddMaster<TVELSchueler>(Plan().Schueler(), Plan(), u"S1"));
  EXPECT_FALSE(IsKlassenPlaneintrag(&Entry));
  EXPECT_FALSE(IsKlassenPlaneintrag(nullptr));

  // The lesson has the class 5a, yet the answer is no: the entry's own class lists are looked at,
  // and the missing classes count among them.
  EXPECT_FALSE(HasKlasseOfClass(TVELKlasse::StaticClass(), &Entry));
  Entry.FehlendeKlassen().Add(B.Class(u"5a"));
  EXPECT_TRUE(HasKlasseOfClass(TVELKlasse::StaticClass(), &Entry));
  EXPECT_FALSE(HasKlasseOfClass(TVELKlasse::StaticClass(), nullptr));

  TVELGebaeude* const House = B.Building(u"H");
  EXPECT_FALSE(IsPlaneintragImGebaeude(House, &Entry));
  Entry.NeueRaeume().Add(B.Room(u"R2"));
  // The room is already in the entry when it gets its building, so the building is read from the
  // room when asked.
  B.Room(u"R2")->SetGebaeude(House);
  EXPECT_TRUE(IsPlaneintragImGebaeude(House, &Entry));
  EXPECT_FALSE(IsPlaneintragImGebaeude(nullptr, &Entry));
  // With the new room gone the building can only come through the class, which gets it in the next
  // line.
  Entry.NeueRaeume().Clear();
  B.Class(u"5a")->SetGebaeude(House);
  EXPECT_TRUE(IsPlaneintragImGebaeude(House, &Entry));

  EXPECT_FALSE(IsPlaneintragKlassenAbwesend(&Entry));
  TVELKlassenfehlzeit* const Trip = B.ClassAbsence(u"5a", Mon, Tue);
  EXPECT_TRUE(IsPlaneintragKlassenAbwesend(&Entry));
  Trip->SetNotPublic(true);
  EXPECT_FALSE(IsPlaneintragKlassenAbwesend(&Entry, true));
  // Through the entry's change: the substitution's span decides.
  Entry.SetTermin(nullptr);
  // The class is still absent and still among the entry's missing classes. Without a lesson or a
  // change there is nothing whose classes could be checked, so the answer is no.
  EXPECT_FALSE(IsPlaneintragKlassenAbwesend(&Entry));
  Entry.Aenderungen().Add(Substitution());
  EXPECT_TRUE(IsPlaneintragKlassenAbwesend(&Entry));
  EXPECT_FALSE(IsPlaneintragKlassenAbwesend(&Entry, true));
  EXPECT_FALSE(IsPlaneintragKlassenAbwesend(nullptr));
}

} // namespace
} // namespace velora::modeltest
