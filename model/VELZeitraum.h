// Time windows: a named span of dates with a colour and lesson limits; time
// windows nest. Classes and events refer to a time window.
//
// The objects that name a time window (enclosed windows, classes, events)
// clear their references when it goes; that bookkeeping comes with the
// plan's lists of those objects.
#pragma once

#include "model/VELDataObjects.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELZeitraumClassName, u"Zeitraum");
VELORA_RESOURCESTRING(SVELZeitraumDisplayName, u"Zeitraum \"%s\"");

class TVELZeitraum : public TVELStammobjekt {
  VELORA_DATA_CLASS(TVELZeitraum, TVELStammobjekt, u"TimeWindow", SVELZeitraumClassName)
public:
  // A colour value; VELNoColor for none.
  std::int32_t Farbe() const noexcept { return FFarbe; }
  void SetFarbe(std::int32_t AValue);
  // Valid from and to (days).
  TVELDate Start() const noexcept { return FStart; }
  void SetStart(TVELDate AValue);
  TVELDate Ende() const noexcept { return FEnde; }
  void SetEnde(TVELDate AValue);
  // The fewest and the most lessons.
  std::int32_t MinStdAnzahl() const noexcept { return FMinStdAnzahl; }
  void SetMinStdAnzahl(std::int32_t AValue);
  std::int32_t MaxStdAnzahl() const noexcept { return FMaxStdAnzahl; }
  void SetMaxStdAnzahl(std::int32_t AValue);
  // The enclosing time window; nil for none.
  TVELZeitraum* ParentZeitraum() const noexcept { return FParentZeitraum; }
  void SetParentZeitraum(TVELZeitraum* AValue);

  // From a time window: the TVELStammobjekt part, then through the setters
  // Ende, Farbe, Start, MinStdAnzahl, MaxStdAnzahl, ParentZeitraum.
  void Assign(const TTesselObject* AnObject) override;
  // "Zeitraum "<Kuerzel>"".
  UString GetDisplayName() const override;
  // After the master object's rows: "ValidTo" (unless 0), "Color" (always,
  // read as none when missing), "ValidFrom" (unless 0), "MaxLessonsCount" and
  // "MinHoursCount" (required), "ParentTimeWindow".
  void DefineDataProperties(TTesselDataProperties& P) override;

  // Lets go of everything in the plan that points to this object (the
  // plan-wide releases, VELRelease.cpp); called first by FreeProperties.
  // Nothing outside a plan or while the plan is cleared.
  void ReleaseReferences();
protected:
  void FreeProperties() override;
  void InitProperties() override;

private:
  std::int32_t FFarbe = VELNoColor;
  TVELDate FStart = 0;
  std::int32_t FMinStdAnzahl = 0;
  std::int32_t FMaxStdAnzahl = 0;
  TVELDate FEnde = 0;
  TVELZeitraum* FParentZeitraum = nullptr;
};

class TVELZeitraumliste : public TVELStammobjektliste {
  VELORA_DATA_CLASS(TVELZeitraumliste, TVELStammobjektliste, u"TVELZeitraumliste", u"Zeitraumliste")
public:
  // Raises EInvalidCast for an item that is no time window.
  TVELZeitraum* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
