// Service 4, the storage service: clients open the plan documents of the
// users workspace, exchange change logs on them and replace them whole.
// Every method names the document by its GUID, the first parameter.
//
//   method                    pops (after the GUID)   pushes              lock    errors
//   1 OpenDocument            -                       Binary document     read    1, 5
//   2 GetDocumentChanges      -                       Binary pending log  read    1, 4, 5
//   3 SaveDocument            Binary document         -                   write   1, 5
//   4 ApplyDocumentChanges    Binary client log       Binary pending log  write   1-5
//   5 CustomCall              as the handler pops     as it pushes        handler
//   6 CustomCallShared        as the handler pops     as it pushes        handler
//
// Binaries are the compressed forms: a storage's SaveToZIPStream, a log's
// SaveToZipStream (OpenDocument's image is compressed by ZCompressBlock,
// outside the document's lock: the same stream to any inflater). Any other
// method number locks and unlocks the document and answers nothing.
//
// Rights, checked here by the server's own look-up: methods 1 and 2 need
// "velora.Document.Open", 3 and 4 "velora.Document.Edit", at least 2. A
// document the user's profile would not show (unknown, removed, disabled, or
// without a valid file name) answers error 1, a missing right error 5.
//
// SaveDocument decodes into a fresh plan first (inflation capped) and the
// document takes the content only when that succeeded; the other sessions'
// logs are then marked overfilled (their clients reopen). ApplyDocumentChanges
// plays back under the session's user name; a refused play-back leaves the
// document as it was (error 2, or 3 for any other failure), and a failure
// after it keeps the change, marks the other sessions' logs overfilled and
// answers 3. Nothing is ever reloaded from the file here.
//
// Lock order per call: the users workspace's read lock (released), the
// document cache's lock (released), the document's read or write lock
// (lolDocument), the item's change-log cache inside it, the cache's lock again
// for Unlock. SessionDestroyed runs inside the session manager's lock.
#pragma once

#include "foundation/TesselResources.h"
#include "server/TesselRemoteServer.h"
#include "server/TesselRemoteStorageCache.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SStorageDocumentMissing, u"Datei existiert nicht auf dem Server");
VELORA_RESOURCESTRING(SStorageLogOutOfSync, u"\u00C4nderungslog nicht mehr synchron");
VELORA_RESOURCESTRING(SStorageNoRight, u"Keine Berechtigung f\u00FCr diese Plandatei");

// Methods 5 and 6 go to a handler (the information server's, elsewhere). It
// takes the document's lock itself; Call's request stands after the GUID.
class TTesselRemoteStorageCustomHandler {
public:
  virtual ~TTesselRemoteStorageCustomHandler() = default;
  virtual void ExecuteCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) = 0;
  virtual void ExecuteSharedCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) = 0;
};

class TTesselRemoteStorageService : public TTesselRemoteService {
public:
  static constexpr std::uint16_t ServiceNumber = 4;

  enum TMethod : std::uint16_t {
    smOpenDocument = 1,
    smGetDocumentChanges = 2,
    smSaveDocument = 3,
    smApplyDocumentChanges = 4,
    smCustomCall = 5,
    smCustomCallShared = 6,
  };
  enum TError : std::uint16_t {
    seDocumentMissing = 1,
    seConflict = 2,
    seFailed = 3,
    seLogOutOfSync = 4,
    seNoRight = 5,
  };

  TTesselRemoteStorageCache& StorageCache() const noexcept { return FStorageCache; }
  TTesselRemoteStorageCustomHandler* StorageCustomHandler() const noexcept {
    return FStorageCustomHandler;
  }

  void SessionDestroyed(TTesselRemoteSession& Session) override;
  void Execute(TTesselRemoteCall& Call) override;

protected:
  friend class TTesselRemoteService;
  // Neither is owned; both must outlive the service.
  explicit TTesselRemoteStorageService(TTesselRemoteStorageCache& AStorageCache,
                                       TTesselRemoteStorageCustomHandler* AHandler = nullptr)
      : TTesselRemoteService(ServiceNumber), FStorageCache(AStorageCache),
        FStorageCustomHandler(AHandler) {}

private:
  void OpenDocument(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item);
  void GetDocumentChanges(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item);
  void SaveDocument(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item);
  void ApplyDocumentChanges(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item);

  TTesselRemoteStorageCache& FStorageCache;
  TTesselRemoteStorageCustomHandler* FStorageCustomHandler;
};

} // namespace velora
