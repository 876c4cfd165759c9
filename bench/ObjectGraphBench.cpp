// An object graph of 100 000 boxed values, written through one object writer
// and read back through one object reader (4096-byte adapters over a memory
// stream), against the raw value encoding of the same values without objects.
//
// The boxes cycle through LongWord, Double, String and Guid: boxes whose value
// travels in the graph form (the signed integer boxes carry none). Every box is
// a first occurrence, so each one costs identity, class name and value; the
// reader creates each through the class registry and frees it in the iteration.
// Items are boxed values; the byte rate is that of each form's own image.
#include "foundation/TesselClasses.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselPersistent.h"
#include "foundation/TesselTypes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace velora {
namespace {

constexpr std::int32_t BufferSize = 4096;
constexpr int ValueCount = 100000;

TGUID GuidOf(int AIndex) {
  return TGUID{static_cast<std::uint32_t>(AIndex),
               0x4455,
               0x6677,
               {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, static_cast<std::uint8_t>(AIndex)}};
}

UString TextOf(int AIndex) {
  return UString(static_cast<std::size_t>(4 + AIndex % 9),
                 static_cast<char16_t>(u'a' + AIndex % 26));
}

std::vector<std::unique_ptr<TTesselType>> MakeBoxes() {
  std::vector<std::unique_ptr<TTesselType>> Boxes;
  Boxes.reserve(ValueCount);
  for (int I = 0; I < ValueCount; ++I) {
    switch (I % 4) {
    case 0:
      Boxes.push_back(
          std::make_unique<TTesselLongWord>(static_cast<std::uint32_t>(I) * 2654435761u));
      break;
    case 1:
      Boxes.push_back(std::make_unique<TTesselDouble>(I * 0.25));
      break;
    case 2:
      Boxes.push_back(std::make_unique<TTesselString>(TextOf(I)));
      break;
    default:
      Boxes.push_back(std::make_unique<TTesselGuid>(GuidOf(I)));
      break;
    }
  }
  return Boxes;
}

const std::vector<std::unique_ptr<TTesselType>>& Boxes() {
  static const auto Values = MakeBoxes();
  return Values;
}

void WriteGraph(TTesselWriter& AWriter) {
  TTesselObjectWriter W(AWriter);
  for (const auto& B : Boxes()) {
    W.WriteObject(B.get());
  }
}

// The same values as the boxes hold them, without objects.
void WriteRaw(TTesselWriter& W) {
  for (const auto& B : Boxes()) {
    switch (B->ValueType()) {
    case TTesselValueType::vtypeLongWord:
      W.WriteLongWord(static_cast<const TTesselLongWord&>(*B).GetValue());
      break;
    case TTesselValueType::vtypeDouble:
      W.WriteDouble(static_cast<const TTesselDouble&>(*B).GetValue());
      break;
    case TTesselValueType::vtypeString:
      W.WriteString(static_cast<const TTesselString&>(*B).GetValue());
      break;
    default:
      W.WriteGuid(static_cast<const TTesselGuid&>(*B).GetValue());
      break;
    }
  }
}

template <class F> std::vector<std::uint8_t> Image(F&& AWrite) {
  TTesselMemoryStream S;
  {
    TTesselStreamWriter W(S, BufferSize);
    AWrite(W);
    W.FlushBuffer();
  }
  return std::vector<std::uint8_t>(S.Memory(), S.Memory() + S.GetSize());
}

template <class F> void Write(benchmark::State& State, F&& AWrite) {
  TTesselMemoryStream S;
  std::int64_t Bytes = 0;
  for (auto _ : State) {
    S.SetPosition(0);
    TTesselStreamWriter W(S, BufferSize);
    AWrite(W);
    W.FlushBuffer();
    Bytes = S.Position();
    benchmark::DoNotOptimize(S.Memory());
  }
  State.SetItemsProcessed(State.iterations() * ValueCount);
  State.SetBytesProcessed(State.iterations() * Bytes);
}

template <class F>
void Read(benchmark::State& State, const std::vector<std::uint8_t>& ASource, F&& ARead) {
  for (auto _ : State) {
    TReadOnlyMemoryStream S(ASource.data(), static_cast<std::int64_t>(ASource.size()));
    TTesselStreamReader R(S, BufferSize);
    ARead(R);
  }
  State.SetItemsProcessed(State.iterations() * ValueCount);
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(ASource.size()));
}

void BM_Raw_Write(benchmark::State& State) {
  Boxes();
  Write(State, WriteRaw);
}

void BM_Graph_Write(benchmark::State& State) {
  RegisterTesselTypesClasses();
  Boxes();
  Write(State, WriteGraph);
}

void BM_Raw_Read(benchmark::State& State) {
  static const auto Source = Image(WriteRaw);
  std::vector<UString> Texts(ValueCount / 4 + 1);
  Read(State, Source, [&](TTesselReader& R) {
    double Sum = 0;
    std::size_t Text = 0;
    for (int I = 0; I < ValueCount; ++I) {
      switch (I % 4) {
      case 0:
        Sum += R.ReadLongWord();
        break;
      case 1:
        Sum += R.ReadDouble();
        break;
      case 2:
        // Kept like the boxes keep theirs, so both pay for the text.
        Texts[Text++] = R.ReadString();
        break;
      default:
        Sum += R.ReadGuid().D1;
        break;
      }
    }
    benchmark::DoNotOptimize(Sum);
    benchmark::DoNotOptimize(Texts.data());
  });
}

void BM_Graph_Read(benchmark::State& State) {
  RegisterTesselTypesClasses();
  static const auto Source = Image(WriteGraph);
  std::vector<std::unique_ptr<TTesselType>> Objects;
  Objects.reserve(ValueCount);
  Read(State, Source, [&](TTesselReader& R) {
    TTesselObjectReader Reader(R);
    for (int I = 0; I < ValueCount; ++I) {
      Objects.push_back(Reader.ReadObject<TTesselType>());
    }
    benchmark::DoNotOptimize(Objects.data());
    Objects.clear();
  });
}

BENCHMARK(BM_Raw_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Graph_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Graph_Read)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velora
