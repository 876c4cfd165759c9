// Base64 (standard alphabet, padding with "=", no line breaks), the form in
// which binary values are stored as text in the preferences and in the XML form
// of data storages.
#pragma once

#include "foundation/TesselText.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velora {

// The length of the Base64 text of ACount bytes: ((ACount + 2) div 3) * 4.
std::size_t Base64EncodedLength(std::size_t ACount);

// The Base64 text of the bytes, in 8-bit characters; empty for no bytes.
std::string Base64Encode(std::span<const std::uint8_t> AData);
std::string Base64Encode(const void* AData, std::size_t ACount);

// The bytes a Base64 text holds. Characters outside the alphabet (padding,
// blanks, line breaks, anything else) are skipped. A trailing group of three
// characters gives two bytes, of two characters one byte, of one character none.
std::vector<std::uint8_t> Base64Decode(std::string_view AText);

// The same for callers that hold UTF-16 text; code units outside the alphabet
// are skipped as above.
UString Base64EncodeUString(std::span<const std::uint8_t> AData);
std::vector<std::uint8_t> Base64Decode(UStringView AText);

} // namespace velora
