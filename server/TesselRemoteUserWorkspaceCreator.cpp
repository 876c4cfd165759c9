/*
 * Copies the enabled, not removed nodes of the users workspace into a separate tree of profile
 * objects, and resolves single policy values straight from the workspace. CreateProfile fills the
 * user's fields and the root, then FillFolder descends through documents and subfolders, calling
 * FillPermissions on each node it adds. EffectivePolicyValue works the other way round, from one
 * node up through its parents to the file space. Both routes rely on IsVisible and GetDeepValue,
 * so a change to either rule reaches both.
 */
#include "server/TesselRemoteUserWorkspaceCreator.h"

#include "server/TesselRemoteWorkspace.h"

namespace velora {

namespace {

// Looks at the node alone. Ancestors are the callers' business: FillFolder does not descend into a
// hidden folder, EffectivePolicyValue combines the result over the whole parent chain.
bool IsVisible(const TTesselRemoteWorkspaceAbstractFile& ANode) noexcept {
  return ANode.Enabled() && !ANode.Removed();
}

} // namespace

// --- The builder ------------------------------------------------------------------------------

std::unique_ptr<TTesselRemoteUserWorkspace>
TTesselRemoteUserWorkspaceCreator::CreateProfile(UStringView AnUserName) const {
  auto Profile = std::make_unique<TTesselRemoteUserWorkspace>();
  const TTesselRemoteWorkspaceUser* const User = FWorkspace.Users().Find(AnUserName);
  if (User == nullptr) {
    return Profile;
  }
  Profile->SetUserName(User->Name());
  Profile->SetFirstName(User->FirstName());
  Profile->SetMiddleName(User->MiddleName());
  Profile->SetLastname(User->Lastname());
  Profile->SetEMail(User->EMail());
  Profile->SetSite(User->Site());
  Profile->SetAdmin(User->Admin());
  Profile->SetCanChangePassword(User->CanChangePassword());
  if (User->Tenant() != nullptr) {
    Profile->SetTenant(User->Tenant()->Name());
  }
  // FillFolder gives permissions only to the children it adds, so the root needs its own call. The
  // root's ID is not copied: GetPolicyValue finds the root by the null GUID.
  FillPermissions(*User, FWorkspace.FileSpace(), Profile->FileSpace());
  FillFolder(*User, FWorkspace.FileSpace(), Profile->FileSpace());
  return Profile;
}

void TTesselRemoteUserWorkspaceCreator::FillPermissions(
    const TTesselRemoteWorkspaceUser& AnUser, const TTesselRemoteWorkspaceAbstractFile& ANode,
    TTesselRemoteUserWorkspaceAbstractFile& AProfileNode) const {
  const TTesselRemoteWorkspacePolicyManager& Manager = FWorkspace.PolicyManager();
  const TTesselRemoteWorkspacePolicyList& Policies = Manager.Policies();
  TTesselRemoteUserWorkspacePermissionList& Permissions = AProfileNode.Permissions();
  Permissions.SetCapacity(Permissions.Count() + Policies.Count());
  for (std::int32_t I = 0; I < Policies.Count(); ++I) {
    const UString& Name = Policies.GetItem(I)->PolicyName();
    // The constructor keeps the low 8 bits of the value: 127 stays 127, 200 would be stored as
    // -56.
    auto Permission = std::make_unique<TTesselRemoteUserWorkspacePermission>(
        Name, Manager.GetDeepValue(&AnUser, &ANode, Name));
    // The list owns its items, so the pointer is released only after Add has returned; if Add
    // throws, the unique_ptr still frees the permission.
    Permissions.Add(Permission.get());
    Permission.release();
  }
}

// Documents first, then folders, as the client expects them filled.
void TTesselRemoteUserWorkspaceCreator::FillFolder(
    const TTesselRemoteWorkspaceUser& AnUser, const TTesselRemoteWorkspaceAbstractFolder& AFolder,
    TTesselRemoteUserWorkspaceAbstractFolder& AProfileFolder) const {
  const TTesselRemoteWorkspaceDocumentList& Documents = AFolder.Documents();
  for (std::int32_t I = 0; I < Documents.Count(); ++I) {
    const TTesselRemoteWorkspaceDocument& Document = *Documents.GetItem(I);
    if (!IsVisible(Document)) {
      continue;
    }
    auto Item = std::make_unique<TTesselRemoteUserWorkspaceDocument>();
    Item->SetDescription(Document.Description());
    Item->SetID(Document.ID());
    Item->SetName(Document.Name());
    // Item is null after release, so the reference is taken first; the object lives on in the
    // list.
    TTesselRemoteUserWorkspaceDocument& Added = *Item;
    AProfileFolder.Documents().Add(Item.get());
    Item.release();
    FillPermissions(AnUser, Document, Added);
  }
  const TTesselRemoteWorkspaceFolderList& Folders = AFolder.Folders();
  for (std::int32_t I = 0; I < Folders.Count(); ++I) {
    const TTesselRemoteWorkspaceFolder& Folder = *Folders.GetItem(I);
    if (!IsVisible(Folder)) {
      continue;
    }
    auto Item = std::make_unique<TTesselRemoteUserWorkspaceFolder>();
    Item->SetID(Folder.ID());
    Item->SetName(Folder.Name());
    if (Folder.Tenant() != nullptr) {
      Item->SetTenant(Folder.Tenant()->Name());
    }
    TTesselRemoteUserWorkspaceFolder& Added = *Item;
    AProfileFolder.Folders().Add(Item.get());
    Item.release();
    FillPermissions(AnUser, Folder, Added);
    // Recurses once per nesting level, so stack use grows with the depth of the folder tree.
    FillFolder(AnUser, Folder, Added);
  }
}

// --- Single answers ---------------------------------------------------------------------------

std::int32_t EffectivePolicyValue(const TTesselRemoteWorkspace& AWorkspace,
                                  const TTesselRemoteWorkspaceUser* AnUser, const TGUID& ANodeID,
                                  UStringView APolicyName) {
  if (AnUser == nullptr) {
    return -1;
  }
  // Comes before the node lookup, so an ID that does not exist also gives 127, as in the profile.
  if (AnUser->IsAdmin()) {
    return UserProfileAdminValue;
  }
  const TTesselRemoteWorkspaceFileSpace& FileSpace = AWorkspace.FileSpace();
  // The node: the file space for the null GUID (its own ID is not the
  // profile's), else a folder or document of the workspace's tree.
  const TTesselRemoteWorkspaceAbstractFile* Node = nullptr;
  if (ANodeID == TGUID()) {
    Node = &FileSpace;
  } else {
    TTesselDataAbstractObject* const Object = AWorkspace.ObjectRegistry().GetObject(ANodeID);
    if (Object == nullptr || Object == &FileSpace ||
        !(Object->Is<TTesselRemoteWorkspaceFolder>() ||
          Object->Is<TTesselRemoteWorkspaceDocument>())) {
      return -1;
    }
    Node = static_cast<const TTesselRemoteWorkspaceAbstractFile*>(Object);
  }
  // One walk up to the file space: whether the node lies in the tree, whether
  // it and its ancestors are all visible, whether a folder of the user's own
  // tenant holds it.
  const TTesselRemoteWorkspaceTenant* const OwnTenant =
      AnUser->Admin() ? AnUser->Tenant() : nullptr;
  bool Visible = true;
  bool InOwnTenant = false;
  const TTesselRemoteWorkspaceAbstractFile* Step = Node;
  // The file space's own flags are not tested, just as CreateProfile does not test them. For the
  // null GUID the loop does not run at all, so a sub-administrator gets the resolved value there.
  while (Step != &FileSpace) {
    if (Step == nullptr) {
      return -1; // not part of the tree (custody, another document)
    }
    // A hidden node does not end the walk: a folder further up may still belong to the user's own
    // tenant, or the chain may end outside the tree.
    Visible = Visible && IsVisible(*Step);
    // Without the null test, a user with no own tenant would match every folder that has none.
    if (OwnTenant != nullptr && Step->Is<TTesselRemoteWorkspaceFolder>() &&
        static_cast<const TTesselRemoteWorkspaceFolder*>(Step)->Tenant() == OwnTenant) {
      InOwnTenant = true;
    }
    Step = Step->Parent();
  }
  // Must precede the visibility test: a removed document below a folder of the own tenant has
  // Visible false and InOwnTenant true, and still gives 127.
  if (InOwnTenant) {
    return UserProfileAdminValue;
  }
  if (!Visible) {
    return -1;
  }
  // The profile carries the value in 8 bits.
  return static_cast<std::int8_t>(
      AWorkspace.PolicyManager().GetDeepValue(AnUser, Node, APolicyName));
}

std::int32_t EffectivePolicyValue(const TTesselRemoteWorkspace& AWorkspace, UStringView AnUserName,
                                  const TGUID& ANodeID, UStringView APolicyName) {
  return EffectivePolicyValue(AWorkspace, AWorkspace.Users().Find(AnUserName), ANodeID,
                              APolicyName);
}

} // namespace velora
