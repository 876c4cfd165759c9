/*
 * Holds a class's block information: a lesson position, a lesson count and a colour. Assign goes
 * through the setters, while reading and writing use a row table bound to the fields, whose
 * defaults repeat the values that InitProperties sets.
 */
#include "model/VELBlockInfo.h"

#include "foundation/TesselFormat.h"

namespace velora {

// --- TVELBlockInfo ----------------------------------------------------------------------------

void TVELBlockInfo::SetFarbe(std::int32_t AValue) {
  VELSetValue(*this, FFarbe, AValue);
}

void TVELBlockInfo::SetStd(std::int32_t AValue) {
  VELSetValue(*this, FStd, AValue);
}

void TVELBlockInfo::SetStdAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FStdAnzahl, AValue);
}

void TVELBlockInfo::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELBlockInfo>()) {
    return;
  }
  const auto* Source = static_cast<const TVELBlockInfo*>(AnObject);
  SetFarbe(Source->FFarbe);
  SetStd(Source->FStd);
  SetStdAnzahl(Source->FStdAnzahl);
}

UString TVELBlockInfo::GetDisplayName() const {
  // The arguments fill the two %d in order: position 3 with 2 lessons gives "Blockinformation für
  // Stunde 3 (Stundenanzahl: 2)".
  return Format(LoadResString(SVELBlockInfoDisplayName), {FStd, FStdAnzahl});
}

void TVELBlockInfo::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELBlockInfo>;
  // The defaults 1 and VELNoColor must stay equal to those in InitProperties, so that an element
  // left out of the form and a new object mean the same.
  static constexpr TVELStoredRow<TVELBlockInfo> Rows[] = {
      R::LongInt<&TVELBlockInfo::FStd>(u"Lesson", TVELStoredMode::smRequired),
      R::LongInt<&TVELBlockInfo::FStdAnzahl>(u"LessonsCount", TVELStoredMode::smUnlessDefault, 1),
      R::LongInt<&TVELBlockInfo::FFarbe>(u"Color", TVELStoredMode::smUnlessDefault, VELNoColor),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELBlockInfo::InitProperties() {
  inherited::InitProperties();
  FFarbe = VELNoColor;
  FStd = 0;
  FStdAnzahl = 1;
}

TVELBlockInfo* TVELBlockInfoListe::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELBlockInfo>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELBlockInfoListe::ItemDataClass() const noexcept {
  return TVELBlockInfo::StaticDataClass();
}

UString TVELBlockInfoListe::GetListDisplayName() const {
  return LoadResString(SVELBlockInfoListeDisplayName);
}

} // namespace velora
