// zlib streams (RFC 1950: header, deflate data, checksum trailer; 15 window
// bits) in which persistent objects, change logs and whole documents travel.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselStreams.h"

#include <cstdint>
#include <memory>

namespace velora {

// The platform's compression errors: a damaged stream, or zlib refusing to work.
VELORA_DECLARE_EXCEPTION(EZLibError, Exception);
VELORA_DECLARE_EXCEPTION(EZCompressionError, EZLibError);
VELORA_DECLARE_EXCEPTION(EZDecompressionError, EZLibError);

// Compresses what is written to it into the target stream (not owned). `Finish`
// writes the end of the zlib stream and raises on failure; the destructor
// finishes too, but never throws.
class TTesselZCompressionStream : public TStream {
public:
  static constexpr int DefaultLevel = 6;
  static constexpr int MaxLevel = 9;

  TTesselZCompressionStream(TStream& ATarget, int ALevel);
  ~TTesselZCompressionStream() override;

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  // Only the current position can be asked for.
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  void Finish();

private:
  struct TState;
  void Pump(int AFlush);
  std::unique_ptr<TState> FState;
  TStream* FTarget;
  std::int64_t FWritten = 0;
  bool FFinished = false;
};

// Decompresses from the source stream (not owned) at its position. When the
// zlib stream ends, the source is set back to the first byte behind it.
class TTesselZDecompressionStream : public TStream {
public:
  explicit TTesselZDecompressionStream(TStream& ASource);
  ~TTesselZDecompressionStream() override;

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  // Only the current position can be asked for.
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  // The decompressed size is not known ahead.
  std::int64_t Size() override { return -1; }
  std::int64_t Remaining() override { return -1; }

private:
  struct TState;
  std::unique_ptr<TState> FState;
  TStream* FSource;
  std::int64_t FRead = 0;
  bool FEnded = false;
};

// One-shot helpers for whole blocks.
std::string ZCompress(std::string_view AData, int ALevel);

// Compresses a whole block into ATarget as one zlib stream, as
// TTesselZCompressionStream does, but a large block (at least twice
// ZBlockPieceSize) in pieces deflated on up to AThreads threads (0: as many
// as the machine has cores, at most ZBlockMaxThreads). Each piece starts
// from the 32 KiB before it as its dictionary and ends on a byte boundary
// (a full flush); the pieces follow one header and end with the Adler-32 of
// the whole block, so any inflater reads the result as one stream of the
// same bytes. The bytes differ from a single deflate's; a smaller block
// gives exactly those.
// At the highest level deflate takes about 0.2 s per MB of a plan's image, so
// every core a server has shortens an open (the bound only keeps the threads
// and their buffers finite on very large machines).
inline constexpr std::int64_t ZBlockPieceSize = 512 * 1024;
inline constexpr int ZBlockMaxThreads = 64;
void ZCompressBlock(const void* AData, std::int64_t ASize, int ALevel, TStream& ATarget,
                    int AThreads = 0);
std::string ZDecompress(std::string_view AData);

} // namespace velora
