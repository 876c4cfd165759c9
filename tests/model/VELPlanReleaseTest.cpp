#include "PlanTestSupport.h"

#include "dataobjects/TesselDataChangeLog.h"

#include <functional>
#include <string>

namespace velora::modeltest {
namespace {

class VELPlanReleaseTest : public ModelTest {};

// An object of the rich plan to free, and the list that owns it.
struct TFreeCase {
  const char* Name;
  std::function<TTesselDataObject*(const TRichPlan&)> Object;
};

// Removes the object from its owning list, which frees it with its releases.
void FreeObject(TTesselDataObject& AnObject) {
  auto* const Owner = static_cast<TTesselDataList*>(AnObject.Owner());
  Owner->Remove(&AnObject);
}

TEST_F(VELPlanReleaseTest, FreeingAnyObjectLeavesNoReferenceToItLocallyAndByPlayBack) {
  const TFreeCase Cases[] = {
      {"class",
       [](const TRichPlan& R) {
         return R.Klasse;
       }},
      {"teacher",
       [](const TRichPlan& R) {
         return R.Lehrer;
       }},
      {"room",
       [](const TRichPlan& R) {
         return R.Raum;
       }},
      {"subject",
       [](const TRichPlan& R) {
         return R.Fach;
       }},
      {"student",
       [](const TRichPlan& R) {
         return R.Schueler;
       }},
      {"team",
       [](const TRichPlan& R) {
         return R.Team;
       }},
      {"building",
       [](const TRichPlan& R) {
         return R.Gebaeude;
       }},
      {"time frame",
       [](const TRichPlan& R) {
         return R.Zeitrahmen;
       }},
      {"time window",
       [](const TRichPlan& R) {
         return R.Zeitraum;
       }},
      {"period",
       [](const TRichPlan& R) {
         return R.Teilperiode;
       }},
      {"lessons table",
       [](const TRichPlan& R) {
         return R.Stundentafel;
       }},
      {"supervision area",
       [](const TRichPlan& R) {
         return R.Aufsichtsbereich;
       }},
      {"resource",
       [](const TRichPlan& R) {
         return R.Ressource;
       }},
  };
  for (const TFreeCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    const TRichPlan R = BuildRichPlan(*Plan);
    Plan->SortLists();
    TTesselDataPtr<TVELPlan> Peer = TVELPlan::Create();
    LoadBinary(*Peer, SavedBinary(*Plan));
    Plan->ChangeLog().Activate();
    FreeObject(*Case.Object(R));
    EXPECT_EQ(AuditText(*Plan), "");
    ASSERT_TRUE(Peer->Playback(Plan->ChangeLog(), u"Client"));
    EXPECT_EQ(AuditText(*Peer), "");
    EXPECT_EQ(Peer->Klassen().Count(), Plan->Klassen().Count());
  }
}

TEST_F(VELPlanReleaseTest, FreeingAnyKeyEntryLeavesNoReferenceToIt) {
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    BuildRichPlan(*Plan);
    TVELSchluesselverzeichnis& Table = Plan->Verzeichnisse().Table(I);
    SCOPED_TRACE(ToUtf8(UString(Table.ItemDataClass().PublicClassName)));
    TTesselDataPtr<TVELPlan> Peer = TVELPlan::Create();
    LoadBinary(*Peer, SavedBinary(*Plan));
    Plan->ChangeLog().Activate();
    Table.Delete(0);
    EXPECT_EQ(AuditText(*Plan), "");
    ASSERT_TRUE(Peer->Playback(Plan->ChangeLog(), u"Client"));
    EXPECT_EQ(AuditText(*Peer), "");
  }
}

TEST_F(VELPlanReleaseTest, ClearingAPlanReleasesNothingAndJournalsNothing) {
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  BuildRichPlan(*Plan);
  Plan->ChangeLog().Activate();
  Plan->Clear();
  EXPECT_TRUE(Plan->ChangeLog().IsEmpty());
  EXPECT_EQ(AuditText(*Plan), "");
}

} // namespace
} // namespace velora::modeltest
