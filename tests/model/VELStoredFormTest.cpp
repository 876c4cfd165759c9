#include "ModelTestSupport.h"

#include "model/VELStoredForm.h"

namespace velora::modeltest {
namespace {

enum class TSampleKind : std::uint8_t { skNone = 0, skSmall = 1, skLarge = 2 };

// One class with a row of every sort the tables use: the three modes, a
// field whose form default differs from its initial value, rows gated by
// release in both directions, hooks, a reference and an owned list.
class TStoredSample : public TVELDataObject {
  VELORA_DATA_CLASS(TStoredSample, TVELDataObject, u"StoredSample", u"Beispiel")
public:
  UString Code, Name, Barcode, Level, Email, Group;
  std::int32_t Count = 0;
  bool AtSite = false;
  TSampleKind Kind = TSampleKind::skNone;
  float Factor = 0;
  TStoredSample* Partner = nullptr;
  TTesselDataPtr<TVELDataList> Parts;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    using R = TVELStoredRows<TStoredSample>;
    using M = TVELStoredMode;
    static constexpr TVELStoredRow<TStoredSample> Rows[] = {
        R::String<&TStoredSample::Code>(u"Code", M::smRequired),
        R::String<&TStoredSample::Name>(u"Name"),
        R::LongInt<&TStoredSample::Count>(u"Count", M::smUnlessDefault, 7),
        R::String<&TStoredSample::Barcode>(u"Barcode", M::smAlways),
        R::Boolean<&TStoredSample::AtSite>(u"AtSite", M::smUnlessDefault, true),
        R::Byte<&TStoredSample::Kind>(u"Kind", M::smRequired),
        R::Single<&TStoredSample::Factor>(u"Factor", M::smAlways, 1.0f),
        R::String<&TStoredSample::Level>(u"Level", M::smAlways, u"",
                                         TVELReleaseGate::Since(u"6.0.171")),
        R::Hook(u"Email", TVELValueKind::vkString, &TStoredSample::KeepEmail),
        R::String<&TStoredSample::Group>(u"Group"),
        R::Hook(u"WholeClass", TVELValueKind::vkBoolean, &TStoredSample::ReadWholeClass,
                TVELReleaseGate::Before(u"6.0.101")),
        R::DataObjectRef<&TStoredSample::Partner>(u"Partner"),
        R::DataList<&TStoredSample::Parts>(u"Parts"),
    };
    VELStoreRows(*this, P, Rows);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Count = 7;
    Parts = TVELDataList::Create(this, true);
  }
  void FreeProperties() override {
    Parts.reset();
    Partner = nullptr;
    inherited::FreeProperties();
  }

private:
  // Read with the object's current value as the default.
  static void KeepEmail(TStoredSample& Self, TTesselDataProperties& P,
                        const TVELStoredRow<TStoredSample>& Row) {
    if (P.IsReading()) {
      Self.Email = P.Reader()->ReadString(Row.Tag, Self.Email);
    } else {
      P.Writer()->WriteString(Row.Tag, Self.Email, u"");
    }
  }
  // Older forms said "not the whole class" where the group is now "G".
  static void ReadWholeClass(TStoredSample& Self, TTesselDataProperties& P,
                             const TVELStoredRow<TStoredSample>& Row) {
    if (!P.Reader()->ReadBoolean(Row.Tag, true)) {
      Self.Group = u"G";
    }
  }
};

const TGUID SampleID = StringToGUID(u"{5A000000-0000-0000-0000-000000000001}");
const TGUID PartnerID = StringToGUID(u"{5A000000-0000-0000-0000-000000000002}");
const TGUID PartID = StringToGUID(u"{5A000000-0000-0000-0000-000000000003}");

class VELStoredFormTest : public ModelTest {
protected:
  VELStoredFormTest() {
    DataClassRegistry().AddClass<TStoredSample>();
    Storage = TTestModelStorage::Create();
  }

  // A sample under the storage, not yet in a list, without time stamps.
  TStoredSample* NewSample(const TGUID& AnID, UStringView ACode) {
    auto Sample = TStoredSample::Create(Storage.get(), AnID);
    Sample->Code = UString(ACode);
    Sample->SetCreated(0);
    Sample->SetChanged(0);
    TStoredSample* Result = Sample.get();
    Storage->Items->Add(Sample.release());
    return Result;
  }
  // The first sample with every value off its default, and a second at its defaults.
  TStoredSample* FillStorage() {
    TStoredSample* Full = NewSample(SampleID, u"S1");
    TStoredSample* Plain = NewSample(PartnerID, u"S2");
    Full->SetCustomID(u"ext-1");
    Full->Name = u"Erste";
    Full->Count = 3;
    Full->Barcode = u"4711";
    Full->AtSite = true;
    Full->Kind = TSampleKind::skLarge;
    Full->Factor = 2.5f;
    Full->Level = u"EG";
    Full->Email = u"a@b.de";
    Full->Group = u"A";
    Full->Partner = Plain;
    auto Part = TStoredSample::Create(Storage.get(), PartID);
    Part->Code = u"P";
    Part->SetCreated(0);
    Part->SetChanged(0);
    Full->Parts->Add(Part.release());
    Storage->ClearStamps();
    TTestModelStorage::ClearStamps(*Full->Parts);
    return Full;
  }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// The golden XML form: values at their defaults are left out except for the
// rows that are always written; the gated row that went away is not written.
const char* const SampleBody = R"(  <Items>
    <Items>
      <Item Class="StoredSample" ID="{5A000000-0000-0000-0000-000000000001}">
        <CID>ext-1</CID>
        <Code>S1</Code>
        <Name>Erste</Name>
        <Count>3</Count>
        <Barcode>4711</Barcode>
        <Kind>2</Kind>
        <Factor>2.5</Factor>
        <Level>EG</Level>
        <Email>a@b.de</Email>
        <Group>A</Group>
        <Partner Class="StoredSample" ID="{5A000000-0000-0000-0000-000000000002}" />
        <Parts>
          <Items>
            <Item Class="StoredSample" ID="{5A000000-0000-0000-0000-000000000003}">
              <CID />
              <Code>P</Code>
              <Barcode />
              <AtSite>0</AtSite>
              <Kind>0</Kind>
              <Factor>0</Factor>
              <Level />
            </Item>
          </Items>
        </Parts>
      </Item>
      <Item Class="StoredSample" ID="{5A000000-0000-0000-0000-000000000002}">
        <CID />
        <Code>S2</Code>
        <Barcode />
        <AtSite>0</AtSite>
        <Kind>0</Kind>
        <Factor>0</Factor>
        <Level />
      </Item>
    </Items>
  </Items>
)";

TEST_F(VELStoredFormTest, GoldenXML) {
  FillStorage();
  EXPECT_EQ(SavedXML(*Storage), Document(SampleBody));
}

TEST_F(VELStoredFormTest, GoldenBinaryOfOneObject) {
  TStoredSample* Plain = NewSample(PartnerID, u"S2");
  Plain->SetCustomID(u"x");
  Plain->Email = u"e";
  Plain->Parts->AssignID(PartID);
  TTestModelStorage::ClearStamps(*Plain);
  TTestModelStorage::ClearStamps(*Plain->Parts);
  // Every row but the one that went away, in table order, defaults included.
  EXPECT_EQ(ToHex(WrittenBinary(*Plain, Storage.get())),
            ToHex(hex("00 00 00 00 00 00 00 00"                         // Version
                      "00 00 00 00 00 00 00 00"                         // Changed
                      "00 00 00 00"                                     // ChangedBy
                      "00 00 00 00 00 00 00 00"                         // Created
                      "00 00 00 00"                                     // CreatedBy
                      "01 00 00 00 78 00"                               // CID "x"
                      "02 00 00 00 53 00 32 00"                         // Code "S2"
                      "00 00 00 00"                                     // Name
                      "07 00 00 00"                                     // Count 7
                      "00 00 00 00"                                     // Barcode
                      "00"                                              // AtSite
                      "00"                                              // Kind
                      "00 00 00 00"                                     // Factor
                      "00 00 00 00"                                     // Level
                      "01 00 00 00 65 00"                               // Email "e"
                      "00 00 00 00"                                     // Group
                      "00"                                              // Partner: nil
                      "00 00 00 5A 00 00 00 00 00 00 00 00 00 00 00 03" // Parts: GUID,
                      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" //   the list's own
                      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" //   properties,
                      "00 00 00 00")));                                 //   no items
}

TEST_F(VELStoredFormTest, BothFormsRoundTrip) {
  TStoredSample* Full = FillStorage();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);

  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    if (FromXML) {
      LoadXML(*Copy, XML);
    } else {
      LoadBinary(*Copy, Binary);
    }
    ASSERT_EQ(Copy->Items->Count(), 2);
    auto* Read = dynamic_cast<TStoredSample*>(Copy->Items->GetItem(0));
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->ID(), SampleID);
    EXPECT_EQ(Read->CustomID(), Full->CustomID());
    EXPECT_EQ(Read->Code, Full->Code);
    EXPECT_EQ(Read->Name, Full->Name);
    EXPECT_EQ(Read->Count, 3);
    EXPECT_EQ(Read->Barcode, u"4711");
    EXPECT_TRUE(Read->AtSite);
    EXPECT_EQ(Read->Kind, TSampleKind::skLarge);
    EXPECT_EQ(Read->Factor, 2.5f);
    EXPECT_EQ(Read->Level, u"EG");
    EXPECT_EQ(Read->Email, u"a@b.de");
    EXPECT_EQ(Read->Group, u"A");
    EXPECT_EQ(Read->Partner, Copy->Items->GetItem(1));
    ASSERT_EQ(Read->Parts->Count(), 1);
    EXPECT_EQ(Read->Parts->GetItem(0)->ID(), PartID);
    // What is read is written again the same way.
    Copy->ClearStamps();
    TTestModelStorage::ClearStamps(*Read->Parts);
    EXPECT_EQ(SavedXML(*Copy), XML);
    if (!FromXML) { // the XML form does not carry the GUIDs of lists
      EXPECT_EQ(SavedBinary(*Copy), Binary);
    }
  }
}

TEST_F(VELStoredFormTest, ANewObjectWritesTheValueItsFormDefaultsOtherwise) {
  // AtSite starts false while the form's default is true: a new object
  // writes false, and a stored one without the element reads true.
  TStoredSample* Sample = NewSample(SampleID, u"S");
  EXPECT_NE(SavedXML(*Storage).find("<AtSite>0</AtSite>"), std::string::npos);
  ReadPropertiesFromXML(*Sample, Storage.get(), "  <Code>S</Code>\n  <Kind>1</Kind>\n");
  EXPECT_TRUE(Sample->AtSite);
}

TEST_F(VELStoredFormTest, MissingValuesReadByTheirMode) {
  TStoredSample* Sample = NewSample(SampleID, u"S");
  Sample->Count = 99;
  Sample->Barcode = u"old";
  Sample->Factor = 9;
  Sample->SetCustomID(u"old");
  // Without the unless-default and always-written values, their defaults.
  ReadPropertiesFromXML(*Sample, Storage.get(), "  <Code>T</Code>\n  <Kind>2</Kind>\n");
  EXPECT_EQ(Sample->Code, u"T");
  EXPECT_EQ(Sample->Kind, TSampleKind::skLarge);
  EXPECT_EQ(Sample->Count, 7);
  EXPECT_EQ(Sample->Barcode, u"");
  EXPECT_EQ(Sample->Factor, 1.0f);
  EXPECT_EQ(Sample->CustomID(), u"");

  // A required value that is missing stops the reading.
  struct TCase {
    const char* Body;
    const char* Tag;
  };
  const TCase Cases[] = {
      {"  <Kind>1</Kind>\n", "Code"},
      {"  <Code>T</Code>\n", "Kind"},
  };
  for (const TCase& Case : Cases) {
    try {
      ReadPropertiesFromXML(*Sample, Storage.get(), Case.Body);
      ADD_FAILURE() << "no error without " << Case.Tag;
    } catch (const ETesselDataObjectReaderError& E) {
      EXPECT_EQ(ToUtf8(E.Message()),
                std::string("Knoten /Storage konnte nicht gelesen werden: XML-Tag \"") + Case.Tag +
                    "\" erwartet.");
    }
  }
}

TEST_F(VELStoredFormTest, AHookReadsWithTheCurrentValueAsDefault) {
  TStoredSample* Sample = NewSample(SampleID, u"S");
  Sample->Email = u"kept@b.de";
  ReadPropertiesFromXML(*Sample, Storage.get(), "  <Code>S</Code>\n  <Kind>0</Kind>\n");
  EXPECT_EQ(Sample->Email, u"kept@b.de");
  ReadPropertiesFromXML(*Sample, Storage.get(),
                        "  <Code>S</Code>\n  <Kind>0</Kind>\n  <Email>new@b.de</Email>\n");
  EXPECT_EQ(Sample->Email, u"new@b.de");
}

TEST_F(VELStoredFormTest, ReleaseGatesFollowTheReleaseTheStorageReads) {
  const std::string Body = "  <Code>S</Code>\n  <Kind>0</Kind>\n  <Level>OG</Level>\n"
                           "  <WholeClass>0</WholeClass>\n";
  struct TCase {
    const char16_t* Release;
    const char16_t* Level; // "-" : left as it was
    const char16_t* Group;
  };
  const TCase Cases[] = {
      {u"6.0.173", u"OG", u""}, // the current form: Level read, WholeClass ignored
      {u"6.0.171", u"OG", u""}, // Level came with 6.0.171
      {u"6.0.170", u"-", u""},  // before it: Level not read
      {u"6.0.101", u"-", u""},  // WholeClass went away with 6.0.101
      {u"6.0.100", u"-", u"G"}, // before it: WholeClass false makes the group "G"
      {u"", u"-", u"G"},        // no release: the oldest form
      {u"7.0.0", u"OG", u""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(ToUtf8(Case.Release));
    Storage->Release = Case.Release;
    TStoredSample* Sample = NewSample(SampleID, u"S");
    Sample->Level = u"-";
    ReadPropertiesFromXML(*Sample, Storage.get(), Body);
    EXPECT_EQ(Sample->Level, Case.Level);
    EXPECT_EQ(Sample->Group, Case.Group);
    Storage->Items->Clear();
  }
  // WholeClass true or missing keeps the group as stored.
  Storage->Release = u"6.0.100";
  TStoredSample* Sample = NewSample(SampleID, u"S");
  ReadPropertiesFromXML(*Sample, Storage.get(),
                        "  <Code>S</Code>\n  <Kind>0</Kind>\n  <Group>B</Group>\n");
  EXPECT_EQ(Sample->Group, u"B");
}

TEST_F(VELStoredFormTest, TheBinaryFormOfAnOlderReleaseHasItsOwnPositions) {
  // An older binary form: no Level, but WholeClass after Group.
  TStoredSample* Sample = NewSample(SampleID, u"S");
  TMemoryStream Stream;
  {
    TTesselDataObjectBinWriter Writer(Storage.get(), Stream, true);
    TTesselDataProperties P(Writer);
    Sample->TVELDataObject::DefineDataProperties(P);
    Writer.WriteString(u"Code", u"Old");
    Writer.WriteString(u"Name", u"N");
    Writer.WriteLongInt(u"Count", 5);
    Writer.WriteString(u"Barcode", u"B");
    Writer.WriteBoolean(u"AtSite", true);
    Writer.WriteByte(u"Kind", 1);
    Writer.WriteSingle(u"Factor", 1.5f);
    Writer.WriteString(u"Email", u"e");
    Writer.WriteString(u"Group", u"");
    Writer.WriteBoolean(u"WholeClass", false);
    Writer.WriteDataObjectRef(u"Partner", nullptr);
    Writer.WriteDataList(u"Parts", *Sample->Parts);
  }
  Storage->Release = u"6.0.100";
  Sample->Level = u"-";
  ReadPropertiesFromBinary(*Sample, Storage.get(), BytesOf(Stream));
  EXPECT_EQ(Sample->Code, u"Old");
  EXPECT_EQ(Sample->Factor, 1.5f);
  EXPECT_EQ(Sample->Email, u"e");
  EXPECT_EQ(Sample->Level, u"-");
  EXPECT_EQ(Sample->Group, u"G");
}

TEST_F(VELStoredFormTest, WithoutAModelStorageTheCurrentFormIsRead) {
  auto Loose = TStoredSample::Create();
  Loose->Level = u"-";
  const std::string Text = Document("  <Code>S</Code>\n  <Kind>0</Kind>\n  <Level>OG</Level>\n"
                                    "  <WholeClass>0</WholeClass>\n");
  TReadOnlyMemoryStream Stream(Text.data(), static_cast<std::int64_t>(Text.size()));
  TTesselDataObjectXMLReader Reader(nullptr, Stream, true);
  Loose->ReadProperties(Reader);
  EXPECT_EQ(Loose->Level, u"OG");
  EXPECT_EQ(Loose->Group, u"");
}

TEST(VELReleaseGateTest, ReadsAndWrites) {
  const TVELReleaseGate None;
  const TVELReleaseGate Since = TVELReleaseGate::Since(u"6.0.168");
  const TVELReleaseGate Before = TVELReleaseGate::Before(u"6.0.168");
  EXPECT_TRUE(None.Writes());
  EXPECT_TRUE(Since.Writes());
  EXPECT_FALSE(Before.Writes());
  EXPECT_TRUE(None.Reads(u""));
  EXPECT_TRUE(Since.Reads(u"6.0.168"));
  EXPECT_TRUE(Since.Reads(u"6.1"));
  EXPECT_FALSE(Since.Reads(u"6.0.167"));
  EXPECT_FALSE(Since.Reads(u"abc")); // not numeric: the oldest release
  EXPECT_TRUE(Before.Reads(u"6.0.167"));
  EXPECT_FALSE(Before.Reads(u"6.0.168"));
  EXPECT_TRUE(Before.Reads(u""));
}

} // namespace
} // namespace velora::modeltest
