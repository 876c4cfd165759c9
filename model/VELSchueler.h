// Students and their course selections.
//
//   TVELKurswahl   "CourseSelection": one course selection of a student
//                  (subject, lesson type, chosen half-years, the course event
//                  it is placed in); owned by the student's list
//   TVELSchueler   "Student": a plan object with personal data, class, level,
//                  tutor, course selections and the account name under which
//                  the student signs in to the information server
//
// Courses keep their own student lists, classes and events theirs; freeing a
// student or a selection takes the student out of them once the plan holds
// those lists (the bookkeeping of the plan's content classes).
#pragma once

#include "model/VELDataObjects.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"

#include <cstdint>

namespace velora {

class TVELFach;
class TVELFachschwerpunkt;
class TVELFachstatus;
class TVELSchueler;
class TVELUnterrichtsart;
class TVELVeranstaltung;

VELORA_RESOURCESTRING(SVELKurswahlClassName, u"Kurswahl");
VELORA_RESOURCESTRING(SVELSchuelerClassName, u"Sch\u00FCler");
VELORA_RESOURCESTRING(SVELKurswahlDisplayName, u"Kurswahl (Fach: %s)");
VELORA_RESOURCESTRING(SVELSchuelerDisplayName, u"Sch\u00FCler \"%s\"");

// --- Course selection ----------------------------------------------------------------------------

class TVELKurswahl : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELKurswahl, TVELBasisObject, u"CourseSelection", SVELKurswahlClassName)
public:
  // Free for the callers' own use: neither stored nor copied.
  std::int32_t Temperature = 0;

  const UString& Attribute() const noexcept { return FAttribute; }
  void SetAttribute(UStringView AValue);
  const UString& Bemerkung() const noexcept { return FBemerkung; }
  void SetBemerkung(UStringView AValue);
  TVELFach* Fach() const noexcept { return FFach; }
  // A different subject also drops the course (one change for both).
  void SetFach(TVELFach* AValue);
  TVELFachschwerpunkt* Fachschwerpunkt() const noexcept { return FFachschwerpunkt; }
  void SetFachschwerpunkt(TVELFachschwerpunkt* AValue);
  TVELFachstatus* Fachstatus() const noexcept { return FFachstatus; }
  void SetFachstatus(TVELFachstatus* AValue);
  // The selection is fixed.
  bool Fix() const noexcept { return FFix; }
  void SetFix(bool AValue);
  // The half-years (1..6) in which the course is chosen.
  TVELGewaehlt Gewaehlt() const noexcept { return FGewaehlt; }
  void SetGewaehlt(TVELGewaehlt AValue);
  // The course (event) the student is placed in; nil for none.
  TVELVeranstaltung* Kurs() const noexcept { return FKurs; }
  void SetKurs(TVELVeranstaltung* AValue);
  // The course number; -1 for none.
  std::int32_t KursNr() const noexcept { return FKursNr; }
  void SetKursNr(std::int32_t AValue);
  std::int32_t Pflicht() const noexcept { return FPflicht; }
  void SetPflicht(std::int32_t AValue);
  std::int32_t Stunden() const noexcept { return FStunden; }
  void SetStunden(std::int32_t AValue);
  TVELUnterrichtsart* Unterrichtsart() const noexcept { return FUnterrichtsart; }
  void SetUnterrichtsart(TVELUnterrichtsart* AValue);

  // The student whose list holds the selection; nil when the list's owner is
  // no student (or the selection is in no list).
  TVELSchueler* Schueler() const noexcept;

  // From a selection: the TVELDataObject part, then through the setters
  // Attribute, Bemerkung, Fach, Fachschwerpunkt, Fachstatus, Fix, Gewaehlt,
  // Kurs, KursNr, Pflicht, Stunden, Unterrichtsart (the course after the
  // subject, whose setter drops it).
  void Assign(const TTesselObject* AnObject) override;
  // "Kurswahl (Fach: <subject code>)", "Unbenannt" without a subject.
  UString GetDisplayName() const override;
  // "Attributes", "Comment", "Subject", "SubjectTopicArea", "SubjectStatus",
  // "Fix", "Selected" (the 6-character text), "Course", "CourseNo" (unless
  // -1), "CourseCount", "SetLessonsCount", "LessonType".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  static void StoreGewaehlt(TVELKurswahl& Self, TTesselDataProperties& P,
                            const TVELStoredRow<TVELKurswahl>& Row);

  UString FAttribute;
  UString FBemerkung;
  TVELFach* FFach = nullptr;
  TVELFachschwerpunkt* FFachschwerpunkt = nullptr;
  TVELFachstatus* FFachstatus = nullptr;
  bool FFix = false;
  TVELGewaehlt FGewaehlt;
  TVELVeranstaltung* FKurs = nullptr;
  std::int32_t FKursNr = -1;
  std::int32_t FPflicht = 0;
  std::int32_t FStunden = 0;
  TVELUnterrichtsart* FUnterrichtsart = nullptr;
};

// The course selections of a student (owned by the list).
class TVELKurswahlliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELKurswahlliste, TVELDataList, u"TVELKurswahlliste", u"Kurswahlliste")
public:
  // Raises EInvalidCast for an item that is no course selection.
  TVELKurswahl* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

// --- Student -------------------------------------------------------------------------------------

class TVELSchueler : public TVELPlanobjekt {
  VELORA_DATA_CLASS(TVELSchueler, TVELPlanobjekt, u"Student", SVELSchuelerClassName)
public:
  // Free for the callers' own use: neither stored nor copied.
  std::int32_t Temperature = 0;

  // Attribute bits.
  std::int32_t Attribute() const noexcept { return FAttribute; }
  void SetAttribute(std::int32_t AValue);
  const UString& Email() const noexcept { return FEmail; }
  void SetEmail(UStringView AValue);
  TVELDate GebDatum() const noexcept { return FGebDatum; }
  void SetGebDatum(TVELDate AValue);
  TVELGeschlecht Geschlecht() const noexcept { return FGeschlecht; }
  void SetGeschlecht(TVELGeschlecht AValue);
  TVELKlasse* Klasse() const noexcept { return FKlasse; }
  // A different class: the student leaves the old class's student list,
  // the class is stored, the student joins the new class's list (both
  // journaled), then the change is recorded.
  void SetKlasse(TVELKlasse* AValue);
  TVELKurswahlliste& Kurswahlen() const noexcept { return *FKurswahl; }
  // Takes over copies of the given list's selections; the own list stays.
  void SetKurswahlen(const TTesselDataList& AList);
  std::int32_t Lerngruppe() const noexcept { return FLerngruppe; }
  void SetLerngruppe(std::int32_t AValue);
  const UString& Mittelname() const noexcept { return FMittelname; }
  void SetMittelname(UStringView AValue);
  const UString& Nachname() const noexcept { return FNachname; }
  void SetNachname(UStringView AValue);
  const UString& Ort() const noexcept { return FOrt; }
  void SetOrt(UStringView AValue);
  // The examination.
  const UString& Pruefung() const noexcept { return FPruefung; }
  void SetPruefung(UStringView AValue);
  const UString& Postleitzahl() const noexcept { return FPostleitzahl; }
  void SetPostleitzahl(UStringView AValue);
  const UString& Schluessel() const noexcept { return FSchluessel; }
  void SetSchluessel(UStringView AValue);
  const UString& Schulnummer() const noexcept { return FSchulnummer; }
  void SetSchulnummer(UStringView AValue);
  const UString& SchuelerNr() const noexcept { return FSchuelerNr; }
  void SetSchuelerNr(UStringView AValue);
  const UString& Strasse() const noexcept { return FStrasse; }
  void SetStrasse(UStringView AValue);
  TVELLehrer* Tutor() const noexcept { return FTutor; }
  void SetTutor(TVELLehrer* AValue);
  const UString& Vorname() const noexcept { return FVorname; }
  void SetVorname(UStringView AValue);
  const UString& Telefon() const noexcept { return FTelefon; }
  void SetTelefon(UStringView AValue);
  // A note.
  const UString& Hinweis() const noexcept { return FHinweis; }
  void SetHinweis(UStringView AValue);
  // The account name for the information server.
  const UString& Username() const noexcept { return FUsername; }
  void SetUsername(UStringView AValue);
  // The student takes no course selections.
  bool KeineFachwahl() const noexcept { return FKeineFachwahl; }
  void SetKeineFachwahl(bool AValue);
  // The student's own level, -1 for none.
  TVELKlassenstufe Stufe() const noexcept { return FStufe; }
  void SetStufe(TVELKlassenstufe AValue);

  // The class's level when the student has a class, else the own Stufe.
  TVELKlassenstufe Klassenstufe() const noexcept;
  // The class's frame when the student has a class, else the plan's default
  // frame; the student's own Zeitrahmen is not asked.
  TVELZeitrahmen* Timeframe() const override;

  // From a student: the TVELPlanobjekt part, then through the setters
  // Attribute, Geschlecht, GebDatum, Kurswahlen, Klasse, Schluessel,
  // Mittelname, Nachname, Lerngruppe, Vorname, Schulnummer, SchuelerNr,
  // Tutor, Postleitzahl, Ort, Strasse, Email, Telefon, Username, Pruefung,
  // Hinweis, KeineFachwahl, Stufe.
  void Assign(const TTesselObject* AnObject) override;
  // "Schüler "<first, middle and surname>"", empty parts left out.
  UString GetDisplayName() const override;
  // After the plan object's rows, the student's 23 rows; "Gender" is
  // required, "Audit" always written.
  void DefineDataProperties(TTesselDataProperties& P) override;

  // Lets go of everything in the plan that points to this object (the
  // plan-wide releases, VELRelease.cpp); called first by FreeProperties.
  // Nothing outside a plan or while the plan is cleared.
  void ReleaseReferences();
protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  std::int32_t FAttribute = 0;
  UString FEmail;
  TVELDate FGebDatum = 0;
  TVELGeschlecht FGeschlecht = TVELGeschlecht::gUnbekannt;
  TVELKlasse* FKlasse = nullptr;
  TTesselDataPtr<TVELKurswahlliste> FKurswahl;
  std::int32_t FLerngruppe = 0;
  UString FMittelname;
  UString FNachname;
  UString FOrt;
  UString FPruefung;
  UString FPostleitzahl;
  UString FSchluessel;
  UString FSchulnummer;
  UString FSchuelerNr;
  UString FStrasse;
  TVELLehrer* FTutor = nullptr;
  UString FVorname;
  UString FTelefon;
  UString FHinweis;
  UString FUsername;
  bool FKeineFachwahl = false;
  TVELKlassenstufe FStufe = -1;
};

// Look-ups walk the list in index order and return the first match; nil
// when none. Without CaseSensitive they fold only A-Z (SameText).
class TVELSchuelerliste : public TVELPlanobjektliste {
  VELORA_DATA_CLASS(TVELSchuelerliste, TVELPlanobjektliste, u"TVELSchuelerliste",
                    u"Sch\u00FClerliste")
public:
  // Raises EInvalidCast for an item that is no student.
  TVELSchueler* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

  // First name and surname both equal.
  TVELSchueler* FindName(UStringView AVorname, UStringView ANachname, bool CaseSensitive,
                         const TVELSchueler* ExcludeObject) const;
  // The student with this account name. An empty name finds nothing: it
  // would match every student without an account.
  TVELSchueler* FindUser(UStringView AUserName, bool CaseSensitive,
                         const TVELSchueler* ExcludeObject) const;
  // The student with exactly this number. An empty number finds nothing.
  TVELSchueler* FindSchuelerNr(UStringView ASchuelerNr) const;
  // For information-server requests, in place of the master lists'
  // WebFind: the student number as given, else the GUID text
  // (GetStammobjektGUIDText) folding A-Z, blanks removed from the wanted
  // text. CaseSensitive is not used.
  TVELSchueler* WebFind(UStringView EinKuerzel, bool CaseSensitive) const;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
