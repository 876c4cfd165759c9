// The information server end to end: the built program with accounts
// (administrator, student, guest), a plan, colours, site, the formats file
// and the page templates; protocol clients over TCP ask on methods 6 and 5
// for a class's week page and the daily list by classes (neither with a
// placeholder of its template left), XML, the student's JSON, with a wrong
// password and with the plan version they know;
// after another client changes the plan, JSON carries the new version and the
// change. Every answer is kept in the build folder
// ("information-server-answers").
//
// The same installation with the default formats file and templates of
// share/ answers every page kind the handler builds; those pages are kept in
// "information-server-answers/default-templates" beside the style sheets
// they link, to be opened in a browser.
#include "publishing/PagePlaceholders.h"
#include "publishing/VELJSONTestSupport.h"
#include "server/StorageTestSupport.h"

#include "host/HostTestSupport.h"
#include "host/ServerProcessSupport.h"

#include "foundation/TesselHTML.h"
#include "foundation/TesselStrUtils.h"
#include "model/VELAenderung.h"
#include "model/VELFehlzeit.h"
#include "model/VELKalender.h"
#include "model/VELPlan.h"
#include "model/VELSchueler.h"
#include "model/VELVertretung.h"
#include "publishing/VELColors.h"
#include "publishing/VELSiteInfo.h"
#include "server/TesselRemoteClient.h"
#include "server/TesselRemoteUserWorkspace.h"
#include "server/VELPasswordProtection.h"
#include "server/VELRemotePlacard.h"

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace velora::hosttest {
namespace {

using namespace velora::modeltest;

void KeepIn(const std::filesystem::path& AFolder, const std::string& AName,
            const UString& AnAnswer) {
  std::filesystem::create_directories(AFolder);
  std::ofstream(AFolder / AName, std::ios::binary) << ToUtf8(AnAnswer);
}

void Keep(const std::string& AName, const UString& AnAnswer) {
  KeepIn(VELORA_TEST_ANSWERS, AName, AnAnswer);
}

std::string StatusLine(const UString& AnAnswer) {
  const std::string Text = ToUtf8(AnAnswer);
  return Text.substr(0, Text.find("\r\n"));
}

TVELPlacardContentRequest Content(std::uint8_t AFormat, std::uint8_t AType, UStringView AUser,
                                  UStringView APassword, UStringView AKey = u"") {
  TVELPlacardContentRequest Request;
  Request.Format = AFormat;
  Request.IndexType = AType;
  Request.ObjectKey = UString(AKey);
  Request.Period.StartDate = Ymd(2027, 2, 1);
  Request.Period.EndDate = Ymd(2027, 2, 5);
  Request.Credentials.User1 = UString(AUser);
  Request.Credentials.Password1 = UString(APassword);
  return Request;
}

UString Ask(TTesselRemoteClient& AClient, std::uint16_t AMethod, const TGUID& APlan,
            const TVELPlacardContentRequest& ARequest) {
  const TTesselRemotePlacardAnswer Answer = RemotePlacardContent(AClient, AMethod, APlan, ARequest);
  EXPECT_TRUE(Answer.Ok()) << Answer.ErrorCode << " " << ToUtf8(Answer.ErrorMessage);
  return Answer.Text;
}

// How many times APart stands in AText.
int CountOf(const std::string& AText, const std::string& APart) {
  int Count = 0;
  for (std::size_t At = AText.find(APart); At != std::string::npos;
       At = AText.find(APart, At + APart.size())) {
    ++Count;
  }
  return Count;
}

// The tables, rows and cells of a parsed page, and the texts of its cells,
// each trimmed and after a "|".
struct TTableShape {
  int Tables = 0;
  int Rows = 0;
  int Cells = 0;
  std::string CellTexts;
};

void AddTexts(const TTesselAbstractHTMLElement& AnElement, std::string& ATexts) {
  std::vector<const TTesselAbstractHTMLElement*> Stack{&AnElement};
  while (!Stack.empty()) {
    const TTesselAbstractHTMLElement* const E = Stack.back();
    Stack.pop_back();
    for (std::int32_t I = E->NodeCount() - 1; I >= 0; --I) {
      const TTesselHTMLNode* const Node = E->GetNode(I);
      if (const auto* const Text = dynamic_cast<const TTesselHTMLText*>(Node)) {
        const UString Trimmed = TrimChars(Text->Text(), u" \r\n\t");
        if (!Trimmed.empty()) {
          ATexts += "|" + ToUtf8(Trimmed);
        }
      } else if (const auto* const Child = dynamic_cast<const TTesselAbstractHTMLElement*>(Node)) {
        Stack.push_back(Child);
      }
    }
  }
}

TTableShape ShapeOf(const TTesselAbstractHTMLElement& ARoot) {
  TTableShape Shape;
  std::vector<const TTesselAbstractHTMLElement*> Stack{&ARoot};
  while (!Stack.empty()) {
    const TTesselAbstractHTMLElement* const E = Stack.back();
    Stack.pop_back();
    if (SameText(E->Name(), u"table")) {
      ++Shape.Tables;
    } else if (SameText(E->Name(), u"tr")) {
      ++Shape.Rows;
    } else if (SameText(E->Name(), u"td")) {
      ++Shape.Cells;
      AddTexts(*E, Shape.CellTexts);
    }
    for (std::int32_t I = 0; I < E->NodeCount(); ++I) {
      if (const auto* const Child = dynamic_cast<const TTesselAbstractHTMLElement*>(E->GetNode(I))) {
        Stack.push_back(Child);
      }
    }
  }
  return Shape;
}

// A page as the foundation's HTML parser reads it. The base footer's link
// opens a new window with the fixed unquoted value target=_blank, which that
// parser refuses (it understands double-quoted values only); the page is
// then read with that one value quoted, which changes no table.
TTableShape ParsedTables(const UString& APage) {
  auto Document = std::make_unique<TTesselHTMLDocument>();
  try {
    Document->LoadFromString(APage);
  } catch (const ETesselHTMLError& E) {
    EXPECT_NE(ToUtf8(APage).find("target=_blank"), std::string::npos)
        << "refused at line " << E.Line() << ": " << ToUtf8(E.Message());
    Document = std::make_unique<TTesselHTMLDocument>();
    Document->LoadFromString(
        ReplaceAll(APage, u"target=_blank", u"target=\"_blank\""));
  }
  return ShapeOf(*Document);
}

// A browser reads the same tables: every table, row and cell the parser
// found is opened and closed once in the text.
void ExpectTheSameTables(const UString& APage, const TTableShape& AShape) {
  const std::string Text = ToUtf8(APage);
  EXPECT_GT(AShape.Tables, 0) << Text;
  EXPECT_EQ(CountOf(Text, "<table"), AShape.Tables);
  EXPECT_EQ(CountOf(Text, "</table>"), AShape.Tables);
  EXPECT_EQ(CountOf(Text, "<tr"), AShape.Rows);
  EXPECT_EQ(CountOf(Text, "</tr>"), AShape.Rows);
  EXPECT_EQ(CountOf(Text, "<td"), AShape.Cells);
  EXPECT_EQ(CountOf(Text, "</td>"), AShape.Cells);
  EXPECT_EQ(Text.find("password="), std::string::npos);
}

std::unique_ptr<TTesselJSONObject> ParsedJSON(const UString& AText) {
  return jsontest::Parsed(AText);
}

// An information server of its own, on an installation with the formats
// file AFormats and the page templates of the folder ATemplates, the colours
// and site of a school, the accounts admin (administrator), anna (a student)
// and gast (a guest), and the JSON tests' school with anna as a student of
// 5a, whose Monday mathematics SCH takes over from MUE; AddToSchool adds to
// that plan (given that substitution) before it is saved. Start runs the
// built program on it and logs a web extension's connection in as the
// administrator.
class TInformationServer {
public:
  using TAddToSchool = std::function<void(jsontest::TSchool&, TVELVertretung&)>;

  TInformationServer(const std::string& AFormats, const std::string& ATemplates,
                     TAddToSchool AddToSchool = {})
      : FTemplates(ATemplates), FAddToSchool(std::move(AddToSchool)) {
    storagetest::RegisterStorageTestClasses();
    FData = Installation.EmbeddedDataFolder();
    std::filesystem::create_directories(FData);
    // The formats file and the colours and site of the installation.
    Formats = Installation.Common() + "/velora.hfm";
    std::filesystem::copy_file(AFormats, Formats);
    FHTMLFolder = Installation.Common() + "/HTML";
    Installation.WriteConfiguration([&](TVELServerConfiguration& C) {
      C.SetHTMLFormatsFile(FromUtf8(Formats));
      C.SetHTMLFolder(FromUtf8(FHTMLFolder));
      C.SetMessageCSSFile(u"message.css");
    });
    FPaths = Installation.Paths();
    TVELColors Colors;
    Colors.BackgroundColor = 0x00CC9966;
    const auto Storage = TVELColorsStorage::Create(FPaths);
    Storage->SetColors(Colors);
    Storage->SaveToFile();
    const auto Site = TVELSiteStorage::Create(FPaths);
    Site->Besitzer().SetName1(u"Gymnasium am See");
    Site->SaveToFile();
  }

  void Start() {
    // The workspace: the administrator, the student anna, the guest gast.
    storagetest::TWorkspaceBuilder B;
    B.Policies();
    B->SetRootFolder(FromUtf8(FData));
    TTesselRemoteWorkspaceFolder* Plans = B.Folder(B.Root(), u"Plans");
    TTesselRemoteWorkspaceDocument* Document = B.Document(*Plans, u"Schuljahr", u"plan", u"xml");
    PlanID = Document->ID();
    TTesselRemoteWorkspaceUser* Admin = B.User(u"admin");
    Admin->SetAdmin(true);
    Admin->SetPassword(u"Geheim");
    TTesselRemoteWorkspaceUser* Anna = B.User(u"anna");
    Anna->SetPassword(u"pw-anna");
    B.Access(*Plans, Anna, {{u"veloraPL.Timetables", 3}, {u"veloraPL.AccessPLData", 3}});
    TTesselRemoteWorkspaceUser* Gast = B.User(u"gast");
    Gast->SetPassword(u"pw-gast");
    B.Access(*Plans, Gast, {{u"veloraPL.Timetables", 10}, {u"veloraPL.AccessPLData", 2}});
    B->SetPasswordProtection(TVELPasswordProtection::OpenKeyFile(FPaths.ServerPasswordKeyFile));
    B->SetFileName(FromUtf8(FData + "/velora.users"));
    B->SaveToFile();

    // The plan: the JSON tests' school with anna as a student of 5a.
    jsontest::TSchool School;
    TVELSchueler* Student = School.Student(u"1001", u"5a");
    Student->SetSchuelerNr(u"1001");
    Student->SetVorname(u"Anna");
    Student->SetNachname(u"Adler");
    Student->SetUsername(u"anna");
    // Monday's mathematics of 5a is substituted: SCH for MUE.
    TVELVertretung* const Substitution =
        School.StandIn(School.MathMonday, At(Ymd(2027, 2, 1), u"08:00"),
                       At(Ymd(2027, 2, 1), u"08:45"), u"SCH", u"MUE");
    if (FAddToSchool) {
      FAddToSchool(School, *Substitution);
    }
    jsontest::NumberObjects(School.Plan());
    School.Plan().SaveToFile(Document->FileName());

    // The page templates in the subfolder "HTML" of the configured HTML
    // folder, as the README run seeds them.
    const std::filesystem::path Templates = FHTMLFolder + "/HTML";
    std::filesystem::create_directories(Templates);
    std::filesystem::copy(FTemplates, Templates,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);

    const std::string PidFile = Installation.Root() + "/veloraServer.pid";
    const std::uint16_t DiscoveryPort = FreeUDPPort();
    Server = std::make_unique<TServerProcess>(Installation, PidFile, DiscoveryPort);
    ASSERT_TRUE(Server->Notify.WaitFor("READY=1", 60s)) << Server->Notify.Received << Server->Log();
    const TDiscoveryAnswer Found = Discover(DiscoveryPort);
    ASSERT_TRUE(Found.Answered) << Server->Log();
    Port = Found.Port;

    // A web extension's connection, logged in as the administrator.
    Web = std::make_unique<TTesselTCPRemoteClient>(u"127.0.0.1", Port);
    TTesselRemoteUserWorkspace Profile;
    ASSERT_EQ(Web->Login(RemoteProtocolVersion, u"admin", u"Geheim", &Profile),
              TTesselRemoteReply::rrOk);
  }

  // Closes the connection and stops the program, which ends cleanly.
  void Stop() {
    Web->Close();
    const int Status = Server->Terminate();
    ASSERT_NE(Status, -1) << "still running after SIGTERM";
    EXPECT_EQ(WEXITSTATUS(Status), 0) << Server->Log();
  }

  THostInstallation Installation;
  std::string Formats; // the installed formats file
  TGUID PlanID{};
  std::uint16_t Port = 0;
  std::unique_ptr<TServerProcess> Server;
  std::unique_ptr<TTesselTCPRemoteClient> Web;

private:
  std::string FTemplates;
  std::string FData;
  std::string FHTMLFolder;
  TVELInstallationPaths FPaths;
  TAddToSchool FAddToSchool;
};

TEST(InformationServerEndToEnd, AnswersPagesXMLAndJSONOverTCPAndFollowsAChange) {
  TInformationServer Run(std::string(VELORA_TEST_DATA) + "/formats/velora.hfm",
                         std::string(VELORA_TEST_DATA) + "/html/base/HTML");
  ASSERT_NO_FATAL_FAILURE(Run.Start());
  TTesselTCPRemoteClient& Web = *Run.Web;
  const TGUID PlanID = Run.PlanID;
  const std::string& Formats = Run.Formats;

  // XML: the index of classes (method 6) and the class 5a's lessons (method 5).
  TVELPlacardIndexRequest IndexRequest;
  IndexRequest.Format = 2;
  IndexRequest.IndexType = 4;
  IndexRequest.Period = Content(2, 4, u"", u"").Period;
  IndexRequest.Credentials.User1 = u"gast";
  IndexRequest.Credentials.Password1 = u"pw-gast";
  const TTesselRemotePlacardAnswer Index = RemotePlacardIndex(Web, 6, PlanID, IndexRequest);
  ASSERT_TRUE(Index.Ok());
  Keep("index-classes-gast.txt", Index.Text);
  EXPECT_EQ(StatusLine(Index.Text), "901 Forbidden") << "the guest may not export XML";
  IndexRequest.Credentials.User1 = u"admin";
  IndexRequest.Credentials.Password1 = u"Geheim";
  const UString IndexXML = RemotePlacardIndex(Web, 6, PlanID, IndexRequest).Text;
  Keep("index-classes.xml", IndexXML);
  pugi::xml_document IndexDocument;
  ASSERT_TRUE(IndexDocument.load_string(ToUtf8(IndexXML).c_str())) << ToUtf8(IndexXML);
  EXPECT_EQ(IndexDocument.select_nodes("/velora/Index/Classes/*").size(), 2u);

  // The formats file the configuration names is the one the server loaded.
  IndexRequest.Format = 1;
  IndexRequest.AnswerKind = u"hfm";
  const UString FormatsPage = RemotePlacardIndex(Web, 5, PlanID, IndexRequest).Text;
  Keep("formats-file.html", FormatsPage);
  EXPECT_NE(ToUtf8(FormatsPage).find(".hfm file: <br>" + Formats + " <br>"), std::string::npos)
      << ToUtf8(FormatsPage);

  const UString ClassXML = Ask(Web, 5, PlanID, Content(2, 4, u"admin", u"Geheim", u"5a"));
  Keep("class-5a.xml", ClassXML);
  pugi::xml_document ClassDocument;
  ASSERT_TRUE(ClassDocument.load_string(ToUtf8(ClassXML).c_str())) << ToUtf8(ClassXML);
  EXPECT_TRUE(ClassDocument.select_node("/velora/Lessons/Lesson"));
  EXPECT_STREQ(ClassDocument.select_node("/velora/Scope/StartDate").node().child_value(),
               "20270201");

  // Pages: the week of class 5a and the daily list by classes, each on both
  // methods.
  TVELPlacardContentRequest WeekRequest = Content(1, 4, u"admin", u"Geheim", u"5a");
  WeekRequest.Period.Week = 0; // the week of the start
  const TVELPlacardContentRequest DailyRequest = Content(1, 11, u"admin", u"Geheim");
  for (const std::uint16_t Method : {6, 5}) {
    SCOPED_TRACE(Method);
    const std::string Suffix = Method == 6 ? "" : "-method-5";
    const UString WeekPage = Ask(Web, Method, PlanID, WeekRequest);
    Keep("class-5a-week" + Suffix + ".html", WeekPage);
    const TTableShape Week = ParsedTables(WeekPage);
    ExpectTheSameTables(WeekPage, Week);
    pagetest::ExpectNoPlaceholders(WeekPage);
    // Monday's and no other lesson of 5a: mathematics with MUE in R1.
    EXPECT_NE((Week.CellTexts + "|").find("|M|"), std::string::npos) << Week.CellTexts;
    EXPECT_NE(Week.CellTexts.find("R1"), std::string::npos) << Week.CellTexts;
    EXPECT_EQ(Week.CellTexts.find("R2"), std::string::npos) << Week.CellTexts;

    const UString DailyList = Ask(Web, Method, PlanID, DailyRequest);
    Keep("daily-list-by-classes" + Suffix + ".html", DailyList);
    const TTableShape Daily = ParsedTables(DailyList);
    ExpectTheSameTables(DailyList, Daily);
    pagetest::ExpectNoPlaceholders(DailyList);
    EXPECT_NE((Daily.CellTexts + "|").find("|5a|"), std::string::npos) << Daily.CellTexts;
    EXPECT_NE(Daily.CellTexts.find("SCH"), std::string::npos) << Daily.CellTexts;
  }

  // The student's JSON on both methods.
  const UString StudentJSON = Ask(Web, 6, PlanID, Content(3, 8, u"anna", u"pw-anna"));
  Keep("student.json", StudentJSON);
  const auto Student1 = ParsedJSON(StudentJSON);
  EXPECT_EQ(jsontest::TextAt(*Student1, {u"user", u"profile"}), "student");
  EXPECT_EQ(jsontest::TextAt(*Student1, {u"user", u"firstName"}), "Anna");
  const std::string Version = jsontest::TextAt(*Student1, {u"about", u"eTag"});
  ASSERT_FALSE(Version.empty());
  EXPECT_EQ(ToUtf8(Ask(Web, 5, PlanID, Content(3, 8, u"anna", u"pw-anna"))), ToUtf8(StudentJSON));

  const UString Wrong = Ask(Web, 6, PlanID, Content(3, 8, u"anna", u"falsch"));
  Keep("wrong-password.html", Wrong);
  EXPECT_EQ(StatusLine(Wrong), "900 Unauthorized");

  TVELPlacardContentRequest Known = Content(3, 8, u"anna", u"pw-anna");
  Known.KnownVersion = FromUtf8(Version);
  const UString NotModified = Ask(Web, 5, PlanID, Known);
  Keep("not-modified.txt", NotModified);
  EXPECT_EQ(ToUtf8(NotModified), "304 Not Modified");

  // Another client changes the student's first name.
  {
    TTesselTCPRemoteClient Editor(u"127.0.0.1", Run.Port);
    TTesselRemoteUserWorkspace EditorProfile;
    ASSERT_EQ(Editor.Login(RemoteProtocolVersion, u"admin", u"Geheim", &EditorProfile),
              TTesselRemoteReply::rrOk);
    auto Copy = TVELPlan::Create();
    ASSERT_TRUE(RemoteOpenDocument(Editor, PlanID, *Copy).Ok());
    Copy->ChangeLog().Activate();
    Copy->Schueler().GetItem(0)->SetVorname(u"Anne");
    TTesselDataChangeLog Pending;
    const TTesselRemoteServiceAnswer Applied =
        RemoteApplyDocumentChanges(Editor, PlanID, Copy->ChangeLog(), Pending);
    ASSERT_TRUE(Applied.Ok()) << Applied.ErrorCode << " " << ToUtf8(Applied.ErrorMessage);
    Editor.Close();
  }
  const UString Changed = Ask(Web, 6, PlanID, Known);
  Keep("student-after-change.json", Changed);
  const auto Student2 = ParsedJSON(Changed);
  EXPECT_NE(jsontest::TextAt(*Student2, {u"about", u"eTag"}), Version);
  EXPECT_EQ(jsontest::TextAt(*Student2, {u"user", u"firstName"}), "Anne");

  ASSERT_NO_FATAL_FAILURE(Run.Stop());
  EXPECT_EQ(Run.Server->Log().find("pw-anna"), std::string::npos) << "a password in the log";
}

// The week of 5a with more lessons and changes than the plan of the test
// above: German on Tuesday and Thursday, a double lesson of biology on
// Wednesday, which is cancelled since MUE is ill, the substitution of Monday marked as one,
// a room change on Thursday, a message to 5a on Friday and two public
// calendar entries.
void AddAWeekOfChanges(jsontest::TSchool& ASchool, TVELVertretung& AMondaySubstitution) {
  TPlanBuilder& B = ASchool.B;
  AMondaySubstitution.SetVertretungsmerkmal(TVELVertretungsmerkmal::vmAenderung);
  TVELVeranstaltung* const German =
      B.Event({.Subject = u"D", .Classes = {u"5a"}, .Teachers = {u"SCH"}, .Rooms = {u"R2"}});
  B.Lesson(*German, TVELDay::velTuesday, 0);
  TVELTermin* const GermanThursday = B.Lesson(*German, TVELDay::velThursday, 1);
  TVELVeranstaltung* const Biology =
      B.Event({.Subject = u"BIO", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R3"}});
  TVELTermin* const BiologyWednesday = B.Lesson(*Biology, TVELDay::velWednesday, 1, {}, 2);
  const TVELDate Wednesday = Ymd(2027, 2, 3);
  TVELLehrerfehlzeit* const Ill =
      B.TeacherAbsence(u"MUE", At(Wednesday, u"08:00"), At(Wednesday, u"13:00"));
  TVELVertretung* const Cancelled = B.Change(BiologyWednesday, At(Wednesday, u"08:50"),
                                             At(Wednesday, u"10:40"), {}, {B.Teacher(u"MUE")});
  Cancelled->SetFehlzeit(Ill);
  Cancelled->SetFehlstellengrund(TVELFehlstellengrund::vaLehrerFehlzeit);
  Cancelled->SetVertretungsmerkmal(TVELVertretungsmerkmal::vmFaelltAus);
  Cancelled->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  const TVELDate Thursday = Ymd(2027, 2, 4);
  auto* const RoomChange =
      B.Change<TVELRaumaenderung>(GermanThursday, At(Thursday, u"08:50"), At(Thursday, u"09:35"),
                                  {B.Room(u"R1")}, {B.Room(u"R2")});
  RoomChange->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  const TVELDate Friday = Ymd(2027, 2, 5);
  TVELMitteilung* const Message =
      ASchool.Message(At(Friday, u"08:00"), At(Friday, u"08:45"), {B.Class(u"5a")});
  Message->SetMitteilung(u"Wandertag: Treffpunkt 8 Uhr am Bahnhof");
  TVELKalendereintrag* const Evening =
      B.CalendarEntry(At(Ymd(2027, 2, 4), u"19:00"), At(Ymd(2027, 2, 4), u"21:00"), false, false);
  Evening->SetAnzeige(u"Elternabend 5a");
  TVELKalendereintrag* const Holiday = B.FreeDay(Ymd(2027, 2, 15));
  Holiday->SetAnzeige(u"Winterferien");
}

// A page answer that its template built: no status line of a refusal or a
// missing format, no missing template, and the style sheet of share/HTML.
void ExpectATemplatePage(const std::string& AName, const UString& APage) {
  const std::string Text = ToUtf8(APage);
  EXPECT_EQ(Text.rfind("<!DOCTYPE html>", 0), 0u) << AName << ": " << Text.substr(0, 400);
  EXPECT_NE(Text.find("<link rel=\"stylesheet\" href=\"velora.main.css\">"), std::string::npos)
      << AName;
  EXPECT_EQ(Text.find("nicht gefunden"), std::string::npos) << AName;
  EXPECT_EQ(Text.find("%VeloraCONTENT%"), std::string::npos) << AName;
}

TEST(InformationServerEndToEnd, ServesEveryPageKindWithTheDefaultTemplates) {
  const std::filesystem::path Share = VELORA_SHARE;
  TInformationServer Run((Share / "velora.hfm").string(), (Share / "HTML").string(),
                         AddAWeekOfChanges);
  ASSERT_NO_FATAL_FAILURE(Run.Start());
  TTesselTCPRemoteClient& Web = *Run.Web;

  // The pages are kept beside the style sheets they link.
  const std::filesystem::path Folder =
      std::filesystem::path(VELORA_TEST_ANSWERS) / "default-templates";
  std::filesystem::remove_all(Folder);
  std::filesystem::create_directories(Folder);
  for (const auto& Entry : std::filesystem::directory_iterator(Share / "HTML")) {
    if (Entry.path().extension() == ".css") {
      std::filesystem::copy_file(Entry.path(), Folder / Entry.path().filename());
    }
  }

  // The indexes: timetables of classes, teachers, subjects and rooms, the
  // month of the daily lists and the classes of the class lists.
  struct TIndexCase {
    const char* Name;
    std::uint8_t Type;
  };
  for (const TIndexCase& Case :
       {TIndexCase{"index-classes.html", 4}, TIndexCase{"index-teachers.html", 5},
        TIndexCase{"index-subjects.html", 6}, TIndexCase{"index-rooms.html", 7},
        TIndexCase{"index-daily-lists.html", 11}, TIndexCase{"index-class-lists.html", 13}}) {
    SCOPED_TRACE(Case.Name);
    TVELPlacardIndexRequest Request;
    Request.IndexType = Case.Type;
    Request.Period = Content(1, Case.Type, u"", u"").Period;
    Request.Credentials.User1 = u"admin";
    Request.Credentials.Password1 = u"Geheim";
    const TTesselRemotePlacardAnswer Answer = RemotePlacardIndex(Web, 6, Run.PlanID, Request);
    ASSERT_TRUE(Answer.Ok());
    KeepIn(Folder, Case.Name, Answer.Text);
    ExpectATemplatePage(Case.Name, Answer.Text);
    pagetest::ExpectNoPlaceholders(Answer.Text);
  }

  // The contents: the week of a class, teacher, room, subject and student,
  // the three daily lists, the lists of a class, a teacher and a substitute
  // teacher, and the calendar.
  struct TContentCase {
    const char* Name;
    std::uint8_t Type;
    const char16_t* Key;
  };
  UString ClassWeek;
  UString DailyByClasses;
  for (const TContentCase& Case :
       {TContentCase{"class-5a-week.html", 4, u"5a"},
        TContentCase{"teacher-mue-week.html", 5, u"MUE"},
        TContentCase{"room-r1-week.html", 7, u"R1"}, TContentCase{"subject-m-week.html", 6, u"M"},
        TContentCase{"student-1001-week.html", 8, u"1001"},
        TContentCase{"daily-list-by-classes.html", 11, u""},
        TContentCase{"daily-list-by-teachers.html", 12, u""},
        TContentCase{"daily-list-by-periods.html", 10, u""},
        TContentCase{"class-5a-list.html", 13, u"5a"},
        TContentCase{"teacher-mue-list.html", 14, u"MUE"},
        TContentCase{"substitute-sch-list.html", 15, u"SCH"},
        TContentCase{"calendar.html", 16, u""}}) {
    SCOPED_TRACE(Case.Name);
    TVELPlacardContentRequest Request = Content(1, Case.Type, u"admin", u"Geheim", Case.Key);
    Request.Period.Week = 0; // the week of the start
    const UString Page = Ask(Web, 6, Run.PlanID, Request);
    KeepIn(Folder, Case.Name, Page);
    ExpectATemplatePage(Case.Name, Page);
    pagetest::ExpectNoPlaceholders(Page);
    if (Case.Type == 4) {
      ClassWeek = Page;
    } else if (Case.Type == 11) {
      DailyByClasses = Page;
    }
  }

  // The week of 5a names its changes in their cells; the daily list by
  // classes lists them under its headings.
  const std::string Week = ToUtf8(ClassWeek);
  EXPECT_NE(Week.find("<table class=\"timetable\">"), std::string::npos);
  EXPECT_EQ(CountOf(Week, "<label style="), 3) << "the substitution, cancellation, room change";
  EXPECT_NE(Week.find("Wandertag"), std::string::npos);
  const std::string Daily = ToUtf8(DailyByClasses);
  for (const char* Heading : {"Klasse", "Stunde", "Vertretung", "statt", "Fach", "Raum", "Art"}) {
    EXPECT_NE(Daily.find(std::string("<th>\r\n") + Heading + "\r\n</th>"), std::string::npos)
        << Heading;
  }

  // Message pages link their style sheet, which lies beside them.
  const UString Wrong = Ask(Web, 6, Run.PlanID, Content(1, 4, u"admin", u"falsch", u"5a"));
  KeepIn(Folder, "wrong-password.html", Wrong);
  EXPECT_EQ(StatusLine(Wrong), "900 Unauthorized");
  TVELPlacardIndexRequest FormatsFile;
  FormatsFile.IndexType = 4;
  FormatsFile.AnswerKind = u"hfm";
  FormatsFile.Credentials.User1 = u"admin";
  FormatsFile.Credentials.Password1 = u"Geheim";
  const UString FormatsPage = RemotePlacardIndex(Web, 5, Run.PlanID, FormatsFile).Text;
  KeepIn(Folder, "formats-file.html", FormatsPage);
  for (const UString& Page : {Wrong, FormatsPage}) {
    EXPECT_NE(ToUtf8(Page).find("href=\"message.css\""), std::string::npos) << ToUtf8(Page);
    pagetest::ExpectNoPlaceholders(Page);
  }
  EXPECT_TRUE(std::filesystem::exists(Folder / "message.css"));

  ASSERT_NO_FATAL_FAILURE(Run.Stop());
}

} // namespace
} // namespace velora::hosttest
