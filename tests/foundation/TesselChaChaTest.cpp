#include "foundation/TesselChaCha.h"
#include "support/TestSupport.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace velora {
namespace {

std::string Hex(const std::vector<std::uint8_t>& ABytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Text;
  for (const std::uint8_t Byte : ABytes) {
    Text += Digits[Byte >> 4];
    Text += Digits[Byte & 15];
  }
  return Text;
}

// The stream as the build ACode makes it (the default choice without one);
// empty where this processor cannot run that build.
std::vector<std::uint8_t> Stream(const std::uint32_t (&AKey)[8], const std::uint32_t (&AInput)[4],
                                 std::size_t ABlocks, std::optional<TChaChaCode> ACode) {
  std::vector<std::uint8_t> Out(64 * ABlocks);
  if (!ACode) {
    ChaCha20Blocks(AKey, AInput, Out.data(), ABlocks);
  } else if (!ChaCha20BlocksWith(*ACode, AKey, AInput, Out.data(), ABlocks)) {
    Out.clear();
  }
  return Out;
}

// The default choice and every build, each checked where this processor runs it.
const std::optional<TChaChaCode> Builds[] = {std::nullopt, TChaChaCode::Plain, TChaChaCode::AVX2,
                                             TChaChaCode::AVX512};

bool Runs(std::optional<TChaChaCode> ACode) {
  return !Stream({}, {}, 1, ACode).empty();
}

// The published test vectors of the stream (RFC 8439, sections A.1 and 2.3.2).
TEST(ChaCha20, KnownKeyStreams) {
  EXPECT_TRUE(Runs(TChaChaCode::Plain));
  const std::uint32_t ZeroKey[8] = {};
  const std::uint32_t ZeroInput[4] = {};
  // Key 00 01 .. 1f, counter 1, nonce 00 00 00 09 00 00 00 4a 00 00 00 00.
  const std::uint32_t Key[8] = {0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c,
                                0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c};
  const std::uint32_t Input[4] = {1, 0x09000000, 0x4a000000, 0};
  for (const std::optional<TChaChaCode> Code : Builds) {
    if (!Runs(Code)) {
      continue;
    }
    SCOPED_TRACE(Code ? static_cast<int>(*Code) : -1);
    EXPECT_EQ(Hex(Stream(ZeroKey, ZeroInput, 2, Code)),
              "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
              "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586"
              "9f07e7be5551387a98ba977c732d080dcb0f29a048e3656912c6533e32ee7aed"
              "29b721769ce64e43d57133b074d839d531ed1f28510afb45ace10a1f4b794d6f");
    EXPECT_EQ(Hex(Stream(Key, Input, 1, Code)),
              "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
              "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
  }
}

// Blocks are made eight at a time, one in each lane: each block of a longer
// run is the block made alone at its counter, whatever lane and group it fell in.
TEST(ChaCha20, EveryBlockOfARunIsItsCountersBlock) {
  const std::uint32_t Key[8] = {0xDEADBEEF, 1, 2, 3, 0x80000000, 5, 6, 0xFFFFFFFF};
  const std::uint32_t Input[4] = {5, 0x12345678, 0x9ABCDEF0, 0x0F1E2D3C};
  constexpr std::uint32_t Count = 11;
  for (const std::optional<TChaChaCode> Code : Builds) {
    if (!Runs(Code)) {
      continue;
    }
    SCOPED_TRACE(Code ? static_cast<int>(*Code) : -1);
    const std::vector<std::uint8_t> Run = Stream(Key, Input, Count, Code);
    for (std::uint32_t Block = 0; Block < Count; ++Block) {
      const std::uint32_t Alone[4] = {Input[0] + Block, Input[1], Input[2], Input[3]};
      const std::vector<std::uint8_t> One = Stream(Key, Alone, 1, TChaChaCode::Plain);
      EXPECT_EQ(std::memcmp(Run.data() + 64 * Block, One.data(), 64), 0) << "block " << Block;
    }
  }
}

} // namespace
} // namespace velora
