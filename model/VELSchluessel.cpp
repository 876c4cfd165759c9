/*
 * Implements the key entries, the tables that hold them and the object that bundles the tables of
 * a plan. Entry classes call their base first in Assign, DefineDataProperties and InitProperties,
 * then handle their own fields. The code of TVELVerzeichnisse is generated from the rows of
 * VELORA_VEL_KEYS, partly by macros and partly by loops over FTableFields, so the row order
 * decides the order of creating, storing, copying and freeing. InitProperties must have created
 * the tables before an accessor, a setter or Clear dereferences them.
 */
#include "model/VELSchluessel.h"

#include "foundation/TesselFormat.h"

namespace velora {

// --- TVELSchluessel ---------------------------------------------------------------------------

void TVELSchluessel::SetBezeichnung(UStringView AValue) {
  VELSetText(*this, FBezeichnung, AValue);
}

void TVELSchluessel::SetGueltigBis(TVELDate AValue) {
  VELSetValue(*this, FGueltigBis, AValue);
}

void TVELSchluessel::SetGueltigVon(TVELDate AValue) {
  VELSetValue(*this, FGueltigVon, AValue);
}

void TVELSchluessel::SetKuerzel(UStringView AValue) {
  VELSetText(*this, FKuerzel, AValue);
}

void TVELSchluessel::SetSchluessel(UStringView AValue) {
  VELSetText(*this, FSchluessel, AValue);
}

void TVELSchluessel::SetQuorinID(std::int32_t AValue) {
  VELSetValue(*this, FQuorinID, AValue);
}

UString TVELSchluessel::GetDisplayName() const {
  // A room type with the code "TH" shows as Raumtyp "TH". An empty code leaves empty quotes; no
  // substitute text is put in.
  return Format(LoadResString(DisplayNameText()), {FKuerzel});
}

void TVELSchluessel::Assign(const TTesselObject* AnObject) {
  // Any key class passes, so a role can take over the fields of a room type; only the fields
  // declared in TVELSchluessel are copied then.
  if (AnObject == nullptr || !AnObject->Is<TVELSchluessel>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELSchluessel*>(AnObject);
  SetBezeichnung(Source->FBezeichnung);
  SetKuerzel(Source->FKuerzel);
  SetGueltigBis(Source->FGueltigBis);
  SetGueltigVon(Source->FGueltigVon);
  SetQuorinID(Source->FQuorinID);
  SetSchluessel(Source->FSchluessel);
}

void TVELSchluessel::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELSchluessel>;
  // The quoted texts are the names in the stored form. Renaming a field has no effect on stored
  // data, changing a text does.
  static constexpr TVELStoredRow<TVELSchluessel> Rows[] = {
      R::String<&TVELSchluessel::FKuerzel>(u"Code", TVELStoredMode::smRequired),
      R::String<&TVELSchluessel::FSchluessel>(u"Key"),
      R::String<&TVELSchluessel::FBezeichnung>(u"Name"),
      R::Date<&TVELSchluessel::FGueltigVon>(u"ValidFrom"),
      R::Date<&TVELSchluessel::FGueltigBis>(u"ValidTo"),
      R::LongInt<&TVELSchluessel::FQuorinID>(u"QuorinID"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELSchluessel::InitProperties() {
  inherited::InitProperties();
  FBezeichnung.clear();
  FGueltigBis = 0;
  FGueltigVon = 0;
  FKuerzel.clear();
  FSchluessel.clear();
  FQuorinID = 0;
}

// --- TVELFarbSchluessel -----------------------------------------------------------------------

void TVELFarbSchluessel::SetFarbe(std::int32_t AValue) {
  VELSetValue(*this, FFarbe, AValue);
}

void TVELFarbSchluessel::Assign(const TTesselObject* AnObject) {
  // A key without a colour is refused as a whole: the return comes before inherited::Assign, so
  // not even code and name are taken over.
  if (AnObject == nullptr || !AnObject->Is<TVELFarbSchluessel>()) {
    return;
  }
  inherited::Assign(AnObject);
  SetFarbe(static_cast<const TVELFarbSchluessel*>(AnObject)->FFarbe);
}

void TVELFarbSchluessel::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELFarbSchluessel>;
  // VELNoColor is the default here and the start value in InitProperties. The two must stay equal,
  // or an entry stored without its colour would come back with a different one.
  static constexpr TVELStoredRow<TVELFarbSchluessel> Rows[] = {
      R::LongInt<&TVELFarbSchluessel::FFarbe>(u"Color", TVELStoredMode::smUnlessDefault,
                                              VELNoColor),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELFarbSchluessel::InitProperties() {
  inherited::InitProperties();
  FFarbe = VELNoColor;
}

// --- TVELLehrerfehlgrund ----------------------------------------------------------------------

void TVELLehrerfehlgrund::SetVerrechnen(bool AValue) {
  VELSetValue(*this, FVerrechnen, AValue);
}

void TVELLehrerfehlgrund::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELLehrerfehlgrund>()) {
    return;
  }
  // Runs up through TVELFarbSchluessel to TVELSchluessel, so the common fields and the colour are
  // set before the settlement flag. A source that is only a TVELFehlgrund never gets this far.
  inherited::Assign(AnObject);
  SetVerrechnen(static_cast<const TVELLehrerfehlgrund*>(AnObject)->FVerrechnen);
}

void TVELLehrerfehlgrund::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELLehrerfehlgrund>;
  static constexpr TVELStoredRow<TVELLehrerfehlgrund> Rows[] = {
      R::Boolean<&TVELLehrerfehlgrund::FVerrechnen>(u"Settlement"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELLehrerfehlgrund::InitProperties() {
  inherited::InitProperties();
  FVerrechnen = false;
}

// --- TVELLehrerSollAenderungsSchluessel -------------------------------------------------------

void TVELLehrerSollAenderungsSchluessel::SetFaktor(double AValue) {
  VELSetValue(*this, FFaktor, AValue);
}

void TVELLehrerSollAenderungsSchluessel::SetKategorie(std::int32_t AValue) {
  VELSetValue(*this, FKategorie, AValue);
}

void TVELLehrerSollAenderungsSchluessel::SetOperator(UStringView AValue) {
  VELSetText(*this, FOperator, AValue);
}

void TVELLehrerSollAenderungsSchluessel::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELLehrerSollAenderungsSchluessel>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELLehrerSollAenderungsSchluessel*>(AnObject);
  SetFaktor(Source->FFaktor);
  SetKategorie(Source->FKategorie);
  SetOperator(Source->FOperator);
}

void TVELLehrerSollAenderungsSchluessel::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using T = TVELLehrerSollAenderungsSchluessel;
  using R = TVELStoredRows<T>;
  static constexpr TVELStoredRow<T> Rows[] = {
      R::Double<&T::FFaktor>(u"Factor", TVELStoredMode::smRequired),
      R::LongInt<&T::FKategorie>(u"Category", TVELStoredMode::smRequired),
      R::String<&T::FOperator>(u"Operator", TVELStoredMode::smRequired),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELLehrerSollAenderungsSchluessel::InitProperties() {
  inherited::InitProperties();
  // A new key starts with factor 0, not 1, and with an empty operator until the setters or Assign
  // replace them.
  FFaktor = 0;
  FKategorie = 0;
  FOperator.clear();
}

// --- TVELSchluesselverzeichnis ----------------------------------------------------------------

TVELSchluessel* TVELSchluesselverzeichnis::GetItem(std::int32_t Index) const {
  TTesselDataObject* Item = TTesselDataList::GetItem(Index);
  // Makes the static_cast below valid. It asks only for some key entry, not for one of FItemClass;
  // that narrower rule is checked in BeforeListPlayback.
  if (!Item->Is<TVELSchluessel>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELSchluessel*>(Item);
}

namespace {

// Walks the table from index 0 and stops at the first match. With the codes "A", "B", "B", a
// search for "B" gives the entry at index 1, and "b" gives null, as does an empty table. Items
// come through GetItem, so a foreign item ahead of the match raises EInvalidCast.
template <class TMatch>
TVELSchluessel* FindFirst(const TVELSchluesselverzeichnis& AList, TMatch AMatch) {
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    TVELSchluessel* Item = AList.GetItem(I);
    if (AMatch(*Item)) {
      return Item;
    }
  }
  return nullptr;
}

} // namespace

TVELSchluessel* TVELSchluesselverzeichnis::FindKuerzel(UStringView AKuerzel) const {
  return FindFirst(*this, [&](const TVELSchluessel& E) { return E.Kuerzel() == AKuerzel; });
}

TVELSchluessel* TVELSchluesselverzeichnis::FindSchluessel(UStringView ASchluessel) const {
  return FindFirst(*this, [&](const TVELSchluessel& E) { return E.Schluessel() == ASchluessel; });
}

TVELSchluessel* TVELSchluesselverzeichnis::FindBezeichnung(UStringView ABezeichnung) const {
  return FindFirst(*this, [&](const TVELSchluessel& E) { return E.Bezeichnung() == ABezeichnung; });
}

// Zero is compared like any other number: FindQuorinID(0) returns the first entry without an
// identifier, not null. A caller that uses 0 for "none" has to test for it before the call.
TVELSchluessel* TVELSchluesselverzeichnis::FindQuorinID(std::int32_t AQuorinID) const {
  return FindFirst(*this, [&](const TVELSchluessel& E) { return E.QuorinID() == AQuorinID; });
}

TVELSchluessel* TVELSchluesselverzeichnis::FindCustomID(UStringView ACustomID) const {
  TVELDataObject* Item = TVELDataList::FindCustomID(ACustomID);
  // Null means not found and passes through the test and the cast unchanged; only an item that
  // exists but is no key entry raises.
  if (Item != nullptr && !Item->Is<TVELSchluessel>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELSchluessel*>(Item);
}

void TVELSchluesselverzeichnis::BeforeListPlayback(TTesselDataOperationKind Kind,
                                                   TTesselDataObject* AnItem) {
  inherited::BeforeListPlayback(Kind, AnItem);
  // Only insertions are checked; other operations and a null item pass. A table for TVELFehlgrund
  // accepts a TVELKlassenfehlgrund, which derives from it, but refuses a TVELRolle, although both
  // are key entries.
  if (Kind == TTesselDataOperationKind::okInsertion && AnItem != nullptr &&
      !AnItem->DataClassType().InheritsFrom(*FItemClass)) {
    throw ETesselDataConflict(TTesselDataConflictType::ctSemanticConflict,
                              SVELSchluesselFremdeKlasse,
                              {AnItem->DisplayName(), FItemClass->ClassName()});
  }
}

UString TVELSchluesselverzeichnis::GetListDisplayName() const {
  return u"Schl\u00FCsselverzeichnis";
}

// --- TVELVerzeichnisse ------------------------------------------------------------------------

#define VELORA_VEL_KEY_FIELD_(AName, AParent, APublicName, AClassText, ADisplayName, AProperty,    \
                              ATag, AMembers)                                                      \
  &TVELVerzeichnisse::F##AProperty,
// Holds pointers to members, not tables, so one constant array serves every TVELVerzeichnisse
// object. Its index order is the row order of VELORA_VEL_KEYS, which Table, Clear, Assign and
// FreeProperties follow.
const std::array<TVELVerzeichnisse::TTableField, TVELVerzeichnisse::TableCount>
    TVELVerzeichnisse::FTableFields = {VELORA_VEL_KEYS(VELORA_VEL_KEY_FIELD_)};
#undef VELORA_VEL_KEY_FIELD_

namespace {

#define VELORA_VEL_KEY_ONE_(AName, AParent, APublicName, AClassText, ADisplayName, AProperty,      \
                            ATag, AMembers)                                                        \
  +1
// Each row expands to +1, so the sum is the number of rows. Without this check, a row removed from
// the list would still compile and leave a null member pointer at the end of FTableFields. Whoever
// adds or removes a row must adjust TableCount.
static_assert(0 VELORA_VEL_KEYS(VELORA_VEL_KEY_ONE_) == TVELVerzeichnisse::TableCount,
              "one table per key class");
#undef VELORA_VEL_KEY_ONE_

// A table given itself stays as it is (Assign would clear it first).
void AssignTable(TVELSchluesselverzeichnis& AOwn, const TTesselDataList& AList) {
  if (&AOwn != &AList) {
    AOwn.Assign(&AList);
  }
}

} // namespace

// Defines one setter per row: the row with the property Raumtypen yields SetRaumtypen, which fills
// *FRaumtypen.
#define VELORA_VEL_KEY_SETTER_(AName, AParent, APublicName, AClassText, ADisplayName, AProperty,   \
                               ATag, AMembers)                                                     \
  void TVELVerzeichnisse::Set##AProperty(const TTesselDataList& AList) {                           \
    AssignTable(*F##AProperty, AList);                                                             \
  }
VELORA_VEL_KEYS(VELORA_VEL_KEY_SETTER_)
#undef VELORA_VEL_KEY_SETTER_

TVELSchluesselverzeichnis& TVELVerzeichnisse::Table(std::size_t AIndex) const {
  // Table(0) is Ausfallgruende and Table(33) is Zeitpraeferenzkategorien; from 34 on, at() throws
  // std::out_of_range. The inner step picks the owning pointer of this object, the outer star its
  // table.
  return *(this->*FTableFields.at(AIndex));
}

// Empties the tables but keeps the table objects, so references obtained from Table or the
// accessors stay valid, unlike after FreeProperties.
void TVELVerzeichnisse::Clear() {
  for (const TTableField Field : FTableFields) {
    (this->*Field)->Clear();
  }
}

UString TVELVerzeichnisse::GetDisplayName() const {
  return LoadResString(SVELSchluesselverzeichnisse);
}

void TVELVerzeichnisse::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELVerzeichnisse>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELVerzeichnisse*>(AnObject);
  for (const TTableField Field : FTableFields) {
    // Tables are paired by member, so contents cannot land in a table of another key class. If an
    // object is assigned to itself, both sides are the same table and AssignTable leaves it alone.
    AssignTable(*(this->*Field), *(Source->*Field));
  }
}

void TVELVerzeichnisse::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELVerzeichnisse>;
// Takes the tag column, not the public name of the class. Schulformen and Schultypen hold entries
// with the same public name and are told apart only by their tags, "SchoolTypes" and "SchulTypes".
#define VELORA_VEL_KEY_ROW_(AName, AParent, APublicName, AClassText, ADisplayName, AProperty,      \
                            ATag, AMembers)                                                        \
  R::DataList<&TVELVerzeichnisse::F##AProperty>(ATag),
  static constexpr TVELStoredRow<TVELVerzeichnisse> Rows[] = {VELORA_VEL_KEYS(VELORA_VEL_KEY_ROW_)};
#undef VELORA_VEL_KEY_ROW_
  VELStoreRows(*this, P, Rows);
}

void TVELVerzeichnisse::InitProperties() {
  inherited::InitProperties();
// The item class is set right after creation, before any entry can arrive. Until then the table
// stands at TVELSchluessel, and BeforeListPlayback would let in entries of every key class.
#define VELORA_VEL_KEY_CREATE_(AName, AParent, APublicName, AClassText, ADisplayName, AProperty,   \
                               ATag, AMembers)                                                     \
  F##AProperty = TVELSchluesselverzeichnis::Create(this, true);                                    \
  F##AProperty->SetItemDataClass(AName::StaticDataClass());
  VELORA_VEL_KEYS(VELORA_VEL_KEY_CREATE_)
#undef VELORA_VEL_KEY_CREATE_
}

void TVELVerzeichnisse::FreeProperties() {
  // The tables go before the inherited part, the reverse of InitProperties. Afterwards the
  // pointers are empty, so the accessors must not be used until the tables are created again.
  for (const TTableField Field : FTableFields) {
    (this->*Field).reset();
  }
  inherited::FreeProperties();
}

void TVELSchluessel::FreeProperties() {
  // Must stay ahead of the inherited call, so that other objects let go of the entry while it is
  // still complete.
  ReleaseReferences();
  inherited::FreeProperties();
}

} // namespace velora
