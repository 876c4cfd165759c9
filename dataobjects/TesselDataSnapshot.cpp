/*
 * Names a storage's snapshot files by GUID and leaves reading and writing their contents to the
 * storage, which gets this object passed in.
 */
#include "dataobjects/TesselDataSnapshot.h"

#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselUtils.h"

namespace velora {

VELORA_IMPLEMENT_CLASS(TTesselDataSnapshot, TTesselPersistent)

TTesselDataSnapshot::TTesselDataSnapshot(TTesselDataStorage& AStorage)
    : FID(CreateNewGuid()), FStorage(&AStorage) {}

// Built anew on each call, so after the storage's FileName changes, loading and deleting look
// beside the new name, not where an earlier save went.
UString TTesselDataSnapshot::FileName() const {
  const UString& DocumentName = FStorage->FileName();
  if (DocumentName.empty()) {
    return UString();
  }
  return DocumentName + u"." + Format(u"%s.snapshot", {GUIDToString(FID)});
}

void TTesselDataSnapshot::SaveToFile() {
  FStorage->SaveToSnapshot(*this);
}

void TTesselDataSnapshot::LoadFromFile() {
  FStorage->LoadFromSnapshot(*this);
}

void TTesselDataSnapshot::DeleteFile() {
  const UString Name = FileName();
  if (!Name.empty()) {
    TTesselFileSystem::DeleteFile(Name, true, 0);
  }
}

void TTesselDataSnapshot::ReadProperties(TTesselObjectReader& AReader) {
  // Replaces the constructor's random ID, so FileName leads to the file saved under the stored
  // one; the order must match WriteProperties.
  FID = AReader.ReadGuid();
  FDescription = AReader.ReadString();
}

void TTesselDataSnapshot::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteGuid(FID);
  AWriter.WriteString(FDescription);
}

} // namespace velora
