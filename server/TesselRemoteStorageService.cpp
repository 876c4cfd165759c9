/*
 * Takes one client call on a shared plan document from check to answer. Execute pops the
 * document's GUID, looks the document up, tests the user's right and holds the cache item while
 * one method runs. The document methods trade compressed images and change logs through the call's
 * parameter queues. What ties them together is the session's log in the item: opening starts it,
 * fetching and applying empty it into the answer, and saving invalidates those of the others.
 * Document and logs are touched under the same document lock, so that they keep describing the
 * same state.
 */
#include "server/TesselRemoteStorageService.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselZLib.h"
#include "server/TesselRemoteLockOrder.h"
#include "server/TesselRemoteUsersWorkspace.h"

namespace velora {

namespace {

constexpr char16_t PolicyDocumentOpen[] = u"velora.Document.Open";
constexpr char16_t PolicyDocumentEdit[] = u"velora.Document.Edit";
// The rights check sorts a policy value into three cases: below 0 the document counts as missing,
// 0 and 1 are a missing right, and 2 or more passes.
constexpr std::int32_t RightGranted = 2;

// A call's line ("Start remote call: 4"); no text is made for a log that
// would drop it.
void CallLog(const TTesselRemoteSession& ASession, UStringView AFormat, std::uint16_t AMethod) {
  if (LogManager().IsEnabled(RemoteLogNamespace)) {
    LogManager().AddEntry(TTesselLogEventType::letDebugInfo,
                          ASession.LogText(Format(AFormat, {AMethod})), RemoteLogNamespace);
  }
}

// A document's read or write lock with its place in the lock order.
class TDocumentLock {
public:
  TDocumentLock(TTesselDataStorage& AStorage, bool AWrite)
      : FLevel(TTesselLockLevel::lolDocument, &AStorage), FStorage(AStorage), FWrite(AWrite) {
    if (FWrite) {
      FStorage.BeginWrite();
    } else {
      FStorage.BeginRead();
    }
  }
  // The body runs before the members are destroyed, so the lock is released first and its level
  // left last, the reverse of the constructor.
  ~TDocumentLock() {
    if (FWrite) {
      FStorage.EndWrite();
    } else {
      FStorage.EndRead();
    }
  }
  TDocumentLock(const TDocumentLock&) = delete;
  TDocumentLock& operator=(const TDocumentLock&) = delete;

private:
  TTesselLockLevelScope FLevel;
  TTesselDataStorage& FStorage;
  bool FWrite;
};

// Keeps the cache item locked in for one scope, so that Unlock also runs when a method or the
// custom handler raises. It has to outlive every TDocumentLock on the item's storage. Copies are
// barred because each would unlock once more.
class TCacheUse {
public:
  TCacheUse(TTesselRemoteStorageCache& ACache, const TVELFoundDocument& ADocument)
      : FCache(ACache), FItem(ACache.Lock(ADocument)) {}
  ~TCacheUse() { FCache.Unlock(FItem); }
  TCacheUse(const TCacheUse&) = delete;
  TCacheUse& operator=(const TCacheUse&) = delete;
  TTesselRemoteStorageCacheItem& Item() const noexcept { return FItem; }

private:
  TTesselRemoteStorageCache& FCache;
  TTesselRemoteStorageCacheItem& FItem;
};

// Only fills in the response; the caller still has to leave its method itself.
void SetError(TTesselRemoteCall& Call, std::uint16_t ACode, UString AMessage) {
  Call.Response().SetErrorCode(ACode);
  Call.Response().SetErrorMessage(std::move(AMessage));
}

} // namespace

// A log begun by OpenDocument outlives that call, so the cache has to be told when its session
// ends.
void TTesselRemoteStorageService::SessionDestroyed(TTesselRemoteSession& Session) {
  FStorageCache.RemoveSession(Session);
}

void TTesselRemoteStorageService::Execute(TTesselRemoteCall& Call) {
  const std::uint16_t Method = Call.Request().ID();
  const TTesselRemoteSession& Session = Call.Session();
  CallLog(Session, u"Start remote call: %d", Method);
  // Writes the end line from its destructor, so early returns and exceptions get one too. Declared
  // before the cache use, it is destroyed after it, and the line follows the Unlock. An exception
  // leaving the destructor would end the process, hence the catch.
  struct TEndLog {
    const TTesselRemoteSession& Session;
    std::uint16_t Method;
    ~TEndLog() {
      try {
        CallLog(Session, u"End remote call: %d", Method);
      } catch (...) { // a log line never ends the call
      }
    }
  } EndLog{Session, Method};

  const TGUID DocumentID = Call.Request().ParamsQueue().PopGuid();
  const TVELFoundDocument Document = Call.Server().WorkspaceManager().FindDocument(DocumentID);
  if (!Document.Found || Document.Removed || !Document.Enabled || Document.FileName.empty()) {
    SetError(Call, seDocumentMissing, LoadResString(SStorageDocumentMissing));
    return;
  }
  // The two comparisons rely on the enum's numbering: 1 and 2 ask for the open policy, 3 and 4 for
  // the edit policy. A renumbered or inserted method must land on the right side of both.
  if (Method >= smOpenDocument && Method <= smApplyDocumentChanges) {
    const auto Provider = Call.Server().WorkspaceManager().Workspace();
    auto* Users = dynamic_cast<TTesselRemoteUsersWorkspace*>(Provider.get());
    // Stays -1 when the workspace is not a users workspace, which then answers like a missing
    // document.
    std::int32_t Right = -1;
    if (Users != nullptr) {
      const TTesselLockLevelScope Level(TTesselLockLevel::lolUsersWorkspace, &Users->Workspace());
      Right = Users->Operations().EffectivePolicyValue(
          Session.UserName(), DocumentID,
          Method <= smGetDocumentChanges ? PolicyDocumentOpen : PolicyDocumentEdit);
    }
    // A document hidden from the user gets the same code and text as an unknown one.
    if (Right < 0) {
      SetError(Call, seDocumentMissing, LoadResString(SStorageDocumentMissing));
      return;
    }
    if (Right < RightGranted) {
      SetError(Call, seNoRight, LoadResString(SStorageNoRight));
      return;
    }
  }

  // Locked only after the checks, so a refused call never reaches the cache.
  const TCacheUse Use(FStorageCache, Document);
  TTesselRemoteStorageCacheItem& Item = Use.Item();
  switch (Method) {
  case smOpenDocument:
    OpenDocument(Call, Item);
    break;
  case smGetDocumentChanges:
    GetDocumentChanges(Call, Item);
    break;
  case smSaveDocument:
    SaveDocument(Call, Item);
    break;
  case smApplyDocumentChanges:
    ApplyDocumentChanges(Call, Item);
    break;
  case smCustomCall:
    if (FStorageCustomHandler != nullptr) {
      FStorageCustomHandler->ExecuteCall(Call, Item);
    }
    break;
  case smCustomCallShared:
    if (FStorageCustomHandler != nullptr) {
      FStorageCustomHandler->ExecuteSharedCall(Call, Item);
    }
    break;
  default:
    break;
  }
}

void TTesselRemoteStorageService::OpenDocument(TTesselRemoteCall& Call,
                                               TTesselRemoteStorageCacheItem& Item) {
  // The image is taken under the lock and compressed after it, in pieces on
  // threads: the writers wait only for the image. The same image as the last
  // opener's is not compressed again.
  auto Image = std::make_shared<TTesselMemoryStream>();
  {
    // One read lock spans the image and the start of the log. A writer let in between them would
    // leave a change that is in neither, and the client would never learn of it.
    const TDocumentLock Lock(Item.Storage(), false);
    Item.Storage().SaveToBinStream(*Image);
    // From now on the other sessions' changes are collected for the caller.
    Item.ChangeLogCache().InitLog(Call.Session());
  }
  auto Stream = std::make_unique<TTesselMemoryStream>();
  if (!Item.CopyPackedImage(*Image, *Stream)) {
    ZCompressBlock(Image->Memory(), Image->GetSize(), TTesselZCompressionStream::MaxLevel,
                   *Stream);
    // Kept at their sizes: the plain image grew by halves.
    Image->SetCapacity(Image->GetSize());
    // The response takes Stream itself, so the item needs its own copy of the packed bytes.
    auto Packed = std::make_shared<TTesselMemoryStream>();
    Packed->SetCapacity(Stream->GetSize());
    Packed->WriteBuffer(Stream->Memory(), Stream->GetSize());
    Item.KeepPackedImage(std::move(Image), std::move(Packed));
  }
  Call.Response().ParamsQueue().PushBinary(std::move(Stream));
}

void TTesselRemoteStorageService::GetDocumentChanges(TTesselRemoteCall& Call,
                                                     TTesselRemoteStorageCacheItem& Item) {
  auto Stream = std::make_unique<TTesselMemoryStream>();
  bool Exists = false;
  {
    const TDocumentLock Lock(Item.Storage(), false);
    // No log is created here: a session without one has no known starting point, and an empty log
    // would wrongly tell it that nothing changed.
    Exists = Item.ChangeLogCache().TakeLog(Call.Session(), *Stream, false);
  }
  if (!Exists) {
    SetError(Call, seLogOutOfSync, LoadResString(SStorageLogOutOfSync));
    return;
  }
  Call.Response().ParamsQueue().PushBinary(std::move(Stream));
}

void TTesselRemoteStorageService::SaveDocument(TTesselRemoteCall& Call,
                                               TTesselRemoteStorageCacheItem& Item) {
  TTesselDataStorage& Storage = Item.Storage();
  std::unique_ptr<TTesselMemoryStream> Plain;
  {
    // Popped and inflated before the write lock, so a large upload does not hold up other users.
    // The block frees the packed bytes early.
    std::unique_ptr<TTesselMemoryStream> Packed = PopRemoteStream(Call.Request().ParamsQueue());
    Plain = InflateRemoteStream(*Packed, RemoteStorageInflatedSizeLimit);
  }
  // Decoded apart from the document first: a bad one changes nothing.
  {
    TTesselDataPtr<TTesselDataStorage> Fresh = Storage.NewInstance();
    Fresh->LoadFromBinStream(*Plain);
  }
  const TDocumentLock Lock(Storage, true);
  // The trial load has moved the position, so the second load must start again at 0.
  Plain->SetPosition(0);
  Storage.LoadFromBinStream(*Plain);
  Plain.reset();
  // The caller's copy is now the document's content, so changes still pending for it are obsolete.
  Item.ChangeLogCache().ClearLog(Call.Session());
  Item.ChangeLogCache().MarkOtherSessionsOverfilled(&Call.Session());
  Storage.SetModified(true);
  Storage.SaveToFile(Storage.FileName());
  // A background save under way may still write the content from before;
  // one more request makes the newest the last on disk.
  if (Storage.BackgroundSaverThread() != nullptr) {
    Storage.SignalBackgroundSaver();
  }
}

void TTesselRemoteStorageService::ApplyDocumentChanges(TTesselRemoteCall& Call,
                                                       TTesselRemoteStorageCacheItem& Item) {
  TTesselDataStorage& Storage = Item.Storage();
  const TTesselRemoteSession& Session = Call.Session();
  TTesselRemoteStorageChangeLogCache& Logs = Item.ChangeLogCache();
  const TDocumentLock Lock(Storage, true);
  // Tested before the play-back: without a log, changes by others may have passed the session
  // unnoticed.
  if (!Logs.ExistsLog(Session)) {
    SetError(Call, seLogOutOfSync, LoadResString(SStorageLogOutOfSync));
    return;
  }
  TTesselDataChangeLog ClientLog(Session.UserName());
  bool Applied = false;
  try {
    std::unique_ptr<TTesselMemoryStream> Packed = PopRemoteStream(Call.Request().ParamsQueue());
    ClientLog.LoadFromZipStream(*Packed);
    Applied = FStorageCache.Playback(Storage, ClientLog, Session.UserName());
  } catch (const ETesselDataConflict& E) {
    SetError(Call, seConflict, E.Message());
    return;
  } catch (const Exception& E) {
    // The play-back put back what it had changed.
    SetError(Call, seFailed, E.Message());
    return;
  }
  // The change is in; whatever fails now must not make the others miss it.
  try {
    if (Applied) {
      Storage.SignalBackgroundSaver();
    }
    // The others get the client's operations, while the caller gets back what they had changed
    // since its last fetch.
    Logs.AddLogToOtherSessions(Session, ClientLog);
    auto Stream = std::make_unique<TTesselMemoryStream>();
    Logs.TakeLog(Session, *Stream, true);
    Call.Response().ParamsQueue().PushBinary(std::move(Stream));
  } catch (const Exception& E) {
    // Some logs may already hold the operations and others not, so all the others are sent to a
    // full fetch.
    Logs.MarkOtherSessionsOverfilled(&Session);
    SetError(Call, seFailed, E.Message());
  }
}

} // namespace velora
