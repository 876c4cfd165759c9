/*
 * Builds named combinations out of entries that point to a subject and a lesson type, and copies,
 * displays and stores them. A combination creates its entry list on initialisation, hands out that
 * same list for its whole life and frees it on tear-down. Entry setters go through VELSetValue,
 * while copying an entry writes its fields directly. Copying a combination copies its base part
 * first and then passes the entries to the list's own Assign.
 */
#include "model/VELFachkombination.h"

#include "foundation/TesselFormat.h"
#include "model/VELFach.h"
#include "model/VELSchluessel.h"

namespace velora {

// --- TVELFachkombinationEintrag ---------------------------------------------------------------

void TVELFachkombinationEintrag::SetUnterrichtsart(TVELUnterrichtsart* AValue) {
  VELSetValue(*this, FUnterrichtsart, AValue);
}

void TVELFachkombinationEintrag::SetFach(TVELFach* AValue) {
  VELSetValue(*this, FFach, AValue);
}

void TVELFachkombinationEintrag::Assign(const TTesselObject* AnObject) {
  // Null or an object of another type leaves the entry as it was; the check is also what makes the
  // cast below valid.
  if (AnObject == nullptr || !AnObject->Is<TVELFachkombinationEintrag>()) {
    return;
  }
  const auto* Source = static_cast<const TVELFachkombinationEintrag*>(AnObject);
  FUnterrichtsart = Source->FUnterrichtsart;
  FFach = Source->FFach;
}

UString TVELFachkombinationEintrag::GetDisplayName() const {
  // A subject with the code MA gives Fachkombinationseintrag "MA"; the null test must come before
  // Kuerzel is called.
  const UString Code = FFach != nullptr ? FFach->Kuerzel() : LoadResString(SVELEintragOhneFach);
  return Format(LoadResString(SVELFachkombinationEintragDisplayName), {Code});
}

void TVELFachkombinationEintrag::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELFachkombinationEintrag>;
  static constexpr TVELStoredRow<TVELFachkombinationEintrag> Rows[] = {
      R::DataObjectRef<&TVELFachkombinationEintrag::FUnterrichtsart>(u"LessonType"),
      R::DataObjectRef<&TVELFachkombinationEintrag::FFach>(u"Subject"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELFachkombinationEintrag::InitProperties() {
  inherited::InitProperties();
  FUnterrichtsart = nullptr;
  FFach = nullptr;
}

TVELFachkombinationEintrag* TVELFachkombinationeintragliste::GetItem(std::int32_t Index) const {
  TTesselDataObject* Item = TTesselDataList::GetItem(Index);
  // A foreign item raises here, so callers never receive a pointer cast to the wrong type.
  if (!Item->Is<TVELFachkombinationEintrag>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELFachkombinationEintrag*>(Item);
}

const TTesselDataClass& TVELFachkombinationeintragliste::ItemDataClass() const noexcept {
  return TVELFachkombinationEintrag::StaticDataClass();
}

UString TVELFachkombinationeintragliste::GetListDisplayName() const {
  return LoadResString(SVELFachkombinationeintraglisteDisplayName);
}

// --- TVELFachkombination ----------------------------------------------------------------------

void TVELFachkombination::SetFaecher(const TTesselDataList& AList) {
  // Fills the existing list instead of replacing it, so references obtained from Faecher() stay
  // valid.
  FFaecher->Assign(&AList);
}

void TVELFachkombination::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELFachkombination>()) {
    return;
  }
  inherited::Assign(AnObject);
  SetFaecher(*static_cast<const TVELFachkombination*>(AnObject)->FFaecher);
}

UString TVELFachkombination::GetDisplayName() const {
  return Format(LoadResString(SVELFachkombinationDisplayName), {Kuerzel()});
}

void TVELFachkombination::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELFachkombination>;
  static constexpr TVELStoredRow<TVELFachkombination> Rows[] = {
      R::DataList<&TVELFachkombination::FFaecher>(u"Subjects"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELFachkombination::InitProperties() {
  inherited::InitProperties();
  // Faecher() and SetFaecher dereference the list unchecked, so it must exist before either is
  // used.
  FFaecher = TVELFachkombinationeintragliste::Create(this, true);
}

void TVELFachkombination::FreeProperties() {
  // From here on Faecher() must not be called, the inherited tear-down included.
  FFaecher.reset();
  inherited::FreeProperties();
}

} // namespace velora
