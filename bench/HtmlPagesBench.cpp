// The information server's two busiest pages on the large school of
// LargePlan.h (with its students, so the plan's validity is its timetable
// period): the week page of a class and the daily substitution list by
// classes, built by the page generators, each beside what answering the
// same bytes from memory costs, in one run:
//   - in the process: the generator's page against a copy of the finished
//     page text (the least a handler answering from memory does);
//   - as a method-6 call of the storage service over the in-memory pipe (a
//     client, the server's connection loop on its own thread, the storage
//     cache's document under its read lock): a bench handler that runs the
//     generator against one that answers a static copy of the page. The
//     information server's own handler builds these pages; the generating
//     bench handler stands for it, the generator set up as a page request
//     sets it up, without the accounts' look-up.
// Goal: each page within 4 times its static copy.
//
// The clock stands at Wednesday 3 February 2027, 10:15 in Berlin; the week
// page is that of plan week 22 (1 to 5 February), the daily list that of
// Wednesday 3 February alone (argument 1) or of the whole week (5). The
// counter "bytes" is the UTF-16 length of one page.
#include "bench/BenchSite.h"
#include "bench/LargePlan.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "foundation/TesselUDPServer.h"
#include "model/VELAenderungssuche.h"
#include "publishing/VELExportContext.h"
#include "publishing/VELHtmlExportformate.h"
#include "publishing/VELHtmlListenformate.h"
#include "publishing/VELHtmlPlanExport.h"
#include "publishing/VELHtmlStundenplanformate.h"
#include "publishing/VELHtmlVlisteExport.h"
#include "server/TesselRemoteClient.h"
#include "server/TesselRemoteLockOrder.h"
#include "server/TesselRemotePipe.h"
#include "server/TesselRemoteServer.h"
#include "server/TesselRemoteStorageService.h"
#include "server/TesselRemoteUserWorkspace.h"
#include "server/TesselRemoteUsersWorkspace.h"
#include "server/TesselRemoteWorkspace.h"
#include "server/VELRemotePolicies.h"
#include "server/VELServerRegistration.h"
#include "server/VELStorageCache.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

namespace velora {
namespace {

using namespace velora::bench;

class TBenchClock : public TTesselClock {
public:
  // 2027-02-03 09:15 UTC.
  std::int64_t UtcMilliseconds() const override { return 1801646100000; }
};

const TVELDate Monday = EncodeDate(2027, 2, 1);
const TVELDate Wednesday = EncodeDate(2027, 2, 3);
// The class whose week page is measured.
constexpr int ClassIndex = 123;

enum TPage : std::int32_t { pgClassWeek = 0, pgDailyDay = 1, pgDailyWeek = 2 };

struct TFormats {
  TVELHtmlExportformateSnapshot Snapshot;
  const TVELHtmlKlassenEinzelplanExportformat* ClassPlan = nullptr;
  const TVELHtmlTagesvertretungslisteNachKlassenExportformat* Daily = nullptr;
};

// One format of each page as a new formats file has it; the daily list one
// body per day.
TFormats MakeFormats() {
  RegisterVELHtmlExportformateClasses();
  TTesselDataPtr<TVELHtmlExportformate> Storage = TVELHtmlExportformate::Create(UString());
  auto Add = [&]<class T>(T*) {
    TGUID ID;
    NewGuid(ID);
    auto* const Format = static_cast<T*>(T::StaticDataClass().Create(Storage.get(), ID).release());
    Storage->Formate().Add(Format);
    return Format;
  };
  TFormats Result;
  auto* const Plan = Add(static_cast<TVELHtmlKlassenEinzelplanExportformat*>(nullptr));
  auto* const Daily =
      Add(static_cast<TVELHtmlTagesvertretungslisteNachKlassenExportformat*>(nullptr));
  Daily->SetContentGrouped(true);
  Result.ClassPlan = Plan;
  Result.Daily = Daily;
  Result.Snapshot = TVELHtmlExportformateSnapshot(std::move(Storage));
  return Result;
}

// The page as a page request of the class or the daily list builds it.
UString BuildPage(TVELPlan& APlan, const TVELExportContext& AContext, const TFormats& AFormats,
                  TPage APage) {
  if (APage == pgClassWeek) {
    THtmlPlanExport E(APlan, AContext);
    E.SetAppName(u"PL");
    E.SetUsername(u"anna");
    E.SetKey(u"0123456789abcdef0123456789abcdef");
    E.SetContentType(TVELRemotePlacardContentType::ctClass);
    E.SetVertretungsplaninfos(true);
    E.SetHTMLFormat(AFormats.Snapshot, AFormats.ClassPlan);
    E.SetStart(Monday);
    E.SetFinish(Monday + 4);
    E.SetPageAsText(true);
    E.CreateHTTPSchedule(APlan.Klassen().GetItem(ClassIndex), Monday, Monday + 4);
    return E.PageText();
  }
  THtmlVlisteExport E(APlan, AContext);
  E.SetAppName(u"PL");
  E.SetUsername(u"anna");
  E.SetKey(u"0123456789abcdef0123456789abcdef");
  E.SetVertretungsplaninfos(true);
  E.SetHTMLFormat(AFormats.Snapshot, AFormats.Daily);
  const TVELDate From = APage == pgDailyDay ? Wednesday : Monday;
  E.SetStart(From);
  E.SetFinish(APage == pgDailyDay ? Wednesday : Monday + 4);
  E.SetPageAsText(true);
  E.CreateHTTPList(nullptr, u"");
  return E.PageText();
}

// Methods 5 and 6 of the storage service: the request's page (a LongInt)
// built by the generator or, when the Boolean after it is set, the static
// copy of it; under the document's lock as the information server's
// handler takes it.
class TBenchPageHandler final : public TTesselRemoteStorageCustomHandler {
public:
  TBenchPageHandler(const TVELExportContext& AContext, const TFormats& AFormats,
                    const UString* AStatic)
      : FContext(AContext), FFormats(AFormats), FStatic(AStatic) {}

  void ExecuteCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) override {
    Answer(Call, Item);
  }
  void ExecuteSharedCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) override {
    Answer(Call, Item);
  }

private:
  void Answer(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) {
    const auto Page = static_cast<TPage>(Call.Request().ParamsQueue().PopLongInt());
    const bool FromMemory = Call.Request().ParamsQueue().PopBoolean();
    auto& Plan = dynamic_cast<TVELPlan&>(Item.Storage());
    UString Text;
    {
      const TTesselLockLevelScope Level(TTesselLockLevel::lolDocument, &Plan);
      Plan.BeginRead();
      try {
        Text = FromMemory ? FStatic[Page] : BuildPage(Plan, FContext, FFormats, Page);
      } catch (...) {
        Plan.EndRead();
        throw;
      }
      Plan.EndRead();
    }
    Call.Response().ParamsQueue().PushString(std::move(Text));
  }

  const TVELExportContext& FContext;
  const TFormats& FFormats;
  const UString* FStatic;
};

// The server's connection loop over the pipe, on a thread of its own.
class TPipeConnection final : public TTesselThread {
public:
  explicit TPipeConnection(TTesselRemoteServer& AServer) : FServer(AServer) {
    Pipe.ServerReader.SetTimeOut(50);
    Start();
  }
  ~TPipeConnection() override {
    Pipe.CloseClient();
    Terminate();
    WaitFor();
  }
  TTesselDuplexPipe Pipe;

protected:
  void Execute() override {
    try {
      FServer.HandleConnection(*this, Pipe.ServerReader, Pipe.ServerWriter, u"10.0.0.7");
    } catch (const std::exception& E) {
      std::fprintf(stderr, "connection loop: %s\n", E.what());
    }
    Pipe.CloseServer();
  }

private:
  TTesselRemoteServer& FServer;
};

struct TSchool {
  TTesselDataPtr<TVELPlan> Plan;
  TBenchClock Clock;
  std::unique_ptr<TVELExportContext> Context;
  TFormats Formats;
  // The pages as the generators build them, by TPage.
  UString Pages[3];

  // The site of the method-6 calls: a users workspace with the plan's
  // document in a folder of its own, the storage service with the bench
  // handler, one logged-in client over the pipe.
  std::string DataFolder;
  TVELFixedAdminPassword AdminPassword{u""};
  std::shared_ptr<TTesselRemoteUsersWorkspace> Users;
  std::unique_ptr<TBenchPageHandler> Handler;
  std::unique_ptr<TVELStorageCache> Cache;
  TTesselRemoteService::TPtr<TTesselRemoteStorageService> Service;
  std::unique_ptr<TTesselRemoteServer> Server;
  std::unique_ptr<TPipeConnection> Connection;
  std::unique_ptr<TTesselRemoteClient> Client;
  TGUID DocumentID;
};

UString Call(TSchool& S, TPage APage, bool AFromMemory) {
  TTesselRemoteRequest Request(TTesselRemoteStorageService::ServiceNumber);
  Request.SetID(TTesselRemoteStorageService::smCustomCallShared);
  Request.ParamsQueue().PushGuid(S.DocumentID);
  Request.ParamsQueue().PushLongInt(APage);
  Request.ParamsQueue().PushBoolean(AFromMemory);
  TTesselRemoteResponse Response;
  if (S.Client->Call(Request, Response) != TTesselRemoteReply::rrOk || Response.ErrorCode() != 0) {
    Fail("the method-6 call failed");
  }
  return Response.ParamsQueue().PopString();
}

void StartSite(TSchool& S) {
  RegisterTesselDataChangeLogClasses();
  RegisterTesselRemoteWorkspaceClasses();
  RegisterTesselRemoteUserWorkspaceClasses();
  RegisterVELRemoteClasses();
  S.DataFolder = TemporaryFolder();
  auto W = TTesselRemoteWorkspace::Create();
  RegisterRemotePolicies(W->PolicyManager());
  W->SetRootFolder(FromUtf8(S.DataFolder));
  W->SetFileName(u"");
  auto User = TTesselRemoteWorkspaceUser::Create(W.get(), NewID());
  User->SetName(u"bench");
  W->Users().Add(User.release());
  auto Folder = TTesselRemoteWorkspaceFolder::Create(W.get(), NewID());
  Folder->SetName(u"Plans");
  auto Document = TTesselRemoteWorkspaceDocument::Create(W.get(), NewID());
  Document->SetName(u"Schuljahr");
  Document->SetFilePrefix(u"plan");
  Document->SetFileExtension(u"xml");
  S.DocumentID = Document->ID();
  TTesselRemoteWorkspaceDocument* const Doc = Document.get();
  Folder->Documents().Add(Document.release());
  W->FileSpace().Folders().Add(Folder.release());
  S.Plan->SaveToFile(Doc->FileName());
  S.Users = std::make_shared<TTesselRemoteUsersWorkspace>(std::move(W), S.AdminPassword);

  S.Handler = std::make_unique<TBenchPageHandler>(*S.Context, S.Formats, S.Pages);
  S.Cache = std::make_unique<TVELStorageCache>(false);
  S.Service = TTesselRemoteService::Create<TTesselRemoteStorageService>(*S.Cache, S.Handler.get());
  S.Server = std::make_unique<TTesselRemoteServer>();
  S.Server->SetVersion(RemoteProtocolVersion);
  S.Server->SetUserValidation(TTesselRemoteUserValidation::uvNone);
  S.Server->WorkspaceManager().SetWorkspace(S.Users);
  S.Server->AddService(*S.Service);
  S.Connection = std::make_unique<TPipeConnection>(*S.Server);
  S.Client = std::make_unique<TTesselRemoteClient>(S.Connection->Pipe.ClientReader,
                                                   S.Connection->Pipe.ClientWriter);
  TTesselRemoteUserWorkspace Profile;
  if (S.Client->Login(RemoteProtocolVersion, u"bench", u"", &Profile) != TTesselRemoteReply::rrOk) {
    Fail("the bench client cannot log in");
  }
  // The first call loads the document into the cache; the server's copy of
  // the plan must give the same pages.
  for (const TPage Page : {pgClassWeek, pgDailyDay, pgDailyWeek}) {
    if (Call(S, Page, false) != S.Pages[Page] || Call(S, Page, true) != S.Pages[Page]) {
      Fail("the server's plan gives another page");
    }
  }
}

TSchool& School() {
  static TSchool* const TheSchool = [] {
    auto* S = new TSchool;
    S->Plan = MakeLargePlan(true);
    S->Context = std::make_unique<TVELExportContext>(
        TVELColors(), TVELSiteInfo(), S->Clock,
        TVELExportVersions{u"Version 6.0.173.0", u"6.0.173", u"DE", u"6.0.173", u"DE"},
        TVELExportFolders{FromUtf8(VELORA_BENCH_TEMPLATES)});
    S->Formats = MakeFormats();
    for (const TPage Page : {pgClassWeek, pgDailyDay, pgDailyWeek}) {
      S->Pages[Page] = BuildPage(*S->Plan, *S->Context, S->Formats, Page);
    }
    std::fprintf(stderr, "class week page %zu, daily list of a day %zu, of the week %zu units\n",
                 S->Pages[pgClassWeek].size(), S->Pages[pgDailyDay].size(),
                 S->Pages[pgDailyWeek].size());
    StartSite(*S);
    return S;
  }();
  return *TheSchool;
}

TPage DailyPage(const benchmark::State& State) {
  return State.range(0) == 1 ? pgDailyDay : pgDailyWeek;
}

// --- In the process ------------------------------------------------------------------------------

void BM_HtmlPages_ClassWeek_Generator(benchmark::State& State) {
  TSchool& S = School();
  for (auto _ : State) {
    const UString Text = BuildPage(*S.Plan, *S.Context, S.Formats, pgClassWeek);
    benchmark::DoNotOptimize(Text.data());
  }
  State.counters["bytes"] = static_cast<double>(S.Pages[pgClassWeek].size());
}
BENCHMARK(BM_HtmlPages_ClassWeek_Generator);

// The one scan per page of the changes' and assignments' longest spans.
void BM_HtmlPages_LongestSpans(benchmark::State& State) {
  TSchool& S = School();
  for (auto _ : State) {
    benchmark::DoNotOptimize(GetLaengsteAenderungsdauer(S.Plan->Aenderungen()));
    benchmark::DoNotOptimize(GetLaengsteAenderungsdauer(S.Plan->Zuweisungen()));
  }
  State.counters["items"] =
      static_cast<double>(S.Plan->Aenderungen().Count() + S.Plan->Zuweisungen().Count());
}
BENCHMARK(BM_HtmlPages_LongestSpans)->Unit(benchmark::kMicrosecond);

void BM_HtmlPages_ClassWeek_StaticCopy(benchmark::State& State) {
  TSchool& S = School();
  for (auto _ : State) {
    const UString Text = S.Pages[pgClassWeek];
    benchmark::DoNotOptimize(Text.data());
  }
  State.counters["bytes"] = static_cast<double>(S.Pages[pgClassWeek].size());
}
BENCHMARK(BM_HtmlPages_ClassWeek_StaticCopy);

void BM_HtmlPages_DailyByClasses_Generator(benchmark::State& State) {
  TSchool& S = School();
  const TPage Page = DailyPage(State);
  for (auto _ : State) {
    const UString Text = BuildPage(*S.Plan, *S.Context, S.Formats, Page);
    benchmark::DoNotOptimize(Text.data());
  }
  State.counters["bytes"] = static_cast<double>(S.Pages[Page].size());
}
// Argument: the days of the list.
BENCHMARK(BM_HtmlPages_DailyByClasses_Generator)->Arg(1)->Arg(5);

void BM_HtmlPages_DailyByClasses_StaticCopy(benchmark::State& State) {
  TSchool& S = School();
  const TPage Page = DailyPage(State);
  for (auto _ : State) {
    const UString Text = S.Pages[Page];
    benchmark::DoNotOptimize(Text.data());
  }
  State.counters["bytes"] = static_cast<double>(S.Pages[Page].size());
}
BENCHMARK(BM_HtmlPages_DailyByClasses_StaticCopy)->Arg(1)->Arg(5);

// --- As method-6 calls over the in-memory pipe ---------------------------------------------------

// Arguments: the page (0 the class week, 1 the daily list of a day, 2 of
// the week), and 1 for the bench handler's static copy.
void BM_HtmlPages_Method6(benchmark::State& State) {
  TSchool& S = School();
  const auto Page = static_cast<TPage>(State.range(0));
  const bool FromMemory = State.range(1) != 0;
  for (auto _ : State) {
    const UString Text = Call(S, Page, FromMemory);
    benchmark::DoNotOptimize(Text.data());
  }
  State.counters["bytes"] = static_cast<double>(S.Pages[Page].size());
}
// The work is on the connection's thread: the process's CPU time.
BENCHMARK(BM_HtmlPages_Method6)
    ->MeasureProcessCPUTime()
    ->ArgNames({"page", "static"})
    ->Args({pgClassWeek, 0})
    ->Args({pgClassWeek, 1})
    ->Args({pgDailyDay, 0})
    ->Args({pgDailyDay, 1})
    ->Args({pgDailyWeek, 0})
    ->Args({pgDailyWeek, 1});

} // namespace
} // namespace velora
