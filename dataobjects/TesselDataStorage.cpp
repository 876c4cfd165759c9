#include "dataobjects/TesselDataStorage.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataSaver.h"
#include "foundation/TesselSystemInfo.h"
#include "foundation/TesselTypes.h"
#include "foundation/TesselUtils.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace velora {

// --- Object registry --------------------------------------------------------------------------

TTesselDataObjectRegistry::TTesselDataObjectRegistry() = default;

void TTesselDataObjectRegistry::AddObject(TTesselDataAbstractObject* ADataObject) {
  if (ADataObject != nullptr) {
    // An existing entry stays.
    FObjectMap.Add(ADataObject->ID(), ADataObject, &ADataObject->DataClassType());
  }
}

bool TTesselDataObjectRegistry::AddObjectAs(TTesselDataAbstractObject* ADataObject,
                                            const TGUID& AnID) {
  return FObjectMap.Add(AnID, ADataObject, &ADataObject->DataClassType());
}

void TTesselDataObjectRegistry::RemoveObject(const TTesselDataAbstractObject* ADataObject) {
  // Only the object's own entry: a second object that shares its ID must not
  // take the first one's entry with it.
  if (ADataObject != nullptr) {
    FObjectMap.Remove(ADataObject->ID(), const_cast<TTesselDataAbstractObject*>(ADataObject));
  }
}

bool TTesselDataObjectRegistry::ContainsObject(const TTesselDataAbstractObject* ADataObject) const {
  return ADataObject != nullptr && FObjectMap.Get(ADataObject->ID()) != nullptr;
}

TTesselDataAbstractObject* TTesselDataObjectRegistry::GetObject(const TGUID& AnID) const {
  return FObjectMap.Get(AnID);
}

TTesselDataAbstractObject*
TTesselDataObjectRegistry::GetObject(const TGUID& AnID, const TTesselDataClass*& AClass) const {
  return FObjectMap.Get(AnID, AClass);
}

void TTesselDataObjectRegistry::Reserve(std::int32_t ACount) {
  if (ACount > 0) {
    FObjectMap.Reserve(FObjectMap.Size() + static_cast<std::size_t>(ACount));
  }
}

// --- Storage ----------------------------------------------------------------------------------

TTesselDataStorage::TTesselDataStorage(std::int32_t AReadersCount)
    : FChangeLog(std::make_unique<TTesselDataChangeLog>()),
      FObjectRegistry(std::make_unique<TTesselDataObjectRegistry>()),
      FReadWriteMutex(std::make_unique<TTesselReadWriteMutex>(AReadersCount)) {}

TTesselDataStorage::~TTesselDataStorage() {
  FreeCustody();
}

void TTesselDataStorage::AfterConstruction() {
  FFileName = GetDefaultFileName();
  inherited::AfterConstruction();
}

void TTesselDataStorage::BeforeDestruction() {
  StopBackgroundSaver();
  LockChangeTracking();
  IncludeState(TTesselDataStorageState::dssClearing);
  // The log is emptied at the end: the releases of a whole document are not
  // worth journaling first.
  TTesselDataChangeLogLock LogLock(*FChangeLog);
  try {
    inherited::BeforeDestruction();
  } catch (...) {
    FreeCustody();
    FChangeLog->Deactivate();
    throw;
  }
  FreeCustody();
  FChangeLog->Deactivate();
}

bool TTesselDataStorage::FileIsReadOnly() const noexcept {
  return FFileStream != nullptr && FFileStream->OpenMode() == TTesselFileOpenMode::fomOpenRead;
}

void TTesselDataStorage::Change() {
  if (IsChangeTrackingLocked()) {
    return;
  }
  SetChanged(TTesselDataLoadScope::Stamp());
  SetModified(true);
  ++FFileVersion;
}

void TTesselDataStorage::UnlockChangeTracking() noexcept {
  if (FChangeTrackingLockCount > 0) {
    --FChangeTrackingLockCount;
  }
}

void TTesselDataStorage::Clear() {
  IncludeState(TTesselDataStorageState::dssClearing);
  LockChangeTracking();
  // What goes with the document is not worth journaling, and the log stays
  // as the caller left it.
  TTesselDataChangeLogLock LogLock(*FChangeLog);
  try {
    ResetProperties();
    FreeCustody();
  } catch (...) {
    UnlockChangeTracking();
    ExcludeState(TTesselDataStorageState::dssClearing);
    throw;
  }
  UnlockChangeTracking();
  ExcludeState(TTesselDataStorageState::dssClearing);
}

void TTesselDataStorage::NewFile() {
  BeforeNewFile();
  CloseFile();
  Clear();
  FFileName.clear();
  TGUID NewID;
  if (const int Error = NewGuid(NewID); Error != 0) {
    throw ETesselWin32Error(static_cast<std::uint32_t>(Error));
  }
  SetID(NewID);
  SetModified(false);
  FChangeLog->Clear();
  AfterNewFile();
}

// --- Custody ----------------------------------------------------------------------------------

void TTesselDataStorage::Adopt(TTesselDataPtr<TTesselDataAbstractObject> AnObject) {
  if (AnObject == nullptr) {
    return;
  }
  if (!HoldsObject(AnObject.get())) { // one already held keeps its place
    if (!FFreeingCustody && FCustody.size() >= 64 && FCustody.size() >= 2 * FHeldCount) {
      PackCustody();
    }
    FCustody.push_back(AnObject.get());
    AnObject->FCustodySlot = static_cast<std::uint32_t>(FCustody.size() - 1);
    ++FHeldCount;
  }
  AnObject->SetOwner(this);
  AnObject.release();
}

TTesselDataPtr<TTesselDataAbstractObject>
TTesselDataStorage::Release(TTesselDataAbstractObject* AnObject) noexcept {
  if (!HoldsObject(AnObject)) {
    return nullptr;
  }
  DropHeld(AnObject);
  return TTesselDataPtr<TTesselDataAbstractObject>(AnObject);
}

bool TTesselDataStorage::HoldsObject(const TTesselDataAbstractObject* AnObject) const noexcept {
  return AnObject != nullptr && AnObject->FCustodySlot < FCustody.size() &&
         FCustody[AnObject->FCustodySlot] == AnObject;
}

void TTesselDataStorage::DropHeld(const TTesselDataAbstractObject* AnObject) noexcept {
  FCustody[AnObject->FCustodySlot] = nullptr;
  --FHeldCount;
  // The newest entries go at once, so a placeholder taken right after it
  // was made leaves no gap.
  while (!FFreeingCustody && !FCustody.empty() && FCustody.back() == nullptr) {
    FCustody.pop_back();
  }
}

void TTesselDataStorage::PackCustody() noexcept {
  std::size_t Next = 0;
  for (TTesselDataAbstractObject* Object : FCustody) {
    if (Object != nullptr) {
      Object->FCustodySlot = static_cast<std::uint32_t>(Next);
      FCustody[Next++] = Object;
    }
  }
  FCustody.resize(Next);
}

void TTesselDataStorage::ForgetObject(const TTesselDataAbstractObject* AnObject) noexcept {
  FObjectRegistry->RemoveObject(AnObject);
  if (HoldsObject(AnObject)) {
    DropHeld(AnObject);
  }
}

void TTesselDataStorage::FreeCustody() noexcept {
  // Newest first, so a placeholder outlives the objects held after it. Freeing
  // may hand further objects over; they come after those held before, in
  // rounds until none is left. The indexes stay where they are meanwhile.
  const bool Nested = FFreeingCustody;
  FFreeingCustody = true;
  std::size_t Begin = 0;
  while (FHeldCount > 0 && Begin < FCustody.size()) {
    const std::size_t End = FCustody.size();
    for (std::size_t I = End; I-- > Begin;) {
      if (TTesselDataAbstractObject* const Object = FCustody[I]) {
        DropHeld(Object);
        FreeDataObject(Object);
      }
    }
    Begin = End;
  }
  FFreeingCustody = Nested;
  if (!Nested) {
    PackCustody();
  }
}

// --- Lists made during a load -------------------------------------------------------------------

bool TTesselDataStorage::DefersRegistration(TTesselDataAbstractObject& AnObject) {
  if (FListDeferrals == 0 || !AnObject.Is<TTesselDataList>()) {
    return false;
  }
  auto& List = static_cast<TTesselDataList&>(AnObject);
  FWaitingLists.push_back(&List);
  List.FWaitingIn = this;
  List.FWaitingSlot = static_cast<std::uint32_t>(FWaitingLists.size() - 1);
  return true;
}

void TTesselDataStorage::DropWaitingList(TTesselDataList& AList) noexcept {
  FWaitingLists[AList.FWaitingSlot] = nullptr;
  AList.FWaitingIn = nullptr;
  // Lists mostly leave in the order they came: the newest entries go at once.
  while (!FWaitingLists.empty() && FWaitingLists.back() == nullptr) {
    FWaitingLists.pop_back();
  }
}

bool TTesselDataStorage::RegisterWaitingList(TTesselDataList& AList, const TGUID& AnID) {
  if (!FObjectRegistry->AddObjectAs(&AList, AnID)) {
    return false;
  }
  AList.AssignID(AnID);
  DropWaitingList(AList);
  return true;
}

void TTesselDataStorage::EndListRegistrationDeferral() noexcept {
  if (--FListDeferrals > 0) {
    return;
  }
  // Each under the ID it has now; one that was registered meanwhile (SetID)
  // keeps its entry.
  std::vector<TTesselDataList*> Waiting;
  Waiting.swap(FWaitingLists);
  for (TTesselDataList* List : Waiting) {
    if (List == nullptr) {
      continue;
    }
    List->FWaitingIn = nullptr;
    try {
      FObjectRegistry->AddObject(List);
    } catch (...) {
      ReportCleanupError("TTesselDataStorage");
    }
  }
}

// --- Locks ------------------------------------------------------------------------------------

void TTesselDataStorage::BeginRead() {
  FReadWriteMutex->BeginRead(INFINITE);
}

void TTesselDataStorage::EndRead() {
  FReadWriteMutex->EndRead();
}

void TTesselDataStorage::BeginWrite() {
  FReadWriteMutex->BeginWrite(INFINITE);
}

void TTesselDataStorage::EndWrite() {
  FReadWriteMutex->EndWrite();
}

// --- Memory snapshot --------------------------------------------------------------------------

void TTesselDataStorage::SaveToMemorySnapshot(TTesselDataMemorySnapshot& ASnapshot) {
  TTesselMemoryStream& Stream = ASnapshot.Stream();
  // A shorter image must not keep the tail of an earlier one.
  Stream.SetSize(0);
  Stream.SetPosition(0);
  SaveStorageToBinaryStream(*this, Stream);
  FChangeLog->SaveToStream(Stream);
  SetModified(false);
}

void TTesselDataStorage::LoadFromMemorySnapshot(TTesselDataMemorySnapshot& ASnapshot) {
  TTesselMemoryStream& Stream = ASnapshot.Stream();
  FChangeLog->Clear();
  Stream.SetPosition(0);
  LoadStorageFromBinaryStream(*this, Stream);
  FChangeLog->LoadFromStream(Stream);
  SetModified(false);
}

// --- Properties -------------------------------------------------------------------------------

void TTesselDataStorage::InitProperties() {
  inherited::InitProperties();
  FFileVersion = 0;
}

void TTesselDataStorage::ResetProperties() {
  inherited::ResetProperties();
  FFileVersion = 0;
}

void TTesselDataStorage::DefineDataProperties(TTesselDataProperties& AProperties) {
  inherited::DefineDataProperties(AProperties);
  AProperties.Int64(u"FileVersion", FFileVersion, 0);
}

} // namespace velora
