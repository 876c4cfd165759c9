// Helpers of the socket and UDP server tests.
#pragma once

#include "foundation/TesselLogs.h"
#include "foundation/TesselSockets.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velora {

// While it lives, the process-wide log manager has one sink that collects the
// entries of the socket namespaces.
class TSocketLogCapture {
public:
  struct TEntry {
    TTesselLogEventType Kind;
    UString Text;
    UString Namespace;
  };

  TSocketLogCapture() : FState(std::make_shared<TState>()) {
    LogManager().ClearLogs();
    LogManager().ClearNamespaces();
    LogManager().AddLog(std::make_unique<TSink>(FState));
    for (const char16_t* Namespace :
         {SocketLogNamespace, SocketRecvLogNamespace, SocketSendLogNamespace}) {
      LogManager().AddNamespace(Namespace);
    }
  }
  ~TSocketLogCapture() {
    LogManager().ClearLogs();
    LogManager().ClearNamespaces();
  }
  TSocketLogCapture(const TSocketLogCapture&) = delete;
  TSocketLogCapture& operator=(const TSocketLogCapture&) = delete;

  std::vector<TEntry> Take() {
    std::lock_guard Guard(FState->Lock);
    std::vector<TEntry> Result;
    Result.swap(FState->Entries);
    return Result;
  }
  // The texts of one namespace, in order.
  std::vector<UString> Texts(UStringView ANamespace) {
    std::vector<UString> Result;
    for (const TEntry& Entry : Take()) {
      if (Entry.Namespace == ANamespace) {
        Result.push_back(Entry.Text);
      }
    }
    return Result;
  }

private:
  // Shared with the sink, which the manager owns and may free first.
  struct TState {
    std::mutex Lock;
    std::vector<TEntry> Entries;
  };
  class TSink final : public TTesselAbstractLog {
  public:
    explicit TSink(std::shared_ptr<TState> AState)
        : TTesselAbstractLog(true, 0), FState(std::move(AState)) {}
    void AddEntry(TTesselLogEventType EventType, UStringView EventText, UStringView Namespace,
                  TDateTime /*TimeStamp*/, UStringView /*User*/) override {
      std::lock_guard Guard(FState->Lock);
      FState->Entries.push_back({EventType, UString(EventText), UString(Namespace)});
    }

  private:
    std::shared_ptr<TState> FState;
  };

  std::shared_ptr<TState> FState;
};

inline std::string Narrow(UStringView AText) {
  return ToUtf8(AText);
}

} // namespace velora
