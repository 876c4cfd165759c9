// Pieces of the binary form that the master-data tests build their golden
// layouts from.
#pragma once

#include "ModelTestSupport.h"

#include <cstdio>
#include <string>

namespace velora::modeltest {

// The data-object part every model object writes first: Version, Changed,
// ChangedBy, Created, CreatedBy, all zero or empty, and an empty "CID".
inline constexpr const char* ModelObjectHead = "00 00 00 00 00 00 00 00" // Version
                                               "00 00 00 00 00 00 00 00" // Changed
                                               "00 00 00 00"             // ChangedBy
                                               "00 00 00 00 00 00 00 00" // Created
                                               "00 00 00 00"             // CreatedBy
                                               "00 00 00 00 ";           // CID

// A 32-bit little-endian value.
inline std::string LongHex(std::uint32_t AValue) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%02X %02X %02X %02X ", AValue & 0xFF, (AValue >> 8) & 0xFF,
                (AValue >> 16) & 0xFF, (AValue >> 24) & 0xFF);
  return Text;
}

// A text: its length in UTF-16 code units, then the code units.
inline std::string StringHex(UStringView AText) {
  std::string Result = LongHex(static_cast<std::uint32_t>(AText.size()));
  for (const char16_t Unit : AText) {
    char Text[8];
    std::snprintf(Text, sizeof Text, "%02X %02X ", Unit & 0xFF, (Unit >> 8) & 0xFF);
    Result += Text;
  }
  return Result;
}

// A GUID as it is stored: Data1, Data2, Data3 little-endian, then Data4.
inline std::string GuidHex(const TGUID& AGuid) {
  const std::vector<std::uint8_t> Bytes = {
      static_cast<std::uint8_t>(AGuid.D1),       static_cast<std::uint8_t>(AGuid.D1 >> 8),
      static_cast<std::uint8_t>(AGuid.D1 >> 16), static_cast<std::uint8_t>(AGuid.D1 >> 24),
      static_cast<std::uint8_t>(AGuid.D2),       static_cast<std::uint8_t>(AGuid.D2 >> 8),
      static_cast<std::uint8_t>(AGuid.D3),       static_cast<std::uint8_t>(AGuid.D3 >> 8)};
  std::string Result = ToHex(Bytes) + " ";
  Result += ToHex(AGuid.D4.data(), AGuid.D4.size()) + " ";
  return Result;
}

// A reference: nil, or present, public class name and GUID.
inline std::string NilRefHex() {
  return "00 ";
}
inline std::string RefHex(UStringView APublicName, const TGUID& AnID) {
  return "01 " + StringHex(APublicName) + GuidHex(AnID);
}

// A list: its GUID, its own data-object part (no "CID"), the count.
inline std::string ListHead(const TGUID& AnID, std::uint32_t ACount) {
  return GuidHex(AnID) +
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 " +
         LongHex(ACount);
}

// The master object's rows: "Code", and empty "Name", "TavroID", 0 "QuorinID".
inline std::string MasterHead(UStringView ACode) {
  return std::string(ModelObjectHead) + StringHex(ACode) + StringHex(u"") + StringHex(u"") +
         LongHex(0);
}

} // namespace velora::modeltest
