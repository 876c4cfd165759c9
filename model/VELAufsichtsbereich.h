// Supervision areas: the rooms and teams of an area, its time frame and the
// supervisions held in it (owned by the area).
//
// Teachers refer to the supervisions they keep; freeing an area takes its
// supervisions out of the teachers' lists once the plan holds its teachers
// (the bookkeeping of the plan's content classes).
#pragma once

#include "model/VELAufsicht.h"
#include "model/VELDataObjects.h"

namespace velora {

class TVELRaumliste;
class TVELTeamsliste;

VELORA_RESOURCESTRING(SVELAufsichtsbereichClassName, u"Aufsichtsbereich");
VELORA_RESOURCESTRING(SVELAufsichtsbereichDisplayName, u"Aufsichtsbereich \"%s\"");

class TVELAufsichtsbereich : public TVELStammobjekt {
  VELORA_DATA_CLASS(TVELAufsichtsbereich, TVELStammobjekt, u"SupervisionArea",
                    SVELAufsichtsbereichClassName)
public:
  // The supervisions of the area (owned by the list).
  TVELAufsichtsliste& Aufsichten() const noexcept { return *FAufsichten; }
  // The rooms and teams of the area (not owned by the lists).
  TVELRaumliste& Raeume() const noexcept { return *FRaeume; }
  TVELTeamsliste& Teams() const noexcept { return *FTeams; }
  // Each takes over the contents of the given list; the own list stays.
  void SetAufsichten(const TTesselDataList& AList);
  void SetRaeume(const TTesselDataList& AList);
  void SetTeams(const TTesselDataList& AList);
  // The area's own frame; nil for the plan's default frame.
  TVELZeitrahmen* Zeitrahmen() const noexcept { return FZeitrahmen; }
  void SetZeitrahmen(TVELZeitrahmen* AValue);

  // The own frame when set, else the plan's default frame.
  TVELZeitrahmen* Timeframe() const override;

  // From an area: the TVELStammobjekt part, then through the setters
  // Aufsichten (copies of the supervisions), Raeume, Teams, Zeitrahmen.
  void Assign(const TTesselObject* AnObject) override;
  // "Aufsichtsbereich "<Kuerzel>"".
  UString GetDisplayName() const override;
  // After the master object's rows: "Rooms", "Groups", "SupervisionList",
  // "TimeFrame".
  void DefineDataProperties(TTesselDataProperties& P) override;

  // Lets go of everything in the plan that points to this object (the
  // plan-wide releases, VELRelease.cpp); called first by FreeProperties.
  // Nothing outside a plan or while the plan is cleared.
  void ReleaseReferences();
protected:
  void InitProperties() override;
  // Frees the supervisions, the room list and the team list, in this order.
  void FreeProperties() override;

private:
  TTesselDataPtr<TVELAufsichtsliste> FAufsichten;
  TTesselDataPtr<TVELRaumliste> FRaeume;
  TTesselDataPtr<TVELTeamsliste> FTeams;
  TVELZeitrahmen* FZeitrahmen = nullptr;
};

class TVELAufsichtsbereichsliste : public TVELStammobjektliste {
  VELORA_DATA_CLASS(TVELAufsichtsbereichsliste, TVELStammobjektliste, u"TVELAufsichtsbereichsliste",
                    u"Aufsichtsbereichsliste")
public:
  // Raises EInvalidCast for an item that is no supervision area.
  TVELAufsichtsbereich* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
