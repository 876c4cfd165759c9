/*
 * Checks how students and their course selections are stored, changed, copied, named and looked
 * up. Objects are built in a test storage, either changed directly or saved as XML and binary, and
 * then compared with expected fragments or with a copy loaded into a second storage. Loaded
 * objects are found by position, so the order in which a test adds masters and items is part of
 * its expectations. Tests of stored forms clear the stamps just before saving, after the last
 * change. Tests of setters compare the storage's change counter before and after a call. The
 * look-up tests build on the same fixture and add four students whose list positions serve as
 * expected results.
 */
#include "MasterDataTestSupport.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "model/VELFach.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"
#include "model/VELVeranstaltung.h"
#include "model/VELZeitrahmen.h"

#include <algorithm>
#include <functional>

namespace velora::modeltest {
namespace {

// The IDs are fixed because they appear literally in the expected XML and binary. Changing one
// here means changing the golden text that contains it too.
const TGUID StudentID = StringToGUID(u"{7A000000-0000-0000-0000-000000000001}");
const TGUID OtherID = StringToGUID(u"{7A000000-0000-0000-0000-000000000002}");
const TGUID SelectionID = StringToGUID(u"{7A000000-0000-0000-0000-000000000003}");
const TGUID SubjectID = StringToGUID(u"{7A000000-0000-0000-0000-000000000004}");
const TGUID ClassID = StringToGUID(u"{7A000000-0000-0000-0000-000000000005}");
const TGUID TeacherID = StringToGUID(u"{7A000000-0000-0000-0000-000000000006}");
const TGUID CourseID = StringToGUID(u"{7A000000-0000-0000-0000-000000000007}");
const TGUID LessonTypeID = StringToGUID(u"{7A000000-0000-0000-0000-000000000008}");
// These four identify a student's own lists rather than objects. A list's head in the binary form
// carries its ID, so the golden binary test has to assign them.
const TGUID SelectionsID = StringToGUID(u"{7A000000-0000-0000-0000-0000000000A1}");
const TGUID AbsencesID = StringToGUID(u"{7A000000-0000-0000-0000-0000000000A2}");
const TGUID EventsID = StringToGUID(u"{7A000000-0000-0000-0000-0000000000A3}");
const TGUID PreferencesID = StringToGUID(u"{7A000000-0000-0000-0000-0000000000A4}");

class VELSchuelerTest : public ModelTest {
protected:
  // GoogleTest constructs a new fixture for each test, so every test starts with its own empty
  // storage and its objects get predictable positions.
  VELSchuelerTest() {
    // Events are registered with the plan's other content classes; these
    // tests read references to them already.
    DataClassRegistry().AddClass<TVELVeranstaltung>();
    Storage = TTestModelStorage::Create();
  }

  // An empty GUID stands for "no ID given" and selects the Create overload that takes only the
  // storage. Tests pass an ID when the expected output or a later check depends on it.
  template <class T> T* AddMaster(UStringView ACode, const TGUID& AnID = TGUID()) {
    TTesselDataPtr<T> Object =
        AnID == TGUID() ? T::Create(Storage.get()) : T::Create(Storage.get(), AnID);
    Object->SetKuerzel(ACode);
    // The raw pointer is taken before release() empties the smart pointer. From then on the object
    // belongs to the storage's list, so callers use the result without freeing it.
    T* Result = Object.get();
    Storage->Masters->Add(Object.release());
    return Result;
  }
  // Works like AddMaster but files the object under Items and sets no code. The two lists count
  // positions separately, so the first item is at 0 however many masters exist.
  template <class T> T* AddItem(const TGUID& AnID = TGUID()) {
    TTesselDataPtr<T> Object =
        AnID == TGUID() ? T::Create(Storage.get()) : T::Create(Storage.get(), AnID);
    T* Result = Object.get();
    Storage->Items->Add(Object.release());
    return Result;
  }

  TVELSchueler* AddStudent(UStringView ACode, const TGUID& AnID = TGUID()) {
    return AddMaster<TVELSchueler>(ACode, AnID);
  }

  // Clears the stamps of the storage, the student, its lists and selections.
  void ClearStamps(TVELSchueler& AStudent) {
    // Has to run after the last setter or Add of a test, since a later change could stamp an
    // object again and alter the saved text.
    Storage->ClearStamps();
    // The four lists have different static types, so each is cast to the common base to fit into
    // one initializer list.
    for (TTesselDataList* List : {static_cast<TTesselDataList*>(&AStudent.Kurswahlen()),
                                  static_cast<TTesselDataList*>(&AStudent.Fehlzeiten()),
                                  static_cast<TTesselDataList*>(&AStudent.Veranstaltungen()),
                                  static_cast<TTesselDataList*>(&AStudent.Zeitpraeferenzen())}) {
      TTestModelStorage::ClearStamps(*List);
      // Goes one level deep: the entries of each list are cleared, but not lists that such an
      // entry might hold itself.
      for (TTesselDataObject* Item : *List) {
        TTestModelStorage::ClearStamps(*Item);
      }
    }
  }

  // The file version serves as a change counter. Tests compare it with an earlier reading and do
  // not expect a particular absolute value.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- Course selections ---------------------------------------------------------------------------

TEST_F(VELSchuelerTest, GoldenFormsOfANewCourseSelection) {
  TVELSchueler* Student = AddStudent(u"S", StudentID);
  Student->Kurswahlen().AssignID(SelectionsID);
  auto Selection = TVELKurswahl::Create(Storage.get(), SelectionID);
  // Keeps access to the selection after release() has handed it to the student's list; the binary
  // check below writes this one object alone.
  TVELKurswahl* New = Selection.get();
  Student->Kurswahlen().Add(Selection.release());
  ClearStamps(*Student);
  // The half-year text has its six characters even for no half-year, so it
  // is always there.
  const std::string XML = SavedXML(*Storage);
  // Searches for a fragment instead of comparing the whole document, so other parts of the file
  // may change freely. Indentation and line breaks inside the fragment still have to match
  // exactly.
  EXPECT_NE(XML.find(R"(        <CourseSelection>
          <Items>
            <Item Class="CourseSelection" ID="{7A000000-0000-0000-0000-000000000003}">
              <CID />
              <Selected>000000</Selected>
            </Item>
          </Items>
        </CourseSelection>
)"),
            std::string::npos)
      << XML;
  // Unlike the XML, the binary form has no element names and leaves out no default values. Each
  // field stands at its place, so adding or reordering a field in the writer shifts everything
  // after it. The course number's default of -1 appears as four FF bytes.
  EXPECT_EQ(ToHex(WrittenBinary(*New, Storage.get())),
            ToHex(hex(std::string(ModelObjectHead) + StringHex(u"") // Attributes
                      + StringHex(u"")                              // Comment
                      + NilRefHex() + NilRefHex() + NilRefHex()     // Subject, topic, status
                      + "00 "                                       // Fix
                      + StringHex(u"000000")                        // Selected
                      + NilRefHex()                                 // Course
                      + "FF FF FF FF"                               // CourseNo -1
                        "00 00 00 00"                               // CourseCount
                        "00 00 00 00 "                              // SetLessonsCount
                      + NilRefHex())));                             // LessonType
}

// Fills a selection with values that differ from the defaults, so a field lost in either format
// shows up as a default in the copy. Subject and student become masters 0 and 1, lesson type and
// course become items 0 and 1; the loaded copies are looked up by these positions.
TEST_F(VELSchuelerTest, CourseSelectionsRoundTrip) {
  TVELFach* Subject = AddMaster<TVELFach>(u"M", SubjectID);
  TVELUnterrichtsart* LessonType = AddItem<TVELUnterrichtsart>(LessonTypeID);
  LessonType->SetKuerzel(u"LK");
  TVELVeranstaltung* Course = AddItem<TVELVeranstaltung>(CourseID);
  TVELSchueler* Student = AddStudent(u"S", StudentID);
  auto Selection = TVELKurswahl::Create(Storage.get(), SelectionID);
  Selection->SetAttribute(u"a");
  Selection->SetBemerkung(u"b");
  Selection->SetFach(Subject);
  Selection->SetFix(true);
  // The numbers are half-years counted from 1. {1, 6} sets the first and sixth of six characters,
  // which gives 100001 in the XML.
  Selection->SetGewaehlt(TVELGewaehlt{1, 6});
  Selection->SetKurs(Course);
  Selection->SetKursNr(2);
  Selection->SetPflicht(3);
  Selection->SetStunden(4);
  Selection->SetUnterrichtsart(LessonType);
  Student->Kurswahlen().Add(Selection.release());
  ClearStamps(*Student);
  const std::string XML = SavedXML(*Storage);
  EXPECT_NE(
      XML.find(
          R"(            <Item Class="CourseSelection" ID="{7A000000-0000-0000-0000-000000000003}">
              <CID />
              <Attributes>a</Attributes>
              <Comment>b</Comment>
              <Subject Class="Subject" ID="{7A000000-0000-0000-0000-000000000004}" />
              <Fix>1</Fix>
              <Selected>100001</Selected>
              <Course Class="Event" ID="{7A000000-0000-0000-0000-000000000007}" />
              <CourseNo>2</CourseNo>
              <CourseCount>3</CourseCount>
              <SetLessonsCount>4</SetLessonsCount>
              <LessonType Class="LessonType" ID="{7A000000-0000-0000-0000-000000000008}" />
            </Item>
)"),
      std::string::npos)
      << XML;
  // Both forms are saved from the same unchanged storage before any loading, so the two passes of
  // the loop must produce equal objects.
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    // The cast checks that position 1 holds a student. ASSERT_NE stops the test there, because the
    // lines below dereference the pointer.
    const auto* ReadStudent = dynamic_cast<const TVELSchueler*>(Copy->Masters->GetItem(1));
    ASSERT_NE(ReadStudent, nullptr);
    ASSERT_EQ(ReadStudent->Kurswahlen().Count(), 1);
    const TVELKurswahl* Read = ReadStudent->Kurswahlen().GetItem(0);
    EXPECT_EQ(Read->Attribute(), u"a");
    EXPECT_EQ(Read->Bemerkung(), u"b");
    // References must point to objects of the loaded storage. Comparing with the original subject
    // would fail, since the copy has its own instances.
    EXPECT_EQ(Read->Fach(), Copy->Masters->GetItem(0));
    EXPECT_TRUE(Read->Fix());
    EXPECT_EQ(Read->Gewaehlt(), (TVELGewaehlt{1, 6}));
    EXPECT_EQ(Read->Kurs(), Copy->Items->GetItem(1));
    EXPECT_EQ(Read->KursNr(), 2);
    EXPECT_EQ(Read->Pflicht(), 3);
    EXPECT_EQ(Read->Stunden(), 4);
    EXPECT_EQ(Read->Unterrichtsart(), Copy->Items->GetItem(0));
    // The student is not among the selection's stored elements; it follows from the list in which
    // the loaded selection sits.
    EXPECT_EQ(Read->Schueler(), ReadStudent);
  }
  // A malformed half-year text reads as none.
  TVELKurswahl* Own = Student->Kurswahlen().GetItem(0);
  // The text has seven characters instead of six. Reading into the existing selection also resets
  // what the XML does not mention: the course number goes from 2 back to -1 and the subject from M
  // to none.
  ReadPropertiesFromXML(*Own, Storage.get(), "<Selected>1111111</Selected>");
  EXPECT_TRUE(Own->Gewaehlt().IsEmpty());
  EXPECT_EQ(Own->KursNr(), -1);
  EXPECT_EQ(Own->Fach(), nullptr);
}

// A course goes with its subject, so setting a different subject clears it. This gives Assign an
// order to keep: subject first, then course.
TEST_F(VELSchuelerTest, ANewSubjectDropsTheCourseAndAssignKeepsTheSourcesCourse) {
  TVELFach* Subject = AddMaster<TVELFach>(u"M", SubjectID);
  TVELFach* Other = AddMaster<TVELFach>(u"D", OtherID);
  TVELVeranstaltung* Course = AddItem<TVELVeranstaltung>(CourseID);
  TVELKurswahl* Selection = AddItem<TVELKurswahl>(SelectionID);
  Selection->SetFach(Subject);
  Selection->SetKurs(Course);
  // Read after the setup, so that only the following SetFach calls count towards the difference.
  std::int64_t Before = Changes();
  Selection->SetFach(Subject);
  EXPECT_EQ(Selection->Kurs(), Course) << "the same subject keeps the course";
  EXPECT_EQ(Changes(), Before);
  Selection->SetFach(Other);
  EXPECT_EQ(Selection->Kurs(), nullptr);
  // The cleared course is not counted separately: the counter rises by 1, not by 2.
  EXPECT_EQ(Changes(), Before + 1) << "one change for both";

  Selection->SetFach(Subject);
  Selection->SetKurs(Course);
  Selection->SetGewaehlt(TVELGewaehlt{2});
  Selection->Temperature = 9;
  auto Copy = TVELKurswahl::Create(Storage.get());
  // Gives the copy a different subject first, so that Assign really changes it and triggers the
  // clearing. If the course were copied before the subject, it would be lost here.
  Copy->SetFach(Other);
  Copy->Assign(Selection);
  EXPECT_EQ(Copy->Fach(), Subject);
  EXPECT_EQ(Copy->Kurs(), Course) << "the course is copied after the subject";
  EXPECT_EQ(Copy->Gewaehlt(), TVELGewaehlt{2});
  EXPECT_EQ(Copy->Temperature, 0) << "not copied";
  // A source of another class is accepted but leaves the selection's values as they were.
  Copy->Assign(Subject);
  EXPECT_EQ(Copy->Fach(), Subject);
}

// A selection finds its student through the list that holds it, so the answer changes when it is
// added to a list. Without a list, or with a list whose owner is not a student, the result is
// null.
TEST_F(VELSchuelerTest, ASelectionsStudentIsTheOwnerOfItsListWhenThatIsAStudent) {
  TVELSchueler* Student = AddStudent(u"S");
  auto Selection = TVELKurswahl::Create(Storage.get());
  EXPECT_EQ(Selection->Schueler(), nullptr) << "in no list";
  TVELKurswahl* InStudent = Selection.get();
  Student->Kurswahlen().Add(Selection.release());
  EXPECT_EQ(InStudent->Schueler(), Student);
  // A selection list owned by another kind of object.
  EXPECT_EQ(AddItem<TVELKurswahl>(SelectionID)->Schueler(), nullptr);
  // The holder is declared before the list, and locals are destroyed in reverse order, so the list
  // goes first and its owner outlives it.
  auto Holder = TTestPlanobjekt::Create(Storage.get());
  auto Foreign = TVELKurswahlliste::Create(Holder.get(), true);
  Foreign->Add(TVELKurswahl::Create(Storage.get()).release());
  EXPECT_EQ(Foreign->GetItem(0)->Schueler(), nullptr);
}

// Each row names a property with one call that repeats its initial value and one that changes it.
// SetFach is left to the test above because it also affects the course. A new simple property
// needs a row here.
TEST_F(VELSchuelerTest, CourseSelectionSettersRecordAChangeOnlyWhenTheValueDiffers) {
  TVELKurswahl* Selection = AddItem<TVELKurswahl>(SelectionID);
  TVELVeranstaltung* Course = AddItem<TVELVeranstaltung>(CourseID);
  TVELUnterrichtsart* LessonType = AddItem<TVELUnterrichtsart>(LessonTypeID);
  TVELFachstatus* Status = AddItem<TVELFachstatus>();
  TVELFachschwerpunkt* Topic = AddItem<TVELFachschwerpunkt>();
  struct TCase {
    const char* Name;
    // Same must pass the value a new selection starts with, and Different any other value.
    std::function<void()> Same, Different;
  };
  // The lambdas capture the local pointers by reference, which works because they are run before
  // this test function returns.
  const std::vector<TCase> Cases = {
      {"Attribute", [&] { Selection->SetAttribute(u""); },
       [&] {
         Selection->SetAttribute(u"x");
       }},
      {"Bemerkung", [&] { Selection->SetBemerkung(u""); },
       [&] {
         Selection->SetBemerkung(u"x");
       }},
      {"Fachschwerpunkt", [&] { Selection->SetFachschwerpunkt(nullptr); },
       [&] {
         Selection->SetFachschwerpunkt(Topic);
       }},
      {"Fachstatus", [&] { Selection->SetFachstatus(nullptr); },
       [&] {
         Selection->SetFachstatus(Status);
       }},
      {"Fix", [&] { Selection->SetFix(false); },
       [&] {
         Selection->SetFix(true);
       }},
      {"Gewaehlt", [&] { Selection->SetGewaehlt({}); },
       [&] {
         Selection->SetGewaehlt({3});
       }},
      {"Kurs", [&] { Selection->SetKurs(nullptr); },
       [&] {
         Selection->SetKurs(Course);
       }},
      {"KursNr", [&] { Selection->SetKursNr(-1); },
       [&] {
         // Zero counts as a change here because a new selection's course number is -1. For the two
         // counts below, zero is the initial value.
         Selection->SetKursNr(0);
       }},
      {"Pflicht", [&] { Selection->SetPflicht(0); },
       [&] {
         Selection->SetPflicht(1);
       }},
      {"Stunden", [&] { Selection->SetStunden(0); },
       [&] {
         Selection->SetStunden(1);
       }},
      {"Unterrichtsart", [&] { Selection->SetUnterrichtsart(nullptr); },
       [&] {
         Selection->SetUnterrichtsart(LessonType);
       }},
  };
  // All rows share one selection, so each may touch just its own property. Same has to run before
  // Different, since afterwards the initial value would itself be a change.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::int64_t Before = Changes();
    Case.Same();
    EXPECT_EQ(Changes(), Before);
    Case.Different();
    // Exactly one step is expected: a setter that counted twice would fail as well as one that
    // counted nothing.
    EXPECT_EQ(Changes(), Before + 1);
  }
}

// --- Students: stored form -----------------------------------------------------------------------

TEST_F(VELSchuelerTest, GoldenXMLOfANewAndAFullStudent) {
  // The first student gets nothing but a code and shows which elements appear for defaults. The
  // second has its properties set and shows the names, order and formats of the elements.
  AddStudent(u"N", OtherID);
  TVELKlasse* Class = AddMaster<TVELKlasse>(u"5a", ClassID);
  TVELLehrer* Teacher = AddMaster<TVELLehrer>(u"MUE", TeacherID);
  TVELSchueler* Student = AddStudent(u"S1", StudentID);
  Student->SetAttribute(3);
  Student->SetGeschlecht(TVELGeschlecht::gWeiblich);
  Student->SetGebDatum(EncodeDate(2010, 5, 17));
  // This also enters the student in the class's list. The student's own fragment shows just the
  // reference to the class.
  Student->SetKlasse(Class);
  Student->SetSchluessel(u"k");
  Student->SetMittelname(u"Maria");
  Student->SetNachname(u"Muster");
  Student->SetLerngruppe(2);
  Student->SetVorname(u"Anna");
  Student->SetSchulnummer(u"123");
  Student->SetSchuelerNr(u"S-1");
  Student->SetTutor(Teacher);
  Student->SetPostleitzahl(u"12345");
  Student->SetOrt(u"Ort");
  Student->SetStrasse(u"Weg 1");
  Student->SetEmail(u"a@b.de");
  Student->SetTelefon(u"0123");
  Student->SetPruefung(u"P");
  Student->SetHinweis(u"H");
  Student->SetUsername(u"anna");
  Student->SetKeineFachwahl(true);
  Student->SetStufe(7);
  ClearStamps(*Student);
  const std::string XML = SavedXML(*Storage);
  // A new student writes its gender and an empty examination.
  EXPECT_NE(XML.find(
                R"(      <Item Class="Student" ID="{7A000000-0000-0000-0000-000000000002}">
        <CID />
        <Code>N</Code>
        <Gender>0</Gender>
        <Audit />
      </Item>
)"),
            std::string::npos)
      << XML;
  // The female gender is stored as the number 2, the date in year-month-day form, and class and
  // tutor as references with class name and ID. A level of 7 is written, while the new student
  // above, whose level is -1, has no such element.
  EXPECT_NE(XML.find(
                R"(      <Item Class="Student" ID="{7A000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>S1</Code>
        <Attributes>3</Attributes>
        <Gender>2</Gender>
        <DateOfBirth>2010-05-17</DateOfBirth>
        <Class Class="Class" ID="{7A000000-0000-0000-0000-000000000005}" />
        <Key>k</Key>
        <MiddleName>Maria</MiddleName>
        <Surname>Muster</Surname>
        <StudyGroup>2</StudyGroup>
        <FirstName>Anna</FirstName>
        <SchoolNumber>123</SchoolNumber>
        <StudentNo>S-1</StudentNo>
        <Tutor Class="Teacher" ID="{7A000000-0000-0000-0000-000000000006}" />
        <ZipCode>12345</ZipCode>
        <Location>Ort</Location>
        <Street>Weg 1</Street>
        <Email>a@b.de</Email>
        <Phone>0123</Phone>
        <Audit>P</Audit>
        <Hint>H</Hint>
        <Username>anna</Username>
        <NoCourseSelecting>1</NoCourseSelecting>
        <Level>7</Level>
      </Item>
)"),
            std::string::npos)
      << XML;
}

// Fixes the field order of the binary form: the part shared with other plan objects comes first,
// the student's own fields begin at Attributes.
TEST_F(VELSchuelerTest, GoldenBinaryOfAStudent) {
  TVELSchueler* Student = AddStudent(u"S", StudentID);
  // Even an empty list writes a head with its ID, so all four lists need a known one before the
  // bytes can be compared.
  Student->Kurswahlen().AssignID(SelectionsID);
  Student->Fehlzeiten().AssignID(AbsencesID);
  Student->Veranstaltungen().AssignID(EventsID);
  Student->Zeitpraeferenzen().AssignID(PreferencesID);
  // A first name and a gender are set so that at least two fields stand out among the zeros and
  // empty texts and a shift between fields is noticed.
  Student->SetVorname(u"A");
  Student->SetGeschlecht(TVELGeschlecht::gMaennlich);
  ClearStamps(*Student);
  const std::string Empty = StringHex(u"");
  // Numbers are written with the low byte first, as the colour's FF FF FF 1F shows. The male
  // gender takes the single byte 01, and the level's default of -1 four FF bytes.
  EXPECT_EQ(ToHex(WrittenBinary(*Student, Storage.get())),
            ToHex(hex(MasterHead(u"S") + ListHead(AbsencesID, 0) // AbsenceTimes
                      + "FF FF FF 1F "                           // Color
                      + ListHead(EventsID, 0)                    // Events
                      + Empty                                    // Comments
                      + "00 00 00 00 00 00 00 00"                // SubstitutionChange
                        "00 00 00 00 "                           // the four flags
                      + ListHead(PreferencesID, 0)               // TimePreferences
                      + NilRefHex()                              // TimeFrame
                      + "00 00 00 00"                            // Attributes
                        "01"                                     // Gender
                        "00 00 00 00 00 00 00 00 "               // DateOfBirth
                      + ListHead(SelectionsID, 0)                // CourseSelection
                      + NilRefHex()                              // Class
                      + Empty + Empty + Empty                    // Key, MiddleName, Surname
                      + "00 00 00 00 "                           // StudyGroup
                      + StringHex(u"A")                          // FirstName
                      + Empty + Empty                            // SchoolNumber, StudentNo
                      + NilRefHex()                              // Tutor
                      + Empty + Empty + Empty + Empty + Empty    // ZipCode .. Phone
                      + Empty + Empty + Empty                    // Audit, Hint, Username
                      + "00"                                     // NoCourseSelecting
                        "FF FF FF FF")));                        // Level -1
}

// The link between class and student is stored on both sides: as the student's reference and in
// the class's list. Reading must therefore set the reference without the list update that
// SetKlasse does, or the student would be listed twice.
TEST_F(VELSchuelerTest, StudentsRoundTripWithoutTouchingTheClassesLists) {
  TVELKlasse* Class = AddMaster<TVELKlasse>(u"5a", ClassID);
  TVELLehrer* Teacher = AddMaster<TVELLehrer>(u"MUE", TeacherID);
  TVELSchueler* Student = AddStudent(u"S1", StudentID);
  Student->SetKlasse(Class);
  Student->SetTutor(Teacher);
  Student->SetVorname(u"Anna");
  // Keeps the level at its default, so the copy must arrive at -1 whether or not the form writes
  // it.
  Student->SetStufe(-1);
  Student->SetGeschlecht(TVELGeschlecht::gWeiblich);
  Student->Kurswahlen().Add(TVELKurswahl::Create(Storage.get(), SelectionID).release());
  ClearStamps(*Student);
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    const auto* Read = dynamic_cast<const TVELSchueler*>(Copy->Masters->GetItem(2));
    ASSERT_NE(Read, nullptr);
    // The static cast relies on the class having been added first, which puts it at position 0.
    // The teacher follows at 1 and the student at 2.
    const auto* ReadClass = static_cast<const TVELKlasse*>(Copy->Masters->GetItem(0));
    EXPECT_EQ(Read->Klasse(), ReadClass);
    ASSERT_EQ(ReadClass->Schueler().Count(), 1) << "the class's own stored list, once";
    EXPECT_EQ(ReadClass->Schueler().GetItem(0), Read);
    EXPECT_EQ(Read->Tutor(), Copy->Masters->GetItem(1));
    EXPECT_EQ(Read->Vorname(), u"Anna");
    EXPECT_EQ(Read->Geschlecht(), TVELGeschlecht::gWeiblich);
    EXPECT_EQ(Read->Stufe(), -1);
    ASSERT_EQ(Read->Kurswahlen().Count(), 1);
    EXPECT_EQ(Read->Kurswahlen().GetItem(0)->ID(), SelectionID);
  }
}

// Reading sets elements missing from the XML to their defaults, with the gender as the exception:
// it is required, and its absence is an error.
TEST_F(VELSchuelerTest, AStudentWithoutGenderCannotBeRead) {
  TVELSchueler* Student = AddStudent(u"S", StudentID);
  // Values other than the defaults are set first; otherwise a reader that left them untouched
  // would pass as well.
  Student->SetEmail(u"old");
  Student->SetStufe(4);
  ReadPropertiesFromXML(*Student, Storage.get(), "<Code>S</Code><Gender>1</Gender>");
  EXPECT_EQ(Student->Email(), u"") << "read with the default, not the current value";
  EXPECT_EQ(Student->Stufe(), -1);
  EXPECT_EQ(Student->Pruefung(), u"");
  // A plain try block is used because the message is checked too: it has to name the missing
  // element. If nothing is thrown, ADD_FAILURE reports it.
  try {
    ReadPropertiesFromXML(*Student, Storage.get(), "<Code>S</Code><Audit>x</Audit>");
    ADD_FAILURE() << "read without a gender";
  } catch (const ETesselDataObjectReaderError& E) {
    EXPECT_NE(ToUtf8(E.Message()).find("\"Gender\""), std::string::npos) << ToUtf8(E.Message());
  }
}

// --- Students: class, level, time frame ----------------------------------------------------------

TEST_F(VELSchuelerTest, MovingAStudentMovesItBetweenTheClassesLists) {
  // SetKlasse keeps both sides in step: it takes the student out of the old class's list, enters
  // it in the new one and changes the reference.
  TVELKlasse* A = AddMaster<TVELKlasse>(u"5a", ClassID);
  TVELKlasse* B = AddMaster<TVELKlasse>(u"5b", OtherID);
  TVELSchueler* Student = AddStudent(u"S");
  Student->SetKlasse(A);
  ASSERT_EQ(A->Schueler().Count(), 1);
  // The log is switched on after the first assignment, so its operations come from the move from A
  // to B alone.
  Storage->ChangeLog().Activate();
  Student->SetKlasse(B);
  EXPECT_EQ(Student->Klasse(), B);
  EXPECT_TRUE(A->Schueler().IsEmpty());
  ASSERT_EQ(B->Schueler().Count(), 1);
  EXPECT_EQ(B->Schueler().GetItem(0), Student);
  // Two journaled list changes and the student's own change.
  std::vector<TTesselDataOperationKind> Kinds;
  for (std::int32_t I = 0; I < Storage->ChangeLog().OperationCount(); ++I) {
    Kinds.push_back(Storage->ChangeLog().GetOperation(I)->Kind());
  }
  // The counts ignore the order of operations. One deletion belongs to A's list and one insertion
  // to B's; for modifications a lower bound is enough.
  EXPECT_EQ(std::count(Kinds.begin(), Kinds.end(), TTesselDataOperationKind::okDeletion), 1);
  EXPECT_EQ(std::count(Kinds.begin(), Kinds.end(), TTesselDataOperationKind::okInsertion), 1);
  EXPECT_GE(std::count(Kinds.begin(), Kinds.end(), TTesselDataOperationKind::okModification), 1);

  // The same class again changes nothing; nil leaves the list.
  const std::int32_t Operations = Storage->ChangeLog().OperationCount();
  // Here the number of logged operations is compared, so even an operation without effect would be
  // noticed.
  Student->SetKlasse(B);
  EXPECT_EQ(Storage->ChangeLog().OperationCount(), Operations);
  Student->SetKlasse(nullptr);
  EXPECT_TRUE(B->Schueler().IsEmpty());
  // A class that already lists the student does not list it twice.
  B->Schueler().Add(Student);
  Student->SetKlasse(B);
  EXPECT_EQ(B->Schueler().Count(), 1);
}

// The class takes precedence over the student's own level: without a class the level is first -1
// and then 9 as set, and with the class it becomes 5, although 9 is still stored.
TEST_F(VELSchuelerTest, LevelAndTimeFrameComeFromTheClass) {
  TVELKlasse* Class = AddMaster<TVELKlasse>(u"5a", ClassID);
  Class->SetStufe(5);
  // The two frames are held by local pointers and not added to the storage, so this function has
  // to undo the references to them.
  auto Own = TVELZeitrahmen::Create(Storage.get());
  auto ClassFrame = TVELZeitrahmen::Create(Storage.get());
  TVELSchueler* Student = AddStudent(u"S");
  Student->SetZeitrahmen(Own.get());
  EXPECT_EQ(Student->Klassenstufe(), -1);
  EXPECT_EQ(Student->Timeframe(), nullptr) << "the plan's default, not its own frame";
  Student->SetStufe(9);
  EXPECT_EQ(Student->Klassenstufe(), 9);
  Student->SetKlasse(Class);
  EXPECT_EQ(Student->Klassenstufe(), 5);
  // With a class the frame comes from there, and the student's own frame, still set, is again
  // passed over.
  Class->SetZeitrahmen(ClassFrame.get());
  EXPECT_EQ(Student->Timeframe(), ClassFrame.get());
  // Runs before the locals holding the frames are destroyed. The student and the class live on in
  // the fixture's storage and must not keep references to them.
  Student->SetKlasse(nullptr);
  Class->SetZeitrahmen(nullptr);
  Student->SetZeitrahmen(nullptr);
}

// --- Students: setters, Assign, display ----------------------------------------------------------

TEST_F(VELSchuelerTest, AssignCopiesEveryValueAndCopiesOfTheSelections) {
  // The source gets values that differ from the defaults, so a property that Assign forgets shows
  // up in the target. A new property of the student needs a line both here and among the checks.
  TVELKlasse* Class = AddMaster<TVELKlasse>(u"5a", ClassID);
  TVELLehrer* Teacher = AddMaster<TVELLehrer>(u"MUE", TeacherID);
  TVELSchueler* Source = AddStudent(u"S1", StudentID);
  Source->SetAttribute(1);
  Source->SetGeschlecht(TVELGeschlecht::gMaennlich);
  Source->SetGebDatum(3);
  Source->SetKlasse(Class);
  Source->SetSchluessel(u"k");
  Source->SetMittelname(u"m");
  Source->SetNachname(u"n");
  Source->SetLerngruppe(4);
  Source->SetVorname(u"v");
  Source->SetSchulnummer(u"s");
  Source->SetSchuelerNr(u"nr");
  Source->SetTutor(Teacher);
  Source->SetPostleitzahl(u"p");
  Source->SetOrt(u"o");
  Source->SetStrasse(u"str");
  Source->SetEmail(u"e");
  Source->SetTelefon(u"t");
  Source->SetUsername(u"u");
  Source->SetPruefung(u"pr");
  Source->SetHinweis(u"h");
  Source->SetKeineFachwahl(true);
  Source->SetStufe(11);
  Source->SetFarbe(5);
  Source->Temperature = 3;
  auto Selection = TVELKurswahl::Create(Storage.get());
  // The course number marks the selection, so that its copy can be recognised although it is a
  // different object.
  Selection->SetKursNr(7);
  Source->Kurswahlen().Add(Selection.release());

  TVELSchueler* Target = AddStudent(u"T", OtherID);
  Target->Assign(Source);
  EXPECT_EQ(Target->Kuerzel(), u"S1");
  EXPECT_EQ(Target->Farbe(), 5) << "the plan object's part";
  EXPECT_EQ(Target->Attribute(), 1);
  EXPECT_EQ(Target->Geschlecht(), TVELGeschlecht::gMaennlich);
  EXPECT_EQ(Target->GebDatum(), 3);
  EXPECT_EQ(Target->Klasse(), Class);
  // Source and target are both listed now. Copying the reference alone would have left the count
  // at 1.
  EXPECT_EQ(Class->Schueler().Count(), 2) << "through the setter";
  EXPECT_EQ(Target->Schluessel(), u"k");
  EXPECT_EQ(Target->Mittelname(), u"m");
  EXPECT_EQ(Target->Nachname(), u"n");
  EXPECT_EQ(Target->Lerngruppe(), 4);
  EXPECT_EQ(Target->Vorname(), u"v");
  EXPECT_EQ(Target->Schulnummer(), u"s");
  EXPECT_EQ(Target->SchuelerNr(), u"nr");
  EXPECT_EQ(Target->Tutor(), Teacher);
  EXPECT_EQ(Target->Postleitzahl(), u"p");
  EXPECT_EQ(Target->Ort(), u"o");
  EXPECT_EQ(Target->Strasse(), u"str");
  EXPECT_EQ(Target->Email(), u"e");
  EXPECT_EQ(Target->Telefon(), u"t");
  EXPECT_EQ(Target->Username(), u"u");
  EXPECT_EQ(Target->Pruefung(), u"pr");
  EXPECT_EQ(Target->Hinweis(), u"h");
  EXPECT_TRUE(Target->KeineFachwahl());
  EXPECT_EQ(Target->Stufe(), 11);
  EXPECT_EQ(Target->Temperature, 0);
  ASSERT_EQ(Target->Kurswahlen().Count(), 1);
  // The lists must not share entries: the target gets a new selection with the same course number,
  // and that selection reports the target as its student.
  EXPECT_NE(Target->Kurswahlen().GetItem(0), Source->Kurswahlen().GetItem(0));
  EXPECT_EQ(Target->Kurswahlen().GetItem(0)->KursNr(), 7);
  EXPECT_EQ(Target->Kurswahlen().GetItem(0)->Schueler(), Target);
  // A class is not a student, so nothing is taken over, not even the code that both kinds of
  // master have.
  Target->Assign(Class);
  EXPECT_EQ(Target->Kuerzel(), u"S1");
}

// The three name parts are joined by single spaces, and an empty part takes its space with it:
// Anna, nothing, Muster gives "Anna Muster" with one space. If all are empty, the quotes remain.
TEST_F(VELSchuelerTest, DisplayNamesLeaveOutEmptyParts) {
  TVELSchueler* Student = AddStudent(u"S");
  struct TCase {
    const char16_t *Vorname, *Mittelname, *Nachname;
    const char* Expected;
  };
  // The expected texts are ordinary string literals, so they match the UTF-8 result only if the
  // compiler's execution character set is UTF-8.
  for (const TCase& Case :
       {TCase{u"Anna", u"Maria", u"Muster", "Sch\u00FCler \"Anna Maria Muster\""},
        TCase{u"Anna", u"", u"Muster", "Sch\u00FCler \"Anna Muster\""},
        TCase{u"", u"", u"Muster", "Sch\u00FCler \"Muster\""},
        TCase{u"Anna", u"", u"", "Sch\u00FCler \"Anna\""},
        TCase{u"", u"", u"", "Sch\u00FCler \"\""}}) {
    Student->SetVorname(Case.Vorname);
    Student->SetMittelname(Case.Mittelname);
    Student->SetNachname(Case.Nachname);
    EXPECT_EQ(ToUtf8(Student->DisplayName()), Case.Expected);
  }
  TVELFach* Subject = AddMaster<TVELFach>(u"M", SubjectID);
  auto Selection = TVELKurswahl::Create(Storage.get());
  // Without a subject the name shows a placeholder instead of leaving the brackets empty.
  EXPECT_EQ(ToUtf8(Selection->DisplayName()), "Kurswahl (Fach: Unbenannt)");
  Selection->SetFach(Subject);
  EXPECT_EQ(ToUtf8(Selection->DisplayName()), "Kurswahl (Fach: M)");
  EXPECT_EQ(ToUtf8(Student->DisplayClassName()), "Sch\u00FCler");
  EXPECT_EQ(ToUtf8(Selection->DisplayClassName()), "Kurswahl");
  EXPECT_EQ(ToUtf8(Student->Kurswahlen().ListDisplayName()), "Liste der Kurswahlen");
  EXPECT_EQ(ToUtf8(TVELSchuelerliste::Create(Storage.get(), false)->ListDisplayName()),
            "Liste der Sch\u00FCler");
  // These registry names are the same ones the XML writes in the Class attribute of an item, so
  // renaming one affects stored files.
  EXPECT_EQ(DataClassRegistry().GetClass(u"Student"), &TVELSchueler::StaticDataClass());
  EXPECT_EQ(DataClassRegistry().GetClass(u"CourseSelection"), &TVELKurswahl::StaticDataClass());
}

// --- Student look-ups ----------------------------------------------------------------------------

class VELSchuelerLookupTest : public VELSchuelerTest {
protected:
  // The base constructor has already created the storage. The storage owns the students through
  // AddStudent; this list only refers to them, which is why it is created with false, unlike the
  // owning list in the test above.
  VELSchuelerLookupTest() {
    Students = TVELSchuelerliste::Create(Storage.get(), false);
    struct TRow {
      const char16_t *Vorname, *Nachname, *Username, *SchuelerNr;
    };
    // Rows 0 and 1 differ in the names only by case, row 0 has neither user name nor number, and
    // row 2 starts with a letter outside ASCII. The positions 0 to 3 are the expected results
    // below, so new rows belong at the end.
    for (const TRow& Row :
         {TRow{u"Anna", u"Muster", u"", u""}, TRow{u"anna", u"muster", u"anna", u"17"},
          TRow{u"\u00C4nne", u"Weg", u"\u00C4nne", u"18"}, TRow{u"Bert", u"Bau", u"Bert", u"19"}}) {
      TVELSchueler* Student = AddStudent(Row.Vorname);
      Student->SetVorname(Row.Vorname);
      Student->SetNachname(Row.Nachname);
      Student->SetUsername(Row.Username);
      Student->SetSchuelerNr(Row.SchuelerNr);
      Students->Add(Student);
    }
  }
  // Turns a result into a position, with -1 for none, so that tables can state plain numbers and
  // failures show which student was found.
  int IndexOf(const TVELSchueler* AStudent) const {
    return AStudent == nullptr ? -1 : Students->IndexOf(AStudent);
  }
  TTesselDataPtr<TVELSchuelerliste> Students;
};

TEST_F(VELSchuelerLookupTest, FindNameAndFindUser) {
  struct TCase {
    const char16_t *Vorname, *Nachname;
    bool CaseSensitive;
    int Expected;
  };
  for (const TCase& Case :
       {TCase{u"Anna", u"Muster", true, 0}, TCase{u"anna", u"muster", true, 1},
        TCase{u"ANNA", u"MUSTER", false, 0}, TCase{u"ANNA", u"MUSTER", true, -1},
        TCase{u"Anna", u"Weg", false, -1}, TCase{u"\u00E4nne", u"Weg", false, -1},
        TCase{u"\u00C4NNE", u"WEG", false, 2}}) {
    SCOPED_TRACE(ToUtf8(Case.Vorname));
    EXPECT_EQ(IndexOf(Students->FindName(Case.Vorname, Case.Nachname, Case.CaseSensitive, nullptr)),
              Case.Expected);
  }
  // The last argument is a student to skip. Without it the same search would stop at position 0.
  EXPECT_EQ(IndexOf(Students->FindName(u"anna", u"muster", false, Students->GetItem(0))), 1);

  struct TUserCase {
    const char16_t* Name;
    bool CaseSensitive;
    int Expected;
  };
  // An empty user name finds nobody, although the student at position 0 has an empty one.
  // Otherwise everyone without a user name would match an empty input.
  for (const TUserCase& Case :
       {TUserCase{u"anna", true, 1}, TUserCase{u"ANNA", false, 1}, TUserCase{u"ANNA", true, -1},
        TUserCase{u"bert", false, 3}, TUserCase{u"bert", true, -1},
        TUserCase{u"\u00E4nne", false, -1}, TUserCase{u"\u00C4NNE", false, 2},
        TUserCase{u"", false, -1}, TUserCase{u"", true, -1}, TUserCase{u"nobody", false, -1}}) {
    SCOPED_TRACE(ToUtf8(Case.Name));
    EXPECT_EQ(IndexOf(Students->FindUser(Case.Name, Case.CaseSensitive, nullptr)), Case.Expected);
  }
  // Skipping the one student with this user name leaves no match, as a check for duplicates would
  // need when a student keeps its own name.
  EXPECT_EQ(Students->FindUser(u"anna", false, Students->GetItem(1)), nullptr);
}

// WebFind tries the student number first and then the GUID text. The number must match exactly,
// whereas the GUID tolerates blanks and either case.
TEST_F(VELSchuelerLookupTest, FindSchuelerNrAndWebFind) {
  EXPECT_EQ(IndexOf(Students->FindSchuelerNr(u"18")), 2);
  EXPECT_EQ(Students->FindSchuelerNr(u" 18"), nullptr) << "exact";
  EXPECT_EQ(Students->FindSchuelerNr(u""), nullptr) << "not the first student without a number";

  TVELSchueler* Bert = Students->GetItem(3);
  const UString BertGuid = GetStammobjektGUIDText(*Bert);
  // A student whose number is another student's GUID text: the number wins.
  Students->GetItem(0)->SetSchuelerNr(BertGuid);
  EXPECT_EQ(IndexOf(Students->WebFind(BertGuid, true)), 0);
  // Clearing the number removes the competing match, so the same text now leads to Bert at
  // position 3 through his GUID.
  Students->GetItem(0)->SetSchuelerNr(u"");
  EXPECT_EQ(IndexOf(Students->WebFind(BertGuid, true)), 3);
  UString Lower;
  for (const char16_t C : BertGuid) {
    // Adding 32 turns an ASCII capital into its small letter, for example A (65) into a (97);
    // digits and punctuation stay as they are.
    Lower += (C >= u'A' && C <= u'Z') ? static_cast<char16_t>(C + 32) : C;
  }
  // Puts blanks at the start, after the eighth character and at the end, so that skipping them
  // inside the text is tested as well as trimming.
  const UString Blanked = u" " + Lower.substr(0, 8) + u" " + Lower.substr(8) + u" ";
  // The flag makes no difference for a GUID: the lower-case text is found even when case counts.
  for (const bool CaseSensitive : {true, false}) {
    EXPECT_EQ(IndexOf(Students->WebFind(Blanked, CaseSensitive)), 3);
  }
  EXPECT_EQ(IndexOf(Students->WebFind(u"19", false)), 3);
  EXPECT_EQ(Students->WebFind(u"", false), nullptr);
  // Bert is also this student's first name and user name, so the null result shows that WebFind
  // does not consult those either.
  EXPECT_EQ(Students->WebFind(u"Bert", false), nullptr) << "codes are not asked";
  auto Empty = TVELSchuelerliste::Create(Storage.get(), false);
  EXPECT_EQ(Empty->WebFind(u"19", false), nullptr);
  EXPECT_EQ(Empty->FindUser(u"anna", false, nullptr), nullptr);
}

// Adding an item of another class succeeds; the error comes when the typed list hands the item
// out. Code that walks such a list must expect the exception at that point.
TEST_F(VELSchuelerLookupTest, TypedListsRefuseItemsOfAnotherClass) {
  auto Master = TTestPlanobjekt::Create(Storage.get());
  // A list of its own, freed before the foreign item: the typed list cannot
  // look the item up again to take it out.
  auto Mixed = TVELSchuelerliste::Create(Storage.get(), false);
  Mixed->Add(Students->GetItem(0));
  Mixed->Add(Master.get());
  EXPECT_EQ(Mixed->GetItem(0), Students->GetItem(0));
  EXPECT_THROW(Mixed->GetItem(1), EInvalidCast);
  // The search passes the student at position 0, whose user name does not match, and throws on
  // reaching the foreign item instead of skipping it.
  EXPECT_THROW(Mixed->FindUser(u"x", false, nullptr), EInvalidCast);
  // Frees the list while the foreign item still exists. Declared later than that item, it would
  // also go first at the end of the test; the call makes the order explicit.
  Mixed.reset();
  TVELSchueler* Student = Students->GetItem(0);
  // Here the foreign object is released to the student's list, so no local pointer is left to free
  // it.
  Student->Kurswahlen().Add(TTestMaster::Create(Storage.get()).release());
  EXPECT_THROW(Student->Kurswahlen().GetItem(0), EInvalidCast);
}

} // namespace
} // namespace velora::modeltest
