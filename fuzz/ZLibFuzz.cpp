// The zlib stream (`TTesselZDecompressionStream`, `ZDecompress`) on damaged
// and hostile compressed data; and, for the same bytes taken as plain data,
// that what the compression stream writes decompresses to them again.
#include "foundation/TesselClasses.h"
#include "foundation/TesselZLib.h"
#include "fuzz/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  // No zlib stream of a fuzz input's size expands beyond this (deflate's ratio
  // is about 1032:1), so the limit only guards the loop.
  constexpr std::int64_t MaxOutput = std::int64_t{64} << 20;
  const std::string_view Bytes(reinterpret_cast<const char*>(AData), ASize);
  std::string Streamed;
  const bool StreamOk = Guarded([&] {
    TReadOnlyMemoryStream Source(AData, static_cast<std::int64_t>(ASize));
    TTesselZDecompressionStream Z(Source);
    char Buffer[4096];
    std::int64_t N;
    while ((N = Z.Read(Buffer, sizeof(Buffer))) > 0 &&
           static_cast<std::int64_t>(Streamed.size()) < MaxOutput) {
      Streamed.append(Buffer, static_cast<std::size_t>(N));
    }
    Check(Source.GetPosition() <= static_cast<std::int64_t>(ASize),
          "the source stays in its bytes");
  });
  std::string OneShot;
  const bool OneShotOk = Guarded([&] { OneShot = ZDecompress(Bytes); });
  if (StreamOk && OneShotOk) {
    Check(OneShot == Streamed, "the one-shot helper decompresses as the stream does");
  }

  const int Level = ASize > 0 ? AData[0] % (TTesselZCompressionStream::MaxLevel + 1) : 0;
  TTesselMemoryStream Packed;
  {
    TTesselZCompressionStream Z(Packed, Level);
    // In uneven pieces, as a writer above it hands them out.
    std::size_t At = 0;
    for (std::size_t Piece = 1; At < ASize; Piece = Piece * 3 + 1) {
      const std::size_t N = std::min(Piece, ASize - At);
      Z.WriteBuffer(AData + At, static_cast<std::int64_t>(N));
      At += N;
    }
    Z.Finish();
  }
  const std::string_view PackedBytes(reinterpret_cast<const char*>(Packed.Memory()),
                                     static_cast<std::size_t>(Packed.GetSize()));
  Check(ZDecompress(PackedBytes) == Bytes, "compressed data decompresses to itself");
  Check(ZDecompress(ZCompress(Bytes, Level)) == Bytes, "the one-shot helpers round-trip");
  return 0;
}
