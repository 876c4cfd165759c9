// An edit of a plan while the information server builds that plan's
// whole-plan JSON, over loopback TCP: a remote server on 127.0.0.1 with the
// storage service and the information server's own request handler, the
// large school of LargePlan.h (with its students) in a users workspace with
// an administrator ("admin"). One connection has the plan open and applies
// changes (one teacher's first name each) as a client does; another asks
// for the administrator's JSON of the whole plan for a request from today
// on, without end (every content kind, all master data). Every change makes
// the JSON cache build that content anew, under the document's read lock,
// and a change waits for the write lock. In one run:
//   - BM_InfoServerEdit_Alone: a change's answer with nothing else running.
//   - BM_InfoServerEdit_DuringJSON: after a change, the JSON request starts
//     its build; 20 ms after the handler took the request a second change
//     is applied, and the time until its answer arrives is the time
//     measured. Counters: "json_ms", how long the JSON request took, and
//     "alone_ms", a change's answer alone in the same run.
// Both wait, before each change, until the background save of the change
// before has let go of the document (a save reads the document under its
// read lock too), so only the JSON's build stands in the change's way.
//
// The clock stands at Wednesday 3 February 2027, 10:15 in Berlin.
#include "bench/BenchSite.h"
#include "bench/LargePlan.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataSaver.h"
#include "placard/VELStorageCustomHandler.h"
#include "publishing/VELExportContext.h"
#include "publishing/VELHtmlExportformate.h"
#include "publishing/VELXMLExport.h"
#include "server/TesselRemoteClient.h"
#include "server/TesselRemoteDaemon.h"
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
#include <memory>
#include <string>
#include <thread>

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
constexpr std::uint8_t FormatJSON = 3;
// How long after the handler took the JSON request the change is applied.
constexpr auto ChangeDelay = std::chrono::milliseconds(20);

using TClock = std::chrono::steady_clock;

double MillisecondsSince(TClock::time_point AStart) {
  return std::chrono::duration<double, std::milli>(TClock::now() - AStart).count();
}

// The information server's handler, telling when a call reached it.
class TSignallingHandler final : public TTesselRemoteStorageCustomHandler {
public:
  explicit TSignallingHandler(TTesselRemoteStorageCustomHandler& AReal) : FReal(AReal) {}

  void ExecuteCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) override {
    Entered = true;
    FReal.ExecuteCall(Call, Item);
  }
  void ExecuteSharedCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) override {
    Entered = true;
    FReal.ExecuteSharedCall(Call, Item);
  }

  std::atomic<bool> Entered{false};

private:
  TTesselRemoteStorageCustomHandler& FReal;
};

struct TSite {
  TBenchClock Clock;
  std::unique_ptr<TVELExportContext> Context;
  std::unique_ptr<TVELCurrentHtmlExportformate> Formate;
  std::unique_ptr<TVELStorageCustomHandler> Handler;
  std::unique_ptr<TSignallingHandler> Signalling;

  std::string DataFolder;
  TVELFixedAdminPassword SiteAdminPassword{u""};
  std::shared_ptr<TTesselRemoteUsersWorkspace> Users;
  TGUID PlanID;

  TVELStorageCache Cache{false};
  TTesselRemoteService::TPtr<TTesselRemoteStorageService> Service;
  TTesselRemoteServer Server;
  TTesselTCPRemoteDaemon Daemon;

  std::unique_ptr<TTesselTCPRemoteClient> Editor;
  TTesselDataPtr<TVELPlan> EditorPlan;
  std::unique_ptr<TTesselTCPRemoteClient> Reader;
  int Edits = 0;
};

std::unique_ptr<TTesselTCPRemoteClient> NewClient(TSite& S) {
  auto Client = std::make_unique<TTesselTCPRemoteClient>(u"127.0.0.1", S.Daemon.ListenerPort());
  TTesselRemoteUserWorkspace Profile;
  if (Client->Login(RemoteProtocolVersion, AdminName, AdminPassword, &Profile) !=
      TTesselRemoteReply::rrOk) {
    Fail("a bench client cannot log in");
  }
  return Client;
}

void MakeWorkspace(TSite& S, TVELPlan& APlan) {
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
  auto Folder = TTesselRemoteWorkspaceFolder::Create(W.get(), NewID());
  Folder->SetName(u"Plans");
  auto Document = TTesselRemoteWorkspaceDocument::Create(W.get(), NewID());
  Document->SetName(u"Schuljahr");
  Document->SetFilePrefix(u"plan");
  Document->SetFileExtension(u"xml");
  S.PlanID = Document->ID();
  const UString FileName = Document->FileName();
  Folder->Documents().Add(Document.release());
  W->FileSpace().Folders().Add(Folder.release());
  APlan.SaveToFile(FileName);
  S.Users = std::make_shared<TTesselRemoteUsersWorkspace>(std::move(W), S.SiteAdminPassword);
}

TVELPlacardContentRequest WholePlanJSON() {
  TVELPlacardContentRequest Request;
  Request.Format = FormatJSON;
  Request.IndexType = 0;
  Request.Period.StartDate = EncodeDate(2027, 2, 3);
  Request.Period.EndDate = 0;
  Request.Credentials.User1 = AdminName;
  Request.Credentials.Password1 = AdminPassword;
  return Request;
}

bool AskJSON(TSite& S, UString& AnAnswer) {
  TTesselRemotePlacardAnswer Answer = RemotePlacardContent(*S.Reader, 6, S.PlanID, WholePlanJSON());
  AnAnswer = std::move(Answer.Text);
  return Answer.Ok() && AnAnswer.starts_with(u"{");
}

// Until the background save of the last change is done with the document:
// no save pending, and no reader left (a write lock is had only then).
void WaitForQuietDocument(TSite& S) {
  const TTesselRemoteStorageCacheItem* const Item = S.Cache.Find(S.PlanID);
  if (Item == nullptr) {
    Fail("the plan is not in the server's cache");
  }
  TTesselDataStorage& Storage = Item->Storage();
  const auto Deadline = TClock::now() + std::chrono::seconds(60);
  while (const TTesselDataStorageBackgroundSaverThread* const Saver =
             Storage.BackgroundSaverThread()) {
    if (!Saver->SavePending()) {
      break;
    }
    if (TClock::now() > Deadline) {
      Fail("the background save does not end");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Storage.BeginWrite();
  Storage.EndWrite();
}

// One teacher's first name; the time until the server's answer, in ms.
double ApplyOneChange(TSite& S) {
  TVELPlan& Plan = *S.EditorPlan;
  Plan.Lehrer().GetItem(S.Edits % TeacherCount)->SetVorname(u"Neu" + IntToStr(S.Edits));
  ++S.Edits;
  TTesselDataChangeLog Pending;
  const TClock::time_point Start = TClock::now();
  if (!RemoteApplyDocumentChanges(*S.Editor, S.PlanID, Plan.ChangeLog(), Pending).Ok()) {
    Fail("the change was refused");
  }
  const double Result = MillisecondsSince(Start);
  Plan.ChangeLog().Clear();
  return Result;
}

TSite& Site() {
  static TSite* const TheSite = [] {
    auto* S = new TSite;
    {
      TTesselDataPtr<TVELPlan> Plan = MakeLargePlan(true);
      MakeWorkspace(*S, *Plan);
    }
    S->Context = std::make_unique<TVELExportContext>(
        TVELColors(), TVELSiteInfo(), S->Clock,
        TVELExportVersions{u"Version 6.0.173.0", u"6.0.173", u"DE", u"6.0.173", u"DE"},
        TVELExportFolders{FromUtf8(VELORA_BENCH_TEMPLATES)});
    S->Formate = std::make_unique<TVELCurrentHtmlExportformate>(FromUtf8(VELORA_BENCH_FORMATS));
    S->Formate->LoadHtmlExportformate();
    S->Handler = std::make_unique<TVELStorageCustomHandler>(
        *S->Context,
        TVELXMLExportContext{TVELColors(), &S->Clock, u"6.0.173", u"DE", u"DE", u"6.0.173"},
        *S->Formate, TVELPlacardSettings{FromUtf8(VELORA_BENCH_FORMATS), u"message.css"});
    S->Signalling = std::make_unique<TSignallingHandler>(*S->Handler);
    S->Service =
        TTesselRemoteService::Create<TTesselRemoteStorageService>(S->Cache, S->Signalling.get());
    S->Server.SetUserValidation(TTesselRemoteUserValidation::uvWorkspace);
    S->Server.SetVersion(RemoteProtocolVersion);
    S->Server.WorkspaceManager().SetWorkspace(S->Users);
    S->Server.AddService(*S->Service);
    S->Daemon.SetServer(&S->Server);
    S->Daemon.SetLocalHost(u"127.0.0.1");
    S->Daemon.SetLocalPort(0);
    S->Daemon.Start();

    S->Editor = NewClient(*S);
    S->EditorPlan = TVELPlan::Create();
    if (!RemoteOpenDocument(*S->Editor, S->PlanID, *S->EditorPlan).Ok()) {
      Fail("the editor cannot open the plan");
    }
    S->EditorPlan->ChangeLog().SetUserName(AdminName);
    S->EditorPlan->ChangeLog().Activate();
    S->Reader = NewClient(*S);
    UString Answer;
    if (!AskJSON(*S, Answer)) {
      std::fprintf(stderr, "answer: %s\n", ToUtf8(Answer.substr(0, 200)).c_str());
      Fail("the whole plan's JSON is refused");
    }
    std::fprintf(stderr, "whole plan's JSON: %zu units\n", Answer.size());
    return S;
  }();
  return *TheSite;
}

void BM_InfoServerEdit_Alone(benchmark::State& State) {
  TSite& S = Site();
  for (auto _ : State) {
    WaitForQuietDocument(S);
    State.SetIterationTime(ApplyOneChange(S) / 1000);
  }
}
BENCHMARK(BM_InfoServerEdit_Alone)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InfoServerEdit_DuringJSON(benchmark::State& State) {
  TSite& S = Site();
  double JSONMilliseconds = 0;
  double AloneMilliseconds = 0;
  bool Failed = false;
  for (auto _ : State) {
    // The first change leaves the cached content behind; the JSON request
    // then builds anew.
    WaitForQuietDocument(S);
    AloneMilliseconds += ApplyOneChange(S);
    WaitForQuietDocument(S);
    S.Signalling->Entered = false;
    std::atomic<double> Took{0};
    std::thread Reader([&] {
      const TClock::time_point Start = TClock::now();
      UString Answer;
      if (!AskJSON(S, Answer)) {
        Failed = true;
      }
      Took = MillisecondsSince(Start);
    });
    while (!S.Signalling->Entered) {
      std::this_thread::yield();
    }
    std::this_thread::sleep_for(ChangeDelay);
    State.SetIterationTime(ApplyOneChange(S) / 1000);
    Reader.join();
    JSONMilliseconds += Took;
  }
  if (Failed) {
    State.SkipWithError("the JSON request failed");
  }
  const auto Count = static_cast<double>(State.iterations());
  State.counters["json_ms"] = JSONMilliseconds / Count;
  State.counters["alone_ms"] = AloneMilliseconds / Count;
}
BENCHMARK(BM_InfoServerEdit_DuringJSON)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velora
