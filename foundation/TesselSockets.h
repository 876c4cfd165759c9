// Sockets: an object layer over IPv4 sockets.
//
// A socket base class with binding, polling and options, a TCP socket (listen,
// accept, connect, shut down), a datagram socket with its UDP subclass
// (broadcast, multicast), the host and address helpers, the process-wide socket
// library object, the socket error with its texts for every WinSock code, and
// the value reader and writer that carry their values over a connected TCP
// socket. Failures are reported by WinSock codes (platform/WinSockErrors.h), as
// the system always reported them. Every socket event is logged as debug
// information through the log manager (texts are made only for a namespace that
// is enabled).
//
// A socket object is used by one thread at a time.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselExceptions.h"
#include "foundation/TesselSingleton.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselSyncObjs.h"
#include "foundation/TesselText.h"

#include <array>
#include <cstdint>
#include <memory>

namespace velora {

VELORA_RESOURCESTRING(SSocketError, u"Socketfehler (Fehlercode: %d).\r\n%s");

enum class TTesselSocketIPVersion : std::uint8_t { svIP4, svIP6 };
enum class TTesselSocketSelectMode : std::uint8_t { ssmRead, ssmWrite };
enum class TTesselTCPSocketShutDown : std::uint8_t { tssdReceive, tssdSend, tssdBoth };

// An IPv4 address in network byte order.
struct TTesselIPAddress {
  std::array<std::uint8_t, 4> Bytes{};

  friend bool operator==(const TTesselIPAddress&, const TTesselIPAddress&) = default;
};

// The text of a WinSock code: empty for 0, "Other WinSock error (<code>)" for a
// code without a text of its own.
UString SocketErrorText(std::uint32_t AnErrorCode);

class ETesselSocketError : public ETesselException {
public:
  // Takes the calling thread's last socket error.
  ETesselSocketError();
  explicit ETesselSocketError(std::uint32_t AnErrorCode);
  std::string_view ClassName() const noexcept override { return "ETesselSocketError"; }

  std::uint32_t ErrorCode() const noexcept { return FErrorCode; }
  const UString& ErrorMsg() const noexcept { return FErrorMsg; }

private:
  std::uint32_t FErrorCode;
  UString FErrorMsg;
};

// The namespaces of the socket log entries.
inline constexpr char16_t SocketLogNamespace[] = u"Tessel.System.Sockets";
inline constexpr char16_t SocketRecvLogNamespace[] = u"Tessel.System.Sockets.Recv";
inline constexpr char16_t SocketSendLogNamespace[] = u"Tessel.System.Sockets.Send";

class TTesselTCPSocketReader;
class TTesselTCPSocketWriter;

// --- Sockets ----------------------------------------------------------------------------

class TTesselSocket {
public:
  TTesselSocket() = default;
  // Closes the handle (a failure there is reported, not raised).
  virtual ~TTesselSocket();
  TTesselSocket(const TTesselSocket&) = delete;
  TTesselSocket& operator=(const TTesselSocket&) = delete;

  // The IP protocol number (TCP 6, UDP 17).
  virtual int GetProtocol() const = 0;
  // The socket type (stream 1, datagram 2).
  virtual int GetSocketType() const = 0;
  // When active: closes the handle; a failure raises and leaves the socket active.
  virtual void CloseSocket();
  // When not active: a new IPv4 socket of GetSocketType and GetProtocol.
  virtual void CreateSocket();
  // One receive; failure raises.
  virtual std::int32_t Recv(void* Buffer, std::int32_t BufferLen) = 0;
  // One send; failure raises.
  virtual std::int32_t Send(const void* Buffer, std::int32_t BufferLen) = 0;

  // Binds to LocalHost and LocalPort; with LocalPort 0 the chosen address and
  // port are read back. Stream sockets allow the address to be reused while an
  // old connection of it lingers in TIME_WAIT (never while another socket
  // listens on it).
  void Bind();
  // The bytes that can be read at once.
  std::int32_t Available();
  // Waits until readable or writable: a negative Timeout without limit, else
  // Timeout ms. True when ready, false on time-out.
  bool Poll(std::int32_t Timeout, TTesselSocketSelectMode Mode);
  // Drops what has arrived: waits 1 ms, then reads until nothing is available.
  void Purge();
  TTesselIPAddress GetIPAddress() const;

  // The option operations take and give 32-bit values; a failed query gives 0.
  // Linux reserves double the buffer size asked for and reports what it reserved.
  std::int32_t GetRecvBufferSize() const;
  void SetRecvBufferSize(std::int32_t Value);
  std::int32_t GetSendBufferSize() const;
  void SetSendBufferSize(std::int32_t Value);
  // Milliseconds; 0 is no limit.
  std::int32_t GetRecvTimeOut() const;
  void SetRecvTimeOut(std::int32_t Value);
  std::int32_t GetSendTimeOut() const;
  void SetSendTimeOut(std::int32_t Value);

  TTesselSocketIPVersion IPVersion() const noexcept { return FIPVersion; }
  void SetIPVersion(TTesselSocketIPVersion Value) noexcept { FIPVersion = Value; }
  const UString& LocalHost() const noexcept { return FLocalHost; }
  void SetLocalHost(UString Value) { FLocalHost = std::move(Value); }
  std::uint16_t LocalPort() const noexcept { return FLocalPort; }
  void SetLocalPort(std::uint16_t Value) noexcept { FLocalPort = Value; }
  const UString& RemoteHost() const noexcept { return FRemoteHost; }
  void SetRemoteHost(UString Value) { FRemoteHost = std::move(Value); }
  std::uint16_t RemotePort() const noexcept { return FRemotePort; }
  void SetRemotePort(std::uint16_t Value) noexcept { FRemotePort = Value; }
  int Handle() const noexcept { return FSocket; }
  bool Active() const noexcept { return FSocket != -1; }

protected:
  // Reads the bound address and port back into LocalHost and LocalPort.
  void ReadLocalAddress();
  // Logs "(<handle>) <message>" as debug information.
  void Log(UStringView AMessage, UStringView ANamespace = SocketLogNamespace) const;
  std::int32_t GetIntOption(int ALevel, int AName) const;
  void SetIntOption(int ALevel, int AName, std::int32_t AValue);

  TTesselSocketIPVersion FIPVersion = TTesselSocketIPVersion::svIP4;
  UString FLocalHost = u"0.0.0.0";
  std::uint16_t FLocalPort = 0;
  UString FRemoteHost = u"0.0.0.0";
  std::uint16_t FRemotePort = 0;
  int FSocket = -1;
};

class TTesselTCPSocket : public TTesselSocket {
public:
  TTesselTCPSocket() = default;
  // Shuts the send side down and closes (a failure is reported, not raised).
  ~TTesselTCPSocket() override;

  int GetProtocol() const override;
  int GetSocketType() const override;
  // CloseSocket(tssdSend).
  void CloseSocket() override;
  // When active: shuts the given side down (result ignored), then closes.
  void CloseSocket(TTesselTCPSocketShutDown How);
  std::int32_t Recv(void* Buffer, std::int32_t BufferLen) override;
  std::int32_t Send(const void* Buffer, std::int32_t BufferLen) override;

  // With the system's largest backlog, so a burst of clients connecting at
  // once waits in the queue instead of having its requests dropped (and sent
  // again only after a second or more).
  void Listen();
  // Waits for a connection; the new socket knows the peer and the concrete
  // local interface address.
  std::unique_ptr<TTesselTCPSocket> Accept();
  // Connects the existing handle to RemoteHost and RemotePort.
  void Connect();
  void EnableNoDelay(bool Value);
  bool IsNoDelay() const;

private:
  friend class TTesselTCPSocketReader;
  friend class TTesselTCPSocketWriter;
  // One receive or send that never blocks: -1 with AWouldBlock when nothing
  // could be moved. Logged and raised as Recv and Send. AMore: more bytes of the
  // same write follow at once.
  std::int32_t RecvNow(void* Buffer, std::int32_t BufferLen, bool& AWouldBlock);
  std::int32_t SendNow(const void* Buffer, std::int32_t BufferLen, bool AMore, bool& AWouldBlock);
};

class TTesselDatagramSocket : public TTesselSocket {
public:
  // Receives one datagram; one longer than BufferLen is dropped and fails with
  // WinSock error 10040. The sender goes to PeerHost and PeerPort.
  std::int32_t Recv(void* Buffer, std::int32_t BufferLen) override;
  // As Recv, and gives the address the datagram was sent to (its IP header's
  // destination: a local address, or a broadcast address). Needs
  // EnablePacketInfo(true); without it ADestination is 0.0.0.0.
  std::int32_t Recv(void* Buffer, std::int32_t BufferLen, TTesselIPAddress& ADestination);
  // Sends one datagram to RemoteHost and RemotePort.
  std::int32_t Send(const void* Buffer, std::int32_t BufferLen) override;

  std::int32_t GetTimeToLive() const;
  void SetTimeToLive(std::int32_t Value);
  // Whether the datagrams received carry their destination address.
  void EnablePacketInfo(bool Value);

  const UString& PeerHost() const noexcept { return FPeerHost; }
  void SetPeerHost(UString Value) { FPeerHost = std::move(Value); }
  std::uint16_t PeerPort() const noexcept { return FPeerPort; }
  void SetPeerPort(std::uint16_t Value) noexcept { FPeerPort = Value; }

private:
  std::int32_t Receive(void* Buffer, std::int32_t BufferLen, TTesselIPAddress* ADestination);

  UString FPeerHost = u"0.0.0.0";
  std::uint16_t FPeerPort = 0;
};

class TTesselUDPSocket : public TTesselDatagramSocket {
public:
  int GetProtocol() const override;
  int GetSocketType() const override;

  void EnableBroadcast(bool Value);
  bool CanBroadcast() const;
  // Joins or leaves the group on the default interface; an address that is no
  // group, or a failed join, raises.
  void AddMulticast(UStringView MulticastIP);
  void DropMulticast(UStringView MulticastIP);
  void EnableMulticastLoop(bool Value);
  std::int32_t GetMulticastTTL() const;
  void SetMulticastTTL(std::int32_t Value);
};

// --- Host and address helpers -------------------------------------------------------------

// Host names pass to the resolver as UTF-8. Resolution failures give -1, an
// empty text or an empty list, never an exception.
class TTesselSocketUtils : public TTesselStaticClass {
  VELORA_STATIC_CLASS(TTesselSocketUtils)
public:
  // The dotted IPv4 text as an address (network byte order, as it lies in
  // memory); else the first IPv4 address of the host of that name; else -1.
  static std::int32_t GetAddress(UStringView AName);
  static bool IsValidAdress(UStringView AName);
  // The local host name; empty on failure.
  static UString GetHostName();
  // The name a reverse lookup finds for the dotted address; empty when the text
  // is no address or nothing is found.
  static UString GetHostName(UStringView HostAddress);
  // The first IPv4 address of the host as dotted text; empty for an empty or
  // unknown name.
  static UString GetHostAddress(UStringView HostName);
  static UString GetHostAddress();
  // Every IPv4 address of the host in the resolver's order: nullptr for an
  // empty name, an empty list for an unknown one.
  static std::unique_ptr<TStrings> GetHostAddressList(UStringView HostName);
  static std::unique_ptr<TStrings> GetHostAddressList();
  // The dotted text of (IPAddress OR NOT SubnetMask).
  static UString GetLocalBroadcastAddress(UStringView SubnetMask, UStringView IPAddress);
  static UString GetLocalBroadcastAddress(UStringView SubnetMask);
  // The Internet checksum (RFC 1071) of the buffer in machine word order.
  static std::uint16_t CheckSum(const void* Buffer, std::int32_t BufferLen);

  // The dotted text of an address.
  static UString AddressText(const TTesselIPAddress& AnAddress);
  static TTesselIPAddress ToIPAddress(std::int32_t AnAddress) noexcept;
};

// --- The socket library ---------------------------------------------------------------------

// The process-wide socket library: what it reports about itself. Nothing needs
// starting on Linux; the object keeps the version the system asks for (2.2).
class TTesselSocketLibrary : public TTesselSingleton<TTesselSocketLibrary> {
public:
  // Raises ETesselSingletonError when an instance exists.
  TTesselSocketLibrary();

  const UString& Description() const noexcept { return FDescription; }
  // Major version in the low byte, minor version in the high byte.
  std::uint16_t HighestVersion() const noexcept { return FHighestVersion; }
  std::uint8_t HighestVersionMajor() const noexcept {
    return static_cast<std::uint8_t>(FHighestVersion & 0xFF);
  }
  std::uint8_t HighestVersionMinor() const noexcept {
    return static_cast<std::uint8_t>(FHighestVersion >> 8);
  }
  // The process's limit of open handles, at most 65535.
  std::uint16_t MaxSockets() const noexcept { return FMaxSockets; }
  // The largest UDP payload of IPv4.
  std::uint16_t MaxUDPDatagram() const noexcept { return FMaxUDPDatagram; }

private:
  UString FDescription;
  std::uint16_t FHighestVersion = 0;
  std::uint16_t FMaxSockets = 0;
  std::uint16_t FMaxUDPDatagram = 0;
};

// The process-wide instance (created on first use or by the start-up).
TTesselSocketLibrary& SocketLibrary();

// --- Reader and writer over a TCP socket ----------------------------------------------------

// Both wait for the socket in steps of TimeOut ms (negative: without limit) and
// fire their progress event after each step, so a handler can abort. A peer
// that neither sends nor takes anything for IdleLimit ms ends the transfer with
// WinSock error 10060; without an idle limit (INFINITE, the default) only the
// peer, a socket failure or the handler ends it.
class TTesselTCPSocketReader : public TTesselReader {
  VELORA_CLASS(TTesselTCPSocketReader, TTesselReader)
public:
  static constexpr std::int32_t DefaultTimeOut = 30000;

  // The socket stays the caller's.
  explicit TTesselTCPSocketReader(TTesselTCPSocket& ASocket);

  // True at once while buffered bytes are unread, else one poll for reading
  // with TimeOut.
  bool CanRead() override;
  // Up to ACount bytes: fewer only when the peer closed the connection.
  std::int32_t Read(void* ABuf, std::int32_t ACount) override;

  std::int32_t TimeOut() const noexcept { return FTimeOut; }
  void SetTimeOut(std::int32_t Value) noexcept { FTimeOut = Value; }
  std::uint32_t IdleLimit() const noexcept { return FIdleLimit; }
  void SetIdleLimit(std::uint32_t Value) noexcept { FIdleLimit = Value; }
  TTesselTCPSocket& Socket() const noexcept { return FSocket; }

  // With a buffer (a size above 0) a read that finds it empty takes whatever
  // has arrived, up to the buffer's size, in one receive, and the values are
  // served from there: a command of many values costs one system call, not
  // one per value. The bytes taken ahead are this reader's alone, so the
  // socket must not be read otherwise meanwhile. 0 (the default): every read
  // takes exactly what it asks for. Set before the first read; changing it
  // drops nothing that is buffered.
  std::int32_t BufferSize() const noexcept { return FBufferSize; }
  void SetBufferSize(std::int32_t Value);
  // The bytes received and not yet read.
  std::int32_t Buffered() const noexcept { return static_cast<std::int32_t>(FWindowEnd - FWindow); }

private:
  // Receives into APlace until at least AMinimum bytes came (at most
  // ACapacity) or the peer closed; AProgressBase: what the read had already.
  std::int32_t Receive(std::uint8_t* APlace, std::int32_t AMinimum, std::int32_t ACapacity,
                       std::int32_t AProgressBase);

  TTesselTCPSocket& FSocket;
  std::int32_t FTimeOut = DefaultTimeOut;
  std::uint32_t FIdleLimit = INFINITE;
  std::int32_t FBufferSize = 0;
  std::unique_ptr<std::uint8_t[]> FBuffer;
  // CanRead's poll found bytes that no read has taken yet.
  bool FReadable = false;
};

class TTesselTCPSocketWriter : public TTesselWriter {
  VELORA_CLASS(TTesselTCPSocketWriter, TTesselWriter)
public:
  static constexpr std::int32_t DefaultTimeOut = 30000;
  // The largest piece handed to one send.
  static constexpr std::int32_t SendPieceSize = 1460;

  explicit TTesselTCPSocketWriter(TTesselTCPSocket& ASocket);

  // Sends in pieces of at most SendPieceSize bytes, with a progress event after
  // each; returns the bytes sent (fewer only when a send took nothing). The
  // pieces show only to a progress handler and in the send log: with neither,
  // the bytes go to the kernel in one call, since a system call per piece
  // would cost more than the transfer.
  std::int32_t Write(const void* ABuf, std::int32_t ACount) override;

  std::int32_t TimeOut() const noexcept { return FTimeOut; }
  void SetTimeOut(std::int32_t Value) noexcept { FTimeOut = Value; }
  std::uint32_t IdleLimit() const noexcept { return FIdleLimit; }
  void SetIdleLimit(std::uint32_t Value) noexcept { FIdleLimit = Value; }
  TTesselTCPSocket& Socket() const noexcept { return FSocket; }

private:
  TTesselTCPSocket& FSocket;
  std::int32_t FTimeOut = DefaultTimeOut;
  std::uint32_t FIdleLimit = INFINITE;
};

} // namespace velora
