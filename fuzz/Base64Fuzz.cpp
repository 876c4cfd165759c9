// Base64 texts (`Base64Decode`) in 8-bit and UTF-16 characters. What is
// decoded encodes to a text that decodes to it again; and any bytes encode to
// a text of the stated length that decodes to them.
#include "foundation/TesselBase64.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const std::string_view Text(reinterpret_cast<const char*>(AData), ASize);
  const std::vector<std::uint8_t> Decoded = Base64Decode(Text);
  Check(Base64Decode(Base64Encode(Decoded)) == Decoded, "decoded bytes do not round-trip");
  Check(Base64Decode(UStringView(Utf16Text(TBytes(AData, ASize)))).size() <= ASize,
        "UTF-16 text decodes to more bytes than it has");
  Check(Base64Decode(UStringView(ByteText(TBytes(AData, ASize)))) == Decoded,
        "UTF-16 text decodes otherwise than the same 8-bit text");

  const std::string Encoded = Base64Encode(AData, ASize);
  Check(Encoded.size() == Base64EncodedLength(ASize), "the encoded length is not as stated");
  Check(Base64Decode(Encoded) == std::vector<std::uint8_t>(AData, AData + ASize),
        "encoded bytes do not decode to themselves");
  Check(Base64EncodeUString(TBytes(AData, ASize)) == UString(Encoded.begin(), Encoded.end()),
        "the UTF-16 encoding differs from the 8-bit one");
  return 0;
}
