// The XML export of a plan: the head byte for byte, golden documents of a
// fixture plan for the lessons and every substitution section, and the
// edge cases of escapes, periods, the late index, absences and changes.
// Every document is parsed with pugixml.
//
// The plan: period and validity 2 September 2026 to 29 January 2027, school
// week Monday to Friday, rows 1 (08:00-08:45), 2 (08:50-09:35), 3
// (09:55-10:40). On Mondays 5a has mathematics with MUE in R1 (row 1), 5b
// German with SCH in R2 (row 2); on Tuesdays 5a and 5b have sports with KOL
// in R2 (row 3). MUE supervises the yard on Mondays 09:35-09:55.
// On Fridays 5b has English with SCH in R1 (row 1). Student Anna Berg
// (number 1001) is in 5a.
// On Monday 14 September MUE is away: KOL stands in for mathematics, SCH
// for the yard, and German moves to R1. On Tuesday 15 September 5a has a
// day's outing (a message for the whole day). On Wednesday 16 September KOL
// gives 5b an extra mathematics lesson (course 2) in R1, row 1; on Thursday
// 17 September a message for 5b and SCH stands from 10:00 to 11:00; on
// Friday 18 September KOL stands in for SCH's English (no absence).
#include "publishing/VELXMLExport.h"

#include "TestClock.h"
#include "model/PlanBuilder.h"
#include "model/PlanTestSupport.h"
#include "support/ScopedEnvironment.h"

#include "model/VELAenderung.h"
#include "model/VELAufsicht.h"
#include "model/VELBesitzer.h"
#include "model/VELFehlzeit.h"
#include "model/VELPlan.h"
#include "model/VELSchueler.h"
#include "model/VELTermin.h"
#include "model/VELVertretung.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velora {
namespace {

using namespace modeltest;
using enum TVELDay;
using enum TVELXMLType;
using enum TVELDataType;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const TVELDate Sep14 = Ymd(2026, 9, 14);
const TVELDate Sep15 = Ymd(2026, 9, 15);
const TVELDate Sep18 = Ymd(2026, 9, 18);

std::string GoldenFolder() {
  return VELORA_TEST_DATA "/xmlexport";
}

std::string ReadBytes(const std::string& AFileName) {
  std::ifstream In(AFileName, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

class VELXMLExportTest : public ModelTest {
protected:
  VELXMLExportTest() {
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(velMonday, velFriday);
    B.Validity(Ymd(2026, 9, 2), Ymd(2027, 1, 29));
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
    TVELBesitzer& Owner = B.Plan().Besitzer();
    Owner.SetName1(u"Gymnasium am See");
    Owner.SetName3(u"Ganztagsschule");
    Owner.SetStadt(u"Seedorf");
    Math = B.Lesson(
        *B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}}),
        velMonday, 0);
    German = B.Lesson(
        *B.Event({.Subject = u"D", .Classes = {u"5b"}, .Teachers = {u"SCH"}, .Rooms = {u"R2"}}),
        velMonday, 1);
    Sports = B.Lesson(*B.Event({.Subject = u"SP",
                                .Classes = {u"5a", u"5b"},
                                .Teachers = {u"KOL"},
                                .Rooms = {u"R2"}}),
                      velTuesday, 2);
    English = B.Lesson(
        *B.Event({.Subject = u"E", .Classes = {u"5b"}, .Teachers = {u"SCH"}, .Rooms = {u"R1"}}),
        velFriday, 0);
    Math->SetBlockID(u"B1");
    TVELSchueler* const Anna = AddMaster<TVELSchueler>(B.Plan().Schueler(), B.Plan(), u"ANNA");
    Anna->SetSchuelerNr(u"1001");
    Anna->SetVorname(u"Anna");
    Anna->SetNachname(u"Berg");
    Anna->SetKlasse(B.Class(u"5a"));
    Yard = B.Supervision(u"Hof", u"MUE", velMonday, u"09:35", u"09:55");
    // Fixed identities, so the documents come out the same in every run.
    std::uint32_t Next = 0x5EED0001;
    for (TTesselDataList* const List : std::initializer_list<TTesselDataList*>{
             &B.Plan().Klassen(), &B.Plan().Lehrer(), &B.Plan().Raeume(), &B.Plan().Faecher(),
             &B.Plan().Schueler()}) {
      for (std::int32_t I = 0; I < List->Count(); ++I) {
        List->GetItem(I)->SetID(TGUID{Next++, 0x0A0B, 0x0C0D, {1, 2, 3, 4, 5, 6, 7, 8}});
      }
    }
  }

  // The changes of the week of 14 September.
  void AddChanges() {
    Absence = B.TeacherAbsence(u"MUE", Sep14, Sep14 + 1);
    StandIn = B.Change(Math, At(Sep14, u"08:00"), At(Sep14, u"08:45"), {B.Teacher(u"KOL")},
                       {B.Teacher(u"MUE")});
    StandIn->SetFehlzeit(Absence);
    StandIn->SetInformation(u"Vertretung");
    StandIn->SetMitteilung(u"Bitte S. 12 & 13");
    RoomChange = B.Change<TVELRaumaenderung>(German, At(Sep14, u"08:50"), At(Sep14, u"09:35"),
                                             {B.Room(u"R1")}, {B.Room(u"R2")});
    YardStandIn = B.Change<TVELAufsichtsVertretung>(Yard, At(Sep14, u"09:35"),
                                                    At(Sep14, u"09:55"), {B.Teacher(u"SCH")});
    // A message for whole days ends on its last day.
    Outing = B.Change<TVELMitteilung>(nullptr, Sep15, Sep15, {B.Class(u"5a")});
    Outing->SetInformation(u"Wandertag");
    Outing->SetMitteilung(u"Treffpunkt 8 Uhr");
    Extra = B.Change<TVELZusatzunterricht>(nullptr, At(Sep14 + 2, u"08:00"), At(Sep14 + 2, u"08:45"),
                                           {B.Class(u"5b"), B.Teacher(u"KOL"), B.Room(u"R1")});
    Extra->SetNeuesFach(B.Subject(u"M"));
    Extra->SetKursNr(2);
    Notice = B.Change<TVELMitteilung>(nullptr, At(Sep14 + 3, u"10:00"), At(Sep14 + 3, u"11:00"),
                                      {B.Class(u"5b"), B.Teacher(u"SCH")});
    Notice->SetInformation(u"Elternabend");
    FridayStandIn = B.Change(English, At(Sep18, u"08:00"), At(Sep18, u"08:45"),
                             {B.Teacher(u"KOL")}, {B.Teacher(u"SCH")});
    for (TVELAenderung* const Change : std::initializer_list<TVELAenderung*>{
             StandIn, RoomChange, YardStandIn, Outing, Extra, Notice, FridayStandIn}) {
      Change->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
      Change->SetModified(At(Ymd(2026, 9, 10), u"12:30"));
    }
  }

  TVELXMLExportContext Context() const {
    TVELXMLExportContext C;
    C.Clock = &Clock;
    C.ProductVersion = u"6.0.173.2";
    C.ProductLanguage = u"DE";
    C.ServerProductLanguage = u"DE";
    C.ServerProductVersion = u"6.0.173.1";
    return C;
  }

  // The document of an exporter set up by AFill, parsed and checked: every
  // output is well-formed XML.
  std::string Export(const std::function<void(TVELXMLExport&)>& AFill) {
    TVELXMLExport E(B.Plan(), Context());
    E.Start = Sep14;
    E.Finish = Sep18;
    AFill(E);
    E.CreateXMLText(u"ignored.xml");
    const std::string Text = ToUtf8(E.XMLText());
    const pugi::xml_parse_result Result = Document.load_string(Text.c_str());
    EXPECT_TRUE(Result) << Result.description();
    LastDataTypes = E.DataTypes;
    return Text;
  }

  // The document against its golden file; a difference leaves the document
  // beside the golden as ".actual".
  void ExpectGolden(const std::string& AName, const std::string& AText) {
    const std::string File = GoldenFolder() + "/" + AName + ".xml";
    const std::string Golden = ReadBytes(File);
    if (Golden != AText) {
      std::ofstream(File + ".actual", std::ios::binary | std::ios::trunc) << AText;
    }
    EXPECT_TRUE(AText == Golden) << AName << " differs from " << File << " (see .actual)";
  }

  std::vector<std::string> ChildNames(const pugi::xml_node& ANode) const {
    std::vector<std::string> Names;
    for (const pugi::xml_node Child : ANode.children()) {
      Names.emplace_back(Child.name());
    }
    return Names;
  }
  pugi::xml_node Root() const { return Document.child("velora"); }

  TPlanBuilder B;
  TTestClock Clock{TestMorningUtc};
  pugi::xml_document Document;
  TVELDataTypes LastDataTypes;
  TVELTermin* Math = nullptr;
  TVELTermin* German = nullptr;
  TVELTermin* Sports = nullptr;
  TVELAufsicht* Yard = nullptr;
  TVELLehrerfehlzeit* Absence = nullptr;
  TVELVertretung* StandIn = nullptr;
  TVELRaumaenderung* RoomChange = nullptr;
  TVELAufsichtsVertretung* YardStandIn = nullptr;
  TVELMitteilung* Outing = nullptr;
  TVELTermin* English = nullptr;
  TVELZusatzunterricht* Extra = nullptr;
  TVELMitteilung* Notice = nullptr;
  TVELVertretung* FridayStandIn = nullptr;
};

// --- The head ---------------------------------------------------------------------------------------

TEST_F(VELXMLExportTest, OnlyCalendarEventsGiveTheHeadAlone) {
  AddChanges();
  const std::string Text = Export([](TVELXMLExport& E) { E.XMLTypes = {xmlCalEvents}; });
  EXPECT_EQ(Text, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                  "<velora>\r\n"
                  "\t<About>\r\n"
                  "\t\t<veloraVersion>6.0.173.2</veloraVersion>\r\n"
                  "\t\t<veloraDataformat>6.0.173</veloraDataformat>\r\n"
                  "\t\t<veloraLanguage>DE</veloraLanguage>\r\n"
                  "\t\t<veloraServerLanguage>DE</veloraServerLanguage>\r\n"
                  "\t\t<veloraServerVersion>6.0.173.1</veloraServerVersion>\r\n"
                  "\t\t<Date>20270203</Date>\r\n"
                  "\t\t<Time>1015</Time>\r\n"
                  "\t\t<Name1>Gymnasium am See</Name1>\r\n"
                  "\t\t<Name3>Ganztagsschule</Name3>\r\n"
                  "\t\t<City>Seedorf</City>\r\n"
                  "\t</About>\r\n"
                  "\t<Scope>\r\n"
                  "\t\t<StartDate>20260914</StartDate>\r\n"
                  "\t\t<FinishDate>20260918</FinishDate>\r\n"
                  "\t</Scope>\r\n"
                  "\t<Timespan>\r\n"
                  "\t\t<StartDate>20260902</StartDate>\r\n"
                  "\t\t<FinishDate>20270129</FinishDate>\r\n"
                  "\t</Timespan>\r\n"
                  "\t<Weekspan>\r\n"
                  "\t\t<WeekdayStart>1</WeekdayStart>\r\n"
                  "\t\t<WeekdayEnd>5</WeekdayEnd>\r\n"
                  "\t</Weekspan>\r\n"
                  "</velora>\r\n");
}

TEST_F(VELXMLExportTest, TextsAreEscapedAndLineBreaksAreCRLF) {
  B.Plan().Besitzer().SetName1(u"A & B's <x>");
  B.Plan().Besitzer().SetName3(u"Zeile 1\nZeile 2\rZeile 3");
  B.Plan().Besitzer().SetStadt(u"\"Seedorf\"\u0007");
  const std::string Text = Export([](TVELXMLExport&) {});
  EXPECT_THAT(Text, HasSubstr("\t\t<Name1>A &amp; B&apos;s &lt;x&gt;</Name1>\r\n"));
  EXPECT_THAT(Text, HasSubstr("\t\t<Name3>Zeile 1\r\nZeile 2\r\nZeile 3</Name3>\r\n"));
  EXPECT_THAT(Text, HasSubstr("\t\t<City>&quot;Seedorf&quot;\xEF\xBF\xBD</City>\r\n"));
  EXPECT_STREQ(Root().child("About").child_value("Name1"), "A & B's <x>");
}

TEST_F(VELXMLExportTest, TheVersionsOfTheInstallation) {
  TVELInstallationPaths Paths;
  Paths.MainProductVersion = u"6.0.170";
  Paths.MainProductLanguage = u"EN";
  Paths.ServerProductLanguage = u"IT";
  const TVELColors Colors;
  TVELXMLExportContext C = MakeXMLExportContext(Paths, Colors, Clock);
  EXPECT_EQ(C.ProductVersion, u"6.0.170");
  EXPECT_EQ(C.ProductLanguage, u"EN");
  EXPECT_EQ(C.ServerProductLanguage, u"IT");
  // Without the server's version: the build's, four numbers.
  EXPECT_THAT(ToUtf8(C.ServerProductVersion), ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"));
  EXPECT_EQ(C.Clock, &Clock);
  Paths.ServerProductVersion = u"6.0.173.4";
  EXPECT_EQ(MakeXMLExportContext(Paths, Colors, Clock).ServerProductVersion, u"6.0.173.4");
}

// --- Golden documents -------------------------------------------------------------------------------

TEST_F(VELXMLExportTest, GoldenLessonsOfAllTeachers) {
  AddChanges();
  ExpectGolden("lessons", Export([](TVELXMLExport& E) {
                 E.XMLTypes = {xmlLessons, xmlIndex};
                 E.DataTypes = {dtKlassen, dtLehrer, dtRaeume, dtFaecher, dtSchueler};
               }));
}

TEST_F(VELXMLExportTest, GoldenLessonsOfAClass) {
  AddChanges();
  ExpectGolden("lessons-5a", Export([this](TVELXMLExport& E) {
                 E.XMLTypes = {xmlLessons};
                 E.Planobjekt = B.Class(u"5a");
               }));
}

TEST_F(VELXMLExportTest, GoldenSupervisionsOfATeacher) {
  AddChanges();
  ExpectGolden("lessons-mue", Export([this](TVELXMLExport& E) {
                 E.XMLTypes = {xmlLessons};
                 E.Planobjekt = B.Teacher(u"MUE");
               }));
}

TEST_F(VELXMLExportTest, GoldenWeeklyLessons) {
  AddChanges();
  ExpectGolden("lessons-weekly", Export([](TVELXMLExport& E) {
                 E.XMLTypes = {xmlLessons, xmlAbsences, xmlChanges, xmlTagesvertretungenNachStunden};
                 E.DataTypes = {dtLehrer};
                 E.AlleWochen = true;
               }));
}

TEST_F(VELXMLExportTest, GoldenSubstitutionSections) {
  AddChanges();
  struct TCase {
    const char* Golden;
    TVELXMLType Type;
  };
  const TCase Cases[] = {
      {"daysubsthour", xmlTagesvertretungenNachStunden},
      {"daysubstclass", xmlTagesvertretungenNachKlassen},
      {"daysubstteacher", xmlTagesvertretungenNachLehrern},
      {"classsubst", xmlKlassenvertretungen},
      {"teachersubst", xmlLehrervertretungen},
      {"substteacher", xmlVertretungslehrer},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Golden);
    ExpectGolden(C.Golden, Export([&](TVELXMLExport& E) {
                   E.XMLTypes = {C.Type};
                   for (const UStringView Code : {u"5a", u"5b"}) {
                     E.Auswahl().Add(B.Class(Code));
                   }
                   for (const UStringView Code : {u"MUE", u"SCH", u"KOL"}) {
                     E.Auswahl().Add(B.Teacher(Code));
                   }
                 }));
  }
}

TEST_F(VELXMLExportTest, GoldenAbsencesAndChanges) {
  AddChanges();
  ExpectGolden("absences-modified",
               Export([](TVELXMLExport& E) { E.XMLTypes = {xmlAbsences, xmlChanges}; }));
}

// --- Edge cases -------------------------------------------------------------------------------------

TEST_F(VELXMLExportTest, AChangedSubstitutionItemCarriesTwoTypes) {
  AddChanges();
  Export([this](TVELXMLExport& E) {
    E.XMLTypes = {xmlTagesvertretungenNachStunden};
    E.Auswahl().Add(B.Class(u"5b"));
    E.Start = Sep18;
  });
  const pugi::xml_node Day = Root().child("daysubsthour").child("Day");
  EXPECT_STREQ(Day.attribute("Date").value(), "20260918");
  const pugi::xml_node Item = Day.child("Item");
  ASSERT_FALSE(Item.empty());
  const std::vector<std::string> Names = ChildNames(Item);
  ASSERT_GE(Names.size(), 10u);
  EXPECT_THAT(std::vector<std::string>(Names.begin(), Names.begin() + 10),
              ElementsAre("Type", "Week", "Day", "Date", "Start", "Finish", "Pos", "Until", "Type",
                          "Modified"));
  EXPECT_STREQ(Item.child_value("Type"), "0");                               // a substitution
  EXPECT_STREQ(Item.child("Type").next_sibling("Type").child_value(), "0"); // VELArtSonstige
  EXPECT_STREQ(Item.child_value("Week"), "38");
  EXPECT_STREQ(Item.child_value("Day"), "Freitag");
  EXPECT_STREQ(Item.child_value("Modified"), "202609101230");
  // The Monday's substitution, from the view of a lesson whose teacher is away.
  Export([this](TVELXMLExport& E) {
    E.XMLTypes = {xmlTagesvertretungenNachStunden};
    E.Auswahl().Add(B.Class(u"5a"));
    E.Finish = Sep14;
  });
  const pugi::xml_node Monday = Root().child("daysubsthour").child("Day").child("Item");
  EXPECT_STREQ(Monday.child_value("Message"), "Bitte S. 12 & 13");
  EXPECT_STREQ(Monday.child_value("Information"), "Vertretung");
  EXPECT_STREQ(Monday.child_value("AbsenceTime"), "");
}

TEST_F(VELXMLExportTest, TheLateIndexHasClassesTeachersAndRooms) {
  const std::string Text = Export([](TVELXMLExport& E) {
    E.XMLTypes = {xmlLessons};
    E.DataTypes = {dtSchueler, dtFaecher};
  });
  EXPECT_THAT(ChildNames(Root()),
              ElementsAre("About", "Scope", "Timespan", "Weekspan", "Lessons", "Supervisions",
                          "Index"));
  EXPECT_THAT(ChildNames(Root().child("Index")), ElementsAre("Classes", "Teachers", "Rooms"));
  EXPECT_EQ(LastDataTypes, (TVELDataTypes{dtKlassen, dtLehrer, dtRaeume}));
  // Without dtLehrer before, no supervisions of all teachers.
  EXPECT_TRUE(Root().child("Supervisions").first_child().empty());
  // With the index asked for, it stands before the lessons with its own groups.
  Export([](TVELXMLExport& E) {
    E.XMLTypes = {xmlLessons, xmlIndex};
    E.DataTypes = {dtSchueler, dtFaecher};
  });
  EXPECT_THAT(ChildNames(Root()), ElementsAre("About", "Scope", "Timespan", "Weekspan", "Index",
                                              "Lessons", "Supervisions"));
  EXPECT_THAT(ChildNames(Root().child("Index")), ElementsAre("Students", "Subjects"));
  EXPECT_EQ(LastDataTypes, (TVELDataTypes{dtSchueler, dtFaecher}));
}

TEST_F(VELXMLExportTest, UnavailableObjectsAreNotIndexed) {
  B.Class(u"5b")->SetNichtVerfuegbar(true);
  Export([](TVELXMLExport& E) {
    E.XMLTypes = {xmlIndex};
    E.DataTypes = {dtKlassen};
  });
  const pugi::xml_node Classes = Root().child("Index").child("Classes");
  EXPECT_THAT(ChildNames(Classes), ElementsAre("Class"));
  EXPECT_STREQ(Classes.child("Class").child_value("Key"), "5a");
}

TEST_F(VELXMLExportTest, ADayWithMessagesAndNoAbsences) {
  AddChanges();
  Export([](TVELXMLExport& E) {
    E.XMLTypes = {xmlAbsences};
    E.Start = Sep15;
    E.Finish = Sep15;
  });
  const pugi::xml_node Absences = Root().child("Absences");
  EXPECT_THAT(ChildNames(Absences), ElementsAre("Item"));
  EXPECT_STREQ(Absences.child("Item").child_value("Date"), "20260915");
  // The text starts with the line break between the (empty) absences and the messages.
  EXPECT_STREQ(Absences.child("Item").child_value("Text"), "\nWandertag: Treffpunkt 8 Uhr");
  // A day with absences but no messages gives no item.
  Export([](TVELXMLExport& E) {
    E.XMLTypes = {xmlAbsences};
    E.Start = Sep14;
    E.Finish = Sep14;
  });
  EXPECT_TRUE(Root().child("Absences").first_child().empty());
}

TEST_F(VELXMLExportTest, PeriodsOfOneDayAndBackwards) {
  AddChanges();
  // One day, Start with a time of day: that day once.
  const auto Types = TVELXMLTypes{xmlAbsences, xmlTagesvertretungenNachStunden};
  Export([&](TVELXMLExport& E) {
    E.XMLTypes = Types;
    E.Auswahl().Add(B.Class(u"5a"));
    E.Start = Sep15 + Hm(u"10:00");
    E.Finish = Sep15;
  });
  EXPECT_THAT(ChildNames(Root().child("Absences")), ElementsAre("Item"));
  // Start after the day after Finish: nothing.
  Export([&](TVELXMLExport& E) {
    E.XMLTypes = Types;
    E.Auswahl().Add(B.Class(u"5a"));
    E.Start = Sep18;
    E.Finish = Sep14;
  });
  EXPECT_TRUE(Root().child("Absences").first_child().empty());
  EXPECT_TRUE(Root().child("daysubsthour").first_child().empty());
}

// A period of today starts at the request's time (the handler's doing):
// each "Day" still holds its own day's entries only, the first from the
// start to its midnight.
TEST_F(VELXMLExportTest, EachDayHoldsOnlyItsOwnDaysEntries) {
  // 08:00 on Monday and on Tuesday.
  B.Change(Math, At(Sep14, u"08:00"), At(Sep14, u"08:45"), {B.Teacher(u"KOL")}, {B.Teacher(u"MUE")})
      ->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  B.Change<TVELZusatzunterricht>(nullptr, At(Sep15, u"08:00"), At(Sep15, u"08:45"),
                                 {B.Class(u"5a"), B.Teacher(u"KOL"), B.Room(u"R1")})
      ->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  struct TCase {
    const char* Label;
    TVELDateTime Start;
    std::vector<std::string> Days; // each day's date, then its items' dates and starts
  };
  const TCase Cases[] = {
      {"from 09:15", Sep14 + Hm(u"09:15"), {"20260915: 20260915 0800"}},
      {"from midnight", Sep14, {"20260914: 20260914 0800", "20260915: 20260915 0800"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    Export([&](TVELXMLExport& E) {
      E.XMLTypes = {xmlTagesvertretungenNachStunden};
      E.Auswahl().Add(B.Class(u"5a"));
      E.Start = C.Start;
      E.Finish = Sep15;
    });
    std::vector<std::string> Days;
    for (const pugi::xml_node Day : Root().child("daysubsthour").children("Day")) {
      std::string Text = Day.attribute("Date").value() + std::string(":");
      for (const pugi::xml_node Item : Day.children("Item")) {
        Text += " " + std::string(Item.child_value("Date")) + " " + Item.child_value("Start");
      }
      Days.push_back(Text);
    }
    EXPECT_EQ(Days, C.Days);
  }
}

TEST_F(VELXMLExportTest, NothingOfTheSubstitutionsWithTheWeeklyLessons) {
  AddChanges();
  Export([](TVELXMLExport& E) {
    E.XMLTypes = {xmlAbsences, xmlChanges, xmlKlassenvertretungen};
    E.AlleWochen = true;
  });
  EXPECT_THAT(ChildNames(Root()), ElementsAre("About", "Scope", "Timespan", "Weekspan"));
}

TEST_F(VELXMLExportTest, ModifiedOnlyWithEntries) {
  Export([](TVELXMLExport& E) { E.XMLTypes = {xmlChanges}; });
  EXPECT_TRUE(Root().child("Modified").empty());
  AddChanges();
  Export([](TVELXMLExport& E) { E.XMLTypes = {xmlChanges}; });
  const pugi::xml_node Modified = Root().child("Modified");
  EXPECT_THAT(ChildNames(Modified), ElementsAre("Classes", "Teacher"));
}

// The export leaves the plan as it found it: no marks on its lessons, no
// change.
TEST_F(VELXMLExportTest, ThePlanIsNotWritten) {
  AddChanges();
  for (TVELTermin* const Lesson : {Math, German, Sports, English}) {
    Lesson->SetTag(7);
  }
  B.Plan().SetModified(false);
  const std::int64_t Version = B.Plan().FileVersion();
  const std::string First = Export([](TVELXMLExport& E) {
    E.XMLTypes = {xmlLessons, xmlIndex, xmlAbsences, xmlChanges, xmlTagesvertretungenNachStunden,
                  xmlKlassenvertretungen};
  });
  for (TVELTermin* const Lesson : {Math, German, Sports, English}) {
    EXPECT_EQ(Lesson->Tag(), 7);
  }
  EXPECT_FALSE(B.Plan().Modified());
  EXPECT_EQ(B.Plan().FileVersion(), Version);
  // And a second export of the plan gives the same document.
  EXPECT_EQ(Export([](TVELXMLExport& E) {
              E.XMLTypes = {xmlLessons, xmlIndex, xmlAbsences, xmlChanges,
                            xmlTagesvertretungenNachStunden, xmlKlassenvertretungen};
            }),
            First);
}

TEST_F(VELXMLExportTest, ClearAndTheSavedFile) {
  TVELXMLExport E(B.Plan(), Context());
  E.XMLTypes = {xmlIndex};
  E.DataTypes = {dtKlassen};
  E.Auswahl().Add(B.Class(u"5a"));
  E.Clear();
  EXPECT_TRUE(E.XMLTypes.IsEmpty());
  EXPECT_TRUE(E.DataTypes.IsEmpty());
  EXPECT_TRUE(E.Auswahl().IsEmpty());
  EXPECT_EQ(B.Class(u"5a")->Plan(), &B.Plan()); // the list did not own it

  B.Plan().Besitzer().SetName1(u"Sch\u00FCle");
  E.CreateXMLText();
  TTempFolder Folder;
  const UString File = FromUtf8(Folder.Path() + "/export.xml");
  E.SaveToFile(File);
  const std::string Bytes = ReadBytes(ToUtf8(File));
  EXPECT_EQ(Bytes, ToUtf8(E.XMLText()));
  EXPECT_EQ(Bytes.substr(0, 5), "<?xml"); // no byte-order mark
  EXPECT_THAT(Bytes, HasSubstr("Sch\xC3\xBC" "le"));
}

} // namespace
} // namespace velora
