#include "model/VELTexte.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELAenderung.h"
#include "model/VELDatenfunktionen.h"
#include "model/VELEinstellungen.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELKalender.h"
#include "model/VELKlasse.h"
#include "model/VELPlan.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"
#include "model/VELTermin.h"
#include "model/VELTypes.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"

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

UString Replaced(UStringView AText, const TResString& APlaceholder, UStringView AValue) {
  return ReplaceAllText(AText, LoadResString(APlaceholder), AValue);
}

} // namespace

// --- Basic texts -------------------------------------------------------------------------------

UStringView ListSeparator() noexcept {
  return u", ";
}

UString ConcatColon(UStringView A, UStringView B) {
  UString Result(A);
  Result += u": ";
  Result += B;
  return Result;
}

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

UString GetKuerzel(const TTesselDataObject* AnObject) {
  if (const auto* const Master = dynamic_cast<const TVELStammobjekt*>(AnObject)) {
    return Master->Kuerzel();
  }
  if (const auto* const Key = dynamic_cast<const TVELSchluessel*>(AnObject)) {
    return Key->Kuerzel();
  }
  return UString();
}

UString GetSchluesselKuerzel(const TVELSchluessel* AKey) {
  return AKey != nullptr ? AKey->Kuerzel() : UString();
}

UString GetSchluesselBezeichnung(const TVELSchluessel* AKey) {
  if (AKey == nullptr) {
    return UString();
  }
  return AKey->Bezeichnung().empty() ? AKey->Kuerzel() : AKey->Bezeichnung();
}

UString GetKategorieSchluessel(const TVELKalendereintragKategorie* ACategory) {
  return ACategory != nullptr ? ACategory->Schluessel() : UString();
}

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
  if (const auto* const Teacher = dynamic_cast<const TVELLehrer*>(AnObject)) {
    return GetLehrerName(Teacher, false);
  }
  if (const auto* const Student = dynamic_cast<const TVELSchueler*>(AnObject)) {
    return GetSchuelerName(Student, false);
  }
  if (const auto* const Master = dynamic_cast<const TVELStammobjekt*>(AnObject)) {
    return Master->Bezeichnung();
  }
  if (const auto* const Key = dynamic_cast<const TVELSchluessel*>(AnObject)) {
    return Key->Bezeichnung();
  }
  return UString();
}

UString GetKuerzelUndName(const TTesselDataObject* AnObject) {
  return JoinNonEmpty(GetKuerzel(AnObject), GetName(AnObject), u" - ");
}

UString GetKurzCaption(const TTesselDataObject* AnObject, std::int32_t AMode) {
  if (AnObject == nullptr) {
    return UString();
  }
  if (const auto* const Teacher = dynamic_cast<const TVELLehrer*>(AnObject)) {
    return Teacher->Kuerzel();
  }
  if (const auto* const Student = dynamic_cast<const TVELSchueler*>(AnObject)) {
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

UString GetCaption(const TTesselDataObject* AnObject, std::int32_t AMode, UStringView APattern) {
  if (const auto* const Teacher = dynamic_cast<const TVELLehrer*>(AnObject);
      Teacher != nullptr && !APattern.empty()) {
    return FormatLehrerName(Teacher, APattern);
  }
  return GetKurzCaption(AnObject, AMode);
}

UString FormatPersonName(const TTesselDataObject* AnObject, UStringView APattern) {
  if (!APattern.empty()) {
    if (const auto* const Teacher = dynamic_cast<const TVELLehrer*>(AnObject)) {
      return FormatLehrerName(Teacher, APattern);
    }
    if (const auto* const Student = dynamic_cast<const TVELSchueler*>(AnObject)) {
      return FormatSchuelerName(Student, APattern);
    }
  }
  return GetKurzCaption(AnObject, 1);
}

UString GetListText(const TTesselDataList& AList, std::int32_t AMode, UStringView APattern,
                    std::int32_t AMaxLength, const TTesselClass* AItemClass) {
  UString Result;
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    const TTesselDataObject* const Item = AList.GetItem(I);
    if (Item == nullptr || (AItemClass != nullptr && !Item->InheritsFrom(*AItemClass))) {
      continue;
    }
    Result = JoinNonEmpty(Result, GetCaption(Item, AMode, APattern), ListSeparator());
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
  UString Result = Replaced(APattern, SVELMusterKuerzel, AStudent->SchuelerNr());
  Result = Replaced(Result, SVELMusterAnrede, GetAnrede(AStudent->Geschlecht()));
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
  UString Result = ASubject->Kuerzel();
  if (AKursNr > 0) {
    Result += IntToStr(AKursNr);
  }
  const TVELPlan* const Plan = ASubject->Plan();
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
  return GetFachKursText(AnEvent->Fach(), AnEvent->Unterrichtsart(), AnEvent->KursNr()) +
         AnEvent->Extern();
}

UString GetVeranstaltungFachText(const TVELVeranstaltung* AnEvent, bool AFull) {
  if (AnEvent == nullptr) {
    return UString();
  }
  return AFull ? GetVeranstaltungText(AnEvent) : GetName(AnEvent->Fach());
}

UString GetTerminFachText(const TVELTermin* ALesson, bool AFull) {
  return ALesson != nullptr ? GetVeranstaltungFachText(ALesson->Veranstaltung(), AFull) : UString();
}

UString GetVeranstaltungKlassenText(const TVELVeranstaltung* AnEvent) {
  if (AnEvent == nullptr) {
    return UString();
  }
  return JoinNonEmpty(GetListText(AnEvent->Klassen()), GetVeranstaltungText(AnEvent),
                      ListSeparator());
}

// --- Absence and change texts ------------------------------------------------------------------

TVELPlanobjekt* GetFehlzeitObjekt(const TTesselDataObject* AnAbsence) {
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
  if (const auto* const Teacher = dynamic_cast<const TVELLehrerfehlzeit*>(AnAbsence);
      Teacher != nullptr && Teacher->KlassenFehlzeit() != nullptr) {
    const UString ClassText =
        GetCaption(Teacher->KlassenFehlzeit()->Klasse()) + u" " + LoadResString(SVELFehlt);
    Result = JoinNonEmpty(Result, ClassText, ListSeparator());
  }
  return Result;
}

UString GetFehlstellengrundName(std::uint8_t AGrund) {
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
  if (Substitution->Fehlgrund() != nullptr) {
    return GetSchluesselBezeichnung(Substitution->Fehlgrund());
  }
  UString Result = GetFehlzeitText(Substitution->Fehlzeit(), false);
  if (Result.empty()) {
    Result = GetFehlstellengrundName(static_cast<std::uint8_t>(Substitution->Fehlstellengrund()));
  }
  return Result;
}

UString GetKalendereintragText(const TVELKalendereintrag* AnEntry) {
  if (AnEntry == nullptr) {
    return UString();
  }
  UString Address = AnEntry->Adresse().Text();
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

UString GetObjektDetailsText(const TTesselDataObject* AnObject, UStringView APattern) {
  UString Result;
  if (const auto* const Class = dynamic_cast<const TVELKlasse*>(AnObject)) {
    const TVELPlan* const Plan = Class->Plan();
    if (Class->Lehrer1() != nullptr || Class->Lehrer2() != nullptr) {
      // The label stays when only the second class teacher is set.
      Result = GetPlanBezeichnung(Plan, VELBezeichnungKlassenleitung,
                                  LoadResString(SVELLabelKlassenleitung)) +
               u":";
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
