// The substitution-list pages: the table (suppressed repetitions, widths,
// the cell texts by content and change class), the daily lists by day or
// period, the lists of one class or teacher with their navigation, the
// month and object indexes. The school is the JSON export's (Monday 1
// February 2027 opens plan week 22; the clock stands at Wednesday 3 February
// 2027, 10:15).
#include "HtmlListTestSupport.h"
#include "TestClock.h"
#include "support/ScopedEnvironment.h"

#include "foundation/TesselStrUtils.h"
#include "model/VELAufsicht.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELVertretung.h"
#include "publishing/VELHtmlListenformate.h"
#include "publishing/VELHtmlVlisteExport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace velora {
namespace {

using namespace listtest;
using namespace jsontest;
using ::testing::HasSubstr;
using ::testing::Not;
using enum TVELVertretungslisteSpalteninhalt;

// Drives THtmlVlisteExport over a small school and compares the HTML it leaves behind, often byte
// for byte. The base fixture holds the school, a fixed clock, the formats and the generator;
// Export makes a new generator for one format and period. A case then either enters rows by hand
// and calls AddTable, or has a whole list or index built from the plan. Body reads the generated
// text, Page the finished page with its template. Derived fixtures add the substitutions and
// formats for daily lists, the month index and the lists of one class or teacher.
const TVELDate Feb3 = Ymd(2027, 2, 3);
const TVELDate Feb5 = Ymd(2027, 2, 5);

std::string U8(UStringView AText) {
  return ToUtf8(AText);
}

// Occurrences of a text in a text.
int CountOf(const std::string& AText, const std::string& APart) {
  // Matches do not overlap, as the search goes on behind the one found. APart needs at least one
  // character, because the search advances by its length.
  int Count = 0;
  for (std::size_t At = AText.find(APart); At != std::string::npos;
       At = AText.find(APart, At + APart.size())) {
    ++Count;
  }
  return Count;
}

// The links carry the GUID in lower case, so expected links have to be built through this
// function.
std::string IdOf(const TVELStammobjekt& AnObject) {
  return U8(LowerCase(GetStammobjektGUIDText(AnObject)));
}

// Date and time come from the fixed clock, not from the period of the list. The two blanks before
// "target" belong to the expected bytes.
const std::string FooterRow =
    "<div class=\"row copyright\">\r\n"
    "<div class=\"col-xs-12 col-sm-12 col-lg-12\">03-02-2027 10:15 | <a "
    "href=\"https://www.haldensystems.example/\"  target=_blank>CREATED BY Velora</a></div>\r\n"
    "</div>\r\n";
// The page is compared as UTF-8, where the capital A umlaut is the two bytes C3 84. A hex escape
// runs on as long as hex digits follow; the "n" ends it here, but a letter from a to f would need
// a split literal.
const std::string NoChangesBox = "<div class=\"row\">\r\n"
                                 "<div class=\"col-xs-12 col-sm-12 col-lg-12\">\r\n"
                                 "<div class=\"callout callout-info\">\r\n"
                                 "Es liegen keine \xC3\x84nderungen vor.\r\n"
                                 "</div>\r\n</div>\r\n</div>\r\n";

// Common ground of the cases here. Anything that works on Gen, such as Entry, Body or Cells, needs
// a preceding call of Export, because Gen is empty until then.
class VELHtmlVlisteTest : public ::testing::Test {
protected:
  // The surnames are set here because the name columns are checked against them: MUE has to appear
  // as Müller, SCH as Schmidt and KOL as Kolb.
  VELHtmlVlisteTest() {
    formattables::RegisterFormatClasses();
    School.B.Teacher(u"MUE")->SetNachname(u"M\u00FCller");
    School.B.Teacher(u"SCH")->SetNachname(u"Schmidt");
    School.B.Teacher(u"KOL")->SetNachname(u"Kolb");
  }

  // A generator in information-server mode with the format, for the week
  // of 1 February unless said.
  THtmlVlisteExport& Export(const TVELHtmlExportformat& AFormat,
                            TVELDateTime AStart = Feb1, TVELDateTime AFinish = Feb5) {
    // The previous generator is destroyed here together with its entries and texts. A reference
    // returned by an earlier call must not be used afterwards, and entries are added only after
    // this call.
    Gen = std::make_unique<THtmlVlisteExport>(School.Plan(), Context);
    Gen->SetAppName(u"PL");
    // One case switches this off again after the call, to get pages that name their files.
    Gen->SetHttpLinks(true);
    Gen->SetStart(AStart);
    Gen->SetFinish(AFinish);
    Gen->SetHTMLFormat(Formats.Snapshot(), &AFormat);
    return *Gen;
  }
  std::string Page() const { return U8(Gen->HtmlPage().Text()); }
  std::string Body() const { return U8(Gen->HtmlText().Text()); }

  // The table's columns, replacing the 25 of a new table.
  struct TColumn {
    TVELVertretungslisteSpalteninhalt Inhalt;
    std::int32_t Breite = 0;
    UStringView Heading = {};
  };
  static void SetColumns(TVELHtmlVertretungslisteExportformat& AFormat,
                         std::initializer_list<TColumn> AColumns) {
    TVELHtmlVertretungslisteSpalten& Columns = AFormat.Tabelle().Spalten();
    // Without clearing, the given columns would come after those a new table already has.
    Columns.Clear();
    for (const TColumn& C : AColumns) {
      TTesselDataPtr<TVELHtmlVertretungslisteSpalte> Column =
          TVELHtmlVertretungslisteSpalte::Create(nullptr);
      Column->SetInhalt(C.Inhalt, nullptr);
      Column->SetBreite(C.Breite);
      // Without a heading the column keeps the one it has for its content. That is why the daily
      // page below expects two empty headings and two reading " Kürzel".
      if (!C.Heading.empty()) {
        Column->SetÜberschrift(UString(C.Heading));
      }
      // The smart pointer gives up the column here, so from now on the list is responsible for it.
      Columns.Add(Column.release());
    }
  }

  // An entry of the table made by hand on 1 February, with the teacher.
  TVELPlaneintrag& Entry(UStringView AFrom, UStringView ATo, UStringView ATeacher,
                         TVELAenderung* AChange = nullptr, TVELDate ADay = Feb1) {
    // The entry goes into the generator's list before it is filled, so it has its place there from
    // the start. It is put together by hand and not looked up in the plan; a case must give it
    // whatever its columns are to show.
    auto* const E = new TVELPlaneintrag();
    Gen->Vertretungen().Add(E);
    E->SetStart(At(ADay, AFrom));
    E->SetFinish(At(ADay, ATo));
    if (!ATeacher.empty()) {
      E->Lehrer().Add(School.B.Teacher(ATeacher));
    }
    // Without a change the list of changes stays empty, which is a case of its own in the text
    // tables below.
    if (AChange != nullptr) {
      E->Aenderungen().Add(AChange);
    }
    return *E;
  }

  // The contents of the cells of the table's rows, in order.
  std::vector<std::string> Cells() const {
    std::vector<std::string> Result;
    const TStrings& Lines = Gen->HtmlText();
    // A cell is three lines: opening tag, content, closing tag. The prefix "<td" also takes tags
    // with a width style and passes over header cells and "<tbody>". The bound I + 2 keeps the
    // look ahead inside the text and also holds for an empty one.
    for (std::int32_t I = 0; I + 2 < Lines.Count(); ++I) {
      if (Lines[I].starts_with(u"<td") && Lines[I + 2] == u"</td>") {
        Result.push_back(U8(Lines[I + 1]));
      }
    }
    return Result;
  }
  // No page a case leaves holds a placeholder.
  void TearDown() override {
    // Gen is empty in cases that build their own generator; those have to check for placeholders
    // themselves.
    if (Gen != nullptr) {
      pagetest::ExpectNoPlaceholders(Gen->HtmlPage().Text());
    }
  }

  TSchool School;
  // The clock stands before the context because the context is initialised with it.
  TTestClock Clock{TestMorningUtc};
  TVELExportContext Context = ListContext(Clock);
  TFormats Formats;
  // Declared last and so destroyed first, while the plan, the context and the formats it was given
  // still exist.
  std::unique_ptr<THtmlVlisteExport> Gen;
};

// --- The table ---------------------------------------------------------------------------------

TEST_F(VELHtmlVlisteTest, TheTableIsByteExact) {
  auto& F = Formats.Add<TVELHtmlTagesvertretungslisteNachStundenExportformat>();
  // Width 120 has to give a style in the cells, width 0 none at all. The heading with angle
  // brackets shows that headings are escaped.
  SetColumns(F, {{siDatum, 120, u"Datum"}, {siPos, 0, u"Std."}, {siLehrerKuerzel, 0, u"L<1>"}});
  F.Tabelle().SetGleicheInhalteNichtWiederholen(2);
  THtmlVlisteExport& E = Export(F);
  Entry(u"08:00", u"08:45", u"MUE");
  Entry(u"08:00", u"08:45", u"SCH");
  E.AddTable();
  const std::string Cell120 = "<td  style=\" width:120px;\">\r\n";
  // In the second row date and period equal those above and become blanks, being within the count
  // of 2. The teacher lies beyond the count and differs anyway.
  EXPECT_EQ(Body(), "<table class=\"list-table\">\r\n<thead>\r\n<tr>\r\n"
                    "<th>\r\nDatum\r\n</th>\r\n<th>\r\nStd.\r\n</th>\r\n<th>\r\nL&lt;1&gt;\r\n"
                    "</th>\r\n</tr>\r\n</thead>\r\n<tbody>\r\n"
                    "<tr>\r\n" +
                        Cell120 +
                        "01.02.2027\r\n</td>\r\n<td>\r\n1\r\n</td>\r\n<td>\r\nMUE\r\n</td>\r\n"
                        "</tr>\r\n"
                        "<tr>\r\n" +
                        Cell120 +
                        "&nbsp;\r\n</td>\r\n<td>\r\n&nbsp;\r\n</td>\r\n<td>\r\nSCH\r\n</td>\r\n"
                        "</tr>\r\n</tbody>\r\n</table>\r\n");
}

// Leading cells equal to the text last shown in their column are blank, up
// to the format's count; from the first that differs every cell shows.
TEST_F(VELHtmlVlisteTest, EqualLeadingCellsAreLeftBlank) {
  struct TCase {
    std::int32_t Suppressed;
    std::vector<std::string> Cells; // three rows of date, position, teacher
  };
  // Take count 2. Row three repeats the date, which is left blank, but its period 2 differs from 1
  // and shows. In row four the new date shows first, so period 2 and KOL show again although both
  // stand right above. A negative count works like 0. The counts above 2 give the same rows as 2,
  // because no row here equals the one before it in all three columns.
  const TCase Cases[] = {
      {2,
       {"01.02.2027", "1", "MUE", "&nbsp;", "&nbsp;", "SCH", "&nbsp;", "2", "KOL", "03.02.2027",
        "2", "KOL"}},
      {1,
       {"01.02.2027", "1", "MUE", "&nbsp;", "1", "SCH", "&nbsp;", "2", "KOL", "03.02.2027", "2",
        "KOL"}},
      {0,
       {"01.02.2027", "1", "MUE", "01.02.2027", "1", "SCH", "01.02.2027", "2", "KOL",
        "03.02.2027", "2", "KOL"}},
      // More than there are columns: a whole equal row is blank.
      {5,
       {"01.02.2027", "1", "MUE", "&nbsp;", "&nbsp;", "SCH", "&nbsp;", "2", "KOL", "03.02.2027",
        "2", "KOL"}},
      {std::numeric_limits<std::int32_t>::max(),
       {"01.02.2027", "1", "MUE", "&nbsp;", "&nbsp;", "SCH", "&nbsp;", "2", "KOL", "03.02.2027",
        "2", "KOL"}},
      {-1,
       {"01.02.2027", "1", "MUE", "01.02.2027", "1", "SCH", "01.02.2027", "2", "KOL",
        "03.02.2027", "2", "KOL"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Suppressed);
    // Each pass starts with an empty set of formats. The generator of the pass before was given a
    // format from the old set, so nothing may be called on it until Export has replaced it.
    Formats = TFormats();
    auto& F = Formats.Add<TVELHtmlTagesvertretungslisteNachStundenExportformat>();
    SetColumns(F, {{siDatum}, {siPos}, {siLehrerKuerzel}});
    F.Tabelle().SetGleicheInhalteNichtWiederholen(C.Suppressed);
    THtmlVlisteExport& E = Export(F);
    Entry(u"08:00", u"08:45", u"MUE");
    Entry(u"08:00", u"08:45", u"SCH");
    Entry(u"08:50", u"09:35", u"KOL");
    // Same period and teacher as the entry before, only on another day: this is the row that shows
    // whether a new date brings back the cells behind it.
    Entry(u"08:50", u"09:35", u"KOL", nullptr, Feb3);
    E.AddTable();
    EXPECT_EQ(Cells(), C.Cells);
  }
}

// The hours column has no text for an entry without a change. Before the first row nothing has
// been shown yet, which counts as an empty text, so even the first cell is equal and becomes a
// non-breaking space.
TEST_F(VELHtmlVlisteTest, AFirstEmptyCellComparesWithNothingShown) {
  auto& F = Formats.Add<TVELHtmlTagesvertretungslisteNachStundenExportformat>();
  SetColumns(F, {{siStunden}, {siLehrerKuerzel}});
  F.Tabelle().SetGleicheInhalteNichtWiederholen(1);
  THtmlVlisteExport& E = Export(F);
  Entry(u"08:00", u"08:45", u"MUE");
  Entry(u"08:00", u"08:45", u"MUE");
  E.AddTable();
  // The teacher repeats in the second row because the count of 1 covers the first column only.
  EXPECT_EQ(Cells(), (std::vector<std::string>{"&nbsp;", "MUE", "&nbsp;", "MUE"}));
}

// The header row is written even without cells, while the entry leaves no row at all, not even an
// empty one.
TEST_F(VELHtmlVlisteTest, ATableWithoutColumnsHasAnEmptyHeaderRowAndNoRows) {
  auto& F = Formats.Add<TVELHtmlTagesvertretungslisteNachStundenExportformat>();
  SetColumns(F, {});
  F.Tabelle().SetGleicheInhalteNichtWiederholen(2);
  THtmlVlisteExport& E = Export(F);
  Entry(u"08:00", u"08:45", u"MUE");
  E.AddTable();
  EXPECT_EQ(Body(), "<table class=\"list-table\">\r\n<thead>\r\n<tr>\r\n</tr>\r\n</thead>\r\n"
                    "<tbody>\r\n</tbody>\r\n</table>\r\n");
}

// The contents that do not depend on the change; texts from the plan are
// escaped in the cell.
TEST_F(VELHtmlVlisteTest, PlainCellTexts) {
  auto& F = Formats.Add<TVELHtmlTagesvertretungslisteNachStundenExportformat>();
  // The repetition count is left alone here, and the date shows in both rows: a new table
  // suppresses nothing.
  SetColumns(F, {{siDatum}, {siTag}, {siPos}, {siZeit}, {siMerkmal}, {siInfo}, {siBemerkung},
                 {siStunden}});
  THtmlVlisteExport& E = Export(F);
  TVELVertretung* const Change = School.StandIn(School.MathMonday, At(Feb1, u"08:00"),
                                                At(Feb1, u"08:45"), u"KOL", u"MUE");
  Change->SetMitteilung(u"Buch <S. 12>");
  Change->SetInformation(u"R\u00E4ume & Zeiten");
  Change->SetBemerkung(u"\"bitte\"");
  Entry(u"08:00", u"08:45", u"MUE", Change);
  Entry(u"08:50", u"09:35", u"SCH");
  E.AddTable();
  // Angle brackets, ampersand and quotation marks have to arrive escaped. The position follows
  // from the start time: 08:00 is period 1, 08:50 period 2. An empty text stays an empty line
  // here, as only suppressed cells become a non-breaking space.
  EXPECT_EQ(Cells(), (std::vector<std::string>{
                         "01.02.2027", "Mo", "1", "08:00-08:45", "Buch &lt;S. 12&gt;",
                         "R\xC3\xA4ume &amp; Zeiten", "&quot;bitte&quot;", "",
                         // Without a change.
                         "01.02.2027", "Mo", "2", "08:50-09:35", "", "", "", ""}));
}

// The cell text of every change-dependent content for each change class:
// a message, an additional lesson, a room change, a supervision
// substitution, a substitution, and an entry without change. Every entry
// shows 5a's mathematics in R1 (R4 new), taught by MUE and KOL, with KOL
// new and SCH missing; names are surnames.
TEST_F(VELHtmlVlisteTest, CellTextsByContentAndChangeClass) {
  auto& F = Formats.Add<TVELHtmlTagesvertretungslisteNachStundenExportformat>();
  // The pattern reduces the long names to the surname, which the expected texts in the name
  // columns rely on.
  F.SetNamePatternCell(u"[Surname]");
  THtmlVlisteExport& E = Export(F);
  TPlanBuilder& B = School.B;
  const TVELDateTime From = At(Feb1, u"08:00");
  const TVELDateTime To = At(Feb1, u"08:45");

  // The message brings a room, a class and a teacher of its own. Its texts below come from these,
  // R2, 5b and SCH, and not from the entry it is put into.
  auto* const Message =
      B.Change<TVELMitteilung>(nullptr, From, To, {B.Room(u"R2"), B.Class(u"5b"), B.Teacher(u"SCH")});
  // There is no lesson behind the additional one, so its subject comes from the change: Ph with
  // course number 2 is shown as "Ph2". The original room R3 differs from the entry's R1 to tell
  // the two sources apart.
  auto* const Extra = B.Change<TVELZusatzunterricht>(nullptr, From, To);
  Extra->SetNeuesFach(B.Subject(u"Ph"));
  Extra->SetKursNr(2);
  Extra->Original().Add(B.Room(u"R3"));
  auto* const RoomChange = B.Change<TVELRaumaenderung>(School.MathMonday, From, To);
  // The supervision has a place instead of a room; "Hof" is what the room column has to show for
  // it.
  TVELAufsicht* const Duty = B.Supervision(u"Hof", u"SCH", velMonday, u"08:00", u"08:45");
  auto* const DutyChange = B.Change<TVELAufsichtsVertretung>(Duty, From, To);
  auto* const Substitution = B.Change<TVELVertretung>(School.MathMonday, From, To);
  // Quality and kind of substitute are set on the substitution alone, so the columns showing them
  // are empty for the other five entries.
  Substitution->SetVertretungsqualitaet(AddKey<TVELVertretungsqualitaet>(School.Plan(), u"VQ"));
  Substitution->SetVertretungslehrerart(AddKey<TVELVertretungslehrerart>(School.Plan(), u"LA"));
  // This order is the order of the six texts in each case below. A change added or moved here
  // needs the same in the tables.
  TVELAenderung* const Changes[] = {Message, Extra, RoomChange, DutyChange, Substitution, nullptr};
  std::vector<const TVELPlaneintrag*> Entries;
  for (TVELAenderung* const Change : Changes) {
    // Apart from the change and the supervision the entries are alike, so a difference between two
    // texts of one column comes from these alone.
    TVELPlaneintrag& En = Entry(u"08:00", u"08:45", u"MUE", Change);
    En.SetTermin(School.MathMonday);
    En.Lehrer().Add(B.Teacher(u"KOL"));
    En.NeueLehrer().Add(B.Teacher(u"KOL"));
    En.FehlendeLehrer().Add(B.Teacher(u"SCH"));
    En.Klassen().Add(B.Class(u"5a"));
    En.Raeume().Add(B.Room(u"R1"));
    En.NeueRaeume().Add(B.Room(u"R4"));
    En.Faecher().Add(B.Subject(u"M"));
    if (Change == DutyChange) {
      En.SetAufsicht(Duty);
    }
    // Entries are allocated one by one, so the address stays valid while the generator's list
    // grows.
    Entries.push_back(&En);
  }

  // The teachers: KOL new, SCH missing, MUE further.
  const std::string Codes = "+KOL (SCH), MUE";
  // The new teacher comes first with a plus sign, the missing one follows in brackets, the rest
  // after a comma. KOL is both a teacher and a new teacher of the entry but appears only once.
  const std::string Names = "+Kolb (Schmidt), M\xC3\xBCller";
  // The former teachers: the missing one first, then the others, without KOL, who is new.
  const std::string OldNames = "Schmidt, M\xC3\xBCller";
  struct TCase {
    TVELVertretungslisteSpalteninhalt Inhalt;
    std::string Texts[6]; // message, extra lesson, room change, supervision, substitution, none
  };
  // The substitution shows how the columns differ: siRaum gives "+R4, R1", the new room before the
  // present one, siVRaum only R4, siORaum only R1. The same split holds for its teachers: "+KOL
  // (SCH), MUE" in siLehrerKuerzel, KOL in siVLehrerKuerzel and "SCH, MUE" in siOLehrerKuerzel.
  const TCase Cases[] = {
      {siVLehrerKuerzel, {"", Codes, "", "KOL", "KOL", "KOL"}},
      {siVLehrerLangname, {"", Names, "", "Kolb", "Kolb", "Kolb"}},
      {siFach, {"Mitteilung", "Ph2", "M", "Aufsicht", "M", "M"}},
      {siRaum, {"R2", "+R4, R1", "+R4, R1", "Hof", "+R4, R1", "+R4, R1"}},
      {siKlasse, {"5b", "5a", "5a", "", "5a", "5a"}},
      {siFehlt, {"", "", "SCH", "Schmidt", "Schmidt", "Schmidt"}},
      {siVQualität, {"", "", "", "", "VQ", ""}},
      {siArt, {"", "Zusatzunterricht", "Raum fehlt", "Aufsicht fehlt", "Fehlend: SCH", ""}},
      {siLehrerKuerzel, {"SCH", Codes, Codes, Codes, Codes, Codes}},
      {siLehrerLangname, {"Schmidt", Names, Names, Names, Names, Names}},
      {siVFach, {"", "", "M", "", "M", "M"}},
      {siVRaum, {"", "", "R4", "", "R4", "R4"}},
      {siOFach, {"Mitteilung", "Ph2", "", "", "M", "M"}},
      {siORaum, {"R2", "R3", "", "", "R1", "R1"}},
      {siOLehrerKuerzel, {"SCH", "SCH, MUE", "", "SCH, MUE", "SCH, MUE", "SCH, MUE"}},
      {siOLehrerLangname,
       {"Schmidt", OldNames, "", OldNames, OldNames, OldNames}},
      {siVLehrerArt, {"", "", "", "", "LA", ""}},
  };
  for (const TCase& C : Cases) {
    for (std::size_t I = 0; I < Entries.size(); ++I) {
      SCOPED_TRACE(U8(GetSpalteninhaltCaption(nullptr, C.Inhalt)) + " #" + std::to_string(I));
      // The text is asked for directly, without building a table, so neither escaping nor the
      // suppression of repetitions plays a part.
      EXPECT_EQ(U8(E.GetColumnText(*Entries[I], C.Inhalt)), C.Texts[I]);
    }
  }
}

// --- Daily lists -------------------------------------------------------------------------------

class VELHtmlVlisteDailyTest : public VELHtmlVlisteTest {
protected:
  // The Daily member is already set when this body runs, since its initialiser adds the format to
  // the set of the base fixture.
  VELHtmlVlisteDailyTest() {
    // Mathematics also on Wednesdays, substituted by KOL on 3 February.
    TVELTermin* const Wednesday = School.B.Lesson(*School.Math, velWednesday, 0);
    // This is the only change in the plan unless a case adds one, so in the week from 1 to 5
    // February Wednesday alone has a row.
    School.StandIn(Wednesday, At(Feb3, u"08:00"), At(Feb3, u"08:45"), u"KOL", u"MUE");
    SetColumns(Daily, {{siKlasse}, {siPos}, {siVLehrerKuerzel}, {siLehrerKuerzel}});
    Daily.SetContentGrouped(true);
    Daily.Tabelle().SetMaxRowsPerPage(20);
    // The delay is given in seconds and stands in the page in milliseconds: 5 becomes
    // data-delay="5000".
    Daily.Tabelle().SetNextPageDelay(5);
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> Result;
    for (std::int32_t I = 0; I < Gen->Captions().Count(); ++I) {
      Result.push_back(U8(Gen->Captions()[I]));
    }
    return Result;
  }

  TVELHtmlTagesvertretungslisteNachKlassenExportformat& Daily =
      Formats.Add<TVELHtmlTagesvertretungslisteNachKlassenExportformat>();
};

// Monday has no change and still gets a body with the no-changes box, being the first day of the
// period. Tuesday, Thursday and Friday are left out.
TEST_F(VELHtmlVlisteDailyTest, AGroupedWeekWithChangesOnWednesdayOnly) {
  THtmlVlisteExport& E = Export(Daily);
  E.CreateHTTPList(nullptr, u"");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Montag 01.02.2027", "Mittwoch 03.02.2027"}));
  // The second caption carries index 2, which fits the distance of Wednesday from the Monday start
  // and not its place among the captions.
  EXPECT_EQ(E.CaptionIndex(1), 2);
  const std::string Head = "<div class=\"schedule-container\">\r\n<div class=\"row\">\r\n"
                           "<div class=\"col-xs-12 col-sm-12 col-lg-12\">\r\n"
                           "<h1 class=\"list-table-caption\">\r\n";
  const std::string Frame = "</h1>\r\n</div>\r\n</div>\r\n<div class=\"row\">\r\n"
                            "<div class=\"col-xs-12 col-sm-12 col-lg-12\">\r\n";
  const std::string Close = "</div>\r\n</div>\r\n" + FooterRow + "</div>\r\n";
  const std::string Table =
      "<table class=\"list-table\">\r\n<thead>\r\n<tr>\r\n"
      "<th>\r\n\r\n</th>\r\n<th>\r\n\r\n</th>\r\n<th>\r\n K\xC3\xBCrzel\r\n</th>\r\n"
      "<th>\r\n K\xC3\xBCrzel\r\n</th>\r\n</tr>\r\n</thead>\r\n<tbody>\r\n"
      "<tr>\r\n<td>\r\n5a\r\n</td>\r\n<td>\r\n1\r\n</td>\r\n<td>\r\nKOL\r\n</td>\r\n"
      "<td>\r\n+KOL, MUE\r\n</td>\r\n</tr>\r\n</tbody>\r\n</table>\r\n";
  // The daily list has no object to leaf through, so the three navigation buttons are hidden. Both
  // days use the same frame and differ only in caption and content, and each body ends with its
  // own footer row.
  EXPECT_EQ(Page(), "<!DOCTYPE html>\r\n<html>\r\n"
                    "<head><meta charset=\"utf-8\"><title>Vertretungen</title></head>\r\n"
                    "<body data-rows=\"20\" data-delay=\"5000\">\r\n"
                    "<nav>visibility:hidden||visibility:hidden||visibility:hidden|</nav>\r\n" +
                        Head + "Montag 01.02.2027\r\n" + Frame + NoChangesBox + Close + Head +
                        "Mittwoch 03.02.2027\r\n" + Frame + Table + Close +
                        "\r\n</body>\r\n</html>\r\n");
  KeepPage("daily-grouped.html", E.HtmlPage().Text());
}

TEST_F(VELHtmlVlisteDailyTest, TheTeamsLeaveTheChangesOfTheirClassesOnly) {
  // The substitution on Wednesday is one of 5a's.
  School.B.Class(u"5a")->SetTeam(School.B.Team(u"T1"));
  // The two classes need different teams, or the second case could not show that the change of 5a
  // drops out.
  School.B.Class(u"5b")->SetTeam(School.B.Team(u"T2"));
  struct TCase {
    const char16_t* Team;
    std::vector<std::string> Captions;
  };
  const TCase Cases[] = {
      {u"T1", {"Montag 01.02.2027", "Mittwoch 03.02.2027"}},
      {u"T2", {"Montag 01.02.2027"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(U8(C.Team));
    THtmlVlisteExport& E = Export(Daily);
    // The teams belong to the generator and not to the format, so they are set after Export and
    // before the list is built.
    E.Teamliste().Add(School.B.Team(C.Team));
    E.CreateHTTPList(nullptr, u"");
    EXPECT_EQ(Captions(), C.Captions);
    // Two captions mean that Wednesday is there with its one row. For T2 the Monday body is all
    // that remains, and KOL must not appear in any cell.
    EXPECT_EQ(CountOf(Page(), "<td>\r\nKOL\r\n</td>"), C.Captions.size() == 2 ? 1 : 0);
  }
}

TEST_F(VELHtmlVlisteDailyTest, EmptyContentGivesABodyForEverySchoolDay) {
  Daily.SetCreateEmptyContent(true);
  THtmlVlisteExport& E = Export(Daily);
  E.CreateHTTPList(nullptr, u"");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Montag 01.02.2027", "Dienstag 02.02.2027",
                                                  "Mittwoch 03.02.2027", "Donnerstag 04.02.2027",
                                                  "Freitag 05.02.2027"}));
  // Five school days: four with the box and one, Wednesday, with the table.
  EXPECT_EQ(CountOf(Page(), "Es liegen keine \xC3\x84nderungen vor."), 4);
  EXPECT_EQ(CountOf(Page(), "<table class=\"list-table\">"), 1);
}

TEST_F(VELHtmlVlisteDailyTest, TodayAndTomorrowByName) {
  // Empty days are wanted here so that Thursday and Friday get captions although nothing changes
  // on them.
  Daily.SetCreateEmptyContent(true);
  Daily.SetHeuteMorgen(true);
  struct TCase {
    const char* Label;
    TVELDateTime Start;
    std::vector<std::string> Captions;
  };
  const TCase Cases[] = {
      {"midnight", Feb3, {"Heute 03.02.2027", "Morgen 04.02.2027", "Freitag 05.02.2027"}},
      // A start with a time of day never equals a date.
      {"with a time", At(Feb3, u"10:00"),
       {"Mittwoch 03.02.2027", "Donnerstag 04.02.2027", "Freitag 05.02.2027"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    // The generator of the last pass stays in Gen, and the check behind the loop reads its page.
    // The case starting at 10:00 therefore has to remain the last.
    Export(Daily, C.Start).CreateHTTPList(nullptr, u"");
    EXPECT_EQ(Captions(), C.Captions);
  }
  // The first day starts at the request's time: the 08:00 change is gone.
  EXPECT_THAT(Page(), Not(HasSubstr("<table")));
}

TEST_F(VELHtmlVlisteDailyTest, WithoutGroupingThePeriodIsOneBody) {
  Daily.SetContentGrouped(false);
  THtmlVlisteExport& E = Export(Daily);
  E.CreateHTTPList(nullptr, u"");
  EXPECT_EQ(Captions(), (std::vector<std::string>{"01.02.2027 - 05.02.2027"}));
  EXPECT_EQ(CountOf(Page(), "list-table-caption"), 1);
  // The pattern finds body rows only, because the header row goes on with "<th>". It also needs a
  // first column without a width, whose tag would otherwise carry a style.
  EXPECT_EQ(CountOf(Page(), "<tr>\r\n<td>"), 1);
}

TEST_F(VELHtmlVlisteDailyTest, DayInformationAboveTheTable) {
  Daily.Infos().SetFehlendeLehrer(true);
  Daily.Infos().SetFehlendeLehrerUeberschrift(u"Abwesend <L>");
  // The absence reaches from the start of 3 February to the start of the next day, one whole day.
  // The message below has the same span.
  School.B.TeacherAbsence(u"MUE", Feb3, Feb3 + 1);
  School.Message(Feb3, Feb3 + 1, {})->SetMitteilung(u"Wandertag & mehr");
  // Start and finish are the same date, and the list still covers that day.
  THtmlVlisteExport& E = Export(Daily, Feb3, Feb3);
  E.CreateHTTPList(nullptr, u"");
  const std::string P = Page();
  // The paragraph with the missing teachers stands directly below the caption; its heading is
  // escaped like other texts from the format.
  EXPECT_THAT(P, HasSubstr("</h1>\r\n<p>\r\nAbwesend &lt;L&gt;: "));
  // Messages use the same box style as the no-changes box, so the style alone does not tell the
  // two apart.
  EXPECT_THAT(P, HasSubstr("<div class=\"callout callout-info\">\r\nWandertag &amp; mehr\r\n"));
  KeepPage("daily-information.html", E.HtmlPage().Text());
}

TEST_F(VELHtmlVlisteDailyTest, AMissingTemplateOrNoFormat) {
  // An empty folder as the root of the templates makes both the list and the index template
  // missing.
  TTempFolder Empty;
  const TVELExportContext Other = ListContext(Clock, Empty.Path());
  // This generator is local because it needs a context with another folder. Gen stays empty, so
  // TearDown has nothing to look at.
  THtmlVlisteExport E(School.Plan(), Other);
  E.SetStart(Feb1);
  E.SetFinish(Feb5);
  E.CreateHTTPList(nullptr, u"");
  EXPECT_EQ(E.HtmlPage().Count(), 0); // no format: the handler answers
  E.SetHTMLFormat(Formats.Snapshot(), &Daily);
  E.CreateHTTPList(nullptr, u"");
  // The message is the whole page and names the full path. The index call below must leave its own
  // message alone, without this one before it.
  EXPECT_EQ(U8(E.HtmlPage().Text()), "Velora 6 Server: Datei \"" + Empty.Path() +
                                         "/HTML/velora.content.main.html\" nicht gefunden.\r\n");
  E.CreateHTTPIndex(u"");
  EXPECT_EQ(U8(E.HtmlPage().Text()), "Velora 6 Server: Datei \"" + Empty.Path() +
                                         "/HTML/velora.index.main.html\" nicht gefunden.\r\n");
}

// --- Month index -------------------------------------------------------------------------------

class VELHtmlVlisteIndexTest : public VELHtmlVlisteTest {
protected:
  VELHtmlVlisteIndexTest() {
    // The month calendar appears only with the index grouped; otherwise the index is a plain list
    // of links.
    Daily.SetIndexGrouped(true);
    Daily.TabellenIndex().SetÜberschriftText(u"Tage & Wochen");
  }
  // A day without a page to lead to: plain text in a box whose class gives its look. Days with a
  // page have a button instead and are written out in the case that needs them.
  static std::string Cell(const char* AClass, int ADay) {
    return "<li><div class=\"" + std::string(AClass) + "\">" + std::to_string(ADay) +
           "</div></li>\r\n";
  }
  TVELHtmlTagesvertretungslisteNachStundenExportformat& Daily =
      Formats.Add<TVELHtmlTagesvertretungslisteNachStundenExportformat>();
};

// From Thursday 28 January to Wednesday 3 February: January starts on a
// Friday and ends on a Sunday, February starts on a Monday and ends on a
// Sunday.
TEST_F(VELHtmlVlisteIndexTest, AMonthIndexOverTwoMonths) {
  THtmlVlisteExport& E = Export(Daily, Ymd(2027, 1, 28), Feb3);
  E.CreateHTTPIndex(u"");
  std::string January = "<div class=\"month-container\">\r\n<h1>2027-Jan</h1>\r\n"
                        "<ul class=\"month\">\r\n<li>\r\n<ul class=\"month-header\">\r\n";
  // The initials of the German weekdays from Monday on, which makes Monday the first column of the
  // calendar.
  for (const char* Day : {"M", "D", "M", "D", "F", "S", "S"}) {
    January += "<li><div class=\"iday\">" + std::string(Day) + "</div></li>\r\n";
  }
  January += "</ul>\r\n</li>\r\n<li>\r\n<ul class=\"month-group\">\r\n";
  for (int I = 0; I < 4; ++I) {
    January += "<li>&nbsp;</li>\r\n"; // 28 to 31 December
  }
  for (int Day = 1; Day <= 31; ++Day) {
    // 1 January 2027 is a Friday: (1 + 3) % 7 = 4. The 2nd gives 5 and is the first weekend day.
    const int Weekday = (Day + 3) % 7; // 0 Monday
    // The weekend goes before the past: Saturday the 2nd lies before the start and is still
    // "iweekend". Of the weekdays, Wednesday the 27th is past and Thursday the 28th, the start, is
    // not.
    January += Cell(Weekday >= 5 ? "iweekend" : Day < 28 ? "ipastday" : "iweekday", Day);
  }
  January += "</ul>\r\n</li>\r\n</ul>\r\n</div>\r\n";
  const std::string P = Page();
  EXPECT_THAT(P, HasSubstr("<h1>\r\nTage &amp; Wochen\r\n</h1>\r\n" + January +
                           "<div class=\"month-container\">\r\n<h1>2027-Feb</h1>\r\n"));
  // February: four whole weeks, no day before the start, no buttons in
  // information-server mode (also not for today).
  EXPECT_EQ(CountOf(P, "<li>&nbsp;</li>"), 4);
  // The 4th lies behind the end of the period and looks like the 3rd: the calendar runs to the end
  // of the month and does not mark the finish.
  EXPECT_THAT(P, HasSubstr(Cell("iweekday", 3) + Cell("iweekday", 4)));
  EXPECT_THAT(P, HasSubstr(Cell("iweekend", 27) + Cell("iweekend", 28) + "</ul>"));
  // The legend contains a button too, but without a value, so this pattern does not match it.
  EXPECT_THAT(P, Not(HasSubstr("type=\"button\" value")));
  EXPECT_THAT(P, HasSubstr("<div class=\"ifooter\">\r\n<div class=\"ilegend\">\r\n"
                           "<input class=\"day\" type=\"button\"> Informationen vorhanden\r\n"
                           "</div>\r\n</div>\r\n</div>\r\n</div>\r\n" +
                           FooterRow + "</div>\r\n\r\n</body>"));
  // The month index selects no objects, unlike the class index, which fills the selection.
  EXPECT_EQ(E.Auswahl().Count(), 0);
  KeepPage("month-index.html", E.HtmlPage().Text());
}

TEST_F(VELHtmlVlisteIndexTest, TheStartDayWithATimeOfDayIsPast) {
  // The days are compared as midnights. Midnight of the 28th lies before a start at 10:00, so the
  // start day itself becomes past, and the 29th is the first that is not.
  Export(Daily, At(Ymd(2027, 1, 28), u"10:00"), Feb3).CreateHTTPIndex(u"");
  EXPECT_THAT(Page(), HasSubstr(Cell("ipastday", 28) + Cell("iweekday", 29)));
}

TEST_F(VELHtmlVlisteIndexTest, WithoutGroupingTheDayIndexIsEmpty) {
  Daily.SetIndexGrouped(false);
  Export(Daily).CreateHTTPIndex(u"");
  // The plain index lists pages already built, and none have been built here. The list element is
  // written all the same.
  EXPECT_THAT(Page(), HasSubstr("</h1>\r\n<ul class=\"day-index\">\r\n</ul>\r\n</div>\r\n"));
}

// Pages built in file mode name their files and give the month index its
// day buttons (today's marked); nothing is saved without an export folder.
TEST_F(VELHtmlVlisteIndexTest, FileModePagesGiveTheDaysTheirButtons) {
  Daily.SetContentGrouped(true);
  // Without empty days there would be fewer pages than the five the numbers below count on.
  Daily.SetCreateEmptyContent(true);
  Daily.SetFilePrefix(u"p_");
  THtmlVlisteExport& E = Export(Daily);
  // Export has just switched the links to information-server mode, so this has to come after it
  // and before the pages are built.
  E.SetHttpLinks(false);
  E.Auswahl().AddAll(School.Plan().Klassen());
  E.BuildDailyLists();
  // A wrong count ends the case here, before index 4 is read below.
  ASSERT_EQ(E.Links().Count(), 5);
  EXPECT_EQ(E.Links()[0], u"p_V_DH_001.html");
  EXPECT_EQ(E.Links()[4], u"p_V_DH_005.html");
  // The link is found by date: 3 February is the third day from Monday and so has page 003. The
  // 6th has no page and gives an empty text.
  EXPECT_EQ(U8(E.FindDayLink(Feb3)), "p_V_DH_003.html");
  EXPECT_EQ(E.FindDayLink(Ymd(2027, 2, 6)), u"");
  // The index is appended to the text the pages were built in, so that text is cleared first.
  E.HtmlText().Clear();
  E.CreateMonthIndex();
  // The 2nd and 3rd are buttons leading to their files. The clock stands at the 3rd, which gets
  // "today" in addition.
  const std::string Index = Body();
  EXPECT_THAT(Index, HasSubstr("<li><input class=\"day\" type=\"button\" value=\"2\" "
                               "onClick=\"window.location.href='p_V_DH_002.html'\"></li>\r\n"
                               "<li><input class=\"day today\" type=\"button\" value=\"3\" "
                               "onClick=\"window.location.href='p_V_DH_003.html'\"></li>\r\n"));
  EXPECT_THAT(Index, HasSubstr(Cell("iweekend", 6) + Cell("iweekend", 7) + Cell("iweekday", 8)));
  // Without grouping the index lists the pages by their dates.
  Daily.SetIndexGrouped(false);
  // The format is changed without a new Export and the running generator follows it. Its links
  // from the build are still there, which is why the plain list is filled this time.
  E.HtmlText().Clear();
  E.CreateMonthIndex();
  EXPECT_THAT(Body(), HasSubstr("<ul class=\"day-index\">\r\n<li>\r\n"
                                "<a href=\"p_V_DH_001.html\">01.02.2027 Montag</a>\r\n</li>\r\n"));
}

// --- Object lists ------------------------------------------------------------------------------

class VELHtmlVlisteObjectTest : public VELHtmlVlisteTest {
protected:
  // Asking the builder for 6a is enough to have the class in the plan. 7a is there but not
  // available, so the index is expected to list 5a, 5b and 6a.
  VELHtmlVlisteObjectTest() {
    TPlanBuilder& B = School.B;
    B.Class(u"6a");
    B.Class(u"7a")->SetNichtVerfuegbar(true);
    // KOL stands in for MUE, who is released, in 5a's mathematics on Monday.
    School.StandIn(School.MathMonday, At(Feb1, u"08:00"), At(Feb1, u"08:45"), u"KOL", u"MUE")
        ->SetFehlstellengrund(TVELFehlstellengrund::vaFreigestellt);
    for (TVELHtmlVertretungslisteExportformat* F :
         std::initializer_list<TVELHtmlVertretungslisteExportformat*>{&Classes, &Teachers,
                                                                      &Substitutes}) {
      // The same columns for all three formats give one common row for the substitution: class 5a,
      // substitute KOL, former teacher MUE.
      SetColumns(*F, {{siKlasse}, {siVLehrerKuerzel}, {siOLehrerKuerzel}});
      F->SetContentGrouped(true);
      F->TabellenIndex().SetÜberschriftText(u"Klassen");
    }
  }
  std::string Link(const char* AType, UStringView ACode, bool AClass = true) {
    TVELStammobjekt* const Object =
        AClass ? static_cast<TVELStammobjekt*>(School.B.Class(ACode)) : School.B.Teacher(ACode);
    // The cast above gives both branches of the choice one common pointer type; AClass decides
    // whether the code is looked up among classes or teachers.
    return "veloraPL.dll?type=" + std::string(AType) + "&id=" + IdOf(*Object);
  }
  std::string Nav() const {
    const std::string P = Page();
    const std::size_t From = P.find("<nav>");
    // The 5 is the length of "<nav>". The text between the tags holds three pairs of button style
    // and target: index, previous, next.
    return P.substr(From + 5, P.find("</nav>") - From - 5);
  }

  TVELHtmlKlassenVertretungslisteExportformat& Classes =
      Formats.Add<TVELHtmlKlassenVertretungslisteExportformat>();
  TVELHtmlLehrerVertretungslisteExportformat& Teachers =
      Formats.Add<TVELHtmlLehrerVertretungslisteExportformat>();
  TVELHtmlVertretungslehrerlisteExportformat& Substitutes =
      Formats.Add<TVELHtmlVertretungslehrerlisteExportformat>();
};

TEST_F(VELHtmlVlisteObjectTest, TheClassIndexListsTheAvailableClassesOfTheTeams) {
  // A code with angle brackets tests the escaping of the link text. The link itself uses the GUID
  // and does not change with the code.
  School.B.Class(u"6a")->SetKuerzel(u"6<a>");
  THtmlVlisteExport& E = Export(Classes);
  E.CreateHTTPIndex(u"");
  std::string Items;
  // 6a has to be asked for by its new code here.
  for (TVELKlasse* const C : {School.B.Class(u"5a"), School.B.Class(u"5b"), School.B.Class(u"6<a>")}) {
    Items += "<li>\r\n<a href=\"veloraPL.dll?type=classsubst&id=" + IdOf(*C) + "\">" +
             U8(HTMLEscape(C->Kuerzel())) + "</a>\r\n</li>\r\n";
  }
  EXPECT_EQ(Body(), "<div class=\"row\">\r\n<div class=\"col-xs-12 col-sm-12 col-lg-12\">\r\n"
                    "<h1>\r\nKlassen\r\n</h1>\r\n<ul class=\"index\">\r\n<li>\r\n"
                    "<ul class=\"index-group classes\">\r\n" +
                        Items + "</ul>\r\n</li>\r\n</ul>\r\n</div>\r\n</div>\r\n" + FooterRow);
  // The index page is where the navigation starts, so its own three buttons are hidden.
  EXPECT_EQ(Nav(), "visibility:hidden||visibility:hidden||visibility:hidden|");
  KeepPage("class-index.html", E.HtmlPage().Text());

  // A team leaves its classes only.
  School.B.Class(u"5b")->SetTeam(School.B.Team(u"T2"));
  // The teams are a matter of the generator, so a new one is made before the team is added. T2 has
  // 5b alone, which leaves one class in the selection and one link.
  THtmlVlisteExport& T = Export(Classes);
  T.Teamliste().Add(School.B.Team(u"T2"));
  T.CreateHTTPIndex(u"");
  EXPECT_EQ(T.Auswahl().Count(), 1);
  EXPECT_EQ(CountOf(Body(), "<li>\r\n<a href="), 1);
}

TEST_F(VELHtmlVlisteObjectTest, TheTeacherIndexGroupsTeachers) {
  Export(Substitutes).CreateHTTPIndex(u"");
  // The group's class is "teacher" here and "classes" in the class index; MUE is the first teacher
  // listed.
  EXPECT_THAT(Body(), HasSubstr("<ul class=\"index-group teacher\">\r\n<li>\r\n<a href=\"" +
                                Link("substteacher", u"MUE", false) + "\">MUE</a>"));
}

TEST_F(VELHtmlVlisteObjectTest, AClassListLeadsToItsNeighbours) {
  struct TCase {
    const char* Label;
    const char16_t* Code; // nil: no class
    std::string Nav;
  };
  // A shown button's style is empty, a hidden button's target too.
  const std::string Index = "|veloraPL.dll?type=classsubst|";
  // At the ends the buttons stay visible and lead to the class itself: 5a has 5a as previous, 6a
  // has 6a as next. Only a class outside the index loses the previous button, and without a class
  // the index button is hidden too.
  const TCase Cases[] = {
      {"first", u"5a",
       Index + "|" + Link("classsubst", u"5a") + "||" + Link("classsubst", u"5b")},
      {"middle", u"5b",
       Index + "|" + Link("classsubst", u"5a") + "||" + Link("classsubst", u"6a")},
      {"last", u"6a",
       Index + "|" + Link("classsubst", u"5b") + "||" + Link("classsubst", u"6a")},
      // A class the index does not list: no previous, the first as next.
      {"not available", u"7a", Index + "visibility:hidden|||" + Link("classsubst", u"5a")},
      {"none", nullptr,
       "visibility:hidden||visibility:hidden|||" + Link("classsubst", u"5a")},
  };
  // The case without a class has to stay the last, because the check behind the loop reads the
  // body it left.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    THtmlVlisteExport& E = Export(Classes);
    E.CreateHTTPList(C.Code != nullptr ? School.B.Class(C.Code) : nullptr, u"");
    EXPECT_EQ(Nav(), C.Nav);
  }
  // Without a class the body is the no-changes box alone.
  EXPECT_EQ(Body(), NoChangesBox);
}

TEST_F(VELHtmlVlisteObjectTest, AClassWithoutChangesShowsItsCaptionAndPeriod) {
  struct TCase {
    bool Grouped;
    std::string Caption;
  };
  // Grouped, the caption is the code of the class; otherwise it is the period. The paragraph below
  // with the weekdays of start and finish is the same both times.
  for (const TCase& C : {TCase{true, "5b"}, TCase{false, "01.02.2027 - 05.02.2027"}}) {
    SCOPED_TRACE(C.Caption);
    Classes.SetContentGrouped(C.Grouped);
    Export(Classes).CreateHTTPList(School.B.Class(u"5b"), u"");
    EXPECT_EQ(Body(), "<div class=\"schedule-container\">\r\n<div class=\"row\">\r\n"
                      "<div class=\"col-xs-12 col-sm-12 col-lg-12\">\r\n"
                      "<h1 class=\"list-table-caption\">\r\n" +
                          C.Caption +
                          "\r\n</h1>\r\n<p>\r\nMo 01.02.2027 bis Fr 05.02.2027\r\n</p>\r\n"
                          "</div>\r\n</div>\r\n<div class=\"row\">\r\n"
                          "<div class=\"col-xs-12 col-sm-12 col-lg-12\">\r\n" +
                          NoChangesBox + "</div>\r\n</div>\r\n" + FooterRow + "</div>\r\n");
  }
}

// The class list shows 5a's substitution; the teacher list the missing
// teacher's, the substitute-teacher list the substitute's.
TEST_F(VELHtmlVlisteObjectTest, EachListShowsItsObjectsSide) {
  struct TCase {
    const char* Label;
    const TVELHtmlExportformat* Format;
    TVELPlanobjekt* Object;
    bool Listed;
  };
  TPlanBuilder& B = School.B;
  // There is one substitution, KOL for MUE in 5a, and each format looks at it from another side.
  // The same teacher is therefore listed in one of the teacher formats and not in the other.
  const TCase Cases[] = {
      {"class 5a", &Classes, B.Class(u"5a"), true},
      {"class 5b", &Classes, B.Class(u"5b"), false},
      {"teacher MUE", &Teachers, B.Teacher(u"MUE"), true},
      {"teacher KOL", &Teachers, B.Teacher(u"KOL"), false},
      {"substitute KOL", &Substitutes, B.Teacher(u"KOL"), true},
      {"substitute MUE", &Substitutes, B.Teacher(u"MUE"), false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    Export(*C.Format).CreateHTTPList(C.Object, u"");
    if (C.Listed) {
      // All formats share the columns, so a listed object gives the very same row in each of them.
      EXPECT_THAT(Body(), HasSubstr("<tr>\r\n<td>\r\n5a\r\n</td>\r\n<td>\r\nKOL\r\n</td>\r\n"
                                    "<td>\r\nMUE\r\n</td>\r\n</tr>"));
      EXPECT_THAT(Body(), Not(HasSubstr("keine \xC3\x84nderungen")));
    } else {
      EXPECT_THAT(Body(), HasSubstr(NoChangesBox));
    }
  }
  KeepPage("teacher-list.html", Gen->HtmlPage().Text());
}

// A double lesson is one row, or one row per period when the table says so.
TEST_F(VELHtmlVlisteObjectTest, DoubleLessonsExpandIntoTheirPeriods) {
  TVELTermin* const Double = School.B.Lesson(*School.English, velThursday, 0, {}, 2);
  School.StandIn(Double, At(Ymd(2027, 2, 4), u"08:00"), At(Ymd(2027, 2, 4), u"09:35"), u"KOL",
                 u"SCH");
  SetColumns(Classes, {{siPos}, {siZeit}});
  for (const bool Expand : {false, true}) {
    SCOPED_TRACE(Expand);
    Classes.Tabelle().SetDoppelstundenExpandieren(Expand);
    Export(Classes).CreateHTTPList(School.B.Class(u"5b"), u"");
    // As one row the lesson shows its first period, "1", with the whole time. Expanded, each
    // period has its own position and times, and the break between them drops out.
    const std::vector<std::string> Expected =
        Expand ? std::vector<std::string>{"1", "08:00-08:45", "2", "08:50-09:35"}
               : std::vector<std::string>{"1", "08:00-09:35"};
    EXPECT_EQ(Cells(), Expected);
  }
}

TEST_F(VELHtmlVlisteObjectTest, WithoutAnIndexTemplateTheListHasNoNeighbours) {
  TTempFolder Root;
  // Only the list template is copied, so the index page from which the neighbours are taken cannot
  // be built.
  std::filesystem::create_directories(Root.Path() + "/HTML");
  std::filesystem::copy_file(TemplateRoot + "/HTML/velora.content.main.html",
                             Root.Path() + "/HTML/velora.content.main.html");
  const TVELExportContext Other = ListContext(Clock, Root.Path());
  THtmlVlisteExport E(School.Plan(), Other);
  E.SetAppName(u"PL");
  E.SetStart(Feb1);
  E.SetFinish(Feb5);
  E.SetHTMLFormat(Formats.Snapshot(), &Classes);
  E.CreateHTTPList(School.B.Class(u"5b"), u"");
  const std::string P = U8(E.HtmlPage().Text());
  // For 5b both neighbours would normally be shown. Here their buttons are hidden with empty
  // targets, while the way back to the index, which needs no neighbour, remains.
  EXPECT_THAT(P, HasSubstr("<nav>|veloraPL.dll?type=classsubst|visibility:hidden||"
                           "visibility:hidden|</nav>"));
  // TearDown looks at Gen only, so a local generator's page is checked here.
  pagetest::ExpectNoPlaceholders(E.HtmlPage().Text());
  // The message about the missing index template must not slip into the list page.
  EXPECT_THAT(P, Not(HasSubstr("nicht gefunden")));
}

// A list kept as text is its page of lines, also when its neighbours' index
// page was built before a missing list template.
TEST_F(VELHtmlVlisteObjectTest, AListKeptAsTextIsItsPageOfLines) {
  TTempFolder Root;
  std::filesystem::create_directories(Root.Path() + "/HTML");
  std::filesystem::copy_file(TemplateRoot + "/HTML/velora.index.main.html",
                             Root.Path() + "/HTML/velora.index.main.html");
  // The first folder has the index template but no list template, the second is the complete one.
  // The comparison thus covers a page that is only a message as well as a full list.
  for (const std::string& Folder : {Root.Path(), TemplateRoot}) {
    SCOPED_TRACE(Folder);
    const TVELExportContext Other = ListContext(Clock, Folder);
    std::string Pages[2];
    for (const bool Kept : {false, true}) {
      // Each way gets its own generator, so that no text of the first run can help the second.
      THtmlVlisteExport E(School.Plan(), Other);
      E.SetAppName(u"PL");
      E.SetStart(Feb1);
      E.SetFinish(Feb5);
      E.SetHTMLFormat(Formats.Snapshot(), &Classes);
      E.SetPageAsText(Kept);
      E.CreateHTTPList(School.B.Class(u"5a"), u"");
      Pages[Kept] = U8(E.PageText());
    }
    // The two ways are compared with each other, not with a fixed text: keeping the list as text
    // must not alter a single character.
    EXPECT_EQ(Pages[1], Pages[0]);
  }
}

TEST_F(VELHtmlVlisteObjectTest, LinksCarryTheKindsTypeWord) {
  struct TCase {
    const TVELHtmlExportformat* Format;
    TVELVlisteKind Kind;
    const char* Word;
  };
  auto& ByClasses = Formats.Add<TVELHtmlTagesvertretungslisteNachKlassenExportformat>();
  auto& ByTeachers = Formats.Add<TVELHtmlTagesvertretungslisteNachLehrerExportformat>();
  auto& ByPeriods = Formats.Add<TVELHtmlTagesvertretungslisteNachStundenExportformat>();
  auto& Accounting = Formats.Add<TVELHtmlAenderungsabrechnungExportformat>();
  // The accounting format belongs to none of the list kinds; its type word is empty.
  const TCase Cases[] = {
      {&Classes, TVELVlisteKind::vlKlassen, "classsubst"},
      {&Teachers, TVELVlisteKind::vlLehrer, "teachersubst"},
      {&Substitutes, TVELVlisteKind::vlVertretungslehrer, "substteacher"},
      {&ByClasses, TVELVlisteKind::vlTagNachKlassen, "daysubstclass"},
      {&ByTeachers, TVELVlisteKind::vlTagNachLehrern, "daysubstteacher"},
      {&ByPeriods, TVELVlisteKind::vlTagNachStunden, "daysubsthour"},
      {&Accounting, TVELVlisteKind::vlNone, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Word);
    EXPECT_EQ(VlisteKindOf(C.Format), C.Kind);
    THtmlVlisteExport& E = Export(*C.Format);
    E.SetUsername(u"J\u00F6rg");
    E.SetKey(u"k1");
    // The user name is percent-encoded from its UTF-8 bytes, so ö becomes %C3%B6. The type comes
    // last and its "type=" is written even when the word is empty, as for the accounting format.
    EXPECT_EQ(U8(E.GetListTypeLink()),
              "veloraPL.dll?username=J%C3%B6rg&key=k1&type=" + std::string(C.Word));
  }
}

TEST_F(VELHtmlVlisteObjectTest, TheTemplatesRowsAndFonts) {
  Classes.Tabelle().SetMaxRowsPerPage(17);
  TFont Font;
  Font.Name = u"Arial";
  Font.Size = 11;
  Classes.Tabelle().SetSchriftart(Font);
  THtmlVlisteExport& E = Export(Classes);
  TStringList Lines;
  Lines.Add(u"rows %maxrowsperpage%");
  // The placeholder takes its value from the table of the current format, so the format has to be
  // set through Export before.
  E.ReplaceTemplatePlaceholders(Lines);
  EXPECT_EQ(Lines[0], u"rows 17");
  E.CSSText().Add(u"font: %DEFAULTFONT% %DEFAULTFONTSIZE%pt");
  E.ReplaceCSSPlaceholders();
  // Font name and size come from the table's font, and both placeholders in the one line are
  // replaced; the unit "pt" is part of the style sheet and stays.
  EXPECT_EQ(E.CSSText()[0], u"font: Arial 11pt");
  EXPECT_FALSE(E.ExportToFiles(School.Plan()));
}

} // namespace
} // namespace velora
