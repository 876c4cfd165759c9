// The settings of one timetable document: validity, teaching weeks, the
// timetable period and title, the school week, statistics options, the case
// rules of course codes, display and publishing options of the exports, the
// lesson layout and the plan's default time frame. A plan holds exactly one
// settings object, stored embedded as "Settings".
//
// Ownership: the settings create their lesson layout and their default time
// frame and own them for their whole life; no other object ever holds them.
// Assign and the setters of TerminInhalte and Zeitrahmen copy the contents of
// the given object into the held one, so no layout or frame is shared and
// none is freed twice. Reading may put the instance registered under the
// stored ID in place of the held one (the old one is freed); the settings
// own that one just the same.
//
// Stored plans may give the default frame the identity of a frame of the
// plan's list (older programs held one object in both places), and the same
// may happen to the layout. The settings then keep a copy of their own with
// the same contents and identities, registered nowhere: the document's
// object of that identity is the other one, and whatever refers to the
// identity finds that. Which of the two is read first does not matter: read
// first, the settings hand their object over to the later read and keep a
// copy (ReleasePart); read second, the object held elsewhere takes what the
// settings' form holds and the settings take a copy of it (KeepsCopyOf).
// Saving writes both under the shared identity again, so the plan loads the
// same way next time.
//
// Enumerations read from a file keep their stored value, also one outside the
// enumeration; whatever looks something up by such a value checks it first
// (VELKnownDay and VELIsKnown below).
//
// Setters store a new value and call Change only when it differs. Reading
// assigns the fields directly, without setters and without Change.
#pragma once

#include "foundation/TesselStringList.h"
#include "model/VELBesitzer.h"
#include "model/VELDataObjects.h"
#include "model/VELSchluessel.h"
#include "model/VELZeitrahmen.h"

#include <cstdint>
#include <memory>

namespace velora {

VELORA_RESOURCESTRING(SVELEinstellungenClassName, u"Einstellungen");
VELORA_RESOURCESTRING(SVELEinstellungenDisplayName, u"Einstellungen");
VELORA_RESOURCESTRING(SVELStandardZeitrahmen, u"Standard");
VELORA_RESOURCESTRING(SVELHauptzeitrahmen, u"Hauptzeitrahmen");
VELORA_RESOURCESTRING(SVELOriginalLehrer, u"Original Lehrer");
VELORA_RESOURCESTRING(SVELOriginalFach, u"Original Fach");
VELORA_RESOURCESTRING(SVELOriginalRaum, u"Original Raum");

enum class TVELStatistikkontrolle : std::uint8_t { skStandard = 0, skRLP = 1 };
enum class TVELStundenanzeige : std::uint8_t { dtStdPos = 0, dtZeit = 1, dtStdPosUndZeit = 2 };
enum class TVELStatistikArt : std::uint8_t {
  saTagesbezogen = 0,
  saWochenbezogen = 1,
  saFaktorbezogen = 2
};
enum class TVELPublishAbsences : std::uint8_t { paAll = 0, paAbsent = 1 };

// A weekday value as stored; velNoDay for a value that names no weekday.
constexpr TVELDay VELKnownDay(TVELDay ADay) noexcept {
  return static_cast<std::uint8_t>(ADay) <= static_cast<std::uint8_t>(TVELDay::velSunday)
             ? ADay
             : TVELDay::velNoDay;
}
constexpr bool VELIsKnown(TVELStatistikkontrolle AValue) noexcept {
  return AValue <= TVELStatistikkontrolle::skRLP;
}
constexpr bool VELIsKnown(TVELStundenanzeige AValue) noexcept {
  return AValue <= TVELStundenanzeige::dtStdPosUndZeit;
}
constexpr bool VELIsKnown(TVELStatistikArt AValue) noexcept {
  return AValue <= TVELStatistikArt::saFaktorbezogen;
}
constexpr bool VELIsKnown(TVELPublishAbsences AValue) noexcept {
  return AValue <= TVELPublishAbsences::paAbsent;
}

class TVELEinstellungen;

// The labels of the settings: a string list whose every change records a
// change of the settings. Assign and SetText record one change for the whole
// replacement.
class TVELBezeichnungen : public TStringList {
public:
  explicit TVELBezeichnungen(TVELEinstellungen& AnOwner) : FOwner(AnOwner) {}

  void Put(std::int32_t AIndex, UString AText) override;
  void Insert(std::int32_t AIndex, UString AText) override;
  void Delete(std::int32_t AIndex) override;
  void Clear() override;
  std::int32_t Add(UString AText) override;
  void Assign(const TStrings& AStrings);
  void SetText(UStringView AText);

private:
  friend class TVELEinstellungen;
  void Changed();

  TVELEinstellungen& FOwner;
  // While positive, changes record nothing (reading, replacing the lines).
  std::int32_t FSilent = 0;
};

class TVELEinstellungen : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELEinstellungen, TVELBasisObject, u"Settings", SVELEinstellungenClassName)
public:
  // Changes are released before they are published.
  bool AenderungenFreigeben() const noexcept { return FAenderungenFreigeben; }
  void SetAenderungenFreigeben(bool AValue);
  bool AutomWochenfaktor() const noexcept { return FAutomWochenfaktor; }
  void SetAutomWochenfaktor(bool AValue);
  // No change message.
  bool NoMessage() const noexcept { return FNoMessage; }
  void SetNoMessage(bool AValue);
  // Days ahead within which released changes are published.
  std::int32_t PublishDaysScope() const noexcept { return FPublishDaysScope; }
  void SetPublishDaysScope(std::int32_t AValue);
  // Comments. The setter compares the texts and, when they differ, takes the
  // given lines with one recorded change.
  const TStrings& Bemerkung() const noexcept { return *FBemerkung; }
  void SetBemerkung(const TStrings& AValue);
  // Labels; every change of the list records a change of the settings.
  TVELBezeichnungen& Bezeichnungen() const noexcept { return *FBezeichnungen; }
  void SetBezeichnungen(const TStrings& AValue);
  // The course-choice script.
  const UString& FachwahlSkript() const noexcept { return FFachwahlSkript; }
  void SetFachwahlSkript(UStringView AValue);
  TVELDateTime GueltigVon() const noexcept { return FGueltigVon; }
  void SetGueltigVon(TVELDateTime AValue);
  TVELDateTime GueltigBis() const noexcept { return FGueltigBis; }
  void SetGueltigBis(TVELDateTime AValue);
  // The teaching weeks (stored as "LessonWeeks").
  TVELWeeks WochenAusgenommen() const noexcept { return FWochenAusgenommen; }
  void SetWochenAusgenommen(TVELWeeks AValue);
  bool LehrerWertFaktoren() const noexcept { return FLehrerWertFaktoren; }
  void SetLehrerWertFaktoren(bool AValue);
  // Client number and time period of the school-administration exchange.
  std::int32_t QuorinMandant() const noexcept { return FQuorinMandant; }
  void SetQuorinMandant(std::int32_t AValue);
  std::int32_t QuorinZeitraum() const noexcept { return FQuorinZeitraum; }
  void SetQuorinZeitraum(std::int32_t AValue);
  // Decimal places of hour figures.
  std::int8_t Nachkommastellen() const noexcept { return FNachkommastellen; }
  void SetNachkommastellen(std::int8_t AValue);
  TVELStatistikkontrolle Statistikkontrolle() const noexcept { return FStatistikkontrolle; }
  void SetStatistikkontrolle(TVELStatistikkontrolle AValue);
  // Minutes of a default lesson.
  float MinProDefaultStd() const noexcept { return FMinProDefaultStd; }
  void SetMinProDefaultStd(float AValue);
  std::int32_t MinLKSchuelerAnzahl() const noexcept { return FMinLKSchuelerAnzahl; }
  void SetMinLKSchuelerAnzahl(std::int32_t AValue);
  std::int32_t MaxLKSchuelerAnzahl() const noexcept { return FMaxLKSchuelerAnzahl; }
  void SetMaxLKSchuelerAnzahl(std::int32_t AValue);
  std::int32_t MinGKSchuelerAnzahl() const noexcept { return FMinGKSchuelerAnzahl; }
  void SetMinGKSchuelerAnzahl(std::int32_t AValue);
  std::int32_t MaxGKSchuelerAnzahl() const noexcept { return FMaxGKSchuelerAnzahl; }
  void SetMaxGKSchuelerAnzahl(std::int32_t AValue);
  // Upper case of subject codes for other than the standard lesson type,
  // lower case for the standard type.
  bool NonStandardKursartUpperCase() const noexcept { return FNonStandardKursartUpperCase; }
  void SetNonStandardKursartUpperCase(bool AValue);
  bool StandardKursartLowerCase() const noexcept { return FStandardKursartLowerCase; }
  void SetStandardKursartLowerCase(bool AValue);
  // Lesson-type keys of the plan: the two advanced-course types and the
  // standard type; nil when unset. Compared by identity.
  TVELUnterrichtsart* LKUnterrichtsart1() const noexcept { return FLKUnterrichtsart1; }
  void SetLKUnterrichtsart1(TVELUnterrichtsart* AValue);
  TVELUnterrichtsart* LKUnterrichtsart2() const noexcept { return FLKUnterrichtsart2; }
  void SetLKUnterrichtsart2(TVELUnterrichtsart* AValue);
  TVELUnterrichtsart* StandardUnterrichtsart() const noexcept { return FStandardUnterrichtsart; }
  void SetStandardUnterrichtsart(TVELUnterrichtsart* AValue);
  float StatistikWochenAnzahl() const noexcept { return FStatistikWochenAnzahl; }
  void SetStatistikWochenAnzahl(float AValue);
  TVELStundenanzeige StdAnzeige() const noexcept { return FStdAnzeige; }
  void SetStdAnzeige(TVELStundenanzeige AValue);
  TVELStatistikArt StatistikArt() const noexcept { return FStatistikArt; }
  void SetStatistikArt(TVELStatistikArt AValue);
  std::uint8_t StundenplanAbschnitt() const noexcept { return FStundenplanAbschnitt; }
  void SetStundenplanAbschnitt(std::uint8_t AValue);
  std::int32_t StundenplanID() const noexcept { return FStundenplanID; }
  void SetStundenplanID(std::int32_t AValue);
  const UString& Stundenplantitel() const noexcept { return FStundenplantitel; }
  void SetStundenplantitel(UStringView AValue);
  std::int32_t Stundenplanvariante() const noexcept { return FStundenplanvariante; }
  void SetStundenplanvariante(std::int32_t AValue);
  // The timetable period; plan weeks count from its start.
  TVELDate StundenplanZeitraumVon() const noexcept { return FStundenplanZeitraumVon; }
  void SetStundenplanZeitraumVon(TVELDate AValue);
  TVELDate StundenplanZeitraumBis() const noexcept { return FStundenplanZeitraumBis; }
  void SetStundenplanZeitraumBis(TVELDate AValue);
  // The lesson layout, held for the settings' whole life; the setter copies
  // the given layout's contents into it (nothing for the held one itself).
  TVELTermininhalte& TerminInhalte() const noexcept { return *FTerminInhalte; }
  void SetTerminInhalte(const TVELTermininhalte& AValue);
  std::int32_t Terminfarbe() const noexcept { return FTerminfarbe; }
  void SetTerminfarbe(std::int32_t AValue);
  std::int32_t Terminfarbverlauf() const noexcept { return FTerminfarbverlauf; }
  void SetTerminfarbverlauf(std::int32_t AValue);
  // The last and first day of the school week, as stored.
  TVELDay Wochenende() const noexcept { return FWochenende; }
  void SetWochenende(TVELDay AValue);
  TVELDay Wochenstart() const noexcept { return FWochenstart; }
  void SetWochenstart(TVELDay AValue);
  bool ShowAlwaysTime() const noexcept { return FShowAlwaysTime; }
  void SetShowAlwaysTime(bool AValue);
  bool TeacherPrivacy() const noexcept { return FTeacherPrivacy; }
  void SetTeacherPrivacy(bool AValue);
  TVELPublishAbsences FehlgruendeAnzeigen() const noexcept { return FFehlgruendeAnzeigen; }
  void SetFehlgruendeAnzeigen(TVELPublishAbsences AValue);
  bool FehlgrundInCaption() const noexcept { return FFehlgrundInCaption; }
  void SetFehlgrundInCaption(bool AValue);
  // Plain fields: their setters record no change.
  bool LineWrap() const noexcept { return FLineWrap; }
  void SetLineWrap(bool AValue) noexcept { FLineWrap = AValue; }
  bool NullWocheEinmalige() const noexcept { return FNullWocheEinmalige; }
  void SetNullWocheEinmalige(bool AValue) noexcept { FNullWocheEinmalige = AValue; }
  bool ZeigeAufsichten() const noexcept { return FZeigeAufsichten; }
  void SetZeigeAufsichten(bool AValue);
  // The week format text.
  const UString& ZeigeWochen() const noexcept { return FZeigeWochen; }
  void SetZeigeWochen(UStringView AValue);
  // A format with one "%s".
  const UString& WochenPrefix() const noexcept { return FWochenPrefix; }
  void SetWochenPrefix(UStringView AValue);
  bool ZeigeBemerkung() const noexcept { return FZeigeBemerkung; }
  void SetZeigeBemerkung(bool AValue);
  bool ZeigeLehrersymbole() const noexcept { return FZeigeLehrersymbole; }
  void SetZeigeLehrersymbole(bool AValue);
  bool StandardDauerRechnen() const noexcept { return FStandardDauerRechnen; }
  void SetStandardDauerRechnen(bool AValue);
  // The plan's default time frame, held for the settings' whole life; the
  // setter copies the given frame's contents into it (nothing for the held
  // one itself).
  TVELZeitrahmen& Zeitrahmen() const noexcept { return *FZeitrahmen; }
  void SetZeitrahmen(const TVELZeitrahmen& AValue);

  // The reset of the plan: every value back to its cleared state, assigned
  // directly (a reset records no change). LineWrap becomes true.
  // StandardDauerRechnen, NoMessage, AutomWochenfaktor, the lesson layout and
  // the time frame are left as they are.
  void Clear();

  // From settings, through the setters: AenderungenFreigeben, NoMessage,
  // AutomWochenfaktor, PublishDaysScope, Bemerkung, Bezeichnungen,
  // FachwahlSkript, GueltigVon, GueltigBis, WochenAusgenommen,
  // LehrerWertFaktoren, QuorinMandant, QuorinZeitraum, the four student
  // counts, the two case rules, Nachkommastellen, Statistikkontrolle,
  // MinProDefaultStd, the three lesson types, ShowAlwaysTime, StatistikArt,
  // StatistikWochenAnzahl, StdAnzeige, StundenplanAbschnitt, StundenplanID,
  // Stundenplantitel, Stundenplanvariante, the timetable period,
  // TeacherPrivacy, TerminInhalte, Terminfarbe, Terminfarbverlauf,
  // FehlgruendeAnzeigen, FehlgrundInCaption, Wochenende, Wochenstart;
  // LineWrap and NullWocheEinmalige directly; then ZeigeAufsichten,
  // ZeigeWochen, WochenPrefix, ZeigeBemerkung, ZeigeLehrersymbole,
  // Zeitrahmen. Neither StandardDauerRechnen nor the custom identifier is
  // copied. A lesson type of another plan is copied as it is.
  void Assign(const TTesselObject* AnObject) override;
  // "Einstellungen".
  UString GetDisplayName() const override;
  // Reading: the change event of the labels stays silent.
  void ReadProperties(TTesselDataObjectReader& AReader) override;
  void DefineDataProperties(TTesselDataProperties& P) override;
  // The held lesson layout and time frame are kept as copies (see above).
  TTesselDataPtr<TTesselDataObject> ReleasePart(TTesselDataObject& APart) override;
  bool KeepsCopyOf(const TTesselDataObject& APart) const override;

protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  friend class TVELBezeichnungen;
  using TRow = TVELStoredRow<TVELEinstellungen>;
  static void StorePublishDaysScope(TVELEinstellungen& Self, TTesselDataProperties& P,
                                    const TRow& Row);
  static void StoreWochenAusgenommen(TVELEinstellungen& Self, TTesselDataProperties& P,
                                     const TRow& Row);
  static void StoreTerminInhalte(TVELEinstellungen& Self, TTesselDataProperties& P,
                                 const TRow& Row);
  static void StoreFehlgruendeAnzeigen(TVELEinstellungen& Self, TTesselDataProperties& P,
                                       const TRow& Row);
  static void StoreKeptText(TVELEinstellungen& Self, TTesselDataProperties& P, const TRow& Row);
  static void StoreZeitrahmen(TVELEinstellungen& Self, TTesselDataProperties& P, const TRow& Row);
  static void AddOriginalNames(TVELEinstellungen& Self, TTesselDataProperties& P, const TRow& Row);
  // The values InitProperties and Clear share.
  void ResetValues();

  bool FAenderungenFreigeben = false;
  bool FAutomWochenfaktor = true;
  bool FNoMessage = false;
  std::int32_t FPublishDaysScope = 0;
  std::unique_ptr<TStringList> FBemerkung;
  std::unique_ptr<TVELBezeichnungen> FBezeichnungen;
  UString FFachwahlSkript;
  TVELDateTime FGueltigVon = 0;
  TVELDateTime FGueltigBis = 0;
  TVELWeeks FWochenAusgenommen;
  bool FLehrerWertFaktoren = false;
  std::int32_t FQuorinMandant = 0;
  std::int32_t FQuorinZeitraum = 0;
  std::int8_t FNachkommastellen = 0;
  TVELStatistikkontrolle FStatistikkontrolle = TVELStatistikkontrolle::skStandard;
  float FMinProDefaultStd = 45;
  std::int32_t FMinLKSchuelerAnzahl = 5;
  std::int32_t FMaxLKSchuelerAnzahl = 25;
  std::int32_t FMinGKSchuelerAnzahl = 5;
  std::int32_t FMaxGKSchuelerAnzahl = 25;
  bool FNonStandardKursartUpperCase = true;
  bool FStandardKursartLowerCase = true;
  TVELUnterrichtsart* FLKUnterrichtsart1 = nullptr;
  TVELUnterrichtsart* FLKUnterrichtsart2 = nullptr;
  TVELUnterrichtsart* FStandardUnterrichtsart = nullptr;
  float FStatistikWochenAnzahl = 1;
  TVELStundenanzeige FStdAnzeige = TVELStundenanzeige::dtStdPosUndZeit;
  TVELStatistikArt FStatistikArt = TVELStatistikArt::saTagesbezogen;
  std::uint8_t FStundenplanAbschnitt = 0;
  std::int32_t FStundenplanID = -1;
  UString FStundenplantitel;
  std::int32_t FStundenplanvariante = 0;
  TVELDate FStundenplanZeitraumVon = 0;
  TVELDate FStundenplanZeitraumBis = 0;
  TTesselDataPtr<TVELTermininhalte> FTerminInhalte;
  std::int32_t FTerminfarbe = 0;
  std::int32_t FTerminfarbverlauf = 0;
  TVELDay FWochenende = TVELDay::velFriday;
  TVELDay FWochenstart = TVELDay::velMonday;
  bool FShowAlwaysTime = false;
  bool FTeacherPrivacy = false;
  TVELPublishAbsences FFehlgruendeAnzeigen = TVELPublishAbsences::paAll;
  bool FFehlgrundInCaption = false;
  bool FLineWrap = false;
  bool FNullWocheEinmalige = false;
  bool FZeigeAufsichten = true;
  UString FZeigeWochen;
  UString FWochenPrefix;
  bool FZeigeBemerkung = false;
  bool FZeigeLehrersymbole = true;
  bool FStandardDauerRechnen = false;
  TTesselDataPtr<TVELZeitrahmen> FZeitrahmen;
};

} // namespace velora
