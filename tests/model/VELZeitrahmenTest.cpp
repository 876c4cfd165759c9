/*
 * Pins down the behaviour of time frames and of the rows, markings and position schemes they own:
 * initial and computed values, the XML and binary forms, look-up, typed lists, setters, copying,
 * clearing and change logs. Most tests start with AddFrame or AddFullFrame, which place a frame in
 * the storage of the fixture. The storage supplies the version counter and the change log that the
 * later tests read. Stamps have to be cleared after the last edit and before a stored form is
 * compared with a literal, since they are part of what is written.
 */
#include "ModelTestSupport.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "foundation/TesselContainers.h"
#include "model/VELZeitrahmen.h"

#include <functional>
#include <limits>

namespace velora::modeltest {
namespace {

// Fixed IDs make the expected texts and bytes repeatable. The ones ending in A1 to A3 belong to
// the lists of a frame and not to items; they show up in the binary form and in journaled list
// operations, but not in the XML.
const TGUID FrameID = StringToGUID(u"{7F000000-0000-0000-0000-000000000001}");
const TGUID RowID = StringToGUID(u"{7F000000-0000-0000-0000-000000000002}");
const TGUID MarkingID = StringToGUID(u"{7F000000-0000-0000-0000-000000000003}");
const TGUID SchemeID = StringToGUID(u"{7F000000-0000-0000-0000-000000000004}");
const TGUID RowsID = StringToGUID(u"{7F000000-0000-0000-0000-0000000000A1}");
const TGUID MarkingsID = StringToGUID(u"{7F000000-0000-0000-0000-0000000000A2}");
const TGUID SchemesID = StringToGUID(u"{7F000000-0000-0000-0000-0000000000A3}");

class VELZeitrahmenTest : public ModelTest {
protected:
  VELZeitrahmenTest() { Storage = TTestModelStorage::Create(); }

  // A new frame in the storage's list of items.
  TVELZeitrahmen* AddFrame(UStringView ACode, const TGUID& AnID = TGUID()) {
    // A default-constructed ID stands for "none given" and selects the Create overload without an
    // ID; tests that compare stored forms or look objects up by ID pass one.
    TTesselDataPtr<TVELZeitrahmen> Frame = AnID == TGUID()
                                               ? TVELZeitrahmen::Create(Storage.get())
                                               : TVELZeitrahmen::Create(Storage.get(), AnID);
    Frame->SetKuerzel(ACode);
    // The pointer has to be fetched before release(), which leaves the smart pointer empty.
    // Callers receive a plain pointer and must not delete it, as the storage's list has taken the
    // frame over.
    TVELZeitrahmen* Result = Frame.get();
    Storage->Items->Add(Frame.release());
    return Result;
  }

  // A frame with every value off its default and one row, marking and scheme.
  TVELZeitrahmen* AddFullFrame() {
    TVELZeitrahmen* Frame = AddFrame(u"Std", FrameID);
    // The values differ from the initial ones on purpose, so a property that gets lost in storing
    // or copying is noticed. A frame that silently kept 10 lessons or 45 minutes would fail
    // against the 8 and 50 set here.
    Frame->SetBemerkung(u"Standard");
    Frame->SetStdProTag(8);
    Frame->SetMinutenProStd(50);
    Frame->SetEinheitenProStd(2);
    Frame->SetDefaultStdSichtbar(1);
    Frame->SetVormittagBisStd(5);
    Frame->SetBookAdaptive(false);
    Frame->SetKeinePauseInTermin(true);
    Frame->SetTerminPassgenau(true);
    Frame->SetDoppelStdPosBeachten(true);
    // The three lists get known IDs because their GUIDs are written in the binary form and name
    // the list in the change log; ClearEmptiesMarkingsRowsAndSchemesInThisOrder relies on them to
    // tell the clearances apart.
    Frame->Zeilen().AssignID(RowsID);
    Frame->Markierungen().AssignID(MarkingsID);
    Frame->Positionsschemata().AssignID(SchemesID);

    auto Row = TVELZeitrahmenzeile::Create(Storage.get(), RowID);
    Row->SetBezeichnung(u"1.");
    Row->SetDoppelStd(true);
    // Times are fractions of a day without a date part, so 8:00 is 8/24 or about 0.333. In the XML
    // they therefore appear on the zero day, 1899-12-30.
    Row->SetStart(EncodeTime(8, 0, 0, 0));
    Row->SetEnde(EncodeTime(8, 50, 0, 0));
    Row->SetTrennlinienfarbe(0x0000FF);
    Frame->Zeilen().Add(Row.release());
    auto Marking = TVELZeitrahmenmarkierung::Create(Storage.get(), MarkingID);
    Marking->SetFarbe(0x00FF00);
    Marking->SetZeile(3);
    Marking->SetUnterzeile(1);
    Frame->Markierungen().Add(Marking.release());
    auto Scheme = TVELPositionsschema::Create(Storage.get(), SchemeID);
    Scheme->SetDauer(45);
    // The positions are filled in a local array and handed over as a whole with SetPositionen. In
    // the XML they become one text separated by semicolons, "1;3;5".
    TTesselIntegerArray Positions;
    for (const std::int32_t Position : {1, 3, 5}) {
      Positions.Add(Position);
    }
    Scheme->SetPositionen(Positions);
    Frame->Positionsschemata().Add(Scheme.release());
    // Comes last because the setters and insertions above would otherwise leave their marks in the
    // stored form.
    ClearStamps(*Frame);
    return Frame;
  }

  // Clears the stamps of the storage, the frame, its lists and their items.
  void ClearStamps(TVELZeitrahmen& AFrame) {
    Storage->ClearStamps();
    // The three lists have different static types, so each is cast to the common base to let the
    // braces form one list of pointers. Items are visited one level deep, which suffices because
    // rows, markings and schemes hold no lists of data objects here.
    for (TTesselDataList* List : {static_cast<TTesselDataList*>(&AFrame.Zeilen()),
                                  static_cast<TTesselDataList*>(&AFrame.Markierungen()),
                                  static_cast<TTesselDataList*>(&AFrame.Positionsschemata())}) {
      TTestModelStorage::ClearStamps(*List);
      for (TTesselDataObject* Item : *List) {
        TTestModelStorage::ClearStamps(*Item);
      }
    }
  }

  // Each recorded change counts the document's version up by one.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- New objects, computed values ---------------------------------------------------------------

TEST_F(VELZeitrahmenTest, NewObjectsStartWithTheirInitialValues) {
  // An empty code is passed because AddFrame calls SetKuerzel in any case; everything else checked
  // below is what Create left. The minutes per day follow from 10 lessons of 45 minutes, 450, and
  // one unit per lesson makes a unit 45 minutes long.
  TVELZeitrahmen* Frame = AddFrame(u"");
  EXPECT_EQ(Frame->StdProTag(), 10);
  EXPECT_EQ(Frame->MinutenProStd(), 45);
  EXPECT_EQ(Frame->EinheitenProStd(), 1);
  EXPECT_EQ(Frame->DefaultStdSichtbar(), 10);
  EXPECT_EQ(Frame->VormittagBisStd(), 6);
  EXPECT_TRUE(Frame->BookAdaptive());
  EXPECT_FALSE(Frame->TerminPassgenau());
  EXPECT_FALSE(Frame->KeinePauseInTermin());
  EXPECT_FALSE(Frame->DoppelStdPosBeachten());
  EXPECT_EQ(Frame->Bemerkung(), u"");
  EXPECT_EQ(Frame->MinutenProTag(), 450);
  EXPECT_FLOAT_EQ(Frame->MinutenProEinheit(), 45.0f);
  for (const TTesselDataList* List : {static_cast<TTesselDataList*>(&Frame->Zeilen()),
                                      static_cast<TTesselDataList*>(&Frame->Markierungen()),
                                      static_cast<TTesselDataList*>(&Frame->Positionsschemata())}) {
    // A new frame has its lists from the start, empty and owning their items. The frame being
    // their owner is also what lets a list name the frame in its display name, as the test
    // DisplayNames shows.
    EXPECT_TRUE(List->IsEmpty());
    EXPECT_TRUE(List->ItemOwner());
    EXPECT_EQ(List->Owner(), Frame);
  }

  auto Row = TVELZeitrahmenzeile::Create(Storage.get());
  EXPECT_EQ(Row->Bezeichnung(), u"");
  EXPECT_FALSE(Row->DoppelStd());
  EXPECT_EQ(Row->Start(), 0);
  EXPECT_EQ(Row->Ende(), 0);
  // This is the value of VELNoColor, meaning that no colour is chosen. Zero would not do as a
  // marker, since 0 is an ordinary colour that a setter can store.
  EXPECT_EQ(Row->Trennlinienfarbe(), 0x1FFFFFFF);
  auto Marking = TVELZeitrahmenmarkierung::Create(Storage.get());
  EXPECT_EQ(Marking->Farbe(), 0x1FFFFFFF);
  EXPECT_EQ(Marking->Zeile(), 0);
  EXPECT_EQ(Marking->Unterzeile(), 0);
  auto Scheme = TVELPositionsschema::Create(Storage.get());
  // A new scheme starts with 90, whereas a scheme read without a Duration element gets 2. The two
  // defaults are independent, and the tests on the stored form depend on the difference.
  EXPECT_EQ(Scheme->Dauer(), 90);
  EXPECT_TRUE(Scheme->Positionen().IsEmpty());
}

TEST_F(VELZeitrahmenTest, MinutesPerUnitCountFewerThanOneUnitAsOne) {
  TVELZeitrahmen* Frame = AddFrame(u"F");
  struct TCase {
    std::int32_t Minuten, Einheiten;
    float Expected;
  };
  // The units are raised to at least 1 before dividing: 45 / 2 gives 22.5, while 0, -3 and the
  // smallest integer all give 45 / 1. The division is done in floating point, or 50 / 3 would lose
  // its fraction.
  for (const TCase& Case :
       {TCase{45, 1, 45.0f}, TCase{45, 2, 22.5f}, TCase{50, 3, 50.0f / 3}, TCase{45, 0, 45.0f},
        TCase{45, -3, 45.0f}, TCase{45, std::numeric_limits<std::int32_t>::min(), 45.0f}}) {
    SCOPED_TRACE(testing::Message() << Case.Minuten << " / " << Case.Einheiten);
    Frame->SetMinutenProStd(Case.Minuten);
    Frame->SetEinheitenProStd(Case.Einheiten);
    EXPECT_FLOAT_EQ(Frame->MinutenProEinheit(), Case.Expected);
    // Only the computed result treats the units as 1. The property itself keeps 0 or a negative
    // number, so storing a frame does not alter what was entered.
    EXPECT_EQ(Frame->EinheitenProStd(), Case.Einheiten) << "the stored value stays";
  }
}

TEST_F(VELZeitrahmenTest, MinutesPerDayStayWithinTheirRange) {
  TVELZeitrahmen* Frame = AddFrame(u"F");
  constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
  struct TCase {
    std::int32_t Stunden, Minuten, Expected;
  };
  // The product is limited to the 32-bit range instead of wrapping round. 100000 x 100000 is
  // 10,000,000,000 and ends at the maximum 2,147,483,647; the smallest integer times 2 ends at the
  // minimum. Negative products inside the range, such as -2 x 45 = -90, pass through unchanged.
  for (const TCase& Case : {TCase{8, 50, 400}, TCase{0, 45, 0}, TCase{-2, 45, -90},
                            TCase{100000, 100000, Max}, TCase{Min, 2, Min}}) {
    SCOPED_TRACE(testing::Message() << Case.Stunden << " x " << Case.Minuten);
    Frame->SetStdProTag(Case.Stunden);
    Frame->SetMinutenProStd(Case.Minuten);
    EXPECT_EQ(Frame->MinutenProTag(), Case.Expected);
  }
}

// --- Stored form
// ----------------------------------------------------------------------------------

TEST_F(VELZeitrahmenTest, GoldenXMLOfANewFrame) {
  // The frame needs its fixed ID here, as the ID is part of the expected text. Only the storage's
  // stamps are cleared, because the lists are empty and do not appear in the XML.
  AddFrame(u"", FrameID);
  Storage->ClearStamps();
  // The required values, and "DoubleLessonsPos" whose form default differs
  // from the initial value; empty lists are left out.
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="TimeFrame" ID="{7F000000-0000-0000-0000-000000000001}">
        <CID />
        <Code />
        <LessonsPerDay>10</LessonsPerDay>
        <MinutesPerHour>45</MinutesPerHour>
        <UnitsPerHour>1</UnitsPerHour>
        <FirstHour>10</FirstHour>
        <MorningLessonTo>6</MorningLessonTo>
        <DoubleLessonsPos>0</DoubleLessonsPos>
      </Item>
    </Items>
  </Items>
)"));
}

// The expected text for AddFullFrame. DoubleLessonsPos is absent although the frame sets it,
// because true is its form default and such values are left out; BookAdaptive appears because
// false is not its default. The colours are decimal: 0x0000FF becomes 255 and 0x00FF00 becomes
// 65280.
const char* const FullFrameBody = R"(  <Items>
    <Items>
      <Item Class="TimeFrame" ID="{7F000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>Std</Code>
        <Name>Standard</Name>
        <LessonsPerDay>8</LessonsPerDay>
        <MinutesPerHour>50</MinutesPerHour>
        <UnitsPerHour>2</UnitsPerHour>
        <FirstHour>1</FirstHour>
        <MorningLessonTo>5</MorningLessonTo>
        <Rows>
          <Items>
            <Item Class="TimeFrameRow" ID="{7F000000-0000-0000-0000-000000000002}">
              <CID />
              <Name>1.</Name>
              <DoubleLesson>1</DoubleLesson>
              <Start>1899-12-30T08:00:00.000Z</Start>
              <End>1899-12-30T08:50:00.000Z</End>
              <SeparatorLineColor>255</SeparatorLineColor>
            </Item>
          </Items>
        </Rows>
        <Markings>
          <Items>
            <Item Class="TimeFrameMarking" ID="{7F000000-0000-0000-0000-000000000003}">
              <CID />
              <Color>65280</Color>
              <Row>3</Row>
              <Subline>1</Subline>
            </Item>
          </Items>
        </Markings>
        <Positions>
          <Items>
            <Item Class="PositionScheme" ID="{7F000000-0000-0000-0000-000000000004}">
              <CID />
              <Duration>45</Duration>
              <Positions>1;3;5</Positions>
            </Item>
          </Items>
        </Positions>
        <BookAdaptive>0</BookAdaptive>
        <NoGapInLesson>1</NoGapInLesson>
        <LessonFitsSlot>1</LessonFitsSlot>
      </Item>
    </Items>
  </Items>
)";

TEST_F(VELZeitrahmenTest, GoldenXMLOfAFrameWithRowsMarkingsAndSchemes) {
  AddFullFrame();
  EXPECT_EQ(SavedXML(*Storage), Document(FullFrameBody));
}

TEST_F(VELZeitrahmenTest, BothFormsRoundTrip) {
  AddFullFrame();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  // Both forms are loaded into a fresh storage and run through the same checks, so a value that
  // one form drops fails under the name given by the trace.
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    ASSERT_EQ(Copy->Items->Count(), 1);
    // The checked cast confirms that reading created a frame from the class name in the stored
    // form; the assertion after it keeps a null pointer from being used further down.
    auto* Frame = dynamic_cast<TVELZeitrahmen*>(Copy->Items->GetItem(0));
    ASSERT_NE(Frame, nullptr);
    EXPECT_EQ(Frame->Kuerzel(), u"Std");
    EXPECT_EQ(Frame->Bemerkung(), u"Standard");
    EXPECT_EQ(Frame->StdProTag(), 8);
    EXPECT_EQ(Frame->MinutenProStd(), 50);
    EXPECT_EQ(Frame->EinheitenProStd(), 2);
    EXPECT_EQ(Frame->DefaultStdSichtbar(), 1);
    EXPECT_EQ(Frame->VormittagBisStd(), 5);
    EXPECT_FALSE(Frame->BookAdaptive());
    EXPECT_TRUE(Frame->KeinePauseInTermin());
    EXPECT_TRUE(Frame->TerminPassgenau());
    EXPECT_TRUE(Frame->DoppelStdPosBeachten());
    ASSERT_EQ(Frame->Zeilen().Count(), 1);
    const TVELZeitrahmenzeile* Row = Frame->Zeilen().GetItem(0);
    EXPECT_EQ(Row->ID(), RowID);
    EXPECT_EQ(Row->Bezeichnung(), u"1.");
    EXPECT_TRUE(Row->DoppelStd());
    EXPECT_EQ(Row->Start(), EncodeTime(8, 0, 0, 0));
    EXPECT_EQ(Row->Ende(), EncodeTime(8, 50, 0, 0));
    EXPECT_EQ(Row->Trennlinienfarbe(), 0x0000FF);
    ASSERT_EQ(Frame->Markierungen().Count(), 1);
    const TVELZeitrahmenmarkierung* Marking = Frame->Markierungen().GetItem(0);
    EXPECT_EQ(Marking->Farbe(), 0x00FF00);
    EXPECT_EQ(Marking->Zeile(), 3);
    EXPECT_EQ(Marking->Unterzeile(), 1);
    ASSERT_EQ(Frame->Positionsschemata().Count(), 1);
    const TVELPositionsschema* Scheme = Frame->Positionsschemata().GetItem(0);
    EXPECT_EQ(Scheme->Dauer(), 45);
    // The positions are compared as delimited text, which covers their number, values and order in
    // one check.
    EXPECT_EQ(Scheme->Positionen().GetAsDelimitedText(), u"1;3;5");
    // What is read is written again the same way.
    ClearStamps(*Frame);
    EXPECT_EQ(SavedXML(*Copy), XML);
    if (!FromXML) { // the XML form does not carry the GUIDs of lists
      EXPECT_EQ(SavedBinary(*Copy), Binary);
    }
  }
}

// The data-object part every model object writes first: Version, Changed,
// ChangedBy, Created, CreatedBy, all zero or empty, and an empty "CID".
const char* const DataObjectHead = "00 00 00 00 00 00 00 00" // Version
                                   "00 00 00 00 00 00 00 00" // Changed
                                   "00 00 00 00"             // ChangedBy
                                   "00 00 00 00 00 00 00 00" // Created
                                   "00 00 00 00"             // CreatedBy
                                   "00 00 00 00";            // CID

// An empty list: its GUID, its own data-object part and no items.
std::string EmptyList(const char* AGuidBytes) {
  // A list writes 32 bytes for its stamps and not the 36 of DataObjectHead, as it has no CID.
  // Together with the 16 bytes of the GUID and the 4 of the item count, an empty list takes 52
  // bytes.
  return std::string(AGuidBytes) + "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                   "00 00 00 00 00 00 00 00 00 00 00 00" // Version .. CreatedBy
                                   "00 00 00 00";                        // no items
}

TEST_F(VELZeitrahmenTest, GoldenBinaryOfAFrame) {
  TVELZeitrahmen* Frame = AddFrame(u"S");
  Frame->SetBemerkung(u"B");
  Frame->SetDoppelStdPosBeachten(true);
  // Without assigned IDs the list GUIDs in the output would not match the literal bytes below. In
  // binary the first GUID field is little-endian, so 7F000000 reads 00 00 00 7F, while the last
  // bytes keep their written order and end in A1, A2 or A3.
  Frame->Zeilen().AssignID(RowsID);
  Frame->Markierungen().AssignID(MarkingsID);
  Frame->Positionsschemata().AssignID(SchemesID);
  ClearStamps(*Frame);
  // Every row in table order, defaults included.
  EXPECT_EQ(ToHex(WrittenBinary(*Frame, Storage.get())),
            ToHex(hex(std::string(DataObjectHead) +
                      "01 00 00 00 53 00" // Code "S"
                      "01 00 00 00 42 00" // Name "B"
                      "0A 00 00 00"       // LessonsPerDay 10
                      "2D 00 00 00"       // MinutesPerHour 45
                      "01 00 00 00"       // UnitsPerHour 1
                      "0A 00 00 00"       // FirstHour 10
                      "06 00 00 00" +     // MorningLessonTo 6
                      EmptyList("00 00 00 7F 00 00 00 00 00 00 00 00 00 00 00 A1") + // Rows
                      EmptyList("00 00 00 7F 00 00 00 00 00 00 00 00 00 00 00 A2") + // Markings
                      EmptyList("00 00 00 7F 00 00 00 00 00 00 00 00 00 00 00 A3") + // Positions
                      "01"                                                           // BookAdaptive
                      "00"     // NoGapInLesson
                      "00"     // LessonFitsSlot
                      "01"))); // DoubleLessonsPos
}

TEST_F(VELZeitrahmenTest, GoldenBinaryOfARowAMarkingAndAScheme) {
  // The items are written on their own, without a frame or list around them, so the bytes hold
  // just the data-object part and their own properties.
  auto Row = TVELZeitrahmenzeile::Create(Storage.get());
  Row->SetBezeichnung(u"1");
  // Halves and quarters have exact binary forms, which keeps the expected bytes short: 0.5 is 3FE0
  // followed by zeros and 0.75 is 3FE8 followed by zeros, each stored lowest byte first.
  Row->SetStart(0.5);
  Row->SetEnde(0.75);
  TTestModelStorage::ClearStamps(*Row);
  EXPECT_EQ(ToHex(WrittenBinary(*Row, Storage.get())),
            ToHex(hex(std::string(DataObjectHead) + "01 00 00 00 31 00"       // Name "1"
                                                    "00"                      // DoubleLesson
                                                    "00 00 00 00 00 00 E0 3F" // Start 0.5
                                                    "00 00 00 00 00 00 E8 3F" // End 0.75
                                                    "FF FF FF 1F"))); // SeparatorLineColor: none

  auto Marking = TVELZeitrahmenmarkierung::Create(Storage.get());
  // The colour is left alone so that the marker for "none" is seen in the output; unlike in the
  // XML, no property is skipped in the binary form for having its default.
  Marking->SetZeile(2);
  Marking->SetUnterzeile(1);
  TTestModelStorage::ClearStamps(*Marking);
  EXPECT_EQ(ToHex(WrittenBinary(*Marking, Storage.get())),
            ToHex(hex(std::string(DataObjectHead) + "FF FF FF 1F"     // Color: none
                                                    "02 00 00 00"     // Row
                                                    "01 00 00 00"))); // Subline

  auto Scheme = TVELPositionsschema::Create(Storage.get());
  TTesselIntegerArray Positions;
  // An array is written as its count and then its values: 2, 7 and -1, the last as FF FF FF FF.
  // The duration of 90 is untouched from Create and appears as 5A.
  Positions.Add(7);
  Positions.Add(-1);
  Scheme->SetPositionen(Positions);
  TTestModelStorage::ClearStamps(*Scheme);
  EXPECT_EQ(ToHex(WrittenBinary(*Scheme, Storage.get())),
            ToHex(hex(std::string(DataObjectHead) +
                      "5A 00 00 00"                             // Duration 90
                      "02 00 00 00 07 00 00 00 FF FF FF FF"))); // Positions 7, -1
}

TEST_F(VELZeitrahmenTest, BinaryFormsReadBack) {
  auto Scheme = TVELPositionsschema::Create(Storage.get());
  // The scheme that is read into starts with 90, so finding 2 afterwards proves that the value
  // came from the bytes. In XML this duration would be left out.
  Scheme->SetDauer(2);
  TTesselIntegerArray Positions;
  Positions.Add(4);
  Scheme->SetPositionen(Positions);
  auto Read = TVELPositionsschema::Create(Storage.get());
  ReadPropertiesFromBinary(*Read, Storage.get(), WrittenBinary(*Scheme, Storage.get()));
  EXPECT_EQ(Read->Dauer(), 2);
  EXPECT_EQ(Read->Positionen().GetAsDelimitedText(), u"4");

  auto Marking = TVELZeitrahmenmarkierung::Create(Storage.get());
  Marking->SetFarbe(7);
  // A negative row has to come back negative, which shows that the four bytes are read as a signed
  // number.
  Marking->SetZeile(-1);
  auto ReadMarking = TVELZeitrahmenmarkierung::Create(Storage.get());
  ReadPropertiesFromBinary(*ReadMarking, Storage.get(), WrittenBinary(*Marking, Storage.get()));
  EXPECT_EQ(ReadMarking->Farbe(), 7);
  EXPECT_EQ(ReadMarking->Zeile(), -1);
}

TEST_F(VELZeitrahmenTest, FormDefaultsThatDifferFromTheInitialValues) {
  // A frame stored without "DoubleLessonsPos" or "BookAdaptive" reads both as true.
  TVELZeitrahmen* Frame = AddFrame(u"F");
  // Set to false first, as a new frame has true already and the check below would pass even if
  // reading left the property alone. DoppelStdPosBeachten needs no such step, because it starts as
  // false and must become true.
  Frame->SetBookAdaptive(false);
  ReadPropertiesFromXML(*Frame, Storage.get(),
                        "  <Code>F</Code>\n  <LessonsPerDay>6</LessonsPerDay>\n"
                        "  <MinutesPerHour>60</MinutesPerHour>\n  <UnitsPerHour>0</UnitsPerHour>\n"
                        "  <FirstHour>2</FirstHour>\n  <MorningLessonTo>4</MorningLessonTo>\n");
  EXPECT_TRUE(Frame->DoppelStdPosBeachten());
  EXPECT_TRUE(Frame->BookAdaptive());
  EXPECT_FALSE(Frame->KeinePauseInTermin());
  EXPECT_FALSE(Frame->TerminPassgenau());
  EXPECT_EQ(Frame->StdProTag(), 6);
  EXPECT_EQ(Frame->EinheitenProStd(), 0) << "read as stored";
  EXPECT_FLOAT_EQ(Frame->MinutenProEinheit(), 60.0f);

  // A scheme of duration 2 has no "Duration" element and reads back as 2;
  // a new scheme writes 90.
  auto Scheme = TVELPositionsschema::Create(Storage.get(), SchemeID);
  // The list gets the pointer while the smart pointer still holds it; release() on the next line
  // ends that double hold and has to follow before the smart pointer goes out of scope.
  Storage->Items->Add(Scheme.get());
  TVELPositionsschema* New = Scheme.release();
  Storage->ClearStamps();
  EXPECT_NE(SavedXML(*Storage).find("<Duration>90</Duration>"), std::string::npos);
  // With the form default in place the element disappears altogether. The same number must be used
  // for writing and reading, or a scheme of duration 2 would come back with another duration.
  New->SetDauer(2);
  EXPECT_EQ(SavedXML(*Storage).find("<Duration>"), std::string::npos);
  // 33 is neither the initial value nor the form default, so the 2 found after reading can only
  // stem from the missing element.
  New->SetDauer(33);
  ReadPropertiesFromXML(*New, Storage.get(), "  <Positions>2;4</Positions>\n");
  EXPECT_EQ(New->Dauer(), 2);
  EXPECT_EQ(New->Positionen().GetAsDelimitedText(), u"2;4");
}

TEST_F(VELZeitrahmenTest, EveryRequiredElementMustBeThere) {
  // Each table names the required elements with an acceptable value. An element that becomes
  // required later has to be added here, since otherwise even the pass with all elements present
  // would throw.
  const std::vector<std::pair<std::string, std::string>> Frame = {
      {"Code", "F"},         {"LessonsPerDay", "8"}, {"MinutesPerHour", "45"},
      {"UnitsPerHour", "1"}, {"FirstHour", "1"},     {"MorningLessonTo", "5"}};
  const std::vector<std::pair<std::string, std::string>> Marking = {{"Row", "1"}, {"Subline", "0"}};
  struct TCase {
    const TTesselDataClass* Class;
    const std::vector<std::pair<std::string, std::string>>* Elements;
  };
  for (const TCase& Case : {TCase{&TVELZeitrahmen::StaticDataClass(), &Frame},
                            TCase{&TVELZeitrahmenmarkierung::StaticDataClass(), &Marking}}) {
    // The index deliberately runs one past the end. For the six elements of a frame, passes 0 to 5
    // each leave one out and must fail, and pass 6 leaves out nothing and must succeed, which
    // rules out that the others failed for an unrelated reason.
    for (std::size_t Missing = 0; Missing <= Case.Elements->size(); ++Missing) {
      std::string Body;
      for (std::size_t I = 0; I < Case.Elements->size(); ++I) {
        if (I != Missing) {
          const auto& [Tag, Value] = (*Case.Elements)[I];
          Body += "  <" + Tag + ">" + Value + "</" + Tag + ">\n";
        }
      }
      // Creating through the class description lets frames and markings share one loop. A new
      // object is made for each pass, so nothing read earlier can stand in for the missing
      // element.
      TTesselDataPtr<TTesselDataAbstractObject> Object = Case.Class->Create(Storage.get(), FrameID);
      if (Missing == Case.Elements->size()) {
        EXPECT_NO_THROW(ReadPropertiesFromXML(*Object, Storage.get(), Body)) << "all present";
        continue;
      }
      SCOPED_TRACE((*Case.Elements)[Missing].first);
      // A try block is used in place of EXPECT_THROW because the message is examined too: it has
      // to name the missing element in quotation marks, for example "FirstHour".
      try {
        ReadPropertiesFromXML(*Object, Storage.get(), Body);
        ADD_FAILURE() << "read without a required element";
      } catch (const ETesselDataObjectReaderError& E) {
        EXPECT_NE(ToUtf8(E.Message()).find("\"" + (*Case.Elements)[Missing].first + "\""),
                  std::string::npos)
            << ToUtf8(E.Message());
      }
    }
  }
  // A row and a scheme need nothing.
  auto Row = TVELZeitrahmenzeile::Create(Storage.get());
  EXPECT_NO_THROW(ReadPropertiesFromXML(*Row, Storage.get(), ""));
  auto Scheme = TVELPositionsschema::Create(Storage.get());
  EXPECT_NO_THROW(ReadPropertiesFromXML(*Scheme, Storage.get(), ""));
  EXPECT_EQ(Scheme->Dauer(), 2);
}

TEST_F(VELZeitrahmenTest, AListOfTheWrongItemClassCannotBeRead) {
  // A marking where the rows stand.
  const std::string Text = Document(R"(  <Items>
    <Items>
      <Item Class="TimeFrame" ID="{7F000000-0000-0000-0000-000000000001}">
        <Code>F</Code>
        <LessonsPerDay>8</LessonsPerDay>
        <MinutesPerHour>45</MinutesPerHour>
        <UnitsPerHour>1</UnitsPerHour>
        <FirstHour>1</FirstHour>
        <MorningLessonTo>5</MorningLessonTo>
        <Rows>
          <Items>
            <Item Class="TimeFrameMarking" ID="{7F000000-0000-0000-0000-000000000003}">
              <Row>1</Row>
              <Subline>0</Subline>
            </Item>
          </Items>
        </Rows>
      </Item>
    </Items>
  </Items>
)");
  EXPECT_THROW(LoadXML(*Storage, Text), ETesselDataObjectReaderError);
}

TEST_F(VELZeitrahmenTest, PlanObjectsReferToFramesByTheirPublicName) {
  // The frame stands among the items and the plan object among the masters. What is stored for the
  // plan object is a reference made of class name and ID, not a second copy of the frame.
  TVELZeitrahmen* Frame = AddFrame(u"F", FrameID);
  auto Object = TTestPlanobjekt::Create(Storage.get());
  Object->SetKuerzel(u"P");
  Object->SetZeitrahmen(Frame);
  Storage->Masters->Add(Object.release());
  const std::string XML = SavedXML(*Storage);
  EXPECT_NE(XML.find("<TimeFrame Class=\"TimeFrame\" ID=\"{7F000000-0000-0000-0000-000000000001}\" "
                     "/>"),
            std::string::npos)
      << XML;
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, SavedBinary(*Storage));
    const auto* Read = static_cast<const TVELPlanobjekt*>(Copy->Masters->GetItem(0));
    // Comparing pointers shows that the reference was resolved to the very frame loaded into the
    // copy, and not to a frame of its own or to the one in the source storage.
    EXPECT_EQ(Read->Zeitrahmen(), Copy->Items->GetItem(0));
    EXPECT_EQ(Read->Zeitrahmen()->Kuerzel(), u"F");
  }
}

TEST_F(VELZeitrahmenTest, TheClassesAreRegisteredUnderTheirPublicNames) {
  struct TCase {
    const char16_t* Name;
    const TTesselDataClass* Class;
  };
  for (const TCase& Case :
       {TCase{u"TimeFrame", &TVELZeitrahmen::StaticDataClass()},
        TCase{u"TimeFrameRow", &TVELZeitrahmenzeile::StaticDataClass()},
        TCase{u"TimeFrameMarking", &TVELZeitrahmenmarkierung::StaticDataClass()},
        TCase{u"PositionScheme", &TVELPositionsschema::StaticDataClass()}}) {
    SCOPED_TRACE(ToUtf8(Case.Name));
    // The registry has to return the same class description object, not merely an equal one. These
    // names appear as the Class attribute in stored documents, so renaming one cuts off existing
    // documents.
    EXPECT_EQ(DataClassRegistry().GetClass(Case.Name), Case.Class);
    EXPECT_EQ(Case.Class->PublicClassName, UStringView(Case.Name));
  }
}

// --- Look-up, display names, typed lists --------------------------------------------------------

TEST_F(VELZeitrahmenTest, FindKuerzelComparesExactly) {
  auto Frames = TVELZeitrahmenliste::Create(Storage.get(), true);
  EXPECT_EQ(Frames->FindKuerzel(u"Std"), nullptr) << "empty list";
  // Two frames share the code "Std" to show that the look-up goes through the list in order and
  // stops at the first match. The third differs from them by a blank alone, so any trimming or
  // stripping of blanks would confuse it with the others.
  TTesselDataPtr<TVELZeitrahmen> First = TVELZeitrahmen::Create(Storage.get());
  First->SetKuerzel(u"Std");
  TTesselDataPtr<TVELZeitrahmen> Second = TVELZeitrahmen::Create(Storage.get());
  Second->SetKuerzel(u"Std");
  TTesselDataPtr<TVELZeitrahmen> Blank = TVELZeitrahmen::Create(Storage.get());
  Blank->SetKuerzel(u"S td");
  const TVELZeitrahmen* FirstFrame = First.get();
  Frames->Add(First.release());
  Frames->Add(Second.release());
  Frames->Add(Blank.release());
  EXPECT_EQ(Frames->FindKuerzel(u"Std"), FirstFrame) << "the first of two";
  // Differences in case, a trailing blank, a mere prefix and the empty text all miss, so the whole
  // code is compared character by character and no match yields null.
  for (const char16_t* Other : {u"std", u"STD", u"Std ", u"St", u""}) {
    SCOPED_TRACE(ToUtf8(Other));
    EXPECT_EQ(Frames->FindKuerzel(Other), nullptr);
  }
  EXPECT_EQ(Frames->FindKuerzel(u"S td"), Frames->GetItem(2)) << "blanks count";
}

TEST_F(VELZeitrahmenTest, DisplayNames) {
  TVELZeitrahmen* Frame = AddFrame(u"Std");
  auto Row = TVELZeitrahmenzeile::Create(Storage.get());
  Row->SetBezeichnung(u"3.");
  auto Marking = TVELZeitrahmenmarkierung::Create(Storage.get());
  auto Scheme = TVELPositionsschema::Create(Storage.get());
  Scheme->SetDauer(45);
  auto Frames = TVELZeitrahmenliste::Create(Storage.get(), true);

  struct TCase {
    UString Actual;
    const char* Expected;
  };
  // The name of a frame uses its code, that of a row its label and that of a scheme its duration;
  // a marking has just its class name. ListDisplayName describes the list alone, while DisplayName
  // of an owned list adds the frame it belongs to.
  for (const TCase& Case : {
           TCase{Frame->DisplayName(), "Zeitrahmen \"Std\""},
           TCase{Row->DisplayName(), "Zeitrahmenzeile \"3.\""},
           TCase{Marking->DisplayName(), "Zeitrahmenmarkierung"},
           TCase{Scheme->DisplayName(), "Positionsschema \"45\""},
           TCase{Frames->ListDisplayName(), "Liste der Zeitrahmen"},
           TCase{Frame->Zeilen().ListDisplayName(), "Liste der Zeilen"},
           TCase{Frame->Markierungen().ListDisplayName(), "Liste der Markierungen"},
           TCase{Frame->Positionsschemata().ListDisplayName(), "Positionsschema-Liste\""},
           TCase{Frame->Zeilen().DisplayName(), "Liste der Zeilen von Zeitrahmen \"Std\""},
           TCase{Frame->DisplayClassName(), "Zeitrahmen"},
           TCase{Row->DisplayClassName(), "Zeitrahmenzeile"},
           TCase{Marking->DisplayClassName(), "Zeitrahmenmarkierung"},
           TCase{Scheme->DisplayClassName(), "Positionsschema"},
       }) {
    EXPECT_EQ(ToUtf8(Case.Actual), Case.Expected);
  }
}

TEST_F(VELZeitrahmenTest, TypedListsRefuseItemsOfAnotherClass) {
  TVELZeitrahmen* Frame = AddFrame(u"F");
  // Created without ownership, since the frame already belongs to the storage. An owning list
  // would delete it a second time.
  auto Frames = TVELZeitrahmenliste::Create(Storage.get(), false);
  Frames->Add(Frame);
  EXPECT_EQ(Frames->GetItem(0), Frame);
  auto Row = TVELZeitrahmenzeile::Create(Storage.get());
  // Adding through get() leaves the row with its smart pointer; the non-owning list merely refers
  // to it. Two lines on, release() hands the same row to the frame's own list, which then becomes
  // its one owner.
  Frames->Add(Row.get());
  EXPECT_THROW(Frames->GetItem(1), EInvalidCast);
  Frame->Zeilen().Add(Row.release());
  EXPECT_NE(Frame->Zeilen().GetItem(0), nullptr);
  Frame->Markierungen().Add(TVELZeitrahmenzeile::Create(Storage.get()).release());
  EXPECT_THROW(Frame->Markierungen().GetItem(0), EInvalidCast);
  Frame->Positionsschemata().Add(TVELZeitrahmenmarkierung::Create(Storage.get()).release());
  EXPECT_THROW(Frame->Positionsschemata().GetItem(0), EInvalidCast);
  // The row added above stands at index 0, so the foreign item is looked up at index 1. The
  // insertion itself goes through each time; the exception comes from the typed GetItem.
  Frame->Zeilen().Add(TVELPositionsschema::Create(Storage.get()).release());
  EXPECT_THROW(Frame->Zeilen().GetItem(1), EInvalidCast);
}

// --- Setters, Assign, Clear ---------------------------------------------------------------------

TEST_F(VELZeitrahmenTest, SettersRecordAChangeOnlyWhenTheValueDiffers) {
  // All four objects are created on the same storage, so Changes() sees the edits of each, even
  // though the row, the marking and the scheme were never put into a list.
  TVELZeitrahmen* Frame = AddFrame(u"F");
  auto Row = TVELZeitrahmenzeile::Create(Storage.get());
  auto Marking = TVELZeitrahmenmarkierung::Create(Storage.get());
  auto Scheme = TVELPositionsschema::Create(Storage.get());
  Storage->ChangeLog().Activate();
  // Each setter with the current value, then with a new one.
  struct TCase {
    const char* Name;
    std::function<void()> Same, Different;
  };
  // Each "same" value must equal what the object holds at that moment, so the entries repeat the
  // initial values, and "F" for the code because AddFrame set it. Changing an initial value means
  // changing its entry here. The new code "f" differs in case alone and still has to count as a
  // change.
  const std::vector<TCase> Cases = {
      {"Bemerkung", [&] { Frame->SetBemerkung(u""); },
       [&] {
         Frame->SetBemerkung(u"b");
       }},
      {"EinheitenProStd", [&] { Frame->SetEinheitenProStd(1); },
       [&] {
         Frame->SetEinheitenProStd(3);
       }},
      {"DefaultStdSichtbar", [&] { Frame->SetDefaultStdSichtbar(10); },
       [&] {
         Frame->SetDefaultStdSichtbar(2);
       }},
      {"Kuerzel", [&] { Frame->SetKuerzel(u"F"); },
       [&] {
         Frame->SetKuerzel(u"f");
       }},
      {"MinutenProStd", [&] { Frame->SetMinutenProStd(45); },
       [&] {
         Frame->SetMinutenProStd(60);
       }},
      {"StdProTag", [&] { Frame->SetStdProTag(10); },
       [&] {
         Frame->SetStdProTag(12);
       }},
      {"VormittagBisStd", [&] { Frame->SetVormittagBisStd(6); },
       [&] {
         Frame->SetVormittagBisStd(4);
       }},
      {"BookAdaptive", [&] { Frame->SetBookAdaptive(true); },
       [&] {
         Frame->SetBookAdaptive(false);
       }},
      {"TerminPassgenau", [&] { Frame->SetTerminPassgenau(false); },
       [&] {
         Frame->SetTerminPassgenau(true);
       }},
      {"KeinePauseInTermin", [&] { Frame->SetKeinePauseInTermin(false); },
       [&] {
         Frame->SetKeinePauseInTermin(true);
       }},
      {"DoppelStdPosBeachten", [&] { Frame->SetDoppelStdPosBeachten(false); },
       [&] {
         Frame->SetDoppelStdPosBeachten(true);
       }},
      {"Bezeichnung", [&] { Row->SetBezeichnung(u""); },
       [&] {
         Row->SetBezeichnung(u"1");
       }},
      {"DoppelStd", [&] { Row->SetDoppelStd(false); },
       [&] {
         Row->SetDoppelStd(true);
       }},
      {"Start", [&] { Row->SetStart(0); },
       [&] {
         Row->SetStart(0.25);
       }},
      {"Ende", [&] { Row->SetEnde(0); },
       [&] {
         Row->SetEnde(0.3);
       }},
      {"Trennlinienfarbe", [&] { Row->SetTrennlinienfarbe(VELNoColor); },
       [&] {
         Row->SetTrennlinienfarbe(0);
       }},
      {"Farbe", [&] { Marking->SetFarbe(VELNoColor); },
       [&] {
         Marking->SetFarbe(1);
       }},
      {"Zeile", [&] { Marking->SetZeile(0); },
       [&] {
         Marking->SetZeile(1);
       }},
      {"Unterzeile", [&] { Marking->SetUnterzeile(0); },
       [&] {
         Marking->SetUnterzeile(1);
       }},
      {"Dauer", [&] { Scheme->SetDauer(90); },
       [&] {
         Scheme->SetDauer(2);
       }},
  };
  // The unchanged value has to be set first, while the object is still in its starting state.
  // Exactly one step is expected for the new value: none would lose the edit, and two would mean
  // that a setter records twice.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::int64_t Before = Changes();
    Case.Same();
    EXPECT_EQ(Changes(), Before);
    Case.Different();
    EXPECT_EQ(Changes(), Before + 1);
  }
  // The positions are taken over and recorded even when they are the same.
  const std::int64_t Before = Changes();
  // The scheme has no positions yet, so an empty array equals what is there, and the version still
  // rises by one. Callers that want to avoid needless changes have to compare the arrays
  // themselves.
  Scheme->SetPositionen(TTesselIntegerArray());
  EXPECT_EQ(Changes(), Before + 1);
}

TEST_F(VELZeitrahmenTest, AssignCopiesEveryPropertyAndTheListsButNotTheCustomID) {
  // Source and target live in different storages, so it can be told which document's version moves
  // and whether the copied items end up belonging to the target.
  TVELZeitrahmen* Source = AddFullFrame();
  Source->SetCustomID(u"source");
  auto Other = TTestModelStorage::Create();
  Other->SetFileVersion(77);
  auto Target = TVELZeitrahmen::Create(Other.get());
  Target->SetCustomID(u"target");
  // Whatever the target held before goes.
  Target->Zeilen().Add(TVELZeitrahmenzeile::Create(Other.get()).release());
  // Two rows are added where the source has one: a single row afterwards proves replacement,
  // whereas appending would give three.
  Target->Zeilen().Add(TVELZeitrahmenzeile::Create(Other.get()).release());
  // Read after the preparations, because setting the custom ID and adding rows may themselves
  // count as changes; the comparison below is meant for Assign alone.
  const std::int64_t OtherVersion = Other->FileVersion();

  // The source's version is put far above the target's, which began at 77. A result between the
  // earlier target version and 5000 shows that changes were counted in the target and that the
  // number was not copied.
  Storage->SetFileVersion(5000);
  Target->Assign(Source);
  EXPECT_EQ(Target->CustomID(), u"target");
  EXPECT_GT(Other->FileVersion(), OtherVersion) << "the changes are recorded";
  EXPECT_LT(Other->FileVersion(), 5000) << "the source's version is not taken over";
  EXPECT_EQ(Target->Kuerzel(), u"Std");
  EXPECT_EQ(Target->Bemerkung(), u"Standard");
  EXPECT_EQ(Target->StdProTag(), 8);
  EXPECT_EQ(Target->MinutenProStd(), 50);
  EXPECT_EQ(Target->EinheitenProStd(), 2);
  EXPECT_EQ(Target->DefaultStdSichtbar(), 1);
  EXPECT_EQ(Target->VormittagBisStd(), 5);
  EXPECT_FALSE(Target->BookAdaptive());
  EXPECT_TRUE(Target->KeinePauseInTermin());
  EXPECT_TRUE(Target->TerminPassgenau());
  EXPECT_TRUE(Target->DoppelStdPosBeachten());
  ASSERT_EQ(Target->Zeilen().Count(), 1);
  const TVELZeitrahmenzeile* Row = Target->Zeilen().GetItem(0);
  EXPECT_NE(Row, Source->Zeilen().GetItem(0)) << "a copy, not the source's row";
  // Copied rows get IDs of their own, so source and copy can be told apart by ID. Their owner is
  // the list of the target, and the source keeps its row.
  EXPECT_NE(Row->ID(), RowID);
  EXPECT_EQ(Row->Bezeichnung(), u"1.");
  EXPECT_TRUE(Row->DoppelStd());
  EXPECT_EQ(Row->Start(), EncodeTime(8, 0, 0, 0));
  EXPECT_EQ(Row->Ende(), EncodeTime(8, 50, 0, 0));
  EXPECT_EQ(Row->Trennlinienfarbe(), 0x0000FF);
  EXPECT_EQ(Row->Owner(), &Target->Zeilen());
  ASSERT_EQ(Target->Markierungen().Count(), 1);
  EXPECT_EQ(Target->Markierungen().GetItem(0)->Farbe(), 0x00FF00);
  EXPECT_EQ(Target->Markierungen().GetItem(0)->Zeile(), 3);
  EXPECT_EQ(Target->Markierungen().GetItem(0)->Unterzeile(), 1);
  ASSERT_EQ(Target->Positionsschemata().Count(), 1);
  EXPECT_EQ(Target->Positionsschemata().GetItem(0)->Dauer(), 45);
  EXPECT_EQ(Target->Positionsschemata().GetItem(0)->Positionen().GetAsDelimitedText(), u"1;3;5");
  EXPECT_EQ(Source->Zeilen().Count(), 1) << "the source keeps its own";

  // Another class is ignored; the frame assigned to itself stays as it is.
  auto Row2 = TVELZeitrahmenzeile::Create(Other.get());
  Target->Assign(Row2.get());
  // Assigning replaces the contents of the lists, so a frame assigned to itself could empty them
  // before copying. The remaining row shows that this case is handled.
  Target->Assign(Target.get());
  EXPECT_EQ(Target->Kuerzel(), u"Std");
  EXPECT_EQ(Target->Zeilen().Count(), 1);
}

TEST_F(VELZeitrahmenTest, RowsMarkingsAndSchemesAssignTheirOwnClassOnly) {
  auto Row = TVELZeitrahmenzeile::Create(Storage.get());
  Row->SetBezeichnung(u"2.");
  Row->SetDoppelStd(true);
  Row->SetStart(0.4);
  Row->SetEnde(0.45);
  Row->SetTrennlinienfarbe(5);
  Row->SetCustomID(u"r");
  auto RowCopy = TVELZeitrahmenzeile::Create(Storage.get());
  RowCopy->Assign(Row.get());
  EXPECT_EQ(RowCopy->Bezeichnung(), u"2.");
  EXPECT_TRUE(RowCopy->DoppelStd());
  EXPECT_EQ(RowCopy->Start(), 0.4);
  EXPECT_EQ(RowCopy->Ende(), 0.45);
  EXPECT_EQ(RowCopy->Trennlinienfarbe(), 5);
  // The source row has a custom ID, but the copy's stays empty: rows follow the same rule as
  // frames.
  EXPECT_EQ(RowCopy->CustomID(), u"");

  auto Marking = TVELZeitrahmenmarkierung::Create(Storage.get());
  Marking->SetFarbe(9);
  Marking->SetZeile(4);
  Marking->SetUnterzeile(2);
  auto MarkingCopy = TVELZeitrahmenmarkierung::Create(Storage.get());
  MarkingCopy->Assign(Marking.get());
  EXPECT_EQ(MarkingCopy->Farbe(), 9);
  EXPECT_EQ(MarkingCopy->Zeile(), 4);
  EXPECT_EQ(MarkingCopy->Unterzeile(), 2);
  // The row would bring no value that fits a marking, and the call is ignored without an
  // exception; the marking keeps its row number 4.
  MarkingCopy->Assign(Row.get());
  EXPECT_EQ(MarkingCopy->Zeile(), 4);

  auto Scheme = TVELPositionsschema::Create(Storage.get());
  Scheme->SetDauer(3);
  TTesselIntegerArray Positions;
  Positions.Add(8);
  Scheme->SetPositionen(Positions);
  auto SchemeCopy = TVELPositionsschema::Create(Storage.get());
  SchemeCopy->Assign(Scheme.get());
  EXPECT_EQ(SchemeCopy->Dauer(), 3);
  EXPECT_EQ(SchemeCopy->Positionen().GetAsDelimitedText(), u"8");
  // Growing the local array after the copy was made must not reach into the scheme, whose array
  // still has one entry.
  Positions.Add(9);
  EXPECT_EQ(SchemeCopy->Positionen().Count(), 1) << "the values are copied";
  SchemeCopy->Assign(Marking.get());
  EXPECT_EQ(SchemeCopy->Dauer(), 3);
}

TEST_F(VELZeitrahmenTest, ClearEmptiesMarkingsRowsAndSchemesInThisOrder) {
  TVELZeitrahmen* Frame = AddFullFrame();
  // Activated after the frame was built, so that its insertions are not what the journal is
  // searched for; the clearances recorded from here on come from Clear.
  Storage->ChangeLog().Activate();
  Frame->Clear();
  EXPECT_TRUE(Frame->Markierungen().IsEmpty());
  EXPECT_TRUE(Frame->Zeilen().IsEmpty());
  EXPECT_TRUE(Frame->Positionsschemata().IsEmpty());
  EXPECT_EQ(Frame->StdProTag(), 8) << "the frame's own values stay";
  // One journaled clearance per list.
  std::vector<TGUID> Cleared;
  for (std::int32_t I = 0; I < Storage->ChangeLog().OperationCount(); ++I) {
    const TTesselDataOperation* Operation = Storage->ChangeLog().GetOperation(I);
    // The kind is checked before the downcast, because static_cast does not verify the type and
    // ListID() exists for list operations.
    if (Operation->Kind() == TTesselDataOperationKind::okClearance) {
      Cleared.push_back(static_cast<const TTesselDataListOperation*>(Operation)->ListID());
    }
  }
  // The order is part of the comparison: markings first, then rows, then schemes. Each list ID
  // appears once, so a list cleared twice or left out fails as well.
  EXPECT_EQ(Cleared, (std::vector<TGUID>{MarkingsID, RowsID, SchemesID}));
}

// --- Play-back ----------------------------------------------------------------------------------

TEST_F(VELZeitrahmenTest, EditsOfAFrameTravelAsAChangeLog) {
  TVELZeitrahmen* Frame = AddFrame(u"F", FrameID);
  auto Target = TTestModelStorage::Create();
  // The target receives the frame before the log is activated. Both documents then start from the
  // same state, and the log refers to the frame by the ID that came across in the binary form.
  LoadBinary(*Target, SavedBinary(*Storage));
  Storage->ChangeLog().SetUserName(u"Anna");
  Storage->ChangeLog().Activate();

  Frame->SetStdProTag(7);
  auto Row = TVELZeitrahmenzeile::Create(Storage.get(), RowID);
  Row->SetBezeichnung(u"1.");
  Row->SetStart(EncodeTime(8, 0, 0, 0));
  // The row is filled before it enters the list, while the scheme gets its positions after being
  // added. Play-back therefore has to cope with an insertion that brings its values and with an
  // edit to an item inserted earlier in the same log.
  Frame->Zeilen().Add(Row.release());
  auto Scheme = TVELPositionsschema::Create(Storage.get(), SchemeID);
  Frame->Positionsschemata().Add(Scheme.release());
  TTesselIntegerArray Positions;
  Positions.Add(2);
  Frame->Positionsschemata().GetItem(0)->SetPositionen(Positions);

  TTesselDataChangeLog Travelled(u"Bert");
  TMemoryStream Stream;
  Storage->ChangeLog().SaveToStream(Stream);
  // Saving leaves the stream positioned at its end, so it has to be rewound or the load would find
  // nothing to read.
  Stream.SetPosition(0);
  Travelled.LoadFromStream(Stream);
  // The log was recorded under one user name and is played back under another, as happens when
  // edits pass between two users.
  EXPECT_TRUE(Travelled.Playback(*Target, u"Bert"));

  ASSERT_EQ(Target->Items->Count(), 1);
  const auto* Copy = dynamic_cast<const TVELZeitrahmen*>(Target->Items->GetItem(0));
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Copy->StdProTag(), 7);
  ASSERT_EQ(Copy->Zeilen().Count(), 1);
  // The row keeps its ID in the target, unlike with Assign, which gives copies new ones. Later log
  // entries can thus find the item they refer to.
  EXPECT_EQ(Copy->Zeilen().GetItem(0)->ID(), RowID);
  EXPECT_EQ(Copy->Zeilen().GetItem(0)->Bezeichnung(), u"1.");
  EXPECT_EQ(Copy->Zeilen().GetItem(0)->Start(), EncodeTime(8, 0, 0, 0));
  ASSERT_EQ(Copy->Positionsschemata().Count(), 1);
  EXPECT_EQ(Copy->Positionsschemata().GetItem(0)->Positionen().GetAsDelimitedText(), u"2");
}

} // namespace
} // namespace velora::modeltest
