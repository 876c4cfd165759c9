/*
 * Tests the integer array, the stack, the queue and the property list with its synchronized form:
 * their operations, ownership, errors and stored bytes. Helpers save an object to a byte vector,
 * load it back or clone it, so a test can compare stored forms directly. Two item classes count
 * their live instances; the fixture zeroes the counters before a test and expects zero afterwards,
 * which turns a leak or a double free into a failure. The fixture also registers the classes by
 * name before the test body starts. The last test runs readers and writers in parallel against one
 * synchronized list.
 */
#include "foundation/TesselContainers.h"

#include "AllocationTestSupport.h"
#include "foundation/TesselCSV.h"
#include "foundation/TesselClassReg.h"
#include "support/TestSupport.h"

#include <atomic>
#include <thread>

namespace velora {
namespace containerstest {

// A persistent item ordered by key that counts its live instances.
class TQueueItem : public TTesselPersistent {
  VELORA_CLASS(TQueueItem, TTesselPersistent)
public:
  static inline int Live = 0;
  // Counts here too: an object built without arguments still runs the decrementing destructor, and
  // a missed increment would push Live below zero.
  TQueueItem() { ++Live; }
  explicit TQueueItem(UString ATag, std::int32_t AKey = 0) : FTag(std::move(ATag)), FKey(AKey) {
    ++Live;
  }
  ~TQueueItem() override { --Live; }
  const UString& GetTag() const { return FTag; }
  void SetTag(const UString& A) { FTag = A; }
  std::int32_t GetKey() const { return FKey; }
  void SetKey(std::int32_t A) { FKey = A; }
  int Compare(const TTesselObject* AnObject) const override {
    // The cast is unchecked, so AnObject must be a TQueueItem and not null. Comparing instead of
    // subtracting avoids overflow for keys far apart.
    const std::int32_t Other = static_cast<const TQueueItem*>(AnObject)->FKey;
    return FKey < Other ? -1 : (FKey > Other ? 1 : 0);
  }
  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    AList.Add(u"Tag", &TQueueItem::GetTag, &TQueueItem::SetTag);
    AList.Add(u"Key", &TQueueItem::GetKey, &TQueueItem::SetKey);
  }

private:
  UString FTag;
  std::int32_t FKey = 0;
};

// A box that counts its live instances, to see who frees property values.
class TCountedBox : public TTesselLongWord {
  VELORA_CLASS(TCountedBox, TTesselLongWord)
public:
  static inline int Live = 0;
  TCountedBox() { ++Live; }
  explicit TCountedBox(std::uint32_t AValue) : TTesselLongWord(AValue) { ++Live; }
  ~TCountedBox() override { --Live; }
};

VELORA_IMPLEMENT_CLASS(TQueueItem, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TCountedBox, TTesselLongWord)

template <class E, class F> void ExpectError(F AAction, std::u16string_view AMessage) {
  // An exception of another type is not caught here and fails the test through the framework. A
  // missing exception is reported, but the calling test goes on.
  try {
    AAction();
    ADD_FAILURE() << "no exception";
  } catch (const E& Error) {
    EXPECT_EQ(Error.Message(), AMessage);
  }
}

std::vector<std::uint8_t> Saved(const TTesselPersistent& AnObject) {
  TTesselMemoryStream Stream;
  AnObject.SaveToStream(Stream);
  // Copies the bytes out, because the stream and its memory end with this function.
  return std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.GetSize());
}

void Load(TTesselPersistent& AnObject, const std::vector<std::uint8_t>& AData) {
  // Nothing here checks that the whole input was consumed; tests that care save the object again
  // and compare the bytes.
  TReadOnlyMemoryStream Stream(AData.data(), static_cast<std::int64_t>(AData.size()));
  AnObject.LoadFromStream(Stream);
}

template <class T> std::unique_ptr<T> CloneOf(const T& AnObject) {
  // Ownership passes from the base pointer to the typed one. The cast relies on the clone having
  // the class of its source.
  return std::unique_ptr<T>(static_cast<T*>(AnObject.Clone().release()));
}

UString TagOf(const TTesselObject* AnObject) {
  // A null item shows as "-"; any other must be a TQueueItem, since the cast is unchecked.
  return AnObject == nullptr ? UString(u"-") : static_cast<const TQueueItem*>(AnObject)->GetTag();
}

// Pops everything, freeing each item; the tags in popping order.
template <class C> UString PopAll(C& AContainer) {
  UString R;
  // Stops at the null that Pop gives for an empty container. A popped item belongs to the caller,
  // hence the delete.
  while (TTesselObject* Item = AContainer.Pop()) {
    R += TagOf(Item);
    delete Item;
  }
  return R;
}

UString Values(const TTesselIntegerArray& AnArray) {
  return AnArray.GetAsDelimitedText();
}

class Containers : public ::testing::Test {
protected:
  void SetUp() override {
    // Runs before each test, so classes are added repeatedly; adding a class again leaves the
    // registry as it was.
    RegisterTesselListsClasses();
    RegisterTesselMapsClasses();
    RegisterTesselTypesClasses();
    RegisterTesselContainersClasses();
    ClassRegistry().AddClass(TQueueItem::StaticClass());
    ClassRegistry().AddClass(TCountedBox::StaticClass());
    // Reset so that a leak in one test does not also fail the following ones.
    TQueueItem::Live = 0;
    TCountedBox::Live = 0;
  }
  // Every test ends with every object freed exactly once.
  void TearDown() override {
    // Runs after the test body's local containers are destroyed, so their destructors are covered
    // as well.
    EXPECT_EQ(TQueueItem::Live, 0);
    EXPECT_EQ(TCountedBox::Live, 0);
  }
};

// --- Integer array -------------------------------------------------------------------------------

TEST_F(Containers, IntegerArrayGrowsInSteps) {
  TTesselIntegerArray A;
  EXPECT_EQ(A.GetCapacity(), 0);
  std::vector<std::int32_t> Capacities;
  for (std::int32_t I = 0; I < 95; ++I) {
    A.Add(I);
    // Records a capacity only when it changes, leaving one entry per growth step.
    if (Capacities.empty() || Capacities.back() != A.GetCapacity()) {
      Capacities.push_back(A.GetCapacity());
    }
  }
  // Room grows by 4 up to 12, by 16 up to 76, and then by 19, a quarter of 76. The 77th value
  // triggers that last step, and 95 values fill it exactly.
  EXPECT_EQ(Capacities, (std::vector<std::int32_t>{4, 8, 12, 28, 44, 60, 76, 95}));
  EXPECT_EQ(A.GetValue(94), 94);
  A.Clear();
  EXPECT_EQ(A.Count(), 0);
  // Clear gives the room back as well as the values.
  EXPECT_EQ(A.GetCapacity(), 0);

  EXPECT_EQ(TTesselIntegerArray(10).GetCapacity(), 10);
  ExpectError<ETesselIntegerArrayError>([] { TTesselIntegerArray(-1); },
                                        u"Kapazit\u00E4t der Liste ist ersch\u00F6pft (-1)");
}

TEST_F(Containers, IntegerArrayOperations) {
  TTesselIntegerArray A;
  A.SetAsDelimitedText(u"5;7;5;9");
  A.Insert(0, 1);
  // Index 5 equals the count at this point, so the insert appends.
  A.Insert(5, 2);
  EXPECT_EQ(Values(A), u"1;5;7;5;9;2");
  A.Delete(2);
  EXPECT_EQ(Values(A), u"1;5;5;9;2");
  EXPECT_EQ(A.IndexOf(5), 1);
  EXPECT_EQ(A.LastIndexOf(5), 2);
  EXPECT_EQ(A.IndexOf(7), -1);
  EXPECT_EQ(A.LastIndexOf(7), -1);
  EXPECT_TRUE(A.Contains(9));
  A.SetValue(4, -3);
  EXPECT_EQ(A.GetValue(4), -3);
  A.SetCapacity(40); // the values stay
  EXPECT_EQ(Values(A), u"1;5;5;9;-3");
  // Overwrites the five values held, not the 40 places reserved.
  A.Fill(0);
  EXPECT_EQ(Values(A), u"0;0;0;0;0");

  // Five values do not fit in four places; the call is refused rather than cutting the list.
  ExpectError<ETesselIntegerArrayError>([&] { A.SetCapacity(4); },
                                        u"Kapazit\u00E4t der Liste ist ersch\u00F6pft (4)");
  // This is 2^27, one more than the largest capacity the array accepts.
  ExpectError<ETesselIntegerArrayError>([&] { A.SetCapacity(134217728); },
                                        u"Kapazit\u00E4t der Liste ist ersch\u00F6pft (134217728)");
}

TEST_F(Containers, IntegerArrayChecksIndexes) {
  TTesselIntegerArray A;
  A.SetAsDelimitedText(u"1;2;3");
  // With three values, Insert accepts 0 to 3 because it may append, while Delete, GetValue and
  // SetValue accept 0 to 2. The cases sit just outside those ranges.
  const std::pair<std::function<void()>, std::int32_t> Cases[] = {
      {[&] { A.Insert(4, 0); }, 4}, {[&] { A.Insert(-1, 0); }, -1}, {[&] { A.Delete(3); }, 3},
      {[&] { A.GetValue(3); }, 3},  {[&] { A.GetValue(-1); }, -1},  {[&] { A.SetValue(3, 0); }, 3},
  };
  for (const auto& [Action, Index] : Cases) {
    ExpectError<ETesselIntegerArrayError>(Action, u"Listenindex \u00FCberschreitet das Maximum (" +
                                                      IntToStr(Index) + u")");
  }
  // The refused calls must have changed nothing.
  EXPECT_EQ(Values(A), u"1;2;3");
}

TEST_F(Containers, IntegerArrayAssign) {
  TTesselIntegerArray A;
  A.SetAsDelimitedText(u"4;5;6");
  TTesselIntegerArray B;
  B.SetAsDelimitedText(u"9");
  B.Assign(&A);
  EXPECT_EQ(Values(B), u"4;5;6");
  EXPECT_EQ(B.GetCapacity(), 4);
  // Clearing before copying would empty an array assigned to itself.
  B.Assign(&B);
  EXPECT_EQ(Values(B), u"4;5;6");
  const TTesselString Other(u"1;2");
  // An object of another class and a null source are both ignored, unlike the root's Assign, which
  // throws for a plain object.
  B.Assign(&Other);
  B.Assign(nullptr);
  EXPECT_EQ(Values(B), u"4;5;6");
}

TEST_F(Containers, IntegerArrayTextForm) {
  TTesselIntegerArray A;
  EXPECT_EQ(A.GetAsDelimitedText(), u"");
  A.Add(7);
  EXPECT_EQ(A.GetAsDelimitedText(), u"7");
  A.Add(-1);
  A.Add(12);
  EXPECT_EQ(A.GetAsDelimitedText(), u"7;-1;12");

  A.SetAsDelimitedText(u"1;2;3");
  EXPECT_EQ(A.Count(), 3);
  EXPECT_EQ(A.GetValue(2), 3);
  A.SetAsDelimitedText(u"\r\n"); // no line: unchanged
  EXPECT_EQ(Values(A), u"1;2;3");
  // Only the first line is read; the 10 on the second is dropped.
  A.SetAsDelimitedText(u"8;9\r\n10");
  EXPECT_EQ(Values(A), u"8;9");

  // A failing text changes nothing, not even the values before the bad field.
  ExpectError<EConvertError>([&] { A.SetAsDelimitedText(u"1;x;3"); },
                             u"'x' ist kein g\u00FCltiger Integerwert.");
  EXPECT_EQ(Values(A), u"8;9");
  // An empty field is an error and does not count as 0.
  ExpectError<EConvertError>([&] { A.SetAsDelimitedText(u"1;;3"); },
                             u"'' ist kein g\u00FCltiger Integerwert.");
  // One more than the largest 32-bit signed value, so it must fail instead of wrapping round.
  EXPECT_THROW(A.SetAsDelimitedText(u"1;2147483648"), EConvertError);
  // The quote inside an unquoted field is refused by the CSV reader, so the error has a different
  // type from a bad number.
  EXPECT_THROW(A.SetAsDelimitedText(u"1;2\"3"), ETesselCSVReaderError);
  EXPECT_EQ(Values(A), u"8;9");

  A.SetAsDelimitedText(u"");
  EXPECT_TRUE(A.IsEmpty());
  EXPECT_EQ(A.GetCapacity(), 0);
}

TEST_F(Containers, IntegerArrayPersistentForm) {
  TTesselIntegerArray A;
  A.SetAsDelimitedText(u"3;-1;12");
  const std::vector<std::uint8_t> Bytes = Saved(A);
  // Little-endian 32-bit numbers: capacity 4, count 3, then the values 3, -1 and 12.
  EXPECT_EQ(ToHex(Bytes), "04 00 00 00 03 00 00 00 03 00 00 00 FF FF FF FF 0C 00 00 00");
  // Reading replaces the contents, whatever the array held before.
  TTesselIntegerArray Back;
  // Longer than the stored array, so any value left over would show.
  Back.SetAsDelimitedText(u"1;2;3;4;5;6");
  Load(Back, Bytes);
  EXPECT_EQ(Values(Back), u"3;-1;12");
  EXPECT_EQ(Back.GetCapacity(), 4);
  EXPECT_EQ(Saved(Back), Bytes);

  // A stored capacity is taken as it is without reserving the room.
  Load(Back, hex("FF FF FF 07 01 00 00 00 2A 00 00 00"));
  EXPECT_EQ(Back.GetCapacity(), 134217727);
  // The stated capacity would claim there is plenty of room, so Add has to go by the room really
  // reserved.
  Back.Add(43);
  EXPECT_EQ(Values(Back), u"42;43");
}

TEST_F(Containers, IntegerArrayStoredCountsAreChecked) {
  const struct TCase {
    const char* Bytes;
    const char16_t* Message; // nullptr: ETesselReaderError
  } Cases[] = {
      {"04 00 00 00 FF FF FF FF", u"Die Anzahl -1 passt nicht zur Kapazit\u00E4t 4 der Liste."},
      {"02 00 00 00 03 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00",
       u"Die Anzahl 3 passt nicht zur Kapazit\u00E4t 2 der Liste."},
      {"FF FF FF FF 00 00 00 00", u"Kapazit\u00E4t der Liste ist ersch\u00F6pft (-1)"},
      {"00 00 00 08 00 00 00 00", u"Kapazit\u00E4t der Liste ist ersch\u00F6pft (134217728)"},
      {"FF FF FF 07 FF FF FF 07", nullptr}, // far more values than bytes
      {"04 00 00 00 02 00 00 00 01 00 00 00", nullptr},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Bytes);
    TTesselIntegerArray A;
    // Old contents that must survive a failed read, which means the new values may not replace
    // them until reading has succeeded.
    A.SetAsDelimitedText(u"5;6");
    if (Case.Message != nullptr) {
      ExpectError<ETesselIntegerArrayError>([&] { Load(A, hex(Case.Bytes)); }, Case.Message);
    } else {
      // Here the counts themselves are acceptable and the read fails because the bytes run out.
      EXPECT_THROW(Load(A, hex(Case.Bytes)), ETesselReaderError);
    }
    EXPECT_EQ(Values(A), u"5;6");
    EXPECT_EQ(A.GetCapacity(), 4);
  }
}

// Stored counts within the reader's block limit, through a zlib stream that
// ends after a few bytes: each read fails having allocated about what came.
TEST_F(Containers, ContainersFromAStreamOfUnknownLengthTakeRoomAsItemsArrive) {
  TTesselIntegerArray A;
  A.SetAsDelimitedText(u"5;6");
  // Capacity and count are both 2^26, but two values follow. Reserving four bytes for each
  // promised value would take 256 MiB, far over the 1 MiB allowed below.
  const TAllocations ArrayCost = AllocationsDuring([&] {
    EXPECT_THROW(LoadDeflated(A, hex("00 00 00 04 00 00 00 04 01 00 00 00 02 00 00 00")),
                 ETesselReaderError);
  });
  EXPECT_LT(ArrayCost.Total, std::size_t{1} << 20);
  EXPECT_EQ(Values(A), u"5;6");

  TTesselQueue Queue;
  std::vector<std::uint8_t> QueueForm = Saved(Queue);
  const std::int32_t Many = 1 << 24;
  // An empty queue's form ends with its item count; overwriting those four bytes promises 2^24
  // items that never come.
  std::memcpy(QueueForm.data() + QueueForm.size() - 4, &Many, 4);
  const TAllocations QueueCost =
      AllocationsDuring([&] { EXPECT_THROW(LoadDeflated(Queue, QueueForm), ETesselReaderError); });
  EXPECT_LT(QueueCost.Total, std::size_t{1} << 20);

  // A property list keeps the capacity its map states, without its cost.
  TTesselPropertyList Properties;
  // An old entry, to show that loading the empty form removes it.
  Properties.AddLongInt(u"n", 5);
  std::vector<std::uint8_t> PropertiesForm = Saved(TTesselPropertyList());
  const std::int32_t Capacity = 1 << 25;
  // The form starts with the map's capacity. No items are promised, so this load must succeed,
  // unlike the two before it.
  std::memcpy(PropertiesForm.data(), &Capacity, 4);
  const TAllocations PropertiesCost =
      AllocationsDuring([&] { LoadDeflated(Properties, PropertiesForm); });
  EXPECT_LT(PropertiesCost.Total, std::size_t{1} << 20);
  EXPECT_EQ(Properties.Count(), 0);
  // The stated capacity is written out again, so the bytes match although the room was never
  // reserved.
  EXPECT_EQ(Saved(Properties), PropertiesForm);

  // Values many pieces long read whole.
  TTesselIntegerArray Long;
  for (std::int32_t I = 0; I < 50000; ++I) {
    // The values differ from their indexes, so a piece stored at the wrong place would be noticed.
    Long.Add(I * 3 - 7);
  }
  TTesselIntegerArray LongBack;
  LoadDeflated(LongBack, Saved(Long));
  EXPECT_EQ(LongBack.Count(), 50000);
  EXPECT_EQ(LongBack.GetCapacity(), Long.GetCapacity());
  EXPECT_EQ(LongBack.GetValue(49999), 49999 * 3 - 7);
}

// --- Stack and queue -----------------------------------------------------------------------------

TEST_F(Containers, StackIsLastInFirstOut) {
  TTesselStack S;
  EXPECT_TRUE(S.GetItemOwner());
  EXPECT_EQ(S.Pop(), nullptr);
  EXPECT_EQ(S.Peek(), nullptr);
  auto* A = new TQueueItem(u"a");
  // Push returns the object it was given.
  EXPECT_EQ(S.Push(A), A);
  S.Push(new TQueueItem(u"b"));
  S.Push(new TQueueItem(u"c"));
  EXPECT_EQ(S.Size(), 3);
  EXPECT_EQ(TagOf(S.Peek()), u"c");
  EXPECT_EQ(PopAll(S), u"cba");
  EXPECT_EQ(S.Pop(), nullptr);

  // Remove takes the first equal object; Clear and the destructor free.
  S.Push(A = new TQueueItem(u"a"));
  S.Push(new TQueueItem(u"b"));
  // With false the object is taken out without being freed, so the test has to delete it.
  EXPECT_EQ(S.Remove(A, false), A);
  delete A;
  EXPECT_EQ(S.Size(), 1);
  S.Clear();
  EXPECT_EQ(TQueueItem::Live, 0);
  // Left in place on purpose: the destructor must free it, which TearDown checks.
  S.Push(new TQueueItem(u"x"));
}

TEST_F(Containers, QueueIsFirstInFirstOut) {
  TTesselQueue Q;
  EXPECT_EQ(Q.Pop(), nullptr);
  EXPECT_EQ(Q.Peek(), nullptr);
  // Moving the oldest of an empty queue changes nothing.
  EXPECT_EQ(Q.Next(), nullptr);
  EXPECT_EQ(Q.Size(), 0);

  Q.Push(new TQueueItem(u"a"));
  Q.Push(new TQueueItem(u"b"));
  EXPECT_EQ(TagOf(Q.Peek()), u"a");
  // Next returns the oldest item and moves it to the back: a, b becomes b, a. With c pushed
  // afterwards, the popping order is b, a, c.
  EXPECT_EQ(TagOf(Q.Next()), u"a");
  EXPECT_EQ(TagOf(Q.Peek()), u"b");
  EXPECT_EQ(Q.Size(), 2);
  Q.Push(new TQueueItem(u"c"));
  EXPECT_EQ(PopAll(Q), u"bac");

  TQueueItem Kept(u"k");
  // Must come before Clear, as Kept is a local object and an owning queue would delete it.
  Q.SetItemOwner(false);
  Q.Push(&Kept);
  Q.Clear(); // not owning: nothing freed
  // The one live item is Kept.
  EXPECT_EQ(TQueueItem::Live, 1);
}

// Both write the inner list's own form in place and come back in the same order.
TEST_F(Containers, StackAndQueueRoundTrip) {
  TTesselLinkedList List;
  TTesselStack S;
  TTesselQueue Q;
  for (const char16_t* Tag : {u"a", u"b", u"c"}) {
    S.Push(new TQueueItem(Tag));
    Q.Push(new TQueueItem(Tag));
  }
  for (const char16_t* Tag : {u"c", u"b", u"a"}) {
    // The queue's bytes match a list filled in reverse, while the stack's match a list filled in
    // pushing order.
    List.Add(new TQueueItem(Tag)); // the queue's list is newest first
  }
  EXPECT_EQ(Saved(Q), Saved(List));
  List.Clear();
  for (const char16_t* Tag : {u"a", u"b", u"c"}) {
    List.Add(new TQueueItem(Tag));
  }
  EXPECT_EQ(Saved(S), Saved(List));

  // Popping the clones leaves the originals full; their items are freed when S and Q are
  // destroyed.
  EXPECT_EQ(PopAll(*CloneOf(Q)), u"abc");
  EXPECT_EQ(PopAll(*CloneOf(S)), u"cba");

  // A sorted order read from a stream does not move what is pushed later.
  TTesselLinkedList Sorted;
  Sorted.SetSorted(true);
  Sorted.Add(new TQueueItem(u"m", 5));
  TTesselStack FromSorted;
  Load(FromSorted, Saved(Sorted));
  // Key 1 sorts before key 5, so a stack that kept the sorted order would place n below m and Peek
  // would show m.
  FromSorted.Push(new TQueueItem(u"n", 1));
  EXPECT_EQ(TagOf(FromSorted.Peek()), u"n");
}

// --- Property list -------------------------------------------------------------------------------

TEST_F(Containers, PropertyListReplacesAndFreesValues) {
  TTesselPropertyList L;
  L.AddLongInt(u"n", 5);
  // The same name again replaces both value and type, so the count stays 1 and the old typed read
  // fails.
  L.AddString(u"n", u"x");
  EXPECT_EQ(L.Count(), 1);
  EXPECT_EQ(L.GetAsString(u"n"), u"x");
  ExpectError<EInvalidCast>([&] { L.GetAsLongInt(u"n"); }, u"Ung\u00FCltige Typumwandlung");
  EXPECT_TRUE(L.Exists(u"n"));
  EXPECT_FALSE(L.Exists(u"N"));

  // A replaced box has no other owner: the list frees it.
  L.Add(u"c", std::make_unique<TCountedBox>(1));
  L.Add(u"c", std::make_unique<TCountedBox>(2));
  // The first box was freed on replacement; the second is still held.
  EXPECT_EQ(TCountedBox::Live, 1);
  EXPECT_EQ(L.GetAsLongWord(u"c"), 2u);
  L.Add(u"d", std::make_unique<TCountedBox>(3));
  L.Remove(u"c");
  L.Remove(u"absent");
  // The box left is the one under d; removing an absent name does nothing.
  EXPECT_EQ(TCountedBox::Live, 1);
  L.Clear();
  EXPECT_EQ(TCountedBox::Live, 0);
  EXPECT_EQ(L.Count(), 0);

  L.Add(u"e", std::make_unique<TCountedBox>(4)); // freed with the list
  // With true the list owns the object and frees it at the end of the test.
  L.AddObject(u"owned", new TQueueItem(u"o"), true);
}

TEST_F(Containers, PropertyListTypedValues) {
  const TGUID G = StringToGUID(u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  // Stream and Item are declared before the list, so they outlive it; the list refers to them
  // without owning them.
  TTesselMemoryStream Stream;
  TQueueItem Item(u"i");
  TTesselPropertyList L;
  L.AddBoolean(u"bool", true);
  L.AddByte(u"byte", 200);
  L.AddChar(u"char", u'\u00E4');
  L.AddDateTime(u"date", 45000.5);
  L.AddGuid(u"guid", G);
  // Needs more than 32 bits, and the 4000000000 below exceeds the signed 32-bit range, so a
  // narrower box would show.
  L.AddInt64(u"int64", -5000000000);
  L.AddLongInt(u"long", -7);
  L.AddLongWord(u"longword", 4000000000u);
  L.AddShortInt(u"short", -8);
  L.AddSmallInt(u"small", -300);
  L.AddString(u"string", u"Stra\u00DFe");
  L.AddWord(u"word", 60000);
  L.AddObject(u"object", &Item, false);
  L.AddStream(u"stream", &Stream);
  L.AddSingle(u"single", 1.5f);
  L.AddDouble(u"double", 2.5);
  L.AddExtended(u"extended", 3.5L);
  L.AddCurrency(u"currency", TCurrency::FromScaled(12345));

  EXPECT_TRUE(L.GetAsBoolean(u"bool"));
  EXPECT_EQ(L.GetAsByte(u"byte"), 200);
  EXPECT_EQ(L.GetAsChar(u"char"), u'\u00E4');
  EXPECT_EQ(L.GetAsDateTime(u"date"), 45000.5);
  EXPECT_EQ(L.GetAsGuid(u"guid"), G);
  EXPECT_EQ(L.GetAsInt64(u"int64"), -5000000000);
  EXPECT_EQ(L.GetAsLongInt(u"long"), -7);
  EXPECT_EQ(L.GetAsLongWord(u"longword"), 4000000000u);
  EXPECT_EQ(L.GetAsShortInt(u"short"), -8);
  EXPECT_EQ(L.GetAsSmallInt(u"small"), -300);
  EXPECT_EQ(L.GetAsString(u"string"), u"Stra\u00DFe");
  EXPECT_EQ(L.GetAsWord(u"word"), 60000);
  EXPECT_EQ(L.GetAsObject(u"object"), &Item);
  EXPECT_EQ(L.GetAsBinary(u"stream"), &Stream);
  // These four are checked by the kind of box, not by their value.
  EXPECT_EQ(L.GetItem(u"single")->ValueType(), TTesselValueType::vtypeSingle);
  EXPECT_EQ(L.GetItem(u"double")->ValueType(), TTesselValueType::vtypeDouble);
  EXPECT_EQ(L.GetItem(u"extended")->ValueType(), TTesselValueType::vtypeExtended);
  EXPECT_EQ(L.GetItem(u"currency")->ValueType(), TTesselValueType::vtypeCurrency);
  EXPECT_EQ(L.Count(), 18);

  // A name without a value.
  EXPECT_EQ(L.GetItem(u"none"), nullptr);
  ExpectError<EPropertyError>([&] { L.GetAsString(u"none"); },
                              u"Eigenschaft \"none\" wurde nicht gefunden.");
  // Another kind of box, also a near one.
  EXPECT_THROW(L.GetAsLongInt(u"short"), EInvalidCast);
  EXPECT_THROW(L.GetAsWord(u"byte"), EInvalidCast);
  EXPECT_THROW(L.GetAsObject(u"stream"), EInvalidCast);
}

TEST_F(Containers, PropertyListPersistentForm) {
  TTesselPropertyList L;
  L.AddString(u"name", u"Anna");
  L.AddBoolean(u"admin", true);
  L.AddLongWord(u"id", 77);
  TTesselHashMap Map;
  Map.Put(u"name", new TTesselString(u"Anna"));
  Map.Put(u"admin", new TTesselBoolean(true));
  Map.Put(u"id", new TTesselLongWord(77));
  // Byte for byte equal to a map with the same entries put in the same order.
  EXPECT_EQ(Saved(L), Saved(Map)); // the map's form, in place

  const std::unique_ptr<TTesselPropertyList> Back = CloneOf(L);
  EXPECT_EQ(Back->Count(), 3);
  EXPECT_EQ(Back->GetAsString(u"name"), u"Anna");
  EXPECT_TRUE(Back->GetAsBoolean(u"admin"));
  EXPECT_EQ(Back->GetAsLongWord(u"id"), 77u);
}

// A stream may name any persistent class as a value; such a value is kept and
// owned, but no typed read hands it out as a box.
TEST_F(Containers, PropertyListFromStreamChecksValues) {
  TTesselHashMap Map;
  Map.Put(u"item", new TQueueItem(u"i"));
  Map.Put(u"n", new TTesselLongWord(1));
  TTesselPropertyList L;
  L.AddString(u"old", u"gone");
  // Loading replaces the list, so the entry "old" must be gone.
  Load(L, Saved(Map));
  EXPECT_EQ(L.Count(), 2);
  EXPECT_FALSE(L.Exists(u"old"));
  EXPECT_EQ(L.GetAsLongWord(u"n"), 1u);
  EXPECT_THROW(L.GetItem(u"item"), EInvalidCast);
  EXPECT_THROW(L.GetAsString(u"item"), EInvalidCast);
  // One item belongs to the map and one to the list; the refused reads have freed neither.
  EXPECT_EQ(TQueueItem::Live, 2);

  // A nil name is refused by the map.
  const std::string NilKey =
      "10 00 00 00 00 00 00 00 00 00 E8 3F 01 00 00 00 00 00 00 00 00 00 00 00";
  ExpectError<ETesselMapError>([&] { Load(L, hex(NilKey)); },
                               u"Der Schl\u00FCssel darf nicht NIL sein.");
}

// --- Synchronized property list ------------------------------------------------------------------

TEST_F(Containers, SynchronizedPropertyListForwards) {
  TTesselSynchronizedPropertyList S;
  S.AddLongInt(u"n", 5);
  S.AddString(u"s", u"x");
  S.Add(u"c", std::make_unique<TCountedBox>(9));
  EXPECT_EQ(S.Count(), 3);
  EXPECT_EQ(S.GetAsLongInt(u"n"), 5);
  EXPECT_EQ(S.GetAsString(u"s"), u"x");
  EXPECT_TRUE(S.Exists(u"c"));
  EXPECT_EQ(S.GetItem(u"c")->ValueType(), TTesselValueType::vtypeLongWord);
  EXPECT_THROW(S.GetAsBoolean(u"s"), EInvalidCast);
  S.Remove(u"c");
  EXPECT_EQ(TCountedBox::Live, 0);
  {
    // Holds the lock until the end of the block.
    const TTesselPropertyListLock Guard(S);
    // Both give the guarded list itself, not a copy.
    EXPECT_EQ(&Guard.List(), S.Extract());
    Guard.List().AddBoolean(u"b", true);
    // This thread already holds the lock, so one that is not re-entrant would hang here.
    EXPECT_TRUE(S.GetAsBoolean(u"b")); // re-entrant for the holder
  }
  S.Clear();
  EXPECT_EQ(S.Count(), 0);
  S.Add(u"c", std::make_unique<TCountedBox>(9)); // freed with the list
}

// Writers replace the box that readers read from; a reader that used the box
// after leaving the section would read a freed box (reported by the sanitizer).
TEST_F(Containers, SynchronizedPropertyListReadsUnderItsLock) {
  TTesselSynchronizedPropertyList S;
  // Set before the threads start: reading a missing name throws, and an exception leaving a
  // thread's function ends the process.
  S.AddString(u"s", u"value 0");
  std::atomic<bool> Wrong{false};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 2; ++T) {
    // T is captured by value because the loop changes it while the thread runs.
    Threads.emplace_back([&S, T] {
      for (int I = 0; I < 5000; ++I) {
        // The factor 100000 keeps the two writers' numbers apart. The 40 extra characters make the
        // text too long for the usual in-place string storage, so its characters live in heap
        // memory that is freed with the box.
        S.AddString(u"s", u"value " + IntToStr(T * 100000 + I) + UString(40, u'x'));
      }
    });
    Threads.emplace_back([&S, &Wrong] {
      for (int I = 0; I < 5000; ++I) {
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        if (S.GetAsString(u"s").rfind(u"value ", 0) != 0) {
          // Both reader threads may set the flag, hence the atomic; it is checked after they have
          // ended.
          Wrong = true;
        }
      }
    });
  }
  for (std::thread& T : Threads) {
    // A thread must be joined before its object is destroyed, and the threads use S and Wrong by
    // reference.
    T.join();
  }
  EXPECT_FALSE(Wrong);
  // All writes went to one name, so they replaced its value and added no entries.
  EXPECT_EQ(S.Count(), 1);
}

} // namespace containerstest
} // namespace velora
