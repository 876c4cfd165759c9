/*
 * Answers the service manager calls from a map of services in memory, so that callers can be
 * tested without a real service. Each operation named in TOperation takes FLock and passes through
 * Enter, which logs the call and settles injected failures, other machines and unknown names;
 * after that the operation applies its own state checks and changes or reads the map. Tests
 * prepare services, scripted reads and failures beforehand, and look at the logs and the last
 * password afterwards, under the same lock.
 */
#include "platform/ServiceControlFake.h"

#include "platform/Win32Errors.h"

namespace velora::platform {

namespace {
const char* OperationName(TFakeServiceControl::TOperation AnOperation) {
  using Op = TFakeServiceControl::TOperation;
  switch (AnOperation) {
  case Op::opQueryConfig:
    return "QueryConfig";
  case Op::opQueryStatus:
    return "QueryStatus";
  case Op::opStart:
    return "Start";
  case Op::opStop:
    return "Stop";
  case Op::opChangeStartType:
    return "ChangeStartType";
  case Op::opCreate:
    return "Create";
  case Op::opDelete:
    return "Delete";
  }
  return "?";
}
} // namespace

TServiceConfig TFakeServiceControl::DefaultConfig() {
  TServiceConfig Config;
  Config.ServiceType = SERVICE_WIN32_OWN_PROCESS;
  Config.StartType = SERVICE_DEMAND_START;
  Config.ErrorControl = SERVICE_ERROR_NORMAL;
  Config.DisplayName = "Velora Server Service";
  Config.BinaryPath = "/opt/velora/bin/veloraServer";
  Config.StartName = "velora";
  return Config;
}

void TFakeServiceControl::AddService(const std::string& AName, const TServiceConfig& AConfig,
                                     std::uint32_t AState) {
  const std::lock_guard<std::mutex> Guard(FLock);
  TService& Service = FServices[AName];
  // Adding a name again starts it afresh: its scripted reads and its started state go back to the
  // defaults.
  Service = TService();
  Service.Config = AConfig;
  Service.Status.CurrentState = AState;
}

bool TFakeServiceControl::HasService(const std::string& AName) const {
  const std::lock_guard<std::mutex> Guard(FLock);
  return FServices.contains(AName);
}

TFakeServiceControl::TService TFakeServiceControl::Service(const std::string& AName) const {
  const std::lock_guard<std::mutex> Guard(FLock);
  const auto It = FServices.find(AName);
  return It != FServices.end() ? It->second : TService();
}

void TFakeServiceControl::SetState(const std::string& AName, std::uint32_t AState) {
  const std::lock_guard<std::mutex> Guard(FLock);
  // The index creates a missing service, so an unknown name comes to exist here, with a zeroed
  // configuration rather than DefaultConfig.
  FServices[AName].Status.CurrentState = AState;
}

void TFakeServiceControl::SetStartedState(const std::string& AName, std::uint32_t AState) {
  const std::lock_guard<std::mutex> Guard(FLock);
  // A name first seen here has current state 0, which Start refuses as already running because it
  // is not SERVICE_STOPPED.
  FServices[AName].StartedState = AState;
}

void TFakeServiceControl::ScriptReads(const std::string& AName,
                                      std::vector<TServiceStatus> AReads) {
  const std::lock_guard<std::mutex> Guard(FLock);
  // Replaces reads still waiting; an empty list returns to the service's own status at once.
  FServices[AName].Reads.assign(AReads.begin(), AReads.end());
}

void TFakeServiceControl::FailWith(TOperation AnOperation, std::uint32_t ACode, bool AOnce) {
  const std::lock_guard<std::mutex> Guard(FLock);
  if (ACode == 0) {
    FFailures.erase(AnOperation);
  } else {
    FFailures[AnOperation] = {ACode, AOnce};
  }
}

std::vector<std::string> TFakeServiceControl::Calls() const {
  const std::lock_guard<std::mutex> Guard(FLock);
  return FCalls;
}

std::vector<std::uint32_t> TFakeServiceControl::Sleeps() const {
  const std::lock_guard<std::mutex> Guard(FLock);
  return FSleeps;
}

std::string TFakeServiceControl::LastPassword() const {
  const std::lock_guard<std::mutex> Guard(FLock);
  return FLastPassword;
}

void TFakeServiceControl::ClearCalls() {
  const std::lock_guard<std::mutex> Guard(FLock);
  // Only the two logs are emptied; services, injected failures and the last password stay.
  FCalls.clear();
  FSleeps.clear();
}

// The caller must already hold FLock: the mutex is not recursive, so taking it here again would
// deadlock.
bool TFakeServiceControl::Enter(TOperation AnOperation, const std::string& AMachineName,
                                const std::string& AServiceName, std::string ACall, bool AnyName) {
  // Logged before the checks, so refused calls appear too. The parentheses make a std::string
  // first, since two bare character pointers cannot be added.
  FCalls.push_back(OperationName(AnOperation) + (" " + AServiceName) + ACall);
  // An injected failure comes before the machine and name checks, so it strikes even for a service
  // that does not exist.
  if (const auto It = FFailures.find(AnOperation); It != FFailures.end()) {
    SetLastError(It->second.first);
    if (It->second.second) {
      // Erased only after the code was read, as this invalidates It.
      FFailures.erase(It);
    }
    return false;
  }
  if (!AMachineName.empty()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  if (!AnyName && !FServices.contains(AServiceName)) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return false;
  }
  return true;
}

bool TFakeServiceControl::QueryConfig(const std::string& AMachineName,
                                      const std::string& AServiceName, TServiceConfig& AConfig) {
  const std::lock_guard<std::mutex> Guard(FLock);
  if (!Enter(TOperation::opQueryConfig, AMachineName, AServiceName, "")) {
    return false;
  }
  AConfig = FServices[AServiceName].Config;
  return true;
}

bool TFakeServiceControl::QueryStatus(const std::string& AMachineName,
                                      const std::string& AServiceName, TServiceStatus& AStatus) {
  const std::lock_guard<std::mutex> Guard(FLock);
  if (!Enter(TOperation::opQueryStatus, AMachineName, AServiceName, "")) {
    return false;
  }
  TService& Service = FServices[AServiceName];
  // Scripted reads cover the status without changing it: with a stop pending and a stopped read
  // queued on a running service, two reads answer those and the third says running again, unless
  // Stop was called. Start and Stop look at Status, never at the script.
  if (!Service.Reads.empty()) {
    AStatus = Service.Reads.front();
    Service.Reads.pop_front();
  } else {
    AStatus = Service.Status;
  }
  return true;
}

bool TFakeServiceControl::Start(const std::string& AMachineName, const std::string& AServiceName) {
  const std::lock_guard<std::mutex> Guard(FLock);
  if (!Enter(TOperation::opStart, AMachineName, AServiceName, "")) {
    return false;
  }
  TService& Service = FServices[AServiceName];
  if (Service.Config.StartType == SERVICE_DISABLED) {
    SetLastError(ERROR_SERVICE_DISABLED);
    return false;
  }
  // Pending and paused states count as running here too.
  if (Service.Status.CurrentState != SERVICE_STOPPED) {
    SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    return false;
  }
  // A started state of SERVICE_STOPPED plays a server that ends during its start: the call still
  // succeeds, and the caller learns the outcome from the status.
  Service.Status = TServiceStatus{Service.StartedState, 0, 0};
  return true;
}

bool TFakeServiceControl::Stop(const std::string& AMachineName, const std::string& AServiceName) {
  const std::lock_guard<std::mutex> Guard(FLock);
  if (!Enter(TOperation::opStop, AMachineName, AServiceName, "")) {
    return false;
  }
  TService& Service = FServices[AServiceName];
  if (Service.Status.CurrentState == SERVICE_STOPPED) {
    SetLastError(ERROR_SERVICE_NOT_ACTIVE);
    return false;
  }
  // The stop is complete at once; a slow one has to be played with scripted reads.
  Service.Status = TServiceStatus{SERVICE_STOPPED, 0, 0};
  return true;
}

bool TFakeServiceControl::ChangeStartType(const std::string& AMachineName,
                                          const std::string& AServiceName,
                                          std::uint32_t AStartType) {
  const std::lock_guard<std::mutex> Guard(FLock);
  if (!Enter(TOperation::opChangeStartType, AMachineName, AServiceName,
             " " + std::to_string(AStartType))) {
    return false;
  }
  FServices[AServiceName].Config.StartType = AStartType;
  return true;
}

bool TFakeServiceControl::Create(const std::string& AMachineName, const std::string& AServiceName,
                                 const TServiceConfig& AConfig, const std::string& APassword) {
  const std::lock_guard<std::mutex> Guard(FLock);
  // The true lets a name that is not in the map past Enter; the opposite check follows.
  if (!Enter(TOperation::opCreate, AMachineName, AServiceName, "", true)) {
    return false;
  }
  if (FServices.contains(AServiceName)) {
    SetLastError(ERROR_SERVICE_EXISTS);
    return false;
  }
  FServices[AServiceName].Config = AConfig;
  // A new entry has state 0, so without this a later Start would be refused.
  FServices[AServiceName].Status.CurrentState = SERVICE_STOPPED;
  // Reached only by a successful creation; a refused one leaves the earlier password in place.
  FLastPassword = APassword;
  return true;
}

bool TFakeServiceControl::Delete(const std::string& AMachineName, const std::string& AServiceName) {
  const std::lock_guard<std::mutex> Guard(FLock);
  if (!Enter(TOperation::opDelete, AMachineName, AServiceName, "")) {
    return false;
  }
  // Scripted reads and started state go with the service, while injected failures belong to the
  // operation and remain.
  FServices.erase(AServiceName);
  return true;
}

void TFakeServiceControl::Sleep(std::uint32_t AMilliseconds) {
  const std::lock_guard<std::mutex> Guard(FLock);
  FSleeps.push_back(AMilliseconds);
}

} // namespace velora::platform
