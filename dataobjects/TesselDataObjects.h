// Data objects and data lists: the nodes of every persistent document.
//
// A data object has a GUID identity, an owner (an object, a list or the
// storage at the root of its tree), a signed 64-bit version and change stamps.
// When its owner chain reaches a storage at the end of its construction, the
// object is registered there under its GUID; a journaled data object
// (`TTesselDataObject`) also records its creation, changes and release in the
// storage's change log, and a data list records its insertions, deletions,
// moves and clearances.
//
// Life in two phases. Constructors only fill fields; the virtual set-up and
// tear-down need the most-derived class and so run outside them:
//   - `T::Create(args...)` constructs, then runs `AfterConstruction`
//     (registration in the storage, `InitProperties`, and for a journaled
//     object the journaled creation) and hands the object out as a
//     `TTesselDataPtr<T>`;
//   - freeing (the pointer's deleter, or `FreeDataObject`) runs
//     `BeforeDestruction` (the journaled release, unregistration,
//     `FreeProperties`) and then the destructor.
// Constructors are protected, so nothing but the factory makes a data object.
// Every owner frees through the same path: owning lists their items, the
// storage the objects in its custody, objects what their FreeProperties frees.
//
// Declaring a class. In the class body:
//
//   class TVELRaum : public TVELStammobjekt {
//     VELORA_DATA_CLASS(TVELRaum, TVELStammobjekt, u"Room", SRaumClassName)
//   public:
//     void DefineDataProperties(TTesselDataProperties& P) override {
//       inherited::DefineDataProperties(P);
//       P.String(u"Name", FName, u"");
//       P.DataList(u"Equipment", *FEquipment);
//     }
//   protected:
//     void InitProperties() override;  // creates FEquipment
//     void FreeProperties() override;  // frees it
//   };
//
// The macro takes the C++ class name, its parent, the public class name (what
// files store and the data class registry is keyed by) and the display class
// name (a text or a resource string). It inherits the parent's constructors,
// so a class needs no constructor of its own. One `DefineDataProperties` serves
// reading and writing alike, so the two can never disagree on order; classes
// with special needs override `ReadProperties`/`WriteProperties` as well.
//
// No locking: objects and lists belong to one document, guarded by that
// storage's read-write lock (TesselDataStorage.h).
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselDateTime.h"
#include "foundation/TesselExceptions.h"
#include "foundation/TesselGuid.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselResources.h"
#include "foundation/TesselSingleton.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselText.h"
#include "platform/Graphics.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velora {

class TStrings;
class TTesselIntegerArray;
class TTesselLongWordMatrix;

class TTesselDataAbstractObject;
class TTesselDataObject;
class TTesselDataList;
class TTesselDataStorage;
class TTesselDataChangeLog;
class TTesselDataObjectWriter;
class TTesselDataObjectReader;
class TTesselDataProperties;
class TTesselDataFactory;

VELORA_RESOURCESTRING(SDataObjectNotOwnable,
                      u"Das Objekt %s aus dem Datenstrom geh\u00F6rt bereits zu einem anderen "
                      u"Objekt.");
VELORA_RESOURCESTRING(SDataObjectWrongClass,
                      u"Das Objekt %s aus dem Datenstrom ist kein Objekt der Klasse \"%s\".");
VELORA_RESOURCESTRING(SDataListIDTaken,
                      u"Die Kennung %s der Liste aus dem Datenstrom geh\u00F6rt bereits zu einem "
                      u"anderen Objekt.");
VELORA_RESOURCESTRING(SDataReferenceWithoutStorage,
                      u"Der Objektverweis %s kann ohne Datenspeicher nicht aufgel\u00F6st werden.");
VELORA_RESOURCESTRING(SDataCountTooLarge,
                      u"Die Anzahl %d im Datenstrom \u00FCbersteigt die verbleibenden %d Bytes.");
VELORA_RESOURCESTRING(SDataCountInvalid, u"Die Anzahl %d im Datenstrom ist ung\u00FCltig.");
VELORA_RESOURCESTRING(SDataListOwnedByItem,
                      u"%s kann nicht in %s aufgenommen werden, die ihm selbst geh\u00F6rt.");

// A storage form that cannot be read: a missing element or attribute, a missing
// or unregistered class name, an object in a place it cannot take, a count the
// source cannot hold; also a replayed creation of an unregistered class.
VELORA_DECLARE_EXCEPTION(ETesselDataObjectReaderError, ETesselException);

// The kind of a journaled operation: the code written in the change log's
// form and passed to the play-back hooks.
enum class TTesselDataOperationKind : std::uint8_t {
  okCreation = 0,
  okModification = 1,
  okRelease = 2,
  okInsertion = 3,
  okDeletion = 4,
  okClearance = 5,
  okMove = 6
};

// Only the binary reader looks at the mode: in dormOverwrite a list keeps its
// items and items of the stream with a known GUID are refreshed in place.
enum class TTesselDataObjectReaderMode : std::uint8_t { dormSubstitute = 0, dormOverwrite = 1 };

// A new random GUID for a document's objects, files and snapshots; a
// failure of the random source raises ETesselWin32Error.
TGUID CreateNewGuid();

// Hashes GUIDs for the look-up tables of a document (the object registry, a
// list's index of held IDs): a mix of the 16 bytes under a seed drawn once per
// process, so that GUIDs from outside cannot be chosen to share one bucket.
struct TTesselGuidHash {
  std::size_t operator()(const TGUID& AGuid) const noexcept {
    static_assert(sizeof(TGUID) == 16);
    std::uint64_t Low = 0;
    std::uint64_t High = 0;
    std::memcpy(&Low, &AGuid, 8);
    std::memcpy(&High, reinterpret_cast<const unsigned char*>(&AGuid) + 8, 8);
    return static_cast<std::size_t>(Mix(Mix(Low ^ Seed()) ^ High));
  }
  // Equal GUIDs, compared as two words.
  static bool Same(const TGUID& A, const TGUID& B) noexcept {
    std::uint64_t A0 = 0;
    std::uint64_t A1 = 0;
    std::uint64_t B0 = 0;
    std::uint64_t B1 = 0;
    std::memcpy(&A0, &A, 8);
    std::memcpy(&A1, reinterpret_cast<const unsigned char*>(&A) + 8, 8);
    std::memcpy(&B0, &B, 8);
    std::memcpy(&B1, reinterpret_cast<const unsigned char*>(&B) + 8, 8);
    return ((A0 ^ B0) | (A1 ^ B1)) == 0;
  }

private:
  // The finaliser of SplitMix64: every input bit reaches every output bit.
  static constexpr std::uint64_t Mix(std::uint64_t AValue) noexcept {
    AValue ^= AValue >> 30;
    AValue *= 0xBF58476D1CE4E5B9ull;
    AValue ^= AValue >> 27;
    AValue *= 0x94D049BB133111EBull;
    return AValue ^ (AValue >> 31);
  }
  static std::uint64_t Seed() noexcept {
    static const std::uint64_t Value = MakeSeed();
    return Value;
  }
  static std::uint64_t MakeSeed() noexcept;
};

// What a GUID table keeps beside each pointer: nothing unless asked.
struct TTesselGuidTableNoInfo {};

// A table from GUID to a pointer (never nil) in one block: open addressing
// with linear probing, grown before it is 70 % full. A look-up costs one hash
// and mostly one cache line, an entry no allocation of its own; removing moves
// the entries behind the gap back, so adding and removing leave no debris.
// TInfo is a small value kept in the entry beside the pointer, for what a
// look-up needs to know without reaching the object itself.
template <class T, class TInfo = TTesselGuidTableNoInfo> class TTesselGuidTable {
  static_assert(std::is_pointer_v<T>);

public:
  std::size_t Size() const noexcept { return FCount; }
  // The pointer under AKey, nil when there is none.
  T Get(const TGUID& AKey) const noexcept {
    if (FCount == 0) {
      return nullptr;
    }
    return Lookup(AKey).Value;
  }
  // The pointer under AKey, nil when there is none; AnInfo receives its info
  // when there is one.
  T Get(const TGUID& AKey, TInfo& AnInfo) const noexcept {
    if (FCount == 0) {
      return nullptr;
    }
    const TSlot& Slot = Lookup(AKey);
    if (Slot.Value != nullptr) {
      AnInfo = Slot.Info;
    }
    return Slot.Value;
  }
  // A hint: the entry of AKey is asked for soon, its cache lines are fetched
  // meanwhile. Nothing changes.
  void Prefetch(const TGUID& AKey) const noexcept {
    if (FCount != 0) {
      __builtin_prefetch(&FSlots[Home(AKey, FSlots.size() - 1)]);
    }
  }
  // Room for ACount entries without growing on the way.
  void Reserve(std::size_t ACount) {
    std::size_t Size = FSlots.empty() ? 16 : FSlots.size();
    while (ACount * 10 > Size * 7) {
      Size *= 2;
    }
    if (Size > FSlots.size()) {
      Rehash(Size);
    }
  }
  // An entry of a batch to add.
  struct TBatchEntry {
    TGUID Key;
    T Value = nullptr;
    TInfo Info{};
    std::uint32_t Place = 0; // the table's, while it adds the batch
  };
  // Add for every entry of the batch, in the order of their keys' places in
  // the table: a batch of random keys then passes through the table once, as
  // it lies in memory, instead of reaching anywhere for each key. The batch's
  // own order changes.
  void AddBatch(std::vector<TBatchEntry>& ABatch) {
    Reserve(FCount + ABatch.size());
    const std::size_t Mask = FSlots.size() - 1;
    // The top 16 bits of each place, sorted in two passes of eight.
    const int Bits = std::countr_zero(FSlots.size());
    const int Shift = Bits > 16 ? Bits - 16 : 0;
    for (TBatchEntry& Entry : ABatch) {
      Entry.Place = static_cast<std::uint32_t>(Home(Entry.Key, Mask) >> Shift);
    }
    std::vector<TBatchEntry> Other(ABatch.size());
    for (int Pass = 0; Pass < 2; ++Pass) {
      std::array<std::size_t, 257> Starts{};
      const int Down = 8 * Pass;
      for (const TBatchEntry& Entry : ABatch) {
        ++Starts[((Entry.Place >> Down) & 0xFF) + 1];
      }
      for (std::size_t B = 1; B < Starts.size(); ++B) {
        Starts[B] += Starts[B - 1];
      }
      for (const TBatchEntry& Entry : ABatch) {
        Other[Starts[(Entry.Place >> Down) & 0xFF]++] = Entry;
      }
      ABatch.swap(Other);
    }
    for (const TBatchEntry& Entry : ABatch) {
      Add(Entry.Key, Entry.Value, Entry.Info);
    }
  }
  // Puts AValue under AKey unless the key has an entry; whether it was put.
  bool Add(const TGUID& AKey, T AValue, TInfo AnInfo = TInfo()) {
    T Held = nullptr;
    return AddOrGet(AKey, AValue, AnInfo, Held);
  }
  // Add, and in the same probe the pointer under AKey when the key has an
  // entry already (AHeld stays as it was otherwise).
  bool AddOrGet(const TGUID& AKey, T AValue, TInfo AnInfo, T& AHeld) {
    if ((FCount + 1) * 10 > FSlots.size() * 7) {
      Grow();
    }
    const std::size_t Mask = FSlots.size() - 1;
    for (std::size_t I = Home(AKey, Mask);; I = (I + 1) & Mask) {
      TSlot& Slot = FSlots[I];
      if (Slot.Value == nullptr) {
        Slot.Key = AKey;
        Slot.Value = AValue;
        Slot.Info = AnInfo;
        ++FCount;
        return true;
      }
      if (TTesselGuidHash::Same(Slot.Key, AKey)) {
        AHeld = Slot.Value;
        return false;
      }
    }
  }
  // Removes the entry of AKey when it holds AValue; whether it did.
  bool Remove(const TGUID& AKey, T AValue) noexcept {
    if (FCount == 0) {
      return false;
    }
    const std::size_t Mask = FSlots.size() - 1;
    std::size_t Gap = Home(AKey, Mask);
    for (;; Gap = (Gap + 1) & Mask) {
      const TSlot& Slot = FSlots[Gap];
      if (Slot.Value == nullptr) {
        return false;
      }
      if (TTesselGuidHash::Same(Slot.Key, AKey)) {
        if (Slot.Value != AValue) {
          return false;
        }
        break;
      }
    }
    // An entry behind the gap moves into it unless its home lies between the
    // gap and the entry, so every entry stays reachable from its home.
    for (std::size_t I = (Gap + 1) & Mask;; I = (I + 1) & Mask) {
      TSlot& Slot = FSlots[I];
      if (Slot.Value == nullptr) {
        break;
      }
      if (((I - Home(Slot.Key, Mask)) & Mask) >= ((I - Gap) & Mask)) {
        FSlots[Gap] = Slot;
        Gap = I;
      }
    }
    FSlots[Gap].Value = nullptr;
    --FCount;
    return true;
  }

private:
  // Aligned to its size, so that an entry never spans two cache lines.
  struct alignas(32) TSlot {
    TGUID Key;
    T Value = nullptr;
    [[no_unique_address]] TInfo Info{};
  };
  static_assert(sizeof(TSlot) == 32, "an info of at most a pointer's size");

  static std::size_t Home(const TGUID& AKey, std::size_t AMask) noexcept {
    return TTesselGuidHash()(AKey) & AMask;
  }
  // The entry of AKey, else the empty one where the probe ended; the table is not empty.
  const TSlot& Lookup(const TGUID& AKey) const noexcept {
    const std::size_t Mask = FSlots.size() - 1;
    for (std::size_t I = Home(AKey, Mask);; I = (I + 1) & Mask) {
      const TSlot& Slot = FSlots[I];
      if (Slot.Value == nullptr || TTesselGuidHash::Same(Slot.Key, AKey)) {
        return Slot;
      }
    }
  }
  void Grow() { Rehash(FSlots.empty() ? 16 : FSlots.size() * 2); }
  void Rehash(std::size_t ASize) {
    std::vector<TSlot> Old(ASize);
    Old.swap(FSlots);
    const std::size_t Mask = FSlots.size() - 1;
    for (const TSlot& Slot : Old) {
      if (Slot.Value != nullptr) {
        std::size_t I = Home(Slot.Key, Mask);
        while (FSlots[I].Value != nullptr) {
          I = (I + 1) & Mask;
        }
        FSlots[I] = Slot;
      }
    }
  }

  std::vector<TSlot> FSlots; // a power of two in size, or empty
  std::size_t FCount = 0;
};

// --- Freeing and owning pointers ----------------------------------------------------------

// Frees a data object the two-phase way: BeforeDestruction, then the
// destructor. Nil does nothing. A failure of the tear-down is reported through
// the cleanup error handler (TesselClasses.h); the object is freed all the same.
void FreeDataObject(TTesselDataAbstractObject* AnObject) noexcept;

// Open while a whole document is read: objects made or changed on this
// thread meanwhile take the moment the outermost one was opened as their
// stamps, so a load reads the clock once instead of once per object (what a
// load makes is stamped again from the document anyway, and objects stamped
// within one millisecond share their stamps with or without it).
class TTesselDataLoadScope {
public:
  TTesselDataLoadScope();
  ~TTesselDataLoadScope();
  TTesselDataLoadScope(const TTesselDataLoadScope&) = delete;
  TTesselDataLoadScope& operator=(const TTesselDataLoadScope&) = delete;
  // The stamp of the open scope, else the local time stamp.
  static TDateTime Stamp();
};

struct TTesselDataObjectFree {
  void operator()(TTesselDataAbstractObject* AnObject) const noexcept { FreeDataObject(AnObject); }
};

// An owned data object. Converts to the pointer of a base class as unique_ptr does.
template <class T> using TTesselDataPtr = std::unique_ptr<T, TTesselDataObjectFree>;

// --- Data class descriptors ------------------------------------------------------------

using TTesselDataClassFactory = TTesselDataPtr<TTesselDataAbstractObject> (*)(
    TTesselDataAbstractObject* AnOwner, const TGUID& AnID);

// What a data class is to the framework: its run-time class, public class
// name, parent and the factory that the readers and play-back create it by.
struct TTesselDataClass {
  const TTesselClass* Class;
  UStringView PublicClassName;
  const TTesselDataClass* Parent;  // nullptr for TTesselDataAbstractObject
  TTesselDataClassFactory Factory; // nullptr for abstract classes

  UStringView ClassName() const noexcept { return Class->Name; }
  bool InheritsFrom(const TTesselDataClass& AClass) const noexcept {
    return Class->InheritsFrom(*AClass.Class);
  }
  bool IsAbstract() const noexcept { return Factory == nullptr; }
  // A new instance through the framework constructor with owner and GUID (set
  // up: registered when the owner chain reaches a storage, InitProperties
  // run); raises for an abstract class.
  TTesselDataPtr<TTesselDataAbstractObject> Create(TTesselDataAbstractObject* AnOwner,
                                                   const TGUID& AnID) const;
};

namespace detail {
inline UString DataClassText(UStringView AText) {
  return UString(AText);
}
inline UString DataClassText(const TResString& AText) {
  return LoadResString(AText);
}
} // namespace detail

// The one way data objects come to life and leave it. Every data class names
// it as a friend (the macros do), so it reaches their protected constructors.
class TTesselDataFactory {
public:
  // Constructs T with the arguments, then runs AfterConstruction. When the
  // set-up fails the object is torn down (unregistered, FreeProperties, no
  // journaled release) and freed, and the error passes on.
  template <class T, class... TArgs> static TTesselDataPtr<T> Create(TArgs&&... AArgs);
  // The framework factory of T for its descriptor, nullptr when T is abstract
  // or has no constructor from owner and GUID.
  template <class T> static constexpr TTesselDataClassFactory FactoryFor() {
    if constexpr (std::is_abstract_v<T> ||
                  !requires(TTesselDataAbstractObject * O, const TGUID& G) { new T(O, G); }) {
      return nullptr;
    } else {
      return [](TTesselDataAbstractObject* AnOwner,
                const TGUID& AnID) -> TTesselDataPtr<TTesselDataAbstractObject> {
        return Create<T>(AnOwner, AnID);
      };
    }
  }
  // BeforeDestruction, then delete (see FreeDataObject).
  static void Free(TTesselDataAbstractObject* AnObject) noexcept;

private:
  static void SetUp(TTesselDataAbstractObject* AnObject);
};

} // namespace velora

// The descriptor part of a data class's body; the caller writes constructors.
// Used by the framework's own classes; model classes use VELORA_DATA_CLASS.
#define VELORA_DATA_CLASS_BODY(AName, AParent, APublicName, ADisplayClassName)                     \
public:                                                                                            \
  using inherited = AParent;                                                                       \
  static const ::velora::TTesselClass& StaticClass() noexcept {                                    \
    static const ::velora::TTesselClass Descriptor{VELORA_WIDEN(#AName), &AParent::StaticClass(),  \
                                                   nullptr, nullptr};                              \
    return Descriptor;                                                                             \
  }                                                                                                \
  const ::velora::TTesselClass& ClassType() const noexcept override {                              \
    return StaticClass();                                                                          \
  }                                                                                                \
  static const ::velora::TTesselDataClass& StaticDataClass() noexcept {                            \
    static const ::velora::TTesselDataClass Descriptor{                                            \
        &StaticClass(), APublicName, &AParent::StaticDataClass(),                                  \
        ::velora::TTesselDataFactory::FactoryFor<AName>()};                                        \
    return Descriptor;                                                                             \
  }                                                                                                \
  const ::velora::TTesselDataClass& DataClassType() const noexcept override {                      \
    return StaticDataClass();                                                                      \
  }                                                                                                \
  ::velora::UString GetDisplayClassName() const override {                                         \
    return ::velora::detail::DataClassText(ADisplayClassName);                                     \
  }                                                                                                \
  template <class... TArgs> static ::velora::TTesselDataPtr<AName> Create(TArgs&&... AArgs) {      \
    return ::velora::TTesselDataFactory::Create<AName>(std::forward<TArgs>(AArgs)...);             \
  }                                                                                                \
                                                                                                   \
private:                                                                                           \
  friend class ::velora::TTesselDataFactory;

// In a data class's body: descriptor, factory access, display class name, and
// the parent's constructors (protected, as the parent's are). A class that
// needs constructors of its own uses VELORA_DATA_CLASS_BODY instead.
#define VELORA_DATA_CLASS(AName, AParent, APublicName, ADisplayClassName)                          \
  VELORA_DATA_CLASS_BODY(AName, AParent, APublicName, ADisplayClassName)                           \
                                                                                                   \
protected:                                                                                         \
  using AParent::AParent;                                                                          \
  AName() = default;                                                                               \
                                                                                                   \
private:

namespace velora {

// --- Abstract data object -------------------------------------------------------------------

class TTesselDataAbstractObject : public TTesselObject {
public:
  using inherited = TTesselObject;
  static const TTesselClass& StaticClass() noexcept;
  const TTesselClass& ClassType() const noexcept override { return StaticClass(); }
  static const TTesselDataClass& StaticDataClass() noexcept;
  virtual const TTesselDataClass& DataClassType() const noexcept { return StaticDataClass(); }
  template <class... TArgs>
  static TTesselDataPtr<TTesselDataAbstractObject> Create(TArgs&&...) = delete;

protected:
  friend class TTesselDataFactory;
  // A new GUID (a failure of the random source raises ETesselWin32Error), no
  // owner, version 0.
  TTesselDataAbstractObject();
  explicit TTesselDataAbstractObject(TTesselDataAbstractObject* AnOwner);
  // The framework constructor: the readers, play-back and the data class
  // registry create objects through it.
  TTesselDataAbstractObject(TTesselDataAbstractObject* AnOwner, const TGUID& AnID);
  // A data list's: a new GUID as above, except in a storage whose registration
  // of lists waits (a load, which gives the list its stored ID right after),
  // where the GUID is drawn only when it is first asked for.
  struct TListConstruction {};
  TTesselDataAbstractObject(TTesselDataAbstractObject* AnOwner, TListConstruction);
  TTesselDataAbstractObject(TTesselDataAbstractObject* AnOwner, const TGUID& AnID,
                            TListConstruction);

public:
  ~TTesselDataAbstractObject() override;

  // --- Properties -------------------------------------------------------------------
  TDateTime Changed() const noexcept { return FChanged; }
  void SetChanged(TDateTime AValue) noexcept { FChanged = AValue; }
  const UString& ChangedBy() const noexcept { return FChangedBy; }
  void SetChangedBy(UString AValue) { FChangedBy = std::move(AValue); }
  TDateTime Created() const noexcept { return FCreated; }
  void SetCreated(TDateTime AValue) noexcept { FCreated = AValue; }
  const UString& CreatedBy() const noexcept { return FCreatedBy; }
  void SetCreatedBy(UString AValue) { FCreatedBy = std::move(AValue); }
  const TGUID& ID() const noexcept {
    if (FIDPending) [[unlikely]] {
      DrawPendingID();
    }
    return FID;
  }
  // Whether the ID is yet to be drawn (see TListConstruction); ID draws it.
  bool HasPendingID() const noexcept { return FIDPending; }
  // Writes the field only: the storage's registry is not re-keyed.
  void AssignID(const TGUID& AnID) noexcept {
    FID = AnID;
    FIDPending = false;
  }
  // Nothing when equal; else unregistered (with a storage), new ID, registered again.
  void SetID(const TGUID& AnID);
  std::int64_t Version() const noexcept { return FVersion; }
  void SetVersion(std::int64_t AValue) noexcept { FVersion = AValue; }
  TTesselDataAbstractObject* Owner() const noexcept { return FOwner; }
  // Writes the field and nothing else (no registration).
  void SetOwner(TTesselDataAbstractObject* AnOwner) noexcept { FOwner = AnOwner; }
  bool HasOwner() const noexcept { return FOwner != nullptr; }
  // Nil without owner; else the top of the owner chain.
  TTesselDataAbstractObject* RootOwner() const noexcept;
  TTesselDataAbstractObject* GetRootOwner() const noexcept { return RootOwner(); }
  // RootOwner when it is a storage, else nil (a storage has none itself).
  TTesselDataStorage* Storage() const noexcept;
  TTesselDataStorage* GetStorage() const noexcept { return Storage(); }
  bool HasStorage() const noexcept { return Storage() != nullptr; }
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
  UString IDAsString() const { return GUIDToString(ID()); }
  UString DisplayName() const { return GetDisplayName(); }
  UString DisplayClassName() const { return GetDisplayClassName(); }
  // The public class name of the object's class.
  UStringView PublicClassName() const noexcept { return DataClassType().PublicClassName; }
  UStringView GetPublicClassName() const noexcept { return PublicClassName(); }

  // --- Virtual operations ---------------------------------------------------------------
  // Stamps Changed, climbs the owner chain to the storage, and stamps
  // ChangedBy with the change log's user name while the log is not locked.
  virtual void Change();
  // Resets the properties before a read; empty here.
  virtual void ResetProperties() {}
  // Format("%s (ID: %s)", public class name, IDAsString).
  virtual UString GetDisplayName() const;
  // The class's own name here; VELORA_DATA_CLASS overrides it.
  virtual UString GetDisplayClassName() const;
  // For copying between documents: the item of AList with AnObject's ID when
  // AnObject lies in another tree (nil when absent), else AnObject itself.
  virtual TTesselDataObject* ResolveReference(const TTesselDataList& AList,
                                              TTesselDataObject* AnObject) const;
  // Created := the local time stamp, CreatedBy := empty, Changed := Created,
  // ChangedBy := CreatedBy, Version := 0. Overrides call it first, then set
  // up their owned parts.
  virtual void InitProperties();
  // ResetProperties, then DefineDataProperties on the reader.
  virtual void ReadProperties(TTesselDataObjectReader& AReader);
  // DefineDataProperties on the writer.
  virtual void WriteProperties(TTesselDataObjectWriter& AWriter) const;
  // The properties in their fixed order, for reading and writing alike:
  // "Version", "Changed", "ChangedBy", "Created", "CreatedBy", all with
  // defaults (0 or empty). Overrides call it first, then add their own.
  virtual void DefineDataProperties(TTesselDataProperties& AProperties);

  // True when AnObject is a TTesselDataObject with the same ID. Final: lists
  // and readers look items up by ID and rely on Equals meaning just that.
  bool Equals(const TTesselObject* AnObject) const final;
  // StringHashCode of IDAsString.
  std::int32_t GetHashCode() const override;

  // --- Parts kept as copies -------------------------------------------------------------
  // A holder may keep a part (an object it owns and stores embedded) as a
  // copy of its own, because stored forms may give the part the identity of
  // an object that the document holds elsewhere as well. The readers ask the
  // holder when a whole read of an ID meets such a part, in either order:
  //  - the ID is read elsewhere while the holder's part carries it:
  //    ReleasePart hands the part over to that read (owned by the caller),
  //    the holder keeping a copy (CopyOutsideRegistry) in its place, so that
  //    whatever found the part under the ID keeps the object it found;
  //  - the ID is read into a part the holder keeps as a copy (KeepsCopyOf)
  //    while an object owned elsewhere carries it: that object takes what is
  //    read, and the part becomes a copy of it.
  // Neither by default: the holder keeps its part and the read is refused.
  virtual TTesselDataPtr<TTesselDataObject> ReleasePart(TTesselDataObject& APart);
  virtual bool KeepsCopyOf(const TTesselDataObject& APart) const;

  // This object as a storage, or nil.
  virtual TTesselDataStorage* AsStorage() noexcept { return nullptr; }
  const TTesselDataStorage* AsStorage() const noexcept {
    return const_cast<TTesselDataAbstractObject*>(this)->AsStorage();
  }

protected:
  // Registration in Storage when there is one, then InitProperties.
  virtual void AfterConstruction();
  // Unregistration from Storage (when the registry maps the ID to this very
  // object) and custody release, then FreeProperties.
  virtual void BeforeDestruction();
  // Frees the owned parts; empty here. Overrides free their parts first and
  // call the inherited one last.
  virtual void FreeProperties() {}

  // Where the object stands in its life.
  enum class TLifeState : std::uint8_t { lsConstructing, lsAlive, lsFreeing };
  TLifeState LifeState() const noexcept { return FLifeState; }

private:
  friend class TTesselDataStorage;
  // Draws the GUID of a list made with its GUID pending (see
  // TListConstruction).
  void DrawPendingID() const noexcept;
  // For a storage that takes back a waiting list's registration: the ID
  // field as it is, pending or not, and the same put back.
  const TGUID& HeldID(bool& IsPending) const noexcept {
    IsPending = FIDPending;
    return FID;
  }
  void PutBackID(const TGUID& AnID, bool IsPending) noexcept {
    FID = AnID;
    FIDPending = IsPending;
  }

  // Identity and owner first, on the cache line of the object's class: the
  // readers and writers reach referenced objects for just these.
  mutable TGUID FID;
  // Where the storage's custody keeps this object, when it does (the storage
  // checks that its entry there is this object): a held object is found and
  // let go in one step, without a table of its own.
  std::uint32_t FCustodySlot = 0;
  TLifeState FLifeState = TLifeState::lsConstructing;
  mutable bool FIDPending = false;
  // Whether the object is a data list: a load asks it of every object it makes.
  bool FIsDataList = false;
  TTesselDataAbstractObject* FOwner = nullptr;
  std::int64_t FVersion = 0;
  TDateTime FChanged = 0;
  TDateTime FCreated = 0;
  UString FChangedBy;
  UString FCreatedBy;
};

// --- Journaled data object ------------------------------------------------------------------

class TTesselDataObject : public TTesselDataAbstractObject {
  VELORA_DATA_CLASS(TTesselDataObject, TTesselDataAbstractObject, u"TTesselDataObject",
                    u"TTesselDataObject")
public:
  // The inherited Change, then a journaled modification (with a storage).
  void Change() override;
  // Owner.Extract(this) when the owner is a data list.
  void Extract();

  // Play-back hooks, empty here. AList is the list of a replayed list
  // operation, or nil. A hook that raises aborts the play-back.
  virtual void AfterPlayback(TTesselDataOperationKind Kind, TTesselDataList* AList);
  virtual void BeforePlayback(TTesselDataOperationKind Kind);

protected:
  // The inherited set-up, then a journaled creation (with a storage), so the
  // journaled image holds the initial properties.
  void AfterConstruction() override;
  // A journaled release (with a storage), then the inherited tear-down.
  void BeforeDestruction() override;

private:
  friend class TTesselDataList;
  // The owning list whose item array holds this object, or nil; kept by the
  // owning lists, so that one can tell in one step whether it holds an object.
  TTesselDataList* FHolder = nullptr;
};

// --- Data list ---------------------------------------------------------------------------

// Compares two items: negative, zero or positive.
using TTesselDataCompare = std::function<std::int32_t(TTesselDataObject*, TTesselDataObject*)>;

// A list of data objects that either owns its items (frees them, takes over
// what is added, writes them whole) or only refers to them. Items are never
// nil. The item array does not own anything itself: the list frees its items
// through FreeDataObject.
//
// Ownership when items come and go:
//   - an owning list owns what it accepts (Add, Insert, InternalAdd); an item
//     it already holds (the very object) is ignored, so nothing is freed twice;
//     accepting an item sets its owner to the list and takes it out of the
//     storage's custody. When the operation then fails before the item is in
//     the list, the item goes into the storage's custody (is freed without a
//     storage), so nothing that still refers to it dangles.
//   - an item extracted from an owning list under a storage goes into the
//     storage's custody (owner: the storage) until an owning list takes it or
//     it is freed; without a storage the caller owns it and frees it with
//     FreeDataObject.
//   - a list of references never looks at its items when it is emptied or
//     freed: their owners may have freed them already.
class TTesselDataList : public TTesselDataAbstractObject {
  VELORA_DATA_CLASS_BODY(TTesselDataList, TTesselDataAbstractObject, u"TTesselDataList",
                         u"TTesselDataList")
protected:
  // No owner, items not owned.
  TTesselDataList();
  explicit TTesselDataList(bool IsItemOwner);
  TTesselDataList(TTesselDataAbstractObject* AnOwner, bool IsItemOwner);
  TTesselDataList(TTesselDataAbstractObject* AnOwner, bool IsItemOwner,
                  bool HasItemsAreIndependent);
  // The framework constructors: items not owned.
  explicit TTesselDataList(TTesselDataAbstractObject* AnOwner);
  TTesselDataList(TTesselDataAbstractObject* AnOwner, const TGUID& AnID);

public:
  // Frees the items still owned (normally BeforeDestruction has).
  ~TTesselDataList() override;

  // --- Properties -----------------------------------------------------------------------
  std::int32_t Count() const noexcept { return FItems.GetCount(); }
  std::int32_t GetCount() const noexcept { return Count(); }
  bool IsEmpty() const noexcept { return Count() == 0; }
  bool ItemOwner() const noexcept { return FItemOwner; }
  bool ItemsAreIndependent() const noexcept { return FItemsAreIndependent; }
  void SetItemsAreIndependent(bool AValue) noexcept { FItemsAreIndependent = AValue; }
  UString ListDisplayName() const { return GetListDisplayName(); }
  // The item array's sorted flag and compare handler (its Sender is the array).
  bool Sorted() const noexcept { return FItems.GetSorted(); }
  void SetSorted(bool AValue) { FItems.SetSorted(AValue); }
  const TTesselCompareEvent& OnCompare() const noexcept { return FItems.GetOnCompare(); }
  void SetOnCompare(TTesselCompareEvent AEvent) { FItems.SetOnCompare(std::move(AEvent)); }
  // The class every item read from a stream must be of; TTesselDataObject here.
  virtual const TTesselDataClass& ItemDataClass() const noexcept;

  // --- Queries --------------------------------------------------------------------------
  // The item at Index; an index outside raises the item array's index error.
  virtual TTesselDataObject* GetItem(std::int32_t Index) const;
  TTesselDataObject* operator[](std::int32_t Index) const { return GetItem(Index); }
  // The address of the entry at Index, without reaching the item: for walks
  // that compare addresses only, over lists of references that may still
  // name an object that is gone (a cast would read its class).
  const TTesselDataAbstractObject* ItemAddress(std::int32_t Index) const;
  // By Equals (the same ID); -1 when absent.
  std::int32_t IndexOf(const TTesselDataObject* AnItem) const;
  std::int32_t IndexOf(const TGUID& AnID) const;
  TTesselDataObject* Find(const TGUID& AnID) const;
  // False for nil, else by the item's ID.
  bool Contains(const TTesselDataObject* AnItem) const;
  bool Contains(const TGUID& AnID) const { return IndexOf(AnID) != -1; }
  // Every item of OtherItems by Equals.
  bool ContainsAll(const TTesselDataList& OtherItems) const;
  // Whether the list holds this very object. An owning list answers in one
  // step from the object's mark (see TTesselDataObject), a list of references
  // and an owning list given entries by SetItem by a scan.
  bool HoldsItem(const TTesselDataObject* AnItem) const noexcept;
  // Whether AnObject is the list's owner or stands further up its owner
  // chain: an owning list that took it would own itself.
  bool IsOwnedBy(const TTesselDataAbstractObject* AnObject) const noexcept;
  // Nil for an empty list, else TTesselDataObject's descriptor.
  const TTesselDataClass* GetCommonItemBaseClass() const noexcept;

  // --- Journaled operations ---------------------------------------------------------------
  // Nil is ignored; so is, in an owning list, an item it already holds. An
  // owning list refuses an item that owns it (IsOwnedBy) with
  // ETesselCollectionError before anything is journaled; the item stays
  // where it is.
  void Add(TTesselDataObject* AnItem);
  // Nil and an item whose ID the list holds are ignored; an index outside
  // 0..Count raises before anything is journaled, and so does, in an owning
  // list, an item that owns the list (as Add).
  virtual void Insert(std::int32_t Index, TTesselDataObject* AnItem);
  // Frees the item when the list owns its items.
  void Delete(std::int32_t Index);
  // The removed item; its owner is left unchanged, except that an owning list
  // under a storage hands it to the storage's custody.
  TTesselDataObject* Extract(std::int32_t Index);
  // 0 <= NewIndex <= Count (Count re-adds at the end); indexes are checked
  // before anything is journaled.
  void Move(std::int32_t CurIndex, std::int32_t NewIndex);
  void Clear();

  // --- Built on them (journaled through them) ------------------------------------------------
  void Delete(const TGUID& AnID);
  void Remove(const TTesselDataObject* AnItem);
  TTesselDataObject* Extract(const TTesselDataObject* AnItem);
  TTesselDataObject* Extract(const TGUID& AnID);
  void Move(const TTesselDataObject* AnItem, std::int32_t NewIndex);
  // New index 0, Count - 1, current - 1, current + 1; no bounds check of their own.
  void MoveToFirstIndex(std::int32_t Index);
  void MoveToFirstIndex(const TTesselDataObject* AnItem);
  void MoveToLastIndex(std::int32_t Index);
  void MoveToLastIndex(const TTesselDataObject* AnItem);
  void MoveToPrevIndex(std::int32_t Index);
  void MoveToPrevIndex(const TTesselDataObject* AnItem);
  void MoveToNextIndex(std::int32_t Index);
  void MoveToNextIndex(const TTesselDataObject* AnItem);
  // Two moves; equal indexes do nothing.
  void Exchange(std::int32_t FirstIndex, std::int32_t SecondIndex);
  // The quicksort through Exchange, so every step is journaled.
  void Sort(const TTesselDataCompare& Compare);
  // Add of every item in order; whether the other list had any.
  bool AddAll(const TTesselDataList& OtherItems);
  // Insert of every item at Index, Index + 1, ...; whether the other list had any.
  bool InsertAll(std::int32_t Index, const TTesselDataList& OtherItems);
  // Add of every item not yet contained; whether one was added.
  bool Merge(const TTesselDataList& OtherItems);
  // False for nil or a contained item, else Add and true.
  bool Merge(TTesselDataObject* AnItem);
  // Moves the items not yet contained over from OtherItems (extracted there,
  // added here, owned by this list); how many moved.
  std::int32_t MergeEx(TTesselDataList& OtherItems);
  // From the last index down, Delete of every item OtherItems contains
  // (respectively does not contain); whether any was deleted.
  bool RemoveAll(const TTesselDataList& OtherItems);
  bool RetainAll(const TTesselDataList& OtherItems);
  // For every item of OtherItems: the item with the same ID here, else a new
  // instance of its class with its ID, added; then Assign from the other item.
  // Whether any was made. New items are registered in the storage.
  bool Import(const TTesselDataList& OtherItems);
  // Owning: Clear, then a copy (new ID, owner the storage) of every item,
  // added and assigned. References: see the implementation; the result holds
  // the other list's items for lists without duplicates.
  void Assign(const TTesselObject* AnObject) override;

  // --- Not journaled ----------------------------------------------------------------------
  // Replaces the array entry: no hooks, no ownership change, no Change.
  virtual void SetItem(std::int32_t Index, TTesselDataObject* AnItem);
  // The item array's own sort by OnCompare.
  void Sort();
  // Whether the items stand in the order of OnCompare (or their Compare).
  bool IsInOrder() const { return FItems.IsInOrder(); }
  // Drops nil entries.
  void Pack() { FItems.Pack(); }
  // For the readers: an owning list owns the item and sets its owner; the
  // item is appended unless the list holds an item of its ID already (an
  // owning list hands a second object of a held ID to the storage's custody).
  // No hooks, journal or Change. While a fill is open the test takes one step.
  void InternalAdd(TTesselDataObject* AnItem);
  // InternalAdd for a reader that vouches that AnItem and every held item are
  // the objects their storage's registry holds under their IDs (a list it
  // emptied and filled since from the registry): an item of AnItem's ID is
  // then AnItem itself, found by identity without reaching the held items.
  void InternalAddRegistered(TTesselDataObject* AnItem);
  // Empties the list (freeing owned items); no hooks, journal or Change.
  void InternalClear();
  // The storage in which the list waits for its registration while a load
  // runs, or nil (registered as usual, or outside any storage).
  TTesselDataStorage* WaitingIn() const noexcept { return FWaitingIn; }

  // A reader's fill of the list through InternalAdd: while one is open,
  // InternalAdd looks the item's ID up in an index of the held IDs, built at
  // its first use and kept up to date, instead of comparing it with every
  // item, so that n items arrive in linear time. Other changes of the list
  // drop the index (the next InternalAdd builds it again). The IDs of the held
  // items must not change while a fill is open (readers give IDs only to the
  // objects they make). Fills nest.
  class TFill {
  public:
    explicit TFill(TTesselDataList& AList) noexcept;
    ~TFill();
    TFill(const TFill&) = delete;
    TFill& operator=(const TFill&) = delete;

  private:
    TTesselDataList& FList;
  };

  // --- Iteration ------------------------------------------------------------------------------
  class TIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TTesselDataObject*;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TTesselDataObject*;
    TIterator(const TTesselDataList* AList, std::int32_t AIndex) : FList(AList), FIndex(AIndex) {}
    TTesselDataObject* operator*() const { return FList->GetItem(FIndex); }
    TIterator& operator++() {
      ++FIndex;
      return *this;
    }
    friend bool operator==(const TIterator& A, const TIterator& B) {
      return A.FIndex == B.FIndex && A.FList == B.FList;
    }

  private:
    const TTesselDataList* FList;
    std::int32_t FIndex;
  };
  TIterator begin() const { return TIterator(this, 0); }
  TIterator end() const { return TIterator(this, Count()); }

  // "%s von %s" with ListDisplayName and the owner's DisplayName; the list
  // display name alone without owner or directly under the storage.
  UString GetDisplayName() const override;

protected:
  // Hooks of the list operations, empty here; the Before hooks run before the
  // array changes, the After hooks after, inside the journaled frame.
  virtual void AfterClear() {}
  virtual void AfterDelete(std::int32_t /*Index*/) {}
  virtual void AfterExtract(std::int32_t /*Index*/) {}
  virtual void AfterInsert(std::int32_t /*Index*/) {}
  virtual void AfterMove(std::int32_t /*NewIndex*/) {}

public:
  // Play-back hooks, empty here.
  virtual void AfterListPlayback(TTesselDataOperationKind /*Kind*/, TTesselDataObject* /*AnItem*/) {
  }

protected:
  virtual void BeforeClear() {}
  virtual void BeforeDelete(std::int32_t /*Index*/) {}
  virtual void BeforeExtract(std::int32_t /*Index*/) {}
  virtual void BeforeInsert(std::int32_t /*Index*/, TTesselDataObject* /*AnItem*/) {}
  virtual void BeforeMove(std::int32_t /*CurIndex*/) {}

public:
  virtual void BeforeListPlayback(TTesselDataOperationKind /*Kind*/,
                                  TTesselDataObject* /*AnItem*/) {}

protected:
  // The inherited display name ("%s (ID: %s)").
  virtual UString GetListDisplayName() const;

  // The inherited tear-down, then the owned items are freed.
  void BeforeDestruction() override;

private:
  // Runs the journaling call and then the body under the change log's lock;
  // a failing body takes back only the entry this call appended (and the
  // version it raised).
  template <class FJournal, class FBody> void Journaled(FJournal&& AJournal, FBody&& ABody);
  // Raises unless an owning list may take AnItem (see Add).
  void CheckTakeable(const TTesselDataObject* AnItem) const;
  // Accepts an item for an owning list: owner, out of custody.
  void TakeOver(TTesselDataObject* AnItem);
  // After a failed Add/Insert: frees an accepted item that did not get in.
  void DropTaken(TTesselDataObject* AnItem) noexcept;
  // An extracted item of an owning list goes to the storage's custody.
  void HandOver(TTesselDataObject* AnItem);
  void FreeItems() noexcept;
  void QuickSort(const TTesselDataCompare& Compare, std::int32_t L, std::int32_t R);
  // An owning list marks what its array took and clears the mark of what left it.
  void NoteHeld(TTesselDataObject* AnItem) noexcept;
  void NoteGone(TTesselDataObject* AnItem) noexcept;
  // InternalAdd's test: an item of AnItem's ID in the array (by Equals).
  bool HoldsItemOfID(const TTesselDataObject* AnItem);
  // Membership changed other than by InternalAdd: the fill's index is stale.
  void DropFillIndex() noexcept { FFillIDs.reset(); }

  TTesselArrayList FItems{false};
  bool FItemOwner = false;
  bool FItemsAreIndependent = true;
  // An owning list whose array may hold objects that do not carry its mark
  // (entries put by SetItem, items another owning list took as well) answers
  // HoldsItem by a scan until it is emptied.
  bool FHoldsUnmarked = false;
  std::int32_t FFillDepth = 0;
  // The IDs of the held items while a fill is open; nil until built.
  std::unique_ptr<TTesselGuidTable<const TTesselDataObject*>> FFillIDs;
  // The storage in which the list waits for its registration during a load
  // (see TTesselDataStorage::BeginListRegistrationDeferral), or nil, and its
  // place in that storage's list of waiting lists.
  friend class TTesselDataStorage;
  TTesselDataStorage* FWaitingIn = nullptr;
  std::uint32_t FWaitingSlot = 0;
};

// --- Data class registry ------------------------------------------------------------------

class TTesselDataClassRegistryEntry : public TTesselObject {
  VELORA_CLASS(TTesselDataClassRegistryEntry, TTesselObject)
public:
  explicit TTesselDataClassRegistryEntry(const TTesselDataClass& ADataClass)
      : FDataClass(&ADataClass) {}
  const TTesselDataClass& DataClass() const noexcept { return *FDataClass; }

private:
  const TTesselDataClass* FDataClass;
};

// The process-wide map from public class name to data class. Filled during
// start-up before other threads run, then only read; no lock.
//
// Several classes may share one public name (files written by the peers store
// two key classes under one name). The first class registered under a name
// keeps it for every look-up by the name alone; the others are kept beside it,
// so that a reader that knows what class the place it fills expects (a list's
// item class, a reference's declared class) can create that one.
class TTesselDataClassRegistry : public TTesselSingleton<TTesselDataClassRegistry> {
public:
  TTesselDataClassRegistry() : TTesselSingleton(u"TTesselDataClassRegistry") {}

  // Under the class's public class name; a name already present keeps its
  // class, and a further class of that name is kept for GetClass(name, class).
  void AddClass(const TTesselDataClass& ADataClass);
  template <class T> void AddClass() { AddClass(T::StaticDataClass()); }
  // Removes the entry under the class's public class name.
  void RemoveClass(const TTesselDataClass& ADataClass);
  bool ContainsClass(const TTesselDataClass& ADataClass) const;
  // Exact (case-sensitive) match; nil when absent.
  const TTesselDataClass* GetClass(UStringView AClassName) const;
  // The class of that name for a place that expects AExpected: the first
  // registered one when it derives from AExpected, else the first further
  // class of the name that does, else the first registered one all the same
  // (the caller's class check then refuses it). Nil when the name is absent.
  const TTesselDataClass* GetClass(UStringView AClassName, const TTesselDataClass& AExpected) const;
  std::size_t Count() const noexcept { return FClassMap.size(); }
  // Changes with every registration or removal that changes what a look-up
  // finds: readers keep the class they found last while it stays the same.
  std::uint64_t Generation() const noexcept { return FGeneration; }

private:
  std::uint64_t FGeneration = 0;
  // The further classes of names already taken, in registration order.
  std::vector<const TTesselDataClass*> FSharedNames;
  struct THash {
    using is_transparent = void;
    std::size_t operator()(UStringView AName) const noexcept;
  };
  std::unordered_map<UString, std::unique_ptr<TTesselDataClassRegistryEntry>, THash,
                     std::equal_to<>>
      FClassMap;
};

inline TTesselDataClassRegistry& DataClassRegistry() {
  return TTesselDataClassRegistry::Instance();
}

// A new instance of AClass through the framework constructor.
inline TTesselDataPtr<TTesselDataAbstractObject> CreateInstance(const TTesselDataClass& AClass,
                                                                TTesselDataAbstractObject* AnOwner,
                                                                const TGUID& AnID) {
  return AClass.Create(AnOwner, AnID);
}

// --- Property protocol ----------------------------------------------------------------------

// The abstract property writer. Tags name properties; the default overloads
// let a form leave out a value equal to its default (the XML form does, the
// binary form does not).
class TTesselDataObjectWriter {
public:
  TTesselDataObjectWriter(TTesselDataStorage* AStorage, bool DoRecursive)
      : FRecursive(DoRecursive), FStorage(AStorage) {}
  TTesselDataObjectWriter(const TTesselDataObjectWriter&) = delete;
  TTesselDataObjectWriter& operator=(const TTesselDataObjectWriter&) = delete;
  virtual ~TTesselDataObjectWriter() = default;

  bool Recursive() const noexcept { return FRecursive; }
  TTesselDataStorage* Storage() const noexcept { return FStorage; }

  virtual void WriteBoolean(UStringView TagName, bool Value) = 0;
  virtual void WriteBoolean(UStringView TagName, bool Value, bool DefaultValue) = 0;
  virtual void WriteByte(UStringView TagName, std::uint8_t Value) = 0;
  virtual void WriteByte(UStringView TagName, std::uint8_t Value, std::uint8_t DefaultValue) = 0;
  virtual void WriteComp(UStringView TagName, std::int64_t Value) = 0;
  virtual void WriteComp(UStringView TagName, std::int64_t Value, std::int64_t DefaultValue) = 0;
  virtual void WriteCurrency(UStringView TagName, TCurrency Value) = 0;
  virtual void WriteCurrency(UStringView TagName, TCurrency Value, TCurrency DefaultValue) = 0;
  virtual void WriteDateTime(UStringView TagName, TDateTime Value) = 0;
  virtual void WriteDateTime(UStringView TagName, TDateTime Value, TDateTime DefaultValue) = 0;
  virtual void WriteDate(UStringView TagName, TDateTime Value) = 0;
  virtual void WriteDate(UStringView TagName, TDateTime Value, TDateTime DefaultValue) = 0;
  // The list's own properties and its items: whole when the list owns them,
  // as references otherwise.
  virtual void WriteDataList(UStringView TagName, const TTesselDataList& AList) = 0;
  // An owned object whole: public class name, ID, its WriteProperties.
  virtual void WriteDataObject(UStringView TagName, const TTesselDataObject* AnObject) = 0;
  // Public class name and ID only.
  virtual void WriteDataObjectRef(UStringView TagName, const TTesselDataObject* AnObject) = 0;
  virtual void WriteDouble(UStringView TagName, double Value) = 0;
  virtual void WriteDouble(UStringView TagName, double Value, double DefaultValue) = 0;
  virtual void WriteExtended(UStringView TagName, long double Value) = 0;
  virtual void WriteExtended(UStringView TagName, long double Value, long double DefaultValue) = 0;
  virtual void WriteGuid(UStringView TagName, const TGUID& Value) = 0;
  virtual void WriteGuid(UStringView TagName, const TGUID& Value, const TGUID& DefaultValue) = 0;
  virtual void WriteInt64(UStringView TagName, std::int64_t Value) = 0;
  virtual void WriteInt64(UStringView TagName, std::int64_t Value, std::int64_t DefaultValue) = 0;
  virtual void WriteIntegerArray(UStringView TagName, const TTesselIntegerArray& AnArray) = 0;
  virtual void WriteLongInt(UStringView TagName, std::int32_t Value) = 0;
  virtual void WriteLongInt(UStringView TagName, std::int32_t Value, std::int32_t DefaultValue) = 0;
  virtual void WriteLongWord(UStringView TagName, std::uint32_t Value) = 0;
  virtual void WriteLongWord(UStringView TagName, std::uint32_t Value,
                             std::uint32_t DefaultValue) = 0;
  virtual void WriteShortInt(UStringView TagName, std::int8_t Value) = 0;
  virtual void WriteShortInt(UStringView TagName, std::int8_t Value, std::int8_t DefaultValue) = 0;
  virtual void WriteLongWordMatrix(UStringView TagName, const TTesselLongWordMatrix& AMatrix) = 0;
  virtual void WriteSingle(UStringView TagName, float Value) = 0;
  virtual void WriteSingle(UStringView TagName, float Value, float DefaultValue) = 0;
  virtual void WriteSmallInt(UStringView TagName, std::int16_t Value) = 0;
  virtual void WriteSmallInt(UStringView TagName, std::int16_t Value,
                             std::int16_t DefaultValue) = 0;
  virtual void WriteString(UStringView TagName, UStringView Value) = 0;
  virtual void WriteString(UStringView TagName, UStringView Value, UStringView DefaultValue) = 0;
  virtual void WriteStringArray(UStringView TagName, const TStrings& AnArray) = 0;
  virtual void WriteTime(UStringView TagName, TDateTime Value) = 0;
  virtual void WriteTime(UStringView TagName, TDateTime Value, TDateTime DefaultValue) = 0;
  virtual void WriteTimeSpan(UStringView TagName, TTesselTimeSpan Value) = 0;
  virtual void WriteTimeSpan(UStringView TagName, TTesselTimeSpan Value,
                             TTesselTimeSpan DefaultValue) = 0;
  virtual void WriteWord(UStringView TagName, std::uint16_t Value) = 0;
  virtual void WriteWord(UStringView TagName, std::uint16_t Value, std::uint16_t DefaultValue) = 0;
  virtual void WriteVclBrush(UStringView TagName, const TBrush& ABrush) = 0;
  virtual void WriteVclColor(UStringView TagName, TColor Value) = 0;
  virtual void WriteVclColor(UStringView TagName, TColor Value, TColor DefaultValue) = 0;
  virtual void WriteVclFont(UStringView TagName, const TFont& AFont) = 0;
  // Nil writes an empty picture.
  virtual void WriteVclGraphic(UStringView TagName, const TGraphic* AGraphic) = 0;
  virtual void WriteVclPen(UStringView TagName, const TPen& APen) = 0;

private:
  bool FRecursive;
  TTesselDataStorage* FStorage;
};

// A recursive writer that sees only the structure of what it is given: lists,
// owned objects and references reach the subclass, every plain value is
// dropped. Walks over the object graph use it.
class TTesselDataStructureWriter : public TTesselDataObjectWriter {
public:
  explicit TTesselDataStructureWriter(TTesselDataStorage* AStorage)
      : TTesselDataObjectWriter(AStorage, true) {}

  void WriteBoolean(UStringView, bool) override {}
  void WriteBoolean(UStringView, bool, bool) override {}
  void WriteByte(UStringView, std::uint8_t) override {}
  void WriteByte(UStringView, std::uint8_t, std::uint8_t) override {}
  void WriteComp(UStringView, std::int64_t) override {}
  void WriteComp(UStringView, std::int64_t, std::int64_t) override {}
  void WriteCurrency(UStringView, TCurrency) override {}
  void WriteCurrency(UStringView, TCurrency, TCurrency) override {}
  void WriteDateTime(UStringView, TDateTime) override {}
  void WriteDateTime(UStringView, TDateTime, TDateTime) override {}
  void WriteDate(UStringView, TDateTime) override {}
  void WriteDate(UStringView, TDateTime, TDateTime) override {}
  void WriteDouble(UStringView, double) override {}
  void WriteDouble(UStringView, double, double) override {}
  void WriteExtended(UStringView, long double) override {}
  void WriteExtended(UStringView, long double, long double) override {}
  void WriteGuid(UStringView, const TGUID&) override {}
  void WriteGuid(UStringView, const TGUID&, const TGUID&) override {}
  void WriteInt64(UStringView, std::int64_t) override {}
  void WriteInt64(UStringView, std::int64_t, std::int64_t) override {}
  void WriteIntegerArray(UStringView, const TTesselIntegerArray&) override {}
  void WriteLongInt(UStringView, std::int32_t) override {}
  void WriteLongInt(UStringView, std::int32_t, std::int32_t) override {}
  void WriteLongWord(UStringView, std::uint32_t) override {}
  void WriteLongWord(UStringView, std::uint32_t, std::uint32_t) override {}
  void WriteShortInt(UStringView, std::int8_t) override {}
  void WriteShortInt(UStringView, std::int8_t, std::int8_t) override {}
  void WriteLongWordMatrix(UStringView, const TTesselLongWordMatrix&) override {}
  void WriteSingle(UStringView, float) override {}
  void WriteSingle(UStringView, float, float) override {}
  void WriteSmallInt(UStringView, std::int16_t) override {}
  void WriteSmallInt(UStringView, std::int16_t, std::int16_t) override {}
  void WriteString(UStringView, UStringView) override {}
  void WriteString(UStringView, UStringView, UStringView) override {}
  void WriteStringArray(UStringView, const TStrings&) override {}
  void WriteTime(UStringView, TDateTime) override {}
  void WriteTime(UStringView, TDateTime, TDateTime) override {}
  void WriteTimeSpan(UStringView, TTesselTimeSpan) override {}
  void WriteTimeSpan(UStringView, TTesselTimeSpan, TTesselTimeSpan) override {}
  void WriteWord(UStringView, std::uint16_t) override {}
  void WriteWord(UStringView, std::uint16_t, std::uint16_t) override {}
  void WriteVclBrush(UStringView, const TBrush&) override {}
  void WriteVclColor(UStringView, TColor) override {}
  void WriteVclColor(UStringView, TColor, TColor) override {}
  void WriteVclFont(UStringView, const TFont&) override {}
  void WriteVclGraphic(UStringView, const TGraphic*) override {}
  void WriteVclPen(UStringView, const TPen&) override {}
};

// The abstract property reader: the same operations, returning the values.
// The default overloads return the default for a value missing from the form.
//
// Objects read from a form are resolved against the reader's storage (see
// ResolveObject and ResolveReference, which every form shares):
//   - ReadDataObject returns the object to keep, owned by the caller: the one
//     registered under the stored ID (a placeholder in the storage's custody,
//     or the given object itself) or a new instance of the stored class with
//     that ID and the storage as owner; the given object is freed unless it is
//     the result. An ID registered for an object owned elsewhere, for a list,
//     or for an object of another class raises ETesselDataObjectReaderError
//     (an object registered under the stored name is taken when its class
//     suits the place: classes may share a name).
//   - ReadDataObjectRef returns a non-owning pointer: the registered object,
//     else a new placeholder that the storage keeps in its custody until a
//     whole read of the same ID takes it (it is freed with the storage).
class TTesselDataObjectReader {
public:
  TTesselDataObjectReader(TTesselDataStorage* AStorage, bool DoRecursive)
      : FRecursive(DoRecursive), FStorage(AStorage) {}
  TTesselDataObjectReader(const TTesselDataObjectReader&) = delete;
  TTesselDataObjectReader& operator=(const TTesselDataObjectReader&) = delete;
  virtual ~TTesselDataObjectReader() = default;

  TTesselDataObjectReaderMode Mode() const noexcept { return FMode; }
  void SetMode(TTesselDataObjectReaderMode AValue) noexcept { FMode = AValue; }
  bool Recursive() const noexcept { return FRecursive; }
  TTesselDataStorage* Storage() const noexcept { return FStorage; }

  virtual bool ReadBoolean(UStringView TagName) = 0;
  virtual bool ReadBoolean(UStringView TagName, bool DefaultValue) = 0;
  virtual std::uint8_t ReadByte(UStringView TagName) = 0;
  virtual std::uint8_t ReadByte(UStringView TagName, std::uint8_t DefaultValue) = 0;
  virtual std::int64_t ReadComp(UStringView TagName) = 0;
  virtual std::int64_t ReadComp(UStringView TagName, std::int64_t DefaultValue) = 0;
  virtual TCurrency ReadCurrency(UStringView TagName) = 0;
  virtual TCurrency ReadCurrency(UStringView TagName, TCurrency DefaultValue) = 0;
  // Fills the given list and returns it.
  virtual TTesselDataList& ReadDataList(UStringView TagName, TTesselDataList& AList) = 0;
  // The object to keep (see above); AExpected is the class the caller needs.
  virtual TTesselDataPtr<TTesselDataObject>
  ReadDataObject(UStringView TagName, TTesselDataPtr<TTesselDataObject> AnObject,
                 const TTesselDataClass& AExpected) = 0;
  // The referenced object or nil (see above).
  virtual TTesselDataObject* ReadDataObjectRef(UStringView TagName,
                                               const TTesselDataClass& AExpected) = 0;
  virtual TDateTime ReadDate(UStringView TagName) = 0;
  virtual TDateTime ReadDate(UStringView TagName, TDateTime DefaultValue) = 0;
  virtual TDateTime ReadDateTime(UStringView TagName) = 0;
  virtual TDateTime ReadDateTime(UStringView TagName, TDateTime DefaultValue) = 0;
  virtual double ReadDouble(UStringView TagName) = 0;
  virtual double ReadDouble(UStringView TagName, double DefaultValue) = 0;
  virtual long double ReadExtended(UStringView TagName) = 0;
  virtual long double ReadExtended(UStringView TagName, long double DefaultValue) = 0;
  virtual TGUID ReadGuid(UStringView TagName) = 0;
  virtual TGUID ReadGuid(UStringView TagName, const TGUID& DefaultValue) = 0;
  virtual std::int64_t ReadInt64(UStringView TagName) = 0;
  virtual std::int64_t ReadInt64(UStringView TagName, std::int64_t DefaultValue) = 0;
  virtual TTesselIntegerArray& ReadIntegerArray(UStringView TagName,
                                                TTesselIntegerArray& AnArray) = 0;
  virtual std::int32_t ReadLongInt(UStringView TagName) = 0;
  virtual std::int32_t ReadLongInt(UStringView TagName, std::int32_t DefaultValue) = 0;
  virtual std::uint32_t ReadLongWord(UStringView TagName) = 0;
  virtual std::uint32_t ReadLongWord(UStringView TagName, std::uint32_t DefaultValue) = 0;
  virtual std::int8_t ReadShortInt(UStringView TagName) = 0;
  virtual std::int8_t ReadShortInt(UStringView TagName, std::int8_t DefaultValue) = 0;
  virtual TTesselLongWordMatrix& ReadLongWordMatrix(UStringView TagName,
                                                    TTesselLongWordMatrix& AMatrix) = 0;
  virtual float ReadSingle(UStringView TagName) = 0;
  virtual float ReadSingle(UStringView TagName, float DefaultValue) = 0;
  virtual std::int16_t ReadSmallInt(UStringView TagName) = 0;
  virtual std::int16_t ReadSmallInt(UStringView TagName, std::int16_t DefaultValue) = 0;
  virtual UString ReadString(UStringView TagName) = 0;
  virtual UString ReadString(UStringView TagName, UStringView DefaultValue) = 0;
  virtual TStrings& ReadStringArray(UStringView TagName, TStrings& AnArray) = 0;
  virtual TDateTime ReadTime(UStringView TagName) = 0;
  virtual TDateTime ReadTime(UStringView TagName, TDateTime DefaultValue) = 0;
  virtual TTesselTimeSpan ReadTimeSpan(UStringView TagName) = 0;
  virtual TTesselTimeSpan ReadTimeSpan(UStringView TagName, TTesselTimeSpan DefaultValue) = 0;
  virtual std::uint16_t ReadWord(UStringView TagName) = 0;
  virtual std::uint16_t ReadWord(UStringView TagName, std::uint16_t DefaultValue) = 0;
  // The value to keep; ABrush when the form has none.
  virtual TBrush ReadVclBrush(UStringView TagName, const TBrush& ABrush) = 0;
  virtual TColor ReadVclColor(UStringView TagName) = 0;
  virtual TColor ReadVclColor(UStringView TagName, TColor DefaultValue) = 0;
  virtual TFont ReadVclFont(UStringView TagName, const TFont& AFont) = 0;
  // The picture to keep: a new one of AGraphicClass, nil for an empty one, or
  // AGraphic when the form has none.
  virtual std::unique_ptr<TGraphic> ReadVclGraphic(UStringView TagName,
                                                   const TGraphicClass& AGraphicClass,
                                                   std::unique_ptr<TGraphic> AGraphic) = 0;
  virtual TPen ReadVclPen(UStringView TagName, const TPen& APen) = 0;

  // Typed conveniences.
  template <class T>
  TTesselDataPtr<T> ReadDataObject(UStringView TagName, TTesselDataPtr<T> AnObject) {
    TTesselDataPtr<TTesselDataObject> Result = ReadDataObject(
        TagName, TTesselDataPtr<TTesselDataObject>(AnObject.release()), T::StaticDataClass());
    return TTesselDataPtr<T>(static_cast<T*>(Result.release()));
  }
  template <class T> T* ReadDataObjectRef(UStringView TagName) {
    return static_cast<T*>(ReadDataObjectRef(TagName, T::StaticDataClass()));
  }
  // After a failed read into an object field: the field's former object when
  // the read left it in the storage's custody (so the field keeps an object).
  TTesselDataPtr<TTesselDataObject> Reclaim(TTesselDataObject* AFormer) noexcept;

protected:
  // The data class registered under AClassName; raises "Kein Klassenname
  // gefunden." for an empty name and "Klasse "%s" wurde nicht registriert."
  // for an unknown one.
  static const TTesselDataClass& RequireClass(UStringView AClassName);
  // The same for a place that expects AExpected: of several classes sharing
  // the name, the one the place takes (TTesselDataClassRegistry::GetClass).
  static const TTesselDataClass& RequireClass(UStringView AClassName,
                                              const TTesselDataClass& AExpected);
  // AClass, a registered class read from a form, when it derives from
  // AExpected; else the class of its public name that the place takes.
  static const TTesselDataClass& ClassForPlace(const TTesselDataClass& AClass,
                                               const TTesselDataClass& AExpected);
  // The object a whole read of AnID of class AClass fills, owned by the
  // caller. AnObject is the caller's current object: moved into the result
  // when it is the one, else left to the caller, who frees it only once the
  // result has been read (a failed read must not leave the caller's field
  // without an object). On failure AnObject goes to the storage's custody. A
  // taken placeholder leaves the custody.
  TTesselDataPtr<TTesselDataObject> ResolveObject(const TTesselDataClass& AClass, const TGUID& AnID,
                                                  TTesselDataPtr<TTesselDataObject>& AnObject,
                                                  const TTesselDataClass& AExpected);
  // ResolveObject's work.
  TTesselDataPtr<TTesselDataObject> TakeObject(const TTesselDataClass& AClass, const TGUID& AnID,
                                               TTesselDataPtr<TTesselDataObject>& AnObject,
                                               const TTesselDataClass& AExpected);
  // Called when a whole read has filled AResult for a place that held
  // AFormer before (nil, the result itself, or another object, still alive);
  // raising refuses the result, and both go to the storage's custody.
  virtual void CheckTakenObject(const TTesselDataObject& /*AResult*/,
                                const TTesselDataObject* /*AFormer*/) {}
  // The object registered under AnID in the reader's storage, or nil.
  TTesselDataAbstractObject* FindObject(const TGUID& AnID) const;
  // FindObject with the data class of the object found (from the registry).
  TTesselDataAbstractObject* FindObject(const TGUID& AnID, const TTesselDataClass*& AClass) const;
  // Raises unless AnObject is a data object of AClass or a class derived from it.
  static TTesselDataObject* CheckClass(TTesselDataAbstractObject* AnObject, const TGUID& AnID,
                                       const TTesselDataClass& AClass);
  // The same by the object's data class, AFoundClass, without reaching the object.
  static TTesselDataObject* CheckClass(TTesselDataAbstractObject* AnObject,
                                       const TTesselDataClass& AFoundClass, const TGUID& AnID,
                                       const TTesselDataClass& AClass);
  // The registered object of AnID, else a new placeholder in the storage's custody.
  TTesselDataObject* ResolveReference(const TTesselDataClass& AClass, const TGUID& AnID,
                                      const TTesselDataClass& AExpected);
  // An object a failed read leaves behind: back into the storage's custody
  // (or freed without a storage), so nothing that refers to it dangles.
  void Abandon(TTesselDataPtr<TTesselDataObject> AnObject) noexcept;
  // Gives AList the stored ID (re-keyed in the registry); an ID registered
  // for another object raises ETesselDataObjectReaderError.
  void TakeListID(TTesselDataList& AList, const TGUID& AnID);
  // Parts kept as copies (TTesselDataAbstractObject::ReleasePart). The part
  // AFound's holder hands over to a whole read of its ID elsewhere, its owner
  // the storage until the place takes it; nil when the holder keeps it.
  TTesselDataPtr<TTesselDataObject> TakeReleasedPart(TTesselDataObject& AFound);
  // For a place whose holder keeps its object AnObject as a copy: the object
  // that carries AnID elsewhere in the document (owned there, of a class that
  // suits) and so takes the read; nil in every other case, which the common
  // resolution handles.
  TTesselDataObject* SharedForCopy(const TTesselDataClass& AClass, const TGUID& AnID,
                                   const TTesselDataObject* AnObject,
                                   const TTesselDataClass& AExpected) const;
  // AShared (from SharedForCopy) reads its properties, and the place gets a
  // copy of it (CopyOutsideRegistry); AnObject is freed then. On failure
  // AnObject goes to the storage's custody, and AShared stays where it is.
  TTesselDataPtr<TTesselDataObject> FillAndCopy(TTesselDataObject& AShared,
                                                TTesselDataPtr<TTesselDataObject>& AnObject);

private:
  TTesselDataObjectReaderMode FMode = TTesselDataObjectReaderMode::dormSubstitute;
  bool FRecursive;
  TTesselDataStorage* FStorage;
};

// --- One property definition for reading and writing ---------------------------------------

// The tag of a property as DefineDataProperties names it. From a literal its
// length is taken at compile time: every read and write names its tag, and the
// binary form does not even look at it.
class TTesselDataTag {
public:
  template <std::size_t N>
  consteval TTesselDataTag(const char16_t (&ALiteral)[N]) noexcept : FName(ALiteral, N - 1) {}
  TTesselDataTag(UStringView AName) noexcept : FName(AName) {}
  TTesselDataTag(const UString& AName) noexcept : FName(AName) {}
  operator UStringView() const noexcept { return FName; }

private:
  UStringView FName;
};

// What DefineDataProperties sees: on a writer every call writes the field, on
// a reader it reads the field (assigning it directly, without setters or
// Change). The names follow the protocol operations.
class TTesselDataProperties {
public:
  explicit TTesselDataProperties(TTesselDataObjectWriter& AWriter) : FWriter(&AWriter) {}
  explicit TTesselDataProperties(TTesselDataObjectReader& AReader) : FReader(&AReader) {}
  TTesselDataProperties(const TTesselDataProperties&) = delete;
  TTesselDataProperties& operator=(const TTesselDataProperties&) = delete;

  bool IsReading() const noexcept { return FReader != nullptr; }
  // Nil on the other side.
  TTesselDataObjectReader* Reader() const noexcept { return FReader; }
  TTesselDataObjectWriter* Writer() const noexcept { return FWriter; }

#define VELORA_DATA_PROPERTY_(AKind, AType)                                                        \
  void AKind(TTesselDataTag TagName, AType& AField) {                                              \
    if (FReader != nullptr) {                                                                      \
      AField = FReader->Read##AKind(TagName);                                                      \
    } else {                                                                                       \
      FWriter->Write##AKind(TagName, AField);                                                      \
    }                                                                                              \
  }                                                                                                \
  void AKind(TTesselDataTag TagName, AType& AField, const AType& DefaultValue) {                   \
    if (FReader != nullptr) {                                                                      \
      AField = FReader->Read##AKind(TagName, DefaultValue);                                        \
    } else {                                                                                       \
      FWriter->Write##AKind(TagName, AField, DefaultValue);                                        \
    }                                                                                              \
  }
  VELORA_DATA_PROPERTY_(Boolean, bool)
  VELORA_DATA_PROPERTY_(Byte, std::uint8_t)
  VELORA_DATA_PROPERTY_(Comp, std::int64_t)
  VELORA_DATA_PROPERTY_(Currency, TCurrency)
  VELORA_DATA_PROPERTY_(DateTime, TDateTime)
  VELORA_DATA_PROPERTY_(Date, TDateTime)
  VELORA_DATA_PROPERTY_(Double, double)
  VELORA_DATA_PROPERTY_(Extended, long double)
  VELORA_DATA_PROPERTY_(Guid, TGUID)
  VELORA_DATA_PROPERTY_(Int64, std::int64_t)
  VELORA_DATA_PROPERTY_(LongInt, std::int32_t)
  VELORA_DATA_PROPERTY_(LongWord, std::uint32_t)
  VELORA_DATA_PROPERTY_(ShortInt, std::int8_t)
  VELORA_DATA_PROPERTY_(Single, float)
  VELORA_DATA_PROPERTY_(SmallInt, std::int16_t)
  VELORA_DATA_PROPERTY_(Time, TDateTime)
  VELORA_DATA_PROPERTY_(TimeSpan, TTesselTimeSpan)
  VELORA_DATA_PROPERTY_(Word, std::uint16_t)
  VELORA_DATA_PROPERTY_(VclColor, TColor)
#undef VELORA_DATA_PROPERTY_

  void String(TTesselDataTag TagName, UString& AField) {
    if (FReader != nullptr) {
      AField = FReader->ReadString(TagName);
    } else {
      FWriter->WriteString(TagName, AField);
    }
  }
  void String(TTesselDataTag TagName, UString& AField, UStringView DefaultValue) {
    if (FReader != nullptr) {
      AField = FReader->ReadString(TagName, DefaultValue);
    } else {
      FWriter->WriteString(TagName, AField, DefaultValue);
    }
  }
  void DataList(TTesselDataTag TagName, TTesselDataList& AList);
  template <class T> void DataObject(TTesselDataTag TagName, TTesselDataPtr<T>& AField) {
    if (FReader != nullptr) {
      T* const Former = AField.get();
      TTesselDataAbstractObject* const FormerOwner = Former != nullptr ? Former->Owner() : nullptr;
      try {
        AField = FReader->ReadDataObject<T>(TagName, std::move(AField));
      } catch (...) {
        if (AField == nullptr) {
          AField.reset(static_cast<T*>(FReader->Reclaim(Former).release()));
          if (AField != nullptr) {
            AField->SetOwner(FormerOwner);
          }
        }
        throw;
      }
    } else {
      FWriter->WriteDataObject(TagName, AField.get());
    }
  }
  template <class T> void DataObjectRef(TTesselDataTag TagName, T*& AField) {
    if (FReader != nullptr) {
      AField = FReader->ReadDataObjectRef<T>(TagName);
    } else {
      FWriter->WriteDataObjectRef(TagName, AField);
    }
  }
  void IntegerArray(TTesselDataTag TagName, TTesselIntegerArray& AnArray);
  void StringArray(TTesselDataTag TagName, TStrings& AnArray);
  void LongWordMatrix(TTesselDataTag TagName, TTesselLongWordMatrix& AMatrix);
  void VclBrush(TTesselDataTag TagName, TBrush& ABrush);
  void VclFont(TTesselDataTag TagName, TFont& AFont);
  void VclPen(TTesselDataTag TagName, TPen& APen);
  void VclGraphic(TTesselDataTag TagName, const TGraphicClass& AGraphicClass,
                  std::unique_ptr<TGraphic>& AGraphic);

private:
  TTesselDataObjectWriter* FWriter = nullptr;
  TTesselDataObjectReader* FReader = nullptr;
};

// --- Factory templates ------------------------------------------------------------------------

template <class T, class... TArgs> TTesselDataPtr<T> TTesselDataFactory::Create(TArgs&&... AArgs) {
  static_assert(std::is_base_of_v<TTesselDataAbstractObject, T>);
  T* Object = new T(std::forward<TArgs>(AArgs)...);
  SetUp(Object);
  return TTesselDataPtr<T>(Object);
}

// A copy of AnObject's whole tree that keeps every identity in it (its own,
// its lists' and those of its parts and items) and is registered nowhere:
// written in the binary form and read back without a storage. It has no
// owner; the caller gives it one. An object with references in its tree
// cannot be copied so (a reference needs a storage): ETesselDataObjectReaderError.
// (Defined with the binary form, TesselDataBinary.cpp.)
TTesselDataPtr<TTesselDataObject> CopyOutsideRegistry(const TTesselDataObject& AnObject);

// Start-up of the unit: registers the framework's data classes with the data
// class registry.
void RegisterTesselDataObjectsClasses();

} // namespace velora
