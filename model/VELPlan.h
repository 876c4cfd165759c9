// The timetable document: one storage that holds everything a school's
// timetable consists of.
//
// The contents are created once by InitProperties, with the plan as owner,
// and live as long as the plan; reading a file fills them (a list is emptied
// first, an embedded object keeps its state when the file lacks it). They are
// written and read in one fixed order (DefineDataProperties).
//
// Reading checks the file's data-format release first: "7.0.163" counts as
// the current "6.0.173", anything newer is refused with EDataFormatError.
// While the contents are read, DataformatVersion holds the file's release, so
// every object reads the form of that release; older files are migrated after
// reading, and DataformatVersion is the current release again once the plan
// is whole.
//
// Six lists keep their items in comparer order (events, changes, absences,
// calendar entries, totals, assignments). Reading fills them in file order
// and sorts each once at the end; the plan sorts them again at the end of
// every play-back (Playback), under the writer's lock, because a replayed
// modification may move a key. SortLists leaves sorted lists alone, so a reader under the
// read lock that calls it never reorders anything.
//
// No lock of its own: the storage's read-write lock guards the plan, and its
// callers take it.
#pragma once

#include "model/VELAenderung.h"
#include "model/VELAnrechnung.h"
#include "model/VELAufsicht.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELBesitzer.h"
#include "model/VELBlock.h"
#include "model/VELDataObjects.h"
#include "model/VELEinstellungen.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELGebaeude.h"
#include "model/VELKalender.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELMolecule.h"
#include "model/VELPeriode.h"
#include "model/VELRaum.h"
#include "model/VELRessource.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"
#include "model/VELStundentafel.h"
#include "model/VELTeam.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELZeitpraeferenz.h"
#include "model/VELZeitrahmen.h"
#include "model/VELZeitraum.h"

#include <functional>
#include <memory>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(SVELNeuesDatenformat,
                      u"Neues Datenformat \"%s\" erkannt, aber diese Velora Version erwartet "
                      u"Datenformat \"%s\". Bitte updaten Sie Velora.");

// The release a file of the predecessor product states for the current form.
inline constexpr char16_t VELAliasDataformatRelease[] = u"7.0.163";

// The installed product version, which new plans carry and every save writes
// as "ProductRelease". Set once at start-up, before any plan is made (the
// server takes it from the installation paths); empty until then.
void SetVELInstalledProductVersion(UStringView AVersion);
UString VELInstalledProductVersion();

class TVELPlan : public TVELDataStorage {
  VELORA_DATA_CLASS(TVELPlan, TVELDataStorage, u"TTesselDataStorage", u"TVELPlan")
public:
  // --- Versions and flags (none of them stored as such, none journaled) ----------------------
  // The current release after creation, reset and reading; while a file is
  // read, the release the file states, so that objects read later choose
  // their stored form by it.
  const UString& DataformatVersion() const noexcept { return FDataformatVersion; }
  void SetDataformatVersion(UStringView AValue) { FDataformatVersion = UString(AValue); }
  UString DataformatRelease() const override { return FDataformatVersion; }
  // The installed product version after creation and reset; after reading,
  // what the file stated.
  const UString& ProductVersion() const noexcept { return FProductVersion; }
  void SetProductVersion(UStringView AValue) { FProductVersion = UString(AValue); }
  const UString& InternalVersion() const noexcept { return FInternalVersion; }
  void SetInternalVersion(UStringView AValue) { FInternalVersion = UString(AValue); }
  // Every appointment of the plan reports its alternative slot.
  bool AlternativeTiming() const noexcept { return FAlternativeTiming; }
  void SetAlternativeTiming(bool AValue) noexcept { FAlternativeTiming = AValue; }
  // Read by the plan-entry builders; the JSON export switches it on while it runs.
  bool IntegriereKlassen() const noexcept { return FIntegriereKlassen; }
  void SetIntegriereKlassen(bool AValue) noexcept { FIntegriereKlassen = AValue; }
  // False while a file is read, true after reading (also after a failed one).
  bool Logging() const noexcept { return FLogging; }
  void SetLogging(bool AValue) noexcept { FLogging = AValue; }
  bool Loading() const noexcept { return FLoading; }
  void SetLoading(bool AValue) noexcept { FLoading = AValue; }
  bool LogModification() const noexcept { return FLogModification; }
  void SetLogModification(bool AValue) noexcept { FLogModification = AValue; }

  // --- Contents --------------------------------------------------------------------------------
  TVELTeamsliste& Teams() const noexcept { return *FTeams; }
  // The plan's changes, owned and kept sorted.
  TVELAenderungsliste& Aenderungen() const noexcept { return *FAenderungen; }
  TVELAnrechnungsliste& Anrechnungen() const noexcept { return *FAnrechnungen; }
  TVELAufsichtsbereichsliste& Aufsichtsbereiche() const noexcept { return *FAufsichtsbereiche; }
  // The scheduling parameters: the one content a caller may replace (the
  // plan takes ownership; nil is refused).
  TVELAutomatikparameter& Automatik() const noexcept { return *FAutomatik; }
  void SetAutomatik(TTesselDataPtr<TVELAutomatikparameter> AValue);
  TVELGebaeudeliste& Gebaeude() const noexcept { return *FGebaeude; }
  TVELBesitzer& Besitzer() const noexcept { return *FBesitzer; }
  TVELBlockliste& Blockungen() const noexcept { return *FBlockungen; }
  TVELEinstellungen& Einstellungen() const noexcept { return *FEinstellungen; }
  TVELFachliste& Faecher() const noexcept { return *FFaecher; }
  // The plan's absences, owned and kept sorted.
  TVELFehlzeitenliste& Fehlzeiten() const noexcept { return *FFehlzeiten; }
  // The calendar; its entry list is kept sorted.
  TVELKalender& Kalender() const noexcept { return *FKalender; }
  TVELKlassenliste& Klassen() const noexcept { return *FKlassen; }
  TVELLehrerliste& Lehrer() const noexcept { return *FLehrer; }
  TVELPeriodenliste& Perioden() const noexcept { return *FPerioden; }
  TVELRaumliste& Raeume() const noexcept { return *FRaeume; }
  TVELRessourcenliste& Ressourcen() const noexcept { return *FRessourcen; }
  TVELAbstraktePraeferenzenliste& Zeitpraeferenzvorlagen() const noexcept {
    return *FZeitpraeferenzvorlagen;
  }
  TVELSchuelerliste& Schueler() const noexcept { return *FSchueler; }
  TVELStundentafelliste& Stundentafeln() const noexcept { return *FStundentafeln; }
  // The plan's events, owned and kept sorted.
  TVELVeranstaltungsliste& Veranstaltungen() const noexcept { return *FVeranstaltungen; }
  // The key tables. Nil only while the plan is being freed.
  TVELVerzeichnisse* VerzeichnisseOrNil() const noexcept { return FVerzeichnisse.get(); }
  TVELVerzeichnisse& Verzeichnisse() const noexcept { return *FVerzeichnisse; }
  TVELZeitraumliste& Zeitraeume() const noexcept { return *FZeitraeume; }
  TVELZeitrahmenliste& Zeitrahmen() const noexcept { return *FZeitrahmen; }
  // The plan's assignments, owned and kept sorted in the order of changes.
  TVELZuweisungsliste& Zuweisungen() const noexcept { return *FZuweisungen; }

  // The groups of coupled lessons; not stored, rebuilt after every reading.
  TVELMoleculeList& Molecules() const noexcept { return *FMolecules; }
  // Nil only while the plan is freed.
  TVELMoleculeList* MoleculesOrNil() const noexcept { return FMolecules.get(); }

  // The default time frame, the one the plan's settings hold: the one place
  // master objects ask for it. Nil while the plan is freed.
  TVELZeitrahmen* DefaultZeitrahmen() const noexcept {
    return FEinstellungen != nullptr ? &FEinstellungen->Zeitrahmen() : nullptr;
  }

  // Whether the plan's contents are there: false only while it is freed, so
  // that the releases of objects freed meanwhile skip what is gone.
  bool HasContents() const noexcept { return FVerzeichnisse != nullptr; }

  // --- Operations ------------------------------------------------------------------------------
  // A new, empty document (the storage's NewFile).
  void CreateNewFile() { NewFile(); }
  // Sorts each sorted list that is out of comparer order (the item array's
  // own sort: nothing journaled); lists already in order are left as they are.
  void SortLists();
  // Whether every sorted list is in comparer order, so that SortLists would
  // change nothing.
  bool ListsInOrder() const;

  // The tags of the storage, the three releases ("DataformatRelease" always
  // the current release, "ProductRelease" the installed product version,
  // "InternalRelease"), then the contents. Reading: the release gate, the
  // contents, the migrations of older releases, the sorted lists sorted and
  // the molecules built.
  void DefineDataProperties(TTesselDataProperties& P) override;
  // Logging is false while the file is read and true afterwards, whatever
  // the outcome.
  void ReadProperties(TTesselDataObjectReader& AReader) override;
  // The storage's reset; the current release and the installed product
  // version; every content emptied (nothing journaled). The owner record,
  // the scheduling parameters, InternalVersion and the flags stay.
  void ResetProperties() override;
  // Plays a client's change log back into the plan (all or nothing, as the
  // log's Playback does) and sorts the sorted lists again: a replayed
  // modification may have moved a key. The caller holds the write lock.
  // Whether there was anything to apply.
  bool Playback(const TTesselDataChangeLog& AChangeLog, UStringView AUserName);

protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  struct TSortedList {
    TTesselDataList* List;
    TTesselCompareEvent Compare;
  };
  // The sorted lists with their comparers, in the order they are switched.
  std::vector<TSortedList> SortedLists() const;
  // Installs the comparers and switches the sorted lists on.
  void InitObjectEvents();
  // Every sorted list with its sorted flag, in the order of ASorted.
  void SetListsSorted(bool ASorted);
  // The migrations of a file older than the current release, in their order.
  void Migrate();

  UString FDataformatVersion;
  UString FProductVersion;
  UString FInternalVersion;
  bool FAlternativeTiming = false;
  bool FIntegriereKlassen = false;
  bool FLogging = false;
  bool FLoading = false;
  bool FLogModification = true;

  TTesselDataPtr<TVELTeamsliste> FTeams;
  TTesselDataPtr<TVELAenderungsliste> FAenderungen;
  TTesselDataPtr<TVELAnrechnungsliste> FAnrechnungen;
  TTesselDataPtr<TVELAufsichtsbereichsliste> FAufsichtsbereiche;
  TTesselDataPtr<TVELAutomatikparameter> FAutomatik;
  TTesselDataPtr<TVELGebaeudeliste> FGebaeude;
  TTesselDataPtr<TVELBesitzer> FBesitzer;
  TTesselDataPtr<TVELBlockliste> FBlockungen;
  TTesselDataPtr<TVELEinstellungen> FEinstellungen;
  TTesselDataPtr<TVELFachliste> FFaecher;
  TTesselDataPtr<TVELFehlzeitenliste> FFehlzeiten;
  TTesselDataPtr<TVELKalender> FKalender;
  TTesselDataPtr<TVELKlassenliste> FKlassen;
  TTesselDataPtr<TVELLehrerliste> FLehrer;
  TTesselDataPtr<TVELPeriodenliste> FPerioden;
  TTesselDataPtr<TVELRaumliste> FRaeume;
  TTesselDataPtr<TVELRessourcenliste> FRessourcen;
  TTesselDataPtr<TVELAbstraktePraeferenzenliste> FZeitpraeferenzvorlagen;
  TTesselDataPtr<TVELSchuelerliste> FSchueler;
  TTesselDataPtr<TVELStundentafelliste> FStundentafeln;
  TTesselDataPtr<TVELVeranstaltungsliste> FVeranstaltungen;
  TTesselDataPtr<TVELVerzeichnisse> FVerzeichnisse;
  TTesselDataPtr<TVELZeitraumliste> FZeitraeume;
  TTesselDataPtr<TVELZeitrahmenliste> FZeitrahmen;
  TTesselDataPtr<TVELZuweisungsliste> FZuweisungen;
  std::unique_ptr<TVELMoleculeList> FMolecules;
};

} // namespace velora
