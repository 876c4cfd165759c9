/*
 * Checks the event class of the model in three groups: its stored XML and binary form, its
 * behaviour inside a plan, and the rings that link events of one block. The first group uses a
 * bare test storage, the other two the plan that the appointment fixture provides. Events are
 * created there, handed to a list that owns them, and then used through raw pointers, so the list
 * has to keep an event for as long as a test touches it. The ring tests read all links back as
 * list indexes, which shows a whole ring in one comparison.
 */
#include "AppointmentTestSupport.h"

#include "foundation/TesselLogs.h"
#include "model/VELPeriode.h"
#include "support/LogCapture.h"

#include <map>
#include <vector>

namespace velora::modeltest {
namespace {

const TGUID EventID = StringToGUID(u"{7F000000-0000-0000-0000-000000000001}");

// --- Stored form ---------------------------------------------------------------------------------

class VELVeranstaltungFormTest : public ModelTest {
protected:
  VELVeranstaltungFormTest() { Storage = TTestModelStorage::Create(); }

  // Ownership moves to the Items list with release(), so the pointer is taken before that and
  // stays usable while the list holds the event. The stamps are cleared last, after Add, and the
  // golden text below has none.
  TVELVeranstaltung* AddEvent() {
    auto Event = TVELVeranstaltung::Create(Storage.get(), EventID);
    TVELVeranstaltung* Result = Event.get();
    Storage->Items->Add(Event.release());
    Storage->ClearStamps();
    return Result;
  }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// Pins the exact text, so a changed default or element order fails here. The factors and Reoccur
// are not written for a new event. The weeks are stored as the event's own empty set, although
// Weeks() reports all weeks for it. The attributes 1030 are 1024 + 4 + 2, so 512, vmRaumAuto, is
// not among the defaults.
TEST_F(VELVeranstaltungFormTest, GoldenXMLOfANewEvent) {
  AddEvent();
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="Event" ID="{7F000000-0000-0000-0000-000000000001}">
        <CID />
        <WeeklyLessons />
        <Weeks>00000000000000000000000000000000000000000000000000000000</Weeks>
        <BasicHourItem>0</BasicHourItem>
        <EventAttributes>1030</EventAttributes>
        <DayPos>0</DayPos>
        <Provider>0</Provider>
      </Item>
    </Items>
  </Items>
)"));
}

TEST_F(VELVeranstaltungFormTest, BothFormsRoundTripAFullEvent) {
  TVELVeranstaltung* Event = AddEvent();
  Event->SetInfo(u"Titel");
  Event->SetKursNr(2);
  Event->SetGruppe(u"G2");
  Event->SetKlassenfaktor(0.5f);
  Event->SetLehrerfaktor(2.0f);
  Event->SetEckStdPosition(TVELEckStdPosition::espEnde);
  Event->SetTagesposition(TVELTagesposition::dpNachmittags);
  Event->SetGueltigeTage({TVELDay::velMonday, TVELDay::velSunday});
  Event->SetProvider(7);
  Event->SetReoccur(false);
  Event->SetWochen(TVELWeeks{1, 56});
  Event->Jahresverteilung().Add(3);
  Event->Jahresverteilung().Add(4);
  Event->SetVeranstaltungsattribute({TVELVeranstaltungsattribut::vmRaumAuto});
  Storage->ClearStamps();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    const auto* Read = dynamic_cast<const TVELVeranstaltung*>(Copy->Items->GetItem(0));
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->Info(), u"Titel");
    EXPECT_EQ(Read->KursNr(), 2);
    // The stored factors are read here because the plain getters may compute another value from
    // the attributes and the period.
    EXPECT_EQ(Read->StoredKlassenfaktor(), 0.5f);
    EXPECT_EQ(Read->StoredLehrerfaktor(), 2.0f);
    EXPECT_EQ(Read->EckStdPosition(), TVELEckStdPosition::espEnde);
    EXPECT_EQ(Read->GueltigeTage(), (TVELDays{TVELDay::velMonday, TVELDay::velSunday}));
    EXPECT_EQ(Read->Provider(), 7);
    EXPECT_FALSE(Read->Reoccur());
    EXPECT_EQ(Read->Jahresverteilung().GetAsDelimitedText(), u"3;4");
    Copy->ClearStamps();
    // Saving the copy again also covers what is not compared one by one, such as the group, the
    // day position and the weeks. Both sides clear their stamps before saving, or the texts could
    // differ there.
    EXPECT_EQ(SavedXML(*Copy), XML);
  }
}

TEST_F(VELVeranstaltungFormTest, OlderReleasesConvertGroupAndCourseNumber) {
  struct TCase {
    const char* Release;
    const char* Attributes; // EventAttributes
    const char* CourseNo;
    const char16_t* Group;
    std::int32_t KursNr;
  };
  // Two release limits act independently. Before 6.0.101 an event without vmRaumAuto (512) loses
  // its stored group "X" to "G"; before 6.0.165 a course number of -1 becomes 0. The rows on each
  // side of a limit differ in the release alone, or the attribute alone, so a shifted limit shows
  // up at once.
  const TCase Cases[] = {
      {"6.0.100", "0", "3", u"G", 3},     // no vmRaumAuto: the default group
      {"6.0.100", "512", "3", u"X", 3},   // vmRaumAuto keeps it
      {"6.0.101", "0", "3", u"X", 3},     // from 6.0.101 on as stored
      {"6.0.164", "512", "-1", u"X", 0},  // "none" before 6.0.165
      {"6.0.165", "512", "-1", u"X", -1}, // kept from 6.0.165 on
      {"", "512", "-1", u"X", 0},         // no release counts as older
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Release) + " " + Case.Attributes + " " + Case.CourseNo);
    // The release has to be set before the properties are read, since the conversion depends on
    // it.
    Storage->Release = FromUtf8(Case.Release);
    auto Event = TVELVeranstaltung::Create(Storage.get());
    ReadPropertiesFromXML(*Event, Storage.get(),
                          std::string("<CID /><Group>X</Group><CourseNo>") + Case.CourseNo +
                              "</CourseNo><EventAttributes>" + Case.Attributes +
                              "</EventAttributes>");
    EXPECT_EQ(Event->Gruppe(), Case.Group);
    EXPECT_EQ(Event->KursNr(), Case.KursNr);
  }
}

TEST_F(VELVeranstaltungFormTest, AMissingProviderKeepsTheCurrentValue) {
  TVELVeranstaltung* Event = AddEvent();
  Event->SetProvider(5);
  ReadPropertiesFromXML(*Event, Storage.get(), "<CID />");
  EXPECT_EQ(Event->Provider(), 5);
  // Elements that are missing leave the values of a new event in place, here true and a factor of
  // 1, which the golden text leaves out.
  EXPECT_TRUE(Event->Reoccur());
  EXPECT_EQ(Event->StoredKlassenfaktor(), 1.0f);
}

// --- Behaviour ----------------------------------------------------------------------------------

class VELVeranstaltungTest : public AppointmentTest {};

TEST_F(VELVeranstaltungTest, WeeksAndPeriod) {
  TVELVeranstaltung* Event = AddEvent();
  EXPECT_EQ(Event->Weeks(), TVELWeeks::All());
  auto Period = TVELPeriode::Create(Plan.get());
  Period->SetWochen(TVELWeeks{3, 4});
  Event->SetWochen(TVELWeeks{9});
  Event->SetPeriode(Period.get());
  EXPECT_EQ(Event->Wochen(), (TVELWeeks{3, 4})); // the period's weeks copied
  // Wochen() is the event's own set, Weeks() the effective one. Assigning a period copied {3, 4}
  // over {9}; this call changes the own set to {10}, yet the period still decides Weeks() until it
  // is removed.
  Event->SetWochen(TVELWeeks{10});
  EXPECT_EQ(Event->Weeks(), (TVELWeeks{3, 4})); // the period's, whatever the own
  Event->SetPeriode(nullptr);
  EXPECT_EQ(Event->Wochen(), TVELWeeks{10}); // nil leaves the weeks
}

TEST_F(VELVeranstaltungTest, FactorsFollowTheAttributes) {
  TVELVeranstaltung* Event = AddEvent();
  auto Period = TVELPeriode::Create(Plan.get());
  Period->SetFaktor(0.25f);
  Event->SetKlassenfaktor(0.5f);
  Event->SetLehrerfaktor(2.0f);
  // The defaults: computed factor, teachers equal to classes; no period yet.
  EXPECT_EQ(Event->Klassenfaktor(), 0.5f);
  // With the default attributes the teacher factor follows the class factor, so the stored 2.0 is
  // ignored and 0.5 comes back. A period then replaces it with 0.25. Without attributes both
  // stored factors count again, even with the period still assigned.
  EXPECT_EQ(Event->Lehrerfaktor(), 0.5f);
  Event->SetPeriode(Period.get());
  EXPECT_EQ(Event->Lehrerfaktor(), 0.25f);
  Event->SetVeranstaltungsattribute({});
  EXPECT_EQ(Event->Klassenfaktor(), 0.5f);
  EXPECT_EQ(Event->Lehrerfaktor(), 2.0f);
  // The plan's event outlives the local period, so the pointer is taken back before the period is
  // freed.
  Event->SetPeriode(nullptr);
}

TEST_F(VELVeranstaltungTest, DefaultRoomIsLookedUpEveryTime) {
  TVELRaum* R1 = AddRoom(u"R 1");
  TVELRaum* R2 = AddRoom(u"R2");
  TVELVeranstaltung* Event = AddEvent();
  EXPECT_EQ(Event->DefaultRoom(), nullptr);
  Event->Raeume().Add(R2);
  EXPECT_EQ(Event->DefaultRoom(), R2);
  // A room code takes precedence over the room list, and the blank in "R 1" does not count in the
  // lookup. When the code matches no room, the result is nil and does not fall back to R2 from the
  // list.
  Event->SetRaum(u"R1");
  EXPECT_EQ(Event->DefaultRoom(), R1);
  R1->SetKuerzel(u"R9");
  EXPECT_EQ(Event->DefaultRoom(), nullptr); // no room has the code now
  Event->SetRaum(u"/");
  EXPECT_EQ(Event->DefaultRoom(), nullptr);
  EXPECT_TRUE(Event->IgnoreRoom());
}

TEST_F(VELVeranstaltungTest, ANegativeCourseNumberIsRefused) {
  TVELVeranstaltung* Event = AddEvent();
  // The setter is stricter than the reader, which keeps a stored -1 from release 6.0.165 on. The
  // refused call must leave the old number in place.
  EXPECT_THROW(Event->SetKursNr(-1), EArgumentOutOfRangeException);
  EXPECT_EQ(Event->KursNr(), 0);
}

TEST_F(VELVeranstaltungTest, EventsSortByBlockIndexThenCodesAndTextOrdinally) {
  TVELKlasse* A5 = AddClass(u"5a");
  TVELKlasse* B5 = AddClass(u"5b");
  TVELFach* Upper = AddSubject(u"M");
  TVELFach* Lower = AddSubject(u"d");
  TVELVeranstaltung* E1 = AddEvent();
  TVELVeranstaltung* E2 = AddEvent();
  E1->Klassen().Add(A5);
  E2->Klassen().Add(B5);
  EXPECT_LT(TVELVeranstaltungsliste::CompareItems(*E1, *E2), 0);
  // The block index outranks the codes: "5a" sorts before "5b", but with index 2 E1 moves behind
  // E2. Once both have 2, the texts decide again.
  E1->SetBlockIndex(2);
  EXPECT_GT(TVELVeranstaltungsliste::CompareItems(*E1, *E2), 0);
  E2->SetBlockIndex(2);
  E2->Klassen().Remove(B5);
  E2->Klassen().Add(A5);
  E1->SetFach(Lower);
  E2->SetFach(Upper);
  // "5aM" before "5ad": upper case first.
  EXPECT_GT(TVELVeranstaltungsliste::CompareItems(*E1, *E2), 0);
}

// The key is the class codes joined by ", " (no separator while the codes so
// far are empty), then the subject with its course number, a space, the
// Extern text; compared ordinally.
TEST_F(VELVeranstaltungTest, EventKeysCompareAsTheirJoinedTexts) {
  struct TSide {
    std::vector<UStringView> Classes;
    const char16_t* Subject; // nil: no subject
    std::int32_t Course;
    UStringView Extern;
  };
  struct TCase {
    TSide A;
    TSide B;
    int Sign;
  };
  // Each comment gives the joined text that a row turns on. A nil subject drops the course number
  // and the space, so the Extern text follows the classes directly: "5a" with Extern ", " equals
  // the classes "5a" and "". An empty subject still takes a number above 0, and "3" plus "e" gives
  // "3 e". "M12" sorts after "M1 x" because the digit 2 has a higher code than the space.
  const TCase Cases[] = {
      {{{u"5a"}, nullptr, 0, {}}, {{u"5a"}, nullptr, 0, {}}, 0},
      {{{u"5a"}, nullptr, 0, {}}, {{u"5a", u"5b"}, nullptr, 0, {}}, -1}, // prefix
      {{{u"", u"5a"}, nullptr, 0, {}}, {{u"5a"}, nullptr, 0, {}}, 0},    // "5a"
      {{{u"5a", u""}, nullptr, 0, {}}, {{u"5a"}, u"M", 0, {}}, -1},      // "5a, " < "5aM"
      {{{u"5a", u""}, nullptr, 0, {}}, {{u"5a"}, nullptr, 0, u", "}, 0}, // "5a, "
      {{{u"5a"}, u"M", 0, {}}, {{u"5a"}, u"d", 0, {}}, -1},              // upper case first
      {{{u"5a"}, u"M", 12, {}}, {{u"5a"}, u"M", 1, u"x"}, 1},            // "M12" > "M1 x"
      {{{u"5a"}, u"M", 0, u"x"}, {{u"5a"}, u"M x", 0, {}}, 0},           // "5aM x"
      {{{}, nullptr, 3, u"e"}, {{}, nullptr, 0, u"e"}, 0},               // no subject: no number
      {{{}, u"", 3, u"e"}, {{}, nullptr, 0, u"3 e"}, 0},                 // number alone
      {{{}, u"", 0, u"e"}, {{}, nullptr, 0, u"e"}, 0},                   // empty subject: no space
      {{{u"5a"}, nullptr, 0, {}}, {{u"5a, "}, nullptr, 0, {}}, -1},
      {{{u"\u00C4"}, nullptr, 0, {}}, {{u"Z"}, nullptr, 0, {}}, 1}, // by code unit
      {{{}, nullptr, 0, {}}, {{}, nullptr, 0, {}}, 0},
      {{{}, nullptr, 0, {}}, {{}, nullptr, 0, u"a"}, -1},
  };
  std::map<UString, TVELKlasse*> ClassesByCode;
  std::map<UString, TVELFach*> SubjectsByCode;
  const auto Make = [&](const TSide& ASide) {
    TVELVeranstaltung* Event = AddEvent();
    for (const UStringView Code : ASide.Classes) {
      // A code seen for the first time gets a nil entry, filled through the reference, so all
      // cases share one class object per code.
      TVELKlasse*& Class = ClassesByCode[UString(Code)];
      if (Class == nullptr) {
        Class = AddClass(Code);
      }
      Event->Klassen().Add(Class);
    }
    if (ASide.Subject != nullptr) {
      TVELFach*& Subject = SubjectsByCode[UString(ASide.Subject)];
      if (Subject == nullptr) {
        Subject = AddSubject(ASide.Subject);
      }
      Event->SetFach(Subject);
    }
    Event->SetKursNr(ASide.Course);
    Event->SetExtern(ASide.Extern);
    return Event;
  };
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    SCOPED_TRACE(I);
    TVELVeranstaltung* A = Make(Cases[I].A);
    TVELVeranstaltung* B = Make(Cases[I].B);
    EXPECT_EQ(TVELVeranstaltungsliste::CompareItems(*A, *B), Cases[I].Sign);
    // Swapping the sides must flip the sign exactly, as sorting relies on a consistent order.
    EXPECT_EQ(TVELVeranstaltungsliste::CompareItems(*B, *A), -Cases[I].Sign);
  }
}

TEST_F(VELVeranstaltungTest, TheLessonTypeCarriesTheCourseSelections) {
  TVELFach* Subject = AddSubject(u"M");
  auto* Student = AddTo<TVELSchueler>(Plan->Schueler(), u"S");
  auto Old = TVELUnterrichtsart::Create(Plan.get());
  auto New = TVELUnterrichtsart::Create(Plan.get());
  auto Choice = TVELKurswahl::Create(Plan.get());
  Choice->SetFach(Subject);
  Choice->SetUnterrichtsart(Old.get());
  TVELKurswahl* Held = Choice.get();
  Student->Kurswahlen().Add(Choice.release());
  TVELVeranstaltung* Event = AddEvent();
  Event->SetFach(Subject);
  Event->Schueler().Add(Student);
  Event->SetUnterrichtsart(Old.get());
  // The student's course selection has the same subject and the old lesson type, so it moves to
  // the new type together with the event.
  Event->SetUnterrichtsart(New.get());
  EXPECT_EQ(Held->Unterrichtsart(), New.get());
  // Both lesson types are locals that are freed before the plan, so the selection and the event
  // let go of them first.
  Held->SetUnterrichtsart(nullptr);
  Event->SetUnterrichtsart(nullptr);
}

TEST_F(VELVeranstaltungTest, FreeingAnEventLetsGoOfItInThePlan) {
  TVELLehrer* Named = AddTeacher(u"A");
  TVELLehrer* Stale = AddTeacher(u"B"); // lists the event without being named
  auto* Student = AddTo<TVELSchueler>(Plan->Schueler(), u"S");
  TVELVeranstaltung* Event = AddEvent();
  TVELVeranstaltung* Other = AddEvent();
  Event->Lehrer().Add(Named);
  Stale->Veranstaltungen().Add(Event);
  Stale->Veranstaltungen().Add(Other);
  auto Choice = TVELKurswahl::Create(Plan.get());
  Choice->SetKurs(Event);
  TVELKurswahl* Held = Choice.get();
  Student->Kurswahlen().Add(Choice.release());
  TVELLehrer* OfLesson = AddTeacher(u"C");
  AddLesson(*Event)->Lehrer().Add(OfLesson);
  // Removing the event frees it, so the checks below look only at objects that referred to it: a
  // teacher named by the event, one named by its lesson, one that merely lists it, and a course
  // selection. The second event in the stale list must survive, which shows that the list is not
  // simply emptied.
  Plan->Events->Remove(Event);
  EXPECT_TRUE(EventsOf(*Named).empty());
  EXPECT_TRUE(EventsOf(*OfLesson).empty());
  EXPECT_EQ(EventsOf(*Stale), std::vector<TGUID>{Other->ID()});
  EXPECT_EQ(Held->Kurs(), nullptr);
}

TEST_F(VELVeranstaltungTest, TheBlockBandIsComputedWithoutBeingStored) {
  TVELVeranstaltung* Event = AddEvent();
  Event->SetBand(2);
  EXPECT_EQ(Event->GetBlockBand(*Plan->Blocks), 2);
  auto Block = TVELBlock::Create(Plan.get());
  Block->SetName(u"B");
  Block->SetBand(5);
  Plan->Blocks->Add(Block.release());
  Event->SetBlockIdent(u"B");
  // The counter is read after the setup, so it covers the query alone. The block found by name
  // supplies 5 in place of the event's own 2, and neither the BlockBand field nor the change count
  // may move.
  const std::int64_t Before = Changes();
  EXPECT_EQ(Event->GetBlockBand(*Plan->Blocks), 5);
  EXPECT_EQ(Event->BlockBand, 0);
  EXPECT_EQ(Changes(), Before);
}

// --- Block rings
// ----------------------------------------------------------------------------------

class VELBlockRingTest : public AppointmentTest {
protected:
  // Every event of the list with its BlockNext, as list indexes (-1 for nil).
  std::vector<int> Links() const {
    std::vector<int> Result;
    for (std::int32_t I = 0; I < Plan->Events->Count(); ++I) {
      const TVELVeranstaltung* Next = Plan->Events->GetVeranstaltung(I)->BlockNext();
      Result.push_back(Next != nullptr ? Plan->Events->IndexOf(Next) : -1);
    }
    return Result;
  }
};

TEST_F(VELBlockRingTest, EventsJoinTheRingOfTheirNewBlockID) {
  TVELVeranstaltung* E0 = AddEvent();
  TVELVeranstaltung* E1 = AddEvent();
  TVELVeranstaltung* E2 = AddEvent();
  E0->SetBlockID(u"A");
  EXPECT_EQ(Links(), (std::vector<int>{-1, -1, -1}));
  E0->SetBlockNext(E0); // a ring of one
  // Joining inserts the event just before the first one of the block: E0, E1 and then E2 give 0 ->
  // 1 -> 2 -> 0. A lone event gets no link to itself, as the -1 entries show.
  E1->SetBlockID(u"A");
  EXPECT_EQ(Links(), (std::vector<int>{1, 0, -1}));
  E2->SetBlockID(u"A");
  EXPECT_EQ(Links(), (std::vector<int>{1, 2, 0}));
  // Moving out closes the old ring around the event.
  E1->SetBlockID(u"B");
  EXPECT_EQ(Links(), (std::vector<int>{2, -1, 0}));
  EXPECT_EQ(E1->BlockID(), u"B");
}

TEST_F(VELBlockRingTest, FreeingAnEventOfARingOfThreeLeavesARingOfTwo) {
  TVELVeranstaltung* E0 = AddEvent();
  TVELVeranstaltung* E1 = AddEvent();
  TVELVeranstaltung* E2 = AddEvent();
  E0->SetBlockNext(E1);
  E1->SetBlockNext(E2);
  E2->SetBlockNext(E0);
  // The list closes up after the removal, so E2 now has index 1 and {1, 0} means E0 and E2 point
  // at each other.
  Plan->Events->Remove(E1);
  EXPECT_EQ(Links(), (std::vector<int>{1, 0}));
}

TEST_F(VELBlockRingTest, ABrokenRingIsWalkedBoundedAndClosed) {
  TVELVeranstaltung* E0 = AddEvent();
  TVELVeranstaltung* E1 = AddEvent();
  TVELVeranstaltung* E2 = AddEvent();
  TVELVeranstaltung* E3 = AddEvent();
  // E0 -> E1 -> E2 -> E1: the walk from E0 never comes back.
  E0->SetBlockIdent(u"A");
  E1->SetBlockIdent(u"A");
  E2->SetBlockIdent(u"A");
  E0->SetBlockNext(E1);
  E1->SetBlockNext(E2);
  E2->SetBlockNext(E1);
  // Finding the predecessor of E0 means following the links until they return to it. Here they
  // alternate between E1 and E2 forever, so the walk needs a limit, and E0 must still leave with a
  // nil link.
  E0->SetBlockID(u"B");
  EXPECT_EQ(E0->BlockNext(), nullptr);
  // A first event whose ring ends: the event closes it.
  E3->SetBlockIdent(u"C");
  E3->SetBlockNext(nullptr);
  E0->SetBlockID(u"C");
  EXPECT_EQ(E0->BlockNext(), E3);
  EXPECT_EQ(E3->BlockNext(), E0);
}

TEST_F(VELBlockRingTest, OnlyABrokenRingIsLoggedAsRepaired) {
  TLogCapture Log(VELModelLogNamespace);
  TVELVeranstaltung* E0 = AddEvent();
  TVELVeranstaltung* E1 = AddEvent();
  TVELVeranstaltung* E2 = AddEvent();
  E0->SetBlockID(u"A"); // alone in its block
  E1->SetBlockID(u"A");
  // The count is kept before the ring is damaged, because joining an intact block must log
  // nothing, even when its single event has no link yet.
  const std::size_t AfterJoining = Log.Entries().size();
  E2->SetBlockIdent(u"B");
  E2->SetBlockNext(E0); // points into another ring: E0's ring is broken now
  E1->SetBlockNext(nullptr);
  // E0 leads to E1 and there the chain ends, so leaving block A meets a broken ring. E1 then joins
  // block B, whose only event E2 points at E0 in another block, and has to end up linked to E2.
  E0->SetBlockID(u"C");
  E1->SetBlockID(u"B");
  EXPECT_EQ(AfterJoining, 0u);
  EXPECT_EQ(Links()[1], 2);
  EXPECT_FALSE(Log.Entries().empty());
}

} // namespace
} // namespace velora::modeltest
