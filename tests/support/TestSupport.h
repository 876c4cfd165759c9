// Small helpers shared by the test programs.
#pragma once

#include "foundation/TesselText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace velora {

// Bytes from a text of hexadecimal pairs, blanks ignored: hex("03 00 00 00").
std::vector<std::uint8_t> hex(std::string_view AText);
// The bytes as upper-case hexadecimal pairs separated by blanks.
std::string ToHex(const void* AData, std::size_t ASize);
inline std::string ToHex(const std::vector<std::uint8_t>& ABytes) {
  return ToHex(ABytes.data(), ABytes.size());
}

} // namespace velora
