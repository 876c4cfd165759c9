// What the server does with the users workspace outside the generic storage
// services: the load at start with the default administrator, the login
// check, finding a plan document, building a profile, answering one policy
// question, the password change of the session and workspace services, and
// the periodic removal of removed documents and folders.
//
// Each operation comes twice: as a routine for a caller that already holds
// the lock it names, and as a member of TTesselRemoteWorkspaceOperations,
// which takes that lock itself and releases it when the operation returns,
// also on an exception. None takes any other lock while it holds the
// workspace's, so the workspace lock stays first in the server's lock order.
//
//   operation               lock
//   load at start           write (with the default administrator, because
//                           the removal timer runs already)
//   ValidateUser            read
//   FindDocument            read (the member hands out copies of what the
//                           caller needs, the object itself stays inside)
//   CreateUserProfile       read: the builder only reads the workspace
//   EffectivePolicyValue    read
//   ChangePassword          write
//   ProcessRemovedFiles     write
//
// No password reaches a log.
#pragma once

#include "foundation/TesselGuid.h"
#include "foundation/TesselResources.h"
#include "foundation/TesselText.h"
#include "server/TesselRemoteUserWorkspace.h"

#include <cstdint>
#include <memory>

namespace velora {

class TTesselRemoteWorkspace;
class TTesselRemoteWorkspaceAbstractFolder;
class TTesselRemoteWorkspaceDocument;

VELORA_RESOURCESTRING(SWorkspaceOldPasswordWrong, u"Das alte Kennwort ist nicht korrekt");
VELORA_RESOURCESTRING(SWorkspaceUserUnknown, u"Benutzer %s existiert nicht auf dem Server");
// The refusal of a user who may not change the password, in both services.
VELORA_RESOURCESTRING(SWorkspacePasswordNotChangeable,
                      u"Das Kennwort dieses Benutzers darf nicht ge\u00E4ndert werden");

// The log namespace of the remote server.
inline constexpr char16_t RemotingLogNamespace[] = u"Tessel.System.Remoting";

// The name of the default administrator.
inline constexpr char16_t DefaultAdminUserName[] = u"admin";

// --- The installation's administrator password ------------------------------------------------

// Where the initial password of the default administrator comes from: a
// setting made when the server is installed.
class TVELAdminPasswordSource {
public:
  virtual ~TVELAdminPasswordSource() = default;
  // Empty when none is set.
  virtual UString AdminPassword() const = 0;
};

// A password given as it is (tests, or a value the host found elsewhere).
class TVELFixedAdminPassword final : public TVELAdminPasswordSource {
public:
  explicit TVELFixedAdminPassword(UString APassword) : FPassword(std::move(APassword)) {}
  UString AdminPassword() const override { return FPassword; }

private:
  UString FPassword;
};

// The machine-wide registry value the installer sets: "AdminPassword" of the
// server's key (VELRegistryKeyServer). Empty when the key or the value is
// missing or the value is not a string.
class TVELRegistryAdminPassword final : public TVELAdminPasswordSource {
public:
  static constexpr char16_t ValueName[] = u"AdminPassword";
  UString AdminPassword() const override;
};

// --- The routines (the caller holds the lock named) ---------------------------------------------

// Write lock. When no user is named "admin" (A-Z folded; whatever such a
// user's flags), and APassword is not empty: a new user "admin" with that
// password and administrator rights, every other field at its initial value,
// appended to the users (journaled); a warning is logged. Whether it made one.
bool CreateDefaultAdminUser(TTesselRemoteWorkspace& AWorkspace, UStringView APassword);

// No lock. The temporary files that saves cut short left in ADataFolder,
// for the users file named by AUsersFile and for plan documents (names
// TTesselRemoteWorkspaceDocument::IsLocalFileName accepts), are removed
// (TTesselDataStorage::RemoveLeftoverSaveFiles); each found is logged, as
// is a folder that cannot be searched. Nothing raises.
void RemoveLeftoverSaveFiles(UStringView ADataFolder, UStringView AUsersFile);

// Read lock. False for an unknown or disabled user and for a user whose
// tenant is disabled; true when the stored password and APassword are both
// empty or equal code unit by code unit.
bool ValidateUser(const TTesselRemoteWorkspace& AWorkspace, UStringView AUserName,
                  UStringView APassword);

// The two services that change the own password; they differ in their error
// codes and in what follows the change.
enum class TVELPasswordService : std::uint8_t {
  // In memory only: the password reaches the file with the next save.
  psSession,
  // The workspace's version raised, the user stamped, the background saver
  // signalled.
  psWorkspace
};

struct TVELPasswordChangeResult {
  std::uint16_t ErrorCode = 0; // 0 = changed
  UString Message;             // empty for 0
};

// The error codes of the password change, per service.
struct TVELPasswordErrorCodes {
  std::uint16_t OldPasswordWrong;
  std::uint16_t UnknownUser;
  std::uint16_t MayNotChange;
};
TVELPasswordErrorCodes PasswordErrorCodes(TVELPasswordService AService) noexcept;

// Write lock. The user of the session's name (A-Z folded): none gives
// UnknownUser "Benutzer %s existiert nicht auf dem Server" (the session's
// name); a user who may not change the password MayNotChange with
// SWorkspacePasswordNotChangeable; an old password that differs from the
// stored one exactly OldPasswordWrong "Das alte Kennwort ist nicht
// korrekt". Otherwise the new password is set (not checked for length or
// content), and for the workspace service the workspace's Version is raised
// by one first, the user's Changed becomes the local time stamp and
// ChangedBy the session's name, and the background saver is signalled.
// Never raises for any of these outcomes.
TVELPasswordChangeResult ChangePassword(TTesselRemoteWorkspace& AWorkspace,
                                        TVELPasswordService AService, UStringView ASessionUserName,
                                        UStringView AnOldPassword, UStringView ANewPassword);

// Write lock. Subfolders from the last to the first: a removed one (or every
// one with ARemoveAll) is processed with ARemoveAll true and deleted, the
// others are processed as they are; then documents from the last to the
// first: a removed one (or every one with ARemoveAll) loses its plan file
// (deleted when it exists, without waiting for a lock; any failure ignored)
// and is deleted. A document without a valid file name, or in a workspace
// without RootFolder, keeps whatever file there is: only its entry goes.
// Every deletion is journaled; the background saver is not signalled.
void ProcessRemovedFiles(TTesselRemoteWorkspaceAbstractFolder& AFolder, bool ARemoveAll);

// --- The operations with their locks ------------------------------------------------------------

// What a caller may keep of a document once the read lock is gone.
struct TVELFoundDocument {
  bool Found = false;
  TGUID ID;
  UString FileName; // empty when the document has no valid file name
  bool Removed = false;
  bool Enabled = true;
};

class TTesselRemoteWorkspaceOperations {
public:
  TTesselRemoteWorkspaceOperations(TTesselRemoteWorkspace& AWorkspace,
                                   const TVELAdminPasswordSource& AnAdminPassword)
      : FWorkspace(AWorkspace), FAdminPassword(AnAdminPassword) {}

  TTesselRemoteWorkspace& Workspace() const noexcept { return FWorkspace; }

  // RemoveLeftoverSaveFiles(ADataFolder, AUsersFile); then under the write
  // lock: RootFolder := ADataFolder, FileName := AUsersFile, the file
  // loaded (a missing one leaves the workspace as it is; EDataFormatError and
  // other load failures pass to the caller and leave what the load left),
  // then CreateDefaultAdminUser with the source's password.
  void LoadAtStart(UStringView ADataFolder, UStringView AUsersFile);
  // Write lock.
  bool CreateDefaultAdminUser();
  // Read lock.
  bool ValidateUser(UStringView AUserName, UStringView APassword) const;
  // Read lock: the file space's FindDocument (depth first; removed and
  // disabled documents too).
  TVELFoundDocument FindDocument(const TGUID& AFileID) const;
  // Read lock: a new profile, the caller's.
  std::unique_ptr<TTesselRemoteUserWorkspace> CreateUserProfile(UStringView AUserName) const;
  // Read lock: see TesselRemoteUserWorkspaceCreator.h.
  std::int32_t EffectivePolicyValue(UStringView AUserName, const TGUID& ANodeID,
                                    UStringView APolicyName) const;
  // Write lock.
  TVELPasswordChangeResult ChangePassword(TVELPasswordService AService,
                                          UStringView ASessionUserName, UStringView AnOldPassword,
                                          UStringView ANewPassword);
  // Write lock: ProcessRemovedFiles on the file space without ARemoveAll (the
  // removal timer's pass).
  void ProcessRemovedFiles();

private:
  TTesselRemoteWorkspace& FWorkspace;
  const TVELAdminPasswordSource& FAdminPassword;
};

} // namespace velora
