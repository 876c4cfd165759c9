/*
 * Implements the rooms of a plan: their setters, copying, stored form and teardown, and the typed
 * list that holds them. InitProperties creates the two lists a room owns, and the setters, Assign
 * and the stored rows dereference them, so it has to run before any of these. Assign goes through
 * the setters instead of writing fields, so a copied room reports its changes as an edited one
 * does. One table of rows describes reading and writing alike, with a hook for the older single
 * group.
 */
#include "model/VELRaum.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselStrUtils.h"
#include "model/VELLehrer.h"

namespace velora {

// --- TVELRaum -------------------------------------------------------------------------------

void TVELRaum::SetBarcode(UStringView AValue) {
  VELSetText(*this, FBarcode, AValue);
}

// Only the contents of FTeams are replaced. The list object stays the same, so a reference taken
// from Teams() earlier remains usable.
void TVELRaum::SetTeams(const TTesselDataList& AList) {
  VELAssignList(*FTeams, AList);
}

void TVELRaum::SetGebaeude(TVELGebaeude* AValue) {
  VELSetValue(*this, FGebaeude, AValue);
}

void TVELRaum::SetEbene(UStringView AValue) {
  VELSetText(*this, FEbene, AValue);
}

void TVELRaum::SetKapazitaet(std::int32_t AValue) {
  VELSetValue(*this, FKapazitaet, AValue);
}

void TVELRaum::SetLehrer(TVELLehrer* AValue) {
  VELSetValue(*this, FLehrer, AValue);
}

void TVELRaum::SetRaumtyp(TVELRaumtyp* AValue) {
  VELSetValue(*this, FRaumtyp, AValue);
}

void TVELRaum::SetAlternative(TVELRaum* AValue) {
  VELSetValue(*this, FAlternative, AValue);
}

void TVELRaum::SetZwingend(bool AValue) {
  VELSetValue(*this, FZwingend, AValue);
}

void TVELRaum::SetGewichtung(std::int32_t AValue) {
  VELSetValue(*this, FGewichtung, AValue);
}

void TVELRaum::SetAusstattungen(const TTesselDataList& AList) {
  VELAssignList(*FAusstattungen, AList);
}

void TVELRaum::SetUserName(UStringView AValue) {
  VELSetText(*this, FUserName, AValue);
}

// Nil or an object that is no room leaves this room untouched, without an error. Building,
// teacher, room type and alternative are handed over as pointers, so the copy refers to the same
// objects as the source.
void TVELRaum::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELRaum>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELRaum*>(AnObject);
  SetAusstattungen(*Source->FAusstattungen);
  SetBarcode(Source->FBarcode);
  SetEbene(Source->FEbene);
  SetTeams(*Source->FTeams);
  SetGebaeude(Source->FGebaeude);
  SetKapazitaet(Source->FKapazitaet);
  SetLehrer(Source->FLehrer);
  SetRaumtyp(Source->FRaumtyp);
  SetAlternative(Source->FAlternative);
  SetGewichtung(Source->FGewichtung);
  SetZwingend(Source->FZwingend);
  SetUserName(Source->FUserName);
}

UString TVELRaum::GetDisplayName() const {
  return Format(LoadResString(SVELRaumDisplayName), {Kuerzel()});
}

void TVELRaum::ReadOldGroup(TVELRaum& Self, TTesselDataProperties& P,
                            const TVELStoredRow<TVELRaum>& Row) {
  if (!P.IsReading()) {
    return; // the current form has "Groups" instead
  }
  // The single group is appended to the list, and a nil reference adds nothing, so Teams never
  // receives a nil entry here.
  if (TVELTeam* Team = P.Reader()->ReadDataObjectRef<TVELTeam>(Row.Tag); Team != nullptr) {
    Self.FTeams->Add(Team);
  }
}

void TVELRaum::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELRaum>;
  // The gates of "Groups" and "Group" meet at 6.0.168, so one of the two applies to a given
  // release: 6.0.167 goes through ReadOldGroup, 6.0.168 reads the list. The quoted names belong to
  // the stored form; renaming one would cut off existing data.
  static constexpr TVELStoredRow<TVELRaum> Rows[] = {
      R::DataList<&TVELRaum::FAusstattungen>(u"equipments"),
      R::String<&TVELRaum::FBarcode>(u"Barcode", TVELStoredMode::smAlways),
      R::String<&TVELRaum::FEbene>(u"Level", TVELStoredMode::smAlways, u"",
                                   TVELReleaseGate::Since(u"6.0.171")),
      R::DataList<&TVELRaum::FTeams>(u"Groups", TVELReleaseGate::Since(u"6.0.168")),
      R::Hook(u"Group", TVELValueKind::vkDataObjectRef, &TVELRaum::ReadOldGroup,
              TVELReleaseGate::Before(u"6.0.168")),
      R::DataObjectRef<&TVELRaum::FGebaeude>(u"Building"),
      R::LongInt<&TVELRaum::FKapazitaet>(u"Capacity"),
      R::DataObjectRef<&TVELRaum::FLehrer>(u"Teacher"),
      R::DataObjectRef<&TVELRaum::FRaumtyp>(u"RoomType"),
      R::DataObjectRef<&TVELRaum::FAlternative>(u"Alternative"),
      R::LongInt<&TVELRaum::FGewichtung>(u"Weight"),
      R::Boolean<&TVELRaum::FZwingend>(u"NoAlternative"),
      R::String<&TVELRaum::FUserName>(u"Username"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELRaum::InitProperties() {
  inherited::InitProperties();
  FEbene.clear();
  FBarcode.clear();
  FUserName.clear();
  // Not owning, because groups are shared: freeing a room must leave them alive for the others
  // that refer to them.
  FTeams = TVELTeamsliste::Create(this, false);
  FGebaeude = nullptr;
  FLehrer = nullptr;
  FRaumtyp = nullptr;
  FAlternative = nullptr;
  FKapazitaet = 0;
  FGewichtung = 0;
  FZwingend = false;
  FAusstattungen = TVELAusstattungsliste::Create(this, true);
}

void TVELRaum::FreeProperties() {
  // Has to come first, while the room is still whole: the release runs setters and list deletions
  // on other objects that still hold this room.
  ReleaseReferences();
  FTeams.reset();
  FAusstattungen.reset();
  inherited::FreeProperties();
}

// --- TVELRaumliste --------------------------------------------------------------------------

TVELRaum* TVELRaumliste::GetItem(std::int32_t Index) const {
  TTesselDataObject* Item = TTesselDataList::GetItem(Index);
  // The static_cast below is only valid for a room, so the class is checked here.
  if (!Item->Is<TVELRaum>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELRaum*>(Item);
}

const TTesselDataClass& TVELRaumliste::ItemDataClass() const noexcept {
  return TVELRaum::StaticDataClass();
}

TVELRaum* TVELRaumliste::FindUser(UStringView AUserName, bool CaseSensitive,
                                  const TVELRaum* ExcludeObject) const {
  // The shared helper does the search and is told by member pointer to read UserName.
  return FindItemOfUser(*this, &TVELRaum::UserName, AUserName, CaseSensitive, ExcludeObject);
}

UString TVELRaumliste::GetListDisplayName() const {
  return u"Raumliste";
}

} // namespace velora
