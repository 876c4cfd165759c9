// The general-purpose containers of objects: the collection base with item
// ownership, iteration and bulk operations; the list base with index
// operations, a duplicates policy, a sorted order kept by binary-search
// insertion and an in-place quicksort; the array list and the linked list.
//
// Items are TTesselObject references and may be nil. Whether a collection owns
// its items is the runtime flag ItemOwner (true after the parameterless
// constructor): an owning collection frees its items in Clear() and its
// destructor, and every other removing operation takes an explicit FreeObject
// flag. Operations that hand an item back without freeing it (Delete, Remove
// with FreeObject false) return a plain pointer, because whether the caller then
// owns it depends on that flag; Extract is the owning form and says so in its
// type.
//
// No locking: a collection and its iterators belong to one thread at a time.
#pragma once

#include "foundation/TesselPersistent.h"
#include "foundation/TesselStringList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Published as the list's Duplicates property, written by member name.
VELORA_ENUM_NAMES(velora::TDuplicates, u"TDuplicates", u"dupIgnore", u"dupAccept", u"dupError");

namespace velora {

VELORA_RESOURCESTRING(SListCapacityError, u"Kapazit\u00E4t der Liste ist ersch\u00F6pft (%d)");
VELORA_RESOURCESTRING(SDuplicateItem, u"Keine Duplikate in der Liste erlaubt.");
VELORA_RESOURCESTRING(SElementNotFound, u"Angefordertes Listenelement nicht gefunden.");
VELORA_RESOURCESTRING(SIllegalCall, u"Illegaler Befehlsaufruf.");
// The run-time library's failed class typecast.
VELORA_RESOURCESTRING(SInvalidCast, u"Ung\u00FCltige Typumwandlung");

VELORA_DECLARE_EXCEPTION(EInvalidCast, Exception);

class TTesselAbstractCollection;
class TTesselAbstractList;
class TTesselArrayList;
class TTesselLinkedList;

// --- Iterators ---------------------------------------------------------------------------

// Every iterator is created by its collection and owned by the caller. Changing
// the collection other than through the iterator leaves its position meaningless.
class TTesselAbstractIterator {
public:
  TTesselAbstractIterator() = default;
  TTesselAbstractIterator(const TTesselAbstractIterator&) = delete;
  TTesselAbstractIterator& operator=(const TTesselAbstractIterator&) = delete;
  virtual ~TTesselAbstractIterator() = default;

  virtual bool HasNext() = 0;
  // The next item; the iterator steps past it.
  virtual TTesselObject* Next() = 0;
  // Removes the item last returned; returns it, or nil when it was freed.
  virtual TTesselObject* Remove(bool FreeObject) = 0;
};

class TTesselAbstractListIterator : public TTesselAbstractIterator {
public:
  // Inserts before the cursor; the cursor stays behind the new item.
  virtual void Add(TTesselObject* AnItem) = 0;
  virtual bool HasPrevious() = 0;
  virtual std::int32_t NextIndex() = 0;
  // The item before the cursor; the cursor steps back over it.
  virtual TTesselObject* Previous() = 0;
  virtual std::int32_t PreviousIndex() = 0;
};

// Walks any list by index; range errors come from the list's GetItem and Delete.
class TTesselListIterator : public TTesselAbstractListIterator {
public:
  // No range test here.
  TTesselListIterator(TTesselAbstractList& AList, std::int32_t Index)
      : FList(&AList), FNextIndex(Index) {}

  bool HasNext() override;
  TTesselObject* Next() override;
  TTesselObject* Remove(bool FreeObject) override;
  void Add(TTesselObject* AnItem) override;
  bool HasPrevious() override { return FNextIndex > 0; }
  std::int32_t NextIndex() override { return FNextIndex; }
  TTesselObject* Previous() override;
  std::int32_t PreviousIndex() override { return FNextIndex - 1; }

private:
  TTesselAbstractList* FList;
  std::int32_t FNextIndex;
  std::int32_t FLastIndex = -1;
};

// --- Collections -------------------------------------------------------------------------

class TTesselAbstractCollection : public TTesselPersistent {
  VELORA_CLASS(TTesselAbstractCollection, TTesselPersistent)
public:
  TTesselAbstractCollection() = default;
  explicit TTesselAbstractCollection(bool IsItemOwner) : FItemOwner(IsItemOwner) {}
  // The concrete classes clear themselves in their destructors (a base
  // destructor cannot reach their items any more).
  ~TTesselAbstractCollection() override = default;

  bool GetItemOwner() const noexcept { return FItemOwner; }
  void SetItemOwner(bool AValue) noexcept { FItemOwner = AValue; }
  virtual std::int32_t GetCount() const = 0;
  std::int32_t Count() const { return GetCount(); }

  // Clear(ItemOwner).
  void Clear() { Clear(FItemOwner); }
  // Removes every item through an iterator, freeing them when FreeObjects.
  virtual void Clear(bool FreeObjects);
  // Removes every nil item.
  virtual void Pack();
  // Whether the item was added. The collection stores the very reference.
  virtual bool Add(TTesselObject* AnItem) = 0;
  // Add of every item of OtherItems in its iteration order; whether any Add
  // took its item. Nil gives false.
  bool AddAll(TTesselAbstractCollection* OtherItems);
  // Moves the items of OtherItems over: each item that Add takes leaves
  // OtherItems (not freed); an item that Add refuses stays where it was, so
  // nothing is dropped without an owner. Returns the AddAll result.
  bool MoveAll(TTesselAbstractCollection* OtherItems);
  // Removes the first item equal to AnItem; returns it, or nil when it was
  // freed or none matched.
  virtual TTesselObject* Remove(TTesselObject* AnItem, bool FreeObject);
  // Removes every item that OtherItems contains, never freeing them.
  bool RemoveAll(TTesselAbstractCollection& OtherItems);
  // Removes every item that OtherItems does not contain, freeing it when ItemOwner.
  bool RetainAll(TTesselAbstractCollection& OtherItems);
  virtual bool IsEmpty() const { return GetCount() == 0; }
  // Whether an item equal to AnItem is present (a nil AnItem matches a nil item).
  virtual bool Contains(TTesselObject* AnItem) const;
  // Whether every item of OtherItems is contained (true for an empty one).
  bool ContainsAll(TTesselAbstractCollection& OtherItems) const;
  // A new iterator before the first item.
  virtual std::unique_ptr<TTesselAbstractIterator> CreateIterator() = 0;

  // Published properties, then the count of non-nil items, then those items as
  // objects. Nil items are skipped rather than packed away, so writing changes
  // nothing (it happens under read locks).
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  // Clear(), published properties, the count, then that many objects given to
  // Add. An owning collection takes each with an owning read; a non-owning one
  // only resolves objects read before. An object that Add refuses is kept
  // aside until the collection is read again or freed: later parts of the
  // stream may refer to it or to objects it holds.
  void ReadProperties(TTesselObjectReader& AReader) override;

  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    AList.Add(u"ItemOwner", &TTesselAbstractCollection::GetItemOwner,
              &TTesselAbstractCollection::SetItemOwner);
  }

  // Item equality: AnItem.Equals(Item); a nil AnItem matches a nil item only.
  static bool ItemsMatch(const TTesselObject* AnItem, const TTesselObject* Item) {
    if (AnItem == nullptr || Item == nullptr) {
      return AnItem == Item;
    }
    return AnItem->Equals(Item);
  }

protected:
  // The class the items read from a stream must be of.
  virtual const TTesselClass& ItemClass() const { return TTesselPersistent::StaticClass(); }
  // The non-nil items in iteration order; an item that is not persistent
  // raises EInvalidCast. Subclasses that write values of their own first call
  // this before writing anything, so a failure leaves no partial form.
  std::vector<const TTesselPersistent*> WritableItems() const;
  // The collection's form from the items WritableItems gave.
  void WriteItems(TTesselObjectWriter& AWriter,
                  const std::vector<const TTesselPersistent*>& AItems) const;

private:
  bool FItemOwner = true;
  // Objects read from a stream that Add refused (see ReadProperties).
  std::unique_ptr<std::vector<std::unique_ptr<TTesselPersistent>>> FRefused;
};

// The base of the hash set.
class TTesselAbstractSet : public TTesselAbstractCollection {
  VELORA_CLASS(TTesselAbstractSet, TTesselAbstractCollection)
public:
  using TTesselAbstractCollection::TTesselAbstractCollection;
};

// Negative, zero or positive as AnItem1 sorts before, equal to or after AnItem2.
using TTesselCompareEvent =
    std::function<void(TTesselAbstractList* Sender, TTesselObject* AnItem1, TTesselObject* AnItem2,
                       std::int32_t& CompareResult)>;

class TTesselAbstractList : public TTesselAbstractCollection {
  VELORA_CLASS(TTesselAbstractList, TTesselAbstractCollection)
public:
  TTesselAbstractList() = default;
  explicit TTesselAbstractList(bool IsItemOwner) : TTesselAbstractCollection(IsItemOwner) {}

  TDuplicates GetDuplicates() const noexcept { return FDuplicates; }
  void SetDuplicates(TDuplicates AValue) noexcept { FDuplicates = AValue; }
  bool GetSorted() const noexcept { return FSorted; }
  // Switching on sorts the list first unless it is in order; switching off
  // only clears the flag.
  void SetSorted(bool AValue);
  // Every item compares at most equal to the next.
  bool IsInOrder() const;
  const TTesselCompareEvent& GetOnCompare() const noexcept { return FOnCompare; }
  void SetOnCompare(TTesselCompareEvent AEvent) { FOnCompare = std::move(AEvent); }
  // The item at 0 and at Count - 1; nil for an empty list.
  TTesselObject* First() const;
  TTesselObject* Last() const;

  bool Add(TTesselObject* AnItem) override;
  // Appends, or in a sorted list inserts at the place FindInsertIndex gives;
  // Index is where the item went (or where an equal item stands when refused).
  bool Add(TTesselObject* AnItem, std::int32_t& Index);
  // Puts the item at Index (0..Count), later items move up.
  virtual void Insert(std::int32_t Index, TTesselObject* AnItem) = 0;
  // Takes the item at Index out; returns it, or nil when it was freed.
  virtual TTesselObject* Delete(std::int32_t Index, bool FreeObject) = 0;
  virtual TTesselObject* GetItem(std::int32_t Index) const = 0;
  // Takes the item at Index out and hands it to the caller; only an owning
  // list has an item to hand over (otherwise "Illegaler Befehlsaufruf.").
  std::unique_ptr<TTesselObject> Extract(std::int32_t Index);

  std::int32_t IndexOf(TTesselObject* AnItem) const;
  std::int32_t LastIndexOf(TTesselObject* AnItem) const;
  bool Contains(TTesselObject* AnItem) const override { return IndexOf(AnItem) != -1; }
  virtual void Exchange(std::int32_t FirstIndex, std::int32_t SecondIndex);
  // Inserts the items of OtherItems in their iteration order at Index, Index + 1, ...
  bool InsertAll(std::int32_t Index, TTesselAbstractCollection* OtherItems);
  // NewIndex = Count re-adds the item (sorted lists place it); otherwise it goes
  // to NewIndex counted after its removal. A failing move leaves the list as it was.
  void Move(std::int32_t CurIndex, std::int32_t NewIndex);
  // The quicksort by CompareItems.
  void Sort();

  // The OnCompare handler's result, else AnItem1.Compare(AnItem2). Nil items
  // sort before every object and equal to each other.
  virtual std::int32_t CompareItems(TTesselObject* AnItem1, TTesselObject* AnItem2) const;
  // Binary search for AnItem's place; whether an equal item was met.
  virtual bool FindInsertIndex(TTesselObject* AnItem, std::int32_t& Index) const;

  std::unique_ptr<TTesselAbstractIterator> CreateIterator() override;
  // A new TTesselListIterator at Index (no range test).
  virtual std::unique_ptr<TTesselAbstractListIterator> CreateListIterator(std::int32_t Index);

  // Fills the list with copies of the items of another list (new instances of
  // each item's own class, filled by their Assign, taken by Add). Assigning the
  // list to itself does nothing; when a copy fails the list stays as it was.
  void Assign(const TTesselObject* AnObject) override;

  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    AList.Add(u"Duplicates", &TTesselAbstractList::GetDuplicates,
              &TTesselAbstractList::SetDuplicates);
    AList.Add(u"Sorted", &TTesselAbstractList::GetSorted, &TTesselAbstractList::SetSorted);
  }

protected:
  // Exchanges the whole contents with AOther. The array and the linked list
  // swap their stores when AOther is of their kind; the base moves item by
  // item. A subclass that keeps its own state per item overrides this.
  virtual void SwapItems(TTesselAbstractList& AOther);
  // An empty list for Assign to fill before swapping: one of the list's own
  // class where it has a factory, else an array list.
  virtual std::unique_ptr<TTesselAbstractList> CreateEmptyList() const;
  // The array list whose block the quicksort may index and swap directly (the
  // same steps, without a call per access), or nil to sort through GetItem and
  // Exchange. The array list hands out itself; a subclass of it that overrides
  // GetItem or Exchange must return nil here.
  virtual TTesselArrayList* SortArray() { return nullptr; }

private:
  TDuplicates FDuplicates = TDuplicates::dupAccept;
  bool FSorted = false;
  TTesselCompareEvent FOnCompare;
};

// Index operations through a list iterator, one iterator per call.
class TTesselAbstractSequencedList : public TTesselAbstractList {
  VELORA_CLASS(TTesselAbstractSequencedList, TTesselAbstractList)
public:
  using TTesselAbstractList::TTesselAbstractList;

  TTesselObject* GetItem(std::int32_t Index) const override;
  TTesselObject* Delete(std::int32_t Index, bool FreeObject) override;
  void Insert(std::int32_t Index, TTesselObject* AnItem) override;
};

class TTesselArrayList : public TTesselAbstractList {
  VELORA_CLASS(TTesselArrayList, TTesselAbstractList)
public:
  // The bound of the block of references.
  static constexpr std::int32_t MaxListSize = 134217727;

  TTesselArrayList() = default;
  explicit TTesselArrayList(bool IsItemOwner) : TTesselAbstractList(IsItemOwner) {}
  ~TTesselArrayList() override;

  std::int32_t GetCount() const override { return FCount; }
  std::int32_t GetCapacity() const noexcept { return FCapacity; }
  // Below Count or above MaxListSize raises; the contents are kept.
  void SetCapacity(std::int32_t ACapacity);

  using TTesselAbstractCollection::Clear;
  // Deletes from the last index down, then releases the block.
  void Clear(bool FreeObjects) override;
  using TTesselAbstractList::Remove;
  TTesselObject* Remove(TTesselObject* AnItem, bool FreeObject) override;
  TTesselObject* GetItem(std::int32_t Index) const override;
  // Replaces the reference; the old item is neither returned nor freed.
  void SetItem(std::int32_t Index, TTesselObject* AnItem);
  TTesselObject* Delete(std::int32_t Index, bool FreeObject) override;
  void Exchange(std::int32_t FirstIndex, std::int32_t SecondIndex) override;
  void Insert(std::int32_t Index, TTesselObject* AnItem) override;

protected:
  void SwapItems(TTesselAbstractList& AOther) override;
  TTesselArrayList* SortArray() override;

private:
  friend class TTesselAbstractList; // the quicksort walks the block

  void Grow();
  [[noreturn]] static void IndexError(std::int32_t Index);

  std::int32_t FCapacity = 0;
  std::int32_t FCount = 0;
  std::unique_ptr<TTesselObject*[]> FItems;
};

// A node of the linked list's circular chain.
struct TTesselListNode {
  TTesselObject* Data = nullptr;
  TTesselListNode* Next = nullptr;
  TTesselListNode* Prev = nullptr;
};

class TTesselLinkedListIterator : public TTesselAbstractListIterator {
public:
  // Index must be in 0..Count; the walk starts from the nearer end.
  TTesselLinkedListIterator(TTesselLinkedList& ALinkedList, std::int32_t Index);

  bool HasNext() override;
  TTesselObject* Next() override;
  TTesselObject* Remove(bool FreeObject) override;
  void Add(TTesselObject* AnItem) override;
  bool HasPrevious() override { return FNextIndex > 0; }
  std::int32_t NextIndex() override { return FNextIndex; }
  TTesselObject* Previous() override;
  std::int32_t PreviousIndex() override { return FNextIndex - 1; }

private:
  TTesselLinkedList* FLinkedList;
  TTesselListNode* FLastReturnedNode; // the sentinel when there is none
  std::int32_t FNextIndex = 0;
  TTesselListNode* FNextNode; // the sentinel at the end
};

class TTesselLinkedList : public TTesselAbstractSequencedList {
  VELORA_CLASS(TTesselLinkedList, TTesselAbstractSequencedList)
public:
  TTesselLinkedList();
  explicit TTesselLinkedList(bool IsItemOwner);
  // Clears with ItemOwner, then releases the sentinel.
  ~TTesselLinkedList() override;

  std::int32_t GetCount() const override { return FCount; }
  std::unique_ptr<TTesselAbstractListIterator> CreateListIterator(std::int32_t Index) override;

protected:
  void SwapItems(TTesselAbstractList& AOther) override;

private:
  friend class TTesselLinkedListIterator;

  std::int32_t FCount = 0;
  std::unique_ptr<TTesselListNode> FHeader;
};

// Registers TTesselArrayList and TTesselLinkedList with the class registry.
void RegisterTesselListsClasses();

} // namespace velora
