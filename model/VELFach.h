// Subjects of a plan.
//
//   TVELFach       a subject: category, order, factor, status, the rooms and
//                  groups it prefers, and the flags the substitution planning
//                  reads
//   TVELFachliste  the plan's subjects
//
// Setters store a new value and call Change only when it differs; the list
// setters hand the given list to the own list's Assign.
#pragma once

#include "model/VELDataObjects.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELTeam.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELFachClassName, u"Fach");
VELORA_RESOURCESTRING(SVELFachDisplayName, u"Fach \"%s\"");

// Stored as its ordinal in one byte. The values marked notused keep their
// ordinals; any byte read is kept as it is.
enum class TVELFachkategorie : std::uint8_t {
  fkKeine = 0,
  fkFremdsprache = 1,
  fkReligionEthik = 2,
  fkDeutsch = 3,
  fkMathematik = 4,
  fkKunst = 5,
  fkMusik = 6,
  fkSport = 7,
  fkNatur_notused = 8,
  fkGK_notused = 9,
  fkInformatik = 10,
  fkPhilosophie = 11,
  fkGeschichte = 12,
  fkPhysik = 13,
  fkChemie = 14,
  fkBiologie = 15,
  fkErdkunde = 16,
  fkSozialkunde = 17,
  fkWirtschaft = 18,
  fkPolitik = 19,
  fkDarstellendesSpiel = 20,
  fkReligionEvang = 21,
  fkReligionKath = 22,
  fkEnglisch_notused = 23,
  fkFranzoesisch_notused = 24,
  fkGriechisch_notused = 25,
  fkLatein_notused = 26,
  fkTechnik = 27,
  fkPaedagogik = 28,
  fkSportTheorie = 29,
  fkBWLRW = 30,
  fkBWLVWL = 31,
  fkVWL = 32,
  fkSeminar = 33,
  fkGesundheit = 34,
  fkPsychologie = 35,
  fkRecht = 36,
  fkLiteratur = 37
};

class TVELFach : public TVELPlanobjekt {
  VELORA_DATA_CLASS(TVELFach, TVELPlanobjekt, u"Subject", SVELFachClassName)
public:
  // The subject area.
  std::int32_t Aufgabenbereich() const noexcept { return FAufgabenbereich; }
  void SetAufgabenbereich(std::int32_t AValue);
  // The subject order.
  std::int32_t Fachfolge() const noexcept { return FFachfolge; }
  void SetFachfolge(std::int32_t AValue);
  TVELFachkategorie Fachkategorie() const noexcept { return FFachkategorie; }
  void SetFachkategorie(TVELFachkategorie AValue);
  TVELFachstatus* Fachstatus() const noexcept { return FFachstatus; }
  void SetFachstatus(TVELFachstatus* AValue);
  float Faktor() const noexcept { return FFaktor; }
  void SetFaktor(float AValue);
  bool Hintergrundfarbe() const noexcept { return FHintergrundfarbe; }
  void SetHintergrundfarbe(bool AValue);
  // No cancelled lesson.
  bool KeineAusfallstunde() const noexcept { return FKeineAusfallstunde; }
  void SetKeineAusfallstunde(bool AValue);
  // No substitution.
  bool KeineVertretung() const noexcept { return FKeineVertretung; }
  void SetKeineVertretung(bool AValue);
  TVELLehrerSollAenderungsSchluessel* LehrerSollSchluessel() const noexcept {
    return FLehrerSollSchluessel;
  }
  void SetLehrerSollSchluessel(TVELLehrerSollAenderungsSchluessel* AValue);
  // Most and fewest afternoon lessons.
  std::int32_t MaxNachmittagsStdAnzahl() const noexcept { return FMaxNachmittagsStdAnzahl; }
  void SetMaxNachmittagsStdAnzahl(std::int32_t AValue);
  std::int32_t MinNachmittagsStdAnzahl() const noexcept { return FMinNachmittagsStdAnzahl; }
  void SetMinNachmittagsStdAnzahl(std::int32_t AValue);
  // The subject's rooms (not owned by the list).
  TVELRaumliste& Raeume() const noexcept { return *FRaeume; }
  void SetRaeume(const TTesselDataList& AList);
  // The groups of the subject (not owned by the list).
  TVELTeamsliste& Teams() const noexcept { return *FTeams; }
  void SetTeams(const TTesselDataList& AList);
  // The subject's key.
  const UString& Schluessel() const noexcept { return FSchluessel; }
  void SetSchluessel(UStringView AValue);
  // Ready to stand in.
  bool Vertretungsbereitschaft() const noexcept { return FVertretungsbereitschaft; }
  void SetVertretungsbereitschaft(bool AValue);

  // From a subject: the TVELPlanobjekt part, then through the setters
  // Hintergrundfarbe, Vertretungsbereitschaft, MaxNachmittagsStdAnzahl,
  // MinNachmittagsStdAnzahl, KeineAusfallstunde, KeineVertretung, Raeume,
  // Teams, LehrerSollSchluessel, Schluessel, Fachkategorie, Fachfolge, Faktor,
  // Aufgabenbereich, Fachstatus.
  void Assign(const TTesselObject* AnObject) override;
  // "Fach "<Kuerzel>"".
  UString GetDisplayName() const override;
  void DefineDataProperties(TTesselDataProperties& P) override;

  // Lets go of everything in the plan that points to this object (the
  // plan-wide releases, VELRelease.cpp); called first by FreeProperties.
  // Nothing outside a plan or while the plan is cleared.
  void ReleaseReferences();
protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  std::int32_t FAufgabenbereich = 0;
  std::int32_t FFachfolge = 0;
  TVELFachkategorie FFachkategorie = TVELFachkategorie::fkKeine;
  TVELFachstatus* FFachstatus = nullptr;
  float FFaktor = 1.0f;
  bool FHintergrundfarbe = false;
  bool FKeineAusfallstunde = false;
  bool FKeineVertretung = false;
  TVELLehrerSollAenderungsSchluessel* FLehrerSollSchluessel = nullptr;
  std::int32_t FMaxNachmittagsStdAnzahl = 0;
  std::int32_t FMinNachmittagsStdAnzahl = 0;
  TTesselDataPtr<TVELRaumliste> FRaeume;
  TTesselDataPtr<TVELTeamsliste> FTeams;
  UString FSchluessel;
  bool FVertretungsbereitschaft = false;
};

class TVELFachliste : public TVELPlanobjektliste {
  VELORA_DATA_CLASS(TVELFachliste, TVELPlanobjektliste, u"TVELFachliste", u"Fachliste")
public:
  // Raises EInvalidCast for an item that is no subject.
  TVELFach* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
