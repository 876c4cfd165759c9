// Resource requirements: so many resources of a category, or one named
// resource. Events hold a list of them; rooms hold their equipment, the same
// thing under another public name.
//
//   TVELRessourcenvorgabe  "SpecifiedResource"
//   TVELAusstattung        "equipment" (in lower case, as stored)
//
// Neither releases anything when freed. When a resource category is
// released, the requirements and equipment items of that category leave
// their lists (the key's business).
#pragma once

#include "model/VELDataObjects.h"

#include <cstdint>

namespace velora {

class TVELRessource;
class TVELRessourcenkategorie;

VELORA_RESOURCESTRING(SVELRessourcenvorgabeClassName, u"Ressourcenvorgabe");
VELORA_RESOURCESTRING(SVELAusstattungClassName, u"Ausstattung");
VELORA_RESOURCESTRING(SVELRessourcenvorgabeDisplayName, u"Ressourcenvorgabe \"%s\"");
VELORA_RESOURCESTRING(SVELAusstattungDisplayName, u"Ausstattung \"%s\"");
// In place of the code of a missing category or subject.
VELORA_RESOURCESTRING(SVELUnbenannt, u"Unbenannt");

class TVELRessourcenvorgabe : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELRessourcenvorgabe, TVELBasisObject, u"SpecifiedResource",
                    SVELRessourcenvorgabeClassName)
public:
  // How many resources are required.
  std::uint8_t Anzahl() const noexcept { return FAnzahl; }
  void SetAnzahl(std::uint8_t AValue);
  TVELRessourcenkategorie* Kategorie() const noexcept { return FKategorie; }
  void SetKategorie(TVELRessourcenkategorie* AValue);
  // A particular resource; nil for any of the category.
  TVELRessource* Ressource() const noexcept { return FRessource; }
  void SetRessource(TVELRessource* AValue);
  const UString& Bemerkung() const noexcept { return FBemerkung; }
  void SetBemerkung(UStringView AValue);

  // From a requirement or an equipment item: the TVELDataObject part, then
  // through the setters Kategorie, Anzahl, Ressource, Bemerkung.
  void Assign(const TTesselObject* AnObject) override;
  // "Ressourcenvorgabe "<category code>"", "Unbenannt" without a category.
  UString GetDisplayName() const override;
  // "Count" (always), "ResourceCategory", "Resource", "Comment" (unless empty).
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // The display text, "%s" standing for the category's code.
  virtual const TResString& DisplayNameText() const noexcept;

private:
  std::uint8_t FAnzahl = 0;
  TVELRessourcenkategorie* FKategorie = nullptr;
  TVELRessource* FRessource = nullptr;
  UString FBemerkung;
};

// Equipment of a room: a requirement stored under another name.
class TVELAusstattung : public TVELRessourcenvorgabe {
  VELORA_DATA_CLASS(TVELAusstattung, TVELRessourcenvorgabe, u"equipment", SVELAusstattungClassName)
protected:
  // "Ausstattung "<category code>"".
  const TResString& DisplayNameText() const noexcept override;
};

// The requirements of an event (owned by the list).
class TVELRessourcenvorgaben : public TVELDataList {
  VELORA_DATA_CLASS(TVELRessourcenvorgaben, TVELDataList, u"TVELRessourcenvorgaben",
                    u"Ressourcenvorgaben")
public:
  // Raises EInvalidCast for an item that is no requirement.
  TVELRessourcenvorgabe* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

// The equipment of a room (owned by the list).
class TVELAusstattungsliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELAusstattungsliste, TVELDataList, u"TVELAusstattungsliste",
                    u"Ausstattungsliste")
public:
  // Raises EInvalidCast for an item that is no equipment item.
  TVELAusstattung* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
