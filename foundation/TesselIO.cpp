/*
 * Puts a value writer and a value reader on a stream, each with an optional memory buffer. Both
 * keep a window of two pointers into that buffer: the writer's spans the free space, the reader's
 * the bytes not yet handed out. The stream's own position then lags behind the writer's or runs
 * ahead of the reader's, so Position corrects for the difference and FlushBuffer removes it.
 * Without a buffer, reads and writes pass straight to the stream.
 */
#include "foundation/TesselIO.h"

#include <algorithm>
#include <cstring>

namespace velora {

// --- TTesselStreamWriter -----------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselStreamWriter, TTesselWriter)

TTesselStreamWriter::TTesselStreamWriter(TStream& AStream, std::int32_t ABufferSize)
    : FStream(AStream), FBufferSize(std::max(ABufferSize, 0)) {
  if (FBufferSize > 0) {
    FBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(FBufferSize));
    FWindow = FBuffer.get();
    FWindowEnd = FWindow + FBufferSize;
  }
}

TTesselStreamWriter::~TTesselStreamWriter() {
  try {
    FlushBuffer();
  } catch (...) {
    ReportCleanupError("TTesselStreamWriter");
  }
}

void TTesselStreamWriter::FlushBuffer() {
  if (!FBuffer) {
    return;
  }
  const std::int32_t Count = Held();
  // Empty before writing: after a failure the held bytes must not be written a
  // second time behind those the stream did take.
  FWindow = FBuffer.get();
  if (Count > 0 && FStream.Write(FBuffer.get(), Count) != Count) {
    throw ETesselStreamWriterError(SWriterError);
  }
}

std::int32_t TTesselStreamWriter::Write(const void* ABuf, std::int32_t ACount) {
  if (!FBuffer) {
    return static_cast<std::int32_t>(FStream.Write(ABuf, ACount));
  }
  if (ACount <= 0) {
    return 0;
  }
  const auto* P = static_cast<const std::uint8_t*>(ABuf);
  // Strictly greater, so this path never leaves the buffer full; a write that fits exactly goes
  // through the loop, which flushes it at once.
  if (FWindowEnd - FWindow > ACount) {
    std::memcpy(FWindow, P, static_cast<std::size_t>(ACount));
    FWindow += ACount;
    return ACount;
  }
  // Large writes pass through the buffer in pieces of its size; a full buffer
  // is written out at once.
  std::int32_t Left = ACount;
  // With a buffer of 4 bytes holding 3, a write of 6 goes in as 1, 4 and 1: two flushes, and one
  // byte stays held.
  while (Left > 0) {
    const auto N = static_cast<std::int32_t>(std::min<std::ptrdiff_t>(Left, FWindowEnd - FWindow));
    std::memcpy(FWindow, P, static_cast<std::size_t>(N));
    FWindow += N;
    P += N;
    Left -= N;
    if (FWindow == FWindowEnd) {
      FlushBuffer();
    }
  }
  return ACount;
}

std::int64_t TTesselStreamWriter::Position() {
  return FStream.Position() + Held();
}

void TTesselStreamWriter::SetPosition(std::int64_t AValue) {
  // The held bytes belong at the old position, so they must go out before the stream moves.
  FlushBuffer();
  FStream.SetPosition(AValue);
}

// --- TTesselStreamReader -----------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselStreamReader, TTesselReader)

TTesselStreamReader::TTesselStreamReader(TStream& AStream, std::int32_t ABufferSize)
    : FStream(AStream), FBufferSize(std::max(ABufferSize, 0)) {
  if (FBufferSize > 0) {
    FBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(FBufferSize));
    FWindow = FBuffer.get();
    // An empty window, so the first Read refills.
    FWindowEnd = FWindow;
  }
}

TTesselStreamReader::~TTesselStreamReader() {
  try {
    FlushBuffer();
  } catch (...) {
    ReportCleanupError("TTesselStreamReader");
  }
}

void TTesselStreamReader::Refill() {
  const std::int64_t Count = FStream.Read(FBuffer.get(), FBufferSize);
  FWindow = FBuffer.get();
  // A negative count is taken as nothing read, which leaves the window empty and so ends a Read.
  FWindowEnd = FWindow + std::clamp<std::int64_t>(Count, 0, FBufferSize);
}

void TTesselStreamReader::FlushBuffer() {
  if (!FBuffer) {
    return;
  }
  const std::int32_t Count = Unread();
  if (Count > 0) {
    // With 100 bytes read ahead and 30 handed out, the stream goes back by 70.
    FStream.Seek(-Count, TSeekOrigin::soCurrent);
  }
  FWindow = FWindowEnd = FBuffer.get();
}

std::int32_t TTesselStreamReader::Read(void* ABuf, std::int32_t ACount) {
  if (!FBuffer) {
    return static_cast<std::int32_t>(FStream.Read(ABuf, ACount));
  }
  if (ACount <= 0) {
    return 0;
  }
  if (FWindow == FWindowEnd) {
    Refill();
  }
  auto* P = static_cast<std::uint8_t*>(ABuf);
  if (ACount == 1 && FWindow < FWindowEnd) {
    *P = *FWindow++;
    return 1;
  }
  std::int32_t Done = 0;
  for (;;) {
    const auto N = static_cast<std::int32_t>(std::min<std::ptrdiff_t>(ACount - Done, Unread()));
    std::memcpy(P + Done, FWindow, static_cast<std::size_t>(N));
    FWindow += N;
    Done += N;
    if (Done == ACount) {
      break;
    }
    // Reached only when the window is used up, so no unread byte is overwritten. A window still
    // empty afterwards ends the loop with fewer bytes than asked for.
    Refill();
    if (FWindow == FWindowEnd) {
      break;
    }
  }
  return Done;
}

std::int64_t TTesselStreamReader::RemainingBytes() {
  const std::int64_t Remaining = FStream.Remaining();
  return Remaining < 0 ? -1 : Remaining + Unread();
}

bool TTesselStreamReader::Available(std::int64_t ACount) {
  return FStream.Size() - Position() >= ACount;
}

std::int64_t TTesselStreamReader::Position() {
  return FStream.Position() - Unread();
}

void TTesselStreamReader::SetPosition(std::int64_t AValue) {
  FStream.SetPosition(AValue);
  if (FBuffer) {
    // The new position is absolute, so the unread bytes can be dropped without seeking back first.
    FWindow = FWindowEnd = FBuffer.get();
  }
}

} // namespace velora
