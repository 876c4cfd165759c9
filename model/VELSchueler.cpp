/*
 * Implements the student record, its list of course selections, and the searches over a list of
 * students. InitProperties gives each object its defaults and creates the student's selection
 * list, DefineDataProperties ties fields to stored rows, Assign copies from another object through
 * the setters, and FreeProperties undoes the student's links. A student owns its selections, while
 * class, tutor, subject and course are plain pointers to objects held elsewhere. Class membership
 * is kept on two sides, in the student's class pointer and in the class's student list, and
 * SetKlasse is the place that moves both together. Most setters just pass their field to a shared
 * helper; the ones with side effects are written out.
 */
#include "model/VELSchueler.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselStrUtils.h"
#include "model/VELFach.h"
#include "model/VELRessourcenvorgabe.h"
#include "model/VELSchluessel.h"
#include "model/VELVeranstaltung.h"

namespace velora {

namespace {

bool SameName(UStringView A, UStringView B, bool CaseSensitive) {
  return CaseSensitive ? A == B : SameText(A, B);
}

} // namespace

// --- TVELKurswahl --------------------------------------------------------------------------------

void TVELKurswahl::SetAttribute(UStringView AValue) {
  VELSetText(*this, FAttribute, AValue);
}

void TVELKurswahl::SetBemerkung(UStringView AValue) {
  VELSetText(*this, FBemerkung, AValue);
}

// Both fields are written directly, so Change runs once and only after subject and course agree
// again. Setting the same subject again keeps the course; setting null drops it like any other
// change. The course number is left as it is.
void TVELKurswahl::SetFach(TVELFach* AValue) {
  if (FFach != AValue) {
    FFach = AValue;
    FKurs = nullptr;
    Change();
  }
}

void TVELKurswahl::SetFachschwerpunkt(TVELFachschwerpunkt* AValue) {
  VELSetValue(*this, FFachschwerpunkt, AValue);
}

void TVELKurswahl::SetFachstatus(TVELFachstatus* AValue) {
  VELSetValue(*this, FFachstatus, AValue);
}

void TVELKurswahl::SetFix(bool AValue) {
  VELSetValue(*this, FFix, AValue);
}

void TVELKurswahl::SetGewaehlt(TVELGewaehlt AValue) {
  VELSetValue(*this, FGewaehlt, AValue);
}

// Call this after SetFach when both change, because a later change of subject sets the course back
// to null.
void TVELKurswahl::SetKurs(TVELVeranstaltung* AValue) {
  VELSetValue(*this, FKurs, AValue);
}

void TVELKurswahl::SetKursNr(std::int32_t AValue) {
  VELSetValue(*this, FKursNr, AValue);
}

void TVELKurswahl::SetPflicht(std::int32_t AValue) {
  VELSetValue(*this, FPflicht, AValue);
}

void TVELKurswahl::SetStunden(std::int32_t AValue) {
  VELSetValue(*this, FStunden, AValue);
}

void TVELKurswahl::SetUnterrichtsart(TVELUnterrichtsart* AValue) {
  VELSetValue(*this, FUnterrichtsart, AValue);
}

// Walks two steps up the ownership chain, from the selection to its list and from the list to the
// student. The type check has to come before the static_cast, since a selection list may also
// belong to some other kind of object.
TVELSchueler* TVELKurswahl::Schueler() const noexcept {
  const TTesselDataAbstractObject* List = Owner();
  if (List == nullptr) {
    return nullptr;
  }
  TTesselDataAbstractObject* Student = List->Owner();
  return Student != nullptr && Student->Is<TVELSchueler>() ? static_cast<TVELSchueler*>(Student)
                                                           : nullptr;
}

// Null or an object of another class leaves the target wholly unchanged, as the check comes before
// the inherited part is copied.
void TVELKurswahl::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELKurswahl>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELKurswahl*>(AnObject);
  SetAttribute(Source->FAttribute);
  SetBemerkung(Source->FBemerkung);
  SetFach(Source->FFach);
  SetFachschwerpunkt(Source->FFachschwerpunkt);
  SetFachstatus(Source->FFachstatus);
  SetFix(Source->FFix);
  SetGewaehlt(Source->FGewaehlt);
  SetKurs(Source->FKurs);
  SetKursNr(Source->FKursNr);
  SetPflicht(Source->FPflicht);
  SetStunden(Source->FStunden);
  SetUnterrichtsart(Source->FUnterrichtsart);
}

UString TVELKurswahl::GetDisplayName() const {
  const UString Code = FFach != nullptr ? FFach->Kuerzel() : LoadResString(SVELUnbenannt);
  return Format(LoadResString(SVELKurswahlDisplayName), {Code});
}

// The "Selected" row calls this for loading and for saving, because the set is stored as text and
// has to be converted in either direction. It is static and gets its object as Self. Loading
// assigns the field directly, so SetGewaehlt is not involved.
void TVELKurswahl::StoreGewaehlt(TVELKurswahl& Self, TTesselDataProperties& P,
                                 const TVELStoredRow<TVELKurswahl>& Row) {
  // The text of even an empty set has its six characters, so the row is
  // always written.
  if (P.IsReading()) {
    Self.FGewaehlt = TextToGewaehlt(P.Reader()->ReadString(Row.Tag, u""));
  } else {
    P.Writer()->WriteString(Row.Tag, GewaehltToText(Self.FGewaehlt), u"");
  }
}

void TVELKurswahl::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELKurswahl>;
  constexpr TVELStoredMode UnlessDefault = TVELStoredMode::smUnlessDefault;
  // One table serves both directions, and its tags are the storage format: a renamed tag no longer
  // finds the value in data saved earlier. The rows are bound to the fields and not to the
  // setters, so the dropping of the course in SetFach plays no part in loading.
  static constexpr TVELStoredRow<TVELKurswahl> Rows[] = {
      R::String<&TVELKurswahl::FAttribute>(u"Attributes"),
      R::String<&TVELKurswahl::FBemerkung>(u"Comment"),
      R::DataObjectRef<&TVELKurswahl::FFach>(u"Subject"),
      R::DataObjectRef<&TVELKurswahl::FFachschwerpunkt>(u"SubjectTopicArea"),
      R::DataObjectRef<&TVELKurswahl::FFachstatus>(u"SubjectStatus"),
      R::Boolean<&TVELKurswahl::FFix>(u"Fix"),
      R::Hook(u"Selected", TVELValueKind::vkString, &TVELKurswahl::StoreGewaehlt),
      R::DataObjectRef<&TVELKurswahl::FKurs>(u"Course"),
      R::LongInt<&TVELKurswahl::FKursNr>(u"CourseNo", UnlessDefault, -1),
      R::LongInt<&TVELKurswahl::FPflicht>(u"CourseCount"),
      R::LongInt<&TVELKurswahl::FStunden>(u"SetLessonsCount"),
      R::DataObjectRef<&TVELKurswahl::FUnterrichtsart>(u"LessonType"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELKurswahl::InitProperties() {
  inherited::InitProperties();
  FAttribute.clear();
  FBemerkung.clear();
  FFach = nullptr;
  FFachschwerpunkt = nullptr;
  FFachstatus = nullptr;
  FFix = false;
  FGewaehlt = TVELGewaehlt();
  FKurs = nullptr;
  // Has to stay equal to the default in the "CourseNo" row. That row leaves out -1, while a course
  // number of 0 is still written.
  FKursNr = -1;
  FPflicht = 0;
  FStunden = 0;
  FUnterrichtsart = nullptr;
}

// Narrows the base list's return type, so callers such as loops over a student's selections need
// no cast of their own.
TVELKurswahl* TVELKurswahlliste::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELKurswahl>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELKurswahlliste::ItemDataClass() const noexcept {
  return TVELKurswahl::StaticDataClass();
}

UString TVELKurswahlliste::GetListDisplayName() const {
  return u"Liste der Kurswahlen";
}

// --- TVELSchueler --------------------------------------------------------------------------------

void TVELSchueler::SetAttribute(std::int32_t AValue) {
  VELSetValue(*this, FAttribute, AValue);
}

void TVELSchueler::SetEmail(UStringView AValue) {
  VELSetText(*this, FEmail, AValue);
}

void TVELSchueler::SetGebDatum(TVELDate AValue) {
  VELSetValue(*this, FGebDatum, AValue);
}

void TVELSchueler::SetGeschlecht(TVELGeschlecht AValue) {
  VELSetValue(*this, FGeschlecht, AValue);
}

// Moving from class A to class B removes the student from A's list, stores B and adds the student
// to B's list. With null only the removal happens, and the student then belongs to no class.
// Passing the current class returns at once, without looking at whether its list holds the
// student.
void TVELSchueler::SetKlasse(TVELKlasse* AValue) {
  if (FKlasse == AValue) {
    return;
  }
  if (FKlasse != nullptr) {
    FKlasse->Schueler().Remove(this);
  }
  // Stored before the add, so whatever runs during the add already reads the new class from
  // Klasse().
  FKlasse = AValue;
  // A list of references would take the student twice.
  if (FKlasse != nullptr && !FKlasse->Schueler().Contains(this)) {
    FKlasse->Schueler().Add(this);
  }
  Change();
}

// Fills the existing list instead of replacing it, so a reference obtained from Kurswahlen() stays
// valid. The list must exist, which holds between InitProperties and FreeProperties.
void TVELSchueler::SetKurswahlen(const TTesselDataList& AList) {
  FKurswahl->Assign(&AList);
}

void TVELSchueler::SetLerngruppe(std::int32_t AValue) {
  VELSetValue(*this, FLerngruppe, AValue);
}

void TVELSchueler::SetMittelname(UStringView AValue) {
  VELSetText(*this, FMittelname, AValue);
}

void TVELSchueler::SetNachname(UStringView AValue) {
  VELSetText(*this, FNachname, AValue);
}

void TVELSchueler::SetOrt(UStringView AValue) {
  VELSetText(*this, FOrt, AValue);
}

void TVELSchueler::SetPruefung(UStringView AValue) {
  VELSetText(*this, FPruefung, AValue);
}

void TVELSchueler::SetPostleitzahl(UStringView AValue) {
  VELSetText(*this, FPostleitzahl, AValue);
}

void TVELSchueler::SetSchluessel(UStringView AValue) {
  VELSetText(*this, FSchluessel, AValue);
}

void TVELSchueler::SetSchulnummer(UStringView AValue) {
  VELSetText(*this, FSchulnummer, AValue);
}

void TVELSchueler::SetSchuelerNr(UStringView AValue) {
  VELSetText(*this, FSchuelerNr, AValue);
}

void TVELSchueler::SetStrasse(UStringView AValue) {
  VELSetText(*this, FStrasse, AValue);
}

void TVELSchueler::SetTutor(TVELLehrer* AValue) {
  VELSetValue(*this, FTutor, AValue);
}

void TVELSchueler::SetVorname(UStringView AValue) {
  VELSetText(*this, FVorname, AValue);
}

void TVELSchueler::SetTelefon(UStringView AValue) {
  VELSetText(*this, FTelefon, AValue);
}

void TVELSchueler::SetHinweis(UStringView AValue) {
  VELSetText(*this, FHinweis, AValue);
}

void TVELSchueler::SetUsername(UStringView AValue) {
  VELSetText(*this, FUsername, AValue);
}

void TVELSchueler::SetKeineFachwahl(bool AValue) {
  VELSetValue(*this, FKeineFachwahl, AValue);
}

void TVELSchueler::SetStufe(TVELKlassenstufe AValue) {
  VELSetValue(*this, FStufe, AValue);
}

// In a class of level 11, a student whose own level is 12 counts as 11. SetKlasse does not touch
// the own level, so 12 applies again once the student leaves the class. Without a class and an own
// level the result is -1.
TVELKlassenstufe TVELSchueler::Klassenstufe() const noexcept {
  return FKlasse != nullptr ? FKlasse->Stufe() : FStufe;
}

TVELZeitrahmen* TVELSchueler::Timeframe() const {
  // The qualified name calls that base's version directly; an unqualified call would enter this
  // override again without end.
  return FKlasse != nullptr ? FKlasse->Timeframe() : TVELStammobjekt::Timeframe();
}

void TVELSchueler::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELSchueler>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELSchueler*>(AnObject);
  SetAttribute(Source->FAttribute);
  SetGeschlecht(Source->FGeschlecht);
  SetGebDatum(Source->FGebDatum);
  SetKurswahlen(*Source->FKurswahl);
  // More than a field copy: the target leaves its old class's list and joins the list of the
  // source's class, where it then stands beside the source. A source without a class takes the
  // target out of its class.
  SetKlasse(Source->FKlasse);
  SetSchluessel(Source->FSchluessel);
  SetMittelname(Source->FMittelname);
  SetNachname(Source->FNachname);
  SetLerngruppe(Source->FLerngruppe);
  SetVorname(Source->FVorname);
  SetSchulnummer(Source->FSchulnummer);
  SetSchuelerNr(Source->FSchuelerNr);
  SetTutor(Source->FTutor);
  SetPostleitzahl(Source->FPostleitzahl);
  SetOrt(Source->FOrt);
  SetStrasse(Source->FStrasse);
  SetEmail(Source->FEmail);
  SetTelefon(Source->FTelefon);
  SetUsername(Source->FUsername);
  SetPruefung(Source->FPruefung);
  SetHinweis(Source->FHinweis);
  SetKeineFachwahl(Source->FKeineFachwahl);
  SetStufe(Source->FStufe);
}

UString TVELSchueler::GetDisplayName() const {
  UString Name;
  // Goes through pointers to avoid copying the three strings. The blank is added only when the
  // name already has text, so "Anna", "" and "Berg" give "Anna Berg" with a single blank, and a
  // lone surname has none in front.
  for (const UString* Part : {&FVorname, &FMittelname, &FNachname}) {
    if (!Part->empty()) {
      if (!Name.empty()) {
        Name += u' ';
      }
      Name += *Part;
    }
  }
  return Format(LoadResString(SVELSchuelerDisplayName), {Name});
}

void TVELSchueler::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELSchueler>;
  // Used for the "Level" row with -1, the same value InitProperties gives the field. The two must
  // change together; a level of 0 is not the default and is written.
  constexpr TVELStoredMode UnlessDefault = TVELStoredMode::smUnlessDefault;
  // "Class" reads the reference alone: the class stores its own list of
  // students.
  static constexpr TVELStoredRow<TVELSchueler> Rows[] = {
      R::LongInt<&TVELSchueler::FAttribute>(u"Attributes"),
      R::Byte<&TVELSchueler::FGeschlecht>(u"Gender", TVELStoredMode::smRequired),
      R::Date<&TVELSchueler::FGebDatum>(u"DateOfBirth"),
      R::DataList<&TVELSchueler::FKurswahl>(u"CourseSelection"),
      R::DataObjectRef<&TVELSchueler::FKlasse>(u"Class"),
      R::String<&TVELSchueler::FSchluessel>(u"Key"),
      R::String<&TVELSchueler::FMittelname>(u"MiddleName"),
      R::String<&TVELSchueler::FNachname>(u"Surname"),
      R::LongInt<&TVELSchueler::FLerngruppe>(u"StudyGroup"),
      R::String<&TVELSchueler::FVorname>(u"FirstName"),
      R::String<&TVELSchueler::FSchulnummer>(u"SchoolNumber"),
      R::String<&TVELSchueler::FSchuelerNr>(u"StudentNo"),
      R::DataObjectRef<&TVELSchueler::FTutor>(u"Tutor"),
      R::String<&TVELSchueler::FPostleitzahl>(u"ZipCode"),
      R::String<&TVELSchueler::FOrt>(u"Location"),
      R::String<&TVELSchueler::FStrasse>(u"Street"),
      R::String<&TVELSchueler::FEmail>(u"Email"),
      R::String<&TVELSchueler::FTelefon>(u"Phone"),
      R::String<&TVELSchueler::FPruefung>(u"Audit", TVELStoredMode::smAlways),
      R::String<&TVELSchueler::FHinweis>(u"Hint"),
      R::String<&TVELSchueler::FUsername>(u"Username"),
      R::Boolean<&TVELSchueler::FKeineFachwahl>(u"NoCourseSelecting"),
      R::LongInt<&TVELSchueler::FStufe>(u"Level", UnlessDefault, TVELKlassenstufe{-1}),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELSchueler::InitProperties() {
  inherited::InitProperties();
  FAttribute = 0;
  FEmail.clear();
  FGebDatum = 0;
  FGeschlecht = TVELGeschlecht::gUnbekannt;
  // Set directly and not through SetKlasse, so no class list is touched here.
  FKlasse = nullptr;
  // Passing this makes the student the list's owner, which TVELKurswahl::Schueler relies on to
  // find its way back. Kurswahlen() dereferences the pointer unchecked, so the list has to be
  // created here.
  FKurswahl = TVELKurswahlliste::Create(this, true);
  FLerngruppe = 0;
  FMittelname.clear();
  FNachname.clear();
  FOrt.clear();
  FPruefung.clear();
  FPostleitzahl.clear();
  FSchluessel.clear();
  FSchulnummer.clear();
  FSchuelerNr.clear();
  FStrasse.clear();
  FTutor = nullptr;
  FVorname.clear();
  FTelefon.clear();
  FHinweis.clear();
  FUsername.clear();
  FKeineFachwahl = false;
  FStufe = -1;
}

// The order matters: references from the plan are released while the student's fields and
// selections still exist, then the selection list goes, and the base part comes last. After the
// reset Kurswahlen() must not be called any more.
void TVELSchueler::FreeProperties() {
  ReleaseReferences();
  FKurswahl.reset();
  inherited::FreeProperties();
}

// --- TVELSchuelerliste ---------------------------------------------------------------------------

TVELSchueler* TVELSchuelerliste::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELSchueler>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELSchuelerliste::ItemDataClass() const noexcept {
  return TVELSchueler::StaticDataClass();
}

// ExcludeObject is compared by address, so a caller can look for a namesake of a student already
// in the list without finding that same student; null excludes nobody. The middle name is ignored.
// Empty arguments get no special treatment and match students whose names are empty.
TVELSchueler* TVELSchuelerliste::FindName(UStringView AVorname, UStringView ANachname,
                                          bool CaseSensitive,
                                          const TVELSchueler* ExcludeObject) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELSchueler* Student = GetItem(I);
    if (Student != ExcludeObject && SameName(Student->Vorname(), AVorname, CaseSensitive) &&
        SameName(Student->Nachname(), ANachname, CaseSensitive)) {
      return Student;
    }
  }
  return nullptr;
}

TVELSchueler* TVELSchuelerliste::FindUser(UStringView AUserName, bool CaseSensitive,
                                          const TVELSchueler* ExcludeObject) const {
  // Hands over the getter as a member pointer, so the shared search can read the account name from
  // each student.
  return FindItemOfUser(*this, &TVELSchueler::Username, AUserName, CaseSensitive, ExcludeObject);
}

TVELSchueler* TVELSchuelerliste::FindSchuelerNr(UStringView ASchuelerNr) const {
  // Students without a number hold an empty text, so without this check an empty request would
  // return the first of them. The comparison below is on text, not on value: "007" does not find
  // "7".
  if (ASchuelerNr.empty()) {
    return nullptr;
  }
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELSchueler* Student = GetItem(I);
    if (Student->SchuelerNr() == ASchuelerNr) {
      return Student;
    }
  }
  return nullptr;
}

// The number is tried first, so it wins over another student's matching GUID text. Blanks count in
// that first step and are dropped only for the second: "ab 12" is looked up as "ab 12" among the
// numbers and as "ab12" among the GUID texts.
TVELSchueler* TVELSchuelerliste::WebFind(UStringView EinKuerzel, bool /*CaseSensitive*/) const {
  if (TVELSchueler* Student = FindSchuelerNr(EinKuerzel)) {
    return Student;
  }
  // Prepared once before the loop, whereas the GUID text is built anew for each student visited.
  const UString Wanted = RemoveChars(EinKuerzel, u" ");
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELSchueler* Student = GetItem(I);
    if (SameText(GetStammobjektGUIDText(*Student), Wanted)) {
      return Student;
    }
  }
  return nullptr;
}

UString TVELSchuelerliste::GetListDisplayName() const {
  return u"Liste der Sch\u00FCler";
}

} // namespace velora
