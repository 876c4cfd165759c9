#include "foundation/TesselClasses.h"

#include <cstdint>

namespace velora {

bool TTesselClass::InheritsFrom(const TTesselClass& AClass) const noexcept {
  for (const TTesselClass* C = this; C != nullptr; C = C->Parent) {
    if (C == &AClass) {
      return true;
    }
  }
  return false;
}

std::unique_ptr<TTesselObject> TTesselClass::Create() const {
  if (Factory == nullptr) {
    throw ETesselException(SAbstractClassError, {Name});
  }
  return Factory();
}

const TTesselClass* CommonAncestorClass(const TTesselClass* AClass1, const TTesselClass* AClass2) {
  while (AClass1 != nullptr && AClass2 != nullptr) {
    if (AClass1 == AClass2 || AClass1->InheritsFrom(*AClass2)) {
      return AClass2;
    }
    if (AClass2->InheritsFrom(*AClass1)) {
      return AClass1;
    }
    AClass1 = AClass1->Parent;
    AClass2 = AClass2->Parent;
  }
  return nullptr;
}

const TTesselClass& TTesselObject::StaticClass() noexcept {
  static const TTesselClass Descriptor{u"TTesselObject", nullptr, nullptr, nullptr};
  return Descriptor;
}

void TTesselObject::Assign(const TTesselObject* /*AnObject*/) {
  throw ETesselAssignError(SAssignError);
}

int TTesselObject::Compare(const TTesselObject* /*AnObject*/) const {
  return 0;
}

std::int32_t TTesselObject::GetHashCode() const {
  // Mixes the address so that neighbouring allocations spread over buckets.
  auto V = reinterpret_cast<std::uintptr_t>(this);
  V ^= V >> 17;
  V *= 0xED5AD4BBu;
  V ^= V >> 11;
  return static_cast<std::int32_t>(V & 0x7FFFFFFF);
}

TTesselStaticClass::TTesselStaticClass(UStringView AClassName) {
  throw ETesselStaticClassError(SStaticClassError, {AClassName});
}

} // namespace velora
