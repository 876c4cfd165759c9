/*
 * Records edits of a source document in its change log, passes the log through its byte form and
 * plays it back into a copy of that document, then compares the two. The fixture builds the pair
 * and starts journaling after the copy is made, so both begin level and the log holds just what a
 * test does. Small item classes add what the shared ones lack: a refusal, links, owned parts,
 * float and date values, and releases with side effects. Refused play-backs are judged by a
 * snapshot of the target taken before and after, so a test must finish its edits on both sides
 * before the first snapshot.
 */
#include "DataTestSupport.h"

#include "foundation/TesselSysDates.h"
#include "foundation/TesselSystemInfo.h"

#include <functional>
#include <limits>
#include <stdexcept>

namespace velora::datatest {
namespace {

// Refuses a replayed change that leaves its value negative, as model classes
// refuse what breaks their rules.
class TPickyItem : public TTestItem {
  VELORA_DATA_CLASS(TPickyItem, TTestItem, u"PickyItem", u"Strenges Objekt")
public:
  // Play-back calls this hook on the object it has just changed, so the throw comes after the
  // change is in place and the target has to undo it. Zero passes; the test that relies on the
  // refusal sends -1.
  void AfterPlayback(TTesselDataOperationKind Kind, TTesselDataList* AList) override {
    inherited::AfterPlayback(Kind, AList);
    if (Value < 0) {
      throw ETesselDataConflict(TTesselDataConflictType::ctSemanticConflict,
                                UString(u"Negativer Wert"));
    }
  }
};

// Refers to any object, itself or an owner included.
class TLinkItem : public TTestItem {
  VELORA_DATA_CLASS(TLinkItem, TTestItem, u"LinkItem", u"Verweisobjekt")
public:
  // A plain pointer without ownership. The tests let it point at the object itself or, from a
  // part, at the part's owner, so it must not take part in freeing.
  TTesselDataObject* Link = nullptr;
  TTesselDataPtr<TTesselDataList> Parts;

  // Dereferences Parts, so InitProperties must have created the list before the properties are
  // defined.
  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataObjectRef(u"Link", Link);
    P.DataList(u"Parts", *Parts);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Parts = TTesselDataList::Create(this, true);
  }
  // Takes down what InitProperties set up in the opposite order: the class's own members go first,
  // while the inherited ones still exist, and the inherited part comes last.
  void FreeProperties() override {
    Link = nullptr;
    Parts.reset();
    inherited::FreeProperties();
  }
};

// Holds a value of every float and date kind, with and without default.
class TMeasuredItem : public TTestItem {
  VELORA_DATA_CLASS(TMeasuredItem, TTestItem, u"MeasuredItem", u"Messobjekt")
public:
  // The starting values differ from the defaults handed over below wherever there is one: 0.5, 2.0
  // and 45000.25 against 0. Such a value therefore cannot be mistaken for its default unless a
  // test sets it so.
  double Ratio = 0.5;
  float Weight = 1.0f;
  long double Exact = 2.0L;
  // Dates count days, with the time of day as the fraction: 45000 is a whole day, 45000.25 the
  // same day at 06:00, and 0.75 alone is 18:00.
  TDateTime Day = 45000;
  TDateTime Moment = 45000.25;
  TDateTime Hour = 0.75;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    // Covers both forms of definition: Ratio, Exact and Moment pass a default, while Weight, Day
    // and Hour do not.
    P.Double(u"Ratio", Ratio, 0.0);
    P.Single(u"Weight", Weight);
    P.Extended(u"Exact", Exact, 0.0L);
    P.Date(u"Day", Day);
    P.DateTime(u"Moment", Moment, 0.0);
    P.Time(u"Hour", Hour);
  }
};

// Owns an object through a field and items through a list.
class TBoxItem : public TTestItem {
  VELORA_DATA_CLASS(TBoxItem, TTestItem, u"BoxItem", u"Beh\u00E4lter")
public:
  // The box owns what stands here. That makes two ways for an object to come to contain itself,
  // through this field or through Parts, and the ring test uses them together.
  TTesselDataPtr<TTestItem> Content;
  TTesselDataPtr<TTesselDataList> Parts;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataObject(u"Content", Content);
    P.DataList(u"Parts", *Parts);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Parts = TTesselDataList::Create(this, true);
  }
  // Content and the parts are freed before the inherited members, as both may hold whole trees of
  // further boxes.
  void FreeProperties() override {
    Content.reset();
    Parts.reset();
    inherited::FreeProperties();
  }
};

// Like a master object of a plan: freed, it clears what names it and frees
// what depends on it, as the model's releases do. A parent titled "dep"
// depends on its partner; any other parent only names it. Nothing of that
// runs while the storage is cleared.
class TCascadeItem : public TTestItem {
  VELORA_DATA_CLASS(TCascadeItem, TTestItem, u"CascadeItem", u"Stammobjekt")
protected:
  // Runs while the object is being freed but still complete, so its address can be compared with
  // what the parents name. The inherited release comes last, after the other objects have let go
  // of it.
  void FreeProperties() override {
    auto* const S = dynamic_cast<TTestStorage*>(Storage());
    // The cast gives null if the object has no storage or one of another class, and then just the
    // inherited release runs. While the storage is being cleared its lists are being taken down,
    // so they are not walked.
    if (S != nullptr && !S->State().Contains(TTesselDataStorageState::dssClearing)) {
      // Counts down because Delete shortens the list: deleting index 6 moves only entries that
      // have been visited already, while counting up would skip the entry that slides into the
      // gap.
      for (std::int32_t I = S->Items->Count() - 1; I >= 0; --I) {
        auto* const Parent = dynamic_cast<TTestParent*>(S->Items->GetItem(I));
        if (Parent == nullptr || Parent->Partner != this) {
          continue;
        }
        if (Parent->Title == u"dep") {
          S->Items->Delete(I);
        } else {
          // A parent that merely names the object stays in the list with an empty Partner. Change
          // marks it as altered, so its version and stamps move as with an edit by hand.
          Parent->Partner = nullptr;
          Parent->Change();
        }
      }
      // The list of references does not own the object, so its entry has to be taken out here or
      // it would point at freed memory.
      S->Refs->Remove(this);
    }
    inherited::FreeProperties();
  }
};

// Freed, it lets go of what the parents in its own list name of it, as an
// event closes its block ring over the plan's events: its release needs the
// list that deleted it.
class TSiblingItem : public TTestItem {
  VELORA_DATA_CLASS(TSiblingItem, TTestItem, u"SiblingItem", u"Geschwisterobjekt")
protected:
  // Depends on Owner() still being the list during the release. If play-back took the object out
  // first and freed it later, the cast would give null, the parents would keep naming it, and the
  // deletion would end in a conflict.
  void FreeProperties() override {
    const TTesselDataStorage* const S = Storage();
    auto* const List = dynamic_cast<TTesselDataList*>(Owner());
    if (S != nullptr && List != nullptr &&
        !S->State().Contains(TTesselDataStorageState::dssClearing)) {
      // The loop alters the parents but not the list itself, so walking it with iterators is
      // possible here, unlike in the cascading class, which deletes entries.
      for (TTesselDataObject* Item : *List) {
        auto* const Parent = dynamic_cast<TTestParent*>(Item);
        if (Parent != nullptr && Parent->Partner == this) {
          Parent->Partner = nullptr;
          Parent->Change();
        }
      }
    }
    inherited::FreeProperties();
  }
};

// Known to the sender only: the target's registry has no class of that name.
class TSenderOnlyItem : public TTestItem {
  VELORA_DATA_CLASS(TSenderOnlyItem, TTestItem, u"SenderOnlyItem", u"Fremdes Objekt")
};

// Copies from the start of the stream's memory whatever its position is, so a stream that has just
// been written need not be rewound. The result outlives the stream.
std::vector<std::uint8_t> BytesOf(TCustomMemoryStream& AStream) {
  return std::vector<std::uint8_t>(AStream.Memory(), AStream.Memory() + AStream.Size());
}

// The stored form serves as the measure of equality throughout: two documents count as the same
// when these bytes match, stamps and versions included.
std::vector<std::uint8_t> BinaryOf(const TTesselDataStorage& AStorage) {
  TTesselMemoryStream Stream;
  SaveStorageToBinaryStream(AStorage, Stream);
  return BytesOf(Stream);
}

// The persistent form of a log, used both to send it in Replay and to notice changes to the
// target's own log.
std::vector<std::uint8_t> Written(const TTesselDataChangeLog& ALog) {
  TTesselMemoryStream Stream;
  ALog.SaveToStream(Stream);
  return BytesOf(Stream);
}

// Everything a refused play-back must leave as it was.
struct TDocumentState {
  // Binary covers the document as it would be stored. The other members cover what could change
  // without showing there, such as an object left in the registry or in the storage's custody.
  std::vector<std::uint8_t> Binary;
  bool Modified = false;
  std::vector<std::uint8_t> Log;
  std::int32_t Registered = 0;
  std::int32_t Held = 0;
  // Counts the living test items of both documents, not just the target's. An item created or
  // freed in the source between two snapshots would therefore make them differ.
  int Alive = 0;

  // Compares member by member, so a field added to the struct is part of the check without further
  // work.
  friend bool operator==(const TDocumentState&, const TDocumentState&) = default;
};

// Fills the members by position, so the order here must follow the order of the declaration.
// Registered and Held are both 32-bit counts, and swapping them would compile.
TDocumentState StateOf(const TTesselDataStorage& AStorage) {
  return TDocumentState{BinaryOf(AStorage),
                        AStorage.Modified(),
                        Written(AStorage.ChangeLog()),
                        AStorage.ObjectRegistry().Count(),
                        AStorage.HeldObjectCount(),
                        AliveItems};
}

class TesselDataPlaybackTest : public DataTest {
public:
  // Builds Items as a, b, c and a parent titled p at index 3, which shows as # in the strings of
  // Names, and a Refs list that names a. Many expectations rest on this order. The sender-only
  // class is left out of the registration on purpose, since one case needs it unknown.
  TesselDataPlaybackTest() {
    RegisterTesselDataChangeLogClasses();
    DataClassRegistry().AddClass<TPickyItem>();
    DataClassRegistry().AddClass<TLinkItem>();
    DataClassRegistry().AddClass<TMeasuredItem>();
    DataClassRegistry().AddClass<TBoxItem>();
    DataClassRegistry().AddClass<TCascadeItem>();
    DataClassRegistry().AddClass<TSiblingItem>();
    Source = TTestStorage::Create();
    Source->AddItem(u"a", 1);
    Source->AddItem(u"b", 2);
    Source->AddItem(u"c", 3);
    auto Parent = TTestParent::Create(Source.get());
    Parent->Title = u"p";
    Source->Items->Add(Parent.release());
    Source->Refs->Add(Source->Item(0));
    // The copy is made before the log is switched on. Both documents thus hold the same objects
    // under the same IDs, and the set-up itself is not replayed onto a target that has it already.
    Target = CopyOf(*Source);
    Source->ChangeLog().SetUserName(u"Anna");
    Source->ChangeLog().Activate();
  }
  ~TesselDataPlaybackTest() override {
    Source.reset();
    Target.reset();
  }

  // Copies a document through its stored form, so the copy's objects have the IDs and versions of
  // the original but are separate objects. That is how a test can look up a source object's
  // counterpart by ID.
  static TTesselDataPtr<TTestStorage> CopyOf(const TTestStorage& AStorage) {
    auto Copy = TTestStorage::Create();
    TTesselMemoryStream Stream;
    SaveStorageToBinaryStream(AStorage, Stream);
    // Writing leaves the position behind the last byte; without going back to the start the load
    // would find nothing to read.
    Stream.SetPosition(0);
    LoadStorageFromBinaryStream(*Copy, Stream);
    // Loading may leave the copy marked as modified. It is reset so that a later true comes from
    // the replay or from the test.
    Copy->SetModified(false);
    return Copy;
  }

  TTesselDataChangeLog& Log() { return *&Source->ChangeLog(); }
  // Valid as long as the parent stands at index 3, since the cast is not checked. A test that
  // takes an earlier item out must fetch the pointer beforehand: with a gone, the parent is at
  // index 2.
  TTestParent* SourceParent() const { return static_cast<TTestParent*>(Source->Items->GetItem(3)); }
  TTestParent* TargetParent() const { return static_cast<TTestParent*>(Target->Items->GetItem(3)); }
  // Gives null both for an ID the target does not know and for an object that is not a test item,
  // such as a list.
  TTestItem* TargetItem(const TGUID& AnID) const {
    return dynamic_cast<TTestItem*>(Target->ObjectRegistry().GetObject(AnID));
  }
  // A new item in the source's Items, journaled with its name and value.
  TTestItem* Added(UStringView AName, std::int32_t AValue = 0) {
    auto Item = TTestItem::Create(Source.get());
    Item->Name = UString(AName);
    // The values are set before the item joins the list. Until Add takes it over, the local
    // pointer owns it, so Result is read out before the release.
    Item->Value = AValue;
    Item->Change();
    TTestItem* Result = Item.get();
    Source->Items->Add(Item.release());
    return Result;
  }
  // An item under the source that nothing journals.
  TTestItem* Quiet(UStringView AName) {
    // The lock lasts to the end of the function and so covers creation, naming and adoption. The
    // target will not hear of this object, which makes it the means to provoke unknown references,
    // and to journal operations by hand without extra ones.
    TTesselDataChangeLogLock Lock(Log());
    auto Item = TTestItem::Create(Source.get());
    Item->Name = UString(AName);
    TTestItem* Result = Item.get();
    Source->Adopt(std::move(Item));
    return Result;
  }

  // The source's log as it travels (its persistent form), played back into
  // the target by the server's user.
  bool Replay(const TTesselDataChangeLog& ALog, UStringView AUserName = u"Bert") {
    // The log under test is a fresh one read from bytes, not the object passed in. Whatever the
    // byte form loses is lost for the replay too, and the source's log stays as it was, so a test
    // can replay it again after a refusal.
    TTesselDataChangeLog Travelled(u"Bert");
    const std::vector<std::uint8_t> Bytes = Written(ALog);
    TReadOnlyMemoryStream Stream(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    Travelled.LoadFromStream(Stream);
    // The user passed here is the one that matters for the stamps, not the name in the log. The
    // result is true once operations were played back and false for an empty log.
    return Travelled.Playback(*Target, AUserName);
  }
  bool Replay() { return Replay(Log()); }

  TTesselDataPtr<TTestStorage> Source;
  TTesselDataPtr<TTestStorage> Target;
};

// --- The main path ------------------------------------------------------------------------------

TEST_F(TesselDataPlaybackTest, EveryKindReplaysOntoTheCopy) {
  // Items goes from a,b,c,# to a,b,c,#,d. Renaming gives a2, moving index 0 to 2 gives b,c,a2,#,d,
  // and deleting the new first entry, b, leaves c,a2,#,d. Refs is cleared, becomes d, then a2,d,
  // and ends as d,a2.
  TTestItem* D = Added(u"d", 4);
  Source->Item(0)->Name = u"a2";
  Source->Item(0)->Change();
  Source->Items->Move(0, 2);
  Source->Items->Delete(Source->Items->IndexOf(Source->Item(0)->ID()));
  Source->Refs->Clear();
  Source->Refs->Add(D);
  Source->Refs->Insert(0, Source->Item(1));
  Source->Refs->Move(0, 1);

  EXPECT_TRUE(Replay());
  EXPECT_EQ(Names(*Target->Items), Names(*Source->Items));
  EXPECT_EQ(Names(*Target->Refs), Names(*Source->Refs));
  EXPECT_EQ(Names(*Target->Items), "c,a2,#,d");
  TTestItem* TD = TargetItem(D->ID());
  ASSERT_NE(TD, nullptr);
  EXPECT_EQ(TD->Value, 4);
  EXPECT_EQ(TD->Owner(), Target->Items.get());
  // The insertion has given the object an owner, so it must not be in the storage's custody as
  // well, or two places would free it.
  EXPECT_FALSE(Target->HoldsObject(TD));
  EXPECT_TRUE(Target->Modified());
  EXPECT_TRUE(Target->State().Empty());
  // Versions travel: the target ends where the source is.
  EXPECT_EQ(Target->Items->Version(), Source->Items->Version());
  EXPECT_EQ(TargetItem(Source->Item(1)->ID())->Version(), Source->Item(1)->Version());
}

TEST_F(TesselDataPlaybackTest, TheCallersUserStampsWhateverNamesTheOperationsCarry) {
  // The sender claims a false name in three places: the log's user, the creation stamp of a new
  // object and that of a known one. None of them may reach the target.
  Log().SetUserName(u"Mallory");
  // Set on the target alone, so that the two sides differ and the later check can tell whose
  // creation stamp survived.
  TargetItem(Source->Item(0)->ID())->SetCreatedBy(u"Orig");
  TTestItem* D = Added(u"d");
  D->SetCreatedBy(u"Mallory");
  D->Change();
  Source->Item(0)->SetCreatedBy(u"Mallory");
  Source->Item(0)->Change();
  ASSERT_TRUE(Replay(Log(), u"Bert"));

  const TTestItem* TD = TargetItem(D->ID());
  EXPECT_EQ(TD->CreatedBy(), u"Bert");
  EXPECT_EQ(TD->ChangedBy(), u"Bert");
  const TTestItem* TA = TargetItem(Source->Item(0)->ID());
  EXPECT_EQ(TA->ChangedBy(), u"Bert");
  EXPECT_EQ(TA->CreatedBy(), u"Orig"); // the creation stamps are the target's
  EXPECT_EQ(Target->Items->ChangedBy(), u"Bert");

  // A later conflict names the user that really changed it.
  Log().Clear();
  // Lowers the version by one and lets Change raise it again. If the first replay left both sides
  // at 2, the source goes to 1 and back to 2, which is not above the target's 2, and that is a
  // conflict.
  Source->Item(0)->SetVersion(Source->Item(0)->Version() - 1);
  Source->Item(0)->Change();
  try {
    Replay(Log(), u"Carl");
    ADD_FAILURE() << "no conflict";
  } catch (const ETesselDataConflict& E) {
    EXPECT_EQ(E.ConflictType(), TTesselDataConflictType::ctObjectModified);
    EXPECT_EQ(E.Message(), u"\"" + Source->Item(0)->DisplayName() +
                               u"\" wurde bereits von Benutzer \"Bert\" modifiziert.");
  }
}

TEST_F(TesselDataPlaybackTest, ReplayedChangesCarryTheLocalTimeStamp) {
  class TFixedClock final : public TTesselClock {
  public:
    // Half a second before 01:00 UTC, when Central European clocks go forward in 2024. A wrong
    // choice of offset would show as 02:59:59.5.
    std::int64_t UtcMilliseconds() const override { return 1711846799500; } // 00:59:59.5 UTC
  } Clock;
  TTestItem* D = Added(u"d");
  Source->Item(0)->Change();
  // Set after the edits were journaled, so the source's own stamps come from another time. A match
  // with Stamp proves that the target takes the time of the replay and not the one that travelled.
  SetClock(&Clock);
  const bool Replayed = Replay();
  const TDateTime Stamp = TTesselSystemInfo::GetLocalTimeStamp();
  // Reset before the first ASSERT, because a failing ASSERT returns at once and would leave the
  // system pointing at a clock on this dead stack frame.
  SetClock(nullptr);
  ASSERT_TRUE(Replayed);
  const TTestItem* TD = TargetItem(D->ID());
  EXPECT_EQ(TD->Created(), Stamp);
  EXPECT_EQ(TD->Changed(), Stamp);
  EXPECT_EQ(TargetItem(Source->Item(0)->ID())->Changed(), Stamp);
  EXPECT_EQ(Target->Items->Changed(), Stamp);
  // 2024-03-31 00:59:59.5 UTC is 01:59:59.5 in Berlin, still winter time.
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", Stamp), u"2024-03-31 01:59:59.500");
}

TEST_F(TesselDataPlaybackTest, AnEmptyLogChangesNothing) {
  const TDocumentState Before = StateOf(*Target);
  TTesselDataChangeLog Empty;
  // Called directly on an empty log. The false tells the caller that nothing was applied, and the
  // snapshot shows that not even the storage's own stamp moved.
  EXPECT_FALSE(Empty.Playback(*Target, u"Bert"));
  EXPECT_EQ(StateOf(*Target), Before);
}

TEST_F(TesselDataPlaybackTest, TheTargetsOwnLogIsNotReplayedIntoIt) {
  Target->ChangeLog().Activate();
  Target->AddItem(u"x");
  // Goes to Playback directly, since Replay would send a copy of the log and the target could no
  // longer recognise it as its own.
  EXPECT_THROW(Target->ChangeLog().Playback(*Target, u"Bert"), EArgumentException);
}

TEST_F(TesselDataPlaybackTest, AnActiveTargetLogJournalsTheReplayAgain) {
  Target->ChangeLog().Activate();
  Target->ChangeLog().SetUserName(u"Local");
  Source->AddItem(u"d");
  ASSERT_TRUE(Replay());
  // One added item makes two entries, its creation and its insertion, in that order. The replay
  // journals the same pair in the target's log.
  ASSERT_EQ(Target->ChangeLog().OperationCount(), 2);
  EXPECT_EQ(Target->ChangeLog().GetOperation(0)->Kind(), TTesselDataOperationKind::okCreation);
  EXPECT_EQ(Target->ChangeLog().GetOperation(1)->Kind(), TTesselDataOperationKind::okInsertion);
  // Whatever locks the play-back took on the target's log must be given back, or later edits there
  // would go unrecorded.
  EXPECT_EQ(Target->ChangeLog().LockCount(), 0);
}

// --- Versions -----------------------------------------------------------------------------------

TEST_F(TesselDataPlaybackTest, ATwiceChangedObjectTravelsAsOneModificationTwoVersionsUp) {
  TTestItem* A = Source->Item(0);
  const std::int64_t Old = A->Version();
  A->Value = 10;
  A->Change();
  A->Value = 11;
  A->Change();
  // The second change is merged into the first, so one image with the last value travels. It
  // carries version Old + 2, and the target must take that over rather than add one for the single
  // operation.
  ASSERT_EQ(Log().OperationCount(), 1);
  ASSERT_TRUE(Replay());
  EXPECT_EQ(TargetItem(A->ID())->Version(), Old + 2);
  EXPECT_EQ(TargetItem(A->ID())->Value, 11);
}

TEST_F(TesselDataPlaybackTest, AModificationOntoAnEquallyNewOrNewerObjectConflicts) {
  TTestItem* A = Source->Item(0);
  A->Change();
  // Zero ahead is the border case: a target at the same version was changed independently, so it
  // is refused like one that is 1 or 50 ahead. A modification has to be newer than what it
  // replaces.
  for (const std::int64_t Ahead : {0, 1, 50}) {
    SCOPED_TRACE(Ahead);
    TTestItem* TA = TargetItem(A->ID());
    TA->SetVersion(A->Version() + Ahead);
    TA->SetChangedBy(u"Carl");
    const TDocumentState Before = StateOf(*Target);
    try {
      // The same log is replayed in each round; only the target's version moves. That works
      // because a refused replay leaves the target fit for another try.
      Replay();
      ADD_FAILURE() << "no conflict";
    } catch (const ETesselDataConflict& E) {
      EXPECT_EQ(E.ConflictType(), TTesselDataConflictType::ctObjectModified);
      EXPECT_EQ(E.Message(),
                u"\"" + A->DisplayName() + u"\" wurde bereits von Benutzer \"Carl\" modifiziert.");
    }
    EXPECT_EQ(StateOf(*Target), Before);
  }
}

TEST_F(TesselDataPlaybackTest, ListVersionsCountOnlyForDependentLists) {
  TTestItem* D = Added(u"d");
  // Independent: accepted whatever the target's list version; the greater stays.
  Target->Items->SetVersion(1000);
  ASSERT_TRUE(Replay());
  EXPECT_EQ(Target->Items->Version(), 1000);
  EXPECT_EQ(Names(*Target->Items), "a,b,c,#,d");

  // Dependent: refused once the target's list is as new.
  Log().Clear();
  Source->Items->Move(D, 0);
  // The same version of 1000 that was ignored a moment ago now counts, as the setting makes the
  // order of the list something that two users can contradict each other about.
  Target->Items->SetItemsAreIndependent(false);
  Target->Items->SetChangedBy(u"Carl");
  const TDocumentState Before = StateOf(*Target);
  try {
    Replay();
    ADD_FAILURE() << "no conflict";
  } catch (const ETesselDataConflict& E) {
    EXPECT_EQ(E.ConflictType(), TTesselDataConflictType::ctObjectListModified);
    EXPECT_EQ(E.Message(), u"\"" + Source->Items->DisplayName() +
                               u"\" wurde bereits von Benutzer \"Carl\" modifiziert.");
  }
  EXPECT_EQ(StateOf(*Target), Before);
  // One below the source's version is enough to be accepted. The log has not changed since the
  // refusal, which shows that the versions alone decide.
  Target->Items->SetVersion(Source->Items->Version() - 1);
  ASSERT_TRUE(Replay());
  EXPECT_EQ(Names(*Target->Items), "d,a,b,c,#");
  EXPECT_EQ(Target->Items->Version(), Source->Items->Version());
}

// --- Indexes and operations that find nothing to do ------------------------------------------

TEST_F(TesselDataPlaybackTest, AnIndexOutsideTheListAppends) {
  // Tries one index below the range and two above it. Refs has at most one entry at this point, so
  // 4 is already outside.
  for (const std::int32_t Index : {-1, 4, 99}) {
    SCOPED_TRACE(Index);
    Log().Clear();
    TTestItem* X = Quiet(u"x");
    // The operations are written by hand, because a real list would hardly accept such an index
    // and journal it. The creation must come first, as the insertion names an object the target
    // does not know yet.
    TTesselDataChangeLog Made(u"Anna");
    Made.Activate();
    Made.AddCreation(*X);
    Made.AddInsertion(*Source->Refs, *X, Index);
    ASSERT_TRUE(Replay(Made));
    // Looks at the last letter alone, so the check holds whether or not another entry stands
    // before x.
    EXPECT_EQ(Names(*Target->Refs).substr(Names(*Target->Refs).size() - 1), "x");
    Target->Refs->InternalClear();
  }
  // A move to an index outside goes to the end as well.
  Log().Clear();
  TTesselDataChangeLog Moves(u"Anna");
  Moves.Activate();
  // Journals a move the source has not made. The target's a,b,c,# becomes b,c,#,a, as index 99 is
  // taken for the end.
  Moves.AddMove(*Source->Items, *Source->Item(0), 99);
  ASSERT_TRUE(Replay(Moves));
  EXPECT_EQ(Names(*Target->Items), "b,c,#,a");
}

TEST_F(TesselDataPlaybackTest, OperationsThatFindNothingToDoChangeNothing) {
  TTestItem* A = Source->Item(0);
  TTestItem* Lone = Quiet(u"lone");
  // A log of its own is needed, since the source's lists would not journal operations without
  // effect in this combination.
  TTesselDataChangeLog Made(u"Anna");
  Made.Activate();
  Made.AddInsertion(*Source->Items, *A, 0);          // the target's list holds it already
  Made.AddDeletion(*Source->Refs, *Source->Item(1)); // not in the target's list
  Made.AddMove(*Source->Refs, *Source->Item(2), 0);  // neither
  Made.AddRelease(*Lone);                            // the target never had it
  const std::vector<std::uint8_t> Before = BinaryOf(*Target);
  // Still true: the operations were played back, even though none of them found anything to alter.
  // Compare the empty log, which gives false.
  ASSERT_TRUE(Replay(Made));
  EXPECT_EQ(Names(*Target->Items), "a,b,c,#");
  EXPECT_EQ(Names(*Target->Refs), "a");
  EXPECT_NE(BinaryOf(*Target), Before); // the storage's own stamp and file version moved
}

// --- Conflicts
// ------------------------------------------------------------------------------------

TEST_F(TesselDataPlaybackTest, FourConflictsFourResourceStrings) {
  // Compares the names of the resource strings rather than their texts, since the object and the
  // list variants read alike.
  EXPECT_STRNE(SObjectMissing.Name, SObjectListMissing.Name);
  EXPECT_STRNE(SObjectModified.Name, SObjectListModified.Name);
  struct TCase {
    const char* Name;
    // Prepare and Message take the fixture because Target is replaced in each round, and Message
    // is asked after the failure, when the display names are those of the prepared source.
    std::function<void(TesselDataPlaybackTest&)> Prepare;
    TTesselDataConflictType Type;
    std::function<UString(TesselDataPlaybackTest&)> Message;
  };
  const TCase Cases[] = {
      {"object missing",
       [](TesselDataPlaybackTest& T) {
         T.Source->Item(1)->Change();
         T.Target->Items->Delete(1);
       },
       TTesselDataConflictType::ctObjectMissing,
       [](TesselDataPlaybackTest& T) {
         return T.Source->Item(1)->DisplayName() + u" existiert nicht mehr in der Zieldatenmenge";
       }},
      {"list missing",
       [](TesselDataPlaybackTest& T) {
         // The child is made unjournaled, so the log holds its insertion but not its creation.
         // Deleting the parent in the target takes its Children list along, and the missing list
         // is what gets reported.
         T.SourceParent()->Children->Add(T.Quiet(u"child"));
         T.Target->Items->Delete(3);
       },
       TTesselDataConflictType::ctObjectListMissing,
       [](TesselDataPlaybackTest& T) {
         return T.SourceParent()->Children->DisplayName() +
                u" existiert nicht mehr in der Zieldatenmenge";
       }},
      {"object modified",
       [](TesselDataPlaybackTest& T) {
         T.Source->Item(1)->Change();
         T.TargetItem(T.Source->Item(1)->ID())->SetVersion(5);
         T.TargetItem(T.Source->Item(1)->ID())->SetChangedBy(u"Carl");
       },
       TTesselDataConflictType::ctObjectModified,
       [](TesselDataPlaybackTest& T) {
         return u"\"" + T.Source->Item(1)->DisplayName() +
                u"\" wurde bereits von Benutzer \"Carl\" modifiziert.";
       }},
      {"list modified",
       [](TesselDataPlaybackTest& T) {
         T.Source->Items->Move(0, 1);
         // Without this the version set below would be ignored, as independent lists accept
         // insertions and moves whatever their version.
         T.Target->Items->SetItemsAreIndependent(false);
         T.Target->Items->SetVersion(5);
         T.Target->Items->SetChangedBy(u"Carl");
       },
       TTesselDataConflictType::ctObjectListModified,
       [](TesselDataPlaybackTest& T) {
         return u"\"" + T.Source->Items->DisplayName() +
                u"\" wurde bereits von Benutzer \"Carl\" modifiziert.";
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Log().Clear();
    // The source keeps the edits of earlier rounds. With the log cleared and a new copy made, both
    // sides are level again and just the new case differs.
    Target = CopyOf(*Source);
    C.Prepare(*this);
    const TDocumentState Before = StateOf(*Target);
    try {
      Replay();
      ADD_FAILURE() << "no conflict";
    } catch (const ETesselDataConflict& E) {
      EXPECT_EQ(E.ConflictType(), C.Type);
      EXPECT_EQ(E.Message(), C.Message(*this));
    }
    EXPECT_EQ(StateOf(*Target), Before);
  }
}

// Every way a play-back can fail, each after operations that did apply: the
// target ends byte for byte as before, Modified, its own log and the objects
// it knows included.
TEST_F(TesselDataPlaybackTest, AFailureMidwayLeavesTheTargetAsItWas) {
  struct TCase {
    const char* Name;
    // Journals (or arranges) the failing part after the good ones.
    std::function<void(TesselDataPlaybackTest&)> Fail;
    // Takes the general exception type, as not every case ends in a conflict: an unknown class
    // gives a reader error and a list in place of an object a cast error.
    std::function<void(const std::exception&)> Check;
  };
  const auto Conflict = [](TTesselDataConflictType AType) {
    return [AType](const std::exception& E) {
      const auto* C = dynamic_cast<const ETesselDataConflict*>(&E);
      ASSERT_NE(C, nullptr) << E.what();
      EXPECT_EQ(C->ConflictType(), AType);
    };
  };
  // Asks for the wording too. A second owner also ends in a semantic conflict, so the type alone
  // would not show that it was the ring that was found.
  const auto OwnerRing = [](const std::exception& E) {
    const auto* C = dynamic_cast<const ETesselDataConflict*>(&E);
    ASSERT_NE(C, nullptr) << E.what();
    EXPECT_EQ(C->ConflictType(), TTesselDataConflictType::ctSemanticConflict);
    EXPECT_NE(C->Message().find(u"die ihm selbst geh\u00F6rt"), UString::npos) << E.what();
  };
  const TCase Cases[] = {
      {"object missing",
       [](TesselDataPlaybackTest& T) {
         T.Source->Item(1)->Change();
         T.Target->Items->Delete(1);
       },
       Conflict(TTesselDataConflictType::ctObjectMissing)},
      {"list missing",
       [](TesselDataPlaybackTest& T) {
         // The target has no Children list of that parent any more. The move of the good part,
         // which goes into the same list, meets the gap as well.
         T.SourceParent()->Children->Add(T.Quiet(u"child"));
         T.Target->Items->Delete(3);
       },
       Conflict(TTesselDataConflictType::ctObjectListMissing)},
      {"object modified",
       [](TesselDataPlaybackTest& T) {
         T.Source->Item(2)->Change();
         T.TargetItem(T.Source->Item(2)->ID())->SetVersion(9);
       },
       Conflict(TTesselDataConflictType::ctObjectModified)},
      {"list modified",
       [](TesselDataPlaybackTest& T) {
         T.Source->Refs->Add(T.Source->Item(2));
         // The version belongs to the whole list, so the earlier deletion from Refs among the good
         // operations can already meet it, not just the addition above.
         T.Target->Refs->SetItemsAreIndependent(false);
         T.Target->Refs->SetVersion(9);
       },
       Conflict(TTesselDataConflictType::ctObjectListModified)},
      {"refused by the object",
       [](TesselDataPlaybackTest& T) {
         // -1 is journaled with the object and trips the check in AfterPlayback on the target,
         // after the object was made there.
         auto Picky = TPickyItem::Create(T.Source.get());
         Picky->Value = -1;
         Picky->Change();
         T.Source->Items->Add(Picky.release());
       },
       Conflict(TTesselDataConflictType::ctSemanticConflict)},
      {"class unknown to the target",
       [](TesselDataPlaybackTest& T) {
         // The sender can use the class without registration, while the target has to find it by
         // name to rebuild the object and fails at that point.
         T.Source->Items->Add(TSenderOnlyItem::Create(T.Source.get()).release());
       },
       [](const std::exception& E) {
         const auto* R = dynamic_cast<const ETesselDataObjectReaderError*>(&E);
         ASSERT_NE(R, nullptr) << E.what();
         EXPECT_EQ(R->Message(), u"Klasse \"SenderOnlyItem\" wurde nicht registriert.");
       }},
      {"creation of a known ID",
       [](TesselDataPlaybackTest& T) {
         TTesselDataChangeLog Made(u"Anna");
         Made.Activate();
         // The target has this object from the copy. Creating it again would give two objects
         // under one ID, so it is refused as already modified instead of being overwritten.
         Made.AddCreation(*T.Source->Item(2));
         T.Log().Add(&Made);
       },
       Conflict(TTesselDataConflictType::ctObjectModified)},
      {"reference to an unknown object",
       [](TesselDataPlaybackTest& T) {
         T.SourceParent()->Partner = T.Quiet(u"unknown");
         T.SourceParent()->Change();
       },
       [](const std::exception& E) {
         const auto* C = dynamic_cast<const ETesselDataConflict*>(&E);
         ASSERT_NE(C, nullptr) << E.what();
         EXPECT_EQ(C->ConflictType(), TTesselDataConflictType::ctObjectMissing);
         EXPECT_NE(C->Message().find(u"existiert nicht mehr in der Zieldatenmenge"), UString::npos);
       }},
      {"release of a listed object",
       [](TesselDataPlaybackTest& T) {
         TTestItem* Twin = T.Quiet(u"twin");
         // The twin borrows the ID of c, so freeing it journals a release under that ID. On the
         // target the ID belongs to the real c, which is still in Items and may not be freed.
         Twin->SetID(T.Source->Item(2)->ID());
         TTesselDataPtr<TTesselDataAbstractObject> Own = T.Source->Release(Twin);
         Own.reset();
       },
       Conflict(TTesselDataConflictType::ctSemanticConflict)},
      {"a second owner",
       [](TesselDataPlaybackTest& T) {
         TTesselDataChangeLog Made(u"Anna");
         Made.Activate();
         // Item 2 is still owned by Items, as no deletion comes before this insertion. Accepting
         // it would leave the object in two owning lists.
         Made.AddInsertion(*T.SourceParent()->Children, *T.Source->Item(2), 0);
         T.Log().Add(&Made);
       },
       Conflict(TTesselDataConflictType::ctSemanticConflict)},
      {"an object into its own list",
       [](TesselDataPlaybackTest& T) {
         TTesselDataChangeLog Made(u"Anna");
         Made.Activate();
         // The deletion comes first, so the object has no owner when the insertion arrives. That
         // rules out the second-owner check and leaves the ring as the reason for the refusal.
         Made.AddDeletion(*T.Source->Items, *T.SourceParent());
         Made.AddInsertion(*T.SourceParent()->Children, *T.SourceParent(), 0);
         T.Log().Add(&Made);
       },
       OwnerRing},
      {"an object into a list further down",
       [](TesselDataPlaybackTest& T) {
         // Made and placed by the log itself, then the ring.
         auto Link = TLinkItem::Create(T.Source.get());
         TLinkItem* Upper = Link.get();
         T.Source->Items->Add(Link.release());
         auto Part = TLinkItem::Create(T.Source.get());
         TLinkItem* Lower = Part.get();
         Upper->Parts->Add(Part.release());
         TTesselDataChangeLog Made(u"Anna");
         Made.Activate();
         Made.AddDeletion(*T.Source->Items, *Upper);
         // Upper owns Lower through its Parts, and now Lower's Parts should own Upper. Neither
         // would be reachable from the document any more, though each would still have an owner. A
         // check of the direct parent alone would not find this ring.
         Made.AddInsertion(*Lower->Parts, *Upper, -1);
         T.Log().Add(&Made);
       },
       OwnerRing},
      {"a list where an object belongs",
       [](TesselDataPlaybackTest& T) {
         // A modification that names the list's ID.
         TTesselDataChangeLog Made(u"Anna");
         Made.Activate();
         const TGUID Real = T.Source->Item(2)->ID();
         // The item bears the list's ID just while its image is journaled and gets its own back at
         // once. On the target that ID leads to a list, where a modification needs an object.
         T.Source->Item(2)->AssignID(T.Source->Refs->ID());
         Made.AddModification(*T.Source->Item(2));
         T.Source->Item(2)->AssignID(Real);
         T.Log().Add(&Made);
       },
       [](const std::exception& E) {
         EXPECT_NE(dynamic_cast<const EInvalidCast*>(&E), nullptr);
       }},
  };
  // An untouched copy to restart from, since the cases alter the source, and some also the target,
  // in ways that would disturb the next round.
  const auto Initial = CopyOf(*Source);
  for (const TCase& C : Cases) {
    for (const bool WasModified : {false, true}) {
      SCOPED_TRACE(C.Name + std::string(WasModified ? ", modified" : ""));
      Source = CopyOf(*Initial);
      Source->ChangeLog().SetUserName(u"Anna");
      Source->ChangeLog().Activate();
      Target = CopyOf(*Source);
      Target->SetModified(WasModified);
      Target->ChangeLog().Activate();
      Target->ChangeLog().SetUserName(u"Local");
      // Goes to the end of Items, at index 4, so b and the parent keep the indexes 1 and 3 under
      // which the cases delete them.
      Target->AddItem(u"local"); // something in the target's own log
      // Operations that apply: a modification, a creation with its insertion,
      // a move between owning lists, a deletion.
      Source->Item(0)->Value = 100;
      Source->Item(0)->Change();
      TTestItem* New = Added(u"new");
      // Takes the new item out of Items and puts it under the parent, so the roll-back has to undo
      // a change of owner as well as a creation.
      TTesselDataObject* Moved = Source->Items->Extract(New);
      SourceParent()->Children->Add(Moved);
      Source->Refs->Delete(0);
      C.Fail(*this);
      // Taken after Fail, as several cases edit the target first and that is part of the state to
      // be kept. It must also follow the source's edits, because Alive counts its objects too.
      const TDocumentState Before = StateOf(*Target);
      try {
        Replay();
        ADD_FAILURE() << "no error";
      } catch (const std::exception& E) {
        C.Check(E);
      }
      EXPECT_EQ(StateOf(*Target), Before);
      EXPECT_TRUE(Target->State().Empty());
      // Open locks would not show in the snapshot but would silence the journal or the change
      // tracking from here on.
      EXPECT_EQ(Target->ChangeLog().LockCount(), 0);
      EXPECT_FALSE(Target->IsChangeTrackingLocked());
      // The roll-back leaves a working document behind.
      EXPECT_EQ(TargetItem(Source->Item(0)->ID())->Value, 1);
      Target->AddItem(u"after");
    }
  }
}

TEST_F(TesselDataPlaybackTest, AnImageCannotGiveAnObjectToItselfOrToWhatItOwns) {
  // Upper holds Lower in its parts; both reach the target first.
  auto MadeUpper = TBoxItem::Create(Source.get());
  TBoxItem* Upper = MadeUpper.get();
  Source->Items->Add(MadeUpper.release());
  auto MadeLower = TBoxItem::Create(Source.get());
  TBoxItem* Lower = MadeLower.get();
  Upper->Parts->Add(MadeLower.release());
  // Brings both boxes to the target in the regular way, so that the second case can name objects
  // that exist there.
  ASSERT_TRUE(Replay());
  struct TCase {
    const char* Name;
    // Journals an image whose Content names the object (with another
    // object's ID, since the sender cannot really hold such a document).
    std::function<void(TesselDataPlaybackTest&, TBoxItem&, TBoxItem&)> Journal;
  };
  // The holder's image with the named box in its Content (a stand-in under
  // the box's IDs, since the sender cannot really hold such a document).
  const auto ImageNaming = [](TesselDataPlaybackTest& T, TBoxItem& AHolder, const TBoxItem& ANamed,
                              bool AsCreation) {
    // Made keeps the forged image apart from the source's log until it is complete.
    TTesselDataChangeLog Made(u"Anna");
    {
      TTesselDataChangeLogLock Lock(T.Log());
      auto StandIn = TBoxItem::Create(T.Source.get());
      const TGUID Own = StandIn->ID();
      const TGUID OwnParts = StandIn->Parts->ID();
      // Both IDs are borrowed, the box's and that of its Parts list, so that the image reads like
      // the named box in full and not like a new one with the same ID.
      StandIn->AssignID(ANamed.ID());
      StandIn->Parts->AssignID(ANamed.Parts->ID());
      AHolder.Content = std::move(StandIn);
      Made.Activate();
      if (AsCreation) {
        Made.AddCreation(AHolder);
      } else {
        Made.AddModification(AHolder);
      }
      AHolder.Content->AssignID(Own);
      static_cast<TBoxItem&>(*AHolder.Content).Parts->AssignID(OwnParts);
      AHolder.Content.reset();
    }
    T.Log().Add(&Made);
  };
  const TCase Cases[] = {
      {"a new object into its own field",
       [&](TesselDataPlaybackTest& T, TBoxItem&, TBoxItem&) {
         // Keeps the regular creation of the new box out of the log. What travels is the one image
         // written by ImageNaming, in which the box and its Content bear the same ID.
         TTesselDataChangeLogLock Lock(T.Log());
         auto New = TBoxItem::Create(T.Source.get());
         ImageNaming(T, *New, *New, true);
         T.Source->Adopt(std::move(New));
       }},
      {"an owner out of its list into a field of what it owns",
       [&](TesselDataPlaybackTest& T, TBoxItem& AUpper, TBoxItem& ALower) {
         TTesselDataChangeLog Made(u"Anna");
         Made.Activate();
         // Takes Upper out of Items first, so that it is free to be placed. Lower's image then
         // puts it into Content: Upper owns Lower through Parts, and Lower would own Upper through
         // the field.
         Made.AddDeletion(*T.Source->Items, AUpper);
         T.Log().Add(&Made);
         ImageNaming(T, ALower, AUpper, false);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Log().Clear();
    C.Journal(*this, *Upper, *Lower);
    const TDocumentState Before = StateOf(*Target);
    try {
      Replay();
      ADD_FAILURE() << "no conflict";
    } catch (const ETesselDataConflict& E) {
      EXPECT_EQ(E.ConflictType(), TTesselDataConflictType::ctSemanticConflict);
      EXPECT_NE(E.Message().find(u"es enthielte sich selbst"), UString::npos) << E.what();
    }
    EXPECT_EQ(StateOf(*Target), Before);
  }

  // An object of another tree moves into a field as before.
  Log().Clear();
  TTesselDataObject* Moved = Source->Items->Extract(Source->Items->IndexOf(Source->Item(0)));
  const TGUID MovedID = Moved->ID();
  // Extract leaves the item in the source's custody, Release hands it out from there, and the
  // field becomes its owner. Change then journals the image of Upper that carries it.
  Upper->Content.reset(static_cast<TTestItem*>(Source->Release(Moved).release()));
  Upper->Change();
  ASSERT_TRUE(Replay());
  const auto* TargetUpper =
      dynamic_cast<TBoxItem*>(Target->ObjectRegistry().GetObject(Upper->ID()));
  ASSERT_NE(TargetUpper, nullptr);
  ASSERT_NE(TargetUpper->Content, nullptr);
  EXPECT_EQ(TargetUpper->Content->ID(), MovedID);
  // The registry must lead to the very object in the field. A second object built from the image,
  // with the old one still in custody, would show here or in the count below.
  EXPECT_EQ(Target->ObjectRegistry().GetObject(MovedID), TargetUpper->Content.get());
  EXPECT_EQ(Target->HeldObjectCount(), 0);
}

TEST_F(TesselDataPlaybackTest, ImagesWithNonFiniteFloatsOrImpossibleDatesAreRefused) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double Inf = std::numeric_limits<double>::infinity();
  struct TCase {
    const char* Tag;
    std::function<void(TMeasuredItem&)> Set;
    bool Valid;
  };
  // Covers three ways to be wrong: not a number, infinite, and finite but outside the range of
  // dates, such as one day past MaxDateTime or 1e300. The stamps Created and Changed are tested
  // like the class's own values.
  const TCase Cases[] = {
      {"Ratio", [&](TMeasuredItem& I) { I.Ratio = NaN; }, false},
      {"Ratio", [&](TMeasuredItem& I) { I.Ratio = -Inf; }, false},
      {"Weight", [](TMeasuredItem& I) { I.Weight = std::numeric_limits<float>::infinity(); },
       false},
      {"Exact", [](TMeasuredItem& I) { I.Exact = std::numeric_limits<long double>::quiet_NaN(); },
       false},
      {"Day", [&](TMeasuredItem& I) { I.Day = Inf; }, false},
      {"Day", [](TMeasuredItem& I) { I.Day = MaxDateTime + 1; }, false},
      {"Moment", [](TMeasuredItem& I) { I.Moment = MinDateTime - 1; }, false},
      {"Hour", [&](TMeasuredItem& I) { I.Hour = NaN; }, false},
      {"Changed", [](TMeasuredItem& I) { I.SetChanged(1e300); }, false},
      {"Created", [&](TMeasuredItem& I) { I.SetCreated(-Inf); }, false},
      // The edges of what is valid travel.
      {"Ratio", [](TMeasuredItem& I) { I.Ratio = std::numeric_limits<double>::max(); }, true},
      {"Weight", [](TMeasuredItem& I) { I.Weight = std::numeric_limits<float>::denorm_min(); },
       true},
      {"Day", [](TMeasuredItem& I) { I.Day = MinDateTime; }, true},
      {"Moment", [](TMeasuredItem& I) { I.Moment = MaxDateTime; }, true},
  };
  for (const bool IsCreation : {true, false}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Tag) + (IsCreation ? ", creation" : ", modification"));
      Log().Clear();
      auto Made = TMeasuredItem::Create(Source.get());
      TMeasuredItem* Item = Made.get();
      Source->Items->Add(Made.release());
      if (!IsCreation) {
        // For a modification the target first receives the item with its valid starting values, so
        // the bad value then arrives as a change to a known object.
        ASSERT_TRUE(Replay());
        Log().Clear();
      }
      C.Set(*Item);
      // Journaled as they stand: Change would stamp Changed afresh.
      Log().AddModification(*Item);
      // The document itself keeps and stores such values (its own file may
      // hold them); only what arrives from another copy is checked.
      const auto Stored = CopyOf(*Source);
      // Comparing bytes works for NaN too, whereas comparing the values would fail because NaN is
      // not equal to itself.
      EXPECT_EQ(BinaryOf(*Stored), BinaryOf(*Source));
      const TDocumentState Before = StateOf(*Target);
      if (C.Valid) {
        EXPECT_TRUE(Replay());
        EXPECT_NE(Target->ObjectRegistry().GetObject(Item->ID()), nullptr);
      } else {
        try {
          Replay();
          ADD_FAILURE() << "no conflict";
        } catch (const ETesselDataConflict& E) {
          EXPECT_EQ(E.ConflictType(), TTesselDataConflictType::ctSemanticConflict);
          const UString Tag = FromUtf8(C.Tag);
          // The message has to name the property at fault, which also proves that the refusal came
          // from the value this case has set.
          EXPECT_NE(E.Message().find(u"Der Wert \"" + Tag + u"\" von MeasuredItem"), UString::npos)
              << E.what();
        }
        EXPECT_EQ(StateOf(*Target), Before);
      }
      // Removing the item keeps its odd value out of later rounds. The removal is cleared from the
      // log, as the new target is copied from a source that no longer has the item.
      Source->Items->Remove(Item);
      Log().Clear();
      Target = CopyOf(*Source);
    }
  }
}

// --- Objects the document still holds -------------------------------------------------------

TEST_F(TesselDataPlaybackTest, AMoveBetweenOwningListsReplaysWithTheSameObject) {
  TTestItem* A = Source->Item(0);
  const TGUID ID = A->ID();
  TTestItem* TA = TargetItem(ID);
  // Both parents are fetched before the move. Taking a out shifts them from index 3 to 2, where
  // the helpers would not find them.
  TTestParent* SP = SourceParent();
  TTestParent* TP = TargetParent();
  TTesselDataObject* Taken = Source->Items->Extract(A);
  SP->Children->Add(Taken);
  // A move between lists has no kind of its own: it travels as a deletion and a later insertion.
  // Play-back may therefore not free the object at the deletion but must wait for the rest of the
  // log.
  ASSERT_EQ(Log().OperationCount(), 2);
  EXPECT_EQ(Log().GetOperation(0)->Kind(), TTesselDataOperationKind::okDeletion);
  EXPECT_EQ(Log().GetOperation(1)->Kind(), TTesselDataOperationKind::okInsertion);
  const int Alive = AliveItems;

  ASSERT_TRUE(Replay());
  EXPECT_EQ(TargetItem(ID), TA); // the very object, not a copy
  EXPECT_EQ(TA->Owner(), TP->Children.get());
  EXPECT_EQ(Names(*TP->Children), "a");
  EXPECT_EQ(Names(*Target->Items), "b,c,#");
  EXPECT_FALSE(Target->HoldsObject(TA));
  EXPECT_EQ(AliveItems, Alive);

  // And back again, then out of the parent into the storage's list at the front.
  Log().Clear();
  // The way back uses the same pair of operations. The target pointer from before still has to be
  // the object in the list, since nothing was rebuilt in between.
  TTesselDataObject* Back = SP->Children->Extract(A);
  Source->Items->Insert(0, Back);
  ASSERT_TRUE(Replay());
  EXPECT_EQ(Target->Items->GetItem(0), TA);
  EXPECT_TRUE(TP->Children->IsEmpty());
  EXPECT_EQ(AliveItems, Alive);
}

TEST_F(TesselDataPlaybackTest, ADeletionWithoutALaterInsertionFrees) {
  const TGUID ID = Source->Item(1)->ID();
  Source->Items->Delete(1);
  // Counted after the source has freed its own b, so the difference of one that follows is the
  // target's.
  const int Alive = AliveItems;
  ASSERT_TRUE(Replay());
  EXPECT_EQ(TargetItem(ID), nullptr);
  EXPECT_EQ(AliveItems, Alive - 1);
}

TEST_F(TesselDataPlaybackTest, WhatIsLeftUnplacedIsFreedUnlessSomethingRefersToIt) {
  const std::int32_t Held = Target->HeldObjectCount();
  const int Alive = AliveItems;
  // Created and never inserted: freed at the end.
  {
    auto Lone = TTestItem::Create(Source.get());
    Lone->Name = u"lone";
    const TGUID ID = Lone->ID();
    // Adoption puts the item into the source's custody and not into a list, so the log has a
    // creation without an insertion.
    Source->Adopt(std::move(Lone));
    ASSERT_TRUE(Replay());
    EXPECT_EQ(TargetItem(ID), nullptr);
    EXPECT_EQ(Target->HeldObjectCount(), Held);
    EXPECT_EQ(AliveItems, Alive + 1); // the source's
  }
  // Taken out for a later insertion that placed it only for a while: freed.
  {
    Log().Clear();
    TTestItem* B = Source->Item(1);
    const TGUID ID = B->ID();
    TTesselDataObject* Taken = Source->Items->Extract(B);
    // Refs does not own its entries, so being listed there for a while gives the object no owner.
    // Once it is removed nothing names it, and the end of the replay frees it.
    Source->Refs->Add(Taken);
    Source->Refs->Remove(Taken);
    ASSERT_TRUE(Replay());
    EXPECT_EQ(TargetItem(ID), nullptr);
    EXPECT_EQ(Target->HeldObjectCount(), Held);
    EXPECT_EQ(Names(*Target->Items), "a,c,#");
  }
  // Still named by a list of references: kept in custody, as on the sender's side.
  {
    Log().Clear();
    // Index 1 is c by now, as the block before has taken b out.
    TTestItem* C = Source->Item(1);
    const TGUID ID = C->ID();
    TTesselDataObject* Taken = Source->Items->Extract(C);
    Source->Refs->Add(Taken);
    ASSERT_TRUE(Replay());
    TTestItem* TC = TargetItem(ID);
    ASSERT_NE(TC, nullptr);
    EXPECT_TRUE(Target->HoldsObject(TC));
    EXPECT_TRUE(Target->Refs->HoldsItem(TC));
    EXPECT_EQ(Target->HeldObjectCount(), Held + 1);
  }
  // A created object named only by another unplaced one goes with it.
  {
    Log().Clear();
    auto First = TTestParent::Create(Source.get());
    auto Second = TTestItem::Create(Source.get());
    // First names Second, but First itself has no place in the document. A reference from
    // something that is about to be freed does not count, so neither may survive.
    First->Partner = Second.get();
    First->Change();
    const TGUID FirstID = First->ID();
    const TGUID SecondID = Second->ID();
    Source->Adopt(std::move(Second));
    Source->Adopt(std::move(First));
    // Taken afresh, since c from the block above is in custody and raises the count by one.
    const std::int32_t HeldNow = Target->HeldObjectCount();
    ASSERT_TRUE(Replay());
    EXPECT_EQ(Target->ObjectRegistry().GetObject(FirstID), nullptr);
    EXPECT_EQ(Target->ObjectRegistry().GetObject(SecondID), nullptr);
    EXPECT_EQ(Target->HeldObjectCount(), HeldNow);
  }
}

TEST_F(TesselDataPlaybackTest, ADeletionRunsTheReleasesOfTheLocalOneOnTheTarget) {
  // A master object that one parent names and another depends on; the
  // references and the storage's list of references name it too.
  class TFixedClock final : public TTesselClock {
  public:
    std::int64_t UtcMilliseconds() const override { return 1711846799500; }
  } Clock;
  // Stays in force for the whole test, because the documents are compared byte by byte and their
  // time stamps must agree.
  SetClock(&Clock);
  auto Master = TCascadeItem::Create(Source.get());
  Master->Name = u"m";
  TCascadeItem* M = Master.get();
  Source->Items->Add(Master.release());
  for (const char16_t* Title : {u"keep", u"dep"}) {
    auto Parent = TTestParent::Create(Source.get());
    Parent->Title = Title;
    Parent->Partner = M;
    Source->Items->Add(Parent.release());
  }
  // The master is now named in three ways: by a parent that stays, by one that goes with it, and
  // by Refs. A deletion has to settle them all or the replay would be refused.
  Source->Refs->Add(M);
  // A replayed list operation stamps its list with the user; the sender's
  // own leaves the list's stamp as it was. The same user from the start.
  Source->Items->SetChangedBy(u"Bert");
  SourceParent()->Children->SetChangedBy(u"Bert");
  const TGUID ID = M->ID();
  struct TCase {
    const char* Name;
    std::function<void(TesselDataPlaybackTest&, TCascadeItem&)> Edit;
  };
  const TCase Cases[] = {
      {"deleted",
       [](TesselDataPlaybackTest& T, TCascadeItem& X) {
         T.Source->Items->Remove(&X);
       }},
      {"deleted between changes of others",
       [](TesselDataPlaybackTest& T, TCascadeItem& X) {
         T.Source->Item(0)->Value = 7;
         T.Source->Item(0)->Change();
         T.Source->Items->Remove(&X);
         T.Source->Item(1)->Value = 8;
         T.Source->Item(1)->Change();
       }},
      {"moved into a parent, then deleted there",
       [](TesselDataPlaybackTest& T, TCascadeItem& X) {
         // Here the master is freed out of the parent's list and not out of Items, though its
         // release still walks Items.
         T.SourceParent()->Children->Add(T.Source->Items->Extract(&X));
         T.SourceParent()->Children->Remove(&X);
       }},
  };
  // Kept as bytes because each round replaces the source, and with it the objects that were built
  // above.
  const std::vector<std::uint8_t> Original = BinaryOf(*Source);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Source = TTestStorage::Create();
    {
      TReadOnlyMemoryStream Stream(Original.data(), static_cast<std::int64_t>(Original.size()));
      LoadStorageFromBinaryStream(*Source, Stream);
    }
    Target = CopyOf(*Source);
    Source->ChangeLog().SetUserName(u"Bert");
    Source->ChangeLog().Activate();
    Target->ChangeLog().Activate();
    // M points into the first source, which is gone by now, so the counterpart is looked up by its
    // ID.
    auto* const X = dynamic_cast<TCascadeItem*>(Source->ObjectRegistry().GetObject(ID));
    ASSERT_NE(X, nullptr);
    C.Edit(*this, *X);
    ASSERT_TRUE(Replay());
    const int Alive = AliveItems;
    // The same releases ran on both sides: the same document, byte for byte
    // (but for the count of changes each side made).
    Target->SetFileVersion(Source->FileVersion());
    EXPECT_EQ(BinaryOf(*Target), BinaryOf(*Source));
    EXPECT_EQ(Target->ObjectRegistry().GetObject(ID), nullptr);
    EXPECT_EQ(Names(*Target->Items), Names(*Source->Items));
    EXPECT_EQ(Target->HeldObjectCount(), Source->HeldObjectCount());
    // What the releases did inside the list operation is journaled on
    // neither side (the target journals list operations only).
    for (std::int32_t I = 0; I < Target->ChangeLog().OperationCount(); ++I) {
      EXPECT_NE(Target->ChangeLog().GetOperation(I)->Kind(),
                TTesselDataOperationKind::okModification);
    }
    // As many objects alive on each side.
    Target.reset();
    // Alive counted both documents. If each has 8 items, that is 16, and with the target gone the
    // remaining 8 doubled must give the same number. A leak on one side would break the balance.
    EXPECT_EQ(AliveItems * 2, Alive);
  }
  SetClock(nullptr);
}

TEST_F(TesselDataPlaybackTest, AReleaseFindsTheObjectInTheListItWasDeletedFrom) {
  class TFixedClock final : public TTesselClock {
  public:
    std::int64_t UtcMilliseconds() const override { return 1711846799500; }
  } Clock;
  SetClock(&Clock);
  // Two siblings, each named by a parent of the list.
  std::vector<TGUID> IDs;
  // Each sibling stands right before the parent that names it, so Items ends with two such pairs.
  for (const char16_t* Title : {u"p1", u"p2"}) {
    auto Sibling = TSiblingItem::Create(Source.get());
    auto Parent = TTestParent::Create(Source.get());
    Parent->Title = Title;
    Parent->Partner = Sibling.get();
    IDs.push_back(Sibling->ID());
    Source->Items->Add(Sibling.release());
    Source->Items->Add(Parent.release());
  }
  // A replayed list operation stamps its list with the user; the sender's
  // own leaves the list's stamp as it was. The same user from the start.
  Source->Items->SetChangedBy(u"Bert");
  const std::vector<std::uint8_t> Original = BinaryOf(*Source);
  struct TCase {
    const char* Name;
    std::function<void(TesselDataPlaybackTest&, TTesselDataObject&, TTesselDataObject&)> Edit;
  };
  const TCase Cases[] = {
      {"deleted",
       [](TesselDataPlaybackTest& T, TTesselDataObject& X, TTesselDataObject&) {
         T.Source->Items->Remove(&X);
       }},
      {"deleted, then another item changed",
       [](TesselDataPlaybackTest& T, TTesselDataObject& X, TTesselDataObject&) {
         T.Source->Items->Remove(&X);
         T.Source->Item(1)->Value = 9;
         T.Source->Item(1)->Change();
       }},
      {"both deleted, the second first",
       [](TesselDataPlaybackTest& T, TTesselDataObject& X, TTesselDataObject& Y) {
         // Deletes against the order of the list, so the index of the first sibling is still right
         // when its turn comes but the log's order differs from the list's.
         T.Source->Items->Remove(&Y);
         T.Source->Items->Remove(&X);
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Source = TTestStorage::Create();
    {
      TReadOnlyMemoryStream Stream(Original.data(), static_cast<std::int64_t>(Original.size()));
      LoadStorageFromBinaryStream(*Source, Stream);
    }
    Target = CopyOf(*Source);
    Source->ChangeLog().SetUserName(u"Bert");
    Source->ChangeLog().Activate();
    // Finds the siblings in the source just loaded, by the IDs noted at the start; the pointers
    // from the set-up are dead.
    C.Edit(*this, *Source->Items->Find(IDs[0]), *Source->Items->Find(IDs[1]));
    try {
      ASSERT_TRUE(Replay());
    } catch (const ETesselDataConflict& E) {
      // Turns a conflict into a readable failure, since its text is UTF-16 and would not be
      // printed as such by the test framework.
      FAIL() << ToUtf8(E.Message());
    }
    Target->SetFileVersion(Source->FileVersion());
    EXPECT_EQ(BinaryOf(*Target), BinaryOf(*Source));
    EXPECT_EQ(Target->ObjectRegistry().GetObject(IDs[0]), nullptr);
    EXPECT_EQ(Target->HeldObjectCount(), Source->HeldObjectCount());
  }
  SetClock(nullptr);
}

TEST_F(TesselDataPlaybackTest, ADeletionWhoseReleasesLeaveTheObjectNamedIsRefused) {
  const TGUID A = Source->Item(0)->ID(); // named by Refs; nothing clears that
  Target.reset();
  // With the target gone this is the number of the source's items alone. Each round must return to
  // it after its own target is freed, or something was leaked or freed twice.
  const int SourceOnly = AliveItems;
  struct TCase {
    const char* Name;
    std::function<void(TesselDataPlaybackTest&, TTesselDataChangeLog&)> Journal;
    bool IsRefused;
    const char* Items;
  };
  const TCase Cases[] = {
      {"deleted",
       [](TesselDataPlaybackTest& T, TTesselDataChangeLog& L) {
         L.AddDeletion(*T.Source->Items, *T.Source->Item(0));
       },
       true, "a,b,c,#"},
      {"deleted, then dropped from the references",
       [](TesselDataPlaybackTest& T, TTesselDataChangeLog& L) {
         L.AddDeletion(*T.Source->Items, *T.Source->Item(0));
         // The object is still named when its deletion is played back, and let go one operation
         // later. That this passes shows that the uses are judged at the end and not at each step.
         L.AddDeletion(*T.Source->Refs, *T.Source->Item(0));
       },
       false, "b,c,#"},
      {"cleared with its list",
       [](TesselDataPlaybackTest& T, TTesselDataChangeLog& L) { L.AddClearance(*T.Source->Items); },
       true, "a,b,c,#"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Target = CopyOf(*Source);
    const TDocumentState Before = StateOf(*Target);
    TTesselDataChangeLog Made(u"Anna");
    Made.Activate();
    C.Journal(*this, Made);
    if (C.IsRefused) {
      try {
        Replay(Made);
        ADD_FAILURE() << "no conflict";
      } catch (const ETesselDataConflict& E) {
        EXPECT_EQ(E.ConflictType(), TTesselDataConflictType::ctSemanticConflict);
        EXPECT_EQ(E.Message(),
                  TargetItem(A)->DisplayName() + u" wird in der Zieldatenmenge noch verwendet");
      }
      EXPECT_EQ(StateOf(*Target).Binary, Before.Binary);
      EXPECT_EQ(StateOf(*Target).Modified, Before.Modified);
    } else {
      ASSERT_TRUE(Replay(Made));
      EXPECT_EQ(TargetItem(A), nullptr);
    }
    EXPECT_EQ(Names(*Target->Items), C.Items);
    // The document can still be written: nothing in it points at freed memory.
    EXPECT_FALSE(BinaryOf(*Target).empty());
    Target.reset();
    EXPECT_EQ(AliveItems, SourceOnly);
  }
}

TEST_F(TesselDataPlaybackTest, NeitherADeletionNorAReleaseFreesAPartThatSomethingNames) {
  // The parent owns a child that the target's references name.
  auto Child = TTestItem::Create(Source.get());
  Child->Name = u"child";
  const TGUID ChildID = Child->ID();
  SourceParent()->Children->Add(Child.release());
  Target = CopyOf(*Source);
  // Added on the target's side alone. The sender cannot know that the child is in use there, so
  // its deletion of the parent looks harmless to it.
  Target->Refs->Add(TargetItem(ChildID));
  const TGUID ParentID = SourceParent()->ID();
  Log().Clear();

  // Deleted: refused, since its child would leave the references pointing
  // at nothing; the parent stays where it was, with its child.
  TTesselDataChangeLog Deleting(u"Anna");
  Deleting.Activate();
  Deleting.AddDeletion(*Source->Items, *SourceParent());
  const std::vector<std::uint8_t> Stored = BinaryOf(*Target);
  EXPECT_THROW(Replay(Deleting), ETesselDataConflict);
  EXPECT_EQ(BinaryOf(*Target), Stored);
  // Looked up again by ID after the roll-back instead of relying on a pointer taken before it.
  auto* TP = dynamic_cast<TTestParent*>(Target->ObjectRegistry().GetObject(ParentID));
  ASSERT_NE(TP, nullptr);
  EXPECT_TRUE(TP->Children->HoldsItem(TargetItem(ChildID)));
  EXPECT_TRUE(Target->Refs->HoldsItem(TargetItem(ChildID)));

  // Extracted into the target's custody, as another operation leaves it.
  Target->Items->Extract(TP);

  // Released: refused, the document as it was.
  TTesselDataChangeLog Releasing(u"Anna");
  Releasing.Activate();
  // Levels the versions, so that a difference between them cannot be what refuses the release; the
  // child named by Refs is left as the reason.
  SourceParent()->SetVersion(TP->Version());
  Releasing.AddRelease(*SourceParent());
  const std::vector<std::uint8_t> Before = BinaryOf(*Target);
  try {
    Replay(Releasing);
    ADD_FAILURE() << "no conflict";
  } catch (const ETesselDataConflict& E) {
    EXPECT_EQ(E.ConflictType(), TTesselDataConflictType::ctSemanticConflict);
  }
  EXPECT_EQ(BinaryOf(*Target), Before);
}

TEST_F(TesselDataPlaybackTest, WhatAnObjectsOwnPartsNameDoesNotKeepItAlive) {
  TTesselDataPtr<TLinkItem> Linked = TLinkItem::Create(Source.get());
  TLinkItem* L = Linked.get();
  Linked->Name = u"l";
  Source->Items->Add(Linked.release());
  auto Part = TLinkItem::Create(Source.get());
  Part->Link = L; // the part names its owner
  L->Parts->Add(Part.release());
  // Both links are set without a Change and reach the target through the copy below. If references
  // from inside the object counted as uses, it would keep itself alive and its deletion could not
  // be replayed.
  L->Link = L; // and the object itself
  Target = CopyOf(*Source);
  Log().Clear();
  const TGUID ID = L->ID();
  Source->Items->Remove(L);
  ASSERT_TRUE(Replay());
  EXPECT_EQ(Target->ObjectRegistry().GetObject(ID), nullptr);
  EXPECT_EQ(Names(*Target->Items), "a,b,c,#");
}

TEST_F(TesselDataPlaybackTest, AReleaseOfAnObjectHeldElsewhereIsRefused) {
  struct TCase {
    const char* Name;
    // Puts the target's twin of the released object somewhere.
    std::function<void(TesselDataPlaybackTest&, TTestItem&)> Hold;
  };
  const TCase Cases[] = {
      {"owning list",
       [](TesselDataPlaybackTest& T, TTestItem& X) {
         // Release takes the twin out of custody and the list becomes its owner; skipping that
         // step would leave it with two.
         T.Target->Items->Add(static_cast<TTesselDataObject*>(T.Target->Release(&X).release()));
       }},
      {"list of references",
       [](TesselDataPlaybackTest& T, TTestItem& X) {
         T.Target->Refs->Add(&X);
       }},
      {"reference of the storage",
       [](TesselDataPlaybackTest& T, TTestItem& X) {
         T.Target->Ref = &X;
       }},
      {"reference of an object",
       [](TesselDataPlaybackTest& T, TTestItem& X) {
         T.TargetParent()->Partner = &X;
       }},
      {"owned by the storage",
       [](TesselDataPlaybackTest& T, TTestItem& X) {
         TTesselDataPtr<TTesselDataAbstractObject> Own = T.Target->Release(&X);
         T.Target->Single.reset(static_cast<TTesselDataObject*>(Own.release()));
       }},
      {"list of an object in custody",
       [](TesselDataPlaybackTest& T, TTestItem& X) {
         // The holder is in custody itself and so not part of the stored document, yet it owns the
         // object, and that is enough to refuse the release.
         auto Holder = TTestParent::Create(T.Target.get());
         Holder->Children->Add(static_cast<TTesselDataObject*>(T.Target->Release(&X).release()));
         T.Target->Adopt(std::move(Holder));
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Log().Clear();
    Target = CopyOf(*Source);
    // The source frees an object; the target has one of that ID.
    TTestItem* Gone = Quiet(u"gone");
    // Made under the ID of the source's object, so the release that travels finds it although the
    // two were created apart.
    auto Twin = TTestItem::Create(Target.get(), Gone->ID());
    TTestItem* X = Twin.get();
    Target->Adopt(std::move(Twin));
    // The item was created without being journaled, but the lock has ended by now, so its release
    // is the one operation in the log.
    Source->Release(Gone).reset();
    ASSERT_EQ(Log().OperationCount(), 1);
    C.Hold(*this, *X);
    const UString Name = X->DisplayName();
    const TDocumentState Before = StateOf(*Target);
    try {
      Replay();
      ADD_FAILURE() << "no conflict";
    } catch (const ETesselDataConflict& E) {
      EXPECT_EQ(E.ConflictType(), TTesselDataConflictType::ctSemanticConflict);
      EXPECT_EQ(E.Message(), Name + u" wird in der Zieldatenmenge noch verwendet");
    }
    // The document as stored; what waited in custody outside it is not part
    // of what a roll-back restores.
    const TDocumentState After = StateOf(*Target);
    EXPECT_EQ(After.Binary, Before.Binary);
    EXPECT_EQ(After.Modified, Before.Modified);
    EXPECT_EQ(After.Log, Before.Log);
  }
}

TEST_F(TesselDataPlaybackTest, AReleaseOfAnObjectNothingHoldsFreesIt) {
  // Two objects in the target's custody, the first naming the second; the
  // sender frees both, the first one first.
  TTestParent* First = nullptr;
  TTestItem* Second = nullptr;
  {
    // Covers the creation and adoption of both objects; their releases further down happen outside
    // the block and are journaled.
    TTesselDataChangeLogLock Lock(Log());
    auto P = TTestParent::Create(Source.get());
    auto I = TTestItem::Create(Source.get());
    First = P.get();
    Second = I.get();
    Source->Adopt(std::move(P));
    Source->Adopt(std::move(I));
  }
  const TGUID FirstID = First->ID();
  const TGUID SecondID = Second->ID();
  auto TP = TTestParent::Create(Target.get(), FirstID);
  auto TI = TTestItem::Create(Target.get(), SecondID);
  // The reference exists on the target alone. As First is freed first, nothing names Second any
  // more when its own release is played back; in the opposite order it would still be in use.
  TP->Partner = TI.get();
  Target->Adopt(std::move(TI));
  Target->Adopt(std::move(TP));
  const std::int32_t Held = Target->HeldObjectCount();
  Source->Release(First).reset();
  Source->Release(Second).reset();
  ASSERT_EQ(Log().OperationCount(), 2);
  ASSERT_TRUE(Replay());
  EXPECT_EQ(Target->ObjectRegistry().GetObject(FirstID), nullptr);
  EXPECT_EQ(Target->ObjectRegistry().GetObject(SecondID), nullptr);
  EXPECT_EQ(Target->HeldObjectCount(), Held - 2);
}

TEST_F(TesselDataPlaybackTest, NoPlaceholderOrSecondObjectIsLeftBehind) {
  // A reference to an object the target lacks, then a creation of a known ID.
  for (const bool IsReference : {true, false}) {
    SCOPED_TRACE(IsReference);
    Log().Clear();
    Target = CopyOf(*Source);
    TGUID Missing;
    if (IsReference) {
      TTestItem* Unknown = Quiet(u"unknown");
      Missing = Unknown->ID();
      // Resolving this reference may require an entry for the missing ID while the image is read.
      // After the refusal the registry must not contain it.
      SourceParent()->Partner = Unknown;
      SourceParent()->Change();
    } else {
      Missing = Source->Item(0)->ID();
      TTesselDataChangeLog Made(u"Anna");
      Made.Activate();
      Made.AddCreation(*Source->Item(0));
      Log().Add(&Made);
    }
    const std::int32_t Registered = Target->ObjectRegistry().Count();
    const std::int32_t Held = Target->HeldObjectCount();
    // Null in the round with the reference, since the target lacks that object, and set in the
    // round with the creation. The last check asks that this has not changed either way.
    const TTesselDataAbstractObject* Known = Target->ObjectRegistry().GetObject(Missing);
    EXPECT_THROW(Replay(), ETesselDataConflict);
    EXPECT_EQ(Target->ObjectRegistry().Count(), Registered);
    EXPECT_EQ(Target->HeldObjectCount(), Held);
    EXPECT_EQ(Target->ObjectRegistry().GetObject(Missing) != nullptr, Known != nullptr);
  }
}

} // namespace
} // namespace velora::datatest
