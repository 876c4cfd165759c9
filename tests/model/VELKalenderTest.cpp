/*
 * Checks the calendar with its entries and tasks: initial values, XML and binary forms, reading of
 * older releases, order and names, setters, copying, and the clearing of references to released
 * objects. The fixture holds one storage whose first item is a calendar; helpers add masters, keys
 * and entries, and AddFullEntry fills one entry and one task for the storage and copy tests.
 * Golden forms need ClearStamps after the last edit. One test works on a plan instead, where
 * freeing an entry must clear it on the absences that name it.
 */
#include "MasterDataTestSupport.h"

#include "foundation/TesselSysDates.h"
#include "model/VELAnrechnung.h"
#include "model/VELFehlzeit.h"
#include "model/VELKalender.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELRessource.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace velora::modeltest {
namespace {

// Objects are numbered from 1 and lists from A1, so a GUID found in a binary form shows at once
// what it belongs to. Lists need fixed IDs as well because the binary form writes them, unlike
// XML.
const TGUID CalendarID = StringToGUID(u"{7A100000-0000-0000-0000-000000000001}");
const TGUID EntryID = StringToGUID(u"{7A100000-0000-0000-0000-000000000002}");
const TGUID TaskID = StringToGUID(u"{7A100000-0000-0000-0000-000000000003}");
const TGUID CategoryID = StringToGUID(u"{7A100000-0000-0000-0000-000000000004}");
const TGUID RoomID = StringToGUID(u"{7A100000-0000-0000-0000-000000000005}");
const TGUID ClassID = StringToGUID(u"{7A100000-0000-0000-0000-000000000006}");
const TGUID ResourceID = StringToGUID(u"{7A100000-0000-0000-0000-000000000007}");
const TGUID AccountID = StringToGUID(u"{7A100000-0000-0000-0000-000000000008}");
const TGUID MemberID = StringToGUID(u"{7A100000-0000-0000-0000-000000000009}");
const TGUID EntriesID = StringToGUID(u"{7A100000-0000-0000-0000-0000000000A1}");
const TGUID TasksID = StringToGUID(u"{7A100000-0000-0000-0000-0000000000A2}");
const TGUID MembersID = StringToGUID(u"{7A100000-0000-0000-0000-0000000000A3}");
const TGUID ResourcesID = StringToGUID(u"{7A100000-0000-0000-0000-0000000000A4}");
const TGUID TaskMembersID = StringToGUID(u"{7A100000-0000-0000-0000-0000000000A5}");
const TGUID TaskResourcesID = StringToGUID(u"{7A100000-0000-0000-0000-0000000000A6}");

std::string DoubleHex(double AValue) {
  // Copies the bits into an integer and writes the low half before the high half, so the result
  // does not depend on the byte order of the machine. 2.5 has the bits 4004000000000000 and gives
  // LongHex(0) followed by LongHex(0x40040000).
  std::uint64_t Bits = 0;
  std::memcpy(&Bits, &AValue, sizeof Bits);
  return LongHex(static_cast<std::uint32_t>(Bits)) +
         LongHex(static_cast<std::uint32_t>(Bits >> 32));
}

// Turns a line list into a vector that a test can compare with a literal in one step; a missing or
// extra line fails the comparison as well.
std::vector<UString> LinesOf(const TStrings& ALines) {
  std::vector<UString> Result;
  for (std::int32_t I = 0; I < ALines.Count(); ++I) {
    Result.push_back(ALines[I]);
  }
  return Result;
}

// The setters take a line list by reference, so tests write *Lines({...}). The list lives only to
// the end of that statement, so its content has to be copied by then. Empty braces give a list
// without lines.
std::unique_ptr<TStringList> Lines(std::initializer_list<const char16_t*> ALines) {
  auto Result = std::make_unique<TStringList>();
  for (const char16_t* Line : ALines) {
    Result->Add(Line);
  }
  return Result;
}

const TDateTime Monday8 = EncodeDateTime(2024, 3, 4, 8, 0, 0, 0);
const TDateTime Monday12 = EncodeDateTime(2024, 3, 4, 12, 0, 0, 0);

class VELKalenderTest : public ModelTest {
protected:
  VELKalenderTest() {
    // The calendar becomes item 0 of the storage, so keys added later by AddKey start at index 1.
    // The storage owns it, and Calendar is a plain pointer that is valid only as long as this
    // storage is.
    Storage = TTestModelStorage::Create();
    auto NewCalendar = TVELKalender::Create(Storage.get(), CalendarID);
    Calendar = NewCalendar.get();
    Storage->Items->Add(NewCalendar.release());
  }

  // An empty GUID as argument means that no ID was asked for and selects the Create without one.
  // Golden tests pass a fixed ID. The object goes to Masters, where its index follows the order of
  // the calls.
  template <class T> T* Add(UStringView ACode, const TGUID& AnID = TGUID()) {
    TTesselDataPtr<T> Item =
        AnID == TGUID() ? T::Create(Storage.get()) : T::Create(Storage.get(), AnID);
    Item->SetKuerzel(ACode);
    T* Result = Item.get();
    Storage->Masters->Add(Item.release());
    return Result;
  }
  template <class TKey> TKey* AddKey(UStringView ACode, const TGUID& AnID = TGUID()) {
    TTesselDataPtr<TKey> Key =
        AnID == TGUID() ? TKey::Create(Storage.get()) : TKey::Create(Storage.get(), AnID);
    Key->SetKuerzel(ACode);
    TKey* Result = Key.get();
    Storage->Items->Add(Key.release());
    return Result;
  }
  template <class T = TVELKalendereintrag> T* AddEntry(const TGUID& AnID = TGUID()) {
    TTesselDataPtr<T> Entry =
        AnID == TGUID() ? T::Create(Storage.get()) : T::Create(Storage.get(), AnID);
    T* Result = Entry.get();
    // The class picks the list at compile time: exactly TVELAufgabe goes to the tasks, anything
    // else to the entries. Being in one of these lists is also what ties the entry to the
    // calendar, as Kalender() shows.
    if constexpr (std::is_same_v<T, TVELAufgabe>) {
      Calendar->Aufgaben().Add(Entry.release());
    } else {
      Calendar->Eintraege().Add(Entry.release());
    }
    return Result;
  }

  // Fixed list GUIDs and no stamps, for the golden forms.
  void ClearStamps() {
    // Works down level by level: storage, both lists, each entry with its two lists, and the
    // participants. The resources themselves are not visited through the entry, because it only
    // refers to them; they are masters of the storage.
    Calendar->Eintraege().AssignID(EntriesID);
    Calendar->Aufgaben().AssignID(TasksID);
    Storage->ClearStamps();
    for (TTesselDataList* List : {static_cast<TTesselDataList*>(&Calendar->Eintraege()),
                                  static_cast<TTesselDataList*>(&Calendar->Aufgaben())}) {
      TTestModelStorage::ClearStamps(*List);
      for (TTesselDataObject* Item : *List) {
        auto* Entry = static_cast<TVELKalendereintrag*>(Item);
        TTestModelStorage::ClearStamps(*Entry);
        TTestModelStorage::ClearStamps(Entry->Teilnehmer());
        TTestModelStorage::ClearStamps(Entry->Ressourcen());
        for (TTesselDataObject* Member : Entry->Teilnehmer()) {
          TTestModelStorage::ClearStamps(*Member);
        }
      }
    }
  }

  // An entry with every value off its default, and a task with a display text.
  TVELKalendereintrag* AddFullEntry() {
    // These calls fix the indices that the round trip checks: behind the calendar, category and
    // account are items 1 and 2; room, class and resource are masters 0, 1 and 2.
    auto* Category = AddKey<TVELKalendereintragKategorie>(u"Fahrt", CategoryID);
    auto* Account = AddKey<TVELLehrerSollAenderungsSchluessel>(u"Mehr", AccountID);
    auto* Room = Add<TVELRaum>(u"R1", RoomID);
    auto* Class = Add<TVELKlasse>(u"5a", ClassID);
    auto* Resource = Add<TVELRessource>(u"B1", ResourceID);
    auto* Entry = AddEntry(EntryID);
    Entry->SetStart(Monday8);
    Entry->SetEnde(Monday12);
    Entry->SetGanztaegig(true);
    Entry->SetKategorie(Category);
    Entry->SetAnzeige(u"Zoo");
    Entry->SetBeschreibung(*Lines({u"Tiere", u"Brote"}));
    Entry->SetPruefung(u"P");
    Entry->SetBlock(u"B");
    auto Member = TVELTeilnehmer::Create(Storage.get(), MemberID);
    Member->SetName(u"Anna");
    // The participant is handed over, since this list owns its items. The resource added next
    // stays owned by Masters and is only listed.
    Entry->Teilnehmer().Add(Member.release());
    Entry->Teilnehmer().AssignID(MembersID);
    Entry->Ressourcen().Add(Resource);
    Entry->Ressourcen().AssignID(ResourcesID);
    Entry->SetRaum(Room);
    Entry->SetKlasse(Class);
    Entry->SetStufe(7);
    Entry->SetAdresse(*Lines({u"Zooweg 1", u"Berlin"}));
    Entry->SetErfuellt(TVELErfuellt::vel50Complete);
    Entry->SetDauer(2.5f);
    Entry->SetStatus(TVELKalenderEintragStatus::esVorlaeufig);
    Entry->SetVisibility(TVELVisibility::velMembersOnly);
    Entry->SetModified(EncodeDate(2024, 2, 1));
    Entry->SetPrioritaet(-3);
    Entry->SetUnterrichtsfrei(true);
    Entry->SetZeitkonto(Account);
    // The task keeps its other values at their defaults, so the golden XML shows a filled and a
    // nearly empty object side by side.
    auto* Task = AddEntry<TVELAufgabe>(TaskID);
    Task->SetAnzeige(u"Kopien");
    Task->Teilnehmer().AssignID(TaskMembersID);
    Task->Ressourcen().AssignID(TaskResourcesID);
    Calendar->SetWochenendeErsterTag(TVELDay::velSaturday);
    Calendar->SetWochenendeLetzterTag(TVELDay::velSunday);
    // Stamps are cleared after the last change, as a later one could set them again. A test that
    // edits further, like the binary one with its emptied task list, has to call ClearStamps once
    // more.
    ClearStamps();
    return Entry;
  }

  // Reads the file version as a count of recorded changes; the setter test expects one step for a
  // new value and none for an equal one.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
  TVELKalender* Calendar = nullptr;
};

// --- New objects --------------------------------------------------------------------------------

TEST_F(VELKalenderTest, ANewEntryStartsWithItsInitialValues) {
  auto* Entry = AddEntry();
  EXPECT_FALSE(Entry->Ganztaegig());
  EXPECT_FALSE(Entry->Unterrichtsfrei()) << "unlike a stored entry without the element";
  EXPECT_EQ(Entry->Erfuellt(), TVELErfuellt::velNotStarted);
  EXPECT_EQ(Entry->Status(), TVELKalenderEintragStatus::esBestaetigt);
  EXPECT_EQ(Entry->Visibility(), TVELVisibility::velPublic);
  EXPECT_EQ(Entry->Dauer(), 0);
  EXPECT_EQ(Entry->Prioritaet(), 0);
  EXPECT_EQ(Entry->Stufe(), 0);
  EXPECT_EQ(Entry->Modified(), 0);
  EXPECT_EQ(Entry->Kategorie(), nullptr);
  EXPECT_EQ(Entry->Raum(), nullptr);
  EXPECT_EQ(Entry->Klasse(), nullptr);
  EXPECT_EQ(Entry->Zeitkonto(), nullptr);
  EXPECT_EQ(Entry->Beschreibung().Count(), 0);
  EXPECT_EQ(Entry->Adresse().Count(), 0);
  // Participants are owned by the entry's list and go with it, while resources are shared masters
  // that the list must not free.
  EXPECT_TRUE(Entry->Teilnehmer().ItemOwner());
  EXPECT_EQ(Entry->Teilnehmer().Owner(), Entry);
  EXPECT_FALSE(Entry->Ressourcen().ItemOwner());
  EXPECT_EQ(Entry->Ressourcen().Owner(), Entry);
  EXPECT_FALSE(Entry->Reoccur());
  EXPECT_EQ(Entry->Kalender(), Calendar);
  EXPECT_EQ(AddEntry<TVELAufgabe>()->Kalender(), Calendar);
  // An entry outside a calendar's lists has no calendar, so callers of Kalender() have to expect
  // null.
  EXPECT_EQ(TVELKalendereintrag::Create(Storage.get())->Kalender(), nullptr);
  EXPECT_TRUE(Calendar->Eintraege().ItemOwner());
  EXPECT_TRUE(Calendar->Aufgaben().ItemOwner());
  EXPECT_EQ(Calendar->WochenendeErsterTag(), TVELDay::velNoDay);
  EXPECT_EQ(Calendar->WochenendeLetzterTag(), TVELDay::velNoDay);
}

// --- Stored form --------------------------------------------------------------------------------

TEST_F(VELKalenderTest, GoldenXMLOfANewCalendarEntryAndTask) {
  // Both objects are left untouched, so level, state, priority and the empty references vanish
  // from the text. The weekend days, still at velNoDay, are not written either.
  AddEntry(EntryID);
  AddEntry<TVELAufgabe>(TaskID);
  ClearStamps();
  // Lines and the duration are always written; a new entry's false
  // FreePeriod differs from the form's default.
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="Calendar" ID="{7A100000-0000-0000-0000-000000000001}">
        <CID />
        <Entries>
          <Items>
            <Item Class="CalendarEvent" ID="{7A100000-0000-0000-0000-000000000002}">
              <CID />
              <Description />
              <Address />
              <Duration>0</Duration>
              <FreePeriod>0</FreePeriod>
            </Item>
          </Items>
        </Entries>
        <Tasks>
          <Items>
            <Item Class="Task" ID="{7A100000-0000-0000-0000-000000000003}">
              <CID />
              <Description />
              <Address />
              <Duration>0</Duration>
              <FreePeriod>0</FreePeriod>
            </Item>
          </Items>
        </Tasks>
      </Item>
    </Items>
  </Items>
)"));
}

TEST_F(VELKalenderTest, GoldenXMLOfAFullEntry) {
  AddFullEntry();
  const std::string XML = SavedXML(*Storage);
  // The block begins at the calendar, and find() only needs it to occur unchanged somewhere in the
  // document. Lines become one comma list in which a line with a blank is quoted, hence "Zooweg
  // 1",Berlin but Tiere,Brote. FreePeriod is missing for the entry, because it is true there and
  // true is what the reader assumes without the element.
  const std::string Expected =
      R"(      <Item Class="Calendar" ID="{7A100000-0000-0000-0000-000000000001}">
        <CID />
        <Entries>
          <Items>
            <Item Class="CalendarEvent" ID="{7A100000-0000-0000-0000-000000000002}">
              <CID />
              <Start>2024-03-04T08:00:00.000Z</Start>
              <End>2024-03-04T12:00:00.000Z</End>
              <AllDay>1</AllDay>
              <Category Class="CalendarEventCategory" ID="{7A100000-0000-0000-0000-000000000004}" />
              <Display>Zoo</Display>
              <Description>Tiere,Brote</Description>
              <Audit>P</Audit>
              <Block>B</Block>
              <Member>
                <Items>
                  <Item Class="Member" ID="{7A100000-0000-0000-0000-000000000009}">
                    <CID />
                    <Type>0</Type>
                    <Name>Anna</Name>
                  </Item>
                </Items>
              </Member>
              <Resources>
                <Items>
                  <Item Class="Resource" ID="{7A100000-0000-0000-0000-000000000007}" />
                </Items>
              </Resources>
              <Room Class="Room" ID="{7A100000-0000-0000-0000-000000000005}" />
              <Class Class="Class" ID="{7A100000-0000-0000-0000-000000000006}" />
              <Level>7</Level>
              <Address>"Zooweg 1",Berlin</Address>
              <Completed>2</Completed>
              <Duration>2.5</Duration>
              <State>1</State>
              <Visibility>1</Visibility>
              <Modified>2024-02-01T00:00:00.000Z</Modified>
              <Priority>-3</Priority>
              <TimeAccount Class="TeacherSetChangeKey" ID="{7A100000-0000-0000-0000-000000000008}" />
            </Item>
          </Items>
        </Entries>
        <Tasks>
          <Items>
            <Item Class="Task" ID="{7A100000-0000-0000-0000-000000000003}">
              <CID />
              <Display>Kopien</Display>
              <Description />
              <Address />
              <Duration>0</Duration>
              <FreePeriod>0</FreePeriod>
            </Item>
          </Items>
        </Tasks>
        <WeekendFirstDay>6</WeekendFirstDay>
        <WeekendLastDay>7</WeekendLastDay>
      </Item>
)";
  EXPECT_NE(XML.find(Expected), std::string::npos) << XML;
}

TEST_F(VELKalenderTest, GoldenBinaryOfAnEntryAndOfTheCalendar) {
  TVELKalendereintrag* Entry = AddFullEntry();
  const std::string Appointment = DoubleHex(0) + DoubleHex(0) + LongHex(0) + // the alternative slot
                                  DoubleHex(Monday8) + DoubleHex(Monday12) + LongHex(0) + "00 " +
                                  StringHex(u"") + StringHex(u""); // External, GID, OID
  // In binary a line list is a count followed by its strings, without the comma quoting of the XML
  // form.
  const std::string Lines2 = LongHex(2) + StringHex(u"Tiere") + StringHex(u"Brote");
  const std::string Address = LongHex(2) + StringHex(u"Zooweg 1") + StringHex(u"Berlin");
  // Built once and used twice: as the properties of the entry alone, then inside the calendar,
  // where a 01, the class name and the GUID precede it. The level is a single byte, the duration
  // 2.5f with the bits 40200000 comes as 00 00 20 40, and priority -3 as a 32-bit value is FD FF
  // FF FF.
  const std::string EntryForm =
      std::string(ModelObjectHead) + Appointment + "01 " + // AllDay
      RefHex(u"CalendarEventCategory", CategoryID) + StringHex(u"Zoo") + Lines2 + StringHex(u"P") +
      StringHex(u"B") + ListHead(MembersID, 1) + "01 " + StringHex(u"Member") + GuidHex(MemberID) +
      ModelObjectHead + "00 " + StringHex(u"Anna") + StringHex(u"") + StringHex(u"") + NilRefHex() +
      GuidHex(TGUID()) + NilRefHex() + DoubleHex(0) + DoubleHex(0) + // the participant, whole
      ListHead(ResourcesID, 1) + RefHex(u"Resource", ResourceID) + RefHex(u"Room", RoomID) +
      RefHex(u"Class", ClassID) + "07 " + Address + "02 " + // Level, Address, Completed
      "00 00 20 40 " +                                      // Duration 2.5
      "01 01 " + DoubleHex(EncodeDate(2024, 2, 1)) + LongHex(static_cast<std::uint32_t>(-3)) +
      "01 " + RefHex(u"TeacherSetChangeKey", AccountID);
  EXPECT_EQ(ToHex(WrittenBinary(*Entry, Storage.get())), ToHex(hex(EntryForm)));

  // The calendar: its lists whole, then the weekend days.
  Calendar->Aufgaben().Clear();
  // Emptying the task list is an edit made after AddFullEntry cleared the stamps, so they are
  // cleared again before the bytes are compared.
  ClearStamps();
  EXPECT_EQ(ToHex(WrittenBinary(*Calendar, Storage.get())),
            ToHex(hex(std::string(ModelObjectHead) + ListHead(EntriesID, 1) + "01 " +
                      StringHex(u"CalendarEvent") + GuidHex(EntryID) + EntryForm +
                      ListHead(TasksID, 0) + "06 07 ")));
}

TEST_F(VELKalenderTest, BothFormsRoundTrip) {
  AddFullEntry();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    auto* Read = dynamic_cast<TVELKalender*>(Copy->Items->GetItem(0));
    ASSERT_NE(Read, nullptr);
    ASSERT_EQ(Read->Eintraege().Count(), 1);
    ASSERT_EQ(Read->Aufgaben().Count(), 1);
    EXPECT_EQ(Read->WochenendeErsterTag(), TVELDay::velSaturday);
    EXPECT_EQ(Read->WochenendeLetzterTag(), TVELDay::velSunday);
    const TVELKalendereintrag* Entry = Read->Eintraege().GetItem(0);
    EXPECT_EQ(Entry->Start(), Monday8);
    EXPECT_EQ(Entry->Ende(), Monday12);
    EXPECT_TRUE(Entry->Ganztaegig());
    // Pointers are compared with the lists of the copy, so a reference that still led to the
    // source storage would fail. The positions are those laid down by AddFullEntry.
    EXPECT_EQ(Entry->Kategorie(), Copy->Items->GetItem(1));
    EXPECT_EQ(Entry->Anzeige(), u"Zoo");
    EXPECT_EQ(LinesOf(Entry->Beschreibung()), (std::vector<UString>{u"Tiere", u"Brote"}));
    EXPECT_EQ(Entry->Pruefung(), u"P");
    EXPECT_EQ(Entry->Block(), u"B");
    ASSERT_EQ(Entry->Teilnehmer().Count(), 1);
    EXPECT_EQ(Entry->Teilnehmer().GetItem(0)->Name(), u"Anna");
    ASSERT_EQ(Entry->Ressourcen().Count(), 1);
    EXPECT_EQ(Entry->Ressourcen().GetItem(0), Copy->Masters->GetItem(2));
    EXPECT_EQ(Entry->Raum(), Copy->Masters->GetItem(0));
    EXPECT_EQ(Entry->Klasse(), Copy->Masters->GetItem(1));
    EXPECT_EQ(Entry->Stufe(), 7);
    EXPECT_EQ(LinesOf(Entry->Adresse()), (std::vector<UString>{u"Zooweg 1", u"Berlin"}));
    EXPECT_EQ(Entry->Erfuellt(), TVELErfuellt::vel50Complete);
    EXPECT_EQ(Entry->Dauer(), 2.5f);
    EXPECT_EQ(Entry->Status(), TVELKalenderEintragStatus::esVorlaeufig);
    EXPECT_EQ(Entry->Visibility(), TVELVisibility::velMembersOnly);
    EXPECT_EQ(Entry->Modified(), EncodeDate(2024, 2, 1));
    EXPECT_EQ(Entry->Prioritaet(), -3);
    EXPECT_TRUE(Entry->Unterrichtsfrei());
    EXPECT_EQ(Entry->Zeitkonto(), Copy->Items->GetItem(2));
    EXPECT_TRUE(Read->Aufgaben().GetItem(0)->Is<TVELAufgabe>());
    EXPECT_EQ(Read->Aufgaben().GetItem(0)->Anzeige(), u"Kopien");
    // ClearStamps works on the fixture members, so the copy takes their place for a while. The
    // original storage waits in Keep and is put back at the end of the pass.
    TTesselDataPtr<TTestModelStorage> Keep = std::move(Storage);
    TVELKalender* KeepCalendar = Calendar;
    Storage = std::move(Copy);
    Calendar = Read;
    Read->Eintraege().GetItem(0)->Teilnehmer().AssignID(MembersID);
    Read->Eintraege().GetItem(0)->Ressourcen().AssignID(ResourcesID);
    Read->Aufgaben().GetItem(0)->Teilnehmer().AssignID(TaskMembersID);
    Read->Aufgaben().GetItem(0)->Ressourcen().AssignID(TaskResourcesID);
    ClearStamps();
    EXPECT_EQ(SavedXML(*Storage), XML);
    if (!FromXML) { // the XML form does not carry the GUIDs of lists
      EXPECT_EQ(SavedBinary(*Storage), Binary);
    }
    // Replacing Storage frees the copy, so Read and Entry are dead from here on, and Calendar has
    // to go back to the original in the same step.
    Storage = std::move(Keep);
    Calendar = KeepCalendar;
  }
}

TEST_F(VELKalenderTest, BeforeRelease140DescriptionAndAddressAreOneText) {
  // The release decides how the text is taken. In 6.0.139 it is one line as it stands, so Tiere,
  // Brote stays whole; from 6.0.140 it is a comma list, so the same text gives Tiere and Brote,
  // and quotes protect a comma, as in "a,b".
  struct TCase {
    const char16_t* Release;
    const char* Body;
    std::vector<UString> Beschreibung, Adresse;
  };
  for (const TCase& Case : {
           TCase{u"6.0.139",
                 "  <Description>Tiere, Brote</Description>\n  <Address>Weg 1</Address>\n",
                 {u"Tiere, Brote"},
                 {u"Weg 1"}},
           TCase{u"6.0.139", "  <Description />\n", {}, {}}, // an empty text adds no line
           TCase{u"6.0.139", "", {}, {}},
           TCase{u"6.0.140",
                 "  <Description>Tiere, Brote</Description>\n  <Address>\"Weg 1\"</Address>\n",
                 {u"Tiere", u"Brote"},
                 {u"Weg 1"}},
           TCase{u"6.0.173", "  <Description>\"a,b\",c</Description>\n", {u"a,b", u"c"}, {}},
       }) {
    SCOPED_TRACE(ToUtf8(Case.Release) + " " + Case.Body);
    // The reader takes the release from the storage, so it is set before each read. Each case also
    // gets a fresh entry, so no lines are left from the case before.
    Storage->Release = Case.Release;
    auto Entry = TVELKalendereintrag::Create(Storage.get());
    ReadPropertiesFromXML(*Entry, Storage.get(), Case.Body);
    EXPECT_EQ(LinesOf(Entry->Beschreibung()), Case.Beschreibung);
    EXPECT_EQ(LinesOf(Entry->Adresse()), Case.Adresse);
  }
  // In the binary form of an old release each is one string in its place.
  Storage->Release = u"6.0.139";
  auto Entry = TVELKalendereintrag::Create(Storage.get());
  Entry->SetUnterrichtsfrei(true);
  auto Current = TVELKalendereintrag::Create(Storage.get());
  Current->SetBeschreibung(*Lines({u"Tiere"}));
  Current->SetAdresse(*Lines({u"Weg 1"}));
  Storage->Release = VELCurrentDataformatRelease;
  // The old binary form is made from the current one: an entry is written in the current release,
  // then each of its two line lists is cut down to a plain string.
  std::string Form = ToHex(WrittenBinary(*Current, Storage.get()));
  Current.reset(); // its lists' IDs are in the form
  const std::string ArrayOfOne = ToHex(hex(LongHex(1) + StringHex(u"Tiere")));
  const std::string AddressOfOne = ToHex(hex(LongHex(1) + StringHex(u"Weg 1")));
  // The replacement drops the count in front of the string. If the pattern were not found, find()
  // would give npos and replace() would throw, so a changed layout cannot pass unnoticed.
  Form.replace(Form.find(ArrayOfOne), ArrayOfOne.size(), ToHex(hex(StringHex(u"Tiere"))));
  Form.replace(Form.find(AddressOfOne), AddressOfOne.size(), ToHex(hex(StringHex(u"Weg 1"))));
  Storage->Release = u"6.0.139";
  ReadPropertiesFromBinary(*Entry, Storage.get(), hex(Form));
  EXPECT_EQ(LinesOf(Entry->Beschreibung()), (std::vector<UString>{u"Tiere"}));
  EXPECT_EQ(LinesOf(Entry->Adresse()), (std::vector<UString>{u"Weg 1"}));
}

TEST_F(VELKalenderTest, FreePeriodReadsTrueWhenMissingAndIsWrittenWhenFalse) {
  // An absent element reads as true, although a new entry starts with false. This is why the
  // writer has to write false and may leave out true; if it skipped the false of a new entry, the
  // entry would come back as true.
  auto Entry = TVELKalendereintrag::Create(Storage.get());
  ReadPropertiesFromXML(*Entry, Storage.get(), "");
  EXPECT_TRUE(Entry->Unterrichtsfrei());
  EXPECT_EQ(Entry->Dauer(), 0);
  auto* Stored = AddEntry(EntryID);
  Stored->SetUnterrichtsfrei(true);
  ClearStamps();
  EXPECT_EQ(SavedXML(*Storage).find("<FreePeriod>"), std::string::npos);
  Stored->SetUnterrichtsfrei(false);
  EXPECT_NE(SavedXML(*Storage).find("<FreePeriod>0</FreePeriod>"), std::string::npos);
}

TEST_F(VELKalenderTest, TheLevelTakesOnlyWhatItsByteHolds) {
  auto* Entry = AddEntry();
  const std::int64_t Before = Changes();
  // The largest value a byte holds is accepted. The file version stays where it is, so unlike the
  // setters in the change table this one records no change.
  Entry->SetStufe(255);
  EXPECT_EQ(Entry->Stufe(), 255);
  EXPECT_EQ(Changes(), Before) << "a plain field";
  // 300 would be saved as its low byte, 44: refused instead.
  for (const std::int32_t Value : {300, 256, -1}) {
    SCOPED_TRACE(Value);
    // 256 and -1 are the nearest values outside the range. A refused call must leave the old level
    // in place.
    EXPECT_THROW(Entry->SetStufe(Value), EArgumentOutOfRangeException);
    EXPECT_EQ(Entry->Stufe(), 255);
  }
  ReadPropertiesFromXML(*Entry, Storage.get(), "  <Level>200</Level>\n");
  EXPECT_EQ(Entry->Stufe(), 200);
}

TEST_F(VELKalenderTest, OrdinalsOutsideTheKnownValuesAreKeptAsTheyCame) {
  // The calendar first: reading it empties its lists.
  ReadPropertiesFromXML(
      *Calendar, Storage.get(),
      "  <WeekendFirstDay>12</WeekendFirstDay>\n  <WeekendLastDay>7</WeekendLastDay>\n");
  auto* Entry = AddEntry(EntryID);
  ReadPropertiesFromXML(
      *Entry, Storage.get(),
      "  <Completed>9</Completed>\n  <State>-3</State>\n  <Visibility>7</Visibility>\n");
  // The enums hold the number as it was read, even where it is not one of the known values. Code
  // that switches on them has to expect others, and -3 shows that the state can be negative.
  EXPECT_EQ(static_cast<int>(Entry->Erfuellt()), 9);
  EXPECT_EQ(static_cast<int>(Entry->Status()), -3);
  EXPECT_EQ(static_cast<int>(Entry->Visibility()), 7);
  // No weekday for an unknown ordinal, which is still written back.
  EXPECT_EQ(Calendar->WochenendeErsterTag(), TVELDay::velNoDay);
  // Two views of one stored number: the weekday getter answers velNoDay for 12, the ordinal getter
  // gives 12. Saving has to go by the ordinal, or an unknown day would be lost.
  EXPECT_EQ(Calendar->WochenendeErsterTagOrdinal(), 12);
  EXPECT_EQ(Calendar->WochenendeLetzterTag(), TVELDay::velSunday);
  ClearStamps();
  const std::string XML = SavedXML(*Storage);
  for (const char* Element :
       {"<Completed>9</Completed>", "<State>-3</State>", "<Visibility>7</Visibility>",
        "<WeekendFirstDay>12</WeekendFirstDay>"}) {
    EXPECT_NE(XML.find(Element), std::string::npos) << Element;
  }
  auto Copy = TTestModelStorage::Create();
  LoadBinary(*Copy, SavedBinary(*Storage));
  const auto* Read = static_cast<TVELKalender*>(Copy->Items->GetItem(0));
  EXPECT_EQ(Read->WochenendeErsterTagOrdinal(), 12);
  EXPECT_EQ(static_cast<int>(Read->Eintraege().GetItem(0)->Status()), -3);
}

TEST_F(VELKalenderTest, AReferenceOfAnotherClassCannotBeRead) {
  // The objects named in the bodies exist in the storage, so the failure comes from their class
  // and not from a missing object. The last body names a key where another kind of key is
  // required.
  Add<TVELRaum>(u"R1", RoomID);
  AddKey<TVELKalendereintragKategorie>(u"K", CategoryID);
  for (const char* Body : {
           "  <Class Class=\"Room\" ID=\"{7A100000-0000-0000-0000-000000000005}\" />\n",
           "  <Category Class=\"Room\" ID=\"{7A100000-0000-0000-0000-000000000005}\" />\n",
           "  <TimeAccount Class=\"CalendarEventCategory\" "
           "ID=\"{7A100000-0000-0000-0000-000000000004}\" />\n",
       }) {
    SCOPED_TRACE(Body);
    auto Entry = TVELKalendereintrag::Create(Storage.get());
    EXPECT_THROW(ReadPropertiesFromXML(*Entry, Storage.get(), Body), ETesselDataObjectReaderError);
  }
}

// --- Order, texts -------------------------------------------------------------------------------

TEST_F(VELKalenderTest, EntriesOrderByStartThenByTheirDescriptionOrdinally) {
  struct TCase {
    const char* Name;
    TDateTime Start1;
    std::initializer_list<const char16_t*> Text1;
    TDateTime Start2;
    std::initializer_list<const char16_t*> Text2;
    std::int32_t Expected;
  };
  for (const TCase& Case : {
           // The results follow from character codes: B is 0x42 and a is 0x61, so B comes first.
           // Joined lines have a line break, at most 0x0D, where the other text has a blank, 0x20,
           // so they sort first. Starts 0.4 milliseconds apart count as equal, and then b after a
           // decides.
           TCase{"earlier start", Monday8, {u"z"}, Monday12, {u"a"}, -1},
           TCase{"upper case B before lower case a", Monday8, {u"B"}, Monday8, {u"a"}, -1},
           TCase{"same text", Monday8, {u"a", u"b"}, Monday8, {u"a", u"b"}, 0},
           TCase{"lines joined by line breaks", Monday8, {u"a", u"b"}, Monday8, {u"a b"}, -1},
           TCase{"no lines first", Monday8, {}, Monday8, {u"a"}, -1},
           TCase{"within a millisecond", Monday8, {u"b"}, Monday8 + 0.4 / 86400000.0, {u"a"}, 1},
       }) {
    SCOPED_TRACE(Case.Name);
    auto* First = AddEntry();
    auto* Second = AddEntry();
    First->SetStart(Case.Start1);
    First->SetBeschreibung(*Lines(Case.Text1));
    Second->SetStart(Case.Start2);
    Second->SetBeschreibung(*Lines(Case.Text2));
    // Starts at 99, a value that no case expects, so a handler that left Result alone would fail
    // the check. The second call with swapped arguments must give the opposite sign.
    std::int32_t Result = 99;
    TVELKalenderEintragList::CompareItems(nullptr, First, Second, Result);
    EXPECT_EQ(Result, Case.Expected);
    TVELKalenderEintragList::CompareItems(nullptr, Second, First, Result);
    EXPECT_EQ(Result, -Case.Expected);
  }
  std::int32_t Result = 0;
  EXPECT_THROW(TVELKalenderEintragList::CompareItems(nullptr, AddEntry(), Calendar, Result),
               EInvalidCast);
}

TEST_F(VELKalenderTest, OrtIsTheFirstAddressLine) {
  auto* Entry = AddEntry();
  // Without address lines the place is empty and nothing fails; with lines only the first counts,
  // whatever follows.
  EXPECT_EQ(Entry->Ort(), u"");
  Entry->SetAdresse(*Lines({u"Zooweg 1", u"Berlin"}));
  EXPECT_EQ(Entry->Ort(), u"Zooweg 1");
  Entry->SetAdresse(*Lines({u"Zooweg 1"}));
  EXPECT_EQ(Entry->Ort(), u"Zooweg 1");
}

TEST_F(VELKalenderTest, DisplayNames) {
  struct TCase {
    bool Task;
    const char16_t* Anzeige;
    std::initializer_list<const char16_t*> Adresse;
    const char* Expected;
  };
  for (const TCase& Case : {
           // Display text and first address line are joined by a comma when both are there, and an
           // empty one brings no comma. With neither, the prefix stays with its trailing blank. In
           // these cases a task differs from an entry only in the prefix.
           TCase{false, u"Zoo", {u"Zooweg 1", u"Berlin"}, "Kalendereintrag: Zoo, Zooweg 1"},
           TCase{false, u"Zoo", {}, "Kalendereintrag: Zoo"},
           TCase{false, u"", {u"Zooweg 1"}, "Kalendereintrag: Zooweg 1"},
           TCase{true, u"", {}, "Aufgabe: "},
           TCase{true, u"Kopien", {u"B\u00FCro"}, "Aufgabe: Kopien, B\u00FCro"},
       }) {
    SCOPED_TRACE(Case.Expected);
    TVELKalendereintrag* Entry = Case.Task ? AddEntry<TVELAufgabe>() : AddEntry();
    Entry->SetAnzeige(Case.Anzeige);
    Entry->SetAdresse(*Lines(Case.Adresse));
    EXPECT_EQ(ToUtf8(Entry->DisplayName()), Case.Expected);
  }
  EXPECT_EQ(ToUtf8(Calendar->DisplayName()), "Kalender: Hauptkalender");
  EXPECT_EQ(ToUtf8(Calendar->Eintraege().ListDisplayName()), "Liste der Kalendereintr\u00E4ge");
  EXPECT_EQ(ToUtf8(Calendar->Aufgaben().ListDisplayName()), "Aufgabenliste");
}

// --- Setters, Assign ----------------------------------------------------------------------------

TEST_F(VELKalenderTest, SettersRecordAChangeOnlyWhenTheValueDiffers) {
  auto* Entry = AddEntry();
  auto* Category = AddKey<TVELKalendereintragKategorie>(u"K");
  auto* Account = AddKey<TVELLehrerSollAenderungsSchluessel>(u"Z");
  auto* Room = Add<TVELRaum>(u"R");
  auto* Class = Add<TVELKlasse>(u"5a");
  struct TCase {
    const char* Name;
    std::function<void()> Same, Different;
  };
  // Same sets the value held at that moment, Different a new one. The cases share one entry and
  // run in order: "Anzeige case" relies on the text left by the case before it, so rows cannot be
  // moved freely.
  const std::vector<TCase> Cases = {
      {"Ganztaegig", [&] { Entry->SetGanztaegig(false); },
       [&] {
         Entry->SetGanztaegig(true);
       }},
      {"Kategorie", [&] { Entry->SetKategorie(nullptr); },
       [&] {
         Entry->SetKategorie(Category);
       }},
      {"Anzeige", [&] { Entry->SetAnzeige(u""); },
       [&] {
         Entry->SetAnzeige(u"a");
       }},
      {"Anzeige case", [&] { Entry->SetAnzeige(u"a"); },
       [&] {
         // Differs from the present text in case alone and still counts, so the setter compares
         // with regard to case.
         Entry->SetAnzeige(u"A");
       }},
      {"Pruefung", [&] { Entry->SetPruefung(u""); },
       [&] {
         Entry->SetPruefung(u"p");
       }},
      {"Block", [&] { Entry->SetBlock(u""); },
       [&] {
         Entry->SetBlock(u"b");
       }},
      {"Raum", [&] { Entry->SetRaum(nullptr); },
       [&] {
         Entry->SetRaum(Room);
       }},
      {"Klasse", [&] { Entry->SetKlasse(nullptr); },
       [&] {
         Entry->SetKlasse(Class);
       }},
      {"Erfuellt", [&] { Entry->SetErfuellt(TVELErfuellt::velNotStarted); },
       [&] {
         Entry->SetErfuellt(TVELErfuellt::velCancelled);
       }},
      {"Dauer", [&] { Entry->SetDauer(0); },
       [&] {
         Entry->SetDauer(1.5f);
       }},
      {"Status", [&] { Entry->SetStatus(TVELKalenderEintragStatus::esBestaetigt); },
       [&] {
         Entry->SetStatus(TVELKalenderEintragStatus::esAbgebrochen);
       }},
      {"Visibility", [&] { Entry->SetVisibility(TVELVisibility::velPublic); },
       [&] {
         Entry->SetVisibility(TVELVisibility::velMembersOnly);
       }},
      {"Modified", [&] { Entry->SetModified(0); },
       [&] {
         Entry->SetModified(Monday8);
       }},
      {"Prioritaet", [&] { Entry->SetPrioritaet(0); },
       [&] {
         Entry->SetPrioritaet(5);
       }},
      {"Unterrichtsfrei", [&] { Entry->SetUnterrichtsfrei(false); },
       [&] {
         Entry->SetUnterrichtsfrei(true);
       }},
      {"Zeitkonto", [&] { Entry->SetZeitkonto(nullptr); },
       [&] {
         Entry->SetZeitkonto(Account);
       }},
      // The own lines given back change nothing; other lines always count.
      {"Beschreibung", [&] { Entry->SetBeschreibung(Entry->Beschreibung()); },
       [&] {
         Entry->SetBeschreibung(*Lines({u"x"}));
       }},
      {"Adresse", [&] { Entry->SetAdresse(Entry->Adresse()); },
       [&] {
         Entry->SetAdresse(*Lines({u"y"}));
       }},
      {"WochenendeErsterTag", [&] { Calendar->SetWochenendeErsterTag(TVELDay::velNoDay); },
       [&] {
         Calendar->SetWochenendeErsterTag(TVELDay::velFriday);
       }},
      {"WochenendeLetzterTag", [&] { Calendar->SetWochenendeLetzterTag(TVELDay::velNoDay); },
       [&] {
         Calendar->SetWochenendeLetzterTag(TVELDay::velSunday);
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::int64_t Before = Changes();
    // Each setter has to make exactly one step: recording an equal value, or counting one edit
    // twice, would fail here under the name of its case.
    Case.Same();
    EXPECT_EQ(Changes(), Before);
    Case.Different();
    EXPECT_EQ(Changes(), Before + 1);
  }
  EXPECT_EQ(LinesOf(Entry->Beschreibung()), (std::vector<UString>{u"x"}));
}

TEST_F(VELKalenderTest, AssignCopiesAnEntryButNotItsModificationTime) {
  TVELKalendereintrag* Source = AddFullEntry();
  // The target is a task and the source an entry, so Assign works across the two kinds. The
  // target's modification time is set beforehand to a value unlike the source's 1 February, so the
  // check on Modified can tell the two apart.
  auto* Target = AddEntry<TVELAufgabe>();
  Target->SetModified(Monday12);
  Target->Assign(Source);
  EXPECT_EQ(Target->Start(), Monday8);
  EXPECT_EQ(Target->Ende(), Monday12);
  EXPECT_TRUE(Target->Ganztaegig());
  EXPECT_EQ(Target->Kategorie(), Source->Kategorie());
  EXPECT_EQ(Target->Anzeige(), u"Zoo");
  EXPECT_EQ(LinesOf(Target->Beschreibung()), (std::vector<UString>{u"Tiere", u"Brote"}));
  ASSERT_EQ(Target->Teilnehmer().Count(), 1);
  // The participants list owns its items and therefore gets copies; the resources list refers to
  // masters and therefore gets the same pointers.
  EXPECT_NE(Target->Teilnehmer().GetItem(0), Source->Teilnehmer().GetItem(0)) << "a copy";
  EXPECT_EQ(Target->Teilnehmer().GetItem(0)->Name(), u"Anna");
  ASSERT_EQ(Target->Ressourcen().Count(), 1);
  EXPECT_EQ(Target->Ressourcen().GetItem(0), Source->Ressourcen().GetItem(0))
      << "the same resource";
  EXPECT_EQ(Target->Raum(), Source->Raum());
  EXPECT_EQ(Target->Klasse(), Source->Klasse());
  EXPECT_EQ(Target->Stufe(), 7);
  EXPECT_EQ(LinesOf(Target->Adresse()), (std::vector<UString>{u"Zooweg 1", u"Berlin"}));
  EXPECT_EQ(Target->Erfuellt(), TVELErfuellt::vel50Complete);
  EXPECT_EQ(Target->Dauer(), 2.5f);
  EXPECT_EQ(Target->Status(), TVELKalenderEintragStatus::esVorlaeufig);
  EXPECT_EQ(Target->Visibility(), TVELVisibility::velMembersOnly);
  EXPECT_EQ(Target->Prioritaet(), -3);
  EXPECT_TRUE(Target->Unterrichtsfrei());
  EXPECT_EQ(Target->Zeitkonto(), Source->Zeitkonto());
  EXPECT_EQ(Target->Pruefung(), u"P");
  EXPECT_EQ(Target->Block(), u"B");
  EXPECT_EQ(Target->Modified(), Monday12);
  // Another class is ignored.
  Target->Assign(Calendar);
  EXPECT_EQ(Target->Anzeige(), u"Zoo");
}

TEST_F(VELKalenderTest, TheCalendarClearsAndAssignsBothLists) {
  AddFullEntry();
  auto Other = TVELKalender::Create(Storage.get());
  Other->Assign(Calendar);
  ASSERT_EQ(Other->Eintraege().Count(), 1);
  ASSERT_EQ(Other->Aufgaben().Count(), 1);
  // Both lists own their items, so the second calendar needs entries of its own; sharing a pointer
  // would free it twice. A copied task also has to stay a task and not become a plain entry.
  EXPECT_NE(Other->Eintraege().GetItem(0), Calendar->Eintraege().GetItem(0));
  EXPECT_EQ(Other->Eintraege().GetItem(0)->Anzeige(), u"Zoo");
  EXPECT_TRUE(Other->Aufgaben().GetItem(0)->Is<TVELAufgabe>());
  EXPECT_EQ(Other->WochenendeErsterTag(), TVELDay::velSaturday);
  EXPECT_EQ(Other->WochenendeLetzterTag(), TVELDay::velSunday);
  Calendar->Clear();
  EXPECT_TRUE(Calendar->Eintraege().IsEmpty());
  EXPECT_TRUE(Calendar->Aufgaben().IsEmpty());
  EXPECT_EQ(Calendar->WochenendeErsterTag(), TVELDay::velSaturday) << "only the lists";
}

// --- Releases of keys and master objects --------------------------------------------------------

TEST_F(VELKalenderTest, ReleasingAKeyClearsItOnEntriesAndTasks) {
  auto* Category = AddKey<TVELKalendereintragKategorie>(u"K");
  auto* OtherCategory = AddKey<TVELKalendereintragKategorie>(u"L");
  auto* Account = AddKey<TVELLehrerSollAenderungsSchluessel>(u"Z");
  auto* Role = AddKey<TVELRolle>(u"R");
  // Tasks and entries are mixed, and the third object gets another category afterwards. A release
  // may clear only exact matches, so OtherCategory has to survive the release of Category.
  std::vector<TVELKalendereintrag*> Entries = {AddEntry(), AddEntry<TVELAufgabe>(), AddEntry()};
  for (TVELKalendereintrag* Entry : Entries) {
    Entry->SetKategorie(Category);
    Entry->SetZeitkonto(Account);
    auto Member = TVELTeilnehmer::Create(Storage.get());
    Member->SetRolle(Role);
    Entry->Teilnehmer().Add(Member.release());
  }
  Entries[2]->SetKategorie(OtherCategory);
  // The log is switched on after the setup, so it holds only what the three releases cause.
  Storage->ChangeLog().Activate();
  Calendar->ReleaseKategorie(Category);
  Calendar->ReleaseZeitkonto(Account);
  Calendar->ReleaseRolle(Role);
  // Through the setters: journaled modifications (of the objects and their owners).
  ASSERT_FALSE(Storage->ChangeLog().IsEmpty());
  // Each operation must be a modification: clearing a reference may neither add nor remove
  // objects, so a participant stays in its list when its role goes.
  for (std::int32_t I = 0; I < Storage->ChangeLog().OperationCount(); ++I) {
    EXPECT_EQ(Storage->ChangeLog().GetOperation(I)->Kind(),
              TTesselDataOperationKind::okModification);
  }
  for (TVELKalendereintrag* Entry : Entries) {
    EXPECT_EQ(Entry->Zeitkonto(), nullptr);
    EXPECT_EQ(Entry->Teilnehmer().GetItem(0)->Rolle(), nullptr);
  }
  EXPECT_EQ(Entries[0]->Kategorie(), nullptr);
  EXPECT_EQ(Entries[1]->Kategorie(), nullptr) << "tasks too";
  EXPECT_EQ(Entries[2]->Kategorie(), OtherCategory);
  // Nil releases nothing.
  Calendar->ReleaseKategorie(nullptr);
  EXPECT_EQ(Entries[2]->Kategorie(), OtherCategory);
}

TEST_F(VELKalenderTest, ReleasingAMasterObjectTakesItOutOfEntriesAndTasks) {
  auto* Room = Add<TVELRaum>(u"R");
  auto* Class = Add<TVELKlasse>(u"5a");
  auto* Resource = Add<TVELRessource>(u"B");
  auto* OtherResource = Add<TVELRessource>(u"C");
  auto AddMember = [&](TVELKalendereintrag* AnEntry, UStringView AName, TVELDataObject* AnObject) {
    auto Member = TVELTeilnehmer::Create(Storage.get());
    Member->SetName(AName);
    Member->SetDataObject(AnObject);
    AnEntry->Teilnehmer().Add(Member.release());
  };
  auto* Entry = AddEntry();
  auto* Task = AddEntry<TVELAufgabe>();
  for (TVELKalendereintrag* Each : {Entry, static_cast<TVELKalendereintrag*>(Task)}) {
    Each->SetRaum(Room);
    Each->SetKlasse(Class);
    Each->Ressourcen().Add(Resource);
    Each->Ressourcen().Add(OtherResource);
    // The two participants to be removed surround the one that stays. A removal shifts the
    // positions behind it, and r2 must still be found after r1 is gone.
    AddMember(Each, u"r1", Resource);
    AddMember(Each, u"o", OtherResource);
    AddMember(Each, u"r2", Resource);
  }
  Calendar->ReleaseStammobjekt(Resource);
  for (TVELKalendereintrag* Each : {Entry, static_cast<TVELKalendereintrag*>(Task)}) {
    // The released resource leaves both the resource list and the participants that stand for it,
    // while the room is untouched.
    ASSERT_EQ(Each->Ressourcen().Count(), 1);
    EXPECT_EQ(Each->Ressourcen().GetItem(0), OtherResource);
    ASSERT_EQ(Each->Teilnehmer().Count(), 1);
    EXPECT_EQ(Each->Teilnehmer().GetItem(0)->Name(), u"o");
    EXPECT_EQ(Each->Raum(), Room);
  }
  // Room and class are single references and are set to null. The entry and its task stay, and so
  // does the remaining resource.
  Calendar->ReleaseStammobjekt(Room);
  Calendar->ReleaseStammobjekt(Class);
  for (TVELKalendereintrag* Each : {Entry, static_cast<TVELKalendereintrag*>(Task)}) {
    EXPECT_EQ(Each->Raum(), nullptr);
    EXPECT_EQ(Each->Klasse(), nullptr);
    EXPECT_EQ(Each->Ressourcen().Count(), 1);
  }
}

TEST(VELKalendereintragInAPlan, FreeingAnEntryLeavesTheAbsencesThatNameItWithoutAppointment) {
  // There is no fixture here, so the test registers the model classes itself before it creates a
  // plan.
  RegisterModelTestClasses();
  auto Plan = TVELPlan::Create();
  std::vector<TVELFehlzeit*> Absences;
  for (int I = 0; I < 3; ++I) {
    auto Absence = TVELLehrerfehlzeit::Create(Plan.get());
    Absences.push_back(Absence.get());
    // The plan takes over the absences, while the entries stay with smart pointers so that one can
    // be freed by hand. Absences 0 and 2 name the entry to be freed, absence 1 names another.
    Plan->Fehlzeiten().Add(Absence.release());
  }
  auto Entry = TVELKalendereintrag::Create(Plan.get());
  auto Other = TVELKalendereintrag::Create(Plan.get());
  Absences[0]->SetTermin(Entry.get());
  Absences[1]->SetTermin(Other.get());
  Absences[2]->SetTermin(Entry.get());
  // Activated after the setup and before the release, so the log shows just the effects of freeing
  // the entry.
  Plan->ChangeLog().Activate();
  Entry.reset();
  EXPECT_EQ(Absences[0]->Termin(), nullptr);
  EXPECT_EQ(Absences[1]->Termin(), Other.get());
  EXPECT_EQ(Absences[2]->Termin(), nullptr);
  // Through the setter: journaled, from the last absence of the plan's
  // (sorted) list to the first.
  std::vector<TGUID> Modified;
  for (std::int32_t I = 0; I < Plan->ChangeLog().OperationCount(); ++I) {
    if (const auto* Modification =
            dynamic_cast<const TTesselDataModification*>(Plan->ChangeLog().GetOperation(I))) {
      Modified.push_back(Modification->ObjectID());
    }
  }
  // Gives the position of the first modification of an absence, or the size of the vector when
  // there is none. The two asserts below rule that case out before positions are compared.
  const auto Journaled = [&](const TVELFehlzeit* AnAbsence) {
    return std::find(Modified.begin(), Modified.end(), AnAbsence->ID()) - Modified.begin();
  };
  ASSERT_LT(Journaled(Absences[0]), static_cast<std::ptrdiff_t>(Modified.size()));
  ASSERT_LT(Journaled(Absences[2]), static_cast<std::ptrdiff_t>(Modified.size()));
  // The place of the absences in the sorted list is looked up and not assumed. The one further
  // back must be journaled first: if absence 0 stands at 2 and absence 2 at 0, absence 0 comes
  // earlier in the log.
  const bool FirstIsLater =
      Plan->Fehlzeiten().IndexOf(Absences[0]) > Plan->Fehlzeiten().IndexOf(Absences[2]);
  EXPECT_EQ(Journaled(Absences[0]) < Journaled(Absences[2]), FirstIsLater);
  // Outside a plan nothing is looked for.
  auto Loose = TVELKalendereintrag::Create();
  EXPECT_NO_THROW(Loose.reset());
}

// --- Lists, registration ------------------------------------------------------------------------

TEST_F(VELKalenderTest, TheListsTakeOnlyTheirClasses) {
  // These two lists only borrow their objects, which the calendar's own lists and the storage
  // already own.
  auto Entries = TVELKalenderEintragList::Create(Storage.get(), false);
  auto Tasks = TVELAufgabenListe::Create(Storage.get(), false);
  auto* Entry = AddEntry();
  auto* Task = AddEntry<TVELAufgabe>();
  Entries->Add(Entry);
  Entries->Add(Task);
  Entries->Add(Calendar);
  // Add accepts each of these objects, and the class is checked on reading. The entry list gives
  // out a task, but the task list refuses a plain entry, because the relation runs one way only.
  EXPECT_EQ(Entries->GetItem(0), Entry);
  EXPECT_EQ(Entries->GetItem(1), Task) << "a task is an entry";
  EXPECT_THROW(Entries->GetItem(2), EInvalidCast);
  Tasks->Add(Task);
  Tasks->Add(Entry);
  EXPECT_EQ(Tasks->GetItem(0), Task);
  EXPECT_THROW(Tasks->GetItem(1), EInvalidCast);
  EXPECT_EQ(&Entries->ItemDataClass(), &TVELKalendereintrag::StaticDataClass());
  EXPECT_EQ(&Tasks->ItemDataClass(), &TVELAufgabe::StaticDataClass());
}

TEST_F(VELKalenderTest, TheClassesAreRegisteredUnderTheirPublicNames) {
  // Stored forms name classes by these texts, so a changed registration would keep existing
  // calendars from being read.
  EXPECT_EQ(DataClassRegistry().GetClass(u"Calendar"), &TVELKalender::StaticDataClass());
  EXPECT_EQ(DataClassRegistry().GetClass(u"CalendarEvent"),
            &TVELKalendereintrag::StaticDataClass());
  EXPECT_EQ(DataClassRegistry().GetClass(u"Task"), &TVELAufgabe::StaticDataClass());
}

} // namespace
} // namespace velora::modeltest
