/*
 * Checks how the lessons of a plan are grouped into molecules. A lesson without a block id gets a
 * molecule of its own, and lessons with the same id share one. Atoms holds the lessons, Members
 * their teachers and classes, and Resources the rooms as well. Update() builds the groups from the
 * current data; after that, the tests change lists and expect the existing molecules to follow
 * without another Update().
 */
#include "PlanTestSupport.h"

namespace velora::modeltest {
namespace {

class VELMoleculeTest : public ModelTest {
protected:
  VELMoleculeTest() { Plan = TVELPlan::Create(); }

  TVELTermin* AddLesson(TVELVeranstaltung& AnEvent, UStringView ABlockID) {
    TVELTermin* const Lesson = AddTo<TVELTermin>(AnEvent.Termine(), *Plan);
    Lesson->SetBlockID(ABlockID);
    return Lesson;
  }

  TTesselDataPtr<TVELPlan> Plan;
};

TEST_F(VELMoleculeTest, LessonsWithoutBlockFormOneMoleculeEachAndSharedIdsOneTogether) {
  TVELLehrer* const A = AddMaster<TVELLehrer>(Plan->Lehrer(), *Plan, u"A");
  TVELLehrer* const B = AddMaster<TVELLehrer>(Plan->Lehrer(), *Plan, u"B");
  TVELRaum* const Room = AddMaster<TVELRaum>(Plan->Raeume(), *Plan, u"R");
  TVELVeranstaltung* const E1 = AddTo<TVELVeranstaltung>(Plan->Veranstaltungen(), *Plan);
  TVELTermin* const L1 = AddLesson(*E1, u"");
  TVELTermin* const L2 = AddLesson(*E1, u"");
  L1->Lehrer().Add(A);
  L2->Lehrer().Add(B);
  L2->Raeume().Add(Room);
  Plan->Molecules().Update();
  ASSERT_EQ(Plan->Molecules().Count(), 2);
  EXPECT_EQ(Plan->Molecules().GetItem(0)->Atoms, (std::vector<TVELTermin*>{L1}));
  EXPECT_EQ(Plan->Molecules().GetItem(1)->Members, (std::vector<TVELPlanobjekt*>{B}));
  // The room appears among the resources only, not among the members checked above.
  EXPECT_EQ(Plan->Molecules().GetItem(1)->Resources, (std::vector<TVELPlanobjekt*>{B, Room}));
  EXPECT_EQ(L1->TerminTag, -1);
  // Valid indices are 0 and 1 here, so 2 has to throw.
  EXPECT_THROW(Plan->Molecules().GetItem(2), EStringListError);

  // The same block id in both lessons: one molecule with both.
  L1->SetBlockID(u"X.1");
  L2->SetBlockID(u"X.1");
  Plan->Molecules().Update();
  ASSERT_EQ(Plan->Molecules().Count(), 1);
  EXPECT_EQ(Plan->Molecules().GetItem(0)->Atoms, (std::vector<TVELTermin*>{L1, L2}));
  EXPECT_EQ(Plan->Molecules().GetItem(0)->Members, (std::vector<TVELPlanobjekt*>{A, B}));
}

TEST_F(VELMoleculeTest, AFreedLessonOrTeacherLeavesEveryMolecule) {
  TVELLehrer* const A = AddMaster<TVELLehrer>(Plan->Lehrer(), *Plan, u"A");
  TVELVeranstaltung* const E1 = AddTo<TVELVeranstaltung>(Plan->Veranstaltungen(), *Plan);
  TVELTermin* const L1 = AddLesson(*E1, u"");
  TVELTermin* const L2 = AddLesson(*E1, u"");
  L1->Lehrer().Add(A);
  L2->Lehrer().Add(A);
  Plan->Molecules().Update();
  ASSERT_EQ(Plan->Molecules().Count(), 2);
  E1->Termine().Remove(L1);
  // The emptied molecule keeps its place, which is why the one with L2 is still found at index 1
  // below.
  EXPECT_TRUE(Plan->Molecules().GetItem(0)->Atoms.empty());
  Plan->Lehrer().Remove(A);
  EXPECT_TRUE(Plan->Molecules().GetItem(1)->Members.empty());
  EXPECT_EQ(Plan->Molecules().GetItem(1)->Atoms, (std::vector<TVELTermin*>{L2}));
}

TEST_F(VELMoleculeTest, TheEventsClassesGivenAnewReachTheMoleculesOfItsLessons) {
  TVELKlasse* const K1 = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"5a");
  TVELKlasse* const K2 = AddMaster<TVELKlasse>(Plan->Klassen(), *Plan, u"5b");
  TVELVeranstaltung* const E1 = AddTo<TVELVeranstaltung>(Plan->Veranstaltungen(), *Plan);
  AddLesson(*E1, u"X.1");
  AddLesson(*E1, u"X.1");
  E1->Klassen().Add(K1);
  Plan->Molecules().Update();
  ASSERT_EQ(Plan->Molecules().Count(), 1);
  // The class belongs to the event, not to a single lesson. Both lessons bring it in, yet it is
  // listed once.
  EXPECT_EQ(Plan->Molecules().GetItem(0)->Members, (std::vector<TVELPlanobjekt*>{K1}));
  TTesselDataPtr<TVELKlassenliste> Classes = TVELKlassenliste::Create(nullptr, false);
  Classes->Add(K2);
  // No Update() follows: replacing the event's classes has to swap K1 for K2 in the molecule by
  // itself.
  E1->SetKlassen(*Classes);
  ASSERT_EQ(Plan->Molecules().Count(), 1);
  EXPECT_EQ(Plan->Molecules().GetItem(0)->Members, (std::vector<TVELPlanobjekt*>{K2}));
}

TEST_F(VELMoleculeTest, ANewLessonThatGainsATeacherGetsAMoleculeUnlessLocked) {
  TVELLehrer* const A = AddMaster<TVELLehrer>(Plan->Lehrer(), *Plan, u"A");
  TVELVeranstaltung* const E1 = AddTo<TVELVeranstaltung>(Plan->Veranstaltungen(), *Plan);
  TVELTermin* const L1 = AddLesson(*E1, u"");
  // While this is set, giving a lesson its first teacher builds no molecule.
  Plan->Molecules().LockUpdate = true;
  L1->Lehrer().Add(A);
  EXPECT_EQ(Plan->Molecules().Count(), 0);
  Plan->Molecules().LockUpdate = false;
  TVELTermin* const L2 = AddLesson(*E1, u"");
  // Only L2 gets a molecule. Releasing the lock does not make up for L1, so the count is 1, not 2.
  L2->Lehrer().Add(A);
  ASSERT_EQ(Plan->Molecules().Count(), 1);
  EXPECT_EQ(L2->Molecule, Plan->Molecules().GetItem(0));
  // Reading builds them again.
  TTesselDataPtr<TVELPlan> Loaded = TVELPlan::Create();
  // Both lessons are saved, and loading groups them from scratch, so the loaded plan has two
  // molecules where this one has one.
  LoadXML(*Loaded, SavedXML(*Plan));
  EXPECT_EQ(Loaded->Molecules().Count(), 2);
}

} // namespace
} // namespace velora::modeltest
