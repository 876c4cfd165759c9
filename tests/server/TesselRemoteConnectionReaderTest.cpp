// The buffered socket reader of a connection: values that arrive in pieces,
// commands that arrive byte by byte or several in one segment, and the time
// limit of a begun command, on loopback.
#include "server/RemoteTestSupport.h"

#include "foundation/TesselSockets.h"
#include "server/TesselRemoteDaemon.h"

#include <sys/socket.h>

#include <chrono>
#include <thread>

namespace velora::remotetest {
namespace {

using TClock = std::chrono::steady_clock;

// A connected pair of loopback sockets.
struct TSocketPair {
  TSocketPair() {
    Listener.SetLocalHost(u"127.0.0.1");
    Listener.CreateSocket();
    Listener.Bind();
    Listener.Listen();
    Client.SetRemoteHost(u"127.0.0.1");
    Client.SetRemotePort(Listener.LocalPort());
    Client.CreateSocket();
    Client.EnableNoDelay(true); // pieces leave one by one
    Client.Connect();
    Server = Listener.Accept();
  }
  // Sends the bytes in pieces of APiece, pausing between them so that each
  // arrives on its own.
  void SendInPieces(const TBytes& ABytes, std::size_t APiece) {
    for (std::size_t At = 0; At < ABytes.size(); At += APiece) {
      const std::size_t N = std::min(APiece, ABytes.size() - At);
      ASSERT_EQ(::send(Client.Handle(), ABytes.data() + At, N, MSG_NOSIGNAL),
                static_cast<ssize_t>(N));
      if (APiece < ABytes.size()) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    }
  }

  TTesselTCPSocket Listener;
  TTesselTCPSocket Client;
  std::unique_ptr<TTesselTCPSocket> Server;
};

TEST(ConnectionReaderTest, ValuesSplitAcrossReceivesReadAsTheyWereWritten) {
  const TGUID Guid{0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
  const TBytes Values = Concat({{3},
                                hex("04 03 02 01"),
                                WireString(u"Klasse 5a"),
                                WireGuid(Guid),
                                hex("00 00 00 00 00 00 04 40"),
                                hex("FF FF")});
  // A block larger than every buffer here goes past it.
  TBytes Block(20000);
  for (std::size_t I = 0; I < Block.size(); ++I) {
    Block[I] = static_cast<std::uint8_t>(I * 7);
  }
  const TBytes All = Concat({Values, Block, {9}});
  const struct {
    const char* Name;
    std::int32_t BufferSize;
    std::size_t Piece;
  } Cases[] = {
      {"unbuffered, at once", 0, All.size()}, {"unbuffered, single bytes", 0, 1},
      {"small buffer, single bytes", 5, 1},   {"small buffer, pieces of 3", 5, 3},
      {"buffer, at once", 16384, All.size()}, {"buffer, single bytes", 16384, 1},
      {"buffer, pieces of 7", 16384, 7},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TSocketPair Pair;
    TTesselTCPSocketReader Reader(*Pair.Server);
    Reader.SetBufferSize(Case.BufferSize);
    Reader.SetTimeOut(50);
    // Single bytes only for the values: the block would take too long.
    std::thread Sender([&] {
      Pair.SendInPieces(Values, Case.Piece);
      Pair.SendInPieces(Concat({Block, {9}}), std::max<std::size_t>(Case.Piece, 1000));
      ::shutdown(Pair.Client.Handle(), SHUT_WR);
    });
    EXPECT_EQ(Reader.ReadByte(), 3);
    EXPECT_EQ(Reader.ReadLongInt(), 0x01020304);
    EXPECT_EQ(ToUtf8(Reader.ReadString()), "Klasse 5a");
    EXPECT_EQ(Reader.ReadGuid(), Guid);
    EXPECT_EQ(Reader.ReadDouble(), 2.5);
    EXPECT_EQ(Reader.ReadWord(), 0xFFFF);
    TBytes Got(Block.size());
    Reader.ReadBytes(Got.data(), static_cast<std::int64_t>(Got.size()));
    EXPECT_EQ(Got, Block);
    EXPECT_TRUE(Reader.CanRead());
    EXPECT_EQ(Reader.ReadByte(), 9);
    // Then the peer's end: readable, but no more value.
    EXPECT_TRUE(Reader.CanRead());
    EXPECT_THROW(Reader.ReadByte(), ETesselReaderError);
    Sender.join();
  }
}

TEST(ConnectionReaderTest, AValueCutByThePeersEndRaisesAndBufferedBytesReadFirst) {
  TSocketPair Pair;
  TTesselTCPSocketReader Reader(*Pair.Server);
  Reader.SetBufferSize(64);
  Reader.SetTimeOut(50);
  Pair.SendInPieces(hex("05 05 01 02"), 4);
  ::shutdown(Pair.Client.Handle(), SHUT_WR);
  EXPECT_EQ(Reader.ReadByte(), 5);
  EXPECT_EQ(Reader.Buffered(), 3); // the rest came with the first receive
  EXPECT_TRUE(Reader.CanRead());
  EXPECT_EQ(Reader.ReadByte(), 5);
  EXPECT_THROW(Reader.ReadLongInt(), ETesselReaderError); // two of its four bytes came
}

// --- Through the daemon -----------------------------------------------------------------------

class ConnectionReaderDaemonTest : public ::testing::Test {
protected:
  ConnectionReaderDaemonTest() {
    Server.SetUserValidation(TTesselRemoteUserValidation::uvNone);
    Server.SetVersion(RemoteProtocolVersion);
    TTesselRemoteServerSettings Settings;
    Settings.CommandTimeLimit = 300;
    Server.ApplySettings(Settings);
    Daemon.SetServer(&Server);
    Daemon.SetLocalHost(u"127.0.0.1");
    Daemon.Start();
    Client.SetRemoteHost(u"127.0.0.1");
    Client.SetRemotePort(Daemon.ListenerPort());
    Client.CreateSocket();
    Client.EnableNoDelay(true);
    Client.Connect();
  }
  // The client goes first, so its connection ends without the stop's grace.
  ~ConnectionReaderDaemonTest() override {
    Client.CloseSocket();
    Daemon.Stop();
  }

  void Send(const TBytes& ABytes, std::size_t APiece) {
    for (std::size_t At = 0; At < ABytes.size(); At += APiece) {
      const std::size_t N = std::min(APiece, ABytes.size() - At);
      ASSERT_EQ(::send(Client.Handle(), ABytes.data() + At, N, MSG_NOSIGNAL),
                static_cast<ssize_t>(N));
      if (APiece < ABytes.size()) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    }
  }
  // ACount bytes of the reply (fewer when the server closes first).
  TBytes Receive(std::size_t ACount) {
    TBytes Result(ACount);
    std::size_t Done = 0;
    while (Done < ACount) {
      const ssize_t Got = ::recv(Client.Handle(), Result.data() + Done, ACount - Done, 0);
      if (Got <= 0) {
        break;
      }
      Done += static_cast<std::size_t>(Got);
    }
    Result.resize(Done);
    return Result;
  }

  TTesselRemoteServer Server;
  TTesselTCPRemoteDaemon Daemon;
  TTesselTCPSocket Client;
};

TEST_F(ConnectionReaderDaemonTest, ACommandInSingleBytesAndCommandsSharingASegmentAreAnswered) {
  Send(LoginBytes(RemoteProtocolVersion, u"anna", u"geheim"), 1);
  const TBytes Login = Receive(18);
  ASSERT_EQ(Login.size(), 18u);
  EXPECT_EQ(Login[0], 0);
  const TGUID Session = GuidOf(Login, 1);
  // Ping, keep-alive and logoff in one send: each answered in turn.
  Send(Concat({{5}, {4}, WireGuid(Session), {2}, WireGuid(Session), {4}, WireGuid(Session)}), 1000);
  EXPECT_EQ(ToHex(Receive(4)), "00 00 00 04");
  EXPECT_EQ(Server.SessionManager().SessionCount(), 0);
}

TEST_F(ConnectionReaderDaemonTest, ABegunCommandThatStallsEndsTheConnectionAfterTheTimeLimit) {
  // A ping, then a login whose version String stops after one unit.
  Send(Concat({{5}, hex("01 07 00 00 00 36 00")}), 1000);
  EXPECT_EQ(ToHex(Receive(1)), "00");
  const auto Before = TClock::now();
  EXPECT_EQ(Receive(1).size(), 0u); // the server closes
  const auto Took = TClock::now() - Before;
  EXPECT_GE(Took, std::chrono::milliseconds(250));
  EXPECT_LT(Took, std::chrono::milliseconds(2000));
}

} // namespace
} // namespace velora::remotetest
