// What the fuzz program of services 1 and 2 and its seed writer share: a
// server with both services, a users workspace of two users ("anna" with the
// password "alt", "fest" who may not change it) and sessions of both.
//
// Input options (first byte): bits 0-2 the trickle step, bit 3 a source of
// unknown length (see RemoteMessageFuzzSupport.h), bit 4 the reader: 0 a
// response of service 1 as a client reads it, 1 a request of service 2 as the
// session service executes it for the session of "anna" (bit 5: of "fest").
#pragma once

#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataObjects.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RemoteMessageFuzzSupport.h"
#include "server/TesselRemoteServerInfo.h"
#include "server/TesselRemoteSessionService.h"
#include "server/TesselRemoteUsersWorkspace.h"
#include "server/TesselRemoteWorkspace.h"

#include <chrono>
#include <memory>

namespace velora::fuzz {

inline constexpr std::uint8_t ServerInfoRequestMode = 0x10;
inline constexpr std::uint8_t ServerInfoFixedUser = 0x20;

class TServerInfoFuzzServer {
public:
  TServerInfoFuzzServer() {
    RegisterRemoteFuzzClasses();
    RegisterTesselDataObjectsClasses();
    RegisterTesselDataChangeLogClasses();
    RegisterTesselRemoteWorkspaceClasses();
    auto Workspace = TTesselRemoteWorkspace::Create();
    Anna = AddUser(*Workspace, u"anna", 1);
    Fixed = AddUser(*Workspace, u"fest", 2);
    Fixed->SetCanChangePassword(false);
    // Saves of a changed password go to a scratch file.
    Workspace->SetFileName(FromUtf8((ScratchFolder() / "velora.users").string()));
    Users = std::make_shared<TTesselRemoteUsersWorkspace>(std::move(Workspace), NoAdmin);
    Server.SetVersion(RemoteProtocolVersion);
    Server.WorkspaceManager().SetWorkspace(Users);
    Server.AddService(Info);
    Server.AddService(Session);
    Info.SetServerVersion(u"6.0.173.1");
    Info.SetServerTimeStamp(TTesselDateTime::Create(2026, 3, 1, 8, 30, 0, 0));
    Server.SessionManager().SetIDSource([this] { return TGUID{++FNextID, 0x5E55, 0, {}}; });
    AnnaSession = Server.SessionManager().CreateSession(u"anna", u"alt");
    FixedSession = Server.SessionManager().CreateSession(u"fest", u"fest");
  }
  ~TServerInfoFuzzServer() {
    Users->Workspace().StopBackgroundSaver();
    AnnaSession.reset();
    FixedSession.reset();
    Server.ClearSessions();
  }

  // Every run starts from the same passwords.
  void Reset() {
    Anna->SetPassword(u"alt");
    Fixed->SetPassword(u"fest");
  }

  TVELFixedAdminPassword NoAdmin{u""};
  TTesselRemoteServerInfoService Info;
  TTesselRemoteSessionService Session;
  TTesselRemoteServer Server;
  std::shared_ptr<TTesselRemoteUsersWorkspace> Users;
  TTesselRemoteWorkspaceUser* Anna = nullptr;
  TTesselRemoteWorkspaceUser* Fixed = nullptr;
  TTesselRemoteSessionPtr AnnaSession;
  TTesselRemoteSessionPtr FixedSession;

private:
  static TTesselRemoteWorkspaceUser* AddUser(TTesselRemoteWorkspace& AWorkspace, UStringView AName,
                                             std::uint8_t AnID) {
    auto User = TTesselRemoteWorkspaceUser::Create(&AWorkspace, TGUID{AnID, 0x05E2, 0, {}});
    User->SetName(AName);
    User->SetPassword(AName == u"anna" ? u"alt" : u"fest");
    auto* const Result = User.release();
    AWorkspace.Users().Add(Result);
    return Result;
  }

  std::uint32_t FNextID = 0;
};

} // namespace velora::fuzz
