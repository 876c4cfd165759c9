// Change logs: the journal of one storage, a list of operations that each
// describe one creation, modification or release of a data object or one
// insertion, deletion, clearance or move in a data list, with the versions
// that play-back checks to find that somebody else changed the same thing
// first. Clients and the server exchange change logs to edit one document
// together; play-back applies a log to another copy, all or nothing.
//
// Persistent form (SaveToStream, and the same bytes in a zlib stream):
// Overfilled (Boolean); unless overfilled the operation count (LongInt) and
// the operations, each its kind code (Byte) and its fields, UserName first.
//
// No lock of its own: a log belongs to one storage and is used under that
// storage's write lock, or it is a private log of one session.
#pragma once

#include "dataobjects/TesselDataObjects.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselPersistent.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(STooMuchChanges,
                      u"Die Zahl der abzugleichenden \u00C4nderungen ist zu gro\u00DF");
VELORA_RESOURCESTRING(SObjectMissing, u"%s existiert nicht mehr in der Zieldatenmenge");
VELORA_RESOURCESTRING(SObjectListMissing, u"%s existiert nicht mehr in der Zieldatenmenge");
VELORA_RESOURCESTRING(SObjectModified, u"\"%s\" wurde bereits von Benutzer \"%s\" modifiziert.");
VELORA_RESOURCESTRING(SObjectListModified,
                      u"\"%s\" wurde bereits von Benutzer \"%s\" modifiziert.");

enum class TTesselDataConflictType : std::uint8_t {
  ctObjectMissing = 0,
  ctObjectListMissing = 1,
  ctObjectModified = 2,
  ctObjectListModified = 3,
  ctSemanticConflict = 4, // raised by model classes from their play-back hooks
  ctTooMuchChanges = 5
};

// A replayed change collides with the document.
class ETesselDataConflict : public ETesselException {
public:
  ETesselDataConflict(TTesselDataConflictType AType, UString AMessage)
      : ETesselException(std::move(AMessage)), FConflictType(AType) {}
  ETesselDataConflict(TTesselDataConflictType AType, const TResString& AFormat, TFormatArgs AArgs)
      : ETesselException(AFormat, AArgs), FConflictType(AType) {}
  std::string_view ClassName() const noexcept override { return "ETesselDataConflict"; }
  TTesselDataConflictType ConflictType() const noexcept { return FConflictType; }

private:
  TTesselDataConflictType FConflictType;
};

// --- Operations ---------------------------------------------------------------------------

class TTesselDataOperation : public TTesselPersistent {
  VELORA_CLASS(TTesselDataOperation, TTesselPersistent)
public:
  TTesselDataOperation() = default;
  explicit TTesselDataOperation(UString AnUserName) : FUserName(std::move(AnUserName)) {}

  // Who made the change.
  const UString& UserName() const noexcept { return FUserName; }
  virtual TTesselDataOperationKind Kind() const noexcept = 0;
  // Applies the operation to the storage; AUserName (the authenticated user of
  // the play-back) stamps CreatedBy/ChangedBy.
  virtual void Apply(TTesselDataStorage& AStorage, UStringView AUserName) = 0;

  // UserName; each kind then its own fields.
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  UString FUserName;
};

// The object's property image: its WriteProperties output in the binary form,
// written non-recursively (lists reduced to their GUIDs).
using TTesselDataImage = std::vector<std::uint8_t>;

class TTesselDataCreation : public TTesselDataOperation {
  VELORA_CLASS(TTesselDataCreation, TTesselDataOperation)
public:
  TTesselDataCreation() = default;
  // The image of the object; its Version unchanged.
  TTesselDataCreation(const TTesselDataObject& AnObject, UString AnUserName);

  TTesselDataOperationKind Kind() const noexcept override {
    return TTesselDataOperationKind::okCreation;
  }
  void Apply(TTesselDataStorage& AStorage, UStringView AUserName) override;
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

  const UString& ObjectClassName() const noexcept { return FObjectClassName; }
  const TTesselDataImage& ObjectData() const noexcept { return FObjectData; }
  std::uint32_t ObjectDataSize() const noexcept {
    return static_cast<std::uint32_t>(FObjectData.size());
  }
  const TGUID& ObjectID() const noexcept { return FObjectID; }
  std::int64_t ObjectVersion() const noexcept { return FObjectVersion; }

private:
  UString FObjectClassName;
  TTesselDataImage FObjectData;
  TGUID FObjectID;
  std::int64_t FObjectVersion = 0;
};

class TTesselDataModification : public TTesselDataOperation {
  VELORA_CLASS(TTesselDataModification, TTesselDataOperation)
public:
  TTesselDataModification() = default;
  // Raises the object's Version by one, then takes its image.
  TTesselDataModification(TTesselDataObject& AnObject, UString AnUserName);

  TTesselDataOperationKind Kind() const noexcept override {
    return TTesselDataOperationKind::okModification;
  }
  void Apply(TTesselDataStorage& AStorage, UStringView AUserName) override;
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

  const TTesselDataImage& ObjectData() const noexcept { return FObjectData; }
  std::uint32_t ObjectDataSize() const noexcept {
    return static_cast<std::uint32_t>(FObjectData.size());
  }
  const UString& ObjectDisplayName() const noexcept { return FObjectDisplayName; }
  const TGUID& ObjectID() const noexcept { return FObjectID; }
  std::int64_t ObjectVersion() const noexcept { return FObjectVersion; }

private:
  TTesselDataImage FObjectData;
  UString FObjectDisplayName;
  TGUID FObjectID;
  std::int64_t FObjectVersion = 0;
};

class TTesselDataRelease : public TTesselDataOperation {
  VELORA_CLASS(TTesselDataRelease, TTesselDataOperation)
public:
  TTesselDataRelease() = default;
  // Raises the object's Version by one.
  TTesselDataRelease(TTesselDataObject& AnObject, UString AnUserName);

  TTesselDataOperationKind Kind() const noexcept override {
    return TTesselDataOperationKind::okRelease;
  }
  void Apply(TTesselDataStorage& AStorage, UStringView AUserName) override;
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

  const TGUID& ObjectID() const noexcept { return FObjectID; }
  std::int64_t ObjectVersion() const noexcept { return FObjectVersion; }
  const UString& ObjectDisplayName() const noexcept { return FObjectDisplayName; }

private:
  TGUID FObjectID;
  std::int64_t FObjectVersion = 0;
  UString FObjectDisplayName;
};

// The fields every list operation shares.
class TTesselDataListOperation : public TTesselDataOperation {
  VELORA_CLASS(TTesselDataListOperation, TTesselDataOperation)
public:
  TTesselDataListOperation() = default;
  // Raises the list's Version by one.
  TTesselDataListOperation(TTesselDataList& AList, UString AnUserName);

  const UString& ListDisplayName() const noexcept { return FListDisplayName; }
  const TGUID& ListID() const noexcept { return FListID; }
  std::int64_t ListVersion() const noexcept { return FListVersion; }

protected:
  UString FListDisplayName;
  TGUID FListID;
  std::int64_t FListVersion = 0;
};

class TTesselDataInsertion : public TTesselDataListOperation {
  VELORA_CLASS(TTesselDataInsertion, TTesselDataListOperation)
public:
  TTesselDataInsertion() = default;
  // AListIndex -1 appends.
  TTesselDataInsertion(const TTesselDataObject& AnObject, TTesselDataList& AList,
                       std::int32_t AListIndex, UString AnUserName);

  TTesselDataOperationKind Kind() const noexcept override {
    return TTesselDataOperationKind::okInsertion;
  }
  void Apply(TTesselDataStorage& AStorage, UStringView AUserName) override;
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

  std::int32_t ListIndex() const noexcept { return FListIndex; }
  const UString& ObjectDisplayName() const noexcept { return FObjectDisplayName; }
  const TGUID& ObjectID() const noexcept { return FObjectID; }

private:
  std::int32_t FListIndex = 0;
  UString FObjectDisplayName;
  TGUID FObjectID;
};

class TTesselDataDeletion : public TTesselDataListOperation {
  VELORA_CLASS(TTesselDataDeletion, TTesselDataListOperation)
public:
  TTesselDataDeletion() = default;
  TTesselDataDeletion(const TTesselDataObject& AnObject, TTesselDataList& AList,
                      UString AnUserName);

  TTesselDataOperationKind Kind() const noexcept override {
    return TTesselDataOperationKind::okDeletion;
  }
  void Apply(TTesselDataStorage& AStorage, UStringView AUserName) override;
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

  const UString& ObjectDisplayName() const noexcept { return FObjectDisplayName; }
  const TGUID& ObjectID() const noexcept { return FObjectID; }

private:
  UString FObjectDisplayName;
  TGUID FObjectID;
};

class TTesselDataClearance : public TTesselDataListOperation {
  VELORA_CLASS(TTesselDataClearance, TTesselDataListOperation)
public:
  TTesselDataClearance() = default;
  TTesselDataClearance(TTesselDataList& AList, UString AnUserName);

  TTesselDataOperationKind Kind() const noexcept override {
    return TTesselDataOperationKind::okClearance;
  }
  void Apply(TTesselDataStorage& AStorage, UStringView AUserName) override;
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
};

class TTesselDataMove : public TTesselDataListOperation {
  VELORA_CLASS(TTesselDataMove, TTesselDataListOperation)
public:
  TTesselDataMove() = default;
  // AListIndex is the target index.
  TTesselDataMove(const TTesselDataObject& AnObject, TTesselDataList& AList,
                  std::int32_t AListIndex, UString AnUserName);

  TTesselDataOperationKind Kind() const noexcept override {
    return TTesselDataOperationKind::okMove;
  }
  void Apply(TTesselDataStorage& AStorage, UStringView AUserName) override;
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

  std::int32_t ListIndex() const noexcept { return FListIndex; }
  const UString& ObjectDisplayName() const noexcept { return FObjectDisplayName; }
  const TGUID& ObjectID() const noexcept { return FObjectID; }

private:
  std::int32_t FListIndex = 0;
  UString FObjectDisplayName;
  TGUID FObjectID;
};

// --- Operation list -----------------------------------------------------------------------

class TTesselDataOperationList : public TTesselPersistent {
  VELORA_CLASS(TTesselDataOperationList, TTesselPersistent)
public:
  TTesselDataOperationList() = default;

  void Add(std::unique_ptr<TTesselDataOperation> AnItem);
  // Frees every operation.
  void Clear();
  // Frees the operation.
  void Delete(std::int32_t Index);
  std::int32_t Count() const noexcept { return FItems.GetCount(); }
  TTesselDataOperation* GetItem(std::int32_t Index) const;

private:
  TTesselArrayList FItems; // owns its operations
};

// --- Change log ---------------------------------------------------------------------------

class TTesselDataChangeLog : public TTesselPersistent {
  VELORA_CLASS(TTesselDataChangeLog, TTesselPersistent)
public:
  // Inactive, lock count 0, no operations, no limit, not overfilled.
  TTesselDataChangeLog();
  explicit TTesselDataChangeLog(UString AnUserName);
  ~TTesselDataChangeLog() override;

  bool Active() const noexcept { return FActive; }
  void Activate() noexcept { FActive = true; }
  // When active: Clear and inactive.
  void Deactivate();
  // Active and not locked: journaling records.
  bool Enabled() const noexcept { return FActive && FLockCount == 0; }
  std::int32_t LockCount() const noexcept { return FLockCount; }
  void SetLockCount(std::int32_t AValue) noexcept { FLockCount = AValue; }
  void Lock() noexcept { ++FLockCount; }
  // LockCount - 1 when above 0.
  void Unlock() noexcept;
  std::int32_t OperationCount() const noexcept { return FOperations->Count(); }
  std::int32_t OperationLimit() const noexcept { return FOperationLimit; }
  void SetOperationLimit(std::int32_t AValue) noexcept { FOperationLimit = AValue; }
  bool Overfilled() const noexcept { return FOverfilled; }
  bool HasTooMuchChanges() const noexcept { return FOverfilled; }
  const UString& UserName() const noexcept { return FUserName; }
  void SetUserName(UStringView AValue);

  // Frees every operation; not overfilled any more.
  void Clear();
  bool IsEmpty() const noexcept { return OperationCount() == 0; }
  TTesselDataOperation* GetOperation(std::int32_t Index) const {
    return FOperations->GetItem(Index);
  }
  // Deletes the last operation when there is one.
  void RemoveLast();

  // Journaling, each nothing unless Enabled. Creation, modification and
  // release collapse with the last operation of the same object.
  void AddCreation(TTesselDataObject& AnObject);
  void AddModification(TTesselDataObject& AnObject);
  void AddRelease(TTesselDataObject& AnObject);
  void AddInsertion(TTesselDataList& AList, TTesselDataObject& AnObject, std::int32_t AListIndex);
  void AddDeletion(TTesselDataList& AList, TTesselDataObject& AnObject);
  void AddMove(TTesselDataList& AList, TTesselDataObject& AnObject, std::int32_t AListIndex);
  void AddClearance(TTesselDataList& AList);

  // Appends clones of another log's operations; an overfilled source or a
  // sum past OperationLimit clears this log and marks it overfilled.
  void Add(const TTesselDataChangeLog* AChangeLog);
  // Applies every operation to the storage, all or none; AUserName, the
  // authenticated user of the caller, stamps the changes and fills the
  // conflict messages. False when there was nothing to apply. An overfilled
  // log raises ETesselDataConflict (ctTooMuchChanges).
  bool Playback(TTesselDataStorage& AStorage, UStringView AUserName);

  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  bool FActive = false;
  std::int32_t FLockCount = 0;
  std::unique_ptr<TTesselDataOperationList> FOperations;
  std::int32_t FOperationLimit = 0;
  bool FOverfilled = false;
  UString FUserName;
};

// The change log locked for a scope.
class TTesselDataChangeLogLock {
public:
  explicit TTesselDataChangeLogLock(TTesselDataChangeLog& AChangeLog) : FChangeLog(AChangeLog) {
    FChangeLog.Lock();
  }
  ~TTesselDataChangeLogLock() { FChangeLog.Unlock(); }
  TTesselDataChangeLogLock(const TTesselDataChangeLogLock&) = delete;
  TTesselDataChangeLogLock& operator=(const TTesselDataChangeLogLock&) = delete;

private:
  TTesselDataChangeLog& FChangeLog;
};

// --- Memory snapshot ---------------------------------------------------------------------

// The in-memory image of a storage and its change log: the roll-back of
// play-back and the background saver's copy.
class TTesselDataMemorySnapshot {
public:
  // An empty memory stream.
  explicit TTesselDataMemorySnapshot(TTesselDataStorage& AStorage);
  TTesselDataMemorySnapshot(const TTesselDataMemorySnapshot&) = delete;
  TTesselDataMemorySnapshot& operator=(const TTesselDataMemorySnapshot&) = delete;
  ~TTesselDataMemorySnapshot();

  TTesselDataStorage& Storage() const noexcept { return *FStorage; }
  TTesselMemoryStream& Stream() const noexcept { return *FStream; }

  // Storage.SaveToMemorySnapshot(*this).
  void Request();
  // Storage.LoadFromMemorySnapshot(*this).
  void Rollback();

private:
  TTesselDataStorage* FStorage;
  std::unique_ptr<TTesselMemoryStream> FStream;
};

// Start-up: the seven operation classes into the class registry, so that the
// object reader and Clone can create them by name.
void RegisterTesselDataChangeLogClasses();

} // namespace velora
