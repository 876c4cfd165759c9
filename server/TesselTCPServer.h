// A TCP server with one listener thread and one thread per connection.
//
// Start binds and listens on the caller's thread, so a port in use raises there
// (ETesselSocketError 10048) and the server stays inactive; then the listener
// thread accepts connections, each handed to a connection thread of its own.
// A connection is listed before its thread starts and leaves the list when its
// work ends; the list keeps the finished threads until they are joined (at the
// next accept or at Stop), so no thread frees itself. At most MaxConnections
// run at once. When one more arrives, the connection whose peer has sent
// nothing for the longest time is closed (and logged) to admit it, provided
// that its work says it waits for the peer (see BeginWork); when every one is
// working, the new connection is accepted, logged and closed at once. The
// listener never waits for a place.
//
// Stop ends the listener, asks every connection to end, waits ShutdownGrace ms
// for them, then shuts down the sockets of those still running (a peer that
// stopped in the middle of a command) and joins every thread.
//
// An accept loop that fails after the start logs the error, fires
// DoListenerException and ends; the server then reports itself inactive.
//
// Threads: the listener and the connections run at idle priority (the
// foundation's nice values). Lock order: the connection list's lock is a leaf
// (lolLeaf, server/TesselRemoteLockOrder.h); the events run outside it.
#pragma once

#include "foundation/TesselSockets.h"
#include "foundation/TesselSyncObjs.h"
#include "foundation/TesselUDPServer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velora {

// The namespace of the TCP server's log entries.
inline constexpr char16_t TCPServerLogNamespace[] = u"Tessel.System.TCPServer";

class TTesselCustomTCPServer;

using TTesselTCPServerEvent = std::function<void(TTesselThread& Sender, TTesselTCPSocket& Socket)>;
using TTesselTCPServerExceptionEvent =
    std::function<void(TTesselThread& Sender, const std::exception& E)>;

// One accepted connection and its thread.
class TTesselTCPConnection : public TTesselThread {
public:
  // Switches TCP_NODELAY on for the socket and fires DoCreateConnection.
  TTesselTCPConnection(TTesselCustomTCPServer& AServer, std::unique_ptr<TTesselTCPSocket> ASocket);
  ~TTesselTCPConnection() override;

  TTesselCustomTCPServer& Server() const noexcept { return FServer; }
  TTesselTCPSocket& Socket() const noexcept { return *FSocket; }
  // The peer's address and port, "127.0.0.1:50123".
  const UString& Peer() const noexcept { return FPeer; }
  // Execute has returned (the socket is closed then).
  bool Finished() const noexcept { return FFinished.load(); }
  // From any thread: shuts both directions of the socket down, so a read or
  // write in progress ends at once. The socket stays open until the thread ends.
  void ShutDown() noexcept;
  // From any thread: milliseconds since the peer last sent data, or since the
  // connection was set up when it has sent none (the kernel's measure, so
  // bytes not read yet count too).
  std::uint32_t SilentFor() const noexcept;

  // What the work on the connection's thread tells the connection limit. The
  // connection counts as working from its start until the first EndWork:
  // only one whose work says it waits for its peer (between two commands, or
  // while a command is still arriving) may be closed to admit a new one.
  // BeginWork is false when that has just happened: the work must not begin.
  bool BeginWork() noexcept;
  void EndWork() noexcept;
  // Its work says it waits for the peer: it may be closed for a new one.
  bool WaitsForPeer() const noexcept { return FWork.load() == TWork::wkWaiting; }
  // Closed to admit a new connection (it no longer counts towards the limit).
  bool ClosedForNewcomer() const noexcept { return FWork.load() == TWork::wkClosed; }

protected:
  // Runs DoExecute; an exception fires DoException. Then DoDestroyConnection,
  // and the socket is released.
  void Execute() override;

private:
  friend class TTesselTCPConnectionList;
  enum class TWork : std::uint8_t { wkWorking, wkWaiting, wkClosed };

  // Shuts the socket down when the connection waits for its peer, and keeps
  // its work from beginning; false when it is working.
  bool CloseForNewcomer() noexcept;

  TTesselCustomTCPServer& FServer;
  std::unique_ptr<TTesselTCPSocket> FSocket;
  const UString FPeer;
  const std::chrono::steady_clock::time_point FAccepted;
  // The handle, kept for ShutDown from other threads (-1 once closed).
  std::atomic<int> FHandle{-1};
  std::atomic<bool> FFinished{false};
  std::atomic<TWork> FWork{TWork::wkWorking};
};

// A connection closed to admit a new one.
struct TTesselTCPClosedConnection {
  UString Peer;
  std::uint32_t SilentFor = 0; // ms
};

// The server's connections. Owns the thread objects; a finished one stays
// until Reap joins and frees it.
class TTesselTCPConnectionList {
public:
  TTesselTCPConnectionList() = default;
  ~TTesselTCPConnectionList();
  TTesselTCPConnectionList(const TTesselTCPConnectionList&) = delete;
  TTesselTCPConnectionList& operator=(const TTesselTCPConnectionList&) = delete;

  // Lists the connection (before its thread starts) and returns it.
  TTesselTCPConnection& Add(std::unique_ptr<TTesselTCPConnection> AConnection);
  // Asks every listed thread to end.
  void TerminateAll();
  // Shuts down the sockets of the connections still running.
  void ShutDownAll();
  // Waits until no connection runs or ATimeout ms have passed (INFINITE: no
  // limit); true when none runs.
  bool WaitForAll(std::uint32_t ATimeout);
  // Joins and frees the finished connections.
  void Reap();
  // Whether one more connection may start beside those running, of which at
  // most AMax may run (those closed for a newcomer do not count). At the
  // limit it closes the waiting connection whose peer has sent nothing for
  // the longest time (of equal ones the oldest) and tells which in AClosed;
  // false when every connection is working.
  bool MakeRoom(std::int32_t AMax, std::optional<TTesselTCPClosedConnection>& AClosed);
  // The connections still running.
  std::int32_t Count() const;
  // The AIndex-th connection still running, or nullptr. It stays valid until
  // it finishes and the list reaps it.
  TTesselTCPConnection* GetItem(std::int32_t AIndex) const;

private:
  mutable TTesselCriticalSection FCriticalSection;
  std::vector<std::unique_ptr<TTesselTCPConnection>> FList;
};

// The listener thread. Open (on the starting thread) creates, binds and
// listens; the thread then accepts.
class TTesselTCPListener : public TTesselThread {
public:
  // Takes the server's LocalHost, LocalPort, NoDelay and WaitTime now; fires
  // DoCreateListener.
  explicit TTesselTCPListener(TTesselCustomTCPServer& AServer);
  ~TTesselTCPListener() override;

  // Creates the socket, sets TCP_NODELAY to NoDelay, binds and listens
  // (the system's largest backlog); raises ETesselSocketError on failure,
  // leaving no socket.
  void Open();
  TTesselCustomTCPServer& Server() const noexcept { return FServer; }
  TTesselTCPSocket& Socket() const noexcept { return *FSocket; }
  // The port the socket is bound to (the chosen one for port 0).
  std::uint16_t BoundPort() const noexcept { return FBoundPort; }
  // The accept loop ended by an error.
  bool Failed() const noexcept { return FFailed.load(); }

protected:
  void Execute() override;
  // Wakes the wait for a connection.
  void TerminatedSet() override;
  // Takes the next connection from the listening socket. A seam: a class
  // that overrides it sees every accept (tests make it fail).
  virtual std::unique_ptr<TTesselTCPSocket> AcceptSocket() { return FSocket->Accept(); }

private:
  // Waits up to FWaitTime ms for a connection or Terminate; true for a connection.
  bool WaitForConnection();
  void AcceptOne();

  TTesselCustomTCPServer& FServer;
  std::unique_ptr<TTesselTCPSocket> FSocket;
  bool FNoDelay;
  std::int32_t FWaitTime;
  std::uint16_t FBoundPort = 0;
  std::atomic<bool> FFailed{false};
  int FWakeHandle = -1; // eventfd that Terminate signals
};

class TTesselCustomTCPServer {
public:
  static constexpr std::int32_t DefaultMaxConnections = 256;
  static constexpr std::uint32_t DefaultShutdownGrace = 2000;

  TTesselCustomTCPServer();
  // Stops. A class that overrides the firers stops in its own destructor.
  virtual ~TTesselCustomTCPServer();
  TTesselCustomTCPServer(const TTesselCustomTCPServer&) = delete;
  TTesselCustomTCPServer& operator=(const TTesselCustomTCPServer&) = delete;

  // Nothing when active. Binds and listens, then starts the listener at idle
  // priority; a failure raises and leaves the server inactive.
  void Start();
  // Nothing when inactive (but connections still running are ended as below).
  // Ends the listener, then the connections (see the top of this file).
  void Stop();
  // A listener exists and its accept loop has not failed.
  bool IsActive() const noexcept;
  // The port the running listener is bound to; 0 when inactive.
  std::uint16_t ListenerPort() const noexcept;

  // Set while inactive; changes of an active server are ignored.
  const UString& LocalHost() const noexcept { return FLocalHost; }
  void SetLocalHost(UString Value);
  std::uint16_t LocalPort() const noexcept { return FLocalPort; }
  void SetLocalPort(std::uint16_t Value) noexcept;
  bool NoDelay() const noexcept { return FNoDelay; }
  void SetNoDelay(bool Value) noexcept;
  std::int32_t WaitTime() const noexcept { return FWaitTime; }
  void SetWaitTime(std::int32_t Value) noexcept;
  std::int32_t MaxConnections() const noexcept { return FMaxConnections; }
  void SetMaxConnections(std::int32_t Value) noexcept { FMaxConnections = Value; }
  std::uint32_t ShutdownGrace() const noexcept { return FShutdownGrace; }
  void SetShutdownGrace(std::uint32_t Value) noexcept { FShutdownGrace = Value; }

  TTesselTCPConnectionList& Connections() noexcept { return FConnections; }
  std::int32_t ConnectionCount() const { return FConnections.Count(); }

protected:
  friend class TTesselTCPConnection;
  friend class TTesselTCPListener;

  virtual std::unique_ptr<TTesselTCPConnection>
  CreateConnection(std::unique_ptr<TTesselTCPSocket> ASocket);
  virtual std::unique_ptr<TTesselTCPListener> CreateListener();
  // Each calls its event when it is assigned.
  virtual void DoCreateConnection(TTesselThread& Sender, TTesselTCPSocket& Socket);
  virtual void DoCreateListener(TTesselThread& Sender, TTesselTCPSocket& Socket);
  virtual void DoDestroyConnection(TTesselThread& Sender, TTesselTCPSocket& Socket);
  virtual void DoDestroyListener(TTesselThread& Sender, TTesselTCPSocket& Socket);
  virtual void DoExecute(TTesselThread& Sender, TTesselTCPSocket& Socket);
  virtual void DoException(TTesselThread& Sender, const std::exception& E);
  virtual void DoListenerException(TTesselThread& Sender, const std::exception& E);

  TTesselTCPServerEvent FOnCreateConnection;
  TTesselTCPServerEvent FOnCreateListener;
  TTesselTCPServerEvent FOnDestroyConnection;
  TTesselTCPServerEvent FOnDestroyListener;
  TTesselTCPServerEvent FOnExecute;
  TTesselTCPServerExceptionEvent FOnException;
  TTesselTCPServerExceptionEvent FOnListenerException;

private:
  TTesselTCPConnectionList FConnections;
  std::unique_ptr<TTesselTCPListener> FListener;
  UString FLocalHost = u"0.0.0.0";
  std::uint16_t FLocalPort = 0;
  bool FNoDelay = false;
  std::int32_t FWaitTime = 1000;
  std::int32_t FMaxConnections = DefaultMaxConnections;
  std::uint32_t FShutdownGrace = DefaultShutdownGrace;
};

// The TCP server with its events published. Set them while it is stopped.
class TTesselTCPServer : public TTesselCustomTCPServer {
public:
  ~TTesselTCPServer() override;

  void SetOnCreateConnection(TTesselTCPServerEvent Value) {
    FOnCreateConnection = std::move(Value);
  }
  void SetOnCreateListener(TTesselTCPServerEvent Value) { FOnCreateListener = std::move(Value); }
  void SetOnDestroyConnection(TTesselTCPServerEvent Value) {
    FOnDestroyConnection = std::move(Value);
  }
  void SetOnDestroyListener(TTesselTCPServerEvent Value) { FOnDestroyListener = std::move(Value); }
  void SetOnExecute(TTesselTCPServerEvent Value) { FOnExecute = std::move(Value); }
  void SetOnException(TTesselTCPServerExceptionEvent Value) { FOnException = std::move(Value); }
  void SetOnListenerException(TTesselTCPServerExceptionEvent Value) {
    FOnListenerException = std::move(Value);
  }
};

} // namespace velora
