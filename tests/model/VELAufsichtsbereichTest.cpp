/*
 * Checks of a supervision area, a master record with three lists (rooms, teams, supervisions) and
 * an optional time frame. Rooms, teams and the frame are references to objects held elsewhere in
 * the storage; the supervisions belong to the area itself. The tests compare exact XML and binary
 * forms, so the helpers give objects and lists fixed IDs and clear the stamps before a golden form
 * is written. The position of an object in Masters follows from the order of the AddMaster calls,
 * and the round trip relies on it.
 */
#include "MasterDataTestSupport.h"

#include "model/VELAufsichtsbereich.h"
#include "model/VELRaum.h"
#include "model/VELTeam.h"
#include "model/VELZeitrahmen.h"

namespace velora::modeltest {
namespace {

const TGUID AreaID = StringToGUID(u"{79000000-0000-0000-0000-000000000001}");
const TGUID RoomID = StringToGUID(u"{79000000-0000-0000-0000-000000000002}");
const TGUID TeamID = StringToGUID(u"{79000000-0000-0000-0000-000000000003}");
const TGUID FrameID = StringToGUID(u"{79000000-0000-0000-0000-000000000004}");
const TGUID RoomsID = StringToGUID(u"{79000000-0000-0000-0000-0000000000A1}");
const TGUID TeamsID = StringToGUID(u"{79000000-0000-0000-0000-0000000000A2}");
const TGUID SupervisionsID = StringToGUID(u"{79000000-0000-0000-0000-0000000000A3}");

class VELAufsichtsbereichTest : public ModelTest {
protected:
  VELAufsichtsbereichTest() { Storage = TTestModelStorage::Create(); }

  // Creates the object under a fixed ID and hands it to Masters, which holds it from then on. The
  // result is a borrowed pointer.
  template <class T> T* AddMaster(UStringView ACode, const TGUID& AnID) {
    TTesselDataPtr<T> Object = T::Create(Storage.get(), AnID);
    Object->SetKuerzel(ACode);
    T* Result = Object.get();
    Storage->Masters->Add(Object.release());
    return Result;
  }

  TVELAufsichtsbereich* AddArea() {
    // The binary form writes a head with an ID for each list, even an empty one, so the three
    // lists need fixed IDs as much as the area does.
    TVELAufsichtsbereich* Area = AddMaster<TVELAufsichtsbereich>(u"Hof", AreaID);
    Area->Raeume().AssignID(RoomsID);
    Area->Teams().AssignID(TeamsID);
    Area->Aufsichten().AssignID(SupervisionsID);
    return Area;
  }

  void ClearStamps(TVELAufsichtsbereich& AnArea) {
    // The lists inside an area are cleared one by one in addition to the storage. The casts give
    // the three list classes the one element type that the braced list needs.
    Storage->ClearStamps();
    for (TTesselDataList* List : {static_cast<TTesselDataList*>(&AnArea.Raeume()),
                                  static_cast<TTesselDataList*>(&AnArea.Teams()),
                                  static_cast<TTesselDataList*>(&AnArea.Aufsichten())}) {
      TTestModelStorage::ClearStamps(*List);
    }
  }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// Covers both forms with one area that has a room, a team and a time frame. Room, team and area
// are added to Masters in this order, which gives them the positions 0, 1 and 2 used after
// loading.
TEST_F(VELAufsichtsbereichTest, GoldenXMLAndRoundTrip) {
  TVELRaum* Room = AddMaster<TVELRaum>(u"R1", RoomID);
  TVELTeam* Team = AddMaster<TVELTeam>(u"T", TeamID);
  auto Frame = TVELZeitrahmen::Create(Storage.get(), FrameID);
  Frame->SetKuerzel(u"F");
  TVELZeitrahmen* FramePtr = Frame.get();
  Storage->Items->Add(Frame.release());
  TVELAufsichtsbereich* Area = AddArea();
  Area->Raeume().Add(Room);
  Area->Teams().Add(Team);
  Area->SetZeitrahmen(FramePtr);
  ClearStamps(*Area);
  const std::string XML = SavedXML(*Storage);
  // Rooms, teams and the frame appear as class and ID only. The list of supervisions is empty and
  // leaves no element in the XML.
  EXPECT_NE(
      XML.find(R"(      <Item Class="SupervisionArea" ID="{79000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>Hof</Code>
        <Rooms>
          <Items>
            <Item Class="Room" ID="{79000000-0000-0000-0000-000000000002}" />
          </Items>
        </Rooms>
        <Groups>
          <Items>
            <Item Class="Group" ID="{79000000-0000-0000-0000-000000000003}" />
          </Items>
        </Groups>
        <TimeFrame Class="TimeFrame" ID="{79000000-0000-0000-0000-000000000004}" />
      </Item>
)"),
      std::string::npos)
      << XML;
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    const auto* Read = dynamic_cast<const TVELAufsichtsbereich*>(Copy->Masters->GetItem(2));
    ASSERT_NE(Read, nullptr);
    ASSERT_EQ(Read->Raeume().Count(), 1);
    // The entries must be the objects of the copy itself, found by ID, and not second instances
    // with the same data.
    EXPECT_EQ(Read->Raeume().GetItem(0), Copy->Masters->GetItem(0));
    ASSERT_EQ(Read->Teams().Count(), 1);
    EXPECT_EQ(Read->Teams().GetItem(0), Copy->Masters->GetItem(1));
    EXPECT_EQ(Read->Zeitrahmen(), Copy->Items->GetItem(0));
    EXPECT_TRUE(Read->Aufsichten().IsEmpty());
    // Only the supervisions are owned: freeing an area takes them along but leaves rooms and teams
    // alone.
    EXPECT_TRUE(Read->Aufsichten().ItemOwner());
    EXPECT_FALSE(Read->Raeume().ItemOwner());
    EXPECT_FALSE(Read->Teams().ItemOwner());
  }
}

TEST_F(VELAufsichtsbereichTest, GoldenBinaryOfAnArea) {
  TVELAufsichtsbereich* Area = AddArea();
  ClearStamps(*Area);
  // Unlike the XML, the binary form leaves nothing out: an empty list still writes its head with
  // count 0, and a missing time frame writes a nil reference.
  EXPECT_EQ(ToHex(WrittenBinary(*Area, Storage.get())),
            ToHex(hex(MasterHead(u"Hof") + ListHead(RoomsID, 0) + ListHead(TeamsID, 0) +
                      ListHead(SupervisionsID, 0) + NilRefHex())));
}

TEST_F(VELAufsichtsbereichTest, AListOfTheWrongClassCannotBeRead) {
  // A team among the rooms.
  const std::string Text = Document(R"(  <Masters>
    <Items>
      <Item Class="Group" ID="{79000000-0000-0000-0000-000000000003}"><Code>T</Code></Item>
      <Item Class="SupervisionArea" ID="{79000000-0000-0000-0000-000000000001}">
        <Code>Hof</Code>
        <Rooms><Items>
          <Item Class="Group" ID="{79000000-0000-0000-0000-000000000003}" />
        </Items></Rooms>
      </Item>
    </Items>
  </Masters>
)");
  // The ID among the rooms does belong to a loaded object, but that object is a team, so the class
  // decides and the read throws.
  auto Target = TTestModelStorage::Create();
  EXPECT_THROW(LoadXML(*Target, Text), ETesselDataObjectReaderError);
}

TEST_F(VELAufsichtsbereichTest, TimeFrameAssignAndDisplayNames) {
  TVELAufsichtsbereich* Area = AddArea();
  EXPECT_EQ(Area->Timeframe(), nullptr) << "the plan's default outside a plan";
  auto Frame = TVELZeitrahmen::Create(Storage.get());
  const std::int64_t Before = Storage->FileVersion();
  Area->SetZeitrahmen(Frame.get());
  Area->SetZeitrahmen(Frame.get());
  // The second call sets the frame already held and adds no change.
  EXPECT_EQ(Storage->FileVersion(), Before + 1);
  EXPECT_EQ(Area->Timeframe(), Frame.get());

  TVELRaum* Room = AddMaster<TVELRaum>(u"R1", RoomID);
  TVELTeam* Team = AddMaster<TVELTeam>(u"T", TeamID);
  Area->Raeume().Add(Room);
  Area->Teams().Add(Team);
  auto Copy = TVELAufsichtsbereich::Create(Storage.get());
  Copy->Assign(Area);
  EXPECT_EQ(Copy->Kuerzel(), u"Hof");
  ASSERT_EQ(Copy->Raeume().Count(), 1);
  EXPECT_EQ(Copy->Raeume().GetItem(0), Room);
  ASSERT_EQ(Copy->Teams().Count(), 1);
  EXPECT_EQ(Copy->Teams().GetItem(0), Team);
  EXPECT_EQ(Copy->Zeitrahmen(), Frame.get());
  // A team is no supervision area, so Assign leaves the copy as it is; otherwise its code would
  // now be T.
  Copy->Assign(Team);
  EXPECT_EQ(Copy->Kuerzel(), u"Hof");
  // Frame is a local that no list holds, while Area lives on in the fixture's storage. Both
  // references are dropped while Frame still exists.
  Area->SetZeitrahmen(nullptr);
  Copy->SetZeitrahmen(nullptr);

  EXPECT_EQ(ToUtf8(Area->DisplayName()), "Aufsichtsbereich \"Hof\"");
  EXPECT_EQ(ToUtf8(Area->DisplayClassName()), "Aufsichtsbereich");
  auto Areas = TVELAufsichtsbereichsliste::Create(Storage.get(), false);
  EXPECT_EQ(ToUtf8(Areas->ListDisplayName()), "Liste der Aufsichtsbereiche");
  Areas->Add(Area);
  // Add accepts an object of another class; the check comes with the typed GetItem, which throws
  // for position 1.
  Areas->Add(Team);
  EXPECT_EQ(Areas->GetItem(0), Area);
  EXPECT_THROW(Areas->GetItem(1), EInvalidCast);
  EXPECT_EQ(DataClassRegistry().GetClass(u"SupervisionArea"),
            &TVELAufsichtsbereich::StaticDataClass());
}

} // namespace
} // namespace velora::modeltest
