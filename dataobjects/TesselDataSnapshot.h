// Snapshot files: a storage together with its change log in a file beside
// the document's file, so a state can be put aside and taken up again.
#pragma once

#include "foundation/TesselGuid.h"
#include "foundation/TesselPersistent.h"
#include "foundation/TesselText.h"

namespace velora {

class TTesselDataStorage;

class TTesselDataSnapshot : public TTesselPersistent {
  VELORA_CLASS(TTesselDataSnapshot, TTesselPersistent)
public:
  // A new ID (a failure of the random source raises ETesselWin32Error); the
  // storage stays the caller's.
  explicit TTesselDataSnapshot(TTesselDataStorage& AStorage);

  const UString& Description() const noexcept { return FDescription; }
  void SetDescription(UString AValue) { FDescription = std::move(AValue); }
  const TGUID& ID() const noexcept { return FID; }
  TTesselDataStorage& Storage() const noexcept { return *FStorage; }
  // Empty when the storage has no FileName; else the storage's FileName, ".",
  // the braced upper-case ID and ".snapshot": every snapshot file sits next
  // to the document and carries its whole name.
  UString FileName() const;

  // Storage.SaveToSnapshot(*this), Storage.LoadFromSnapshot(*this).
  void SaveToFile();
  void LoadFromFile();
  // Deletes the file; a missing one is no error.
  void DeleteFile();

  // The snapshot's own persistent form: the ID, then the description. The
  // description is not part of the snapshot file.
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  UString FDescription;
  TGUID FID;
  TTesselDataStorage* FStorage;
};

} // namespace velora
