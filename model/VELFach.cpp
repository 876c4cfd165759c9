/*
 * Gives subjects their recorded edits, copying, storage and life cycle, and gives the subject list
 * its typed access. InitProperties sets the starting values and creates the room and group lists,
 * which the list setters, Assign and storing then rely on. Edits and Assign both run through the
 * setters, so copying a subject records a change just as editing it does. DefineDataProperties
 * binds stored names directly to the fields, and FreeProperties undoes the setup in reverse.
 */
#include "model/VELFach.h"

#include "foundation/TesselFormat.h"

namespace velora {

// --- TVELFach -------------------------------------------------------------------------------

void TVELFach::SetAufgabenbereich(std::int32_t AValue) {
  VELSetValue(*this, FAufgabenbereich, AValue);
}

void TVELFach::SetFachfolge(std::int32_t AValue) {
  VELSetValue(*this, FFachfolge, AValue);
}

// The value is taken without a range check, so ordinals outside the enumeration can be held here
// too.
void TVELFach::SetFachkategorie(TVELFachkategorie AValue) {
  VELSetValue(*this, FFachkategorie, AValue);
}

// Only the pointer is compared and kept: another status object with equal contents counts as a
// change, and the subject never frees the status.
void TVELFach::SetFachstatus(TVELFachstatus* AValue) {
  VELSetValue(*this, FFachstatus, AValue);
}

void TVELFach::SetFaktor(float AValue) {
  VELSetValue(*this, FFaktor, AValue);
}

void TVELFach::SetHintergrundfarbe(bool AValue) {
  VELSetValue(*this, FHintergrundfarbe, AValue);
}

void TVELFach::SetKeineAusfallstunde(bool AValue) {
  VELSetValue(*this, FKeineAusfallstunde, AValue);
}

void TVELFach::SetKeineVertretung(bool AValue) {
  VELSetValue(*this, FKeineVertretung, AValue);
}

void TVELFach::SetLehrerSollSchluessel(TVELLehrerSollAenderungsSchluessel* AValue) {
  VELSetValue(*this, FLehrerSollSchluessel, AValue);
}

void TVELFach::SetMaxNachmittagsStdAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMaxNachmittagsStdAnzahl, AValue);
}

void TVELFach::SetMinNachmittagsStdAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMinNachmittagsStdAnzahl, AValue);
}

// The contents go into the list made by InitProperties; the list object itself stays, so
// references obtained from Raeume() remain valid.
void TVELFach::SetRaeume(const TTesselDataList& AList) {
  VELAssignList(*FRaeume, AList);
}

void TVELFach::SetTeams(const TTesselDataList& AList) {
  VELAssignList(*FTeams, AList);
}

void TVELFach::SetSchluessel(UStringView AValue) {
  // The text is compared before a string is built, so setting an equal key neither allocates nor
  // records a change.
  if (FSchluessel != AValue) {
    FSchluessel = UString(AValue);
    Change();
  }
}

void TVELFach::SetVertretungsbereitschaft(bool AValue) {
  VELSetValue(*this, FVertretungsbereitschaft, AValue);
}

void TVELFach::Assign(const TTesselObject* AnObject) {
  // The check stands before the inherited call, so nil or an object of another class leaves the
  // base part untouched as well.
  if (AnObject == nullptr || !AnObject->Is<TVELFach>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELFach*>(AnObject);
  SetHintergrundfarbe(Source->FHintergrundfarbe);
  SetVertretungsbereitschaft(Source->FVertretungsbereitschaft);
  SetMaxNachmittagsStdAnzahl(Source->FMaxNachmittagsStdAnzahl);
  SetMinNachmittagsStdAnzahl(Source->FMinNachmittagsStdAnzahl);
  SetKeineAusfallstunde(Source->FKeineAusfallstunde);
  SetKeineVertretung(Source->FKeineVertretung);
  SetRaeume(*Source->FRaeume);
  SetTeams(*Source->FTeams);
  // The key and, below, the status are copied as pointers: afterwards both subjects refer to the
  // same objects, even when the source belongs to another plan.
  SetLehrerSollSchluessel(Source->FLehrerSollSchluessel);
  SetSchluessel(Source->FSchluessel);
  SetFachkategorie(Source->FFachkategorie);
  SetFachfolge(Source->FFachfolge);
  SetFaktor(Source->FFaktor);
  SetAufgabenbereich(Source->FAufgabenbereich);
  SetFachstatus(Source->FFachstatus);
}

UString TVELFach::GetDisplayName() const {
  return Format(LoadResString(SVELFachDisplayName), {Kuerzel()});
}

void TVELFach::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELFach>;
  // Stored names are the file format and often differ from the field names, as "Groups" does for
  // FTeams. A factor of 1.5 is written, while 1.0 is left out and comes from InitProperties on
  // loading, so the two defaults must stay equal.
  static constexpr TVELStoredRow<TVELFach> Rows[] = {
      R::Boolean<&TVELFach::FHintergrundfarbe>(u"BackgroundColor"),
      R::Boolean<&TVELFach::FVertretungsbereitschaft>(u"ReadyToStandIn"),
      R::LongInt<&TVELFach::FMaxNachmittagsStdAnzahl>(u"MaxAfternoonLessonsCount"),
      R::LongInt<&TVELFach::FMinNachmittagsStdAnzahl>(u"MinAfternoonLessonsCount"),
      R::Boolean<&TVELFach::FKeineAusfallstunde>(u"LessonNotCanceled"),
      R::Boolean<&TVELFach::FKeineVertretung>(u"NoStand-In"),
      R::DataList<&TVELFach::FRaeume>(u"Rooms"),
      R::DataList<&TVELFach::FTeams>(u"Groups"),
      R::DataObjectRef<&TVELFach::FLehrerSollSchluessel>(u"TeacherSetKey"),
      R::String<&TVELFach::FSchluessel>(u"Key"),
      R::Byte<&TVELFach::FFachkategorie>(u"SubjectCategory"),
      R::LongInt<&TVELFach::FFachfolge>(u"SubjectOrder"),
      R::Single<&TVELFach::FFaktor>(u"Factor", TVELStoredMode::smUnlessDefault, 1.0f),
      R::LongInt<&TVELFach::FAufgabenbereich>(u"SubjectArea"),
      R::DataObjectRef<&TVELFach::FFachstatus>(u"SubjectStatus"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELFach::InitProperties() {
  inherited::InitProperties();
  FFaktor = 1.0f;
  FHintergrundfarbe = false;
  FVertretungsbereitschaft = false;
  FKeineAusfallstunde = false;
  FKeineVertretung = false;
  FMaxNachmittagsStdAnzahl = 0;
  FMinNachmittagsStdAnzahl = 0;
  FFachfolge = 0;
  FAufgabenbereich = 0;
  // The subject owns both list objects, but false keeps the lists from owning their rooms and
  // groups, which outlive them.
  FRaeume = TVELRaumliste::Create(this, false);
  FTeams = TVELTeamsliste::Create(this, false);
  FLehrerSollSchluessel = nullptr;
  FFachstatus = nullptr;
  FSchluessel.clear();
  FFachkategorie = TVELFachkategorie::fkKeine;
}

void TVELFach::FreeProperties() {
  // References are released while the lists and the base part still exist; the base part goes last
  // because it was set up first.
  ReleaseReferences();
  FRaeume.reset();
  FTeams.reset();
  inherited::FreeProperties();
}

// --- TVELFachliste --------------------------------------------------------------------------

TVELFach* TVELFachliste::GetItem(std::int32_t Index) const {
  // The qualified call reaches the base version; an unqualified one would call this override again
  // without end.
  TTesselDataObject* Item = TTesselDataList::GetItem(Index);
  if (!Item->Is<TVELFach>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TVELFach*>(Item);
}

const TTesselDataClass& TVELFachliste::ItemDataClass() const noexcept {
  return TVELFach::StaticDataClass();
}

UString TVELFachliste::GetListDisplayName() const {
  return u"Fachliste";
}

} // namespace velora
