// Helpers of the socket and UDP server tests.
#pragma once

#include "foundation/TesselSockets.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace velora {

// Collects the socket log entries while it lives.
class TSocketLogCapture {
public:
  struct TEntry {
    detail::TSocketLogKind Kind;
    UString Text;
    UString Namespace;
  };

  TSocketLogCapture() {
    std::lock_guard Guard(Lock());
    Entries().clear();
    detail::SetSocketLogHook(&Hook);
  }
  ~TSocketLogCapture() { detail::SetSocketLogHook(nullptr); }
  TSocketLogCapture(const TSocketLogCapture&) = delete;
  TSocketLogCapture& operator=(const TSocketLogCapture&) = delete;

  std::vector<TEntry> Take() {
    std::lock_guard Guard(Lock());
    std::vector<TEntry> Result;
    Result.swap(Entries());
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
  static void Hook(detail::TSocketLogKind AKind, UStringView AText, UStringView ANamespace) {
    std::lock_guard Guard(Lock());
    Entries().push_back({AKind, UString(AText), UString(ANamespace)});
  }
  static std::mutex& Lock() {
    static std::mutex M;
    return M;
  }
  static std::vector<TEntry>& Entries() {
    static std::vector<TEntry> E;
    return E;
  }
};

inline std::string Narrow(UStringView AText) {
  return ToUtf8(AText);
}

} // namespace velora
