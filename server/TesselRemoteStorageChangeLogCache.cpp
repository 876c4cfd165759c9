/*
 * Holds one pending change log per session for a document and turns it into the compressed form a
 * client is sent. Changes of one session are added to the logs of the others; TakeLog then
 * serialises a session's log, empties it and compresses the result. Where changes cannot be passed
 * on, the log is marked overfilled instead, which tells the client to fetch the storage whole.
 * FCriticalSection guards the map and the logs and must allow re-entry, since ClearLog, GetLog and
 * InitLog nest; FPackedLock guards only the last compressed pair. Two helpers read streams that
 * arrive with a request.
 */
#include "server/TesselRemoteStorageChangeLogCache.h"

#include "foundation/TesselZLib.h"
#include "server/TesselRemoteLockOrder.h"
#include "server/TesselRemoteServer.h"

#include <vector>

namespace velora {

std::unique_ptr<TTesselMemoryStream> InflateRemoteStream(TStream& AStream, std::int64_t ALimit) {
  auto Result = std::make_unique<TTesselMemoryStream>();
  TTesselZDecompressionStream Inflated(AStream);
  std::vector<std::uint8_t> Block(64 * 1024);
  std::int64_t Total = 0;
  for (;;) {
    const std::int64_t Got = Inflated.Read(Block.data(), static_cast<std::int64_t>(Block.size()));
    if (Got <= 0) {
      break;
    }
    Total += Got;
    // Checked before the block is written, so the result never grows past ALimit. With a limit of
    // 100000 and full blocks of 65536, the second makes 131072 and raises; a total of exactly
    // 100000 passes.
    if (Total > ALimit) {
      throw ETesselException(Format(LoadResString(SRemoteInflatedTooLarge), {ALimit}));
    }
    Result->Write(Block.data(), Got);
  }
  Result->SetPosition(0);
  return Result;
}

std::unique_ptr<TTesselMemoryStream> PopRemoteStream(TTesselRemoteParamsQueue& AQueue) {
  TTesselRemoteHeld<TTesselMemoryStream> Held = AQueue.PopBinary();
  // Release yields the stream only if the holder owns it; null with Held still set means it is
  // borrowed.
  std::unique_ptr<TTesselMemoryStream> Owned = Held.Release();
  if (Owned == nullptr && Held) {
    // A borrowed stream stays the queue's; the caller reads a copy.
    Owned = std::make_unique<TTesselMemoryStream>();
    Owned->Write(Held->Memory(), Held->GetSize());
  }
  // With no stream at all the caller gets an empty one, so the result is never null.
  if (Owned == nullptr) {
    Owned = std::make_unique<TTesselMemoryStream>();
  }
  // Writing the copy leaves the position at its end, and callers read from the start.
  Owned->SetPosition(0);
  return Owned;
}

namespace {

std::unique_ptr<TTesselDataChangeLog> NewLog() {
  auto Log = std::make_unique<TTesselDataChangeLog>();
  Log->SetOperationLimit(TTesselRemoteStorageChangeLogCache::LogOperationLimit);
  return Log;
}

// A log that is overfilled: what Add turns any log into.
const TTesselDataChangeLog& OverfilledLog() {
  // Built once, on first use, by loading a serialised form that consists of the flag alone. Add
  // takes it by const pointer, so one instance serves all sessions.
  static const std::unique_ptr<TTesselDataChangeLog> Log = [] {
    auto Result = std::make_unique<TTesselDataChangeLog>();
    TTesselMemoryStream Form;
    const std::uint8_t Overfilled = 1;
    Form.Write(&Overfilled, 1);
    Form.SetPosition(0);
    Result->LoadFromStream(Form);
    return Result;
  }();
  return *Log;
}

} // namespace

TTesselRemoteStorageChangeLogCache::~TTesselRemoteStorageChangeLogCache() = default;

// Replaces a log the session already has, so references handed out for the old one end here. The
// user name is kept for AddLogToOtherSessions, which has no session object for the receivers.
TTesselDataChangeLog&
TTesselRemoteStorageChangeLogCache::InitLog(const TTesselRemoteSession& Session) {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolChangeLogCache);
  TEntry& Slot = FHashMap[Session.ID()];
  Slot.UserName = Session.UserName();
  Slot.Log = NewLog();
  return *Slot.Log;
}

TTesselDataChangeLog&
TTesselRemoteStorageChangeLogCache::GetLog(const TTesselRemoteSession& Session) {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolChangeLogCache);
  const auto Found = FHashMap.find(Session.ID());
  if (Found != FHashMap.end()) {
    return *Found->second.Log;
  }
  // Enters the section a second time on the same thread. The reference returned outlives the guard
  // and lasts until InitLog or FreeLog for this session.
  return InitLog(Session);
}

bool TTesselRemoteStorageChangeLogCache::ExistsLog(const TTesselRemoteSession& Session) const {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolChangeLogCache);
  return FHashMap.find(Session.ID()) != FHashMap.end();
}

void TTesselRemoteStorageChangeLogCache::ClearLog(const TTesselRemoteSession& Session) {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolChangeLogCache);
  // A session without a log gets an empty one this way.
  GetLog(Session).Clear();
}

void TTesselRemoteStorageChangeLogCache::ClearLogFromAllSession() {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolChangeLogCache);
  for (auto& [ID, Entry] : FHashMap) {
    // The entries stay, so the sessions go on collecting later changes.
    Entry.Log->Clear();
  }
}

void TTesselRemoteStorageChangeLogCache::FreeLog(const TTesselRemoteSession& Session) {
  // Declared ahead of the guard, so it is destroyed after it: the log is freed with the section
  // already left.
  std::unique_ptr<TTesselDataChangeLog> Freed;
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolChangeLogCache);
  const auto Found = FHashMap.find(Session.ID());
  if (Found != FHashMap.end()) {
    Freed = std::move(Found->second.Log);
    FHashMap.erase(Found);
  }
}

void TTesselRemoteStorageChangeLogCache::AddLogToOtherSessions(
    const TTesselRemoteSession& Session, const TTesselDataChangeLog& ClientChangeLog,
    const std::function<bool(UStringView UserName)>& AWithheld) {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolChangeLogCache);
  for (auto& [ID, Entry] : FHashMap) {
    if (ID == Session.ID()) {
      continue;
    }
    // Called with the section held. Example: session 1 sends changes and the user of session 3 is
    // withheld: session 2 gets the changes, session 3 only the overfilled mark. An empty function
    // withholds from nobody.
    if (AWithheld && AWithheld(Entry.UserName)) {
      Entry.Log->Add(&OverfilledLog());
    } else {
      Entry.Log->Add(&ClientChangeLog);
    }
  }
}

void TTesselRemoteStorageChangeLogCache::MarkOtherSessionsOverfilled(
    const TTesselRemoteSession* Session) {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolChangeLogCache);
  for (auto& [ID, Entry] : FHashMap) {
    // A null session spares nobody: every log is marked.
    if (Session == nullptr || ID != Session->ID()) {
      Entry.Log->Add(&OverfilledLog());
    }
  }
}

bool TTesselRemoteStorageChangeLogCache::TakeLog(const TTesselRemoteSession& Session,
                                                 TStream& AStream, bool ACreate) {
  // The log's plain form is taken under the section, and compressed after
  // it: the other sessions' takes do not wait for zlib.
  TTesselMemoryStream Plain;
  {
    TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolChangeLogCache);
    const auto Found = FHashMap.find(Session.ID());
    TTesselDataChangeLog* Log = nullptr;
    if (Found != FHashMap.end()) {
      Log = Found->second.Log.get();
    } else if (ACreate) {
      Log = &InitLog(Session);
    } else {
      // Nothing has been written to AStream at this point.
      return false;
    }
    // Saved and emptied in one hold of the section: a change added by another session is either in
    // this form or waits for the next take, never lost or sent twice.
    Log->SaveToStream(Plain);
    Log->Clear();
  }
  try {
    const std::string_view Form(reinterpret_cast<const char*>(Plain.Memory()),
                                static_cast<std::size_t>(Plain.GetSize()));
    std::shared_ptr<const std::string> LastPlain;
    std::shared_ptr<const std::string> LastPacked;
    {
      std::lock_guard Guard(FPackedLock);
      LastPlain = FLastPlain;
      LastPacked = FLastPacked;
    }
    // Sessions that received the same changes often have equal forms. When three take theirs in
    // turn, the first compresses and the other two copy. All bytes are compared, so a different
    // log cannot match.
    if (LastPlain != nullptr && *LastPlain == Form) {
      // Set whenever LastPlain is, as the two are stored together below.
      AStream.WriteBuffer(LastPacked->data(), static_cast<std::int64_t>(LastPacked->size()));
    } else if (Plain.GetSize() > PackedLogKeptSize) {
      // Large forms are compressed straight into the caller's stream and not kept, which bounds
      // the memory held between calls.
      ZCompressBlock(Plain.Memory(), Plain.GetSize(), TTesselZCompressionStream::DefaultLevel,
                     AStream);
    } else {
      TTesselMemoryStream Packed;
      ZCompressBlock(Plain.Memory(), Plain.GetSize(), TTesselZCompressionStream::DefaultLevel,
                     Packed);
      auto Kept =
          std::make_shared<const std::string>(reinterpret_cast<const char*>(Packed.Memory()),
                                              static_cast<std::size_t>(Packed.GetSize()));
      AStream.WriteBuffer(Kept->data(), static_cast<std::int64_t>(Kept->size()));
      LastPlain = std::make_shared<const std::string>(Form);
      // The pair is swapped under one lock. The former strings end up in LastPlain and Kept, both
      // declared before the guard, so they are released after it.
      std::lock_guard Guard(FPackedLock);
      FLastPlain.swap(LastPlain);
      FLastPacked.swap(Kept);
    }
  } catch (...) {
    // What was taken is lost: the client must fetch the storage whole.
    TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolChangeLogCache);
    // Looked up again because the section was left in between, and FreeLog may have removed the
    // session.
    const auto Found = FHashMap.find(Session.ID());
    if (Found != FHashMap.end()) {
      Found->second.Log->Add(&OverfilledLog());
    }
    throw;
  }
  return true;
}

std::int32_t TTesselRemoteStorageChangeLogCache::Count() const {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolChangeLogCache);
  return static_cast<std::int32_t>(FHashMap.size());
}

} // namespace velora
