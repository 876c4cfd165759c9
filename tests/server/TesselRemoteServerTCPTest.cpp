// The TCP server and the remote daemon on loopback.
#include "server/RemoteTestSupport.h"

#include "foundation/SocketTestSupport.h"
#include "foundation/TesselFormat.h"
#include "platform/WinSockErrors.h"
#include "server/TesselRemoteDaemon.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace velora::remotetest {
namespace {

using TClock = std::chrono::steady_clock;

// Holds whoever waits until it is opened; opening twice is harmless.
class TGate {
public:
  void Open() {
    {
      std::lock_guard Guard(FLock);
      FOpen = true;
    }
    FChanged.notify_all();
  }
  void Wait() {
    std::unique_lock Guard(FLock);
    FChanged.wait(Guard, [this] { return FOpen; });
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FOpen = false;
};

// Service 7: method 1 is executed until the gate opens, then answers 1.
class TBlockingService final : public TTesselRemoteService {
public:
  explicit TBlockingService(TGate& AGate) : TTesselRemoteService(7), FGate(AGate) {}
  void Execute(TTesselRemoteCall& Call) override {
    ++Entered;
    FGate.Wait();
    Call.Response().ParamsQueue().PushLongInt(1);
  }
  std::atomic<int> Entered{0};

private:
  TGate& FGate;
};

// A call of service 7 on a thread of its own. The answer opens the gate first.
class TBlockedCall {
public:
  TBlockedCall(TTesselRemoteClient& AClient, TGate& AGate)
      : FGate(AGate), FThread([this, &AClient] {
          try {
            TTesselRemoteRequest Request(7);
            Request.SetID(1);
            TTesselRemoteResponse Response;
            if (AClient.Call(Request, Response) == TTesselRemoteReply::rrOk) {
              FAnswer = Response.ParamsQueue().PopLongInt();
            }
          } catch (const std::exception&) {
            FAnswer = -1;
          }
        }) {}
  ~TBlockedCall() { Answer(); }
  TBlockedCall(const TBlockedCall&) = delete;
  TBlockedCall& operator=(const TBlockedCall&) = delete;

  // 1 when the call was answered, -1 when its connection failed.
  std::int32_t Answer() {
    FGate.Open();
    if (FThread.joinable()) {
      FThread.join();
    }
    return FAnswer;
  }

private:
  TGate& FGate;
  std::int32_t FAnswer = 0;
  std::thread FThread;
};

// Whether the server closes the connection (within a bound, for a failing case).
bool ClosedByServer(TTesselTCPSocket& ASocket) {
  try {
    std::uint8_t Byte = 0;
    return ASocket.Poll(5000, TTesselSocketSelectMode::ssmRead) && ASocket.Recv(&Byte, 1) == 0;
  } catch (const ETesselSocketError&) {
    return true; // reset
  }
}

// The peer's kernel has every byte the client sent: none is waiting to go
// out or for its acknowledgement.
bool AllAcknowledged(const TTesselTCPSocket& AClient) {
  int Queued = -1;
  return ::ioctl(AClient.Handle(), SIOCOUTQ, &Queued) == 0 && Queued == 0;
}

bool WaitUntil(const std::function<bool()>& ACondition) {
  for (int I = 0; I < 500; ++I) {
    if (ACondition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

UString PeerOf(const TTesselTCPSocket& AClient) {
  return Format(u"%s:%d", {AClient.LocalHost(), AClient.LocalPort()});
}

class RemoteTCPTest : public ::testing::Test {
protected:
  RemoteTCPTest() {
    Server.SetUserValidation(TTesselRemoteUserValidation::uvNone);
    Server.SetVersion(RemoteProtocolVersion);
    Server.AddService(Echo);
    Server.AddService(Blocking);
    Daemon.SetServer(&Server);
    Daemon.SetLocalHost(u"127.0.0.1");
  }
  ~RemoteTCPTest() override {
    Gate.Open();
    Daemon.Stop();
  }

  void ApplyMaxConnections(std::int32_t AValue) {
    TTesselRemoteServerSettings Settings;
    Settings.MaxConnections = AValue;
    Server.ApplySettings(Settings);
  }
  // Waits until ACount connections wait for their peers (a new one counts as
  // working until its connection loop runs).
  bool WaitForWaiting(std::int32_t ACount) {
    return WaitUntil([&] {
      std::int32_t Waiting = 0;
      for (std::int32_t I = 0;; ++I) {
        const TTesselTCPConnection* const Connection = Daemon.TCPServer().Connections().GetItem(I);
        if (Connection == nullptr) {
          return Waiting == ACount;
        }
        Waiting += Connection->WaitsForPeer() ? 1 : 0;
      }
    });
  }
  // The server's connection from that client (nullptr when there is none).
  TTesselTCPConnection* ConnectionOf(const TTesselTCPSocket& AClient) {
    const UString Peer = PeerOf(AClient);
    for (std::int32_t I = 0;; ++I) {
      TTesselTCPConnection* const Connection = Daemon.TCPServer().Connections().GetItem(I);
      if (Connection == nullptr || Connection->Peer() == Peer) {
        return Connection;
      }
    }
  }

  std::uint16_t Start() {
    Daemon.Start();
    return Daemon.ListenerPort();
  }
  // Waits until the server counts ACount connections.
  bool WaitForConnections(std::int32_t ACount) {
    for (int I = 0; I < 300; ++I) {
      if (Daemon.TCPServer().ConnectionCount() == ACount) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TGate Gate;
  TEchoService Echo;
  TBlockingService Blocking{Gate};
  TTesselRemoteServer Server;
  TTesselTCPRemoteDaemon Daemon;
};

TEST_F(RemoteTCPTest, AClientLogsInAndCallsOverLoopback) {
  const std::uint16_t Port = Start();
  ASSERT_NE(Port, 0);
  EXPECT_TRUE(Daemon.IsActive());
  TTesselTCPRemoteClient Client(u"127.0.0.1", Port);
  ASSERT_EQ(Client.Login(RemoteProtocolVersion, u"anna", u"x"), TTesselRemoteReply::rrOk);
  TTesselRemoteRequest Request(1);
  Request.SetID(1);
  Request.ParamsQueue().PushLongInt(99);
  TTesselRemoteResponse Response;
  ASSERT_EQ(Client.Call(Request, Response), TTesselRemoteReply::rrOk);
  EXPECT_EQ(Response.ParamsQueue().PopLongInt(), 100);

  // The session outlives its connection.
  const TGUID Session = Client.SessionID();
  Client.Close();
  ASSERT_TRUE(WaitForConnections(0));
  TTesselTCPRemoteClient Second(u"127.0.0.1", Port);
  EXPECT_EQ(Second.KeepAlive(Session), TTesselRemoteReply::rrOk);
  EXPECT_EQ(Second.Logoff(Session), TTesselRemoteReply::rrOk);
}

TEST_F(RemoteTCPTest, AcceptedSocketsEndWithNoDelayOff) {
  const std::uint16_t Port = Start();
  TTesselTCPRemoteClient Client(u"127.0.0.1", Port);
  ASSERT_EQ(Client.Ping(), TTesselRemoteReply::rrOk);
  ASSERT_TRUE(WaitForConnections(1));
  TTesselTCPConnection* Connection = Daemon.TCPServer().Connections().GetItem(0);
  ASSERT_NE(Connection, nullptr);
  EXPECT_FALSE(Connection->Socket().IsNoDelay());
  Client.Close();
}

TEST_F(RemoteTCPTest, ABusyPortRaisesAndLeavesTheDaemonInactive) {
  const std::uint16_t Port = Start();
  TTesselTCPRemoteDaemon Second;
  Second.SetServer(&Server);
  Second.SetLocalHost(u"127.0.0.1");
  Second.SetLocalPort(Port);
  try {
    Second.Start();
    FAIL() << "a second daemon bound the same port";
  } catch (const ETesselSocketError& E) {
    EXPECT_EQ(E.ErrorCode(), platform::WSAEADDRINUSE);
  }
  EXPECT_FALSE(Second.IsActive());
  Second.Stop(); // on an inactive daemon: nothing
  EXPECT_TRUE(Daemon.IsActive());
}

TEST_F(RemoteTCPTest, StartOnAnActiveServerAndSettingsWhileActiveChangeNothing) {
  const std::uint16_t Port = Start();
  Daemon.Start();
  EXPECT_EQ(Daemon.ListenerPort(), Port);
  Daemon.SetLocalPort(static_cast<std::uint16_t>(Port + 1));
  Daemon.SetEnableNoDelay(true);
  EXPECT_EQ(Daemon.LocalPort(), 0);
  EXPECT_FALSE(Daemon.EnableNoDelay());
  const auto Before = TClock::now();
  Daemon.Stop();
  EXPECT_FALSE(Daemon.IsActive());
  // The listener looks for the stop once a second.
  EXPECT_LT(TClock::now() - Before, std::chrono::milliseconds(1500));
}

// Peers that fill the server's four places; then two clients log in, and each
// login closes the connection whose peer has sent nothing for the longest time.
struct TFullCase {
  const char* Name;
  const char* Sent;      // by every peer after its connect (hexadecimal)
  bool FirstPingsLast;   // the first peer pings after the others came
  std::size_t Closed[2]; // the peers closed by the two logins
};

void PrintTo(const TFullCase& ACase, std::ostream* AStream) {
  *AStream << ACase.Name;
}

class RemoteTCPFullTest : public RemoteTCPTest, public ::testing::WithParamInterface<TFullCase> {};

TEST_P(RemoteTCPFullTest, ALoginClosesThePeerThatHasBeenSilentLongest) {
  const TFullCase& Case = GetParam();
  TRemoteLogCapture Log;
  LogManager().AddNamespace(TCPServerLogNamespace);
  ApplyMaxConnections(4);
  const std::uint16_t Port = Start();
  std::vector<std::unique_ptr<TTesselTCPRemoteClient>> Peers;
  const TBytes Sent = hex(Case.Sent);
  for (std::size_t I = 0; I < 4; ++I) {
    Peers.push_back(std::make_unique<TTesselTCPRemoteClient>(u"127.0.0.1", Port));
    Peers.back()->Writer().WriteBytes(Sent.data(), static_cast<std::int64_t>(Sent.size()));
    // Packets sent one after the other on loopback can reach the server's
    // kernel out of order under load, and its measure counts in clock ticks:
    // the next peer comes once this one's bytes are in and a few ticks have
    // passed since, so each peer has been silent strictly longer than the next.
    ASSERT_TRUE(WaitUntil([&] {
      const TTesselTCPConnection* const Connection = ConnectionOf(Peers[I]->Socket());
      return Connection != nullptr && AllAcknowledged(Peers[I]->Socket()) &&
             Connection->SilentFor() >= 20;
    })) << I;
  }
  ASSERT_TRUE(WaitForWaiting(4));
  if (Case.FirstPingsLast) {
    ASSERT_EQ(Peers[0]->Ping(), TTesselRemoteReply::rrOk);
    // The server's measure has to tell the ping from the last peer's connect.
    ASSERT_TRUE(WaitUntil([&] {
      const TTesselTCPConnection* const Pinged = ConnectionOf(Peers[0]->Socket());
      const TTesselTCPConnection* const Last = ConnectionOf(Peers[3]->Socket());
      return Pinged != nullptr && Last != nullptr && Pinged->SilentFor() < Last->SilentFor();
    }));
  }
  std::vector<UString> ClosedPeers;
  for (const std::size_t Closed : Case.Closed) {
    ClosedPeers.push_back(PeerOf(Peers[Closed]->Socket()));
    TTesselTCPRemoteClient Newcomer(u"127.0.0.1", Port);
    ASSERT_EQ(Newcomer.Login(RemoteProtocolVersion, u"anna", u"x"), TTesselRemoteReply::rrOk);
    EXPECT_TRUE(ClosedByServer(Peers[Closed]->Socket())) << Closed;
    ASSERT_TRUE(WaitForConnections(4));
    Newcomer.Close();
    ASSERT_TRUE(WaitForConnections(3));
    Peers.push_back(std::make_unique<TTesselTCPRemoteClient>(u"127.0.0.1", Port)); // full again
    ASSERT_TRUE(WaitForConnections(4));
    ASSERT_TRUE(WaitForWaiting(4));
  }
  for (std::size_t I = 0; I < 4; ++I) {
    if (I != Case.Closed[0] && I != Case.Closed[1]) {
      EXPECT_FALSE(Peers[I]->Socket().Poll(0, TTesselSocketSelectMode::ssmRead)) << I;
    }
  }
  std::vector<UString> Logged;
  for (const TRemoteLogCapture::TEntry& Entry : Log.Take()) {
    if (Entry.Text.find(u"closed to admit a new one") != UString::npos) {
      EXPECT_EQ(Entry.Kind, TTesselLogEventType::letWarning);
      Logged.push_back(Entry.Text);
    }
  }
  ASSERT_EQ(Logged.size(), 2u);
  for (std::size_t I = 0; I < 2; ++I) {
    EXPECT_TRUE(Logged[I].starts_with(
        Format(u"Connection from %s closed to admit a new one: 4 connections are open and it sent "
               u"nothing for ",
               {ClosedPeers[I]})))
        << ToUtf8(Logged[I]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, RemoteTCPFullTest,
    ::testing::Values(TFullCase{"Silent", "", false, {0, 1}},
                      // A login whose version String never arrives.
                      TFullCase{"HalfALogin", "01 07 00 00 00 36 00", false, {0, 1}},
                      TFullCase{"SilentAfterAPing", "", true, {1, 2}}),
    [](const ::testing::TestParamInfo<TFullCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(RemoteTCPTest, AConnectionWhoseCommandIsExecutedIsNeverClosedForANewOne) {
  ApplyMaxConnections(2);
  const std::uint16_t Port = Start();
  // The busy peer has been silent longest: its call went out before the
  // second peer connected.
  TTesselTCPRemoteClient Busy(u"127.0.0.1", Port);
  ASSERT_EQ(Busy.Login(RemoteProtocolVersion, u"anna", u"x"), TTesselRemoteReply::rrOk);
  TBlockedCall First(Busy, Gate);
  ASSERT_TRUE(WaitUntil([&] { return Blocking.Entered.load() == 1; }));
  TTesselTCPRemoteClient Silent(u"127.0.0.1", Port);
  ASSERT_TRUE(WaitForConnections(2));
  ASSERT_TRUE(WaitForWaiting(1));

  TTesselTCPRemoteClient Second(u"127.0.0.1", Port);
  ASSERT_EQ(Second.Login(RemoteProtocolVersion, u"anna", u"x"), TTesselRemoteReply::rrOk);
  EXPECT_TRUE(ClosedByServer(Silent.Socket()));

  // Every place busy: a new connection is closed at once.
  TBlockedCall Other(Second, Gate);
  ASSERT_TRUE(WaitUntil([&] { return Blocking.Entered.load() == 2; }));
  TTesselTCPRemoteClient Refused(u"127.0.0.1", Port);
  EXPECT_THROW(Refused.Ping(), ETesselException);

  EXPECT_EQ(First.Answer(), 1);
  EXPECT_EQ(Other.Answer(), 1);
  EXPECT_EQ(Busy.Ping(), TTesselRemoteReply::rrOk);
}

// A listener that accepts nothing until its gate opens.
class TGatedListener final : public TTesselTCPListener {
public:
  TGatedListener(TTesselCustomTCPServer& AServer, TGate& AGate)
      : TTesselTCPListener(AServer), FGate(AGate) {}

protected:
  std::unique_ptr<TTesselTCPSocket> AcceptSocket() override {
    FGate.Wait();
    return TTesselTCPListener::AcceptSocket();
  }

private:
  TGate& FGate;
};

// The remote server's connection loop behind a gated listener.
class TGatedServer final : public TTesselCustomTCPServer {
public:
  TGatedServer(TTesselRemoteServer& ARemote, TGate& AGate) : FRemote(ARemote), FGate(AGate) {}
  ~TGatedServer() override {
    FGate.Open();
    Stop();
  }

protected:
  std::unique_ptr<TTesselTCPListener> CreateListener() override {
    return std::make_unique<TGatedListener>(*this, FGate);
  }
  void DoExecute(TTesselThread& Sender, TTesselTCPSocket& Socket) override {
    TTesselTCPSocketReader Reader(Socket);
    TTesselTCPSocketWriter Writer(Socket);
    FRemote.HandleConnection(Sender, Reader, Writer, Socket.RemoteHost());
  }

private:
  TTesselRemoteServer& FRemote;
  TGate& FGate;
};

TEST(TCPServerBurstTest, TwoHundredClientsConnectingAtOnceAreAllAcceptedAndAnswerAPing) {
  constexpr int Count = 200;
  ASSERT_TRUE(EnsureHandleLimit(3 * Count + 64));
  TTesselRemoteServer Remote;
  Remote.SetUserValidation(TTesselRemoteUserValidation::uvNone);
  Remote.SetVersion(RemoteProtocolVersion);
  TGate Gate;
  TGatedServer Tcp(Remote, Gate);
  Tcp.SetLocalHost(u"127.0.0.1");
  Tcp.SetMaxConnections(Count + 56);
  Tcp.Start();

  // The whole burst arrives before the first accept.
  const TConnectBurst Burst(Tcp.ListenerPort(), Count);
  EXPECT_EQ(Burst.WaitConnected(std::chrono::milliseconds(20000)), Count);
  Gate.Open();
  int Answered = 0;
  for (const int Handle : Burst.Handles()) {
    const std::uint8_t Ping = static_cast<std::uint8_t>(TTesselRemoteCommand::rcPing);
    pollfd Entry{Handle, POLLOUT, 0};
    if (::poll(&Entry, 1, 5000) != 1 || ::send(Handle, &Ping, 1, MSG_NOSIGNAL) != 1) {
      continue;
    }
    Entry = {Handle, POLLIN, 0};
    std::uint8_t Reply = 0xFF;
    if (::poll(&Entry, 1, 5000) == 1 && ::recv(Handle, &Reply, 1, 0) == 1 && Reply == 0) {
      ++Answered;
    }
  }
  EXPECT_EQ(Answered, Count);
  EXPECT_EQ(Tcp.ConnectionCount(), Count); // all held
}

TEST_F(RemoteTCPTest, AStopEndsAClientStuckInTheMiddleOfACommandWithinTheGrace) {
  const std::uint16_t Port = Start();
  TTesselTCPRemoteClient Stuck(u"127.0.0.1", Port);
  TTesselTCPRemoteClient Idle(u"127.0.0.1", Port);
  ASSERT_EQ(Idle.Ping(), TTesselRemoteReply::rrOk);
  // A login whose version String never arrives.
  const TBytes Partial = hex("01 07 00 00 00 36 00");
  Stuck.Writer().WriteBytes(Partial.data(), static_cast<std::int64_t>(Partial.size()));
  ASSERT_TRUE(WaitForConnections(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto Before = TClock::now();
  Daemon.Stop();
  const auto Took = TClock::now() - Before;
  EXPECT_LT(Took, std::chrono::milliseconds(TTesselCustomTCPServer::DefaultShutdownGrace + 1000));
  EXPECT_EQ(Daemon.TCPServer().ConnectionCount(), 0);
  EXPECT_THROW(Stuck.Ping(), ETesselException);
}

TEST_F(RemoteTCPTest, TheSevenEventsFireOnTheirThreads) {
  TTesselTCPServer Tcp;
  Tcp.SetLocalHost(u"127.0.0.1");
  std::mutex Lock;
  std::vector<std::string> Events;
  const auto Note = [&](const std::string& AName) {
    std::lock_guard Guard(Lock);
    Events.emplace_back(AName);
  };
  Tcp.SetOnCreateListener([&](TTesselThread&, TTesselTCPSocket&) { Note("create listener"); });
  Tcp.SetOnDestroyListener([&](TTesselThread&, TTesselTCPSocket&) { Note("destroy listener"); });
  Tcp.SetOnCreateConnection([&](TTesselThread&, TTesselTCPSocket& Socket) {
    Note(Socket.IsNoDelay() ? "create connection, no delay" : "create connection");
  });
  Tcp.SetOnExecute([&](TTesselThread&, TTesselTCPSocket&) {
    Note("execute");
    throw ETesselException(u"handler failed");
  });
  Tcp.SetOnException(
      [&](TTesselThread&, const std::exception& E) { Note(std::string("exception ") + E.what()); });
  Tcp.SetOnDestroyConnection(
      [&](TTesselThread&, TTesselTCPSocket&) { Note("destroy connection"); });
  Tcp.SetOnListenerException([&](TTesselThread&, const std::exception&) { Note("listener"); });
  Tcp.Start();
  {
    TTesselTCPSocket Client;
    Client.SetRemoteHost(u"127.0.0.1");
    Client.SetRemotePort(Tcp.ListenerPort());
    Client.CreateSocket();
    Client.Connect();
    std::uint8_t Byte = 0;
    EXPECT_EQ(Client.Recv(&Byte, 1), 0); // the server side closes
  }
  for (int I = 0; I < 300 && Tcp.ConnectionCount() != 0; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Tcp.Stop();
  EXPECT_EQ(Events, std::vector<std::string>({"create listener", "create connection, no delay",
                                              "execute", "exception handler failed",
                                              "destroy connection", "destroy listener"}));
}

// A listener whose accepts fail as a broken listening socket's would.
class TFailingListener final : public TTesselTCPListener {
public:
  using TTesselTCPListener::TTesselTCPListener;

protected:
  std::unique_ptr<TTesselTCPSocket> AcceptSocket() override {
    throw ETesselSocketError(platform::WSAENOTSOCK);
  }
};

class TFailingServer final : public TTesselCustomTCPServer {
public:
  ~TFailingServer() override { Stop(); }
  std::atomic<int> ListenerExceptions{0};

protected:
  std::unique_ptr<TTesselTCPListener> CreateListener() override {
    return std::make_unique<TFailingListener>(*this);
  }
  void DoListenerException(TTesselThread&, const std::exception&) override { ++ListenerExceptions; }
};

TEST(TCPListenerTest, AnAcceptLoopThatFailsAfterTheStartLogsAnErrorAndReportsInactive) {
  TRemoteLogCapture Log;
  LogManager().AddNamespace(TCPServerLogNamespace);
  TFailingServer Tcp;
  Tcp.SetLocalHost(u"127.0.0.1");
  Tcp.Start();
  const std::uint16_t Port = Tcp.ListenerPort();
  ASSERT_TRUE(Tcp.IsActive());
  TTesselTCPSocket Client; // its arrival wakes the accept that fails
  Client.SetRemoteHost(u"127.0.0.1");
  Client.SetRemotePort(Port);
  Client.CreateSocket();
  Client.Connect();
  for (int I = 0; I < 400 && Tcp.IsActive(); ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(Tcp.IsActive()); // said as soon as the loop fails
  Tcp.Stop();                   // joins the listener: its log entry and event are done
  EXPECT_EQ(Tcp.ListenerPort(), 0);
  EXPECT_EQ(Tcp.ListenerExceptions.load(), 1);
  bool Logged = false;
  for (const TRemoteLogCapture::TEntry& Entry : Log.Take()) {
    Logged = Logged || (Entry.Kind == TTesselLogEventType::letError &&
                        Entry.Text.starts_with(Format(u"TCP listener on port %d ended: ", {Port})));
  }
  EXPECT_TRUE(Logged);
}

} // namespace
} // namespace velora::remotetest
