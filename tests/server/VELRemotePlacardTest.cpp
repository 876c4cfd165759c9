#include "server/VELRemotePlacard.h"

#include "model/VELNachschlagen.h"

#include <gtest/gtest.h>

#include <string>

namespace velora {
namespace {

std::string U8(UStringView AText) { return ToUtf8(AText); }

TEST(VELRemotePlacardTest, StatusPageStartsWithItsStatusLineAndAnEmptyLine) {
  const std::string Page = U8(BuildStatusPage(u"902 Not found", u"Plan <x> fehlt", u"m.css"));
  EXPECT_EQ(Page, "902 Not found\r\n\r\n<html><head><title>Velora SERVER</title>"
                  "<link rel=\"stylesheet\" type=\"text/css\"  href=\"m.css\"></head><body>"
                  "<div class=\"message\"><h1>Velora SERVER</h1><h2>" +
                      U8(GetServerVersionText()) +
                      "</h2>Plan &lt;x&gt; fehlt <br></div></body></html>");
}

TEST(VELRemotePlacardTest, FileInfoPageNamesCaptionAndFile) {
  const std::string Page = U8(BuildFileInfoPage(u".hfm file:", u"/srv/a&b.hfm", u"m.css"));
  EXPECT_EQ(Page, "<html><head><title>Velora SERVER</title>"
                  "<link rel=\"stylesheet\" type=\"text/css\"  href=\"m.css\"></head><body>"
                  "<div class=\"message\"><h1>Velora SERVER</h1><h2>" +
                      U8(GetVersionText()) +
                      "</h2>.hfm file: <br>/srv/a&amp;b.hfm <br></div></body></html>");
}

TEST(VELRemotePlacardTest, DiagnosticPageShowsEveryFieldAndEscapesTheRequestsTexts) {
  TVELDiagnosticPageData D;
  D.Title = u"Index";
  D.Format = TVELRemotePlacardContent::ctJSON;
  D.RequestType = TVELPlacardRequestType::rtContent;
  D.Identifier = u"5\"a";
  D.StartDay = -999;
  D.StartDate = 46000;
  D.EndDate = 46006.5;
  D.UserName = u"a<b";
  D.PlanGUID = StringToGUID(u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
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
  ASSERT_GE(Page.size(), Body.size());
  EXPECT_EQ(Page.substr(Page.size() - Body.size()), Body);
  EXPECT_EQ(Page.rfind("<html><head><title>Index</title>", 0), 0u);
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
