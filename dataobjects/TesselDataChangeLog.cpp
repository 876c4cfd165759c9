#include "dataobjects/TesselDataChangeLog.h"

#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselExceptions.h"

namespace velora {

VELORA_IMPLEMENT_CLASS(TTesselDataOperationList, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TTesselDataChangeLog, TTesselPersistent)

// --- Operation list ---------------------------------------------------------------------------

void TTesselDataOperationList::Add(std::unique_ptr<TTesselDataOperation> AnItem) {
  FItems.Add(AnItem.get());
  AnItem.release();
}

void TTesselDataOperationList::Clear() {
  FItems.Clear(true);
}

void TTesselDataOperationList::Delete(std::int32_t Index) {
  FItems.Delete(Index, true);
}

TTesselDataOperation* TTesselDataOperationList::GetItem(std::int32_t Index) const {
  return static_cast<TTesselDataOperation*>(FItems.GetItem(Index));
}

// --- Change log -------------------------------------------------------------------------------

TTesselDataChangeLog::TTesselDataChangeLog()
    : FOperations(std::make_unique<TTesselDataOperationList>()) {}

TTesselDataChangeLog::TTesselDataChangeLog(UString AnUserName) : TTesselDataChangeLog() {
  FUserName = std::move(AnUserName);
}

TTesselDataChangeLog::~TTesselDataChangeLog() = default;

void TTesselDataChangeLog::Deactivate() {
  if (FActive) {
    Clear();
    FActive = false;
  }
}

void TTesselDataChangeLog::Unlock() noexcept {
  if (FLockCount > 0) {
    --FLockCount;
  }
}

void TTesselDataChangeLog::SetUserName(UStringView AValue) {
  if (FUserName != AValue) {
    FUserName = UString(AValue);
  }
}

void TTesselDataChangeLog::Clear() {
  FOperations->Clear();
  FOverfilled = false;
}

void TTesselDataChangeLog::RemoveLast() {
  if (FOperations->Count() > 0) {
    FOperations->Delete(FOperations->Count() - 1);
  }
}

// Journaling arrives with the operations.
void TTesselDataChangeLog::AddCreation(TTesselDataObject& /*AnObject*/) {}
void TTesselDataChangeLog::AddModification(TTesselDataObject& /*AnObject*/) {}
void TTesselDataChangeLog::AddRelease(TTesselDataObject& /*AnObject*/) {}
void TTesselDataChangeLog::AddInsertion(TTesselDataList& /*AList*/, TTesselDataObject& /*AnObject*/,
                                        std::int32_t /*AListIndex*/) {}
void TTesselDataChangeLog::AddDeletion(TTesselDataList& /*AList*/,
                                       TTesselDataObject& /*AnObject*/) {}
void TTesselDataChangeLog::AddMove(TTesselDataList& /*AList*/, TTesselDataObject& /*AnObject*/,
                                   std::int32_t /*AListIndex*/) {}
void TTesselDataChangeLog::AddClearance(TTesselDataList& /*AList*/) {}

void TTesselDataChangeLog::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteBoolean(FOverfilled);
  if (FOverfilled) {
    return;
  }
  AWriter.WriteLongInt(FOperations->Count());
  for (std::int32_t I = 0; I < FOperations->Count(); ++I) {
    const TTesselDataOperation* Operation = FOperations->GetItem(I);
    AWriter.WriteByte(static_cast<std::uint8_t>(Operation->Kind()));
    Operation->WriteProperties(AWriter);
  }
}

void TTesselDataChangeLog::ReadProperties(TTesselObjectReader& AReader) {
  FOverfilled = AReader.ReadBoolean();
  if (FOverfilled) {
    return;
  }
  const std::int32_t N = AReader.ReadLongInt();
  if (N > 0) {
    // Reading operations arrives with the operations.
    throw ENotSupportedException(SNotSupported);
  }
}

// --- Memory snapshot --------------------------------------------------------------------------

TTesselDataMemorySnapshot::TTesselDataMemorySnapshot(TTesselDataStorage& AStorage)
    : FStorage(&AStorage), FStream(std::make_unique<TTesselMemoryStream>()) {}

TTesselDataMemorySnapshot::~TTesselDataMemorySnapshot() = default;

void TTesselDataMemorySnapshot::Request() {
  FStorage->SaveToMemorySnapshot(*this);
}

void TTesselDataMemorySnapshot::Rollback() {
  FStorage->LoadFromMemorySnapshot(*this);
}

} // namespace velora
