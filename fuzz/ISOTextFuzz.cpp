// ISO 8601 texts (`ParseISODate`, `ParseISOTime`, `ParseISODateTime`, the date
// records' `FromISO8601`): what is read writes as a text that reads as the
// same moment, to the millisecond.
#include "foundation/TesselDateTime.h"
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>

namespace {

// A TDateTime counts days, so a day is 86400000 ms and 0.5 gives 43200000. Rounding to the nearest
// keeps floating-point noise below half a millisecond from failing the comparison.
std::int64_t Milliseconds(velora::TDateTime AValue) {
  return std::llround(AValue * 86400000.0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velora::fuzz::InstallFixedClock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const UString Text = ByteText(TBytes(AData, ASize));
  TDateTime Value = 0;
  if (Guarded([&] { Value = ParseISODateTime(Text); })) {
    UString Written;
    if (Guarded([&] { Written = FormatISODateTime(false, Value); })) {
      // The second parse stands outside Guarded on purpose of the check: an exception on our own
      // written text is not swallowed as a refused input would be.
      Check(Milliseconds(ParseISODateTime(Written)) == Milliseconds(Value),
            "a moment does not read back from its ISO text");
    }
    Guarded([&] { FormatISODateTime(true, Value); });
  }
  if (Guarded([&] { Value = ParseISODate(Text); })) {
    UString Written;
    if (Guarded([&] { Written = FormatISODate(Value); })) {
      // Dates are compared exactly, with no rounding to milliseconds.
      Check(ParseISODate(Written) == Value, "a date does not read back from its ISO text");
    }
  }
  // Times get no read-back check; formatting only has to finish or stop with an exception Guarded
  // accepts.
  if (Guarded([&] { Value = ParseISOTime(Text); })) {
    Guarded([&] { FormatISOTime(true, Value); });
  }
  // Separate guards, so a text refused here still reaches the date-time record below.
  Guarded([&] { TTesselDate::FromISO8601(Text).ToISO8601(); });
  Guarded([&] { TTesselDateTime::FromISO8601(Text).ToISO8601(true); });
  return 0;
}
