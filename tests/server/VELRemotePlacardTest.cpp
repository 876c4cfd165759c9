/*
 * Compares the HTML pages built for statuses, files and diagnostics with their expected text, and
 * checks the numbers and names of the enumeration values that travel as bytes. The page tests pass
 * UTF-16 input to a builder, convert the result to UTF-8 and compare it whole, by its tail or by
 * fragments. Version texts and dates in the expected pages come from functions called at run time,
 * so a new version or another date format does not break the comparison. The tests share no state
 * and can run in any order.
 */
#include "server/VELRemotePlacard.h"

#include "model/VELNachschlagen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

namespace velora {
namespace {

std::string U8(UStringView AText) { return ToUtf8(AText); }

TEST(VELRemotePlacardTest, StatusPageStartsWithItsStatusLineAndAnEmptyLine) {
  // The status line is separated from the page by two CR LF pairs, and the angle brackets around x
  // must arrive as entities. The comparison is exact, so even the two spaces before href count.
  const std::string Page = U8(BuildStatusPage(u"902 Not found", u"Plan <x> fehlt", u"m.css"));
  EXPECT_EQ(Page, "902 Not found\r\n\r\n<html><head><title>Velora SERVER</title>"
                  "<link rel=\"stylesheet\" type=\"text/css\"  href=\"m.css\"></head><body>"
                  "<div class=\"message\"><h1>Velora SERVER</h1><h2>" +
                      U8(GetServerVersionText()) +
                      "</h2>Plan &lt;x&gt; fehlt <br></div></body></html>");
}

TEST(VELRemotePlacardTest, FileInfoPageNamesCaptionAndFile) {
  // Unlike the status page, this one has no status line in front and shows GetVersionText instead
  // of GetServerVersionText.
  const std::string Page = U8(BuildFileInfoPage(u".hfm file:", u"/srv/a&b.hfm", u"m.css"));
  EXPECT_EQ(Page, "<html><head><title>Velora SERVER</title>"
                  "<link rel=\"stylesheet\" type=\"text/css\"  href=\"m.css\"></head><body>"
                  "<div class=\"message\"><h1>Velora SERVER</h1><h2>" +
                      U8(GetVersionText()) +
                      "</h2>.hfm file: <br>/srv/a&amp;b.hfm <br></div></body></html>");
}

TEST(VELRemotePlacardTest, DiagnosticPageShowsEveryFieldAndEscapesTheRequestsTexts) {
  // Each field gets a value of its own, so a field printed in another one's place changes the text
  // and is noticed.
  TVELDiagnosticPageData D;
  D.Title = u"Index";
  D.Format = TVELRemotePlacardContent::ctJSON;
  D.RequestType = TVELPlacardRequestType::rtContent;
  D.Identifier = u"5\"a";
  D.StartDay = -999;
  D.StartDate = 46000;
  // Dates are day counts with the time of day as the fraction, so .5 means noon.
  D.EndDate = 46006.5;
  D.UserName = u"a<b";
  D.PlanGUID = StringToGUID(u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  // ExtraText goes into the page as it is, tags included, while Identifier and UserName are
  // escaped by the builder. Whoever fills ExtraText has to escape its variable parts beforehand.
  D.ExtraText = u"<p>x</p>";
  D.IndexType = TVELRemotePlacardContentType::ctTagesvertretungenNachKlassen;
  D.DetailType = TVELRemotePlacardContentType::cxmlChanges;
  const std::string Page = U8(BuildDiagnosticPage(D, u"m.css"));
  const std::string Body =
      "<h1>Index</h1>Version: " + U8(GetServerVersionText()) +
      " <br>Content: ctJSON <br>Request-Typ: rtContent <br>"
      "Index-Typ: ctTagesvertretungenNachKlassen <br>Content-Typ: cxmlChanges <br>"
      "Identifier: 5&quot;a <br>StartDay: -999 <br>StartDate: " +
      U8(DateTimeToStr(46000)) + " <br>EndDate: " + U8(DateTimeToStr(46006.5)) +
      " <br>Username: a&lt;b <br>GUID: {01234567-89AB-CDEF-0123-456789ABCDEF} <br>"
      "<p>x</p></div></body></html>";
  // With a page shorter than Body the unsigned subtraction below would wrap around and substr
  // would throw, so the test ends here in that case.
  ASSERT_GE(Page.size(), Body.size());
  EXPECT_EQ(Page.substr(Page.size() - Body.size()), Body);
  // Searching backwards from position 0 can match only at the start, which makes this a
  // starts-with check.
  EXPECT_EQ(Page.rfind("<html><head><title>Index</title>", 0), 0u);
}

// Every value of the three enumerations: its wire value and its name.
TEST(VELRemotePlacardTest, EveryWireValueHasItsName) {
  // The position in each array is the wire value: ctXML stands at index 2, so byte 2 must give
  // that name. A new name therefore belongs at its number, not simply at the end.
  const char* const Contents[] = {"ctNative", "ctHTML", "ctXML", "ctJSON"};
  const char* const ContentTypes[] = {"ctDefault",
                                      "ctNativeContent",
                                      "ctLogin",
                                      "ctIndex",
                                      "ctClass",
                                      "ctTeacher",
                                      "ctSubject",
                                      "ctRoom",
                                      "ctStudent",
                                      "ctSupervisions",
                                      "ctTagesvertretungenNachStunden",
                                      "ctTagesvertretungenNachKlassen",
                                      "ctTagesvertretungenNachLehrern",
                                      "ctKlassenvertretungen",
                                      "ctLehrervertretungen",
                                      "ctVertretungslehrer",
                                      "ctKalender",
                                      "cxmlLessons",
                                      "cxmlCalEvents",
                                      "cxmlAbsences",
                                      "cxmlModified",
                                      "cxmlChanges"};
  const char* const RequestTypes[] = {"rtLogin", "rtHome", "rtIndex", "rtContent"};
  // The count constants must agree with the arrays. A value added to an enumeration without its
  // name here stops the test before the loops run.
  ASSERT_EQ(std::size(Contents), static_cast<std::size_t>(VELRemotePlacardContentCount));
  ASSERT_EQ(std::size(ContentTypes), static_cast<std::size_t>(VELRemotePlacardContentTypeCount));
  ASSERT_EQ(std::size(RequestTypes), static_cast<std::size_t>(VELPlacardRequestTypeCount));
  for (std::uint8_t V = 0; V < std::size(Contents); ++V) {
    EXPECT_EQ(U8(RemotePlacardContentName(static_cast<TVELRemotePlacardContent>(V))), Contents[V]);
  }
  for (std::uint8_t V = 0; V < std::size(ContentTypes); ++V) {
    EXPECT_EQ(U8(RemotePlacardContentTypeName(static_cast<TVELRemotePlacardContentType>(V))),
              ContentTypes[V]);
  }
  for (std::uint8_t V = 0; V < std::size(RequestTypes); ++V) {
    EXPECT_EQ(U8(PlacardRequestTypeName(static_cast<TVELPlacardRequestType>(V))),
              RequestTypes[V]);
  }
  // The values the handler and the generators name.
  EXPECT_EQ(static_cast<int>(TVELRemotePlacardContent::ctJSON), 3);
  // The loops cast plain numbers and never mention an enumerator, so these lines tie the
  // enumerators themselves to their numbers. Counted from ctDefault at 0, ctVertretungslehrer is
  // the sixteenth name and has the value 15.
  EXPECT_EQ(static_cast<int>(TVELRemotePlacardContentType::ctVertretungslehrer), 15);
  EXPECT_EQ(static_cast<int>(TVELRemotePlacardContentType::cxmlChanges), 21);
  EXPECT_EQ(static_cast<int>(TVELPlacardRequestType::rtContent), 3);
}

// The texts of a request and of outside files reach the pages escaped, the
// status line plain.
TEST(VELRemotePlacardTest, PagesEscapeWhatTheyAreGiven) {
  // The message holds all five characters that HTML escapes: both quotes, both angle brackets and
  // the ampersand. The style sheet address is escaped too, because a bare double quote would end
  // the href attribute early.
  const std::string Status =
      U8(BuildStatusPage(u"902 Not found", u"Object \"<a&b>'\"not found.", u"m.css?a=1&b=\""));
  EXPECT_EQ(Status.rfind("902 Not found\r\n\r\n<html>", 0), 0u);
  EXPECT_NE(Status.find("href=\"m.css?a=1&amp;b=&quot;\""), std::string::npos);
  EXPECT_NE(Status.find("Object &quot;&lt;a&amp;b&gt;&#39;&quot;not found. <br>"),
            std::string::npos);
  const std::string Info = U8(BuildFileInfoPage(u".hfm file:", u"/srv/<x>.hfm", u"m.css"));
  EXPECT_NE(Info.find("/srv/&lt;x&gt;.hfm <br>"), std::string::npos);
}

TEST(VELRemotePlacardTest, NamesFollowTheWireValues) {
  EXPECT_EQ(U8(RemotePlacardContentName(TVELRemotePlacardContent::ctNative)), "ctNative");
  EXPECT_EQ(U8(RemotePlacardContentTypeName(TVELRemotePlacardContentType::ctKalender)),
            "ctKalender");
  EXPECT_EQ(static_cast<int>(TVELRemotePlacardContentType::ctKalender), 16);
  EXPECT_EQ(U8(RemotePlacardContentTypeName(TVELRemotePlacardContentType::cxmlModified)),
            "cxmlModified");
  EXPECT_EQ(U8(PlacardRequestTypeName(TVELPlacardRequestType::rtIndex)), "rtIndex");
  // A byte a peer sent that names no value.
  EXPECT_EQ(U8(RemotePlacardContentTypeName(static_cast<TVELRemotePlacardContentType>(40))), "40");
}

} // namespace
} // namespace velora
