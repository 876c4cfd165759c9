// Every refusal of the handler, each a status page with its exact text, and
// every one answered with one String and no error code.
#include "placard/PlacardTestSupport.h"

#include "publishing/VELHtmlExportformate.h"

#include <functional>

namespace velora::placardtest {
namespace {

// A case holds a function that builds its request, because the plan's ID and the method are known
// only while the test runs. Status can be a view since the rows pass literals; Message owns its
// text, as one of the messages is put together at run time.
struct TFailureCase {
  const char* Name;
  std::function<std::unique_ptr<TTesselRemoteRequest>(const TGUID&, std::uint16_t)> Request;
  UStringView Status;
  UString Message;
};

std::function<std::unique_ptr<TTesselRemoteRequest>(const TGUID&, std::uint16_t)>
ContentOf(TVELPlacardContentRequest ARequest) {
  // The request is captured by value: the returned function is called long after ContentOf has
  // ended and its parameter is gone.
  return [ARequest](const TGUID& APlan, std::uint16_t AMethod) {
    return PlacardContentRequest(AMethod, APlan, ARequest);
  };
}
std::function<std::unique_ptr<TTesselRemoteRequest>(const TGUID&, std::uint16_t)>
IndexOf(TVELPlacardIndexRequest ARequest) {
  // Captured by value for the same reason as in ContentOf. Each call builds a new remote request,
  // so one case can run on both methods.
  return [ARequest](const TGUID& APlan, std::uint16_t AMethod) {
    return PlacardIndexRequest(AMethod, APlan, ARequest);
  };
}
// The kind and then whatever APush adds.
std::function<std::unique_ptr<TTesselRemoteRequest>(const TGUID&, std::uint16_t)>
RawOf(std::function<void(TTesselRemoteParamsQueue&)> APush) {
  // APush fills the queue from the kind on, so a row can stop at any point or push a wrong type. A
  // row that pushes nothing leaves even the kind out, and the handler then answers with the
  // message of the content path.
  return [APush](const TGUID& APlan, std::uint16_t AMethod) {
    auto Request = DocumentRequest(AMethod, APlan);
    APush(Request->ParamsQueue());
    return Request;
  };
}

// The message names the formats file, whose path comes from the test's setup, so it cannot be a
// literal in the table.
UString MissingFormat() {
  return Format(u"Kein f\u00FCr PLACARD ausgewiesenes HTML-Format in Datei \"%s\" gefunden.",
                {SampleFormatsFile()});
}

std::vector<TFailureCase> FailureCases() {
  // A percent sign must be followed by two hex digits, and mi are none. In the user name this
  // counts as a failed login, 900, whereas the same kind of error in the object key two lines down
  // (one character left after the sign) is a wrong parameter, 903.
  TVELPlacardContentRequest Escaped = Content(1, 4, u"ad%min", u"Geheim", u"5a");
  TVELPlacardContentRequest BadKey = Content(2, 4, u"admin", u"Geheim", u"5%a");
  TVELPlacardContentRequest NoDate = Content(2, 4, u"admin", u"Geheim", u"5a");
  // Infinity passes as a double through the queue but stands for no calendar day, so the handler
  // has to reject it before it computes a period.
  NoDate.Period.EndDate = std::numeric_limits<double>::infinity();
  // The first five rows expect one and the same text: a wrong password, an unknown or disabled
  // user, a disabled tenant and a broken escape look alike to the caller. Keep them equal, or the
  // answer tells which accounts exist. A 901 in contrast means that the login was accepted and a
  // right is missing.
  return {
      {"wrong password", ContentOf(Content(2, 4, u"anna", u"falsch", u"5a")), u"900 Unauthorized",
       u"Wrong username or password!"},
      {"unknown user", ContentOf(Content(3, 8, u"niemand", u"x")), u"900 Unauthorized",
       u"Wrong username or password!"},
      {"disabled user", ContentOf(Content(2, 4, u"aus", u"pw-aus", u"5a")), u"900 Unauthorized",
       u"Wrong username or password!"},
      {"user of a disabled tenant", ContentOf(Content(2, 4, u"mandant", u"pw-m", u"5a")),
       u"900 Unauthorized", u"Wrong username or password!"},
      {"broken escape in a credential", ContentOf(Escaped), u"900 Unauthorized",
       u"Wrong username or password!"},
      {"index, no export right", IndexOf(Index(1, 4, u"noexport", u"pw")), u"901 Forbidden",
       u"GeIndexPage: User access denied."},
      {"index, XML without the XML right", IndexOf(Index(2, 4, u"htmlonly", u"pw")),
       u"901 Forbidden", u"GeIndexPage: User access denied."},
      {"index not shown to the account", IndexOf(Index(1, 5, u"gast", u"")), u"901 Forbidden",
       u"GetIndexPage: User \"gast\" access denied."},
      {"content, no access", ContentOf(Content(1, 4, u"nobody", u"pw-no", u"5a")),
       u"901 Forbidden", u"GetContentPage: User access denied."},
      {"content, no export right", ContentOf(Content(2, 4, u"noexport", u"pw", u"5a")),
       u"901 Forbidden", u"GetContentPage: User access denied."},
      {"JSON, no access", ContentOf(Content(3, 10, u"nobody", u"pw-no")), u"901 Forbidden",
       u"GetContentPage: User access denied."},
      {"JSON, type not allowed", ContentOf(Content(3, 4, u"anna", u"pw-anna", u"5a")),
       u"901 Forbidden", u"User acess denied."},
      {"JSON, teacher without a plan object", ContentOf(Content(3, 10, u"ohneplan", u"pw")),
       u"904 Unmatched account", u"No matching user object in plan!"},
      {"object key matches nothing", ContentOf(Content(1, 4, u"admin", u"Geheim", u"9z")),
       u"902 Not found", u"Object \"9z\"not found."},
      {"JSON object key matches nothing", ContentOf(Content(3, 5, u"admin", u"Geheim", u"XYZ")),
       u"902 Not found", u"Object \"XYZ\"not found."},
      {"timetable without object", ContentOf(Content(1, 4, u"admin", u"Geheim")),
       u"902 Not found", u"Kein Plan \"\" gefunden."},
      {"list without HTML format", ContentOf(Content(1, 10, u"admin", u"Geheim")),
       u"902 Not found", MissingFormat()},
      {"index of another type", IndexOf(Index(1, 8, u"admin", u"Geheim")),
       u"903 Wrong parameter", u"GetIndexPage: Wrong parameter!"},
      {"content of another type", ContentOf(Content(1, 9, u"admin", u"Geheim")),
       u"903 Wrong parameter", u"GetContentPage: Wrong or missing parameter!"},
      {"content of an unknown format", ContentOf(Content(7, 4, u"admin", u"Geheim", u"5a")),
       u"903 Wrong parameter", u"GetContentPage: Wrong or missing parameter!"},
      {"broken escape in the object key", ContentOf(BadKey), u"903 Wrong parameter",
       u"GetContentPage: Wrong or missing parameter!"},
      {"impossible date", ContentOf(NoDate), u"903 Wrong parameter",
       u"GetContentPage: Wrong or missing parameter!"},
      {"content without its parameters",
       RawOf([](TTesselRemoteParamsQueue& Q) {
         Q.PushString(u"GetContentPage");
         // The queue ends after this byte, before any credentials. The answer is 903 and not 900,
         // so incomplete parameters are refused before an account is looked at.
         Q.PushByte(2);
       }),
       u"903 Wrong parameter", u"GetContentPage: Wrong or missing parameter!"},
      {"index with a mistyped parameter",
       RawOf([](TTesselRemoteParamsQueue& Q) {
         // The kind is read before the bad parameter, which is why this refusal carries the text
         // of the index path and not that of the content path.
         Q.PushString(u"GetIndexPage");
         Q.PushByte(2);
         Q.PushByte(4);
         // The date is sent as a String where the queue should hold another type. The handler must
         // turn the mismatch into a status page, not into an error of the call.
         Q.PushString(u"20270201");
       }),
       u"903 Wrong parameter", u"GetIndexPage: Wrong parameter!"},
      {"no parameters at all", RawOf([](TTesselRemoteParamsQueue&) {}), u"903 Wrong parameter",
       u"GetContentPage: Wrong or missing parameter!"},
  };
}

TEST_F(PlacardTest, EveryRefusalIsOneStatusPageOnBothMethods) {
  for (const std::uint16_t Method : {5, 6}) {
    for (const TFailureCase& Case : FailureCases()) {
      // Name and method go into the trace, since all cases share the checks below and a failure
      // would not show which row it came from.
      SCOPED_TRACE(std::string(Case.Name) + ", method " + std::to_string(Method));
      TTesselRemoteResponse Response;
      // A refusal is a normal answer for the transport: the call returns rrOk and the error code
      // is 0. Clients therefore recognise a refusal by the text of the page alone.
      ASSERT_EQ(Admin.Client.Call(*Case.Request(S.PlanID, Method), Response),
                TTesselRemoteReply::rrOk);
      EXPECT_EQ(Response.ErrorCode(), 0);
      // Asserted before the pop, so that an empty queue ends the test here and is not read from.
      ASSERT_EQ(Response.ParamsQueue().Size(), 1);
      EXPECT_EQ(ToUtf8(Response.ParamsQueue().PopString()),
                ToUtf8(StatusPage(Case.Status, Case.Message)));
    }
  }
  // The connection stayed usable throughout.
  EXPECT_EQ(Admin.Client.Ping(), TTesselRemoteReply::rrOk);
}

TEST_F(PlacardTest, TheKnownVersionAnswersNotModifiedBeforeAnyAccountCheck) {
  const UString Version = S.FileVersionText();
  // These credentials would bring 900 by themselves. A 304 in their place shows that the version
  // is compared first.
  TVELPlacardContentRequest JSON = Content(3, 8, u"niemand", u"falsch");
  JSON.KnownVersion = Version;
  TVELPlacardContentRequest Page = Content(1, 4, u"niemand", u"falsch", u"5a");
  Page.KnownVersion = Version;
  TVELPlacardIndexRequest IndexPage = Index(2, 4, u"niemand", u"falsch");
  IndexPage.KnownVersion = Version;
  // The complete answer is compared: 304 is this bare text, without the HTML page that wraps the
  // other statuses.
  EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, JSON)), "304 Not Modified");
  EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Page, 5)), "304 Not Modified");
  EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, IndexPage)), "304 Not Modified");
  // Another version is no match.
  JSON.KnownVersion = Version + u"0";
  // One character was appended, so a comparison by prefix would still match. The request now goes
  // on to the account check and fails there.
  EXPECT_EQ(StatusLine(Ask(Admin.Client, S.PlanID, JSON)), "900 Unauthorized");
}

} // namespace
} // namespace velora::placardtest
