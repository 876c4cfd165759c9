// Helpers of the socket and UDP server tests.
#pragma once

#include "foundation/TesselLogs.h"
#include "foundation/TesselSockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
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

// Raises the process's limit of open handles to at least ANeeded when its hard
// limit allows; whether the limit suffices.
inline bool EnsureHandleLimit(rlim_t ANeeded) {
  rlimit Limit{};
  if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0) {
    return false;
  }
  if (Limit.rlim_cur >= ANeeded) {
    return true;
  }
  Limit.rlim_cur = Limit.rlim_max == RLIM_INFINITY ? ANeeded : std::min(Limit.rlim_max, ANeeded);
  return ::setrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur >= ANeeded;
}

// Client connections to 127.0.0.1 whose requests all leave before any of them
// is waited for: a burst at the listener, as when a school's computers start
// together. The handles stay non-blocking.
class TConnectBurst {
public:
  TConnectBurst(std::uint16_t APort, int ACount) {
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(APort);
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int I = 0; I < ACount; ++I) {
      const int Handle = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (Handle == -1) {
        throw std::system_error(errno, std::generic_category(), "socket");
      }
      FHandles.push_back(Handle);
      if (::connect(Handle, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0 &&
          errno != EINPROGRESS) {
        throw std::system_error(errno, std::generic_category(), "connect");
      }
    }
  }
  ~TConnectBurst() {
    for (const int Handle : FHandles) {
      ::close(Handle);
    }
  }
  TConnectBurst(const TConnectBurst&) = delete;
  TConnectBurst& operator=(const TConnectBurst&) = delete;

  // Waits until every connect has been answered, at most ATimeout; the number
  // that are connected. A request the listener dropped is sent again only
  // after a second or more, and again dropped while nobody accepts.
  int WaitConnected(std::chrono::milliseconds ATimeout) const {
    const auto Deadline = std::chrono::steady_clock::now() + ATimeout;
    std::vector<int> Pending = FHandles;
    int Connected = 0;
    while (!Pending.empty()) {
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
          Deadline - std::chrono::steady_clock::now());
      if (Left.count() <= 0) {
        break;
      }
      std::vector<pollfd> Polled;
      for (const int Handle : Pending) {
        Polled.push_back({Handle, POLLOUT, 0});
      }
      if (::poll(Polled.data(), Polled.size(), static_cast<int>(Left.count())) < 0) {
        if (errno == EINTR) {
          continue;
        }
        throw std::system_error(errno, std::generic_category(), "poll");
      }
      Pending.clear();
      for (const pollfd& Entry : Polled) {
        if (Entry.revents == 0) {
          Pending.push_back(Entry.fd);
          continue;
        }
        int Error = 0;
        socklen_t Length = sizeof(Error);
        if (::getsockopt(Entry.fd, SOL_SOCKET, SO_ERROR, &Error, &Length) == 0 && Error == 0 &&
            (Entry.revents & POLLOUT) != 0) {
          ++Connected;
        }
      }
    }
    return Connected;
  }

  const std::vector<int>& Handles() const noexcept { return FHandles; }

private:
  std::vector<int> FHandles;
};

inline std::string Narrow(UStringView AText) {
  return ToUtf8(AText);
}

} // namespace velora
