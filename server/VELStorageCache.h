// The document cache for timetables: each document is a plan.
#pragma once

#include "server/TesselRemoteStorageCache.h"

namespace velora {

class TVELStorageCache final : public TTesselRemoteStorageCache {
public:
  // ASaveBackup: the server configuration's SaveBackup, given to every plan
  // as its CreateBackups.
  explicit TVELStorageCache(bool ASaveBackup) : FSaveBackup(ASaveBackup) {}
  ~TVELStorageCache() override;

  bool SaveBackup() const noexcept { return FSaveBackup; }
  // The plan's own play-back: it sorts its sorted lists again afterwards.
  bool Playback(TTesselDataStorage& AStorage, const TTesselDataChangeLog& AChangeLog,
                UStringView AUserName) override;

protected:
  TTesselDataPtr<TTesselDataStorage> CreateStorage(const TVELFoundDocument& ADocument) override;

private:
  bool FSaveBackup;
};

} // namespace velora
