// The CSV reader (`TTesselCSVReader`).
//
// Options: bits 0-1 the encoding, bit 2 byte-order-mark detection, bit 3
// comment lines, bit 4 quotes ignored, bits 5-6 the separator (";", ",", tab,
// "|"), bit 7 a stream that hands out 7 bytes per read. What the reader
// delivers, the writer writes so that the reader delivers it again (unless
// quotes are ignored, where no writing can keep a separator in a field); but
// for empty last fields, which the writer leaves bare and the reader does not
// see after the last separator.
#include "foundation/TesselCSV.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TextEncodings.h"

#include <vector>

namespace velora::fuzz {
namespace {

constexpr char16_t Separators[] = {u';', u',', u'\t', u'|'};

struct TRead {
  std::vector<std::vector<UString>> Lines;
  UString Error;
  bool operator==(const TRead&) const = default;
};

TRead ReadAll(TStream& AStream, const TEncoding& AnEncoding, std::uint8_t AOptions) {
  TRead Result;
  Result.Error = GuardedMessage([&] {
    TTesselCSVReader Reader(AStream, &AnEncoding, (AOptions & 4) != 0);
    Reader.SetAllowComments((AOptions & 8) != 0);
    Reader.SetIgnoreQuotes((AOptions & 16) != 0);
    Reader.SetSeparator(Separators[(AOptions >> 5) & 3]);
    std::unique_ptr<TStringList> Line;
    while (Reader.ReadLine(Line)) {
      std::vector<UString>& Fields = Result.Lines.emplace_back();
      for (std::int32_t I = 0; I < Line->Count(); ++I) {
        Fields.push_back((*Line)[I]);
      }
    }
  });
  return Result;
}

// Without empty last fields, and without the lines that leaves empty.
std::vector<std::vector<UString>> WithoutEmptyLastFields(std::vector<std::vector<UString>> ALines) {
  std::vector<std::vector<UString>> Result;
  for (std::vector<UString>& Fields : ALines) {
    while (!Fields.empty() && Fields.back().empty()) {
      Fields.pop_back();
    }
    if (!Fields.empty()) {
      Result.push_back(std::move(Fields));
    }
  }
  return Result;
}

void Print(const char* ATitle, const TRead& ARead) {
  std::fprintf(stderr, "%s:\n", ATitle);
  for (const std::vector<UString>& Fields : ARead.Lines) {
    for (const UString& Field : Fields) {
      std::fprintf(stderr, " [%s]", ToUtf8(Field).c_str());
    }
    std::fprintf(stderr, "\n");
  }
  std::fprintf(stderr, "%s\n", ToUtf8(ARead.Error).c_str());
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const TInput Input = SplitOptions(AData, ASize);
  const TEncoding& Encoding = EncodingOption(Input.Options);
  TTrickleStream Stream(Input.Data, (Input.Options & 0x80) ? 7 : INT64_MAX);
  const TRead Read = ReadAll(Stream, Encoding, Input.Options);
  if (Input.Options & 16) {
    return 0;
  }
  // Written in UTF-16, which holds every code unit read (lone surrogates too).
  TTesselMemoryStream Written;
  {
    TTesselCSVWriter Writer(Written, &TEncoding::Unicode());
    Writer.SetSeparator(Separators[(Input.Options >> 5) & 3]);
    for (const std::vector<UString>& Fields : Read.Lines) {
      for (const UString& Field : Fields) {
        Writer.WriteValue(Field);
      }
      Writer.WriteLine();
    }
  }
  Written.SetPosition(0);
  const std::uint8_t Again = static_cast<std::uint8_t>(Input.Options & 0x78);
  const TRead Reread = ReadAll(Written, TEncoding::Unicode(), Again);
  if (!Reread.Error.empty() ||
      WithoutEmptyLastFields(Reread.Lines) != WithoutEmptyLastFields(Read.Lines)) {
    Print("read", Read);
    std::fprintf(stderr, "written: %.*s\n", static_cast<int>(Written.GetSize()),
                 reinterpret_cast<const char*>(Written.Memory()));
    Print("read again", Reread);
    Fail("what the CSV writer wrote reads otherwise");
  }
  return 0;
}
