/*
 * Takes changes out of a plan and resets the fields of those that stay. DeleteTerminAenderungen
 * looks up one change of the lesson at a time and hands it to DeleteAenderung, which cancels it
 * first and only then removes it from the list that holds it. Cancelling splits by kind: a
 * substitution goes through CancelVertretung, which deals with its mirrors before clearing it, and
 * other changes are just cleared. The order matters throughout, because removing a change from the
 * plan's list frees it.
 */
#include "model/VELAenderungenEntfernen.h"

#include "model/VELAenderungssuche.h"
#include "model/VELFach.h"
#include "model/VELPlan.h"
#include "model/VELRelease.h"
#include "model/VELTermin.h"
#include "model/VELVertretung.h"

#include <cstdint>

namespace velora {

namespace {

// A substitution with another reason, vaKein for instance, is left in the plan by
// RemoveSpiegelAenderungen even if its SpiegelAenderung points at the one being cancelled.
bool IsSpiegelGrund(TVELFehlstellengrund AGrund) {
  switch (AGrund) {
  case TVELFehlstellengrund::vaWeggezogen:
  case TVELFehlstellengrund::vaVerschoben:
  case TVELFehlstellengrund::vaFreigestellt:
  case TVELFehlstellengrund::vaFehlstelle:
  case TVELFehlstellengrund::vaLehrerRaumTausch:
  case TVELFehlstellengrund::vaTausch:
    return true;
  default:
    return false;
  }
}

// The plan's list that owns the change (its changes or its assignments); nil
// outside a plan.
TTesselDataList* HoldingList(const TVELAenderung& AChange) {
  TVELPlan* const Plan = AChange.Plan();
  if (Plan == nullptr) {
    return nullptr;
  }
  // Ownership is found by asking both lists, so the caller need not know whether it holds an
  // assignment or another change.
  for (TTesselDataList* List : {static_cast<TTesselDataList*>(&Plan->Aenderungen()),
                                static_cast<TTesselDataList*>(&Plan->Zuweisungen())}) {
    if (List->HoldsItem(&AChange)) {
      return List;
    }
  }
  return nullptr;
}

} // namespace

void DeleteTerminAenderungen(const TVELTermin* ALesson) {
  const TVELPlan* const Plan = ALesson != nullptr ? ALesson->Plan() : nullptr;
  if (Plan == nullptr) {
    return;
  }
  // The search starts afresh each round because DeleteAenderung can remove mirrors along with the
  // change, which would leave a kept position or iterator pointing at the wrong item.
  while (TVELAenderung* const Change = FindTerminAenderung(ALesson)) {
    const std::int32_t Before = Plan->Aenderungen().Count();
    // Change may be freed by this call; the loop test below therefore looks at the count and not
    // at the change.
    DeleteAenderung(Change);
    // A change the plan's list could not give up would be found again.
    if (Plan->Aenderungen().Count() >= Before) {
      break;
    }
  }
}

void DeleteAenderung(TVELAenderung* AChange) {
  if (AChange == nullptr) {
    return;
  }
  // Cancelling needs a living change, since the mirrors are recognised by its address and are
  // unlinked through it. It has to come before the removal.
  CancelAenderung(AChange, nullptr, nullptr);
  if (TTesselDataList* const List = HoldingList(*AChange)) {
    List->Remove(AChange);
  }
}

void CancelAenderung(TVELAenderung* AChange, const TTesselDataObject* ACancelled,
                     TTesselDataList* AList) {
  if (AChange == nullptr) {
    return;
  }
  if (AChange->Is<TVELVertretung>()) {
    CancelVertretung(*static_cast<TVELVertretung*>(AChange), ACancelled, AList);
  } else {
    ClearAenderung(*AChange);
  }
}

void CancelVertretung(TVELVertretung& ASubstitution, const TTesselDataObject* ACancelled,
                      TTesselDataList* AList) {
  RemoveSpiegelAenderungen(ASubstitution, AList);
  // A mirror removed above has let go of this one already (its release).
  if (ASubstitution.Fehlstellengrund() != TVELFehlstellengrund::vaFehlstelle) {
    // For a gap, vaFehlstelle, this step is skipped, so the substitution it points at keeps its
    // decisions and its own link.
    if (TVELAenderung* const Mirror = ASubstitution.SpiegelAenderung()) {
      if (Mirror->Is<TVELVertretung>()) {
        ClearVertretung(*static_cast<TVELVertretung*>(Mirror), ACancelled);
      }
      Mirror->SetSpiegelAenderung(nullptr);
    }
  }
  ClearVertretung(ASubstitution, ACancelled);
  ASubstitution.SetSpiegelAenderung(nullptr);
}

void RemoveSpiegelAenderungen(const TVELVertretung& ASubstitution, TTesselDataList* AList) {
  TVELPlan* const Plan = ASubstitution.Plan();
  if (Plan == nullptr) {
    return;
  }
  TVELAenderungsliste& Changes = Plan->Aenderungen();
  std::int32_t I = 0;
  while (I < Changes.Count()) {
    // The scan covers the whole list because several substitutions may point at the same one.
    TVELAenderung* const C = Changes.GetItem(I);
    // A substitution that names itself as its mirror stays: the caller
    // still works on it.
    if (C != &ASubstitution && C->Is<TVELVertretung>() &&
        IsSpiegelGrund(static_cast<TVELVertretung*>(C)->Fehlstellengrund()) &&
        C->SpiegelAenderung() == &ASubstitution) {
      if (AList != nullptr && AList != &Changes) {
        RemoveFromList(*AList, C);
      }
      // The next change moves into place I, so the index stays put here. With mirrors at places 2
      // and 3, both are deleted at I = 2; stepping on would skip the second.
      Changes.Delete(I);
    } else {
      ++I;
    }
  }
}

void ClearAenderung(TVELAenderung& AChange) {
  AChange.Neu().Clear();
  if (AChange.Is<TVELVertretung>()) {
    auto& V = static_cast<TVELVertretung&>(AChange);
    V.SetVertretungslehrermerkmal(TVELVertretungslehrermerkmal::vlmKein);
    V.SetVertretungsmerkmal(TVELVertretungsmerkmal::vmKein);
    V.SetVertretungsqualitaet(nullptr);
    V.SetVertretungslehrerart(nullptr);
  } else if (AChange.Is<TVELAufsichtsVertretung>()) {
    static_cast<TVELAufsichtsVertretung&>(AChange).SetKeineVertretung(false);
  } else if (AChange.Is<TVELRaumaenderung>()) {
    static_cast<TVELRaumaenderung&>(AChange).SetEntfaellt(false);
  }
  AChange.SetInformation(u"");
  AChange.SetBemerkung(u"");
  AChange.SetMitteilung(u"");
  AChange.SetVertretungsentfall(nullptr);
  AChange.SetVerrechneteStd(0);
  AChange.SetAenderungsstatus(TVELAenderungsStatus::aeOpen);
}

void ClearVertretung(TVELVertretung& ASubstitution, const TTesselDataObject* ACancelled) {
  ClearAenderung(ASubstitution);
  // Cancelling a teacher or a room leaves the new subject.
  if (ACancelled == nullptr || ACancelled->Is<TVELFach>()) {
    ASubstitution.SetNeuesFach(nullptr);
  }
  ASubstitution.SetNeuerTermin(nullptr);
  ASubstitution.SetNeuesTerminDatum(0);
  ASubstitution.SetVertretungsentfall(nullptr);
  ASubstitution.SetVertretungsmerkmal(TVELVertretungsmerkmal::vmKein);
  ASubstitution.SetVertretungslehrermerkmal(TVELVertretungslehrermerkmal::vlmKein);
  ASubstitution.SetVerrechneteStd(0);
  ASubstitution.SetAenderungsstatus(TVELAenderungsStatus::aeOpen);
  // The reason is read only now, after the clearing above, which does not touch it. A moved-away
  // substitution ends as vaKein and so no longer counts as a mirror in IsSpiegelGrund.
  if (ASubstitution.Fehlstellengrund() == TVELFehlstellengrund::vaFehlstelle) {
    ASubstitution.SetATermin(nullptr);
  } else if (ASubstitution.Fehlstellengrund() == TVELFehlstellengrund::vaWeggezogen) {
    ASubstitution.SetFehlstellengrund(TVELFehlstellengrund::vaKein);
  }
}

} // namespace velora
