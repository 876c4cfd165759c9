#include "foundation/TesselUtils.h"

#include "foundation/TesselChaCha.h"
#include "platform/Win32Errors.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <random>
#include <span>

#include <pthread.h>
#include <string.h>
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
// hundred thousand, and the kernel's random source gives about 4 ns a byte
// here: identifiers take their bytes from a ChaCha20 key stream of the
// thread's own instead, keyed from the kernel. After each piece of stream the
// key is replaced by the piece's first bytes, which are then wiped (what was
// handed out cannot be worked back from what the thread holds); after each
// MiB, and in a forked child (which must never hand out what its parent hands
// out too), the kernel keys it afresh.
std::atomic<std::uint32_t> GForks{0};

void CountFork() noexcept {
  GForks.fetch_add(1, std::memory_order_relaxed);
}

const bool GForkWatched = (pthread_atfork(nullptr, nullptr, CountFork) == 0);

struct TRandomStream {
  static constexpr std::size_t PieceBlocks = 16;
  static constexpr std::size_t KeyBytes = 32 + 12; // the key and the nonce
  static constexpr std::size_t FirstOut = 48;      // past them, 16-aligned
  static constexpr std::size_t KeyedFor = std::size_t{1} << 20;

  std::uint32_t Key[8];
  std::uint32_t Input[4]; // the counter (0 for every piece) and the nonce
  std::array<std::uint8_t, 64 * PieceBlocks> Bytes;
  std::size_t Next = sizeof Bytes;
  std::size_t SinceKeyed = KeyedFor; // not yet keyed
  std::uint32_t Forks = 0;
};

thread_local TRandomStream GStream;

std::uint32_t KeyFromKernel(TRandomStream& AStream) {
  std::array<std::uint8_t, TRandomStream::KeyBytes> Seed;
  if (const std::uint32_t Error = FillRandom(Seed); Error != platform::ERROR_SUCCESS) {
    return Error;
  }
  std::memcpy(AStream.Key, Seed.data(), 32);
  AStream.Input[0] = 0;
  std::memcpy(AStream.Input + 1, Seed.data() + 32, 12);
  explicit_bzero(Seed.data(), Seed.size()); // a plain memset of a dying local may be dropped
  AStream.SinceKeyed = 0;
  return platform::ERROR_SUCCESS;
}

void NextPiece(TRandomStream& AStream) noexcept {
  ChaCha20Blocks(AStream.Key, AStream.Input, AStream.Bytes.data(), TRandomStream::PieceBlocks);
  std::memcpy(AStream.Key, AStream.Bytes.data(), 32);
  std::memcpy(AStream.Input + 1, AStream.Bytes.data() + 32, 12);
  std::memset(AStream.Bytes.data(), 0, TRandomStream::FirstOut);
  AStream.Next = TRandomStream::FirstOut;
  AStream.SinceKeyed += AStream.Bytes.size();
}

// The next 16 bytes of the thread's stream.
std::uint32_t TakeRandom(std::span<std::uint8_t, 16> AOut) {
  if (!GForkWatched) {
    // Without the fork watch nothing may be kept.
    return FillRandom(AOut);
  }
  TRandomStream& Stream = GStream;
  const std::uint32_t Forks = GForks.load(std::memory_order_relaxed);
  const bool Forked = Stream.Forks != Forks;
  if (Forked || Stream.Next + AOut.size() > Stream.Bytes.size()) [[unlikely]] {
    if (Forked || Stream.SinceKeyed >= TRandomStream::KeyedFor) {
      if (const std::uint32_t Error = KeyFromKernel(Stream); Error != platform::ERROR_SUCCESS) {
        return Error;
      }
      Stream.Forks = Forks;
    }
    NextPiece(Stream);
  }
  std::uint8_t* const Piece = Stream.Bytes.data() + Stream.Next;
  std::memcpy(AOut.data(), Piece, AOut.size());
  std::memset(Piece, 0, AOut.size());
  Stream.Next += AOut.size();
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
