/*
 * Compresses and expands zlib data, as streams laid over another stream and as whole blocks in
 * memory. The compressing stream pushes what is written through deflate into a fixed buffer and on
 * to its target, and its output is complete only after Finish. The expanding stream works the
 * other way round, pulling from its source as its reader asks. ZCompressBlock can instead cut a
 * large block into pieces, deflate them on several threads and join the raw results between a
 * header and checksum of its own, so that a reader sees one ordinary zlib stream.
 */
#include "foundation/TesselZLib.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <thread>
#include <vector>

namespace velora {

namespace {
constexpr std::size_t ChunkSize = 64 * 1024;

UString ZMessage(int ACode, const z_stream& AStream) {
  const char* Text = AStream.msg != nullptr ? AStream.msg : zError(ACode);
  return AsciiToUString(Text != nullptr ? Text : "zlib error");
}
} // namespace

// --- Compression -------------------------------------------------------------------------------

// Made for overwrite: the buffer is never read before zlib fills it.
struct TTesselZCompressionStream::TState {
  // The initializer still runs under make_unique_for_overwrite, so zlib finds null allocator
  // pointers and uses its own; just the buffer stays unset.
  z_stream Z{};
  std::array<Bytef, ChunkSize> Out;
};

TTesselZCompressionStream::TTesselZCompressionStream(TStream& ATarget, int ALevel)
    : FState(std::make_unique_for_overwrite<TState>()), FTarget(&ATarget) {
  // Positive window bits (15) make deflate write the zlib header and the Adler-32 trailer itself.
  const int R = deflateInit2(&FState->Z, ALevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  if (R != Z_OK) {
    throw EZCompressionError(ZMessage(R, FState->Z));
  }
}

TTesselZCompressionStream::~TTesselZCompressionStream() {
  if (!FFinished) {
    // An exception must not leave a destructor, so a failure here is only logged; callers who need
    // to know of it call Finish themselves.
    try {
      Finish();
    } catch (const std::exception& E) {
      std::cerr << "zlib stream not finished: " << E.what() << '\n';
    }
  }
  deflateEnd(&FState->Z);
}

void TTesselZCompressionStream::Pump(int AFlush) {
  z_stream& Z = FState->Z;
  for (;;) {
    Z.next_out = FState->Out.data();
    Z.avail_out = static_cast<uInt>(FState->Out.size());
    const int R = deflate(&Z, AFlush);
    if (R == Z_STREAM_ERROR) {
      throw EZCompressionError(ZMessage(R, Z));
    }
    const auto Produced = static_cast<std::int64_t>(FState->Out.size() - Z.avail_out);
    if (Produced > 0) {
      FTarget->WriteBuffer(FState->Out.data(), Produced);
    }
    // Finishing ends only at Z_STREAM_END. Otherwise the input must be used up and output room
    // left over: a completely filled buffer (avail_out 0) may mean that deflate holds more, so
    // another round follows.
    if (AFlush == Z_FINISH ? R == Z_STREAM_END : (Z.avail_in == 0 && Z.avail_out != 0)) {
      return;
    }
  }
}

std::int64_t TTesselZCompressionStream::Write(const void* ABuffer, std::int64_t ACount) {
  if (FFinished || ACount <= 0) {
    return 0;
  }
  z_stream& Z = FState->Z;
  auto* P = static_cast<const Bytef*>(ABuffer);
  std::int64_t Left = ACount;
  while (Left > 0) {
    // avail_in is a 32-bit count, so long input goes in pieces of at most 1 GiB: 2.5 GiB becomes
    // 1, 1 and 0.5.
    const auto Piece = static_cast<uInt>(std::min<std::int64_t>(Left, 1 << 30));
    Z.next_in = const_cast<Bytef*>(P);
    Z.avail_in = Piece;
    Pump(Z_NO_FLUSH);
    P += Piece;
    Left -= Piece;
  }
  FWritten += ACount;
  return ACount;
}

void TTesselZCompressionStream::Finish() {
  if (FFinished) {
    return;
  }
  // Set before pumping, so that after a failed Finish the destructor does not try again.
  FFinished = true;
  FState->Z.next_in = nullptr;
  FState->Z.avail_in = 0;
  Pump(Z_FINISH);
}

std::int64_t TTesselZCompressionStream::Read(void*, std::int64_t) {
  throw EZCompressionError(UString(u"Ung\u00FCltige Stream-Operation"));
}

// Supports just the position query (offset 0 from the current place), which gives the uncompressed
// bytes taken so far.
std::int64_t TTesselZCompressionStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  if (AOffset == 0 && AOrigin == TSeekOrigin::soCurrent) {
    return FWritten;
  }
  throw EZCompressionError(UString(u"Ung\u00FCltige Stream-Operation"));
}

// --- Decompression -----------------------------------------------------------------------------

struct TTesselZDecompressionStream::TState {
  z_stream Z{};
  std::array<Bytef, ChunkSize> In;
};

TTesselZDecompressionStream::TTesselZDecompressionStream(TStream& ASource)
    : FState(std::make_unique_for_overwrite<TState>()), FSource(&ASource) {
  const int R = inflateInit2(&FState->Z, 15);
  if (R != Z_OK) {
    throw EZDecompressionError(ZMessage(R, FState->Z));
  }
}

TTesselZDecompressionStream::~TTesselZDecompressionStream() {
  inflateEnd(&FState->Z);
}

// Inflates straight into the caller's buffer. Unused input stays in the state's buffer, with
// next_in and avail_in marking it, for the next call. A result below ACount means the stream's end
// or a request above 1 GiB.
std::int64_t TTesselZDecompressionStream::Read(void* ABuffer, std::int64_t ACount) {
  if (FEnded || ACount <= 0) {
    return 0;
  }
  z_stream& Z = FState->Z;
  Z.next_out = static_cast<Bytef*>(ABuffer);
  Z.avail_out = static_cast<uInt>(std::min<std::int64_t>(ACount, 1 << 30));
  const uInt Wanted = Z.avail_out;
  while (Z.avail_out > 0) {
    if (Z.avail_in == 0) {
      const std::int64_t Got =
          FSource->Read(FState->In.data(), static_cast<std::int64_t>(FState->In.size()));
      // The source may run dry only after the zlib stream's end, so an empty source raises too.
      if (Got <= 0) {
        throw EZDecompressionError(UString(u"Unerwartetes Ende der komprimierten Daten"));
      }
      Z.next_in = FState->In.data();
      Z.avail_in = static_cast<uInt>(Got);
    }
    const int R = inflate(&Z, Z_NO_FLUSH);
    if (R == Z_STREAM_END) {
      FEnded = true;
      // Give back what was read ahead of the zlib stream's end.
      if (Z.avail_in > 0) {
        // Leaves the source just past the zlib data: if 65536 bytes were read and the stream ended
        // after 1000, this seeks back 64536.
        FSource->Seek(-static_cast<std::int64_t>(Z.avail_in), TSeekOrigin::soCurrent);
        Z.avail_in = 0;
      }
      break;
    }
    // Z_BUF_ERROR only says that no progress was possible; the loop then fetches more input.
    if (R != Z_OK && R != Z_BUF_ERROR) {
      throw EZDecompressionError(ZMessage(R, Z));
    }
  }
  const auto Produced = static_cast<std::int64_t>(Wanted - Z.avail_out);
  FRead += Produced;
  return Produced;
}

std::int64_t TTesselZDecompressionStream::Write(const void*, std::int64_t) {
  throw EZDecompressionError(UString(u"Ung\u00FCltige Stream-Operation"));
}

std::int64_t TTesselZDecompressionStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  if (AOffset == 0 && AOrigin == TSeekOrigin::soCurrent) {
    return FRead;
  }
  throw EZDecompressionError(UString(u"Ung\u00FCltige Stream-Operation"));
}

// --- Whole blocks -------------------------------------------------------------------------------

std::string ZCompress(std::string_view AData, int ALevel) {
  TMemoryStream Out;
  {
    TTesselZCompressionStream Zip(Out, ALevel);
    Zip.WriteBuffer(AData.data(), static_cast<std::int64_t>(AData.size()));
    // Called explicitly so that an error reaches the caller instead of the destructor's log.
    Zip.Finish();
  }
  return std::string(reinterpret_cast<const char*>(Out.Memory()),
                     static_cast<std::size_t>(Out.Size()));
}

namespace {

// The two header bytes deflate writes for the level (15 window bits, no
// dictionary of the stream's own).
std::array<std::uint8_t, 2> ZHeader(int ALevel) {
  const int Level = ALevel == Z_DEFAULT_COMPRESSION ? 6 : ALevel;
  const unsigned LevelFlags = Level < 2 ? 0 : Level < 6 ? 1 : Level == 6 ? 2 : 3;
  unsigned Header = ((Z_DEFLATED + ((15 - 8) << 4)) << 8) | (LevelFlags << 6);
  // Makes the header a multiple of 31, as the format demands. Level 6: 0x7800 plus flags 0x80 is
  // 30848, remainder 3, so 28 is added, giving 0x789C.
  Header += 31 - (Header % 31);
  return {static_cast<std::uint8_t>(Header >> 8), static_cast<std::uint8_t>(Header & 0xFF)};
}

// One thread at a time works on a piece; the results are read after the join.
struct TZPiece {
  const Bytef* Data = nullptr;
  std::size_t Size = 0;
  std::size_t DictionarySize = 0; // of the bytes just before Data
  bool Last = false;
  std::vector<Bytef> Out;
  uLong Adler = 1;
  int Error = Z_OK;
};

// Raw deflate of one piece: primed with the bytes before it, ended by a full
// flush, or by the final block for the last piece.
void DeflatePiece(TZPiece& APiece, int ALevel) noexcept {
  // Nothing may escape, since an exception leaving a thread's function ends the process; failures
  // travel in Error.
  try {
    APiece.Adler = adler32(1, APiece.Data, static_cast<uInt>(APiece.Size));
    z_stream Z{};
    // Negative window bits give raw deflate without header or trailer, so the pieces can be put
    // end to end.
    int R = deflateInit2(&Z, ALevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (R != Z_OK) {
      APiece.Error = R;
      return;
    }
    if (APiece.DictionarySize > 0) {
      // Lets matches reach back across the cut; a reader has already expanded those bytes when it
      // comes to this piece.
      R = deflateSetDictionary(&Z, APiece.Data - APiece.DictionarySize,
                               static_cast<uInt>(APiece.DictionarySize));
    }
    if (R == Z_OK) {
      // Room for the whole piece and the flush's few bytes, as a rule.
      APiece.Out.resize(deflateBound(&Z, static_cast<uLong>(APiece.Size)) + 16);
      Z.next_in = const_cast<Bytef*>(APiece.Data);
      Z.avail_in = static_cast<uInt>(APiece.Size);
      const int Flush = APiece.Last ? Z_FINISH : Z_FULL_FLUSH;
      std::size_t Used = 0;
      for (;;) {
        Z.next_out = APiece.Out.data() + Used;
        Z.avail_out = static_cast<uInt>(APiece.Out.size() - Used);
        R = deflate(&Z, Flush);
        Used = APiece.Out.size() - Z.avail_out;
        // As in Pump, a flush is complete only when output room remains; otherwise the buffer
        // doubles and the same flush continues.
        if (APiece.Last ? R == Z_STREAM_END : (R == Z_OK && Z.avail_out != 0)) {
          APiece.Out.resize(Used);
          R = Z_OK;
          break;
        }
        if (R != Z_OK && R != Z_BUF_ERROR) {
          break;
        }
        APiece.Out.resize(APiece.Out.size() * 2);
      }
    }
    deflateEnd(&Z);
    APiece.Error = R;
  } catch (...) { // no memory for the output
    APiece.Error = Z_MEM_ERROR;
  }
}

} // namespace

void ZCompressBlock(const void* AData, std::int64_t ASize, int ALevel, TStream& ATarget,
                    int AThreads) {
  int Threads = AThreads;
  if (Threads <= 0) {
    // hardware_concurrency may return 0, hence the lower bound of 1.
    Threads =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, ZBlockMaxThreads);
  }
  const std::int64_t Pieces = std::min<std::int64_t>(Threads, ASize / ZBlockPieceSize);
  // zlib counts a call's bytes in 32 bits: larger pieces go the single way.
  if (Pieces < 2 || ASize / Pieces > (std::int64_t{1} << 30) || ALevel < Z_DEFAULT_COMPRESSION ||
      ALevel > TTesselZCompressionStream::MaxLevel) {
    TTesselZCompressionStream Zip(ATarget, ALevel);
    Zip.WriteBuffer(AData, ASize);
    Zip.Finish();
    return;
  }
  const auto* Bytes = static_cast<const Bytef*>(AData);
  const auto Size = static_cast<std::size_t>(ASize);
  // Rounded up, so the last piece takes what remains: 10 bytes in 3 pieces would be 4, 4 and 2.
  const std::size_t Step =
      (Size + static_cast<std::size_t>(Pieces) - 1) / static_cast<std::size_t>(Pieces);
  std::vector<TZPiece> Parts(static_cast<std::size_t>(Pieces));
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    TZPiece& Part = Parts[I];
    const std::size_t Start = I * Step;
    Part.Data = Bytes + Start;
    Part.Size = std::min(Step, Size - Start);
    // Deflate looks back at most 32 KiB; the first piece has nothing before it and gets 0.
    Part.DictionarySize = std::min<std::size_t>(Start, 32768);
    Part.Last = I + 1 == Parts.size();
  }
  {
    std::vector<std::thread> Workers;
    Workers.reserve(Parts.size() - 1);
    try {
      for (std::size_t I = 1; I < Parts.size(); ++I) {
        Workers.emplace_back(DeflatePiece, std::ref(Parts[I]), ALevel);
      }
    } catch (...) { // no thread to be had: the rest on this one
      // Workers holds one thread for each piece started from 1 on: with 2 running, pieces 1 and 2
      // are taken and this begins at 3. Swallowing the exception also lets the joins below run,
      // without which destroying a running thread object would end the process.
      for (std::size_t I = Workers.size() + 1; I < Parts.size(); ++I) {
        DeflatePiece(Parts[I], ALevel);
      }
    }
    DeflatePiece(Parts[0], ALevel);
    for (std::thread& Worker : Workers) {
      Worker.join();
    }
  }
  uLong Adler = 1;
  for (const TZPiece& Part : Parts) {
    // All pieces are checked before the first write, so a failed piece leaves the target
    // untouched.
    if (Part.Error != Z_OK) {
      throw EZCompressionError(AsciiToUString(zError(Part.Error)));
    }
    // Joins the checksums in order without reading the data again; it needs the uncompressed
    // length of the second part.
    Adler = adler32_combine(Adler, Part.Adler, static_cast<z_off_t>(Part.Size));
  }
  const std::array<std::uint8_t, 2> Header = ZHeader(ALevel);
  ATarget.WriteBuffer(Header.data(), 2);
  for (const TZPiece& Part : Parts) {
    ATarget.WriteBuffer(Part.Out.data(), static_cast<std::int64_t>(Part.Out.size()));
  }
  // The format stores the checksum high byte first: 0x11E60398 goes out as 11 E6 03 98.
  const std::array<std::uint8_t, 4> Trailer{
      static_cast<std::uint8_t>(Adler >> 24), static_cast<std::uint8_t>(Adler >> 16),
      static_cast<std::uint8_t>(Adler >> 8), static_cast<std::uint8_t>(Adler)};
  ATarget.WriteBuffer(Trailer.data(), 4);
}

std::string ZDecompress(std::string_view AData) {
  TReadOnlyMemoryStream In(AData.data(), static_cast<std::int64_t>(AData.size()));
  TTesselZDecompressionStream Zip(In);
  std::string Result;
  char Buf[16384];
  // Read returns 0 only at the zlib stream's end; truncated data raises from there, and bytes
  // after the end are not looked at.
  for (;;) {
    const std::int64_t N = Zip.Read(Buf, sizeof Buf);
    if (N <= 0) {
      break;
    }
    Result.append(Buf, static_cast<std::size_t>(N));
  }
  return Result;
}

} // namespace velora
