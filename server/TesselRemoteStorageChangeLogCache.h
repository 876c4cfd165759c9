// The pending change logs of one shared storage, one per session: what other
// sessions changed since that session last fetched its log. The workspace
// service keeps one for the users workspace (every session has a log from
// its creation to its destruction), and every open document of the document
// cache one for the sessions that opened it.
//
// Logs are keyed by the session's GUID (never by its address, which a later
// session may reuse) and owned by the cache. Each log has an operation limit:
// adding past it empties the log and marks it overfilled, and a client that
// plays an overfilled log back gets ctTooMuchChanges and fetches the storage
// whole.
//
// Every operation takes the cache's critical section for its whole run, but
// TakeLog compresses the log's plain form after leaving it. The
// section is re-entrant and sits at lolChangeLogCache in the server's lock
// order: after the session manager (the session hooks), the users workspace,
// the document cache and a document's lock, before the document cache's
// Unlock.
#pragma once

#include "dataobjects/TesselDataChangeLog.h"
#include "foundation/TesselClasses.h"
#include "foundation/TesselGuid.h"
#include "foundation/TesselSyncObjs.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace velora {

class TTesselRemoteParamsQueue;
class TTesselRemoteSession;

// A compressed storage or log inflated beyond what the server accepts.
VELORA_RESOURCESTRING(SRemoteInflatedTooLarge,
                      u"Die entpackten Daten sind gr\u00F6\u00DFer als %d Bytes.");

// The most bytes a whole storage sent by a client may inflate to.
inline constexpr std::int64_t RemoteStorageInflatedSizeLimit = std::int64_t{256} * 1024 * 1024;

// Inflates the zlib stream AStream (from its position) into memory, at most
// ALimit bytes; more raises ETesselException. The result stands at 0.
std::unique_ptr<TTesselMemoryStream> InflateRemoteStream(TStream& AStream, std::int64_t ALimit);

// Pops a Binary off the queue as a stream of the caller's, standing at 0 (a
// nil Binary gives an empty one).
std::unique_ptr<TTesselMemoryStream> PopRemoteStream(TTesselRemoteParamsQueue& AQueue);

class TTesselRemoteStorageChangeLogCache {
public:
  static constexpr std::int32_t LogOperationLimit = 100000;

  TTesselRemoteStorageChangeLogCache() = default;
  ~TTesselRemoteStorageChangeLogCache();
  TTesselRemoteStorageChangeLogCache(const TTesselRemoteStorageChangeLogCache&) = delete;
  TTesselRemoteStorageChangeLogCache& operator=(const TTesselRemoteStorageChangeLogCache&) = delete;

  // A new empty log with the limit, in place of any earlier one of the session.
  TTesselDataChangeLog& InitLog(const TTesselRemoteSession& Session);
  // The session's log, made by InitLog when it has none. The log stays the
  // cache's; the caller keeps it only while nothing else can free it (inside
  // the storage's lock that orders the callers).
  TTesselDataChangeLog& GetLog(const TTesselRemoteSession& Session);
  bool ExistsLog(const TTesselRemoteSession& Session) const;
  // Empties the session's log (making an empty one when it has none).
  void ClearLog(const TTesselRemoteSession& Session);
  // Empties every log; the sessions keep theirs.
  void ClearLogFromAllSession();
  // Removes and frees the session's log; nothing when it has none.
  void FreeLog(const TTesselRemoteSession& Session);
  // Appends copies of the client log's operations to the log of every other
  // session, by the overfill rule of TTesselDataChangeLog::Add. A session
  // whose user name AWithheld accepts gets its log marked overfilled instead
  // (the operations carry what that user must not see).
  void AddLogToOtherSessions(const TTesselRemoteSession& Session,
                             const TTesselDataChangeLog& ClientChangeLog,
                             const std::function<bool(UStringView UserName)>& AWithheld = {});
  // Every other session's log emptied and marked overfilled: their copies no
  // longer follow from the logs, their clients must fetch the storage whole.
  void MarkOtherSessionsOverfilled(const TTesselRemoteSession* Session);

  // The session's log in its compressed form into AStream, then emptied.
  // Without a log: false and nothing written, unless ACreate makes one first.
  // A compression that fails leaves the log marked overfilled and raises.
  // The same form as the last one taken (the others' copies of one change)
  // is not compressed again: its bytes are copied.
  bool TakeLog(const TTesselRemoteSession& Session, TStream& AStream, bool ACreate);

  std::int32_t Count() const;

private:
  struct TEntry {
    UString UserName; // the session's, for AddLogToOtherSessions
    std::unique_ptr<TTesselDataChangeLog> Log;
  };
  using TLogMap = std::map<TGUID, TEntry>;

  mutable TTesselCriticalSection FCriticalSection;
  TLogMap FHashMap;

  // The last log form compressed (plain and packed): the sessions that fetch
  // the same change one after another are sent a copy of its bytes.
  static constexpr std::int64_t PackedLogKeptSize = 1024 * 1024;
  std::mutex FPackedLock; // a leaf
  std::shared_ptr<const std::string> FLastPlain;
  std::shared_ptr<const std::string> FLastPacked;
};

} // namespace velora
