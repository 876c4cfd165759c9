// Request values of the information server as DecodeURLText decodes them,
// and the percent form of EncodeURLText.
//
// Option byte: bit 0 the rest as little-endian UTF-16 code units, else every
// byte one code unit.
//
// Promises: decoding any text gives a text or raises EConvertError, nothing
// else; the percent form of any text holds only unreserved characters and
// escapes, and decodes back to the text (lone surrogates, which UTF-8 cannot
// carry, as U+FFFD). Only a text that itself reads as UTF-8 spelt in the code
// page (what a second decode repairs) comes back repaired.
#include "fuzz/FuzzSupport.h"
#include "publishing/VELPublishHelpers.h"

#include <string>

namespace velora::fuzz {
namespace {

bool IsUnreservedOrEscape(UStringView AText) {
  for (std::size_t I = 0; I < AText.size(); ++I) {
    const char16_t C = AText[I];
    if ((C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') ||
        C == u'-' || C == u'.' || C == u'_' || C == u'~') {
      continue;
    }
    const auto IsHex = [](char16_t H) {
      return (H >= u'0' && H <= u'9') || (H >= u'A' && H <= u'F');
    };
    if (C != u'%' || I + 2 >= AText.size() || !IsHex(AText[I + 1]) || !IsHex(AText[I + 2])) {
      return false;
    }
    I += 2;
  }
  return true;
}

// The bytes of the text in the code page, when every character has one.
bool AnsiBytes(UStringView AText, std::string& ABytes) {
  ABytes.clear();
  for (const char16_t C : AText) {
    const int Byte = UnicodeToAnsiChar(C);
    if (Byte < 0) {
      return false;
    }
    ABytes += static_cast<char>(Byte);
  }
  return true;
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const TInput Input = SplitOptions(AData, ASize);
  const UString Text = (Input.Options & 1) != 0 ? Utf16Text(Input.Data) : ByteText(Input.Data);

  try {
    DecodeURLText(Text);
  } catch (const EConvertError&) {
    // the one defined answer to a malformed escape
  }

  const UString Encoded = EncodeURLText(Text);
  Check(IsUnreservedOrEscape(Encoded), "the percent form holds another character");
  const UString Carried = FromUtf8(ToUtf8(Text));
  Check(DecodePercentText(Encoded) == Carried, "the percent form decodes otherwise");
  const UString Decoded = DecodeURLText(Encoded);
  if (Decoded != Carried) {
    std::string Bytes;
    Check(AnsiBytes(Carried, Bytes) && IsValidUtf8(Bytes) && Decoded == FromUtf8(Bytes),
          "the percent form decodes to other than the text");
  }
  return 0;
}
