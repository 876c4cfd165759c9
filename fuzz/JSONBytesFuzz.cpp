// The JSON parser on bytes: as UTF-8 (a leading byte-order mark skipped), byte
// by byte, and into an object by `TTesselJSONObject::Parse`.
#include "fuzz/JSONFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const std::span<const std::uint8_t> Bytes(AData, ASize);
  for (const bool IsUTF8 : {true, false}) {
    std::unique_ptr<TTesselJSONValue> Value;
    Guarded([&] { Value = TTesselJSONObject::ParseJSONValue(Bytes, 0, IsUTF8); });
    if (Value) {
      ExerciseJSON(*Value);
    }
  }
  TTesselJSONObject Object;
  std::int64_t End = 0;
  Guarded([&] { End = Object.Parse(Bytes, 0); });
  if (End > 0) {
    ExerciseJSON(Object);
  } else {
    Check(Object.Size() == 0, "a failed parse leaves the object as it was");
  }
  return 0;
}
