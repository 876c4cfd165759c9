/*
 * Makes each cached document a plan that carries the cache's backup setting, and hands changes to
 * be played back to the plan's own method.
 */
#include "server/VELStorageCache.h"

#include "model/VELPlan.h"

namespace velora {

TVELStorageCache::~TVELStorageCache() {
  // The items go while the plans' class is still whole.
  Clear();
}

TTesselDataPtr<TTesselDataStorage> TVELStorageCache::CreateStorage(const TVELFoundDocument&) {
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  Plan->SetCreateBackups(FSaveBackup);
  return TTesselDataPtr<TTesselDataStorage>(Plan.release());
}

bool TVELStorageCache::Playback(TTesselDataStorage& AStorage,
                                const TTesselDataChangeLog& AChangeLog, UStringView AUserName) {
  if (auto* Plan = dynamic_cast<TVELPlan*>(&AStorage)) {
    return Plan->Playback(AChangeLog, AUserName);
  }
  // A storage that is no plan gets the base cache's play-back.
  return TTesselRemoteStorageCache::Playback(AStorage, AChangeLog, AUserName);
}

} // namespace velora
