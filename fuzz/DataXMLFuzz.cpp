// The XML form of data storages (`LoadStorageFromXMLStream`): reading a
// document into a storage with every value kind, owned and referencing lists
// and objects that own lists, then writing the storage again.
//
// Input: one option byte, then the document. Bits 0 to 2 choose the steps of a
// trickle stream (TrickleStep), bit 3 a stream that cannot tell its length.
//
// Whatever a read leaves behind, the storage writes itself and frees cleanly
// (nothing unowned, nothing freed twice). A document that reads writes a text
// that reads again and writes the same text.
#include "fuzz/DataXMLFuzzSupport.h"
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"

#include <string>

namespace velora::fuzz {
namespace {

std::string Saved(const TTesselDataStorage& AStorage) {
  TTesselMemoryStream Stream;
  SaveStorageToXMLStream(AStorage, Stream);
  return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(Stream.GetSize()));
}

TTesselDataXMLLimits Limits() {
  TTesselDataXMLLimits L;
  L.MaxInputSize = 1 << 20;
  return L;
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  InstallFixedClock();
  RegisterXMLFuzzClasses();
  const TInput Input = SplitOptions(AData, ASize);
  TTrickleStream Stream(Input.Data, TrickleStep(Input.Options), (Input.Options & 8) != 0);
  auto Storage = TXMLFuzzStorage::Create();
  const bool Loaded = Guarded([&] { LoadStorageFromXMLStream(*Storage, Stream, Limits()); });
  const std::string First = Saved(*Storage);
  if (Loaded) {
    auto Again = TXMLFuzzStorage::Create();
    TReadOnlyMemoryStream Text(First.data(), static_cast<std::int64_t>(First.size()));
    const UString Error = GuardedMessage([&] { LoadStorageFromXMLStream(*Again, Text, Limits()); });
    if (!Error.empty()) {
      std::fprintf(stderr, "%s\n", ToUtf8(Error).c_str());
      Fail("a written document does not read");
    }
    Check(Saved(*Again) == First, "a written document reads back to another text");
  }
  Storage->Clear();
  Check(Storage->HeldObjectCount() == 0, "the storage holds objects after Clear");
  return 0;
}
