/*
 * Serves remote clients: a connection loop reads one command byte at a time and hands it to a
 * handler, which reads the rest of the command, acts and replies. Login creates a session, and
 * later commands name it by its GUID; a call finds the session, reads a request and runs the
 * service registered under the request's ID. Sessions live in a map behind the session manager's
 * lock, where a use count protects those in use from eviction and expiry. Timers remove expired
 * sessions and let the workspace process removed files. Scope objects hold the time limits and the
 * connection's working state, so an exception also undoes them.
 */
#include "server/TesselRemoteServer.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselSockets.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselUtils.h"
#include "platform/WinSockErrors.h"
#include "server/TesselRemoteLockOrder.h"
#include "server/TesselTCPServer.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace velora {

VELORA_IMPLEMENT_CLASS(TTesselRemoteSession, TTesselObject)
VELORA_IMPLEMENT_CLASS(TTesselRemoteService, TTesselObject)

namespace {

using TSteadyTime = std::chrono::steady_clock::time_point;

// The clock a new server starts with. It is steady, so setting the system time neither expires
// sessions early nor keeps them longer.
class TSystemSteadyClock final : public TTesselSteadyClock {
public:
  TSteadyTime Now() const override { return std::chrono::steady_clock::now(); }
};

// Asked before a debug text is built, so that formatting costs nothing while the namespace is off.
bool LogActive() noexcept {
  return LogManager().IsEnabled(RemoteLogNamespace);
}

void Log(UStringView AText, TTesselLogEventType AType = TTesselLogEventType::letDebugInfo) {
  LogManager().AddEntry(AType, AText, RemoteLogNamespace);
}

void LogFor(const TTesselRemoteSession& ASession, UStringView AText) {
  if (LogActive()) {
    Log(ASession.LogText(AText));
  }
}

UString ExceptionMessage(const std::exception& E) {
  // The library's own exceptions carry their message as a UString already; the text of others is
  // taken as UTF-8.
  if (const auto* Own = dynamic_cast<const Exception*>(&E)) {
    return Own->Message();
  }
  return FromUtf8(E.what());
}

void WriteReply(TTesselWriter& AWriter, TTesselRemoteReply AReply) {
  AWriter.WriteByte(static_cast<std::uint8_t>(AReply));
  // Without the flush the single byte could stay in the writer's buffer while the client waits for
  // it.
  AWriter.FlushBuffer();
}

// A reply of several values goes out in one write, so a connection without
// TCP_NODELAY does not hold its tail back for the peer's acknowledgement.
class TReplyBuffer {
public:
  TReplyBuffer() : FWriter(FStream, 4096) {}
  TTesselWriter& Writer() noexcept { return FWriter; }
  void SendTo(TTesselWriter& AWriter) {
    // The writer may still hold up to 4096 bytes of its own; they must reach FStream before its
    // memory and size are read, or the reply would lose its tail.
    FWriter.FlushBuffer();
    AWriter.WriteBytes(FStream.Memory(), FStream.GetSize());
    AWriter.FlushBuffer();
  }

private:
  // Declared before FWriter, which is constructed over it and must be destroyed first.
  TTesselMemoryStream FStream;
  TTesselStreamWriter FWriter;
};

// While it lives, the bytes of one command must arrive within the limit: the
// reader's progress handler watches the deadline, and a socket reader also
// gives up when no byte comes for that long.
class TCommandDeadline {
public:
  TCommandDeadline(TTesselReader& AReader, std::uint32_t ALimit)
      : FReader(AReader), FSaved(AReader.OnProgress()),
        FSocketReader(dynamic_cast<TTesselTCPSocketReader*>(&AReader)) {
    // One fixed point in time for the whole command, so bytes that trickle in do not extend it.
    // With a limit of 30000 ms and a byte every 10 s, the first progress call at or after 30 s
    // throws, however many bytes have come.
    const TSteadyTime Deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ALimit);
    FReader.SetOnProgress([Deadline, ALimit](TTesselObject*, std::int64_t, std::int64_t, bool&) {
      if (std::chrono::steady_clock::now() >= Deadline) {
        throw ETesselRemoteTimeout(Format(u"The command did not arrive within %d ms", {ALimit}));
      }
    });
    if (FSocketReader) {
      FSavedIdleLimit = FSocketReader->IdleLimit();
      FSocketReader->SetIdleLimit(ALimit);
    }
  }
  ~TCommandDeadline() { End(); }
  TCommandDeadline(const TCommandDeadline&) = delete;
  TCommandDeadline& operator=(const TCommandDeadline&) = delete;

  // Called as soon as the command is read, so that the limit does not reach into executing and
  // answering it. The destructor calls it again for the case that a read threw; FActive makes the
  // second call do nothing, so a handler set in the meantime is not overwritten.
  void End() {
    if (FActive) {
      FActive = false;
      FReader.SetOnProgress(FSaved);
      if (FSocketReader) {
        FSocketReader->SetIdleLimit(FSavedIdleLimit);
      }
    }
  }

private:
  TTesselReader& FReader;
  // The handler found at construction; End puts it back.
  TTesselStreamProgressEvent FSaved;
  // Null when the reader is not a TCP socket reader, such as one end of a memory pipe; then just
  // the progress handler applies.
  TTesselTCPSocketReader* FSocketReader;
  std::uint32_t FSavedIdleLimit = INFINITE;
  bool FActive = true;
};

// While it lives, a socket writer gives up on a peer that takes nothing for
// the limit.
class TWriterIdleLimit {
public:
  // For a writer that is not a TCP socket writer the cast gives null and the object does nothing.
  TWriterIdleLimit(TTesselWriter& AWriter, std::uint32_t ALimit)
      : FWriter(dynamic_cast<TTesselTCPSocketWriter*>(&AWriter)) {
    if (FWriter) {
      FSaved = FWriter->IdleLimit();
      FWriter->SetIdleLimit(ALimit);
    }
  }
  ~TWriterIdleLimit() {
    if (FWriter) {
      FWriter->SetIdleLimit(FSaved);
    }
  }
  TWriterIdleLimit(const TWriterIdleLimit&) = delete;
  TWriterIdleLimit& operator=(const TWriterIdleLimit&) = delete;

private:
  TTesselTCPSocketWriter* FWriter;
  std::uint32_t FSaved = INFINITE;
};

// While it lives the server works for the connection (executes or answers a
// command), so the TCP server does not close it to admit another. Raises when
// it has just been closed for one: the command is then not executed.
class TConnectionWork {
public:
  // Without a TCP connection there is nothing to mark. When BeginWork refuses, the constructor
  // throws and the destructor does not run, so EndWork is called only after a BeginWork that
  // succeeded.
  explicit TConnectionWork(TTesselTCPConnection* AConnection) : FConnection(AConnection) {
    if (FConnection != nullptr && !FConnection->BeginWork()) {
      throw ETesselSocketError(platform::WSAECONNABORTED);
    }
  }
  ~TConnectionWork() {
    if (FConnection != nullptr) {
      FConnection->EndWork();
    }
  }
  TConnectionWork(const TConnectionWork&) = delete;
  TConnectionWork& operator=(const TConnectionWork&) = delete;

private:
  TTesselTCPConnection* FConnection;
};

} // namespace

const TTesselSteadyClock& SystemSteadyClock() {
  // Built on first use, which the language makes thread-safe, and alive until the program ends, so
  // a server may keep its address.
  static const TSystemSteadyClock Clock;
  return Clock;
}

// --- Failed logins ------------------------------------------------------------------------

// Per peer, the delay its next login answer waits. Lock order: a leaf.
class TTesselRemoteServer::TLoginDelays {
public:
  // Peers remembered at most; the table forgets one when it is full.
  static constexpr std::size_t MaxPeers = 4096;

  // A peer without an entry has no refused login to wait for and gets 0.
  std::uint32_t Pending(UStringView APeer) {
    TTesselOrderedSectionGuard Guard(FLock, TTesselLockLevel::lolLeaf);
    const auto It = FDelays.find(UString(APeer));
    return It == FDelays.end() ? 0 : It->second;
  }
  void Failed(UStringView APeer, std::uint32_t AFirst, std::uint32_t AMax) {
    TTesselOrderedSectionGuard Guard(FLock, TTesselLockLevel::lolLeaf);
    const auto It = FDelays.find(UString(APeer));
    if (It != FDelays.end()) {
      // Each further refusal doubles the delay up to the maximum. With AFirst 500 and AMax 3000
      // the delays are 500, 1000, 2000, 3000 and then 3000 again.
      It->second = std::min(AMax, It->second * 2);
      return;
    }
    if (FDelays.size() >= MaxPeers) {
      // The map is sorted by peer, so the entry dropped is the first in that order, whatever its
      // age. A known peer has returned above and never pushes out another.
      FDelays.erase(FDelays.begin());
    }
    FDelays.emplace(UString(APeer), std::min(AFirst, AMax));
  }
  // Forgets the peer, so its next refusal starts again from the first delay.
  void Succeeded(UStringView APeer) {
    TTesselOrderedSectionGuard Guard(FLock, TTesselLockLevel::lolLeaf);
    FDelays.erase(UString(APeer));
  }

private:
  TTesselCriticalSection FLock;
  std::map<UString, std::uint32_t> FDelays;
};

// --- Session ---------------------------------------------------------------------------------

TTesselRemoteSession::TTesselRemoteSession(const TGUID& AnID, UString AnUserName, UString APassword,
                                           std::chrono::steady_clock::time_point ANow)
    : FCreated(Now()), FID(AnID), FLastAccessed(FCreated),
      FLastAccessedTick(ANow.time_since_epoch().count()), FPassword(std::move(APassword)),
      FProperties(std::make_unique<TTesselSynchronizedPropertyList>()),
      FUserName(std::move(AnUserName)) {
  LogFor(*this, u"Session created");
}

TTesselRemoteSession::~TTesselRemoteSession() {
  try {
    LogFor(*this, u"Session destroyed");
  } catch (...) {
    // A log entry that cannot be made does not keep the session alive.
  }
}

UString TTesselRemoteSession::LogText(UStringView AText) const {
  return Format(u"%s %s", {GUIDToString(FID), AText});
}

// Keeps two times: the wall clock time and the steady tick, which eviction and expiry compare. The
// count stops at 0, so a surplus call cannot make it negative. The manager calls this under its
// lock.
void TTesselRemoteSession::EndAccess(std::chrono::steady_clock::time_point ANow) noexcept {
  FLastAccessed = velora::Now();
  FLastAccessedTick = ANow.time_since_epoch().count();
  if (FUseCount > 0) {
    --FUseCount;
  }
}

// --- Session manager ---------------------------------------------------------------------------

TTesselRemoteSessionManager::TTesselRemoteSessionManager(TTesselRemoteServer& AServer)
    : FTimer(std::make_unique<TTesselTimer>()), FServer(AServer) {
  FTimer->SetSynchronized(false);
  FTimer->SetInterval(ExpiryInterval);
  FTimer->SetOnTimer([this](TTesselTimer&) { RemoveExpiredSessions(); });
  // Enabled last, when the interval and the handler are in place.
  FTimer->SetEnabled(true);
}

TTesselRemoteSessionManager::~TTesselRemoteSessionManager() {
  // The timer goes first, because its handler walks FSessions.
  FTimer->SetEnabled(false);
  FTimer.reset();
  // Removing sessions runs service code, which may throw, and an exception must not leave a
  // destructor.
  try {
    RemoveAllSessions();
  } catch (...) {
    ReportCleanupError("TTesselRemoteSessionManager");
  }
}

// Gives direct access to the map. The reference may be used only until Unlock, and each Lock needs
// its Unlock on the same thread, since both the section and the lock order record are held in
// between.
const TTesselRemoteSessionMap& TTesselRemoteSessionManager::Lock() {
  LockOrderAcquire(TTesselLockLevel::lolSessionManager, &FCriticalSection);
  FCriticalSection.Enter();
  return FSessions;
}

void TTesselRemoteSessionManager::Unlock() {
  FCriticalSection.Leave();
  LockOrderRelease(&FCriticalSection);
}

// The caller holds the lock. The services are told while the session is still in the map, and the
// local pointer keeps the object alive until after the erase, even if the map held the last
// reference.
void TTesselRemoteSessionManager::Remove(TTesselRemoteSessionMap::iterator APosition) {
  const TTesselRemoteSessionPtr Session = APosition->second;
  FServer.DoSessionDestroyed(*Session);
  FSessions.erase(APosition);
}

TTesselRemoteSessionPtr TTesselRemoteSessionManager::CreateSession(UString AnUserName,
                                                                   UString APassword) {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolSessionManager);
  // Makes room by removing the unused session with the oldest access, again and again until there
  // is a free place. With a maximum of 3 and ticks 100 (in use), 150 and 200, the one at 150 goes.
  // It is a loop because the maximum may have been lowered: with 5 unused sessions and a maximum
  // of 3, three go and the new one becomes the third.
  while (static_cast<std::int64_t>(FSessions.size()) >= FMaxSessions.load()) {
    auto Chosen = FSessions.end();
    for (auto It = FSessions.begin(); It != FSessions.end(); ++It) {
      if (!It->second->InUse() &&
          (Chosen == FSessions.end() ||
           It->second->LastAccessedTick() < Chosen->second->LastAccessedTick())) {
        Chosen = It;
      }
    }
    if (Chosen == FSessions.end()) {
      break; // every session is in use: the login still gets its own
    }
    Remove(Chosen);
  }
  TGUID ID;
  // A source that has been set replaces the system's GUIDs. NewGuid reports success with 0.
  if (FIDSource) {
    ID = FIDSource();
  } else if (NewGuid(ID) != 0) {
    throw ETesselException(u"No GUID could be made for a new session");
  }
  // On a taken key emplace would insert nothing, and the caller would receive a session that no
  // later command could find.
  if (FSessions.count(ID) != 0) {
    throw ETesselException(u"The GUID of a new session is taken");
  }
  auto Session = std::make_shared<TTesselRemoteSession>(
      ID, std::move(AnUserName), std::move(APassword), FServer.Clock().Now());
  FSessions.emplace(Session->ID(), Session);
  // Told after the insertion, so a service sees a session that is already in the map.
  FServer.DoSessionCreated(*Session);
  return Session;
}

TTesselRemoteSessionPtr TTesselRemoteSessionManager::FindSession(const TGUID& AKey) {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolSessionManager);
  const auto It = FSessions.find(AKey);
  if (It == FSessions.end()) {
    return nullptr;
  }
  // Marked as in use under the same lock as the lookup; otherwise eviction or expiry could remove
  // the session before the caller uses it. Each session returned here needs one EndAccess, or it
  // stays in use and is never evicted or expired.
  It->second->BeginAccess();
  return It->second;
}

void TTesselRemoteSessionManager::EndAccess(TTesselRemoteSession& ASession) {
  // Takes the lock because the eviction and expiry loops read the use count and the tick under it.
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolSessionManager);
  ASession.EndAccess(FServer.Clock().Now());
}

void TTesselRemoteSessionManager::RemoveSession(const TTesselRemoteSessionPtr& ASession) {
  if (!ASession) {
    return;
  }
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolSessionManager);
  const auto It = FSessions.find(ASession->ID());
  // The pointer is compared as well as the ID, so a different session under the same ID stays. Use
  // is not checked: a logoff removes the session that it has itself marked as in use.
  if (It != FSessions.end() && It->second == ASession) {
    Remove(It);
  }
}

void TTesselRemoteSessionManager::RemoveExpiredSessions() {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolSessionManager);
  // Read inside the lock, so that no access recorded while waiting for it is later than this time.
  const TSteadyTime Now = FServer.Clock().Now();
  const std::chrono::minutes Duration(FSessionDuration.load());
  for (auto It = FSessions.begin(); It != FSessions.end();) {
    // Taken before Remove, which invalidates It; iterators to other map entries stay valid.
    const auto Next = std::next(It);
    const TTesselRemoteSession& Session = *It->second;
    // The idle time is cut to whole minutes. With a duration of 10, a session idle for 9 min 59 s
    // counts as 9 and stays, and at 10 min it goes.
    if (!Session.InUse() && std::chrono::duration_cast<std::chrono::minutes>(
                                Now - Session.LastAccessedTick()) >= Duration) {
      Remove(It);
    }
    It = Next;
  }
}

// Despite the name, sessions in use stay; they go later by logoff, expiry or eviction.
void TTesselRemoteSessionManager::RemoveAllSessions() {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolSessionManager);
  for (auto It = FSessions.begin(); It != FSessions.end();) {
    const auto Next = std::next(It);
    if (!It->second->InUse()) {
      Remove(It);
    }
    It = Next;
  }
}

std::int32_t TTesselRemoteSessionManager::SessionCount() const {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolSessionManager);
  return static_cast<std::int32_t>(FSessions.size());
}

// --- Call and service --------------------------------------------------------------------------

TTesselRemoteCall::TTesselRemoteCall(TTesselRemoteSession& ASession, TTesselRemoteServer& AServer)
    : FRequest(std::make_unique<TTesselRemoteRequest>()),
      FResponse(std::make_unique<TTesselRemoteResponse>()), FServer(AServer), FSession(ASession) {}

void TTesselRemoteService::TDeleter::operator()(TTesselRemoteService* AService) const noexcept {
  if (AService == nullptr) {
    return;
  }
  try {
    // Finalize runs while the object is still complete, before any destructor. This operator is
    // noexcept, so an exception that escaped would end the program; it is reported instead, and
    // the delete still follows.
    AService->Finalize();
  } catch (...) {
    ReportCleanupError("TTesselRemoteService");
  }
  delete AService;
}

// Does nothing by default, for services that keep no data per session; the same holds for
// SessionDestroyed.
void TTesselRemoteService::SessionCreated(TTesselRemoteSession&) {}

void TTesselRemoteService::SessionDestroyed(TTesselRemoteSession&) {}

// --- Workspace manager ----------------------------------------------------------------------

TTesselRemoteWorkspaceManager::TTesselRemoteWorkspaceManager(TTesselRemoteServer& AServer)
    : FGCTimer(std::make_unique<TTesselTimer>()), FServer(AServer) {
  FGCTimer->SetSynchronized(false);
  FGCTimer->SetInterval(GCInterval);
  FGCTimer->SetOnTimer([this](TTesselTimer&) { GCTimerElapsed(); });
  // Enabled last, as in the session manager, so the first tick finds its handler.
  FGCTimer->SetEnabled(true);
}

TTesselRemoteWorkspaceManager::~TTesselRemoteWorkspaceManager() {
  FGCTimer->SetEnabled(false);
  FGCTimer.reset();
}

void TTesselRemoteWorkspaceManager::SetWorkspace(
    std::shared_ptr<TTesselRemoteWorkspaceProvider> AWorkspace) {
  std::lock_guard Guard(FWorkspaceLock);
  // Calls already running hold their own reference from Workspace(), so the replaced provider
  // lives until they are done.
  FWorkspace = std::move(AWorkspace);
}

// Hands out a reference of the caller's own. The provider is then called without FWorkspaceLock,
// so a slow call does not hold up SetWorkspace.
std::shared_ptr<TTesselRemoteWorkspaceProvider> TTesselRemoteWorkspaceManager::Workspace() const {
  std::lock_guard Guard(FWorkspaceLock);
  return FWorkspace;
}

bool TTesselRemoteWorkspaceManager::ValidateUser(UStringView UserName, UStringView Password) {
  const auto Current = Workspace();
  if (!Current) {
    // Without a workspace no user is known, so everyone is refused.
    return false;
  }
  TTesselLockLevelScope Level(TTesselLockLevel::lolUsersWorkspace, Current.get());
  return Current->ValidateUser(UserName, Password);
}

std::unique_ptr<TTesselPersistent>
TTesselRemoteWorkspaceManager::CreateUserProfile(UStringView UserName) {
  const auto Current = Workspace();
  if (!Current) {
    // A null profile is no error: the login succeeds and its answer says that there is none.
    return nullptr;
  }
  TTesselLockLevelScope Level(TTesselLockLevel::lolUsersWorkspace, Current.get());
  return Current->CreateUserProfile(UserName);
}

TVELFoundDocument TTesselRemoteWorkspaceManager::FindDocument(const TGUID& FileID) {
  const auto Current = Workspace();
  if (!Current) {
    return {};
  }
  TTesselLockLevelScope Level(TTesselLockLevel::lolUsersWorkspace, Current.get());
  return Current->FindDocument(FileID);
}

void TTesselRemoteWorkspaceManager::GCTimerElapsed() {
  const auto Current = Workspace();
  if (!Current) {
    // The timer also runs while no workspace is set; such a tick has nothing to do.
    return;
  }
  TTesselLockLevelScope Level(TTesselLockLevel::lolUsersWorkspace, Current.get());
  Current->ProcessRemovedFiles();
}

// --- Server ----------------------------------------------------------------------------------

TTesselRemoteServer::TTesselRemoteServer()
    : FClock(&SystemSteadyClock()),
      FSessionManager(std::make_unique<TTesselRemoteSessionManager>(*this)),
      FWorkspaceManager(std::make_unique<TTesselRemoteWorkspaceManager>(*this)),
      FLoginDelays(std::make_unique<TLoginDelays>()) {}

TTesselRemoteServer::~TTesselRemoteServer() {
  // The order matters. The managers' timers go while the server's members still exist, and the
  // session manager's destructor reports its sessions through DoSessionDestroyed, which walks
  // FServices, so the services are cleared last.
  FWorkspaceManager.reset();
  FSessionManager.reset();
  FServices.clear();
}

void TTesselRemoteServer::AddService(TTesselRemoteService& AService) {
  // Only the pointer is kept: the service must outlive its registration. A second service with the
  // same ID takes the place of the first. No lock guards FServices, so it may change only while no
  // connection or session timer uses it.
  FServices[AService.ID()] = &AService;
}

TTesselRemoteService* TTesselRemoteServer::GetService(std::uint16_t AServiceID) const {
  const auto It = FServices.find(AServiceID);
  return It == FServices.end() ? nullptr : It->second;
}

bool TTesselRemoteServer::ContainsService(std::uint16_t AServiceID) const {
  return FServices.count(AServiceID) != 0;
}

bool TTesselRemoteServer::ContainsService(const TTesselRemoteService& AService) const {
  return ContainsService(AService.ID());
}

void TTesselRemoteServer::RemoveService(const TTesselRemoteService& AService) {
  // Goes by ID and not by address, so whichever service is registered under that ID is removed.
  FServices.erase(AService.ID());
}

void TTesselRemoteServer::ClearServices() {
  FServices.clear();
}

void TTesselRemoteServer::ClearSessions() {
  FSessionManager->RemoveAllSessions();
}

void TTesselRemoteServer::ApplySettings(const TTesselRemoteServerSettings& ASettings) {
  // The handlers read their limits from this copy, while the session manager keeps its own two
  // values. A lower MaxSessions removes nothing at once; the next login makes the room.
  FSettings = ASettings;
  FSessionManager->SetMaxSessions(ASettings.MaxSessions);
  FSessionManager->SetSessionDuration(ASettings.SessionDuration);
}

// Runs under the session manager's lock, as does DoSessionDestroyed. A service that takes long in
// these calls holds up each session lookup, and with it calls, logoffs and logins.
void TTesselRemoteServer::DoSessionCreated(TTesselRemoteSession& Session) {
  for (const auto& [ID, Service] : FServices) {
    Service->SessionCreated(Session);
  }
}

void TTesselRemoteServer::DoSessionDestroyed(TTesselRemoteSession& Session) {
  for (const auto& [ID, Service] : FServices) {
    Service->SessionDestroyed(Session);
  }
}

void TTesselRemoteServer::DoException(TTesselThread& Sender, const std::exception& E) {
  if (FOnException) {
    FOnException(Sender, E);
  }
}

bool TTesselRemoteServer::ValidateUser(UStringView UserName, UStringView Password) {
  switch (FUserValidation) {
  case TTesselRemoteUserValidation::uvNone:
    return true;
  case TTesselRemoteUserValidation::uvEvent: {
    bool Result = true;
    if (FOnValidateUser) {
      FOnValidateUser(*this, UserName, Password, Result);
    }
    return Result;
  }
  case TTesselRemoteUserValidation::uvWorkspace:
    return FWorkspaceManager->ValidateUser(UserName, Password);
  }
  // Reached only by a value outside the enumeration, which is refused.
  return false;
}

void TTesselRemoteServer::HandleConnection(TTesselThread& AThread, TTesselReader& AReader,
                                           TTesselWriter& AWriter, UStringView APeer) {
  // Covers the whole connection, so one limit applies to the replies of all its commands.
  const TWriterIdleLimit WriterLimit(AWriter, FSettings.CommandTimeLimit);
  TSteadyTime LastCommand = Clock().Now();
  // Over TCP: from here on the connection says when a command is executed or
  // answered, and may be closed for a new one in between.
  TTesselTCPConnection* const Connection = dynamic_cast<TTesselTCPConnection*>(&AThread);
  if (Connection != nullptr) {
    Connection->EndWork();
  }
  try {
    while (!AThread.Terminated()) {
      // False means that the reader's time-out passed without data. The idle limit is looked at
      // only then, so it is as exact as that time-out: with a time-out of 30 s and a limit of 10
      // min, the connection ends at the first look at or after 10 min. INFINITE is tested on its
      // own, because as a number of milliseconds it would end the connection after some 49 days.
      if (!AReader.CanRead()) {
        if (FSettings.ConnectionIdleLimit != INFINITE &&
            Clock().Now() - LastCommand >=
                std::chrono::milliseconds(FSettings.ConnectionIdleLimit)) {
          if (LogActive()) {
            Log(Format(u"Connection closed after %d minutes without a command",
                       {FSettings.ConnectionIdleLimit / 60000}));
          }
          return;
        }
        continue;
      }
      if (AThread.Terminated()) {
        break; // asked to end while waiting: what arrived now is not begun
      }
      const std::uint8_t Command = AReader.ReadByte();
      HandleCommand(AThread, Connection, Command, AReader, AWriter, APeer);
      // Taken after the command is done, so the time a long call takes does not count as idle.
      LastCommand = Clock().Now();
    }
  } catch (const std::exception& E) {
    if (LogActive()) {
      Log(Format(u"Exception: %s", {ExceptionMessage(E)}));
    }
    // Logged and passed on: after a failed read or write the position in the stream is unknown, so
    // no further command can be read.
    throw;
  }
}

void TTesselRemoteServer::HandleCommand(TTesselThread& AThread, TTesselTCPConnection* AConnection,
                                        std::uint8_t ACommand, TTesselReader& AReader,
                                        TTesselWriter& AWriter, UStringView APeer) {
  switch (static_cast<TTesselRemoteCommand>(ACommand)) {
  case TTesselRemoteCommand::rcClose:
    // Sends no reply; the connection loop ends at its next check.
    AThread.Terminate();
    return;
  case TTesselRemoteCommand::rcLogin:
    HandleLogin(AThread, AConnection, AReader, AWriter, APeer);
    return;
  case TTesselRemoteCommand::rcLogoff: {
    TCommandDeadline Deadline(AReader, FSettings.CommandTimeLimit);
    const TGUID Key = AReader.ReadGuid();
    Deadline.End();
    // Begun after the key has arrived, so a connection still waiting for bytes can be closed for
    // another. If that has happened, this throws before the session is touched.
    const TConnectionWork Work(AConnection);
    const TTesselRemoteSessionAccess Access(*FSessionManager, FSessionManager->FindSession(Key));
    if (Access.Session()) {
      // Answered before the removal: if the write throws, the session stays and is left to expire.
      WriteReply(AWriter, TTesselRemoteReply::rrOk);
      LogFor(*Access.Session(), u"Logoff successfull");
      FSessionManager->RemoveSession(Access.Session());
    } else {
      WriteReply(AWriter, TTesselRemoteReply::rrLogoffFailed);
      if (LogActive()) {
        Log(u"Logoff not successfull");
      }
    }
    return;
  }
  case TTesselRemoteCommand::rcCall:
    HandleCall(AConnection, AReader, AWriter);
    return;
  case TTesselRemoteCommand::rcKeepAlive: {
    TCommandDeadline Deadline(AReader, FSettings.CommandTimeLimit);
    const TGUID Key = AReader.ReadGuid();
    Deadline.End();
    const TConnectionWork Work(AConnection);
    // The lookup is the whole effect. It marks the session as in use, and the end of that use
    // records a new access time, from which the expiry counts again.
    const TTesselRemoteSessionAccess Access(*FSessionManager, FSessionManager->FindSession(Key));
    if (Access.Session()) {
      WriteReply(AWriter, TTesselRemoteReply::rrOk);
      LogFor(*Access.Session(), u"KeepAlive successfull");
    } else {
      WriteReply(AWriter, TTesselRemoteReply::rrSessionNotAvailable);
      if (LogActive()) {
        Log(u"Session not available");
      }
    }
    return;
  }
  // Carries no key and needs no session, so it works before a login too.
  case TTesselRemoteCommand::rcPing: {
    const TConnectionWork Work(AConnection);
    WriteReply(AWriter, TTesselRemoteReply::rrOk);
    if (LogActive()) {
      Log(u"Ping successfull");
    }
    return;
  }
  }
  // Any other byte is skipped.
}

void TTesselRemoteServer::HandleLogin(TTesselThread& AThread, TTesselTCPConnection* AConnection,
                                      TTesselReader& AReader, TTesselWriter& AWriter,
                                      UStringView APeer) {
  TCommandDeadline Deadline(AReader, FSettings.CommandTimeLimit);
  // The three strings are read in the order they are sent, and all of them before any check, so
  // after a refusal the stream stands at the next command.
  const UString ClientVersion =
      ReadRemoteString(AReader, TTesselRemoteLimits::DefaultMaxStringLength);
  UString UserName = ReadRemoteString(AReader, TTesselRemoteLimits::DefaultMaxStringLength);
  UString Password = ReadRemoteString(AReader, TTesselRemoteLimits::DefaultMaxStringLength);
  Deadline.End();
  // The delay of a refused peer is part of the answer.
  const TConnectionWork Work(AConnection);

  // A peer whose login was refused waits before its next answer.
  const auto Wait =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(FLoginDelays->Pending(APeer));
  // Sleeps in steps of at most 50 ms to notice Terminate soon: a delay of 120 ms becomes 50, 50
  // and about 20. If the time passes between the two clock readings the step is negative, and
  // sleep_for returns at once.
  while (!AThread.Terminated() && std::chrono::steady_clock::now() < Wait) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(50), Wait - std::chrono::steady_clock::now()));
  }

  // Only equal versions go on. A negative result means that the client is the older one. Refusals
  // here leave the login delay as it is, since no password was checked.
  const int Comparison = CompareVersions(ClientVersion, FVersion);
  if (Comparison < 0) {
    WriteReply(AWriter, TTesselRemoteReply::rrClientTooOld);
    if (LogActive()) {
      Log(u"Client too old. Please update your client.");
    }
    return;
  }
  if (Comparison > 0) {
    WriteReply(AWriter, TTesselRemoteReply::rrServerTooOld);
    if (LogActive()) {
      Log(u"Server too old. Please update your server.");
    }
    return;
  }
  if (!ValidateUser(UserName, Password)) {
    // Recorded before the answer goes out, so a retry sent on receiving it already finds the
    // longer delay.
    FLoginDelays->Failed(APeer, FSettings.FirstLoginDelay, FSettings.MaxLoginDelay);
    // Logged before the answer, so whoever has the answer finds the warning.
    Log(Format(u"Login not successfull (user \"%s\", peer %s)", {UserName, APeer}),
        TTesselLogEventType::letWarning);
    WriteReply(AWriter, TTesselRemoteReply::rrLoginFailed);
    return;
  }
  FLoginDelays->Succeeded(APeer);
  // The name is copied because the profile needs it below; the password is not used again and is
  // moved. The pointer keeps the session object valid here even if another login evicts it, since
  // a new session is not marked as in use.
  const TTesselRemoteSessionPtr Session =
      FSessionManager->CreateSession(UserName, std::move(Password));
  // Collected first and sent at the end, so if making the profile throws, the client does not get
  // half an answer.
  TReplyBuffer Reply;
  Reply.Writer().WriteByte(static_cast<std::uint8_t>(TTesselRemoteReply::rrOk));
  Reply.Writer().WriteGuid(Session->ID());
  LogFor(*Session, u"Login successfull");
  const std::unique_ptr<TTesselPersistent> Profile = FWorkspaceManager->CreateUserProfile(UserName);
  if (Profile) {
    // The flag tells the client whether an object follows.
    Reply.Writer().WriteBoolean(true);
    Reply.Writer().WriteObjectProperties(Profile.get());
    LogFor(*Session, u"User profile available");
  } else {
    Reply.Writer().WriteBoolean(false);
    LogFor(*Session, u"User profile not available");
  }
  Reply.SendTo(AWriter);
}

void TTesselRemoteServer::HandleCall(TTesselTCPConnection* AConnection, TTesselReader& AReader,
                                     TTesselWriter& AWriter) {
  // One deadline covers both parts of a call, the key and the request, including the time the
  // first reply takes.
  TCommandDeadline Deadline(AReader, FSettings.CommandTimeLimit);
  const TGUID Key = AReader.ReadGuid();
  // An optional, so that it can end before the function does: it covers the lookup and the first
  // reply, but not the wait for the request.
  std::optional<TConnectionWork> Answering(std::in_place, AConnection);
  const TTesselRemoteSessionAccess Access(*FSessionManager, FSessionManager->FindSession(Key));
  if (!Access.Session()) {
    Deadline.End();
    WriteReply(AWriter, TTesselRemoteReply::rrSessionNotAvailable);
    if (LogActive()) {
      Log(u"Session not available");
    }
    return;
  }
  // Access holds the session until the function returns, so neither eviction nor expiry removes it
  // while the service runs.
  TTesselRemoteSession& Session = *Access.Session();
  // The first of two replies: it says that the session is there. The second, after the request,
  // carries the outcome.
  WriteReply(AWriter, TTesselRemoteReply::rrOk);
  Answering.reset(); // the request arrives as any command does
  const auto Call = std::make_unique<TTesselRemoteCall>(Session, *this);
  AReader.ReadObjectProperties(&Call->Request());
  Deadline.End();
  // Working again from here through the service and its answer.
  const TConnectionWork Work(AConnection);
  const TTesselRemoteRequest& Request = Call->Request();
  if (LogActive()) {
    Log(Session.LogText(Format(u"Request %d.%d with %d params",
                               {Request.ServiceID(), Request.ID(), Request.ParamsQueue().Size()})));
  }
  TTesselRemoteService* const Service = GetService(Request.ServiceID());
  if (Service == nullptr) {
    WriteReply(AWriter, TTesselRemoteReply::rrServiceNotAvailable);
    if (LogActive()) {
      Log(Session.LogText(Format(u"Service %d not available", {Request.ServiceID()})));
    }
    return;
  }
  // Runs without the session manager's lock, so other connections go on meanwhile. An exception
  // leaves before a second reply is built; HandleConnection logs it and passes it on, which ends
  // the loop.
  Service->Execute(*Call);
  const std::int32_t Count = Call->Response().ParamsQueue().Size();
  TReplyBuffer Reply;
  Reply.Writer().WriteByte(static_cast<std::uint8_t>(TTesselRemoteReply::rrOk));
  if (LogActive()) {
    Log(Session.LogText(Format(u"Response with %d params", {Count})));
  }
  Reply.Writer().WriteObjectProperties(&Call->Response());
  Reply.SendTo(AWriter);
}

} // namespace velora
