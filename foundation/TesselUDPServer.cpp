/*
 * Receives UDP datagrams on a background thread and, built on that, answers discovery requests
 * from clients looking for a server. The server opens a listener on the caller's thread, then
 * starts it; the listener loops on its own thread, waiting, receiving and handing each accepted
 * packet to the read handler. Stopping sets a flag and signals an event handle that the loop polls
 * beside its socket. The discovery part plugs its request parser in as the read handler, limits
 * answers per source address and sends each answer from a separate socket. Handlers therefore run
 * on the listener thread, and the announced host data they read is guarded by a lock.
 */
#include "foundation/TesselUDPServer.h"

#include "foundation/TesselIO.h"
#include "foundation/TesselLogs.h"
#include "platform/HostInfo.h"
#include "platform/Win32Errors.h"
#include "platform/WinSockErrors.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velora {

namespace {

// Stores the code as the last error before throwing, so the last error and the exception agree.
[[noreturn]] void RaiseSocketError(std::uint32_t ACode) {
  platform::SetLastError(ACode);
  throw ETesselSocketError(ACode);
}

TTesselIPAddress IPAddressOf(const sockaddr* AnAddress) {
  TTesselIPAddress Result;
  std::memcpy(Result.Bytes.data(), &reinterpret_cast<const sockaddr_in*>(AnAddress)->sin_addr, 4);
  return Result;
}

// The broadcast addresses of the interface that has AnAddress.
std::vector<TTesselIPAddress> BroadcastAddressesOf(const TTesselIPAddress& AnAddress) {
  std::vector<TTesselIPAddress> Result;
  ifaddrs* List = nullptr;
  // Without an interface list the result is empty, and a filtered listener then accepts only its
  // own address and 255.255.255.255.
  if (getifaddrs(&List) != 0) {
    return Result;
  }
  for (const ifaddrs* A = List; A != nullptr; A = A->ifa_next) {
    // An interface may have no address at all, and the broadcast field is meaningful only when
    // IFF_BROADCAST is set, so both are checked before either is read.
    if (A->ifa_addr != nullptr && A->ifa_addr->sa_family == AF_INET &&
        (A->ifa_flags & IFF_BROADCAST) != 0 && A->ifa_broadaddr != nullptr &&
        A->ifa_broadaddr->sa_family == AF_INET && IPAddressOf(A->ifa_addr) == AnAddress) {
      Result.push_back(IPAddressOf(A->ifa_broadaddr));
    }
  }
  freeifaddrs(List);
  return Result;
}

void LogEntry(TTesselLogEventType AType, UStringView AText) {
  LogManager().AddEntry(AType, AText, SocketLogNamespace);
}

bool LogActive() noexcept {
  return LogManager().IsEnabled(SocketLogNamespace);
}

UString ExceptionText(const std::exception& E) {
  // The library's own exceptions give class name and message; for others only what() is available,
  // read as UTF-8.
  if (const auto* Known = dynamic_cast<const Exception*>(&E)) {
    return AsciiToUString(Known->ClassName()) + u": " + Known->Message();
  }
  return FromUtf8(E.what());
}

// Steady rather than wall-clock time, so setting the system clock neither grants nor withholds
// replies in the rate limiter.
std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

// --- Thread -----------------------------------------------------------------------------------

TTesselThread::~TTesselThread() {
  // Destroying a joinable std::thread ends the process, so the thread is joined here, or detached
  // when it is destroying itself, since it cannot join itself. By now the derived part is gone: a
  // descendant whose Execute uses its own members must terminate and wait in its own destructor,
  // as the UDP listener does.
  if (FThread.joinable()) {
    Terminate();
    if (IsCurrentThread()) {
      FThread.detach();
    } else {
      FThread.join();
    }
  }
}

void TTesselThread::Start() {
  // A thread object runs once; a second Start does nothing, even after the first run has ended.
  if (FStarted) {
    return;
  }
  FStarted = true;
  // Set before the thread exists, so Running is already true when Start returns, even if the new
  // thread has not been scheduled yet.
  FRunning = true;
  FThread = std::thread([this] { Run(); });
}

void TTesselThread::Run() {
  ApplyThreadPriority(FPriority);
  try {
    Execute();
  } catch (...) {
    // An exception leaving the thread function would end the process, so it is kept here instead.
    FFatalException = std::current_exception();
  }
  FRunning = false;
}

void TTesselThread::Terminate() {
  // The flag goes first: a loop woken by TerminatedSet must already see it. This only asks the
  // thread to end; WaitFor does the waiting.
  FTerminated = true;
  TerminatedSet();
}

void TTesselThread::WaitFor() {
  // After a join the thread is no longer joinable, so repeated calls return at once, as does a
  // call from the thread itself.
  if (FThread.joinable() && !IsCurrentThread()) {
    FThread.join();
  }
}

bool TTesselThread::IsCurrentThread() const noexcept {
  // A thread not started or already joined has the empty id, which matches no running thread.
  return FThread.get_id() == std::this_thread::get_id();
}

// --- Packet and listener -------------------------------------------------------------------------

TTesselUDPPacket::TTesselUDPPacket(std::int32_t ACapacity)
    : FCapacity(std::max(ACapacity, 0)), FBuffer(FCapacity) {}

// Copies the server's settings, so later changes to them reach only the next listener. The server
// itself is held by reference and must outlive the listener.
TTesselUDPListener::TTesselUDPListener(TTesselCustomUDPServer& AServer)
    : FServer(AServer), FPacket(std::make_unique<TTesselUDPPacket>(AServer.FBufferSize)),
      FSocket(std::make_unique<TTesselUDPSocket>()), FLocalHost(AServer.FLocalHost),
      FLocalPort(AServer.FLocalPort), FWaitTime(AServer.FWaitTime) {
  FSocket->SetLocalHost(FLocalHost);
  FSocket->SetLocalPort(static_cast<std::uint16_t>(FLocalPort));
}

TTesselUDPListener::~TTesselUDPListener() {
  // The thread must have ended before the wake handle is closed and the socket and packet are
  // freed, because the loop uses all three.
  Terminate();
  WaitFor();
  if (FWakeHandle != -1) {
    ::close(FWakeHandle);
  }
}

// Runs on the caller's thread before the loop starts, so a bad address or a port in use is raised
// to whoever starts the server.
void TTesselUDPListener::Open() {
  // Checks the full value because the constructor narrowed it to 16 bits for the socket: 65536
  // would become 0, which asks the system for any free port.
  if (FLocalPort < 0 || FLocalPort > 65535) {
    RaiseSocketError(platform::WSAEINVAL);
  }
  const std::int32_t Address = FLocalHost.empty() ? 0 : TTesselSocketUtils::GetAddress(FLocalHost);
  if (Address == -1) {
    RaiseSocketError(platform::WSAEADDRNOTAVAIL);
  }
  FFiltered = Address != 0;
  if (FFiltered) {
    const TTesselIPAddress Own = TTesselSocketUtils::ToIPAddress(Address);
    // The address must be one of this machine's, as a bind to it would demand.
    TTesselUDPSocket Probe;
    Probe.SetLocalHost(TTesselSocketUtils::AddressText(Own));
    Probe.CreateSocket();
    Probe.Bind();
    FAccepted = BroadcastAddressesOf(Own);
    FAccepted.push_back(Own);
    FAccepted.push_back(TTesselSocketUtils::ToIPAddress(-1)); // 255.255.255.255
  }
  // Bound to every address even when one is configured: on Linux a socket bound to a single
  // unicast address does not get broadcasts. The wanted address is enforced for each datagram by
  // Accepts.
  FSocket->SetLocalHost(u"0.0.0.0");
  FSocket->CreateSocket();
  if (FFiltered) {
    // Needed for the filter, which compares each datagram's destination address; switched on
    // before Bind so that the first datagram is covered.
    FSocket->EnablePacketInfo(true);
  }
  FSocket->Bind();
  // With local port 0 the system picks the port, so the real one is known only after Bind.
  FBoundPort = FSocket->LocalPort();
  FWakeHandle = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FWakeHandle == -1) {
    throw ETesselSocketError(platform::SetLastErrorFromSocketErrno());
  }
}

void TTesselUDPListener::TerminatedSet() {
  // Nothing reads the event back, so once signalled it stays readable: a Terminate that comes just
  // before a wait still ends that wait. The write result can be ignored, since a full counter is
  // readable too.
  if (FWakeHandle != -1) {
    const std::uint64_t One = 1;
    [[maybe_unused]] const ssize_t Written = ::write(FWakeHandle, &One, sizeof(One));
  }
}

bool TTesselUDPListener::WaitForDatagram(std::int32_t ATimeout) {
  pollfd Entries[2] = {};
  Entries[0].fd = FSocket->Handle();
  Entries[0].events = POLLIN;
  Entries[1].fd = FWakeHandle;
  Entries[1].events = POLLIN;
  const int Result = ::poll(Entries, 2, ATimeout);
  if (Result < 0) {
    if (errno == EINTR) {
      // A signal interrupted the wait; the loop checks Terminated and waits again.
      return false;
    }
    throw ETesselSocketError(platform::SetLastErrorFromSocketErrno());
  }
  // The wake handle wins over a waiting datagram, so no further packet is handled after Terminate.
  if (Result == 0 || Entries[1].revents != 0) {
    return false;
  }
  if ((Entries[0].revents & POLLNVAL) != 0) {
    RaiseSocketError(platform::WSAENOTSOCK);
  }
  // An error state counts as ready as well, so that Recv picks the error up and raises it.
  return Entries[0].revents != 0;
}

// One packet object serves all datagrams: the next one overwrites its buffer, so a handler that
// needs the data after it returns must copy it.
void TTesselUDPListener::ReceiveOne() {
  TTesselMemoryStream& Buffer = FPacket->Buffer();
  // Grown to full capacity to give Recv room, then cut to the bytes received. With capacity 1024
  // and 100 bytes received, the handler sees a stream of size 100 at position 0.
  Buffer.SetSize(FPacket->Capacity());
  TTesselIPAddress Destination;
  std::int32_t Received = 0;
  try {
    Received = FSocket->Recv(Buffer.Memory(), FPacket->Capacity(), Destination);
  } catch (...) {
    // Leaves no bytes of an earlier datagram behind when receiving fails.
    Buffer.SetSize(0);
    throw;
  }
  Buffer.SetSize(Received);
  Buffer.SetPosition(0);
  FPacket->SetPeerHost(FSocket->PeerHost());
  FPacket->SetPeerPort(FSocket->PeerPort());
  if (FFiltered && !Accepts(Destination)) {
    return;
  }
  // The handler's failure concerns this datagram only.
  try {
    FServer.DoRead(*this, *FPacket);
  } catch (const std::exception& E) {
    Report(E);
  } catch (...) {
    Report(Exception(UString(u"Unknown exception")));
  }
}

bool TTesselUDPListener::Accepts(const TTesselIPAddress& ADestination) const {
  return std::find(FAccepted.begin(), FAccepted.end(), ADestination) != FAccepted.end();
}

// Runs inside the loop's catch blocks, where a second exception would leave the loop, hence
// noexcept and the swallowed failure.
void TTesselUDPListener::Report(const std::exception& E) noexcept {
  try {
    FServer.DoException(*this, E);
  } catch (...) {
    // A failing report must not end the listener either.
  }
}

void TTesselUDPListener::Execute() {
  // Zero or below: no time limit; Terminate wakes the wait in any case.
  const std::int32_t Wait = FWaitTime > 0 ? FWaitTime : -1;
  bool Failed = false;
  while (!Terminated()) {
    try {
      if (Failed) {
        // A socket that failed may fail again at once: give it a wait time.
        Failed = false;
        // Polls only the wake handle, so the failing socket cannot cut the pause short while
        // Terminate still can. Without a configured wait time the pause is 1000 ms.
        pollfd Wake{FWakeHandle, POLLIN, 0};
        ::poll(&Wake, 1, Wait > 0 ? Wait : 1000);
        continue;
      }
      if (WaitForDatagram(Wait)) {
        ReceiveOne();
      }
    } catch (const ETesselSocketError& E) {
      Report(E);
      // A datagram too long for the buffer is gone; anything else may repeat.
      Failed = E.ErrorCode() != platform::WSAEMSGSIZE;
    } catch (const std::exception& E) {
      Report(E);
      Failed = true;
    } catch (...) {
      Report(Exception(UString(u"Unknown exception")));
      Failed = true;
    }
  }
  // Outside the loop's own try, so a failing close is reported here instead of becoming the
  // thread's fatal exception.
  try {
    FSocket->CloseSocket();
  } catch (const std::exception& E) {
    Report(E);
  }
}

// --- Server
// ------------------------------------------------------------------------------------------

TTesselCustomUDPServer::TTesselCustomUDPServer() : TTesselCustomUDPServer(UString(), 0) {}

TTesselCustomUDPServer::TTesselCustomUDPServer(UString ALocalHost, std::int32_t ALocalPort)
    : FLocalHost(std::move(ALocalHost)), FLocalPort(ALocalPort) {}

TTesselCustomUDPServer::~TTesselCustomUDPServer() {
  Stop();
}

void TTesselCustomUDPServer::Start() {
  if (IsActive()) {
    return;
  }
  // A listener that ended on its own is gone for good.
  Stop();
  // Held in a local until opened and started: if Open throws, the listener is freed here and the
  // server stays inactive.
  std::unique_ptr<TTesselUDPListener> Listener = CreateListener();
  Listener->Open();
  Listener->SetPriority(TTesselThreadPriority::tpIdle);
  Listener->Start();
  FListener = std::move(Listener);
}

void TTesselCustomUDPServer::Stop() {
  if (FListener == nullptr) {
    return;
  }
  FListener->Terminate();
  if (FListener->IsCurrentThread()) {
    // From a handler: the listener ends after it; the next Start or Stop frees it.
    return;
  }
  // Waits for a handler that is still running, so the caller must not hold a lock which that
  // handler needs.
  FListener->WaitFor();
  FListener.reset();
}

bool TTesselCustomUDPServer::IsActive() const noexcept {
  // False as soon as Terminate is called, though the thread may still be finishing a handler.
  return FListener != nullptr && FListener->Running() && !FListener->Terminated();
}

std::uint16_t TTesselCustomUDPServer::ListenerPort() const noexcept {
  return IsActive() ? FListener->BoundPort() : 0;
}

std::unique_ptr<TTesselUDPListener> TTesselCustomUDPServer::CreateListener() {
  return std::make_unique<TTesselUDPListener>(*this);
}

void TTesselCustomUDPServer::DoException(TTesselThread& Sender, const std::exception& E) {
  // An assigned handler replaces the log entry. It runs on the listener thread, and what it throws
  // is dropped by Report.
  if (FOnException) {
    FOnException(Sender, E);
    return;
  }
  if (LogActive()) {
    LogEntry(TTesselLogEventType::letError, u"UDP listener: " + ExceptionText(E));
  }
}

void TTesselCustomUDPServer::DoRead(TTesselThread& Sender, TTesselUDPPacket& Packet) {
  if (FOnRead) {
    FOnRead(Sender, Packet);
  }
}

// --- Discovery
// ------------------------------------------------------------------------------------------

TTesselAutoDiscoveryInfo::TTesselAutoDiscoveryInfo()
    : FHostName(TTesselSocketUtils::GetHostName()), FHostAddress(MachineHostAddress()) {}

UString TTesselAutoDiscoveryInfo::MachineHostAddress() {
  // Non-loopback addresses come first; the host name may resolve to a loopback
  // address (127.0.1.1 by a Debian hosts file) that no client can reach.
  const std::vector<std::string> Addresses = platform::LocalIPv4Addresses();
  if (!Addresses.empty() && Addresses.front().rfind("127.", 0) != 0) {
    return FromUtf8(Addresses.front());
  }
  UString Result = TTesselSocketUtils::GetHostAddress();
  if (Result.empty() && !Addresses.empty()) {
    Result = FromUtf8(Addresses.front());
  }
  return Result;
}

UString TTesselAutoDiscoveryInfo::HostName() const {
  // The listener thread reads these values while the program may change them, so a copy is
  // returned under the lock. Each property locks separately: an answer built during several
  // changes can mix old and new values.
  std::lock_guard Guard(FLock);
  return FHostName;
}

void TTesselAutoDiscoveryInfo::SetHostName(UString Value) {
  std::lock_guard Guard(FLock);
  FHostName = std::move(Value);
}

UString TTesselAutoDiscoveryInfo::HostAddress() const {
  std::lock_guard Guard(FLock);
  return FHostAddress;
}

void TTesselAutoDiscoveryInfo::SetHostAddress(UString Value) {
  std::lock_guard Guard(FLock);
  FHostAddress = std::move(Value);
}

UString TTesselAutoDiscoveryInfo::HostInfo() const {
  std::lock_guard Guard(FLock);
  return FHostInfo;
}

void TTesselAutoDiscoveryInfo::SetHostInfo(UString Value) {
  std::lock_guard Guard(FLock);
  FHostInfo = std::move(Value);
}

std::uint16_t TTesselAutoDiscoveryInfo::HostPort() const {
  std::lock_guard Guard(FLock);
  return FHostPort;
}

void TTesselAutoDiscoveryInfo::SetHostPort(std::uint16_t Value) {
  std::lock_guard Guard(FLock);
  FHostPort = Value;
}

namespace detail {

std::int64_t TReplyRateLimiter::Refilled(const TBucket& ABucket, std::int64_t ANow) {
  // Clamped at 0 because the caller takes the time before the lock, so a slightly older time can
  // arrive after a newer one.
  const std::int64_t Elapsed = std::max<std::int64_t>(0, ANow - ABucket.Last);
  // AllowedPerSecond replies per 1000 ms are AllowedPerSecond thousandths per ms.
  return std::min(AllowedBurst * 1000, ABucket.Tokens + Elapsed * AllowedPerSecond);
}

// A token bucket for each source, counted in thousandths of a reply. At a rate of 5 per second,
// for example, 200 ms add 200 * 5 = 1000 thousandths, which is one reply, up to the burst limit.
bool TReplyRateLimiter::Allow(std::uint32_t ASource, std::int64_t ANow) {
  std::lock_guard Guard(FLock);
  auto Found = FBuckets.find(ASource);
  if (Found == FBuckets.end()) {
    if (FBuckets.size() >= MaxSources) {
      // Only sources whose bucket has refilled completely are dropped; a new bucket would start
      // just as full, so forgetting them changes nothing.
      std::erase_if(FBuckets, [ANow](const auto& AnEntry) {
        return Refilled(AnEntry.second, ANow) >= AllowedBurst * 1000;
      });
      if (FBuckets.size() >= MaxSources) {
        // Still full of active sources: new ones are refused, which keeps the table bounded.
        return false;
      }
    }
    Found = FBuckets.emplace(ASource, TBucket{AllowedBurst * 1000, ANow}).first;
  }
  TBucket& Bucket = Found->second;
  Bucket.Tokens = Refilled(Bucket, ANow);
  // Moving Last backwards would credit the same stretch of time twice.
  Bucket.Last = std::max(Bucket.Last, ANow);
  // A reply costs 1000: 999 is refused and kept to grow further, 1500 passes and leaves 500.
  if (Bucket.Tokens < 1000) {
    return false;
  }
  Bucket.Tokens -= 1000;
  return true;
}

} // namespace detail

TTesselAutoDiscoveryListener::TTesselAutoDiscoveryListener(UString ADiscoveryID)
    : FDiscoveryID(std::move(ADiscoveryID)),
      FPublicInfo(std::make_unique<TTesselAutoDiscoveryInfo>()),
      FUDPServer(std::make_unique<TTesselUDPServer>()) {
  FUDPServer->SetOnRead(
      [this](TTesselThread& Sender, TTesselUDPPacket& Packet) { HandleRequest(Sender, Packet); });
}

TTesselAutoDiscoveryListener::~TTesselAutoDiscoveryListener() {
  // Ends the listener thread first, since HandleRequest reads the public info and would otherwise
  // use it after it is freed.
  FUDPServer.reset();
  FPublicInfo.reset();
}

void TTesselAutoDiscoveryListener::Start() {
  if (FUDPServer->IsActive()) {
    return;
  }
  FUDPServer->Start();
  // A responder on one address announces that address; one on every address
  // announces the machine's, looked up again at each start, so that neither
  // the address of an earlier start nor an address the machine has since lost
  // stays in the answers.
  const std::int32_t Address =
      LocalHost().empty() ? 0 : TTesselSocketUtils::GetAddress(LocalHost());
  // Announces the numeric address even when the local host was set as a name.
  if (Address != 0 && Address != -1) {
    FPublicInfo->SetHostAddress(
        TTesselSocketUtils::AddressText(TTesselSocketUtils::ToIPAddress(Address)));
  } else {
    FPublicInfo->SetHostAddress(TTesselAutoDiscoveryInfo::MachineHostAddress());
  }
}

void TTesselAutoDiscoveryListener::Stop() {
  FUDPServer->Stop();
}

namespace {

// Reads a request from the datagram, every size checked against what is left.
class TRequestCursor {
public:
  // Refers to the packet's buffer without copying it, so the cursor must not outlive the request.
  TRequestCursor(const std::uint8_t* AData, std::int64_t ASize) : FData(AData), FLeft(ASize) {}

  std::int64_t Left() const noexcept { return FLeft; }
  // Moves past the text only on a match; otherwise the cursor stays where it was.
  bool Signature(std::string_view AText) {
    if (FLeft < static_cast<std::int64_t>(AText.size()) ||
        std::memcmp(FData, AText.data(), AText.size()) != 0) {
      return false;
    }
    Skip(static_cast<std::int64_t>(AText.size()));
    return true;
  }
  // Least significant byte first on any host: 10 00 00 00 (hex) gives 16. Neither this nor Word
  // checks the length, so the caller must compare Left beforehand.
  std::uint32_t LongWord() {
    const std::uint32_t Value = std::uint32_t{FData[0]} | std::uint32_t{FData[1]} << 8 |
                                std::uint32_t{FData[2]} << 16 | std::uint32_t{FData[3]} << 24;
    Skip(4);
    return Value;
  }
  std::uint16_t Word() {
    const auto Value = static_cast<std::uint16_t>(FData[0] | FData[1] << 8);
    Skip(2);
    return Value;
  }
  // Needs a count of at least 0 and twice as many bytes left; 3 units take 6 bytes.
  UString Units(std::int32_t ACount) {
    UString Result(static_cast<std::size_t>(ACount), u'\0');
    for (char16_t& Unit : Result) {
      Unit = static_cast<char16_t>(Word());
    }
    return Result;
  }

private:
  void Skip(std::int64_t ACount) {
    FData += ACount;
    FLeft -= ACount;
  }
  const std::uint8_t* FData;
  std::int64_t FLeft;
};

} // namespace

// A request is the signature, a 4-byte count, that many UTF-16 units of discovery ID and a 2-byte
// reply port; bytes after it are ignored. Malformed requests are logged, while a foreign signature
// or another ID is passed over silently, as other programs and servers may share the port.
void TTesselAutoDiscoveryListener::HandleRequest(TTesselThread& /*Sender*/,
                                                 TTesselUDPPacket& Packet) {
  const auto Skip = [&Packet](UStringView AReason) {
    if (LogActive()) {
      LogEntry(TTesselLogEventType::letWarning,
               Format(u"Discovery request from %s:%d skipped: %s",
                      {Packet.PeerHost(), Packet.PeerPort(), AReason}));
    }
  };
  try {
    TTesselMemoryStream& Buffer = Packet.Buffer();
    const std::int64_t Start = std::clamp<std::int64_t>(Buffer.GetPosition(), 0, Buffer.GetSize());
    TRequestCursor Request(Buffer.Memory() + Start, Buffer.GetSize() - Start);
    const std::string_view Signature(DiscoveryRequestSignature);
    if (Request.Left() < static_cast<std::int64_t>(Signature.size())) {
      Skip(u"too short");
      return;
    }
    if (!Request.Signature(Signature)) {
      return; // no discovery request
    }
    if (Request.Left() < 4) {
      Skip(u"cut off before the discovery ID");
      return;
    }
    // A count of 2^31 or more turns negative here and is refused by the check below.
    const auto Count = static_cast<std::int32_t>(Request.LongWord());
    if (Count < 0 || Count > MaxDiscoveryIDLength) {
      Skip(u"discovery ID length out of range");
      return;
    }
    // Computed in 64 bits, before Units allocates or reads: a count of 10 needs 20 bytes.
    if (std::int64_t{Count} * 2 > Request.Left()) {
      Skip(u"cut off in the discovery ID");
      return;
    }
    if (Request.Units(Count) != FDiscoveryID) {
      return; // a request for another kind of server
    }
    // Called before the reply port and the rate limit are checked, so it also sees requests that
    // get no answer. If it throws, the request is logged as skipped and not answered.
    if (FOnDiscoveryPacket) {
      FOnDiscoveryPacket(*this);
    }
    if (Request.Left() < 2) {
      Skip(u"cut off before the reply port");
      return;
    }
    const std::uint16_t ReplyPort = Request.Word();
    if (ReplyPort == 0) {
      Skip(u"reply port 0");
      return;
    }
    // The key is the address without the port, so all programs on one machine share one allowance.
    const auto Source =
        static_cast<std::uint32_t>(TTesselSocketUtils::GetAddress(Packet.PeerHost()));
    if (!FReplies.Allow(Source, SteadyMilliseconds())) {
      if (LogActive()) {
        // Only at debug level, because a flood of requests would otherwise fill the log with
        // warnings.
        LogEntry(TTesselLogEventType::letDebugInfo,
                 Format(u"Discovery request from %s:%d skipped: too many requests",
                        {Packet.PeerHost(), Packet.PeerPort()}));
      }
      return;
    }
    // Goes to the datagram's sender, but to the port named inside the request, not the one it was
    // sent from.
    SendResponse(Packet.PeerHost(), ReplyPort);
  } catch (const std::exception& E) {
    Skip(ExceptionText(E));
  } catch (...) {
    Skip(u"unknown exception");
  }
}

void TTesselAutoDiscoveryListener::SendResponse(UStringView Host, std::uint16_t Port) {
  TTesselMemoryStream Stream;
  {
    // The order of the fields is the wire format that clients read. The block ends the writer
    // before the stream's size and memory are used.
    TTesselStreamWriter Writer(Stream, 0);
    Writer.WriteSignature(DiscoveryResponseSignature);
    Writer.WriteString(FDiscoveryID);
    Writer.WriteString(FPublicInfo->HostName());
    Writer.WriteString(FPublicInfo->HostAddress());
    Writer.WriteWord(FPublicInfo->HostPort());
    Writer.WriteString(FPublicInfo->HostInfo());
  }
  // Long host texts can exceed one datagram; the error is caught in HandleRequest, which logs the
  // request as skipped.
  if (Stream.GetSize() > SocketLibrary().MaxUDPDatagram()) {
    RaiseSocketError(platform::WSAEMSGSIZE);
  }
  TTesselUDPSocket Socket;
  Socket.SetRemoteHost(UString(Host));
  Socket.SetRemotePort(Port);
  Socket.CreateSocket();
  Socket.Send(Stream.Memory(), static_cast<std::int32_t>(Stream.GetSize()));
}

} // namespace velora
