/*
 * Turns timetable objects (teachers, students, lessons, absences, changes, supervisions,
 * preferences) into the texts shown for them. The routines build on each other: codes and names
 * feed the captions, captions feed GetListText, and these pieces make up the lesson, absence and
 * change texts and the details line. Parts are joined with JoinNonEmpty, so an absent part takes
 * its separator with it. A null object gives an empty text, which lets callers pass optional
 * references on without testing them. Nothing is kept between calls; settings come from the
 * object's plan and are read only after HasContents has confirmed them.
 */
#include "model/VELTexte.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselSysDates.h"
#include "model/VELAenderung.h"
#include "model/VELAnrechnung.h"
#include "model/VELAufsicht.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELDatenfunktionen.h"
#include "model/VELDatumstexte.h"
#include "model/VELEinstellungen.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELKalender.h"
#include "model/VELKlasse.h"
#include "model/VELPlan.h"
#include "model/VELRessource.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"
#include "model/VELTermin.h"
#include "model/VELTypes.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"
#include "model/VELZeitpraeferenz.h"

namespace velora {

namespace {

// Surname, then first and middle name joined with a blank, joined with ", ".
UString PersonName(UStringView ASurname, UStringView AFirst, UStringView AMiddle) {
  return JoinNonEmpty(ASurname, JoinNonEmpty(AFirst, AMiddle, u" "), ListSeparator());
}

// The first code unit of a name followed by "."; empty without a name.
UString Initial(UStringView AName) {
  return AName.empty() ? UString() : UString(AName.substr(0, 1)) + u".";
}

// The placeholder itself is a resource string, so a pattern has to spell it as the loaded
// resources do. An empty value simply removes the placeholder from the text.
UString Replaced(UStringView AText, const TResString& APlaceholder, UStringView AValue) {
  return ReplaceAllText(AText, LoadResString(APlaceholder), AValue);
}

// Dates in fixed patterns, with the German names whatever the process locale.
UString FormatDate(UStringView APattern, TVELDateTime AValue) {
  return FormatDateTime(APattern, AValue, GermanFormatSettings());
}

// The object as a T, by the framework's class test (the texts of the lists
// ask it for every item); nil for nil and for an object of another class.
template <class T> const T* As(const TTesselDataObject* AnObject) {
  return AnObject != nullptr && AnObject->Is<T>() ? static_cast<const T*>(AnObject) : nullptr;
}

} // namespace

// --- Basic texts -------------------------------------------------------------------------------

UStringView ListSeparator() noexcept {
  // The view refers to a string literal, which lives as long as the program, so callers may keep
  // it.
  return u", ";
}

// Unlike JoinNonEmpty this writes the colon even when one side is empty. A caller that wants no
// bare label must test the value first, as AddDetail does.
UString ConcatColon(UStringView A, UStringView B) {
  UString Result(A);
  Result += u": ";
  Result += B;
  return Result;
}

// Any value other than the two named ones gives no salutation, so in a name pattern the
// placeholder just disappears.
UString GetAnrede(TVELGeschlecht AGeschlecht) {
  switch (AGeschlecht) {
  case TVELGeschlecht::gMaennlich:
    return LoadResString(SVELAnredeHerr);
  case TVELGeschlecht::gWeiblich:
    return LoadResString(SVELAnredeFrau);
  default:
    return UString();
  }
}

// Master data and keys are asked through separate branches, each with its own Kuerzel. An object
// of neither class, such as an event or a lesson, gives an empty text, which GetKurzCaption and
// GetKuerzelUndName pass on.
UString GetKuerzel(const TTesselDataObject* AnObject) {
  if (const auto* const Master = As<TVELStammobjekt>(AnObject)) {
    return Master->Kuerzel();
  }
  if (const auto* const Key = As<TVELSchluessel>(AnObject)) {
    return Key->Kuerzel();
  }
  return UString();
}

UString GetSchluesselKuerzel(const TVELSchluessel* AKey) {
  return AKey != nullptr ? AKey->Kuerzel() : UString();
}

// A key without a description is shown by its code, so a reason or category that has only a code
// still appears in the texts built from it.
UString GetSchluesselBezeichnung(const TVELSchluessel* AKey) {
  if (AKey == nullptr) {
    return UString();
  }
  return AKey->Bezeichnung().empty() ? AKey->Kuerzel() : AKey->Bezeichnung();
}

UString GetKategorieSchluessel(const TVELKalendereintragKategorie* ACategory) {
  return ACategory != nullptr ? ACategory->Schluessel() : UString();
}

// The plan's own label wins over ADefault. The index is checked against the list on both sides
// because a plan may hold fewer labels than the program has indices; with three labels, index 3
// gives ADefault, as does a missing plan or one without contents.
UString GetPlanBezeichnung(const TVELPlan* APlan, std::int32_t AIndex, UStringView ADefault) {
  if (APlan != nullptr && APlan->HasContents()) {
    const TStrings& Labels = APlan->Einstellungen().Bezeichnungen();
    if (AIndex >= 0 && AIndex < Labels.Count()) {
      return Labels[AIndex];
    }
  }
  return UString(ADefault);
}

UString GetGUIDText(const TTesselDataObject* AnObject) {
  return AnObject != nullptr ? GUIDToText(AnObject->ID()) : UString();
}

// --- Names and captions ------------------------------------------------------------------------

UString GetLehrerName(const TVELLehrer* ATeacher, bool AWithKuerzel) {
  // The fallback to the code comes before the code is added in brackets, so a nameless teacher
  // appears as "MEI" and not as "MEI (MEI)". With a name and AWithKuerzel the result reads like
  // "Meyer, Anna (MEI)".
  if (ATeacher == nullptr) {
    return UString();
  }
  UString Result = PersonName(ATeacher->Nachname(), ATeacher->Vorname(), ATeacher->Mittelname());
  if (Result.empty()) {
    return ATeacher->Kuerzel();
  }
  if (AWithKuerzel) {
    Result = JoinNonEmpty(Result, u"(" + ATeacher->Kuerzel() + u")", u" ");
  }
  return Result;
}

UString GetSchuelerName(const TVELSchueler* AStudent, bool AWithKlasse) {
  if (AStudent == nullptr) {
    return UString();
  }
  // The class is added before the test for an empty result. The text for a student without a name
  // therefore appears only when there is no class to show either; a nameless student of class 5a
  // gives "(5a)" when the class is asked for.
  UString Result = PersonName(AStudent->Nachname(), AStudent->Vorname(), AStudent->Mittelname());
  if (AWithKlasse && AStudent->Klasse() != nullptr) {
    Result = JoinNonEmpty(Result, u"(" + AStudent->Klasse()->Kuerzel() + u")", u" ");
  }
  if (Result.empty()) {
    return LoadResString(SVELSchuelerOhneName);
  }
  return Result;
}

UString GetName(const TTesselDataObject* AnObject) {
  // Keep the specific classes ahead of TVELStammobjekt: teachers and students get their name
  // composed from its parts, while the general branch would return a Bezeichnung.
  if (const auto* const Teacher = As<TVELLehrer>(AnObject)) {
    return GetLehrerName(Teacher, false);
  }
  if (const auto* const Student = As<TVELSchueler>(AnObject)) {
    return GetSchuelerName(Student, false);
  }
  if (const auto* const Master = As<TVELStammobjekt>(AnObject)) {
    return Master->Bezeichnung();
  }
  if (const auto* const Key = As<TVELSchluessel>(AnObject)) {
    return Key->Bezeichnung();
  }
  return UString();
}

UString GetKuerzelUndName(const TTesselDataObject* AnObject) {
  return JoinNonEmpty(GetKuerzel(AnObject), GetName(AnObject), u" - ");
}

// AMode matters only for objects that are neither teacher nor student. Teachers are shown by code
// and students by name with class in every mode. For the rest, mode 0 prefers the name and falls
// back to the code when the name is empty; any other mode goes straight to the code.
UString GetKurzCaption(const TTesselDataObject* AnObject, std::int32_t AMode) {
  if (AnObject == nullptr) {
    return UString();
  }
  if (const auto* const Teacher = As<TVELLehrer>(AnObject)) {
    return Teacher->Kuerzel();
  }
  if (const auto* const Student = As<TVELSchueler>(AnObject)) {
    return GetSchuelerName(Student, true);
  }
  if (AMode == 0) {
    UString Name = GetName(AnObject);
    if (!Name.empty()) {
      return Name;
    }
  }
  return GetKuerzel(AnObject);
}

// The pattern applies to teachers alone; students and all other objects ignore it here and take
// their short caption. FormatPersonName is the variant that also formats students by the pattern.
UString GetCaption(const TTesselDataObject* AnObject, std::int32_t AMode, UStringView APattern) {
  if (!APattern.empty()) {
    if (const auto* const Teacher = As<TVELLehrer>(AnObject)) {
      return FormatLehrerName(Teacher, APattern);
    }
  }
  return GetKurzCaption(AnObject, AMode);
}

UString FormatPersonName(const TTesselDataObject* AnObject, UStringView APattern) {
  if (!APattern.empty()) {
    if (const auto* const Teacher = As<TVELLehrer>(AnObject)) {
      return FormatLehrerName(Teacher, APattern);
    }
    if (const auto* const Student = As<TVELSchueler>(AnObject)) {
      return FormatSchuelerName(Student, APattern);
    }
  }
  // The mode is fixed at 1, so an object that is no person is shown by its code.
  return GetKurzCaption(AnObject, 1);
}

// AMode and APattern are handed to GetCaption for each item. AItemClass, when given, keeps only
// items of that class or of one derived from it, which is how ListOfClass picks one kind out of a
// mixed list.
UString GetListText(const TTesselDataList& AList, std::int32_t AMode, UStringView APattern,
                    std::int32_t AMaxLength, const TTesselClass* AItemClass) {
  UString Result;
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    const TTesselDataObject* const Item = AList.GetItem(I);
    if (Item == nullptr || (AItemClass != nullptr && !Item->InheritsFrom(*AItemClass))) {
      continue;
    }
    Result = JoinNonEmpty(Result, GetCaption(Item, AMode, APattern), ListSeparator());
    // The length is tested after a whole caption has been added, so captions are not cut and the
    // text may exceed AMaxLength. With a limit of 10, "5a, 5b" has 6 code units and goes on; "5a,
    // 5b, 5c" reaches 10, gets the dots and ends the loop. A limit of 0 or less means no limit.
    if (AMaxLength > 0 && Result.size() >= static_cast<std::size_t>(AMaxLength)) {
      Result += u"...";
      break;
    }
  }
  return Result;
}

UString FormatLehrerName(const TVELLehrer* ATeacher, UStringView APattern) {
  if (ATeacher == nullptr) {
    return UString();
  }
  // The replacements run one after another, each on the result of the one before. Their order is
  // part of the behaviour: the trim that follows the title has to come after code, salutation and
  // title are in place and before the names go in, so it affects blanks left by those three and
  // not blanks inside the stored names.
  UString Result = Replaced(APattern, SVELMusterKuerzel, ATeacher->Kuerzel());
  Result = Replaced(Result, SVELMusterAnrede, GetAnrede(ATeacher->Geschlecht()));
  Result = Replaced(Result, SVELMusterTitel, ATeacher->Titel());
  // A pattern that opens with the title leaves no blank for a teacher without one.
  Result = TrimChars(Result, u" ");
  Result = Replaced(Result, SVELMusterNachname, ATeacher->Nachname());
  Result = Replaced(Result, SVELMusterMittelname, ATeacher->Mittelname());
  Result = Replaced(Result, SVELMusterMittelname1, Initial(ATeacher->Mittelname()));
  Result = Replaced(Result, SVELMusterVorname, ATeacher->Vorname());
  Result = Replaced(Result, SVELMusterVorname1, Initial(ATeacher->Vorname()));
  Result = Replaced(Result, SVELMusterGUID, GUIDToText(ATeacher->ID()));
  return Replaced(Result, SVELMusterPersonNr, ATeacher->Personalnummer());
}

UString FormatSchuelerName(const TVELSchueler* AStudent, UStringView APattern) {
  if (AStudent == nullptr) {
    return UString();
  }
  // Students have no code of their own here: the placeholder for the code and the one for the
  // personal number both receive the SchuelerNr.
  UString Result = Replaced(APattern, SVELMusterKuerzel, AStudent->SchuelerNr());
  Result = Replaced(Result, SVELMusterAnrede, GetAnrede(AStudent->Geschlecht()));
  // A student has no title, but the placeholder must still be removed, since patterns written for
  // teachers can be used for students too and would otherwise show it as plain text.
  Result = Replaced(Result, SVELMusterTitel, u"");
  Result = Replaced(Result, SVELMusterNachname, AStudent->Nachname());
  Result = Replaced(Result, SVELMusterMittelname, AStudent->Mittelname());
  Result = Replaced(Result, SVELMusterMittelname1, Initial(AStudent->Mittelname()));
  Result = Replaced(Result, SVELMusterVorname, AStudent->Vorname());
  Result = Replaced(Result, SVELMusterVorname1, Initial(AStudent->Vorname()));
  Result = Replaced(Result, SVELMusterGUID, GUIDToText(AStudent->ID()));
  return Replaced(Result, SVELMusterPersonNr, AStudent->SchuelerNr());
}

// --- Event and lesson texts --------------------------------------------------------------------

UString GetFachKursText(const TVELFach* ASubject, const TVELUnterrichtsart* ALessonType,
                        std::int32_t AKursNr) {
  if (ASubject == nullptr) {
    return UString();
  }
  // The course number is added before the case change, which leaves digits alone. Subject "Ma"
  // with course 2 is "Ma2"; for the standard lesson type with the lower-case setting it becomes
  // "ma2", for an advanced type with the upper-case setting "MA2". A course number of 0 or less is
  // left out.
  UString Result = ASubject->Kuerzel();
  if (AKursNr > 0) {
    Result += IntToStr(AKursNr);
  }
  const TVELPlan* const Plan = ASubject->Plan();
  // The test of ALessonType against null also keeps an event without lesson type from matching a
  // lesson type that is not set in the settings, as the comparisons below are by pointer.
  if (ALessonType != nullptr && Plan != nullptr && Plan->HasContents()) {
    const TVELEinstellungen& Settings = Plan->Einstellungen();
    // Codes are shown as typed except for the standard and the two advanced
    // lesson types; the case change is ASCII-only like the codes themselves.
    if (ALessonType == Settings.StandardUnterrichtsart()) {
      if (Settings.StandardKursartLowerCase()) {
        Result = LowerCase(Result);
      }
    } else if (ALessonType == Settings.LKUnterrichtsart1() ||
               ALessonType == Settings.LKUnterrichtsart2()) {
      if (Settings.NonStandardKursartUpperCase()) {
        Result = UpperCase(Result);
      }
    }
  }
  return Result;
}

UString GetVeranstaltungText(const TVELVeranstaltung* AnEvent) {
  if (AnEvent == nullptr) {
    return UString();
  }
  // Extern is added after GetFachKursText has finished, so the case settings for lesson types do
  // not touch it.
  return GetFachKursText(AnEvent->Fach(), AnEvent->Unterrichtsart(), AnEvent->KursNr()) +
         AnEvent->Extern();
}

UString GetVeranstaltungFachText(const TVELVeranstaltung* AnEvent, bool AFull) {
  if (AnEvent == nullptr) {
    return UString();
  }
  // The full form is the code with course number and Extern, such as "Ma2"; the other form is the
  // subject's written-out name without a course number.
  return AFull ? GetVeranstaltungText(AnEvent) : GetName(AnEvent->Fach());
}

UString GetTerminFachText(const TVELTermin* ALesson, bool AFull) {
  return ALesson != nullptr ? GetVeranstaltungFachText(ALesson->Veranstaltung(), AFull) : UString();
}

UString GetVeranstaltungKlassenText(const TVELVeranstaltung* AnEvent) {
  if (AnEvent == nullptr) {
    return UString();
  }
  // Classes come first, then the event text, as in "5a, 5b, Ma2". An event without classes shows
  // its own text alone.
  return JoinNonEmpty(GetListText(AnEvent->Klassen()), GetVeranstaltungText(AnEvent),
                      ListSeparator());
}

UString GetTerminText(const TTesselDataObject* AnObject, const TVELTermin* ALesson, bool AWithTime,
                      TVELDateTime ADate) {
  if (ALesson == nullptr) {
    return UString();
  }
  // Klassen returns a pointer that may be null, while Lehrer and Raeume return lists that can be
  // passed on directly.
  const TVELKlassenliste* const Classes = ALesson->Klassen();
  // Builds from the inside out: subject and classes, block, teachers, rooms, and last the time,
  // which is put in front. A complete lesson reads like "time > Ma2 / 5a > block > MEI > R12", and
  // each empty part drops out with its separator.
  UString Result = JoinNonEmpty(GetTerminFachText(ALesson, true),
                                Classes != nullptr ? GetListText(*Classes) : UString(), u" / ");
  Result = JoinNonEmpty(Result, ALesson->BlockID(), u" > ");
  Result = JoinNonEmpty(Result, GetListText(ALesson->Lehrer()), u" > ");
  Result = JoinNonEmpty(Result, GetListText(ALesson->Raeume()), u" > ");
  // A lesson that is not scheduled has no time to show, so the request for one is ignored.
  // AnObject only influences how the time is written; if it is no TVELStammobjekt the cast yields
  // null and the time is formatted without an object.
  if (AWithTime && ALesson->Scheduled()) {
    Result = JoinNonEmpty(
        GetTerminZeitraumText(dynamic_cast<const TVELStammobjekt*>(AnObject), *ALesson, ADate, 0),
        Result, u" > ");
  }
  return Result;
}

// --- Absence and change texts ------------------------------------------------------------------

TVELPlanobjekt* GetFehlzeitObjekt(const TTesselDataObject* AnAbsence) {
  // The three kinds of absence each name their object through a different method, so the class has
  // to be found first. A null argument fails every cast and ends in nullptr, the same answer as
  // for an absence that has no object set.
  if (const auto* const Teacher = dynamic_cast<const TVELLehrerfehlzeit*>(AnAbsence)) {
    return Teacher->Lehrer();
  }
  if (const auto* const Class = dynamic_cast<const TVELKlassenfehlzeit*>(AnAbsence)) {
    return Class->Klasse();
  }
  if (const auto* const Room = dynamic_cast<const TVELRaumfehlzeit*>(AnAbsence)) {
    return Room->Raum();
  }
  return nullptr;
}

TVELSchluessel* GetFehlgrund(const TTesselDataObject* AnAbsence) {
  if (const auto* const Teacher = dynamic_cast<const TVELLehrerfehlzeit*>(AnAbsence)) {
    return Teacher->Fehlgrund();
  }
  if (const auto* const Class = dynamic_cast<const TVELKlassenfehlzeit*>(AnAbsence)) {
    return Class->Fehlgrund();
  }
  if (const auto* const Room = dynamic_cast<const TVELRaumfehlzeit*>(AnAbsence)) {
    return Room->Fehlgrund();
  }
  return nullptr;
}

UString GetFehlgrundKuerzel(const TTesselDataObject* AnAbsence) {
  return GetSchluesselKuerzel(GetFehlgrund(AnAbsence));
}

// When the plan's setting is paAbsent, a teacher's absence shows only the general word and the
// actual reason stays hidden. Class and room absences keep their reason code under any setting.
// Output that must respect the setting has to come through here and not through
// GetFehlgrundKuerzel.
UString GetFehlgrundAnzeige(const TTesselDataObject* AnAbsence) {
  if (const auto* const Teacher = dynamic_cast<const TVELLehrerfehlzeit*>(AnAbsence)) {
    const TVELPlan* const Plan = Teacher->Plan();
    if (Plan != nullptr && Plan->HasContents() &&
        Plan->Einstellungen().FehlgruendeAnzeigen() == TVELPublishAbsences::paAbsent) {
      return LoadResString(SVELAbwesend);
    }
  }
  return GetFehlgrundKuerzel(AnAbsence);
}

UString GetFehlzeitText(const TTesselDataObject* AnAbsence, bool AWithObjekt) {
  // The class is tested separately because a null result of GetFehlzeitObjekt is ambiguous: it
  // stands for a foreign class as well as for an absence without an object, and the latter still
  // has a reason to show.
  if (dynamic_cast<const TVELLehrerfehlzeit*>(AnAbsence) == nullptr &&
      dynamic_cast<const TVELKlassenfehlzeit*>(AnAbsence) == nullptr &&
      dynamic_cast<const TVELRaumfehlzeit*>(AnAbsence) == nullptr) {
    return UString();
  }
  TVELPlanobjekt* const Absent = GetFehlzeitObjekt(AnAbsence);
  UString Result = GetSchluesselBezeichnung(GetFehlgrund(AnAbsence));
  if (AWithObjekt) {
    Result = JoinNonEmpty(GetCaption(Absent), Result, u" ");
  }
  // A teacher's absence may be linked to a class absence. That class is then named after the
  // reason, so the text tells why the teacher is listed although the class is the one away.
  if (const auto* const Teacher = dynamic_cast<const TVELLehrerfehlzeit*>(AnAbsence);
      Teacher != nullptr && Teacher->KlassenFehlzeit() != nullptr) {
    const UString ClassText =
        GetCaption(Teacher->KlassenFehlzeit()->Klasse()) + u" " + LoadResString(SVELFehlt);
    Result = JoinNonEmpty(Result, ClassText, ListSeparator());
  }
  return Result;
}

UString GetFehlstellengrundName(std::uint8_t AGrund) {
  // The position in this table is the numeric value of the reason, so the order must match the
  // enumeration and a new reason needs its entry at the same index. Entry 0 is null and stands for
  // no reason: value 3 gives SVELLueckeRaumNichtVerfuegbar, while 0 and 10 both give an empty
  // text.
  static constexpr const TResString* Names[] = {
      nullptr,
      &SVELLueckeLehrerFehlt,
      &SVELLueckeKlasseFehlt,
      &SVELLueckeRaumNichtVerfuegbar,
      &SVELLueckeWeggezogen,
      &SVELLueckeVerschoben,
      &SVELLueckeFreigestellt,
      &SVELLueckeFehlstelle,
      &SVELLueckeLehrerRaumTausch,
      &SVELLueckeTerminTausch,
  };
  // A value read from a file may lie outside the known reasons.
  if (AGrund >= std::size(Names) || Names[AGrund] == nullptr) {
    return UString();
  }
  return LoadResString(*Names[AGrund]);
}

// AText takes precedence over the stored reason, but only for a substitution; any other change
// gives an empty text even when AText is filled.
UString GetFehlstellengrundText(const TTesselDataObject* AChange, UStringView AText) {
  const auto* const Substitution = dynamic_cast<const TVELVertretung*>(AChange);
  if (Substitution == nullptr) {
    return UString();
  }
  if (!AText.empty()) {
    return UString(AText);
  }
  return GetFehlstellengrundName(static_cast<std::uint8_t>(Substitution->Fehlstellengrund()));
}

UString GetVertretungsgrundText(const TTesselDataObject* AChange) {
  const auto* const Substitution = dynamic_cast<const TVELVertretung*>(AChange);
  if (Substitution == nullptr) {
    return UString();
  }
  // The sources are asked from the most specific to the most general: the reason set on the
  // substitution itself, then the text of the absence behind it, then the name of the gap reason.
  // A substitution without an absence passes null to GetFehlzeitText, gets an empty text back and
  // so reaches the last step.
  if (Substitution->Fehlgrund() != nullptr) {
    return GetSchluesselBezeichnung(Substitution->Fehlgrund());
  }
  UString Result = GetFehlzeitText(Substitution->Fehlzeit(), false);
  if (Result.empty()) {
    Result = GetFehlstellengrundName(static_cast<std::uint8_t>(Substitution->Fehlstellengrund()));
  }
  return Result;
}

namespace {

// The null result doubles as the test whether the object is one of the three absence kinds;
// GetFehlzeitTitel and GetFehlzeitKurzText rely on it to return early.
const TResString* AbsenceWord(const TTesselDataObject* AnAbsence) {
  if (As<TVELLehrerfehlzeit>(AnAbsence) != nullptr) {
    return &SVELTitelLehrerFehlzeit;
  }
  if (As<TVELKlassenfehlzeit>(AnAbsence) != nullptr) {
    return &SVELTitelKlassenFehlzeit;
  }
  if (As<TVELRaumfehlzeit>(AnAbsence) != nullptr) {
    return &SVELTitelRaumaenderung;
  }
  return nullptr;
}

UString AbsenceSpan(const TTesselDataObject* AnAbsence) {
  const auto* const Absence = As<TVELFehlzeit>(AnAbsence);
  return Absence != nullptr ? FormatZeitraum(Absence->Start(), Absence->Ende()) : UString();
}

// The captions of the list's objects of one class.
UString ListOfClass(const TTesselDataList& AList, const TTesselClass& AClass) {
  // Mode 1 asks for codes instead of names, and the length limit of 0 lists every match.
  return GetListText(AList, 1, u"", 0, &AClass);
}

} // namespace

UString GetFehlzeitTitel(const TTesselDataObject* AnAbsence) {
  const TResString* const Word = AbsenceWord(AnAbsence);
  if (Word == nullptr) {
    return UString();
  }
  const UString Title =
      JoinNonEmpty(LoadResString(*Word), GetKuerzel(GetFehlzeitObjekt(AnAbsence)), u" ");
  return JoinNonEmpty(Title, AbsenceSpan(AnAbsence), u": ");
}

UString GetFehlzeitKurzText(const TTesselDataObject* AnAbsence) {
  if (AbsenceWord(AnAbsence) == nullptr) {
    return UString();
  }
  const UString Text = JoinNonEmpty(GetKuerzel(GetFehlzeitObjekt(AnAbsence)),
                                    GetFehlzeitText(AnAbsence, false), u" ");
  return JoinNonEmpty(Text, AbsenceSpan(AnAbsence), ListSeparator());
}

UString GetAenderungTitel(const TTesselDataObject* AnObject, const TVELAenderung* AChange) {
  if (AChange == nullptr) {
    return UString();
  }
  // Substitutions are handled apart because their title describes the lesson and not a span of
  // dates. AnObject is used in this branch only, which is why GetZuweisungText can pass null for
  // it.
  if (const auto* const Substitution = As<TVELVertretung>(AChange)) {
    const UString Word = LoadResString(SVELTitelAenderung);
    // A substitution without an original lesson is described by its new one. When both are
    // missing, the missing objects name the gap instead, and without those only the bare word is
    // left.
    const TVELTermin* const Lesson =
        Substitution->Termin() != nullptr ? Substitution->Termin() : Substitution->NeuerTermin();
    if (Lesson != nullptr) {
      return JoinNonEmpty(Word, GetTerminText(AnObject, Lesson, true, 0), u" ");
    }
    if (Substitution->Fehlend().Count() == 0) {
      return Word;
    }
    return JoinNonEmpty(LoadResString(SVELTitelFehlstelle), GetListText(Substitution->Fehlend()),
                        u" ");
  }
  const TResString* Word = nullptr;
  if (As<TVELZusatzunterricht>(AChange) != nullptr) {
    Word = &SVELTitelZusatzunterricht;
  } else if (As<TVELRaumaenderung>(AChange) != nullptr) {
    Word = &SVELTitelRaumaenderung;
  } else if (As<TVELAufsichtsVertretung>(AChange) != nullptr) {
    Word = &SVELTitelAufsichtsaenderung;
  } else if (As<TVELZuweisung>(AChange) != nullptr) {
    Word = &SVELTitelZuweisung;
  } else if (As<TVELMitteilung>(AChange) != nullptr) {
    Word = &SVELTitelMitteilung;
  } else {
    return UString();
  }
  return JoinNonEmpty(LoadResString(*Word), FormatZeitraum(AChange->Start(), AChange->Ende()),
                      u": ");
}

UString GetAenderungBeschreibung(const TTesselDataObject* AnObject, const TVELAenderung* AChange,
                                 TVELDateTime ADate) {
  if (AChange == nullptr) {
    return UString();
  }
  // The lesson has priority for every kind of change; the branches below are reached only by
  // changes that have none. Of the substitutions among these, just the ones with reason
  // vaFehlstelle get a text, made of start, title and missing objects; what fits no branch gives
  // an empty text.
  if (AChange->Termin() != nullptr) {
    return GetTerminText(AnObject, AChange->Termin(), true, ADate);
  }
  if (As<TVELAufsichtsVertretung>(AChange) != nullptr) {
    return GetAufsichtText(AChange->Aufsicht());
  }
  if (const auto* const Extra = As<TVELZusatzunterricht>(AChange)) {
    return GetZusatzunterrichtText(Extra, 1);
  }
  if (const auto* const Substitution = As<TVELVertretung>(AChange);
      Substitution != nullptr &&
      Substitution->Fehlstellengrund() == TVELFehlstellengrund::vaFehlstelle) {
    // The pattern may come from a language file: FormatDateTime checks it.
    const UString When = FormatDate(LoadResString(SVELFehlstelleDatumFormat), AChange->Start());
    return JoinNonEmpty(When,
                        JoinNonEmpty(LoadResString(SVELTitelFehlstelle),
                                     GetListText(Substitution->Fehlend()), u" "),
                        u" > ");
  }
  return UString();
}

UString GetMitteilungText(const TVELMitteilung* AMessage) {
  if (AMessage == nullptr) {
    return UString();
  }
  UString Result =
      JoinNonEmpty(AMessage->Information(), FormatZeitraum(AMessage->Start(), AMessage->Ende()),
                   ListSeparator());
  // Neu holds classes and teachers in one list, so each kind is filtered out by class. The flags
  // for all classes and all teachers replace the respective list, whatever it contains.
  Result = JoinNonEmpty(Result,
                        AMessage->AlleKlassen()
                            ? LoadResString(SVELAlleKlassen)
                            : ListOfClass(AMessage->Neu(), TVELKlasse::StaticClass()),
                        ListSeparator());
  return JoinNonEmpty(Result,
                      AMessage->AlleLehrer()
                          ? LoadResString(SVELAlleLehrer)
                          : ListOfClass(AMessage->Neu(), TVELLehrer::StaticClass()),
                      ListSeparator());
}

UString GetZusatzunterrichtText(const TVELZusatzunterricht* AnExtra, std::int32_t AMode) {
  if (AnExtra == nullptr) {
    return UString();
  }
  const TTesselDataList& New = AnExtra->Neu();
  const TTesselDataList& Missing = AnExtra->Fehlend();
  const TTesselDataList& Original = AnExtra->Original();
  UString Result = AnExtra->Information();
  if (New.Count() > 0) {
    // The plus sign is set directly behind the information, without JoinNonEmpty, so it also opens
    // the text when there is no information. With "Chor", new A, missing B and originals B and C
    // the steps give "Chor+A", "Chor+A (B)" and finally "Chor+A (B), C".
    Result += u"+" + GetListText(New, AMode);
  }
  if (Missing.Count() > 0) {
    Result = JoinNonEmpty(Result, u"(" + GetListText(Missing, AMode) + u")", u" ");
  }
  for (std::int32_t I = 0; I < Original.Count(); ++I) {
    const TTesselDataObject* const Object = Original.GetItem(I);
    // Originals that are also new or missing were already named above; skipping them keeps each
    // object from appearing twice.
    if (!New.Contains(Object) && !Missing.Contains(Object)) {
      Result = JoinNonEmpty(Result, GetCaption(Object, AMode), ListSeparator());
    }
  }
  // The time goes in front, and only when there is an original object and a start, as 0 means no
  // date. The last original decides how the time is formatted; if it is no TVELStammobjekt, null
  // is passed.
  if (Original.Count() > 0 && AnExtra->Start() != 0) {
    const auto* const Last =
        dynamic_cast<const TVELStammobjekt*>(Original.GetItem(Original.Count() - 1));
    Result = JoinNonEmpty(
        FormatTerminZeitraum(Last, TVELDay::velNoDay, AnExtra->Start(), AnExtra->Ende()), Result,
        ListSeparator());
  }
  return Result;
}

UString GetZuweisungText(const TVELZuweisung* AnAssignment) {
  if (AnAssignment == nullptr) {
    return UString();
  }
  UString Result = GetAenderungTitel(nullptr, AnAssignment);
  // The groups appear in this fixed order, whatever the order in Neu. Objects of other classes do
  // not show up in the text, so a new kind of assignable object needs its class added here.
  for (const TTesselClass* const Class :
       {&TVELKlasse::StaticClass(), &TVELLehrer::StaticClass(), &TVELRaum::StaticClass(),
        &TVELRessource::StaticClass()}) {
    Result = JoinNonEmpty(Result, ListOfClass(AnAssignment->Neu(), *Class), ListSeparator());
  }
  return Result;
}

UString GetAnrechnungText(const TVELAnrechnung* ACredit) {
  if (ACredit == nullptr) {
    return UString();
  }
  UString Result = JoinNonEmpty(FormatZeitraum(ACredit->Start(), ACredit->Ende()),
                                GetCaption(ACredit->Lehrer()), ListSeparator());
  // The amount can be written only with the plan's settings, so without a plan that has contents
  // the text ends after span and teacher.
  if (const TVELPlan* const Plan = ACredit->Plan(); Plan != nullptr && Plan->HasContents()) {
    Result = JoinNonEmpty(Result, FormatLektionen(*Plan, 0, ACredit->Stunden()), ListSeparator());
  }
  return Result;
}

UString GetAufsichtText(const TVELAufsicht* ASupervision) {
  if (ASupervision == nullptr) {
    return UString();
  }
  const TVELAufsichtsbereich* const Area = ASupervision->Aufsichtsbereich();
  const UString Who =
      JoinNonEmpty(GetCaption(ASupervision->Lehrer()), GetKuerzel(Area), ListSeparator());
  const UString Result = JoinNonEmpty(GetKuerzel(ASupervision->Lehrer()), Who, u" > ");
  // The time is formatted for the supervised area and for the date on which the supervision
  // starts, not for the teacher.
  return JoinNonEmpty(GetTerminZeitraumText(Area, *ASupervision, ASupervision->Start(), 0), Result,
                      u" > ");
}

UString GetPraeferenzText(const TVELAbstraktePraeferenz* APreference, bool AShort) {
  if (APreference == nullptr) {
    return UString();
  }
  const TVELAbstraktePraeferenz& P = *APreference;
  UString Result;
  // Values up to 0 are written as "_" and the amount, 1 as "X" and higher values as "x" with the
  // number: -3 gives "_3", 0 gives "_0", 2 gives "x2". The value is widened before the sign change
  // because the smallest 32-bit integer has no positive counterpart in 32 bits.
  if (P.Typ() <= 0) {
    Result = u"_" + IntToStr(-static_cast<std::int64_t>(P.Typ()));
  } else {
    Result = P.Typ() == 1 ? UString(u"X") : u"x" + IntToStr(P.Typ());
    // Only positive types carry the "A" for entries created by the system. Together with the "E"
    // for a preference that does not recur, a single system entry of type 2 reads "Ax2E".
    if (P.SystemCreated()) {
      Result = u"A" + Result;
    }
  }
  if (!P.Reoccur()) {
    Result += u"E";
  }
  if (!P.Name().empty()) {
    Result += u" " + P.Name();
  }
  if (AShort) {
    return Result;
  }
  // The object whose preference list holds the preference.
  const TTesselDataAbstractObject* const List = P.Owner();
  const TTesselDataObject* const Owner =
      List != nullptr ? dynamic_cast<const TTesselDataObject*>(List->Owner()) : nullptr;
  if (const auto* const Event = As<TVELVeranstaltung>(Owner)) {
    Result = JoinNonEmpty(Result, GetVeranstaltungKlassenText(Event), ListSeparator());
  } else {
    Result = JoinNonEmpty(Result, GetCaption(Owner), ListSeparator());
  }
  const TVELPlan* const Plan = P.Plan();
  // The duration depends on the plan, so it is empty without one that has contents. Only the two
  // branches with times call this; all-day preferences count days with FormatTage, which needs no
  // plan.
  const auto Duration = [&P, Plan]() {
    return Plan != nullptr && Plan->HasContents() ? FormatDauer(*Plan, P.Start(), P.Ende())
                                                  : UString();
  };
  UString When;
  // A recurring preference has no meaningful date and is placed by its weekday; a single one shows
  // its date. Timed preferences add the clock time and the duration, all-day ones the days they
  // cover.
  if (P.Reoccur()) {
    When = GetShortDayName(P.Wochenstart());
    When += P.Ganztaegig() ? u", " + FormatTage(P.Start(), P.Ende())
                           : FormatDate(u" hh:mm", P.Start()) + u", " + Duration();
  } else if (P.Ganztaegig()) {
    When = FormatDate(u"dd.mm.yyyy", P.Start()) + u", " + FormatTage(P.Start(), P.Ende());
  } else {
    When = FormatDate(u"dd.mm.yyyy ddd hh:mm", P.Start()) + u", " + Duration();
  }
  Result = JoinNonEmpty(Result, When, ListSeparator());
  Result = JoinNonEmpty(Result, GetSchluesselBezeichnung(P.Kategorie()), ListSeparator());
  return JoinNonEmpty(Result, GetCaption(P.Team()), ListSeparator());
}

UString GetKalendereintragText(const TVELKalendereintrag* AnEntry) {
  if (AnEntry == nullptr) {
    return UString();
  }
  UString Address = AnEntry->Adresse().Text();
  // Only the first line of the address is shown, so the entry stays on one line: "Halle 2\r\nHof"
  // becomes "Halle 2". An address without a carriage return is taken whole.
  if (const std::size_t CR = Address.find(u'\r'); CR != UString::npos) {
    Address.resize(CR);
  }
  return JoinNonEmpty(AnEntry->Anzeige(), Address, ListSeparator());
}

// --- Details line ------------------------------------------------------------------------------

namespace {

const UStringView DetailsSeparator = u" | ";

// "label: value" joined on when the value is not empty.
void AddDetail(UString& AText, UStringView ALabel, UStringView AValue) {
  if (!AValue.empty()) {
    AText = JoinNonEmpty(AText, ConcatColon(ALabel, AValue), DetailsSeparator);
  }
}

} // namespace

// Each kind of object has its own set of details, and an object of another class, or null, gives
// an empty text. APattern shapes the captions of class teachers and tutors. Labels that a school
// can rename come through GetPlanBezeichnung with the resource text as default; the others come
// straight from the resources.
UString GetObjektDetailsText(const TTesselDataObject* AnObject, UStringView APattern) {
  UString Result;
  if (const auto* const Class = dynamic_cast<const TVELKlasse*>(AnObject)) {
    const TVELPlan* const Plan = Class->Plan();
    if (Class->Lehrer1() != nullptr || Class->Lehrer2() != nullptr) {
      // The label stays when only the second class teacher is set.
      Result = GetPlanBezeichnung(Plan, VELBezeichnungKlassenleitung,
                                  LoadResString(SVELLabelKlassenleitung)) +
               u":";
      // The first teacher follows the label after a blank, the second after the details separator,
      // since the label with its colon is already part of the text. This is why AddDetail is not
      // used for this pair.
      Result = JoinNonEmpty(Result, GetCaption(Class->Lehrer1(), 1, APattern), u" ");
      Result = JoinNonEmpty(Result, GetCaption(Class->Lehrer2(), 1, APattern), DetailsSeparator);
    }
    if (Class->Raum() != nullptr) {
      AddDetail(
          Result,
          GetPlanBezeichnung(Plan, VELBezeichnungKlassenraum, LoadResString(SVELLabelKlassenraum)),
          GetCaption(Class->Raum()));
    }
  } else if (const auto* const Teacher = dynamic_cast<const TVELLehrer*>(AnObject)) {
    AddDetail(Result, LoadResString(SVELLabelRaum), GetCaption(Teacher->Raum()));
    AddDetail(Result, LoadResString(SVELLabelSchule), Teacher->Schulnummer());
    AddDetail(Result,
              GetPlanBezeichnung(Teacher->Plan(), VELBezeichnungKlassenleitung,
                                 LoadResString(SVELLabelKlassenleitung)),
              GetKlassenleitungText(*Teacher));
    AddDetail(Result, LoadResString(SVELLabelVerantwortlich), GetVerantwortungText(*Teacher));
  } else if (const auto* const Room = dynamic_cast<const TVELRaum*>(AnObject)) {
    AddDetail(Result,
              GetPlanBezeichnung(Room->Plan(), VELBezeichnungKlassenraum,
                                 LoadResString(SVELLabelKlassenraum)),
              GetKlassenraumText(*Room));
    AddDetail(Result, LoadResString(SVELLabelVerantwortlich), GetCaption(Room->Lehrer()));
    AddDetail(Result, LoadResString(SVELLabelRessourcen), GetRaumRessourcenText(*Room));
  } else if (const auto* const Student = dynamic_cast<const TVELSchueler*>(AnObject)) {
    AddDetail(Result, LoadResString(SVELLabelTutor), GetCaption(Student->Tutor(), 1, APattern));
    AddDetail(Result, LoadResString(SVELLabelSchulnummer), Student->Schulnummer());
    AddDetail(Result, LoadResString(SVELLabelPersonenNr), Student->SchuelerNr());
  }
  return Result;
}

} // namespace velora
