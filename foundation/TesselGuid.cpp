/*
 * Converts a TGUID to its braced text and back. Parsing walks one shared index through the text:
 * Expect consumes a fixed character and ReadHex a run of digits, neither checking bounds.
 * TryStringToGUID therefore tests the length first, and the throwing and defaulting variants build
 * on it.
 */
#include "foundation/TesselGuid.h"

#include "foundation/TesselExceptions.h"

namespace velora {

namespace {

// 32 digits, 4 hyphens and 2 braces.
constexpr std::size_t GuidTextLength = 38;

// Returns the digit's value, so u'b' gives 11, or -1 for a character that is no hex digit.
int HexDigit(char16_t AChar) {
  if (AChar >= u'0' && AChar <= u'9') {
    return AChar - u'0';
  }
  if (AChar >= u'A' && AChar <= u'F') {
    return AChar - u'A' + 10;
  }
  if (AChar >= u'a' && AChar <= u'f') {
    return AChar - u'a' + 10;
  }
  return -1;
}

// Reads ADigits hex digits from AText at AIndex and advances it.
bool ReadHex(UStringView AText, std::size_t& AIndex, int ADigits, std::uint32_t& AValue) {
  AValue = 0;
  for (int I = 0; I < ADigits; ++I) {
    const int Digit = HexDigit(AText[AIndex++]);
    if (Digit < 0) {
      return false;
    }
    // Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 0x1F. Eight digits
    // fill the 32 bits exactly.
    AValue = (AValue << 4) | static_cast<std::uint32_t>(Digit);
  }
  return true;
}

bool Expect(UStringView AText, std::size_t& AIndex, char16_t AChar) {
  return AText[AIndex++] == AChar;
}

} // namespace

UString GUIDToString(const TGUID& AGuid) {
  UString Result;
  Result.reserve(GuidTextLength);
  Result += u'{';
  Result += IntToHex(AGuid.D1, 8);
  Result += u'-';
  Result += IntToHex(AGuid.D2, 4);
  Result += u'-';
  Result += IntToHex(AGuid.D3, 4);
  Result += u'-';
  for (std::size_t I = 0; I < AGuid.D4.size(); ++I) {
    // Sets the first two bytes of D4 apart from the other six.
    if (I == 2) {
      Result += u'-';
    }
    Result += IntToHex(AGuid.D4[I], 2);
  }
  Result += u'}';
  return Result;
}

bool TryStringToGUID(UStringView AText, TGUID& AGuid) {
  // With the length fixed, the reads below consume at most 38 characters and cannot run past the
  // end.
  if (AText.size() != GuidTextLength) {
    return false;
  }
  TGUID Guid;
  std::size_t I = 0;
  std::uint32_t V;
  if (!Expect(AText, I, u'{') || !ReadHex(AText, I, 8, V)) {
    return false;
  }
  Guid.D1 = V;
  if (!Expect(AText, I, u'-') || !ReadHex(AText, I, 4, V)) {
    return false;
  }
  Guid.D2 = static_cast<std::uint16_t>(V);
  if (!Expect(AText, I, u'-') || !ReadHex(AText, I, 4, V)) {
    return false;
  }
  Guid.D3 = static_cast<std::uint16_t>(V);
  if (!Expect(AText, I, u'-')) {
    return false;
  }
  for (std::size_t B = 0; B < Guid.D4.size(); ++B) {
    if ((B == 2 && !Expect(AText, I, u'-')) || !ReadHex(AText, I, 2, V)) {
      return false;
    }
    Guid.D4[B] = static_cast<std::uint8_t>(V);
  }
  if (!Expect(AText, I, u'}')) {
    return false;
  }
  // Assigned only after the closing brace matched, so a failed parse leaves the caller's value
  // untouched.
  AGuid = Guid;
  return true;
}

TGUID StringToGUID(UStringView AText) {
  TGUID Result;
  if (!TryStringToGUID(AText, Result)) {
    throw EConvertError(SInvalidGUID, {UString(AText)});
  }
  return Result;
}

TGUID StringToGuidDef(UStringView AText, const TGUID& ADefault) {
  TGUID Result;
  return TryStringToGUID(AText, Result) ? Result : ADefault;
}

} // namespace velora
