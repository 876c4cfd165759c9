// The GUID record and its helpers.
#pragma once

#include <array>
#include <cstdint>

namespace velora {

// Laid out as the binary encoding writes it: Data1, Data2, Data3 little-endian,
// then the eight bytes of Data4 in order.
struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::array<std::uint8_t, 8> D4{};

  friend bool operator==(const TGUID&, const TGUID&) = default;
  friend auto operator<=>(const TGUID&, const TGUID&) = default;
};

inline constexpr TGUID GUID_NULL{};

} // namespace velora
