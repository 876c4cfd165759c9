// The string rule of the JSON document (JSONEscape): any text, escaped and
// put in quotes, is one JSON string that reads back through the foundation's
// parser as the text without its CR characters (a lone surrogate, which the
// parser's UTF-8 cannot carry, as U+FFFD), and the escaped text holds no
// control character.
//
// Input: one option byte, then the text: with bit 0 clear the bytes as
// UTF-8, with it set their pairs as little-endian UTF-16 code units (lone
// surrogates included).
#include "fuzz/FuzzSupport.h"

#include "foundation/TesselJSON.h"
#include "publishing/VELJSONExport.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  if (ASize == 0 || ASize > (1 << 16)) {
    return 0;
  }
  const TInput Input = SplitOptions(AData, ASize);
  const UString Text =
      (Input.Options & 1) != 0
          ? Utf16Text(Input.Data)
          : FromUtf8(std::string_view(reinterpret_cast<const char*>(Input.Data.data()),
                                      Input.Data.size()));
  const UString Escaped = JSONEscape(Text);
  Check(std::none_of(Escaped.begin(), Escaped.end(), [](char16_t C) { return C < 0x20; }),
        "an escaped text holds a control character");

  std::unique_ptr<TTesselJSONValue> Back;
  const bool Parsed =
      Guarded([&] { Back = TTesselJSONObject::ParseJSONValue(u"\"" + Escaped + u"\""); });
  Check(Parsed && Back != nullptr, "an escaped text in quotes is no JSON string");
  Check(dynamic_cast<const TTesselJSONString*>(Back.get()) != nullptr &&
            dynamic_cast<const TTesselJSONNumber*>(Back.get()) == nullptr,
        "an escaped text in quotes reads as something else than a string");
  UString Expected = Text;
  std::erase(Expected, u'\r');
  Check(Back->Value() == FromUtf8(ToUtf8(Expected)), "an escaped text reads back as another text");
  return 0;
}
