/*
 * Checks a subject object of the data model: its initial values, setters, Assign, class
 * registration, and its XML and binary forms. The tests share a fixture that gives each of them an
 * empty storage and helpers which add objects to it and hand back plain pointers. Most
 * expectations build on one fully populated subject, which is saved, compared with fixed text or
 * bytes, loaded into a second storage or copied. Stamps have to be cleared after the last change
 * and before output is compared with a fixed expectation.
 */
#include "MasterDataTestSupport.h"

#include "model/VELFach.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELTeam.h"

#include <functional>

namespace velora::modeltest {
namespace {

// IDs are fixed rather than generated because they appear literally in the expected XML and in the
// expected bytes.
const TGUID SubjectID = StringToGUID(u"{7C000000-0000-0000-0000-000000000001}");
const TGUID RoomID = StringToGUID(u"{7C000000-0000-0000-0000-000000000002}");
const TGUID TeamID = StringToGUID(u"{7C000000-0000-0000-0000-000000000003}");
const TGUID KeyID = StringToGUID(u"{7C000000-0000-0000-0000-000000000004}");
const TGUID StatusID = StringToGUID(u"{7C000000-0000-0000-0000-000000000005}");
// These five are given to the subject's own lists. Only the binary form shows them, since the XML
// form writes a list without an ID.
const TGUID AbsencesID = StringToGUID(u"{7C000000-0000-0000-0000-0000000000A1}");
const TGUID EventsID = StringToGUID(u"{7C000000-0000-0000-0000-0000000000A2}");
const TGUID PreferencesID = StringToGUID(u"{7C000000-0000-0000-0000-0000000000A3}");
const TGUID RoomsID = StringToGUID(u"{7C000000-0000-0000-0000-0000000000A4}");
const TGUID GroupsID = StringToGUID(u"{7C000000-0000-0000-0000-0000000000A5}");

// GoogleTest builds a new fixture object for each test, so no test sees objects or change counts
// left by another.
class VELFachTest : public ModelTest {
protected:
  VELFachTest() { Storage = TTestModelStorage::Create(); }

  // The plain pointer is taken before release(), which empties the smart pointer as the item is
  // handed to Storage->Items. Callers get a non-owning pointer. The order of calls fixes the index
  // in Items, which the round trip test relies on.
  template <class T> T* AddItem(const TGUID& AnID, UStringView ACode) {
    TTesselDataPtr<T> Item = T::Create(Storage.get(), AnID);
    Item->SetKuerzel(ACode);
    T* Result = Item.get();
    Storage->Items->Add(Item.release());
    return Result;
  }

  // A default-constructed TGUID means that no ID was asked for, and the Create overload without an
  // ID is used. Pass an ID whenever the subject shows up in expected output. The subject goes to
  // Storage->Masters, not to Items.
  TVELFach* AddSubject(UStringView ACode, const TGUID& AnID = TGUID()) {
    TTesselDataPtr<TVELFach> Subject =
        AnID == TGUID() ? TVELFach::Create(Storage.get()) : TVELFach::Create(Storage.get(), AnID);
    Subject->SetKuerzel(ACode);
    TVELFach* Result = Subject.get();
    Storage->Masters->Add(Subject.release());
    return Result;
  }

  // Clears the storage first and then the five lists inside each subject. Masters of another class
  // are skipped by the dynamic_cast. A list newly added to the subject would have to be named here
  // as well.
  void ClearStamps() {
    Storage->ClearStamps();
    for (TTesselDataObject* Item : *Storage->Masters) {
      if (auto* Subject = dynamic_cast<TVELFach*>(Item); Subject != nullptr) {
        // The lists have different static types, so each pointer is cast to the common base; a
        // braced list in a range-for needs one element type.
        for (TTesselDataList* List : {static_cast<TTesselDataList*>(&Subject->Fehlzeiten()),
                                      static_cast<TTesselDataList*>(&Subject->Veranstaltungen()),
                                      static_cast<TTesselDataList*>(&Subject->Zeitpraeferenzen()),
                                      static_cast<TTesselDataList*>(&Subject->Raeume()),
                                      static_cast<TTesselDataList*>(&Subject->Teams())}) {
          TTestModelStorage::ClearStamps(*List);
        }
      }
    }
  }

  // Gives each property set here a value other than its initial one, so that a property lost in
  // saving, loading or assigning shows up. Items are added in the order room, team, key, status
  // and so get indexes 0 to 3. The three lists not filled here stay empty.
  TVELFach* AddFullSubject() {
    TVELRaum* Room = AddItem<TVELRaum>(RoomID, u"R");
    TVELTeam* Team = AddItem<TVELTeam>(TeamID, u"T");
    auto* Key = AddItem<TVELLehrerSollAenderungsSchluessel>(KeyID, u"K");
    auto* Status = AddItem<TVELFachstatus>(StatusID, u"S");
    TVELFach* Subject = AddSubject(u"M", SubjectID);
    Subject->SetHintergrundfarbe(true);
    Subject->SetVertretungsbereitschaft(true);
    Subject->SetMaxNachmittagsStdAnzahl(4);
    Subject->SetMinNachmittagsStdAnzahl(1);
    Subject->SetKeineAusfallstunde(true);
    Subject->SetKeineVertretung(true);
    Subject->Raeume().Add(Room);
    Subject->Teams().Add(Team);
    Subject->SetLehrerSollSchluessel(Key);
    Subject->SetSchluessel(u"MA");
    Subject->SetFachkategorie(TVELFachkategorie::fkMathematik);
    Subject->SetFachfolge(3);
    // 0.5 has an exact binary representation, so the tests can compare it with EXPECT_EQ and
    // predict its bytes.
    Subject->SetFaktor(0.5f);
    Subject->SetAufgabenbereich(2);
    Subject->SetFachstatus(Status);
    // Runs last so that it covers the setters and list additions above. A caller that changes the
    // subject afterwards has to call it again.
    ClearStamps();
    return Subject;
  }

  // Uses the storage's file version as a change counter: a setter that really changes something is
  // expected to raise it by one.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  TTesselDataPtr<TTestModelStorage> Storage;
};

TEST_F(VELFachTest, ANewSubjectStartsWithItsInitialValues) {
  TVELFach* Subject = AddSubject(u"M");
  // The one numeric property that does not start at zero. The XML rules for a missing factor
  // depend on this value.
  EXPECT_EQ(Subject->Faktor(), 1.0f);
  EXPECT_EQ(Subject->Fachkategorie(), TVELFachkategorie::fkKeine);
  EXPECT_FALSE(Subject->Hintergrundfarbe());
  EXPECT_FALSE(Subject->Vertretungsbereitschaft());
  EXPECT_FALSE(Subject->KeineAusfallstunde());
  EXPECT_FALSE(Subject->KeineVertretung());
  EXPECT_EQ(Subject->MaxNachmittagsStdAnzahl(), 0);
  EXPECT_EQ(Subject->MinNachmittagsStdAnzahl(), 0);
  EXPECT_EQ(Subject->Fachfolge(), 0);
  EXPECT_EQ(Subject->Aufgabenbereich(), 0);
  EXPECT_EQ(Subject->LehrerSollSchluessel(), nullptr);
  EXPECT_EQ(Subject->Fachstatus(), nullptr);
  EXPECT_EQ(Subject->Schluessel(), u"");
  // Rooms and teams are only referred to: the lists belong to the subject, but their items do not
  // belong to the lists.
  for (const TTesselDataList* List : {static_cast<TTesselDataList*>(&Subject->Raeume()),
                                      static_cast<TTesselDataList*>(&Subject->Teams())}) {
    EXPECT_TRUE(List->IsEmpty());
    EXPECT_FALSE(List->ItemOwner());
    EXPECT_EQ(List->Owner(), Subject);
  }
}

// Subject D has only a code and shows that properties with initial values are left out, while M
// shows each written element and its position. References carry just class and ID; the objects
// themselves stand in Items, ahead of Masters.
TEST_F(VELFachTest, GoldenXMLOfANewAndOfAFullSubject) {
  // Added before the full subject so that the ClearStamps call at the end of AddFullSubject covers
  // D too, and so that D comes first in Masters.
  AddSubject(u"D", StringToGUID(u"{7C000000-0000-0000-0000-0000000000B0}"));
  AddFullSubject();
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="Room" ID="{7C000000-0000-0000-0000-000000000002}">
        <CID />
        <Code>R</Code>
        <Barcode />
        <Level />
      </Item>
      <Item Class="Group" ID="{7C000000-0000-0000-0000-000000000003}">
        <CID />
        <Code>T</Code>
      </Item>
      <Item Class="TeacherSetChangeKey" ID="{7C000000-0000-0000-0000-000000000004}">
        <CID />
        <Code>K</Code>
        <Factor>0</Factor>
        <Category>0</Category>
        <Operator />
      </Item>
      <Item Class="SubjectStatus" ID="{7C000000-0000-0000-0000-000000000005}">
        <CID />
        <Code>S</Code>
      </Item>
    </Items>
  </Items>
  <Masters>
    <Items>
      <Item Class="Subject" ID="{7C000000-0000-0000-0000-0000000000B0}">
        <CID />
        <Code>D</Code>
      </Item>
      <Item Class="Subject" ID="{7C000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>M</Code>
        <BackgroundColor>1</BackgroundColor>
        <ReadyToStandIn>1</ReadyToStandIn>
        <MaxAfternoonLessonsCount>4</MaxAfternoonLessonsCount>
        <MinAfternoonLessonsCount>1</MinAfternoonLessonsCount>
        <LessonNotCanceled>1</LessonNotCanceled>
        <NoStand-In>1</NoStand-In>
        <Rooms>
          <Items>
            <Item Class="Room" ID="{7C000000-0000-0000-0000-000000000002}" />
          </Items>
        </Rooms>
        <Groups>
          <Items>
            <Item Class="Group" ID="{7C000000-0000-0000-0000-000000000003}" />
          </Items>
        </Groups>
        <TeacherSetKey Class="TeacherSetChangeKey" ID="{7C000000-0000-0000-0000-000000000004}" />
        <Key>MA</Key>
        <SubjectCategory>4</SubjectCategory>
        <SubjectOrder>3</SubjectOrder>
        <Factor>0.5</Factor>
        <SubjectArea>2</SubjectArea>
        <SubjectStatus Class="SubjectStatus" ID="{7C000000-0000-0000-0000-000000000005}" />
      </Item>
    </Items>
  </Masters>
)"));
}

TEST_F(VELFachTest, GoldenBinaryOfASubject) {
  TVELFach* Subject = AddFullSubject();
  // The binary form writes each list's ID in its head, so the IDs must be known values for the
  // expected bytes to be fixed.
  Subject->Fehlzeiten().AssignID(AbsencesID);
  Subject->Veranstaltungen().AssignID(EventsID);
  Subject->Zeitpraeferenzen().AssignID(PreferencesID);
  Subject->Raeume().AssignID(RoomsID);
  Subject->Teams().AssignID(GroupsID);
  // AddFullSubject cleared the stamps before the IDs were assigned, so they are cleared once more
  // before writing.
  ClearStamps();
  // Built in the exact order of writing, so moving a field breaks existing binary data. Unlike in
  // XML, an empty list still takes up a head with count 0. Numbers have the low byte first: the
  // float 0.5 is 0x3F000000 and appears as 00 00 00 3F.
  const std::string Expected =
      MasterHead(u"M") + ListHead(AbsencesID, 0) + LongHex(VELNoColor) + ListHead(EventsID, 0) +
      StringHex(u"") + "00 00 00 00 00 00 00 00 " + "00 00 00 00 " + ListHead(PreferencesID, 0) +
      NilRefHex() +                        // the plan object's part
      "01 01 " + LongHex(4) + LongHex(1) + // BackgroundColor .. MinAfternoonLessonsCount
      "01 01 " +                           // LessonNotCanceled, NoStand-In
      ListHead(RoomsID, 1) + RefHex(u"Room", RoomID) + ListHead(GroupsID, 1) +
      RefHex(u"Group", TeamID) + RefHex(u"TeacherSetChangeKey", KeyID) + StringHex(u"MA") + "04 " +
      LongHex(3) +     // SubjectCategory, SubjectOrder
      "00 00 00 3F " + // Factor 0.5
      LongHex(2) + RefHex(u"SubjectStatus", StatusID);
  // The expected text is turned into bytes and back, so the spacing used above does not matter and
  // a failure prints as readable hex.
  EXPECT_EQ(ToHex(WrittenBinary(*Subject, Storage.get())), ToHex(hex(Expected)));
}

// Saves once in each form and loads each result into its own empty storage, so nothing can be
// found in the source by accident.
TEST_F(VELFachTest, BothFormsRoundTrip) {
  AddFullSubject();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    auto* Subject = dynamic_cast<TVELFach*>(Copy->Masters->GetItem(0));
    // ASSERT ends the whole test, which protects the dereferences below; if the XML pass fails
    // here, the binary pass does not run.
    ASSERT_NE(Subject, nullptr);
    EXPECT_TRUE(Subject->Hintergrundfarbe());
    EXPECT_TRUE(Subject->Vertretungsbereitschaft());
    EXPECT_EQ(Subject->MaxNachmittagsStdAnzahl(), 4);
    EXPECT_EQ(Subject->MinNachmittagsStdAnzahl(), 1);
    EXPECT_TRUE(Subject->KeineAusfallstunde());
    EXPECT_TRUE(Subject->KeineVertretung());
    ASSERT_EQ(Subject->Raeume().Count(), 1);
    // Compares pointers, not codes: the loaded reference must lead to the object in the copy's own
    // Items. Indexes 0 to 3 follow the order in which AddFullSubject added them.
    EXPECT_EQ(Subject->Raeume().GetItem(0), Copy->Items->GetItem(0));
    ASSERT_EQ(Subject->Teams().Count(), 1);
    EXPECT_EQ(Subject->Teams().GetItem(0), Copy->Items->GetItem(1));
    EXPECT_EQ(Subject->LehrerSollSchluessel(), Copy->Items->GetItem(2));
    EXPECT_EQ(Subject->Schluessel(), u"MA");
    EXPECT_EQ(Subject->Fachkategorie(), TVELFachkategorie::fkMathematik);
    EXPECT_EQ(Subject->Fachfolge(), 3);
    EXPECT_EQ(Subject->Faktor(), 0.5f);
    EXPECT_EQ(Subject->Aufgabenbereich(), 2);
    EXPECT_EQ(Subject->Fachstatus(), Copy->Items->GetItem(3));
  }
}

// The default for a factor is 1, not 0, so leaving out and reading back have to agree on it.
TEST_F(VELFachTest, FactorOneIsLeftOutAndAMissingFactorReadsAsOne) {
  TVELFach* Subject = AddSubject(u"M", SubjectID);
  ClearStamps();
  EXPECT_EQ(SavedXML(*Storage).find("<Factor>"), std::string::npos);
  // Zero has to be written explicitly. If it were left out, it would come back as 1.
  Subject->SetFaktor(0);
  ClearStamps();
  EXPECT_NE(SavedXML(*Storage).find("<Factor>0</Factor>"), std::string::npos);
  // The subject still holds 0 at this point, so getting 1 proves that reading resets a missing
  // factor instead of keeping the old value.
  ReadPropertiesFromXML(*Subject, Storage.get(), "  <Code>M</Code>\n");
  EXPECT_EQ(Subject->Faktor(), 1.0f);
}

TEST_F(VELFachTest, EveryCategoryByteIsKeptAsItIs) {
  // The unused categories keep their ordinals; unknown bytes stay too.
  for (const std::uint8_t Ordinal : {0, 8, 9, 23, 24, 25, 26, 37, 38, 255}) {
    SCOPED_TRACE(int(Ordinal));
    auto Subject = TVELFach::Create(Storage.get());
    Subject->SetKuerzel(u"F");
    // The cast allows ordinals that have no named category, up to 255, the largest value a byte
    // can hold.
    Subject->SetFachkategorie(static_cast<TVELFachkategorie>(Ordinal));
    for (const bool FromXML : {true, false}) {
      // Read into another document: the lists' GUIDs are taken in this one.
      auto Other = TTestModelStorage::Create();
      auto Read = TVELFach::Create(Other.get());
      if (FromXML) {
        // The XML pass reads a hand-written body and so tests reading alone, while the binary pass
        // goes through writing and reading.
        ReadPropertiesFromXML(*Read, Other.get(),
                              "  <Code>F</Code>\n  <SubjectCategory>" + std::to_string(Ordinal) +
                                  "</SubjectCategory>\n");
      } else {
        ReadPropertiesFromBinary(*Read, Other.get(), WrittenBinary(*Subject, Storage.get()));
      }
      EXPECT_EQ(static_cast<int>(Read->Fachkategorie()), Ordinal);
    }
  }
  // Pins two ordinals of the enumeration. Inserting or removing a category ahead of them would
  // shift the numbers and change the meaning of data already saved.
  EXPECT_EQ(static_cast<int>(TVELFachkategorie::fkLiteratur), 37);
  EXPECT_EQ(static_cast<int>(TVELFachkategorie::fkTechnik), 27);
}

// Both referenced objects exist in the storage, so the failure comes from the wrong class and not
// from an unknown ID. One body tests a single reference, the other an entry in a list.
TEST_F(VELFachTest, AReferenceOfAnotherClassCannotBeRead) {
  AddItem<TVELFachstatus>(StatusID, u"S");
  AddItem<TVELRaum>(RoomID, u"R");
  for (const char* Body :
       {"  <Code>F</Code>\n  <TeacherSetKey Class=\"SubjectStatus\" "
        "ID=\"{7C000000-0000-0000-0000-000000000005}\" />\n",
        "  <Code>F</Code>\n  <Groups>\n    <Items>\n      <Item Class=\"Room\" "
        "ID=\"{7C000000-0000-0000-0000-000000000002}\" />\n    </Items>\n  </Groups>\n"}) {
    SCOPED_TRACE(Body);
    auto Subject = TVELFach::Create(Storage.get());
    EXPECT_ANY_THROW(ReadPropertiesFromXML(*Subject, Storage.get(), Body));
    // After the first body this shows that the object of the wrong class was not stored before the
    // exception left the reader.
    EXPECT_EQ(Subject->LehrerSollSchluessel(), nullptr);
  }
}

// Relies on a fresh subject: each Same action sets the initial value again, and each Different
// action touches only its own property, so the cases do not affect one another.
TEST_F(VELFachTest, SettersRecordAChangeOnlyWhenTheValueDiffers) {
  TVELFach* Subject = AddSubject(u"M");
  auto* Key = AddItem<TVELLehrerSollAenderungsSchluessel>(KeyID, u"K");
  auto* Status = AddItem<TVELFachstatus>(StatusID, u"S");
  struct TCase {
    const char* Name;
    std::function<void()> Same, Different;
  };
  // The lambdas capture the local pointers by reference, so they may only run while this test
  // function is active.
  const std::vector<TCase> Cases = {
      {"Aufgabenbereich", [&] { Subject->SetAufgabenbereich(0); },
       [&] {
         Subject->SetAufgabenbereich(1);
       }},
      {"Fachfolge", [&] { Subject->SetFachfolge(0); },
       [&] {
         Subject->SetFachfolge(1);
       }},
      {"Fachkategorie", [&] { Subject->SetFachkategorie(TVELFachkategorie::fkKeine); },
       [&] {
         Subject->SetFachkategorie(TVELFachkategorie::fkSport);
       }},
      {"Fachstatus", [&] { Subject->SetFachstatus(nullptr); },
       [&] {
         Subject->SetFachstatus(Status);
       }},
      {"Faktor", [&] { Subject->SetFaktor(1.0f); },
       [&] {
         Subject->SetFaktor(1.5f);
       }},
      {"Hintergrundfarbe", [&] { Subject->SetHintergrundfarbe(false); },
       [&] {
         Subject->SetHintergrundfarbe(true);
       }},
      {"KeineAusfallstunde", [&] { Subject->SetKeineAusfallstunde(false); },
       [&] {
         Subject->SetKeineAusfallstunde(true);
       }},
      {"KeineVertretung", [&] { Subject->SetKeineVertretung(false); },
       [&] {
         Subject->SetKeineVertretung(true);
       }},
      {"LehrerSollSchluessel", [&] { Subject->SetLehrerSollSchluessel(nullptr); },
       [&] {
         Subject->SetLehrerSollSchluessel(Key);
       }},
      {"MaxNachmittagsStdAnzahl", [&] { Subject->SetMaxNachmittagsStdAnzahl(0); },
       [&] {
         Subject->SetMaxNachmittagsStdAnzahl(2);
       }},
      {"MinNachmittagsStdAnzahl", [&] { Subject->SetMinNachmittagsStdAnzahl(0); },
       [&] {
         Subject->SetMinNachmittagsStdAnzahl(2);
       }},
      {"Schluessel", [&] { Subject->SetSchluessel(u""); },
       [&] {
         Subject->SetSchluessel(u"k");
       }},
      {"Vertretungsbereitschaft", [&] { Subject->SetVertretungsbereitschaft(false); },
       [&] {
         Subject->SetVertretungsbereitschaft(true);
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Read anew for each case because the counter keeps growing. From 20, for example, it must
    // still be 20 after Same and 21 after Different.
    const std::int64_t Before = Changes();
    // Must come before Different, after which the initial value would count as a change.
    Case.Same();
    EXPECT_EQ(Changes(), Before);
    Case.Different();
    EXPECT_EQ(Changes(), Before + 1);
  }
}

TEST_F(VELFachTest, AssignCopiesEveryPropertyAndTheLists) {
  TVELFach* Source = AddFullSubject();
  TVELFach* Target = AddSubject(u"X");
  // The target starts with a room of its own. If Assign appended instead of replacing, the count
  // checked below would be 2, not 1.
  Target->Raeume().Add(
      AddItem<TVELRaum>(StringToGUID(u"{7C000000-0000-0000-0000-0000000000C0}"), u"Old"));
  Target->Assign(Source);
  EXPECT_EQ(Target->Kuerzel(), u"M");
  EXPECT_TRUE(Target->Hintergrundfarbe());
  EXPECT_TRUE(Target->Vertretungsbereitschaft());
  EXPECT_EQ(Target->MaxNachmittagsStdAnzahl(), 4);
  EXPECT_EQ(Target->MinNachmittagsStdAnzahl(), 1);
  EXPECT_TRUE(Target->KeineAusfallstunde());
  EXPECT_TRUE(Target->KeineVertretung());
  ASSERT_EQ(Target->Raeume().Count(), 1);
  // The list entries are copied as references: source and target share the same room object, no
  // duplicate is made.
  EXPECT_EQ(Target->Raeume().GetItem(0), Source->Raeume().GetItem(0));
  ASSERT_EQ(Target->Teams().Count(), 1);
  EXPECT_EQ(Target->Teams().GetItem(0), Source->Teams().GetItem(0));
  EXPECT_EQ(Target->LehrerSollSchluessel(), Source->LehrerSollSchluessel());
  EXPECT_EQ(Target->Schluessel(), u"MA");
  EXPECT_EQ(Target->Fachkategorie(), TVELFachkategorie::fkMathematik);
  EXPECT_EQ(Target->Fachfolge(), 3);
  EXPECT_EQ(Target->Faktor(), 0.5f);
  EXPECT_EQ(Target->Aufgabenbereich(), 2);
  EXPECT_EQ(Target->Fachstatus(), Source->Fachstatus());
  // A room is not a subject.
  Target->Assign(Source->Raeume().GetItem(0));
  // The room's code is R, so a code still reading M shows that assigning an object of another
  // class left it untouched.
  EXPECT_EQ(Target->Kuerzel(), u"M");
}

TEST_F(VELFachTest, NamesListsAndRegistration) {
  TVELFach* Subject = AddSubject(u"Ma");
  // An additional list beside Storage->Masters, which already holds the subject.
  auto Subjects = TVELFachliste::Create(Storage.get(), false);
  EXPECT_EQ(ToUtf8(Subject->DisplayName()), "Fach \"Ma\"");
  EXPECT_EQ(ToUtf8(Subject->DisplayClassName()), "Fach");
  EXPECT_EQ(ToUtf8(Subjects->ListDisplayName()), "Fachliste");
  Subjects->Add(Subject);
  EXPECT_EQ(Subjects->GetItem(0), Subject);
  Subjects->Add(AddItem<TVELRaum>(RoomID, u"R"));
  // Adding a room to a subject list is accepted; the class is checked only when the entry is
  // fetched, and then GetItem throws.
  EXPECT_THROW(Subjects->GetItem(1), EInvalidCast);
  // Compares addresses, so the list must refer to the very same class object, not an equal one.
  EXPECT_EQ(&Subjects->ItemDataClass(), &TVELFach::StaticDataClass());
  // The registered name is the one written as the Class attribute in saved XML, so renaming it
  // would break the link to existing documents.
  EXPECT_EQ(DataClassRegistry().GetClass(u"Subject"), &TVELFach::StaticDataClass());
}

} // namespace
} // namespace velora::modeltest
