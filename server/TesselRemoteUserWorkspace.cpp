/*
 * Holds one user's profile: a tree of folders and documents below a file space, where each node
 * has a GUID and a list of policy values. A policy query finds the node by its GUID, searching
 * depth first, and answers from that node's own list, unless the admin flag settles it beforehand.
 * Reading and writing pass down the same tree, each class handling its base's part before its own
 * fields. The fields carry no names in these methods, so each ReadProperties must keep exactly the
 * order of its WriteProperties.
 */
#include "server/TesselRemoteUserWorkspace.h"

#include "foundation/TesselClassReg.h"
#include "server/TesselRemoteWorkspace.h"

namespace velora {

namespace {

// The lists store plain objects, so the class is tested at each access and a foreign item raises
// EInvalidCast. A null item passes through as null.
template <class T> T* CheckedItem(TTesselObject* AnItem) {
  if (AnItem != nullptr && !AnItem->Is<T>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<T*>(AnItem);
}

// Walks the list from the front, so with a duplicate GUID the first item wins. Items are
// dereferenced untested and must not be null.
template <class T, class TList> T* FindByID(const TList& AList, const TGUID& AnID) {
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    T* const Item = AList.GetItem(I);
    if (Item->ID() == AnID) {
      return Item;
    }
  }
  return nullptr;
}

} // namespace

// --- Permission -------------------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselRemoteUserWorkspacePermission, TTesselPersistent)

TTesselRemoteUserWorkspacePermission::TTesselRemoteUserWorkspacePermission(
    UString APolicyName, std::int32_t APolicyValue)
    : FPolicyName(std::move(APolicyName)), FPolicyValue(static_cast<std::int8_t>(APolicyValue)) {}

// Null or an object of another class leaves this one unchanged, without an error.
void TTesselRemoteUserWorkspacePermission::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteUserWorkspacePermission>()) {
    return;
  }
  const auto& Source = *static_cast<const TTesselRemoteUserWorkspacePermission*>(AnObject);
  FPolicyName = Source.FPolicyName;
  FPolicyValue = Source.FPolicyValue;
}

void TTesselRemoteUserWorkspacePermission::ReadProperties(TTesselObjectReader& AReader) {
  FPolicyName = AReader.ReadString();
  // The stream carries a LongInt but the field is 8 bits wide, so a policy value has to lie within
  // -128 to 127 to survive.
  FPolicyValue = static_cast<std::int8_t>(AReader.ReadLongInt());
}

void TTesselRemoteUserWorkspacePermission::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteString(FPolicyName);
  AWriter.WriteLongInt(FPolicyValue);
}

// --- Lists ------------------------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselRemoteUserWorkspaceList, TTesselArrayList)

void TTesselRemoteUserWorkspaceList::ReadProperties(TTesselObjectReader& AReader) {
  TTesselArrayList::ReadProperties(AReader);
  // The list must own its items after a read, because nothing else in the profile frees them.
  if (!GetItemOwner()) {
    // The items were read as references: the reader still holds them and
    // frees them when the read fails.
    TTesselArrayList::Clear(false);
    // Set only once the list is empty. Owning the items while the reader also holds them would
    // free them twice.
    SetItemOwner(true);
    throw ETesselPersistentError(SUserProfileListNotOwning, {ClassType().Name});
  }
  // Closes gaps left by null items, which the searches by name and GUID would otherwise
  // dereference.
  Pack();
}

VELORA_IMPLEMENT_CLASS(TTesselRemoteUserWorkspacePermissionList, TTesselRemoteUserWorkspaceList)

TTesselRemoteUserWorkspacePermission*
TTesselRemoteUserWorkspacePermissionList::GetItem(std::int32_t Index) const {
  return CheckedItem<TTesselRemoteUserWorkspacePermission>(TTesselArrayList::GetItem(Index));
}

// Null means that the node has no entry for the policy; of two entries with the same name the
// first one counts.
TTesselRemoteUserWorkspacePermission*
TTesselRemoteUserWorkspacePermissionList::Find(UStringView APolicyName) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    TTesselRemoteUserWorkspacePermission* const Item = GetItem(I);
    if (Item->PolicyName() == APolicyName) {
      return Item;
    }
  }
  return nullptr;
}

VELORA_IMPLEMENT_CLASS(TTesselRemoteUserWorkspaceAbstractFileList, TTesselRemoteUserWorkspaceList)

TTesselRemoteUserWorkspaceAbstractFile*
TTesselRemoteUserWorkspaceAbstractFileList::GetItem(std::int32_t Index) const {
  return CheckedItem<TTesselRemoteUserWorkspaceAbstractFile>(TTesselArrayList::GetItem(Index));
}

TTesselRemoteUserWorkspaceAbstractFile*
TTesselRemoteUserWorkspaceAbstractFileList::Find(const TGUID& AnID) const {
  return FindByID<TTesselRemoteUserWorkspaceAbstractFile>(*this, AnID);
}

VELORA_IMPLEMENT_CLASS(TTesselRemoteUserWorkspaceDocumentList,
                       TTesselRemoteUserWorkspaceAbstractFileList)

TTesselRemoteUserWorkspaceDocument*
TTesselRemoteUserWorkspaceDocumentList::GetItem(std::int32_t Index) const {
  return CheckedItem<TTesselRemoteUserWorkspaceDocument>(TTesselArrayList::GetItem(Index));
}

TTesselRemoteUserWorkspaceDocument*
TTesselRemoteUserWorkspaceDocumentList::Find(const TGUID& AnID) const {
  return FindByID<TTesselRemoteUserWorkspaceDocument>(*this, AnID);
}

const TTesselClass& TTesselRemoteUserWorkspaceDocumentList::ItemClass() const {
  return TTesselRemoteUserWorkspaceDocument::StaticClass();
}

VELORA_IMPLEMENT_CLASS(TTesselRemoteUserWorkspaceFolderList,
                       TTesselRemoteUserWorkspaceAbstractFileList)

TTesselRemoteUserWorkspaceFolder*
TTesselRemoteUserWorkspaceFolderList::GetItem(std::int32_t Index) const {
  return CheckedItem<TTesselRemoteUserWorkspaceFolder>(TTesselArrayList::GetItem(Index));
}

// Looks through this one list only; the descent into subfolders is done by the folder's
// FindFolder.
TTesselRemoteUserWorkspaceFolder*
TTesselRemoteUserWorkspaceFolderList::Find(const TGUID& AnID) const {
  return FindByID<TTesselRemoteUserWorkspaceFolder>(*this, AnID);
}

const TTesselClass& TTesselRemoteUserWorkspaceFolderList::ItemClass() const {
  return TTesselRemoteUserWorkspaceFolder::StaticClass();
}

// --- Nodes ------------------------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselRemoteUserWorkspaceAbstractFile, TTesselPersistent)

TTesselRemoteUserWorkspaceAbstractFile::TTesselRemoteUserWorkspaceAbstractFile()
    : FPermissions(std::make_unique<TTesselRemoteUserWorkspacePermissionList>()) {}

TTesselRemoteUserWorkspaceAbstractFile::~TTesselRemoteUserWorkspaceAbstractFile() = default;

// Answers from this node's own entries and does not ask the folder above it. -1 stands for no
// entry, so it can be told apart from a stored 0.
std::int32_t TTesselRemoteUserWorkspaceAbstractFile::GetPolicyValue(UStringView APolicyName) const {
  const TTesselRemoteUserWorkspacePermission* const Permission = FPermissions->Find(APolicyName);
  return Permission == nullptr ? -1 : Permission->PolicyValue();
}

void TTesselRemoteUserWorkspaceAbstractFile::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteUserWorkspaceAbstractFile>()) {
    return;
  }
  const auto& Source = *static_cast<const TTesselRemoteUserWorkspaceAbstractFile*>(AnObject);
  // The GUID is copied as well, so the copy is found under the same ID as its source.
  FID = Source.FID;
  FPermissions->Assign(Source.FPermissions.get());
}

void TTesselRemoteUserWorkspaceAbstractFile::ReadProperties(TTesselObjectReader& AReader) {
  FID = AReader.ReadGuid();
  FPermissions->ReadProperties(AReader);
}

void TTesselRemoteUserWorkspaceAbstractFile::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteGuid(FID);
  FPermissions->WriteProperties(AWriter);
}

VELORA_IMPLEMENT_CLASS(TTesselRemoteUserWorkspaceDocument, TTesselRemoteUserWorkspaceAbstractFile)

void TTesselRemoteUserWorkspaceDocument::Assign(const TTesselObject* AnObject) {
  // Tested before the inherited call, so that a folder passed in changes nothing at all, not even
  // the ID and permissions that both kinds share.
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteUserWorkspaceDocument>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto& Source = *static_cast<const TTesselRemoteUserWorkspaceDocument*>(AnObject);
  FDescription = Source.FDescription;
  FName = Source.FName;
}

void TTesselRemoteUserWorkspaceDocument::ReadProperties(TTesselObjectReader& AReader) {
  inherited::ReadProperties(AReader);
  // Description comes before name. Both are strings, so a swapped order would raise no error and
  // just exchange the two.
  FDescription = AReader.ReadString();
  FName = AReader.ReadString();
}

void TTesselRemoteUserWorkspaceDocument::WriteProperties(TTesselObjectWriter& AWriter) const {
  inherited::WriteProperties(AWriter);
  AWriter.WriteString(FDescription);
  AWriter.WriteString(FName);
}

VELORA_IMPLEMENT_CLASS(TTesselRemoteUserWorkspaceAbstractFolder,
                       TTesselRemoteUserWorkspaceAbstractFile)

TTesselRemoteUserWorkspaceAbstractFolder::TTesselRemoteUserWorkspaceAbstractFolder()
    : FDocuments(std::make_unique<TTesselRemoteUserWorkspaceDocumentList>()),
      FFolders(std::make_unique<TTesselRemoteUserWorkspaceFolderList>()) {}

TTesselRemoteUserWorkspaceAbstractFolder::~TTesselRemoteUserWorkspaceAbstractFolder() = default;

// Empties the folder but leaves its own ID and permissions in place.
void TTesselRemoteUserWorkspaceAbstractFolder::Clear() {
  FDocuments->Clear();
  FFolders->Clear();
}

TTesselRemoteUserWorkspaceDocument*
TTesselRemoteUserWorkspaceAbstractFolder::FindDocument(const TGUID& AnID) const {
  if (TTesselRemoteUserWorkspaceDocument* const Own = FDocuments->Find(AnID)) {
    return Own;
  }
  // Each subfolder is searched to its full depth before the next one. With folders A and B, and A1
  // inside A, the order is this folder, A, A1, B.
  for (std::int32_t I = 0; I < FFolders->Count(); ++I) {
    if (TTesselRemoteUserWorkspaceDocument* const Found =
            FFolders->GetItem(I)->FindDocument(AnID)) {
      return Found;
    }
  }
  return nullptr;
}

// Checks all direct subfolders before descending into the first. The folder it is called on is
// never the result, so a caller that also means this one must compare its ID itself.
TTesselRemoteUserWorkspaceFolder*
TTesselRemoteUserWorkspaceAbstractFolder::FindFolder(const TGUID& AnID) const {
  if (TTesselRemoteUserWorkspaceFolder* const Own = FFolders->Find(AnID)) {
    return Own;
  }
  for (std::int32_t I = 0; I < FFolders->Count(); ++I) {
    if (TTesselRemoteUserWorkspaceFolder* const Found = FFolders->GetItem(I)->FindFolder(AnID)) {
      return Found;
    }
  }
  return nullptr;
}

// Searches the whole tree for a folder first and only then for a document, so a folder wins if
// both had the same GUID.
TTesselRemoteUserWorkspaceAbstractFile*
TTesselRemoteUserWorkspaceAbstractFolder::FindFile(const TGUID& AnID) const {
  if (TTesselRemoteUserWorkspaceFolder* const Folder = FindFolder(AnID)) {
    return Folder;
  }
  return FindDocument(AnID);
}

void TTesselRemoteUserWorkspaceAbstractFolder::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteUserWorkspaceAbstractFolder>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto& Source = *static_cast<const TTesselRemoteUserWorkspaceAbstractFolder*>(AnObject);
  FDocuments->Assign(Source.FDocuments.get());
  FFolders->Assign(Source.FFolders.get());
}

void TTesselRemoteUserWorkspaceAbstractFolder::ReadProperties(TTesselObjectReader& AReader) {
  inherited::ReadProperties(AReader);
  // Folders are read before documents, unlike the order in Assign and Clear; here the order is
  // part of the stored form.
  FFolders->ReadProperties(AReader);
  FDocuments->ReadProperties(AReader);
}

void TTesselRemoteUserWorkspaceAbstractFolder::WriteProperties(TTesselObjectWriter& AWriter) const {
  inherited::WriteProperties(AWriter);
  FFolders->WriteProperties(AWriter);
  FDocuments->WriteProperties(AWriter);
}

VELORA_IMPLEMENT_CLASS(TTesselRemoteUserWorkspaceFolder, TTesselRemoteUserWorkspaceAbstractFolder)

void TTesselRemoteUserWorkspaceFolder::Assign(const TTesselObject* AnObject) {
  // A file space is also an abstract folder, but it has no name or tenant to copy and is refused
  // here.
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteUserWorkspaceFolder>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto& Source = *static_cast<const TTesselRemoteUserWorkspaceFolder*>(AnObject);
  FName = Source.FName;
  FTenant = Source.FTenant;
}

void TTesselRemoteUserWorkspaceFolder::ReadProperties(TTesselObjectReader& AReader) {
  // The base part comes first, so a folder is stored as ID, permissions, subfolders, documents,
  // name, tenant.
  inherited::ReadProperties(AReader);
  FName = AReader.ReadString();
  FTenant = AReader.ReadString();
}

void TTesselRemoteUserWorkspaceFolder::WriteProperties(TTesselObjectWriter& AWriter) const {
  inherited::WriteProperties(AWriter);
  AWriter.WriteString(FName);
  AWriter.WriteString(FTenant);
}

VELORA_IMPLEMENT_CLASS(TTesselRemoteUserWorkspaceFileSpace,
                       TTesselRemoteUserWorkspaceAbstractFolder)

// --- The profile ------------------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselRemoteUserWorkspace, TTesselPersistent)

TTesselRemoteUserWorkspace::TTesselRemoteUserWorkspace()
    : FFileSpace(std::make_unique<TTesselRemoteUserWorkspaceFileSpace>()) {}

TTesselRemoteUserWorkspace::~TTesselRemoteUserWorkspace() = default;

// Only the tree's contents go. The user's fields, the admin flag and the file space's own ID and
// permissions stay, so policy queries can still give an answer.
void TTesselRemoteUserWorkspace::Clear() {
  FFileSpace->Clear();
}

std::int32_t TTesselRemoteUserWorkspace::GetPolicyValue(const TGUID& AnID,
                                                        UStringView APolicyName) const {
  // An admin gets this value for any ID and policy, even for an ID that is not in the tree.
  if (FAdmin) {
    return UserProfileAdminValue;
  }
  // The file space's own ID is compared separately because FindFile only looks at what lies below
  // it.
  const TTesselRemoteUserWorkspaceAbstractFile* const Node =
      AnID == FFileSpace->ID() ? FFileSpace.get() : FFileSpace->FindFile(AnID);
  // -1 covers both an ID that is not in the profile and a node without that policy; the caller
  // cannot tell them apart.
  return Node == nullptr ? -1 : Node->GetPolicyValue(APolicyName);
}

std::int32_t
TTesselRemoteUserWorkspace::GetPolicyValue(const TTesselRemoteWorkspaceAbstractFile& AFile,
                                           UStringView APolicyName) const {
  return GetPolicyValue(AFile.ID(), APolicyName);
}

std::int32_t
TTesselRemoteUserWorkspace::GetPolicyValue(const TTesselRemoteUserWorkspaceAbstractFile& AFile,
                                           UStringView APolicyName) const {
  // Only the ID of AFile is used. A node from another profile is therefore answered with this
  // profile's permissions, not with its own.
  return GetPolicyValue(AFile.ID(), APolicyName);
}

void TTesselRemoteUserWorkspace::ReadProperties(TTesselObjectReader& AReader) {
  FUserName = AReader.ReadString();
  FLastname = AReader.ReadString();
  FMiddleName = AReader.ReadString();
  FFirstName = AReader.ReadString();
  FEMail = AReader.ReadString();
  FSite = AReader.ReadString();
  // Fields are set as they are read. If the tree raises, the six strings above are already new,
  // while the admin flag and what follows keep their former values.
  FFileSpace->ReadProperties(AReader);
  FAdmin = AReader.ReadBoolean();
  FTenant = AReader.ReadString();
  FCanChangePassword = AReader.ReadBoolean();
}

void TTesselRemoteUserWorkspace::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteString(FUserName);
  AWriter.WriteString(FLastname);
  AWriter.WriteString(FMiddleName);
  AWriter.WriteString(FFirstName);
  AWriter.WriteString(FEMail);
  AWriter.WriteString(FSite);
  // The tree stands between the six strings and the admin flag, where ReadProperties expects it.
  FFileSpace->WriteProperties(AWriter);
  AWriter.WriteBoolean(FAdmin);
  AWriter.WriteString(FTenant);
  AWriter.WriteBoolean(FCanChangePassword);
}

// Has to run before a profile is read, so that stored objects can be matched to their classes. The
// lists and the file space are not registered, as their owners' constructors create them.
void RegisterTesselRemoteUserWorkspaceClasses() {
  TTesselClassRegistry& Registry = ClassRegistry();
  Registry.AddClass(TTesselRemoteUserWorkspaceDocument::StaticClass());
  Registry.AddClass(TTesselRemoteUserWorkspaceFolder::StaticClass());
  Registry.AddClass(TTesselRemoteUserWorkspacePermission::StaticClass());
  Registry.AddClass(TTesselRemoteUserWorkspace::StaticClass());
}

} // namespace velora
