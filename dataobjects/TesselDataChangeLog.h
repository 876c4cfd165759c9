// Change logs: the journal of one storage, a list of operations that each
// describe one creation, modification or release of a data object or one
// insertion, deletion, clearance or move in a data list, with the versions
// that play-back checks to find that somebody else changed the same thing
// first. Clients and the server exchange change logs to edit one document
// together; play-back applies a log to another copy, all or nothing.
//
// Persistent form (SaveToStream, and the same bytes in a zlib stream):
// Overfilled (Boolean); unless overfilled the operation count (LongInt) and
// the operations, each its kind code (Byte) and its fields, UserName first:
//   0 creation      UserName, ObjectID, ObjectClassName, ObjectVersion, ObjectData
//   1 modification  UserName, ObjectID, ObjectDisplayName, ObjectVersion, ObjectData
//   2 release       UserName, ObjectID, ObjectDisplayName, ObjectVersion
//   3 insertion     UserName, ListID, ListDisplayName, ListVersion, ListIndex,
//                   ObjectID, ObjectDisplayName
//   4 deletion      UserName, ListID, ListDisplayName, ListVersion, ObjectID,
//                   ObjectDisplayName
//   5 clearance     UserName, ListID, ListDisplayName, ListVersion
//   6 move          as an insertion; the index is the target index
// Strings are a LongInt count of UTF-16 units and the units, GUIDs 16 bytes,
// versions Int64, ObjectData a LongInt byte count and the bytes. A log read
// from outside is checked as it arrives: a count or size larger than the bytes
// that remain, or a kind code (top bit masked off) that is none of the seven,
// raises ETesselDataObjectReaderError; a compressed log may inflate to at most
// InflatedSizeLimit bytes.
//
// No lock of its own: a log belongs to one storage and is used under that
// storage's write lock, or it is a private log of one session.
#pragma once

#include "dataobjects/TesselDataObjects.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselPersistent.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(STooMuchChanges,
                      u"Die Zahl der abzugleichenden \u00C4nderungen ist zu gro\u00DF");
VELORA_RESOURCESTRING(SObjectMissing, u"%s existiert nicht mehr in der Zieldatenmenge");
VELORA_RESOURCESTRING(SObjectListMissing, u"%s existiert nicht mehr in der Zieldatenmenge");
VELORA_RESOURCESTRING(SObjectModified, u"\"%s\" wurde bereits von Benutzer \"%s\" modifiziert.");
VELORA_RESOURCESTRING(SObjectListModified,
                      u"\"%s\" wurde bereits von Benutzer \"%s\" modifiziert.");
// Play-back refusing what would free or take over an object that the document
// still holds elsewhere.
VELORA_RESOURCESTRING(SObjectStillHeld, u"%s wird in der Zieldatenmenge noch verwendet");
VELORA_RESOURCESTRING(SObjectOwnedElsewhere, u"%s geh\u00F6rt in der Zieldatenmenge bereits zu %s");
// Play-back refusing an image that makes an object part of itself.
VELORA_RESOURCESTRING(SObjectWouldContainItself,
                      u"%s kann nicht Teil von %s werden: es enthielte sich selbst.");
// Play-back refusing a value in a replayed image that no document may hold.
VELORA_RESOURCESTRING(SImageNumberNotFinite, u"Der Wert \"%s\" von %s ist keine endliche Zahl.");
VELORA_RESOURCESTRING(SImageDateInvalid, u"Der Wert \"%s\" von %s ist kein g\u00FCltiges Datum.");
// Reading a change log from outside.
VELORA_RESOURCESTRING(SUnknownOperationKind,
                      u"Unbekannte Art %d einer \u00C4nderung im \u00C4nderungsprotokoll.");
VELORA_RESOURCESTRING(SChangeLogTooLarge,
                      u"Das entpackte \u00C4nderungsprotokoll ist gr\u00F6\u00DFer als %d Bytes.");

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

class TTesselDataPlayback;

// --- Operations ---------------------------------------------------------------------------

class TTesselDataOperation : public TTesselPersistent {
  VELORA_CLASS(TTesselDataOperation, TTesselPersistent)
public:
  TTesselDataOperation() = default;
  explicit TTesselDataOperation(UString AnUserName) : FUserName(std::move(AnUserName)) {}

  // Who made the change, as the sender wrote it. Play-back stamps the name
  // its caller authenticated instead.
  const UString& UserName() const noexcept { return FUserName; }
  virtual TTesselDataOperationKind Kind() const noexcept = 0;
  // Applies the operation to the play-back's storage.
  virtual void Apply(TTesselDataPlayback& APlayback) = 0;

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
  void Apply(TTesselDataPlayback& APlayback) override;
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
  void Apply(TTesselDataPlayback& APlayback) override;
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
  void Apply(TTesselDataPlayback& APlayback) override;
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

  // UserName, ListID, ListDisplayName, ListVersion.
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

protected:
  // The list with ListID; ctObjectListMissing when there is none.
  TTesselDataList& TargetList(const TTesselDataPlayback& APlayback) const;
  // Unless its items are independent: ctObjectListModified when the list's
  // version is not below ListVersion.
  void CheckListVersion(const TTesselDataList& AList) const;
  // After the list changed: Changed, ChangedBy, the greater of both versions.
  void StampList(TTesselDataPlayback& APlayback, TTesselDataList& AList) const;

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
  void Apply(TTesselDataPlayback& APlayback) override;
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
  void Apply(TTesselDataPlayback& APlayback) override;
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
  void Apply(TTesselDataPlayback& APlayback) override;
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
  void Apply(TTesselDataPlayback& APlayback) override;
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
  // The last operation, nil when there is none.
  TTesselDataOperation* Last() const noexcept;

private:
  TTesselArrayList FItems{true}; // owns its operations
};

// --- Change log ---------------------------------------------------------------------------

class TTesselDataChangeLog : public TTesselPersistent {
  VELORA_CLASS(TTesselDataChangeLog, TTesselPersistent)
public:
  // The bytes a compressed log may inflate to unless told otherwise.
  static constexpr std::int64_t DefaultInflatedSizeLimit = std::int64_t{256} * 1024 * 1024;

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
  // 0: no limit.
  std::int32_t OperationLimit() const noexcept { return FOperationLimit; }
  void SetOperationLimit(std::int32_t AValue) noexcept { FOperationLimit = AValue; }
  bool Overfilled() const noexcept { return FOverfilled; }
  bool HasTooMuchChanges() const noexcept { return FOverfilled; }
  const UString& UserName() const noexcept { return FUserName; }
  void SetUserName(UStringView AValue);
  // The most bytes LoadFromZipStream inflates before it refuses the log.
  std::int64_t InflatedSizeLimit() const noexcept { return FInflatedSizeLimit; }
  void SetInflatedSizeLimit(std::int64_t AValue) noexcept { FInflatedSizeLimit = AValue; }

  // Frees every operation; not overfilled any more.
  void Clear();
  bool IsEmpty() const noexcept { return OperationCount() == 0; }
  TTesselDataOperation* GetOperation(std::int32_t Index) const {
    return FOperations->GetItem(Index);
  }
  // Deletes the last operation when there is one.
  void RemoveLast();

  // Journaling, each nothing unless Enabled. A creation, modification or
  // release collapses with the last operation when that is a creation or
  // modification of the same object (see the implementation).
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
  // authenticated user of the caller, stamps the changes (CreatedBy,
  // ChangedBy) whatever names the operations carry. False when there was
  // nothing to apply. An overfilled log raises ETesselDataConflict
  // (ctTooMuchChanges). A failure restores the storage and its change log
  // from a snapshot taken first, Modified included, and passes on.
  //
  // The restored document consists of new object instances: nothing outside
  // the document may keep pointers into it across a play-back.
  bool Playback(TTesselDataStorage& AStorage, UStringView AUserName) const;

  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

  // The zlib form of the inherited one, inflated in full (at most
  // InflatedSizeLimit bytes) before it is read, so the counts in it are
  // checked against what arrived.
  void LoadFromZipStream(TStream& AStream);

private:
  // The operation the journaling call would collapse with: the last one when
  // it is a creation or modification of AnObject.
  TTesselDataOperation* CollapsibleLast(const TTesselDataObject& AnObject) const noexcept;

  bool FActive = false;
  std::int32_t FLockCount = 0;
  std::unique_ptr<TTesselDataOperationList> FOperations;
  std::int32_t FOperationLimit = 0;
  bool FOverfilled = false;
  UString FUserName;
  std::int64_t FInflatedSizeLimit = DefaultInflatedSizeLimit;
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

// --- Play-back ------------------------------------------------------------------------------

// GUIDs as keys of the standard hash containers.
struct TTesselGUIDHash {
  std::size_t operator()(const TGUID& AGuid) const noexcept;
};

// One play-back of a log into a storage, as the operations see it: the
// target, the authenticated user, lookups, and what the play-back keeps
// track of so that the document is never left naming an object it freed:
//   - a deletion from an owning list (and a clearance of one) takes the
//     objects out into the storage's custody first, so that a later
//     operation of the same log can take them back (a move between owning
//     lists, into a field);
//   - a deleted object that no later operation names (looks up, refers to
//     in an image or takes into a field; itself or one of its parts) is
//     freed when the log has been applied, through the release path of a
//     local deletion, so its releases run here too: nothing inside a list
//     operation is journaled, so what the sender's releases cleared or freed
//     arrives as no operation of its own. First every such object goes back
//     into the list it was deleted from, then the lists delete them one
//     after the other in the order of their deletions, so that each release
//     finds what the sender's found: the object in its list (an event in
//     the plan's events, which its block ring is closed over), a lesson with
//     its event, the objects deleted after it still in their lists. Then,
//     when a list or field of the document still names such an object (or
//     one of its parts), the play-back is refused (ctSemanticConflict): the
//     releases left a reference the sender's did not. That walk runs once,
//     at the end, and compares addresses only, so it never reaches a freed
//     object;
//   - what else a creation or a deletion left in custody is freed when the
//     log has been applied, unless a list or field of the document still refers to it
//     or to one of its parts (it then stays in custody, alive, and the
//     references stay valid);
//   - a release of an object that a list or field of the document still
//     holds or refers to, itself or one of its parts, is refused
//     (ctSemanticConflict);
//   - a reference inside a replayed image to an object the document does not
//     have is refused (ctObjectMissing) rather than left as a placeholder;
//   - an insertion into an owning list that the object itself owns, directly
//     or further up, is refused (ctSemanticConflict): the object would own
//     itself;
//   - an object that a replayed image puts into a field of the object it
//     describes is refused (ctSemanticConflict) when it is that object or
//     owns it, directly or further down;
//   - a float in a replayed image that is not finite (NaN, infinite), or a
//     date or time outside the range of the date routines, is refused
//     (ctSemanticConflict). Only images are checked: a document loaded from
//     its own file takes what it holds;
//   - a creation makes, of the classes that share the stored public name, the
//     one that the list the log inserts the object into next expects, as the
//     readers make the class of the place they fill (a key table takes only
//     entries of its own class, and two key classes share one name). When no
//     later insertion places it, or its list is not in the document yet, it
//     is the first class of the name.
// Who holds what is found by walking the document (the storage and every
// object in its custody) once when a release or the end needs it, and kept
// up to date while releases follow one another.
class TTesselDataPlayback {
public:
  // AnOperations, when given, are the operations being applied (to look
  // ahead for where a created object lands); they must outlive the play-back.
  TTesselDataPlayback(TTesselDataStorage& AStorage, UStringView AUserName,
                      const TTesselDataOperationList* AnOperations = nullptr);
  TTesselDataPlayback(const TTesselDataPlayback&) = delete;
  TTesselDataPlayback& operator=(const TTesselDataPlayback&) = delete;
  ~TTesselDataPlayback();

  TTesselDataStorage& Storage() const noexcept { return *FStorage; }
  const UString& UserName() const noexcept { return FUserName; }
  // The local time stamp (TTesselSystemInfo::GetLocalTimeStamp), with the
  // zone's offset looked up once a second rather than for every change.
  TDateTime TimeStamp();

  // The registered object with that ID: nil when there is none; an entry of
  // another kind (a list for an object, an object for a list) raises EInvalidCast.
  TTesselDataObject* FindObject(const TGUID& AnID) const;
  TTesselDataList* FindList(const TGUID& AnID) const;
  // The list in the document that the first insertion after ACreation (one
  // of the operations) puts its object into; nil when there is none.
  const TTesselDataList* LandingList(const TTesselDataCreation& ACreation);
  // The object waits in custody for a later insertion, or for the end.
  void NoteUnplaced(const TGUID& AnObjectID);
  // A replayed deletion (or clearance) took the object out of the owning
  // list into custody.
  void NoteDeleted(const TTesselDataObject& AnObject, const TTesselDataList& AList);
  // A later operation named the object (looked it up, or its image refers to
  // it or takes it into a field): a deleted object that owns it, or that it
  // is, is no longer freed at the end.
  void NoteNamed(const TTesselDataAbstractObject* AnObject) const noexcept;
  // Reads an image into the object through the binary reader (not
  // recursive); a reference to an object the document does not have raises
  // ctObjectMissing, an object that would contain itself or a value no
  // document may hold ctSemanticConflict.
  void ReadImage(TTesselDataObject& AnObject, const TTesselDataImage& AnImage);
  // Whether AnObject is ANode or lies in what ANode owns, down the tree.
  bool Contains(const TTesselDataAbstractObject& ANode,
                const TTesselDataAbstractObject& AnObject) const;
  // Whether a list or field of the document, other than the storage's
  // custody and the object's own parts, holds or refers to the object or to
  // one of its parts.
  bool IsHeldElsewhere(const TTesselDataObject& AnObject);
  // A release freed an object: what it held no longer counts.
  void ObjectReleased(const TTesselDataObject* AnObject) noexcept;
  // The document changed in a way the hold index does not follow.
  void DocumentChanged() noexcept;
  // After the last operation: frees the deleted objects nothing named again,
  // then what else was left unplaced, then refuses what still names one of
  // the deleted objects freed (see above).
  void Finish();

private:
  struct THolds;
  struct TFreed {
    const TTesselDataAbstractObject* Object;
    UString DisplayName;
  };
  void BuildHolds();
  void FindLandings();
  void NoteFreeing(const TTesselDataObject& AnObject);
  void FreeDeleted();
  void FreeUnplaced();
  void CheckFreedUnnamed();

  TTesselDataStorage* FStorage;
  UString FUserName;
  const TTesselDataOperationList* FOperations;
  // Each creation that a later insertion places: that insertion's list ID.
  std::unordered_map<const TTesselDataCreation*, TGUID> FLandings;
  bool FHasLandings = false;
  std::vector<TGUID> FUnplaced;
  // The objects replayed deletions left in custody, each with whether a later
  // operation named it and the list it left; and what the end freed of them,
  // with their parts.
  struct TDeleted {
    bool IsNamed;
    TGUID ListID;
  };
  mutable std::unordered_map<TGUID, TDeleted, TTesselGUIDHash> FDeleted;
  std::vector<TFreed> FFreed;
  std::unique_ptr<THolds> FHolds;
  std::int64_t FZoneSecond = 0;
  std::int32_t FZoneOffset = 0;
  bool FHasZone = false;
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

// Start-up: the seven operation classes (and the log and its list) into the
// class registry, so that the object reader and Clone can create them by name.
void RegisterTesselDataChangeLogClasses();

} // namespace velora
