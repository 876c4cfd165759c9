// A users workspace in a few lines, and the forms of one.
#pragma once

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselGuid.h"
#include "foundation/TesselStreams.h"
#include "server/TesselRemoteWorkspace.h"
#include "server/VELPasswordProtection.h"
#include "server/VELRemotePolicies.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace velora::workspacetest {

// WorkspaceTest calls this from its constructor, so the classes are registered before the body of
// each of its tests runs. GoogleTest makes a new fixture for every test, so it is called again for
// each further test in the same program.
inline void RegisterWorkspaceTestClasses() {
  RegisterTesselDataObjectsClasses();
  RegisterTesselDataChangeLogClasses();
  RegisterTesselRemoteWorkspaceClasses();
}

// GUID n: all bytes 0 but the last, which is n.
inline TGUID Guid(std::uint8_t ALast) {
  TGUID Result;
  Result.D4[7] = ALast;
  return Result;
}

using TPermissions = std::initializer_list<std::pair<UStringView, std::int32_t>>;

// Builds a workspace: parties and nodes with fixed GUIDs (1, 2, ... in the
// order they are made) when asked, access entries with their permissions.
class TWorkspaceBuilder {
public:
  // The workspace itself takes no number from NextID, so the first object made through the builder
  // gets GUID 1.
  TWorkspaceBuilder() : WS(TTesselRemoteWorkspace::Create()) {}

  TTesselRemoteWorkspace& operator*() const { return *WS; }
  TTesselRemoteWorkspace* operator->() const { return WS.get(); }
  TTesselRemoteWorkspace* Get() const { return WS.get(); }
  TTesselRemoteWorkspaceFileSpace& Root() const { return WS->FileSpace(); }
  // The manager with the catalogue registered.
  TTesselRemoteWorkspacePolicyManager& Policies() {
    // An empty policy list is the sign that the catalogue is not registered yet, so only the first
    // call registers it. A policy added by hand before that call would keep the catalogue out.
    if (WS->PolicyManager().Policies().GetCount() == 0) {
      RegisterRemotePolicies(WS->PolicyManager());
    }
    return WS->PolicyManager();
  }

  TTesselRemoteWorkspaceTenant* Tenant(UStringView AName) {
    auto Item = TTesselRemoteWorkspaceTenant::Create(WS.get(), NextID());
    Item->SetName(AName);
    // The smart pointer lets go before Add, so from here on the object belongs with the list; the
    // pointer returned is for reaching it, not for deleting it. The other makers follow the same
    // pattern.
    auto* const Result = Item.release();
    WS->Tenants().Add(Result);
    return Result;
  }
  TTesselRemoteWorkspaceUser* User(UStringView AName,
                                   TTesselRemoteWorkspaceTenant* ATenant = nullptr) {
    auto Item = TTesselRemoteWorkspaceUser::Create(WS.get(), NextID());
    Item->SetName(AName);
    // Without a tenant argument this sets nullptr, which leaves the user outside every tenant.
    Item->SetTenant(ATenant);
    auto* const Result = Item.release();
    WS->Users().Add(Result);
    return Result;
  }
  // A group; its members get it in their Memberships as well.
  TTesselRemoteWorkspaceUserGroup*
  Group(UStringView AName, std::initializer_list<TTesselRemoteWorkspaceUser*> AMembers = {}) {
    auto Item = TTesselRemoteWorkspaceUserGroup::Create(WS.get(), NextID());
    Item->SetName(AName);
    auto* const Result = Item.release();
    WS->UserGroups().Add(Result);
    // The link is entered on both sides by hand: Group(u"g", {A, B}) puts A and B into the group's
    // Members and the group into the Memberships of each. Members must not be null, and they use
    // up no new GUIDs.
    for (TTesselRemoteWorkspaceUser* Member : AMembers) {
      Result->Members().Add(Member);
      Member->Memberships().Add(Result);
    }
    return Result;
  }
  TTesselRemoteWorkspaceFolder* Folder(TTesselRemoteWorkspaceAbstractFolder& AParent,
                                       UStringView AName) {
    // Numbers run through the whole builder and not per parent: after one user (1), the first
    // folder is 2 whichever parent it goes to. Reordering the calls of a test therefore changes
    // the GUIDs in its expected forms.
    auto Item = TTesselRemoteWorkspaceFolder::Create(WS.get(), NextID());
    Item->SetName(AName);
    auto* const Result = Item.release();
    AParent.Folders().Add(Result);
    return Result;
  }
  TTesselRemoteWorkspaceDocument* Document(TTesselRemoteWorkspaceAbstractFolder& AParent,
                                           UStringView AName, UStringView APrefix = u"",
                                           UStringView AnExtension = u"") {
    auto Item = TTesselRemoteWorkspaceDocument::Create(WS.get(), NextID());
    Item->SetName(AName);
    Item->SetFilePrefix(APrefix);
    Item->SetFileExtension(AnExtension);
    auto* const Result = Item.release();
    AParent.Documents().Add(Result);
    return Result;
  }
  // An access entry of the user on the node with the permissions.
  TTesselRemoteWorkspaceUserAccess* Access(TTesselRemoteWorkspaceAbstractFile& ANode,
                                           TTesselRemoteWorkspaceUser* AnUser,
                                           TPermissions APermissions = {}) {
    // The entry draws its number before its permissions do. On a new builder an entry with two
    // permissions is 1, the permissions are 2 and 3, and the next object made is 4.
    auto Item = TTesselRemoteWorkspaceUserAccess::Create(WS.get(), NextID());
    Item->SetUser(AnUser);
    AddPermissions(*Item, APermissions);
    auto* const Result = Item.release();
    ANode.UserAccess().Add(Result);
    return Result;
  }
  // The pointer type of the second argument picks the overload, so a bare nullptr would be
  // ambiguous and has to be cast to the user or the group type.
  TTesselRemoteWorkspaceUserGroupAccess* Access(TTesselRemoteWorkspaceAbstractFile& ANode,
                                                TTesselRemoteWorkspaceUserGroup* AGroup,
                                                TPermissions APermissions = {}) {
    auto Item = TTesselRemoteWorkspaceUserGroupAccess::Create(WS.get(), NextID());
    Item->SetUserGroup(AGroup);
    AddPermissions(*Item, APermissions);
    auto* const Result = Item.release();
    ANode.UserGroupAccess().Add(Result);
    return Result;
  }

  // Made objects carry the clock's stamps and versions; golden forms want none.
  void ClearStamps() {
    Clear(*WS);
    WS->SetFileVersion(0);
    // The three lists have types of their own; the casts bring them to the common base, which the
    // braced list needs to have a single element type.
    for (TTesselDataList* List : {static_cast<TTesselDataList*>(&WS->Tenants()),
                                  static_cast<TTesselDataList*>(&WS->Users()),
                                  static_cast<TTesselDataList*>(&WS->UserGroups())}) {
      Clear(*List);
      for (TTesselDataObject* Item : *List) {
        Clear(*Item);
        // Users and groups hold a further list with stamps of its own. Only that list object is
        // cleared here, since its elements are parties that the passes over Users and UserGroups
        // reach. A tenant matches neither cast.
        if (auto* U = dynamic_cast<TTesselRemoteWorkspaceUser*>(Item)) {
          Clear(U->Memberships());
        }
        if (auto* G = dynamic_cast<TTesselRemoteWorkspaceUserGroup*>(Item)) {
          Clear(G->Members());
        }
      }
    }
    ClearNode(WS->FileSpace());
  }

  TTesselDataPtr<TTesselRemoteWorkspace> WS;

private:
  // Counts up before use, so numbering starts at 1. The counter is one byte wide, which gives a
  // builder 255 different GUIDs; the 256th call would come to 0 and the next to 1 again.
  TGUID NextID() { return Guid(++FLastID); }
  void AddPermissions(TTesselRemoteWorkspaceAccess& AnEntry, TPermissions APermissions) {
    // Permissions keep the order of the braces, in the list as in their GUIDs. A name given twice
    // makes two permissions, as nothing is merged here.
    for (const auto& [Name, Value] : APermissions) {
      auto Permission = TTesselRemoteWorkspacePermission::Create(WS.get(), NextID());
      Permission->SetPolicyName(Name);
      Permission->SetValue(Value);
      AnEntry.Permissions().Add(Permission.release());
    }
  }
  // Resets this one object and does not go down into its children, which is why the callers walk
  // the lists themselves.
  static void Clear(TTesselDataAbstractObject& AnObject) {
    AnObject.SetCreated(0);
    AnObject.SetChanged(0);
    AnObject.SetVersion(0);
  }
  static void ClearAccess(TTesselDataList& AList) {
    Clear(AList);
    for (TTesselDataObject* Item : AList) {
      Clear(*Item);
      // The unchecked cast holds because ClearNode passes in only the UserAccess and
      // UserGroupAccess lists, whose elements are access entries.
      auto& Entry = static_cast<TTesselRemoteWorkspaceAccess&>(*Item);
      Clear(Entry.Permissions());
      for (TTesselDataObject* Permission : Entry.Permissions()) {
        Clear(*Permission);
      }
    }
  }
  static void ClearNode(TTesselRemoteWorkspaceAbstractFile& ANode) {
    Clear(ANode);
    ClearAccess(ANode.UserAccess());
    ClearAccess(ANode.UserGroupAccess());
    // A node that is no folder fails the cast, which ends the recursion there. Folders clear their
    // two child lists and then each child in the same way, to any depth.
    if (auto* Folder = dynamic_cast<TTesselRemoteWorkspaceAbstractFolder*>(&ANode)) {
      Clear(Folder->Documents());
      Clear(Folder->Folders());
      for (TTesselDataObject* Item : Folder->Documents()) {
        ClearNode(static_cast<TTesselRemoteWorkspaceAbstractFile&>(*Item));
      }
      for (TTesselDataObject* Item : Folder->Folders()) {
        ClearNode(static_cast<TTesselRemoteWorkspaceAbstractFile&>(*Item));
      }
    }
  }

  std::uint8_t FLastID = 0;
};

inline std::string TextOf(TCustomMemoryStream& AStream) {
  // The length comes from the stream, so no terminating zero is needed and zero bytes within the
  // content are kept.
  return std::string(reinterpret_cast<const char*>(AStream.Memory()),
                     static_cast<std::size_t>(AStream.GetSize()));
}

inline std::string SavedXML(const TTesselDataStorage& AStorage) {
  TMemoryStream Stream;
  SaveStorageToXMLStream(AStorage, Stream);
  return TextOf(Stream);
}

inline void LoadXML(TTesselDataStorage& AStorage, const std::string& AText) {
  TReadOnlyMemoryStream Stream(AText.data(), static_cast<std::int64_t>(AText.size()));
  AStorage.LoadFromXMLStream(Stream);
}

inline std::vector<std::uint8_t> SavedBinary(const TTesselDataStorage& AStorage) {
  TMemoryStream Stream;
  SaveStorageToBinaryStream(AStorage, Stream);
  // Copies the bytes out before the local stream goes away.
  return std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.GetSize());
}

inline void LoadBinary(TTesselDataStorage& AStorage, const std::vector<std::uint8_t>& ABytes) {
  TReadOnlyMemoryStream Stream(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  AStorage.LoadFromBinStream(Stream);
}

// The first three bytes are the UTF-8 byte order mark. The escape ends after BF because the next
// character, <, is no hexadecimal digit.
inline constexpr const char* XMLHead =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";

// A whole workspace document around the root's content.
inline std::string Document(const std::string& ABody) {
  // ABody has to bring its own line ends: an empty body puts the closing tag on the line right
  // after the opening one.
  return std::string(XMLHead) + "<Storage>\n" + ABody + "</Storage>\n";
}

// A key file of its own in a temporary folder.
class TTestKey {
public:
  TTestKey() : FileName(FromUtf8(Folder.Path() + "/keys/veloraServer.key")) {}
  std::shared_ptr<const TVELPasswordProtection> Open(bool DoCreate = true) const {
    return TVELPasswordProtection::OpenKeyFile(FileName, DoCreate);
  }

  // Has to stay above FileName: members are initialised in the order of their declaration, and
  // FileName is built from this folder's path.
  TTempFolder Folder;
  UString FileName;
};

class WorkspaceTest : public ::testing::Test {
protected:
  WorkspaceTest() { RegisterWorkspaceTestClasses(); }
};

} // namespace velora::workspacetest
