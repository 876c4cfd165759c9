// Buildings: a travel time and a campus; classes and rooms name their
// building.
//
// The classes and rooms that name a building clear their references when it
// goes; that bookkeeping comes with the plan's lists of those objects.
#pragma once

#include "model/VELDataObjects.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELGebaeudeClassName, u"Geb\u00E4ude");
VELORA_RESOURCESTRING(SVELGebaeudeDisplayName, u"Geb\u00E4ude \"%s\"");

class TVELGebaeude : public TVELStammobjekt {
  VELORA_DATA_CLASS(TVELGebaeude, TVELStammobjekt, u"Building", SVELGebaeudeClassName)
public:
  // The travel time to the building.
  std::int32_t Wegzeit() const noexcept { return FWegzeit; }
  void SetWegzeit(std::int32_t AValue);
  const UString& Campus() const noexcept { return FCampus; }
  void SetCampus(UStringView AValue);

  // From a building: the TVELStammobjekt part, then Wegzeit, Campus.
  void Assign(const TTesselObject* AnObject) override;
  // "Gebäude "<Kuerzel>"".
  UString GetDisplayName() const override;
  // After the master object's rows: "RouteTime" (unless 0), "Campus" (unless
  // empty).
  void DefineDataProperties(TTesselDataProperties& P) override;

  // Lets go of everything in the plan that points to this object (the
  // plan-wide releases, VELRelease.cpp); called first by FreeProperties.
  // Nothing outside a plan or while the plan is cleared.
  void ReleaseReferences();
protected:
  void FreeProperties() override;
  void InitProperties() override;

private:
  std::int32_t FWegzeit = 0;
  UString FCampus;
};

class TVELGebaeudeliste : public TVELStammobjektliste {
  VELORA_DATA_CLASS(TVELGebaeudeliste, TVELStammobjektliste, u"TVELGebaeudeliste",
                    u"Geb\u00E4udeliste")
public:
  // Raises EInvalidCast for an item that is no building.
  TVELGebaeude* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
