// The index of a plan's changes by object: looking up an object's changes,
// and collecting its entries, through the index gives what the walk over
// every change gives, for every object and kind of change, also when the
// change list is out of start order or changed after the index was made.
#include "PlanBuilder.h"

#include "model/VELAenderung.h"
#include "model/VELAenderungssuche.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragAufloesung.h"
#include "model/VELPlaneintragSammlung.h"
#include "model/VELSchueler.h"

#include <algorithm>
#include <vector>

namespace velora::modeltest {
namespace {

using enum TVELDay;

// Monday of the second plan week.
const TVELDate Mon = Ymd(2026, 9, 7);

// A school whose changes name classes, teachers, rooms, subjects, students
// and resources in every way a change can: substitutions (new, missing, new
// lesson, new subject, moved), a supervision substitution, a room change, an
// additional lesson, messages for all classes, all teachers and named
// objects, an assignment, and a long message begun before the weeks asked.
class VELAenderungsindexTest : public ModelTest {
public:
  VELAenderungsindexTest() {
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(velMonday, velFriday);
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
    TVELPlan& P = B.Plan();
    TVELVeranstaltung* const Math =
        B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}});
    TVELVeranstaltung* const English =
        B.Event({.Subject = u"E", .Classes = {u"6b"}, .Teachers = {u"KOL"}, .Rooms = {u"R3"}});
    TVELVeranstaltung* const Choir =
        B.Event({.Subject = u"MU", .Classes = {u"5a", u"6b"}, .Teachers = {u"SCH"}});
    TVELSchueler* const Anna = AddMaster<TVELSchueler>(P.Schueler(), P, u"Anna");
    Anna->SetKlasse(B.Class(u"5a"));
    Choir->Schueler().Add(Anna);
    TVELTermin* const MathMon = B.Lesson(*Math, velMonday, 0);
    TVELTermin* const MathWed = B.Lesson(*Math, velWednesday, 1);
    TVELTermin* const EnglishTue = B.Lesson(*English, velTuesday, 1);
    TVELTermin* const ChoirThu = B.Lesson(*Choir, velThursday, 2);
    ChoirThu->Ressourcen().Add(B.Resource(u"Beamer"));
    TVELAufsicht* const Yard = B.Supervision(u"Hof", u"MUE", velTuesday, u"09:35", u"09:55");
    B.Teacher(u"NEU");
    B.Class(u"7c");
    B.Room(u"R9");
    // Classes integrated into a class of a lesson join its cells.
    B.Class(u"5a-F")->SetIntegrierteKlasse(B.Class(u"5a"));
    B.Class(u"6b-F")->SetIntegrierteKlasse(B.Class(u"6b"));

    for (int Week = 0; Week < 3; ++Week) {
      const TVELDate Day = Mon + 7 * Week;
      // Substitutions: a new teacher for a missing one, one moved into the
      // choir's lesson with a new subject, one moved without teacher.
      TVELVertretung* const StandIn = B.Change(MathMon, At(Day, u"08:00"), At(Day, u"08:45"),
                                               {B.Teacher(u"SCH")}, {B.Teacher(u"MUE")});
      StandIn->SetFehlstellengrund(TVELFehlstellengrund::vaFehlstelle);
      TVELVertretung* const Moved = B.Change(EnglishTue, At(Day + 1, u"08:50"),
                                             At(Day + 1, u"09:35"), {}, {B.Teacher(u"KOL")});
      Moved->SetNeuerTermin(ChoirThu);
      Moved->SetNeuesFach(B.Subject(u"E"));
      Moved->SetVertretungsmerkmal(TVELVertretungsmerkmal::vmAenderung);
      Moved->SetVertretungslehrermerkmal(TVELVertretungslehrermerkmal::vlmVerschoben);
      Moved->SetTauschTerminLehrer(true);
      TVELVertretung* const Swap =
          B.Change(ChoirThu, At(Day + 3, u"09:55"), At(Day + 3, u"10:40"), {B.Room(u"R1")});
      Swap->SetTauschTermin(MathWed);
      Swap->SetVertretungsmerkmal(TVELVertretungsmerkmal::vmLehrerRaumTausch);
      Swap->SetTauschTerminRaum(true);
      TVELVertretung* const Early =
          B.Change(MathWed, At(Day + 2, u"08:50"), At(Day + 2, u"09:35"), {}, {B.Class(u"5a")});
      Early->SetVertretungsmerkmal(TVELVertretungsmerkmal::vmVorgezogen);
      Early->SetVertretungslehrermerkmal(TVELVertretungslehrermerkmal::vlmKein);
      B.Change(nullptr, At(Day + 4, u"08:00"), At(Day + 4, u"08:45"), {B.Teacher(u"NEU")})
          ->SetVertretungslehrermerkmal(TVELVertretungslehrermerkmal::vlmZusaetzlich);
      // A supervision substitution, a room change, an additional lesson.
      B.Change<TVELAufsichtsVertretung>(Yard, At(Day + 1, u"09:35"), At(Day + 1, u"09:55"),
                                        {B.Teacher(u"KOL")});
      B.Change<TVELRaumaenderung>(MathMon, At(Day, u"08:00"), At(Day, u"08:45"), {B.Room(u"R9")});
      TVELZusatzunterricht* const Extra =
          B.Change<TVELZusatzunterricht>(nullptr, At(Day + 3, u"08:00"), At(Day + 3, u"08:45"),
                                         {B.Teacher(u"NEU"), B.Room(u"R3")}, {B.Teacher(u"MUE")});
      Extra->Original().Add(B.Class(u"7c"));
      Extra->Original().Add(Anna);
      Extra->SetNeuesFach(B.Subject(u"MU"));
      // Messages for all classes, all teachers, both, and named objects.
      B.Change<TVELMitteilung>(nullptr, Day, Day + 1)->SetAlleKlassen(true);
      B.Change<TVELMitteilung>(nullptr, Day + 1, Day + 2)->SetAlleLehrer(true);
      TVELMitteilung* const Both =
          B.Change<TVELMitteilung>(nullptr, Day + 2, Day + 3, {B.Class(u"5a"), B.Teacher(u"SCH")});
      Both->SetAlleKlassen(true);
      Both->SetAlleLehrer(true);
      B.Change<TVELMitteilung>(nullptr, At(Day + 3, u"10:00"), At(Day + 3, u"11:00"),
                               {B.Room(u"R1"), Anna, B.Resource(u"Beamer")});
      // An assignment kept among the changes.
      TTesselDataPtr<TVELZuweisung> Assignment = TVELZuweisung::Create(&P);
      Assignment->SetATermin(EnglishTue);
      Assignment->SetStart(At(Day + 1, u"08:50"));
      Assignment->SetEnde(At(Day + 1, u"09:35"));
      Assignment->Neu().Add(B.Class(u"6b"));
      P.Aenderungen().Add(Assignment.release());
      // Assignments of the plan's own list, two of one lesson on one day.
      B.Change<TVELZuweisung>(EnglishTue, At(Day + 1, u"08:50"), At(Day + 1, u"09:35"),
                              {B.Teacher(u"NEU")});
      B.Change<TVELZuweisung>(EnglishTue, At(Day + 1, u"09:00"), At(Day + 1, u"09:35"),
                              {B.Teacher(u"SCH")});
      B.Change<TVELZuweisung>(MathMon, Day, Day + 5, {B.Room(u"R9")});
      // Lessons moved away: by the feature and by the gap's reason.
      TVELVertretung* const Away =
          B.Change(Week == 1 ? MathWed : ChoirThu, At(Day + 2, u"08:50"), At(Day + 3, u"10:40"));
      if (Week == 1) {
        Away->SetVertretungsmerkmal(TVELVertretungsmerkmal::vmWeggezogen);
      } else {
        Away->SetFehlstellengrund(TVELFehlstellengrund::vaWeggezogen);
      }
    }
    // Absences of a teacher, a class and a room.
    B.TeacherAbsence(u"KOL", At(Mon + 1, u"08:00"), At(Mon + 1, u"12:00"));
    B.ClassAbsence(u"5a", Mon + 9, Mon + 10);
    B.RoomAbsence(u"R1", At(Mon + 14, u"08:00"), At(Mon + 16, u"09:00"));
    // Begun the week before the ones asked and running into them.
    B.Change<TVELMitteilung>(nullptr, Mon - 5, Mon + 2, {B.Teacher(u"MUE"), B.Class(u"6b")});
  }

  // Every object a change can name.
  std::vector<TVELPlanobjekt*> Objects() const {
    std::vector<TVELPlanobjekt*> Result;
    TVELPlan& P = B.Plan();
    for (const TTesselDataList* List : {static_cast<const TTesselDataList*>(&P.Klassen()),
                                        static_cast<const TTesselDataList*>(&P.Lehrer()),
                                        static_cast<const TTesselDataList*>(&P.Raeume()),
                                        static_cast<const TTesselDataList*>(&P.Faecher()),
                                        static_cast<const TTesselDataList*>(&P.Schueler()),
                                        static_cast<const TTesselDataList*>(&P.Ressourcen())}) {
      for (TTesselDataObject* Item : *List) {
        Result.push_back(static_cast<TVELPlanobjekt*>(Item));
      }
    }
    return Result;
  }

  // The changes of the object over the span, with and without the index.
  std::vector<const TTesselDataObject*> Changes(const TTesselDataObject* AnObject,
                                                TVELDateTime AStart, TVELDateTime AEnde,
                                                TVELDateTime ALaengste,
                                                const TVELAenderungsindex* AnIndex) const {
    TTesselDataPtr<TVELAenderungsliste> List = TVELAenderungsliste::Create(nullptr, false);
    const bool Any =
        GetObjektAenderungen(B.Plan(), AnObject, *List, AStart, AEnde, ALaengste, AnIndex);
    EXPECT_EQ(Any, List->Count() > 0);
    std::vector<const TTesselDataObject*> Result;
    for (const TTesselDataObject* Item : *List) {
      Result.push_back(Item);
    }
    return Result;
  }

  // Every object's changes through the index are those of the walk; returns
  // how many were found in all, so that a test can tell it looked at some.
  std::size_t ExpectSameChanges(const TVELAenderungsindex& AnIndex) const {
    struct TSpan {
      TVELDateTime Start, Ende, Laengste;
    };
    const TSpan Spans[] = {
        {Mon, Mon + 7, -1},
        {Mon - 7, Mon + 21, -1},
        {Mon + 1, Mon + 2, -1},
        {At(Mon + 3, u"08:00"), At(Mon + 3, u"08:45"), -1},
        {Mon + 7, Mon + 14, 0.5}, // too short a duration: the long message is not reached
        {Ymd(2026, 12, 1), Ymd(2026, 12, 8), -1},
    };
    std::size_t Found = 0;
    for (TVELPlanobjekt* const Object : Objects()) {
      for (const TSpan& S : Spans) {
        SCOPED_TRACE(testing::Message() << ToUtf8(Object->Kuerzel()) << " from " << S.Start);
        const auto Walked = Changes(Object, S.Start, S.Ende, S.Laengste, nullptr);
        EXPECT_EQ(Changes(Object, S.Start, S.Ende, S.Laengste, &AnIndex), Walked);
        Found += Walked.size();
      }
    }
    EXPECT_TRUE(Changes(nullptr, Mon, Mon + 7, -1, &AnIndex).empty());
    return Found;
  }

  // What the lessons' look-ups found, in all.
  struct TFound {
    std::size_t Changes = 0;
    std::size_t MovedAway = 0;
    std::size_t Absences = 0;
    std::size_t Assigned = 0;
    std::size_t Unassigned = 0;
  };

  // Whether a change or an assignment names a lesson is what the index
  // says. Every lesson's changes, assignment and moving away, over each day
  // of the weeks and over wider spans, are those of the walks, whether the
  // longest duration is the plan's, too short or longer; so is the
  // assignment found with the starts of the plan's assignments, also for
  // spans of no length or reversed bounds. The changes and absences
  // gathered into a vector are those gathered into a list.
  TFound ExpectSameLessonChanges(const TVELAenderungsindex& AnIndex) const {
    const TVELZuweisungsstarts Starts(B.Plan());
    EXPECT_EQ(Starts.Laengste(), GetLaengsteAenderungsdauer(B.Plan().Zuweisungen()));
    const TVELDate Today = Mon;
    TFound Found;
    for (TTesselDataObject* EventItem : B.Plan().Veranstaltungen()) {
      for (TTesselDataObject* LessonItem : static_cast<TVELVeranstaltung*>(EventItem)->Termine()) {
        const auto* const Lesson = static_cast<const TVELTermin*>(LessonItem);
        const auto Names = [Lesson](const TTesselDataList& AList) {
          for (const TTesselDataObject* Item : AList) {
            if (static_cast<const TVELAenderung*>(Item)->ATermin() == Lesson) {
              return true;
            }
          }
          return false;
        };
        const bool Assigned = Names(B.Plan().Zuweisungen());
        EXPECT_EQ(AnIndex.HasTerminKandidaten(Lesson), Names(B.Plan().Aenderungen()));
        EXPECT_EQ(AnIndex.HasZuweisungsKandidaten(Lesson), Assigned);
        Found.Assigned += Assigned ? 1 : 0;
        Found.Unassigned += Assigned ? 0 : 1;
        for (int Day = -7; Day < 21; ++Day) {
          for (const TVELDateTime Laengste : {-1.0, 0.5, 30.0}) {
            const TVELDateTime Start = At(Mon + Day, u"08:00");
            const TVELDateTime Ende = Day % 7 == 6 ? Start + 14 : At(Mon + Day, u"10:40");
            for (const TVELDateTime To : {Ende, Start, Start - 1}) {
              SCOPED_TRACE(testing::Message()
                           << "day " << Day << " longest " << Laengste << " to " << To);
              for (const bool Public : {false, true}) {
                TTesselDataPtr<TVELAenderungsliste> Walked =
                    TVELAenderungsliste::Create(nullptr, false);
                const bool Any = GetTerminAenderungen(Lesson, *Walked, Public, Start, To, Laengste,
                                                      &Today, nullptr);
                EXPECT_EQ(Any, Walked->Count() > 0);
                TTesselDataPtr<TVELAenderungsliste> Indexed =
                    TVELAenderungsliste::Create(nullptr, false);
                EXPECT_EQ(GetTerminAenderungen(Lesson, *Indexed, Public, Start, To, Laengste,
                                               &Today, &AnIndex),
                          Any);
                EXPECT_EQ(Items(*Indexed), Items(*Walked));
                std::vector<TVELAenderung*> Gathered;
                EXPECT_EQ(GetTerminAenderungen(Lesson, Gathered, Public, Start, To, Laengste,
                                               &Today, &AnIndex),
                          Any);
                EXPECT_EQ(std::vector<const TTesselDataObject*>(Gathered.begin(), Gathered.end()),
                          Items(*Walked));
                Gathered.clear();
                GetTerminAenderungen(Lesson, Gathered, Public, Start, To, Laengste, &Today,
                                     nullptr);
                EXPECT_EQ(std::vector<const TTesselDataObject*>(Gathered.begin(), Gathered.end()),
                          Items(*Walked));
                Found.Changes += Gathered.size();

                TTesselDataPtr<TVELFehlzeitenliste> Absences =
                    TVELFehlzeitenliste::Create(nullptr, false);
                std::vector<TVELFehlzeit*> Kept;
                EXPECT_EQ(GetTerminFehlzeiten(Lesson, nullptr, Public, Kept, Start, To),
                          GetTerminFehlzeiten(Lesson, nullptr, Public, *Absences, Start, To));
                EXPECT_EQ(std::vector<const TTesselDataObject*>(Kept.begin(), Kept.end()),
                          Items(*Absences));
                Found.Absences += Kept.size();
              }
              const bool Away = IsTerminWeggezogen(Lesson, Start, To, Laengste);
              EXPECT_EQ(IsTerminWeggezogen(Lesson, Start, To, Laengste, &AnIndex), Away);
              Found.MovedAway += Away ? 1 : 0;
              const TVELZuweisung* const Assignment =
                  FindTerminZuweisung(Lesson, Start, To, Laengste, nullptr);
              EXPECT_EQ(FindTerminZuweisung(Lesson, Start, To, Laengste, &AnIndex), Assignment);
              EXPECT_EQ(FindTerminZuweisung(Lesson, Start, To, Laengste, nullptr, &Starts),
                        Assignment);
              Found.Changes += Assignment != nullptr ? 1 : 0;
            }
          }
        }
      }
    }
    return Found;
  }

  static std::vector<const TTesselDataObject*> Items(const TTesselDataList& AList) {
    std::vector<const TTesselDataObject*> Result;
    for (const TTesselDataObject* Item : AList) {
      Result.push_back(Item);
    }
    return Result;
  }

  mutable TPlanBuilder B;
};

TEST_F(VELAenderungsindexTest, EveryObjectFindsTheSameChangesInTheSameOrder) {
  const TVELAenderungsindex Index(B.Plan());
  EXPECT_TRUE(Index.Passt(B.Plan()));
  EXPECT_GT(ExpectSameChanges(Index), 0U);
}

TEST_F(VELAenderungsindexTest, EveryLessonFindsTheSameChangesAndAssignment) {
  const TVELAenderungsindex Index(B.Plan());
  const TFound Found = ExpectSameLessonChanges(Index);
  EXPECT_GT(Found.Changes, 0U);
  EXPECT_GT(Found.MovedAway, 0U);
  EXPECT_GT(Found.Absences, 0U);
  EXPECT_GT(Found.Assigned, 0U);
  EXPECT_GT(Found.Unassigned, 0U);
}

TEST_F(VELAenderungsindexTest, ChangesOutOfStartOrderAreFoundAsTheWalkFindsThem) {
  // A start moved after the change entered the sorted list: the walk's stop
  // at the first later start comes earlier than the order would say.
  TVELAenderungsliste& List = B.Plan().Aenderungen();
  List.GetItem(2)->SetStart(Mon + 30);
  List.GetItem(List.Count() / 2)->SetStart(Mon - 3);
  ASSERT_GT(List.GetItem(2)->Start(), List.GetItem(3)->Start());
  TVELZuweisungsliste& Assignments = B.Plan().Zuweisungen();
  Assignments.GetItem(1)->SetStart(Mon + 30);
  Assignments.GetItem(Assignments.Count() - 2)->SetStart(Mon - 10);
  ASSERT_GT(Assignments.GetItem(1)->Start(), Assignments.GetItem(2)->Start());
  const TVELAenderungsindex Index(B.Plan());
  EXPECT_GT(ExpectSameChanges(Index), 0U);
  const TFound Found = ExpectSameLessonChanges(Index);
  EXPECT_GT(Found.Changes, 0U);
  EXPECT_GT(Found.MovedAway, 0U);
}

TEST_F(VELAenderungsindexTest, AnIndexOfAnotherStateOrPlanIsNotUsed) {
  const TVELAenderungsindex Index(B.Plan());
  // A change added after the index was made is still found.
  TVELMitteilung* const Later =
      B.Change<TVELMitteilung>(nullptr, Mon + 1, Mon + 2, {B.Teacher(u"NEU")});
  EXPECT_FALSE(Index.Passt(B.Plan()));
  const auto Found = Changes(B.Teacher(u"NEU"), Mon, Mon + 7, -1, &Index);
  EXPECT_NE(std::find(Found.begin(), Found.end(), Later), Found.end());
  EXPECT_EQ(Found, Changes(B.Teacher(u"NEU"), Mon, Mon + 7, -1, nullptr));

  TPlanBuilder Other;
  EXPECT_FALSE(Index.Passt(Other.Plan()));
  const TVELAenderungsindex Empty(Other.Plan());
  EXPECT_TRUE(Empty.Passt(Other.Plan()));
  EXPECT_TRUE(Changes(B.Teacher(u"NEU"), Mon, Mon + 7, -1, &Empty) ==
              Changes(B.Teacher(u"NEU"), Mon, Mon + 7, -1, nullptr));

  // An assignment added after the index was made is found too.
  const TVELAenderungsindex Fresh(B.Plan());
  auto* const Event = static_cast<TVELVeranstaltung*>(B.Plan().Veranstaltungen().GetItem(0));
  TVELTermin* const Lesson = Event->Termine().GetItem(0);
  TVELZuweisung* const Added = B.Change<TVELZuweisung>(Lesson, Mon + 40, Mon + 41);
  EXPECT_FALSE(Fresh.Passt(B.Plan()));
  EXPECT_EQ(FindTerminZuweisung(Lesson, Mon + 40, Mon + 41, -1, &Fresh), Added);
  // Starts read before it was added, and those of another plan, skip nothing.
  const TVELZuweisungsstarts Before(B.Plan());
  TVELZuweisung* const Last = B.Change<TVELZuweisung>(Lesson, Mon + 50, Mon + 51);
  EXPECT_EQ(FindTerminZuweisung(Lesson, Mon + 50, Mon + 51, -1, nullptr, &Before), Last);
  const TVELZuweisungsstarts OtherStarts(Other.Plan());
  EXPECT_EQ(FindTerminZuweisung(Lesson, Mon + 50, Mon + 51, -1, nullptr, &OtherStarts), Last);
}

TEST_F(VELAenderungsindexTest, EntriesCollectedWithTheIndexAreThoseWithout) {
  const TVELAenderungsindex Index(B.Plan());
  struct TEntry {
    TVELDateTime Start, Finish;
    const TVELTermin* Lesson;
    const TVELAenderung* Change;
    const TVELZuweisung* Assignment;
    bool Shadow;
    std::vector<const TTesselDataObject*> Classes;
    bool operator==(const TEntry&) const = default;
  };
  const auto Collect = [this](TVELPlanobjekt* AnObject, bool APublic, bool ACompressWeeks,
                              const TVELEintragOptionen& AnOptions) {
    TVELPlanEintragListe List(true);
    TVELVisitedSet Visited;
    CollectPlaneintraege(B.Plan(), AnObject, true, APublic, Mon - 7, Mon + 21, List, &Visited,
                         false, MaxPlaneintraege, ACompressWeeks, false, -1, -1, &AnOptions);
    std::vector<TEntry> Result;
    for (std::int32_t I = 0; I < List.Count(); ++I) {
      const TVELPlaneintrag& E = *List.GetItem(I);
      Result.push_back({E.Start(), E.Finish(), E.Termin(), E.Aenderung(), E.Zuweisung(), E.Shadow(),
                        Items(E.Klassen())});
    }
    return Result;
  };
  // Integrating classes gathered for another plan: the cells walk all the
  // plan's classes.
  TPlanBuilder Other;
  const TVELIntegrierendeKlassen OthersClasses(Other.Plan());
  const TVELZuweisungsstarts Starts(B.Plan());
  std::vector<TVELPlanobjekt*> Owners = Objects();
  Owners.push_back(nullptr); // the plan as a whole
  std::size_t Count = 0;
  std::size_t Shadows = 0;
  std::size_t Assigned = 0;
  std::size_t Integrated = 0;
  for (const bool Integrate : {false, true}) {
    TVELEintragOptionen Plain{.IntegriereKlassen = Integrate, .Heute = Mon};
    Plain.IntegrierendeKlassen = &OthersClasses;
    TVELEintragOptionen Indexed{.IntegriereKlassen = Integrate, .Heute = Mon};
    Indexed.Aenderungsindex = &Index;
    Indexed.Zuweisungsstarts = &Starts;
    for (TVELPlanobjekt* const Object : Owners) {
      for (const bool Public : {false, true}) {
        for (const bool Compress : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << (Object != nullptr ? ToUtf8(Object->Kuerzel()) : "plan")
                       << (Public ? " public" : "") << (Compress ? " compressed" : "")
                       << (Integrate ? " integrating" : ""));
          const std::vector<TEntry> Walked = Collect(Object, Public, Compress, Plain);
          EXPECT_EQ(Collect(Object, Public, Compress, Indexed), Walked);
          Count += Walked.size();
          for (const TEntry& E : Walked) {
            Shadows += E.Shadow ? 1 : 0;
            Assigned += E.Assignment != nullptr && E.Change == nullptr ? 1 : 0;
            Integrated += std::count(E.Classes.begin(), E.Classes.end(), B.Class(u"5a-F"));
          }
        }
      }
    }
  }
  EXPECT_GT(Count, 0U);
  EXPECT_GT(Shadows, 0U);
  EXPECT_GT(Assigned, 0U);
  EXPECT_GT(Integrated, 0U);
}

} // namespace
} // namespace velora::modeltest
