/*
 * Carries out the server's own work on the users workspace: preparing it at start, checking and
 * changing passwords, looking up documents and purging removed entries. The free routines hold the
 * logic, and the members of TTesselRemoteWorkspaceOperations take a lock and pass on to them,
 * written with velora:: because both share their names. LoadAtStart has to come first, since it
 * gives the workspace the root folder and file name that loading and the later deletion of plan
 * files depend on. Refused logins and password changes come back as return values, not as
 * exceptions.
 */
#include "server/TesselRemoteWorkspaceOperations.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselRegistry.h"
#include "foundation/TesselSystemInfo.h"
#include "server/TesselRemoteUserWorkspaceCreator.h"
#include "server/TesselRemoteWorkspace.h"
#include "server/VELPaths.h"

#include <exception>
#include <vector>

namespace velora {

// --- The installation's administrator password ------------------------------------------------

UString TVELRegistryAdminPassword::AdminPassword() const {
  // A missing key or value takes the early return and an Exception takes the handler, yet both
  // give the same empty string, on which CreateDefaultAdminUser makes no user.
  try {
    TRegistry Registry(HKEY_LOCAL_MACHINE, KEY_READ);
    if (!Registry.OpenKey(VELRegistryKeyServer, false) || !Registry.ValueExists(ValueName)) {
      return UString();
    }
    return Registry.ReadString(ValueName);
  } catch (const Exception&) {
    // A value of another kind, or a store that cannot be read: no password,
    // so no account is made with a value nobody set.
    return UString();
  }
}

// --- The routines -------------------------------------------------------------------------------

bool CreateDefaultAdminUser(TTesselRemoteWorkspace& AWorkspace, UStringView APassword) {
  // Either condition leaves the workspace untouched. An existing admin keeps its password and
  // flags, and a second call finds the user the first one added and returns false.
  if (AWorkspace.Users().Find(DefaultAdminUserName) != nullptr || APassword.empty()) {
    return false;
  }
  // The pointer owns the new user until release() hands it to the list. Name, password and rights
  // are set before Add, so the list does not receive a half-filled administrator.
  TTesselDataPtr<TTesselRemoteWorkspaceUser> User = TTesselRemoteWorkspaceUser::Create(&AWorkspace);
  User->SetName(DefaultAdminUserName);
  User->SetPassword(APassword);
  User->SetAdmin(true);
  AWorkspace.Users().Add(User.release());
  LogManager().AddEntry(TTesselLogEventType::letWarning,
                        u"The users workspace had no user \"admin\": the default administrator "
                        u"was created with the installation's administrator password.",
                        RemotingLogNamespace);
  return true;
}

void RemoveLeftoverSaveFiles(UStringView ADataFolder, UStringView AUsersFile) {
  const UString UsersName = TTesselFilePath::GetFileName(AUsersFile);
  std::vector<TTesselDataStorage::TLeftoverFile> Found;
  try {
    Found =
        TTesselDataStorage::RemoveLeftoverSaveFiles(ADataFolder, [&UsersName](UStringView AName) {
          return AName == UsersName || TTesselRemoteWorkspaceDocument::IsLocalFileName(AName);
        });
  } catch (const std::exception& E) {
    // Housekeeping: the start goes on, the next save empties such a file.
    const auto* const Own = dynamic_cast<const Exception*>(&E);
    // The program's own exceptions bring a ready message; for any other std::exception the bytes
    // of what() are converted from UTF-8.
    LogManager().AddEntry(
        TTesselLogEventType::letError,
        Format(u"The data folder \"%s\" could not be searched for temporary files of saves cut "
               u"short: %s",
               {UString(ADataFolder), Own != nullptr ? Own->Message() : FromUtf8(E.what())}),
        RemotingLogNamespace);
    return;
  }
  for (const TTesselDataStorage::TLeftoverFile& File : Found) {
    // Zero means the file is gone. Any other value is the error that kept it on disk; it is logged
    // and the loop goes on with the next file.
    if (File.Error == 0) {
      LogManager().AddEntry(
          TTesselLogEventType::letWarning,
          Format(u"Removed \"%s\", the temporary file of a save cut short.", {File.FileName}),
          RemotingLogNamespace);
    } else {
      LogManager().AddEntry(TTesselLogEventType::letError,
                            Format(u"The temporary file \"%s\" of a save cut short could not be "
                                   u"removed (error %d).",
                                   {File.FileName, static_cast<std::int32_t>(File.Error)}),
                            RemotingLogNamespace);
    }
  }
}

// Every refusal gives the same false, so the caller cannot tell an unknown user from a disabled
// one or a wrong password. A user without a tenant skips the tenant check.
bool ValidateUser(const TTesselRemoteWorkspace& AWorkspace, UStringView AUserName,
                  UStringView APassword) {
  const TTesselRemoteWorkspaceUser* const User = AWorkspace.Users().Find(AUserName);
  if (User == nullptr || !User->Enabled()) {
    return false;
  }
  if (User->Tenant() != nullptr && !User->Tenant()->Enabled()) {
    return false;
  }
  // Exact comparison; two empty passwords are equal, one empty one is not.
  return User->Password() == APassword;
}

// The values follow the field order of TVELPasswordErrorCodes: old password wrong, unknown user,
// may not change. Code 3 therefore means "may not change" for psSession but "old password wrong"
// for the other service, and can only be read together with the service.
TVELPasswordErrorCodes PasswordErrorCodes(TVELPasswordService AService) noexcept {
  // The refusal takes a code the service uses for nothing else.
  return AService == TVELPasswordService::psSession ? TVELPasswordErrorCodes{1, 2, 3}
                                                    : TVELPasswordErrorCodes{3, 4, 6};
}

// The first failing check decides the code, and nothing is modified before all three have passed.
// With psWorkspace, a user who may not change the password gets 6 even if the old password is
// wrong too.
TVELPasswordChangeResult ChangePassword(TTesselRemoteWorkspace& AWorkspace,
                                        TVELPasswordService AService, UStringView ASessionUserName,
                                        UStringView AnOldPassword, UStringView ANewPassword) {
  const TVELPasswordErrorCodes Codes = PasswordErrorCodes(AService);
  TTesselRemoteWorkspaceUser* const User = AWorkspace.Users().Find(ASessionUserName);
  if (User == nullptr) {
    return {Codes.UnknownUser,
            Format(LoadResString(SWorkspaceUserUnknown), {UString(ASessionUserName)})};
  }
  if (!User->CanChangePassword()) {
    return {Codes.MayNotChange, LoadResString(SWorkspacePasswordNotChangeable)};
  }
  if (User->Password() != AnOldPassword) {
    return {Codes.OldPasswordWrong, LoadResString(SWorkspaceOldPasswordWrong)};
  }
  if (AService == TVELPasswordService::psSession) {
    User->SetPassword(ANewPassword);
    return {};
  }
  AWorkspace.SetVersion(AWorkspace.Version() + 1);
  User->SetPassword(ANewPassword);
  User->SetChanged(TTesselSystemInfo::GetLocalTimeStamp());
  User->SetChangedBy(UString(ASessionUserName));
  // Signalled last, when every field of this change is in place.
  AWorkspace.SignalBackgroundSaver();
  return {};
}

namespace {

// Reads the workspace and file name from the document itself, so it has to run while the entry
// still exists.
void RemoveDocumentFile(const TTesselRemoteWorkspaceDocument& ADocument) {
  const TTesselRemoteWorkspace* const Workspace = ADocument.Workspace();
  if (Workspace == nullptr || Workspace->RootFolder().empty()) {
    return; // no folder to look in: a bare name would be taken from the current folder
  }
  const UString FileName = ADocument.FileName();
  if (FileName.empty()) {
    return; // not a safe name: no file belongs to the document
  }
  try {
    TTesselFileSystem::DeleteFile(FileName, true, 0);
  } catch (const std::exception&) {
    // A locked or otherwise undeletable file stays; the entry goes all the same.
  }
}

} // namespace

// ARemoveAll passes a removal down the tree, whatever the flags below. If folder A is kept, its
// subfolder B is removed and B holds an unflagged document, then A is processed with false and B
// with true: the document's file and entry go, then B, and A stays.
void ProcessRemovedFiles(TTesselRemoteWorkspaceAbstractFolder& AFolder, bool ARemoveAll) {
  TTesselRemoteWorkspaceFolderList& Folders = AFolder.Folders();
  // Counting down keeps the indexes valid: deleting item 1 of three moves only item 2, which has
  // been visited already.
  for (std::int32_t I = Folders.Count() - 1; I >= 0; --I) {
    TTesselRemoteWorkspaceFolder& Folder = *Folders.GetItem(I);
    if (ARemoveAll || Folder.Removed()) {
      // The contents go before the folder, because their plan files can be found only through the
      // document entries inside it.
      ProcessRemovedFiles(Folder, true);
      Folders.Delete(I);
    } else {
      ProcessRemovedFiles(Folder, false);
    }
  }
  TTesselRemoteWorkspaceDocumentList& Documents = AFolder.Documents();
  for (std::int32_t I = Documents.Count() - 1; I >= 0; --I) {
    const TTesselRemoteWorkspaceDocument& Document = *Documents.GetItem(I);
    if (ARemoveAll || Document.Removed()) {
      // The file goes first; after Delete the reference Document must not be used again.
      RemoveDocumentFile(Document);
      Documents.Delete(I);
    }
  }
}

// --- The operations with their locks ------------------------------------------------------------

void TTesselRemoteWorkspaceOperations::LoadAtStart(UStringView ADataFolder,
                                                   UStringView AUsersFile) {
  // Read before the lock is taken, so the password source does not lengthen the time under the
  // write lock.
  const UString Password = FAdminPassword.AdminPassword();
  // Before the workspace can save anything; a save of this process that
  // runs all the same keeps its file (see RemoveLeftoverSaveFiles).
  velora::RemoveLeftoverSaveFiles(ADataFolder, AUsersFile);
  const TTesselDataWriteLock Lock(FWorkspace);
  // LoadFromFile takes no name of its own, so folder and file name have to be set before it.
  FWorkspace.SetRootFolder(ADataFolder);
  FWorkspace.SetFileName(UString(AUsersFile));
  FWorkspace.LoadFromFile();
  // Runs after the load, so that a stored admin is found and not doubled, and under the same lock,
  // so that no reader sees the state in between. If the load throws, this step is skipped.
  velora::CreateDefaultAdminUser(FWorkspace, Password);
}

bool TTesselRemoteWorkspaceOperations::CreateDefaultAdminUser() {
  const UString Password = FAdminPassword.AdminPassword();
  const TTesselDataWriteLock Lock(FWorkspace);
  return velora::CreateDefaultAdminUser(FWorkspace, Password);
}

bool TTesselRemoteWorkspaceOperations::ValidateUser(UStringView AUserName,
                                                    UStringView APassword) const {
  const TTesselDataReadLock Lock(FWorkspace);
  return velora::ValidateUser(FWorkspace, AUserName, APassword);
}

TVELFoundDocument TTesselRemoteWorkspaceOperations::FindDocument(const TGUID& AFileID) const {
  const TTesselDataReadLock Lock(FWorkspace);
  const TTesselRemoteWorkspaceDocument* const Document =
      FWorkspace.FileSpace().FindDocument(AFileID);
  if (Document == nullptr) {
    return {};
  }
  // Built while Lock is still held. Removed and Enabled are both bool, so swapping them would
  // compile without complaint.
  return {true, Document->ID(), Document->FileName(), Document->Removed(), Document->Enabled()};
}

std::unique_ptr<TTesselRemoteUserWorkspace>
TTesselRemoteWorkspaceOperations::CreateUserProfile(UStringView AUserName) const {
  const TTesselDataReadLock Lock(FWorkspace);
  return TTesselRemoteUserWorkspaceCreator(FWorkspace).CreateProfile(AUserName);
}

std::int32_t TTesselRemoteWorkspaceOperations::EffectivePolicyValue(UStringView AUserName,
                                                                    const TGUID& ANodeID,
                                                                    UStringView APolicyName) const {
  const TTesselDataReadLock Lock(FWorkspace);
  return velora::EffectivePolicyValue(FWorkspace, AUserName, ANodeID, APolicyName);
}

TVELPasswordChangeResult TTesselRemoteWorkspaceOperations::ChangePassword(
    TVELPasswordService AService, UStringView ASessionUserName, UStringView AnOldPassword,
    UStringView ANewPassword) {
  const TTesselDataWriteLock Lock(FWorkspace);
  return velora::ChangePassword(FWorkspace, AService, ASessionUserName, AnOldPassword,
                                ANewPassword);
}

void TTesselRemoteWorkspaceOperations::ProcessRemovedFiles() {
  const TTesselDataWriteLock Lock(FWorkspace);
  // With false, only flagged entries and what lies beneath them go; the file space itself stays.
  velora::ProcessRemovedFiles(FWorkspace.FileSpace(), false);
}

} // namespace velora
