/*
 * Carries out operations on one named service through a replaceable control interface and
 * translates between its numbers and UTF-8 strings and the program's enumerations and UString. The
 * manager object caches the configuration: QueryService, CreateService, ChangeStartType and
 * DeleteService update it after the control has accepted the call, whereas the state is read
 * afresh each time. Starting and stopping share one bounded polling loop. The last part parses
 * command-line switches and builds either a systemd or a pid-file control from them.
 */
#include "control/TesselServiceCtrl.h"

#include "platform/ServiceControlPidFile.h"
#include "platform/ServiceControlSystemd.h"

#include <algorithm>
#include <filesystem>

namespace velora {

namespace p = platform;

// The enumerators are not numbered like the Windows constants, so a cast would not do. No default
// label is used, which lets the compiler warn when an enumerator is added without a case.
std::uint32_t ServiceTypeToWin32(TTesselServiceType AType) {
  switch (AType) {
  case TTesselServiceType::stFileSystemDriver:
    return p::SERVICE_FILE_SYSTEM_DRIVER;
  case TTesselServiceType::stKernelDriver:
    return p::SERVICE_KERNEL_DRIVER;
  case TTesselServiceType::stWin32OwnProcess:
    return p::SERVICE_WIN32_OWN_PROCESS;
  case TTesselServiceType::stWIN32ShareProcess:
    return p::SERVICE_WIN32_SHARE_PROCESS;
  case TTesselServiceType::stUnknown:
    break;
  }
  return 0;
}

// The whole value is compared, not single bits: 0x10 is stWin32OwnProcess, but 0x110, the same
// with the interactive flag, is stUnknown.
TTesselServiceType ServiceTypeFromWin32(std::uint32_t AValue) {
  switch (AValue) {
  case p::SERVICE_FILE_SYSTEM_DRIVER:
    return TTesselServiceType::stFileSystemDriver;
  case p::SERVICE_KERNEL_DRIVER:
    return TTesselServiceType::stKernelDriver;
  case p::SERVICE_WIN32_OWN_PROCESS:
    return TTesselServiceType::stWin32OwnProcess;
  case p::SERVICE_WIN32_SHARE_PROCESS:
    return TTesselServiceType::stWIN32ShareProcess;
  default:
    return TTesselServiceType::stUnknown;
  }
}

// Windows also uses 0 for SERVICE_BOOT_START, so sstUnknown does not survive a round trip: it is
// written as 0 and read back as sstBoot. ChangeStartType turns sstUnknown away before it gets
// here.
std::uint32_t ServiceStartTypeToWin32(TTesselServiceStartType AStartType) {
  switch (AStartType) {
  case TTesselServiceStartType::sstBoot:
    return p::SERVICE_BOOT_START;
  case TTesselServiceStartType::sstSystem:
    return p::SERVICE_SYSTEM_START;
  case TTesselServiceStartType::sstAuto:
    return p::SERVICE_AUTO_START;
  case TTesselServiceStartType::sstManual:
    return p::SERVICE_DEMAND_START;
  case TTesselServiceStartType::sstDisabled:
    return p::SERVICE_DISABLED;
  case TTesselServiceStartType::sstUnknown:
    break;
  }
  return 0;
}

TTesselServiceStartType ServiceStartTypeFromWin32(std::uint32_t AValue) {
  switch (AValue) {
  case p::SERVICE_BOOT_START:
    return TTesselServiceStartType::sstBoot;
  case p::SERVICE_SYSTEM_START:
    return TTesselServiceStartType::sstSystem;
  case p::SERVICE_AUTO_START:
    return TTesselServiceStartType::sstAuto;
  case p::SERVICE_DEMAND_START:
    return TTesselServiceStartType::sstManual;
  case p::SERVICE_DISABLED:
    return TTesselServiceStartType::sstDisabled;
  default:
    return TTesselServiceStartType::sstUnknown;
  }
}

std::uint32_t ServiceErrorControlToWin32(TTesselServiceErrorControl AnErrorControl) {
  switch (AnErrorControl) {
  case TTesselServiceErrorControl::secErrorIgnore:
    return p::SERVICE_ERROR_IGNORE;
  case TTesselServiceErrorControl::secErrorNormal:
    return p::SERVICE_ERROR_NORMAL;
  case TTesselServiceErrorControl::secErrorSevere:
    return p::SERVICE_ERROR_SEVERE;
  case TTesselServiceErrorControl::secErrorCritical:
    return p::SERVICE_ERROR_CRITICAL;
  case TTesselServiceErrorControl::secUnknown:
    break;
  }
  return 0;
}

TTesselServiceErrorControl ServiceErrorControlFromWin32(std::uint32_t AValue) {
  switch (AValue) {
  case p::SERVICE_ERROR_IGNORE:
    return TTesselServiceErrorControl::secErrorIgnore;
  case p::SERVICE_ERROR_NORMAL:
    return TTesselServiceErrorControl::secErrorNormal;
  case p::SERVICE_ERROR_SEVERE:
    return TTesselServiceErrorControl::secErrorSevere;
  case p::SERVICE_ERROR_CRITICAL:
    return TTesselServiceErrorControl::secErrorCritical;
  default:
    return TTesselServiceErrorControl::secUnknown;
  }
}

TTesselServiceStatus ServiceStatusFromWin32(std::uint32_t AState) {
  // The range check makes the cast below valid. State 4 becomes ssRunning, while 0 and 8 become
  // ssUnknown. The enumeration must keep its order for this to hold.
  if (AState < p::SERVICE_STOPPED || AState > p::SERVICE_PAUSED) {
    return TTesselServiceStatus::ssUnknown;
  }
  // SERVICE_STOPPED (1) ... SERVICE_PAUSED (7) in the order of the enumeration.
  return static_cast<TTesselServiceStatus>(AState);
}

// --- TTesselServiceManager -------------------------------------------------------------------

TTesselServiceManager::TTesselServiceManager(UString AServiceName, UString AMachineName,
                                             std::shared_ptr<platform::TServiceControl> AControl)
    : FMachineName(std::move(AMachineName)), FServiceName(std::move(AServiceName)),
      FControl(AControl ? std::move(AControl) : platform::GetServiceControl()) {}

// The configuration is read into a local first, so a refused query leaves the fields at their
// former values.
void TTesselServiceManager::QueryService() {
  p::TServiceConfig Config;
  if (!FControl->QueryConfig(Machine(), Service(), Config)) {
    // The exception picks up the thread's last error, so no other call that could change it may
    // come between the failed call and the throw. The same holds for the other throws in this
    // class.
    throw ETesselServiceManagerError();
  }
  FBinaryPath = FromUtf8(Config.BinaryPath);
  FDisplayName = FromUtf8(Config.DisplayName);
  FErrorControl = ServiceErrorControlFromWin32(Config.ErrorControl);
  FLoadOrderGroup = FromUtf8(Config.LoadOrderGroup);
  FServiceType = ServiceTypeFromWin32(Config.ServiceType);
  FStartName = FromUtf8(Config.StartName);
  FStartType = ServiceStartTypeFromWin32(Config.StartType);
}

TTesselServiceStatus TTesselServiceManager::GetCurrentStatus() noexcept {
  // The string conversions and the control may throw, and an exception leaving a noexcept function
  // would end the program.
  try {
    p::TServiceStatus Status;
    if (!FControl->QueryStatus(Machine(), Service(), Status)) {
      return TTesselServiceStatus::ssUnknown;
    }
    return ServiceStatusFromWin32(Status.CurrentState);
  } catch (...) {
    return TTesselServiceStatus::ssUnknown;
  }
}

// AStatus is a copy that serves as the buffer for each further read. The function reports nothing
// back, so a caller that must know the outcome has to ask GetCurrentStatus afterwards.
void TTesselServiceManager::WaitForState(std::uint32_t AState, platform::TServiceStatus AStatus) {
  std::uint32_t Waited = 0;
  while (AStatus.CurrentState != AState && Waited < MaxWaitMilliseconds) {
    // Saved before the next read overwrites AStatus, since progress is judged by comparing the two
    // check points.
    const std::uint32_t CheckPoint = AStatus.CheckPoint;
    // The last pause is cut to what is left of the bound. With a hint of 50000 and a check point
    // that keeps growing, the pauses are 50000, 50000 and 30000.
    const std::uint32_t Pause = std::min(AStatus.WaitHint, MaxWaitMilliseconds - Waited);
    FControl->Sleep(Pause);
    // Waited adds up requested pauses, not measured time. Counting at least 1 for each round keeps
    // a wait hint of 0 from looping for ever.
    Waited += std::max<std::uint32_t>(Pause, 1);
    // An unchanged or smaller check point ends the wait. That includes a service that has just
    // reached its state and reports check point 0, so leaving here does not mean the wait failed.
    if (!FControl->QueryStatus(Machine(), Service(), AStatus) || AStatus.CheckPoint <= CheckPoint) {
      return;
    }
  }
}

void TTesselServiceManager::StartService() {
  if (!FControl->Start(Machine(), Service())) {
    throw ETesselServiceManagerError();
  }
  p::TServiceStatus Status;
  // The start has already been accepted here, so an exception from this method does not prove that
  // the service is not running.
  if (!FControl->QueryStatus(Machine(), Service(), Status)) {
    throw ETesselServiceManagerError();
  }
  WaitForState(p::SERVICE_RUNNING, Status);
}

void TTesselServiceManager::StopService() {
  if (!FControl->Stop(Machine(), Service())) {
    throw ETesselServiceManagerError();
  }
  p::TServiceStatus Status;
  // Unlike in StartService, a failed read is not raised: the stop was accepted, and only the wait
  // is skipped.
  if (FControl->QueryStatus(Machine(), Service(), Status)) {
    WaitForState(p::SERVICE_STOPPED, Status);
  }
}

void TTesselServiceManager::ChangeStartType(TTesselServiceStartType ANewStartType) {
  if (ANewStartType == TTesselServiceStartType::sstUnknown) {
    return;
  }
  if (!FControl->ChangeStartType(Machine(), Service(), ServiceStartTypeToWin32(ANewStartType))) {
    throw ETesselServiceManagerError();
  }
  // Set only after the manager has accepted the change, so a refusal leaves the cached start type
  // alone.
  FStartType = ANewStartType;
}

void TTesselServiceManager::CreateService(TTesselServiceType AServiceType,
                                          TTesselServiceStartType AStartType,
                                          TTesselServiceErrorControl AnErrorControl,
                                          const UString& ADisplayName, const UString& ABinaryPath,
                                          const UString& ALoadOrderGroup, const UString& AStartName,
                                          const UString& APassword) {
  // The configuration goes to the control as UTF-8. The password is a separate argument and not
  // part of Config, so it does not end up in the cached fields.
  p::TServiceConfig Config;
  Config.ServiceType = ServiceTypeToWin32(AServiceType);
  Config.StartType = ServiceStartTypeToWin32(AStartType);
  Config.ErrorControl = ServiceErrorControlToWin32(AnErrorControl);
  Config.DisplayName = ToUtf8(ADisplayName);
  Config.BinaryPath = ToUtf8(ABinaryPath);
  Config.LoadOrderGroup = ToUtf8(ALoadOrderGroup);
  Config.StartName = ToUtf8(AStartName);
  if (!FControl->Create(Machine(), Service(), Config, ToUtf8(APassword))) {
    throw ETesselServiceManagerError();
  }
  // The fields take the arguments as given and are not read back. Call QueryService to see what
  // the manager actually stored.
  FBinaryPath = ABinaryPath;
  FDisplayName = ADisplayName;
  FErrorControl = AnErrorControl;
  FLoadOrderGroup = ALoadOrderGroup;
  FServiceType = AServiceType;
  FStartName = AStartName;
  FStartType = AStartType;
}

void TTesselServiceManager::DeleteService() {
  if (!FControl->Delete(Machine(), Service())) {
    throw ETesselServiceManagerError();
  }
  // Reached only after a successful deletion. The service and machine names stay, so the same
  // object can create the service again.
  FBinaryPath.clear();
  FDisplayName.clear();
  FErrorControl = TTesselServiceErrorControl::secUnknown;
  FLoadOrderGroup.clear();
  FServiceType = TTesselServiceType::stUnknown;
  FStartName.clear();
  FStartType = TTesselServiceStartType::sstUnknown;
}

UString TTesselServiceManager::StatusMessage(TTesselServiceStatus AStatus) {
  switch (AStatus) {
  case TTesselServiceStatus::ssStopped:
    return LoadResString(SServiceStatusStopped);
  case TTesselServiceStatus::ssStartPending:
    return LoadResString(SServiceStatusStartPending);
  case TTesselServiceStatus::ssStopPending:
    return LoadResString(SServiceStatusStopPending);
  case TTesselServiceStatus::ssRunning:
    return LoadResString(SServiceStatusRunning);
  case TTesselServiceStatus::ssContinuePending:
    return LoadResString(SServiceStatusContinuePending);
  case TTesselServiceStatus::ssPausePending:
    return LoadResString(SServiceStatusPausePending);
  case TTesselServiceStatus::ssPaused:
    return LoadResString(SServiceStatusPaused);
  case TTesselServiceStatus::ssUnknown:
    break;
  }
  // Reached for ssUnknown and for any value outside the enumeration, so the caller always gets a
  // text.
  return LoadResString(SServiceStatusUnknown);
}

// --- Choosing the manager ----------------------------------------------------------------------

TServiceControlArguments
ParseServiceControlArguments(std::span<const std::string_view> AArguments) {
  TServiceControlArguments Result;
  for (std::size_t I = 0; I < AArguments.size(); ++I) {
    const std::string_view Argument = AArguments[I];
    if (Argument == "--user-manager") {
      Result.UserManager = true;
      continue;
    }
    // Target points at the field that takes the next argument, and null marks an argument that
    // belongs to the caller. With "--pid-file", "a.pid", "stop", the index skips "a.pid" after
    // storing it, and "stop" goes into Rest. A repeated switch overwrites the earlier value.
    std::string* Target = Argument == "--pid-file"         ? &Result.PidFile
                          : Argument == "--server-program" ? &Result.ServerProgram
                                                           : nullptr;
    if (Target == nullptr) {
      Result.Rest.emplace_back(Argument);
      continue;
    }
    // A missing or empty value ends the parsing at once: what was read before is kept, and later
    // arguments are not even added to Rest. Callers should therefore check BadArgument first. The
    // value's form is not examined, so a following switch would be taken as the path.
    if (I + 1 >= AArguments.size() || AArguments[I + 1].empty()) {
      Result.BadArgument = std::string(Argument);
      return Result;
    }
    *Target = std::string(AArguments[++I]);
  }
  return Result;
}

std::shared_ptr<platform::TServiceControl>
CreateServiceControl(const TServiceControlArguments& AArguments, const std::string& AProgramFile) {
  namespace fs = std::filesystem;
  // The pid file alone decides the kind of manager. Without one, ServerProgram is ignored; with
  // one, UserManager is.
  if (AArguments.PidFile.empty()) {
    p::TSystemdServiceOptions Options;
    Options.UserManager = AArguments.UserManager;
    return p::CreateSystemdServiceControl(std::move(Options));
  }
  p::TPidFileServiceOptions Options;
  std::error_code Error;
  // Resolving the path now ties it to the present working folder, so a later change of folder does
  // not move it. In "/srv", "run/../a.pid" becomes "/srv/a.pid". The normalising works on the text
  // and follows no links.
  Options.PidFile = fs::absolute(AArguments.PidFile, Error).lexically_normal().string();
  if (!AArguments.ServerProgram.empty()) {
    Options.ServerProgram =
        fs::absolute(AArguments.ServerProgram, Error).lexically_normal().string();
  } else if (!AProgramFile.empty()) {
    // For the program "/opt/app/ctl" this gives "/opt/app/veloraServer". When both names are
    // empty, ServerProgram keeps the default of the options type.
    Options.ServerProgram = (fs::path(AProgramFile).parent_path() / "veloraServer").string();
  }
  return p::CreatePidFileServiceControl(std::move(Options));
}

} // namespace velora
