// Classes: the school classes and course groups of a plan.
//
//   TVELKlasse          a class or course group: a plan object with its
//                       students, class teachers, room, building, lessons
//                       table, school form and the limits the timetable keeps
//                       (lessons per day, gaps, lunch break)
//   TVELBlockInfo       a piece of block information of a class
//                       (VELBlockInfo.h)
//   TVELKlassenliste    the plan's classes; finds the class of a user account
//
// Setters store a new value and call Change only when it differs; the list
// setters hand the given list to the own list's Assign. References are held as
// they are and never owned.
//
// The objects that name a class (events, students, absences, other classes)
// let go of it themselves when it is freed; the class keeps no bookkeeping of
// its own for them.
#pragma once

#include "model/VELBlockInfo.h"
#include "model/VELDataObjects.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELKlasseClassName, u"Klasse");
VELORA_RESOURCESTRING(SVELKlasseDisplayName, u"Klasse \"%s\"");
class TVELBildungsgang;
class TVELGebaeude;
class TVELKlassenmerkmal;
class TVELLehrer;
class TVELPeriode;
class TVELRaum;
class TVELSchuelerliste;
class TVELSchulform;
class TVELSchulstelle;
class TVELStundentafel;
class TVELTeam;
class TVELVeranstaltungsmerkmal;
class TVELZeitraum;

// What a class stands for.
enum class TVELKlassenmodus : std::uint8_t { cmClass = 0, cmCourse = 1 };

// The spacing of a class's lessons of one subject, in working days.
enum class TVELTagesabstand : std::uint8_t {
  velDefault = 0,
  vel1day = 1,
  vel2Days = 2,
  vel3Days = 3,
  velWeekend1day = 4
};

// A class level from -1 to 13; -1 for none.
using TVELKlassenstufe = std::int8_t;
inline constexpr TVELKlassenstufe VELKeineStufe = -1;

// --- Class ------------------------------------------------------------------------------------

class TVELKlasse : public TVELPlanobjekt {
  VELORA_DATA_CLASS(TVELKlasse, TVELPlanobjekt, u"Class", SVELKlasseClassName)
public:
  TVELKlasse* AssoziierteKlasse() const noexcept { return FAssoziierteKlasse; }
  void SetAssoziierteKlasse(TVELKlasse* AValue);
  TVELGebaeude* Gebaeude() const noexcept { return FGebaeude; }
  void SetGebaeude(TVELGebaeude* AValue);
  // The course of education.
  TVELBildungsgang* Bildungsgang() const noexcept { return FBildungsgang; }
  void SetBildungsgang(TVELBildungsgang* AValue);
  TVELBlockInfoListe& BlockInfos() const noexcept { return *FBlockInfos; }
  void SetBlockInfos(const TTesselDataList& AList);
  float Faktor() const noexcept { return FFaktor; }
  void SetFaktor(float AValue);
  TVELKlasse* IntegrierteKlasse() const noexcept { return FIntegrierteKlasse; }
  void SetIntegrierteKlasse(TVELKlasse* AValue);
  // Annual totals.
  bool Jahressummen() const noexcept { return FJahressummen; }
  void SetJahressummen(bool AValue);
  TVELKlassenmerkmal* Klassenmerkmal() const noexcept { return FKlassenmerkmal; }
  void SetKlassenmerkmal(TVELKlassenmerkmal* AValue);
  TVELVeranstaltungsmerkmal* Kursmerkmal() const noexcept { return FKursmerkmal; }
  void SetKursmerkmal(TVELVeranstaltungsmerkmal* AValue);
  // The class teachers.
  TVELLehrer* Lehrer1() const noexcept { return FLehrer1; }
  void SetLehrer1(TVELLehrer* AValue);
  TVELLehrer* Lehrer2() const noexcept { return FLehrer2; }
  void SetLehrer2(TVELLehrer* AValue);
  // Most lessons, most gap lessons.
  std::int32_t MaxStdAnzahl() const noexcept { return FMaxStdAnzahl; }
  void SetMaxStdAnzahl(std::int32_t AValue);
  std::int32_t MaxSpringStdAnzahl() const noexcept { return FMaxSpringStdAnzahl; }
  void SetMaxSpringStdAnzahl(std::int32_t AValue);
  const UString& Attribute() const noexcept { return FAttribute; }
  void SetAttribute(UStringView AValue);
  // Fewest lessons; the lunch break's length and its earliest and latest lesson.
  std::int32_t MinStdAnzahl() const noexcept { return FMinStdAnzahl; }
  void SetMinStdAnzahl(std::int32_t AValue);
  std::int32_t MittagspauseDauer() const noexcept { return FMittagspauseDauer; }
  void SetMittagspauseDauer(std::int32_t AValue);
  std::int32_t MittagspauseMaxStd() const noexcept { return FMittagspauseMaxStd; }
  void SetMittagspauseMaxStd(std::int32_t AValue);
  std::int32_t MittagspauseMinStd() const noexcept { return FMittagspauseMinStd; }
  void SetMittagspauseMinStd(std::int32_t AValue);
  TVELKlassenmodus Modus() const noexcept { return FModus; }
  void SetModus(TVELKlassenmodus AValue);
  TVELPeriode* Periode() const noexcept { return FPeriode; }
  void SetPeriode(TVELPeriode* AValue);
  // The class's room.
  TVELRaum* Raum() const noexcept { return FRaum; }
  void SetRaum(TVELRaum* AValue);
  // The class's students (not owned by the list).
  TVELSchuelerliste& Schueler() const noexcept { return *FSchueler; }
  void SetSchueler(const TTesselDataList& AList);
  // A number of students, kept apart from the list.
  std::int32_t SchuelerAnzahl() const noexcept { return FSchuelerAnzahl; }
  void SetSchuelerAnzahl(std::int32_t AValue);
  TVELSchulform* Schulform() const noexcept { return FSchulform; }
  void SetSchulform(TVELSchulform* AValue);
  const UString& Schulnummer() const noexcept { return FSchulnummer; }
  void SetSchulnummer(UStringView AValue);
  TVELSchulstelle* Schulstelle() const noexcept { return FSchulstelle; }
  void SetSchulstelle(TVELSchulstelle* AValue);
  TVELKlassenstufe Stufe() const noexcept { return FStufe; }
  void SetStufe(TVELKlassenstufe AValue);
  // The lessons table (curriculum).
  TVELStundentafel* Stundentafel() const noexcept { return FStundentafel; }
  void SetStundentafel(TVELStundentafel* AValue);
  TVELTagesabstand Tagesabstand() const noexcept { return FTagesabstand; }
  void SetTagesabstand(TVELTagesabstand AValue);
  TVELTeam* Team() const noexcept { return FTeam; }
  void SetTeam(TVELTeam* AValue);
  // The user account that belongs to the class.
  const UString& Username() const noexcept { return FUsername; }
  void SetUsername(UStringView AValue);
  std::int32_t Wochentage() const noexcept { return FWochentage; }
  void SetWochentage(std::int32_t AValue);
  std::int32_t StartJahr() const noexcept { return FJahr; }
  void SetStartJahr(std::int32_t AValue);
  std::int32_t Halbjahr() const noexcept { return FHalbjahr; }
  void SetHalbjahr(std::int32_t AValue);
  std::int32_t Dauer() const noexcept { return FDauer; }
  void SetDauer(std::int32_t AValue);
  // The course-choice script.
  const UString& Fachwahlskript() const noexcept { return FFachwahlskript; }
  void SetFachwahlskript(UStringView AValue);
  const UString& Verordnungstyp() const noexcept { return FVerordnungstyp; }
  void SetVerordnungstyp(UStringView AValue);
  // Dates; 0 for open.
  TVELDate ZeitraumStart() const noexcept { return FZeitraumStart; }
  void SetZeitraumStart(TVELDate AValue);
  TVELDate ZeitraumEnde() const noexcept { return FZeitraumEnde; }
  void SetZeitraumEnde(TVELDate AValue);
  // The time window.
  TVELZeitraum* Zeitraum() const noexcept { return FZeitraum; }
  void SetZeitraum(TVELZeitraum* AValue);

  // From a class: the TVELPlanobjekt part, then through the setters Team,
  // AssoziierteKlasse, Attribute, Bildungsgang, Dauer, Fachwahlskript,
  // Faktor, StartJahr, Halbjahr, Gebaeude, BlockInfos, IntegrierteKlasse,
  // Klassenmerkmal, Kursmerkmal, Jahressummen, Lehrer1, Lehrer2,
  // MittagspauseDauer, MittagspauseMaxStd, MittagspauseMinStd,
  // MaxSpringStdAnzahl, MaxStdAnzahl, MinStdAnzahl, Modus, Periode, Raum,
  // Schueler, SchuelerAnzahl, Schulform, Schulnummer, Schulstelle, Stufe,
  // Stundentafel, Tagesabstand, Verordnungstyp, Username, Wochentage,
  // Zeitraum, ZeitraumStart, ZeitraumEnde. References are the same objects.
  void Assign(const TTesselObject* AnObject) override;
  // "Klasse "<Kuerzel>"".
  UString GetDisplayName() const override;
  // The course of education is stored twice under one tag, as the peers
  // write it: the binary form carries it twice, the XML reader takes both
  // from the first element. "Level" and "WorkdaysBetween" are 32-bit values.
  void DefineDataProperties(TTesselDataProperties& P) override;

  // Lets go of everything in the plan that points to this object (the
  // plan-wide releases, VELRelease.cpp); called first by FreeProperties.
  // Nothing outside a plan or while the plan is cleared.
  void ReleaseReferences();
protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  static void StoreBildungsgangAgain(TVELKlasse& Self, TTesselDataProperties& P,
                                     const TVELStoredRow<TVELKlasse>& Row);

  TVELKlasse* FAssoziierteKlasse = nullptr;
  TVELGebaeude* FGebaeude = nullptr;
  TVELBildungsgang* FBildungsgang = nullptr;
  TTesselDataPtr<TVELBlockInfoListe> FBlockInfos;
  float FFaktor = 1.0f;
  TVELKlasse* FIntegrierteKlasse = nullptr;
  bool FJahressummen = false;
  TVELKlassenmerkmal* FKlassenmerkmal = nullptr;
  TVELVeranstaltungsmerkmal* FKursmerkmal = nullptr;
  TVELLehrer* FLehrer1 = nullptr;
  TVELLehrer* FLehrer2 = nullptr;
  std::int32_t FMaxStdAnzahl = 0;
  std::int32_t FMaxSpringStdAnzahl = 0;
  UString FAttribute;
  std::int32_t FMinStdAnzahl = 0;
  std::int32_t FMittagspauseDauer = 0;
  std::int32_t FMittagspauseMaxStd = 0;
  std::int32_t FMittagspauseMinStd = 0;
  TVELKlassenmodus FModus = TVELKlassenmodus::cmClass;
  TVELPeriode* FPeriode = nullptr;
  TVELRaum* FRaum = nullptr;
  TTesselDataPtr<TVELSchuelerliste> FSchueler;
  std::int32_t FSchuelerAnzahl = 0;
  TVELSchulform* FSchulform = nullptr;
  UString FSchulnummer;
  TVELSchulstelle* FSchulstelle = nullptr;
  TVELKlassenstufe FStufe = VELKeineStufe;
  TVELStundentafel* FStundentafel = nullptr;
  TVELTagesabstand FTagesabstand = TVELTagesabstand::velDefault;
  TVELTeam* FTeam = nullptr;
  UString FUsername;
  std::int32_t FWochentage = 0;
  std::int32_t FJahr = 0;
  std::int32_t FHalbjahr = 0;
  std::int32_t FDauer = 0;
  UString FFachwahlskript;
  UString FVerordnungstyp;
  TVELDate FZeitraumStart = 0;
  TVELDate FZeitraumEnde = 0;
  TVELZeitraum* FZeitraum = nullptr;
};

// --- List of classes --------------------------------------------------------------------------

class TVELKlassenliste : public TVELPlanobjektliste {
  VELORA_DATA_CLASS(TVELKlassenliste, TVELPlanobjektliste, u"TVELKlassenliste", u"Klassenliste")
public:
  // Raises EInvalidCast for an item that is no class.
  TVELKlasse* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

  // The first class other than ExcludeObject whose Username equals AUserName
  // (without CaseSensitive folding only A-Z; blanks count). An empty name
  // finds nothing: it would name every class without an account.
  TVELKlasse* FindUser(UStringView AUserName, bool CaseSensitive,
                       const TVELKlasse* ExcludeObject) const;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
