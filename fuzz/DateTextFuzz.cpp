// Date and time texts in the settings' forms (`TryStrToDate`, `StrToDateTime`,
// the date records' `Create`) and the RFC 822 and WMI forms, with German
// settings; what is read is formatted again.
//
// The raising and the trying readers agree, and a date read writes as a text
// that reads as the same date.
#include "foundation/TesselDateTime.h"
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"

namespace velora::fuzz {
namespace {

void Format(TDateTime AValue) {
  Guarded([&] { DateTimeToStr(AValue); });
  Guarded([&] { FormatDateTime(u"dddd, d. mmmm yyyy hh:nn:ss.zzz ampm", AValue); });
}

// TryRead and Read are the trying and the raising reader of one form.
template <class TTry, class TRaise>
bool Agree(UStringView AText, TTry&& TryRead, TRaise&& Read, TDateTime& AValue) {
  const bool Read1 = TryRead(AText, AValue);
  TDateTime Raised = 0;
  const bool Read2 = Guarded([&] { Raised = Read(AText); });
  Check(Read1 == Read2, "the trying and the raising reader disagree");
  Check(!Read1 || Raised == AValue, "the trying and the raising reader read other values");
  return Read1;
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velora::fuzz::InstallFixedClock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const UString Text = ByteText(TBytes(AData, ASize));
  TDateTime Value = 0;
  if (Agree(
          Text, [](UStringView T, TDateTime& V) { return TryStrToDate(T, V); },
          [](UStringView T) { return StrToDate(T); }, Value)) {
    Format(Value);
    TDateTime Again = 0;
    Check(TryStrToDate(DateToStr(Value), Again) && Again == Value,
          "a date read does not read back from its text");
  }
  if (Agree(
          Text, [](UStringView T, TDateTime& V) { return TryStrToTime(T, V); },
          [](UStringView T) { return StrToTime(T); }, Value)) {
    Format(Value);
  }
  if (Agree(
          Text, [](UStringView T, TDateTime& V) { return TryStrToDateTime(T, V); },
          [](UStringView T) { return StrToDateTime(T); }, Value)) {
    Format(Value);
  }
  Guarded([&] { TTesselDate::Create(Text).ToString(); });
  Guarded([&] { TTesselDateTime::Create(Text).ToString(); });
  Guarded([&] { TTesselDateTime::FromRFC822(Text).ToISO8601(true); });
  Guarded([&] { TTesselDateTime::FromWmiFormat(Text).ToISO8601(false); });
  return 0;
}
