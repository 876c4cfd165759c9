// Time frames: the lesson grid of a school day.
//
//   TVELZeitrahmen            a frame: lessons per day, minutes per lesson, the
//                             units a lesson is divided into, where the morning
//                             ends, and its rows, markings and position schemes
//   TVELZeitrahmenzeile       one row (lesson slot) of a frame with its times
//   TVELZeitrahmenmarkierung  a coloured marking of a row or sub-row
//   TVELPositionsschema       a duration with a list of positions
//
// The four derive from TVELBasisObject, not from the master object: a frame's
// code and remark are its own fields. Markings, position schemes, the display
// settings and the three lesson flags are only stored, copied and passed on;
// nothing in the server interprets them.
//
// Setters store a new value and call Change only when it differs; the list
// setters hand the given list to the own list's Assign. Assign copies through
// the setters and leaves the TVELDataObject part alone: neither the custom
// identifier nor the document's file version is taken over.
#pragma once

#include "foundation/TesselContainers.h"
#include "model/VELDataObjects.h"

#include <cstdint>
#include <memory>

namespace velora {

VELORA_RESOURCESTRING(SVELZeitrahmenClassName, u"Zeitrahmen");
VELORA_RESOURCESTRING(SVELZeitrahmenzeileClassName, u"Zeitrahmenzeile");
VELORA_RESOURCESTRING(SVELZeitrahmenmarkierungClassName, u"Zeitrahmenmarkierung");
VELORA_RESOURCESTRING(SVELPositionsschemaClassName, u"Positionsschema");
VELORA_RESOURCESTRING(SVELZeitrahmenDisplayName, u"Zeitrahmen \"%s\"");
VELORA_RESOURCESTRING(SVELZeitrahmenzeileDisplayName, u"Zeitrahmenzeile \"%s\"");
VELORA_RESOURCESTRING(SVELZeitrahmenmarkierungDisplayName, u"Zeitrahmenmarkierung");
VELORA_RESOURCESTRING(SVELPositionsschemaDisplayName, u"Positionsschema \"%d\"");
// The lone closing quote belongs to the text.
VELORA_RESOURCESTRING(SVELPositionsschemataDisplayName, u"Positionsschema-Liste\"");

// --- Row, marking, position scheme ------------------------------------------------------------

class TVELZeitrahmenzeile : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELZeitrahmenzeile, TVELBasisObject, u"TimeFrameRow",
                    SVELZeitrahmenzeileClassName)
public:
  // The label of the slot (stored as "Name").
  const UString& Bezeichnung() const noexcept { return FBezeichnung; }
  void SetBezeichnung(UStringView AValue);
  // The slot belongs to a double lesson.
  bool DoppelStd() const noexcept { return FDoppelStd; }
  void SetDoppelStd(bool AValue);
  TVELTime Ende() const noexcept { return FEnde; }
  void SetEnde(TVELTime AValue);
  TVELTime Start() const noexcept { return FStart; }
  void SetStart(TVELTime AValue);
  // The colour of the line below the row; VELNoColor for none.
  std::int32_t Trennlinienfarbe() const noexcept { return FTrennlinienfarbe; }
  void SetTrennlinienfarbe(std::int32_t AValue);

  // From a row: Bezeichnung, DoppelStd, Ende, Start, Trennlinienfarbe.
  void Assign(const TTesselObject* AnObject) override;
  // "Zeitrahmenzeile "<Bezeichnung>"".
  UString GetDisplayName() const override;
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  UString FBezeichnung;
  bool FDoppelStd = false;
  TVELTime FEnde = 0;
  TVELTime FStart = 0;
  std::int32_t FTrennlinienfarbe = VELNoColor;
};

class TVELZeitrahmenmarkierung : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELZeitrahmenmarkierung, TVELBasisObject, u"TimeFrameMarking",
                    SVELZeitrahmenmarkierungClassName)
public:
  std::int32_t Farbe() const noexcept { return FFarbe; }
  void SetFarbe(std::int32_t AValue);
  std::int32_t Unterzeile() const noexcept { return FUnterzeile; }
  void SetUnterzeile(std::int32_t AValue);
  std::int32_t Zeile() const noexcept { return FZeile; }
  void SetZeile(std::int32_t AValue);

  // From a marking: Farbe, Unterzeile, Zeile.
  void Assign(const TTesselObject* AnObject) override;
  UString GetDisplayName() const override;
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;

private:
  std::int32_t FFarbe = VELNoColor;
  std::int32_t FUnterzeile = 0;
  std::int32_t FZeile = 0;
};

class TVELPositionsschema : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELPositionsschema, TVELBasisObject, u"PositionScheme",
                    SVELPositionsschemaClassName)
public:
  std::int32_t Dauer() const noexcept { return FDauer; }
  void SetDauer(std::int32_t AValue);
  const TTesselIntegerArray& Positionen() const noexcept { return *FPositionen; }
  // Takes over the values of AValue and calls Change, whether they differ or not.
  void SetPositionen(const TTesselIntegerArray& AValue);

  // From a scheme: Dauer, Positionen.
  void Assign(const TTesselObject* AnObject) override;
  // "Positionsschema "<Dauer>"".
  UString GetDisplayName() const override;
  // "Duration" is stored with the default 2 while a new scheme starts at 90.
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  std::int32_t FDauer = 90;
  std::unique_ptr<TTesselIntegerArray> FPositionen;
};

// --- Lists ------------------------------------------------------------------------------------

// Rows of a frame, in display order (owned by the list).
class TVELZeitrahmenzeilenliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELZeitrahmenzeilenliste, TVELDataList, u"TVELZeitrahmenzeilenliste",
                    u"Zeitrahmenzeilenliste")
public:
  // Raises EInvalidCast for an item that is no row.
  TVELZeitrahmenzeile* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

class TVELZeitrahmenmarkierungsliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELZeitrahmenmarkierungsliste, TVELDataList, u"TVELZeitrahmenmarkierungsliste",
                    u"Zeitrahmenmarkierungsliste")
public:
  TVELZeitrahmenmarkierung* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

class TVELPositionsschemata : public TVELDataList {
  VELORA_DATA_CLASS(TVELPositionsschemata, TVELDataList, u"TVELPositionsschemata",
                    u"Positionsschemata")
public:
  TVELPositionsschema* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

// --- Frame ------------------------------------------------------------------------------------

class TVELZeitrahmen : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELZeitrahmen, TVELBasisObject, u"TimeFrame", SVELZeitrahmenClassName)
public:
  // The remark (stored as "Name").
  const UString& Bemerkung() const noexcept { return FBemerkung; }
  void SetBemerkung(UStringView AValue);
  // A lesson is divided into this many equal units. The stored value is kept
  // as it is; wherever it divides, a value below 1 counts as 1.
  std::int32_t EinheitenProStd() const noexcept { return FEinheitenProStd; }
  void SetEinheitenProStd(std::int32_t AValue);
  // A display setting of the clients (stored as "FirstHour").
  std::int32_t DefaultStdSichtbar() const noexcept { return FDefaultStdSichtbar; }
  void SetDefaultStdSichtbar(std::int32_t AValue);
  const UString& Kuerzel() const noexcept { return FKuerzel; }
  void SetKuerzel(UStringView AValue);
  TVELZeitrahmenmarkierungsliste& Markierungen() const noexcept { return *FMarkierungen; }
  void SetMarkierungen(const TVELZeitrahmenmarkierungsliste& AList);
  std::int32_t MinutenProStd() const noexcept { return FMinutenProStd; }
  void SetMinutenProStd(std::int32_t AValue);
  std::int32_t StdProTag() const noexcept { return FStdProTag; }
  void SetStdProTag(std::int32_t AValue);
  // The morning lasts up to and including this lesson.
  std::int32_t VormittagBisStd() const noexcept { return FVormittagBisStd; }
  void SetVormittagBisStd(std::int32_t AValue);
  // One row per lesson slot, in display order.
  TVELZeitrahmenzeilenliste& Zeilen() const noexcept { return *FZeilen; }
  void SetZeilen(const TVELZeitrahmenzeilenliste& AList);
  TVELPositionsschemata& Positionsschemata() const noexcept { return *FPositionsschemata; }
  void SetPositionsschemata(const TVELPositionsschemata& AList);
  // Times snap to unit ends, and lesson minutes are counted without breaks.
  bool BookAdaptive() const noexcept { return FBookAdaptive; }
  void SetBookAdaptive(bool AValue);
  // A lesson must fit a slot exactly.
  bool TerminPassgenau() const noexcept { return FTerminPassgenau; }
  void SetTerminPassgenau(bool AValue);
  // No break inside a lesson.
  bool KeinePauseInTermin() const noexcept { return FKeinePauseInTermin; }
  void SetKeinePauseInTermin(bool AValue);
  // Observe the positions of double lessons.
  bool DoppelStdPosBeachten() const noexcept { return FDoppelStdPosBeachten; }
  void SetDoppelStdPosBeachten(bool AValue);

  // StdProTag x MinutenProStd; a product beyond the 32-bit range (only values
  // from a file reach it) gives the nearest 32-bit value.
  std::int32_t MinutenProTag() const noexcept;
  // MinutenProStd / EinheitenProStd in floating point, with fewer than one
  // unit counting as one.
  float MinutenProEinheit() const noexcept;

  // Clears the markings, the rows and the position schemes, in this order
  // (each a journaled clearance).
  void Clear();

  // From a frame: through the setters, Bemerkung, EinheitenProStd,
  // DefaultStdSichtbar, Kuerzel, Markierungen, MinutenProStd, StdProTag,
  // VormittagBisStd, Zeilen, Positionsschemata, BookAdaptive,
  // KeinePauseInTermin, TerminPassgenau, DoppelStdPosBeachten. The lists
  // get copies of the source's items.
  void Assign(const TTesselObject* AnObject) override;
  // "Zeitrahmen "<Kuerzel>"".
  UString GetDisplayName() const override;
  void DefineDataProperties(TTesselDataProperties& P) override;

  // Lets go of everything in the plan that points to this object (the
  // plan-wide releases, VELRelease.cpp); called first by FreeProperties.
  // Nothing outside a plan or while the plan is cleared.
  void ReleaseReferences();
protected:
  void InitProperties() override;
  void FreeProperties() override;

private:
  UString FBemerkung;
  std::int32_t FEinheitenProStd = 1;
  std::int32_t FDefaultStdSichtbar = 10;
  UString FKuerzel;
  TTesselDataPtr<TVELZeitrahmenmarkierungsliste> FMarkierungen;
  std::int32_t FMinutenProStd = 45;
  std::int32_t FStdProTag = 10;
  std::int32_t FVormittagBisStd = 6;
  TTesselDataPtr<TVELZeitrahmenzeilenliste> FZeilen;
  TTesselDataPtr<TVELPositionsschemata> FPositionsschemata;
  bool FBookAdaptive = true;
  bool FTerminPassgenau = false;
  bool FKeinePauseInTermin = false;
  bool FDoppelStdPosBeachten = false;
};

// The frames of a plan (owned by the list).
class TVELZeitrahmenliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELZeitrahmenliste, TVELDataList, u"TVELZeitrahmenliste", u"Zeitrahmenliste")
public:
  TVELZeitrahmen* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // The first frame whose code equals AKuerzel exactly (case-sensitive);
  // nil when none.
  TVELZeitrahmen* FindKuerzel(UStringView AKuerzel) const;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
