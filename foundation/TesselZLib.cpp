#include "foundation/TesselZLib.h"

#include <zlib.h>

#include <array>
#include <iostream>

namespace velora {

namespace {
constexpr std::size_t ChunkSize = 64 * 1024;

UString ZMessage(int ACode, const z_stream& AStream) {
  const char* Text = AStream.msg != nullptr ? AStream.msg : zError(ACode);
  return AsciiToUString(Text != nullptr ? Text : "zlib error");
}
} // namespace

// --- Compression -------------------------------------------------------------------------------

struct TTesselZCompressionStream::TState {
  z_stream Z{};
  std::array<Bytef, ChunkSize> Out{};
};

TTesselZCompressionStream::TTesselZCompressionStream(TStream& ATarget, int ALevel)
    : FState(std::make_unique<TState>()), FTarget(&ATarget) {
  const int R = deflateInit2(&FState->Z, ALevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  if (R != Z_OK) {
    throw EZCompressionError(ZMessage(R, FState->Z));
  }
}

TTesselZCompressionStream::~TTesselZCompressionStream() {
  if (!FFinished) {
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
  FFinished = true;
  FState->Z.next_in = nullptr;
  FState->Z.avail_in = 0;
  Pump(Z_FINISH);
}

std::int64_t TTesselZCompressionStream::Read(void*, std::int64_t) {
  throw EZCompressionError(UString(u"Ung\u00FCltige Stream-Operation"));
}

std::int64_t TTesselZCompressionStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  if (AOffset == 0 && AOrigin == TSeekOrigin::soCurrent) {
    return FWritten;
  }
  throw EZCompressionError(UString(u"Ung\u00FCltige Stream-Operation"));
}

// --- Decompression -----------------------------------------------------------------------------

struct TTesselZDecompressionStream::TState {
  z_stream Z{};
  std::array<Bytef, ChunkSize> In{};
};

TTesselZDecompressionStream::TTesselZDecompressionStream(TStream& ASource)
    : FState(std::make_unique<TState>()), FSource(&ASource) {
  const int R = inflateInit2(&FState->Z, 15);
  if (R != Z_OK) {
    throw EZDecompressionError(ZMessage(R, FState->Z));
  }
}

TTesselZDecompressionStream::~TTesselZDecompressionStream() {
  inflateEnd(&FState->Z);
}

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
        FSource->Seek(-static_cast<std::int64_t>(Z.avail_in), TSeekOrigin::soCurrent);
        Z.avail_in = 0;
      }
      break;
    }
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
    Zip.Finish();
  }
  return std::string(reinterpret_cast<const char*>(Out.Memory()),
                     static_cast<std::size_t>(Out.Size()));
}

std::string ZDecompress(std::string_view AData) {
  TReadOnlyMemoryStream In(AData.data(), static_cast<std::int64_t>(AData.size()));
  TTesselZDecompressionStream Zip(In);
  std::string Result;
  char Buf[16384];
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
