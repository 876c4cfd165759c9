/*
 * Holds the data of curriculum tables and their entries, and defines how both are copied, named,
 * saved and loaded. The setters report a change to the object, and Assign copies through them,
 * while InitProperties and loading write the fields directly. One row table per class serves both
 * reading and writing, and the explicit defaults in it match the values InitProperties sets. A
 * table creates its entry list in InitProperties and drops it in FreeProperties, so code that
 * reaches for the entries must run between those two calls. The list classes narrow the items of
 * the general list to their own type.
 */
#include "model/VELStundentafel.h"

#include "foundation/TesselFormat.h"
#include "model/VELFach.h"
#include "model/VELPeriode.h"
#include "model/VELSchluessel.h"
#include "model/VELTeam.h"

namespace velora {

// --- TVELStundentafelEintrag ------------------------------------------------------------------

void TVELStundentafelEintrag::SetBemerkung(UStringView AValue) {
  // The view's characters end up in the entry's own string, so the caller's buffer need not
  // outlive the call.
  VELSetText(*this, FBemerkung, AValue);
}

void TVELStundentafelEintrag::SetFach(TVELFach* AValue) {
  // The subject is held as a plain pointer that this class never frees. The comparison is by
  // address, so a different subject object with the same code still counts as a change.
  VELSetValue(*this, FFach, AValue);
}

void TVELStundentafelEintrag::SetFachstatus(TVELFachstatus* AValue) {
  VELSetValue(*this, FFachstatus, AValue);
}

void TVELStundentafelEintrag::SetKursanzahl(std::int32_t AValue) {
  VELSetValue(*this, FKursanzahl, AValue);
}

void TVELStundentafelEintrag::SetGruppe(UStringView AValue) {
  // Any text is accepted; the value "G" is the one that loading an older form can also put here.
  VELSetText(*this, FGruppe, AValue);
}

void TVELStundentafelEintrag::SetLehrbereich(TVELLehrbereich* AValue) {
  VELSetValue(*this, FLehrbereich, AValue);
}

void TVELStundentafelEintrag::SetMaxSollStdAnzahl(float AValue) {
  // Neither this setter nor SetMinSollStdAnzahl compares the two bounds, so a caller may set them
  // in either order.
  VELSetValue(*this, FMaxSollStdAnzahl, AValue);
}

void TVELStundentafelEintrag::SetMinSollStdAnzahl(float AValue) {
  VELSetValue(*this, FMinSollStdAnzahl, AValue);
}

void TVELStundentafelEintrag::SetDoppelstundenMin(std::int32_t AValue) {
  VELSetValue(*this, FDoppelstundenMin, AValue);
}

void TVELStundentafelEintrag::SetDoppelstundenMax(std::int32_t AValue) {
  VELSetValue(*this, FDoppelstundenMax, AValue);
}

void TVELStundentafelEintrag::SetSollDifferenz(float AValue) {
  // The difference is a stored value of its own. Changing SollStdAnzahl or a level target does not
  // recalculate it.
  VELSetValue(*this, FSollDifferenz, AValue);
}

void TVELStundentafelEintrag::SetSollStdAnzahl(float AValue) {
  VELSetValue(*this, FSollStdAnzahl, AValue);
}

void TVELStundentafelEintrag::SetStufenSoll(float AValue) {
  // StufenSoll is independent of the four numbered level targets; setting one leaves the others as
  // they are.
  VELSetValue(*this, FStufenSoll, AValue);
}

void TVELStundentafelEintrag::SetStufe1Soll(float AValue) {
  VELSetValue(*this, FStufe1Soll, AValue);
}

void TVELStundentafelEintrag::SetStufe2Soll(float AValue) {
  VELSetValue(*this, FStufe2Soll, AValue);
}

void TVELStundentafelEintrag::SetStufe3Soll(float AValue) {
  VELSetValue(*this, FStufe3Soll, AValue);
}

void TVELStundentafelEintrag::SetStufe4Soll(float AValue) {
  VELSetValue(*this, FStufe4Soll, AValue);
}

void TVELStundentafelEintrag::SetTermine(UStringView AValue) {
  VELSetText(*this, FTermine, AValue);
}

void TVELStundentafelEintrag::SetUnterrichtsart(TVELUnterrichtsart* AValue) {
  VELSetValue(*this, FUnterrichtsart, AValue);
}

void TVELStundentafelEintrag::SetUnterrichtsform(TVELUnterrichtsform* AValue) {
  VELSetValue(*this, FUnterrichtsform, AValue);
}

void TVELStundentafelEintrag::SetVeranstaltungskategorie(TVELVeranstaltungskategorie* AValue) {
  VELSetValue(*this, FVeranstaltungskategorie, AValue);
}

void TVELStundentafelEintrag::SetWertfaktor(float AValue) {
  VELSetValue(*this, FWertfaktor, AValue);
}

void TVELStundentafelEintrag::SetReoccur(bool AValue) {
  VELSetValue(*this, FReoccur, AValue);
}

void TVELStundentafelEintrag::Assign(const TTesselObject* AnObject) {
  // A null or foreign object leaves the entry untouched, inherited part included. The class test
  // also has to come before the static_cast below, which checks nothing itself.
  if (AnObject == nullptr || !AnObject->Is<TVELStundentafelEintrag>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELStundentafelEintrag*>(AnObject);
  // Copying through the setters means that a field already equal to the source's raises no change.
  // A new field needs a line here, a row in DefineDataProperties and a start value in
  // InitProperties, or it is lost on copying, saving or reuse.
  SetBemerkung(Source->FBemerkung);
  SetFach(Source->FFach);
  SetFachstatus(Source->FFachstatus);
  SetKursanzahl(Source->FKursanzahl);
  SetGruppe(Source->FGruppe);
  SetLehrbereich(Source->FLehrbereich);
  SetMaxSollStdAnzahl(Source->FMaxSollStdAnzahl);
  SetMinSollStdAnzahl(Source->FMinSollStdAnzahl);
  SetDoppelstundenMin(Source->FDoppelstundenMin);
  SetDoppelstundenMax(Source->FDoppelstundenMax);
  SetReoccur(Source->FReoccur);
  SetSollDifferenz(Source->FSollDifferenz);
  SetSollStdAnzahl(Source->FSollStdAnzahl);
  SetStufenSoll(Source->FStufenSoll);
  SetStufe1Soll(Source->FStufe1Soll);
  SetStufe2Soll(Source->FStufe2Soll);
  SetStufe3Soll(Source->FStufe3Soll);
  SetStufe4Soll(Source->FStufe4Soll);
  SetTermine(Source->FTermine);
  SetUnterrichtsart(Source->FUnterrichtsart);
  SetUnterrichtsform(Source->FUnterrichtsform);
  SetVeranstaltungskategorie(Source->FVeranstaltungskategorie);
  SetWertfaktor(Source->FWertfaktor);
}

UString TVELStundentafelEintrag::GetDisplayName() const {
  // An entry without a subject still gets a readable name from the placeholder text. With a
  // subject whose code is "M" the result is Stundentafeleintrag "M".
  const UString Code = FFach != nullptr ? FFach->Kuerzel() : LoadResString(SVELEintragOhneFach);
  return Format(LoadResString(SVELStundentafelEintragDisplayName), {Code});
}

// Translates the older yes/no value into the group text. It has the signature a hook row expects:
// a static function that gets the object, the property stream and its own row, whose Tag names the
// value to read.
void TVELStundentafelEintrag::ReadWholeClass(TVELStundentafelEintrag& Self,
                                             TTesselDataProperties& P,
                                             const TVELStoredRow<TVELStundentafelEintrag>& Row) {
  // Never written (the row's gate); loading sets the field without Change.
  if (!P.Reader()->ReadBoolean(Row.Tag, true)) {
    // Only false changes anything. The default of true means that a form without the value keeps
    // the group read by the "Group" row; with false, that group is replaced by "G".
    Self.FGruppe = UString(VELGruppeNichtGanzeKlasse);
  }
}

void TVELStundentafelEintrag::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using T = TVELStundentafelEintrag;
  using R = TVELStoredRows<T>;
  // For these rows a value equal to the default is left out of the form, and reading then supplies
  // the default. Changing Reoccur's true or Wertfaktor's 1.0 would therefore change the meaning of
  // forms already saved without them.
  constexpr TVELStoredMode UnlessDefault = TVELStoredMode::smUnlessDefault;
  // The tags are the stored names and differ from the field names, so renaming a field is harmless
  // while renaming a tag cuts off existing data. "WholeClass" has to stay behind "Group", because
  // its hook overwrites the field which that row fills.
  static constexpr TVELStoredRow<T> Rows[] = {
      R::String<&T::FBemerkung>(u"Comments"),
      R::DataObjectRef<&T::FFach>(u"Subject"),
      R::DataObjectRef<&T::FFachstatus>(u"SubjectStatus"),
      R::String<&T::FGruppe>(u"Group"),
      R::LongInt<&T::FKursanzahl>(u"CourseCount"),
      R::DataObjectRef<&T::FLehrbereich>(u"TeachingArea"),
      R::Single<&T::FMaxSollStdAnzahl>(u"MaxSetLessonsCount"),
      R::Single<&T::FMinSollStdAnzahl>(u"MinSetHoursCount"),
      R::LongInt<&T::FDoppelstundenMin>(u"DoubleBlocksMin"),
      R::LongInt<&T::FDoppelstundenMax>(u"DoubleBlocksMax"),
      R::Boolean<&T::FReoccur>(u"Reoccur", UnlessDefault, true),
      R::Single<&T::FSollDifferenz>(u"SetDifference"),
      R::Single<&T::FSollStdAnzahl>(u"SetLessonsCount"),
      R::Single<&T::FStufenSoll>(u"LevelSet"),
      R::Single<&T::FStufe1Soll>(u"Level1Set"),
      R::Single<&T::FStufe2Soll>(u"Level2Set"),
      R::Single<&T::FStufe3Soll>(u"Level3Set"),
      R::Single<&T::FStufe4Soll>(u"Level4Set"),
      R::String<&T::FTermine>(u"Times"),
      R::DataObjectRef<&T::FUnterrichtsart>(u"LessonType"),
      R::DataObjectRef<&T::FUnterrichtsform>(u"LessonForm"),
      R::DataObjectRef<&T::FVeranstaltungskategorie>(u"EventCategory"),
      R::Single<&T::FWertfaktor>(u"ValueFactor", UnlessDefault, 1.0f),
      R::Hook(u"WholeClass", TVELValueKind::vkBoolean, &T::ReadWholeClass,
              TVELReleaseGate::Before(u"6.0.101")),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELStundentafelEintrag::InitProperties() {
  // The base class sets up its part first. The values below repeat the member initialisers of the
  // class declaration, so both places have to be changed together.
  inherited::InitProperties();
  FBemerkung.clear();
  FFach = nullptr;
  FFachstatus = nullptr;
  FKursanzahl = 0;
  FGruppe.clear();
  FLehrbereich = nullptr;
  FMaxSollStdAnzahl = 0;
  FMinSollStdAnzahl = 0;
  FDoppelstundenMin = 0;
  FDoppelstundenMax = 0;
  FSollDifferenz = 0;
  FSollStdAnzahl = 0;
  FStufenSoll = 0;
  FStufe1Soll = 0;
  FStufe2Soll = 0;
  FStufe3Soll = 0;
  FStufe4Soll = 0;
  FTermine.clear();
  FUnterrichtsart = nullptr;
  FUnterrichtsform = nullptr;
  FVeranstaltungskategorie = nullptr;
  // The neutral factor is 1, not 0; it must equal the default of the "ValueFactor" row, as true
  // for Reoccur must equal that of "Reoccur".
  FWertfaktor = 1.0f;
  FReoccur = true;
}

TVELStundentafelEintrag* TVELStundentafelEintragsliste::GetItem(std::int32_t Index) const {
  // Calls the base lookup by its qualified name, since an unqualified call would come back to this
  // override and never end. The checked cast then narrows the result to an entry.
  return VELCheckedItem<TVELStundentafelEintrag>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELStundentafelEintragsliste::ItemDataClass() const noexcept {
  // Tells the general list code which class its items have, without needing an item at hand.
  return TVELStundentafelEintrag::StaticDataClass();
}

UString TVELStundentafelEintragsliste::GetListDisplayName() const {
  return LoadResString(SVELStundentafelEintragslisteDisplayName);
}

// --- TVELStundentafel -------------------------------------------------------------------------

void TVELStundentafel::SetBildungsgang(TVELBildungsgang* AValue) {
  VELSetValue(*this, FBildungsgang, AValue);
}

void TVELStundentafel::SetEintraege(const TTesselDataList& AList) {
  // The list object itself stays the same and only its contents are replaced, so a reference
  // obtained from Eintraege remains usable after the call.
  FEintraege->Assign(&AList);
}

void TVELStundentafel::SetKlassenstufe(std::int32_t AValue) {
  VELSetValue(*this, FKlassenstufe, AValue);
}

void TVELStundentafel::SetProfil(TVELProfil* AValue) {
  VELSetValue(*this, FProfil, AValue);
}

void TVELStundentafel::SetTeam(TVELTeam* AValue) {
  VELSetValue(*this, FTeam, AValue);
}

void TVELStundentafel::SetPeriode(TVELPeriode* AValue) {
  VELSetValue(*this, FPeriode, AValue);
}

void TVELStundentafel::SetUnterrichtseinheit(TVELUnterrichtseinheit AValue) {
  // Changes the unit alone. The numbers in the entries are not converted, so a target of 2 stays 2
  // under the new unit.
  VELSetValue(*this, FUnterrichtseinheit, AValue);
}

void TVELStundentafel::Assign(const TTesselObject* AnObject) {
  // Same guard as for an entry: nothing is copied, not even the inherited part, unless the source
  // is a table.
  if (AnObject == nullptr || !AnObject->Is<TVELStundentafel>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELStundentafel*>(AnObject);
  SetBildungsgang(Source->FBildungsgang);
  // The entries go from list to list; the table's own list pointer is not exchanged for the
  // source's.
  SetEintraege(*Source->FEintraege);
  SetKlassenstufe(Source->FKlassenstufe);
  SetPeriode(Source->FPeriode);
  SetProfil(Source->FProfil);
  SetTeam(Source->FTeam);
  SetUnterrichtseinheit(Source->FUnterrichtseinheit);
}

UString TVELStundentafel::GetDisplayName() const {
  // Kuerzel comes from the master object part, so a table with the code "5G" is named Stundentafel
  // "5G".
  return Format(LoadResString(SVELStundentafelDisplayName), {Kuerzel()});
}

void TVELStundentafel::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using T = TVELStundentafel;
  using R = TVELStoredRows<T>;
  // "LessonUnit" is written even for its first value, ordinal 0. "ClassLevel" is left out at -1,
  // so level 0 remains a real value that is stored.
  static constexpr TVELStoredRow<T> Rows[] = {
      R::DataObjectRef<&T::FBildungsgang>(u"ProfessionalTrainingCourse"),
      R::DataList<&T::FEintraege>(u"Entries"),
      R::DataObjectRef<&T::FPeriode>(u"Period"),
      R::DataObjectRef<&T::FProfil>(u"Profile"),
      R::DataObjectRef<&T::FTeam>(u"Group"),
      R::Byte<&T::FUnterrichtseinheit>(u"LessonUnit", TVELStoredMode::smAlways),
      R::LongInt<&T::FKlassenstufe>(u"ClassLevel", TVELStoredMode::smUnlessDefault, -1),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELStundentafel::InitProperties() {
  inherited::InitProperties();
  FBildungsgang = nullptr;
  // The list has the table as its owner, and true makes it own its entries, which therefore go
  // with it. It has to exist before anything calls Eintraege or loads the "Entries" row.
  FEintraege = TVELStundentafelEintragsliste::Create(this, true);
  // -1 stands for no level and matches the default of the "ClassLevel" row.
  FKlassenstufe = -1;
  FProfil = nullptr;
  FTeam = nullptr;
  FPeriode = nullptr;
  FUnterrichtseinheit = TVELUnterrichtseinheit::ueStunden;
}

void TVELStundentafel::FreeProperties() {
  // References to this table are cleared while it is still complete. Only then does the entry list
  // go, and the base class part comes last, the reverse of InitProperties.
  ReleaseReferences();
  FEintraege.reset();
  inherited::FreeProperties();
}

// --- TVELStundentafelliste --------------------------------------------------------------------

TVELStundentafel* TVELStundentafelliste::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELStundentafel>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELStundentafelliste::ItemDataClass() const noexcept {
  // Names the table class as the item type, as the entry list does with its own.
  return TVELStundentafel::StaticDataClass();
}

UString TVELStundentafelliste::GetListDisplayName() const {
  return LoadResString(SVELStundentafellisteDisplayName);
}

} // namespace velora
