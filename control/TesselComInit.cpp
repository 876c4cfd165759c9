/*
 * Keeps a nesting count and a model per calling thread in one locked map, so an Initialize is only
 * undone by an Uninitialize on the same thread.
 */
#include "control/TesselComInit.h"

namespace velora {

void TTesselComLibrary::Initialize() {
  Initialize(TTesselCoInit::coinitApartmentThreaded);
}

void TTesselComLibrary::Initialize(TTesselCoInit ACoInit) {
  TTesselCriticalSectionGuard Guard(FLock);
  TThreadState& State = FCounts[std::this_thread::get_id()];
  if (State.Count == 0) {
    State.Model = ACoInit;
  }
  ++State.Count;
}

void TTesselComLibrary::Uninitialize() {
  TTesselCriticalSectionGuard Guard(FLock);
  const auto It = FCounts.find(std::this_thread::get_id());
  if (It == FCounts.end()) {
    return;
  }
  // Erasing the entry at zero lets the thread's next Initialize set the model afresh and leaves
  // nothing behind for a later thread that gets the same id.
  if (--It->second.Count <= 0) {
    FCounts.erase(It);
  }
}

std::int32_t TTesselComLibrary::ThreadCount() {
  TTesselCriticalSectionGuard Guard(FLock);
  const auto It = FCounts.find(std::this_thread::get_id());
  return It == FCounts.end() ? 0 : It->second.Count;
}

TTesselCoInit TTesselComLibrary::ThreadModel() {
  TTesselCriticalSectionGuard Guard(FLock);
  const auto It = FCounts.find(std::this_thread::get_id());
  return It == FCounts.end() ? TTesselCoInit::coinitApartmentThreaded : It->second.Model;
}

} // namespace velora
