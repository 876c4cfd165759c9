// The service controller over the fake manager: the value tables, the status
// texts, the fields each operation fills, the wait after a start or stop,
// and the errors it raises; the switches that choose the manager.
#include "control/TesselServiceCtrl.h"

#include "platform/ServiceControlFake.h"
#include "platform/ServiceControlPidFile.h"
#include "platform/Win32Errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>

namespace velora {
namespace {

namespace p = platform;
using Op = p::TFakeServiceControl::TOperation;
using SST = TTesselServiceStartType;
using SS = TTesselServiceStatus;

// The fake takes narrow names, the manager UTF-16 ones; this must stay the same service as the
// default argument of Manager() below.
constexpr const char* Name = "veloraServerService";

// Each row is checked both ways, so two values sharing a number would fail on the way back. The
// states are checked in the reading direction alone.
TEST(ServiceValueTables, EveryValueWritesItsWindowsNumberAndReadsBack) {
  const struct {
    TTesselServiceType Type;
    std::uint32_t Value;
  } Types[] = {{TTesselServiceType::stFileSystemDriver, 2},
               {TTesselServiceType::stKernelDriver, 1},
               {TTesselServiceType::stWin32OwnProcess, 0x10},
               {TTesselServiceType::stWIN32ShareProcess, 0x20}};
  for (const auto& C : Types) {
    EXPECT_EQ(ServiceTypeToWin32(C.Type), C.Value);
    EXPECT_EQ(ServiceTypeFromWin32(C.Value), C.Type) << C.Value;
  }
  const struct {
    SST Type;
    std::uint32_t Value;
  } StartTypes[] = {{SST::sstBoot, 0},
                    {SST::sstSystem, 1},
                    {SST::sstAuto, 2},
                    {SST::sstManual, 3},
                    {SST::sstDisabled, 4}};
  for (const auto& C : StartTypes) {
    EXPECT_EQ(ServiceStartTypeToWin32(C.Type), C.Value);
    EXPECT_EQ(ServiceStartTypeFromWin32(C.Value), C.Type) << C.Value;
  }
  const struct {
    TTesselServiceErrorControl Control;
    std::uint32_t Value;
  } Controls[] = {{TTesselServiceErrorControl::secErrorIgnore, 0},
                  {TTesselServiceErrorControl::secErrorNormal, 1},
                  {TTesselServiceErrorControl::secErrorSevere, 2},
                  {TTesselServiceErrorControl::secErrorCritical, 3}};
  for (const auto& C : Controls) {
    EXPECT_EQ(ServiceErrorControlToWin32(C.Control), C.Value);
    EXPECT_EQ(ServiceErrorControlFromWin32(C.Value), C.Control) << C.Value;
  }
  // The states 1 to 7 in the order of the enumeration.
  const SS States[] = {SS::ssStopped,         SS::ssStartPending, SS::ssStopPending, SS::ssRunning,
                       SS::ssContinuePending, SS::ssPausePending, SS::ssPaused};
  // State numbers start at 1 and the array at 0: 1 finds ssStopped, 4 ssRunning and 7 ssPaused.
  for (std::uint32_t State = 1; State <= 7; ++State) {
    EXPECT_EQ(ServiceStatusFromWin32(State), States[State - 1]) << State;
  }
}

// Writing and reading do not undo each other for unknown values: sstUnknown writes 0, but 0 reads
// back as sstBoot, and for the error control as secErrorIgnore. Whoever writes a value must
// therefore rule out unknown first, as ChangeStartType does.
TEST(ServiceValueTables, UnknownValuesWriteZeroAndNumbersOutsideTheTableReadUnknown) {
  EXPECT_EQ(ServiceTypeToWin32(TTesselServiceType::stUnknown), 0u);
  EXPECT_EQ(ServiceStartTypeToWin32(SST::sstUnknown), 0u);
  EXPECT_EQ(ServiceErrorControlToWin32(TTesselServiceErrorControl::secUnknown), 0u);
  constexpr std::uint32_t Max = std::numeric_limits<std::uint32_t>::max();
  // An own-process service that may interact with the desktop is no type of the table.
  for (const std::uint32_t Value : {0u, 3u, 0x30u, 0x110u, 0x120u, 0x100u, Max}) {
    // The number must match as a whole, not bit by bit: 3 is 1 and 2 together, 0x30 is 0x10 and
    // 0x20, 0x110 is 0x10 with the interactive flag 0x100, and none of them is taken for one of
    // its parts.
    EXPECT_EQ(ServiceTypeFromWin32(Value), TTesselServiceType::stUnknown) << Value;
  }
  // The first number past each table is tried along with farther ones: 5 after sstDisabled, then 4
  // after secErrorCritical, and for the states 0 and 8 on either side of 1 to 7.
  for (const std::uint32_t Value : {5u, 6u, Max}) {
    EXPECT_EQ(ServiceStartTypeFromWin32(Value), SST::sstUnknown) << Value;
  }
  for (const std::uint32_t Value : {4u, 0x10u, Max}) {
    EXPECT_EQ(ServiceErrorControlFromWin32(Value), TTesselServiceErrorControl::secUnknown) << Value;
  }
  for (const std::uint32_t Value : {0u, 8u, 0x10u, Max}) {
    EXPECT_EQ(ServiceStatusFromWin32(Value), SS::ssUnknown) << Value;
  }
}

TEST(ServiceValueTables, EveryStatusHasItsText) {
  const struct {
    SS Status;
    const char16_t* Text;
  } Cases[] = {{SS::ssUnknown, u"Unbekannt"},
               {SS::ssStopped, u"Dienst wird nicht ausgef\u00FChrt"},
               {SS::ssStartPending, u"Dienst wird gestartet"},
               {SS::ssStopPending, u"Dienst wird angehalten"},
               {SS::ssRunning, u"Dienst wird ausgef\u00FChrt"},
               {SS::ssContinuePending, u"Fortsetzung des Dienstes ist ausgesetzt"},
               {SS::ssPausePending, u"Anhalten des Dienstes ist ausgesetzt"},
               {SS::ssPaused, u"Dienst pausiert"}};
  for (const auto& C : Cases) {
    EXPECT_EQ(TTesselServiceManager::StatusMessage(C.Status), C.Text) << static_cast<int>(C.Status);
  }
}

// The managers a test makes share a single fake, so what one changes another can read, and the
// fake's records of calls, pauses and the last password show what reached it. Each test gets a new
// fixture and with it a new fake.
class ServiceManager : public ::testing::Test {
protected:
  // Control is initialised at its declaration, so it exists before this body runs, although it is
  // declared further down.
  ServiceManager() { Control->AddService(Name); }

  TTesselServiceManager Manager(const char16_t* AName = u"veloraServerService") {
    return TTesselServiceManager(AName, u"", Control);
  }
  // The code of the error the call raises; 0 when it raises none.
  template <class F> static std::uint32_t CodeOf(F&& ACall) {
    try {
      ACall();
    } catch (const ETesselServiceManagerError& E) {
      return E.ErrorCode();
    }
    return 0;
  }

  std::shared_ptr<p::TFakeServiceControl> Control = std::make_shared<p::TFakeServiceControl>();
};

// The constructor stores the names without asking the manager: no call is recorded, and even the
// foreign machine name "host" raises nothing yet.
TEST_F(ServiceManager, StartsWithTheNamesAndNothingElse) {
  const TTesselServiceManager M(u"svc", u"host", Control);
  EXPECT_EQ(M.ServiceName(), u"svc");
  EXPECT_EQ(M.MachineName(), u"host");
  EXPECT_EQ(M.BinaryPath(), u"");
  EXPECT_EQ(M.DisplayName(), u"");
  EXPECT_EQ(M.LoadOrderGroup(), u"");
  EXPECT_EQ(M.StartName(), u"");
  EXPECT_EQ(M.ServiceType(), TTesselServiceType::stUnknown);
  EXPECT_EQ(M.StartType(), SST::sstUnknown);
  EXPECT_EQ(M.ErrorControl(), TTesselServiceErrorControl::secUnknown);
  EXPECT_TRUE(Control->Calls().empty());
}

TEST_F(ServiceManager, QueryServiceFillsTheFieldsFromTheConfiguration) {
  p::TServiceConfig Config;
  Config.ServiceType = p::SERVICE_WIN32_OWN_PROCESS | p::SERVICE_INTERACTIVE_PROCESS;
  Config.StartType = p::SERVICE_AUTO_START;
  Config.ErrorControl = p::SERVICE_ERROR_SEVERE;
  Config.BinaryPath = "\"/opt/velora 6/veloraServer\" --pid-file x";
  // The configuration is UTF-8: the bytes C3 A4 at the end of the display name must come back as
  // the single character U+00E4.
  Config.DisplayName = "Velora Server Service \xC3\xA4";
  Config.LoadOrderGroup = "group";
  Config.StartName = "velora";
  Control->AddService(Name, Config);
  TTesselServiceManager M = Manager();
  M.QueryService();
  EXPECT_EQ(M.BinaryPath(), u"\"/opt/velora 6/veloraServer\" --pid-file x");
  EXPECT_EQ(M.DisplayName(), u"Velora Server Service \u00E4");
  EXPECT_EQ(M.LoadOrderGroup(), u"group");
  EXPECT_EQ(M.StartName(), u"velora");
  EXPECT_EQ(M.ServiceType(), TTesselServiceType::stUnknown); // the interactive flag
  EXPECT_EQ(M.StartType(), SST::sstAuto);
  EXPECT_EQ(M.ErrorControl(), TTesselServiceErrorControl::secErrorSevere);
}

// The same absence is an error for QueryService but a plain ssUnknown for GetCurrentStatus, so a
// caller that merely shows the state needs no handler for it.
TEST_F(ServiceManager, AMissingServiceRaises1060OnQueryAndReadsUnknownWithoutRaising) {
  TTesselServiceManager M = Manager(u"noSuchService");
  EXPECT_EQ(CodeOf([&] { M.QueryService(); }), p::ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssUnknown);
  try {
    M.QueryService();
    FAIL();
  } catch (const ETesselServiceManagerError& E) {
    EXPECT_EQ(E.Message(), u"Systemfehler (Fehlercode: 1060).\r\nDer angegebene Dienst ist kein "
                           u"installierter Dienst");
    EXPECT_EQ(E.ClassName(), "ETesselServiceManagerError");
  }
}

// The fake is made to fail each operation in turn, and the code it sets must arrive unchanged in
// the exception.
TEST_F(ServiceManager, EveryRefusedOperationRaisesTheManagersCode) {
  const struct {
    Op Operation;
    std::function<void(TTesselServiceManager&)> Call;
  } Cases[] = {
      {Op::opQueryConfig,
       [](TTesselServiceManager& M) {
         M.QueryService();
       }},
      {Op::opStart,
       [](TTesselServiceManager& M) {
         M.StartService();
       }},
      {Op::opStop,
       [](TTesselServiceManager& M) {
         M.StopService();
       }},
      {Op::opChangeStartType,
       [](TTesselServiceManager& M) {
         M.ChangeStartType(SST::sstAuto);
       }},
      {Op::opCreate,
       [](TTesselServiceManager& M) {
         M.CreateService(TTesselServiceType::stWin32OwnProcess, SST::sstManual,
                         TTesselServiceErrorControl::secErrorNormal, u"", u"", u"", u"", u"");
       }},
      {Op::opDelete,
       [](TTesselServiceManager& M) {
         M.DeleteService();
       }},
  };
  for (const auto& C : Cases) {
    Control->SetState(Name, p::SERVICE_RUNNING); // so that a stop is possible
    Control->FailWith(C.Operation, p::ERROR_ACCESS_DENIED, true);
    TTesselServiceManager M = Manager(u"veloraServerService");
    EXPECT_EQ(CodeOf([&] { C.Call(M); }), p::ERROR_ACCESS_DENIED) << Control->Calls().back();
  }
  // A start also raises when the status read after it fails.
  Control->SetState(Name, p::SERVICE_STOPPED);
  // A stop differs: with the same failed read it returns normally, as the test of the stop's wait
  // checks.
  Control->FailWith(Op::opQueryStatus, p::ERROR_INVALID_HANDLE, true);
  TTesselServiceManager M = Manager();
  EXPECT_EQ(CodeOf([&] { M.StartService(); }), p::ERROR_INVALID_HANDLE);
}

// Unknown would be written as 0, the number of a boot start, so the request has to end before the
// manager is asked.
TEST_F(ServiceManager, ChangeStartTypeToUnknownAsksNobody) {
  TTesselServiceManager M = Manager();
  M.ChangeStartType(SST::sstUnknown);
  EXPECT_TRUE(Control->Calls().empty());
  M.ChangeStartType(SST::sstDisabled);
  EXPECT_EQ(M.StartType(), SST::sstDisabled);
  EXPECT_EQ(Control->Calls(), std::vector<std::string>{"ChangeStartType veloraServerService 4"});
  // A refused change leaves the start type as it was.
  Control->FailWith(Op::opChangeStartType, p::ERROR_ACCESS_DENIED);
  EXPECT_EQ(CodeOf([&] { M.ChangeStartType(SST::sstAuto); }), p::ERROR_ACCESS_DENIED);
  // The field is taken over after the manager has agreed, so it still shows the last start type
  // that took effect.
  EXPECT_EQ(M.StartType(), SST::sstDisabled);
}

// After a successful create the fields hold the arguments, without a query in between. The
// password is checked at the fake, to which it must come through unchanged.
TEST_F(ServiceManager, CreateServiceTakesTheArgumentsAndPassesThePasswordOn) {
  TTesselServiceManager M = Manager(u"newService");
  M.CreateService(TTesselServiceType::stWin32OwnProcess, SST::sstAuto,
                  TTesselServiceErrorControl::secErrorCritical, u"Neu", u"/bin/neu", u"", u"velora",
                  u"Geheim");
  EXPECT_EQ(M.StartType(), SST::sstAuto);
  EXPECT_EQ(M.DisplayName(), u"Neu");
  EXPECT_EQ(M.BinaryPath(), u"/bin/neu");
  EXPECT_EQ(M.ErrorControl(), TTesselServiceErrorControl::secErrorCritical);
  EXPECT_EQ(Control->LastPassword(), "Geheim");
  // The fake holds Windows numbers, so this also checks that each enumeration was translated on
  // its way there.
  const p::TServiceConfig Stored = Control->Service("newService").Config;
  EXPECT_EQ(Stored.StartType, p::SERVICE_AUTO_START);
  EXPECT_EQ(Stored.ServiceType, p::SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(Stored.ErrorControl, p::SERVICE_ERROR_CRITICAL);
  // What it created reads back the same.
  TTesselServiceManager Again = Manager(u"newService");
  // This second manager starts out empty, so its values can come from nowhere but the stored
  // configuration.
  Again.QueryService();
  EXPECT_EQ(Again.StartType(), SST::sstAuto);
  EXPECT_EQ(Again.StartName(), u"velora");
}

TEST_F(ServiceManager, DeleteServiceEmptiesEverythingButTheNames) {
  TTesselServiceManager M(u"veloraServerService", u"", Control);
  M.QueryService();
  // Makes sure that the fields were filled; otherwise the checks for empty ones after the deletion
  // would hold without it having done anything.
  ASSERT_EQ(M.StartType(), SST::sstManual);
  M.DeleteService();
  EXPECT_FALSE(Control->HasService(Name));
  EXPECT_EQ(M.ServiceName(), u"veloraServerService");
  EXPECT_EQ(M.DisplayName(), u"");
  EXPECT_EQ(M.BinaryPath(), u"");
  EXPECT_EQ(M.StartName(), u"");
  EXPECT_EQ(M.StartType(), SST::sstUnknown);
  EXPECT_EQ(M.ServiceType(), TTesselServiceType::stUnknown);
  EXPECT_EQ(M.ErrorControl(), TTesselServiceErrorControl::secUnknown);
}

// The fake does hold a service of this name, so it is the machine name alone that is refused.
// GetCurrentStatus turns this error into unknown too.
TEST_F(ServiceManager, AnotherMachineIsNotServed) {
  TTesselServiceManager M(u"veloraServerService", u"server2", Control);
  EXPECT_EQ(CodeOf([&] { M.QueryService(); }), p::ERROR_NOT_SUPPORTED);
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssUnknown);
}

// The fake, with the status read of a given number failing.
class TFailingRead final : public p::TServiceControl {
public:
  // AFailingRead counts from 1. With 0 every read goes through, since FReads is already 1 at the
  // first comparison.
  TFailingRead(std::shared_ptr<p::TFakeServiceControl> AFake, int AFailingRead)
      : FFake(std::move(AFake)), FFailingRead(AFailingRead) {}
  bool QueryConfig(const std::string& M, const std::string& S, p::TServiceConfig& C) override {
    return FFake->QueryConfig(M, S, C);
  }
  bool QueryStatus(const std::string& M, const std::string& S, p::TServiceStatus& St) override {
    // A read that fails here does not reach the fake and uses up none of its scripted reads. The
    // reason is left as the last error, where the code belonging to a false result is looked up.
    if (++FReads == FFailingRead) {
      p::SetLastError(p::ERROR_INVALID_HANDLE);
      return false;
    }
    return FFake->QueryStatus(M, S, St);
  }
  bool Start(const std::string& M, const std::string& S) override { return FFake->Start(M, S); }
  bool Stop(const std::string& M, const std::string& S) override { return FFake->Stop(M, S); }
  bool ChangeStartType(const std::string& M, const std::string& S, std::uint32_t T) override {
    return FFake->ChangeStartType(M, S, T);
  }
  bool Create(const std::string& M, const std::string& S, const p::TServiceConfig& C,
              const std::string& P) override {
    return FFake->Create(M, S, C, P);
  }
  bool Delete(const std::string& M, const std::string& S) override { return FFake->Delete(M, S); }
  // Pauses are passed on as well, so the fake's Sleeps() shows them although the manager was given
  // this wrapper.
  void Sleep(std::uint32_t AMilliseconds) override { FFake->Sleep(AMilliseconds); }

private:
  std::shared_ptr<p::TFakeServiceControl> FFake;
  int FFailingRead;
  int FReads = 0;
};

// The wait after a start: the status reads, the pauses between them and where it ends.
TEST_F(ServiceManager, TheStartWaitEndsAtTheStateAFailedReadOrNoProgress) {
  using S = p::TServiceStatus;
  // A status is written as state, check point and wait hint in milliseconds. In "pending with
  // progress" the first read pauses 200 ms, the second has a higher check point and pauses 300 ms,
  // and the third finds the service running. In the next case the check point is still 3 on the
  // second read, so the wait gives up after its one pause of 100 ms. A failed second read ends the
  // wait without an error, unlike a failed first one.
  const struct {
    const char* Case;
    std::vector<S> Reads;  // the status reads after the start, in order
    std::uint32_t Started; // the state once the script is used up
    int FailingRead;       // the read (counted from 1) that fails; 0: none
    std::vector<std::uint32_t> Sleeps;
    SS Final;
  } Cases[] = {
      {"running at once", {}, p::SERVICE_RUNNING, 0, {}, SS::ssRunning},
      {"pending with progress",
       {{p::SERVICE_START_PENDING, 1, 200}, {p::SERVICE_START_PENDING, 2, 300}},
       p::SERVICE_RUNNING,
       0,
       {200, 300},
       SS::ssRunning},
      {"no progress within the hint",
       {{p::SERVICE_START_PENDING, 3, 100}, {p::SERVICE_START_PENDING, 3, 100}},
       p::SERVICE_RUNNING,
       0,
       {100},
       SS::ssStartPending},
      // Stopped at once after the start, check point 0: the round that sees it ends.
      {"stopped at once",
       {{p::SERVICE_START_PENDING, 1, 50}},
       p::SERVICE_STOPPED,
       0,
       {50},
       SS::ssStopped},
      {"a failed read",
       {{p::SERVICE_START_PENDING, 1, 70}, {p::SERVICE_START_PENDING, 2, 80}},
       p::SERVICE_RUNNING,
       2,
       {70},
       SS::ssStartPending},
  };
  for (const auto& C : Cases) {
    Control->AddService(Name);
    // Once the scripted reads are used up the service shows this state, which is how a wait comes
    // to see it running or stopped.
    Control->SetStartedState(Name, C.Started);
    // The scripted reads the wait did not use show in the status read after it.
    std::vector<S> Reads = C.Reads;
    // GetCurrentStatus takes one more read after the wait. In "no progress within the hint" the
    // wait uses up both entries, so without this copy of the last one the final status would read
    // running instead of pending.
    if (!Reads.empty() && C.Final == SS::ssStartPending) {
      Reads.push_back(Reads.back());
    }
    Control->ScriptReads(Name, Reads);
    // Takes away the pauses of the previous case, which would otherwise show in Sleeps() again.
    Control->ClearCalls();
    TTesselServiceManager M(u"veloraServerService", u"",
                            std::make_shared<TFailingRead>(Control, C.FailingRead));
    EXPECT_NO_THROW(M.StartService()) << C.Case;
    EXPECT_EQ(Control->Sleeps(), C.Sleeps) << C.Case;
    EXPECT_EQ(M.GetCurrentStatus(), C.Final) << C.Case;
  }
}

TEST_F(ServiceManager, AWaitIsBoundedWhateverTheManagerReports) {
  // Progress every time, with a wait hint far beyond any bound.
  std::vector<p::TServiceStatus> Reads;
  // Ten hints of 60000 ms ask for 600000 ms in all. The check point rises with each read, so a
  // lack of progress cannot be what ends the wait.
  for (std::uint32_t I = 1; I <= 10; ++I) {
    Reads.push_back({p::SERVICE_START_PENDING, I, 60000});
  }
  Control->ScriptReads(Name, Reads);
  Manager().StartService();
  std::uint64_t Slept = 0;
  for (const std::uint32_t Pause : Control->Sleeps()) {
    Slept += Pause;
  }
  // Equality, not just an upper limit: the pauses use up the whole bound and do not run past it.
  EXPECT_EQ(Slept, TTesselServiceManager::MaxWaitMilliseconds);
}

TEST_F(ServiceManager, AStopWaitsUntilStoppedAndAFailedFirstReadEndsItWithoutWaiting) {
  Control->SetState(Name, p::SERVICE_RUNNING);
  // One pending read gives one pause of 100 ms; after it the fake reports the service as stopped.
  Control->ScriptReads(Name, {{p::SERVICE_STOP_PENDING, 1, 100}});
  TTesselServiceManager M = Manager();
  M.StopService();
  EXPECT_EQ(Control->Sleeps(), std::vector<std::uint32_t>{100});
  EXPECT_EQ(M.GetCurrentStatus(), SS::ssStopped);

  Control->SetState(Name, p::SERVICE_RUNNING);
  Control->ClearCalls();
  // The stop itself goes through; what fails is the first read of its wait, which then ends with
  // neither a pause nor an error.
  Control->FailWith(Op::opQueryStatus, p::ERROR_INVALID_HANDLE, true);
  EXPECT_NO_THROW(M.StopService());
  EXPECT_TRUE(Control->Sleeps().empty());
  // Starting what runs and stopping what is stopped are the manager's errors.
  Control->SetState(Name, p::SERVICE_RUNNING);
  EXPECT_EQ(CodeOf([&] { M.StartService(); }), p::ERROR_SERVICE_ALREADY_RUNNING);
  Control->SetState(Name, p::SERVICE_STOPPED);
  EXPECT_EQ(CodeOf([&] { M.StopService(); }), p::ERROR_SERVICE_NOT_ACTIVE);
}

// --- Choosing the manager --------------------------------------------------------------------

TEST(ServiceControlArguments, TheSwitchesAreTakenAndTheRestKeptInOrder) {
  // An unknown switch such as "-x" is no error but goes to Rest with the plain arguments. A switch
  // at the end without its value and one with an empty value are both reported by name in
  // BadArgument.
  const struct {
    std::vector<std::string_view> Arguments;
    bool UserManager;
    std::string PidFile;
    std::string ServerProgram;
    std::vector<std::string> Rest;
    std::string Bad;
  } Cases[] = {
      {{}, false, "", "", {}, ""},
      {{"--user-manager"}, true, "", "", {}, ""},
      {{"-x", "--pid-file", "run/a.pid", "y", "--server-program", "/bin/s"},
       false,
       "run/a.pid",
       "/bin/s",
       {"-x", "y"},
       ""},
      {{"--pid-file"}, false, "", "", {}, "--pid-file"},
      {{"--server-program", ""}, false, "", "", {}, "--server-program"},
      // A value is taken as it is, even one that looks like a switch.
      {{"--pid-file", "--user-manager"}, false, "--user-manager", "", {}, ""},
  };
  for (const auto& C : Cases) {
    const TServiceControlArguments A = ParseServiceControlArguments(C.Arguments);
    EXPECT_EQ(A.UserManager, C.UserManager);
    EXPECT_EQ(A.PidFile, C.PidFile);
    EXPECT_EQ(A.ServerProgram, C.ServerProgram);
    EXPECT_EQ(A.Rest, C.Rest);
    EXPECT_EQ(A.BadArgument, C.Bad);
  }
}

TEST(ServiceControlArguments, APidFileChoosesItsManagerWithAbsolutePathsAndTheServerBesideUs) {
  TServiceControlArguments A;
  // A relative path with a detour: it must come out as the current directory followed by
  // "run/veloraServer.pid", with the ".." resolved.
  A.PidFile = "run/../run/veloraServer.pid";
  // No server program is given, so it is looked for beside the program named here, in
  // /opt/velora/bin.
  const auto Control = CreateServiceControl(A, "/opt/velora/bin/veloraServerControl");
  p::TServiceConfig Config;
  // The server is not there: no service, but the manager is the pid file's.
  ASSERT_FALSE(Control->QueryConfig("", "veloraServerService", Config));
  EXPECT_EQ(p::GetLastError(), p::ERROR_SERVICE_DOES_NOT_EXIST);
  p::TServiceStatus Status;
  // The status does not depend on the server program: it reads stopped although the query of the
  // configuration has just failed.
  ASSERT_TRUE(Control->QueryStatus("", "veloraServerService", Status));
  EXPECT_EQ(Status.CurrentState, p::SERVICE_STOPPED);

  A.ServerProgram = "/bin/sh";
  const auto WithProgram = CreateServiceControl(A, "/opt/velora/bin/veloraServerControl");
  ASSERT_TRUE(WithProgram->QueryConfig("", "veloraServerService", Config));
  const std::string Expected =
      "/bin/sh --pid-file " + (std::filesystem::current_path() / "run/veloraServer.pid").string();
  EXPECT_EQ(Config.BinaryPath, Expected);
  EXPECT_EQ(Config.StartType, p::SERVICE_DEMAND_START);
}

// Empty arguments and those with a space are quoted. Inside the quotes a quote gets a backslash,
// and a backslash right before it is doubled: end\" q becomes "end\\\" q". Other backslashes stay
// single, as in c:\x\, which has no space and so gets no quotes.
TEST(ServiceControlArguments, CommandLinesQuoteWhatAWindowsCommandLineWouldSplit) {
  const struct {
    std::vector<std::string> Arguments;
    std::string Line;
  } Cases[] = {
      {{"/bin/a"}, "/bin/a"},
      {{"/opt/my server/a", "x y", ""}, "\"/opt/my server/a\" \"x y\" \"\""},
      {{"a", "say \"hi\""}, "a \"say \\\"hi\\\"\""},
      {{"a", "tail\\ ", "c:\\x\\"}, "a \"tail\\ \" c:\\x\\"},
      {{"a", "end\\\" q"}, "a \"end\\\\\\\" q\""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(p::JoinCommandLine(C.Arguments), C.Line);
  }
}

} // namespace
} // namespace velora
