// Resources of a plan: bookable things such as a projector or a bus.
//
//   TVELRessource        a resource: barcode, category, feature, the room it
//                        stands in, its home room, its team and its return
//                        time, beside the plan object's values
//   TVELRessourcenliste  the plan's resources (owning), and the resources an
//                        event, a lesson or a calendar entry names (not owning)
//
// Events, lessons, calendar entries, changes and room equipment refer to a
// resource.
#pragma once

#include "model/VELDataObjects.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELTeam.h"

namespace velora {

VELORA_RESOURCESTRING(SVELRessourceClassName, u"Ressource");
VELORA_RESOURCESTRING(SVELRessourceDisplayName, u"Ressource \"%s\"");

class TVELZeitrahmen;

class TVELRessource : public TVELPlanobjekt {
  VELORA_DATA_CLASS(TVELRessource, TVELPlanobjekt, u"Resource", SVELRessourceClassName)
public:
  const UString& Barcode() const noexcept { return FBarcode; }
  void SetBarcode(UStringView AValue);
  TVELRessourcenkategorie* Kategorie() const noexcept { return FKategorie; }
  void SetKategorie(TVELRessourcenkategorie* AValue);
  TVELRessourcenmerkmal* Merkmal() const noexcept { return FMerkmal; }
  void SetMerkmal(TVELRessourcenmerkmal* AValue);
  // The room the resource stands in.
  TVELRaum* Raum() const noexcept { return FRaum; }
  void SetRaum(TVELRaum* AValue);
  float Ruecklaufzeit() const noexcept { return FRuecklaufzeit; }
  void SetRuecklaufzeit(float AValue);
  // The room the resource belongs in.
  TVELRaum* Stammraum() const noexcept { return FStammraum; }
  void SetStammraum(TVELRaum* AValue);
  TVELTeam* Team() const noexcept { return FTeam; }
  void SetTeam(TVELTeam* AValue);

  // From a resource: the TVELPlanobjekt part, then through the setters
  // Barcode, Kategorie, Merkmal, Stammraum, Raum, Ruecklaufzeit, Team.
  void Assign(const TTesselObject* AnObject) override;
  // "Ressource "<Barcode>"": the barcode, not the code.
  UString GetDisplayName() const override;
  // After the plan object's rows: "Barcode" (always), "ResourceCategory",
  // "ResourceFeature", "Room", "ReturnTime", "StandardRoom", "Group".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // ReleaseReferences, then the plan object's part.
  void FreeProperties() override;

private:
  // In a plan that is not being cleared, what the plan holds lets go of the
  // resource, each step a journaled edit: first what every master object
  // releases (ReleaseStammobjektReferences), then every equipment item of
  // the plan's rooms that names the resource gets nil.
  void ReleaseReferences();

  UString FBarcode;
  TVELRessourcenkategorie* FKategorie = nullptr;
  TVELRessourcenmerkmal* FMerkmal = nullptr;
  TVELRaum* FRaum = nullptr;
  float FRuecklaufzeit = 0;
  TVELRaum* FStammraum = nullptr;
  TVELTeam* FTeam = nullptr;
};

class TVELRessourcenliste : public TVELPlanobjektliste {
  VELORA_DATA_CLASS(TVELRessourcenliste, TVELPlanobjektliste, u"TVELRessourcenliste",
                    u"Ressourcenliste")
public:
  // Raises EInvalidCast for an item that is no resource.
  TVELRessource* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

  // For the release of a time frame: every resource of the list whose own
  // frame is AFrame gets nil through its setter (journaled), in index order.
  void ReleaseZeitrahmen(const TVELZeitrahmen* AFrame);
  // For the release of a room, a team, a category or a feature: on every
  // resource of the list, in index order, each of Kategorie, Merkmal, Raum,
  // Stammraum and Team that is AnObject gets nil through its setter.
  // Nothing for nil.
  void ReleaseReference(const TVELDataObject* AnObject);

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
