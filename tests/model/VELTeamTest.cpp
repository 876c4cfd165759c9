/*
 * Checks how teams and buildings are saved, loaded, changed, copied and shown, and what their
 * typed lists accept. The fixture holds one storage. Add puts objects into its Masters list and
 * hands back plain pointers, through which the tests set values before they save or compare. The
 * tests of the stored form compare with exact text or bytes, so stamps are cleared after the last
 * setter and before saving. The round trip loads the saved form into a second storage and saves it
 * again, which shows values lost in either direction.
 */
#include "MasterDataTestSupport.h"

#include "model/VELGebaeude.h"
#include "model/VELTeam.h"

#include <functional>

namespace velora::modeltest {
namespace {

// Fixed GUIDs, because the golden XML below spells them out; generated ones would change the
// expected text on each run.
const TGUID TeamID = StringToGUID(u"{7D000000-0000-0000-0000-000000000001}");
const TGUID PlainID = StringToGUID(u"{7D000000-0000-0000-0000-000000000002}");
const TGUID BuildingID = StringToGUID(u"{7D000000-0000-0000-0000-000000000003}");

class VELTeamTest : public ModelTest {
protected:
  VELTeamTest() { Storage = TTestModelStorage::Create(); }

  // The plain pointer is taken before release(), which gives the object up to Masters. Callers
  // must not free the result or use it after Storage is gone.
  template <class T> T* Add(UStringView ACode, const TGUID& AnID) {
    TTesselDataPtr<T> Object = T::Create(Storage.get(), AnID);
    Object->SetKuerzel(ACode);
    T* Result = Object.get();
    Storage->Masters->Add(Object.release());
    return Result;
  }

  // FileVersion serves as a change counter: a test reads it before and after a call and compares
  // the difference.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- Stored form --------------------------------------------------------------------------------

TEST_F(VELTeamTest, GoldenXMLOfTeamsAndBuildings) {
  Add<TVELTeam>(u"T1", TeamID)->SetEmail(u"t1@schule.de");
  Add<TVELTeam>(u"T2", PlainID);
  TVELGebaeude* Building = Add<TVELGebaeude>(u"H", BuildingID);
  Building->SetWegzeit(10);
  Building->SetCampus(u"Nord");
  Storage->ClearStamps();
  // T2 has no e-mail, and its item has no Email element, while the empty CID is still written.
  // Items appear in the order in which they were added.
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Masters>
    <Items>
      <Item Class="Group" ID="{7D000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>T1</Code>
        <Email>t1@schule.de</Email>
      </Item>
      <Item Class="Group" ID="{7D000000-0000-0000-0000-000000000002}">
        <CID />
        <Code>T2</Code>
      </Item>
      <Item Class="Building" ID="{7D000000-0000-0000-0000-000000000003}">
        <CID />
        <Code>H</Code>
        <RouteTime>10</RouteTime>
        <Campus>Nord</Campus>
      </Item>
    </Items>
  </Masters>
)"));
}

TEST_F(VELTeamTest, GoldenBinaryOfATeamAndABuilding) {
  TVELTeam* Team = Add<TVELTeam>(u"T", TeamID);
  Team->SetEmail(u"e");
  TVELGebaeude* Building = Add<TVELGebaeude>(u"H", BuildingID);
  Storage->ClearStamps();
  // The e-mail "e" is stored as its length, 1, in four bytes with the low byte first, then 65 00
  // for the one character in two bytes.
  EXPECT_EQ(ToHex(WrittenBinary(*Team, Storage.get())),
            ToHex(hex(MasterHead(u"T") + "01 00 00 00 65 00"))); // Email "e"
  // Unlike the XML, the binary form has no way to leave a default out: the route time 0 and the
  // empty campus take four zero bytes each.
  EXPECT_EQ(ToHex(WrittenBinary(*Building, Storage.get())),
            ToHex(hex(MasterHead(u"H") + "00 00 00 00"     // RouteTime 0
                                         "00 00 00 00"))); // Campus ""
}

TEST_F(VELTeamTest, BothFormsRoundTrip) {
  TVELTeam* Team = Add<TVELTeam>(u"T1", TeamID);
  Team->SetEmail(u"t@x.de");
  Team->SetBezeichnung(u"Team 1");
  TVELGebaeude* Building = Add<TVELGebaeude>(u"H", BuildingID);
  // A negative number and, below, a letter outside ASCII, so that a lost sign or a wrong text
  // encoding shows up in either form.
  Building->SetWegzeit(-5);
  Building->SetCampus(u"S\u00FCd");
  Storage->ClearStamps();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    ASSERT_EQ(Copy->Masters->Count(), 2);
    // The cast also checks the class that the reader created: an item of another class gives null
    // and stops the test before its values are read.
    const auto* ReadTeam = dynamic_cast<const TVELTeam*>(Copy->Masters->GetItem(0));
    ASSERT_NE(ReadTeam, nullptr);
    EXPECT_EQ(ReadTeam->Email(), u"t@x.de");
    EXPECT_EQ(ReadTeam->Bezeichnung(), u"Team 1");
    const auto* ReadBuilding = dynamic_cast<const TVELGebaeude*>(Copy->Masters->GetItem(1));
    ASSERT_NE(ReadBuilding, nullptr);
    EXPECT_EQ(ReadBuilding->Wegzeit(), -5);
    EXPECT_EQ(ReadBuilding->Campus(), u"S\u00FCd");
    // XML and Binary were saved from a storage with cleared stamps, so the copy needs the same
    // treatment before the two can be equal.
    Copy->ClearStamps();
    EXPECT_EQ(SavedXML(*Copy), XML);
    if (!FromXML) { // the XML form does not carry the GUIDs of lists
      EXPECT_EQ(SavedBinary(*Copy), Binary);
    }
  }
}

TEST_F(VELTeamTest, MissingElementsReadAsDefaults) {
  TVELTeam* Team = Add<TVELTeam>(u"T", TeamID);
  Team->SetEmail(u"old");
  // The object already has an e-mail when it is read, so the test tells a reader that resets
  // absent values from one that merely skips them.
  ReadPropertiesFromXML(*Team, Storage.get(), "  <Code>N</Code>\n");
  EXPECT_EQ(Team->Kuerzel(), u"N");
  EXPECT_EQ(Team->Email(), u"") << "a missing e-mail is empty, not the old value";
  TVELGebaeude* Building = Add<TVELGebaeude>(u"H", BuildingID);
  Building->SetWegzeit(3);
  Building->SetCampus(u"c");
  ReadPropertiesFromXML(*Building, Storage.get(), "  <Code>H</Code>\n");
  EXPECT_EQ(Building->Wegzeit(), 0);
  EXPECT_EQ(Building->Campus(), u"");
  // The code is the master object's and required.
  EXPECT_THROW(ReadPropertiesFromXML(*Building, Storage.get(), "  <RouteTime>1</RouteTime>\n"),
               ETesselDataObjectReaderError);
}

TEST_F(VELTeamTest, TheClassesAreRegisteredUnderTheirPublicNames) {
  // Compares addresses: the registry must return the class object itself, under the name that the
  // Class attribute has in the golden XML.
  EXPECT_EQ(DataClassRegistry().GetClass(u"Group"), &TVELTeam::StaticDataClass());
  EXPECT_EQ(DataClassRegistry().GetClass(u"Building"), &TVELGebaeude::StaticDataClass());
}

// --- Setters, Assign ----------------------------------------------------------------------------

TEST_F(VELTeamTest, SettersRecordAChangeOnlyWhenTheValueDiffers) {
  TVELTeam* Team = Add<TVELTeam>(u"T", TeamID);
  TVELGebaeude* Building = Add<TVELGebaeude>(u"H", BuildingID);
  struct TCase {
    const char* Name;
    std::function<void()> Same, Different;
  };
  // The cases share both objects and depend on their order. "Email" leaves "E" behind, which is
  // the unchanged value for "Email case"; going from "E" to "e" then counts as a change, so the
  // comparison respects case.
  const std::vector<TCase> Cases = {
      {"Email", [&] { Team->SetEmail(u""); },
       [&] {
         Team->SetEmail(u"E");
       }},
      {"Email case", [&] { Team->SetEmail(u"E"); },
       [&] {
         Team->SetEmail(u"e");
       }},
      {"Wegzeit", [&] { Building->SetWegzeit(0); },
       [&] {
         Building->SetWegzeit(7);
       }},
      {"Campus", [&] { Building->SetCampus(u""); },
       [&] {
         Building->SetCampus(u"C");
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::int64_t Before = Changes();
    Case.Same();
    EXPECT_EQ(Changes(), Before);
    // Exactly one step is expected; a setter that recorded its change twice would fail here too.
    Case.Different();
    EXPECT_EQ(Changes(), Before + 1);
  }
}

TEST_F(VELTeamTest, AssignCopiesTheMasterPartAndTheOwnValues) {
  TVELTeam* Source = Add<TVELTeam>(u"T", TeamID);
  Source->SetBezeichnung(u"Name");
  Source->SetQuorinID(4);
  Source->SetTavroID(u"tv");
  Source->SetCustomID(u"cid");
  Source->SetEmail(u"mail");
  // This target is held by the local pointer and not added to Masters, so Assign is tested on an
  // object outside the lists.
  auto Team = TVELTeam::Create(Storage.get());
  Team->Assign(Source);
  EXPECT_EQ(Team->Kuerzel(), u"T");
  EXPECT_EQ(Team->Bezeichnung(), u"Name");
  EXPECT_EQ(Team->QuorinID(), 4);
  EXPECT_EQ(Team->TavroID(), u"tv");
  EXPECT_EQ(Team->CustomID(), u"cid");
  EXPECT_EQ(Team->Email(), u"mail");

  TVELGebaeude* Building = Add<TVELGebaeude>(u"H", BuildingID);
  Building->SetWegzeit(12);
  Building->SetCampus(u"West");
  auto Copy = TVELGebaeude::Create(Storage.get());
  Copy->Assign(Building);
  EXPECT_EQ(Copy->Kuerzel(), u"H");
  EXPECT_EQ(Copy->Wegzeit(), 12);
  EXPECT_EQ(Copy->Campus(), u"West");

  // An object of another class is ignored, master part included.
  Team->Assign(Building);
  EXPECT_EQ(Team->Kuerzel(), u"T");
  // The reverse direction: the building keeps "H" and does not take "T" from the team.
  Copy->Assign(Source);
  EXPECT_EQ(Copy->Kuerzel(), u"H");
  // TTestMaster has a code as well, but sharing the master part is not enough for Assign to copy
  // it.
  auto Master = TTestMaster::Create(Storage.get());
  Master->SetKuerzel(u"M");
  Team->Assign(Master.get());
  EXPECT_EQ(Team->Kuerzel(), u"T");
}

// --- Display names, typed lists -----------------------------------------------------------------

TEST_F(VELTeamTest, DisplayNames) {
  TVELTeam* Team = Add<TVELTeam>(u"T 1", TeamID);
  TVELGebaeude* Building = Add<TVELGebaeude>(u"Haus", BuildingID);
  auto Teams = TVELTeamsliste::Create(Storage.get(), false);
  auto Buildings = TVELGebaeudeliste::Create(Storage.get(), false);
  EXPECT_EQ(ToUtf8(Team->DisplayName()), "Team \"T 1\"");
  EXPECT_EQ(ToUtf8(Building->DisplayName()), "Geb\u00E4ude \"Haus\"");
  EXPECT_EQ(ToUtf8(Team->DisplayClassName()), "Team");
  EXPECT_EQ(ToUtf8(Building->DisplayClassName()), "Geb\u00E4ude");
  EXPECT_EQ(ToUtf8(Teams->ListDisplayName()), "Teamliste");
  EXPECT_EQ(ToUtf8(Buildings->ListDisplayName()), "Geb\u00E4udeliste");
}

TEST_F(VELTeamTest, TypedListsRefuseItemsOfAnotherClass) {
  TVELTeam* Team = Add<TVELTeam>(u"T", TeamID);
  TVELGebaeude* Building = Add<TVELGebaeude>(u"H", BuildingID);
  auto Teams = TVELTeamsliste::Create(Storage.get(), false);
  auto Buildings = TVELGebaeudeliste::Create(Storage.get(), false);
  Teams->Add(Team);
  // Add accepts the building without complaint. The class is checked when the item is fetched, so
  // the error appears at GetItem(1) and not here.
  Teams->Add(Building);
  Buildings->Add(Building);
  Buildings->Add(Team);
  EXPECT_EQ(Teams->GetItem(0), Team);
  EXPECT_THROW(Teams->GetItem(1), EInvalidCast);
  EXPECT_EQ(Buildings->GetItem(0), Building);
  EXPECT_THROW(Buildings->GetItem(1), EInvalidCast);
  // The master-list look-ups work on them.
  EXPECT_EQ(Teams->Find(u"t", false, false, nullptr), Team);
  EXPECT_EQ(&Teams->ItemDataClass(), &TVELTeam::StaticDataClass());
  EXPECT_EQ(&Buildings->ItemDataClass(), &TVELGebaeude::StaticDataClass());
}

} // namespace
} // namespace velora::modeltest
