/*
 * Holds a dated, coloured window with lesson limits and an optional link to an enclosing window.
 * Changes go through setters that hand the field to VELSetValue, and Assign uses the same setters,
 * so copying acts like setting the values one by one. FreeProperties drops incoming references
 * before the inherited clean-up runs, while the object is still whole.
 */
#include "model/VELZeitraum.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselLists.h"

namespace velora {

void TVELZeitraum::SetFarbe(std::int32_t AValue) {
  VELSetValue(*this, FFarbe, AValue);
}

// Start and Ende are set independently, in either order; neither setter looks at the other date.
void TVELZeitraum::SetStart(TVELDate AValue) {
  VELSetValue(*this, FStart, AValue);
}

void TVELZeitraum::SetEnde(TVELDate AValue) {
  VELSetValue(*this, FEnde, AValue);
}

void TVELZeitraum::SetMinStdAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMinStdAnzahl, AValue);
}

void TVELZeitraum::SetMaxStdAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMaxStdAnzahl, AValue);
}

void TVELZeitraum::SetParentZeitraum(TVELZeitraum* AValue) {
  VELSetValue(*this, FParentZeitraum, AValue);
}

void TVELZeitraum::Assign(const TTesselObject* AnObject) {
  // Nil or an object of another kind leaves this one untouched, the master part included; the
  // check also makes the static_cast below valid.
  if (AnObject == nullptr || !AnObject->Is<TVELZeitraum>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELZeitraum*>(AnObject);
  SetEnde(Source->FEnde);
  SetFarbe(Source->FFarbe);
  SetStart(Source->FStart);
  SetMinStdAnzahl(Source->FMinStdAnzahl);
  SetMaxStdAnzahl(Source->FMaxStdAnzahl);
  // Only the pointer is taken over: the copy lies in the same enclosing window as the source,
  // which is not duplicated.
  SetParentZeitraum(Source->FParentZeitraum);
}

UString TVELZeitraum::GetDisplayName() const {
  return Format(LoadResString(SVELZeitraumDisplayName), {Kuerzel()});
}

void TVELZeitraum::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELZeitraum>;
  constexpr TVELStoredMode Required = TVELStoredMode::smRequired;
  static constexpr TVELStoredRow<TVELZeitraum> Rows[] = {
      R::Date<&TVELZeitraum::FEnde>(u"ValidTo"),
      R::LongInt<&TVELZeitraum::FFarbe>(u"Color", TVELStoredMode::smAlways, VELNoColor),
      R::Date<&TVELZeitraum::FStart>(u"ValidFrom"),
      R::LongInt<&TVELZeitraum::FMaxStdAnzahl>(u"MaxLessonsCount", Required),
      R::LongInt<&TVELZeitraum::FMinStdAnzahl>(u"MinHoursCount", Required),
      R::DataObjectRef<&TVELZeitraum::FParentZeitraum>(u"ParentTimeWindow"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELZeitraum::InitProperties() {
  inherited::InitProperties();
  // These repeat the member initialisers in the class; change both together.
  FFarbe = VELNoColor;
  FStart = 0;
  FMinStdAnzahl = 0;
  FMaxStdAnzahl = 0;
  FEnde = 0;
  FParentZeitraum = nullptr;
}

TVELZeitraum* TVELZeitraumliste::GetItem(std::int32_t Index) const {
  TTesselDataObject* Item = TTesselDataList::GetItem(Index);
  // The static_cast below would not notice an item of the wrong kind itself.
  if (!Item->Is<TVELZeitraum>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELZeitraum*>(Item);
}

const TTesselDataClass& TVELZeitraumliste::ItemDataClass() const noexcept {
  return TVELZeitraum::StaticDataClass();
}

UString TVELZeitraumliste::GetListDisplayName() const {
  return u"Liste der Zeitr\u00E4ume";
}

void TVELZeitraum::FreeProperties() {
  ReleaseReferences();
  inherited::FreeProperties();
}

} // namespace velora
