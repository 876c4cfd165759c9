#include "model/VELStoredForm.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELDataObjects.h"

namespace velora {

bool TVELReleaseGate::Reads(UStringView AFormRelease) const {
  switch (FKind) {
  case TKind::rgSince:
    return CompareVersions(AFormRelease, FRelease) >= 0;
  case TKind::rgBefore:
    return CompareVersions(AFormRelease, FRelease) < 0;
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
