// Keyed storage of objects: the map base with conveniences for Integer, string
// and GUID keys, the chained hash map, and the chained hash set on the
// collection base.
//
// Keys and items are TTesselObject references; the boxed values are the usual
// keys, since they compare and hash by value. The table has a power-of-two
// number of buckets (the capacity), so a key's bucket is its hash code AND
// (capacity - 1). Iteration runs from the highest non-empty bucket down to
// bucket 0, each chain from its head; that order shows in the written form, so
// the table rules here are kept exactly.
//
// Memory follows the entries: a table far from full (a capacity read from a
// stream, or grown by a tiny load factor) keeps only the heads of its non-empty
// buckets and takes the full array of heads once its entries justify it. The
// buckets, the chains and so the iteration order are the same either way.
//
// The load factor is kept as given or read and written back as it is, but the
// table never fills its buckets further than the default factor (0.75) would:
// a larger factor grows the table as the default does, so that no factor,
// however large, makes the chains long.
//
// Ownership is by the runtime flags: a map frees its items where ItemOwner or a
// FreeObject flag says so and its keys whenever an entry goes away while
// KeyOwner is set; a set frees its items as the collection base says. Put hands
// the key (and, in an owning map, the item) to the map.
//
// No locking: an owner that shares a map between threads guards it itself.
#pragma once

#include "foundation/TesselLists.h"
#include "foundation/TesselTypes.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(SNegativeInitialCapacity,
                      u"InitialCapacity muss gr\u00F6\u00DFer oder gleich 0 sein.");
VELORA_RESOURCESTRING(SLoadFactorNotPositive, u"LoadFactor muss gr\u00F6\u00DFer 0 sein.");
VELORA_RESOURCESTRING(SStreamCapacityInvalid,
                      u"Die Kapazit\u00E4t %d ist keine Zweierpotenz von 1 bis 1073741824.");
VELORA_RESOURCESTRING(SStreamLoadFactorInvalid,
                      u"LoadFactor muss endlich und gr\u00F6\u00DFer 0 sein.");
VELORA_RESOURCESTRING(SNilKey, u"Der Schl\u00FCssel darf nicht NIL sein.");
VELORA_RESOURCESTRING(SStreamDuplicateKey,
                      u"Der Schl\u00FCssel ist im Datenstrom mehrfach angegeben.");

class TTesselHashMap;
class TTesselHashSet;

namespace detail {

// The chain heads of a hash table with a power-of-two number of buckets.
//
// A table whose entries justify it (at least one entry per DenseRatio buckets,
// or no more than DenseFloor buckets) holds the full array of heads. Until then
// it holds the heads of its non-empty buckets only, ordered by bucket, so that a
// large capacity costs nothing by itself. Which bucket an entry is in, the order
// of each chain and the order of the buckets do not depend on the form.
//
// The heads own nothing: the table that uses them frees its entries.
template <class TEntry> class TTesselHashBuckets {
public:
  static constexpr std::int32_t DenseFloor = 64;
  static constexpr std::int32_t DenseRatio = 8;

  // Whether ACount entries justify the full array of ACapacity heads.
  static constexpr bool JustifiesArray(std::int32_t ACapacity, std::int32_t ACount) noexcept {
    return ACapacity <= DenseFloor || ACapacity / DenseRatio <= ACount;
  }

  TTesselHashBuckets() = default;
  TTesselHashBuckets(const TTesselHashBuckets&) = delete;
  TTesselHashBuckets& operator=(const TTesselHashBuckets&) = delete;

  std::int32_t Capacity() const noexcept { return FCapacity; }
  bool HasArray() const noexcept { return FArray != nullptr; }
  // The heads held in memory: the capacity with the array, else the non-empty buckets.
  std::int32_t AllocatedHeads() const noexcept {
    return FArray != nullptr ? FCapacity : static_cast<std::int32_t>(FSparse.size());
  }
  std::size_t BucketOf(std::int32_t AHash) const noexcept {
    return static_cast<std::uint32_t>(AHash) & FMask;
  }
  // The first entry of the bucket's chain, nullptr when it is empty.
  TEntry* Head(std::size_t ABucket) const noexcept {
    if (FArray != nullptr) [[likely]] {
      return FArray[ABucket];
    }
    const auto It = FSparse.find(static_cast<std::uint32_t>(ABucket));
    return It == FSparse.end() ? nullptr : It->second;
  }

  // An empty table of ACapacity buckets; only while no entry is linked.
  void Reset(std::int32_t ACapacity, bool AFullArray) {
    std::unique_ptr<TEntry*[]> Fresh;
    if (AFullArray) {
      Fresh = std::make_unique<TEntry*[]>(static_cast<std::size_t>(ACapacity));
    }
    FSparse.clear();
    FArray = std::move(Fresh);
    FCapacity = ACapacity;
    FMask = static_cast<std::uint32_t>(ACapacity - 1);
  }

  // Makes AnEntry the head of its bucket's chain. Without the array a bucket
  // may need room first: std::bad_alloc then leaves everything as it was.
  void PushFront(std::size_t ABucket, TEntry* AnEntry) {
    if (FArray != nullptr) [[likely]] {
      AnEntry->SetNext(FArray[ABucket]);
      FArray[ABucket] = AnEntry;
      return;
    }
    TEntry*& Slot = FSparse.try_emplace(static_cast<std::uint32_t>(ABucket), nullptr).first->second;
    AnEntry->SetNext(Slot);
    Slot = AnEntry;
  }

  // Takes AnEntry out of its bucket's chain; APrevious is the entry before it
  // (nullptr for the head). A bucket left empty gives up its head.
  void Unlink(std::size_t ABucket, TEntry* APrevious, TEntry* AnEntry) noexcept {
    if (APrevious != nullptr) {
      APrevious->SetNext(AnEntry->Next());
    } else if (FArray != nullptr) {
      FArray[ABucket] = AnEntry->Next();
    } else {
      const auto It = FSparse.find(static_cast<std::uint32_t>(ABucket));
      It->second = AnEntry->Next();
      if (It->second == nullptr) {
        FSparse.erase(It);
      }
    }
  }

  // The head of the highest non-empty bucket below AnIndex, which becomes that
  // bucket; nullptr (and AnIndex 0) when there is none.
  TEntry* HeadBelow(std::int32_t& AnIndex) const noexcept {
    if (FArray != nullptr) {
      while (AnIndex > 0) {
        --AnIndex;
        if (TEntry* H = FArray[static_cast<std::size_t>(AnIndex)]) {
          return H;
        }
      }
      return nullptr;
    }
    auto It = FSparse.lower_bound(static_cast<std::uint32_t>(std::max(AnIndex, 0)));
    if (It == FSparse.begin()) {
      AnIndex = 0;
      return nullptr;
    }
    --It;
    AnIndex = static_cast<std::int32_t>(It->first);
    return It->second;
  }

  // The first entry, buckets from 0 upwards and each chain from its head, for
  // which APredicate holds; nullptr when none does.
  template <class F> TEntry* FindInOrder(F APredicate) const {
    const auto Walk = [&](TEntry* AHead) -> TEntry* {
      for (TEntry* E = AHead; E != nullptr; E = E->Next()) {
        if (APredicate(E)) {
          return E;
        }
      }
      return nullptr;
    };
    if (FArray != nullptr) {
      for (std::int32_t B = 0; B < FCapacity; ++B) {
        if (TEntry* E = Walk(FArray[static_cast<std::size_t>(B)])) {
          return E;
        }
      }
      return nullptr;
    }
    for (const auto& [Bucket, Chain] : FSparse) {
      if (TEntry* E = Walk(Chain)) {
        return E;
      }
    }
    return nullptr;
  }

  // Unlinks every entry, buckets from 0 upwards and each chain from its head,
  // and hands it to AFree; the capacity and the form stay.
  template <class F> void TakeAll(F AFree) {
    if (FArray != nullptr) {
      for (std::int32_t B = 0; B < FCapacity; ++B) {
        TEntry*& Chain = FArray[static_cast<std::size_t>(B)];
        while (TEntry* E = Chain) {
          Chain = E->Next();
          AFree(E);
        }
      }
      return;
    }
    for (auto It = FSparse.begin(); It != FSparse.end(); It = FSparse.erase(It)) {
      while (TEntry* E = It->second) {
        It->second = E->Next();
        AFree(E);
      }
    }
  }

  // Moves every entry, old buckets from 0 upwards and each chain from its
  // head, onto the head of its bucket among ANewCapacity. Room is made before
  // the first entry moves, so std::bad_alloc leaves the table as it was.
  void Rebuild(std::int32_t ANewCapacity, bool AFullArray) {
    const auto Mask = static_cast<std::uint32_t>(ANewCapacity - 1);
    std::unique_ptr<TEntry*[]> FreshArray;
    std::map<std::uint32_t, TEntry*> FreshSparse;
    if (AFullArray) {
      FreshArray = std::make_unique<TEntry*[]>(static_cast<std::size_t>(ANewCapacity));
    } else {
      ForEachInOrder([&](TEntry* E) {
        FreshSparse.try_emplace(static_cast<std::uint32_t>(E->Hash()) & Mask, nullptr);
      });
    }
    ForEachInOrder([&](TEntry* E) {
      const std::uint32_t Bucket = static_cast<std::uint32_t>(E->Hash()) & Mask;
      TEntry*& Slot = AFullArray ? FreshArray[Bucket] : FreshSparse.find(Bucket)->second;
      E->SetNext(Slot);
      Slot = E;
    });
    FArray = std::move(FreshArray);
    FSparse.swap(FreshSparse);
    FCapacity = ANewCapacity;
    FMask = Mask;
  }

  // Takes the full array of heads; std::bad_alloc leaves the table as it was.
  void MakeArray() {
    if (FArray != nullptr) {
      return;
    }
    auto Fresh = std::make_unique<TEntry*[]>(static_cast<std::size_t>(FCapacity));
    for (const auto& [Bucket, Chain] : FSparse) {
      Fresh[Bucket] = Chain;
    }
    FArray = std::move(Fresh);
    FSparse.clear();
  }

private:
  // Every entry in rebuild order; AVisit may relink the entry it is given.
  template <class F> void ForEachInOrder(F AVisit) const {
    const auto Walk = [&](TEntry* AHead) {
      for (TEntry* E = AHead; E != nullptr;) {
        TEntry* Following = E->Next();
        AVisit(E);
        E = Following;
      }
    };
    if (FArray != nullptr) {
      for (std::int32_t B = 0; B < FCapacity; ++B) {
        Walk(FArray[static_cast<std::size_t>(B)]);
      }
    } else {
      for (const auto& [Bucket, Chain] : FSparse) {
        Walk(Chain);
      }
    }
  }

  std::unique_ptr<TEntry*[]> FArray;
  // Without the array: the heads of the non-empty buckets, none of them nil.
  std::map<std::uint32_t, TEntry*> FSparse;
  std::int32_t FCapacity = 0;
  std::uint32_t FMask = 0;
};

} // namespace detail

// --- Map base ------------------------------------------------------------------------------------

// Created by its map and owned by the caller. A map changed other than through
// the iterator (a Put may rebuild it) leaves the iterator's position meaningless.
class TTesselAbstractMapIterator {
public:
  TTesselAbstractMapIterator() = default;
  TTesselAbstractMapIterator(const TTesselAbstractMapIterator&) = delete;
  TTesselAbstractMapIterator& operator=(const TTesselAbstractMapIterator&) = delete;
  virtual ~TTesselAbstractMapIterator() = default;

  virtual bool HasNext() = 0;
  // Key and item of the next entry.
  virtual void Next(TTesselObject*& Key, TTesselObject*& AnItem) = 0;
  // The same, copying the key's value when it is a TTesselLongInt (resp. a
  // TTesselString); for a key of another class Key keeps what it held.
  void Next(std::int32_t& Key, TTesselObject*& AnItem);
  void Next(UString& Key, TTesselObject*& AnItem);
  virtual TTesselObject* NextItem() = 0;
  virtual TTesselObject* NextKey() = 0;
  // Removes the entry last returned; returns what the map's Remove returns.
  virtual TTesselObject* Remove(bool FreeObject) = 0;
};

class TTesselAbstractMap : public TTesselPersistent {
  VELORA_CLASS(TTesselAbstractMap, TTesselPersistent)
public:
  TTesselAbstractMap() = default;
  // The concrete maps clear themselves in their destructors.
  ~TTesselAbstractMap() override = default;

  bool GetItemOwner() const noexcept { return FItemOwner; }
  void SetItemOwner(bool AValue) noexcept { FItemOwner = AValue; }
  bool GetKeyOwner() const noexcept { return FKeyOwner; }
  void SetKeyOwner(bool AValue) noexcept { FKeyOwner = AValue; }
  virtual std::int32_t GetCount() const = 0;
  std::int32_t Count() const { return GetCount(); }

  // Clear(ItemOwner).
  void Clear() { Clear(FItemOwner); }
  virtual void Clear(bool FreeObjects) = 0;
  // The item stored under an equal key, nil when none.
  virtual TTesselObject* Get(const TTesselObject* Key) const = 0;
  // Stores AnItem under Key; returns the item replaced (never freed), nil for a
  // new key. A nil key raises ETesselMapError before anything is taken.
  virtual TTesselObject* Put(TTesselObject* Key, TTesselObject* AnItem) = 0;
  // Removes the entry of an equal key; returns its item, or nil when it was
  // freed or no entry matched. The given Key is never freed.
  virtual TTesselObject* Remove(const TTesselObject* Key, bool FreeObject) = 0;
  virtual bool ContainsKey(const TTesselObject* Key) const = 0;
  virtual bool ContainsItem(const TTesselObject* AnItem) const = 0;
  virtual bool IsEmpty() const { return GetCount() == 0; }
  virtual std::unique_ptr<TTesselAbstractMapIterator> CreateIterator() = 0;
  // Removes the entry of an equal key and hands its item to the caller; only
  // an owning map has an item to hand over (otherwise "Illegaler Befehlsaufruf.").
  std::unique_ptr<TTesselObject> Extract(const TTesselObject* Key);

  // The key wrapped in a TTesselLongInt, TTesselString or TTesselGuid box. Put
  // hands the box on as the key, so the map stores or frees it.
  TTesselObject* Get(std::int32_t Key) const;
  TTesselObject* Get(UStringView Key) const;
  TTesselObject* Get(const TGUID& Key) const;
  TTesselObject* Put(std::int32_t Key, TTesselObject* AnItem);
  TTesselObject* Put(UStringView Key, TTesselObject* AnItem);
  TTesselObject* Put(const TGUID& Key, TTesselObject* AnItem);
  TTesselObject* Remove(std::int32_t Key, bool FreeObject);
  TTesselObject* Remove(UStringView Key, bool FreeObject);
  TTesselObject* Remove(const TGUID& Key, bool FreeObject);
  bool ContainsKey(std::int32_t Key) const;
  bool ContainsKey(UStringView Key) const;
  bool ContainsKey(const TGUID& Key) const;

  // Count, then every entry in iteration order as key object and item object.
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  // Clear(), the count, then that many key and item objects given to Put. Keys
  // and items are owning reads where the map owns them, references otherwise.
  // A nil key or a key that came before raises ETesselMapError.
  void ReadProperties(TTesselObjectReader& AReader) override;

protected:
  // Get and ContainsKey of a string key: what a TTesselString box of the key
  // finds. The base wraps the key; the hash map looks the text up directly.
  virtual TTesselObject* GetString(UStringView Key) const;
  virtual bool ContainsString(UStringView Key) const;

  using TWritableEntries =
      std::vector<std::pair<const TTesselPersistent*, const TTesselPersistent*>>;
  // The entries in iteration order; a key or item that is not persistent
  // raises EInvalidCast (before anything is written).
  TWritableEntries WritableEntries() const;
  static void WriteEntries(TTesselObjectWriter& AWriter, const TWritableEntries& AEntries);

private:
  bool FItemOwner = true;
  bool FKeyOwner = true;
};

// --- Hash map ------------------------------------------------------------------------------------

class TTesselHashMapEntry : public TTesselObject {
  VELORA_CLASS(TTesselHashMapEntry, TTesselObject)
public:
  TTesselHashMapEntry(std::int32_t AHash, TTesselObject* AKey, TTesselObject* AnItem,
                      TTesselHashMapEntry* ANext) noexcept
      : FHash(AHash), FItem(AnItem), FKey(AKey), FNext(ANext) {}

  std::int32_t Hash() const noexcept { return FHash; }
  TTesselObject* Key() const noexcept { return FKey; }
  TTesselObject* Item() const noexcept { return FItem; }
  void SetItem(TTesselObject* AnItem) noexcept { FItem = AnItem; }
  TTesselHashMapEntry* Next() const noexcept { return FNext; }
  void SetNext(TTesselHashMapEntry* ANext) noexcept { FNext = ANext; }

  // Equal keys by the key's Equals, and the same or an equal item.
  bool Equals(const TTesselObject* AnObject) const override;
  // Key hash XOR item hash, nil counting 0.
  std::int32_t GetHashCode() const override;

private:
  std::int32_t FHash;
  TTesselObject* FItem;
  TTesselObject* FKey;
  TTesselHashMapEntry* FNext;
};

class TTesselHashMapIterator : public TTesselAbstractMapIterator {
public:
  explicit TTesselHashMapIterator(TTesselHashMap& AHashMap);

  using TTesselAbstractMapIterator::Next;
  bool HasNext() override { return FNext != nullptr; }
  void Next(TTesselObject*& Key, TTesselObject*& AnItem) override;
  TTesselObject* NextItem() override;
  TTesselObject* NextKey() override;
  TTesselObject* Remove(bool FreeObject) override;

private:
  TTesselHashMapEntry* Advance();

  TTesselHashMapEntry* FCurrent = nullptr;
  TTesselHashMap* FHashMap;
  std::int32_t FIndex = 0;
  TTesselHashMapEntry* FNext = nullptr;
};

class TTesselHashMap : public TTesselAbstractMap {
  VELORA_CLASS(TTesselHashMap, TTesselAbstractMap)
public:
  static constexpr std::int32_t MaximumCapacity = 1 << 30;
  static constexpr std::int32_t DefaultCapacity = 16;
  static constexpr double DefaultLoadFactor = 0.75;

  TTesselHashMap() : TTesselHashMap(DefaultCapacity, DefaultLoadFactor) {}
  explicit TTesselHashMap(std::int32_t InitialCapacity)
      : TTesselHashMap(InitialCapacity, DefaultLoadFactor) {}
  // The smallest power of two not below InitialCapacity (at most 2^30); a
  // negative capacity or a load factor that is not finite and above 0 raises.
  TTesselHashMap(std::int32_t InitialCapacity, double LoadFactor);
  ~TTesselHashMap() override;

  bool GetIgnoreEquals() const noexcept { return FIgnoreEquals; }
  void SetIgnoreEquals(bool AValue) noexcept { FIgnoreEquals = AValue; }
  std::int32_t Capacity() const noexcept { return FBuckets.Capacity(); }
  double LoadFactor() const noexcept { return FLoadFactor; }
  // The count at which an insertion doubles the table: the truncated product
  // of the capacity and the smaller of the load factor and the default.
  std::int32_t Threshold() const noexcept { return FThreshold; }
  // The chain heads held in memory: the capacity once the entries justify the
  // full array, else the non-empty buckets.
  std::int32_t AllocatedHeads() const noexcept { return FBuckets.AllocatedHeads(); }

  using TTesselAbstractMap::Clear;
  using TTesselAbstractMap::ContainsKey;
  using TTesselAbstractMap::Get;
  using TTesselAbstractMap::Put;
  using TTesselAbstractMap::Remove;
  std::int32_t GetCount() const override { return FCount; }
  // Removes every entry; the capacity stays.
  void Clear(bool FreeObjects) override;
  // With IgnoreEquals, the very stored key object also matches.
  TTesselObject* Get(const TTesselObject* Key) const override;
  TTesselObject* Put(TTesselObject* Key, TTesselObject* AnItem) override;
  TTesselObject* Remove(const TTesselObject* Key, bool FreeObject) override;
  bool ContainsKey(const TTesselObject* Key) const override;
  bool ContainsItem(const TTesselObject* AnItem) const override;
  std::unique_ptr<TTesselAbstractMapIterator> CreateIterator() override;

  // Capacity, load factor, then the map base's form.
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  // A capacity that is not a power of two in [1, 2^30] or a load factor that is
  // not finite and above 0 raises ETesselMapError before the map changes. The
  // stored capacity is kept as it is; memory follows the entries read.
  void ReadProperties(TTesselObjectReader& AReader) override;

protected:
  TTesselObject* GetString(UStringView Key) const override;
  bool ContainsString(UStringView Key) const override;

private:
  friend class TTesselHashMapIterator;

  // The entry a TTesselString box of Key would match.
  TTesselHashMapEntry* FindString(UStringView Key) const;
  // The first entry whose key equals Key (Key.Equals only).
  TTesselHashMapEntry* Find(const TTesselObject* Key, std::int32_t AHash) const;

  detail::TTesselHashBuckets<TTesselHashMapEntry> FBuckets;
  std::int32_t FCount = 0;
  double FLoadFactor;
  std::int32_t FThreshold;
  bool FIgnoreEquals = false;
};

// --- Hash set ------------------------------------------------------------------------------------

class TTesselHashSetEntry : public TTesselObject {
  VELORA_CLASS(TTesselHashSetEntry, TTesselObject)
public:
  TTesselHashSetEntry(std::int32_t AHash, TTesselObject* AnItem,
                      TTesselHashSetEntry* ANext) noexcept
      : FHash(AHash), FItem(AnItem), FNext(ANext) {}

  std::int32_t Hash() const noexcept { return FHash; }
  TTesselObject* Item() const noexcept { return FItem; }
  void SetItem(TTesselObject* AnItem) noexcept { FItem = AnItem; }
  TTesselHashSetEntry* Next() const noexcept { return FNext; }
  void SetNext(TTesselHashSetEntry* ANext) noexcept { FNext = ANext; }

  bool Equals(const TTesselObject* AnObject) const override;
  std::int32_t GetHashCode() const override;

private:
  std::int32_t FHash;
  TTesselObject* FItem;
  TTesselHashSetEntry* FNext;
};

// Reports misuse with ETesselMapError, as the map's iterator does.
class TTesselHashSetIterator : public TTesselAbstractIterator {
public:
  explicit TTesselHashSetIterator(TTesselHashSet& AHashSet);

  bool HasNext() override { return FNext != nullptr; }
  TTesselObject* Next() override;
  TTesselObject* Remove(bool FreeObject) override;

private:
  TTesselHashSetEntry* FCurrent = nullptr;
  TTesselHashSet* FHashSet;
  std::int32_t FIndex = 0;
  TTesselHashSetEntry* FNext = nullptr;
};

// Add and Remove match the very same object; Contains asks Equals of every
// entry, so an object equal to a member is "contained" without being one.
class TTesselHashSet : public TTesselAbstractSet {
  VELORA_CLASS(TTesselHashSet, TTesselAbstractSet)
public:
  static constexpr std::int32_t MaximumCapacity = TTesselHashMap::MaximumCapacity;

  TTesselHashSet() : TTesselHashSet(16, 0.75) {}
  explicit TTesselHashSet(std::int32_t InitialCapacity) : TTesselHashSet(InitialCapacity, 0.75) {}
  // As the map, raising ETesselCollectionError; owning its items.
  TTesselHashSet(std::int32_t InitialCapacity, double LoadFactor);
  ~TTesselHashSet() override;

  std::int32_t Capacity() const noexcept { return FBuckets.Capacity(); }
  double LoadFactor() const noexcept { return FLoadFactor; }
  std::int32_t Threshold() const noexcept { return FThreshold; }
  // As the map's.
  std::int32_t AllocatedHeads() const noexcept { return FBuckets.AllocatedHeads(); }

  using TTesselAbstractCollection::Clear;
  std::int32_t GetCount() const override { return FCount; }
  void Clear(bool FreeObjects) override;
  // Nil and an object already a member are refused.
  bool Add(TTesselObject* AnItem) override;
  TTesselObject* Remove(TTesselObject* AnItem, bool FreeObject) override;
  bool Contains(TTesselObject* AnItem) const override;
  std::unique_ptr<TTesselAbstractIterator> CreateIterator() override;

  // Capacity, load factor, then the collection base's form; reading checks
  // the first two as the map does (raising ETesselCollectionError) and keeps
  // the stored capacity as the map does.
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  void ReadProperties(TTesselObjectReader& AReader) override;

private:
  friend class TTesselHashSetIterator;

  detail::TTesselHashBuckets<TTesselHashSetEntry> FBuckets;
  std::int32_t FCount = 0;
  double FLoadFactor;
  std::int32_t FThreshold;
};

// Registers TTesselHashMap and TTesselHashSet with the class registry.
void RegisterTesselMapsClasses();

} // namespace velora
