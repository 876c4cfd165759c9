// Supervisions: recurring or one-off duties of a teacher in a supervision
// area (a break duty in a yard or corridor).
//
//   TVELAufsicht       "Supervision": an appointment with its teacher; held
//                      in the owning list of its area
//   TVELAufsichtsliste an area's supervisions (owned), or a teacher's (the
//                      supervisions he keeps, not owned)
//
// Freeing a supervision takes it out of its teacher's list and drops the
// supervision substitutions that stand for it.
#pragma once

#include "model/VELDataObjects.h"

namespace velora {
// Named before the appointments, which bring in the teachers that hold such
// lists.
class TVELAufsichtsliste;
} // namespace velora

#include "model/VELTermin.h"

namespace velora {

class TVELAufsichtsbereich;
class TVELLehrer;
class TVELZeitrahmen;

VELORA_RESOURCESTRING(SVELAufsichtClassName, u"Aufsicht");
VELORA_RESOURCESTRING(SVELAufsichtslisteName, u"Liste der Aufsichten");

class TVELAufsicht : public TVELAbstrakterTermin {
  VELORA_DATA_CLASS(TVELAufsicht, TVELAbstrakterTermin, u"Supervision", SVELAufsichtClassName)
public:
  // The supervising teacher; the setter leaves the teacher's list alone.
  TVELLehrer* Lehrer() const noexcept { return FLehrer; }
  void SetLehrer(TVELLehrer* AValue);
  // The area whose list holds the supervision; nil when none.
  TVELAufsichtsbereich* Aufsichtsbereich() const noexcept;
  // The area's time frame; nil without area.
  TVELZeitrahmen* Zeitrahmen() const noexcept;
  // A supervision with a stored weekday repeats every week.
  bool Reoccur() const override;

  // From a supervision: the appointment part, then Lehrer.
  void Assign(const TTesselObject* AnObject) override;
  // "Aufsicht: " and the caption (teacher, area, timing).
  UString GetDisplayName() const override;
  // After the appointment's rows: "Teacher".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // Outside a plan being cleared: out of the teacher's list, the plan's
  // supervision substitutions for it are deleted, and every other change and
  // assignment lets go of it as its appointment.
  void FreeProperties() override;

private:
  TVELLehrer* FLehrer = nullptr;
};

class TVELAufsichtsliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELAufsichtsliste, TVELDataList, u"TVELAufsichtsliste", SVELAufsichtslisteName)
public:
  // Raises EInvalidCast for an item that is no supervision.
  TVELAufsicht* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
