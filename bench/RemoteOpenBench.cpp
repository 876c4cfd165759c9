// Sharing a large plan through the remote server over loopback TCP: the TCP
// daemon, the storage service and its document cache, a client on
// connections of its own. The plan is the large school of the plan bench
// (2 000 events with 6 000 lessons, 1 000 teachers, 300 classes, 250 rooms,
// 60 subjects, the key tables, 1 000 absences) with 20 000 published
// substitutions, in the document's file on disk.
//   - Open, cold: a new connection, a login and the open of the document the
//     cache does not hold (emptied before each iteration), until the client's
//     copy is loaded; beside LoadFromFile of the same file in the same run.
//     Goal: within 1.5 times the load.
//   - Fetch: 51 sessions on their own connections have the plan open; one of
//     them applies a change (outside the timing), then the other 50 fetch
//     the pending log at once, each on its own thread, until all hold it;
//     beside the same 50 connections each doing one ping at once (the
//     background save the change asks for may run meanwhile, as on a
//     server). Goal: within 5 times the pings.
// Wall time is what counts (the work runs on the server's threads); the CPU
// time is the process's.
#include "bench/BenchSite.h"
#include "bench/SchoolYearPlan.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "foundation/TesselUtils.h"
#include "model/VELAenderung.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"
#include "server/TesselRemoteClient.h"
#include "server/TesselRemoteDaemon.h"
#include "server/TesselRemoteServer.h"
#include "server/TesselRemoteStorageService.h"
#include "server/TesselRemoteUserWorkspace.h"
#include "server/TesselRemoteUsersWorkspace.h"
#include "server/TesselRemoteWorkspace.h"
#include "server/VELRemotePolicies.h"
#include "server/VELServerRegistration.h"
#include "server/VELStorageCache.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

namespace velora {
namespace {

using namespace velora::bench;

constexpr int Fetchers = 50;

// The site: a users workspace with the plan's document in a folder every
// bench user may open and edit, the storage service with the plan cache,
// the TCP daemon on loopback.
struct TSite {
  std::string DataFolder;
  UString FileName;
  TGUID DocumentID;
  TVELFixedAdminPassword AdminPassword{u""};
  std::shared_ptr<TTesselRemoteUsersWorkspace> Users;
  std::unique_ptr<TVELStorageCache> Cache;
  TTesselRemoteService::TPtr<TTesselRemoteStorageService> Service;
  std::unique_ptr<TTesselRemoteServer> Server;
  std::unique_ptr<TTesselTCPRemoteDaemon> Daemon;
  std::int32_t PlanEvents = 0;
  std::int32_t PlanChanges = 0;
};

UString UserName(int AIndex) {
  return u"bench" + IntToStr(AIndex);
}

TSite& Site() {
  static TSite* const TheSite = [] {
    RegisterTesselDataObjectsClasses();
    RegisterTesselDataChangeLogClasses();
    RegisterVELModelClasses();
    RegisterTesselRemoteWorkspaceClasses();
    RegisterTesselRemoteUserWorkspaceClasses();
    RegisterVELRemoteClasses();
    auto* S = new TSite;
    S->DataFolder = TemporaryFolder();
    auto W = TTesselRemoteWorkspace::Create();
    RegisterRemotePolicies(W->PolicyManager());
    W->SetRootFolder(FromUtf8(S->DataFolder));
    W->SetFileName(u"");
    auto Folder = TTesselRemoteWorkspaceFolder::Create(W.get(), NewID());
    Folder->SetName(u"Plans");
    for (int I = 0; I <= Fetchers; ++I) {
      auto User = TTesselRemoteWorkspaceUser::Create(W.get(), NewID());
      User->SetName(UserName(I));
      auto Access = TTesselRemoteWorkspaceUserAccess::Create(W.get(), NewID());
      Access->SetUser(User.get());
      for (const char16_t* Policy : {u"velora.Document.Open", u"velora.Document.Edit"}) {
        auto Permission = TTesselRemoteWorkspacePermission::Create(W.get(), NewID());
        Permission->SetPolicyName(Policy);
        Permission->SetValue(2);
        Access->Permissions().Add(Permission.release());
      }
      Folder->UserAccess().Add(Access.release());
      W->Users().Add(User.release());
    }
    auto Document = TTesselRemoteWorkspaceDocument::Create(W.get(), NewID());
    Document->SetName(u"Schuljahr");
    Document->SetFilePrefix(u"plan");
    Document->SetFileExtension(u"xml");
    S->DocumentID = Document->ID();
    TTesselRemoteWorkspaceDocument* const Doc = Document.get();
    Folder->Documents().Add(Document.release());
    W->FileSpace().Folders().Add(Folder.release());
    {
      TTesselDataPtr<TVELPlan> Plan = MakeSchoolYearPlan();
      S->PlanEvents = Plan->Veranstaltungen().Count();
      S->PlanChanges = Plan->Aenderungen().Count();
      Plan->SaveToFile(Doc->FileName());
    }
    S->FileName = Doc->FileName();
    S->Users = std::make_shared<TTesselRemoteUsersWorkspace>(std::move(W), S->AdminPassword);

    S->Cache = std::make_unique<TVELStorageCache>(false);
    S->Service = TTesselRemoteService::Create<TTesselRemoteStorageService>(*S->Cache);
    S->Server = std::make_unique<TTesselRemoteServer>();
    S->Server->SetVersion(RemoteProtocolVersion);
    S->Server->SetUserValidation(TTesselRemoteUserValidation::uvNone);
    TTesselRemoteServerSettings Settings;
    Settings.FirstLoginDelay = 0;
    Settings.MaxLoginDelay = 0;
    S->Server->ApplySettings(Settings);
    S->Server->WorkspaceManager().SetWorkspace(S->Users);
    S->Server->AddService(*S->Service);
    S->Daemon = std::make_unique<TTesselTCPRemoteDaemon>();
    S->Daemon->SetServer(S->Server.get());
    S->Daemon->SetLocalHost(u"127.0.0.1");
    S->Daemon->Start();
    std::fprintf(stderr, "plan file %ju bytes\n",
                 static_cast<std::uintmax_t>(std::filesystem::file_size(ToUtf8(S->FileName))));
    return S;
  }();
  return *TheSite;
}

// A client on a connection of its own, logged in as the user.
struct TSession {
  explicit TSession(const TSite& ASite, int AUser)
      : Client(u"127.0.0.1", ASite.Daemon->ListenerPort()) {
    TTesselRemoteUserWorkspace Profile;
    if (Client.Login(RemoteProtocolVersion, UserName(AUser), u"", &Profile) !=
        TTesselRemoteReply::rrOk) {
      Fail("the bench client cannot log in");
    }
  }
  ~TSession() {
    try {
      Client.Logoff();
      Client.Close();
    } catch (...) { // the server may be gone at the program's end
    }
  }
  TTesselTCPRemoteClient Client;
};

void OpenInto(const TSite& ASite, TTesselRemoteClient& AClient, TVELPlan& APlan) {
  const TTesselRemoteServiceAnswer Answer = RemoteOpenDocument(AClient, ASite.DocumentID, APlan);
  if (!Answer.Ok() || APlan.Veranstaltungen().Count() != ASite.PlanEvents ||
      APlan.Aenderungen().Count() != ASite.PlanChanges) {
    Fail("the plan did not open whole");
  }
}

// --- Open, cold ---------------------------------------------------------------------------------

void BM_RemoteOpen_Cold(benchmark::State& AState) {
  TSite& S = Site();
  for (auto _ : AState) {
    AState.PauseTiming();
    S.Cache->Clear();
    if (S.Cache->Count() != 0) {
      Fail("the document stays cached");
    }
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    AState.ResumeTiming();
    {
      auto Session = std::make_unique<TSession>(S, 0);
      OpenInto(S, Session->Client, *Plan);
      AState.PauseTiming();
      Session.reset();
    }
    Plan.reset();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_RemoteOpen_Cold)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The document cached: what a later opener waits for.
void BM_RemoteOpen_Warm(benchmark::State& AState) {
  TSite& S = Site();
  TSession Session(S, 0);
  {
    TTesselDataPtr<TVELPlan> First = TVELPlan::Create();
    OpenInto(S, Session.Client, *First);
  }
  for (auto _ : AState) {
    AState.PauseTiming();
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    AState.ResumeTiming();
    OpenInto(S, Session.Client, *Plan);
    AState.PauseTiming();
    Plan.reset();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_RemoteOpen_Warm)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_RemoteOpen_LoadFromFile(benchmark::State& AState) {
  TSite& S = Site();
  for (auto _ : AState) {
    AState.PauseTiming();
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    AState.ResumeTiming();
    Plan->LoadFromFile(S.FileName);
    AState.PauseTiming();
    if (Plan->Veranstaltungen().Count() != S.PlanEvents) {
      Fail("the file did not load whole");
    }
    Plan.reset();
    AState.ResumeTiming();
  }
}
BENCHMARK(BM_RemoteOpen_LoadFromFile)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// --- Fetch by 50 at once ------------------------------------------------------------------------

// Threads, one per session, that each run the task once per round.
class TCrowd {
public:
  explicit TCrowd(std::vector<std::unique_ptr<TSession>>& ASessions) {
    for (std::size_t I = 0; I < ASessions.size(); ++I) {
      FThreads.emplace_back([this, I, Session = ASessions[I].get()] { Run(I, *Session); });
    }
  }
  ~TCrowd() {
    {
      std::lock_guard Guard(FLock);
      FEnd = true;
    }
    FStart.notify_all();
    for (std::thread& Thread : FThreads) {
      Thread.join();
    }
  }
  // Every thread runs the task once; returns when all are done. The task
  // says whether it got what it must.
  bool Round(std::function<bool(std::size_t, TSession&)> ATask) {
    std::unique_lock Guard(FLock);
    FTask = std::move(ATask);
    FRemaining = FThreads.size();
    FFailed = false;
    ++FRound;
    FStart.notify_all();
    FDone.wait(Guard, [this] { return FRemaining == 0; });
    return !FFailed;
  }

private:
  void Run(std::size_t AIndex, TSession& ASession) {
    std::uint64_t Seen = 0;
    for (;;) {
      std::function<bool(std::size_t, TSession&)> Task;
      {
        std::unique_lock Guard(FLock);
        FStart.wait(Guard, [&] { return FEnd || FRound != Seen; });
        if (FEnd) {
          return;
        }
        Seen = FRound;
        Task = FTask;
      }
      bool Ok = false;
      try {
        Ok = Task(AIndex, ASession);
      } catch (const std::exception& E) {
        std::fprintf(stderr, "session %zu: %s\n", AIndex, E.what());
      }
      std::lock_guard Guard(FLock);
      FFailed = FFailed || !Ok;
      if (--FRemaining == 0) {
        FDone.notify_one();
      }
    }
  }

  std::mutex FLock;
  std::condition_variable FStart;
  std::condition_variable FDone;
  std::function<bool(std::size_t, TSession&)> FTask;
  std::size_t FRemaining = 0;
  std::uint64_t FRound = 0;
  bool FFailed = false;
  bool FEnd = false;
  std::vector<std::thread> FThreads;
};

// The editor with its copy of the plan, and the 50 others that opened it.
struct TSharing {
  std::unique_ptr<TSession> Editor;
  TTesselDataPtr<TVELPlan> EditorPlan;
  std::vector<std::unique_ptr<TSession>> Others;
  std::unique_ptr<TCrowd> Crowd;
  std::vector<std::unique_ptr<TTesselDataChangeLog>> Fetched;
  int Edits = 0;
};

TSharing& Sharing() {
  static TSharing* const TheSharing = [] {
    TSite& S = Site();
    auto* Result = new TSharing;
    Result->Editor = std::make_unique<TSession>(S, 0);
    Result->EditorPlan = TVELPlan::Create();
    OpenInto(S, Result->Editor->Client, *Result->EditorPlan);
    Result->EditorPlan->ChangeLog().SetUserName(UserName(0));
    Result->EditorPlan->ChangeLog().Activate();
    for (int I = 1; I <= Fetchers; ++I) {
      Result->Others.push_back(std::make_unique<TSession>(S, I));
    }
    for (int I = 0; I < Fetchers; ++I) {
      Result->Fetched.push_back(std::make_unique<TTesselDataChangeLog>());
    }
    Result->Crowd = std::make_unique<TCrowd>(Result->Others);
    // Every other session opens the plan (a copy each, dropped again).
    if (!Result->Crowd->Round([&S](std::size_t, TSession& ASession) {
          TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
          OpenInto(S, ASession.Client, *Plan);
          return true;
        })) {
      Fail("the sessions could not open the plan");
    }
    return Result;
  }();
  return *TheSharing;
}

// One teacher's first name, applied by the editor.
void ApplyOneChange(TSite& S, TSharing& AShare) {
  TVELPlan& Plan = *AShare.EditorPlan;
  Plan.Lehrer().GetItem(AShare.Edits % TeacherCount)->SetVorname(u"Neu" + IntToStr(AShare.Edits));
  ++AShare.Edits;
  TTesselDataChangeLog Pending;
  if (!RemoteApplyDocumentChanges(AShare.Editor->Client, S.DocumentID, Plan.ChangeLog(), Pending)
           .Ok()) {
    Fail("the change was refused");
  }
  Plan.ChangeLog().Clear();
}

void BM_RemoteFetch_50AtOnce(benchmark::State& AState) {
  TSite& S = Site();
  TSharing& Share = Sharing();
  for (auto _ : AState) {
    AState.PauseTiming();
    ApplyOneChange(S, Share);
    AState.ResumeTiming();
    const bool Ok = Share.Crowd->Round([&S, &Share](std::size_t AIndex, TSession& ASession) {
      TTesselDataChangeLog& Log = *Share.Fetched[AIndex];
      return RemoteGetDocumentChanges(ASession.Client, S.DocumentID, Log).Ok() &&
             Log.OperationCount() == 1;
    });
    if (!Ok) {
      AState.SkipWithError("a session did not get the change");
      break;
    }
  }
}
BENCHMARK(BM_RemoteFetch_50AtOnce)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_RemotePing_50AtOnce(benchmark::State& AState) {
  TSharing& Share = Sharing();
  for (auto _ : AState) {
    const bool Ok = Share.Crowd->Round([](std::size_t, TSession& ASession) {
      return ASession.Client.Ping() == TTesselRemoteReply::rrOk;
    });
    if (!Ok) {
      AState.SkipWithError("a ping failed");
      break;
    }
  }
}
BENCHMARK(BM_RemotePing_50AtOnce)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
} // namespace velora
