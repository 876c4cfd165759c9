// Helpers of the workspace and storage service tests: the classes they need,
// a client logged in over a pipe of its own, and a server with a real users
// workspace.
#pragma once

// The plan and the users workspace each declare EDataFormatError, alike; these
// tests need both headers, so the workspace's declaration takes another name
// in them (nothing here uses it).
#include "model/VELLehrer.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"
#define EDataFormatError EDataFormatErrorOfWorkspace
#include "server/TesselRemoteWorkspace.h"
#undef EDataFormatError

#include "server/RemoteTestSupport.h"
#include "server/TesselRemoteClient.h"
#include "server/TesselRemoteUserWorkspace.h"
#include "server/TesselRemoteUsersWorkspace.h"
#include "server/VELServerRegistration.h"
#include "server/WorkspaceTestSupport.h"

#include <memory>

namespace velora::storagetest {

using remotetest::TPipeConnection;
using workspacetest::TWorkspaceBuilder;

inline void RegisterStorageTestClasses() {
  workspacetest::RegisterWorkspaceTestClasses();
  RegisterTesselRemoteUserWorkspaceClasses();
  RegisterVELModelClasses();
  RegisterVELRemoteClasses();
}

// A connection loop and the protocol client on it, logged in at construction.
class TLoggedInClient {
public:
  TLoggedInClient(TTesselRemoteServer& AServer, UStringView AUserName, UStringView APassword)
      : Connection(AServer), Client(Connection.Pipe.ClientReader, Connection.Pipe.ClientWriter) {
    TTesselRemoteUserWorkspace Profile;
    LoginReply = Client.Login(RemoteProtocolVersion, AUserName, APassword, &Profile);
  }

  TPipeConnection Connection;
  TTesselRemoteClient Client;
  TTesselRemoteReply LoginReply = TTesselRemoteReply::rrLoginFailed;
};

// A server that validates against the users workspace B built.
class TWorkspaceSite {
public:
  explicit TWorkspaceSite(TWorkspaceBuilder& B)
      : Users(std::make_shared<TTesselRemoteUsersWorkspace>(std::move(B.WS), AdminPassword)) {
    Server.SetVersion(RemoteProtocolVersion);
    Server.WorkspaceManager().SetWorkspace(Users);
    TTesselRemoteServerSettings Settings;
    Settings.FirstLoginDelay = 0;
    Settings.MaxLoginDelay = 0;
    Server.ApplySettings(Settings);
  }
  TTesselRemoteWorkspace& Workspace() const { return Users->Workspace(); }

  TVELFixedAdminPassword AdminPassword{u""};
  std::shared_ptr<TTesselRemoteUsersWorkspace> Users;
  // Declared last of what the tests add before it: the services outlive it.
  TTesselRemoteServer Server;
};

} // namespace velora::storagetest
