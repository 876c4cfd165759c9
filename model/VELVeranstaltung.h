// Events: the courses and lesson series of a plan.
//
//   TVELVeranstaltung        "Event": one subject taught to classes and
//                            students by teachers, with its lessons (owned),
//                            its rooms, weeks, period, keys and planning
//                            attributes, and its place in a block ring
//   TVELVeranstaltungsliste  a list of events (VELDataObjects.h): the plan's
//                            own, and every plan object's back-references
//
// Events of one block share a block id and are linked in a ring through
// BlockNext, the last back to the first. The event's setters of subject,
// classes and teachers keep the named objects' Veranstaltungen current;
// freeing it withdraws the event from every object of the plan, from the
// course selections, absences and calendar that name it, and closes its ring.
#pragma once

#include "foundation/TesselContainers.h"
#include "model/VELDataObjects.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELRaum.h"
#include "model/VELRessourcenvorgabe.h"
#include "model/VELSchueler.h"
#include "model/VELTeam.h"
#include "model/VELTermin.h"
#include "model/VELZeitpraeferenz.h"

#include <cstdint>
#include <memory>

namespace velora {

class TVELBlockliste;
class TVELFach;
class TVELFachschwerpunkt;
class TVELFachstatus;
class TVELKlassenliste;
class TVELLehrerliste;
class TVELPeriode;
class TVELRaum;
class TVELRaumliste;
class TVELRaumtyp;
class TVELRessourcenvorgaben;
class TVELSchuelerliste;
class TVELSchulform;
class TVELTeamsliste;
class TVELUnterrichtsart;
class TVELUnterrichtsform;
class TVELVeranstaltungskategorie;
class TVELVeranstaltungsmerkmal;
class TVELZeitraum;
class TVELZeitrahmen;

VELORA_RESOURCESTRING(SVELVeranstaltungClassName, u"Veranstaltung");

enum class TVELEckStdPosition : std::uint8_t {
  espKeineAngabe = 0,
  espAnfangOderEnde = 1,
  espAnfang = 2,
  espEnde = 3
};

enum class TVELTagesposition : std::uint8_t {
  dpGanztags = 0,
  dpVormittags = 1,
  dpNachmittags = 2,
  dpUserdefined = 3
};

enum class TVELVeranstaltungsattribut : std::uint8_t {
  vmRaumIstFix = 0,
  vmFaktorAutomBerechnen = 1,
  vmGleicherFaktor = 2,
  vmVerschiedeneLehrer = 3,
  vmFaktorBeachten = 4,
  vmBlockUnabhaengig = 5,
  vmLehrerAuto = 6,
  vmIgnoriereStatistik = 7,
  vmIgnoriereAutomatik = 8,
  vmRaumAuto = 9,
  vmZuweisungBlockUnabhaengig = 10
};
using TVELVeranstaltungsattribute = TVELSetOf<TVELVeranstaltungsattribut, std::uint16_t>;

class TVELVeranstaltung : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELVeranstaltung, TVELBasisObject, u"Event", SVELVeranstaltungClassName)
public:
  // --- Lists (owned by the event) ---
  // The lessons (owning, in slot order).
  TVELTerminliste& Termine() const noexcept { return *FTermine; }
  TVELKlassenliste& Klassen() const noexcept { return *FKlassen; }
  TVELLehrerliste& Lehrer() const noexcept { return *FLehrer; }
  TVELTeamsliste& Joker() const noexcept { return *FJoker; }
  TVELRaumliste& Raeume() const noexcept { return *FRaeume; }
  TVELRessourcenliste& Ressourcen() const noexcept { return *FRessourcen; }
  TVELSchuelerliste& Schueler() const noexcept { return *FSchueler; }
  TVELRessourcenvorgaben& Ressourcenvorgaben() const noexcept { return *FRessourcenvorgaben; }
  TVELZeitPraeferenzenliste& Zeitpraeferenzen() const noexcept { return *FZeitpraeferenzen; }
  TTesselIntegerArray& Jahresverteilung() const noexcept { return *FJahresverteilung; }
  // Klassen and Lehrer move the back-references from the objects the event
  // stops naming to those it names (Klassen then updates the molecules of
  // the event's lessons); the others only take the contents (owning lists
  // copies of the items).
  void SetKlassen(const TTesselDataList& AList);
  void SetLehrer(const TTesselDataList& AList);
  void SetTermine(const TTesselDataList& AList);
  void SetJoker(const TTesselDataList& AList);
  void SetRaeume(const TTesselDataList& AList);
  void SetRessourcen(const TTesselDataList& AList);
  void SetSchueler(const TTesselDataList& AList);
  void SetRessourcenvorgaben(const TTesselDataList& AList);
  void SetZeitpraeferenzen(const TTesselDataList& AList);
  void SetJahresverteilung(const TTesselIntegerArray& AnArray);

  // --- Values ---
  std::int32_t DoppelstundenMin() const noexcept { return FDoppelstundenMin; }
  void SetDoppelstundenMin(std::int32_t AValue);
  std::int32_t DoppelstundenMax() const noexcept { return FDoppelstundenMax; }
  void SetDoppelstundenMax(std::int32_t AValue);
  std::int32_t Band() const noexcept { return FBand; }
  void SetBand(std::int32_t AValue);
  TVELBlock* Block() const noexcept { return FBlock; }
  void SetBlock(TVELBlock* AValue);
  // The ring key; the setter moves the event into the ring of the new id.
  const UString& BlockID() const noexcept { return FBlockID; }
  void SetBlockID(UStringView AValue);
  // The same value without ring maintenance.
  const UString& BlockIdent() const noexcept { return FBlockID; }
  void SetBlockIdent(UStringView AValue);
  std::int32_t BlockIndex() const noexcept { return FBlockIndex; }
  void SetBlockIndex(std::int32_t AValue);
  TVELVeranstaltung* BlockNext() const noexcept { return FBlockNext; }
  void SetBlockNext(TVELVeranstaltung* AValue);
  bool Reoccur() const noexcept { return FReoccur; }
  void SetReoccur(bool AValue);
  const UString& Info() const noexcept { return FInfo; }
  void SetInfo(UStringView AValue);
  TVELPeriode* Periode() const noexcept { return FPeriode; }
  // A period also sets the event's weeks to the period's.
  void SetPeriode(TVELPeriode* AValue);
  const UString& Bemerkung() const noexcept { return FBemerkung; }
  void SetBemerkung(UStringView AValue);
  TVELFach* Fach() const noexcept { return FFach; }
  // Moves the back-reference from the old subject to the new one.
  void SetFach(TVELFach* AValue);
  const UString& Gruppe() const noexcept { return FGruppe; }
  void SetGruppe(UStringView AValue);
  std::int32_t Schiene() const noexcept { return FSchiene; }
  void SetSchiene(std::int32_t AValue);
  TVELWeeks Wochen() const noexcept { return FWochen; }
  void SetWochen(TVELWeeks AValue);
  const UString& Attribute() const noexcept { return FAttribute; }
  void SetAttribute(UStringView AValue);
  // The period's factor when vmFaktorAutomBerechnen is set and the event has
  // a period, else the stored one.
  float Klassenfaktor() const noexcept;
  float StoredKlassenfaktor() const noexcept { return FKlassenfaktor; }
  void SetKlassenfaktor(float AValue);
  // The class factor when vmGleicherFaktor is set, else the stored one.
  float Lehrerfaktor() const noexcept;
  float StoredLehrerfaktor() const noexcept { return FLehrerfaktor; }
  void SetLehrerfaktor(float AValue);
  TVELEckStdPosition EckStdPosition() const noexcept { return FEckStdPosition; }
  void SetEckStdPosition(TVELEckStdPosition AValue);
  std::int32_t KursNr() const noexcept { return FKursNr; }
  // 0 for none; a negative number is refused (EArgumentOutOfRangeException):
  // older files' -1 is read as 0.
  void SetKursNr(std::int32_t AValue);
  const UString& Differenzierung() const noexcept { return FDifferenzierung; }
  void SetDifferenzierung(UStringView AValue);
  TVELVeranstaltungskategorie* EigeneKategorie() const noexcept { return FEigeneKategorie; }
  void SetEigeneKategorie(TVELVeranstaltungskategorie* AValue);
  TVELVeranstaltungsmerkmal* Merkmal() const noexcept { return FMerkmal; }
  void SetMerkmal(TVELVeranstaltungsmerkmal* AValue);
  TVELUnterrichtsart* Unterrichtsart() const noexcept { return FUnterrichtsart; }
  // The course selections of the event's students for its subject follow.
  void SetUnterrichtsart(TVELUnterrichtsart* AValue);
  TVELUnterrichtsform* Unterrichtsform() const noexcept { return FUnterrichtsform; }
  void SetUnterrichtsform(TVELUnterrichtsform* AValue);
  TVELVeranstaltungsattribute Veranstaltungsattribute() const noexcept {
    return TVELVeranstaltungsattribute::FromBits(FVeranstaltungsattribute);
  }
  void SetVeranstaltungsattribute(TVELVeranstaltungsattribute AValue);
  const UString& VeranstaltungsNr() const noexcept { return FVeranstaltungsNr; }
  void SetVeranstaltungsNr(UStringView AValue);
  const UString& Link() const noexcept { return FLink; }
  void SetLink(UStringView AValue);
  const UString& Extern() const noexcept { return FExtern; }
  void SetExtern(UStringView AValue);
  const UString& Intern() const noexcept { return FIntern; }
  void SetIntern(UStringView AValue);
  std::int32_t MaxSchuelerAnzahl() const noexcept { return FMaxSchuelerAnzahl; }
  void SetMaxSchuelerAnzahl(std::int32_t AValue);
  std::int32_t MinSchuelerAnzahl() const noexcept { return FMinSchuelerAnzahl; }
  void SetMinSchuelerAnzahl(std::int32_t AValue);
  // The code of the default room; "/" for an event that needs no room.
  const UString& Raum() const noexcept { return FRaum; }
  void SetRaum(UStringView AValue);
  TVELRaumtyp* Raumtyp() const noexcept { return FRaumtyp; }
  void SetRaumtyp(TVELRaumtyp* AValue);
  TVELSchulform* Schulform() const noexcept { return FSchulform; }
  void SetSchulform(TVELSchulform* AValue);
  std::int32_t SchuelerAnzahl() const noexcept { return FSchuelerAnzahl; }
  void SetSchuelerAnzahl(std::int32_t AValue);
  std::int32_t MyFachfolge() const noexcept { return FMyFachfolge; }
  void SetMyFachfolge(std::int32_t AValue);
  TVELFachstatus* Fachstatus() const noexcept { return FFachstatus; }
  void SetFachstatus(TVELFachstatus* AValue);
  TVELFachschwerpunkt* Fachschwerpunkt() const noexcept { return FFachschwerpunkt; }
  void SetFachschwerpunkt(TVELFachschwerpunkt* AValue);
  TVELZeitraum* Zeitraum() const noexcept { return FZeitraum; }
  void SetZeitraum(TVELZeitraum* AValue);
  TVELTagesposition Tagesposition() const noexcept { return FTagesposition; }
  void SetTagesposition(TVELTagesposition AValue);
  TVELDays GueltigeTage() const noexcept { return FGueltigeTage; }
  void SetGueltigeTage(TVELDays AValue);
  TVELDate GueltigVon() const noexcept { return FGueltigVon; }
  void SetGueltigVon(TVELDate AValue);
  TVELDate GueltigBis() const noexcept { return FGueltigBis; }
  void SetGueltigBis(TVELDate AValue);
  std::uint16_t Provider() const noexcept { return FProvider; }
  void SetProvider(std::uint16_t AValue);

  // --- Derived ---
  // The period's weeks, else the own; all 56 when that is empty.
  TVELWeeks Weeks() const noexcept;
  // The first class's frame, else the plan's default frame.
  TVELZeitrahmen* Zeitrahmen() const noexcept;
  // Nil for "/"; the room whose code is Raum (blanks removed, exact); the
  // first of Raeume when Raum is empty. Looked up at every call.
  TVELRaum* DefaultRoom() const;
  bool IgnoreRoom() const noexcept { return FRaum == u"/"; }
  // The band of the block of ABlocks (the plan's blocks) named BlockID when
  // there is one, else Band. Stores nothing.
  std::int32_t GetBlockBand(const TVELBlockliste& ABlocks) const;
  // The category of the first class's lessons table for the event, else
  // EigeneKategorie.
  TVELVeranstaltungskategorie* Kategorie() const;
  // MyFachfolge, or the subject's when it is 0 and the event has a subject.
  std::int32_t Fachfolge() const noexcept;

  // Withdraws the event from every object of AValues, then clears AValues.
  void Clear(TTesselDataList& AValues);
  void ClearRoom(TVELPlanobjekt* AValue);
  void ClearTeacher(TVELPlanobjekt* AValue);

  // Scratch values of the planning code; neither stored nor copied.
  std::int32_t VeranstaltungTag = 0;
  std::int32_t Temperature = 0;
  float Optimum = 0;
  std::int32_t BlockBand = 0;

  // From an event: every value but BlockID through the setters, in the
  // stated order (the factors as the source reads them).
  void Assign(const TTesselObject* AnObject) override;
  // "Veranstaltung: " and the caption of the event.
  UString GetDisplayName() const override;
  // 55 rows; older files get their group and course number converted.
  void DefineDataProperties(TTesselDataProperties& P) override;
  void ReadProperties(TTesselDataObjectReader& AReader) override;

  // Whether the event is being freed (its release runs): its own lists then
  // no longer keep it in the objects they name.
  bool Releasing() const noexcept { return FReleasing; }

protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  static void StoreWeeks(TVELVeranstaltung& Self, TTesselDataProperties& P,
                         const TVELStoredRow<TVELVeranstaltung>& Row);
  static void StoreProvider(TVELVeranstaltung& Self, TTesselDataProperties& P,
                            const TVELStoredRow<TVELVeranstaltung>& Row);
  static void StoreGueltigeTage(TVELVeranstaltung& Self, TTesselDataProperties& P,
                                const TVELStoredRow<TVELVeranstaltung>& Row);
  // Outside a plan being cleared: every plan object loses the event, course
  // selections and class absences let go of it, the block ring closes
  // around it, and calendar entries and tasks drop it from their resources
  // and participants.
  void ReleaseReferences();

  TTesselDataPtr<TVELTerminliste> FTermine;
  std::int32_t FDoppelstundenMin = 0;
  std::int32_t FDoppelstundenMax = 0;
  std::int32_t FBand = 0;
  TVELBlock* FBlock = nullptr;
  UString FBlockID;
  std::int32_t FBlockIndex = 0;
  TVELVeranstaltung* FBlockNext = nullptr;
  bool FReoccur = true;
  TTesselDataPtr<TVELKlassenliste> FKlassen;
  UString FInfo;
  std::unique_ptr<TTesselIntegerArray> FJahresverteilung;
  TVELPeriode* FPeriode = nullptr;
  UString FBemerkung;
  TVELFach* FFach = nullptr;
  UString FGruppe;
  TTesselDataPtr<TVELLehrerliste> FLehrer;
  std::int32_t FSchiene = 0;
  TVELWeeks FWochen;
  UString FAttribute;
  float FKlassenfaktor = 1.0f;
  TVELEckStdPosition FEckStdPosition = TVELEckStdPosition::espKeineAngabe;
  std::int32_t FKursNr = 0;
  UString FDifferenzierung;
  TVELVeranstaltungskategorie* FEigeneKategorie = nullptr;
  TVELVeranstaltungsmerkmal* FMerkmal = nullptr;
  TVELUnterrichtsart* FUnterrichtsart = nullptr;
  TVELUnterrichtsform* FUnterrichtsform = nullptr;
  std::uint16_t FVeranstaltungsattribute = 0;
  UString FVeranstaltungsNr;
  UString FLink;
  UString FExtern;
  UString FIntern;
  std::int32_t FMaxSchuelerAnzahl = 0;
  std::int32_t FMinSchuelerAnzahl = 0;
  TTesselDataPtr<TVELRaumliste> FRaeume;
  TTesselDataPtr<TVELTeamsliste> FJoker;
  TTesselDataPtr<TVELRessourcenliste> FRessourcen;
  TTesselDataPtr<TVELRessourcenvorgaben> FRessourcenvorgaben;
  UString FRaum;
  TVELRaumtyp* FRaumtyp = nullptr;
  TTesselDataPtr<TVELSchuelerliste> FSchueler;
  TVELSchulform* FSchulform = nullptr;
  std::int32_t FSchuelerAnzahl = 0;
  std::int32_t FMyFachfolge = 0;
  TVELFachstatus* FFachstatus = nullptr;
  TVELFachschwerpunkt* FFachschwerpunkt = nullptr;
  float FLehrerfaktor = 1.0f;
  TTesselDataPtr<TVELZeitPraeferenzenliste> FZeitpraeferenzen;
  TVELZeitraum* FZeitraum = nullptr;
  TVELTagesposition FTagesposition = TVELTagesposition::dpGanztags;
  TVELDays FGueltigeTage;
  TVELDate FGueltigVon = 0;
  TVELDate FGueltigBis = 0;
  std::uint16_t FProvider = 0;
  bool FReleasing = false;
};

VELORA_RESOURCESTRING(SVELBlockRingRepaired,
                      u"Der Blockring der Veranstaltung \"%s\" war unterbrochen und wurde "
                      u"geschlossen.");

// The log namespace of the model's repairs.
inline constexpr char16_t VELModelLogNamespace[] = u"velora.Model";

// The index in AEvents of the first event whose BlockID is ABlockID; -1 for
// an empty id or when none.
std::int32_t FindBlockVeranstaltung(const TVELVeranstaltungsliste& AEvents, UStringView ABlockID);
// Takes the event out of its block ring and puts it into the ring of the
// first event of its list with ANewBlockID, before that event; without such
// an event its BlockNext becomes nil. Links are set through SetBlockNext.
// Every walk along a ring stops after as many steps as the list has events;
// a ring found broken is closed again and the repair logged.
void MoveToBlockRing(TVELVeranstaltung& AnEvent, UStringView ANewBlockID);

} // namespace velora
