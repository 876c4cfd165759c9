// Rooms of a plan.
//
//   TVELRaum       a room: building, level, capacity, room type, an
//                  alternative room, its equipment, the groups it belongs to
//                  and the user account that belongs to it
//   TVELRaumliste  the plan's rooms (and the rooms of subjects and
//                  supervision areas); finds the room of a user account
//
// The room is the one master class whose stored form follows the data-format
// release of the file being read: "Level" came with 6.0.171, and before
// 6.0.168 a room named one group ("Group") where it now holds a list
// ("Groups"). The writer always writes the current form.
//
// Setters store a new value and call Change only when it differs; the list
// setters hand the given list to the own list's Assign.
#pragma once

#include "model/VELDataObjects.h"
#include "model/VELGebaeude.h"
#include "model/VELRessourcenvorgabe.h"
#include "model/VELSchluessel.h"
#include "model/VELTeam.h"

#include <cstdint>

namespace velora {

VELORA_RESOURCESTRING(SVELRaumClassName, u"Raum");
VELORA_RESOURCESTRING(SVELRaumDisplayName, u"Raum \"%s\"");

class TVELLehrer;

class TVELRaum : public TVELPlanobjekt {
  VELORA_DATA_CLASS(TVELRaum, TVELPlanobjekt, u"Room", SVELRaumClassName)
public:
  const UString& Barcode() const noexcept { return FBarcode; }
  void SetBarcode(UStringView AValue);
  // The groups the room belongs to (not owned by the list).
  TVELTeamsliste& Teams() const noexcept { return *FTeams; }
  void SetTeams(const TTesselDataList& AList);
  TVELGebaeude* Gebaeude() const noexcept { return FGebaeude; }
  void SetGebaeude(TVELGebaeude* AValue);
  // The room's level.
  const UString& Ebene() const noexcept { return FEbene; }
  void SetEbene(UStringView AValue);
  std::int32_t Kapazitaet() const noexcept { return FKapazitaet; }
  void SetKapazitaet(std::int32_t AValue);
  // The teacher whose room it is.
  TVELLehrer* Lehrer() const noexcept { return FLehrer; }
  void SetLehrer(TVELLehrer* AValue);
  TVELRaumtyp* Raumtyp() const noexcept { return FRaumtyp; }
  void SetRaumtyp(TVELRaumtyp* AValue);
  // The room to use instead.
  TVELRaum* Alternative() const noexcept { return FAlternative; }
  void SetAlternative(TVELRaum* AValue);
  // No alternative room may be used.
  bool Zwingend() const noexcept { return FZwingend; }
  void SetZwingend(bool AValue);
  std::int32_t Gewichtung() const noexcept { return FGewichtung; }
  void SetGewichtung(std::int32_t AValue);
  // The room's equipment (owned by the list).
  TVELAusstattungsliste& Ausstattungen() const noexcept { return *FAusstattungen; }
  void SetAusstattungen(const TTesselDataList& AList);
  // The user account that belongs to the room.
  const UString& UserName() const noexcept { return FUserName; }
  void SetUserName(UStringView AValue);

  // From a room: the TVELPlanobjekt part, then through the setters
  // Ausstattungen, Barcode, Ebene, Teams, Gebaeude, Kapazitaet, Lehrer,
  // Raumtyp, Alternative, Gewichtung, Zwingend, UserName.
  void Assign(const TTesselObject* AnObject) override;
  // "Raum "<Kuerzel>"".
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
  // The one group of a form before 6.0.168, appended to Teams.
  static void ReadOldGroup(TVELRaum& Self, TTesselDataProperties& P,
                           const TVELStoredRow<TVELRaum>& Row);

  UString FBarcode;
  TTesselDataPtr<TVELTeamsliste> FTeams;
  TVELGebaeude* FGebaeude = nullptr;
  UString FEbene;
  std::int32_t FKapazitaet = 0;
  TVELLehrer* FLehrer = nullptr;
  TVELRaumtyp* FRaumtyp = nullptr;
  TVELRaum* FAlternative = nullptr;
  bool FZwingend = false;
  std::int32_t FGewichtung = 0;
  TTesselDataPtr<TVELAusstattungsliste> FAusstattungen;
  UString FUserName;
};

class TVELRaumliste : public TVELPlanobjektliste {
  VELORA_DATA_CLASS(TVELRaumliste, TVELPlanobjektliste, u"TVELRaumliste", u"Raumliste")
public:
  // Raises EInvalidCast for an item that is no room.
  TVELRaum* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // The first room other than ExcludeObject whose UserName equals AUserName,
  // exactly or, without CaseSensitive, folding A-Z only (blanks count). An
  // empty name finds nothing: rooms without an account are not one account.
  TVELRaum* FindUser(UStringView AUserName, bool CaseSensitive,
                     const TVELRaum* ExcludeObject) const;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
