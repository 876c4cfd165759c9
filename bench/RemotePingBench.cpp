// A ping through the remote server (the daemon on loopback, the connection
// loop, the foundation's socket reader and writer) beside a bare echo of one
// byte with send/recv on the same kind of loopback connection: the cost the
// server adds to the shortest round trip. Goal: within 1.5 times the echo.
// Accepted sockets keep TCP_NODELAY off on both sides, as the server's do.
// A call of an echo service through the server shows the cost of a request.
// Both run with the connection's read buffer and without it (one receive per
// value, as before the buffer).
#include "foundation/TesselSockets.h"
#include "foundation/TesselTimer.h"
#include "server/TesselRemoteClient.h"
#include "server/TesselRemoteDaemon.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <thread>

namespace {

using namespace velora;

class TBenchEcho : public TTesselRemoteService {
public:
  TBenchEcho() : TTesselRemoteService(1) {}
  void Execute(TTesselRemoteCall& Call) override {
    Call.Response().ParamsQueue().PushQueue(Call.Request().ParamsQueue());
  }
};

struct TRunningServer {
  TBenchEcho Echo;
  TTesselRemoteServer Server;
  TTesselTCPRemoteDaemon Daemon;

  explicit TRunningServer(
      std::int32_t AReadBufferSize = TTesselTCPRemoteDaemon::DefaultReadBufferSize) {
    Server.SetUserValidation(TTesselRemoteUserValidation::uvNone);
    Server.SetVersion(RemoteProtocolVersion);
    Server.AddService(Echo);
    Daemon.SetServer(&Server);
    Daemon.SetLocalHost(u"127.0.0.1");
    Daemon.SetReadBufferSize(AReadBufferSize);
    Daemon.Start();
  }
  ~TRunningServer() { Daemon.Stop(); }
};

void BM_RemotePing(benchmark::State& AState) {
  TRunningServer Running(static_cast<std::int32_t>(AState.range(1)));
  {
    TTesselTCPRemoteClient Client(u"127.0.0.1", Running.Daemon.ListenerPort(),
                                  AState.range(0) != 0);
    // The first round trip waits for the accept and the connection's thread.
    Client.Ping();
    for (auto _ : AState) {
      if (Client.Ping() != TTesselRemoteReply::rrOk) {
        AState.SkipWithError("ping refused");
        break;
      }
    }
    Client.Close();
  }
}
// Arguments: the client's TCP_NODELAY, the server's read buffer.
BENCHMARK(BM_RemotePing)
    ->Args({0, TTesselTCPRemoteDaemon::DefaultReadBufferSize})
    ->Args({1, TTesselTCPRemoteDaemon::DefaultReadBufferSize})
    ->Args({0, 0})
    ->UseRealTime();

void BM_RemoteCall(benchmark::State& AState) {
  TRunningServer Running(static_cast<std::int32_t>(AState.range(0)));
  {
    TTesselTCPRemoteClient Client(u"127.0.0.1", Running.Daemon.ListenerPort(), false);
    Client.Login(RemoteProtocolVersion, u"bench", u"");
    TTesselRemoteResponse Response;
    for (auto _ : AState) {
      TTesselRemoteRequest Request(1);
      Request.SetID(1);
      Request.ParamsQueue().PushLongInt(7);
      Request.ParamsQueue().PushString(u"Klasse 5a");
      if (Client.Call(Request, Response) != TTesselRemoteReply::rrOk ||
          Response.ParamsQueue().Size() != 2) {
        AState.SkipWithError("call failed");
        break;
      }
      Response.Clear();
    }
    Client.Close();
  }
}
// Argument: the server's read buffer.
BENCHMARK(BM_RemoteCall)->Arg(TTesselTCPRemoteDaemon::DefaultReadBufferSize)->Arg(0)->UseRealTime();

// With AtIdle the echo thread runs at idle priority, as the server's
// connection threads do; on a busy machine that alone costs most of the time.
void BareEcho(benchmark::State& AState, bool AtIdle) {
  TTesselTCPSocket Listener;
  Listener.SetLocalHost(u"127.0.0.1");
  Listener.CreateSocket();
  Listener.Bind();
  Listener.Listen();
  TTesselTCPSocket Client;
  Client.SetRemoteHost(u"127.0.0.1");
  Client.SetRemotePort(Listener.LocalPort());
  Client.CreateSocket();
  Client.Connect();
  std::unique_ptr<TTesselTCPSocket> Server = Listener.Accept();
  std::thread Echo([Handle = Server->Handle(), AtIdle] {
    if (AtIdle) {
      ApplyThreadPriority(TTesselThreadPriority::tpIdle);
    }
    std::uint8_t Byte = 0;
    while (::recv(Handle, &Byte, 1, 0) == 1) {
      if (::send(Handle, &Byte, 1, MSG_NOSIGNAL) != 1) {
        break;
      }
    }
  });
  std::uint8_t Byte = 5;
  for (auto _ : AState) {
    if (::send(Client.Handle(), &Byte, 1, MSG_NOSIGNAL) != 1 ||
        ::recv(Client.Handle(), &Byte, 1, 0) != 1) {
      AState.SkipWithError("echo failed");
      break;
    }
  }
  ::shutdown(Client.Handle(), SHUT_RDWR);
  Echo.join();
}
void BM_BareEcho(benchmark::State& AState) {
  BareEcho(AState, false);
}
BENCHMARK(BM_BareEcho)->UseRealTime();

void BM_BareEchoAtIdlePriority(benchmark::State& AState) {
  BareEcho(AState, true);
}
BENCHMARK(BM_BareEchoAtIdlePriority)->UseRealTime();

} // namespace
