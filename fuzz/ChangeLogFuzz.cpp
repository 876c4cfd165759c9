// Fuzz target of the change-log reader, plain and compressed. The first byte
// picks the form (even: plain, odd: zlib); the rest is the log. A log that
// reads is written again and must read back to the same bytes, and is played
// back into a small document, which must either take it or stay as it was.
#include "ChangeLogFuzzSupport.h"

#include "foundation/TesselStreams.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace velora;

std::vector<std::uint8_t> Written(const TTesselDataChangeLog& ALog) {
  TTesselMemoryStream Stream;
  ALog.SaveToStream(Stream);
  return std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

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
  TReadOnlyMemoryStream Stream(AData + 1, static_cast<std::int64_t>(ASize - 1));
  TTesselDataChangeLog Log;
  // Small enough that a hostile size shows quickly.
  Log.SetInflatedSizeLimit(std::int64_t{16} * 1024 * 1024);
  Log.SetOperationLimit(100000);
  try {
    if (IsZipped) {
      Log.LoadFromZipStream(Stream);
    } else {
      Log.LoadFromStream(Stream);
    }
  } catch (const Exception&) {
    if (!Log.IsEmpty()) {
      std::abort(); // a damaged log adds nothing
    }
    return 0;
  }

  const std::vector<std::uint8_t> Once = Written(Log);
  TTesselDataChangeLog Again;
  TReadOnlyMemoryStream OnceStream(Once.data(), static_cast<std::int64_t>(Once.size()));
  Again.LoadFromStream(OnceStream);
  if (Written(Again) != Once) {
    std::abort();
  }

  auto Storage = fuzz::MakeFuzzStorage();
  const std::vector<std::uint8_t> Before = BinaryOf(*Storage);
  try {
    Log.Playback(*Storage, u"fuzz");
  } catch (const Exception&) {
    if (BinaryOf(*Storage) != Before || Storage->Modified()) {
      std::abort(); // a refused play-back leaves the document as it was
    }
  }
  return 0;
}
