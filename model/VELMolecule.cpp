#include "model/VELMolecule.h"

#include "foundation/TesselStringList.h"
#include "model/VELMigration.h"
#include "model/VELPlan.h"

#include <algorithm>

namespace velora {

namespace {

template <class T> bool Holds(const std::vector<T*>& AList, const void* AnItem) {
  return std::find(AList.begin(), AList.end(), AnItem) != AList.end();
}

template <class T> void Erase(std::vector<T*>& AList, const void* AnItem) {
  AList.erase(std::remove(AList.begin(), AList.end(), AnItem), AList.end());
}

} // namespace

// --- TVELMolecule -------------------------------------------------------------------------------

void TVELMolecule::Update() {
  Members.clear();
  Resources.clear();
  for (TVELTermin* const Lesson : Atoms) {
    Lesson->TerminTag = -1;
    const auto AddMember = [this](TVELPlanobjekt* AnObject) {
      if (!Holds(Members, AnObject)) {
        Members.push_back(AnObject);
        Resources.push_back(AnObject);
      }
    };
    if (TVELKlassenliste* const Klassen = Lesson->Klassen()) {
      for (std::int32_t I = 0; I < Klassen->Count(); ++I) {
        AddMember(Klassen->GetItem(I));
      }
    }
    for (std::int32_t I = 0; I < Lesson->Lehrer().Count(); ++I) {
      AddMember(Lesson->Lehrer().GetItem(I));
    }
    for (std::int32_t I = 0; I < Lesson->Raeume().Count(); ++I) {
      TVELPlanobjekt* const Room = Lesson->Raeume().GetItem(I);
      if (!Holds(Resources, Room)) {
        Resources.push_back(Room);
      }
    }
  }
}

void TVELMolecule::Update(TVELTermin& ATermin) {
  if (ATermin.Molecule == nullptr) {
    return;
  }
  Atoms.clear();
  for (TVELTermin* const Lesson : GetBlockTermine(ATermin)) {
    Lesson->TerminTag = -1;
    Lesson->Molecule = this;
    Atoms.push_back(Lesson);
  }
  Update();
}

void TVELMolecule::Remove(const TVELTermin* ATermin) {
  if (ATermin == nullptr) {
    return;
  }
  Erase(Atoms, ATermin);
  if (!Atoms.empty()) {
    Update();
  }
}

// --- TVELMoleculeList
// -----------------------------------------------------------------------------

TVELMolecule* TVELMoleculeList::GetItem(std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) {
    throw EStringListError(SListIndexError, {Index});
  }
  return FItems[static_cast<std::size_t>(Index)].get();
}

void TVELMoleculeList::Update() {
  FItems.clear();
  ResetTerminTags(FPlan);
  TVELVeranstaltungsliste& Events = FPlan.Veranstaltungen();
  for (std::int32_t I = 0; I < Events.Count(); ++I) {
    TVELTerminliste& Lessons = Events.GetVeranstaltung(I)->Termine();
    for (std::int32_t J = 0; J < Lessons.Count(); ++J) {
      AddTermin(*Lessons.GetItem(J));
    }
  }
}

void TVELMoleculeList::Update(TVELTermin& ATermin) {
  if (LockUpdate) {
    return;
  }
  if (ATermin.Molecule != nullptr) {
    ATermin.Molecule->Update(ATermin);
  } else {
    AddTermin(ATermin);
  }
}

void TVELMoleculeList::Update(TVELVeranstaltung& AnEvent) {
  if (LockUpdate) {
    return;
  }
  for (std::int32_t I = 0; I < AnEvent.Termine().Count(); ++I) {
    Update(*AnEvent.Termine().GetItem(I));
  }
}

void TVELMoleculeList::RemoveTermin(const TVELTermin& ATermin) {
  if (ATermin.Molecule != nullptr) {
    ATermin.Molecule->Remove(&ATermin);
  }
}

void TVELMoleculeList::Forget(const TTesselDataObject& AnObject) {
  for (const std::unique_ptr<TVELMolecule>& Molecule : FItems) {
    if (Holds(Molecule->Atoms, &AnObject)) {
      // What the lesson brought in may be gone with it: members and
      // resources are recomputed from the atoms left.
      Erase(Molecule->Atoms, &AnObject);
      Molecule->Update();
    }
    Erase(Molecule->Members, &AnObject);
    Erase(Molecule->Resources, &AnObject);
  }
}

void TVELMoleculeList::AddTermin(TVELTermin& ATermin) {
  if (ATermin.TerminTag == -1) {
    return;
  }
  FItems.push_back(std::make_unique<TVELMolecule>());
  ATermin.Molecule = FItems.back().get();
  ATermin.Molecule->Update(ATermin);
}

} // namespace velora
