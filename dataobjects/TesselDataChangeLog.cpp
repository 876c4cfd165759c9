#include "dataobjects/TesselDataChangeLog.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselClassReg.h"
#include "foundation/TesselExceptions.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselZLib.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace velora {

VELORA_IMPLEMENT_CLASS(TTesselDataOperation, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TTesselDataCreation, TTesselDataOperation)
VELORA_IMPLEMENT_CLASS(TTesselDataModification, TTesselDataOperation)
VELORA_IMPLEMENT_CLASS(TTesselDataRelease, TTesselDataOperation)
VELORA_IMPLEMENT_CLASS(TTesselDataListOperation, TTesselDataOperation)
VELORA_IMPLEMENT_CLASS(TTesselDataInsertion, TTesselDataListOperation)
VELORA_IMPLEMENT_CLASS(TTesselDataDeletion, TTesselDataListOperation)
VELORA_IMPLEMENT_CLASS(TTesselDataClearance, TTesselDataListOperation)
VELORA_IMPLEMENT_CLASS(TTesselDataMove, TTesselDataListOperation)
VELORA_IMPLEMENT_CLASS(TTesselDataOperationList, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TTesselDataChangeLog, TTesselPersistent)

namespace {

using TConflict = TTesselDataConflictType;
using TKind = TTesselDataOperationKind;

// The smallest operation of the persistent form, a release or a clearance:
// kind, UserName (empty), GUID, display name (empty), version.
constexpr std::int64_t MinOperationSize = 1 + 4 + 16 + 4 + 8;

// Appends what is written to an image; the binary writer needs nothing else.
class TImageStream final : public TStream {
public:
  explicit TImageStream(TTesselDataImage& AImage) : FImage(AImage) {}

  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    if (ACount > 0) {
      const auto* P = static_cast<const std::uint8_t*>(ABuffer);
      FImage.insert(FImage.end(), P, P + ACount);
    }
    return ACount;
  }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    const auto End = static_cast<std::int64_t>(FImage.size());
    const std::int64_t Target = AOrigin == TSeekOrigin::soBeginning ? AOffset : End + AOffset;
    if (Target != End) {
      throw EStreamError(SStreamWriteError);
    }
    return End;
  }

private:
  TTesselDataImage& FImage;
};

// The object's properties through a non-recursive binary writer.
TTesselDataImage TakeImage(const TTesselDataObject& AnObject) {
  TTesselDataImage Image;
  Image.reserve(128);
  TImageStream Stream(Image);
  TTesselDataObjectBinWriter Writer(AnObject.Storage(), Stream, false);
  AnObject.WriteProperties(Writer);
  return Image;
}

// Raises unless ABytes more bytes can follow: checked against what the source
// holds, or, where it cannot tell, against the reader's block limit.
void CheckRemaining(TTesselReader& AReader, std::int64_t ACount, std::int64_t ABytes) {
  const std::int64_t Remaining = AReader.RemainingBytes();
  if (Remaining < 0) {
    AReader.CheckAvailable(ABytes);
  } else if (ABytes > Remaining) {
    throw ETesselDataObjectReaderError(SDataCountTooLarge, {ACount, Remaining});
  }
}

// The size of an image is unsigned: one above 2^31 is a size like any other,
// checked against what remains, not an empty image.
TTesselDataImage ReadImageBlock(TTesselObjectReader& AReader) {
  const std::int64_t Size = AReader.ReadLongWord();
  TTesselDataImage Image;
  if (Size > 0) {
    CheckRemaining(AReader.Reader(), Size, Size);
    Image.resize(static_cast<std::size_t>(Size));
    AReader.Reader().ReadBytes(Image.data(), Size);
  }
  return Image;
}

void WriteImageBlock(TTesselObjectWriter& AWriter, const TTesselDataImage& AnImage) {
  AWriter.WriteBinary(AnImage.data(), static_cast<std::int32_t>(AnImage.size()));
}

// A new, empty operation of a kind code read from a stream.
std::unique_ptr<TTesselDataOperation> NewOperation(std::uint8_t ACode) {
  switch (static_cast<TKind>(ACode & 127)) {
  case TKind::okCreation:
    return std::make_unique<TTesselDataCreation>();
  case TKind::okModification:
    return std::make_unique<TTesselDataModification>();
  case TKind::okRelease:
    return std::make_unique<TTesselDataRelease>();
  case TKind::okInsertion:
    return std::make_unique<TTesselDataInsertion>();
  case TKind::okDeletion:
    return std::make_unique<TTesselDataDeletion>();
  case TKind::okClearance:
    return std::make_unique<TTesselDataClearance>();
  case TKind::okMove:
    return std::make_unique<TTesselDataMove>();
  }
  throw ETesselDataObjectReaderError(SUnknownOperationKind, {ACode});
}

// Changed and ChangedBy of a replayed change.
void StampChange(TTesselDataAbstractObject& AnObject, TTesselDataPlayback& APlayback) {
  AnObject.SetChanged(APlayback.TimeStamp());
  AnObject.SetChangedBy(APlayback.UserName());
}

void CheckObjectVersion(const TTesselDataObject& AnObject, std::int64_t AVersion,
                        const UString& ADisplayName) {
  if (AnObject.Version() >= AVersion) {
    throw ETesselDataConflict(TConflict::ctObjectModified, SObjectModified,
                              {ADisplayName, AnObject.ChangedBy()});
  }
}

TTesselDataObject& RequireObject(const TTesselDataPlayback& APlayback, const TGUID& AnID,
                                 const UString& ADisplayName) {
  TTesselDataObject* Object = APlayback.FindObject(AnID);
  if (Object == nullptr) {
    throw ETesselDataConflict(TConflict::ctObjectMissing, SObjectMissing, {ADisplayName});
  }
  return *Object;
}

} // namespace

std::size_t TTesselGUIDHash::operator()(const TGUID& AGuid) const noexcept {
  std::uint64_t Tail;
  std::memcpy(&Tail, AGuid.D4.data(), sizeof Tail);
  const std::uint64_t Head =
      (std::uint64_t{AGuid.D1} << 32) | (std::uint64_t{AGuid.D2} << 16) | std::uint64_t{AGuid.D3};
  std::uint64_t H = Head * 0x9E3779B97F4A7C15ull ^ Tail;
  H ^= H >> 29;
  return static_cast<std::size_t>(H * 0xBF58476D1CE4E5B9ull);
}

// --- Operations ---------------------------------------------------------------------------

void TTesselDataOperation::ReadProperties(TTesselObjectReader& AReader) {
  FUserName = AReader.ReadString();
}

void TTesselDataOperation::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteString(FUserName);
}

// Creation

TTesselDataCreation::TTesselDataCreation(const TTesselDataObject& AnObject, UString AnUserName)
    : TTesselDataOperation(std::move(AnUserName)), FObjectClassName(AnObject.PublicClassName()),
      FObjectData(TakeImage(AnObject)), FObjectID(AnObject.ID()),
      FObjectVersion(AnObject.Version()) {}

void TTesselDataCreation::ReadProperties(TTesselObjectReader& AReader) {
  inherited::ReadProperties(AReader);
  FObjectID = AReader.ReadGuid();
  FObjectClassName = AReader.ReadString();
  FObjectVersion = AReader.ReadInt64();
  FObjectData = ReadImageBlock(AReader);
}

void TTesselDataCreation::WriteProperties(TTesselObjectWriter& AWriter) const {
  inherited::WriteProperties(AWriter);
  AWriter.WriteGuid(FObjectID);
  AWriter.WriteString(FObjectClassName);
  AWriter.WriteInt64(FObjectVersion);
  WriteImageBlock(AWriter, FObjectData);
}

void TTesselDataCreation::Apply(TTesselDataPlayback& APlayback) {
  TTesselDataStorage& Storage = APlayback.Storage();
  const TTesselDataClass* Class = DataClassRegistry().GetClass(FObjectClassName);
  if (Class == nullptr) {
    throw ETesselDataObjectReaderError(SClassNotRegistered, {FObjectClassName});
  }
  // Classes may share the stored name: the one that the list the object goes
  // into takes. Decided here rather than at the insertion, since the class
  // lays out the image and whatever refers to the object meanwhile keeps it.
  if (const TTesselDataList* Landing = APlayback.LandingList(*this)) {
    Class = DataClassRegistry().GetClass(FObjectClassName, Landing->ItemDataClass());
  }
  if (Class->IsAbstract() || !Class->InheritsFrom(TTesselDataObject::StaticDataClass())) {
    throw ETesselDataObjectReaderError(
        SDataObjectWrongClass,
        {GUIDToString(FObjectID), TTesselDataObject::StaticDataClass().PublicClassName});
  }
  // A second object under a known ID would be one the registry cannot find:
  // the sender's copy and this one disagree about it.
  if (const TTesselDataAbstractObject* Existing = Storage.ObjectRegistry().GetObject(FObjectID)) {
    throw ETesselDataConflict(TConflict::ctObjectModified, SObjectModified,
                              {Existing->DisplayName(), Existing->ChangedBy()});
  }
  TTesselDataPtr<TTesselDataAbstractObject> Created = Class->Create(&Storage, FObjectID);
  auto* Object = static_cast<TTesselDataObject*>(Created.get());
  // In the storage's custody until an insertion puts it into an owning list.
  Storage.Adopt(std::move(Created));
  APlayback.NoteUnplaced(FObjectID);
  APlayback.DocumentChanged();
  APlayback.ReadImage(*Object, FObjectData);
  const TDateTime Now = APlayback.TimeStamp();
  Object->SetCreated(Now);
  Object->SetCreatedBy(APlayback.UserName());
  Object->SetChanged(Now);
  Object->SetChangedBy(APlayback.UserName());
  Object->AfterPlayback(TKind::okCreation, nullptr);
}

// Modification

TTesselDataModification::TTesselDataModification(TTesselDataObject& AnObject, UString AnUserName)
    : TTesselDataOperation(std::move(AnUserName)) {
  AnObject.SetVersion(AnObject.Version() + 1);
  FObjectData = TakeImage(AnObject);
  FObjectDisplayName = AnObject.DisplayName();
  FObjectID = AnObject.ID();
  FObjectVersion = AnObject.Version();
}

void TTesselDataModification::ReadProperties(TTesselObjectReader& AReader) {
  inherited::ReadProperties(AReader);
  FObjectID = AReader.ReadGuid();
  FObjectDisplayName = AReader.ReadString();
  FObjectVersion = AReader.ReadInt64();
  FObjectData = ReadImageBlock(AReader);
}

void TTesselDataModification::WriteProperties(TTesselObjectWriter& AWriter) const {
  inherited::WriteProperties(AWriter);
  AWriter.WriteGuid(FObjectID);
  AWriter.WriteString(FObjectDisplayName);
  AWriter.WriteInt64(FObjectVersion);
  WriteImageBlock(AWriter, FObjectData);
}

void TTesselDataModification::Apply(TTesselDataPlayback& APlayback) {
  TTesselDataObject& Object = RequireObject(APlayback, FObjectID, FObjectDisplayName);
  CheckObjectVersion(Object, FObjectVersion, FObjectDisplayName);
  Object.BeforePlayback(TKind::okModification);
  // The creation stamps belong to the creation: the image's own are the sender's word.
  const TDateTime Created = Object.Created();
  UString CreatedBy = Object.CreatedBy();
  APlayback.DocumentChanged();
  APlayback.ReadImage(Object, FObjectData);
  Object.SetCreated(Created);
  Object.SetCreatedBy(std::move(CreatedBy));
  StampChange(Object, APlayback);
  Object.SetVersion(FObjectVersion);
  Object.AfterPlayback(TKind::okModification, nullptr);
}

// Release

TTesselDataRelease::TTesselDataRelease(TTesselDataObject& AnObject, UString AnUserName)
    : TTesselDataOperation(std::move(AnUserName)) {
  AnObject.SetVersion(AnObject.Version() + 1);
  FObjectID = AnObject.ID();
  FObjectVersion = AnObject.Version();
  FObjectDisplayName = AnObject.DisplayName();
}

void TTesselDataRelease::ReadProperties(TTesselObjectReader& AReader) {
  inherited::ReadProperties(AReader);
  FObjectID = AReader.ReadGuid();
  FObjectDisplayName = AReader.ReadString();
  FObjectVersion = AReader.ReadInt64();
}

void TTesselDataRelease::WriteProperties(TTesselObjectWriter& AWriter) const {
  inherited::WriteProperties(AWriter);
  AWriter.WriteGuid(FObjectID);
  AWriter.WriteString(FObjectDisplayName);
  AWriter.WriteInt64(FObjectVersion);
}

void TTesselDataRelease::Apply(TTesselDataPlayback& APlayback) {
  TTesselDataStorage& Storage = APlayback.Storage();
  TTesselDataObject* Object = APlayback.FindObject(FObjectID);
  if (Object == nullptr) {
    return;
  }
  CheckObjectVersion(*Object, FObjectVersion, FObjectDisplayName);
  // Freeing what a list or field still holds would leave it pointing at nothing.
  if (APlayback.IsHeldElsewhere(*Object)) {
    throw ETesselDataConflict(TConflict::ctSemanticConflict, SObjectStillHeld,
                              {FObjectDisplayName});
  }
  Object->BeforePlayback(TKind::okRelease);
  TTesselDataPtr<TTesselDataAbstractObject> Held = Storage.Release(Object);
  APlayback.ObjectReleased(Object);
  if (Held != nullptr) {
    Held.reset();
  } else {
    FreeDataObject(Object);
  }
}

// List operations

TTesselDataListOperation::TTesselDataListOperation(TTesselDataList& AList, UString AnUserName)
    : TTesselDataOperation(std::move(AnUserName)) {
  AList.SetVersion(AList.Version() + 1);
  FListDisplayName = AList.DisplayName();
  FListID = AList.ID();
  FListVersion = AList.Version();
}

void TTesselDataListOperation::ReadProperties(TTesselObjectReader& AReader) {
  inherited::ReadProperties(AReader);
  FListID = AReader.ReadGuid();
  FListDisplayName = AReader.ReadString();
  FListVersion = AReader.ReadInt64();
}

void TTesselDataListOperation::WriteProperties(TTesselObjectWriter& AWriter) const {
  inherited::WriteProperties(AWriter);
  AWriter.WriteGuid(FListID);
  AWriter.WriteString(FListDisplayName);
  AWriter.WriteInt64(FListVersion);
}

TTesselDataList& TTesselDataListOperation::TargetList(const TTesselDataPlayback& APlayback) const {
  TTesselDataList* List = APlayback.FindList(FListID);
  if (List == nullptr) {
    throw ETesselDataConflict(TConflict::ctObjectListMissing, SObjectListMissing,
                              {FListDisplayName});
  }
  return *List;
}

void TTesselDataListOperation::CheckListVersion(const TTesselDataList& AList) const {
  if (!AList.ItemsAreIndependent() && AList.Version() >= FListVersion) {
    throw ETesselDataConflict(TConflict::ctObjectListModified, SObjectListModified,
                              {FListDisplayName, AList.ChangedBy()});
  }
}

void TTesselDataListOperation::StampList(TTesselDataPlayback& APlayback,
                                         TTesselDataList& AList) const {
  StampChange(AList, APlayback);
  AList.SetVersion(std::max(AList.Version(), FListVersion));
}

// Insertion

TTesselDataInsertion::TTesselDataInsertion(const TTesselDataObject& AnObject,
                                           TTesselDataList& AList, std::int32_t AListIndex,
                                           UString AnUserName)
    : TTesselDataListOperation(AList, std::move(AnUserName)), FListIndex(AListIndex),
      FObjectDisplayName(AnObject.DisplayName()), FObjectID(AnObject.ID()) {}

void TTesselDataInsertion::ReadProperties(TTesselObjectReader& AReader) {
  inherited::ReadProperties(AReader);
  FListIndex = AReader.ReadLongInt();
  FObjectID = AReader.ReadGuid();
  FObjectDisplayName = AReader.ReadString();
}

void TTesselDataInsertion::WriteProperties(TTesselObjectWriter& AWriter) const {
  inherited::WriteProperties(AWriter);
  AWriter.WriteLongInt(FListIndex);
  AWriter.WriteGuid(FObjectID);
  AWriter.WriteString(FObjectDisplayName);
}

void TTesselDataInsertion::Apply(TTesselDataPlayback& APlayback) {
  TTesselDataStorage& Storage = APlayback.Storage();
  TTesselDataList& List = TargetList(APlayback);
  TTesselDataObject& Object = RequireObject(APlayback, FObjectID, FObjectDisplayName);
  if (List.Contains(&Object)) {
    return;
  }
  CheckListVersion(List);
  // An owning list takes only what no other list or object owns: a second
  // owner would free it a second time.
  if (List.ItemOwner() && !Storage.HoldsObject(&Object)) {
    const TTesselDataAbstractObject* Owner = Object.Owner();
    throw ETesselDataConflict(
        TConflict::ctSemanticConflict, SObjectOwnedElsewhere,
        {FObjectDisplayName, Owner != nullptr ? Owner->DisplayName() : UString()});
  }
  // Nor what owns the list itself (a deleted object into its own parts).
  if (List.ItemOwner() && List.IsOwnedBy(&Object)) {
    throw ETesselDataConflict(TConflict::ctSemanticConflict, SDataListOwnedByItem,
                              {FObjectDisplayName, FListDisplayName});
  }
  APlayback.DocumentChanged();
  List.BeforeListPlayback(TKind::okInsertion, &Object);
  if (FListIndex >= 0 && FListIndex <= List.Count()) {
    List.Insert(FListIndex, &Object);
  } else {
    List.Add(&Object);
  }
  StampList(APlayback, List);
  List.AfterListPlayback(TKind::okInsertion, &Object);
  Object.AfterPlayback(TKind::okInsertion, &List);
}

// Deletion

TTesselDataDeletion::TTesselDataDeletion(const TTesselDataObject& AnObject, TTesselDataList& AList,
                                         UString AnUserName)
    : TTesselDataListOperation(AList, std::move(AnUserName)),
      FObjectDisplayName(AnObject.DisplayName()), FObjectID(AnObject.ID()) {}

void TTesselDataDeletion::ReadProperties(TTesselObjectReader& AReader) {
  inherited::ReadProperties(AReader);
  FObjectID = AReader.ReadGuid();
  FObjectDisplayName = AReader.ReadString();
}

void TTesselDataDeletion::WriteProperties(TTesselObjectWriter& AWriter) const {
  inherited::WriteProperties(AWriter);
  AWriter.WriteGuid(FObjectID);
  AWriter.WriteString(FObjectDisplayName);
}

void TTesselDataDeletion::Apply(TTesselDataPlayback& APlayback) {
  TTesselDataList& List = TargetList(APlayback);
  TTesselDataObject& Object = RequireObject(APlayback, FObjectID, FObjectDisplayName);
  if (!List.Contains(&Object)) {
    return;
  }
  CheckListVersion(List);
  APlayback.DocumentChanged();
  Object.BeforePlayback(TKind::okDeletion);
  List.BeforeListPlayback(TKind::okDeletion, &Object);
  if (List.ItemOwner()) {
    // Out into custody first: a later operation of the log may take it back
    // (a move between owning lists, into a field). What none takes back is
    // freed at the end through this list, as the local deletion freed it
    // (see Finish).
    List.Extract(&Object);
    APlayback.NoteDeleted(Object, List);
  } else {
    List.Remove(&Object);
  }
  StampList(APlayback, List);
  List.AfterListPlayback(TKind::okDeletion, nullptr);
}

// Clearance

TTesselDataClearance::TTesselDataClearance(TTesselDataList& AList, UString AnUserName)
    : TTesselDataListOperation(AList, std::move(AnUserName)) {}

void TTesselDataClearance::Apply(TTesselDataPlayback& APlayback) {
  TTesselDataList& List = TargetList(APlayback);
  CheckListVersion(List);
  APlayback.DocumentChanged();
  List.BeforeListPlayback(TKind::okClearance, nullptr);
  if (List.ItemOwner()) {
    // The items wait in custody as deleted ones do; the list is then cleared
    // empty, so it runs its clearing hooks and journals one clearance.
    TTesselDataChangeLogLock Lock(APlayback.Storage().ChangeLog());
    for (std::int32_t I = List.Count() - 1; I >= 0; --I) {
      APlayback.NoteDeleted(*List.Extract(I), List);
    }
  }
  List.Clear();
  StampList(APlayback, List);
  List.AfterListPlayback(TKind::okClearance, nullptr);
}

// Move

TTesselDataMove::TTesselDataMove(const TTesselDataObject& AnObject, TTesselDataList& AList,
                                 std::int32_t AListIndex, UString AnUserName)
    : TTesselDataListOperation(AList, std::move(AnUserName)), FListIndex(AListIndex),
      FObjectDisplayName(AnObject.DisplayName()), FObjectID(AnObject.ID()) {}

void TTesselDataMove::ReadProperties(TTesselObjectReader& AReader) {
  inherited::ReadProperties(AReader);
  FListIndex = AReader.ReadLongInt();
  FObjectID = AReader.ReadGuid();
  FObjectDisplayName = AReader.ReadString();
}

void TTesselDataMove::WriteProperties(TTesselObjectWriter& AWriter) const {
  inherited::WriteProperties(AWriter);
  AWriter.WriteLongInt(FListIndex);
  AWriter.WriteGuid(FObjectID);
  AWriter.WriteString(FObjectDisplayName);
}

void TTesselDataMove::Apply(TTesselDataPlayback& APlayback) {
  TTesselDataList& List = TargetList(APlayback);
  TTesselDataObject& Object = RequireObject(APlayback, FObjectID, FObjectDisplayName);
  if (!List.Contains(&Object)) {
    return;
  }
  CheckListVersion(List);
  List.BeforeListPlayback(TKind::okMove, &Object);
  if (FListIndex >= 0 && FListIndex <= List.Count()) {
    List.Move(&Object, FListIndex);
  } else {
    List.MoveToLastIndex(&Object);
  }
  StampList(APlayback, List);
  List.AfterListPlayback(TKind::okMove, &Object);
  Object.AfterPlayback(TKind::okMove, &List);
}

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

TTesselDataOperation* TTesselDataOperationList::Last() const noexcept {
  const std::int32_t N = FItems.GetCount();
  return N > 0 ? static_cast<TTesselDataOperation*>(FItems.GetItem(N - 1)) : nullptr;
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

// --- Journaling -------------------------------------------------------------------------------
//
// Only the last operation is ever looked at. A release right after the
// object's creation leaves nothing (the object never existed for others); a
// modification right after its creation becomes a new creation with the
// current image; a modification or release right after a modification of the
// same object replaces it.

TTesselDataOperation*
TTesselDataChangeLog::CollapsibleLast(const TTesselDataObject& AnObject) const noexcept {
  TTesselDataOperation* Last = FOperations->Last();
  if (Last == nullptr) {
    return nullptr;
  }
  switch (Last->Kind()) {
  case TKind::okCreation:
    return static_cast<TTesselDataCreation*>(Last)->ObjectID() == AnObject.ID() ? Last : nullptr;
  case TKind::okModification:
    return static_cast<TTesselDataModification*>(Last)->ObjectID() == AnObject.ID() ? Last
                                                                                    : nullptr;
  default:
    return nullptr;
  }
}

void TTesselDataChangeLog::AddCreation(TTesselDataObject& AnObject) {
  if (!Enabled()) {
    return;
  }
  FOperations->Add(std::make_unique<TTesselDataCreation>(AnObject, FUserName));
}

void TTesselDataChangeLog::AddModification(TTesselDataObject& AnObject) {
  if (!Enabled()) {
    return;
  }
  const TTesselDataOperation* Last = CollapsibleLast(AnObject);
  std::unique_ptr<TTesselDataOperation> Operation;
  if (Last != nullptr && Last->Kind() == TKind::okCreation) {
    Operation = std::make_unique<TTesselDataCreation>(AnObject, FUserName);
  } else {
    Operation = std::make_unique<TTesselDataModification>(AnObject, FUserName);
  }
  if (Last != nullptr) {
    RemoveLast();
  }
  FOperations->Add(std::move(Operation));
}

void TTesselDataChangeLog::AddRelease(TTesselDataObject& AnObject) {
  if (!Enabled()) {
    return;
  }
  const TTesselDataOperation* Last = CollapsibleLast(AnObject);
  if (Last != nullptr && Last->Kind() == TKind::okCreation) {
    RemoveLast();
    return;
  }
  auto Operation = std::make_unique<TTesselDataRelease>(AnObject, FUserName);
  if (Last != nullptr) {
    RemoveLast();
  }
  FOperations->Add(std::move(Operation));
}

void TTesselDataChangeLog::AddInsertion(TTesselDataList& AList, TTesselDataObject& AnObject,
                                        std::int32_t AListIndex) {
  if (Enabled()) {
    FOperations->Add(
        std::make_unique<TTesselDataInsertion>(AnObject, AList, AListIndex, FUserName));
  }
}

void TTesselDataChangeLog::AddDeletion(TTesselDataList& AList, TTesselDataObject& AnObject) {
  if (Enabled()) {
    FOperations->Add(std::make_unique<TTesselDataDeletion>(AnObject, AList, FUserName));
  }
}

void TTesselDataChangeLog::AddMove(TTesselDataList& AList, TTesselDataObject& AnObject,
                                   std::int32_t AListIndex) {
  if (Enabled()) {
    FOperations->Add(std::make_unique<TTesselDataMove>(AnObject, AList, AListIndex, FUserName));
  }
}

void TTesselDataChangeLog::AddClearance(TTesselDataList& AList) {
  if (Enabled()) {
    FOperations->Add(std::make_unique<TTesselDataClearance>(AList, FUserName));
  }
}

// --- Combining logs -------------------------------------------------------------------------

void TTesselDataChangeLog::Add(const TTesselDataChangeLog* AChangeLog) {
  if (AChangeLog == nullptr) {
    return;
  }
  const std::int32_t N = AChangeLog->OperationCount();
  if (AChangeLog->FOverfilled ||
      (FOperationLimit != 0 &&
       std::int64_t{OperationCount()} + std::int64_t{N} > std::int64_t{FOperationLimit})) {
    Clear();
    FOverfilled = true;
    return;
  }
  // All clones first, so a failing one leaves this log as it was.
  std::vector<std::unique_ptr<TTesselDataOperation>> Clones;
  Clones.reserve(static_cast<std::size_t>(N));
  for (std::int32_t I = 0; I < N; ++I) {
    std::unique_ptr<TTesselPersistent> Clone = AChangeLog->GetOperation(I)->Clone();
    Clones.emplace_back(static_cast<TTesselDataOperation*>(Clone.release()));
  }
  for (auto& Clone : Clones) {
    FOperations->Add(std::move(Clone));
  }
}

// --- Play-back ------------------------------------------------------------------------------

bool TTesselDataChangeLog::Playback(TTesselDataStorage& AStorage, UStringView AUserName) const {
  if (FOverfilled) {
    throw ETesselDataConflict(TConflict::ctTooMuchChanges, STooMuchChanges, {});
  }
  if (IsEmpty()) {
    return false;
  }
  if (this == &AStorage.ChangeLog()) {
    // Replaying would journal into the very list being replayed.
    throw EArgumentException(UString(u"TTesselDataChangeLog.Playback"));
  }
  // Modified is part of what a refused play-back must leave as it was; the
  // snapshot itself would clear it.
  const bool WasModified = AStorage.Modified();
  TTesselDataMemorySnapshot Snapshot(AStorage);
  Snapshot.Request();
  AStorage.SetModified(WasModified);
  AStorage.IncludeState(TTesselDataStorageState::dssPlayback);
  try {
    {
      TTesselDataPlayback Context(AStorage, AUserName, FOperations.get());
      for (std::int32_t I = 0; I < FOperations->Count(); ++I) {
        FOperations->GetItem(I)->Apply(Context);
      }
      Context.Finish();
    }
    AStorage.ExcludeState(TTesselDataStorageState::dssPlayback);
    AStorage.Change();
  } catch (...) {
    AStorage.ExcludeState(TTesselDataStorageState::dssPlayback);
    // A failing roll-back passes its own error on: the document is then lost
    // and has to be loaded again.
    Snapshot.Rollback();
    AStorage.SetModified(WasModified);
    throw;
  }
  return true;
}

// --- Persistent form ------------------------------------------------------------------------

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
  if (N <= 0) {
    return;
  }
  if (FOperationLimit != 0 &&
      std::int64_t{FOperationLimit} < std::int64_t{N} + std::int64_t{OperationCount()}) {
    Clear();
    FOverfilled = true;
    return;
  }
  TTesselReader& Reader = AReader.Reader();
  CheckRemaining(Reader, N, std::int64_t{N} * MinOperationSize);
  // Appended only when all arrived, so a damaged log adds nothing.
  std::vector<std::unique_ptr<TTesselDataOperation>> Read;
  if (Reader.RemainingBytes() >= 0) {
    Read.reserve(static_cast<std::size_t>(N));
  }
  for (std::int32_t I = 0; I < N; ++I) {
    std::unique_ptr<TTesselDataOperation> Operation = NewOperation(AReader.ReadByte());
    Operation->ReadProperties(AReader);
    Read.push_back(std::move(Operation));
  }
  for (auto& Operation : Read) {
    FOperations->Add(std::move(Operation));
  }
}

void TTesselDataChangeLog::LoadFromZipStream(TStream& AStream) {
  TTesselMemoryStream Plain;
  {
    TTesselZDecompressionStream Zip(AStream);
    std::array<std::uint8_t, 64 * 1024> Buffer;
    for (;;) {
      const std::int64_t Got = Zip.Read(Buffer.data(), static_cast<std::int64_t>(Buffer.size()));
      if (Got <= 0) {
        break;
      }
      if (Plain.Size() + Got > FInflatedSizeLimit) {
        throw ETesselDataObjectReaderError(SChangeLogTooLarge, {FInflatedSizeLimit});
      }
      Plain.WriteBuffer(Buffer.data(), Got);
    }
  }
  Plain.SetPosition(0);
  LoadFromStream(Plain);
}

// --- Play-back context ------------------------------------------------------------------------

namespace {

// Reads an image like the binary reader, notes every placeholder that a
// reference to an unknown object makes, and refuses floats that are not
// finite and dates the date routines cannot take: what another copy sends
// must not become what this one stores, computes with and sends on.
class TImageReader final : public TTesselDataObjectBinReader {
  using inherited = TTesselDataObjectBinReader;

public:
  TImageReader(TTesselDataPlayback& APlayback, TStream& AStream, const TTesselDataObject& AnObject)
      : TTesselDataObjectBinReader(&APlayback.Storage(), AStream, false), FPlayback(APlayback),
        FObject(AnObject) {}

  using TTesselDataObjectReader::ReadDataObject;
  using TTesselDataObjectReader::ReadDataObjectRef;

  // An object taken into a field (out of custody, or new) must not be the
  // imaged object or own it: neither would ever be freed, or both twice.
  void CheckTakenObject(const TTesselDataObject& AResult,
                        const TTesselDataObject* AFormer) override {
    FPlayback.NoteNamed(&AResult);
    if (&AResult != AFormer && FPlayback.Contains(AResult, FObject)) [[unlikely]] {
      throw ETesselDataConflict(TConflict::ctSemanticConflict, SObjectWouldContainItself,
                                {AResult.DisplayName(), FObject.DisplayName()});
    }
  }

  TDateTime ReadDate(UStringView TagName) override {
    return ValidDate(TagName, inherited::ReadDate(TagName));
  }
  TDateTime ReadDate(UStringView TagName, TDateTime DefaultValue) override {
    return ValidDate(TagName, inherited::ReadDate(TagName, DefaultValue));
  }
  TDateTime ReadDateTime(UStringView TagName) override {
    return ValidDate(TagName, inherited::ReadDateTime(TagName));
  }
  TDateTime ReadDateTime(UStringView TagName, TDateTime DefaultValue) override {
    return ValidDate(TagName, inherited::ReadDateTime(TagName, DefaultValue));
  }
  TDateTime ReadTime(UStringView TagName) override {
    return ValidDate(TagName, inherited::ReadTime(TagName));
  }
  TDateTime ReadTime(UStringView TagName, TDateTime DefaultValue) override {
    return ValidDate(TagName, inherited::ReadTime(TagName, DefaultValue));
  }
  double ReadDouble(UStringView TagName) override {
    return Finite(TagName, inherited::ReadDouble(TagName));
  }
  double ReadDouble(UStringView TagName, double DefaultValue) override {
    return Finite(TagName, inherited::ReadDouble(TagName, DefaultValue));
  }
  long double ReadExtended(UStringView TagName) override {
    return Finite(TagName, inherited::ReadExtended(TagName));
  }
  long double ReadExtended(UStringView TagName, long double DefaultValue) override {
    return Finite(TagName, inherited::ReadExtended(TagName, DefaultValue));
  }
  float ReadSingle(UStringView TagName) override {
    return Finite(TagName, inherited::ReadSingle(TagName));
  }
  float ReadSingle(UStringView TagName, float DefaultValue) override {
    return Finite(TagName, inherited::ReadSingle(TagName, DefaultValue));
  }

  TTesselDataObject* ReadDataObjectRef(UStringView TagName,
                                       const TTesselDataClass& AExpected) override {
    const std::int32_t Held = Storage()->HeldObjectCount();
    TTesselDataObject* Result = TTesselDataObjectBinReader::ReadDataObjectRef(TagName, AExpected);
    FPlayback.NoteNamed(Result);
    if (Result != nullptr && Storage()->HeldObjectCount() > Held) {
      FPlaceholders.push_back(Result->ID());
    }
    return Result;
  }

  const std::vector<TGUID>& Placeholders() const noexcept { return FPlaceholders; }

private:
  template <class T> T Finite(UStringView TagName, T AValue) const {
    if (!std::isfinite(AValue)) [[unlikely]] {
      Refuse(SImageNumberNotFinite, TagName);
    }
    return AValue;
  }
  TDateTime ValidDate(UStringView TagName, TDateTime AValue) const {
    // Not finite or outside 0001-01-01 to 9999-12-31.
    if (std::int64_t MSecs = 0; !TryDateTimeToMSecs(AValue, MSecs)) [[unlikely]] {
      Refuse(SImageDateInvalid, TagName);
    }
    return AValue;
  }
  [[noreturn]] void Refuse(const TResString& AFormat, UStringView TagName) const {
    throw ETesselDataConflict(TConflict::ctSemanticConflict, AFormat,
                              {TagName, FObject.DisplayName()});
  }

  TTesselDataPlayback& FPlayback;
  const TTesselDataObject& FObject;
  std::vector<TGUID> FPlaceholders;
};

} // namespace

// Who holds what in the document: for every object or list that a list or a
// field holds (owns or refers to), how many do; for every node (the storage,
// an object, a list) what it holds. Built by walking the document the way the
// recursive binary writer does, from the storage and from every object in its
// custody. Holds are keyed by address only; nothing is
// reached through them.
struct TTesselDataPlayback::THolds {
  struct THold {
    const TTesselDataAbstractObject* Object;
    bool Owned;
  };
  class TScanner;

  std::unordered_map<const TTesselDataAbstractObject*, std::int32_t> Count;
  std::unordered_map<const TTesselDataAbstractObject*, std::vector<THold>> ByHolder;
  std::unordered_set<const TTesselDataAbstractObject*> Visited;

  bool IsHeld(const TTesselDataAbstractObject* AnObject) const {
    const auto It = Count.find(AnObject);
    return It != Count.end() && It->second > 0;
  }
  // Whether a node outside the object and what it owns holds the object or
  // any of its parts: freeing the object frees them all.
  bool IsHeldOutside(const TTesselDataAbstractObject* AnObject) const {
    std::unordered_set<const TTesselDataAbstractObject*> Inside{AnObject};
    std::unordered_map<const TTesselDataAbstractObject*, std::int32_t> FromInside;
    std::vector<const TTesselDataAbstractObject*> Pending{AnObject};
    while (!Pending.empty()) {
      const TTesselDataAbstractObject* Node = Pending.back();
      Pending.pop_back();
      const auto Holds = ByHolder.find(Node);
      if (Holds == ByHolder.end()) {
        continue;
      }
      for (const THold& Hold : Holds->second) {
        ++FromInside[Hold.Object];
        if (Hold.Owned && Inside.insert(Hold.Object).second) {
          Pending.push_back(Hold.Object);
        }
      }
    }
    for (const TTesselDataAbstractObject* Part : Inside) {
      const auto It = Count.find(Part);
      if (It != Count.end() && It->second > FromInside[Part]) {
        return true;
      }
    }
    return false;
  }
  // The node and what it owns, down the tree, stop counting as holders.
  void Drop(const TTesselDataAbstractObject* ANode) {
    std::vector<const TTesselDataAbstractObject*> Pending{ANode};
    while (!Pending.empty()) {
      const TTesselDataAbstractObject* Node = Pending.back();
      Pending.pop_back();
      const auto It = ByHolder.find(Node);
      if (It == ByHolder.end()) {
        continue;
      }
      for (const THold& Hold : It->second) {
        --Count[Hold.Object];
        if (Hold.Owned) {
          Pending.push_back(Hold.Object);
        }
      }
      ByHolder.erase(It);
    }
  }
};

// The walk: a property writer that writes nothing and records what every node holds.
class TTesselDataPlayback::THolds::TScanner final : public TTesselDataStructureWriter {
public:
  TScanner(TTesselDataStorage& AStorage, THolds& AHolds)
      : TTesselDataStructureWriter(&AStorage), FHolds(AHolds) {}

  void Scan(const TTesselDataAbstractObject& ANode) {
    if (!FHolds.Visited.insert(&ANode).second) {
      return;
    }
    const TTesselDataAbstractObject* Outer = FCurrent;
    FCurrent = &ANode;
    ANode.WriteProperties(*this);
    FCurrent = Outer;
  }

  void WriteDataList(UStringView, const TTesselDataList& AList) override {
    Hold(&AList, true);
    if (!FHolds.Visited.insert(&AList).second) {
      return;
    }
    const TTesselDataAbstractObject* Outer = FCurrent;
    FCurrent = &AList;
    AList.WriteProperties(*this);
    if (AList.ItemOwner()) {
      for (const TTesselDataObject* Item : AList) {
        Hold(Item, true);
        Scan(*Item);
      }
    } else {
      // By address only: the end of a play-back looks for entries that name
      // an object a replayed deletion freed.
      for (std::int32_t I = 0; I < AList.Count(); ++I) {
        Hold(AList.ItemAddress(I), false);
      }
    }
    FCurrent = Outer;
  }
  void WriteDataObject(UStringView, const TTesselDataObject* AnObject) override {
    if (AnObject != nullptr) {
      Hold(AnObject, true);
      Scan(*AnObject);
    }
  }
  void WriteDataObjectRef(UStringView, const TTesselDataObject* AnObject) override {
    if (AnObject != nullptr) {
      Hold(AnObject, false);
    }
  }

private:
  void Hold(const TTesselDataAbstractObject* AnObject, bool IsOwned) {
    ++FHolds.Count[AnObject];
    FHolds.ByHolder[FCurrent].push_back(THold{AnObject, IsOwned});
  }

  THolds& FHolds;
  const TTesselDataAbstractObject* FCurrent = nullptr;
};

TTesselDataPlayback::TTesselDataPlayback(TTesselDataStorage& AStorage, UStringView AUserName,
                                         const TTesselDataOperationList* AnOperations)
    : FStorage(&AStorage), FUserName(AUserName), FOperations(AnOperations) {}

TTesselDataPlayback::~TTesselDataPlayback() = default;

TDateTime TTesselDataPlayback::TimeStamp() {
  // As Now() reads it: the clock's UTC milliseconds moved by the zone's
  // offset at that second.
  constexpr std::int64_t UnixDeltaMSecs = static_cast<std::int64_t>(UnixDateDelta) * 86400000;
  const std::int64_t Utc = Clock().UtcMilliseconds();
  const std::int64_t Second = Utc >= 0 ? Utc / 1000 : -((-Utc + 999) / 1000);
  if (!FHasZone || Second != FZoneSecond) {
    FZoneOffset = LocalTimeZone().ZoneAt(Second).UtcOffsetSeconds;
    FZoneSecond = Second;
    FHasZone = true;
  }
  return MSecsToDateTime(Utc + std::int64_t{FZoneOffset} * 1000 + UnixDeltaMSecs);
}

TTesselDataObject* TTesselDataPlayback::FindObject(const TGUID& AnID) const {
  TTesselDataAbstractObject* Found = FStorage->ObjectRegistry().GetObject(AnID);
  if (Found == nullptr) {
    return nullptr;
  }
  auto* Object = dynamic_cast<TTesselDataObject*>(Found);
  if (Object == nullptr) {
    throw EInvalidCast(SInvalidCast);
  }
  NoteNamed(Object);
  return Object;
}

TTesselDataList* TTesselDataPlayback::FindList(const TGUID& AnID) const {
  TTesselDataAbstractObject* Found = FStorage->ObjectRegistry().GetObject(AnID);
  if (Found == nullptr) {
    return nullptr;
  }
  auto* List = dynamic_cast<TTesselDataList*>(Found);
  if (List == nullptr) {
    throw EInvalidCast(SInvalidCast);
  }
  NoteNamed(List);
  return List;
}

const TTesselDataList* TTesselDataPlayback::LandingList(const TTesselDataCreation& ACreation) {
  if (!FHasLandings) {
    FindLandings();
  }
  const auto It = FLandings.find(&ACreation);
  if (It == FLandings.end()) {
    return nullptr;
  }
  // Not FindList: an ID of something else is the insertion's to refuse.
  return dynamic_cast<const TTesselDataList*>(FStorage->ObjectRegistry().GetObject(It->second));
}

void TTesselDataPlayback::FindLandings() {
  FHasLandings = true;
  if (FOperations == nullptr) {
    return;
  }
  // Backwards, so that each creation meets the next insertion of its object.
  std::unordered_map<TGUID, TGUID, TTesselGUIDHash> Next;
  for (std::int32_t I = FOperations->Count() - 1; I >= 0; --I) {
    const TTesselDataOperation* Operation = FOperations->GetItem(I);
    if (Operation->Kind() == TKind::okInsertion) {
      const auto* Insertion = static_cast<const TTesselDataInsertion*>(Operation);
      Next.insert_or_assign(Insertion->ObjectID(), Insertion->ListID());
    } else if (Operation->Kind() == TKind::okCreation) {
      const auto* Creation = static_cast<const TTesselDataCreation*>(Operation);
      if (const auto It = Next.find(Creation->ObjectID()); It != Next.end()) {
        FLandings.emplace(Creation, It->second);
      }
    }
  }
}

void TTesselDataPlayback::NoteUnplaced(const TGUID& AnObjectID) {
  FUnplaced.push_back(AnObjectID);
}

void TTesselDataPlayback::NoteDeleted(const TTesselDataObject& AnObject,
                                      const TTesselDataList& AList) {
  FUnplaced.push_back(AnObject.ID());
  FDeleted.insert_or_assign(AnObject.ID(), TDeleted{false, AList.ID()});
}

void TTesselDataPlayback::NoteNamed(const TTesselDataAbstractObject* AnObject) const noexcept {
  if (FDeleted.empty()) {
    return;
  }
  // The object itself or the deleted object that owns it, up the tree.
  for (const TTesselDataAbstractObject* Node = AnObject; Node != nullptr && Node != FStorage;
       Node = Node->Owner()) {
    if (const auto It = FDeleted.find(Node->ID()); It != FDeleted.end()) {
      It->second.IsNamed = true;
    }
  }
}

void TTesselDataPlayback::NoteFreeing(const TTesselDataObject& AnObject) {
  THolds Local;
  THolds::TScanner Scanner(*FStorage, Local);
  Scanner.Scan(AnObject);
  const UString Name = AnObject.DisplayName();
  for (const TTesselDataAbstractObject* Part : Local.Visited) {
    FFreed.push_back(TFreed{Part, Name});
  }
}

void TTesselDataPlayback::FreeDeleted() {
  if (FDeleted.empty()) {
    return;
  }
  // Nothing journaled, as inside the sender's list operation. A deletion
  // that a later one repeated counts once.
  TTesselDataChangeLogLock Lock(FStorage->ChangeLog());
  std::vector<TGUID> Freeing;
  std::unordered_set<TGUID, TTesselGUIDHash> Seen;
  for (const TGUID& ID : FUnplaced) {
    const auto It = FDeleted.find(ID);
    if (It != FDeleted.end() && !It->second.IsNamed && Seen.insert(ID).second) {
      Freeing.push_back(ID);
    }
  }
  // Looked up anew at every step: a release may free what another one left.
  const auto Deleted = [this](const TGUID& AnID) {
    return dynamic_cast<TTesselDataObject*>(FStorage->ObjectRegistry().GetObject(AnID));
  };
  const auto ListOf = [this](const TGUID& AnID, const TTesselDataObject& AnObject) {
    auto* const List = dynamic_cast<TTesselDataList*>(
        FStorage->ObjectRegistry().GetObject(FDeleted.at(AnID).ListID));
    return List != nullptr && List->ItemOwner() && !List->IsOwnedBy(&AnObject) ? List : nullptr;
  };
  // Each back into the list it left, quietly (no hooks, journal or Change),
  // so that the releases below find the document as the sender's did.
  for (const TGUID& ID : Freeing) {
    TTesselDataObject* const Object = Deleted(ID);
    if (Object == nullptr || !FStorage->HoldsObject(Object)) {
      continue;
    }
    if (TTesselDataList* const List = ListOf(ID, *Object)) {
      List->InternalAdd(Object);
    }
  }
  // Then deleted there, in the order of the deletions, as the local deletion
  // deleted them; one whose list is gone goes from custody.
  for (const TGUID& ID : Freeing) {
    TTesselDataObject* const Object = Deleted(ID);
    if (Object == nullptr) {
      continue;
    }
    TTesselDataList* const List = ListOf(ID, *Object);
    if (List != nullptr && List->HoldsItem(Object)) {
      NoteFreeing(*Object);
      List->Remove(Object);
    } else if (FStorage->HoldsObject(Object)) {
      NoteFreeing(*Object);
      FStorage->Release(Object).reset();
    }
  }
  DocumentChanged();
}

void TTesselDataPlayback::CheckFreedUnnamed() {
  if (FFreed.empty()) {
    return;
  }
  // A fresh walk of what is there now; a freed address that it reaches again
  // belongs to a newer object.
  BuildHolds();
  for (const TFreed& Freed : FFreed) {
    if (FHolds->IsHeld(Freed.Object) && !FHolds->Visited.contains(Freed.Object)) {
      throw ETesselDataConflict(TConflict::ctSemanticConflict, SObjectStillHeld,
                                {Freed.DisplayName});
    }
  }
}

void TTesselDataPlayback::ReadImage(TTesselDataObject& AnObject, const TTesselDataImage& AnImage) {
  TReadOnlyMemoryStream Stream(AnImage.data(), static_cast<std::int64_t>(AnImage.size()));
  TImageReader Reader(*this, Stream, AnObject);
  AnObject.ReadProperties(Reader);
  // A placeholder that no whole read in the image took is a reference to
  // something this document does not have.
  for (const TGUID& ID : Reader.Placeholders()) {
    const TTesselDataAbstractObject* Placeholder = FStorage->ObjectRegistry().GetObject(ID);
    if (Placeholder != nullptr && FStorage->HoldsObject(Placeholder)) {
      throw ETesselDataConflict(TConflict::ctObjectMissing, SObjectMissing,
                                {Placeholder->DisplayName()});
    }
  }
}

bool TTesselDataPlayback::Contains(const TTesselDataAbstractObject& ANode,
                                   const TTesselDataAbstractObject& AnObject) const {
  if (&ANode == &AnObject) {
    return true;
  }
  THolds Local;
  THolds::TScanner Scanner(*FStorage, Local);
  Scanner.Scan(ANode);
  return Local.Visited.contains(&AnObject);
}

void TTesselDataPlayback::BuildHolds() {
  FHolds = std::make_unique<THolds>();
  THolds::TScanner Scanner(*FStorage, *FHolds);
  Scanner.Scan(*FStorage);
  std::vector<const TTesselDataAbstractObject*> Held;
  Held.reserve(static_cast<std::size_t>(FStorage->HeldObjectCount()));
  FStorage->ForEachHeldObject(
      [&](const TTesselDataAbstractObject* AnObject) { Held.push_back(AnObject); });
  for (const TTesselDataAbstractObject* Object : Held) {
    Scanner.Scan(*Object);
  }
}

bool TTesselDataPlayback::IsHeldElsewhere(const TTesselDataObject& AnObject) {
  if (FHolds == nullptr) {
    BuildHolds();
  }
  if (FHolds->IsHeldOutside(&AnObject)) {
    return true;
  }
  // An owner that the walk did not reach (an object that nothing holds, so
  // nothing walks it).
  const TTesselDataAbstractObject* Owner = AnObject.Owner();
  if (Owner == nullptr || Owner == FStorage || FHolds->Visited.contains(Owner)) {
    return false;
  }
  if (const auto* List = dynamic_cast<const TTesselDataList*>(Owner)) {
    return List->HoldsItem(&AnObject);
  }
  THolds Local;
  THolds::TScanner Scanner(*FStorage, Local);
  Scanner.Scan(*Owner);
  return Local.IsHeld(&AnObject);
}

void TTesselDataPlayback::ObjectReleased(const TTesselDataObject* AnObject) noexcept {
  if (FHolds != nullptr) {
    FHolds->Drop(AnObject);
    FHolds->Count.erase(AnObject);
    FHolds->Visited.erase(AnObject);
  }
}

void TTesselDataPlayback::DocumentChanged() noexcept {
  FHolds.reset();
}

void TTesselDataPlayback::Finish() {
  FreeDeleted();
  FreeUnplaced();
  CheckFreedUnnamed();
}

void TTesselDataPlayback::FreeUnplaced() {
  if (FUnplaced.empty()) {
    return;
  }
  // What still waits in custody, in the order it arrived there.
  std::vector<TGUID> Waiting;
  std::unordered_set<TGUID, TTesselGUIDHash> Seen;
  for (const TGUID& ID : FUnplaced) {
    const TTesselDataAbstractObject* Object = FStorage->ObjectRegistry().GetObject(ID);
    if (Object != nullptr && FStorage->HoldsObject(Object) && Seen.insert(ID).second) {
      Waiting.push_back(ID);
    }
  }
  // Freed as the owning list they left (or never reached) would have freed
  // them: nothing journaled. One that something still refers to stays in
  // custody; one whose last referrer goes in a pass goes in the next. The
  // index is not rebuilt after a tear-down: tear-downs drop references, they
  // add none, so what it counts is never less than what is there.
  TTesselDataChangeLogLock Lock(FStorage->ChangeLog());
  bool IsFreeing = true;
  while (IsFreeing && !Waiting.empty()) {
    IsFreeing = false;
    for (auto It = Waiting.begin(); It != Waiting.end();) {
      TTesselDataObject* Object = FindObject(*It);
      if (Object == nullptr || !FStorage->HoldsObject(Object)) {
        It = Waiting.erase(It);
        continue;
      }
      if (IsHeldElsewhere(*Object)) {
        ++It;
        continue;
      }
      TTesselDataPtr<TTesselDataAbstractObject> Held = FStorage->Release(Object);
      ObjectReleased(Object);
      Held.reset();
      It = Waiting.erase(It);
      IsFreeing = true;
    }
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

// --- Start-up -----------------------------------------------------------------------------------

void RegisterTesselDataChangeLogClasses() {
  TTesselClassRegistry& Registry = ClassRegistry();
  Registry.AddClass(TTesselDataCreation::StaticClass());
  Registry.AddClass(TTesselDataModification::StaticClass());
  Registry.AddClass(TTesselDataRelease::StaticClass());
  Registry.AddClass(TTesselDataInsertion::StaticClass());
  Registry.AddClass(TTesselDataDeletion::StaticClass());
  Registry.AddClass(TTesselDataClearance::StaticClass());
  Registry.AddClass(TTesselDataMove::StaticClass());
  Registry.AddClass(TTesselDataOperationList::StaticClass());
  Registry.AddClass(TTesselDataChangeLog::StaticClass());
}

} // namespace velora
