// Teams: named groups that classes, teachers, rooms, subjects, lessons
// tables, supervision areas, resources and periods belong to; lessons name
// teams as wildcards.
//
// The objects that name a team clear their references when it goes; that
// bookkeeping comes with the plan's lists of those objects.
#pragma once

#include "model/VELDataObjects.h"

namespace velora {

VELORA_RESOURCESTRING(SVELTeamClassName, u"Team");
VELORA_RESOURCESTRING(SVELTeamDisplayName, u"Team \"%s\"");

class TVELTeam : public TVELStammobjekt {
  VELORA_DATA_CLASS(TVELTeam, TVELStammobjekt, u"Group", SVELTeamClassName)
public:
  // The team's e-mail address.
  const UString& Email() const noexcept { return FEmail; }
  void SetEmail(UStringView AValue);

  // From a team: the TVELStammobjekt part, then Email.
  void Assign(const TTesselObject* AnObject) override;
  // "Team "<Kuerzel>"".
  UString GetDisplayName() const override;
  // After the master object's rows: "Email" (unless empty).
  void DefineDataProperties(TTesselDataProperties& P) override;

  // Lets go of everything in the plan that points to this object (the
  // plan-wide releases, VELRelease.cpp); called first by FreeProperties.
  // Nothing outside a plan or while the plan is cleared.
  void ReleaseReferences();
protected:
  void FreeProperties() override;
  void InitProperties() override;

private:
  UString FEmail;
};

class TVELTeamsliste : public TVELStammobjektliste {
  VELORA_DATA_CLASS(TVELTeamsliste, TVELStammobjektliste, u"TVELTeamsliste", u"Teamliste")
public:
  // Raises EInvalidCast for an item that is no team.
  TVELTeam* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
