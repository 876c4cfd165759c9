/*
 * Reads the server's limits from the registry, starting from the defaults a new settings structure
 * carries and replacing each one only by a usable value.
 */
#include "server/VELRemoteSettings.h"

#include "server/VELPaths.h"

namespace velora {

namespace {

std::int32_t ReadPositive(UStringView AName, std::int32_t ADefault) {
  const std::int32_t Value =
      ReadRegistryInteger(HKEY_LOCAL_MACHINE, KEY_READ, VELRegistryKeyServer, ADefault, AName);
  // Zero and negative numbers count as unusable: a stored 0 for MaxSessions gives 100.
  return Value >= 1 ? Value : ADefault;
}

} // namespace

TTesselRemoteServerSettings ReadRemoteServerSettings() {
  TTesselRemoteServerSettings Result;
  Result.MaxSessions = ReadPositive(VELMaxSessionsValue, Result.MaxSessions);
  Result.MaxConnections = ReadPositive(VELMaxConnectionsValue, Result.MaxConnections);
  Result.CommandTimeLimit = static_cast<std::uint32_t>(
      ReadPositive(VELCommandTimeLimitValue, static_cast<std::int32_t>(Result.CommandTimeLimit)));
  return Result;
}

} // namespace velora
