// Blocks: the plan-wide records of sets of parallel courses.
//
//   TVELBlock      "Block": the block id (Name) that the block's events carry
//                  in BlockID, with band, level, lesson-count limits and two
//                  flags
//   TVELBlockliste the plan's blocks (owned); finds a block by its id
//
// Events refer to their block record through Block as well; freeing a block
// clears that reference of every event of the plan (their BlockID stays).
#pragma once

#include "model/VELDataObjects.h"

#include <cstdint>

namespace velora {

class TVELKlasse;
class TVELUnterrichtsart;

VELORA_RESOURCESTRING(SVELBlockClassName, u"Block");
VELORA_RESOURCESTRING(SVELBlocklisteName, u"Liste der Bl\u00F6cke");

class TVELBlock : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELBlock, TVELBasisObject, u"Block", SVELBlockClassName)
public:
  // The lowest and highest level a block takes (the class levels).
  static constexpr std::int32_t MinStufe = -1;
  static constexpr std::int32_t MaxStufe = 13;

  // The block id.
  const UString& Name() const noexcept { return FName; }
  void SetName(UStringView AValue);
  std::int32_t Band() const noexcept { return FBand; }
  void SetBand(std::int32_t AValue);
  // The level (grade); a level outside MinStufe..MaxStufe is refused
  // (EArgumentOutOfRangeException).
  std::int32_t Stufe() const noexcept { return FStufe; }
  void SetStufe(std::int32_t AValue);
  std::int32_t MaxStdAnzahl() const noexcept { return FMaxStdAnzahl; }
  void SetMaxStdAnzahl(std::int32_t AValue);
  std::int32_t MinStdAnzahl() const noexcept { return FMinStdAnzahl; }
  void SetMinStdAnzahl(std::int32_t AValue);
  std::int32_t Intern() const noexcept { return FIntern; }
  void SetIntern(std::int32_t AValue);
  bool Ignore() const noexcept { return FIgnore; }
  void SetIgnore(bool AValue);
  // The course type; read from old files only, for the plan's migration.
  TVELUnterrichtsart* Art() const noexcept { return FArt; }
  void SetArt(TVELUnterrichtsart* AValue);
  // The block's class; read from old files only, for the plan's migration.
  TVELKlasse* Klasse() const noexcept { return FKlasse; }
  void SetKlasse(TVELKlasse* AValue);

  // From a block: the data object's part, then through the setters Band,
  // Ignore, Intern, Stufe, MaxStdAnzahl, MinStdAnzahl, Name.
  void Assign(const TTesselObject* AnObject) override;
  // "Block".
  UString GetDisplayName() const override;
  // Written: "Band" (always), "Level", "MaxLessonsCount", "MinHoursCount",
  // "Name", "Internal", "Ignore"; read after "Band", from forms older than
  // 6.0.135 only, "Class" and "LessonType".
  void DefineDataProperties(TTesselDataProperties& P) override;

protected:
  void InitProperties() override;
  // Outside a plan being cleared, every event of the plan whose Block is
  // this one gets nil.
  void FreeProperties() override;

private:
  UString FName;
  std::int32_t FBand = 0;
  std::int32_t FStufe = 0;
  std::int32_t FMaxStdAnzahl = 0;
  std::int32_t FMinStdAnzahl = 0;
  std::int32_t FIntern = 0;
  bool FIgnore = false;
  TVELUnterrichtsart* FArt = nullptr;
  TVELKlasse* FKlasse = nullptr;
};

class TVELBlockliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELBlockliste, TVELDataList, u"TVELBlockliste", SVELBlocklisteName)
public:
  // Raises EInvalidCast for an item that is no block.
  TVELBlock* GetItem(std::int32_t Index) const override;
  const TTesselDataClass& ItemDataClass() const noexcept override;
  // The first block whose Name is exactly ABlockID; nil when none.
  TVELBlock* FindBlock(UStringView ABlockID) const;

protected:
  UString GetListDisplayName() const override;
};

} // namespace velora
