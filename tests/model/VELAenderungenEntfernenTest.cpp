// Removing changes: cancelling resets what was decided, a removed
// substitution takes its mirrors with it, and a lesson that leaves the plan
// takes its changes along, locally and when the log is played back on a copy.
#include "PlanBuilder.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "foundation/TesselSysDates.h"
#include "model/VELAenderungenEntfernen.h"
#include "model/VELPlanScan.h"

#include <functional>
#include <string>
#include <vector>

namespace velora::modeltest {
namespace {

const TVELDate Mon = Ymd(2026, 9, 7);

// Both sides stamp their changes at the same moment, so that the saved forms
// compare byte for byte.
class TStillClock final : public TTesselClock {
public:
  std::int64_t UtcMilliseconds() const override { return 1765000000000; }
};

class VELAenderungenEntfernenTest : public ModelTest {
protected:
  VELAenderungenEntfernenTest() {
    SetClock(&Clock);
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29));
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}});
    Lesson = B.Lesson(
        *B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}}),
        TVELDay::velMonday, 0);
    Other = B.Lesson(
        *B.Event({.Subject = u"E", .Classes = {u"6b"}, .Teachers = {u"KOL"}, .Rooms = {u"R3"}}),
        TVELDay::velMonday, 1);
  }
  ~VELAenderungenEntfernenTest() override { SetClock(nullptr); }

  TVELPlan& Plan() const { return B.Plan(); }
  TVELVertretung* Substitution(TVELTermin* ALesson, TVELFehlstellengrund AGrund) {
    TVELVertretung* const V =
        B.Change(ALesson, At(Mon, u"08:00"), At(Mon, u"08:45"), {B.Teacher(u"SCH")});
    V->SetFehlstellengrund(AGrund);
    return V;
  }
  // A substitution with everything set that a cancel takes back.
  TVELVertretung* Decided(TVELTermin* ALesson, TVELFehlstellengrund AGrund) {
    TVELVertretung* const V = Substitution(ALesson, AGrund);
    V->SetVertretungsmerkmal(TVELVertretungsmerkmal::vmAenderung);
    V->SetVertretungslehrermerkmal(TVELVertretungslehrermerkmal::vlmZusaetzlich);
    V->SetNeuesFach(B.Subject(u"E"));
    V->SetNeuerTermin(Other);
    V->SetNeuesTerminDatum(Mon);
    V->SetInformation(u"i");
    V->SetBemerkung(u"b");
    V->SetMitteilung(u"m");
    V->SetVerrechneteStd(1);
    V->SetAenderungsstatus(TVELAenderungsStatus::aePublished);
    return V;
  }
  // By ID: a change that went is not reached.
  bool InPlan(const TGUID& AnID) const { return Plan().Aenderungen().Contains(AnID); }

  TStillClock Clock;
  TPlanBuilder B;
  TVELTermin* Lesson = nullptr;
  TVELTermin* Other = nullptr;
};

void ExpectCleared(const TVELVertretung& V) {
  EXPECT_EQ(V.Neu().Count(), 0);
  EXPECT_EQ(V.Vertretungsmerkmal(), TVELVertretungsmerkmal::vmKein);
  EXPECT_EQ(V.Vertretungslehrermerkmal(), TVELVertretungslehrermerkmal::vlmKein);
  EXPECT_EQ(V.NeuerTermin(), nullptr);
  EXPECT_EQ(V.NeuesTerminDatum(), 0);
  EXPECT_EQ(V.Information(), u"");
  EXPECT_EQ(V.Bemerkung(), u"");
  EXPECT_EQ(V.Mitteilung(), u"");
  EXPECT_EQ(V.VerrechneteStd(), 0);
  EXPECT_EQ(V.Aenderungsstatus(), TVELAenderungsStatus::aeOpen);
  EXPECT_EQ(V.SpiegelAenderung(), nullptr);
}

TEST_F(VELAenderungenEntfernenTest, CancellingKeepsTheNewSubjectOnlyForATeacherOrRoom) {
  struct TCase {
    const char* Name;
    std::function<const TTesselDataObject*(TPlanBuilder&)> Cancelled;
    bool KeepsSubject;
  };
  const TCase Cases[] = {
      {"everything", [](TPlanBuilder&) { return nullptr; }, false},
      {"the subject", [](TPlanBuilder& X) { return X.Subject(u"E"); }, false},
      {"a teacher", [](TPlanBuilder& X) { return X.Teacher(u"SCH"); }, true},
      {"a room", [](TPlanBuilder& X) { return X.Room(u"R1"); }, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TVELVertretung* const V = Decided(Lesson, TVELFehlstellengrund::vaLehrerFehlzeit);
    CancelAenderung(V, Case.Cancelled(B), nullptr);
    ExpectCleared(*V);
    EXPECT_EQ(V->NeuesFach() != nullptr, Case.KeepsSubject);
    EXPECT_EQ(V->ATermin(), Lesson);
    EXPECT_TRUE(InPlan(V->ID()));
  }
}

TEST_F(VELAenderungenEntfernenTest, ClearingEachKindResetsItsOwnFlags) {
  TVELAufsicht* const Yard = B.Supervision(u"Hof", u"MUE", TVELDay::velMonday, u"09:35", u"09:55");
  auto* const S = B.Change<TVELAufsichtsVertretung>(Yard, Mon, Mon + 1, {B.Teacher(u"SCH")});
  S->SetKeineVertretung(true);
  auto* const R = B.Change<TVELRaumaenderung>(Lesson, Mon, Mon + 1, {B.Room(u"R2")});
  R->SetEntfaellt(true);
  R->SetVertretungsentfall(AddMaster<TVELVertretungsentfall>(
      Plan().Verzeichnisse().Vertretungsentfaelle(), Plan(), u"X"));
  auto* const M = B.Change<TVELMitteilung>(nullptr, Mon, Mon + 1, {B.Class(u"5a")});
  M->SetMitteilung(u"Ausflug");
  for (TVELAenderung* const C : std::initializer_list<TVELAenderung*>{S, R, M}) {
    CancelAenderung(C, nullptr, nullptr);
    EXPECT_EQ(C->Neu().Count(), 0);
    EXPECT_EQ(C->Mitteilung(), u"");
    EXPECT_EQ(C->Vertretungsentfall(), nullptr);
    EXPECT_EQ(C->Aenderungsstatus(), TVELAenderungsStatus::aeOpen);
  }
  EXPECT_FALSE(S->KeineVertretung());
  EXPECT_FALSE(R->Entfaellt());
  CancelAenderung(nullptr, nullptr, nullptr);
}

TEST_F(VELAenderungenEntfernenTest, ARemovedSubstitutionTakesItsMirrorsAndResetsTheOneItMirrors) {
  // A moved lesson: the substitution of the lesson and its counterpart at the
  // new place point at each other; a second mirror points at the first too.
  TVELVertretung* const Moved = Decided(Lesson, TVELFehlstellengrund::vaVerschoben);
  TVELVertretung* const Counterpart = Decided(Other, TVELFehlstellengrund::vaLehrerFehlzeit);
  TVELVertretung* const Mirror = Substitution(Other, TVELFehlstellengrund::vaVerschoben);
  // Mirrors of another kind or gap reason stay.
  TVELVertretung* const Plain = Substitution(Other, TVELFehlstellengrund::vaLehrerFehlzeit);
  TVELMitteilung* const Note = B.Change<TVELMitteilung>(nullptr, Mon, Mon + 1);
  for (TVELAenderung* const C :
       std::initializer_list<TVELAenderung*>{Counterpart, Mirror, Plain, Note}) {
    C->SetSpiegelAenderung(Moved);
  }
  Moved->SetSpiegelAenderung(Counterpart);
  const TGUID MirrorID = Mirror->ID();
  const TGUID MovedID = Moved->ID();
  // A list of the caller's loses what goes before it is freed.
  auto Working = TVELAenderungsliste::Create(nullptr, false);
  Working->Add(Mirror);
  Working->Add(Plain);

  CancelAenderung(Moved, nullptr, Working.get());
  EXPECT_FALSE(InPlan(MirrorID));
  ASSERT_EQ(Working->Count(), 1);
  EXPECT_EQ(Working->GetItem(0), Plain);
  EXPECT_TRUE(InPlan(Plain->ID()));
  EXPECT_EQ(Plain->SpiegelAenderung(), Moved);
  EXPECT_EQ(Note->SpiegelAenderung(), Moved);
  ExpectCleared(*Moved);
  ExpectCleared(*Counterpart);
  EXPECT_EQ(Counterpart->ATermin(), Other);

  // Deleting it now: the plan lets go of it everywhere.
  DeleteAenderung(Moved);
  EXPECT_FALSE(InPlan(MovedID));
  EXPECT_EQ(Plain->SpiegelAenderung(), nullptr);
  EXPECT_EQ(Note->SpiegelAenderung(), nullptr);
  EXPECT_EQ(AuditText(Plan()), "");
}

TEST_F(VELAenderungenEntfernenTest, AGapKeepsItsMirrorButLosesItsAppointment) {
  TVELVertretung* const Gap = Decided(Lesson, TVELFehlstellengrund::vaFehlstelle);
  TVELVertretung* const Mirror = Decided(Other, TVELFehlstellengrund::vaLehrerFehlzeit);
  Gap->SetSpiegelAenderung(Mirror);
  CancelAenderung(Gap, nullptr, nullptr);
  EXPECT_EQ(Gap->ATermin(), nullptr);
  EXPECT_EQ(Gap->SpiegelAenderung(), nullptr);
  EXPECT_EQ(Mirror->Vertretungsmerkmal(), TVELVertretungsmerkmal::vmAenderung);
  EXPECT_EQ(Mirror->Neu().Count(), 1);

  // A moved-away lesson loses its gap reason, and keeps its appointment.
  TVELVertretung* const Away = Decided(Lesson, TVELFehlstellengrund::vaWeggezogen);
  CancelAenderung(Away, nullptr, nullptr);
  EXPECT_EQ(Away->Fehlstellengrund(), TVELFehlstellengrund::vaKein);
  EXPECT_EQ(Away->ATermin(), Lesson);
}

TEST_F(VELAenderungenEntfernenTest, NothingHappensForNil) {
  Substitution(Lesson, TVELFehlstellengrund::vaKein);
  Plan().ChangeLog().Activate();
  DeleteAenderung(nullptr);
  DeleteTerminAenderungen(nullptr);
  EXPECT_TRUE(Plan().ChangeLog().IsEmpty());
  EXPECT_EQ(Plan().Aenderungen().Count(), 1);
}

// The plan's objects, stamped by one user, and a copy of it through the
// binary form.
class TPlanAndCopy {
public:
  explicit TPlanAndCopy(TVELPlan& APlan) : FPlan(APlan), FPeer(TVELPlan::Create()) {
    FPlan.SortLists();
    std::vector<TTesselDataAbstractObject*> Nodes;
    ScanDataStorage(
        FPlan,
        [&Nodes](const TTesselDataAbstractObject& ANode) {
          Nodes.push_back(const_cast<TTesselDataAbstractObject*>(&ANode));
        },
        nullptr);
    // A replayed operation stamps the user on what it changes.
    for (TTesselDataAbstractObject* Node : Nodes) {
      Node->SetChangedBy(u"Client");
    }
    LoadBinary(*FPeer, SavedBinary(FPlan));
    FPlan.ChangeLog().SetUserName(u"Client");
    FPlan.ChangeLog().Activate();
  }
  TVELPlan& Peer() const { return *FPeer; }
  // The log played back on the copy: both plans are the same and sound.
  void ExpectSameAfterPlayback() const {
    ASSERT_FALSE(FPlan.ChangeLog().IsEmpty());
    EXPECT_EQ(AuditText(FPlan), "");
    ASSERT_TRUE(FPeer->Playback(FPlan.ChangeLog(), u"Client"));
    EXPECT_EQ(AuditText(*FPeer), "");
    EXPECT_EQ(FPeer->HeldObjectCount(), FPlan.HeldObjectCount());
    FPeer->SetFileVersion(FPlan.FileVersion());
    EXPECT_EQ(SavedBinary(*FPeer), SavedBinary(FPlan));
    EXPECT_EQ(FirstDifference(SavedXML(*FPeer), SavedXML(FPlan)), "");
  }

private:
  TVELPlan& FPlan;
  TTesselDataPtr<TVELPlan> FPeer;
};

TEST_F(VELAenderungenEntfernenTest, AFreedLessonTakesItsChangesAlongLocallyAndByPlayBack) {
  // Two substitutions of the lesson, one of them mirrored by a substitution
  // of the other lesson, and a room change; a substitution of the other
  // lesson moved onto this one; the mirror is in a mirror pair.
  TVELVertretung* const First = Decided(Lesson, TVELFehlstellengrund::vaVerschoben);
  TVELVertretung* const Second = Substitution(Lesson, TVELFehlstellengrund::vaLehrerFehlzeit);
  TVELVertretung* const Mirror = Substitution(Other, TVELFehlstellengrund::vaVerschoben);
  Mirror->SetSpiegelAenderung(First);
  First->SetSpiegelAenderung(Mirror);
  auto* const Room =
      B.Change<TVELRaumaenderung>(Lesson, At(Mon, u"08:00"), At(Mon, u"08:45"), {B.Room(u"R2")});
  TVELVertretung* const Onto = Substitution(Other, TVELFehlstellengrund::vaKein);
  Onto->SetNeuerTermin(Lesson);
  // These stay.
  TVELVertretung* const Kept = Substitution(Other, TVELFehlstellengrund::vaLehrerFehlzeit);
  auto* const Note = B.Change<TVELMitteilung>(nullptr, Mon, Mon + 1);
  Note->SetSpiegelAenderung(Second);
  B.Change<TVELZuweisung>(Lesson, Mon, Mon + 1);
  const std::vector<TGUID> Gone = {First->ID(), Second->ID(), Mirror->ID(), Room->ID(), Onto->ID()};
  const TGUID KeptID = Kept->ID();
  ASSERT_EQ(AuditText(Plan()), "");

  const auto ExpectChangesGone = [&](const TVELPlan& ASide) {
    for (const TGUID& ID : Gone) {
      EXPECT_FALSE(ASide.Aenderungen().Contains(ID));
    }
    EXPECT_EQ(ASide.Aenderungen().Count(), 2);
    EXPECT_TRUE(ASide.Aenderungen().Contains(KeptID));
    EXPECT_EQ(ASide.Zuweisungen().Count(), 0);
  };
  const TPlanAndCopy Sides(Plan());
  Lesson->Veranstaltung()->Termine().Remove(Lesson);
  ExpectChangesGone(Plan());
  EXPECT_EQ(Note->SpiegelAenderung(), nullptr);
  Sides.ExpectSameAfterPlayback();
  ExpectChangesGone(Sides.Peer());
}

TEST_F(VELAenderungenEntfernenTest, ADirectRemovalIsJournaledAndPlaysBackTheSame) {
  TVELVertretung* const Moved = Decided(Lesson, TVELFehlstellengrund::vaVerschoben);
  TVELVertretung* const Counterpart = Decided(Other, TVELFehlstellengrund::vaLehrerFehlzeit);
  TVELVertretung* const Mirror = Substitution(Other, TVELFehlstellengrund::vaTausch);
  Moved->SetSpiegelAenderung(Counterpart);
  Mirror->SetSpiegelAenderung(Moved);
  const TGUID CounterpartID = Counterpart->ID();

  const TPlanAndCopy Sides(Plan());
  DeleteAenderung(Moved);
  EXPECT_EQ(Plan().Aenderungen().Count(), 1);
  ExpectCleared(*Counterpart);
  Sides.ExpectSameAfterPlayback();
  const auto* const Copy =
      static_cast<const TVELVertretung*>(Sides.Peer().Aenderungen().Find(CounterpartID));
  ASSERT_NE(Copy, nullptr);
  ExpectCleared(*Copy);
}

} // namespace
} // namespace velora::modeltest
