/*
 * Exercises the life of data objects and their storages: set-up and tear-down, identity, the chain
 * of owners, change stamps, the class registry, custody of loose objects, the ID tables and the
 * storage's locks. Small classes defined here note in static traces what happens to them, because
 * the objects are gone when the tests look. A settable clock replaces the real one for each test,
 * so time stamps can be compared exactly. The hash table tests compare with a std::map after
 * random steps from a fixed seed. The last tests use a child process and threads.
 */
#include "DataTestSupport.h"

#include "dataobjects/TesselDataXML.h"

#include "foundation/TesselHash.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselSystemInfo.h"

#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace velora::datatest {
namespace {

// A clock that stands still, so stamps can be compared.
class TFixedClock : public TTesselClock {
public:
  // Stands still until a test adds to it, so two stamps are equal unless the test moved the time
  // between them.
  std::int64_t Ms = 1700000000000; // 2023-11-14 22:13:20 UTC
  std::int64_t UtcMilliseconds() const override { return Ms; }
};

class TesselDataObjectTest : public DataTest {
public:
  // The clock is passed by address, so the destructor takes it out again before the member Clock
  // is destroyed.
  TesselDataObjectTest() { SetClock(&Clock); }
  ~TesselDataObjectTest() override { SetClock(nullptr); }
  TFixedClock Clock;
};

// Fails in InitProperties after its base registered it.
class TFailingItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TFailingItem, TTesselDataObject, u"FailingItem", u"Fehler")
public:
  // Static, because the object that counts here doesn't survive its failed creation. The test sets
  // it to 0 first.
  static inline int TornDown = 0;

protected:
  void InitProperties() override {
    inherited::InitProperties();
    throw std::runtime_error("set-up failed");
  }
  // Counts the tear-down of an object whose InitProperties threw, so it runs for one that was
  // never fully set up.
  void FreeProperties() override {
    ++TornDown;
    inherited::FreeProperties();
  }
};

// Notes the order of the two phases.
class TPhaseItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TPhaseItem, TTesselDataObject, u"PhaseItem", SPhaseItemName)
public:
  // Has to point to a living vector before the first object is made and until the last one is
  // gone: the hooks and the destructor use it unchecked.
  static inline std::vector<std::string>* Trace = nullptr;
  static constexpr TResString SPhaseItemName{"SPhaseItemName", u"Phasenobjekt"};
  ~TPhaseItem() override { Trace->push_back("destructor"); }

protected:
  // Notes before calling the base, so "yes" means that the object was registered before any
  // InitProperties code ran. It needs a storage, as Storage() is used unchecked.
  void InitProperties() override {
    Trace->push_back(std::string("init, registered: ") +
                     (Storage()->ObjectRegistry().GetObject(ID()) == this ? "yes" : "no"));
    inherited::InitProperties();
  }
  void FreeProperties() override {
    // Noted while the object is still whole, and "no" is expected: it has left the registry before
    // its parts are freed, so no lookup can reach it half torn down.
    Trace->push_back(std::string("free, registered: ") +
                     (Storage()->ObjectRegistry().GetObject(ID()) == this ? "yes" : "no"));
    inherited::FreeProperties();
  }
};

// --- Two-phase life ---------------------------------------------------------------------------

TEST_F(TesselDataObjectTest, SetUpRegistersThenInitialisesTearDownUnregistersThenFrees) {
  // Declared outside the block, so that it outlives the item and the storage and can be read after
  // both are gone.
  std::vector<std::string> Trace;
  TPhaseItem::Trace = &Trace;
  {
    auto Storage = TTestStorage::Create();
    auto Item = TPhaseItem::Create(Storage.get());
    EXPECT_EQ(Storage->ObjectRegistry().GetObject(Item->ID()), Item.get());
  }
  EXPECT_EQ(Trace, (std::vector<std::string>{"init, registered: yes", "free, registered: no",
                                             "destructor"}));
}

TEST_F(TesselDataObjectTest, AFailingSetUpTearsDownAndUnregisters) {
  auto Storage = TTestStorage::Create();
  TFailingItem::TornDown = 0;
  // Taken as a baseline, because a fresh storage has registered objects of its own, such as its
  // Items list.
  const std::int32_t Before = Storage->ObjectRegistry().Count();
  EXPECT_THROW(TFailingItem::Create(Storage.get()), std::runtime_error);
  // FreeProperties runs once although InitProperties threw, so an override must cope with members
  // that were never set.
  EXPECT_EQ(TFailingItem::TornDown, 1);
  EXPECT_EQ(Storage->ObjectRegistry().Count(), Before);
}

TEST_F(TesselDataObjectTest, ConstructionSetsIdentityOwnerAndStamps) {
  auto Storage = TTestStorage::Create();
  const TGUID Given = StringToGUID(u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  auto Item = TTestItem::Create(Storage.get(), Given);
  EXPECT_EQ(Item->ID(), Given);
  EXPECT_EQ(Item->Owner(), Storage.get());
  EXPECT_EQ(Item->Version(), 0);
  // Exact equality works only because the fixture's clock stands still between the creation and
  // this reading.
  EXPECT_EQ(Item->Created(), TTesselSystemInfo::GetLocalTimeStamp());
  EXPECT_EQ(Item->Changed(), Item->Created());
  EXPECT_TRUE(Item->CreatedBy().empty());
  auto Other = TTestItem::Create();
  auto Third = TTestItem::Create();
  // Without a given ID each object makes its own; without an owner it has neither root nor
  // storage.
  EXPECT_NE(Other->ID(), Third->ID());
  EXPECT_EQ(Other->Owner(), nullptr);
}

TEST_F(TesselDataObjectTest, OwnerChainRootAndStorage) {
  auto Storage = TTestStorage::Create();
  auto Parent = TTestParent::Create(Storage.get());
  // The owner is the parent's Children list and not the parent itself, so the chain runs from the
  // child to Children, to Parent and to Storage.
  auto Child = TTestItem::Create(Parent->Children.get());
  EXPECT_EQ(Child->RootOwner(), Storage.get());
  EXPECT_EQ(Child->Storage(), Storage.get());
  EXPECT_TRUE(Child->HasStorage());
  EXPECT_EQ(Parent->RootOwner(), Storage.get());
  // RootOwner names the topmost owner and never the object itself, so a storage, which has no
  // owner, answers null.
  EXPECT_EQ(Storage->RootOwner(), nullptr);
  EXPECT_EQ(Storage->Storage(), nullptr);
  auto Lone = TTestItem::Create();
  EXPECT_EQ(Lone->RootOwner(), nullptr);
  EXPECT_FALSE(Lone->HasStorage());
  auto UnderLone = TTestItem::Create(Lone.get());
  // The root needn't be a storage. Here it is a plain item, and Storage() is null accordingly.
  EXPECT_EQ(UnderLone->RootOwner(), Lone.get());
  EXPECT_EQ(UnderLone->Storage(), nullptr);
  // Given an owner later, an object is not registered.
  Lone->SetOwner(Storage.get());
  // Registration belongs to creation, so SetOwner alone leaves Lone unknown to the registry.
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(Lone->ID()), nullptr);
  Lone->SetOwner(nullptr);
}

TEST_F(TesselDataObjectTest, EqualsHashAndTexts) {
  auto A = TTestItem::Create();
  // Another class on purpose: Equals goes by the ID alone for these two.
  auto B = TOtherItem::Create();
  B->AssignID(A->ID());
  EXPECT_TRUE(A->Equals(B.get()));
  EXPECT_FALSE(A->Equals(nullptr));
  // The hash comes from the ID's text, so it changes together with the ID and equal objects hash
  // alike.
  EXPECT_EQ(A->GetHashCode(), StringHashCode(A->IDAsString()));
  A->AssignID(StringToGUID(u"{0000ABCD-0001-0002-0304-05060708090A}"));
  EXPECT_EQ(A->IDAsString(), u"{0000ABCD-0001-0002-0304-05060708090A}");
  EXPECT_EQ(A->DisplayName(), u"TestItem (ID: {0000ABCD-0001-0002-0304-05060708090A})");
  EXPECT_EQ(A->DisplayClassName(), u"Testobjekt");
  EXPECT_EQ(A->PublicClassName(), u"TestItem");
  EXPECT_EQ(A->ClassName(), u"TTestItem");
  // The test doesn't read this trace, but a TPhaseItem writes to it unchecked, so there has to be
  // one.
  std::vector<std::string> Trace;
  TPhaseItem::Trace = &Trace;
  auto Storage = TTestStorage::Create();
  EXPECT_EQ(TPhaseItem::Create(Storage.get())->DisplayClassName(), u"Phasenobjekt");
}

TEST_F(TesselDataObjectTest, SetIDReKeysAssignIDDoesNot) {
  auto Storage = TTestStorage::Create();
  auto Item = TTestItem::Create(Storage.get());
  const TGUID Old = Item->ID();
  const TGUID New = StringToGUID(u"{11111111-2222-3333-4444-555555555555}");
  Item->SetID(New);
  // SetID moves the registry entry: the new ID finds the item, the old one nothing.
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(New), Item.get());
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(Old), nullptr);
  Item->AssignID(Old);
  // AssignID changes only the object. The entry stays under New while the item itself says Old.
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(New), Item.get());
  Item->SetID(New); // the registry's entry under New is the very object
  Item->AssignID(New);
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(New), Item.get());
}

TEST_F(TesselDataObjectTest, ResolveReferenceLooksUpObjectsOfAnotherTree) {
  auto Mine = TTestStorage::Create();
  auto Theirs = TTestStorage::Create();
  TTestItem* A = Mine->AddItem(u"a");
  TTestItem* ACopy = Theirs->AddItem(u"a");
  // Gives the copy the same ID in its own storage, which makes the two objects counterparts across
  // the trees.
  ACopy->SetID(A->ID());
  TTestItem* Foreign = Theirs->AddItem(u"x");
  EXPECT_EQ(A->ResolveReference(*Mine->Items, ACopy), A);
  // An object whose ID isn't in the given list resolves to null and not to the foreign object
  // itself.
  EXPECT_EQ(A->ResolveReference(*Mine->Items, Foreign), nullptr);
  EXPECT_EQ(A->ResolveReference(*Mine->Items, A), A);
  EXPECT_EQ(A->ResolveReference(*Mine->Items, nullptr), nullptr);
}

// --- Changes -------------------------------------------------------------------------------------

TEST_F(TesselDataObjectTest, AChangeClimbsToTheStorageAndStamps) {
  auto Storage = TTestStorage::Create();
  Storage->ChangeLog().SetUserName(u"Anna");
  auto Parent = TTestParent::Create(Storage.get());
  auto Child = TTestItem::Create(Parent->Children.get());
  // One minute later, so a new Changed stamp can be told from the one set at creation.
  Clock.Ms += 60000;
  Child->Change();
  const TDateTime Now = TTesselSystemInfo::GetLocalTimeStamp();
  EXPECT_EQ(Child->Changed(), Now);
  EXPECT_EQ(Parent->Changed(), Now);
  EXPECT_EQ(Parent->Children->Changed(), Now);
  EXPECT_EQ(Child->ChangedBy(), u"Anna");
  EXPECT_EQ(Parent->ChangedBy(), u"Anna");
  // The change passes through several owners, but the storage counts it once.
  EXPECT_EQ(Storage->FileVersion(), 1);
  EXPECT_TRUE(Storage->Modified());
  EXPECT_TRUE(Storage->ChangedBy().empty()); // the storage stamps no user
  EXPECT_EQ(Child->Version(), 0);            // only journaling raises versions

  // A locked log stamps no user.
  Storage->ChangeLog().SetUserName(u"Bert");
  Storage->ChangeLog().Lock();
  Child->Change();
  // The user name is Bert by now, but the locked log kept it from being stamped, so Anna stays.
  EXPECT_EQ(Child->ChangedBy(), u"Anna");
  Storage->ChangeLog().Unlock();

  auto Lone = TTestItem::Create();
  Lone->Change();
  EXPECT_EQ(Lone->Changed(), Now);
  EXPECT_TRUE(Lone->ChangedBy().empty());
}

TEST_F(TesselDataObjectTest, ExtractOfAnObjectLeavesItsList) {
  auto Storage = TTestStorage::Create();
  TTestItem* A = Storage->AddItem(u"a");
  Storage->AddItem(u"b");
  // The item finds its list through its owner and leaves it as with the list's own Extract, ending
  // up in the storage's custody.
  A->Extract();
  EXPECT_EQ(Names(*Storage->Items), "b");
  EXPECT_TRUE(Storage->HoldsObject(A));
  auto Lone = TTestItem::Create();
  Lone->Extract(); // no list: nothing
}

// --- Data class registry --------------------------------------------------------------------

class TDuplicateName : public TTesselDataObject {
  // Carries the public name of TTestItem, so adding it creates a clash of names in the registry.
  VELORA_DATA_CLASS(TDuplicateName, TTesselDataObject, u"TestItem", u"Doppelt")
};

class TAbstractData : public TTesselDataObject {
  VELORA_DATA_CLASS(TAbstractData, TTesselDataObject, u"AbstractData", u"Abstrakt")
public:
  // The pure method keeps the class from being instantiated, which its class record must report.
  virtual void Pure() = 0;
};

TEST_F(TesselDataObjectTest, TheFirstClassOfANameStaysAndNamesMatchExactly) {
  TTesselDataClassRegistry& Registry = DataClassRegistry();
  Registry.AddClass<TDuplicateName>();
  EXPECT_EQ(Registry.GetClass(u"TestItem"), &TTestItem::StaticDataClass());
  // The class itself is known to the registry; only the name still leads to the class that came
  // first.
  EXPECT_TRUE(Registry.ContainsClass(TDuplicateName::StaticDataClass()));
  EXPECT_EQ(Registry.GetClass(u"testitem"), nullptr);
  EXPECT_EQ(Registry.GetClass(u""), nullptr);
  EXPECT_EQ(Registry.GetClass(u"TTesselDataObject"), &TTesselDataObject::StaticDataClass());
  Registry.RemoveClass(TOtherItem::StaticDataClass());
  EXPECT_EQ(Registry.GetClass(u"OtherItem"), nullptr);
  // Put back, because the registry is shared by the whole process and other tests may look for
  // OtherItem.
  Registry.AddClass<TOtherItem>();
  EXPECT_EQ(Registry.GetClass(u"OtherItem"), &TOtherItem::StaticDataClass());
}

TEST_F(TesselDataObjectTest, ASecondRegistryIsRefused) {
  // Makes sure the one registry exists. Otherwise Second could be the first instance and no error
  // would come.
  DataClassRegistry();
  try {
    TTesselDataClassRegistry Second;
    FAIL() << "a second registry was made";
  } catch (const ETesselSingletonError& E) {
    EXPECT_EQ(E.Message(),
              u"Eine zweite Instanz der Klasse \"TTesselDataClassRegistry\" ist nicht erlaubt.");
  }
}

TEST_F(TesselDataObjectTest, ClassesCreateThroughTheFrameworkConstructor) {
  auto Storage = TTestStorage::Create();
  const TGUID ID = StringToGUID(u"{AAAAAAAA-0000-0000-0000-000000000001}");
  const TTesselDataClass* Class = DataClassRegistry().GetClass(u"TestParent");
  ASSERT_NE(Class, nullptr);
  // Creates from a class found by name. The checks below show that this way also registers the
  // object and runs InitProperties, as Create does.
  TTesselDataPtr<TTesselDataAbstractObject> Made = CreateInstance(*Class, Storage.get(), ID);
  ASSERT_TRUE(Made->Is<TTestParent>());
  EXPECT_EQ(Made->ID(), ID);
  EXPECT_NE(static_cast<TTestParent*>(Made.get())->Children, nullptr); // InitProperties ran
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(ID), Made.get());
  EXPECT_TRUE(TTestParent::StaticDataClass().InheritsFrom(TTesselDataObject::StaticDataClass()));
  EXPECT_FALSE(TTesselDataObject::StaticDataClass().InheritsFrom(TTestItem::StaticDataClass()));
  // Abstract classes and storages have no framework factory.
  EXPECT_TRUE(TAbstractData::StaticDataClass().IsAbstract());
  // The tests do create TTestStorage directly, so IsAbstract here means that the class record has
  // no factory, not that C++ can't make the object.
  EXPECT_TRUE(TTestStorage::StaticDataClass().IsAbstract());
  EXPECT_THROW(TAbstractData::StaticDataClass().Create(nullptr, ID), ETesselException);
  EXPECT_FALSE(TTesselDataList::StaticDataClass().IsAbstract());
}

// --- Storages --------------------------------------------------------------------------------

class TNamedStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TNamedStorage, TTesselDataStorage, u"NamedStorage", u"Benannt")
public:
  std::vector<std::string> Trace;
  // When set, ResetProperties throws after the base has done its reset, which makes Clear fail
  // half-way.
  bool FailInReset = false;

protected:
  UString GetDefaultFileName() const override { return u"default.xml"; }
  void ResetProperties() override {
    inherited::ResetProperties();
    if (FailInReset) {
      throw std::runtime_error("reset failed");
    }
  }
  void BeforeNewFile() override { Trace.push_back("before"); }
  // Records the file name as it is when the hook runs, which shows whether it was already
  // forgotten.
  void AfterNewFile() override { Trace.push_back("after:" + ToUtf8(FileName())); }
};

TEST_F(TesselDataObjectTest, AStorageStartsEmptyWithItsDefaults) {
  auto Storage = TNamedStorage::Create();
  EXPECT_EQ(Storage->FileName(), u"default.xml");
  EXPECT_EQ(Storage->FileFormat(), TTesselDataFileFormat::ffXML);
  EXPECT_FALSE(Storage->Modified());
  EXPECT_FALSE(Storage->CreateBackups());
  EXPECT_FALSE(Storage->FileIsOpen());
  EXPECT_FALSE(Storage->FileIsReadOnly());
  EXPECT_FALSE(Storage->ChangeLog().Active());
  EXPECT_EQ(Storage->FileVersion(), 0);
  EXPECT_TRUE(Storage->State().Empty());
  EXPECT_EQ(Storage->ReadWriteMutex().MaxReaderCount(), 10);
  // The argument of Create limits the number of concurrent readers; without it the limit is 10.
  EXPECT_EQ(TNamedStorage::Create(3)->ReadWriteMutex().MaxReaderCount(), 3);
}

TEST_F(TesselDataObjectTest, ChangeTrackingCountsChangesUnlessLocked) {
  auto Storage = TTestStorage::Create();
  Storage->Change();
  Storage->Change();
  EXPECT_EQ(Storage->FileVersion(), 2);
  Storage->SetModified(false);
  Storage->LockChangeTracking();
  Storage->LockChangeTracking();
  Storage->UnlockChangeTracking();
  // The locks nest: two locks and one unlock still leave tracking locked.
  EXPECT_TRUE(Storage->IsChangeTrackingLocked());
  Storage->AddItem(u"a")->Change();
  EXPECT_EQ(Storage->FileVersion(), 2);
  EXPECT_FALSE(Storage->Modified());
  Storage->UnlockChangeTracking();
  // If the counter could fall to -1 here, the lock in the next block would only bring it back to 0
  // and the change would be counted.
  Storage->UnlockChangeTracking(); // not below 0
  EXPECT_FALSE(Storage->IsChangeTrackingLocked());
  {
    TTesselChangeTrackingLock Lock(*Storage);
    Storage->Change();
  }
  EXPECT_EQ(Storage->FileVersion(), 2);
}

// The content stamp moves with every change, also where FileVersion stays
// (tracking locked, a clear, a reordering noted), and never repeats a
// stamp of another storage.
TEST_F(TesselDataObjectTest, TheContentStampMovesWithEveryChange) {
  auto Storage = TTestStorage::Create();
  auto Other = TTestStorage::Create();
  EXPECT_NE(Storage->ContentStamp(), Other->ContentStamp());
  // Takes the stamp by value, runs the action and expects a different stamp whose Storage part is
  // unchanged, so the difference comes from the counting part.
  const auto Moves = [&](const char* AName, const std::function<void()>& ADo) {
    SCOPED_TRACE(AName);
    const TTesselDataStorage::TContentStamp Before = Storage->ContentStamp();
    ADo();
    EXPECT_NE(Storage->ContentStamp(), Before);
    EXPECT_EQ(Storage->ContentStamp().Storage, Before.Storage);
  };
  Moves("a change", [&] { Storage->Change(); });
  Moves("a change of an item", [&] { Storage->AddItem(u"a")->Change(); });
  Moves("a change with tracking locked", [&] {
    TTesselChangeTrackingLock Lock(*Storage);
    Storage->Change();
  });
  Moves("a clear", [&] { Storage->Clear(); });
  Moves("a reordering", [&] { Storage->NoteContentChange(); });
  const TTesselDataStorage::TContentStamp Still = Storage->ContentStamp();
  // Reading the stamp must not move it, or comparing two readings would always report a change.
  EXPECT_EQ(Storage->ContentStamp(), Still);
}

TEST_F(TesselDataObjectTest, ClearResetsButKeepsModifiedFileNameAndLog) {
  auto Storage = TNamedStorage::Create();
  // Sets Modified and raises FileVersion to 1. The clear takes the version back to 0 but keeps
  // Modified.
  Storage->Change();
  Storage->SetFileName(u"plan.xml");
  Storage->ChangeLog().Activate();
  Storage->Clear();
  EXPECT_TRUE(Storage->Modified());
  EXPECT_EQ(Storage->FileName(), u"plan.xml");
  EXPECT_TRUE(Storage->ChangeLog().Active());
  EXPECT_EQ(Storage->FileVersion(), 0);
  EXPECT_TRUE(Storage->State().Empty());
  EXPECT_FALSE(Storage->IsChangeTrackingLocked());

  Storage->FailInReset = true;
  // The error passes through, yet the state set and the tracking lock are back to normal.
  // Otherwise the storage would ignore later changes.
  EXPECT_THROW(Storage->Clear(), std::runtime_error);
  EXPECT_TRUE(Storage->State().Empty());
  EXPECT_FALSE(Storage->IsChangeTrackingLocked());
}

TEST_F(TesselDataObjectTest, ClearFreesWhatTheStorageHolds) {
  auto Storage = TTestStorage::Create();
  Storage->AddItem(u"a");
  // One item sits in a list and this one in custody, so Clear has to empty both places.
  Storage->Adopt(TTestItem::Create(Storage.get()));
  EXPECT_EQ(AliveItems, 2);
  Storage->Clear();
  EXPECT_EQ(AliveItems, 0);
  EXPECT_EQ(Storage->HeldObjectCount(), 0);
}

// Notes its name when it is freed.
class TTraceItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TTraceItem, TTesselDataObject, u"TraceItem", u"Spur")
public:
  // Shared by all TTraceItem objects and used unchecked, so it is set before the first one is
  // freed.
  static inline std::vector<int>* Freed = nullptr;
  int Number = 0;

protected:
  void FreeProperties() override {
    Freed->push_back(Number);
    inherited::FreeProperties();
  }
};

TEST_F(TesselDataObjectTest, TheCustodyFreesNewestFirstWhateverCameAndWent) {
  std::vector<int> Freed;
  TTraceItem::Freed = &Freed;
  auto Storage = TTestStorage::Create();
  auto Other = TTestStorage::Create();
  std::vector<TTraceItem*> Items;
  // Items keeps the raw pointers, so Items[N] is the object with Number N even after custody has
  // taken it over.
  auto AdoptNew = [&](int ANumber) {
    TTesselDataPtr<TTraceItem> Item = TTraceItem::Create(Storage.get());
    Item->Number = ANumber;
    Items.push_back(Item.get());
    Storage->Adopt(std::move(Item));
  };
  for (int I = 0; I < 200; ++I) {
    AdoptNew(I);
  }
  // Three of four leave (the gaps they leave are closed by later arrivals).
  for (int I = 0; I < 200; ++I) {
    // Every fourth item stays: of 200, the 50 with the numbers 0, 4 and so on up to 196.
    if (I % 4 == 0) {
      continue;
    }
    TTesselDataPtr<TTesselDataAbstractObject> Released = Storage->Release(Items[I]);
    ASSERT_EQ(Released.get(), Items[I]);
    EXPECT_FALSE(Storage->HoldsObject(Items[I]));
    // Releasing again gives null. The pointer still refers to a living object, since Released
    // frees it only at the end of this pass.
    EXPECT_EQ(Storage->Release(Items[I]), nullptr);
  }
  for (int I = 200; I < 260; ++I) {
    AdoptNew(I);
  }
  // One held already keeps its place; another storage holds none of them.
  Storage->Adopt(TTesselDataPtr<TTesselDataAbstractObject>(Items[0]));
  TTesselDataPtr<TTraceItem> Foreign = TTraceItem::Create(Other.get());
  Foreign->Number = -1;
  Other->Adopt(std::move(Foreign));
  EXPECT_FALSE(Other->HoldsObject(Items[0]));
  EXPECT_FALSE(Storage->HoldsObject(nullptr));
  // 50 kept from the first round and 60 added later; item 0, adopted a second time, is not counted
  // twice.
  EXPECT_EQ(Storage->HeldObjectCount(), 110);
  int Visited = 0;
  Storage->ForEachHeldObject([&](const TTesselDataAbstractObject* AnObject) {
    EXPECT_TRUE(Storage->HoldsObject(AnObject));
    ++Visited;
  });
  EXPECT_EQ(Visited, 110);

  Freed.clear(); // the released ones
  Storage.reset();
  std::vector<int> Expected;
  // The late arrivals 259 to 200 come first, then the kept ones from 196 down to 0, although gaps
  // were closed in between. Item 0 is still last, so adopting it again didn't make it newer.
  for (int I = 259; I >= 200; --I) {
    Expected.push_back(I);
  }
  for (int I = 196; I >= 0; I -= 4) {
    Expected.push_back(I);
  }
  EXPECT_EQ(Freed, Expected);
  Freed.clear();
  Other.reset();
  EXPECT_EQ(Freed, std::vector<int>{-1});
}

// A clock that moves on by a second each time it is read.
class TCountingClock : public TTesselClock {
public:
  // Mutable, like Reads, because the clock is read through a const method that has to change both.
  mutable std::int64_t Ms = 1700000000000;
  mutable int Reads = 0;
  std::int64_t UtcMilliseconds() const override {
    ++Reads;
    // Moves first and returns the new time, so no two readings are equal and any extra reading
    // shows in a stamp.
    return Ms += 1000;
  }
};

TEST_F(TesselDataObjectTest, ALoadScopeStampsWhatIsMadeOrChangedMeanwhileWithOneReading) {
  TCountingClock Counting;
  SetClock(&Counting);
  auto Storage = TTestStorage::Create();
  TTesselDataPtr<TTestItem> Before = TTestItem::Create(Storage.get());
  TDateTime Stamp = 0;
  {
    const TTesselDataLoadScope Scope;
    // Taken once the scope is open, so the comparison at its end shows that nothing made or
    // changed inside read the clock again.
    const int Reads = Counting.Reads;
    Stamp = TTesselDataLoadScope::Stamp();
    TTesselDataPtr<TTestItem> First = TTestItem::Create(Storage.get());
    {
      const TTesselDataLoadScope Inner; // the outermost one's moment stands
      TTesselDataPtr<TTestItem> Second = TTestItem::Create(Storage.get());
      EXPECT_EQ(Second->Created(), Stamp);
    }
    // An object older than the scope gets the scope's stamp as well when it changes inside it.
    Before->Change();
    EXPECT_EQ(First->Created(), Stamp);
    EXPECT_EQ(First->Changed(), Stamp);
    EXPECT_EQ(Before->Changed(), Stamp);
    EXPECT_EQ(Counting.Reads, Reads);
  }
  EXPECT_GT(Before->Created(), 0);
  EXPECT_LT(Before->Created(), Stamp);
  TTesselDataPtr<TTestItem> After = TTestItem::Create(Storage.get());
  // Once the scope has ended the clock is read again, and the later time shows.
  EXPECT_GT(After->Created(), Stamp);
  Before.reset();
  After.reset();
  Storage.reset();
  // Counting is a local of this test, so the fixture's clock is put back before it goes.
  SetClock(&Clock);
}

TEST_F(TesselDataObjectTest, AWholeLoadReadsTheClockOnce) {
  auto Source = TTestStorage::Create();
  for (const char16_t* Name : {u"a", u"b", u"c"}) {
    // The references and the single Ref make each load resolve links between objects too, not only
    // read plain items.
    Source->Refs->Add(Source->AddItem(Name));
  }
  Source->Ref = Source->Item(2);
  struct TForm {
    const char* Name;
    void (*Save)(const TTesselDataStorage&, TStream&);
    void (*Load)(TTesselDataStorage&, TStream&);
  };
  const TForm Forms[] = {
      {"binary", [](const TTesselDataStorage& S, TStream& A) { SaveStorageToBinaryStream(S, A); },
       [](TTesselDataStorage& S, TStream& A) {
         LoadStorageFromBinaryStream(S, A);
       }},
      {"compressed", SaveStorageToZipStream, LoadStorageFromZipStream},
      {"XML", SaveStorageToXMLStream,
       [](TTesselDataStorage& S, TStream& A) {
         LoadStorageFromXMLStream(S, A);
       }},
  };
  for (const TForm& Form : Forms) {
    SCOPED_TRACE(Form.Name);
    TTesselMemoryStream Stream;
    Form.Save(*Source, Stream);
    auto Copy = TTestStorage::Create();
    // Saving left the position at the end of the data; loading has to start from the beginning.
    Stream.SetPosition(0);
    TCountingClock Counting;
    // Installed only around the load, after Copy exists, so its creation doesn't add to the count.
    SetClock(&Counting);
    Form.Load(*Copy, Stream);
    SetClock(&Clock);
    EXPECT_EQ(Counting.Reads, 1);
    EXPECT_EQ(Names(*Copy->Refs), "a,b,c");
    // What the document says, not the moment of the load.
    EXPECT_EQ(Copy->Item(1)->Created(), Source->Item(1)->Created());
  }
}

TEST_F(TesselDataObjectTest, NewFileForgetsTheFile) {
  auto Storage = TNamedStorage::Create();
  const TGUID Old = Storage->ID();
  Storage->Change();
  Storage->ChangeLog().Activate();
  Storage->NewFile();
  // The entry "after:" carries no name: the file name is already empty when AfterNewFile runs, and
  // default.xml isn't restored.
  EXPECT_EQ(Storage->Trace, (std::vector<std::string>{"before", "after:"}));
  EXPECT_TRUE(Storage->FileName().empty());
  // The storage stands for another document from now on, so it gets a new ID, which Clear isn't
  // tested for.
  EXPECT_NE(Storage->ID(), Old);
  EXPECT_FALSE(Storage->Modified());
  EXPECT_EQ(Storage->FileVersion(), 0);
  EXPECT_TRUE(Storage->ChangeLog().IsEmpty());
}

TEST_F(TesselDataObjectTest, StatesAreASet) {
  auto Storage = TTestStorage::Create();
  Storage->IncludeState(TTesselDataStorageState::dssPlayback);
  Storage->IncludeState(TTesselDataStorageState::dssClearing);
  // The two states occupy the bits 1 and 2, which add up to 3. After dssPlayback is excluded only
  // 2 remains.
  EXPECT_EQ(Storage->State().Bits(), 3);
  Storage->ExcludeState(TTesselDataStorageState::dssPlayback);
  EXPECT_EQ(Storage->State(), TTesselDataStorageStates{TTesselDataStorageState::dssClearing});
  Storage->ExcludeState(TTesselDataStorageState::dssClearing);
}

// An item that notes the storage's state when it is freed.
class TStateItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TStateItem, TTesselDataObject, u"StateItem", u"Zustand")
public:
  static inline std::vector<std::uint8_t>* States = nullptr;

protected:
  void FreeProperties() override {
    // Read during the item's tear-down, so the storage must still be reachable through the owner
    // at that point.
    States->push_back(Storage()->State().Bits());
    inherited::FreeProperties();
  }
};

TEST_F(TesselDataObjectTest, DestructionFreesWithClearingSetAndTrackingLocked) {
  std::vector<std::uint8_t> States;
  TStateItem::States = &States;
  auto Storage = TTestStorage::Create();
  Storage->Items->Add(TStateItem::Create(Storage.get()).release());
  Storage->Adopt(TStateItem::Create(Storage.get()));
  Storage->ChangeLog().Activate();
  Storage.reset();
  // One entry from the item in the list and one from the item in custody. The value 2 is
  // dssClearing alone.
  EXPECT_EQ(States, (std::vector<std::uint8_t>{2, 2}));
}

// --- Object registry ---------------------------------------------------------------------------

TEST_F(TesselDataObjectTest, TheRegistryKeepsTheFirstObjectOfAnID) {
  auto Storage = TTestStorage::Create();
  auto First = TTestItem::Create(Storage.get());
  auto Second = TTestItem::Create(Storage.get(), First->ID());
  TTesselDataObjectRegistry& Registry = Storage->ObjectRegistry();
  EXPECT_EQ(Registry.GetObject(First->ID()), First.get());
  // True although the entry belongs to First: the question is whether the ID is known, not whether
  // this very object is registered.
  EXPECT_TRUE(Registry.ContainsObject(Second.get()));
  // Only the very object's entry goes.
  Registry.RemoveObject(Second.get());
  EXPECT_EQ(Registry.GetObject(First->ID()), First.get());
  Second.reset();
  // Freeing Second unregisters it too, which must not remove First's entry under the same ID.
  EXPECT_EQ(Registry.GetObject(First->ID()), First.get());
  // Copied, since the item that carries the ID is freed on the next line.
  const TGUID ID = First->ID();
  First.reset();
  EXPECT_EQ(Registry.GetObject(ID), nullptr);
}

TEST(TesselGuidTable, AddsFindsAndRemovesLikeAMap) {
  // Many keys in few slots, so that removals move entries back into their
  // gaps again and again; checked against a plain map after every step.
  TTesselGuidTable<const int*> Table;
  std::map<TGUID, const int*> Model;
  // Two values to choose from, so that Remove is often called with a key that is held but with the
  // wrong value, which must remove nothing.
  const int Values[2] = {1, 2};
  // A fixed seed gives the same steps in every run, so the step number printed with a failure can
  // be reproduced.
  std::mt19937 Random(7);
  auto KeyOf = [](std::uint32_t AnIndex) {
    return TGUID{AnIndex, 0, 0, {0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(AnIndex)}};
  };
  for (int Step = 0; Step < 20000; ++Step) {
    // Only 700 keys for 20000 steps, so the same keys are added, refused and removed many times.
    const TGUID Key = KeyOf(Random() % 700);
    const int* const Value = &Values[Random() % 2];
    if (Random() % 3 == 0) {
      const auto It = Model.find(Key);
      const bool Holds = It != Model.end() && It->second == Value;
      ASSERT_EQ(Table.Remove(Key, Value), Holds) << Step;
      if (Holds) {
        Model.erase(It);
      }
    } else if (Step % 2 == 0) {
      // Both sides return true only if the key was new, and both keep the old value otherwise.
      ASSERT_EQ(Table.Add(Key, Value), Model.emplace(Key, Value).second) << Step;
    } else {
      // The same, telling what the key holds when it holds something.
      const int* Held = nullptr;
      const auto [It, Put] = Model.emplace(Key, Value);
      ASSERT_EQ(Table.AddOrGet(Key, Value, {}, Held), Put) << Step;
      // Held stays null when the pair was put in; otherwise it is the value that was there first
      // and blocked the new one.
      ASSERT_EQ(Held, Put ? nullptr : It->second) << Step;
    }
    ASSERT_EQ(Table.Size(), Model.size()) << Step;
    // Every 500 steps all 700 keys are looked up, absent ones included, which finds entries lost
    // or left behind by an earlier removal.
    if (Step % 500 == 0) {
      for (std::uint32_t I = 0; I < 700; ++I) {
        const auto It = Model.find(KeyOf(I));
        ASSERT_EQ(Table.Get(KeyOf(I)), It == Model.end() ? nullptr : It->second) << Step;
      }
    }
  }
}

TEST(TesselGuidTable, ReservedRoomAndInfosKeepEveryEntry) {
  TTesselGuidTable<const int*, int> Table;
  const int Value = 0;
  auto KeyOf = [](std::uint32_t AnIndex) {
    return TGUID{AnIndex, 1, 2, {}};
  };
  // These 100 entries are in place before Reserve, so it has to carry them and their infos over
  // into the larger table.
  for (std::uint32_t I = 0; I < 100; ++I) {
    ASSERT_TRUE(Table.Add(KeyOf(I), &Value, static_cast<int>(I)));
  }
  Table.Reserve(5000); // rehashed with what it holds
  for (std::uint32_t I = 100; I < 3000; ++I) {
    ASSERT_TRUE(Table.Add(KeyOf(I), &Value, static_cast<int>(I)));
  }
  // The refused call must not overwrite the info either: key 5 is odd, survives the removals below
  // and is checked there for the info 5.
  EXPECT_FALSE(Table.Add(KeyOf(5), &Value, -1)); // the first entry stays
  for (std::uint32_t I = 0; I < 3000; I += 2) {
    ASSERT_TRUE(Table.Remove(KeyOf(I), &Value));
  }
  EXPECT_EQ(Table.Size(), 1500u);
  // Goes 100 beyond the last key added, so keys that were never there are looked up as well as
  // removed ones.
  for (std::uint32_t I = 0; I < 3100; ++I) {
    // The -7 is a mark that no entry carries. Finding it unchanged after a miss shows that Get
    // leaves the info alone.
    int Info = -7;
    const bool Present = I < 3000 && I % 2 == 1;
    ASSERT_EQ(Table.Get(KeyOf(I), Info), Present ? &Value : nullptr) << I;
    ASSERT_EQ(Info, Present ? static_cast<int>(I) : -7) << I;
  }
}

TEST(TesselGuidTable, ABatchAddsAsAddDoesOneByOne) {
  // Large enough to sort on two passes; a key twice in the batch and keys
  // held before keep their first entries, as Add keeps them.
  TTesselGuidTable<const int*, int> Table;
  const int Values[2] = {1, 2};
  std::mt19937 Random(11);
  auto RandomKey = [&Random] {
    return TGUID{static_cast<std::uint32_t>(Random()),
                 static_cast<std::uint16_t>(Random()),
                 static_cast<std::uint16_t>(Random()),
                 {static_cast<std::uint8_t>(Random()), 0, 0, 0, 0, 0, 0,
                  static_cast<std::uint8_t>(Random())}};
  };
  // Serves as the reference: emplace does nothing for a key it has, so the first entry of each key
  // stays.
  std::map<TGUID, std::pair<const int*, int>> Model;
  for (int I = 0; I < 500; ++I) {
    const TGUID Key = RandomKey();
    // The entries held beforehand carry the other value and infos of 0 or below, so one replaced
    // by the batch would be noticed.
    Table.Add(Key, &Values[0], -I);
    Model.emplace(Key, std::make_pair(&Values[0], -I));
  }
  std::vector<TTesselGuidTable<const int*, int>::TBatchEntry> Batch;
  for (int I = 0; I < 200000; ++I) {
    // Every thousandth entry repeats a key the model already has. At 3, 780, 1557 and so on the
    // key of entry 2 comes again, which exists by then because the first use is at 3.
    const TGUID Key = I % 1000 == 0  ? Model.begin()->first
                      : I % 777 == 3 ? Batch[2].Key // a key new in the batch, again
                                     : RandomKey();
    Batch.push_back({Key, &Values[1], I});
    Model.emplace(Key, std::make_pair(&Values[1], I));
  }
  Table.AddBatch(Batch);
  ASSERT_EQ(Table.Size(), Model.size());
  for (const auto& [Key, Entry] : Model) {
    int Info = 0;
    ASSERT_EQ(Table.Get(Key, Info), Entry.first);
    // The info is the position in the batch, so it tells the first entry of a repeated key from
    // the later ones, which share the same value.
    ASSERT_EQ(Info, Entry.second);
  }
}

TEST_F(TesselDataObjectTest, TheRegistryTellsTheClassOfWhatItFinds) {
  auto Storage = TTestStorage::Create();
  TTestItem* Item = Storage->AddItem(u"a");
  TTesselDataObjectRegistry& Registry = Storage->ObjectRegistry();
  const TTesselDataClass* Class = nullptr;
  EXPECT_EQ(Registry.GetObject(Item->ID(), Class), Item);
  EXPECT_EQ(Class, &TTestItem::StaticDataClass());
  // Lists are registered objects too and can be found by their ID like items.
  EXPECT_EQ(Registry.GetObject(Storage->Items->ID(), Class), Storage->Items.get());
  EXPECT_EQ(Class, &TTesselDataList::StaticDataClass());
  // A new ID is registered with the class as well.
  Storage->Items->SetID(TGUID{1, 2, 3, {4}});
  // Set back to null, so that the next check proves this lookup wrote the class and didn't merely
  // find the old value.
  Class = nullptr;
  EXPECT_EQ(Registry.GetObject(TGUID{1, 2, 3, {4}}, Class), Storage->Items.get());
  EXPECT_EQ(Class, &TTesselDataList::StaticDataClass());
  Class = nullptr;
  EXPECT_EQ(Registry.GetObject(TGUID{9, 9, 9, {9}}, Class), nullptr);
  // A miss gives null and leaves the class as it was.
  EXPECT_EQ(Class, nullptr);
  Registry.Reserve(1000);
  EXPECT_EQ(Registry.GetObject(Item->ID()), Item);
}

TEST_F(TesselDataObjectTest, NewGUIDsAreRandomVersion4AndNotSharedWithAChildProcess) {
  std::set<TGUID> Seen;
  for (int I = 0; I < 1000; ++I) {
    const TGUID ID = TTestItem::Create()->ID();
    // The top four bits of D3 hold the version, 4 for random GUIDs, and the top two bits of D4[0]
    // the variant, binary 10, hence 0x80 under the mask 0xC0.
    EXPECT_EQ(ID.D3 & 0xF000, 0x4000);
    EXPECT_EQ(ID.D4[0] & 0xC0, 0x80);
    EXPECT_TRUE(Seen.insert(ID).second);
  }
  // A child process must not hand out the GUIDs its parent is about to.
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  // The child starts with a copy of the parent's memory, including whatever state the GUID
  // generator keeps, and would continue the same sequence if nothing prevented it.
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    const TGUID ID = TTestItem::Create()->ID();
    const bool Sent = write(Pipe[1], &ID, sizeof ID) == static_cast<ssize_t>(sizeof ID);
    // _exit ends the child at once, without running the exit handlers and destructors it
    // inherited, and the status tells the parent whether the write succeeded.
    _exit(Sent ? 0 : 1);
  }
  TGUID FromChild;
  const bool Received =
      read(Pipe[0], &FromChild, sizeof FromChild) == static_cast<ssize_t>(sizeof FromChild);
  int Status = 0;
  waitpid(Child, &Status, 0);
  close(Pipe[0]);
  close(Pipe[1]);
  // Checked only after the child was waited for and both ends of the pipe were closed, so a
  // failure here leaves neither behind.
  ASSERT_TRUE(Received);
  EXPECT_EQ(Status, 0);
  // This is the parent's first GUID since the fork, the very one a child with a shared sequence
  // would have made.
  EXPECT_NE(FromChild, TTestItem::Create()->ID());
  EXPECT_FALSE(Seen.contains(FromChild));
}

// --- Locks -------------------------------------------------------------------------------------

TEST_F(TesselDataObjectTest, ReadersShareWritersExclude) {
  auto Storage = TTestStorage::Create(2);
  std::atomic<int> Inside{0};
  std::atomic<int> Most{0};
  std::vector<std::thread> Readers;
  for (int I = 0; I < 2; ++I) {
    Readers.emplace_back([&] {
      TTesselDataReadLock Lock(*Storage);
      const int Now = ++Inside;
      int Seen = Most.load();
      // Raises Most to Now unless it is already as high. When another thread gets in between, the
      // exchange fails and loads the current value into Seen for the next try.
      while (Now > Seen && !Most.compare_exchange_weak(Seen, Now)) {
      }
      // Each reader keeps its lock until both have been inside together. If readers excluded each
      // other, this would wait for ever.
      while (Most.load() < 2) {
        std::this_thread::yield();
      }
      --Inside;
    });
  }
  for (std::thread& T : Readers) {
    T.join();
  }
  EXPECT_EQ(Most.load(), 2);

  bool WriterRan = false;
  // Declared outside the block, because it can be joined only after the read lock is gone; a join
  // inside would wait for a writer that waits for this lock.
  std::thread Writer;
  {
    TTesselDataReadLock Lock(*Storage);
    Writer = std::thread([&] {
      TTesselDataWriteLock W(*Storage);
      WriterRan = true;
    });
    // Gives the writer time to start and to try for its lock. WriterRan is read while the read
    // lock is held, so the writer can't be changing it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(WriterRan);
  }
  Writer.join();
  EXPECT_TRUE(WriterRan);
}

TEST_F(TesselDataObjectTest, ModifiedMayBeUsedFromTheSaverThread) {
  auto Storage = TTestStorage::Create();
  std::atomic<bool> Stop{false};
  std::thread Saver([&] {
    while (!Stop.load()) {
      // The saver clears the flag while the main thread keeps setting it, so reads and writes of
      // Modified overlap in both directions.
      if (Storage->Modified()) {
        Storage->SetModified(false);
      }
    }
  });
  for (int I = 0; I < 10000; ++I) {
    Storage->SetModified(true);
  }
  Stop = true;
  // The thread uses Storage and Stop by reference, so it has to end before they do. The final
  // value of the flag depends on timing and isn't checked.
  Saver.join();
  SUCCEED();
}

} // namespace
} // namespace velora::datatest
