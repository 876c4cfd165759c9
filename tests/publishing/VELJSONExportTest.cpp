// The JSON document of a plan: a golden document of a small school, byte for
// byte and parsed back, and the rules behind it one by one.
#include "publishing/VELJSONExport.h"

#include "VELJSONTestSupport.h"

#include "model/VELAufsicht.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELFehlzeit.h"
#include "model/VELGebaeude.h"
#include "model/VELRessource.h"
#include "model/VELSchluessel.h"
#include "model/VELTeam.h"
#include "model/VELVertretung.h"
#include "publishing/VELJSONUserData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace velora::jsontest {
namespace {

// --- The golden document ----------------------------------------------------------------------

// The school of TSchool with an owner, keys, names, a student and her
// course, a substitution, a room change, a message over three school days, a
// supervision with a stand-in, absences and calendar entries, all in the
// first three weeks of February 2027.
struct TGoldenSchool : TSchool {
  // The golden comparison is byte for byte, so any change to the objects made here, or to the
  // order in which they are made, can change the expected document. Several other tests build on
  // the same school and count its classes, rooms, subjects and courses.
  TGoldenSchool() {
    TVELPlan& P = Plan();
    TVELBesitzer& Owner = P.Besitzer();
    Owner.SetDisplayName(u"Gymnasium am See");
    Owner.SetName1(u"Gymnasium");
    Owner.SetName3(u"am See");
    Owner.SetStadt(u"Seestadt");
    TVELEinstellungen& Settings = B.Settings();
    Settings.SetStundenplantitel(u"Plan 2026/27");
    Settings.SetZeigeWochen(u"A/B");

    Ill = AddMaster<TVELLehrerfehlgrund>(P.Verzeichnisse().Lehrerfehlgruende(), P, u"KR");
    Ill->SetBezeichnung(u"krank");
    // Colours hold blue, green and red from the high byte down, so this value is pure red and is
    // written as "#FF0000".
    Ill->SetFarbe(0x0000FF);
    Trip = AddMaster<TVELKlassenfehlgrund>(P.Verzeichnisse().Klassenfehlgruende(), P, u"EX");
    Trip->SetBezeichnung(u"Exkursion");
    Cancel = AddMaster<TVELVertretungsentfall>(P.Verzeichnisse().Vertretungsentfaelle(), P, u"VE");

    TVELTeam* const Team = B.Team(u"T1");
    Team->SetBezeichnung(u"Unterstufe");
    TVELLehrer* const Mue = B.Teacher(u"MUE");
    Mue->SetTitel(u"Dr.");
    Mue->SetVorname(u"Eva");
    Mue->SetNachname(u"M\u00FCller");
    Mue->Teams().Add(Team);
    TVELLehrer* const Sch = B.Teacher(u"SCH");
    Sch->SetVorname(u"Jan");
    Sch->SetNachname(u"Schmidt");
    // Green sits in the middle byte, so this value would read the same in either byte order. The
    // colour of mathematics below is the one that tells the orders apart.
    Sch->SetFarbe(0x00FF00);
    B.Class(u"5a")->SetTeam(Team);
    B.Class(u"5a")->SetSchulnummer(u"123");
    B.Class(u"5a")->SetBezeichnung(u"Klasse 5a");
    TVELGebaeude* const North = B.Building(u"B1");
    North->SetCampus(u"Nord");
    B.Room(u"R1")->SetGebaeude(North);
    B.Room(u"R1")->SetEbene(u"1. OG");
    B.Subject(u"M")->SetBezeichnung(u"Mathematik");
    // Blue is FF, green 80 and red 00, which the colour rule turns into "#0080FF". A mix-up of the
    // byte order would show up here.
    B.Subject(u"M")->SetFarbe(0xFF8000);
    B.Resource(u"BEAM")->SetBezeichnung(u"Beamer");

    // Holds a quotation mark, a tab and a CR LF pair, so the golden document goes through the
    // escaping rule inside a real entry. The CR is dropped on export and the other characters come
    // back when the text is parsed.
    Math->SetInfo(u"Raum \"A\"\t\r\nmit Tafel");
    Math->SetCustomID(u"EXT-1");
    Math->SetVeranstaltungsNr(u"M1");
    Anna = Student(u"S1", u"5a");
    Anna->SetNachname(u"Ahrens");
    Anna->SetVorname(u"Anna");
    Anna->SetSchuelerNr(u"1001");
    Choir = B.Event({.Subject = u"MU", .Classes = {u"5a"}, .Teachers = {u"SCH"}});
    Choir->Schueler().Add(Anna);
    B.Lesson(*Choir, velThursday, 2);

    // MUE is ill on Monday 8 February; SCH stands in for mathematics and for
    // the break supervision.
    const TVELDate Feb8 = Ymd(2027, 2, 8);
    // The end of an absence is exclusive: from the start of 8 February to the start of 9 February
    // is one whole day.
    Absence = B.TeacherAbsence(u"MUE", Feb8, Feb8 + 1);
    Absence->SetFehlgrund(Ill);
    // Stands on the Monday mathematics lesson from 08:00 to 08:45, with SCH as the new teacher and
    // MUE as the one replaced. It splits the mathematics lessons into two entries: the planned
    // Mondays, 1 and 15 February, and the changed one, 8 February.
    Substitution = StandIn(MathMonday, At(Feb8, u"08:00"), At(Feb8, u"08:45"), u"SCH", u"MUE");
    // Ties the substitution to the absence that caused it. Through this link the entry gets its
    // reason code, "KR" from the absence's reason, which the test of names and absence reasons
    // checks.
    Substitution->SetFehlzeit(Absence);
    Substitution->SetInformation(u"Krankheit");
    Substitution->SetMitteilung(u"Bitte Buch mitbringen");
    Supervision = B.Supervision(u"HOF", u"MUE", velMonday, u"09:35", u"09:55");
    Standin = B.Change<TVELAufsichtsVertretung>(Supervision, At(Feb8, u"09:35"), At(Feb8, u"09:55"),
                                                {Sch});
    Standin->SetFehlzeit(Absence);
    Standin->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
    // English moves to R1 on Tuesday 9 February.
    RoomChange = B.Change<TVELRaumaenderung>(EnglishTuesday, At(Feb8 + 1, u"08:50"),
                                             At(Feb8 + 1, u"09:35"), {B.Room(u"R1")});
    RoomChange->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
    // Project days of 5a from Monday 15 to the start of Thursday 18 February.
    Projects = Message(At(Ymd(2027, 2, 15), u"08:00"), Ymd(2027, 2, 18), {B.Class(u"5a")});
    Projects->SetInformation(u"Projekttage");
    // The class absence covers part of a day, Wednesday from 08:00 to 12:00, unlike the teacher's
    // whole day above. It carries a reason from the classes' own directory, so both kinds of
    // reason are in use.
    B.ClassAbsence(u"5b", At(Ymd(2027, 2, 10), u"08:00"), At(Ymd(2027, 2, 10), u"12:00"))
        ->SetFehlgrund(Trip);

    TVELKalendereintrag* const Hike =
        B.CalendarEntry(Ymd(2027, 2, 12), Ymd(2027, 2, 13), true, true);
    // The display text, the two lines of description and the address take different paths into the
    // plan: the first is a single text, the others are lists of lines.
    Hike->SetAnzeige(u"Wandertag");
    TStringList Lines;
    Lines.Add(u"Treffpunkt 8 Uhr");
    Lines.Add(u"R\u00FCckkehr 14 Uhr");
    Hike->SetBeschreibung(Lines);
    TStringList Address;
    Address.Add(u"Bahnhof");
    Hike->SetAdresse(Address);
    // Makes 5a a participant of the hike. Because of this the class is named in an export of 5b,
    // or in one of the calendar alone, where no lesson of 5a is written.
    B.Participant(*Hike, *B.Class(u"5a"));
    // Differs from the hike in its visibility and has no participants, so the golden document
    // fixes how a calendar entry restricted to members is treated beside an open one.
    B.CalendarEntry(Ymd(2027, 2, 11), Ymd(2027, 2, 12), false, true, TVELVisibility::velMembersOnly)
        ->SetAnzeige(u"Konferenz");

    // Comes after the last object has been added, so that the numbering covers the whole plan. An
    // object created further down would be left out of it.
    NumberObjects(P);
    // Stamps last: every change of a change stamps it anew.
    Substitution->SetModified(EncodeDateTime(2027, 2, 5, 12, 30, 0, 0));
    Standin->SetModified(EncodeDateTime(2027, 2, 5, 12, 31, 0, 0));
    RoomChange->SetModified(EncodeDateTime(2027, 2, 6, 9, 0, 0, 0));
    Projects->SetModified(EncodeDateTime(2027, 1, 20, 7, 45, 0, 0));
    // The file version comes back as the text "42" in the "eTag" member under "about".
    P.SetFileVersion(42);
  }

  // These pointers refer to objects that the constructor put into the plan. They are not deleted
  // here and are valid as long as the school itself.
  TVELLehrerfehlgrund* Ill = nullptr;
  TVELKlassenfehlgrund* Trip = nullptr;
  TVELVertretungsentfall* Cancel = nullptr;
  TVELSchueler* Anna = nullptr;
  TVELVeranstaltung* Choir = nullptr;
  TVELLehrerfehlzeit* Absence = nullptr;
  TVELVertretung* Substitution = nullptr;
  TVELAufsicht* Supervision = nullptr;
  TVELAufsichtsVertretung* Standin = nullptr;
  TVELRaumaenderung* RoomChange = nullptr;
  TVELMitteilung* Projects = nullptr;
};

// The four kinds of content that can be switched on one by one. Tests that need a single kind, or
// lessons together with changes, name their own set instead.
const TVELXMLTypes AllContent{TVELXMLType::xmlLessons, TVELXMLType::xmlChanges,
                              TVELXMLType::xmlCalEvents, TVELXMLType::xmlAbsences};

// Reads in binary mode, so line ends are not translated and the comparison stays one of bytes. A
// file that cannot be opened gives an empty text rather than an error, and the comparison with the
// document then fails.
std::string ReadFile(const std::filesystem::path& APath) {
  std::ifstream In(APath, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Holds what the tests share. The clock is fixed, which makes every date that is derived from the
// current day reproducible, for example the start of a period asked for without dates.
class VELJSONExportTest : public ModelTest {
protected:
  // Must stay declared before the context. Members are constructed in the order of their
  // declaration, and the context is made from this clock.
  TTestClock Clock{TestMorningUtc};
  TVELExportContext Context = TestContext(Clock);
};

// Builds the whole document of the golden school, compares it with the stored file and then reads
// it back with the parser. The first step fixes each byte, the second shows that the text is
// well-formed JSON and that its escapes can be decoded.
TEST_F(VELJSONExportTest, GoldenDocumentOfASchool) {
  TGoldenSchool S;
  TVELJSONExport Export(S.Plan(), Context);
  Export.XMLTypes = AllContent;
  Export.DataTypes = {TVELDataType::dtAlle};
  // The document begins two weeks before the Monday of the week asked for. A request for 15 to 19
  // February therefore covers 1 to 19 February, which brings in the changes of the week of 8
  // February.
  const UString Text = Export.CreateJSONText(Ymd(2027, 2, 15), Ymd(2027, 2, 19));
  // CreateJSONText gives the members of the document without the outer braces, so they are added
  // here. The SaveJSON methods add them themselves.
  const std::string Actual = "{" + ToUtf8(Text) + "}";

  // The directory of the test data is a macro set by the build, so the test does not depend on the
  // working directory.
  const std::filesystem::path Golden =
      std::filesystem::path(VELORA_TEST_DATA) / "publishing" / "school.json";
  const std::string Expected = ReadFile(Golden);
  // A plain comparison keeps two complete documents out of the test log. The actual text goes to
  // the temporary directory, where it can be compared with the golden one.
  if (Actual != Expected) {
    const std::filesystem::path Written =
        std::filesystem::path(::testing::TempDir()) / "school.actual.json";
    // The stream is a temporary object and is closed at the end of this statement, so the file is
    // complete when the message below names it.
    std::ofstream(Written, std::ios::binary) << Actual;
    // Does not end the test: the checks of the parsed document still run and show whether the text
    // is at least well-formed.
    ADD_FAILURE() << "the document differs from " << Golden << "; it is in " << Written;
  }
  // The foundation reads it back, escapes decoded.
  const std::unique_ptr<TTesselJSONObject> Back = Parsed(FromUtf8(Actual));
  // The two members are "about" and "result". This is an assertion because the lookups below rely
  // on them.
  ASSERT_EQ(Back->Size(), 2);
  EXPECT_EQ(TextAt(*Back, {u"about", u"eTag"}), "42");
  const TTesselJSONArray* const Lessons =
      ArrayAt(*Back, {u"result", u"displaySchedule", u"lessonTimes"});
  ASSERT_NE(Lessons, nullptr);
  // Two entries for mathematics, planned and substituted, two for English, planned and moved, one
  // for the choir, and one for each of the three days of the project message: 2 + 2 + 1 + 3 = 8.
  EXPECT_EQ(Lessons->Size(), 8);
  const TTesselJSONObject* const First = Element(Lessons, 0);
  ASSERT_NE(First, nullptr);
  // The tab and the line feed have survived writing and parsing, while the CR in front of the line
  // feed is gone.
  EXPECT_EQ(TextAt(*First, {u"courseDescription"}), "Raum \"A\"\t\nmit Tafel");
}

// --- Value forms ------------------------------------------------------------------------------

TEST_F(VELJSONExportTest, TheEscapingRule) {
  struct TCase {
    const char16_t* Text;
    const char16_t* Escaped;
  };
  const TCase Cases[] = {
      {u"", u""},
      {u"plain \u00C4 \u20AC", u"plain \u00C4 \u20AC"},
      {u"a\tb", u"a\\tb"},
      {u"a\nb", u"a\\nb"},
      {u"a\fb", u"a\\fb"},
      {u"a\r\nb", u"a\\nb"},
      {u"\r\r\r", u""},
      {u"say \"hi\"", u"say \\\"hi\\\""},
      {u"C:\\temp", u"C:\\\\temp"},
      {u"\x01\x08\x1F", u"\\u0001\\u0008\\u001F"},
      {u"/ and ' stay", u"/ and ' stay"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(ToUtf8(C.Text));
    EXPECT_EQ(ToUtf8(JSONEscape(C.Text)), ToUtf8(C.Escaped));
    // In quotes the escaped text reads back as the text without CR.
    const std::unique_ptr<TTesselJSONValue> Back =
        TTesselJSONObject::ParseJSONValue(u"\"" + JSONEscape(C.Text) + u"\"");
    // The parser returns null for text it cannot read. The assertion stops here before the pointer
    // is used.
    ASSERT_NE(Back, nullptr);
    UString WithoutCR(C.Text);
    // CR is the one character the escaping loses. It has to be removed from the expected side too,
    // or the round trip could not match for the cases that contain it.
    std::erase(WithoutCR, u'\r');
    EXPECT_EQ(ToUtf8(Back->Value()), ToUtf8(WithoutCR));
  }
  // An empty escaped text is no member; an array element is written anyway.
  TTesselJSONObject Node;
  // The test for emptiness comes after the escaping: the single CR is not an empty text, but its
  // escaped form is. Nothing is added, and null tells the caller so.
  EXPECT_EQ(TVELJSONExport::AddNode(Node, u"a", u"\r"), nullptr);
  EXPECT_EQ(TVELJSONExport::AddNode(Node, u"b", u"x\f"), &Node);
  // The third argument is the default and the fourth the value. A value equal to its default is
  // left out: 0 against 0 writes nothing, 7 against 0 writes "m":7. The booleans below follow the
  // same rule.
  TVELJSONExport::AddNumber(Node, u"n", 0, 0);
  TVELJSONExport::AddNumber(Node, u"m", 0, 7);
  TVELJSONExport::AddBoolean(Node, u"t", false, false);
  TVELJSONExport::AddBoolean(Node, u"u", false, true);
  // The date-time 0 stands for no date, so no member "d" appears in the text below.
  TVELJSONExport::AddDateTime(Node, u"d", 0);
  TVELJSONExport::AddDateTime(Node, u"e", EncodeDateTime(2027, 2, 3, 10, 15, 7, 0));
  // Checks both what was left out and the order: members are written in the order in which they
  // were added, and without blanks between them.
  EXPECT_EQ(ToUtf8(Node.ToString()),
            "{\"b\":\"x\\f\",\"m\":7,\"u\":true,\"e\":\"20270203101507\"}");
}

TEST_F(VELJSONExportTest, DatesTimesIdsAndTheColourRule) {
  // Times stored a little below the minute still show it.
  EXPECT_EQ(ToUtf8(JSONTimeText(Ymd(2027, 2, 3) + 8.0 / 24 - 1e-10)), "0800");
  // The date is cut off and not rounded: one minute before midnight still belongs to 3 February.
  EXPECT_EQ(ToUtf8(JSONDateText(At(Ymd(2027, 2, 3), u"23:59"))), "20270203");
  // Every part is padded to its full width. The minute 5 and the second 9 become 05 and 09, so a
  // stamp has fourteen digits.
  EXPECT_EQ(ToUtf8(JSONStampText(EncodeDateTime(2027, 12, 31, 23, 5, 9, 0))), "20271231230509");
  // Ids are written in lower case and without the braces of the usual GUID text, 36 characters in
  // all.
  EXPECT_EQ(ToUtf8(JSONGuidText(StringToGUID(u"{0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3}"))),
            "0a1b2c3d-4e5f-6a7b-8c9d-aebfc0d1e2f3");
  // A missing object gives an empty id, and AddNode leaves out a member whose text is empty.
  EXPECT_EQ(JSONIdText(nullptr), u"");
  struct TCase {
    TColor Color;
    const char* Text;
  };
  // The low byte is red: 0x804020 has red 20, green 40 and blue 80 and becomes "#204080". The
  // first two colours count as none and give an empty text, whereas black is a real colour and is
  // written. In the last two rows the high byte FF marks a system colour, whose low byte is an
  // index, so a fixed colour is expected instead of the bytes.
  const TCase Cases[] = {
      {VELNoColor, ""},
      {VELWindowColor, ""},
      {0x0000FF, "#FF0000"},
      {0x804020, "#204080"},
      {clBlack, "#000000"},
      {-16777208, "#000000"},                       // the window text colour
      {static_cast<TColor>(0xFF00000F), "#F0F0F0"}, // the button face
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(ToUtf8(JSONColorText(C.Color)), C.Text) << C.Color;
  }
}

// --- Period and switches ----------------------------------------------------------------------

TEST_F(VELJSONExportTest, ThePeriodOfARequest) {
  struct TCase {
    const char* Name;
    TVELDate ValidFrom;
    TVELDateTime Start, Finish;
    const char *From, *To;
  };
  // The start is the Monday of the week asked for, less two weeks. 3 February 2027 is a Wednesday,
  // its Monday is the 1st, and two weeks earlier is 18 January. A Sunday still belongs to the week
  // before it: 14 February leads to 8 February and then to 25 January. The start is not earlier
  // than the Monday of the week in which the validity begins, and a finish past the validity is
  // cut to its last day, 31 July.
  const TCase Cases[] = {
      {"no dates, on 2027-02-03", Ymd(2026, 9, 1), 0, 0, "20270118", "20270731"},
      {"a Sunday", Ymd(2026, 9, 1), Ymd(2027, 2, 14), Ymd(2027, 3, 1), "20270125", "20270301"},
      {"after the validity", Ymd(2026, 9, 1), Ymd(2027, 2, 15), Ymd(2027, 9, 1), "20270201",
       "20270731"},
      {"the validity's week is later", Ymd(2027, 1, 27), 0, 0, "20270125", "20270731"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSchool S;
    S.B.Settings().SetGueltigVon(C.ValidFrom);
    TVELJSONExport Export(S.Plan(), Context);
    // One kind of content is enough here, because the period is worked out and written whatever
    // the document contains.
    Export.XMLTypes = {TVELXMLType::xmlCalEvents};
    // Builds the document as a tree without turning it into text. JSONData then gives access to
    // the tree, which still belongs to the export.
    Export.CreateJSONData(C.Start, C.Finish);
    EXPECT_EQ(ToUtf8(JSONDateText(Export.Start())), C.From);
    EXPECT_EQ(ToUtf8(JSONDateText(Export.Finish())), C.To);
    const TTesselJSONObject& Doc = *Export.JSONData();
    // The period must agree in both places: in the accessors of the export and in the
    // "effectivity" that a reader of the document sees.
    EXPECT_EQ(TextAt(Doc, {u"result", u"displaySchedule", u"effectivity", u"startDate"}), C.From);
    EXPECT_EQ(TextAt(Doc, {u"result", u"displaySchedule", u"effectivity", u"endDate"}), C.To);
  }
}

// Checks how the profile numbers of the user data become the switches of the export, without
// building a document.
TEST_F(VELJSONExportTest, SwitchesFromTheProfiles) {
  struct TCase {
    std::vector<std::int32_t> Profiles;
    std::int32_t TeacherNames;
    bool Admin, NoTeacher, SubstitutionsOnly, AllSubstitutions, AllLessons, OffeneFehlzeiten;
  };
  // In these rows the names policy 1 hides the teachers' names and 2 shows them. The
  // administrator's profile 9 is the exception and sees them under policy 1 as well. The row with
  // two profiles shows that the second one, 4, does not take away the AllLessons that 12 brings.
  const TCase Cases[] = {
      {{3}, 1, false, true, false, false, false, false},
      {{3}, 2, false, false, false, false, false, false},
      {{9}, 1, true, false, false, false, true, true},
      {{10}, 2, false, false, true, true, false, false},
      {{14}, 1, false, true, false, true, true, true},
      {{2}, 1, false, true, false, false, true, false},
      {{12, 4}, 2, false, false, false, false, true, false},
      {{13}, 2, false, false, false, false, true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Profiles.front());
    TSchool S;
    TVELJSONUserData User;
    for (const std::int32_t Profile : C.Profiles) {
      // No object is attached, since the switches follow from the profile number and the policy
      // alone.
      User.Add(nullptr, Profile);
    }
    User.TeacherNamesPolicy = C.TeacherNames;
    TVELJSONExport Export(S.Plan(), Context);
    Export.UserData = &User;
    // Zero for both dates means that none were asked for. The dates play no part in the switches
    // that are compared here.
    const TVELJSONExportInputs Inputs = Export.ComputeInputs(0, 0);
    EXPECT_EQ(Inputs.Admin, C.Admin);
    EXPECT_EQ(Inputs.NoTeacher, C.NoTeacher);
    EXPECT_EQ(Inputs.SubstitutionsOnly, C.SubstitutionsOnly);
    EXPECT_EQ(Inputs.AllSubstitutions, C.AllSubstitutions);
    EXPECT_EQ(Inputs.AllLessons, C.AllLessons);
    EXPECT_EQ(Inputs.OffeneFehlzeiten, C.OffeneFehlzeiten);
  }
  // Without user data the switches stay as they were set.
  TSchool S;
  TVELJSONExport Export(S.Plan(), Context);
  Export.Admin = true;
  // Both switches are set explicitly, one to true and one to false, so a computation that forced
  // either value on them would be noticed.
  Export.OffeneFehlzeiten = false;
  const TVELJSONExportInputs Inputs = Export.ComputeInputs(0, 0);
  EXPECT_TRUE(Inputs.Admin);
  EXPECT_FALSE(Inputs.OffeneFehlzeiten);
}

// --- Lesson entries ---------------------------------------------------------------------------

// A plan of 40 weeks from Monday 7 September 2026.
struct TFortyWeeks : TSchool {
  TFortyWeeks() {
    // The last day is 7 * 40 - 3 = 277 days after the first Monday, which is the Friday of week
    // 40. The timetable period and the validity are given the same bounds, so neither cuts the
    // other short.
    B.Period(Sep7, Sep7 + 7 * 40 - 3).Validity(Sep7, Sep7 + 7 * 40 - 3);
    TVELWeeks Odd;
    // Weeks 1, 3 and so on up to 39 make 20 occurrences of the lesson.
    for (int W = 1; W <= 40; W += 2) {
      Odd.Include(W);
    }
    OddWeeks = B.Lesson(*B.Event({.Subject = u"CH", .Classes = {u"5c"}, .Teachers = {u"KOC"}}),
                        velWednesday, 2, Odd);
  }
  TVELTermin* OddWeeks = nullptr;
};

// Runs the document through text and parser, so the tests look at what a reader of the JSON gets
// and not at the tree of the export. The result is independent of the export. Without dates the
// export falls back to its own defaults.
std::unique_ptr<TTesselJSONObject> Document(TVELJSONExport& AnExport, TVELDateTime AStart = 0,
                                            TVELDateTime AFinish = 0) {
  return Parsed(u"{" + AnExport.CreateJSONText(AStart, AFinish) + u"}");
}

// The lesson entries of the schedule's first "lessonTimes" whose course
// title is ATitle.
std::vector<const TTesselJSONObject*> EntriesOf(const TTesselJSONObject& ADoc, std::string ATitle,
                                                int APass = 0) {
  std::vector<const TTesselJSONObject*> Result;
  const TTesselJSONObject* const Schedule = ObjectAt(ADoc, {u"result", u"displaySchedule"});
  if (Schedule == nullptr) {
    return Result;
  }
  // The schedule may hold several members with the same name "lessonTimes", one for each pass. A
  // lookup by name could not tell them apart, so they are collected in their order and chosen by
  // index.
  const std::vector<TTesselJSONArray*> Passes = ArraysNamed(*Schedule, u"lessonTimes");
  // A pass that does not exist gives an empty list, just as a missing title does. Tests that
  // expect no entry should therefore check the number of passes as well.
  if (APass >= static_cast<int>(Passes.size())) {
    return Result;
  }
  for (int I = 0; I < Passes[static_cast<std::size_t>(APass)]->Size(); ++I) {
    const TTesselJSONObject* const Entry = Element(Passes[static_cast<std::size_t>(APass)], I);
    // An empty title selects the entries that have no course, which is how the tests below find
    // messages. The pointers collected here lead into the parsed document and must not outlive it.
    if (Entry != nullptr && TextAt(*Entry, {u"courseTitle"}) == ATitle) {
      Result.push_back(Entry);
    }
  }
  return Result;
}

TEST_F(VELJSONExportTest, AWeeklyLessonIsWrittenOnceWithAllItsDates) {
  TFortyWeeks S;
  // A substitute on the fifth Wednesday, 7 October (plan week 5).
  S.StandIn(S.OddWeeks, At(Ymd(2026, 10, 7), u"09:55"), At(Ymd(2026, 10, 7), u"10:40"), u"SCH",
            u"KOC");
  // The export takes the lessons of 5c alone. With changes among the requested types, equal
  // occurrences are gathered into one entry.
  TVELJSONExport Export(S.Plan(), Context);
  Export.XMLTypes = AllContent;
  Export.Planobjekt = S.B.Class(u"5c");
  const auto Doc = Document(Export, Sep7);
  const std::vector<const TTesselJSONObject*> Entries = EntriesOf(*Doc, "CH");
  // One entry for the weeks as planned and one for the week with the substitute. The changed
  // occurrence may not be listed in both.
  ASSERT_EQ(Entries.size(), 2U);
  const std::vector<std::string> Dates = Texts(ArrayAt(*Entries[0], {u"dates"}));
  // 20 odd weeks less the substituted one. The first is Wednesday of week 1, 9 September, the next
  // follows 14 days later on the 23rd, and the last is Wednesday of week 39, 2 June.
  ASSERT_EQ(Dates.size(), 19U);
  EXPECT_EQ(Dates.front(), "20260909");
  EXPECT_EQ(Dates[1], "20260923");
  EXPECT_EQ(Dates.back(), "20270602");
  // The planned entry has no "changes" member at all, which is how a reader tells it from the
  // changed one.
  EXPECT_EQ(ObjectAt(*Entries[0], {u"changes"}), nullptr);
  EXPECT_EQ(Texts(ArrayAt(*Entries[1], {u"dates"})), std::vector<std::string>{"20261007"});
  EXPECT_EQ(TextAt(*Entries[1], {u"changes", u"changeType"}), "0");
  EXPECT_EQ(Texts(ArrayAt(*Entries[1], {u"changes", u"newTeacherCodes"})),
            std::vector<std::string>{"SCH"});

  // Without the substitution all 20 odd weeks are one entry's.
  TFortyWeeks Plain;
  TVELJSONExport PlainExport(Plain.Plan(), Context);
  PlainExport.XMLTypes = {TVELXMLType::xmlLessons, TVELXMLType::xmlChanges};
  PlainExport.Planobjekt = Plain.B.Class(u"5c");
  const auto PlainDoc = Document(PlainExport, Sep7);
  const std::vector<const TTesselJSONObject*> One = EntriesOf(*PlainDoc, "CH");
  ASSERT_EQ(One.size(), 1U);
  EXPECT_EQ(ArrayAt(*One[0], {u"dates"})->Size(), 20);
}

TEST_F(VELJSONExportTest, LessonsWithoutChangesStillCarryTheirDates) {
  // Only lessons asked for: every occurrence is an entry of its own, with its
  // own date.
  TSchool S;
  // The request for 15 February reaches back to 1 February, so the Monday lesson occurs on the
  // 1st, 8th and 15th. That makes three entries here, where the test above gets a single one for
  // many dates.
  TVELJSONExport Export(S.Plan(), Context);
  Export.XMLTypes = {TVELXMLType::xmlLessons};
  Export.Planobjekt = S.B.Class(u"5a");
  const auto Doc = Document(Export, Ymd(2027, 2, 15), Ymd(2027, 2, 19));
  const std::vector<const TTesselJSONObject*> Entries = EntriesOf(*Doc, "M");
  ASSERT_EQ(Entries.size(), 3U);
  EXPECT_EQ(Texts(ArrayAt(*Entries[0], {u"dates"})), std::vector<std::string>{"20270201"});
  EXPECT_EQ(Texts(ArrayAt(*Entries[2], {u"dates"})), std::vector<std::string>{"20270215"});
}

TEST_F(VELJSONExportTest, AMessageIsWrittenOnEverySchoolDayItCovers) {
  struct TCase {
    const char* Name;
    TVELDateTime Start, Ende;
    std::vector<std::string> Dates;
    const char* EndTime;
    const char* StartTime; // on every day, the message's time of day
    TVELDate Asked = 0;    // the request's start; 0: the message's
  };
  const TVELDate Mon = Ymd(2027, 2, 15);
  const TVELDate Fri = Ymd(2027, 2, 19);
  // The end of a message is exclusive: one that ends at the start of Thursday has its last day on
  // Wednesday and shows the end time "0000". A message that fills exactly one day shows "2400", as
  // its start and end would otherwise both read "0000". From Friday to the start of Tuesday the
  // weekend is skipped, which leaves Friday and Monday.
  const TCase Cases[] = {
      {"Monday to the start of Thursday",
       At(Mon, u"08:00"),
       Mon + 3,
       {"20270215", "20270216", "20270217"},
       "0000",
       "0800"},
      {"within one day", At(Mon, u"08:00"), At(Mon, u"12:00"), {"20270215"}, "1200", "0800"},
      {"one whole day", Mon, Mon + 1, {"20270215"}, "2400", "0000"},
      {"Friday over the weekend",
       At(Fri, u"10:00"),
       Fri + 4,
       {"20270219", "20270222"},
       "0000",
       "1000"},
      // Only the days of the document, which begins on Monday 15 February.
      {"begun the week before",
       At(Ymd(2027, 2, 10), u"09:00"),
       Ymd(2027, 2, 17),
       {"20270215", "20270216"},
       "0000",
       "0900",
       Ymd(2027, 3, 1)},
      // IncSchultage gives no later day after the end of the timetable period.
      {"beyond the period",
       At(Ymd(2027, 7, 30), u"08:00"),
       Ymd(2027, 9, 1),
       {"20270730"},
       "0000",
       "0800"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSchool S;
    S.Message(C.Start, C.Ende, {S.B.Class(u"5a")})->SetInformation(u"Info");
    TVELJSONExport Export(S.Plan(), Context);
    Export.XMLTypes = {TVELXMLType::xmlLessons, TVELXMLType::xmlChanges};
    Export.Planobjekt = S.B.Class(u"5a");
    // A request for 1 March begins two weeks earlier, on 15 February. That leaves out the first
    // days of the message that started on the 10th. The finish is the same in all cases and late
    // enough not to cut off a day.
    const auto Doc = Document(Export, C.Asked != 0 ? C.Asked : C.Start, Ymd(2027, 7, 31));
    std::vector<std::string> Dates;
    for (const TTesselJSONObject* Entry : EntriesOf(*Doc, "")) {
      // Type 4 marks a message. The assertion stops the test if an entry without a title turns out
      // to be something else.
      ASSERT_EQ(TextAt(*Entry, {u"changes", u"changeType"}), "4");
      EXPECT_EQ(TextAt(*Entry, {u"endTime"}), C.EndTime);
      EXPECT_EQ(TextAt(*Entry, {u"startTime"}), C.StartTime);
      const std::vector<std::string> One = Texts(ArrayAt(*Entry, {u"dates"}));
      // Days of a message are not gathered into one entry as lessons are: each day is an entry
      // with a single date.
      ASSERT_EQ(One.size(), 1U);
      Dates.push_back(One[0]);
    }
    // Compares the order too, so the days must come out in ascending order and without repeats.
    EXPECT_EQ(Dates, C.Dates);
  }
}

TEST_F(VELJSONExportTest, MessagesForAllAndForNone) {
  TSchool S;
  const TVELDate Mon = Ymd(2027, 2, 15);
  TVELMitteilung* const All = S.Message(At(Mon, u"08:00"), At(Mon, u"09:00"), {S.B.Class(u"5a")});
  // With these flags the message concerns all classes and all teachers, even though it was created
  // for 5a alone.
  All->SetAlleKlassen(true);
  All->SetAlleLehrer(true);
  All->SetInformation(u"Alle");
  S.Message(At(Mon, u"10:00"), At(Mon, u"11:00"), {S.B.Teacher(u"MUE")})->SetInformation(u"MUE");
  TVELJSONExport Export(S.Plan(), Context);
  Export.XMLTypes = {TVELXMLType::xmlLessons, TVELXMLType::xmlChanges};
  // No object is requested, so the two switches ask for the whole plan. In a pass for one class
  // the message to MUE would not have to appear.
  Export.Admin = true;
  Export.AllLessons = true;
  const auto Doc = Document(Export, Mon, Mon);
  int Seen = 0;
  for (const TTesselJSONObject* Entry : EntriesOf(*Doc, "")) {
    const std::string Info = TextAt(*Entry, {u"changes", u"information"});
    if (Info == "Alle") {
      // A missing member means that the message concerns everyone, while the empty array expected
      // below means no class. Writing an empty array here would turn the meaning round.
      EXPECT_EQ(ValueAt(*Entry, {u"classCodes"}), nullptr);
      EXPECT_EQ(ValueAt(*Entry, {u"teacherCodes"}), nullptr);
      ++Seen;
    } else if (Info == "MUE") {
      ASSERT_NE(ArrayAt(*Entry, {u"classCodes"}), nullptr);
      EXPECT_EQ(ArrayAt(*Entry, {u"classCodes"})->Size(), 0);
      EXPECT_EQ(Texts(ArrayAt(*Entry, {u"teacherCodes"})), std::vector<std::string>{"MUE"});
      ++Seen;
    }
  }
  // Without this count the test would also pass if neither message had been written, because the
  // checks in the loop would not run.
  EXPECT_EQ(Seen, 2);
}

TEST_F(VELJSONExportTest, ChangeTypesAndCancellations) {
  struct TCase {
    const char* Name;
    TVELVertretungsmerkmal Feature;
    TVELFehlstellengrund Reason;
    bool Substitute;
    bool ClassAway;
    const char* Type;
    const char* Cancelled;
  };
  using enum TVELVertretungsmerkmal;
  using enum TVELFehlstellengrund;
  // Without a feature the new teacher decides: type 0 with one, 6 without. A missing class gives 8
  // and a free class that is also absent gives 7. The reason matters only beside vmEntfaellt in
  // these rows, where vaWeggezogen changes the text of "cancelled". In the last row the absence of
  // the class does not alter the type 6 of an unfilled substitution.
  const TCase Cases[] = {
      {"filled", vmKein, vaLehrerFehlzeit, true, false, "0", ""},
      {"unfilled", vmKein, vaLehrerFehlzeit, false, false, "6", ""},
      {"class missing", vmKlasseFehlt, vaLehrerFehlzeit, false, false, "8", ""},
      // A feature fills the substitution, unless every class is away.
      {"class free", vmKlasseFrei, vaLehrerFehlzeit, false, false, "0", "classFree"},
      {"class free and away", vmKlasseFrei, vaLehrerFehlzeit, false, true, "7", "classFree"},
      {"cancelled", vmFaelltAus, vaLehrerFehlzeit, false, false, "0", "lessonCancelled"},
      {"dropped", vmEntfaellt, vaLehrerFehlzeit, false, false, "0", "substititonCancelled"},
      {"dropped, moved away", vmEntfaellt, vaWeggezogen, false, false, "0", "movedAway"},
      {"away and unfilled", vmKein, vaLehrerFehlzeit, false, true, "6", ""},
  };
  const TVELDate Mon = Ymd(2027, 2, 15);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSchool S;
    // Starts with no new teacher and with MUE as the one replaced. The row then decides whether
    // SCH is added, which separates the filled from the unfilled case.
    TVELVertretung* const Change =
        S.B.Change(S.MathMonday, At(Mon, u"08:00"), At(Mon, u"08:45"), {}, {S.B.Teacher(u"MUE")});
    if (C.Substitute) {
      Change->Neu().Add(S.B.Teacher(u"SCH"));
    }
    if (C.ClassAway) {
      S.B.ClassAbsence(u"5a", Mon, Mon + 1);
    }
    Change->SetVertretungsmerkmal(C.Feature);
    Change->SetFehlstellengrund(C.Reason);
    Change->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
    // Set in every row, also where nothing is cancelled. This lets the last check show that the
    // code is written only together with "cancelled".
    Change->SetVertretungsentfall(AddMaster<TVELVertretungsentfall>(
        S.Plan().Verzeichnisse().Vertretungsentfaelle(), S.Plan(), u"VE"));
    TVELJSONExport Export(S.Plan(), Context);
    Export.XMLTypes = {TVELXMLType::xmlLessons, TVELXMLType::xmlChanges};
    Export.Planobjekt = S.B.Teacher(u"MUE");
    const auto Doc = Document(Export, Mon, Mon);
    const std::vector<const TTesselJSONObject*> Entries = EntriesOf(*Doc, "M");
    ASSERT_FALSE(Entries.empty());
    // The request is for 15 February alone but reaches back two weeks, so the planned Mondays come
    // first and the changed one is the last entry.
    const TTesselJSONObject& Last = *Entries.back();
    EXPECT_EQ(TextAt(Last, {u"changes", u"changeType"}), C.Type);
    EXPECT_EQ(TextAt(Last, {u"changes", u"cancelled"}), C.Cancelled);
    EXPECT_EQ(TextAt(Last, {u"changes", u"cancelReasonCode"}), *C.Cancelled ? "VE" : "");
  }
}

TEST_F(VELJSONExportTest, AnEntryChangedWithoutAChangeObject) {
  // 5a is away: the lesson misses its class, and no change says so.
  TSchool S;
  const TVELDate Mon = Ymd(2027, 2, 15);
  S.B.ClassAbsence(u"5a", Mon, Mon + 1);
  TVELJSONExport Export(S.Plan(), Context);
  Export.XMLTypes = {TVELXMLType::xmlLessons, TVELXMLType::xmlChanges};
  Export.Planobjekt = S.B.Teacher(u"MUE");
  const auto Doc = Document(Export, Mon, Mon);
  const std::vector<const TTesselJSONObject*> Entries = EntriesOf(*Doc, "M");
  ASSERT_FALSE(Entries.empty());
  // The lesson gets a "changes" member although no change object exists. It is derived from the
  // absence of the class alone.
  const TTesselJSONObject* const Changes = ObjectAt(*Entries.back(), {u"changes"});
  ASSERT_NE(Changes, nullptr);
  // The same type as an unfilled substitution, so a reader needs "absentClassCodes" to see the
  // cause.
  EXPECT_EQ(TextAt(*Changes, {u"changeType"}), "6");
  EXPECT_EQ(Texts(ArrayAt(*Changes, {u"absentClassCodes"})), std::vector<std::string>{"5a"});
  // These members get their content from a change object. Without one they must be left out and
  // not written with empty values.
  for (const UStringView Name :
       {u"information", u"message", u"lessonTitle", u"cancelled", u"modified"}) {
    EXPECT_EQ(ValueAt(*Changes, {Name}), nullptr) << ToUtf8(Name);
  }
  EXPECT_EQ(Texts(ArrayAt(*Entries.back(), {u"dates"})), std::vector<std::string>{"20270215"});
}

// --- Passes -----------------------------------------------------------------------------------

TEST_F(VELJSONExportTest, TwoProfilesGiveTwoCumulativeLessonTimes) {
  TSchool S;
  TVELSchueler* const Anna = S.Student(u"S1", u"5a");
  TVELJSONUserData User;
  // The order of the entries is the order of the passes: the student comes first, the class 5b
  // second.
  User.Add(Anna, 3);
  User.Add(S.B.Class(u"5b"), 4);
  TVELJSONExport Export(S.Plan(), Context);
  Export.XMLTypes = {TVELXMLType::xmlLessons, TVELXMLType::xmlChanges};
  Export.UserData = &User;
  const auto Doc = Document(Export, Ymd(2027, 2, 15), Ymd(2027, 2, 19));
  const std::vector<TTesselJSONArray*> Passes =
      ArraysNamed(*ObjectAt(*Doc, {u"result", u"displaySchedule"}), u"lessonTimes");
  // One "lessonTimes" for each profile, both under the same name in the schedule.
  ASSERT_EQ(Passes.size(), 2U);
  // The student sees the class's lessons; the class 5b adds English.
  EXPECT_EQ(EntriesOf(*Doc, "M", 0).size(), 1U);
  // English belongs to 5b, so it may not show before the second pass has added that class.
  EXPECT_EQ(EntriesOf(*Doc, "E", 0).size(), 0U);
  EXPECT_EQ(EntriesOf(*Doc, "M", 1).size(), 1U);
  EXPECT_EQ(EntriesOf(*Doc, "E", 1).size(), 1U);
  // Compares whole entries as text. The second pass has to repeat the entries of the first
  // unchanged and not merely contain the same courses.
  const std::vector<std::string> First = Texts(Passes[0]);
  const std::vector<std::string> Second = Texts(Passes[1]);
  for (const std::string& Entry : First) {
    EXPECT_NE(std::find(Second.begin(), Second.end(), Entry), Second.end());
  }
  // No supervisions: neither object is a teacher.
  EXPECT_TRUE(
      ArraysNamed(*ObjectAt(*Doc, {u"result", u"displaySchedule"}), u"supervisionTimes").empty());
}

// Team and team-master profiles see every lesson (their AllLessons), so
// they get the whole plan's one pass rather than one per teacher of their
// teams.
TEST_F(VELJSONExportTest, ATeamMasterGetsTheWholePlan) {
  TSchool S;
  TVELTeam* const Team = S.B.Team(u"T1");
  S.B.Teacher(u"MUE")->Teams().Add(Team);
  // The supervision is held by SCH, who is not in the team of the user. It can reach the document
  // only through a pass over the whole plan.
  S.B.Supervision(u"HOF", u"SCH", velMonday, u"09:35", u"09:55");
  TVELJSONUserData User;
  User.Add(S.B.Teacher(u"MUE"), 7);
  TVELJSONExport Export(S.Plan(), Context);
  Export.XMLTypes = {TVELXMLType::xmlLessons, TVELXMLType::xmlChanges};
  Export.DataTypes = {TVELDataType::dtAlle};
  Export.UserData = &User;
  const auto Doc = Document(Export, Ymd(2027, 2, 15), Ymd(2027, 2, 19));
  const TTesselJSONObject& Schedule = *ObjectAt(*Doc, {u"result", u"displaySchedule"});
  EXPECT_EQ(ArraysNamed(Schedule, u"lessonTimes").size(), 1U);
  // English is taught by SCH, so a pass limited to the team would miss it. The single entry shows
  // that the whole plan was taken.
  EXPECT_EQ(EntriesOf(*Doc, "E").size(), 1U) << "SCH is in no team of MUE";
  EXPECT_EQ(ArraysNamed(Schedule, u"supervisionTimes").size(), 1U);
}

TEST_F(VELJSONExportTest, CalendarOrAbsencesAlone) {
  TSchool S;
  S.B.CalendarEntry(Ymd(2027, 2, 16), Ymd(2027, 2, 17), false, true)->SetAnzeige(u"Fest");
  S.B.CalendarEntry(Ymd(2030, 1, 1), Ymd(2030, 1, 2), false, true)->SetAnzeige(u"Sp\u00E4ter");
  // Lies within the period and is still expected to be missing below: the absence lists follow the
  // entries that were collected, and without lessons or changes there are none.
  S.B.TeacherAbsence(u"MUE", Ymd(2027, 2, 15), Ymd(2027, 2, 16));
  for (const TVELXMLType Type : {TVELXMLType::xmlCalEvents, TVELXMLType::xmlAbsences}) {
    SCOPED_TRACE(static_cast<int>(Type));
    TVELJSONExport Export(S.Plan(), Context);
    Export.XMLTypes = {Type};
    const auto Doc = Document(Export);
    const TTesselJSONObject& Schedule = *ObjectAt(*Doc, {u"result", u"displaySchedule"});
    EXPECT_TRUE(ArraysNamed(Schedule, u"lessonTimes").empty());
    EXPECT_TRUE(ArraysNamed(Schedule, u"supervisionTimes").empty());
    // Every public calendar entry, whatever its date.
    EXPECT_EQ(ArrayAt(Schedule, {u"eventTimes"})->Size(), 2);
    // With absences requested the three lists are there but empty. Without them the members are
    // missing, so a reader can tell "none" from "not asked for".
    for (const UStringView Name : {u"classAbsences", u"roomAbsences", u"teacherAbsences"}) {
      const TTesselJSONArray* const Absences = ArrayAt(*Doc, {u"result", Name});
      if (Type == TVELXMLType::xmlAbsences) {
        ASSERT_NE(Absences, nullptr);
        EXPECT_EQ(Absences->Size(), 0) << "no entry was collected";
      } else {
        EXPECT_EQ(Absences, nullptr);
      }
    }
    // "firstLesson" is there without entries: the date-time 0.
    EXPECT_EQ(TextAt(*Doc, {u"result", u"firstLesson"}), "1899-12-30T00:00:00.000+01:00");
  }
}

// Apps show the document to students and teachers: a teacher absence marked
// not public, an open substitution and, with release required, a change not
// yet published reach it through no profile and no pass, neither in the
// lessons, nor as changes, nor as absences. There the lesson stands as
// planned; the public absence and the published change are written.
TEST_F(VELJSONExportTest, OnlyWhatIsPublicReachesEveryProfileAndPass) {
  using enum TVELAenderungsStatus;
  TSchool S;
  // Requires changes to be released. A finished substitution is then held back until it is
  // published, which is what separates the cases of 8 and 15 March.
  S.B.Settings().SetAenderungenFreigeben(true);
  const TVELDate Feb15 = Ymd(2027, 2, 15);
  // The five days are consecutive Mondays, so each case meets its own occurrence of the same
  // mathematics lesson and no case hides another.
  const TVELDate Feb22 = Feb15 + 7, Mar1 = Feb15 + 14, Mar8 = Feb15 + 21, Mar15 = Feb15 + 28;
  const TVELLehrerfehlzeit* const Public = S.B.TeacherAbsence(u"MUE", Feb15, Feb15 + 1);
  S.B.TeacherAbsence(u"MUE", Feb22, Feb22 + 1)->SetNotPublic(true);
  // The status is set after the helper has created the substitution and replaces whatever status
  // it had. The three substitutions differ in nothing but day and status.
  for (const auto& [Day, Status] :
       {std::pair{Mar1, aeOpen}, std::pair{Mar8, aePublished}, std::pair{Mar15, aeFinished}}) {
    S.StandIn(S.MathMonday, At(Day, u"08:00"), At(Day, u"08:45"), u"SCH", u"MUE")
        ->SetAenderungsstatus(Status);
  }
  TVELSchueler* const Anna = S.Student(u"S1", u"5a");
  TVELLehrer* const Mue = S.B.Teacher(u"MUE");
  Mue->Teams().Add(S.B.Team(u"T1"));

  struct TCase {
    const char* Name;
    std::int32_t Profile; // 0: no user data, the object requested
    TVELPlanobjekt* Object;
    TVELXMLTypes Types;
    // The dates of the changed entries; students and classes see the
    // lesson of an absent teacher as planned (their OffeneFehlzeiten).
    std::set<std::string> Changed;
  };
  // 8 March is the published substitution and is expected for everyone. 15 February is a public
  // absence without a substitute, which teachers and administrators see and students and classes
  // do not. The last row asks for changes alone, and no change object exists for that day. The
  // other three Mondays appear in no row.
  const TCase Cases[] = {
      {"student: object pass with the class", 3, Anna, AllContent, {"20270308"}},
      {"class: object pass", 4, S.B.Class(u"5a"), AllContent, {"20270308"}},
      {"teacher: object pass", 0, Mue, AllContent, {"20270215", "20270308"}},
      {"teacher of own substitutions: whole plan", 5, Mue, AllContent, {"20270215", "20270308"}},
      {"team master: whole plan", 7, Mue, AllContent, {"20270215", "20270308"}},
      {"administrator: whole plan", 9, nullptr, AllContent, {"20270215", "20270308"}},
      {"all substitutions, changes alone", 14, Mue, {TVELXMLType::xmlChanges}, {"20270308"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Declared before the export, which keeps a pointer to it, so the user data is destroyed after
    // the export.
    TVELJSONUserData User;
    TVELJSONExport Export(S.Plan(), Context);
    if (C.Profile != 0) {
      User.Add(C.Object, C.Profile);
      Export.UserData = &User;
    } else {
      Export.Planobjekt = C.Object;
    }
    Export.XMLTypes = C.Types;
    Export.DataTypes = {TVELDataType::dtAlle};
    // Ends on the Friday of the last case's week and begins two weeks before 15 February, so all
    // five Mondays lie within the document.
    const auto Doc = Document(Export, Feb15, Mar15 + 4);
    const std::vector<TTesselJSONArray*> Passes =
        ArraysNamed(*ObjectAt(*Doc, {u"result", u"displaySchedule"}), u"lessonTimes");
    ASSERT_FALSE(Passes.empty());
    std::set<std::string> Changed, Plain;
    // Passes are cumulative, so the last one holds all that any pass has written. It is enough to
    // search that one.
    for (int I = 0; I < Passes.back()->Size(); ++I) {
      const TTesselJSONObject& Entry = *Element(Passes.back(), I);
      const TTesselJSONObject* const Change = ObjectAt(Entry, {u"changes"});
      const std::vector<std::string> Dates = Texts(ArrayAt(Entry, {u"dates"}));
      (Change != nullptr ? Changed : Plain).insert(Dates.begin(), Dates.end());
      // The published change must also be complete: naming the substitute shows that the entry
      // comes from the change and not merely from an absence.
      if (Change != nullptr && Dates == std::vector<std::string>{"20270308"}) {
        EXPECT_EQ(Texts(ArrayAt(*Change, {u"newTeacherCodes"})), std::vector<std::string>{"SCH"});
      }
    }
    EXPECT_EQ(Changed, C.Changed);
    // Hiding a change may not hide the lesson. On these three Mondays, with the absence not
    // public, the open and the unpublished substitution, the lesson must still stand as planned.
    if (C.Types.Contains(TVELXMLType::xmlLessons)) {
      for (const char* Day : {"20270222", "20270301", "20270315"}) {
        EXPECT_TRUE(Plain.contains(Day)) << Day;
      }
    }
    if (C.Types.Contains(TVELXMLType::xmlAbsences)) {
      const TTesselJSONArray* const Absences = ArrayAt(*Doc, {u"result", u"teacherAbsences"});
      ASSERT_NE(Absences, nullptr);
      // Of the two absences of MUE only the public one may be listed, and the id shows that it is
      // the right one.
      ASSERT_EQ(Absences->Size(), 1);
      EXPECT_EQ(TextAt(*Element(Absences, 0), {u"id"}), ToUtf8(JSONIdText(Public)));
    }
  }
}

// --- Master data ------------------------------------------------------------------------------

TEST_F(VELJSONExportTest, TeacherNamesAndAbsenceReasonsByPolicyAndSettings) {
  for (const bool Hidden : {false, true}) {
    SCOPED_TRACE(Hidden);
    TGoldenSchool S;
    S.B.Settings().SetFehlgruendeAnzeigen(Hidden ? TVELPublishAbsences::paAbsent
                                                 : TVELPublishAbsences::paAll);
    TVELJSONExport Export(S.Plan(), Context);
    Export.XMLTypes = AllContent;
    // Set directly, because the export has no user data that would replace the switch.
    Export.NoTeacher = Hidden;
    const auto Doc = Document(Export, Ymd(2027, 2, 15), Ymd(2027, 2, 19));
    const TTesselJSONObject* const Teacher = Element(ArrayAt(*Doc, {u"result", u"teachers"}), 0);
    ASSERT_NE(Teacher, nullptr);
    EXPECT_EQ(TextAt(*Teacher, {u"code"}), "MUE");
    EXPECT_EQ(TextAt(*Teacher, {u"title"}), Hidden ? "" : "Dr.");
    EXPECT_EQ(TextAt(*Teacher, {u"lastName"}), Hidden ? "" : "M\u00FCller");
    // The equality covers both rounds: the member has to be missing when reasons are hidden and
    // present when they are shown.
    EXPECT_EQ(ValueAt(*Doc, {u"result", u"teacherAbsenceReasons"}) == nullptr, Hidden);
    const TTesselJSONObject* const Absence =
        Element(ArrayAt(*Doc, {u"result", u"teacherAbsences"}), 0);
    ASSERT_NE(Absence, nullptr);
    // With the list of reasons gone, a reference to it would lead nowhere, so it has to disappear
    // together with the list.
    EXPECT_EQ(ValueAt(*Absence, {u"reasonRef"}) == nullptr, Hidden);
    // The reason of a substitution then reads "abwesend".
    EXPECT_EQ(TextAt(*EntriesOf(*Doc, "M")[1], {u"changes", u"reasonCode"}),
              Hidden ? "abwesend" : "KR");
  }
}

TEST_F(VELJSONExportTest, FilteredMasterDataHoldsWhatTheEntriesName) {
  TGoldenSchool S;
  // A teacher without lessons, who must not turn up among the teachers of the filtered document.
  S.B.Teacher(u"NIE");
  TVELJSONExport Export(S.Plan(), Context);
  Export.XMLTypes = AllContent;
  Export.Planobjekt = S.B.Class(u"5b");
  const auto Doc = Document(Export, Ymd(2027, 2, 15), Ymd(2027, 2, 19));
  std::vector<std::string> Teachers;
  for (const std::string& Text : Texts(ArrayAt(*Doc, {u"result", u"teachers"}))) {
    // Cuts off what stands before the code, so the comparison below does not depend on the id of
    // the teacher.
    Teachers.push_back(Text.substr(Text.find("\"code\":")));
  }
  // 5b's English with SCH, in R2 and once in R1; the calendar marks 5a.
  ASSERT_EQ(Teachers.size(), 1U);
  // The 13 characters are the name, the colon, the quoted code and the comma. Including the
  // closing quote and the comma rules out a longer code that merely begins with SCH.
  EXPECT_EQ(Teachers[0].substr(0, 13), "\"code\":\"SCH\",");
  EXPECT_EQ(ArrayAt(*Doc, {u"result", u"classes"})->Size(), 2);
  EXPECT_EQ(ArrayAt(*Doc, {u"result", u"rooms"})->Size(), 2);
  EXPECT_EQ(ArrayAt(*Doc, {u"result", u"subjects"})->Size(), 1);
  // Teams, buildings and resources are not filtered.
  EXPECT_EQ(ArrayAt(*Doc, {u"result", u"teams"})->Size(), 1);
  EXPECT_EQ(ArrayAt(*Doc, {u"result", u"resources"})->Size(), 1);
  // Only the courses met.
  EXPECT_EQ(ArrayAt(*Doc, {u"result", u"courses"})->Size(), 1);
}

TEST_F(VELJSONExportTest, TheSelectionsTeamsAndUnavailableObjects) {
  TSchool S;
  TVELTeam* const Lower = S.B.Team(u"T1");
  S.B.Teacher(u"MUE")->Teams().Add(Lower);
  S.B.Class(u"5a")->SetTeam(Lower);
  S.B.Room(u"R1")->Teams().Add(Lower);
  // A lesson in an unavailable room is left out, and so is the room.
  TVELVeranstaltung* const Art = S.B.Event(
      {.Subject = u"KU", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"ATELIER"}});
  S.B.Lesson(*Art, velWednesday, 0);
  // The room belongs to the selected team, so the team filter alone would keep it. Its absence
  // from the document can only come from its being unavailable.
  S.B.Room(u"ATELIER")->Teams().Add(Lower);
  S.B.Room(u"ATELIER")->SetNichtVerfuegbar(true);
  TVELJSONExport Export(S.Plan(), Context);
  Export.XMLTypes = {TVELXMLType::xmlLessons, TVELXMLType::xmlChanges};
  Export.Admin = true;
  Export.AllLessons = true;
  Export.Auswahl().Add(Lower);
  const auto Doc = Document(Export, Ymd(2027, 2, 15), Ymd(2027, 2, 19));
  EXPECT_EQ(EntriesOf(*Doc, "M").size(), 1U);
  EXPECT_EQ(EntriesOf(*Doc, "E").size(), 0U) << "5b, SCH and R2 are in no team of the selection";
  EXPECT_EQ(EntriesOf(*Doc, "KU").size(), 0U);
  // Collects the codes of one list of master data. A missing list gives an empty result, which
  // then fails the comparison instead of following a null pointer.
  const auto Codes = [&](UStringView AList) {
    std::vector<std::string> Result;
    const TTesselJSONArray* const List = ArrayAt(*Doc, {u"result", AList});
    for (int I = 0; List != nullptr && I < List->Size(); ++I) {
      Result.push_back(TextAt(*Element(List, I), {u"code"}));
    }
    return Result;
  };
  EXPECT_EQ(Codes(u"teachers"), std::vector<std::string>{"MUE"});
  EXPECT_EQ(Codes(u"classes"), std::vector<std::string>{"5a"});
  EXPECT_EQ(Codes(u"rooms"), std::vector<std::string>{"R1"});
  // A selection whose first object is no team filters nothing.
  Export.Clear();
  // The first object decides whether the selection filters. This also needs Clear to have emptied
  // the selection: the team left from the first build would otherwise still stand in front of 5b.
  Export.Auswahl().Add(S.B.Class(u"5b"));
  Export.Auswahl().Add(Lower);
  const auto All = Document(Export, Ymd(2027, 2, 15), Ymd(2027, 2, 19));
  EXPECT_EQ(EntriesOf(*All, "E").size(), 1U);
}

TEST_F(VELJSONExportTest, TheDocumentAsTextStreamAndFile) {
  TSchool S;
  TVELJSONExport Export(S.Plan(), Context);
  // Before the first build there is no text, and asking for it is allowed.
  EXPECT_EQ(Export.GetJSONText(), u"");
  Export.XMLTypes = {TVELXMLType::xmlCalEvents};
  const UString Content = Export.CreateJSONText(0, 0);
  EXPECT_EQ(Export.SaveJSONText(), u"{" + Content + u"}");
  TTesselMemoryStream Stream;
  Export.SaveJSONToStream(Stream);
  // The stream holds exactly the UTF-8 bytes of the document, with no byte order mark in front and
  // no terminator behind.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Stream.Memory()),
                        static_cast<std::size_t>(Stream.GetSize())),
            ToUtf8(u"{" + Content + u"}"));
  const std::filesystem::path File = std::filesystem::path(::testing::TempDir()) / "plan.json";
  Export.SaveJSONFile(FromUtf8(File.string()));
  EXPECT_EQ(ReadFile(File), ToUtf8(u"{" + Content + u"}"));
  std::filesystem::remove(File);
  Export.Clear();
  EXPECT_EQ(Export.JSONData(), nullptr);
  // After Clear there is no tree any more, but saving still gives a well-formed, empty object.
  EXPECT_EQ(Export.SaveJSONText(), u"{}");
}

// --- Mends ------------------------------------------------------------------------------------

// Everything the plan holds that an export could touch, as text.
std::string PlanState(const TVELPlan& APlan) {
  // Takes in the file version, the modified flag and the switch for integrated classes. The lists
  // follow with their objects in their present order, so a mere re-sorting would change the text
  // too.
  std::string State = std::to_string(APlan.FileVersion()) + (APlan.Modified() ? " M" : " -") +
                      (APlan.IntegriereKlassen() ? " I" : " -");
  for (const TTesselDataList* List : std::initializer_list<const TTesselDataList*>{
           &APlan.Lehrer(), &APlan.Klassen(), &APlan.Raeume(), &APlan.Faecher(), &APlan.Teams(),
           &APlan.Gebaeude(), &APlan.Schueler(), &APlan.Veranstaltungen(), &APlan.Aenderungen(),
           &APlan.Fehlzeiten(), &APlan.Kalender().Eintraege()}) {
    State += " |";
    for (TTesselDataObject* Item : *List) {
      // An id has 36 characters, so this keeps the last six, enough to tell the objects apart in a
      // message. The tag follows because an export that used it as a scratch value would leave a
      // trace there.
      State += " " + ToUtf8(JSONIdText(Item)).substr(30) + ":" +
               std::to_string(static_cast<const TVELDataObject*>(Item)->Tag());
    }
  }
  return State;
}

TEST_F(VELJSONExportTest, AnExportChangesNothingInThePlan) {
  TGoldenSchool S;
  S.B.Class(u"5c")->SetIntegrierteKlasse(S.B.Class(u"5a"));
  int Tag = 0;
  for (TTesselDataObject* Item : S.Plan().Klassen()) {
    // Gives the classes the distinct tags 7, 14, 21 and so on. A tag that was reset or exchanged
    // by the export then shows in the comparison.
    static_cast<TVELDataObject*>(Item)->SetTag(++Tag * 7);
  }
  S.B.Teacher(u"MUE")->SetTag(3);
  S.Plan().SetFileVersion(42);
  const std::string Before = PlanState(S.Plan());
  TVELJSONExport Export(S.Plan(), Context);
  Export.XMLTypes = AllContent;
  Export.Planobjekt = S.B.Teacher(u"MUE");
  const auto Doc = Document(Export, Ymd(2027, 2, 15), Ymd(2027, 2, 19));
  EXPECT_EQ(PlanState(S.Plan()), Before);
  // The integrated class attends its class's lessons all the same.
  const std::vector<const TTesselJSONObject*> Math = EntriesOf(*Doc, "M");
  ASSERT_FALSE(Math.empty());
  // 5c is integrated into 5a and is listed beside it. The export has to work this out without
  // switching the integration on in the plan, as the state compared above includes that switch.
  EXPECT_EQ(Texts(ArrayAt(*Math[0], {u"classCodes"})), (std::vector<std::string>{"5a", "5c"}));
}

TEST_F(VELJSONExportTest, ABuildWithoutLessonsDependsOnNoEarlierBuild) {
  TGoldenSchool S;
  // Creates a new export on every call, so the two results share nothing but the plan and the
  // context. A difference could only come from something an earlier build left behind there.
  const auto Calendar = [&] {
    TVELJSONExport Export(S.Plan(), Context);
    Export.XMLTypes = {TVELXMLType::xmlCalEvents};
    return ToUtf8(Export.CreateJSONText(Ymd(2027, 2, 15), Ymd(2027, 2, 19)));
  };
  const std::string Fresh = Calendar();
  TVELJSONExport Lessons(S.Plan(), Context);
  Lessons.XMLTypes = AllContent;
  // The full build between the two calendar builds meets teachers, rooms and classes. If it marked
  // them in the plan, the second calendar would name more than the first.
  Lessons.CreateJSONData(Ymd(2027, 2, 15), Ymd(2027, 2, 19));
  EXPECT_EQ(Calendar(), Fresh);
  // Only what the calendar entry names: the class 5a.
  const auto Doc = Parsed(FromUtf8("{" + Fresh + "}"));
  EXPECT_EQ(ArrayAt(*Doc, {u"result", u"classes"})->Size(), 1);
  EXPECT_EQ(ArrayAt(*Doc, {u"result", u"teachers"})->Size(), 0);
}

#ifndef NDEBUG
// Sorting under the read lock would write what other readers read: debug
// builds stop an export of a plan whose lists are out of order.
TEST_F(VELJSONExportTest, AnExportOfAnUnsortedPlanStopsInDebugBuilds) {
  // In this style the child process starts the test program anew and runs only up to the expected
  // death. This avoids forking a process in which other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TSchool S;
  TVELLehrerfehlzeit* const First = S.B.TeacherAbsence(u"MUE", Ymd(2027, 2, 1), Ymd(2027, 2, 2));
  S.B.TeacherAbsence(u"SCH", Ymd(2027, 2, 8), Ymd(2027, 2, 9));
  // Moves the first absence from 1 to 10 February, behind the second one of 8 February, while its
  // place in the list stays the same.
  First->SetStart(Ymd(2027, 2, 10));
  // Checks the precondition. If the plan had sorted itself at once, the export would have no
  // reason to stop.
  ASSERT_FALSE(S.Plan().ListsInOrder());
  TVELJSONExport Export(S.Plan(), Context);
  Export.XMLTypes = {TVELXMLType::xmlCalEvents};
  // The text is searched for in what the dying process writes to the error stream, so the test
  // fails if it dies for another reason. With NDEBUG the assertion is compiled out, hence the
  // condition around the test.
  EXPECT_DEATH(Export.CreateJSONData(0, 0), "ListsInOrder");
}
#endif

TEST_F(VELJSONExportTest, DuplicateEntriesAreTakenOverOnce) {
  // Two students of 5a: each collects the class's message, the entry list
  // holds it once.
  TSchool S;
  const TVELDate Mon = Ymd(2027, 2, 15);
  S.Message(At(Mon, u"08:00"), At(Mon, u"12:00"), {S.B.Class(u"5a")})->SetInformation(u"M");
  TVELJSONUserData User;
  User.Add(S.Student(u"S1", u"5a"), 3);
  User.Add(S.Student(u"S2", u"5a"), 3);
  TVELJSONExport Export(S.Plan(), Context);
  Export.XMLTypes = {TVELXMLType::xmlLessons, TVELXMLType::xmlChanges};
  Export.UserData = &User;
  const auto Doc = Document(Export, Mon, Mon);
  // One entry already after the first student, and still one after the second, although the second
  // pass repeats the first and adds the same message again.
  EXPECT_EQ(EntriesOf(*Doc, "", 0).size(), 1U);
  EXPECT_EQ(EntriesOf(*Doc, "", 1).size(), 1U);
  EXPECT_EQ(EntriesOf(*Doc, "M", 1).size(), 1U);
}

TEST_F(VELJSONExportTest, TwoExportsOnTwoThreadsGiveTheSingleThreadedDocument) {
  TGoldenSchool S;
  // Each call has its own export, while the plan and the context are shared. The threads may
  // therefore only read them.
  const auto Build = [&] {
    TVELJSONExport Export(S.Plan(), Context);
    Export.XMLTypes = AllContent;
    return Export.CreateJSONText(Ymd(2027, 2, 15), Ymd(2027, 2, 19));
  };
  const UString Single = Build();
  UString First, Second;
  {
    // Each thread writes its own variable. Both are joined at the closing brace, since a jthread
    // joins in its destructor, and only then are the results read.
    std::jthread A([&] { First = Build(); });
    std::jthread B([&] { Second = Build(); });
  }
  EXPECT_EQ(First, Single);
  EXPECT_EQ(Second, Single);
}

} // namespace
} // namespace velora::jsontest
