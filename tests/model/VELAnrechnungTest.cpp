/*
 * Checks how totals and participants are saved, loaded, compared, changed, copied and detached
 * from the objects they refer to. The fixture gives each test its own storage, and its helpers
 * fill that storage with items in a fixed order that the index-based checks rely on. The
 * stored-form tests compare the XML and binary output with golden values, load it into a second
 * storage and save it again. Setter and list tests read the storage's file version before and
 * after a call to count recorded changes. Stamps are cleared before a golden comparison, so that
 * the text depends on the items alone.
 */
#include "MasterDataTestSupport.h"

#include "foundation/TesselSysDates.h"
#include "model/VELAenderung.h"
#include "model/VELAnrechnung.h"
#include "model/VELFehlzeit.h"
#include "model/VELLehrer.h"
#include "model/VELSchluessel.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace velora::modeltest {
namespace {

// Fixed ids, because the golden XML and binary spell them out; changing one here means changing
// the expected texts too.
const TGUID TotalID = StringToGUID(u"{7E000000-0000-0000-0000-000000000001}");
const TGUID TeacherID = StringToGUID(u"{7E000000-0000-0000-0000-000000000002}");
const TGUID MemberID = StringToGUID(u"{7E000000-0000-0000-0000-000000000003}");
const TGUID RoleID = StringToGUID(u"{7E000000-0000-0000-0000-000000000004}");
// No item in these tests is created with this id. It serves purely as a DataObjectID value, which
// therefore has to survive saving and loading without an object behind it.
const TGUID StandsForID = StringToGUID(u"{7E000000-0000-0000-0000-0000000000F1}");

// An IEEE double, little-endian, as the binary form holds DateTime and Double.
std::string DoubleHex(double AValue) {
  // The bits are copied instead of cast through a pointer, which the aliasing rules of C++ would
  // not allow.
  std::uint64_t Bits = 0;
  std::memcpy(&Bits, &AValue, sizeof Bits);
  // The low 32 bits come first, then the high ones. For 2.5, whose bits are 0x4004000000000000,
  // the calls get 0 and 0x40040000.
  return LongHex(static_cast<std::uint32_t>(Bits)) +
         LongHex(static_cast<std::uint32_t>(Bits >> 32));
}

// Fixture that owns the storage and builds the sample items which the golden, round trip and
// Assign tests share.
class VELAnrechnungTest : public ModelTest {
protected:
  VELAnrechnungTest() { Storage = TTestModelStorage::Create(); }

  // Creates a T in the storage, appends it to Storage->Items and returns a plain pointer to it.
  // With the default argument, Create is called without an id. The pointer is for use while the
  // item stays in the list, so it must not be used after Items->Clear().
  template <class T> T* Add(const TGUID& AnID = TGUID()) {
    TTesselDataPtr<T> Item =
        AnID == TGUID() ? T::Create(Storage.get()) : T::Create(Storage.get(), AnID);
    // Has to be taken before release(), which leaves the smart pointer empty.
    T* Result = Item.get();
    Storage->Items->Add(Item.release());
    return Result;
  }
  TVELLehrer* AddTeacher(UStringView ACode, const TGUID& AnID = TGUID()) {
    TVELLehrer* Teacher = Add<TVELLehrer>(AnID);
    Teacher->SetKuerzel(ACode);
    return Teacher;
  }

  // Adds a teacher and then a total that refers to it, so in an otherwise empty storage the
  // teacher is item 0 and the total item 1. Absence and change stay unset, which is why the golden
  // binary ends in two nil references.
  TVELAnrechnung* AddFullTotal() {
    TVELLehrer* Teacher = AddTeacher(u"L", TeacherID);
    auto* Total = Add<TVELAnrechnung>(TotalID);
    Total->SetStart(EncodeDateTime(2024, 3, 4, 8, 0, 0, 0));
    // A date without a time: the golden XML shows it as midnight, 2024-03-08T00:00:00.000Z.
    Total->SetEnde(EncodeDate(2024, 3, 8));
    Total->SetBemerkung(u"Fahrt");
    Total->SetStunden(2.5f);
    Total->SetLehrer(Teacher);
    // Must follow the last setter, since the golden documents are written for items without
    // stamps.
    Storage->ClearStamps();
    return Total;
  }

  // Adds a teacher, a role and then the participant that refers to both, giving them the indexes
  // 0, 1 and 2 in an otherwise empty storage. The round trip test reads them back by these
  // indexes.
  TVELTeilnehmer* AddFullMember() {
    TVELLehrer* Teacher = AddTeacher(u"L", TeacherID);
    auto* Role = Add<TVELRolle>(RoleID);
    Role->SetKuerzel(u"Leitung");
    auto* Member = Add<TVELTeilnehmer>(MemberID);
    Member->SetArt(TVELTeilnehmerArt::tnLehrer);
    Member->SetName(u"Frau Lind");
    Member->SetBeschreibung(u"Begleitung");
    Member->SetEmail(u"lind@schule.de");
    Member->SetDataObject(Teacher);
    // Deliberately not the id of the teacher set as DataObject. With two different ids, a mix-up
    // of the reference and the plain id shows up in the stored form and in Assign.
    Member->SetDataObjectID(StandsForID);
    Member->SetRolle(Role);
    Member->SetStart(EncodeDateTime(2024, 3, 4, 8, 0, 0, 0));
    Member->SetEnde(EncodeDateTime(2024, 3, 4, 12, 30, 0, 0));
    Storage->ClearStamps();
    return Member;
  }

  // The tests use the file version as a change counter: they take it before a call and compare the
  // difference, so its absolute value does not matter.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  // Belongs to the fixture and is therefore destroyed after the locals of the test body, so lists
  // and items created with Storage.get() never outlive it.
  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- Totals: stored form ----------------------------------------------------------------------

const char* const TeacherItem =
    R"(      <Item Class="Teacher" ID="{7E000000-0000-0000-0000-000000000002}">
        <CID />
        <Code>L</Code>
        <Gender>0</Gender>
      </Item>
)";

TEST_F(VELAnrechnungTest, GoldenXMLOfANewAndAFullTotal) {
  // No setter is called, so the document shows what a new total writes by default.
  Add<TVELAnrechnung>(TotalID);
  Storage->ClearStamps();
  // Only the hours, which are always written.
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="Total" ID="{7E000000-0000-0000-0000-000000000001}">
        <CID />
        <Lessons>0</Lessons>
      </Item>
    </Items>
  </Items>
)"));
  // The next total gets the same TotalID, so the first one has to leave the list before it is
  // added.
  Storage->Items->Clear();
  AddFullTotal();
  // The teacher is written in full as an item of its own, while the total holds just its class and
  // id. The unset absence and change get no element at all.
  EXPECT_EQ(SavedXML(*Storage), Document(std::string(R"(  <Items>
    <Items>
)") + TeacherItem + R"(      <Item Class="Total" ID="{7E000000-0000-0000-0000-000000000001}">
        <CID />
        <Start>2024-03-04T08:00:00.000Z</Start>
        <End>2024-03-08T00:00:00.000Z</End>
        <Comment>Fahrt</Comment>
        <Lessons>2.5</Lessons>
        <Teacher Class="Teacher" ID="{7E000000-0000-0000-0000-000000000002}" />
      </Item>
    </Items>
  </Items>
)"));
}

TEST_F(VELAnrechnungTest, GoldenBinaryOfATotal) {
  TVELAnrechnung* Total = AddFullTotal();
  // The binary form names no properties, so their order is the format. Unlike in the XML, the
  // unset absence and change still take their place, as the two nil references at the end.
  EXPECT_EQ(ToHex(WrittenBinary(*Total, Storage.get())),
            ToHex(hex(std::string(ModelObjectHead) +
                      DoubleHex(EncodeDateTime(2024, 3, 4, 8, 0, 0, 0)) + // Start
                      DoubleHex(EncodeDate(2024, 3, 8)) +                 // End
                      StringHex(u"Fahrt") + DoubleHex(2.5) +              // Comment, Lessons
                      RefHex(u"Teacher", TeacherID) + NilRefHex() + NilRefHex())));
}

// Saves once in each form, loads each into a fresh storage and checks the values, then saves the
// copy again. The second save catches a difference that the single checks do not look at.
TEST_F(VELAnrechnungTest, TotalsRoundTripInBothForms) {
  AddFullTotal();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    // An ASSERT, because the GetItem calls below need both items; on failure the test ends here.
    ASSERT_EQ(Copy->Items->Count(), 2);
    // The cast yields nil if the reader created an object of another class, which the next line
    // turns into a failure.
    const auto* Read = dynamic_cast<const TVELAnrechnung*>(Copy->Items->GetItem(1));
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->Start(), EncodeDateTime(2024, 3, 4, 8, 0, 0, 0));
    EXPECT_EQ(Read->Ende(), EncodeDate(2024, 3, 8));
    EXPECT_EQ(Read->Bemerkung(), u"Fahrt");
    EXPECT_EQ(Read->Stunden(), 2.5f);
    // The reference must lead to the teacher of the copy and not to the one in the source storage,
    // so object addresses are compared.
    EXPECT_EQ(Read->Lehrer(), Copy->Items->GetItem(0));
    // The XML it is compared with was saved after the stamps had been cleared, so the copy needs
    // the same step.
    Copy->ClearStamps();
    EXPECT_EQ(SavedXML(*Copy), XML);
    if (!FromXML) { // the XML form does not carry the GUIDs of lists
      EXPECT_EQ(SavedBinary(*Copy), Binary);
    }
  }
}

// Covers the two references that AddFullTotal leaves unset. The referred items are added first,
// which gives the absence index 0, the message index 1 and the total index 2.
TEST_F(VELAnrechnungTest, TheAbsenceAndTheChangeOfATotalRoundTrip) {
  auto* Absence = Add<TVELLehrerfehlzeit>();
  auto* Message = Add<TVELMitteilung>();
  auto* Total = Add<TVELAnrechnung>();
  Total->SetFehlzeit(Absence);
  Total->SetAenderung(Message);
  const std::string XML = SavedXML(*Storage);
  // The element carries the class name of the object referred to. The whole document is printed on
  // failure, since the position alone would say nothing.
  EXPECT_NE(XML.find("<AbsenceTime Class=\"TeacherAbsenceTime\""), std::string::npos) << XML;
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    ASSERT_EQ(Copy->Items->Count(), 3);
    const auto* Read = static_cast<const TVELAnrechnung*>(Copy->Items->GetItem(2));
    EXPECT_EQ(Read->Fehlzeit(), Copy->Items->GetItem(0));
    EXPECT_EQ(Read->Aenderung(), Copy->Items->GetItem(1));
  }
  auto Target = TVELAnrechnung::Create(Storage.get());
  // Assign takes over the references themselves: the target points to the same absence and
  // message, not to copies of them.
  Target->Assign(Total);
  EXPECT_EQ(Target->Fehlzeit(), Absence);
  EXPECT_EQ(Target->Aenderung(), Message);
}

TEST_F(VELAnrechnungTest, TheHoursAreRequiredAndKeepAFraction) {
  auto Total = TVELAnrechnung::Create(Storage.get());
  // The comment alone is not enough: without a Lessons element the read fails with a reader error.
  EXPECT_THROW(ReadPropertiesFromXML(*Total, Storage.get(), "  <Comment>x</Comment>\n"),
               ETesselDataObjectReaderError);
  // 1.25 has an exact binary form, so the value read can be compared without a tolerance.
  ReadPropertiesFromXML(*Total, Storage.get(), "  <Lessons>1.25</Lessons>\n");
  EXPECT_EQ(Total->Stunden(), 1.25f);
  EXPECT_EQ(Total->Start(), 0);
  // The refused read before carried the comment x; after a read without a Comment element nothing
  // of it may remain.
  EXPECT_EQ(Total->Bemerkung(), u"");
  // A double the single cannot hold exactly is rounded to the nearest single.
  ReadPropertiesFromXML(*Total, Storage.get(), "  <Lessons>0.1</Lessons>\n");
  // The text 0.1 read as a double differs from 0.1f, so the comparison holds only after narrowing
  // to single.
  EXPECT_EQ(Total->Stunden(), 0.1f);
}

// --- Totals: order ----------------------------------------------------------------------------

TEST_F(VELAnrechnungTest, TotalsOrderByStartThenByTeacherCodeFoldingCase) {
  const TDateTime Monday = EncodeDateTime(2024, 3, 4, 8, 0, 0, 0);
  TVELLehrer* Lower = AddTeacher(u"abc");
  TVELLehrer* Upper = AddTeacher(u"ABD");
  TVELLehrer* Same = AddTeacher(u"ABC");
  // One comparison: start and teacher of both totals and the result expected for the first against
  // the second.
  struct TCase {
    const char* Name;
    TDateTime Start1;
    TVELLehrer* Teacher1;
    TDateTime Start2;
    TVELLehrer* Teacher2;
    std::int32_t Expected;
  };
  // Where the starts count as equal, the teacher decides. In the case of 0.4 ms apart, ABD against
  // abc therefore gives 1, although the first start is the smaller number. In the last case a
  // plain comparison of the numbers would give 1, because -1.25 is greater than -1.75.
  for (const TCase& Case : {
           TCase{"earlier start first", Monday, Upper, Monday + 1, Lower, -1},
           TCase{"later start after", Monday + 1.0 / 24, Lower, Monday, Upper, 1},
           TCase{"same start: by code", Monday, Lower, Monday, Upper, -1},
           TCase{"codes differ only in case", Monday, Lower, Monday, Same, 0},
           TCase{"no teacher before a code", Monday, nullptr, Monday, Lower, -1},
           TCase{"a code after no teacher", Monday, Lower, Monday, nullptr, 1},
           TCase{"neither has a teacher", Monday, nullptr, Monday, nullptr, 0},
           // Half a millisecond apart is one moment.
           TCase{"within a millisecond", Monday, Upper, Monday + 0.4 / 86400000.0, Lower, 1},
           // Before 1899-12-30 the fraction is the time of that day: -1.25 is
           // 29 December 06:00, -1.75 the same day at 18:00.
           TCase{"days before the epoch", -1.25, nullptr, -1.75, nullptr, -1},
       }) {
    SCOPED_TRACE(Case.Name);
    auto* First = Add<TVELAnrechnung>();
    auto* Second = Add<TVELAnrechnung>();
    First->SetStart(Case.Start1);
    First->SetLehrer(Case.Teacher1);
    Second->SetStart(Case.Start2);
    Second->SetLehrer(Case.Teacher2);
    // A value that no case expects, so a comparison that leaves Result untouched fails.
    std::int32_t Result = 99;
    TVELAnrechnungsliste::CompareItems(nullptr, First, Second, Result);
    EXPECT_EQ(Result, Case.Expected);
    TVELAnrechnungsliste::CompareItems(nullptr, Second, First, Result);
    // Swapping the two totals must flip the sign, and 0 stays 0. Sorting depends on both
    // directions agreeing.
    EXPECT_EQ(Result, -Case.Expected);
  }
}

// Adds totals out of order and expects the list to put each in its place.
TEST_F(VELAnrechnungTest, ASortedListOfTotalsPlacesNewTotals) {
  auto Totals = TVELAnrechnungsliste::Create(Storage.get(), true);
  // The comparison is set before sorting is switched on, so the list has its order by the time the
  // first total arrives.
  Totals->SetOnCompare(&TVELAnrechnungsliste::CompareItems);
  Totals->SetSorted(true);
  const TDateTime Day = EncodeDate(2024, 3, 4);
  TVELLehrer* B = AddTeacher(u"b");
  TVELLehrer* A = AddTeacher(u"A");
  for (const auto& [Offset, Teacher] :
       {std::pair<double, TVELLehrer*>{2, A}, {0, B}, {0, A}, {1, nullptr}}) {
    auto Total = TVELAnrechnung::Create(Storage.get());
    // Start and teacher are what the list compares, so both are set before Add chooses the
    // position.
    Total->SetStart(Day + Offset);
    Total->SetLehrer(Teacher);
    Totals->Add(Total.release());
  }
  std::vector<std::pair<double, UString>> Order;
  for (std::int32_t I = 0; I < Totals->Count(); ++I) {
    const TVELAnrechnung* Total = Totals->GetItem(I);
    // The offset in whole days keeps the expected values readable, and a dash marks a total
    // without a teacher.
    Order.emplace_back(Total->Start() - Day, Total->Lehrer() ? Total->Lehrer()->Kuerzel() : u"-");
  }
  EXPECT_EQ(Order,
            (std::vector<std::pair<double, UString>>{{0, u"A"}, {0, u"b"}, {1, u"-"}, {2, u"A"}}));
  // An item of another class cannot be compared.
  std::int32_t Result = 0;
  // A teacher is passed where a total is needed; the comparison reports this with an exception
  // instead of returning an order.
  EXPECT_THROW(TVELAnrechnungsliste::CompareItems(nullptr, Totals->GetItem(0), A, Result),
               EInvalidCast);
}

// Needs no storage and therefore no fixture, because VELCompareMoments works on two plain doubles.
TEST(VELCompareMoments, TakesValuesToTheWholeMillisecondAndPutsValuesOffTheLineFirst) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const double Huge = 1e300;
  // One millisecond as a fraction of a day, the unit of these date values: a day has 86400000 of
  // them.
  const double Ms = 1.0 / 86400000.0;
  struct TCase {
    double A, B;
    std::int32_t Expected;
  };
  // 0.4 ms vanishes in the rounding and gives 0, while 2 ms still counts. -1.5 is noon on 29
  // December and -0.5 noon on 30 December, so the order of days holds across the epoch. NaN and
  // 1e300 come before the ordinary value 0, NaN also before 1e300, and two NaN are equal, which
  // keeps the order usable for sorting.
  for (const TCase& Case : {
           TCase{1, 2, -1},
           TCase{2, 1, 1},
           TCase{1, 1 + 0.4 * Ms, 0},
           TCase{1, 1 + 2 * Ms, -1},
           TCase{-1.5, -1.25, 1}, // 29 December 12:00 after 06:00
           TCase{-1.5, -0.5, -1},
           TCase{NaN, 0, -1},
           TCase{0, NaN, 1},
           TCase{NaN, NaN, 0},
           TCase{Huge, 0, -1},
           TCase{NaN, Huge, -1},
           TCase{Huge, -Huge, 1},
       }) {
    SCOPED_TRACE(std::to_string(Case.A) + " vs " + std::to_string(Case.B));
    EXPECT_EQ(VELCompareMoments(Case.A, Case.B), Case.Expected);
  }
}

// --- Totals: setters, Assign, names -----------------------------------------------------------

TEST_F(VELAnrechnungTest, TotalSettersRecordAChangeOnlyWhenTheValueDiffers) {
  auto* Total = Add<TVELAnrechnung>();
  TVELLehrer* Teacher = AddTeacher(u"L");
  struct TCase {
    const char* Name;
    std::function<void()> Same, Different;
  };
  // The cases share one total and run in this order, each building on the value the one before
  // left. The Same step of "Bemerkung case" sets x, which is no change only because the previous
  // case has just set it.
  const std::vector<TCase> Cases = {
      {"Start", [&] { Total->SetStart(0); },
       [&] {
         Total->SetStart(1.5);
       }},
      {"Ende", [&] { Total->SetEnde(0); },
       [&] {
         Total->SetEnde(2);
       }},
      {"Bemerkung", [&] { Total->SetBemerkung(u""); },
       [&] {
         Total->SetBemerkung(u"x");
       }},
      {"Bemerkung case", [&] { Total->SetBemerkung(u"x"); },
       [&] {
         // Only the case differs, and that must count as a change, although the order of teacher
         // codes ignores case.
         Total->SetBemerkung(u"X");
       }},
      {"Stunden", [&] { Total->SetStunden(0); },
       [&] {
         Total->SetStunden(0.5f);
       }},
      {"Lehrer", [&] { Total->SetLehrer(nullptr); },
       [&] {
         Total->SetLehrer(Teacher);
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Taken anew for each case, so the changes of earlier cases do not count.
    const std::int64_t Before = Changes();
    Case.Same();
    EXPECT_EQ(Changes(), Before);
    Case.Different();
    // Exactly one: a setter that recorded its change twice would fail here as well.
    EXPECT_EQ(Changes(), Before + 1);
  }
}

// For a total the custom id belongs to what Assign copies; for a participant it does not, as the
// matching test further down shows.
TEST_F(VELAnrechnungTest, AssignCopiesATotalWithItsCustomID) {
  TVELAnrechnung* Source = AddFullTotal();
  Source->SetCustomID(u"ext");
  auto* Target = Add<TVELAnrechnung>();
  Target->Assign(Source);
  EXPECT_EQ(Target->CustomID(), u"ext");
  EXPECT_EQ(Target->Start(), Source->Start());
  EXPECT_EQ(Target->Ende(), Source->Ende());
  EXPECT_EQ(Target->Bemerkung(), u"Fahrt");
  EXPECT_EQ(Target->Stunden(), 2.5f);
  EXPECT_EQ(Target->Lehrer(), Source->Lehrer());
  // Another class is ignored.
  Target->Assign(Source->Lehrer());
  EXPECT_EQ(Target->Bemerkung(), u"Fahrt");
}

TEST_F(VELAnrechnungTest, ReleasingATeacherClearsItOnItsTotals) {
  TVELLehrer* Gone = AddTeacher(u"G");
  TVELLehrer* Stays = AddTeacher(u"S");
  // Created with false, the list just refers to the totals, which are already held by
  // Storage->Items.
  auto Totals = TVELAnrechnungsliste::Create(Storage.get(), false);
  // The teacher to be released sits at both ends, with another one between, so the call has to go
  // through the whole list.
  for (TVELLehrer* Teacher : {Gone, Stays, Gone}) {
    auto* Total = Add<TVELAnrechnung>();
    Total->SetLehrer(Teacher);
    Totals->Add(Total);
  }
  const std::int64_t Before = Changes();
  Totals->ReleaseLehrer(Gone);
  Totals->ReleaseLehrer(nullptr);
  EXPECT_EQ(Totals->GetItem(0)->Lehrer(), nullptr);
  EXPECT_EQ(Totals->GetItem(1)->Lehrer(), Stays);
  EXPECT_EQ(Totals->GetItem(2)->Lehrer(), nullptr);
  // Two totals lose their teacher with one change each. The call with nil adds none, even though
  // those two now have no teacher.
  EXPECT_EQ(Changes(), Before + 2) << "through the setter";
}

// --- Participants: stored form ----------------------------------------------------------------

TEST_F(VELAnrechnungTest, GoldenXMLOfANewAndAFullParticipant) {
  Add<TVELTeilnehmer>(MemberID);
  Storage->ClearStamps();
  // Kind and name are always written.
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="Member" ID="{7E000000-0000-0000-0000-000000000003}">
        <CID />
        <Type>0</Type>
        <Name />
      </Item>
    </Items>
  </Items>
)"));
  // Makes room for the full participant, which uses the same MemberID again.
  Storage->Items->Clear();
  AddFullMember();
  // The kind is stored as a number, 2 for tnLehrer, so renumbering the enumeration would change
  // the meaning of saved data. DataObject is a reference with class and id, DataObjectID a bare
  // id.
  EXPECT_EQ(SavedXML(*Storage), Document(std::string(R"(  <Items>
    <Items>
)") + TeacherItem + R"(      <Item Class="Role" ID="{7E000000-0000-0000-0000-000000000004}">
        <CID />
        <Code>Leitung</Code>
      </Item>
      <Item Class="Member" ID="{7E000000-0000-0000-0000-000000000003}">
        <CID />
        <Type>2</Type>
        <Name>Frau Lind</Name>
        <Description>Begleitung</Description>
        <Email>lind@schule.de</Email>
        <DataObject Class="Teacher" ID="{7E000000-0000-0000-0000-000000000002}" />
        <DataObjectID>{7E000000-0000-0000-0000-0000000000F1}</DataObjectID>
        <Role Class="Role" ID="{7E000000-0000-0000-0000-000000000004}" />
        <Start>2024-03-04T08:00:00.000Z</Start>
        <End>2024-03-04T12:30:00.000Z</End>
      </Item>
    </Items>
  </Items>
)"));
}

TEST_F(VELAnrechnungTest, GoldenBinaryOfAParticipant) {
  TVELTeilnehmer* Member = AddFullMember();
  // The kind takes a single byte. The fields follow in the same order as in the XML, with the
  // DataObjectID as a plain GUID between the two references.
  EXPECT_EQ(ToHex(WrittenBinary(*Member, Storage.get())),
            ToHex(hex(std::string(ModelObjectHead) + "02 " + StringHex(u"Frau Lind") +
                      StringHex(u"Begleitung") + StringHex(u"lind@schule.de") +
                      RefHex(u"Teacher", TeacherID) + GuidHex(StandsForID) +
                      RefHex(u"Role", RoleID) + DoubleHex(EncodeDateTime(2024, 3, 4, 8, 0, 0, 0)) +
                      DoubleHex(EncodeDateTime(2024, 3, 4, 12, 30, 0, 0)))));
}

TEST_F(VELAnrechnungTest, ParticipantsRoundTripInBothForms) {
  AddFullMember();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    ASSERT_EQ(Copy->Items->Count(), 3);
    const auto* Read = dynamic_cast<const TVELTeilnehmer*>(Copy->Items->GetItem(2));
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->Art(), TVELTeilnehmerArt::tnLehrer);
    EXPECT_EQ(Read->Name(), u"Frau Lind");
    EXPECT_EQ(Read->Beschreibung(), u"Begleitung");
    EXPECT_EQ(Read->Email(), u"lind@schule.de");
    EXPECT_EQ(Read->DataObject(), Copy->Items->GetItem(0));
    EXPECT_EQ(Read->DataObjectID(), StandsForID);
    // As with the data object, the role must be the one loaded into the copy.
    EXPECT_EQ(Read->Rolle(), Copy->Items->GetItem(1));
    EXPECT_EQ(Read->Start(), EncodeDateTime(2024, 3, 4, 8, 0, 0, 0));
    EXPECT_EQ(Read->Ende(), EncodeDateTime(2024, 3, 4, 12, 30, 0, 0));
    Copy->ClearStamps();
    EXPECT_EQ(SavedXML(*Copy), XML);
    if (!FromXML) { // the XML form does not carry the GUIDs of lists
      EXPECT_EQ(SavedBinary(*Copy), Binary);
    }
  }
}

TEST_F(VELAnrechnungTest, AParticipantNeedsItsNameButNotItsKind) {
  auto Member = TVELTeilnehmer::Create(Storage.get());
  // The kind is given and the name is missing, so it is the name that the reader insists on.
  EXPECT_THROW(ReadPropertiesFromXML(*Member, Storage.get(), "  <Type>1</Type>\n"),
               ETesselDataObjectReaderError);
  // Set to something other than the default first. The read below has no Type element and must
  // bring back tnPerson, which shows that a missing kind resets the old value.
  Member->SetArt(TVELTeilnehmerArt::tnKurs);
  ReadPropertiesFromXML(*Member, Storage.get(), "  <Name>N</Name>\n");
  EXPECT_EQ(Member->Art(), TVELTeilnehmerArt::tnPerson);
  EXPECT_EQ(Member->Name(), u"N");
  EXPECT_EQ(Member->DataObjectID(), TGUID());
  // A role where the place expects one: anything else is refused.
  Add<TVELLehrer>(TeacherID)->SetKuerzel(u"L");
  // The teacher with this id is in the storage, so the reference itself can be found; what gets it
  // refused is its class.
  EXPECT_THROW(ReadPropertiesFromXML(*Member, Storage.get(),
                                     "  <Name>N</Name>\n  <Role Class=\"Teacher\" "
                                     "ID=\"{7E000000-0000-0000-0000-000000000002}\" />\n"),
               ETesselDataObjectReaderError);
}

// Reads the number 200, for which the test uses no enumerator, and follows it through both stored
// forms. Neither may replace or reject it, so data with a kind unknown here is not lost on saving.
TEST_F(VELAnrechnungTest, AnUnknownKindIsKeptAsItCame) {
  auto* Member = Add<TVELTeilnehmer>(MemberID);
  ReadPropertiesFromXML(*Member, Storage.get(), "  <Type>200</Type>\n  <Name>N</Name>\n");
  EXPECT_EQ(static_cast<int>(Member->Art()), 200);
  Storage->ClearStamps();
  EXPECT_NE(SavedXML(*Storage).find("<Type>200</Type>"), std::string::npos);
  auto Copy = TTestModelStorage::Create();
  LoadBinary(*Copy, SavedBinary(*Storage));
  // The participant is the only item in the storage, hence index 0.
  EXPECT_EQ(static_cast<int>(static_cast<TVELTeilnehmer*>(Copy->Items->GetItem(0))->Art()), 200);
}

// --- Participants: setters, Assign, names -----------------------------------------------------

TEST_F(VELAnrechnungTest, ParticipantSettersRecordAChangeOnlyWhenTheValueDiffers) {
  auto* Member = Add<TVELTeilnehmer>();
  TVELLehrer* Teacher = AddTeacher(u"L");
  auto* Role = Add<TVELRolle>();
  TGUID Other = StandsForID;
  struct TCase {
    const char* Name;
    std::function<void()> Same, Different;
  };
  // As with the totals, the order matters: "Name case" needs the a set by the case before it, and
  // the checks after the loop need the start of 3 set near the end.
  const std::vector<TCase> Cases = {
      {"Art", [&] { Member->SetArt(TVELTeilnehmerArt::tnPerson); },
       [&] {
         Member->SetArt(TVELTeilnehmerArt::tnGruppe);
       }},
      {"Name", [&] { Member->SetName(u""); },
       [&] {
         Member->SetName(u"a");
       }},
      {"Name case", [&] { Member->SetName(u"a"); },
       [&] {
         Member->SetName(u"A");
       }},
      {"Beschreibung", [&] { Member->SetBeschreibung(u""); },
       [&] {
         Member->SetBeschreibung(u"b");
       }},
      {"Email", [&] { Member->SetEmail(u""); },
       [&] {
         Member->SetEmail(u"e");
       }},
      {"DataObject", [&] { Member->SetDataObject(nullptr); },
       [&] {
         Member->SetDataObject(Teacher);
       }},
      {"DataObjectID", [&] { Member->SetDataObjectID(TGUID()); },
       [&] {
         Member->SetDataObjectID(Other);
       }},
      {"Rolle", [&] { Member->SetRolle(nullptr); },
       [&] {
         Member->SetRolle(Role);
       }},
      {"Start", [&] { Member->SetStart(0); },
       [&] {
         Member->SetStart(3);
       }},
      {"Ende", [&] { Member->SetEnde(0); },
       [&] {
         Member->SetEnde(4);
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
  // The end has its own setter: the start keeps its value.
  EXPECT_EQ(Member->Start(), 3);
  Member->SetEnde(5);
  EXPECT_EQ(Member->Start(), 3);
  EXPECT_EQ(Member->Ende(), 5);
}

TEST_F(VELAnrechnungTest, AssignCopiesAParticipantWithoutItsCustomID) {
  TVELTeilnehmer* Source = AddFullMember();
  Source->SetCustomID(u"ext");
  auto* Target = Add<TVELTeilnehmer>();
  Target->Assign(Source);
  EXPECT_EQ(Target->CustomID(), u"");
  EXPECT_EQ(Target->Art(), TVELTeilnehmerArt::tnLehrer);
  EXPECT_EQ(Target->Name(), u"Frau Lind");
  EXPECT_EQ(Target->Beschreibung(), u"Begleitung");
  EXPECT_EQ(Target->Email(), u"lind@schule.de");
  EXPECT_EQ(Target->DataObject(), Source->DataObject());
  EXPECT_EQ(Target->DataObjectID(), StandsForID);
  EXPECT_EQ(Target->Rolle(), Source->Rolle());
  EXPECT_EQ(Target->Start(), Source->Start());
  EXPECT_EQ(Target->Ende(), Source->Ende());
  // A role is not a participant, so this Assign must leave the target as it is, and the name shows
  // that it did.
  Target->Assign(Source->Rolle());
  EXPECT_EQ(Target->Name(), u"Frau Lind");
}

// --- Participant list -------------------------------------------------------------------------

TEST_F(VELAnrechnungTest, RemoveReferenceTakesOutEveryParticipantOfTheObject) {
  TVELLehrer* Gone = AddTeacher(u"G");
  TVELLehrer* Stays = AddTeacher(u"S");
  // Created with true, the list owns its participants, which is why they are handed over with
  // release() and are not in Storage->Items.
  auto Members = TVELTeilnehmerListe::Create(Storage.get(), true);
  // Neighbours, the first and the last stand for the object that goes.
  for (const auto& [Name, Object] :
       std::vector<std::pair<const char16_t*, TVELDataObject*>>{{u"g1", Gone},
                                                                {u"s1", Stays},
                                                                {u"g2", Gone},
                                                                {u"g3", Gone},
                                                                {u"free", nullptr},
                                                                {u"s2", Stays},
                                                                {u"g4", Gone}}) {
    auto Member = TVELTeilnehmer::Create(Storage.get());
    Member->SetName(Name);
    Member->SetDataObject(Object);
    Members->Add(Member.release());
  }
  // Switched on after the list is filled, so the journal starts with the removals and not with the
  // additions.
  Storage->ChangeLog().Activate();
  // g2 and g3 stand side by side on purpose: a forward loop that steps on after a removal would
  // skip g3, because it moves into the place of g2.
  Members->RemoveReference(Gone);
  std::vector<UString> Names;
  for (std::int32_t I = 0; I < Members->Count(); ++I) {
    Names.push_back(Members->GetItem(I)->Name());
  }
  EXPECT_EQ(Names, (std::vector<UString>{u"s1", u"free", u"s2"}));
  // Each removal is a journaled deletion.
  std::int32_t Deletions = 0;
  for (std::int32_t I = 0; I < Storage->ChangeLog().OperationCount(); ++I) {
    // The comparison adds 1 for a deletion and 0 for other kinds of operation, so further journal
    // entries do not disturb the count.
    Deletions +=
        Storage->ChangeLog().GetOperation(I)->Kind() == TTesselDataOperationKind::okDeletion;
  }
  EXPECT_EQ(Deletions, 4);
  // Nil and an object no participant stands for change nothing.
  Members->RemoveReference(nullptr);
  Members->RemoveReference(AddTeacher(u"X"));
  // The participant called free has no object. If nil were compared like any other object, it
  // would be taken out and 2 would be left.
  EXPECT_EQ(Members->Count(), 3);
}

TEST_F(VELAnrechnungTest, ReleaseRolleClearsTheRoleOfEveryParticipantHoldingIt) {
  auto* Role = Add<TVELRolle>();
  auto* Other = Add<TVELRolle>();
  auto Members = TVELTeilnehmerListe::Create(Storage.get(), true);
  for (TVELRolle* Held : {Role, Other, Role}) {
    auto Member = TVELTeilnehmer::Create(Storage.get());
    Member->SetRolle(Held);
    Members->Add(Member.release());
  }
  const std::int64_t Before = Changes();
  // The participants stay in the list and merely lose the role, unlike with RemoveReference, which
  // deletes them.
  Members->ReleaseRolle(Role);
  EXPECT_EQ(Members->GetItem(0)->Rolle(), nullptr);
  EXPECT_EQ(Members->GetItem(1)->Rolle(), Other);
  EXPECT_EQ(Members->GetItem(2)->Rolle(), nullptr);
  EXPECT_EQ(Changes(), Before + 2) << "through the setter";
}

TEST_F(VELAnrechnungTest, NamesListsAndRegistration) {
  auto* Member = Add<TVELTeilnehmer>();
  Member->SetName(u"Anna");
  EXPECT_EQ(ToUtf8(Member->DisplayName()), "Teilnehmer \"Anna\"");
  EXPECT_EQ(ToUtf8(Member->DisplayClassName()), "Teilnehmer");
  EXPECT_EQ(ToUtf8(Add<TVELAnrechnung>()->DisplayClassName()), "Anrechnung");
  auto Members = TVELTeilnehmerListe::Create(Storage.get(), true);
  auto Totals = TVELAnrechnungsliste::Create(Storage.get(), true);
  EXPECT_EQ(ToUtf8(Members->ListDisplayName()), "Teilnehmerliste");
  EXPECT_EQ(ToUtf8(Totals->ListDisplayName()), "Anrechnungsliste");
  // Addresses are compared, because the list must name the very class object that the item class
  // itself returns.
  EXPECT_EQ(&Members->ItemDataClass(), &TVELTeilnehmer::StaticDataClass());
  EXPECT_EQ(&Totals->ItemDataClass(), &TVELAnrechnung::StaticDataClass());
  auto Refs = TVELTeilnehmerListe::Create(Storage.get(), false);
  Refs->Add(Member);
  // The list accepts an item of another class when it is added; the mismatch surfaces in GetItem,
  // which checks the class on access.
  Refs->Add(AddTeacher(u"L"));
  EXPECT_EQ(Refs->GetItem(0), Member);
  EXPECT_THROW(Refs->GetItem(1), EInvalidCast);
  // These are the names that stand in the Class attribute of the stored items, so they are part of
  // the file format and independent of the C++ class names.
  EXPECT_EQ(DataClassRegistry().GetClass(u"Total"), &TVELAnrechnung::StaticDataClass());
  EXPECT_EQ(DataClassRegistry().GetClass(u"Member"), &TVELTeilnehmer::StaticDataClass());
}

} // namespace
} // namespace velora::modeltest
