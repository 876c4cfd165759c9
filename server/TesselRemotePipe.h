// An in-memory connection: two byte pipes, one per direction, each end with a
// value reader and writer that behave as the socket's do (a read waits for
// all its bytes and returns fewer only when the other side closed; CanRead
// waits up to TimeOut). Used where a client and the connection loop talk
// without a network: tests, fuzzing, seed writers.
//
// Both ends may be used from different threads; each end by one thread.
#pragma once

#include "foundation/TesselClasses.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace velora {

// One direction. Lock order: its mutex is a leaf.
class TTesselMemoryPipe {
public:
  // Appends the bytes; false when the reading side is closed.
  bool Write(const void* ABuf, std::int32_t ACount);
  // No more bytes will come; a waiting read returns what there is.
  void CloseWrite();
  // The reading side is gone; later writes fail.
  void CloseRead();
  // Waits up to ATimeout ms (INFINITE: no limit) until a byte or the close is
  // there; true then.
  bool WaitReadable(std::uint32_t ATimeout);
  // Up to ACount bytes of what is there, after waiting up to ATimeout ms: the
  // count taken, 0 when closed and empty, -1 when the time ran out.
  std::int32_t ReadSome(void* ABuf, std::int32_t ACount, std::uint32_t ATimeout);
  // Every byte ever written, in order.
  std::vector<std::uint8_t> History() const;

private:
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::uint8_t> FBytes;
  std::vector<std::uint8_t> FHistory;
  bool FWriteClosed = false;
  bool FReadClosed = false;
};

class TTesselPipeReader : public TTesselReader {
public:
  // How long a read waits between two looks at its progress handler.
  static constexpr std::uint32_t ProgressStep = 20;

  explicit TTesselPipeReader(TTesselMemoryPipe& APipe) : FPipe(APipe) {}

  bool CanRead() override { return FPipe.WaitReadable(FTimeOut); }
  std::int32_t Read(void* ABuf, std::int32_t ACount) override;

  std::uint32_t TimeOut() const noexcept { return FTimeOut; }
  void SetTimeOut(std::uint32_t Value) noexcept { FTimeOut = Value; }

private:
  TTesselMemoryPipe& FPipe;
  std::uint32_t FTimeOut = 30000;
};

class TTesselPipeWriter : public TTesselWriter {
public:
  explicit TTesselPipeWriter(TTesselMemoryPipe& APipe) : FPipe(APipe) {}
  // All bytes, or none when the reading side is closed.
  std::int32_t Write(const void* ABuf, std::int32_t ACount) override;

private:
  TTesselMemoryPipe& FPipe;
};

// A connection's two directions and both ends.
class TTesselDuplexPipe {
public:
  TTesselDuplexPipe()
      : ClientReader(FToClient), ClientWriter(FToServer), ServerReader(FToServer),
        ServerWriter(FToClient) {}
  TTesselDuplexPipe(const TTesselDuplexPipe&) = delete;
  TTesselDuplexPipe& operator=(const TTesselDuplexPipe&) = delete;

  TTesselMemoryPipe& ToServer() noexcept { return FToServer; }
  TTesselMemoryPipe& ToClient() noexcept { return FToClient; }
  // The client hangs up: the server reads what is left, then the end.
  void CloseClient() {
    FToServer.CloseWrite();
    FToClient.CloseRead();
  }
  // The server hangs up.
  void CloseServer() {
    FToClient.CloseWrite();
    FToServer.CloseRead();
  }

private:
  TTesselMemoryPipe FToServer;
  TTesselMemoryPipe FToClient;

public:
  TTesselPipeReader ClientReader;
  TTesselPipeWriter ClientWriter;
  TTesselPipeReader ServerReader;
  TTesselPipeWriter ServerWriter;
};

} // namespace velora
