/*
 * Exercises the UDP discovery responder, its reply limiter and the plain UDP server beneath it
 * over real loopback sockets. Requests are built byte by byte, sent from one socket, and carry the
 * port of a second socket on which the reply is awaited. A short wait with an empty result stands
 * for "no answer", and log captures and counters show how far a datagram got. Handlers run while
 * the test thread goes on, so shared results are atomic, locked, or read after the server has
 * stopped.
 */
#include "foundation/TesselUDPServer.h"
#include "platform/HostInfo.h"
#include "platform/WinSockErrors.h"
#include "support/TestSupport.h"

#include "SocketTestSupport.h"
#include "SyncTestSupport.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velora {
namespace {

using namespace platform;
using enum TTesselSocketSelectMode;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using TBytes = std::vector<std::uint8_t>;

// The length of 14 UTF-16 units is built into the fixed offsets and sizes below (28 bytes of ID in
// requests and responses), so another length breaks them.
constexpr char16_t ServerID[] = u"velora6.Server";

// "Tessel.AutoDiscovery.Request" and the ID "velora6.Server".
const TBytes RequestHead = hex("54 65 73 73 65 6C 2E 41 75 74 6F 44 69 73 63 6F 76 65 72 79"
                               "2E 52 65 71 75 65 73 74"
                               "0E 00 00 00 76 00 65 00 6C 00 6F 00 72 00 61 00 36 00 2E 00"
                               "53 00 65 00 72 00 76 00 65 00 72 00");

// A is taken by value and extended, so the caller's array stays as it was and calls can be nested.
TBytes Join(TBytes A, const TBytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// Low byte first: 8100 is 0x1FA4 and gives A4 1F.
TBytes PortBytes(std::uint16_t APort) {
  return {static_cast<std::uint8_t>(APort & 0xFF), static_cast<std::uint8_t>(APort >> 8)};
}

// Low byte first, as the wire format has it: 14 gives 0E 00 00 00. Negative counts are passed as
// their unsigned pattern, such as 0xFFFFFFFF for -1.
TBytes LongBytes(std::uint32_t AValue) {
  return {static_cast<std::uint8_t>(AValue), static_cast<std::uint8_t>(AValue >> 8),
          static_cast<std::uint8_t>(AValue >> 16), static_cast<std::uint8_t>(AValue >> 24)};
}

// Two bytes for each UTF-16 unit, low byte first, with no terminator: "v" gives 76 00.
TBytes Units(UStringView AText) {
  TBytes Result;
  for (char16_t Unit : AText) {
    Result.push_back(static_cast<std::uint8_t>(Unit & 0xFF));
    Result.push_back(static_cast<std::uint8_t>(Unit >> 8));
  }
  return Result;
}

// The first 28 bytes of RequestHead are the ASCII signature; the count and the ID follow it.
TBytes Signature() {
  return TBytes(RequestHead.begin(), RequestHead.begin() + 28);
}

// A request as a client makes it.
TBytes Request(UStringView AnID, std::uint16_t AReplyPort) {
  // Signature, count, ID, reply port. The count is in UTF-16 units, not bytes: for ServerID it is
  // 14 with 28 bytes after it, so the request has 28 + 4 + 28 + 2 = 62 bytes.
  return Join(
      Join(Join(Signature(), LongBytes(static_cast<std::uint32_t>(AnID.size()))), Units(AnID)),
      PortBytes(AReplyPort));
}

// A UDP socket on 127.0.0.1 with a port of its own.
struct TLoopbackSocket : TTesselUDPSocket {
  TLoopbackSocket() {
    // The address has to be set before Bind. No port is set, so the system picks a free one, and
    // LocalPort tells which.
    SetLocalHost(u"127.0.0.1");
    CreateSocket();
    Bind();
  }
  // Sets the remote end anew on every call, so one socket can address several ports and hosts in
  // turn. A failed ASSERT_EQ leaves this function but not the calling test.
  void SendTo(const TBytes& ABytes, std::uint16_t APort, UStringView AHost = u"127.0.0.1") {
    SetRemoteHost(UString(AHost));
    SetRemotePort(APort);
    ASSERT_EQ(Send(ABytes.data(), static_cast<std::int32_t>(ABytes.size())),
              static_cast<std::int32_t>(ABytes.size()));
  }
  // The next datagram within ATimeout ms; empty when none comes.
  TBytes Next(std::int32_t ATimeout = 5000) {
    // Waiting with Poll first keeps Recv from blocking when no datagram arrives.
    if (!Poll(ATimeout, ssmRead)) {
      return {};
    }
    // Larger than any UDP payload over IPv4 (65507 bytes), so no reply is cut off; the array then
    // shrinks to the count received. A datagram of zero length would look like a timeout.
    TBytes Result(65536);
    Result.resize(static_cast<std::size_t>(Recv(Result.data(), 65536)));
    return Result;
  }
};

// A responder for the server's ID on 127.0.0.1 and a port of its own.
struct TResponder : TTesselAutoDiscoveryListener {
  explicit TResponder(UStringView AHost = u"127.0.0.1") : TTesselAutoDiscoveryListener(ServerID) {
    SetLocalHost(UString(AHost));
    // Port 0 lets the system choose, so tests don't collide with each other or with a running
    // server. Port() gives the chosen one after Start.
    SetLocalPort(0);
    PublicInfo().SetHostName(u"plan-server");
    PublicInfo().SetHostPort(8100);
    // Set before Start so that not even the first request goes uncounted. The lambda holds this,
    // so the responder must stay at its address.
    SetOnDiscoveryPacket([this](TTesselAutoDiscoveryListener& Sender) {
      EXPECT_EQ(&Sender, this);
      ++Requests;
    });
    Start();
  }
  std::uint16_t Port() { return UDPServer().ListenerPort(); }
  // Counts requests whose ID matched, answered or not. Atomic because the test reads it while
  // requests are being handled.
  std::atomic<int> Requests{0};
};

// --- Discovery ------------------------------------------------------------------------------

TEST(Discovery, AnswersARequestByteForByte) {
  TSocketLogCapture Log;
  TResponder Responder;
  ASSERT_TRUE(Responder.UDPServer().IsActive());
  ASSERT_NE(Responder.Port(), 0);
  // A responder on one address announces that address.
  EXPECT_EQ(Responder.PublicInfo().HostAddress(), u"127.0.0.1");

  TLoopbackSocket Client;
  TLoopbackSocket ReplyTo;
  // Sent from one socket with the port of another, so a reply to the sender's own port would show
  // up at Client below.
  Client.SendTo(Join(RequestHead, PortBytes(ReplyTo.LocalPort())), Responder.Port());
  // Ties the Request helper to the literal bytes, so the later tests can rely on it.
  EXPECT_EQ(Join(RequestHead, PortBytes(ReplyTo.LocalPort())),
            Request(ServerID, ReplyTo.LocalPort()));

  // The response goes to the requesting host at the port named in the request.
  EXPECT_EQ(ToHex(ReplyTo.Next()),
            ToHex(hex("54 65 73 73 65 6C 2E 41 75 74 6F 44 69 73 63 6F 76 65 72 79 2E 52 65 73"
                      "70 6F 6E 73 65"
                      "0E 00 00 00 76 00 65 00 6C 00 6F 00 72 00 61 00 36 00 2E 00 53 00 65 00"
                      "72 00 76 00 65 00 72 00"
                      "0B 00 00 00 70 00 6C 00 61 00 6E 00 2D 00 73 00 65 00 72 00 76 00 65 00"
                      "72 00"
                      "09 00 00 00 31 00 32 00 37 00 2E 00 30 00 2E 00 30 00 2E 00 31 00"
                      "A4 1F"
                      "00 00 00 00")));
  EXPECT_EQ(Client.Next(50), TBytes());
  EXPECT_EQ(Responder.Requests, 1);
  for (const auto& Entry : Log.Take()) {
    EXPECT_NE(Entry.Kind, TTesselLogEventType::letWarning) << Narrow(Entry.Text);
  }

  // Stopped, it answers nothing; started again, it answers on its new port.
  const std::uint16_t OldPort = Responder.Port();
  Responder.Stop();
  EXPECT_FALSE(Responder.UDPServer().IsActive());
  Client.SendTo(Request(ServerID, ReplyTo.LocalPort()), OldPort);
  EXPECT_EQ(ReplyTo.Next(50), TBytes());
  Responder.PublicInfo().SetHostPort(8200);
  Responder.Start();
  Client.SendTo(Request(ServerID, ReplyTo.LocalPort()), Responder.Port());
  const TBytes Reply = ReplyTo.Next();
  // 29 signature, 4 + 28 ID, 4 + 22 host name, 4 + 18 address, 2 port and 4 for the empty info
  // make 115. The port therefore starts at 109, and 8200 is 0x2008, sent as 08 20.
  ASSERT_EQ(Reply.size(), 115u);
  EXPECT_EQ(ToHex(TBytes(Reply.begin() + 109, Reply.begin() + 111)), "08 20");
}

TEST(Discovery, SkipsEveryMalformedRequestAndKeepsAnswering) {
  TResponder Responder;
  TLoopbackSocket Client;
  TLoopbackSocket ReplyTo;
  const std::uint16_t Port = ReplyTo.LocalPort();
  const TBytes Valid = Request(ServerID, Port);
  struct TCase {
    const char* Name;
    TBytes Datagram;
    bool Logged;    // malformed, so logged; otherwise just not meant for us
    bool Announced; // the ID was read, so OnDiscoveryPacket ran
  };
  // Each entry breaks one rule. The count of 14 is followed by 10 units, 20 bytes instead of 28.
  // The ID of 300 units comes with all its 600 bytes, so it fails on its length alone. The last
  // three ID matches lack a usable reply port, which is checked after the event: they are logged
  // and announced both. The final entry has 62 + 9000 bytes, more than the default buffer of 8192.
  const TCase Cases[] = {
      {"shorter than the signature", TBytes(Valid.begin(), Valid.begin() + 20), true, false},
      {"signature alone", Signature(), true, false},
      {"another signature", Join(hex("58"), TBytes(Valid.begin() + 1, Valid.end())), false, false},
      {"ID in other letter case", Request(u"Velora6.server", Port), false, false},
      {"another ID", Request(u"velora6.Client", Port), false, false},
      {"negative count", Join(Join(Signature(), LongBytes(0xFFFFFFFF)), PortBytes(Port)), true,
       false},
      {"huge count", Join(Join(Signature(), LongBytes(0x7FFFFFFF)), Units(ServerID)), true, false},
      {"count beyond the datagram", Join(Join(Signature(), LongBytes(14)), Units(u"velora6.Se")),
       true, false},
      {"ID over the cap",
       Join(Join(Join(Signature(), LongBytes(300)), TBytes(600, 0x41)), PortBytes(Port)), true,
       false},
      {"no reply port", RequestHead, true, true},
      {"half a reply port", Join(RequestHead, hex("01")), true, true},
      {"reply port 0", Request(ServerID, 0), true, true},
      {"longer than the buffer", Join(Valid, TBytes(9000, 0)), true, false},
  };
  // The expected totals come from the table, so a new case needs no other change. As it stands
  // they reach 10 logged and 3 announced.
  int Logged = 0;
  int Announced = 0;
  {
    // The capture ends with this block, so whatever the oversized response further down logs is
    // not counted.
    TSocketLogCapture Log;
    for (const TCase& Case : Cases) {
      Client.SendTo(Case.Datagram, Responder.Port());
      Logged += Case.Logged ? 1 : 0;
      Announced += Case.Announced ? 1 : 0;
    }
    // Bytes after the reply port do not matter.
    Client.SendTo(Join(Valid, hex("01 02 03")), Responder.Port());
    // The valid request was sent last, so its reply also shows that the datagrams before it have
    // been dealt with, and the log can be counted.
    const TBytes Reply = ReplyTo.Next();
    ASSERT_GT(Reply.size(), 29u);
    EXPECT_EQ(std::string(Reply.begin(), Reply.begin() + 29), "Tessel.AutoDiscovery.Response");
    EXPECT_EQ(ReplyTo.Next(50), TBytes()) << "a malformed request was answered";
    int Warnings = 0;
    for (const auto& Entry : Log.Take()) {
      if (Entry.Kind != TTesselLogEventType::letDebugInfo) {
        ++Warnings;
        // Each names the sender, or the error that dropped the datagram unread.
        EXPECT_TRUE(Entry.Text.find(u"127.0.0.1:") != UString::npos ||
                    Entry.Text.find(u"10040") != UString::npos)
            << Narrow(Entry.Text);
      }
    }
    EXPECT_EQ(Warnings, Logged);
  }
  // The three announced cases and the one valid request make 4.
  EXPECT_EQ(Responder.Requests, Announced + 1);
  EXPECT_TRUE(Responder.UDPServer().IsActive());

  // A failed send is skipped too: the response no longer fits one datagram.
  Responder.PublicInfo().SetHostInfo(UString(40000, u'i'));
  Client.SendTo(Valid, Responder.Port());
  EXPECT_EQ(ReplyTo.Next(200), TBytes());
  // With the short info back, the same request must be answered again: the failed send has not
  // ended the listener.
  Responder.PublicInfo().SetHostInfo(UString());
  Client.SendTo(Valid, Responder.Port());
  EXPECT_FALSE(ReplyTo.Next().empty());
}

TEST(Discovery, LimitsRepliesToOneSource) {
  TResponder Responder;
  TLoopbackSocket Client;
  TLoopbackSocket ReplyTo;
  for (int I = 0; I < 25; ++I) {
    Client.SendTo(Request(ServerID, ReplyTo.LocalPort()), Responder.Port());
  }
  // All 25 requests reach the event even though most get no reply: the limit holds back responses,
  // not the counting.
  ASSERT_TRUE(Eventually([&] { return Responder.Requests == 25; }));
  int Replies = 0;
  // Counts until 100 ms pass without a reply.
  while (!ReplyTo.Next(100).empty()) {
    ++Replies;
  }
  // Ten at once, and what the bucket refills while the requests are handled.
  EXPECT_GE(Replies, 10);
  // One reply comes back per 100 ms, so 13 leaves room for about 300 ms of handling on a slow
  // machine.
  EXPECT_LE(Replies, 13);
}

TEST(Discovery, ReplyRateLimiter) {
  // The time is passed in as milliseconds, so the test steps through it without sleeping.
  detail::TReplyRateLimiter Limiter;
  for (int I = 0; I < 10; ++I) {
    EXPECT_TRUE(Limiter.Allow(1, 0)) << I;
  }
  EXPECT_FALSE(Limiter.Allow(1, 0));
  EXPECT_TRUE(Limiter.Allow(2, 0)); // every source has its own bucket
  // At 99 ms the emptied bucket has not yet earned a whole reply; at 100 ms it has one, which the
  // next call spends. At 150 ms just half of the next is there.
  EXPECT_FALSE(Limiter.Allow(1, 99));
  EXPECT_TRUE(Limiter.Allow(1, 100)); // one reply per 100 ms comes back
  EXPECT_FALSE(Limiter.Allow(1, 150));
  int Refilled = 0;
  // Almost 60 seconds would earn close to 600 replies, but the bucket holds 10.
  while (Limiter.Allow(1, 60000)) {
    ++Refilled;
  }
  EXPECT_EQ(Refilled, 10); // never more than the burst

  // When every tracked source is busy, a new one waits until buckets are full again.
  detail::TReplyRateLimiter Busy;
  // Takes one reply from every bucket, which leaves none full. Source 5000 must lie outside this
  // range, or it would already be tracked and allowed.
  for (std::uint32_t Source = 0; Source < detail::TReplyRateLimiter::MaxSources; ++Source) {
    ASSERT_TRUE(Busy.Allow(Source, 0));
  }
  EXPECT_FALSE(Busy.Allow(5000, 0));
  // After 100 ms the buckets have regained the one reply they gave, so a full one can make way for
  // the new source.
  EXPECT_TRUE(Busy.Allow(5000, 100));
}

TEST(Discovery, KeepsOnlyDatagramsForTheConfiguredAddress) {
  TLoopbackSocket Client;
  TLoopbackSocket ReplyTo;
  const TBytes Valid = Request(ServerID, ReplyTo.LocalPort());
  {
    TResponder Responder(u"127.0.0.1");
    // The datagram for the other address goes first. Were it handled, there would be a second
    // reply and a second count.
    Client.SendTo(Valid, Responder.Port(), u"127.0.0.2");
    Client.SendTo(Valid, Responder.Port(), u"127.0.0.1");
    EXPECT_FALSE(ReplyTo.Next().empty());
    EXPECT_EQ(ReplyTo.Next(50), TBytes());
    EXPECT_EQ(Responder.Requests, 1);
  }
  {
    // Without an address every datagram of the port counts.
    TResponder Responder(u"0.0.0.0");
    Client.SendTo(Valid, Responder.Port(), u"127.0.0.2");
    EXPECT_FALSE(ReplyTo.Next().empty());
  }
}

// The host address field of a response from a TResponder ("plan-server").
UString AnnouncedAddress(const TBytes& AReply) {
  // Signature 29, ID 4 + 28, host name 4 + 22: the count of the address starts at byte 87 and its
  // text at 91. A responder with another ID or host name shifts this.
  constexpr std::size_t At = 29 + 4 + 2 * 14 + 4 + 2 * 11;
  if (AReply.size() < At + 4) {
    return u"<short reply>";
  }
  // Two of the four count bytes are enough for an address.
  const std::size_t Count = AReply[At] | AReply[At + 1] << 8;
  UString Result;
  // The second condition stops at the end of the reply if the count claims more than is there.
  for (std::size_t I = 0; I < Count && At + 5 + 2 * I < AReply.size(); ++I) {
    Result.push_back(static_cast<char16_t>(AReply[At + 4 + 2 * I] | AReply[At + 5 + 2 * I] << 8));
  }
  return Result;
}

TEST(Discovery, EachStartAnnouncesTheConfiguredAddressOrElseTheMachines) {
  const UString Machine = TTesselAutoDiscoveryInfo::MachineHostAddress();
  ASSERT_FALSE(Machine.empty());
  // If the two were equal, the checks below could not tell the configured address from the
  // machine's.
  ASSERT_NE(Machine, u"127.0.0.2");
  TLoopbackSocket Client;
  TLoopbackSocket ReplyTo;
  const TBytes Valid = Request(ServerID, ReplyTo.LocalPort());
  TResponder Responder(u"127.0.0.2");
  EXPECT_EQ(Responder.PublicInfo().HostAddress(), u"127.0.0.2");

  // One responder runs through all the starts. Set and unset addresses alternate, so an address
  // left over from the start before would be noticed.
  const struct {
    const char16_t* LocalHost;
    const char16_t* Destination;
    UString Announced;
  } Starts[] = {
      {u"", u"127.0.0.1", Machine},        {u"127.0.0.1", u"127.0.0.1", u"127.0.0.1"},
      {u"0.0.0.0", u"127.0.0.2", Machine}, {u"127.0.0.2", u"127.0.0.2", u"127.0.0.2"},
      {u"", u"127.0.0.2", Machine},
  };
  for (const auto& S : Starts) {
    Responder.Stop();
    Responder.SetLocalHost(S.LocalHost);
    Responder.Start();
    ASSERT_TRUE(Responder.UDPServer().IsActive());
    EXPECT_EQ(Responder.PublicInfo().HostAddress(), S.Announced) << Narrow(S.LocalHost);
    Client.SendTo(Valid, Responder.Port(), S.Destination);
    EXPECT_EQ(AnnouncedAddress(ReplyTo.Next()), S.Announced) << Narrow(S.LocalHost);
  }

  // An address set while running is announced until the next start; a start
  // of a running responder changes nothing.
  Responder.PublicInfo().SetHostAddress(u"192.0.2.7");
  Responder.Start();
  Client.SendTo(Valid, Responder.Port());
  EXPECT_EQ(AnnouncedAddress(ReplyTo.Next()), u"192.0.2.7");
  // The local host is still empty from the last entry of Starts, so the restart replaces the
  // address set by hand with the machine's.
  Responder.Stop();
  Responder.Start();
  EXPECT_EQ(Responder.PublicInfo().HostAddress(), Machine);
}

TEST(Discovery, AnnouncesAnAddressClientsCanReach) {
  // Never started, so these are the values the constructor provides.
  TTesselAutoDiscoveryListener Responder(ServerID);
  EXPECT_EQ(Responder.DiscoveryID(), ServerID);
  EXPECT_EQ(Responder.PublicInfo().HostName(), TTesselSocketUtils::GetHostName());
  EXPECT_EQ(Responder.PublicInfo().HostPort(), 0);
  EXPECT_EQ(Responder.PublicInfo().HostInfo(), u"");
  const std::vector<std::string> Addresses = LocalIPv4Addresses();
  // rfind with position 0 tests for the prefix. On a machine with no address, or with a loopback
  // address first, the exact value is left open.
  if (!Addresses.empty() && Addresses.front().rfind("127.", 0) != 0) {
    EXPECT_EQ(Responder.PublicInfo().HostAddress(), FromUtf8(Addresses.front()));
  } else {
    EXPECT_FALSE(Responder.PublicInfo().HostAddress().empty());
  }
  EXPECT_FALSE(Responder.UDPServer().IsActive());
}

// --- UDP server
// -------------------------------------------------------------------------------------

TEST(UDPServer, StartReportsBindFailuresAndIsActiveFollowsTheThread) {
  // Keeps its port bound for the whole test, so the server's first start has to fail.
  TLoopbackSocket Taken;
  TTesselUDPServer Server(u"127.0.0.1", Taken.LocalPort());
  EXPECT_EQ(Server.BufferSize(), 8192);
  EXPECT_EQ(Server.WaitTime(), 1000);
  // Returns 0 when Start succeeds; exceptions of other types pass through and fail the test.
  const auto CodeOfStart = [&Server] {
    try {
      Server.Start();
    } catch (const ETesselSocketError& E) {
      return E.ErrorCode();
    }
    return 0u;
  };
  EXPECT_EQ(CodeOfStart(), WSAEADDRINUSE);
  EXPECT_FALSE(Server.IsActive());
  EXPECT_EQ(Server.ListenerPort(), 0);
  // An address from the range reserved for documentation, which no interface of the machine should
  // have.
  Server.SetLocalHost(u"192.0.2.7");
  Server.SetLocalPort(0);
  EXPECT_EQ(CodeOfStart(), WSAEADDRNOTAVAIL);
  Server.SetLocalHost(u"no such host");
  EXPECT_EQ(CodeOfStart(), WSAEADDRNOTAVAIL);
  Server.SetLocalHost(u"127.0.0.1");
  // Above 65535. Cut to 16 bits it would be 4464 and might bind, so the error shows that the range
  // is checked.
  Server.SetLocalPort(70000);
  EXPECT_EQ(CodeOfStart(), WSAEINVAL);
  EXPECT_FALSE(Server.IsActive());

  // The same object starts after four failures, so a failed start must leave nothing behind that
  // blocks the next.
  Server.SetLocalPort(0);
  Server.Start();
  EXPECT_TRUE(Server.IsActive());
  const std::uint16_t Port = Server.ListenerPort();
  EXPECT_NE(Port, 0);
  Server.Start(); // nothing while active
  EXPECT_EQ(Server.ListenerPort(), Port);
  Server.Stop();
  EXPECT_FALSE(Server.IsActive());
  // A second Stop in a row must do no harm and must not hinder the next Start.
  Server.Stop();
  Server.Start();
  EXPECT_TRUE(Server.IsActive());
}

TEST(UDPServer, HandsEachDatagramToTheReadEventAndSurvivesFailures) {
  TTesselUDPServer Server(u"127.0.0.1", 0);
  // Small enough that a datagram of 65 bytes exceeds it by one.
  Server.SetBufferSize(64);
  std::mutex Lock;
  std::vector<std::pair<TBytes, UString>> Seen;
  std::vector<std::thread::id> Threads;
  std::vector<UString> Failures;
  std::atomic<int> Reads{0};
  Server.SetOnRead([&](TTesselThread& Sender, TTesselUDPPacket& Packet) {
    EXPECT_TRUE(Sender.IsCurrentThread());
    TTesselMemoryStream& Buffer = Packet.Buffer();
    EXPECT_EQ(Buffer.GetPosition(), 0);
    // Copied because the packet and its buffer are used again for the next datagram.
    TBytes Bytes(Buffer.Memory(), Buffer.Memory() + Buffer.GetSize());
    {
      std::lock_guard Guard(Lock);
      Seen.emplace_back(Bytes, Packet.PeerHost() + u":" + IntToStr(Packet.PeerPort()));
      Threads.push_back(std::this_thread::get_id());
    }
    // Counted after the entry is stored and before the throw, so once Reads is 3, Seen holds three
    // entries, the failing one included.
    ++Reads;
    if (Bytes == hex("EE")) {
      throw std::runtime_error("handler failed");
    }
  });
  Server.SetOnException([&](TTesselThread&, const std::exception& E) {
    std::lock_guard Guard(Lock);
    // Socket errors are noted by their code, others by their text, so both kinds can be compared
    // in one list.
    const auto* Socket = dynamic_cast<const ETesselSocketError*>(&E);
    Failures.push_back(Socket != nullptr ? IntToStr(Socket->ErrorCode()) : FromUtf8(E.what()));
  });
  Server.Start();

  TLoopbackSocket Client;
  const UString Peer = u"127.0.0.1:" + IntToStr(Client.LocalPort());
  Client.SendTo(hex("01 02 03 04 05 06"), Server.ListenerPort());
  Client.SendTo(hex("EE"), Server.ListenerPort());
  Client.SendTo(TBytes(65, 0x77), Server.ListenerPort()); // one byte too many
  Client.SendTo(hex("07"), Server.ListenerPort());
  // Three reads for four datagrams: the one of 65 bytes raises 10040 (message too long) and never
  // reaches the read event. The last datagram arrives after both failures, so these are recorded
  // by then.
  ASSERT_TRUE(Eventually([&] { return Reads == 3; }));
  // The checks below read the lists without the lock, so the listener must have ended first.
  Server.Stop();

  ASSERT_EQ(Seen.size(), 3u);
  EXPECT_EQ(Seen[0].first, hex("01 02 03 04 05 06"));
  EXPECT_EQ(Seen[0].second, Peer);
  EXPECT_EQ(Seen[1].first, hex("EE"));
  // The reused packet holds only the bytes of its own datagram.
  EXPECT_EQ(Seen[2].first, hex("07"));
  // The same thread before and after the failures: an exception doesn't end it or cause a new one
  // to be started.
  EXPECT_EQ(Threads[0], Threads[2]);
  EXPECT_EQ(Failures, (std::vector<UString>{u"handler failed", u"10040"}));
}

TEST(UDPServer, StopDoesNotWaitOutTheWaitTime) {
  TTesselUDPServer Server(u"127.0.0.1", 0);
  // Far above the limit of 5 seconds checked below, so a Stop that waited for the timeout would
  // fail clearly.
  Server.SetWaitTime(20000);
  Server.Start();
  const auto Start = steady_clock::now();
  Server.Stop();
  EXPECT_LT(steady_clock::now() - Start, milliseconds(5000));
  EXPECT_FALSE(Server.IsActive());
}

TEST(UDPServer, ExceptionsWithoutAHandlerAreLogged) {
  TSocketLogCapture Log;
  TTesselUDPServer Server(u"127.0.0.1", 0);
  std::atomic<int> Reads{0};
  Server.SetOnRead([&](TTesselThread&, TTesselUDPPacket&) {
    // Just the first datagram fails; the second shows that the listener goes on without an
    // exception handler.
    if (++Reads == 1) {
      throw ETesselSocketError(WSAECONNRESET);
    }
  });
  Server.Start();
  TLoopbackSocket Client;
  Client.SendTo(hex("01"), Server.ListenerPort());
  Client.SendTo(hex("02"), Server.ListenerPort());
  ASSERT_TRUE(Eventually([&] { return Reads == 2; }));
  Server.Stop();
  std::vector<UString> Errors;
  for (const auto& Entry : Log.Take()) {
    if (Entry.Kind == TTesselLogEventType::letError) {
      Errors.push_back(Entry.Text);
    }
  }
  // The entry consists of the listener prefix, the class name of the exception and its message.
  // 10054 is WSAECONNRESET, thrown above.
  EXPECT_EQ(Errors, std::vector<UString>{u"UDP listener: ETesselSocketError: Socketfehler "
                                         u"(Fehlercode: 10054).\r\nConnection reset by peer"});
}

} // namespace
} // namespace velora
