/*
 * Runs a TCP server on one accept thread plus a thread per client. Start binds and listens on the
 * caller's thread; the accept loop then takes each socket, asks the connection list for a place,
 * wraps the socket in a connection, lists it and starts its thread, which runs the server's work
 * event and closes the socket. An atomic work state decides between a connection beginning a
 * command and the listener closing it for a newcomer. Finished threads stay listed until the
 * accept loop or Stop joins them, and Stop ends the listener before the connections so that none
 * is added behind its back.
 */
#include "server/TesselTCPServer.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselLogs.h"
#include "platform/WinSockErrors.h"
#include "server/TesselRemoteLockOrder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velora {

namespace {

void LogEntry(TTesselLogEventType AType, UStringView AText) {
  LogManager().AddEntry(AType, AText, TCPServerLogNamespace);
}

// Lets AcceptOne skip building the text of a debug entry when this namespace is not logged.
bool LogActive() noexcept {
  return LogManager().IsEnabled(TCPServerLogNamespace);
}

// The foundation's own exceptions carry their text as a UString; for others the bytes of what()
// are read as UTF-8.
UString ExceptionMessage(const std::exception& E) {
  if (const auto* Own = dynamic_cast<const Exception*>(&E)) {
    return Own->Message();
  }
  return FromUtf8(E.what());
}

// The descriptor of a socket's handle is shut down under this lock and
// forgotten under it before the socket closes, so a shut-down never reaches a
// descriptor that was reused meanwhile. A leaf below the connection list.
std::mutex HandleLock;

// Accept failures caused by one peer or a passing shortage, after which the
// listener goes on.
bool IsPassingAcceptFailure(std::uint32_t ACode) noexcept {
  // A code not named here is rethrown by AcceptOne, which ends the accept loop and makes the
  // server inactive.
  return ACode == platform::WSAECONNABORTED || ACode == platform::WSAECONNRESET ||
         ACode == platform::WSAEWOULDBLOCK || ACode == platform::WSAEMFILE ||
         ACode == platform::WSAENOBUFS;
}

} // namespace

// --- Connection ---------------------------------------------------------------------------

TTesselTCPConnection::TTesselTCPConnection(TTesselCustomTCPServer& AServer,
                                           std::unique_ptr<TTesselTCPSocket> ASocket)
    : FServer(AServer), FSocket(std::move(ASocket)),
      FPeer(Format(u"%s:%d", {FSocket->RemoteHost(), FSocket->RemotePort()})),
      FAccepted(std::chrono::steady_clock::now()), FHandle(FSocket->Handle()) {
  // Independent of the server's NoDelay, which the listener applies to the listening socket. The
  // event below fires on the thread that constructs the connection, the listener's, before the
  // connection is listed; if it throws, AcceptOne logs that and goes on.
  FSocket->EnableNoDelay(true);
  FServer.DoCreateConnection(*this, *FSocket);
}

// Neither call touches the socket, so a thread blocked in a read can hold the join up. That is why
// the list shuts the sockets down before it destroys connections that still run.
TTesselTCPConnection::~TTesselTCPConnection() {
  Terminate();
  WaitFor();
}

void TTesselTCPConnection::ShutDown() noexcept {
  std::lock_guard Guard(HandleLock);
  const int Handle = FHandle.load();
  if (Handle != -1) {
    ::shutdown(Handle, SHUT_RDWR);
  }
}

std::uint32_t TTesselTCPConnection::SilentFor() const noexcept {
  {
    std::lock_guard Guard(HandleLock);
    const int Handle = FHandle.load();
    tcp_info Info{};
    socklen_t Length = sizeof(Info);
    // The kernel may fill in less of tcp_info than this build declares, so the field counts only
    // when the returned length covers it whole. A closed handle or a failed call falls through to
    // the time since the accept.
    if (Handle != -1 && ::getsockopt(Handle, IPPROTO_TCP, TCP_INFO, &Info, &Length) == 0 &&
        Length >= offsetof(tcp_info, tcpi_last_data_recv) + sizeof(Info.tcpi_last_data_recv)) {
      return Info.tcpi_last_data_recv;
    }
  }
  // Without the kernel's measure: since the accept.
  const auto Since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - FAccepted);
  // Clamped, not wrapped: after about 49.7 days the value stays at UINT32_MAX, so the longest
  // silence never turns into a short one.
  return static_cast<std::uint32_t>(std::min<std::int64_t>(Since.count(), UINT32_MAX));
}

// A failed exchange loads the current state into Expected. Waiting becomes working and gives true;
// already working, as before the first EndWork, gives true unchanged; closed gives false.
bool TTesselTCPConnection::BeginWork() noexcept {
  TWork Expected = TWork::wkWaiting;
  return FWork.compare_exchange_strong(Expected, TWork::wkWorking) || Expected == TWork::wkWorking;
}

// Changes only working to waiting, so a connection already closed for a newcomer stays closed.
void TTesselTCPConnection::EndWork() noexcept {
  TWork Expected = TWork::wkWorking;
  FWork.compare_exchange_strong(Expected, TWork::wkWaiting);
}

// Competes with BeginWork for the same waiting state, and the atomic exchange lets just one of
// them win: either the command runs or the connection closes, never both. Nothing leaves the
// closed state again.
bool TTesselTCPConnection::CloseForNewcomer() noexcept {
  TWork Expected = TWork::wkWaiting;
  if (!FWork.compare_exchange_strong(Expected, TWork::wkClosed)) {
    return false;
  }
  // The thread's read fails now; it ends and frees the socket itself.
  ShutDown();
  return true;
}

void TTesselTCPConnection::Execute() {
  try {
    FServer.DoExecute(*this, *FSocket);
  } catch (const std::exception& E) {
    try {
      FServer.DoException(*this, E);
    } catch (const std::exception& Inner) {
      LogEntry(TTesselLogEventType::letError,
               u"Connection exception handler failed: " + ExceptionMessage(Inner));
    }
  }
  try {
    // Fires after a failed DoExecute too, and while the socket still exists, so the handler can
    // use it.
    FServer.DoDestroyConnection(*this, *FSocket);
  } catch (const std::exception& E) {
    LogEntry(TTesselLogEventType::letError,
             u"Connection destroy handler failed: " + ExceptionMessage(E));
  }
  {
    std::lock_guard Guard(HandleLock);
    FHandle = -1;
    FSocket.reset(); // shuts the sending side down and closes
  }
  // Set last, because from here Reap may take the object. Its destructor joins the thread, so the
  // return from Execute still completes before the memory goes.
  FFinished = true;
}

// --- Connection list -------------------------------------------------------------------------

TTesselTCPConnectionList::~TTesselTCPConnectionList() {
  // The order matters: the flag asks the threads to end, the shut-down releases those blocked on
  // their sockets, and the joins run on a swapped-out vector without the lock, so an ending thread
  // that queries the list is not blocked by its joiner.
  TerminateAll();
  ShutDownAll();
  std::vector<std::unique_ptr<TTesselTCPConnection>> All;
  {
    TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolLeaf);
    All.swap(FList);
  }
  All.clear(); // each destructor joins its thread
}

TTesselTCPConnection&
TTesselTCPConnectionList::Add(std::unique_ptr<TTesselTCPConnection> AConnection) {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolLeaf);
  // The vector holds pointers, so the returned reference survives its growth; it ends when the
  // connection is reaped or the list is destroyed.
  FList.push_back(std::move(AConnection));
  return *FList.back();
}

void TTesselTCPConnectionList::TerminateAll() {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolLeaf);
  for (const auto& Connection : FList) {
    Connection->Terminate();
  }
}

void TTesselTCPConnectionList::ShutDownAll() {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolLeaf);
  for (const auto& Connection : FList) {
    if (!Connection->Finished()) {
      Connection->ShutDown();
    }
  }
}

// Polls every 10 ms and counts running connections, not listed ones, so nothing has to be reaped
// meanwhile. The count is tested before the deadline: with ATimeout 0 an idle list still gives
// true.
bool TTesselTCPConnectionList::WaitForAll(std::uint32_t ATimeout) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeout);
  while (Count() > 0) {
    if (ATimeout != INFINITE && std::chrono::steady_clock::now() >= Deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void TTesselTCPConnectionList::Reap() {
  std::vector<std::unique_ptr<TTesselTCPConnection>> Done;
  {
    TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolLeaf);
    for (auto It = FList.begin(); It != FList.end();) {
      if ((*It)->Finished()) {
        Done.push_back(std::move(*It));
        // Erasing in place keeps the order of arrival, on which MakeRoom relies for equal
        // silences.
        It = FList.erase(It);
      } else {
        ++It;
      }
    }
  }
  Done.clear(); // joins outside the lock
}

// AcceptOne calls this on the single listener thread, so a place found here is not taken by
// another accept before Add. Example: AMax 3, three running, two of them waiting with silences of
// 500 and 9000 ms: the 9000 one is tried first, and if it has just begun working, the 500 one is
// closed instead.
bool TTesselTCPConnectionList::MakeRoom(std::int32_t AMax,
                                        std::optional<TTesselTCPClosedConnection>& AClosed) {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolLeaf);
  std::int32_t Running = 0;
  for (const auto& Connection : FList) {
    // A connection closed for a newcomer stays listed until its thread ends. Counting it would
    // close a second one for the same place; leaving it out means that slightly more than AMax
    // threads can exist for a moment.
    Running += Connection->Finished() || Connection->ClosedForNewcomer() ? 0 : 1;
  }
  if (Running < AMax) {
    return true;
  }
  struct TCandidate {
    // Measured once per connection, before sorting: a silence read anew in each comparison could
    // change midway and break the ordering the sort needs.
    std::uint32_t SilentFor;
    TTesselTCPConnection* Connection;
  };
  std::vector<TCandidate> Candidates;
  for (const auto& Connection : FList) {
    if (!Connection->Finished() && Connection->WaitsForPeer()) {
      Candidates.push_back({Connection->SilentFor(), Connection.get()});
    }
  }
  // The list is in the order of arrival: of equal silences the oldest first.
  std::stable_sort(
      Candidates.begin(), Candidates.end(),
      [](const TCandidate& A, const TCandidate& B) { return A.SilentFor > B.SilentFor; });
  for (const TCandidate& Candidate : Candidates) {
    // One that began working since it was looked at stays.
    if (Candidate.Connection->CloseForNewcomer()) {
      AClosed = TTesselTCPClosedConnection{Candidate.Connection->Peer(), Candidate.SilentFor};
      return true;
    }
  }
  return false;
}

// Unlike MakeRoom, this includes connections closed for a newcomer whose threads have not ended,
// since WaitForAll must wait for them as well. The result can therefore briefly exceed
// MaxConnections.
std::int32_t TTesselTCPConnectionList::Count() const {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolLeaf);
  std::int32_t Result = 0;
  for (const auto& Connection : FList) {
    Result += Connection->Finished() ? 0 : 1;
  }
  return Result;
}

TTesselTCPConnection* TTesselTCPConnectionList::GetItem(std::int32_t AIndex) const {
  TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolLeaf);
  for (const auto& Connection : FList) {
    // The index drops only at running connections, because a finished one stops the condition
    // early. With finished, running, running, index 1 gives the third entry; a negative or too
    // large index gives nullptr.
    if (!Connection->Finished() && AIndex-- == 0) {
      return Connection.get();
    }
  }
  return nullptr;
}

// --- Listener --------------------------------------------------------------------------------

TTesselTCPListener::TTesselTCPListener(TTesselCustomTCPServer& AServer)
    : FServer(AServer), FSocket(std::make_unique<TTesselTCPSocket>()), FNoDelay(AServer.NoDelay()),
      FWaitTime(AServer.WaitTime()), FWakeHandle(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Settings are copied here and the server ignores changes to them while a listener exists, so
  // both keep the same values.
  FSocket->SetLocalHost(AServer.LocalHost());
  FSocket->SetLocalPort(AServer.LocalPort());
  FServer.DoCreateListener(*this, *FSocket);
}

TTesselTCPListener::~TTesselTCPListener() {
  Terminate();
  WaitFor();
  // Closed only after the join, as the thread polls this descriptor until it ends.
  if (FWakeHandle != -1) {
    ::close(FWakeHandle);
  }
}

void TTesselTCPListener::TerminatedSet() {
  if (FWakeHandle != -1) {
    const std::uint64_t One = 1;
    // The counter is never read back, so the descriptor stays readable and a Terminate that comes
    // before the poll is not missed. The result can be ignored: a non-blocking write finds no room
    // only when the counter is already high enough to wake the poll.
    [[maybe_unused]] const ssize_t Written = ::write(FWakeHandle, &One, sizeof(One));
  }
}

bool TTesselTCPListener::WaitForConnection() {
  // Without an eventfd, Terminate is noticed only when this wait ends, after up to FWaitTime ms.
  if (FWakeHandle == -1) {
    return FSocket->Poll(FWaitTime, TTesselSocketSelectMode::ssmRead);
  }
  pollfd Handles[2] = {{FSocket->Handle(), POLLIN, 0}, {FWakeHandle, POLLIN, 0}};
  int Result;
  do {
    // A signal restarts the wait with the full FWaitTime.
    Result = ::poll(Handles, 2, FWaitTime);
  } while (Result == -1 && errno == EINTR);
  if (Result == -1) {
    throw ETesselSocketError(platform::MapSocketErrno(errno));
  }
  // Error and hang-up count as a connection too, so that the accept that follows reports the
  // cause. A pending connection is left alone once Terminate was called.
  return !Terminated() && (Handles[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

void TTesselTCPListener::Open() {
  try {
    FSocket->CreateSocket();
    FSocket->EnableNoDelay(FNoDelay);
    FSocket->Bind();
    FSocket->Listen();
    FBoundPort = FSocket->LocalPort();
  } catch (...) {
    // The exception goes on to Start, which has not yet stored the listener, so the server stays
    // inactive and Start can be tried again.
    FSocket->CloseSocket();
    throw;
  }
}

void TTesselTCPListener::Execute() {
  try {
    while (!Terminated()) {
      if (WaitForConnection()) {
        AcceptOne();
      }
      // Runs after a timeout as well as after an accept, so with the default wait time finished
      // threads are joined about once a second even when no one connects.
      FServer.FConnections.Reap();
    }
  } catch (const std::exception& E) {
    // Set before the handler runs, so IsActive is already false for a handler that asks.
    FFailed = true;
    LogEntry(TTesselLogEventType::letError,
             Format(u"TCP listener on port %d ended: %s", {FBoundPort, ExceptionMessage(E)}));
    try {
      FServer.DoListenerException(*this, E);
    } catch (const std::exception& Inner) {
      LogEntry(TTesselLogEventType::letError,
               u"Listener exception handler failed: " + ExceptionMessage(Inner));
    }
  }
  try {
    // Fires on the listener thread after a normal end as well as after a failure, before the
    // listening socket closes.
    FServer.DoDestroyListener(*this, *FSocket);
  } catch (const std::exception& E) {
    LogEntry(TTesselLogEventType::letError,
             u"Listener destroy handler failed: " + ExceptionMessage(E));
  }
  try {
    FSocket->CloseSocket();
  } catch (const std::exception& E) {
    LogEntry(TTesselLogEventType::letError,
             u"Listening socket did not close: " + ExceptionMessage(E));
  }
}

void TTesselTCPListener::AcceptOne() {
  std::unique_ptr<TTesselTCPSocket> Accepted;
  try {
    Accepted = AcceptSocket();
  } catch (const ETesselSocketError& E) {
    if (!IsPassingAcceptFailure(E.ErrorCode())) {
      throw;
    }
    LogEntry(TTesselLogEventType::letWarning, u"Accept failed: " + E.Message());
    // When descriptors or buffers run out, the connection stays in the backlog and the next poll
    // returns at once. The pause keeps the loop from spinning until some are released.
    if (E.ErrorCode() == platform::WSAEMFILE || E.ErrorCode() == platform::WSAENOBUFS) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return;
  }
  // Taken now because the socket is moved into the connection below, while the later log entries
  // still need the address.
  const UString Peer = Format(u"%s:%d", {Accepted->RemoteHost(), Accepted->RemotePort()});
  std::optional<TTesselTCPClosedConnection> Closed;
  if (!FServer.FConnections.MakeRoom(FServer.MaxConnections(), Closed)) {
    LogEntry(TTesselLogEventType::letWarning,
             Format(u"Connection from %s refused: %d connections are open",
                    {Peer, FServer.MaxConnections()}));
    return; // the socket closes here
  }
  if (Closed) {
    LogEntry(TTesselLogEventType::letWarning,
             Format(u"Connection from %s closed to admit a new one: %d connections are open and "
                    u"it sent nothing for %d ms",
                    {Closed->Peer, FServer.MaxConnections(), Closed->SilentFor}));
  }
  try {
    std::unique_ptr<TTesselTCPConnection> Connection =
        FServer.CreateConnection(std::move(Accepted));
    Connection->SetPriority(TTesselThreadPriority::tpIdle);
    // Listed before it starts, so Stop and the connection limit see the thread from its first
    // moment.
    FServer.FConnections.Add(std::move(Connection)).Start();
  } catch (const std::exception& E) {
    // One connection that cannot be set up does not stop the listener.
    LogEntry(TTesselLogEventType::letError,
             Format(u"Connection from %s not started: %s", {Peer, ExceptionMessage(E)}));
  }
  if (LogActive()) {
    LogEntry(TTesselLogEventType::letDebugInfo, u"Connection accepted from " + Peer);
  }
}

// --- Server ----------------------------------------------------------------------------------

TTesselCustomTCPServer::TTesselCustomTCPServer() = default;

TTesselCustomTCPServer::~TTesselCustomTCPServer() {
  Stop();
}

void TTesselCustomTCPServer::Start() {
  if (IsActive()) {
    return;
  }
  if (FListener) {
    // An accept loop that failed: free it before a new start.
    FListener->Terminate();
    FListener->WaitFor();
    FListener.reset();
  }
  std::unique_ptr<TTesselTCPListener> Listener = CreateListener();
  Listener->Open();
  Listener->SetPriority(TTesselThreadPriority::tpIdle);
  Listener->Start();
  // Stored only once everything has succeeded; an exception before this frees the new listener and
  // leaves FListener empty.
  FListener = std::move(Listener);
}

// Must not be called from a connection's own event: that connection cannot finish while its thread
// waits here, and the second wait has no limit.
void TTesselCustomTCPServer::Stop() {
  if (FListener) {
    FListener->Terminate();
    FListener->WaitFor();
    FListener.reset();
  }
  FConnections.TerminateAll();
  if (!FConnections.WaitForAll(FShutdownGrace)) {
    LogEntry(TTesselLogEventType::letWarning,
             Format(u"%d connections still running after %d ms; their sockets are shut down",
                    {FConnections.Count(), FShutdownGrace}));
    FConnections.ShutDownAll();
    // Ends only when each handler has returned; the shut-down breaks off socket calls but not
    // other work a handler is doing.
    FConnections.WaitForAll(INFINITE);
  }
  FConnections.Reap();
}

bool TTesselCustomTCPServer::IsActive() const noexcept {
  return FListener != nullptr && !FListener->Failed();
}

std::uint16_t TTesselCustomTCPServer::ListenerPort() const noexcept {
  return FListener ? FListener->BoundPort() : 0;
}

void TTesselCustomTCPServer::SetLocalHost(UString Value) {
  // Tests for the listener object because the listener took its copy of the value when it was
  // built. MaxConnections has no such test: it is read at each accept, so a new limit applies from
  // the next connection.
  if (!FListener) {
    FLocalHost = std::move(Value);
  }
}

void TTesselCustomTCPServer::SetLocalPort(std::uint16_t Value) noexcept {
  if (!FListener) {
    FLocalPort = Value;
  }
}

void TTesselCustomTCPServer::SetNoDelay(bool Value) noexcept {
  if (!FListener) {
    FNoDelay = Value;
  }
}

void TTesselCustomTCPServer::SetWaitTime(std::int32_t Value) noexcept {
  if (!FListener) {
    FWaitTime = Value;
  }
}

std::unique_ptr<TTesselTCPConnection>
TTesselCustomTCPServer::CreateConnection(std::unique_ptr<TTesselTCPSocket> ASocket) {
  return std::make_unique<TTesselTCPConnection>(*this, std::move(ASocket));
}

std::unique_ptr<TTesselTCPListener> TTesselCustomTCPServer::CreateListener() {
  return std::make_unique<TTesselTCPListener>(*this);
}

// Called from the connection's constructor on the listener thread, so a slow handler delays
// further accepts.
void TTesselCustomTCPServer::DoCreateConnection(TTesselThread& Sender, TTesselTCPSocket& Socket) {
  if (FOnCreateConnection) {
    FOnCreateConnection(Sender, Socket);
  }
}

void TTesselCustomTCPServer::DoCreateListener(TTesselThread& Sender, TTesselTCPSocket& Socket) {
  if (FOnCreateListener) {
    FOnCreateListener(Sender, Socket);
  }
}

void TTesselCustomTCPServer::DoDestroyConnection(TTesselThread& Sender, TTesselTCPSocket& Socket) {
  if (FOnDestroyConnection) {
    FOnDestroyConnection(Sender, Socket);
  }
}

void TTesselCustomTCPServer::DoDestroyListener(TTesselThread& Sender, TTesselTCPSocket& Socket) {
  if (FOnDestroyListener) {
    FOnDestroyListener(Sender, Socket);
  }
}

// Runs on the connection's own thread, and its return ends the connection; with no event assigned,
// an accepted connection closes at once.
void TTesselCustomTCPServer::DoExecute(TTesselThread& Sender, TTesselTCPSocket& Socket) {
  if (FOnExecute) {
    FOnExecute(Sender, Socket);
  }
}

void TTesselCustomTCPServer::DoException(TTesselThread& Sender, const std::exception& E) {
  if (FOnException) {
    FOnException(Sender, E);
  }
}

// The error is already in the log when this runs, on the listener thread.
void TTesselCustomTCPServer::DoListenerException(TTesselThread& Sender, const std::exception& E) {
  if (FOnListenerException) {
    FOnListenerException(Sender, E);
  }
}

// Stops while the object is still whole; the base destructor's Stop then finds no listener and an
// empty list and returns without waiting.
TTesselTCPServer::~TTesselTCPServer() {
  Stop();
}

} // namespace velora
