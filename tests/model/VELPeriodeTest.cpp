/*
 * Checks how the period and time window classes are stored, read, changed and copied. A typical
 * test builds objects with fixed IDs in a fresh in-memory storage, clears the change stamps, and
 * compares the saved XML or binary bytes with a literal, or loads them into a second storage and
 * compares the values and the bytes saved from there. The setter tests rely on the storage's file
 * version, which must rise by one for a real change and stay put otherwise. Objects are fetched
 * back by their index in the master list, so the order in which a test adds them matters.
 */
#include "MasterDataTestSupport.h"

#include "model/VELPeriode.h"
#include "model/VELTeam.h"
#include "model/VELZeitraum.h"

#include <functional>

namespace velora::modeltest {
namespace {

// These IDs also stand as literal text in the expected XML and in the malformed documents below,
// so a change here must be repeated there. PeriodsID names the list of grouped periods, not a
// period, and shows up in the binary form alone.
const TGUID PeriodID = StringToGUID(u"{7B000000-0000-0000-0000-000000000001}");
const TGUID SubPeriodID = StringToGUID(u"{7B000000-0000-0000-0000-000000000002}");
const TGUID TeamID = StringToGUID(u"{7B000000-0000-0000-0000-000000000003}");
const TGUID PeriodsID = StringToGUID(u"{7B000000-0000-0000-0000-0000000000A1}");
const TGUID WindowID = StringToGUID(u"{7B000000-0000-0000-0000-000000000011}");
const TGUID ParentID = StringToGUID(u"{7B000000-0000-0000-0000-000000000012}");

class VELPeriodeTest : public ModelTest {
protected:
  // googletest builds a new fixture for each test, so every test starts with an empty storage and
  // the fixed IDs can be used again without clashing.
  VELPeriodeTest() { Storage = TTestModelStorage::Create(); }

  // Creates an object under a fixed ID and hands it over to the master list. The raw pointer is
  // taken before release() empties the smart pointer; it does not own the object and is good for
  // as long as the storage keeps it.
  template <class T> T* Add(UStringView ACode, const TGUID& AnID) {
    TTesselDataPtr<T> Object = T::Create(Storage.get(), AnID);
    Object->SetKuerzel(ACode);
    T* Result = Object.get();
    Storage->Masters->Add(Object.release());
    return Result;
  }

  // A period with every value off its default, grouping a second period.
  TVELPeriode* AddFullPeriod() {
    // The order of these three calls gives the team index 0, the grouped period index 1 and the
    // full period index 2 in Masters, which the round-trip test relies on.
    TVELTeam* Team = Add<TVELTeam>(u"T", TeamID);
    TVELPeriode* Sub = Add<TVELPeriode>(u"Q1", SubPeriodID);
    TVELPeriode* Period = Add<TVELPeriode>(u"HJ1", PeriodID);
    Period->SetStart(EncodeDate(2024, 8, 1));
    Period->SetEnde(EncodeDate(2025, 1, 31));
    // The first two weeks and the last one test both ends of the 56-character week text: a shift
    // by one place would show at once.
    Period->SetWochen(TVELWeeks{1, 2, 56});
    // Both factors are exact in binary floating point, so the tests can compare them with plain
    // equality and the XML shows them as 0.5 and 2 without rounding digits.
    Period->SetFaktor(0.5f);
    Period->SetFaktor2(2.0f);
    Period->SetTeam(Team);
    Period->Perioden().AssignID(PeriodsID);
    Period->Perioden().Add(Sub);
    // Has to come after all the setters, because they record changes and the expected texts hold
    // no stamps. The two lists of grouped periods are cleared by calls of their own.
    Storage->ClearStamps();
    TTestModelStorage::ClearStamps(Period->Perioden());
    TTestModelStorage::ClearStamps(Sub->Perioden());
    return Period;
  }

  // The storage's file version serves as a change counter: a test reads it before and after a
  // setter call and looks at the difference.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- Periods: stored form -----------------------------------------------------------------------

TEST_F(VELPeriodeTest, GoldenXMLOfANewAndAFullPeriod) {
  // The team and Q1 are written in full as master items, while HJ1 refers to them with just a
  // class and an ID. Q1 is the untouched period here, and weeks 1, 2 and 56 of HJ1 become ones at
  // the first, second and last place.
  AddFullPeriod();
  // A new period writes its 56 empty weeks and no dates or factors.
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Masters>
    <Items>
      <Item Class="Group" ID="{7B000000-0000-0000-0000-000000000003}">
        <CID />
        <Code>T</Code>
      </Item>
      <Item Class="Period" ID="{7B000000-0000-0000-0000-000000000002}">
        <CID />
        <Code>Q1</Code>
        <Weeks>00000000000000000000000000000000000000000000000000000000</Weeks>
      </Item>
      <Item Class="Period" ID="{7B000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>HJ1</Code>
        <Start>2024-08-01T00:00:00.000Z</Start>
        <End>2025-01-31T00:00:00.000Z</End>
        <Weeks>11000000000000000000000000000000000000000000000000000001</Weeks>
        <Factor>0.5</Factor>
        <Factor2>2</Factor2>
        <Group Class="Group" ID="{7B000000-0000-0000-0000-000000000003}" />
        <Periods>
          <Items>
            <Item Class="Period" ID="{7B000000-0000-0000-0000-000000000002}" />
          </Items>
        </Periods>
      </Item>
    </Items>
  </Masters>
)"));
}

TEST_F(VELPeriodeTest, GoldenBinaryOfAPeriod) {
  TVELPeriode* Period = AddFullPeriod();
  // The binary form has no tags, so the order of the values is the format. Dates are little-endian
  // doubles counting days: 2024-08-01 is day 45505, or 0xB1C1, which as a double is 40 E6 38 20
  // followed by zeros and appears here with its bytes reversed.
  EXPECT_EQ(ToHex(WrittenBinary(*Period, Storage.get())),
            ToHex(hex(MasterHead(u"HJ1") + "00 00 00 00 20 38 E6 40" // Start 2024-08-01
                      + "00 00 00 00 00 4F E6 40 "                   // End 2025-01-31
                      + StringHex(u"11000000000000000000000000000000000000000000000000000001") +
                      "00 00 00 3F"              // Factor 0.5
                      "00 00 00 40 "             // Factor2 2.0
                      + RefHex(u"Group", TeamID) // Group
                      + ListHead(PeriodsID, 1) + RefHex(u"Period", SubPeriodID))));
}

TEST_F(VELPeriodeTest, BothFormsRoundTrip) {
  AddFullPeriod();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  // Both forms go through the same checks, so a value that gets lost in just one of them is
  // reported under that form's name.
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    ASSERT_EQ(Copy->Masters->Count(), 3);
    // Index 2 is the full period, added last by AddFullPeriod. The count is asserted first so that
    // this lookup cannot run past the end of the list.
    const auto* Read = dynamic_cast<const TVELPeriode*>(Copy->Masters->GetItem(2));
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->Start(), EncodeDate(2024, 8, 1));
    EXPECT_EQ(Read->Ende(), EncodeDate(2025, 1, 31));
    EXPECT_EQ(Read->Wochen(), (TVELWeeks{1, 2, 56}));
    EXPECT_EQ(Read->Faktor(), 0.5f);
    EXPECT_EQ(Read->Faktor2(), 2.0f);
    // The reference must lead to the team loaded into the copy, not just to an object with equal
    // values, hence the comparison of pointers. The grouped period below is checked in the same
    // way.
    EXPECT_EQ(Read->Team(), Copy->Masters->GetItem(0));
    ASSERT_EQ(Read->Perioden().Count(), 1);
    EXPECT_EQ(Read->Perioden().GetItem(0), Copy->Masters->GetItem(1));
    // The grouped period belongs to the master list. If this list owned it as well, it would be
    // destroyed twice.
    EXPECT_FALSE(Read->Perioden().ItemOwner());
    // The saved source had its stamps cleared, so the copy needs the same treatment, including
    // both lists of grouped periods, before the two outputs can be equal.
    Copy->ClearStamps();
    TTestModelStorage::ClearStamps(Read->Perioden());
    TTestModelStorage::ClearStamps(
        static_cast<TVELPeriode*>(Copy->Masters->GetItem(1))->Perioden());
    EXPECT_EQ(SavedXML(*Copy), XML);
    if (!FromXML) { // the XML form does not carry the GUIDs of lists
      EXPECT_EQ(SavedBinary(*Copy), Binary);
    }
  }
}

TEST_F(VELPeriodeTest, WeekTextsThatAreMissingOrMalformedGiveNoWeeks) {
  TVELPeriode* Period = Add<TVELPeriode>(u"P", PeriodID);
  struct TCase {
    const char* Body;
    TVELWeeks Expected;
  };
  // Only a text of exactly 56 characters is accepted. With 55 or 57 ones the result is no weeks at
  // all, not the part that would fit. Mixed has 3 + 53 = 56 characters, so it is read, and its "x"
  // leaves week 2 unset.
  const std::string Full(56, '1');
  const std::string Short(55, '1');
  const std::string Long(57, '1');
  const std::string Mixed = "1x1" + std::string(53, '0');
  const TCase Cases[] = {
      {"", TVELWeeks()},          {"<Weeks />", TVELWeeks()}, {nullptr, TVELWeeks::All()}, // Full
      {nullptr, TVELWeeks()},                                                              // Short
      {nullptr, TVELWeeks()},                                                              // Long
      {nullptr, TVELWeeks{1, 3}}, // Mixed: only "1" counts
  };
  // Runs parallel to Cases: where Body is null, the text at the same index is wrapped in a Weeks
  // element. A case added to one array needs an entry at the same place in the other.
  const std::string Texts[] = {"", "", Full, Short, Long, Mixed};
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    const std::string Body =
        Cases[I].Body != nullptr ? Cases[I].Body : "<Weeks>" + Texts[I] + "</Weeks>";
    SCOPED_TRACE(Body);
    // Week 5 is set before each read and is expected in none of the results except the full one,
    // so a reader that left the old weeks alone would fail.
    Period->SetWochen(TVELWeeks{5});
    ReadPropertiesFromXML(*Period, Storage.get(), "  <Code>P</Code>\n  " + Body + "\n");
    EXPECT_EQ(Period->Wochen(), Cases[I].Expected);
  }
}

TEST_F(VELPeriodeTest, MissingValuesReadAsTheirDefaults) {
  TVELPeriode* Period = AddFullPeriod();
  // The period starts with all these values set, so the test shows that reading puts an absent
  // value back to its default instead of keeping the old one. For the factors that default is 1,
  // not 0.
  ReadPropertiesFromXML(*Period, Storage.get(), "  <Code>P</Code>\n");
  EXPECT_EQ(Period->Start(), 0);
  EXPECT_EQ(Period->Ende(), 0);
  EXPECT_EQ(Period->Faktor(), 1.0f);
  EXPECT_EQ(Period->Faktor2(), 1.0f);
  EXPECT_EQ(Period->Team(), nullptr);
  EXPECT_TRUE(Period->Wochen().IsEmpty());
}

TEST_F(VELPeriodeTest, AReferenceOfAnotherClassCannotBeRead) {
  // A period where the team stands, and a team among the periods.
  for (const char* Body :
       {R"(<Group Class="Period" ID="{7B000000-0000-0000-0000-000000000002}" />)",
        R"(<Periods><Items>
            <Item Class="Group" ID="{7B000000-0000-0000-0000-000000000003}" />
          </Items></Periods>)"}) {
    SCOPED_TRACE(Body);
    // Both referenced objects exist in the document under the IDs used, and they come before the
    // period that names them. What makes the load fail is therefore the class of the reference,
    // not an unknown ID.
    const std::string Text = Document(std::string(R"(  <Masters>
    <Items>
      <Item Class="Group" ID="{7B000000-0000-0000-0000-000000000003}"><Code>T</Code></Item>
      <Item Class="Period" ID="{7B000000-0000-0000-0000-000000000002}"><Code>Q</Code></Item>
      <Item Class="Period" ID="{7B000000-0000-0000-0000-000000000001}">
        <Code>P</Code>
        )") + Body + R"(
      </Item>
    </Items>
  </Masters>
)");
    // Each document gets a new storage, so whatever a failed load leaves behind cannot affect the
    // next case.
    auto Target = TTestModelStorage::Create();
    EXPECT_THROW(LoadXML(*Target, Text), ETesselDataObjectReaderError);
  }
}

// --- Periods: setters, Assign -------------------------------------------------------------------

TEST_F(VELPeriodeTest, SettersRecordAChangeOnlyWhenTheValueDiffers) {
  TVELPeriode* Period = Add<TVELPeriode>(u"P", PeriodID);
  TVELTeam* Team = Add<TVELTeam>(u"T", TeamID);
  struct TCase {
    const char* Name;
    std::function<void()> Same, Different;
  };
  // The cases run in this order on one period and build on each other: "one week more" treats week
  // 56 as the unchanged value because the "Wochen" case has just set it. The first Same call for
  // each property passes the default of a new period.
  const std::vector<TCase> Cases = {
      {"Start", [&] { Period->SetStart(0); },
       [&] {
         Period->SetStart(45000);
       }},
      {"Ende", [&] { Period->SetEnde(0); },
       [&] {
         Period->SetEnde(45001);
       }},
      {"Faktor", [&] { Period->SetFaktor(1.0f); },
       [&] {
         Period->SetFaktor(1.5f);
       }},
      {"Faktor2", [&] { Period->SetFaktor2(1.0f); },
       [&] {
         Period->SetFaktor2(0.0f);
       }},
      {"Wochen", [&] { Period->SetWochen(TVELWeeks()); },
       [&] {
         Period->SetWochen({56});
       }},
      {"one week more", [&] { Period->SetWochen({56}); },
       [&] {
         Period->SetWochen({55, 56});
       }},
      {"Team", [&] { Period->SetTeam(nullptr); },
       [&] {
         Period->SetTeam(Team);
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // One starting value serves both checks: the Same call must leave it as it is, and the
    // Different call must raise it by exactly one, so a setter that records twice fails too.
    const std::int64_t Before = Changes();
    Case.Same();
    EXPECT_EQ(Changes(), Before);
    Case.Different();
    EXPECT_EQ(Changes(), Before + 1);
  }
  // Wochen hands out a copy.
  TVELWeeks Weeks = Period->Wochen();
  Weeks.Include(1);
  EXPECT_FALSE(Period->Wochen().Contains(1));
}

TEST_F(VELPeriodeTest, AssignCopiesEveryValueAndTheGroupedPeriods) {
  TVELPeriode* Source = AddFullPeriod();
  // AddFullPeriod leaves this text unset, so it is given here to have it covered by the copy as
  // well.
  Source->SetBezeichnung(u"Halbjahr");
  auto Period = TVELPeriode::Create(Storage.get());
  // Puts an entry into the target's list beforehand, the period itself being the handiest one. If
  // Assign appended instead of replacing, the count below would be 2.
  Period->Perioden().Add(Period.get());
  Period->Assign(Source);
  EXPECT_EQ(Period->Kuerzel(), u"HJ1");
  EXPECT_EQ(Period->Bezeichnung(), u"Halbjahr");
  EXPECT_EQ(Period->Start(), EncodeDate(2024, 8, 1));
  EXPECT_EQ(Period->Ende(), EncodeDate(2025, 1, 31));
  EXPECT_EQ(Period->Wochen(), (TVELWeeks{1, 2, 56}));
  EXPECT_EQ(Period->Faktor(), 0.5f);
  EXPECT_EQ(Period->Faktor2(), 2.0f);
  // Team and grouped periods are references, so the copy points to the same objects as the source.
  // Only the list that holds the grouped periods is separate, as the address check further down
  // shows.
  EXPECT_EQ(Period->Team(), Source->Team());
  ASSERT_EQ(Period->Perioden().Count(), 1) << "the own list takes the source's contents";
  EXPECT_EQ(Period->Perioden().GetItem(0), Source->Perioden().GetItem(0));
  EXPECT_NE(&Period->Perioden(), &Source->Perioden());
  // Another class is ignored.
  auto Window = TVELZeitraum::Create(Storage.get());
  // The window gets a code of its own, so even a copy limited to the values both classes share
  // would be noticed.
  Window->SetKuerzel(u"Z");
  Period->Assign(Window.get());
  EXPECT_EQ(Period->Kuerzel(), u"HJ1");
}

// --- Time windows -------------------------------------------------------------------------------

TEST_F(VELPeriodeTest, GoldenXMLOfTimeWindows) {
  // Z0 keeps its defaults and shows what a new window writes: 536870911 is VELNoColor, and both
  // counts are 0. Being added first, it has index 0, which the parent lookup below uses.
  Add<TVELZeitraum>(u"Z0", ParentID);
  TVELZeitraum* Window = Add<TVELZeitraum>(u"Z1", WindowID);
  // The setters are called in an order unlike that of the saved elements, where ValidTo comes
  // before Color and ValidFrom. These dates are written without a time, unlike the Start and End
  // of a period.
  Window->SetEnde(EncodeDate(2025, 6, 30));
  Window->SetFarbe(255);
  Window->SetStart(EncodeDate(2025, 2, 1));
  Window->SetMaxStdAnzahl(30);
  Window->SetMinStdAnzahl(20);
  Window->SetParentZeitraum(static_cast<TVELZeitraum*>(Storage->Masters->GetItem(0)));
  Storage->ClearStamps();
  // A new window writes the colour and both lesson counts.
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Masters>
    <Items>
      <Item Class="TimeWindow" ID="{7B000000-0000-0000-0000-000000000012}">
        <CID />
        <Code>Z0</Code>
        <Color>536870911</Color>
        <MaxLessonsCount>0</MaxLessonsCount>
        <MinHoursCount>0</MinHoursCount>
      </Item>
      <Item Class="TimeWindow" ID="{7B000000-0000-0000-0000-000000000011}">
        <CID />
        <Code>Z1</Code>
        <ValidTo>2025-06-30</ValidTo>
        <Color>255</Color>
        <ValidFrom>2025-02-01</ValidFrom>
        <MaxLessonsCount>30</MaxLessonsCount>
        <MinHoursCount>20</MinHoursCount>
        <ParentTimeWindow Class="TimeWindow" ID="{7B000000-0000-0000-0000-000000000012}" />
      </Item>
    </Items>
  </Masters>
)"));
}

TEST_F(VELPeriodeTest, GoldenBinaryOfATimeWindow) {
  TVELZeitraum* Parent = Add<TVELZeitraum>(u"Z0", ParentID);
  TVELZeitraum* Window = Add<TVELZeitraum>(u"Z", WindowID);
  Window->SetStart(2);
  Window->SetMinStdAnzahl(1);
  Window->SetMaxStdAnzahl(-1);
  Window->SetParentZeitraum(Parent);
  Storage->ClearStamps();
  // Nothing is left out in this form: the unset end date still takes eight zero bytes. The missing
  // colour is 0x1FFFFFFF with its low byte first, and the count of -1 is stored as FF FF FF FF.
  EXPECT_EQ(ToHex(WrittenBinary(*Window, Storage.get())),
            ToHex(hex(MasterHead(u"Z") +
                      "00 00 00 00 00 00 00 00" // ValidTo 0
                      "FF FF FF 1F"             // Color: none
                      "00 00 00 00 00 00 00 40" // ValidFrom 2
                      "FF FF FF FF"             // MaxLessonsCount -1
                      "01 00 00 00 "            // MinHoursCount 1
                      + RefHex(u"TimeWindow", ParentID))));
}

TEST_F(VELPeriodeTest, TimeWindowsRoundTripAndNeedTheirLessonCounts) {
  TVELZeitraum* Parent = Add<TVELZeitraum>(u"Z0", ParentID);
  TVELZeitraum* Window = Add<TVELZeitraum>(u"Z1", WindowID);
  // Zero is a real colour and differs from VELNoColor, so it has to survive both forms and must
  // not come back as "no colour".
  Window->SetFarbe(0);
  Window->SetEnde(9);
  Window->SetMaxStdAnzahl(4);
  Window->SetParentZeitraum(Parent);
  Storage->ClearStamps();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    // The parent was added first, so the window itself is at index 1.
    const auto* Read = dynamic_cast<const TVELZeitraum*>(Copy->Masters->GetItem(1));
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->Farbe(), 0);
    EXPECT_EQ(Read->Ende(), 9);
    EXPECT_EQ(Read->MaxStdAnzahl(), 4);
    EXPECT_EQ(Read->ParentZeitraum(), Copy->Masters->GetItem(0));
    Copy->ClearStamps();
    if (!FromXML) { // the XML form does not carry the GUIDs of lists
      EXPECT_EQ(SavedBinary(*Copy), Binary);
    }
  }

  // Without a colour the window has none; without a lesson count it cannot
  // be read.
  Window->SetFarbe(7);
  ReadPropertiesFromXML(*Window, Storage.get(),
                        "<Code>Z</Code><MaxLessonsCount>1</MaxLessonsCount>"
                        "<MinHoursCount>2</MinHoursCount>");
  EXPECT_EQ(Window->Farbe(), VELNoColor);
  EXPECT_EQ(Window->ParentZeitraum(), nullptr);
  for (const char* Missing : {"MaxLessonsCount", "MinHoursCount"}) {
    SCOPED_TRACE(Missing);
    std::string Body = "<Code>Z</Code>";
    // Builds a body with one of the two counts left out. In the first pass this gives just
    // MinHoursCount with the value 1, in the second just MaxLessonsCount.
    for (const char* Tag : {"MaxLessonsCount", "MinHoursCount"}) {
      if (std::string(Tag) != Missing) {
        Body += std::string("<") + Tag + ">1</" + Tag + ">";
      }
    }
    // A try block is used in place of EXPECT_THROW because the message matters too: it must name
    // the missing element in double quotes. If nothing is thrown, ADD_FAILURE reports it.
    try {
      ReadPropertiesFromXML(*Window, Storage.get(), Body);
      ADD_FAILURE() << "read without " << Missing;
    } catch (const ETesselDataObjectReaderError& E) {
      EXPECT_NE(ToUtf8(E.Message()).find(std::string("\"") + Missing + "\""), std::string::npos)
          << ToUtf8(E.Message());
    }
  }
}

TEST_F(VELPeriodeTest, TimeWindowSettersAndAssign) {
  TVELZeitraum* Parent = Add<TVELZeitraum>(u"Z0", ParentID);
  TVELZeitraum* Window = Add<TVELZeitraum>(u"Z1", WindowID);
  struct TCase {
    const char* Name;
    std::function<void()> Same, Different;
  };
  // Each Same call passes the value a new window has, so the cases do not depend on one another.
  // The Different calls leave every property at 1 and the parent set, and the Assign checks after
  // the loop expect just these values.
  const std::vector<TCase> Cases = {
      {"Farbe", [&] { Window->SetFarbe(VELNoColor); },
       [&] {
         Window->SetFarbe(1);
       }},
      {"Start", [&] { Window->SetStart(0); },
       [&] {
         Window->SetStart(1);
       }},
      {"Ende", [&] { Window->SetEnde(0); },
       [&] {
         Window->SetEnde(1);
       }},
      {"MinStdAnzahl", [&] { Window->SetMinStdAnzahl(0); },
       [&] {
         Window->SetMinStdAnzahl(1);
       }},
      {"MaxStdAnzahl", [&] { Window->SetMaxStdAnzahl(0); },
       [&] {
         Window->SetMaxStdAnzahl(1);
       }},
      {"ParentZeitraum", [&] { Window->SetParentZeitraum(nullptr); },
       [&] {
         Window->SetParentZeitraum(Parent);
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
  auto Copy = TVELZeitraum::Create(Storage.get());
  Copy->Assign(Window);
  EXPECT_EQ(Copy->Kuerzel(), u"Z1");
  EXPECT_EQ(Copy->Farbe(), 1);
  EXPECT_EQ(Copy->Start(), 1);
  EXPECT_EQ(Copy->Ende(), 1);
  EXPECT_EQ(Copy->MinStdAnzahl(), 1);
  EXPECT_EQ(Copy->MaxStdAnzahl(), 1);
  EXPECT_EQ(Copy->ParentZeitraum(), Parent);
  // A period is the wrong class for a window, so assigning it must leave the code Z1 in place.
  auto Period = TVELPeriode::Create(Storage.get());
  Copy->Assign(Period.get());
  EXPECT_EQ(Copy->Kuerzel(), u"Z1");
}

// --- Display names, lists, registration ---------------------------------------------------------

TEST_F(VELPeriodeTest, DisplayNamesListsAndRegistration) {
  TVELPeriode* Period = Add<TVELPeriode>(u"HJ1", PeriodID);
  TVELZeitraum* Window = Add<TVELZeitraum>(u"Z1", WindowID);
  // Both objects already belong to Masters and go into both of these lists below, so neither list
  // may own its items; otherwise they would be freed more than once.
  auto Periods = TVELPeriodenliste::Create(Storage.get(), false);
  auto Windows = TVELZeitraumliste::Create(Storage.get(), false);
  EXPECT_EQ(ToUtf8(Period->DisplayName()), "Periode \"HJ1\"");
  EXPECT_EQ(ToUtf8(Window->DisplayName()), "Zeitraum \"Z1\"");
  EXPECT_EQ(ToUtf8(Period->DisplayClassName()), "Periode");
  EXPECT_EQ(ToUtf8(Window->DisplayClassName()), "Zeitraum");
  EXPECT_EQ(ToUtf8(Periods->ListDisplayName()), "Liste der Perioden");
  // The escape in this narrow literal is encoded in the execution character set, so the comparison
  // with ToUtf8 holds only when the tests are built with UTF-8 for it.
  EXPECT_EQ(ToUtf8(Windows->ListDisplayName()), "Liste der Zeitr\u00E4ume");

  // Add accepts an object of the other class without complaint. The class is checked when the item
  // is fetched, so GetItem(0) works and GetItem(1) throws in both lists.
  Periods->Add(Period);
  Periods->Add(Window);
  Windows->Add(Window);
  Windows->Add(Period);
  EXPECT_EQ(Periods->GetItem(0), Period);
  EXPECT_THROW(Periods->GetItem(1), EInvalidCast);
  EXPECT_EQ(Windows->GetItem(0), Window);
  EXPECT_THROW(Windows->GetItem(1), EInvalidCast);

  // The registry is asked for the names that stand in the Class attributes of stored files, and
  // must return the very descriptor of each class, so the addresses are compared.
  EXPECT_EQ(DataClassRegistry().GetClass(u"Period"), &TVELPeriode::StaticDataClass());
  EXPECT_EQ(DataClassRegistry().GetClass(u"TimeWindow"), &TVELZeitraum::StaticDataClass());
}

} // namespace
} // namespace velora::modeltest
