/*
 * Implements a period and the list type that holds periods. Edits go through setters that hand the
 * object, the field and the new value to VELSetValue, and Assign copies by way of those same
 * setters. Loading and saving share one table of rows, so a tag and its field are paired in a
 * single place. InitProperties must run before the nested period list is used, since it creates
 * that list, and FreeProperties drops it again.
 */
#include "model/VELPeriode.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselLists.h"
#include "model/VELTeam.h"

namespace velora {

void TVELPeriode::SetStart(TVELDate AValue) {
  VELSetValue(*this, FStart, AValue);
}

void TVELPeriode::SetEnde(TVELDate AValue) {
  VELSetValue(*this, FEnde, AValue);
}

void TVELPeriode::SetFaktor(float AValue) {
  VELSetValue(*this, FFaktor, AValue);
}

void TVELPeriode::SetFaktor2(float AValue) {
  VELSetValue(*this, FFaktor2, AValue);
}

void TVELPeriode::SetWochen(TVELWeeks AValue) {
  VELSetValue(*this, FWochen, AValue);
}

void TVELPeriode::SetTeam(TVELTeam* AValue) {
  VELSetValue(*this, FTeam, AValue);
}

void TVELPeriode::SetPerioden(const TTesselDataList& AList) {
  FPerioden->Assign(&AList);
}

void TVELPeriode::Assign(const TTesselObject* AnObject) {
  // Tested before the inherited part runs, so a null or an object of another class leaves this
  // period wholly unchanged.
  if (AnObject == nullptr || !AnObject->Is<TVELPeriode>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELPeriode*>(AnObject);
  SetFaktor(Source->FFaktor);
  SetFaktor2(Source->FFaktor2);
  SetTeam(Source->FTeam);
  SetWochen(Source->FWochen);
  // Copies the list's contents, not the list: both periods then refer to the same grouped periods.
  SetPerioden(*Source->FPerioden);
  SetStart(Source->FStart);
  SetEnde(Source->FEnde);
}

UString TVELPeriode::GetDisplayName() const {
  return Format(LoadResString(SVELPeriodeDisplayName), {Kuerzel()});
}

void TVELPeriode::StoreWeeks(TVELPeriode& Self, TTesselDataProperties& P,
                             const TVELStoredRow<TVELPeriode>& Row) {
  if (P.IsReading()) {
    // Fills the field directly rather than through SetWochen, so loading does not pass through
    // VELSetValue.
    Self.FWochen = TextToWeeks(P.Reader()->ReadString(Row.Tag, u""));
  } else {
    P.Writer()->WriteString(Row.Tag, WeeksToText(Self.FWochen));
  }
}

void TVELPeriode::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELPeriode>;
  // A factor of 1.0 is left out of the file while 0.5 is written. The defaults in the rows must
  // therefore match those in InitProperties.
  constexpr TVELStoredMode UnlessDefault = TVELStoredMode::smUnlessDefault;
  static constexpr TVELStoredRow<TVELPeriode> Rows[] = {
      R::DateTime<&TVELPeriode::FStart>(u"Start"),
      R::DateTime<&TVELPeriode::FEnde>(u"End"),
      // The week text is always written; a form without it has no weeks.
      R::Hook(u"Weeks", TVELValueKind::vkString, &TVELPeriode::StoreWeeks),
      R::Single<&TVELPeriode::FFaktor>(u"Factor", UnlessDefault, 1.0f),
      R::Single<&TVELPeriode::FFaktor2>(u"Factor2", UnlessDefault, 1.0f),
      R::DataObjectRef<&TVELPeriode::FTeam>(u"Group"),
      R::DataList<&TVELPeriode::FPerioden>(u"Periods"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELPeriode::InitProperties() {
  inherited::InitProperties();
  FStart = 0;
  FEnde = 0;
  FFaktor = 1.0f;
  FFaktor2 = 1.0f;
  FWochen = TVELWeeks();
  FTeam = nullptr;
  // The false makes this list refer to periods without owning them; the plan creates its own list
  // of periods with true.
  FPerioden = TVELPeriodenliste::Create(this, false);
}

void TVELPeriode::FreeProperties() {
  // Must come first, while the fields and the inherited part are still intact.
  ReleaseReferences();
  FTeam = nullptr;
  FPerioden.reset();
  inherited::FreeProperties();
}

TVELPeriode* TVELPeriodenliste::GetItem(std::int32_t Index) const {
  TTesselDataObject* Item = TTesselDataList::GetItem(Index);
  // The check makes the static_cast below valid; an item of another class raises instead of being
  // returned as a period.
  if (!Item->Is<TVELPeriode>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELPeriode*>(Item);
}

const TTesselDataClass& TVELPeriodenliste::ItemDataClass() const noexcept {
  return TVELPeriode::StaticDataClass();
}

UString TVELPeriodenliste::GetListDisplayName() const {
  return u"Liste der Perioden";
}

} // namespace velora
