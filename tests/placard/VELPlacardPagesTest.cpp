// The pages the handler answers: each is the page its generator builds alone
// from the same request (the period the handler computed, the links of the
// account, the format of the formats file), on both methods, with the plan's
// lessons, changes and calendar in it, and no password in any link.
#include "placard/PlacardTestSupport.h"

#include "model/VELKalender.h"
#include "placard/VELPlacardPeriod.h"
#include "publishing/VELHtmlKalenderExport.h"
#include "publishing/VELHtmlPlanExport.h"
#include "publishing/VELHtmlVlisteExport.h"

#include <functional>

namespace velora::placardtest {
namespace {

// The site with a substitution of Monday's mathematics (SCH for MUE) and a
// public calendar entry, saved before the server first loads the plan.
class PlacardPagesTest : public PlacardTest {
protected:
  PlacardPagesTest() {
    S.School.StandIn(S.School.MathMonday, At(PlacardMonday, u"08:00"),
                     At(PlacardMonday, u"08:45"), u"SCH", u"MUE");
    TVELKalendereintrag* Entry =
        S.School.B.CalendarEntry(At(PlacardMonday + 2, u"09:00"), At(PlacardMonday + 2, u"12:00"),
                                 false, false, TVELVisibility::velPublic);
    Entry->SetAnzeige(u"Elternabend");
    const TTesselRemoteWorkspaceDocument* Document =
        S.Site->Workspace().FileSpace().Folders().GetItem(0)->Documents().GetItem(0);
    S.School.Plan().SaveToFile(Document->FileName());
  }
};

// What the handler hands every generator for the administrator: the user
// name, the password (the generator makes the key of it), all index buttons,
// the home link of an account without a plan object, the app "PL".
void AsAdministrator(THtmlExport& E, TVELRemotePlacardContentType AType) {
  E.SetUsername(u"admin");
  E.SetPassword(u"Geheim");
  E.SetVisible(VELAllIndices);
  E.SetHomeLink(u"daysubsthour");
  E.SetAppName(u"PL");
  E.SetContentType(AType);
}

struct TPageCase {
  const char* Name;
  // The request, as content (IsIndex false) or index.
  bool IsIndex;
  std::uint8_t Format;
  std::uint8_t Type;
  UStringView ObjectKey;
  // The page the generator builds alone from the handler's period.
  std::function<UString(TVELPlan&, const TVELExportContext&, const TVELHtmlExportformateSnapshot&,
                        const TVELPlacardPeriod&)>
      Alone;
  std::vector<std::string> Contains;
};

template <class T> const T* FormatOf(const TVELHtmlExportformateSnapshot& F) {
  return FindHtmlExportformat<T>(*F, u"PL");
}

std::vector<TPageCase> PageCases() {
  using CT = TVELRemotePlacardContentType;
  return {
      {"class week page", false, 1, 4, u"5a",
       [](TVELPlan& P, const TVELExportContext& C, const TVELHtmlExportformateSnapshot& F,
          const TVELPlacardPeriod& Period) {
         THtmlPlanExport E(P, C);
         AsAdministrator(E, CT::ctClass);
         E.SetHTMLFormat(F, FormatOf<TVELHtmlKlassenEinzelplanExportformat>(F));
         E.SetVertretungsplaninfos(true);
         E.SetStart(Period.Start);
         E.SetFinish(Period.Finish);
         E.CreateHTTPSchedule(static_cast<TVELPlanobjekt*>(P.Klassen().WebFind(u"5a", true)),
                              Period.StartDate, Period.EndDate);
         return E.HtmlPage().Text();
       },
       // Monday's mathematics in R1, with its substitute SCH.
       {"<!-- Mo 1 -->", "<div class=\"lesson-subject\">\r\nM\r\n", "+SCH, MUE", "R1"}},
      {"teacher index", true, 1, 5, u"",
       [](TVELPlan& P, const TVELExportContext& C, const TVELHtmlExportformateSnapshot& F,
          const TVELPlacardPeriod& Period) {
         THtmlPlanExport E(P, C);
         AsAdministrator(E, CT::ctTeacher);
         E.SetHTMLFormat(F, FormatOf<TVELHtmlLehrerEinzelplanExportformat>(F));
         E.SetStart(Period.Start);
         E.SetFinish(Period.Finish);
         E.CreateHTTPIndex();
         return E.HtmlPage().Text();
       },
       {"MUE", "SCH", "type=teacher&id="}},
      {"daily list by classes", false, 1, 11, u"",
       [](TVELPlan& P, const TVELExportContext& C, const TVELHtmlExportformateSnapshot& F,
          const TVELPlacardPeriod& Period) {
         THtmlVlisteExport E(P, C);
         AsAdministrator(E, CT::ctTagesvertretungenNachKlassen);
         E.SetHTMLFormat(F, FormatOf<TVELHtmlTagesvertretungslisteNachKlassenExportformat>(F));
         E.SetStart(Period.Start);
         E.SetFinish(Period.ListFinish);
         E.CreateHTTPList(nullptr, u"");
         return E.HtmlPage().Text();
       },
       {"5a", "SCH", "01.02.2027"}},
      {"class list", false, 1, 13, u"5a",
       [](TVELPlan& P, const TVELExportContext& C, const TVELHtmlExportformateSnapshot& F,
          const TVELPlacardPeriod& Period) {
         THtmlVlisteExport E(P, C);
         AsAdministrator(E, CT::ctKlassenvertretungen);
         E.SetHTMLFormat(F, FormatOf<TVELHtmlKlassenVertretungslisteExportformat>(F));
         E.SetStart(Period.Start);
         E.SetFinish(Period.ListFinish);
         E.CreateHTTPList(static_cast<TVELPlanobjekt*>(P.Klassen().WebFind(u"5a", true)), u"");
         return E.HtmlPage().Text();
       },
       {"Vertretung", "<td>\r\n01.02.2027\r\n</td>"}},
      {"class list index", true, 1, 13, u"",
       [](TVELPlan& P, const TVELExportContext& C, const TVELHtmlExportformateSnapshot& F,
          const TVELPlacardPeriod& Period) {
         THtmlVlisteExport E(P, C);
         AsAdministrator(E, CT::ctKlassenvertretungen);
         E.SetHTMLFormat(F, FormatOf<TVELHtmlKlassenVertretungslisteExportformat>(F));
         E.SetStart(Period.Start);
         E.SetFinish(Period.ListFinish);
         E.CreateHTTPIndex(u"");
         return E.HtmlPage().Text();
       },
       {"5a"}},
      {"calendar", false, 1, 16, u"",
       [](TVELPlan& P, const TVELExportContext& C, const TVELHtmlExportformateSnapshot& F,
          const TVELPlacardPeriod&) {
         THtmlKalenderExport E(P, C);
         E.SetAppName(u"PL");
         E.SetHTMLFormat(F, FormatOf<TVELHtmlKalenderExportformat>(F));
         E.CreateHTTPList(u"");
         return E.HtmlPage().Text();
       },
       {"Elternabend"}},
      {"overall page", false, 0, 1, u"",
       [](TVELPlan& P, const TVELExportContext& C, const TVELHtmlExportformateSnapshot& F,
          const TVELPlacardPeriod& Period) {
         THtmlExport E(P, C);
         E.SetAppName(u"PL");
         E.SetContentType(CT::ctNativeContent);
         E.SetHTMLFormat(F, FormatOf<TVELHtmlGesamtExportformat>(F));
         E.SetStart(Period.Start);
         E.SetFinish(Period.Finish);
         E.CreateNativeHTML(nullptr, Period.StartDate, Period.EndDate);
         return E.HtmlPage().Text();
       },
       {"var velora = {", "\"lessonTimes\"", "\"newTeacherCodes\":[\"SCH\"]", "Elternabend"}},
  };
}

TEST_F(PlacardPagesTest, EachPageIsItsGeneratorsPageOnBothMethods) {
  const TVELHtmlExportformateSnapshot Formats = LoadHtmlExportformateFile(SampleFormatsFile());
  for (const TPageCase& Case : PageCases()) {
    for (const std::uint16_t Method : {6, 5}) {
      SCOPED_TRACE(std::string(Case.Name) + ", method " + std::to_string(Method));
      UString Page;
      TVELPlacardPeriodParams Params;
      if (Case.IsIndex) {
        const TVELPlacardIndexRequest Request = Index(Case.Format, Case.Type, u"admin", u"Geheim");
        Params = Request.Period;
        Page = Ask(Admin.Client, S.PlanID, Request, Method);
      } else {
        TVELPlacardContentRequest Request =
            Content(Case.Format, Case.Type, u"admin", u"Geheim", Case.ObjectKey);
        Request.Period.Week = 0; // the week of the start, not all weeks
        Params = Request.Period;
        Page = Ask(Admin.Client, S.PlanID, Request, Method);
      }
      TVELPlan& Plan = S.ServerPlan();
      Plan.SortLists();
      const TVELPlacardPeriod Period =
          ComputeRequestPeriod(Plan, Case.Type, Params, S.Context.Today());
      const std::string Text = ToUtf8(Page);
      EXPECT_EQ(Text, ToUtf8(Case.Alone(Plan, S.Context, Formats, Period)));
      EXPECT_EQ(Text.rfind("Velora 6 Server: ", 0), std::string::npos) << "a template is missing";
      for (const std::string& Part : Case.Contains) {
        EXPECT_NE(Text.find(Part), std::string::npos) << Part << "\n" << Text;
      }
      EXPECT_EQ(Text.find("password="), std::string::npos);
      EXPECT_EQ(Text.find("Geheim"), std::string::npos);
    }
  }
}

// The links carry each account's key, the received one or the digest of its
// password, never the password.
TEST_F(PlacardPagesTest, LinksCarryTheKeyOfTheAccount) {
  const std::string ByPassword = ToUtf8(Ask(Admin.Client, S.PlanID, Index(1, 4, u"admin", u"Geheim")));
  EXPECT_NE(ByPassword.find("username=admin&key=" + ToUtf8(MD5Hex(u"Geheim")) + "&"),
            std::string::npos)
      << ByPassword;
  TVELPlacardIndexRequest ByKey = Index(1, 4, u"admin", u"falsch");
  ByKey.Credentials.Key1 = MD5Hex(u"Geheim");
  const std::string KeyPage = ToUtf8(Ask(Admin.Client, S.PlanID, ByKey));
  EXPECT_EQ(KeyPage, ByPassword);
  EXPECT_EQ(KeyPage.find("falsch"), std::string::npos);
}

TEST_F(PlacardPagesTest, WithoutObjectOrFormatNoPageIsBuilt) {
  for (const std::uint16_t Method : {6, 5}) {
    SCOPED_TRACE(Method);
    EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Content(1, 4, u"admin", u"Geheim"), Method)),
              ToUtf8(StatusPage(u"902 Not found", u"Kein Plan \"\" gefunden.")));
    // The sample formats have no daily list by periods, no room timetable.
    const UString Missing = PlacardMissingFormatPage(SampleFormatsFile(), MessageCSS);
    EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Content(1, 10, u"admin", u"Geheim"), Method)),
              ToUtf8(Missing));
    EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Content(1, 7, u"admin", u"Geheim", u"R1"),
                         Method)),
              ToUtf8(Missing));
    EXPECT_EQ(ToUtf8(Ask(Admin.Client, S.PlanID, Index(1, 7, u"admin", u"Geheim"), Method)),
              ToUtf8(Missing));
  }
}

} // namespace
} // namespace velora::placardtest
