// Collects the entries of one log namespace, from any thread, for as long as
// it lives; the log manager is emptied again when it goes.
#pragma once

#include "foundation/TesselLogs.h"
#include "foundation/TesselText.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velora {

class TLogCapture {
public:
  explicit TLogCapture(UStringView ANamespace) {
    LogManager().AddLog(std::make_unique<TSink>(*this));
    LogManager().AddNamespace(ANamespace);
  }
  ~TLogCapture() {
    LogManager().ClearLogs();
    LogManager().ClearNamespaces();
  }
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;

  // "TYPE: text" per entry.
  std::vector<std::string> Entries() const {
    const std::lock_guard<std::mutex> Guard(FLock);
    return FEntries;
  }

private:
  class TSink final : public TTesselAbstractLog {
  public:
    explicit TSink(TLogCapture& AOwner) : TTesselAbstractLog(false, 0), FOwner(AOwner) {}
    void AddEntry(TTesselLogEventType EventType, UStringView EventText, UStringView /*Namespace*/,
                  TDateTime /*TimeStamp*/, UStringView /*User*/) override {
      const std::lock_guard<std::mutex> Guard(FOwner.FLock);
      FOwner.FEntries.push_back(ToUtf8(LogEventTypeText(EventType)) + ": " + ToUtf8(EventText));
    }

  private:
    TLogCapture& FOwner;
  };

  mutable std::mutex FLock;
  std::vector<std::string> FEntries;
};

} // namespace velora
