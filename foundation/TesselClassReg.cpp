/*
 * Keeps one entry per class name in a hash map that can be searched with a string view, so a
 * lookup builds no temporary string. An entry points at its class descriptor instead of copying
 * it, so the descriptor must outlive the entry.
 */
#include "foundation/TesselClassReg.h"

#include "foundation/TesselHash.h"

namespace velora {

VELORA_IMPLEMENT_CLASS(TTesselClassRegistryEntry, TTesselObject)

std::size_t TTesselClassRegistry::THash::operator()(UStringView AName) const noexcept {
  return static_cast<std::size_t>(StringHashCode(AName));
}

void TTesselClassRegistry::AddClass(const TTesselClass& AClassRef) {
  if (FEntries.find(AClassRef.Name) != FEntries.end()) {
    return;
  }
  FEntries.emplace(UString(AClassRef.Name), std::make_unique<TTesselClassRegistryEntry>(AClassRef));
}

void TTesselClassRegistry::RemoveClass(const TTesselClass& AClassRef) {
  const auto It = FEntries.find(AClassRef.Name);
  if (It != FEntries.end()) {
    FEntries.erase(It);
  }
}

// Compares names only, not descriptor addresses.
bool TTesselClassRegistry::ContainsClass(const TTesselClass& AClassRef) const {
  return FEntries.find(AClassRef.Name) != FEntries.end();
}

const TTesselClass* TTesselClassRegistry::GetClass(UStringView AClassName) const {
  const auto It = FEntries.find(AClassName);
  return It == FEntries.end() ? nullptr : &It->second->ClassRef();
}

} // namespace velora
