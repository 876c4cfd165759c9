/*
 * Holds a resource's values and keeps references consistent in both directions. Edits reach the
 * fields through setters built on shared helpers, and Assign uses these same setters. When a
 * resource is freed, ReleaseReferences walks the plan and makes its holders let go; when something
 * a resource points to goes away, the list's two release methods clear the matching fields
 * instead. A new reference field therefore has to be handled in copying, storing, resetting and
 * ReleaseReference alike.
 */
#include "model/VELRessource.h"

#include "foundation/TesselFormat.h"
#include "model/VELPlan.h"
#include "model/VELRelease.h"
#include "model/VELZeitrahmen.h"

namespace velora {

// --- TVELRessource --------------------------------------------------------------------------

void TVELRessource::SetBarcode(UStringView AValue) {
  VELSetText(*this, FBarcode, AValue);
}

void TVELRessource::SetKategorie(TVELRessourcenkategorie* AValue) {
  VELSetValue(*this, FKategorie, AValue);
}

void TVELRessource::SetMerkmal(TVELRessourcenmerkmal* AValue) {
  VELSetValue(*this, FMerkmal, AValue);
}

void TVELRessource::SetRaum(TVELRaum* AValue) {
  VELSetValue(*this, FRaum, AValue);
}

void TVELRessource::SetRuecklaufzeit(float AValue) {
  VELSetValue(*this, FRuecklaufzeit, AValue);
}

void TVELRessource::SetStammraum(TVELRaum* AValue) {
  VELSetValue(*this, FStammraum, AValue);
}

void TVELRessource::SetTeam(TVELTeam* AValue) {
  VELSetValue(*this, FTeam, AValue);
}

void TVELRessource::Assign(const TTesselObject* AnObject) {
  // The test comes before the inherited part, so nil or an object of another class leaves the
  // target wholly unchanged, and the cast below is valid.
  if (AnObject == nullptr || !AnObject->Is<TVELRessource>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELRessource*>(AnObject);
  SetBarcode(Source->FBarcode);
  SetKategorie(Source->FKategorie);
  SetMerkmal(Source->FMerkmal);
  SetStammraum(Source->FStammraum);
  SetRaum(Source->FRaum);
  SetRuecklaufzeit(Source->FRuecklaufzeit);
  SetTeam(Source->FTeam);
}

UString TVELRessource::GetDisplayName() const {
  // The barcode fills the %s: barcode 4711 gives Ressource "4711", and an empty barcode leaves
  // just the pair of quotes.
  return Format(LoadResString(SVELRessourceDisplayName), {FBarcode});
}

void TVELRessource::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELRessource>;
  static constexpr TVELStoredRow<TVELRessource> Rows[] = {
      R::String<&TVELRessource::FBarcode>(u"Barcode", TVELStoredMode::smAlways),
      R::DataObjectRef<&TVELRessource::FKategorie>(u"ResourceCategory"),
      R::DataObjectRef<&TVELRessource::FMerkmal>(u"ResourceFeature"),
      R::DataObjectRef<&TVELRessource::FRaum>(u"Room"),
      R::Single<&TVELRessource::FRuecklaufzeit>(u"ReturnTime"),
      R::DataObjectRef<&TVELRessource::FStammraum>(u"StandardRoom"),
      R::DataObjectRef<&TVELRessource::FTeam>(u"Group"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELRessource::InitProperties() {
  inherited::InitProperties();
  // Fields are written directly here, not through the setters that edits use.
  FBarcode.clear();
  FKategorie = nullptr;
  FMerkmal = nullptr;
  FRaum = nullptr;
  FRuecklaufzeit = 0;
  FStammraum = nullptr;
  FTeam = nullptr;
}

void TVELRessource::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  // Inside a list operation's body (an owning list frees the resource it
  // deletes) nothing is journaled: the same clean-up runs on each side when
  // the deletion is played back.
  // The master object's release takes the resource out of every change,
  // additive ones included.
  ReleaseStammobjektReferences(*this);
  TVELVeranstaltungsliste& Events = Plan->Veranstaltungen();
  // Lessons keep resource lists of their own beside the event's, so both levels must be searched;
  // clearing only the event's list would leave lessons pointing at the freed resource.
  for (std::int32_t I = 0; I < Events.Count(); ++I) {
    TVELVeranstaltung& Event = *Events.GetVeranstaltung(I);
    for (std::int32_t J = 0; J < Event.Termine().Count(); ++J) {
      RemoveFromList(Event.Termine().GetItem(J)->Ressourcen(), this);
    }
    RemoveFromList(Event.Ressourcen(), this);
  }
  ReleaseZuweisungen(*Plan, *this);
  TVELRaumliste& Rooms = Plan->Raeume();
  for (std::int32_t I = 0; I < Rooms.Count(); ++I) {
    TVELAusstattungsliste& Equipment = Rooms.GetItem(I)->Ausstattungen();
    for (std::int32_t J = 0; J < Equipment.Count(); ++J) {
      TVELAusstattung* const Item = Equipment.GetItem(J);
      if (Item->Ressource() == this) {
        // Only the reference is cleared. The item stays in its room's list, so counting upwards
        // skips nothing.
        Item->SetRessource(nullptr);
      }
    }
  }
}

void TVELRessource::FreeProperties() {
  // Must run before the inherited part, while the resource can still be traced to its plan.
  ReleaseReferences();
  inherited::FreeProperties();
}

// --- TVELRessourcenliste --------------------------------------------------------------------

TVELRessource* TVELRessourcenliste::GetItem(std::int32_t Index) const {
  // The qualified call reaches the base version; an unqualified one would call this override again
  // without end.
  return VELCheckedItem<TVELRessource>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELRessourcenliste::ItemDataClass() const noexcept {
  return TVELRessource::StaticDataClass();
}

void TVELRessourcenliste::ReleaseZeitrahmen(const TVELZeitrahmen* AFrame) {
  // Without this test, nil would match every resource that has no frame and call its setter for
  // nothing.
  if (AFrame == nullptr) {
    return;
  }
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELRessource* Resource = GetItem(I);
    if (Resource->Zeitrahmen() == AFrame) {
      Resource->SetZeitrahmen(nullptr);
    }
  }
}

void TVELRessourcenliste::ReleaseReference(const TVELDataObject* AnObject) {
  if (AnObject == nullptr) {
    return;
  }
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELRessource* Resource = GetItem(I);
    // The tests are independent, not an else chain, because one object can fill two fields: a
    // resource standing in its home room has the same room in Raum and Stammraum, and both must be
    // cleared in this pass.
    if (Resource->Kategorie() == AnObject) {
      Resource->SetKategorie(nullptr);
    }
    if (Resource->Merkmal() == AnObject) {
      Resource->SetMerkmal(nullptr);
    }
    if (Resource->Raum() == AnObject) {
      Resource->SetRaum(nullptr);
    }
    if (Resource->Stammraum() == AnObject) {
      Resource->SetStammraum(nullptr);
    }
    if (Resource->Team() == AnObject) {
      Resource->SetTeam(nullptr);
    }
  }
}

UString TVELRessourcenliste::GetListDisplayName() const {
  return u"Ressourcenliste";
}

} // namespace velora
