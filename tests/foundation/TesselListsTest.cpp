#include "foundation/TesselLists.h"

#include "foundation/TesselClassReg.h"
#include "foundation/TesselIO.h"
#include "support/TestSupport.h"

#include <random>

namespace velora {
namespace liststest {

// A persistent item that orders by Key, carries a Tag to tell equal keys apart
// and counts its live instances.
class TItem : public TTesselPersistent {
  VELORA_CLASS(TItem, TTesselPersistent)
public:
  static inline int Live = 0;

  TItem() { ++Live; }
  TItem(std::int32_t AKey, UString ATag) : FKey(AKey), FTag(std::move(ATag)) { ++Live; }
  ~TItem() override { --Live; }

  std::int32_t GetKey() const { return FKey; }
  void SetKey(std::int32_t A) { FKey = A; }
  const UString& GetTag() const { return FTag; }
  void SetTag(const UString& A) { FTag = A; }

  int Compare(const TTesselObject* AnObject) const override {
    const std::int32_t Other = static_cast<const TItem*>(AnObject)->FKey;
    return FKey < Other ? -1 : (FKey > Other ? 1 : 0);
  }
  // A copy of an item tagged "fail" fails, for the all-or-nothing Assign.
  void Assign(const TTesselObject* AnObject) override {
    const auto* Source = static_cast<const TItem*>(AnObject);
    if (Source->FTag == u"fail") {
      throw ETesselAssignError(SAssignError);
    }
    FKey = Source->FKey;
    FTag = Source->FTag;
  }

  static void DefineProperties(TTesselPropertyCatalogue& AList) {
    AList.Add(u"Key", &TItem::GetKey, &TItem::SetKey);
    AList.Add(u"Tag", &TItem::GetTag, &TItem::SetTag);
  }

private:
  std::int32_t FKey = 0;
  UString FTag;
};

// Equal by key, for the operations that look for an equal item.
class TValueItem : public TItem {
  VELORA_CLASS(TValueItem, TItem)
public:
  using TItem::TItem;
  bool Equals(const TTesselObject* AnObject) const override {
    return AnObject != nullptr && AnObject->Is<TItem>() &&
           static_cast<const TItem*>(AnObject)->GetKey() == GetKey();
  }
};

// A typed list as other units derive them: sorted through its own class.
class TTypedList : public TTesselArrayList {
  VELORA_CLASS(TTypedList, TTesselArrayList)
};

// Not persistent: a list holding it cannot be written.
class TPlain : public TTesselObject {
  VELORA_CLASS(TPlain, TTesselObject)
};

VELORA_IMPLEMENT_CLASS(TItem, TTesselPersistent)
VELORA_IMPLEMENT_CLASS(TValueItem, TItem)
VELORA_IMPLEMENT_CLASS(TPlain, TTesselObject)
VELORA_IMPLEMENT_CLASS(TTypedList, TTesselArrayList)

// The tags of the list's items in order ("-" for a nil item).
UString Tags(const TTesselAbstractList& AList) {
  UString R;
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    const auto* Item = static_cast<const TItem*>(AList.GetItem(I));
    R += Item == nullptr ? UString(u"-") : Item->GetTag();
  }
  return R;
}

// Items with keys from the digits and one-letter tags a, b, c, ... in turn.
void Fill(TTesselAbstractList& AList, std::string_view AKeys) {
  char16_t Tag = u'a';
  for (const char K : AKeys) {
    AList.Add(new TItem(K - '0', UString(1, Tag++)));
  }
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

template <class E, class F> void ExpectError(F AAction, std::u16string_view AMessage) {
  try {
    AAction();
    ADD_FAILURE() << "no exception";
  } catch (const E& Error) {
    EXPECT_EQ(Error.Message(), AMessage);
  }
}

class Lists : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTesselListsClasses();
    ClassRegistry().AddClass(TItem::StaticClass());
    ClassRegistry().AddClass(TValueItem::StaticClass());
    ClassRegistry().AddClass(TPlain::StaticClass());
    TItem::Live = 0;
  }
  // Every test ends with every item freed exactly once.
  void TearDown() override { EXPECT_EQ(TItem::Live, 0); }

  template <class F> std::vector<std::uint8_t> Written(F AWrite) {
    TTesselMemoryStream Stream;
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter ObjectWriter(Writer);
    AWrite(ObjectWriter);
    Writer.FlushBuffer();
    return Bytes(Stream);
  }

  std::unique_ptr<TTesselAbstractList> ReadList(const std::vector<std::uint8_t>& AData) {
    TTesselBufferStream Stream(const_cast<std::uint8_t*>(AData.data()),
                               static_cast<std::int64_t>(AData.size()));
    TTesselStreamReader Reader(Stream, 0);
    TTesselObjectReader R(Reader);
    auto List = R.ReadObject<TTesselAbstractList>();
    R.Finish();
    return List;
  }
};

// --- Sorting ------------------------------------------------------------------------------------

// The quicksort as a plain recursive transcription, over keys and tags.
struct TRefItem {
  int Key;
  char16_t Tag;
};
void RefSort(std::vector<TRefItem>& A, int L, int R) {
  int I;
  do {
    I = L;
    int J = R;
    int P = (L + R) >> 1;
    do {
      while (A[static_cast<std::size_t>(I)].Key < A[static_cast<std::size_t>(P)].Key) {
        ++I;
      }
      while (A[static_cast<std::size_t>(J)].Key > A[static_cast<std::size_t>(P)].Key) {
        --J;
      }
      if (I <= J) {
        std::swap(A[static_cast<std::size_t>(I)], A[static_cast<std::size_t>(J)]);
        if (P == I) {
          P = J;
        } else if (P == J) {
          P = I;
        }
        ++I;
        --J;
      }
    } while (I <= J);
    if (L < J) {
      RefSort(A, L, J);
    }
    L = I;
  } while (I < R);
}

TEST_F(Lists, QuicksortLeavesEqualItemsInItsOwnOrder) {
  TTesselArrayList List;
  Fill(List, "2121");
  List.Sort();
  // Worked by hand: the two pairs of equal keys both come out reversed.
  EXPECT_EQ(Tags(List), u"dbac");

  TTesselArrayList Seven;
  Fill(Seven, "3121321");
  Seven.Sort();
  EXPECT_EQ(Tags(Seven), u"dgbfcae");
}

TEST_F(Lists, QuicksortMatchesTheAlgorithmOnManyTies) {
  std::mt19937 Rng(7);
  for (int Round = 0; Round < 300; ++Round) {
    const int N = static_cast<int>(Rng() % 70);
    std::vector<TRefItem> Ref;
    std::string Keys;
    for (int I = 0; I < N; ++I) {
      const int K = static_cast<int>(Rng() % 4);
      Keys += static_cast<char>('0' + K);
      Ref.push_back({K, static_cast<char16_t>(u'!' + I)});
    }
    if (N > 1) {
      RefSort(Ref, 0, N - 1);
    }
    UString Expected;
    for (const auto& R : Ref) {
      Expected += R.Tag;
    }
    // The array list, a subclass of it and the linked list take different
    // ways to their items; all must give the same order.
    TTesselArrayList Array;
    TTypedList Typed;
    TTesselLinkedList Linked;
    for (int I = 0; I < N; ++I) {
      const int Key = Keys[static_cast<std::size_t>(I)] - '0';
      Array.Add(new TItem(Key, UString(1, u'!' + I)));
      Typed.Add(new TItem(Key, UString(1, u'!' + I)));
      if (Round < 40) {
        Linked.Add(new TItem(Key, UString(1, u'!' + I)));
      }
    }
    Array.Sort();
    Typed.Sort();
    ASSERT_EQ(Tags(Array), Expected) << Keys;
    ASSERT_EQ(Tags(Typed), Expected) << Keys;
    if (Round < 40) {
      Linked.Sort();
      ASSERT_EQ(Tags(Linked), Expected) << Keys;
    }
  }
}

TEST_F(Lists, CompareHandlerDecidesAndNilItemsSortFirst) {
  TTesselArrayList List;
  Fill(List, "123");
  List.Add(nullptr);
  List.Sort();
  EXPECT_EQ(Tags(List), u"-abc");
  // Descending by a handler bound to the list.
  TTesselAbstractList* SeenSender = nullptr;
  List.SetOnCompare(
      [&](TTesselAbstractList* Sender, TTesselObject* A, TTesselObject* B, std::int32_t& Result) {
        SeenSender = Sender;
        const int KA = A ? static_cast<TItem*>(A)->GetKey() : 0;
        const int KB = B ? static_cast<TItem*>(B)->GetKey() : 0;
        Result = KB - KA;
      });
  List.Sort();
  EXPECT_EQ(Tags(List), u"cba-");
  EXPECT_EQ(SeenSender, &List);
}

TEST_F(Lists, SortedFlagSortsOnceAndOnlyAddKeepsIt) {
  TTesselArrayList List;
  Fill(List, "312");
  List.SetSorted(true);
  EXPECT_EQ(Tags(List), u"bca");
  List.Insert(0, new TItem(9, u"x")); // placed exactly where told
  EXPECT_EQ(Tags(List), u"xbca");
  List.SetSorted(false);
  List.Add(new TItem(0, u"y"));
  EXPECT_EQ(Tags(List), u"xbcay");
}

TEST_F(Lists, SwitchingSortedOnLeavesAListInOrderAsItIs) {
  // Equal keys in their order of arrival: a sort would swap them.
  TTesselArrayList List;
  Fill(List, "1122233");
  const UString Before = Tags(List);
  List.SetSorted(true);
  EXPECT_EQ(Tags(List), Before);
  EXPECT_TRUE(List.IsInOrder());
  // Out of order, it is sorted as before.
  List.SetSorted(false);
  List.Add(new TItem(0, u"z"));
  EXPECT_FALSE(List.IsInOrder());
  List.SetSorted(true);
  EXPECT_EQ(Tags(List).front(), u'z');
  EXPECT_TRUE(List.IsInOrder());
}

// --- Sorted insertion ---------------------------------------------------------------------------

TEST_F(Lists, SortedInsertionUnderEachDuplicatesPolicy) {
  struct Case {
    TDuplicates Policy;
    bool Added;
    const char16_t* After;
    std::int32_t Index;
  } Cases[] = {
      // dupAccept goes in front of all equal items (c already went before b).
      {TDuplicates::dupAccept, true, u"axcbd", 1},
      // dupIgnore refuses and reports where an equal item stands.
      {TDuplicates::dupIgnore, false, u"acbd", 1},
      {TDuplicates::dupError, false, u"acbd", -1},
  };
  for (const Case& C : Cases) {
    TTesselArrayList List;
    List.SetSorted(true);
    Fill(List, "1223");
    List.SetDuplicates(C.Policy);
    auto Extra = std::make_unique<TItem>(2, u"x");
    std::int32_t Index = -1;
    if (C.Policy == TDuplicates::dupError) {
      ExpectError<ETesselCollectionError>([&] { List.Add(Extra.get(), Index); },
                                          u"Keine Duplikate in der Liste erlaubt.");
    } else {
      const bool Added = List.Add(Extra.get(), Index);
      EXPECT_EQ(Added, C.Added);
      EXPECT_EQ(Index, C.Index);
      if (Added) {
        Extra.release();
      }
    }
    EXPECT_EQ(Tags(List), C.After);
  }
}

TEST_F(Lists, UnsortedListAppendsWhateverTheDuplicatesPolicy) {
  TTesselArrayList List;
  List.SetDuplicates(TDuplicates::dupError);
  Fill(List, "22");
  TItem* Same = static_cast<TItem*>(List.GetItem(0));
  List.Add(Same);
  EXPECT_EQ(Tags(List), u"aba");
  List.Delete(2, false);
}

// --- Array list ---------------------------------------------------------------------------------

TEST_F(Lists, ArrayListGrowsInItsStepsAndClearReleasesTheBlock) {
  TTesselArrayList List(false);
  std::vector<std::int32_t> Seen;
  for (int I = 0; I < 96; ++I) {
    List.Add(nullptr);
    if (Seen.empty() || Seen.back() != List.GetCapacity()) {
      Seen.push_back(List.GetCapacity());
    }
  }
  EXPECT_EQ(Seen, (std::vector<std::int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
  List.Clear();
  EXPECT_EQ(List.GetCapacity(), 0);
  EXPECT_EQ(List.Count(), 0);

  Fill(List, "12");
  List.SetItemOwner(true);
  ExpectError<ETesselCollectionError>([&] { List.SetCapacity(1); },
                                      u"Kapazit\u00E4t der Liste ist ersch\u00F6pft (1)");
  ExpectError<ETesselCollectionError>([&] { List.SetCapacity(134217728); },
                                      u"Kapazit\u00E4t der Liste ist ersch\u00F6pft (134217728)");
  List.SetCapacity(10);
  EXPECT_EQ(Tags(List), u"ab");
}

TEST_F(Lists, IndexErrorsNameTheIndexAndChangeNothing) {
  TTesselArrayList List;
  Fill(List, "123");
  auto Item = std::make_unique<TItem>(0, u"x");
  const std::pair<std::function<void()>, const char16_t*> Cases[] = {
      {[&] { List.GetItem(3); }, u"Listenindex \u00FCberschreitet das Maximum (3)"},
      {[&] { List.GetItem(-1); }, u"Listenindex \u00FCberschreitet das Maximum (-1)"},
      {[&] { List.SetItem(3, Item.get()); }, u"Listenindex \u00FCberschreitet das Maximum (3)"},
      {[&] { List.Delete(3, true); }, u"Listenindex \u00FCberschreitet das Maximum (3)"},
      {[&] { List.Insert(4, Item.get()); }, u"Listenindex \u00FCberschreitet das Maximum (4)"},
      {[&] { List.Exchange(0, 5); }, u"Listenindex \u00FCberschreitet das Maximum (5)"},
  };
  for (const auto& [Action, Message] : Cases) {
    ExpectError<ETesselCollectionError>(Action, Message);
    EXPECT_EQ(Tags(List), u"abc");
  }
  List.Insert(3, Item.release()); // Count itself is a valid place to insert
  EXPECT_EQ(Tags(List), u"abcx");
}

TEST_F(Lists, OwnershipOfRemovingOperations) {
  TTesselArrayList List;
  Fill(List, "1234");
  EXPECT_EQ(List.Delete(0, true), nullptr);
  EXPECT_EQ(TItem::Live, 3);
  std::unique_ptr<TTesselObject> Taken(List.Delete(0, false));
  EXPECT_EQ(static_cast<TItem*>(Taken.get())->GetTag(), u"b");
  TItem Absent(2, u"z");
  EXPECT_EQ(List.Remove(&Absent, true), nullptr);
  EXPECT_EQ(List.Count(), 2);

  // Nil items: Remove(nil) takes the first, Pack takes all.
  List.Insert(0, nullptr);
  List.Insert(2, nullptr);
  List.Add(nullptr);
  EXPECT_EQ(Tags(List), u"-c-d-");
  EXPECT_EQ(List.Remove(nullptr, true), nullptr);
  EXPECT_EQ(Tags(List), u"c-d-");
  List.Pack();
  EXPECT_EQ(Tags(List), u"cd");

  // A non-owning list frees nothing, not even on Clear() or destruction.
  {
    TTesselArrayList View(false);
    View.Add(List.GetItem(0));
    View.Clear();
    View.Add(List.GetItem(1));
  }
  EXPECT_EQ(TItem::Live, 4); // c, d, the taken b and Absent

  auto Owned = List.Extract(0);
  EXPECT_EQ(static_cast<TItem*>(Owned.get())->GetTag(), u"c");
  TTesselArrayList View(false);
  View.Add(List.GetItem(0));
  ExpectError<ETesselCollectionError>([&] { View.Extract(0); }, u"Illegaler Befehlsaufruf.");
}

TEST_F(Lists, EqualityDrivenSearchesAndBulkOperations) {
  TTesselArrayList List;
  for (int K : {1, 2, 3, 2}) {
    List.Add(new TValueItem(K, UString(1, static_cast<char16_t>(u'a' + List.Count()))));
  }
  TValueItem Two(2, u"q");
  EXPECT_EQ(List.IndexOf(&Two), 1);
  EXPECT_EQ(List.LastIndexOf(&Two), 3);
  EXPECT_TRUE(List.Contains(&Two));
  EXPECT_EQ(List.IndexOf(nullptr), -1);

  // RemoveAll never frees; RetainAll frees what it removes from an owning list.
  TTesselArrayList Probe;
  Probe.Add(new TValueItem(2, u"p"));
  TTesselArrayList Keep(false);
  const int Before = TItem::Live;
  {
    TTesselArrayList Removed(true);
    // What RemoveAll takes out is not freed: collect it to free it here.
    std::vector<TTesselObject*> Out;
    for (std::int32_t I = 0; I < List.Count(); ++I) {
      if (Probe.Contains(List.GetItem(I))) {
        Out.push_back(List.GetItem(I));
      }
    }
    EXPECT_TRUE(List.RemoveAll(Probe));
    EXPECT_EQ(TItem::Live, Before);
    EXPECT_EQ(Tags(List), u"ac");
    for (TTesselObject* O : Out) {
      Removed.Add(O);
    }
  }
  Probe.Clear();
  Probe.Add(new TValueItem(3, u"p"));
  EXPECT_TRUE(List.RetainAll(Probe));
  EXPECT_EQ(Tags(List), u"c");
  EXPECT_TRUE(List.ContainsAll(Probe));
  EXPECT_TRUE(List.ContainsAll(Keep));
  EXPECT_FALSE(List.RetainAll(Probe));
}

TEST_F(Lists, AddAllAndMoveAllKeepEveryItemOwned) {
  TTesselArrayList Target;
  EXPECT_FALSE(Target.AddAll(nullptr));
  EXPECT_FALSE(Target.MoveAll(nullptr));
  Target.SetSorted(true);
  Target.SetDuplicates(TDuplicates::dupIgnore);
  Fill(Target, "1");

  TTesselLinkedList Source;
  Fill(Source, "312");
  EXPECT_TRUE(Target.MoveAll(&Source));
  // The item equal to one in Target was refused and stays with its owner.
  EXPECT_EQ(Tags(Target), u"aca");
  EXPECT_EQ(Tags(Source), u"b");
  EXPECT_FALSE(Target.MoveAll(&Target));
  EXPECT_EQ(Target.Count(), 3);

  // Adding a list to itself takes its items once, then stops.
  TTesselArrayList View(false);
  View.Add(Target.GetItem(0));
  View.Add(Target.GetItem(1));
  EXPECT_TRUE(View.AddAll(&View));
  EXPECT_EQ(Tags(View), u"acac");
  EXPECT_TRUE(View.InsertAll(1, &View));
  EXPECT_EQ(Tags(View), u"aacaccac");
}

TEST_F(Lists, MoveEndsLastBothWaysAndNeverDropsTheItem) {
  TTesselArrayList List;
  Fill(List, "1234");
  List.Move(0, 4);
  EXPECT_EQ(Tags(List), u"bcda");
  List.Move(0, 3);
  EXPECT_EQ(Tags(List), u"cdab");
  List.Move(3, 0);
  EXPECT_EQ(Tags(List), u"bcda");
  // A target outside the list after the removal: the item goes back.
  EXPECT_THROW(List.Move(1, 4 + 1), ETesselCollectionError);
  EXPECT_EQ(Tags(List), u"bcda");

  // Sorted: the append case goes through Add, so the item lands at its place.
  TTesselArrayList Sorted;
  Sorted.SetSorted(true);
  Fill(Sorted, "123");
  Sorted.Insert(0, new TItem(9, u"z"));
  Sorted.Move(0, 4);
  EXPECT_EQ(Tags(Sorted), u"abcz");
  Sorted.Insert(0, new TItem(2, u"y"));
  Sorted.SetDuplicates(TDuplicates::dupIgnore);
  Sorted.Move(0, 5); // refused by Add: stays where it was
  EXPECT_EQ(Tags(Sorted), u"yabcz");
}

TEST_F(Lists, ExchangeAndFirstLastOnBothLists) {
  TTesselArrayList Array;
  TTesselLinkedList Linked;
  for (TTesselAbstractList* L : std::initializer_list<TTesselAbstractList*>{&Array, &Linked}) {
    EXPECT_EQ(L->First(), nullptr);
    EXPECT_EQ(L->Last(), nullptr);
    Fill(*L, "12345");
    L->Exchange(3, 0);
    L->Exchange(1, 1);
    EXPECT_EQ(Tags(*L), u"dbcae");
    EXPECT_EQ(static_cast<TItem*>(L->First())->GetTag(), u"d");
    EXPECT_EQ(static_cast<TItem*>(L->Last())->GetTag(), u"e");
  }
}

// --- Iterators ----------------------------------------------------------------------------------

TEST_F(Lists, LinkedListIteratorStartsAnywhereAndReportsMisuse) {
  TTesselLinkedList List;
  Fill(List, "12345");
  for (std::int32_t I = 0; I < 5; ++I) {
    const auto It = List.CreateListIterator(I);
    EXPECT_EQ(It->NextIndex(), I);
    EXPECT_EQ(static_cast<TItem*>(It->Next())->GetTag(), UString(1, u'a' + I));
  }
  const auto End = List.CreateListIterator(5);
  EXPECT_FALSE(End->HasNext());
  ExpectError<ETesselCollectionError>([&] { End->Next(); },
                                      u"Angefordertes Listenelement nicht gefunden.");
  ExpectError<ETesselCollectionError>([&] { List.CreateListIterator(6); },
                                      u"Listenindex \u00FCberschreitet das Maximum (6)");
  ExpectError<ETesselCollectionError>([&] { List.CreateListIterator(-1); },
                                      u"Listenindex \u00FCberschreitet das Maximum (-1)");
  const auto Start = List.CreateListIterator(0);
  ExpectError<ETesselCollectionError>([&] { Start->Previous(); },
                                      u"Angefordertes Listenelement nicht gefunden.");
  ExpectError<ETesselCollectionError>([&] { Start->Remove(true); }, u"Illegaler Befehlsaufruf.");
  Start->Add(new TItem(0, u"x"));
  ExpectError<ETesselCollectionError>([&] { Start->Remove(true); }, u"Illegaler Befehlsaufruf.");
  EXPECT_EQ(Tags(List), u"xabcde");
}

// The same walk on both kinds of iterator; only the error after a second
// Remove differs (the index-based one deletes index -1).
TEST_F(Lists, ListIteratorsAddPreviousAndRemove) {
  struct Case {
    std::unique_ptr<TTesselAbstractList> List;
    const char16_t* SecondRemove;
  };
  Case Cases[2];
  Cases[0] = {std::make_unique<TTesselArrayList>(),
              u"Listenindex \u00FCberschreitet das Maximum (-1)"};
  Cases[1] = {std::make_unique<TTesselLinkedList>(), u"Illegaler Befehlsaufruf."};
  for (Case& C : Cases) {
    TTesselAbstractList& List = *C.List;
    Fill(List, "123");
    const auto It = List.CreateListIterator(0);
    It->Add(new TItem(0, u"x"));
    EXPECT_EQ(Tags(List), u"xabc");
    EXPECT_EQ(It->NextIndex(), 1);
    EXPECT_EQ(static_cast<TItem*>(It->Next())->GetTag(), u"a");
    EXPECT_EQ(static_cast<TItem*>(It->Next())->GetTag(), u"b");
    EXPECT_EQ(static_cast<TItem*>(It->Previous())->GetTag(), u"b");
    EXPECT_EQ(It->PreviousIndex(), 1);
    EXPECT_EQ(It->Remove(true), nullptr);
    EXPECT_EQ(Tags(List), u"xac");
    EXPECT_EQ(static_cast<TItem*>(It->Next())->GetTag(), u"c");
    ExpectError<ETesselCollectionError>(
        [&] {
          It->Remove(true);
          It->Remove(true);
        },
        C.SecondRemove);
    EXPECT_EQ(Tags(List), u"xa");
    // Removing everything through an iterator walks to the end.
    const auto All = List.CreateIterator();
    while (All->HasNext()) {
      All->Next();
      All->Remove(true);
    }
    EXPECT_TRUE(List.IsEmpty());
  }
}

// --- Assign -------------------------------------------------------------------------------------

TEST_F(Lists, AssignCopiesItemsAllOrNothing) {
  TTesselArrayList Source;
  Fill(Source, "312");
  TTesselLinkedList Target;
  Target.SetSorted(true);
  Fill(Target, "9");
  Target.Assign(&Source);
  EXPECT_EQ(Tags(Target), u"bca"); // Add of the receiving list sorts
  for (std::int32_t I = 0; I < 3; ++I) {
    EXPECT_EQ(Source.IndexOf(Target.GetItem(I)), -1); // fresh instances
  }
  EXPECT_EQ(TItem::Live, 6);

  Target.Assign(&Target);
  EXPECT_EQ(Tags(Target), u"bca");

  // A copy that fails, and an equal item a dupError list refuses: the target
  // keeps its items, and the copies made so far are freed.
  Source.Add(new TItem(5, u"fail"));
  EXPECT_THROW(Target.Assign(&Source), ETesselAssignError);
  EXPECT_EQ(Tags(Target), u"bca");
  Source.Delete(3, true);
  Source.Add(new TItem(1, u"d"));
  Target.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(Target.Assign(&Source), ETesselCollectionError);
  EXPECT_EQ(Tags(Target), u"bca");
  EXPECT_EQ(TItem::Live, 7);

  TItem NotAList;
  ExpectError<ETesselAssignError>([&] { Target.Assign(&NotAList); },
                                  u"Inhaltszweisung wird nicht unterst\u00FCtzt.");
}

// --- Persistent form ----------------------------------------------------------------------------

TEST_F(Lists, EmptyListGraphFormIsByteExact) {
  TTesselArrayList List;
  const auto Got = Written([&](TTesselObjectWriter& W) { W.WriteObject(&List); });
  EXPECT_EQ(ToHex(Got),
            ToHex(hex("01 00 00 00"
                      "10 00 00 00 54 00 54 00 65 00 73 00 73 00 65 00 6C 00 41 00 72 00 72 00"
                      "61 00 79 00 4C 00 69 00 73 00 74 00" // "TTesselArrayList"
                      "04 00 00 00 54 00 72 00 75 00 65 00" // ItemOwner "True"
                      "09 00 00 00 64 00 75 00 70 00 41 00 63 00 63 00 65 00 70 00 74 00"
                      "05 00 00 00 46 00 61 00 6C 00 73 00 65 00" // Sorted "False"
                      "00 00 00 00")));                           // Count
}

TEST_F(Lists, WritingSkipsNilItemsWithoutChangingTheList) {
  TTesselLinkedList List;
  List.SetSorted(true);
  Fill(List, "21");
  List.Insert(1, nullptr);
  const auto Got = Written([&](TTesselObjectWriter& W) { List.WriteProperties(W); });
  EXPECT_EQ(Tags(List), u"b-a");
  const std::string Expected = StrHex(u"True") + " " + StrHex(u"dupAccept") + " " +
                               StrHex(u"True") + " 02 00 00 00 01 00 00 00 " + StrHex(u"TItem") +
                               " 01 00 00 00 " + StrHex(u"b") + " 02 00 00 00 " + StrHex(u"TItem") +
                               " 02 00 00 00 " + StrHex(u"a");
  EXPECT_EQ(ToHex(Got), Expected);
}

TEST_F(Lists, GraphFormRoundTripsBothListKinds) {
  for (const bool Linked : {false, true}) {
    std::unique_ptr<TTesselAbstractList> List;
    if (Linked) {
      List = std::make_unique<TTesselLinkedList>();
    } else {
      List = std::make_unique<TTesselArrayList>();
    }
    List->SetDuplicates(TDuplicates::dupIgnore);
    Fill(*List, "5173");
    const auto Data = Written([&](TTesselObjectWriter& W) { W.WriteObject(List.get()); });
    const auto Back = ReadList(Data);
    EXPECT_EQ(Back->ClassType().Name, List->ClassType().Name);
    EXPECT_EQ(Back->GetDuplicates(), TDuplicates::dupIgnore);
    EXPECT_EQ(Tags(*Back), u"abcd");
    EXPECT_EQ(TItem::Live, 8);
    const auto Clone = List->Clone();
    EXPECT_EQ(Tags(static_cast<TTesselAbstractList&>(*Clone)), u"abcd");
  }
}

TEST_F(Lists, ReadingSortsAndKeepsRefusedDuplicatesAside) {
  // Written unsorted with duplicates, read into a sorted dupIgnore list.
  TTesselArrayList List;
  Fill(List, "3131");
  auto Data = Written([&](TTesselObjectWriter& W) { W.WriteObject(&List); });
  const std::string From = StrHex(u"dupAccept") + " " + StrHex(u"False");
  const std::string To = StrHex(u"dupIgnore") + " " + StrHex(u"True");
  std::string Text = ToHex(Data);
  Text.replace(Text.find(From), From.size(), To);
  const auto Back = ReadList(hex(Text));
  EXPECT_EQ(Tags(*Back), u"ba");
  // The two refused items live on beside the list and go with it.
  EXPECT_EQ(TItem::Live, 8);
}

TEST_F(Lists, RefusedItemStaysValidForLaterReferences) {
  // Two inner lists compare equal (the root's Compare); the second holds an
  // item that a view written later refers to.
  TTesselArrayList Outer;
  auto* First = new TTesselArrayList;
  auto* Second = new TTesselArrayList;
  Second->Add(new TItem(4, u"deep"));
  Outer.Add(First);
  Outer.Add(Second);
  TTesselArrayList View(false);
  View.Add(Second->GetItem(0));
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter W(Writer);
    W.WriteObject(&Outer);
    W.WriteObject(&View);
    Writer.FlushBuffer();
  }
  // The outer list now reads sorted with dupIgnore: the second inner list is refused.
  std::string Text = ToHex(Bytes(Stream));
  const std::string From = StrHex(u"dupAccept") + " " + StrHex(u"False");
  Text.replace(Text.find(From), From.size(), StrHex(u"dupIgnore") + " " + StrHex(u"True"));
  const auto Data = hex(Text);
  TTesselBufferStream In(const_cast<std::uint8_t*>(Data.data()),
                         static_cast<std::int64_t>(Data.size()));
  TTesselStreamReader Reader(In, 0);
  TTesselObjectReader R(Reader);
  const auto OuterBack = R.ReadObject<TTesselArrayList>();
  const auto ViewBack = R.ReadObject<TTesselArrayList>();
  EXPECT_EQ(OuterBack->Count(), 1);
  ASSERT_EQ(ViewBack->Count(), 1);
  EXPECT_EQ(static_cast<TItem*>(ViewBack->GetItem(0))->GetTag(), u"deep");
}

TEST_F(Lists, ObjectOwnedTwiceByOneListIsRefusedWithoutDoubleFree) {
  TTesselArrayList List(false);
  TItem Shared(1, u"s");
  List.Add(&Shared);
  List.Add(&Shared);
  List.SetItemOwner(true);
  const auto Data = Written([&](TTesselObjectWriter& W) { W.WriteObject(&List); });
  List.SetItemOwner(false);
  EXPECT_THROW(ReadList(Data), ETesselPersistentError);
}

TEST_F(Lists, NonOwningListReadsOnlyReferences) {
  TTesselArrayList Owner;
  Fill(Owner, "12");
  TTesselArrayList View(false);
  View.Add(Owner.GetItem(1));
  View.Add(Owner.GetItem(0));
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter W(Writer);
    W.WriteObject(&Owner);
    W.WriteObject(&View);
    Writer.FlushBuffer();
  }
  {
    Stream.SetPosition(0);
    TTesselStreamReader Reader(Stream, 0);
    TTesselObjectReader R(Reader);
    const auto OwnerBack = R.ReadObject<TTesselArrayList>();
    const auto ViewBack = R.ReadObject<TTesselArrayList>();
    EXPECT_FALSE(ViewBack->GetItemOwner());
    EXPECT_EQ(ViewBack->GetItem(0), OwnerBack->GetItem(1));
    EXPECT_EQ(ViewBack->GetItem(1), OwnerBack->GetItem(0));
  }
  // Alone, the view names objects that nothing would own: the read fails when
  // it ends and frees them.
  const auto Alone = Written([&](TTesselObjectWriter& W) { W.WriteObject(&View); });
  try {
    ReadList(Alone);
    ADD_FAILURE();
  } catch (const ETesselPersistentError& E) {
    EXPECT_EQ(E.Message(), u"Das Objekt 2 hat im Datenstrom keinen Besitzer.");
  }
}

TEST_F(Lists, NonOwningListAheadOfTheOwningOneReadsBack) {
  TTesselArrayList Owner;
  Fill(Owner, "12");
  TTesselArrayList View(false);
  View.Add(Owner.GetItem(1));
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter W(Writer);
    W.WriteObject(&View);
    W.WriteObject(&Owner);
    Writer.FlushBuffer();
  }
  Stream.SetPosition(0);
  TTesselStreamReader Reader(Stream, 0);
  TTesselObjectReader R(Reader);
  const auto ViewBack = R.ReadObject<TTesselArrayList>();
  const auto OwnerBack = R.ReadObject<TTesselArrayList>();
  R.Finish();
  ASSERT_EQ(OwnerBack->Count(), 2);
  EXPECT_EQ(ViewBack->GetItem(0), OwnerBack->GetItem(1));
  EXPECT_EQ(TItem::Live, 4);
}

TEST_F(Lists, BadStreamsRaiseAndLeakNothing) {
  TTesselArrayList List;
  Fill(List, "1");
  const std::string Good = ToHex(Written([&](TTesselObjectWriter& W) { W.WriteObject(&List); }));
  // The count 1, then the item (identity 2) with its class name.
  const std::string Count = "01 00 00 00 02 00 00 00 " + StrHex(u"TItem");
  ASSERT_NE(Good.find(Count), std::string::npos);
  struct Case {
    std::string Bytes;
    const char* What;
  } Cases[] = {
      // A count far beyond the bytes that follow: refused before reading items.
      {Good.substr(0, Good.find(Count)) + "FF FF FF 7F", "count"},
      // Cut inside the first item.
      {Good.substr(0, Good.size() - 6), "cut"},
      // An item of a class that is not persistent where items are expected.
      {Good.substr(0, Good.find(Count)) + "01 00 00 00 02 00 00 00 " + StrHex(u"TPlain"), "class"},
  };
  for (const Case& C : Cases) {
    EXPECT_ANY_THROW(ReadList(hex(C.Bytes))) << C.What;
  }
  try {
    ReadList(hex(Good.substr(0, Good.find(Count)) + "FF FF FF 7F"));
  } catch (const ETesselReaderError&) {
  } catch (...) {
    ADD_FAILURE() << "count not checked by the reader";
  }
}

TEST_F(Lists, WritingANonPersistentItemFailsBeforeWritingAnything) {
  TTesselArrayList List(false);
  TPlain Plain;
  List.Add(&Plain);
  TTesselMemoryStream Stream;
  ExpectError<EInvalidCast>([&] { List.SaveToStream(Stream); }, u"Ung\u00FCltige Typumwandlung");
  EXPECT_EQ(Stream.GetSize(), 0);
}

} // namespace liststest
} // namespace velora
