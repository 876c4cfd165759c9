// Service 3, the workspace service: clients fetch the users workspace whole
// or the changes other sessions made to it, replace it, push their own
// changes, and change their own password.
//
//   method                     pops                    pushes              lock   errors
//   1 GetWorkspace             -                       Binary workspace    read   -
//   2 GetWorkspaceChanges      -                       Binary pending log  read   -
//   3 PutWorkspace             Binary workspace        -                   write  2, 7
//   4 ApplyWorkspaceChanges    Binary client log       Binary pending log  write  2, 5
//   5 ChangePassword           String old, String new  -                   write  3, 4, 6
//
// Binaries are the compressed forms: a storage's SaveToZIPStream, a log's
// SaveToZipStream. Other method numbers do nothing.
//
// Rights are checked here, against the workspace, never taken from the
// client: only an administrator (IsAdmin) replaces the workspace; any other
// user's log may insert, configure, mark removed, delete or move folders and
// documents only where the server-side policy look-up gives at least 2 for
// the right of that operation, and may touch no user, group, tenant, access
// entry, permission or folder tenant. A log that breaks a right is refused
// whole as a semantic conflict (error 2): before the play-back by what its
// operations name, after it (the workspace then goes back to its copy from
// before) by what the images of modified nodes changed. Users other than
// administrators receive the workspace with every password empty, and a
// pending log that would carry a user's image is marked overfilled for them
// instead, so their client fetches the stripped workspace.
//
// Play-back stamps the changes with the session's user name. A play-back
// that fails leaves the workspace as it was (its own roll-back); a failure
// after it keeps the change and marks every other session's log overfilled.
// PutWorkspace decodes into a fresh workspace first (inflation capped) and
// checks its names before the live one takes the content.
//
// Locks: the workspace's read or write lock (lolUsersWorkspace), inside it the
// change-log cache's (lolChangeLogCache). The session hooks run inside the
// session manager's lock and take the change-log cache's only.
#pragma once

#include "foundation/TesselResources.h"
#include "server/TesselRemoteServer.h"
#include "server/TesselRemoteStorageChangeLogCache.h"

#include <cstdint>
#include <memory>

namespace velora {

class TTesselRemoteUsersWorkspace;
class TTesselRemoteWorkspace;
class TTesselRemoteWorkspaceUser;

VELORA_RESOURCESTRING(SWorkspaceReplaceRefused,
                      u"Nur ein Administrator darf die Benutzerverwaltung ersetzen");
VELORA_RESOURCESTRING(SWorkspaceChangeRefused,
                      u"Keine Berechtigung f\u00FCr diese \u00C4nderung: %s");
VELORA_RESOURCESTRING(SWorkspaceInvalidName, u"Ung\u00FCltiger oder doppelter Name: %s");
VELORA_RESOURCESTRING(SWorkspaceNotAvailable, u"Die Benutzerverwaltung ist nicht verf\u00FCgbar");

// Refuses (ETesselDataConflict, ctSemanticConflict) a workspace whose users,
// groups, tenants, folders or documents break the name rules: a name shared
// with a live sibling (A-Z folded), a document file name part that is not
// safe.
void CheckWorkspaceNames(const TTesselRemoteWorkspace& AWorkspace);

class TTesselRemoteWorkspaceService : public TTesselRemoteService {
public:
  static constexpr std::uint16_t ServiceNumber = 3;
  // The error code of a replacement by a user who is no administrator.
  static constexpr std::uint16_t ErrorNotAllowed = 7;

  enum TMethod : std::uint16_t {
    wmGetWorkspace = 1,
    wmGetWorkspaceChanges = 2,
    wmPutWorkspace = 3,
    wmApplyWorkspaceChanges = 4,
    wmChangePassword = 5,
  };

  TTesselRemoteStorageChangeLogCache& StorageChangeLogCache() noexcept {
    return *FStorageChangeLogCache;
  }

  void SessionCreated(TTesselRemoteSession& Session) override;
  void SessionDestroyed(TTesselRemoteSession& Session) override;
  void Execute(TTesselRemoteCall& Call) override;

protected:
  friend class TTesselRemoteService;
  TTesselRemoteWorkspaceService();

private:
  void GetWorkspace(TTesselRemoteCall& Call, TTesselRemoteUsersWorkspace& AUsers);
  void GetWorkspaceChanges(TTesselRemoteCall& Call, TTesselRemoteUsersWorkspace& AUsers);
  void PutWorkspace(TTesselRemoteCall& Call, TTesselRemoteUsersWorkspace& AUsers);
  void ApplyWorkspaceChanges(TTesselRemoteCall& Call, TTesselRemoteUsersWorkspace& AUsers);
  void ChangePassword(TTesselRemoteCall& Call, TTesselRemoteUsersWorkspace& AUsers);

  std::unique_ptr<TTesselRemoteStorageChangeLogCache> FStorageChangeLogCache;
};

} // namespace velora
