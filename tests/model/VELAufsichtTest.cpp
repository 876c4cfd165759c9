/*
 * Checks of a supervision: its saved form, its weekday rule, and its links to the area that holds
 * it and the teacher it names. The golden test builds a storage of its own, because it saves and
 * reloads a whole document; the others work on the fixture's plan. A supervision finds its area
 * through the list that holds it, while its teacher is a plain reference set from outside.
 */
#include "AppointmentTestSupport.h"

namespace velora::modeltest {
namespace {

const TGUID SupervisionID = StringToGUID(u"{7C300000-0000-0000-0000-000000000001}");
const TGUID TeacherID = StringToGUID(u"{7C300000-0000-0000-0000-000000000002}");

class VELAufsichtTest : public AppointmentTest {
protected:
  // The area's list takes the supervision over, so the returned pointer is borrowed and ends with
  // its removal from the area.
  TVELAufsicht* AddSupervision(TVELAufsichtsbereich& AnArea) {
    auto Supervision = TVELAufsicht::Create(Plan.get());
    TVELAufsicht* Result = Supervision.get();
    AnArea.Aufsichten().Add(Supervision.release());
    return Result;
  }
};

TEST_F(VELAufsichtTest, GoldenXMLOfASupervision) {
  auto Storage = TTestModelStorage::Create();
  auto Teacher = TVELLehrer::Create(Storage.get(), TeacherID);
  Teacher->SetKuerzel(u"A");
  auto Supervision = TVELAufsicht::Create(Storage.get(), SupervisionID);
  Supervision->SetWochentag(TVELDay::velWednesday);
  Supervision->SetLehrer(Teacher.get());
  Storage->Masters->Add(Teacher.release());
  Storage->Items->Add(Supervision.release());
  Storage->ClearStamps();
  const std::string XML = SavedXML(*Storage);
  // The teacher is written as class and ID alone, its data being saved under Masters. Wednesday
  // becomes 3.
  EXPECT_NE(XML.find(R"(      <Item Class="Supervision" ID="{7C300000-0000-0000-0000-000000000001}">
        <CID />
        <Weekday>3</Weekday>
        <Teacher Class="Teacher" ID="{7C300000-0000-0000-0000-000000000002}" />
      </Item>
)"),
            std::string::npos)
      << XML;
  auto Copy = TTestModelStorage::Create();
  LoadXML(*Copy, XML);
  const auto* Read = dynamic_cast<const TVELAufsicht*>(Copy->Items->GetItem(0));
  ASSERT_NE(Read, nullptr);
  // Compares addresses: the stored ID must lead to the very teacher that the copy loaded.
  EXPECT_EQ(Read->Lehrer(), Copy->Masters->GetItem(0));
}

TEST_F(VELAufsichtTest, ReoccurFollowsTheStoredWeekday) {
  auto* Area = AddTo<TVELAufsichtsbereich>(Plan->Aufsichtsbereiche(), u"Hof");
  TVELAufsicht* Supervision = AddSupervision(*Area);
  Supervision->SetAltWochentag(TVELDay::velMonday);
  Plan->SetAlternativeTiming(true);
  // The alternative weekday is set and alternative timing is on, yet Reoccur stays false until the
  // ordinary weekday is set.
  EXPECT_FALSE(Supervision->Reoccur());
  Supervision->SetWochentag(TVELDay::velFriday);
  EXPECT_TRUE(Supervision->Reoccur());
  EXPECT_EQ(Supervision->Aufsichtsbereich(), Area);
  EXPECT_EQ(Supervision->GetDisplayName(), u"Aufsicht: Hof");
}

TEST_F(VELAufsichtTest, ASupervisionOutsideAnAreaHasNoAreaAndNoFrame) {
  auto Supervision = TVELAufsicht::Create(Plan.get());
  EXPECT_EQ(Supervision->Aufsichtsbereich(), nullptr);
  EXPECT_EQ(Supervision->Zeitrahmen(), nullptr);
}

TEST_F(VELAufsichtTest, FreeingLeavesTheTeachersListUnlessThePlanIsCleared) {
  TVELLehrer* Teacher = AddTeacher(u"A");
  auto* Area = AddTo<TVELAufsichtsbereich>(Plan->Aufsichtsbereiche(), u"Hof");
  TVELAufsicht* Supervision = AddSupervision(*Area);
  const std::int64_t Before = Changes();
  Supervision->SetLehrer(Teacher);
  Supervision->SetLehrer(Teacher);
  // Setting the same teacher twice counts as one change.
  EXPECT_EQ(Changes(), Before + 1);
  Teacher->Aufsichten().Add(Supervision);
  // The area's list owns the supervision, so removing it frees it. The teacher's list must drop
  // its entry by then, and Supervision is dangling from here on.
  Area->Aufsichten().Remove(Supervision);
  EXPECT_TRUE(Teacher->Aufsichten().IsEmpty());
}

} // namespace
} // namespace velora::modeltest
