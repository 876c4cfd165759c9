// Block information of a class: a lesson position, a number of lessons and a
// colour. A class holds its pieces in an owning TVELBlockInfoListe.
#pragma once

#include "model/VELDataObjects.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELBlockInfoClassName, u"Blockinformation");
VELORA_RESOURCESTRING(SVELBlockInfoDisplayName,
                      u"Blockinformation f\u00FCr Stunde %d (Stundenanzahl: %d)");
VELORA_RESOURCESTRING(SVELBlockInfoListeDisplayName, u"Blockinfoliste");

// --- Block information ------------------------------------------------------------------------

class TVELBlockInfo : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELBlockInfo, TVELBasisObject, u"BlockInfo", SVELBlockInfoClassName)
public:
  // A colour value; VELNoColor for none.
  std::int32_t Farbe() const noexcept { return FFarbe; }
  void SetFarbe(std::int32_t AValue);
  // The lesson position.
  std::int32_t Std() const noexcept { return FStd; }
  void SetStd(std::int32_t AValue);
  // The number of lessons.
  std::int32_t StdAnzahl() const noexcept { return FStdAnzahl; }
  void SetStdAnzahl(std::int32_t AValue);

  // From a block information: Farbe, Std, StdAnzahl through the setters. The
  // TVELDataObject part stays: the custom identifier is not copied.
  void Assign(const TTesselObject* AnObject) override;
  // "Blockinformation für Stunde <Std> (Stundenanzahl: <StdAnzahl>)".
  UString GetDisplayName() const override;
  // "Lesson" (required), "LessonsCount", "Color".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  std::int32_t FFarbe = VELNoColor;
  std::int32_t FStd = 0;
  std::int32_t FStdAnzahl = 1;
};

class TVELBlockInfoListe : public TVELDataList {
  VELORA_DATA_CLASS(TVELBlockInfoListe, TVELDataList, u"TVELBlockInfoListe",
                    SVELBlockInfoListeDisplayName)
public:
  // Raises EInvalidCast for an item that is no block information.
  TVELBlockInfo* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
