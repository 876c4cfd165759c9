#include "ModelTestSupport.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "model/VELSchluessel.h"

#include <functional>
#include <string>

namespace velora::modeltest {
namespace {

// Stands in for a teacher's target change: it refers to entries of tables
// 22 and 24, both stored as "SchoolType".
class TSchoolTypeHolder : public TVELDataObject {
  VELORA_DATA_CLASS(TSchoolTypeHolder, TVELDataObject, u"TestSchoolTypeHolder", u"Verweise")
public:
  // Plain pointers to entries that belong to the tables of the document; the holder never frees
  // them. They stay null until a test sets them or reading resolves the reference.
  TVELSchultyp* Schultyp = nullptr;
  TVELSchulform* Schulform = nullptr;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    // The tag of a reference is chosen here, while its Class attribute comes from the entry
    // referred to. For Schultyp both happen to read "SchoolType"; Schulform has the tag
    // "SchoolForm" but again the class name "SchoolType".
    P.DataObjectRef(u"SchoolType", Schultyp);
    P.DataObjectRef(u"SchoolForm", Schulform);
  }
};

// A document with the key tables between two lists of holders, so that
// references arrive both before and after the entries they name.
class TKeyStorage : public TVELDataStorage {
  VELORA_DATA_CLASS(TKeyStorage, TVELDataStorage, u"TestKeyStorage", u"Testdokument")
public:
  TTesselDataPtr<TVELDataList> Before;
  TTesselDataPtr<TVELVerzeichnisse> Directories;
  TTesselDataPtr<TVELDataList> After;

  // The order of these calls is the order in the stored document. Before has to stay ahead of
  // Directories, or no reference would be read earlier than its entry. The lists are dereferenced
  // here, so InitProperties must have created them.
  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataList(u"Before", *Before);
    P.DataObject(u"Directories", Directories);
    P.DataList(u"After", *After);
  }
  // Golden forms want no clock stamps.
  void ClearStamps() {
    // Call this after the last edit and before saving. IDs are left alone, so those that show up
    // in a golden form must be set by the test itself.
    SetFileVersion(0);
    const auto Clear = [](TTesselDataAbstractObject& AnObject) {
      AnObject.SetCreated(0);
      AnObject.SetChanged(0);
    };
    Clear(*this);
    Clear(*Directories);
    // A table is a data object with stamps of its own, which the binary form writes even when the
    // table is empty. So the table is cleared as well as its entries.
    for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
      Clear(Directories->Table(I));
      for (TTesselDataObject* Entry : Directories->Table(I)) {
        Clear(*Entry);
      }
    }
    for (TVELDataList* List : {Before.get(), After.get()}) {
      Clear(*List);
      for (TTesselDataObject* Item : *List) {
        Clear(*Item);
      }
    }
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Before = TVELDataList::Create(this, true);
    Directories = TVELVerzeichnisse::Create(this);
    After = TVELDataList::Create(this, true);
  }
  // The two lists are emptied, not replaced, so the objects handed to DefineDataProperties stay
  // the same ones.
  void ResetProperties() override {
    inherited::ResetProperties();
    Before->InternalClear();
    After->InternalClear();
  }
  // Members go in the reverse order of their creation, and before the inherited part they were
  // built on.
  void FreeProperties() override {
    After.reset();
    Directories.reset();
    Before.reset();
    inherited::FreeProperties();
  }
};

// Puts the low byte of N into the last two digits of a fixed GUID, at positions 35 and 36 of the
// text, just before the closing brace. N must not be negative, and IDs repeat after 256 values:
// IDOf(0x120) equals IDOf(0x20).
TGUID IDOf(int N) {
  char16_t Text[] = u"{7E000000-0000-0000-0000-000000000000}";
  // The 7 skips the characters between '9' and 'A' in the character table. For N = 0x4A the first
  // digit is '0' + 4 = '4', the second '0' + 10 + 7 = 'A'.
  Text[35] = static_cast<char16_t>(u'0' + N / 16 % 16 + (N / 16 % 16 > 9 ? 7 : 0));
  Text[36] = static_cast<char16_t>(u'0' + N % 16 + (N % 16 > 9 ? 7 : 0));
  return StringToGUID(Text);
}

// Gives each test a fresh document and the short forms Add and Keys. Pointers returned by Add
// point into Storage and must not be used once their entry or the document is gone.
class VELSchluesselTest : public ModelTest {
protected:
  VELSchluesselTest() {
    // Items of a list are created by their stored class name when a document is read, so the
    // holder class has to be known to the registry before a test loads one.
    DataClassRegistry().AddClass<TSchoolTypeHolder>();
    Storage = TKeyStorage::Create();
  }

  // A new entry of class T with that code, added to the table.
  template <class T>
  T* Add(TVELSchluesselverzeichnis& ATable, UStringView ACode, const TGUID& AnID = TGUID()) {
    // T is not compared with the class of the table. The play-back tests depend on this to put
    // entries into tables where they do not belong. A default TGUID means that the caller does not
    // care about the ID, and the entry is then created without passing one.
    TTesselDataPtr<T> Entry =
        AnID == TGUID() ? T::Create(Storage.get()) : T::Create(Storage.get(), AnID);
    Entry->SetKuerzel(ACode);
    T* Result = Entry.get();
    // The table takes over ownership with release(), so the plain pointer has to be fetched before
    // this line.
    ATable.Add(Entry.release());
    return Result;
  }
  // Constness stops at the smart pointer: a const fixture still hands out tables that can be
  // changed.
  TVELVerzeichnisse& Keys() const { return *Storage->Directories; }

  TTesselDataPtr<TKeyStorage> Storage;
};

// --- The key classes and their tables -----------------------------------------------------------

// The table as files and users see it: the tag of each table in order, the
// public name of its entries and the display name of an entry coded "K".
struct TKeyRow {
  const char16_t* Tag;
  const char16_t* PublicName;
  const char16_t* DisplayName;
  const char16_t* ClassName;
};
// The row number is the table index, counted from 0, so new rows must go in at the place of their
// table. The comments that speak of tables 22 and 24 count from 1: these are the rows 21
// (TVELSchulform) and 23 (TVELSchultyp), the two that share the public name "SchoolType". Tags are
// part of the stored form and do not follow from the public name, as "TeacherSetTypes" with
// "TeacherSetChangeType" shows.
const TKeyRow KeyRows[] = {
    {u"AbsenceReasons", u"AbsenceReason", u"Fehlgrund \"K\"", u"TVELFehlgrund"},
    {u"ProfessionalTrainingCourses", u"ProfessionalTrainingCourse", u"Bildungsgang \"K\"",
     u"TVELBildungsgang"},
    {u"Sites", u"Site", u"Dienststelle \"K\"", u"TVELDienststelle"},
    {u"SubjectTopicAreas", u"SubjectTopicArea", u"Fachschwerpunkt \"K\"", u"TVELFachschwerpunkt"},
    {u"SubjectStatus", u"SubjectStatus", u"Fachstatus \"K\"", u"TVELFachstatus"},
    {u"CalendarEventCategories", u"CalendarEventCategory", u"Kalendereintragkategorie \"K\"",
     u"TVELKalendereintragKategorie"},
    {u"ClassAbsenceReasons", u"ClassAbsenceReason", u"Klassenfehlgrund \"K\"",
     u"TVELKlassenfehlgrund"},
    {u"ClassFeatures", u"ClassFeature", u"Klassenmerkmal \"K\"", u"TVELKlassenmerkmal"},
    {u"TeachingAreas", u"TeachingArea", u"Lehrbereich \"K\"", u"TVELLehrbereich"},
    {u"TeacherAbsenceReasons", u"TeacherAbsenceReason", u"Lehrerfehlgrund \"K\"",
     u"TVELLehrerfehlgrund"},
    {u"TeacherAbsenceReasonDetails", u"TeacherAbsenceReasonDetails",
     u"Lehrerfehlgrunddetails  \"K\"", u"TVELLehrerfehlgrunddetail"},
    {u"TeacherSetChangeReasons", u"TeacherSetChangeReason",
     u"Lehrer-Soll-\u00C4nderungsgrund \"K\"", u"TVELLehrerSollAenderungsgrund"},
    {u"TeacherSetTypes", u"TeacherSetChangeType", u"Lehrer-Soll-\u00C4nderungsart \"K\"",
     u"TVELLehrerSollAenderungsArt"},
    {u"TeacherSetKey", u"TeacherSetChangeKey", u"Lehrer-Soll-\u00C4nderungsschl\u00FCssel \"K\"",
     u"TVELLehrerSollAenderungsSchluessel"},
    {u"TeacherTypes", u"TeacherType", u"Lehrertyp \"K\"", u"TVELLehrertyp"},
    {u"Profiles", u"Profile", u"Profil \"K\"", u"TVELProfil"},
    {u"RoomUnavailableReasons", u"RoomUnavailableReason", u"Raumfehlgrund \"K\"",
     u"TVELRaumfehlgrund"},
    {u"RoomTypes", u"RoomType", u"Raumtyp \"K\"", u"TVELRaumtyp"},
    {u"ResourceCategories", u"ResourceCategory", u"Ressourcenkategorie \"K\"",
     u"TVELRessourcenkategorie"},
    {u"ResourceFeatures", u"ResourceFeature", u"Ressourcenmerkmal \"K\"", u"TVELRessourcenmerkmal"},
    {u"Roles", u"Role", u"Rolle \"K\"", u"TVELRolle"},
    {u"SchoolTypes", u"SchoolType", u"Schulform \"K\"", u"TVELSchulform"},
    {u"SchoolSites", u"SchoolSite", u"Schulstelle \"K\"", u"TVELSchulstelle"},
    {u"SchulTypes", u"SchoolType", u"Schultyp \"K\"", u"TVELSchultyp"},
    {u"SchoolBranches", u"SchoolBranch", u"Schulzweig \"K\"", u"TVELSchulzweig"},
    {u"BlockCategories", u"BlockCategory", u"Sperrungskategorie \"K\"", u"TVELSperrungskategorie"},
    {u"LessonTypes", u"LessonType", u"Unterrichtsart \"K\"", u"TVELUnterrichtsart"},
    {u"LessonForms", u"LessonForm", u"Unterrichtsform \"K\"", u"TVELUnterrichtsform"},
    {u"EventCategories", u"EventCategory", u"Veranstaltungskategorie \"K\"",
     u"TVELVeranstaltungskategorie"},
    {u"EventFeature", u"EventFeature", u"Veranstaltungsmerkmal \"K\"",
     u"TVELVeranstaltungsmerkmal"},
    {u"SkipStandInReasons", u"SkipStandInReason", u"Vertretungsentfallgrund \"K\"",
     u"TVELVertretungsentfall"},
    {u"StandInTeacherTypes", u"StandInTeacherType", u"Vertretungslehrerart \"K\"",
     u"TVELVertretungslehrerart"},
    {u"StandInQualities", u"StandInQuality", u"Vertretungsqualitaet \"K\"",
     u"TVELVertretungsqualitaet"},
    {u"TimePreferenceCategories", u"TimePreferenceCategory", u"Zeitpr\u00E4ferenzkategorie \"K\"",
     u"TVELZeitpraeferenzkategorie"},
};
// Catches a table added without a row, or a row without a table. It cannot see a wrong order; that
// shows only when the first test compares class names row by row.
static_assert(std::size(KeyRows) == TVELVerzeichnisse::TableCount);

// One entry coded "K" in every table, of the table's class.
void FillEveryTable(TKeyStorage& AStorage) {
  // Expects empty tables: the tests read the new entry back at index 0 and count exactly one. The
  // IDs run from 1 to 34, so the last entry ends in 22 in hexadecimal.
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    TVELSchluesselverzeichnis& Table = AStorage.Directories->Table(I);
    // The table's own item class creates the entry. Going by public name would give a
    // TVELSchulform for both "SchoolType" tables.
    TTesselDataPtr<TTesselDataAbstractObject> Created =
        Table.ItemDataClass().Create(&AStorage, IDOf(static_cast<int>(I) + 1));
    auto* Entry = static_cast<TVELSchluessel*>(Created.release());
    Entry->SetKuerzel(u"K");
    // The name records the class of origin. After a copy from table to table it still tells where
    // the contents came from, even if nothing else does.
    Entry->SetBezeichnung(KeyRows[I].ClassName);
    Table.Add(Entry);
  }
}

TEST_F(VELSchluesselTest, EveryTableHoldsItsClassUnderItsTagAndNames) {
  FillEveryTable(*Storage);
  Storage->ClearStamps();
  const std::string XML = SavedXML(*Storage);
  // The search for each table starts behind the match for the previous one. A table saved too
  // early is therefore not found, which makes the loop check the order as well as the presence of
  // the tags.
  std::size_t Position = 0;
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    const TKeyRow& Row = KeyRows[I];
    SCOPED_TRACE(ToUtf8(Row.ClassName));
    const TVELSchluesselverzeichnis& Table = Keys().Table(I);
    EXPECT_EQ(UString(Table.ItemDataClass().ClassName()), Row.ClassName);
    EXPECT_EQ(UString(Table.ItemDataClass().PublicClassName), Row.PublicName);
    EXPECT_TRUE(Table.ItemOwner());
    const TVELSchluessel* Entry = Table.GetItem(0);
    EXPECT_EQ(Entry->DisplayName(), Row.DisplayName);
    EXPECT_EQ(UString(Entry->PublicClassName()), Row.PublicName);
    // Each table under its tag, after the one before it.
    const std::string Element = "    <" + ToUtf8(Row.Tag) +
                                ">\n      <Items>\n        <Item Class=\"" +
                                ToUtf8(Row.PublicName) + "\"";
    // The searched text covers the tag, the opening of Items and the class of the first item, with
    // exact indentation. For row 0 that is AbsenceReasons, Items and then an item of class
    // "AbsenceReason". Because the tag is included, the two "SchoolType" tables cannot be mistaken
    // for each other.
    const std::size_t At = XML.find(Element, Position);
    ASSERT_NE(At, std::string::npos) << XML;
    Position = At + Element.size();
    // The registry creates the class by its name, but for the one "SchoolType"
    // it keeps for table 22.
    const TTesselDataClass* Registered = DataClassRegistry().GetClass(Row.PublicName);
    ASSERT_NE(Registered, nullptr);
    // The string_view makes this a comparison of characters. Two plain char16_t pointers would be
    // compared by address.
    EXPECT_EQ(UString(Registered->ClassName()), Row.PublicName == std::u16string_view(u"SchoolType")
                                                    ? u"TVELSchulform"
                                                    : Row.ClassName);
    // The second argument is the class the caller expects, and it settles the shared name. For row
    // 23 the name alone gives TVELSchulform, but together with the item class of the table it
    // gives TVELSchultyp. Addresses are compared because there is one class object per class.
    EXPECT_EQ(DataClassRegistry().GetClass(Row.PublicName, Table.ItemDataClass()),
              &Table.ItemDataClass());
  }
  EXPECT_EQ(Keys().DisplayName(), u"Schl\u00FCsselverzeichnisse");
  EXPECT_EQ(UString(Keys().PublicClassName()), u"Directories");
  EXPECT_EQ(DataClassRegistry().GetClass(u"Directories"), &TVELVerzeichnisse::StaticDataClass());
  // The display name of a table is built from that of its owner, here the container checked above.
  EXPECT_EQ(Keys().Ausfallgruende().DisplayName(),
            u"Schl\u00FCsselverzeichnis von Schl\u00FCsselverzeichnisse");
  // The bases are not registered.
  EXPECT_FALSE(DataClassRegistry().ContainsClass(TVELSchluessel::StaticDataClass()));
  EXPECT_FALSE(DataClassRegistry().ContainsClass(TVELFarbSchluessel::StaticDataClass()));
}

// Ties each named getter to its index. The generic loops elsewhere use Table(I) only, so this is
// what shows that a name such as Raumtypen means table 17.
TEST_F(VELSchluesselTest, PropertiesNameTheirTables) {
  struct TCase {
    const char* Property;
    TVELSchluesselverzeichnis& Table;
    std::size_t Index;
  };
  const TVELVerzeichnisse& K = Keys();
  const TCase Cases[] = {
      {"Ausfallgruende", K.Ausfallgruende(), 0},
      {"Bildungsgaenge", K.Bildungsgaenge(), 1},
      {"Dienststellen", K.Dienststellen(), 2},
      {"Fachschwerpunkte", K.Fachschwerpunkte(), 3},
      {"Fachstatus", K.Fachstatus(), 4},
      {"Kalendereintragkategorien", K.Kalendereintragkategorien(), 5},
      {"Klassenfehlgruende", K.Klassenfehlgruende(), 6},
      {"Klassenmerkmale", K.Klassenmerkmale(), 7},
      {"Lehrbereiche", K.Lehrbereiche(), 8},
      {"Lehrerfehlgruende", K.Lehrerfehlgruende(), 9},
      {"LehrerfehlgrundDetails", K.LehrerfehlgrundDetails(), 10},
      {"LehrerSollAenderungsgruende", K.LehrerSollAenderungsgruende(), 11},
      {"LehrerSollArten", K.LehrerSollArten(), 12},
      {"LehrerSollSchluessel", K.LehrerSollSchluessel(), 13},
      {"Lehrertypen", K.Lehrertypen(), 14},
      {"Profile", K.Profile(), 15},
      {"Raumfehlgruende", K.Raumfehlgruende(), 16},
      {"Raumtypen", K.Raumtypen(), 17},
      {"Ressourcenkategorien", K.Ressourcenkategorien(), 18},
      {"Ressourcenmerkmale", K.Ressourcenmerkmale(), 19},
      {"Rollen", K.Rollen(), 20},
      {"Schulformen", K.Schulformen(), 21},
      {"Schulstellen", K.Schulstellen(), 22},
      {"Schultypen", K.Schultypen(), 23},
      {"Schulzweige", K.Schulzweige(), 24},
      {"Sperrungskategorien", K.Sperrungskategorien(), 25},
      {"Unterrichtsarten", K.Unterrichtsarten(), 26},
      {"Unterrichtsformen", K.Unterrichtsformen(), 27},
      {"Veranstaltungskategorien", K.Veranstaltungskategorien(), 28},
      {"Veranstaltungsmerkmale", K.Veranstaltungsmerkmale(), 29},
      {"Vertretungsentfaelle", K.Vertretungsentfaelle(), 30},
      {"Vertretungslehrerarten", K.Vertretungslehrerarten(), 31},
      {"Vertretungsqualitaeten", K.Vertretungsqualitaeten(), 32},
      {"Zeitpraeferenzkategorien", K.Zeitpraeferenzkategorien(), 33},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Property);
    // Compares addresses: the getter and the index must lead to the very same table, not to one
    // with equal contents.
    EXPECT_EQ(&C.Table, &K.Table(C.Index));
    EXPECT_EQ(C.Table.Owner(), &K);
  }
  // The count is the first index past the end. Valid indexes run from 0 to 33.
  EXPECT_THROW(K.Table(TVELVerzeichnisse::TableCount), std::out_of_range);
}

// --- Entries
// --------------------------------------------------------------------------------------

TEST_F(VELSchluesselTest, SettersRecordOnlyRealChangesAndAssignGoesThroughThem) {
  TVELRaumtyp* Entry = Add<TVELRaumtyp>(Keys().Raumtypen(), u"R");
  // The log is switched on only after the entry exists, so that creating and adding it does not
  // count and the checks can start from 0.
  Storage->ChangeLog().Activate();
  const auto Count = [&] {
    return Storage->ChangeLog().OperationCount();
  };
  // These four calls pass the values the entry already has: the code from Add and the initial
  // values of the rest. A setter that recorded without comparing would raise the count.
  Entry->SetKuerzel(u"R");
  Entry->SetBezeichnung(u"");
  Entry->SetGueltigVon(0);
  Entry->SetQuorinID(0);
  EXPECT_EQ(Count(), 0);
  Entry->SetKuerzel(u"r"); // compared case-sensitively
  // The tests compare with greater-than since the number of log operations per change is not fixed
  // here; only that a real change leaves some.
  const std::int32_t AfterCode = Count();
  EXPECT_GT(AfterCode, 0);
  Entry->SetGueltigBis(45000);
  EXPECT_GT(Count(), AfterCode);

  // From another key class: the key part, through the setters.
  auto Source = TVELSchulform::Create(Storage.get());
  // Every value differs from what the entry holds, so each one has to be carried over to pass. The
  // half in 46000.5 shows that dates are kept as day numbers with a fraction and are not rounded
  // to whole days.
  Source->SetKuerzel(u"GY");
  Source->SetBezeichnung(u"Gymnasium");
  Source->SetSchluessel(u"02");
  Source->SetGueltigVon(44000);
  Source->SetGueltigBis(46000.5);
  Source->SetQuorinID(7);
  Source->SetCustomID(u"c");
  const std::int32_t Before = Count();
  // Source and target are different classes, but neither a room type nor a school form demands
  // more of its source than being a key entry, so the common key part is taken.
  Entry->Assign(Source.get());
  EXPECT_EQ(Entry->Kuerzel(), u"GY");
  EXPECT_EQ(Entry->Bezeichnung(), u"Gymnasium");
  EXPECT_EQ(Entry->Schluessel(), u"02");
  EXPECT_EQ(Entry->GueltigVon(), 44000);
  EXPECT_EQ(Entry->GueltigBis(), 46000.5);
  EXPECT_EQ(Entry->QuorinID(), 7);
  EXPECT_EQ(Entry->CustomID(), u"c");
  EXPECT_GT(Count(), Before) << "Assign goes through the journaled setters";

  // Anything that is no key entry is ignored.
  auto NoKey = TTestMaster::Create(Storage.get());
  // This class has a code and a custom ID too. Having members of the same name is not enough: the
  // source must be a key entry, or not even the custom ID is taken.
  NoKey->SetKuerzel(u"X");
  NoKey->SetCustomID(u"other");
  Entry->Assign(NoKey.get());
  Entry->Assign(nullptr);
  EXPECT_EQ(Entry->Kuerzel(), u"GY");
  EXPECT_EQ(Entry->CustomID(), u"c");
}

TEST_F(VELSchluesselTest, OwnFieldsAreAssignedOnlyFromTheirClass) {
  // The source must belong to the class that introduced the last fields of the receiver. A room
  // type adds none and accepts any key entry, a TVELFehlgrund needs a source with colour, and a
  // TVELLehrerfehlgrund needs another TVELLehrerfehlgrund. If the source does not qualify, Assign
  // changes nothing at all.
  TVELLehrerfehlgrund* Reason = Add<TVELLehrerfehlgrund>(Keys().Lehrerfehlgruende(), u"K");
  EXPECT_EQ(Reason->Farbe(), VELNoColor);
  EXPECT_FALSE(Reason->Verrechnen());
  // Set to true so that the assignment from Other, whose value is still false, can be seen to
  // overwrite it.
  Reason->SetVerrechnen(true);

  // A class with own fields takes nothing, not even the key part, from an
  // entry of a base class.
  auto Plain = TVELFehlgrund::Create(Storage.get());
  Plain->SetKuerzel(u"F");
  Plain->SetFarbe(0x00FF00);
  Reason->Assign(Plain.get());
  EXPECT_EQ(Reason->Kuerzel(), u"K");
  EXPECT_EQ(Reason->Farbe(), VELNoColor);
  auto Other = TVELLehrerfehlgrund::Create(Storage.get());
  Other->SetKuerzel(u"O");
  Other->SetFarbe(0x0000FF);
  Reason->Assign(Other.get());
  EXPECT_EQ(Reason->Kuerzel(), u"O");
  EXPECT_EQ(Reason->Farbe(), 0x0000FF);
  EXPECT_FALSE(Reason->Verrechnen());
  // A subclass gives what the receiving class knows.
  Plain->Assign(Reason);
  // Plain held "F" and 0x00FF00 before, so both values must have come from Reason, which had
  // itself received them from Other.
  EXPECT_EQ(Plain->Kuerzel(), u"O");
  EXPECT_EQ(Plain->Farbe(), 0x0000FF);
  Plain->Assign(Add<TVELRaumtyp>(Keys().Raumtypen(), u"Raum"));
  EXPECT_EQ(Plain->Kuerzel(), u"O") << "a key without colour is ignored";

  // All three fields get values other than their initial ones; a field left out of Assign would
  // show up as 0 or empty in the copy.
  auto Key = TVELLehrerSollAenderungsSchluessel::Create(Storage.get());
  Key->SetFaktor(1.5);
  Key->SetKategorie(3);
  Key->SetOperator(u"+");
  auto Copy = TVELLehrerSollAenderungsSchluessel::Create(Storage.get());
  Copy->Assign(Key.get());
  EXPECT_EQ(Copy->Faktor(), 1.5);
  EXPECT_EQ(Copy->Kategorie(), 3);
  EXPECT_EQ(Copy->Operator(), u"+");

  // The resource counters are neither copied nor stored.
  TVELRessourcenkategorie* Category =
      Add<TVELRessourcenkategorie>(Keys().Ressourcenkategorien(), u"B");
  // The counters are set to values other than zero so that their loss can be seen, first in a copy
  // by Assign and then after saving and reading. The code "B" still arrives, so the assignment as
  // such was accepted.
  Category->SetResGeplant(4);
  Category->SetResAnzahl(9);
  auto Fresh = TVELRessourcenkategorie::Create(Storage.get());
  Fresh->Assign(Category);
  EXPECT_EQ(Fresh->Kuerzel(), u"B");
  EXPECT_EQ(Fresh->ResGeplant(), 0);
  EXPECT_EQ(Fresh->ResAnzahl(), 0);
  auto Read = TKeyStorage::Create();
  LoadXML(*Read, SavedXML(*Storage));
  const auto* ReadCategory =
      static_cast<TVELRessourcenkategorie*>(Read->Directories->Ressourcenkategorien().GetItem(0));
  EXPECT_EQ(ReadCategory->ResAnzahl(), 0);
}

// --- Stored form
// ----------------------------------------------------------------------------------

// One entry of each stored layout: plain, with colour, a teacher's absence
// reason, a key of the target-hour accounting at its initial values.
class VELSchluesselFormTest : public VELSchluesselTest {
protected:
  // The IDs 1 to 4 follow the order of creation, while the stored form follows the order of the
  // tables. In the golden XML the entries therefore appear as 2, 3, 4 and 1.
  VELSchluesselFormTest() {
    Plain = Add<TVELRaumtyp>(Keys().Raumtypen(), u"PC", IDOf(1));
    Plain->SetSchluessel(u"k1");
    Plain->SetBezeichnung(u"Computerraum");
    Plain->SetGueltigVon(EncodeDate(2024, 8, 1));
    Plain->SetGueltigBis(EncodeDate(2025, 7, 31));
    Plain->SetQuorinID(12);
    Colour = Add<TVELFehlgrund>(Keys().Ausfallgruende(), u"K", IDOf(2));
    Colour->SetFarbe(255);
    Reason = Add<TVELLehrerfehlgrund>(Keys().Lehrerfehlgruende(), u"KR", IDOf(3));
    Reason->SetVerrechnen(true);
    Key = Add<TVELLehrerSollAenderungsSchluessel>(Keys().LehrerSollSchluessel(), u"S", IDOf(4));
    // The ID of the container is written into the golden XML, so it needs a fixed value. 0x20
    // keeps it apart from the entries.
    Keys().SetID(IDOf(0x20));
    // Has to stay the last step, so that no call above leaves a stamp in the golden forms.
    Storage->ClearStamps();
  }

  // All four belong to their tables in Storage and are kept here only so that tests can write them
  // one at a time.
  TVELRaumtyp* Plain = nullptr;
  TVELFehlgrund* Colour = nullptr;
  TVELLehrerfehlgrund* Reason = nullptr;
  TVELLehrerSollAenderungsSchluessel* Key = nullptr;
};

// Shows what the XML form leaves out: empty tables, the IDs of the tables, and key, name, dates,
// number and colour while they have their initial values. The absence reason "KR" has no Color
// element because its colour is VELNoColor. CID is written even when empty, and so are Factor,
// Category and Operator, which reading requires. Any change to this text means that stored
// documents change too.
const char* const GoldenKeys =
    R"(  <Directories Class="Directories" ID="{7E000000-0000-0000-0000-000000000020}">
    <CID />
    <AbsenceReasons>
      <Items>
        <Item Class="AbsenceReason" ID="{7E000000-0000-0000-0000-000000000002}">
          <CID />
          <Code>K</Code>
          <Color>255</Color>
        </Item>
      </Items>
    </AbsenceReasons>
    <TeacherAbsenceReasons>
      <Items>
        <Item Class="TeacherAbsenceReason" ID="{7E000000-0000-0000-0000-000000000003}">
          <CID />
          <Code>KR</Code>
          <Settlement>1</Settlement>
        </Item>
      </Items>
    </TeacherAbsenceReasons>
    <TeacherSetKey>
      <Items>
        <Item Class="TeacherSetChangeKey" ID="{7E000000-0000-0000-0000-000000000004}">
          <CID />
          <Code>S</Code>
          <Factor>0</Factor>
          <Category>0</Category>
          <Operator />
        </Item>
      </Items>
    </TeacherSetKey>
    <RoomTypes>
      <Items>
        <Item Class="RoomType" ID="{7E000000-0000-0000-0000-000000000001}">
          <CID />
          <Code>PC</Code>
          <Key>k1</Key>
          <Name>Computerraum</Name>
          <ValidFrom>2024-08-01</ValidFrom>
          <ValidTo>2025-07-31</ValidTo>
          <QuorinID>12</QuorinID>
        </Item>
      </Items>
    </RoomTypes>
  </Directories>
)";

TEST_F(VELSchluesselFormTest, GoldenXML) {
  EXPECT_EQ(SavedXML(*Storage), Document(GoldenKeys));
}

TEST_F(VELSchluesselFormTest, GoldenBinaryOfEachLayout) {
  // The 36 bytes that open each entry. Numbers are little-endian. A text is its length in UTF-16
  // units as four bytes, followed by the units, so an empty CID is four zero bytes. Neither the
  // class nor the GUID of the entry is among the bytes compared here.
  const std::string Head = "00 00 00 00 00 00 00 00" // Version
                           "00 00 00 00 00 00 00 00" // Changed
                           "00 00 00 00"             // ChangedBy
                           "00 00 00 00 00 00 00 00" // Created
                           "00 00 00 00"             // CreatedBy
                           "00 00 00 00";            // CID
  struct TCase {
    const char* Layout;
    const TVELSchluessel* Entry;
    std::string Bytes;
  };
  // Unlike the XML form, the binary form skips nothing: initial values take their full width,
  // because fields are told apart by position alone. The key part comes first, then the fields of
  // the derived classes. A date is an eight-byte double, so 45505 is 0x40E6382000000000 and
  // appears as 00 00 00 00 20 38 E6 40. In the shorter rows the first eight zero bytes after the
  // code are the lengths of key and name, the next sixteen the two dates.
  const TCase Cases[] = {
      {"plain", Plain,
       Head + "02 00 00 00 50 00 43 00"                               // Code "PC"
              "02 00 00 00 6B 00 31 00"                               // Key "k1"
              "0C 00 00 00 43 00 6F 00 6D 00 70 00 75 00 74 00 65 00" // Name "Computerraum"
              "72 00 72 00 61 00 75 00 6D 00"                         //
              "00 00 00 00 20 38 E6 40"                               // ValidFrom 45505
              "00 00 00 00 A0 65 E6 40"                               // ValidTo 45869
              "0C 00 00 00"},                                         // QuorinID
      {"with colour", Colour,
       Head + "01 00 00 00 4B 00" // Code "K"
              "00 00 00 00"       // Key
              "00 00 00 00"       // Name
              "00 00 00 00 00 00 00 00"
              "00 00 00 00 00 00 00 00"
              "00 00 00 00"   // QuorinID
              "FF 00 00 00"}, // Color
      {"teacher's absence reason", Reason,
       Head + "02 00 00 00 4B 00 52 00" // Code "KR"
              "00 00 00 00 00 00 00 00"
              "00 00 00 00 00 00 00 00"
              "00 00 00 00 00 00 00 00"
              "00 00 00 00"
              "FF FF FF 1F" // Color: none
              "01"},        // Settlement
      {"target-hour key", Key,
       Head + "01 00 00 00 53 00" // Code "S"
              "00 00 00 00 00 00 00 00"
              "00 00 00 00 00 00 00 00"
              "00 00 00 00 00 00 00 00"
              "00 00 00 00"
              "00 00 00 00 00 00 00 00" // Factor
              "00 00 00 00"             // Category
              "00 00 00 00"},           // Operator
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Layout);
    // Adjacent literals join without a blank, so the expected text is unevenly spaced. Passing it
    // through hex and back gives both sides the same spacing, and a mismatch is printed as
    // readable bytes.
    EXPECT_EQ(ToHex(WrittenBinary(*C.Entry, Storage.get())), ToHex(hex(C.Bytes)));
  }
}

TEST_F(VELSchluesselFormTest, GoldenBinaryOfTheContainer) {
  // Uses a new document instead of the fixture's, as the tables have to be empty.
  auto Empty = TKeyStorage::Create();
  std::string Expected = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" // Version,
                         "00 00 00 00 00 00 00 00 00 00 00 00"                         // stamps
                         "00 00 00 00";                                                // CID
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    // Each table gets its own number from 0x40 to 0x61, so tables written in another order would
    // give other bytes. Table 10 becomes 0x4A and its GUID ends in the byte 4A. The first GUID
    // group, 7E000000, is stored with its lowest byte first and so appears as 00 00 00 7E. With 36
    // bytes for the container and 16 + 36 for each of the 34 tables, the whole is 1804 bytes long.
    const int N = 0x40 + static_cast<int>(I);
    Empty->Directories->Table(I).SetID(IDOf(N));
    const char Digits[] = "0123456789ABCDEF";
    // Each table in order: its GUID, its own properties, no items.
    Expected += std::string("00 00 00 7E 00 00 00 00 00 00 00 00 00 00 00 ") + Digits[N / 16] +
                Digits[N % 16] +
                "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 00 00";
  }
  Empty->ClearStamps();
  EXPECT_EQ(ToHex(WrittenBinary(*Empty->Directories, Empty.get())), ToHex(hex(Expected)));
}

TEST_F(VELSchluesselFormTest, BothFormsRoundTripEveryTable) {
  auto Full = TKeyStorage::Create();
  FillEveryTable(*Full);
  TVELSchluessel* Entry = Full->Directories->LehrerSollSchluessel().GetItem(0);
  auto* FullKey = static_cast<TVELLehrerSollAenderungsSchluessel*>(Entry);
  // Values that must survive both forms unchanged: a fraction that a double holds exactly, a
  // negative number and a text. All differ from the initial values, so a field that is skipped
  // cannot pass unnoticed.
  FullKey->SetFaktor(0.25);
  FullKey->SetKategorie(-2);
  FullKey->SetOperator(u"*");
  Full->ClearStamps();
  const std::string XML = SavedXML(*Full);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Full);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TKeyStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    // The copy gets the same zero stamps as the source, so that the comparison rests on content
    // alone.
    Copy->ClearStamps();
    EXPECT_EQ(SavedXML(*Copy), XML);
    if (!FromXML) {
      EXPECT_EQ(SavedBinary(*Copy), Binary); // the XML form keeps no list IDs
    }
    for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
      SCOPED_TRACE(ToUtf8(KeyRows[I].ClassName));
      const TVELSchluesselverzeichnis& Table = Copy->Directories->Table(I);
      // Stops the test if the table is not filled, before its first entry is used below.
      ASSERT_EQ(Table.Count(), 1);
      EXPECT_EQ(UString(Table.GetItem(0)->DataClassType().ClassName()), KeyRows[I].ClassName)
          << "each entry comes back as its table's class";
    }
    // The cast is unchecked; it relies on the class comparison in the loop above.
    const auto* ReadKey = static_cast<TVELLehrerSollAenderungsSchluessel*>(
        Copy->Directories->LehrerSollSchluessel().GetItem(0));
    EXPECT_EQ(ReadKey->Faktor(), 0.25);
    EXPECT_EQ(ReadKey->Kategorie(), -2);
    EXPECT_EQ(ReadKey->Operator(), u"*");
  }
}

TEST_F(VELSchluesselFormTest, RequiredValuesMissingOrUnknownClassesStopTheReading) {
  const std::string Golden = Document(GoldenKeys);
  // Takes out a whole line with its indentation and line break, so what remains is still
  // well-formed XML and the reader fails for the missing value alone. The lines passed in occur
  // once in the golden text.
  const auto Without = [&](const std::string& ALine) {
    std::string Text = Golden;
    const std::size_t At = Text.find(ALine);
    EXPECT_NE(At, std::string::npos) << ALine;
    return Text.erase(At, ALine.size());
  };
  // Changes the first match only. A pattern that does not occur makes replace throw
  // std::out_of_range, so a case cannot silently test the unchanged document.
  const auto Replaced = [&](const std::string& AFrom, const std::string& ATo) {
    std::string Text = Golden;
    return Text.replace(Text.find(AFrom), AFrom.size(), ATo);
  };
  const std::string Node = "Knoten /Storage/Directories/";
  struct TCase {
    const char* Name;
    std::string Text;
    std::u16string Message;
  };
  // The first four cases lack a required value, and the message names the path of the node and the
  // tag. The last two differ in where the reading stops: "RoomKind" is unknown to the registry,
  // whereas "Role" is a registered class but not the one this table holds, so the message names
  // the object by its ID.
  const TCase Cases[] = {
      {"an entry without its code", Without("          <Code>PC</Code>\n"),
       FromUtf8(Node + "RoomTypes/Items/Item konnte nicht gelesen werden: XML-Tag \"Code\" "
                       "erwartet.")},
      {"a target-hour key without its factor", Without("          <Factor>0</Factor>\n"),
       FromUtf8(Node + "TeacherSetKey/Items/Item konnte nicht gelesen werden: XML-Tag "
                       "\"Factor\" erwartet.")},
      {"without its category", Without("          <Category>0</Category>\n"),
       FromUtf8(Node + "TeacherSetKey/Items/Item konnte nicht gelesen werden: XML-Tag "
                       "\"Category\" erwartet.")},
      {"without its operator", Without("          <Operator />\n"),
       FromUtf8(Node + "TeacherSetKey/Items/Item konnte nicht gelesen werden: XML-Tag "
                       "\"Operator\" erwartet.")},
      {"an unknown class", Replaced("Class=\"RoomType\"", "Class=\"RoomKind\""),
       u"Klasse \"RoomKind\" wurde nicht registriert."},
      {"an entry of another class in a table", Replaced("Class=\"RoomType\"", "Class=\"Role\""),
       u"Das Objekt {7E000000-0000-0000-0000-000000000001} aus dem Datenstrom ist kein Objekt "
       u"der Klasse \"RoomType\"."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Copy = TKeyStorage::Create();
    try {
      // Reading has to leave by the exception; reaching the next line means the broken text was
      // accepted. An exception of any other type is not caught and fails the test as well.
      LoadXML(*Copy, C.Text);
      ADD_FAILURE() << "loaded";
    } catch (const ETesselDataObjectReaderError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

TEST_F(VELSchluesselFormTest, ValuesWithDefaultsAndTablesMayBeMissing) {
  // The counterpart of the test above. The code is the only value given, even CID is missing, and
  // of the 34 tables only RoomTypes appears.
  auto Copy = TKeyStorage::Create();
  LoadXML(*Copy, Document("  <Directories Class=\"Directories\" ID=\"{7E000000-0000-0000-0000-"
                          "000000000020}\">\n    <RoomTypes>\n      <Items>\n        <Item "
                          "Class=\"RoomType\" ID=\"{7E000000-0000-0000-0000-000000000001}\">\n"
                          "          <Code>PC</Code>\n        </Item>\n      </Items>\n"
                          "    </RoomTypes>\n  </Directories>\n"));
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    EXPECT_EQ(Copy->Directories->Table(I).Count(),
              KeyRows[I].Tag == std::u16string_view(u"RoomTypes") ? 1 : 0);
  }
  const TVELSchluessel* Entry = Copy->Directories->Raumtypen().GetItem(0);
  EXPECT_EQ(Entry->CustomID(), u"");
  EXPECT_EQ(Entry->Schluessel(), u"");
  EXPECT_EQ(Entry->GueltigVon(), 0);
  EXPECT_EQ(Entry->QuorinID(), 0);
  // Empty tables are left out.
  Copy->ClearStamps();
  // The tag is searched without its closing bracket, so that an empty element of the short form
  // would be found as well.
  EXPECT_EQ(SavedXML(*Copy).find("<AbsenceReasons"), std::string::npos);
}

// --- The two classes of "SchoolType" ------------------------------------------------------------

TEST_F(VELSchluesselTest, ReferencesToEntriesOfBothSchoolTypeTablesLoad) {
  // Both entries carry the same code and are stored under the same class name. Only the ID and the
  // table they stand in tell them apart, so a reader that went by name or code would mix them up.
  TVELSchulform* Form = Add<TVELSchulform>(Keys().Schulformen(), u"GY", IDOf(1));
  TVELSchultyp* Type = Add<TVELSchultyp>(Keys().Schultypen(), u"GY", IDOf(2));
  // One holder goes into each list. When the document is read, the one in Before names entries
  // that do not exist yet, and the one in After names entries already there.
  for (TVELDataList* List : {Storage->Before.get(), Storage->After.get()}) {
    auto Holder = TSchoolTypeHolder::Create(Storage.get());
    Holder->Schultyp = Type;
    Holder->Schulform = Form;
    List->Add(Holder.release());
  }
  const std::string XML = SavedXML(*Storage);
  // Searches for the reference, recognisable by its short closing. The next check finds the entry
  // itself under the same class name and ID.
  EXPECT_NE(XML.find("<SchoolType Class=\"SchoolType\" ID=\"{7E000000-0000-0000-0000-"
                     "000000000002}\" />"),
            std::string::npos)
      << "written under the one name: " << XML;
  EXPECT_NE(XML.find("<Item Class=\"SchoolType\" ID=\"{7E000000-0000-0000-0000-000000000002}\">"),
            std::string::npos);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);

  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TKeyStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    TVELSchluessel* ReadForm = Copy->Directories->Schulformen().GetItem(0);
    TVELSchluessel* ReadType = Copy->Directories->Schultypen().GetItem(0);
    EXPECT_TRUE(ReadForm->Is<TVELSchulform>());
    EXPECT_TRUE(ReadType->Is<TVELSchultyp>());
    EXPECT_EQ(ReadType->DisplayName(), u"Schultyp \"GY\"");
    for (TVELDataList* List : {Copy->Before.get(), Copy->After.get()}) {
      ASSERT_EQ(List->Count(), 1);
      const auto* Holder = static_cast<TSchoolTypeHolder*>(List->GetItem(0));
      // Compares pointers: each reference must lead to the entry in the table, not to a second
      // object with the same ID. Going by the name alone, the registry would choose TVELSchulform,
      // which would be wrong for this reference.
      EXPECT_EQ(Holder->Schultyp, ReadType);
      EXPECT_EQ(Holder->Schulform, ReadForm);
    }
    // Both documents are cleared and saved again here, since the texts loaded above were saved
    // with their stamps. Clearing Storage a second time in the next round changes nothing.
    Copy->ClearStamps();
    Storage->ClearStamps();
    EXPECT_EQ(SavedXML(*Copy), SavedXML(*Storage));
  }
}

// --- Look-ups ---------------------------------------------------------------------------------

TEST_F(VELSchluesselTest, LookUpsCompareExactlyAndTakeTheFirst) {
  TVELSchluesselverzeichnis& Table = Keys().Raumtypen();
  // Searching for an empty text must not match anything here, nor fail.
  EXPECT_EQ(Table.FindKuerzel(u""), nullptr) << "an empty table finds nothing";
  TVELRaumtyp* Upper = Add<TVELRaumtyp>(Table, u"AB");
  TVELRaumtyp* Blank = Add<TVELRaumtyp>(Table, u" ab");
  // Shares its code, and further down its key, with Upper. As the later of the two it must never
  // be returned.
  TVELRaumtyp* Twin = Add<TVELRaumtyp>(Table, u"AB");
  Upper->SetSchluessel(u"S1");
  Upper->SetBezeichnung(u"Labor");
  Upper->SetQuorinID(5);
  Upper->SetCustomID(u"c1");
  Twin->SetSchluessel(u"S1");
  Blank->SetBezeichnung(u"labor");
  // Twin has the number 0 as well, by its initial value. FindQuorinID(0) has to give Blank because
  // it stands earlier, which also shows that 0 is looked up like any other number and does not
  // mean "none".
  Blank->SetQuorinID(0);

  EXPECT_EQ(Table.FindKuerzel(u"AB"), Upper) << "the first of two";
  EXPECT_EQ(Table.FindKuerzel(u"ab"), nullptr) << "case counts";
  EXPECT_EQ(Table.FindKuerzel(u" ab"), Blank) << "blanks count";
  EXPECT_EQ(Table.FindKuerzel(u"AB "), nullptr);
  EXPECT_EQ(Table.FindSchluessel(u"S1"), Upper);
  EXPECT_EQ(Table.FindSchluessel(u"s1"), nullptr);
  // Upper is named "Labor" and stands first, so a search that ignored case would return it instead
  // of Blank.
  EXPECT_EQ(Table.FindBezeichnung(u"labor"), Blank);
  EXPECT_EQ(Table.FindBezeichnung(u"LABOR"), nullptr);
  EXPECT_EQ(Table.FindQuorinID(5), Upper);
  EXPECT_EQ(Table.FindQuorinID(0), Blank);
  EXPECT_EQ(Table.FindQuorinID(6), nullptr);
  EXPECT_EQ(Table.FindCustomID(u"c1"), Upper);
  EXPECT_EQ(Table.FindCustomID(u"C1"), nullptr);

  // A table that meets an object of another class in a typed access raises.
  TTesselDataPtr<TTestMaster> Stranger = TTestMaster::Create(Storage.get());
  Stranger->SetCustomID(u"s");
  // The table accepts the foreign object; the class is checked only on typed access. As the
  // look-ups go from the front, putting it at index 0 makes them raise even though an entry "AB"
  // follows.
  Table.Insert(0, Stranger.release());
  EXPECT_THROW(Table.GetItem(0), EInvalidCast);
  EXPECT_THROW(Table.FindKuerzel(u"AB"), EInvalidCast);
  // Raises although the custom ID would match and the object does have one: the cast comes before
  // the comparison.
  EXPECT_THROW(Table.FindCustomID(u"s"), EInvalidCast);
  // Upper has moved from index 0 to 1 and can still be reached, as this access does not touch the
  // foreign object.
  EXPECT_EQ(Table.GetItem(1), Upper);
}

TEST_F(VELSchluesselTest, DisplayNamesCarryTheCode) {
  // The code contains a format placeholder on purpose. It has to appear unchanged in the name.
  EXPECT_EQ(Add<TVELLehrerfehlgrunddetail>(Keys().LehrerfehlgrundDetails(), u"x%s")->DisplayName(),
            u"Lehrerfehlgrunddetails  \"x%s\"")
      << "two blanks, and the code is no pattern";
  EXPECT_EQ(Add<TVELVertretungsentfall>(Keys().Vertretungsentfaelle(), u"")->DisplayName(),
            u"Vertretungsentfallgrund \"\"");
  // The display name of the class needs no code, and the entry no document.
  EXPECT_EQ(TVELSchultyp::Create()->DisplayClassName(), u"Schultyp");
}

// --- The container ------------------------------------------------------------------------------

TEST_F(VELSchluesselTest, AssignSettersAndClearCoverEveryTable) {
  auto Other = TKeyStorage::Create();
  FillEveryTable(*Other);
  Other->Directories->SetCustomID(u"dirs");
  // Far above what the few steps on Storage would reach, so that the version checked after Assign
  // must come from here.
  Other->SetFileVersion(77);

  Keys().Assign(Other->Directories.get());
  EXPECT_EQ(Keys().CustomID(), u"dirs");
  EXPECT_GE(Storage->FileVersion(), 77) << "taken over, then counted on by the tables' copies";
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    SCOPED_TRACE(ToUtf8(KeyRows[I].ClassName));
    const TVELSchluesselverzeichnis& Table = Keys().Table(I);
    ASSERT_EQ(Table.Count(), 1);
    const TVELSchluessel* Copy = Table.GetItem(0);
    EXPECT_EQ(UString(Copy->DataClassType().ClassName()), KeyRows[I].ClassName);
    EXPECT_EQ(Copy->Bezeichnung(), KeyRows[I].ClassName);
    EXPECT_NE(Copy, Other->Directories->Table(I).GetItem(0)) << "a copy";
    EXPECT_EQ(Copy->Owner(), &Table);
  }
  // Assign takes nothing from an object of another class.
  Keys().Assign(Add<TVELRaumtyp>(Keys().Raumtypen(), u"R"));
  // One entry came from the assignment above, the other is "R", which the argument itself has just
  // added. Had the call assigned anything, the count would differ.
  EXPECT_EQ(Keys().Raumtypen().Count(), 2);

  // A setter replaces the contents; given its own table it keeps it.
  Keys().SetRaumtypen(Other->Directories->Rollen());
  // The two room types are gone and the one role has taken their place. Its name still says
  // "TVELRolle", the mark set by FillEveryTable.
  ASSERT_EQ(Keys().Raumtypen().Count(), 1);
  EXPECT_EQ(Keys().Raumtypen().GetItem(0)->Bezeichnung(), u"TVELRolle");
  // A setter that first emptied the target and then copied would lose everything when given its
  // own table.
  Keys().SetRollen(Keys().Rollen());
  EXPECT_EQ(Keys().Rollen().Count(), 1);

  // Switched on only now, so the copies made above are not counted. Each of the 34 tables still
  // holds one entry, which makes at least one operation per table when they are cleared.
  Storage->ChangeLog().Activate();
  Keys().Clear();
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    EXPECT_TRUE(Keys().Table(I).IsEmpty());
  }
  EXPECT_GE(Storage->ChangeLog().OperationCount(), 34) << "cleared through the journal";
}

// --- Play-back ----------------------------------------------------------------------------------

class VELSchluesselPlaybackTest : public VELSchluesselTest {
protected:
  // Order matters here. The room type "PC" is added first so that both documents have it, then the
  // twin is loaded, and only then does recording begin. The log therefore holds just the edits the
  // twin lacks. The binary form is used because it keeps the IDs of the tables, so a table has the
  // same ID in both documents.
  VELSchluesselPlaybackTest() {
    Add<TVELRaumtyp>(Keys().Raumtypen(), u"PC");
    Target = TKeyStorage::Create();
    LoadBinary(*Target, SavedBinary(*Storage));
    Storage->ChangeLog().SetUserName(u"Anna");
    Storage->ChangeLog().Activate();
  }
  // Sends the log through its stored form before playing it back, as if it had travelled to
  // another user. What the log does not store cannot help the play-back.
  bool Replay() {
    TTesselDataChangeLog Travelled(u"Bert");
    TMemoryStream Stream;
    Storage->ChangeLog().SaveToStream(Stream);
    // Saving leaves the position behind the last byte; without going back to the start there would
    // be nothing to read.
    Stream.SetPosition(0);
    Travelled.LoadFromStream(Stream);
    return Travelled.Playback(*Target, u"Bert");
  }

  TTesselDataPtr<TKeyStorage> Target;
};

TEST_F(VELSchluesselPlaybackTest, ATableTakesEntriesOfItsClass) {
  Add<TVELRaumtyp>(Keys().Raumtypen(), u"Lab");
  Add<TVELLehrerfehlgrund>(Keys().Lehrerfehlgruende(), u"K");
  // The two classes of "SchoolType": each table makes its own.
  Add<TVELSchulform>(Keys().Schulformen(), u"F");
  // The twin has to create this entry anew from the log. By the name "SchoolType" alone it would
  // become a TVELSchulform, so the class has to come from the table.
  Add<TVELSchultyp>(Keys().Schultypen(), u"T");
  EXPECT_TRUE(Replay());
  ASSERT_EQ(Target->Directories->Raumtypen().Count(), 2);
  // Index 0 is "PC", which was already there when the twin was loaded; the replayed entry follows
  // it.
  EXPECT_EQ(Target->Directories->Raumtypen().GetItem(1)->Kuerzel(), u"Lab");
  EXPECT_TRUE(Target->Directories->Lehrerfehlgruende().GetItem(0)->Is<TVELLehrerfehlgrund>());
  ASSERT_EQ(Target->Directories->Schulformen().Count(), 1);
  // Compares the class objects themselves, which is stricter than Is: a derived class would not
  // pass either.
  EXPECT_EQ(&Target->Directories->Schulformen().GetItem(0)->DataClassType(),
            &TVELSchulform::StaticDataClass());
  ASSERT_EQ(Target->Directories->Schultypen().Count(), 1);
  EXPECT_EQ(&Target->Directories->Schultypen().GetItem(0)->DataClassType(),
            &TVELSchultyp::StaticDataClass());
  EXPECT_EQ(Target->Directories->Schultypen().GetItem(0)->Kuerzel(), u"T");
}

TEST_F(VELSchluesselPlaybackTest, ATableRefusesAnEntryOfAnotherClass) {
  struct TCase {
    const char* Name;
    // Held as a function so that the edit runs inside the loop, after the log has been cleared for
    // its case.
    std::function<void()> Edit;
    std::u16string Message;
  };
  // The messages name the entry by its display name but the table by the class name in the code,
  // such as TVELRaumtyp. An empty message means that only the type of the conflict is checked.
  const TCase Cases[] = {
      {"a role among the room types", [&] { Add<TVELRolle>(Keys().Raumtypen(), u"R"); },
       u"Rolle \"R\" kann nicht in ein Schl\u00FCsselverzeichnis der Klasse TVELRaumtyp "
       u"eingef\u00FCgt werden."},
      {"a room's absence reason among those of classes",
       [&] { Add<TVELRaumfehlgrund>(Keys().Klassenfehlgruende(), u"F"); },
       u"Raumfehlgrund \"F\" kann nicht in ein Schl\u00FCsselverzeichnis der Klasse "
       u"TVELKlassenfehlgrund eingef\u00FCgt werden."},
      {"no key at all", [&] { Keys().Rollen().Add(TTestMaster::Create(Storage.get()).release()); },
       u""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Removes the operations of the previous case, which would otherwise be replayed first and
    // raise its conflict again. The wrong entries stay in Storage, but only the log reaches the
    // twin.
    Storage->ChangeLog().Clear();
    // The edit itself succeeds: a table takes the foreign entry when it is added directly and
    // refuses it only during play-back.
    C.Edit();
    try {
      Replay();
      ADD_FAILURE() << "the entry was taken";
    } catch (const ETesselDataConflict& E) {
      EXPECT_EQ(E.ConflictType(), TTesselDataConflictType::ctSemanticConflict);
      if (!C.Message.empty()) {
        EXPECT_EQ(E.Message(), C.Message);
      }
    }
    // The one entry is "PC" from the fixture. The same Target serves all cases, so whatever a
    // refused play-back left behind would show here.
    EXPECT_EQ(Target->Directories->Raumtypen().Count(), 1) << "rolled back";
    EXPECT_TRUE(Target->Directories->Klassenfehlgruende().IsEmpty());
    EXPECT_TRUE(Target->Directories->Rollen().IsEmpty());
  }
}

} // namespace
} // namespace velora::modeltest
