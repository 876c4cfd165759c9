// Service 2: what a logged-in user does with the own account.
//
//   method  name            pops                             errors
//   1       ChangePassword  String old, String new password  1 old password wrong,
//                                                            2 unknown user,
//                                                            3 may not change it
//
// Any other method answers nothing. The user is always the session's, never
// one a request names. The change is saved as the workspace service saves
// one (the workspace's version raised, the user stamped with the time and the
// session's user name, the background saver signalled), so a password a
// client was told is changed survives a stop of the server. Passwords are
// never logged.
#pragma once

#include "server/TesselRemoteServer.h"

#include <cstdint>

namespace velora {

class TTesselRemoteSessionService : public TTesselRemoteService {
  VELORA_CLASS(TTesselRemoteSessionService, TTesselRemoteService)
public:
  static constexpr std::uint16_t ServiceID = 2;
  static constexpr std::uint16_t MethodChangePassword = 1;

  TTesselRemoteSessionService() : TTesselRemoteService(ServiceID) {}

  // Under the users workspace's write lock (taken by the workspace's operations).
  void Execute(TTesselRemoteCall& Call) override;

private:
  void ChangePassword(TTesselRemoteCall& Call);
};

} // namespace velora
