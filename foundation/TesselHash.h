// String hashes. `StringHashCode` is the hash code of string and GUID boxes,
// file entries and data objects, and the hash of class names in the registry.
#pragma once

#include "foundation/TesselText.h"

#include <cstdint>
#include <string>

namespace velora {

// Holds the UTF-8 bytes of a text, converted once.
class TTesselAbstractHash {
public:
  explicit TTesselAbstractHash(UStringView AValue);
  virtual ~TTesselAbstractHash() = default;

  // 0 for the empty text, else ComputeHash.
  std::int32_t GetHashCode() const;

protected:
  virtual std::int32_t ComputeHash() const = 0;
  const std::string& Bytes() const noexcept { return FBytes; }

private:
  std::string FBytes;
};

class TTesselELFHash : public TTesselAbstractHash {
public:
  using TTesselAbstractHash::TTesselAbstractHash;

protected:
  std::int32_t ComputeHash() const override;
};

std::int32_t ELFHash(std::string_view ABytes);

// The ELF hash of the text's UTF-8 bytes; 0 for the empty text. Encodes on the
// fly, so hashing allocates nothing.
std::int32_t StringHashCode(UStringView AText);

} // namespace velora
