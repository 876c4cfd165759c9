// The systemd manager of the service controller against a stand-in for
// systemd: the few methods and properties of org.freedesktop.systemd1 that it
// uses, served on a thread of its own over a socket pair per connection.
#include "control/TesselServiceCtrl.h"

#include "platform/ServiceControlSystemd.h"
#include "platform/Win32Errors.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>
#include <systemd/sd-id128.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace velora {
namespace {

namespace p = platform;
using namespace std::chrono_literals;
using SST = TTesselServiceStartType;
using SS = TTesselServiceStatus;

constexpr const char* ManagerPath = "/org/freedesktop/systemd1";
constexpr const char* ManagerInterface = "org.freedesktop.systemd1.Manager";

// What one unit shows to a client. The defaults describe a loaded, stopped unit whose file is
// disabled, so a test changes just the fields it is about.
struct TStandInUnit {
  std::string LoadState = "loaded";
  std::string ActiveState = "inactive";
  std::string UnitFileState = "disabled";
  std::string Description = "Velora timetable server";
  std::string User = "velora";
  // The program, then its arguments from the program's own name on.
  std::vector<std::string> ExecStart = {"/opt/velora/bin/veloraServer",
                                        "/opt/velora/bin/veloraServer"};
  // Microseconds, as the property carries them: 90'000'000 is 90 s, while the tests give the grace
  // in milliseconds.
  std::uint64_t TimeoutStartUSec = 90'000'000;
  std::uint64_t TimeoutStopUSec = 90'000'000;
};

// A thread running Run() answers every connection, while the test's thread changes Units and the
// switches and reads Calls. The two meet through FLock; the server ends of the connections belong
// to the server thread until it has been joined.
class TStandInManager {
public:
  TStandInManager() {
    // Both units are there before the thread starts, so no lock is needed. The ghost unit answers
    // reads with LoadState "not-found", unlike a name absent from Units, which ReplyProperty
    // answers with an error.
    Units["veloraServer.service"] = TStandInUnit();
    Units["ghost.service"].LoadState = "not-found";
    FThread = std::thread([this] { Run(); });
  }
  ~TStandInManager() {
    // Run() tests the flag once a round, and the poll of a round lasts 5 ms at most, so the join
    // is short. After it no other thread uses FBuses and the connections can be closed from here.
    FStop = true;
    FThread.join();
    for (sd_bus* Bus : FBuses) {
      sd_bus_flush_close_unref(Bus);
    }
  }

  // How the stand-in answers (set before the call, under Lock()).
  std::string Refusal; // an error name for every change; empty: none
  bool JobNeverEnds = false;
  bool SignalBeforeReply = false; // the job ends before the call is answered
  std::string JobResult = "done"; // "failed": the unit ends up failed
  std::chrono::milliseconds JobTime{300};
  std::map<std::string, TStandInUnit> Units;
  // Every change asked for is recorded, refused ones too, and so are reloads; Subscribe and
  // property reads are not.
  std::vector<std::string> Calls; // "StartUnit veloraServer.service replace", ...

  // The mutex is not recursive: a thread that holds this guard must not call Unit() or
  // TakeCalls(), which lock it again.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(FLock); }
  TStandInUnit Unit(const std::string& AName = "veloraServer.service") {
    const auto Guard = Lock();
    return Units[AName];
  }
  std::vector<std::string> TakeCalls() {
    const auto Guard = Lock();
    return std::exchange(Calls, {});
  }

  // The returned function keeps a pointer to this object, which must therefore outlive the control
  // that uses it. Each call makes a fresh socket pair: one end becomes the client's bus, the other
  // waits in FNewConnections until the server thread takes it up.
  p::TServiceBusConnector Connector() {
    return [this](sd_bus** ABus) {
      int Pair[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Pair) != 0) {
        return -errno;
      }
      {
        const auto Guard = Lock();
        FNewConnections.push_back(Pair[1]);
      }
      sd_bus* Bus = nullptr;
      int R = sd_bus_new(&Bus);
      if (R >= 0 && (R = sd_bus_set_fd(Bus, Pair[0], Pair[0])) >= 0 &&
          (R = sd_bus_start(Bus)) >= 0) {
        *ABus = Bus;
        return 0;
      }
      sd_bus_unref(Bus);
      return R;
    };
  }

private:
  struct TJob {
    std::string Path;
    std::string Unit;
    std::string Method;
    std::chrono::steady_clock::time_point Due;
  };

  // One round takes up new connections, handles the messages waiting on each, ends the jobs that
  // are due and then sleeps in poll. Handle() runs on this thread as well, because sd-bus calls it
  // from within sd_bus_process.
  void Run() {
    while (!FStop) {
      {
        const auto Guard = Lock();
        for (const int Handle : FNewConnections) {
          sd_bus* Bus = nullptr;
          sd_id128_t Id;
          sd_id128_randomize(&Id);
          sd_bus_new(&Bus);
          sd_bus_set_fd(Bus, Handle, Handle);
          // This end plays the server in the authentication handshake and needs an id for it.
          // Neither end is made a bus client, so no Hello is exchanged and no bus daemon stands
          // between them.
          sd_bus_set_server(Bus, 1, Id);
          // A fallback catches the given path and everything below it, so the manager object and
          // the unit objects all arrive at one handler.
          sd_bus_add_fallback(Bus, nullptr, ManagerPath, &TStandInManager::OnMessage, this);
          sd_bus_start(Bus);
          FBuses.push_back(Bus);
        }
        FNewConnections.clear();
      }
      for (auto It = FBuses.begin(); It != FBuses.end();) {
        int R = 0;
        // A call handles one step at a time, hence the loop until it returns 0. A negative result
        // means that the connection has ended, as when the client closes its side; the bus is then
        // dropped, and erase supplies the iterator to go on with.
        while ((R = sd_bus_process(*It, nullptr)) > 0) {
        }
        if (R < 0) {
          sd_bus_flush_close_unref(*It);
          It = FBuses.erase(It);
        } else {
          ++It;
        }
      }
      // Due jobs are copied out under the lock and ended after its release, because EndJob takes
      // the same lock.
      std::vector<TJob> Due;
      {
        const auto Guard = Lock();
        const auto Now = std::chrono::steady_clock::now();
        for (auto It = FJobs.begin(); It != FJobs.end();) {
          if (It->Due <= Now) {
            Due.push_back(*It);
            It = FJobs.erase(It);
          } else {
            ++It;
          }
        }
      }
      for (const TJob& Job : Due) {
        EndJob(Job);
      }
      // Each bus says itself which events it waits for, writing included when output is still
      // queued. The limit of 5 ms lets the loop notice FStop, new connections and due jobs even
      // when no socket stirs.
      std::vector<pollfd> Polls;
      for (sd_bus* Bus : FBuses) {
        Polls.push_back({sd_bus_get_fd(Bus), static_cast<short>(sd_bus_get_events(Bus)), 0});
      }
      ::poll(Polls.data(), Polls.size(), 5);
    }
  }

  // The signal goes to each connection, subscribed or not. The numeric id is 1 every time, so a
  // client can tell jobs apart only by their path. Call this on the server thread, since FBuses is
  // read without a lock.
  void Broadcast(const std::string& AJob, const std::string& AUnit, const std::string& AResult) {
    for (sd_bus* Bus : FBuses) {
      sd_bus_emit_signal(Bus, ManagerPath, ManagerInterface, "JobRemoved", "uoss", 1u, AJob.c_str(),
                         AUnit.c_str(), AResult.c_str());
    }
  }

  // The unit's new state is stored before the signal goes out, so a client that reads ActiveState
  // on JobRemoved finds the final one. With JobResult "failed" a start ends in "failed", whereas a
  // stop ends in "inactive" whatever the result.
  void EndJob(const TJob& AJob) {
    std::string Result;
    {
      const auto Guard = Lock();
      Result = JobResult;
      TStandInUnit& U = Units[AJob.Unit];
      if (AJob.Method == "StartUnit") {
        U.ActiveState = Result == "done" ? "active" : "failed";
      } else {
        U.ActiveState = "inactive";
      }
    }
    Broadcast(AJob.Path, AJob.Unit, Result);
  }

  static int OnMessage(sd_bus_message* AMessage, void* AUserData, sd_bus_error*) {
    return static_cast<TStandInManager*>(AUserData)->Handle(AMessage);
  }

  int ReplyProperty(sd_bus_message* AMessage) {
    const char* Interface = nullptr;
    const char* Property = nullptr;
    sd_bus_message_read(AMessage, "ss", &Interface, &Property);
    char* Name = nullptr;
    // Unit names are escaped in object paths: ".../unit/veloraServer_2eservice" decodes to
    // "veloraServer.service". The result is 0 when the prefix does not fit; on success the name is
    // allocated and has to be freed.
    if (sd_bus_path_decode(sd_bus_message_get_path(AMessage), "/org/freedesktop/systemd1/unit",
                           &Name) <= 0) {
      return sd_bus_reply_method_errorf(AMessage, "org.freedesktop.DBus.Error.UnknownObject",
                                        "no object");
    }
    const std::string UnitName = Name;
    std::free(Name);
    const auto Guard = Lock();
    const auto Found = Units.find(UnitName);
    if (Found == Units.end()) {
      return sd_bus_reply_method_errorf(AMessage, "org.freedesktop.DBus.Error.UnknownObject",
                                        "no object");
    }
    const TStandInUnit& U = Found->second;
    const std::string Key = Property;
    sd_bus_message* Reply = nullptr;
    sd_bus_message_new_method_return(AMessage, &Reply);
    const std::map<std::string, std::string> Strings = {{"LoadState", U.LoadState},
                                                        {"ActiveState", U.ActiveState},
                                                        {"UnitFileState", U.UnitFileState},
                                                        {"Description", U.Description},
                                                        {"User", U.User}};
    if (const auto S = Strings.find(Key); S != Strings.end()) {
      sd_bus_message_append(Reply, "v", "s", S->second.c_str());
    } else if (Key == "TimeoutStartUSec" || Key == "TimeoutStopUSec") {
      sd_bus_message_append(Reply, "v", "t",
                            Key == "TimeoutStartUSec" ? U.TimeoutStartUSec : U.TimeoutStopUSec);
    } else if (Key == "ExecStart") {
      // The value is an array of commands inside a variant, and the containers are closed from the
      // inside out. An empty ExecStart gives an empty array, not an error.
      sd_bus_message_open_container(Reply, 'v', "a(sasbttttuii)");
      sd_bus_message_open_container(Reply, 'a', "(sasbttttuii)");
      if (!U.ExecStart.empty()) {
        std::vector<char*> Argv;
        // The program's path goes out on its own and the rest as argv: from {"/opt/velora
        // 6/veloraServer", "veloraServer", "--pid-file", "/run/a b.pid"} the argv has three
        // entries, beginning with "veloraServer". Copy must live as long as Argv, which points
        // into it.
        std::vector<std::string> Copy(U.ExecStart.begin() + 1, U.ExecStart.end());
        for (std::string& A : Copy) {
          Argv.push_back(A.data());
        }
        Argv.push_back(nullptr);
        sd_bus_message_open_container(Reply, 'r', "sasbttttuii");
        sd_bus_message_append(Reply, "s", U.ExecStart[0].c_str());
        sd_bus_message_append_strv(Reply, Argv.data());
        sd_bus_message_append(Reply, "bttttuii", 0, std::uint64_t{0}, std::uint64_t{0},
                              std::uint64_t{0}, std::uint64_t{0}, 0u, 0, 0);
        sd_bus_message_close_container(Reply);
      }
      sd_bus_message_close_container(Reply);
      sd_bus_message_close_container(Reply);
    } else {
      sd_bus_message_unref(Reply);
      return sd_bus_reply_method_errorf(AMessage, "org.freedesktop.DBus.Error.UnknownProperty",
                                        "no property");
    }
    const int R = sd_bus_send(nullptr, Reply, nullptr);
    sd_bus_message_unref(Reply);
    return R;
  }

  // Property reads come first, since they are addressed to unit paths; everything else must be for
  // the manager object. A change is then read, recorded, refused if Refusal is set, and otherwise
  // applied to the unit.
  int Handle(sd_bus_message* AMessage) {
    if (sd_bus_message_is_method_call(AMessage, "org.freedesktop.DBus.Properties", "Get")) {
      return ReplyProperty(AMessage);
    }
    if (std::string(sd_bus_message_get_path(AMessage)) != ManagerPath ||
        !sd_bus_message_is_method_call(AMessage, ManagerInterface, nullptr)) {
      return 0;
    }
    const std::string Method = sd_bus_message_get_member(AMessage);
    if (Method == "Subscribe") {
      return sd_bus_reply_method_return(AMessage, "");
    }
    std::string Refused;
    std::string Call = Method;
    std::string UnitName;
    if (Method == "StartUnit" || Method == "StopUnit") {
      const char* Name = nullptr;
      const char* Mode = nullptr;
      sd_bus_message_read(AMessage, "ss", &Name, &Mode);
      UnitName = Name;
      Call += " " + UnitName + " " + Mode;
    } else if (Method != "Reload") {
      char** Files = nullptr;
      sd_bus_message_read_strv(AMessage, &Files);
      for (char** F = Files; F != nullptr && *F != nullptr; ++F) {
        Call += std::string(" ") + *F;
        UnitName = *F;
        std::free(*F);
      }
      std::free(Files);
      int Runtime = 0;
      sd_bus_message_read(AMessage, "b", &Runtime);
      if (Runtime != 0) {
        Call += " runtime";
      }
    }
    // Released by hand on each path below before the reply is made; EndJob would otherwise lock
    // the mutex a second time.
    auto Guard = Lock();
    Calls.push_back(Call);
    if (!Refusal.empty()) {
      const std::string Name = Refusal;
      Guard.unlock();
      return sd_bus_reply_method_errorf(AMessage, Name.c_str(), "refused");
    }
    if (Method == "Reload") {
      Guard.unlock();
      return sd_bus_reply_method_return(AMessage, "");
    }
    TStandInUnit& U = Units[UnitName];
    if (Method == "StartUnit" || Method == "StopUnit") {
      // Looks at UnitFileState, not at LoadState, so a unit can read as loaded and still be
      // refused here.
      if (Method == "StartUnit" && U.UnitFileState == "masked") {
        Guard.unlock();
        return sd_bus_reply_method_errorf(AMessage, "org.freedesktop.systemd1.UnitMasked",
                                          "masked");
      }
      // The state in between is set at once, and EndJob sets the final one. The job number goes up
      // with each job, so the first path ends in "/job/1" and the next in "/job/2".
      U.ActiveState = Method == "StartUnit" ? "activating" : "deactivating";
      const TJob Job{"/org/freedesktop/systemd1/job/" + std::to_string(++FJobNumber), UnitName,
                     Method, std::chrono::steady_clock::now() + JobTime};
      const bool Early = SignalBeforeReply;
      if (!JobNeverEnds && !Early) {
        FJobs.push_back(Job);
      }
      Guard.unlock();
      // Another client's job ends first: that is no end of ours.
      Broadcast("/org/freedesktop/systemd1/job/9999", UnitName, "done");
      // JobRemoved leaves before the reply that names the job, so the client sees the end of a
      // path it does not know yet and has to remember it.
      if (Early && !JobNeverEnds) {
        EndJob(Job);
      }
      return sd_bus_reply_method_return(AMessage, "o", Job.Path.c_str());
    }
    if (Method == "EnableUnitFiles") {
      U.UnitFileState = "enabled";
      Guard.unlock();
      return sd_bus_reply_method_return(AMessage, "ba(sss)", 1, 0);
    }
    // Unmasking leaves the unit "disabled", whichever mask it had, and a following enable or
    // disable goes on from there.
    if (Method == "DisableUnitFiles" || Method == "UnmaskUnitFiles") {
      U.UnitFileState = "disabled";
    } else if (Method == "MaskUnitFiles") {
      U.UnitFileState = "masked";
    }
    Guard.unlock();
    return sd_bus_reply_method_return(AMessage, "a(sss)", 0);
  }

  std::mutex FLock;
  std::vector<int> FNewConnections;
  std::vector<sd_bus*> FBuses; // the server thread's alone
  std::vector<TJob> FJobs;
  unsigned FJobNumber = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

class SystemdServiceControl : public ::testing::Test {
protected:
  // AGrace is the time allowed on top of the unit's own time-out when waiting for a job.
  std::shared_ptr<p::TServiceControl> Control(std::chrono::milliseconds AGrace = 5000ms) {
    p::TSystemdServiceOptions Options;
    Options.Connector = Manager.Connector();
    Options.Grace = AGrace;
    return p::CreateSystemdServiceControl(std::move(Options));
  }
  TTesselServiceManager Service(const char16_t* AName = u"veloraServerService",
                                std::chrono::milliseconds AGrace = 5000ms) {
    return TTesselServiceManager(AName, u"", Control(AGrace));
  }
  // AChange runs with the lock held and must not call Manager.Unit() or Manager.TakeCalls().
  void Set(const std::function<void(TStandInUnit&)>& AChange) {
    const auto Guard = Manager.Lock();
    AChange(Manager.Units["veloraServer.service"]);
  }
  template <class F> static std::uint32_t CodeOf(F&& ACall) {
    try {
      ACall();
    } catch (const ETesselServiceManagerError& E) {
      return E.ErrorCode();
    }
    return 0;
  }

  TStandInManager Manager;
};

// Three file states have a start type; the others, the runtime ones included, read unknown. The
// binary path is built from the program's path and the arguments after argv[0], with quotes around
// the parts that contain spaces.
TEST_F(SystemdServiceControl, TheUnitGivesTheConfigurationAndItsFileStateTheStartType) {
  Set([](TStandInUnit& U) {
    U.ExecStart = {"/opt/velora 6/veloraServer", "veloraServer", "--pid-file", "/run/a b.pid"};
  });
  const struct {
    const char* FileState;
    SST StartType;
  } Cases[] = {{"enabled", SST::sstAuto},
               {"disabled", SST::sstManual},
               {"masked", SST::sstDisabled},
               {"static", SST::sstUnknown},
               {"enabled-runtime", SST::sstUnknown},
               {"masked-runtime", SST::sstUnknown},
               {"indirect", SST::sstUnknown},
               {"", SST::sstUnknown}};
  for (const auto& C : Cases) {
    Set([&](TStandInUnit& U) { U.UnitFileState = C.FileState; });
    TTesselServiceManager M = Service();
    M.QueryService();
    EXPECT_EQ(M.StartType(), C.StartType) << C.FileState;
    EXPECT_EQ(M.DisplayName(), u"Velora timetable server");
    EXPECT_EQ(M.StartName(), u"velora");
    EXPECT_EQ(M.BinaryPath(), u"\"/opt/velora 6/veloraServer\" --pid-file \"/run/a b.pid\"");
    EXPECT_EQ(M.ServiceType(), TTesselServiceType::stWin32OwnProcess);
  }
}

// Several unit states fold into one status: "failed" counts as stopped and "reloading" as running.
TEST_F(SystemdServiceControl, TheActiveStateGivesTheStatus) {
  const struct {
    const char* ActiveState;
    SS Status;
  } Cases[] = {{"inactive", SS::ssStopped},        {"failed", SS::ssStopped},
               {"activating", SS::ssStartPending}, {"deactivating", SS::ssStopPending},
               {"active", SS::ssRunning},          {"reloading", SS::ssRunning},
               {"maintenance", SS::ssUnknown},     {"", SS::ssUnknown}};
  for (const auto& C : Cases) {
    Set([&](TStandInUnit& U) { U.ActiveState = C.ActiveState; });
    EXPECT_EQ(Service().GetCurrentStatus(), C.Status) << C.ActiveState;
  }
}

// "ghost" and "ghost.service" lead to the same unit, which reads as "not-found", while
// nowhere.service is no object at all and its reads get an error. All three must end in the same
// code. The empty call list shows that neither the start nor the change was passed on to the
// manager.
TEST_F(SystemdServiceControl, AUnitThatIsNotThereIs1060AndReadsUnknown) {
  for (const char16_t* Name : {u"ghost", u"ghost.service", u"nowhere.service"}) {
    TTesselServiceManager M = Service(Name);
    EXPECT_EQ(CodeOf([&] { M.QueryService(); }), p::ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(M.GetCurrentStatus(), SS::ssUnknown);
    EXPECT_EQ(CodeOf([&] { M.StartService(); }), p::ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(CodeOf([&] { M.ChangeStartType(SST::sstAuto); }), p::ERROR_SERVICE_DOES_NOT_EXIST);
  }
  EXPECT_TRUE(Manager.TakeCalls().empty());
}

TEST_F(SystemdServiceControl, StartAndStopWaitForTheirOwnJobToBeRemoved) {
  TTesselServiceManager M = Service();
  M.StartService(); // another job's end comes at once; ours 300 ms later
  EXPECT_EQ(Manager.Unit().ActiveState, "active");
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssRunning);
  M.StopService();
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssStopped);
  EXPECT_EQ(Manager.TakeCalls(),
            (std::vector<std::string>{"StartUnit veloraServer.service replace",
                                      "StopUnit veloraServer.service replace"}));
}

TEST_F(SystemdServiceControl, AJobThatEndsBeforeItsAnswerIsNotMissed) {
  {
    const auto Guard = Manager.Lock();
    Manager.SignalBeforeReply = true;
  }
  // A missed signal would cost 3 s of time-out and 5 s of grace, so the bound of 2 s below tells
  // the two outcomes apart.
  Set([](TStandInUnit& U) { U.TimeoutStartUSec = 3'000'000; });
  const auto Begin = std::chrono::steady_clock::now();
  TTesselServiceManager M = Service();
  M.StartService();
  EXPECT_LT(std::chrono::steady_clock::now() - Begin, 2s);
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssRunning);
}

TEST_F(SystemdServiceControl, AJobThatNeverEndsIsWaitedForTheUnitsTimeOutAndTheGrace) {
  {
    const auto Guard = Manager.Lock();
    Manager.JobNeverEnds = true;
  }
  // The start waits 300 ms and 200 ms of grace, at least 500 ms; the stop 200 ms and 200 ms, at
  // least 400 ms. Running out of time raises nothing: the status shows that the job is still
  // pending.
  Set([](TStandInUnit& U) {
    U.TimeoutStartUSec = 300'000;
    U.TimeoutStopUSec = 200'000;
  });
  TTesselServiceManager M = Service(u"veloraServerService", 200ms);
  auto Begin = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(M.StartService());
  auto Took = std::chrono::steady_clock::now() - Begin;
  EXPECT_GE(Took, 500ms);
  EXPECT_LT(Took, 3s);
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssStartPending);

  // The start's job never ended, so the state is set by hand to give the stop a running unit.
  Set([](TStandInUnit& U) { U.ActiveState = "active"; });
  Begin = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(M.StopService());
  Took = std::chrono::steady_clock::now() - Begin;
  EXPECT_GE(Took, 400ms);
  EXPECT_LT(Took, 3s);
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssStopPending);
}

TEST_F(SystemdServiceControl, AFailedStartIsNoErrorTheStatusTellsIt) {
  {
    const auto Guard = Manager.Lock();
    Manager.JobResult = "failed";
  }
  TTesselServiceManager M = Service();
  EXPECT_NO_THROW(M.StartService());
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssStopped);
  EXPECT_EQ(Manager.Unit().ActiveState, "failed");
  // A failed unit is stopped: stopping it is refused as for any stopped service.
  EXPECT_EQ(CodeOf([&] { M.StopService(); }), p::ERROR_SERVICE_NOT_ACTIVE);
}

TEST_F(SystemdServiceControl, StartingWhatRunsOrAMaskedUnitAndStoppingWhatIsStoppedAreRefused) {
  TTesselServiceManager M = Service();
  EXPECT_EQ(CodeOf([&] { M.StopService(); }), p::ERROR_SERVICE_NOT_ACTIVE);
  Set([](TStandInUnit& U) { U.ActiveState = "active"; });
  EXPECT_EQ(CodeOf([&] { M.StartService(); }), p::ERROR_SERVICE_ALREADY_RUNNING);
  Set([](TStandInUnit& U) {
    U.ActiveState = "inactive";
    U.UnitFileState = "masked";
    U.LoadState = "masked";
  });
  EXPECT_EQ(CodeOf([&] { M.StartService(); }), p::ERROR_SERVICE_DISABLED);
  // The manager's own refusal of a masked unit means the same.
  Set([](TStandInUnit& U) { U.LoadState = "loaded"; });
  EXPECT_EQ(CodeOf([&] { M.StartService(); }), p::ERROR_SERVICE_DISABLED);
}

TEST_F(SystemdServiceControl, EveryRefusalForWantOfRightsIsAccessDenied) {
  for (const char* Refusal : {"org.freedesktop.DBus.Error.AccessDenied",
                              "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                              "org.freedesktop.DBus.Error.AuthFailed"}) {
    {
      const auto Guard = Manager.Lock();
      Manager.Refusal = Refusal;
    }
    // The round before left the unit "active", and starting a running unit is refused with a code
    // of its own. For the same reason the unit is made active again before the stop.
    Set([](TStandInUnit& U) {
      U.ActiveState = "inactive";
      U.UnitFileState = "disabled";
    });
    TTesselServiceManager M = Service();
    EXPECT_EQ(CodeOf([&] { M.StartService(); }), p::ERROR_ACCESS_DENIED) << Refusal;
    EXPECT_EQ(CodeOf([&] { M.ChangeStartType(SST::sstAuto); }), p::ERROR_ACCESS_DENIED) << Refusal;
    EXPECT_EQ(M.StartType(), SST::sstUnknown);
    Set([](TStandInUnit& U) { U.ActiveState = "active"; });
    EXPECT_EQ(CodeOf([&] { M.StopService(); }), p::ERROR_ACCESS_DENIED) << Refusal;
    // Reading needs no rights.
    EXPECT_EQ(M.GetCurrentStatus(), SS::ssRunning);
  }
  {
    const auto Guard = Manager.Lock();
    Manager.Refusal = "org.freedesktop.DBus.Error.FileNotFound";
  }
  Set([](TStandInUnit& U) { U.UnitFileState = "disabled"; });
  // A unit file that is not there is a service that is not there.
  EXPECT_EQ(CodeOf([&] { Service().ChangeStartType(SST::sstAuto); }),
            p::ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(SystemdServiceControl, StartTypesAreSetThroughTheUnitFilesAndAReload) {
  const struct {
    const char* From;
    SST To;
    std::vector<std::string> Calls;
    const char* After;
  } Cases[] = {
      {"disabled", SST::sstAuto, {"EnableUnitFiles veloraServer.service", "Reload"}, "enabled"},
      {"masked",
       SST::sstAuto,
       {"UnmaskUnitFiles veloraServer.service", "EnableUnitFiles veloraServer.service", "Reload"},
       "enabled"},
      {"enabled", SST::sstManual, {"DisableUnitFiles veloraServer.service", "Reload"}, "disabled"},
      {"masked",
       SST::sstManual,
       {"UnmaskUnitFiles veloraServer.service", "DisableUnitFiles veloraServer.service", "Reload"},
       "disabled"},
      {"enabled", SST::sstDisabled, {"MaskUnitFiles veloraServer.service", "Reload"}, "masked"},
      // A mask until the next boot is taken away where it was made.
      {"masked-runtime",
       SST::sstManual,
       {"UnmaskUnitFiles veloraServer.service runtime", "DisableUnitFiles veloraServer.service",
        "Reload"},
       "disabled"},
      {"static", SST::sstAuto, {"EnableUnitFiles veloraServer.service", "Reload"}, "enabled"},
      // What is set already asks for nothing.
      {"enabled", SST::sstAuto, {}, "enabled"},
      {"disabled", SST::sstManual, {}, "disabled"},
      {"masked", SST::sstDisabled, {}, "masked"},
  };
  for (const auto& C : Cases) {
    Set([&](TStandInUnit& U) { U.UnitFileState = C.From; });
    Manager.TakeCalls();
    TTesselServiceManager M = Service();
    M.ChangeStartType(C.To);
    EXPECT_EQ(M.StartType(), C.To);
    EXPECT_EQ(Manager.TakeCalls(), C.Calls) << C.From << " " << static_cast<int>(C.To);
    EXPECT_EQ(Manager.Unit().UnitFileState, C.After);
  }
}

// All of these are turned down before any change reaches the manager, as the empty call list
// shows.
TEST_F(SystemdServiceControl, BootAndSystemStartsCreationAndDeletionDoNotExistHere) {
  TTesselServiceManager M = Service();
  EXPECT_EQ(CodeOf([&] { M.ChangeStartType(SST::sstBoot); }), p::ERROR_NOT_SUPPORTED);
  EXPECT_EQ(CodeOf([&] { M.ChangeStartType(SST::sstSystem); }), p::ERROR_NOT_SUPPORTED);
  EXPECT_EQ(CodeOf([&] {
              M.CreateService(TTesselServiceType::stWin32OwnProcess, SST::sstManual,
                              TTesselServiceErrorControl::secErrorNormal, u"x", u"/bin/x", u"", u"",
                              u"");
            }),
            p::ERROR_NOT_SUPPORTED);
  EXPECT_EQ(CodeOf([&] { M.DeleteService(); }), p::ERROR_NOT_SUPPORTED);
  EXPECT_TRUE(Manager.TakeCalls().empty());
}

// The connector fails before there is any bus to talk to. A query then raises 1722 with the German
// system text, while GetCurrentStatus raises nothing and reads unknown.
TEST(SystemdServiceConnection, AManagerThatCannotBeReachedIsTheServerUnavailable) {
  p::TSystemdServiceOptions Options;
  Options.Connector = [](sd_bus**) {
    return -ECONNREFUSED;
  };
  TTesselServiceManager M(u"veloraServerService", u"",
                          p::CreateSystemdServiceControl(std::move(Options)));
  try {
    M.QueryService();
    FAIL();
  } catch (const ETesselServiceManagerError& E) {
    EXPECT_EQ(E.ErrorCode(), p::RPC_S_SERVER_UNAVAILABLE);
    EXPECT_EQ(E.Message(), u"Systemfehler (Fehlercode: 1722).\r\nDer RPC-Server ist nicht "
                           u"verf\u00FCgbar");
  }
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssUnknown);
}

// A name that already has a unit suffix is kept and a plain one gets ".service"; with the default
// options veloraServerService becomes veloraServer.service.
TEST(SystemdServiceConnection, ServiceNamesMapOntoUnits) {
  const p::TSystemdServiceOptions Options;
  EXPECT_EQ(p::ServiceUnitName(Options, "veloraServerService"), "veloraServer.service");
  EXPECT_EQ(p::ServiceUnitName(Options, "cron"), "cron.service");
  EXPECT_EQ(p::ServiceUnitName(Options, "cron.service"), "cron.service");
  EXPECT_EQ(p::ServiceUnitName(Options, "dbus.socket"), "dbus.socket");
}

} // namespace
} // namespace velora
