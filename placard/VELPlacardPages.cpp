#include "placard/VELPlacardPages.h"

#include "foundation/TesselFormat.h"
#include "publishing/VELHtmlExportformate.h"

namespace velora {

namespace {

// The page generators build the page here once they are wired in; till
// then the request is answered as by an exporter without a format.
UString NotYetGenerated(const TVELPlacardPageRequest& ARequest) {
  return PlacardMissingFormatPage(ARequest.Formate != nullptr ? ARequest.Formate->FileName()
                                                              : UString(),
                                  ARequest.MessageCSSFile);
}

} // namespace

UString PlacardMissingFormatPage(UStringView AFormatsFileName, UStringView AMessageCSSFile) {
  return BuildStatusPage(u"902 Not found",
                         Format(LoadResString(SPlacardKeinHTMLFormat), {UString(AFormatsFileName)}),
                         AMessageCSSFile);
}

UString CreatePlacardTimetableIndex(const TVELPlacardPageRequest& ARequest) {
  return NotYetGenerated(ARequest);
}

UString CreatePlacardListIndex(const TVELPlacardPageRequest& ARequest) {
  return NotYetGenerated(ARequest);
}

UString CreatePlacardNativePage(const TVELPlacardPageRequest& ARequest) {
  return NotYetGenerated(ARequest);
}

UString CreatePlacardSchedule(const TVELPlacardPageRequest& ARequest) {
  return NotYetGenerated(ARequest);
}

UString CreatePlacardList(const TVELPlacardPageRequest& ARequest) {
  return NotYetGenerated(ARequest);
}

UString CreatePlacardCalendar(const TVELPlacardPageRequest& ARequest) {
  return NotYetGenerated(ARequest);
}

} // namespace velora
