// Teachers of a plan.
//
//   TVELLehrer                     a teacher: personal data, the subjects the
//                                  teacher may teach, the changes of the
//                                  target hours, supervision duties, limits
//                                  for the timetable and the user account
//   TVELLehrerfach                 a subject the teacher may teach, for a
//                                  range of class levels
//   TVELLehrerSollAenderung        a change of the teacher's target hours over
//                                  a span of dates
//   TVELLehrerfachliste,
//   TVELLehrerSollAenderungsListe  their lists (owned by the teacher)
//   TVELLehrerliste                the plan's teachers; finds the teacher of
//                                  a user account
//
// Setters store a new value and call Change only when it differs; the list
// setters hand the given list to the own list's Assign. Soll, Ist and the
// credited hours are the callers' scratch values: neither stored nor copied.
#pragma once

#include "model/VELAufsicht.h"
#include "model/VELDataObjects.h"
#include "model/VELSchluessel.h"
#include "model/VELTeam.h"
#include "platform/Graphics.h"

#include <cstdint>
#include <memory>

namespace velora {

VELORA_RESOURCESTRING(SVELLehrerClassName, u"Lehrer");
VELORA_RESOURCESTRING(SVELLehrerfachClassName, u"Lehrerfach");
VELORA_RESOURCESTRING(SVELLehrerSollAenderungClassName, u"Lehrer-Soll-\u00C4nderung");
VELORA_RESOURCESTRING(SVELLehrerDisplayName, u"Lehrer \"%s\"");
VELORA_RESOURCESTRING(SVELLehrerfachDisplayName, u"Lehrerfach \"%s\"");

class TVELFach;
class TVELRaum;

enum class TVELGeschlecht : std::uint8_t { gUnbekannt = 0, gMaennlich = 1, gWeiblich = 2 };

// --- Teacher subject ----------------------------------------------------------------------------

class TVELLehrerfach : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELLehrerfach, TVELBasisObject, u"TeacherSubject", SVELLehrerfachClassName)
public:
  // The range of class levels.
  std::int32_t StufeVon() const noexcept { return FStufeVon; }
  void SetStufeVon(std::int32_t AValue);
  std::int32_t StufeBis() const noexcept { return FStufeBis; }
  void SetStufeBis(std::int32_t AValue);
  TVELFach* Fach() const noexcept { return FFach; }
  void SetFach(TVELFach* AValue);

  // From a teacher subject: StufeVon, StufeBis and Fach copied directly,
  // without Change; the TVELDataObject part (CustomID) is not copied.
  void Assign(const TTesselObject* AnObject) override;
  // "Lehrerfach "<code of the subject>"", "Unbenannt" without a subject.
  UString GetDisplayName() const override;
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  std::int32_t FStufeVon = 0;
  std::int32_t FStufeBis = 0;
  TVELFach* FFach = nullptr;
};

class TVELLehrerfachliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELLehrerfachliste, TVELDataList, u"TVELLehrerfachliste", u"Lehrerfachliste")
public:
  // Raises EInvalidCast for an item that is no teacher subject.
  TVELLehrerfach* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

// --- Target change --------------------------------------------------------------------------

class TVELLehrerSollAenderung : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELLehrerSollAenderung, TVELBasisObject, u"TeacherSetChange",
                    SVELLehrerSollAenderungClassName)
public:
  // The change applies at the teacher's site.
  bool AnDienststelle() const noexcept { return FAnDienststelle; }
  void SetAnDienststelle(bool AValue);
  TVELLehrerSollAenderungsgrund* Aenderungsgrund() const noexcept { return FAenderungsgrund; }
  void SetAenderungsgrund(TVELLehrerSollAenderungsgrund* AValue);
  // Comes from an outside system.
  bool AusDrittsystem() const noexcept { return FAusDrittsystem; }
  void SetAusDrittsystem(bool AValue);
  const UString& Bemerkung() const noexcept { return FBemerkung; }
  void SetBemerkung(UStringView AValue);
  TVELDienststelle* Dienststelle() const noexcept { return FDienststelle; }
  void SetDienststelle(TVELDienststelle* AValue);
  // The span of dates; 0 for open.
  TVELDate GueltigVon() const noexcept { return FGueltigVon; }
  void SetGueltigVon(TVELDate AValue);
  TVELDate GueltigBis() const noexcept { return FGueltigBis; }
  void SetGueltigBis(TVELDate AValue);
  TVELSchultyp* Schultyp() const noexcept { return FSchultyp; }
  void SetSchultyp(TVELSchultyp* AValue);
  TVELSchulzweig* Schulzweig() const noexcept { return FSchulzweig; }
  void SetSchulzweig(TVELSchulzweig* AValue);
  TVELLehrerSollAenderungsArt* SollArt1() const noexcept { return FSollArt1; }
  void SetSollArt1(TVELLehrerSollAenderungsArt* AValue);
  TVELLehrerSollAenderungsArt* SollArt2() const noexcept { return FSollArt2; }
  void SetSollArt2(TVELLehrerSollAenderungsArt* AValue);
  TVELLehrerSollAenderungsSchluessel* SollSchluessel() const noexcept { return FSollSchluessel; }
  void SetSollSchluessel(TVELLehrerSollAenderungsSchluessel* AValue);
  // The number of hours.
  float StdAnzahl() const noexcept { return FStdAnzahl; }
  void SetStdAnzahl(float AValue);

  // From a target change (the TVELDataObject part is not copied): through
  // the setters AnDienststelle, Aenderungsgrund, AusDrittsystem, Bemerkung,
  // Dienststelle, GueltigVon, GueltigBis; then Schultyp, Schulzweig, SollArt1
  // and SollArt2 directly, without Change; then through the setters
  // SollSchluessel and StdAnzahl.
  void Assign(const TTesselObject* AnObject) override;
  // "Lehrer-Soll-Änderung", the same for every record.
  UString GetDisplayName() const override;
  // "AtSite" is stored with the default true while a new record starts at
  // false: a new record writes false, a stored one without it reads true.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  bool FAnDienststelle = false;
  TVELLehrerSollAenderungsgrund* FAenderungsgrund = nullptr;
  bool FAusDrittsystem = false;
  UString FBemerkung;
  TVELDienststelle* FDienststelle = nullptr;
  TVELDate FGueltigVon = 0;
  TVELDate FGueltigBis = 0;
  TVELSchultyp* FSchultyp = nullptr;
  TVELSchulzweig* FSchulzweig = nullptr;
  TVELLehrerSollAenderungsArt* FSollArt1 = nullptr;
  TVELLehrerSollAenderungsArt* FSollArt2 = nullptr;
  TVELLehrerSollAenderungsSchluessel* FSollSchluessel = nullptr;
  float FStdAnzahl = 0;
};

class TVELLehrerSollAenderungsListe : public TVELDataList {
  VELORA_DATA_CLASS(TVELLehrerSollAenderungsListe, TVELDataList, u"TVELLehrerSollAenderungsListe",
                    u"Lehrer-Soll-\u00C4nderungsliste")
public:
  // Raises EInvalidCast for an item that is no target change.
  TVELLehrerSollAenderung* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

// --- Teacher --------------------------------------------------------------------------------

class TVELLehrer : public TVELPlanobjekt {
  VELORA_DATA_CLASS(TVELLehrer, TVELPlanobjekt, u"Teacher", SVELLehrerClassName)
public:
  // The groups the teacher belongs to (not owned by the list).
  TVELTeamsliste& Teams() const noexcept { return *FTeams; }
  void SetTeams(const TTesselDataList& AList);
  // The teacher's supervisions (not owned by the list).
  TVELAufsichtsliste& Aufsichten() const noexcept { return *FAufsichten; }
  void SetAufsichten(const TTesselDataList& AList);
  // Leaving and joining; 0 for none.
  TVELDate Austritt() const noexcept { return FAustritt; }
  void SetAustritt(TVELDate AValue);
  TVELDate Eintritt() const noexcept { return FEintritt; }
  void SetEintritt(TVELDate AValue);
  const UString& Email() const noexcept { return FEmail; }
  void SetEmail(UStringView AValue);
  // The subjects the teacher may teach (owned by the list).
  TVELLehrerfachliste& Faecher() const noexcept { return *FFaecher; }
  void SetFaecher(const TTesselDataList& AList);
  TVELGeschlecht Geschlecht() const noexcept { return FGeschlecht; }
  void SetGeschlecht(TVELGeschlecht AValue);
  TVELDate GebDatum() const noexcept { return FGebDatum; }
  void SetGebDatum(TVELDate AValue);
  // The changes of the target hours (owned by the list).
  TVELLehrerSollAenderungsListe& LehrerSoll() const noexcept { return *FLehrersoll; }
  void SetLehrerSoll(const TTesselDataList& AList);
  TVELLehrertyp* Lehrertyp() const noexcept { return FLehrertyp; }
  void SetLehrertyp(TVELLehrertyp* AValue);
  // Limits: lunch-break length, its latest and earliest lesson, most gap
  // lessons, most and fewest lessons, most supervisions, longest supervision.
  std::int32_t MittagspauseDauer() const noexcept { return FMittagspauseDauer; }
  void SetMittagspauseDauer(std::int32_t AValue);
  std::int32_t MittagspauseMaxStd() const noexcept { return FMittagspauseMaxStd; }
  void SetMittagspauseMaxStd(std::int32_t AValue);
  std::int32_t MittagspauseMinStd() const noexcept { return FMittagspauseMinStd; }
  void SetMittagspauseMinStd(std::int32_t AValue);
  std::int32_t MaxSpringStdAnzahl() const noexcept { return FMaxSpringStdAnzahl; }
  void SetMaxSpringStdAnzahl(std::int32_t AValue);
  std::int32_t MaxStdAnzahl() const noexcept { return FMaxStdAnzahl; }
  void SetMaxStdAnzahl(std::int32_t AValue);
  std::int32_t MinStdAnzahl() const noexcept { return FMinStdAnzahl; }
  void SetMinStdAnzahl(std::int32_t AValue);
  std::int32_t MaxAufsichtsAnzahl() const noexcept { return FMaxAufsichtsAnzahl; }
  void SetMaxAufsichtsAnzahl(std::int32_t AValue);
  std::int32_t MaxAufsichtsDauer() const noexcept { return FMaxAufsichtsDauer; }
  void SetMaxAufsichtsDauer(std::int32_t AValue);
  const UString& Mittelname() const noexcept { return FMittelname; }
  void SetMittelname(UStringView AValue);
  const UString& Nachname() const noexcept { return FNachname; }
  void SetNachname(UStringView AValue);
  const UString& Personalnummer() const noexcept { return FPersonalnummer; }
  void SetPersonalnummer(UStringView AValue);
  // The teacher's room.
  TVELRaum* Raum() const noexcept { return FRaum; }
  void SetRaum(TVELRaum* AValue);
  const UString& Schulnummer() const noexcept { return FSchulnummer; }
  void SetSchulnummer(UStringView AValue);
  // The teacher's picture, a bitmap; nil for none.
  const TGraphic* Symbol() const noexcept { return FSymbol.get(); }
  // A picture is copied into the teacher's own bitmap (made when there is
  // none); nil frees it. Change is called either way, whether or not anything
  // differed. EInvalidCast for a picture that is no bitmap.
  void SetSymbol(const TGraphic* AValue);
  const UString& Titel() const noexcept { return FTitel; }
  void SetTitel(UStringView AValue);
  const UString& Vorname() const noexcept { return FVorname; }
  void SetVorname(UStringView AValue);
  // The restriction for substitutions.
  std::int32_t Vertretungseinschraenkung() const noexcept { return FVertretungseinschraenkung; }
  void SetVertretungseinschraenkung(std::int32_t AValue);
  std::int32_t MinWochentage() const noexcept { return FMinWochentage; }
  void SetMinWochentage(std::int32_t AValue);
  std::int32_t MaxWochentage() const noexcept { return FMaxWochentage; }
  void SetMaxWochentage(std::int32_t AValue);
  // Target and actual hours of the callers' tallies; not stored.
  float Soll() const noexcept { return FSoll; }
  void SetSoll(float AValue) noexcept { FSoll = AValue; }
  float Ist() const noexcept { return FIst; }
  void SetIst(float AValue) noexcept { FIst = AValue; }
  const UString& Telefon() const noexcept { return FTelefon; }
  void SetTelefon(UStringView AValue);
  // The user account that belongs to the teacher.
  const UString& Username() const noexcept { return FUsername; }
  void SetUsername(UStringView AValue);

  // Credited hours, positive and negative, per year and per month: the
  // callers' tallies, 0 after InitProperties, neither stored nor copied.
  float AnrechenStdPositivJahr = 0;
  float AnrechenStdNegativJahr = 0;
  float AnrechenStdPositivMonat = 0;
  float AnrechenStdNegativMonat = 0;

  // From a teacher: the TVELPlanobjekt part, then through the setters
  // Teams, Aufsichten, Austritt, Eintritt, Email, Faecher, Geschlecht,
  // GebDatum, KeineAufsicht, LehrerSoll, Lehrertyp, MaxAufsichtsAnzahl,
  // MaxAufsichtsDauer, MaxSpringStdAnzahl, MaxStdAnzahl, MinStdAnzahl,
  // MittagspauseDauer, MittagspauseMaxStd, MittagspauseMinStd, Mittelname,
  // Nachname, Personalnummer, Raum, Schulnummer, Symbol, Telefon, Titel,
  // Username, Vertretungseinschraenkung, Vorname, MaxWochentage,
  // MinWochentage.
  void Assign(const TTesselObject* AnObject) override;
  // "Lehrer "<Kuerzel>"".
  UString GetDisplayName() const override;
  // "Gender" is required; "Email" and "Phone" are read with the object's
  // current value as default. "Symbol" is left out of the XML form when the
  // teacher has no picture (the binary form, being positional, writes an
  // empty one).
  void DefineDataProperties(TTesselDataProperties& P) override;

  // Lets go of everything in the plan that points to this object (the
  // plan-wide releases, VELRelease.cpp); called first by FreeProperties.
  // Nothing outside a plan or while the plan is cleared.
  void ReleaseReferences();
protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  static void StoreKeptText(UString& AField, TTesselDataProperties& P, UStringView ATag);
  static void StoreEmail(TVELLehrer& Self, TTesselDataProperties& P,
                         const TVELStoredRow<TVELLehrer>& Row);
  static void StoreTelefon(TVELLehrer& Self, TTesselDataProperties& P,
                           const TVELStoredRow<TVELLehrer>& Row);
  static void StoreSymbol(TVELLehrer& Self, TTesselDataProperties& P,
                          const TVELStoredRow<TVELLehrer>& Row);

  TTesselDataPtr<TVELTeamsliste> FTeams;
  TTesselDataPtr<TVELAufsichtsliste> FAufsichten;
  TVELDate FAustritt = 0;
  TVELDate FEintritt = 0;
  UString FEmail;
  TTesselDataPtr<TVELLehrerfachliste> FFaecher;
  TVELGeschlecht FGeschlecht = TVELGeschlecht::gUnbekannt;
  TVELDate FGebDatum = 0;
  TTesselDataPtr<TVELLehrerSollAenderungsListe> FLehrersoll;
  TVELLehrertyp* FLehrertyp = nullptr;
  std::int32_t FMittagspauseDauer = 0;
  std::int32_t FMittagspauseMaxStd = 0;
  std::int32_t FMittagspauseMinStd = 0;
  std::int32_t FMaxSpringStdAnzahl = 0;
  std::int32_t FMaxStdAnzahl = 0;
  std::int32_t FMinStdAnzahl = 0;
  std::int32_t FMaxAufsichtsAnzahl = 0;
  std::int32_t FMaxAufsichtsDauer = 0;
  UString FMittelname;
  UString FNachname;
  UString FPersonalnummer;
  TVELRaum* FRaum = nullptr;
  UString FSchulnummer;
  std::unique_ptr<TGraphic> FSymbol;
  UString FTitel;
  UString FVorname;
  std::int32_t FVertretungseinschraenkung = 0;
  std::int32_t FMinWochentage = 0;
  std::int32_t FMaxWochentage = 0;
  float FSoll = 0;
  float FIst = 0;
  UString FTelefon;
  UString FUsername;
};

class TVELLehrerliste : public TVELPlanobjektliste {
  VELORA_DATA_CLASS(TVELLehrerliste, TVELPlanobjektliste, u"TVELLehrerliste", u"Lehrerliste")
public:
  // Raises EInvalidCast for an item that is no teacher.
  TVELLehrer* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // The first teacher other than ExcludeObject whose Username equals
  // AUserName, exactly or, without CaseSensitive, folding A-Z only (blanks
  // count). An empty name finds nothing: teachers without an account are not
  // one account.
  TVELLehrer* FindUser(UStringView AUserName, bool CaseSensitive,
                       const TVELLehrer* ExcludeObject) const;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
