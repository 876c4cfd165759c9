// Small persistent containers on top of the collections: the growable array of
// 32-bit integers with its one-line text form, the stack and the queue of
// objects over a linked list, the property list (boxed values by name) and the
// same behind a lock.
//
// The catalogue of published properties already carries the name
// `velora::TTesselPropertyList`, so the property list of this unit lives in the
// unit's own namespace: `TTesselPropertyList` (in streams
// "TTesselPropertyList").
//
// Only TTesselSynchronizedPropertyList is meant for several threads; every
// other container belongs to one thread at a time.
#pragma once

#include "foundation/TesselLists.h"
#include "foundation/TesselMaps.h"
#include "foundation/TesselSyncObjs.h"
#include "foundation/TesselTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(SIntegerArrayCountInvalid,
                      u"Die Anzahl %d passt nicht zur Kapazit\u00E4t %d der Liste.");

VELORA_DECLARE_EXCEPTION(ETesselIntegerArrayError, ETesselException);

// --- Integer array -------------------------------------------------------------------------------

// A growable array of signed 32-bit integers. Indexes are checked: one outside
// the values in use (0..Count for Insert) raises ETesselIntegerArrayError.
class TTesselIntegerArray : public TTesselPersistent {
  VELORA_CLASS(TTesselIntegerArray, TTesselPersistent)
public:
  static constexpr std::int32_t MaxCapacity = 134217727;

  TTesselIntegerArray() : TTesselIntegerArray(0) {}
  // Empty, then SetCapacity(InitialCapacity).
  explicit TTesselIntegerArray(std::int32_t InitialCapacity);
  ~TTesselIntegerArray() override;

  std::int32_t GetCount() const noexcept { return static_cast<std::int32_t>(FValues.size()); }
  std::int32_t Count() const noexcept { return GetCount(); }
  // How many values the array has room for before it grows.
  std::int32_t GetCapacity() const noexcept { return FCapacity; }

  void Add(std::int32_t Value) { Insert(GetCount(), Value); }
  // Grows when full; the values from Index on move up by one.
  void Insert(std::int32_t Index, std::int32_t Value);
  // The values behind Index move down by one; the capacity stays.
  void Delete(std::int32_t Index);
  std::int32_t GetValue(std::int32_t Index) const;
  void SetValue(std::int32_t Index, std::int32_t V);
  // Every value in use becomes Value.
  void Fill(std::int32_t Value);
  // The first (last) index holding Value, -1 when none.
  std::int32_t IndexOf(std::int32_t Value) const;
  std::int32_t LastIndexOf(std::int32_t Value) const;
  bool Contains(std::int32_t Value) const { return IndexOf(Value) != -1; }
  bool IsEmpty() const noexcept { return FValues.empty(); }
  // No values, capacity 0.
  void Clear();
  // From another integer array: Clear, then Add of each of its values in order.
  // The array itself and any other object (or nil) are ignored without error.
  void Assign(const TTesselObject* AnObject) override;

  // The capacity plus 4 up to 8, plus 16 up to 64, plus a quarter above.
  virtual void Grow();
  // Below Count or above MaxCapacity raises ETesselIntegerArrayError "Kapazität
  // der Liste ist erschöpft (%d)"; the values in use are kept.
  virtual void SetCapacity(std::int32_t NewCapacity);

  // One line of the values' decimal texts separated by ";" (UTF-8, no line
  // end); the empty text for no values.
  UString GetAsDelimitedText() const;
  // The empty text clears the array; a text without a line changes nothing;
  // further lines are ignored. The whole line is converted before the array
  // changes: a field that is no integer raises EConvertError.
  void SetAsDelimitedText(UStringView AValue);

  // Capacity and count, then the values.
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  // The same form; it replaces the contents. A capacity outside 0..MaxCapacity
  // or a count outside 0..capacity raises ETesselIntegerArrayError, and more
  // values than the stream holds ETesselReaderError; a failed read changes
  // nothing.
  void ReadProperties(TTesselObjectReader& AReader) override;

private:
  [[noreturn]] static void IndexError(std::int32_t Index);

  // The values in use. FCapacity is the room the array reports and grows by;
  // the block behind FValues may be smaller after a read from a stream, so a
  // stored capacity alone allocates nothing.
  std::vector<std::int32_t> FValues;
  std::int32_t FCapacity = 0;
};

// --- Stack and queue -----------------------------------------------------------------------------

// Last in, first out, over a linked list. The stack owns its objects while
// ItemOwner is set (the default); Pop never frees, so the object then is the
// caller's when the stack owned it.
class TTesselStack : public TTesselPersistent {
  VELORA_CLASS(TTesselStack, TTesselPersistent)
public:
  TTesselStack();
  // Frees the list and, through it, the objects it owns.
  ~TTesselStack() override;

  bool GetItemOwner() const noexcept { return FList->GetItemOwner(); }
  void SetItemOwner(bool AValue) noexcept { FList->SetItemOwner(AValue); }
  std::int32_t GetSize() const { return FList->Count(); }
  std::int32_t Size() const { return GetSize(); }

  // Appends at the end of the list; returns AnObject.
  TTesselObject* Push(TTesselObject* AnObject);
  // Takes the newest object out (not freed); nil when empty.
  TTesselObject* Pop();
  // The newest object; nil when empty.
  TTesselObject* Peek() const;
  // The list's Remove: the first object equal to AnObject.
  TTesselObject* Remove(TTesselObject* AnObject, bool FreeObject);
  // Frees the objects when ItemOwner.
  void Clear() { FList->Clear(); }

  // The list's own form in place (no object header of its own).
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  void ReadProperties(TTesselObjectReader& AReader) override;

private:
  std::unique_ptr<TTesselLinkedList> FList;
};

// First in, first out, over a linked list whose order is newest first:
// Push inserts at the front, Pop and Peek work at the end. Ownership as the
// stack's.
class TTesselQueue : public TTesselPersistent {
  VELORA_CLASS(TTesselQueue, TTesselPersistent)
public:
  TTesselQueue();
  ~TTesselQueue() override;

  bool GetItemOwner() const noexcept { return FList->GetItemOwner(); }
  void SetItemOwner(bool AValue) noexcept { FList->SetItemOwner(AValue); }
  std::int32_t GetSize() const { return FList->Count(); }
  std::int32_t Size() const { return GetSize(); }

  // Enters AnObject as the newest; returns it.
  TTesselObject* Push(TTesselObject* AnObject);
  // Takes the oldest object out (not freed); nil when empty.
  TTesselObject* Pop();
  // The oldest object; nil when empty.
  TTesselObject* Peek() const;
  // Moves the oldest object to the newest place and returns it; nil, with
  // nothing changed, when empty.
  TTesselObject* Next();
  TTesselObject* Remove(TTesselObject* AnObject, bool FreeObject);
  void Clear() { FList->Clear(); }

  // The list's own form in place, newest first; reading appends in the stored
  // order, so the queue comes back unchanged.
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  void ReadProperties(TTesselObjectReader& AReader) override;

private:
  std::unique_ptr<TTesselLinkedList> FList;
};

// --- Property lists ------------------------------------------------------------------------------

// Boxed values by name (exact, case-sensitive names). The list owns every box
// stored in it: a box handed to Add is the list's from then on, and a box that
// Add replaces is freed. Objects and streams inside reference and binary boxes
// follow the box's own Owner flag.
//
// The typed reads need a value of exactly their box kind: another kind raises
// EInvalidCast, a name without a value EPropertyError.
class TTesselPropertyList : public TTesselPersistent {
  VELORA_CLASS(TTesselPropertyList, TTesselPersistent)
public:
  TTesselPropertyList();
  ~TTesselPropertyList() override;

  void Add(UStringView Name, std::unique_ptr<TTesselType> Value);
  void AddBoolean(UStringView Name, bool Value);
  void AddChar(UStringView Name, char16_t Value);
  void AddSmallInt(UStringView Name, std::int16_t Value);
  void AddShortInt(UStringView Name, std::int8_t Value);
  void AddLongInt(UStringView Name, std::int32_t Value);
  void AddInt64(UStringView Name, std::int64_t Value);
  void AddByte(UStringView Name, std::uint8_t Value);
  void AddWord(UStringView Name, std::uint16_t Value);
  void AddLongWord(UStringView Name, std::uint32_t Value);
  void AddSingle(UStringView Name, float Value);
  void AddDouble(UStringView Name, double Value);
  void AddExtended(UStringView Name, long double Value);
  void AddCurrency(UStringView Name, TCurrency Value);
  void AddDateTime(UStringView Name, double Value);
  void AddString(UStringView Name, UStringView Value);
  void AddGuid(UStringView Name, const TGUID& Value);
  // A reference box that frees Value with itself when IsOwner.
  void AddObject(UStringView Name, TTesselObject* Value, bool IsOwner);
  // A binary box over Value, which stays the caller's.
  void AddStream(UStringView Name, TTesselMemoryStream* Value);

  bool Exists(UStringView Name) const;
  // Removes and frees the value; nothing when absent.
  void Remove(UStringView Name);
  // Removes and frees every value.
  void Clear();
  // The stored box, nil when absent. A value read from a stream that is no box
  // raises EInvalidCast.
  TTesselType* GetItem(UStringView Name) const;

  bool GetAsBoolean(UStringView Name) const;
  std::uint8_t GetAsByte(UStringView Name) const;
  char16_t GetAsChar(UStringView Name) const;
  double GetAsDateTime(UStringView Name) const;
  TGUID GetAsGuid(UStringView Name) const;
  std::int64_t GetAsInt64(UStringView Name) const;
  std::int32_t GetAsLongInt(UStringView Name) const;
  std::uint32_t GetAsLongWord(UStringView Name) const;
  std::int8_t GetAsShortInt(UStringView Name) const;
  std::int16_t GetAsSmallInt(UStringView Name) const;
  UString GetAsString(UStringView Name) const;
  std::uint16_t GetAsWord(UStringView Name) const;
  // The object of the stored reference box.
  TTesselObject* GetAsObject(UStringView Name) const;
  // The stream of the stored binary box.
  TTesselMemoryStream* GetAsBinary(UStringView Name) const;

  std::int32_t GetCount() const { return FProperties->Count(); }
  std::int32_t Count() const { return GetCount(); }

  // The hash map's own form in place: capacity, load factor, count, then name
  // box and value box of every entry in the map's iteration order.
  void WriteProperties(TTesselObjectWriter& AWriter) const override;
  void ReadProperties(TTesselObjectReader& AReader) override;

private:
  // The stored box of kind B; raises for an absent value or another kind.
  template <class B> const B& BoxOf(UStringView Name) const;

  std::unique_ptr<TTesselHashMap> FProperties;
};

// The property list behind one critical section. Each operation holds the
// section for its one call to the inner list; the typed reads copy the value
// out while they hold it. Lock and Unlock hold it across a sequence of
// operations (the section is re-entrant, so the single operations may be used
// meanwhile).
//
// Lock order: the section is a leaf; nothing else is taken while it is held,
// except by a caller between Lock and Unlock.
class TTesselSynchronizedPropertyList : public TTesselObject {
  VELORA_CLASS(TTesselSynchronizedPropertyList, TTesselObject)
public:
  TTesselSynchronizedPropertyList();
  // Frees the inner list while holding the section.
  ~TTesselSynchronizedPropertyList() override;

  void Add(UStringView Name, std::unique_ptr<TTesselType> Value);
  void AddBoolean(UStringView Name, bool Value);
  void AddChar(UStringView Name, char16_t Value);
  void AddSmallInt(UStringView Name, std::int16_t Value);
  void AddShortInt(UStringView Name, std::int8_t Value);
  void AddLongInt(UStringView Name, std::int32_t Value);
  void AddInt64(UStringView Name, std::int64_t Value);
  void AddByte(UStringView Name, std::uint8_t Value);
  void AddWord(UStringView Name, std::uint16_t Value);
  void AddLongWord(UStringView Name, std::uint32_t Value);
  void AddSingle(UStringView Name, float Value);
  void AddDouble(UStringView Name, double Value);
  void AddExtended(UStringView Name, long double Value);
  void AddCurrency(UStringView Name, TCurrency Value);
  void AddDateTime(UStringView Name, double Value);
  void AddString(UStringView Name, UStringView Value);
  void AddGuid(UStringView Name, const TGUID& Value);
  void AddObject(UStringView Name, TTesselObject* Value, bool IsOwner);
  void AddStream(UStringView Name, TTesselMemoryStream* Value);

  bool Exists(UStringView Name) const;
  void Remove(UStringView Name);
  void Clear();
  // The stored box. Another thread may replace (and so free) it once the
  // section is left: use it between Lock and Unlock.
  TTesselType* GetItem(UStringView Name) const;

  bool GetAsBoolean(UStringView Name) const;
  std::uint8_t GetAsByte(UStringView Name) const;
  char16_t GetAsChar(UStringView Name) const;
  double GetAsDateTime(UStringView Name) const;
  TGUID GetAsGuid(UStringView Name) const;
  std::int64_t GetAsInt64(UStringView Name) const;
  std::int32_t GetAsLongInt(UStringView Name) const;
  std::uint32_t GetAsLongWord(UStringView Name) const;
  std::int8_t GetAsShortInt(UStringView Name) const;
  std::int16_t GetAsSmallInt(UStringView Name) const;
  UString GetAsString(UStringView Name) const;
  std::uint16_t GetAsWord(UStringView Name) const;

  std::int32_t GetCount() const;
  std::int32_t Count() const { return GetCount(); }

  // Enters the section and hands out the inner list for a sequence of
  // operations; each Lock needs its Unlock (TTesselPropertyListLock does both).
  TTesselPropertyList& Lock();
  void Unlock();
  // The inner list, which stays owned by this one; only the reading of the
  // reference is guarded.
  TTesselPropertyList* Extract() const;

private:
  template <class F> auto Locked(F AFunction) const;

  mutable TTesselCriticalSection FCriticalSection;
  std::unique_ptr<TTesselPropertyList> FList;
};

// Holds a synchronized property list's section for its lifetime.
class TTesselPropertyListLock {
public:
  explicit TTesselPropertyListLock(TTesselSynchronizedPropertyList& AList)
      : FOwner(AList), FList(AList.Lock()) {}
  ~TTesselPropertyListLock() { FOwner.Unlock(); }
  TTesselPropertyListLock(const TTesselPropertyListLock&) = delete;
  TTesselPropertyListLock& operator=(const TTesselPropertyListLock&) = delete;

  TTesselPropertyList& List() const noexcept { return FList; }

private:
  TTesselSynchronizedPropertyList& FOwner;
  TTesselPropertyList& FList;
};

// Registers TTesselIntegerArray, TTesselStack, TTesselQueue and
// TTesselPropertyList with the class registry.
void RegisterTesselContainersClasses();

} // namespace velora
