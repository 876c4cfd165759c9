// The service control manager on Linux.
//
// The control program reads and controls the server's service through the
// calls of a service control manager, with the Windows values of service
// types, start types, error controls and states. Three managers answer them:
// systemd over D-Bus (ServiceControlSystemd.h), a pid file of our own where no
// systemd runs (ServiceControlPidFile.h), and a fake for tests
// (ServiceControlFake.h).
//
// Every call is one whole operation: it connects, does its work and lets go
// again, so nothing is held between calls. A call that fails answers false and
// leaves the Windows code in the calling thread's last error (Win32Errors.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velora::platform {

// Service types.
inline constexpr std::uint32_t SERVICE_KERNEL_DRIVER = 0x1;
inline constexpr std::uint32_t SERVICE_FILE_SYSTEM_DRIVER = 0x2;
inline constexpr std::uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr std::uint32_t SERVICE_WIN32_SHARE_PROCESS = 0x20;
inline constexpr std::uint32_t SERVICE_INTERACTIVE_PROCESS = 0x100;
// Start types.
inline constexpr std::uint32_t SERVICE_BOOT_START = 0;
inline constexpr std::uint32_t SERVICE_SYSTEM_START = 1;
inline constexpr std::uint32_t SERVICE_AUTO_START = 2;
inline constexpr std::uint32_t SERVICE_DEMAND_START = 3;
inline constexpr std::uint32_t SERVICE_DISABLED = 4;
// Error controls.
inline constexpr std::uint32_t SERVICE_ERROR_IGNORE = 0;
inline constexpr std::uint32_t SERVICE_ERROR_NORMAL = 1;
inline constexpr std::uint32_t SERVICE_ERROR_SEVERE = 2;
inline constexpr std::uint32_t SERVICE_ERROR_CRITICAL = 3;
// Current states.
inline constexpr std::uint32_t SERVICE_STOPPED = 1;
inline constexpr std::uint32_t SERVICE_START_PENDING = 2;
inline constexpr std::uint32_t SERVICE_STOP_PENDING = 3;
inline constexpr std::uint32_t SERVICE_RUNNING = 4;
inline constexpr std::uint32_t SERVICE_CONTINUE_PENDING = 5;
inline constexpr std::uint32_t SERVICE_PAUSE_PENDING = 6;
inline constexpr std::uint32_t SERVICE_PAUSED = 7;

// A service's configuration; texts in UTF-8, an empty one for "no value".
struct TServiceConfig {
  std::uint32_t ServiceType = 0;
  std::uint32_t StartType = 0;
  std::uint32_t ErrorControl = 0;
  std::string BinaryPath;
  std::string LoadOrderGroup;
  std::string StartName;
  std::string DisplayName;
};

struct TServiceStatus {
  std::uint32_t CurrentState = 0;
  std::uint32_t CheckPoint = 0;
  // Milliseconds until the next status read should show progress.
  std::uint32_t WaitHint = 0;
};

class TServiceControl {
public:
  virtual ~TServiceControl() = default;

  // An empty machine name is this machine, the only one our managers serve.
  virtual bool QueryConfig(const std::string& AMachineName, const std::string& AServiceName,
                           TServiceConfig& AConfig) = 0;
  virtual bool QueryStatus(const std::string& AMachineName, const std::string& AServiceName,
                           TServiceStatus& AStatus) = 0;
  // Starts the service; returns once it runs, its start ended otherwise, or
  // the manager's bound for a start has passed (none of them an error: the
  // caller reads the status). A running service: ERROR_SERVICE_ALREADY_RUNNING.
  virtual bool Start(const std::string& AMachineName, const std::string& AServiceName) = 0;
  // The same for a stop; a service that does not run: ERROR_SERVICE_NOT_ACTIVE.
  virtual bool Stop(const std::string& AMachineName, const std::string& AServiceName) = 0;
  virtual bool ChangeStartType(const std::string& AMachineName, const std::string& AServiceName,
                               std::uint32_t AStartType) = 0;
  virtual bool Create(const std::string& AMachineName, const std::string& AServiceName,
                      const TServiceConfig& AConfig, const std::string& APassword) = 0;
  virtual bool Delete(const std::string& AMachineName, const std::string& AServiceName) = 0;

  // The pause between two status reads of a wait.
  virtual void Sleep(std::uint32_t AMilliseconds);
};

// The manager the control program uses unless it is given one: set at
// start-up from the command line; systemd's system manager until then.
std::shared_ptr<TServiceControl> GetServiceControl();
void SetServiceControl(std::shared_ptr<TServiceControl> AControl);

// The program and its arguments as one command line, as the binary path of a
// service is shown: an argument with a blank, a tab or a quote, or an empty
// one, is quoted the way a Windows command line reads it back.
std::string JoinCommandLine(const std::vector<std::string>& AnArguments);

} // namespace velora::platform
