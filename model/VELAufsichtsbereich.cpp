/*
 * Keeps a supervision area's three lists and its time frame, and carries them through assignment,
 * storage and teardown. InitProperties has to create the lists before they are used, since the
 * setters, Assign and the accessors dereference them without a check. Assign goes through the
 * setters, so the lists stay the same objects and only their contents change. The list class at
 * the end hands out its items as areas after checking their class.
 */
#include "model/VELAufsichtsbereich.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselLists.h"
#include "model/VELRaum.h"
#include "model/VELTeam.h"
#include "model/VELZeitrahmen.h"

namespace velora {

void TVELAufsichtsbereich::SetAufsichten(const TTesselDataList& AList) {
  FAufsichten->Assign(&AList);
}

void TVELAufsichtsbereich::SetRaeume(const TTesselDataList& AList) {
  FRaeume->Assign(&AList);
}

void TVELAufsichtsbereich::SetTeams(const TTesselDataList& AList) {
  FTeams->Assign(&AList);
}

void TVELAufsichtsbereich::SetZeitrahmen(TVELZeitrahmen* AValue) {
  // Only the pointer is kept; the frame is not owned, and setting the same one again reports no
  // change.
  if (FZeitrahmen != AValue) {
    FZeitrahmen = AValue;
    Change();
  }
}

TVELZeitrahmen* TVELAufsichtsbereich::Timeframe() const {
  return FZeitrahmen != nullptr ? FZeitrahmen : inherited::Timeframe();
}

void TVELAufsichtsbereich::Assign(const TTesselObject* AnObject) {
  // Nil or an object of another class leaves the area as it was.
  if (AnObject == nullptr || !AnObject->Is<TVELAufsichtsbereich>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELAufsichtsbereich*>(AnObject);
  SetAufsichten(*Source->FAufsichten);
  SetRaeume(*Source->FRaeume);
  SetTeams(*Source->FTeams);
  // Both areas then point to the same frame.
  SetZeitrahmen(Source->FZeitrahmen);
}

UString TVELAufsichtsbereich::GetDisplayName() const {
  return Format(LoadResString(SVELAufsichtsbereichDisplayName), {Kuerzel()});
}

void TVELAufsichtsbereich::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELAufsichtsbereich>;
  static constexpr TVELStoredRow<TVELAufsichtsbereich> Rows[] = {
      R::DataList<&TVELAufsichtsbereich::FRaeume>(u"Rooms"),
      R::DataList<&TVELAufsichtsbereich::FTeams>(u"Groups"),
      R::DataList<&TVELAufsichtsbereich::FAufsichten>(u"SupervisionList"),
      R::DataObjectRef<&TVELAufsichtsbereich::FZeitrahmen>(u"TimeFrame"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELAufsichtsbereich::InitProperties() {
  inherited::InitProperties();
  // The flag makes a list the owner of its items: true for the supervisions, false for rooms and
  // teams, which the area merely refers to.
  FAufsichten = TVELAufsichtsliste::Create(this, true);
  FRaeume = TVELRaumliste::Create(this, false);
  FTeams = TVELTeamsliste::Create(this, false);
  FZeitrahmen = nullptr;
}

void TVELAufsichtsbereich::FreeProperties() {
  // Comes first, while the supervisions that teachers refer to still exist.
  ReleaseReferences();
  FZeitrahmen = nullptr;
  FAufsichten.reset();
  FRaeume.reset();
  FTeams.reset();
  inherited::FreeProperties();
}

TVELAufsichtsbereich* TVELAufsichtsbereichsliste::GetItem(std::int32_t Index) const {
  TTesselDataObject* Item = TTesselDataList::GetItem(Index);
  // This check is what makes the static_cast below valid.
  if (!Item->Is<TVELAufsichtsbereich>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELAufsichtsbereich*>(Item);
}

const TTesselDataClass& TVELAufsichtsbereichsliste::ItemDataClass() const noexcept {
  return TVELAufsichtsbereich::StaticDataClass();
}

UString TVELAufsichtsbereichsliste::GetListDisplayName() const {
  return u"Liste der Aufsichtsbereiche";
}

} // namespace velora
