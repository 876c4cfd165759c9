// Molecules: groups of coupled lessons. A lesson forms a molecule with every
// other lesson of the same block id, so that they are scheduled together.
// For each molecule the plan keeps the lessons (atoms), their classes and
// teachers (members), and those with their rooms (resources).
//
// Molecules are not stored: the plan rebuilds them after every reading, and
// lessons keep them current while the plan changes. They hold plain
// pointers, own nothing of the plan and journal nothing. Between rebuilds a
// molecule may be stale or empty; a freed lesson or master object leaves
// every molecule at once, so none points to a freed object.
//
// A lesson carries two marks for them: Molecule (the molecule it was placed
// in) and TerminTag (-1 once placed).
//
// No lock of its own: the plan's lock guards the molecules.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velora {

class TTesselDataObject;
class TVELPlan;
class TVELPlanobjekt;
class TVELTermin;
class TVELVeranstaltung;

class TVELMolecule {
public:
  TVELMolecule() = default;
  TVELMolecule(const TVELMolecule&) = delete;
  TVELMolecule& operator=(const TVELMolecule&) = delete;

  std::int32_t Tag = 0;
  // The lessons.
  std::vector<TVELTermin*> Atoms;
  // The classes of the lessons' events and the lessons' teachers, each once.
  std::vector<TVELPlanobjekt*> Members;
  // The members and the lessons' rooms, each once.
  std::vector<TVELPlanobjekt*> Resources;

  // Members and Resources computed again from Atoms.
  void Update();
  // Atoms refilled with the lesson's coupled lessons (each marked and placed
  // here), then Update. Nothing for a lesson without molecule.
  void Update(TVELTermin& ATermin);
  // The lesson out of Atoms; Update when lessons remain (an emptied molecule
  // keeps its members until the next rebuild).
  void Remove(const TVELTermin* ATermin);
};

class TVELMoleculeList {
public:
  explicit TVELMoleculeList(TVELPlan& APlan) : FPlan(APlan) {}
  TVELMoleculeList(const TVELMoleculeList&) = delete;
  TVELMoleculeList& operator=(const TVELMoleculeList&) = delete;

  // While true, the updates for one lesson or event do nothing.
  bool LockUpdate = false;

  std::int32_t Count() const noexcept { return static_cast<std::int32_t>(FItems.size()); }
  // EStringListError for an index outside the list.
  TVELMolecule* GetItem(std::int32_t Index) const;
  void Clear() noexcept { FItems.clear(); }

  // Rebuilds every molecule: all freed, every lesson's mark 0, then each
  // lesson of each event in list order that is not yet placed starts one.
  void Update();
  // The lesson's molecule updated from it, or a new one for a lesson not
  // placed yet.
  void Update(TVELTermin& ATermin);
  // Update for each lesson of the event.
  void Update(TVELVeranstaltung& AnEvent);
  // The lesson leaves its molecule.
  void RemoveTermin(const TVELTermin& ATermin);
  // A lesson or plan object being freed leaves every molecule.
  void Forget(const TTesselDataObject& AnObject);

private:
  void AddTermin(TVELTermin& ATermin);

  TVELPlan& FPlan;
  std::vector<std::unique_ptr<TVELMolecule>> FItems;
};

} // namespace velora
