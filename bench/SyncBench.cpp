// The storages' read-write lock, uncontended, beside std::shared_mutex.
#include "foundation/TesselSyncObjs.h"

#include <benchmark/benchmark.h>

#include <shared_mutex>

namespace {

using velora::INFINITE;
using velora::TTesselReadWriteMutex;

// Times one acquire and release per iteration on a lock local to the benchmark function, so no
// other thread competes and the figures show the bare cost of the shared and the exclusive path.
void BM_TesselReadWriteMutex_Read(benchmark::State& AState) {
  TTesselReadWriteMutex Lock(10);
  for (auto _ : AState) {
    benchmark::DoNotOptimize(Lock.BeginRead(INFINITE));
    Lock.EndRead();
  }
}
BENCHMARK(BM_TesselReadWriteMutex_Read);

void BM_SharedMutex_Read(benchmark::State& AState) {
  std::shared_mutex Lock;
  for (auto _ : AState) {
    Lock.lock_shared();
    // Makes the compiler assume that memory is read and written here, so the empty locked section
    // stays between lock and unlock.
    benchmark::ClobberMemory();
    Lock.unlock_shared();
  }
}
BENCHMARK(BM_SharedMutex_Read);

void BM_TesselReadWriteMutex_Write(benchmark::State& AState) {
  TTesselReadWriteMutex Lock(10);
  for (auto _ : AState) {
    benchmark::DoNotOptimize(Lock.BeginWrite(INFINITE));
    Lock.EndWrite();
  }
}
BENCHMARK(BM_TesselReadWriteMutex_Write);

void BM_SharedMutex_Write(benchmark::State& AState) {
  std::shared_mutex Lock;
  for (auto _ : AState) {
    Lock.lock();
    benchmark::ClobberMemory();
    Lock.unlock();
  }
}
BENCHMARK(BM_SharedMutex_Write);

} // namespace
