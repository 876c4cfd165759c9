// Builds a user's profile (TesselRemoteUserWorkspace.h) from the users
// workspace, and answers single policy questions the way the profile would
// without building it.
//
// Both only read the workspace, so the caller holds at least its read lock
// for the whole call (they take no lock themselves); the profile belongs to
// the caller afterwards.
#pragma once

#include "foundation/TesselGuid.h"
#include "foundation/TesselText.h"
#include "server/TesselRemoteUserWorkspace.h"

#include <cstdint>
#include <memory>

namespace velora {

class TTesselRemoteWorkspace;
class TTesselRemoteWorkspaceAbstractFile;
class TTesselRemoteWorkspaceAbstractFolder;
class TTesselRemoteWorkspaceUser;
class TTesselRemoteUserWorkspaceAbstractFolder;

class TTesselRemoteUserWorkspaceCreator {
public:
  explicit TTesselRemoteUserWorkspaceCreator(const TTesselRemoteWorkspace& AWorkspace)
      : FWorkspace(AWorkspace) {}

  // The profile of the user of that name (A-Z folded): its stored spelling,
  // names, e-mail, site, Admin (with or without a tenant), CanChangePassword,
  // the tenant's name, and the file space: every enabled node that is not
  // removed (a skipped folder takes its subtree with it), in list order,
  // each with one permission per catalogue entry in catalogue order, valued
  // by the policy manager's GetDeepValue for the user. An unknown name gives
  // the empty profile (Available false, no permissions anywhere).
  std::unique_ptr<TTesselRemoteUserWorkspace> CreateProfile(UStringView AnUserName) const;

private:
  void FillPermissions(const TTesselRemoteWorkspaceUser& AnUser,
                       const TTesselRemoteWorkspaceAbstractFile& ANode,
                       TTesselRemoteUserWorkspaceAbstractFile& AProfileNode) const;
  void FillFolder(const TTesselRemoteWorkspaceUser& AnUser,
                  const TTesselRemoteWorkspaceAbstractFolder& AFolder,
                  TTesselRemoteUserWorkspaceAbstractFolder& AProfileFolder) const;

  const TTesselRemoteWorkspace& FWorkspace;
};

// What the profile of AnUser would answer for GetPolicyValue(ANodeID,
// APolicyName), without building it; -1 for no user (the profile of an
// unknown user has no nodes). Apart from the profile in one way:
// - an administrator without a tenant gets 127 for every node and name, as
//   in the profile;
// - a sub-administrator (Admin with a tenant), whom the profile answers 127
//   everywhere, gets 127 only on the folders of the own tenant, on their
//   subtrees and on their documents; elsewhere the value resolves as for any
//   other user.
// Otherwise: the file space for the null GUID, else the enabled, not removed
// folder or document of that ID whose ancestors are all enabled and not
// removed (the nodes the profile holds); -1 when there is none; else the
// 8-bit value the profile carries of GetDeepValue (-1 for a name the
// catalogue does not know).
std::int32_t EffectivePolicyValue(const TTesselRemoteWorkspace& AWorkspace,
                                  const TTesselRemoteWorkspaceUser* AnUser, const TGUID& ANodeID,
                                  UStringView APolicyName);
// The same for the user of that name (A-Z folded).
std::int32_t EffectivePolicyValue(const TTesselRemoteWorkspace& AWorkspace, UStringView AnUserName,
                                  const TGUID& ANodeID, UStringView APolicyName);

} // namespace velora
