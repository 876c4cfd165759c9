/*
 * Gives a building its travel time and campus on top of the master object's values, and gives the
 * list of buildings its checked item access. Both setters call Change only when the value differs,
 * and Assign copies through them, so equal values add no Change of their own. FreeProperties has
 * references to the building dropped before the inherited part is torn down.
 */
#include "model/VELGebaeude.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselLists.h"

namespace velora {

void TVELGebaeude::SetWegzeit(std::int32_t AValue) {
  if (FWegzeit != AValue) {
    FWegzeit = AValue;
    Change();
  }
}

void TVELGebaeude::SetCampus(UStringView AValue) {
  if (FCampus != AValue) {
    FCampus = UString(AValue);
    Change();
  }
}

void TVELGebaeude::Assign(const TTesselObject* AnObject) {
  // The test comes before the inherited call, so an unsuitable source leaves the base values
  // untouched too, and the static_cast below is valid.
  if (AnObject == nullptr || !AnObject->Is<TVELGebaeude>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELGebaeude*>(AnObject);
  SetWegzeit(Source->FWegzeit);
  SetCampus(Source->FCampus);
}

UString TVELGebaeude::GetDisplayName() const {
  return Format(LoadResString(SVELGebaeudeDisplayName), {Kuerzel()});
}

void TVELGebaeude::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELGebaeude>;
  static constexpr TVELStoredRow<TVELGebaeude> Rows[] = {
      R::LongInt<&TVELGebaeude::FWegzeit>(u"RouteTime"),
      R::String<&TVELGebaeude::FCampus>(u"Campus"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELGebaeude::InitProperties() {
  inherited::InitProperties();
  // Written straight to the field, so setting defaults raises no Change.
  FWegzeit = 0;
  FCampus.clear();
}

TVELGebaeude* TVELGebaeudeliste::GetItem(std::int32_t Index) const {
  TTesselDataObject* Item = TTesselDataList::GetItem(Index);
  if (!Item->Is<TVELGebaeude>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELGebaeude*>(Item);
}

const TTesselDataClass& TVELGebaeudeliste::ItemDataClass() const noexcept {
  return TVELGebaeude::StaticDataClass();
}

UString TVELGebaeudeliste::GetListDisplayName() const {
  return u"Geb\u00E4udeliste";
}

void TVELGebaeude::FreeProperties() {
  ReleaseReferences();
  inherited::FreeProperties();
}

} // namespace velora
