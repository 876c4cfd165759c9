// The calendar page: one row per public calendar entry with its month, span
// and text, the no-entries box, the footer row, the hidden navigation.
#include "HtmlListTestSupport.h"
#include "TestClock.h"
#include "support/ScopedEnvironment.h"

#include "model/VELKalender.h"
#include "model/VELPlan.h"
#include "model/VELSchluessel.h"
#include "publishing/VELHtmlKalenderExport.h"
#include "publishing/VELHtmlListenformate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velora {
namespace {

using namespace listtest;
using namespace jsontest;
using ::testing::HasSubstr;

// Turns the exporter's UTF-16 text into UTF-8 bytes, which is why expected strings below spell
// umlauts as byte pairs such as \xC3\xA4.
std::string U8(UStringView AText) {
  return ToUtf8(AText);
}

// Bodies are compared as whole strings, so each CRLF and attribute counts. The two divs and the
// table opened here are closed by TableClosing, with the rows in between.
const std::string TableOpening = "<div class=\"row calendar\">\r\n"
                                 "<div class=\"col-xs-12 col-sm-10 col-lg-8\">\r\n"
                                 "<table class=\"table calendar-table\">\r\n";
const std::string TableClosing = "</table>\r\n</div>\r\n</div>\r\n";
// The time stamp is literal text and matches only while the export context runs on a clock fixed
// at TestMorningUtc.
const std::string FooterRow =
    "<div class=\"row copyright\">\r\n"
    "<div class=\"col-xs-12 col-sm-12 col-lg-12\">03-02-2027 10:15 | <a "
    "href=\"https://www.haldensystems.example/\"  target=_blank>CREATED BY Velora</a></div>\r\n"
    "</div>\r\n";

// A case fills School's plan, calls Export() to get a configured exporter, runs CreateHTTPList and
// compares Body() with strings built from the constants above and Row().
class VELHtmlKalenderExportTest : public ::testing::Test {
protected:
  VELHtmlKalenderExportTest() { formattables::RegisterFormatClasses(); }

  // Each call replaces the exporter in Gen, so a reference from an earlier call dangles
  // afterwards.
  THtmlKalenderExport& Export() {
    Gen = std::make_unique<THtmlKalenderExport>(School.Plan(), Context);
    Gen->SetAppName(u"PL");
    Gen->SetHTMLFormat(Formats.Snapshot(), &Format);
    return *Gen;
  }
  // Dereferences Gen, so Export() must have run first. HtmlText is the generated body alone, while
  // HtmlPage is the full page with the navigation.
  std::string Body() const { return U8(Gen->HtmlText().Text()); }
  // A public entry from 9:00 to 12:00 on the day.
  TVELKalendereintrag* Entry(TVELDate ADay, UStringView ADisplay,
                             TVELVisibility AVisibility = TVELVisibility::velPublic) {
    TVELKalendereintrag* const E =
        School.B.CalendarEntry(At(ADay, u"09:00"), At(ADay, u"12:00"), false, false, AVisibility);
    E->SetAnzeige(ADisplay);
    return E;
  }
  // Inserts its arguments verbatim: callers pass the complete tr tag, with or without a class, and
  // text that is already HTML-escaped.
  static std::string Row(const std::string& AOpening, const std::string& AMonth,
                         const std::string& ASpan, const std::string& AText) {
    return AOpening + "\r\n<td><div class=\"calendar-month\">" + AMonth +
           "</div></td>\r\n<td><div class=\"calendar-day\">" + ASpan +
           "</div></td>\r\n<td><div class=\"calendar-event-text\">" + AText +
           "</div></td>\r\n</tr>\r\n";
  }

  // No page a case leaves holds a placeholder.
  void TearDown() override {
    // Gen stays null in a case that builds its own exporter, and the check is then skipped.
    if (Gen != nullptr) {
      pagetest::ExpectNoPlaceholders(Gen->HtmlPage().Text());
    }
  }

  // Declaration order matters: Context is built from Clock and Format refers into Formats.
  // Destruction runs in reverse, so Gen goes before the plan, context and formats it was given.
  TSchool School;
  TTestClock Clock{TestMorningUtc};
  TVELExportContext Context = ListContext(Clock);
  TFormats Formats;
  TVELHtmlKalenderExportformat& Format = Formats.Add<TVELHtmlKalenderExportformat>();
  std::unique_ptr<THtmlKalenderExport> Gen;
};

TEST_F(VELHtmlKalenderExportTest, OnlyMembersOnlyEntriesGiveTheNoEntriesBox) {
  // The plan is not empty here, yet its one entry is not public. The table is still written,
  // without rows, and the box follows it.
  Entry(Ymd(2027, 2, 3), u"Konferenz", TVELVisibility::velMembersOnly);
  THtmlKalenderExport& E = Export();
  E.CreateHTTPList(u"");
  EXPECT_EQ(Body(), TableOpening + TableClosing +
                        "<div class=\"row\">\r\n<div class=\"col-xs-12 col-sm-12 col-lg-12\">\r\n"
                        "<div class=\"callout callout-info\">\r\n"
                        "Es liegen keine Eintr\xC3\xA4ge vor.\r\n</div>\r\n</div>\r\n</div>\r\n" +
                        FooterRow);
  // The calendar has no neighbours: every button is hidden.
  EXPECT_THAT(U8(E.HtmlPage().Text()),
              HasSubstr("<nav>visibility:hidden||visibility:hidden||visibility:hidden|</nav>"));
}

// Every public entry in the calendar's order, also of past years; the
// category's code is the row's class; display text and description are
// joined by ": " only when both are there.
TEST_F(VELHtmlKalenderExportTest, ARowPerPublicEntry) {
  TVELPlan& Plan = School.Plan();
  TVELKalendereintrag* const Trip = Entry(Ymd(2027, 3, 9), u"Fahrt");
  TStringList Lines;
  Lines.Add(u"Bus um 8");
  Lines.Add(u"R\u00FCckkehr <16 Uhr>");
  Trip->SetBeschreibung(Lines);
  Trip->SetKategorie(AddKey<TVELKalendereintragKategorie>(Plan, u"EX"));
  // With an empty display text the description stands alone, so the cell reads "Klausur" with no
  // leading ": ".
  TVELKalendereintrag* const Exam = Entry(Ymd(2027, 2, 3), u"");
  TStringList Description;
  Description.Add(u"Klausur");
  Exam->SetBeschreibung(Description);
  Exam->SetKategorie(AddKey<TVELKalendereintragKategorie>(Plan, u"A&B"));
  // Has neither category nor description: the row gets a plain tr tag and the text no ": ". Added
  // third but dated 2019, it must come out first after SortLists.
  Entry(Ymd(2019, 5, 20), u"Jubil\u00E4um");
  // Falls between the February and March rows, so a missing visibility filter would show up as an
  // extra row there.
  Entry(Ymd(2027, 2, 4), u"Intern", TVELVisibility::velMembersOnly);
  Plan.SortLists();

  THtmlKalenderExport& E = Export();
  E.CreateHTTPList(u"");
  // Description lines are joined by CRLF, and both text and class are escaped, A&B becoming
  // A&amp;B. The literal "R\xC3\xBC" "ckkehr" is split because c is a hex digit and would
  // otherwise be read as part of the escape.
  EXPECT_EQ(Body(),
            TableOpening +
                Row("<tr>", "2019-Mai", "20.05. Mo 09:00-12:00", "Jubil\xC3\xA4um") +
                Row("<tr class=\"A&amp;B\">", "2027-Feb", "03.02. Mi 09:00-12:00", "Klausur") +
                Row("<tr class=\"EX\">", "2027-Mrz", "09.03. Di 09:00-12:00",
                    "Fahrt: Bus um 8\r\nR\xC3\xBC" "ckkehr &lt;16 Uhr&gt;") +
                TableClosing + FooterRow);
  KeepPage("calendar.html", E.HtmlPage().Text());
}

TEST_F(VELHtmlKalenderExportTest, AMissingTemplateOrNoFormat) {
  // A fresh folder without templates makes the lookup of the main template fail.
  TTempFolder Empty;
  const TVELExportContext Other = ListContext(Clock, Empty.Path());
  THtmlKalenderExport E(School.Plan(), Other);
  // Without a format set, the call leaves the page empty and writes no error text either.
  E.CreateHTTPList(u"");
  EXPECT_EQ(E.HtmlPage().Count(), 0);
  E.SetHTMLFormat(Formats.Snapshot(), &Format);
  E.CreateHTTPList(u"");
  // Once a format is set, the missing template is reported as the page's only content, and the
  // body stays empty.
  EXPECT_EQ(U8(E.HtmlPage().Text()), "Velora 6 Server: Datei \"" + Empty.Path() +
                                         "/HTML/velora.content.main.html\" nicht gefunden.\r\n");
  EXPECT_EQ(E.HtmlText().Count(), 0);
}

TEST_F(VELHtmlKalenderExportTest, TheFontPlaceholdersAreRemoved) {
  THtmlKalenderExport& E = Export();
  E.CSSText().Add(u"h1 { font: %HEADERFONTSIZE%pt %HeaderFont%; } p { %DEFAULTFONT% "
                  u"%DEFAULTFONTSIZE% %REMARKFONT% %REMARKFONTSIZE% %DETAILSFONT% }");
  E.ReplaceCSSPlaceholders();
  // Six placeholders give way to nothing while the spaces around them stay, hence the five spaces
  // after the second brace. %HeaderFont% goes despite its mixed case, whereas %DETAILSFONT% is
  // left as it is.
  EXPECT_EQ(E.CSSText()[0], u"h1 { font: pt ; } p {     %DETAILSFONT% }");
  EXPECT_FALSE(E.ExportToFiles(School.Plan()));
}

} // namespace
} // namespace velora
