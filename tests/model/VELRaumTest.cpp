/*
 * Checks what a TVELRaum holds, how it is written and read in XML and binary form, how older
 * releases of both forms are understood, and how TVELRaumliste finds a room by user name. Rooms go
 * into the storage's Masters and the objects they name into its Items, so that references in a
 * stored form can be resolved there. The golden tests compare text and bytes literally; they need
 * fixed GUIDs and stamps cleared just before writing. For the binary form the GUIDs of the room's
 * own lists have to be fixed as well.
 */
#include "MasterDataTestSupport.h"

#include "model/VELGebaeude.h"
#include "model/VELLehrer.h"
#include "model/VELRaum.h"
#include "model/VELRessourcenvorgabe.h"
#include "model/VELSchluessel.h"
#include "model/VELTeam.h"

#include <functional>

namespace velora::modeltest {
namespace {

// The stored forms are compared literally, so these GUIDs have to agree with the ones written out
// in FullRoomBody and in the XML of the tests below.
const TGUID RoomID = StringToGUID(u"{7D000000-0000-0000-0000-000000000001}");
const TGUID OtherRoomID = StringToGUID(u"{7D000000-0000-0000-0000-000000000002}");
const TGUID TeamID = StringToGUID(u"{7D000000-0000-0000-0000-000000000003}");
const TGUID BuildingID = StringToGUID(u"{7D000000-0000-0000-0000-000000000004}");
const TGUID TeacherID = StringToGUID(u"{7D000000-0000-0000-0000-000000000005}");
const TGUID RoomTypeID = StringToGUID(u"{7D000000-0000-0000-0000-000000000006}");
const TGUID EquipmentID = StringToGUID(u"{7D000000-0000-0000-0000-000000000007}");
const TGUID SecondTeamID = StringToGUID(u"{7D000000-0000-0000-0000-000000000008}");
// The room's own lists, in the order of the form.
const TGUID AbsencesID = StringToGUID(u"{7D000000-0000-0000-0000-0000000000A1}");
const TGUID EventsID = StringToGUID(u"{7D000000-0000-0000-0000-0000000000A2}");
const TGUID PreferencesID = StringToGUID(u"{7D000000-0000-0000-0000-0000000000A3}");
const TGUID EquipmentsID = StringToGUID(u"{7D000000-0000-0000-0000-0000000000A4}");
const TGUID GroupsID = StringToGUID(u"{7D000000-0000-0000-0000-0000000000A5}");

// Fixture with one storage per test. Its helpers return raw pointers to objects handed over to the
// storage's lists, so the pointers are good as long as that storage lives.
class VELRaumTest : public ModelTest {
protected:
  VELRaumTest() { Storage = TTestModelStorage::Create(); }

  // Creates an object with a fixed GUID and code and hands it to the storage's Items. The order of
  // calls matters, since tests read Items by index and the XML lists them in that order.
  template <class T> T* AddItem(const TGUID& AnID, UStringView ACode) {
    TTesselDataPtr<T> Item = T::Create(Storage.get(), AnID);
    Item->SetKuerzel(ACode);
    T* Result = Item.get();
    Storage->Items->Add(Item.release());
    return Result;
  }

  // A default TGUID means that no ID was asked for, and Create is then called without one. The
  // golden tests have to pass an ID, as it appears in their expected text. Rooms go to Masters,
  // not Items.
  TVELRaum* AddRoom(UStringView ACode, const TGUID& AnID = TGUID()) {
    TTesselDataPtr<TVELRaum> Room =
        AnID == TGUID() ? TVELRaum::Create(Storage.get()) : TVELRaum::Create(Storage.get(), AnID);
    Room->SetKuerzel(ACode);
    TVELRaum* Result = Room.get();
    Storage->Masters->Add(Room.release());
    return Result;
  }

  // Gives the room's own lists fixed GUIDs, for the binary form.
  static void FixListIDs(TVELRaum& ARoom) {
    ARoom.Fehlzeiten().AssignID(AbsencesID);
    ARoom.Veranstaltungen().AssignID(EventsID);
    ARoom.Zeitpraeferenzen().AssignID(PreferencesID);
    ARoom.Ausstattungen().AssignID(EquipmentsID);
    ARoom.Teams().AssignID(GroupsID);
  }

  // The stamps of the storage, its items, and every room's lists and items.
  void ClearStamps() {
    // The lists inside a room have stamps of their own, so the loop below visits them as well.
    Storage->ClearStamps();
    for (TTesselDataObject* Item : *Storage->Masters) {
      auto* Room = dynamic_cast<TVELRaum*>(Item);
      if (Room == nullptr) {
        continue;
      }
      for (TTesselDataList* List : {static_cast<TTesselDataList*>(&Room->Fehlzeiten()),
                                    static_cast<TTesselDataList*>(&Room->Veranstaltungen()),
                                    static_cast<TTesselDataList*>(&Room->Zeitpraeferenzen()),
                                    static_cast<TTesselDataList*>(&Room->Ausstattungen()),
                                    static_cast<TTesselDataList*>(&Room->Teams())}) {
        TTestModelStorage::ClearStamps(*List);
        // Teams() just refers to teams kept in Items, which the storage's own ClearStamps covers;
        // owned items such as the equipment have to be cleared here.
        if (List->ItemOwner()) {
          for (TTesselDataObject* Owned : *List) {
            TTestModelStorage::ClearStamps(*Owned);
          }
        }
      }
    }
  }

  // A room with every value off its default, and what it names.
  TVELRaum* AddFullRoom() {
    // These four land in Items at 0 to 3, which is the order in FullRoomBody and the indexes
    // BothFormsRoundTrip uses.
    TVELTeam* Team = AddItem<TVELTeam>(TeamID, u"T");
    TVELGebaeude* Building = AddItem<TVELGebaeude>(BuildingID, u"H");
    TVELLehrer* Teacher = AddItem<TVELLehrer>(TeacherID, u"L");
    TVELRaumtyp* RoomType = AddItem<TVELRaumtyp>(RoomTypeID, u"Lab");
    // Other is added first, so R2 is Masters item 0 and the full room is item 1.
    TVELRaum* Other = AddRoom(u"R2", OtherRoomID);
    TVELRaum* Room = AddRoom(u"R1", RoomID);
    Room->SetBarcode(u"4711");
    Room->SetEbene(u"EG");
    Room->Teams().Add(Team);
    Room->SetGebaeude(Building);
    Room->SetKapazitaet(30);
    Room->SetLehrer(Teacher);
    Room->SetRaumtyp(RoomType);
    Room->SetAlternative(Other);
    Room->SetGewichtung(-2);
    Room->SetZwingend(true);
    Room->SetUserName(u"raum1");
    auto Equipment = TVELAusstattung::Create(Storage.get(), EquipmentID);
    Equipment->SetAnzahl(2);
    Room->Ausstattungen().Add(Equipment.release());
    // Must stay the last step, so that stamps left by the setters and Add calls before it do not
    // get into the golden texts.
    ClearStamps();
    return Room;
  }

  // FileVersion serves as the change counter: a recorded change raises it by one, as the setter
  // test expects.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- New room, stored form ----------------------------------------------------------------------

TEST_F(VELRaumTest, ANewRoomStartsEmpty) {
  TVELRaum* Room = AddRoom(u"R");
  EXPECT_EQ(Room->Barcode(), u"");
  EXPECT_EQ(Room->Ebene(), u"");
  EXPECT_EQ(Room->UserName(), u"");
  EXPECT_EQ(Room->Gebaeude(), nullptr);
  EXPECT_EQ(Room->Lehrer(), nullptr);
  EXPECT_EQ(Room->Raumtyp(), nullptr);
  EXPECT_EQ(Room->Alternative(), nullptr);
  EXPECT_EQ(Room->Kapazitaet(), 0);
  EXPECT_EQ(Room->Gewichtung(), 0);
  EXPECT_FALSE(Room->Zwingend());
  EXPECT_TRUE(Room->Teams().IsEmpty());
  // Teams are shared with the storage, while equipment is the room's own. The same difference
  // shows in the stored forms, as reference or whole item, and in Assign, which copies owned items
  // and shares the others.
  EXPECT_FALSE(Room->Teams().ItemOwner());
  EXPECT_EQ(Room->Teams().Owner(), Room);
  EXPECT_TRUE(Room->Ausstattungen().IsEmpty());
  EXPECT_TRUE(Room->Ausstattungen().ItemOwner());
  EXPECT_EQ(Room->Ausstattungen().Owner(), Room);
}

TEST_F(VELRaumTest, GoldenXMLOfANewRoomCarriesBarcodeAndLevel) {
  AddRoom(u"R1", RoomID);
  ClearStamps();
  // Barcode and Level are written even when empty. The other values at their defaults, such as
  // capacity, weight and the references, are left out.
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Masters>
    <Items>
      <Item Class="Room" ID="{7D000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>R1</Code>
        <Barcode />
        <Level />
      </Item>
    </Items>
  </Masters>
)"));
}

// Must match AddFullRoom value by value, in the order in which the room writes them. Owned
// equipment stands there as a whole item with its count; the group, building, teacher, room type
// and alternative room are references of class and GUID to objects written out elsewhere in the
// document.
const char* const FullRoomBody = R"(  <Items>
    <Items>
      <Item Class="Group" ID="{7D000000-0000-0000-0000-000000000003}">
        <CID />
        <Code>T</Code>
      </Item>
      <Item Class="Building" ID="{7D000000-0000-0000-0000-000000000004}">
        <CID />
        <Code>H</Code>
      </Item>
      <Item Class="Teacher" ID="{7D000000-0000-0000-0000-000000000005}">
        <CID />
        <Code>L</Code>
        <Gender>0</Gender>
      </Item>
      <Item Class="RoomType" ID="{7D000000-0000-0000-0000-000000000006}">
        <CID />
        <Code>Lab</Code>
      </Item>
    </Items>
  </Items>
  <Masters>
    <Items>
      <Item Class="Room" ID="{7D000000-0000-0000-0000-000000000002}">
        <CID />
        <Code>R2</Code>
        <Barcode />
        <Level />
      </Item>
      <Item Class="Room" ID="{7D000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>R1</Code>
        <equipments>
          <Items>
            <Item Class="equipment" ID="{7D000000-0000-0000-0000-000000000007}">
              <CID />
              <Count>2</Count>
            </Item>
          </Items>
        </equipments>
        <Barcode>4711</Barcode>
        <Level>EG</Level>
        <Groups>
          <Items>
            <Item Class="Group" ID="{7D000000-0000-0000-0000-000000000003}" />
          </Items>
        </Groups>
        <Building Class="Building" ID="{7D000000-0000-0000-0000-000000000004}" />
        <Capacity>30</Capacity>
        <Teacher Class="Teacher" ID="{7D000000-0000-0000-0000-000000000005}" />
        <RoomType Class="RoomType" ID="{7D000000-0000-0000-0000-000000000006}" />
        <Alternative Class="Room" ID="{7D000000-0000-0000-0000-000000000002}" />
        <Weight>-2</Weight>
        <NoAlternative>1</NoAlternative>
        <Username>raum1</Username>
      </Item>
    </Items>
  </Masters>
)";

TEST_F(VELRaumTest, GoldenXMLOfARoomWithEverything) {
  AddFullRoom();
  EXPECT_EQ(SavedXML(*Storage), Document(FullRoomBody));
}

// The rows of TVELPlanobjekt at their defaults, with the room's list GUIDs.
std::string PlanobjektPart() {
  // The binary form has no element names, so the order of these pieces is the format. The lists
  // are empty and give a head with count 0. Two tests use this part: the golden one and the one
  // for old layouts.
  return ListHead(AbsencesID, 0) + LongHex(VELNoColor) + ListHead(EventsID, 0) +
         StringHex(u"") +                          // Comments
         "00 00 00 00 00 00 00 00 " +              // SubstitutionChange
         "00 00 00 00 " +                          // NoStatistic .. NotAvailable
         ListHead(PreferencesID, 0) + NilRefHex(); // TimePreferences, TimeFrame
}

TEST_F(VELRaumTest, GoldenBinaryOfARoom) {
  TVELRaum* Room = AddFullRoom();
  // The expected bytes contain the fixed list GUIDs, so they have to be assigned first;
  // ClearStamps follows as the last step before writing.
  FixListIDs(*Room);
  ClearStamps();
  // Built in writing order: head and base part, equipment, then the room's own values. The
  // equipment list holds a whole item, the group list just class name and GUID. The weight -2 is
  // given as its 32-bit pattern FFFFFFFE, since the cast makes it unsigned.
  const std::string Expected =
      MasterHead(u"R1") + PlanobjektPart() + ListHead(EquipmentsID, 1) + "01 " +
      StringHex(u"equipment") + GuidHex(EquipmentID) + // equipments: one whole item
      std::string(ModelObjectHead) + "02 " + NilRefHex() + NilRefHex() +
      StringHex(u"") +                                   // its Count, category, resource, comment
      StringHex(u"4711") +                               // Barcode
      StringHex(u"EG") +                                 // Level
      ListHead(GroupsID, 1) + RefHex(u"Group", TeamID) + // Groups
      RefHex(u"Building", BuildingID) + LongHex(30) +    // Building, Capacity
      RefHex(u"Teacher", TeacherID) + RefHex(u"RoomType", RoomTypeID) +
      RefHex(u"Room", OtherRoomID) + LongHex(static_cast<std::uint32_t>(-2)) + // Weight
      "01 " +                                                                  // NoAlternative
      StringHex(u"raum1");
  EXPECT_EQ(ToHex(WrittenBinary(*Room, Storage.get())), ToHex(hex(Expected)));
}

TEST_F(VELRaumTest, BothFormsRoundTrip) {
  AddFullRoom();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  // Each pass loads into a fresh storage, checks the values one by one and then saves the copy
  // again; equal output also covers what the single checks leave out.
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    ASSERT_EQ(Copy->Masters->Count(), 2);
    auto* Room = dynamic_cast<TVELRaum*>(Copy->Masters->GetItem(1));
    ASSERT_NE(Room, nullptr);
    EXPECT_EQ(Room->Kuerzel(), u"R1");
    EXPECT_EQ(Room->Barcode(), u"4711");
    EXPECT_EQ(Room->Ebene(), u"EG");
    ASSERT_EQ(Room->Teams().Count(), 1);
    // Compared by address with the copy's own Items: a reference has to lead to the loaded object,
    // not to one in the storage that was saved.
    EXPECT_EQ(Room->Teams().GetItem(0), Copy->Items->GetItem(0));
    EXPECT_EQ(Room->Gebaeude(), Copy->Items->GetItem(1));
    EXPECT_EQ(Room->Lehrer(), Copy->Items->GetItem(2));
    EXPECT_EQ(Room->Raumtyp(), Copy->Items->GetItem(3));
    EXPECT_EQ(Room->Alternative(), Copy->Masters->GetItem(0));
    EXPECT_EQ(Room->Kapazitaet(), 30);
    EXPECT_EQ(Room->Gewichtung(), -2);
    EXPECT_TRUE(Room->Zwingend());
    EXPECT_EQ(Room->UserName(), u"raum1");
    ASSERT_EQ(Room->Ausstattungen().Count(), 1);
    EXPECT_EQ(Room->Ausstattungen().GetItem(0)->ID(), EquipmentID);
    EXPECT_TRUE(Room->Ausstattungen().GetItem(0)->Is<TVELAusstattung>());
    EXPECT_EQ(Room->Ausstattungen().GetItem(0)->Anzahl(), 2);
    // ClearStamps works on the member Storage, so the copy takes its place for a moment and the
    // original is parked in Keep. Room belongs to the copy and must not be used once the original
    // is back.
    TTesselDataPtr<TTestModelStorage> Keep = std::move(Storage);
    Storage = std::move(Copy);
    ClearStamps();
    EXPECT_EQ(SavedXML(*Storage), XML);
    if (!FromXML) { // the XML form does not carry the GUIDs of lists
      EXPECT_EQ(SavedBinary(*Storage), Binary);
    }
    Storage = std::move(Keep);
  }
}

// --- Release-dependent reading ------------------------------------------------------------------

TEST_F(VELRaumTest, TheReleaseOfTheFormDecidesLevelAndGroups) {
  // T is named in Groups and U in the single Group, so the code of the team that was read tells
  // which of the two elements was used.
  AddItem<TVELTeam>(TeamID, u"T");
  AddItem<TVELTeam>(SecondTeamID, u"U");
  // A form that holds all three; each release reads what it knew.
  const std::string Body =
      "  <Code>R</Code>\n  <Level>OG</Level>\n"
      "  <Groups>\n    <Items>\n"
      "      <Item Class=\"Group\" ID=\"{7D000000-0000-0000-0000-000000000003}\" "
      "/>\n    </Items>\n  </Groups>\n"
      "  <Group Class=\"Group\" ID=\"{7D000000-0000-0000-0000-000000000008}\" "
      "/>\n";
  struct TCase {
    const char16_t* Release;
    const char16_t* Ebene;
    const char16_t* Team; // the one team read, nil for none
  };
  // The steps are at 6.0.171 for Level and 6.0.168 for Groups; from 6.0.167 down the single Group
  // counts. 7.0.163 shows that the release is compared from its first number on: its last number
  // lies below both steps, yet it reads the current form.
  for (const TCase& Case : {
           TCase{u"6.0.173", u"OG", u"T"}, TCase{u"6.0.171", u"OG", u"T"},
           TCase{u"6.0.170", u"", u"T"}, TCase{u"6.0.168", u"", u"T"}, TCase{u"6.0.167", u"", u"U"},
           TCase{u"5.9", u"", u"U"}, TCase{u"", u"", u"U"}, // no release: the oldest form
           TCase{u"abc", u"", u"U"},                        // not numeric: likewise
           TCase{u"7.0.163", u"OG", u"T"},                  // newer releases read the current form
       }) {
    SCOPED_TRACE(ToUtf8(Case.Release));
    Storage->Release = Case.Release;
    auto Room = TVELRaum::Create(Storage.get());
    ReadPropertiesFromXML(*Room, Storage.get(), Body);
    EXPECT_EQ(Room->Ebene(), Case.Ebene);
    ASSERT_EQ(Room->Teams().Count(), 1);
    EXPECT_EQ(Room->Teams().GetItem(0)->Kuerzel(), Case.Team);
  }
  // An old room without "Group" has no team.
  Storage->Release = u"6.0.167";
  auto Room = TVELRaum::Create(Storage.get());
  ReadPropertiesFromXML(*Room, Storage.get(), "  <Code>R</Code>\n");
  EXPECT_TRUE(Room->Teams().IsEmpty());
}

TEST_F(VELRaumTest, OldBinaryLayoutsKeepTheirPositions) {
  AddItem<TVELTeam>(TeamID, u"T");
  auto Room = TVELRaum::Create(Storage.get());
  FixListIDs(*Room);
  Room->SetKuerzel(u"R");
  Room->SetKapazitaet(12);
  Room->SetUserName(u"u");
  // Current layout with "Level" and "Groups", 6.0.168 with "Groups" only,
  // 6.0.167 with a single "Group" reference.
  const std::string Head =
      MasterHead(u"R") + PlanobjektPart() + ListHead(EquipmentsID, 0) + StringHex(u"B");
  // Building, capacity, teacher, room type, alternative, weight, the NoAlternative flag and the
  // user name: the same in the three layouts, so it is shared.
  const std::string Tail = NilRefHex() + LongHex(12) + NilRefHex() + NilRefHex() + NilRefHex() +
                           LongHex(0) + "00 " + StringHex(u"u");
  struct TCase {
    const char16_t* Release;
    std::string Middle;
    const char16_t* Ebene;
  };
  // Just the middle part differs. Fields are read by position, so a reader that took the wrong
  // layout would start the tail at the wrong byte; the checks of capacity 12 and user name "u" are
  // there to show that.
  for (const TCase& Case :
       {TCase{u"6.0.173", StringHex(u"EG") + ListHead(GroupsID, 1) + RefHex(u"Group", TeamID),
              u"EG"},
        TCase{u"6.0.168", ListHead(GroupsID, 1) + RefHex(u"Group", TeamID), u""},
        TCase{u"6.0.167", RefHex(u"Group", TeamID), u""}}) {
    SCOPED_TRACE(ToUtf8(Case.Release));
    Storage->Release = Case.Release;
    auto Read = TVELRaum::Create(Storage.get());
    ReadPropertiesFromBinary(*Read, Storage.get(), hex(Head + Case.Middle + Tail));
    EXPECT_EQ(Read->Barcode(), u"B");
    EXPECT_EQ(Read->Ebene(), Case.Ebene);
    ASSERT_EQ(Read->Teams().Count(), 1);
    EXPECT_EQ(Read->Teams().GetItem(0)->ID(), TeamID);
    EXPECT_EQ(Read->Kapazitaet(), 12);
    EXPECT_EQ(Read->UserName(), u"u");
  }
}

TEST_F(VELRaumTest, AReferenceOfAnotherClassCannotBeRead) {
  AddItem<TVELTeam>(TeamID, u"T");
  AddItem<TVELGebaeude>(BuildingID, u"H");
  // A team where the building stands, a building where the alternative room
  // stands, a building where the old single group stands.
  struct TCase {
    const char16_t* Release;
    const char* Body;
  };
  // The GUIDs do exist in the storage, so what fails is the class, which does not suit the
  // property. The last case uses 6.0.100, because the single Group is read up to 6.0.167 and no
  // longer from 6.0.168 on.
  for (const TCase& Case : {
           TCase{u"6.0.173", "  <Code>R</Code>\n  <Building Class=\"Group\" "
                             "ID=\"{7D000000-0000-0000-0000-000000000003}\" />\n"},
           TCase{u"6.0.173", "  <Code>R</Code>\n  <Alternative Class=\"Building\" "
                             "ID=\"{7D000000-0000-0000-0000-000000000004}\" />\n"},
           TCase{u"6.0.100", "  <Code>R</Code>\n  <Group Class=\"Building\" "
                             "ID=\"{7D000000-0000-0000-0000-000000000004}\" />\n"},
       }) {
    SCOPED_TRACE(Case.Body);
    Storage->Release = Case.Release;
    auto Room = TVELRaum::Create(Storage.get());
    EXPECT_ANY_THROW(ReadPropertiesFromXML(*Room, Storage.get(), Case.Body));
    // A failed read must not leave a pointer to an object of the wrong class behind.
    EXPECT_EQ(Room->Gebaeude(), nullptr);
    EXPECT_EQ(Room->Alternative(), nullptr);
    EXPECT_TRUE(Room->Teams().IsEmpty());
  }
}

TEST_F(VELRaumTest, ARoomWithoutCodeCannotBeRead) {
  auto Room = TVELRaum::Create(Storage.get());
  EXPECT_THROW(ReadPropertiesFromXML(*Room, Storage.get(), "  <Barcode>1</Barcode>\n"),
               ETesselDataObjectReaderError);
  // Barcode and Level may be missing.
  EXPECT_NO_THROW(ReadPropertiesFromXML(*Room, Storage.get(), "  <Code>R</Code>\n"));
}

// --- Look-up ----------------------------------------------------------------------------------

TEST_F(VELRaumTest, FindUserComparesTheWholeNameFoldingOnlyAToZ) {
  auto Rooms = TVELRaumliste::Create(Storage.get(), false);
  // The position in this list is the index that the cases below expect: 0 is the room without a
  // user, 1 to 5 are anna, Anna, b ert, the umlaut name and ANNA.
  for (const char16_t* Name : {u"", u"anna", u"Anna", u"b ert", u"\u00E4rger", u"ANNA"}) {
    TVELRaum* Room = AddRoom(Name);
    Room->SetUserName(Name);
    Rooms->Add(Room);
  }
  struct TCase {
    const char16_t* Name;
    bool CaseSensitive;
    int Expected; // index, -1 for none
  };
  // When case is ignored, anna, Anna and ANNA match alike and the first in list order wins, so
  // ANNA finds 1 and not 5. The empty name finds nothing although room 0 has exactly this user
  // name.
  for (const TCase& Case : {
           TCase{u"anna", true, 1},
           TCase{u"Anna", true, 2},
           TCase{u"ANNA", false, 1},
           TCase{u"aNNa", true, -1},
           TCase{u"bert", false, -1}, // blanks count
           TCase{u"b ert", false, 3},
           TCase{u"\u00C4RGER", false, -1}, // an umlaut does not fold
           TCase{u"\u00E4rger", true, 4},
           TCase{u"", false, -1}, // rooms without an account are no account
           TCase{u"", true, -1},
           TCase{u"ann", false, -1},
       }) {
    SCOPED_TRACE(ToUtf8(Case.Name));
    const TVELRaum* Found = Rooms->FindUser(Case.Name, Case.CaseSensitive, nullptr);
    EXPECT_EQ(Found, Case.Expected < 0 ? nullptr : Rooms->GetItem(Case.Expected));
  }
  // The excluded room is passed over.
  EXPECT_EQ(Rooms->FindUser(u"anna", false, Rooms->GetItem(1)), Rooms->GetItem(2));
  // With case counted, room 1 was the one match, so excluding it leaves none.
  EXPECT_EQ(Rooms->FindUser(u"anna", true, Rooms->GetItem(1)), nullptr);
  auto Empty = TVELRaumliste::Create(Storage.get(), false);
  EXPECT_EQ(Empty->FindUser(u"anna", false, nullptr), nullptr);
}

// --- Setters, Assign --------------------------------------------------------------------------

TEST_F(VELRaumTest, SettersRecordAChangeOnlyWhenTheValueDiffers) {
  TVELRaum* Room = AddRoom(u"R");
  TVELRaum* Other = AddRoom(u"O");
  TVELGebaeude* Building = AddItem<TVELGebaeude>(BuildingID, u"H");
  TVELLehrer* Teacher = AddItem<TVELLehrer>(TeacherID, u"L");
  TVELRaumtyp* RoomType = AddItem<TVELRaumtyp>(RoomTypeID, u"Lab");
  struct TCase {
    const char* Name;
    std::function<void()> Same, Different;
  };
  // The rows run in order on one room. In each, the first call sets the value the room already has
  // and the second a different one.
  const std::vector<TCase> Cases = {
      {"Barcode", [&] { Room->SetBarcode(u""); },
       [&] {
         Room->SetBarcode(u"1");
       }},
      {"Ebene", [&] { Room->SetEbene(u""); },
       [&] {
         Room->SetEbene(u"1");
       }},
      {"Gebaeude", [&] { Room->SetGebaeude(nullptr); },
       [&] {
         Room->SetGebaeude(Building);
       }},
      {"Kapazitaet", [&] { Room->SetKapazitaet(0); },
       [&] {
         Room->SetKapazitaet(3);
       }},
      {"Lehrer", [&] { Room->SetLehrer(nullptr); },
       [&] {
         Room->SetLehrer(Teacher);
       }},
      {"Raumtyp", [&] { Room->SetRaumtyp(nullptr); },
       [&] {
         Room->SetRaumtyp(RoomType);
       }},
      {"Alternative", [&] { Room->SetAlternative(nullptr); },
       [&] {
         Room->SetAlternative(Other);
       }},
      {"Zwingend", [&] { Room->SetZwingend(false); },
       [&] {
         Room->SetZwingend(true);
       }},
      {"Gewichtung", [&] { Room->SetGewichtung(0); },
       [&] {
         Room->SetGewichtung(1);
       }},
      {"UserName", [&] { Room->SetUserName(u""); },
       [&] {
         Room->SetUserName(u"u");
       }},
      {"UserName case", [&] { Room->SetUserName(u"u"); },
       [&] {
         // Builds on the row before, which left "u". FindUser may ignore case, but for the setter
         // "u" and "U" are two values.
         Room->SetUserName(u"U");
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::int64_t Before = Changes();
    Case.Same();
    EXPECT_EQ(Changes(), Before);
    Case.Different();
    // Exactly one: a setter that recorded its change twice would fail here as well.
    EXPECT_EQ(Changes(), Before + 1);
  }
}

TEST_F(VELRaumTest, AssignCopiesEveryPropertyAndTheLists) {
  TVELRaum* Source = AddFullRoom();
  Source->SetBemerkung(u"Hinweis");
  Source->SetCustomID(u"c");
  TVELRaum* Target = AddRoom(u"X");
  // Two pieces of equipment against one in the source, so the count of 1 below shows that the list
  // is replaced and not added to.
  Target->Ausstattungen().Add(TVELAusstattung::Create(Storage.get()).release());
  Target->Ausstattungen().Add(TVELAusstattung::Create(Storage.get()).release());
  Target->Assign(Source);
  EXPECT_EQ(Target->Kuerzel(), u"R1");
  EXPECT_EQ(Target->Bemerkung(), u"Hinweis");
  EXPECT_EQ(Target->CustomID(), u"c");
  EXPECT_EQ(Target->Barcode(), u"4711");
  EXPECT_EQ(Target->Ebene(), u"EG");
  EXPECT_EQ(Target->Gebaeude(), Source->Gebaeude());
  EXPECT_EQ(Target->Kapazitaet(), 30);
  EXPECT_EQ(Target->Lehrer(), Source->Lehrer());
  EXPECT_EQ(Target->Raumtyp(), Source->Raumtyp());
  EXPECT_EQ(Target->Alternative(), Source->Alternative());
  EXPECT_EQ(Target->Gewichtung(), -2);
  EXPECT_TRUE(Target->Zwingend());
  EXPECT_EQ(Target->UserName(), u"raum1");
  ASSERT_EQ(Target->Teams().Count(), 1);
  EXPECT_EQ(Target->Teams().GetItem(0), Source->Teams().GetItem(0)) << "the same team";
  ASSERT_EQ(Target->Ausstattungen().Count(), 1) << "what the target held goes";
  const TVELAusstattung* Copy = Target->Ausstattungen().GetItem(0);
  EXPECT_NE(Copy, Source->Ausstattungen().GetItem(0)) << "owned items are copied";
  EXPECT_EQ(Copy->Anzahl(), 2);
  EXPECT_EQ(Copy->Owner(), &Target->Ausstattungen());

  // Another class is ignored, and so is a plain plan object.
  auto Plain = TTestPlanobjekt::Create(Storage.get());
  Plain->SetKuerzel(u"P");
  // Neither call may change the room, so its code stays R1 and does not become P or T.
  Target->Assign(Plain.get());
  Target->Assign(Source->Teams().GetItem(0));
  EXPECT_EQ(Target->Kuerzel(), u"R1");
  // Assigning a room to itself has to leave the list intact; clearing it before copying would lose
  // the one item in it.
  Target->Assign(Target);
  EXPECT_EQ(Target->Ausstattungen().Count(), 1);
}

// --- Names, lists, registration ---------------------------------------------------------------

TEST_F(VELRaumTest, DisplayNames) {
  TVELRaum* Room = AddRoom(u"R 1");
  auto Rooms = TVELRaumliste::Create(Storage.get(), false);
  EXPECT_EQ(ToUtf8(Room->DisplayName()), "Raum \"R 1\"");
  EXPECT_EQ(ToUtf8(Room->DisplayClassName()), "Raum");
  EXPECT_EQ(ToUtf8(Rooms->ListDisplayName()), "Raumliste");
}

TEST_F(VELRaumTest, TheRoomListTakesOnlyRooms) {
  auto Rooms = TVELRaumliste::Create(Storage.get(), false);
  TVELRaum* Room = AddRoom(u"R");
  Rooms->Add(Room);
  EXPECT_EQ(Rooms->GetItem(0), Room);
  // Add accepts the team without an error; the mismatch shows when the typed GetItem reads it back
  // and throws EInvalidCast.
  Rooms->Add(AddItem<TVELTeam>(TeamID, u"T"));
  EXPECT_THROW(Rooms->GetItem(1), EInvalidCast);
  EXPECT_EQ(&Rooms->ItemDataClass(), &TVELRaum::StaticDataClass());
}

TEST_F(VELRaumTest, TheRoomIsRegisteredAsRoom) {
  // This name is the Class value of rooms in the XML form and in binary references, so changing it
  // would break the reading of stored plans.
  EXPECT_EQ(DataClassRegistry().GetClass(u"Room"), &TVELRaum::StaticDataClass());
  EXPECT_EQ(TVELRaum::StaticDataClass().PublicClassName, UStringView(u"Room"));
}

} // namespace
} // namespace velora::modeltest
