// The remote server: its registry of services, the sessions and their manager,
// the call a service executes, the base class of the services, the manager of
// the users workspace, and the connection loop that speaks the protocol.
//
// Wire form of the connection loop (little-endian; String = LongInt count of
// UTF-16 code units, then the units; GUID = its 16 bytes):
//
//   command                payload                     replies
//   0 close                -                           none; the connection ends
//   1 login                String version, user, pw    0 GUID Boolean [profile], 1, 6, 7
//   2 logoff               GUID                        0 or 2
//   3 call                 GUID; after the reply 0     4, or 0 then (0 response, or 3)
//                          the request
//   4 keep-alive           GUID                        0 or 4
//   5 ping                 -                           0
//   6..255                 -                           none; the byte is skipped
//
// Sessions are shared: a command that names a session holds it (a use count
// kept under the manager's lock) until the command ends. A session in use is
// never expired or evicted; a logoff takes it out of the map at once (the
// services are told) and it lives on until the last command holding it ends.
// Idle times are measured on a steady clock that tests replace.
//
// Bounds on what a peer can make the server wait for: the rest of a command
// after its first byte must arrive within CommandTimeLimit (and a reply must
// be taken within it); a connection that sends no command for
// ConnectionIdleLimit is closed; a peer whose login was refused waits before
// its next login answer (FirstLoginDelay, doubling up to MaxLoginDelay). Over
// TCP the loop tells its connection while a command is executed or answered:
// at MaxConnections the TCP server closes a connection that is not, to admit
// a new one.
//
// Lock order (server/TesselRemoteLockOrder.h): the session manager's critical
// section first (the services' session hooks run inside it and take their own
// locks after it); the users workspace's locks are taken by the workspace
// manager outside it; the failed-login table is a leaf. The connection loop
// holds no lock of its own while it reads, writes or calls a service.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselContainers.h"
#include "foundation/TesselGuid.h"
#include "foundation/TesselPersistent.h"
#include "foundation/TesselSyncObjs.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselTimer.h"
#include "foundation/TesselUDPServer.h"
#include "server/TesselRemoteMessages.h"
#include "server/TesselRemoteWorkspaceOperations.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace velora {

// The namespace of the remote server's log entries.
inline constexpr char16_t RemoteLogNamespace[] = u"Tessel.System.Remoting";
// The protocol version the server of this release speaks.
inline constexpr char16_t RemoteProtocolVersion[] = u"6.0.173";

// A command's bytes did not arrive in time.
VELORA_DECLARE_EXCEPTION(ETesselRemoteTimeout, ETesselException);

enum class TTesselRemoteUserValidation : std::uint8_t { uvNone = 0, uvEvent = 1, uvWorkspace = 2 };

// Command bytes sent by a client.
enum class TTesselRemoteCommand : std::uint8_t {
  rcClose = 0,
  rcLogin = 1,
  rcLogoff = 2,
  rcCall = 3,
  rcKeepAlive = 4,
  rcPing = 5,
};

// Reply bytes sent by the server (5 is not used).
enum class TTesselRemoteReply : std::uint8_t {
  rrOk = 0,
  rrLoginFailed = 1,
  rrLogoffFailed = 2,
  rrServiceNotAvailable = 3,
  rrSessionNotAvailable = 4,
  rrClientTooOld = 6,
  rrServerTooOld = 7,
};

// The steady time of the server's idle measures.
class TTesselSteadyClock {
public:
  virtual ~TTesselSteadyClock() = default;
  virtual std::chrono::steady_clock::time_point Now() const = 0;
};
const TTesselSteadyClock& SystemSteadyClock();

// What an installation may set about the remote server.
struct TTesselRemoteServerSettings {
  std::int32_t MaxSessions = 100;
  std::int32_t SessionDuration = 120; // minutes
  std::int32_t MaxConnections = 256;
  std::uint32_t CommandTimeLimit = 60000;              // ms
  std::uint32_t ConnectionIdleLimit = 120 * 60 * 1000; // ms; INFINITE: none
  std::uint32_t FirstLoginDelay = 100;                 // ms
  std::uint32_t MaxLoginDelay = 2000;                  // ms
};

class TTesselRemoteServer;
class TTesselRemoteSessionManager;
class TTesselTCPConnection;

// --- Session ---------------------------------------------------------------------------------

class TTesselRemoteSession : public TTesselObject {
  VELORA_CLASS(TTesselRemoteSession, TTesselObject)
public:
  // Created and LastAccessed now. Logs "Session created".
  TTesselRemoteSession(const TGUID& AnID, UString AnUserName, UString APassword,
                       std::chrono::steady_clock::time_point ANow);
  // Logs "Session destroyed".
  ~TTesselRemoteSession() override;

  TDateTime Created() const noexcept { return FCreated; }
  const TGUID& ID() const noexcept { return FID; }
  // A command works with the session.
  bool InUse() const noexcept { return FUseCount.load() > 0; }
  std::int32_t UseCount() const noexcept { return FUseCount.load(); }
  // Local time of the creation or of the end of the last command that named it.
  TDateTime LastAccessed() const noexcept { return FLastAccessed.load(); }
  std::chrono::steady_clock::time_point LastAccessedTick() const noexcept {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(FLastAccessedTick.load()));
  }
  const UString& Password() const noexcept { return FPassword; }
  TTesselSynchronizedPropertyList& Properties() const noexcept { return *FProperties; }
  const UString& UserName() const noexcept { return FUserName; }
  // The braced GUID and the text, as the session's log entries read.
  UString LogText(UStringView AText) const;

private:
  friend class TTesselRemoteSessionManager;
  // Under the manager's lock.
  void BeginAccess() noexcept { ++FUseCount; }
  void EndAccess(std::chrono::steady_clock::time_point ANow) noexcept;

  TDateTime FCreated;
  TGUID FID;
  std::atomic<std::int32_t> FUseCount{0};
  std::atomic<TDateTime> FLastAccessed;
  std::atomic<std::chrono::steady_clock::rep> FLastAccessedTick;
  UString FPassword;
  std::unique_ptr<TTesselSynchronizedPropertyList> FProperties;
  UString FUserName;
};

using TTesselRemoteSessionPtr = std::shared_ptr<TTesselRemoteSession>;
using TTesselRemoteSessionMap = std::map<TGUID, TTesselRemoteSessionPtr>;
// Where the GUIDs of new sessions come from (random ones by default; fuzzing
// and seed writers want them foreseeable). Called inside the manager's lock.
using TTesselRemoteSessionIDSource = std::function<TGUID()>;

// --- Session manager -----------------------------------------------------------------------

class TTesselRemoteSessionManager {
public:
  static constexpr std::uint32_t ExpiryInterval = 10000;

  // The expiry timer runs from here on.
  explicit TTesselRemoteSessionManager(TTesselRemoteServer& AServer);
  // Stops the timer, then removes every session not in use.
  ~TTesselRemoteSessionManager();
  TTesselRemoteSessionManager(const TTesselRemoteSessionManager&) = delete;
  TTesselRemoteSessionManager& operator=(const TTesselRemoteSessionManager&) = delete;

  // For readers that walk the sessions: Lock enters the lock and gives the map,
  // Unlock leaves it.
  const TTesselRemoteSessionMap& Lock();
  void Unlock();

  // Evicts idle sessions while MaxSessions are there (the one with the
  // earliest last access first), then creates the session and tells the
  // services. A login always gets its session, even when none can be evicted.
  TTesselRemoteSessionPtr CreateSession(UString AnUserName, UString APassword);
  // The session with that GUID, marked in use, or nullptr. Every session found
  // must be given back by EndAccess.
  TTesselRemoteSessionPtr FindSession(const TGUID& AKey);
  // Stamps the last access and ends one use.
  void EndAccess(TTesselRemoteSession& ASession);
  // Tells the services, then takes the session out of the map (nothing when it
  // is no longer there). Commands holding it keep it alive.
  void RemoveSession(const TTesselRemoteSessionPtr& ASession);
  // Removes every idle session whose last access lies SessionDuration or more
  // minutes back.
  void RemoveExpiredSessions();
  // Removes every session not in use.
  void RemoveAllSessions();
  std::int32_t SessionCount() const;

  std::int32_t MaxSessions() const noexcept { return FMaxSessions.load(); }
  void SetMaxSessions(std::int32_t Value) noexcept { FMaxSessions = Value; }
  std::int32_t SessionDuration() const noexcept { return FSessionDuration.load(); }
  void SetSessionDuration(std::int32_t Value) noexcept { FSessionDuration = Value; }
  TTesselTimer& Timer() noexcept { return *FTimer; }
  // Set before the first session (empty: random GUIDs).
  void SetIDSource(TTesselRemoteSessionIDSource Value) { FIDSource = std::move(Value); }

private:
  // Under the lock.
  void Remove(TTesselRemoteSessionMap::iterator APosition);

  mutable TTesselCriticalSection FCriticalSection;
  std::atomic<std::int32_t> FMaxSessions{100};
  TTesselRemoteSessionMap FSessions;
  std::atomic<std::int32_t> FSessionDuration{120};
  std::unique_ptr<TTesselTimer> FTimer;
  TTesselRemoteServer& FServer;
  TTesselRemoteSessionIDSource FIDSource;
};

// Holds a session found for a command and gives it back at the end, in every case.
class TTesselRemoteSessionAccess {
public:
  TTesselRemoteSessionAccess(TTesselRemoteSessionManager& AManager,
                             TTesselRemoteSessionPtr ASession)
      : FManager(AManager), FSession(std::move(ASession)) {}
  ~TTesselRemoteSessionAccess() {
    if (FSession) {
      FManager.EndAccess(*FSession);
    }
  }
  TTesselRemoteSessionAccess(const TTesselRemoteSessionAccess&) = delete;
  TTesselRemoteSessionAccess& operator=(const TTesselRemoteSessionAccess&) = delete;

  const TTesselRemoteSessionPtr& Session() const noexcept { return FSession; }

private:
  TTesselRemoteSessionManager& FManager;
  TTesselRemoteSessionPtr FSession;
};

// --- Call and service ------------------------------------------------------------------------

class TTesselRemoteCall {
public:
  TTesselRemoteCall(TTesselRemoteSession& ASession, TTesselRemoteServer& AServer);
  TTesselRemoteCall(const TTesselRemoteCall&) = delete;
  TTesselRemoteCall& operator=(const TTesselRemoteCall&) = delete;

  TTesselRemoteRequest& Request() const noexcept { return *FRequest; }
  TTesselRemoteResponse& Response() const noexcept { return *FResponse; }
  TTesselRemoteServer& Server() const noexcept { return FServer; }
  TTesselRemoteSession& Session() const noexcept { return FSession; }

private:
  std::unique_ptr<TTesselRemoteRequest> FRequest;
  std::unique_ptr<TTesselRemoteResponse> FResponse;
  TTesselRemoteServer& FServer;
  TTesselRemoteSession& FSession;
};

// The base of the services. Initialize runs after the construction and
// Finalize before the destruction (both need the most-derived class), so a
// service is made by Create and freed by its pointer's deleter.
class TTesselRemoteService : public TTesselObject {
  VELORA_CLASS(TTesselRemoteService, TTesselObject)
public:
  struct TDeleter {
    void operator()(TTesselRemoteService* AService) const noexcept;
  };
  template <class T> using TPtr = std::unique_ptr<T, TDeleter>;

  template <class T, class... A> static TPtr<T> Create(A&&... AArgs) {
    TPtr<T> Result(new T(std::forward<A>(AArgs)...));
    Result->Initialize();
    return Result;
  }

  std::uint16_t ID() const noexcept { return FID; }

  virtual void Initialize() {}
  // On the thread of the session manager's caller, inside its lock.
  virtual void SessionCreated(TTesselRemoteSession& Session);
  virtual void Finalize() {}
  virtual void SessionDestroyed(TTesselRemoteSession& Session);
  // Runs the method Call.Request().ID() and fills Call.Response().
  virtual void Execute(TTesselRemoteCall& Call) = 0;

protected:
  explicit TTesselRemoteService(std::uint16_t AnID) : FID(AnID) {}

private:
  std::uint16_t FID;
};

// --- Users workspace --------------------------------------------------------------------------

// What the server needs of the users workspace. The implementation takes the
// workspace's own locks: its read lock to validate a user and build a
// profile, its write lock to process removed documents.
class TTesselRemoteWorkspaceProvider {
public:
  virtual ~TTesselRemoteWorkspaceProvider() = default;
  virtual bool ValidateUser(UStringView UserName, UStringView Password) = 0;
  // The user's profile (its properties travel at login), or nullptr.
  virtual std::unique_ptr<TTesselPersistent> CreateUserProfile(UStringView UserName) = 0;
  virtual void ProcessRemovedFiles() = 0;
  // The document entry of that GUID anywhere in the file space (removed and
  // disabled ones too).
  virtual TVELFoundDocument FindDocument(const TGUID& FileID) = 0;
};

class TTesselRemoteWorkspaceManager {
public:
  static constexpr std::uint32_t GCInterval = 600000;

  // The removal timer runs from here on.
  explicit TTesselRemoteWorkspaceManager(TTesselRemoteServer& AServer);
  // Stops the timer, then frees the workspace.
  ~TTesselRemoteWorkspaceManager();
  TTesselRemoteWorkspaceManager(const TTesselRemoteWorkspaceManager&) = delete;
  TTesselRemoteWorkspaceManager& operator=(const TTesselRemoteWorkspaceManager&) = delete;

  // The workspace behind the manager (none at first: nobody validates, nobody
  // has a profile).
  void SetWorkspace(std::shared_ptr<TTesselRemoteWorkspaceProvider> AWorkspace);
  std::shared_ptr<TTesselRemoteWorkspaceProvider> Workspace() const;

  bool ValidateUser(UStringView UserName, UStringView Password);
  std::unique_ptr<TTesselPersistent> CreateUserProfile(UStringView UserName);
  TVELFoundDocument FindDocument(const TGUID& FileID);
  // The removal pass of the timer.
  void GCTimerElapsed();
  TTesselTimer& GCTimer() noexcept { return *FGCTimer; }
  TTesselRemoteServer& Server() const noexcept { return FServer; }

private:
  std::unique_ptr<TTesselTimer> FGCTimer;
  TTesselRemoteServer& FServer;
  mutable std::mutex FWorkspaceLock; // a leaf: held only to copy the pointer
  std::shared_ptr<TTesselRemoteWorkspaceProvider> FWorkspace;
};

// --- Server ----------------------------------------------------------------------------------

using TTesselRemoteExceptionEvent =
    std::function<void(TTesselThread& Sender, const std::exception& E)>;
using TTesselRemoteValidateUserEvent = std::function<void(
    TTesselRemoteServer& Sender, UStringView UserName, UStringView Password, bool& Successfull)>;

class TTesselRemoteServer {
public:
  TTesselRemoteServer();
  // Frees the workspace manager, then the session manager; never the services.
  virtual ~TTesselRemoteServer();
  TTesselRemoteServer(const TTesselRemoteServer&) = delete;
  TTesselRemoteServer& operator=(const TTesselRemoteServer&) = delete;

  // The services are not owned. Set them up before connections arrive.
  // A service of a number already held replaces the one there.
  void AddService(TTesselRemoteService& AService);
  TTesselRemoteService* GetService(std::uint16_t AServiceID) const;
  bool ContainsService(std::uint16_t AServiceID) const;
  bool ContainsService(const TTesselRemoteService& AService) const;
  void RemoveService(const TTesselRemoteService& AService);
  void ClearServices();
  void ClearSessions();

  TTesselRemoteSessionManager& SessionManager() const noexcept { return *FSessionManager; }
  TTesselRemoteWorkspaceManager& WorkspaceManager() const noexcept { return *FWorkspaceManager; }

  TTesselRemoteUserValidation UserValidation() const noexcept { return FUserValidation; }
  void SetUserValidation(TTesselRemoteUserValidation Value) noexcept { FUserValidation = Value; }
  const UString& Version() const noexcept { return FVersion; }
  void SetVersion(UString Value) { FVersion = std::move(Value); }
  void SetOnException(TTesselRemoteExceptionEvent Value) { FOnException = std::move(Value); }
  void SetOnValidateUser(TTesselRemoteValidateUserEvent Value) {
    FOnValidateUser = std::move(Value);
  }

  // The bounds of the top of this file (and MaxSessions, SessionDuration).
  // Applied before connections arrive: the loops read them without a lock.
  void ApplySettings(const TTesselRemoteServerSettings& ASettings);
  const TTesselRemoteServerSettings& Settings() const noexcept { return FSettings; }
  // The clock of the idle measures; must outlive the server.
  void SetClock(const TTesselSteadyClock& AClock) noexcept { FClock = &AClock; }
  const TTesselSteadyClock& Clock() const noexcept { return *FClock.load(); }

  // Tell every service.
  virtual void DoSessionCreated(TTesselRemoteSession& Session);
  virtual void DoSessionDestroyed(TTesselRemoteSession& Session);
  // Calls OnException when assigned.
  virtual void DoException(TTesselThread& Sender, const std::exception& E);
  // By UserValidation: uvNone accepts everyone, uvEvent asks OnValidateUser
  // (accepted when unassigned), uvWorkspace the workspace manager.
  virtual bool ValidateUser(UStringView UserName, UStringView Password);

  // The connection loop for one connection: returns after the command 0, when
  // AThread is asked to end or when the connection stays without a command for
  // the idle limit; raises (after logging "Exception: %s") when anything
  // fails. APeer names the peer in the warnings of refused logins and keys
  // their delays.
  void HandleConnection(TTesselThread& AThread, TTesselReader& AReader, TTesselWriter& AWriter,
                        UStringView APeer = UStringView());

private:
  class TLoginDelays;

  // AConnection: the TCP connection of AThread, or nullptr over other transports.
  void HandleCommand(TTesselThread& AThread, TTesselTCPConnection* AConnection,
                     std::uint8_t ACommand, TTesselReader& AReader, TTesselWriter& AWriter,
                     UStringView APeer);
  void HandleLogin(TTesselThread& AThread, TTesselTCPConnection* AConnection,
                   TTesselReader& AReader, TTesselWriter& AWriter, UStringView APeer);
  void HandleCall(TTesselTCPConnection* AConnection, TTesselReader& AReader,
                  TTesselWriter& AWriter);

  std::map<std::uint16_t, TTesselRemoteService*> FServices;
  // Before the session manager, whose expiry timer reads it from its own
  // thread as soon as the manager exists.
  std::atomic<const TTesselSteadyClock*> FClock;
  std::unique_ptr<TTesselRemoteSessionManager> FSessionManager;
  TTesselRemoteUserValidation FUserValidation = TTesselRemoteUserValidation::uvWorkspace;
  UString FVersion;
  std::unique_ptr<TTesselRemoteWorkspaceManager> FWorkspaceManager;
  TTesselRemoteExceptionEvent FOnException;
  TTesselRemoteValidateUserEvent FOnValidateUser;
  TTesselRemoteServerSettings FSettings;
  std::unique_ptr<TLoginDelays> FLoginDelays;
};

} // namespace velora
