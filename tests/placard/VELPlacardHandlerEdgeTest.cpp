// The handler's answers: the kinds of request, the accounts a request names,
// the JSON and XML documents, the formats-file and diagnostic pages.
#include "placard/PlacardTestSupport.h"

#include "foundation/TesselJSON.h"

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace velora::placardtest {
namespace {

using jsontest::ObjectAt;
using jsontest::Parsed;
using jsontest::TextAt;

// Returns the parsed tree by value. load_string works on its own copy of the text, so the nodes
// outlive the local string. A parse error only records a failure with the first 500 bytes; the
// test goes on with whatever was parsed, and later lookups then fail as well.
pugi::xml_document ParsedXML(const UString& AText) {
  pugi::xml_document Document;
  const std::string Text = ToUtf8(AText);
  const pugi::xml_parse_result Result = Document.load_string(Text.c_str());
  EXPECT_TRUE(Result) << Result.description() << "\n" << Text.substr(0, 500);
  return Document;
}

TEST_F(PlacardTest, TheIndexKindInAnotherCaseIsAContentRequest) {
  TVELPlacardContentRequest Request = Content(1, 8, u"admin", u"Geheim");
  // The kind is compared with regard to case, and a kind that does not match the index name falls
  // through to the content path instead of being refused as unknown.
  Request.Kind = u"getindexpage";
  // As an index request type 8 is a wrong parameter; as content a timetable without object.
  EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Request)),
            ToUtf8(StatusPage(u"902 Not found", u"Kein Plan \"\" gefunden.")));
}

TEST_F(PlacardTest, EmptyCredentialsCheckTheSessionsAccount) {
  // Anna logs in on a connection of her own, because empty credentials fall back to the account of
  // the session. Through Admin.Client the same request would describe the admin.
  TLoggedInClient Anna(S.Site->Server, u"anna", u"pw-anna");
  const std::unique_ptr<TTesselJSONObject> Answer =
      Parsed(Ask(Anna.Client, S.PlanID, Content(3, 8, u"", u"")));
  EXPECT_EQ(TextAt(*Answer, {u"user", u"profile"}), "student");
  EXPECT_EQ(TextAt(*Answer, {u"user", u"studentNo"}), "1001");
  EXPECT_EQ(TextAt(*Answer, {u"user", u"classCode"}), "5a");
  EXPECT_EQ(TextAt(*Answer, {u"user", u"policy"}), "3");

  // This login succeeds, so the refusal is 901 and not 900: the account is known but has no access
  // to the plan.
  TLoggedInClient Nobody(S.Site->Server, u"nobody", u"pw-no");
  EXPECT_EQ(StatusLine(Ask(Nobody.Client, S.PlanID, Content(2, 4, u"", u"", u"5a"))),
            "901 Forbidden");
}

TEST_F(PlacardTest, TwoAccountsPassOnlyWhenBothPass) {
  // The second account travels in its own pair of fields beside the first. With two accounts the
  // answer holds an array under users, in the order of the credentials, where a single account
  // gives one object under user.
  TVELPlacardContentRequest Both = Content(3, 8, u"anna", u"pw-anna");
  Both.Credentials.User2 = u"ben";
  Both.Credentials.Password2 = u"pw-ben";
  const std::unique_ptr<TTesselJSONObject> Answer = Parsed(Ask(Admin.Client, S.PlanID, Both));
  const TTesselJSONArray* Users = jsontest::ArrayAt(*Answer, {u"users"});
  ASSERT_NE(Users, nullptr);
  // The size must be settled by an ASSERT, since the next lines reach into elements 0 and 1.
  ASSERT_EQ(Users->Size(), 2);
  EXPECT_EQ(TextAt(*jsontest::Element(Users, 0), {u"profile"}), "student");
  EXPECT_EQ(TextAt(*jsontest::Element(Users, 1), {u"profile"}), "guest");

  // Each password is valid for one of the two accounts, just not for the one at its position. The
  // refusal shows that user 1 is checked against password 1 and user 2 against password 2, not
  // against the set of both.
  TVELPlacardContentRequest Swapped = Both;
  Swapped.Credentials.Password1 = u"pw-ben";
  Swapped.Credentials.Password2 = u"pw-anna";
  EXPECT_EQ(StatusLine(Ask(Admin.Client, S.PlanID, Swapped)), "900 Unauthorized");
  // The first account is right here, yet nothing is answered for it alone: one wrong account
  // refuses the whole request.
  TVELPlacardContentRequest SecondWrong = Both;
  SecondWrong.Credentials.Password2 = u"falsch";
  EXPECT_EQ(StatusLine(Ask(Admin.Client, S.PlanID, SecondWrong)), "900 Unauthorized");
}

TEST_F(PlacardTest, AListWhoseFirstUserIsBlankIsUnauthorized) {
  // User and password are comma lists matched by position. The first entry is a single space with
  // an empty password; anna and her right password in second place do not rescue the request, nor
  // does the blank entry fall back to the session's admin as a wholly empty user would.
  EXPECT_EQ(StatusLine(Ask(Admin.Client, S.PlanID, Content(3, 8, u" ,anna", u",pw-anna"))),
            "900 Unauthorized");
}

TEST_F(PlacardTest, TheKeyOfThePasswordAcceptsWhateverThePasswordSays) {
  TVELPlacardContentRequest Request = Content(3, 8, u"anna", u"irgendwas");
  // The key is the MD5 hex of the account's password. When it matches, the wrong password beside
  // it is not held against the request.
  Request.Credentials.Key1 = MD5Hex(u"pw-anna");
  EXPECT_EQ(TextAt(*Parsed(Ask(Admin.Client, S.PlanID, Request)), {u"user", u"profile"}),
            "student");
  // Now neither the key nor the password belongs to anna, so a key that is well formed but made
  // from ben's password opens nothing.
  Request.Credentials.Key1 = MD5Hex(u"pw-ben");
  EXPECT_EQ(StatusLine(Ask(Admin.Client, S.PlanID, Request)), "900 Unauthorized");
}

TEST_F(PlacardTest, IndexTypesWithoutAnIndexAreWrongInHTMLAndEmptyInXML) {
  for (const std::uint8_t Type : {8, 9, 16}) {
    // The cast matters for the trace: a std::uint8_t would be streamed as a character, and 8 and 9
    // would print as control characters.
    SCOPED_TRACE(static_cast<int>(Type));
    EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Index(1, Type, u"admin", u"Geheim"))),
              ToUtf8(StatusPage(u"903 Wrong parameter", u"GetIndexPage: Wrong parameter!")));
    // In format 2 the same types give an empty String, not a status page, so a caller has to
    // expect an answer without any content.
    EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Index(2, Type, u"admin", u"Geheim"))), "");
  }
}

TEST_F(PlacardTest, AnIndexRequestInTheJSONFormatIsCheckedAsJSONAndAnsweredAsAPage) {
  // Format 3 of an index yields the very page of format 1, byte for byte. The format still decides
  // which account check applies, as the next request shows.
  EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Index(3, 4, u"admin", u"Geheim"))),
            ToUtf8(Ask(Admin.Client, S.PlanID, Index(1, 4, u"admin", u"Geheim"))));
  // A teacher without a plan object is no account for JSON.
  EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Index(3, 5, u"ohneplan", u"pw"))),
            ToUtf8(StatusPage(u"901 Forbidden", u"GeIndexPage: User access denied.")));
}

TEST_F(PlacardTest, TheXMLIndexListsTheRequestedMasterData) {
  const pugi::xml_document Classes =
      ParsedXML(Ask(Admin.Client, S.PlanID, Index(2, 4, u"admin", u"Geheim")));
  // select_node gives an empty result when nothing matches, which converts to false. Type 4 must
  // list the classes and leave the teachers out, whereas type 0 below brings all three groups in
  // one document.
  EXPECT_TRUE(Classes.select_node("/velora/Index/Classes"));
  EXPECT_FALSE(Classes.select_node("/velora/Index/Teachers"));
  const pugi::xml_document All =
      ParsedXML(Ask(Admin.Client, S.PlanID, Index(2, 0, u"admin", u"Geheim"), 5));
  for (const char* Path : {"/velora/Index/Classes", "/velora/Index/Teachers",
                           "/velora/Index/Rooms"}) {
    EXPECT_TRUE(All.select_node(Path)) << Path;
  }
}

TEST_F(PlacardTest, TheFormatsFilePageInHTMLAndNoneInXML) {
  // The last argument selects a special page. Both hfm variants show the same file and differ in
  // the title, so the whole page is compared to tell them apart.
  EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Index(1, 4, u"admin", u"Geheim", u"hfm"))),
            ToUtf8(BuildFileInfoPage(u".hfm file:", SampleFormatsFile(), MessageCSS)));
  EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Index(1, 4, u"admin", u"Geheim", u"HFMloaded"))),
            ToUtf8(BuildFileInfoPage(u".hfm file loaded:", SampleFormatsFile(), MessageCSS)));
  // In format 2 the value hfm has no effect: the answer is the ordinary class index.
  const UString XML = Ask(Admin.Client, S.PlanID, Index(2, 4, u"admin", u"Geheim", u"hfm"));
  EXPECT_TRUE(ParsedXML(XML).select_node("/velora/Index/Classes"));
}

TEST_F(PlacardTest, DiagnosticPagesShowTheRequestWithoutItsSecrets) {
  TVELPlacardIndexRequest Request = Index(2, 4, u"admin", u"Geheim", u"1");
  // StartDay is set to 2 so that the pages can be told apart by what they print: page 1 still
  // shows 0, page 3 shows 2.
  Request.Period.StartDay = 2;
  const std::string First = ToUtf8(Ask(Admin.Client, S.PlanID, Request));
  EXPECT_NE(First.find("<h1>Velora SERVER: GetIndexPage: </h1>"), std::string::npos) << First;
  EXPECT_NE(First.find("StartDay: 0 <br>"), std::string::npos);
  EXPECT_NE(First.find("Content: ctXML <br>Request-Typ: rtContent <br>Index-Typ: ctClass <br>"
                       "Content-Typ: ctDefault <br>"),
            std::string::npos);
  EXPECT_NE(First.find("Username: admin <br>"), std::string::npos);
  // Geheim is the password sent with the request. It is searched for in the whole page, so any new
  // field that prints it breaks the test.
  EXPECT_EQ(First.find("Geheim"), std::string::npos);

  Request.AnswerKind = u"2";
  // The closing tag directly after SERVER is part of the search. Without it the headings of pages
  // 1 and 3, which go on with the method's name, would match too.
  EXPECT_NE(ToUtf8(Ask(Admin.Client, S.PlanID, Request)).find("<h1>Velora SERVER</h1>"),
            std::string::npos);
  Request.AnswerKind = u"3";
  const std::string Third = ToUtf8(Ask(Admin.Client, S.PlanID, Request));
  // This heading differs from that of page 1 by one blank before the closing tag, so the blank
  // must not be tidied away in either search text.
  EXPECT_NE(Third.find("<h1>Velora SERVER: GetIndexPage:</h1>"), std::string::npos);
  EXPECT_NE(Third.find("StartDay: 2 <br>"), std::string::npos);
  Request.AnswerKind = u"4";
  const std::string Fourth = ToUtf8(Ask(Admin.Client, S.PlanID, Request));
  EXPECT_NE(Fourth.find("<velora"), std::string::npos) << "the start of the XML answer";
  // An account refused before sees no diagnostic page.
  TVELPlacardIndexRequest Refused = Index(1, 5, u"gast", u"", u"2");
  EXPECT_EQ(StatusLine(Ask(Admin.Client, S.PlanID, Refused)), "901 Forbidden");
}

TEST_F(PlacardTest, TheStudentsJSONCarriesThePlanVersionAndTheOwnLessons) {
  const std::unique_ptr<TTesselJSONObject> Answer =
      Parsed(Ask(Admin.Client, S.PlanID, Content(3, 8, u"anna", u"pw-anna")));
  // The eTag is the plan's file version as text, the same text that a client sends back as its
  // known version to be answered with 304.
  EXPECT_EQ(TextAt(*Answer, {u"about", u"eTag"}), ToUtf8(S.FileVersionText()));
  EXPECT_NE(ObjectAt(*Answer, {u"result"}), nullptr);
  EXPECT_EQ(TextAt(*Answer, {u"user", u"homeType"}), "student");
  // The quotes belong to the search: M has to be a complete JSON string, not a letter inside some
  // other word.
  EXPECT_NE(ToUtf8(Answer->ToString()).find("\"M\""), std::string::npos) << "the 5a lesson";
}

// A plan file replaced by another that states the same version (a copy put
// back, a whole plan sent again) is another content: the JSON answer that
// the accounts seeing every lesson share is built anew, and only then.
TEST_F(PlacardTest, APlanReloadedWithItsVersionIsAnsweredFromItsNewContent) {
  // Switched on before the first request, because the test relies on the server noticing that the
  // plan's file was rewritten.
  S.Cache.SetSensitiveForFileChanges(true);
  const TVELPlacardContentRequest Staff = Content(3, 10, u"level8", u"pw");
  // Held by reference, so each later call of Builds reads the handler's live counter.
  const TVELJSONExportCache& Cache = S.Handler.JSONExportCache();
  const UString Version = S.FileVersionText();
  const std::string Before = ToUtf8(Ask(Admin.Client, S.PlanID, Staff));
  // The starting point is asserted: E is there and PH is not. If PH were present already, finding
  // it after the reload would prove nothing.
  ASSERT_NE(Before.find("\"E\""), std::string::npos) << Before.substr(0, 500);
  ASSERT_EQ(Before.find("\"PH\""), std::string::npos);
  // The second, equal request is served from the stored answer, so the counter stays at 1.
  EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Staff)), Before);
  EXPECT_EQ(Cache.Builds(), 1U);

  // The same school with physics for 5b on Wednesdays, in the file under
  // the version of the server's copy.
  jsontest::TSchool Other;
  Other.B.Lesson(*Other.B.Event({.Subject = u"PH", .Classes = {u"5b"}, .Teachers = {u"SCH"}}),
                 TVELDay::velWednesday, 0);
  BuildPlacardPlan(Other);
  // The version has to be copied before saving, since it goes into the file. With another version
  // the test would show just an ordinary version change, not a new content under an old version.
  Other.Plan().SetFileVersion(S.ServerPlan().FileVersion());
  Other.Plan().SaveToFile(S.ServerPlan().FileName());

  const std::string After = ToUtf8(Ask(Admin.Client, S.PlanID, Staff));
  // The version text is unchanged while the answer is not, so the version alone cannot serve as
  // the key of the stored answer.
  EXPECT_EQ(S.FileVersionText(), Version);
  EXPECT_EQ(TextAt(*Parsed(FromUtf8(After)), {u"about", u"eTag"}), ToUtf8(Version));
  EXPECT_NE(After.find("\"PH\""), std::string::npos) << "the lessons of the file loaded";
  EXPECT_EQ(Cache.Builds(), 2U);
  EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Staff)), After);
  EXPECT_EQ(Cache.Builds(), 2U) << "the plan as loaded builds once";
}

TEST_F(PlacardTest, TheXMLContentOfAClassHasItsLessonsAndThePeriodAsked) {
  const pugi::xml_document Document =
      ParsedXML(Ask(Admin.Client, S.PlanID, Content(2, 4, u"admin", u"Geheim", u"5a"), 5));
  // A missing node gives an empty child_value, so a path that no longer exists fails the
  // comparison and does not crash. The dates run from Monday to Friday of one week.
  EXPECT_STREQ(Document.select_node("/velora/Scope/StartDate").node().child_value(), "20270201");
  EXPECT_STREQ(Document.select_node("/velora/Scope/FinishDate").node().child_value(), "20270205");
  EXPECT_TRUE(Document.select_node("/velora/Lessons/Lesson"));
}

// A period that starts today starts at the request's time: today's day list
// holds what is still to come today, tomorrow's day list tomorrow's changes,
// each once.
TEST_F(PlacardTest, TheXMLDayListsOfAPeriodFromNowHoldEachDaysOwnChanges) {
  // Monday 1 February 2027, 09:15 in Berlin.
  S.Clock.Set(TestMorningUtc - (2 * 24 + 1) * 3600 * 1000);
  // This lesson ended at 08:45, half an hour before the clock's 09:15, so it must be missing from
  // the answer.
  S.School.StandIn(S.School.MathMonday, At(PlacardMonday, u"08:00"), At(PlacardMonday, u"08:45"),
                   u"SCH", u"MUE");
  // Tomorrow's change starts at 08:50, earlier in the day than the current time. It must still be
  // listed, because the time of day limits today alone.
  S.School.StandIn(S.School.EnglishTuesday, At(PlacardMonday + 1, u"08:50"),
                   At(PlacardMonday + 1, u"09:35"), u"MUE", u"SCH");
  S.School.Plan().SaveToFile(
      S.Site->Workspace().FileSpace().Folders().GetItem(0)->Documents().GetItem(0)->FileName());
  const pugi::xml_document Document =
      ParsedXML(Ask(Admin.Client, S.PlanID, Content(2, 10, u"admin", u"Geheim", u"", 10)));
  std::vector<std::string> Days;
  // Each day becomes one string of its date followed by date and start of its items, so a single
  // comparison catches a missing day, a doubled item and an item under the wrong day.
  for (const pugi::xpath_node& Day : Document.select_nodes("/velora/daysubsthour/Day")) {
    std::string Text = Day.node().attribute("Date").value() + std::string(":");
    for (const pugi::xml_node Item : Day.node().children("Item")) {
      Text += " " + std::string(Item.child_value("Date")) + " " + Item.child_value("Start");
    }
    Days.push_back(Text);
  }
  // Worked out: the day 20270202 gives the text before the colon, its one item adds 20270202 0850.
  // An empty list for today would show up as an extra entry 20270201 with nothing after the colon.
  EXPECT_EQ(Days, std::vector<std::string>{"20270202: 20270202 0850"});
}

TEST_F(PlacardTest, AStartDayThatCannotMoveKeepsTheRequestedStart) {
  // The timetable period ends on 30 July 2027: no school day lies 50 days on.
  TVELPlacardContentRequest Request = Content(2, 4, u"admin", u"Geheim", u"5a");
  Request.Period.StartDate = Ymd(2027, 7, 28);
  Request.Period.EndDate = Ymd(2027, 7, 30);
  Request.Period.StartDay = 50;
  const pugi::xml_document Document = ParsedXML(Ask(Admin.Client, S.PlanID, Request));
  // From Wednesday 28 July the start moves forward to Friday 30 July, the end of the period asked,
  // and no further, although 50 days were requested.
  EXPECT_STREQ(Document.select_node("/velora/Scope/StartDate").node().child_value(), "20270730");
  // Here the start is already the last day, so even 1000 leaves it where it is.
  Request.Period.StartDay = 1000;
  Request.Period.StartDate = Ymd(2027, 7, 30);
  const pugi::xml_document Stuck = ParsedXML(Ask(Admin.Client, S.PlanID, Request));
  EXPECT_STREQ(Stuck.select_node("/velora/Scope/StartDate").node().child_value(), "20270730");
}

TEST_F(PlacardTest, XMLNeedsTheXMLRightAndPagesTheHTMLRight) {
  // The password is right in both requests, so the format alone decides: 2 is refused with 901,
  // while 1 gives a real page whose first line is the doctype and not a status.
  EXPECT_EQ(StatusLine(Ask(Admin.Client, S.PlanID, Content(2, 4, u"htmlonly", u"pw", u"5a"))),
            "901 Forbidden");
  EXPECT_EQ(StatusLine(Ask(Admin.Client, S.PlanID, Content(1, 4, u"htmlonly", u"pw", u"5a"))),
            "<!DOCTYPE html>"); // the class's page
}

} // namespace
} // namespace velora::placardtest

namespace velora::placardtest {
namespace {

TEST_F(PlacardTest, EachMethodLogsItsStartAndEndForTheSession) {
  // The capture has to exist before the requests, or their entries would be missed.
  remotetest::TRemoteLogCapture Log;
  Ask(Admin.Client, S.PlanID, Content(2, 4, u"admin", u"Geheim", u"5a"), 5);
  Ask(Admin.Client, S.PlanID, Content(3, 8, u"anna", u"pw-anna"), 6);
  const UString Session = GUIDToString(Admin.Client.SessionID());
  std::vector<std::string> Lines;
  for (const auto& Entry : Log.Take()) {
    // The kind is checked for every captured entry, including those that the filter below leaves
    // out.
    EXPECT_EQ(Entry.Kind, TTesselLogEventType::letDebugInfo);
    if (ToUtf8(Entry.Text).find("Placard-Call") != std::string::npos) {
      Lines.push_back(ToUtf8(Entry.Text));
    }
  }
  // Both requests run over the admin's connection, so all four lines carry that session's ID even
  // though the second request names anna. Method 6 is told apart by the NB in its lines.
  const std::string Prefix = ToUtf8(Session);
  EXPECT_EQ(Lines, (std::vector<std::string>{
                       Prefix + " Placard-Call: Start", Prefix + " Placard-Call: End",
                       Prefix + " Placard-Call NB: Start", Prefix + " Placard-Call NB: End"}));
}

} // namespace
} // namespace velora::placardtest
