// The timetable document, as far as the model's base classes use it.
#pragma once

#include "model/VELDataObjects.h"

namespace velora {

class TVELPlan : public TVELDataStorage {
  VELORA_DATA_CLASS(TVELPlan, TVELDataStorage, u"TTesselDataStorage", u"TVELPlan")
public:
  // The current release in a new plan; while a file is read, the release the
  // file states, so that objects read later choose their stored form by it.
  const UString& DataformatVersion() const noexcept { return FDataformatVersion; }
  void SetDataformatVersion(UStringView AValue) { FDataformatVersion = UString(AValue); }
  UString DataformatRelease() const override { return FDataformatVersion; }

  // The default time frame, named by the plan's settings (Einstellungen.
  // Zeitrahmen): the one place master objects ask for it. The plan holds no
  // settings yet, so there is no default frame.
  TVELZeitrahmen* DefaultZeitrahmen() const noexcept { return nullptr; }

protected:
  void InitProperties() override;

private:
  UString FDataformatVersion;
};

} // namespace velora
