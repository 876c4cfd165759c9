// Freeing objects of a rich plan locally, with the change log on, and playing
// the log back on a copy of the plan: the copy's releases run as the
// origin's did, so both plans end in the same bytes with no reference left
// to a freed object.
#include "PlanAppointmentsSupport.h"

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

// Three events of one block, linked in a ring, each with a lesson that names
// a room and a resource its event does not.
struct TBlockRing {
  TVELVeranstaltung* Events[3] = {};
  TVELTermin* Lessons[3] = {};
};

inline TBlockRing AddBlockRing(TVELPlan& P, const TRichPlan& R) {
  TBlockRing Ring;
  for (int I = 0; I < 3; ++I) {
    TVELVeranstaltung* const E = AddTo<TVELVeranstaltung>(P.Veranstaltungen(), P);
    E->Klassen().Add(R.Partnerklasse);
    E->Lehrer().Add(R.Kollege);
    E->SetFach(R.Fach);
    E->SetKursNr(I + 1);
    E->SetBlockID(u"R");
    TVELTermin* const T = AddTo<TVELTermin>(E->Termine(), P);
    T->Lehrer().Add(R.Kollege);
    T->Raeume().Add(R.Ausweichraum);
    T->Ressourcen().Add(R.Ressource); // which the event does not name
    T->SetWochentag(TVELDay::velWednesday);
    Ring.Events[I] = E;
    Ring.Lessons[I] = T;
  }
  return Ring;
}

// What the edits of the tests free.
struct TPlanObjects {
  TVELPlan* Plan = nullptr;
  TRichPlan R;
  TRichAppointments X;
  TBlockRing Ring;
  TVELRaumaenderung* Raumaenderung = nullptr;
};

class VELPlanPlaybackTest : public ModelTest {
protected:
  VELPlanPlaybackTest() { SetClock(&Clock); }
  ~VELPlanPlaybackTest() override { SetClock(nullptr); }

  // A rich plan with its appointments and a block ring, a copy of it through
  // the binary form, the edit made on the plan with its log on, the log
  // played back on the copy by the same user.
  void ExpectSameAfterPlayback(const std::function<void(TVELPlan&, const TPlanObjects&)>& AnEdit) {
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    TPlanObjects O;
    O.R = BuildRichPlan(*Plan);
    O.X = AddAppointments(*Plan, O.R);
    O.Ring = AddBlockRing(*Plan, O.R);
    O.Plan = Plan.get();
    O.Raumaenderung =
        AddChange<TVELRaumaenderung>(Plan->Aenderungen(), *Plan, O.R, O.X.Partnertermin, 46026);
    Plan->SortLists();
    ASSERT_EQ(AuditText(*Plan), "");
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
    AnEdit(*Plan, O);
    ASSERT_FALSE(Plan->ChangeLog().IsEmpty());
    EXPECT_EQ(AuditText(*Plan), "");
    bool Played = false;
    try {
      Played = Peer->Playback(Plan->ChangeLog(), u"Client");
    } catch (const ETesselException& E) {
      FAIL() << "refused: " << ToUtf8(E.Message());
    }
    ASSERT_TRUE(Played);
    // The peer sorts its sorted lists after the play-back, the plan when it
    // is shown: what the releases changed may move an item there.
    Plan->SortLists();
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

// Every kind of object the plan frees by a local deletion, each freed alone.
TEST_F(VELPlanPlaybackTest, AFreedObjectOfAnyKindLeavesTheSamePlanOnBothSides) {
  using O = const TPlanObjects&;
  struct TCase {
    const char* Name;
    std::function<TTesselDataObject*(O)> Object;
  };
  const TCase Cases[] = {
      // Master objects.
      {"class",
       [](O A) {
         return A.R.Klasse;
       }},
      {"partner class",
       [](O A) {
         return A.R.Partnerklasse;
       }},
      {"teacher",
       [](O A) {
         return A.R.Lehrer;
       }},
      {"substitute teacher",
       [](O A) {
         return A.R.Kollege;
       }},
      {"room",
       [](O A) {
         return A.R.Raum;
       }},
      {"alternative room",
       [](O A) {
         return A.R.Ausweichraum;
       }},
      {"subject",
       [](O A) {
         return A.R.Fach;
       }},
      {"student",
       [](O A) {
         return A.R.Schueler;
       }},
      {"team",
       [](O A) {
         return A.R.Team;
       }},
      {"building",
       [](O A) {
         return A.R.Gebaeude;
       }},
      {"time frame",
       [](O A) {
         return A.R.Zeitrahmen;
       }},
      {"time window",
       [](O A) {
         return A.R.Zeitraum;
       }},
      {"inner time window",
       [](O A) {
         return A.R.Unterzeitraum;
       }},
      {"period",
       [](O A) {
         return A.R.Teilperiode;
       }},
      {"parent period",
       [](O A) {
         return A.R.Periode;
       }},
      {"lessons table",
       [](O A) {
         return A.R.Stundentafel;
       }},
      {"supervision area",
       [](O A) {
         return A.R.Aufsichtsbereich;
       }},
      {"resource",
       [](O A) {
         return A.R.Ressource;
       }},
      // Events, in a block ring and outside one.
      {"event outside a block ring",
       [](O A) {
         return A.X.Veranstaltung;
       }},
      {"first event of a block ring",
       [](O A) {
         return A.Ring.Events[0];
       }},
      {"middle event of a block ring",
       [](O A) {
         return A.Ring.Events[1];
       }},
      {"last event of a block ring",
       [](O A) {
         return A.Ring.Events[2];
       }},
      // Lessons.
      {"lesson",
       [](O A) {
         return A.X.Termin;
       }},
      {"partner lesson",
       [](O A) {
         return A.X.Partnertermin;
       }},
      {"lesson of a block ring's event",
       [](O A) {
         return A.Ring.Lessons[1];
       }},
      // Supervisions.
      {"supervision",
       [](O A) {
         return A.X.Aufsicht;
       }},
      // Changes and assignments.
      {"substitution",
       [](O A) {
         return A.X.Vertretung;
       }},
      {"supervision stand-in",
       [](O A) {
         return A.X.Aufsichtsvertretung;
       }},
      {"room change",
       [](O A) {
         return A.Raumaenderung;
       }},
      {"additional lesson",
       [](O A) {
         return A.X.Zusatzunterricht;
       }},
      {"message",
       [](O A) {
         return A.X.Mitteilung;
       }},
      {"assignment",
       [](O A) {
         return A.X.Zuweisung;
       }},
      // Absences.
      {"teacher's absence",
       [](O A) {
         return A.R.Lehrerfehlzeit;
       }},
      {"class's absence",
       [](O A) {
         return A.R.Klassenfehlzeit;
       }},
      {"room's absence",
       [](O A) {
         return A.R.Raumfehlzeit;
       }},
      // Calendar.
      {"calendar entry",
       [](O A) {
         return A.X.Eintrag;
       }},
      {"task",
       [](O A) {
         return A.X.Aufgabe;
       }},
      {"participant",
       [](O A) {
         return A.X.Eintrag->Teilnehmer().GetItem(0);
       }},
      // The rest of the plan's content.
      {"block",
       [](O A) {
         return A.X.Block;
       }},
      {"time preference",
       [](O A) {
         return A.X.Praeferenz;
       }},
      {"total",
       [](O A) {
         return A.R.Anrechnung;
       }},
      {"blocking template",
       [](O A) {
         return A.Plan->Zeitpraeferenzvorlagen().GetItem(0);
       }},
      // Parts of objects.
      {"course choice",
       [](O A) {
         return A.R.Schueler->Kurswahlen().GetItem(0);
       }},
      {"teacher's subject",
       [](O A) {
         return A.R.Lehrer->Faecher().GetItem(0);
       }},
      {"teacher's target change",
       [](O A) {
         return A.R.Lehrer->LehrerSoll().GetItem(0);
       }},
      {"room's equipment",
       [](O A) {
         return A.R.Raum->Ausstattungen().GetItem(0);
       }},
      {"event's resource need",
       [](O A) {
         return A.X.Veranstaltung->Ressourcenvorgaben().GetItem(0);
       }},
      {"event's time preference",
       [](O A) {
         return A.X.Veranstaltung->Zeitpraeferenzen().GetItem(0);
       }},
      {"lessons table entry",
       [](O A) {
         return A.R.Stundentafel->Eintraege().GetItem(0);
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ExpectSameAfterPlayback(
        [&Case](TVELPlan&, const TPlanObjects& A) { FreeObject(*Case.Object(A)); });
  }
}

TEST_F(VELPlanPlaybackTest, AFreedKeyEntryLeavesTheSamePlanOnBothSides) {
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    SCOPED_TRACE(I);
    ExpectSameAfterPlayback(
        [I](TVELPlan& P, const TPlanObjects&) { P.Verzeichnisse().Table(I).Delete(0); });
  }
}

// Several edits in one log.
TEST_F(VELPlanPlaybackTest, SeveralFreedObjectsLeaveTheSamePlanOnBothSides) {
  struct TCase {
    const char* Name;
    std::function<void(TVELPlan&, const TPlanObjects&)> Edit;
  };
  const TCase Cases[] = {
      {"teacher, then room, then class",
       [](TVELPlan&, const TPlanObjects& A) {
         FreeObject(*A.R.Lehrer);
         FreeObject(*A.R.Raum);
         FreeObject(*A.R.Klasse);
       }},
      {"a change, then the class freed",
       [](TVELPlan&, const TPlanObjects& A) {
         A.R.Partnerklasse->SetKuerzel(u"5c");
         FreeObject(*A.R.Klasse);
       }},
      {"a lesson, then its event",
       [](TVELPlan&, const TPlanObjects& A) {
         FreeObject(*A.X.Termin);
         FreeObject(*A.X.Veranstaltung);
       }},
      {"two events of the block ring, then a change of the third",
       [](TVELPlan&, const TPlanObjects& A) {
         FreeObject(*A.Ring.Events[0]);
         FreeObject(*A.Ring.Events[2]);
         A.Ring.Events[1]->SetInfo(u"alone");
       }},
      // A clearance frees every item of its list.
      {"the absences cleared",
       [](TVELPlan& P, const TPlanObjects&) {
         P.Fehlzeiten().Clear();
       }},
      {"the lessons of an event cleared",
       [](TVELPlan&, const TPlanObjects& A) {
         A.X.Veranstaltung->Termine().Clear();
       }},
      {"the events cleared, block ring and all",
       [](TVELPlan& P, const TPlanObjects&) {
         P.Veranstaltungen().Clear();
       }},
      {"the changes cleared",
       [](TVELPlan& P, const TPlanObjects&) {
         P.Aenderungen().Clear();
       }},
      {"the teachers cleared",
       [](TVELPlan& P, const TPlanObjects&) {
         P.Lehrer().Clear();
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ExpectSameAfterPlayback(Case.Edit);
  }
}

} // namespace
} // namespace velora::modeltest
