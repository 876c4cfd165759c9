// The names the information server, its request handler and the page
// generators use for formats and contents, and the three small pages of the
// handler's answers: a status page (a status line, an empty line and a
// message page), the formats-file page and the diagnostic page.
//
// The wire values (the bytes of a request) and the names (shown on the
// diagnostic page) are both fixed: peers send the values, administrators read
// the names. Every page links the configured message style sheet, which the
// caller passes in, so the pages read no process-wide state.
#pragma once

#include "foundation/TesselGuid.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselText.h"

#include <cstdint>

namespace velora {

// The format of a request.
enum class TVELRemotePlacardContent : std::uint8_t {
  ctNative = 0, // the overall page: the JSON export inside an HTML template
  ctHTML = 1,
  ctXML = 2,
  ctJSON = 3,
};

// What a request asks for: the index type and the detail type of a request,
// and the content type of the page generators.
enum class TVELRemotePlacardContentType : std::uint8_t {
  ctDefault = 0,
  ctNativeContent = 1,
  ctLogin = 2, // never served by the handler
  ctIndex = 3,
  ctClass = 4,
  ctTeacher = 5,
  ctSubject = 6,
  ctRoom = 7,
  ctStudent = 8,
  ctSupervisions = 9,
  ctTagesvertretungenNachStunden = 10,
  ctTagesvertretungenNachKlassen = 11,
  ctTagesvertretungenNachLehrern = 12,
  ctKlassenvertretungen = 13,
  ctLehrervertretungen = 14,
  ctVertretungslehrer = 15,
  ctKalender = 16,
  cxmlLessons = 17,
  cxmlCalEvents = 18,
  cxmlAbsences = 19,
  cxmlModified = 20, // served as lessons
  cxmlChanges = 21,
};

enum class TVELPlacardRequestType : std::uint8_t {
  rtLogin = 0,
  rtHome = 1,
  rtIndex = 2,
  rtContent = 3,
};

inline constexpr int VELRemotePlacardContentCount = 4;
inline constexpr int VELRemotePlacardContentTypeCount = 22;
inline constexpr int VELPlacardRequestTypeCount = 4;

// The names of the values; a value outside the enumeration (a byte of a
// request not yet checked) gives its number.
UString RemotePlacardContentName(TVELRemotePlacardContent AValue);
UString RemotePlacardContentTypeName(TVELRemotePlacardContentType AValue);
UString PlacardRequestTypeName(TVELPlacardRequestType AValue);

// The product caption every page shows.
inline constexpr char16_t VELPlacardCaption[] = u"Velora SERVER";

// The status text ("900 Unauthorized"), CR LF, an empty line, then the
// message page. The status line stays plain text; the message is escaped.
UString BuildStatusPage(UStringView AStatus, UStringView AMessage, UStringView AMessageCSSFile);

// The page that names the formats file (no status line).
UString BuildFileInfoPage(UStringView ACaption, UStringView AFileName, UStringView AMessageCSSFile);

// The page that shows what a request asked for (no status line). Texts of
// the request are escaped; the extra text is the handler's own markup (for
// example the start of an answer it built) and goes in as it is. Passwords
// and keys are never passed here.
struct TVELDiagnosticPageData {
  UString Title;
  TVELRemotePlacardContent Format = TVELRemotePlacardContent::ctHTML;
  TVELPlacardRequestType RequestType = TVELPlacardRequestType::rtContent;
  UString Identifier;
  std::int32_t StartDay = 0;
  TDateTime StartDate = 0;
  TDateTime EndDate = 0;
  UString UserName;
  TGUID PlanGUID{};
  UString ExtraText;
  TVELRemotePlacardContentType IndexType = TVELRemotePlacardContentType::ctDefault;
  TVELRemotePlacardContentType DetailType = TVELRemotePlacardContentType::ctDefault;
};
UString BuildDiagnosticPage(const TVELDiagnosticPageData& AData, UStringView AMessageCSSFile);

} // namespace velora
