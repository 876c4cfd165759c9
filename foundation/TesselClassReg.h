// The process-wide class registry: turns a class name read from a stream back
// into a class. Each unit registers its persistent classes explicitly, in the
// start-up order of the units; the first registration of a name stands.
//
// No lock: registration happens during start-up on the main thread; afterwards
// the registry is only read.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselSingleton.h"

#include <memory>
#include <unordered_map>

namespace velora {

class TTesselClassRegistryEntry : public TTesselObject {
  VELORA_CLASS(TTesselClassRegistryEntry, TTesselObject)
public:
  explicit TTesselClassRegistryEntry(const TTesselClass& AClassRef) : FClassRef(&AClassRef) {}
  const TTesselClass& ClassRef() const noexcept { return *FClassRef; }

private:
  const TTesselClass* FClassRef;
};

class TTesselClassRegistry : public TTesselSingleton<TTesselClassRegistry> {
public:
  TTesselClassRegistry() : TTesselSingleton(u"TTesselClassRegistry") {}

  // Registers the class under its own name; a name already present is kept.
  void AddClass(const TTesselClass& AClassRef);
  // Removes the entry of the class's name; an unknown name is ignored.
  void RemoveClass(const TTesselClass& AClassRef);
  bool ContainsClass(const TTesselClass& AClassRef) const;
  // The class registered under exactly that name (case matters), or nullptr.
  const TTesselClass* GetClass(UStringView AClassName) const;
  std::size_t Count() const noexcept { return FEntries.size(); }

private:
  struct THash {
    using is_transparent = void;
    std::size_t operator()(UStringView AName) const noexcept;
  };
  std::unordered_map<UString, std::unique_ptr<TTesselClassRegistryEntry>, THash, std::equal_to<>>
      FEntries;
};

// The process-wide registry, created on first use.
inline TTesselClassRegistry& ClassRegistry() {
  return TTesselClassRegistry::Instance();
}

} // namespace velora
