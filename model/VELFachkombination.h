// Subject combinations: named lists of subject and lesson-type pairs.
//
//   TVELFachkombinationEintrag      one pair of a subject and a lesson type
//   TVELFachkombinationeintragliste the entries of a combination (owned)
//   TVELFachkombination             a master object that owns such a list
//
// The plan keeps no list of its own for them; they are read and written
// wherever they occur. Entries name a subject and a lesson type without
// owning them and release nothing when they go.
#pragma once

#include "model/VELDataObjects.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELFachkombinationEintragClassName, u"Fachkombinationseintrag");
VELORA_RESOURCESTRING(SVELFachkombinationClassName, u"Fachkombination");
VELORA_RESOURCESTRING(SVELFachkombinationEintragDisplayName, u"Fachkombinationseintrag \"%s\"");
VELORA_RESOURCESTRING(SVELFachkombinationDisplayName, u"Fachkombination \"%s\"");
VELORA_RESOURCESTRING(SVELFachkombinationeintraglisteDisplayName,
                      u"Liste der Fachkombinationeintr\u00E4ge");
// In place of the code of an entry without a subject.
VELORA_RESOURCESTRING(SVELEintragOhneFach, u"Unbenannt");

class TVELFach;
class TVELUnterrichtsart;

class TVELFachkombinationEintrag : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELFachkombinationEintrag, TVELBasisObject, u"SubjectCombinationItem",
                    SVELFachkombinationEintragClassName)
public:
  TVELUnterrichtsart* Unterrichtsart() const noexcept { return FUnterrichtsart; }
  void SetUnterrichtsart(TVELUnterrichtsart* AValue);
  TVELFach* Fach() const noexcept { return FFach; }
  void SetFach(TVELFach* AValue);

  // From an entry: both references straight into the fields, without Change
  // and without the TVELDataObject part (the custom identifier stays).
  void Assign(const TTesselObject* AnObject) override;
  // "Fachkombinationseintrag "<code of the subject>"", "Unbenannt" without one.
  UString GetDisplayName() const override;
  // "LessonType", "Subject".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  TVELUnterrichtsart* FUnterrichtsart = nullptr;
  TVELFach* FFach = nullptr;
};

class TVELFachkombinationeintragliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELFachkombinationeintragliste, TVELDataList,
                    u"TVELFachkombinationeintragliste", SVELFachkombinationeintraglisteDisplayName)
public:
  // Raises EInvalidCast for an item that is no subject-combination entry.
  TVELFachkombinationEintrag* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

class TVELFachkombination : public TVELStammobjekt {
  VELORA_DATA_CLASS(TVELFachkombination, TVELStammobjekt, u"SubjectCombination",
                    SVELFachkombinationClassName)
public:
  TVELFachkombinationeintragliste& Faecher() const noexcept { return *FFaecher; }
  // Takes over the contents of the given list (list Assign).
  void SetFaecher(const TTesselDataList& AList);

  // From a combination: the TVELStammobjekt part, then Faecher.
  void Assign(const TTesselObject* AnObject) override;
  // "Fachkombination "<Kuerzel>"".
  UString GetDisplayName() const override;
  // "Subjects".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  TTesselDataPtr<TVELFachkombinationeintragliste> FFaecher;
};

} // namespace velora
