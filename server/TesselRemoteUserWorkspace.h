// The user profile: who a user is and what the user may do, as the server
// tells a client right after its login and as the information server reads it
// for its policy checks.
//
// A small tree of persistent objects built from the users workspace for one
// user (TesselRemoteUserWorkspaceCreator.h): the user's names and flags and a
// copy of the plan-folder tree restricted to the enabled nodes that are not
// removed, every node carrying the resolved value of every catalogue policy
// for that user, one permission per catalogue entry in catalogue order.
//
// Wire form (the object writer's properties-only form of the profile; Strings
// as a LongInt count of UTF-16 code units and the units, Booleans as one
// byte, GUIDs as 16 bytes):
//   profile     String UserName, Lastname, MiddleName, FirstName, EMail, Site,
//               the file space's properties, Boolean Admin, String Tenant,
//               Boolean CanChangePassword
//   folder      the node's properties, the Folders list, the Documents list;
//               a folder (not the file space) then String Name, String Tenant
//   node        GUID ID, the Permissions list
//   document    the node's properties, String Description, String Name
//   permission  String PolicyName, LongInt PolicyValue (the 8-bit value
//               sign-extended; read back, the low 8 bits are kept)
//   list        the collection form: the published properties ItemOwner,
//               Duplicates, Sorted as their names ("True", "dupAccept",
//               "False"), a LongInt count, the items as objects (identity and,
//               at its first occurrence, class name and properties)
//
// Reading outside input: a list whose stream says it does not own its items
// is refused (ETesselPersistentError), nil items are dropped (the writer
// skips them too), and items are created only as the class their list holds.
//
// A profile belongs to its caller alone once built; nothing here locks.
#pragma once

#include "foundation/TesselGuid.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselPersistent.h"
#include "foundation/TesselResources.h"

#include <cstdint>
#include <memory>

namespace velora {

class TTesselRemoteWorkspaceAbstractFile;

VELORA_RESOURCESTRING(SUserProfileListNotOwning,
                      u"Die Liste \"%s\" des Benutzerprofils muss ihre Elemente besitzen.");

// What the profile answers for every policy of an administrator.
inline constexpr std::int32_t UserProfileAdminValue = 127;

class TTesselRemoteUserWorkspacePermission : public TTesselPersistent {
  VELORA_CLASS(TTesselRemoteUserWorkspacePermission, TTesselPersistent)
public:
  TTesselRemoteUserWorkspacePermission() = default;
  // Keeps the low 8 bits of APolicyValue.
  TTesselRemoteUserWorkspacePermission(UString APolicyName, std::int32_t APolicyValue);

  const UString& PolicyName() const noexcept { return FPolicyName; }
  std::int8_t PolicyValue() const noexcept { return FPolicyValue; }

  void Assign(const TTesselObject* AnObject) override;
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  UString FPolicyName;
  std::int8_t FPolicyValue = -1;
};

// The lists of the profile own their items.
class TTesselRemoteUserWorkspaceList : public TTesselArrayList {
  VELORA_CLASS(TTesselRemoteUserWorkspaceList, TTesselArrayList)
public:
  TTesselRemoteUserWorkspaceList() : TTesselArrayList(true) {}
  // The collection form; see the top for what is refused.
  void ReadProperties(TTesselObjectReader& AReader) override;
};

class TTesselRemoteUserWorkspacePermissionList : public TTesselRemoteUserWorkspaceList {
  VELORA_CLASS(TTesselRemoteUserWorkspacePermissionList, TTesselRemoteUserWorkspaceList)
public:
  TTesselRemoteUserWorkspacePermission* GetItem(std::int32_t Index) const override;
  // The first permission of exactly that name (case-sensitive), or nil.
  TTesselRemoteUserWorkspacePermission* Find(UStringView APolicyName) const;
  bool Contains(UStringView APolicyName) const { return Find(APolicyName) != nullptr; }
  using TTesselAbstractList::Contains;

protected:
  const TTesselClass& ItemClass() const override {
    return TTesselRemoteUserWorkspacePermission::StaticClass();
  }
};

// --- Nodes ------------------------------------------------------------------------------------

class TTesselRemoteUserWorkspaceAbstractFile : public TTesselPersistent {
  VELORA_CLASS(TTesselRemoteUserWorkspaceAbstractFile, TTesselPersistent)
public:
  TTesselRemoteUserWorkspaceAbstractFile();
  ~TTesselRemoteUserWorkspaceAbstractFile() override;

  const TGUID& ID() const noexcept { return FID; }
  void SetID(const TGUID& AValue) noexcept { FID = AValue; }
  TTesselRemoteUserWorkspacePermissionList& Permissions() const noexcept { return *FPermissions; }

  // The value of the first permission of that name; -1 when there is none.
  std::int32_t GetPolicyValue(UStringView APolicyName) const;

  // ID and copies of the permissions.
  void Assign(const TTesselObject* AnObject) override;
  // GUID ID, then the Permissions list.
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  TGUID FID;
  std::unique_ptr<TTesselRemoteUserWorkspacePermissionList> FPermissions;
};

class TTesselRemoteUserWorkspaceAbstractFileList : public TTesselRemoteUserWorkspaceList {
  VELORA_CLASS(TTesselRemoteUserWorkspaceAbstractFileList, TTesselRemoteUserWorkspaceList)
public:
  TTesselRemoteUserWorkspaceAbstractFile* GetItem(std::int32_t Index) const override;
  // The first item of that ID, or nil.
  TTesselRemoteUserWorkspaceAbstractFile* Find(const TGUID& AnID) const;

protected:
  const TTesselClass& ItemClass() const override {
    return TTesselRemoteUserWorkspaceAbstractFile::StaticClass();
  }
};

class TTesselRemoteUserWorkspaceDocument : public TTesselRemoteUserWorkspaceAbstractFile {
  VELORA_CLASS(TTesselRemoteUserWorkspaceDocument, TTesselRemoteUserWorkspaceAbstractFile)
public:
  const UString& Description() const noexcept { return FDescription; }
  void SetDescription(UStringView AValue) { FDescription = UString(AValue); }
  const UString& Name() const noexcept { return FName; }
  void SetName(UStringView AValue) { FName = UString(AValue); }

  void Assign(const TTesselObject* AnObject) override;
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  UString FDescription;
  UString FName;
};

class TTesselRemoteUserWorkspaceDocumentList : public TTesselRemoteUserWorkspaceAbstractFileList {
  VELORA_CLASS(TTesselRemoteUserWorkspaceDocumentList, TTesselRemoteUserWorkspaceAbstractFileList)
public:
  TTesselRemoteUserWorkspaceDocument* GetItem(std::int32_t Index) const override;
  TTesselRemoteUserWorkspaceDocument* Find(const TGUID& AnID) const;

protected:
  const TTesselClass& ItemClass() const override;
};

class TTesselRemoteUserWorkspaceFolder;
class TTesselRemoteUserWorkspaceFolderList;

class TTesselRemoteUserWorkspaceAbstractFolder : public TTesselRemoteUserWorkspaceAbstractFile {
  VELORA_CLASS(TTesselRemoteUserWorkspaceAbstractFolder, TTesselRemoteUserWorkspaceAbstractFile)
public:
  TTesselRemoteUserWorkspaceAbstractFolder();
  ~TTesselRemoteUserWorkspaceAbstractFolder() override;

  TTesselRemoteUserWorkspaceDocumentList& Documents() const noexcept { return *FDocuments; }
  TTesselRemoteUserWorkspaceFolderList& Folders() const noexcept { return *FFolders; }

  // Empties both lists.
  void Clear();
  // A document of the own list, else the first hit in each subfolder in
  // order, depth first; nil when none.
  TTesselRemoteUserWorkspaceDocument* FindDocument(const TGUID& AnID) const;
  // Likewise for folders.
  TTesselRemoteUserWorkspaceFolder* FindFolder(const TGUID& AnID) const;
  // FindFolder, and when that finds nothing FindDocument.
  TTesselRemoteUserWorkspaceAbstractFile* FindFile(const TGUID& AnID) const;

  // The node part, then copies of both lists.
  void Assign(const TTesselObject* AnObject) override;
  // The node's properties, then Folders, then Documents.
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  std::unique_ptr<TTesselRemoteUserWorkspaceDocumentList> FDocuments;
  std::unique_ptr<TTesselRemoteUserWorkspaceFolderList> FFolders;
};

class TTesselRemoteUserWorkspaceFolder : public TTesselRemoteUserWorkspaceAbstractFolder {
  VELORA_CLASS(TTesselRemoteUserWorkspaceFolder, TTesselRemoteUserWorkspaceAbstractFolder)
public:
  const UString& Name() const noexcept { return FName; }
  void SetName(UStringView AValue) { FName = UString(AValue); }
  // The name of the folder's tenant; empty when it has none.
  const UString& Tenant() const noexcept { return FTenant; }
  void SetTenant(UStringView AValue) { FTenant = UString(AValue); }

  void Assign(const TTesselObject* AnObject) override;
  // The folder's properties, then String Name, String Tenant.
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  UString FName;
  UString FTenant;
};

class TTesselRemoteUserWorkspaceFolderList : public TTesselRemoteUserWorkspaceAbstractFileList {
  VELORA_CLASS(TTesselRemoteUserWorkspaceFolderList, TTesselRemoteUserWorkspaceAbstractFileList)
public:
  TTesselRemoteUserWorkspaceFolder* GetItem(std::int32_t Index) const override;
  TTesselRemoteUserWorkspaceFolder* Find(const TGUID& AnID) const;

protected:
  const TTesselClass& ItemClass() const override;
};

// The root of the profile's tree; its ID stays the null GUID.
class TTesselRemoteUserWorkspaceFileSpace : public TTesselRemoteUserWorkspaceAbstractFolder {
  VELORA_CLASS(TTesselRemoteUserWorkspaceFileSpace, TTesselRemoteUserWorkspaceAbstractFolder)
};

// --- The profile ------------------------------------------------------------------------------

class TTesselRemoteUserWorkspace : public TTesselPersistent {
  VELORA_CLASS(TTesselRemoteUserWorkspace, TTesselPersistent)
public:
  TTesselRemoteUserWorkspace();
  ~TTesselRemoteUserWorkspace() override;

  bool CanChangePassword() const noexcept { return FCanChangePassword; }
  void SetCanChangePassword(bool AValue) noexcept { FCanChangePassword = AValue; }
  const UString& EMail() const noexcept { return FEMail; }
  void SetEMail(UStringView AValue) { FEMail = UString(AValue); }
  TTesselRemoteUserWorkspaceFileSpace& FileSpace() const noexcept { return *FFileSpace; }
  const UString& FirstName() const noexcept { return FFirstName; }
  void SetFirstName(UStringView AValue) { FFirstName = UString(AValue); }
  // Administrator rights, with or without a tenant.
  bool Admin() const noexcept { return FAdmin; }
  void SetAdmin(bool AValue) noexcept { FAdmin = AValue; }
  const UString& Lastname() const noexcept { return FLastname; }
  void SetLastname(UStringView AValue) { FLastname = UString(AValue); }
  const UString& MiddleName() const noexcept { return FMiddleName; }
  void SetMiddleName(UStringView AValue) { FMiddleName = UString(AValue); }
  const UString& Site() const noexcept { return FSite; }
  void SetSite(UStringView AValue) { FSite = UString(AValue); }
  const UString& UserName() const noexcept { return FUserName; }
  void SetUserName(UStringView AValue) { FUserName = UString(AValue); }
  // The name of the user's tenant; empty when none.
  const UString& Tenant() const noexcept { return FTenant; }
  void SetTenant(UStringView AValue) { FTenant = UString(AValue); }

  // Admin without a tenant.
  bool IsAdmin() const noexcept { return FAdmin && FTenant.empty(); }
  // Admin with a tenant.
  bool IsSubAdmin() const noexcept { return FAdmin && !FTenant.empty(); }
  // False for the profile of an unknown user.
  bool Available() const noexcept { return !FUserName.empty(); }
  // Empties the file space's lists.
  void Clear();

  // 127 for every ID and name when Admin. Otherwise the node: the file space
  // for the null GUID, else FileSpace.FindFile; -1 when there is none, else
  // its value of the policy (-1 when it has no permission of that name).
  std::int32_t GetPolicyValue(const TGUID& AnID, UStringView APolicyName) const;
  // By the node's ID.
  std::int32_t GetPolicyValue(const TTesselRemoteWorkspaceAbstractFile& AFile,
                              UStringView APolicyName) const;
  std::int32_t GetPolicyValue(const TTesselRemoteUserWorkspaceAbstractFile& AFile,
                              UStringView APolicyName) const;

  // The wire form (see the top).
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  bool FCanChangePassword = true;
  UString FEMail;
  std::unique_ptr<TTesselRemoteUserWorkspaceFileSpace> FFileSpace;
  UString FFirstName;
  bool FAdmin = false;
  UString FLastname;
  UString FMiddleName;
  UString FSite;
  UString FUserName;
  UString FTenant;
};

// Start-up: the classes the object reader creates by name (document, folder,
// permission, profile) into the class registry.
void RegisterTesselRemoteUserWorkspaceClasses();

} // namespace velora
