// The binary value encoding through the 4096-byte adapters that objects are
// saved and loaded with, against a plain memcpy of the same bytes.
//
// Runs of integers (LongInt and Int64) and long strings report bytes per second (compare with the
// Memcpy cases of the same shape); mixed short values report values per second.
// Writers write into one memory stream that is rewound for each iteration, as
// the memcpy baseline copies into one buffer.
#include "foundation/TesselClasses.h"
#include "foundation/TesselIO.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace velora {
namespace {

constexpr std::int32_t BufferSize = 4096;
constexpr int IntCount = 1 << 20;
// A target that the strings approach from below: LongStringCount turns it into a whole number of
// strings.
constexpr std::int64_t LongStringBytes = 8 << 20; // per iteration
constexpr int MixedRecords = 1 << 19;
constexpr int MixedValuesPerRecord = 6;

const TGUID SampleGuid{
    0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};

// Sixty-four strings of 4 to 12 units, each one letter repeated; number 10 is "kkkkk" (4 + 10 % 9
// = 5 units). WriteMixed picks from them with a mask of 63, so their number has to stay 64.
std::vector<UString> ShortTexts() {
  std::vector<UString> Texts;
  for (int I = 0; I < 64; ++I) {
    Texts.push_back(
        UString(static_cast<std::size_t>(4 + I % 9), static_cast<char16_t>(u'a' + I % 26)));
  }
  return Texts;
}

// --- Writers of the three shapes ---------------------------------------------------------------

void WriteInts(TTesselWriter& W) {
  for (int I = 0; I < IntCount; ++I) {
    W.WriteLongInt(I);
  }
}

void WriteInt64s(TTesselWriter& W) {
  for (int I = 0; I < IntCount; ++I) {
    // Widened before the shift: the largest value is just below 2^40 and would overflow an int.
    W.WriteInt64(std::int64_t{I} << 20);
  }
}

void WriteLongStrings(TTesselWriter& W, const UString& AText, int ACount) {
  for (int I = 0; I < ACount; ++I) {
    W.WriteString(AText);
  }
}

// Six values a record: LongInt, Int64, Double, GUID, short String, Boolean;
// every 64th record adds a 2 KiB String.
std::int64_t WriteMixed(TTesselWriter& W, const std::vector<UString>& ATexts,
                        const UString& ALong) {
  std::int64_t Values = 0;
  for (int I = 0; I < MixedRecords; ++I) {
    W.WriteLongInt(I);
    // Widened first here too, since the products reach about 5.2 * 10^11.
    W.WriteInt64(std::int64_t{I} * 1000003);
    W.WriteDouble(I * 0.25);
    W.WriteGuid(SampleGuid);
    // The mask takes the texts in turn: record 64 gets the first one again.
    W.WriteString(ATexts[static_cast<std::size_t>(I) & 63]);
    W.WriteBoolean((I & 1) != 0);
    Values += MixedValuesPerRecord;
    // Hits 8192 of the 524 288 records, so the function returns 524 288 * 6 + 8192 = 3 153 920
    // values. BM_Read_Mixed repeats this test to find the extra strings.
    if ((I & 63) == 0) {
      W.WriteString(ALong);
      ++Values;
    }
  }
  return Values;
}

// Runs a writing function once and returns a copy of the bytes it made. The copy outlives the
// stream, so the benchmarks can keep it as the source for memcpy or for the reader.
template <class F> std::vector<std::uint8_t> Image(F&& AWrite) {
  TTesselMemoryStream S;
  {
    TTesselStreamWriter W(S, BufferSize);
    AWrite(W);
    // What is still in the adapter's buffer has to reach the stream before its memory and size are
    // read below.
    W.FlushBuffer();
  }
  return std::vector<std::uint8_t>(S.Memory(), S.Memory() + S.GetSize());
}

// The number of strings of AUnits code units that fit into LongStringBytes, at two bytes a unit
// and 4 more for each string. The division rounds down: 512 units take 1028 bytes and give 8160
// strings, 65536 units give 63. Writer, reader and baseline all use it and so handle the same
// amount.
int LongStringCount(std::int64_t AUnits) {
  return static_cast<int>(LongStringBytes / (AUnits * 2 + 4));
}

// --- memcpy baselines ------------------------------------------------------------------------

void Memcpy(benchmark::State& State, const std::vector<std::uint8_t>& ASource) {
  std::vector<std::uint8_t> Target(ASource.size());
  for (auto _ : State) {
    std::memcpy(Target.data(), ASource.data(), ASource.size());
    benchmark::DoNotOptimize(Target.data());
    // Together with the line above this makes the compiler treat the copied bytes as used;
    // otherwise it could drop a copy whose target is never read.
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(ASource.size()));
}

void BM_Memcpy_Ints(benchmark::State& State) {
  // Static, because the library may call the function several times while it looks for an
  // iteration count; the image is built only once.
  static const auto Source = Image(WriteInts);
  Memcpy(State, Source);
}

void BM_Memcpy_Int64s(benchmark::State& State) {
  static const auto Source = Image(WriteInt64s);
  Memcpy(State, Source);
}

void BM_Memcpy_LongStrings(benchmark::State& State) {
  const UString Text(static_cast<std::size_t>(State.range(0)), u'x');
  // Not static, unlike the integer images: the bytes depend on the argument, and a static would
  // keep those of the first size for all the others.
  const auto Source =
      Image([&](TTesselWriter& W) { WriteLongStrings(W, Text, LongStringCount(State.range(0))); });
  Memcpy(State, Source);
}

void BM_Memcpy_Mixed(benchmark::State& State) {
  const auto Texts = ShortTexts();
  const UString Long(1024, u'y');
  std::int64_t Values = 0;
  const auto Source = Image([&](TTesselWriter& W) { Values = WriteMixed(W, Texts, Long); });
  Memcpy(State, Source);
  // Added to the byte rate that Memcpy has set, so that the mixed case can be compared by values
  // as well.
  State.SetItemsProcessed(State.iterations() * Values);
}

// --- Writer --------------------------------------------------------------------------------------

template <class F> void Write(benchmark::State& State, F&& AWrite) {
  TTesselMemoryStream S;
  std::int64_t Bytes = 0;
  for (auto _ : State) {
    // Each iteration overwrites the bytes of the one before, so the stream does not grow with the
    // number of iterations.
    S.SetPosition(0);
    TTesselStreamWriter W(S, BufferSize);
    AWrite(W);
    W.FlushBuffer();
    // Read after the flush, when the position, counted from the rewind to 0, equals the bytes this
    // iteration wrote. Every iteration writes the same amount, so the last value serves for the
    // total.
    Bytes = S.Position();
    benchmark::DoNotOptimize(S.Memory());
  }
  State.SetBytesProcessed(State.iterations() * Bytes);
}

void BM_Write_Ints(benchmark::State& State) {
  Write(State, WriteInts);
}

void BM_Write_Int64s(benchmark::State& State) {
  Write(State, WriteInt64s);
}

void BM_Write_LongStrings(benchmark::State& State) {
  const UString Text(static_cast<std::size_t>(State.range(0)), u'x');
  const int Count = LongStringCount(State.range(0));
  Write(State, [&](TTesselWriter& W) { WriteLongStrings(W, Text, Count); });
}

void BM_Write_Mixed(benchmark::State& State) {
  const auto Texts = ShortTexts();
  const UString Long(1024, u'y');
  std::int64_t Values = 0;
  // Values is captured by reference and set anew in each iteration, always to the same number; it
  // is read only after the loop.
  Write(State, [&](TTesselWriter& W) { Values = WriteMixed(W, Texts, Long); });
  State.SetItemsProcessed(State.iterations() * Values);
}

// --- Reader --------------------------------------------------------------------------------------

template <class F>
void Read(benchmark::State& State, const std::vector<std::uint8_t>& ASource, F&& ARead) {
  for (auto _ : State) {
    // A new stream and reader for each iteration start again at the first byte. Making them is
    // part of the measured time.
    TReadOnlyMemoryStream S(ASource.data(), static_cast<std::int64_t>(ASource.size()));
    TTesselStreamReader R(S, BufferSize);
    ARead(R);
  }
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(ASource.size()));
}

void BM_Read_Ints(benchmark::State& State) {
  static const auto Source = Image(WriteInts);
  Read(State, Source, [](TTesselReader& R) {
    std::int64_t Sum = 0;
    for (int I = 0; I < IntCount; ++I) {
      Sum += R.ReadLongInt();
    }
    // Without a use of the sum the compiler could drop the work done on the values read.
    benchmark::DoNotOptimize(Sum);
  });
}

void BM_Read_Int64s(benchmark::State& State) {
  static const auto Source = Image(WriteInt64s);
  Read(State, Source, [](TTesselReader& R) {
    std::int64_t Sum = 0;
    for (int I = 0; I < IntCount; ++I) {
      Sum += R.ReadInt64();
    }
    benchmark::DoNotOptimize(Sum);
  });
}

void BM_Read_LongStrings(benchmark::State& State) {
  const UString Text(static_cast<std::size_t>(State.range(0)), u'x');
  const int Count = LongStringCount(State.range(0));
  const auto Source = Image([&](TTesselWriter& W) { WriteLongStrings(W, Text, Count); });
  Read(State, Source, [&](TTesselReader& R) {
    for (int I = 0; I < Count; ++I) {
      // The string is made and destroyed inside the loop, so the cost of its memory counts as part
      // of reading.
      UString S = R.ReadString();
      benchmark::DoNotOptimize(S.data());
    }
  });
}

void BM_Read_Mixed(benchmark::State& State) {
  const auto Texts = ShortTexts();
  const UString Long(1024, u'y');
  std::int64_t Values = 0;
  const auto Source = Image([&](TTesselWriter& W) { Values = WriteMixed(W, Texts, Long); });
  // The calls must follow WriteMixed field by field, the extra string of every 64th record
  // included; one call out of step would misread all that follows.
  Read(State, Source, [](TTesselReader& R) {
    std::int64_t Sum = 0;
    for (int I = 0; I < MixedRecords; ++I) {
      Sum += R.ReadLongInt();
      Sum += R.ReadInt64();
      // Cuts off the fraction (record 5 holds 1.25 and adds 1), which does no harm as the sum is
      // never checked.
      Sum += static_cast<std::int64_t>(R.ReadDouble());
      Sum += R.ReadGuid().D1;
      Sum += static_cast<std::int64_t>(R.ReadString().size());
      Sum += R.ReadBoolean();
      if ((I & 63) == 0) {
        Sum += static_cast<std::int64_t>(R.ReadString().size());
      }
    }
    benchmark::DoNotOptimize(Sum);
  });
  State.SetItemsProcessed(State.iterations() * Values);
}

// Code units of the long strings: 1 KiB, 8 KiB and 128 KiB of text.
#define VELORA_LONG_STRING_ARGS Arg(512)->Arg(4096)->Arg(65536)

BENCHMARK(BM_Memcpy_Ints);
BENCHMARK(BM_Write_Ints);
BENCHMARK(BM_Read_Ints);
BENCHMARK(BM_Memcpy_Int64s);
BENCHMARK(BM_Write_Int64s);
BENCHMARK(BM_Read_Int64s);
BENCHMARK(BM_Memcpy_LongStrings)->VELORA_LONG_STRING_ARGS;
BENCHMARK(BM_Write_LongStrings)->VELORA_LONG_STRING_ARGS;
BENCHMARK(BM_Read_LongStrings)->VELORA_LONG_STRING_ARGS;
BENCHMARK(BM_Memcpy_Mixed);
BENCHMARK(BM_Write_Mixed);
BENCHMARK(BM_Read_Mixed);

} // namespace
} // namespace velora
