/*
 * Frees objects of a richly linked plan through their owning lists and expects an empty audit text
 * afterwards. Where the change log is used for a play-back, a peer is first loaded from the plan's
 * binary form, then the log is switched on, so that the log carries the deletion alone and the
 * peer starts from the state before it. One test follows the lesson, the supervision and the
 * calendar entry step by step to tell what goes with them from what stays. The last one clears the
 * whole plan, which must leave the log empty.
 */
#include "PlanAppointmentsSupport.h"

#include "dataobjects/TesselDataChangeLog.h"

#include <functional>
#include <string>

namespace velora::modeltest {
namespace {

class VELPlanReleaseTest : public ModelTest {};

// An object of the rich plan to free; whether it is one that molecules can
// hold (a lesson or a master object).
struct TFreeCase {
  const char* Name;
  // A function and not a pointer, because the plan that holds the object is built anew for each
  // case, long after the table is written.
  std::function<TTesselDataObject*(const TRichPlan&, const TRichAppointments&)> Object;
};

// Removes the object from its owning list, which frees it with its releases.
void FreeObject(TTesselDataObject& AnObject) {
  // The cast is unchecked, so this works only for an object whose owner is a list. AnObject must
  // not be used once Remove has returned.
  auto* const Owner = static_cast<TTesselDataList*>(AnObject.Owner());
  Owner->Remove(&AnObject);
}

TEST_F(VELPlanReleaseTest, FreeingAnyObjectLeavesNoReferenceToItLocallyAndByPlayBack) {
  using A = const TRichAppointments&;
  const TFreeCase Cases[] = {
      {"class",
       [](const TRichPlan& R, A) {
         return R.Klasse;
       }},
      {"teacher",
       [](const TRichPlan& R, A) {
         return R.Lehrer;
       }},
      {"substitute teacher",
       [](const TRichPlan& R, A) {
         return R.Kollege;
       }},
      {"room",
       [](const TRichPlan& R, A) {
         return R.Raum;
       }},
      {"alternative room",
       [](const TRichPlan& R, A) {
         return R.Ausweichraum;
       }},
      {"subject",
       [](const TRichPlan& R, A) {
         return R.Fach;
       }},
      {"student",
       [](const TRichPlan& R, A) {
         return R.Schueler;
       }},
      {"team",
       [](const TRichPlan& R, A) {
         return R.Team;
       }},
      {"building",
       [](const TRichPlan& R, A) {
         return R.Gebaeude;
       }},
      {"time frame",
       [](const TRichPlan& R, A) {
         return R.Zeitrahmen;
       }},
      {"time window",
       [](const TRichPlan& R, A) {
         return R.Zeitraum;
       }},
      {"period",
       [](const TRichPlan& R, A) {
         return R.Teilperiode;
       }},
      {"parent period",
       [](const TRichPlan& R, A) {
         return R.Periode;
       }},
      {"lessons table",
       [](const TRichPlan& R, A) {
         return R.Stundentafel;
       }},
      {"supervision area",
       [](const TRichPlan& R, A) {
         return R.Aufsichtsbereich;
       }},
      {"resource",
       [](const TRichPlan& R, A) {
         return R.Ressource;
       }},
      {"teacher absence",
       [](const TRichPlan& R, A) {
         return R.Lehrerfehlzeit;
       }},
      {"class absence",
       [](const TRichPlan& R, A) {
         return R.Klassenfehlzeit;
       }},
      {"room absence",
       [](const TRichPlan& R, A) {
         return R.Raumfehlzeit;
       }},
      {"event",
       [](const TRichPlan&, A X) {
         return X.Veranstaltung;
       }},
      {"lesson",
       [](const TRichPlan&, A X) {
         return X.Termin;
       }},
      {"block",
       [](const TRichPlan&, A X) {
         return X.Block;
       }},
      {"supervision",
       [](const TRichPlan&, A X) {
         return X.Aufsicht;
       }},
      {"calendar entry",
       [](const TRichPlan&, A X) {
         return X.Eintrag;
       }},
      {"task",
       [](const TRichPlan&, A X) {
         return X.Aufgabe;
       }},
      {"substitution",
       [](const TRichPlan&, A X) {
         return X.Vertretung;
       }},
      {"message",
       [](const TRichPlan&, A X) {
         return X.Mitteilung;
       }},
      {"assignment",
       [](const TRichPlan&, A X) {
         return X.Zuweisung;
       }},
      {"time preference",
       [](const TRichPlan&, A X) {
         return X.Praeferenz;
       }},
  };
  for (const TFreeCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Every case needs a plan of its own: one deletion can take further objects with it, as a
    // lesson takes its substitution, and the pointers in R and X would then no longer be good for
    // the next case.
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    const TRichPlan R = BuildRichPlan(*Plan);
    const TRichAppointments X = AddAppointments(*Plan, R);
    Plan->SortLists();
    // Without a clean start the audit after the deletion would say nothing about the deletion.
    ASSERT_EQ(AuditText(*Plan), "");
    TTesselDataPtr<TVELPlan> Peer = TVELPlan::Create();
    LoadBinary(*Peer, SavedBinary(*Plan));
    Plan->ChangeLog().Activate();
    TTesselDataObject* const Freed = Case.Object(R, X);
    FreeObject(*Freed);
    EXPECT_EQ(AuditText(*Plan), "");
    // Freed no longer points to a live object here; it serves as an address to search for and must
    // not be dereferenced.
    EXPECT_FALSE(InAnyMolecule(*Plan, Freed));
    // Fatal on failure, since a peer on which nothing was played would still pass the audit below.
    ASSERT_TRUE(Peer->Playback(Plan->ChangeLog(), u"Client"));
    EXPECT_EQ(AuditText(*Peer), "");
    // In the class case the plan has lost a class, so equal counts show that the deletion reached
    // the peer as well.
    EXPECT_EQ(Peer->Klassen().Count(), Plan->Klassen().Count());
  }
}

TEST_F(VELPlanReleaseTest, AFreedAppointmentIsDroppedByTheChangesOrTakesItsOwnWithIt) {
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  const TRichPlan R = BuildRichPlan(*Plan);
  const TRichAppointments X = AddAppointments(*Plan, R);
  // The IDs are taken first, because the steps below free these objects and only an ID can still
  // be looked up afterwards.
  const TGUID Substitution = X.Vertretung->ID();
  const TGUID Assignment = X.Zuweisung->ID();
  const TGUID SupervisionStandIn = X.Aufsichtsvertretung->ID();
  const TGUID Supervision = X.Aufsicht->ID();

  // A lesson: its substitution and its assignment go; the message that
  // mirrored the substitution lets go of it.
  X.Termin->Veranstaltung()->Termine().Remove(X.Termin);
  EXPECT_FALSE(Plan->Aenderungen().Contains(Substitution));
  EXPECT_EQ(X.Mitteilung->SpiegelAenderung(), nullptr);
  // The total itself lives on; only its reference to the change becomes null.
  EXPECT_EQ(R.Anrechnung->Aenderung(), nullptr);
  EXPECT_FALSE(Plan->Zuweisungen().Contains(Assignment));
  // The assignment left over is the one that the next step reads at index 0, so the order of the
  // steps matters.
  EXPECT_EQ(Plan->Zuweisungen().Count(), 1);

  // A supervision: its substitution goes, the assignment stays without it.
  R.Aufsichtsbereich->Aufsichten().Remove(X.Aufsicht);
  EXPECT_FALSE(Plan->Aenderungen().Contains(SupervisionStandIn));
  EXPECT_EQ(Plan->Zuweisungen().GetItem(0)->ATermin(), nullptr);
  // The supervision must also vanish from the list that the teacher keeps of them, not just from
  // the area that owned it.
  EXPECT_FALSE(R.Kollege->Aufsichten().Contains(Supervision));

  // A calendar entry: the message and the absence stay without it.
  Plan->Kalender().Eintraege().Remove(X.Eintrag);
  EXPECT_EQ(X.Mitteilung->ATermin(), nullptr);
  EXPECT_EQ(R.Raumfehlzeit->Termin(), nullptr);
  EXPECT_TRUE(Plan->Aenderungen().Contains(X.Mitteilung->ID()));
  // One audit at the end covers all three steps together.
  EXPECT_EQ(AuditText(*Plan), "");
}

TEST_F(VELPlanReleaseTest, FreeingAnyKeyEntryLeavesNoReferenceToIt) {
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    AddAppointments(*Plan, BuildRichPlan(*Plan));
    TVELSchluesselverzeichnis& Table = Plan->Verzeichnisse().Table(I);
    SCOPED_TRACE(ToUtf8(UString(Table.ItemDataClass().PublicClassName)));
    TTesselDataPtr<TVELPlan> Peer = TVELPlan::Create();
    LoadBinary(*Peer, SavedBinary(*Plan));
    Plan->ChangeLog().Activate();
    // Needs an entry in every table, so the rich plan has to fill each of them, a newly added
    // table included.
    Table.Delete(0);
    EXPECT_EQ(AuditText(*Plan), "");
    ASSERT_TRUE(Peer->Playback(Plan->ChangeLog(), u"Client"));
    EXPECT_EQ(AuditText(*Peer), "");
  }
}

TEST_F(VELPlanReleaseTest, ClearingAPlanReleasesNothingAndJournalsNothing) {
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  AddAppointments(*Plan, BuildRichPlan(*Plan));
  // Switched on before the clearance, otherwise the empty log below would prove nothing. Deletions
  // through a single list are logged, as the play-backs above rely on.
  Plan->ChangeLog().Activate();
  Plan->Clear();
  EXPECT_TRUE(Plan->ChangeLog().IsEmpty());
  EXPECT_EQ(AuditText(*Plan), "");
}

} // namespace
} // namespace velora::modeltest
