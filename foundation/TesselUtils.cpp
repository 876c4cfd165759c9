#include "foundation/TesselUtils.h"

#include "platform/Win32Errors.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <random>
#include <span>

#include <pthread.h>
#include <sys/random.h>

namespace velora {

namespace {

std::atomic<ITesselScreenCursor*> GScreenCursor{nullptr};

// Fills ABytes from the kernel's random source; falls back to std::random_device
// on kernels without getrandom(2). Returns 0 or the error code.
std::uint32_t FillRandom(std::span<std::uint8_t> ABytes) {
  std::size_t Got = 0;
  while (Got < ABytes.size()) {
    const ssize_t N = getrandom(ABytes.data() + Got, ABytes.size() - Got, 0);
    if (N > 0) {
      Got += static_cast<std::size_t>(N);
    } else if (N < 0 && errno == EINTR) {
      continue;
    } else if (N < 0 && errno == ENOSYS) {
      break;
    } else {
      return platform::MapErrno(N < 0 ? errno : EIO);
    }
  }
  if (Got < ABytes.size()) {
    try {
      std::random_device Device;
      for (; Got < ABytes.size(); ++Got) {
        ABytes[Got] = static_cast<std::uint8_t>(Device());
      }
    } catch (const std::exception&) {
      return platform::ERROR_NOT_SUPPORTED;
    }
  }
  return platform::ERROR_SUCCESS;
}

// A document's load makes an identifier for every list it builds, by the
// hundred thousand: the kernel is asked once for the bytes of 64 of them
// instead of once for each. A forked child must never hand out what its
// parent hands out too, so a fork empties every pool the child inherits.
std::atomic<std::uint32_t> GForks{0};

void CountFork() noexcept {
  GForks.fetch_add(1, std::memory_order_relaxed);
}

const bool GForkWatched = (pthread_atfork(nullptr, nullptr, CountFork) == 0);

struct TRandomPool {
  std::array<std::uint8_t, 1024> Bytes;
  std::size_t Next = sizeof Bytes;
  std::uint32_t Forks = 0;
};

thread_local TRandomPool GPool;

// The next 16 bytes of the thread's pool, refilled when spent (and after a fork).
std::uint32_t TakeRandom(std::span<std::uint8_t, 16> AOut) {
  if (!GForkWatched) {
    // Without the fork watch nothing may be kept.
    return FillRandom(AOut);
  }
  TRandomPool& Pool = GPool;
  const std::uint32_t Forks = GForks.load(std::memory_order_relaxed);
  if (Pool.Forks != Forks) {
    Pool.Next = Pool.Bytes.size();
    Pool.Forks = Forks;
  }
  if (Pool.Next + AOut.size() > Pool.Bytes.size()) {
    if (const std::uint32_t Error = FillRandom(Pool.Bytes); Error != platform::ERROR_SUCCESS) {
      return Error;
    }
    Pool.Next = 0;
  }
  std::memcpy(AOut.data(), Pool.Bytes.data() + Pool.Next, AOut.size());
  Pool.Next += AOut.size();
  return platform::ERROR_SUCCESS;
}

} // namespace

int NewGuid(TGUID& AGuid) {
  std::array<std::uint8_t, 16> Bytes;
  if (const std::uint32_t Error = TakeRandom(Bytes); Error != platform::ERROR_SUCCESS) {
    return static_cast<int>(Error);
  }
  TGUID Guid;
  std::memcpy(&Guid.D1, Bytes.data(), 4);
  std::memcpy(&Guid.D2, Bytes.data() + 4, 2);
  std::memcpy(&Guid.D3, Bytes.data() + 6, 2);
  std::memcpy(Guid.D4.data(), Bytes.data() + 8, 8);
  Guid.D3 = static_cast<std::uint16_t>((Guid.D3 & 0x0FFF) | 0x4000);  // version 4: random
  Guid.D4[0] = static_cast<std::uint8_t>((Guid.D4[0] & 0x3F) | 0x80); // RFC 4122 variant
  AGuid = Guid;
  return 0;
}

ITesselScreenCursor* SetScreenCursor(ITesselScreenCursor* AScreenCursor) noexcept {
  return GScreenCursor.exchange(AScreenCursor);
}

ITesselScreenCursor* GetScreenCursor() noexcept {
  return GScreenCursor.load();
}

void TTesselWaitCursor::Start() {
  if (FCount == 0) {
    if (ITesselScreenCursor* Screen = GetScreenCursor()) {
      FSavedCursor = Screen->GetCursor();
      Screen->SetCursor(FCursor);
    }
  }
  ++FCount;
}

void TTesselWaitCursor::Stop() {
  if (FCount == 0) {
    return;
  }
  if (--FCount == 0) {
    if (ITesselScreenCursor* Screen = GetScreenCursor()) {
      Screen->SetCursor(FSavedCursor);
    }
  }
}

} // namespace velora
