/*
 * Checks resources of a plan against a test storage: their exact XML and binary form, setters,
 * Assign, display names and typed lists. The fixture puts resources into the storage's Masters and
 * the objects they refer to into its Items, then clears stamps and fixes list GUIDs so that saved
 * output can be compared with literal text. Tests that count changes read the storage's file
 * version before and after a step, so their setup must be finished before the first reading. Later
 * tests release frames, rooms and other objects and expect the references to them to become null,
 * once within a real plan.
 */
#include "MasterDataTestSupport.h"

#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELRessource.h"
#include "model/VELSchluessel.h"
#include "model/VELTeam.h"
#include "model/VELZeitrahmen.h"

#include <functional>

namespace velora::modeltest {
namespace {

// These values are repeated literally in the golden XML below, so changing one here means changing
// it there too.
const TGUID ResourceID = StringToGUID(u"{7F000000-0000-0000-0000-000000000001}");
const TGUID CategoryID = StringToGUID(u"{7F000000-0000-0000-0000-000000000002}");
const TGUID FeatureID = StringToGUID(u"{7F000000-0000-0000-0000-000000000003}");
const TGUID RoomID = StringToGUID(u"{7F000000-0000-0000-0000-000000000004}");
const TGUID HomeRoomID = StringToGUID(u"{7F000000-0000-0000-0000-000000000005}");
const TGUID TeamID = StringToGUID(u"{7F000000-0000-0000-0000-000000000006}");
// GUIDs for the three lists inside a resource. They show up in the binary form only, and
// ClearStamps assigns them.
const TGUID AbsencesID = StringToGUID(u"{7F000000-0000-0000-0000-0000000000A1}");
const TGUID EventsID = StringToGUID(u"{7F000000-0000-0000-0000-0000000000A2}");
const TGUID PreferencesID = StringToGUID(u"{7F000000-0000-0000-0000-0000000000A3}");

class VELRessourceTest : public ModelTest {
protected:
  VELRessourceTest() { Storage = TTestModelStorage::Create(); }

  // Puts the item into the storage's Items. An empty GUID means that the caller does not care
  // about the ID, and Create is then called without one. The raw pointer is taken before release()
  // because the smart pointer is empty afterwards; it stays usable as long as the storage keeps
  // the item.
  template <class T> T* Add(UStringView ACode, const TGUID& AnID = TGUID()) {
    TTesselDataPtr<T> Item =
        AnID == TGUID() ? T::Create(Storage.get()) : T::Create(Storage.get(), AnID);
    Item->SetKuerzel(ACode);
    T* Result = Item.get();
    Storage->Items->Add(Item.release());
    return Result;
  }
  // Same pattern as Add, but the resource goes into Masters, which is why the round trip looks for
  // it there and for its references in Items.
  TVELRessource* AddResource(UStringView ACode, const TGUID& AnID = TGUID()) {
    TTesselDataPtr<TVELRessource> Resource = AnID == TGUID()
                                                 ? TVELRessource::Create(Storage.get())
                                                 : TVELRessource::Create(Storage.get(), AnID);
    Resource->SetKuerzel(ACode);
    TVELRessource* Result = Resource.get();
    Storage->Masters->Add(Resource.release());
    return Result;
  }

  // Makes saved output repeatable. Besides the stamps of the storage, the resource's three inner
  // lists need fixed GUIDs, as the binary form writes them, and their own stamps cleared. Call it
  // after the last setter and before saving.
  void ClearStamps(TVELRessource& AResource) {
    Storage->ClearStamps();
    AResource.Fehlzeiten().AssignID(AbsencesID);
    AResource.Veranstaltungen().AssignID(EventsID);
    AResource.Zeitpraeferenzen().AssignID(PreferencesID);
    // The three lists have different types, so each is cast to the common base to give the braces
    // a single element type.
    for (TTesselDataList* List : {static_cast<TTesselDataList*>(&AResource.Fehlzeiten()),
                                  static_cast<TTesselDataList*>(&AResource.Veranstaltungen()),
                                  static_cast<TTesselDataList*>(&AResource.Zeitpraeferenzen())}) {
      TTestModelStorage::ClearStamps(*List);
    }
  }

  // The order of the Add calls is part of the contract: the round trip expects category, feature,
  // room, home room and team at Items 0 to 4. The two rooms differ so that a mix-up of Raum and
  // Stammraum is noticed. 1.5 has an exact float representation, so it can be compared without a
  // tolerance.
  TVELRessource* AddFullResource() {
    auto* Category = Add<TVELRessourcenkategorie>(u"Beamer", CategoryID);
    auto* Feature = Add<TVELRessourcenmerkmal>(u"HD", FeatureID);
    auto* Room = Add<TVELRaum>(u"R1", RoomID);
    auto* HomeRoom = Add<TVELRaum>(u"R2", HomeRoomID);
    auto* Team = Add<TVELTeam>(u"T", TeamID);
    TVELRessource* Resource = AddResource(u"B1", ResourceID);
    Resource->SetBarcode(u"0815");
    Resource->SetKategorie(Category);
    Resource->SetMerkmal(Feature);
    Resource->SetRaum(Room);
    Resource->SetRuecklaufzeit(1.5f);
    Resource->SetStammraum(HomeRoom);
    Resource->SetTeam(Team);
    ClearStamps(*Resource);
    return Resource;
  }

  // The file version serves as a change counter: the tests expect it to grow by one for a setter
  // call that alters a value and to stay put otherwise.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- Stored form ------------------------------------------------------------------------------

TEST_F(VELRessourceTest, GoldenXMLOfANewResourceCarriesItsBarcode) {
  // The barcode is written even when empty, while unset references and a return time of 0 leave no
  // element at all.
  ClearStamps(*AddResource(u"B1", ResourceID));
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Masters>
    <Items>
      <Item Class="Resource" ID="{7F000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>B1</Code>
        <Barcode />
      </Item>
    </Items>
  </Masters>
)"));
}

TEST_F(VELRessourceTest, GoldenXMLOfAFullResource) {
  AddFullResource();
  const std::string XML = SavedXML(*Storage);
  // Only the resource's own element is compared, because the document also holds the five objects
  // it refers to. The element names differ from the accessors: Stammraum is stored as StandardRoom
  // and Team as Group. The order of the elements is checked as well.
  const std::string Own =
      R"(      <Item Class="Resource" ID="{7F000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>B1</Code>
        <Barcode>0815</Barcode>
        <ResourceCategory Class="ResourceCategory" ID="{7F000000-0000-0000-0000-000000000002}" />
        <ResourceFeature Class="ResourceFeature" ID="{7F000000-0000-0000-0000-000000000003}" />
        <Room Class="Room" ID="{7F000000-0000-0000-0000-000000000004}" />
        <ReturnTime>1.5</ReturnTime>
        <StandardRoom Class="Room" ID="{7F000000-0000-0000-0000-000000000005}" />
        <Group Class="Group" ID="{7F000000-0000-0000-0000-000000000006}" />
      </Item>
)";
  EXPECT_NE(XML.find(Own), std::string::npos) << XML;
}

TEST_F(VELRessourceTest, GoldenBinaryOfAResource) {
  TVELRessource* Resource = AddFullResource();
  // The part every plan object shares comes between the master head and the resource's own values.
  // Unlike the XML, the binary form has no names to skip by, so unset values still take up their
  // bytes: empty lists write a head with count 0, and a missing time frame writes a nil reference.
  const std::string PlanobjektPart = ListHead(AbsencesID, 0) + LongHex(VELNoColor) +
                                     ListHead(EventsID, 0) + StringHex(u"") +
                                     "00 00 00 00 00 00 00 00 " + // SubstitutionChange
                                     "00 00 00 00 " +             // NoStatistic .. NotAvailable
                                     ListHead(PreferencesID, 0) + NilRefHex(); // TimeFrame
  // The return time is a four-byte float with the lowest byte first: 1.5 is 0x3FC00000 and is
  // therefore written as 00 00 C0 3F.
  EXPECT_EQ(
      ToHex(WrittenBinary(*Resource, Storage.get())),
      ToHex(hex(MasterHead(u"B1") + PlanobjektPart + StringHex(u"0815") +
                RefHex(u"ResourceCategory", CategoryID) + RefHex(u"ResourceFeature", FeatureID) +
                RefHex(u"Room", RoomID) + "00 00 C0 3F " + // ReturnTime 1.5
                RefHex(u"Room", HomeRoomID) + RefHex(u"Group", TeamID))));
}

TEST_F(VELRessourceTest, BothFormsRoundTrip) {
  AddFullResource();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    // The conditional expression is used as a statement here and merely picks the loader.
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    ASSERT_EQ(Copy->Masters->Count(), 1);
    auto* Read = dynamic_cast<TVELRessource*>(Copy->Masters->GetItem(0));
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->Barcode(), u"0815");
    // The references are compared with the items of the copy, not with those of the original
    // storage, which proves that reading resolved them inside the storage being loaded.
    EXPECT_EQ(Read->Kategorie(), Copy->Items->GetItem(0));
    EXPECT_EQ(Read->Merkmal(), Copy->Items->GetItem(1));
    EXPECT_EQ(Read->Raum(), Copy->Items->GetItem(2));
    EXPECT_EQ(Read->Stammraum(), Copy->Items->GetItem(3));
    EXPECT_EQ(Read->Team(), Copy->Items->GetItem(4));
    EXPECT_EQ(Read->Ruecklaufzeit(), 1.5f);
    // ClearStamps works on the Storage member, so the copy takes its place for a while and Keep
    // holds the original. The ASSERTs stand before the swap, so a failing one cannot leave the
    // fixture with the wrong storage.
    TTesselDataPtr<TTestModelStorage> Keep = std::move(Storage);
    Storage = std::move(Copy);
    ClearStamps(*Read);
    EXPECT_EQ(SavedXML(*Storage), XML);
    if (!FromXML) { // the XML form does not carry the GUIDs of lists
      EXPECT_EQ(SavedBinary(*Storage), Binary);
    }
    // Putting the original back drops the copy, so Read must not be used after this.
    Storage = std::move(Keep);
  }
}

TEST_F(VELRessourceTest, MissingValuesReadAsDefaultsAndWrongClassesAreRefused) {
  Add<TVELRaum>(u"R1", RoomID);
  Add<TVELTeam>(u"T", TeamID);
  auto Resource = TVELRessource::Create(Storage.get());
  // The old barcode shows that a missing element resets the value: after reading a body with only
  // a code, it must be empty and not "old".
  Resource->SetBarcode(u"old");
  ReadPropertiesFromXML(*Resource, Storage.get(), "  <Code>B</Code>\n");
  EXPECT_EQ(Resource->Barcode(), u"");
  EXPECT_EQ(Resource->Ruecklaufzeit(), 0);
  // Both IDs exist in the storage, so the refusal comes from the class. The first body, for
  // example, offers the team as a room.
  for (const char* Body : {"  <Code>B</Code>\n  <Room Class=\"Group\" "
                           "ID=\"{7F000000-0000-0000-0000-000000000006}\" />\n",
                           "  <Code>B</Code>\n  <Group Class=\"Room\" "
                           "ID=\"{7F000000-0000-0000-0000-000000000004}\" />\n",
                           "  <Code>B</Code>\n  <ResourceFeature Class=\"Room\" "
                           "ID=\"{7F000000-0000-0000-0000-000000000004}\" />\n"}) {
    SCOPED_TRACE(Body);
    EXPECT_THROW(ReadPropertiesFromXML(*Resource, Storage.get(), Body),
                 ETesselDataObjectReaderError);
  }
}

// --- Setters, Assign ------------------------------------------------------------------------

TEST_F(VELRessourceTest, SettersRecordAChangeOnlyWhenTheValueDiffers) {
  TVELRessource* Resource = AddResource(u"B");
  auto* Category = Add<TVELRessourcenkategorie>(u"K");
  auto* Feature = Add<TVELRessourcenmerkmal>(u"M");
  auto* Room = Add<TVELRaum>(u"R");
  auto* Team = Add<TVELTeam>(u"T");
  struct TCase {
    const char* Name;
    std::function<void()> Same, Different;
  };
  // The rows run in order on one resource and build on each other: "Barcode case" expects the "1"
  // that the row before has set. Its second value " 1" shows that a leading space counts as a
  // difference. The other Same calls repeat the value of a new resource.
  const std::vector<TCase> Cases = {
      {"Barcode", [&] { Resource->SetBarcode(u""); },
       [&] {
         Resource->SetBarcode(u"1");
       }},
      {"Barcode case", [&] { Resource->SetBarcode(u"1"); },
       [&] {
         Resource->SetBarcode(u" 1");
       }},
      {"Kategorie", [&] { Resource->SetKategorie(nullptr); },
       [&] {
         Resource->SetKategorie(Category);
       }},
      {"Merkmal", [&] { Resource->SetMerkmal(nullptr); },
       [&] {
         Resource->SetMerkmal(Feature);
       }},
      {"Raum", [&] { Resource->SetRaum(nullptr); },
       [&] {
         Resource->SetRaum(Room);
       }},
      {"Ruecklaufzeit", [&] { Resource->SetRuecklaufzeit(0); },
       [&] {
         Resource->SetRuecklaufzeit(0.25f);
       }},
      {"Stammraum", [&] { Resource->SetStammraum(nullptr); },
       [&] {
         Resource->SetStammraum(Room);
       }},
      {"Team", [&] { Resource->SetTeam(nullptr); },
       [&] {
         Resource->SetTeam(Team);
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Taken anew for each row, so changes from earlier rows and from creating the objects do not
    // count.
    const std::int64_t Before = Changes();
    Case.Same();
    EXPECT_EQ(Changes(), Before);
    Case.Different();
    EXPECT_EQ(Changes(), Before + 1);
  }
}

TEST_F(VELRessourceTest, AssignCopiesThePlanObjectPartAndEveryValue) {
  TVELRessource* Source = AddFullResource();
  Source->SetBemerkung(u"Hinweis");
  Source->SetFarbe(0x00FF00);
  // The target starts with its own code X, so finding B1 afterwards proves that the code was
  // overwritten.
  TVELRessource* Target = AddResource(u"X");
  Target->Assign(Source);
  EXPECT_EQ(Target->Kuerzel(), u"B1");
  EXPECT_EQ(Target->Bemerkung(), u"Hinweis");
  EXPECT_EQ(Target->Farbe(), 0x00FF00);
  EXPECT_EQ(Target->Barcode(), u"0815");
  EXPECT_EQ(Target->Kategorie(), Source->Kategorie());
  EXPECT_EQ(Target->Merkmal(), Source->Merkmal());
  EXPECT_EQ(Target->Raum(), Source->Raum());
  EXPECT_EQ(Target->Stammraum(), Source->Stammraum());
  EXPECT_EQ(Target->Ruecklaufzeit(), 1.5f);
  EXPECT_EQ(Target->Team(), Source->Team());
  // Another plan object is ignored.
  Target->Assign(Source->Raum());
  // The room's code is R1. Still finding B1 shows that not even the values common to both classes
  // were taken over.
  EXPECT_EQ(Target->Kuerzel(), u"B1");
}

// --- Names, lists, release of a frame, registration -----------------------------------------

TEST_F(VELRessourceTest, TheDisplayNameShowsTheBarcodeNotTheCode) {
  TVELRessource* Resource = AddResource(u"B1");
  // The code B1 is already set, yet the quotes are empty: the name does not fall back to the code
  // when there is no barcode.
  EXPECT_EQ(ToUtf8(Resource->DisplayName()), "Ressource \"\"");
  Resource->SetBarcode(u"0815");
  EXPECT_EQ(ToUtf8(Resource->DisplayName()), "Ressource \"0815\"");
  EXPECT_EQ(ToUtf8(Resource->DisplayClassName()), "Ressource");
  EXPECT_EQ(ToUtf8(TVELRessourcenliste::Create(Storage.get(), false)->ListDisplayName()),
            "Ressourcenliste");
}

TEST_F(VELRessourceTest, TheListTakesOnlyResources) {
  // Created with false because the items added here already belong to the storage's lists. Lists
  // created with true are handed released objects instead.
  auto Resources = TVELRessourcenliste::Create(Storage.get(), false);
  TVELRessource* Resource = AddResource(u"B");
  Resources->Add(Resource);
  // Add accepts the room without complaint. The class is checked on access, so only GetItem(1)
  // throws.
  Resources->Add(Add<TVELRaum>(u"R"));
  EXPECT_EQ(Resources->GetItem(0), Resource);
  EXPECT_THROW(Resources->GetItem(1), EInvalidCast);
  EXPECT_EQ(&Resources->ItemDataClass(), &TVELRessource::StaticDataClass());
}

TEST_F(VELRessourceTest, ReleasingAFrameClearsItOnTheResourcesThatHoldIt) {
  auto Frames = TVELZeitrahmenliste::Create(Storage.get(), true);
  auto NewFrame = TVELZeitrahmen::Create(Storage.get());
  TVELZeitrahmen* Frame = NewFrame.get();
  Frames->Add(NewFrame.release());
  auto NewOther = TVELZeitrahmen::Create(Storage.get());
  TVELZeitrahmen* Other = NewOther.get();
  Frames->Add(NewOther.release());
  auto Resources = TVELRessourcenliste::Create(Storage.get(), false);
  // Two resources hold the frame to be released, one holds another frame and one holds none. The
  // null needs its cast so that the list has a single element type.
  for (TVELZeitrahmen* Held : {Frame, Other, Frame, static_cast<TVELZeitrahmen*>(nullptr)}) {
    TVELRessource* Resource = AddResource(Storage->Masters->GetUniqueKuerzel());
    Resource->SetZeitrahmen(Held);
    Resources->Add(Resource);
  }
  const std::int64_t Before = Changes();
  Resources->ReleaseZeitrahmen(Frame);
  EXPECT_EQ(Resources->GetItem(0)->Zeitrahmen(), nullptr);
  EXPECT_EQ(Resources->GetItem(1)->Zeitrahmen(), Other);
  EXPECT_EQ(Resources->GetItem(2)->Zeitrahmen(), nullptr);
  EXPECT_EQ(Resources->GetItem(3)->Zeitrahmen(), nullptr);
  // Four resources are visited but only the two that held the frame count as changed.
  EXPECT_EQ(Changes(), Before + 2) << "through the setter";
  // Releasing null must leave existing frames alone.
  Resources->ReleaseZeitrahmen(nullptr);
  EXPECT_EQ(Resources->GetItem(1)->Zeitrahmen(), Other);
}

TEST_F(VELRessourceTest, ReleasingAnObjectClearsEveryReferenceOfTheResourcesToIt) {
  auto* Category = Add<TVELRessourcenkategorie>(u"K");
  auto* Feature = Add<TVELRessourcenmerkmal>(u"M");
  auto* Room = Add<TVELRaum>(u"R");
  auto* OtherRoom = Add<TVELRaum>(u"S");
  auto* Team = Add<TVELTeam>(u"T");
  auto Resources = TVELRessourcenliste::Create(Storage.get(), false);
  // The room is where the first stands and the second belongs.
  TVELRessource* First = AddResource(u"B1");
  First->SetRaum(Room);
  First->SetStammraum(OtherRoom);
  TVELRessource* Second = AddResource(u"B2");
  Second->SetRaum(OtherRoom);
  Second->SetStammraum(Room);
  for (TVELRessource* Resource : {First, Second}) {
    Resource->SetKategorie(Category);
    Resource->SetMerkmal(Feature);
    Resource->SetTeam(Team);
    Resources->Add(Resource);
  }
  const std::int64_t Before = Changes();
  // Each resource refers to this room through a different property, so both must be checked on
  // every resource. One reference is cleared on each, which gives the two changes expected below.
  Resources->ReleaseReference(Room);
  EXPECT_EQ(First->Raum(), nullptr);
  EXPECT_EQ(First->Stammraum(), OtherRoom);
  EXPECT_EQ(Second->Raum(), OtherRoom);
  EXPECT_EQ(Second->Stammraum(), nullptr);
  EXPECT_EQ(Changes(), Before + 2) << "through the setters";
  // The element type is spelled out because the three pointers have different classes and none
  // could be deduced.
  for (TVELDataObject* Released : std::initializer_list<TVELDataObject*>{Category, Feature, Team}) {
    Resources->ReleaseReference(Released);
  }
  Resources->ReleaseReference(nullptr);
  for (TVELRessource* Resource : {First, Second}) {
    EXPECT_EQ(Resource->Kategorie(), nullptr);
    EXPECT_EQ(Resource->Merkmal(), nullptr);
    EXPECT_EQ(Resource->Team(), nullptr);
  }
  EXPECT_EQ(First->Stammraum(), OtherRoom);
}

// Runs without the fixture, so it registers the classes itself. A real plan is needed because the
// reference to clear sits in the equipment of a room, outside the list the resource is removed
// from.
TEST(VELRessourceInAPlan, FreeingAResourceLeavesTheRoomsEquipmentWithoutIt) {
  RegisterModelTestClasses();
  auto Plan = TVELPlan::Create();
  auto NewRoom = TVELRaum::Create(Plan.get());
  NewRoom->SetKuerzel(u"R");
  TVELRaum* Room = NewRoom.get();
  Plan->Raeume().Add(NewRoom.release());
  TVELRessource* Gone = nullptr;
  TVELRessource* Stays = nullptr;
  // Looping over the addresses of the two pointers fills Gone and Stays in turn.
  for (TVELRessource** Resource : {&Gone, &Stays}) {
    auto New = TVELRessource::Create(Plan.get());
    New->SetKuerzel(Plan->Ressourcen().GetUniqueKuerzel());
    *Resource = New.get();
    Plan->Ressourcen().Add(New.release());
  }
  // Items 0 and 2 name the resource to be removed and item 1 the other, so clearing must neither
  // stop at the first match nor hit a neighbour.
  for (TVELRessource* Named : {Gone, Stays, Gone}) {
    auto Item = TVELAusstattung::Create(Plan.get());
    Item->SetRessource(Named);
    Room->Ausstattungen().Add(Item.release());
  }
  // Treat Gone as invalid from here on; the checks below compare with null and Stays only.
  Plan->Ressourcen().Remove(Gone);
  ASSERT_EQ(Room->Ausstattungen().Count(), 3) << "the items stay";
  EXPECT_EQ(Room->Ausstattungen().GetItem(0)->Ressource(), nullptr);
  EXPECT_EQ(Room->Ausstattungen().GetItem(1)->Ressource(), Stays);
  EXPECT_EQ(Room->Ausstattungen().GetItem(2)->Ressource(), nullptr);
  // Clearing the whole plan releases nothing and leaves nothing behind.
  EXPECT_NO_THROW(Plan.reset());
}

TEST_F(VELRessourceTest, TheResourceIsRegisteredAsResource) {
  // This is the name that stands in the Class attribute of the stored XML.
  EXPECT_EQ(DataClassRegistry().GetClass(u"Resource"), &TVELRessource::StaticDataClass());
}

} // namespace
} // namespace velora::modeltest
