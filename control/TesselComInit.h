// Per-thread initialisation counts for the objects that once needed COM.
//
// Linux has no COM: the library keeps only the counts, so that code written in
// pairs of Initialize and Uninitialize keeps its shape and a thread's state
// stays observable. The first Initialize of a thread "initialises" it, the
// matching last Uninitialize ends that; an Uninitialize without a count is
// ignored. One instance per process, created by `Instance()` on first use.
#pragma once

#include "foundation/TesselSingleton.h"
#include "foundation/TesselSyncObjs.h"

#include <cstdint>
#include <thread>
#include <unordered_map>

namespace velora {

// The concurrency models a thread's first initialisation could ask for.
enum class TTesselCoInit : std::uint8_t { coinitMultiThreaded, coinitApartmentThreaded };

class TTesselComLibrary : public TTesselSingleton<TTesselComLibrary> {
public:
  TTesselComLibrary() : TTesselSingleton(u"TTesselComLibrary") {}

  void Initialize();
  // The model counts only for the thread's first call.
  void Initialize(TTesselCoInit ACoInit);
  void Uninitialize();

  // The calling thread's count (0: not initialised).
  std::int32_t ThreadCount();
  // The model of the calling thread's first Initialize; apartment-threaded
  // when the thread is not initialised.
  TTesselCoInit ThreadModel();

private:
  struct TThreadState {
    std::int32_t Count = 0;
    TTesselCoInit Model = TTesselCoInit::coinitApartmentThreaded;
  };

  TTesselCriticalSection FLock;
  std::unordered_map<std::thread::id, TThreadState> FCounts; // guarded by FLock
};

} // namespace velora
