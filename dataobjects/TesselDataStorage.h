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

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace velora {

class TTesselDataMemorySnapshot;
class TTesselDataSnapshot;
class TTesselDataStorageBackgroundSaverThread;

enum class TTesselDataFileFormat : std::uint8_t { ffXML = 0, ffBinary = 1 };

// The log namespace of the storages' files and of the background saver.
inline constexpr char16_t DataStorageLogNamespace[] = u"Tessel.DataObjects.Storage";

VELORA_RESOURCESTRING(SBackgroundSaveFailed,
                      u"\"%s\" konnte im Hintergrund nicht gespeichert werden: %s");
VELORA_RESOURCESTRING(SBackgroundSaveAbandoned,
                      u"\"%s\" wurde beim Beenden nicht gespeichert: Die Lesesperre wurde "
                      u"nicht frei.");
VELORA_RESOURCESTRING(SStorageNotCopyable,
                      u"Von der Klasse \"%s\" kann keine Kopie des Datenbestands angelegt werden.");

// For tests: called when a save has written and flushed the temporary file
// and is about to put it in place of the target; nil (the default) for none.
// What it raises fails the save (the temporary file is removed).
using TTesselDataReplaceHook = void (*)(UStringView ATempFileName, UStringView ATargetName);
void SetDataFileReplaceHook(TTesselDataReplaceHook AHook) noexcept;

// The phases subclasses test to skip work.
enum class TTesselDataStorageState : std::uint8_t {
  dssPlayback = 0, // a change log is being played back into the storage
  dssClearing = 1  // the storage is being cleared or destroyed
};

// A set of storage states; bit n stands for the state of ordinal n.
// A document in a data format newer than this program reads (plans and the
// users workspace alike).
VELORA_DECLARE_EXCEPTION(EDataFormatError, ETesselException);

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
  // The object under AnID unless another one is registered there; whether it
  // was put. The object's own ID is not looked at.
  bool AddObjectAs(TTesselDataAbstractObject* ADataObject, const TGUID& AnID);
  // AddObject for a batch of objects under the IDs and classes given with
  // them (the objects are not reached), in the order of the map's memory.
  using TBatch = std::vector<
      TTesselGuidTable<TTesselDataAbstractObject*, const TTesselDataClass*>::TBatchEntry>;
  void AddObjects(TBatch& ABatch);
  // Removes the entry under the object's ID only when it maps to this very object.
  void RemoveObject(const TTesselDataAbstractObject* ADataObject);
  bool ContainsObject(const TTesselDataAbstractObject* ADataObject) const;
  TTesselDataAbstractObject* GetObject(const TGUID& AnID) const;
  // GetObject, and the data class of the object found (untouched when none
  // is), known without reaching the object.
  TTesselDataAbstractObject* GetObject(const TGUID& AnID, const TTesselDataClass*& AClass) const;
  // Staged entries count.
  std::int32_t Count() const noexcept;
  // A hint that AnID is looked up soon (see TTesselGuidTable::Prefetch).
  void Prefetch(const TGUID& AnID) const noexcept { FObjectMap.Prefetch(AnID); }
  // Room for ACount more objects, so a read that knows how many come does
  // not grow the map on the way.
  void Reserve(std::int32_t ACount);

  // --- Entries on their way in ----------------------------------------------------------------
  // A staged entry is answered by every look-up, add and removal at once, but
  // goes into the map only some entries later, when its slot, fetched into
  // the cache when it was staged, has arrived: a reader that registers many
  // IDs in a row does not wait for memory at each one. Whether the map holds
  // the ID already shows when the entry goes in. Staged entries go in oldest
  // first.
  struct TStagedEntry {
    TGUID ID;
    TTesselDataAbstractObject* Object = nullptr;
    const TTesselDataClass* Class = nullptr;
    TGUID Former;               // the stager's, kept with the entry
    bool FormerPending = false; // the stager's ID was yet to be drawn
  };
  static constexpr std::size_t StageSize = 8;
  std::size_t StagedCount() const noexcept { return FStagedCount; }
  bool StageFull() const noexcept { return FStagedCount == StageSize; }
  // Whether an entry under AnID, or one of the object, is staged.
  bool IsStaged(const TGUID& AnID) const noexcept { return FindStaged(AnID) != nullptr; }
  bool IsStagedObject(const TTesselDataAbstractObject* AnObject) const noexcept;
  // Stages the object under AnID; nothing may be staged under AnID yet and
  // the stage must not be full.
  void Stage(TTesselDataAbstractObject* ADataObject, const TGUID& AnID, const TGUID& AFormer,
             bool IsFormerPending);
  // The oldest staged entry; the stage is not empty.
  const TStagedEntry& OldestStaged() const noexcept { return FStaged[FStagedFirst]; }
  // The oldest staged entry into the map: whether it went in. It leaves the
  // stage either way, unless the map fails to grow.
  bool CommitOldest();
  // The oldest staged entry leaves the stage without going in.
  void DropOldest() noexcept;
  // The object's staged entry, if any, leaves the stage without going in.
  void Unstage(const TTesselDataAbstractObject* AnObject) noexcept;

private:
  const TStagedEntry* FindStaged(const TGUID& AnID) const noexcept {
    return FStagedCount != 0 && (FStagedBits & StageBit(AnID)) != 0 ? FindStagedSlow(AnID)
                                                                    : nullptr;
  }
  const TStagedEntry* FindStagedSlow(const TGUID& AnID) const noexcept;
  // Takes the staged entry at AnIndex (counted from the oldest) out.
  void UnstageAt(std::size_t AnIndex) noexcept;
  // A bit of the GUID: the stage is searched only when the bits of its
  // entries have that one.
  static std::uint64_t StageBit(const TGUID& AnID) noexcept {
    return std::uint64_t{1} << (AnID.D4[7] & 63u);
  }
  void MarkStaged() noexcept;

  // Keyed by the GUID itself: a look-up costs one hash of 16 bytes, no boxed
  // key and no text form. Nothing walks the map, so its order shows nowhere.
  // The entry keeps the object's data class too: a reader checks the class of
  // a referenced object without a cache miss on the object.
  TTesselGuidTable<TTesselDataAbstractObject*, const TTesselDataClass*> FObjectMap;
  // A ring, oldest at FStagedFirst.
  std::array<TStagedEntry, StageSize> FStaged{};
  std::size_t FStagedFirst = 0;
  std::size_t FStagedCount = 0;
  std::uint64_t FStagedBits = 0; // the StageBit of each staged entry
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

  // Which content the storage holds: equal stamps of one process mean the
  // same content. Every change counts (also while change tracking is
  // locked, where FileVersion stays), as does every clear (so every load)
  // and every reordering noted; the storage part tells storages apart, also
  // one made where another was freed. Read and noted under the storage's
  // lock, as the content itself.
  struct TContentStamp {
    std::uint64_t Storage = 0;
    std::uint64_t Changes = 0;
    friend bool operator==(const TContentStamp&, const TContentStamp&) = default;
  };
  TContentStamp ContentStamp() const noexcept { return {FInstance, FContentChanges}; }
  // For changes that reach no Change(): a list put in another order.
  void NoteContentChange() noexcept { ++FContentChanges; }

  // --- Change tracking and state ------------------------------------------------------------
  // Nothing while change tracking is locked; else Changed := the local time
  // stamp, Modified := true, FileVersion + 1. Stamps no ChangedBy, climbs no further.
  void Change() override;
  void LockChangeTracking() noexcept { ++FChangeTrackingLockCount; }
  void UnlockChangeTracking() noexcept;
  bool IsChangeTrackingLocked() const noexcept { return FChangeTrackingLockCount > 0; }
  void IncludeState(TTesselDataStorageState AState) noexcept { FState.Include(AState); }
  void ExcludeState(TTesselDataStorageState AState) noexcept { FState.Exclude(AState); }
  // With dssClearing, change tracking and the change log locked (all undone
  // also on failure): ResetProperties, then the objects still in custody are
  // freed. Nothing is journaled; the change log, Modified and FileName stay.
  void Clear();
  // BeforeNewFile; CloseFile; Clear; FileName := empty; a new ID; Modified :=
  // false; the change log cleared; AfterNewFile.
  void NewFile();
  // Frees the held file stream, when there is one.
  void CloseFile();
  // A new, empty storage of this storage's class, made by the factory
  // registered for it (RegisterDataStorageClass), with this storage's ID;
  // raises ETesselException for a class that has none.
  TTesselDataPtr<TTesselDataStorage> NewInstance() const;

  // --- Streams --------------------------------------------------------------------------
  // Each load that fails leaves the storage as it was before it: contents,
  // change log, FileName and Modified (a memory snapshot taken first is read
  // back), so a later save cannot write a half-read document. The stream
  // stands wherever the failed read stopped.
  //
  // Under locked change tracking and the change log's lock: Clear, then the
  // properties from the XML form; Modified stays as it was.
  void LoadFromXMLStream(TStream& AStream);
  // The same from the binary form; then Modified := false.
  void LoadFromBinStream(TStream& AStream);
  // The same from the compressed stream; Modified stays as it was.
  void LoadFromZIPStream(TStream& AStream);
  void SaveToXMLStream(TStream& AStream) const;
  void SaveToBinStream(TStream& AStream) const;
  // The binary form as one zlib stream (level 9, 15 window bits).
  void SaveToZIPStream(TStream& AStream) const;
  // LoadFromBinStream of the file (fomOpenRead, famShareExclusive).
  void LoadFromBinFile(UStringView AFileName);
  // The binary form put in place of the file as SaveToFile does it, without
  // a backup.
  void SaveToBinFile(UStringView AFileName) const;

  // --- Files ------------------------------------------------------------------------------
  // Files are written atomically: the form goes into memory, then into a
  // hidden file beside the target ("." + name + ".tmp", fomCreate and
  // famShareExclusive) in blocks of 1 MiB, which is flushed to disk and
  // renamed onto the target; then the folder is flushed. At every moment the
  // target holds the old or the new document, whole; a temporary file left
  // by a crash is emptied and used again by the next save (or removed by
  // RemoveLeftoverSaveFiles). Saves of one file
  // within the process take turns. A target without any write bit is
  // refused with access denied (5), as opening it for writing would be.
  //
  // LoadFromFile(FileName) and LoadFromFile(FileName, ATimeOut).
  void LoadFromFile();
  void LoadFromFile(std::uint32_t ATimeOut);
  // Nothing for an empty name. An existing file: BeforeLoad; the change log
  // cleared; FileName := AFileName; the file (fomOpenRead and
  // famShareDenyWrite, else fomOpenRead and famShareDenyNone) read by
  // FileFormat under locked change tracking; Modified := false; AfterLoad.
  // A missing file with an existing GetTemplateFileName: the template read
  // the same way (FileName holds its name meanwhile), then FileName :=
  // AFileName. Neither: nothing happens at all.
  virtual void LoadFromFile(UStringView AFileName);
  // Nothing for an empty name or a missing file; else as above, the file
  // opened with fomOpenRead and famShareDenyWrite, retrying a refused open
  // until ATimeOut ms have passed; no template.
  void LoadFromFile(UStringView AFileName, std::uint32_t ATimeOut);
  // SaveToFile(FileName).
  void SaveToFile();
  // Nothing for an empty name. BeforeSave; FileName := AFileName unless a
  // file is held open (the held file is written then); its folder created;
  // the form of FileFormat written as above. With CreateBackups, before the
  // new file takes the name, the document's present file becomes the backup
  // of the day when there is none yet: the name without its extension, ".",
  // today's date "yyyy-mm-dd", ".backup" (Plan.xml on 5 March 2024:
  // Plan.2024-03-05.backup), a hard link to the old file (a copy where the
  // file system has none). A held file is opened again on the new file with
  // its modes. Modified := false; AfterSave. A failure leaves the document's
  // file and Modified as they were.
  virtual void SaveToFile(UStringView AFileName);

  // The file held open: OpenFile(FileName, ReadOnly).
  void OpenFile(bool ReadOnly);
  // Nothing for an empty name or a missing file; else any held file is
  // closed; BeforeLoad; the change log cleared; FileName := AFileName; the
  // file opened and held (read-only: fomOpenRead and famShareDenyNone; else
  // fomOpenReadWrite and famShareDenyWrite, falling back to the read-only
  // modes) and read by FileFormat; a failed read closes it again;
  // Modified := false; AfterLoad.
  void OpenFile(UStringView AFileName, bool ReadOnly);
  // As OpenFile with fomOpenReadWrite and famShareExclusive, no fallback; a
  // failed load closes the file.
  void OpenFileExclusive(UStringView AFileName);
  // Nothing unless a file is held; a read-only one is refused with access
  // denied (5). BeforeSave; the held file replaced as above (no backup) and
  // held again; Modified := false; AfterSave.
  void StoreFile();
  // Nothing for an empty name. Any held file is closed; BeforeSave; FileName
  // := AFileName when TakeFileName; the folder created; the file replaced as
  // above (no backup) and then held (fomOpenReadWrite, famShareDenyWrite);
  // Modified := false; AfterSave.
  void StoreFile(UStringView AFileName, bool TakeFileName);

  // --- Snapshot files -----------------------------------------------------------------------
  // Nothing for an empty snapshot FileName; else its folder created and the
  // file written as above (no backup): the binary form, then the change
  // log's persistent form; Modified := false.
  void SaveToSnapshot(TTesselDataSnapshot& ASnapshot);
  // Nothing for an empty or missing snapshot FileName; else the file
  // (fomOpenRead, famShareDenyWrite) read as LoadFromMemorySnapshot reads
  // memory, but in the shared binary form (bfShared) the file holds;
  // Modified := false. A failure leaves the storage as it was.
  void LoadFromSnapshot(TTesselDataSnapshot& ASnapshot);

  // --- Background saver ---------------------------------------------------------------------
  // The saver writes the document to FileName on a thread of its own
  // (TesselDataSaver.h). Lock order: the saver's guard, then nothing; the
  // thread itself takes only the storage's read lock.
  bool BackgroundSaver() const;
  void SetBackgroundSaver(bool AValue);
  // When none runs: a saver thread at idle priority, started.
  void StartBackgroundSaver();
  // When one runs: it is stopped (running the save still pending) and freed.
  void StopBackgroundSaver();
  // StartBackgroundSaver, then one save requested; requests that arrive
  // while a save runs or before the thread wakes fold into one further save.
  void SignalBackgroundSaver();
  // The running saver, or nil.
  TTesselDataStorageBackgroundSaverThread* BackgroundSaverThread() const;

  // The name of today's backup of AFileName (the date by the installed clock).
  static UString BackupFileName(UStringView AFileName);

  // The hidden temporary files that saves cut short (a crash, a power cut)
  // left in AFolder: the regular files "." + Name + ".tmp" directly in it
  // whose Name AIsDocumentName accepts. Each is removed unless a save (of
  // this process, or by its share marks of another) has it open; nothing
  // else is touched: no symbolic link, no folder, no file of another name,
  // nothing below AFolder. Returns what was found, in no particular order,
  // each with 0 when it was removed, else the error that kept it (32 while a
  // save holds it). A missing folder holds none; one that cannot be read
  // raises ETesselFileHandleError.
  struct TLeftoverFile {
    UString FileName; // full name
    std::uint32_t Error = 0;
  };
  static std::vector<TLeftoverFile>
  RemoveLeftoverSaveFiles(UStringView AFolder,
                          const std::function<bool(UStringView AName)>& AIsDocumentName);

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

  // --- Lists made during a load ---------------------------------------------------------------
  // While a deferral is open, a list made in the document is not registered
  // when it is made: a reader gives it the ID it has in the stored form right
  // after (TakeListID), and registering the ID it was made with only to take
  // it out again would cost two look-ups in a table of the whole document,
  // each a cache miss. Until then it waits (WaitingIn), found by no look-up;
  // what still waits when the outermost deferral ends is registered under
  // the ID it has then. Deferrals nest; TTesselDataListRegistrationDeferral
  // opens one for a scope.
  void BeginListRegistrationDeferral() noexcept { ++FListDeferrals; }
  bool DefersListRegistration() const noexcept { return FListDeferrals > 0; }
  // A failure to register (out of memory) is reported through the cleanup
  // error handler; the list stays unregistered.
  void EndListRegistrationDeferral() noexcept;
  // A waiting list registered under AnID, which becomes its ID; false (and
  // nothing changes) when another object is registered under AnID. The entry
  // is staged in the registry (see TTesselDataObjectRegistry::Stage) and the
  // list waits until it goes in: when it meets an ID the registry holds, the
  // list takes back the ID it had, the entries staged after it are dropped
  // (their lists take back their IDs too, and wait) and
  // ETesselDataObjectReaderError raises from the registration that made room
  // or from SettleWaitingLists, as it would have at this list.
  bool RegisterWaitingList(TTesselDataList& AList, const TGUID& AnID);
  // The staged registrations into the registry, oldest first, with the error
  // of the first whose ID was taken (see RegisterWaitingList). A reader calls
  // it when it ends, also when it fails: a registration staged came before
  // what failed.
  void SettleWaitingLists() {
    if (FObjectRegistry->StagedCount() != 0) {
      SettleStagedLists();
    }
  }
  // For the set-up of a new object: true when it is a list that is to wait.
  bool DefersRegistration(TTesselDataAbstractObject& AnObject);
  // A waiting list is being freed.
  void DropWaitingList(TTesselDataList& AList) noexcept;

  // --- Locks (no time-out; the wait results are not looked at) --------------------------------
  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();

  // --- Memory snapshot (roll-back of play-back, the background saver's copy) ------------------
  // Stream position 0; the storage as a binary image (recursive; the binary
  // form with what classes keep beyond it, bfImage), then the change log's
  // persistent form; Modified := false.
  void SaveToMemorySnapshot(TTesselDataMemorySnapshot& ASnapshot);
  // The change log cleared; stream position 0; under the change log's lock and
  // locked change tracking: Clear and ReadProperties through the binary
  // reader of images (recursive); then the change log from the rest of the
  // stream; Modified := false.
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
  // FileName := GetDefaultFileName, then the inherited set-up.
  void AfterConstruction() override;
  // StopBackgroundSaver; LockChangeTracking; dssClearing; the inherited
  // tear-down (FreeProperties); the custody freed; the change log deactivated.
  void BeforeDestruction() override;

  std::unique_ptr<TTesselFileStream>& FileStream() noexcept { return FFileStream; }

private:
  friend class TTesselDataStorageBackgroundSaverThread;
  void FreeCustody() noexcept;
  // The file work of the loads and saves (TesselDataStorageFiles.cpp).
  // The form of FileFormat, read under locked change tracking or written.
  void ReadForm(TStream& AStream);
  void WriteForm(TStream& AStream) const;
  // Reads AReadName (FileName meanwhile) and ends with FileName = AFinalName;
  // with ATimeOut the open retries, else it falls back to famShareDenyNone.
  void LoadNamedFile(const UString& AReadName, const UString& AFinalName,
                     const std::uint32_t* ATimeOut);
  // Puts AForm in place of the file (see Files above); ABackup: the daily backup.
  static void WriteFormToFile(const UString& AFileName, const TTesselMemoryStream& AForm,
                              bool ABackup);
  // Loads from the stream AnOpen opens and holds it.
  void OpenHeldFile(const UString& AFileName,
                    const std::function<std::unique_ptr<TTesselFileStream>()>& AnOpen);
  // Takes the entry of a held object out of the custody.
  void DropHeld(const TTesselDataAbstractObject* AnObject) noexcept;
  // Closes the gaps that objects leaving the custody left behind.
  void PackCustody() noexcept;
  // The oldest staged list registration into the registry; false when its
  // ID was taken (the list has its former ID again and still waits).
  bool CommitOldestWaitingList();
  // The same, and for a taken ID the later ones dropped and the error raised.
  void CommitOldestWaitingListOrRaise();
  void SettleStagedLists();

  std::unique_ptr<TTesselDataChangeLog> FChangeLog;
  std::int32_t FChangeTrackingLockCount = 0;
  bool FCreateBackups = false;
  TTesselDataFileFormat FFileFormat = TTesselDataFileFormat::ffXML;
  UString FFileName;
  std::unique_ptr<TTesselFileStream> FFileStream;
  std::unique_ptr<TTesselDataStorageBackgroundSaverThread> FBackgroundSaverThread;
  mutable std::mutex FBackgroundSaverGuard; // around FBackgroundSaverThread
  std::int64_t FFileVersion = 0;
  std::atomic<bool> FModified{false};
  const std::uint64_t FInstance;
  std::uint64_t FContentChanges = 0;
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
  // Lists waiting for their registration (nil where one left), and the
  // deferrals open.
  std::vector<TTesselDataList*> FWaitingLists;
  std::int32_t FListDeferrals = 0;
};

// A deferral of list registrations for a scope (see
// TTesselDataStorage::BeginListRegistrationDeferral).
class TTesselDataListRegistrationDeferral {
public:
  explicit TTesselDataListRegistrationDeferral(TTesselDataStorage& AStorage) noexcept
      : FStorage(AStorage) {
    FStorage.BeginListRegistrationDeferral();
  }
  ~TTesselDataListRegistrationDeferral() { FStorage.EndListRegistrationDeferral(); }
  TTesselDataListRegistrationDeferral(const TTesselDataListRegistrationDeferral&) = delete;
  TTesselDataListRegistrationDeferral&
  operator=(const TTesselDataListRegistrationDeferral&) = delete;

private:
  TTesselDataStorage& FStorage;
};

// Makes a new, empty storage of one class.
using TTesselDataStorageFactory = TTesselDataPtr<TTesselDataStorage> (*)();

// Start-up: the storage classes, each with the factory by which the
// background saver makes the private copy it saves. The first registration
// of a class stands. The saver saves a document of a class without one from
// the document itself, without the copy's SaveToFile and its hooks.
void RegisterDataStorageClass(const TTesselClass& AClass, TTesselDataStorageFactory AFactory);
template <class T> void RegisterDataStorageClass() {
  RegisterDataStorageClass(T::StaticClass(), []() -> TTesselDataPtr<TTesselDataStorage> {
    return TTesselDataPtr<TTesselDataStorage>(T::Create().release());
  });
}
// The factory registered for exactly that class, or nil.
TTesselDataStorageFactory FindDataStorageFactory(const TTesselClass& AClass);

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
