/*
 * Runs the socket classes against real sockets, mostly over loopback, with errors compared by
 * their WinSock codes. TConnection sets up a listener, a client and the accepted server socket in
 * one thread, and the TCP tests then let the two ends talk, either directly or through a reader
 * and a writer. A second thread appears only where one end would otherwise have to wait for the
 * other. CodeOf turns a raised socket error into its number. Time-outs passed to the sockets,
 * readers and writers are in milliseconds.
 */
#include "foundation/TesselSockets.h"
#include "platform/Win32Errors.h"
#include "platform/WinSockErrors.h"
#include "support/TestSupport.h"

#include "SocketTestSupport.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

namespace velora {
namespace {

using namespace platform;
using enum TTesselSocketSelectMode;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Returns 0 when nothing was raised, which lets the retry loops below go on until a code turns up.
// Exceptions of other types pass through and fail the test.
std::uint32_t CodeOf(const std::function<void()>& AnAction) {
  try {
    AnAction();
  } catch (const ETesselSocketError& E) {
    return E.ErrorCode();
  }
  return 0;
}

// A listener on 127.0.0.1 with a connected client and the accepted socket.
struct TConnection {
  // Members are destroyed in reverse order: the accepted socket first, then the client, then the
  // listener.
  TTesselTCPSocket Listener;
  TTesselTCPSocket Client;
  std::unique_ptr<TTesselTCPSocket> Server;

  explicit TConnection(UStringView AListenHost = u"127.0.0.1") {
    Listener.SetLocalHost(UString(AListenHost));
    Listener.CreateSocket();
    Listener.Bind();
    Listener.Listen();
    Client.SetRemoteHost(u"127.0.0.1");
    Client.SetRemotePort(Listener.LocalPort());
    Client.CreateSocket();
    Client.Connect();
    Server = Listener.Accept();
  }
};

// --- Errors, utilities, library -------------------------------------------------------------

TEST(SocketError, TextsAndMessage) {
  struct TCase {
    std::uint32_t Code;
    const char16_t* Text;
  };
  // The last two codes have no text of their own and get the general one with the number in it.
  // Code 0 gives an empty text.
  const TCase Cases[] = {
      {0, u""},
      {10004, u"Interrupted system call"},
      {10035, u"Operation would block"},
      {10040, u"Message too long"},
      {10048, u"Address already in use"},
      {10049, u"Can't assign requested address"},
      {10054, u"Connection reset by peer"},
      {10060, u"Connection timed out"},
      {10061, u"Connection refused"},
      {10101, u"Disconnect"},
      {11004, u"Valid name, no data record of requested type"},
      {10072, u"Other WinSock error (10072)"},
      {12345, u"Other WinSock error (12345)"},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(SocketErrorText(Case.Code), Case.Text) << Case.Code;
  }
  const ETesselSocketError Error(10061);
  EXPECT_EQ(Error.ErrorCode(), 10061u);
  EXPECT_EQ(Error.ErrorMsg(), u"Connection refused");
  EXPECT_EQ(Error.Message(), u"Socketfehler (Fehlercode: 10061).\r\nConnection refused");
  EXPECT_EQ(Error.ClassName(), "ETesselSocketError");

  // Without an argument the exception takes its code from the last error, so this has to be set
  // directly before.
  SetLastError(WSAECONNRESET);
  EXPECT_EQ(ETesselSocketError().ErrorCode(), WSAECONNRESET);
}

TEST(SocketUtils, Addresses) {
  EXPECT_EQ(TTesselSocketUtils::GetAddress(u"0.0.0.0"), 0);
  // Addresses are held in network byte order in a signed 32-bit number, hence the htonl and the
  // cast.
  EXPECT_EQ(TTesselSocketUtils::GetAddress(u"127.0.0.1"),
            static_cast<std::int32_t>(htonl(0x7F000001)));
  EXPECT_EQ(TTesselSocketUtils::GetAddress(u"localhost"),
            static_cast<std::int32_t>(htonl(0x7F000001)));
  // Texts no resolver is asked about.
  for (const char16_t* Name : {u"", u"no such host"}) {
    EXPECT_EQ(TTesselSocketUtils::GetAddress(Name), -1);
    EXPECT_FALSE(TTesselSocketUtils::IsValidAdress(Name));
  }
  // The view has 11 characters: the 9 of the address, a null character and an x. Code that stopped
  // at the null would see a valid address; the whole view has to be judged.
  EXPECT_EQ(TTesselSocketUtils::GetAddress(UStringView(u"127.0.0.1\0x", 11)), -1);
  EXPECT_TRUE(TTesselSocketUtils::IsValidAdress(u"10.1.2.3"));

  EXPECT_EQ(TTesselSocketUtils::GetHostAddress(u"127.0.0.1"), u"127.0.0.1");
  EXPECT_EQ(TTesselSocketUtils::GetHostAddress(u""), u"");
  // An empty name gives no list at all, while an unknown host further down gives a list with no
  // entries. Callers have to check for null before they count.
  EXPECT_EQ(TTesselSocketUtils::GetHostAddressList(u""), nullptr);
  const auto List = TTesselSocketUtils::GetHostAddressList(u"localhost");
  ASSERT_NE(List, nullptr);
  EXPECT_GE(List->IndexOf(u"127.0.0.1"), 0);
  const auto Unknown = TTesselSocketUtils::GetHostAddressList(u"no such host");
  ASSERT_NE(Unknown, nullptr);
  EXPECT_EQ(Unknown->Count(), 0);
  EXPECT_FALSE(TTesselSocketUtils::GetHostName().empty());
  EXPECT_EQ(TTesselSocketUtils::GetHostName(u"not an address"), u"");

  EXPECT_EQ(TTesselSocketUtils::GetLocalBroadcastAddress(u"255.255.255.0", u"192.168.1.20"),
            u"192.168.1.255");
  EXPECT_EQ(TTesselSocketUtils::GetLocalBroadcastAddress(u"255.255.0.0", u"10.1.2.3"),
            u"10.1.255.255");
  EXPECT_EQ(TTesselSocketUtils::AddressText(
                TTesselSocketUtils::ToIPAddress(TTesselSocketUtils::GetAddress(u"192.0.2.7"))),
            u"192.0.2.7");
  // The class has only static functions to offer, and making an object of it raises.
  EXPECT_THROW(TTesselSocketUtils(), ETesselStaticClassError);
}

TEST(SocketUtils, CheckSum) {
  // The bytes 01 02 form the little-endian word 0x0201, whose complement is 0xFDFE.
  EXPECT_EQ(TTesselSocketUtils::CheckSum(hex("01 02").data(), 2), 0xFDFE);
  // With size 0 the pointer is not needed; the complement of the empty sum is 0xFFFF.
  EXPECT_EQ(TTesselSocketUtils::CheckSum(nullptr, 0), 0xFFFF);
  // The example of RFC 1071, summed in little-endian words: the swapped result.
  EXPECT_EQ(TTesselSocketUtils::CheckSum(hex("00 01 F2 03 F4 F5 F6 F7").data(), 8), 0x0D22);
  // An odd last byte is added as it is.
  EXPECT_EQ(TTesselSocketUtils::CheckSum(hex("01 02 03").data(), 3), 0xFDFB);
  // Long buffers fold every carry.
  const std::vector<std::uint8_t> Ones(200000, 0xFF);
  // 100000 words of 0xFFFF add up to 6553500000, which is more than 32 bits hold. With all carries
  // folded back in, the sum is 0xFFFF again and its complement 0.
  EXPECT_EQ(TTesselSocketUtils::CheckSum(Ones.data(), static_cast<std::int32_t>(Ones.size())),
            0x0000);
}

TEST(SocketLibrary, RecordsVersionAndRefusesASecondInstance) {
  TTesselSocketLibrary& Library = SocketLibrary();
  EXPECT_EQ(Library.HighestVersion(), 0x0202);
  EXPECT_EQ(Library.HighestVersionMajor(), 2);
  EXPECT_EQ(Library.HighestVersionMinor(), 2);
  // The largest IPv4 packet has 65535 bytes; less 20 for the IP header and 8 for the UDP header,
  // 65507 remain.
  EXPECT_EQ(Library.MaxUDPDatagram(), 65507);
  EXPECT_GT(Library.MaxSockets(), 0);
  EXPECT_FALSE(Library.Description().empty());
  try {
    TTesselSocketLibrary Second;
    FAIL() << "a second instance was made";
  } catch (const ETesselSingletonError& E) {
    EXPECT_EQ(E.Message(), u"Eine zweite Instanz der Klasse \"TTesselSocketLibrary\" ist nicht "
                           u"erlaubt.");
  }
  // The refused second instance has left the first one in place.
  EXPECT_EQ(&SocketLibrary(), &Library);
}

// --- TCP
// ------------------------------------------------------------------------------------------

TEST(TCPSocket, LifecycleAndOptions) {
  TTesselTCPSocket Socket;
  EXPECT_FALSE(Socket.Active());
  EXPECT_EQ(Socket.Handle(), -1);
  EXPECT_EQ(Socket.LocalHost(), u"0.0.0.0");
  // 6 is the IP protocol number of TCP, and 1 is SOCK_STREAM.
  EXPECT_EQ(Socket.GetProtocol(), 6);
  EXPECT_EQ(Socket.GetSocketType(), 1);
  // Options of an inactive socket read as 0; waits on it fail at once.
  EXPECT_EQ(Socket.GetRecvBufferSize(), 0);
  EXPECT_EQ(CodeOf([&] { Socket.Poll(-1, ssmRead); }), WSAENOTSOCK);

  Socket.CreateSocket();
  const int Handle = Socket.Handle();
  EXPECT_TRUE(Socket.Active());
  // Creating an active socket again changes nothing; a new handle here would leave the first one
  // open.
  Socket.CreateSocket();
  EXPECT_EQ(Socket.Handle(), Handle);

  Socket.EnableNoDelay(true);
  EXPECT_TRUE(Socket.IsNoDelay());
  Socket.EnableNoDelay(false);
  EXPECT_FALSE(Socket.IsNoDelay());
  Socket.SetRecvBufferSize(65536);
  // Linux doubles the size asked for to make room for its own bookkeeping, so the value read back
  // may be larger.
  EXPECT_GE(Socket.GetRecvBufferSize(), 65536);
  Socket.SetSendBufferSize(32768);
  EXPECT_GE(Socket.GetSendBufferSize(), 32768);
  Socket.SetRecvTimeOut(3000);
  EXPECT_EQ(Socket.GetRecvTimeOut(), 3000);
  // Linux keeps time-outs in clock ticks: whole seconds survive every tick rate.
  Socket.SetSendTimeOut(2000);
  EXPECT_EQ(Socket.GetSendTimeOut(), 2000);

  Socket.CloseSocket();
  EXPECT_FALSE(Socket.Active());
  // Closing twice does no harm, and the object can be given a new socket afterwards.
  Socket.CloseSocket();
  Socket.CreateSocket();
  EXPECT_TRUE(Socket.Active());
}

TEST(TCPSocket, BindListenAcceptConnect) {
  // Port 0 reads back the port chosen; the address stays as bound.
  TTesselTCPSocket First;
  First.CreateSocket();
  First.Bind();
  const std::uint16_t Port = First.LocalPort();
  EXPECT_NE(Port, 0);
  EXPECT_EQ(First.LocalHost(), u"0.0.0.0");
  // Frees the port, so that the listener below can bind to the same number.
  First.CloseSocket();

  TTesselTCPSocket Listener;
  Listener.SetLocalPort(Port);
  Listener.CreateSocket();
  Listener.Bind();
  EXPECT_EQ(Listener.LocalHost(), u"0.0.0.0");
  EXPECT_EQ(Listener.LocalPort(), Port);
  Listener.Listen();

  // The port is taken while a socket listens on it, even with address reuse.
  TTesselTCPSocket Rival;
  Rival.SetLocalPort(Port);
  Rival.CreateSocket();
  EXPECT_EQ(CodeOf([&] { Rival.Bind(); }), WSAEADDRINUSE);

  TTesselTCPSocket Client;
  Client.SetRemoteHost(u"127.0.0.1");
  Client.SetRemotePort(Port);
  Client.CreateSocket();
  Client.Connect();
  // The client was never bound: connecting makes the system choose its address and port, and the
  // object reads them back.
  EXPECT_EQ(Client.LocalHost(), u"127.0.0.1");
  EXPECT_NE(Client.LocalPort(), 0);

  const std::unique_ptr<TTesselTCPSocket> Accepted = Listener.Accept();
  ASSERT_TRUE(Accepted->Active());
  EXPECT_NE(Accepted->Handle(), Listener.Handle());
  EXPECT_EQ(Accepted->LocalHost(), u"127.0.0.1"); // the interface, not 0.0.0.0
  EXPECT_EQ(Accepted->LocalPort(), Port);
  EXPECT_EQ(Accepted->RemoteHost(), u"127.0.0.1");
  // The accepted socket sees the client's own port as its remote one, so both objects describe the
  // same connection.
  EXPECT_EQ(Accepted->RemotePort(), Client.LocalPort());
}

TEST(TCPSocket, ListenHoldsABurstOfConnectionsUntilTheyAreAccepted) {
  constexpr int Count = 200;
  // Both ends of the 200 connections live in this process, which makes 400 handles; 64 more leave
  // room for the listener and whatever else is open.
  ASSERT_TRUE(EnsureHandleLimit(2 * Count + 64));
  TTesselTCPSocket Listener;
  Listener.SetLocalHost(u"127.0.0.1");
  Listener.CreateSocket();
  Listener.Bind();
  Listener.Listen();
  // Nobody accepts while the burst arrives: every request waits in the queue.
  const TConnectBurst Burst(Listener.LocalPort(), Count);
  EXPECT_EQ(Burst.WaitConnected(milliseconds(5000)), Count);
  int Accepted = 0;
  // The time-out ends the loop if a connection is missing, so the test fails on the count instead
  // of hanging in Accept. Each accepted socket is closed again at once, as its pointer is a
  // temporary.
  while (Accepted < Count && Listener.Poll(5000, ssmRead)) {
    EXPECT_EQ(Listener.Accept()->RemoteHost(), u"127.0.0.1");
    ++Accepted;
  }
  EXPECT_EQ(Accepted, Count);
}

TEST(TCPSocket, ConnectionFailures) {
  // A port nobody listens on.
  TTesselTCPSocket Unused;
  Unused.SetLocalHost(u"127.0.0.1");
  Unused.CreateSocket();
  // Bound but not listening: the port is held, so connection requests to it are refused.
  Unused.Bind();
  TTesselTCPSocket Client;
  Client.SetRemoteHost(u"127.0.0.1");
  Client.SetRemotePort(Unused.LocalPort());
  Client.CreateSocket();
  EXPECT_EQ(CodeOf([&] { Client.Connect(); }), WSAECONNREFUSED);

  TTesselTCPSocket Foreign;
  // An address from a range reserved for documentation, which no interface of the machine should
  // have.
  Foreign.SetLocalHost(u"192.0.2.7");
  Foreign.CreateSocket();
  EXPECT_EQ(CodeOf([&] { Foreign.Bind(); }), WSAEADDRNOTAVAIL);
}

TEST(TCPSocket, PollSendRecvAndClose) {
  TConnection C;
  // A time-out of 0 asks without waiting. Nothing has been sent yet, but there is room to write.
  EXPECT_FALSE(C.Server->Poll(0, ssmRead));
  EXPECT_TRUE(C.Server->Poll(0, ssmWrite));

  EXPECT_EQ(C.Client.Send("ping", 4), 4);
  // -1 waits without a limit, so the bytes sent have arrived before Available is asked.
  EXPECT_TRUE(C.Server->Poll(-1, ssmRead));
  EXPECT_EQ(C.Server->Available(), 4);
  char Buffer[16] = {};
  EXPECT_EQ(C.Server->Recv(Buffer, sizeof(Buffer)), 4);
  EXPECT_EQ(std::string(Buffer, 4), "ping");

  // A blocking receive that runs into the socket's time-out reports it as such.
  C.Server->SetRecvTimeOut(20);
  EXPECT_EQ(CodeOf([&] { C.Server->Recv(Buffer, sizeof(Buffer)); }), WSAETIMEDOUT);

  EXPECT_EQ(C.Client.Send("0123456789", 10), 10);
  // Waits until data has arrived, as Purge would otherwise find nothing to throw away.
  ASSERT_TRUE(C.Server->Poll(5000, ssmRead));
  C.Server->Purge();
  EXPECT_EQ(C.Server->Available(), 0);

  // The client shuts its send side down when it closes: the server reads 0.
  C.Client.CloseSocket();
  EXPECT_TRUE(C.Server->Poll(5000, ssmRead));
  // 0 bytes means the end of the stream, not an error; a receive that merely finds no data in time
  // raises instead, as above.
  EXPECT_EQ(C.Server->Recv(Buffer, sizeof(Buffer)), 0);
}

TEST(TCPSocket, SendToAResetPeerRaisesInsteadOfSignalling) {
  TConnection C;
  // Closing with a zero linger resets the connection.
  const linger Abort{1, 0};
  // Set through the system call on the raw handle. Linger on with 0 seconds makes the close drop
  // the connection with a reset instead of ending it in order.
  ASSERT_EQ(setsockopt(C.Server->Handle(), SOL_SOCKET, SO_LINGER, &Abort, sizeof(Abort)), 0);
  // Shuts down the receiving side only, so that no ordinary end of the stream goes out before the
  // reset.
  C.Server->CloseSocket(TTesselTCPSocketShutDown::tssdReceive);
  std::uint32_t Code = 0;
  // A send may still succeed before the reset has been noticed, so the loop tries up to 100 times.
  // A broken-pipe signal would end the whole test process here, not just this test.
  for (int I = 0; I < 100 && Code == 0; ++I) {
    Code = CodeOf([&] { C.Client.Send("x", 1); });
  }
  EXPECT_EQ(Code, WSAECONNRESET);
}

TEST(TCPSocket, LogTexts) {
  // Has to exist before the connection is made, or the entries about creating, binding and
  // connecting would be missing.
  TSocketLogCapture Log;
  TConnection C;
  // The handles are noted while the sockets are open, because the log texts contain them and the
  // client is closed further down.
  const int L = C.Listener.Handle();
  const int K = C.Client.Handle();
  const int S = C.Server->Handle();
  const UString Port = IntToStr(C.Listener.LocalPort());
  const auto H = [](int AHandle) {
    return u"(" + IntToStr(AHandle) + u") ";
  };
  C.Client.Send("abcd", 4);
  char Buffer[4];
  C.Server->Recv(Buffer, 4);
  C.Client.CloseSocket();

  // Taken before C is destroyed, so the list ends with the client's closing and holds nothing
  // about the other two sockets.
  std::vector<TSocketLogCapture::TEntry> Entries = Log.Take();
  for (const auto& Entry : Entries) {
    EXPECT_EQ(Entry.Kind, TTesselLogEventType::letDebugInfo);
  }
  // Picks the entries of one namespace and keeps their order, so sends and receives do not mix
  // with the life-cycle entries.
  const auto TextsOf = [&Entries](UStringView ANamespace) {
    std::vector<UString> Result;
    for (const auto& Entry : Entries) {
      if (Entry.Namespace == ANamespace) {
        Result.push_back(Entry.Text);
      }
    }
    return Result;
  };
  // The accepting entry carries the listener's handle in front and names the new socket inside the
  // text.
  EXPECT_EQ(
      TextsOf(SocketLogNamespace),
      (std::vector<UString>{
          H(L) + u"Socket created", H(L) + u"Socket on 127.0.0.1:" + Port + u" binded",
          H(L) + u"Socket is listening...", H(K) + u"Socket created", H(K) + u"Socket connected",
          H(L) + u"New Socket (" + IntToStr(S) + u") on 127.0.0.1:" + Port + u" accepted",
          H(K) + u"Socket closed"}));
  EXPECT_EQ(TextsOf(SocketSendLogNamespace), std::vector<UString>{H(K) + u"4 Bytes data send"});
  EXPECT_EQ(TextsOf(SocketRecvLogNamespace), std::vector<UString>{H(S) + u"4 Bytes data recieved"});
}

// --- Reader and writer
// ----------------------------------------------------------------------------

TEST(SocketReaderWriter, ValuesTravelBothWays) {
  TConnection C;
  TTesselTCPSocketWriter Writer(C.Client);
  TTesselTCPSocketReader Reader(*C.Server);
  EXPECT_EQ(Writer.TimeOut(), 30000);
  EXPECT_EQ(Reader.TimeOut(), 30000);
  EXPECT_EQ(Reader.IdleLimit(), 0xFFFFFFFFu);
  EXPECT_EQ(&Reader.Socket(), C.Server.get());

  // A small send buffer makes the writer wait for room again and again.
  C.Client.SetSendBufferSize(8192);
  std::vector<std::uint8_t> Block(300000);
  // Counts 0 to 255 over and over, so lost or shifted bytes show in the comparison, unlike with a
  // constant fill.
  std::iota(Block.begin(), Block.end(), std::uint8_t{0});
  // The writer needs its own thread: 300000 bytes do not fit the small send buffer, so it has to
  // wait while the main thread reads. The values carry no labels, so they must be read in the
  // order written.
  std::thread Sender([&] {
    Writer.WriteLongInt(-7);
    Writer.WriteString(u"Gr\u00FC\u00DFe");
    Writer.WriteBytes(Block.data(), static_cast<std::int64_t>(Block.size()));
  });
  EXPECT_EQ(Reader.ReadLongInt(), -7);
  EXPECT_EQ(Reader.ReadString(), u"Gr\u00FC\u00DFe");
  std::vector<std::uint8_t> Received(Block.size());
  Reader.ReadBytes(Received.data(), static_cast<std::int64_t>(Received.size()));
  // Joins before the comparison; the thread uses Writer and Block by reference, so it must have
  // ended before they go.
  Sender.join();
  EXPECT_EQ(Received, Block);
}

TEST(SocketReaderWriter, ShortReadWhenThePeerCloses) {
  TConnection C;
  C.Client.Send("abcd", 4);
  C.Client.CloseSocket();
  TTesselTCPSocketReader Reader(*C.Server);
  char Buffer[10] = {};
  // Read asked for 10 bytes but returns the 4 that came before the end of the stream. ReadLongInt
  // cannot do with fewer bytes than it needs and raises.
  EXPECT_EQ(Reader.Read(Buffer, 10), 4);
  EXPECT_EQ(std::string(Buffer, 4), "abcd");
  EXPECT_THROW(Reader.ReadLongInt(), ETesselReaderError);
}

TEST(SocketReaderWriter, WritesInPiecesOf1460Bytes) {
  TConnection C;
  TTesselTCPSocketWriter Writer(C.Client);
  // Created after the connection, since only the sends are of interest.
  TSocketLogCapture Log;
  const std::vector<std::uint8_t> Data(4000, 0x5A);
  EXPECT_EQ(Writer.Write(Data.data(), 4000), 4000);
  const UString H = u"(" + IntToStr(C.Client.Handle()) + u") ";
  // 4000 bytes split into two full pieces of 1460 and a rest of 1080, each with an entry of its
  // own.
  EXPECT_EQ(Log.Texts(SocketSendLogNamespace),
            (std::vector<UString>{H + u"1460 Bytes data send", H + u"1460 Bytes data send",
                                  H + u"1080 Bytes data send"}));
  TTesselTCPSocketReader Reader(*C.Server);
  std::vector<std::uint8_t> Received(4000);
  Reader.ReadBytes(Received.data(), 4000);
  EXPECT_EQ(Received, Data);
}

TEST(SocketReaderWriter, ProgressAndAbort) {
  TConnection C;
  TTesselTCPSocketReader Reader(*C.Server);
  // A short time-out makes the silent polls, and with them the progress calls, follow quickly.
  Reader.SetTimeOut(5);
  struct TCall {
    std::int64_t Size;
    std::int64_t Done;
  };
  std::vector<TCall> Calls;
  Reader.SetOnProgress(
      [&](TTesselObject* Sender, std::int64_t ASize, std::int64_t ADone, bool& AbortTransfer) {
        EXPECT_EQ(Sender, &Reader);
        Calls.push_back({ASize, ADone});
        // The peer sends 3 of the 8 bytes after the first silent poll, then nothing.
        if (Calls.size() == 1) {
          C.Client.Send("abc", 3);
        }
        // The fourth call sets the flag, which makes Read raise ETesselStreamAbort. At that point
        // 3 of the 8 bytes have been reported as done.
        AbortTransfer = Calls.size() == 4;
      });
  char Buffer[8];
  EXPECT_THROW(Reader.Read(Buffer, 8), ETesselStreamAbort);
  ASSERT_EQ(Calls.size(), 4u);
  EXPECT_EQ(Calls[0].Size, 8);
  EXPECT_EQ(Calls[0].Done, 0);
  EXPECT_EQ(Calls.back().Size, 8);
  EXPECT_EQ(Calls.back().Done, 3);

  // The writer reports after every piece.
  TTesselTCPSocketWriter Writer(C.Client);
  std::vector<std::int64_t> Sent;
  Writer.SetOnProgress([&](TTesselObject*, std::int64_t ASize, std::int64_t ADone, bool&) {
    EXPECT_EQ(ASize, 3000);
    Sent.push_back(ADone);
  });
  const std::vector<std::uint8_t> Data(3000);
  Writer.Write(Data.data(), 3000);
  // The second argument is a running total: 1460, twice that, and then the last 80 bytes up to
  // 3000.
  EXPECT_EQ(Sent, (std::vector<std::int64_t>{1460, 2920, 3000}));
}

TEST(SocketReaderWriter, IdleLimitEndsASilentPeer) {
  TConnection C;
  TTesselTCPSocketReader Reader(*C.Server);
  Reader.SetTimeOut(10);
  // The time-out is the length of one poll, the idle limit the silence allowed in all. With 10 and
  // 100 ms the reader polls several times before it gives up, and the progress function is called
  // in between.
  Reader.SetIdleLimit(100);
  int Polls = 0;
  Reader.SetOnProgress([&](TTesselObject*, std::int64_t, std::int64_t, bool&) { ++Polls; });
  const auto Start = steady_clock::now();
  char Buffer[4];
  EXPECT_EQ(CodeOf([&] { Reader.Read(Buffer, 4); }), WSAETIMEDOUT);
  const auto Took = steady_clock::now() - Start;
  EXPECT_GE(Took, milliseconds(100));
  // The upper bound is generous to allow for slow machines; it only has to show that the limit,
  // not some longer wait, ended the read.
  EXPECT_LT(Took, milliseconds(5000));
  EXPECT_GE(Polls, 2);

  // Bytes that keep coming reset the limit: 5 bytes 20 ms apart beat 300 ms.
  Reader.SetIdleLimit(300);
  std::thread Trickle([&] {
    for (int I = 0; I < 5; ++I) {
      std::this_thread::sleep_for(milliseconds(20));
      C.Client.Send("x", 1);
    }
  });
  char Five[5];
  EXPECT_EQ(Reader.Read(Five, 5), 5);
  // The thread uses C by reference and has to end before the buffers of the same sockets are
  // changed.
  Trickle.join();

  // A writer whose peer takes nothing.
  C.Client.SetSendBufferSize(4096);
  C.Server->SetRecvBufferSize(4096);
  TTesselTCPSocketWriter Writer(C.Client);
  Writer.SetTimeOut(10);
  Writer.SetIdleLimit(100);
  const std::vector<std::uint8_t> Flood(8 * 1024 * 1024);
  EXPECT_EQ(CodeOf([&] { Writer.Write(Flood.data(), static_cast<std::int32_t>(Flood.size())); }),
            WSAETIMEDOUT);
}

TEST(SocketReaderWriter, CanReadAndAClosedPeerOnWrite) {
  TConnection C;
  TTesselTCPSocketReader Reader(*C.Server);
  // With 0 the question is answered at once; the longer time-out below gives the byte time to
  // arrive.
  Reader.SetTimeOut(0);
  EXPECT_FALSE(Reader.CanRead());
  C.Client.Send("z", 1);
  Reader.SetTimeOut(5000);
  EXPECT_TRUE(Reader.CanRead());

  // Writing to a peer that is gone raises (and never ends the process).
  C.Server->CloseSocket(TTesselTCPSocketShutDown::tssdBoth);
  TTesselTCPSocketWriter Writer(C.Client);
  const std::vector<std::uint8_t> Data(64 * 1024);
  std::uint32_t Code = 0;
  // The first writes may go into the system's buffer before the loss of the peer is known, so the
  // loop repeats until an error comes, at most 100 times.
  for (int I = 0; I < 100 && Code == 0; ++I) {
    Code = CodeOf([&] { Writer.Write(Data.data(), static_cast<std::int32_t>(Data.size())); });
  }
  EXPECT_EQ(Code, WSAECONNRESET);
}

// --- Datagram sockets
// -----------------------------------------------------------------------------

TEST(UDPSocket, DatagramsPeersAndOptions) {
  TTesselUDPSocket Receiver;
  Receiver.SetLocalHost(u"127.0.0.1");
  Receiver.CreateSocket();
  Receiver.Bind();
  // 17 is the IP protocol number of UDP, and 2 is SOCK_DGRAM.
  EXPECT_EQ(Receiver.GetProtocol(), 17);
  EXPECT_EQ(Receiver.GetSocketType(), 2);

  TTesselUDPSocket Sender;
  Sender.SetLocalHost(u"127.0.0.1");
  Sender.SetRemoteHost(u"127.0.0.1");
  Sender.SetRemotePort(Receiver.LocalPort());
  Sender.CreateSocket();
  // Bound explicitly, so that the sender's port is known and can be compared with PeerPort, which
  // the receiver takes from the datagram.
  Sender.Bind();
  EXPECT_EQ(Sender.Send("hello", 5), 5);
  ASSERT_TRUE(Receiver.Poll(5000, ssmRead));
  char Buffer[64];
  EXPECT_EQ(Receiver.Recv(Buffer, sizeof(Buffer)), 5);
  EXPECT_EQ(Receiver.PeerHost(), u"127.0.0.1");
  EXPECT_EQ(Receiver.PeerPort(), Sender.LocalPort());

  // A datagram longer than the buffer is dropped with 10040; the next one comes whole.
  const std::vector<char> Long(100, 'L');
  // 100 bytes against a buffer of 10. The second datagram is sent before the first is read, so it
  // shows that the rest of the long one does not turn up in the next receive.
  Sender.Send(Long.data(), 100);
  Sender.Send("next", 4);
  ASSERT_TRUE(Receiver.Poll(5000, ssmRead));
  EXPECT_EQ(CodeOf([&] { Receiver.Recv(Buffer, 10); }), WSAEMSGSIZE);
  ASSERT_TRUE(Receiver.Poll(5000, ssmRead));
  EXPECT_EQ(Receiver.Recv(Buffer, 10), 4);

  // The destination of a datagram, when asked for.
  Receiver.EnablePacketInfo(true);
  Sender.Send("to", 2);
  ASSERT_TRUE(Receiver.Poll(5000, ssmRead));
  TTesselIPAddress Destination;
  // This form of Recv also fills in the address the datagram was sent to, which the call above has
  // switched on.
  EXPECT_EQ(Receiver.Recv(Buffer, sizeof(Buffer), Destination), 2);
  EXPECT_EQ(TTesselSocketUtils::AddressText(Destination), u"127.0.0.1");

  Sender.SetTimeToLive(5);
  EXPECT_EQ(Sender.GetTimeToLive(), 5);
  EXPECT_FALSE(Sender.CanBroadcast());
  Sender.EnableBroadcast(true);
  EXPECT_TRUE(Sender.CanBroadcast());
  Sender.SetMulticastTTL(3);
  EXPECT_EQ(Sender.GetMulticastTTL(), 3);
  Sender.EnableMulticastLoop(false);
  EXPECT_EQ(CodeOf([&] { Sender.AddMulticast(u"10.1.2.3"); }), WSAEINVAL);
}

} // namespace
} // namespace velora
