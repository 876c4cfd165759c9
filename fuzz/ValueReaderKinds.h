// The kind codes of the value reader's fuzz input, shared by the program and
// the seed maker.
#pragma once

#include <cstdint>

namespace velora::fuzz {

enum class TValueKind : std::uint8_t {
  Boolean,
  Char,
  ShortInt,
  Byte,
  SmallInt,
  Word,
  LongInt,
  LongWord,
  Int64,
  Single,
  Double,
  Extended,
  Comp,
  Currency,
  DateTime,
  Color,
  String,
  AnsiString,
  Utf8String,
  Signature,
  Guid,
  Strings,
  Binary,
  Bitmap,
  Icon,
  Brush,
  Pen,
  Font,
};
inline constexpr int ValueKindCount = static_cast<int>(TValueKind::Font) + 1;

inline constexpr char ValueReaderSignature[] = "Tessel.AutoDiscovery.Request";

} // namespace velora::fuzz
