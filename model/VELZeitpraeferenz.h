// Time preferences and blocked times: when a plan object or an event should
// or must not be scheduled.
//
//   TVELAbstraktePraeferenz  a weekly window (weekdays and times of day) or a
//                            one-off span, with weight, track, type, colour
//                            category and team; never stored by itself
//   TVELZeitpraeferenz       "TimePreference"
//   TVELSperrung             "BlockedTime"
//
// Both live in owning lists (TVELZeitPraeferenzenliste, VELDataObjects.h): a
// plan object's, an event's and the plan's templates.
#pragma once

#include "model/VELDataObjects.h"

#include <cstdint>

namespace velora {

class TVELFarbSchluessel;
class TVELTeam;

VELORA_RESOURCESTRING(SVELZeitpraeferenzClassName, u"Zeitpr\u00E4ferenz");
VELORA_RESOURCESTRING(SVELSperrungClassName, u"Sperrung");

class TVELAbstraktePraeferenz : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELAbstraktePraeferenz, TVELBasisObject, u"TVELAbstraktePraeferenz",
                    u"TVELAbstraktePraeferenz")
public:
  const UString& Name() const noexcept { return FName; }
  void SetName(UStringView AValue);
  // The span of a one-off preference.
  TVELDateTime Start() const noexcept { return FStart; }
  void SetStart(TVELDateTime AValue);
  TVELDateTime Ende() const noexcept { return FEnde; }
  void SetEnde(TVELDateTime AValue);
  // The daily times and the weekdays of a weekly window.
  TVELTime TagesStart() const noexcept { return FTagesStart; }
  void SetTagesStart(TVELTime AValue);
  TVELTime TagesEnde() const noexcept { return FTagesEnde; }
  void SetTagesEnde(TVELTime AValue);
  // The weekdays as stored; an ordinal outside 0..7 reads as velNoDay.
  TVELDay Wochenstart() const noexcept;
  void SetWochenstart(TVELDay AValue);
  TVELDay Wochenende() const noexcept;
  void SetWochenende(TVELDay AValue);
  std::uint8_t WochenstartOrdinal() const noexcept { return FWochenstart; }
  std::uint8_t WochenendeOrdinal() const noexcept { return FWochenende; }
  float Wert() const noexcept { return FWert; }
  void SetWert(float AValue);
  std::int32_t Schiene() const noexcept { return FSchiene; }
  void SetSchiene(std::int32_t AValue);
  std::int32_t Typ() const noexcept { return FTyp; }
  void SetTyp(std::int32_t AValue);
  TVELFarbSchluessel* Kategorie() const noexcept { return FKategorie; }
  void SetKategorie(TVELFarbSchluessel* AValue);
  TVELTeam* Team() const noexcept { return FTeam; }
  void SetTeam(TVELTeam* AValue);
  // Weekly (true) or one-off.
  bool Reoccur() const noexcept { return FReoccur; }
  void SetReoccur(bool AValue);
  bool Ganztaegig() const noexcept { return FGanztaegig; }
  void SetGanztaegig(bool AValue);
  // Made by the program rather than by a user.
  bool SystemCreated() const noexcept { return FSystemCreated; }
  void SetSystemCreated(bool AValue);

  // From a preference: the data object's part, then every property through
  // its setter, in the order of the stored form.
  void Assign(const TTesselObject* AnObject) override;
  // "Name", "Start", "End", "WeekdaysStart", "WeekdaysEnd", "WeekStart",
  // "Weekend", "Value", "Focus", "Type" (required), "Category", "Group",
  // "Reoccur" (default true), "AllDay", "veloraCreated".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // The short text of the preference: "X" for type 1, "x" and the type above
  // 1, "_" and the absolute type for the types up to 0.
  UString PraeferenzText() const;

private:
  UString FName;
  TVELDateTime FStart = 0;
  TVELDateTime FEnde = 0;
  TVELTime FTagesStart = 0;
  TVELTime FTagesEnde = 0;
  std::uint8_t FWochenstart = 0;
  std::uint8_t FWochenende = 0;
  float FWert = 0;
  std::int32_t FSchiene = 0;
  std::int32_t FTyp = 1;
  TVELFarbSchluessel* FKategorie = nullptr;
  TVELTeam* FTeam = nullptr;
  bool FReoccur = true;
  bool FGanztaegig = false;
  bool FSystemCreated = false;
};

class TVELZeitpraeferenz : public TVELAbstraktePraeferenz {
  VELORA_DATA_CLASS(TVELZeitpraeferenz, TVELAbstraktePraeferenz, u"TimePreference",
                    SVELZeitpraeferenzClassName)
public:
  // "Zeitpräferenz: " and the short text.
  UString GetDisplayName() const override;
};

class TVELSperrung : public TVELAbstraktePraeferenz {
  VELORA_DATA_CLASS(TVELSperrung, TVELAbstraktePraeferenz, u"BlockedTime", SVELSperrungClassName)
public:
  // "Sperrung: " and the short text.
  UString GetDisplayName() const override;
};

} // namespace velora
