// The short texts that timetables, substitution lists, calendar pages and the
// exports show for model objects: codes, names and captions (with name
// patterns for persons), texts of events and lessons, of absences and their
// reasons, of changes, credits, supervisions, calendar entries and time
// preferences, and the details line of a timetable header.
//
// Every routine reads the model and changes nothing; a nil object gives the
// empty text. "To join A and B with S" is JoinNonEmpty: the separator only
// when both sides are non-empty. A caption without further words is
// GetCaption with mode 1 and no pattern. Labels are resource strings, or the
// custom labels of the plan's settings where said.
#pragma once

#include "foundation/TesselResources.h"
#include "foundation/TesselText.h"
#include "model/VELLehrer.h"

#include <cstdint>

namespace velora {

struct TTesselClass;
class TTesselDataList;
class TTesselDataObject;
class TVELAbstraktePraeferenz;
class TVELAenderung;
class TVELAnrechnung;
class TVELAufsicht;
class TVELFach;
class TVELFehlzeit;
class TVELKalendereintrag;
class TVELKalendereintragKategorie;
class TVELMitteilung;
class TVELPlan;
class TVELPlanobjekt;
class TVELSchluessel;
class TVELSchueler;
class TVELTermin;
class TVELUnterrichtsart;
class TVELVeranstaltung;
class TVELZusatzunterricht;
class TVELZuweisung;

VELORA_RESOURCESTRING(SVELAnredeHerr, u"Herr");
VELORA_RESOURCESTRING(SVELAnredeFrau, u"Frau");
VELORA_RESOURCESTRING(SVELSchuelerOhneName, u"?-N.N.");

// The placeholders of name patterns.
VELORA_RESOURCESTRING(SVELMusterKuerzel, u"[Key]");
VELORA_RESOURCESTRING(SVELMusterAnrede, u"[Salutation]");
VELORA_RESOURCESTRING(SVELMusterTitel, u"[Title]");
VELORA_RESOURCESTRING(SVELMusterNachname, u"[Surname]");
VELORA_RESOURCESTRING(SVELMusterMittelname, u"[Middlename]");
VELORA_RESOURCESTRING(SVELMusterMittelname1, u"[Middlename1]");
VELORA_RESOURCESTRING(SVELMusterVorname, u"[Firstname]");
VELORA_RESOURCESTRING(SVELMusterVorname1, u"[Firstname1]");
VELORA_RESOURCESTRING(SVELMusterGUID, u"[GUID]");
VELORA_RESOURCESTRING(SVELMusterPersonNr, u"[PersonNr]");

// Absences and changes.
VELORA_RESOURCESTRING(SVELAbwesend, u"abwesend");
VELORA_RESOURCESTRING(SVELFehlt, u"fehlt");
VELORA_RESOURCESTRING(SVELTitelLehrerFehlzeit, u"Lehrer-Fehlzeit");
VELORA_RESOURCESTRING(SVELTitelKlassenFehlzeit, u"Klassen-Fehlzeit");
VELORA_RESOURCESTRING(SVELTitelRaumaenderung, u"Raum\u00E4nderung");
VELORA_RESOURCESTRING(SVELTitelAenderung, u"\u00C4nderung");
VELORA_RESOURCESTRING(SVELTitelFehlstelle, u"Fehlstelle");
VELORA_RESOURCESTRING(SVELTitelZusatzunterricht, u"Zusatzunterricht");
VELORA_RESOURCESTRING(SVELTitelAufsichtsaenderung, u"Aufsichts\u00E4nderung");
VELORA_RESOURCESTRING(SVELTitelZuweisung, u"Zuweisung");
VELORA_RESOURCESTRING(SVELTitelMitteilung, u"Mitteilung");
VELORA_RESOURCESTRING(SVELAlleKlassen, u"alle Klassen");
VELORA_RESOURCESTRING(SVELAlleLehrer, u"alle Lehrer");
VELORA_RESOURCESTRING(SVELFehlstelleDatumFormat, u"dd.mm. dddd hh:mm");

// The gap reasons of a substitution, 1 to 9.
VELORA_RESOURCESTRING(SVELLueckeLehrerFehlt, u"Lehrer fehlt");
VELORA_RESOURCESTRING(SVELLueckeKlasseFehlt, u"Klasse fehlt");
VELORA_RESOURCESTRING(SVELLueckeRaumNichtVerfuegbar, u"Raum nicht verf\u00FCgbar");
VELORA_RESOURCESTRING(SVELLueckeWeggezogen, u"Weggezogen");
VELORA_RESOURCESTRING(SVELLueckeVerschoben, u"Verschoben");
VELORA_RESOURCESTRING(SVELLueckeFreigestellt, u"Freigestellt");
VELORA_RESOURCESTRING(SVELLueckeFehlstelle, u"Fehlstelle");
VELORA_RESOURCESTRING(SVELLueckeLehrerRaumTausch, u"Lehrer-Raum-Tausch");
VELORA_RESOURCESTRING(SVELLueckeTerminTausch, u"Termin-Tausch");

// The labels of the details line.
VELORA_RESOURCESTRING(SVELLabelKlassenleitung, u"Klassenleitung");
VELORA_RESOURCESTRING(SVELLabelKlassenraum, u"Klassenraum");
VELORA_RESOURCESTRING(SVELLabelRaum, u"Raum");
VELORA_RESOURCESTRING(SVELLabelSchule, u"Schule");
VELORA_RESOURCESTRING(SVELLabelVerantwortlich, u"Verantwortlich");
VELORA_RESOURCESTRING(SVELLabelRessourcen, u"Ressourcen");
VELORA_RESOURCESTRING(SVELLabelTutor, u"Tutor");
VELORA_RESOURCESTRING(SVELLabelSchulnummer, u"Schulnummer");
VELORA_RESOURCESTRING(SVELLabelPersonenNr, u"Personen-Nr.");

// The indexes of the custom labels that replace "Klassenleitung" and
// "Klassenraum".
inline constexpr std::int32_t VELBezeichnungKlassenleitung = 12;
inline constexpr std::int32_t VELBezeichnungKlassenraum = 13;

// --- Basic texts -------------------------------------------------------------------------------

// ", ": the separator of every list of names.
UStringView ListSeparator() noexcept;
// A + ": " + B, also when a part is empty.
UString ConcatColon(UStringView A, UStringView B);
// "Herr", "Frau", or empty for an unknown gender.
UString GetAnrede(TVELGeschlecht AGeschlecht);
// The code of a master object.
UString GetKuerzel(const TTesselDataObject* AnObject);
UString GetSchluesselKuerzel(const TVELSchluessel* AKey);
// The key's name, or its code when the name is empty.
UString GetSchluesselBezeichnung(const TVELSchluessel* AKey);
UString GetKategorieSchluessel(const TVELKalendereintragKategorie* ACategory);
// Line AIndex of the settings' custom labels when it exists, else ADefault.
UString GetPlanBezeichnung(const TVELPlan* APlan, std::int32_t AIndex, UStringView ADefault);
// The 36-character GUID text of the object's ID.
UString GetGUIDText(const TTesselDataObject* AnObject);

// --- Names and captions ------------------------------------------------------------------------

// "Surname, First Middle" (empty parts skipped); the code when that is
// empty; otherwise, with AWithKuerzel, followed by " (code)".
UString GetLehrerName(const TVELLehrer* ATeacher, bool AWithKuerzel);
// The same name for a student; with AWithKlasse and a class, followed by
// " (class code)"; "?-N.N." when empty.
UString GetSchuelerName(const TVELSchueler* AStudent, bool AWithKlasse);
// A teacher's or student's name as above (without code or class), any
// other master object's or key's Bezeichnung.
UString GetName(const TTesselDataObject* AnObject);
// Code and name joined with " - ".
UString GetKuerzelUndName(const TTesselDataObject* AnObject);
// A teacher: its code; a student: its name with class; another object: its
// name when AMode is 0 and the name is not empty, else its code.
UString GetKurzCaption(const TTesselDataObject* AnObject, std::int32_t AMode);
// A teacher with a pattern: the filled pattern; otherwise GetKurzCaption.
UString GetCaption(const TTesselDataObject* AnObject, std::int32_t AMode = 1,
                   UStringView APattern = {});
// With a pattern: the filled pattern of a teacher or student; otherwise
// GetKurzCaption in mode 1.
UString FormatPersonName(const TTesselDataObject* AnObject, UStringView APattern);
// Captions of the list's objects (only those of AItemClass when given),
// joined with ", "; with AMaxLength above 0 the text ends with "..." after
// the object that made it reach AMaxLength characters.
UString GetListText(const TTesselDataList& AList, std::int32_t AMode = 1, UStringView APattern = {},
                    std::int32_t AMaxLength = 0, const TTesselClass* AItemClass = nullptr);
// Fills a name pattern with a teacher's data; placeholders are found
// ignoring ASCII letter case.
UString FormatLehrerName(const TVELLehrer* ATeacher, UStringView APattern);
// The same for a student: the student number stands for code and personnel
// number, the title is empty, and nothing is trimmed.
UString FormatSchuelerName(const TVELSchueler* AStudent, UStringView APattern);

// --- Event and lesson texts --------------------------------------------------------------------

// The subject's code, the course number when above 0, lower-cased for the
// settings' standard lesson type or upper-cased for their two advanced
// lesson types when the settings say so. The settings are the subject's
// plan's.
UString GetFachKursText(const TVELFach* ASubject, const TVELUnterrichtsart* ALessonType,
                        std::int32_t AKursNr);
// GetFachKursText of the event's subject, lesson type and course number,
// followed directly by its Extern text.
UString GetVeranstaltungText(const TVELVeranstaltung* AnEvent);
// With AFull GetVeranstaltungText, else the name of the event's subject.
UString GetVeranstaltungFachText(const TVELVeranstaltung* AnEvent, bool AFull);
UString GetTerminFachText(const TVELTermin* ALesson, bool AFull);
// The class list and GetVeranstaltungText joined with ", ".
UString GetVeranstaltungKlassenText(const TVELVeranstaltung* AnEvent);

// The lesson's subject text and classes joined with " / ", then its block
// id, teachers and rooms, each joined with " > "; with AWithTime and a
// scheduled lesson its time text for AnObject and ADate in front.
UString GetTerminText(const TTesselDataObject* AnObject, const TVELTermin* ALesson, bool AWithTime,
                      TVELDateTime ADate);

// --- Absence and change texts ------------------------------------------------------------------

// The absent teacher, class or room; nil for anything else.
TVELPlanobjekt* GetFehlzeitObjekt(const TTesselDataObject* AnAbsence);
// The reason key of a teacher, class or room absence.
TVELSchluessel* GetFehlgrund(const TTesselDataObject* AnAbsence);
UString GetFehlgrundKuerzel(const TTesselDataObject* AnAbsence);
// "abwesend" for a teacher absence when the settings publish absences
// without reasons, else the reason's code.
UString GetFehlgrundAnzeige(const TTesselDataObject* AnAbsence);
// The reason (name or code), with AWithObjekt after the absent object's
// caption; a teacher absence of a class absence adds "<class> fehlt".
UString GetFehlzeitText(const TTesselDataObject* AnAbsence, bool AWithObjekt);
// The text of a substitution's gap reason (empty for 0 and 10).
UString GetFehlstellengrundName(std::uint8_t AGrund);
// AText when it is not empty, else the substitution's gap-reason text; the
// empty text for an object that is not a substitution.
UString GetFehlstellengrundText(const TTesselDataObject* AChange, UStringView AText);
// The substitution's reason key (name or code), else its absence's text
// without object, else its gap-reason text.
UString GetVertretungsgrundText(const TTesselDataObject* AChange);
// "Lehrer-Fehlzeit", "Klassen-Fehlzeit" or "Raumänderung" and the absent
// object's code, then ": " and the date span.
UString GetFehlzeitTitel(const TTesselDataObject* AnAbsence);
// The absent object's code and the absence text, then ", " and the span.
UString GetFehlzeitKurzText(const TTesselDataObject* AnAbsence);
// The title of a change: a substitution's word and lesson (or its missing
// objects), or the kind of the change and its date span.
UString GetAenderungTitel(const TTesselDataObject* AnObject, const TVELAenderung* AChange);
// What a change is about: its lesson, its supervision, an extra lesson's
// text, or the date and missing objects of a gap.
UString GetAenderungBeschreibung(const TTesselDataObject* AnObject, const TVELAenderung* AChange,
                                 TVELDateTime ADate);
// The message's information, span, and classes and teachers (or "alle
// Klassen", "alle Lehrer"), joined with ", ".
UString GetMitteilungText(const TVELMitteilung* AMessage);
// The extra lesson's information, "+" its new objects, its missing ones in
// parentheses, its further participants, with the span of its last
// participant in front. AMode is the caption mode.
UString GetZusatzunterrichtText(const TVELZusatzunterricht* AnExtra, std::int32_t AMode);
// The assignment's title, then its new classes, teachers, rooms and
// resources.
UString GetZuweisungText(const TVELZuweisung* AnAssignment);
// The credit's span, teacher and hours as lessons.
UString GetAnrechnungText(const TVELAnrechnung* ACredit);
// The supervision's time, its teacher's code and its teacher and area.
UString GetAufsichtText(const TVELAufsicht* ASupervision);
// A time preference's type code, one-off mark and name; unless AShort,
// also its owner, its time and duration, its category and team.
UString GetPraeferenzText(const TVELAbstraktePraeferenz* APreference, bool AShort);
// The first line of the entry's address (up to the first carriage return)
// after its Anzeige text, joined with ", ".
UString GetKalendereintragText(const TVELKalendereintrag* AnEntry);

// --- Details line ------------------------------------------------------------------------------

// The labelled parts of a timetable header, joined with " | ": a class's
// class teachers and class room, a teacher's room, school, classes led and
// rooms in charge, a room's classes, responsible teacher and resources, a
// student's tutor, school number and student number. Persons are captioned
// with APattern. Empty for any other object.
UString GetObjektDetailsText(const TTesselDataObject* AnObject, UStringView APattern);

} // namespace velora
