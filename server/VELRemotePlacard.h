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
#include "server/TesselRemoteMessages.h"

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

// --- Requests --------------------------------------------------------------------------------
//
// The parameters of the storage service's methods 5 and 6 after the document
// GUID, as the web extension pushes them. A first String "GetIndexPage"
// (exact) asks for an index page; any other for content. Bytes of formats and
// types stay as they came: a value outside the enumerations is the handler's
// to answer.

inline constexpr char16_t PlacardIndexRequestKind[] = u"GetIndexPage";
// The start day of a request without one, and the week that means every week.
inline constexpr std::int32_t PlacardNoStartDay = -999;
inline constexpr std::uint16_t PlacardAllWeeks = 999;

// User, password and key, each with a first and a second field.
struct TVELPlacardCredentials {
  UString User1;
  UString Password1;
  UString Key1;
  UString User2;
  UString Password2;
  UString Key2;
};

// Start date, end date, start day (school-day offset), day count and week.
struct TVELPlacardPeriodParams {
  TDateTime StartDate = 0;
  TDateTime EndDate = 0;
  std::int32_t StartDay = PlacardNoStartDay;
  std::uint16_t DayCount = 0;
  std::uint16_t Week = PlacardAllWeeks;
};

// An index page: the kind "GetIndexPage", then these in this order.
struct TVELPlacardIndexRequest {
  std::uint8_t Format = 1;
  std::uint8_t IndexType = 0;
  TVELPlacardPeriodParams Period;
  UString FileName;
  UString AppName;
  UString KnownVersion; // the plan version the client holds
  TVELPlacardCredentials Credentials;
  UString Team;       // plan team: code or GUID text
  UString AnswerKind; // "1" to "4", "hfm", "hfmloaded" or empty
};

// Content: the kind, then these in this order.
struct TVELPlacardContentRequest {
  UString Kind = u"GetContentPage";
  std::uint8_t Format = 1;
  std::uint8_t IndexType = 0;
  std::uint8_t DetailType = 0;
  std::uint16_t MaxItemCount = 0;
  UString ObjectKey; // code or GUID text of the object asked for
  TVELPlacardPeriodParams Period;
  UString FileName;
  UString Unused;
  UString AppName;
  UString KnownVersion;
  TVELPlacardCredentials Credentials;
  UString Team;
  UString AnswerKind;
};

// Every parameter of the request, its kind first.
void PushPlacardIndexRequest(TTesselRemoteParamsQueue& AQueue,
                             const TVELPlacardIndexRequest& ARequest);
void PushPlacardContentRequest(TTesselRemoteParamsQueue& AQueue,
                               const TVELPlacardContentRequest& ARequest);
// The parameters after the kind, the format and the index type, which the
// caller popped. A missing value raises ETesselRemoteQueueError, one of
// another type EInvalidCast.
void PopPlacardIndexParams(TTesselRemoteParamsQueue& AQueue, TVELPlacardIndexRequest& ARequest);
void PopPlacardContentParams(TTesselRemoteParamsQueue& AQueue,
                             TVELPlacardContentRequest& ARequest);

} // namespace velora
