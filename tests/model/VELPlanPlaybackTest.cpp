// Freeing objects of a rich plan locally, with the change log on, and playing
// the log back on a copy of the plan: the copy's releases run as the
// origin's did, so both plans end in the same bytes with no reference left
// to a freed object.
#include "PlanTestSupport.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "foundation/TesselSysDates.h"
#include "model/VELPlanScan.h"

#include <functional>
#include <string>
#include <vector>

namespace velora::modeltest {
namespace {

// Both sides stamp their changes at the same moment, so that the saved
// forms can be compared byte for byte.
class TStillClock final : public TTesselClock {
public:
  std::int64_t UtcMilliseconds() const override { return 1765000000000; }
};

class VELPlanPlaybackTest : public ModelTest {
protected:
  VELPlanPlaybackTest() { SetClock(&Clock); }
  ~VELPlanPlaybackTest() override { SetClock(nullptr); }

  // A rich plan, a copy of it through the binary form, the edit made on the
  // plan with its log on, the log played back on the copy by the same user.
  void ExpectSameAfterPlayback(const std::function<void(TVELPlan&, const TRichPlan&)>& AnEdit) {
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    const TRichPlan R = BuildRichPlan(*Plan);
    Plan->SortLists();
    // A replayed operation stamps the user on what it changes; the sender's
    // list operations leave the stamps as they were. The same user from the
    // start, so that the stamps agree.
    std::vector<TTesselDataAbstractObject*> Nodes;
    ScanDataStorage(
        *Plan,
        [&Nodes](const TTesselDataAbstractObject& ANode) {
          Nodes.push_back(const_cast<TTesselDataAbstractObject*>(&ANode));
        },
        nullptr);
    for (TTesselDataAbstractObject* Node : Nodes) {
      Node->SetChangedBy(u"Client");
    }
    TTesselDataPtr<TVELPlan> Peer = TVELPlan::Create();
    LoadBinary(*Peer, SavedBinary(*Plan));
    ASSERT_EQ(SavedBinary(*Peer), SavedBinary(*Plan));
    Plan->ChangeLog().SetUserName(u"Client");
    Plan->ChangeLog().Activate();
    AnEdit(*Plan, R);
    ASSERT_FALSE(Plan->ChangeLog().IsEmpty());
    EXPECT_EQ(AuditText(*Plan), "");
    ASSERT_TRUE(Peer->Playback(Plan->ChangeLog(), u"Client"));
    EXPECT_EQ(AuditText(*Peer), "");
    EXPECT_EQ(Peer->HeldObjectCount(), Plan->HeldObjectCount());
    // The same plan, byte for byte, but for the count of changes each side made.
    Peer->SetFileVersion(Plan->FileVersion());
    EXPECT_EQ(SavedBinary(*Peer), SavedBinary(*Plan));
    const std::string PlanXML = SavedXML(*Plan);
    EXPECT_EQ(FirstDifference(SavedXML(*Peer), PlanXML), "");
  }

  TStillClock Clock;
};

// Removes the object from its owning list, which frees it with its releases.
void FreeObject(TTesselDataObject& AnObject) {
  static_cast<TTesselDataList*>(AnObject.Owner())->Remove(&AnObject);
}

TEST_F(VELPlanPlaybackTest, AFreedObjectLeavesTheSamePlanOnBothSides) {
  struct TCase {
    const char* Name;
    std::function<void(TVELPlan&, const TRichPlan&)> Edit;
  };
  const TCase Cases[] = {
      {"class",
       [](TVELPlan&, const TRichPlan& R) {
         FreeObject(*R.Klasse);
       }},
      {"teacher",
       [](TVELPlan&, const TRichPlan& R) {
         FreeObject(*R.Lehrer);
       }},
      {"room",
       [](TVELPlan&, const TRichPlan& R) {
         FreeObject(*R.Raum);
       }},
      {"subject",
       [](TVELPlan&, const TRichPlan& R) {
         FreeObject(*R.Fach);
       }},
      {"team",
       [](TVELPlan&, const TRichPlan& R) {
         FreeObject(*R.Team);
       }},
      {"time frame",
       [](TVELPlan&, const TRichPlan& R) {
         FreeObject(*R.Zeitrahmen);
       }},
      {"teacher's absence",
       [](TVELPlan&, const TRichPlan& R) {
         FreeObject(*R.Lehrerfehlzeit);
       }},
      {"class's absence",
       [](TVELPlan&, const TRichPlan& R) {
         FreeObject(*R.Klassenfehlzeit);
       }},
      {"teacher, then room, then class",
       [](TVELPlan&, const TRichPlan& R) {
         FreeObject(*R.Lehrer);
         FreeObject(*R.Raum);
         FreeObject(*R.Klasse);
       }},
      {"a change, then the class freed",
       [](TVELPlan&, const TRichPlan& R) {
         R.Partnerklasse->SetKuerzel(u"5c");
         FreeObject(*R.Klasse);
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ExpectSameAfterPlayback(Case.Edit);
  }
}

TEST_F(VELPlanPlaybackTest, AFreedKeyEntryLeavesTheSamePlanOnBothSides) {
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    SCOPED_TRACE(I);
    ExpectSameAfterPlayback(
        [I](TVELPlan& P, const TRichPlan&) { P.Verzeichnisse().Table(I).Delete(0); });
  }
}

} // namespace
} // namespace velora::modeltest
