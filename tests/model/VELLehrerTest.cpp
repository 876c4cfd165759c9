/*
 * Tests the teacher model object and the two kinds of record it owns, subject records and target
 * changes, through their public setters, lists, stored forms and Assign. Each test starts from a
 * fresh TTestModelStorage whose Items list takes the referenced objects and whose Masters list
 * takes the teachers. The storage tests fill objects, clear their stamps, then compare the saved
 * XML or bytes with fixed text, or load them into a second storage and compare values. The change
 * tests read the storage's file version before and after a call and check the difference.
 */
#include "MasterDataTestSupport.h"

#include "model/VELFach.h"
#include "model/VELLehrer.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELTeam.h"

#include <functional>

namespace velora::modeltest {
namespace {

// Fixed ids let the expected texts name the objects. FullTeacherMasters spells out the ids ending
// in 01 to 07 as literal text, so a change to one of them here has to be made there as well.
const TGUID TeacherID = StringToGUID(u"{7B000000-0000-0000-0000-000000000001}");
const TGUID SubjectRecordID = StringToGUID(u"{7B000000-0000-0000-0000-000000000002}");
const TGUID ChangeID = StringToGUID(u"{7B000000-0000-0000-0000-000000000003}");
const TGUID SubjectID = StringToGUID(u"{7B000000-0000-0000-0000-000000000004}");
const TGUID RoomID = StringToGUID(u"{7B000000-0000-0000-0000-000000000005}");
const TGUID TeamID = StringToGUID(u"{7B000000-0000-0000-0000-000000000006}");
const TGUID TypeID = StringToGUID(u"{7B000000-0000-0000-0000-000000000007}");
const TGUID DirectoriesID = StringToGUID(u"{7B000000-0000-0000-0000-000000000008}");
const TGUID SchoolTypeID = StringToGUID(u"{7B000000-0000-0000-0000-000000000009}");
// Stands for a target change key in two tests and for a TVELDienststelle in the setter test. That
// works because each test has its own storage, so the same id never meets itself.
const TGUID KeyID = StringToGUID(u"{7B000000-0000-0000-0000-00000000000A}");
// The ids ending in A1 to A7 go to the seven lists of a teacher, numbered in the order in which
// the binary form writes those lists.
const TGUID AbsencesID = StringToGUID(u"{7B000000-0000-0000-0000-0000000000A1}");
const TGUID EventsID = StringToGUID(u"{7B000000-0000-0000-0000-0000000000A2}");
const TGUID PreferencesID = StringToGUID(u"{7B000000-0000-0000-0000-0000000000A3}");
const TGUID GroupsID = StringToGUID(u"{7B000000-0000-0000-0000-0000000000A4}");
const TGUID SupervisionsID = StringToGUID(u"{7B000000-0000-0000-0000-0000000000A5}");
const TGUID SubjectsID = StringToGUID(u"{7B000000-0000-0000-0000-0000000000A6}");
const TGUID SetChangesID = StringToGUID(u"{7B000000-0000-0000-0000-0000000000A7}");

// Wraps raw bytes in a graphic of the given class, a bitmap unless told otherwise. The bytes need
// not form a real image: {1, 2, 3} will do. The caller owns the result. Several tests pass the
// pointer of a temporary to SetSymbol, which works only because the teacher keeps a copy of its
// own; the temporary is gone at the end of that statement.
std::unique_ptr<TGraphic> Picture(std::vector<std::uint8_t> ABytes,
                                  const TGraphicClass& AClass = TBitmap::StaticClass()) {
  std::unique_ptr<TGraphic> Result = AClass.Create();
  Result->SetImage(std::move(ABytes));
  return Result;
}

// GoogleTest builds a new fixture object for each test, so the storage, its lists and its file
// version are never shared between tests.
class VELLehrerTest : public ModelTest {
protected:
  VELLehrerTest() { Storage = TTestModelStorage::Create(); }

  // Creates an object with a known id and code and appends it to Storage->Items. The order of
  // calls fixes the index of each object, which the round trip test uses to find them again. T
  // must offer Create with a storage and an id, and SetKuerzel.
  template <class T> T* AddItem(const TGUID& AnID, UStringView ACode) {
    TTesselDataPtr<T> Item = T::Create(Storage.get(), AnID);
    Item->SetKuerzel(ACode);
    // The plain pointer is taken before release() empties the smart pointer. Ownership goes to the
    // list, so the caller must not delete the result.
    T* Result = Item.get();
    Storage->Items->Add(Item.release());
    return Result;
  }

  // Appends a teacher to Storage->Masters. Leaving out AnID picks the Create overload without an
  // id; tests that compare stored text containing the id pass TeacherID so that the text stays the
  // same on each run.
  TVELLehrer* AddTeacher(UStringView ACode, const TGUID& AnID = TGUID()) {
    TTesselDataPtr<TVELLehrer> Teacher = AnID == TGUID() ? TVELLehrer::Create(Storage.get())
                                                         : TVELLehrer::Create(Storage.get(), AnID);
    Teacher->SetKuerzel(ACode);
    TVELLehrer* Result = Teacher.get();
    Storage->Masters->Add(Teacher.release());
    return Result;
  }

  // Clears the storage's stamps and then goes down into each teacher's own lists and the records
  // they own. Call it after the last setter or Add and before saving, or the output may hold
  // stamps that the expected texts do not have.
  void ClearStamps() {
    Storage->ClearStamps();
    for (TTesselDataObject* Item : *Storage->Masters) {
      if (auto* Teacher = dynamic_cast<TVELLehrer*>(Item); Teacher != nullptr) {
        // The seven lists have different types, so each is cast to the common base to fit into one
        // initializer list. A new list on the teacher needs an entry here too.
        for (TTesselDataList* List : {static_cast<TTesselDataList*>(&Teacher->Fehlzeiten()),
                                      static_cast<TTesselDataList*>(&Teacher->Veranstaltungen()),
                                      static_cast<TTesselDataList*>(&Teacher->Zeitpraeferenzen()),
                                      static_cast<TTesselDataList*>(&Teacher->Teams()),
                                      static_cast<TTesselDataList*>(&Teacher->Aufsichten()),
                                      static_cast<TTesselDataList*>(&Teacher->Faecher()),
                                      static_cast<TTesselDataList*>(&Teacher->LehrerSoll())}) {
          TTestModelStorage::ClearStamps(*List);
          // Only owned entries are cleared here. A list that merely refers to objects, such as
          // Teams, points at entries that sit in Storage->Items in these tests.
          if (List->ItemOwner()) {
            for (TTesselDataObject* Owned : *List) {
              TTestModelStorage::ClearStamps(*Owned);
            }
          }
        }
      }
    }
  }

  // A teacher with every value off its default, one subject record and one
  // target change.
  TVELLehrer* AddFullTeacher() {
    // These four calls put the subject at index 0 of Items, the room at 1, the team at 2 and the
    // teacher type at 3. BothFormsRoundTrip looks them up by these numbers, so the order must stay
    // as it is.
    TVELFach* Subject = AddItem<TVELFach>(SubjectID, u"M");
    TVELRaum* Room = AddItem<TVELRaum>(RoomID, u"R");
    TVELTeam* Team = AddItem<TVELTeam>(TeamID, u"T");
    TVELLehrertyp* Type = AddItem<TVELLehrertyp>(TypeID, u"A");
    TVELLehrer* Teacher = AddTeacher(u"MUE", TeacherID);
    Teacher->Teams().Add(Team);
    Teacher->SetAustritt(EncodeDate(2030, 7, 31));
    Teacher->SetEintritt(EncodeDate(2001, 8, 1));
    Teacher->SetEmail(u"m@s.de");
    auto Record = TVELLehrerfach::Create(Storage.get(), SubjectRecordID);
    Record->SetStufeVon(5);
    Record->SetStufeBis(10);
    Record->SetFach(Subject);
    Teacher->Faecher().Add(Record.release());
    Teacher->SetGeschlecht(TVELGeschlecht::gWeiblich);
    Teacher->SetGebDatum(EncodeDate(1970, 1, 2));
    auto Change = TVELLehrerSollAenderung::Create(Storage.get(), ChangeID);
    Change->SetStdAnzahl(1.5f);
    Teacher->LehrerSoll().Add(Change.release());
    Teacher->SetLehrertyp(Type);
    // The whole numbers from here to the end run from 1 to 11 without repeating, so two fields
    // that are swapped when stored, read or assigned show up as a wrong value.
    Teacher->SetMaxAufsichtsAnzahl(1);
    Teacher->SetMaxAufsichtsDauer(2);
    Teacher->SetMaxSpringStdAnzahl(3);
    Teacher->SetMaxStdAnzahl(4);
    Teacher->SetMinStdAnzahl(5);
    Teacher->SetMittagspauseDauer(6);
    Teacher->SetMittagspauseMaxStd(7);
    Teacher->SetMittagspauseMinStd(8);
    Teacher->SetMittelname(u"Maria");
    Teacher->SetNachname(u"M\u00FCller");
    Teacher->SetPersonalnummer(u"P1");
    Teacher->SetRaum(Room);
    Teacher->SetSchulnummer(u"S1");
    // Three bytes become four base64 characters without padding: 42 4D 01 splits into the six-bit
    // values 16, 36, 52 and 1, which are Q, k, 0 and B. That is the "Qk0B" with Size 3 in the
    // expected XML.
    Teacher->SetSymbol(Picture({0x42, 0x4D, 0x01}).get());
    Teacher->SetTelefon(u"0815");
    Teacher->SetTitel(u"Dr.");
    Teacher->SetUsername(u"mue");
    Teacher->SetVertretungseinschraenkung(9);
    Teacher->SetVorname(u"Anna");
    Teacher->SetMaxWochentage(10);
    Teacher->SetMinWochentage(11);
    // Comes last so that stamps left by the calls above are gone before a test saves the storage.
    ClearStamps();
    return Teacher;
  }

  // Tests compare differences of this number rather than absolute values, because creating and
  // adding objects during setup may already have moved it.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- New objects --------------------------------------------------------------------------------

TEST_F(VELLehrerTest, NewObjectsStartWithTheirInitialValues) {
  // Defaults matter beyond this test: the setter test writes these same values back and expects no
  // change, and the XML form leaves most of them out.
  TVELLehrer* Teacher = AddTeacher(u"L");
  EXPECT_EQ(Teacher->Geschlecht(), TVELGeschlecht::gUnbekannt);
  EXPECT_EQ(Teacher->Symbol(), nullptr);
  EXPECT_EQ(Teacher->Raum(), nullptr);
  EXPECT_EQ(Teacher->Lehrertyp(), nullptr);
  EXPECT_EQ(Teacher->Email(), u"");
  EXPECT_EQ(Teacher->Austritt(), 0);
  EXPECT_EQ(Teacher->Soll(), 0);
  EXPECT_EQ(Teacher->AnrechenStdNegativMonat, 0);
  struct TCase {
    const TTesselDataList* List;
    bool Owns;
  };
  // ItemOwner tells whether a list owns its entries, Owner which object the list belongs to.
  // Groups and supervisions are only referred to, while subject records and target changes are
  // owned, yet all four lists belong to the teacher.
  for (const TCase& Case :
       {TCase{&Teacher->Teams(), false}, TCase{&Teacher->Aufsichten(), false},
        TCase{&Teacher->Faecher(), true}, TCase{&Teacher->LehrerSoll(), true}}) {
    EXPECT_TRUE(Case.List->IsEmpty());
    EXPECT_EQ(Case.List->ItemOwner(), Case.Owns);
    EXPECT_EQ(Case.List->Owner(), Teacher);
  }
  // A target change made in code starts as not at the site, although a stored one without "AtSite"
  // reads as at the site. The two defaults differ on purpose of the stored form, as
  // AtSiteIsStoredWithTheDefaultTrue shows.
  auto Change = TVELLehrerSollAenderung::Create(Storage.get());
  EXPECT_FALSE(Change->AnDienststelle());
  EXPECT_EQ(Change->StdAnzahl(), 0);
  EXPECT_EQ(Change->Schultyp(), nullptr);
  auto Record = TVELLehrerfach::Create(Storage.get());
  EXPECT_EQ(Record->Fach(), nullptr);
  EXPECT_EQ(Record->StufeVon(), 0);
}

// --- Stored form --------------------------------------------------------------------------------

TEST_F(VELLehrerTest, GoldenXMLOfANewTeacher) {
  // All other properties are at their defaults and leave no element behind; empty lists are left
  // out too, but an empty "CID" is written. The comparison is on the exact string, so indentation
  // and element order count.
  AddTeacher(u"L", TeacherID);
  ClearStamps();
  // "Gender" is always there; no picture, no "Symbol".
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Masters>
    <Items>
      <Item Class="Teacher" ID="{7B000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>L</Code>
        <Gender>0</Gender>
      </Item>
    </Items>
  </Masters>
)"));
}

// The expected "Masters" part for AddFullTeacher. Objects that are only referred to, such as the
// group, subject, type and room, appear as a class and an id, while owned records are written out
// in full. Some element names differ from the property names, and the distinct numbers tell which
// is which: 2 from SetMaxAufsichtsDauer lands in "MaxSupervisions", 10 from SetMaxWochentage in
// "MaxFreeWeekdays" and 11 from SetMinWochentage in "Weekdays".
const char* const FullTeacherMasters = R"(  <Masters>
    <Items>
      <Item Class="Teacher" ID="{7B000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>MUE</Code>
        <Groups>
          <Items>
            <Item Class="Group" ID="{7B000000-0000-0000-0000-000000000006}" />
          </Items>
        </Groups>
        <Finish>2030-07-31</Finish>
        <Start>2001-08-01</Start>
        <Email>m@s.de</Email>
        <Subjects>
          <Items>
            <Item Class="TeacherSubject" ID="{7B000000-0000-0000-0000-000000000002}">
              <CID />
              <LevelFrom>5</LevelFrom>
              <LevelTo>10</LevelTo>
              <Subject Class="Subject" ID="{7B000000-0000-0000-0000-000000000004}" />
            </Item>
          </Items>
        </Subjects>
        <Gender>2</Gender>
        <DateOfBirth>1970-01-02</DateOfBirth>
        <SetChanges>
          <Items>
            <Item Class="TeacherSetChange" ID="{7B000000-0000-0000-0000-000000000003}">
              <CID />
              <AtSite>0</AtSite>
              <LessonsCount>1.5</LessonsCount>
            </Item>
          </Items>
        </SetChanges>
        <TeacherType Class="TeacherType" ID="{7B000000-0000-0000-0000-000000000007}" />
        <MaxSupervisionsCount>1</MaxSupervisionsCount>
        <MaxSupervisions>2</MaxSupervisions>
        <MaxLeapLessonsCount>3</MaxLeapLessonsCount>
        <MaxLessonsCount>4</MaxLessonsCount>
        <MinHoursCount>5</MinHoursCount>
        <LengthOfLunchBreak>6</LengthOfLunchBreak>
        <LunchBreakMax>7</LunchBreakMax>
        <LunchBreakMin>8</LunchBreakMin>
        <MiddleName>Maria</MiddleName>
        <Surname>Müller</Surname>
        <PersonalID>P1</PersonalID>
        <Room Class="Room" ID="{7B000000-0000-0000-0000-000000000005}" />
        <SchoolNumber>S1</SchoolNumber>
        <Symbol Size="3">Qk0B</Symbol>
        <Phone>0815</Phone>
        <Title>Dr.</Title>
        <Username>mue</Username>
        <Stand-InRestriction>9</Stand-InRestriction>
        <FirstName>Anna</FirstName>
        <MaxFreeWeekdays>10</MaxFreeWeekdays>
        <Weekdays>11</Weekdays>
      </Item>
    </Items>
  </Masters>
)";

TEST_F(VELLehrerTest, GoldenXMLOfATeacherWithEverything) {
  AddFullTeacher();
  const std::string XML = SavedXML(*Storage);
  // Only the text from "Masters" on is compared, so the way the four items are written before it
  // has no effect on this test. Nothing but the closing storage tag may follow.
  const std::size_t Masters = XML.find("  <Masters>");
  // Must stop the test here, since substr with npos as its start would throw instead of reporting
  // a plain failure.
  ASSERT_NE(Masters, std::string::npos);
  EXPECT_EQ(XML.substr(Masters), std::string(FullTeacherMasters) + "</Storage>\n");
}

TEST_F(VELLehrerTest, GoldenBinaryOfATeacher) {
  TVELLehrer* Teacher = AddTeacher(u"L", TeacherID);
  // Unlike the XML form, the binary form writes the id of each list even when the list is empty.
  // All seven need known ids, or the expected bytes could not be written down.
  Teacher->Fehlzeiten().AssignID(AbsencesID);
  Teacher->Veranstaltungen().AssignID(EventsID);
  Teacher->Zeitpraeferenzen().AssignID(PreferencesID);
  Teacher->Teams().AssignID(GroupsID);
  Teacher->Aufsichten().AssignID(SupervisionsID);
  Teacher->Faecher().AssignID(SubjectsID);
  Teacher->LehrerSoll().AssignID(SetChangesID);
  // These four values are markers among the defaults: gender 01 after the subjects, "e" after the
  // two dates, "t" after the empty picture and 3 as the very last number.
  Teacher->SetGeschlecht(TVELGeschlecht::gMaennlich);
  Teacher->SetEmail(u"e");
  Teacher->SetTelefon(u"t");
  Teacher->SetMinWochentage(3);
  ClearStamps();
  // Eight zero bytes, the 64-bit floating point form of an unset date. Each byte ends in a space
  // so that the pieces can be joined with + without running together.
  const std::string Zero = "00 00 00 00 00 00 00 00 ";
  // The binary form has no field names and writes defaults as well, so position alone gives a
  // value its meaning. A field that is added, dropped or moved shifts everything after it. The
  // gender takes one byte, the counts four each, and a missing picture is a single size of 0.
  const std::string Expected =
      MasterHead(u"L") + ListHead(AbsencesID, 0) + LongHex(VELNoColor) + ListHead(EventsID, 0) +
      StringHex(u"") + Zero + "00 00 00 00 " + ListHead(PreferencesID, 0) + NilRefHex() +
      ListHead(GroupsID, 0) + ListHead(SupervisionsID, 0) + // Groups, SupervisionList
      Zero + Zero + StringHex(u"e") +                       // Finish, Start, Email
      ListHead(SubjectsID, 0) + "01 " + Zero +              // Subjects, Gender, DateOfBirth
      ListHead(SetChangesID, 0) + NilRefHex() +             // SetChanges, TeacherType
      LongHex(0) + LongHex(0) + LongHex(0) + LongHex(0) + LongHex(0) + // supervisions .. hours
      LongHex(0) + LongHex(0) + LongHex(0) +                           // lunch break
      StringHex(u"") + StringHex(u"") + StringHex(u"") +     // MiddleName, Surname, PersonalID
      NilRefHex() + StringHex(u"") +                         // Room, SchoolNumber
      LongHex(0) +                                           // Symbol: none
      StringHex(u"t") + StringHex(u"") + StringHex(u"") +    // Phone, Title, Username
      LongHex(0) + StringHex(u"") + LongHex(0) + LongHex(3); // .. FirstName, weekdays
  // Both sides are turned into hex text so that a mismatch prints as readable bytes.
  EXPECT_EQ(ToHex(WrittenBinary(*Teacher, Storage.get())), ToHex(hex(Expected)));
}

TEST_F(VELLehrerTest, GoldenBinaryOfASubjectRecordAndATargetChange) {
  TVELFach* Subject = AddItem<TVELFach>(SubjectID, u"M");
  auto Record = TVELLehrerfach::Create(Storage.get());
  Record->SetStufeVon(5);
  // Shows that a negative level is kept: -1 is stored as the 32-bit two's complement value
  // 0xFFFFFFFF.
  Record->SetStufeBis(-1);
  Record->SetFach(Subject);
  // The record is in no list of the storage, so the fixture's ClearStamps would not reach it; its
  // stamps are cleared directly. The same goes for the target change below.
  TTestModelStorage::ClearStamps(*Record);
  EXPECT_EQ(ToHex(WrittenBinary(*Record, Storage.get())),
            ToHex(hex(std::string(ModelObjectHead) + LongHex(5) + LongHex(0xFFFFFFFF) +
                      RefHex(u"Subject", SubjectID))));

  auto* Key = AddItem<TVELLehrerSollAenderungsSchluessel>(KeyID, u"K");
  auto Change = TVELLehrerSollAenderung::Create(Storage.get());
  Change->SetBemerkung(u"b");
  Change->SetGueltigVon(2);
  Change->SetSollSchluessel(Key);
  Change->SetStdAnzahl(-0.5f);
  TTestModelStorage::ClearStamps(*Change);
  // Numbers are stored with the lowest byte first. The date 2 is the double 0x4000000000000000, so
  // its only non-zero byte, 40, comes last; -0.5 is the float 0xBF000000 and becomes 00 00 00 BF.
  // References that are not set still take their place as nil references.
  EXPECT_EQ(ToHex(WrittenBinary(*Change, Storage.get())),
            ToHex(hex(std::string(ModelObjectHead) + "00 " + // AtSite: a new record says false
                      NilRefHex() + "00 " + StringHex(u"b") + NilRefHex() +
                      "00 00 00 00 00 00 00 40 " +                              // ValidFrom 2
                      "00 00 00 00 00 00 00 00 " +                              // ValidTo
                      NilRefHex() + NilRefHex() + NilRefHex() + NilRefHex() +   // types
                      RefHex(u"TeacherSetChangeKey", KeyID) + "00 00 00 BF"))); // -0.5
}

TEST_F(VELLehrerTest, BothFormsRoundTrip) {
  // Saves one full teacher in both forms, loads each into an empty storage and runs the same
  // checks on both, so a property lost in only one form is found.
  AddFullTeacher();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    auto* Teacher = dynamic_cast<TVELLehrer*>(Copy->Masters->GetItem(0));
    ASSERT_NE(Teacher, nullptr);
    ASSERT_EQ(Teacher->Teams().Count(), 1);
    // Compared by address with an entry of the copy's own Items list. This proves that the stored
    // id was resolved to the object loaded with it, not to one of the source storage. The subject,
    // type and room below are checked the same way, by the index AddFullTeacher gave them.
    EXPECT_EQ(Teacher->Teams().GetItem(0), Copy->Items->GetItem(2));
    EXPECT_EQ(Teacher->Austritt(), EncodeDate(2030, 7, 31));
    EXPECT_EQ(Teacher->Eintritt(), EncodeDate(2001, 8, 1));
    EXPECT_EQ(Teacher->Email(), u"m@s.de");
    ASSERT_EQ(Teacher->Faecher().Count(), 1);
    const TVELLehrerfach* Record = Teacher->Faecher().GetItem(0);
    EXPECT_EQ(Record->StufeVon(), 5);
    EXPECT_EQ(Record->StufeBis(), 10);
    EXPECT_EQ(Record->Fach(), Copy->Items->GetItem(0));
    EXPECT_EQ(Teacher->Geschlecht(), TVELGeschlecht::gWeiblich);
    EXPECT_EQ(Teacher->GebDatum(), EncodeDate(1970, 1, 2));
    ASSERT_EQ(Teacher->LehrerSoll().Count(), 1);
    EXPECT_FALSE(Teacher->LehrerSoll().GetItem(0)->AnDienststelle());
    // 1.5 has an exact binary form, so plain equality is right here even after the trip through
    // text.
    EXPECT_EQ(Teacher->LehrerSoll().GetItem(0)->StdAnzahl(), 1.5f);
    EXPECT_EQ(Teacher->Lehrertyp(), Copy->Items->GetItem(3));
    EXPECT_EQ(Teacher->MaxAufsichtsAnzahl(), 1);
    EXPECT_EQ(Teacher->MaxAufsichtsDauer(), 2);
    EXPECT_EQ(Teacher->MaxSpringStdAnzahl(), 3);
    EXPECT_EQ(Teacher->MaxStdAnzahl(), 4);
    EXPECT_EQ(Teacher->MinStdAnzahl(), 5);
    EXPECT_EQ(Teacher->MittagspauseDauer(), 6);
    EXPECT_EQ(Teacher->MittagspauseMaxStd(), 7);
    EXPECT_EQ(Teacher->MittagspauseMinStd(), 8);
    EXPECT_EQ(Teacher->Mittelname(), u"Maria");
    EXPECT_EQ(Teacher->Nachname(), u"M\u00FCller");
    EXPECT_EQ(Teacher->Personalnummer(), u"P1");
    EXPECT_EQ(Teacher->Raum(), Copy->Items->GetItem(1));
    EXPECT_EQ(Teacher->Schulnummer(), u"S1");
    ASSERT_NE(Teacher->Symbol(), nullptr);
    // Checks the class by address: the picture must come back as a bitmap, not merely as some
    // graphic holding the right bytes.
    EXPECT_EQ(&Teacher->Symbol()->ClassType(), &TBitmap::StaticClass());
    EXPECT_EQ(Teacher->Symbol()->Image(), (std::vector<std::uint8_t>{0x42, 0x4D, 0x01}));
    EXPECT_EQ(Teacher->Telefon(), u"0815");
    EXPECT_EQ(Teacher->Titel(), u"Dr.");
    EXPECT_EQ(Teacher->Username(), u"mue");
    EXPECT_EQ(Teacher->Vertretungseinschraenkung(), 9);
    EXPECT_EQ(Teacher->Vorname(), u"Anna");
    EXPECT_EQ(Teacher->MaxWochentage(), 10);
    EXPECT_EQ(Teacher->MinWochentage(), 11);
  }
}

TEST_F(VELLehrerTest, EmailAndPhoneMissingFromTheFormKeepTheCurrentValues) {
  // The teacher starts with values in three texts to tell "kept" from "reset". A missing e-mail or
  // phone element leaves the current text alone, while a missing surname resets it to empty. Since
  // empty texts are not written, reading the stored form of a teacher without e-mail into one that
  // has an address would keep the old address.
  TVELLehrer* Teacher = AddTeacher(u"L");
  Teacher->SetEmail(u"alt@s.de");
  Teacher->SetTelefon(u"123");
  Teacher->SetNachname(u"Alt");
  ReadPropertiesFromXML(*Teacher, Storage.get(), "  <Code>L</Code>\n  <Gender>1</Gender>\n");
  EXPECT_EQ(Teacher->Email(), u"alt@s.de");
  EXPECT_EQ(Teacher->Telefon(), u"123");
  EXPECT_EQ(Teacher->Nachname(), u"") << "other texts take their defaults";
  // An element that is present but empty counts as a value: the phone goes from "123" to empty,
  // whereas the first read, with no phone element, kept it.
  ReadPropertiesFromXML(*Teacher, Storage.get(),
                        "  <Code>L</Code>\n  <Email>neu@s.de</Email>\n  <Gender>1</Gender>\n"
                        "  <Phone />\n");
  EXPECT_EQ(Teacher->Email(), u"neu@s.de");
  EXPECT_EQ(Teacher->Telefon(), u"");
  // A fresh teacher gets empty texts; an empty value is not written.
  auto Fresh = TVELLehrer::Create(Storage.get());
  ReadPropertiesFromXML(*Fresh, Storage.get(), "  <Code>L</Code>\n  <Gender>1</Gender>\n");
  EXPECT_EQ(Fresh->Email(), u"");
  EXPECT_EQ(Fresh->Telefon(), u"");
}

TEST_F(VELLehrerTest, RequiredElementsMustBeThere) {
  // Each fragment leaves out just one required element: first the gender, then the code, and for
  // the target change the lesson count. The reader must throw instead of filling in a default.
  auto Teacher = TVELLehrer::Create(Storage.get());
  EXPECT_THROW(ReadPropertiesFromXML(*Teacher, Storage.get(), "  <Code>L</Code>\n"),
               ETesselDataObjectReaderError);
  EXPECT_THROW(ReadPropertiesFromXML(*Teacher, Storage.get(), "  <Gender>1</Gender>\n"),
               ETesselDataObjectReaderError);
  auto Change = TVELLehrerSollAenderung::Create(Storage.get());
  EXPECT_THROW(ReadPropertiesFromXML(*Change, Storage.get(), "  <AtSite>0</AtSite>\n"),
               ETesselDataObjectReaderError);
  // A picture needs its size.
  EXPECT_THROW(ReadPropertiesFromXML(*Teacher, Storage.get(),
                                     "  <Code>L</Code>\n  <Gender>1</Gender>\n"
                                     "  <Symbol>Qk0B</Symbol>\n"),
               ETesselDataObjectReaderError);
  // A subject record needs nothing.
  auto Record = TVELLehrerfach::Create(Storage.get());
  EXPECT_NO_THROW(ReadPropertiesFromXML(*Record, Storage.get(), ""));
}

TEST_F(VELLehrerTest, AtSiteIsStoredWithTheDefaultTrue) {
  auto Change = TVELLehrerSollAenderung::Create(Storage.get());
  Change->SetAnDienststelle(true);
  // Without "AtSite" a stored record is at the site.
  ReadPropertiesFromXML(*Change, Storage.get(), "  <LessonsCount>2</LessonsCount>\n");
  EXPECT_TRUE(Change->AnDienststelle());
  EXPECT_EQ(Change->StdAnzahl(), 2.0f);
  ReadPropertiesFromXML(*Change, Storage.get(),
                        "  <AtSite>0</AtSite>\n  <LessonsCount>2</LessonsCount>\n");
  EXPECT_FALSE(Change->AnDienststelle());
  // A record at its site writes no "AtSite"; one that is not writes false.
  auto Stored = TVELLehrerSollAenderung::Create(Storage.get(), ChangeID);
  // The list gets the pointer first and the smart pointer then lets go of it, so Record stays
  // usable while the list keeps the object.
  Storage->Items->Add(Stored.get());
  TVELLehrerSollAenderung* Record = Stored.release();
  Storage->ClearStamps();
  // Since a missing element reads as true, false is the value that has to be written; leaving it
  // out would turn it into true on the next load. The second search looks for the bare tag, so it
  // would find the element with any value.
  EXPECT_NE(SavedXML(*Storage).find("<AtSite>0</AtSite>"), std::string::npos);
  Record->SetAnDienststelle(true);
  EXPECT_EQ(SavedXML(*Storage).find("<AtSite>"), std::string::npos);
}

TEST_F(VELLehrerTest, ASchoolTypeReferenceLoadsAsTheSchoolTypeOfItsTable) {
  // The target change names an entry of the "SchulTypes" table, stored under
  // "SchoolType", the public name TVELSchulform keeps.
  TVELLehrer* Teacher = AddTeacher(u"L", TeacherID);
  // The school type lies in a table inside the directories object, not directly in Items, so the
  // teacher's reference has to find an object one level further down.
  auto Directories = TVELVerzeichnisse::Create(Storage.get(), DirectoriesID);
  auto Type = TVELSchultyp::Create(Storage.get(), SchoolTypeID);
  Type->SetKuerzel(u"GY");
  TVELSchultyp* Entry = Type.get();
  Directories->Schultypen().Add(Type.release());
  auto Change = TVELLehrerSollAenderung::Create(Storage.get(), ChangeID);
  Change->SetSchultyp(Entry);
  Teacher->LehrerSoll().Add(Change.release());
  // Once after the table, once before it: the reference is then read first.
  Storage->Items->Add(Directories.release());
  const std::string After = SavedXML(*Storage);
  const std::vector<std::uint8_t> AfterBinary = SavedBinary(*Storage);
  EXPECT_NE(After.find("<SchoolType Class=\"SchoolType\""), std::string::npos);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, After) : LoadBinary(*Copy, AfterBinary);
    const auto* ReadTeacher = dynamic_cast<TVELLehrer*>(Copy->Masters->GetItem(0));
    ASSERT_NE(ReadTeacher, nullptr);
    const TVELSchultyp* Read = ReadTeacher->LehrerSoll().GetItem(0)->Schultyp();
    ASSERT_NE(Read, nullptr);
    // The reference must lead to a TVELSchultyp and, by the address check at the end, to the very
    // entry held by the loaded table. A separate object with the same code would fail.
    EXPECT_TRUE(Read->Is<TVELSchultyp>());
    EXPECT_EQ(Read->Kuerzel(), u"GY");
    const auto* ReadDirectories = dynamic_cast<TVELVerzeichnisse*>(Copy->Items->GetItem(0));
    ASSERT_NE(ReadDirectories, nullptr);
    EXPECT_EQ(ReadDirectories->Schultypen().GetItem(0), Read);
  }
}

// --- Picture ------------------------------------------------------------------------------------

TEST_F(VELLehrerTest, WritingThePictureAlwaysRecordsAChange) {
  TVELLehrer* Teacher = AddTeacher(u"L", TeacherID);
  // The count is followed step by step from here: +1 for the first picture, +2 for the same
  // picture again, +3 for the teacher's own picture. Unlike the other setters, SetSymbol does not
  // compare contents first.
  std::int64_t Before = Changes();
  const auto Bitmap = Picture({1, 2, 3});
  Teacher->SetSymbol(Bitmap.get());
  EXPECT_EQ(Changes(), Before + 1);
  ASSERT_NE(Teacher->Symbol(), nullptr);
  EXPECT_NE(Teacher->Symbol(), Bitmap.get()) << "the teacher's own copy";
  const TGraphic* Own = Teacher->Symbol();
  Teacher->SetSymbol(Bitmap.get());
  EXPECT_EQ(Changes(), Before + 2) << "the same picture again";
  EXPECT_EQ(Teacher->Symbol(), Own) << "the own bitmap is kept and refilled";
  // Source and target are the same object here. The bytes must survive, so the setter must not
  // empty its picture before it has read the new one.
  Teacher->SetSymbol(Teacher->Symbol());
  EXPECT_EQ(Changes(), Before + 3);
  EXPECT_EQ(Teacher->Symbol()->Image(), (std::vector<std::uint8_t>{1, 2, 3}));
  // An icon is no bitmap.
  EXPECT_THROW(Teacher->SetSymbol(Picture({9}, TIcon::StaticClass()).get()), EInvalidCast);
  EXPECT_EQ(Teacher->Symbol()->Image(), (std::vector<std::uint8_t>{1, 2, 3}));

  // None frees the picture; XML then has no "Symbol", the binary form an
  // empty one.
  Before = Changes();
  Teacher->SetSymbol(nullptr);
  EXPECT_EQ(Changes(), Before + 1);
  EXPECT_EQ(Teacher->Symbol(), nullptr);
  Teacher->SetSymbol(nullptr);
  EXPECT_EQ(Changes(), Before + 2);
  EXPECT_EQ(SavedXML(*Storage).find("Symbol"), std::string::npos);
  auto Other = TTestModelStorage::Create(); // the lists' GUIDs are taken in this one
  auto Read = TVELLehrer::Create(Other.get());
  // Gives the reader a picture beforehand, so the null at the end proves that the empty picture in
  // the binary form removed it. The XML form differs: with no "Symbol" element the current picture
  // stays.
  Read->SetSymbol(Bitmap.get());
  ReadPropertiesFromBinary(*Read, Other.get(), WrittenBinary(*Teacher, Storage.get()));
  EXPECT_EQ(Read->Symbol(), nullptr);
}

TEST_F(VELLehrerTest, AStoredPictureOfSizeZeroReadsAsNone) {
  auto Teacher = TVELLehrer::Create(Storage.get());
  Teacher->SetSymbol(Picture({1}).get());
  // Size 0 is an explicit "no picture" and clears the one set just before, while a missing element
  // says nothing about the picture and leaves it alone.
  ReadPropertiesFromXML(*Teacher, Storage.get(),
                        "  <Code>L</Code>\n  <Gender>0</Gender>\n  <Symbol Size=\"0\" />\n");
  EXPECT_EQ(Teacher->Symbol(), nullptr);
  // Without the element the picture stays.
  Teacher->SetSymbol(Picture({1}).get());
  ReadPropertiesFromXML(*Teacher, Storage.get(), "  <Code>L</Code>\n  <Gender>0</Gender>\n");
  ASSERT_NE(Teacher->Symbol(), nullptr);
}

// --- Look-up ------------------------------------------------------------------------------------

TEST_F(VELLehrerTest, FindUserComparesTheWholeNameFoldingOnlyAToZ) {
  auto Teachers = TVELLehrerliste::Create(Storage.get(), false);
  // The position in this row is the index the cases below expect: 0 is the empty name, 1 "mue", 2
  // "MUE", 3 "m ue" and 4 the name with the umlaut. Each teacher is also in Storage->Masters, so
  // this list is a second one over the same objects.
  for (const char16_t* Name : {u"", u"mue", u"MUE", u"m ue", u"\u00FCber"}) {
    TVELLehrer* Teacher = AddTeacher(Name);
    Teacher->SetUsername(Name);
    Teachers->Add(Teacher);
  }
  struct TCase {
    const char16_t* Name;
    bool CaseSensitive;
    int Expected;
  };
  // Without case, "Mue" fits entries 1 and 2, and the first in list order is returned. A trailing
  // space prevents a match, so names are not trimmed. The capital umlaut does not find entry 4
  // even without case, because only A to Z are folded. Expected -1 stands for a null result.
  for (const TCase& Case : {
           TCase{u"mue", true, 1},
           TCase{u"MUE", true, 2},
           TCase{u"Mue", false, 1},
           TCase{u"Mue", true, -1},
           TCase{u"mue ", false, -1},
           TCase{u"m ue", true, 3},
           TCase{u"\u00DCBER", false, -1},
           TCase{u"", false, -1}, // teachers without an account are no account
           TCase{u"", true, -1},
       }) {
    SCOPED_TRACE(ToUtf8(Case.Name));
    EXPECT_EQ(Teachers->FindUser(Case.Name, Case.CaseSensitive, nullptr),
              Case.Expected < 0 ? nullptr : Teachers->GetItem(Case.Expected));
  }
  // The third argument is a teacher to pass over: with entry 1 left out, the search goes on to
  // "MUE" at 2. This allows a check whether another teacher already uses a name.
  EXPECT_EQ(Teachers->FindUser(u"mue", false, Teachers->GetItem(1)), Teachers->GetItem(2));
}

// --- Setters, Assign ----------------------------------------------------------------------------

TEST_F(VELLehrerTest, SettersRecordAChangeOnlyWhenTheValueDiffers) {
  TVELLehrer* Teacher = AddTeacher(u"L");
  TVELRaum* Room = AddItem<TVELRaum>(RoomID, u"R");
  TVELLehrertyp* Type = AddItem<TVELLehrertyp>(TypeID, u"A");
  TVELFach* Subject = AddItem<TVELFach>(SubjectID, u"M");
  // The record and the target change are put into the storage as well, so that they belong to it
  // like the teacher when their setters are counted.
  auto Record = TVELLehrerfach::Create(Storage.get());
  Storage->Items->Add(Record.get());
  TVELLehrerfach* R = Record.release();
  auto Change = TVELLehrerSollAenderung::Create(Storage.get());
  Storage->Items->Add(Change.get());
  TVELLehrerSollAenderung* C = Change.release();
  auto* Site = AddItem<TVELDienststelle>(KeyID, u"D");
  struct TCase {
    const char* Name;
    std::function<void()> Same, Different;
  };
  using G = TVELGeschlecht;
  // Same writes the value a new object already has, Different writes another one. Same therefore
  // also guards the initial values: if one of them were different, the call would record a change
  // and fail. Each case touches a property of its own, so the cases do not depend on each other's
  // order.
  const std::vector<TCase> Cases = {
      {"Austritt", [&] { Teacher->SetAustritt(0); },
       [&] {
         Teacher->SetAustritt(1);
       }},
      {"Eintritt", [&] { Teacher->SetEintritt(0); },
       [&] {
         Teacher->SetEintritt(1);
       }},
      {"Email", [&] { Teacher->SetEmail(u""); },
       [&] {
         Teacher->SetEmail(u"e");
       }},
      {"Geschlecht", [&] { Teacher->SetGeschlecht(G::gUnbekannt); },
       [&] {
         Teacher->SetGeschlecht(G::gMaennlich);
       }},
      {"GebDatum", [&] { Teacher->SetGebDatum(0); },
       [&] {
         Teacher->SetGebDatum(1);
       }},
      {"Lehrertyp", [&] { Teacher->SetLehrertyp(nullptr); },
       [&] {
         Teacher->SetLehrertyp(Type);
       }},
      {"MittagspauseDauer", [&] { Teacher->SetMittagspauseDauer(0); },
       [&] {
         Teacher->SetMittagspauseDauer(1);
       }},
      {"MaxStdAnzahl", [&] { Teacher->SetMaxStdAnzahl(0); },
       [&] {
         Teacher->SetMaxStdAnzahl(1);
       }},
      {"Nachname", [&] { Teacher->SetNachname(u""); },
       [&] {
         Teacher->SetNachname(u"n");
       }},
      {"Raum", [&] { Teacher->SetRaum(nullptr); },
       [&] {
         Teacher->SetRaum(Room);
       }},
      {"Telefon", [&] { Teacher->SetTelefon(u""); },
       [&] {
         Teacher->SetTelefon(u"1");
       }},
      {"Username", [&] { Teacher->SetUsername(u""); },
       [&] {
         Teacher->SetUsername(u"u");
       }},
      {"Vertretungseinschraenkung", [&] { Teacher->SetVertretungseinschraenkung(0); },
       [&] {
         Teacher->SetVertretungseinschraenkung(2);
       }},
      {"MaxWochentage", [&] { Teacher->SetMaxWochentage(0); },
       [&] {
         Teacher->SetMaxWochentage(2);
       }},
      {"StufeVon", [&] { R->SetStufeVon(0); },
       [&] {
         R->SetStufeVon(1);
       }},
      {"StufeBis", [&] { R->SetStufeBis(0); },
       [&] {
         R->SetStufeBis(1);
       }},
      {"Fach", [&] { R->SetFach(nullptr); },
       [&] {
         R->SetFach(Subject);
       }},
      {"AnDienststelle", [&] { C->SetAnDienststelle(false); },
       [&] {
         C->SetAnDienststelle(true);
       }},
      {"Dienststelle", [&] { C->SetDienststelle(nullptr); },
       [&] {
         C->SetDienststelle(Site);
       }},
      {"Bemerkung", [&] { C->SetBemerkung(u""); },
       [&] {
         C->SetBemerkung(u"b");
       }},
      {"GueltigBis", [&] { C->SetGueltigBis(0); },
       [&] {
         C->SetGueltigBis(3);
       }},
      {"StdAnzahl", [&] { C->SetStdAnzahl(0); },
       [&] {
         C->SetStdAnzahl(0.25f);
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Taken anew for each case, since the case before has raised the count by one. If it starts at
    // n, it must still be n after Same and n + 1 after Different, so a setter that records twice
    // fails as well.
    const std::int64_t Before = Changes();
    Case.Same();
    EXPECT_EQ(Changes(), Before);
    Case.Different();
    EXPECT_EQ(Changes(), Before + 1);
  }
  // Soll and Ist are scratch values: no change.
  const std::int64_t Before = Changes();
  Teacher->SetSoll(3);
  Teacher->SetIst(4);
  EXPECT_EQ(Changes(), Before);
}

TEST_F(VELLehrerTest, AssignCopiesEveryPropertyButTheScratchValues) {
  TVELLehrer* Source = AddFullTeacher();
  // AddFullTeacher leaves these three alone. The first must arrive in the target, while the other
  // two are scratch values that must stay 0 there.
  Source->SetKeineAufsicht(true);
  Source->SetSoll(7);
  Source->AnrechenStdPositivJahr = 2;
  TVELLehrer* Target = AddTeacher(u"X");
  Target->Assign(Source);
  EXPECT_EQ(Target->Kuerzel(), u"MUE");
  EXPECT_TRUE(Target->KeineAufsicht()) << "the teacher's Assign copies it";
  EXPECT_EQ(Target->Soll(), 0);
  EXPECT_EQ(Target->AnrechenStdPositivJahr, 0);
  // Groups are only referred to, so the target's list holds the same object as the source's.
  // Subject records are owned, so the target gets a new record, which in turn refers to the same
  // subject.
  ASSERT_EQ(Target->Teams().Count(), 1);
  EXPECT_EQ(Target->Teams().GetItem(0), Source->Teams().GetItem(0));
  EXPECT_EQ(Target->Austritt(), Source->Austritt());
  EXPECT_EQ(Target->Eintritt(), Source->Eintritt());
  EXPECT_EQ(Target->Email(), u"m@s.de");
  ASSERT_EQ(Target->Faecher().Count(), 1);
  EXPECT_NE(Target->Faecher().GetItem(0), Source->Faecher().GetItem(0)) << "owned: a copy";
  EXPECT_EQ(Target->Faecher().GetItem(0)->Fach(), Source->Faecher().GetItem(0)->Fach());
  EXPECT_EQ(Target->Faecher().GetItem(0)->StufeBis(), 10);
  EXPECT_EQ(Target->Geschlecht(), TVELGeschlecht::gWeiblich);
  EXPECT_EQ(Target->GebDatum(), Source->GebDatum());
  ASSERT_EQ(Target->LehrerSoll().Count(), 1);
  EXPECT_EQ(Target->LehrerSoll().GetItem(0)->StdAnzahl(), 1.5f);
  EXPECT_EQ(Target->Lehrertyp(), Source->Lehrertyp());
  EXPECT_EQ(Target->MaxAufsichtsAnzahl(), 1);
  EXPECT_EQ(Target->MaxAufsichtsDauer(), 2);
  EXPECT_EQ(Target->MaxSpringStdAnzahl(), 3);
  EXPECT_EQ(Target->MaxStdAnzahl(), 4);
  EXPECT_EQ(Target->MinStdAnzahl(), 5);
  EXPECT_EQ(Target->MittagspauseDauer(), 6);
  EXPECT_EQ(Target->MittagspauseMaxStd(), 7);
  EXPECT_EQ(Target->MittagspauseMinStd(), 8);
  EXPECT_EQ(Target->Mittelname(), u"Maria");
  EXPECT_EQ(Target->Nachname(), u"M\u00FCller");
  EXPECT_EQ(Target->Personalnummer(), u"P1");
  EXPECT_EQ(Target->Raum(), Source->Raum());
  EXPECT_EQ(Target->Schulnummer(), u"S1");
  ASSERT_NE(Target->Symbol(), nullptr);
  // A different object with equal bytes: the two teachers must not share a picture, because each
  // one frees its own.
  EXPECT_NE(Target->Symbol(), Source->Symbol());
  EXPECT_EQ(Target->Symbol()->Image(), Source->Symbol()->Image());
  EXPECT_EQ(Target->Telefon(), u"0815");
  EXPECT_EQ(Target->Titel(), u"Dr.");
  EXPECT_EQ(Target->Username(), u"mue");
  EXPECT_EQ(Target->Vertretungseinschraenkung(), 9);
  EXPECT_EQ(Target->Vorname(), u"Anna");
  EXPECT_EQ(Target->MaxWochentage(), 10);
  EXPECT_EQ(Target->MinWochentage(), 11);
  // A room is no teacher.
  Target->Assign(Source->Raum());
  EXPECT_EQ(Target->Kuerzel(), u"MUE");
}

TEST_F(VELLehrerTest, RecordsAssignWithoutTheirCustomID) {
  TVELFach* Subject = AddItem<TVELFach>(SubjectID, u"M");
  auto Record = TVELLehrerfach::Create(Storage.get());
  Record->SetStufeVon(1);
  Record->SetStufeBis(4);
  Record->SetFach(Subject);
  // Set on the source only so that the empty custom id of the copy proves it was left out.
  Record->SetCustomID(u"r");
  auto RecordCopy = TVELLehrerfach::Create(Storage.get());
  RecordCopy->Assign(Record.get());
  EXPECT_EQ(RecordCopy->StufeVon(), 1);
  EXPECT_EQ(RecordCopy->StufeBis(), 4);
  EXPECT_EQ(RecordCopy->Fach(), Subject);
  EXPECT_EQ(RecordCopy->CustomID(), u"");

  auto* Reason = AddItem<TVELLehrerSollAenderungsgrund>(
      StringToGUID(u"{7B000000-0000-0000-0000-0000000000B1}"), u"G");
  auto* Site =
      AddItem<TVELDienststelle>(StringToGUID(u"{7B000000-0000-0000-0000-0000000000B2}"), u"D");
  auto* Branch =
      AddItem<TVELSchulzweig>(StringToGUID(u"{7B000000-0000-0000-0000-0000000000B3}"), u"Z");
  auto* Kind = AddItem<TVELLehrerSollAenderungsArt>(
      StringToGUID(u"{7B000000-0000-0000-0000-0000000000B4}"), u"A");
  auto* Key = AddItem<TVELLehrerSollAenderungsSchluessel>(KeyID, u"K");
  auto* SchoolType =
      AddItem<TVELSchultyp>(StringToGUID(u"{7B000000-0000-0000-0000-0000000000B5}"), u"GY");
  auto Change = TVELLehrerSollAenderung::Create(Storage.get());
  Change->SetAnDienststelle(true);
  Change->SetAenderungsgrund(Reason);
  Change->SetAusDrittsystem(true);
  Change->SetBemerkung(u"b");
  Change->SetDienststelle(Site);
  Change->SetGueltigVon(10);
  Change->SetGueltigBis(20);
  Change->SetSchultyp(SchoolType);
  Change->SetSchulzweig(Branch);
  Change->SetSollArt1(Kind);
  Change->SetSollArt2(Kind);
  Change->SetSollSchluessel(Key);
  Change->SetStdAnzahl(2.5f);
  Change->SetCustomID(u"c");
  auto Copy = TVELLehrerSollAenderung::Create(Storage.get());
  // Only the target goes into the storage; the source stays in its smart pointer. The target is
  // the object whose changes are counted further down.
  Storage->Items->Add(Copy.get());
  TVELLehrerSollAenderung* Target = Copy.release();
  Target->Assign(Change.get());
  EXPECT_TRUE(Target->AnDienststelle());
  EXPECT_EQ(Target->Aenderungsgrund(), Reason);
  EXPECT_TRUE(Target->AusDrittsystem());
  EXPECT_EQ(Target->Bemerkung(), u"b");
  EXPECT_EQ(Target->Dienststelle(), Site);
  EXPECT_EQ(Target->GueltigVon(), 10);
  EXPECT_EQ(Target->GueltigBis(), 20);
  EXPECT_EQ(Target->Schultyp(), SchoolType);
  EXPECT_EQ(Target->Schulzweig(), Branch);
  EXPECT_EQ(Target->SollArt1(), Kind);
  EXPECT_EQ(Target->SollArt2(), Kind);
  EXPECT_EQ(Target->SollSchluessel(), Key);
  EXPECT_EQ(Target->StdAnzahl(), 2.5f);
  EXPECT_EQ(Target->CustomID(), u"");

  // School type, branch and both kinds are copied without a change.
  Change->SetSchultyp(nullptr);
  Change->SetSchulzweig(nullptr);
  Change->SetSollArt1(nullptr);
  // Taken after the source was altered, so only the Assign is measured. Three references go from
  // set to null in the target while all other values are equal already, and the count still has to
  // stay the same. Code that watches the file version does not notice such an Assign.
  const std::int64_t Before = Changes();
  Target->Assign(Change.get());
  EXPECT_EQ(Changes(), Before);
  EXPECT_EQ(Target->Schultyp(), nullptr);
  EXPECT_EQ(Target->Schulzweig(), nullptr);
  EXPECT_EQ(Target->SollArt1(), nullptr);
  // A subject record is no target change: the call must not throw, and the lesson count keeps its
  // 2.5.
  Target->Assign(Record.get());
  EXPECT_EQ(Target->StdAnzahl(), 2.5f);
}

// --- Names, lists, registration -----------------------------------------------------------------

TEST_F(VELLehrerTest, DisplayNames) {
  TVELLehrer* Teacher = AddTeacher(u"MUE");
  TVELFach* Subject = AddItem<TVELFach>(SubjectID, u"Ma");
  auto Record = TVELLehrerfach::Create(Storage.get());
  auto Change = TVELLehrerSollAenderung::Create(Storage.get());
  struct TCase {
    UString Actual;
    const char* Expected;
  };
  // Has to be read before SetFach, because a subject record takes its name from the code of its
  // subject and shows "Unbenannt" while it has none.
  const UString Unnamed = Record->DisplayName();
  Record->SetFach(Subject);
  // The expected texts are UTF-8 bytes, with C3 84 for the capital umlaut. A hex escape runs on as
  // long as hex digits follow; here it ends correctly because "n" is not one. A target change
  // shows no name in quotes.
  for (const TCase& Case : {
           TCase{Teacher->DisplayName(), "Lehrer \"MUE\""},
           TCase{Teacher->DisplayClassName(), "Lehrer"},
           TCase{Unnamed, "Lehrerfach \"Unbenannt\""},
           TCase{Record->DisplayName(), "Lehrerfach \"Ma\""},
           TCase{Record->DisplayClassName(), "Lehrerfach"},
           TCase{Change->DisplayName(), "Lehrer-Soll-\xC3\x84nderung"},
           TCase{Teacher->Faecher().ListDisplayName(), "Lehrerfachliste"},
           TCase{Teacher->LehrerSoll().ListDisplayName(), "Lehrer-Soll-\xC3\x84nderungsliste"},
           TCase{TVELLehrerliste::Create(Storage.get(), false)->ListDisplayName(), "Lehrerliste"},
       }) {
    EXPECT_EQ(ToUtf8(Case.Actual), Case.Expected);
  }
}

TEST_F(VELLehrerTest, TypedListsAndRegistration) {
  TVELLehrer* Teacher = AddTeacher(u"L");
  auto Teachers = TVELLehrerliste::Create(Storage.get(), false);
  Teachers->Add(Teacher);
  EXPECT_EQ(Teachers->GetItem(0), Teacher);
  // Add takes any data object, and the type is checked only when GetItem reads the entry: index 0
  // gives the teacher, index 1 throws. The wrong entry stays in the list unnoticed until then. The
  // two owned lists below behave the same way.
  Teachers->Add(AddItem<TVELRaum>(RoomID, u"R"));
  EXPECT_THROW(Teachers->GetItem(1), EInvalidCast);
  Teacher->Faecher().Add(TVELLehrerSollAenderung::Create(Storage.get()).release());
  EXPECT_THROW(Teacher->Faecher().GetItem(0), EInvalidCast);
  Teacher->LehrerSoll().Add(TVELLehrerfach::Create(Storage.get()).release());
  EXPECT_THROW(Teacher->LehrerSoll().GetItem(0), EInvalidCast);
  struct TCase {
    const char16_t* Name;
    const TTesselDataClass* Class;
  };
  // These names are the "Class" values in the stored XML, so renaming one would make existing
  // stored data unreadable under that name. The classes are compared by address, which means the
  // registry must hand out the same descriptor object as StaticDataClass.
  for (const TCase& Case :
       {TCase{u"Teacher", &TVELLehrer::StaticDataClass()},
        TCase{u"TeacherSubject", &TVELLehrerfach::StaticDataClass()},
        TCase{u"TeacherSetChange", &TVELLehrerSollAenderung::StaticDataClass()}}) {
    SCOPED_TRACE(ToUtf8(Case.Name));
    EXPECT_EQ(DataClassRegistry().GetClass(Case.Name), Case.Class);
  }
}

} // namespace
} // namespace velora::modeltest
