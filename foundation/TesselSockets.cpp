/*
 * Implements blocking IPv4 sockets on the Linux socket calls and reports their failures with
 * WinSock error codes. A socket is created first and then bound, connected or set to listen; its
 * host and port fields become a socket address through TTesselSocketUtils::GetAddress. A failed
 * transfer or connection call goes from errno through one translation into ETesselSocketError,
 * while the plain option getters and setters do not raise. The TCP reader and writer work on top
 * of a socket they only refer to: they wait with Poll, move bytes with RecvNow and SendNow, report
 * progress after each step and give up when nothing moves for the idle limit.
 */
#include "foundation/TesselSockets.h"

#include "foundation/TesselLogs.h"

#include "platform/HostInfo.h"
#include "platform/Win32Errors.h"
#include "platform/WinSockErrors.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velora {

using namespace std::string_view_literals;

namespace {

// Whether entries of the namespace go anywhere (their texts need not be made otherwise).
bool LogActive(UStringView ANamespace) noexcept {
  return LogManager().IsEnabled(ANamespace);
}

// Stores the code as the last error as well, so code that asks platform::GetLastError after
// catching the exception finds the same number in both places.
[[noreturn]] void RaiseSocketError(std::uint32_t ACode) {
  platform::SetLastError(ACode);
  throw ETesselSocketError(ACode);
}

// errno of the failed call, as WinSock reports it.
[[noreturn]] void RaiseFromErrno() {
  // errno must still be that of the failed call, so nothing that could make a system call, logging
  // included, may come between the failure and this function.
  throw ETesselSocketError(platform::SetLastErrorFromSocketErrno());
}

// A blocking call that ran into the socket's own time-out option reports
// EAGAIN; WinSock reports such a call as timed out.
[[noreturn]] void RaiseFromBlockingErrno() {
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    RaiseSocketError(platform::WSAETIMEDOUT);
  }
  RaiseFromErrno();
}

// The callers cast the length to size_t, where a negative value would become a huge one, so it is
// refused before any system call. Zero passes.
void CheckLength(std::int32_t ALength) {
  if (ALength < 0) {
    RaiseSocketError(platform::WSAEINVAL);
  }
}

UString DottedText(in_addr AnAddress) {
  char Buffer[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &AnAddress, Buffer, sizeof(Buffer));
  return AsciiToUString(Buffer);
}

// A text that can be an IPv4 address or a host name; false for texts no
// resolver call should see (empty, with a NUL or a blank).
bool HostNameText(UStringView AName, std::string& AText) {
  // The sv suffix matters: the set begins with a NUL, and a plain literal would be read as an
  // empty string, so that nothing would be found.
  if (AName.empty() || AName.find_first_of(u"\0 \t\r\n"sv) != UStringView::npos) {
    return false;
  }
  AText = ToUtf8(AName);
  return true;
}

// Accepts numeric addresses and never asks the resolver. inet_aton also takes short forms: "127.1"
// is read as 127.0.0.1.
bool ParseDotted(UStringView AName, in_addr& AnAddress) {
  std::string Text;
  return HostNameText(AName, Text) && inet_aton(Text.c_str(), &AnAddress) != 0;
}

// The port is turned into network order here, but GetAddress already delivers the address in that
// order, so it is cast without a swap. A host name, unlike a dotted address, costs a resolver call
// each time.
sockaddr_in MakeAddress(UStringView AHost, std::uint16_t APort) {
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_port = htons(APort);
  Address.sin_addr.s_addr = static_cast<in_addr_t>(TTesselSocketUtils::GetAddress(AHost));
  return Address;
}

// Splits milliseconds into seconds and microseconds: 2500 gives 2 s and 500000 us. A negative
// value becomes zero, which the socket time-out options take as no limit.
timeval ToTimeval(std::int32_t AMilliseconds) {
  const std::int32_t Value = std::max(AMilliseconds, 0);
  timeval Result{};
  Result.tv_sec = Value / 1000;
  Result.tv_usec = (Value % 1000) * 1000;
  return Result;
}

// What is left of a transfer's idle limit since bytes last moved.
class TIdleLimit {
public:
  // INFINITE switches the limit off, and the clock is then not read at all.
  explicit TIdleLimit(std::uint32_t ALimit) : FLimit(ALimit) {
    if (FLimit != INFINITE) {
      FSince = Clock::now();
    }
  }
  void Progressed() {
    if (FLimit != INFINITE) {
      FSince = Clock::now();
    }
  }
  // The poll time-out of the next wait: the step, but no longer than the limit allows.
  std::int32_t NextWait(std::int32_t AStep) const {
    // Without a limit the step goes through unchanged, so a negative step makes the poll wait
    // without end.
    if (FLimit == INFINITE) {
      return AStep;
    }
    // Worked in 64 bits, so an overrun limit gives a negative number that is raised to 0 instead
    // of wrapping. With a limit of 10000 ms, 9700 ms gone and a step of 1000, the next wait is 300
    // ms.
    const std::int64_t Left = std::max<std::int64_t>(0, FLimit - Elapsed());
    const std::int32_t LeftMs =
        static_cast<std::int32_t>(std::min<std::int64_t>(Left, std::numeric_limits<int>::max()));
    // A negative step means an endless poll; with a limit set it is replaced by what is left,
    // otherwise Check would never get its turn.
    return AStep < 0 ? LeftMs : std::min(AStep, LeftMs);
  }
  // Raises a time-out when nothing has moved for the whole limit.
  void Check() const {
    // Equality counts as expired. This fits NextWait, which returns 0 at that same moment, so the
    // loop cannot spin on zero waits.
    if (FLimit != INFINITE && Elapsed() >= FLimit) {
      RaiseSocketError(platform::WSAETIMEDOUT);
    }
  }

private:
  using Clock = std::chrono::steady_clock;
  // The steady clock does not follow changes of the system time, so setting the clock neither ends
  // a wait early nor stretches it.
  std::int64_t Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - FSince).count();
  }
  const std::uint32_t FLimit;
  // Stays at its default under an INFINITE limit; NextWait and Check test for that before they ask
  // for the elapsed time.
  Clock::time_point FSince{};
};

} // namespace

// --- Error ---------------------------------------------------------------------------------

UString SocketErrorText(std::uint32_t AnErrorCode) {
  using namespace platform;
  // Known codes set this pointer and share the conversion at the end; zero and unknown codes
  // return from inside the switch, so it is not null there.
  const char16_t* Text = nullptr;
  switch (AnErrorCode) {
  case 0:
    return UString();
  case WSAEINTR:
    Text = u"Interrupted system call";
    break;
  case WSAEBADF:
    Text = u"Bad file number";
    break;
  case WSAEACCES:
    Text = u"Permission denied";
    break;
  case WSAEFAULT:
    Text = u"Bad address";
    break;
  case WSAEINVAL:
    Text = u"Invalid argument";
    break;
  case WSAEMFILE:
    Text = u"Too many open files";
    break;
  case WSAEWOULDBLOCK:
    Text = u"Operation would block";
    break;
  case WSAEINPROGRESS:
    Text = u"Operation now in progress";
    break;
  case WSAEALREADY:
    Text = u"Operation already in progress";
    break;
  case WSAENOTSOCK:
    Text = u"Socket operation on nonsocket";
    break;
  case WSAEDESTADDRREQ:
    Text = u"Destination address required";
    break;
  case WSAEMSGSIZE:
    Text = u"Message too long";
    break;
  case WSAEPROTOTYPE:
    Text = u"Protocol wrong type for Socket";
    break;
  case WSAENOPROTOOPT:
    Text = u"Protocol not available";
    break;
  case WSAEPROTONOSUPPORT:
    Text = u"Protocol not supported";
    break;
  case WSAESOCKTNOSUPPORT:
    Text = u"Socket not supported";
    break;
  case WSAEOPNOTSUPP:
    Text = u"Operation not supported on Socket";
    break;
  case WSAEPFNOSUPPORT:
    Text = u"Protocol family not supported";
    break;
  case WSAEAFNOSUPPORT:
    Text = u"Address family not supported";
    break;
  case WSAEADDRINUSE:
    Text = u"Address already in use";
    break;
  case WSAEADDRNOTAVAIL:
    Text = u"Can't assign requested address";
    break;
  case WSAENETDOWN:
    Text = u"Network is down";
    break;
  case WSAENETUNREACH:
    Text = u"Network is unreachable";
    break;
  case WSAENETRESET:
    Text = u"Network dropped connection on reset";
    break;
  case WSAECONNABORTED:
    Text = u"Software caused connection abort";
    break;
  case WSAECONNRESET:
    Text = u"Connection reset by peer";
    break;
  case WSAENOBUFS:
    Text = u"No Buffer space available";
    break;
  case WSAEISCONN:
    Text = u"Socket is already connected";
    break;
  case WSAENOTCONN:
    Text = u"Socket is not connected";
    break;
  case WSAESHUTDOWN:
    Text = u"Can't send after Socket shutdown";
    break;
  case WSAETOOMANYREFS:
    Text = u"Too many references: can't splice";
    break;
  case WSAETIMEDOUT:
    Text = u"Connection timed out";
    break;
  case WSAECONNREFUSED:
    Text = u"Connection refused";
    break;
  case WSAELOOP:
    Text = u"Too many levels of symbolic links";
    break;
  case WSAENAMETOOLONG:
    Text = u"File name is too long";
    break;
  case WSAEHOSTDOWN:
    Text = u"Host is down";
    break;
  case WSAEHOSTUNREACH:
    Text = u"No route to host";
    break;
  case WSAENOTEMPTY:
    Text = u"Directory is not empty";
    break;
  case WSAEPROCLIM:
    Text = u"Too many processes";
    break;
  case WSAEUSERS:
    Text = u"Too many users";
    break;
  case WSAEDQUOT:
    Text = u"Disk quota exceeded";
    break;
  case WSAESTALE:
    Text = u"Stale NFS file handle";
    break;
  case WSAEREMOTE:
    Text = u"Too many levels of remote in path";
    break;
  case WSASYSNOTREADY:
    Text = u"Network subsystem is unusable";
    break;
  case WSAVERNOTSUPPORTED:
    Text = u"WinSock DLL cannot support this application";
    break;
  case WSANOTINITIALISED:
    Text = u"WinSock not initialized";
    break;
  case WSAEDISCON:
    Text = u"Disconnect";
    break;
  case WSAHOST_NOT_FOUND:
    Text = u"Host not found";
    break;
  case WSATRY_AGAIN:
    Text = u"Non authoritative - host not found";
    break;
  case WSANO_RECOVERY:
    Text = u"Non recoverable error";
    break;
  case WSANO_DATA:
    Text = u"Valid name, no data record of requested type";
    break;
  default:
    // The number is kept in the text, so an unlisted code can still be identified: 12345 gives
    // "Other WinSock error (12345)".
    return u"Other WinSock error (" + UIntToStr(AnErrorCode) + u")";
  }
  return UString(Text);
}

// Takes the code from the platform layer's last error, so it must be built before another call
// replaces that value.
ETesselSocketError::ETesselSocketError() : ETesselSocketError(platform::GetLastError()) {}

// The base starts with an empty message because the final text is made from FErrorCode and
// FErrorMsg, which are initialised after the base; the body then fills it in.
ETesselSocketError::ETesselSocketError(std::uint32_t AnErrorCode)
    : ETesselException(UString()), FErrorCode(AnErrorCode),
      FErrorMsg(SocketErrorText(AnErrorCode)) {
  SetMessage(Format(LoadResString(SSocketError), {FErrorCode, FErrorMsg}));
}

// --- Socket --------------------------------------------------------------------------------

TTesselSocket::~TTesselSocket() {
  // An exception that leaves a destructor ends the process, so a failing close is only reported
  // here.
  try {
    // Closes sockets whose own class has no closing destructor. After the TCP destructor has
    // closed the handle, FSocket is -1 and the call returns at once.
    TTesselSocket::CloseSocket();
  } catch (...) {
    ReportCleanupError("TTesselSocket");
  }
}

// Puts the handle in front of the text so that entries of several sockets can be told apart.
// Callers that format their message test LogActive themselves first, because an argument is built
// before this check is reached.
void TTesselSocket::Log(UStringView AMessage, UStringView ANamespace) const {
  if (LogActive(ANamespace)) {
    LogManager().AddEntry(TTesselLogEventType::letDebugInfo,
                          Format(u"(%d) %s", {FSocket, AMessage}), ANamespace);
  }
}

// Does nothing on an active socket, so an open handle is not overwritten and lost. The derived
// class supplies type and protocol, and SOCK_CLOEXEC keeps the handle from programs that this
// process starts with exec.
void TTesselSocket::CreateSocket() {
  if (Active()) {
    return;
  }
  const int Handle = ::socket(AF_INET, GetSocketType() | SOCK_CLOEXEC, GetProtocol());
  if (Handle == -1) {
    RaiseFromErrno();
  }
  FSocket = Handle;
  Log(u"Socket created");
}

void TTesselSocket::CloseSocket() {
  if (!Active()) {
    return;
  }
  // Has to come before the handle is reset, since Log prints FSocket.
  Log(u"Socket closed");
  // Linux releases the handle even when close reports a failure, so the socket
  // is inactive afterwards in every case; keeping the number would close a
  // stranger's handle later.
  const int Handle = FSocket;
  FSocket = -1;
  // EINTR is no failure here: the handle is already released, and a second close could hit a
  // number that another thread has just been given.
  if (::close(Handle) != 0 && errno != EINTR) {
    RaiseFromErrno();
  }
}

// Replaces both local fields with what the kernel has really assigned, so a host name set earlier
// turns into a dotted address.
void TTesselSocket::ReadLocalAddress() {
  sockaddr_in Address{};
  socklen_t Length = sizeof(Address);
  if (::getsockname(FSocket, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
    RaiseFromErrno();
  }
  FLocalHost = DottedText(Address.sin_addr);
  FLocalPort = ntohs(Address.sin_port);
}

void TTesselSocket::Bind() {
  const sockaddr_in Address = MakeAddress(FLocalHost, FLocalPort);
  if (GetSocketType() == SOCK_STREAM) {
    // Without it a restarted server could not listen again while connections of
    // its last run linger in TIME_WAIT (Windows allows that by default). Linux
    // still refuses the address while another socket listens on it.
    const int One = 1;
    ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &One, sizeof(One));
  }
  if (::bind(FSocket, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0) {
    RaiseFromErrno();
  }
  // Port 0 lets the kernel choose a free port, which must be read back for callers to learn it.
  // With a fixed port the fields stay as they were set.
  if (FLocalPort == 0) {
    ReadLocalAddress();
  }
  if (LogActive(SocketLogNamespace)) {
    Log(Format(u"Socket on %s:%d binded", {FLocalHost, FLocalPort}));
  }
}

// For a stream this counts the unread bytes, for a UDP socket the size of the next datagram. Zero
// can therefore also mean an empty datagram or a closed connection.
std::int32_t TTesselSocket::Available() {
  int Count = 0;
  if (::ioctl(FSocket, FIONREAD, &Count) != 0) {
    RaiseFromErrno();
  }
  return Count;
}

// True when the socket is ready, false when the time ran out. A negative Timeout waits without
// end, and 0 asks and returns at once.
bool TTesselSocket::Poll(std::int32_t Timeout, TTesselSocketSelectMode Mode) {
  if (!Active()) {
    // poll would pass over the missing handle and wait out the time.
    RaiseSocketError(platform::WSAENOTSOCK);
  }
  pollfd Entry{};
  Entry.fd = FSocket;
  Entry.events = Mode == TTesselSocketSelectMode::ssmRead ? POLLIN : POLLOUT;
  // The end is fixed before the first wait so that signals cannot prolong it: with 500 ms and a
  // signal after 200 ms, the second poll gets 300 ms. For a negative Timeout the value is not
  // used.
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Timeout);
  int Wait = Timeout < 0 ? -1 : Timeout;
  for (;;) {
    const int Result = ::poll(&Entry, 1, Wait);
    if (Result > 0) {
      // poll reports a handle number that is not open as an event, not as a failed call, so it
      // needs its own test.
      if ((Entry.revents & POLLNVAL) != 0) {
        RaiseSocketError(platform::WSAENOTSOCK);
      }
      // A closed or failed connection counts as ready: the next call reports it.
      return true;
    }
    if (Result == 0) {
      return false;
    }
    if (errno != EINTR) {
      RaiseFromErrno();
    }
    if (Timeout >= 0) {
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
          Deadline - std::chrono::steady_clock::now());
      // Raised to at least 0, because a negative number would make poll wait without end once the
      // deadline has passed.
      Wait = static_cast<int>(std::max<std::int64_t>(0, Left.count()));
    }
  }
}

void TTesselSocket::Purge() {
  // Gives bytes that are just arriving a moment to reach the receive buffer, so that they are
  // discarded as well.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::vector<std::uint8_t> Buffer;
  // The count is taken anew each round, so data that arrives meanwhile goes too. For datagrams the
  // exact size matters, since Receive raises WSAEMSGSIZE when the buffer is too small.
  for (std::int32_t Count = Available(); Count > 0; Count = Available()) {
    // One datagram or a run of stream bytes per round, in a buffer that holds it.
    Buffer.resize(static_cast<std::size_t>(Count));
    if (Recv(Buffer.data(), Count) <= 0) {
      break;
    }
  }
}

// Works from FLocalHost on every call, so a host name there costs a resolver call and a dotted
// address does not.
TTesselIPAddress TTesselSocket::GetIPAddress() const {
  return TTesselSocketUtils::ToIPAddress(TTesselSocketUtils::GetAddress(FLocalHost));
}

// Gives 0 when the option cannot be read, for instance on an inactive socket, so the getters built
// on it do not raise.
std::int32_t TTesselSocket::GetIntOption(int ALevel, int AName) const {
  int Value = 0;
  socklen_t Length = sizeof(Value);
  if (::getsockopt(FSocket, ALevel, AName, &Value, &Length) != 0) {
    return 0;
  }
  return Value;
}

void TTesselSocket::SetIntOption(int ALevel, int AName, std::int32_t AValue) {
  // Linux wants an int where Windows took a byte for a Boolean option.
  const int Value = AValue;
  ::setsockopt(FSocket, ALevel, AName, &Value, sizeof(Value));
}

std::int32_t TTesselSocket::GetRecvBufferSize() const {
  return GetIntOption(SOL_SOCKET, SO_RCVBUF);
}

// Linux doubles the requested size for its own bookkeeping and caps it by net.core.rmem_max, so
// the getter can return another number: 65536 usually reads back as 131072.
void TTesselSocket::SetRecvBufferSize(std::int32_t Value) {
  SetIntOption(SOL_SOCKET, SO_RCVBUF, Value);
}

std::int32_t TTesselSocket::GetSendBufferSize() const {
  return GetIntOption(SOL_SOCKET, SO_SNDBUF);
}

// The same doubling applies as for the receive buffer, here with net.core.wmem_max as the cap.
void TTesselSocket::SetSendBufferSize(std::int32_t Value) {
  SetIntOption(SOL_SOCKET, SO_SNDBUF, Value);
}

namespace {
// The reverse of ToTimeval: 2 s and 500000 us give 2500. Zero means no limit, and is also the
// result when the option cannot be read.
std::int32_t GetTimeOption(int ASocket, int AName) {
  timeval Value{};
  socklen_t Length = sizeof(Value);
  if (::getsockopt(ASocket, SOL_SOCKET, AName, &Value, &Length) != 0) {
    return 0;
  }
  return static_cast<std::int32_t>(Value.tv_sec * 1000 + Value.tv_usec / 1000);
}

void SetTimeOption(int ASocket, int AName, std::int32_t AValue) {
  const timeval Value = ToTimeval(AValue);
  ::setsockopt(ASocket, SOL_SOCKET, AName, &Value, sizeof(Value));
}
} // namespace

std::int32_t TTesselSocket::GetRecvTimeOut() const {
  return GetTimeOption(FSocket, SO_RCVTIMEO);
}

// Limits the blocking Recv and Accept, which then raise WSAETIMEDOUT. The stream reader is not
// affected, because it waits in Poll and receives with MSG_DONTWAIT.
void TTesselSocket::SetRecvTimeOut(std::int32_t Value) {
  SetTimeOption(FSocket, SO_RCVTIMEO, Value);
}

std::int32_t TTesselSocket::GetSendTimeOut() const {
  return GetTimeOption(FSocket, SO_SNDTIMEO);
}

// Limits the blocking Send; the stream writer waits in Poll instead and keeps its own limits.
void TTesselSocket::SetSendTimeOut(std::int32_t Value) {
  SetTimeOption(FSocket, SO_SNDTIMEO, Value);
}

// --- TCP socket -------------------------------------------------------------------------------

TTesselTCPSocket::~TTesselTCPSocket() {
  // The socket must be closed here and not left to the base destructor, which knows nothing of the
  // shutdown step. The base then finds the socket inactive.
  try {
    CloseSocket();
  } catch (...) {
    ReportCleanupError("TTesselTCPSocket");
  }
}

int TTesselTCPSocket::GetProtocol() const {
  return IPPROTO_TCP;
}

int TTesselTCPSocket::GetSocketType() const {
  return SOCK_STREAM;
}

// Shuts down the sending side by default, so the peer sees the end of the stream after the bytes
// already queued.
void TTesselTCPSocket::CloseSocket() {
  CloseSocket(TTesselTCPSocketShutDown::tssdSend);
}

void TTesselTCPSocket::CloseSocket(TTesselTCPSocketShutDown How) {
  if (!Active()) {
    return;
  }
  // The starting value serves tssdBoth, whose case changes nothing.
  int Side = SHUT_RDWR;
  switch (How) {
  case TTesselTCPSocketShutDown::tssdReceive:
    Side = SHUT_RD;
    break;
  case TTesselTCPSocketShutDown::tssdSend:
    Side = SHUT_WR;
    break;
  case TTesselTCPSocketShutDown::tssdBoth:
    break;
  }
  ::shutdown(FSocket, Side);
  // Runs whatever shutdown returned: on a socket that was never connected shutdown fails, yet the
  // handle still has to be released.
  TTesselSocket::CloseSocket();
}

// Returns as soon as some bytes are there, possibly fewer than BufferLen. For a non-zero length, 0
// means the peer has closed its side.
std::int32_t TTesselTCPSocket::Recv(void* Buffer, std::int32_t BufferLen) {
  CheckLength(BufferLen);
  ssize_t Result;
  do {
    Result = ::recv(FSocket, Buffer, static_cast<std::size_t>(BufferLen), 0);
  } while (Result < 0 && errno == EINTR);
  if (Result < 0) {
    RaiseFromBlockingErrno();
  }
  if (LogActive(SocketRecvLogNamespace)) {
    Log(Format(u"%d Bytes data recieved", {Result}), SocketRecvLogNamespace);
  }
  return static_cast<std::int32_t>(Result);
}

// Can take fewer bytes than offered, for example when the send time-out strikes midway, so the
// caller has to go on from the returned count.
std::int32_t TTesselTCPSocket::Send(const void* Buffer, std::int32_t BufferLen) {
  CheckLength(BufferLen);
  ssize_t Result;
  do {
    // A peer that has gone must give an error here, not end the process.
    Result = ::send(FSocket, Buffer, static_cast<std::size_t>(BufferLen), MSG_NOSIGNAL);
  } while (Result < 0 && errno == EINTR);
  if (Result < 0) {
    RaiseFromBlockingErrno();
  }
  if (LogActive(SocketSendLogNamespace)) {
    Log(Format(u"%d Bytes data send", {Result}), SocketSendLogNamespace);
  }
  return static_cast<std::int32_t>(Result);
}

// Has three outcomes: -1 with AWouldBlock set when nothing is waiting, 0 when the peer has closed,
// and a positive count otherwise. MSG_DONTWAIT holds for this one call, so the socket itself stays
// blocking for Recv and Send.
std::int32_t TTesselTCPSocket::RecvNow(void* Buffer, std::int32_t BufferLen, bool& AWouldBlock) {
  CheckLength(BufferLen);
  ssize_t Result;
  do {
    Result = ::recv(FSocket, Buffer, static_cast<std::size_t>(BufferLen), MSG_DONTWAIT);
  } while (Result < 0 && errno == EINTR);
  // Decided before anything is logged, as errno could change there. The flag is written on success
  // too, so callers need not reset it.
  AWouldBlock = Result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  if (AWouldBlock) {
    return -1;
  }
  if (Result < 0) {
    RaiseFromErrno();
  }
  if (LogActive(SocketRecvLogNamespace)) {
    Log(Format(u"%d Bytes data recieved", {Result}), SocketRecvLogNamespace);
  }
  return static_cast<std::int32_t>(Result);
}

// Follows the result rule of RecvNow, with AWouldBlock meaning that the send buffer is full. A
// partial send is normal, and the caller must advance by the returned count.
std::int32_t TTesselTCPSocket::SendNow(const void* Buffer, std::int32_t BufferLen, bool AMore,
                                       bool& AWouldBlock) {
  CheckLength(BufferLen);
  // MSG_MORE lets the kernel join the pieces of one write into full segments;
  // the last piece goes without it and pushes everything out.
  const int Flags = MSG_DONTWAIT | MSG_NOSIGNAL | (AMore ? MSG_MORE : 0);
  ssize_t Result;
  do {
    Result = ::send(FSocket, Buffer, static_cast<std::size_t>(BufferLen), Flags);
  } while (Result < 0 && errno == EINTR);
  AWouldBlock = Result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  if (AWouldBlock) {
    return -1;
  }
  if (Result < 0) {
    RaiseFromErrno();
  }
  if (LogActive(SocketSendLogNamespace)) {
    Log(Format(u"%d Bytes data send", {Result}), SocketSendLogNamespace);
  }
  return static_cast<std::int32_t>(Result);
}

// Bind belongs before this call. On an unbound socket the kernel would pick a port by itself, and
// FLocalPort would not show it.
void TTesselTCPSocket::Listen() {
  // The kernel caps the backlog at its own limit (net.core.somaxconn).
  if (::listen(FSocket, SOMAXCONN) != 0) {
    RaiseFromErrno();
  }
  Log(u"Socket is listening...");
}

std::unique_ptr<TTesselTCPSocket> TTesselTCPSocket::Accept() {
  sockaddr_in Peer{};
  socklen_t Length = sizeof(Peer);
  int Handle;
  do {
    // accept4 overwrites the length, so it is set again for every attempt.
    Length = sizeof(Peer);
    // The close-on-exec flag is not inherited from the listening socket and has to be asked for
    // again.
    Handle = ::accept4(FSocket, reinterpret_cast<sockaddr*>(&Peer), &Length, SOCK_CLOEXEC);
  } while (Handle == -1 && errno == EINTR);
  if (Handle == -1) {
    RaiseFromBlockingErrno();
  }
  auto Result = std::make_unique<TTesselTCPSocket>();
  // From here on the new object owns the handle, so its destructor closes it if ReadLocalAddress
  // raises.
  Result->FSocket = Handle;
  Result->FRemoteHost = DottedText(Peer.sin_addr);
  Result->FRemotePort = ntohs(Peer.sin_port);
  Result->ReadLocalAddress();
  if (LogActive(SocketLogNamespace)) {
    Log(Format(u"New Socket (%d) on %s:%d accepted", {Handle, FLocalHost, FLocalPort}));
  }
  return Result;
}

void TTesselTCPSocket::Connect() {
  const sockaddr_in Address = MakeAddress(FRemoteHost, FRemotePort);
  if (::connect(FSocket, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0) {
    if (errno != EINTR) {
      RaiseFromBlockingErrno();
    }
    // An interrupted connect goes on in the background: wait for its outcome.
    Poll(-1, TTesselSocketSelectMode::ssmWrite);
    // SO_ERROR holds the result of the background connect: 0 for success, otherwise the errno
    // value that connect would have set.
    int Error = 0;
    socklen_t Length = sizeof(Error);
    if (::getsockopt(FSocket, SOL_SOCKET, SO_ERROR, &Error, &Length) != 0) {
      RaiseFromErrno();
    }
    if (Error != 0) {
      // Put into errno so that the failure takes the same translation as a direct one.
      errno = Error;
      RaiseFromErrno();
    }
  }
  // Connecting an unbound socket makes the kernel choose its address and port, which are read back
  // here. A specific host with a port from an earlier Bind is kept.
  if (FLocalHost == u"0.0.0.0" || FLocalPort == 0) {
    ReadLocalAddress();
  }
  Log(u"Socket connected");
}

// True turns off Nagle's algorithm, so small writes leave at once instead of waiting for earlier
// ones to be acknowledged.
void TTesselTCPSocket::EnableNoDelay(bool Value) {
  SetIntOption(IPPROTO_TCP, TCP_NODELAY, Value ? 1 : 0);
}

bool TTesselTCPSocket::IsNoDelay() const {
  return GetIntOption(IPPROTO_TCP, TCP_NODELAY) != 0;
}

// --- Datagram and UDP sockets -------------------------------------------------------------------

std::int32_t TTesselDatagramSocket::Recv(void* Buffer, std::int32_t BufferLen) {
  return Receive(Buffer, BufferLen, nullptr);
}

// Delivers the address the datagram was sent to, provided EnablePacketInfo was switched on before;
// without it ADestination comes back as a default value.
std::int32_t TTesselDatagramSocket::Recv(void* Buffer, std::int32_t BufferLen,
                                         TTesselIPAddress& ADestination) {
  return Receive(Buffer, BufferLen, &ADestination);
}

std::int32_t TTesselDatagramSocket::Receive(void* Buffer, std::int32_t BufferLen,
                                            TTesselIPAddress* ADestination) {
  CheckLength(BufferLen);
  sockaddr_in From{};
  iovec Data{Buffer, static_cast<std::size_t>(BufferLen)};
  // Room for exactly one packet-info entry, aligned because the kernel's records are read through
  // cmsghdr pointers.
  alignas(cmsghdr) std::uint8_t Control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr Message{};
  ssize_t Result;
  do {
    // All fields are set inside the loop because recvmsg writes the name and control lengths back
    // into the message.
    Message.msg_name = &From;
    Message.msg_namelen = sizeof(From);
    Message.msg_iov = &Data;
    Message.msg_iovlen = 1;
    Message.msg_control = ADestination != nullptr ? Control : nullptr;
    Message.msg_controllen = ADestination != nullptr ? sizeof(Control) : 0;
    // MSG_TRUNC: the datagram's real length, so a cut one can be told.
    Result = ::recvmsg(FSocket, &Message, MSG_TRUNC);
  } while (Result < 0 && errno == EINTR);
  if (Result < 0) {
    RaiseFromBlockingErrno();
  }
  // The sender is recorded before the size check, so it is known even when an oversized datagram
  // raises.
  FPeerHost = DottedText(From.sin_addr);
  FPeerPort = ntohs(From.sin_port);
  if (LogActive(SocketRecvLogNamespace)) {
    Log(Format(u"%d Bytes data recieved", {Result}), SocketRecvLogNamespace);
  }
  // With a buffer of 512 bytes and a datagram of 600, Result is 600: the first 512 bytes are in
  // the buffer, the rest is gone, and WSAEMSGSIZE is raised.
  if (Result > BufferLen) {
    RaiseSocketError(platform::WSAEMSGSIZE);
  }
  if (ADestination != nullptr) {
    *ADestination = TTesselIPAddress{};
    for (cmsghdr* Entry = CMSG_FIRSTHDR(&Message); Entry != nullptr;
         Entry = CMSG_NXTHDR(&Message, Entry)) {
      if (Entry->cmsg_level == IPPROTO_IP && Entry->cmsg_type == IP_PKTINFO) {
        in_pktinfo Info{};
        // Copied out because the payload of a control record is not guaranteed to be aligned for
        // in_pktinfo.
        std::memcpy(&Info, CMSG_DATA(Entry), sizeof(Info));
        // ipi_addr is the destination from the packet header, so a broadcast or multicast datagram
        // shows the group address and not that of the local interface.
        std::memcpy(ADestination->Bytes.data(), &Info.ipi_addr, 4);
      }
    }
  }
  return static_cast<std::int32_t>(Result);
}

std::int32_t TTesselDatagramSocket::Send(const void* Buffer, std::int32_t BufferLen) {
  CheckLength(BufferLen);
  // Built for each datagram, so changes of the remote fields take effect with the next Send; a
  // dotted address avoids a resolver call per datagram.
  const sockaddr_in Address = MakeAddress(FRemoteHost, FRemotePort);
  ssize_t Result;
  do {
    Result = ::sendto(FSocket, Buffer, static_cast<std::size_t>(BufferLen), MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&Address), sizeof(Address));
  } while (Result < 0 && errno == EINTR);
  if (Result < 0) {
    RaiseFromBlockingErrno();
  }
  if (LogActive(SocketSendLogNamespace)) {
    Log(Format(u"%d Bytes data send", {Result}), SocketSendLogNamespace);
  }
  return static_cast<std::int32_t>(Result);
}

std::int32_t TTesselDatagramSocket::GetTimeToLive() const {
  return GetIntOption(IPPROTO_IP, IP_TTL);
}

void TTesselDatagramSocket::SetTimeToLive(std::int32_t Value) {
  SetIntOption(IPPROTO_IP, IP_TTL, Value);
}

void TTesselDatagramSocket::EnablePacketInfo(bool Value) {
  SetIntOption(IPPROTO_IP, IP_PKTINFO, Value ? 1 : 0);
}

int TTesselUDPSocket::GetProtocol() const {
  return IPPROTO_UDP;
}

int TTesselUDPSocket::GetSocketType() const {
  return SOCK_DGRAM;
}

// Linux refuses to send to a broadcast address with a permission error until this is on.
void TTesselUDPSocket::EnableBroadcast(bool Value) {
  SetIntOption(SOL_SOCKET, SO_BROADCAST, Value ? 1 : 0);
}

bool TTesselUDPSocket::CanBroadcast() const {
  return GetIntOption(SOL_SOCKET, SO_BROADCAST) != 0;
}

namespace {
// Joins or leaves a group, and unlike the plain options raises on failure, since a missed join
// would otherwise show only as silence. INADDR_ANY leaves the choice of interface to the kernel.
void ChangeMembership(int ASocket, UStringView MulticastIP, int AnOption) {
  ip_mreq Request{};
  Request.imr_multiaddr.s_addr =
      static_cast<in_addr_t>(TTesselSocketUtils::GetAddress(MulticastIP));
  Request.imr_interface.s_addr = htonl(INADDR_ANY);
  if (::setsockopt(ASocket, IPPROTO_IP, AnOption, &Request, sizeof(Request)) != 0) {
    RaiseFromErrno();
  }
}
} // namespace

void TTesselUDPSocket::AddMulticast(UStringView MulticastIP) {
  ChangeMembership(FSocket, MulticastIP, IP_ADD_MEMBERSHIP);
}

void TTesselUDPSocket::DropMulticast(UStringView MulticastIP) {
  ChangeMembership(FSocket, MulticastIP, IP_DROP_MEMBERSHIP);
}

void TTesselUDPSocket::EnableMulticastLoop(bool Value) {
  SetIntOption(IPPROTO_IP, IP_MULTICAST_LOOP, Value ? 1 : 0);
}

std::int32_t TTesselUDPSocket::GetMulticastTTL() const {
  return GetIntOption(IPPROTO_IP, IP_MULTICAST_TTL);
}

// Separate from SetTimeToLive, which covers unicast. The system default of 1 keeps multicast
// datagrams on the local network.
void TTesselUDPSocket::SetMulticastTTL(std::int32_t Value) {
  SetIntOption(IPPROTO_IP, IP_MULTICAST_TTL, Value);
}

// --- Utilities
// ------------------------------------------------------------------------------------

std::int32_t TTesselSocketUtils::GetAddress(UStringView AName) {
  std::string Text;
  if (!HostNameText(AName, Text)) {
    return -1;
  }
  in_addr Address{};
  // Numeric texts are settled here without the resolver.
  if (inet_aton(Text.c_str(), &Address) != 0) {
    return static_cast<std::int32_t>(Address.s_addr);
  }
  std::vector<std::string> Found;
  // When a name has several addresses, the first one counts.
  if (!platform::ResolveIPv4(Text, Found) || inet_aton(Found.front().c_str(), &Address) == 0) {
    return -1;
  }
  return static_cast<std::int32_t>(Address.s_addr);
}

// Resolves the name to find out, so a host name can block for the length of a resolver call.
bool TTesselSocketUtils::IsValidAdress(UStringView AName) {
  return GetAddress(AName) != -1;
}

UString TTesselSocketUtils::GetHostName() {
  // One byte larger than the size passed and filled with zeros, so the text ends with a NUL even
  // if gethostname cuts a long name.
  char Buffer[261] = {};
  if (::gethostname(Buffer, 260) != 0) {
    return UString();
  }
  return FromUtf8(Buffer);
}

UString TTesselSocketUtils::GetHostName(UStringView HostAddress) {
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  // A reverse look-up needs a numeric address; a host name gives an empty result.
  if (!ParseDotted(HostAddress, Address.sin_addr)) {
    return UString();
  }
  char Name[NI_MAXHOST] = {};
  // NI_NAMEREQD makes the call fail for an address without a name, where it would otherwise hand
  // back the number as text.
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&Address), sizeof(Address), Name,
                    sizeof(Name), nullptr, 0, NI_NAMEREQD) != 0) {
    return UString();
  }
  return FromUtf8(Name);
}

UString TTesselSocketUtils::GetHostAddress(UStringView HostName) {
  std::string Text;
  std::vector<std::string> Found;
  if (!HostNameText(HostName, Text) || !platform::ResolveIPv4(Text, Found)) {
    return UString();
  }
  return FromUtf8(Found.front());
}

UString TTesselSocketUtils::GetHostAddress() {
  return GetHostAddress(GetHostName());
}

std::unique_ptr<TStrings> TTesselSocketUtils::GetHostAddressList(UStringView HostName) {
  // An empty name gives a null pointer, whereas a name that cannot be resolved gives an empty
  // list, so callers have to allow for both.
  if (HostName.empty()) {
    return nullptr;
  }
  auto Result = std::make_unique<TStringList>();
  std::string Text;
  std::vector<std::string> Found;
  if (HostNameText(HostName, Text) && platform::ResolveIPv4(Text, Found)) {
    for (const std::string& Address : Found) {
      Result->Add(FromUtf8(Address));
    }
  }
  return Result;
}

std::unique_ptr<TStrings> TTesselSocketUtils::GetHostAddressList() {
  return GetHostAddressList(GetHostName());
}

UString TTesselSocketUtils::GetLocalBroadcastAddress(UStringView SubnetMask,
                                                     UStringView IPAddress) {
  const auto Mask = static_cast<std::uint32_t>(GetAddress(SubnetMask));
  const auto Address = static_cast<std::uint32_t>(GetAddress(IPAddress));
  return AddressText(ToIPAddress(static_cast<std::int32_t>(Address | ~Mask)));
}

UString TTesselSocketUtils::GetLocalBroadcastAddress(UStringView SubnetMask) {
  return GetLocalBroadcastAddress(SubnetMask, GetHostAddress());
}

// Computes the ones' complement checksum of the Internet protocols. Words are summed in memory
// order, so the result is to be stored as it is, without htons. An empty buffer gives 0xFFFF.
std::uint16_t TTesselSocketUtils::CheckSum(const void* Buffer, std::int32_t BufferLen) {
  const auto* P = static_cast<const std::uint8_t*>(Buffer);
  std::uint64_t Sum = 0;
  std::int32_t Left = std::max(BufferLen, 0);
  for (; Left > 1; Left -= 2, P += 2) {
    std::uint16_t Word;
    // memcpy is used because the buffer may start at an odd address.
    std::memcpy(&Word, P, 2);
    Sum += Word;
  }
  if (Left == 1) {
    Sum += *P;
  }
  // Adds the carries back in until 16 bits remain: 0x2FFFF becomes 0x10001, then 0x0002, and the
  // inverted result is 0xFFFD. One round is not always enough, hence the loop.
  while ((Sum >> 16) != 0) {
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  return static_cast<std::uint16_t>(~Sum);
}

UString TTesselSocketUtils::AddressText(const TTesselIPAddress& AnAddress) {
  in_addr Address{};
  std::memcpy(&Address, AnAddress.Bytes.data(), 4);
  return DottedText(Address);
}

// Copies the bytes without a swap, since GetAddress already keeps them in network order;
// AddressText relies on the same layout.
TTesselIPAddress TTesselSocketUtils::ToIPAddress(std::int32_t AnAddress) noexcept {
  TTesselIPAddress Result;
  std::memcpy(Result.Bytes.data(), &AnAddress, 4);
  return Result;
}

// --- Library
// --------------------------------------------------------------------------------------

TTesselSocketLibrary::TTesselSocketLibrary()
    : TTesselSingleton(u"TTesselSocketLibrary"), FDescription(u"Linux IPv4 sockets"),
      FHighestVersion(0x0202), FMaxUDPDatagram(65507) {
  // The soft limit on open files bounds the number of sockets. It is capped at 65535 before the
  // cast to 16 bits, where a larger or unlimited value would lose its upper bits; 0 means it could
  // not be read.
  rlimit Limit{};
  FMaxSockets = ::getrlimit(RLIMIT_NOFILE, &Limit) == 0
                    ? static_cast<std::uint16_t>(std::min<rlim_t>(Limit.rlim_cur, 65535))
                    : 0;
}

// The first call creates the library object. Constructing another one directly while it exists
// raises ETesselSingletonError.
TTesselSocketLibrary& SocketLibrary() {
  return TTesselSocketLibrary::Instance();
}

// --- Reader and writer
// ------------------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselTCPSocketReader, TTesselReader)
VELORA_IMPLEMENT_CLASS(TTesselTCPSocketWriter, TTesselWriter)

TTesselTCPSocketReader::TTesselTCPSocketReader(TTesselTCPSocket& ASocket) : FSocket(ASocket) {}

bool TTesselTCPSocketReader::CanRead() {
  // Buffered bytes count as readable without a look at the socket, which may itself have nothing
  // more to offer.
  if (FWindow < FWindowEnd) {
    return true;
  }
  // The answer is kept so that the next Receive can skip its first poll. A closed connection also
  // counts as readable, and the following Read then returns 0.
  FReadable = FSocket.Poll(FTimeOut, TTesselSocketSelectMode::ssmRead);
  return FReadable;
}

void TTesselTCPSocketReader::SetBufferSize(std::int32_t Value) {
  Value = std::max(Value, 0);
  if (Value == FBufferSize) {
    return;
  }
  std::unique_ptr<std::uint8_t[]> Buffer;
  const std::int32_t Unread = Buffered();
  // Going from 4096 to 0 with 100 unread bytes still allocates 100 bytes for them, while
  // FBufferSize becomes 0 and later reads bypass the buffer.
  if (Value > 0 || Unread > 0) {
    // Unread bytes move along (a smaller buffer still holds them all).
    Buffer = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(std::max(Value, Unread)));
    if (Unread > 0) {
      std::memcpy(Buffer.get(), FWindow, static_cast<std::size_t>(Unread));
    }
  }
  // The old buffer is freed here, so the unread bytes must have been copied before; both window
  // pointers are then set anew into the new block.
  FBuffer = std::move(Buffer);
  FBufferSize = Value;
  FWindow = FBuffer.get();
  FWindowEnd = FWindow + Unread;
}

std::int32_t TTesselTCPSocketReader::Receive(std::uint8_t* APlace, std::int32_t AMinimum,
                                             std::int32_t ACapacity, std::int32_t AProgressBase) {
  // Collects at least AMinimum bytes but accepts up to ACapacity, so one receive can fill the
  // buffer beyond the request. Fewer are returned only when the peer closes; an expired idle limit
  // raises instead.
  std::int32_t Got = 0;
  TIdleLimit Idle(FIdleLimit);
  // Right after CanRead found the socket readable the first receive goes
  // without another poll; every other step polls first.
  bool First = FReadable;
  // Cleared at once, as the knowledge from CanRead holds for one receive only.
  FReadable = false;
  while (Got < AMinimum) {
    bool Moved = false;
    // FTimeOut is merely the length of a step here: when it runs out, the loop reports progress,
    // checks the idle limit and polls again.
    if (First || FSocket.Poll(Idle.NextWait(FTimeOut), TTesselSocketSelectMode::ssmRead)) {
      First = false;
      bool WouldBlock = false;
      const std::int32_t Received = FSocket.RecvNow(APlace + Got, ACapacity - Got, WouldBlock);
      if (!WouldBlock) {
        if (Received <= 0) {
          break; // the peer closed the connection
        }
        Got += Received;
        Moved = true;
        Idle.Progressed();
      }
    }
    // AProgressBase is what Read has already taken from the buffer: 100 bytes wanted with 30
    // buffered are reported as a total of 100, starting from 30. The sums are made in 64 bits so
    // they cannot overflow.
    DoProgress(std::int64_t{AProgressBase} + AMinimum, std::int64_t{AProgressBase} + Got);
    if (!Moved) {
      Idle.Check();
    }
  }
  return Got;
}

std::int32_t TTesselTCPSocketReader::Read(void* ABuf, std::int32_t ACount) {
  if (ACount <= 0) {
    return 0;
  }
  auto* Place = static_cast<std::uint8_t*>(ABuf);
  std::int32_t Done = 0;
  // Bytes left from an earlier receive come first, as they are older in the stream. If they cover
  // the request, no system call is made.
  if (FWindow < FWindowEnd) {
    Done = std::min(ACount, Buffered());
    std::memcpy(Place, FWindow, static_cast<std::size_t>(Done));
    FWindow += Done;
    if (Done == ACount) {
      return Done;
    }
  }
  const std::int32_t Rest = ACount - Done;
  if (!FBuffer || Rest >= FBufferSize) {
    // Unbuffered, or a block at least as large as the buffer: straight to the caller.
    return Done + Receive(Place + Done, Rest, Rest, Done);
  }
  // The window is used up at this point, so the buffer can be filled from its start. With 4096
  // bytes of buffer, 100 unread and 300 wanted, Rest is 200; if 1000 bytes arrive, 200 go to the
  // caller and 800 stay in the window.
  const std::int32_t Got = Receive(FBuffer.get(), Rest, FBufferSize, Done);
  // Got is below Rest when the peer closed early; the caller then receives a short count and the
  // window ends up empty.
  const std::int32_t Taken = std::min(Got, Rest);
  std::memcpy(Place + Done, FBuffer.get(), static_cast<std::size_t>(Taken));
  FWindow = FBuffer.get() + Taken;
  FWindowEnd = FBuffer.get() + Got;
  return Done + Taken;
}

TTesselTCPSocketWriter::TTesselTCPSocketWriter(TTesselTCPSocket& ASocket) : FSocket(ASocket) {}

std::int32_t TTesselTCPSocketWriter::Write(const void* ABuf, std::int32_t ACount) {
  const auto* Place = static_cast<const std::uint8_t*>(ABuf);
  std::int32_t Done = 0;
  TIdleLimit Idle(FIdleLimit);
  // A send is tried first and the socket polled only when it is full: the same
  // waits as polling before every piece, one call less per piece.
  bool MustWait = false;
  // The pieces show only to a progress handler and in the send log. Without
  // either the kernel gets the bytes in one call: the peer receives the same
  // stream, and a piece costs a system call each (a 64 KiB message four times
  // the time of the round trip).
  const bool InPieces = static_cast<bool>(OnProgress()) || LogActive(SocketSendLogNamespace);
  while (ACount > 0) {
    bool Moved = false;
    // After a poll that timed out MustWait is still set, so the loop polls again and does not try
    // a send.
    if (!MustWait || FSocket.Poll(Idle.NextWait(FTimeOut), TTesselSocketSelectMode::ssmWrite)) {
      const std::int32_t Piece = InPieces ? std::min(ACount, SendPieceSize) : ACount;
      bool WouldBlock = false;
      // ACount > Piece marks that more pieces follow. When everything goes in one call the two are
      // equal and MSG_MORE is not set.
      const std::int32_t Sent = FSocket.SendNow(Place, Piece, ACount > Piece, WouldBlock);
      MustWait = WouldBlock;
      if (!WouldBlock) {
        if (Sent <= 0) {
          break;
        }
        ACount -= Sent;
        Done += Sent;
        Place += Sent;
        Moved = true;
        Idle.Progressed();
      }
    }
    // Sent bytes move from ACount to Done, so their sum stays the total of this Write throughout.
    DoProgress(std::int64_t{Done} + ACount, Done);
    // The idle limit is tested only after a step that moved nothing, so a slow but steady transfer
    // may last longer than the limit.
    if (!Moved) {
      Idle.Check();
    }
  }
  return Done;
}

} // namespace velora
