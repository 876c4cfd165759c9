// The GUID record and its helpers.
#pragma once

#include "foundation/TesselResources.h"
#include "foundation/TesselText.h"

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

VELORA_RESOURCESTRING(SInvalidGUID, u"'%s' ist kein g\u00FCltiger GUID-Wert.");

// The braced text form, 38 characters with upper-case digits:
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (Data1, Data2, Data3, the first two
// bytes of Data4, the other six).
UString GUIDToString(const TGUID& AGuid);
// Parses exactly that form; digits may be upper or lower case. Nothing else is
// accepted: no blanks, no missing braces or hyphens, no other length.
bool TryStringToGUID(UStringView AText, TGUID& AGuid);
// As TryStringToGUID; raises EConvertError for a text that is not such a GUID.
TGUID StringToGUID(UStringView AText);
// The GUID of the text, or ADefault when the text is empty or not a braced GUID.
TGUID StringToGuidDef(UStringView AText, const TGUID& ADefault);

} // namespace velora
