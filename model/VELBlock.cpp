/*
 * Keeps the plan's block records and looks them up by id. Edits pass through setters built on
 * VELSetText and VELSetValue, while reading fills the fields directly from a table of rows, so a
 * level from a file is not held to the range that SetStufe enforces. A block points to its class
 * and course type without owning them, and events point back to the block. Freeing a block and
 * ReleaseBlockKlasse therefore clear such pointers before their targets go.
 */
#include "model/VELBlock.h"

#include "model/VELKlasse.h"
#include "model/VELPlan.h"
#include "model/VELRelease.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"

namespace velora {

void TVELBlock::SetName(UStringView AValue) {
  VELSetText(*this, FName, AValue);
}

void TVELBlock::SetBand(std::int32_t AValue) {
  VELSetValue(*this, FBand, AValue);
}

void TVELBlock::SetStufe(std::int32_t AValue) {
  // Both bounds are allowed: -1 and 13 pass, -2 and 14 raise. The test comes before the store, so
  // a refused level leaves the old one in place.
  if (AValue < MinStufe || AValue > MaxStufe) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  VELSetValue(*this, FStufe, AValue);
}

void TVELBlock::SetMaxStdAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMaxStdAnzahl, AValue);
}

void TVELBlock::SetMinStdAnzahl(std::int32_t AValue) {
  VELSetValue(*this, FMinStdAnzahl, AValue);
}

void TVELBlock::SetIntern(std::int32_t AValue) {
  VELSetValue(*this, FIntern, AValue);
}

void TVELBlock::SetIgnore(bool AValue) {
  VELSetValue(*this, FIgnore, AValue);
}

void TVELBlock::SetArt(TVELUnterrichtsart* AValue) {
  VELSetValue(*this, FArt, AValue);
}

void TVELBlock::SetKlasse(TVELKlasse* AValue) {
  VELSetValue(*this, FKlasse, AValue);
}

void TVELBlock::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELBlock>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* const Source = static_cast<const TVELBlock*>(AnObject);
  SetBand(Source->FBand);
  SetIgnore(Source->FIgnore);
  SetIntern(Source->FIntern);
  // The source's level as it is (a file may carry any).
  VELSetValue(*this, FStufe, Source->FStufe);
  SetMaxStdAnzahl(Source->FMaxStdAnzahl);
  SetMinStdAnzahl(Source->FMinStdAnzahl);
  SetName(Source->FName);
}

UString TVELBlock::GetDisplayName() const {
  return LoadResString(SVELBlockClassName);
}

void TVELBlock::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELBlock>;
  constexpr TVELReleaseGate Old = TVELReleaseGate::Before(u"6.0.135");
  // The binary form is positional, so the order of these rows belongs to the file format. A new
  // row in the middle would shift what follows it.
  static constexpr TVELStoredRow<TVELBlock> Rows[] = {
      R::LongInt<&TVELBlock::FBand>(u"Band", TVELStoredMode::smAlways),
      // Older forms named the block's class and course type; the plan's
      // migration turns them into levels and bands.
      R::DataObjectRef<&TVELBlock::FKlasse>(u"Class", Old),
      R::DataObjectRef<&TVELBlock::FArt>(u"LessonType", Old),
      R::LongInt<&TVELBlock::FStufe>(u"Level"),
      R::LongInt<&TVELBlock::FMaxStdAnzahl>(u"MaxLessonsCount"),
      R::LongInt<&TVELBlock::FMinStdAnzahl>(u"MinHoursCount"),
      R::String<&TVELBlock::FName>(u"Name"),
      R::LongInt<&TVELBlock::FIntern>(u"Internal"),
      R::Boolean<&TVELBlock::FIgnore>(u"Ignore"),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELBlock::InitProperties() {
  inherited::InitProperties();
  FIgnore = false;
  FIntern = FBand = FStufe = FMaxStdAnzahl = FMinStdAnzahl = 0;
  FArt = nullptr;
  FKlasse = nullptr;
  FName.clear();
}

void TVELBlock::FreeProperties() {
  // The block's events leave it. Inside a list operation's body nothing is
  // journaled: during play-back this release runs on each side.
  if (TVELPlan* const OwnPlan = ReleasingPlan(*this)) {
    TVELVeranstaltungsliste& Events = OwnPlan->Veranstaltungen();
    for (std::int32_t I = 0; I < Events.Count(); ++I) {
      // Compares the object, not the id: events of another block that has the same Name keep their
      // reference.
      if (Events.GetVeranstaltung(I)->Block() == this) {
        Events.GetVeranstaltung(I)->SetBlock(nullptr);
      }
    }
  }
  // Only the pointers are dropped; the class and the course type belong to others.
  FArt = nullptr;
  FKlasse = nullptr;
  inherited::FreeProperties();
}

TVELBlock* TVELBlockliste::GetItem(std::int32_t Index) const {
  return VELCheckedItem<TVELBlock>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TVELBlockliste::ItemDataClass() const noexcept {
  return TVELBlock::StaticDataClass();
}

// The comparison is exact, including case. With duplicate ids the first block in list order wins,
// and an empty id finds the first block that has no name.
TVELBlock* TVELBlockliste::FindBlock(UStringView ABlockID) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    TVELBlock* const Block = GetItem(I);
    if (Block->Name() == ABlockID) {
      return Block;
    }
  }
  return nullptr;
}

UString TVELBlockliste::GetListDisplayName() const {
  return LoadResString(SVELBlocklisteName);
}

void ReleaseBlockKlasse(TVELBlockliste& ABlocks, const TVELKlasse* AClass) {
  // Without this test a null class would match each block that has none. Matching blocks are
  // cleared through the setter, so the edit is handled like any other.
  if (AClass == nullptr) {
    return;
  }
  for (std::int32_t I = 0; I < ABlocks.Count(); ++I) {
    if (ABlocks.GetItem(I)->Klasse() == AClass) {
      ABlocks.GetItem(I)->SetKlasse(nullptr);
    }
  }
}

} // namespace velora
