// The users workspace: who may use the server and what they may see and do.
//
// One data storage ("velora.users" in the data folder) holds the tenants, the
// users, the user groups and the file space, a tree of plan folders and plan
// documents. Every node of the tree carries access entries per user and per
// group, each a list of permissions (a policy name and a value). The policy
// catalogue (the policies that exist, their captions, value lists and
// defaults) lives in memory only, in the workspace's policy manager, which
// also resolves the value that applies to a user or group on a node.
//
// Stored form (the XML file, the binary form the workspace service sends and
// receives, the property images of change logs): one table per class in its
// DefineDataProperties, after the rows of its bases. Passwords are kept
// protected at rest in the file (VELPasswordProtection.h): the XML form holds
// "{VP1}" + Base64(nonce, ciphertext, tag) under the workspace's key; a value
// without the marker is the complemented form of older files and is still
// read. The binary form and change logs carry the complemented form
// (InvertChars), as the peers speak it.
//
// Clean-ups: a tenant, user or group that is freed while it belongs to a
// workspace takes the references to it out of the workspace (journaled like
// any change). While the workspace is cleared or destroyed (dssClearing)
// everything goes at once and the freed parties skip that work; the
// workspace's reset takes every access entry and folder tenant out of the
// tree first, so nothing in the file space it keeps points at a freed party.
//
// Concurrency: the object graph is not thread-safe. Callers hold the
// workspace's read lock for look-ups and resolution and its write lock for
// every change; nothing here takes a lock itself.
#pragma once

#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataObjects.h"
#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselExceptions.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselResources.h"
#include "foundation/TesselText.h"
#include "model/VELStoredForm.h"

#include <cstdint>
#include <memory>

namespace velora {

class TVELPasswordProtection;
class TTesselRemoteWorkspace;
class TTesselRemoteWorkspaceAbstractFile;
class TTesselRemoteWorkspaceAbstractFolder;
class TTesselRemoteWorkspaceFolder;
class TTesselRemoteWorkspaceFileSpace;
class TTesselRemoteWorkspaceTenant;
class TTesselRemoteWorkspaceUser;
class TTesselRemoteWorkspaceUserList;
class TTesselRemoteWorkspaceUserGroup;
class TTesselRemoteWorkspaceUserGroupList;

VELORA_RESOURCESTRING(SDataFormatError,
                      u"Neues Datenformat \"%s\" erkannt, aber diese Velora Version erwartet "
                      u"Datenformat \"%s\". Bitte updaten Sie Velora.");
VELORA_RESOURCESTRING(SWorkspaceNameExists, u"Der Name \"%s\" ist bereits vorhanden");
VELORA_RESOURCESTRING(SWorkspaceFileNameInvalid, u"Der Dateiname \"%s\" ist nicht zul\u00E4ssig");

VELORA_RESOURCESTRING(SUserTypeTeacher, u"Lehrer");
VELORA_RESOURCESTRING(SUserTypeStudent, u"Sch\u00FCler");
VELORA_RESOURCESTRING(SUserTypeClass, u"Klasse");
VELORA_RESOURCESTRING(SUserTypeAdmin, u"Administrator");
VELORA_RESOURCESTRING(SUserTypeStaff, u"Mitarbeiter");
VELORA_RESOURCESTRING(SUserTypeGast, u"Gast");


// The data format this program reads up to and writes.
inline constexpr char16_t WorkspaceDataformatRelease[] = u"6.0.173";

// The role of a user; stored as one byte ("UserRole").
enum class TVELUserType : std::uint8_t {
  utTeacher = 0,
  utStudent = 1,
  utClass = 2,
  utAdmin = 3,
  utStaff = 4,
  utGast = 5
};
// The caption of the role (a resource string); empty for a byte outside the roles.
UString UserTypeAsString(TVELUserType AType);

// ============================================================================================
// Policies (memory only)
// ============================================================================================

// One entry of a policy's value list.
class TTesselRemoteWorkspacePolicyValue : public TTesselObject {
  VELORA_CLASS(TTesselRemoteWorkspacePolicyValue, TTesselObject)
public:
  TTesselRemoteWorkspacePolicyValue(std::int32_t AValue, UString AValueText)
      : FValue(AValue), FValueText(std::move(AValueText)) {}
  std::int32_t Value() const noexcept { return FValue; }
  const UString& ValueText() const noexcept { return FValueText; }

private:
  std::int32_t FValue;
  UString FValueText;
};

// The values of one policy in the order they were added (not sorted); owns them.
class TTesselRemoteWorkspacePolicyValueList : public TTesselArrayList {
  VELORA_CLASS(TTesselRemoteWorkspacePolicyValueList, TTesselArrayList)
public:
  TTesselRemoteWorkspacePolicyValueList() : TTesselArrayList(true) {}
  using TTesselArrayList::Add;
  // Appended; the new entry.
  TTesselRemoteWorkspacePolicyValue* Add(std::int32_t AValue, UStringView AValueText);
  // The first entry of that value, or nil.
  TTesselRemoteWorkspacePolicyValue* Find(std::int32_t AValue) const;
  // Find's ValueText, empty when there is none.
  UString GetValueAsText(std::int32_t AValue) const;
  TTesselRemoteWorkspacePolicyValue* GetItem(std::int32_t Index) const override;
};

enum class TTesselRemoteWorkspacePolicyScopeValue : std::uint8_t {
  psvFileSystem = 0,
  psvFolder = 1,
  psvDocument = 2
};
// A set of scope values (bit n for the value of ordinal n); nothing fills it.
struct TTesselRemoteWorkspacePolicyScope {
  std::uint8_t Bits = 0;
  bool Contains(TTesselRemoteWorkspacePolicyScopeValue AValue) const noexcept {
    return (Bits >> static_cast<unsigned>(AValue)) & 1u;
  }
  bool Empty() const noexcept { return Bits == 0; }
};

class TTesselRemoteWorkspacePolicy : public TTesselObject {
  VELORA_CLASS(TTesselRemoteWorkspacePolicy, TTesselObject)
public:
  TTesselRemoteWorkspacePolicy(UString APolicyName, UString APolicyText, UString APolicyParent,
                               std::int32_t APolicyGroup, std::int32_t APolicyDefaultValue);

  std::int32_t PolicyDefaultValue() const noexcept { return FPolicyDefaultValue; }
  std::int32_t PolicyGroup() const noexcept { return FPolicyGroup; }
  const UString& PolicyName() const noexcept { return FPolicyName; }
  // The policy consulted on the parent node when a node sets nothing.
  const UString& PolicyParent() const noexcept { return FPolicyParent; }
  TTesselRemoteWorkspacePolicyScope PolicyScope() const noexcept { return FPolicyScope; }
  const UString& PolicyText() const noexcept { return FPolicyText; }
  TTesselRemoteWorkspacePolicyValueList& PolicyValues() const noexcept { return *FPolicyValues; }

private:
  std::int32_t FPolicyDefaultValue;
  std::int32_t FPolicyGroup;
  UString FPolicyName;
  UString FPolicyParent;
  TTesselRemoteWorkspacePolicyScope FPolicyScope;
  UString FPolicyText;
  std::unique_ptr<TTesselRemoteWorkspacePolicyValueList> FPolicyValues;
};

// The catalogue in registration order; owns its policies. Names need not be unique.
class TTesselRemoteWorkspacePolicyList : public TTesselArrayList {
  VELORA_CLASS(TTesselRemoteWorkspacePolicyList, TTesselArrayList)
public:
  TTesselRemoteWorkspacePolicyList() : TTesselArrayList(true) {}
  using TTesselArrayList::Add;
  // Appended; the new policy.
  TTesselRemoteWorkspacePolicy* Add(UStringView APolicyName, UStringView APolicyText,
                                    UStringView APolicyParent, std::int32_t APolicyGroup,
                                    std::int32_t APolicyDefaultValue);
  // The first policy of exactly that name (case-sensitive), or nil.
  TTesselRemoteWorkspacePolicy* Find(UStringView APolicyName) const;
  TTesselRemoteWorkspacePolicy* GetItem(std::int32_t Index) const override;
};

// The catalogue of one workspace and the resolution of policy values. Never
// stored or sent. Values: 0 on a node means "not set there"; an unknown
// policy name resolves to -1.
class TTesselRemoteWorkspacePolicyManager {
public:
  explicit TTesselRemoteWorkspacePolicyManager(TTesselRemoteWorkspace* AWorkspace);
  TTesselRemoteWorkspacePolicyManager(const TTesselRemoteWorkspacePolicyManager&) = delete;
  TTesselRemoteWorkspacePolicyManager&
  operator=(const TTesselRemoteWorkspacePolicyManager&) = delete;

  TTesselRemoteWorkspacePolicyList& Policies() const noexcept { return *FPolicies; }
  TTesselRemoteWorkspace* Workspace() const noexcept { return FWorkspace; }

  // The own value on one node: 0 for no node, a disabled party, no access
  // entry or no permission of that name; else the stored value as it is.
  std::int32_t GetValue(const TTesselRemoteWorkspaceUser* AnUser,
                        const TTesselRemoteWorkspaceAbstractFile* AFile,
                        UStringView APolicyName) const;
  std::int32_t GetValue(const TTesselRemoteWorkspaceUserGroup* AnUserGroup,
                        const TTesselRemoteWorkspaceAbstractFile* AFile,
                        UStringView APolicyName) const;
  // The effective value: the own value, for a user else the largest value of
  // its groups with an entry on the node (resolved upward from there), else
  // the parent node's value of the policy's parent policy, and above the file
  // space the policy's default.
  std::int32_t GetDeepValue(const TTesselRemoteWorkspaceUser* AnUser,
                            const TTesselRemoteWorkspaceAbstractFile* AFile,
                            UStringView APolicyName) const;
  std::int32_t GetDeepValue(const TTesselRemoteWorkspaceUserGroup* AnUserGroup,
                            const TTesselRemoteWorkspaceAbstractFile* AFile,
                            UStringView APolicyName) const;
  // Sets (a value of 1 or more) or removes (below 1) the permission in the
  // party's access entry on the node; nothing without such an entry.
  // Journaled through the setters and list operations.
  void SetValue(TTesselRemoteWorkspaceUser* AnUser, TTesselRemoteWorkspaceAbstractFile& AFile,
                UStringView APolicyName, std::int32_t APolicyValue);
  void SetValue(TTesselRemoteWorkspaceUserGroup* AnUserGroup,
                TTesselRemoteWorkspaceAbstractFile& AFile, UStringView APolicyName,
                std::int32_t APolicyValue);

private:
  TTesselRemoteWorkspace* FWorkspace;
  std::unique_ptr<TTesselRemoteWorkspacePolicyList> FPolicies;
};

// ============================================================================================
// Permissions and access entries
// ============================================================================================

class TTesselRemoteWorkspacePermission : public TTesselDataObject {
  VELORA_DATA_CLASS(TTesselRemoteWorkspacePermission, TTesselDataObject,
                    u"TTesselRemoteWorkspacePermission", u"TTesselRemoteWorkspacePermission")
public:
  const UString& PolicyName() const noexcept { return FPolicyName; }
  void SetPolicyName(UStringView AValue);
  std::int32_t Value() const noexcept { return FValue; }
  void SetValue(std::int32_t AValue);

  // PolicyName and Value.
  void Assign(const TTesselObject* AnObject) override;
  // "Policy" (unless empty), "Value" (unless 0).
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  UString FPolicyName;
  std::int32_t FValue = 0;
};

class TTesselRemoteWorkspacePermissionList : public TTesselDataList {
  VELORA_DATA_CLASS(TTesselRemoteWorkspacePermissionList, TTesselDataList,
                    u"TTesselRemoteWorkspacePermissionList",
                    u"TTesselRemoteWorkspacePermissionList")
public:
  TTesselRemoteWorkspacePermission* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // The first permission of exactly that name (case-sensitive), or nil.
  TTesselRemoteWorkspacePermission* Find(UStringView APolicyName) const;
  bool Contains(UStringView APolicyName) const { return Find(APolicyName) != nullptr; }
  using TTesselDataList::Contains;
  using TTesselDataList::Find;
};

// The common base of access entries: the permissions of one party on one node.
class TTesselRemoteWorkspaceAccess : public TTesselDataObject {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceAccess, TTesselDataObject,
                    u"TTesselRemoteWorkspaceAccess", u"TTesselRemoteWorkspaceAccess")
public:
  TTesselRemoteWorkspacePermissionList& Permissions() const noexcept { return *FPermissions; }

  // The permissions (copies).
  void Assign(const TTesselObject* AnObject) override;
  // "Permissions".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  TTesselDataPtr<TTesselRemoteWorkspacePermissionList> FPermissions;
};

class TTesselRemoteWorkspaceAccessList : public TTesselDataList {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceAccessList, TTesselDataList,
                    u"TTesselRemoteWorkspaceAccessList", u"TTesselRemoteWorkspaceAccessList")
public:
  // The owner when it is a node, else nil.
  TTesselRemoteWorkspaceAbstractFile* AbstractFile() const noexcept;
};

class TTesselRemoteWorkspaceUserAccess : public TTesselRemoteWorkspaceAccess {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceUserAccess, TTesselRemoteWorkspaceAccess,
                    u"TTesselRemoteWorkspaceUserAccess", u"TTesselRemoteWorkspaceUserAccess")
public:
  TTesselRemoteWorkspaceUser* User() const noexcept { return FUser; }
  void SetUser(TTesselRemoteWorkspaceUser* AValue);

  // The permissions, then User.
  void Assign(const TTesselObject* AnObject) override;
  // The access rows, then "User" (a reference).
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  TTesselRemoteWorkspaceUser* FUser = nullptr;
};

class TTesselRemoteWorkspaceUserAccessList : public TTesselRemoteWorkspaceAccessList {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceUserAccessList, TTesselRemoteWorkspaceAccessList,
                    u"TTesselRemoteWorkspaceUserAccessList",
                    u"TTesselRemoteWorkspaceUserAccessList")
public:
  TTesselRemoteWorkspaceUserAccess* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // The first entry whose User is that very object, or nil.
  TTesselRemoteWorkspaceUserAccess* Find(const TTesselRemoteWorkspaceUser* AnUser) const;
  bool Contains(const TTesselRemoteWorkspaceUser* AnUser) const { return Find(AnUser) != nullptr; }
  using TTesselDataList::Contains;
  using TTesselDataList::Find;
};

class TTesselRemoteWorkspaceUserGroupAccess : public TTesselRemoteWorkspaceAccess {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceUserGroupAccess, TTesselRemoteWorkspaceAccess,
                    u"TTesselRemoteWorkspaceUserGroupAccess",
                    u"TTesselRemoteWorkspaceUserGroupAccess")
public:
  TTesselRemoteWorkspaceUserGroup* UserGroup() const noexcept { return FUserGroup; }
  void SetUserGroup(TTesselRemoteWorkspaceUserGroup* AValue);

  // The permissions, then UserGroup.
  void Assign(const TTesselObject* AnObject) override;
  // The access rows, then "UserGroup" (a reference).
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  TTesselRemoteWorkspaceUserGroup* FUserGroup = nullptr;
};

class TTesselRemoteWorkspaceUserGroupAccessList : public TTesselRemoteWorkspaceAccessList {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceUserGroupAccessList, TTesselRemoteWorkspaceAccessList,
                    u"TTesselRemoteWorkspaceUserGroupAccessList",
                    u"TTesselRemoteWorkspaceUserGroupAccessList")
public:
  TTesselRemoteWorkspaceUserGroupAccess* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // The first entry whose UserGroup is that very object, or nil.
  TTesselRemoteWorkspaceUserGroupAccess*
  Find(const TTesselRemoteWorkspaceUserGroup* AnUserGroup) const;
  bool Contains(const TTesselRemoteWorkspaceUserGroup* AnUserGroup) const {
    return Find(AnUserGroup) != nullptr;
  }
  using TTesselDataList::Contains;
  using TTesselDataList::Find;
};

// ============================================================================================
// Nodes of the file space
// ============================================================================================

class TTesselRemoteWorkspaceAbstractFile : public TTesselDataObject {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceAbstractFile, TTesselDataObject,
                    u"TTesselRemoteWorkspaceAbstractFile", u"TTesselRemoteWorkspaceAbstractFile")
public:
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool AValue);
  // A removed node waits for the removed-documents pass.
  bool Removed() const noexcept { return FRemoved; }
  void SetRemoved(bool AValue);
  TTesselRemoteWorkspaceUserAccessList& UserAccess() const noexcept { return *FUserAccess; }
  TTesselRemoteWorkspaceUserGroupAccessList& UserGroupAccess() const noexcept {
    return *FUserGroupAccess;
  }

  // The node that owns the list holding this node; nil for the file space
  // (and for a node outside a tree).
  TTesselRemoteWorkspaceAbstractFile* Parent() const noexcept;
  // The workspace the node belongs to, or nil.
  TTesselRemoteWorkspace* Workspace() const noexcept;

  // Enabled, UserAccess and UserGroupAccess (copies); not Removed.
  void Assign(const TTesselObject* AnObject) override;
  // "Enabled" (unless true), "Removed" (unless false), "UserAccess", "UserGroupAccess".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  friend class TTesselRemoteWorkspace;
  bool FEnabled = true;
  bool FRemoved = false;
  TTesselDataPtr<TTesselRemoteWorkspaceUserAccessList> FUserAccess;
  TTesselDataPtr<TTesselRemoteWorkspaceUserGroupAccessList> FUserGroupAccess;
};

class TTesselRemoteWorkspaceAbstractFileList : public TTesselDataList {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceAbstractFileList, TTesselDataList,
                    u"TTesselRemoteWorkspaceAbstractFileList",
                    u"TTesselRemoteWorkspaceAbstractFileList")
public:
  // The owner when it is a node, else nil.
  TTesselRemoteWorkspaceAbstractFile* Parent() const noexcept;
  TTesselRemoteWorkspace* Workspace() const noexcept;
};

// A plan document. Its file in the workspace's RootFolder is named
// FilePrefix + "-" + the ID (36 lower-case hexadecimal digits with hyphens,
// no braces) + "." + FileExtension.
class TTesselRemoteWorkspaceDocument : public TTesselRemoteWorkspaceAbstractFile {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceDocument, TTesselRemoteWorkspaceAbstractFile,
                    u"TTesselRemoteWorkspaceDocument", u"TTesselRemoteWorkspaceDocument")
public:
  const UString& Description() const noexcept { return FDescription; }
  void SetDescription(UStringView AValue);
  const UString& FileExtension() const noexcept { return FFileExtension; }
  void SetFileExtension(UStringView AValue);
  const UString& FilePrefix() const noexcept { return FFilePrefix; }
  void SetFilePrefix(UStringView AValue);
  const UString& Name() const noexcept { return FName; }
  void SetName(UStringView AValue);

  // The full file name in the workspace's RootFolder (the name alone without
  // a workspace); empty when the prefix or the extension is not a safe part of
  // a file name (HasSafeFileName), so such a document has no file.
  UString FileName() const;
  // The name within the folder ("%s-%s.%s"); empty as FileName.
  UString LocalFileName() const;
  // Whether FilePrefix and FileExtension hold no "/", "\", control character
  // (U+0000 to U+001F, U+007F to U+009F) and are neither "." nor "..".
  bool HasSafeFileName() const;
  static bool IsSafeFileNamePart(UStringView APart);
  // Whether AName is a name LocalFileName gives to some document: a safe
  // prefix, "-", a GUID in 36 lower-case hexadecimal characters with
  // hyphens, ".", a safe extension.
  static bool IsLocalFileName(UStringView AName);
  // The folder that owns its list; nil for a document directly in the file space.
  TTesselRemoteWorkspaceFolder* Folder() const noexcept;

  // The node part, then the four texts.
  void Assign(const TTesselObject* AnObject) override;
  // A replayed insertion into a document list or modification of a listed
  // document: a name another live document of the list has (A-Z folded), and
  // an unsafe prefix or extension, are semantic conflicts.
  void AfterPlayback(TTesselDataOperationKind Kind, TTesselDataList* AList) override;
  // The node rows, then "Name" (required), "Description", "FilePrefix", "FileExtension".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  UString FDescription;
  UString FFileExtension;
  UString FFilePrefix;
  UString FName;
};

class TTesselRemoteWorkspaceDocumentList : public TTesselRemoteWorkspaceAbstractFileList {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceDocumentList, TTesselRemoteWorkspaceAbstractFileList,
                    u"TTesselRemoteWorkspaceDocumentList", u"TTesselRemoteWorkspaceDocumentList")
public:
  TTesselRemoteWorkspaceDocument* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // The first document whose FileName equals the name folding A-Z only; an
  // empty name finds none.
  TTesselRemoteWorkspaceDocument* Find(UStringView AFileName) const;
  // The first document of that ID, or nil.
  TTesselRemoteWorkspaceDocument* Find(const TGUID& AnID) const;
  // False when another document of the list that is not Removed has NewName
  // (A-Z folded).
  bool Validate(const TTesselRemoteWorkspaceDocument* ADocument, UStringView NewName) const;
  // The folder that owns the list, or nil.
  TTesselRemoteWorkspaceFolder* Folder() const noexcept;
};

class TTesselRemoteWorkspaceFolderList;

class TTesselRemoteWorkspaceAbstractFolder : public TTesselRemoteWorkspaceAbstractFile {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceAbstractFolder, TTesselRemoteWorkspaceAbstractFile,
                    u"TTesselRemoteWorkspaceAbstractFolder",
                    u"TTesselRemoteWorkspaceAbstractFolder")
public:
  TTesselRemoteWorkspaceDocumentList& Documents() const noexcept { return *FDocuments; }
  TTesselRemoteWorkspaceFolderList& Folders() const noexcept { return *FFolders; }

  // The own documents first, then each subfolder in list order, depth first;
  // removed and disabled documents are found too.
  TTesselRemoteWorkspaceDocument* FindDocument(UStringView AFileName) const;
  TTesselRemoteWorkspaceDocument* FindDocument(const TGUID& AFileID) const;
  // The parent when it is a folder; nil for a top-level folder and the file
  // space (the node Parent gives the file space for top-level folders).
  TTesselRemoteWorkspaceFolder* ParentFolder() const noexcept;

  // The node part, then Folders and Documents (copies).
  void Assign(const TTesselObject* AnObject) override;
  // The node rows, then "Folders", "Documents".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  TTesselDataPtr<TTesselRemoteWorkspaceDocumentList> FDocuments;
  TTesselDataPtr<TTesselRemoteWorkspaceFolderList> FFolders;
};

class TTesselRemoteWorkspaceFolder : public TTesselRemoteWorkspaceAbstractFolder {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceFolder, TTesselRemoteWorkspaceAbstractFolder,
                    u"TTesselRemoteWorkspaceFolder", u"TTesselRemoteWorkspaceFolder")
public:
  const UString& Name() const noexcept { return FName; }
  void SetName(UStringView AValue);
  TTesselRemoteWorkspaceTenant* Tenant() const noexcept { return FTenant; }
  void SetTenant(TTesselRemoteWorkspaceTenant* AValue);

  // The folder part, then Name and Tenant.
  void Assign(const TTesselObject* AnObject) override;
  // A replayed insertion into a folder list or modification of a listed
  // folder: a name another live folder of the list has (A-Z folded) is a
  // semantic conflict.
  void AfterPlayback(TTesselDataOperationKind Kind, TTesselDataList* AList) override;
  // The folder rows, then "Name" (required), "Tenant" (a reference).
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  friend class TTesselRemoteWorkspace;
  UString FName;
  TTesselRemoteWorkspaceTenant* FTenant = nullptr;
};

class TTesselRemoteWorkspaceFolderList : public TTesselRemoteWorkspaceAbstractFileList {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceFolderList, TTesselRemoteWorkspaceAbstractFileList,
                    u"TTesselRemoteWorkspaceFolderList", u"TTesselRemoteWorkspaceFolderList")
public:
  TTesselRemoteWorkspaceFolder* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // False when another folder of the list that is not Removed has NewName (A-Z folded).
  bool Validate(const TTesselRemoteWorkspaceFolder* AFolder, UStringView NewName) const;
  // The owner when it is a folder, else nil.
  TTesselRemoteWorkspaceFolder* ParentFolder() const noexcept;
};

// The root of the tree; exactly one per workspace.
class TTesselRemoteWorkspaceFileSpace : public TTesselRemoteWorkspaceAbstractFolder {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceFileSpace, TTesselRemoteWorkspaceAbstractFolder,
                    u"TTesselRemoteWorkspaceFileSpace", u"TTesselRemoteWorkspaceFileSpace")
};

// ============================================================================================
// Parties
// ============================================================================================

class TTesselRemoteWorkspaceParty : public TTesselDataObject {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceParty, TTesselDataObject, u"TTesselRemoteWorkspaceParty",
                    u"TTesselRemoteWorkspaceParty")
public:
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool AValue);
  const UString& Name() const noexcept { return FName; }
  void SetName(UStringView AValue);

  // The workspace the party belongs to, or nil.
  TTesselRemoteWorkspace* Workspace() const noexcept;

  // Enabled and Name.
  void Assign(const TTesselObject* AnObject) override;
  // A replayed insertion into a party list or modification of a listed party:
  // a name another party of the list has (A-Z folded) is a semantic conflict.
  void AfterPlayback(TTesselDataOperationKind Kind, TTesselDataList* AList) override;
  // "Name" (required), "Enabled" (unless true).
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // Whether a clean-up of the references to this party is due: it belongs to
  // a workspace that is not being cleared or destroyed.
  TTesselRemoteWorkspace* WorkspaceToClean() const noexcept;

private:
  bool FEnabled = true;
  UString FName;
};

class TTesselRemoteWorkspacePartyList : public TTesselDataList {
  VELORA_DATA_CLASS(TTesselRemoteWorkspacePartyList, TTesselDataList,
                    u"TTesselRemoteWorkspacePartyList", u"TTesselRemoteWorkspacePartyList")
public:
  TTesselRemoteWorkspaceParty* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // False when another party of the list has NewName (A-Z folded).
  bool Validate(const TTesselRemoteWorkspaceParty* AParty, UStringView NewName) const;
  // The owner when it is the workspace, else nil.
  TTesselRemoteWorkspace* Workspace() const noexcept;
};

class TTesselRemoteWorkspaceTenant : public TTesselRemoteWorkspaceParty {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceTenant, TTesselRemoteWorkspaceParty,
                    u"TTesselRemoteWorkspaceTenant", u"TTesselRemoteWorkspaceTenant")
public:
  const UString& Description() const noexcept { return FDescription; }
  void SetDescription(UStringView AValue);

  // The party part, then Description.
  void Assign(const TTesselObject* AnObject) override;
  // The party rows, then "Description" (unless empty).
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // In a workspace: users of the tenant lose it and Admin, groups and folders lose it.
  void FreeProperties() override;

private:
  UString FDescription;
};

class TTesselRemoteWorkspaceTenantList : public TTesselRemoteWorkspacePartyList {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceTenantList, TTesselRemoteWorkspacePartyList,
                    u"TTesselRemoteWorkspaceTenantList", u"TTesselRemoteWorkspaceTenantList")
public:
  TTesselRemoteWorkspaceTenant* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // The first tenant of that name folding A-Z only, or nil.
  TTesselRemoteWorkspaceTenant* Find(UStringView AName) const;
  using TTesselDataList::Find;
};

class TTesselRemoteWorkspaceUserGroupList;

class TTesselRemoteWorkspaceUser : public TTesselRemoteWorkspaceParty {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceUser, TTesselRemoteWorkspaceParty,
                    u"TTesselRemoteWorkspaceUser", u"TTesselRemoteWorkspaceUser")
public:
  bool CanChangePassword() const noexcept { return FCanChangePassword; }
  void SetCanChangePassword(bool AValue);
  const UString& EMail() const noexcept { return FEMail; }
  void SetEMail(UStringView AValue);
  const UString& FirstName() const noexcept { return FFirstName; }
  void SetFirstName(UStringView AValue);
  // Administrator rights; with a Tenant those of a sub-administrator.
  bool Admin() const noexcept { return FAdmin; }
  void SetAdmin(bool AValue);
  // The groups the user belongs to (references).
  TTesselRemoteWorkspaceUserGroupList& Memberships() const noexcept { return *FMemberships; }
  const UString& MiddleName() const noexcept { return FMiddleName; }
  void SetMiddleName(UStringView AValue);
  const UString& Lastname() const noexcept { return FLastname; }
  void SetLastname(UStringView AValue);
  // The password as the user types it (the stored forms are the protected
  // and the complemented one, see the top).
  const UString& Password() const noexcept { return FPassword; }
  void SetPassword(UStringView AValue);
  const UString& Remark() const noexcept { return FRemark; }
  void SetRemark(UStringView AValue);
  const UString& Site() const noexcept { return FSite; }
  void SetSite(UStringView AValue);
  TVELUserType UserType() const noexcept { return FUserType; }
  void SetUserType(TVELUserType AValue);
  TTesselRemoteWorkspaceTenant* Tenant() const noexcept { return FTenant; }
  void SetTenant(TTesselRemoteWorkspaceTenant* AValue);

  // Admin without a Tenant.
  bool IsAdmin() const noexcept { return FAdmin && FTenant == nullptr; }
  UString UserTypeAsString() const { return velora::UserTypeAsString(FUserType); }

  // The party part, then every field.
  void Assign(const TTesselObject* AnObject) override;
  // The party rows, then "Password", "LastName", "MiddleName", "FirstName",
  // "EMail", "Remark", "Site", "Memberships", "IsAdmin", "CanChangePassword"
  // (default true), "Tenant", "UserRole".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  // CanChangePassword starts false although a missing element reads true.
  void InitProperties() override;
  // In a workspace: out of every group's Members, and every access entry of
  // the user in the tree deleted.
  void FreeProperties() override;

private:
  static void StorePassword(TTesselRemoteWorkspaceUser& Self, TTesselDataProperties& P,
                            const TVELStoredRow<TTesselRemoteWorkspaceUser>& Row);

  bool FCanChangePassword = false;
  UString FEMail;
  UString FFirstName;
  bool FAdmin = false;
  TTesselDataPtr<TTesselRemoteWorkspaceUserGroupList> FMemberships;
  UString FMiddleName;
  UString FLastname;
  UString FPassword;
  UString FRemark;
  UString FSite;
  TVELUserType FUserType = TVELUserType::utTeacher;
  TTesselRemoteWorkspaceTenant* FTenant = nullptr;
};

class TTesselRemoteWorkspaceUserList : public TTesselRemoteWorkspacePartyList {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceUserList, TTesselRemoteWorkspacePartyList,
                    u"TTesselRemoteWorkspaceUserList", u"TTesselRemoteWorkspaceUserList")
public:
  TTesselRemoteWorkspaceUser* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // The first user of that name folding A-Z only, or nil.
  TTesselRemoteWorkspaceUser* Find(UStringView AName) const;
  using TTesselDataList::Find;
};

class TTesselRemoteWorkspaceUserGroup : public TTesselRemoteWorkspaceParty {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceUserGroup, TTesselRemoteWorkspaceParty,
                    u"TTesselRemoteWorkspaceUserGroup", u"TTesselRemoteWorkspaceUserGroup")
public:
  const UString& Description() const noexcept { return FDescription; }
  void SetDescription(UStringView AValue);
  // The group's users (references); the resolution reads membership here.
  TTesselRemoteWorkspaceUserList& Members() const noexcept { return *FMembers; }
  TTesselRemoteWorkspaceTenant* Tenant() const noexcept { return FTenant; }
  void SetTenant(TTesselRemoteWorkspaceTenant* AValue);

  // Gives this group what ASource has: every user with ASource in its
  // Memberships gets this group appended there, and on every node each
  // group access entry of ASource (scanned from the end) gets a new entry of
  // this group with copies of its permissions appended.
  void CopyReferences(const TTesselRemoteWorkspaceUserGroup* ASource);

  // The party part, then Description, Members and Tenant.
  void Assign(const TTesselObject* AnObject) override;
  // The party rows, then "Description" (required), "Members", "Tenant".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // In a workspace: out of every user's Memberships, and every access entry
  // of the group in the tree deleted.
  void FreeProperties() override;

private:
  UString FDescription;
  TTesselDataPtr<TTesselRemoteWorkspaceUserList> FMembers;
  TTesselRemoteWorkspaceTenant* FTenant = nullptr;
};

class TTesselRemoteWorkspaceUserGroupList : public TTesselRemoteWorkspacePartyList {
  VELORA_DATA_CLASS(TTesselRemoteWorkspaceUserGroupList, TTesselRemoteWorkspacePartyList,
                    u"TTesselRemoteWorkspaceUserGroupList", u"TTesselRemoteWorkspaceUserGroupList")
public:
  TTesselRemoteWorkspaceUserGroup* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // The first group of exactly that name (case-sensitive), or nil.
  TTesselRemoteWorkspaceUserGroup* Find(UStringView AName) const;
  using TTesselDataList::Find;
};

// ============================================================================================
// The storage
// ============================================================================================

class TTesselRemoteWorkspace : public TTesselDataStorage {
  VELORA_DATA_CLASS(TTesselRemoteWorkspace, TTesselDataStorage, u"TTesselRemoteWorkspace",
                    u"TTesselRemoteWorkspace")
public:
  // The data format of the last file read; WorkspaceDataformatRelease after
  // reading and after a reset.
  const UString& DataformatVersion() const noexcept { return FDataformatVersion; }
  // Settable; nothing fills it and nothing stores it.
  const UString& ProductVersion() const noexcept { return FProductVersion; }
  void SetProductVersion(UStringView AValue) { FProductVersion = UString(AValue); }
  TTesselRemoteWorkspaceFileSpace& FileSpace() const noexcept { return *FFileSpace; }
  TTesselRemoteWorkspacePolicyManager& PolicyManager() const noexcept { return *FPolicyManager; }
  // The folder of the plan document files; not stored.
  const UString& RootFolder() const noexcept { return FRootFolder; }
  void SetRootFolder(UStringView AValue) { FRootFolder = UString(AValue); }
  TTesselRemoteWorkspaceTenantList& Tenants() const noexcept { return *FTenants; }
  TTesselRemoteWorkspaceUserList& Users() const noexcept { return *FUsers; }
  TTesselRemoteWorkspaceUserGroupList& UserGroups() const noexcept { return *FUserGroups; }

  // The key under which the XML form keeps passwords; nil for none (a file
  // holding protected passwords then fails to load, and a workspace with a
  // password fails to save in the XML form). Shared with the server, which
  // opens it once (VELPasswordProtection.h); only read afterwards.
  const std::shared_ptr<const TVELPasswordProtection>& PasswordProtection() const noexcept {
    return FPasswordProtection;
  }
  void SetPasswordProtection(std::shared_ptr<const TVELPasswordProtection> AValue) {
    FPasswordProtection = std::move(AValue);
  }

  // While the reset frees the parties at once (they skip their clean-ups).
  bool FreeingPartiesAtOnce() const noexcept { return FFreeingPartiesAtOnce; }

  // Calls AVisit with every node of the tree: the file space, then depth
  // first each folder (its documents, then its subfolders).
  template <class F> void ForEachNode(F&& AVisit) const { VisitNodes(*FFileSpace, AVisit); }

  void InitProperties() override;
  // Every access entry and folder tenant taken out of the tree (the parties
  // go now), the three lists emptied; DataformatVersion :=
  // WorkspaceDataformatRelease. The file space stays.
  void ResetProperties() override;
  // The storage's rows, "DataformatRelease" (required; written as
  // WorkspaceDataformatRelease, a newer one read raises EDataFormatError),
  // "Tenants", "Users", "UserGroups", "Filespace". After a read of a file
  // older than WorkspaceDataformatRelease (or without a release) the
  // restricted value 2 of the team-restricted editing policies on the file
  // space becomes 3.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void FreeProperties() override;

private:
  template <class F>
  static void VisitNodes(TTesselRemoteWorkspaceAbstractFolder& AFolder, F& AVisit) {
    AVisit(static_cast<TTesselRemoteWorkspaceAbstractFile&>(AFolder));
    for (std::int32_t I = 0; I < AFolder.Documents().Count(); ++I) {
      AVisit(static_cast<TTesselRemoteWorkspaceAbstractFile&>(*AFolder.Documents().GetItem(I)));
    }
    for (std::int32_t I = 0; I < AFolder.Folders().Count(); ++I) {
      VisitNodes(*AFolder.Folders().GetItem(I), AVisit);
    }
  }
  static void StoreDataformatRelease(TTesselRemoteWorkspace& Self, TTesselDataProperties& P,
                                     const TVELStoredRow<TTesselRemoteWorkspace>& Row);
  void ConvertFileSpacePermissions();

  UString FDataformatVersion;
  UString FProductVersion;
  TTesselDataPtr<TTesselRemoteWorkspaceFileSpace> FFileSpace;
  std::unique_ptr<TTesselRemoteWorkspacePolicyManager> FPolicyManager;
  UString FRootFolder;
  TTesselDataPtr<TTesselRemoteWorkspaceTenantList> FTenants;
  TTesselDataPtr<TTesselRemoteWorkspaceUserList> FUsers;
  TTesselDataPtr<TTesselRemoteWorkspaceUserGroupList> FUserGroups;
  std::shared_ptr<const TVELPasswordProtection> FPasswordProtection;
  // The format of the file being read, for the conversion after the read.
  UString FReadRelease;
  bool FFreeingPartiesAtOnce = false;
};

// Start-up: the workspace's data classes into the data class registry, in
// their fixed order.
void RegisterTesselRemoteWorkspaceClasses();

} // namespace velora
