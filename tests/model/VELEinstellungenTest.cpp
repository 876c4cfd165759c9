/*
 * Tests the settings object of a timetable document: its initial values, its XML and binary forms,
 * its setters, Assign, Clear and the play-back of its edits. The fixture builds settings with
 * fixed IDs inside a test storage, so that written forms can be compared with golden text byte for
 * byte. Stamps have to be cleared before such a comparison, and a document that is to receive
 * played-back edits has to be loaded before the change log is activated. Much of the code is about
 * the lesson layout and time frame, which the settings own as parts: reads, setters and Assign
 * must leave the settings with objects of their own, even when another object in the document
 * carries the same ID.
 */
#include "MasterDataTestSupport.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "model/VELEinstellungen.h"
#include "model/VELKlasse.h"

#include <cstring>
#include <functional>
#include <string>

namespace velora::modeltest {
namespace {

// The golden texts, the reference elements in XML snippets and the registry lookups below spell
// out or rely on these values, so changing one here means changing the snippets too. For example,
// "...0000000000B1" in a LKLessonType1 element is LK1ID.
const TGUID SettingsID = StringToGUID(u"{7E200000-0000-0000-0000-000000000001}");
const TGUID LayoutID = StringToGUID(u"{7E200000-0000-0000-0000-000000000002}");
const TGUID FrameID = StringToGUID(u"{7E200000-0000-0000-0000-000000000003}");
const TGUID RowsID = StringToGUID(u"{7E200000-0000-0000-0000-0000000000A1}");
const TGUID MarkingsID = StringToGUID(u"{7E200000-0000-0000-0000-0000000000A2}");
const TGUID SchemesID = StringToGUID(u"{7E200000-0000-0000-0000-0000000000A3}");
const TGUID LK1ID = StringToGUID(u"{7E200000-0000-0000-0000-0000000000B1}");
const TGUID LK2ID = StringToGUID(u"{7E200000-0000-0000-0000-0000000000B2}");
const TGUID StandardID = StringToGUID(u"{7E200000-0000-0000-0000-0000000000B3}");

// Puts N into the last byte of a GUID whose first group differs from that of the constants above,
// so ContentID(4) ends in 04 and cannot collide with SettingsID or its neighbours. N is cut to one
// byte, so only 0 to 255 give distinct IDs.
TGUID ContentID(int N) {
  TGUID Result = StringToGUID(u"{7E210000-0000-0000-0000-000000000000}");
  Result.D4[7] = static_cast<std::uint8_t>(N);
  return Result;
}

// Element names in the order in which the layout writes its contents. The position must agree with
// the getter table in ContentOf: index 3 is "Subject", and ContentOf(..., 4) is Fach().
const char* const ContentTags[] = {"Class", "Teacher", "Room", "Subject", "Week",   "Event",
                                   "Block", "Period",  "Time", "Title",   "Comment"};

// Picks a content by its one-based position through a table of member function pointers, so that
// loops can treat the eleven getters alike. N must lie between 1 and 11, since it is used as N - 1
// without a check. The getters are const but return a mutable reference, which is why a const
// layout is enough even for callers that set IDs or clear stamps.
TVELTermininhalt& ContentOf(const TVELTermininhalte& ALayout, int N) {
  using TGet = TVELTermininhalt& (TVELTermininhalte::*)() const noexcept;
  static constexpr TGet Contents[] = {
      &TVELTermininhalte::Klasse, &TVELTermininhalte::Lehrer,   &TVELTermininhalte::Raum,
      &TVELTermininhalte::Fach,   &TVELTermininhalte::Woche,    &TVELTermininhalte::Veranstaltung,
      &TVELTermininhalte::Block,  &TVELTermininhalte::Periode,  &TVELTermininhalte::Zeit,
      &TVELTermininhalte::Titel,  &TVELTermininhalte::Bemerkung};
  return (ALayout.*Contents[N - 1])();
}

std::string BoolHex(bool AValue) {
  return AValue ? "01 " : "00 ";
}
// Copies the bit pattern instead of converting the number: 45 becomes 0x42340000, not 0x0000002D.
// memcpy is used because reading a float through an integer pointer is undefined behaviour.
std::string SingleHex(float AValue) {
  std::uint32_t Bits = 0;
  std::memcpy(&Bits, &AValue, 4);
  return LongHex(Bits);
}
// Same idea for eight bytes, split into two 32-bit halves with the low half first. For 1.0 the
// bits are 0x3FF0000000000000, so LongHex gets 0 and then 0x3FF00000.
std::string DoubleHex(double AValue) {
  std::uint64_t Bits = 0;
  std::memcpy(&Bits, &AValue, 8);
  return LongHex(static_cast<std::uint32_t>(Bits)) +
         LongHex(static_cast<std::uint32_t>(Bits >> 32));
}

// An object of the same contents and identities throughout, outside any
// storage: written in the binary form and read back without one.
TTesselDataPtr<TTesselDataObject> Duplicate(const TTesselDataObject& AnObject) {
  TMemoryStream Stream;
  {
    // The inner block ends the writer's life before the stream is rewound, so that nothing it
    // still does at its end can disturb the reading position.
    TTesselDataObjectBinWriter Writer(nullptr, Stream, true);
    Writer.WriteDataObject(u"", &AnObject);
  }
  Stream.SetPosition(0);
  TTesselDataObjectBinReader Reader(nullptr, Stream, true);
  // The caller receives ownership. The class is taken from the source object, so the same function
  // serves for layouts and frames.
  return Reader.ReadDataObject(u"", nullptr, AnObject.DataClassType());
}

class VELEinstellungenTest : public ModelTest {
protected:
  VELEinstellungenTest() { Storage = TTestModelStorage::Create(); }

  // New settings in the storage's items, with fixed IDs throughout.
  TVELEinstellungen* AddSettings(TTestModelStorage& AStorage) {
    // The plain pointer is taken before release() hands the object to the item list; from then on
    // the list owns it and the returned pointer is only a view. Because the IDs are fixed, this is
    // meant to be called once per storage.
    auto New = TVELEinstellungen::Create(&AStorage, SettingsID);
    TVELEinstellungen* Result = New.get();
    AStorage.Items->Add(New.release());
    Result->TerminInhalte().SetID(LayoutID);
    // Without fixed IDs for the parts as well, each run would write different GUIDs and the golden
    // comparisons could not hold.
    for (int N = 1; N <= 11; ++N) {
      ContentOf(Result->TerminInhalte(), N).SetID(ContentID(N));
    }
    Result->Zeitrahmen().SetID(FrameID);
    Result->Zeitrahmen().Zeilen().AssignID(RowsID);
    Result->Zeitrahmen().Markierungen().AssignID(MarkingsID);
    Result->Zeitrahmen().Positionsschemata().AssignID(SchemesID);
    return Result;
  }
  TVELEinstellungen* AddSettings() { return AddSettings(*Storage); }

  // Creates a keyed object, such as a lesson type, in the fixture's storage and adds it to the
  // items. The list owns it, so the returned pointer is valid only until the item is deleted, as
  // the test of Clear does at its end.
  template <class T> T* AddKey(const TGUID& AnID, UStringView ACode) {
    auto Key = T::Create(Storage.get(), AnID);
    Key->SetKuerzel(ACode);
    T* Result = Key.get();
    Storage->Items->Add(Key.release());
    return Result;
  }

  // Clears the stamps of the storage and then of every part of the settings: the layout, its
  // eleven contents, the frame, its three lists and their items. Settings that are not in the
  // storage's items need an extra TTestModelStorage::ClearStamps call for themselves, as FormOf
  // makes further down.
  static void ClearStamps(TTestModelStorage& AStorage, TVELEinstellungen& ASettings) {
    AStorage.ClearStamps();
    TTestModelStorage::ClearStamps(ASettings.TerminInhalte());
    for (int N = 1; N <= 11; ++N) {
      TTestModelStorage::ClearStamps(ContentOf(ASettings.TerminInhalte(), N));
    }
    TVELZeitrahmen& Frame = ASettings.Zeitrahmen();
    TTestModelStorage::ClearStamps(Frame);
    // The three lists have different types, so each is cast to the common base to give the braced
    // list a single element type.
    for (TTesselDataList* List : {static_cast<TTesselDataList*>(&Frame.Zeilen()),
                                  static_cast<TTesselDataList*>(&Frame.Markierungen()),
                                  static_cast<TTesselDataList*>(&Frame.Positionsschemata())}) {
      TTestModelStorage::ClearStamps(*List);
      for (TTesselDataObject* Item : *List) {
        TTestModelStorage::ClearStamps(*Item);
      }
    }
  }

  // Every value off its initial one, the lesson types set, a row in the frame.
  void FillAll(TVELEinstellungen& S) {
    // Values are chosen to differ from the initial ones, so that a property that is lost in a
    // form, or skipped by Assign or Clear, shows up. The method also creates three lesson types
    // under fixed IDs in the fixture's storage, whichever settings it fills, so a test calls it
    // only once.
    S.SetAenderungenFreigeben(true);
    S.SetAutomWochenfaktor(false);
    S.SetNoMessage(true);
    S.SetPublishDaysScope(3);
    TStringList Lines;
    Lines.Add(u"eins");
    // The comma matters: the XML form separates lines by commas, so this line checks that it comes
    // back as one line and not two.
    Lines.Add(u"zwei, mit Komma");
    S.SetBemerkung(Lines);
    // The comment keeps two lines while the labels get three, so mixing the two lists up would be
    // noticed. It works because the setter copies the lines given to it.
    Lines.Add(u"drei");
    S.SetBezeichnungen(Lines);
    S.SetFachwahlSkript(u"script");
    S.SetGueltigVon(45000);
    S.SetGueltigBis(45100);
    // The first and last week and one in between; written out this is "101", then 52 zeros, then
    // "1".
    S.SetWochenAusgenommen(TVELWeeks{1, 3, 56});
    S.SetLehrerWertFaktoren(true);
    S.SetQuorinMandant(11);
    S.SetQuorinZeitraum(12);
    S.SetNachkommastellen(-2);
    S.SetStatistikkontrolle(TVELStatistikkontrolle::skRLP);
    S.SetMinProDefaultStd(60);
    S.SetMinLKSchuelerAnzahl(6);
    S.SetMaxLKSchuelerAnzahl(26);
    S.SetMinGKSchuelerAnzahl(7);
    S.SetMaxGKSchuelerAnzahl(27);
    S.SetNonStandardKursartUpperCase(false);
    S.SetStandardKursartLowerCase(false);
    S.SetLKUnterrichtsart1(AddKey<TVELUnterrichtsart>(LK1ID, u"LK"));
    S.SetLKUnterrichtsart2(AddKey<TVELUnterrichtsart>(LK2ID, u"L2"));
    S.SetStandardUnterrichtsart(AddKey<TVELUnterrichtsart>(StandardID, u"GK"));
    S.SetStatistikWochenAnzahl(38.5f);
    S.SetStdAnzeige(TVELStundenanzeige::dtZeit);
    S.SetStatistikArt(TVELStatistikArt::saFaktorbezogen);
    S.SetStundenplanAbschnitt(2);
    S.SetStundenplanID(77);
    S.SetStundenplantitel(u"Sommer");
    S.SetStundenplanvariante(4);
    S.SetStundenplanZeitraumVon(45150);
    S.SetStundenplanZeitraumBis(45300);
    S.TerminInhalte().Raum().SetSchriftfarbe(0xFF);
    S.TerminInhalte().Titel().SetSchriftstil({TFontStyle::fsItalic});
    S.SetTerminfarbe(0x00FF00);
    S.SetTerminfarbverlauf(1);
    S.SetWochenende(TVELDay::velSaturday);
    S.SetWochenstart(TVELDay::velSunday);
    S.SetShowAlwaysTime(true);
    S.SetTeacherPrivacy(true);
    S.SetFehlgruendeAnzeigen(TVELPublishAbsences::paAbsent);
    S.SetFehlgrundInCaption(true);
    S.SetLineWrap(true);
    S.SetNullWocheEinmalige(true);
    S.SetZeigeAufsichten(false);
    S.SetZeigeWochen(u"WW");
    S.SetWochenPrefix(u"(%s)");
    S.SetZeigeBemerkung(true);
    S.SetZeigeLehrersymbole(false);
    S.SetStandardDauerRechnen(true);
    S.Zeitrahmen().SetKuerzel(u"Haupt");
    S.Zeitrahmen().SetStdProTag(8);
    // The row makes the frame's list non-empty, so that copies have to duplicate an item and not
    // only plain values. FormOf relies on it when it asks for item 0.
    auto Row = TVELZeitrahmenzeile::Create(Storage.get());
    Row->SetBezeichnung(u"1.");
    S.Zeitrahmen().Zeilen().Add(Row.release());
  }

  // The storage's file version serves as a change counter: the tests take it before a call and
  // expect it to grow by one for each recorded change, and to stay put when nothing was recorded.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- New settings -----------------------------------------------------------------------------

TEST_F(VELEinstellungenTest, NewSettingsHoldTheirInitialValuesAndOwnTheirParts) {
  // These are the values of a freshly created object, which are not the same as the defaults that
  // a read uses for missing elements. ZeigeAufsichten starts as true here, for instance, but
  // becomes false when a read finds no element for it.
  TVELEinstellungen* S = AddSettings();
  EXPECT_FALSE(S->AenderungenFreigeben());
  EXPECT_TRUE(S->AutomWochenfaktor());
  EXPECT_EQ(S->WochenAusgenommen(), TVELWeeks::All());
  EXPECT_FLOAT_EQ(S->MinProDefaultStd(), 45);
  EXPECT_FLOAT_EQ(S->StatistikWochenAnzahl(), 1);
  EXPECT_EQ(S->StdAnzeige(), TVELStundenanzeige::dtStdPosUndZeit);
  EXPECT_EQ(S->StundenplanID(), -1);
  EXPECT_EQ(S->Wochenstart(), TVELDay::velMonday);
  EXPECT_EQ(S->Wochenende(), TVELDay::velFriday);
  EXPECT_FALSE(S->LineWrap());
  EXPECT_TRUE(S->ZeigeAufsichten());
  EXPECT_TRUE(S->ZeigeLehrersymbole());
  EXPECT_EQ(S->ZeigeWochen(), u"W");
  EXPECT_EQ(S->WochenPrefix(), u"[KW %s]");
  EXPECT_EQ(S->Zeitrahmen().Kuerzel(), u"Standard");
  EXPECT_EQ(S->Zeitrahmen().Bemerkung(), u"Hauptzeitrahmen");
  // Layout and frame belong to the settings, and each content in turn to the layout. The later
  // tests check that this chain still holds after reads and play-back.
  EXPECT_EQ(S->Zeitrahmen().Owner(), S);
  EXPECT_EQ(S->TerminInhalte().Owner(), S);
  EXPECT_EQ(S->TerminInhalte().Klasse().Owner(), &S->TerminInhalte());
  EXPECT_EQ(ToUtf8(S->GetDisplayName()), "Einstellungen");
  EXPECT_EQ(S->PublicClassName(), u"Settings");
}

// The expected XML of untouched settings, used both for new settings and for settings that were
// cleared and then evened out. The literal stops inside the LessonLayout element so that the loop
// can add the eleven contents; the second literal closes it.
std::string NewSettingsBody() {
  std::string Body = R"(  <Items>
    <Items>
      <Item Class="Settings" ID="{7E200000-0000-0000-0000-000000000001}">
        <CID />
        <ReleaseChanges>0</ReleaseChanges>
        <NoChangeMessage>0</NoChangeMessage>
        <PublishDaysScope>0</PublishDaysScope>
        <Comments />
        <Names />
        <LessonWeeks>11111111111111111111111111111111111111111111111111111111</LessonWeeks>
        <QuorinClient>0</QuorinClient>
        <QuorinTimePeriod>0</QuorinTimePeriod>
        <PlacesAfterDecimalPoint>0</PlacesAfterDecimalPoint>
        <StatisticsCheck>0</StatisticsCheck>
        <MinLKStudentCount>5</MinLKStudentCount>
        <MaxLKStudentCount>25</MaxLKStudentCount>
        <MinGKStudentCount>5</MinGKStudentCount>
        <MaxGKStudentCount>25</MaxGKStudentCount>
        <NonStandardCourseUpperCase>1</NonStandardCourseUpperCase>
        <StandardCourseLowerCase>1</StandardCourseLowerCase>
        <StatisticsWeeksCount>1</StatisticsWeeksCount>
        <LessonsDisplay>2</LessonsDisplay>
        <LessonLayout Class="LessonLayout" ID="{7E200000-0000-0000-0000-000000000002}">
          <CID />
)";
  // For N = 4 this writes a Subject element whose ID ends in 04, matching what AddSettings gave to
  // Fach().
  for (int N = 1; N <= 11; ++N) {
    Body += std::string("          <") + ContentTags[N - 1] + " Class=\"LessonContent\" ID=\"" +
            ToUtf8(GUIDToString(ContentID(N))) +
            "\">\n"
            "            <CID />\n"
            "            <LessonFontColor>0</LessonFontColor>\n"
            "            <LessonFontStyle>0</LessonFontStyle>\n"
            "          </" +
            ContentTags[N - 1] + ">\n";
  }
  // Days are stored as ordinals: Weekend 5 is velFriday and WeekStart 1 is velMonday. The empty
  // lists of the frame leave no trace in this form, whereas the binary form writes a head for
  // each.
  Body += R"(        </LessonLayout>
        <TimeColor>0</TimeColor>
        <TimeColorGradient>0</TimeColorGradient>
        <Weekend>5</Weekend>
        <WeekStart>1</WeekStart>
        <ShowAlwaysTime>0</ShowAlwaysTime>
        <TeacherPrivacy>0</TeacherPrivacy>
        <ShowSupervisions>1</ShowSupervisions>
        <WeekFmt>W</WeekFmt>
        <WeekPrefix>[KW %s]</WeekPrefix>
        <ShowTeacherIcons>1</ShowTeacherIcons>
        <TimeFrame Class="TimeFrame" ID="{7E200000-0000-0000-0000-000000000003}">
          <CID />
          <Code>Standard</Code>
          <Name>Hauptzeitrahmen</Name>
          <LessonsPerDay>10</LessonsPerDay>
          <MinutesPerHour>45</MinutesPerHour>
          <UnitsPerHour>1</UnitsPerHour>
          <FirstHour>10</FirstHour>
          <MorningLessonTo>6</MorningLessonTo>
          <DoubleLessonsPos>0</DoubleLessonsPos>
        </TimeFrame>
      </Item>
    </Items>
  </Items>
)";
  return Body;
}

// The schedule ID is absent from the text too: its initial -1 is also what a read yields when the
// element is missing, so nothing is lost by leaving it out.
TEST_F(VELEinstellungenTest, GoldenXMLOfNewSettings) {
  TVELEinstellungen* S = AddSettings();
  ClearStamps(*Storage, *S);
  // "AutoWeekfactor" and "MinProDefaultLessons" hold their form defaults.
  EXPECT_EQ(SavedXML(*Storage), Document(NewSettingsBody()));
}

TEST_F(VELEinstellungenTest, GoldenBinaryOfNewSettings) {
  TVELEinstellungen* S = AddSettings();
  ClearStamps(*Storage, *S);
  // Each of the eleven contents is a reference with class and ID, the common object head, a
  // four-byte font colour of 0 and one byte for an empty font style set.
  std::string Layout = RefHex(u"LessonLayout", LayoutID) + ModelObjectHead;
  for (int N = 1; N <= 11; ++N) {
    Layout += RefHex(u"LessonContent", ContentID(N)) + ModelObjectHead + LongHex(0) + "00 ";
  }
  // The five numbers are the lessons per day, minutes per hour, units per hour, first hour and
  // last morning lesson seen in the XML body. Unlike there, the three lists appear here even when
  // empty, with their own IDs and a count of 0.
  const std::string Frame = RefHex(u"TimeFrame", FrameID) + ModelObjectHead +
                            StringHex(u"Standard") + StringHex(u"Hauptzeitrahmen") + LongHex(10) +
                            LongHex(45) + LongHex(1) + LongHex(10) + LongHex(6) +
                            ListHead(RowsID, 0) + ListHead(MarkingsID, 0) + ListHead(SchemesID, 0) +
                            "01 00 00 00 ";
  // The binary form carries no element names, so a value is known only by its position and width.
  // Values that the XML omits are present here, such as AutomWochenfaktor as 01 and
  // MinProDefaultStd as the single 45. The three lesson types are nil references, the weeks are a
  // string of 56 ones, and the schedule ID of -1 appears as 0xFFFFFFFF.
  const std::string Expected =
      std::string(ModelObjectHead) + BoolHex(false) + BoolHex(true) + BoolHex(false) + // 1-3
      LongHex(0) + LongHex(0) + LongHex(0) + StringHex(u"") +                          // 4-7
      DoubleHex(0) + DoubleHex(0) + StringHex(std::u16string(56, u'1')) +              // 8-10
      BoolHex(false) + LongHex(0) + LongHex(0) + "00 00 " +                            // 11-15
      SingleHex(45) + LongHex(5) + LongHex(25) + LongHex(5) + LongHex(25) +            // 16-20
      BoolHex(true) + BoolHex(true) + NilRefHex() + NilRefHex() + NilRefHex() +        // 21-25
      SingleHex(1) + "02 " + "00 00 " + LongHex(0xFFFFFFFF) + StringHex(u"") +         // 26-30
      LongHex(0) + DoubleHex(0) + DoubleHex(0) + Layout +                              // 31-34
      LongHex(0) + LongHex(0) + "05 01 " + BoolHex(false) + BoolHex(false) +           // 35-40
      "00 00 " + BoolHex(false) + BoolHex(false) + BoolHex(false) + BoolHex(true) +    // 41-46
      StringHex(u"W") + StringHex(u"[KW %s]") + BoolHex(false) + BoolHex(true) +       // 47-50
      Frame + BoolHex(false);                                                          // 51-52
  const std::vector<std::uint8_t> Binary = WrittenBinary(*S, Storage.get());
  // Converting the expected text to bytes and back gives both sides the same spelling, so spacing
  // does not count and a failure prints as readable hex.
  EXPECT_EQ(ToHex(Binary), ToHex(hex(Expected)));

  // Read in another document (the IDs are taken in this one).
  auto Other = TTestModelStorage::Create();
  // The object gets a new identity, but its layout and frame must take over the IDs found in the
  // stream, replacing the ones they were created with.
  auto Read = TVELEinstellungen::Create(Other.get());
  ReadPropertiesFromBinary(*Read, Other.get(), Binary);
  EXPECT_EQ(Read->TerminInhalte().ID(), LayoutID);
  EXPECT_EQ(Read->Zeitrahmen().ID(), FrameID);
  EXPECT_EQ(WrittenBinary(*Read, Other.get()).size(), Binary.size());
}

TEST_F(VELEinstellungenTest, EveryValueSurvivesBothForms) {
  TVELEinstellungen* S = AddSettings();
  FillAll(*S);
  // Both forms are taken from the same cleared state; the copy is cleared again before it is
  // saved, so the comparison is about values only.
  ClearStamps(*Storage, *S);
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
    TVELEinstellungen* Read = nullptr;
    // The document holds the three lesson types as well as the settings, so the settings are
    // looked up by class.
    for (TTesselDataObject* Item : *Copy->Items) {
      if (Item->Is<TVELEinstellungen>()) {
        Read = static_cast<TVELEinstellungen*>(Item);
      }
    }
    ASSERT_NE(Read, nullptr);
    // Three lines and not four: the line with the comma was kept whole in either form.
    EXPECT_EQ(Read->Bezeichnungen().Text(), u"eins\r\nzwei, mit Komma\r\ndrei\r\n");
    EXPECT_EQ(Read->WochenAusgenommen(), (TVELWeeks{1, 3, 56}));
    // The references have to lead to lesson types in the copy, which the document stores as items
    // of their own next to the settings.
    EXPECT_EQ(Read->LKUnterrichtsart2()->Kuerzel(), u"L2");
    EXPECT_EQ(Read->StandardUnterrichtsart()->ID(), StandardID);
    EXPECT_EQ(Read->Wochenstart(), TVELDay::velSunday);
    EXPECT_EQ(Read->TerminInhalte().Raum().Schriftfarbe(), 0xFF);
    EXPECT_EQ(Read->Zeitrahmen().Zeilen().Count(), 1);
    EXPECT_EQ(Read->Zeitrahmen().Owner(), Read);
    EXPECT_TRUE(Read->StandardDauerRechnen());
    ClearStamps(*Copy, *Read);
    EXPECT_EQ(SavedXML(*Copy), XML);
    if (!FromXML) { // the XML form does not carry the GUIDs of lists
      EXPECT_EQ(SavedBinary(*Copy), Binary);
    }
  }
}

// --- Reading ----------------------------------------------------------------------------------

// The elements a settings element cannot do without, with values.
const char* const RequiredElements[][2] = {
    {"LessonWeeks", "00000000000000000000000000000000000000000000000000000000"},
    {"QuorinClient", "1"},
    {"QuorinTimePeriod", "2"},
    {"StatisticsCheck", "1"},
    {"StatisticsWeeksCount", "40"},
    {"LessonsDisplay", "1"},
    {"TimeColor", "3"},
    {"TimeColorGradient", "4"},
    {"Weekend", "6"},
    {"WeekStart", "2"},
};

// Builds the smallest readable body. Naming an element in AWithout drops it, which either tests
// its absence or makes room for another version of it in AMore: RequiredBody("Weekend", "
// <Weekend>9</Weekend>\n") replaces 6 by 9, with the new element at the end. A null AWithout keeps
// all of them.
std::string RequiredBody(const char* AWithout = nullptr, const std::string& AMore = "") {
  std::string Body;
  for (const auto& Element : RequiredElements) {
    if (AWithout == nullptr || std::strcmp(AWithout, Element[0]) != 0) {
      Body += std::string("  <") + Element[0] + ">" + Element[1] + "</" + Element[0] + ">\n";
    }
  }
  return Body + AMore;
}

TEST_F(VELEinstellungenTest, EachRequiredElementIsNeeded) {
  TVELEinstellungen* S = AddSettings();
  // The complete body has to be accepted first; otherwise the throws in the loop below could come
  // from something other than the element left out.
  ReadPropertiesFromXML(*S, Storage.get(), RequiredBody());
  EXPECT_EQ(S->QuorinZeitraum(), 2);
  EXPECT_EQ(S->Statistikkontrolle(), TVELStatistikkontrolle::skRLP);
  EXPECT_FLOAT_EQ(S->StatistikWochenAnzahl(), 40);
  EXPECT_EQ(S->Wochenstart(), TVELDay::velTuesday);
  // The 56 zeros stand for no week at all, the opposite of the initial value, so this shows that
  // the element was really read.
  EXPECT_TRUE(S->WochenAusgenommen().IsEmpty());
  // What the others read when missing: the form's defaults, not the
  // initial values.
  EXPECT_FALSE(S->ZeigeAufsichten());
  EXPECT_FALSE(S->ZeigeLehrersymbole());
  EXPECT_TRUE(S->AutomWochenfaktor());
  EXPECT_EQ(S->MinLKSchuelerAnzahl(), 5);
  EXPECT_EQ(S->StundenplanID(), -1);
  for (const auto& Element : RequiredElements) {
    SCOPED_TRACE(Element[0]);
    // Each round starts with a new object, so a value from an earlier read cannot stand in for the
    // missing element.
    auto Fresh = TVELEinstellungen::Create(Storage.get());
    EXPECT_THROW(ReadPropertiesFromXML(*Fresh, Storage.get(), RequiredBody(Element[0])),
                 ETesselDataObjectReaderError);
  }
}

TEST_F(VELEinstellungenTest, TheTeachingWeeksNeedAllFiftySixCharacters) {
  TVELEinstellungen* S = AddSettings();
  struct TCase {
    std::string Text;
    TVELWeeks Expected;
  };
  // 3 + 52 + 1 = 56 characters, with ones at positions 1, 3 and 56.
  const std::string Some = "101" + std::string(52, '0') + "1";
  // One character too few (55), one too many (57) and none at all each give an empty set, not a
  // partly read one and not an error. The same settings are used throughout, so the second case
  // also shows that the weeks set by the first are dropped and not kept.
  for (const TCase& Case : {TCase{Some, TVELWeeks{1, 3, 56}}, TCase{Some.substr(1), TVELWeeks()},
                            TCase{Some + "1", TVELWeeks()}, TCase{"", TVELWeeks()}}) {
    SCOPED_TRACE(Case.Text);
    const std::string Body =
        RequiredBody("LessonWeeks", "  <LessonWeeks>" + Case.Text + "</LessonWeeks>\n");
    ReadPropertiesFromXML(*S, Storage.get(), Body);
    EXPECT_EQ(S->WochenAusgenommen(), Case.Expected);
  }
}

TEST_F(VELEinstellungenTest, TheReleaseOfTheFormDecidesPrefixAndLabels) {
  struct TCase {
    const char16_t* Release;
    const char16_t* Prefix;
    const char16_t* Names;
  };
  const std::string Body = RequiredBody(nullptr, "  <Names>Klasse</Names>\n"
                                                 "  <WeekPrefix>KW %s:</WeekPrefix>\n");
  // The cases sit on both sides of two limits. From 6.0.172 on the stored week prefix is used;
  // below that it is ignored and the value held stays. Up to 6.0.123 three labels are added after
  // the stored one; from 6.0.124 on they are not. "5.9" shows that a release with fewer parts is
  // ordered as an older one.
  for (const TCase& Case : {
           TCase{u"6.0.173", u"KW %s:", u"Klasse\r\n"},
           TCase{u"6.0.172", u"KW %s:", u"Klasse\r\n"},
           TCase{u"6.0.171", u"[KW %s]", u"Klasse\r\n"}, // ignored, kept
           TCase{u"6.0.124", u"[KW %s]", u"Klasse\r\n"},
           TCase{u"6.0.123", u"[KW %s]",
                 u"Klasse\r\nOriginal Lehrer\r\nOriginal Fach\r\nOriginal Raum\r\n"},
           TCase{u"5.9", u"[KW %s]",
                 u"Klasse\r\nOriginal Lehrer\r\nOriginal Fach\r\nOriginal Raum\r\n"},
       }) {
    SCOPED_TRACE(ToUtf8(Case.Release));
    // The release belongs to the storage, not to the element being read, so it has to be set
    // before the read.
    Storage->Release = Case.Release;
    // An ignored prefix leaves the held value, so reusing the settings would let the "KW %s:" of
    // an earlier case show through.
    auto S = TVELEinstellungen::Create(Storage.get());
    ReadPropertiesFromXML(*S, Storage.get(), Body);
    EXPECT_EQ(S->WochenPrefix(), Case.Prefix);
    EXPECT_EQ(S->Bezeichnungen().Text(), Case.Names);
  }
  // The binary form of an old release has the prefix's place empty.
  Storage->Release = u"6.0.173";
  TVELEinstellungen* S = AddSettings();
  // The one-letter prefix gives a known byte sequence to look for. Together with the week format
  // "W" written just before it, it marks the place to cut.
  S->SetWochenPrefix(u"P");
  const std::vector<std::uint8_t> Current = WrittenBinary(*S, Storage.get());
  std::string Text = ToHex(Current);
  const std::string Prefix = ToHex(hex(StringHex(u"W") + StringHex(u"P")));
  const std::size_t At = Text.find(Prefix);
  ASSERT_NE(At, std::string::npos);
  // Keeps the week format and removes the prefix string behind it, which leaves the bytes as a
  // release before 6.0.172 lays them out.
  Text.replace(At, Prefix.size(), ToHex(hex(StringHex(u"W"))));
  auto OldDocument = TTestModelStorage::Create();
  OldDocument->Release = u"6.0.171";
  // The frame follows the prefix in the stream, so a reader that expected a prefix here would be
  // out of step by the time it reached the frame.
  auto Old = TVELEinstellungen::Create(OldDocument.get());
  ReadPropertiesFromBinary(*Old, OldDocument.get(), hex(Text));
  EXPECT_EQ(Old->WochenPrefix(), u"[KW %s]");
  EXPECT_EQ(Old->Zeitrahmen().Kuerzel(), u"Standard");
}

// For these elements absence means "leave as is". That differs from elements such as
// ShowSupervisions, where absence resets the value to the form's default.
TEST_F(VELEinstellungenTest, MissingKeptElementsLeaveTheirValues) {
  TVELEinstellungen* S = AddSettings();
  S->SetZeigeWochen(u"Wo");
  S->SetWochenPrefix(u"%s.");
  S->SetPublishDaysScope(9);
  ReadPropertiesFromXML(*S, Storage.get(), RequiredBody());
  EXPECT_EQ(S->ZeigeWochen(), u"Wo");
  EXPECT_EQ(S->WochenPrefix(), u"%s.");
  EXPECT_EQ(S->PublishDaysScope(), 9);
  // An empty element is not a missing one: WeekFmt without text sets an empty string in place of
  // "Wo".
  ReadPropertiesFromXML(*S, Storage.get(),
                        RequiredBody(nullptr, "  <PublishDaysScope>2</PublishDaysScope>\n"
                                              "  <WeekFmt />\n"));
  EXPECT_EQ(S->PublishDaysScope(), 2);
  EXPECT_EQ(S->ZeigeWochen(), u"");
}

TEST_F(VELEinstellungenTest, StoredOrdinalsKeepTheirValueAndAreCheckedWhereUsed) {
  TVELEinstellungen* S = AddSettings();
  struct TCase {
    const char* Absences;
    TVELPublishAbsences Expected;
  };
  // Ordinals are not limited on reading. Only 2 is mapped, to paAll; 7 has no name in the
  // enumeration and is still held as 7.
  for (const TCase& Case :
       {TCase{"0", TVELPublishAbsences::paAll}, TCase{"1", TVELPublishAbsences::paAbsent},
        TCase{"2", TVELPublishAbsences::paAll}, // the old third value
        TCase{"7", static_cast<TVELPublishAbsences>(7)}}) {
    SCOPED_TRACE(Case.Absences);
    ReadPropertiesFromXML(*S, Storage.get(),
                          RequiredBody(nullptr, std::string("  <ShowAbsences>") + Case.Absences +
                                                    "</ShowAbsences>\n"));
    EXPECT_EQ(S->FehlgruendeAnzeigen(), Case.Expected);
  }
  // Relies on the case with 7 being the last one in the loop.
  EXPECT_FALSE(VELIsKnown(S->FehlgruendeAnzeigen()));

  // 9 lies beyond the days and 200 beyond the statistics types. Both are kept, so that saving does
  // not alter a document; code that uses such a value asks VELIsKnown or goes through VELKnownDay,
  // which turns 9 into velNoDay.
  ReadPropertiesFromXML(*S, Storage.get(),
                        RequiredBody("Weekend", "  <Weekend>9</Weekend>\n"
                                                "  <StatisticsType>200</StatisticsType>\n"));
  EXPECT_EQ(static_cast<int>(S->Wochenende()), 9);
  EXPECT_EQ(VELKnownDay(S->Wochenende()), TVELDay::velNoDay);
  // The week start of 2 comes from RequiredBody and passes through VELKnownDay unchanged, as the
  // control for the unknown day above.
  EXPECT_EQ(VELKnownDay(S->Wochenstart()), TVELDay::velTuesday);
  EXPECT_FALSE(VELIsKnown(S->StatistikArt()));
  EXPECT_TRUE(VELIsKnown(S->StdAnzeige()));
  ClearStamps(*Storage, *S);
  const std::string Saved = SavedXML(*Storage);
  EXPECT_NE(Saved.find("<Weekend>9</Weekend>"), std::string::npos) << "written as read";
  EXPECT_NE(Saved.find("<StatisticsType>200</StatisticsType>"), std::string::npos);
}

TEST_F(VELEinstellungenTest, ALessonTypeOfAnotherClassIsARefusedRead) {
  TVELEinstellungen* S = AddSettings();
  // Both objects exist before the read, so the second read below fails because of the class of
  // what it finds and not because the ID is unknown.
  AddKey<TVELUnterrichtsart>(LK1ID, u"LK");
  AddKey<TVELUnterrichtsform>(LK2ID, u"F");
  ReadPropertiesFromXML(*S, Storage.get(),
                        RequiredBody(nullptr,
                                     "  <LKLessonType1 Class=\"LessonType\" "
                                     "ID=\"{7E200000-0000-0000-0000-0000000000B1}\" />\n"));
  ASSERT_NE(S->LKUnterrichtsart1(), nullptr);
  EXPECT_EQ(S->LKUnterrichtsart1()->Kuerzel(), u"LK");
  // The reference names a LessonForm where the element takes a lesson type. A new object keeps the
  // failed read away from the settings checked above.
  auto Fresh = TVELEinstellungen::Create(Storage.get());
  EXPECT_THROW(ReadPropertiesFromXML(
                   *Fresh, Storage.get(),
                   RequiredBody(nullptr, "  <LessonType Class=\"LessonForm\" "
                                         "ID=\"{7E200000-0000-0000-0000-0000000000B2}\" />\n")),
               ETesselDataObjectReaderError);
}

// --- Ownership of layout and frame ------------------------------------------------------------

TEST_F(VELEinstellungenTest, AReadFrameOfAnotherIDTakesThePlaceOfTheHeldOne) {
  TVELEinstellungen* S = AddSettings();
  // The ID ending in C1 is not that of the held frame, so the settings take the frame that was
  // read, become its owner and free the previous one. A reference to Zeitrahmen() obtained before
  // such a read must not be used afterwards.
  ReadPropertiesFromXML(*S, Storage.get(),
                        RequiredBody(nullptr, "  <TimeFrame Class=\"TimeFrame\" "
                                              "ID=\"{7E200000-0000-0000-0000-0000000000C1}\">\n"
                                              "    <Code>Neu</Code>\n"
                                              "    <LessonsPerDay>6</LessonsPerDay>\n"
                                              "    <MinutesPerHour>60</MinutesPerHour>\n"
                                              "    <UnitsPerHour>1</UnitsPerHour>\n"
                                              "    <FirstHour>1</FirstHour>\n"
                                              "    <MorningLessonTo>4</MorningLessonTo>\n"
                                              "  </TimeFrame>\n"));
  EXPECT_EQ(S->Zeitrahmen().Kuerzel(), u"Neu");
  EXPECT_EQ(S->Zeitrahmen().Owner(), S);
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(FrameID), nullptr) << "the old one is freed";

  // A frame that the document holds elsewhere is not taken over: that frame
  // takes what is read, and the settings keep a copy of it of their own.
  auto Listed = TVELZeitrahmen::Create(Storage.get(), FrameID);
  TVELZeitrahmen* const ListedFrame = Listed.get();
  Listed->SetKuerzel(u"Liste");
  Storage->Items->Add(Listed.release());
  // The registry already knows this ID as the listed frame, so that object receives the values:
  // its code goes from "Liste" to "X". The settings then hold a separate copy with the same ID and
  // values.
  ReadPropertiesFromXML(*S, Storage.get(),
                        RequiredBody(nullptr, "  <TimeFrame Class=\"TimeFrame\" "
                                              "ID=\"{7E200000-0000-0000-0000-000000000003}\">\n"
                                              "    <Code>X</Code>\n"
                                              "    <LessonsPerDay>7</LessonsPerDay>\n"
                                              "    <MinutesPerHour>45</MinutesPerHour>\n"
                                              "    <UnitsPerHour>1</UnitsPerHour>\n"
                                              "    <FirstHour>1</FirstHour>\n"
                                              "    <MorningLessonTo>4</MorningLessonTo>\n"
                                              "  </TimeFrame>\n"));
  EXPECT_EQ(Storage->ObjectRegistry().GetObject(FrameID), ListedFrame);
  EXPECT_EQ(ListedFrame->Kuerzel(), u"X");
  EXPECT_EQ(ListedFrame->Owner(), Storage->Items.get());
  EXPECT_NE(&S->Zeitrahmen(), ListedFrame);
  EXPECT_EQ(S->Zeitrahmen().Owner(), S);
  EXPECT_EQ(S->Zeitrahmen().ID(), FrameID);
  EXPECT_EQ(S->Zeitrahmen().Kuerzel(), u"X");
  EXPECT_EQ(S->Zeitrahmen().StdProTag(), 7);
  // Changing one side and checking the other proves that there are two objects, not two ways to
  // reach one.
  ListedFrame->SetKuerzel(u"Liste");
  EXPECT_EQ(S->Zeitrahmen().Kuerzel(), u"X") << "nothing is shared";
}

// Stored documents may give the settings' frame or layout the identity of an
// object held elsewhere in the document, with the same contents. Either may
// be read first; the settings keep a copy of their own, the other object
// keeps the identity (and what refers to it), and saving writes the form
// that was read.
TEST_F(VELEinstellungenTest, AFrameOrLayoutSharedWithAnotherObjectLoadsInEitherOrder) {
  const TGUID RowID = StringToGUID(u"{7E200000-0000-0000-0000-0000000000A4}");
  const TGUID ClassID = StringToGUID(u"{7E200000-0000-0000-0000-0000000000C2}");
  struct TCase {
    const char* Name;
    bool Layout;      // the shared part: the layout, else the frame
    bool OtherFirst;  // the other object comes before the settings
    bool Binary;
  };
  const TCase Cases[] = {
      {"frame, settings first, XML", false, false, false},
      {"frame, other first, XML", false, true, false},
      {"frame, settings first, binary", false, false, true},
      {"frame, other first, binary", false, true, true},
      {"layout, settings first, XML", true, false, false},
      {"layout, other first, XML", true, true, false},
      {"layout, settings first, binary", true, false, true},
      {"layout, other first, binary", true, true, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The document as older programs stored it: another object with the
    // part's contents and every identity in it (the registry keeps the
    // settings' ones; the other is only written).
    auto Source = TTestModelStorage::Create();
    // Built in its own storage, because the fixed IDs would otherwise meet again in each of the
    // eight cases.
    TVELEinstellungen* S = AddSettings(*Source);
    S->TerminInhalte().Fach().SetSchriftfarbe(0x123456);
    S->Zeitrahmen().SetKuerzel(u"Haupt");
    S->Zeitrahmen().SetStdProTag(8);
    // The row needs a known ID so that the loaded document can be asked which of the two frames
    // holds the registered row.
    auto Row = TVELZeitrahmenzeile::Create(Source.get(), RowID);
    Row->SetBezeichnung(u"1.");
    S->Zeitrahmen().Zeilen().Add(Row.release());
    // A class that refers to the frame, read after both.
    auto Klasse = TVELKlasse::Create(Source.get(), ClassID);
    Klasse->SetKuerzel(u"5a");
    if (!Case.Layout) {
      // Only the frame cases set this reference. It later shows which of two objects with the same
      // ID a reference resolves to.
      Klasse->SetZeitrahmen(&S->Zeitrahmen());
    }
    Source->Masters->Add(Klasse.release());
    ClearStamps(*Source, *S);
    TTestModelStorage::ClearStamps(*S->Zeitrahmen().Zeilen().GetItem(0));
    // The copy is made after the stamps were cleared, so both objects have the same contents.
    // Duplicate works without a storage, so the second object with these IDs does not compete with
    // the settings' part for its place in the registry.
    TTesselDataPtr<TTesselDataObject> Other =
        Case.Layout ? Duplicate(S->TerminInhalte()) : Duplicate(S->Zeitrahmen());
    if (Case.OtherFirst) {
      // The position in the item list decides the reading order: at 0 the other object is read
      // before the settings, at the end after them. The index choices below follow from this, with
      // the settings at 1 or at 0.
      Source->Items->Insert(0, Other.release());
    } else {
      Source->Items->Add(Other.release());
    }

    auto Read = TTestModelStorage::Create();
    const std::string XML = SavedXML(*Source);
    const std::vector<std::uint8_t> Binary = SavedBinary(*Source);
    if (Case.Binary) {
      LoadBinary(*Read, Binary);
      // Compared right after loading and without clearing stamps: loading and saving must by
      // themselves give back the same bytes, including the doubled IDs.
      EXPECT_EQ(SavedBinary(*Read), Binary);
    } else {
      LoadXML(*Read, XML);
      EXPECT_EQ(SavedXML(*Read), XML);
    }
    ASSERT_EQ(Read->Items->Count(), 2);
    const auto* Settings =
        dynamic_cast<TVELEinstellungen*>(Read->Items->GetItem(Case.OtherFirst ? 1 : 0));
    TTesselDataObject* const Kept = Read->Items->GetItem(Case.OtherFirst ? 0 : 1);
    ASSERT_NE(Settings, nullptr);
    const TGUID SharedID = Case.Layout ? LayoutID : FrameID;
    // The registry knows one object per ID, and that has to be the listed one whichever was read
    // first. The settings' copy has the same ID but cannot be reached by looking it up.
    EXPECT_EQ(Read->ObjectRegistry().GetObject(SharedID), Kept);
    EXPECT_EQ(Kept->Owner(), Read->Items.get());
    if (Case.Layout) {
      const TVELTermininhalte& Own = Settings->TerminInhalte();
      const auto& Listed = dynamic_cast<const TVELTermininhalte&>(*Kept);
      EXPECT_NE(&Own, &Listed);
      EXPECT_EQ(Own.ID(), LayoutID);
      EXPECT_EQ(Own.Owner(), Settings);
      EXPECT_EQ(Own.Fach().Owner(), &Own);
      EXPECT_NE(&Own.Fach(), &Listed.Fach());
      // The rule applies to the inner objects as well. Content 4 is Fach, and its ID must lead to
      // the listed layout's content, not to the settings' copy.
      EXPECT_EQ(Read->ObjectRegistry().GetObject(ContentID(4)), &Listed.Fach());
      EXPECT_EQ(Own.Fach().Schriftfarbe(), 0x123456);
      EXPECT_EQ(Listed.Fach().Schriftfarbe(), 0x123456);
    } else {
      const TVELZeitrahmen& Own = Settings->Zeitrahmen();
      auto& Listed = dynamic_cast<TVELZeitrahmen&>(*Kept);
      EXPECT_NE(&Own, &Listed);
      EXPECT_EQ(Own.ID(), FrameID);
      EXPECT_EQ(Own.Owner(), Settings);
      EXPECT_EQ(Own.Kuerzel(), u"Haupt");
      EXPECT_EQ(Own.StdProTag(), 8);
      ASSERT_EQ(Own.Zeilen().Count(), 1);
      ASSERT_EQ(Listed.Zeilen().Count(), 1);
      // Copying the frame copies its rows too. Both rows carry RowID, and again only the listed
      // one is registered.
      EXPECT_NE(Own.Zeilen().GetItem(0), Listed.Zeilen().GetItem(0));
      EXPECT_EQ(Own.Zeilen().GetItem(0)->ID(), RowID);
      EXPECT_EQ(Read->ObjectRegistry().GetObject(RowID), Listed.Zeilen().GetItem(0));
      if (Case.Binary) { // the XML form gives lists no identity
        EXPECT_EQ(Read->ObjectRegistry().GetObject(RowsID), &Listed.Zeilen());
      }
      ASSERT_EQ(Read->Masters->Count(), 1);
      // A reference to the shared ID must end at the listed frame even when the settings were read
      // first. Pointing to the settings' copy would tie the class to a private part.
      EXPECT_EQ(static_cast<TVELKlasse*>(Read->Masters->GetItem(0))->Zeitrahmen(), &Listed);
      Listed.SetKuerzel(u"Neu");
      EXPECT_EQ(Own.Kuerzel(), u"Haupt") << "nothing is shared";
    }
  }
}

// An edit of the settings of such a document travels with the settings'
// frame in its image; the copy that receives it plays it back.
TEST_F(VELEinstellungenTest, EditsOfSettingsThatShareTheirFramePlayBack) {
  TVELEinstellungen* S = AddSettings();
  // Gives the listed frame the same ID, texts and list IDs as the settings' frame, which recreates
  // within one storage what such stored documents contain.
  auto Listed = TVELZeitrahmen::Create(Storage.get(), FrameID);
  Listed->SetKuerzel(u"Standard");
  Listed->SetBemerkung(u"Hauptzeitrahmen");
  Listed->Zeilen().SetID(RowsID);
  Listed->Markierungen().SetID(MarkingsID);
  Listed->Positionsschemata().SetID(SchemesID);
  Storage->Items->Add(Listed.release());
  auto Target = TTestModelStorage::Create();
  // The target is loaded before the log is activated, so both documents start out equal and the
  // log holds only the edit of the week start.
  LoadBinary(*Target, SavedBinary(*Storage));
  Storage->ChangeLog().SetUserName(u"Anna");
  Storage->ChangeLog().Activate();
  S->SetWochenstart(TVELDay::velTuesday);

  // Sends the log through a stream, as if it went to another user, so that play-back works from
  // stored data and not from objects of the first document.
  TTesselDataChangeLog Travelled(u"Bert");
  TMemoryStream Stream;
  Storage->ChangeLog().SaveToStream(Stream);
  Stream.SetPosition(0);
  Travelled.LoadFromStream(Stream);
  EXPECT_TRUE(Travelled.Playback(*Target, u"Bert"));

  ASSERT_EQ(Target->Items->Count(), 2);
  const auto* Copy = dynamic_cast<const TVELEinstellungen*>(Target->Items->GetItem(0));
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Copy->Wochenstart(), TVELDay::velTuesday);
  // Playing back reads the settings again from their image, frame included. The listed frame must
  // stay the registered one, and the settings must once more get a copy of their own.
  EXPECT_EQ(Target->ObjectRegistry().GetObject(FrameID), Target->Items->GetItem(1));
  EXPECT_NE(&Copy->Zeitrahmen(), Target->Items->GetItem(1));
  EXPECT_EQ(Copy->Zeitrahmen().ID(), FrameID);
  EXPECT_EQ(Copy->Zeitrahmen().Owner(), Copy);
}

TEST_F(VELEinstellungenTest, SettersAndAssignCopyLayoutAndFrameIntoTheHeldObjects) {
  TVELEinstellungen* S = AddSettings();
  auto Frame = TVELZeitrahmen::Create(Storage.get());
  Frame->SetKuerzel(u"Oberstufe");
  Frame->SetMinutenProStd(90);
  auto Row = TVELZeitrahmenzeile::Create(Storage.get());
  Row->SetBezeichnung(u"1.");
  Frame->Zeilen().Add(Row.release());
  // The address is remembered to show that the setter fills the held frame and does not exchange
  // it. That is unlike a read with another ID, so references to the held frame outlive a setter
  // call.
  TVELZeitrahmen* const HeldFrame = &S->Zeitrahmen();
  S->SetZeitrahmen(*Frame);
  EXPECT_EQ(&S->Zeitrahmen(), HeldFrame);
  EXPECT_EQ(HeldFrame->Kuerzel(), u"Oberstufe");
  EXPECT_EQ(HeldFrame->MinutenProStd(), 90);
  ASSERT_EQ(HeldFrame->Zeilen().Count(), 1);
  EXPECT_NE(HeldFrame->Zeilen().GetItem(0), Frame->Zeilen().GetItem(0)) << "a copy";
  S->SetZeitrahmen(S->Zeitrahmen()); // itself: nothing
  EXPECT_EQ(HeldFrame->Zeilen().Count(), 1);

  // Lives outside the item list and is owned by this test alone, so it can be freed below while
  // the target remains.
  auto Other = TVELEinstellungen::Create(Storage.get());
  FillAll(*Other);
  TVELTermininhalte* const HeldLayout = &S->TerminInhalte();
  S->Assign(Other.get());
  EXPECT_EQ(&S->TerminInhalte(), HeldLayout);
  EXPECT_EQ(&S->Zeitrahmen(), HeldFrame);
  EXPECT_EQ(S->TerminInhalte().Raum().Schriftfarbe(), 0xFF);
  EXPECT_EQ(S->Zeitrahmen().Kuerzel(), u"Haupt");
  // Freeing the source leaves the target whole (nothing is shared).
  Other.reset();
  EXPECT_EQ(S->Zeitrahmen().StdProTag(), 8);
  EXPECT_EQ(S->TerminInhalte().Titel().Schriftstil(), TFontStyles{TFontStyle::fsItalic});
}

// --- Setters, Assign, Clear -------------------------------------------------------------------

TEST_F(VELEinstellungenTest, CommentsAndLabelsRecordOneChangeForDifferentLines) {
  TVELEinstellungen* S = AddSettings();
  TStringList Lines;
  Lines.Add(u"a");
  Lines.Add(u"b");
  // The counter is compared with this one starting point, so the second call with equal lines must
  // leave it where the first one put it.
  std::int64_t Before = Changes();
  S->SetBemerkung(Lines);
  EXPECT_EQ(Changes(), Before + 1);
  S->SetBemerkung(Lines);
  EXPECT_EQ(Changes(), Before + 1) << "the same lines";
  EXPECT_EQ(S->Bemerkung().Text(), u"a\r\nb\r\n");

  Before = Changes();
  S->SetBezeichnungen(Lines);
  EXPECT_EQ(Changes(), Before + 1);
  S->SetBezeichnungen(Lines);
  EXPECT_EQ(Changes(), Before + 1);
  // A change of the list itself is a change of the settings.
  S->Bezeichnungen().Add(u"c");
  S->Bezeichnungen().Put(0, u"A");
  S->Bezeichnungen().Delete(1);
  EXPECT_EQ(Changes(), Before + 4);
  // Replacing the whole text counts as one change, however many lines it has. The missing line
  // break at the end is supplied when the text is read back.
  S->Bezeichnungen().SetText(u"x\r\ny");
  EXPECT_EQ(Changes(), Before + 5);
  EXPECT_EQ(S->Bezeichnungen().Text(), u"x\r\ny\r\n");
  // Reading the stored lines records nothing.
  Before = Changes();
  // The comma separates lines in the stored form, so "p,q" becomes two. The read replaces the
  // lines and must not count as an edit by the user.
  ReadPropertiesFromXML(*S, Storage.get(), RequiredBody(nullptr, "  <Names>p,q</Names>\n"));
  EXPECT_EQ(Changes(), Before);
  EXPECT_EQ(S->Bezeichnungen().Text(), u"p\r\nq\r\n");
}

TEST_F(VELEinstellungenTest, AssignCopiesAllButTheLessonLengthRuleAndTheCustomID) {
  TVELEinstellungen* Target = AddSettings();
  Target->SetCustomID(u"mine");
  auto Source = TVELEinstellungen::Create(Storage.get());
  FillAll(*Source);
  Source->SetCustomID(u"theirs");
  Target->Assign(Source.get());
  // The source has true here through FillAll, so false shows that Assign left the target's own
  // value alone. The custom ID likewise stays "mine".
  EXPECT_FALSE(Target->StandardDauerRechnen());
  EXPECT_EQ(Target->CustomID(), u"mine");
  // Everything else written alike: compare the forms with those two made equal.
  Target->SetStandardDauerRechnen(true);
  Target->SetCustomID(u"theirs");
  // Turns settings into hex text from which everything that may rightly differ between two equal
  // objects has been removed.
  const auto FormOf = [this](TVELEinstellungen& ASettings) {
    ClearStamps(*Storage, ASettings);
    // The source is not among the storage's items, so the call before does not reach the stamps of
    // the settings object itself.
    TTestModelStorage::ClearStamps(ASettings);
    std::string Text = ToHex(WrittenBinary(ASettings, Storage.get()));
    // The GUIDs of the parts differ; blank them out.
    for (const TGUID& ID :
         {ASettings.TerminInhalte().ID(), ASettings.Zeitrahmen().ID(),
          ASettings.Zeitrahmen().Zeilen().ID(), ASettings.Zeitrahmen().Markierungen().ID(),
          ASettings.Zeitrahmen().Positionsschemata().ID(),
          ASettings.Zeitrahmen().Zeilen().GetItem(0)->ID()}) {
      const std::string Guid = ToHex(hex(GuidHex(ID)));
      for (std::size_t At = Text.find(Guid); At != std::string::npos; At = Text.find(Guid)) {
        // Dashes of the same length keep the two texts aligned. As they cannot match a GUID, the
        // search finds the next occurrence each time and the loop comes to an end.
        Text.replace(At, Guid.size(), std::string(Guid.size(), '-'));
      }
    }
    for (int N = 1; N <= 11; ++N) {
      const std::string Guid = ToHex(hex(GuidHex(ContentOf(ASettings.TerminInhalte(), N).ID())));
      const std::size_t At = Text.find(Guid);
      if (At != std::string::npos) {
        Text.replace(At, Guid.size(), std::string(Guid.size(), '-'));
      }
    }
    return Text;
  };
  // Comparing whole forms covers each written property at once, so a property that is stored but
  // forgotten in Assign fails here without a check of its own.
  EXPECT_EQ(FormOf(*Target), FormOf(*Source));
}

TEST_F(VELEinstellungenTest, ClearResetsTheValuesWithoutRecordingAChange) {
  TVELEinstellungen* S = AddSettings();
  FillAll(*S);
  const std::int64_t Before = Changes();
  S->Clear();
  EXPECT_EQ(Changes(), Before);
  EXPECT_TRUE(S->LineWrap()) << "unlike new settings";
  EXPECT_TRUE(S->Bemerkung().Count() == 0 && S->Bezeichnungen().Count() == 0);
  // Only the references are dropped; the lesson types remain in the storage's items and are
  // removed separately below.
  EXPECT_EQ(S->LKUnterrichtsart1(), nullptr);
  EXPECT_EQ(S->StandardUnterrichtsart(), nullptr);
  // Left as they were.
  EXPECT_TRUE(S->StandardDauerRechnen());
  EXPECT_TRUE(S->NoMessage());
  EXPECT_FALSE(S->AutomWochenfaktor());
  EXPECT_EQ(S->TerminInhalte().Raum().Schriftfarbe(), 0xFF);
  EXPECT_EQ(S->Zeitrahmen().Kuerzel(), u"Haupt");
  // Everything else as in new settings: the same form once those five match.
  S->SetLineWrap(false);
  S->SetStandardDauerRechnen(false);
  S->SetNoMessage(false);
  S->SetAutomWochenfaktor(true);
  // The temporary settings live until the end of the statement, which is enough because the setter
  // copies into the held layout. That layout also keeps its fixed IDs, which the expected text
  // needs.
  S->SetTerminInhalte(TVELEinstellungen::Create(Storage.get())->TerminInhalte());
  auto Fresh = TVELEinstellungen::Create(Storage.get());
  // Also removes the row that FillAll added, since the new frame's list is empty.
  S->SetZeitrahmen(Fresh->Zeitrahmen());
  // The settings were added first and sit at index 0, so deleting from the end until one item is
  // left removes the three lesson types and spares them.
  while (Storage->Items->Count() > 1) { // the lesson types
    Storage->Items->Delete(Storage->Items->Count() - 1);
  }
  ClearStamps(*Storage, *S);
  EXPECT_EQ(SavedXML(*Storage), Document(NewSettingsBody()));
}

TEST_F(VELEinstellungenTest, SettersRecordOnlyRealChanges) {
  TVELEinstellungen* S = AddSettings();
  struct TCase {
    const char* Name;
    std::function<void()> Set;
  };
  TVELUnterrichtsart* Key = AddKey<TVELUnterrichtsart>(LK1ID, u"LK");
  // Each entry sets a value that differs from the initial one, since otherwise the first call
  // would record nothing. The selection covers the various kinds of property: numbers, text, a
  // date with a fraction, a week set, a reference, ordinals and a flag.
  const std::vector<TCase> Cases = {
      {"PublishDaysScope",
       [&] {
         S->SetPublishDaysScope(5);
       }},
      {"FachwahlSkript",
       [&] {
         S->SetFachwahlSkript(u"s");
       }},
      {"GueltigBis",
       [&] {
         S->SetGueltigBis(45000.5);
       }},
      {"WochenAusgenommen",
       [&] {
         S->SetWochenAusgenommen(TVELWeeks{2});
       }},
      {"Nachkommastellen",
       [&] {
         S->SetNachkommastellen(1);
       }},
      {"MinProDefaultStd",
       [&] {
         S->SetMinProDefaultStd(50.5f);
       }},
      {"LKUnterrichtsart1",
       [&] {
         S->SetLKUnterrichtsart1(Key);
       }},
      {"StdAnzeige",
       [&] {
         S->SetStdAnzeige(TVELStundenanzeige::dtStdPos);
       }},
      {"Wochenstart",
       [&] {
         S->SetWochenstart(TVELDay::velSunday);
       }},
      {"WochenPrefix",
       [&] {
         S->SetWochenPrefix(u"%s");
       }},
      {"ZeigeAufsichten",
       [&] {
         S->SetZeigeAufsichten(false);
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::int64_t Before = Changes();
    Case.Set();
    EXPECT_EQ(Changes(), Before + 1);
    // The same call again meets its own value and must be ignored, so the count stays at one.
    Case.Set();
    EXPECT_EQ(Changes(), Before + 1);
  }
  // These two setters do change the value, as both flags start out false, but leave the counter
  // alone. Code that needs the change to be recorded cannot rely on them.
  const std::int64_t Before = Changes();
  S->SetLineWrap(true);
  S->SetNullWocheEinmalige(true);
  EXPECT_EQ(Changes(), Before) << "plain fields";
}

// --- Play-back --------------------------------------------------------------------------------

TEST_F(VELEinstellungenTest, EditsTravelAsAChangeLogAndThePartsStayWithTheSettings) {
  TVELEinstellungen* S = AddSettings();
  auto Target = TTestModelStorage::Create();
  // Taken before the log is activated, so that the target lacks exactly the four edits that
  // follow.
  LoadBinary(*Target, SavedBinary(*Storage));
  Storage->ChangeLog().SetUserName(u"Anna");
  Storage->ChangeLog().Activate();
  // One edit for each way a change can arise: in a list held by the settings, in a content two
  // levels down, in the frame, and in a plain property.
  S->Bezeichnungen().Add(u"Etikett");
  S->TerminInhalte().Fach().SetSchriftfarbe(0xABCDEF);
  S->Zeitrahmen().SetMinutenProStd(50);
  S->SetWochenstart(TVELDay::velTuesday);

  TTesselDataChangeLog Travelled(u"Bert");
  TMemoryStream Stream;
  Storage->ChangeLog().SaveToStream(Stream);
  Stream.SetPosition(0);
  Travelled.LoadFromStream(Stream);
  EXPECT_TRUE(Travelled.Playback(*Target, u"Bert"));

  // Play-back must alter the existing settings and not add a second object beside them.
  ASSERT_EQ(Target->Items->Count(), 1);
  const auto* Copy = dynamic_cast<const TVELEinstellungen*>(Target->Items->GetItem(0));
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Copy->Bezeichnungen().Text(), u"Etikett\r\n");
  EXPECT_EQ(Copy->TerminInhalte().Fach().Schriftfarbe(), 0xABCDEF);
  EXPECT_EQ(Copy->Zeitrahmen().MinutenProStd(), 50);
  EXPECT_EQ(Copy->Wochenstart(), TVELDay::velTuesday);
  // The parts were read again from the log, so their identity and their chain of owners are
  // checked as well as their values; a frame or layout left without the settings as owner would
  // show here.
  EXPECT_EQ(Copy->Zeitrahmen().ID(), FrameID);
  EXPECT_EQ(Copy->Zeitrahmen().Owner(), Copy);
  EXPECT_EQ(Copy->TerminInhalte().Owner(), Copy);
  EXPECT_EQ(Copy->TerminInhalte().Fach().Owner(), &Copy->TerminInhalte());
}

} // namespace
} // namespace velora::modeltest
