// Lessons tables (curricula): for a kind of class, which subjects are taught
// with how many lessons, in which lesson type and form, with target values
// per level.
//
//   TVELStundentafelEintrag       one subject of a table with its targets
//   TVELStundentafelEintragsliste the entries of a table (owned)
//   TVELStundentafel              a master object that owns such a list
//   TVELStundentafelliste         the plan's lessons tables
//
// Classes name their lessons table; the table does not know them. Setters
// store a new value and call Change only when it differs; the list setter
// hands the given list to the own list's Assign.
#pragma once

#include "model/VELDataObjects.h"
#include "model/VELFachkombination.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELStundentafelEintragClassName, u"Stundentafeleintrag");
VELORA_RESOURCESTRING(SVELStundentafelClassName, u"Stundentafel");
VELORA_RESOURCESTRING(SVELStundentafelEintragDisplayName, u"Stundentafeleintrag \"%s\"");
VELORA_RESOURCESTRING(SVELStundentafelDisplayName, u"Stundentafel \"%s\"");
VELORA_RESOURCESTRING(SVELStundentafelEintragslisteDisplayName, u"Stundentafeleintr\u00E4ge");
VELORA_RESOURCESTRING(SVELStundentafellisteDisplayName, u"Liste der Stundentafeln");

class TVELBildungsgang;
class TVELFach;
class TVELFachstatus;
class TVELLehrbereich;
class TVELPeriode;
class TVELProfil;
class TVELTeam;
class TVELUnterrichtsart;
class TVELUnterrichtsform;
class TVELVeranstaltungskategorie;

// The unit in which a table's entries count; stored as its ordinal.
enum class TVELUnterrichtseinheit : std::uint8_t {
  ueStunden = 0,
  ueStundenUndMinuten = 1,
  ueEinheiten = 2,
  ueMinuten = 3
};

// The group text of an entry that is not taught to the whole class.
inline constexpr char16_t VELGruppeNichtGanzeKlasse[] = u"G";

class TVELStundentafelEintrag : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELStundentafelEintrag, TVELBasisObject, u"LessonsTableEntry",
                    SVELStundentafelEintragClassName)
public:
  const UString& Bemerkung() const noexcept { return FBemerkung; }
  void SetBemerkung(UStringView AValue);
  TVELFach* Fach() const noexcept { return FFach; }
  void SetFach(TVELFach* AValue);
  TVELFachstatus* Fachstatus() const noexcept { return FFachstatus; }
  void SetFachstatus(TVELFachstatus* AValue);
  // The number of courses.
  std::int32_t Kursanzahl() const noexcept { return FKursanzahl; }
  void SetKursanzahl(std::int32_t AValue);
  // "G" marks an entry that is not taught to the whole class.
  const UString& Gruppe() const noexcept { return FGruppe; }
  void SetGruppe(UStringView AValue);
  // The teaching area.
  TVELLehrbereich* Lehrbereich() const noexcept { return FLehrbereich; }
  void SetLehrbereich(TVELLehrbereich* AValue);
  float MaxSollStdAnzahl() const noexcept { return FMaxSollStdAnzahl; }
  void SetMaxSollStdAnzahl(float AValue);
  float MinSollStdAnzahl() const noexcept { return FMinSollStdAnzahl; }
  void SetMinSollStdAnzahl(float AValue);
  // The fewest and most double lessons.
  std::int32_t DoppelstundenMin() const noexcept { return FDoppelstundenMin; }
  void SetDoppelstundenMin(std::int32_t AValue);
  std::int32_t DoppelstundenMax() const noexcept { return FDoppelstundenMax; }
  void SetDoppelstundenMax(std::int32_t AValue);
  float SollDifferenz() const noexcept { return FSollDifferenz; }
  void SetSollDifferenz(float AValue);
  float SollStdAnzahl() const noexcept { return FSollStdAnzahl; }
  void SetSollStdAnzahl(float AValue);
  // The target per level, and the targets of levels 1 to 4.
  float StufenSoll() const noexcept { return FStufenSoll; }
  void SetStufenSoll(float AValue);
  float Stufe1Soll() const noexcept { return FStufe1Soll; }
  void SetStufe1Soll(float AValue);
  float Stufe2Soll() const noexcept { return FStufe2Soll; }
  void SetStufe2Soll(float AValue);
  float Stufe3Soll() const noexcept { return FStufe3Soll; }
  void SetStufe3Soll(float AValue);
  float Stufe4Soll() const noexcept { return FStufe4Soll; }
  void SetStufe4Soll(float AValue);
  // The times, as a text.
  const UString& Termine() const noexcept { return FTermine; }
  void SetTermine(UStringView AValue);
  TVELUnterrichtsart* Unterrichtsart() const noexcept { return FUnterrichtsart; }
  void SetUnterrichtsart(TVELUnterrichtsart* AValue);
  TVELUnterrichtsform* Unterrichtsform() const noexcept { return FUnterrichtsform; }
  void SetUnterrichtsform(TVELUnterrichtsform* AValue);
  TVELVeranstaltungskategorie* Veranstaltungskategorie() const noexcept {
    return FVeranstaltungskategorie;
  }
  void SetVeranstaltungskategorie(TVELVeranstaltungskategorie* AValue);
  float Wertfaktor() const noexcept { return FWertfaktor; }
  void SetWertfaktor(float AValue);
  // The entry recurs.
  bool Reoccur() const noexcept { return FReoccur; }
  void SetReoccur(bool AValue);

  // From an entry: the TVELDataObject part (custom identifier), then through
  // the setters Bemerkung, Fach, Fachstatus, Kursanzahl, Gruppe, Lehrbereich,
  // MaxSollStdAnzahl, MinSollStdAnzahl, DoppelstundenMin, DoppelstundenMax,
  // Reoccur, SollDifferenz, SollStdAnzahl, StufenSoll, Stufe1Soll ..
  // Stufe4Soll, Termine, Unterrichtsart, Unterrichtsform,
  // Veranstaltungskategorie, Wertfaktor.
  void Assign(const TTesselObject* AnObject) override;
  // "Stundentafeleintrag "<code of the subject>"", "Unbenannt" without one.
  UString GetDisplayName() const override;
  // Forms older than 6.0.101 carry "WholeClass" after "ValueFactor": false
  // there stands for the group "G".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  static void ReadWholeClass(TVELStundentafelEintrag& Self, TTesselDataProperties& P,
                             const TVELStoredRow<TVELStundentafelEintrag>& Row);

  UString FBemerkung;
  TVELFach* FFach = nullptr;
  TVELFachstatus* FFachstatus = nullptr;
  std::int32_t FKursanzahl = 0;
  UString FGruppe;
  TVELLehrbereich* FLehrbereich = nullptr;
  float FMaxSollStdAnzahl = 0;
  float FMinSollStdAnzahl = 0;
  std::int32_t FDoppelstundenMin = 0;
  std::int32_t FDoppelstundenMax = 0;
  float FSollDifferenz = 0;
  float FSollStdAnzahl = 0;
  float FStufenSoll = 0;
  float FStufe1Soll = 0;
  float FStufe2Soll = 0;
  float FStufe3Soll = 0;
  float FStufe4Soll = 0;
  UString FTermine;
  TVELUnterrichtsart* FUnterrichtsart = nullptr;
  TVELUnterrichtsform* FUnterrichtsform = nullptr;
  TVELVeranstaltungskategorie* FVeranstaltungskategorie = nullptr;
  float FWertfaktor = 1.0f;
  bool FReoccur = true;
};

class TVELStundentafelEintragsliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELStundentafelEintragsliste, TVELDataList, u"TVELStundentafelEintragsliste",
                    SVELStundentafelEintragslisteDisplayName)
public:
  // Raises EInvalidCast for an item that is no lessons-table entry.
  TVELStundentafelEintrag* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

class TVELStundentafel : public TVELStammobjekt {
  VELORA_DATA_CLASS(TVELStundentafel, TVELStammobjekt, u"LessonsTable", SVELStundentafelClassName)
public:
  // The course of education.
  TVELBildungsgang* Bildungsgang() const noexcept { return FBildungsgang; }
  void SetBildungsgang(TVELBildungsgang* AValue);
  TVELStundentafelEintragsliste& Eintraege() const noexcept { return *FEintraege; }
  // Takes over the contents of the given list (list Assign).
  void SetEintraege(const TTesselDataList& AList);
  // The class level; -1 for none.
  std::int32_t Klassenstufe() const noexcept { return FKlassenstufe; }
  void SetKlassenstufe(std::int32_t AValue);
  TVELProfil* Profil() const noexcept { return FProfil; }
  void SetProfil(TVELProfil* AValue);
  TVELTeam* Team() const noexcept { return FTeam; }
  void SetTeam(TVELTeam* AValue);
  TVELPeriode* Periode() const noexcept { return FPeriode; }
  void SetPeriode(TVELPeriode* AValue);
  // The unit in which the entries count.
  TVELUnterrichtseinheit Unterrichtseinheit() const noexcept { return FUnterrichtseinheit; }
  void SetUnterrichtseinheit(TVELUnterrichtseinheit AValue);

  // From a table: the TVELStammobjekt part, then through the setters
  // Bildungsgang, Eintraege, Klassenstufe, Periode, Profil, Team,
  // Unterrichtseinheit.
  void Assign(const TTesselObject* AnObject) override;
  // "Stundentafel "<Kuerzel>"".
  UString GetDisplayName() const override;
  // "LessonUnit" is always written.
  void DefineDataProperties(TTesselDataProperties& P) override;

  // Lets go of everything in the plan that points to this object (the
  // plan-wide releases, VELRelease.cpp); called first by FreeProperties.
  // Nothing outside a plan or while the plan is cleared.
  void ReleaseReferences();
protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  TVELBildungsgang* FBildungsgang = nullptr;
  TTesselDataPtr<TVELStundentafelEintragsliste> FEintraege;
  std::int32_t FKlassenstufe = -1;
  TVELProfil* FProfil = nullptr;
  TVELTeam* FTeam = nullptr;
  TVELPeriode* FPeriode = nullptr;
  TVELUnterrichtseinheit FUnterrichtseinheit = TVELUnterrichtseinheit::ueStunden;
};

class TVELStundentafelliste : public TVELStammobjektliste {
  VELORA_DATA_CLASS(TVELStundentafelliste, TVELStammobjektliste, u"TVELStundentafelliste",
                    SVELStundentafellisteDisplayName)
public:
  // Raises EInvalidCast for an item that is no lessons table.
  TVELStundentafel* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
