// Fuzz target of the storage's binary form and its compressed stream. The
// first byte picks the form (bit 0: zlib) and the reader mode (bit 1:
// overwrite, read into the fixed document instead of an empty one); the rest
// is the image. A storage that reads must write again and read back to the
// same bytes.
#include "ChangeLogFuzzSupport.h"

#include "foundation/TesselStreams.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace velora;

std::vector<std::uint8_t> BinaryOf(const TTesselDataStorage& AStorage) {
  TTesselMemoryStream Stream;
  SaveStorageToBinaryStream(AStorage, Stream);
  return std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize == 0) {
    return 0;
  }
  fuzz::RegisterFuzzClasses();
  const bool IsZipped = (AData[0] & 1) != 0;
  const auto Mode = (AData[0] & 2) != 0 ? TTesselDataObjectReaderMode::dormOverwrite
                                        : TTesselDataObjectReaderMode::dormSubstitute;
  TReadOnlyMemoryStream Stream(AData + 1, static_cast<std::int64_t>(ASize - 1));
  auto Storage = fuzz::MakeFuzzStorage();
  try {
    if (IsZipped) {
      LoadStorageFromZipStream(*Storage, Stream);
    } else {
      LoadStorageFromBinaryStream(*Storage, Stream, Mode);
    }
  } catch (const Exception&) {
    return 0; // what was read so far stays in the storage, which frees it
  }

  const std::vector<std::uint8_t> Once = BinaryOf(*Storage);
  auto Again = fuzz::MakeFuzzStorage();
  TReadOnlyMemoryStream OnceStream(Once.data(), static_cast<std::int64_t>(Once.size()));
  LoadStorageFromBinaryStream(*Again, OnceStream);
  if (BinaryOf(*Again) != Once) {
    std::abort();
  }
  return 0;
}
