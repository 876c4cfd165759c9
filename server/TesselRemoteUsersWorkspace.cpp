/*
 * Forwards the provider's calls to the operations object, which works on the workspace held here.
 */
#include "server/TesselRemoteUsersWorkspace.h"

namespace velora {

TTesselRemoteUsersWorkspace::TTesselRemoteUsersWorkspace(
    const TVELAdminPasswordSource& AnAdminPassword)
    : TTesselRemoteUsersWorkspace(TTesselRemoteWorkspace::Create(), AnAdminPassword) {}

// FOperations is built from *FWorkspace, so FWorkspace must stay declared first in the class:
// members are initialised in declaration order, whatever the order written here, and destroyed in
// reverse. AWorkspace must not be null, since it is dereferenced at once.
TTesselRemoteUsersWorkspace::TTesselRemoteUsersWorkspace(
    TTesselDataPtr<TTesselRemoteWorkspace> AWorkspace,
    const TVELAdminPasswordSource& AnAdminPassword)
    : FWorkspace(std::move(AWorkspace)), FOperations(*FWorkspace, AnAdminPassword) {}

TTesselRemoteUsersWorkspace::~TTesselRemoteUsersWorkspace() = default;

bool TTesselRemoteUsersWorkspace::ValidateUser(UStringView UserName, UStringView Password) {
  return FOperations.ValidateUser(UserName, Password);
}

std::unique_ptr<TTesselPersistent>
TTesselRemoteUsersWorkspace::CreateUserProfile(UStringView UserName) {
  return FOperations.CreateUserProfile(UserName);
}

void TTesselRemoteUsersWorkspace::ProcessRemovedFiles() {
  FOperations.ProcessRemovedFiles();
}

TVELFoundDocument TTesselRemoteUsersWorkspace::FindDocument(const TGUID& FileID) {
  return FOperations.FindDocument(FileID);
}

} // namespace velora
