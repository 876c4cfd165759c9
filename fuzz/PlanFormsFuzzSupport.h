// What the programs that take a whole plan as input share: reading it in
// the form the option bits pick, the binary image that tells whether a
// reader of the plan changed it, and the first item of a list.
#pragma once

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataStorage.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselStreams.h"

#include <cstdint>
#include <string>

namespace velora::fuzz {

// The largest plan input the programs read.
inline constexpr std::int64_t PlanMaxInput = 1 << 20;

// Reads the plan in the form AForm picks: 0 XML, 2 compressed binary, any
// other the binary form.
inline void ReadPlanForm(TTesselDataStorage& AStorage, TBytes AData, int AForm) {
  TReadOnlyMemoryStream Stream(AData.data(), static_cast<std::int64_t>(AData.size()));
  switch (AForm) {
  case 0: {
    TTesselDataXMLLimits Limits;
    Limits.MaxInputSize = PlanMaxInput;
    LoadStorageFromXMLStream(AStorage, Stream, Limits);
    break;
  }
  case 2:
    LoadStorageFromZipStream(AStorage, Stream);
    break;
  default:
    LoadStorageFromBinaryStream(AStorage, Stream);
    break;
  }
}

// The storage's binary form, for comparing before and after.
inline std::string BinaryImage(const TTesselDataStorage& AStorage) {
  TTesselMemoryStream Stream;
  SaveStorageToBinaryStream(AStorage, Stream);
  return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(Stream.GetSize()));
}

template <class TList> auto* First(const TList& AList) {
  return AList.Count() > 0 ? AList.GetItem(0) : nullptr;
}

} // namespace velora::fuzz
