// Duration texts (`TTesselTimeSpan::FromString`): both readers agree, and a
// duration read writes as texts that read as the same duration.
#include "foundation/TesselDateTime.h"
#include "fuzz/FuzzSupport.h"

// Reads the input as a duration twice, with the reader that raises and with the one that returns a
// default, then writes the result in two forms and reads both back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const UString Text = ByteText(TBytes(AData, ASize));
  const TTesselTimeSpan Default(424242);
  TTesselTimeSpan Span;
  const bool Read = Guarded([&] { Span = TTesselTimeSpan::FromString(Text); });
  Check(TTesselTimeSpan::FromString(Text, Default) == (Read ? Span : Default),
        "the reader with a default disagrees with the raising one");
  if (!Read) {
    return 0;
  }
  Span.ToString(TTesselTimeSpanFormat::tsfMinSec);
  for (const TTesselTimeSpanFormat Form :
       {TTesselTimeSpanFormat::tsfInterval, TTesselTimeSpanFormat::tsfMinSecMSec}) {
    const UString Written = Span.ToString(Form);
    // A zero duration may write as empty text and is then not read back; a nonzero one is checked
    // even then.
    if (Span.Value() != 0 || !Written.empty()) {
      Check(TTesselTimeSpan::FromString(Written, Default) == Span,
            "a duration does not read back from its text");
    }
  }
  return 0;
}
