/*
 * Implements a team, a master object that adds an e-mail address, and the list that holds teams.
 * The address has one path through the class: InitProperties empties it, SetEmail changes it, and
 * Assign and the stored row carry it along.
 */
#include "model/VELTeam.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselLists.h"

namespace velora {

void TVELTeam::SetEmail(UStringView AValue) {
  // Setting the same text again does nothing, so Assign from an equal team does not report a
  // changed address.
  if (FEmail != AValue) {
    FEmail = UString(AValue);
    Change();
  }
}

void TVELTeam::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELTeam>()) {
    return;
  }
  inherited::Assign(AnObject);
  SetEmail(static_cast<const TVELTeam*>(AnObject)->FEmail);
}

UString TVELTeam::GetDisplayName() const {
  return Format(LoadResString(SVELTeamDisplayName), {Kuerzel()});
}

void TVELTeam::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELTeam>;
  static constexpr TVELStoredRow<TVELTeam> Rows[] = {
      R::String<&TVELTeam::FEmail>(u"Email"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELTeam::InitProperties() {
  inherited::InitProperties();
  FEmail.clear();
}

TVELTeam* TVELTeamsliste::GetItem(std::int32_t Index) const {
  TTesselDataObject* Item = TTesselDataList::GetItem(Index);
  // The test must precede the static_cast, which would accept an object of another class
  // unnoticed.
  if (!Item->Is<TVELTeam>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELTeam*>(Item);
}

const TTesselDataClass& TVELTeamsliste::ItemDataClass() const noexcept {
  return TVELTeam::StaticDataClass();
}

UString TVELTeamsliste::GetListDisplayName() const {
  return u"Teamliste";
}

void TVELTeam::FreeProperties() {
  // Runs before the inherited part is torn down, while the team is still whole.
  ReleaseReferences();
  inherited::FreeProperties();
}

} // namespace velora
