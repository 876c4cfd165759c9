// Helpers of the remote server tests: a steady clock the test moves, a capture
// of the remote log, a service that answers from its request, a profile, and
// the connection loop on a thread of its own over an in-memory pipe.
#pragma once

#include "foundation/TesselLogs.h"
#include "server/TesselRemoteClient.h"
#include "server/TesselRemotePipe.h"
#include "server/TesselRemoteServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velora::remotetest {

using TBytes = std::vector<std::uint8_t>;

class TFakeSteadyClock final : public TTesselSteadyClock {
public:
  std::chrono::steady_clock::time_point Now() const override {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(FNanoseconds.load()));
  }
  void Advance(std::chrono::nanoseconds ADelta) { FNanoseconds += ADelta.count(); }

private:
  std::atomic<std::int64_t> FNanoseconds{std::int64_t{1} << 40};
};

// While it lives, the process-wide log manager has one sink that collects the
// remote server's entries.
class TRemoteLogCapture {
public:
  struct TEntry {
    TTesselLogEventType Kind;
    UString Text;
  };

  TRemoteLogCapture() : FState(std::make_shared<TState>()) {
    LogManager().ClearLogs();
    LogManager().ClearNamespaces();
    LogManager().AddLog(std::make_unique<TSink>(FState));
    LogManager().AddNamespace(RemoteLogNamespace);
  }
  ~TRemoteLogCapture() {
    LogManager().ClearLogs();
    LogManager().ClearNamespaces();
  }
  TRemoteLogCapture(const TRemoteLogCapture&) = delete;
  TRemoteLogCapture& operator=(const TRemoteLogCapture&) = delete;

  std::vector<TEntry> Take() {
    std::lock_guard Guard(FState->Lock);
    std::vector<TEntry> Result;
    Result.swap(FState->Entries);
    return Result;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> Result;
    for (const TEntry& Entry : Take()) {
      Result.push_back(ToUtf8(Entry.Text));
    }
    return Result;
  }

private:
  struct TState {
    std::mutex Lock;
    std::vector<TEntry> Entries;
  };
  class TSink final : public TTesselAbstractLog {
  public:
    explicit TSink(std::shared_ptr<TState> AState)
        : TTesselAbstractLog(true, 0), FState(std::move(AState)) {}
    void AddEntry(TTesselLogEventType EventType, UStringView EventText, UStringView, TDateTime,
                  UStringView) override {
      std::lock_guard Guard(FState->Lock);
      FState->Entries.push_back({EventType, UString(EventText)});
    }

  private:
    std::shared_ptr<TState> FState;
  };

  std::shared_ptr<TState> FState;
};

// Service 1: method 1 answers the LongInt of its request plus one; method 2
// sets error code 5 with a message; method 3 raises; any other does nothing.
// It counts the session hooks.
class TEchoService : public TTesselRemoteService {
public:
  explicit TEchoService(std::uint16_t AnID = 1) : TTesselRemoteService(AnID) {}

  void Execute(TTesselRemoteCall& Call) override {
    ++Calls;
    TTesselRemoteParamsQueue& Params = Call.Request().ParamsQueue();
    switch (Call.Request().ID()) {
    case 1:
      Call.Response().ParamsQueue().PushLongInt(Params.PopLongInt() + 1);
      break;
    case 2:
      Call.Response().SetErrorCode(5);
      Call.Response().SetErrorMessage(u"Fehler");
      break;
    case 3:
      throw ETesselException(u"Service failed");
    default:
      break;
    }
  }
  void SessionCreated(TTesselRemoteSession&) override { ++Created; }
  void SessionDestroyed(TTesselRemoteSession&) override { ++Destroyed; }

  std::atomic<int> Calls{0};
  std::atomic<int> Created{0};
  std::atomic<int> Destroyed{0};
};

// A profile whose properties are one LongInt.
class TTestProfile : public TTesselPersistent {
public:
  TTestProfile() = default;
  explicit TTestProfile(std::int32_t AValue) : Value(AValue) {}
  void WriteProperties(TTesselObjectWriter& AWriter) const override { AWriter.WriteLongInt(Value); }
  void ReadProperties(TTesselObjectReader& AReader) override { Value = AReader.ReadLongInt(); }
  std::int32_t Value = 0;
};

// A workspace that knows one user ("anna", "geheim") with the profile 42.
class TTestWorkspace : public TTesselRemoteWorkspaceProvider {
public:
  bool ValidateUser(UStringView UserName, UStringView Password) override {
    return UserName == u"anna" && Password == u"geheim";
  }
  std::unique_ptr<TTesselPersistent> CreateUserProfile(UStringView UserName) override {
    if (UserName != u"anna") {
      return nullptr;
    }
    return std::make_unique<TTestProfile>(42);
  }
  void ProcessRemovedFiles() override { ++Passes; }
  TVELFoundDocument FindDocument(const TGUID&) override { return {}; }
  std::atomic<int> Passes{0};
};

// The connection loop of a server on a thread of its own over a pipe.
class TPipeConnection final : public TTesselThread {
public:
  TPipeConnection(TTesselRemoteServer& AServer, UString APeer = u"10.0.0.7")
      : FServer(AServer), FPeer(std::move(APeer)) {
    Pipe.ServerReader.SetTimeOut(50);
    Pipe.ClientReader.SetTimeOut(5000);
    Start();
  }
  ~TPipeConnection() override {
    Pipe.CloseClient();
    Terminate();
    WaitFor();
  }

  // The bytes to the server; then waits until ACount reply bytes are there
  // (or 2 s passed) and gives what came.
  TBytes Exchange(const TBytes& ABytes, std::size_t ACount) {
    Pipe.ClientWriter.WriteBytes(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
    return Receive(ACount);
  }
  TBytes Receive(std::size_t ACount, std::uint32_t ATimeout = 2000) {
    TBytes Result(ACount);
    std::size_t Done = 0;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeout);
    while (Done < ACount && std::chrono::steady_clock::now() < Deadline) {
      const std::int32_t Got = Pipe.ToClient().ReadSome(
          Result.data() + Done, static_cast<std::int32_t>(ACount - Done), 20);
      if (Got == 0) {
        break;
      }
      Done += Got > 0 ? static_cast<std::size_t>(Got) : 0;
    }
    Result.resize(Done);
    return Result;
  }
  // Whether anything more arrives within ATimeout ms.
  bool Silent(std::uint32_t ATimeout = 100) {
    std::uint8_t Byte = 0;
    return Pipe.ToClient().ReadSome(&Byte, 1, ATimeout) <= 0;
  }
  // Waits until the loop has returned or raised.
  bool WaitEnded(std::uint32_t ATimeout = 3000) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeout);
    while (!Ended && std::chrono::steady_clock::now() < Deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Ended;
  }

  TTesselDuplexPipe Pipe;
  std::atomic<bool> Ended{false};
  std::atomic<bool> Raised{false};

protected:
  void Execute() override {
    try {
      FServer.HandleConnection(*this, Pipe.ServerReader, Pipe.ServerWriter, FPeer);
    } catch (const std::exception&) {
      Raised = true;
    }
    Pipe.CloseServer();
    Ended = true;
  }

private:
  TTesselRemoteServer& FServer;
  UString FPeer;
};

// The bytes of a String on the wire.
inline TBytes WireString(UStringView AText) {
  TBytes Result;
  const auto Count = static_cast<std::uint32_t>(AText.size());
  for (int Shift = 0; Shift < 32; Shift += 8) {
    Result.push_back(static_cast<std::uint8_t>(Count >> Shift));
  }
  for (const char16_t Unit : AText) {
    Result.push_back(static_cast<std::uint8_t>(Unit & 0xFF));
    Result.push_back(static_cast<std::uint8_t>(Unit >> 8));
  }
  return Result;
}

inline TBytes WireGuid(const TGUID& AGuid) {
  TBytes Result;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    Result.push_back(static_cast<std::uint8_t>(AGuid.D1 >> Shift));
  }
  Result.push_back(static_cast<std::uint8_t>(AGuid.D2));
  Result.push_back(static_cast<std::uint8_t>(AGuid.D2 >> 8));
  Result.push_back(static_cast<std::uint8_t>(AGuid.D3));
  Result.push_back(static_cast<std::uint8_t>(AGuid.D3 >> 8));
  Result.insert(Result.end(), AGuid.D4.begin(), AGuid.D4.end());
  return Result;
}

inline TGUID GuidOf(const TBytes& ABytes, std::size_t AOffset) {
  TGUID Result;
  Result.D1 = static_cast<std::uint32_t>(ABytes[AOffset]) |
              static_cast<std::uint32_t>(ABytes[AOffset + 1]) << 8 |
              static_cast<std::uint32_t>(ABytes[AOffset + 2]) << 16 |
              static_cast<std::uint32_t>(ABytes[AOffset + 3]) << 24;
  Result.D2 = static_cast<std::uint16_t>(ABytes[AOffset + 4] | ABytes[AOffset + 5] << 8);
  Result.D3 = static_cast<std::uint16_t>(ABytes[AOffset + 6] | ABytes[AOffset + 7] << 8);
  for (std::size_t I = 0; I < 8; ++I) {
    Result.D4[I] = ABytes[AOffset + 8 + I];
  }
  return Result;
}

inline TBytes Concat(std::initializer_list<TBytes> AParts) {
  TBytes Result;
  for (const TBytes& Part : AParts) {
    Result.insert(Result.end(), Part.begin(), Part.end());
  }
  return Result;
}

inline TBytes LoginBytes(UStringView AVersion, UStringView AUser, UStringView APassword) {
  return Concat({{1}, WireString(AVersion), WireString(AUser), WireString(APassword)});
}

} // namespace velora::remotetest
