// A small UDP server and the discovery responder built on it.
//
// The server runs one listener thread that receives the datagrams of a local
// address and port and hands each to its read event. The responder answers the
// discovery requests by which desktop clients find a server on the local
// network: a request names the kind of server looked for and the UDP port on
// which the client waits; every responder of that name answers with its host
// name, host address and the TCP port of its service.
//
// Everything from the network is outside input: one datagram, however it is
// made, never stops the listener (it is logged and skipped); only a failed bind
// does, and Start reports that.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselSockets.h"
#include "foundation/TesselTimer.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velora {

// --- Thread ------------------------------------------------------------------------------

// A thread object: created suspended, started once, asked to end by Terminate
// (Execute watches Terminated), waited for by WaitFor. A class that derives
// from it stops the thread in its own destructor, before its members go.
class TTesselThread {
public:
  TTesselThread() = default;
  // Terminates and waits for a thread still running.
  virtual ~TTesselThread();
  TTesselThread(const TTesselThread&) = delete;
  TTesselThread& operator=(const TTesselThread&) = delete;

  // Runs Execute on a thread of its own; a second call does nothing.
  void Start();
  void Terminate();
  // Waits until Execute has returned (at once when the thread never started).
  void WaitFor();

  bool Terminated() const noexcept { return FTerminated.load(); }
  // Started and Execute not yet returned.
  bool Running() const noexcept { return FRunning.load(); }
  TTesselThreadPriority Priority() const noexcept { return FPriority; }
  // Takes effect at Start.
  void SetPriority(TTesselThreadPriority Value) noexcept { FPriority = Value; }
  // Whether the calling thread is this thread.
  bool IsCurrentThread() const noexcept;
  // The exception that left Execute, if one did.
  std::exception_ptr FatalException() const noexcept { return FFatalException; }

protected:
  virtual void Execute() = 0;
  // Called by Terminate, on the terminating thread: wakes a wait of Execute.
  virtual void TerminatedSet() {}

private:
  void Run();

  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FRunning{false};
  bool FStarted = false;
  TTesselThreadPriority FPriority = TTesselThreadPriority::tpNormal;
  std::exception_ptr FFatalException; // written by the thread before it ends
  std::thread FThread;
};

// --- UDP server ----------------------------------------------------------------------------

// One received datagram: the bytes (the stream's size is the datagram's length)
// and the sender.
class TTesselUDPPacket {
public:
  // A buffer of ACapacity bytes (0 for a capacity below 0); empty peer.
  explicit TTesselUDPPacket(std::int32_t ACapacity);
  TTesselUDPPacket(const TTesselUDPPacket&) = delete;
  TTesselUDPPacket& operator=(const TTesselUDPPacket&) = delete;

  TTesselMemoryStream& Buffer() noexcept { return FBuffer; }
  std::int32_t Capacity() const noexcept { return FCapacity; }
  const UString& PeerHost() const noexcept { return FPeerHost; }
  void SetPeerHost(UString Value) { FPeerHost = std::move(Value); }
  std::uint16_t PeerPort() const noexcept { return FPeerPort; }
  void SetPeerPort(std::uint16_t Value) noexcept { FPeerPort = Value; }

private:
  std::int32_t FCapacity;
  TTesselMemoryStream FBuffer;
  UString FPeerHost;
  std::uint16_t FPeerPort = 0;
};

using TTesselUDPReadEvent = std::function<void(TTesselThread& Sender, TTesselUDPPacket& Packet)>;
using TTesselUDPExceptionEvent =
    std::function<void(TTesselThread& Sender, const std::exception& E)>;

class TTesselCustomUDPServer;

// The listener thread of a started server. It listens on every local address
// (a socket bound to one unicast address would see no broadcasts) and, when
// the server names an address, keeps only the datagrams sent to that address
// or to its broadcast addresses.
class TTesselUDPListener : public TTesselThread {
public:
  // Takes the server's buffer size, local address and port and wait time now.
  explicit TTesselUDPListener(TTesselCustomUDPServer& AServer);
  ~TTesselUDPListener() override;

  // Creates and binds the socket; raises ETesselSocketError when the address
  // cannot be had (10048 when another socket has the port, 10049 when the
  // address is none of this machine's). Called before Start.
  void Open();
  // The port bound by Open; 0 before.
  std::uint16_t BoundPort() const noexcept { return FBoundPort; }
  TTesselUDPPacket& Packet() noexcept { return *FPacket; }
  std::int32_t WaitTime() const noexcept { return FWaitTime; }

protected:
  void Execute() override;
  void TerminatedSet() override;

private:
  // Waits up to ATimeout ms for a datagram or Terminate; true when one is there.
  bool WaitForDatagram(std::int32_t ATimeout);
  void ReceiveOne();
  bool Accepts(const TTesselIPAddress& ADestination) const;
  void Report(const std::exception& E) noexcept;

  TTesselCustomUDPServer& FServer;
  std::unique_ptr<TTesselUDPPacket> FPacket;
  std::unique_ptr<TTesselUDPSocket> FSocket;
  const UString FLocalHost;
  const std::int32_t FLocalPort;
  const std::int32_t FWaitTime;
  std::uint16_t FBoundPort = 0;
  // The address the server names (none: every datagram is kept) and the
  // broadcast addresses that reach it.
  bool FFiltered = false;
  std::vector<TTesselIPAddress> FAccepted;
  int FWakeHandle = -1; // eventfd that Terminate signals
};

class TTesselCustomUDPServer {
public:
  // An empty local address (every address of the machine) and port 0.
  TTesselCustomUDPServer();
  TTesselCustomUDPServer(UString ALocalHost, std::int32_t ALocalPort);
  // Stops. A class that overrides DoRead or DoException stops in its own destructor.
  virtual ~TTesselCustomUDPServer();
  TTesselCustomUDPServer(const TTesselCustomUDPServer&) = delete;
  TTesselCustomUDPServer& operator=(const TTesselCustomUDPServer&) = delete;

  // Nothing when active; else binds a new listener and starts it at idle
  // priority. A bind failure raises ETesselSocketError and leaves the server
  // inactive.
  void Start();
  // Nothing when no listener exists; else ends it and waits for its thread (at
  // most the time of a read handler that is running).
  void Stop();
  // The listener thread is running.
  bool IsActive() const noexcept;
  // The port the running listener is bound to (the chosen one for port 0); 0
  // when there is none.
  std::uint16_t ListenerPort() const noexcept;

  // The properties reach the listeners started afterwards.
  std::int32_t BufferSize() const noexcept { return FBufferSize; }
  void SetBufferSize(std::int32_t Value) noexcept { FBufferSize = Value; }
  // Empty or "0.0.0.0": every address of the machine.
  const UString& LocalHost() const noexcept { return FLocalHost; }
  void SetLocalHost(UString Value) { FLocalHost = std::move(Value); }
  std::int32_t LocalPort() const noexcept { return FLocalPort; }
  void SetLocalPort(std::int32_t Value) noexcept { FLocalPort = Value; }
  // How long the listener waits for a datagram before it looks for Stop again.
  std::int32_t WaitTime() const noexcept { return FWaitTime; }
  void SetWaitTime(std::int32_t Value) noexcept { FWaitTime = Value; }

protected:
  friend class TTesselUDPListener;
  virtual std::unique_ptr<TTesselUDPListener> CreateListener();
  // Calls OnException when assigned; else logs the exception as an error.
  virtual void DoException(TTesselThread& Sender, const std::exception& E);
  // Calls OnRead when assigned.
  virtual void DoRead(TTesselThread& Sender, TTesselUDPPacket& Packet);

  // The handlers run on the listener thread; set them while the server is stopped.
  const TTesselUDPReadEvent& OnRead() const noexcept { return FOnRead; }
  void SetOnRead(TTesselUDPReadEvent Value) { FOnRead = std::move(Value); }
  const TTesselUDPExceptionEvent& OnException() const noexcept { return FOnException; }
  void SetOnException(TTesselUDPExceptionEvent Value) { FOnException = std::move(Value); }

private:
  std::int32_t FBufferSize = 8192;
  std::unique_ptr<TTesselUDPListener> FListener;
  UString FLocalHost;
  std::int32_t FLocalPort = 0;
  std::int32_t FWaitTime = 1000;
  TTesselUDPExceptionEvent FOnException;
  TTesselUDPReadEvent FOnRead;
};

class TTesselUDPServer : public TTesselCustomUDPServer {
public:
  using TTesselCustomUDPServer::OnException;
  using TTesselCustomUDPServer::OnRead;
  using TTesselCustomUDPServer::SetOnException;
  using TTesselCustomUDPServer::SetOnRead;
  using TTesselCustomUDPServer::TTesselCustomUDPServer;
};

// --- Discovery -------------------------------------------------------------------------------

inline constexpr char DiscoveryRequestSignature[] = "Tessel.AutoDiscovery.Request";
inline constexpr char DiscoveryResponseSignature[] = "Tessel.AutoDiscovery.Response";
// The longest discovery ID a request may name, in UTF-16 code units.
inline constexpr std::int32_t MaxDiscoveryIDLength = 256;

// What a responder announces. Read by the listener thread while the owner may
// change it, so every access takes the object's lock.
class TTesselAutoDiscoveryInfo {
public:
  // This machine's host name and MachineHostAddress(); port 0, no information.
  TTesselAutoDiscoveryInfo();

  // This machine's first IPv4 address that is not loopback, as it is now (the
  // host name alone can resolve to a loopback address that no client reaches);
  // the host name's address, or loopback, when there is none.
  static UString MachineHostAddress();

  UString HostName() const;
  void SetHostName(UString Value);
  UString HostAddress() const;
  void SetHostAddress(UString Value);
  UString HostInfo() const;
  void SetHostInfo(UString Value);
  std::uint16_t HostPort() const;
  void SetHostPort(std::uint16_t Value);

private:
  mutable std::mutex FLock; // leaf
  UString FHostName;
  UString FHostAddress;
  UString FHostInfo;
  std::uint16_t FHostPort = 0;
};

namespace detail {
// Replies per source address: a bucket of AllowedBurst replies per source that
// refills at AllowedPerSecond, so that requests with a forged source cannot
// turn the responder into a flood of some third host. At most MaxSources
// sources are tracked; when they are all busy, new sources wait.
class TReplyRateLimiter {
public:
  static constexpr std::int64_t AllowedPerSecond = 10;
  static constexpr std::int64_t AllowedBurst = 10;
  static constexpr std::size_t MaxSources = 1024;

  // Whether a reply to ASource may go out at ANow (ms of a steady clock); counts it.
  bool Allow(std::uint32_t ASource, std::int64_t ANow);

private:
  struct TBucket {
    std::int64_t Tokens; // thousandths of a reply
    std::int64_t Last;
  };
  static std::int64_t Refilled(const TBucket& ABucket, std::int64_t ANow);

  std::mutex FLock; // leaf
  std::unordered_map<std::uint32_t, TBucket> FBuckets;
};
} // namespace detail

class TTesselAutoDiscoveryListener;
using TTesselOnIncomingDiscoveryPacket = std::function<void(TTesselAutoDiscoveryListener& Sender)>;

class TTesselAutoDiscoveryListener {
public:
  // A responder for ADiscoveryID on a stopped UDP server of its own.
  explicit TTesselAutoDiscoveryListener(UString ADiscoveryID);
  // Stops and frees the UDP server, then the public information.
  ~TTesselAutoDiscoveryListener();
  TTesselAutoDiscoveryListener(const TTesselAutoDiscoveryListener&) = delete;
  TTesselAutoDiscoveryListener& operator=(const TTesselAutoDiscoveryListener&) = delete;

  // Nothing when running. Else starts the UDP server (a bind failure raises),
  // then sets the announced address: the one LocalHost names, or, when LocalHost
  // names none (empty or "0.0.0.0"), MachineHostAddress() as it is at this
  // start. An address set after Start is announced until the next Start.
  void Start();
  void Stop();

  // Answers a valid request for this responder's ID; ignores other datagrams,
  // and logs and skips malformed ones. Never raises.
  void HandleRequest(TTesselThread& Sender, TTesselUDPPacket& Packet);
  // Sends one response datagram to Host and Port; raises on failure.
  void SendResponse(UStringView Host, std::uint16_t Port);

  const UString& DiscoveryID() const noexcept { return FDiscoveryID; }
  TTesselAutoDiscoveryInfo& PublicInfo() noexcept { return *FPublicInfo; }
  // Runs on the listener thread for each request with this responder's ID; set
  // it while the responder is stopped.
  const TTesselOnIncomingDiscoveryPacket& OnDiscoveryPacket() const noexcept {
    return FOnDiscoveryPacket;
  }
  void SetOnDiscoveryPacket(TTesselOnIncomingDiscoveryPacket Value) {
    FOnDiscoveryPacket = std::move(Value);
  }
  // Take effect at the next Start.
  const UString& LocalHost() const noexcept { return FUDPServer->LocalHost(); }
  void SetLocalHost(UString Value) { FUDPServer->SetLocalHost(std::move(Value)); }
  std::uint16_t LocalPort() const noexcept {
    return static_cast<std::uint16_t>(FUDPServer->LocalPort());
  }
  void SetLocalPort(std::uint16_t Value) noexcept { FUDPServer->SetLocalPort(Value); }
  TTesselUDPServer& UDPServer() noexcept { return *FUDPServer; }

private:
  UString FDiscoveryID;
  TTesselOnIncomingDiscoveryPacket FOnDiscoveryPacket;
  std::unique_ptr<TTesselAutoDiscoveryInfo> FPublicInfo;
  detail::TReplyRateLimiter FReplies;
  std::unique_ptr<TTesselUDPServer> FUDPServer; // last: stops before the rest goes
};

} // namespace velora
