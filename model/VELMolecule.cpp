/*
 * Groups lessons of one block into molecules and collects the classes, teachers and rooms they
 * bind. A full rebuild sets each lesson's TerminTag to 0, then offers the lessons one by one to
 * AddTermin, which opens a molecule and fills it with all block partners at once. Filling sets
 * their TerminTag to -1, so partners met later in the walk open none. The Molecule pointer in the
 * lesson leads later single-lesson updates back to the same molecule.
 */
#include "model/VELMolecule.h"

#include "foundation/TesselStringList.h"
#include "model/VELMigration.h"
#include "model/VELPlan.h"

#include <algorithm>

namespace velora {

namespace {

// Compares addresses only and reads nothing from the object, so it also serves for one being
// freed. A base pointer matches only where the base lies at the start of the object.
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
  // Room for every candidate at once, instead of growing step by step for
  // each molecule of a plan that is read.
  std::size_t MemberRoom = 0;
  // Both sums are upper bounds, since duplicates count: two lessons sharing one class, with a
  // teacher and a room each, reserve 4 members though only 3 result.
  std::size_t RoomRoom = 0;
  for (const TVELTermin* const Lesson : Atoms) {
    if (const TVELKlassenliste* const Klassen = Lesson->Klassen()) {
      MemberRoom += static_cast<std::size_t>(Klassen->Count());
    }
    MemberRoom += static_cast<std::size_t>(Lesson->Lehrer().Count());
    RoomRoom += static_cast<std::size_t>(Lesson->Raeume().Count());
  }
  Members.reserve(MemberRoom);
  Resources.reserve(MemberRoom + RoomRoom);
  for (TVELTermin* const Lesson : Atoms) {
    Lesson->TerminTag = -1;
    const auto AddMember = [this](TVELPlanobjekt* AnObject) {
      // Looking in Members alone is enough: this lambda fills both lists together, so Resources
      // gets each member once too.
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
  std::vector<TVELTermin*> Block = GetBlockTermine(ATermin);
  for (TVELTermin* const Lesson : Block) {
    Lesson->TerminTag = -1;
    Lesson->Molecule = this;
  }
  Atoms = std::move(Block);
  Update();
}

// The lesson's own Molecule and TerminTag stay as they are, so a later update of that lesson still
// comes to this molecule and refills it.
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
  // Must come before the walk: a -1 left from the last build would make AddTermin skip the lesson.
  ResetTerminTags(FPlan);
  TVELVeranstaltungsliste& Events = FPlan.Veranstaltungen();
  std::size_t LessonCount = 0;
  for (std::int32_t I = 0; I < Events.Count(); ++I) {
    LessonCount += static_cast<std::size_t>(Events.GetVeranstaltung(I)->Termine().Count());
  }
  FItems.reserve(LessonCount); // at most one molecule per lesson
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
    // A class, teacher or room is taken out in place, without recomputing from the lessons.
    Erase(Molecule->Members, &AnObject);
    Erase(Molecule->Resources, &AnObject);
  }
}

void TVELMoleculeList::AddTermin(TVELTermin& ATermin) {
  if (ATermin.TerminTag == -1) {
    return;
  }
  FItems.push_back(std::make_unique<TVELMolecule>());
  // Set before the call, because Update does nothing for a lesson whose Molecule is nil.
  ATermin.Molecule = FItems.back().get();
  ATermin.Molecule->Update(ATermin);
}

} // namespace velora
