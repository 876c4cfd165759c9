// The JSON parser on text: UTF-16 (the input's byte pairs, little-endian) and
// UTF-8 text.
#include "fuzz/JSONFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const UString Text = Utf16Text(TBytes(AData, ASize));
  std::unique_ptr<TTesselJSONValue> Value;
  Guarded([&] { Value = TTesselJSONObject::ParseJSONValue(UStringView(Text)); });
  if (Value) {
    ExerciseJSON(*Value);
  }
  Value.reset();
  const std::string_view Utf8(reinterpret_cast<const char*>(AData), ASize);
  Guarded([&] { Value = TTesselJSONObject::ParseJSONValue(Utf8); });
  if (Value) {
    ExerciseJSON(*Value);
  }
  return 0;
}
