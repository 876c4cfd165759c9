/*
 * Implements a chained hash map and a chained hash set over one shared set of table helpers, plus
 * the map base that boxes integer, string and GUID keys. An insertion hashes the object, masks the
 * hash to a bucket, pushes an entry onto that chain's head and then lets AfterInsertion grow the
 * table or switch its form. Iterators hold the entry to come and a bucket index, and remove
 * through their container. Entries own neither key nor item, so Remove, Clear and the destructors
 * decide from the ownership flags what is deleted. Streaming writes capacity and load factor ahead
 * of the entries, and reading expects that same order.
 */
#include "foundation/TesselMaps.h"

#include "foundation/TesselClassReg.h"
#include "foundation/TesselHash.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace velora {

// Each pair repeats the class and parent given to VELORA_CLASS in the header, so a changed base
// class has to be changed in both places.
VELORA_IMPLEMENT_CLASS(TTesselAbstractMap, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TTesselHashMapEntry, TTesselObject)
VELORA_IMPLEMENT_CLASS(TTesselHashMap, TTesselAbstractMap)
VELORA_IMPLEMENT_CLASS(TTesselHashSetEntry, TTesselObject)
VELORA_IMPLEMENT_CLASS(TTesselHashSet, TTesselAbstractSet)

namespace {

constexpr std::int32_t MaxCapacity = TTesselHashMap::MaximumCapacity;
// Doubles as the mark of a table that has reached its largest capacity: RebuildTable stores it so
// that later insertions stop asking for growth.
constexpr std::int32_t MaxThreshold = std::numeric_limits<std::int32_t>::max();

// Nil hashes to 0, which lets Get take a nil key to bucket 0 and lets entries with nil parts be
// hashed without a separate case.
std::int32_t HashOf(const TTesselObject* AnObject) {
  return AnObject == nullptr ? 0 : AnObject->GetHashCode();
}

// The smallest power of two not below the wanted capacity, at most 2^30.
std::int32_t TableSize(std::int32_t InitialCapacity) {
  // Clamping first keeps the shift below within 2^30, so it cannot overflow. A wanted 0 or 1 gives
  // one bucket, 16 gives 16 and 17 gives 32.
  const std::int32_t Wanted = InitialCapacity < MaxCapacity ? InitialCapacity : MaxCapacity;
  std::int32_t Capacity = 1;
  while (Capacity < Wanted) {
    Capacity <<= 1;
  }
  return Capacity;
}

// The truncated product; a product beyond the Integer range never comes due.
// A load factor above the default is kept (reported and written back) but
// does not fill the buckets further than the default would: a huge factor
// from a stream would otherwise keep every entry in the few chains of the
// stored capacity, and each insertion would walk them all.
std::int32_t ThresholdFor(std::int32_t ACapacity, double ALoadFactor) {
  // With 16 buckets, a factor of 0.75 or of 5 gives a threshold of 12, and 0.5 gives 8. A single
  // bucket gives 0.75, truncated to 0, so the first insertion already doubles it.
  const double Occupancy = std::min(ALoadFactor, TTesselHashMap::DefaultLoadFactor);
  const double Product = static_cast<double>(ACapacity) * Occupancy;
  // The comparison comes before the cast because converting a double outside the int32 range is
  // undefined.
  return Product >= static_cast<double>(MaxThreshold) ? MaxThreshold
                                                      : static_cast<std::int32_t>(Product);
}

bool ValidLoadFactor(double ALoadFactor) {
  // NaN and the infinities fail isfinite. This matters because the factor goes into the threshold
  // product and is written back to streams.
  return std::isfinite(ALoadFactor) && ALoadFactor > 0;
}

bool ValidStreamCapacity(std::int32_t ACapacity) {
  // A power of two shares no bit with its predecessor: 64 & 63 is 0, while 48 & 47 is 32 and is
  // refused. Zero would pass the bit test, so the lower bound has to exclude it. BucketOf relies
  // on this, as its mask is the capacity minus 1.
  return ACapacity >= 1 && ACapacity <= MaxCapacity && (ACapacity & (ACapacity - 1)) == 0;
}

// The table facts at the head of a map's or set's stream form, checked before
// anything changes. TError is the container's own error.
struct TStreamTable {
  std::int32_t Capacity;
  double LoadFactor;
};

template <class TError> TStreamTable ReadStreamTable(TTesselObjectReader& AReader) {
  TStreamTable Table{};
  // Capacity before load factor, the order in which both WriteProperties methods write them. Both
  // values are consumed before either is checked.
  Table.Capacity = AReader.ReadLongInt();
  Table.LoadFactor = AReader.ReadDouble();
  if (!ValidStreamCapacity(Table.Capacity)) {
    throw TError(SStreamCapacityInvalid, {Table.Capacity});
  }
  if (!ValidLoadFactor(Table.LoadFactor)) {
    throw TError(SStreamLoadFactorInvalid);
  }
  return Table;
}

// An empty table of the stored capacity: the full array of heads only for a
// small one, as entries then justify it.
template <class TEntry>
void ResetTable(detail::TTesselHashBuckets<TEntry>& ABuckets, std::int32_t& AThreshold,
                double ALoadFactor, std::int32_t ACapacity) {
  // With a count of 0 the array is justified up to 64 buckets. A stored capacity of 128 starts
  // with sparse heads and gets its array from AfterInsertion at the 16th entry, as 128 / 8 = 16.
  ABuckets.Reset(ACapacity, detail::TTesselHashBuckets<TEntry>::JustifiesArray(ACapacity, 0));
  AThreshold = ThresholdFor(ACapacity, ALoadFactor);
}

// Rebuilds the table with ANewCapacity buckets; at the largest capacity nothing
// moves and the table never grows again.
template <class TEntry>
void RebuildTable(detail::TTesselHashBuckets<TEntry>& ABuckets, std::int32_t ACount,
                  std::int32_t& AThreshold, double ALoadFactor, std::int32_t ANewCapacity) {
  if (ABuckets.Capacity() == MaxCapacity) {
    // With the threshold at the largest int32, later insertions skip the growth branch and can
    // still reach the one that makes the full array.
    AThreshold = MaxThreshold;
    return;
  }
  // The threshold is set only after Rebuild has succeeded. If Rebuild throws, the old capacity and
  // the old threshold still belong together, and the next insertion comes back here.
  ABuckets.Rebuild(ANewCapacity,
                   detail::TTesselHashBuckets<TEntry>::JustifiesArray(ANewCapacity, ACount));
  AThreshold = ThresholdFor(ANewCapacity, ALoadFactor);
}

// After an insertion: doubles the table at the threshold, or takes the full
// array of heads once the entries justify it. A table that cannot grow for
// want of memory stays as it is (the entry is in) and tries again on the next
// insertion.
template <class TEntry>
void AfterInsertion(detail::TTesselHashBuckets<TEntry>& ABuckets, std::int32_t ACount,
                    std::int32_t& AThreshold, double ALoadFactor) {
  const std::int32_t Capacity = ABuckets.Capacity();
  try {
    // ACount already includes the new entry, so in a table of 16 with threshold 12 it is the 12th
    // entry that doubles it to 32, and the threshold becomes 24.
    if (ACount >= AThreshold) {
      // The largest capacity is passed on unchanged because doubling 2^30 would overflow an int32.
      RebuildTable(ABuckets, ACount, AThreshold, ALoadFactor,
                   Capacity < MaxCapacity ? Capacity * 2 : MaxCapacity);
    } else if (!ABuckets.HasArray() &&
               detail::TTesselHashBuckets<TEntry>::JustifiesArray(Capacity, ACount)) [[unlikely]] {
      // Reached by sparse tables of more than 64 buckets that are still under their threshold.
      // Only the heads are copied into the array; chains and capacity stay, so iteration order is
      // unaffected.
      ABuckets.MakeArray();
    }
  } catch (const std::bad_alloc&) {
  }
}

// The entry after E in iteration order: its chain successor, else the head of
// the next lower non-empty bucket (AIndex follows the bucket).
template <class TEntry>
TEntry* FollowingEntry(const detail::TTesselHashBuckets<TEntry>& ABuckets, TEntry* E,
                       std::int32_t& AIndex) {
  // E must still be linked and AIndex must be its bucket, since the search for the next head goes
  // on strictly below that index.
  TEntry* Next = E->Next();
  return Next != nullptr ? Next : ABuckets.HeadBelow(AIndex);
}

// The first entry in iteration order: the head of the highest non-empty bucket.
template <class TEntry>
TEntry* FirstEntry(const detail::TTesselHashBuckets<TEntry>& ABuckets, std::int32_t ACount,
                   std::int32_t& AIndex) {
  // One past the top bucket, because HeadBelow looks strictly below the index: with 16 buckets the
  // first one tried is 15.
  AIndex = ABuckets.Capacity();
  // Spares an empty table the walk over its whole array of heads.
  if (ACount == 0) {
    return nullptr;
  }
  return ABuckets.HeadBelow(AIndex);
}

[[noreturn]] void NoEntry() {
  throw ETesselMapError(SElementNotFound);
}

void CheckPersistent(const TTesselObject* AnObject) {
  // Nil passes. Everything else must be persistent, which is what makes the static_casts in
  // WritableEntries valid.
  if (AnObject != nullptr && !AnObject->Is<TTesselPersistent>()) {
    throw EInvalidCast(SInvalidCast);
  }
}

} // namespace

// --- Map base
// --------------------------------------------------------------------------------------

void TTesselAbstractMapIterator::Next(std::int32_t& Key, TTesselObject*& AnItem) {
  TTesselObject* KeyObject = nullptr;
  // Resolves to the virtual overload taking a key object. The iterator moves on and AnItem is set
  // even when the key is of another class, so a caller mixing key classes should preset Key to
  // recognise that case.
  Next(KeyObject, AnItem);
  if (KeyObject != nullptr && KeyObject->Is<TTesselLongInt>()) {
    Key = static_cast<const TTesselLongInt*>(KeyObject)->GetValue();
  }
}

void TTesselAbstractMapIterator::Next(UString& Key, TTesselObject*& AnItem) {
  TTesselObject* KeyObject = nullptr;
  Next(KeyObject, AnItem);
  if (KeyObject != nullptr && KeyObject->Is<TTesselString>()) {
    Key = static_cast<const TTesselString*>(KeyObject)->GetValue();
  }
}

std::unique_ptr<TTesselObject> TTesselAbstractMap::Extract(const TTesselObject* Key) {
  // Without item ownership the item belongs to someone else, and wrapping it in a unique_ptr would
  // make a second owner. With ownership, a key that is not found gives an empty pointer.
  if (!FItemOwner) {
    throw ETesselCollectionError(SIllegalCall);
  }
  return std::unique_ptr<TTesselObject>(Remove(Key, false));
}

// The boxes of a lookup live only for the call.
TTesselObject* TTesselAbstractMap::Get(std::int32_t Key) const {
  const TTesselLongInt Box(Key);
  return Get(&Box);
}

TTesselObject* TTesselAbstractMap::Get(UStringView Key) const {
  // Goes through the virtual GetString instead of boxing here, so that a map able to compare text
  // directly can avoid the copy into a UString.
  return GetString(Key);
}

TTesselObject* TTesselAbstractMap::GetString(UStringView Key) const {
  const TTesselString Box{UString(Key)};
  return Get(&Box);
}

bool TTesselAbstractMap::ContainsString(UStringView Key) const {
  const TTesselString Box{UString(Key)};
  return ContainsKey(&Box);
}

TTesselObject* TTesselAbstractMap::Get(const TGUID& Key) const {
  const TTesselGuid Box(Key);
  return Get(&Box);
}

TTesselObject* TTesselAbstractMap::Put(std::int32_t Key, TTesselObject* AnItem) {
  // The unique_ptr covers a Put that throws, for instance for want of memory: the box is then
  // still ours and is freed here. After a normal return it must not be touched, as Put may already
  // have deleted it.
  auto Box = std::make_unique<TTesselLongInt>(Key);
  TTesselObject* Replaced = Put(Box.get(), AnItem);
  Box.release(); // stored as the key, or freed by Put
  return Replaced;
}

TTesselObject* TTesselAbstractMap::Put(UStringView Key, TTesselObject* AnItem) {
  auto Box = std::make_unique<TTesselString>(UString(Key));
  TTesselObject* Replaced = Put(Box.get(), AnItem);
  Box.release();
  return Replaced;
}

TTesselObject* TTesselAbstractMap::Put(const TGUID& Key, TTesselObject* AnItem) {
  auto Box = std::make_unique<TTesselGuid>(Key);
  TTesselObject* Replaced = Put(Box.get(), AnItem);
  Box.release();
  return Replaced;
}

TTesselObject* TTesselAbstractMap::Remove(std::int32_t Key, bool FreeObject) {
  // The box can live on the stack because Remove deletes the stored key of the matching entry, not
  // the key it was given to search with.
  const TTesselLongInt Box(Key);
  return Remove(&Box, FreeObject);
}

TTesselObject* TTesselAbstractMap::Remove(UStringView Key, bool FreeObject) {
  const TTesselString Box{UString(Key)};
  return Remove(&Box, FreeObject);
}

TTesselObject* TTesselAbstractMap::Remove(const TGUID& Key, bool FreeObject) {
  const TTesselGuid Box(Key);
  return Remove(&Box, FreeObject);
}

bool TTesselAbstractMap::ContainsKey(std::int32_t Key) const {
  const TTesselLongInt Box(Key);
  return ContainsKey(&Box);
}

bool TTesselAbstractMap::ContainsKey(UStringView Key) const {
  return ContainsString(Key);
}

bool TTesselAbstractMap::ContainsKey(const TGUID& Key) const {
  const TTesselGuid Box(Key);
  return ContainsKey(&Box);
}

TTesselAbstractMap::TWritableEntries TTesselAbstractMap::WritableEntries() const {
  TWritableEntries Entries;
  Entries.reserve(static_cast<std::size_t>(GetCount()));
  // CreateIterator is not const because an iterator can remove entries. This loop only reads, so
  // the const_cast changes nothing in the map.
  const auto It = const_cast<TTesselAbstractMap*>(this)->CreateIterator();
  while (It->HasNext()) {
    TTesselObject* Key = nullptr;
    TTesselObject* Item = nullptr;
    It->Next(Key, Item);
    // Checked while collecting, so one unsuitable object stops the write before the first byte.
    // The concrete maps therefore call this method ahead of writing their own head values.
    CheckPersistent(Key);
    CheckPersistent(Item);
    Entries.emplace_back(static_cast<const TTesselPersistent*>(Key),
                         static_cast<const TTesselPersistent*>(Item));
  }
  return Entries;
}

void TTesselAbstractMap::WriteEntries(TTesselObjectWriter& AWriter,
                                      const TWritableEntries& AEntries) {
  // The count goes first because ReadProperties uses it to know how many pairs follow. Each pair
  // is the key and then the item, and a change of this layout has to be made on both sides.
  AWriter.WriteLongInt(static_cast<std::int32_t>(AEntries.size()));
  for (const auto& [Key, Item] : AEntries) {
    AWriter.WriteObject(Key);
    AWriter.WriteObject(Item);
  }
}

void TTesselAbstractMap::WriteProperties(TTesselObjectWriter& AWriter) const {
  WriteEntries(AWriter, WritableEntries());
}

void TTesselAbstractMap::ReadProperties(TTesselObjectReader& AReader) {
  // Entries go by the current ownership flags, and the same flags choose below between owning
  // reads and references. They are not part of the stream, so they must be set before reading.
  Clear();
  const std::int32_t N = AReader.ReadLongInt();
  if (N <= 0) {
    return;
  }
  // Every pair takes at least two identities of four bytes.
  AReader.Reader().CheckAvailable(std::int64_t{N} * 8);
  for (std::int32_t I = 0; I < N; ++I) {
    // Declared outside the try block so that the handler can still reach whatever part of the pair
    // was read. Pairs stored before a failure stay in the map.
    std::unique_ptr<TTesselPersistent> OwnedKey;
    std::unique_ptr<TTesselPersistent> OwnedItem;
    try {
      TTesselObject* Key = nullptr;
      if (FKeyOwner) {
        OwnedKey = AReader.ReadObject();
        Key = OwnedKey.get();
      } else {
        Key = AReader.ReadReference();
      }
      TTesselObject* Item = nullptr;
      if (FItemOwner) {
        OwnedItem = AReader.ReadObject();
        Item = OwnedItem.get();
      } else {
        Item = AReader.ReadReference();
      }
      if (Key == nullptr) {
        throw ETesselMapError(SNilKey);
      }
      // A repeated key would make Put free the new key and hand back an item
      // that other objects of the graph may already refer to.
      if (ContainsKey(Key)) {
        throw ETesselMapError(SStreamDuplicateKey);
      }
      Put(Key, Item);
      // Released only after Put has returned. Should Put throw, both objects are still held here
      // and go to the reader's Discard.
      OwnedKey.release();
      OwnedItem.release();
    } catch (...) {
      // Objects read inside the failed pair may still be unwinding; the reader
      // keeps them alive until the read ends.
      AReader.Discard(std::move(OwnedKey));
      AReader.Discard(std::move(OwnedItem));
      throw;
    }
  }
}

// --- Hash map entry
// --------------------------------------------------------------------------------

bool TTesselHashMapEntry::Equals(const TTesselObject* AnObject) const {
  if (AnObject == nullptr || !AnObject->Is<TTesselHashMapEntry>()) {
    return false;
  }
  const auto* Other = static_cast<const TTesselHashMapEntry*>(AnObject);
  // Two nil keys count as equal. A nil on the other side only is left to the key's own Equals.
  const bool SameKey = FKey == nullptr ? Other->FKey == nullptr : FKey->Equals(Other->FKey);
  const bool SameItem = FItem == Other->FItem || (FItem != nullptr && FItem->Equals(Other->FItem));
  return SameKey && SameItem;
}

std::int32_t TTesselHashMapEntry::GetHashCode() const {
  // Computed afresh from both objects, not taken from FHash, which holds the key's hash alone. XOR
  // makes an entry whose key and item hash alike come out as 0.
  return HashOf(FKey) ^ HashOf(FItem);
}

// --- Hash map
// --------------------------------------------------------------------------------------

TTesselHashMap::TTesselHashMap(std::int32_t InitialCapacity, double ALoadFactor) {
  // Both arguments are checked before any memory is taken, and a capacity above 2^30 is not an
  // error but is cut down to it by TableSize.
  if (InitialCapacity < 0) {
    throw ETesselMapError(SNegativeInitialCapacity);
  }
  if (!ValidLoadFactor(ALoadFactor)) {
    throw ETesselMapError(SLoadFactorNotPositive);
  }
  // The program's own capacity gets its full array at once.
  const std::int32_t Capacity = TableSize(InitialCapacity);
  FBuckets.Reset(Capacity, true);
  FLoadFactor = ALoadFactor;
  FThreshold = ThresholdFor(Capacity, ALoadFactor);
}

TTesselHashMap::~TTesselHashMap() {
  // Clearing has to happen here, as the base destructor can no longer reach the entries. The
  // qualified name states that this class's Clear runs, which is also what a virtual call inside a
  // destructor would resolve to.
  TTesselHashMap::Clear(GetItemOwner());
}

TTesselHashMapEntry* TTesselHashMap::Find(const TTesselObject* Key, std::int32_t AHash) const {
  if (Key == nullptr) {
    return nullptr;
  }
  for (TTesselHashMapEntry* E = FBuckets.Head(FBuckets.BucketOf(AHash)); E != nullptr;
       E = E->Next()) {
    // The stored hash is compared first because one bucket mixes hashes: with 16 buckets, 5 and 21
    // both land in bucket 5. It is the hash from the time of insertion, so a key whose hash
    // changes while stored is no longer found.
    if (E->Hash() == AHash && Key->Equals(E->Key())) {
      return E;
    }
  }
  return nullptr;
}

// Has its own loop instead of using Find because of FIgnoreEquals, which lets the stored key
// object match by identity even if its Equals denies it. Put, Remove and ContainsKey do not
// consult that flag. A nil key matches nothing, since Put refuses nil keys.
TTesselObject* TTesselHashMap::Get(const TTesselObject* Key) const {
  if (FCount == 0) {
    return nullptr;
  }
  const std::int32_t H = HashOf(Key);
  for (TTesselHashMapEntry* E = FBuckets.Head(FBuckets.BucketOf(H)); E != nullptr; E = E->Next()) {
    if (E->Hash() == H &&
        ((FIgnoreEquals && Key == E->Key()) || (Key != nullptr && Key->Equals(E->Key())))) {
      return E->Item();
    }
  }
  return nullptr;
}

TTesselObject* TTesselHashMap::Put(TTesselObject* Key, TTesselObject* AnItem) {
  if (Key == nullptr) {
    throw ETesselMapError(SNilKey);
  }
  const std::int32_t H = Key->GetHashCode();
  if (TTesselHashMapEntry* E = Find(Key, H)) {
    // The entry keeps its original key and only the item changes, so count, chain and iteration
    // order stay. Putting the item that is already there returns that same item, which the map
    // still holds.
    TTesselObject* Replaced = E->Item();
    E->SetItem(AnItem);
    // The new key is surplus once an equal one is stored. The identity test covers a caller
    // passing the stored key itself, whose deletion would leave the entry with a dangling key.
    if (GetKeyOwner() && Key != E->Key()) {
      delete Key;
    }
    return Replaced;
  }
  // Nothing is taken when there is no room for the entry.
  auto New = std::make_unique<TTesselHashMapEntry>(H, Key, AnItem, nullptr);
  FBuckets.PushFront(FBuckets.BucketOf(H), New.get());
  // Until PushFront has returned, the unique_ptr frees the entry if room for a sparse head cannot
  // be had. From here on the chain holds it, and Clear or Remove must free it.
  New.release();
  ++FCount;
  AfterInsertion(FBuckets, FCount, FThreshold, FLoadFactor);
  return nullptr;
}

TTesselObject* TTesselHashMap::Remove(const TTesselObject* Key, bool FreeObject) {
  if (Key == nullptr) {
    return nullptr;
  }
  // Prev trails E through the chain because the links run one way and Unlink needs the
  // predecessor, or nil when E is the head.
  const std::int32_t H = Key->GetHashCode();
  const std::size_t Bucket = FBuckets.BucketOf(H);
  TTesselHashMapEntry* Prev = nullptr;
  for (TTesselHashMapEntry* E = FBuckets.Head(Bucket); E != nullptr; Prev = E, E = E->Next()) {
    if (E->Hash() != H || !Key->Equals(E->Key())) {
      continue;
    }
    // The entry is counted off and unlinked before anything is deleted, so a destructor that looks
    // into this map does not meet it. The capacity does not shrink.
    --FCount;
    FBuckets.Unlink(Bucket, Prev, E);
    const std::unique_ptr<TTesselHashMapEntry> Entry(E);
    TTesselObject* Item = E->Item();
    // An object stored as its own key is freed once.
    const bool KeyFreedAsItem = FreeObject && E->Key() == Item;
    if (FreeObject) {
      delete Item;
    }
    if (GetKeyOwner() && !KeyFreedAsItem) {
      // Key may be this very object, as it is when the iterator removes, so the parameter must not
      // be used after this point.
      delete E->Key();
    }
    return FreeObject ? nullptr : Item;
  }
  return nullptr;
}

// A TTesselString box equals a key that is a TTesselString (or of a subclass)
// holding the same code units, and hashes as StringHashCode; that comparison
// here saves making the box.
TTesselHashMapEntry* TTesselHashMap::FindString(UStringView Key) const {
  const std::int32_t H = StringHashCode(Key);
  for (TTesselHashMapEntry* E = FBuckets.Head(FBuckets.BucketOf(H)); E != nullptr; E = E->Next()) {
    const TTesselObject* Stored = E->Key();
    // The class test has to come before the cast, since one map can hold keys of different classes
    // whose hashes coincide.
    if (E->Hash() == H && Stored != nullptr && Stored->Is<TTesselString>() &&
        static_cast<const TTesselString*>(Stored)->GetValue() == Key) {
      return E;
    }
  }
  return nullptr;
}

TTesselObject* TTesselHashMap::GetString(UStringView Key) const {
  if (FCount == 0) {
    return nullptr;
  }
  const TTesselHashMapEntry* E = FindString(Key);
  return E == nullptr ? nullptr : E->Item();
}

bool TTesselHashMap::ContainsString(UStringView Key) const {
  return FindString(Key) != nullptr;
}

bool TTesselHashMap::ContainsKey(const TTesselObject* Key) const {
  // The nil test comes first because Find needs the hash, which is asked of the key itself.
  return Key != nullptr && Find(Key, Key->GetHashCode()) != nullptr;
}

bool TTesselHashMap::ContainsItem(const TTesselObject* AnItem) const {
  // Items are not hashed, so this walks the entries until one matches, and its cost grows with the
  // table. A stored nil matches only a nil argument; otherwise the stored item's Equals decides,
  // and it may be handed nil.
  return FBuckets.FindInOrder([AnItem](const TTesselHashMapEntry* E) {
    const TTesselObject* Item = E->Item();
    return Item == nullptr ? AnItem == nullptr : Item->Equals(AnItem);
  }) != nullptr;
}

void TTesselHashMap::Clear(bool FreeObjects) {
  const bool FreeKeys = GetKeyOwner();
  FBuckets.TakeAll([&](TTesselHashMapEntry* E) {
    const std::unique_ptr<TTesselHashMapEntry> Entry(E);
    --FCount;
    // Decided before the item is deleted, while both pointers still refer to live objects. Key and
    // item being one object would otherwise be deleted twice.
    const bool KeyFreedAsItem = FreeObjects && Entry->Key() == Entry->Item();
    if (FreeObjects) {
      delete Entry->Item();
    }
    if (FreeKeys && !KeyFreedAsItem) {
      delete Entry->Key();
    }
  });
}

std::unique_ptr<TTesselAbstractMapIterator> TTesselHashMap::CreateIterator() {
  return std::make_unique<TTesselHashMapIterator>(*this);
}

void TTesselHashMap::WriteProperties(TTesselObjectWriter& AWriter) const {
  // Collected before the capacity is written, so an object that cannot be streamed raises while
  // the writer has received nothing from this map.
  const TWritableEntries Entries = WritableEntries();
  AWriter.WriteLongInt(Capacity());
  AWriter.WriteDouble(FLoadFactor);
  WriteEntries(AWriter, Entries);
}

void TTesselHashMap::ReadProperties(TTesselObjectReader& AReader) {
  // Validation comes ahead of Clear, so a refused capacity or load factor leaves the existing
  // entries and table as they are.
  const TStreamTable Table = ReadStreamTable<ETesselMapError>(AReader);
  // Emptied before the table takes the stored capacity, so that the old
  // entries need no room in it.
  Clear();
  FLoadFactor = Table.LoadFactor;
  // Reset drops the chain heads without freeing entries, so it may only follow the Clear above;
  // entries still linked would be lost. The base method then clears the already empty map again
  // and puts the pairs into this table.
  ResetTable(FBuckets, FThreshold, FLoadFactor, Table.Capacity);
  TTesselAbstractMap::ReadProperties(AReader);
}

// --- Hash map iterator
// -----------------------------------------------------------------------------

TTesselHashMapIterator::TTesselHashMapIterator(TTesselHashMap& AHashMap) : FHashMap(&AHashMap) {
  FNext = FirstEntry(AHashMap.FBuckets, AHashMap.FCount, FIndex);
}

// Shared by the three ways of stepping. The successor is found before the entry is handed out,
// which is why removing that entry afterwards does not disturb the iteration.
TTesselHashMapEntry* TTesselHashMapIterator::Advance() {
  TTesselHashMapEntry* E = FNext;
  if (E == nullptr) {
    NoEntry();
  }
  FNext = FollowingEntry(FHashMap->FBuckets, E, FIndex);
  FCurrent = E;
  return E;
}

void TTesselHashMapIterator::Next(TTesselObject*& Key, TTesselObject*& AnItem) {
  const TTesselHashMapEntry* E = Advance();
  Key = E->Key();
  AnItem = E->Item();
}

TTesselObject* TTesselHashMapIterator::NextItem() {
  return Advance()->Item();
}

TTesselObject* TTesselHashMapIterator::NextKey() {
  return Advance()->Key();
}

TTesselObject* TTesselHashMapIterator::Remove(bool FreeObject) {
  if (FCurrent == nullptr) {
    NoEntry();
  }
  TTesselObject* Key = FCurrent->Key();
  // Cleared because the map is about to delete that entry. A second Remove without a Next in
  // between therefore raises. FNext stays valid, as the map's Remove unlinks one entry and does
  // not rebuild the table.
  FCurrent = nullptr;
  return FHashMap->Remove(Key, FreeObject);
}

// --- Hash set entry
// --------------------------------------------------------------------------------

bool TTesselHashSetEntry::Equals(const TTesselObject* AnObject) const {
  if (AnObject == nullptr || !AnObject->Is<TTesselHashSetEntry>()) {
    return false;
  }
  const auto* Other = static_cast<const TTesselHashSetEntry*>(AnObject);
  // Identity is tested first, which also settles two nil items; one nil item against an object is
  // unequal.
  return FItem == Other->FItem || (FItem != nullptr && FItem->Equals(Other->FItem));
}

std::int32_t TTesselHashSetEntry::GetHashCode() const {
  return HashOf(FItem);
}

// --- Hash set
// --------------------------------------------------------------------------------------

TTesselHashSet::TTesselHashSet(std::int32_t InitialCapacity, double ALoadFactor) {
  if (InitialCapacity < 0) {
    throw ETesselCollectionError(SNegativeInitialCapacity);
  }
  if (!ValidLoadFactor(ALoadFactor)) {
    throw ETesselCollectionError(SLoadFactorNotPositive);
  }
  // The program's own capacity gets its full array at once.
  const std::int32_t Capacity = TableSize(InitialCapacity);
  FBuckets.Reset(Capacity, true);
  FLoadFactor = ALoadFactor;
  FThreshold = ThresholdFor(Capacity, ALoadFactor);
}

TTesselHashSet::~TTesselHashSet() {
  // Follows the item ownership flag as it stands at destruction, so a set that does not own its
  // items frees only its entries.
  TTesselHashSet::Clear(GetItemOwner());
}

bool TTesselHashSet::Add(TTesselObject* AnItem) {
  if (AnItem == nullptr) {
    return false;
  }
  const std::int32_t H = AnItem->GetHashCode();
  const std::size_t Bucket = FBuckets.BucketOf(H);
  for (TTesselHashSetEntry* E = FBuckets.Head(Bucket); E != nullptr; E = E->Next()) {
    // Membership is by identity: two different objects that are equal and share a hash can both be
    // members, and only adding the same object twice is refused.
    if (E->Hash() == H && E->Item() == AnItem) {
      return false;
    }
  }
  auto New = std::make_unique<TTesselHashSetEntry>(H, AnItem, nullptr);
  // The bucket computed above is still right, since nothing between can rebuild the table.
  // AfterInsertion may, so the index must not be used past that call.
  FBuckets.PushFront(Bucket, New.get());
  New.release();
  ++FCount;
  AfterInsertion(FBuckets, FCount, FThreshold, FLoadFactor);
  return true;
}

TTesselObject* TTesselHashSet::Remove(TTesselObject* AnItem, bool FreeObject) {
  if (AnItem == nullptr) {
    return nullptr;
  }
  // The item must still be alive and hash as it did when added. With another hash the search can
  // go to the wrong bucket, or fail on the stored hash, and nil is returned.
  const std::int32_t H = AnItem->GetHashCode();
  const std::size_t Bucket = FBuckets.BucketOf(H);
  TTesselHashSetEntry* Prev = nullptr;
  for (TTesselHashSetEntry* E = FBuckets.Head(Bucket); E != nullptr; Prev = E, E = E->Next()) {
    if (E->Hash() != H || E->Item() != AnItem) {
      continue;
    }
    --FCount;
    // Unlink reads the entry's successor, so the entry is deleted only afterwards.
    FBuckets.Unlink(Bucket, Prev, E);
    delete E;
    if (FreeObject) {
      delete AnItem;
      return nullptr;
    }
    return AnItem;
  }
  return nullptr;
}

bool TTesselHashSet::Contains(TTesselObject* AnItem) const {
  if (AnItem == nullptr) {
    return false;
  }
  // Asks every bucket instead of just the one for the hash, so an equal object is found even if it
  // hashes differently. The stored item needs no nil test because Add refuses nil.
  return FBuckets.FindInOrder([AnItem](const TTesselHashSetEntry* E) {
    return E->Item()->Equals(AnItem);
  }) != nullptr;
}

void TTesselHashSet::Clear(bool FreeObjects) {
  FBuckets.TakeAll([&](TTesselHashSetEntry* E) {
    // Takes over the entry that TakeAll has just unlinked and frees it at the end of the call,
    // after its item has been read.
    const std::unique_ptr<TTesselHashSetEntry> Entry(E);
    --FCount;
    if (FreeObjects) {
      delete Entry->Item();
    }
  });
}

std::unique_ptr<TTesselAbstractIterator> TTesselHashSet::CreateIterator() {
  return std::make_unique<TTesselHashSetIterator>(*this);
}

void TTesselHashSet::WriteProperties(TTesselObjectWriter& AWriter) const {
  const std::vector<const TTesselPersistent*> Items = WritableItems();
  AWriter.WriteLongInt(Capacity());
  AWriter.WriteDouble(FLoadFactor);
  WriteItems(AWriter, Items);
}

void TTesselHashSet::ReadProperties(TTesselObjectReader& AReader) {
  // The same sequence as in the map: check the head values, empty the set, take the stored table,
  // then let the collection base read the items.
  const TStreamTable Table = ReadStreamTable<ETesselCollectionError>(AReader);
  Clear();
  FLoadFactor = Table.LoadFactor;
  ResetTable(FBuckets, FThreshold, FLoadFactor, Table.Capacity);
  TTesselAbstractCollection::ReadProperties(AReader);
}

// --- Hash set iterator
// -----------------------------------------------------------------------------

TTesselHashSetIterator::TTesselHashSetIterator(TTesselHashSet& AHashSet) : FHashSet(&AHashSet) {
  FNext = FirstEntry(AHashSet.FBuckets, AHashSet.FCount, FIndex);
}

TTesselObject* TTesselHashSetIterator::Next() {
  TTesselHashSetEntry* E = FNext;
  if (E == nullptr) {
    NoEntry();
  }
  // Stepped ahead before returning, as in the map's iterator, so the item just returned can be
  // removed without losing the place.
  FNext = FollowingEntry(FHashSet->FBuckets, E, FIndex);
  FCurrent = E;
  return E->Item();
}

TTesselObject* TTesselHashSetIterator::Remove(bool FreeObject) {
  if (FCurrent == nullptr) {
    NoEntry();
  }
  // Fetched before FCurrent is cleared, since the set finds its entry by the item's hash and
  // identity and then deletes that entry.
  TTesselObject* Item = FCurrent->Item();
  FCurrent = nullptr;
  return FHashSet->Remove(Item, FreeObject);
}

// --- Registration
// ----------------------------------------------------------------------------------

void RegisterTesselMapsClasses() {
  // Only the two concrete containers are added. The abstract map and the entry classes are
  // implemented above but not registered here.
  ClassRegistry().AddClass(TTesselHashMap::StaticClass());
  ClassRegistry().AddClass(TTesselHashSet::StaticClass());
}

} // namespace velora
