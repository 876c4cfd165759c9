// The text reader (`TTesselTextReader`) in each encoding.
//
// Options: bits 0-1 the encoding (ANSI, UTF-8, UTF-16 LE, UTF-16 BE), bit 2
// byte-order-mark detection, bits 3-5 the trickle step, bit 6 a stream that
// cannot tell what remains, bit 7 lines (`ReadLine`) instead of characters
// (`Read`). Whatever the stream hands out per read, the reader gives the same
// characters as from the whole input at once.
#include "foundation/TesselTextIO.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TextEncodings.h"

namespace velora::fuzz {
namespace {

UString ReadAll(TStream& AStream, std::uint8_t AOptions) {
  TTesselTextReader Reader(AStream, &EncodingOption(AOptions), (AOptions & 4) != 0);
  UString Result;
  UString Start;
  // What a reader of markup does at the start of a file.
  Result += Reader.TryReadText(u"<?xml", Start) ? u"+" : u"-";
  Result += Start;
  if (AOptions & 0x80) {
    for (UString Line = Reader.ReadLine(); !Line.empty(); Line = Reader.ReadLine()) {
      Check(Line.find_first_of(u"\r\n") == UString::npos, "a line holds no line break");
      Result += u'|';
      Result += Line;
    }
  } else {
    char16_t C;
    while (Reader.Read(C)) {
      Result += C;
    }
  }
  return Result;
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const TInput Input = SplitOptions(AData, ASize);
  const bool UnknownRemaining = (Input.Options & 0x40) != 0;
  TTrickleStream Whole(Input.Data, INT64_MAX, UnknownRemaining);
  UString Expected;
  const UString WholeError = GuardedMessage([&] { Expected = ReadAll(Whole, Input.Options); });
  TTrickleStream Trickle(Input.Data, TrickleStep(Input.Options >> 3), UnknownRemaining);
  UString Got;
  const UString TrickleError = GuardedMessage([&] { Got = ReadAll(Trickle, Input.Options); });
  Check(WholeError == TrickleError && Got == Expected,
        "short reads change what the text reader gives");
  return 0;
}
