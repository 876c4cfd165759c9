// Loading a resource string through the translation manager (hash of the
// German text, look-up in the published dictionary without a lock, copy of the
// translation), beside the load without a manager and a bare std::unordered_map
// look-up. With more threads the CPU time per call should stay where one
// thread has it.
#include "foundation/TesselExceptions.h"
#include "foundation/TesselI18n.h"

#include <benchmark/benchmark.h>

#include <unordered_map>

namespace {

using namespace velora;

// A dictionary of every resource string, each translated by itself.
void SetUpTranslation() {
  InitializeTesselI18n();
  I18nManager()->ExtractAndMergeStrings();
}

void BM_LoadResString_NoManager(benchmark::State& AState) {
  FinalizeTesselI18n();
  for (auto _ : AState) {
    benchmark::DoNotOptimize(LoadResString(SSingletonError));
  }
}
BENCHMARK(BM_LoadResString_NoManager);

void BM_LoadResString_Translated(benchmark::State& AState) {
  if (AState.thread_index() == 0) {
    SetUpTranslation();
  }
  for (auto _ : AState) {
    benchmark::DoNotOptimize(LoadResString(SSingletonError));
  }
  if (AState.thread_index() == 0) {
    FinalizeTesselI18n();
  }
}
BENCHMARK(BM_LoadResString_Translated)->ThreadRange(1, 4);

void BM_LoadResString_Untranslated(benchmark::State& AState) {
  InitializeTesselI18n();
  for (auto _ : AState) {
    benchmark::DoNotOptimize(LoadResString(SSingletonError));
  }
  FinalizeTesselI18n();
}
BENCHMARK(BM_LoadResString_Untranslated);

void BM_UnorderedMap_FindAndCopy(benchmark::State& AState) {
  std::unordered_map<std::int32_t, UString> Map;
  for (const TResString& R : AllResourceStrings()) {
    Map.emplace(TTesselI18nManager::GetStringHash(R.Text), R.Text);
  }
  const std::int32_t Key = TTesselI18nManager::GetStringHash(SSingletonError.Text);
  for (auto _ : AState) {
    benchmark::DoNotOptimize(UString(Map.find(Key)->second));
  }
}
BENCHMARK(BM_UnorderedMap_FindAndCopy);

void BM_GetStringHash(benchmark::State& AState) {
  for (auto _ : AState) {
    benchmark::DoNotOptimize(TTesselI18nManager::GetStringHash(SSingletonError.Text));
  }
}
BENCHMARK(BM_GetStringHash);

} // namespace
