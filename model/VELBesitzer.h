// Single records of a plan document, each stored embedded in the plan:
//
//   TVELBesitzer            the owner record: the school that owns the plan
//                           (names, address, contact, school type, office and
//                           site, the responsible person); also the content of
//                           the server's site file
//   TVELTermininhalt        font colour and style of one kind of content of a
//                           lesson cell
//   TVELTermininhalte       the lesson layout: eleven contents, each an object
//                           the layout creates, owns and frees
//   TVELAutomatikparameter  time limits and rule priorities of automatic
//                           scheduling; only stored and passed on, nothing in
//                           the server evaluates them
//
// Setters store a new value and call Change only when it differs. Reading
// assigns the fields directly.
#pragma once

#include "model/VELDataObjects.h"
#include "platform/Graphics.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(SVELBesitzerClassName, u"Besitzer");
VELORA_RESOURCESTRING(SVELBesitzerDisplayName, u"Besitzer");
VELORA_RESOURCESTRING(SVELTermininhaltClassName, u"Termininhalt");
VELORA_RESOURCESTRING(SVELTermininhalteClassName, u"Termininhalte");
VELORA_RESOURCESTRING(SVELAutomatikparameterClassName, u"Automatikparameter");
VELORA_RESOURCESTRING(SVELAutomatikparameterDisplayName, u"Automatikparameter");

// --- Owner record -----------------------------------------------------------------------------

// Every property is a text. In the XML form two elements share the name
// "Site": Dienststelle's, after "Remarks", and Site's, after "Name". Whenever
// either text is set both are written, Dienststelle's empty when it has none,
// so a document of this program always says which is which. Reading takes
// the first of two "Site" elements as Dienststelle and the second as Site. A
// single one is Dienststelle in a model document of release 6.0.170 or later
// and Site otherwise (older documents, and the site file, which is no model
// document, knew only Site). A form older than 6.0.170 has no Dienststelle,
// in either form: reading it leaves Dienststelle as it is.
//
// The record also carries a text that outside programs store in it
// ("Token"); it is kept, copied and written back unchanged, and deliberately
// has no accessor, so that no page, export or log can show it.
//
// Child elements of the record that this program does not know (written by
// newer clients) are kept whole, whatever they hold (attributes, elements,
// texts), and written back after the known ones, in their order, each on a
// line of its own; their texts are written escaped as the form writes every
// text. The binary form is positional and has no place for them: a binary
// read leaves the kept elements as they are, a binary write leaves them out;
// only a binary image of this process (a memory snapshot: the background
// saver's copy, a roll-back) carries them, after Responsible.
class TVELBesitzer : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELBesitzer, TVELBasisObject, u"Owner", SVELBesitzerClassName)
public:
  const UString& Email() const noexcept { return FEmail; }
  void SetEmail(UStringView AValue);
  const UString& Homepage() const noexcept { return FHomepage; }
  void SetHomepage(UStringView AValue);
  const UString& Identifikation() const noexcept { return FIdentifikation; }
  void SetIdentifikation(UStringView AValue);
  const UString& Land() const noexcept { return FLand; }
  void SetLand(UStringView AValue);
  // The stored display name of the school ("DName"). Not the object's
  // display name, which GetDisplayName gives.
  const UString& DisplayName() const noexcept { return FDisplayName; }
  void SetDisplayName(UStringView AValue);
  const UString& Name1() const noexcept { return FName1; }
  void SetName1(UStringView AValue);
  const UString& Name2() const noexcept { return FName2; }
  void SetName2(UStringView AValue);
  const UString& Name3() const noexcept { return FName3; }
  void SetName3(UStringView AValue);
  const UString& PLZ() const noexcept { return FPLZ; }
  void SetPLZ(UStringView AValue);
  const UString& Region() const noexcept { return FRegion; }
  void SetRegion(UStringView AValue);
  const UString& Remarks() const noexcept { return FRemarks; }
  void SetRemarks(UStringView AValue);
  // The office.
  const UString& Dienststelle() const noexcept { return FDienststelle; }
  void SetDienststelle(UStringView AValue);
  // The school type as a text.
  const UString& Schultyp() const noexcept { return FSchultyp; }
  void SetSchultyp(UStringView AValue);
  const UString& Stadt() const noexcept { return FStadt; }
  void SetStadt(UStringView AValue);
  const UString& Strasse() const noexcept { return FStrasse; }
  void SetStrasse(UStringView AValue);
  const UString& Name() const noexcept { return FName; }
  void SetName(UStringView AValue);
  const UString& Site() const noexcept { return FSite; }
  void SetSite(UStringView AValue);
  const UString& Verantwortlich() const noexcept { return FVerantwortlich; }
  void SetVerantwortlich(UStringView AValue);

  // From an owner record, through the setters: Email, Homepage,
  // Identifikation, Land, DisplayName, Name1, Name2, Name3, PLZ, Region,
  // Remarks, Dienststelle, Schultyp, Stadt, Strasse, the kept token, Name,
  // Site, Verantwortlich; then the kept unknown elements. The custom
  // identifier is not copied.
  void Assign(const TTesselObject* AnObject) override;
  // "Besitzer".
  UString GetDisplayName() const override;
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  static void StoreDienststelle(TVELBesitzer& Self, TTesselDataProperties& P,
                                const TVELStoredRow<TVELBesitzer>& Row);
  static void StoreSite(TVELBesitzer& Self, TTesselDataProperties& P,
                        const TVELStoredRow<TVELBesitzer>& Row);
  static void StoreUnknown(TVELBesitzer& Self, TTesselDataProperties& P,
                           const TVELStoredRow<TVELBesitzer>& Row);
  // The record's own rows, after those of its bases.
  static std::span<const TVELStoredRow<TVELBesitzer>> StoredRows();
  void SetToken(UStringView AValue);

  UString FEmail;
  UString FHomepage;
  UString FIdentifikation;
  UString FLand;
  UString FDisplayName;
  UString FName1;
  UString FName2;
  UString FName3;
  UString FPLZ;
  UString FRegion;
  UString FRemarks;
  UString FDienststelle;
  UString FSchultyp;
  UString FStadt;
  UString FStrasse;
  UString FName;
  UString FSite;
  UString FToken;
  UString FVerantwortlich;
  // Unknown child elements of the XML form, each as it is written back, in
  // their order.
  std::vector<UString> FUnknown;
};

// --- Lesson layout ----------------------------------------------------------------------------

class TVELTermininhalt : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELTermininhalt, TVELBasisObject, u"LessonContent", SVELTermininhaltClassName)
public:
  TColor Schriftfarbe() const noexcept { return FSchriftfarbe; }
  void SetSchriftfarbe(TColor AValue);
  // Bold, italic, underline, strike-out.
  TFontStyles Schriftstil() const noexcept { return TFontStyles::FromBits(FSchriftstil); }
  void SetSchriftstil(TFontStyles AValue);

  // From a content: the TVELDataObject part, then Schriftfarbe and
  // Schriftstil through the setters.
  void Assign(const TTesselObject* AnObject) override;
  // "LessonFontColor" and "LessonFontStyle", both required.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  TColor FSchriftfarbe = 0;
  // The stored byte as read; the style is its bits 0 to 3.
  std::uint8_t FSchriftstil = 0;
};

class TVELTermininhalte : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELTermininhalte, TVELBasisObject, u"LessonLayout", SVELTermininhalteClassName)
public:
  // The held contents. The setters copy colour and style of the given
  // content into the held one (TVELTermininhalt::Assign); the held object
  // stays, so nothing else ever owns it.
  TVELTermininhalt& Klasse() const noexcept { return *FKlasse; }
  void SetKlasse(const TVELTermininhalt& AValue);
  TVELTermininhalt& Lehrer() const noexcept { return *FLehrer; }
  void SetLehrer(const TVELTermininhalt& AValue);
  TVELTermininhalt& Raum() const noexcept { return *FRaum; }
  void SetRaum(const TVELTermininhalt& AValue);
  TVELTermininhalt& Fach() const noexcept { return *FFach; }
  void SetFach(const TVELTermininhalt& AValue);
  TVELTermininhalt& Woche() const noexcept { return *FWoche; }
  void SetWoche(const TVELTermininhalt& AValue);
  TVELTermininhalt& Veranstaltung() const noexcept { return *FVeranstaltung; }
  void SetVeranstaltung(const TVELTermininhalt& AValue);
  TVELTermininhalt& Block() const noexcept { return *FBlock; }
  void SetBlock(const TVELTermininhalt& AValue);
  TVELTermininhalt& Periode() const noexcept { return *FPeriode; }
  void SetPeriode(const TVELTermininhalt& AValue);
  TVELTermininhalt& Zeit() const noexcept { return *FZeit; }
  void SetZeit(const TVELTermininhalt& AValue);
  TVELTermininhalt& Titel() const noexcept { return *FTitel; }
  void SetTitel(const TVELTermininhalt& AValue);
  TVELTermininhalt& Bemerkung() const noexcept { return *FBemerkung; }
  void SetBemerkung(const TVELTermininhalt& AValue);

  // From a layout: the TVELDataObject part, then the eleven setters in the
  // order above.
  void Assign(const TTesselObject* AnObject) override;
  // The eleven contents as embedded objects, always written; a missing
  // element leaves the held content as it is.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  template <auto AField>
  static void StoreContent(TVELTermininhalte& Self, TTesselDataProperties& P,
                           const TVELStoredRow<TVELTermininhalte>& Row);

  TTesselDataPtr<TVELTermininhalt> FKlasse;
  TTesselDataPtr<TVELTermininhalt> FLehrer;
  TTesselDataPtr<TVELTermininhalt> FRaum;
  TTesselDataPtr<TVELTermininhalt> FFach;
  TTesselDataPtr<TVELTermininhalt> FWoche;
  TTesselDataPtr<TVELTermininhalt> FVeranstaltung;
  TTesselDataPtr<TVELTermininhalt> FBlock;
  TTesselDataPtr<TVELTermininhalt> FPeriode;
  TTesselDataPtr<TVELTermininhalt> FZeit;
  TTesselDataPtr<TVELTermininhalt> FTitel;
  TTesselDataPtr<TVELTermininhalt> FBemerkung;
};

// An object that AHolder creates, owns and stores embedded under ATag. A
// read may put another instance in its place (the one registered under the
// stored ID, or a copy where AHolder keeps its part as a copy; the held one
// is freed): the holder owns that one just the same and becomes its owner in
// the tree. A refused read hands the held object to
// the storage's custody; the holder then gets a new one, so that it never
// holds nothing.
template <class T>
void VELStoreEmbedded(TTesselDataAbstractObject& AHolder, TTesselDataProperties& P,
                      UStringView ATag, TTesselDataPtr<T>& AField) {
  if (!P.IsReading()) {
    P.DataObject(ATag, AField);
    return;
  }
  try {
    P.DataObject(ATag, AField);
  } catch (...) {
    if (AField == nullptr) {
      AField = T::Create(&AHolder);
    }
    throw;
  }
  AField->SetOwner(&AHolder);
}

// --- Automatic-scheduling parameters --------------------------------------------------------

class TVELAutomatikparameter : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELAutomatikparameter, TVELBasisObject, u"AutomaticModeParameters",
                    SVELAutomatikparameterClassName)
public:
  // The byte values are kept in one byte; their setters raise
  // EArgumentOutOfRangeException for a value outside 0..255 rather than
  // storing a value the form would not give back.
  //
  // The end of the morning (a time of day).
  TVELTime AMUntil() const noexcept { return FAMUntil; }
  void SetAMUntil(TVELTime AValue);
  // Teachers' gaps are counted until this time of day.
  TVELTime CountLehrerGapHoursUntil() const noexcept { return FCountLehrerGapHoursUntil; }
  void SetCountLehrerGapHoursUntil(TVELTime AValue);
  std::uint8_t MaxDaysParttimeKlassen() const noexcept { return FMaxDaysParttimeKlassen; }
  void SetMaxDaysParttimeKlassen(std::int32_t AValue);
  bool WatchParttimeClasses() const noexcept { return FWatchParttimeClasses; }
  void SetWatchParttimeClasses(bool AValue);
  bool KeepTwoHourLessons() const noexcept { return FKeepTwoHourLessons; }
  void SetKeepTwoHourLessons(bool AValue);
  std::uint8_t PriorityNot23HoursSaturdayMonday() const noexcept {
    return FPriorityNot23HoursSaturdayMonday;
  }
  void SetPriorityNot23HoursSaturdayMonday(std::int32_t AValue);
  std::uint8_t PriorityOneHourLessonsNotSaturday() const noexcept {
    return FPriorityOneHourLessonsNotSaturday;
  }
  void SetPriorityOneHourLessonsNotSaturday(std::int32_t AValue);
  std::uint8_t PriorityClassGaps() const noexcept { return FPriorityClassGaps; }
  void SetPriorityClassGaps(std::int32_t AValue);
  std::uint8_t PriorityTeacherGaps() const noexcept { return FPriorityTeacherGaps; }
  void SetPriorityTeacherGaps(std::int32_t AValue);
  std::uint8_t PriorityAvoidManyHourLessonsPM() const noexcept {
    return FPriorityAvoidManyHourLessonsPM;
  }
  void SetPriorityAvoidManyHourLessonsPM(std::int32_t AValue);
  std::uint8_t PriorityAvoidManyLessonsAtDay() const noexcept {
    return FPriorityAvoidManyLessonsAtDay;
  }
  void SetPriorityAvoidManyLessonsAtDay(std::int32_t AValue);
  std::uint8_t PriorityAvoidLessonsAtSameHour() const noexcept {
    return FPriorityAvoidLessonsAtSameHour;
  }
  void SetPriorityAvoidLessonsAtSameHour(std::int32_t AValue);
  std::uint8_t PriorityTwoHourLessonsNotSaturday() const noexcept {
    return FPriorityTwoHourLessonsNotSaturday;
  }
  void SetPriorityTwoHourLessonsNotSaturday(std::int32_t AValue);
  std::uint8_t PriorityManyHourLessonsNotNextDay() const noexcept {
    return FPriorityManyHourLessonsNotNextDay;
  }
  void SetPriorityManyHourLessonsNotNextDay(std::int32_t AValue);
  std::uint8_t PriorityOneHourLessonNotAt6Pos() const noexcept {
    return FPriorityOneHourLessonNotAt6Pos;
  }
  void SetPriorityOneHourLessonNotAt6Pos(std::int32_t AValue);

  // From a parameter set: the TVELDataObject part, then every property
  // through its setter, in the order above.
  void Assign(const TTesselObject* AnObject) override;
  // "Automatikparameter".
  UString GetDisplayName() const override;
  // The byte values are stored as LongInt; reading keeps the low byte. Three
  // form defaults differ from the initial values (2 days, priorities 9 and
  // 7): a new set writes 0 for them, a stored set without them reads 2, 9, 7.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  TVELTime FAMUntil = 0;
  TVELTime FCountLehrerGapHoursUntil = 0;
  std::uint8_t FMaxDaysParttimeKlassen = 0;
  bool FWatchParttimeClasses = false;
  bool FKeepTwoHourLessons = false;
  std::uint8_t FPriorityNot23HoursSaturdayMonday = 0;
  std::uint8_t FPriorityOneHourLessonsNotSaturday = 0;
  std::uint8_t FPriorityClassGaps = 0;
  std::uint8_t FPriorityTeacherGaps = 0;
  std::uint8_t FPriorityAvoidManyHourLessonsPM = 0;
  std::uint8_t FPriorityAvoidManyLessonsAtDay = 0;
  std::uint8_t FPriorityAvoidLessonsAtSameHour = 0;
  std::uint8_t FPriorityTwoHourLessonsNotSaturday = 0;
  std::uint8_t FPriorityManyHourLessonsNotNextDay = 0;
  std::uint8_t FPriorityOneHourLessonNotAt6Pos = 0;
};

} // namespace velora
