#include "foundation/TesselMaps.h"

#include "AllocationTestSupport.h"
#include "foundation/TesselClassReg.h"
#include "foundation/TesselIO.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velora {
namespace mapstest {

// An integer key box that counts its live instances; equal to any
// TTesselLongInt of the same value, hashed by the value.
class TKey : public TTesselLongInt {
  VELORA_CLASS(TKey, TTesselLongInt)
public:
  static inline int Live = 0;
  TKey() { ++Live; }
  explicit TKey(std::int32_t AValue) : TTesselLongInt(AValue) { ++Live; }
  ~TKey() override { --Live; }
};

// A persistent item that counts its live instances.
class TMapItem : public TTesselPersistent {
  VELORA_CLASS(TMapItem, TTesselPersistent)
public:
  static inline int Live = 0;
  TMapItem() { ++Live; }
  explicit TMapItem(UString AName) : FName(std::move(AName)) { ++Live; }
  ~TMapItem() override { --Live; }
  const UString& GetName() const { return FName; }
  void SetName(const UString& A) { FName = A; }
  bool Equals(const TTesselObject* AnObject) const override {
    return AnObject != nullptr && AnObject->Is<TMapItem>() &&
           static_cast<const TMapItem*>(AnObject)->FName == FName;
  }
  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    AList.Add(u"Name", &TMapItem::GetName, &TMapItem::SetName);
  }

private:
  UString FName;
};

// Equal to nothing, not even itself: only IgnoreEquals finds it again.
class TStranger : public TTesselObject {
  VELORA_CLASS(TStranger, TTesselObject)
public:
  bool Equals(const TTesselObject*) const override { return false; }
  std::int32_t GetHashCode() const override { return 3; }
};

VELORA_IMPLEMENT_CLASS(TKey, TTesselLongInt)
VELORA_IMPLEMENT_CLASS(TMapItem, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TStranger, TTesselObject)

template <class E, class F> void ExpectError(F AAction, std::u16string_view AMessage) {
  try {
    AAction();
    ADD_FAILURE() << "no exception";
  } catch (const E& Error) {
    EXPECT_EQ(Error.Message(), AMessage);
  }
}

// The integer keys in iteration order.
std::vector<std::int32_t> KeyOrder(TTesselAbstractMap& AMap) {
  std::vector<std::int32_t> Keys;
  const auto It = AMap.CreateIterator();
  while (It->HasNext()) {
    std::int32_t Key = -999;
    TTesselObject* Item = nullptr;
    It->Next(Key, Item);
    Keys.push_back(Key);
  }
  return Keys;
}

std::vector<std::int32_t> ItemOrder(TTesselHashSet& ASet) {
  std::vector<std::int32_t> Values;
  const auto It = ASet.CreateIterator();
  while (It->HasNext()) {
    Values.push_back(static_cast<TTesselLongInt*>(It->Next())->GetValue());
  }
  return Values;
}

std::vector<std::uint8_t> Bytes(const TTesselMemoryStream& AStream) {
  return std::vector<std::uint8_t>(AStream.Memory(), AStream.Memory() + AStream.GetSize());
}

// A String as written: count, then the UTF-16 code units.
std::string StrHex(std::u16string_view AText) {
  std::vector<std::uint8_t> B;
  const auto N = static_cast<std::uint32_t>(AText.size());
  for (int I = 0; I < 4; ++I) {
    B.push_back(static_cast<std::uint8_t>(N >> (8 * I)));
  }
  for (const char16_t C : AText) {
    B.push_back(static_cast<std::uint8_t>(C));
    B.push_back(static_cast<std::uint8_t>(C >> 8));
  }
  return ToHex(B);
}

std::string DoubleHex(double AValue) {
  std::uint8_t B[8];
  std::memcpy(B, &AValue, 8);
  return ToHex(B, 8);
}

class Maps : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTesselTypesClasses();
    RegisterTesselListsClasses();
    RegisterTesselMapsClasses();
    ClassRegistry().AddClass(TMapItem::StaticClass());
    ClassRegistry().AddClass(TKey::StaticClass());
    TKey::Live = 0;
    TMapItem::Live = 0;
  }
  // Every test ends with every key and item freed exactly once.
  void TearDown() override {
    EXPECT_EQ(TKey::Live, 0);
    EXPECT_EQ(TMapItem::Live, 0);
  }

  // The properties-only form of an object.
  static std::vector<std::uint8_t> Saved(const TTesselPersistent& AnObject) {
    TTesselMemoryStream Stream;
    AnObject.SaveToStream(Stream);
    return Bytes(Stream);
  }
  static void Load(TTesselPersistent& AnObject, const std::vector<std::uint8_t>& AData) {
    TTesselBufferStream Stream(const_cast<std::uint8_t*>(AData.data()),
                               static_cast<std::int64_t>(AData.size()));
    AnObject.LoadFromStream(Stream);
  }
};

// --- Table rules -------------------------------------------------------------------------------

TEST_F(Maps, CapacityThresholdAndDoubling) {
  TTesselHashMap Map;
  EXPECT_EQ(Map.Capacity(), 16);
  EXPECT_EQ(Map.Threshold(), 12);
  for (int K = 1; K <= 11; ++K) {
    Map.Put(K, nullptr);
  }
  EXPECT_EQ(Map.Capacity(), 16);
  Map.Put(12, nullptr);
  EXPECT_EQ(Map.Capacity(), 32);
  EXPECT_EQ(Map.Threshold(), 24);

  struct Case {
    std::int32_t Initial;
    std::int32_t Capacity;
  } Cases[] = {{0, 1}, {1, 1}, {16, 16}, {17, 32}, {100, 128}};
  for (const Case& C : Cases) {
    EXPECT_EQ(TTesselHashMap(C.Initial).Capacity(), C.Capacity) << C.Initial;
    EXPECT_EQ(TTesselHashSet(C.Initial).Capacity(), C.Capacity) << C.Initial;
  }
  // Capacity 1 has threshold 0: the first insertion already doubles.
  TTesselHashMap Tiny(0);
  EXPECT_EQ(Tiny.Threshold(), 0);
  Tiny.Put(7, nullptr);
  EXPECT_EQ(Tiny.Capacity(), 2);
}

TEST_F(Maps, ConstructionErrorsPerContainer) {
  const char16_t* Negative = u"InitialCapacity muss gr\u00F6\u00DFer oder gleich 0 sein.";
  const char16_t* Factor = u"LoadFactor muss gr\u00F6\u00DFer 0 sein.";
  ExpectError<ETesselMapError>([] { TTesselHashMap M(-1); }, Negative);
  ExpectError<ETesselCollectionError>([] { TTesselHashSet S(-1); }, Negative);
  for (const double LoadFactor :
       {0.0, -0.5, std::nan(""), std::numeric_limits<double>::infinity()}) {
    ExpectError<ETesselMapError>([&] { TTesselHashMap M(4, LoadFactor); }, Factor);
    ExpectError<ETesselCollectionError>([&] { TTesselHashSet S(4, LoadFactor); }, Factor);
  }
}

TEST_F(Maps, IterationRunsFromTheHighestBucketAndRebuildsReorderChains) {
  // Capacity 4, threshold 3; an integer box hashes to its value.
  TTesselHashMap Map(4);
  for (const int K : {1, 5, 9}) {
    Map.Put(K, nullptr);
  }
  // All three met in bucket 1 (newest first: 9, 5, 1); the third insertion
  // rebuilt the table to 8 buckets, walking that chain from its head.
  EXPECT_EQ(Map.Capacity(), 8);
  EXPECT_EQ(KeyOrder(Map), (std::vector<std::int32_t>{5, 1, 9}));

  for (const int K : {3, -1, 17, 2, -6}) {
    Map.Put(K, nullptr);
  }
  EXPECT_EQ(Map.Capacity(), 16);
  // Negative hashes take their bucket from the signed value's low bits.
  EXPECT_EQ(KeyOrder(Map), (std::vector<std::int32_t>{-1, -6, 9, 5, 3, 2, 1, 17}));
  Map.Remove(17, false);
  Map.Put(33, nullptr);
  EXPECT_EQ(KeyOrder(Map), (std::vector<std::int32_t>{-1, -6, 9, 5, 3, 2, 33, 1}));

  // The set follows the same rules.
  TTesselHashSet Set(4);
  for (const int K : {1, 5, 9, 3, -1, 17, 2, -6}) {
    Set.Add(new TTesselLongInt(K));
  }
  EXPECT_EQ(ItemOrder(Set), (std::vector<std::int32_t>{-1, -6, 9, 5, 3, 2, 1, 17}));
}

// --- Map operations ----------------------------------------------------------------------------

TEST_F(Maps, PutReplacesWithoutFreeingAndFreesTheNewKey) {
  TTesselHashMap Map;
  auto* A = new TMapItem(u"a");
  auto* B = new TMapItem(u"b");
  EXPECT_EQ(Map.Put(new TKey(5), A), nullptr);
  // The second key box is freed, the first stays; the old item comes back.
  EXPECT_EQ(Map.Put(new TKey(5), B), A);
  EXPECT_EQ(TKey::Live, 1);
  EXPECT_EQ(TMapItem::Live, 2);
  delete A;
  EXPECT_EQ(Map.Get(5), B);
  // Through the integer overloads: boxes equal by value find each other.
  EXPECT_TRUE(Map.ContainsKey(5));
  EXPECT_FALSE(Map.ContainsKey(6));
  EXPECT_EQ(Map.Count(), 1);

  // Remove: with FreeObject nil although an entry went; without, the item.
  Map.Put(6, new TMapItem(u"c"));
  EXPECT_EQ(Map.Remove(5, true), nullptr);
  EXPECT_EQ(TKey::Live, 0);
  const std::unique_ptr<TTesselObject> C(Map.Remove(6, false));
  EXPECT_EQ(static_cast<TMapItem*>(C.get())->GetName(), u"c");
  EXPECT_EQ(Map.Remove(6, false), nullptr);
  EXPECT_TRUE(Map.IsEmpty());

  // The given key is never freed by Remove.
  Map.Put(new TKey(8), nullptr);
  TKey Probe(8);
  Map.Remove(&Probe, true);
  EXPECT_EQ(TKey::Live, 1);
}

TEST_F(Maps, NilKeyIsRefusedAndChangesNothing) {
  TTesselHashMap Map;
  TMapItem Item(u"x");
  ExpectError<ETesselMapError>([&] { Map.Put(nullptr, &Item); },
                               u"Der Schl\u00FCssel darf nicht NIL sein.");
  EXPECT_EQ(Map.Count(), 0);
  EXPECT_EQ(Map.Get(nullptr), nullptr);
  EXPECT_FALSE(Map.ContainsKey(nullptr));
  EXPECT_EQ(Map.Remove(nullptr, true), nullptr);
}

TEST_F(Maps, StringAndGuidKeysAndItemSearch) {
  TTesselHashMap Map;
  Map.Put(u"eins", new TMapItem(u"1"));
  Map.Put(UString(u"zwei"), new TMapItem(u"2"));
  const TGUID G = StringToGUID(u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
  Map.Put(G, nullptr);
  EXPECT_EQ(static_cast<TMapItem*>(Map.Get(u"zwei"))->GetName(), u"2");
  EXPECT_EQ(Map.Get(u"ZWEI"), nullptr); // exact comparison
  EXPECT_TRUE(Map.ContainsKey(u"eins"));
  EXPECT_FALSE(Map.ContainsKey(u"drei"));
  EXPECT_EQ(TTesselHashMap().Get(u"eins"), nullptr);
  EXPECT_TRUE(Map.ContainsKey(G));
  EXPECT_EQ(Map.Get(G), nullptr);
  // Items are found by Equals; a nil item matches a nil AnItem only.
  const TMapItem Two(u"2");
  EXPECT_TRUE(Map.ContainsItem(&Two));
  EXPECT_TRUE(Map.ContainsItem(nullptr));
  Map.Remove(G, true);
  EXPECT_FALSE(Map.ContainsItem(nullptr));

  auto One = Map.Extract(nullptr);
  EXPECT_EQ(One, nullptr);
  const TTesselString Key(u"eins");
  One = Map.Extract(&Key);
  EXPECT_EQ(static_cast<TMapItem*>(One.get())->GetName(), u"1");
  Map.SetItemOwner(false);
  ExpectError<ETesselCollectionError>([&] { Map.Extract(&Key); }, u"Illegaler Befehlsaufruf.");
  Map.SetItemOwner(true);
}

TEST_F(Maps, IgnoreEqualsFindsTheVeryKeyObject) {
  TTesselHashMap Map;
  Map.SetKeyOwner(false);
  TStranger Key;
  TMapItem Item(u"x");
  Map.Put(&Key, &Item);
  Map.Put(&Key, &Item); // never equal: a second entry
  EXPECT_EQ(Map.Count(), 2);
  EXPECT_EQ(Map.Get(&Key), nullptr);
  Map.SetIgnoreEquals(true);
  EXPECT_EQ(Map.Get(&Key), &Item);
  EXPECT_FALSE(Map.ContainsKey(&Key)); // only Get takes the shortcut
  Map.Clear(false);
}

TEST_F(Maps, IteratorRemovesEverythingThenReportsMisuse) {
  TTesselHashMap Map(2);
  for (int K = 0; K < 10; ++K) {
    Map.Put(new TKey(K), new TMapItem(u"i"));
  }
  const auto It = Map.CreateIterator();
  ExpectError<ETesselMapError>([&] { It->Remove(true); },
                               u"Angefordertes Listenelement nicht gefunden.");
  int Seen = 0;
  while (It->HasNext()) {
    EXPECT_NE(It->NextKey(), nullptr);
    EXPECT_EQ(It->Remove(true), nullptr);
    ++Seen;
  }
  EXPECT_EQ(Seen, 10);
  EXPECT_TRUE(Map.IsEmpty());
  EXPECT_EQ(Map.Capacity(), 16); // the table never shrinks
  ExpectError<ETesselMapError>([&] { It->NextItem(); },
                               u"Angefordertes Listenelement nicht gefunden.");
  ExpectError<ETesselMapError>([&] { It->Remove(true); },
                               u"Angefordertes Listenelement nicht gefunden.");
  EXPECT_FALSE(Map.CreateIterator()->HasNext());
}

TEST_F(Maps, IteratorCopiesKeyValuesOfMatchingBoxesOnly) {
  TTesselHashMap Map;
  Map.Put(u"text", nullptr);
  auto It = Map.CreateIterator();
  std::int32_t IntKey = 42;
  TTesselObject* Item = nullptr;
  It->Next(IntKey, Item);
  EXPECT_EQ(IntKey, 42); // not an integer box: kept
  Map.Clear();
  Map.Put(7, nullptr);
  It = Map.CreateIterator();
  UString TextKey = u"kept";
  It->Next(TextKey, Item);
  EXPECT_EQ(TextKey, u"kept");
  It = Map.CreateIterator();
  It->Next(IntKey, Item);
  EXPECT_EQ(IntKey, 7);
}

// --- Set ---------------------------------------------------------------------------------------

TEST_F(Maps, SetAddsByIdentityButContainsByEquals) {
  TTesselHashSet Set;
  auto* First = new TTesselString(u"same");
  EXPECT_TRUE(Set.Add(First));
  EXPECT_FALSE(Set.Add(First));
  EXPECT_FALSE(Set.Add(nullptr));
  // An equal object, not yet a member, is "contained" all the same.
  auto Second = std::make_unique<TTesselString>(u"same");
  EXPECT_TRUE(Set.Contains(Second.get()));
  EXPECT_TRUE(Set.Add(Second.get()));
  EXPECT_EQ(Set.Count(), 2);
  // Remove matches the very object.
  const TTesselString Third(u"same");
  EXPECT_EQ(Set.Remove(const_cast<TTesselString*>(&Third), true), nullptr);
  EXPECT_EQ(Set.Remove(Second.get(), false), Second.get());
  EXPECT_EQ(Set.Count(), 1);
  EXPECT_FALSE(Set.Contains(nullptr));

  // The collection base works through these: RetainAll frees what it drops.
  TTesselArrayList Keep(false);
  Set.Add(new TTesselString(u"other"));
  Keep.Add(Second.get());
  EXPECT_TRUE(Set.RetainAll(Keep)); // "same" is equal to Second; "other" goes
  EXPECT_EQ(Set.Count(), 1);
  EXPECT_TRUE(Set.ContainsAll(Keep));
}

TEST_F(Maps, SetIteratorReportsMisuseWithTheMapError) {
  TTesselHashSet Set;
  Set.Add(new TTesselLongInt(1));
  const auto It = Set.CreateIterator();
  ExpectError<ETesselMapError>([&] { It->Remove(true); },
                               u"Angefordertes Listenelement nicht gefunden.");
  It->Next();
  EXPECT_EQ(It->Remove(true), nullptr);
  EXPECT_TRUE(Set.IsEmpty());
  ExpectError<ETesselMapError>([&] { It->Next(); }, u"Angefordertes Listenelement nicht gefunden.");
}

// --- Persistent forms --------------------------------------------------------------------------

TEST_F(Maps, EmptyMapAndSetGraphFormsAreByteExact) {
  TTesselHashMap Map;
  TTesselHashSet Set;
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter W(Writer);
    W.WriteObject(&Map);
    W.WriteObject(&Set);
    Writer.FlushBuffer();
  }
  EXPECT_EQ(ToHex(Bytes(Stream)),
            ToHex(hex("01 00 00 00"
                      "0E 00 00 00 54 00 54 00 65 00 73 00 73 00 65 00 6C 00 48 00 61 00 73 00"
                      "68 00 4D 00 61 00 70 00" // "TTesselHashMap"
                      "10 00 00 00 00 00 00 00 00 00 E8 3F 00 00 00 00"
                      "02 00 00 00"
                      "0E 00 00 00 54 00 54 00 65 00 73 00 73 00 65 00 6C 00 48 00 61 00 73 00"
                      "68 00 53 00 65 00 74 00"                             // "TTesselHashSet"
                      "10 00 00 00 00 00 00 00 00 00 E8 3F"                 // capacity, load factor
                      "04 00 00 00 54 00 72 00 75 00 65 00 00 00 00 00"))); // ItemOwner, count
}

TEST_F(Maps, MapAndSetRoundTrip) {
  TTesselHashMap Map(64, 0.5);
  for (int I = 0; I < 40; ++I) {
    const UString Name = u"k" + FromUtf8(std::to_string(I));
    Map.Put(Name, new TMapItem(Name + u"!"));
  }
  const auto MapBack =
      std::unique_ptr<TTesselHashMap>(static_cast<TTesselHashMap*>(Map.Clone().release()));
  EXPECT_EQ(MapBack->Capacity(), Map.Capacity());
  EXPECT_EQ(MapBack->LoadFactor(), 0.5);
  EXPECT_EQ(MapBack->Count(), 40);
  for (int I = 0; I < 40; ++I) {
    const UString Name = u"k" + FromUtf8(std::to_string(I));
    const auto* Item = static_cast<TMapItem*>(MapBack->Get(Name));
    ASSERT_NE(Item, nullptr);
    EXPECT_EQ(Item->GetName(), Name + u"!");
  }

  TTesselHashSet Set(2);
  for (int I = 0; I < 5; ++I) {
    Set.Add(new TMapItem(FromUtf8(std::to_string(I))));
  }
  const auto SetBack =
      std::unique_ptr<TTesselHashSet>(static_cast<TTesselHashSet*>(Set.Clone().release()));
  EXPECT_EQ(SetBack->Capacity(), 8);
  EXPECT_EQ(SetBack->Count(), 5);
  const TMapItem Three(u"3");
  EXPECT_TRUE(SetBack->Contains(const_cast<TMapItem*>(&Three)));
}

TEST_F(Maps, StreamCapacityAndLoadFactorAreCheckedBeforeAnythingChanges) {
  TTesselHashMap Source;
  Source.Put(u"a", new TMapItem(u"x"));
  const std::vector<std::uint8_t> Good = Saved(Source);
  TTesselHashSet SetSource;
  const std::vector<std::uint8_t> SetGood = Saved(SetSource);

  TTesselHashMap Target;
  Target.Put(u"keep", new TMapItem(u"y"));
  TTesselHashSet SetTarget;
  SetTarget.Add(new TMapItem(u"z"));
  const std::int32_t BadCapacities[] = {
      0, -16, 3, 24, std::numeric_limits<std::int32_t>::min(), (1 << 30) + 1};
  for (const std::int32_t Capacity : BadCapacities) {
    auto Data = Good;
    std::memcpy(Data.data(), &Capacity, 4);
    const UString Message =
        Format(u"Die Kapazit\u00E4t %d ist keine Zweierpotenz von 1 bis 1073741824.", {Capacity});
    ExpectError<ETesselMapError>([&] { Load(Target, Data); }, Message);
    auto SetData = SetGood;
    std::memcpy(SetData.data(), &Capacity, 4);
    ExpectError<ETesselCollectionError>([&] { Load(SetTarget, SetData); }, Message);
  }
  for (const double LoadFactor : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()}) {
    auto Data = Good;
    std::memcpy(Data.data() + 4, &LoadFactor, 8);
    ExpectError<ETesselMapError>([&] { Load(Target, Data); },
                                 u"LoadFactor muss endlich und gr\u00F6\u00DFer 0 sein.");
    auto SetData = SetGood;
    std::memcpy(SetData.data() + 4, &LoadFactor, 8);
    ExpectError<ETesselCollectionError>([&] { Load(SetTarget, SetData); },
                                        u"LoadFactor muss endlich und gr\u00F6\u00DFer 0 sein.");
  }
  EXPECT_EQ(Target.Capacity(), 16);
  EXPECT_NE(Target.Get(u"keep"), nullptr);
  EXPECT_EQ(SetTarget.Count(), 1);

  // A count beyond what the bytes can hold is refused before reading pairs.
  auto Data = Good;
  const std::int32_t Huge = 0x7FFFFFFF;
  std::memcpy(Data.data() + 12, &Huge, 4);
  EXPECT_THROW(Load(Target, Data), ETesselReaderError);

  // A capacity of 1 is a power of two and reads.
  Data = Good;
  const std::int32_t One = 1;
  std::memcpy(Data.data(), &One, 4);
  Load(Target, Data);
  EXPECT_EQ(Target.Count(), 1);
  EXPECT_EQ(Target.Capacity(), 2); // the one Put reached threshold 0 and doubled
}

// The form of an empty default table (capacity 16, load factor 0.75, no
// entries) and of the same with another capacity.
std::vector<std::uint8_t> EmptyTableForm(std::int32_t ACapacity) {
  std::vector<std::uint8_t> B(4);
  std::memcpy(B.data(), &ACapacity, 4);
  const auto Rest = hex(DoubleHex(0.75) + " 00 00 00 00");
  B.insert(B.end(), Rest.begin(), Rest.end());
  return B;
}

// Replaces every occurrence of AFrom by ATo (of the same length).
void ReplaceAll(std::vector<std::uint8_t>& AData, const std::vector<std::uint8_t>& AFrom,
                const std::vector<std::uint8_t>& ATo) {
  for (auto It = AData.begin();
       (It = std::search(It, AData.end(), AFrom.begin(), AFrom.end())) != AData.end();) {
    It = std::copy(ATo.begin(), ATo.end(), It);
  }
}

TEST_F(Maps, AStoredCapacityCostsNothingUntilEntriesArrive) {
  // Twelve empty maps that each state 2^25 buckets: a few hundred bytes.
  TTesselArrayList List;
  for (int I = 0; I < 12; ++I) {
    List.Add(new TTesselHashMap());
  }
  std::vector<std::uint8_t> Data = Saved(List);
  ReplaceAll(Data, EmptyTableForm(16), EmptyTableForm(1 << 25));
  EXPECT_LT(Data.size(), 1000u);

  TTesselArrayList Back;
  const TAllocations Cost = AllocationsDuring([&] { Load(Back, Data); });
  EXPECT_LT(Cost.Total, std::size_t{1} << 20);
  ASSERT_EQ(Back.Count(), 12);
  for (std::int32_t I = 0; I < 12; ++I) {
    const auto& Map = static_cast<const TTesselHashMap&>(*Back.GetItem(I));
    EXPECT_EQ(Map.Capacity(), 1 << 25);
    EXPECT_EQ(Map.Threshold(), 3 << 23);
    EXPECT_EQ(Map.AllocatedHeads(), 0);
  }
  // The capacity is written back as it was read.
  EXPECT_EQ(Saved(Back), Data);

  // The largest capacity reads as well, for the map and the set.
  TTesselHashMap Source;
  for (int I = 0; I < 40; ++I) {
    Source.Put(u"k" + IntToStr(I), new TMapItem(u"x"));
  }
  Data = Saved(Source);
  const std::int32_t Largest = 1 << 30;
  std::memcpy(Data.data(), &Largest, 4);
  TTesselHashMap Target;
  Target.Put(u"old", new TMapItem(u"o"));
  const TAllocations MapCost = AllocationsDuring([&] { Load(Target, Data); });
  EXPECT_LT(MapCost.Total, std::size_t{1} << 20);
  EXPECT_EQ(Target.Capacity(), Largest);
  EXPECT_EQ(Target.Count(), 40);
  EXPECT_LE(Target.AllocatedHeads(), 40);
  EXPECT_EQ(Target.Get(u"old"), nullptr);
  for (int I = 0; I < 40; ++I) {
    EXPECT_NE(Target.Get(u"k" + IntToStr(I)), nullptr) << I;
  }
  TTesselHashSet SetSource;
  SetSource.Add(new TMapItem(u"s"));
  Data = Saved(SetSource);
  std::memcpy(Data.data(), &Largest, 4);
  TTesselHashSet SetTarget;
  const TAllocations SetCost = AllocationsDuring([&] { Load(SetTarget, Data); });
  EXPECT_LT(SetCost.Total, std::size_t{1} << 20);
  EXPECT_EQ(SetTarget.Capacity(), Largest);
  EXPECT_EQ(SetTarget.Count(), 1);
  EXPECT_EQ(SetTarget.AllocatedHeads(), 1);
}

TEST_F(Maps, ATinyStoredLoadFactorGrowsTheCapacityButNotTheMemory) {
  TTesselHashMap Source;
  for (int I = 0; I < 40; ++I) {
    Source.Put(u"k" + IntToStr(I), new TMapItem(u"x"));
  }
  std::vector<std::uint8_t> Data = Saved(Source);
  const std::int32_t One = 1;
  const double Tiny = 1e-300;
  std::memcpy(Data.data(), &One, 4);
  std::memcpy(Data.data() + 4, &Tiny, 8);

  // Every insertion reaches the threshold and doubles the table, up to the
  // largest capacity, which then never grows again.
  TTesselHashMap Target;
  const TAllocations Cost = AllocationsDuring([&] { Load(Target, Data); });
  EXPECT_LT(Cost.Total, std::size_t{1} << 20);
  EXPECT_EQ(Target.Count(), 40);
  EXPECT_EQ(Target.Capacity(), 1 << 30);
  EXPECT_EQ(Target.Threshold(), 2147483647);
  EXPECT_LE(Target.AllocatedHeads(), 40);
  EXPECT_NE(Target.Get(u"k39"), nullptr);
  Target.Put(u"later", new TMapItem(u"y"));
  EXPECT_EQ(Target.Capacity(), 1 << 30);
  EXPECT_NE(Target.Get(u"later"), nullptr);
}

// Keys that meet in a few buckets of a table of 4096, negative hashes included.
// They are 32-bit unsigned boxes, which keep their value in the written form and
// hash as the value's bits.
std::vector<std::int32_t> CollidingKeys(int ACount, int AOffset) {
  std::vector<std::int32_t> Keys;
  for (int I = 0; I < ACount; ++I) {
    const int Bucket = (I * 37 + AOffset) % 97;
    const int Round = I / 97 + AOffset * 100;
    Keys.push_back((I % 3 == 0 ? -1 : 1) * (Bucket + 4096 * Round));
  }
  return Keys;
}

void PutWord(TTesselHashMap& AMap, std::int32_t AKey, TTesselObject* AnItem = nullptr) {
  EXPECT_EQ(AMap.Put(new TTesselLongWord(static_cast<std::uint32_t>(AKey)), AnItem), nullptr);
}

void RemoveWord(TTesselHashMap& AMap, std::int32_t AKey) {
  const TTesselLongWord Key(static_cast<std::uint32_t>(AKey));
  AMap.Remove(&Key, true);
}

std::vector<std::int32_t> WordOrder(TTesselHashMap& AMap) {
  std::vector<std::int32_t> Keys;
  const auto It = AMap.CreateIterator();
  while (It->HasNext()) {
    Keys.push_back(
        static_cast<std::int32_t>(static_cast<TTesselLongWord*>(It->NextKey())->GetValue()));
  }
  return Keys;
}

// The form of a map or set, restated with another capacity and load factor.
template <class TTable>
std::vector<std::uint8_t> RestatedForm(const TTable& ATable, std::int32_t ACapacity,
                                       double ALoadFactor) {
  TTesselMemoryStream Stream;
  ATable.SaveToStream(Stream);
  std::vector<std::uint8_t> Data = Bytes(Stream);
  std::memcpy(Data.data(), &ACapacity, 4);
  std::memcpy(Data.data() + 4, &ALoadFactor, 8);
  return Data;
}

double StoredLoadFactor(const std::vector<std::uint8_t>& AForm) {
  double Factor = 0;
  std::memcpy(&Factor, AForm.data() + 4, 8);
  return Factor;
}

TEST_F(Maps, AHugeLoadFactorIsKeptButTheChainsStayShort) {
  // A stored factor beyond the default would keep every entry in the few
  // chains of the stored capacity; the buckets grow as for the default factor
  // instead, so each entry costs a short walk. The factor stays what it was.
  const double Largest = std::numeric_limits<double>::max();
  for (const std::int32_t N : {2000, 100000}) {
    SCOPED_TRACE(N);
    TTesselHashMap Source;
    TTesselHashSet SetSource;
    for (std::int32_t K = 0; K < N; ++K) {
      PutWord(Source, K);
      SetSource.Add(new TTesselLongWord(static_cast<std::uint32_t>(K)));
    }
    TTesselHashMap Map;
    Load(Map, RestatedForm(Source, 1, Largest));
    TTesselHashSet Set;
    Load(Set, RestatedForm(SetSource, 1, Largest));
    ASSERT_EQ(Map.Count(), N);
    ASSERT_EQ(Set.Count(), N);
    ASSERT_LE(Map.Count(), Map.Capacity() * 3 / 4);
    ASSERT_LE(Set.Count(), Set.Capacity() * 3 / 4);
    EXPECT_EQ(Map.LoadFactor(), Largest);
    EXPECT_EQ(Set.LoadFactor(), Largest);
    const TTesselLongWord Last(static_cast<std::uint32_t>(N - 1));
    EXPECT_TRUE(Map.ContainsKey(&Last));
  }

  // A factor of the program's own: reported and written as given, growing as
  // the default does; a smaller factor than the default keeps its own growth.
  TTesselHashMap Made(1, Largest);
  TTesselHashSet MadeSet(1, Largest);
  for (std::int32_t K = 0; K < 12; ++K) {
    Made.Put(K, nullptr);
    MadeSet.Add(new TTesselLongInt(K));
  }
  EXPECT_EQ(Made.Capacity(), 32);
  EXPECT_EQ(Made.Threshold(), 24);
  EXPECT_EQ(MadeSet.Capacity(), 32);
  EXPECT_EQ(Made.LoadFactor(), Largest);
  EXPECT_EQ(StoredLoadFactor(Saved(Made)), Largest);
  EXPECT_EQ(TTesselHashMap(16, 2.0).Threshold(), 12);
  EXPECT_EQ(TTesselHashSet(16, 2.0).Threshold(), 12);
  EXPECT_EQ(TTesselHashMap(16, 0.5).Threshold(), 8);

  // What reads with the huge factor writes it again, in a form that reads to
  // the same bytes.
  TTesselHashMap Few;
  TTesselHashSet FewSet;
  for (std::int32_t K = 0; K < 5; ++K) {
    PutWord(Few, K);
    FewSet.Add(new TTesselLongWord(static_cast<std::uint32_t>(K)));
  }
  TTesselHashMap Once;
  Load(Once, RestatedForm(Few, 1, Largest));
  const std::vector<std::uint8_t> Written = Saved(Once);
  EXPECT_EQ(StoredLoadFactor(Written), Largest);
  TTesselHashMap Twice;
  Load(Twice, Written);
  EXPECT_EQ(Saved(Twice), Written);
  TTesselHashSet OnceSet;
  Load(OnceSet, RestatedForm(FewSet, 1, Largest));
  EXPECT_EQ(StoredLoadFactor(Saved(OnceSet)), Largest);
}

TEST_F(Maps, ATableReadFromAStreamKeepsTheOrderOfTheFullArray) {
  // The table read from a stream starts without the array of heads; the one
  // made by the program has it. The same operations must give the same order
  // before, during and after the switch to the array and the next doubling.
  TTesselHashMap Written(4096);
  for (const std::int32_t K : CollidingKeys(60, 0)) {
    PutWord(Written, K);
  }
  const std::vector<std::uint8_t> Form = Saved(Written);
  TTesselHashMap Read;
  Load(Read, Form);
  EXPECT_EQ(Read.Capacity(), 4096);
  EXPECT_EQ(Read.Count(), 60);
  EXPECT_LT(Read.AllocatedHeads(), 100);
  TTesselHashMap Made(4096);
  for (const std::int32_t K : WordOrder(Written)) {
    PutWord(Made, K);
  }
  EXPECT_EQ(WordOrder(Read), WordOrder(Made));

  TTesselHashSet Set(4096);
  TTesselHashSet SetRead;
  Load(SetRead, Saved(Set));
  EXPECT_EQ(SetRead.AllocatedHeads(), 0);

  const auto Step = [&](const std::vector<std::int32_t>& AKeys) {
    for (const std::int32_t K : AKeys) {
      PutWord(Read, K);
      PutWord(Made, K);
      Set.Add(new TTesselLongInt(K));
      SetRead.Add(new TTesselLongInt(K));
    }
    for (std::size_t I = 0; I < AKeys.size(); I += 5) {
      RemoveWord(Read, AKeys[I]);
      RemoveWord(Made, AKeys[I]);
    }
    EXPECT_EQ(WordOrder(Read), WordOrder(Made));
    EXPECT_EQ(ItemOrder(SetRead), ItemOrder(Set));
    EXPECT_EQ(Read.Capacity(), Made.Capacity());
    EXPECT_EQ(SetRead.Capacity(), Set.Capacity());
  };
  Step(CollidingKeys(200, 1));
  EXPECT_LT(Read.AllocatedHeads(), 4096);
  EXPECT_LT(SetRead.AllocatedHeads(), 4096);
  Step(CollidingKeys(600, 2)); // one entry per eight buckets: the array is justified
  EXPECT_EQ(Read.AllocatedHeads(), 4096);
  EXPECT_EQ(SetRead.AllocatedHeads(), 4096);
  Step(CollidingKeys(3000, 3)); // past the threshold: 8192 buckets
  EXPECT_EQ(Read.Capacity(), 8192);
  EXPECT_EQ(Read.AllocatedHeads(), 8192);

  // Searches by item and removal through the iterator, without the array.
  TTesselHashMap Sparse;
  Load(Sparse, Form);
  TMapItem Probe(u"p");
  Sparse.SetItemOwner(false);
  PutWord(Sparse, 4096 * 7 + 5, &Probe);
  EXPECT_TRUE(Sparse.ContainsItem(&Probe));
  EXPECT_TRUE(Sparse.ContainsItem(nullptr));
  const auto It = Sparse.CreateIterator();
  int Seen = 0;
  while (It->HasNext()) {
    It->NextKey();
    It->Remove(false);
    ++Seen;
  }
  EXPECT_EQ(Seen, 61);
  EXPECT_TRUE(Sparse.IsEmpty());
  EXPECT_EQ(Sparse.AllocatedHeads(), 0);
  EXPECT_FALSE(Sparse.ContainsItem(nullptr));
  EXPECT_FALSE(Sparse.CreateIterator()->HasNext());
}

// Pairs of a map's properties-only form, built by hand: capacity 16, load
// factor 0.75, then the count and the objects.
std::vector<std::uint8_t> MapForm(std::int32_t ACount, const std::string& AObjects) {
  std::vector<std::uint8_t> B = hex("10 00 00 00 " + DoubleHex(0.75));
  for (int I = 0; I < 4; ++I) {
    B.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(ACount) >> (8 * I)));
  }
  const auto Rest = hex(AObjects);
  B.insert(B.end(), Rest.begin(), Rest.end());
  return B;
}

std::string StringBox(int AnIdentity, std::u16string_view AValue) {
  std::uint8_t Id[4];
  std::memcpy(Id, &AnIdentity, 4);
  return ToHex(Id, 4) + " " + StrHex(u"TTesselString") + " " + StrHex(AValue);
}

TEST_F(Maps, SharedObjectsInAMapStreamAreRefusedWithoutDoubleFree) {
  struct Case {
    const char* What;
    std::int32_t Count;
    std::string Objects;
    const char16_t* Message;
  } Cases[] = {
      {"key and item", 1, StringBox(1, u"k") + " 01 00 00 00",
       u"Das Objekt 1 ist im Datenstrom mehrfach als Besitz angegeben."},
      {"item twice", 2,
       StringBox(1, u"k") + " " + StringBox(2, u"v") + " " + StringBox(3, u"l") + " 02 00 00 00",
       u"Das Objekt 2 ist im Datenstrom mehrfach als Besitz angegeben."},
      {"key twice", 2, StringBox(1, u"k") + " 00 00 00 00 01 00 00 00 00 00 00 00",
       u"Das Objekt 1 ist im Datenstrom mehrfach als Besitz angegeben."},
      {"equal keys", 2, StringBox(1, u"k") + " 00 00 00 00 " + StringBox(2, u"k") + " 00 00 00 00",
       u"Der Schl\u00FCssel ist im Datenstrom mehrfach angegeben."},
      {"nil key", 1, "00 00 00 00 " + StringBox(1, u"v"),
       u"Der Schl\u00FCssel darf nicht NIL sein."},
  };
  for (const Case& C : Cases) {
    TTesselHashMap Map;
    try {
      Load(Map, MapForm(C.Count, C.Objects));
      ADD_FAILURE() << C.What;
    } catch (const ETesselException& E) {
      EXPECT_EQ(E.Message(), C.Message) << C.What;
    }
  }

  // A map that owns neither keys nor items leaves what it reads without an owner.
  TTesselHashMap View;
  View.SetKeyOwner(false);
  View.SetItemOwner(false);
  EXPECT_THROW(Load(View, MapForm(1, StringBox(1, u"k") + " 00 00 00 00")), ETesselPersistentError);
}

TEST_F(Maps, SetStreamNamingAnObjectTwiceIsRefused) {
  std::vector<std::uint8_t> B = hex("10 00 00 00 " + DoubleHex(0.75) + " " + StrHex(u"True") +
                                    " 02 00 00 00 " + StringBox(1, u"s") + " 01 00 00 00");
  TTesselHashSet Set;
  EXPECT_THROW(Load(Set, B), ETesselPersistentError);
}

TEST_F(Maps, WritingANonPersistentKeyFailsBeforeWritingAnything) {
  TTesselHashMap Map;
  Map.SetKeyOwner(false);
  TStranger Key;
  Map.Put(&Key, nullptr);
  TTesselMemoryStream Stream;
  ExpectError<EInvalidCast>([&] { Map.SaveToStream(Stream); }, u"Ung\u00FCltige Typumwandlung");
  EXPECT_EQ(Stream.GetSize(), 0);
  Map.Clear();
}

} // namespace mapstest
} // namespace velora
