/*
 * Answers the client calls on the users workspace: sending it whole or as changes, replacing it,
 * applying a client's change log and changing the user's own password. Execute picks one handler
 * per request and keeps the workspace provider alive while it runs. The handlers change the
 * session logs in FStorageChangeLogCache under the same lock as the workspace, so both stay in
 * step: an applied log is passed to the other sessions, and a full fetch or replacement clears the
 * caller's. Logs of users without administrator rights go through TRightsCheck before they are
 * played back.
 */
#include "server/TesselRemoteWorkspaceService.h"

#include "dataobjects/TesselDataStorage.h"
#include "server/TesselRemoteLockOrder.h"
#include "server/TesselRemoteUserWorkspaceCreator.h"
#include "server/TesselRemoteUsersWorkspace.h"
#include "server/TesselRemoteWorkspace.h"

#include <set>

namespace velora {

namespace {

// The two create policies are asked of the folder that receives the node, the config and delete
// policies of the folder or document itself.
constexpr char16_t PolicyCreateSubFolders[] = u"velora.Folder.CreateSubFolders";
constexpr char16_t PolicyCreateDocuments[] = u"velora.Folder.CreateDocuments";
constexpr char16_t PolicyFolderConfig[] = u"velora.Folder.Config";
constexpr char16_t PolicyFolderDelete[] = u"velora.Folder.Delete";
constexpr char16_t PolicyDocumentConfig[] = u"velora.Document.Config";
constexpr char16_t PolicyDocumentDelete[] = u"velora.Document.Delete";
// A right holds from this value on.
constexpr std::int32_t RightGranted = 2;

// Being noreturn, it lets callers such as NodeList go on using a pointer after the null check that
// refuses. ApplyWorkspaceChanges turns the conflict into error code 2.
[[noreturn]] void Refuse(UStringView AWhat) {
  throw ETesselDataConflict(TTesselDataConflictType::ctSemanticConflict, SWorkspaceChangeRefused,
                            {UString(AWhat)});
}

// The storage's lock for a scope, with its place in the lock order.
class TWorkspaceLock {
public:
  // The lock level is entered before the storage lock is requested. If BeginRead or BeginWrite
  // throws, the destructor body does not run, so no lock is ended that was never taken, while
  // FLevel is still left properly.
  TWorkspaceLock(TTesselDataStorage& AStorage, bool AWrite)
      : FLevel(TTesselLockLevel::lolUsersWorkspace, &AStorage), FStorage(AStorage), FWrite(AWrite) {
    if (FWrite) {
      FStorage.BeginWrite();
    } else {
      FStorage.BeginRead();
    }
  }
  ~TWorkspaceLock() {
    if (FWrite) {
      FStorage.EndWrite();
    } else {
      FStorage.EndRead();
    }
  }
  // A copy would end the same lock a second time.
  TWorkspaceLock(const TWorkspaceLock&) = delete;
  TWorkspaceLock& operator=(const TWorkspaceLock&) = delete;

private:
  // Has to stay the first member: it is then built before the lock is taken and destroyed after
  // the destructor body has released it.
  TTesselLockLevelScope FLevel;
  TTesselDataStorage& FStorage;
  bool FWrite;
};

// Checks the operations of one log for one user, against the workspace as it stands before the
// play-back. FCreated carries knowledge from one operation to the next, so a single instance has
// to see the whole log in its order; a fresh one per operation would no longer know which objects
// the log made.
class TRightsCheck {
public:
  TRightsCheck(const TTesselRemoteWorkspace& AWorkspace, const TTesselRemoteWorkspaceUser& AnUser)
      : FWorkspace(AWorkspace), FUser(AnUser) {}

  // Sends each kind of operation to the check it needs, and returns only if the operation is
  // allowed. For a log that creates document D, modifies it and inserts it into folder F, the
  // creation notes D in FCreated, the modification passes because D is noted, and the insertion
  // asks for PolicyCreateDocuments on F.
  void Check(const TTesselDataOperation& AnOperation) {
    switch (AnOperation.Kind()) {
    case TTesselDataOperationKind::okCreation: {
      const auto& Creation = static_cast<const TTesselDataCreation&>(AnOperation);
      const UString& ClassName = Creation.ObjectClassName();
      // New nodes only; where they land is checked at their insertion.
      if (ClassName != TTesselRemoteWorkspaceFolder::StaticDataClass().PublicClassName &&
          ClassName != TTesselRemoteWorkspaceDocument::StaticDataClass().PublicClassName) {
        Refuse(ClassName);
      }
      FCreated.insert(Creation.ObjectID());
      break;
    }
    case TTesselDataOperationKind::okModification: {
      const auto& Modification = static_cast<const TTesselDataModification&>(AnOperation);
      CheckNode(Modification.ObjectID(), Modification.ObjectDisplayName(), PolicyFolderConfig,
                PolicyDocumentConfig);
      break;
    }
    case TTesselDataOperationKind::okRelease: {
      const auto& Release = static_cast<const TTesselDataRelease&>(AnOperation);
      CheckNode(Release.ObjectID(), Release.ObjectDisplayName(), PolicyFolderDelete,
                PolicyDocumentDelete);
      break;
    }
    case TTesselDataOperationKind::okInsertion:
    case TTesselDataOperationKind::okMove: {
      // Both kinds are read through the same cast, so the class behind okMove has to derive from
      // TTesselDataInsertion.
      const auto& Insertion = static_cast<const TTesselDataInsertion&>(AnOperation);
      CheckInsertion(Insertion.ListID(), Insertion.ListDisplayName(), Insertion.ObjectID());
      break;
    }
    case TTesselDataOperationKind::okDeletion: {
      const auto& Deletion = static_cast<const TTesselDataDeletion&>(AnOperation);
      // Called only for its refusal of lists that hold neither folders nor documents; the result
      // is not needed.
      NodeList(Deletion.ListID(), Deletion.ListDisplayName(), Deletion.ObjectID());
      CheckNode(Deletion.ObjectID(), Deletion.ObjectDisplayName(), PolicyFolderDelete,
                PolicyDocumentDelete);
      break;
    }
    case TTesselDataOperationKind::okClearance: {
      const auto& Clearance = static_cast<const TTesselDataClearance&>(AnOperation);
      // The null GUID stands for no object, so a list the workspace does not know is refused here
      // instead of coming back as nullptr.
      const TTesselRemoteWorkspaceAbstractFileList* List =
          NodeList(Clearance.ListID(), Clearance.ListDisplayName(), TGUID());
      if (List != nullptr) {
        // A clearance names no single objects, so the delete right is asked for each item now in
        // the list. One refused item refuses the whole log.
        for (std::int32_t I = 0; I < List->Count(); ++I) {
          const TTesselDataObject* Item = List->GetItem(I);
          CheckNode(Item->ID(), Clearance.ListDisplayName(), PolicyFolderDelete,
                    PolicyDocumentDelete);
        }
      }
      break;
    }
    }
  }

private:
  static TGUID NodeKey(const TTesselRemoteWorkspaceAbstractFile& ANode) {
    // The file space answers for the null GUID.
    if (dynamic_cast<const TTesselRemoteWorkspaceFileSpace*>(&ANode) != nullptr) {
      return TGUID();
    }
    return ANode.ID();
  }

  // Compares the user's effective value with the threshold: 2 or more grants the right, 0 and 1 do
  // not.
  bool Granted(const TTesselRemoteWorkspaceAbstractFile& ANode, UStringView APolicy) const {
    return EffectivePolicyValue(FWorkspace, &FUser, NodeKey(ANode), APolicy) >= RightGranted;
  }

  // An object the log made itself may be changed freely; an existing folder
  // or document by its right; anything else never. An object the workspace
  // does not have is left to the play-back (which finds it missing).
  void CheckNode(const TGUID& AnID, UStringView AName, UStringView AFolderPolicy,
                 UStringView ADocumentPolicy) const {
    if (FCreated.count(AnID) != 0) {
      return;
    }
    const TTesselDataAbstractObject* Object = FWorkspace.ObjectRegistry().GetObject(AnID);
    if (Object == nullptr) {
      return;
    }
    if (const auto* Document = dynamic_cast<const TTesselRemoteWorkspaceDocument*>(Object)) {
      if (!Granted(*Document, ADocumentPolicy)) {
        Refuse(AName);
      }
      return;
    }
    if (const auto* Folder = dynamic_cast<const TTesselRemoteWorkspaceFolder*>(Object)) {
      if (!Granted(*Folder, AFolderPolicy)) {
        Refuse(AName);
      }
      return;
    }
    // Reached by registered objects of other classes, for example a user.
    Refuse(AName);
  }

  // The folder or document list of that ID; nil for a list the workspace
  // does not have yet, which only objects made by this log may enter.
  const TTesselRemoteWorkspaceAbstractFileList* NodeList(const TGUID& AListID, UStringView AName,
                                                         const TGUID& AnObjectID) const {
    const TTesselDataAbstractObject* Object = FWorkspace.ObjectRegistry().GetObject(AListID);
    if (Object == nullptr) {
      // A new folder's lists come into being at the play-back. If a log creates folder A and
      // document B and puts B into A, A's list is unknown here, but B is in FCreated, so nullptr
      // is returned and no right is asked. Where A itself lands is checked at its own insertion.
      if (AnObjectID != TGUID() && FCreated.count(AnObjectID) != 0) {
        return nullptr;
      }
      Refuse(AName);
    }
    const auto* List = dynamic_cast<const TTesselRemoteWorkspaceAbstractFileList*>(Object);
    // Parent() is tested here because CheckInsertion dereferences it without a check of its own.
    if (List == nullptr || List->Parent() == nullptr ||
        (dynamic_cast<const TTesselRemoteWorkspaceDocumentList*>(List) == nullptr &&
         dynamic_cast<const TTesselRemoteWorkspaceFolderList*>(List) == nullptr)) {
      Refuse(AName);
    }
    return List;
  }

  void CheckInsertion(const TGUID& AListID, UStringView AName, const TGUID& AnObjectID) const {
    const TTesselRemoteWorkspaceAbstractFileList* List = NodeList(AListID, AName, AnObjectID);
    if (List == nullptr) {
      return;
    }
    // The kind of list decides the policy, and the right is asked of the folder owning the list,
    // not of the inserted object.
    const UStringView Policy = dynamic_cast<const TTesselRemoteWorkspaceDocumentList*>(List)
                                   ? UStringView(PolicyCreateDocuments)
                                   : UStringView(PolicyCreateSubFolders);
    if (!Granted(*List->Parent(), Policy)) {
      Refuse(AName);
    }
  }

  // Workspace and user are held by reference only, so the checker must not outlive the lock under
  // which the user was looked up.
  const TTesselRemoteWorkspace& FWorkspace;
  const TTesselRemoteWorkspaceUser& FUser;
  std::set<TGUID> FCreated;
};

// Whether the log carries an image of a user (its password with it).
bool CarriesUserImage(const TTesselRemoteWorkspace& AWorkspace, const TTesselDataChangeLog& ALog) {
  // A creation names its class, so the log alone gives the answer. A modification is judged by its
  // object's ID, which has to be looked up in the workspace.
  for (std::int32_t I = 0; I < ALog.OperationCount(); ++I) {
    const TTesselDataOperation* Operation = ALog.GetOperation(I);
    if (Operation->Kind() == TTesselDataOperationKind::okCreation) {
      if (static_cast<const TTesselDataCreation*>(Operation)->ObjectClassName() ==
          TTesselRemoteWorkspaceUser::StaticDataClass().PublicClassName) {
        return true;
      }
    } else if (Operation->Kind() == TTesselDataOperationKind::okModification) {
      const TGUID& ID = static_cast<const TTesselDataModification*>(Operation)->ObjectID();
      if (dynamic_cast<const TTesselRemoteWorkspaceUser*>(
              AWorkspace.ObjectRegistry().GetObject(ID)) != nullptr) {
        return true;
      }
    }
  }
  return false;
}

// An unknown name counts as no administrator. The answer holds only while the caller keeps the
// workspace lock, which is why PutWorkspace asks again after changing locks.
bool IsAdministrator(const TTesselRemoteWorkspace& AWorkspace, UStringView AUserName) {
  const TTesselRemoteWorkspaceUser* User = AWorkspace.Users().Find(AUserName);
  return User != nullptr && User->IsAdmin();
}

// The returned reference is good only as long as AHold, which shares ownership of the provider. A
// missing provider and one of another class both fail the cast and end in the same exception.
TTesselRemoteUsersWorkspace&
UsersWorkspaceOf(TTesselRemoteCall& Call, std::shared_ptr<TTesselRemoteWorkspaceProvider>& AHold) {
  AHold = Call.Server().WorkspaceManager().Workspace();
  auto* Users = dynamic_cast<TTesselRemoteUsersWorkspace*>(AHold.get());
  if (Users == nullptr) {
    throw ETesselException(LoadResString(SWorkspaceNotAvailable));
  }
  return *Users;
}

void NameCheck(bool AValid, UStringView AName) {
  if (!AValid) {
    throw ETesselDataConflict(TTesselDataConflictType::ctSemanticConflict, SWorkspaceInvalidName,
                              {UString(AName)});
  }
}

// Walks the whole tree, including the contents of removed folders. Removed entries are excused
// from Validate, but a removed document still needs a safe file name, because the later purge
// deletes its plan file by that name.
void CheckFolderNames(const TTesselRemoteWorkspaceAbstractFolder& AFolder) {
  for (std::int32_t I = 0; I < AFolder.Documents().Count(); ++I) {
    const TTesselRemoteWorkspaceDocument* Document = AFolder.Documents().GetItem(I);
    NameCheck(Document->HasSafeFileName(), Document->Name());
    NameCheck(Document->Removed() || AFolder.Documents().Validate(Document, Document->Name()),
              Document->Name());
  }
  for (std::int32_t I = 0; I < AFolder.Folders().Count(); ++I) {
    const TTesselRemoteWorkspaceFolder* Folder = AFolder.Folders().GetItem(I);
    NameCheck(Folder->Removed() || AFolder.Folders().Validate(Folder, Folder->Name()),
              Folder->Name());
    CheckFolderNames(*Folder);
  }
}

// A template, so that the lists of tenants, users and groups can share it; it needs only Count,
// GetItem and Validate.
template <class TList> void CheckPartyNames(const TList& AList) {
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    const auto* Party = AList.GetItem(I);
    NameCheck(AList.Validate(Party, Party->Name()), Party->Name());
  }
}

} // namespace

// Administrators pass unchecked, and a name without a user passes only with an empty log. The
// whole log is checked before the caller plays anything back, so a refusal at the last operation
// leaves the workspace as it was.
void CheckWorkspaceLogRights(const TTesselRemoteWorkspace& AWorkspace,
                             const TTesselRemoteWorkspaceUser* AnUser,
                             const TTesselDataChangeLog& ALog) {
  if (AnUser != nullptr && AnUser->IsAdmin()) {
    return;
  }
  if (AnUser == nullptr) {
    if (ALog.OperationCount() > 0) {
      // There is no user object to name, so the message takes the user name recorded in the first
      // operation.
      Refuse(ALog.GetOperation(0)->UserName());
    }
    return;
  }
  TRightsCheck Check(AWorkspace, *AnUser);
  for (std::int32_t I = 0; I < ALog.OperationCount(); ++I) {
    Check.Check(*ALog.GetOperation(I));
  }
}

void CheckWorkspaceNames(const TTesselRemoteWorkspace& AWorkspace) {
  CheckPartyNames(AWorkspace.Tenants());
  CheckPartyNames(AWorkspace.Users());
  CheckPartyNames(AWorkspace.UserGroups());
  CheckFolderNames(AWorkspace.FileSpace());
}

// --- The service ---------------------------------------------------------------------------

TTesselRemoteWorkspaceService::TTesselRemoteWorkspaceService()
    : TTesselRemoteService(ServiceNumber),
      FStorageChangeLogCache(std::make_unique<TTesselRemoteStorageChangeLogCache>()) {}

// Each session has its log from here until SessionDestroyed frees it; the handlers below rely on
// that.
void TTesselRemoteWorkspaceService::SessionCreated(TTesselRemoteSession& Session) {
  FStorageChangeLogCache->InitLog(Session);
}

void TTesselRemoteWorkspaceService::SessionDestroyed(TTesselRemoteSession& Session) {
  FStorageChangeLogCache->FreeLog(Session);
}

void TTesselRemoteWorkspaceService::Execute(TTesselRemoteCall& Call) {
  // Declared outside the switch so that it outlives the handler. The workspace is fetched inside
  // the known cases only, so an unknown request ID neither throws nor touches the response.
  std::shared_ptr<TTesselRemoteWorkspaceProvider> Hold;
  switch (Call.Request().ID()) {
  case wmGetWorkspace:
    GetWorkspace(Call, UsersWorkspaceOf(Call, Hold));
    break;
  case wmGetWorkspaceChanges:
    GetWorkspaceChanges(Call, UsersWorkspaceOf(Call, Hold));
    break;
  case wmPutWorkspace:
    PutWorkspace(Call, UsersWorkspaceOf(Call, Hold));
    break;
  case wmApplyWorkspaceChanges:
    ApplyWorkspaceChanges(Call, UsersWorkspaceOf(Call, Hold));
    break;
  case wmChangePassword:
    ChangePassword(Call, UsersWorkspaceOf(Call, Hold));
    break;
  default:
    break;
  }
}

void TTesselRemoteWorkspaceService::GetWorkspace(TTesselRemoteCall& Call,
                                                 TTesselRemoteUsersWorkspace& AUsers) {
  TTesselRemoteWorkspace& Workspace = AUsers.Workspace();
  auto Stream = std::make_unique<TTesselMemoryStream>();
  TTesselMemoryStream Plain;
  bool Strip = false;
  {
    const TWorkspaceLock Lock(Workspace, false);
    Strip = !IsAdministrator(Workspace, Call.Session().UserName());
    if (Strip) {
      // Saved uncompressed, since the copy below loads it straight back. Copying, emptying the
      // passwords and compressing then happen without the lock.
      Workspace.SaveToBinStream(Plain);
    } else {
      Workspace.SaveToZIPStream(*Stream);
    }
    // Changes waiting in the log are already part of the saved image. Under the same lock no
    // writer can come between the two steps, so the new log starts exactly at the state sent.
    FStorageChangeLogCache->ClearLog(Call.Session());
  }
  if (Strip) {
    // A private copy loses the passwords; the live workspace is not touched.
    auto Copy = TTesselRemoteWorkspace::Create();
    Copy->AssignID(Workspace.ID());
    // Saving left the position at the end of the data, so it has to be rewound before loading.
    Plain.SetPosition(0);
    Copy->LoadFromBinStream(Plain);
    // Keeps the emptied passwords from being recorded as changes. Tracking stays locked, as the
    // copy is dropped at the end of this block.
    Copy->LockChangeTracking();
    for (std::int32_t I = 0; I < Copy->Users().Count(); ++I) {
      Copy->Users().GetItem(I)->SetPassword(u"");
    }
    Copy->SaveToZIPStream(*Stream);
  }
  Call.Response().ParamsQueue().PushBinary(std::move(Stream));
}

void TTesselRemoteWorkspaceService::GetWorkspaceChanges(TTesselRemoteCall& Call,
                                                        TTesselRemoteUsersWorkspace& AUsers) {
  auto Stream = std::make_unique<TTesselMemoryStream>();
  {
    // ApplyWorkspaceChanges adds to the session logs under the write lock, so the read lock keeps
    // this log still while it is taken.
    const TWorkspaceLock Lock(AUsers.Workspace(), false);
    FStorageChangeLogCache->TakeLog(Call.Session(), *Stream, true);
  }
  Call.Response().ParamsQueue().PushBinary(std::move(Stream));
}

// Works in three steps: the rights under a read lock, decoding and the name check without a lock,
// and the replacement under the write lock with the rights asked again. The slow middle part does
// not hold up other sessions, and the first check spares it for callers who would be refused
// anyway.
void TTesselRemoteWorkspaceService::PutWorkspace(TTesselRemoteCall& Call,
                                                 TTesselRemoteUsersWorkspace& AUsers) {
  TTesselRemoteWorkspace& Workspace = AUsers.Workspace();
  std::unique_ptr<TTesselMemoryStream> Packed = PopRemoteStream(Call.Request().ParamsQueue());
  {
    const TWorkspaceLock Lock(Workspace, false);
    if (!IsAdministrator(Workspace, Call.Session().UserName())) {
      Call.Response().SetErrorCode(ErrorNotAllowed);
      Call.Response().SetErrorMessage(LoadResString(SWorkspaceReplaceRefused));
      return;
    }
  }
  // Decoded and checked apart from the live workspace: a bad one changes nothing.
  std::unique_ptr<TTesselMemoryStream> Plain =
      InflateRemoteStream(*Packed, RemoteStorageInflatedSizeLimit);
  Packed.reset();
  {
    // The trial workspace lives only in this block, so it is gone before the write lock is taken.
    auto Fresh = TTesselRemoteWorkspace::Create();
    Fresh->LoadFromBinStream(*Plain);
    try {
      CheckWorkspaceNames(*Fresh);
    } catch (const ETesselDataConflict& E) {
      // Only a name conflict becomes error code 2; a stream that cannot be inflated or loaded
      // leaves the method as an exception.
      Call.Response().SetErrorCode(2);
      Call.Response().SetErrorMessage(E.Message());
      return;
    }
  }
  const TWorkspaceLock Lock(Workspace, true);
  // The user may have lost the rights meanwhile.
  if (!IsAdministrator(Workspace, Call.Session().UserName())) {
    Call.Response().SetErrorCode(ErrorNotAllowed);
    Call.Response().SetErrorMessage(LoadResString(SWorkspaceReplaceRefused));
    return;
  }
  // The trial load has read the stream to its end, so it is rewound to load the same bytes into
  // the live workspace.
  Plain->SetPosition(0);
  Workspace.LoadFromBinStream(*Plain);
  FStorageChangeLogCache->ClearLog(Call.Session());
  // A replacement has no list of operations to hand on, so the other sessions are marked instead
  // of being sent a log.
  FStorageChangeLogCache->MarkOtherSessionsOverfilled(&Call.Session());
  // Written within the request and under the lock, not left to the background saver.
  Workspace.SaveToFile(Workspace.FileName());
}

void TTesselRemoteWorkspaceService::ApplyWorkspaceChanges(TTesselRemoteCall& Call,
                                                          TTesselRemoteUsersWorkspace& AUsers) {
  TTesselRemoteWorkspace& Workspace = AUsers.Workspace();
  TTesselRemoteResponse& Response = Call.Response();
  const TTesselRemoteSession& Session = Call.Session();
  // One write lock spans the rights check, the play-back and the distribution. The rights are
  // therefore judged on the very state that is changed, and the other sessions get logs in the
  // order they were applied.
  const TWorkspaceLock Lock(Workspace, true);
  TTesselDataChangeLog ClientLog(Session.UserName());
  bool Applied = false;
  try {
    std::unique_ptr<TTesselMemoryStream> Packed = PopRemoteStream(Call.Request().ParamsQueue());
    ClientLog.LoadFromZipStream(*Packed);
    // Has to stand between loading the log and the play-back; a refusal leaves through the
    // conflict handler with code 2.
    CheckWorkspaceLogRights(Workspace, Workspace.Users().Find(Session.UserName()), ClientLog);
    Applied = ClientLog.Playback(Workspace, Session.UserName());
  } catch (const ETesselDataConflict& E) {
    Response.SetErrorCode(2);
    Response.SetErrorMessage(E.Message());
    return;
  } catch (const Exception& E) {
    // Nothing was applied: the play-back restored what it had changed.
    Response.SetErrorCode(5);
    Response.SetErrorMessage(E.Message());
    return;
  }
  // The change is in; whatever fails now must not make the others miss it.
  try {
    if (Applied) {
      Workspace.SignalBackgroundSaver();
    }
    // The receivers are judged one by one. If the log changes a user, Withhold is true and the
    // filter answers true for each session whose user is not an administrator; without a user
    // image it answers false for all.
    const bool Withhold = CarriesUserImage(Workspace, ClientLog);
    FStorageChangeLogCache->AddLogToOtherSessions(Session, ClientLog, [&](UStringView AUserName) {
      return Withhold && !IsAdministrator(Workspace, AUserName);
    });
    auto Stream = std::make_unique<TTesselMemoryStream>();
    // The caller's reply is its own waiting log, which holds what other sessions changed.
    FStorageChangeLogCache->TakeLog(Session, *Stream, true);
    Response.ParamsQueue().PushBinary(std::move(Stream));
  } catch (const Exception& E) {
    // After a failure it is unknown which sessions the log has reached, so all others are marked.
    // The workspace keeps the change although the caller gets code 5.
    FStorageChangeLogCache->MarkOtherSessionsOverfilled(&Session);
    Response.SetErrorCode(5);
    Response.SetErrorMessage(E.Message());
  }
}

void TTesselRemoteWorkspaceService::ChangePassword(TTesselRemoteCall& Call,
                                                   TTesselRemoteUsersWorkspace& AUsers) {
  TTesselRemoteParamsQueue& Params = Call.Request().ParamsQueue();
  // The client sends the old password first. Two separate statements fix that order; as arguments
  // of one call, the two pops could run in either order.
  const UString OldPassword = Params.PopString();
  const UString NewPassword = Params.PopString();
  // Only the place in the lock order is entered here, because Operations().ChangePassword takes
  // the write lock itself.
  const TTesselLockLevelScope Level(TTesselLockLevel::lolUsersWorkspace, &AUsers.Workspace());
  const TVELPasswordChangeResult Result = AUsers.Operations().ChangePassword(
      TVELPasswordService::psWorkspace, Call.Session().UserName(), OldPassword, NewPassword);
  // On success the response stays untouched; otherwise the code is 3, 4 or 6, the set for
  // psWorkspace.
  if (Result.ErrorCode != 0) {
    Call.Response().SetErrorCode(Result.ErrorCode);
    Call.Response().SetErrorMessage(Result.Message);
  }
}

} // namespace velora
