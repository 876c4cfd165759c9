/*
 * Turns format, content and request values into names, builds the HTML answer pages, and moves
 * request parameters into and out of a typed queue. The three page builders share one head and one
 * tail: the head leaves the message box open, each builder adds its body, and the tail closes it.
 * The queue carries no field names, so each Pop function has to read in exactly the order and
 * types its Push counterpart wrote. The Push functions write a whole request, while the Pop
 * functions start behind the kind, format and index type. Nothing here keeps state between calls.
 */
#include "server/VELRemotePlacard.h"

#include "foundation/TesselExceptions.h"
#include "model/VELNachschlagen.h"
#include "model/VELTypes.h"

#include <iterator>

namespace velora {

namespace {

constexpr UStringView ContentNames[] = {u"ctNative", u"ctHTML", u"ctXML", u"ctJSON"};

// Indexed by the numeric value of the enumeration, so the order must match its declaration: value
// 4 gives "ctClass", value 17 "cxmlLessons".
constexpr UStringView ContentTypeNames[] = {
    u"ctDefault",
    u"ctNativeContent",
    u"ctLogin",
    u"ctIndex",
    u"ctClass",
    u"ctTeacher",
    u"ctSubject",
    u"ctRoom",
    u"ctStudent",
    u"ctSupervisions",
    u"ctTagesvertretungenNachStunden",
    u"ctTagesvertretungenNachKlassen",
    u"ctTagesvertretungenNachLehrern",
    u"ctKlassenvertretungen",
    u"ctLehrervertretungen",
    u"ctVertretungslehrer",
    u"ctKalender",
    u"cxmlLessons",
    u"cxmlCalEvents",
    u"cxmlAbsences",
    u"cxmlModified",
    u"cxmlChanges",
};

constexpr UStringView RequestTypeNames[] = {u"rtLogin", u"rtHome", u"rtIndex", u"rtContent"};

// These compare lengths only. Two swapped entries would still compile and show the wrong name.
static_assert(std::size(ContentNames) == VELRemotePlacardContentCount);
static_assert(std::size(ContentTypeNames) == VELRemotePlacardContentTypeCount);
static_assert(std::size(RequestTypeNames) == VELPlacardRequestTypeCount);

template <std::size_t N>
UString NameOf(const UStringView (&ANames)[N], unsigned AValue) {
  // With the four format names, 2 gives "ctXML" and 7 gives "7". The value is unsigned, so this
  // one comparison covers the whole range.
  return AValue < N ? UString(ANames[AValue]) : IntToStr(AValue);
}

// The head every page shares, up to the opening of the message box. The two
// blanks before "href" are what the pages always had.
UString PageHead(UStringView ATitle, UStringView AMessageCSSFile) {
  UString Page = u"<html><head><title>";
  // The title goes in as it is, here and in the heading below, so a caller must escape any text
  // that is not a fixed caption. The style sheet name is escaped here instead.
  Page += ATitle;
  Page += u"</title><link rel=\"stylesheet\" type=\"text/css\"  href=\"";
  Page += HTMLEscape(AMessageCSSFile);
  Page += u"\"></head><body><div class=\"message\"><h1>";
  Page += ATitle;
  Page += u"</h1>";
  return Page;
}

constexpr UStringView PageTail = u"</div></body></html>";

// A date of a request may lie outside what the calendar can show.
UString DateText(TDateTime AValue) {
  try {
    return DateTimeToStr(AValue);
  } catch (const EConvertError&) {
    // An empty text keeps the page going: the diagnostic page then shows the label with nothing
    // behind it. Other exceptions pass through.
    return UString();
  }
}

} // namespace

UString RemotePlacardContentName(TVELRemotePlacardContent AValue) {
  return NameOf(ContentNames, static_cast<unsigned>(AValue));
}

UString RemotePlacardContentTypeName(TVELRemotePlacardContentType AValue) {
  return NameOf(ContentTypeNames, static_cast<unsigned>(AValue));
}

UString PlacardRequestTypeName(TVELPlacardRequestType AValue) {
  return NameOf(RequestTypeNames, static_cast<unsigned>(AValue));
}

UString BuildStatusPage(UStringView AStatus, UStringView AMessage, UStringView AMessageCSSFile) {
  UString Page(AStatus);
  // Ends the status line and adds the empty line, so the status has to come before any markup.
  Page += u"\r\n\r\n";
  Page += PageHead(VELPlacardCaption, AMessageCSSFile);
  Page += u"<h2>";
  Page += HTMLEscape(GetServerVersionText());
  Page += u"</h2>";
  Page += HTMLEscape(AMessage);
  Page += u" <br>";
  Page += PageTail;
  return Page;
}

UString BuildFileInfoPage(UStringView ACaption, UStringView AFileName, UStringView AMessageCSSFile) {
  UString Page = PageHead(VELPlacardCaption, AMessageCSSFile);
  Page += u"<h2>";
  Page += HTMLEscape(GetVersionText());
  Page += u"</h2>";
  Page += HTMLEscape(ACaption);
  Page += u" <br>";
  Page += HTMLEscape(AFileName);
  Page += u" <br>";
  Page += PageTail;
  return Page;
}

UString BuildDiagnosticPage(const TVELDiagnosticPageData& AData, UStringView AMessageCSSFile) {
  // Escaped before the call because PageHead inserts the title unchanged.
  UString Page = PageHead(HTMLEscape(AData.Title), AMessageCSSFile);
  // Adds label and value without escaping. Callers escape request texts themselves; the
  // enumeration names need none, being table entries or plain digits.
  const auto Line = [&Page](UStringView ALabel, UStringView AValue) {
    Page += ALabel;
    Page += u": ";
    Page += AValue;
    Page += u" <br>";
  };
  Line(u"Version", HTMLEscape(GetServerVersionText()));
  Line(u"Content", RemotePlacardContentName(AData.Format));
  Line(u"Request-Typ", PlacardRequestTypeName(AData.RequestType));
  Line(u"Index-Typ", RemotePlacardContentTypeName(AData.IndexType));
  Line(u"Content-Typ", RemotePlacardContentTypeName(AData.DetailType));
  Line(u"Identifier", HTMLEscape(AData.Identifier));
  Line(u"StartDay", IntToStr(AData.StartDay));
  Line(u"StartDate", HTMLEscape(DateText(AData.StartDate)));
  Line(u"EndDate", HTMLEscape(DateText(AData.EndDate)));
  Line(u"Username", HTMLEscape(AData.UserName));
  Line(u"GUID", GUIDToString(AData.PlanGUID));
  Page += AData.ExtraText;
  Page += PageTail;
  return Page;
}

namespace {

// Five entries: two date-times, a long integer and two words. PopPeriod mirrors this order and
// these types.
void PushPeriod(TTesselRemoteParamsQueue& AQueue, const TVELPlacardPeriodParams& APeriod) {
  AQueue.PushDateTime(APeriod.StartDate);
  AQueue.PushDateTime(APeriod.EndDate);
  AQueue.PushLongInt(APeriod.StartDay);
  AQueue.PushWord(APeriod.DayCount);
  AQueue.PushWord(APeriod.Week);
}

void PopPeriod(TTesselRemoteParamsQueue& AQueue, TVELPlacardPeriodParams& APeriod) {
  APeriod.StartDate = AQueue.PopDateTime();
  APeriod.EndDate = AQueue.PopDateTime();
  APeriod.StartDay = AQueue.PopLongInt();
  APeriod.DayCount = AQueue.PopWord();
  APeriod.Week = AQueue.PopWord();
}

void PushCredentials(TTesselRemoteParamsQueue& AQueue, const TVELPlacardCredentials& AValue) {
  // Pointers let the loop visit the fields without copying the strings. The list order is the
  // queue order and must equal the one in PopCredentials.
  for (const UString* Text : {&AValue.User1, &AValue.Password1, &AValue.Key1, &AValue.User2,
                              &AValue.Password2, &AValue.Key2}) {
    AQueue.PushString(*Text);
  }
}

void PopCredentials(TTesselRemoteParamsQueue& AQueue, TVELPlacardCredentials& AValue) {
  for (UString* Text : {&AValue.User1, &AValue.Password1, &AValue.Key1, &AValue.User2,
                        &AValue.Password2, &AValue.Key2}) {
    *Text = AQueue.PopString();
  }
}

} // namespace

// Pushes 19 entries: three leading ones, five for the period, three strings, six credentials and
// two final strings.
void PushPlacardIndexRequest(TTesselRemoteParamsQueue& AQueue,
                             const TVELPlacardIndexRequest& ARequest) {
  AQueue.PushString(UString(PlacardIndexRequestKind));
  AQueue.PushByte(ARequest.Format);
  AQueue.PushByte(ARequest.IndexType);
  PushPeriod(AQueue, ARequest.Period);
  AQueue.PushString(ARequest.FileName);
  AQueue.PushString(ARequest.AppName);
  AQueue.PushString(ARequest.KnownVersion);
  PushCredentials(AQueue, ARequest.Credentials);
  AQueue.PushString(ARequest.Team);
  AQueue.PushString(ARequest.AnswerKind);
}

void PushPlacardContentRequest(TTesselRemoteParamsQueue& AQueue,
                               const TVELPlacardContentRequest& ARequest) {
  // The kind is sent as the caller set it. With "GetIndexPage" here, the receiver would take the
  // entries for an index request.
  AQueue.PushString(ARequest.Kind);
  AQueue.PushByte(ARequest.Format);
  AQueue.PushByte(ARequest.IndexType);
  AQueue.PushByte(ARequest.DetailType);
  AQueue.PushWord(ARequest.MaxItemCount);
  AQueue.PushString(ARequest.ObjectKey);
  PushPeriod(AQueue, ARequest.Period);
  AQueue.PushString(ARequest.FileName);
  // Holds its place in the order. Dropped on one side only, the strings behind it would shift by
  // one, and AppName would land in Unused without a type error.
  AQueue.PushString(ARequest.Unused);
  AQueue.PushString(ARequest.AppName);
  AQueue.PushString(ARequest.KnownVersion);
  PushCredentials(AQueue, ARequest.Credentials);
  AQueue.PushString(ARequest.Team);
  AQueue.PushString(ARequest.AnswerKind);
}

// Reads the 16 entries left after the three the caller popped. If a pop raises, the fields before
// it are already overwritten and their entries consumed.
void PopPlacardIndexParams(TTesselRemoteParamsQueue& AQueue, TVELPlacardIndexRequest& ARequest) {
  PopPeriod(AQueue, ARequest.Period);
  ARequest.FileName = AQueue.PopString();
  ARequest.AppName = AQueue.PopString();
  ARequest.KnownVersion = AQueue.PopString();
  PopCredentials(AQueue, ARequest.Credentials);
  ARequest.Team = AQueue.PopString();
  ARequest.AnswerKind = AQueue.PopString();
}

void PopPlacardContentParams(TTesselRemoteParamsQueue& AQueue,
                             TVELPlacardContentRequest& ARequest) {
  // The detail type is the fourth entry and exists only in content requests, so the caller must
  // know the kind before choosing this function. 20 entries are read from here on.
  ARequest.DetailType = AQueue.PopByte();
  ARequest.MaxItemCount = AQueue.PopWord();
  ARequest.ObjectKey = AQueue.PopString();
  PopPeriod(AQueue, ARequest.Period);
  ARequest.FileName = AQueue.PopString();
  ARequest.Unused = AQueue.PopString();
  ARequest.AppName = AQueue.PopString();
  ARequest.KnownVersion = AQueue.PopString();
  PopCredentials(AQueue, ARequest.Credentials);
  ARequest.Team = AQueue.PopString();
  ARequest.AnswerKind = AQueue.PopString();
}

} // namespace velora
