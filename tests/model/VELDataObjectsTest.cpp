/*
 * Checks the base layers of the model: data, master and plan objects, their lists, the storage and
 * its ZIP archives. One fixture supplies a storage and AddMaster; derived fixtures add a list of
 * fixed codes, a second storage for replaying the change log, or a temporary folder. Changes are
 * observed in two ways, by the storage's file version and by the number of operations in its
 * change log, which counts only once the log is activated. Tests therefore prepare their objects
 * first and activate the log just before the step they measure.
 */
#include "ModelTestSupport.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "foundation/TesselLists.h"
#include "model/VELZeitrahmen.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace velora::modeltest {
namespace {

const TGUID MasterID = StringToGUID(u"{7E000000-0000-0000-0000-0000000000AB}");

class VELDataObjectsTest : public ModelTest {
protected:
  VELDataObjectsTest() { Storage = TTestModelStorage::Create(); }

  // A new master object with that code, added to the storage's master list.
  TTestMaster* AddMaster(UStringView ACode, const TGUID& AnID = TGUID()) {
    // An all-default TGUID stands for "no ID given" and picks the Create overload without an ID.
    TTesselDataPtr<TTestMaster> Master = AnID == TGUID() ? TTestMaster::Create(Storage.get())
                                                         : TTestMaster::Create(Storage.get(), AnID);
    // The code is set before the list takes the object, so an active log sees an insertion that
    // already carries its code.
    Master->SetKuerzel(ACode);
    TTestMaster* Result = Master.get();
    Storage->Masters->Add(Master.release());
    return Result;
  }
  // Stays at 0 until a test activates the change log, whatever was changed before.
  std::int32_t LogCount() const { return Storage->ChangeLog().OperationCount(); }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- Change and Assign
// -----------------------------------------------------------------------------

TEST_F(VELDataObjectsTest, ChangesOutsideAStorageOrWhileItLoadsAreSilent) {
  auto Loose = TTestMaster::Create();
  // Gives a known starting stamp, so that a stamp written by SetKuerzel would show up as a value
  // other than 0.
  Loose->SetChanged(0);
  Loose->SetKuerzel(u"A");
  EXPECT_EQ(Loose->Kuerzel(), u"A");
  EXPECT_EQ(Loose->Changed(), 0) << "an object outside a storage is not stamped";

  TTestMaster* Master = AddMaster(u"M");
  Storage->ChangeLog().Activate();
  const std::int64_t Version = Storage->FileVersion();
  {
    // The lock holds for this block only. The name is still set, but neither the file version nor
    // the log may notice; after the brace, changes are tracked again.
    TTesselChangeTrackingLock Lock(*Storage);
    Master->SetBezeichnung(u"while loading");
  }
  EXPECT_EQ(Storage->FileVersion(), Version);
  EXPECT_EQ(LogCount(), 0);

  // Setting a value it already has journals nothing; a new value journals once.
  Master->SetCustomID(u"");
  Master->SetKuerzel(u"M");
  EXPECT_EQ(LogCount(), 0);
  Master->SetCustomID(u"ext");
  EXPECT_EQ(LogCount(), 1);
  EXPECT_EQ(Storage->FileVersion(), Version + 1);
  // "ext" to "EXT" counts as a real change, so the version moves a second time, from Version + 1
  // to Version + 2.
  Master->SetCustomID(u"EXT"); // compared case-sensitively
  EXPECT_EQ(Storage->FileVersion(), Version + 2);
}

TEST_F(VELDataObjectsTest, AssignTakesOnlyItsOwnClassOrASubclass) {
  TTestMaster* Target = AddMaster(u"T");
  Target->SetBezeichnung(u"Ziel");
  // A plain data object is no master object: nothing changes.
  auto Base = TVELDataObject::Create(Storage.get());
  Base->SetCustomID(u"base");
  Target->Assign(Base.get());
  EXPECT_EQ(Target->CustomID(), u"") << "not even the TVELDataObject part is taken";
  EXPECT_EQ(Target->Bezeichnung(), u"Ziel");

  auto Other = TTestModelStorage::Create();
  // Moves the two storages' versions far apart, so that taking over the source's version cannot
  // pass by coincidence.
  Other->SetFileVersion(41);
  auto Source = TTestPlanobjekt::Create(Other.get());
  Source->SetKuerzel(u"S");
  Source->SetBezeichnung(u"Quelle");
  Source->SetQuorinID(5);
  Source->SetTavroID(u"t5");
  Source->SetCustomID(u"cid");
  Source->SetFarbe(0x00FF00); // a TVELPlanobjekt field: not the master's to copy
  // Read after the setters above, because each of them may have raised the version beyond 41.
  const std::int64_t OtherVersion = Other->FileVersion();

  // Activated only now, so the log counts what Assign does and nothing of the preparation.
  Storage->ChangeLog().Activate();
  Target->Assign(Source.get());
  EXPECT_EQ(Target->Kuerzel(), u"S");
  EXPECT_EQ(Target->Bezeichnung(), u"Quelle");
  EXPECT_EQ(Target->QuorinID(), 5);
  EXPECT_EQ(Target->TavroID(), u"t5");
  EXPECT_EQ(Target->CustomID(), u"cid");
  // The storage takes over the source storage's version.
  EXPECT_EQ(Storage->FileVersion(), OtherVersion);
  // Only the custom identifier went through its setter.
  EXPECT_EQ(LogCount(), 1);

  // A plan object ignores a master object that is no plan object.
  auto Plan = TTestPlanobjekt::Create(Storage.get());
  Plan->SetBezeichnung(u"Plan");
  // Target is a TTestMaster, which lacks the plan object part, so even the master fields both
  // classes share are not taken over.
  Plan->Assign(Target);
  EXPECT_EQ(Plan->Bezeichnung(), u"Plan");
}

TEST_F(VELDataObjectsTest, PlanObjectsAssignTheirFieldsAndLists) {
  auto Source = TTestPlanobjekt::Create(Storage.get());
  auto Frame = TVELZeitrahmen::Create(Storage.get());
  TTestMaster* Event = AddMaster(u"E");
  Source->SetKuerzel(u"P");
  Source->SetBemerkung(u"Hinweis");
  Source->SetFarbe(0x123456);
  Source->SetVertretungsplanAenderung(45000.5);
  Source->SetKeineStatistik(true);
  Source->SetKeinQuorinAbgleich(true);
  Source->SetNichtVerfuegbar(true);
  Source->SetKeineAufsicht(true);
  Source->SetZeitrahmen(Frame.get());
  // The list holds a reference to Event, which the storage's master list owns. Assign copies the
  // reference, so source and target end up pointing to the same object.
  Source->Veranstaltungen().Add(Event);

  auto Target = TTestPlanobjekt::Create(Storage.get());
  Target->Assign(Source.get());
  EXPECT_EQ(Target->Kuerzel(), u"P");
  EXPECT_EQ(Target->Bemerkung(), u"Hinweis");
  EXPECT_EQ(Target->Farbe(), 0x123456);
  EXPECT_EQ(Target->VertretungsplanAenderung(), 45000.5);
  EXPECT_TRUE(Target->KeineStatistik());
  EXPECT_TRUE(Target->KeinQuorinAbgleich());
  EXPECT_TRUE(Target->NichtVerfuegbar());
  // This flag is the exception among those set above: Assign at this level leaves it false, and a
  // class that needs it has to copy it itself.
  EXPECT_FALSE(Target->KeineAufsicht()) << "the teacher's Assign copies it";
  EXPECT_EQ(Target->Zeitrahmen(), Frame.get());
  EXPECT_EQ(Target->Timeframe(), Frame.get());
  ASSERT_EQ(Target->Veranstaltungen().Count(), 1);
  EXPECT_EQ(Target->Veranstaltungen().GetItem(0), Event);

  // A list given its own contents stays as it is.
  Target->SetVeranstaltungen(Target->Veranstaltungen());
  EXPECT_EQ(Target->Veranstaltungen().Count(), 1);
  // Timeframe falls back on the plan's default frame when the object has none. This storage is not
  // a TVELPlan, so nothing is left to fall back on.
  Target->SetZeitrahmen(nullptr);
  EXPECT_EQ(Target->Timeframe(), nullptr) << "no plan, no default frame";
}

TEST_F(VELDataObjectsTest, InitialValues) {
  auto Object = TTestPlanobjekt::Create(Storage.get());
  EXPECT_EQ(Object->Tag(), 0);
  EXPECT_EQ(Object->CustomID(), u"");
  EXPECT_EQ(Object->Farbe(), VELNoColor);
  EXPECT_EQ(Object->Farbe(), 0x1FFFFFFF);
  // Of the three lists only the time preferences own their items; the other two refer to objects
  // that belong elsewhere.
  EXPECT_TRUE(Object->Zeitpraeferenzen().ItemOwner());
  EXPECT_FALSE(Object->Fehlzeiten().ItemOwner());
  EXPECT_FALSE(Object->Veranstaltungen().ItemOwner());
  EXPECT_EQ(Object->Zeitrahmen(), nullptr);
  EXPECT_EQ(Object->IDAsInteger(), Object->GetHashCode());
}

TEST_F(VELDataObjectsTest, PlanIsTheStorageOnlyWhenItIsAPlan) {
  // TVELPlan is itself a storage, so it can be passed to Create like Storage. Plan() gives null
  // for an object in another kind of storage or in none.
  auto Plan = TVELPlan::Create();
  EXPECT_EQ(Plan->DataformatVersion(), u"6.0.173");
  auto InPlan = TTestMaster::Create(Plan.get());
  EXPECT_EQ(InPlan->Plan(), Plan.get());
  EXPECT_EQ(AddMaster(u"X")->Plan(), nullptr);
  EXPECT_EQ(TTestMaster::Create()->Plan(), nullptr);
  // The plan reads in the release it holds.
  Plan->SetDataformatVersion(u"6.0.100");
  EXPECT_EQ(Plan->DataformatRelease(), u"6.0.100");
}

// --- Stored form --------------------------------------------------------------------------------

TEST_F(VELDataObjectsTest, GoldenXMLOfAPlanObject) {
  // Fixed IDs keep the golden text stable, since the ID is written into each item.
  auto Object = TTestPlanobjekt::Create(Storage.get(), MasterID);
  Object->SetKuerzel(u"5 a");
  Object->SetBezeichnung(u"Klasse 5a");
  Object->SetTavroID(u"T1");
  Object->SetQuorinID(12);
  Object->SetFarbe(255);
  Object->SetBemerkung(u"B");
  Object->SetVertretungsplanAenderung(EncodeDateTime(2024, 3, 1, 8, 15, 0, 0));
  Object->SetKeineStatistik(true);
  Object->SetKeinQuorinAbgleich(true);
  Object->SetKeineAufsicht(true);
  Object->SetNichtVerfuegbar(true);
  Storage->Masters->Add(Object.release());
  // Has a code and nothing else, to show that values at their default are left out. CID is still
  // written, as an empty element.
  auto Plain = TTestPlanobjekt::Create(Storage.get(),
                                       StringToGUID(u"{7E000000-0000-0000-0000-0000000000AC}"));
  Plain->SetKuerzel(u"P");
  Storage->Masters->Add(Plain.release());
  // Must come after the last change to either object, or the expected text would also need their
  // stamps.
  Storage->ClearStamps();

  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Masters>
    <Items>
      <Item Class="TestPlanobjekt" ID="{7E000000-0000-0000-0000-0000000000AB}">
        <CID />
        <Code>5 a</Code>
        <Name>Klasse 5a</Name>
        <TavroID>T1</TavroID>
        <QuorinID>12</QuorinID>
        <Color>255</Color>
        <Comments>B</Comments>
        <SubstitutionChange>2024-03-01T08:15:00.000Z</SubstitutionChange>
        <NoStatistic>1</NoStatistic>
        <NoQuorinExchange>1</NoQuorinExchange>
        <NoSupervision>1</NoSupervision>
        <NotAvailable>1</NotAvailable>
      </Item>
      <Item Class="TestPlanobjekt" ID="{7E000000-0000-0000-0000-0000000000AC}">
        <CID />
        <Code>P</Code>
      </Item>
    </Items>
  </Masters>
)"));

  // Both forms give it back.
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    // XML was saved without stamps, so the copy must lose any it has before the two texts can be
    // compared whole. Equal texts then cover each field, and the checks below confirm a few
    // through the getters.
    Copy->ClearStamps();
    EXPECT_EQ(SavedXML(*Copy), XML);
    ASSERT_EQ(Copy->Masters->Count(), 2);
    const auto* Read = dynamic_cast<TTestPlanobjekt*>(Copy->Masters->GetItem(0));
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->Kuerzel(), u"5 a");
    EXPECT_EQ(Read->QuorinID(), 12);
    EXPECT_TRUE(Read->KeineAufsicht());
  }
}

TEST_F(VELDataObjectsTest, AMasterObjectWithoutCodeCannotBeRead) {
  // Code is the one element missing here that has no default, so reading must fail instead of
  // producing a master object with an empty code.
  EXPECT_THROW(
      LoadXML(*Storage, Document("  <Masters>\n    <Items>\n"
                                 "      <Item Class=\"TestMaster\" ID=\"{7E000000-0000-0000-0000-"
                                 "0000000000AB}\">\n        <Name>N</Name>\n      </Item>\n"
                                 "    </Items>\n  </Masters>\n")),
      ETesselDataObjectReaderError);
  // Without "CID" and every value with a default, it loads.
  LoadXML(*Storage, Document("  <Masters>\n    <Items>\n"
                             "      <Item Class=\"TestMaster\" ID=\"{7E000000-0000-0000-0000-"
                             "0000000000AB}\">\n        <Code>C</Code>\n      </Item>\n"
                             "    </Items>\n  </Masters>\n"));
  // A count of 1 also shows that nothing of the refused document is left in the list.
  ASSERT_EQ(Storage->Masters->Count(), 1);
  EXPECT_EQ(Storage->Masters->GetItem(0)->Kuerzel(), u"C");
  EXPECT_EQ(Storage->Masters->GetItem(0)->CustomID(), u"");
}

// --- Look-ups
// ---------------------------------------------------------------------------------------

class VELLookupTest : public VELDataObjectsTest {
protected:
  VELLookupTest() {
    for (const char16_t* Code : {u"Mathe", u"Ma", u"5 a", u"ab", u"\u00C4rger", u"x/y"}) {
      AddMaster(Code);
    }
  }
  // Turns a missing object into the text "(nil)", so one table can hold hits and misses and a
  // failure prints readable codes.
  UString CodeOf(const TVELStammobjekt* AnObject) const {
    return AnObject == nullptr ? UString(u"(nil)") : AnObject->Kuerzel();
  }
  TVELStammobjektliste& List() { return *Storage->Masters; }
};

TEST_F(VELLookupTest, FindIgnoresBlanksAndFoldsOnlyAToZ) {
  struct TCase {
    const char16_t* Code;
    bool Partial;
    bool CaseSensitive;
    const char16_t* Expected;
  };
  const TCase Cases[] = {
      {u"Mathe", false, true, u"Mathe"},
      {u"Ma", true, true, u"Mathe"}, // a prefix of the first item
      {u"Ma", false, true, u"Ma"},
      {u"Mathem", true, true, u"(nil)"}, // longer than every code
      {u"5a", false, true, u"5 a"},
      {u" 5  a ", false, true, u"5 a"},
      {u"AB", false, true, u"(nil)"},
      {u"AB", false, false, u"ab"},
      {u"\u00E4rger", false, false, u"(nil)"}, // an umlaut does not fold
      {u"\u00C4RGER", false, false, u"\u00C4rger"},
      {u"", true, true, u"Mathe"}, // an empty code matches every item
      {u"   ", true, false, u"Mathe"},
      {u"", false, true, u"(nil)"},
      {u"zz", false, false, u"(nil)"},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(CodeOf(List().Find(Case.Code, Case.Partial, Case.CaseSensitive, nullptr)),
              Case.Expected)
        << ToUtf8(Case.Code) << (Case.Partial ? " partial" : "")
        << (Case.CaseSensitive ? " case-sensitive" : "");
  }
  // The excluded object is passed over.
  EXPECT_EQ(CodeOf(List().Find(u"", true, true, List().GetItem(0))), u"Ma");
  // Item 3 is the only "ab", so excluding it leaves no match. This lets an object be checked
  // against the others without meeting itself.
  EXPECT_FALSE(List().Contains(u"ab", true, List().GetItem(3)));
  // "A B" loses its blank and folds to "ab", so it counts as contained.
  EXPECT_TRUE(List().Contains(u"A B", false, nullptr));
  // An empty list finds nothing.
  auto Empty = TVELStammobjektliste::Create(Storage.get(), false);
  EXPECT_EQ(Empty->Find(u"", true, false, nullptr), nullptr);
}

TEST_F(VELLookupTest, ValidateStaysExact) {
  TVELStammobjekt* Ab = List().GetItem(3);
  // True means the code may be used. Unlike Find, this compares exactly: "ab" is taken, but "AB"
  // and "5a" pass although "ab" and "5 a" exist.
  EXPECT_FALSE(List().Validate(nullptr, u"ab"));
  EXPECT_TRUE(List().Validate(Ab, u"ab")) << "the object itself does not count";
  EXPECT_TRUE(List().Validate(nullptr, u"AB"));
  EXPECT_TRUE(List().Validate(nullptr, u"5a"));
  // An empty code passes because no item has one; Validate does not require a code to be filled
  // in.
  EXPECT_TRUE(List().Validate(nullptr, u""));
  auto Empty = TVELStammobjektliste::Create(Storage.get(), false);
  EXPECT_TRUE(Empty->Validate(nullptr, u"ab"));
}

TEST_F(VELLookupTest, WebFindTriesCodeThenWebFormThenGUIDText) {
  TVELStammobjekt* Slash = List().GetItem(5);
  TVELStammobjekt* Umlaut = List().GetItem(4);
  struct TCase {
    UString Code;
    bool CaseSensitive;
    const TVELStammobjekt* Expected;
  };
  // Each case is settled by the first step that matches. "5a" is found by the ordinary search that
  // ignores blanks. "x%2Fy" matches no code as it stands but equals the web form of "x/y", and
  // "%C3%84" is the UTF-8 form of the umlaut. The case rule holds for the web form too, so "X%2FY"
  // fails when case counts.
  const TCase Cases[] = {
      {u"5 a", true, List().GetItem(2)},
      {u"5a", true, List().GetItem(2)},
      {u"AB", true, nullptr},
      {u"AB", false, List().GetItem(3)},
      {u"x%2Fy", true, Slash},
      {u"X%2FY", true, nullptr},
      {u"X%2fY", false, Slash},
      {u"%C3%84rger", true, Umlaut},
      // The GUID text folds A-Z whatever the case rule says.
      {GetStammobjektGUIDText(*Slash), true, Slash},
      {LowerCase(GetStammobjektGUIDText(*Slash)), true, Slash},
      {GUIDToString(Slash->ID()), false, nullptr}, // the braced form is no code
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(List().WebFind(Case.Code, Case.CaseSensitive), Case.Expected)
        << ToUtf8(Case.Code) << (Case.CaseSensitive ? " case-sensitive" : "");
  }
}

TEST_F(VELLookupTest, UniqueCodesSkipWhatContainsFinds) {
  // Numbers are tried from 1 upwards until one is free.
  EXPECT_EQ(List().GetUniqueKuerzel(), u"Neu1");
  // Takes Neu1 although it is spelled differently, since the check ignores blanks and case.
  AddMaster(u"neu 1");
  EXPECT_EQ(List().GetUniqueKuerzel(), u"Neu2");
  AddMaster(u"NEU2");
  // Leaves a gap at 3: NEU2 blocks 2, and the search stops at the first free number instead of
  // going past the highest.
  AddMaster(u"Neu4");
  EXPECT_EQ(List().GetUniqueKuerzel(), u"Neu3");
}

TEST_F(VELLookupTest, IdentifiersAndTypedAccess) {
  TVELStammobjekt* Second = List().GetItem(1);
  Second->SetQuorinID(77);
  Second->SetCustomID(u"ext");
  // Items 1 and 4 now share the number, and FindQuorinID must return the earlier one.
  List().GetItem(4)->SetQuorinID(77);
  EXPECT_EQ(List().FindQuorinID(77), Second);
  EXPECT_EQ(List().FindQuorinID(78), nullptr);
  EXPECT_EQ(List().FindCustomID(u"ext"), Second);
  EXPECT_EQ(List().FindCustomID(u"EXT"), nullptr);
  // The first item has no custom identifier, so the empty text equals it. Callers that mean "none"
  // have to test for empty text beforehand.
  EXPECT_EQ(List().FindCustomID(u""), List().GetItem(0)) << "an empty text finds the first";
  EXPECT_EQ(List().Find(Second->ID()), Second);
  EXPECT_EQ(List().Find(MasterID), nullptr);

  // An item of another class in a master list is refused by typed access.
  // (The objects are made first: lists of references must go before them.)
  auto Plain = TVELDataObject::Create(Storage.get());
  auto Foreign = TTesselDataObject::Create(Storage.get());
  auto Mixed = TVELStammobjektliste::Create(Storage.get(), false);
  // Adding is not checked against the list's type. The cast fails only on access, and Find by ID
  // is such an access too.
  Mixed->Add(Plain.get());
  EXPECT_THROW(Mixed->GetItem(0), EInvalidCast);
  EXPECT_THROW(Mixed->Find(Plain->ID()), EInvalidCast);
  auto Plans = TVELPlanobjektliste::Create(Storage.get(), false);
  // Second is a master object but not a plan object, so the narrower list refuses it although a
  // master list would return it.
  Plans->Add(Second);
  EXPECT_THROW(Plans->GetItem(0), EInvalidCast);
  auto Typed = TVELDataList::Create(Storage.get(), false);
  Typed->Add(Foreign.get());
  EXPECT_THROW(Typed->GetItem(0), EInvalidCast);
}

TEST_F(VELLookupTest, ClearAllRemovesOneClassAndItsSubclasses) {
  auto Plan = TTestPlanobjekt::Create(Storage.get());
  Plan->SetKuerzel(u"P");
  // Placed between Mathe and Ma, so the removal has to close a gap in the middle: index 1 must be
  // Ma again afterwards.
  List().Insert(1, Plan.release());
  Storage->ChangeLog().Activate();
  List().ClearAll(TVELPlanobjekt::StaticDataClass());
  EXPECT_EQ(List().Count(), 6);
  EXPECT_EQ(List().GetItem(1)->Kuerzel(), u"Ma");
  EXPECT_EQ(LogCount(), 1) << "the removal is journaled";
  // The base class of the items is given this time, so the remaining six go as well: subclasses
  // count as matches.
  List().ClearAll(TVELStammobjekt::StaticDataClass());
  EXPECT_TRUE(List().IsEmpty());
}

// --- Play-back
// -------------------------------------------------------------------------------------

class VELPlaybackTest : public VELDataObjectsTest {
protected:
  // The copy is taken before the log is activated. Both storages thus start with the same objects
  // under the same IDs, and the log holds only what the test itself changes afterwards.
  VELPlaybackTest() {
    A = AddMaster(u"A");
    B = AddMaster(u"B");
    Target = TTestModelStorage::Create();
    LoadBinary(*Target, SavedBinary(*Storage));
    Storage->ChangeLog().SetUserName(u"Anna");
    Storage->ChangeLog().Activate();
  }
  // Sends the log through a stream, as if it had travelled to another user, and plays it back on
  // Target. Anna recorded the changes and Bert applies them. A refused operation leaves as an
  // ETesselDataConflict.
  bool Replay() {
    TTesselDataChangeLog Travelled(u"Bert");
    TMemoryStream Stream;
    Storage->ChangeLog().SaveToStream(Stream);
    // Saving leaves the position at the end, so loading would find nothing without going back to
    // the start.
    Stream.SetPosition(0);
    Travelled.LoadFromStream(Stream);
    return Travelled.Playback(*Target, u"Bert");
  }
  std::string TargetCodes() const {
    std::string Result;
    for (TTesselDataObject* Item : *Target->Masters) {
      // The static_cast relies on the master list holding only TVELStammobjekt items, as it does
      // in these tests.
      Result += ToUtf8(static_cast<TVELStammobjekt*>(Item)->Kuerzel()) + ",";
    }
    return Result;
  }

  // Both belong to Storage, not to Target. Target holds its own copies, and changes to A and B
  // reach it only through Replay.
  TTestMaster* A = nullptr;
  TTestMaster* B = nullptr;
  TTesselDataPtr<TTestModelStorage> Target;
};

TEST_F(VELPlaybackTest, AReplayedDuplicateCodeIsRefused) {
  // The source storage accepts the duplicate without complaint; the code is checked when the
  // change is played back.
  B->SetKuerzel(u"A");
  // Caught by hand because EXPECT_THROW would not give access to the conflict type and the
  // message.
  try {
    Replay();
    ADD_FAILURE() << "the duplicate code was accepted";
  } catch (const ETesselDataConflict& E) {
    EXPECT_EQ(E.ConflictType(), TTesselDataConflictType::ctSemanticConflict);
    EXPECT_EQ(ToUtf8(E.Message()), "Das K\u00FCrzel \"A\" ist bereits vorhanden.");
  }
  EXPECT_EQ(TargetCodes(), "A,B,") << "the play-back was rolled back";
}

TEST_F(VELPlaybackTest, AReplayedInsertionWithATakenCodeIsRefused) {
  // The ID is new and only the code collides, so this covers the check on insertion, where the
  // test before covers the one on a changed code.
  AddMaster(u"B");
  EXPECT_THROW(Replay(), ETesselDataConflict);
  EXPECT_EQ(TargetCodes(), "A,B,");
}

TEST_F(VELPlaybackTest, CodesThatDifferOnlyByBlanksOrCaseAndOtherListsPass) {
  B->SetKuerzel(u"a");
  // With A, "a" and "A " side by side, play-back must compare as exactly as Validate does. The
  // tolerant comparison of Contains would refuse both changes.
  AddMaster(u"A ");
  // The same code in a list of references, and in another owning list, is no conflict.
  auto Other = TTestMaster::Create(Storage.get());
  Other->SetKuerzel(u"A");
  Storage->Items->Add(Other.release());
  EXPECT_TRUE(Replay());
  EXPECT_EQ(TargetCodes(), "A,a,A ,");
}

// --- ZIP archives
// ----------------------------------------------------------------------------------

class VELZipTest : public VELDataObjectsTest {
protected:
  // The random part of the name keeps test runs that overlap from sharing a folder.
  VELZipTest() {
    std::random_device Random;
    Folder = std::filesystem::temp_directory_path() /
             ("velora-zip-" + std::to_string(Random()) + std::to_string(Random()));
    std::filesystem::create_directories(Folder);
  }
  ~VELZipTest() override {
    // With an error code, remove_all reports a failed clean-up there instead of throwing, which in
    // a destructor would end the program.
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }
  UString PathOf(const std::string& AName) const { return FromUtf8((Folder / AName).string()); }
  // An archive with the given entries, stored without compression.
  void MakeArchive(const std::string& AName,
                   const std::vector<std::pair<std::string, std::string>>& AEntries) {
    int Error = 0;
    zip_t* Archive = zip_open((Folder / AName).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Error);
    ASSERT_NE(Archive, nullptr);
    for (const auto& [Name, Content] : AEntries) {
      // The last argument 0 leaves the buffer with the caller. libzip reads it only in zip_close,
      // so AEntries has to stay alive until then, which it does as a parameter of this function.
      zip_source_t* Source = zip_source_buffer(Archive, Content.data(), Content.size(), 0);
      ASSERT_GE(zip_file_add(Archive, Name.c_str(), Source, 0), 0);
    }
    if (AEntries.empty()) {
      // libzip writes no file for an archive without entries: the bare
      // end-of-central-directory record is one.
      zip_discard(Archive);
      // The signature of 4 bytes and 18 zero bytes make up the 22 bytes of the smallest valid
      // archive.
      std::ofstream(Folder / AName, std::ios::binary)
          << std::string("PK\x05\x06", 4) << std::string(18, '\0');
      // zip_discard has already freed the handle, so zip_close below must not be reached.
      return;
    }
    // The file is written here, not by zip_file_add, so the archive cannot be loaded before this
    // succeeds.
    ASSERT_EQ(zip_close(Archive), 0);
  }

  std::filesystem::path Folder;
};

TEST_F(VELZipTest, SaveAndLoadKeepTheDocumentInOneEntryNamedAfterTheArchive) {
  AddMaster(u"A")->SetBezeichnung(u"Erster");
  AddMaster(u"B");
  const UString Path = PathOf("plan.velz");
  Storage->SaveToZipFile(Path);

  int Error = 0;
  zip_t* Archive = zip_open(ToUtf8(Path).c_str(), ZIP_RDONLY, &Error);
  ASSERT_NE(Archive, nullptr);
  EXPECT_EQ(zip_get_num_entries(Archive, 0), 1);
  // The entry takes the archive's file name without folder and extension: "plan.velz" gives
  // "plan".
  EXPECT_STREQ(zip_get_name(Archive, 0, 0), "plan");
  zip_stat_t Stat;
  ASSERT_EQ(zip_stat_index(Archive, 0, 0, &Stat), 0);
  EXPECT_EQ(Stat.comp_method, ZIP_CM_DEFLATE);
  // This is the size before compression, so it has to equal the length of the XML text.
  EXPECT_EQ(Stat.size, SavedXML(*Storage).size());
  // Closes the archive without writing, which is enough after reading.
  zip_discard(Archive);

  auto Copy = TTestModelStorage::Create();
  Copy->LoadFromZipFile(Path);
  ASSERT_EQ(Copy->Masters->Count(), 2);
  EXPECT_EQ(Copy->Masters->GetItem(0)->Bezeichnung(), u"Erster");
  // Saving again replaces the archive.
  Storage->Masters->Delete(1);
  Storage->SaveToZipFile(Path);
  Copy->LoadFromZipFile(Path);
  EXPECT_EQ(Copy->Masters->Count(), 1);
}

TEST_F(VELZipTest, NothingToLoadLeavesTheStorageAsItWas) {
  AddMaster(u"Kept");
  MakeArchive("empty.zip", {});
  // An empty name, a missing file, an archive without entries and a folder all count as nothing to
  // load: no exception, and the object added above stays.
  for (const UString& Name :
       {UString(), PathOf("missing.zip"), PathOf("empty.zip"), FromUtf8(Folder.string())}) {
    Storage->LoadFromZipFile(Name);
    ASSERT_EQ(Storage->Masters->Count(), 1) << ToUtf8(Name);
  }
}

TEST_F(VELZipTest, OnlyTheFirstEntryIsRead) {
  auto Other = TTestModelStorage::Create();
  auto Master = TTestMaster::Create(Other.get());
  Master->SetKuerzel(u"First");
  Other->Masters->Add(Master.release());
  // The second entry would raise a parse error if it were read, so a load without an exception
  // proves that it is skipped.
  MakeArchive("two.zip", {{"a", SavedXML(*Other)}, {"b", "not XML at all"}});
  Storage->LoadFromZipFile(PathOf("two.zip"));
  ASSERT_EQ(Storage->Masters->Count(), 1);
  EXPECT_EQ(Storage->Masters->GetItem(0)->Kuerzel(), u"First");
}

TEST_F(VELZipTest, BadArchivesAndEntriesRaise) {
  // The failures are ordered by depth: here the archive is sound but its text is no XML, next the
  // XML is sound but names an unknown class, and last the archive itself cannot be opened or
  // created.
  MakeArchive("text.zip", {{"a", "not XML at all"}});
  EXPECT_THROW(Storage->LoadFromZipFile(PathOf("text.zip")), ETesselXMLParseError);
  MakeArchive("wrong.zip", {{"a", Document("  <Masters>\n    <Items>\n      <Item Class=\"Nope\" "
                                           "ID=\"{7E000000-0000-0000-0000-0000000000AB}\" />\n"
                                           "    </Items>\n  </Masters>\n")}});
  EXPECT_THROW(Storage->LoadFromZipFile(PathOf("wrong.zip")), ETesselDataObjectReaderError);
  // Starts like a ZIP entry but has no directory at its end, so opening it must raise an error and
  // not pass as an archive with nothing to load.
  std::ofstream(Folder / "broken.zip", std::ios::binary) << "PK\x03\x04 this is no archive";
  EXPECT_THROW(Storage->LoadFromZipFile(PathOf("broken.zip")), EVELZipError);
  EXPECT_THROW(Storage->SaveToZipFile(PathOf("no/such/folder/plan.zip")), EVELZipError);
}

TEST_F(VELZipTest, AnEntryLargerThanTheCapIsRefusedBeforeTheStorageChanges) {
  AddMaster(u"Kept");
  const std::string Text = SavedXML(*Storage);
  MakeArchive("plan.zip", {{"plan", Text}});
  // One byte less than the entry needs, the closest value that must still be refused.
  Storage->SetMaxZipEntrySize(static_cast<std::int64_t>(Text.size()) - 1);
  try {
    Storage->LoadFromZipFile(PathOf("plan.zip"));
    ADD_FAILURE() << "the cap did not hold";
  } catch (const EVELZipError& E) {
    // The message names the entry, the archive's path and the cap in bytes, not the size of the
    // entry.
    EXPECT_EQ(ToUtf8(E.Message()), "Der Eintrag \"plan\" des ZIP-Archivs \"" +
                                       ToUtf8(PathOf("plan.zip")) +
                                       "\" ist gr\u00F6\u00DFer als die erlaubten " +
                                       std::to_string(Text.size() - 1) + " Bytes.");
  }
  EXPECT_EQ(Storage->Masters->Count(), 1);
  EXPECT_EQ(Storage->MaxZipEntrySize(), static_cast<std::int64_t>(Text.size()) - 1);
  // A cap equal to the entry's size lets it through, so the limit is inclusive.
  Storage->SetMaxZipEntrySize(static_cast<std::int64_t>(Text.size()));
  Storage->LoadFromZipFile(PathOf("plan.zip"));
  EXPECT_EQ(Storage->Masters->Count(), 1);
  // The default cap is 1 GiB, 1073741824 bytes, and is not affected by the value set on one
  // storage.
  EXPECT_EQ(TVELDataStorage::DefaultMaxZipEntrySize, std::int64_t{1} << 30);
}

// --- GUID texts
// ----------------------------------------------------------------------------------------

TEST_F(VELDataObjectsTest, TheThreeGUIDTextsOfAMasterObject) {
  // IDAsString keeps the braces, while the other two texts leave them out. WebFind compares with
  // the form without braces.
  TTestMaster* Master = AddMaster(u"G", MasterID);
  EXPECT_EQ(Master->IDAsString(), u"{7E000000-0000-0000-0000-0000000000AB}");
  EXPECT_EQ(GUIDToText(Master->ID()), u"7E000000-0000-0000-0000-0000000000AB");
  EXPECT_EQ(GetStammobjektGUIDText(*Master), u"7E000000-0000-0000-0000-0000000000AB");
}

} // namespace
} // namespace velora::modeltest
