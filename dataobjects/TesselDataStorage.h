// Data storages: one document each, the root of a tree of data objects with
// its change log, the registry that finds its objects by GUID, a
// many-readers, one-writer lock and its file.
//
// Ownership. The storage frees what its subclass's FreeProperties frees, and
// the objects in its custody: objects that belong to the document but to no
// owning list or object yet. The readers put placeholders for references
// there (an object known only by a reference until its whole form is read),
// play-back puts new objects there until an insertion puts them into an
// owning list, and an owning list under the storage hands its extracted items
// there. An object leaves the custody when an owning list takes it, when a
// reader hands it to a caller as the object to keep, or when it is freed.
// Clear frees what is still in custody after ResetProperties (the document is
// empty by then, so nothing refers to it any more), and so does destruction.
//
// Concurrency: the storage's own operations take no lock; callers hold the
// right one (BeginRead/BeginWrite or the guards below). Modified alone may be
// read and written from the background saver's thread.
#pragma once

#include "dataobjects/TesselDataObjects.h"
#include "foundation/TesselFileStream.h"
#include "foundation/TesselMaps.h"
#include "foundation/TesselSyncObjs.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace velora {

class TTesselDataMemorySnapshot;

enum class TTesselDataFileFormat : std::uint8_t { ffXML = 0, ffBinary = 1 };

// The phases subclasses test to skip work.
enum class TTesselDataStorageState : std::uint8_t {
  dssPlayback = 0, // a change log is being played back into the storage
  dssClearing = 1  // the storage is being cleared or destroyed
};

// A set of storage states; bit n stands for the state of ordinal n.
class TTesselDataStorageStates {
public:
  constexpr TTesselDataStorageStates() = default;
  constexpr TTesselDataStorageStates(std::initializer_list<TTesselDataStorageState> AStates) {
    for (const TTesselDataStorageState S : AStates) {
      Include(S);
    }
  }
  constexpr std::uint8_t Bits() const noexcept { return FBits; }
  constexpr bool Contains(TTesselDataStorageState AState) const noexcept {
    return (FBits >> static_cast<unsigned>(AState)) & 1u;
  }
  constexpr void Include(TTesselDataStorageState AState) noexcept {
    FBits = static_cast<std::uint8_t>(FBits | (1u << static_cast<unsigned>(AState)));
  }
  constexpr void Exclude(TTesselDataStorageState AState) noexcept {
    FBits = static_cast<std::uint8_t>(FBits & ~(1u << static_cast<unsigned>(AState)));
  }
  constexpr bool Empty() const noexcept { return FBits == 0; }
  friend constexpr bool operator==(TTesselDataStorageStates, TTesselDataStorageStates) = default;

private:
  std::uint8_t FBits = 0;
};

// GUID to object; the objects are not owned.
class TTesselDataObjectRegistry {
public:
  TTesselDataObjectRegistry();
  TTesselDataObjectRegistry(const TTesselDataObjectRegistry&) = delete;
  TTesselDataObjectRegistry& operator=(const TTesselDataObjectRegistry&) = delete;

  // Only when no object is registered under the object's ID (an existing entry stays).
  void AddObject(TTesselDataAbstractObject* ADataObject);
  // Removes the entry under the object's ID only when it maps to this very object.
  void RemoveObject(const TTesselDataAbstractObject* ADataObject);
  bool ContainsObject(const TTesselDataAbstractObject* ADataObject) const;
  TTesselDataAbstractObject* GetObject(const TGUID& AnID) const;
  // GetObject, and the data class of the object found (untouched when none
  // is), known without reaching the object.
  TTesselDataAbstractObject* GetObject(const TGUID& AnID, const TTesselDataClass*& AClass) const;
  std::int32_t Count() const noexcept { return static_cast<std::int32_t>(FObjectMap.Size()); }
  // Room for ACount more objects, so a read that knows how many come does
  // not grow the map on the way.
  void Reserve(std::int32_t ACount);

private:
  // Keyed by the GUID itself: a look-up costs one hash of 16 bytes, no boxed
  // key and no text form. Nothing walks the map, so its order shows nowhere.
  // The entry keeps the object's data class too: a reader checks the class of
  // a referenced object without a cache miss on the object.
  TTesselGuidTable<TTesselDataAbstractObject*, const TTesselDataClass*> FObjectMap;
};

class TTesselDataStorage : public TTesselDataAbstractObject {
  VELORA_DATA_CLASS_BODY(TTesselDataStorage, TTesselDataAbstractObject, u"TTesselDataStorage",
                         u"TTesselDataStorage")
public:
  static constexpr std::int32_t DefaultReadersCount = 10;

protected:
  TTesselDataStorage() : TTesselDataStorage(DefaultReadersCount) {}
  // A new GUID, no owner; an inactive change log; ffXML; FileName :=
  // GetDefaultFileName (during AfterConstruction, where the subclass is whole);
  // not modified; no backups; a lock for AReadersCount concurrent readers.
  explicit TTesselDataStorage(std::int32_t AReadersCount);

public:
  ~TTesselDataStorage() override;

  using TTesselDataAbstractObject::AsStorage;
  TTesselDataStorage* AsStorage() noexcept override { return this; }

  // --- Properties -------------------------------------------------------------------------
  TTesselDataChangeLog& ChangeLog() const noexcept { return *FChangeLog; }
  TTesselDataObjectRegistry& ObjectRegistry() const noexcept { return *FObjectRegistry; }
  TTesselReadWriteMutex& ReadWriteMutex() const noexcept { return *FReadWriteMutex; }
  bool FileIsOpen() const noexcept { return FFileStream != nullptr; }
  bool FileIsReadOnly() const noexcept;
  TTesselDataStorageStates State() const noexcept { return FState; }
  bool CreateBackups() const noexcept { return FCreateBackups; }
  void SetCreateBackups(bool AValue) noexcept { FCreateBackups = AValue; }
  const UString& FileName() const noexcept { return FFileName; }
  void SetFileName(UString AValue) { FFileName = std::move(AValue); }
  TTesselDataFileFormat FileFormat() const noexcept { return FFileFormat; }
  void SetFileFormat(TTesselDataFileFormat AValue) noexcept { FFileFormat = AValue; }
  std::int64_t FileVersion() const noexcept { return FFileVersion; }
  void SetFileVersion(std::int64_t AValue) noexcept { FFileVersion = AValue; }
  bool Modified() const noexcept { return FModified.load(); }
  void SetModified(bool AValue) noexcept { FModified.store(AValue); }

  // --- Change tracking and state ------------------------------------------------------------
  // Nothing while change tracking is locked; else Changed := the local time
  // stamp, Modified := true, FileVersion + 1. Stamps no ChangedBy, climbs no further.
  void Change() override;
  void LockChangeTracking() noexcept { ++FChangeTrackingLockCount; }
  void UnlockChangeTracking() noexcept;
  bool IsChangeTrackingLocked() const noexcept { return FChangeTrackingLockCount > 0; }
  void IncludeState(TTesselDataStorageState AState) noexcept { FState.Include(AState); }
  void ExcludeState(TTesselDataStorageState AState) noexcept { FState.Exclude(AState); }
  // With dssClearing and change tracking locked (both undone also on
  // failure): ResetProperties, then the objects still in custody are freed.
  // The change log, Modified and FileName stay.
  void Clear();
  // BeforeNewFile; CloseFile; Clear; FileName := empty; a new ID; Modified :=
  // false; the change log cleared; AfterNewFile.
  void NewFile();
  // Closes the held file; nothing here (the file operations add it).
  virtual void CloseFile() {}

  // --- Custody ------------------------------------------------------------------------------
  // Takes the object into custody (its owner becomes the storage); nil does nothing.
  void Adopt(TTesselDataPtr<TTesselDataAbstractObject> AnObject);
  // Takes the object out of custody and hands it to the caller; nil when the
  // storage does not hold it.
  TTesselDataPtr<TTesselDataAbstractObject> Release(TTesselDataAbstractObject* AnObject) noexcept;
  bool HoldsObject(const TTesselDataAbstractObject* AnObject) const noexcept;
  std::int32_t HeldObjectCount() const noexcept { return static_cast<std::int32_t>(FHeldCount); }
  // Calls AVisit with every object in custody, in no particular order; the
  // visitor must leave the custody as it is.
  template <class F> void ForEachHeldObject(F&& AVisit) const {
    for (const TTesselDataAbstractObject* Object : FCustody) {
      if (Object != nullptr) {
        AVisit(Object);
      }
    }
  }
  // An object of the document is being freed: out of the registry (when the
  // entry is this very object) and out of custody.
  void ForgetObject(const TTesselDataAbstractObject* AnObject) noexcept;

  // --- Locks (no time-out; the wait results are not looked at) --------------------------------
  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();

  // --- Memory snapshot (roll-back of play-back, the background saver's copy) ------------------
  // Stream position 0; the storage in the binary form (recursive), then the
  // change log's persistent form; Modified := false.
  void SaveToMemorySnapshot(TTesselDataMemorySnapshot& ASnapshot);
  // The change log cleared; stream position 0; under the change log's lock and
  // locked change tracking: Clear and ReadProperties through the binary
  // reader (recursive); then the change log from the rest of the stream;
  // Modified := false.
  void LoadFromMemorySnapshot(TTesselDataMemorySnapshot& ASnapshot);

  // --- Properties and hooks ---------------------------------------------------------------
  void InitProperties() override;
  void ResetProperties() override;
  // The inherited ones, then "FileVersion" (Int64, default 0). The storage's
  // own GUID is not part of the form.
  void DefineDataProperties(TTesselDataProperties& AProperties) override;

protected:
  virtual void AfterNewFile() {}
  virtual void AfterLoad() {}
  virtual void AfterSave() {}
  virtual void BeforeNewFile() {}
  virtual void BeforeLoad() {}
  virtual void BeforeSave() {}
  // Empty here; the storage takes it as FileName when it is made.
  virtual UString GetDefaultFileName() const { return UString(); }
  // Empty here; loaded in place of a missing file.
  virtual UString GetTemplateFileName() const { return UString(); }
  // Stops the background saver; nothing here (the saver adds it).
  virtual void StopBackgroundSaver() {}

  // FileName := GetDefaultFileName, then the inherited set-up.
  void AfterConstruction() override;
  // StopBackgroundSaver; LockChangeTracking; dssClearing; the inherited
  // tear-down (FreeProperties); the custody freed; the change log deactivated.
  void BeforeDestruction() override;

  std::unique_ptr<TTesselFileStream>& FileStream() noexcept { return FFileStream; }

private:
  void FreeCustody() noexcept;
  // Takes the entry of a held object out of the custody.
  void DropHeld(const TTesselDataAbstractObject* AnObject) noexcept;
  // Closes the gaps that objects leaving the custody left behind.
  void PackCustody() noexcept;

  std::unique_ptr<TTesselDataChangeLog> FChangeLog;
  std::int32_t FChangeTrackingLockCount = 0;
  bool FCreateBackups = false;
  TTesselDataFileFormat FFileFormat = TTesselDataFileFormat::ffXML;
  UString FFileName;
  std::unique_ptr<TTesselFileStream> FFileStream;
  std::int64_t FFileVersion = 0;
  std::atomic<bool> FModified{false};
  std::unique_ptr<TTesselDataObjectRegistry> FObjectRegistry;
  std::unique_ptr<TTesselReadWriteMutex> FReadWriteMutex;
  TTesselDataStorageStates FState;
  // Held objects in the order they arrived (freed newest first); an object
  // that left leaves nil behind until the entries are packed. Each held
  // object knows its index (FCustodySlot), so taking one in or out costs one
  // step and no allocation of its own.
  std::vector<TTesselDataAbstractObject*> FCustody;
  std::size_t FHeldCount = 0;
  bool FFreeingCustody = false; // indexes must stay where they are
};

// The storage's read lock for a scope.
class TTesselDataReadLock {
public:
  explicit TTesselDataReadLock(TTesselDataStorage& AStorage) : FStorage(AStorage) {
    FStorage.BeginRead();
  }
  ~TTesselDataReadLock() { FStorage.EndRead(); }
  TTesselDataReadLock(const TTesselDataReadLock&) = delete;
  TTesselDataReadLock& operator=(const TTesselDataReadLock&) = delete;

private:
  TTesselDataStorage& FStorage;
};

// The storage's write lock for a scope.
class TTesselDataWriteLock {
public:
  explicit TTesselDataWriteLock(TTesselDataStorage& AStorage) : FStorage(AStorage) {
    FStorage.BeginWrite();
  }
  ~TTesselDataWriteLock() { FStorage.EndWrite(); }
  TTesselDataWriteLock(const TTesselDataWriteLock&) = delete;
  TTesselDataWriteLock& operator=(const TTesselDataWriteLock&) = delete;

private:
  TTesselDataStorage& FStorage;
};

// Change tracking locked for a scope.
class TTesselChangeTrackingLock {
public:
  explicit TTesselChangeTrackingLock(TTesselDataStorage& AStorage) : FStorage(AStorage) {
    FStorage.LockChangeTracking();
  }
  ~TTesselChangeTrackingLock() { FStorage.UnlockChangeTracking(); }
  TTesselChangeTrackingLock(const TTesselChangeTrackingLock&) = delete;
  TTesselChangeTrackingLock& operator=(const TTesselChangeTrackingLock&) = delete;

private:
  TTesselDataStorage& FStorage;
};

} // namespace velora
