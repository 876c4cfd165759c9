// The service controller: one named service of the service control manager
// (platform/ServiceControl.h), its configuration and state, start, stop, start
// type, creation and deletion. Every operation is whole in itself; nothing is
// held between two. A failure raises ETesselServiceManagerError with the
// manager's Windows code and the system's text for it.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselResources.h"
#include "foundation/TesselText.h"
#include "platform/ServiceControl.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace velora {

enum class TTesselServiceType : std::uint8_t {
  stUnknown,
  stFileSystemDriver,
  stKernelDriver,
  stWin32OwnProcess,
  stWIN32ShareProcess,
};

enum class TTesselServiceStatus : std::uint8_t {
  ssUnknown,
  ssStopped,
  ssStartPending,
  ssStopPending,
  ssRunning,
  ssContinuePending,
  ssPausePending,
  ssPaused,
};

enum class TTesselServiceStartType : std::uint8_t {
  sstUnknown,
  sstBoot,
  sstSystem,
  sstAuto,
  sstManual,
  sstDisabled,
};

enum class TTesselServiceErrorControl : std::uint8_t {
  secUnknown,
  secErrorCritical,
  secErrorIgnore,
  secErrorNormal,
  secErrorSevere,
};

// The Windows values of the enumerations: writing gives 0 for an unknown
// value; reading gives the unknown value for any number not in the table
// (a service type with the interactive flag included).
std::uint32_t ServiceTypeToWin32(TTesselServiceType AType);
TTesselServiceType ServiceTypeFromWin32(std::uint32_t AValue);
std::uint32_t ServiceStartTypeToWin32(TTesselServiceStartType AStartType);
TTesselServiceStartType ServiceStartTypeFromWin32(std::uint32_t AValue);
std::uint32_t ServiceErrorControlToWin32(TTesselServiceErrorControl AnErrorControl);
TTesselServiceErrorControl ServiceErrorControlFromWin32(std::uint32_t AValue);
TTesselServiceStatus ServiceStatusFromWin32(std::uint32_t AState);

VELORA_RESOURCESTRING(SServiceStatusUnknown, u"Unbekannt");
VELORA_RESOURCESTRING(SServiceStatusStopped, u"Dienst wird nicht ausgef\u00FChrt");
VELORA_RESOURCESTRING(SServiceStatusStartPending, u"Dienst wird gestartet");
VELORA_RESOURCESTRING(SServiceStatusStopPending, u"Dienst wird angehalten");
VELORA_RESOURCESTRING(SServiceStatusRunning, u"Dienst wird ausgef\u00FChrt");
VELORA_RESOURCESTRING(SServiceStatusContinuePending, u"Fortsetzung des Dienstes ist ausgesetzt");
VELORA_RESOURCESTRING(SServiceStatusPausePending, u"Anhalten des Dienstes ist ausgesetzt");
VELORA_RESOURCESTRING(SServiceStatusPaused, u"Dienst pausiert");

// "Systemfehler (Fehlercode: %d).\r\n%s" with the code and the system's text;
// made without a code, it takes the calling thread's last error.
VELORA_DECLARE_EXCEPTION(ETesselServiceManagerError, ETesselWin32Error);

class TTesselServiceManager {
public:
  // AControl: the manager to ask; the program's (platform::GetServiceControl)
  // when null. The names are stored; the rest is empty or unknown.
  TTesselServiceManager(UString AServiceName, UString AMachineName,
                        std::shared_ptr<platform::TServiceControl> AControl = nullptr);
  TTesselServiceManager(const TTesselServiceManager&) = delete;
  TTesselServiceManager& operator=(const TTesselServiceManager&) = delete;

  const UString& BinaryPath() const noexcept { return FBinaryPath; }
  const UString& DisplayName() const noexcept { return FDisplayName; }
  TTesselServiceErrorControl ErrorControl() const noexcept { return FErrorControl; }
  const UString& LoadOrderGroup() const noexcept { return FLoadOrderGroup; }
  const UString& MachineName() const noexcept { return FMachineName; }
  const UString& ServiceName() const noexcept { return FServiceName; }
  TTesselServiceType ServiceType() const noexcept { return FServiceType; }
  const UString& StartName() const noexcept { return FStartName; }
  TTesselServiceStartType StartType() const noexcept { return FStartType; }

  // Reads the configuration into the fields; raises.
  void QueryService();
  // The state; ssUnknown when it cannot be read. Never raises.
  TTesselServiceStatus GetCurrentStatus() noexcept;
  // Start or stop, then wait (see WaitForState); raise when the manager
  // refuses. A wait that ends without the awaited state is no error.
  void StartService();
  void StopService();
  // Nothing for sstUnknown (the manager is not asked); else raises or sets StartType.
  void ChangeStartType(TTesselServiceStartType ANewStartType);
  // Creates the service ServiceName and takes the arguments into the fields;
  // the password is passed on, not kept. Raises.
  void CreateService(TTesselServiceType AServiceType, TTesselServiceStartType AStartType,
                     TTesselServiceErrorControl AnErrorControl, const UString& ADisplayName,
                     const UString& ABinaryPath, const UString& ALoadOrderGroup,
                     const UString& AStartName, const UString& APassword);
  // Deletes the service and empties every field but the two names. Raises.
  void DeleteService();

  static UString StatusMessage(TTesselServiceStatus AStatus);

  // The most a wait sleeps in all, whatever the wait hints say: beyond the
  // bounds the managers keep themselves.
  static constexpr std::uint32_t MaxWaitMilliseconds = 130000;

private:
  // After the first status read: while the state is not the awaited one,
  // sleep the wait hint and read again; the wait ends at the state, at a
  // failed read, when the check point made no progress, or at the bound.
  void WaitForState(std::uint32_t AState, platform::TServiceStatus AStatus);
  std::string Machine() const { return ToUtf8(FMachineName); }
  std::string Service() const { return ToUtf8(FServiceName); }

  UString FBinaryPath;
  UString FDisplayName;
  TTesselServiceErrorControl FErrorControl = TTesselServiceErrorControl::secUnknown;
  UString FLoadOrderGroup;
  UString FMachineName;
  UString FServiceName;
  TTesselServiceType FServiceType = TTesselServiceType::stUnknown;
  UString FStartName;
  TTesselServiceStartType FStartType = TTesselServiceStartType::sstUnknown;
  std::shared_ptr<platform::TServiceControl> FControl;
};

// The control program's switches that choose its service control manager:
//   --user-manager        systemd's manager of the user instead of the system's
//   --pid-file PATH       no systemd: the server's pid file (relative to the
//                         working folder)
//   --server-program PATH the server the pid-file manager starts (default:
//                         veloraServer beside the running program)
struct TServiceControlArguments {
  bool UserManager = false;
  std::string PidFile;
  std::string ServerProgram;
  // The arguments that are none of these, in their order.
  std::vector<std::string> Rest;
  // A switch without its value; empty when all were read.
  std::string BadArgument;
};

TServiceControlArguments ParseServiceControlArguments(std::span<const std::string_view> AArguments);

// The manager the arguments choose (paths made absolute), for
// platform::SetServiceControl at start-up. AProgramFile: the running program.
std::shared_ptr<platform::TServiceControl>
CreateServiceControl(const TServiceControlArguments& AArguments, const std::string& AProgramFile);

} // namespace velora
