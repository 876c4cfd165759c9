/*
 * Checks how a lessons table and its entries are stored, read back, edited and copied. A test
 * builds its objects through the fixture's helpers, which hand them to the lists of one test
 * storage under fixed IDs, then writes that storage or a single object as XML or binary and
 * compares the result with text or bytes spelled out here. Stamps have to be cleared after the
 * last edit and before writing, or times and versions would get into the comparison. The storage
 * also supplies the two values the other tests lean on: its release decides which old elements are
 * read, and its file version serves as a counter of recorded changes.
 */
#include "ModelTestSupport.h"

#include "model/VELFach.h"
#include "model/VELPeriode.h"
#include "model/VELSchluessel.h"
#include "model/VELStundentafel.h"
#include "model/VELTeam.h"

#include <functional>

namespace velora::modeltest {
namespace {

// Puts N as two upper-case hex digits at the end of a fixed GUID, so Id(0x10) ends in 0010 and
// Id(0xA1) in 00A1. N must stay within 0xFF, since a third digit would make the text too long for
// a GUID.
TGUID Id(int N) {
  return StringToGUID(Format(u"{7D000000-0000-0000-0000-0000000000%.2X}", {N}));
}

// The expected XML and bytes below spell these IDs out literally, so a changed number here has to
// be changed there as well.
const TGUID TableID = Id(0x01);
const TGUID EntryID = Id(0x02);
const TGUID FachID = Id(0x10);
const TGUID FachstatusID = Id(0x11);
const TGUID LehrbereichID = Id(0x12);
const TGUID UnterrichtsartID = Id(0x13);
const TGUID UnterrichtsformID = Id(0x14);
const TGUID KategorieID = Id(0x15);
const TGUID BildungsgangID = Id(0x16);
const TGUID ProfilID = Id(0x17);
const TGUID TeamID = Id(0x18);
const TGUID PeriodeID = Id(0x19);
// The ID of the entries list itself, not of an entry. It shows up only in the binary form, where
// it is the A1 that ends the GUID of the list.
const TGUID EntriesID = Id(0xA1);

// Each test gets a fixture of its own and so starts with a new storage; nothing carries over from
// one test to the next. The pointers the helpers return do not own anything and are good only
// while the object stays in its list.
class VELStundentafelTest : public ModelTest {
protected:
  VELStundentafelTest() { Storage = TTestModelStorage::Create(); }

  // Works for any class that can be created from a storage and an ID and has SetKuerzel. The plain
  // pointer is taken before release(), because afterwards the smart pointer no longer holds the
  // object.
  template <class T> T* AddItem(UStringView ACode, const TGUID& AnID) {
    TTesselDataPtr<T> Object = T::Create(Storage.get(), AnID);
    Object->SetKuerzel(ACode);
    T* Result = Object.get();
    Storage->Items->Add(Object.release());
    return Result;
  }

  // Tables go to Masters, while the objects they refer to go to Items. The entries list gets a
  // fixed ID so that the binary form can be predicted; a second table needs its own AnID but
  // receives the same list ID.
  TVELStundentafel* AddTable(UStringView ACode, const TGUID& AnID = TableID) {
    auto Table = TVELStundentafel::Create(Storage.get(), AnID);
    Table->SetKuerzel(ACode);
    Table->Eintraege().AssignID(EntriesID);
    TVELStundentafel* Result = Table.get();
    Storage->Masters->Add(Table.release());
    return Result;
  }

  // The default ID suits one entry per table, which is all the tests here add. A further entry
  // should be given an ID of its own.
  TVELStundentafelEintrag* AddEntry(TVELStundentafel& ATable, const TGUID& AnID = EntryID) {
    auto Entry = TVELStundentafelEintrag::Create(Storage.get(), AnID);
    TVELStundentafelEintrag* Result = Entry.get();
    ATable.Eintraege().Add(Entry.release());
    return Result;
  }

  // Call this after the last setter and just before writing. It goes down level by level, because
  // entries sit inside a table and are reached only through that table's list.
  void ClearStamps() {
    Storage->ClearStamps();
    for (TTesselDataObject* Item : *Storage->Items) {
      TTestModelStorage::ClearStamps(*Item);
    }
    for (TTesselDataObject* Master : *Storage->Masters) {
      if (auto* Table = dynamic_cast<TVELStundentafel*>(Master)) {
        // The list has stamps of its own besides those of its entries: the binary form writes 32
        // bytes of them after the list's GUID. Clearing only the entries would leave those bytes
        // unpredictable.
        TTestModelStorage::ClearStamps(Table->Eintraege());
        for (TTesselDataObject* Entry : Table->Eintraege()) {
          TTestModelStorage::ClearStamps(*Entry);
        }
      }
    }
  }

  // One object for each reference the tests set: the first six belong to an entry, the last four
  // to a table. The storage's Items list holds the objects, these are plain pointers.
  struct TNamed {
    TVELFach* Fach;
    TVELFachstatus* Fachstatus;
    TVELLehrbereich* Lehrbereich;
    TVELUnterrichtsart* Unterrichtsart;
    TVELUnterrichtsform* Unterrichtsform;
    TVELVeranstaltungskategorie* Kategorie;
    TVELBildungsgang* Bildungsgang;
    TVELProfil* Profil;
    TVELTeam* Team;
    TVELPeriode* Periode;
  };

  // A stored reference carries just a class and an ID. The objects therefore have to be in the
  // same storage, so that a loaded copy finds its own counterparts for them.
  TNamed AddNamed() {
    TNamed N{};
    N.Fach = AddItem<TVELFach>(u"M", FachID);
    N.Fachstatus = AddItem<TVELFachstatus>(u"FS", FachstatusID);
    N.Lehrbereich = AddItem<TVELLehrbereich>(u"LB", LehrbereichID);
    N.Unterrichtsart = AddItem<TVELUnterrichtsart>(u"UA", UnterrichtsartID);
    N.Unterrichtsform = AddItem<TVELUnterrichtsform>(u"UF", UnterrichtsformID);
    N.Kategorie = AddItem<TVELVeranstaltungskategorie>(u"VK", KategorieID);
    N.Bildungsgang = AddItem<TVELBildungsgang>(u"BG", BildungsgangID);
    N.Profil = AddItem<TVELProfil>(u"PR", ProfilID);
    N.Team = AddItem<TVELTeam>(u"T", TeamID);
    N.Periode = AddItem<TVELPeriode>(u"P", PeriodeID);
    return N;
  }

  // Every value of an entry off its default.
  static void Fill(TVELStundentafelEintrag& E, const TNamed& N) {
    E.SetBemerkung(u"B");
    E.SetFach(N.Fach);
    E.SetFachstatus(N.Fachstatus);
    E.SetGruppe(u"G");
    E.SetKursanzahl(2);
    E.SetLehrbereich(N.Lehrbereich);
    // The fractions used here, such as 5.5, 0.25 and -0.5, are exact in binary floating point.
    // That is why the tests can compare them with EXPECT_EQ and expect short decimals in the XML.
    // Minimum and maximum differ, so swapped fields would be noticed.
    E.SetMaxSollStdAnzahl(5.5f);
    E.SetMinSollStdAnzahl(1.5f);
    E.SetDoppelstundenMin(1);
    E.SetDoppelstundenMax(3);
    // A new entry has true here, so false is the value that makes the element appear in the XML.
    E.SetReoccur(false);
    E.SetSollDifferenz(-0.5f);
    E.SetSollStdAnzahl(4.0f);
    E.SetStufenSoll(0.25f);
    E.SetStufe1Soll(1.0f);
    E.SetStufe2Soll(2.0f);
    E.SetStufe3Soll(3.0f);
    E.SetStufe4Soll(4.5f);
    E.SetTermine(u"Mo 1");
    E.SetUnterrichtsart(N.Unterrichtsart);
    E.SetUnterrichtsform(N.Unterrichtsform);
    E.SetVeranstaltungskategorie(N.Kategorie);
    E.SetWertfaktor(0.5f);
  }

  // The file version goes up by one for each recorded change. Tests compare it with a value taken
  // shortly before and do not rely on its absolute size.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  // Objects that a test creates locally are given a pointer to this storage. They are gone at the
  // end of the test body, the storage only when the fixture is destroyed, so the pointer stays
  // valid for them.
  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- Stored form ------------------------------------------------------------------------------

TEST_F(VELStundentafelTest, GoldenXMLOfANewTableAndEntry) {
  AddEntry(*AddTable(u"ST"));
  // With the stamps cleared, the XML has no version, time or user elements at all, which is what
  // the expected text relies on.
  ClearStamps();
  // The entry writes only "CID"; the table writes "LessonUnit" even for
  // hours and leaves out "ClassLevel" -1.
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Masters>
    <Items>
      <Item Class="LessonsTable" ID="{7D000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>ST</Code>
        <Entries>
          <Items>
            <Item Class="LessonsTableEntry" ID="{7D000000-0000-0000-0000-000000000002}">
              <CID />
            </Item>
          </Items>
        </Entries>
        <LessonUnit>0</LessonUnit>
      </Item>
    </Items>
  </Masters>
)"));
  // It reads back with its defaults.
  auto Copy = TTestModelStorage::Create();
  LoadXML(*Copy, SavedXML(*Storage));
  const auto* Table = static_cast<const TVELStundentafel*>(Copy->Masters->GetItem(0));
  // The text has no "ClassLevel", so the -1 must come from the default used in reading. The same
  // goes for the entry below: its only element is "CID", yet Reoccur has to be true and the factor
  // 1, not false and 0.
  EXPECT_EQ(Table->Klassenstufe(), -1);
  EXPECT_EQ(Table->Unterrichtseinheit(), TVELUnterrichtseinheit::ueStunden);
  ASSERT_EQ(Table->Eintraege().Count(), 1);
  const TVELStundentafelEintrag* Entry = Table->Eintraege().GetItem(0);
  EXPECT_TRUE(Entry->Reoccur());
  EXPECT_EQ(Entry->Wertfaktor(), 1.0f);
  EXPECT_EQ(Entry->Gruppe(), u"");
}

// Sets every reference and value so that each element appears once with its tag and place. The
// order of the setter calls does not matter, as the form has its own order: the team is set before
// the level and unit but written after the period and profile.
TEST_F(VELStundentafelTest, GoldenXMLOfAFullTable) {
  const TNamed N = AddNamed();
  TVELStundentafel* Table = AddTable(u"ST");
  Table->SetBezeichnung(u"Stundentafel 5");
  Table->SetBildungsgang(N.Bildungsgang);
  Table->SetPeriode(N.Periode);
  Table->SetProfil(N.Profil);
  // The team is written under the tag "Group" as a reference with class and ID. An entry also has
  // a "Group", but that one is the plain text set by SetGruppe.
  Table->SetTeam(N.Team);
  Table->SetUnterrichtseinheit(TVELUnterrichtseinheit::ueMinuten);
  Table->SetKlassenstufe(5);
  Fill(*AddEntry(*Table), N);
  ClearStamps();
  const std::string XML = SavedXML(*Storage);
  // Searches for the part instead of comparing the whole document, because the ten named objects
  // are written too and are of no interest here. Order and indentation still have to match
  // exactly. On a failure the full XML is printed.
  EXPECT_NE(XML.find(R"(  <Masters>
    <Items>
      <Item Class="LessonsTable" ID="{7D000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>ST</Code>
        <Name>Stundentafel 5</Name>
        <ProfessionalTrainingCourse Class="ProfessionalTrainingCourse" ID="{7D000000-0000-0000-0000-000000000016}" />
        <Entries>
          <Items>
            <Item Class="LessonsTableEntry" ID="{7D000000-0000-0000-0000-000000000002}">
              <CID />
              <Comments>B</Comments>
              <Subject Class="Subject" ID="{7D000000-0000-0000-0000-000000000010}" />
              <SubjectStatus Class="SubjectStatus" ID="{7D000000-0000-0000-0000-000000000011}" />
              <Group>G</Group>
              <CourseCount>2</CourseCount>
              <TeachingArea Class="TeachingArea" ID="{7D000000-0000-0000-0000-000000000012}" />
              <MaxSetLessonsCount>5.5</MaxSetLessonsCount>
              <MinSetHoursCount>1.5</MinSetHoursCount>
              <DoubleBlocksMin>1</DoubleBlocksMin>
              <DoubleBlocksMax>3</DoubleBlocksMax>
              <Reoccur>0</Reoccur>
              <SetDifference>-0.5</SetDifference>
              <SetLessonsCount>4</SetLessonsCount>
              <LevelSet>0.25</LevelSet>
              <Level1Set>1</Level1Set>
              <Level2Set>2</Level2Set>
              <Level3Set>3</Level3Set>
              <Level4Set>4.5</Level4Set>
              <Times>Mo 1</Times>
              <LessonType Class="LessonType" ID="{7D000000-0000-0000-0000-000000000013}" />
              <LessonForm Class="LessonForm" ID="{7D000000-0000-0000-0000-000000000014}" />
              <EventCategory Class="EventCategory" ID="{7D000000-0000-0000-0000-000000000015}" />
              <ValueFactor>0.5</ValueFactor>
            </Item>
          </Items>
        </Entries>
        <Period Class="Period" ID="{7D000000-0000-0000-0000-000000000019}" />
        <Profile Class="Profile" ID="{7D000000-0000-0000-0000-000000000017}" />
        <Group Class="Group" ID="{7D000000-0000-0000-0000-000000000018}" />
        <LessonUnit>3</LessonUnit>
        <ClassLevel>5</ClassLevel>
      </Item>
    </Items>
  </Masters>
)"),
            std::string::npos)
      << XML;
}

TEST_F(VELStundentafelTest, BothFormsRoundTrip) {
  const TNamed N = AddNamed();
  TVELStundentafel* Table = AddTable(u"ST");
  Table->SetBildungsgang(N.Bildungsgang);
  Table->SetPeriode(N.Periode);
  Table->SetProfil(N.Profil);
  Table->SetTeam(N.Team);
  Table->SetUnterrichtseinheit(TVELUnterrichtseinheit::ueEinheiten);
  // Level 0 is a real value and only -1 counts as unset. A form that took zero for the default
  // would lose it, and the check after loading would then see -1.
  Table->SetKlassenstufe(0);
  Fill(*AddEntry(*Table), N);
  ClearStamps();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    auto* Read = dynamic_cast<TVELStundentafel*>(Copy->Masters->GetItem(0));
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->Unterrichtseinheit(), TVELUnterrichtseinheit::ueEinheiten);
    EXPECT_EQ(Read->Klassenstufe(), 0);
    ASSERT_NE(Read->Bildungsgang(), nullptr);
    // References are compared by ID because the copy has loaded objects of its own; their
    // addresses differ from those in the first storage. The null checks come first, as ASSERT
    // leaves the test before the pointer is used.
    EXPECT_EQ(Read->Bildungsgang()->ID(), BildungsgangID);
    ASSERT_NE(Read->Team(), nullptr);
    EXPECT_EQ(Read->Team()->ID(), TeamID);
    ASSERT_EQ(Read->Eintraege().Count(), 1);
    const TVELStundentafelEintrag* E = Read->Eintraege().GetItem(0);
    EXPECT_EQ(E->Bemerkung(), u"B");
    ASSERT_NE(E->Fach(), nullptr);
    EXPECT_EQ(E->Fach()->ID(), FachID);
    EXPECT_EQ(E->Gruppe(), u"G");
    EXPECT_EQ(E->Kursanzahl(), 2);
    EXPECT_EQ(E->MaxSollStdAnzahl(), 5.5f);
    EXPECT_EQ(E->MinSollStdAnzahl(), 1.5f);
    EXPECT_EQ(E->DoppelstundenMin(), 1);
    EXPECT_EQ(E->DoppelstundenMax(), 3);
    EXPECT_FALSE(E->Reoccur());
    EXPECT_EQ(E->SollDifferenz(), -0.5f);
    EXPECT_EQ(E->SollStdAnzahl(), 4.0f);
    EXPECT_EQ(E->StufenSoll(), 0.25f);
    EXPECT_EQ(E->Stufe4Soll(), 4.5f);
    EXPECT_EQ(E->Termine(), u"Mo 1");
    EXPECT_EQ(E->Wertfaktor(), 0.5f);
    // The remaining references have different classes, so they are brought to their common base to
    // be checked in one loop. The expected ID is printed for a null reference, since nothing else
    // would tell which one it was.
    for (const auto& [Object, ID] : std::vector<std::pair<const TTesselDataObject*, TGUID>>{
             {E->Fachstatus(), FachstatusID},
             {E->Lehrbereich(), LehrbereichID},
             {E->Unterrichtsart(), UnterrichtsartID},
             {E->Unterrichtsform(), UnterrichtsformID},
             {E->Veranstaltungskategorie(), KategorieID},
             {Read->Profil(), ProfilID},
             {Read->Periode(), PeriodeID}}) {
      ASSERT_NE(Object, nullptr) << ToUtf8(GUIDToString(ID));
      EXPECT_EQ(Object->ID(), ID);
    }
  }
}

// The 36 bytes every data object starts with here: 8 + 8 + 4 + 8 + 4 for the stamps and 4 for the
// length of an empty custom identifier. It fits only objects with cleared stamps and no custom
// identifier. The object's own ID is not part of it.
const char* const DataObjectHead = "00 00 00 00 00 00 00 00" // Version
                                   "00 00 00 00 00 00 00 00" // Changed
                                   "00 00 00 00"             // ChangedBy
                                   "00 00 00 00 00 00 00 00" // Created
                                   "00 00 00 00"             // CreatedBy
                                   "00 00 00 00";            // CID

TEST_F(VELStundentafelTest, GoldenBinaryOfATableAndAnEntry) {
  TVELStundentafel* Table = AddTable(u"S");
  Table->SetUnterrichtseinheit(TVELUnterrichtseinheit::ueStundenUndMinuten);
  ClearStamps();
  // The binary form has no tags, so each value is written in a fixed order even at its default. A
  // text is a 4-byte character count followed by two bytes per character, so "S" gives 01 00 00 00
  // 53 00. An empty reference is a single 00. The list consists of its GUID, 32 bytes of stamps
  // and the number of entries. In the GUID the first group has its bytes reversed: 7D000000
  // becomes 00 00 00 7D.
  EXPECT_EQ(ToHex(WrittenBinary(*Table, Storage.get())),
            ToHex(hex(std::string(DataObjectHead) +
                      "01 00 00 00 53 00" // Code "S"
                      "00 00 00 00"       // Name
                      "00 00 00 00"       // TavroID
                      "00 00 00 00"       // QuorinID
                      "00"                // ProfessionalTrainingCourse
                      "00 00 00 7D 00 00 00 00 00 00 00 00 00 00 00 A1" // Entries
                      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                      "00 00 00 00 00 00 00 00 00 00 00 00"
                      "00 00 00 00" // no entries
                      "00"          // Period
                      "00"          // Profile
                      "00"          // Group
                      "01"          // LessonUnit
                      "FF FF FF FF" // ClassLevel -1
                      )));

  // No fixed ID is needed, because the bytes written for a single object do not contain it.
  auto Entry = TVELStundentafelEintrag::Create(Storage.get());
  Entry->SetKursanzahl(2);
  Entry->SetSollStdAnzahl(1.0f);
  // This entry is in no list of the storage, so the fixture's ClearStamps would not reach it.
  TTestModelStorage::ClearStamps(*Entry);
  // Singles are stored as four bytes, lowest first: 1.0 is 0x3F800000 and appears as 00 00 80 3F.
  // The factor shows this value without being set, since 1 is its default, while the untouched set
  // hours are zero.
  EXPECT_EQ(ToHex(WrittenBinary(*Entry, Storage.get())),
            ToHex(hex(std::string(DataObjectHead) + "00 00 00 00" // Comments
                                                    "00"          // Subject
                                                    "00"          // SubjectStatus
                                                    "00 00 00 00" // Group
                                                    "02 00 00 00" // CourseCount
                                                    "00"          // TeachingArea
                                                    "00 00 00 00" // MaxSetLessonsCount
                                                    "00 00 00 00" // MinSetHoursCount
                                                    "00 00 00 00" // DoubleBlocksMin
                                                    "00 00 00 00" // DoubleBlocksMax
                                                    "01"          // Reoccur
                                                    "00 00 00 00" // SetDifference
                                                    "00 00 80 3F" // SetLessonsCount 1.0
                                                    "00 00 00 00" // LevelSet
                                                    "00 00 00 00" // Level1Set
                                                    "00 00 00 00" // Level2Set
                                                    "00 00 00 00" // Level3Set
                                                    "00 00 00 00" // Level4Set
                                                    "00 00 00 00" // Times
                                                    "00"          // LessonType
                                                    "00"          // LessonForm
                                                    "00"          // EventCategory
                                                    "00 00 80 3F" // ValueFactor 1.0
                      )));
}

// Before 6.0.101 a WholeClass of 0 turns the group into "G", even over a stored group: "A" with 0
// reads as "G", "A" with 1 stays "A". From 6.0.101 on the element is ignored and the stored group
// stands.
TEST_F(VELStundentafelTest, WholeClassIsReadOnlyFromFormsBefore6_0_101) {
  struct TCase {
    const char16_t* Release;
    const char* WholeClass; // nullptr: no element
    const char* Group;      // nullptr: no element
    const char16_t* Expected;
  };
  for (const TCase& Case : {
           TCase{u"6.0.100", "0", nullptr, u"G"},
           TCase{u"6.0.100", "1", nullptr, u""},
           TCase{u"6.0.100", nullptr, nullptr, u""},
           TCase{u"6.0.100", "1", "A", u"A"},
           TCase{u"6.0.100", "0", "A", u"G"},
           TCase{u"6.0.9", "0", nullptr, u"G"}, // compared as numbers, not as texts
           TCase{u"", "0", nullptr, u"G"},      // a file without a release is older
           TCase{u"6.0.101", "0", nullptr, u""},
           TCase{u"6.0.173", "0", "A", u"A"},
       }) {
    SCOPED_TRACE(testing::Message() << ToUtf8(Case.Release) << " WholeClass "
                                    << (Case.WholeClass ? Case.WholeClass : "-") << " Group "
                                    << (Case.Group ? Case.Group : "-"));
    // The release is looked up while reading, so it has to be set before ReadPropertiesFromXML.
    Storage->Release = Case.Release;
    std::string Body;
    if (Case.Group != nullptr) {
      Body += std::string("  <Group>") + Case.Group + "</Group>\n";
    }
    if (Case.WholeClass != nullptr) {
      Body += std::string("  <WholeClass>") + Case.WholeClass + "</WholeClass>\n";
    }
    auto Entry = TVELStundentafelEintrag::Create(Storage.get());
    // Taken after the entry has been created, so that only the reading lies between the two
    // values. Filling in "G" must not count as an edit either.
    const std::int64_t Before = Changes();
    ReadPropertiesFromXML(*Entry, Storage.get(), Body);
    EXPECT_EQ(Entry->Gruppe(), Case.Expected);
    EXPECT_EQ(Changes(), Before) << "reading records no change";
  }

  // The old binary form carries the value after "ValueFactor"; the current
  // one never writes it.
  auto Entry = TVELStundentafelEintrag::Create(Storage.get());
  // The loop above leaves the storage at the release of its last case, so the release is set
  // explicitly before the bytes are made and then switched to the old one for reading.
  Storage->Release = VELCurrentDataformatRelease;
  std::vector<std::uint8_t> Bytes = WrittenBinary(*Entry, Storage.get());
  Storage->Release = u"6.0.100";
  for (const std::uint8_t WholeClass : {0, 1}) {
    SCOPED_TRACE(int(WholeClass));
    // Each pass appends to a fresh copy; otherwise the second pass would carry two extra bytes and
    // read the first one again.
    std::vector<std::uint8_t> Old = Bytes;
    // Appending is enough because the old value comes last in an entry. In a positional form, a
    // value with others behind it would have to be inserted at its place.
    Old.push_back(WholeClass);
    auto Read = TVELStundentafelEintrag::Create(Storage.get());
    ReadPropertiesFromBinary(*Read, Storage.get(), Old);
    EXPECT_EQ(Read->Gruppe(), WholeClass == 0 ? u"G" : u"");
  }
}

TEST_F(VELStundentafelTest, ALessonsTableWithAnEntryOfTheWrongClassCannotBeRead) {
  // The profile is in the storage, so the ID in the text below does lead to an object, but to one
  // that cannot be a team.
  AddItem<TVELProfil>(u"PR", ProfilID);
  EXPECT_ANY_THROW(ReadPropertiesFromXML(
      *TVELStundentafel::Create(Storage.get()), Storage.get(),
      "  <Code>S</Code>\n  <Group Class=\"Profile\" ID=\"{7D000000-0000-0000-0000-000000000017}\" "
      "/>\n  <LessonUnit>0</LessonUnit>\n"));
  // Here the list item itself is wrong: its Class attribute names something other than a lessons
  // table entry. Loading has to fail with a reader error instead of putting a foreign object into
  // the list.
  const std::string Text = Document(R"(  <Masters>
    <Items>
      <Item Class="LessonsTable" ID="{7D000000-0000-0000-0000-000000000001}">
        <Code>ST</Code>
        <Entries>
          <Items>
            <Item Class="SubjectCombinationItem" ID="{7D000000-0000-0000-0000-000000000002}" />
          </Items>
        </Entries>
      </Item>
    </Items>
  </Masters>
)");
  auto Copy = TTestModelStorage::Create();
  EXPECT_THROW(LoadXML(*Copy, Text), ETesselDataObjectReaderError);
  // A table without "LessonUnit" reads with hours.
  auto Table = TVELStundentafel::Create(Storage.get());
  // Minutes are set first so that the result proves something: reading has to put the unit back to
  // hours, not merely leave a new table as it was.
  Table->SetUnterrichtseinheit(TVELUnterrichtseinheit::ueMinuten);
  ReadPropertiesFromXML(*Table, Storage.get(), "  <Code>S</Code>\n");
  EXPECT_EQ(Table->Unterrichtseinheit(), TVELUnterrichtseinheit::ueStunden);
}

// --- Setters, Assign, display names -------------------------------------------------------------

TEST_F(VELStundentafelTest, SettersRecordAChangeOnlyWhenTheValueDiffers) {
  const TNamed N = AddNamed();
  TVELStundentafel* Table = AddTable(u"ST");
  TVELStundentafelEintrag* Entry = AddEntry(*Table);
  using TSet = std::function<void()>;
  // Each value must differ from what the new table or entry starts with, or the first call would
  // record nothing and the check would fail. The lambdas capture by reference and are run only
  // within this test, while Table, Entry and N still exist.
  const std::vector<std::pair<const char*, TSet>> Setters = {
      {"Bildungsgang",
       [&] {
         Table->SetBildungsgang(N.Bildungsgang);
       }},
      {"Klassenstufe",
       [&] {
         Table->SetKlassenstufe(3);
       }},
      {"Profil",
       [&] {
         Table->SetProfil(N.Profil);
       }},
      {"Team",
       [&] {
         Table->SetTeam(N.Team);
       }},
      {"Periode",
       [&] {
         Table->SetPeriode(N.Periode);
       }},
      {"Unterrichtseinheit",
       [&] {
         Table->SetUnterrichtseinheit(TVELUnterrichtseinheit::ueMinuten);
       }},
      {"Entry.Bemerkung",
       [&] {
         Entry->SetBemerkung(u"b");
       }},
      {"Entry.Fach",
       [&] {
         Entry->SetFach(N.Fach);
       }},
      {"Entry.Fachstatus",
       [&] {
         Entry->SetFachstatus(N.Fachstatus);
       }},
      {"Entry.Kursanzahl",
       [&] {
         Entry->SetKursanzahl(1);
       }},
      {"Entry.Gruppe",
       [&] {
         Entry->SetGruppe(u"G");
       }},
      {"Entry.Lehrbereich",
       [&] {
         Entry->SetLehrbereich(N.Lehrbereich);
       }},
      {"Entry.MaxSollStdAnzahl",
       [&] {
         Entry->SetMaxSollStdAnzahl(1);
       }},
      {"Entry.MinSollStdAnzahl",
       [&] {
         Entry->SetMinSollStdAnzahl(1);
       }},
      {"Entry.DoppelstundenMin",
       [&] {
         Entry->SetDoppelstundenMin(1);
       }},
      {"Entry.DoppelstundenMax",
       [&] {
         Entry->SetDoppelstundenMax(1);
       }},
      {"Entry.SollDifferenz",
       [&] {
         Entry->SetSollDifferenz(1);
       }},
      {"Entry.SollStdAnzahl",
       [&] {
         Entry->SetSollStdAnzahl(1);
       }},
      {"Entry.StufenSoll",
       [&] {
         Entry->SetStufenSoll(1);
       }},
      {"Entry.Stufe1Soll",
       [&] {
         Entry->SetStufe1Soll(1);
       }},
      {"Entry.Stufe2Soll",
       [&] {
         Entry->SetStufe2Soll(1);
       }},
      {"Entry.Stufe3Soll",
       [&] {
         Entry->SetStufe3Soll(1);
       }},
      {"Entry.Stufe4Soll",
       [&] {
         Entry->SetStufe4Soll(1);
       }},
      {"Entry.Termine",
       [&] {
         Entry->SetTermine(u"t");
       }},
      {"Entry.Unterrichtsart",
       [&] {
         Entry->SetUnterrichtsart(N.Unterrichtsart);
       }},
      {"Entry.Unterrichtsform",
       [&] {
         Entry->SetUnterrichtsform(N.Unterrichtsform);
       }},
      {"Entry.Veranstaltungskategorie",
       [&] {
         Entry->SetVeranstaltungskategorie(N.Kategorie);
       }},
      {"Entry.Wertfaktor",
       [&] {
         // The factor starts at 1, so the 1 used for the other numbers would be no change here.
         Entry->SetWertfaktor(2);
       }},
      {"Entry.Reoccur",
       [&] {
         Entry->SetReoccur(false);
       }},
  };
  for (const auto& [Name, Set] : Setters) {
    SCOPED_TRACE(Name);
    // Taken anew for each setter, so a failure in one does not spoil the checks of those after it,
    // and their order does not matter.
    const std::int64_t Before = Changes();
    Set();
    EXPECT_EQ(Changes(), Before + 1) << "a new value";
    Set();
    EXPECT_EQ(Changes(), Before + 1) << "the same value again";
  }
}

TEST_F(VELStundentafelTest, AssignCopiesInOrderWithTheCustomID) {
  const TNamed N = AddNamed();
  TVELStundentafel* Source = AddTable(u"ST");
  Source->SetCustomID(u"t");
  Source->SetBildungsgang(N.Bildungsgang);
  Source->SetKlassenstufe(7);
  Source->SetPeriode(N.Periode);
  Source->SetProfil(N.Profil);
  Source->SetTeam(N.Team);
  Source->SetUnterrichtseinheit(TVELUnterrichtseinheit::ueEinheiten);
  TVELStundentafelEintrag* SourceEntry = AddEntry(*Source);
  Fill(*SourceEntry, N);
  SourceEntry->SetCustomID(u"e");

  // The target gets its own ID and a different code, so that "ST" afterwards can only come from
  // Assign.
  TVELStundentafel* Target = AddTable(u"X", Id(0x40));
  Target->Assign(Source);
  EXPECT_EQ(Target->Kuerzel(), u"ST");
  EXPECT_EQ(Target->CustomID(), u"t");
  // References are compared by address: source and target share one storage, so Assign takes over
  // the pointer. The entries are different, as they belong to their table and are created anew for
  // the target.
  EXPECT_EQ(Target->Bildungsgang(), N.Bildungsgang);
  EXPECT_EQ(Target->Klassenstufe(), 7);
  EXPECT_EQ(Target->Periode(), N.Periode);
  EXPECT_EQ(Target->Profil(), N.Profil);
  EXPECT_EQ(Target->Team(), N.Team);
  EXPECT_EQ(Target->Unterrichtseinheit(), TVELUnterrichtseinheit::ueEinheiten);
  ASSERT_EQ(Target->Eintraege().Count(), 1);
  EXPECT_NE(Target->Eintraege().GetItem(0), SourceEntry) << "entries are copied";

  // The entry's Assign takes the custom identifier along.
  auto Entry = TVELStundentafelEintrag::Create(Storage.get());
  Entry->Assign(SourceEntry);
  EXPECT_EQ(Entry->CustomID(), u"e");
  EXPECT_EQ(Entry->Bemerkung(), u"B");
  EXPECT_EQ(Entry->Fach(), N.Fach);
  EXPECT_EQ(Entry->Fachstatus(), N.Fachstatus);
  EXPECT_EQ(Entry->Kursanzahl(), 2);
  EXPECT_EQ(Entry->Gruppe(), u"G");
  EXPECT_EQ(Entry->Lehrbereich(), N.Lehrbereich);
  EXPECT_EQ(Entry->MaxSollStdAnzahl(), 5.5f);
  EXPECT_EQ(Entry->MinSollStdAnzahl(), 1.5f);
  EXPECT_EQ(Entry->DoppelstundenMin(), 1);
  EXPECT_EQ(Entry->DoppelstundenMax(), 3);
  EXPECT_FALSE(Entry->Reoccur());
  EXPECT_EQ(Entry->SollDifferenz(), -0.5f);
  EXPECT_EQ(Entry->SollStdAnzahl(), 4.0f);
  EXPECT_EQ(Entry->StufenSoll(), 0.25f);
  EXPECT_EQ(Entry->Stufe1Soll(), 1.0f);
  EXPECT_EQ(Entry->Stufe2Soll(), 2.0f);
  EXPECT_EQ(Entry->Stufe3Soll(), 3.0f);
  EXPECT_EQ(Entry->Stufe4Soll(), 4.5f);
  EXPECT_EQ(Entry->Termine(), u"Mo 1");
  EXPECT_EQ(Entry->Unterrichtsart(), N.Unterrichtsart);
  EXPECT_EQ(Entry->Unterrichtsform(), N.Unterrichtsform);
  EXPECT_EQ(Entry->Veranstaltungskategorie(), N.Kategorie);
  EXPECT_EQ(Entry->Wertfaktor(), 0.5f);

  // Sources of other classes are ignored.
  const std::int64_t Before = Changes();
  // A table offered an entry, and an entry offered a table, stay as they are: no exception, and no
  // change recorded.
  Target->Assign(SourceEntry);
  Entry->Assign(Source);
  EXPECT_EQ(Target->Kuerzel(), u"ST");
  EXPECT_EQ(Changes(), Before);
}

TEST_F(VELStundentafelTest, DisplayNames) {
  const TNamed N = AddNamed();
  TVELStundentafel* Table = AddTable(u"ST");
  TVELStundentafelEintrag* Entry = AddEntry(*Table);
  EXPECT_EQ(Table->DisplayName(), u"Stundentafel \"ST\"");
  // An entry has no name of its own and shows the code of its subject. Without a subject it falls
  // back to "Unbenannt"; with the subject from AddNamed it becomes "M".
  EXPECT_EQ(Entry->DisplayName(), u"Stundentafeleintrag \"Unbenannt\"");
  Entry->SetFach(N.Fach);
  EXPECT_EQ(Entry->DisplayName(), u"Stundentafeleintrag \"M\"");
  EXPECT_EQ(Table->Eintraege().ListDisplayName(), u"Stundentafeleintr\u00E4ge");
  auto Liste = TVELStundentafelliste::Create(Storage.get(), true);
  EXPECT_EQ(Liste->ListDisplayName(), u"Liste der Stundentafeln");
  EXPECT_EQ(Table->PublicClassName(), u"LessonsTable");
  EXPECT_EQ(Entry->PublicClassName(), u"LessonsTableEntry");
}

// Add takes an object of any data class without complaint; the class is checked only when GetItem
// hands the object out. So the wrong item goes in normally and the exception comes at index 1,
// while index 0 still works.
TEST_F(VELStundentafelTest, TypedListsCheckTheItemClass) {
  auto Liste = TVELStundentafelliste::Create(Storage.get(), true);
  auto Table = TVELStundentafel::Create(Storage.get());
  Liste->Add(Table.release());
  EXPECT_NE(Liste->GetItem(0), nullptr);
  Liste->Add(TTestMaster::Create(Storage.get()).release());
  EXPECT_THROW(Liste->GetItem(1), EInvalidCast);
  // Compares addresses, because a class is described by one shared object and the list has to
  // return that very one.
  EXPECT_EQ(&Liste->ItemDataClass(), &TVELStundentafel::StaticDataClass());

  auto Entries = TVELStundentafelEintragsliste::Create(Storage.get(), true);
  Entries->Add(TTestMaster::Create(Storage.get()).release());
  EXPECT_THROW(Entries->GetItem(0), EInvalidCast);
  EXPECT_EQ(&Entries->ItemDataClass(), &TVELStundentafelEintrag::StaticDataClass());
}

TEST_F(VELStundentafelTest, TheClassesAreRegisteredUnderTheirPublicNames) {
  // std::pair turns the two literals into plain pointers, which gives both pairs the same type
  // despite the different lengths; the braced list could not be looped over otherwise.
  for (const auto& [Name, Class] :
       {std::pair{u"LessonsTable", &TVELStundentafel::StaticDataClass()},
        std::pair{u"LessonsTableEntry", &TVELStundentafelEintrag::StaticDataClass()}}) {
    SCOPED_TRACE(ToUtf8(Name));
    // These names are the ones in the Class attributes of the XML, so they belong to the stored
    // form: renaming one would make existing files name a class the registry does not know.
    EXPECT_EQ(DataClassRegistry().GetClass(Name), Class);
  }
}

} // namespace
} // namespace velora::modeltest
