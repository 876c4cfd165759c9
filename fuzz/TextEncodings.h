// The text encodings that two option bits choose, shared by the programs and
// the seed maker.
#pragma once

#include "foundation/TesselTextIO.h"

namespace velora::fuzz {

inline const TEncoding& EncodingOption(unsigned ABits) {
  switch (ABits & 3) {
  case 0:
    return TEncoding::ANSI();
  case 1:
    return TEncoding::UTF8();
  case 2:
    return TEncoding::Unicode();
  default:
    return TEncoding::BigEndianUnicode();
  }
}

} // namespace velora::fuzz
