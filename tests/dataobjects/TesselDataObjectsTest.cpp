#include "DataTestSupport.h"

#include "foundation/TesselHash.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselSystemInfo.h"

#include <atomic>
#include <stdexcept>
#include <thread>

namespace velora::datatest {
namespace {

// A clock that stands still, so stamps can be compared.
class TFixedClock : public TTesselClock {
public:
  std::int64_t Ms = 1700000000000; // 2023-11-14 22:13:20 UTC
  std::int64_t UtcMilliseconds() const override { return Ms; }
};

class TesselDataObjectTest : public DataTest {
public:
  TesselDataObjectTest() { SetClock(&Clock); }
  ~TesselDataObjectTest() override { SetClock(nullptr); }
  TFixedClock Clock;
};

// Fails in InitProperties after its base registered it.
class TFailingItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TFailingItem, TTesselDataObject, u"FailingItem", u"Fehler")
public:
  static inline int TornDown = 0;

protected:
  void InitProperties() override {
    inherited::InitProperties();
    throw std::runtime_error("set-up failed");
  }
  void FreeProperties() override {
    ++TornDown;
    inherited::FreeProperties();
  }
};

// Notes the order of the two phases.
class TPhaseItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TPhaseItem, TTesselDataObject, u"PhaseItem", SPhaseItemName)
public:
  static inline std::vector<std::string>* Trace = nullptr;
  static constexpr TResString SPhaseItemName{"SPhaseItemName", u"Phasenobjekt"};
  ~TPhaseItem() override { Trace->push_back("destructor"); }

protected:
  void InitProperties() override {
    Trace->push_back(std::string("init, registered: ") +
                     (Storage()->ObjectRegistry().GetObject(ID()) == this ? "yes" : "no"));
    inherited::InitProperties();
  }
  void FreeProperties() override {
    Trace->push_back(std::string("free, registered: ") +
                     (Storage()->ObjectRegistry().GetObject(ID()) == this ? "yes" : "no"));
    inherited::FreeProperties();
  }
};

// --- Two-phase life ---------------------------------------------------------------------------

TEST_F(TesselDataObjectTest, SetUpRegistersThenInitialisesTearDownUnregistersThenFrees) {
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
  const std::int32_t Before = Storage->ObjectRegistry().Count();
  EXPECT_THROW(TFailingItem::Create(Storage.get()), std::runtime_error);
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
  EXPECT_EQ(Item->Created(), TTesselSystemInfo::GetLocalTimeStamp());
  EXPECT_EQ(Item->Changed(), Item->Created());
  EXPECT_TRUE(Item->CreatedBy().empty());
  auto Other = TTestItem::Create();
  auto Third = TTestItem::Create();
  EXPECT_NE(Other->ID(), Third->ID());
  EXPECT_EQ(Other->Owner(), nullptr);
}

TEST_F(TesselDataObjectTest, OwnerChainRootAndStorage) {
  auto Storage = TTestStorage::Create();
  auto Parent = TTestParent::Create(Storage.get());
  auto Child = TTestItem::Create(Parent->Children.get());
  EXPECT_EQ(Child->RootOwner(), Storage.get());
  EXPECT_EQ(Child->Storage(), Storage.get());
  EXPECT_TRUE(Child->HasStorage());
  EXPECT_EQ(Parent->RootOwner(), Storage.get());
  EXPECT_EQ(Storage->RootOwner(), nullptr);
  EXPECT_EQ(Storage->Storage(), nullptr);
  auto Lone = TTestItem::Create();
  EXPECT_EQ(Lone->RootOwner(), nullptr);
  EXPECT_FALSE(Lone->HasStorage());
  auto UnderLone = TTestItem::Create(Lone.get());
  EXPECT_EQ(UnderLone->RootOwner(), Lone.get());
  EXPECT_EQ(UnderLone->Storage(), nullptr);
  // Given an owner later, an object is not registered.
  Lone->SetOwner(Storage.get());
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(Lone->ID()), nullptr);
  Lone->SetOwner(nullptr);
}

TEST_F(TesselDataObjectTest, EqualsHashAndTexts) {
  auto A = TTestItem::Create();
  auto B = TOtherItem::Create();
  B->AssignID(A->ID());
  EXPECT_TRUE(A->Equals(B.get()));
  EXPECT_FALSE(A->Equals(nullptr));
  EXPECT_EQ(A->GetHashCode(), StringHashCode(A->IDAsString()));
  A->AssignID(StringToGUID(u"{0000ABCD-0001-0002-0304-05060708090A}"));
  EXPECT_EQ(A->IDAsString(), u"{0000ABCD-0001-0002-0304-05060708090A}");
  EXPECT_EQ(A->DisplayName(), u"TestItem (ID: {0000ABCD-0001-0002-0304-05060708090A})");
  EXPECT_EQ(A->DisplayClassName(), u"Testobjekt");
  EXPECT_EQ(A->PublicClassName(), u"TestItem");
  EXPECT_EQ(A->ClassName(), u"TTestItem");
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
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(New), Item.get());
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(Old), nullptr);
  Item->AssignID(Old);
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
  ACopy->SetID(A->ID());
  TTestItem* Foreign = Theirs->AddItem(u"x");
  EXPECT_EQ(A->ResolveReference(*Mine->Items, ACopy), A);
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
  Clock.Ms += 60000;
  Child->Change();
  const TDateTime Now = TTesselSystemInfo::GetLocalTimeStamp();
  EXPECT_EQ(Child->Changed(), Now);
  EXPECT_EQ(Parent->Changed(), Now);
  EXPECT_EQ(Parent->Children->Changed(), Now);
  EXPECT_EQ(Child->ChangedBy(), u"Anna");
  EXPECT_EQ(Parent->ChangedBy(), u"Anna");
  EXPECT_EQ(Storage->FileVersion(), 1);
  EXPECT_TRUE(Storage->Modified());
  EXPECT_TRUE(Storage->ChangedBy().empty()); // the storage stamps no user
  EXPECT_EQ(Child->Version(), 0);            // only journaling raises versions

  // A locked log stamps no user.
  Storage->ChangeLog().SetUserName(u"Bert");
  Storage->ChangeLog().Lock();
  Child->Change();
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
  A->Extract();
  EXPECT_EQ(Names(*Storage->Items), "b");
  EXPECT_TRUE(Storage->HoldsObject(A));
  auto Lone = TTestItem::Create();
  Lone->Extract(); // no list: nothing
}

// --- Data class registry --------------------------------------------------------------------

class TDuplicateName : public TTesselDataObject {
  VELORA_DATA_CLASS(TDuplicateName, TTesselDataObject, u"TestItem", u"Doppelt")
};

class TAbstractData : public TTesselDataObject {
  VELORA_DATA_CLASS(TAbstractData, TTesselDataObject, u"AbstractData", u"Abstrakt")
public:
  virtual void Pure() = 0;
};

TEST_F(TesselDataObjectTest, TheFirstClassOfANameStaysAndNamesMatchExactly) {
  TTesselDataClassRegistry& Registry = DataClassRegistry();
  Registry.AddClass<TDuplicateName>();
  EXPECT_EQ(Registry.GetClass(u"TestItem"), &TTestItem::StaticDataClass());
  EXPECT_TRUE(Registry.ContainsClass(TDuplicateName::StaticDataClass()));
  EXPECT_EQ(Registry.GetClass(u"testitem"), nullptr);
  EXPECT_EQ(Registry.GetClass(u""), nullptr);
  EXPECT_EQ(Registry.GetClass(u"TTesselDataObject"), &TTesselDataObject::StaticDataClass());
  Registry.RemoveClass(TOtherItem::StaticDataClass());
  EXPECT_EQ(Registry.GetClass(u"OtherItem"), nullptr);
  Registry.AddClass<TOtherItem>();
  EXPECT_EQ(Registry.GetClass(u"OtherItem"), &TOtherItem::StaticDataClass());
}

TEST_F(TesselDataObjectTest, ASecondRegistryIsRefused) {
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
  TTesselDataPtr<TTesselDataAbstractObject> Made = CreateInstance(*Class, Storage.get(), ID);
  ASSERT_TRUE(Made->Is<TTestParent>());
  EXPECT_EQ(Made->ID(), ID);
  EXPECT_NE(static_cast<TTestParent*>(Made.get())->Children, nullptr); // InitProperties ran
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(ID), Made.get());
  EXPECT_TRUE(TTestParent::StaticDataClass().InheritsFrom(TTesselDataObject::StaticDataClass()));
  EXPECT_FALSE(TTesselDataObject::StaticDataClass().InheritsFrom(TTestItem::StaticDataClass()));
  // Abstract classes and storages have no framework factory.
  EXPECT_TRUE(TAbstractData::StaticDataClass().IsAbstract());
  EXPECT_TRUE(TTestStorage::StaticDataClass().IsAbstract());
  EXPECT_THROW(TAbstractData::StaticDataClass().Create(nullptr, ID), ETesselException);
  EXPECT_FALSE(TTesselDataList::StaticDataClass().IsAbstract());
}

// --- Storages --------------------------------------------------------------------------------

class TNamedStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TNamedStorage, TTesselDataStorage, u"NamedStorage", u"Benannt")
public:
  std::vector<std::string> Trace;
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
  EXPECT_TRUE(Storage->IsChangeTrackingLocked());
  Storage->AddItem(u"a")->Change();
  EXPECT_EQ(Storage->FileVersion(), 2);
  EXPECT_FALSE(Storage->Modified());
  Storage->UnlockChangeTracking();
  Storage->UnlockChangeTracking(); // not below 0
  EXPECT_FALSE(Storage->IsChangeTrackingLocked());
  {
    TTesselChangeTrackingLock Lock(*Storage);
    Storage->Change();
  }
  EXPECT_EQ(Storage->FileVersion(), 2);
}

TEST_F(TesselDataObjectTest, ClearResetsButKeepsModifiedFileNameAndLog) {
  auto Storage = TNamedStorage::Create();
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
  EXPECT_THROW(Storage->Clear(), std::runtime_error);
  EXPECT_TRUE(Storage->State().Empty());
  EXPECT_FALSE(Storage->IsChangeTrackingLocked());
}

TEST_F(TesselDataObjectTest, ClearFreesWhatTheStorageHolds) {
  auto Storage = TTestStorage::Create();
  Storage->AddItem(u"a");
  Storage->Adopt(TTestItem::Create(Storage.get()));
  EXPECT_EQ(AliveItems, 2);
  Storage->Clear();
  EXPECT_EQ(AliveItems, 0);
  EXPECT_EQ(Storage->HeldObjectCount(), 0);
}

TEST_F(TesselDataObjectTest, NewFileForgetsTheFile) {
  auto Storage = TNamedStorage::Create();
  const TGUID Old = Storage->ID();
  Storage->Change();
  Storage->ChangeLog().Activate();
  Storage->NewFile();
  EXPECT_EQ(Storage->Trace, (std::vector<std::string>{"before", "after:"}));
  EXPECT_TRUE(Storage->FileName().empty());
  EXPECT_NE(Storage->ID(), Old);
  EXPECT_FALSE(Storage->Modified());
  EXPECT_EQ(Storage->FileVersion(), 0);
  EXPECT_TRUE(Storage->ChangeLog().IsEmpty());
}

TEST_F(TesselDataObjectTest, StatesAreASet) {
  auto Storage = TTestStorage::Create();
  Storage->IncludeState(TTesselDataStorageState::dssPlayback);
  Storage->IncludeState(TTesselDataStorageState::dssClearing);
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
  EXPECT_EQ(States, (std::vector<std::uint8_t>{2, 2}));
}

// --- Object registry ---------------------------------------------------------------------------

TEST_F(TesselDataObjectTest, TheRegistryKeepsTheFirstObjectOfAnID) {
  auto Storage = TTestStorage::Create();
  auto First = TTestItem::Create(Storage.get());
  auto Second = TTestItem::Create(Storage.get(), First->ID());
  TTesselDataObjectRegistry& Registry = Storage->ObjectRegistry();
  EXPECT_EQ(Registry.GetObject(First->ID()), First.get());
  EXPECT_TRUE(Registry.ContainsObject(Second.get()));
  // Only the very object's entry goes.
  Registry.RemoveObject(Second.get());
  EXPECT_EQ(Registry.GetObject(First->ID()), First.get());
  Second.reset();
  EXPECT_EQ(Registry.GetObject(First->ID()), First.get());
  const TGUID ID = First->ID();
  First.reset();
  EXPECT_EQ(Registry.GetObject(ID), nullptr);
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
      while (Now > Seen && !Most.compare_exchange_weak(Seen, Now)) {
      }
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
  std::thread Writer;
  {
    TTesselDataReadLock Lock(*Storage);
    Writer = std::thread([&] {
      TTesselDataWriteLock W(*Storage);
      WriterRan = true;
    });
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
      if (Storage->Modified()) {
        Storage->SetModified(false);
      }
    }
  });
  for (int I = 0; I < 10000; ++I) {
    Storage->SetModified(true);
  }
  Stop = true;
  Saver.join();
  SUCCEED();
}

} // namespace
} // namespace velora::datatest
