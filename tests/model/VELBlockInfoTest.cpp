/*
 * Checks TVELBlockInfo, a data object with a lesson, a lesson count and a colour, together with
 * its typed list. Each test starts from a fresh TTestModelStorage and works on objects created in
 * it, through their setters, stored forms, Assign or display texts. Recorded changes are observed
 * through the storage's file version. Where exact text or bytes are compared, ClearStamps has to
 * run after the last setter and before the saving.
 */
#include "ModelTestSupport.h"

#include "model/VELBlockInfo.h"

#include <functional>

namespace velora::modeltest {
namespace {

const TGUID BlockInfoID = StringToGUID(u"{7C000000-0000-0000-0000-000000000020}");

class VELBlockInfoTest : public ModelTest {
protected:
  VELBlockInfoTest() { Storage = TTestModelStorage::Create(); }

  // Hands the object to Items and returns a borrowed pointer. The list owns it from release() on,
  // so a caller must not delete it or use it after Storage is gone.
  TVELBlockInfo* AddInfo(const TGUID& AnID = BlockInfoID) {
    auto Info = TVELBlockInfo::Create(Storage.get(), AnID);
    TVELBlockInfo* Result = Info.get();
    Storage->Items->Add(Info.release());
    return Result;
  }

  // A recorded change raises the file version by one, so the difference between two readings
  // counts the changes between them.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// The data-object part every model object writes first: Version, Changed,
// ChangedBy, Created, CreatedBy, all zero or empty, and an empty "CID".
const char* const DataObjectHead = "00 00 00 00 00 00 00 00" // Version
                                   "00 00 00 00 00 00 00 00" // Changed
                                   "00 00 00 00"             // ChangedBy
                                   "00 00 00 00 00 00 00 00" // Created
                                   "00 00 00 00"             // CreatedBy
                                   "00 00 00 00";            // CID

TEST_F(VELBlockInfoTest, NewObjectsStartWithTheirInitialValues) {
  const TVELBlockInfo* Info = AddInfo();
  EXPECT_EQ(Info->Farbe(), 0x1FFFFFFF);
  EXPECT_EQ(Info->Std(), 0);
  EXPECT_EQ(Info->StdAnzahl(), 1);
}

TEST_F(VELBlockInfoTest, SettersRecordAChangeOnlyWhenTheValueDiffers) {
  TVELBlockInfo* Info = AddInfo();
  using TSet = std::function<void(TVELBlockInfo&)>;
  for (const auto& [Name, Set] :
       std::vector<std::pair<const char*, TSet>>{{"Farbe",
                                                  [](TVELBlockInfo& B) {
                                                    B.SetFarbe(5);
                                                  }},
                                                 {"Std",
                                                  [](TVELBlockInfo& B) {
                                                    B.SetStd(2);
                                                  }},
                                                 {"StdAnzahl", [](TVELBlockInfo& B) {
                                                    B.SetStdAnzahl(3);
                                                  }}}) {
    SCOPED_TRACE(Name);
    // Read anew for each setter, because they share one object and the version keeps climbing. The
    // first call must raise it by one; the second passes the value already held and must leave it
    // at Before + 1.
    const std::int64_t Before = Changes();
    Set(*Info);
    EXPECT_EQ(Changes(), Before + 1);
    Set(*Info);
    EXPECT_EQ(Changes(), Before + 1);
  }
}

TEST_F(VELBlockInfoTest, GoldenXMLAndBinaryForms) {
  TVELBlockInfo* Info = AddInfo();
  Info->SetStd(2);
  Info->SetFarbe(0xFF);
  Info->SetCustomID(u"c");
  // Stamps depend on when and by whom the object was changed, so they must be gone before a
  // comparison with fixed text.
  Storage->ClearStamps();
  // "Lesson" is required; "LessonsCount" 1 is left out.
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="BlockInfo" ID="{7C000000-0000-0000-0000-000000000020}">
        <CID>c</CID>
        <Lesson>2</Lesson>
        <Color>255</Color>
      </Item>
    </Items>
  </Items>
)"));
  Info->SetCustomID(u"");
  Info->SetStd(0);
  Info->SetStdAnzahl(4);
  Info->SetFarbe(VELNoColor);
  Storage->ClearStamps();
  // "Lesson" 0 is written as well: required values always are.
  EXPECT_NE(SavedXML(*Storage).find("<Lesson>0</Lesson>"), std::string::npos);
  // The binary form has no element names and leaves nothing out: the colour is written although it
  // is the default. Numbers go low byte first, so 0x1FFFFFFF becomes FF FF FF 1F.
  EXPECT_EQ(ToHex(WrittenBinary(*Info, Storage.get())),
            ToHex(hex(std::string(DataObjectHead) + "00 00 00 00"     // Lesson 0
                                                    "04 00 00 00"     // LessonsCount 4
                                                    "FF FF FF 1F"))); // Color: none
}

TEST_F(VELBlockInfoTest, BothFormsRoundTrip) {
  TVELBlockInfo* Info = AddInfo();
  // None of the three is the initial value (0, 1 and 0x1FFFFFFF), so a field lost on the way would
  // show. The -3 also proves that the sign survives, and the 0 that a zero count is not mistaken
  // for the default 1.
  Info->SetStd(-3);
  Info->SetStdAnzahl(0);
  Info->SetFarbe(0x123456);
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    ASSERT_EQ(Copy->Items->Count(), 1);
    const auto* Read = dynamic_cast<const TVELBlockInfo*>(Copy->Items->GetItem(0));
    // A null here means the reader built another class; the fatal assertion stops before the
    // pointer is used.
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->Std(), -3);
    EXPECT_EQ(Read->StdAnzahl(), 0);
    EXPECT_EQ(Read->Farbe(), 0x123456);
  }
}

TEST_F(VELBlockInfoTest, MissingValuesTakeTheirDefaultsExceptTheRequiredLesson) {
  TVELBlockInfo* Info = AddInfo();
  // Set away from the defaults first, so the read below proves that a missing element resets its
  // field to 1 or VELNoColor and does not just leave the old value.
  Info->SetStdAnzahl(3);
  Info->SetFarbe(1);
  ReadPropertiesFromXML(*Info, Storage.get(), "  <Lesson>5</Lesson>\n");
  EXPECT_EQ(Info->Std(), 5);
  EXPECT_EQ(Info->StdAnzahl(), 1);
  EXPECT_EQ(Info->Farbe(), VELNoColor);
  EXPECT_THROW(ReadPropertiesFromXML(*Info, Storage.get(), "  <LessonsCount>2</LessonsCount>\n"),
               ETesselDataObjectReaderError);
}

TEST_F(VELBlockInfoTest, AssignKeepsTheCustomID) {
  TVELBlockInfo* Source = AddInfo();
  Source->SetCustomID(u"source");
  Source->SetStd(4);
  Source->SetStdAnzahl(2);
  Source->SetFarbe(9);
  TVELBlockInfo* Target = AddInfo(StringToGUID(u"{7C000000-0000-0000-0000-000000000021}"));
  Target->SetCustomID(u"target");
  Target->Assign(Source);
  EXPECT_EQ(Target->CustomID(), u"target");
  EXPECT_EQ(Target->Std(), 4);
  EXPECT_EQ(Target->StdAnzahl(), 2);
  EXPECT_EQ(Target->Farbe(), 9);
  // From another class nothing.
  const std::int64_t Before = Changes();
  auto Other = TTestMaster::Create(Storage.get());
  Target->Assign(Other.get());
  EXPECT_EQ(Target->Std(), 4);
  EXPECT_EQ(Changes(), Before);
}

TEST_F(VELBlockInfoTest, DisplayNamesTypedListAndRegistration) {
  TVELBlockInfo* Info = AddInfo();
  Info->SetStd(3);
  Info->SetStdAnzahl(2);
  EXPECT_EQ(Info->DisplayName(), u"Blockinformation f\u00FCr Stunde 3 (Stundenanzahl: 2)");
  EXPECT_EQ(Info->PublicClassName(), u"BlockInfo");
  auto Infos = TVELBlockInfoListe::Create(Storage.get(), true);
  EXPECT_EQ(Infos->ListDisplayName(), u"Blockinfoliste");
  EXPECT_EQ(&Infos->ItemDataClass(), &TVELBlockInfo::StaticDataClass());
  Infos->Add(TVELBlockInfo::Create(Storage.get()).release());
  EXPECT_NE(Infos->GetItem(0), nullptr);
  // Add accepts an object of a foreign class; the mismatch surfaces only when GetItem casts the
  // item.
  Infos->Add(TTestMaster::Create(Storage.get()).release());
  EXPECT_THROW(Infos->GetItem(1), EInvalidCast);
  EXPECT_EQ(DataClassRegistry().GetClass(u"BlockInfo"), &TVELBlockInfo::StaticDataClass());
}

} // namespace
} // namespace velora::modeltest
