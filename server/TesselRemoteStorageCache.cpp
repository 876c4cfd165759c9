/*
 * Keeps opened document storages in memory and lends them out by use count. Lock finds a
 * document's item, or inserts one marked as loading and fills it from the file; Unlock lowers the
 * count and moves the item to the front of FItems. An item that has to leave passes through
 * TakeOut, which notes its ID in FRetiring under the mutex, and then Retire, which destroys it
 * with the mutex released and wakes the Locks waiting on FChanged. Items also follow the
 * signatures of the server's own saves, so that Lock can recognise a file replaced by someone
 * else.
 */
#include "server/TesselRemoteStorageCache.h"

#include "dataobjects/TesselDataSaver.h"
#include "foundation/TesselFileStream.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselSystemInfo.h"
#include "foundation/TesselText.h"
#include "server/TesselRemoteLockOrder.h"
#include "server/TesselRemoteServer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace velora {

namespace {

void CacheLog(UStringView AFileName, UStringView AText,
              TTesselLogEventType AType = TTesselLogEventType::letDebugInfo) {
  // Most lines are written under the cache's lock: no text is made for a
  // log that would drop it.
  if (!LogManager().IsEnabled(RemoteLogNamespace)) {
    return;
  }
  LogManager().AddEntry(AType, Format(u"%s: %s", {UString(AFileName), UString(AText)}),
                        RemoteLogNamespace);
}

} // namespace

// --- Item ------------------------------------------------------------------------------------

TTesselRemoteStorageCacheItem::TTesselRemoteStorageCacheItem(
    const TVELFoundDocument& ADocument, TTesselDataPtr<TTesselDataStorage> AStorage)
    : FChangeLogCache(std::make_unique<TTesselRemoteStorageChangeLogCache>()),
      FCreated(TTesselSystemInfo::GetLocalTimeStamp()), FDocumentID(ADocument.ID),
      FFileName(ADocument.FileName), FLastAccessed(FCreated), FStorage(std::move(AStorage)) {
  // From here on, saves of the storage report to FileReplacing and FileReplaced, which keep the
  // signatures that ChangedFromOutside compares.
  if (FStorage != nullptr) {
    WatchDataFile(*FStorage, FFileName, *this);
  }
}

TTesselRemoteStorageCacheItem::~TTesselRemoteStorageCacheItem() {
  // Unhooked first, so no callback reaches an item whose members are going; the save below is
  // therefore not reported to it.
  UnwatchDataFile(*this);
  if (FStorage == nullptr) {
    return;
  }
  // A destructor is noexcept by default, so an exception leaving it would end the program.
  try {
    // Stopped before Modified is asked: the saver's last run may already have written the
    // document, and the two must not save it side by side.
    FStorage->StopBackgroundSaver();
    if (FStorage->Modified() && !FStorage->FileName().empty()) {
      FStorage->SaveToFile(FStorage->FileName());
    }
  } catch (const Exception& E) {
    CacheLog(FFileName, E.Message(), TTesselLogEventType::letError);
  } catch (const std::exception& E) {
    CacheLog(FFileName, FromUtf8(E.what()), TTesselLogEventType::letError);
  }
}

void TTesselRemoteStorageCacheItem::FileReplacing(const TTesselDataFileSignature& ANew) noexcept {
  std::lock_guard Guard(FFileStateLock);
  FWritingFile = ANew;
}

// ANew becomes the known file only when Done. Example: A is known and a save brings B. Between the
// two calls both A and B count as the server's; afterwards only B does if Done is true, only A if
// it is false.
void TTesselRemoteStorageCacheItem::FileReplaced(const TTesselDataFileSignature& ANew,
                                                 bool Done) noexcept {
  std::lock_guard Guard(FFileStateLock);
  if (Done) {
    FKnownFile = ANew;
  }
  FWritingFile = TTesselDataFileSignature();
}

bool TTesselRemoteStorageCacheItem::CopyPackedImage(const TTesselMemoryStream& APlain,
                                                    TStream& APacked) const {
  // The pointers are copied under the lock and the bytes compared after it: a long comparison
  // holds up nobody, and a KeepPackedImage running meanwhile cannot free what is read here.
  std::shared_ptr<const TTesselMemoryStream> Plain;
  std::shared_ptr<const TTesselMemoryStream> Packed;
  {
    std::lock_guard Guard(FImageLock);
    Plain = FPlainImage;
    Packed = FPackedImage;
  }
  // Sizes come before memcmp, which reads APlain's size from both buffers: 10 kept bytes against
  // 12 new ones must be turned down first.
  if (Plain == nullptr || Packed == nullptr || Plain->GetSize() != APlain.GetSize() ||
      std::memcmp(Plain->Memory(), APlain.Memory(), static_cast<std::size_t>(APlain.GetSize())) !=
          0) {
    return false;
  }
  APacked.WriteBuffer(Packed->Memory(), Packed->GetSize());
  return true;
}

void TTesselRemoteStorageCacheItem::KeepPackedImage(
    std::shared_ptr<const TTesselMemoryStream> APlain,
    std::shared_ptr<const TTesselMemoryStream> APacked) {
  // Both are swapped in one hold of the lock, so CopyPackedImage cannot pair a plain image with
  // the packed form of another.
  std::lock_guard Guard(FImageLock);
  FPlainImage.swap(APlain);
  FPackedImage.swap(APacked);
  // The images replaced are freed outside the lock.
}

bool TTesselRemoteStorageCacheItem::ChangedFromOutside() {
  // Looked at under the lock, so no save of the server's own can put its
  // file there between the look and the comparison.
  std::lock_guard Guard(FFileStateLock);
  const TTesselDataFileSignature State = DataFileSignature(FFileName);
  // A file that is gone counts as unchanged, so deleting it does not push the cached document out.
  if (!State.Exists || State == FKnownFile) {
    return false;
  }
  // The rename may already be visible while FileReplaced has yet to run; the new file is then
  // matched here instead of by FKnownFile.
  return !(FWritingFile.Exists && State == FWritingFile);
}

bool TTesselRemoteStorageCacheItem::MayReload() const {
  if (FUseCounter != 0 || FStorage->Modified()) {
    return false;
  }
  // A storage without a saver thread has no background save that could be pending.
  const TTesselDataStorageBackgroundSaverThread* Saver = FStorage->BackgroundSaverThread();
  return Saver == nullptr || !Saver->SavePending();
}

// --- Cache -----------------------------------------------------------------------------------

// The cache's mutex with its place in the lock order.
class TTesselRemoteStorageCache::TGuard {
public:
  TGuard(const TTesselRemoteStorageCache& ACache, TTesselLockLevel ALevel)
      : FOrder(ALevel, &ACache.FCriticalSection), FLock(ACache.FCriticalSection) {}
  TGuard(const TGuard&) = delete;
  TGuard& operator=(const TGuard&) = delete;
  // Lock needs the unique_lock itself, to wait on FChanged and to release the mutex around Retire.
  std::unique_lock<std::mutex>& Lock() noexcept { return FLock; }

private:
  // Must stay declared ahead of FLock: members are built in this order and destroyed in reverse.
  TTesselLockLevelScope FOrder; // recorded before the mutex is taken, left after
  std::unique_lock<std::mutex> FLock;
};

TTesselRemoteStorageCache::TTesselRemoteStorageCache() = default;

TTesselRemoteStorageCache::~TTesselRemoteStorageCache() {
  // Nobody uses the cache any more: every item goes.
  std::vector<TItemPtr> Items;
  {
    std::lock_guard Guard(FCriticalSection);
    Items.swap(FItems);
  }
  // Destroyed with the mutex free, since each item may write its file. FRetiring is left alone, as
  // no Lock can be waiting for it any more.
  for (TItemPtr& Item : Items) {
    CacheLog(Item->FileName(), u"Remove cache item");
    Item.reset();
  }
}

TTesselRemoteStorageCacheItem* TTesselRemoteStorageCache::FindItem(const TGUID& ADocumentID) const {
  for (const TItemPtr& Item : FItems) {
    if (Item->DocumentID() == ADocumentID) {
      return Item.get();
    }
  }
  return nullptr;
}

// True from TakeOut until Retire has destroyed the item. Its file may still be written in that
// time, so a load could read the older content.
bool TTesselRemoteStorageCache::Retiring(const TGUID& ADocumentID) const {
  return std::find(FRetiring.begin(), FRetiring.end(), ADocumentID) != FRetiring.end();
}

// The item must be in FItems, as the position found is used unchecked. Each call needs a later
// Retire: until then a Lock of this document keeps waiting.
TTesselRemoteStorageCache::TItemPtr
TTesselRemoteStorageCache::TakeOut(TTesselRemoteStorageCacheItem& Item) {
  const auto Position = std::find_if(FItems.begin(), FItems.end(),
                                     [&](const TItemPtr& AnItem) { return AnItem.get() == &Item; });
  TItemPtr Result = std::move(*Position);
  FItems.erase(Position);
  FRetiring.push_back(Result->DocumentID());
  return Result;
}

void TTesselRemoteStorageCache::MakeRoom(std::vector<TItemPtr>& ARetired,
                                         const UString& AFileName) {
  // Leaves space for one more item. With a limit of 10 and 10 items one leaves; if the limit was
  // lowered to 4, seven idle ones leave and three remain.
  while (static_cast<std::int32_t>(FItems.size()) >= FCacheLimit) {
    // The list runs from the most recently released: the last idle one is the
    // least recently used.
    TTesselRemoteStorageCacheItem* Victim = nullptr;
    for (auto Position = FItems.rbegin(); Position != FItems.rend(); ++Position) {
      // An item being loaded has a use count of 1, so it is passed over here too.
      if ((*Position)->FUseCounter == 0) {
        Victim = Position->get();
        break;
      }
    }
    if (Victim == nullptr) {
      CacheLog(AFileName, u"Cache limit exceeded: every cached document is in use");
      return;
    }
    CacheLog(Victim->FileName(), u"Remove cache item");
    ARetired.push_back(TakeOut(*Victim));
  }
}

void TTesselRemoteStorageCache::Insert(TItemPtr Item) {
  // Most recently released first; equal times keep the later release first.
  const auto Position = std::find_if(FItems.begin(), FItems.end(), [&](const TItemPtr& AnItem) {
    // Keeps the serials falling: inserting 8 into 9, 7, 4 stops at 7 and gives 9, 8, 7, 4.
    return AnItem->FReleaseSerial < Item->FReleaseSerial;
  });
  FItems.insert(Position, std::move(Item));
}

// Call it without the cache's mutex: that is taken below and cannot be taken twice by one thread.
void TTesselRemoteStorageCache::Retire(std::vector<TItemPtr>& ARetired) {
  if (ARetired.empty()) {
    return;
  }
  std::vector<TGUID> IDs;
  for (TItemPtr& Item : ARetired) {
    // The ID is read before the reset destroys the item, whose destructor may save the document.
    IDs.push_back(Item->DocumentID());
    Item.reset();
  }
  // Emptied because Lock may use the same list again, first for a reload and then for MakeRoom.
  ARetired.clear();
  {
    // The IDs go only after the items are destroyed, so a waiting Lock loads the file as the last
    // save left it.
    std::lock_guard Guard(FCriticalSection);
    for (const TGUID& ID : IDs) {
      const auto Position = std::find(FRetiring.begin(), FRetiring.end(), ID);
      if (Position != FRetiring.end()) {
        FRetiring.erase(Position);
      }
    }
  }
  FChanged.notify_all();
}

void TTesselRemoteStorageCache::Load(TTesselRemoteStorageCacheItem& Item) {
  TTesselDataStorage& Storage = Item.Storage();
  // Only a file handle error is tried again. With 3 attempts and a delay of 200 ms, failures 1 and
  // 2 each sleep 200 ms and the third is thrown to Lock.
  for (std::int32_t Attempt = 1;; ++Attempt) {
    try {
      Storage.LoadFromFile(Item.FileName(), FLoadTimeOut);
      break;
    } catch (const ETesselFileHandleError&) {
      if (Attempt >= FLoadAttempts) {
        throw;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(FRetryDelay));
  }
  Storage.SetFileName(Item.FileName());
  // Sets the baseline for ChangedFromOutside; without it the first idle Lock would take the file
  // just loaded for a foreign one.
  std::lock_guard Guard(Item.FFileStateLock);
  Item.FKnownFile = DataFileSignature(Item.FileName());
}

TTesselRemoteStorageCacheItem& TTesselRemoteStorageCache::Lock(const TVELFoundDocument& ADocument) {
  std::vector<TItemPtr> Retired;
  TTesselRemoteStorageCacheItem* Item = nullptr;
  {
    TGuard Guard(*this, TTesselLockLevel::lolDocumentCache);
    // Each wait releases the mutex, so the search starts afresh afterwards: the item may have
    // appeared, finished loading or gone.
    for (;;) {
      Item = FindItem(ADocument.ID);
      if (Item == nullptr && Retiring(ADocument.ID)) {
        FChanged.wait(Guard.Lock());
        continue;
      }
      if (Item != nullptr && Item->FLoading) {
        FChanged.wait(Guard.Lock());
        continue;
      }
      // The cheap tests come first, so the file is looked at only for an idle item with nothing
      // left to save.
      if (Item != nullptr && FSensitiveForFileChanges && Item->MayReload() &&
          Item->ChangedFromOutside()) {
        Item->ChangeLogCache().ClearLogFromAllSession();
        CacheLog(Item->FileName(), u"Remove cache item");
        Retired.push_back(TakeOut(*Item));
        // Retire destroys the item, so the pointer is dropped. The next pass normally finds
        // nothing and goes on to load, unless another Lock inserted the document meanwhile.
        Item = nullptr;
        Guard.Lock().unlock();
        Retire(Retired);
        Guard.Lock().lock();
        continue;
      }
      break;
    }
    if (Item != nullptr) {
      // The count is raised under the mutex, which keeps the item from being chosen to leave.
      // Retired is empty on this path, so nothing is left to free.
      ++Item->FUseCounter;
      CacheLog(Item->FileName(), u"Lock document in cache");
      return *Item;
    }
    MakeRoom(Retired, ADocument.FileName);
    try {
      auto NewItem =
          std::make_unique<TTesselRemoteStorageCacheItem>(ADocument, CreateStorage(ADocument));
      NewItem->Storage().SetFileName(ADocument.FileName);
      // Inserted before its content is there: other Locks of the document find it and wait, while
      // the use count keeps MakeRoom and Clear away.
      NewItem->FLoading = true;
      NewItem->FUseCounter = 1;
      NewItem->FReleaseSerial = ++FReleaseSerial;
      Item = NewItem.get();
      Insert(std::move(NewItem));
    } catch (...) {
      // Items that MakeRoom took out must still be retired, or Locks of those documents would wait
      // for ever.
      CacheLog(ADocument.FileName, u"Could not create new cache item");
      Guard.Lock().unlock();
      Retire(Retired);
      Guard.Lock().lock();
      throw;
    }
  }
  Retire(Retired);
  // Loaded outside the lock; Locks of this document wait for the end.
  std::exception_ptr Failure;
  try {
    Load(*Item);
  } catch (...) {
    // Held back so that the loading mark and the list are put right before the caller sees the
    // error.
    Failure = std::current_exception();
  }
  TItemPtr Failed;
  {
    TGuard Guard(*this, TTesselLockLevel::lolDocumentCache);
    Item->FLoading = false;
    if (Failure) {
      const auto Position = std::find_if(FItems.begin(), FItems.end(), [&](const TItemPtr& AnItem) {
        return AnItem.get() == Item;
      });
      // Taken out without an entry in FRetiring, as nothing of it will be written; a waiting Lock
      // may start its own load at once.
      Failed = std::move(*Position);
      FItems.erase(Position);
      CacheLog(ADocument.FileName, u"Could not create new cache item");
    } else {
      CacheLog(Item->FileName(), u"Create new cache item");
      CacheLog(Item->FileName(), u"Lock document in cache");
    }
  }
  FChanged.notify_all();
  if (Failure) {
    // Nothing of a failed load reaches the file.
    Failed->Storage().SetModified(false);
    Failed.reset();
    std::rethrow_exception(Failure);
  }
  // Valid without the mutex, since the use taken above keeps the item in the cache.
  return *Item;
}

void TTesselRemoteStorageCache::Unlock(TTesselRemoteStorageCacheItem& Item) {
  // The clock is read before the lock that every call of every document takes.
  const TDateTime Released = TTesselSystemInfo::GetLocalTimeStamp();
  // Nobody waits for a use count, so FChanged is not signalled, and nothing is evicted here: a
  // cache grown past its limit shrinks at a later load.
  TGuard Guard(*this, TTesselLockLevel::lolDocumentCacheUnlock);
  Item.FLastAccessed = Released;
  Item.FReleaseSerial = ++FReleaseSerial;
  --Item.FUseCounter;
  CacheLog(Item.FileName(), u"Unlock document in cache");
  const auto Position = std::find_if(FItems.begin(), FItems.end(),
                                     [&](const TItemPtr& AnItem) { return AnItem.get() == &Item; });
  if (Position != FItems.end()) {
    TItemPtr Moved = std::move(*Position);
    FItems.erase(Position);
    // The new serial is the highest, so the item lands in front: with 12, 9, 5 the release of 5
    // makes it 13 and gives 13, 12, 9.
    Insert(std::move(Moved));
  }
}

void TTesselRemoteStorageCache::RemoveSession(const TTesselRemoteSession& ASession) {
  TGuard Guard(*this, TTesselLockLevel::lolDocumentCache);
  // Items already taken out are not visited; their logs are freed along with them.
  for (const TItemPtr& Item : FItems) {
    Item->ChangeLogCache().FreeLog(ASession);
  }
}

void TTesselRemoteStorageCache::Clear() {
  std::vector<TItemPtr> Retired;
  {
    TGuard Guard(*this, TTesselLockLevel::lolDocumentCache);
    // Runs backwards because TakeOut erases from FItems: the indexes still to come keep their
    // items.
    for (std::size_t I = FItems.size(); I-- > 0;) {
      if (FItems[I]->FUseCounter == 0 && !FItems[I]->FLoading) {
        CacheLog(FItems[I]->FileName(), u"Remove cache item");
        Retired.push_back(TakeOut(*FItems[I]));
      }
    }
  }
  Retire(Retired);
}

std::int32_t TTesselRemoteStorageCache::Count() const {
  TGuard Guard(*this, TTesselLockLevel::lolDocumentCache);
  // Items still loading are counted as well.
  return static_cast<std::int32_t>(FItems.size());
}

bool TTesselRemoteStorageCache::Playback(TTesselDataStorage& AStorage,
                                         const TTesselDataChangeLog& AChangeLog,
                                         UStringView AUserName) {
  return AChangeLog.Playback(AStorage, AUserName);
}

const TTesselRemoteStorageCacheItem*
TTesselRemoteStorageCache::Find(const TGUID& ADocumentID) const {
  TGuard Guard(*this, TTesselLockLevel::lolDocumentCache);
  // The pointer holds no use, so it is good only while something else keeps the item in the cache.
  // The item may still be loading.
  return FindItem(ADocumentID);
}

} // namespace velora
