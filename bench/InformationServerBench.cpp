// The information server over loopback TCP on the large school of
// LargePlan.h (with its students): a remote server on 127.0.0.1 (a port the
// system chooses) with the storage service and the information server's own
// request handler, a users workspace with an administrator ("admin") and a
// student ("schueler", the plan's student S1234), the sample formats file
// and page templates of the tests. The service's handler passes the calls
// of the plan's document to that handler and those of a second document (an
// empty plan) to a stand-in that answers with a copy of the real handler's
// answer to the same request, taken from memory under the document's read
// lock: the least a method-6 call costs for the same bytes, over the same
// connections. In one run:
//   - BM_InfoServer_Page: the week page of class K123 (plan week 22, 1 to 5
//     February 2027) and the daily list by classes of that week, real
//     against stand-in. Goal: within 4 times.
//   - BM_InfoServer_JSON: the administrator's JSON of class K123 for that
//     week (every content kind) and of its calendar events alone, which the
//     handler's JSON cache answers after the first ask, real against
//     stand-in (goal: within 1.5 times); and the student's JSON, which the
//     cache does not share, for comparison.
//   - BM_InfoServer_HundredClients: 100 connections, each logged in as the
//     administrator, ask for the calendar events' JSON, for the stand-in's
//     copy of it and ping, 10 s each in turns of a second; counters: the
//     rates, the JSON's against the pings' (goal: at least 0.5) and against
//     the stand-in's, and the calls that failed or gave other bytes (must
//     be 0). Every administrator's JSON of this school holds its master
//     data (half a million UTF-16 units at the least), so the pings' rate
//     is out of reach of any JSON answer here; the stand-in's rate is the
//     bound of the bytes.
//   - BM_InfoServer_EightPages: 8 connections at once, each on the week page
//     of another class, against one connection asking for the same 8 pages
//     in turn, 3 s each in turns of a second; counters: the rates and their
//     ratio (goal: at least 3).
// The page and JSON benchmarks report wall time and the process's CPU time
// (the work is on the server's connection threads); the two last report
// manual time (the phases' wall time) and, per answer of each kind, the
// process's CPU and the time its threads waited for a CPU while they could
// run ("runq": the server's connection threads run at idle priority, so on
// a busy machine a rate says more about the machine than about the server
// when that wait is high). The counter "bytes" is the UTF-16 length of one
// answer.
//
// The clock stands at Wednesday 3 February 2027, 10:15 in Berlin.
#include "bench/BenchSite.h"
#include "bench/LargePlan.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "placard/VELStorageCustomHandler.h"
#include "publishing/VELExportContext.h"
#include "publishing/VELHtmlExportformate.h"
#include "publishing/VELXMLExport.h"
#include "server/TesselRemoteClient.h"
#include "server/TesselRemoteDaemon.h"
#include "server/TesselRemoteLockOrder.h"
#include "server/TesselRemoteServer.h"
#include "server/TesselRemoteStorageService.h"
#include "server/TesselRemoteUserWorkspace.h"
#include "server/TesselRemoteUsersWorkspace.h"
#include "server/TesselRemoteWorkspace.h"
#include "server/VELRemotePlacard.h"
#include "server/VELRemotePolicies.h"
#include "server/VELServerRegistration.h"
#include "server/VELStorageCache.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <latch>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

namespace velora {
namespace {

using namespace velora::bench;

class TBenchClock : public TTesselClock {
public:
  // 2027-02-03 09:15 UTC.
  std::int64_t UtcMilliseconds() const override { return 1801646100000; }
};

constexpr char16_t AdminName[] = u"admin";
constexpr char16_t AdminPassword[] = u"Geheim";
constexpr char16_t StudentName[] = u"schueler";
constexpr char16_t StudentPassword[] = u"pw-schueler";
constexpr int StudentIndex = 1234;
constexpr int ClassIndex = 123;

constexpr std::uint8_t FormatHTML = 1;
constexpr std::uint8_t FormatJSON = 3;
constexpr std::uint8_t TypeClass = 4;
constexpr std::uint8_t TypeStudent = 8;
constexpr std::uint8_t TypeDailyByClasses = 11;
constexpr std::uint8_t DetailCalendarEvents = 18;

constexpr int ClientCount = 100;
constexpr int PageClientCount = 8;
// The kinds of calls take turns in slices of a second, so that what else the
// machine runs weighs on each alike.
constexpr auto Slice = std::chrono::seconds(1);
constexpr int HundredClientsSlices = 10;
constexpr int EightPagesSlices = 3;

// A content request's format, index type and detail type.
std::uint32_t AnswerKey(std::uint8_t AFormat, std::uint8_t AType, std::uint8_t ADetail) {
  return static_cast<std::uint32_t>(AFormat) << 16 | static_cast<std::uint32_t>(AType) << 8 |
         ADetail;
}

// Methods 5 and 6 as the real handler would answer them, from memory: the
// request's format, index type and detail type pick the stored answer, which
// is copied under the document's read lock.
class TStandInHandler final : public TTesselRemoteStorageCustomHandler {
public:
  void ExecuteCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) override {
    Answer(Call, Item);
  }
  void ExecuteSharedCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) override {
    Answer(Call, Item);
  }

  // Filled before the first call.
  std::map<std::uint32_t, UString> Answers;

private:
  void Answer(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) {
    TTesselRemoteParamsQueue& Queue = Call.Request().ParamsQueue();
    Queue.PopString();
    const std::uint8_t Format = Queue.PopByte();
    const std::uint8_t Type = Queue.PopByte();
    const std::uint8_t Detail = Queue.PopByte();
    auto& Plan = dynamic_cast<TVELPlan&>(Item.Storage());
    UString Text;
    {
      const TTesselLockLevelScope Level(TTesselLockLevel::lolDocument, &Plan);
      Plan.BeginRead();
      const auto Found = Answers.find(AnswerKey(Format, Type, Detail));
      if (Found != Answers.end()) {
        Text = Found->second;
      }
      Plan.EndRead();
    }
    Call.Response().ParamsQueue().PushString(std::move(Text));
  }
};

// The storage service's handler: the calls of the stand-in's document go to
// the stand-in, all others to the information server's handler.
class TDocumentRouter final : public TTesselRemoteStorageCustomHandler {
public:
  TDocumentRouter(TTesselRemoteStorageCustomHandler& AReal,
                  TTesselRemoteStorageCustomHandler& AStandIn, const TGUID& AStandInDocument)
      : FReal(AReal), FStandIn(AStandIn), FStandInDocument(AStandInDocument) {}

  void ExecuteCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) override {
    For(Item).ExecuteCall(Call, Item);
  }
  void ExecuteSharedCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) override {
    For(Item).ExecuteSharedCall(Call, Item);
  }

private:
  TTesselRemoteStorageCustomHandler& For(const TTesselRemoteStorageCacheItem& Item) const {
    return Item.DocumentID() == FStandInDocument ? FStandIn : FReal;
  }

  TTesselRemoteStorageCustomHandler& FReal;
  TTesselRemoteStorageCustomHandler& FStandIn;
  TGUID FStandInDocument;
};

// The remote server on loopback with the storage service, as the host
// wires it.
struct TSite {
  TSite(std::shared_ptr<TTesselRemoteUsersWorkspace> AUsers,
        TTesselRemoteStorageCustomHandler* AHandler)
      : Service(TTesselRemoteService::Create<TTesselRemoteStorageService>(Cache, AHandler)) {
    Server.SetUserValidation(TTesselRemoteUserValidation::uvWorkspace);
    Server.SetVersion(RemoteProtocolVersion);
    Server.WorkspaceManager().SetWorkspace(std::move(AUsers));
    Server.AddService(*Service);
    Daemon.SetServer(&Server);
    Daemon.SetLocalHost(u"127.0.0.1");
    Daemon.SetLocalPort(0);
    Daemon.Start();
  }
  ~TSite() { Daemon.Stop(); }

  std::unique_ptr<TTesselTCPRemoteClient> NewClient(UStringView AUser, UStringView APassword) {
    auto Client = std::make_unique<TTesselTCPRemoteClient>(u"127.0.0.1", Daemon.ListenerPort());
    TTesselRemoteUserWorkspace Profile;
    if (Client->Login(RemoteProtocolVersion, AUser, APassword, &Profile) !=
        TTesselRemoteReply::rrOk) {
      Fail("a bench client cannot log in");
    }
    return Client;
  }

  TVELStorageCache Cache{false};
  TTesselRemoteService::TPtr<TTesselRemoteStorageService> Service;
  TTesselRemoteServer Server;
  TTesselTCPRemoteDaemon Daemon;
};

struct TSchool {
  TBenchClock Clock;
  std::unique_ptr<TVELExportContext> Context;
  std::unique_ptr<TVELCurrentHtmlExportformate> Formate;
  std::unique_ptr<TVELStorageCustomHandler> Handler;
  TStandInHandler StandIn;
  std::unique_ptr<TDocumentRouter> Router;

  std::string DataFolder;
  TVELFixedAdminPassword SiteAdminPassword{u""};
  std::shared_ptr<TTesselRemoteUsersWorkspace> Users;
  TGUID PlanID;    // the large plan, for the real handler
  TGUID StandInID; // an empty plan, for the stand-in
  std::unique_ptr<TSite> Site;

  // Logged in as the administrator (the server's limit of sessions); the
  // first PageClientCount also ask for the pages.
  std::vector<std::unique_ptr<TTesselTCPRemoteClient>> Clients;
  // The codes of the classes of the page clients.
  std::vector<UString> PageClasses;
};

TVELPlacardContentRequest Content(std::uint8_t AFormat, std::uint8_t AType, UStringView AUser,
                                  UStringView APassword, UStringView AKey = u"") {
  TVELPlacardContentRequest Request;
  Request.Format = AFormat;
  Request.IndexType = AType;
  Request.ObjectKey = UString(AKey);
  Request.Period.StartDate = EncodeDate(2027, 2, 1);
  Request.Period.EndDate = EncodeDate(2027, 2, 5);
  Request.Period.Week = 0; // the week of the start
  Request.Credentials.User1 = UString(AUser);
  Request.Credentials.Password1 = UString(APassword);
  return Request;
}

// The requests of the page and JSON benchmarks, by argument.
enum TAsk : std::int32_t {
  akClassWeek = 0,
  akDaily = 1,
  akClassJSON = 2,
  akEventsJSON = 3,
  akStudentJSON = 4,
  akCount
};

TVELPlacardContentRequest RequestOf(TAsk AnAsk) {
  switch (AnAsk) {
  case akClassWeek:
    return Content(FormatHTML, TypeClass, AdminName, AdminPassword, u"K" + IntToStr(ClassIndex));
  case akDaily:
    return Content(FormatHTML, TypeDailyByClasses, AdminName, AdminPassword);
  case akClassJSON:
    return Content(FormatJSON, TypeClass, AdminName, AdminPassword, u"K" + IntToStr(ClassIndex));
  case akEventsJSON: {
    TVELPlacardContentRequest Request =
        Content(FormatJSON, TypeClass, AdminName, AdminPassword, u"K" + IntToStr(ClassIndex));
    Request.DetailType = DetailCalendarEvents;
    return Request;
  }
  default:
    return Content(FormatJSON, TypeStudent, StudentName, StudentPassword);
  }
}

bool Ask(TTesselRemoteClient& AClient, const TGUID& ADocument,
         const TVELPlacardContentRequest& ARequest, UString& AnAnswer) {
  TTesselRemotePlacardAnswer Answer = RemotePlacardContent(AClient, 6, ADocument, ARequest);
  if (!Answer.Ok()) {
    return false;
  }
  AnAnswer = std::move(Answer.Text);
  return true;
}

void MakeWorkspace(TSchool& S, TVELPlan& APlan) {
  RegisterTesselDataChangeLogClasses();
  RegisterTesselRemoteWorkspaceClasses();
  RegisterTesselRemoteUserWorkspaceClasses();
  RegisterVELRemoteClasses();
  RegisterVELHtmlExportformateClasses();
  S.DataFolder = TemporaryFolder();

  auto W = TTesselRemoteWorkspace::Create();
  RegisterRemotePolicies(W->PolicyManager());
  W->SetRootFolder(FromUtf8(S.DataFolder));
  W->SetFileName(u"");
  auto Admin = TTesselRemoteWorkspaceUser::Create(W.get(), NewID());
  Admin->SetName(AdminName);
  Admin->SetPassword(AdminPassword);
  Admin->SetAdmin(true);
  W->Users().Add(Admin.release());
  auto Student = TTesselRemoteWorkspaceUser::Create(W.get(), NewID());
  Student->SetName(StudentName);
  Student->SetPassword(StudentPassword);
  TTesselRemoteWorkspaceUser* const StudentUser = Student.get();
  W->Users().Add(Student.release());

  auto Folder = TTesselRemoteWorkspaceFolder::Create(W.get(), NewID());
  Folder->SetName(u"Plans");
  // The student sees timetables and may export (3 each) in the folder.
  auto Access = TTesselRemoteWorkspaceUserAccess::Create(W.get(), NewID());
  Access->SetUser(StudentUser);
  for (const UStringView Policy : {u"veloraPL.Timetables", u"veloraPL.AccessPLData"}) {
    auto Permission = TTesselRemoteWorkspacePermission::Create(W.get(), NewID());
    Permission->SetPolicyName(Policy);
    Permission->SetValue(3);
    Access->Permissions().Add(Permission.release());
  }
  Folder->UserAccess().Add(Access.release());
  const auto AddDocument = [&](UStringView AName, UStringView APrefix) {
    auto Document = TTesselRemoteWorkspaceDocument::Create(W.get(), NewID());
    Document->SetName(AName);
    Document->SetFilePrefix(APrefix);
    Document->SetFileExtension(u"xml");
    TTesselRemoteWorkspaceDocument* const Result = Document.get();
    Folder->Documents().Add(Document.release());
    return Result;
  };
  TTesselRemoteWorkspaceDocument* const PlanDocument = AddDocument(u"Schuljahr", u"plan");
  TTesselRemoteWorkspaceDocument* const StandInDocument = AddDocument(u"Leer", u"leer");
  S.PlanID = PlanDocument->ID();
  S.StandInID = StandInDocument->ID();
  W->FileSpace().Folders().Add(Folder.release());
  APlan.SaveToFile(PlanDocument->FileName());
  TVELPlan::Create()->SaveToFile(StandInDocument->FileName());
  S.Users = std::make_shared<TTesselRemoteUsersWorkspace>(std::move(W), S.SiteAdminPassword);
}

TSchool& School() {
  static TSchool* const TheSchool = [] {
    auto* S = new TSchool;
    {
      TTesselDataPtr<TVELPlan> Plan = MakeLargePlan(true);
      Plan->Schueler().GetItem(StudentIndex)->SetUsername(StudentName);
      MakeWorkspace(*S, *Plan);
    }
    S->Context = std::make_unique<TVELExportContext>(
        TVELColors(), TVELSiteInfo(), S->Clock,
        TVELExportVersions{u"Version 6.0.173.0", u"6.0.173", u"DE", u"6.0.173", u"DE"},
        TVELExportFolders{FromUtf8(VELORA_BENCH_TEMPLATES)});
    // As the host's start-up: the formats loaded once, the handler reloads
    // only another file.
    S->Formate = std::make_unique<TVELCurrentHtmlExportformate>(FromUtf8(VELORA_BENCH_FORMATS));
    S->Formate->LoadHtmlExportformate();
    S->Handler = std::make_unique<TVELStorageCustomHandler>(
        *S->Context,
        TVELXMLExportContext{TVELColors(), &S->Clock, u"6.0.173", u"DE", u"DE", u"6.0.173"},
        *S->Formate, TVELPlacardSettings{FromUtf8(VELORA_BENCH_FORMATS), u"message.css"});
    S->Router = std::make_unique<TDocumentRouter>(*S->Handler, S->StandIn, S->StandInID);
    S->Site = std::make_unique<TSite>(S->Users, S->Router.get());

    for (int I = 0; I < ClientCount; ++I) {
      S->Clients.push_back(S->Site->NewClient(AdminName, AdminPassword));
    }
    for (int I = 0; I < PageClientCount; ++I) {
      S->PageClasses.push_back(u"K" + IntToStr(ClassIndex + 20 * I));
    }

    // The stand-in's answers are the real handler's (the first call loads
    // the plan into the server's cache); the JSON must have been cached.
    const std::uint64_t BuildsBefore = S->Handler->JSONExportCache().Builds();
    for (int A = 0; A < akCount; ++A) {
      const TVELPlacardContentRequest Request = RequestOf(static_cast<TAsk>(A));
      UString Answer;
      if (!Ask(*S->Clients[0], S->PlanID, Request, Answer)) {
        Fail("the information server does not answer");
      }
      UString Again;
      if (!Ask(*S->Clients[0], S->PlanID, Request, Again) || Again != Answer) {
        Fail("the information server answers a request twice in other bytes");
      }
      if (Answer.starts_with(u"9")) {
        std::fprintf(stderr, "request %d refused: %s\n", A, ToUtf8(Answer.substr(0, 200)).c_str());
        Fail("a request was refused");
      }
      S->StandIn.Answers[AnswerKey(Request.Format, Request.IndexType, Request.DetailType)] = Answer;
      UString Copy;
      if (!Ask(*S->Clients[0], S->StandInID, Request, Copy) || Copy != Answer) {
        Fail("the stand-in answers in other bytes");
      }
      std::fprintf(stderr, "answer %d: %zu units\n", A, Answer.size());
    }
    if (S->Handler->JSONExportCache().Builds() - BuildsBefore != 2) {
      Fail("the administrator's JSON is not answered from the cache");
    }
    return S;
  }();
  return *TheSchool;
}

const UString& StoredAnswer(const TSchool& S, const TVELPlacardContentRequest& ARequest) {
  return S.StandIn.Answers.at(AnswerKey(ARequest.Format, ARequest.IndexType, ARequest.DetailType));
}

// --- One connection ------------------------------------------------------------------------------

// Arguments: the request (TAsk) and 1 for the stand-in.
void BM_InfoServer(benchmark::State& State) {
  TSchool& S = School();
  const auto AnAsk = static_cast<TAsk>(State.range(0));
  const bool StandIn = State.range(1) != 0;
  const TVELPlacardContentRequest Request = RequestOf(AnAsk);
  TTesselRemoteClient& Client = *S.Clients[0];
  const TGUID& Document = StandIn ? S.StandInID : S.PlanID;
  const UString& Expected = StoredAnswer(S, Request);
  UString Answer;
  // The JSON cache holds one content: the first ask fills it again.
  if (!Ask(Client, Document, Request, Answer)) {
    State.SkipWithError("the call failed");
    return;
  }
  for (auto _ : State) {
    if (!Ask(Client, Document, Request, Answer)) {
      State.SkipWithError("the call failed");
      break;
    }
    benchmark::DoNotOptimize(Answer.data());
  }
  if (Answer != Expected) {
    State.SkipWithError("the answer changed");
  }
  State.counters["bytes"] = static_cast<double>(Expected.size());
}
BENCHMARK(BM_InfoServer)
    ->Name("BM_InfoServer_Page")
    ->ArgNames({"ask", "standin"})
    ->Args({akClassWeek, 0})
    ->Args({akClassWeek, 1})
    ->Args({akDaily, 0})
    ->Args({akDaily, 1})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InfoServer)
    ->Name("BM_InfoServer_JSON")
    ->ArgNames({"ask", "standin"})
    ->Args({akClassJSON, 0})
    ->Args({akClassJSON, 1})
    ->Args({akEventsJSON, 0})
    ->Args({akEventsJSON, 1})
    ->Args({akStudentJSON, 0})
    ->Args({akStudentJSON, 1})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// --- Many connections ----------------------------------------------------------------------------

double ProcessCPUSeconds() {
  timespec T{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

// How long the process's threads have waited for a CPU while they could
// run (Linux's schedstat of every thread); 0 where that cannot be read.
double RunQueueSeconds() {
  std::error_code Error;
  double Total = 0;
  for (const auto& Task : std::filesystem::directory_iterator("/proc/self/task", Error)) {
    std::FILE* const File = std::fopen((Task.path() / "schedstat").c_str(), "r");
    if (File == nullptr) {
      continue;
    }
    unsigned long long Running = 0;
    unsigned long long Waiting = 0;
    if (std::fscanf(File, "%llu %llu", &Running, &Waiting) == 2) {
      Total += static_cast<double>(Waiting) * 1e-9;
    }
    std::fclose(File);
  }
  return Total;
}

struct TPhase {
  double Seconds = 0;
  double CPUSeconds = 0;
  double RunQueueSeconds = 0;
  std::int64_t Answers = 0;
  std::int64_t Errors = 0;

  TPhase& operator+=(const TPhase& AnOther) {
    Seconds += AnOther.Seconds;
    CPUSeconds += AnOther.CPUSeconds;
    RunQueueSeconds += AnOther.RunQueueSeconds;
    Answers += AnOther.Answers;
    Errors += AnOther.Errors;
    return *this;
  }
  double Rate() const { return static_cast<double>(Answers) / Seconds; }
  double CPUPerAnswer() const {
    return Answers == 0 ? 0 : CPUSeconds / static_cast<double>(Answers);
  }
  double RunQueuePerAnswer() const {
    return Answers == 0 ? 0 : RunQueueSeconds / static_cast<double>(Answers);
  }
};

// AClients connections at once for a slice, each on a thread of its own
// calling AnAsk(index of the connection, its call count) until the time is
// over; AnAsk is false for a failed call or an answer in other bytes.
template <class F> TPhase RunSlice(int AClients, const F& AnAsk) {
  std::atomic<bool> Stop{false};
  std::atomic<std::int64_t> Answers{0};
  std::atomic<std::int64_t> Errors{0};
  std::latch Ready(AClients + 1);
  std::vector<std::thread> Threads;
  for (int I = 0; I < AClients; ++I) {
    Threads.emplace_back([&, I] {
      std::int64_t Own = 0;
      std::int64_t Failed = 0;
      Ready.arrive_and_wait();
      while (!Stop.load(std::memory_order_relaxed)) {
        if (AnAsk(I, Own + Failed)) {
          ++Own;
        } else {
          ++Failed;
        }
      }
      Answers += Own;
      Errors += Failed;
    });
  }
  Ready.arrive_and_wait();
  const auto Start = std::chrono::steady_clock::now();
  const double CPUStart = ProcessCPUSeconds();
  const double WaitStart = RunQueueSeconds();
  std::this_thread::sleep_for(Slice);
  // While the clients' threads are still there.
  const double Waited = RunQueueSeconds() - WaitStart;
  Stop = true;
  for (std::thread& T : Threads) {
    T.join();
  }
  TPhase Result;
  Result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  Result.CPUSeconds = ProcessCPUSeconds() - CPUStart;
  Result.RunQueueSeconds = Waited;
  Result.Answers = Answers;
  Result.Errors = Errors;
  return Result;
}

// The 100 connections ask for the administrator's JSON of the calendar
// events, for the stand-in's copy and ping, each for 10 s in turns.
void BM_InfoServer_HundredClients(benchmark::State& State) {
  TSchool& S = School();
  const TVELPlacardContentRequest Request = RequestOf(akEventsJSON);
  const UString& Expected = StoredAnswer(S, Request);
  UString First;
  if (!Ask(*S.Clients[0], S.PlanID, Request, First)) {
    State.SkipWithError("the call failed");
    return;
  }
  const auto JSONOf = [&](const TGUID& ADocument) {
    return RunSlice(ClientCount, [&](int AClient, std::int64_t) {
      UString Answer;
      return Ask(*S.Clients[static_cast<std::size_t>(AClient)], ADocument, Request, Answer) &&
             Answer == Expected;
    });
  };
  TPhase JSON;
  TPhase StandIn;
  TPhase Pings;
  for (auto _ : State) {
    for (int I = 0; I < HundredClientsSlices; ++I) {
      JSON += JSONOf(S.PlanID);
      StandIn += JSONOf(S.StandInID);
      Pings += RunSlice(ClientCount, [&](int AClient, std::int64_t) {
        return S.Clients[static_cast<std::size_t>(AClient)]->Ping() == TTesselRemoteReply::rrOk;
      });
    }
    State.SetIterationTime(JSON.Seconds + StandIn.Seconds + Pings.Seconds);
  }
  State.counters["json_per_s"] = JSON.Rate();
  State.counters["standin_per_s"] = StandIn.Rate();
  State.counters["pings_per_s"] = Pings.Rate();
  State.counters["ratio"] = JSON.Rate() / Pings.Rate();
  State.counters["of_standin"] = JSON.Rate() / StandIn.Rate();
  State.counters["errors"] = static_cast<double>(JSON.Errors + StandIn.Errors + Pings.Errors);
  State.counters["json_cpu_us"] = JSON.CPUPerAnswer() * 1e6;
  State.counters["standin_cpu_us"] = StandIn.CPUPerAnswer() * 1e6;
  State.counters["ping_cpu_us"] = Pings.CPUPerAnswer() * 1e6;
  State.counters["json_runq_us"] = JSON.RunQueuePerAnswer() * 1e6;
  State.counters["standin_runq_us"] = StandIn.RunQueuePerAnswer() * 1e6;
  State.counters["bytes"] = static_cast<double>(Expected.size());
}
BENCHMARK(BM_InfoServer_HundredClients)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One connection asks for the 8 classes' week pages in turn, and 8
// connections at once each for its own class's, each for 3 s in turns.
void BM_InfoServer_EightPages(benchmark::State& State) {
  TSchool& S = School();
  std::vector<TVELPlacardContentRequest> Requests;
  std::vector<UString> Expected;
  for (const UString& Class : S.PageClasses) {
    Requests.push_back(Content(FormatHTML, TypeClass, AdminName, AdminPassword, Class));
    UString Answer;
    if (!Ask(*S.Clients[0], S.PlanID, Requests.back(), Answer) || Answer.starts_with(u"9")) {
      State.SkipWithError("a class's page is refused");
      return;
    }
    Expected.push_back(std::move(Answer));
  }
  TPhase Alone;
  TPhase Eight;
  for (auto _ : State) {
    for (int I = 0; I < EightPagesSlices; ++I) {
      Alone += RunSlice(1, [&](int, std::int64_t ACall) {
        const auto Page = static_cast<std::size_t>(ACall % PageClientCount);
        UString Answer;
        return Ask(*S.Clients[0], S.PlanID, Requests[Page], Answer) && Answer == Expected[Page];
      });
      Eight += RunSlice(PageClientCount, [&](int AClient, std::int64_t) {
        const auto Page = static_cast<std::size_t>(AClient);
        UString Answer;
        return Ask(*S.Clients[Page], S.PlanID, Requests[Page], Answer) && Answer == Expected[Page];
      });
    }
    State.SetIterationTime(Alone.Seconds + Eight.Seconds);
  }
  State.counters["alone_per_s"] = Alone.Rate();
  State.counters["eight_per_s"] = Eight.Rate();
  State.counters["ratio"] = Eight.Rate() / Alone.Rate();
  State.counters["errors"] = static_cast<double>(Alone.Errors + Eight.Errors);
  State.counters["alone_cpu_ms"] = Alone.CPUPerAnswer() * 1e3;
  State.counters["eight_cpu_ms"] = Eight.CPUPerAnswer() * 1e3;
  State.counters["alone_runq_ms"] = Alone.RunQueuePerAnswer() * 1e3;
  State.counters["eight_runq_ms"] = Eight.RunQueuePerAnswer() * 1e3;
}
BENCHMARK(BM_InfoServer_EightPages)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace velora
