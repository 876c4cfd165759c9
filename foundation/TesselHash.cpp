/*
 * Hashes text byte by byte with the ELF hash, either over UTF-8 bytes already at hand or over
 * UTF-16 text encoded to UTF-8 on the way, with both routes sharing one step function.
 */
#include "foundation/TesselHash.h"

namespace velora {

namespace {
// Folds the top four bits into bits 4 to 7 and clears them, so H is below 2^28 after each step and
// the final masks leave a non-negative result.
inline void ELFStep(std::uint32_t& H, std::uint8_t B) {
  H = (H << 4) + B;
  const std::uint32_t G = H & 0xF0000000u;
  if (G != 0) {
    H ^= G >> 24;
    H &= ~G;
  }
}
} // namespace

std::int32_t ELFHash(std::string_view ABytes) {
  std::uint32_t H = 0;
  for (const char C : ABytes) {
    ELFStep(H, static_cast<std::uint8_t>(C));
  }
  return static_cast<std::int32_t>(H & 0x7FFFFFFF);
}

TTesselAbstractHash::TTesselAbstractHash(UStringView AValue) : FBytes(ToUtf8(AValue)) {}

std::int32_t TTesselAbstractHash::GetHashCode() const {
  // An empty text never reaches ComputeHash, so overrides can rely on at least one byte.
  return FBytes.empty() ? 0 : ComputeHash();
}

std::int32_t TTesselELFHash::ComputeHash() const {
  return ELFHash(Bytes());
}

std::int32_t StringHashCode(UStringView AText) {
  std::uint32_t H = 0;
  const std::size_t N = AText.size();
  for (std::size_t I = 0; I < N; ++I) {
    char32_t C = AText[I];
    if (C < 0x80) {
      ELFStep(H, static_cast<std::uint8_t>(C));
      continue;
    }
    // A surrogate pair is joined and its second unit skipped: D83D DE00 gives U+1F600, hashed as
    // F0 9F 98 80.
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < N && AText[I + 1] >= 0xDC00 &&
        AText[I + 1] <= 0xDFFF) {
      C = 0x10000 + ((C - 0xD800) << 10) + (AText[I + 1] - 0xDC00);
      ++I;
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      // Unpaired surrogates all hash as U+FFFD, so texts differing only in them collide.
      C = 0xFFFD;
    }
    // For example, U+00E4 feeds C3, then A4.
    if (C < 0x800) {
      ELFStep(H, static_cast<std::uint8_t>(0xC0 | (C >> 6)));
      ELFStep(H, static_cast<std::uint8_t>(0x80 | (C & 0x3F)));
    } else if (C < 0x10000) {
      ELFStep(H, static_cast<std::uint8_t>(0xE0 | (C >> 12)));
      ELFStep(H, static_cast<std::uint8_t>(0x80 | ((C >> 6) & 0x3F)));
      ELFStep(H, static_cast<std::uint8_t>(0x80 | (C & 0x3F)));
    } else {
      ELFStep(H, static_cast<std::uint8_t>(0xF0 | (C >> 18)));
      ELFStep(H, static_cast<std::uint8_t>(0x80 | ((C >> 12) & 0x3F)));
      ELFStep(H, static_cast<std::uint8_t>(0x80 | ((C >> 6) & 0x3F)));
      ELFStep(H, static_cast<std::uint8_t>(0x80 | (C & 0x3F)));
    }
  }
  return static_cast<std::int32_t>(H & 0x7FFFFFFF);
}

} // namespace velora
