// The object reader (`TTesselObjectReader`) with every class of the foundation
// registered: object graphs of boxes, lists, maps, sets, containers and
// matrices, through a buffered stream reader as `LoadFromStream` reads them.
//
// An object that was read must write again and read back, to as many bytes:
// the writer and the reader walk the same properties in the same order.
#include "foundation/TesselFoundation.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselPersistent.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace velora::fuzz {
namespace {

std::unique_ptr<TTesselPersistent> ReadGraph(TBytes AData) {
  TReadOnlyMemoryStream Stream(AData.data(), static_cast<std::int64_t>(AData.size()));
  TTesselStreamReader Reader(Stream, 4096);
  TTesselObjectReader Objects(Reader);
  std::unique_ptr<TTesselPersistent> Result = Objects.ReadObject();
  // What was read stands only once no object is left without an owner.
  Objects.Finish();
  return Result;
}

std::vector<std::uint8_t> WriteGraph(const TTesselPersistent& AnObject) {
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 4096);
    TTesselObjectWriter Objects(Writer);
    Objects.WriteObject(&AnObject);
    Writer.FlushBuffer();
  }
  return std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.GetSize());
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velora::RegisterFoundationClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  std::unique_ptr<TTesselPersistent> Object;
  Guarded([&] { Object = ReadGraph(TBytes(AData, ASize)); });
  if (!Object) {
    return 0;
  }
  Object->GetHashCode();
  Object->Equals(Object.get());
  std::vector<std::uint8_t> Written;
  if (!Guarded([&] { Written = WriteGraph(*Object); })) {
    return 0; // a state the writer refuses (an object-root value) is refused alike
  }
  std::unique_ptr<TTesselPersistent> Again;
  const UString Error = GuardedMessage([&] { Again = ReadGraph(Written); });
  if (!Error.empty()) {
    std::fprintf(stderr, "%s\n", ToUtf8(Error).c_str());
    Fail("what the object writer wrote does not read back");
  }
  // Hash maps and sets iterate as their buckets chain the entries, and sorted
  // lists of boxes (which do not compare) insert where the search lands, so
  // the order may change from one reading to the next; the size may not.
  Check(Again != nullptr && WriteGraph(*Again).size() == Written.size(),
        "a graph read back writes another size");
  return 0;
}
