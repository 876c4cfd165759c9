// The fuzz document of the master-data readers: every master list of a plan
// and the key tables, read in a release the input chooses, so the release
// gates and the irregular rows of the stored forms are reached.
#pragma once

#include "dataobjects/TesselDataStorage.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELFach.h"
#include "model/VELFachkombination.h"
#include "model/VELGebaeude.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELModelRegistration.h"
#include "model/VELPeriode.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"
#include "model/VELStundentafel.h"
#include "model/VELTeam.h"
#include "model/VELZeitrahmen.h"
#include "model/VELZeitraum.h"

namespace velora::fuzz {

// Releases the option byte picks from: the current one and releases just
// below gates of the stored forms.
inline constexpr const char16_t* MasterDataReleases[] = {u"6.0.173", u"6.0.53", u"5.5", u"4.0"};

// Each list is a member here, is bound to its stored name in DefineDataProperties, created in
// InitProperties, emptied through Lists() and released in FreeProperties. A new list has to be
// added in all of these places: without its creation the binding would dereference null, and
// without its entry in Lists() its content would outlive a reset.
class TMasterDataFuzzStorage : public TVELDataStorage {
  VELORA_DATA_CLASS(TMasterDataFuzzStorage, TVELDataStorage, u"MasterDataFuzz", u"Stammdaten")
public:
  // Has to be set before a document is loaded, because DataformatRelease hands it out as the
  // release in force. Left alone it is entry 0, 6.0.173.
  UString Release = MasterDataReleases[0];
  TTesselDataPtr<TVELVerzeichnisse> Directories;
  TTesselDataPtr<TVELZeitrahmenliste> Zeitrahmen;
  TTesselDataPtr<TVELTeamsliste> Teams;
  TTesselDataPtr<TVELGebaeudeliste> Gebaeude;
  TTesselDataPtr<TVELFachliste> Faecher;
  TTesselDataPtr<TVELRaumliste> Raeume;
  TTesselDataPtr<TVELLehrerliste> Lehrer;
  TTesselDataPtr<TVELKlassenliste> Klassen;
  TTesselDataPtr<TVELSchuelerliste> Schueler;
  TTesselDataPtr<TVELAufsichtsbereichsliste> Aufsichtsbereiche;
  TTesselDataPtr<TVELPeriodenliste> Perioden;
  TTesselDataPtr<TVELZeitraumliste> Zeitraeume;
  TTesselDataPtr<TVELStundentafelliste> Stundentafeln;

  UString DataformatRelease() const override { return Release; }

  // Binds the lists by dereferencing their pointers, so InitProperties must have run first. The
  // names are part of the stored form: renaming one cuts the link to documents written earlier,
  // seed files included.
  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataObject(u"Directories", Directories);
    P.DataList(u"TimeFrame", *Zeitrahmen);
    P.DataList(u"Groups", *Teams);
    P.DataList(u"Building", *Gebaeude);
    P.DataList(u"Subjects", *Faecher);
    P.DataList(u"Rooms", *Raeume);
    P.DataList(u"Teacher", *Lehrer);
    P.DataList(u"Classes", *Klassen);
    P.DataList(u"Students", *Schueler);
    P.DataList(u"SupervisionAreas", *Aufsichtsbereiche);
    P.DataList(u"Periods", *Perioden);
    P.DataList(u"TimeWindowList", *Zeitraeume);
    P.DataList(u"LessonsTable", *Stundentafeln);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Directories = TVELVerzeichnisse::Create(this);
    Zeitrahmen = TVELZeitrahmenliste::Create(this, true);
    Teams = TVELTeamsliste::Create(this, true);
    Gebaeude = TVELGebaeudeliste::Create(this, true);
    Faecher = TVELFachliste::Create(this, true);
    Raeume = TVELRaumliste::Create(this, true);
    Lehrer = TVELLehrerliste::Create(this, true);
    Klassen = TVELKlassenliste::Create(this, true);
    Schueler = TVELSchuelerliste::Create(this, true);
    Aufsichtsbereiche = TVELAufsichtsbereichsliste::Create(this, true);
    Perioden = TVELPeriodenliste::Create(this, true);
    Zeitraeume = TVELZeitraumliste::Create(this, true);
    Stundentafeln = TVELStundentafelliste::Create(this, true);
  }
  // Empties the lists but keeps the list objects, so the storage can be filled again. The key
  // tables go last, because subjects, rooms, classes and course choices refer to their entries.
  void ResetProperties() override {
    inherited::ResetProperties();
    for (TTesselDataList* List : Lists()) {
      List->InternalClear();
    }
    Directories->Clear();
  }
  // Runs through the creation order of InitProperties backwards, except that the students move to
  // the front. The key tables are the last to go before the base class frees its own part.
  void FreeProperties() override {
    // Students before the classes that list them without owning them.
    Schueler.reset();
    Stundentafeln.reset();
    Zeitraeume.reset();
    Perioden.reset();
    Aufsichtsbereiche.reset();
    Klassen.reset();
    Lehrer.reset();
    Raeume.reset();
    Faecher.reset();
    Gebaeude.reset();
    Teams.reset();
    Zeitrahmen.reset();
    Directories.reset();
    inherited::FreeProperties();
  }

private:
  // Same order as FreeProperties, without the key tables, which ResetProperties clears separately.
  // The pointers are borrowed from the members, so the result is good only while these hold their
  // lists.
  std::vector<TTesselDataList*> Lists() const {
    return {Schueler.get(),          Stundentafeln.get(), Zeitraeume.get(), Perioden.get(),
            Aufsichtsbereiche.get(), Klassen.get(),       Lehrer.get(),     Raeume.get(),
            Faecher.get(),           Gebaeude.get(),      Teams.get(),      Zeitrahmen.get()};
  }
};

inline void RegisterMasterDataFuzzClasses() {
  // The static initialiser runs once per process, so the fuzz entry point can call this for each
  // input without registering the classes again.
  static const bool Done = [] {
    RegisterTesselDataObjectsClasses();
    RegisterVELModelClasses();
    return true;
  }();
  (void)Done;
}

} // namespace velora::fuzz
