#include "model/VELStoredForm.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELDataObjects.h"

#include <array>

namespace velora {

int VELCompareReleases(UStringView AFormRelease, UStringView AGateRelease) {
  struct TEntry {
    UString Form;
    UString Gate;
    int Result = 0;
    bool Valid = false;
  };
  thread_local std::array<TEntry, 32> Known;
  std::size_t Hash = 1469598103934665603ull;
  for (const char16_t C : AFormRelease) {
    Hash = (Hash ^ C) * 1099511628211ull;
  }
  Hash = (Hash ^ 0x2E2E) * 1099511628211ull;
  for (const char16_t C : AGateRelease) {
    Hash = (Hash ^ C) * 1099511628211ull;
  }
  TEntry& Entry = Known[(Hash ^ (Hash >> 29)) % Known.size()];
  if (!Entry.Valid || Entry.Form != AFormRelease || Entry.Gate != AGateRelease) {
    Entry.Valid = false;
    Entry.Result = CompareVersions(AFormRelease, AGateRelease);
    Entry.Form.assign(AFormRelease);
    Entry.Gate.assign(AGateRelease);
    Entry.Valid = true;
  }
  return Entry.Result;
}

bool TVELReleaseGate::Reads(UStringView AFormRelease) const {
  switch (FKind) {
  case TKind::rgSince:
    return VELCompareReleases(AFormRelease, FRelease) >= 0;
  case TKind::rgBefore:
    return VELCompareReleases(AFormRelease, FRelease) < 0;
  case TKind::rgNone:
    break;
  }
  return true;
}

UString VELFormRelease(const TTesselDataProperties& AProperties) {
  if (const TTesselDataObjectReader* Reader = AProperties.Reader(); Reader != nullptr) {
    if (const auto* Storage = dynamic_cast<const TVELDataStorage*>(Reader->Storage());
        Storage != nullptr) {
      return Storage->DataformatRelease();
    }
  }
  return UString(VELCurrentDataformatRelease);
}

} // namespace velora
