/*
 * Checks resource requirements and equipment, a kind of requirement that adds its own class name.
 * The fixture prepares one category and one resource, and Fill points an item at both, so every
 * filled item has the same known values. These go through the XML and binary forms, Assign and the
 * setters, and the results are compared with literal text, with the fixture's objects or with the
 * change count. Much of the checking concerns the class itself: equipment must come back from
 * storage as equipment, and typed lists accept equipment as a requirement but not the reverse.
 */
#include "MasterDataTestSupport.h"

#include "model/VELRessource.h"
#include "model/VELRessourcenvorgabe.h"
#include "model/VELSchluessel.h"

#include <functional>

namespace velora::modeltest {
namespace {

// The golden XML repeats these values literally, so both places must change together.
const TGUID RequirementID = StringToGUID(u"{7C000000-0000-0000-0000-000000000001}");
const TGUID EquipmentID = StringToGUID(u"{7C000000-0000-0000-0000-000000000002}");
const TGUID CategoryID = StringToGUID(u"{7C000000-0000-0000-0000-000000000003}");
const TGUID ResourceID = StringToGUID(u"{7C000000-0000-0000-0000-000000000004}");

class VELRessourcenvorgabeTest : public ModelTest {
protected:
  VELRessourcenvorgabeTest() {
    // Resources are registered with the plan's other content classes; these
    // tests read them back already.
    DataClassRegistry().AddClass<TVELRessource>();
    Storage = TTestModelStorage::Create();
    // The category is the first object in Items, so the tests find it at index 0 and their own
    // items from index 1 on. The resource goes into Masters instead.
    auto NewCategory = TVELRessourcenkategorie::Create(Storage.get(), CategoryID);
    NewCategory->SetKuerzel(u"Beamer");
    Category = NewCategory.get();
    Storage->Items->Add(NewCategory.release());
    auto NewResource = TVELRessource::Create(Storage.get(), ResourceID);
    NewResource->SetKuerzel(u"B1");
    Resource = NewResource.get();
    Storage->Masters->Add(NewResource.release());
  }

  // The caller must give an ID here, and no code is set, as requirements are told apart by their
  // IDs in these tests.
  template <class T> T* Add(const TGUID& AnID) {
    TTesselDataPtr<T> Object = T::Create(Storage.get(), AnID);
    T* Result = Object.get();
    Storage->Items->Add(Object.release());
    return Result;
  }

  // Takes the base class so that equipment can be filled too. The category and resource belong to
  // the fixture's storage, so the item should be created in that storage as well.
  void Fill(TVELRessourcenvorgabe& AnItem) {
    AnItem.SetAnzahl(3);
    AnItem.SetKategorie(Category);
    AnItem.SetRessource(Resource);
    AnItem.SetBemerkung(u"hinten");
  }

  // The file version rises with each recorded change, so comparing two readings counts the changes
  // between them.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
  // Both point at objects handed over to Storage and are valid only while it holds them.
  TVELRessourcenkategorie* Category = nullptr;
  TVELRessource* Resource = nullptr;
};

// --- Stored form --------------------------------------------------------------------------------

TEST_F(VELRessourcenvorgabeTest, GoldenXMLOfANewAndAFilledRequirementAndEquipment) {
  Add<TVELRessourcenvorgabe>(RequirementID);
  Fill(*Add<TVELAusstattung>(EquipmentID));
  Storage->ClearStamps();
  const std::string XML = SavedXML(*Storage);
  // A new requirement writes its count of 0 and nothing else of its own.
  const std::string Expected = R"(    <Items>
      <Item Class="ResourceCategory" ID="{7C000000-0000-0000-0000-000000000003}">
        <CID />
        <Code>Beamer</Code>
      </Item>
      <Item Class="SpecifiedResource" ID="{7C000000-0000-0000-0000-000000000001}">
        <CID />
        <Count>0</Count>
      </Item>
      <Item Class="equipment" ID="{7C000000-0000-0000-0000-000000000002}">
        <CID />
        <Count>3</Count>
        <ResourceCategory Class="ResourceCategory" ID="{7C000000-0000-0000-0000-000000000003}" />
        <Resource Class="Resource" ID="{7C000000-0000-0000-0000-000000000004}" />
        <Comment>hinten</Comment>
      </Item>
    </Items>
)";
  EXPECT_NE(XML.find(Expected), std::string::npos) << XML;
}

TEST_F(VELRessourcenvorgabeTest, GoldenBinaryOfARequirement) {
  TVELRessourcenvorgabe* Empty = Add<TVELRessourcenvorgabe>(RequirementID);
  TVELAusstattung* Filled = Add<TVELAusstattung>(EquipmentID);
  Fill(*Filled);
  Storage->ClearStamps();
  // The count takes a single byte. Where the XML leaves out unset references and an empty comment,
  // the binary form writes nil references and an empty string in their place.
  EXPECT_EQ(ToHex(WrittenBinary(*Empty, Storage.get())),
            ToHex(hex(std::string(ModelObjectHead) + "00" // Count
                      + NilRefHex()                       // ResourceCategory
                      + NilRefHex()                       // Resource
                      + StringHex(u""))));                // Comment
  // Equipment has the same layout as a plain requirement and nothing in these bytes names its
  // class.
  EXPECT_EQ(
      ToHex(WrittenBinary(*Filled, Storage.get())),
      ToHex(hex(std::string(ModelObjectHead) + "03 " + RefHex(u"ResourceCategory", CategoryID) +
                RefHex(u"Resource", ResourceID) + StringHex(u"hinten"))));
}

TEST_F(VELRessourcenvorgabeTest, BothFormsRoundTripAndEquipmentStaysEquipment) {
  // Both items get identical values, so only their class can tell them apart after loading.
  Fill(*Add<TVELRessourcenvorgabe>(RequirementID));
  Fill(*Add<TVELAusstattung>(EquipmentID));
  Storage->ClearStamps();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    ASSERT_EQ(Copy->Items->Count(), 3);
    const TTesselDataObject* First = Copy->Items->GetItem(1);
    const TTesselDataObject* Second = Copy->Items->GetItem(2);
    // Comparing the class objects demands the exact class. A dynamic_cast to the requirement class
    // would also accept equipment and miss a mix-up.
    EXPECT_EQ(&First->DataClassType(), &TVELRessourcenvorgabe::StaticDataClass());
    EXPECT_EQ(&Second->DataClassType(), &TVELAusstattung::StaticDataClass());
    for (const TTesselDataObject* Object : {First, Second}) {
      const auto* Read = static_cast<const TVELRessourcenvorgabe*>(Object);
      EXPECT_EQ(Read->Anzahl(), 3);
      EXPECT_EQ(Read->Kategorie(), Copy->Items->GetItem(0));
      ASSERT_NE(Read->Ressource(), nullptr);
      // The resource is found in another list than the item that refers to it, so the reference
      // has to be resolved across the lists of the copy.
      EXPECT_EQ(Read->Ressource(), Copy->Masters->GetItem(0));
      EXPECT_EQ(Read->Bemerkung(), u"hinten");
    }
    // Stamps left by loading would show up as differences, so they are cleared before the copy is
    // saved again.
    Copy->ClearStamps();
    EXPECT_EQ(SavedXML(*Copy), XML);
    if (!FromXML) { // the XML form does not carry the GUIDs of lists
      EXPECT_EQ(SavedBinary(*Copy), Binary);
    }
  }
}

TEST_F(VELRessourcenvorgabeTest, AFormWithoutCountReadsNone) {
  TVELRessourcenvorgabe* Item = Add<TVELRessourcenvorgabe>(RequirementID);
  // Filling the item first makes the defaults meaningful: the count has to fall from 3 to 0 and
  // the references back to null, instead of just staying as they were.
  Fill(*Item);
  ReadPropertiesFromXML(*Item, Storage.get(), "");
  EXPECT_EQ(Item->Anzahl(), 0);
  EXPECT_EQ(Item->Kategorie(), nullptr);
  EXPECT_EQ(Item->Ressource(), nullptr);
  EXPECT_EQ(Item->Bemerkung(), u"");
}

TEST_F(VELRessourcenvorgabeTest, AReferenceOfAnotherClassCannotBeRead) {
  // A room type where the resource category stands.
  const std::string Text = Document(R"(  <Items>
    <Items>
      <Item Class="RoomType" ID="{7C000000-0000-0000-0000-000000000003}">
        <Code>R</Code>
      </Item>
      <Item Class="SpecifiedResource" ID="{7C000000-0000-0000-0000-000000000001}">
        <Count>1</Count>
        <ResourceCategory Class="RoomType" ID="{7C000000-0000-0000-0000-000000000003}" />
      </Item>
    </Items>
  </Items>
)");
  auto Target = TTestModelStorage::Create();
  EXPECT_THROW(LoadXML(*Target, Text), ETesselDataObjectReaderError);
}

TEST_F(VELRessourcenvorgabeTest, TheClassesAreRegisteredUnderTheirPublicNames) {
  EXPECT_EQ(DataClassRegistry().GetClass(u"SpecifiedResource"),
            &TVELRessourcenvorgabe::StaticDataClass());
  EXPECT_EQ(DataClassRegistry().GetClass(u"equipment"), &TVELAusstattung::StaticDataClass());
  // An unknown name yields null and no exception, and the lookup distinguishes upper and lower
  // case.
  EXPECT_EQ(DataClassRegistry().GetClass(u"Equipment"), nullptr) << "the name is lower case";
}

// --- Setters, Assign ----------------------------------------------------------------------------

TEST_F(VELRessourcenvorgabeTest, SettersRecordAChangeOnlyWhenTheValueDiffers) {
  TVELRessourcenvorgabe* Item = Add<TVELRessourcenvorgabe>(RequirementID);
  struct TCase {
    const char* Name;
    std::function<void()> Same, Different;
  };
  // Each row touches a different property, so the rows do not depend on their order. Same repeats
  // the value of a new item; 255 is the largest count that fits the one byte of the binary form.
  const std::vector<TCase> Cases = {
      {"Anzahl", [&] { Item->SetAnzahl(0); },
       [&] {
         Item->SetAnzahl(255);
       }},
      {"Kategorie", [&] { Item->SetKategorie(nullptr); },
       [&] {
         Item->SetKategorie(Category);
       }},
      {"Ressource", [&] { Item->SetRessource(nullptr); },
       [&] {
         Item->SetRessource(Resource);
       }},
      {"Bemerkung", [&] { Item->SetBemerkung(u""); },
       [&] {
         Item->SetBemerkung(u"b");
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::int64_t Before = Changes();
    Case.Same();
    EXPECT_EQ(Changes(), Before);
    Case.Different();
    EXPECT_EQ(Changes(), Before + 1);
  }
}

TEST_F(VELRessourcenvorgabeTest, AssignCopiesBetweenRequirementsAndEquipment) {
  TVELRessourcenvorgabe* Source = Add<TVELRessourcenvorgabe>(RequirementID);
  Fill(*Source);
  // The custom ID is not set by Fill, so it is added here to show that Assign copies it along with
  // the requirement's own values.
  Source->SetCustomID(u"c");
  // Equipment is a requirement: each takes the other's values.
  auto Equipment = TVELAusstattung::Create(Storage.get());
  Equipment->Assign(Source);
  EXPECT_EQ(Equipment->Anzahl(), 3);
  EXPECT_EQ(Equipment->Kategorie(), Category);
  EXPECT_EQ(Equipment->Ressource(), Resource);
  EXPECT_EQ(Equipment->Bemerkung(), u"hinten");
  EXPECT_EQ(Equipment->CustomID(), u"c");
  auto Requirement = TVELRessourcenvorgabe::Create(Storage.get());
  Requirement->Assign(Equipment.get());
  EXPECT_EQ(Requirement->Ressource(), Resource);
  // Anything else is ignored.
  Requirement->Assign(Category);
  Requirement->Assign(nullptr);
  // The count from the earlier Assign is still there: neither the category nor null has reset
  // anything.
  EXPECT_EQ(Requirement->Anzahl(), 3);
}

// --- Display names, typed lists -----------------------------------------------------------------

TEST_F(VELRessourcenvorgabeTest, DisplayNamesNameTheCategory) {
  TVELRessourcenvorgabe* Requirement = Add<TVELRessourcenvorgabe>(RequirementID);
  TVELAusstattung* Equipment = Add<TVELAusstattung>(EquipmentID);
  // Without a category the name falls back to "Unbenannt"; with one it shows the code of the
  // category, here Beamer.
  EXPECT_EQ(ToUtf8(Requirement->DisplayName()), "Ressourcenvorgabe \"Unbenannt\"");
  EXPECT_EQ(ToUtf8(Equipment->DisplayName()), "Ausstattung \"Unbenannt\"");
  Requirement->SetKategorie(Category);
  Equipment->SetKategorie(Category);
  EXPECT_EQ(ToUtf8(Requirement->DisplayName()), "Ressourcenvorgabe \"Beamer\"");
  EXPECT_EQ(ToUtf8(Equipment->DisplayName()), "Ausstattung \"Beamer\"");
  EXPECT_EQ(ToUtf8(Requirement->DisplayClassName()), "Ressourcenvorgabe");
  EXPECT_EQ(ToUtf8(Equipment->DisplayClassName()), "Ausstattung");
  EXPECT_EQ(ToUtf8(TVELRessourcenvorgaben::Create(Storage.get(), true)->ListDisplayName()),
            "Ressourcenvorgaben");
  EXPECT_EQ(ToUtf8(TVELAusstattungsliste::Create(Storage.get(), true)->ListDisplayName()),
            "Ausstattungsliste");
}

TEST_F(VELRessourcenvorgabeTest, TypedListsRefuseItemsOfAnotherClass) {
  auto Requirements = TVELRessourcenvorgaben::Create(Storage.get(), true);
  auto EquipmentList = TVELAusstattungsliste::Create(Storage.get(), true);
  // The list is created with true and receives released objects, so nothing else has to free them.
  Requirements->Add(TVELRessourcenvorgabe::Create(Storage.get()).release());
  Requirements->Add(TVELAusstattung::Create(Storage.get()).release());
  // Add takes the category as well; the mismatch surfaces only when GetItem(2) casts the item.
  Requirements->Add(TVELRessourcenkategorie::Create(Storage.get()).release());
  EXPECT_NE(Requirements->GetItem(0), nullptr);
  EXPECT_NE(Requirements->GetItem(1), nullptr) << "equipment is a requirement";
  EXPECT_THROW(Requirements->GetItem(2), EInvalidCast);
  EquipmentList->Add(TVELAusstattung::Create(Storage.get()).release());
  EquipmentList->Add(TVELRessourcenvorgabe::Create(Storage.get()).release());
  EXPECT_NE(EquipmentList->GetItem(0), nullptr);
  // The cast works in one direction only: a plain requirement is not equipment, although equipment
  // passed as a requirement above.
  EXPECT_THROW(EquipmentList->GetItem(1), EInvalidCast);
  EXPECT_EQ(&Requirements->ItemDataClass(), &TVELRessourcenvorgabe::StaticDataClass());
  EXPECT_EQ(&EquipmentList->ItemDataClass(), &TVELAusstattung::StaticDataClass());
}

} // namespace
} // namespace velora::modeltest
