// The service control manager over systemd's D-Bus interface.
//
// The server's service is the unit "veloraServer.service" of the system
// manager (or, when asked for, of the user's own manager):
// - configuration: the unit's Description is the display name, the first
//   ExecStart the binary path, User the account; UnitFileState "enabled" is
//   the automatic start, "disabled" the manual one, "masked" disabled, any
//   other state an unknown start type; a unit that is not found is
//   ERROR_SERVICE_DOES_NOT_EXIST;
// - state: ActiveState "inactive" and "failed" are stopped, "activating" and
//   "deactivating" pending, "active" and "reloading" running;
// - start and stop queue a job and wait until the manager reports it removed,
//   at most the unit's own time-out for it and a grace;
// - the start types are set by (un)masking, enabling or disabling the unit
//   file, then a reload of the manager; boot and system starts do not exist
//   here (ERROR_NOT_SUPPORTED), nor does creating or deleting a service;
// - whatever the manager refuses for lack of rights is ERROR_ACCESS_DENIED.
//   Calls may ask for an authorisation interactively (polkit), so a user
//   allowed by the system's rules does not need to run the program as root.
#pragma once

#include "platform/ServiceControl.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct sd_bus;

namespace velora::platform {

// Opens a fresh, started connection to a service manager into *ABus: 0, or a
// negative errno.
using TServiceBusConnector = std::function<int(sd_bus** ABus)>;

struct TSystemdServiceOptions {
  bool UserManager = false;
  // The Windows name of the server's service and the unit that stands for it.
  std::string ServiceName = "veloraServerService";
  std::string Unit = "veloraServer.service";
  // In place of the connection to the system or user manager (tests serve a
  // stand-in over a socket pair).
  TServiceBusConnector Connector;
  // How long a start or stop waits for its job beyond the unit's time-out.
  std::chrono::milliseconds Grace{5000};
  // The unit's time-out when it names none (infinity) or it cannot be read.
  std::chrono::milliseconds DefaultTimeout{90000};
};

std::unique_ptr<TServiceControl> CreateSystemdServiceControl(TSystemdServiceOptions AnOptions);

// The unit for a service name: the server's unit for its Windows name, a name
// with a unit suffix as it is, any other name with ".service".
std::string ServiceUnitName(const TSystemdServiceOptions& AnOptions,
                            const std::string& AServiceName);

// The connection the command-line tools make: the manager's private socket
// where it can be reached (root for the system manager; the user's runtime
// folder for the user manager), else the system or user bus.
int ConnectServiceManager(bool AUserManager, sd_bus** ABus);

} // namespace velora::platform
