/*
 * Checks how subject combinations and their items are stored, copied and named. A fixture builds
 * one storage with a subject and a lesson type, and AddCombination puts a combination into it
 * whose single item refers to both. The storage tests compare the written XML and binary with
 * literal forms and read them back into a second storage; the others change, assign or mistype
 * objects and look at the result. Golden comparisons depend on fixed GUIDs and on stamps cleared
 * after the last edit, while the change test counts steps of the storage's file version.
 */
#include "ModelTestSupport.h"

#include "model/VELFach.h"
#include "model/VELFachkombination.h"
#include "model/VELSchluessel.h"

namespace velora::modeltest {
namespace {

// Fixed GUIDs make the golden texts and bytes repeatable. In the binary form the first group comes
// out low byte first, so 7B000000 reads 00 00 00 7B.
const TGUID CombinationID = StringToGUID(u"{7B000000-0000-0000-0000-000000000001}");
const TGUID ItemID = StringToGUID(u"{7B000000-0000-0000-0000-000000000002}");
const TGUID FachID = StringToGUID(u"{7B000000-0000-0000-0000-000000000010}");
const TGUID ArtID = StringToGUID(u"{7B000000-0000-0000-0000-000000000011}");
const TGUID FaecherID = StringToGUID(u"{7B000000-0000-0000-0000-0000000000A1}");

class VELFachkombinationTest : public ModelTest {
protected:
  VELFachkombinationTest() {
    // The storage comes first, since the objects are created against it. The subject goes in
    // before the lesson type, so the round trip finds them in Items at index 0 and 1.
    Storage = TTestModelStorage::Create();
    auto NewFach = TVELFach::Create(Storage.get(), FachID);
    NewFach->SetKuerzel(u"M");
    Fach = NewFach.get();
    Storage->Items->Add(NewFach.release());
    auto NewArt = TVELUnterrichtsart::Create(Storage.get(), ArtID);
    NewArt->SetKuerzel(u"LK");
    Art = NewArt.get();
    Storage->Items->Add(NewArt.release());
  }

  TVELFachkombination* AddCombination() {
    // Hands each object over with release() and keeps a raw pointer to the result. The item list
    // gets a fixed ID too, because the binary form contains it.
    auto Combination = TVELFachkombination::Create(Storage.get(), CombinationID);
    Combination->SetKuerzel(u"MINT");
    Combination->Faecher().AssignID(FaecherID);
    auto Item = TVELFachkombinationEintrag::Create(Storage.get(), ItemID);
    Item->SetFach(Fach);
    Item->SetUnterrichtsart(Art);
    Combination->Faecher().Add(Item.release());
    TVELFachkombination* Result = Combination.get();
    Storage->Masters->Add(Combination.release());
    // Stamps are cleared last and level by level, on storage, list, item and keys, because the
    // golden binary expects zeros in their places and a later edit could set them again.
    Storage->ClearStamps();
    TTestModelStorage::ClearStamps(Result->Faecher());
    TTestModelStorage::ClearStamps(*Result->Faecher().GetItem(0));
    for (TTesselDataObject* Object : *Storage->Items) {
      TTestModelStorage::ClearStamps(*Object);
    }
    return Result;
  }

  // Takes the file version as a change counter: a silent step must leave it alone, a recorded
  // change raises it by one.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
  TVELFach* Fach = nullptr;
  TVELUnterrichtsart* Art = nullptr;
};

TEST_F(VELFachkombinationTest, GoldenXMLAndBothFormsRoundTrip) {
  AddCombination();
  // Only the Masters block is searched for, since the saved document also holds the two keys. The
  // empty Name has no element here, whereas the binary form writes it as a zero length.
  const std::string XML = SavedXML(*Storage);
  EXPECT_NE(XML.find(R"(  <Masters>
    <Items>
      <Item Class="SubjectCombination" ID="{7B000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>MINT</Code>
        <Subjects>
          <Items>
            <Item Class="SubjectCombinationItem" ID="{7B000000-0000-0000-0000-000000000002}">
              <CID />
              <LessonType Class="LessonType" ID="{7B000000-0000-0000-0000-000000000011}" />
              <Subject Class="Subject" ID="{7B000000-0000-0000-0000-000000000010}" />
            </Item>
          </Items>
        </Subjects>
      </Item>
    </Items>
  </Masters>
)"),
            std::string::npos)
      << XML;
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    auto* Read = dynamic_cast<TVELFachkombination*>(Copy->Masters->GetItem(0));
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->Kuerzel(), u"MINT");
    ASSERT_EQ(Read->Faecher().Count(), 1);
    const TVELFachkombinationEintrag* Item = Read->Faecher().GetItem(0);
    // References must lead into the copy itself, so they are compared with the copy's own Items
    // and not with Fach and Art of the fixture.
    EXPECT_EQ(Item->Fach(), Copy->Items->GetItem(0));
    EXPECT_EQ(Item->Unterrichtsart(), Copy->Items->GetItem(1));
  }
}

// The 36 zero bytes that open a data object whose stamps and CID are empty: 8 + 8 + 4 + 8 + 4 + 4.
// A list head lacks the CID, which is why the expected list part spells out 32 zeros of its own.
const char* const DataObjectHead = "00 00 00 00 00 00 00 00" // Version
                                   "00 00 00 00 00 00 00 00" // Changed
                                   "00 00 00 00"             // ChangedBy
                                   "00 00 00 00 00 00 00 00" // Created
                                   "00 00 00 00"             // CreatedBy
                                   "00 00 00 00";            // CID

TEST_F(VELFachkombinationTest, GoldenBinaryOfACombination) {
  TVELFachkombination* Combination = AddCombination();
  // "LessonType" then "Subject", each as public name and GUID.
  const std::string Item = std::string("01") + "0A 00 00 00" + // "LessonType"
                           "4C 00 65 00 73 00 73 00 6F 00 6E 00 54 00 79 00 70 00 65 00" +
                           "00 00 00 7B 00 00 00 00 00 00 00 00 00 00 00 11" + "01" +
                           "07 00 00 00" + // "Subject"
                           "53 00 75 00 62 00 6A 00 65 00 63 00 74 00" +
                           "00 00 00 7B 00 00 00 00 00 00 00 00 00 00 00 10";
  // Strings are a character count followed by UTF-16 with the low byte first, so 16 00 00 00
  // announces the 22 characters of SubjectCombinationItem. A reference is 01, the public class
  // name and the GUID; the whole item starts the same way and continues with its head and fields.
  EXPECT_EQ(ToHex(WrittenBinary(*Combination, Storage.get())),
            ToHex(hex(std::string(DataObjectHead) +
                      "04 00 00 00 4D 00 49 00 4E 00 54 00"             // Code "MINT"
                      "00 00 00 00"                                     // Name
                      "00 00 00 00"                                     // TavroID
                      "00 00 00 00"                                     // QuorinID
                      "00 00 00 7B 00 00 00 00 00 00 00 00 00 00 00 A1" // Subjects
                      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                      "00 00 00 00 00 00 00 00 00 00 00 00" // .. CreatedBy
                      "01 00 00 00"                         // one item
                      "01"                                  // whole
                      "16 00 00 00"                         // its public name
                      "53 00 75 00 62 00 6A 00 65 00 63 00 74 00 43 00 6F 00 6D 00 62 00 69 00"
                      "6E 00 61 00 74 00 69 00 6F 00 6E 00 49 00 74 00 65 00 6D 00"
                      "00 00 00 7B 00 00 00 00 00 00 00 00 00 00 00 02" + // its GUID
                      DataObjectHead +
                      Item)));
}

TEST_F(VELFachkombinationTest, AssignOfAnItemCopiesSilently) {
  TVELFachkombination* Combination = AddCombination();
  TVELFachkombinationEintrag* Source = Combination->Faecher().GetItem(0);
  // Different custom IDs on both sides show whether Assign touches the target's own. The target
  // joins the list before the version is noted, so that adding it is not counted.
  Source->SetCustomID(u"source");
  auto NewTarget = TVELFachkombinationEintrag::Create(Storage.get());
  NewTarget->SetCustomID(u"target");
  TVELFachkombinationEintrag* Target = NewTarget.get();
  Combination->Faecher().Add(NewTarget.release());
  const std::int64_t Before = Changes();
  Target->Assign(Source);
  EXPECT_EQ(Target->Fach(), Fach);
  EXPECT_EQ(Target->Unterrichtsart(), Art);
  EXPECT_EQ(Target->CustomID(), u"target") << "the custom identifier stays";
  EXPECT_EQ(Changes(), Before) << "no journaled change";
  // The setters do record a change, once.
  Target->SetFach(nullptr);
  // The second call finds null already in place, so the version is one higher and not two.
  Target->SetFach(nullptr);
  EXPECT_EQ(Changes(), Before + 1);
  Target->SetUnterrichtsart(nullptr);
  EXPECT_EQ(Changes(), Before + 2);
  // Of another class, nothing.
  Target->Assign(Combination);
  EXPECT_EQ(Target->Fach(), nullptr);
}

TEST_F(VELFachkombinationTest, AssignOfACombinationCopiesTheItems) {
  // Unlike an item, a combination takes over the custom ID. Its items are copied as new objects,
  // while the copied item still refers to the same subject.
  TVELFachkombination* Source = AddCombination();
  Source->SetCustomID(u"c");
  auto Target = TVELFachkombination::Create(Storage.get());
  Target->Assign(Source);
  EXPECT_EQ(Target->Kuerzel(), u"MINT");
  EXPECT_EQ(Target->CustomID(), u"c");
  ASSERT_EQ(Target->Faecher().Count(), 1);
  EXPECT_NE(Target->Faecher().GetItem(0), Source->Faecher().GetItem(0));
  EXPECT_EQ(Target->Faecher().GetItem(0)->Fach(), Fach);
  // A master object of another class must leave the target alone; MINT would turn into O if the
  // code were taken from it.
  auto Other = TTestMaster::Create(Storage.get());
  Other->SetKuerzel(u"O");
  Target->Assign(Other.get());
  EXPECT_EQ(Target->Kuerzel(), u"MINT");
}

TEST_F(VELFachkombinationTest, DisplayNamesAndTypedAccess) {
  TVELFachkombination* Combination = AddCombination();
  EXPECT_EQ(Combination->DisplayName(), u"Fachkombination \"MINT\"");
  // The item is named after its subject's code, and a missing subject gives a placeholder instead
  // of a failure.
  TVELFachkombinationEintrag* Item = Combination->Faecher().GetItem(0);
  EXPECT_EQ(Item->DisplayName(), u"Fachkombinationseintrag \"M\"");
  Item->SetFach(nullptr);
  EXPECT_EQ(Item->DisplayName(), u"Fachkombinationseintrag \"Unbenannt\"");
  EXPECT_EQ(Combination->Faecher().ListDisplayName(), u"Liste der Fachkombinationeintr\u00E4ge");
  EXPECT_EQ(&Combination->Faecher().ItemDataClass(),
            &TVELFachkombinationEintrag::StaticDataClass());
  // Add accepts an object of a foreign class; the mismatch only comes out when GetItem casts it,
  // so readers of the list have to expect EInvalidCast.
  Combination->Faecher().Add(TTestMaster::Create(Storage.get()).release());
  EXPECT_THROW(Combination->Faecher().GetItem(1), EInvalidCast);
  for (const auto& [Name, Class] :
       {std::pair{u"SubjectCombination", &TVELFachkombination::StaticDataClass()},
        std::pair{u"SubjectCombinationItem", &TVELFachkombinationEintrag::StaticDataClass()}}) {
    SCOPED_TRACE(ToUtf8(Name));
    EXPECT_EQ(DataClassRegistry().GetClass(Name), Class);
  }
}

} // namespace
} // namespace velora::modeltest
