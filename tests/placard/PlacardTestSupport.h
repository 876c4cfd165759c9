// A server with the information server's handler on one small plan, and the
// requests the tests send.
//
// The users workspace (all in the folder "Plans" that holds the plan):
//   admin   administrator, "Geheim"
//   anna    student (Timetables 3), "pw-anna"; the plan's student 1001 (5a)
//   ben     guest with substitution lists (10), "pw-ben"
//   lehrer  teacher with own substitutions (5), "pw-mue"; the plan's MUE
//   gast    guest (10), no password, HTML export only (AccessPLData 2)
//   nobody  no access (1), "pw-no"
//   aus     disabled, "pw-aus"; mandant: of a disabled tenant, "pw-m"
//   level2 .. level14: Timetables of that number, XML export, "pw";
//     level3 is student 1002 (5b), level4 class 5a, level5 teacher SCH,
//     level6 room R1, level7 room R2, level14 class 5b
//   ohneplan  teacher with all substitutions (14) without a plan object
//   noexport, htmlonly: masters (9) without export, with HTML export only
// The plan: the JSON tests' school (5a and 5b, MUE and SCH, R1 and R2, M
// and E), the students 1001 and 1002. The clock stands at Wednesday
// 3 February 2027, 10:15 in Berlin.
#pragma once

#include "publishing/VELJSONTestSupport.h"
#include "server/StorageTestSupport.h"

#include "foundation/TesselFormat.h"
#include "placard/VELPlacardPages.h"
#include "placard/VELStorageCustomHandler.h"
#include "publishing/VELHtmlExportformate.h"
#include "publishing/VELPublishHelpers.h"
#include "server/TesselRemoteClient.h"
#include "server/VELRemotePlacard.h"
#include "server/VELStorageCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace velora::placardtest {

using namespace velora::modeltest;
using storagetest::TLoggedInClient;
using storagetest::TWorkspaceBuilder;
using storagetest::TWorkspaceSite;

inline constexpr char16_t MessageCSS[] = u"https://css.example/message.css";
inline const TVELDate PlacardMonday = Ymd(2027, 2, 1);

inline void RegisterPlacardTestClasses() {
  storagetest::RegisterStorageTestClasses();
  RegisterVELHtmlExportformateClasses();
}

inline UString SampleFormatsFile() {
  return FromUtf8(std::string(VELORA_TEST_DATA) + "/formats/velora.hfm");
}

// The HTML folder of the sample templates (its subfolder "HTML").
inline UString SampleHTMLFolder() {
  return FromUtf8(std::string(VELORA_TEST_DATA) + "/html/base");
}

// The status page the handler answers with.
inline UString StatusPage(UStringView AStatus, UStringView AMessage) {
  return BuildStatusPage(AStatus, AMessage, MessageCSS);
}
// The first line of an answer.
inline std::string StatusLine(const UString& AnAnswer) {
  const std::string Text = ToUtf8(AnAnswer);
  return Text.substr(0, Text.find("\r\n"));
}

struct TAccountDef {
  UStringView Name;
  UStringView Password;
  std::int32_t Timetables;
  std::int32_t AccessPLData;
};

inline TWorkspaceBuilder& BuildPlacardWorkspace(TWorkspaceBuilder& B) {
  B.Policies();
  TTesselRemoteWorkspaceFolder* Plans = B.Folder(B.Root(), u"Plans");
  B.Document(*Plans, u"Schuljahr", u"plan", u"xml");
  TTesselRemoteWorkspaceUser* Admin = B.User(u"admin");
  Admin->SetAdmin(true);
  Admin->SetPassword(u"Geheim");
  const TAccountDef Accounts[] = {
      {u"anna", u"pw-anna", 3, 3},  {u"ben", u"pw-ben", 10, 3},   {u"lehrer", u"pw-mue", 5, 3},
      {u"gast", u"", 10, 2},        {u"nobody", u"pw-no", 1, 3},  {u"aus", u"pw-aus", 9, 3},
      {u"level2", u"pw", 2, 3},     {u"level3", u"pw", 3, 3},     {u"level4", u"pw", 4, 3},
      {u"level5", u"pw", 5, 3},     {u"level6", u"pw", 6, 3},     {u"level7", u"pw", 7, 3},
      {u"level8", u"pw", 8, 3},     {u"level9", u"pw", 9, 3},     {u"level10", u"pw", 10, 3},
      {u"level11", u"pw", 11, 3},   {u"level12", u"pw", 12, 3},   {u"level13", u"pw", 13, 3},
      {u"level14", u"pw", 14, 3},   {u"noexport", u"pw", 9, 1},   {u"htmlonly", u"pw", 9, 2},
      {u"ohneplan", u"pw", 14, 3},
  };
  for (const TAccountDef& Def : Accounts) {
    TTesselRemoteWorkspaceUser* User = B.User(Def.Name);
    User->SetPassword(Def.Password);
    B.Access(*Plans, User,
             {{u"veloraPL.Timetables", Def.Timetables},
              {u"veloraPL.AccessPLData", Def.AccessPLData},
              {u"veloraPL.LogButton", 2}});
    if (Def.Name == u"aus") {
      User->SetEnabled(false);
    }
  }
  TTesselRemoteWorkspaceTenant* Closed = B.Tenant(u"Geschlossen");
  Closed->SetEnabled(false);
  TTesselRemoteWorkspaceUser* Mandant = B.User(u"mandant", Closed);
  Mandant->SetPassword(u"pw-m");
  B.Access(*Plans, Mandant, {{u"veloraPL.Timetables", 9}, {u"veloraPL.AccessPLData", 3}});
  return B;
}

// The plan of the site: the JSON tests' school with two students and
// accounts named on its objects.
inline void BuildPlacardPlan(jsontest::TSchool& S) {
  TVELSchueler* Anna = S.Student(u"1001", u"5a");
  Anna->SetSchuelerNr(u"1001");
  Anna->SetNachname(u"Adler");
  Anna->SetVorname(u"Anna");
  Anna->SetUsername(u"anna");
  TVELSchueler* Other = S.Student(u"1002", u"5b");
  Other->SetSchuelerNr(u"1002");
  Other->SetUsername(u"level3");
  S.B.Class(u"5a")->SetUsername(u"level4");
  S.B.Teacher(u"MUE")->SetUsername(u"lehrer");
  S.B.Teacher(u"SCH")->SetUsername(u"level5");
  S.B.Room(u"R1")->SetUserName(u"level6");
  S.B.Room(u"R2")->SetUserName(u"level7");
  S.B.Class(u"5b")->SetUsername(u"level14");
  jsontest::NumberObjects(S.Plan());
}

class TPlacardSite {
public:
  // AHTMLFolder: the HTML folder of the context (its subfolder "HTML" holds
  // the templates).
  explicit TPlacardSite(UString AHTMLFolder = SampleHTMLFolder())
      : HTMLFolder(std::move(AHTMLFolder)) {
    RegisterPlacardTestClasses();
    Site = std::make_unique<TWorkspaceSite>(BuildPlacardWorkspace(Builder));
    Site->Workspace().SetRootFolder(FromUtf8(Data.Path()));
    Site->Server.AddService(*Service);
    const TTesselRemoteWorkspaceDocument* Document =
        Site->Workspace().FileSpace().Folders().GetItem(0)->Documents().GetItem(0);
    PlanID = Document->ID();
    // As the server's start-up does: the handler reloads only another file.
    Formate.LoadHtmlExportformate();
    BuildPlacardPlan(School);
    School.Plan().SaveToFile(Document->FileName());
  }

  // The server's copy of the plan (loaded on first use).
  TVELPlan& ServerPlan() {
    TVELFoundDocument Document = Site->Server.WorkspaceManager().FindDocument(PlanID);
    TTesselRemoteStorageCacheItem& Item = Cache.Lock(Document);
    Cache.Unlock(Item);
    return static_cast<TVELPlan&>(Item.Storage());
  }
  UString FileVersionText() { return IntToStr(ServerPlan().FileVersion()); }

  TTempFolder Data;
  TTestClock Clock{TestMorningUtc};
  UString HTMLFolder;
  // The JSON tests' context, with the sample templates as its HTML folder
  // unless the site was given another.
  TVELExportContext Context{TVELColors(), TVELSiteInfo(), Clock,
                            {u"Version 6.0.173.1", u"6.0.173", u"DE", u"6.0.173", u"DE"},
                            {HTMLFolder}};
  TVELCurrentHtmlExportformate Formate{SampleFormatsFile()};
  TVELStorageCustomHandler Handler{
      Context,
      TVELXMLExportContext{TVELColors(), &Clock, u"6.0.173", u"DE", u"DE", u"6.0.173"},
      Formate, TVELPlacardSettings{SampleFormatsFile(), MessageCSS}};
  TVELStorageCache Cache{false};
  TTesselRemoteService::TPtr<TTesselRemoteStorageService> Service =
      TTesselRemoteService::Create<TTesselRemoteStorageService>(Cache, &Handler);
  TWorkspaceBuilder Builder;
  jsontest::TSchool School;
  // Declared after the service: the server goes first.
  std::unique_ptr<TWorkspaceSite> Site;
  TGUID PlanID;
};

// Requests of the plan week 1 to 5 February 2027.
inline TVELPlacardPeriodParams WeekOfFebruary() {
  TVELPlacardPeriodParams Period;
  Period.StartDate = PlacardMonday;
  Period.EndDate = PlacardMonday + 4;
  return Period;
}

inline TVELPlacardContentRequest Content(std::uint8_t AFormat, std::uint8_t AIndexType,
                                         UStringView AUser, UStringView APassword,
                                         UStringView AnObjectKey = u"",
                                         std::uint8_t ADetailType = 0) {
  TVELPlacardContentRequest Request;
  Request.Format = AFormat;
  Request.IndexType = AIndexType;
  Request.DetailType = ADetailType;
  Request.ObjectKey = UString(AnObjectKey);
  Request.Period = WeekOfFebruary();
  Request.Credentials.User1 = UString(AUser);
  Request.Credentials.Password1 = UString(APassword);
  return Request;
}

inline TVELPlacardIndexRequest Index(std::uint8_t AFormat, std::uint8_t AIndexType,
                                     UStringView AUser, UStringView APassword,
                                     UStringView AnAnswerKind = u"") {
  TVELPlacardIndexRequest Request;
  Request.Format = AFormat;
  Request.IndexType = AIndexType;
  Request.Period = WeekOfFebruary();
  Request.Credentials.User1 = UString(AUser);
  Request.Credentials.Password1 = UString(APassword);
  Request.AnswerKind = UString(AnAnswerKind);
  return Request;
}

// The answer's text; fails the test when the call itself failed.
inline UString Ask(TTesselRemoteClient& AClient, const TGUID& APlan,
                   const TVELPlacardContentRequest& ARequest, std::uint16_t AMethod = 6) {
  const TTesselRemotePlacardAnswer Answer = RemotePlacardContent(AClient, AMethod, APlan, ARequest);
  EXPECT_TRUE(Answer.Ok()) << Answer.ErrorCode << " " << ToUtf8(Answer.ErrorMessage);
  return Answer.Text;
}
inline UString Ask(TTesselRemoteClient& AClient, const TGUID& APlan,
                   const TVELPlacardIndexRequest& ARequest, std::uint16_t AMethod = 6) {
  const TTesselRemotePlacardAnswer Answer = RemotePlacardIndex(AClient, AMethod, APlan, ARequest);
  EXPECT_TRUE(Answer.Ok()) << Answer.ErrorCode << " " << ToUtf8(Answer.ErrorMessage);
  return Answer.Text;
}

// The fixture: the site and an administrator's client.
class PlacardTest : public ::testing::Test {
protected:
  TPlacardSite S;
  TLoggedInClient Admin{S.Site->Server, u"admin", u"Geheim"};
};

} // namespace velora::placardtest
