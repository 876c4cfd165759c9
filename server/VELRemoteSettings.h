// The installation's settings of the remote server: integer values under the
// server's registry key (HKLM "Software\Halden Systems\velora 6\Server"):
//   "MaxSessions"       sessions before idle ones are evicted (100)
//   "MaxConnections"    connections served at once (256)
//   "CommandTimeLimit"  ms within which a begun command must arrive whole (60000)
// A missing value, one of another kind or one below 1 keeps the default.
#pragma once

#include "server/TesselRemoteServer.h"

namespace velora {

inline constexpr char16_t VELMaxSessionsValue[] = u"MaxSessions";
inline constexpr char16_t VELMaxConnectionsValue[] = u"MaxConnections";
inline constexpr char16_t VELCommandTimeLimitValue[] = u"CommandTimeLimit";

TTesselRemoteServerSettings ReadRemoteServerSettings();

} // namespace velora
