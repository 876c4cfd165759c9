/*
 * Builds small plans in memory and checks the functions that bring plan data up to date: block
 * rings, lesson block ids, bands and levels of blocks, the lessons collected for a block, and list
 * sorting. Events that share a block id are linked through BlockNext into a closed ring. The
 * fixture turns those pointers into indices, so one comparison covers all links of the plan. Tests
 * add events and lessons first, then call the function under test; the order of adding matters,
 * because the expected indices rest on it. The last test saves a plan as XML, changes its release
 * number and loads it, so that the migrations run inside loading.
 */
#include "PlanTestSupport.h"

#include "model/VELBlock.h"
#include "model/VELMigration.h"
#include "model/VELTeam.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velora::modeltest {
namespace {

class VELMigrationTest : public ModelTest {
protected:
  // The plan keeps its events sorted; here they stay in the order the test
  // adds them, so that "plan order" is the order written down.
  VELMigrationTest() : Plan(TVELPlan::Create()) { Plan->Veranstaltungen().SetSorted(false); }

  // Links nothing by itself: a test that needs rings calls RebuildBlockRings afterwards or sets
  // BlockNext by hand. The lessons start without a block id, which is what lets a rebuild number
  // them.
  TVELVeranstaltung* Event(UStringView ABlockID = {}, int ALessons = 0) {
    TVELVeranstaltung* const Result = AddTo<TVELVeranstaltung>(Plan->Veranstaltungen(), *Plan);
    Result->SetBlockIdent(ABlockID);
    for (int I = 0; I < ALessons; ++I) {
      AddTo<TVELTermin>(Result->Termine(), *Plan);
    }
    return Result;
  }
  // Type and class may be left out, because the numbering and level tests need blocks that lack
  // one or the other.
  TVELBlock* Block(UStringView AName, TVELUnterrichtsart* AType = nullptr,
                   TVELKlasse* AClass = nullptr) {
    TVELBlock* const Result = AddTo<TVELBlock>(Plan->Blockungen(), *Plan);
    Result->SetName(AName);
    Result->SetArt(AType);
    Result->SetKlasse(AClass);
    return Result;
  }
  // Every event's BlockNext as an index into the plan's events (-1 for nil).
  std::vector<int> Links() const {
    // Each entry names the successor of the event at that position, so {1, 2, 0} is a closed ring
    // of three. An event that links to itself would show its own index, not -1.
    std::vector<int> Result;
    const TVELVeranstaltungsliste& Events = Plan->Veranstaltungen();
    for (std::int32_t I = 0; I < Events.Count(); ++I) {
      const TVELVeranstaltung* const Next = Events.GetVeranstaltung(I)->BlockNext();
      Result.push_back(Next != nullptr ? Events.IndexOf(Next) : -1);
    }
    return Result;
  }
  static std::vector<UString> LessonIDs(const TVELVeranstaltung& AnEvent) {
    std::vector<UString> Result;
    for (std::int32_t I = 0; I < AnEvent.Termine().Count(); ++I) {
      Result.push_back(AnEvent.Termine().GetItem(I)->BlockID());
    }
    return Result;
  }

  TTesselDataPtr<TVELPlan> Plan;
};

using Ids = std::vector<UString>;

TEST_F(VELMigrationTest, IndexOfBlockIDFindsTheFirstEventExactly) {
  Event(u"A");
  Event(u"B");
  Event(u"B");
  // Both events at index 1 and 2 match, and the lower index wins. The lookup is case-sensitive, so
  // "b" finds nothing.
  EXPECT_EQ(IndexOfBlockID(*Plan, u"B"), 1);
  EXPECT_EQ(IndexOfBlockID(*Plan, u"b"), -1);
  EXPECT_EQ(IndexOfBlockID(*Plan, u""), -1);
}

TEST_F(VELMigrationTest, RebuildingRingsLinksEventsInPlanOrderAndNumbersFreeLessons) {
  TVELVeranstaltung* const E1 = Event(u"B", 2);
  // Sits at index 1 between the events of B, so the ring has to pass over it instead of linking
  // neighbours.
  Event(u"", 1);
  TVELVeranstaltung* const E2 = Event(u"B", 1);
  TVELVeranstaltung* const E3 = Event(u"B", 3);
  // Only the first lesson of E3 is still free. The other two get a foreign prefix and the right
  // prefix with a number that does not fit the position, to show that neither is rewritten.
  E3->Termine().GetItem(1)->SetBlockID(u"X.4");
  E3->Termine().GetItem(2)->SetBlockID(u"B.7");
  RebuildBlockRings(*Plan);
  // Read as 0 -> 2 -> 3 -> 0, with nil for the event without a block. A free lesson gets its
  // position in its own event plus one, so numbering starts at B.1 again in each event of the
  // ring.
  EXPECT_EQ(Links(), (std::vector<int>{2, -1, 3, 0}));
  EXPECT_EQ(LessonIDs(*E1), (Ids{u"B.1", u"B.2"}));
  EXPECT_EQ(LessonIDs(*E2), (Ids{u"B.1"}));
  // A lesson that already carries a prefix keeps its id.
  EXPECT_EQ(LessonIDs(*E3), (Ids{u"B.1", u"X.4", u"B.7"}));
  EXPECT_EQ(LessonIDs(*Plan->Veranstaltungen().GetVeranstaltung(1)), (Ids{u""}));
}

TEST_F(VELMigrationTest, ResetClearsStaleLinksFirst) {
  TVELVeranstaltung* const E0 = Event(u"A");
  TVELVeranstaltung* const E1 = Event(u"");
  TVELVeranstaltung* const E2 = Event(u"A");
  // Links from a file that name the wrong events.
  E0->SetBlockNext(E1);
  E1->SetBlockNext(E0);
  E2->SetBlockNext(E2);
  // E1 has no block id, so its old link has to be cleared even though it joins no ring. Linking
  // only the events of A would leave 1 -> 0 in place.
  ResetBlockRings(*Plan);
  EXPECT_EQ(Links(), (std::vector<int>{2, -1, 0}));
}

TEST_F(VELMigrationTest, ChangingABlockIDMovesTheEventBetweenRings) {
  Event(u"B");
  Event(u"B");
  Event(u"B");
  Event(u"C");
  Event(u"C");
  RebuildBlockRings(*Plan);
  ASSERT_EQ(Links(), (std::vector<int>{1, 2, 0, 4, 3}));
  TVELVeranstaltung* const Moved = Plan->Veranstaltungen().GetVeranstaltung(1);
  // The lesson carries the old block's prefix, so the move below renumbers it without the force
  // flag.
  AddTo<TVELTermin>(Moved->Termine(), *Plan)->SetBlockID(u"B.1");
  // Expected afterwards: 0 -> 2 -> 0 closes the gap that event 1 leaves, and 3 -> 4 -> 1 -> 3
  // takes it in last, although its index is the lowest of the three.
  SetVeranstaltungBlockID(Moved, u"C", false);
  // B's other events still form a ring; the event joins C's behind its members.
  EXPECT_EQ(Links(), (std::vector<int>{2, 3, 0, 4, 1}));
  EXPECT_EQ(LessonIDs(*Moved), (Ids{u"C.1"}));
  // An empty id takes the event out of C without putting it into another ring: 4 points back to 3,
  // the event's own link becomes nil, and the lesson loses its C.1.
  SetVeranstaltungBlockID(Moved, u"", false);
  EXPECT_EQ(Links(), (std::vector<int>{2, -1, 0, 4, 3}));
  EXPECT_EQ(LessonIDs(*Moved), (Ids{u""}));
}

TEST_F(VELMigrationTest, RenumberingFollowsThePrefixOrTheForceFlag) {
  TVELVeranstaltung* const E = Event(u"B", 3);
  TVELTermin* const Own = E->Termine().GetItem(0);
  TVELTermin* const Foreign = E->Termine().GetItem(1);
  TVELTermin* const Plain = E->Termine().GetItem(2);
  Own->SetBlockID(u"B.9");
  Foreign->SetBlockID(u"X.1");
  for (TVELTermin* const Lesson : {Own, Foreign, Plain}) {
    // Without force, only a lesson whose prefix is the event's block id B is changed. The new
    // number comes from the position, not from the old id: B.9 on the first lesson becomes N.1.
    RenumberTerminBlockID(*Lesson, u"N", false);
  }
  EXPECT_EQ(LessonIDs(*E), (Ids{u"N.1", u"X.1", u""}));
  // Force overrides the foreign prefix. The lesson is the second of its event, hence N.2.
  RenumberTerminBlockID(*Foreign, u"N", true);
  RenumberTerminBlockID(*Plain, u"", true);
  EXPECT_EQ(LessonIDs(*E), (Ids{u"N.1", u"N.2", u""}));
  // Same id and no force: nothing changes, not even lessons out of step.
  Own->SetBlockID(u"");
  // The calls above changed lessons only, so the event itself still has the id B and this counts
  // as no change.
  SetVeranstaltungBlockID(E, u"B", false);
  EXPECT_EQ(LessonIDs(*E), (Ids{u"", u"N.2", u""}));
  // With force, the same id is enough to rewrite the lessons by position, whatever they held
  // before.
  SetVeranstaltungBlockID(E, u"B", true);
  EXPECT_EQ(LessonIDs(*E), (Ids{u"B.1", u"B.2", u"B.3"}));
  // A null event has to be accepted without effect.
  SetVeranstaltungBlockID(nullptr, u"B", true);
}

TEST_F(VELMigrationTest, BlocksAreNumberedByLessonType) {
  // The two types are held by these local pointers and are not added to a list of the plan, so
  // they must live until the numbering is done.
  TTesselDataPtr<TVELUnterrichtsart> GK = TVELUnterrichtsart::Create(Plan.get());
  TTesselDataPtr<TVELUnterrichtsart> LK = TVELUnterrichtsart::Create(Plan.get());
  TVELBlock* const B1 = Block(u"B1", GK.get());
  TVELBlock* const B2 = Block(u"B2", LK.get());
  TVELBlock* const B3 = Block(u"B3", GK.get());
  TVELBlock* const B4 = Block(u"B4", nullptr);
  TVELVeranstaltung* const InB2 = Event(u"B2");
  TVELVeranstaltung* const InB3 = Event(u"B3");
  TVELVeranstaltung* const Other = Event(u"b2");
  // Bands are handed out in the order in which a type first appears among the blocks: GK gets 1,
  // LK gets 2, B3 reuses 1, and the block without a type gets 3. Events then take the band of the
  // block whose name equals their block id.
  NumberBlocksByKursart(*Plan);
  EXPECT_EQ(B1->Band(), 1);
  EXPECT_EQ(B2->Band(), 2);
  EXPECT_EQ(B3->Band(), 1);
  EXPECT_EQ(B4->Band(), 3);
  EXPECT_EQ(InB2->Band(), 2);
  EXPECT_EQ(InB3->Band(), 1);
  // "b2" differs from "B2" in case only; it matches no block, so the band stays 0.
  EXPECT_EQ(Other->Band(), 0);
}

TEST_F(VELMigrationTest, BlockLevelsComeFromTheClass) {
  struct Case {
    const char16_t* Code;
    TVELKlassenstufe Level;
    std::int32_t Expected;
  };
  // A level other than 0 is copied from the class, even -1, and even if the code says otherwise:
  // 5b with level 7 gives 7. Level 0 falls back to the number in the code, so 12-13 gives 12. 5a
  // yields no level that way, and its block keeps the 4 it had before.
  const Case Cases[] = {
      {u"Q1", 12, 12}, {u"13b", 0, 13}, {u"11a", 0, 11},  {u"12-13", 0, 12},
      {u"5a", 0, 4},   {u"5b", 7, 7},   {u"13c", -1, -1},
  };
  std::vector<TVELBlock*> Kept;
  for (const Case& C : Cases) {
    TVELKlasse* const Klasse = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, C.Code);
    Klasse->SetStufe(C.Level);
    Kept.push_back(Block(C.Code, nullptr, Klasse));
    // No class in the table has level 4, so an unchanged block can be told from one that was given
    // a level.
    Kept.back()->SetStufe(4);
    // A block without a class follows each block that has one. FixBlockLevels has to remove these
    // seven of fourteen and leave the rest in their order.
    Block(u"ohne Klasse");
  }
  FixBlockLevels(*Plan);
  ASSERT_EQ(Plan->Blockungen().Count(), static_cast<std::int32_t>(std::size(Cases)));
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    EXPECT_EQ(Plan->Blockungen().GetItem(static_cast<std::int32_t>(I)), Kept[I]);
    EXPECT_EQ(Kept[I]->Stufe(), Cases[I].Expected) << ToUtf8(Cases[I].Code);
  }
}

TEST_F(VELMigrationTest, BlockLessonsFollowTheRingOrTheWholePlan) {
  TVELVeranstaltung* const E0 = Event(u"B", 2);
  Event(u"A", 2);
  TVELVeranstaltung* const E2 = Event(u"B", 3);
  TVELVeranstaltung* const Stray = Event(u"", 2);
  RebuildBlockRings(*Plan);
  Stray->Termine().GetItem(1)->SetBlockID(u"B.2"); // outside B's ring
  TVELTermin* const Lesson = E0->Termine().GetItem(1);
  TTesselDataPtr<TVELTerminliste> List = TVELTerminliste::Create(Plan.get(), false);
  // Set on purpose: the collected order has the given lesson first, and the call has to switch
  // sorting off to keep it there.
  List->SetSorted(true);
  CollectBlockTermine(Lesson, *List);
  // The lesson holds B.2 and its event belongs to B, so only the ring is searched. Stray's B.2 is
  // not found.
  ASSERT_EQ(List->Count(), 2);
  EXPECT_EQ(List->GetItem(0), Lesson);
  EXPECT_EQ(List->GetItem(1), E2->Termine().GetItem(1));
  EXPECT_FALSE(List->Sorted());

  // A prefix that is not the event's block id: every event is visited.
  Lesson->SetBlockID(u"X.1");
  E2->Termine().GetItem(0)->SetBlockID(u"X.1");
  Stray->Termine().GetItem(0)->SetBlockID(u"X.1");
  CollectBlockTermine(Lesson, *List);
  // The two results of the first call are gone: the list is emptied before it is filled. Behind
  // the lesson itself the matches follow in plan order.
  ASSERT_EQ(List->Count(), 3);
  EXPECT_EQ(List->GetItem(1), E2->Termine().GetItem(0));
  EXPECT_EQ(List->GetItem(2), Stray->Termine().GetItem(0));

  // A lesson of an event outside any block searches the whole plan.
  CollectBlockTermine(Stray->Termine().GetItem(1), *List);
  // E0's second lesson no longer counts, since it was changed to X.1 above; of the lessons with
  // B.2, only E2's is left besides Stray's own.
  ASSERT_EQ(List->Count(), 2);
  EXPECT_EQ(List->GetItem(1), E2->Termine().GetItem(1));
  // No partner left, no block id, no lesson.
  CollectBlockTermine(E0->Termine().GetItem(0), *List);
  // E0's first lesson holds B.1, and E2's counterpart was changed to X.1, so the lesson stands
  // alone.
  EXPECT_EQ(List->Count(), 1);
  E0->Termine().GetItem(0)->SetBlockID(u"");
  CollectBlockTermine(E0->Termine().GetItem(0), *List);
  EXPECT_EQ(List->Count(), 1);
  // A null lesson still empties the list instead of leaving the old result in it.
  CollectBlockTermine(nullptr, *List);
  EXPECT_EQ(List->Count(), 0);
}

TEST_F(VELMigrationTest, ABrokenRingIsWalkedAtMostOncePerEvent) {
  TVELVeranstaltung* const E0 = Event(u"B", 1);
  TVELVeranstaltung* const E1 = Event(u"B", 1);
  TVELVeranstaltung* const E2 = Event(u"B", 1);
  // These two raise the number of events to five. A walk limited only by that number would have
  // steps left to go round E1 and E2 again and collect their lessons twice.
  Event(u"", 0);
  Event(u"", 0);
  for (TVELVeranstaltung* const E : {E0, E1, E2}) {
    E->Termine().GetItem(0)->SetBlockID(u"B.1");
  }
  // E0 -> E1 -> E2 -> E1: the walk never comes back to E0.
  E0->SetBlockNext(E1);
  E1->SetBlockNext(E2);
  E2->SetBlockNext(E1);
  const std::vector<TVELTermin*> Found = GetBlockTermine(*E0->Termine().GetItem(0));
  // The lesson, then those of E1 and E2 once each.
  EXPECT_EQ(Found, (std::vector<TVELTermin*>{E0->Termine().GetItem(0), E1->Termine().GetItem(0),
                                             E2->Termine().GetItem(0)}));
}

TEST_F(VELMigrationTest, StudentListsSortByTheChosenKey) {
  TVELKlasse* const K5 = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"5a");
  TVELKlasse* const K6 = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"6a");
  TVELLehrer* const Tutor1 = AddMaster<TVELLehrer>(Plan->Lehrer(), *Plan, u"ZZ");
  TVELLehrer* const Tutor2 = AddMaster<TVELLehrer>(Plan->Lehrer(), *Plan, u"AA");
  struct Student {
    const char16_t *Code, *Surname;
    TVELKlasse* Klasse;
    TVELLehrer* Tutor;
    std::int32_t QuorinID;
  };
  const Student Students[] = {
      {u"S1", u"\u00D6zt\u00FCrk", K6, Tutor1, 30},
      {u"S2", u"berg", K5, Tutor2, 200},
      {u"S3", u"Zahn", K5, Tutor1, 4},
      {u"S4", u"Berg", K6, Tutor2, 1000},
  };
  TVELVeranstaltung* const E = Event();
  for (const Student& S : Students) {
    TVELSchueler* const Object = AddMaster<TVELSchueler>(Plan->Schueler(), *Plan, S.Code);
    Object->SetNachname(S.Surname);
    Object->SetKlasse(S.Klasse);
    Object->SetTutor(S.Tutor);
    Object->SetQuorinID(S.QuorinID);
    E->Schueler().Add(Object);
  }
  struct Case {
    std::int32_t Mode;
    bool Ascending;
    std::vector<UString> Expected;
  };
  // Mode 0 compares QuorinID as a number: 4, 30, 200, 1000. Compared as text, 1000 would come
  // first. Mode 2 goes by code, and mode 4 puts class 5a before 6a.
  const Case Cases[] = {
      // Names with class; German collation puts umlauts beside their base
      // letter and ignores case, and the class breaks the tie of the two Bergs.
      {1, true, {u"S2", u"S4", u"S1", u"S3"}}, {1, false, {u"S3", u"S1", u"S4", u"S2"}},
      {0, true, {u"S3", u"S1", u"S2", u"S4"}}, {2, false, {u"S4", u"S3", u"S2", u"S1"}},
      {3, true, {u"S2", u"S4", u"S1", u"S3"}}, {4, true, {u"S2", u"S3", u"S1", u"S4"}},
      {6, true, {u"S2", u"S4", u"S1", u"S3"}},
  };
  // The list is not reset between the cases, so each sort starts from the order the previous one
  // left.
  for (const Case& C : Cases) {
    SortSchuelerliste(E->Schueler(), C.Mode, C.Ascending);
    std::vector<UString> Codes;
    for (std::int32_t I = 0; I < E->Schueler().Count(); ++I) {
      Codes.push_back(E->Schueler().GetItem(I)->Kuerzel());
    }
    EXPECT_EQ(Codes, C.Expected) << C.Mode << (C.Ascending ? " up" : " down");
  }
}

TEST_F(VELMigrationTest, TeamCodesAndKindsLeadTheKeysOfMixedLists) {
  TVELTeam* const T1 = AddMaster<TVELTeam>(Plan->Teams(), *Plan, u"T1");
  TVELTeam* const T2 = AddMaster<TVELTeam>(Plan->Teams(), *Plan, u"T2");
  TVELLehrer* const Teacher = AddMaster<TVELLehrer>(Plan->Lehrer(), *Plan, u"A");
  Teacher->Teams().Add(T2);
  TVELKlasse* const Klasse = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"B");
  Klasse->SetTeam(T2);
  TVELRaum* const Room = AddMaster<TVELRaum>(Plan->Raeume(), *Plan, u"C");
  Room->Teams().Add(T1);
  TTesselDataPtr<TVELPlanobjektliste> List = TVELPlanobjektliste::Create(Plan.get(), false);
  // The order of adding differs from the expected one, and so does the order by code. Other has
  // the last code, Z, but comes first, because among the classes its team T1 goes before T2.
  List->Add(Room);
  List->Add(Teacher);
  List->Add(Klasse);
  TVELKlasse* const Other = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"Z");
  Other->SetTeam(T1);
  List->Add(Other);
  // Mode 5: the kind number first (class 1, teacher 2, room 3), then the teams.
  SortSchuelerliste(*List, 5, true);
  EXPECT_EQ(List->GetItem(0), Other);
  EXPECT_EQ(List->GetItem(1), Klasse);
  EXPECT_EQ(List->GetItem(2), Teacher);
  EXPECT_EQ(List->GetItem(3), Room);
}

// --- Migrations while loading ------------------------------------------------------------------

TEST_F(VELMigrationTest, OlderFilesGetRingsLessonIdsAndSortedStudents) {
  struct Case {
    const char* Release;
    bool Migrated, Sorted;
  };
  // Two separate limits are covered: 6.0.80 and 6.0.104 both get rings and lesson ids, but only
  // 6.0.80 gets its students sorted. 6.0.173 is the release that saving writes, and it gets
  // neither.
  const Case Cases[] = {
      {"6.0.80", true, true}, {"6.0.104", true, false}, {"6.0.173", false, false}};
  // RebuildBlockRings is not called here, so any ring or lesson id found later was made while
  // loading.
  TVELVeranstaltung* const E0 = Event(u"B", 1);
  Event(u"B", 1);
  // Added in descending order, so that Abel can only come first if loading sorted the students.
  for (const char16_t* const Name : {u"Zahn", u"Abel"}) {
    TVELSchueler* const S = AddMaster<TVELSchueler>(Plan->Schueler(), *Plan, Name);
    S->SetNachname(Name);
    E0->Schueler().Add(S);
  }
  const std::string Saved = SavedXML(*Plan);
  const std::string Current = "<DataformatRelease>6.0.173</DataformatRelease>";
  // The position stays valid for each case, because each one starts from a new copy of Saved. The
  // assertion below matters: std::string::replace throws if the position lies behind the end.
  const std::size_t At = Saved.find(Current);
  ASSERT_NE(At, std::string::npos);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Release);
    std::string Old = Saved;
    Old.replace(At, Current.size(),
                std::string("<DataformatRelease>") + C.Release + "</DataformatRelease>");
    TTesselDataPtr<TVELPlan> Loaded = TVELPlan::Create();
    LoadXML(*Loaded, Old);
    const TVELVeranstaltungsliste& Events = Loaded->Veranstaltungen();
    ASSERT_EQ(Events.Count(), 2);
    // The loaded list is sorted after the migrations; the event with the
    // students is the one saved first.
    const bool First = Events.GetVeranstaltung(0)->Schueler().Count() > 0;
    const TVELVeranstaltung* const L0 = Events.GetVeranstaltung(First ? 0 : 1);
    const TVELVeranstaltung* const L1 = Events.GetVeranstaltung(First ? 1 : 0);
    // For the current release this asks only that the two links are not both set.
    EXPECT_EQ(L0->BlockNext() == L1 && L1->BlockNext() == L0, C.Migrated);
    EXPECT_EQ(L0->Termine().GetItem(0)->BlockID(), C.Migrated ? u"B.1" : u"");
    ASSERT_EQ(L0->Schueler().Count(), 2);
    EXPECT_EQ(L0->Schueler().GetItem(0)->Kuerzel() == u"Abel", C.Sorted);
  }
}

} // namespace
} // namespace velora::modeltest
