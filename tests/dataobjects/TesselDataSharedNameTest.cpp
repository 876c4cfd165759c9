// Two data classes stored under one public name: the readers create the one
// that the place they fill expects, and every other look-up keeps the first.
#include "DataTestSupport.h"

#include "dataobjects/TesselDataXML.h"

#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace velora::datatest {
namespace {

const TGUID GuidA = StringToGUID(u"{A0000000-0000-0000-0000-000000000001}");
const TGUID GuidB = StringToGUID(u"{B0000000-0000-0000-0000-000000000002}");
const TGUID GuidC = StringToGUID(u"{C0000000-0000-0000-0000-000000000003}");
const TGUID GuidH = StringToGUID(u"{D0000000-0000-0000-0000-000000000004}");

class TSharedBase : public TTesselDataObject {
  VELORA_DATA_CLASS(TSharedBase, TTesselDataObject, u"SharedBase", u"Gemeinsame Basis")
public:
  UString Name;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.String(u"Name", Name, u"");
  }
};

// Registered first: it keeps the name.
class TSharedFirst : public TSharedBase {
  VELORA_DATA_CLASS(TSharedFirst, TSharedBase, u"Shared", u"Erste")
};

class TSharedSecond : public TSharedBase {
  VELORA_DATA_CLASS(TSharedSecond, TSharedBase, u"Shared", u"Zweite")
};

// A list whose items must be of the second class; like a key table, it
// refuses a replayed entry of another class.
class TSecondList : public TTesselDataList {
  VELORA_DATA_CLASS(TSecondList, TTesselDataList, u"SecondList", u"Liste")
public:
  const TTesselDataClass& ItemDataClass() const noexcept override {
    return TSharedSecond::StaticDataClass();
  }
  void BeforeListPlayback(TTesselDataOperationKind Kind, TTesselDataObject* AnItem) override {
    inherited::BeforeListPlayback(Kind, AnItem);
    if (Kind == TTesselDataOperationKind::okInsertion && AnItem != nullptr &&
        !AnItem->Is<TSharedSecond>()) {
      throw ETesselDataConflict(TTesselDataConflictType::ctSemanticConflict, u"fremde Klasse");
    }
  }
};

// Refers to objects of the name through a place for each class and one for both.
class TSharedHolder : public TTesselDataObject {
  VELORA_DATA_CLASS(TSharedHolder, TTesselDataObject, u"SharedHolder", u"Verweise")
public:
  TSharedFirst* First = nullptr;
  TSharedSecond* Second = nullptr;
  TSharedBase* Any = nullptr;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataObjectRef(u"First", First);
    P.DataObjectRef(u"Second", Second);
    P.DataObjectRef(u"Any", Any);
  }
};

// A plain list first, then a reference to an item of the typed list that
// follows it (so the reference arrives before the object), then the typed
// list, then an owned object of the second class, then the holders (whose
// references arrive after the objects).
class TSharedStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TSharedStorage, TTesselDataStorage, u"SharedStorage", u"Testdatenbestand")
public:
  TTesselDataPtr<TTesselDataList> Plain;
  TSharedSecond* Ref = nullptr;
  TTesselDataPtr<TSecondList> Seconds;
  TTesselDataPtr<TSharedSecond> Single;
  TTesselDataPtr<TTesselDataList> Holders;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataList(u"Plain", *Plain);
    P.DataObjectRef(u"Ref", Ref);
    P.DataList(u"Seconds", *Seconds);
    P.DataObject(u"Single", Single);
    P.DataList(u"Holders", *Holders);
  }
  TSharedHolder* Holder() const { return static_cast<TSharedHolder*>(Holders->GetItem(0)); }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Plain = TTesselDataList::Create(this, true);
    Seconds = TSecondList::Create(this, true);
    Holders = TTesselDataList::Create(this, true);
  }
  void ResetProperties() override {
    inherited::ResetProperties();
    Ref = nullptr;
    Holders->InternalClear();
    Single.reset();
    Seconds->InternalClear();
    Plain->InternalClear();
  }
  void FreeProperties() override {
    Ref = nullptr;
    Holders.reset();
    Single.reset();
    Seconds.reset();
    Plain.reset();
    inherited::FreeProperties();
  }
};

class TesselDataSharedNameTest : public DataTest {
protected:
  TesselDataSharedNameTest() {
    DataClassRegistry().AddClass<TSharedFirst>();
    DataClassRegistry().AddClass<TSharedSecond>();
    DataClassRegistry().AddClass<TSharedHolder>();
  }

  template <class T> static T* Add(TTesselDataList& AList, const TGUID& AnID, UStringView AName) {
    TTesselDataPtr<T> Item = T::Create(AList.Storage(), AnID);
    Item->Name = UString(AName);
    T* Result = Item.get();
    AList.Add(Item.release());
    return Result;
  }

  // One object of each class in each place.
  static TTesselDataPtr<TSharedStorage> Filled() {
    auto Storage = TSharedStorage::Create();
    Add<TSharedFirst>(*Storage->Plain, GuidA, u"first");
    Storage->Ref = Add<TSharedSecond>(*Storage->Seconds, GuidB, u"second");
    Storage->Single = TSharedSecond::Create(Storage.get(), GuidC);
    Storage->Single->Name = u"single";
    return Storage;
  }

  static std::string SavedXML(const TTesselDataStorage& AStorage) {
    TTesselMemoryStream Stream;
    SaveStorageToXMLStream(AStorage, Stream);
    return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                       static_cast<std::size_t>(Stream.GetSize()));
  }
  static void LoadXML(TTesselDataStorage& AStorage, const std::string& AText) {
    TReadOnlyMemoryStream Stream(AText.data(), static_cast<std::int64_t>(AText.size()));
    LoadStorageFromXMLStream(AStorage, Stream);
  }
  static std::vector<std::uint8_t> SavedBinary(const TTesselDataStorage& AStorage) {
    TTesselMemoryStream Stream;
    SaveStorageToBinaryStream(AStorage, Stream);
    return std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.GetSize());
  }
  static void LoadBinary(TTesselDataStorage& AStorage, const std::vector<std::uint8_t>& ABytes) {
    TReadOnlyMemoryStream Stream(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
    LoadStorageFromBinaryStream(AStorage, Stream);
  }
};

TEST_F(TesselDataSharedNameTest, TheRegistryAnswersByTheExpectedClassAndElseByTheFirst) {
  TTesselDataClassRegistry& Registry = DataClassRegistry();
  const TTesselDataClass& First = TSharedFirst::StaticDataClass();
  const TTesselDataClass& Second = TSharedSecond::StaticDataClass();
  EXPECT_EQ(Registry.GetClass(u"Shared"), &First);
  EXPECT_TRUE(Registry.ContainsClass(Second)) << "by its name, which the first holds";

  struct TCase {
    const char* Place;
    const TTesselDataClass& Expected;
    const TTesselDataClass* Result;
  };
  const TCase Cases[] = {
      {"expects the second", Second, &Second},
      {"expects the first", First, &First},
      {"expects a base both share", TSharedBase::StaticDataClass(), &First},
      {"expects any data object", TTesselDataObject::StaticDataClass(), &First},
      {"expects a class of neither", TOtherItem::StaticDataClass(), &First},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Place);
    EXPECT_EQ(Registry.GetClass(u"Shared", C.Expected), C.Result);
  }
  EXPECT_EQ(Registry.GetClass(u"shared", Second), nullptr) << "names match exactly";
  EXPECT_EQ(Registry.GetClass(u"Unknown", Second), nullptr);
  // A name of one class answers with it whatever is expected.
  EXPECT_EQ(Registry.GetClass(u"TestItem", TOtherItem::StaticDataClass()),
            &TTestItem::StaticDataClass());

  // Registering again changes nothing; removing the second leaves the first alone.
  Registry.AddClass<TSharedSecond>();
  Registry.AddClass<TSharedFirst>();
  EXPECT_EQ(Registry.GetClass(u"Shared", Second), &Second);
  const std::size_t Count = Registry.Count();
  Registry.RemoveClass(Second);
  EXPECT_EQ(Registry.GetClass(u"Shared"), nullptr) << "the entry of the name goes";
  Registry.AddClass<TSharedFirst>();
  EXPECT_EQ(Registry.GetClass(u"Shared", Second), &First) << "the second is gone";
  Registry.AddClass<TSharedSecond>();
  EXPECT_EQ(Registry.GetClass(u"Shared", Second), &Second);
  EXPECT_EQ(Registry.Count(), Count);
}

TEST_F(TesselDataSharedNameTest, BothFormsStoreOneNameAndReadTheClassOfEachPlace) {
  auto Source = Filled();
  const std::string XML = SavedXML(*Source);
  // The written form is that of one name: the class does not show.
  std::size_t Names = 0;
  for (std::size_t At = XML.find("Class=\"Shared\""); At != std::string::npos;
       At = XML.find("Class=\"Shared\"", At + 1)) {
    ++Names;
  }
  EXPECT_EQ(Names, 4u) << XML; // the plain item, the reference, the typed item, the single
  const std::vector<std::uint8_t> Binary = SavedBinary(*Source);

  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TSharedStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    ASSERT_EQ(Copy->Plain->Count(), 1);
    EXPECT_EQ(&Copy->Plain->GetItem(0)->DataClassType(), &TSharedFirst::StaticDataClass())
        << "a place that takes any class keeps the first of the name";
    ASSERT_EQ(Copy->Seconds->Count(), 1);
    TTesselDataObject* Item = Copy->Seconds->GetItem(0);
    EXPECT_EQ(&Item->DataClassType(), &TSharedSecond::StaticDataClass());
    EXPECT_EQ(static_cast<TSharedBase*>(Item)->Name, u"second");
    EXPECT_EQ(Copy->Ref, Item) << "the reference read first is the object read later";
    ASSERT_NE(Copy->Single, nullptr);
    EXPECT_EQ(&Copy->Single->DataClassType(), &TSharedSecond::StaticDataClass());
    EXPECT_EQ(Copy->Single->Name, u"single");
    EXPECT_EQ(SavedXML(*Copy), XML);
    if (!FromXML) {
      EXPECT_EQ(SavedBinary(*Copy), Binary); // the XML form keeps no list IDs
    }
  }
}

TEST_F(TesselDataSharedNameTest, AReferenceFindsAnObjectOfEitherClassThroughTheirBase) {
  // The holders follow the objects, so each reference meets its object read.
  auto Source = Filled();
  auto Holder = TSharedHolder::Create(Source.get(), GuidH);
  Holder->Any = Source->Ref;
  Holder->First = static_cast<TSharedFirst*>(Source->Plain->GetItem(0));
  Source->Holders->Add(Holder.release());
  const std::string XML = SavedXML(*Source);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Source);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TSharedStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    const auto* Read = static_cast<TSharedHolder*>(Copy->Holders->GetItem(0));
    EXPECT_EQ(Read->Any, Copy->Seconds->GetItem(0));
    EXPECT_EQ(Read->First, Copy->Plain->GetItem(0));
  }
}

TEST_F(TesselDataSharedNameTest, APlaceStillRefusesAClassOfAnotherName) {
  // An item of another name in the typed list, whole and as a reference.
  const std::string Text = SavedXML(*Filled());
  const std::string Typed = "<Item Class=\"Shared\" ID=\"{B0000000";
  const std::string Other = "<Item Class=\"OtherItem\" ID=\"{B0000000";
  ASSERT_NE(Text.find(Typed), std::string::npos) << Text;
  const std::string Whole = std::string(Text).replace(Text.find(Typed), Typed.size(), Other);
  const std::string Ref = "<Ref Class=\"Shared\"";
  ASSERT_NE(Text.find(Ref), std::string::npos) << Text;
  const std::string Reference =
      std::string(Text).replace(Text.find(Ref), Ref.size(), "<Ref Class=\"OtherItem\"");
  for (const std::string* Document : {&Whole, &Reference}) {
    auto Copy = TSharedStorage::Create();
    EXPECT_THROW(LoadXML(*Copy, *Document), ETesselDataObjectReaderError);
  }
}

// --- Play-back ----------------------------------------------------------------------------------

// A document with an object of each class in each place and a holder, and its
// copy; the source journals what a test does, and the target replays it.
class TesselDataSharedNamePlaybackTest : public TesselDataSharedNameTest {
public:
  TesselDataSharedNamePlaybackTest() {
    RegisterTesselDataChangeLogClasses();
    Source = Filled();
    Source->Holders->Add(TSharedHolder::Create(Source.get(), GuidH).release());
    Target = Copy(*Source);
    Source->ChangeLog().SetUserName(u"Anna");
    Source->ChangeLog().Activate();
  }

  static TTesselDataPtr<TSharedStorage> Copy(const TSharedStorage& AStorage) {
    auto Result = TSharedStorage::Create();
    LoadBinary(*Result, SavedBinary(AStorage));
    return Result;
  }
  // A new object of class T, journaled with its name, added to AList.
  template <class T> T* Added(TTesselDataList& AList, UStringView AName) {
    TTesselDataPtr<T> Object = T::Create(Source.get());
    Object->Name = UString(AName);
    Object->Change();
    T* Result = Object.get();
    AList.Add(Object.release());
    return Result;
  }
  // The source's log as it travels (its persistent form), played back into the target.
  bool Replay() {
    TTesselMemoryStream Stream;
    Source->ChangeLog().SaveToStream(Stream);
    Stream.SetPosition(0);
    TTesselDataChangeLog Travelled(u"Bert");
    Travelled.LoadFromStream(Stream);
    return Travelled.Playback(*Target, u"Bert");
  }
  // The target's object of the source object's ID.
  TTesselDataAbstractObject* InTarget(const TTesselDataObject* AnObject) const {
    return Target->ObjectRegistry().GetObject(AnObject->ID());
  }

  TTesselDataPtr<TSharedStorage> Source;
  TTesselDataPtr<TSharedStorage> Target;
};

TEST_F(TesselDataSharedNamePlaybackTest, ACreatedObjectTakesTheClassOfTheListItLandsIn) {
  const TTesselDataClass& First = TSharedFirst::StaticDataClass();
  const TTesselDataClass& Second = TSharedSecond::StaticDataClass();
  struct TCase {
    const char* What;
    bool IsSecond;    // the class the source makes
    bool IntoSeconds; // else into the plain list
    const TTesselDataClass& Replayed;
    std::int32_t Index; // in the target's list
  };
  const TCase Cases[] = {
      {"a second into the list of seconds", true, true, Second, 1},
      {"a first into the plain list", false, false, First, 1},
      // The log names no class but the shared name: a place that takes any
      // class keeps the first of it, as the readers do.
      {"a second into the plain list", true, false, First, 2},
  };
  std::vector<const TTesselDataObject*> Made;
  for (const TCase& C : Cases) {
    TTesselDataList& List = C.IntoSeconds ? *Source->Seconds : *Source->Plain;
    Made.push_back(C.IsSecond ? static_cast<TTesselDataObject*>(Added<TSharedSecond>(List, u"new"))
                              : Added<TSharedFirst>(List, u"new"));
  }
  for (std::int32_t I = 0; I < Source->ChangeLog().OperationCount(); ++I) {
    const TTesselDataOperation* Operation = Source->ChangeLog().GetOperation(I);
    if (Operation->Kind() == TTesselDataOperationKind::okCreation) {
      EXPECT_EQ(static_cast<const TTesselDataCreation*>(Operation)->ObjectClassName(), u"Shared")
          << "the journal stores the one name";
    }
  }
  ASSERT_TRUE(Replay());

  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    SCOPED_TRACE(Cases[I].What);
    auto* const Landed = dynamic_cast<TSharedBase*>(InTarget(Made[I]));
    ASSERT_NE(Landed, nullptr);
    EXPECT_EQ(&Landed->DataClassType(), &Cases[I].Replayed);
    EXPECT_EQ(Landed->Name, u"new");
    const TTesselDataList& List = Cases[I].IntoSeconds ? *Target->Seconds : *Target->Plain;
    EXPECT_EQ(List.IndexOf(Landed), Cases[I].Index);
  }
  EXPECT_EQ(Target->Seconds->Count(), 2);
  EXPECT_EQ(Target->Plain->Count(), 3);
  EXPECT_EQ(Target->HeldObjectCount(), 0) << "nothing left in custody";
  // What the play-back made stores and reads back as it is.
  const std::string XML = SavedXML(*Target);
  EXPECT_EQ(SavedXML(*Copy(*Target)), XML);
}

// A later modification refers to what the log created, or to what the copy
// had, through places for either class and for both.
TEST_F(TesselDataSharedNamePlaybackTest, ReferencesInReplayedImagesFindObjectsOfEitherClass) {
  enum class TPlace { First, Second, Any };
  enum class TObject { OldFirst, OldSecond, NewFirst, NewSecond };
  struct TCase {
    const char* What;
    TPlace Place;
    TObject Object;
  };
  const TCase Cases[] = {
      {"a new second where a second stands", TPlace::Second, TObject::NewSecond},
      {"a new second where either stands", TPlace::Any, TObject::NewSecond},
      {"a new first where a first stands", TPlace::First, TObject::NewFirst},
      {"a new first where either stands", TPlace::Any, TObject::NewFirst},
      {"an old second where a second stands", TPlace::Second, TObject::OldSecond},
      {"an old second where either stands", TPlace::Any, TObject::OldSecond},
      {"an old first where either stands", TPlace::Any, TObject::OldFirst},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Source->ChangeLog().Clear();
    TSharedBase* Object = nullptr;
    switch (C.Object) {
    case TObject::OldFirst:
      Object = static_cast<TSharedBase*>(Source->Plain->GetItem(0));
      break;
    case TObject::OldSecond:
      Object = static_cast<TSharedBase*>(Source->Seconds->GetItem(0));
      break;
    case TObject::NewFirst:
      Object = Added<TSharedFirst>(*Source->Plain, u"new first");
      break;
    case TObject::NewSecond:
      Object = Added<TSharedSecond>(*Source->Seconds, u"new second");
      break;
    }
    TSharedHolder& Holder = *Source->Holder();
    Holder.First = nullptr;
    Holder.Second = nullptr;
    Holder.Any = nullptr;
    switch (C.Place) {
    case TPlace::First:
      Holder.First = static_cast<TSharedFirst*>(Object);
      break;
    case TPlace::Second:
      Holder.Second = static_cast<TSharedSecond*>(Object);
      break;
    case TPlace::Any:
      Holder.Any = Object;
      break;
    }
    Holder.Change();
    ASSERT_TRUE(Replay());

    const TSharedHolder& Replayed = *Target->Holder();
    TTesselDataAbstractObject* const Expected = InTarget(Object);
    ASSERT_NE(Expected, nullptr);
    EXPECT_EQ(&Expected->DataClassType(), &Object->DataClassType());
    EXPECT_EQ(Replayed.First, C.Place == TPlace::First ? Expected : nullptr);
    EXPECT_EQ(Replayed.Second, C.Place == TPlace::Second ? Expected : nullptr);
    EXPECT_EQ(Replayed.Any, C.Place == TPlace::Any ? Expected : nullptr);
  }
  // The copy reads back with every reference where it was.
  EXPECT_EQ(SavedXML(*Copy(*Target)), SavedXML(*Target));
}

// Operations that apply, a new second with a reference to it among them,
// then one that is refused: the copy ends byte for byte as before.
TEST_F(TesselDataSharedNamePlaybackTest, ARefusedLogLeavesTheCopyAsItWas) {
  struct TCase {
    const char* What;
    std::function<void(TesselDataSharedNamePlaybackTest&)> Fail;
    TTesselDataConflictType Conflict;
  };
  const TCase Cases[] = {
      {"an object of another name among the seconds",
       [](TesselDataSharedNamePlaybackTest& T) {
         T.Source->Seconds->Add(TOtherItem::Create(T.Source.get()).release());
       },
       TTesselDataConflictType::ctSemanticConflict},
      {"an object the copy changed first",
       [](TesselDataSharedNamePlaybackTest& T) {
         T.Source->Plain->GetItem(0)->Change();
         T.Target->Plain->GetItem(0)->SetVersion(5);
       },
       TTesselDataConflictType::ctObjectModified},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Source->ChangeLog().Clear();
    Target->SetModified(false);
    TSharedSecond* New = Added<TSharedSecond>(*Source->Seconds, u"new second");
    Source->Holder()->Any = New;
    Source->Holder()->Second = New;
    Source->Holder()->Change();
    C.Fail(*this);
    const std::vector<std::uint8_t> Before = SavedBinary(*Target);
    const std::int32_t Registered = Target->ObjectRegistry().Count();
    try {
      Replay();
      ADD_FAILURE() << "the log was taken";
    } catch (const ETesselDataConflict& E) {
      EXPECT_EQ(E.ConflictType(), C.Conflict);
    }
    EXPECT_EQ(SavedBinary(*Target), Before);
    EXPECT_FALSE(Target->Modified());
    EXPECT_EQ(Target->ObjectRegistry().Count(), Registered);
    EXPECT_EQ(Target->HeldObjectCount(), 0);
    EXPECT_EQ(Target->Seconds->Count(), 1);
    EXPECT_EQ(Target->Holder()->Any, nullptr);
    // Taken back out of the source, so the next case starts from the same copy.
    Source->ChangeLog().Deactivate();
    Source = Copy(*Target);
    Source->ChangeLog().SetUserName(u"Anna");
    Source->ChangeLog().Activate();
  }
}

} // namespace
} // namespace velora::datatest
