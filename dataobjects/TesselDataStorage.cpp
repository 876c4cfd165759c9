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
  if (ADataObject != nullptr && FindStaged(ADataObject->ID()) == nullptr) {
    // An existing entry stays.
    FObjectMap.Add(ADataObject->ID(), ADataObject, &ADataObject->DataClassType());
  }
}

void TTesselDataObjectRegistry::AddObjects(TBatch& ABatch) {
  if (FStagedCount != 0) {
    // An existing entry stays, a staged one too.
    std::erase_if(ABatch, [this](const TBatch::value_type& AnEntry) {
      return FindStaged(AnEntry.Key) != nullptr;
    });
  }
  FObjectMap.AddBatch(ABatch);
}

bool TTesselDataObjectRegistry::AddObjectAs(TTesselDataAbstractObject* ADataObject,
                                            const TGUID& AnID) {
  return FindStaged(AnID) == nullptr &&
         FObjectMap.Add(AnID, ADataObject, &ADataObject->DataClassType());
}

void TTesselDataObjectRegistry::RemoveObject(const TTesselDataAbstractObject* ADataObject) {
  // Only the object's own entry: a second object that shares its ID must not
  // take the first one's entry with it.
  if (ADataObject == nullptr) {
    return;
  }
  if (const TStagedEntry* const Staged = FindStaged(ADataObject->ID());
      Staged != nullptr && Staged->Object == ADataObject) {
    UnstageAt(static_cast<std::size_t>(
        (static_cast<std::size_t>(Staged - FStaged.data()) + StageSize - FStagedFirst) %
        StageSize));
    return;
  }
  FObjectMap.Remove(ADataObject->ID(), const_cast<TTesselDataAbstractObject*>(ADataObject));
}

bool TTesselDataObjectRegistry::ContainsObject(const TTesselDataAbstractObject* ADataObject) const {
  return ADataObject != nullptr && GetObject(ADataObject->ID()) != nullptr;
}

TTesselDataAbstractObject* TTesselDataObjectRegistry::GetObject(const TGUID& AnID) const {
  if (TTesselDataAbstractObject* const Found = FObjectMap.Get(AnID)) {
    return Found;
  }
  const TStagedEntry* const Staged = FindStaged(AnID);
  return Staged != nullptr ? Staged->Object : nullptr;
}

TTesselDataAbstractObject*
TTesselDataObjectRegistry::GetObject(const TGUID& AnID, const TTesselDataClass*& AClass) const {
  if (TTesselDataAbstractObject* const Found = FObjectMap.Get(AnID, AClass)) {
    return Found;
  }
  const TStagedEntry* const Staged = FindStaged(AnID);
  if (Staged == nullptr) {
    return nullptr;
  }
  AClass = Staged->Class;
  return Staged->Object;
}

void TTesselDataObjectRegistry::Reserve(std::int32_t ACount) {
  if (ACount > 0) {
    FObjectMap.Reserve(FObjectMap.Size() + FStagedCount + static_cast<std::size_t>(ACount));
  }
}

std::int32_t TTesselDataObjectRegistry::Count() const noexcept {
  return static_cast<std::int32_t>(FObjectMap.Size() + FStagedCount);
}

bool TTesselDataObjectRegistry::IsStagedObject(
    const TTesselDataAbstractObject* AnObject) const noexcept {
  for (std::size_t I = 0; I < FStagedCount; ++I) {
    if (FStaged[(FStagedFirst + I) % StageSize].Object == AnObject) {
      return true;
    }
  }
  return false;
}

void TTesselDataObjectRegistry::Stage(TTesselDataAbstractObject* ADataObject, const TGUID& AnID,
                                      const TGUID& AFormer, bool IsFormerPending) {
  FObjectMap.Prefetch(AnID);
  FStaged[(FStagedFirst + FStagedCount) % StageSize] =
      TStagedEntry{AnID, ADataObject, &ADataObject->DataClassType(), AFormer, IsFormerPending};
  ++FStagedCount;
  FStagedBits |= StageBit(AnID);
}

bool TTesselDataObjectRegistry::CommitOldest() {
  const TStagedEntry& Entry = FStaged[FStagedFirst];
  // Out of the stage first, so the map's own look-up decides; a map that
  // fails to grow leaves it staged.
  const TStagedEntry Taken = Entry;
  DropOldest();
  try {
    return FObjectMap.Add(Taken.ID, Taken.Object, Taken.Class);
  } catch (...) {
    FStagedFirst = (FStagedFirst + StageSize - 1) % StageSize;
    FStaged[FStagedFirst] = Taken;
    ++FStagedCount;
    MarkStaged();
    throw;
  }
}

void TTesselDataObjectRegistry::DropOldest() noexcept {
  FStagedFirst = (FStagedFirst + 1) % StageSize;
  --FStagedCount;
  MarkStaged();
}

const TTesselDataObjectRegistry::TStagedEntry*
TTesselDataObjectRegistry::FindStagedSlow(const TGUID& AnID) const noexcept {
  for (std::size_t I = 0; I < FStagedCount; ++I) {
    const TStagedEntry& Entry = FStaged[(FStagedFirst + I) % StageSize];
    if (TTesselGuidHash::Same(Entry.ID, AnID)) {
      return &Entry;
    }
  }
  return nullptr;
}

void TTesselDataObjectRegistry::Unstage(const TTesselDataAbstractObject* AnObject) noexcept {
  for (std::size_t I = 0; I < FStagedCount; ++I) {
    if (FStaged[(FStagedFirst + I) % StageSize].Object == AnObject) {
      UnstageAt(I);
      return;
    }
  }
}

void TTesselDataObjectRegistry::UnstageAt(std::size_t AnIndex) noexcept {
  // The younger ones move up by one, keeping their order.
  for (std::size_t I = AnIndex; I + 1 < FStagedCount; ++I) {
    FStaged[(FStagedFirst + I) % StageSize] = FStaged[(FStagedFirst + I + 1) % StageSize];
  }
  --FStagedCount;
  MarkStaged();
}

void TTesselDataObjectRegistry::MarkStaged() noexcept {
  FStagedBits = 0;
  for (std::size_t I = 0; I < FStagedCount; ++I) {
    FStagedBits |= StageBit(FStaged[(FStagedFirst + I) % StageSize].ID);
  }
}

// --- Storage ----------------------------------------------------------------------------------

namespace {

std::uint64_t NextStorageInstance() noexcept {
  static std::atomic<std::uint64_t> Last{0};
  return Last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

TTesselDataStorage::TTesselDataStorage(std::int32_t AReadersCount)
    : FChangeLog(std::make_unique<TTesselDataChangeLog>()), FInstance(NextStorageInstance()),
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
  NoteContentChange();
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
  NoteContentChange();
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
  SetID(CreateNewGuid());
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
  // A list whose ID is yet to be drawn was never registered under one.
  if (!AnObject->FIDPending) {
    FObjectRegistry->RemoveObject(AnObject);
  }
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
  if (FListDeferrals == 0 || !AnObject.FIsDataList) {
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
  if (FObjectRegistry->StagedCount() != 0) {
    FObjectRegistry->Unstage(&AList);
  }
  // Lists mostly leave in the order they came: the newest entries go at once.
  while (!FWaitingLists.empty() && FWaitingLists.back() == nullptr) {
    FWaitingLists.pop_back();
  }
}

bool TTesselDataStorage::RegisterWaitingList(TTesselDataList& AList, const TGUID& AnID) {
  TTesselDataObjectRegistry& Registry = *FObjectRegistry;
  if (Registry.StagedCount() != 0 && (Registry.IsStaged(AnID) || Registry.IsStagedObject(&AList))) {
    // The registrations staged before decide first, in their order.
    SettleWaitingLists();
    if (AList.FWaitingIn == nullptr) {
      // Registered meanwhile: it takes the ID as a registered list does.
      if (Registry.GetObject(AnID) != nullptr) {
        return false;
      }
      AList.SetID(AnID);
      return true;
    }
    if (!Registry.AddObjectAs(&AList, AnID)) {
      return false;
    }
    AList.AssignID(AnID);
    DropWaitingList(AList);
    return true;
  }
  if (Registry.StageFull()) {
    CommitOldestWaitingListOrRaise();
  }
  // The former ID as it is: one yet to be drawn is drawn only if the list
  // takes it back and someone asks for it.
  bool FormerPending = false;
  const TGUID& Former = AList.HeldID(FormerPending);
  Registry.Stage(&AList, AnID, Former, FormerPending);
  AList.AssignID(AnID);
  return true;
}

bool TTesselDataStorage::CommitOldestWaitingList() {
  TTesselDataObjectRegistry& Registry = *FObjectRegistry;
  const TTesselDataObjectRegistry::TStagedEntry Entry = Registry.OldestStaged();
  auto& List = static_cast<TTesselDataList&>(*Entry.Object);
  if (Registry.CommitOldest()) {
    DropWaitingList(List);
    return true;
  }
  List.PutBackID(Entry.Former, Entry.FormerPending);
  return false;
}

void TTesselDataStorage::CommitOldestWaitingListOrRaise() {
  TTesselDataObjectRegistry& Registry = *FObjectRegistry;
  const TGUID ID = Registry.OldestStaged().ID;
  if (CommitOldestWaitingList()) {
    return;
  }
  // The read would have stopped at that list: the later ones are as if they
  // had not been read.
  while (Registry.StagedCount() != 0) {
    const TTesselDataObjectRegistry::TStagedEntry& Later = Registry.OldestStaged();
    Later.Object->PutBackID(Later.Former, Later.FormerPending);
    Registry.DropOldest();
  }
  throw ETesselDataObjectReaderError(SDataListIDTaken, {GUIDToString(ID)});
}

void TTesselDataStorage::SettleStagedLists() {
  while (FObjectRegistry->StagedCount() != 0) {
    CommitOldestWaitingListOrRaise();
  }
}

void TTesselDataStorage::EndListRegistrationDeferral() noexcept {
  if (--FListDeferrals > 0) {
    return;
  }
  // What is still staged goes in first (a list whose ID was taken waits with
  // its former one).
  while (FObjectRegistry->StagedCount() != 0) {
    try {
      CommitOldestWaitingList();
    } catch (...) {
      ReportCleanupError("TTesselDataStorage");
      FObjectRegistry->DropOldest();
    }
  }
  // Each under the ID it has now; one that was registered meanwhile (SetID)
  // keeps its entry.
  std::vector<TTesselDataList*> Waiting;
  Waiting.swap(FWaitingLists);
  // The vector keeps the places of lists registered meanwhile (nil).
  const auto Count = static_cast<std::int32_t>(std::count_if(
      Waiting.begin(), Waiting.end(), [](const TTesselDataList* L) { return L != nullptr; }));
  // The lists' IDs are random, so their entries lie anywhere in a table of
  // the whole document: they go in as a batch, in the order of the table's
  // memory, taken from the lists in the order the lists were made.
  TTesselDataObjectRegistry::TBatch Batch;
  try {
    Batch.reserve(static_cast<std::size_t>(Count));
    // Each list is a cache miss of its own (they lie among the objects): they
    // are fetched a few lists ahead.
    constexpr std::size_t Lead = 16;
    for (std::size_t I = 0; I < Waiting.size(); ++I) {
      if (I + Lead < Waiting.size() && Waiting[I + Lead] != nullptr) {
        __builtin_prefetch(Waiting[I + Lead], 1);
        __builtin_prefetch(&Waiting[I + Lead]->FWaitingIn, 1);
      }
      TTesselDataList* const List = Waiting[I];
      if (List != nullptr) {
        List->FWaitingIn = nullptr;
        Batch.push_back({List->ID(), List, &List->DataClassType()});
      }
    }
    FObjectRegistry->AddObjects(Batch);
    return;
  } catch (...) {
    // No room for the batch: one by one (an entry made already stays), each
    // growing the table as it needs, or reporting.
  }
  for (TTesselDataList* const List : Waiting) {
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
  SaveStorageToBinaryStream(*this, Stream, TTesselDataBinaryForm::bfImage);
  FChangeLog->SaveToStream(Stream);
  SetModified(false);
}

void TTesselDataStorage::LoadFromMemorySnapshot(TTesselDataMemorySnapshot& ASnapshot) {
  TTesselMemoryStream& Stream = ASnapshot.Stream();
  FChangeLog->Clear();
  Stream.SetPosition(0);
  LoadStorageFromBinaryStream(*this, Stream, TTesselDataObjectReaderMode::dormSubstitute,
                              TTesselDataReadAhead::raExact, TTesselDataBinaryForm::bfImage);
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
