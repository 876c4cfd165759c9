// Plan entries of the large school of LargePlan.h over its school year
// (2 000 events with 6 000 weekly lessons, 1 000 teachers, 300 classes,
// 250 rooms and 20 000 published changes spread over the period).
//   - One week with changes, as public output, for every teacher: one
//     request per teacher, each into its own list; and the same as one
//     request that finds the longest change durations once.
//   - One class with changes, public, weeks compressed, over 100 years and
//     over the timetable period: the two cost the same, since no walk goes
//     beyond the period.
// The counter "entries" is the number of entries one iteration produced.
#include "bench/LargePlan.h"
#include "model/VELAenderungssuche.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragSammlung.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace velora {
namespace {

using namespace velora::bench;

TVELPlan& Plan() {
  static TTesselDataPtr<TVELPlan> ThePlan = MakeLargePlan();
  return *ThePlan;
}

std::int64_t CollectClass(TVELDateTime AStart, TVELDateTime AEnde) {
  TVELPlanEintragListe List(true);
  GetPlaneintraege(*Plan().Klassen().GetItem(7), true, true, AStart, AEnde, List, nullptr, false,
                   MaxPlaneintraege, true, false);
  return List.Count();
}

void BM_Entries_OneWeek_EveryTeacher(benchmark::State& State) {
  TVELPlan& P = Plan();
  const TVELDate Monday = FirstMonday + 7 * 10;
  std::int64_t Entries = 0;
  for (auto _ : State) {
    Entries = 0;
    for (std::int32_t I = 0; I < P.Lehrer().Count(); ++I) {
      TVELPlanEintragListe List(true);
      GetPlaneintraege(*P.Lehrer().GetItem(I), true, true, Monday, Monday + 7, List, nullptr, false,
                       MaxPlaneintraege, true, false);
      Entries += List.Count();
    }
    benchmark::DoNotOptimize(Entries);
  }
  State.counters["entries"] = static_cast<double>(Entries);
  State.SetItemsProcessed(State.iterations() * P.Lehrer().Count());
}

// The same as one request: the longest durations found once for all.
void BM_Entries_OneWeek_EveryTeacher_OneRequest(benchmark::State& State) {
  TVELPlan& P = Plan();
  const TVELDate Monday = FirstMonday + 7 * 10;
  std::int64_t Entries = 0;
  for (auto _ : State) {
    Entries = 0;
    const TVELDateTime LongestChange = GetLaengsteAenderungsdauer(P.Aenderungen());
    const TVELDateTime LongestAssignment = GetLaengsteAenderungsdauer(P.Zuweisungen());
    for (std::int32_t I = 0; I < P.Lehrer().Count(); ++I) {
      TVELPlanEintragListe List(true);
      GetPlaneintraege(*P.Lehrer().GetItem(I), true, true, Monday, Monday + 7, List, nullptr, false,
                       MaxPlaneintraege, true, false, LongestChange, LongestAssignment);
      Entries += List.Count();
    }
    benchmark::DoNotOptimize(Entries);
  }
  State.counters["entries"] = static_cast<double>(Entries);
  State.SetItemsProcessed(State.iterations() * P.Lehrer().Count());
}

void BM_Entries_OneClass_100Years(benchmark::State& State) {
  std::int64_t Entries = 0;
  for (auto _ : State) {
    Entries = CollectClass(EncodeDate(1950, 1, 1), EncodeDate(2050, 1, 1));
    benchmark::DoNotOptimize(Entries);
  }
  State.counters["entries"] = static_cast<double>(Entries);
}

void BM_Entries_OneClass_Period(benchmark::State& State) {
  std::int64_t Entries = 0;
  for (auto _ : State) {
    Entries = CollectClass(PeriodStart, PeriodEnd + 1);
    benchmark::DoNotOptimize(Entries);
  }
  State.counters["entries"] = static_cast<double>(Entries);
}

BENCHMARK(BM_Entries_OneWeek_EveryTeacher)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Entries_OneWeek_EveryTeacher_OneRequest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Entries_OneClass_100Years)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Entries_OneClass_Period)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velora
