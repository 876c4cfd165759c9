// What the users workspace fuzz programs and their seed writers share: the
// class registration, a key of their own, and a small workspace of every
// class (users with and without passwords, a sub-administrator, groups,
// folders, documents and access entries) made by our own classes.
#pragma once

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselStreams.h"
#include "server/TesselRemoteWorkspace.h"
#include "server/VELPasswordProtection.h"

#include <array>
#include <memory>

namespace velora::fuzz {

// The fuzz program calls this for every input. The static's initializer runs on the first call
// only, so the classes are registered once per process.
inline void RegisterWorkspaceFuzzClasses() {
  static const bool Registered = [] {
    RegisterTesselDataObjectsClasses();
    RegisterTesselDataChangeLogClasses();
    RegisterTesselRemoteWorkspaceClasses();
    return true;
  }();
  (void)Registered;
}

// A fixed key: the seeds' protected passwords read back in the programs.
inline std::shared_ptr<const TVELPasswordProtection> FuzzPasswordKey() {
  static const auto Key = [] {
    std::array<std::uint8_t, TVELPasswordProtection::KeySize> Bytes{};
    for (std::size_t I = 0; I < Bytes.size(); ++I) {
      // Gives each position its own fixed value: index 0 gives 0xA5, 1 gives 0xA4, 2 gives 0xA7.
      // Changing the pattern makes passwords in seeds already written unreadable to the programs.
      Bytes[I] = static_cast<std::uint8_t>(0xA5 ^ I);
    }
    return std::make_shared<const TVELPasswordProtection>(Bytes);
  }();
  return Key;
}

// Sets the shared key before the caller loads anything or sets a password, so the seed writers and
// the programs work with the same one.
inline TTesselDataPtr<TTesselRemoteWorkspace> MakeFuzzWorkspace() {
  auto Workspace = TTesselRemoteWorkspace::Create();
  Workspace->SetPasswordProtection(FuzzPasswordKey());
  return Workspace;
}

// A workspace of every class, with fixed GUIDs.
inline TTesselDataPtr<TTesselRemoteWorkspace> MakeSeedWorkspace() {
  auto W = MakeFuzzWorkspace();
  std::uint32_t Next = 0;
  // Counts up before use, so the file space gets 0x5EED0001, the tenant 0x5EED0002 and the first
  // user 0x5EED0003. The order of calls decides the GUIDs: an object inserted in the middle shifts
  // all later ones and changes the seeds.
  auto ID = [&Next] {
    return TGUID{0x5EED0000 + ++Next, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
  };
  W->FileSpace().SetID(ID());
  auto Tenant = TTesselRemoteWorkspaceTenant::Create(W.get(), ID());
  Tenant->SetName(u"Schule");
  Tenant->SetDescription(u"Eine Schule");
  // The list takes the released object, while the plain pointer stays behind for the links set
  // further down. The users, group, folder and document follow the same pattern.
  auto* T = Tenant.release();
  W->Tenants().Add(T);
  auto MakeUser = [&](UStringView AName, UStringView APassword) {
    auto User = TTesselRemoteWorkspaceUser::Create(W.get(), ID());
    User->SetName(AName);
    User->SetPassword(APassword);
    auto* U = User.release();
    W->Users().Add(U);
    return U;
  };
  auto* Admin = MakeUser(u"Administrator", u"geheim");
  Admin->SetAdmin(true);
  Admin->SetUserType(TVELUserType::utAdmin);
  // An administrator bound to a tenant, unlike the first one, with a password that holds a
  // character outside ASCII.
  auto* Sub = MakeUser(u"Sub", u"\u20AC-Kennwort");
  Sub->SetAdmin(true);
  Sub->SetTenant(T);
  // The empty password makes this the user without one.
  auto* Anna = MakeUser(u"Anna", u"");
  Anna->SetEMail(u"anna@example.org");
  Anna->SetCanChangePassword(true);
  auto Group = TTesselRemoteWorkspaceUserGroup::Create(W.get(), ID());
  Group->SetName(u"Team");
  Group->SetDescription(u"Lehrer");
  Group->SetTenant(T);
  auto* G = Group.release();
  W->UserGroups().Add(G);
  // The link between group and user is entered on both sides, so a change to one line needs the
  // same change to the other.
  G->Members().Add(Anna);
  Anna->Memberships().Add(G);
  auto Folder = TTesselRemoteWorkspaceFolder::Create(W.get(), ID());
  Folder->SetName(u"Pl\u00E4ne");
  Folder->SetTenant(T);
  auto* F = Folder.release();
  W->FileSpace().Folders().Add(F);
  auto Doc = TTesselRemoteWorkspaceDocument::Create(W.get(), ID());
  Doc->SetName(u"Plan");
  Doc->SetFilePrefix(u"Plan");
  Doc->SetFileExtension(u"xml");
  auto* D = Doc.release();
  // This document lies inside the folder, while the removed one below goes straight into the file
  // space, so both places are filled.
  F->Documents().Add(D);
  auto Removed = TTesselRemoteWorkspaceDocument::Create(W.get(), ID());
  Removed->SetName(u"Alt");
  Removed->SetRemoved(true);
  W->FileSpace().Documents().Add(Removed.release());
  // Works on the base class of access entries, so the user entry and the group entry can share it.
  auto AddPermission = [&](TTesselRemoteWorkspaceAccess& AnEntry, UStringView AName,
                           std::int32_t AValue) {
    auto P = TTesselRemoteWorkspacePermission::Create(W.get(), ID());
    P->SetPolicyName(AName);
    P->SetValue(AValue);
    AnEntry.Permissions().Add(P.release());
  };
  // The entry draws its GUID before its permission does: 0x5EED000A, then 0x5EED000B.
  auto UserEntry = TTesselRemoteWorkspaceUserAccess::Create(W.get(), ID());
  UserEntry->SetUser(Anna);
  AddPermission(*UserEntry, u"velora.Document.Open", 2);
  D->UserAccess().Add(UserEntry.release());
  auto GroupEntry = TTesselRemoteWorkspaceUserGroupAccess::Create(W.get(), ID());
  GroupEntry->SetUserGroup(G);
  AddPermission(*GroupEntry, u"velora.EditClasses", 2);
  // Access is granted at two levels: the user's entry hangs on the document, the group's on the
  // whole file space.
  W->FileSpace().UserGroupAccess().Add(GroupEntry.release());
  return W;
}

} // namespace velora::fuzz
