/*
 * Keeps the data of requirements and equipment items and serves their typed lists. Setters compare
 * before they write, so Change runs only on a real difference, and Assign copies through the same
 * setters. GetDisplayName takes its text from a virtual method, which is how equipment gets its
 * own wording. Each list narrows the items of TTesselDataList to its own item class.
 */
#include "model/VELRessourcenvorgabe.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselLists.h"
#include "model/VELRessource.h"
#include "model/VELSchluessel.h"

namespace velora {

void TVELRessourcenvorgabe::SetAnzahl(std::uint8_t AValue) {
  if (FAnzahl != AValue) {
    FAnzahl = AValue;
    Change();
  }
}

void TVELRessourcenvorgabe::SetKategorie(TVELRessourcenkategorie* AValue) {
  // Compares addresses, not contents: another category object with the same code still counts as a
  // change.
  if (FKategorie != AValue) {
    FKategorie = AValue;
    Change();
  }
}

void TVELRessourcenvorgabe::SetRessource(TVELRessource* AValue) {
  if (FRessource != AValue) {
    FRessource = AValue;
    Change();
  }
}

void TVELRessourcenvorgabe::SetBemerkung(UStringView AValue) {
  if (FBemerkung != AValue) {
    FBemerkung = UString(AValue);
    Change();
  }
}

void TVELRessourcenvorgabe::Assign(const TTesselObject* AnObject) {
  // The test comes before inherited::Assign, so an unsuitable source leaves even the base part
  // untouched.
  if (AnObject == nullptr || !AnObject->Is<TVELRessourcenvorgabe>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELRessourcenvorgabe*>(AnObject);
  SetKategorie(Source->FKategorie);
  SetAnzahl(Source->FAnzahl);
  SetRessource(Source->FRessource);
  SetBemerkung(Source->FBemerkung);
}

UString TVELRessourcenvorgabe::GetDisplayName() const {
  const UString Code = FKategorie != nullptr ? FKategorie->Kuerzel() : LoadResString(SVELUnbenannt);
  // An equipment item whose category has the code "BEA" shows as Ausstattung "BEA", because
  // DisplayNameText is virtual.
  return Format(LoadResString(DisplayNameText()), {Code});
}

const TResString& TVELRessourcenvorgabe::DisplayNameText() const noexcept {
  return SVELRessourcenvorgabeDisplayName;
}

void TVELRessourcenvorgabe::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELRessourcenvorgabe>;
  static constexpr TVELStoredRow<TVELRessourcenvorgabe> Rows[] = {
      R::Byte<&TVELRessourcenvorgabe::FAnzahl>(u"Count", TVELStoredMode::smAlways),
      R::DataObjectRef<&TVELRessourcenvorgabe::FKategorie>(u"ResourceCategory"),
      R::DataObjectRef<&TVELRessourcenvorgabe::FRessource>(u"Resource"),
      R::String<&TVELRessourcenvorgabe::FBemerkung>(u"Comment"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELRessourcenvorgabe::InitProperties() {
  inherited::InitProperties();
  // Written directly, not through the setters, so setting the start values calls no Change.
  FAnzahl = 0;
  FKategorie = nullptr;
  FRessource = nullptr;
  FBemerkung.clear();
}

const TResString& TVELAusstattung::DisplayNameText() const noexcept {
  return SVELAusstattungDisplayName;
}

TVELRessourcenvorgabe* TVELRessourcenvorgaben::GetItem(std::int32_t Index) const {
  // The qualified call reaches the base version; an unqualified one would call this override again
  // without end.
  return VELCheckedItem<TVELRessourcenvorgabe>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELRessourcenvorgaben::ItemDataClass() const noexcept {
  return TVELRessourcenvorgabe::StaticDataClass();
}

UString TVELRessourcenvorgaben::GetListDisplayName() const {
  return u"Ressourcenvorgaben";
}

TVELAusstattung* TVELAusstattungsliste::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELAusstattung>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELAusstattungsliste::ItemDataClass() const noexcept {
  return TVELAusstattung::StaticDataClass();
}

UString TVELAusstattungsliste::GetListDisplayName() const {
  return u"Ausstattungsliste";
}

} // namespace velora
