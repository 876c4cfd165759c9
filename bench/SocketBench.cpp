// Loopback round trips of one message through the socket reader and writer,
// beside the same round trips with bare send/recv on the same kind of sockets.
// The reader and writer run as the server uses them: no progress handler, no
// socket log.
// An echo thread sends every message back; both sides use no-delay, as the
// server does.
#include "foundation/TesselSockets.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace velora;

struct TLoopback {
  TTesselTCPSocket Listener;
  TTesselTCPSocket Client;
  std::unique_ptr<TTesselTCPSocket> Server;

  TLoopback() {
    Listener.SetLocalHost(u"127.0.0.1");
    Listener.CreateSocket();
    Listener.Bind();
    Listener.Listen();
    Client.SetRemoteHost(u"127.0.0.1");
    Client.SetRemotePort(Listener.LocalPort());
    Client.CreateSocket();
    Client.EnableNoDelay(true);
    Client.Connect();
    Server = Listener.Accept();
    Server->EnableNoDelay(true);
  }
};

void CountPieces(TTesselObject*, std::int64_t, std::int64_t ADone, bool&) {
  benchmark::DoNotOptimize(ADone);
}

// With AInPieces both writers have a progress handler, so they send piece by piece.
void RoundTripThroughReaderWriter(benchmark::State& AState, bool AInPieces) {
  const auto Size = static_cast<std::int64_t>(AState.range(0));
  TLoopback Connection;
  std::thread Echo([&Connection, Size, AInPieces] {
    TTesselTCPSocketReader Reader(*Connection.Server);
    TTesselTCPSocketWriter Writer(*Connection.Server);
    if (AInPieces) {
      Writer.SetOnProgress(CountPieces);
    }
    std::vector<std::uint8_t> Buffer(static_cast<std::size_t>(Size));
    try {
      for (;;) {
        Reader.ReadBytes(Buffer.data(), Size);
        Writer.WriteBytes(Buffer.data(), Size);
      }
    } catch (const ETesselException&) {
      // the client closed the connection
    }
  });
  TTesselTCPSocketReader Reader(Connection.Client);
  TTesselTCPSocketWriter Writer(Connection.Client);
  if (AInPieces) {
    Writer.SetOnProgress(CountPieces);
  }
  std::vector<std::uint8_t> Message(static_cast<std::size_t>(Size), 0x5A);
  std::vector<std::uint8_t> Answer(static_cast<std::size_t>(Size));
  for (auto _ : AState) {
    Writer.WriteBytes(Message.data(), Size);
    Reader.ReadBytes(Answer.data(), Size);
    benchmark::DoNotOptimize(Answer.data());
  }
  Connection.Client.CloseSocket();
  Echo.join();
  AState.SetBytesProcessed(AState.iterations() * Size * 2);
}

void BM_SocketReaderWriter_RoundTrip(benchmark::State& AState) {
  RoundTripThroughReaderWriter(AState, false);
}
BENCHMARK(BM_SocketReaderWriter_RoundTrip)->Arg(64)->Arg(64 * 1024)->UseRealTime();

// What the 1460-byte pieces cost where a progress handler watches them.
void BM_SocketReaderWriter_RoundTripInPieces(benchmark::State& AState) {
  RoundTripThroughReaderWriter(AState, true);
}
BENCHMARK(BM_SocketReaderWriter_RoundTripInPieces)->Arg(64 * 1024)->UseRealTime();

bool SendAll(int AHandle, const std::uint8_t* AData, std::size_t ASize) {
  while (ASize > 0) {
    const ssize_t Sent = ::send(AHandle, AData, ASize, MSG_NOSIGNAL);
    if (Sent <= 0) {
      return false;
    }
    AData += Sent;
    ASize -= static_cast<std::size_t>(Sent);
  }
  return true;
}

bool RecvAll(int AHandle, std::uint8_t* AData, std::size_t ASize) {
  while (ASize > 0) {
    const ssize_t Received = ::recv(AHandle, AData, ASize, 0);
    if (Received <= 0) {
      return false;
    }
    AData += Received;
    ASize -= static_cast<std::size_t>(Received);
  }
  return true;
}

void BM_BareSendRecv_RoundTrip(benchmark::State& AState) {
  const auto Size = static_cast<std::size_t>(AState.range(0));
  TLoopback Connection;
  std::thread Echo([&Connection, Size] {
    const int Handle = Connection.Server->Handle();
    std::vector<std::uint8_t> Buffer(Size);
    while (RecvAll(Handle, Buffer.data(), Size) && SendAll(Handle, Buffer.data(), Size)) {
    }
  });
  const int Handle = Connection.Client.Handle();
  std::vector<std::uint8_t> Message(Size, 0x5A);
  std::vector<std::uint8_t> Answer(Size);
  for (auto _ : AState) {
    if (!SendAll(Handle, Message.data(), Size) || !RecvAll(Handle, Answer.data(), Size)) {
      AState.SkipWithError("connection lost");
      break;
    }
    benchmark::DoNotOptimize(Answer.data());
  }
  Connection.Client.CloseSocket();
  Echo.join();
  AState.SetBytesProcessed(AState.iterations() * static_cast<std::int64_t>(Size) * 2);
}
BENCHMARK(BM_BareSendRecv_RoundTrip)->Arg(64)->Arg(64 * 1024)->UseRealTime();

} // namespace
