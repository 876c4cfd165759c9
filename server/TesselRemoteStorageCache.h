// The document cache: the plan documents the storage service keeps open
// between calls, each with the pending change logs of the sessions that
// opened it.
//
// Items are keyed by the document's GUID; the cache copies the document's
// file name from the workspace (under the workspace's read lock, by the
// caller) and keeps no pointer into the workspace. There is never more than
// one live item for a document: a Lock of a document that is being loaded,
// or whose previous item is still being written away, waits for that.
//
// Loading runs outside the cache's lock, so other documents stay reachable
// meanwhile: the file is opened with LoadTimeOut, and a file held by another
// process is tried LoadAttempts times, RetryDelay apart. A missing file gives
// an empty storage.
//
// Room-making: while CacheLimit items are cached, the least recently
// released item that is not in use leaves (written away and freed outside
// the lock). When every item is in use the cache grows past its limit and
// logs that. Items in use never leave.
//
// A document's file changed from outside reloads the document at its next
// Lock when SensitiveForFileChanges is set, the item is idle, holds no change
// that is not on disk, and no save of it is pending. The server's own writes
// (SaveDocument, the background saver, any save of the item's storage) are no
// change from outside: each tells the item what the file is going to be
// (device, inode, size, last write) before its rename makes it visible, and
// while the rename is under way either file is the server's. A save whose
// rename fails leaves the file and what the item knows of it as they were.
//
// Freeing an item (room-making, reload, the cache's end) stops its
// background saver, which runs a save still pending, and saves a modified
// document first; a failure is logged.
//
// Locks: the cache's own (lolDocumentCache in Lock and RemoveSession,
// lolDocumentCacheUnlock in Unlock, which callers reach after the document's
// lock is released); inside it only the items' change-log caches. It is never
// held while a document's lock is taken or a file is read or written.
#pragma once

#include "dataobjects/TesselDataSaver.h"
#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselClasses.h"
#include "foundation/TesselGuid.h"
#include "foundation/TesselSysDates.h"
#include "server/TesselRemoteStorageChangeLogCache.h"
#include "server/TesselRemoteWorkspaceOperations.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace velora {

class TTesselRemoteSession;
class TTesselRemoteStorageCache;

class TTesselRemoteStorageCacheItem final : private TTesselDataFileWatcher {
public:
  TTesselRemoteStorageCacheItem(const TVELFoundDocument& ADocument,
                                TTesselDataPtr<TTesselDataStorage> AStorage);
  // Stops the background saver (its pending save runs) and saves a modified
  // document; failures are logged, never raised.
  ~TTesselRemoteStorageCacheItem();
  TTesselRemoteStorageCacheItem(const TTesselRemoteStorageCacheItem&) = delete;
  TTesselRemoteStorageCacheItem& operator=(const TTesselRemoteStorageCacheItem&) = delete;

  TTesselRemoteStorageChangeLogCache& ChangeLogCache() const noexcept { return *FChangeLogCache; }
  TDateTime Created() const noexcept { return FCreated; }
  const TGUID& DocumentID() const noexcept { return FDocumentID; }
  const UString& FileName() const noexcept { return FFileName; }
  TDateTime LastAccessed() const noexcept { return FLastAccessed; }
  TTesselDataStorage& Storage() const noexcept { return *FStorage; }
  // Under the cache's lock.
  std::int32_t UseCounter() const noexcept { return FUseCounter; }

  // The compressed image the last opener was sent, kept with its plain form:
  // an opener whose plain image is byte for byte the same gets a copy of it
  // appended to APacked (true) instead of compressing again. Whatever may
  // have changed the document in between, only equal bytes reuse it.
  bool CopyPackedImage(const TTesselMemoryStream& APlain, TStream& APacked) const;
  void KeepPackedImage(std::shared_ptr<const TTesselMemoryStream> APlain,
                       std::shared_ptr<const TTesselMemoryStream> APacked);

private:
  friend class TTesselRemoteStorageCache;
  // The server's own saves of the storage to the document's file.
  void FileReplacing(const TTesselDataFileSignature& ANew) noexcept override;
  void FileReplaced(const TTesselDataFileSignature& ANew, bool Done) noexcept override;
  // Whether the file is neither what the server last knew there nor what a
  // save of its own is putting there.
  bool ChangedFromOutside();
  // Idle, nothing unsaved, no save pending.
  bool MayReload() const;

  std::unique_ptr<TTesselRemoteStorageChangeLogCache> FChangeLogCache;
  TDateTime FCreated;
  TGUID FDocumentID;
  UString FFileName;
  TDateTime FLastAccessed;
  std::uint64_t FReleaseSerial = 0; // orders releases of equal time stamps
  TTesselDataPtr<TTesselDataStorage> FStorage;
  std::int32_t FUseCounter = 0;
  bool FLoading = false;

  mutable std::mutex FImageLock; // a leaf: the two images below
  std::shared_ptr<const TTesselMemoryStream> FPlainImage;
  std::shared_ptr<const TTesselMemoryStream> FPackedImage;

  std::mutex FFileStateLock;             // a leaf: what the server knows of the file
  TTesselDataFileSignature FKnownFile;   // after the load or the server's last save
  TTesselDataFileSignature FWritingFile; // a save's new file, while its rename is under way
};

class TTesselRemoteStorageCache {
public:
  static constexpr std::int32_t DefaultCacheLimit = 10;
  static constexpr std::uint32_t DefaultLoadTimeOut = 10000; // ms
  static constexpr std::int32_t DefaultLoadAttempts = 3;
  static constexpr std::uint32_t DefaultRetryDelay = 200; // ms

  TTesselRemoteStorageCache();
  // Frees every item (see the item's destructor).
  virtual ~TTesselRemoteStorageCache();
  TTesselRemoteStorageCache(const TTesselRemoteStorageCache&) = delete;
  TTesselRemoteStorageCache& operator=(const TTesselRemoteStorageCache&) = delete;

  // The item of the document, loaded when it is not cached; its use count
  // raised by one. Every item returned goes back by Unlock exactly once.
  // Raises when the document cannot be loaded (nothing is cached then).
  TTesselRemoteStorageCacheItem& Lock(const TVELFoundDocument& ADocument);
  void Unlock(TTesselRemoteStorageCacheItem& Item);
  // Frees the session's pending log in every item.
  void RemoveSession(const TTesselRemoteSession& ASession);
  // Writes away and frees every idle item (the program's end, tests).
  void Clear();

  std::int32_t Count() const;
  // The item of the document when it is cached (for inspection; no use is taken).
  const TTesselRemoteStorageCacheItem* Find(const TGUID& ADocumentID) const;

  std::int32_t CacheLimit() const noexcept { return FCacheLimit; }
  void SetCacheLimit(std::int32_t AValue) noexcept { FCacheLimit = AValue < 1 ? 1 : AValue; }
  bool SensitiveForFileChanges() const noexcept { return FSensitiveForFileChanges; }
  void SetSensitiveForFileChanges(bool AValue) noexcept { FSensitiveForFileChanges = AValue; }
  // Set before use.
  void SetLoadLimits(std::uint32_t ATimeOut, std::int32_t AnAttempts, std::uint32_t ARetryDelay) {
    FLoadTimeOut = ATimeOut;
    FLoadAttempts = AnAttempts < 1 ? 1 : AnAttempts;
    FRetryDelay = ARetryDelay;
  }

  // Plays a client's log back into a cached document (the caller holds its
  // write lock); whether anything was applied. All or nothing, as the log's
  // Playback; a document class may add its own work after it.
  virtual bool Playback(TTesselDataStorage& AStorage, const TTesselDataChangeLog& AChangeLog,
                        UStringView AUserName);

protected:
  // The empty storage object for a document.
  virtual TTesselDataPtr<TTesselDataStorage> CreateStorage(const TVELFoundDocument& ADocument) = 0;

private:
  using TItemPtr = std::unique_ptr<TTesselRemoteStorageCacheItem>;
  class TGuard;

  // Under the lock.
  TTesselRemoteStorageCacheItem* FindItem(const TGUID& ADocumentID) const;
  bool Retiring(const TGUID& ADocumentID) const;
  TItemPtr TakeOut(TTesselRemoteStorageCacheItem& Item);
  // The idle items that must leave for one more to fit.
  void MakeRoom(std::vector<TItemPtr>& ARetired, const UString& AFileName);
  void Insert(TItemPtr Item);
  // Outside the lock: frees the items, then lets waiting Locks go on.
  void Retire(std::vector<TItemPtr>& ARetired);
  void Load(TTesselRemoteStorageCacheItem& Item);

  std::int32_t FCacheLimit = DefaultCacheLimit;
  mutable std::mutex FCriticalSection;
  std::condition_variable FChanged;
  std::vector<TItemPtr> FItems; // most recently released first
  std::vector<TGUID> FRetiring; // documents whose items are being freed
  std::uint64_t FReleaseSerial = 0;
  bool FSensitiveForFileChanges = false;
  std::uint32_t FLoadTimeOut = DefaultLoadTimeOut;
  std::int32_t FLoadAttempts = DefaultLoadAttempts;
  std::uint32_t FRetryDelay = DefaultRetryDelay;
};

} // namespace velora
