/*
 * Ties a supervision duty to its teacher and its area, and undoes those ties when the duty is
 * freed. The teacher is a stored link, whereas the area is found through the list that owns the
 * duty, and the time frame through the area. On release, the teacher's list, the plan's changes
 * and its assignments must drop their pointers before the base class releases its part.
 */
#include "model/VELAufsicht.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELAenderung.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELRelease.h"
#include "model/VELVertretung.h"

namespace velora {

// FreeProperties searches only the current teacher's list, so code that switches teachers must
// itself take the supervision out of the old list and enter it in the new one.
void TVELAufsicht::SetLehrer(TVELLehrer* AValue) {
  VELSetValue(*this, FLehrer, AValue);
}

// Climbs two owners, from the supervision to its list and from the list to the area. Either cast
// gives null when the owner is missing or of another class, so callers must expect null.
TVELAufsichtsbereich* TVELAufsicht::Aufsichtsbereich() const noexcept {
  const auto* const List = dynamic_cast<const TVELAufsichtsliste*>(Owner());
  return List != nullptr ? dynamic_cast<TVELAufsichtsbereich*>(List->Owner()) : nullptr;
}

TVELZeitrahmen* TVELAufsicht::Zeitrahmen() const noexcept {
  const TVELAufsichtsbereich* const Area = Aufsichtsbereich();
  return Area != nullptr ? Area->Zeitrahmen() : nullptr;
}

bool TVELAufsicht::Reoccur() const {
  return StoredWochentag() != TVELDay::velNoDay;
}

void TVELAufsicht::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELAufsicht>()) {
    return;
  }
  inherited::Assign(AnObject);
  SetLehrer(static_cast<const TVELAufsicht*>(AnObject)->FLehrer);
}

UString TVELAufsicht::GetDisplayName() const {
  const TVELAufsichtsbereich* const Area = Aufsichtsbereich();
  // A missing teacher or area is passed as an empty text. Teacher "MU" and area "Hof" give
  // "Aufsicht: MU, Hof".
  const UString Caption =
      JoinNonEmpty(FLehrer != nullptr ? UStringView(FLehrer->Kuerzel()) : UStringView(),
                   Area != nullptr ? UStringView(Area->Kuerzel()) : UStringView(), u", ");
  return LoadResString(SVELAufsichtClassName) + u": " + Caption;
}

void TVELAufsicht::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELAufsicht>;
  static constexpr TVELStoredRow<TVELAufsicht> Rows[] = {
      R::DataObjectRef<&TVELAufsicht::FLehrer>(u"Teacher"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELAufsicht::InitProperties() {
  inherited::InitProperties();
  FLehrer = nullptr;
}

void TVELAufsicht::FreeProperties() {
  // Inside a list operation's body nothing is journaled: during play-back
  // this release runs on each side.
  if (TVELPlan* const OwnPlan = ReleasingPlan(*this)) {
    // The teacher's list does not own its supervisions, so without this removal it would keep a
    // pointer to a freed object.
    if (FLehrer != nullptr) {
      FLehrer->Aufsichten().Remove(this);
    }
    // Its substitutions go; every other change lets go of it.
    DeleteItemsWhere(OwnPlan->Aenderungen(), [this](TTesselDataObject* Item) {
      // The class test must come first, as the cast is valid only for supervision substitutions.
      return Item->Is<TVELAufsichtsVertretung>() &&
             static_cast<TVELAufsichtsVertretung*>(Item)->Aufsicht() == this;
    });
    // Runs after the deletion, so only the changes that stay are touched.
    ClearAenderungTermin(OwnPlan->Aenderungen(), this);
    ClearAenderungTermin(OwnPlan->Zuweisungen(), this);
  }
  // Cleared on both paths, even when no plan was returned and the lists were left alone.
  FLehrer = nullptr;
  inherited::FreeProperties();
}

TVELAufsicht* TVELAufsichtsliste::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELAufsicht>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELAufsichtsliste::ItemDataClass() const noexcept {
  return TVELAufsicht::StaticDataClass();
}

UString TVELAufsichtsliste::GetListDisplayName() const {
  return LoadResString(SVELAufsichtslisteName);
}

} // namespace velora
