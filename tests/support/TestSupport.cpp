/*
 * Turns hexadecimal text into bytes and bytes into such text, so that tests can write and compare
 * binary data in readable form; what ToHex gives, hex reads back to the same bytes.
 */
#include "support/TestSupport.h"

#include <stdexcept>

namespace velora {

std::vector<std::uint8_t> hex(std::string_view AText) {
  std::vector<std::uint8_t> Result;
  // First digit of an open pair, or -1 between pairs. For "1A" it holds 1 until A (10) completes 1
  // * 16 + 10 = 26.
  int High = -1;
  for (const char C : AText) {
    int V;
    if (C >= '0' && C <= '9') {
      V = C - '0';
    } else if (C >= 'a' && C <= 'f') {
      V = C - 'a' + 10;
    } else if (C >= 'A' && C <= 'F') {
      V = C - 'A' + 10;
    } else if (C == ' ' || C == '\n' || C == '\t') {
      continue;
    } else {
      throw std::invalid_argument("bad hex text");
    }
    if (High < 0) {
      High = V;
    } else {
      Result.push_back(static_cast<std::uint8_t>(High * 16 + V));
      High = -1;
    }
  }
  if (High >= 0) {
    throw std::invalid_argument("odd hex text");
  }
  return Result;
}

std::string ToHex(const void* AData, std::size_t ASize) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string Result;
  const auto* P = static_cast<const std::uint8_t*>(AData);
  for (std::size_t I = 0; I < ASize; ++I) {
    if (I > 0) {
      Result.push_back(' ');
    }
    Result.push_back(Digits[P[I] >> 4]);
    Result.push_back(Digits[P[I] & 15]);
  }
  return Result;
}

} // namespace velora
