// Keyed storage of objects: the map base with conveniences for Integer, string
// and GUID keys, the chained hash map, and the chained hash set on the
// collection base.
//
// Keys and items are TTesselObject references; the boxed values are the usual
// keys, since they compare and hash by value. The table is an array of chain
// heads whose length (the capacity) is a power of two, so a key's bucket is its
// hash code AND (capacity - 1). Iteration runs from the highest non-empty bucket
// down to bucket 0, each chain from its head; that order shows in the written
// form, so the table rules here are kept exactly.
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

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(SNegativeInitialCapacity,
                      u"InitialCapacity muss gr\u00F6\u00DFer oder gleich 0 sein.");
VELORA_RESOURCESTRING(SLoadFactorNotPositive, u"LoadFactor muss gr\u00F6\u00DFer 0 sein.");
VELORA_RESOURCESTRING(SStreamCapacityInvalid,
                      u"Die Kapazit\u00E4t %d ist keine Zweierpotenz von 1 bis 1073741824.");
VELORA_RESOURCESTRING(SStreamCapacityTooLarge,
                      u"Die Kapazit\u00E4t %d \u00FCbersteigt die Grenze von %d Eintr\u00E4gen.");
VELORA_RESOURCESTRING(SStreamLoadFactorInvalid,
                      u"LoadFactor muss endlich und gr\u00F6\u00DFer 0 sein.");
VELORA_RESOURCESTRING(SNilKey, u"Der Schl\u00FCssel darf nicht NIL sein.");
VELORA_RESOURCESTRING(SStreamDuplicateKey,
                      u"Der Schl\u00FCssel ist im Datenstrom mehrfach angegeben.");

class TTesselHashMap;
class TTesselHashSet;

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
  std::int32_t Capacity() const noexcept { return static_cast<std::int32_t>(FBuckets.size()); }
  double LoadFactor() const noexcept { return FLoadFactor; }
  std::int32_t Threshold() const noexcept { return FThreshold; }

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
  // not finite and above 0 raises ETesselMapError before the map changes.
  void ReadProperties(TTesselObjectReader& AReader) override;

protected:
  TTesselObject* GetString(UStringView Key) const override;
  bool ContainsString(UStringView Key) const override;

private:
  friend class TTesselHashMapIterator;

  // The entry a TTesselString box of Key would match.
  TTesselHashMapEntry* FindString(UStringView Key) const;
  std::size_t BucketOf(std::int32_t AHash) const noexcept {
    return static_cast<std::uint32_t>(AHash) & static_cast<std::uint32_t>(FBuckets.size() - 1);
  }
  // The first entry whose key equals Key (Key.Equals only).
  TTesselHashMapEntry* Find(const TTesselObject* Key, std::int32_t AHash) const;
  void Rebuild(std::int32_t NewCapacity);

  std::vector<TTesselHashMapEntry*> FBuckets;
  std::int32_t FCount = 0;
  double FLoadFactor;
  // For a table read from a stream: the most buckets it may grow to (0: no
  // limit), so a hostile capacity or load factor cannot claim gigabytes.
  std::int32_t FTableLimit = 0;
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

  std::int32_t Capacity() const noexcept { return static_cast<std::int32_t>(FBuckets.size()); }
  double LoadFactor() const noexcept { return FLoadFactor; }
  std::int32_t Threshold() const noexcept { return FThreshold; }

  using TTesselAbstractCollection::Clear;
  std::int32_t GetCount() const override { return FCount; }
  void Clear(bool FreeObjects) override;
  // Nil and an object already a member are refused.
  bool Add(TTesselObject* AnItem) override;
  TTesselObject* Remove(TTesselObject* AnItem, bool FreeObject) override;
  bool Contains(TTesselObject* AnItem) const override;
  std::unique_ptr<TTesselAbstractIterator> CreateIterator() override;

  // Capacity, load factor, then the collection base's form; reading checks
  // the first two as the map does (raising ETesselCollectionError).
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  void ReadProperties(TTesselObjectReader& AReader) override;

private:
  friend class TTesselHashSetIterator;

  std::size_t BucketOf(std::int32_t AHash) const noexcept {
    return static_cast<std::uint32_t>(AHash) & static_cast<std::uint32_t>(FBuckets.size() - 1);
  }
  void Rebuild(std::int32_t NewCapacity);

  std::vector<TTesselHashSetEntry*> FBuckets;
  std::int32_t FCount = 0;
  double FLoadFactor;
  // For a table read from a stream: the most buckets it may grow to (0: no
  // limit), so a hostile capacity or load factor cannot claim gigabytes.
  std::int32_t FTableLimit = 0;
  std::int32_t FThreshold;
};

// Registers TTesselHashMap and TTesselHashSet with the class registry.
void RegisterTesselMapsClasses();

} // namespace velora
