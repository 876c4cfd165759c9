// A service control manager in memory, for tests: services with a
// configuration and a state, failures on demand, the calls made and the
// pauses asked for (it does not sleep).
#pragma once

#include "platform/ServiceControl.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velora::platform {

class TFakeServiceControl final : public TServiceControl {
public:
  enum class TOperation : std::uint8_t {
    opQueryConfig,
    opQueryStatus,
    opStart,
    opStop,
    opChangeStartType,
    opCreate,
    opDelete,
  };

  struct TService {
    TServiceConfig Config;
    TServiceStatus Status;
    // What the status reads answer, one each, before the service's own status.
    std::deque<TServiceStatus> Reads;
    // The state a start leaves.
    std::uint32_t StartedState = SERVICE_RUNNING;
  };

  // A service of its own process, started by hand, stopped, unless told otherwise.
  static TServiceConfig DefaultConfig();
  void AddService(const std::string& AName, const TServiceConfig& AConfig = DefaultConfig(),
                  std::uint32_t AState = SERVICE_STOPPED);
  bool HasService(const std::string& AName) const;
  // A copy of the service (a default one when there is none).
  TService Service(const std::string& AName) const;
  void SetState(const std::string& AName, std::uint32_t AState);
  void SetStartedState(const std::string& AName, std::uint32_t AState);
  void ScriptReads(const std::string& AName, std::vector<TServiceStatus> AReads);

  // The operation fails with ACode (0: works again), every time or once.
  void FailWith(TOperation AnOperation, std::uint32_t ACode, bool AOnce = false);

  // "QueryConfig veloraServerService", "ChangeStartType veloraServerService 2", ...
  std::vector<std::string> Calls() const;
  std::vector<std::uint32_t> Sleeps() const;
  std::string LastPassword() const;
  void ClearCalls();

  bool QueryConfig(const std::string& AMachineName, const std::string& AServiceName,
                   TServiceConfig& AConfig) override;
  bool QueryStatus(const std::string& AMachineName, const std::string& AServiceName,
                   TServiceStatus& AStatus) override;
  bool Start(const std::string& AMachineName, const std::string& AServiceName) override;
  bool Stop(const std::string& AMachineName, const std::string& AServiceName) override;
  bool ChangeStartType(const std::string& AMachineName, const std::string& AServiceName,
                       std::uint32_t AStartType) override;
  bool Create(const std::string& AMachineName, const std::string& AServiceName,
              const TServiceConfig& AConfig, const std::string& APassword) override;
  bool Delete(const std::string& AMachineName, const std::string& AServiceName) override;
  void Sleep(std::uint32_t AMilliseconds) override;

private:
  // Records the call; false (last error set) for an injected failure, another
  // machine or, unless AnyName, a service that is not there.
  bool Enter(TOperation AnOperation, const std::string& AMachineName,
             const std::string& AServiceName, std::string ACall, bool AnyName = false);

  mutable std::mutex FLock;
  std::map<std::string, TService> FServices;
  std::map<TOperation, std::pair<std::uint32_t, bool>> FFailures;
  std::vector<std::string> FCalls;
  std::vector<std::uint32_t> FSleeps;
  std::string FLastPassword;
};

} // namespace velora::platform
