// Parsing and writing a 10 MiB JSON document, beside the limits of a plain
// pass over the same bytes: memcpy, a byte scan that classifies every byte as
// the parser must, widening the bytes into a UTF-16 text (the least the text
// form can cost), and allocating the tree's nodes (the least a parse into a
// tree of shared nodes can cost). Bytes per second count the document's bytes.
#include "foundation/TesselJSON.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velora;

constexpr std::size_t kDocumentSize = 10 * 1024 * 1024;

// Plan-like records: names with umlauts, escapes, integers, fractions,
// literals and small nested arrays.
const std::string& Document() {
  static const std::string Doc = [] {
    static const char* const Names[] = {"Klasse 5a",           "M\xC3\xBCller", "Gro\xC3\x9F",
                                        "Raum \\\"B\\\" 2.13", "Sport\\nHalle", "\xC3\x84rger"};
    std::string Text = "[";
    Text.reserve(kDocumentSize + 1024);
    unsigned Seed = 12345;
    for (int I = 0; Text.size() < kDocumentSize; ++I) {
      Seed = Seed * 1103515245u + 12345u;
      if (I > 0) {
        Text += ",\n";
      }
      Text += "{\"id\":" + std::to_string(I) + ",\"name\":\"" + Names[Seed % 6] +
              "\",\"guid\":\"3F2504E0-4F89-11D3-9A0C-0305E82C" + std::to_string(1000 + I % 9000) +
              "\",\"weight\":" + std::to_string(Seed % 1000) + "." + std::to_string(Seed % 97) +
              ",\"active\":" + ((Seed & 1) ? "true" : "false") + ",\"note\":null" +
              ",\"weeks\":[1,2," + std::to_string(Seed % 56) + "],\"caption\":\"Stunde " +
              std::to_string(Seed % 12) + " am Montag\"}";
    }
    Text += "]";
    return Text;
  }();
  return Doc;
}

std::span<const std::uint8_t> DocumentBytes() {
  const std::string& Doc = Document();
  return {reinterpret_cast<const std::uint8_t*>(Doc.data()), Doc.size()};
}

const TTesselJSONValue& Tree() {
  static const auto Parsed = TTesselJSONObject::ParseJSONValue(DocumentBytes(), 0, true);
  return *Parsed;
}

// Objects the tree is made of: values, pairs and their names.
std::size_t CountNodes(const TTesselJSONValue& AValue) {
  std::size_t Count = 1;
  if (const auto* Obj = dynamic_cast<const TTesselJSONObject*>(&AValue)) {
    for (int I = 0; I < Obj->Size(); ++I) {
      Count += 2 + CountNodes(*Obj->Get(I)->JsonValue());
    }
  } else if (const auto* Arr = dynamic_cast<const TTesselJSONArray*>(&AValue)) {
    for (int I = 0; I < Arr->Size(); ++I) {
      Count += CountNodes(*Arr->Get(I));
    }
  }
  return Count;
}

// Whether the C library's heap hands freed memory back to the system decides
// much of the cost of building and freeing a large tree: handed back, every
// run touches fresh pages again; kept, it reuses them. Every benchmark runs in
// both modes, fixed explicitly, so that its figures do not depend on what ran
// before it.
void HeapModes(benchmark::internal::Benchmark* ABenchmark) {
  ABenchmark->ArgName("heap_kept")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

void SetHeapMode(const benchmark::State& AState) {
  const bool Kept = AState.range(0) != 0;
  mallopt(M_TRIM_THRESHOLD, Kept ? 1 << 30 : 128 * 1024);
  mallopt(M_MMAP_THRESHOLD, Kept ? 32 * 1024 * 1024 : 128 * 1024);
}

void SetBytes(benchmark::State& AState) {
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) *
                           static_cast<std::int64_t>(Document().size()));
}

void BM_Baseline_Memcpy(benchmark::State& AState) {
  SetHeapMode(AState);
  const std::string& Doc = Document();
  std::vector<char> Target(Doc.size());
  for (auto _ : AState) {
    std::memcpy(Target.data(), Doc.data(), Doc.size());
    benchmark::DoNotOptimize(Target.data());
    benchmark::ClobberMemory();
  }
  SetBytes(AState);
}
BENCHMARK(BM_Baseline_Memcpy)->Apply(HeapModes);

void BM_Baseline_ByteScan(benchmark::State& AState) {
  SetHeapMode(AState);
  const auto Bytes = DocumentBytes();
  for (auto _ : AState) {
    std::size_t Structural = 0;
    for (const std::uint8_t B : Bytes) {
      switch (B) {
      case '"':
      case '\\':
      case '{':
      case '}':
      case '[':
      case ']':
      case ',':
      case ':':
        ++Structural;
        break;
      default:
        break;
      }
    }
    benchmark::DoNotOptimize(Structural);
  }
  SetBytes(AState);
}
BENCHMARK(BM_Baseline_ByteScan)->Apply(HeapModes);

void BM_Baseline_WidenToText(benchmark::State& AState) {
  SetHeapMode(AState);
  const auto Bytes = DocumentBytes();
  for (auto _ : AState) {
    UString Text;
    Text.resize(Bytes.size());
    for (std::size_t I = 0; I < Bytes.size(); ++I) {
      Text[I] = Bytes[I];
    }
    benchmark::DoNotOptimize(Text.data());
  }
  SetBytes(AState);
}
BENCHMARK(BM_Baseline_WidenToText)->Apply(HeapModes);

// The floor of any tree of shared nodes: allocating and freeing as many
// string nodes as the parsed document has nodes, without reading anything.
void BM_Baseline_NodeAllocations(benchmark::State& AState) {
  SetHeapMode(AState);
  const std::size_t Nodes = CountNodes(Tree());
  for (auto _ : AState) {
    std::vector<std::shared_ptr<TTesselJSONValue>> All;
    All.reserve(Nodes);
    for (std::size_t I = 0; I < Nodes; ++I) {
      All.push_back(std::make_shared<TTesselJSONString>(UString()));
    }
    benchmark::DoNotOptimize(All.data());
  }
  AState.counters["nodes"] = static_cast<double>(Nodes);
  SetBytes(AState);
}
BENCHMARK(BM_Baseline_NodeAllocations)->Apply(HeapModes);

// Parse and free the tree, as a caller does.
void BM_ParseUtf8Bytes(benchmark::State& AState) {
  SetHeapMode(AState);
  const auto Bytes = DocumentBytes();
  for (auto _ : AState) {
    auto Value = TTesselJSONObject::ParseJSONValue(Bytes, 0, true);
    if (!Value) {
      AState.SkipWithError("document did not parse");
      break;
    }
    benchmark::DoNotOptimize(Value.get());
  }
  SetBytes(AState);
}
BENCHMARK(BM_ParseUtf8Bytes)->Apply(HeapModes);

void BM_ParseText(benchmark::State& AState) {
  SetHeapMode(AState);
  const UString Text = FromUtf8(Document());
  for (auto _ : AState) {
    auto Value = TTesselJSONObject::ParseJSONValue(UStringView(Text));
    if (!Value) {
      AState.SkipWithError("document did not parse");
      break;
    }
    benchmark::DoNotOptimize(Value.get());
  }
  SetBytes(AState);
}
BENCHMARK(BM_ParseText)->Apply(HeapModes);

void BM_WriteToString(benchmark::State& AState) {
  SetHeapMode(AState);
  const TTesselJSONValue& Value = Tree();
  for (auto _ : AState) {
    UString Text = Value.ToString();
    benchmark::DoNotOptimize(Text.data());
  }
  SetBytes(AState);
}
BENCHMARK(BM_WriteToString)->Apply(HeapModes);

void BM_WriteToBytes(benchmark::State& AState) {
  SetHeapMode(AState);
  const TTesselJSONValue& Value = Tree();
  for (auto _ : AState) {
    // Sized by the estimate, left uninitialised: only what is written is touched.
    const std::size_t Size = Value.EstimatedByteSize();
    const auto Data = std::make_unique_for_overwrite<std::uint8_t[]>(Size);
    const std::size_t End = Value.ToBytes(std::span<std::uint8_t>(Data.get(), Size), 0);
    benchmark::DoNotOptimize(End);
  }
  SetBytes(AState);
}
BENCHMARK(BM_WriteToBytes)->Apply(HeapModes);

} // namespace
