// The users workspace as the remote server uses it: the workspace storage
// (owned) and its operations, which take the workspace's read lock to
// validate a login, build a profile or find a document, and its write lock
// for the removal pass (server/TesselRemoteWorkspaceOperations.h).
#pragma once

#include "server/TesselRemoteServer.h"
#include "server/TesselRemoteWorkspace.h"
#include "server/TesselRemoteWorkspaceOperations.h"

#include <memory>

namespace velora {

class TTesselRemoteUsersWorkspace final : public TTesselRemoteWorkspaceProvider {
public:
  // A new empty workspace. The password source must outlive this object.
  explicit TTesselRemoteUsersWorkspace(const TVELAdminPasswordSource& AnAdminPassword);
  TTesselRemoteUsersWorkspace(TTesselDataPtr<TTesselRemoteWorkspace> AWorkspace,
                              const TVELAdminPasswordSource& AnAdminPassword);
  ~TTesselRemoteUsersWorkspace() override;

  TTesselRemoteWorkspace& Workspace() const noexcept { return *FWorkspace; }
  TTesselRemoteWorkspaceOperations& Operations() noexcept { return FOperations; }

  bool ValidateUser(UStringView UserName, UStringView Password) override;
  std::unique_ptr<TTesselPersistent> CreateUserProfile(UStringView UserName) override;
  void ProcessRemovedFiles() override;
  TVELFoundDocument FindDocument(const TGUID& FileID) override;

private:
  TTesselDataPtr<TTesselRemoteWorkspace> FWorkspace;
  TTesselRemoteWorkspaceOperations FOperations;
};

} // namespace velora
