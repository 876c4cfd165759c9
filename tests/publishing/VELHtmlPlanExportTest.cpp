// The timetable pages: the grid (side by side, stacked, carousel, units per
// row, messages, filler and blocked cells, supervisions), the index with its
// groups, the week bar, the links and the message for a day outside the
// period. The school is that of the JSON tests: plan week 1 begins on Monday
// 7 September 2026, the clock stands at Wednesday 3 February 2027, in plan
// week 22. Every whole page a case builds is kept under the build folder
// (VELORA_TEST_PAGES/plan-pages) to be opened in a browser.
#include "HtmlFormateTestSupport.h"
#include "PagePlaceholders.h"
#include "TestClock.h"
#include "VELJSONTestSupport.h"

#include "foundation/TesselHTML.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselStringList.h"
#include "model/VELAufsicht.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELSchueler.h"
#include "model/VELVertretung.h"
#include "model/VELZeitpraeferenz.h"
#include "model/VELZeitrahmen.h"
#include "publishing/VELHtmlPlanExport.h"
#include "publishing/VELHtmlStundenplanformate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace velora {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace jsontest;

// Page texts are UTF-16 while the expected texts are byte strings, so umlauts appear in them as
// UTF-8 bytes, such as C3 A4 for an a with dots.
std::string U8(UStringView AText) {
  return ToUtf8(AText);
}

const std::string TemplateRoot = std::string(VELORA_TEST_DATA) + "/html/base";

// Keeps a page under the build folder; no page holds a placeholder.
void KeepPage(const std::string& AName, UStringView AText) {
  // The check stands before the writing, but a failed expectation does not stop the function, so a
  // page with a leftover placeholder is still kept for inspection.
  pagetest::ExpectNoPlaceholders(AText);
  const std::filesystem::path Folder = std::filesystem::path(VELORA_TEST_PAGES) / "plan-pages";
  std::filesystem::create_directories(Folder);
  // Binary mode keeps the page's CR LF line ends as they are. An existing file of the same name is
  // overwritten, so each case needs its own names.
  std::ofstream(Folder / AName, std::ios::binary) << ToUtf8(AText);
}

// Opens the grid and the week bar to direct calls, so that a case can compare a piece of HTML
// without the page around it. The inherited constructors keep it interchangeable with the real
// exporter.
class TTestPlanExport : public THtmlPlanExport {
public:
  using THtmlPlanExport::AddScheduleGrid;
  using THtmlPlanExport::BuildWeekBar;
  using THtmlPlanExport::THtmlPlanExport;
  const std::vector<std::int32_t>& StartIndex() const { return FStartIndex; }
  // The writable form lets a case prepare the list that CreateHTTPSchedule is not there to set up
  // when BuildWeekBar is called directly.
  std::vector<std::int32_t>& StartIndex() { return FStartIndex; }
};

// Formats made in memory, handed out as the snapshot a request holds.
class TFormats {
public:
  TFormats() : FStorage(TVELHtmlExportformate::Create(UString())) {}

  // The format belongs to the storage and the reference stays good as long as the storage lives.
  // Call this only before the first Snapshot, which moves FStorage away and leaves it null.
  template <class T> T& Add() {
    TGUID ID;
    NewGuid(ID);
    auto* const Format = static_cast<T*>(T::StaticDataClass().Create(FStorage.get(), ID).release());
    FStorage->Formate().Add(Format);
    return *Format;
  }
  // The first call turns the storage into the snapshot, later calls hand out the same one. The
  // format objects stay where they are, so references from Add remain valid and a change made
  // through them shows in the next export.
  TVELHtmlExportformateSnapshot Snapshot() {
    if (FSnapshot == nullptr) {
      FSnapshot = TVELHtmlExportformateSnapshot(std::move(FStorage));
    }
    return FSnapshot;
  }

private:
  TTesselDataPtr<TVELHtmlExportformate> FStorage;
  TVELHtmlExportformateSnapshot FSnapshot;
};

// Small grids: Monday only, two rows at least, the subject alone in the
// cell, white cells.
void SmallGrid(TVELHtmlPlanExportformat& AFormat) {
  AFormat.Tagesachse().SetErsterTag(TTesselDayOfWeek::Monday);
  AFormat.Tagesachse().SetLetzterTag(TTesselDayOfWeek::Monday);
  // The positions are rows of the time frame: begin at row 1, go on to row 2 at least and to row 3
  // at most, depending on where the lessons end.
  AFormat.Zeitachse().SetPositionVon(1);
  AFormat.Zeitachse().SetPositionBisMin(2);
  AFormat.Zeitachse().SetPositionBisMax(3);
  AFormat.Zeitachse().SetFormat(TVELHtmlPlanZeitachsenFormat::zlfPos);
  TVELHtmlPlanTermininhalte& C = AFormat.Termin().Inhalte();
  // Every content is hidden and put at row 0, column 0. The cell is then one column wide, and a
  // case that moves a content knows exactly what widens it.
  for (TVELHtmlPlanTermininhalt* Item : std::initializer_list<TVELHtmlPlanTermininhalt*>{
           &C.Klasse(), &C.Lehrer(), &C.Raum(), &C.Fach(), &C.Woche(), &C.Veranstaltung(),
           &C.Block(), &C.Periode(), &C.Zeit(), &C.Titel(), &C.Bemerkung()}) {
    Item->SetSichtbar(false);
    Item->SetZeile(0);
    Item->SetSpalte(0);
  }
  C.Fach().SetSichtbar(true);
  // With the plan's colours off, a lesson cell has black text on white, which is what the constant
  // White expects.
  AFormat.Termin().SetFarbeAusPlan(false);
}

// Each case works on a fresh school, a fixed clock and two small formats, one for classes and one
// for teachers. Cases change the formats or the school, call Export or Grid and compare the text.
// Grid stops at the bare timetable rows, while Export hands over the generator for whole pages,
// indexes and links.
class VELHtmlPlanExportTest : public ::testing::Test {
protected:
  VELHtmlPlanExportTest() {
    // Both formats exist already at this point, as member initialisers run before the
    // constructor's body. They are created straight from their class and not by name.
    formattables::RegisterFormatClasses();
    SmallGrid(ClassFormat);
    SmallGrid(TeacherFormat);
    TeacherFormat.Aufsichten().SetSichtbar(true);
  }

  // Every call replaces Gen, so a reference from an earlier call is dead afterwards. The
  // application name ends up in the links: "PL" gives veloraPL.dll.
  TTestPlanExport& Export(const TVELHtmlPlanExportformat& AFormat, UStringView AppName = u"PL") {
    Gen = std::make_unique<TTestPlanExport>(School.Plan(), Context);
    Gen->SetAppName(UString(AppName));
    Gen->SetHttpLinks(true);
    Gen->SetVertretungsplaninfos(true);
    // The format passed in must belong to the snapshot, which here means that it was made by
    // Formats.Add.
    Gen->SetHTMLFormat(Formats.Snapshot(), &AFormat);
    return *Gen;
  }
  // The grid of the object for plan week AWeek (0: all weeks) around the
  // date, as text.
  std::string Grid(const TVELHtmlPlanExportformat& AFormat, TVELPlanobjekt& AnObject,
                   std::uint8_t AWeek, TVELDateTime ADate) {
    // A new exporter for each grid: its text starts empty, so the result holds this grid alone and
    // can be compared as a whole.
    TTestPlanExport& E = Export(AFormat);
    E.AddScheduleGrid(AnObject, AWeek, ADate);
    return U8(E.HtmlText().Text());
  }
  // A further weekly lesson of 5a in the first row on Monday.
  void SecondMondayLesson() {
    // The lesson falls into the same slot as the maths lesson M, so the cell of the first row has
    // two simultaneous entries.
    TVELVeranstaltung* const Biology =
        School.B.Event({.Subject = u"B", .Classes = {u"5a"}, .Teachers = {u"KLE"}});
    School.B.Lesson(*Biology, velMonday, 0);
  }
  // No page a case leaves holds a placeholder.
  void TearDown() override {
    // Gen is null in cases that never call Export or Grid. If a case built several exporters, the
    // last one is looked at here.
    if (Gen != nullptr) {
      pagetest::ExpectNoPlaceholders(Gen->HtmlPage().Text());
    }
  }

  // The order of the members matters: Context is built with Clock, and the two format references
  // are taken from Formats. Gen comes last so that it is destroyed before the plan, the context
  // and the formats it works with.
  TSchool School;
  TTestClock Clock{TestMorningUtc};
  TVELExportContext Context{TVELColors(),
                            TVELSiteInfo(),
                            Clock,
                            {u"Version 6.0.173.1", u"6.0.173", u"DE", u"6.0.173", u"DE"},
                            {FromUtf8(TemplateRoot)}};
  TFormats Formats;
  TVELHtmlKlassenEinzelplanExportformat& ClassFormat =
      Formats.Add<TVELHtmlKlassenEinzelplanExportformat>();
  TVELHtmlLehrerEinzelplanExportformat& TeacherFormat =
      Formats.Add<TVELHtmlLehrerEinzelplanExportformat>();
  std::unique_ptr<TTestPlanExport> Gen;
};

// --- Grid pieces ---------------------------------------------------------------------------------

// The header of a grid of Monday alone, spanning AColumns columns.
std::string Header(int AColumns, const std::string& ALabel = "Mo") {
  // The day's heading spans as many columns as the day has side by side, and the empty first cell
  // stands above the row headings. The label can change with the format, while the comment in
  // front of it stays "Mo".
  return "<thead>\r\n<tr>\r\n<!-- Row 0 Column 1 -->\r\n<th>\r\n&nbsp;\r\n</th>\r\n"
         "<!-- Mo -->\r\n<th colspan=\"" +
         std::to_string(AColumns) + "\">\r\n<div class=\"day\">\r\n" + ALabel +
         "\r\n</div>\r\n</th>\r\n</tr>\r\n</thead>\r\n";
}
const std::string Header1 = Header(1);

// ACounter counts the rows put out and AName is the frame's position shown to the reader; the two
// differ when a grid begins at a later row. ARowSpan needs its own leading blank, as it is set
// directly behind the class attribute.
std::string RowHead(int ACounter, const std::string& AName, const std::string& ARowSpan = "") {
  return "<tr scope=\"row\">\r\n<!-- Row " + std::to_string(ACounter) +
         " Col 1 -->\r\n<th class=\"first\"" + ARowSpan +
         ">\r\n<table class=\"first-table\">\r\n<tr>\r\n<th>\r\n<div class=\"position\">\r\n" +
         AName + "\r\n</div>\r\n</th>\r\n</tr>\r\n</table>\r\n</th>\r\n";
}

std::string Subject(const std::string& ACode) {
  return "<tr>\r\n<td>\r\n<div class=\"lesson-subject\">\r\n" + ACode +
         "\r\n</div>\r\n</td>\r\n"
         "</tr>\r\n";
}

// Begins with a blank because it is appended directly behind another attribute or the bare tag
// name.
const std::string White = " style=\" color:#000000; background:#FFFFFF;\"";
// The title gives the times of the first frame row. The stacked layout uses this line twice over:
// once around the whole cell and once around each lesson.
const std::string First = "<div class=\"event-container\" title=\"von 08:00 bis 08:45 Uhr\">\r\n";

// --- Grid goldens
// ---------------------------------------------------------------------------------

TEST_F(VELHtmlPlanExportTest, OneLessonAndAnEmptyRow) {
  // Row 2 has no lesson and appears only because the format asks for two rows. Its free cell holds
  // a non-breaking space and has neither colours nor a row span.
  const std::string Expected =
      Header1 + RowHead(1, "1") + "<!-- Mo 1 -->\r\n<td class=\"lastcol\"" + White +
      " rowspan=\"1\">\r\n" + First + "<table class=\"eventcell lastcol\">\r\n" + Subject("M") +
      "</table>\r\n</div>\r\n</td>\r\n</tr>\r\n" + RowHead(2, "2") +
      "<!-- Mo 2 -->\r\n<td class=\"lastcol\">\r\n&nbsp;\r\n</td>\r\n</tr>\r\n";
  EXPECT_EQ(Grid(ClassFormat, *School.B.Class(u"5a"), 0, Sep7), Expected);
}

TEST_F(VELHtmlPlanExportTest, SimultaneousLessonsByMode) {
  SecondMondayLesson();
  // A day two columns wide needs two free cells in a row without lessons, and only the last of
  // them is marked as the last column. With one cell per day, as in the stacked and carousel
  // layouts, a single free cell is enough.
  const std::string SecondRowTwoFree = RowHead(2, "2") +
                                       "<!-- Mo 2 -->\r\n<td>\r\n&nbsp;\r\n</td>\r\n"
                                       "<td class=\"lastcol\">\r\n&nbsp;\r\n</td>\r\n</tr>\r\n";
  const std::string SecondRowOneFree =
      RowHead(2, "2") + "<!-- Mo 2 -->\r\n<td class=\"lastcol\">\r\n&nbsp;\r\n</td>\r\n</tr>\r\n";
  struct TCase {
    std::int32_t Mode;
    std::string Expected;
  };
  // The cases differ in where the second lesson goes. Mode 0 widens the day, so the header spans
  // two columns; modes 2 and 3 keep one column and put both lessons inside the cell. The
  // carousel's number is 1 because each grid comes from a new exporter.
  const TCase Cases[] = {
      // Side by side: two cells, the second the last column; the day spans two.
      {0, Header(2) + RowHead(1, "1") + "<!-- Mo 1 -->\r\n<td" + White + " rowspan=\"1\">\r\n" +
              First + "<table class=\"eventcell\">\r\n" + Subject("M") +
              "</table>\r\n</div>\r\n</td>\r\n<td class=\"lastcol\"" + White +
              " rowspan=\"1\">\r\n" + First + "<table class=\"eventcell lastcol\">\r\n" +
              Subject("B") + "</table>\r\n</div>\r\n</td>\r\n</tr>\r\n" + SecondRowTwoFree},
      // Stacked in one cell.
      {2, Header1 + RowHead(1, "1") + "<!-- Mo 1 -->\r\n<td class=\"lastcol\"" + White + ">\r\n" +
              First + "<table style=\"width:100%; border:0\">\r\n" +
              "<tr>\r\n<td class=\"event\">\r\n" + First +
              "<table class=\"eventcell lastcol\">\r\n" + Subject("M") +
              "</table>\r\n</div>\r\n</td>\r\n</tr>\r\n" + "<tr>\r\n<td class=\"event\">\r\n" +
              First + "<table class=\"eventcell\">\r\n" + Subject("B") +
              "</table>\r\n</div>\r\n</td>\r\n</tr>\r\n</table>\r\n</div>\r\n</td>\r\n</tr>\r\n" +
              SecondRowOneFree},
      // A carousel of two items with two indicators.
      {3, Header1 + RowHead(1, "1") +
              "<!-- Mo 1 -->\r\n<td class=\"lastcol\" colspan=\"1\" rowspan=\"1\">\r\n"
              "<div  id=\"carousel1\" class=\"carousel slide\" style=\"height: 1.571em;\" "
              "data-ride=\"carousel\">\r\n<div class=\"carousel-inner\">\r\n"
              "<div class=\"item active\">\r\n" +
              First + "<table class=\"eventcell\">\r\n" + Subject("M") +
              "</table>\r\n</div>\r\n</div>\r\n<div class=\"item\">\r\n" + First +
              "<table class=\"eventcell\">\r\n" + Subject("B") +
              "</table>\r\n</div>\r\n</div>\r\n</div>\r\n<ol class=\"carousel-indicators\">\r\n"
              "<li data-target=\"#carousel1\" data-slide-to=\"0\" class=\"active\"></li>\r\n"
              "<li data-target=\"#carousel1\" data-slide-to=\"1\"></li>\r\n</ol>\r\n</div>\r\n"
              "</td>\r\n</tr>\r\n" +
              SecondRowOneFree},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Mode);
    // The mode is set on the shared format object, and the exporter that Grid builds next reads it
    // from there.
    ClassFormat.Termin().SetZeitgleiche(C.Mode);
    EXPECT_EQ(Grid(ClassFormat, *School.B.Class(u"5a"), 0, Sep7), C.Expected);
  }
}

TEST_F(VELHtmlPlanExportTest, TwoUnitsPerRow) {
  // Each frame row now becomes two table rows. Heading and lesson span both, and the comments
  // count units: the second frame row holds Mo 3 and Mo 4.
  School.B.Frame().SetEinheitenProStd(2);
  const std::string Expected =
      Header1 + RowHead(1, "1", " rowspan=\"2\"") + "<!-- Mo 1 -->\r\n<td class=\"lastcol\"" +
      White + " rowspan=\"2\">\r\n" + First + "<table class=\"eventcell lastcol\">\r\n" +
      Subject("M") + "</table>\r\n</div>\r\n</td>\r\n</tr>\r\n" +
      // The lesson's second unit: nothing but the comment.
      "<tr scope=\"row\">\r\n<!-- Mo 2 -->\r\n</tr>\r\n" + RowHead(2, "2", " rowspan=\"2\"") +
      "<!-- Mo 3 -->\r\n<td class=\"lastcol\">\r\n&nbsp;\r\n</td>\r\n</tr>\r\n"
      "<tr scope=\"row\">\r\n<!-- Mo 4 -->\r\n<td class=\"lastcol\">\r\n&nbsp;\r\n</td>\r\n"
      "</tr>\r\n";
  EXPECT_EQ(Grid(ClassFormat, *School.B.Class(u"5a"), 0, Sep7), Expected);
}

TEST_F(VELHtmlPlanExportTest, TheHeaderOfAPlanWeekShowsDates) {
  struct TCase {
    const char16_t* Pattern;
    std::string Label;
  };
  const TCase Cases[] = {{u"dd", "Mo 01.02.27"}, {u"dddd", "Montag 01.02.2027"}};
  // The short pattern goes with a two-digit year, the long one with four digits. The last case
  // leaves "dddd" in the format, and the check after the loop relies on it to get "Montag" without
  // a date.
  for (const TCase& C : Cases) {
    ClassFormat.Tagesachse().SetFormat(C.Pattern);
    EXPECT_THAT(Grid(ClassFormat, *School.B.Class(u"5a"), 22, Feb1), HasSubstr(Header(1, C.Label)));
  }
  // All weeks: the day's name.
  EXPECT_THAT(Grid(ClassFormat, *School.B.Class(u"5a"), 0, Feb1), HasSubstr(Header(1, "Montag")));
}

TEST_F(VELHtmlPlanExportTest, AMessageCellShowsItsTextAcrossTheCell) {
  // 08:50 to 09:35 is the second row of the frame, so the message is looked for in cell Mo 2 and
  // leaves the maths lesson in the first row alone.
  TVELMitteilung* const Message =
      School.Message(At(Feb1, u"08:50"), At(Feb1, u"09:35"), {School.B.Class(u"5a")});
  // The angle brackets make sure that a message text is escaped on its way into the page.
  Message->SetMitteilung(u"Ausflug <Zoo>");
  const std::string Page = Grid(ClassFormat, *School.B.Class(u"5a"), 22, Feb1);
  // A message has no state text, so no change row stands above its text.
  EXPECT_THAT(Page, HasSubstr("<!-- Mo 2 -->\r\n<td class=\"lastcol, message\" style=\" "
                              "color:#000000; background:#FFFF00;\" rowspan=\"1\">\r\n"
                              "<div class=\"event-container\" title=\"von 08:50 bis 09:35 Uhr\">"
                              "\r\n<table class=\"eventcell lastcol\">\r\n<tr>\r\n"
                              "<td colspan=\"1\" width=\"100%\">\r\nAusflug &lt;Zoo&gt;\r\n"
                              "</td>\r\n</tr>\r\n</table>\r\n</div>\r\n</td>\r\n</tr>\r\n"));
  // Without text the message shows the content grid like a lesson.
  Message->SetMitteilung(u"");
  EXPECT_THAT(Grid(ClassFormat, *School.B.Class(u"5a"), 22, Feb1),
              Not(HasSubstr("width=\"100%\">\r\nAusflug")));
}

// A room change: no colours of its own, and the change row spans the
// columns of every content, shown or not.
TEST_F(VELHtmlPlanExportTest, ARoomChangeCellHasItsChangeRow) {
  TVELRaumaenderung* const Change =
      School.B.Change<TVELRaumaenderung>(School.MathMonday, At(Feb1, u"08:00"), At(Feb1, u"08:45"),
                                         {School.B.Room(u"R3")}, {School.B.Room(u"R1")});
  Change->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  // The teacher stays hidden but now sits in column 2, so the content grid counts columns 0 to 2.
  // The change row therefore spans 3, although the subject is the only content shown.
  ClassFormat.Termin().Inhalte().Lehrer().SetSpalte(2);
  EXPECT_THAT(Grid(ClassFormat, *School.B.Class(u"5a"), 22, Feb1),
              HasSubstr("<!-- Mo 1 -->\r\n<td class=\"lastcol, roomchange\" rowspan=\"1\">\r\n" +
                        First +
                        "<table class=\"eventcell lastcol\">\r\n<tr>\r\n"
                        "<td style=\"background:#133C25\" colspan=\"3\" width=\"100%\">\r\n"
                        "<label style=\"color:#FFFFFF;\">\r\nRaum\xC3\xA4nderung\r\n</label>\r\n"
                        "</td>\r\n</tr>\r\n" +
                        Subject("M") + "</table>\r\n</div>\r\n</td>\r\n</tr>\r\n"));
}

TEST_F(VELHtmlPlanExportTest, FreeSlotsAreEmptyOrBlockedCells) {
  // The second lesson makes Monday two columns wide, so the free second row has a first cell and a
  // last one, which differ in their class.
  SecondMondayLesson();
  TVELZeitpraeferenz* const Blocked =
      AddTo<TVELZeitpraeferenz>(School.B.Class(u"5a")->Zeitpraeferenzen(), School.Plan());
  // Type 1 blocks the time. Together with the weekly repetition on Monday from 08:50 to 09:35 it
  // covers exactly the second row.
  Blocked->SetTyp(1);
  Blocked->SetReoccur(true);
  Blocked->SetWochenstart(velMonday);
  Blocked->SetWochenende(velMonday);
  Blocked->SetStart(Hm(u"08:50"));
  Blocked->SetEnde(Hm(u"09:35"));
  struct TCase {
    bool Shown;
    std::string First, Last;
  };
  const TCase Cases[] = {
      {false, "<td>\r\n&nbsp;\r\n</td>\r\n", "<td class=\"lastcol\">\r\n&nbsp;\r\n</td>\r\n"},
      {true, "<td class=\"blocked-cell\">\r\n<div class=\"blocked-text\">\r\n",
       "<td class=\"blocked-cell lastcol\">\r\n<div class=\"blocked-text\">\r\n"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Shown);
    // The blocked time is in the plan in both cases. Switched off, its cells must look like
    // ordinary free ones.
    ClassFormat.Termin().SetSperrungenSichtbar(C.Shown);
    const std::string Page = Grid(ClassFormat, *School.B.Class(u"5a"), 0, Sep7);
    const std::size_t Row2 = Page.find("<!-- Mo 2 -->\r\n");
    ASSERT_NE(Row2, std::string::npos);
    // 15 is the length of the comment searched for: 13 characters and the line end of two. What
    // remains begins with the first cell of the row.
    const std::string Cells = Page.substr(Row2 + 15);
    // Searching backwards from position 0 can match only at the very start, so this tests what the
    // text begins with.
    EXPECT_EQ(Cells.rfind(C.First, 0), 0u) << Cells;
    EXPECT_THAT(Cells, HasSubstr(C.Last));
  }
  // A preference of type 0 blocks nothing.
  Blocked->SetTyp(0);
  EXPECT_THAT(Grid(ClassFormat, *School.B.Class(u"5a"), 0, Sep7), Not(HasSubstr("blocked")));
}

TEST_F(VELHtmlPlanExportTest, ASupervisionIsShownOncePerPage) {
  struct TCase {
    const char16_t* Teacher;
    const char16_t* From;
    const char16_t* To;
    std::string Box;
    const char* After; // the box stands after this text
  };
  // The two boxes also differ in their text. 08:40 to 08:55 does not coincide with a break, so its
  // times are written out; 08:45 to 08:50 is exactly the break, and the area P is enough.
  const TCase Cases[] = {
      // Overlapping the first cell's window and the second's: in the first.
      {u"MUE", u"08:40", u"08:55", "<div class=\"super\">08:40-08:55 P</div>\r\n",
       "<td class=\"lastcol\" style"},
      // The break between the rows: in the empty cell of the second row.
      {u"SCH", u"08:45", u"08:50", "<div class=\"super\">P</div>\r\n",
       "<!-- Mo 2 -->\r\n<td class"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Teacher));
    // The supervisions pile up in the plan from case to case. Each case has its own teacher, so
    // the pages do not disturb each other, and MUE still has one for the check after the loop.
    School.B.Supervision(u"P", C.Teacher, velMonday, C.From, C.To);
    const std::string Page = Grid(TeacherFormat, *School.B.Teacher(C.Teacher), 0, Sep7);
    const std::size_t Box = Page.find(C.Box);
    ASSERT_NE(Box, std::string::npos) << Page;
    // The search goes on behind the box found, so a repetition in a later cell would show up here.
    EXPECT_EQ(Page.find("class=\"super\"", Box + C.Box.size()), std::string::npos);
    // If the cell's text were not on the page at all, find would give the largest possible number
    // and this check would fail too.
    EXPECT_LT(Page.find(C.After), Box);
  }
  // Class timetable formats show no supervisions.
  EXPECT_THAT(Grid(ClassFormat, *School.B.Teacher(u"MUE"), 0, Sep7), Not(HasSubstr("super")));
}

TEST_F(VELHtmlPlanExportTest, RowsOfTheGrid) {
  // From, Min and Max are positions in the frame and not numbers of rows. From 2 with Min and Max
  // 3 therefore gives two rows, the frame's second and third.
  struct TCase {
    const char* Label;
    std::int32_t From, Min, Max;
    const char16_t* Object;
    std::vector<std::string> Counters; // the row comments, in order
  };
  // The limits work together: the end of the last lesson is raised to Min and cut at Max, and the
  // frame itself is the final bound. Class 6a asks for five rows and gets the three that exist.
  const TCase Cases[] = {
      // 5a's lesson ends in the first row; two rows at least.
      {"at least", 1, 2, 3, u"5a", {"Row 1 ", "Row 2 "}},
      {"at most", 1, 1, 1, u"5a", {"Row 1 "}},
      // Without lessons: the least number of rows, no more than the frame has.
      {"no lessons", 1, 5, 10, u"6a", {"Row 1 ", "Row 2 ", "Row 3 "}},
      // From the second frame row: the counter still starts at 1.
      {"from row 2", 2, 3, 3, u"5a", {"Row 1 ", "Row 2 "}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    ClassFormat.Zeitachse().SetPositionVon(C.From);
    ClassFormat.Zeitachse().SetPositionBisMin(C.Min);
    ClassFormat.Zeitachse().SetPositionBisMax(C.Max);
    const std::string Page = Grid(ClassFormat, *School.B.Class(C.Object), 0, Sep7);
    std::vector<std::string> Counters;
    for (std::size_t At = Page.find("<!-- Row "); At != std::string::npos;
         At = Page.find("<!-- Row ", At + 1)) {
      // Row 0 is the header of the days and does not count as a row of the grid.
      if (Page.compare(At, 11, "<!-- Row 0 ") != 0) {
        // Skips the five characters that open the comment and takes six, such as "Row 1 " with its
        // blank. That fits counters of one digit, which is enough for a frame of three rows.
        Counters.push_back(Page.substr(At + 5, 6));
      }
    }
    EXPECT_EQ(Counters, C.Counters);
  }
  // The second row of a grid from row 2 is the frame's third.
  ClassFormat.Zeitachse().SetPositionVon(2);
  EXPECT_THAT(Grid(ClassFormat, *School.B.Class(u"5a"), 0, Sep7),
              HasSubstr("<!-- Row 2 Col 1 -->\r\n<th class=\"first\">\r\n<table "
                        "class=\"first-table\">\r\n<tr>\r\n<th>\r\n<div class=\"position\">"
                        "\r\n3\r\n"));
}

TEST_F(VELHtmlPlanExportTest, AClassWithAnIntegratedClassTakesItsRows) {
  // 5b's lesson ends in the second row; integrated into 5a.
  School.B.Class(u"5a")->SetIntegrierteKlasse(School.B.Class(u"5b"));
  // With a minimum of 1, the lesson of 5a alone would end the grid after its first row. A second
  // row can only come from the integrated class.
  ClassFormat.Zeitachse().SetPositionBisMin(1);
  ClassFormat.Tagesachse().SetLetzterTag(TTesselDayOfWeek::Tuesday);
  const std::string Page = Grid(ClassFormat, *School.B.Class(u"5a"), 0, Sep7);
  EXPECT_THAT(Page, HasSubstr("<!-- Row 2 Col 1 -->"));
  EXPECT_THAT(Page, HasSubstr("<div class=\"lesson-subject\">\r\nE\r\n"));
}

TEST_F(VELHtmlPlanExportTest, TheRowHeadingByTheTimeAxisFormat) {
  using enum TVELHtmlPlanZeitachsenFormat;
  // These are the cells of the small table inside the row heading. A format that combines position
  // and time puts two of them next to each other, which is why the cases below simply join the
  // strings.
  const std::string Position = "<th>\r\n<div class=\"position\">\r\n1\r\n</div>\r\n</th>\r\n";
  const std::string Start = "<th>\r\n08:00\r\n</th>\r\n";
  const std::string Span = "<th>\r\n08:00<br>08:45\r\n</th>\r\n";
  struct TCase {
    TVELHtmlPlanZeitachsenFormat Format;
    std::string Cells;
  };
  const TCase Cases[] = {
      {zlfPos, Position},
      {zlfAnfangszeit, Start},
      {zlfZeitraum, Span},
      {zlfPosAnfangszeit, Position + Start},
      {zlfPosZeitraum, Position + Span},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Format));
    ClassFormat.Zeitachse().SetFormat(C.Format);
    EXPECT_THAT(Grid(ClassFormat, *School.B.Class(u"5a"), 0, Sep7),
                HasSubstr("<table class=\"first-table\">\r\n<tr>\r\n" + C.Cells +
                          "</tr>\r\n</table>\r\n</th>\r\n<!-- Mo 1 -->"));
  }
}

// Positions from the formats file beyond any cell: the content is not shown
// and the grid stays small.
TEST_F(VELHtmlPlanExportTest, AContentFarOutsideTheCellIsNotShown) {
  TVELHtmlPlanTermininhalt& Teacher = ClassFormat.Termin().Inhalte().Lehrer();
  // The content is switched on, so that its absence from the page can only be due to its position.
  Teacher.SetSichtbar(true);
  // With the largest number, even counting the rows as position plus one would overflow. The
  // position has to be ruled out before anything is sized by it.
  Teacher.SetZeile(std::numeric_limits<std::int32_t>::max());
  Teacher.SetSpalte(std::numeric_limits<std::int32_t>::max());
  const std::string Page = Grid(ClassFormat, *School.B.Class(u"5a"), 0, Sep7);
  EXPECT_THAT(Page, HasSubstr("lesson-subject"));
  EXPECT_THAT(Page, Not(HasSubstr("lesson-teacher")));
  // The limit is far above the size of such a small grid but would be passed quickly if empty rows
  // or columns were filled up to the position.
  EXPECT_LT(Page.size(), 200000u);
}

TEST_F(VELHtmlPlanExportTest, TextsOfThePlanAreEscaped) {
  // Three texts that users enter are tested: the class code, the subject and the heading of the
  // index. Each contains characters with a meaning in HTML.
  TVELKlasse* const Class = School.B.Class(u"<b>&");
  TVELVeranstaltung* const Event =
      School.B.Event({.Subject = u"\"S\"", .Classes = {u"<b>&"}, .Teachers = {u"MUE"}});
  School.B.Lesson(*Event, velMonday, 0);
  ClassFormat.PlanIndex().SetÜberschriftText(u"Klassen <alle>");
  TTestPlanExport& E = Export(ClassFormat);
  E.SetContentType(TVELRemotePlacardContentType::ctClass);
  E.CreateHTTPIndex();
  const std::string Index = U8(E.HtmlPage().Text());
  EXPECT_THAT(Index, HasSubstr("<h1>\r\nKlassen &lt;alle&gt;\r\n</h1>"));
  EXPECT_THAT(Index, HasSubstr("\">&lt;b&gt;&amp;</a>"));
  E.SetStart(Feb1);
  // The schedule runs from Monday to Saturday, as adding 5 to a date moves it by five days. More
  // than one day makes it a week page.
  E.CreateHTTPSchedule(Class, Feb1, Feb1 + 5);
  const std::string Page = U8(E.HtmlPage().Text());
  EXPECT_THAT(Page, HasSubstr("<h1 class=\"timetable-caption\">\r\n&lt;b&gt;&amp;\r\n"));
  EXPECT_THAT(Page, HasSubstr("<div class=\"lesson-subject\">\r\n&quot;S&quot;\r\n"));
  // Looks through the whole page, so the code must be escaped in the links and in the title as
  // well, not just in the caption.
  EXPECT_THAT(Page, Not(HasSubstr("<b>")));
}

// --- Index -----------------------------------------------------------------------------------

TEST_F(VELHtmlPlanExportTest, IndexGroups) {
  // Same holds the expected answer for each object in turn: false means that the object opens a
  // new group, true that it joins the one before it.
  struct TCase {
    const char* Label;
    std::vector<TVELStammobjekt*> Objects;
    std::vector<bool> Same;
  };
  School.B.Class(u"5a")->SetStufe(5);
  School.B.Class(u"5b")->SetStufe(5);
  School.B.Class(u"6a")->SetStufe(6);
  // Classes are grouped by their level: 5, 5, 6 gives false, true, false. Teachers go by the first
  // letter of the code: ABC and AXY share the A, BCD starts the B. A room without a code opens a
  // group of its own.
  const TCase Cases[] = {
      {"classes",
       {School.B.Class(u"5a"), School.B.Class(u"5b"), School.B.Class(u"6a")},
       {false, true, false}},
      {"teachers",
       {School.B.Teacher(u"ABC"), School.B.Teacher(u"AXY"), School.B.Teacher(u"BCD")},
       {false, true, false}},
      {"rooms without code", {School.B.Room(u"R1"), School.B.Room(u"")}, {false, false}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    // The key is carried from call to call. Each object is compared with the group that its
    // predecessors left there, so the order of the objects matters.
    UString Key;
    for (std::size_t I = 0; I < C.Objects.size(); ++I) {
      EXPECT_EQ(THtmlPlanExport::IsSameIndexGroup(*C.Objects[I], Key), C.Same[I]) << I;
    }
  }
}

TEST_F(VELHtmlPlanExportTest, TheIndexPageListsTheObjectsInGroups) {
  School.B.Class(u"5a")->SetStufe(5);
  School.B.Class(u"5b")->SetStufe(5);
  School.B.Class(u"6a")->SetStufe(6);
  // Without this switch all classes would stand in one group. With the levels 5, 5 and 6 there are
  // two.
  ClassFormat.SetIndexGrouped(true);
  TTestPlanExport& E = Export(ClassFormat);
  E.SetContentType(TVELRemotePlacardContentType::ctClass);
  E.CreateHTTPIndex();
  const std::string Page = U8(E.HtmlPage().Text());
  KeepPage("class-index.html", E.HtmlPage().Text());
  std::size_t Groups = 0;
  for (std::size_t At = Page.find("<ul class=\"index-group\">"); At != std::string::npos;
       At = Page.find("<ul class=\"index-group\">", At + 1)) {
    ++Groups;
  }
  EXPECT_EQ(Groups, 2u);
  // Links carry the object's GUID in lower case, so the expected text is converted in the same
  // way.
  const std::string Id = U8(LowerCase(GetStammobjektGUIDText(*School.B.Class(u"5a"))));
  // The link's week is an offset from the current plan week, so 0 leads to the present week.
  EXPECT_THAT(Page, HasSubstr("<li class=\"Class\">\r\n<a href=\"veloraPL.dll?type=class&id=" + Id +
                              "&week=0\">5a</a>\r\n</li>\r\n"));
  EXPECT_THAT(Page, HasSubstr("</ul>\r\n</li>\r\n</ul>\r\n</p>\r\n<div class=\"row copyright\">"));

  // Students have no index: an empty list.
  E.SetContentType(TVELRemotePlacardContentType::ctStudent);
  // A student does exist in the plan, so the list is empty because of the content type and not for
  // lack of entries. The same exporter is used again and has to begin a new page.
  School.Student(u"S1", u"5a");
  E.CreateHTTPIndex();
  EXPECT_THAT(U8(E.HtmlPage().Text()),
              HasSubstr("<ul class=\"index\">\r\n</ul>\r\n</li>\r\n</ul>\r\n</p>\r\n"));
}

TEST_F(VELHtmlPlanExportTest, AnIndexWithoutGroupsIsOneGroupOfTheClassName) {
  TTestPlanExport& E = Export(ClassFormat);
  E.SetContentType(TVELRemotePlacardContentType::ctTeacher);
  E.CreateHTTPIndex();
  const std::string Page = U8(E.HtmlPage().Text());
  EXPECT_THAT(Page, HasSubstr("<ul class=\"index\">\r\n<li class=\"TVELLehrer\">\r\n"
                              "<ul class=\"index-group\">\r\n<li class=\"Teacher\">\r\n"));
  // The inner search finds the one group and the outer search starts just behind it, so a second
  // group would be noticed.
  EXPECT_EQ(Page.find("index-group", Page.find("index-group") + 1), std::string::npos);
}

// --- Week bar and links ------------------------------------------------------------------------

TEST_F(VELHtmlPlanExportTest, WeekButtonsByTodayAndSelection) {
  TTestPlanExport& E = Export(ClassFormat);
  // The bar is built directly here, without a page. The object that its links point to must
  // therefore be put into the selection by hand.
  E.Auswahl().Add(School.B.Class(u"5a"));
  // One entry is needed for the object with index 0. BuildWeekBar replaces the -1, as the last
  // check of the case shows.
  E.StartIndex().assign(1, -1);
  // 18 January 2027 is the Monday of plan week 20 and calendar week 3, so the first button is that
  // of week 3.
  E.SetStart(Ymd(2027, 1, 18));
  // Object 0 with plan week 21 selected, which is calendar week 4.
  E.BuildWeekBar(0, 21);
  const std::string Link =
      "veloraPL.dll?type=class&id=" + U8(LowerCase(GetStammobjektGUIDText(*School.B.Class(u"5a"))));
  ASSERT_GE(E.HtmlText().Count(), 4);
  EXPECT_EQ(U8(E.HtmlText()[0]), "Kalenderwochen: ");
  struct TCase {
    std::int32_t Line;
    std::string Expected;
  };
  // The caption is the calendar week, the link the distance to plan week 22: calendar week 3 is
  // plan week 20, and 20 - 22 = -2. Three styles tell apart an ordinary week, the selected one and
  // the current one.
  const TCase Cases[] = {
      {1, "<input class=\"week\" type=\"button\" value=\"3\" onClick=\"window.location.href='" +
              Link + "&week=-2'\">"},
      {2, "<input class=\"selweek\" type=\"button\" value=\"4\" "
          "onClick=\"window.location.href='" +
              Link + "&week=-1'\">"},
      {3, "<input class=\"thisweek\" type=\"button\" value=\"5\" "
          "onClick=\"window.location.href='" +
              Link + "&week=0'\">"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(U8(E.HtmlText()[C.Line]), C.Expected);
  }
  EXPECT_EQ(E.StartIndex()[0], 20);
}

TEST_F(VELHtmlPlanExportTest, PageLinksCarryTheWeekOffset) {
  TTestPlanExport& E = Export(ClassFormat);
  // The umlaut shows how the name is encoded in the link: as its two UTF-8 bytes, %C3%B6.
  E.SetUsername(u"J\u00F6rg");
  E.SetKey(u"k1");
  E.Auswahl().Add(School.B.Class(u"5a"));
  E.Auswahl().Add(School.B.Teacher(u"MUE"));
  E.Auswahl().Add(School.Student(u"S1", u"5a"));
  const auto Id = [](TVELStammobjekt* AnObject) {
    return U8(LowerCase(GetStammobjektGUIDText(*AnObject)));
  };
  struct TCase {
    std::int32_t Index;
    std::uint8_t Week;
    std::string Expected;
  };
  const std::string Base = "veloraPL.dll?username=J%C3%B6rg&key=k1&type=";
  // The offset is the plan week minus the current week 22: 20 gives -2, 25 gives 3 and 22 gives 0.
  // Week 0 stands for all weeks and leaves the parameter out. An index outside the three selected
  // objects, on either side, gives an empty link.
  const TCase Cases[] = {
      {0, 20, Base + "class&id=" + Id(School.B.Class(u"5a")) + "&week=-2"},
      {0, 25, Base + "class&id=" + Id(School.B.Class(u"5a")) + "&week=3"},
      {0, 0, Base + "class&id=" + Id(School.B.Class(u"5a"))},
      {1, 22, Base + "teacher&id=" + Id(School.B.Teacher(u"MUE")) + "&week=0"},
      {2, 0, Base + "student&id=" + Id(E.Auswahl().GetItem(2))},
      {3, 20, ""},
      {-1, 20, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Index);
    EXPECT_EQ(U8(E.GetPageLink(C.Index, C.Week)), C.Expected);
  }
  // File mode names.
  ClassFormat.SetFilePrefix(u"p_");
  // A file name is made of the prefix, a letter for the kind of object, its GUID and the week in
  // two digits. With week 0 the date takes the week's place, as in 20270201, and an index without
  // an object gives an empty name.
  EXPECT_EQ(U8(E.GetPageFileName(0, 3, 0)), "p_C_" + Id(School.B.Class(u"5a")) + "_03.html");
  EXPECT_EQ(U8(E.GetPageFileName(2, 0, Feb1)),
            "p_S_" + Id(E.Auswahl().GetItem(2)) + "_20270201.html");
  EXPECT_EQ(U8(E.GetPageFileName(5, 0, 0)), "");
}

// --- Whole pages -------------------------------------------------------------------------------

// Every row of every timetable table of the page spans the same number of
// columns, as a browser lays the table out: each cell takes the first column
// not held by a cell of a row above and holds its columns for its rows.
void ExpectRectangularTables(UStringView APage) {
  // The footer's link carries its target unquoted, which the foundation's
  // reader does not take; the tables are what is looked at here.
  TTesselHTMLDocument Document;
  Document.LoadFromString(ReplaceAll(APage, u"target=_blank", u""));
  // Walks the document with a stack of its own instead of recursion. Children are pushed before
  // the element is examined, so tables inside skipped elements are reached as well.
  std::vector<const TTesselAbstractHTMLElement*> Stack{&Document};
  std::size_t Tables = 0;
  while (!Stack.empty()) {
    const TTesselAbstractHTMLElement* const Element = Stack.back();
    Stack.pop_back();
    for (std::int32_t I = 0; I < Element->NodeCount(); ++I) {
      // Texts and comments are nodes too; the cast yields null for them and they are passed over.
      if (const auto* const Child =
              dynamic_cast<const TTesselAbstractHTMLElement*>(Element->GetNode(I))) {
        Stack.push_back(Child);
      }
    }
    const TTesselHTMLAttribute* const Class = Element->FindAttribute(u"class");
    // The inner tables of headings and lessons have other classes and are left out. Testing the
    // beginning of the value lets "timetable daytable" through as well.
    if (!SameText(Element->Name(), u"table") || Class == nullptr ||
        !Class->Value().starts_with(u"timetable")) {
      continue;
    }
    ++Tables;
    std::vector<const TTesselAbstractHTMLElement*> Rows;
    // Rows may be direct children of the table or stand in its head or body. They are gathered in
    // document order, which the counting of row spans below depends on.
    for (std::int32_t I = 0; I < Element->NodeCount(); ++I) {
      const auto* const Child =
          dynamic_cast<const TTesselAbstractHTMLElement*>(Element->GetNode(I));
      if (Child == nullptr) {
        continue;
      }
      if (SameText(Child->Name(), u"tr")) {
        Rows.push_back(Child);
      } else if (SameText(Child->Name(), u"thead") || SameText(Child->Name(), u"tbody")) {
        for (std::int32_t J = 0; J < Child->NodeCount(); ++J) {
          const auto* const Row =
              dynamic_cast<const TTesselAbstractHTMLElement*>(Child->GetNode(J));
          if (Row != nullptr && SameText(Row->Name(), u"tr")) {
            Rows.push_back(Row);
          }
        }
      }
    }
    // A header and at least one more row are required. A failure leaves only this function; the
    // case that called it goes on.
    ASSERT_GT(Rows.size(), 1u);
    std::vector<int> Held; // rows each column is still held for
    int Width = -1;
    // Plays through the browser's layout. If heading and lesson both span two rows, Held is 2, 2
    // in the first row and 1, 1 after it. The second row then needs no cells of its own and still
    // counts two columns.
    for (std::size_t R = 0; R < Rows.size(); ++R) {
      std::size_t Column = 0;
      for (std::int32_t J = 0; J < Rows[R]->NodeCount(); ++J) {
        const auto* const Cell =
            dynamic_cast<const TTesselAbstractHTMLElement*>(Rows[R]->GetNode(J));
        if (Cell == nullptr || !(SameText(Cell->Name(), u"td") || SameText(Cell->Name(), u"th"))) {
          continue;
        }
        // A column still held by a cell from above is taken, so the next cell moves on to the
        // right.
        while (Column < Held.size() && Held[Column] > 0) {
          ++Column;
        }
        // A missing attribute means a span of 1, as HTML defines it.
        const auto Number = [Cell](UStringView AName) {
          const TTesselHTMLAttribute* const A = Cell->FindAttribute(AName);
          return A != nullptr ? std::stoi(U8(A->Value())) : 1;
        };
        const int ColSpan = Number(u"colspan");
        const int RowSpan = Number(u"rowspan");
        if (Held.size() < Column + static_cast<std::size_t>(ColSpan)) {
          Held.resize(Column + static_cast<std::size_t>(ColSpan), 0);
        }
        for (int K = 0; K < ColSpan; ++K) {
          // The span includes the current row. It is counted down at the end of that row, so a
          // cell without a row span frees its column for the next one.
          Held[Column + K] = RowSpan;
        }
        Column += ColSpan;
      }
      const int RowWidth = static_cast<int>(Held.size());
      // The first row sets the width. A later row whose cells run past it makes Held longer and is
      // reported with its index.
      if (Width < 0) {
        Width = RowWidth;
      }
      EXPECT_EQ(RowWidth, Width) << "row " << R;
      for (int& H : Held) {
        H = std::max(0, H - 1);
      }
    }
  }
  // Without this, a page that has no timetable at all would pass.
  EXPECT_GT(Tables, 0u);
}

TEST_F(VELHtmlPlanExportTest, WeekPagesHaveRectangularTables) {
  SecondMondayLesson();
  School.B.Lesson(*School.Math, velWednesday, 0, {}, 2);
  School.StandIn(School.MathMonday, At(Feb1, u"08:00"), At(Feb1, u"08:45"), u"SCH", u"MUE");
  School.B.Supervision(u"P", u"MUE", velTuesday, u"08:45", u"08:50");
  TeacherFormat.Tagesachse().SetLetzterTag(TTesselDayOfWeek::Friday);
  ClassFormat.Tagesachse().SetLetzterTag(TTesselDayOfWeek::Friday);
  ClassFormat.Termin().SetSperrungenSichtbar(true);
  // Each layout of simultaneous lessons is combined with both kinds of page, which makes ten pages
  // for the class.
  for (const std::int32_t Mode : {0, 1, 2, 3, 4}) {
    for (const bool AllWeeks : {false, true}) {
      // Joins both loop values in one number: 31 is mode 3 with all weeks.
      SCOPED_TRACE(Mode * 10 + (AllWeeks ? 1 : 0));
      ClassFormat.Termin().SetZeitgleiche(Mode);
      TTestPlanExport& E = Export(ClassFormat);
      E.SetContentType(TVELRemotePlacardContentType::ctClass);
      E.SetAlleWochen(AllWeeks);
      E.SetStart(Feb1);
      E.SetFinish(Feb1 + 5);
      E.CreateHTTPSchedule(School.B.Class(u"5a"), Feb1, Feb1 + 5);
      const UString Text = E.HtmlPage().Text();
      ExpectRectangularTables(Text);
      // A page for all weeks has no week to choose from, so the week bar belongs to the other kind
      // alone.
      EXPECT_EQ(U8(Text).find("id=\"weeksbar\"") != std::string::npos, !AllWeeks);
      KeepPage("class-5a-mode" + std::to_string(Mode) + (AllWeeks ? "-all" : "-week") + ".html",
               Text);
    }
  }
  TTestPlanExport& E = Export(TeacherFormat);
  E.SetContentType(TVELRemotePlacardContentType::ctTeacher);
  E.SetStart(Feb1);
  E.CreateHTTPSchedule(School.B.Teacher(u"MUE"), Feb1, Feb1 + 5);
  ExpectRectangularTables(E.HtmlPage().Text());
  KeepPage("teacher-mue-week.html", E.HtmlPage().Text());
}

TEST_F(VELHtmlPlanExportTest, AWeekPageHasItsCaptionBarAndNavigation) {
  TTestPlanExport& E = Export(ClassFormat);
  E.SetContentType(TVELRemotePlacardContentType::ctClass);
  // The Monday of plan week 20. Hence the caption names calendar week 3 and the navigation links
  // carry -2, the distance to week 22.
  E.SetStart(Ymd(2027, 1, 18));
  E.CreateHTTPSchedule(School.B.Class(u"5b"), Ymd(2027, 1, 18), Ymd(2027, 1, 22));
  const std::string Page = U8(E.HtmlPage().Text());
  EXPECT_THAT(Page, HasSubstr("<h1 class=\"timetable-caption\">\r\n5b\r\n - <small>\r\n"
                              "3. Woche 2027\r\n</small>\r\n</h1>\r\n"));
  // The index button leads to the class index; previous is 5a, next falls
  // back on the page itself.
  const std::string Id5a = U8(LowerCase(GetStammobjektGUIDText(*School.B.Class(u"5a"))));
  const std::string Id5b = U8(LowerCase(GetStammobjektGUIDText(*School.B.Class(u"5b"))));
  EXPECT_THAT(Page, HasSubstr("<a href=\"veloraPL.dll?type=class\" style=\"\">"));
  EXPECT_THAT(Page, HasSubstr("<a href=\"veloraPL.dll?type=class&id=" + Id5a +
                              "&week=-2\" style=\"\">"));
  EXPECT_THAT(Page, HasSubstr("<a href=\"veloraPL.dll?type=class&id=" + Id5b +
                              "&week=-2\" style=\"\">"));
  KeepPage("class-5b-week20.html", E.HtmlPage().Text());
}

TEST_F(VELHtmlPlanExportTest, AllWeeksAndSingleDays) {
  // AllWeeks and Day are what is asked for; Bar, DayTable, Caption and Week are what the page must
  // show for it.
  struct TCase {
    const char* Label;
    bool AllWeeks, Day;
    TVELDateTime Start, Finish;
    bool Bar, DayTable;
    const char* Caption; // after the object's code
    const char* Week;    // the week part of the navigation links
  };
  // The decision depends on the time span as well as on the switches. Start and finish on the same
  // day override the wish for all weeks, and Day then chooses between the plan week and the single
  // day. 2 February 2027 is in the current week, hence offset 0.
  const TCase Cases[] = {
      {"all weeks", true, false, Feb1, Feb1 + 5, false, false, "\r\n</h1>", ""},
      // One day goes to the day page even with all weeks asked for: without
      // DaySchedule that is the plan week of the day.
      {"one day", true, false, At(Feb1 + 1, u"08:00"), At(Feb1 + 1, u"12:00"), true, false,
       "\r\n - <small>\r\n5. Woche 2027\r\n</small>", "&week=0"},
      {"day page", false, true, At(Feb1 + 1, u"08:00"), At(Feb1 + 1, u"12:00"), false, true,
       "\r\n</h1>", "&week=0"},
  };
  ClassFormat.Tagesachse().SetLetzterTag(TTesselDayOfWeek::Friday);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    TTestPlanExport& E = Export(ClassFormat);
    E.SetContentType(TVELRemotePlacardContentType::ctClass);
    E.SetAlleWochen(C.AllWeeks);
    E.SetDaySchedule(C.Day);
    E.SetStart(C.Start);
    E.SetFinish(C.Finish);
    E.CreateHTTPSchedule(School.B.Class(u"5a"), C.Start, C.Finish);
    const std::string Page = U8(E.HtmlPage().Text());
    EXPECT_EQ(Page.find("id=\"weeksbar\"") != std::string::npos, C.Bar);
    EXPECT_EQ(Page.find("timetable daytable") != std::string::npos, C.DayTable);
    EXPECT_THAT(Page, HasSubstr("<h1 class=\"timetable-caption\">\r\n5a" + std::string(C.Caption)));
    // Class 5b follows 5a, so its link is the one for the next page. It keeps the week of the page
    // shown, and carries none for all weeks.
    const std::string Next = "<a href=\"veloraPL.dll?type=class&id=" +
                             U8(LowerCase(GetStammobjektGUIDText(*School.B.Class(u"5b")))) +
                             C.Week + "\" style=\"\">";
    EXPECT_THAT(Page, HasSubstr(Next));
    ExpectRectangularTables(E.HtmlPage().Text());
  }
}

// Today after the timetable period: the current plan week is 0.
TEST_F(VELHtmlPlanExportTest, OutsideThePeriodTheCurrentWeekIsNone) {
  // 400 days in milliseconds are more than 32 bits can hold, so the product is formed in 64 bits.
  // The clock then stands in March 2028, well after the period's end on 30 July 2027.
  TTestClock Later{TestMorningUtc + std::int64_t{400} * 86400000};
  const TVELExportContext LaterContext(TVELColors(), TVELSiteInfo(), Later, {},
                                       {FromUtf8(TemplateRoot)});
  // The fixture's context is tied to its own clock, so this case needs its own context and
  // exporter. SetAppName is not called, yet the links are expected to name veloraPL.dll.
  TTestPlanExport E(School.Plan(), LaterContext);
  E.SetHttpLinks(true);
  E.SetHTMLFormat(Formats.Snapshot(), &ClassFormat);
  E.SetContentType(TVELRemotePlacardContentType::ctClass);
  E.CreateHTTPIndex();
  EXPECT_EQ(E.CurrentPlanWeek(), 0);
  const std::string Index = U8(E.HtmlPage().Text());
  EXPECT_THAT(Index, HasSubstr("<a href=\"veloraPL.dll?type=class&id=" +
                               U8(LowerCase(GetStammobjektGUIDText(*School.B.Class(u"5a")))) +
                               "\">5a</a>"));
  // An offset needs a current week to count from. With none, the links leave the week out instead
  // of giving a wrong number.
  EXPECT_THAT(Index, Not(HasSubstr("&week=")));
  E.Auswahl().Add(School.B.Class(u"5a"));
  E.SetStart(Feb1);
  E.BuildWeekBar(0, 22);
  const std::string Bar = U8(E.HtmlText().Text());
  // The selected plan week 22 is calendar week 5. It is still marked as selected, but no button
  // may claim to be the current week.
  EXPECT_THAT(Bar, HasSubstr("<input class=\"selweek\" type=\"button\" value=\"5\""));
  EXPECT_THAT(Bar, Not(HasSubstr("thisweek")));
}

TEST_F(VELHtmlPlanExportTest, ADayOutsideThePeriodGetsTheMessagePage) {
  TTestPlanExport& E = Export(ClassFormat);
  E.SetContentType(TVELRemotePlacardContentType::ctClass);
  // About two and a half weeks before the first plan week, which begins on 7 September 2026.
  const TVELDate Day = Ymd(2026, 8, 20);
  E.CreateHTTPSchedule(School.B.Class(u"5a"), At(Day, u"08:00"), At(Day, u"12:00"));
  const std::string Page = U8(E.HtmlPage().Text());
  // The message names the day asked for and both ends of the period. The string is split after the
  // bytes of the sharp s because the "e" that follows is a hexadecimal digit and would otherwise
  // be read as part of the escape.
  EXPECT_THAT(Page,
              HasSubstr("<div class=\"container\">\r\nVelora: Die angeforderte Woche f\xC3\xBCr "
                        "20.08.2026 liegt au\xC3\x9F"
                        "erhalb des Planungszeitraums der "
                        "Datei (07.09.2026 bis 30.07.2027).\r\n<div class=\"row copyright\">"));
  EXPECT_THAT(Page, Not(HasSubstr("<table")));
  KeepPage("outside-period.html", E.HtmlPage().Text());
}

TEST_F(VELHtmlPlanExportTest, ADayPageShowsThatDayAlone) {
  TTestPlanExport& E = Export(ClassFormat);
  E.SetContentType(TVELRemotePlacardContentType::ctClass);
  ClassFormat.Tagesachse().SetLetzterTag(TTesselDayOfWeek::Friday);
  E.SetDaySchedule(true);
  // Both switches are on, and the single day wins: the page has neither a week bar nor the other
  // days.
  E.SetAlleWochen(true);
  // The day after Monday 1 February, so the only day column is "Di", although the format covers
  // Monday to Friday.
  E.CreateHTTPSchedule(School.B.Class(u"5a"), At(Feb1 + 1, u"08:00"), At(Feb1 + 1, u"12:00"));
  const std::string Page = U8(E.HtmlPage().Text());
  EXPECT_THAT(Page, HasSubstr("<table class=\"timetable daytable\">"));
  EXPECT_THAT(Page, HasSubstr("<!-- Di -->"));
  EXPECT_THAT(Page, Not(HasSubstr("<!-- Mo -->")));
  EXPECT_THAT(Page, Not(HasSubstr("weeksbar")));
  ExpectRectangularTables(E.HtmlPage().Text());
}

TEST_F(VELHtmlPlanExportTest, TheFontPlaceholdersComeFromTheTimetableFormat) {
  // Works on a copy of the font, which has to be handed back through the setter to take effect.
  TFont Title = ClassFormat.Titel().Schriftart();
  Title.Name = u"Serif <x>";
  Title.Style = TFontStyles{TFontStyle::fsBold};
  ClassFormat.Titel().SetSchriftart(Title);
  TTestPlanExport& E = Export(ClassFormat);
  // One placeholder is written in small letters to show that case does not matter when they are
  // replaced.
  E.CSSText().Add(u"%HEADERFONT%|%HEADERFONTSIZE%|%headerfontweight%|%DETAILSFONTSIZE%|"
                  u"%DEFAULTFONT%|%DEFAULTFONTSIZE%|%REMARKFONTSTYLE%");
  E.ReplaceCSSPlaceholders();
  // The title's font supplies the first three values, with its name escaped and size 28. The other
  // values come from fonts the case leaves alone. Weight and style bring their own semicolon, the
  // sizes do not.
  EXPECT_EQ(U8(E.CSSText().Text()), "Serif &lt;x&gt;|28|bold;|14|Segoe UI|14|normal;\r\n");
}

TEST_F(VELHtmlPlanExportTest, NothingWithoutObjectOrFormat) {
  TTestPlanExport& E = Export(ClassFormat);
  // Without an object the call returns quietly and leaves the page empty, not even a message is
  // written.
  E.CreateHTTPSchedule(nullptr, Feb1, Feb1 + 5);
  EXPECT_EQ(E.HtmlPage().Count(), 0);
  // Taking the format away from the same exporter must stop both the schedule and the index,
  // though a valid class is passed.
  E.SetHTMLFormat(nullptr, nullptr);
  E.CreateHTTPSchedule(School.B.Class(u"5a"), Feb1, Feb1 + 5);
  E.CreateHTTPIndex();
  EXPECT_EQ(E.HtmlPage().Count(), 0);
}

} // namespace
} // namespace velora
