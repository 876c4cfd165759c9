/*
 * Checks lessons in two settings: their stored form in a plain test storage, and their behaviour
 * inside a plan with events, teachers, rooms and subjects. The first fixture builds one lesson
 * with its values set, fixes its GUIDs and clears stamps so that saved output can be compared
 * exactly. The plan tests cover which value wins when lesson, event, period and plan each offer
 * one, then sorting, change counting and moves between events. The last group follows the back
 * references: EventsOf lists the events that name an object, and it must stay right through list
 * operations, setters, removal and play-back.
 */
#include "AppointmentTestSupport.h"

#include "model/VELPeriode.h"

#include <functional>

namespace velora::modeltest {
namespace {

const TGUID EventID = StringToGUID(u"{7E000000-0000-0000-0000-000000000001}");
const TGUID LessonID = StringToGUID(u"{7E000000-0000-0000-0000-000000000002}");
const TGUID TeacherID = StringToGUID(u"{7E000000-0000-0000-0000-000000000003}");
const TGUID RoomID = StringToGUID(u"{7E000000-0000-0000-0000-000000000004}");
const TGUID PeriodID = StringToGUID(u"{7E000000-0000-0000-0000-000000000005}");
// The lesson's four lists need fixed GUIDs of their own, since the binary form writes them in each
// list head.
const TGUID JokerListID = StringToGUID(u"{7E000000-0000-0000-0000-0000000000A1}");
const TGUID RoomListID = StringToGUID(u"{7E000000-0000-0000-0000-0000000000A2}");
const TGUID TeacherListID = StringToGUID(u"{7E000000-0000-0000-0000-0000000000A3}");
const TGUID ResourceListID = StringToGUID(u"{7E000000-0000-0000-0000-0000000000A4}");

// The result is a fraction of a day without a date: At(8, 0) is 8/24, about 0.333. That is why the
// golden XML shows such times on 1899-12-30, the day zero of this time format.
TVELDateTime At(int AnHour, int AMinute) {
  return EncodeTime(AnHour, AMinute, 0, 0);
}

// --- Stored form ---------------------------------------------------------------------------------

class VELTerminFormTest : public ModelTest {
protected:
  VELTerminFormTest() { Storage = TTestModelStorage::Create(); }

  // A lesson with a teacher, a room and every value off its default, in an
  // event of the storage's items.
  TVELTermin* AddFullLesson() {
    auto Teacher = TVELLehrer::Create(Storage.get(), TeacherID);
    Teacher->SetKuerzel(u"MUE");
    auto Room = TVELRaum::Create(Storage.get(), RoomID);
    Room->SetKuerzel(u"R1");
    auto Period = TVELPeriode::Create(Storage.get(), PeriodID);
    Period->SetKuerzel(u"P");
    auto Event = TVELVeranstaltung::Create(Storage.get(), EventID);
    auto Lesson = TVELTermin::Create(Storage.get(), LessonID);
    // Taken before the lesson is released into its event further down; the event then holds the
    // lesson and this pointer only refers to it.
    TVELTermin* Result = Lesson.get();
    // The alternative slot differs from the normal one in start, end and weekday, so a writer or
    // reader that mixed up the two would be noticed.
    Result->SetAltStart(At(9, 0));
    Result->SetAltEnde(At(9, 45));
    Result->SetAltWochentag(TVELDay::velTuesday);
    Result->SetStart(At(8, 0));
    Result->SetEnde(At(8, 45));
    Result->SetWochentag(TVELDay::velMonday);
    Result->SetExtern(true);
    Result->SetGID(u"g");
    Result->SetOID(u"o");
    // Two flags in one number: the golden XML shows 33, which is 32 + 1.
    Result->SetAttribute({TVELTerminattribut::tmFix, TVELTerminattribut::tmPauseZaehlt});
    Result->SetBemerkung(u"c");
    Result->SetBlockID(u"B1");
    Result->SetIntern(u"i");
    Result->Raeume().Add(Room.get());
    Result->Lehrer().Add(Teacher.get());
    Result->SetSchiene(3);
    Result->SetPeriode(Period.get());
    Result->SetSollDauer(1.5f);
    // Weeks count from 1, so the set {1, 3} is stored as 101 followed by zeros, 56 characters in
    // all.
    Result->SetWochen(TVELWeeks{1, 3});
    Result->Joker().AssignID(JokerListID);
    Result->Raeume().AssignID(RoomListID);
    Result->Lehrer().AssignID(TeacherListID);
    Result->Ressourcen().AssignID(ResourceListID);
    // From here the objects pass from the local pointers to the lists. The lesson already refers
    // to the room, teacher and period, so these must go into the same storage, or the references
    // would outlive them.
    Event->Termine().Add(Lesson.release());
    Storage->Masters->Add(Teacher.release());
    Storage->Masters->Add(Room.release());
    Storage->Masters->Add(Period.release());
    Storage->Items->Add(Event.release());
    // Comes last, because the setters and list operations above would otherwise leave their stamps
    // in the saved output.
    ClearAllStamps();
    return Result;
  }

  // The stamps of the storage, its items, and the lessons with their lists.
  void ClearAllStamps() {
    Storage->ClearStamps();
    for (TTesselDataObject* Item : *Storage->Items) {
      // The cast is unchecked, so Items may hold nothing but events while this runs.
      auto* Event = static_cast<TVELVeranstaltung*>(Item);
      TTestModelStorage::ClearStamps(Event->Termine());
      for (TTesselDataObject* Lesson : Event->Termine()) {
        auto* Termin = static_cast<TVELTermin*>(Lesson);
        TTestModelStorage::ClearStamps(*Termin);
        // The casts to the common base are needed because a braced list in a loop must have
        // elements of one type. A further list in the lesson would have to be added here, or its
        // stamps would stay.
        for (TTesselDataList* List : {static_cast<TTesselDataList*>(&Termin->Joker()),
                                      static_cast<TTesselDataList*>(&Termin->Raeume()),
                                      static_cast<TTesselDataList*>(&Termin->Lehrer()),
                                      static_cast<TTesselDataList*>(&Termin->Ressourcen())}) {
          TTestModelStorage::ClearStamps(*List);
        }
      }
    }
  }

  TTesselDataPtr<TTestModelStorage> Storage;
};

TEST_F(VELTerminFormTest, GoldenXMLOfALesson) {
  TVELTermin* Lesson = AddFullLesson();
  const std::string XML = SavedXML(*Storage);
  // A fragment with its exact indentation, searched for in the whole text, so the event around it
  // is not compared. Rooms, teacher and period appear as references with class and GUID, not with
  // their values. The Joker and resource lists are empty and have no element.
  const std::string Expected =
      R"(            <Item Class="Time" ID="{7E000000-0000-0000-0000-000000000002}">
              <CID />
              <AltStart>1899-12-30T09:00:00.000Z</AltStart>
              <AltEnd>1899-12-30T09:45:00.000Z</AltEnd>
              <AltWeekday>2</AltWeekday>
              <Start>1899-12-30T08:00:00.000Z</Start>
              <End>1899-12-30T08:45:00.000Z</End>
              <Weekday>1</Weekday>
              <External>1</External>
              <GID>g</GID>
              <OID>o</OID>
              <Attributes>33</Attributes>
              <Comment>c</Comment>
              <Block>B1</Block>
              <Internal>i</Internal>
              <Rooms>
                <Items>
                  <Item Class="Room" ID="{7E000000-0000-0000-0000-000000000004}" />
                </Items>
              </Rooms>
              <Teacher>
                <Items>
                  <Item Class="Teacher" ID="{7E000000-0000-0000-0000-000000000003}" />
                </Items>
              </Teacher>
              <Focus>3</Focus>
              <Period Class="Period" ID="{7E000000-0000-0000-0000-000000000005}" />
              <SetDuration>1.5</SetDuration>
              <Weeks>10100000000000000000000000000000000000000000000000000000</Weeks>
            </Item>
)";
  EXPECT_NE(XML.find(Expected), std::string::npos) << XML;
  // The name joins the block, the teacher's code and the room's code; a lesson without any of
  // these is just "Termin", as a later test shows.
  EXPECT_EQ(Lesson->GetDisplayName(), u"Termin: B1, MUE, R1");
}

TEST_F(VELTerminFormTest, GoldenBinaryOfANewLesson) {
  auto Lesson = TVELTermin::Create(Storage.get(), LessonID);
  TTestModelStorage::ClearStamps(*Lesson);
  Lesson->Joker().AssignID(JokerListID);
  Lesson->Raeume().AssignID(RoomListID);
  Lesson->Lehrer().AssignID(TeacherListID);
  Lesson->Ressourcen().AssignID(ResourceListID);
  // The lists carry stamps of their own, which clearing the lesson does not cover; it is done
  // after the GUIDs are assigned.
  for (TTesselDataList* List : {static_cast<TTesselDataList*>(&Lesson->Joker()),
                                static_cast<TTesselDataList*>(&Lesson->Raeume()),
                                static_cast<TTesselDataList*>(&Lesson->Lehrer()),
                                static_cast<TTesselDataList*>(&Lesson->Ressourcen())}) {
    TTestModelStorage::ClearStamps(*List);
  }
  // Eight zero bytes are one time value of 0. Each slot is two of them, start and end, followed by
  // the weekday number.
  const std::string Zero8 = "00 00 00 00 00 00 00 00 ";
  // Nothing is left out for being a default: empty texts, empty lists and the nil period each have
  // their place, in the same order as the XML elements. An empty set of weeks is still a text of
  // 56 zeros.
  EXPECT_EQ(ToHex(WrittenBinary(*Lesson, Storage.get())),
            ToHex(hex(std::string(ModelObjectHead) + Zero8 + Zero8 + LongHex(0) // alternative slot
                      + Zero8 + Zero8 + LongHex(0)                              // slot
                      + "00 " + StringHex(u"") + StringHex(u"") // External, GID, OID
                      + "00 " + StringHex(u"") + StringHex(u"") + StringHex(u"") // Attributes..
                      + ListHead(JokerListID, 0) + ListHead(RoomListID, 0) +
                      ListHead(TeacherListID, 0) + ListHead(ResourceListID, 0) + LongHex(0) +
                      NilRefHex() + "00 00 00 00 " // SetDuration 0.0
                      + StringHex(UString(56, u'0')))));
}

TEST_F(VELTerminFormTest, BothFormsRoundTrip) {
  AddFullLesson();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    ASSERT_EQ(Copy->Items->Count(), 1);
    const auto* Event = dynamic_cast<const TVELVeranstaltung*>(Copy->Items->GetItem(0));
    ASSERT_NE(Event, nullptr);
    ASSERT_EQ(Event->Termine().Count(), 1);
    const TVELTermin* Read = Event->Termine().GetItem(0);
    // The link back to the event has no element in the lesson's XML, so the reader must restore it
    // from where the lesson stands.
    EXPECT_EQ(Read->Veranstaltung(), Event);
    EXPECT_EQ(Read->StoredStart(), At(8, 0));
    EXPECT_EQ(Read->AltWochentag(), TVELDay::velTuesday);
    EXPECT_TRUE(Read->Attribute().Contains(TVELTerminattribut::tmPauseZaehlt));
    EXPECT_EQ(Read->EigeneSchiene(), 3);
    EXPECT_EQ(Read->SollDauer(), 1.5f);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(Read->Wochen(), (TVELWeeks{1, 3}));
    ASSERT_EQ(Read->Lehrer().Count(), 1);
    EXPECT_EQ(Read->Lehrer().GetItem(0)->ID(), TeacherID);
    // ClearAllStamps sees only the member, so the copy takes its place for one call and is then
    // swapped back. Without the second swap, the next pass and the comparison below would use the
    // wrong storage.
    std::swap(Storage, Copy);
    ClearAllStamps();
    std::swap(Storage, Copy);
    EXPECT_EQ(SavedXML(*Copy), XML);
  }
}

TEST_F(VELTerminFormTest, ReadingRulesOfTheLessonForm) {
  // One lesson serves all cases in turn. Values from an earlier case are still there when the next
  // one is read, so an expected empty set also proves that the old value was dropped.
  auto Lesson = TVELTermin::Create(Storage.get(), LessonID);
  struct TCase {
    const char* Body;
    bool Fails;
    TVELWeeks Weeks;
    std::uint8_t Attributes;
  };
  // The character's position is the week: 55 zeros and then a 1 give week 56. The other two texts
  // are one character too short and one too long; both read as no weeks at all, without an error.
  const std::string Week56 = "<Weeks>" + std::string(55, '0') + "1</Weeks>";
  const std::string Week55 = "<Weeks>" + std::string(55, '1') + "</Weeks>";
  const std::string Week57 = "<Weeks>" + std::string(57, '1') + "</Weeks>";
  const std::vector<std::pair<std::string, TCase>> Cases = {
      {"no SetDuration fails", {"<CID /><Attributes>1</Attributes>", true, {}, 0}},
      {"no Attributes reads empty", {"<CID /><SetDuration>2</SetDuration>", false, {}, 0}},
      {"56 characters", {"", false, TVELWeeks{56}, 5}},
      {"55 characters", {"", false, TVELWeeks{}, 5}},
      {"57 characters", {"", false, TVELWeeks{}, 5}},
  };
  // Runs parallel to Cases by index. A case with an empty Body gets the standard elements plus the
  // entry at its own index, so a case added to one list needs an entry in the other.
  const std::vector<std::string> WeekBodies = {"", "", Week56, Week55, Week57};
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    SCOPED_TRACE(Cases[I].first);
    const TCase& Case = Cases[I].second;
    std::string Body = Case.Body;
    if (Body.empty()) {
      Body = "<CID /><Attributes>5</Attributes><SetDuration>2</SetDuration>" + WeekBodies[I];
    }
    if (Case.Fails) {
      EXPECT_THROW(ReadPropertiesFromXML(*Lesson, Storage.get(), Body), ETesselException);
      // What a failed read leaves in the lesson is not checked.
      continue;
    }
    ReadPropertiesFromXML(*Lesson, Storage.get(), Body);
    EXPECT_EQ(Lesson->Wochen(), Case.Weeks);
    EXPECT_EQ(Lesson->Attribute().Bits(), Case.Attributes);
  }
}

TEST_F(VELTerminFormTest, AWeekdayOrdinalOutsideTheWeekIsKeptButNamesNoDay) {
  auto Lesson = TVELTermin::Create(Storage.get(), LessonID);
  ReadPropertiesFromXML(*Lesson, Storage.get(),
                        "<CID /><Weekday>9</Weekday><SetDuration>0</SetDuration>");
  // The number is kept as read, and the weekday is derived from it on request. So 9 gives velNoDay
  // but is written back as 9 and not lost.
  EXPECT_EQ(Lesson->WochentagOrdinal(), 9);
  EXPECT_EQ(Lesson->Wochentag(), TVELDay::velNoDay);
  EXPECT_NE(WrittenBinary(*Lesson, Storage.get()), std::vector<std::uint8_t>());
  // Searches for the bytes of 9 anywhere in the output, not at a fixed offset.
  EXPECT_NE(ToHex(WrittenBinary(*Lesson, Storage.get())).find(ToHex(hex(LongHex(9)))),
            std::string::npos);
}

// --- Behaviour in a plan ------------------------------------------------------------------------

class VELTerminTest : public AppointmentTest {};

// Adds the sources one by one, from weakest to strongest: all weeks, the event's {2}, the lesson's
// own {4, 5}, the period's {7}. Each step must win over those before it, which remain set.
TEST_F(VELTerminTest, WeeksComeFromThePeriodTheOwnSetOrTheEvent) {
  TVELVeranstaltung* Event = AddEvent();
  TVELTermin* Lesson = AddLesson(*Event);
  auto Period = TVELPeriode::Create(Plan.get());
  Period->SetWochen(TVELWeeks{7});
  // An event without period and weeks: all weeks.
  EXPECT_EQ(Lesson->Weeks(), TVELWeeks::All());
  Event->SetWochen(TVELWeeks{2});
  EXPECT_EQ(Lesson->Weeks(), TVELWeeks{2});
  Lesson->SetWochen(TVELWeeks{4, 5});
  EXPECT_EQ(Lesson->Weeks(), (TVELWeeks{4, 5}));
  Lesson->SetPeriode(Period.get());
  EXPECT_EQ(Lesson->Weeks(), TVELWeeks{7});
  EXPECT_EQ(Lesson->GetPeriode(), Period.get());
  // The period belongs to the local pointer and is freed at the end of this test, before the plan.
  // The lesson must let go of it first.
  Lesson->SetPeriode(nullptr);
}

TEST_F(VELTerminTest, AlternativeTimingReportsTheAlternativeSlot) {
  TVELTermin* Lesson = AddLesson(*AddEvent());
  Lesson->SetStart(At(8, 0));
  Lesson->SetWochentag(TVELDay::velMonday);
  Lesson->SetAltStart(At(10, 0));
  // AltTiming needs both the plan's switch and an alternative weekday; at this point it has
  // neither.
  EXPECT_FALSE(Lesson->AltTiming()); // no alternative weekday
  Plan->SetAlternativeTiming(true);
  EXPECT_EQ(Lesson->Start(), At(10, 0));
  // With the switch on, there is no fallback to the normal slot: the weekday is velNoDay although
  // Monday is stored. StoredStart still gives the normal start, 8:00.
  EXPECT_EQ(Lesson->Wochentag(), TVELDay::velNoDay);
  EXPECT_EQ(Lesson->StoredStart(), At(8, 0));
  EXPECT_FALSE(Lesson->AltTiming());
  Lesson->SetAltWochentag(TVELDay::velFriday);
  EXPECT_TRUE(Lesson->AltTiming());
}

TEST_F(VELTerminTest, AssignCopiesTheSourcesEffectiveSlot) {
  TVELTermin* Source = AddLesson(*AddEvent());
  Source->SetStart(At(8, 0));
  Source->SetWochentag(TVELDay::velMonday);
  Source->SetAltStart(At(11, 0));
  Source->SetAltWochentag(TVELDay::velThursday);
  Source->SetOID(u"not copied");
  auto Other = TTestPlan::Create();
  auto Event = TVELVeranstaltung::Create(Other.get());
  auto Target = TVELTermin::Create(Other.get());
  // Switched on in the source's plan only. The source then reports 11:00 on Thursday, and Assign
  // puts that into the target's normal slot; the stored 8:00 on Monday does not arrive.
  Plan->SetAlternativeTiming(true);
  Target->Assign(Source);
  EXPECT_EQ(Target->StoredStart(), At(11, 0));
  EXPECT_EQ(Target->StoredWochentag(), TVELDay::velThursday);
  EXPECT_EQ(Target->AltStart(), At(11, 0));
  EXPECT_EQ(Target->OID(), u"");
}

TEST_F(VELTerminTest, LessonsSortScheduledFirstByWeekdayAndStart) {
  TVELVeranstaltung* Event = AddEvent();
  // Added first but expected last, so list order alone cannot produce the right result.
  TVELTermin* Unscheduled = AddLesson(*Event);
  TVELTermin* Tuesday = AddLesson(*Event);
  Tuesday->SetWochentag(TVELDay::velTuesday);
  Tuesday->SetStart(At(7, 0));
  TVELTermin* Monday = AddLesson(*Event);
  Monday->SetWochentag(TVELDay::velMonday);
  Monday->SetStart(At(8, 0));
  TVELTermin* MondayToo = AddLesson(*Event);
  MondayToo->SetWochentag(TVELDay::velMonday);
  // Within the same millisecond as Monday: keeps its place after it.
  MondayToo->SetStart(At(8, 0) + 0.0001 / 86400.0);
  // A reference to the event's own list, so it shows the new order after each Sort. Sorting
  // through one lesson arranges all lessons of its event.
  const TVELTerminliste& Lessons = Event->Termine();
  Monday->Sort();
  ASSERT_EQ(Lessons.Count(), 4);
  EXPECT_EQ(Lessons.GetItem(0), Monday);
  EXPECT_EQ(Lessons.GetItem(1), MondayToo);
  EXPECT_EQ(Lessons.GetItem(2), Tuesday);
  EXPECT_EQ(Lessons.GetItem(3), Unscheduled);
  // The former first lesson loses its slot. It ends up behind Tuesday but ahead of Unscheduled,
  // because it stood before it in the list.
  Monday->ClearSchedule();
  EXPECT_FALSE(Monday->Scheduled());
  Monday->Sort();
  // After every scheduled lesson; the unscheduled ones keep their list order.
  EXPECT_EQ(Lessons.GetItem(0), MondayToo);
  EXPECT_EQ(Lessons.GetItem(2), Monday);
  EXPECT_EQ(Lessons.GetItem(3), Unscheduled);
}

TEST_F(VELTerminTest, ALessonWithoutEventTakesNothingFromAnEvent) {
  auto Lesson = TVELTermin::Create(Plan.get());
  EXPECT_EQ(Lesson->Veranstaltung(), nullptr);
  EXPECT_EQ(Lesson->Fach(), nullptr);
  EXPECT_EQ(Lesson->Klassen(), nullptr);
  EXPECT_EQ(Lesson->Schueler(), nullptr);
  Lesson->SetSchiene(4);
  // The lesson's own 4 has no effect here: without an event, Schiene reports 0.
  EXPECT_EQ(Lesson->Schiene(), 0);
  EXPECT_FALSE(Lesson->Reoccur());
  EXPECT_EQ(Lesson->GetDisplayName(), u"Termin");
  // With no event to supply one, the plan's default applies.
  EXPECT_EQ(Lesson->Zeitrahmen(), Plan->DefaultZeitrahmen());
  Lesson->SetBemerkung(u"b");
  EXPECT_EQ(Lesson->KursBemerkung(), u"b");
}

TEST_F(VELTerminTest, ALessonTakesTrackCommentAndRoomsFromItsEvent) {
  TVELVeranstaltung* Event = AddEvent();
  TVELTermin* Lesson = AddLesson(*Event);
  Event->SetSchiene(2);
  Event->SetBemerkung(u"Kurs");
  Lesson->SetBemerkung(u"Termin");
  Lesson->Raeume().Add(AddRoom(u"R1"));
  Lesson->Raeume().Add(AddRoom(u"R2"));
  EXPECT_EQ(Lesson->Schiene(), 2);
  // Event comment first, then the lesson's, joined by a full stop and a space. With no event, the
  // lesson's comment stands alone, as the test above shows.
  EXPECT_EQ(Lesson->KursBemerkung(), u"Kurs. Termin");
  EXPECT_EQ(Lesson->Raum(), u"R1, R2");
  EXPECT_TRUE(Lesson->Reoccur());
}

TEST_F(VELTerminTest, WritingTheValueAlreadyStoredJournalsNothing) {
  TVELTermin* Lesson = AddLesson(*AddEvent());
  // Each value must differ from what a new lesson holds, since the first call has to count as a
  // change. A default value in a new entry would fail at that check.
  const std::vector<std::pair<const char*, std::function<void()>>> Setters = {
      {"Start",
       [&] {
         Lesson->SetStart(At(8, 0));
       }},
      {"Ende",
       [&] {
         Lesson->SetEnde(At(9, 0));
       }},
      {"Wochentag",
       [&] {
         Lesson->SetWochentag(TVELDay::velFriday);
       }},
      {"Extern",
       [&] {
         Lesson->SetExtern(true);
       }},
      {"GID",
       [&] {
         Lesson->SetGID(u"g");
       }},
      {"Bemerkung",
       [&] {
         Lesson->SetBemerkung(u"b");
       }},
      {"BlockID",
       [&] {
         Lesson->SetBlockID(u"B");
       }},
      {"Schiene",
       [&] {
         Lesson->SetSchiene(2);
       }},
      {"SollDauer",
       [&] {
         Lesson->SetSollDauer(2.5f);
       }},
      {"Wochen",
       [&] {
         Lesson->SetWochen(TVELWeeks{9});
       }},
      {"Attribute",
       [&] {
         Lesson->SetAttribute({TVELTerminattribut::tmNew});
       }},
  };
  for (const auto& [Name, Set] : Setters) {
    SCOPED_TRACE(Name);
    const std::int64_t Before = Changes();
    Set();
    EXPECT_EQ(Changes(), Before + 1);
    // The second call repeats the same value, and both checks use the same starting number, so the
    // count must stay at one step.
    Set();
    EXPECT_EQ(Changes(), Before + 1);
  }
}

TEST_F(VELTerminTest, RemovingTheLastLessonRemovesItsEvent) {
  TVELVeranstaltung* Event = AddEvent();
  TVELTermin* First = AddLesson(*Event);
  TVELTermin* Second = AddLesson(*Event);
  Event->Termine().RemoveItem(First);
  EXPECT_EQ(Plan->Events->Count(), 1);
  // This takes the event out of the plan along with its last lesson. The check therefore asks the
  // plan and no longer touches Event.
  Event->Termine().RemoveItem(Second);
  EXPECT_EQ(Plan->Events->Count(), 0);
}

TEST_F(VELTerminTest, AnEventOfNilHandsTheLessonToTheStorage) {
  TVELVeranstaltung* Event = AddEvent();
  TVELVeranstaltung* Other = AddEvent();
  TVELTermin* Lesson = AddLesson(*Event);
  // Moving a lesson takes it out of the old event's list by itself. Unlike RemoveItem in the test
  // above, it leaves the emptied event usable: the lesson returns to it at the end.
  Lesson->SetVeranstaltung(Other);
  EXPECT_EQ(Lesson->Veranstaltung(), Other);
  EXPECT_TRUE(Event->Termine().IsEmpty());
  Lesson->SetVeranstaltung(nullptr);
  EXPECT_EQ(Lesson->Veranstaltung(), nullptr);
  EXPECT_TRUE(Other->Termine().IsEmpty());
  EXPECT_TRUE(Plan->HoldsObject(Lesson)); // freed with the storage, not lost
  Lesson->SetVeranstaltung(Event);
  EXPECT_EQ(Event->Termine().GetItem(0), Lesson);
}

// --- Reference bookkeeping ----------------------------------------------------------------------

TEST_F(VELTerminTest, SettersAndListOperationsKeepTheBackReferences) {
  TVELLehrer* A = AddTeacher(u"A");
  TVELLehrer* B = AddTeacher(u"B");
  TVELVeranstaltung* Event = AddEvent();
  TVELTermin* First = AddLesson(*Event);
  TVELTermin* Second = AddLesson(*Event);
  // A list operation on the lesson's own list.
  First->Lehrer().Add(A);
  // EventsOf gives the GUIDs of events, not of lessons, even though it was a lesson that named the
  // teacher.
  EXPECT_EQ(EventsOf(*A), std::vector<TGUID>{Event->ID()});
  // A setter that names B instead of A.
  auto Names = TVELLehrerliste::Create(nullptr, false);
  Names->Add(B);
  // The setter has to do both halves: withdraw the event from A, who is no longer named, and enter
  // it at B.
  First->SetLehrer(*Names);
  EXPECT_TRUE(EventsOf(*A).empty());
  EXPECT_EQ(EventsOf(*B), std::vector<TGUID>{Event->ID()});
  // B stays while another lesson names it.
  Second->Lehrer().Add(B);
  First->Lehrer().Remove(B);
  EXPECT_EQ(EventsOf(*B), std::vector<TGUID>{Event->ID()});
  // Second was the last to name B, so clearing its list is what finally withdraws the event.
  Second->ClearLehrer();
  EXPECT_TRUE(EventsOf(*B).empty());
}

TEST_F(VELTerminTest, AnEventKeepsTheObjectsThatOneOfItsLessonsNames) {
  TVELLehrer* Teacher = AddTeacher(u"A");
  TVELVeranstaltung* Event = AddEvent();
  TVELTermin* Lesson = AddLesson(*Event);
  Event->Lehrer().Add(Teacher);
  Lesson->Lehrer().Add(Teacher);
  // The event's own list and its lessons' lists count together. The reference goes only when the
  // teacher is in neither.
  Event->Lehrer().Remove(Teacher);
  EXPECT_EQ(EventsOf(*Teacher), std::vector<TGUID>{Event->ID()});
  Lesson->Lehrer().Remove(Teacher);
  EXPECT_TRUE(EventsOf(*Teacher).empty());
}

TEST_F(VELTerminTest, ASingleReferenceSetToNilWithdrawsTheOldObject) {
  TVELFach* Math = AddSubject(u"M");
  TVELFach* German = AddSubject(u"D");
  TVELVeranstaltung* Event = AddEvent();
  Event->SetFach(Math);
  EXPECT_EQ(EventsOf(*Math), std::vector<TGUID>{Event->ID()});
  Event->SetFach(German);
  EXPECT_TRUE(EventsOf(*Math).empty());
  EXPECT_EQ(EventsOf(*German), std::vector<TGUID>{Event->ID()});
  Event->SetFach(nullptr);
  EXPECT_TRUE(EventsOf(*German).empty());
  // The plain routine follows the same rule.
  ReplacePlanobjektReference(Event, nullptr, Math);
  // The old object comes before the new one in the arguments. The first call enters the event at
  // Math and this one withdraws it; the other way round, Math would end up with an entry.
  ReplacePlanobjektReference(Event, Math, nullptr);
  EXPECT_TRUE(EventsOf(*Math).empty());
}

TEST_F(VELTerminTest, FreeingALessonWithdrawsItsEventUnlessStillNamed) {
  TVELLehrer* Only = AddTeacher(u"A");
  TVELLehrer* Shared = AddTeacher(u"B");
  TVELVeranstaltung* Event = AddEvent();
  TVELTermin* First = AddLesson(*Event);
  TVELTermin* Second = AddLesson(*Event);
  First->Lehrer().Add(Only);
  First->Lehrer().Add(Shared);
  Second->Lehrer().Add(Shared);
  // Second keeps the event alive and still names Shared. First must not be used after this call.
  Event->Termine().Remove(First);
  EXPECT_TRUE(EventsOf(*Only).empty());
  EXPECT_EQ(EventsOf(*Shared), std::vector<TGUID>{Event->ID()});
}

TEST_F(VELTerminTest, PlayBackKeepsTheBackReferencesOfTheCopy) {
  TVELLehrer* Teacher = AddTeacher(u"A");
  TVELRaum* Room = AddRoom(u"R");
  TVELFach* Subject = AddSubject(u"M");
  TVELVeranstaltung* Event = AddEvent();
  TVELTermin* Lesson = AddLesson(*Event);
  auto Target = TTestPlan::Create();
  // The copy is taken before the change log is activated. Both plans then start equal and with the
  // same GUIDs, and the log holds just the steps that follow.
  LoadBinary(*Target, SavedBinary(*Plan));
  Plan->ChangeLog().SetUserName(u"Anna");
  Plan->ChangeLog().Activate();

  Lesson->Lehrer().Add(Teacher);
  auto Rooms = TVELRaumliste::Create(nullptr, false);
  Rooms->Add(Room);
  Lesson->SetRaeume(*Rooms);
  Event->SetFach(Subject);
  TVELTermin* Added = AddLesson(*Event);
  Added->Lehrer().Add(Teacher);
  // The teacher is now named by Added alone. Playing back this removal must not withdraw the event
  // from the teacher, as the second lesson still needs it.
  Lesson->Lehrer().Remove(Teacher);
  PlayBackInto(*Target);

  const auto Find = [&](const TVELPlanobjektliste& AList, const TGUID& AnID) {
    // A null result passes through the cast unchanged and is caught by ASSERT_NE in the loop.
    return static_cast<TVELPlanobjekt*>(AList.Find(AnID));
  };
  const TGUID Expected = Event->ID();
  for (const auto& [Name, Object] : std::vector<std::pair<const char*, const TVELPlanobjekt*>>{
           {"teacher", Find(Target->Lehrer(), Teacher->ID())},
           {"room", Find(Target->Raeume(), Room->ID())},
           {"subject", Find(Target->Faecher(), Subject->ID())}}) {
    SCOPED_TRACE(Name);
    ASSERT_NE(Object, nullptr);
    // One entry each, although the teacher was added twice during the recorded steps: the event
    // must be listed once, without duplicates.
    EXPECT_EQ(EventsOf(*Object), std::vector<TGUID>{Expected});
  }
  // The original agrees.
  EXPECT_EQ(EventsOf(*Teacher), std::vector<TGUID>{Expected});
}

TEST_F(VELTerminTest, NamingRoutinesAnswerByKind) {
  TVELKlasse* Class = AddClass(u"5a");
  TVELLehrer* Teacher = AddTeacher(u"A");
  TVELFach* Subject = AddSubject(u"M");
  TVELVeranstaltung* Event = AddEvent();
  TVELTermin* Lesson = AddLesson(*Event);
  TVELTermin* Other = AddLesson(*Event);
  Event->Klassen().Add(Class);
  Event->SetFach(Subject);
  Other->Lehrer().Add(Teacher);
  EXPECT_TRUE(TerminBetrifft(Lesson, Class));
  EXPECT_TRUE(TerminBetrifft(Lesson, Subject));
  // Class and subject reach the lesson through its event, but the teacher is named only by the
  // other lesson, and that does not count for this one.
  EXPECT_FALSE(TerminBetrifft(Lesson, Teacher));
  EXPECT_FALSE(TerminBetrifft(nullptr, Class));
  // The last argument is a lesson to leave out of the search. Without Lesson, Other still names
  // the teacher; without Other, nobody does, so the next call gives false.
  EXPECT_TRUE(VeranstaltungBetrifft(Event, Teacher, Lesson));
  EXPECT_FALSE(VeranstaltungBetrifft(Event, Teacher, Other));
  EXPECT_FALSE(VeranstaltungBetrifft(Event, nullptr, nullptr));
}

} // namespace
} // namespace velora::modeltest
