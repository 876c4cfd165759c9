// Periods of the school year: a span of dates with a set of school weeks and
// two weighting factors; a period may group other periods. Classes, lessons
// tables, events and lessons refer to a period.
//
// The objects that name a period (other periods, classes, lessons tables,
// events, lessons) clear their references when it goes; that bookkeeping
// comes with the plan's lists of those objects.
#pragma once

#include "model/VELDataObjects.h"

namespace velora {

class TVELTeam;

VELORA_RESOURCESTRING(SVELPeriodeClassName, u"Periode");
VELORA_RESOURCESTRING(SVELPeriodeDisplayName, u"Periode \"%s\"");

class TVELPeriodenliste;

class TVELPeriode : public TVELStammobjekt {
  VELORA_DATA_CLASS(TVELPeriode, TVELStammobjekt, u"Period", SVELPeriodeClassName)
public:
  // First and last day.
  TVELDate Start() const noexcept { return FStart; }
  void SetStart(TVELDate AValue);
  TVELDate Ende() const noexcept { return FEnde; }
  void SetEnde(TVELDate AValue);
  // Weighting factors, 1.0 for none.
  float Faktor() const noexcept { return FFaktor; }
  void SetFaktor(float AValue);
  float Faktor2() const noexcept { return FFaktor2; }
  void SetFaktor2(float AValue);
  // The school weeks of the period (a copy); the setter records a change
  // when any week differs.
  TVELWeeks Wochen() const noexcept { return FWochen; }
  void SetWochen(TVELWeeks AValue);
  TVELTeam* Team() const noexcept { return FTeam; }
  void SetTeam(TVELTeam* AValue);
  // The periods this one groups (not owned by the list).
  TVELPeriodenliste& Perioden() const noexcept { return *FPerioden; }
  // Takes over the contents of the given list; the own list stays.
  void SetPerioden(const TTesselDataList& AList);

  // From a period: the TVELStammobjekt part, then through the setters
  // Faktor, Faktor2, Team, Wochen, Perioden, Start, Ende.
  void Assign(const TTesselObject* AnObject) override;
  // "Periode "<Kuerzel>"".
  UString GetDisplayName() const override;
  // After the master object's rows: "Start", "End" (unless 0), "Weeks" (the
  // 56-character text, always; a missing or malformed text gives no weeks),
  // "Factor", "Factor2" (unless 1.0), "Group", "Periods".
  void DefineDataProperties(TTesselDataProperties& P) override;

  // Lets go of everything in the plan that points to this object (the
  // plan-wide releases, VELRelease.cpp); called first by FreeProperties.
  // Nothing outside a plan or while the plan is cleared.
  void ReleaseReferences();
protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  static void StoreWeeks(TVELPeriode& Self, TTesselDataProperties& P,
                         const TVELStoredRow<TVELPeriode>& Row);

  TVELDate FStart = 0;
  TVELDate FEnde = 0;
  float FFaktor = 1.0f;
  float FFaktor2 = 1.0f;
  TVELWeeks FWochen;
  TVELTeam* FTeam = nullptr;
  TTesselDataPtr<TVELPeriodenliste> FPerioden;
};

class TVELPeriodenliste : public TVELStammobjektliste {
  VELORA_DATA_CLASS(TVELPeriodenliste, TVELStammobjektliste, u"TVELPeriodenliste", u"Periodenliste")
public:
  // Raises EInvalidCast for an item that is no period.
  TVELPeriode* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
