/*
 * Exercises TTesselDataList against a small test storage: which hooks run and in what order, who
 * owns an item after each operation, and how sorting, bulk operations and queries behave. A
 * recording subclass writes its hooks into a trace and marks with an asterisk those that ran while
 * the storage's change log was locked. The first fixture hands out such lists filled with a, b, c,
 * d, and the tests compare the trace, the item names, the log counters and the number of living
 * items. The second fixture covers the bulk operations with plain reference lists over the
 * storage's own items. Lists have to go before the storage that owns them.
 */
#include "DataTestSupport.h"

#include <functional>
#include <stdexcept>

namespace velora::datatest {
namespace {

// Notes every hook with the change log's lock count at that moment, and can
// fail in one named hook.
class TRecordingList : public TTesselDataList {
  VELORA_DATA_CLASS(TRecordingList, TTesselDataList, u"RecordingList", u"Aufzeichnende Liste")
public:
  // Hook names in call order, for instance "BeforeMove(0)*". The asterisk is present only if the
  // change log was locked at that moment.
  std::vector<std::string> Trace;
  // Start of the name of the hook that shall throw; "AfterMove" matches "AfterMove(1)". While it
  // is empty no hook fails.
  std::string FailIn;

  // Notes itself and then passes on to the base, unlike the other overrides, which only note. The
  // entry therefore stands in the trace before the base does its part.
  void Change() override {
    Note("Change");
    inherited::Change();
  }

protected:
  void AfterClear() override { Note("AfterClear"); }
  void AfterDelete(std::int32_t Index) override {
    Note("AfterDelete(" + std::to_string(Index) + ")");
  }
  void AfterExtract(std::int32_t Index) override {
    Note("AfterExtract(" + std::to_string(Index) + ")");
  }
  void AfterInsert(std::int32_t Index) override {
    Note("AfterInsert(" + std::to_string(Index) + ")");
  }
  void AfterMove(std::int32_t NewIndex) override {
    Note("AfterMove(" + std::to_string(NewIndex) + ")");
  }
  void BeforeClear() override { Note("BeforeClear"); }
  void BeforeDelete(std::int32_t Index) override {
    Note("BeforeDelete(" + std::to_string(Index) + ")");
  }
  void BeforeExtract(std::int32_t Index) override {
    Note("BeforeExtract(" + std::to_string(Index) + ")");
  }
  // Index is -1 when the item comes through Add, as the expected traces show. The cast is
  // unchecked, so only TTestItem objects may be inserted with hooks into this list.
  void BeforeInsert(std::int32_t Index, TTesselDataObject* AnItem) override {
    Note("BeforeInsert(" + std::to_string(Index) + "," +
         ToUtf8(static_cast<TTestItem*>(AnItem)->Name) + ")");
  }
  void BeforeMove(std::int32_t CurIndex) override {
    Note("BeforeMove(" + std::to_string(CurIndex) + ")");
  }

private:
  // The entry is pushed before the throw, so a failing hook still appears in the trace.
  void Note(const std::string& AHook) {
    // A list without a storage gets null here and has no log to ask, so its entries carry no
    // asterisk.
    const TTesselDataStorage* S = Storage();
    Trace.push_back(AHook + (S != nullptr && S->ChangeLog().LockCount() > 0 ? "*" : ""));
    // rfind with position 0 tests for a prefix. An empty FailIn would match every name, which is
    // why it is excluded separately.
    if (AHook.rfind(FailIn, 0) == 0 && !FailIn.empty()) {
      throw std::runtime_error("hook failed");
    }
  }
};

// Puts one space between the entries: "A*" and "B" become "A* B". An empty trace gives an empty
// text.
std::string Joined(const std::vector<std::string>& ATrace) {
  std::string Result;
  for (const std::string& S : ATrace) {
    Result += (Result.empty() ? "" : " ") + S;
  }
  return Result;
}

class TesselDataListTest : public DataTest {
public:
  TesselDataListTest() : Storage(TTestStorage::Create()) {}

  // A recording list under the storage (owning or not) with items a, b, c, d
  // in the storage's own list; the trace starts empty.
  TRecordingList& MakeList(bool AnOwner, bool AFilled = true) {
    // The assignment frees the list of an earlier call, so a reference returned by that call is no
    // longer valid after this line.
    List = TRecordingList::Create(Storage.get(), AnOwner);
    if (AFilled) {
      for (const char16_t* N : {u"a", u"b", u"c", u"d"}) {
        TTesselDataPtr<TTestItem> Item = TTestItem::Create(Storage.get());
        Item->Name = N;
        // From release() on the smart pointer no longer frees the item. An owning list takes it
        // over here; for a reference list the item has no owner until it is added to
        // Storage->Items just below.
        List->Add(Item.release());
        if (!AnOwner) {
          // References need an owner elsewhere.
          Storage->Items->Add(List->GetItem(List->Count() - 1));
        }
      }
    }
    List->Trace.clear();
    // Matters where a test activates the log before calling MakeList: its later checks for 0
    // operations would otherwise count the filling.
    Storage->ChangeLog().Clear(); // the filling is journaled too
    return *List;
  }
  // The returned pointer has no smart pointer behind it any more, so the caller has to pass it to
  // a list that takes it over.
  TTestItem* NewItem(UStringView AName) {
    TTesselDataPtr<TTestItem> Item = TTestItem::Create(Storage.get());
    Item->Name = UString(AName);
    return static_cast<TTestItem*>(Item.release());
  }

  TTesselDataPtr<TTestStorage> Storage;
  TTesselDataPtr<TRecordingList> List;

  // The list was created with the storage as its owner, so it is freed while that owner still
  // exists.
  ~TesselDataListTest() override {
    List.reset();
    Storage.reset();
  }
};

// --- Hooks and the journaled frame ------------------------------------------------------------

TEST_F(TesselDataListTest, OperationsRunTheirHooksInOrderInsideTheLockedFrame) {
  struct TCase {
    const char* Name;
    std::function<void(TesselDataListTest&, TRecordingList&)> Run;
    const char* Trace;
    const char* Items;
  };
  // Add passes -1 to BeforeInsert because no position was given, and AfterInsert then gets the
  // real one, 4 behind a to d. Move(0, 3) takes a out, which leaves b, c, d, and puts it at index
  // 3 of those, so a ends up last.
  const TCase Cases[] = {
      {"Add", [](TesselDataListTest& T, TRecordingList& L) { L.Add(T.NewItem(u"e")); },
       "BeforeInsert(-1,e)* AfterInsert(4)* Change*", "a,b,c,d,e"},
      {"Insert", [](TesselDataListTest& T, TRecordingList& L) { L.Insert(1, T.NewItem(u"e")); },
       "BeforeInsert(1,e)* AfterInsert(1)* Change*", "a,e,b,c,d"},
      {"Delete", [](TesselDataListTest&, TRecordingList& L) { L.Delete(2); },
       "BeforeDelete(2)* AfterDelete(2)* Change*", "a,b,d"},
      {"Extract", [](TesselDataListTest&, TRecordingList& L) { FreeDataObject(L.Extract(0)); },
       "BeforeExtract(0)* AfterExtract(0)* Change*", "b,c,d"},
      {"Move", [](TesselDataListTest&, TRecordingList& L) { L.Move(0, 3); },
       "BeforeMove(0)* AfterMove(3)* Change*", "b,c,d,a"},
      {"Clear", [](TesselDataListTest&, TRecordingList& L) { L.Clear(); },
       "BeforeClear* AfterClear* Change*", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case starts from a fresh a, b, c, d with an empty trace, so the expected indexes don't
    // depend on the cases before it.
    TRecordingList& L = MakeList(true);
    C.Run(*this, L);
    EXPECT_EQ(Joined(L.Trace), C.Trace);
    EXPECT_EQ(Names(L), C.Items);
    // The asterisks prove the lock during the hooks; the count of 0 proves that each lock was
    // released afterwards.
    EXPECT_EQ(Storage->ChangeLog().LockCount(), 0);
    List.reset();
  }
}

// The caller gives no position, so BeforeInsert reports -1. The name "bb" sorts behind "b" and
// before "c", hence AfterInsert reports 2.
TEST_F(TesselDataListTest, ASortedListReportsWhereTheItemWent) {
  TRecordingList& L = MakeList(true);
  // The comparer hands its result back through R: negative, zero or positive, as the name
  // comparison gives it.
  L.SetOnCompare([](TTesselAbstractList*, TTesselObject* A, TTesselObject* B, std::int32_t& R) {
    R = static_cast<std::int32_t>(
        static_cast<TTestItem*>(A)->Name.compare(static_cast<TTestItem*>(B)->Name));
  });
  L.SetSorted(true);
  L.Add(NewItem(u"bb"));
  EXPECT_EQ(Joined(L.Trace), "BeforeInsert(-1,bb)* AfterInsert(2)* Change*");
  EXPECT_EQ(Names(L), "a,b,bb,c,d");
}

TEST_F(TesselDataListTest, WithoutStorageTheBodyRunsUnlocked) {
  // Created without an owner: the list owns its items but reaches no storage. The hooks run in the
  // usual order, without a lock to show, and the version stays at 0.
  TTesselDataPtr<TRecordingList> Free = TRecordingList::Create(true);
  TTesselDataPtr<TTestItem> Item = TTestItem::Create();
  Item->Name = u"x";
  Free->Add(Item.release());
  EXPECT_EQ(Joined(Free->Trace), "BeforeInsert(-1,x) AfterInsert(0) Change");
  EXPECT_EQ(Free->Version(), 0);
}

// The fixture leaves the log inactive. The operations still change the list, from a,b,c,d,e over
// b,c,a,d,e to b,a,d,e and then to empty, yet neither the version nor the operation count moves.
TEST_F(TesselDataListTest, AnInactiveLogLeavesVersionsAndLogAlone) {
  TRecordingList& L = MakeList(true);
  L.Add(NewItem(u"e"));
  L.Move(0, 2);
  L.Delete(1);
  L.Clear();
  EXPECT_EQ(L.Version(), 0);
  EXPECT_EQ(Storage->ChangeLog().OperationCount(), 0);
}

TEST_F(TesselDataListTest, AFailingBodyUnlocksAndPassesTheErrorOn) {
  TRecordingList& L = MakeList(true);
  // The exception comes from inside the locked frame, after BeforeMove. The lock must be released
  // on that path too, or the log would stay locked for good. Whether the item has moved by then is
  // not checked here.
  L.FailIn = "AfterMove";
  EXPECT_THROW(L.Move(0, 1), std::runtime_error);
  EXPECT_EQ(Storage->ChangeLog().LockCount(), 0);
  EXPECT_EQ(Storage->ChangeLog().OperationCount(), 0);
  EXPECT_EQ(L.Version(), 0);
}

TEST_F(TesselDataListTest, IndexesAreCheckedBeforeAnythingRuns) {
  struct TCase {
    const char* Name;
    std::function<void(TesselDataListTest&, TRecordingList&)> Run;
  };
  // With four items, 4 is the first index Delete, Extract and the source of Move refuse. The
  // target of Move may be 4, as MoveToTheCountReAddsAtTheEnd shows, so the refused one is 5.
  const TCase Cases[] = {
      {"Delete",
       [](TesselDataListTest&, TRecordingList& L) {
         L.Delete(4);
       }},
      {"Extract",
       [](TesselDataListTest&, TRecordingList& L) {
         L.Extract(-1);
       }},
      {"Move from",
       [](TesselDataListTest&, TRecordingList& L) {
         L.Move(4, 0);
       }},
      {"Move to",
       [](TesselDataListTest&, TRecordingList& L) {
         L.Move(0, 5);
       }},
      {"Move to below 0",
       [](TesselDataListTest&, TRecordingList& L) {
         L.Move(0, -1);
       }},
      {"Insert",
       [](TesselDataListTest& T, TRecordingList& L) {
         TTesselDataPtr<TTestItem> Item = TTestItem::Create(T.Storage.get());
         L.Insert(5, Item.get()); // refused: the item stays ours
       }},
  };
  // Active from the start, so that a refused operation that was journaled after all would show in
  // OperationCount.
  Storage->ChangeLog().Activate();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRecordingList& L = MakeList(true);
    EXPECT_THROW(C.Run(*this, L), ETesselCollectionError);
    // An empty trace means the index was refused before even the Before hook ran.
    EXPECT_TRUE(L.Trace.empty());
    EXPECT_EQ(Names(L), "a,b,c,d");
    EXPECT_EQ(Storage->ChangeLog().OperationCount(), 0);
    EXPECT_EQ(Storage->ChangeLog().LockCount(), 0);
    List.reset();
  }
}

TEST_F(TesselDataListTest, MoveToTheCountReAddsAtTheEnd) {
  TRecordingList& L = MakeList(true);
  // The target 4 equals the count and is allowed: b leaves index 1 and is put behind d.
  L.Move(1, 4);
  EXPECT_EQ(Names(L), "a,c,d,b");
  // First b goes from index 3 to the front, giving b,a,c,d; then the item at 0, b again, steps one
  // to the right, giving a,b,c,d.
  L.MoveToFirstIndex(3);
  L.MoveToNextIndex(0);
  EXPECT_EQ(Names(L), "a,b,c,d");
  // Item a goes to the end, giving b,c,d,a, and from there one step back, giving b,c,a,d.
  L.MoveToLastIndex(L.GetItem(0));
  L.MoveToPrevIndex(L.GetItem(3));
  EXPECT_EQ(Names(L), "b,c,a,d");
  // The first item has no previous index, which is an error and not a silent stay. The literal 0
  // is an int and so picks the overload taking an index.
  EXPECT_THROW(L.MoveToPrevIndex(0), ETesselCollectionError);
}

// --- Adding, ownership and the mends -----------------------------------------------------------

TEST_F(TesselDataListTest, NilAndKnownIDsAreIgnored) {
  TRecordingList& L = MakeList(true);
  // A null item is dropped without an error and without a hook, by Add as well as by Insert.
  L.Add(nullptr);
  L.Insert(0, nullptr);
  // Item c is held at index 2. Inserting it at 0 doesn't move it: the order stays a,b,c,d.
  L.Insert(0, L.GetItem(2)); // its ID is there
  EXPECT_TRUE(L.Trace.empty());
  EXPECT_EQ(Names(L), "a,b,c,d");
}

// An owning list must hold an item once only, since each entry stands for something it will free.
// A reference list frees nothing, so the same item may appear in it several times.
TEST_F(TesselDataListTest, AnOwningListIgnoresAnItemItHoldsAReferenceListTakesItTwice) {
  TRecordingList& Owning = MakeList(true);
  Owning.Add(Owning.GetItem(0));
  EXPECT_EQ(Owning.Count(), 4);
  EXPECT_TRUE(Owning.Trace.empty());
  List.reset();

  TRecordingList& Refs = MakeList(false);
  Refs.Add(Refs.GetItem(0));
  EXPECT_EQ(Names(Refs), "a,b,c,d,a");
}

TEST_F(TesselDataListTest, AnOwningListFreesWhatItDeletesAndClears) {
  TRecordingList& L = MakeList(true);
  EXPECT_EQ(AliveItems, 4);
  L.Delete(0);
  // After the first Delete, index 0 is b. One item was freed by index and one by pointer, which
  // leaves 2 of 4 alive.
  L.Remove(L.GetItem(0));
  EXPECT_EQ(AliveItems, 2);
  L.Clear();
  EXPECT_EQ(AliveItems, 0);
}

TEST_F(TesselDataListTest, AReferenceListFreesNothing) {
  TRecordingList& L = MakeList(false);
  // Clear drops the entries only. The four items live on in Storage->Items, to which MakeList
  // added them.
  L.Clear();
  EXPECT_EQ(AliveItems, 4);
  EXPECT_EQ(Storage->Items->Count(), 4);
}

TEST_F(TesselDataListTest, AReferenceListOutlivesItemsTheirOwnersFreedFirst) {
  // The storage frees its single object before its reference list, which
  // still names it: freeing the list must not look at what it names.
  Storage->Single = TTestItem::Create(Storage.get());
  // Refs now names an object that it doesn't own and that will be gone by the time the list itself
  // is freed.
  Storage->Refs->Add(Storage->Single.get());
  Storage.reset();
  EXPECT_EQ(AliveItems, 0);

  // The same for a list of its own and InternalClear.
  TTesselDataPtr<TTesselDataList> Refs = TTesselDataList::Create(false);
  TTesselDataPtr<TTestItem> Lone = TTestItem::Create();
  Refs->Add(Lone.get());
  // The entry in Refs now points to a freed object. InternalClear has to drop it without reading
  // through the pointer.
  Lone.reset();
  Refs->InternalClear();
  EXPECT_TRUE(Refs->IsEmpty());
  // The temporary item is freed at the end of this statement, so the next line destroys a list
  // whose single entry is already dead.
  Refs->Add(TTestItem::Create().get());
  Refs.reset();
}

// If P went into a list that P owns, directly or through Q, the chain of owners would close into a
// ring that no longer leads to the storage. An owning list therefore has to refuse it.
TEST_F(TesselDataListTest, AnOwningListRefusesAnItemThatOwnsIt) {
  // P owns Q through its children; lists under P and under Q, owning and not.
  struct TCase {
    const char* Name;
    bool UnderChild; // the list belongs to Q, else to P
    bool ByInsert;
  };
  const TCase Cases[] = {
      {"add, list of the item", false, false},
      {"insert, list of the item", false, true},
      {"add, list further down", true, false},
      {"insert, list further down", true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Owned = TTestParent::Create(Storage.get());
    TTestParent* P = Owned.get();
    Storage->Items->Add(Owned.release());
    auto Child = TTestParent::Create(Storage.get());
    TTestParent* Q = Child.get();
    P->Children->Add(Child.release());
    // For the deeper cases the chain runs from the new list to Q, to P's Children and to P, so
    // looking at the direct owner alone would not find P.
    TTesselDataAbstractObject* const ListOwner = C.UnderChild ? Q : P;
    TTesselDataPtr<TRecordingList> Owning = TRecordingList::Create(ListOwner, true);
    TTesselDataPtr<TTesselDataList> Refs = TTesselDataList::Create(ListOwner, false);
    ASSERT_TRUE(Owning->IsOwnedBy(P));
    // IsOwnedBy follows the whole chain: a list under Q is owned by Q and by P, a list under P by
    // P only.
    EXPECT_EQ(Owning->IsOwnedBy(Q), C.UnderChild);
    EXPECT_FALSE(Storage->Items->IsOwnedBy(P));
    // Out of its list first, as a move would take it.
    ASSERT_EQ(Storage->Items->Extract(P), P);
    Storage->ChangeLog().Activate();
    // The count is taken as a baseline and compared later, so the check doesn't depend on entries
    // already in the log.
    const std::int32_t Journaled = Storage->ChangeLog().OperationCount();
    try {
      if (C.ByInsert) {
        Owning->Insert(0, P);
      } else {
        Owning->Add(P);
      }
      // ADD_FAILURE notes the failure and goes on, so the checks and the clean-up below still run;
      // FAIL would leave the test function here.
      ADD_FAILURE() << "no error";
    } catch (const ETesselCollectionError& E) {
      EXPECT_NE(E.Message().find(u"die ihm selbst geh\u00F6rt"), UString::npos) << E.what();
      EXPECT_NE(E.Message().find(P->DisplayName()), UString::npos) << E.what();
    }
    // Nothing happened: no hook, no journal entry, the item where it was.
    EXPECT_TRUE(Owning->IsEmpty());
    EXPECT_TRUE(Owning->Trace.empty());
    EXPECT_EQ(Storage->ChangeLog().OperationCount(), Journaled);
    // Extract gave P to the storage's custody, and the refusal must leave it there with the
    // storage as its owner.
    EXPECT_TRUE(Storage->HoldsObject(P));
    EXPECT_EQ(P->Owner(), Storage.get());
    EXPECT_EQ(Owning->Storage(), Storage.get());
    // A list of references may name what owns it.
    Refs->Add(P);
    EXPECT_EQ(Refs->GetItem(0), P);
    Storage->ChangeLog().Deactivate();
    // Both lists have P or Q as their owner, so they go before P does. P then returns from custody
    // to Storage->Items, and clearing that list frees P together with Q.
    Refs.reset();
    Owning.reset();
    Storage->Items->Add(P);
    Storage->Items->Clear();
  }

  // Without a storage as well.
  TTesselDataPtr<TTestParent> Lone = TTestParent::Create();
  // The refusal rests on the chain of owners and needs no storage: Lone owns Children, so Children
  // can't take Lone.
  EXPECT_THROW(Lone->Children->Add(Lone.get()), ETesselCollectionError);
  EXPECT_TRUE(Lone->Children->IsEmpty());
  EXPECT_EQ(Lone->Owner(), nullptr);
}

TEST_F(TesselDataListTest, AddingGivesTheOwningListAsOwnerAndTakesTheItemOutOfCustody) {
  TRecordingList& L = MakeList(true, false);
  TTesselDataPtr<TTestItem> Item = TTestItem::Create(Storage.get());
  // Adopt empties the smart pointer, so the raw pointer is kept for the checks.
  TTestItem* Raw = Item.get();
  Storage->Adopt(std::move(Item));
  ASSERT_TRUE(Storage->HoldsObject(Raw));
  L.Add(Raw);
  EXPECT_EQ(Raw->Owner(), &L);
  // Custody ends with the same Add that makes the list the owner. Held in both places, the item
  // would be freed twice.
  EXPECT_FALSE(Storage->HoldsObject(Raw));
}

TEST_F(TesselDataListTest, ExtractHandsAnOwnedItemToTheStorage) {
  TRecordingList& L = MakeList(true);
  TTesselDataObject* B = L.Extract(1);
  EXPECT_EQ(Names(L), "a,c,d");
  // An extracted item must not be left without an owner, since callers may ignore the result. The
  // storage takes it into custody and becomes its owner.
  EXPECT_TRUE(Storage->HoldsObject(B));
  EXPECT_EQ(B->Owner(), Storage.get());
  // Freed with the storage, so nothing leaks.
}

TEST_F(TesselDataListTest, AnItemThatFailsToGetInIsKeptByTheStorage) {
  TRecordingList& L = MakeList(true, false);
  L.FailIn = "BeforeInsert";
  TTestItem* Item = NewItem(u"x");
  // NewItem has released its pointer and the hook throws before the item is in, so nobody would
  // free it unless the storage kept it.
  EXPECT_THROW(L.Add(Item), std::runtime_error);
  EXPECT_TRUE(L.IsEmpty());
  EXPECT_TRUE(Storage->HoldsObject(Item));

  // Without a storage the list frees it.
  TTesselDataPtr<TRecordingList> Free = TRecordingList::Create(true);
  Free->FailIn = "BeforeInsert";
  TTesselDataPtr<TTestItem> Lone = TTestItem::Create();
  EXPECT_THROW(Free->Add(Lone.release()), std::runtime_error);
  // The one item alive is the first one, in the storage's custody. Lone was freed by the list when
  // its hook threw.
  EXPECT_EQ(AliveItems, 1);
}

TEST_F(TesselDataListTest, AFailureAfterInsertionLeavesTheItemOwnedByTheList) {
  TRecordingList& L = MakeList(true, false);
  L.FailIn = "AfterInsert";
  TTestItem* Item = NewItem(u"x");
  // Here the item is in the list when the hook throws. The list keeps it, and the storage must not
  // take it as well, or both would free it.
  EXPECT_THROW(L.Add(Item), std::runtime_error);
  EXPECT_EQ(L.Count(), 1);
  EXPECT_FALSE(Storage->HoldsObject(Item));
}

TEST_F(TesselDataListTest, InternalOperationsRunNoHooks) {
  TRecordingList& L = MakeList(true);
  TTestItem* Item = NewItem(u"x");
  L.InternalAdd(Item);
  // The second call finds the item held and does nothing, again without a hook. InternalClear
  // frees what the list owns, all five items, just as silently.
  L.InternalAdd(Item);
  EXPECT_EQ(Names(L), "a,b,c,d,x");
  EXPECT_EQ(Item->Owner(), &L);
  L.InternalClear();
  EXPECT_TRUE(L.Trace.empty());
  EXPECT_EQ(AliveItems, 0);
}

// --- What an owning list holds ------------------------------------------------------------------

TEST_F(TesselDataListTest, AnOwningListTakesBackWhatLeftItAndIgnoresWhatItHolds) {
  for (const bool UnderStorage : {true, false}) {
    SCOPED_TRACE(UnderStorage ? "under the storage" : "without a storage");
    TTesselDataPtr<TTesselDataList> L =
        UnderStorage ? TTesselDataList::Create(Storage.get(), true) : TTesselDataList::Create(true);
    // Made with the list as its owner before the list holds it.
    TTesselDataPtr<TTestItem> Made = TTestItem::Create(L.get());
    TTestItem* X = Made.get();
    X->Name = u"x";
    // The item already names L as its owner but is not in the list. HoldsItem must not conclude
    // from the owner alone that it is held.
    EXPECT_FALSE(L->HoldsItem(X));
    L->Add(Made.release());
    L->Add(X);
    EXPECT_EQ(Names(*L), "x");
    EXPECT_TRUE(L->HoldsItem(X));

    EXPECT_EQ(L->Extract(0), X);
    // Without a storage the extracted item keeps the list as its owner.
    EXPECT_EQ(X->Owner(),
              UnderStorage ? static_cast<TTesselDataAbstractObject*>(Storage.get()) : L.get());
    // Without a storage X still names L as its owner after the extraction, so this again separates
    // being owned from being held. Add must take X back and not ignore it as known.
    EXPECT_FALSE(L->HoldsItem(X));
    L->Add(X);
    L->Add(X);
    EXPECT_EQ(Names(*L), "x");
    EXPECT_TRUE(L->HoldsItem(X));
    EXPECT_FALSE(Storage->HoldsObject(X));
    // The same ID in another object is a second item.
    TTesselDataPtr<TTestItem> Twin = TTestItem::Create(nullptr, X->ID());
    Twin->Name = u"twin";
    // HoldsItem asks for the very object and not for its ID. Add then accepts the twin, unlike
    // InternalAdd, which turns away a second object of a held ID.
    EXPECT_FALSE(L->HoldsItem(Twin.get()));
    L->Add(Twin.release());
    EXPECT_EQ(Names(*L), "x,twin");
  }
  EXPECT_EQ(AliveItems, 0);
}

TEST_F(TesselDataListTest, EntriesThatCameInUnacceptedAreStillFound) {
  // A second owning list takes an item as well: the first one still holds it.
  {
    TTesselDataPtr<TTesselDataList> L = TTesselDataList::Create(true);
    TTesselDataPtr<TTesselDataList> M = TTesselDataList::Create(true);
    TTestItem* X = TTestItem::Create().release();
    L->Add(X);
    // X is now an entry of two owning lists, and M accepted it last. L must still recognise its
    // entry, or the next L->Add(X) would hold X twice.
    M->Add(X);
    EXPECT_TRUE(M->HoldsItem(X));
    EXPECT_TRUE(L->HoldsItem(X));
    L->Add(X);
    EXPECT_EQ(L->Count(), 1);
    // So that only L frees it, and not as an object of a list already gone.
    EXPECT_EQ(M->Extract(0), X);
    // Without a storage, Extract leaves M as the owner. M is declared after L and so destroyed
    // before it, hence X gets L as its owner first.
    X->SetOwner(L.get());
  }
  EXPECT_EQ(AliveItems, 0);

  // Entries put by SetItem.
  TTesselDataPtr<TTesselDataList> L = TTesselDataList::Create(true);
  TTestItem* X = TTestItem::Create().release();
  TTestItem* Y = TTestItem::Create().release();
  X->Name = u"x";
  Y->Name = u"y";
  L->Add(X);
  L->Add(Y);
  // SetItem overwrites the entry and frees nothing: Y is alive but in no list until it is set back
  // below.
  L->SetItem(1, X); // X twice, Y out of the array
  EXPECT_TRUE(L->HoldsItem(X));
  EXPECT_FALSE(L->HoldsItem(Y));
  L->Add(X);
  EXPECT_EQ(Names(*L), "x,x");
  // Replaces the second entry of X by Y, so each is held once again and the clear below frees each
  // exactly once.
  L->SetItem(1, Y);
  EXPECT_TRUE(L->HoldsItem(Y));
  L->Add(Y);
  EXPECT_EQ(Names(*L), "x,y");

  // Emptied, the list answers from its marks again.
  L->InternalClear();
  EXPECT_EQ(AliveItems, 0);
  TTestItem* Z = TTestItem::Create().release();
  EXPECT_FALSE(L->HoldsItem(Z));
  L->Add(Z);
  L->Add(Z);
  EXPECT_EQ(L->Count(), 1);
  EXPECT_TRUE(L->HoldsItem(Z));
}

TEST_F(TesselDataListTest, AFillFindsHeldIDsAndSeesEveryOtherChange) {
  // Short lists are scanned, longer ones looked up in the fill's index.
  for (const std::int32_t Size : {5, 40}) {
    SCOPED_TRACE(Size);
    TRecordingList& L = MakeList(true, false);
    for (std::int32_t I = 0; I < Size; ++I) {
      L.InternalAdd(NewItem(u"i"));
    }
    // Made when the list already holds its items, and alive until the end of this round, so every
    // later change in the loop body happens during the fill.
    const TTesselDataList::TFill Fill(L);
    // Another object of a held ID stays out and goes to the storage.
    TTestItem* Twin = TTestItem::Create(Storage.get(), L.GetItem(2)->ID()).release();
    // The twin is a different object with the ID of entry 2. Its pointer was released, so custody
    // in the storage is what keeps it from leaking.
    L.InternalAdd(Twin);
    EXPECT_EQ(L.Count(), Size);
    EXPECT_TRUE(Storage->HoldsObject(Twin));
    // A new ID comes in; given again, it stays out.
    TTestItem* Fresh = NewItem(u"fresh");
    L.InternalAdd(Fresh);
    L.InternalAdd(Fresh);
    EXPECT_EQ(L.Count(), Size + 1);
    EXPECT_EQ(L.GetItem(Size), Fresh);

    // Changes by other operations reach the test: a deleted ID may come again,
    // an added one is held.
    const TGUID Gone = L.GetItem(0)->ID();
    // Delete frees the item, so its ID was copied into Gone beforehand. The test for held IDs must
    // forget it, or Again would be refused.
    L.Delete(0);
    TTestItem* Again = TTestItem::Create(Storage.get(), Gone).release();
    L.InternalAdd(Again);
    EXPECT_EQ(L.GetItem(L.Count() - 1), Again);
    TTestItem* Added = NewItem(u"added");
    L.Add(Added);
    TTestItem* AddedTwin = TTestItem::Create(Storage.get(), Added->ID()).release();
    L.InternalAdd(AddedTwin);
    // The last entry is still Added, so the twin was refused although its ID came in through Add
    // and not through InternalAdd.
    EXPECT_EQ(L.GetItem(L.Count() - 1), Added);
    EXPECT_TRUE(Storage->HoldsObject(AddedTwin));
    // So does an entry set directly (the one it replaces is ours to free).
    TTestItem* Set = NewItem(u"set");
    // Fetched before SetItem overwrites the entry, because afterwards nothing in the list leads to
    // the old item.
    TTesselDataObject* Replaced = L.GetItem(1);
    L.SetItem(1, Set);
    FreeDataObject(Replaced);
    TTestItem* SetTwin = TTestItem::Create(Storage.get(), Set->ID()).release();
    const std::int32_t Before = L.Count();
    L.InternalAdd(SetTwin);
    EXPECT_EQ(L.Count(), Before);
    EXPECT_TRUE(Storage->HoldsObject(SetTwin));
  }
}

// --- Exchange and sorting ----------------------------------------------------------------------

TEST_F(TesselDataListTest, ExchangeIsTwoMoves) {
  struct TCase {
    std::int32_t First, Second;
    const char* Items;
    const char* Trace;
  };
  // The smaller index moves first. For 1 and 3, b moves from 1 to 2, giving a,c,b,d, then d moves
  // from 3 to 1, giving a,d,c,b. For neighbours such as 0 and 1 the first move goes from 0 to 0
  // and still runs its hooks. Equal indexes do nothing.
  const TCase Cases[] = {
      {1, 3, "a,d,c,b",
       "BeforeMove(1)* AfterMove(2)* Change* BeforeMove(3)* AfterMove(1)* Change*"},
      {3, 1, "a,d,c,b",
       "BeforeMove(1)* AfterMove(2)* Change* BeforeMove(3)* AfterMove(1)* Change*"},
      {0, 1, "b,a,c,d",
       "BeforeMove(0)* AfterMove(0)* Change* BeforeMove(1)* AfterMove(0)* Change*"},
      {2, 2, "a,b,c,d", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.First) + "," + std::to_string(C.Second));
    TRecordingList& L = MakeList(true);
    L.Exchange(C.First, C.Second);
    EXPECT_EQ(Names(L), C.Items);
    EXPECT_EQ(Joined(L.Trace), C.Trace);
    List.reset();
  }
}

// The quicksort as specified for the list, on plain values: the reference the
// list's journaled sort must match step for step.
void ReferenceSort(std::vector<std::pair<int, char>>& A) {
  // Takes indexes and not values. The plain subtraction relies on small numbers that can't
  // overflow.
  const auto Compare = [&](int I, int J) {
    return A[I].first - A[J].first;
  };
  std::function<void(int, int)> Sort = [&](int L, int R) {
    int I;
    do {
      I = L;
      int J = R;
      // P is the position of the pivot, not its value, so it has to be corrected whenever a swap
      // moves the pivot.
      int P = (L + R) >> 1;
      do {
        while (Compare(I, P) < 0) {
          ++I;
        }
        while (Compare(J, P) > 0) {
          --J;
        }
        if (I <= J) {
          std::swap(A[I], A[J]);
          // If the pivot was one of the two swapped, P follows it. With 3,1,2 the pivot 1 at index
          // 1 is swapped with 3 at index 0, so P becomes 0. Without this the scans would compare
          // with another value.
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
        Sort(L, J);
      }
      // The left part is sorted by recursion, the right part by another turn of this loop.
      L = I;
    } while (I < R);
  };
  // An empty input would give R = -1 and read element 0, which doesn't exist; a single element
  // needs no sorting.
  if (A.size() > 1) {
    Sort(0, static_cast<int>(A.size()) - 1);
  }
}

// The quicksort is not stable, so items of equal value may change their order. Each item's letter
// shows its original place: values 3,1,2 with letters a,b,c must come out as b,c,a.
TEST_F(TesselDataListTest, SortWithDuplicatesFollowsTheQuicksortExactly) {
  const std::vector<std::vector<int>> Inputs = {
      {3, 1, 2},
      {2, 2, 1, 1, 3, 3, 2},
      {5, 1, 5, 1, 5, 1, 5, 1},
      {1, 1, 1, 1},
      {4, 3, 2, 1, 0, 4, 3, 2, 1, 0, 2, 2},
      {7},
      {},
  };
  for (const std::vector<int>& Input : Inputs) {
    List = TRecordingList::Create(Storage.get(), true);
    std::vector<std::pair<int, char>> Expected;
    char Tag = 'a';
    for (int V : Input) {
      // Names run from a in input order; the longest input has 12 values and so ends at l.
      // Expected gets the same letter with the same value.
      TTestItem* Item = NewItem(UString(1, static_cast<char16_t>(Tag)));
      Item->Value = V;
      List->Add(Item);
      Expected.emplace_back(V, Tag++);
    }
    ReferenceSort(Expected);
    List->Sort([](TTesselDataObject* A, TTesselDataObject* B) {
      return static_cast<TTestItem*>(A)->Value - static_cast<TTestItem*>(B)->Value;
    });
    std::string Want;
    for (const auto& [V, T] : Expected) {
      Want += (Want.empty() ? "" : ",") + std::string(1, T);
    }
    EXPECT_EQ(Names(*List), Want);
    List.reset();
  }
}

TEST_F(TesselDataListTest, TheArraySortIsNotJournaled) {
  TRecordingList& L = MakeList(true);
  L.SetOnCompare([](TTesselAbstractList*, TTesselObject* A, TTesselObject* B, std::int32_t& R) {
    // The negated comparison gives descending names. Sort without an argument uses this comparer
    // and runs no hooks.
    R = -static_cast<std::int32_t>(
        static_cast<TTestItem*>(A)->Name.compare(static_cast<TTestItem*>(B)->Name));
  });
  L.Sort();
  EXPECT_EQ(Names(L), "d,c,b,a");
  EXPECT_TRUE(L.Trace.empty());
}

// --- Bulk operations ----------------------------------------------------------------------------

class TesselDataListBulkTest : public DataTest {
public:
  // Gives Storage->Items the items a to d at the indexes 0 to 3, which the tests pass to Refs.
  TesselDataListBulkTest() : Storage(TTestStorage::Create()) {
    for (const char16_t* N : {u"a", u"b", u"c", u"d"}) {
      Storage->AddItem(N);
    }
  }
  // A reference list under the storage with the named items of Storage->Items.
  TTesselDataPtr<TTesselDataList> Refs(std::initializer_list<int> AIndexes) {
    TTesselDataPtr<TTesselDataList> L = TTesselDataList::Create(Storage.get(), false);
    for (int I : AIndexes) {
      // An index given twice yields two entries, which RemoveAllAndRetainAll uses. GetItem throws
      // for an index outside 0 to 3.
      L->Add(Storage->Items->GetItem(I));
    }
    return L;
  }

  TTesselDataPtr<TTestStorage> Storage;
};

TEST_F(TesselDataListBulkTest, AssigningAReferenceListTestsForIndexZero) {
  struct TCase {
    std::initializer_list<int> Target, Source;
    const char* Result;
  };
  // The result has the source's items in the source's order: a,b,c assigned from c,a loses b and
  // is turned round to c,a. An empty source empties the target.
  const TCase Cases[] = {
      {{0, 1}, {1, 2}, "b,c"},  {{0, 1}, {0, 1}, "a,b"}, {{0, 1, 2}, {2, 0}, "c,a"},
      {{}, {3, 2, 1}, "d,c,b"}, {{0, 1}, {}, ""},
  };
  for (const TCase& C : Cases) {
    auto Target = Refs(C.Target);
    auto Source = Refs(C.Source);
    Target->Assign(Source.get());
    EXPECT_EQ(Names(*Target), C.Result);
  }
}

TEST_F(TesselDataListBulkTest, AssigningAnOwningListMakesCopiesWithNewIDs) {
  TTesselDataPtr<TTesselDataList> Copy = TTesselDataList::Create(Storage.get(), true);
  Copy->Assign(Storage->Items.get());
  ASSERT_EQ(Names(*Copy), "a,b,c,d");
  // Four originals and four copies: an owning list can't share the items of another, so Assign
  // makes its own, each with a new ID and registered under it.
  EXPECT_EQ(AliveItems, 8);
  for (std::int32_t I = 0; I < 4; ++I) {
    EXPECT_NE(Copy->GetItem(I)->ID(), Storage->Items->GetItem(I)->ID());
    EXPECT_EQ(Copy->GetItem(I)->Owner(), Copy.get());
    EXPECT_EQ(Storage->ObjectRegistry().GetObject(Copy->GetItem(I)->ID()), Copy->GetItem(I));
  }
  Copy->Assign(Copy.get()); // itself: nothing lost
  EXPECT_EQ(Names(*Copy), "a,b,c,d");
}

TEST_F(TesselDataListBulkTest, AddAllInsertAllAndMerge) {
  auto L = Refs({0});
  EXPECT_TRUE(L->AddAll(*Refs({1, 0})));
  // AddAll doesn't look for duplicates in a reference list, so a comes in again. The result says
  // whether anything was added, hence false for an empty source.
  EXPECT_EQ(Names(*L), "a,b,a");
  EXPECT_FALSE(L->AddAll(*Refs({})));
  auto M = Refs({0, 3});
  EXPECT_TRUE(M->InsertAll(1, *Refs({1, 2})));
  EXPECT_EQ(Names(*M), "a,b,c,d");
  auto N = Refs({0});
  EXPECT_TRUE(N->Merge(*Refs({0, 2, 1})));
  // Merge skips a, which is there, and adds c and b in the source's order.
  EXPECT_EQ(Names(*N), "a,c,b");
  EXPECT_FALSE(N->Merge(*Refs({2})));
  EXPECT_FALSE(N->Merge(nullptr));
  EXPECT_TRUE(N->Merge(Storage->Items->GetItem(3)));
  EXPECT_EQ(Names(*N), "a,c,b,d");
  N->AddAll(*N); // a list into itself doubles once
  // Only the four entries present at the start are added again. A loop that ran up to the growing
  // count would not end.
  EXPECT_EQ(N->Count(), 8);
}

TEST_F(TesselDataListBulkTest, RemoveAllAndRetainAll) {
  auto L = Refs({0, 1, 2, 3, 1});
  EXPECT_TRUE(L->RemoveAll(*Refs({1, 3})));
  // RemoveAll takes out both entries of b, not only the first one found.
  EXPECT_EQ(Names(*L), "a,c");
  EXPECT_FALSE(L->RemoveAll(*Refs({3})));
  auto M = Refs({0, 1, 2, 3});
  EXPECT_TRUE(M->RetainAll(*Refs({2, 0})));
  // The kept items stay in M's own order; that the argument names c before a has no effect.
  EXPECT_EQ(Names(*M), "a,c");
  EXPECT_FALSE(M->RetainAll(*Refs({0, 2})));
  EXPECT_TRUE(M->ContainsAll(*Refs({2})));
  EXPECT_FALSE(M->ContainsAll(*Refs({1})));
}

TEST_F(TesselDataListBulkTest, MergeExMovesTheItemsNotYetContained) {
  TTesselDataPtr<TTesselDataList> Target = TTesselDataList::Create(Storage.get(), true);
  TTesselDataObject* A = Storage->Items->Extract(0);
  Target->Add(A);
  // The result is the number of items moved, here b, c and d. They change owner, so the source
  // ends up empty and no item is left in custody.
  EXPECT_EQ(Target->MergeEx(*Storage->Items), 3);
  EXPECT_EQ(Names(*Target), "a,b,c,d");
  EXPECT_TRUE(Storage->Items->IsEmpty());
  for (TTesselDataObject* Item : *Target) {
    EXPECT_EQ(Item->Owner(), Target.get());
    EXPECT_FALSE(Storage->HoldsObject(Item));
  }
  EXPECT_EQ(Target->MergeEx(*Target), 0);
}

TEST_F(TesselDataListBulkTest, ImportFindsByIDOrMakesRegisteredCopies) {
  TTesselDataPtr<TTestStorage> Other = TTestStorage::Create();
  Other->AddItem(u"b2", 2);
  Other->AddItem(u"new", 5);
  // The first has b's ID: it is refreshed in place.
  static_cast<TTestItem*>(Other->Items->GetItem(0))->AssignID(Storage->Items->GetItem(1)->ID());
  // Items are matched by ID. The entry with b's ID takes over the name b2 at its old place, and
  // the other one is copied to the end, keeping its ID, unlike the copies Assign makes.
  EXPECT_TRUE(Storage->Items->Import(*Other->Items));
  EXPECT_EQ(Names(*Storage->Items), "a,b2,c,d,new");
  TTesselDataObject* Made = Storage->Items->GetItem(4);
  EXPECT_EQ(Made->ID(), Other->Items->GetItem(1)->ID());
  EXPECT_EQ(Made->Owner(), Storage->Items.get());
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(Made->ID()), Made);
  EXPECT_EQ(static_cast<TTestItem*>(Made)->Value, 5);
  // Both IDs are found this time, so nothing is added and the result is false.
  EXPECT_FALSE(Storage->Items->Import(*Other->Items)); // nothing new now
}

// --- Queries and display names -------------------------------------------------------------------

TEST_F(TesselDataListBulkTest, QueriesByIDAndByItem) {
  const TTesselDataList& Items = *Storage->Items;
  const TGUID C = Items.GetItem(2)->ID();
  EXPECT_EQ(Items.IndexOf(C), 2);
  EXPECT_EQ(Items.Find(C), Items.GetItem(2));
  EXPECT_EQ(Items.Find(GUID_NULL), nullptr);
  EXPECT_EQ(Items.IndexOf(GUID_NULL), -1);
  // The cast chooses the overload for items, since the same names also take a GUID.
  EXPECT_FALSE(Items.Contains(static_cast<const TTesselDataObject*>(nullptr)));
  EXPECT_EQ(Items.IndexOf(static_cast<const TTesselDataObject*>(nullptr)), -1);
  // GetItem throws for an index past the end, whereas Find and IndexOf answer a miss with null and
  // -1.
  EXPECT_THROW(Items.GetItem(4), ETesselCollectionError);
  // The four items are all TTestItem, yet the answer is TTesselDataObject; an empty list answers
  // null.
  EXPECT_EQ(Items.GetCommonItemBaseClass(), &TTesselDataObject::StaticDataClass());
  EXPECT_EQ(Refs({})->GetCommonItemBaseClass(), nullptr);
}

TEST_F(TesselDataListBulkTest, DisplayNameNamesTheOwnerUnlessItIsTheStorage) {
  const TTesselDataList& Items = *Storage->Items;
  EXPECT_EQ(Items.DisplayName(), u"TTesselDataList (ID: " + Items.IDAsString() + u")");
  TTesselDataPtr<TTestParent> Parent = TTestParent::Create(Storage.get());
  // The owner's name and ID are shown, not the list's own ID, as the owner is no storage.
  EXPECT_EQ(Parent->Children->DisplayName(), Parent->Children->ListDisplayName() +
                                                 u" von TestParent (ID: " + Parent->IDAsString() +
                                                 u")");
  TTesselDataPtr<TTesselDataList> Lone = TTesselDataList::Create();
  EXPECT_EQ(Lone->DisplayName(), Lone->ListDisplayName());
}

TEST_F(TesselDataListBulkTest, ListsWithTheSameIDAreNotEqual) {
  TTesselDataPtr<TTesselDataList> A = TTesselDataList::Create();
  TTesselDataPtr<TTesselDataList> B = TTesselDataList::Create();
  B->AssignID(A->ID());
  // A shared ID doesn't make two lists equal, although the same ID does make the list equal to an
  // object that is no list.
  EXPECT_FALSE(A->Equals(B.get()));
  TTesselDataPtr<TTestItem> X = TTestItem::Create();
  X->AssignID(A->ID());
  EXPECT_TRUE(A->Equals(X.get())); // an object with the list's ID
}

} // namespace
} // namespace velora::datatest
