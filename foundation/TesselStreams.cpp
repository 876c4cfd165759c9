/*
 * Builds whole-buffer operations on the primitives Read, Write and Seek, and implements those
 * primitives over a block of memory. The base class turns partial transfers into exact ones, and
 * CopyFrom chains an exact read to an exact write. The memory streams share a block pointer, size
 * and position; the growable one adds a capacity that FSize must not exceed, so growth has to
 * succeed before the size moves. The read-only one borrows its block and takes no writes.
 */
#include "foundation/TesselStreams.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace velora {

// --- TStream ---------------------------------------------------------------------

std::int64_t TStream::Size() {
  // Measuring moves the stream, so the position is saved first and restored afterwards.
  const std::int64_t Pos = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t Result = Seek(0, TSeekOrigin::soEnd);
  Seek(Pos, TSeekOrigin::soBeginning);
  return Result;
}

void TStream::SetSize(std::int64_t /*ASize*/) {
  throw ENotSupportedException(SNotSupported);
}

std::int64_t TStream::Remaining() {
  return std::max<std::int64_t>(Size() - Position(), 0);
}

void TStream::ReadBuffer(void* ABuffer, std::int64_t ACount) {
  auto* P = static_cast<std::uint8_t*>(ABuffer);
  while (ACount > 0) {
    // Read may return fewer bytes than asked, so the loop goes on until the request is met. When
    // the data ends early, the bytes already read stay in the buffer and the stream does not move
    // back.
    const std::int64_t N = Read(P, ACount);
    if (N <= 0) {
      throw EReadError(SStreamReadError);
    }
    P += N;
    ACount -= N;
  }
}

void TStream::WriteBuffer(const void* ABuffer, std::int64_t ACount) {
  const auto* P = static_cast<const std::uint8_t*>(ABuffer);
  while (ACount > 0) {
    const std::int64_t N = Write(P, ACount);
    if (N <= 0) {
      throw EWriteError(SStreamWriteError);
    }
    P += N;
    ACount -= N;
  }
}

std::int64_t TStream::CopyFrom(TStream& ASource, std::int64_t ACount) {
  if (ACount < 0) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  if (ACount == 0) {
    ASource.SetPosition(0);
    ACount = ASource.Size();
  }
  constexpr std::int64_t MaxBufSize = 0xF000;
  std::vector<std::uint8_t> Buffer(static_cast<std::size_t>(std::min(ACount, MaxBufSize)));
  std::int64_t Left = ACount;
  while (Left > 0) {
    // A copy of 100000 bytes runs as 61440 and then 38560. If a later chunk fails, the earlier
    // ones are already in this stream.
    const std::int64_t N = std::min(Left, MaxBufSize);
    ASource.ReadBuffer(Buffer.data(), N);
    WriteBuffer(Buffer.data(), N);
    Left -= N;
  }
  return ACount;
}

// --- TCustomMemoryStream ------------------------------------------------------------

std::int64_t TCustomMemoryStream::Read(void* ABuffer, std::int64_t ACount) {
  if (FPosition < 0 || ACount <= 0 || FPosition >= FSize) {
    return 0;
  }
  const std::int64_t N = std::min(ACount, FSize - FPosition);
  std::memcpy(ABuffer, FMemory + FPosition, static_cast<std::size_t>(N));
  FPosition += N;
  return N;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  switch (AOrigin) {
  case TSeekOrigin::soBeginning:
    FPosition = AOffset;
    break;
  case TSeekOrigin::soCurrent:
    FPosition += AOffset;
    break;
  case TSeekOrigin::soEnd:
    FPosition = FSize + AOffset;
    break;
  }
  return FPosition;
}

std::int64_t TCustomMemoryStream::Remaining() {
  return FPosition >= FSize ? 0 : FSize - std::max<std::int64_t>(FPosition, 0);
}

void TCustomMemoryStream::SaveToStream(TStream& AStream) const {
  AStream.WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SetPointer(std::uint8_t* AMemory, std::int64_t ASize) noexcept {
  FMemory = AMemory;
  FSize = ASize;
}

// --- TMemoryStream ------------------------------------------------------------------

TMemoryStream::~TMemoryStream() {
  std::free(FMemory);
}

void TMemoryStream::SetCapacity(std::int64_t ACapacity) {
  if (ACapacity < 0) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  if (ACapacity == FCapacity) {
    return;
  }
  // realloc with size 0 has no portable result, so this case frees the block through Clear, which
  // also resets the position.
  if (ACapacity == 0) {
    Clear();
    return;
  }
  if (static_cast<std::uint64_t>(ACapacity) > std::numeric_limits<std::size_t>::max()) {
    throw EStreamError(SMemoryStreamError);
  }
  // On failure realloc leaves the old block valid; FMemory is replaced after the check, so the
  // stream survives the exception unchanged.
  void* P = std::realloc(FMemory, static_cast<std::size_t>(ACapacity));
  if (P == nullptr) {
    throw EStreamError(SMemoryStreamError);
  }
  FMemory = static_cast<std::uint8_t*>(P);
  FCapacity = ACapacity;
  FSize = std::min(FSize, FCapacity);
}

void TMemoryStream::Reserve(std::int64_t ASize) {
  if (ASize <= FCapacity) {
    return;
  }
  // Geometric growth keeps appending linear; small streams start at 256 bytes.
  std::int64_t NewCapacity = std::max<std::int64_t>(FCapacity + FCapacity / 2, 256);
  // From 256 the next step is 384: a request for 300 gets 384, one for 1000 gets exactly 1000.
  if (NewCapacity < ASize) {
    NewCapacity = ASize;
  }
  SetCapacity(NewCapacity);
}

void TMemoryStream::SetSize(std::int64_t ASize) {
  if (ASize < 0) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  if (ASize > FCapacity) {
    // An explicit size is taken as it is, without room to spare.
    SetCapacity(ASize);
  }
  if (ASize > FSize) {
    // The memory may still hold bytes from before the stream was shortened, or be fresh from
    // realloc, so the added part is cleared.
    std::memset(FMemory + FSize, 0, static_cast<std::size_t>(ASize - FSize));
  }
  FSize = ASize;
  if (FPosition > FSize) {
    FPosition = FSize;
  }
}

std::int64_t TMemoryStream::Write(const void* ABuffer, std::int64_t ACount) {
  if (FPosition < 0 || ACount <= 0) {
    return 0;
  }
  if (ACount > std::numeric_limits<std::int64_t>::max() - FPosition) {
    throw EStreamError(SMemoryStreamError);
  }
  const std::int64_t End = FPosition + ACount;
  // With size 4, position 10 and 3 bytes to write, End is 13: bytes 4 to 9 are zeroed and 10 to 12
  // filled. Reserve comes first because it may move the block, and its failure must leave FSize as
  // it was.
  if (End > FSize) {
    Reserve(End);
    if (FPosition > FSize) {
      // A gap left by seeking beyond the end reads as zeros.
      std::memset(FMemory + FSize, 0, static_cast<std::size_t>(FPosition - FSize));
    }
    FSize = End;
  }
  std::memcpy(FMemory + FPosition, ABuffer, static_cast<std::size_t>(ACount));
  FPosition = End;
  return ACount;
}

void TMemoryStream::Clear() noexcept {
  std::free(FMemory);
  FMemory = nullptr;
  FSize = 0;
  FPosition = 0;
  FCapacity = 0;
}

void TMemoryStream::LoadFromStream(TStream& AStream) {
  AStream.SetPosition(0);
  const std::int64_t Count = AStream.Size();
  // The bytes go straight into the block, so FPosition is not advanced; SetSize pulls it back if
  // it lies beyond the new end.
  SetSize(Count);
  if (Count != 0) {
    AStream.ReadBuffer(FMemory, Count);
  }
}

// The block came from realloc, so whoever takes it must release it with free, as TMemoryBlockFree
// does. The result is null for a stream without a block.
std::uint8_t* TMemoryStream::ReleaseMemory() noexcept {
  std::uint8_t* P = FMemory;
  FMemory = nullptr;
  FSize = 0;
  FPosition = 0;
  FCapacity = 0;
  return P;
}

// --- TReadOnlyMemoryStream ------------------------------------------------------------

TReadOnlyMemoryStream::TReadOnlyMemoryStream(const void* AMemory, std::int64_t ASize) {
  // The block is never written through this class; subclasses that write are
  // given a writable block.
  SetPointer(static_cast<std::uint8_t*>(const_cast<void*>(AMemory)), ASize < 0 ? 0 : ASize);
}

// Resizing is refused too, since TStream::SetSize is inherited and raises.
std::int64_t TReadOnlyMemoryStream::Write(const void* /*ABuffer*/, std::int64_t /*ACount*/) {
  return 0;
}

} // namespace velora
