/*
 * Builds the document's object tree: base object, journaled object, list, class registry, and the
 * reader logic that finds or makes objects by ID. Owners lead up to the storage, which has the
 * object registry, the custody for objects without another owner, and the change log. A journaled
 * list change writes its log entry first, then works with the log locked, so nested changes add
 * nothing. Objects are set up after construction and torn down before deletion, while virtual
 * calls still reach the derived class. In a load, a reference to an unknown ID makes a placeholder
 * that its owning place takes over later.
 */
#include "dataobjects/TesselDataObjects.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselContainers.h"
#include "foundation/TesselHash.h"
#include "foundation/TesselMatrix.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselSystemInfo.h"
#include "foundation/TesselUtils.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velora {

// A failed draw raises instead of returning an empty GUID, because two objects sharing an ID could
// not both stand in the registry. A constructor that draws its own ID can therefore throw.
TGUID CreateNewGuid() {
  TGUID Guid;
  if (const int Error = NewGuid(Guid); Error != 0) {
    throw ETesselWin32Error(static_cast<std::uint32_t>(Error));
  }
  return Guid;
}

namespace {

// The items of a list as they stand, so that a loop over them survives
// changes of that list (AddAll of a list to itself).
std::vector<TTesselDataObject*> ItemsOf(const TTesselDataList& AList) {
  std::vector<TTesselDataObject*> Items;
  Items.reserve(static_cast<std::size_t>(AList.Count()));
  for (TTesselDataObject* Item : AList) {
    Items.push_back(Item);
  }
  return Items;
}

} // namespace

// Takes the first 8 of the 16 bytes of a fresh GUID as the seed, so hash values differ from run to
// run. Nothing may store them or rely on the order of a table built with them.
std::uint64_t TTesselGuidHash::MakeSeed() noexcept {
  std::uint64_t Value = 0x9E3779B97F4A7C15ull;
  if (TGUID Random; NewGuid(Random) == 0) {
    std::memcpy(&Value, &Random, sizeof Value);
  } else {
    // No random source: the address of the seed still differs between runs.
    Value ^= reinterpret_cast<std::uintptr_t>(&Value);
  }
  return Value;
}

// --- Two-phase life ---------------------------------------------------------------------------

namespace {
// The time stamp shared by the objects of one load. Being thread-local, it keeps loads on
// different threads apart without a lock.
struct TLoadStamp {
  std::int32_t Depth = 0;
  TDateTime Stamp = 0;
};
thread_local TLoadStamp GLoadStamp;
} // namespace

// Scopes may nest: the outermost one reads the clock, the inner ones raise the depth and keep its
// stamp. Objects made in one load thus get one equal Created and Changed time, and the clock is
// not read for each of them.
TTesselDataLoadScope::TTesselDataLoadScope() {
  if (GLoadStamp.Depth == 0) {
    GLoadStamp.Stamp = TTesselSystemInfo::GetLocalTimeStamp();
  }
  ++GLoadStamp.Depth;
}

TTesselDataLoadScope::~TTesselDataLoadScope() {
  --GLoadStamp.Depth;
}

// Outside a load scope this is the current time, so callers need not know whether a load is
// running.
TDateTime TTesselDataLoadScope::Stamp() {
  return GLoadStamp.Depth > 0 ? GLoadStamp.Stamp : TTesselSystemInfo::GetLocalTimeStamp();
}

void FreeDataObject(TTesselDataAbstractObject* AnObject) noexcept {
  TTesselDataFactory::Free(AnObject);
}

// Tears down in two steps. BeforeDestruction runs while the object is still whole, since virtual
// calls from a destructor would no longer reach the derived class. An exception from it is
// reported and the object deleted all the same, because this function is noexcept. Nil is
// accepted.
void TTesselDataFactory::Free(TTesselDataAbstractObject* AnObject) noexcept {
  if (AnObject == nullptr) {
    return;
  }
  try {
    AnObject->BeforeDestruction();
  } catch (...) {
    ReportCleanupError("FreeDataObject");
  }
  AnObject->FLifeState = TTesselDataAbstractObject::TLifeState::lsFreeing;
  delete AnObject;
}

// Second phase of creation: AfterConstruction runs once the whole object exists, so its virtual
// calls reach the derived class. The object counts as alive only after that succeeded; a failure
// frees it here and passes on, so the caller must not free it again.
void TTesselDataFactory::SetUp(TTesselDataAbstractObject* AnObject) {
  try {
    AnObject->AfterConstruction();
  } catch (...) {
    // Still lsConstructing: the tear-down journals no release.
    Free(AnObject);
    throw;
  }
  AnObject->FLifeState = TTesselDataAbstractObject::TLifeState::lsAlive;
}

TTesselDataPtr<TTesselDataAbstractObject>
TTesselDataClass::Create(TTesselDataAbstractObject* AnOwner, const TGUID& AnID) const {
  // A class without a factory is abstract: it can be registered and compared, but asking it for an
  // instance raises.
  if (Factory == nullptr) {
    throw ETesselException(SAbstractClassError, {ClassName()});
  }
  return Factory(AnOwner, AnID);
}

// --- Abstract data object ---------------------------------------------------------------------

const TTesselClass& TTesselDataAbstractObject::StaticClass() noexcept {
  static const TTesselClass Descriptor{u"TTesselDataAbstractObject", &TTesselObject::StaticClass(),
                                       nullptr, nullptr};
  return Descriptor;
}

const TTesselDataClass& TTesselDataAbstractObject::StaticDataClass() noexcept {
  static const TTesselDataClass Descriptor{&StaticClass(), u"TTesselDataAbstractObject", nullptr,
                                           nullptr};
  return Descriptor;
}

TTesselDataAbstractObject::TTesselDataAbstractObject() : FID(CreateNewGuid()) {}

TTesselDataAbstractObject::TTesselDataAbstractObject(TTesselDataAbstractObject* AnOwner)
    : FID(CreateNewGuid()), FOwner(AnOwner) {}

TTesselDataAbstractObject::TTesselDataAbstractObject(TTesselDataAbstractObject* AnOwner,
                                                     const TGUID& AnID)
    : FID(AnID), FOwner(AnOwner) {}

// Base constructor for lists. When the storage defers list registration, the ID stays pending: a
// list made in a load usually gets its stored ID soon after, and drawing a random one first would
// be wasted. Otherwise the ID is drawn at once.
TTesselDataAbstractObject::TTesselDataAbstractObject(TTesselDataAbstractObject* AnOwner,
                                                     TListConstruction)
    : FIsDataList(true), FOwner(AnOwner) {
  const TTesselDataStorage* const S = Storage();
  if (S != nullptr && S->DefersListRegistration()) {
    FIDPending = true;
  } else {
    FID = CreateNewGuid();
  }
}

TTesselDataAbstractObject::TTesselDataAbstractObject(TTesselDataAbstractObject* AnOwner,
                                                     const TGUID& AnID, TListConstruction)
    : FID(AnID), FIsDataList(true), FOwner(AnOwner) {}

TTesselDataAbstractObject::~TTesselDataAbstractObject() = default;

void TTesselDataAbstractObject::DrawPendingID() const noexcept {
  // Made in a load and asked for its ID before the load gave it one: drawn
  // now as it would have been when it was made.
  FID = CreateNewGuid();
  FIDPending = false;
}

// The registry finds objects by ID, so the entry is taken out under the old ID before the change
// and put back under the new one after it. Changing the ID in between without this would leave an
// entry that can no longer be found. An object outside a storage just takes the ID.
void TTesselDataAbstractObject::SetID(const TGUID& AnID) {
  if (AnID == ID()) {
    return;
  }
  TTesselDataStorage* const S = Storage();
  if (S != nullptr) {
    S->ObjectRegistry().RemoveObject(this);
  }
  AssignID(AnID);
  if (S != nullptr) {
    S->ObjectRegistry().AddObject(this);
  }
}

// Follows the owners to the topmost one. An object without an owner has no root, not even itself,
// so the result is nil for it. The walk ends only because owner chains never form a ring, which
// CheckTakeable guards for lists.
TTesselDataAbstractObject* TTesselDataAbstractObject::RootOwner() const noexcept {
  TTesselDataAbstractObject* Root = FOwner;
  if (Root == nullptr) {
    return nullptr;
  }
  while (Root->FOwner != nullptr) {
    Root = Root->FOwner;
  }
  return Root;
}

// Nil when the object has no owner or when the topmost owner is not a storage. Objects not yet
// placed in a document therefore skip registration and journaling in the methods below.
TTesselDataStorage* TTesselDataAbstractObject::Storage() const noexcept {
  TTesselDataAbstractObject* const Root = RootOwner();
  return Root == nullptr ? nullptr : Root->AsStorage();
}

// Stamps this object and then its owners up to the root. The root has no storage above it, so
// there the walk stops after the time stamp.
void TTesselDataAbstractObject::Change() {
  FChanged = TTesselDataLoadScope::Stamp();
  TTesselDataStorage* const S = Storage();
  if (S == nullptr) {
    return;
  }
  if (FOwner != nullptr) {
    FOwner->Change();
  }
  // The user is stamped only while the log is unlocked. During play-back or inside Journaled the
  // lock count is above 0, so the time changes but ChangedBy keeps its value; play-back stamps the
  // list's user itself.
  if (S->ChangeLog().LockCount() == 0) {
    FChangedBy = S->ChangeLog().UserName();
  }
}

UString TTesselDataAbstractObject::GetDisplayName() const {
  return Format(u"%s (ID: %s)", {PublicClassName(), IDAsString()});
}

UString TTesselDataAbstractObject::GetDisplayClassName() const {
  return UString(ClassName());
}

// Maps an object of another document to its counterpart of the same ID in AList, or to nil when
// there is none. An object under the same root is returned as it is, and so is one without a root
// when this object has none either.
TTesselDataObject* TTesselDataAbstractObject::ResolveReference(const TTesselDataList& AList,
                                                               TTesselDataObject* AnObject) const {
  if (AnObject != nullptr && AnObject->RootOwner() != RootOwner()) {
    return AList.Find(AnObject->ID());
  }
  return AnObject;
}

// By default a holder lets no part go. A nil result makes TakeObject refuse the read with
// SDataObjectNotOwnable; holders that can give up a part override this.
TTesselDataPtr<TTesselDataObject>
TTesselDataAbstractObject::ReleasePart(TTesselDataObject& /*APart*/) {
  return nullptr;
}

// By default a part is the object itself and not a copy. SharedForCopy asks this both of the place
// being read and of the found object's owner.
bool TTesselDataAbstractObject::KeepsCopyOf(const TTesselDataObject& /*APart*/) const {
  return false;
}

// One stamp serves both times, so a new object has Changed equal to Created. The user names start
// empty and the version at 0.
void TTesselDataAbstractObject::InitProperties() {
  FCreated = TTesselDataLoadScope::Stamp();
  FCreatedBy.clear();
  FChanged = FCreated;
  FChangedBy = FCreatedBy;
  FVersion = 0;
}

// Resets the fields first, so that reading into an object already in use leaves no old values
// behind.
void TTesselDataAbstractObject::ReadProperties(TTesselDataObjectReader& AReader) {
  ResetProperties();
  TTesselDataProperties Properties(AReader);
  DefineDataProperties(Properties);
}

void TTesselDataAbstractObject::WriteProperties(TTesselDataObjectWriter& AWriter) const {
  TTesselDataProperties Properties(AWriter);
  // The writing side only reads the fields.
  const_cast<TTesselDataAbstractObject*>(this)->DefineDataProperties(Properties);
}

// One definition serves reading and writing, so both sides cannot drift apart. The tag names are
// the stored names: renaming one here breaks the reading of existing documents. Derived classes
// that override this need to call it too, or these five fields are lost.
void TTesselDataAbstractObject::DefineDataProperties(TTesselDataProperties& AProperties) {
  AProperties.Int64(u"Version", FVersion, 0);
  AProperties.DateTime(u"Changed", FChanged, 0);
  AProperties.String(u"ChangedBy", FChangedBy, u"");
  AProperties.DateTime(u"Created", FCreated, 0);
  AProperties.String(u"CreatedBy", FCreatedBy, u"");
}

// Equality means the same ID, not the same contents: two copies of one object in different
// documents are equal. The other side must be a TTesselDataObject, so a list is not equal here
// even to itself.
bool TTesselDataAbstractObject::Equals(const TTesselObject* AnObject) const {
  return AnObject != nullptr && AnObject->Is<TTesselDataObject>() &&
         static_cast<const TTesselDataObject*>(AnObject)->ID() == ID();
}

// Built from the ID alone, so that objects equal by Equals have equal hash codes. SetID changes
// the value, so an object must not be a key in a hash container while its ID is replaced.
std::int32_t TTesselDataAbstractObject::GetHashCode() const {
  return StringHashCode(IDAsString());
}

// Registers the object before its properties are initialised, unless the storage puts registration
// off, as it may during a load. Without a storage nothing is registered, and whoever places the
// object later has to see to it, as Import does.
void TTesselDataAbstractObject::AfterConstruction() {
  if (TTesselDataStorage* const S = Storage()) {
    if (!S->DefersRegistration(*this)) {
      S->ObjectRegistry().AddObject(this);
    }
  }
  InitProperties();
}

// Leaves the storage's records before the properties are freed, so that a look-up made while they
// go cannot find a half-freed object.
void TTesselDataAbstractObject::BeforeDestruction() {
  if (TTesselDataStorage* const S = Storage()) {
    S->ForgetObject(this);
  }
  FreeProperties();
}

// --- Journaled data object --------------------------------------------------------------------

void TTesselDataObject::Change() {
  // The inherited call goes up the owners first, so the modifications of owning objects are
  // journaled before this one's. AddModification does nothing while the log is locked or inactive.
  inherited::Change();
  if (TTesselDataStorage* const S = Storage()) {
    S->ChangeLog().AddModification(*this);
  }
}

// Works only for an object whose direct owner is a list; one held in a field or in custody stays
// where it is.
void TTesselDataObject::Extract() {
  if (Owner() != nullptr && Owner()->Is<TTesselDataList>()) {
    static_cast<TTesselDataList*>(Owner())->Extract(this);
  }
}

void TTesselDataObject::AfterPlayback(TTesselDataOperationKind /*Kind*/,
                                      TTesselDataList* /*AList*/) {}

void TTesselDataObject::BeforePlayback(TTesselDataOperationKind /*Kind*/) {}

// The creation is journaled after the inherited call because its image needs the initialised
// properties.
void TTesselDataObject::AfterConstruction() {
  inherited::AfterConstruction();
  if (TTesselDataStorage* const S = Storage()) {
    S->ChangeLog().AddCreation(*this);
  }
}

// The release is journaled first, while the object still has its storage, its ID and the
// properties its display name may use. An object whose set-up failed is not alive yet and journals
// no release.
void TTesselDataObject::BeforeDestruction() {
  if (LifeState() == TLifeState::lsAlive) {
    if (TTesselDataStorage* const S = Storage()) {
      S->ChangeLog().AddRelease(*this);
    }
  }
  inherited::BeforeDestruction();
}

// --- Data list: construction ------------------------------------------------------------------

TTesselDataList::TTesselDataList() : TTesselDataAbstractObject(nullptr, TListConstruction{}) {}

TTesselDataList::TTesselDataList(bool IsItemOwner)
    : TTesselDataAbstractObject(nullptr, TListConstruction{}), FItemOwner(IsItemOwner) {}

TTesselDataList::TTesselDataList(TTesselDataAbstractObject* AnOwner, bool IsItemOwner)
    : TTesselDataAbstractObject(AnOwner, TListConstruction{}), FItemOwner(IsItemOwner) {}

TTesselDataList::TTesselDataList(TTesselDataAbstractObject* AnOwner, bool IsItemOwner,
                                 bool HasItemsAreIndependent)
    : TTesselDataAbstractObject(AnOwner, TListConstruction{}), FItemOwner(IsItemOwner),
      FItemsAreIndependent(HasItemsAreIndependent) {}

TTesselDataList::TTesselDataList(TTesselDataAbstractObject* AnOwner)
    : TTesselDataAbstractObject(AnOwner, TListConstruction{}) {}

TTesselDataList::TTesselDataList(TTesselDataAbstractObject* AnOwner, const TGUID& AnID)
    : TTesselDataAbstractObject(AnOwner, AnID, TListConstruction{}) {}

// When the factory freed the list, BeforeDestruction has emptied it already and this finds nothing
// more to free. A list still waiting for its ID is struck off in the storage, which would
// otherwise keep a dangling pointer.
TTesselDataList::~TTesselDataList() {
  FreeItems();
  if (FWaitingIn != nullptr) {
    FWaitingIn->DropWaitingList(*this);
  }
}

void TTesselDataList::BeforeDestruction() {
  inherited::BeforeDestruction();
  FreeItems();
}

// Frees the items from the back, so no entries shift. Each one leaves the array before it is
// freed, so its tear-down cannot find it in this list. Nothing is journaled for the list itself;
// the releases of the items are journaled unless the log is locked, as it is inside Clear.
void TTesselDataList::FreeItems() noexcept {
  DropFillIndex();
  if (FItemOwner) {
    // Each freed item leaves the storage's registry, a cache miss per item in
    // a large document: the entries of the items a few places on are fetched
    // meanwhile.
    constexpr std::int32_t Ahead = 8;
    TTesselDataStorage* const S = FItems.GetCount() > Ahead ? Storage() : nullptr;
    for (std::int32_t I = FItems.GetCount() - 1; I >= 0; --I) {
      // With 8 places ahead, freeing index 20 fetches the registry entry of index 12. The bound is
      // checked again because freeing an item may have shortened the list.
      if (S != nullptr && I >= Ahead && I - Ahead < FItems.GetCount()) {
        S->ObjectRegistry().Prefetch(
            static_cast<const TTesselDataAbstractObject*>(FItems.GetItem(I - Ahead))->ID());
      }
      FreeDataObject(static_cast<TTesselDataObject*>(FItems.Delete(I, false)));
    }
  } else {
    // What a reference list names may be gone already (its owners are freed
    // in their own order): the entries are dropped without being looked at.
    FItems.Clear(false);
  }
  FItems.SetCapacity(0);
  // Nothing left carries this list's mark.
  FHoldsUnmarked = false;
}

// Keeps the mark behind HoldsItem: an item of an owning list points to that list in FHolder. As
// long as FHoldsUnmarked is false, every item in the array carries this list's mark. Reference
// lists leave the mark alone, since many of them may name one item.
void TTesselDataList::NoteHeld(TTesselDataObject* AnItem) noexcept {
  if (!FItemOwner) {
    return;
  }
  if (AnItem->FHolder != nullptr && AnItem->FHolder != this) {
    // The other owning list still has the item in its array too, without the
    // mark now: it must look for its items from here on.
    AnItem->FHolder->FHoldsUnmarked = true;
  }
  AnItem->FHolder = this;
}

// Clears the mark only when it is this list's own; another owning list may have taken the item
// meanwhile. Must run before the item is freed, because it writes to it.
void TTesselDataList::NoteGone(TTesselDataObject* AnItem) noexcept {
  if (FItemOwner && AnItem != nullptr && AnItem->FHolder == this) {
    AnItem->FHolder = nullptr;
  }
}

const TTesselDataClass& TTesselDataList::ItemDataClass() const noexcept {
  return TTesselDataObject::StaticDataClass();
}

// --- Data list: queries -----------------------------------------------------------------------

TTesselDataObject* TTesselDataList::GetItem(std::int32_t Index) const {
  return static_cast<TTesselDataObject*>(FItems.GetItem(Index));
}

const TTesselDataAbstractObject* TTesselDataList::ItemAddress(std::int32_t Index) const {
  // TTesselObject is the only base of TTesselDataAbstractObject, so both
  // start at the same address; reinterpret_cast, unlike static_cast, does
  // not read the object's class to get there.
  return reinterpret_cast<const TTesselDataAbstractObject*>(FItems.GetItem(Index));
}

// Compares with Equals of the item, which by default goes by ID, so another instance of the same
// ID is found too. HoldsItem is the test for the very same object.
std::int32_t TTesselDataList::IndexOf(const TTesselDataObject* AnItem) const {
  if (AnItem == nullptr) {
    return -1;
  }
  for (std::int32_t I = 0; I < Count(); ++I) {
    if (AnItem->Equals(GetItem(I))) {
      return I;
    }
  }
  return -1;
}

std::int32_t TTesselDataList::IndexOf(const TGUID& AnID) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    if (GetItem(I)->ID() == AnID) {
      return I;
    }
  }
  return -1;
}

TTesselDataObject* TTesselDataList::Find(const TGUID& AnID) const {
  const std::int32_t Index = IndexOf(AnID);
  return Index == -1 ? nullptr : GetItem(Index);
}

bool TTesselDataList::Contains(const TTesselDataObject* AnItem) const {
  return AnItem != nullptr && Contains(AnItem->ID());
}

// True for an empty other list. Each item costs a scan, so the time grows with the product of both
// lengths.
bool TTesselDataList::ContainsAll(const TTesselDataList& OtherItems) const {
  for (const TTesselDataObject* Item : OtherItems) {
    if (IndexOf(Item) == -1) {
      return false;
    }
  }
  return true;
}

// Asks for the same object by address, not by ID. An owning list with intact marks answers from
// the item itself in one step; a reference list, or one whose marks no longer hold, scans the
// array.
bool TTesselDataList::HoldsItem(const TTesselDataObject* AnItem) const noexcept {
  if (FItemOwner && !FHoldsUnmarked && AnItem != nullptr) {
    // Every item in the array carries the mark, and only those do.
    return AnItem->FHolder == this;
  }
  for (std::int32_t I = 0; I < FItems.GetCount(); ++I) {
    if (FItems.GetItem(I) == AnItem) {
      return true;
    }
  }
  return false;
}

// Starts at the owner, so a list is not owned by itself. Direct and indirect owners both count.
bool TTesselDataList::IsOwnedBy(const TTesselDataAbstractObject* AnObject) const noexcept {
  for (const TTesselDataAbstractObject* Up = Owner(); Up != nullptr; Up = Up->Owner()) {
    if (Up == AnObject) {
      return true;
    }
  }
  return false;
}

const TTesselDataClass* TTesselDataList::GetCommonItemBaseClass() const noexcept {
  // Folding the common ancestor over the item classes from TTesselDataObject
  // on always ends at TTesselDataObject.
  return IsEmpty() ? nullptr : &TTesselDataObject::StaticDataClass();
}

// --- Data list: the journaled frame -------------------------------------------------------------

template <class FJournal, class FBody>
void TTesselDataList::Journaled(FJournal&& AJournal, FBody&& ABody) {
  // Common frame of the journaled changes: AJournal writes the entry, then ABody does the work
  // with the log locked. Without a storage there is no log and the body runs alone.
  TTesselDataStorage* const S = Storage();
  if (S == nullptr) {
    ABody();
    return;
  }
  TTesselDataChangeLog& Log = S->ChangeLog();
  const std::int32_t CountBefore = Log.OperationCount();
  const std::int64_t VersionBefore = Version();
  // The entry is made before the body because it needs the item's ID and display name, which a
  // deletion destroys, and because making it raises the list's version. If this call throws, the
  // list's array has not been touched yet.
  AJournal(Log);
  // False when the log is off or locked, or when an entry cleared it as overfilled. With 4
  // operations before and 5 now, the fifth is this call's own and may be taken back; any other
  // count means there is nothing of ours to remove.
  const bool Appended = Log.OperationCount() == CountBefore + 1;
  try {
    // Under the lock, the Change at the end of a body and the releases of freed items add no
    // entries. Play-back repeats these effects by running the same list operation.
    TTesselDataChangeLogLock Lock(Log);
    ABody();
  } catch (...) {
    // Only the entry this call made goes, and with it the version it raised.
    if (Appended && Log.OperationCount() == CountBefore + 1) {
      Log.RemoveLast();
      SetVersion(VersionBefore);
    }
    throw;
  }
}

// Applies to owning lists only; a reference list may name an object that owns it.
void TTesselDataList::CheckTakeable(const TTesselDataObject* AnItem) const {
  // Its owner chain would become a ring, which every walk up it follows for ever.
  if (FItemOwner && IsOwnedBy(AnItem)) {
    throw ETesselCollectionError(SDataListOwnedByItem, {AnItem->DisplayName(), DisplayName()});
  }
}

// Makes an owning list the owner: the item leaves the custody of its present storage and its owner
// is set to this list. Reference lists change nothing. From here until the item is in the array no
// one else would free it, so a failure in between has to call DropTaken.
void TTesselDataList::TakeOver(TTesselDataObject* AnItem) {
  if (!FItemOwner) {
    return;
  }
  if (TTesselDataStorage* const S = AnItem->Storage()) {
    S->Release(AnItem).release(); // now the list's
  }
  AnItem->SetOwner(this);
}

// Undoes TakeOver after a failed insertion: the item goes into the storage's custody, where
// references to it stay valid. Without a storage the smart pointer frees it at the end of this
// method, so the caller must not use it afterwards.
void TTesselDataList::DropTaken(TTesselDataObject* AnItem) noexcept {
  if (!FItemOwner) {
    return;
  }
  TTesselDataPtr<TTesselDataAbstractObject> Item(AnItem);
  if (TTesselDataStorage* const S = Storage()) {
    try {
      S->Adopt(std::move(Item));
    } catch (...) {
      ReportCleanupError("TTesselDataList");
    }
  }
}

// An extracted item passes to the storage's custody, from which another list can take it. Without
// a storage no one takes it, and the caller that receives the pointer has to free it.
void TTesselDataList::HandOver(TTesselDataObject* AnItem) {
  if (!FItemOwner) {
    return;
  }
  if (TTesselDataStorage* const S = Storage()) {
    S->Adopt(TTesselDataPtr<TTesselDataAbstractObject>(AnItem));
  }
}

// --- Data list: journaled operations ------------------------------------------------------------

void TTesselDataList::Add(TTesselDataObject* AnItem) {
  // An owning list refuses the object it already has, since it would free it twice. A reference
  // list accepts repeats. The test is by address, so unlike Insert it lets in another object of a
  // held ID.
  if (AnItem == nullptr || (FItemOwner && HoldsItem(AnItem))) {
    return;
  }
  CheckTakeable(AnItem);
  TakeOver(AnItem);
  // Tells a failure before the item entered the array from one after it. Once it is in, the list
  // owns it, and giving it to custody as well would make two owners.
  bool InList = false;
  try {
    // The index -1 stands for appending, in the journal as well as in the BeforeInsert hook;
    // AfterInsert gets the real index.
    Journaled([&](TTesselDataChangeLog& Log) { Log.AddInsertion(*this, *AnItem, -1); },
              [&] {
                BeforeInsert(-1, AnItem);
                std::int32_t Index = 0;
                FItems.Add(AnItem, Index);
                InList = true;
                NoteHeld(AnItem);
                DropFillIndex();
                AfterInsert(Index);
                Change();
              });
  } catch (...) {
    if (!InList) {
      DropTaken(AnItem);
    }
    throw;
  }
}

void TTesselDataList::Insert(std::int32_t Index, TTesselDataObject* AnItem) {
  // Refuses by ID, for reference lists too. This comes before the range check, so a held item with
  // a bad index is ignored without an error.
  if (AnItem == nullptr || Contains(AnItem->ID())) {
    return;
  }
  // Count itself is allowed and appends. The check stands before TakeOver, so a refused index
  // leaves the item with its old owner.
  if (Index < 0 || Index > Count()) {
    throw ETesselCollectionError(SListIndexError, {Index});
  }
  CheckTakeable(AnItem);
  TakeOver(AnItem);
  bool InList = false;
  try {
    Journaled([&](TTesselDataChangeLog& Log) { Log.AddInsertion(*this, *AnItem, Index); },
              [&] {
                BeforeInsert(Index, AnItem);
                FItems.Insert(Index, AnItem);
                InList = true;
                NoteHeld(AnItem);
                DropFillIndex();
                AfterInsert(Index);
                Change();
              });
  } catch (...) {
    if (!InList) {
      DropTaken(AnItem);
    }
    throw;
  }
}

// Removes the entry and, in an owning list, frees the item; a reference list only forgets it. The
// journal gets one deletion and no release, because the item is freed under the lock.
void TTesselDataList::Delete(std::int32_t Index) {
  TTesselDataObject* const Item = GetItem(Index);
  Journaled([&](TTesselDataChangeLog& Log) { Log.AddDeletion(*this, *Item); },
            [&] {
              BeforeDelete(Index);
              auto* const Removed = static_cast<TTesselDataObject*>(FItems.Delete(Index, false));
              DropFillIndex();
              // First out of the array, then the mark, then the freeing, so that nothing run by
              // the item's tear-down meets it in this list.
              NoteGone(Removed);
              if (FItemOwner) {
                FreeDataObject(Removed);
              }
              AfterDelete(Index);
              Change();
            });
}

// Like Delete, but the item lives on. The journal shows the same deletion entry; play-back keeps
// deleted objects in custody until its end, so a following Add to another list replays as a move
// between lists.
TTesselDataObject* TTesselDataList::Extract(std::int32_t Index) {
  TTesselDataObject* const Item = GetItem(Index);
  TTesselDataObject* Removed = nullptr;
  Journaled([&](TTesselDataChangeLog& Log) { Log.AddDeletion(*this, *Item); },
            [&] {
              BeforeExtract(Index);
              Removed = static_cast<TTesselDataObject*>(FItems.Delete(Index, false));
              DropFillIndex();
              NoteGone(Removed);
              HandOver(Removed);
              AfterExtract(Index);
              Change();
            });
  return Removed;
}

// The target index is checked before anything is journaled. A move to the item's present index is
// not skipped: it is journaled and raises the version like any other.
void TTesselDataList::Move(std::int32_t CurIndex, std::int32_t NewIndex) {
  TTesselDataObject* const Item = GetItem(CurIndex);
  if (NewIndex < 0 || NewIndex > Count()) {
    throw ETesselCollectionError(SListIndexError, {NewIndex});
  }
  Journaled([&](TTesselDataChangeLog& Log) { Log.AddMove(*this, *Item, NewIndex); },
            [&] {
              BeforeMove(CurIndex);
              FItems.Move(CurIndex, NewIndex);
              AfterMove(NewIndex);
              Change();
            });
}

// Writes one clearance however many items there are, and also when the list is empty. BeforeClear
// still sees the items, AfterClear sees the empty list.
void TTesselDataList::Clear() {
  Journaled([&](TTesselDataChangeLog& Log) { Log.AddClearance(*this); },
            [&] {
              BeforeClear();
              FreeItems();
              AfterClear();
              Change();
            });
}

// --- Data list: built on them -------------------------------------------------------------------

void TTesselDataList::Delete(const TGUID& AnID) {
  if (const std::int32_t Index = IndexOf(AnID); Index != -1) {
    Delete(Index);
  }
}

void TTesselDataList::Remove(const TTesselDataObject* AnItem) {
  if (const std::int32_t Index = IndexOf(AnItem); Index >= 0) {
    Delete(Index);
  }
}

// Nil when the list has no equal item. Since the look-up goes by ID, the object returned may be
// another instance than the one passed in.
TTesselDataObject* TTesselDataList::Extract(const TTesselDataObject* AnItem) {
  const std::int32_t Index = IndexOf(AnItem);
  return Index == -1 ? nullptr : Extract(Index);
}

TTesselDataObject* TTesselDataList::Extract(const TGUID& AnID) {
  const std::int32_t Index = IndexOf(AnID);
  return Index == -1 ? nullptr : Extract(Index);
}

void TTesselDataList::Move(const TTesselDataObject* AnItem, std::int32_t NewIndex) {
  if (const std::int32_t Index = IndexOf(AnItem); Index != -1) {
    Move(Index, NewIndex);
  }
}

void TTesselDataList::MoveToFirstIndex(std::int32_t Index) {
  Move(Index, 0);
}

void TTesselDataList::MoveToFirstIndex(const TTesselDataObject* AnItem) {
  Move(AnItem, 0);
}

void TTesselDataList::MoveToLastIndex(std::int32_t Index) {
  Move(Index, Count() - 1);
}

void TTesselDataList::MoveToLastIndex(const TTesselDataObject* AnItem) {
  Move(AnItem, Count() - 1);
}

// At index 0 the target is -1, which Move refuses with an index error; callers have to stop at the
// first item themselves.
void TTesselDataList::MoveToPrevIndex(std::int32_t Index) {
  Move(Index, Index - 1);
}

void TTesselDataList::MoveToPrevIndex(const TTesselDataObject* AnItem) {
  Move(AnItem, IndexOf(AnItem) - 1);
}

void TTesselDataList::MoveToNextIndex(std::int32_t Index) {
  Move(Index, Index + 1);
}

void TTesselDataList::MoveToNextIndex(const TTesselDataObject* AnItem) {
  Move(AnItem, IndexOf(AnItem) + 1);
}

// Swaps two items by two moves, each journaled on its own. The indexes count on a move that takes
// the item out before it inserts it. In A B C, exchanging 0 and 2 moves A to 1, giving B A C, then
// C from 2 to 0, giving C B A. Equal indexes do nothing.
void TTesselDataList::Exchange(std::int32_t FirstIndex, std::int32_t SecondIndex) {
  if (FirstIndex < SecondIndex) {
    Move(FirstIndex, SecondIndex - 1);
    Move(SecondIndex, FirstIndex);
  } else if (SecondIndex < FirstIndex) {
    Move(SecondIndex, FirstIndex - 1);
    Move(FirstIndex, SecondIndex);
  }
}

// Sorts through Exchange, so each swap puts two moves into the journal and a long sort may fill a
// log that has a limit. The overload without a comparison sorts the array directly and journals
// nothing.
void TTesselDataList::Sort(const TTesselDataCompare& Compare) {
  if (Count() < 2) {
    return;
  }
  QuickSort(Compare, 0, Count() - 1);
}

void TTesselDataList::QuickSort(const TTesselDataCompare& Compare, std::int32_t L, std::int32_t R) {
  // The ranges still to sort: (L, J) before (I, R), as the recursion would,
  // on a stack of our own so that a bad partition sequence cannot exhaust
  // the call stack.
  struct TRange {
    std::int32_t L, R;
  };
  std::vector<TRange> Pending{{L, R}};
  while (!Pending.empty()) {
    L = Pending.back().L;
    R = Pending.back().R;
    Pending.pop_back();
    for (;;) {
      std::int32_t I = L;
      std::int32_t J = R;
      // P is the index of the pivot item, not a copy of it. It has to follow the item when a swap
      // moves it, or the rest of the partition would compare with the wrong one.
      std::int32_t P = (L + R) >> 1;
      do {
        while (Compare(GetItem(I), GetItem(P)) < 0) {
          ++I;
        }
        while (Compare(GetItem(J), GetItem(P)) > 0) {
          --J;
        }
        if (I <= J) {
          Exchange(I, J);
          if (P == I) {
            P = J;
          } else if (P == J) {
            P = I;
          }
          ++I;
          --J;
        }
      } while (I <= J);
      // With two or more items on the left, the right range is put aside and the left goes first.
      // Otherwise the loop carries on with the right range, and ends when that has fewer than two
      // items.
      if (L < J) {
        if (I < R) {
          Pending.push_back({I, R});
        }
        R = J;
        continue;
      }
      L = I;
      if (I >= R) {
        break;
      }
    }
  }
}

// Works on a copy of the item pointers, as Add may change the other list. The result says only
// that the other list had items, not that one was added.
bool TTesselDataList::AddAll(const TTesselDataList& OtherItems) {
  const std::vector<TTesselDataObject*> Items = ItemsOf(OtherItems);
  for (TTesselDataObject* Item : Items) {
    Add(Item);
  }
  return !Items.empty();
}

bool TTesselDataList::InsertAll(std::int32_t Index, const TTesselDataList& OtherItems) {
  const std::vector<TTesselDataObject*> Items = ItemsOf(OtherItems);
  for (TTesselDataObject* Item : Items) {
    Insert(Index++, Item);
  }
  return !Items.empty();
}

// Adds what is missing by ID and reports whether something was added. The check is repeated before
// each Add, so an ID standing twice in the other list comes in once.
bool TTesselDataList::Merge(const TTesselDataList& OtherItems) {
  bool Added = false;
  for (TTesselDataObject* Item : ItemsOf(OtherItems)) {
    if (!Contains(Item)) {
      Add(Item);
      Added = true;
    }
  }
  return Added;
}

bool TTesselDataList::Merge(TTesselDataObject* AnItem) {
  if (AnItem == nullptr || Contains(AnItem)) {
    return false;
  }
  Add(AnItem);
  return true;
}

// Moves over the items whose ID is missing here and returns how many. The index advances only past
// items that stay, since an extraction shifts the next one into its place. With A B C there and B
// here, A and C move, B stays behind and the result is 2.
std::int32_t TTesselDataList::MergeEx(TTesselDataList& OtherItems) {
  if (&OtherItems == this) {
    return 0;
  }
  std::int32_t Moved = 0;
  std::int32_t Index = 0;
  while (Index < OtherItems.Count()) {
    TTesselDataObject* const Item = OtherItems.GetItem(Index);
    if (Contains(Item)) {
      ++Index;
      continue;
    }
    // Extract comes first, so that an owning list hands the item to custody and Add takes it from
    // there; at no time do two lists own it.
    OtherItems.Extract(Index);
    // An owning list's Add makes the list the item's owner.
    Add(Item);
    ++Moved;
  }
  return Moved;
}

// Runs from the back so that a deletion does not shift the indexes still to be visited. This also
// lets a list be passed to itself, which empties it.
bool TTesselDataList::RemoveAll(const TTesselDataList& OtherItems) {
  bool Deleted = false;
  for (std::int32_t I = Count() - 1; I >= 0; --I) {
    if (OtherItems.Contains(GetItem(I))) {
      Delete(I);
      Deleted = true;
    }
  }
  return Deleted;
}

bool TTesselDataList::RetainAll(const TTesselDataList& OtherItems) {
  bool Deleted = false;
  for (std::int32_t I = Count() - 1; I >= 0; --I) {
    if (!OtherItems.Contains(GetItem(I))) {
      Delete(I);
      Deleted = true;
    }
  }
  return Deleted;
}

// Brings in the other list's items under their own IDs: a missing one is created, one already here
// is updated. The result is true only when an item was created, not when existing ones were merely
// updated.
bool TTesselDataList::Import(const TTesselDataList& OtherItems) {
  TTesselDataStorage* const S = Storage();
  if (!FItemOwner && S == nullptr && !OtherItems.IsEmpty()) {
    // The new items would belong to nobody.
    throw ETesselCollectionError(SIllegalCall);
  }
  bool Made = false;
  for (TTesselDataObject* Other : ItemsOf(OtherItems)) {
    TTesselDataObject* Item = Find(Other->ID());
    if (Item == nullptr) {
      // Created without an owner, the object finds no storage during its set-up, so it is neither
      // registered nor journaled as a creation there.
      TTesselDataPtr<TTesselDataAbstractObject> New =
          Other->DataClassType().Create(nullptr, Other->ID());
      Item = static_cast<TTesselDataObject*>(New.get());
      // An owning list becomes the owner through Add, which also deals with the object if it
      // fails. A reference list owns nothing, so the storage's custody takes the object before the
      // list names it.
      if (FItemOwner) {
        New.release();
      } else {
        S->Adopt(std::move(New));
      }
      Add(Item);
      // Makes up for the registration skipped at creation, now that the object has a place in a
      // document.
      if (TTesselDataStorage* const ItemStorage = Item->Storage()) {
        ItemStorage->ObjectRegistry().AddObject(Item);
      }
      Made = true;
    }
    Item->Assign(Other);
  }
  return Made;
}

void TTesselDataList::Assign(const TTesselObject* AnObject) {
  // Assigning a list to itself has to stop here, because Clear would free the very items to be
  // copied.
  if (AnObject == nullptr || !AnObject->Is<TTesselDataList>() || AnObject == this) {
    return;
  }
  const auto& Other = static_cast<const TTesselDataList&>(*AnObject);
  if (FItemOwner) {
    // An owning list replaces its items with copies under new IDs, since the originals remain in
    // the other list and their IDs may be taken in the same registry.
    Clear();
    TTesselDataStorage* const S = Storage();
    for (TTesselDataObject* Source : ItemsOf(Other)) {
      TTesselDataPtr<TTesselDataAbstractObject> Copy =
          Source->DataClassType().Create(S, CreateNewGuid());
      auto* const Item = static_cast<TTesselDataObject*>(Copy.release());
      // The copy is inserted before it is filled, so that Assign works on an object that already
      // has its place in the document.
      Add(Item);
      Item->Assign(Source);
    }
    return;
  }
  // The test is whether the other list holds the item at index 0, not
  // whether it holds it at all.
  for (std::int32_t I = Count() - 1; I >= 0; --I) {
    if (Other.IndexOf(GetItem(I)) != 0) {
      Delete(I);
    }
  }
  for (TTesselDataObject* Item : ItemsOf(Other)) {
    if (IndexOf(Item) != 0) {
      Add(Item);
    }
  }
}

// --- Data list: not journaled -------------------------------------------------------------------

void TTesselDataList::SetItem(std::int32_t Index, TTesselDataObject* AnItem) {
  // Replaces the entry in the array and nothing more: no journal entry, no hooks, no change of
  // owner. The index of IDs is dropped because it would still name the old item.
  auto* const Replaced = static_cast<TTesselDataObject*>(FItems.GetItem(Index));
  FItems.SetItem(Index, AnItem);
  DropFillIndex();
  if (FItemOwner && Replaced != AnItem) {
    // The entry came in without being accepted (it may stand twice now): the
    // marks no longer tell what the array holds.
    FHoldsUnmarked = true;
    NoteGone(Replaced);
  }
}

void TTesselDataList::Sort() {
  FItems.Sort();
}

bool TTesselDataList::HoldsItemOfID(const TTesselDataObject* AnItem) {
  // Short lists are scanned: an index would cost more than it saves.
  constexpr std::int32_t ScanLimit = 16;
  // The index is built only inside a fill and from 16 items on: 15 are scanned, 16 get an index.
  // Once it exists it is used whatever the length, so each change of the array has to update it or
  // drop it.
  if (FFillIDs == nullptr && (FFillDepth == 0 || FItems.GetCount() < ScanLimit)) {
    // Equals of the item, walking the array itself. Every entry is a data
    // object (the list takes nothing else) or nil, which matches nothing.
    for (std::int32_t I = 0; I < FItems.GetCount(); ++I) {
      const TTesselObject* const Item = FItems.GetItem(I);
      if (Item != nullptr && static_cast<const TTesselDataObject*>(Item)->ID() == AnItem->ID()) {
        return true;
      }
    }
    return false;
  }
  if (FFillIDs == nullptr) {
    auto IDs = std::make_unique<TTesselGuidTable<const TTesselDataObject*>>();
    for (std::int32_t I = 0; I < FItems.GetCount(); ++I) {
      if (const TTesselObject* const Item = FItems.GetItem(I); Item != nullptr) {
        const auto* const Held = static_cast<const TTesselDataObject*>(Item);
        IDs->Add(Held->ID(), Held);
      }
    }
    FFillIDs = std::move(IDs);
  }
  return FFillIDs->Get(AnItem->ID()) != nullptr;
}

// Adds during a load, without journal entry, hooks or Change. A second object of an ID already in
// the list is not added, and nil is ignored.
void TTesselDataList::InternalAdd(TTesselDataObject* AnItem) {
  if (AnItem == nullptr) {
    return;
  }
  if (HoldsItemOfID(AnItem)) {
    // An owning list owns what it was given: a second object of a held ID
    // goes to the storage's custody rather than nowhere.
    if (FItemOwner && !HoldsItem(AnItem)) {
      TakeOver(AnItem);
      DropTaken(AnItem);
    }
    return;
  }
  TakeOver(AnItem);
  try {
    FItems.Add(AnItem);
  } catch (...) {
    DropTaken(AnItem);
    throw;
  }
  NoteHeld(AnItem);
  // The item is already in the array here, so a failure to index it must not fail the call; the
  // index is given up and the list stays correct.
  if (FFillIDs != nullptr) {
    try {
      FFillIDs->Add(AnItem->ID(), AnItem);
    } catch (...) {
      DropFillIndex(); // built again at the next use
    }
  }
}

// Variant that recognises a held item by address in owning and in short reference lists. The
// caller must pass the one object that stands for its ID, as two instances of the same ID would
// both be taken in.
void TTesselDataList::InternalAddRegistered(TTesselDataObject* AnItem) {
  // Long lists of references keep the index of their IDs, which answers in
  // one step what a scan of the array would answer in many.
  constexpr std::int32_t ScanLimit = 16;
  if (!FItemOwner && FItems.GetCount() >= ScanLimit) {
    InternalAdd(AnItem);
    return;
  }
  if (AnItem == nullptr || HoldsItem(AnItem)) {
    return;
  }
  TakeOver(AnItem);
  try {
    FItems.Add(AnItem);
  } catch (...) {
    DropTaken(AnItem);
    throw;
  }
  NoteHeld(AnItem);
  if (FFillIDs != nullptr) {
    try {
      FFillIDs->Add(AnItem->ID(), AnItem);
    } catch (...) {
      DropFillIndex(); // built again at the next use
    }
  }
}

TTesselDataList::TFill::TFill(TTesselDataList& AList) noexcept : FList(AList) {
  ++FList.FFillDepth;
}

// Fills may nest, and only the end of the outermost one drops the index. It must not outlive the
// fill, since the IDs of items can change later without the list hearing of it.
TTesselDataList::TFill::~TFill() {
  if (--FList.FFillDepth == 0) {
    FList.DropFillIndex();
  }
}

void TTesselDataList::InternalClear() {
  FreeItems();
}

// --- Data list: display names -------------------------------------------------------------------

UString TTesselDataList::GetDisplayName() const {
  // A list directly under the storage, or without an owner, goes by its own name. Deeper ones add
  // their owner's name, so that a conflict message tells which list is meant.
  if (Owner() == nullptr || Owner()->AsStorage() != nullptr) {
    return ListDisplayName();
  }
  return Format(u"%s von %s", {ListDisplayName(), Owner()->DisplayName()});
}

UString TTesselDataList::GetListDisplayName() const {
  return inherited::GetDisplayName();
}

// --- Data class registry ---------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselDataClassRegistryEntry, TTesselObject)

std::size_t TTesselDataClassRegistry::THash::operator()(UStringView AName) const noexcept {
  return std::hash<UStringView>()(AName);
}

// The first class registered under a public name stays the default for it. Further classes of that
// name are kept aside in the order they came, and registering a class again changes nothing. The
// generation rises only when the registry really changed.
void TTesselDataClassRegistry::AddClass(const TTesselDataClass& ADataClass) {
  if (const auto It = FClassMap.find(ADataClass.PublicClassName); It != FClassMap.end()) {
    if (&It->second->DataClass() != &ADataClass &&
        std::find(FSharedNames.begin(), FSharedNames.end(), &ADataClass) == FSharedNames.end()) {
      FSharedNames.push_back(&ADataClass);
      ++FGeneration;
    }
    return;
  }
  FClassMap.emplace(UString(ADataClass.PublicClassName),
                    std::make_unique<TTesselDataClassRegistryEntry>(ADataClass));
  ++FGeneration;
}

void TTesselDataClassRegistry::RemoveClass(const TTesselDataClass& ADataClass) {
  if (const auto It = FClassMap.find(ADataClass.PublicClassName); It != FClassMap.end()) {
    FClassMap.erase(It);
  }
  std::erase(FSharedNames, &ADataClass);
  ++FGeneration;
}

bool TTesselDataClassRegistry::ContainsClass(const TTesselDataClass& ADataClass) const {
  return FClassMap.find(ADataClass.PublicClassName) != FClassMap.end();
}

const TTesselDataClass* TTesselDataClassRegistry::GetClass(UStringView AClassName) const {
  const auto It = FClassMap.find(AClassName);
  return It == FClassMap.end() ? nullptr : &It->second->DataClass();
}

// Chooses among classes that share one stored name: the default if it fits the expected class,
// otherwise the first sharing one that does. When none fits, the default comes back all the same,
// so the caller still has to check the inheritance. Nil means the name is unknown.
const TTesselDataClass*
TTesselDataClassRegistry::GetClass(UStringView AClassName,
                                   const TTesselDataClass& AExpected) const {
  const TTesselDataClass* const First = GetClass(AClassName);
  if (First == nullptr || First->InheritsFrom(AExpected)) {
    return First;
  }
  for (const TTesselDataClass* Shared : FSharedNames) {
    if (Shared->PublicClassName == AClassName && Shared->InheritsFrom(AExpected)) {
      return Shared;
    }
  }
  return First;
}

// --- Property protocol -------------------------------------------------------------------------

const TTesselDataClass& TTesselDataObjectReader::RequireClass(UStringView AClassName) {
  // An empty name and an unregistered one raise different errors, so that damaged data can be told
  // from a class that start-up did not register.
  if (AClassName.empty()) {
    throw ETesselDataObjectReaderError(SNoClassName);
  }
  const TTesselDataClass* const Class = DataClassRegistry().GetClass(AClassName);
  if (Class == nullptr) {
    throw ETesselDataObjectReaderError(SClassNotRegistered, {AClassName});
  }
  return *Class;
}

const TTesselDataClass& TTesselDataObjectReader::RequireClass(UStringView AClassName,
                                                              const TTesselDataClass& AExpected) {
  return ClassForPlace(RequireClass(AClassName), AExpected);
}

// When no class of the name fits, the unsuitable one is returned without an error; TakeObject and
// ResolveReference make the check and refuse it there.
const TTesselDataClass& TTesselDataObjectReader::ClassForPlace(const TTesselDataClass& AClass,
                                                               const TTesselDataClass& AExpected) {
  if (AClass.InheritsFrom(AExpected)) {
    return AClass; // the common case: one class of the name
  }
  const TTesselDataClass* const Class =
      DataClassRegistry().GetClass(AClass.PublicClassName, AExpected);
  return Class != nullptr ? *Class : AClass;
}

TTesselDataAbstractObject* TTesselDataObjectReader::FindObject(const TGUID& AnID) const {
  return FStorage == nullptr ? nullptr : FStorage->ObjectRegistry().GetObject(AnID);
}

TTesselDataAbstractObject*
TTesselDataObjectReader::FindObject(const TGUID& AnID, const TTesselDataClass*& AClass) const {
  return FStorage == nullptr ? nullptr : FStorage->ObjectRegistry().GetObject(AnID, AClass);
}

TTesselDataObject* TTesselDataObjectReader::CheckClass(TTesselDataAbstractObject* AnObject,
                                                       const TGUID& AnID,
                                                       const TTesselDataClass& AClass) {
  if (!AnObject->Is<TTesselDataObject>() || !AnObject->DataClassType().InheritsFrom(AClass)) {
    throw ETesselDataObjectReaderError(SDataObjectWrongClass,
                                       {GUIDToString(AnID), AClass.PublicClassName});
  }
  return static_cast<TTesselDataObject*>(AnObject);
}

// Judges by the class the registry returned along with the object and does not read the object
// itself, which spares a memory access for each reference in a long list. The cast needs both
// checks to have passed.
TTesselDataObject* TTesselDataObjectReader::CheckClass(TTesselDataAbstractObject* AnObject,
                                                       const TTesselDataClass& AFoundClass,
                                                       const TGUID& AnID,
                                                       const TTesselDataClass& AClass) {
  if (!AFoundClass.Class->InheritsFrom(TTesselDataObject::StaticClass()) ||
      !AFoundClass.InheritsFrom(AClass)) {
    throw ETesselDataObjectReaderError(SDataObjectWrongClass,
                                       {GUIDToString(AnID), AClass.PublicClassName});
  }
  return static_cast<TTesselDataObject*>(AnObject);
}

// Gets the object for a place that owns its content. AnObject is what the place holds now: it is
// moved into the result if it is the wanted one. If another object is returned, it stays with the
// caller; if the read fails, it goes into custody.
TTesselDataPtr<TTesselDataObject>
TTesselDataObjectReader::ResolveObject(const TTesselDataClass& AClass, const TGUID& AnID,
                                       TTesselDataPtr<TTesselDataObject>& AnObject,
                                       const TTesselDataClass& AExpected) {
  try {
    return TakeObject(AClass, AnID, AnObject, AExpected);
  } catch (...) {
    // The caller's object must not vanish with a refused read: others may
    // still refer to it.
    Abandon(std::move(AnObject));
    throw;
  }
}

// Four cases by ID: the place's own object is reused; one waiting in custody is taken out; one
// owned elsewhere is taken only if its holder lets it go; an unknown ID gets a new object. Reusing
// found objects keeps pointers to them valid.
TTesselDataPtr<TTesselDataObject>
TTesselDataObjectReader::TakeObject(const TTesselDataClass& AClass, const TGUID& AnID,
                                    TTesselDataPtr<TTesselDataObject>& AnObject,
                                    const TTesselDataClass& AExpected) {
  if (!AClass.InheritsFrom(AExpected)) {
    throw ETesselDataObjectReaderError(SDataObjectWrongClass,
                                       {GUIDToString(AnID), AExpected.PublicClassName});
  }
  TTesselDataPtr<TTesselDataObject> Result;
  if (TTesselDataAbstractObject* const Found = FindObject(AnID)) {
    // Of classes sharing the stored name, the found object's is the stored
    // one (the name alone cannot tell them apart): it has to suit the place.
    TTesselDataObject* const Object = CheckClass(
        Found, AnID, Found->PublicClassName() == AClass.PublicClassName ? AExpected : AClass);
    if (Object == AnObject.get()) {
      return std::move(AnObject);
    }
    // This is where a placeholder made by ResolveReference gets its real owner: custody gives up
    // ownership, and the earlier references go on pointing to the same object.
    if (FStorage->HoldsObject(Object)) {
      FStorage->Release(Object).release();
      Result.reset(Object);
    } else {
      // Owned elsewhere: only a holder that keeps a copy lets it go.
      Result = TakeReleasedPart(*Object);
      if (Result == nullptr) {
        throw ETesselDataObjectReaderError(SDataObjectNotOwnable, {GUIDToString(AnID)});
      }
    }
  } else {
    if (!AClass.InheritsFrom(TTesselDataObject::StaticDataClass())) {
      throw ETesselDataObjectReaderError(
          SDataObjectWrongClass,
          {GUIDToString(AnID), TTesselDataObject::StaticDataClass().PublicClassName});
    }
    Result.reset(static_cast<TTesselDataObject*>(AClass.Create(FStorage, AnID).release()));
  }
  return Result;
}

// Asks the holder to give up the part. If it agrees, the storage becomes the owner, since the old
// holder no longer keeps the part and the owner chain must still lead to the document.
TTesselDataPtr<TTesselDataObject>
TTesselDataObjectReader::TakeReleasedPart(TTesselDataObject& AFound) {
  TTesselDataAbstractObject* const Holder = AFound.Owner();
  if (Holder == nullptr) {
    return nullptr;
  }
  TTesselDataPtr<TTesselDataObject> Part = Holder->ReleasePart(AFound);
  if (Part != nullptr) {
    Part->SetOwner(FStorage);
  }
  return Part;
}

// Finds an object owned elsewhere that a copying place should copy and not take over. Nil means
// the case does not apply: the place keeps no copies, the object is unknown, already in the place
// or in custody, its own holder keeps a copy, or its class does not fit.
TTesselDataObject* TTesselDataObjectReader::SharedForCopy(const TTesselDataClass& AClass,
                                                          const TGUID& AnID,
                                                          const TTesselDataObject* AnObject,
                                                          const TTesselDataClass& AExpected) const {
  if (AnObject == nullptr || AnObject->Owner() == nullptr ||
      !AnObject->Owner()->KeepsCopyOf(*AnObject) || !AClass.InheritsFrom(AExpected)) {
    return nullptr;
  }
  TTesselDataAbstractObject* const Found = FindObject(AnID);
  // FindObject returns nil without a storage, so FStorage is set by the time HoldsObject is
  // called.
  if (Found == nullptr || Found == AnObject || !Found->Is<TTesselDataObject>() ||
      FStorage->HoldsObject(Found)) {
    return nullptr;
  }
  auto* const Object = static_cast<TTesselDataObject*>(Found);
  // A part another holder keeps as a copy is handed over instead (TakeObject).
  if (Object->Owner() != nullptr && Object->Owner()->KeepsCopyOf(*Object)) {
    return nullptr;
  }
  // As in TakeObject: the found object has to suit the place.
  const TTesselDataClass& Needed =
      Found->PublicClassName() == AClass.PublicClassName ? AExpected : AClass;
  return Found->DataClassType().InheritsFrom(Needed) ? Object : nullptr;
}

// Reads the stored properties into the shared object, then returns a copy for the place. The
// place's former object is freed only after the copy was made and checked; after a failure it goes
// into custody, so references to it stay valid.
TTesselDataPtr<TTesselDataObject>
TTesselDataObjectReader::FillAndCopy(TTesselDataObject& AShared,
                                     TTesselDataPtr<TTesselDataObject>& AnObject) {
  try {
    AShared.ReadProperties(*this);
    TTesselDataPtr<TTesselDataObject> Copy = CopyOutsideRegistry(AShared);
    CheckTakenObject(*Copy, AnObject.get());
    AnObject.reset();
    return Copy;
  } catch (...) {
    Abandon(std::move(AnObject));
    throw;
  }
}

// Takes an object back out of custody for its former place. Nil when custody does not have it, for
// instance because another place took it meanwhile.
TTesselDataPtr<TTesselDataObject>
TTesselDataObjectReader::Reclaim(TTesselDataObject* AFormer) noexcept {
  if (AFormer == nullptr || FStorage == nullptr || !FStorage->HoldsObject(AFormer)) {
    return nullptr;
  }
  return TTesselDataPtr<TTesselDataObject>(
      static_cast<TTesselDataObject*>(FStorage->Release(AFormer).release()));
}

// Finds the object a reference names, without taking ownership. If the ID is unknown, as when the
// reference is read before the object, an empty object of the stored class is made under that ID
// and left in custody for TakeObject to claim.
TTesselDataObject* TTesselDataObjectReader::ResolveReference(const TTesselDataClass& AClass,
                                                             const TGUID& AnID,
                                                             const TTesselDataClass& AExpected) {
  // Both checks come before the look-up, so a class that does not suit the place is refused
  // without leaving a placeholder behind.
  if (!AClass.InheritsFrom(AExpected) ||
      !AClass.InheritsFrom(TTesselDataObject::StaticDataClass())) {
    throw ETesselDataObjectReaderError(SDataObjectWrongClass,
                                       {GUIDToString(AnID), AExpected.PublicClassName});
  }
  if (FStorage == nullptr) {
    throw ETesselDataObjectReaderError(SDataReferenceWithoutStorage, {GUIDToString(AnID)});
  }
  const TTesselDataClass* FoundClass = nullptr;
  if (TTesselDataAbstractObject* const Found = FindObject(AnID, FoundClass)) {
    // As in TakeObject: an object of the stored name has to suit the place.
    return CheckClass(Found, *FoundClass, AnID,
                      FoundClass->PublicClassName == AClass.PublicClassName ? AExpected : AClass);
  }
  TTesselDataPtr<TTesselDataAbstractObject> Placeholder = AClass.Create(FStorage, AnID);
  auto* const Result = static_cast<TTesselDataObject*>(Placeholder.get());
  FStorage->Adopt(std::move(Placeholder));
  return Result;
}

// Puts an object that lost its place into custody, because other objects may still point to it.
// Without a storage it is freed on return.
void TTesselDataObjectReader::Abandon(TTesselDataPtr<TTesselDataObject> AnObject) noexcept {
  if (AnObject == nullptr || FStorage == nullptr) {
    return; // freed here
  }
  try {
    FStorage->Adopt(std::move(AnObject));
  } catch (...) {
    ReportCleanupError("TTesselDataObjectReader");
  }
}

// Gives a list the ID stored for it. An ID that another object already has is refused, since a
// second entry would hide one of the two from look-ups.
void TTesselDataObjectReader::TakeListID(TTesselDataList& AList, const TGUID& AnID) {
  // An ID yet to be drawn would be a random one, which no stored ID equals.
  if (!AList.HasPendingID() && AList.ID() == AnID) {
    return;
  }
  // A list made during the load is registered right here, under the stored
  // ID, in one look-up.
  if (TTesselDataStorage* const S = AList.WaitingIn()) {
    if (!S->RegisterWaitingList(AList, AnID)) {
      throw ETesselDataObjectReaderError(SDataListIDTaken, {GUIDToString(AnID)});
    }
    return;
  }
  // Checked before SetID, which itself does not look whether the new ID is in use.
  if (TTesselDataAbstractObject* const Found = FindObject(AnID); Found != nullptr) {
    throw ETesselDataObjectReaderError(SDataListIDTaken, {GUIDToString(AnID)});
  }
  AList.SetID(AnID);
}

// --- One property definition -------------------------------------------------------------------

void TTesselDataProperties::DataList(TTesselDataTag TagName, TTesselDataList& AList) {
  // Here and in the methods below, a set reader means loading and otherwise the writer is used.
  // Both sides take the same tag, which ties what is written to what is read.
  if (FReader != nullptr) {
    FReader->ReadDataList(TagName, AList);
  } else {
    FWriter->WriteDataList(TagName, AList);
  }
}

void TTesselDataProperties::IntegerArray(TTesselDataTag TagName, TTesselIntegerArray& AnArray) {
  if (FReader != nullptr) {
    FReader->ReadIntegerArray(TagName, AnArray);
  } else {
    FWriter->WriteIntegerArray(TagName, AnArray);
  }
}

void TTesselDataProperties::StringArray(TTesselDataTag TagName, TStrings& AnArray) {
  if (FReader != nullptr) {
    FReader->ReadStringArray(TagName, AnArray);
  } else {
    FWriter->WriteStringArray(TagName, AnArray);
  }
}

void TTesselDataProperties::LongWordMatrix(TTesselDataTag TagName, TTesselLongWordMatrix& AMatrix) {
  if (FReader != nullptr) {
    FReader->ReadLongWordMatrix(TagName, AMatrix);
  } else {
    FWriter->WriteLongWordMatrix(TagName, AMatrix);
  }
}

void TTesselDataProperties::VclBrush(TTesselDataTag TagName, TBrush& ABrush) {
  if (FReader != nullptr) {
    // The present value goes in with the call and the result replaces it; the other drawing
    // properties work the same way.
    ABrush = FReader->ReadVclBrush(TagName, ABrush);
  } else {
    FWriter->WriteVclBrush(TagName, ABrush);
  }
}

void TTesselDataProperties::VclFont(TTesselDataTag TagName, TFont& AFont) {
  if (FReader != nullptr) {
    AFont = FReader->ReadVclFont(TagName, AFont);
  } else {
    FWriter->WriteVclFont(TagName, AFont);
  }
}

void TTesselDataProperties::VclPen(TTesselDataTag TagName, TPen& APen) {
  if (FReader != nullptr) {
    APen = FReader->ReadVclPen(TagName, APen);
  } else {
    FWriter->WriteVclPen(TagName, APen);
  }
}

void TTesselDataProperties::VclGraphic(TTesselDataTag TagName, const TGraphicClass& AGraphicClass,
                                       std::unique_ptr<TGraphic>& AGraphic) {
  if (FReader != nullptr) {
    // The graphic's ownership passes to the reader and comes back with the result, which may be
    // another object, so pointers to the old graphic must not be kept across a load.
    AGraphic = FReader->ReadVclGraphic(TagName, AGraphicClass, std::move(AGraphic));
  } else {
    FWriter->WriteVclGraphic(TagName, AGraphic.get());
  }
}

// --- Start-up ----------------------------------------------------------------------------------

void RegisterTesselDataObjectsClasses() {
  // Has to run before the first document or change log is read, because RequireClass refuses names
  // that are not in the registry.
  TTesselDataClassRegistry& Registry = DataClassRegistry();
  Registry.AddClass<TTesselDataObject>();
  Registry.AddClass<TTesselDataList>();
  // The operations travel as persistent objects, created by class name.
  RegisterTesselDataChangeLogClasses();
}

} // namespace velora
