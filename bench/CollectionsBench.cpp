// The hash map with string keys beside std::unordered_map on the same key set,
// and the array list's quicksort beside std::sort with the same comparison.
// The map read from a stream that states far more buckets than it has entries
// holds its chains sparsely: its lookups stand beside those of the full array.
#include "foundation/TesselIO.h"
#include "foundation/TesselMaps.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using velora::FromUtf8;
using velora::TReadOnlyMemoryStream;
using velora::TTesselArrayList;
using velora::TTesselHashMap;
using velora::TTesselMemoryStream;
using velora::TTesselObject;
using velora::TTesselString;
using velora::UString;

// Distinct keys with a long common beginning: "Schluessel-0", "Schluessel-7919",
// "Schluessel-15838" and so on. A comparison of two of them has to pass eleven equal characters
// before it can find a difference.
std::vector<UString> MakeKeys(std::int64_t ACount) {
  std::vector<UString> Keys;
  Keys.reserve(static_cast<std::size_t>(ACount));
  for (std::int64_t I = 0; I < ACount; ++I) {
    Keys.push_back(FromUtf8("Schluessel-" + std::to_string(I * 7919)));
  }
  return Keys;
}

// Lookups in an order unrelated to insertion.
std::vector<UString> Shuffled(std::vector<UString> AKeys) {
  // The fixed seed gives the same order in every run and for both maps. AKeys is a copy, so the
  // caller's order stays as it was.
  std::mt19937 Rng(42);
  std::shuffle(AKeys.begin(), AKeys.end(), Rng);
  return AKeys;
}

// The value stored under every key. Being null, it adds no cost for objects, and the maps are
// compared by their keys alone.
TTesselObject* const Item = nullptr;

void BM_TesselHashMap_Put(benchmark::State& AState) {
  const auto Keys = MakeKeys(AState.range(0));
  for (auto _ : AState) {
    // Made and destroyed inside the loop, so growing from empty and freeing the entries count in
    // the time, as they do for the map of the standard library below.
    TTesselHashMap Map;
    for (const UString& Key : Keys) {
      Map.Put(Key, Item);
    }
    benchmark::DoNotOptimize(Map.Count());
  }
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_TesselHashMap_Put)->Arg(1000)->Arg(100000);

void BM_UnorderedMap_Put(benchmark::State& AState) {
  const auto Keys = MakeKeys(AState.range(0));
  for (auto _ : AState) {
    // No reserve() here, so rehashing while it grows is measured too.
    std::unordered_map<std::u16string, TTesselObject*> Map;
    for (const UString& Key : Keys) {
      Map.emplace(Key, Item);
    }
    benchmark::DoNotOptimize(Map.size());
  }
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_UnorderedMap_Put)->Arg(1000)->Arg(100000);

void BM_TesselHashMap_Get(benchmark::State& AState) {
  const auto Keys = MakeKeys(AState.range(0));
  // Filled before the timed loop: only the lookups are measured.
  TTesselHashMap Map;
  for (const UString& Key : Keys) {
    Map.Put(Key, Item);
  }
  const auto Probes = Shuffled(Keys);
  for (auto _ : AState) {
    for (const UString& Key : Probes) {
      benchmark::DoNotOptimize(Map.Get(Key));
    }
  }
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_TesselHashMap_Get)->Arg(1000)->Arg(100000);

// The object form of Get, with the key boxes made beforehand.
void BM_TesselHashMap_GetBoxed(benchmark::State& AState) {
  const auto Keys = MakeKeys(AState.range(0));
  TTesselHashMap Map;
  for (const UString& Key : Keys) {
    Map.Put(Key, Item);
  }
  // Owns the boxes for the whole loop; Get is handed plain pointers to them.
  std::vector<std::unique_ptr<TTesselString>> Probes;
  for (const UString& Key : Shuffled(Keys)) {
    Probes.push_back(std::make_unique<TTesselString>(Key));
  }
  for (auto _ : AState) {
    for (const auto& Key : Probes) {
      benchmark::DoNotOptimize(Map.Get(Key.get()));
    }
  }
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_TesselHashMap_GetBoxed)->Arg(1000)->Arg(100000);

// The keys read back from a map whose stored capacity (2^20) is far above its
// entries, so that the table keeps its chains sparsely.
void BM_TesselHashMap_GetSparse(benchmark::State& AState) {
  // Both registrations come before the map is saved and read back below.
  velora::RegisterTesselTypesClasses();
  velora::RegisterTesselMapsClasses();
  const auto Keys = MakeKeys(AState.range(0));
  TTesselHashMap Source;
  for (const UString& Key : Keys) {
    Source.Put(Key, Item);
  }
  TTesselMemoryStream Form;
  Source.SaveToStream(Form);
  const std::int32_t Capacity = 1 << 20;
  // The saved form begins with the capacity, four bytes in the machine's own order. Replacing them
  // by 2^20 leaves the entries as they are and makes the map state about 1049 buckets an entry for
  // 1000 keys, about 10 for 100 000.
  std::memcpy(Form.Memory(), &Capacity, 4);
  TTesselHashMap Map;
  // Reads from the memory of Form, which therefore has to stay alive and unchanged until the map
  // is loaded.
  TReadOnlyMemoryStream In(Form.Memory(), Form.GetSize());
  Map.LoadFromStream(In);
  // Makes sure that the sparse table is what gets measured. Once SkipWithError is called the loop
  // below runs no iteration, so no figure for the wrong layout is reported.
  if (Map.AllocatedHeads() >= Capacity) {
    AState.SkipWithError("the table holds the full array");
  }
  const auto Probes = Shuffled(Keys);
  for (auto _ : AState) {
    for (const UString& Key : Probes) {
      benchmark::DoNotOptimize(Map.Get(Key));
    }
  }
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_TesselHashMap_GetSparse)->Arg(1000)->Arg(100000);

void BM_UnorderedMap_Get(benchmark::State& AState) {
  const auto Keys = MakeKeys(AState.range(0));
  std::unordered_map<std::u16string, TTesselObject*> Map;
  for (const UString& Key : Keys) {
    Map.emplace(Key, Item);
  }
  const auto Probes = Shuffled(Keys);
  for (auto _ : AState) {
    for (const UString& Key : Probes) {
      benchmark::DoNotOptimize(Map.find(Key));
    }
  }
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_UnorderedMap_Get)->Arg(1000)->Arg(100000);

// --- Sorting -------------------------------------------------------------------------------------

class TSortItem : public TTesselObject {
public:
  explicit TSortItem(int AKey) : FKey(AKey) {}
  // Compares explicitly instead of subtracting, which could overflow for keys far apart. The cast
  // is unchecked, so a list to be sorted may hold only TSortItem objects.
  int Compare(const TTesselObject* AnObject) const override {
    const int Other = static_cast<const TSortItem*>(AnObject)->FKey;
    return FKey < Other ? -1 : (FKey > Other ? 1 : 0);
  }

private:
  int FKey;
};

// Items in a random order, with every key about ten times.
std::vector<std::unique_ptr<TSortItem>> MakeItems(std::int64_t ACount) {
  // A fixed seed: both sorting benchmarks get the same keys in the same order.
  std::mt19937 Rng(7);
  // Both bounds are included: 1000 items draw from the 101 keys 0 to 100.
  std::uniform_int_distribution<int> Key(0, static_cast<int>(ACount / 10));
  std::vector<std::unique_ptr<TSortItem>> Items;
  for (std::int64_t I = 0; I < ACount; ++I) {
    Items.push_back(std::make_unique<TSortItem>(Key(Rng)));
  }
  return Items;
}

void BM_TesselArrayList_Sort(benchmark::State& AState) {
  const auto Items = MakeItems(AState.range(0));
  // The list does not own its objects; the unique pointers in Items do, and they outlive it.
  TTesselArrayList List(false);
  for (const auto& I : Items) {
    // Gives the list its full length, which the SetItem calls in the loop then overwrite place by
    // place.
    List.Add(I.get());
  }
  for (auto _ : AState) {
    // Back to the unsorted order (part of both measurements).
    for (std::size_t I = 0; I < Items.size(); ++I) {
      List.SetItem(static_cast<std::int32_t>(I), Items[I].get());
    }
    List.Sort();
    benchmark::DoNotOptimize(List.First());
  }
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_TesselArrayList_Sort)->Arg(1000)->Arg(100000);

void BM_StdSort(benchmark::State& AState) {
  const auto Items = MakeItems(AState.range(0));
  // Holds pointers to the base class, so that each comparison is a virtual call to Compare as in
  // the list's own sort.
  std::vector<TTesselObject*> List(Items.size());
  for (auto _ : AState) {
    for (std::size_t I = 0; I < Items.size(); ++I) {
      List[I] = Items[I].get();
    }
    // std::sort needs a strict order: testing the result for less than 0 gives false for equal
    // keys, which occur often here.
    std::sort(List.begin(), List.end(),
              [](const TTesselObject* A, const TTesselObject* B) { return A->Compare(B) < 0; });
    benchmark::DoNotOptimize(List.front());
  }
  AState.SetItemsProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_StdSort)->Arg(1000)->Arg(100000);

} // namespace
