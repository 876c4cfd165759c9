#include "publishing/VELPublishHelpers.h"

namespace velora {

UString MakeLink(UStringView AAddress, UStringView ACaption, bool ANewWindow) {
  if (AAddress.empty()) {
    return UString(ACaption);
  }
  UString Result = u"<a href=\"";
  Result += AAddress;
  // The two blanks are what the pages have always carried.
  Result += ANewWindow ? u"\"  target=_blank>" : u"\">";
  Result += ACaption;
  Result += u"</a>";
  return Result;
}

} // namespace velora
