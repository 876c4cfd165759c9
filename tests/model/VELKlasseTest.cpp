/*
 * Checks TVELKlasse, its block information and the typed lists of both: initial values, change
 * recording, the XML and binary forms, copying, names and the search by user name. A fixture gives
 * each test a new storage and puts objects into its two lists, Items and Masters. The storage or a
 * single class is then written and compared with fixed text or bytes, or loaded back and compared
 * value by value. Fixed forms need fixed identities and cleared stamps, so objects get known GUIDs
 * and the stamps are cleared last, after the setters and before writing. The list tests build on
 * the same fixture and add a list of five classes with chosen user names.
 */
#include "ModelTestSupport.h"

#include "model/VELGebaeude.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPeriode.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"
#include "model/VELStundentafel.h"
#include "model/VELTeam.h"
#include "model/VELZeitraum.h"

#include <functional>

namespace velora::modeltest {
namespace {

// Puts N as two upper-case hex digits at the end of a fixed GUID, so Id(0x1A) ends in
// 00000000001A. N must stay between 0 and 0xFF: a third digit would make the last group too long
// for a GUID.
TGUID Id(int N) {
  return StringToGUID(Format(u"{7C000000-0000-0000-0000-0000000000%.2X}", {N}));
}

// These values appear literally in the expected XML and binary forms below. Changing one means
// changing the golden texts with it, and each must stay distinct, as the tests tell the objects
// apart by ID.
const TGUID ClassID = Id(0x01);
const TGUID OtherClassID = Id(0x02);
const TGUID BildungsgangID = Id(0x10);
const TGUID GebaeudeID = Id(0x11);
const TGUID KlassenmerkmalID = Id(0x12);
const TGUID KursmerkmalID = Id(0x13);
const TGUID TeamID = Id(0x14);
const TGUID PeriodeID = Id(0x15);
const TGUID RaumID = Id(0x16);
const TGUID SchulformID = Id(0x17);
const TGUID SchulstelleID = Id(0x18);
const TGUID SchuelerID = Id(0x19);
const TGUID StundentafelID = Id(0x1A);
const TGUID Lehrer1ID = Id(0x1B);
const TGUID Lehrer2ID = Id(0x1C);
const TGUID ZeitraumID = Id(0x1D);
const TGUID BlockInfoID = Id(0x20);
// The lists of a class.
const TGUID FehlzeitenID = Id(0xA1);
// The last bytes A1 to A5 are the same ones that the golden binary test hands to EmptyList.
const TGUID VeranstaltungenID = Id(0xA2);
const TGUID ZeitpraeferenzenID = Id(0xA3);
const TGUID BlockInfosID = Id(0xA4);
const TGUID SchuelerListeID = Id(0xA5);

// Fixture with the storage and the builders. GoogleTest makes a new fixture object for every test,
// so no object or change count carries over from one test to the next.
class VELKlasseTest : public ModelTest {
protected:
  VELKlasseTest() { Storage = TTestModelStorage::Create(); }

  // A new object of class T in the storage's list of items.
  template <class T> T* AddItem(UStringView ACode, const TGUID& AnID) {
    // The smart pointer owns the object until it is released into the list. The raw pointer is
    // taken before that, because release leaves the smart pointer empty.
    TTesselDataPtr<T> Object = T::Create(Storage.get(), AnID);
    Object->SetKuerzel(ACode);
    T* Result = Object.get();
    Storage->Items->Add(Object.release());
    return Result;
  }

  // Like AddItem, but the class goes into Masters, not Items. The position there matters: several
  // tests fetch classes from Masters by index after loading.
  TVELKlasse* AddKlasse(UStringView ACode, const TGUID& AnID = TGUID()) {
    // An all-zero GUID stands for "no particular ID" and selects the Create overload without one.
    // Tests that compare a whole stored form pass ClassID.
    TTesselDataPtr<TVELKlasse> Klasse = AnID == TGUID() ? TVELKlasse::Create(Storage.get())
                                                        : TVELKlasse::Create(Storage.get(), AnID);
    Klasse->SetKuerzel(ACode);
    TVELKlasse* Result = Klasse.get();
    Storage->Masters->Add(Klasse.release());
    return Result;
  }

  // Fixed GUIDs for the lists of a class, so that binary forms are fixed.
  static void FixListIDs(TVELKlasse& AKlasse) {
    // The GUID of each list is part of the binary form of a class, even when the list is empty.
    // The XML form does not show it.
    AKlasse.Fehlzeiten().AssignID(FehlzeitenID);
    AKlasse.Veranstaltungen().AssignID(VeranstaltungenID);
    AKlasse.Zeitpraeferenzen().AssignID(ZeitpraeferenzenID);
    AKlasse.BlockInfos().AssignID(BlockInfosID);
    AKlasse.Schueler().AssignID(SchuelerListeID);
  }

  // Clears the stamps of the storage, of the class's five lists and of its block information. Call
  // it after the last setter, since setters record changes, and before writing a form that is
  // compared.
  void ClearStamps(TVELKlasse& AKlasse) {
    Storage->ClearStamps();
    // The lists have different types, so each is cast to the common base; a braced list in a
    // range-for needs one element type.
    for (TTesselDataList* List : {static_cast<TTesselDataList*>(&AKlasse.Fehlzeiten()),
                                  static_cast<TTesselDataList*>(&AKlasse.Veranstaltungen()),
                                  static_cast<TTesselDataList*>(&AKlasse.Zeitpraeferenzen()),
                                  static_cast<TTesselDataList*>(&AKlasse.BlockInfos()),
                                  static_cast<TTesselDataList*>(&AKlasse.Schueler())}) {
      TTestModelStorage::ClearStamps(*List);
    }
    // Block information belongs to the class and is written in full inside it, so its stamps would
    // show in the form. Students are only referenced there; their own stamps are cleared through
    // the storage's Items.
    for (TTesselDataObject* Item : AKlasse.BlockInfos()) {
      TTestModelStorage::ClearStamps(*Item);
    }
  }

  // The objects a full class names, one of each, in the storage's items.
  struct TNamed {
    // Plain pointers that own nothing; the objects were released into the storage's lists.
    TVELBildungsgang* Bildungsgang;
    TVELGebaeude* Gebaeude;
    TVELKlassenmerkmal* Klassenmerkmal;
    TVELVeranstaltungsmerkmal* Kursmerkmal;
    TVELTeam* Team;
    TVELPeriode* Periode;
    TVELRaum* Raum;
    TVELSchulform* Schulform;
    TVELSchulstelle* Schulstelle;
    TVELSchueler* Schueler;
    TVELStundentafel* Stundentafel;
    TVELLehrer* Lehrer1;
    TVELLehrer* Lehrer2;
    TVELZeitraum* Zeitraum;
    // The one member that stands in Masters. It serves as both the associated and the integrated
    // class of the full class.
    TVELKlasse* Other;
  };

  // Call this before AddFullKlasse. It adds the class "5b" first, which makes "5b" index 0 and the
  // full class "5a" index 1 in Masters, and the golden XML and the round trip rely on that order.
  TNamed AddNamed() {
    // The braces set all pointers to null before they are filled one by one.
    TNamed N{};
    N.Bildungsgang = AddItem<TVELBildungsgang>(u"BG", BildungsgangID);
    N.Gebaeude = AddItem<TVELGebaeude>(u"H", GebaeudeID);
    N.Klassenmerkmal = AddItem<TVELKlassenmerkmal>(u"KM", KlassenmerkmalID);
    N.Kursmerkmal = AddItem<TVELVeranstaltungsmerkmal>(u"VM", KursmerkmalID);
    N.Team = AddItem<TVELTeam>(u"T", TeamID);
    N.Periode = AddItem<TVELPeriode>(u"P", PeriodeID);
    N.Raum = AddItem<TVELRaum>(u"R1", RaumID);
    N.Schulform = AddItem<TVELSchulform>(u"GY", SchulformID);
    N.Schulstelle = AddItem<TVELSchulstelle>(u"S", SchulstelleID);
    N.Schueler = AddItem<TVELSchueler>(u"Anna", SchuelerID);
    N.Stundentafel = AddItem<TVELStundentafel>(u"ST", StundentafelID);
    N.Lehrer1 = AddItem<TVELLehrer>(u"L1", Lehrer1ID);
    N.Lehrer2 = AddItem<TVELLehrer>(u"L2", Lehrer2ID);
    N.Zeitraum = AddItem<TVELZeitraum>(u"Z", ZeitraumID);
    N.Other = AddKlasse(u"5b", OtherClassID);
    return N;
  }

  // A class with every value of its own off its default.
  TVELKlasse* AddFullKlasse(const TNamed& N) {
    // A value left at its default would be missing from the XML, or would look right after loading
    // without having been read. A new property of the class needs a line here, in the golden XML,
    // in the round trip and in the Assign test.
    TVELKlasse* K = AddKlasse(u"5a", ClassID);
    FixListIDs(*K);
    K->SetJahressummen(true);
    K->SetAssoziierteKlasse(N.Other);
    K->SetAttribute(u"A");
    K->SetBildungsgang(N.Bildungsgang);
    K->SetDauer(2);
    K->SetFachwahlskript(u"S");
    // 1.5 has an exact binary representation, so it prints as "1.5" and compares equal after a
    // round trip without a tolerance.
    K->SetFaktor(1.5f);
    K->SetStartJahr(2024);
    K->SetHalbjahr(3);
    K->SetGebaeude(N.Gebaeude);
    // The new block information is released into the list, which owns its items. The fixed ID is
    // needed because the object is written in full, ID included.
    auto Info = TVELBlockInfo::Create(Storage.get(), BlockInfoID);
    Info->SetStd(3);
    Info->SetStdAnzahl(2);
    K->BlockInfos().Add(Info.release());
    K->SetKlassenmerkmal(N.Klassenmerkmal);
    K->SetKursmerkmal(N.Kursmerkmal);
    K->SetTeam(N.Team);
    K->SetIntegrierteKlasse(N.Other);
    K->SetStufe(13);
    K->SetMittagspauseDauer(45);
    K->SetMittagspauseMaxStd(7);
    K->SetMittagspauseMinStd(5);
    K->SetMaxSpringStdAnzahl(1);
    K->SetMaxStdAnzahl(8);
    K->SetMinStdAnzahl(4);
    // Stored as 1 in the ClassMode element.
    K->SetModus(TVELKlassenmodus::cmCourse);
    K->SetPeriode(N.Periode);
    K->SetRaum(N.Raum);
    K->SetSchulform(N.Schulform);
    K->SetSchulnummer(u"123");
    K->SetSchulstelle(N.Schulstelle);
    // The list does not own its items: the student stays in the storage's Items and is written
    // here only as a class name and an ID.
    K->Schueler().Add(N.Schueler);
    K->SetSchuelerAnzahl(28);
    K->SetStundentafel(N.Stundentafel);
    // Stored as 4 in the WorkdaysBetween element.
    K->SetTagesabstand(TVELTagesabstand::velWeekend1day);
    K->SetLehrer1(N.Lehrer1);
    K->SetLehrer2(N.Lehrer2);
    K->SetVerordnungstyp(u"V");
    K->SetUsername(u"klasse5a");
    K->SetWochentage(31);
    K->SetZeitraum(N.Zeitraum);
    K->SetZeitraumStart(EncodeDate(2024, 8, 1));
    K->SetZeitraumEnde(EncodeDate(2025, 7, 31));
    // Comes after all setters, because each of them has recorded a change. The loop below does the
    // same for the referenced items and the last call for the other class, since all of them are
    // written with the storage.
    ClearStamps(*K);
    for (TTesselDataObject* Item : *Storage->Items) {
      TTestModelStorage::ClearStamps(*Item);
    }
    ClearStamps(*N.Other);
    return K;
  }

  // The storage's file version serves as a change counter: a setter that records a change raises
  // it by one. Tests compare two readings and do not rely on an absolute number.
  std::int64_t Changes() const { return Storage->FileVersion(); }

  // A fixture derived from this one has its own members destroyed before this storage, so objects
  // created with the storage do not outlive it.
  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- New objects, setters ---------------------------------------------------------------------

TEST_F(VELKlasseTest, NewObjectsStartWithTheirInitialValues) {
  // These values are also what a reader gets for an element that is missing in the XML, so they
  // are part of the stored format and not just a convenience.
  TVELKlasse* K = AddKlasse(u"5a");
  // No level is -1, not 0; 0 is a real value that is written out, as the test of the level and
  // factor defaults shows.
  EXPECT_EQ(K->Stufe(), -1);
  EXPECT_EQ(K->Faktor(), 1.0f);
  EXPECT_EQ(K->Modus(), TVELKlassenmodus::cmClass);
  EXPECT_EQ(K->Tagesabstand(), TVELTagesabstand::velDefault);
  EXPECT_FALSE(K->Jahressummen());
  for (const std::int32_t Value :
       {K->Dauer(), K->StartJahr(), K->Halbjahr(), K->SchuelerAnzahl(), K->Wochentage(),
        K->MaxStdAnzahl(), K->MaxSpringStdAnzahl(), K->MinStdAnzahl(), K->MittagspauseDauer(),
        K->MittagspauseMaxStd(), K->MittagspauseMinStd()}) {
    EXPECT_EQ(Value, 0);
  }
  // Pointers to the returned strings let one loop check all five without copying them.
  for (const UString* Text : {&K->Attribute(), &K->Schulnummer(), &K->Username(),
                              &K->Fachwahlskript(), &K->Verordnungstyp()}) {
    EXPECT_EQ(*Text, u"");
  }
  EXPECT_EQ(K->ZeitraumStart(), 0);
  EXPECT_EQ(K->ZeitraumEnde(), 0);
  EXPECT_EQ(K->Raum(), nullptr);
  EXPECT_EQ(K->Stundentafel(), nullptr);
  EXPECT_EQ(K->Bildungsgang(), nullptr);
  EXPECT_TRUE(K->BlockInfos().IsEmpty());
  // The two lists differ in ownership: block information is owned by its list, students are not.
  // Assign follows this difference, copying the former and sharing the latter.
  EXPECT_TRUE(K->BlockInfos().ItemOwner());
  EXPECT_EQ(K->BlockInfos().Owner(), K);
  EXPECT_TRUE(K->Schueler().IsEmpty());
  EXPECT_FALSE(K->Schueler().ItemOwner());
  EXPECT_EQ(K->Schueler().Owner(), K);

  auto Info = TVELBlockInfo::Create(Storage.get());
  // The same number stands in the golden binary form of a class as FF FF FF 1F, where it is marked
  // as no color.
  EXPECT_EQ(Info->Farbe(), 0x1FFFFFFF);
  EXPECT_EQ(Info->Std(), 0);
  // The lesson count starts at 1, unlike the lesson itself, which starts at 0.
  EXPECT_EQ(Info->StdAnzahl(), 1);
}

TEST_F(VELKlasseTest, SettersRecordAChangeOnlyWhenTheValueDiffers) {
  // The referenced objects are created before the first count is taken, so adding them does not
  // disturb the numbers compared in the loop.
  const TNamed N = AddNamed();
  TVELKlasse* K = AddKlasse(u"5a");
  using TSet = std::function<void(TVELKlasse&)>;
  // One entry per setter, each with a value that differs from the initial one. An entry that set
  // the initial value, such as SetStufe(-1), would record nothing and fail at the first
  // expectation.
  const std::vector<std::pair<const char*, TSet>> Setters = {
      {"AssoziierteKlasse",
       [&](TVELKlasse& C) {
         C.SetAssoziierteKlasse(N.Other);
       }},
      {"Gebaeude",
       [&](TVELKlasse& C) {
         C.SetGebaeude(N.Gebaeude);
       }},
      {"Bildungsgang",
       [&](TVELKlasse& C) {
         C.SetBildungsgang(N.Bildungsgang);
       }},
      {"Faktor",
       [](TVELKlasse& C) {
         C.SetFaktor(0.5f);
       }},
      {"IntegrierteKlasse",
       [&](TVELKlasse& C) {
         C.SetIntegrierteKlasse(N.Other);
       }},
      {"Jahressummen",
       [](TVELKlasse& C) {
         C.SetJahressummen(true);
       }},
      {"Klassenmerkmal",
       [&](TVELKlasse& C) {
         C.SetKlassenmerkmal(N.Klassenmerkmal);
       }},
      {"Kursmerkmal",
       [&](TVELKlasse& C) {
         C.SetKursmerkmal(N.Kursmerkmal);
       }},
      {"Lehrer1",
       [&](TVELKlasse& C) {
         C.SetLehrer1(N.Lehrer1);
       }},
      {"Lehrer2",
       [&](TVELKlasse& C) {
         C.SetLehrer2(N.Lehrer2);
       }},
      {"MaxStdAnzahl",
       [](TVELKlasse& C) {
         C.SetMaxStdAnzahl(6);
       }},
      {"MaxSpringStdAnzahl",
       [](TVELKlasse& C) {
         C.SetMaxSpringStdAnzahl(2);
       }},
      {"Attribute",
       [](TVELKlasse& C) {
         C.SetAttribute(u"x");
       }},
      {"MinStdAnzahl",
       [](TVELKlasse& C) {
         C.SetMinStdAnzahl(3);
       }},
      {"MittagspauseDauer",
       [](TVELKlasse& C) {
         C.SetMittagspauseDauer(30);
       }},
      {"MittagspauseMaxStd",
       [](TVELKlasse& C) {
         C.SetMittagspauseMaxStd(7);
       }},
      {"MittagspauseMinStd",
       [](TVELKlasse& C) {
         C.SetMittagspauseMinStd(5);
       }},
      {"Modus",
       [](TVELKlasse& C) {
         C.SetModus(TVELKlassenmodus::cmCourse);
       }},
      {"Periode",
       [&](TVELKlasse& C) {
         C.SetPeriode(N.Periode);
       }},
      {"Raum",
       [&](TVELKlasse& C) {
         C.SetRaum(N.Raum);
       }},
      {"SchuelerAnzahl",
       [](TVELKlasse& C) {
         C.SetSchuelerAnzahl(20);
       }},
      {"Schulform",
       [&](TVELKlasse& C) {
         C.SetSchulform(N.Schulform);
       }},
      {"Schulnummer",
       [](TVELKlasse& C) {
         C.SetSchulnummer(u"1");
       }},
      {"Schulstelle",
       [&](TVELKlasse& C) {
         C.SetSchulstelle(N.Schulstelle);
       }},
      {"Stufe",
       [](TVELKlasse& C) {
         C.SetStufe(5);
       }},
      {"Stundentafel",
       [&](TVELKlasse& C) {
         C.SetStundentafel(N.Stundentafel);
       }},
      {"Tagesabstand",
       [](TVELKlasse& C) {
         C.SetTagesabstand(TVELTagesabstand::vel2Days);
       }},
      {"Team",
       [&](TVELKlasse& C) {
         C.SetTeam(N.Team);
       }},
      {"Username",
       [](TVELKlasse& C) {
         C.SetUsername(u"u");
       }},
      {"Wochentage",
       [](TVELKlasse& C) {
         C.SetWochentage(5);
       }},
      {"StartJahr",
       [](TVELKlasse& C) {
         C.SetStartJahr(2020);
       }},
      {"Halbjahr",
       [](TVELKlasse& C) {
         C.SetHalbjahr(1);
       }},
      {"Dauer",
       [](TVELKlasse& C) {
         C.SetDauer(3);
       }},
      {"Fachwahlskript",
       [](TVELKlasse& C) {
         C.SetFachwahlskript(u"f");
       }},
      {"Verordnungstyp",
       [](TVELKlasse& C) {
         C.SetVerordnungstyp(u"v");
       }},
      {"ZeitraumStart",
       [](TVELKlasse& C) {
         C.SetZeitraumStart(45000);
       }},
      {"ZeitraumEnde",
       [](TVELKlasse& C) {
         C.SetZeitraumEnde(45100);
       }},
      {"Zeitraum",
       [&](TVELKlasse& C) {
         C.SetZeitraum(N.Zeitraum);
       }},
  };
  // Every setter runs twice on the same class. With a count of 10 before, the first call must give
  // 11 and the second must leave it at 11. No entry depends on another, since each touches a
  // property of its own.
  for (const auto& [Name, Set] : Setters) {
    SCOPED_TRACE(Name);
    const std::int64_t Before = Changes();
    Set(*K);
    EXPECT_EQ(Changes(), Before + 1) << "a new value";
    Set(*K);
    EXPECT_EQ(Changes(), Before + 1) << "the same value again";
  }
  // Texts compare case-sensitively.
  const std::int64_t Before = Changes();
  // The loop left the user name at "u". "U" counts as a new value, so a comparison that ignores
  // case would lose this change.
  K->SetUsername(u"U");
  EXPECT_EQ(Changes(), Before + 1);
}

// --- Stored form ------------------------------------------------------------------------------

TEST_F(VELKlasseTest, GoldenXMLOfANewClass) {
  // The ID must be fixed because it is written as an attribute. The GUIDs of the lists need no
  // fixing here: empty lists leave no trace in the XML.
  AddKlasse(u"5a", ClassID);
  // Besides the code, only the empty CID remains in the expected text; other empty texts, zeros
  // and null references are left out.
  Storage->ClearStamps();
  // "Level" -1 and "Factor" 1.0 are their defaults and left out.
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Masters>
    <Items>
      <Item Class="Class" ID="{7C000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>5a</Code>
      </Item>
    </Items>
  </Masters>
)"));
}

// The item exactly as written, indentation and element order included. Block information stands in
// full, while the student and the other references are only a class name and an ID. Enumerations
// are written as numbers and dates as year-month-day.
const char* const FullClassItem =
    R"(      <Item Class="Class" ID="{7C000000-0000-0000-0000-000000000001}">
        <CID />
        <Code>5a</Code>
        <AnnualTotals>1</AnnualTotals>
        <AssociatedClass Class="Class" ID="{7C000000-0000-0000-0000-000000000002}" />
        <Attributes>A</Attributes>
        <ProfessionalTrainingCourse Class="ProfessionalTrainingCourse" ID="{7C000000-0000-0000-0000-000000000010}" />
        <Duration>2</Duration>
        <ALevelScript>S</ALevelScript>
        <Factor>1.5</Factor>
        <ALevelStartYear>2024</ALevelStartYear>
        <ALevelSemester>3</ALevelSemester>
        <Building Class="Building" ID="{7C000000-0000-0000-0000-000000000011}" />
        <ProfessionalTrainingCourse Class="ProfessionalTrainingCourse" ID="{7C000000-0000-0000-0000-000000000010}" />
        <BlockInfos>
          <Items>
            <Item Class="BlockInfo" ID="{7C000000-0000-0000-0000-000000000020}">
              <CID />
              <Lesson>3</Lesson>
              <LessonsCount>2</LessonsCount>
            </Item>
          </Items>
        </BlockInfos>
        <ClassFeature Class="ClassFeature" ID="{7C000000-0000-0000-0000-000000000012}" />
        <EventFeature Class="EventFeature" ID="{7C000000-0000-0000-0000-000000000013}" />
        <Group Class="Group" ID="{7C000000-0000-0000-0000-000000000014}" />
        <IntegratedClass Class="Class" ID="{7C000000-0000-0000-0000-000000000002}" />
        <Level>13</Level>
        <LengthOfLunchBreak>45</LengthOfLunchBreak>
        <LunchBreakMax>7</LunchBreakMax>
        <LunchBreakMin>5</LunchBreakMin>
        <MaxLeapLessonsCount>1</MaxLeapLessonsCount>
        <MaxLessonsCount>8</MaxLessonsCount>
        <MinHoursCount>4</MinHoursCount>
        <ClassMode>1</ClassMode>
        <Period Class="Period" ID="{7C000000-0000-0000-0000-000000000015}" />
        <Room Class="Room" ID="{7C000000-0000-0000-0000-000000000016}" />
        <SchoolType Class="SchoolType" ID="{7C000000-0000-0000-0000-000000000017}" />
        <SchoolNumber>123</SchoolNumber>
        <SchoolSite Class="SchoolSite" ID="{7C000000-0000-0000-0000-000000000018}" />
        <Students>
          <Items>
            <Item Class="Student" ID="{7C000000-0000-0000-0000-000000000019}" />
          </Items>
        </Students>
        <StudentsCount>28</StudentsCount>
        <LessonsTable Class="LessonsTable" ID="{7C000000-0000-0000-0000-00000000001A}" />
        <WorkdaysBetween>4</WorkdaysBetween>
        <Teacher1 Class="Teacher" ID="{7C000000-0000-0000-0000-00000000001B}" />
        <Teacher2 Class="Teacher" ID="{7C000000-0000-0000-0000-00000000001C}" />
        <Verordnungstyp>V</Verordnungstyp>
        <Username>klasse5a</Username>
        <Weekdays>31</Weekdays>
        <TimeWindow Class="TimeWindow" ID="{7C000000-0000-0000-0000-00000000001D}" />
        <ValidFrom>2024-08-01</ValidFrom>
        <ValidTo>2025-07-31</ValidTo>
      </Item>
)";

TEST_F(VELKlasseTest, GoldenXMLOfAClassWithEveryValue) {
  // AddNamed puts "5b" into Masters ahead of "5a", which is why its short item comes directly
  // before the full one in the text searched for.
  const TNamed N = AddNamed();
  AddFullKlasse(N);
  const std::string XML = SavedXML(*Storage);
  // The course of education stands twice, under one tag.
  EXPECT_NE(XML.find(std::string("      <Item Class=\"Class\" ID=\"{7C000000-0000-0000-0000-"
                                 "000000000002}\">\n        <CID />\n        <Code>5b</Code>\n"
                                 "      </Item>\n") +
                     FullClassItem + "    </Items>\n  </Masters>\n"),
            std::string::npos)
      << XML;
}

// Loads each form into an empty storage, compares the values, then writes the copy and compares it
// with the first output. The second comparison also catches differences in values that are not
// checked one by one.
TEST_F(VELKlasseTest, BothFormsRoundTrip) {
  const TNamed N = AddNamed();
  AddFullKlasse(N);
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    ASSERT_EQ(Copy->Masters->Count(), 2);
    // Index 1 is the full class and index 0 the class "5b", in the order in which AddNamed and
    // AddFullKlasse added them.
    auto* K = dynamic_cast<TVELKlasse*>(Copy->Masters->GetItem(1));
    ASSERT_NE(K, nullptr);
    auto* Other = dynamic_cast<TVELKlasse*>(Copy->Masters->GetItem(0));
    EXPECT_EQ(K->Kuerzel(), u"5a");
    EXPECT_TRUE(K->Jahressummen());
    // Compares pointers: the reference must lead to the very object loaded into the copy's Masters
    // and not to a second one with the same ID.
    EXPECT_EQ(K->AssoziierteKlasse(), Other);
    EXPECT_EQ(K->IntegrierteKlasse(), Other);
    EXPECT_EQ(K->Attribute(), u"A");
    ASSERT_NE(K->Bildungsgang(), nullptr);
    // Compared by ID, because the copy has objects of its own and the pointers of the first
    // storage mean nothing here.
    EXPECT_EQ(K->Bildungsgang()->ID(), BildungsgangID);
    EXPECT_EQ(K->Dauer(), 2);
    EXPECT_EQ(K->Fachwahlskript(), u"S");
    EXPECT_EQ(K->Faktor(), 1.5f);
    EXPECT_EQ(K->StartJahr(), 2024);
    EXPECT_EQ(K->Halbjahr(), 3);
    ASSERT_EQ(K->BlockInfos().Count(), 1);
    EXPECT_EQ(K->BlockInfos().GetItem(0)->Std(), 3);
    EXPECT_EQ(K->BlockInfos().GetItem(0)->StdAnzahl(), 2);
    EXPECT_EQ(K->Stufe(), 13);
    EXPECT_EQ(K->MittagspauseDauer(), 45);
    EXPECT_EQ(K->MittagspauseMaxStd(), 7);
    EXPECT_EQ(K->MittagspauseMinStd(), 5);
    EXPECT_EQ(K->MaxSpringStdAnzahl(), 1);
    EXPECT_EQ(K->MaxStdAnzahl(), 8);
    EXPECT_EQ(K->MinStdAnzahl(), 4);
    EXPECT_EQ(K->Modus(), TVELKlassenmodus::cmCourse);
    EXPECT_EQ(K->Schulnummer(), u"123");
    ASSERT_EQ(K->Schueler().Count(), 1);
    EXPECT_EQ(K->Schueler().GetItem(0)->ID(), SchuelerID);
    EXPECT_EQ(K->SchuelerAnzahl(), 28);
    EXPECT_EQ(K->Tagesabstand(), TVELTagesabstand::velWeekend1day);
    EXPECT_EQ(K->Verordnungstyp(), u"V");
    EXPECT_EQ(K->Username(), u"klasse5a");
    EXPECT_EQ(K->Wochentage(), 31);
    EXPECT_EQ(K->ZeitraumStart(), EncodeDate(2024, 8, 1));
    EXPECT_EQ(K->ZeitraumEnde(), EncodeDate(2025, 7, 31));
    // Each reference comes back as an object of its class.
    const std::vector<std::pair<const TTesselDataObject*, TGUID>> References = {
        {K->Gebaeude(), GebaeudeID},         {K->Klassenmerkmal(), KlassenmerkmalID},
        {K->Kursmerkmal(), KursmerkmalID},   {K->Team(), TeamID},
        {K->Periode(), PeriodeID},           {K->Raum(), RaumID},
        {K->Schulform(), SchulformID},       {K->Schulstelle(), SchulstelleID},
        {K->Stundentafel(), StundentafelID}, {K->Lehrer1(), Lehrer1ID},
        {K->Lehrer2(), Lehrer2ID},           {K->Zeitraum(), ZeitraumID}};
    // The null check is an ASSERT, since the next line follows the pointer. The ID in the message
    // tells which reference was lost.
    for (const auto& [Object, ID] : References) {
      ASSERT_NE(Object, nullptr) << ToUtf8(GUIDToString(ID));
      EXPECT_EQ(Object->ID(), ID);
    }
    // The tag SchoolType is shared by two key classes, so a matching ID alone would not show that
    // the right one was chosen.
    EXPECT_TRUE(K->Schulform()->Is<TVELSchulform>());
    // What is read is written again the same way.
    ClearStamps(*K);
    // The stamps were cleared before the first output, so those of the copy, its other class and
    // its items have to be cleared too, or loading could leave a difference.
    ClearStamps(*Other);
    for (TTesselDataObject* Item : *Copy->Items) {
      TTestModelStorage::ClearStamps(*Item);
    }
    if (FromXML) {
      EXPECT_EQ(SavedXML(*Copy), XML);
    } else {
      // The image contains the GUIDs of the lists, so equality also shows that loading restores
      // them. That holds for "5b" as well, whose lists have no fixed GUIDs.
      EXPECT_EQ(SavedBinary(*Copy), Binary);
    }
  }
}

// The data-object part every model object writes first: Version, Changed,
// ChangedBy, Created, CreatedBy, all zero or empty, and an empty "CID".
const char* const DataObjectHead = "00 00 00 00 00 00 00 00" // Version
                                   "00 00 00 00 00 00 00 00" // Changed
                                   "00 00 00 00"             // ChangedBy
                                   "00 00 00 00 00 00 00 00" // Created
                                   "00 00 00 00"             // CreatedBy
                                   "00 00 00 00";            // CID

// An empty list: its GUID, its own data-object part and no items.
std::string EmptyList(const char* ALastByte) {
  // 52 bytes: 16 for the GUID, 32 for the five fields from Version to CreatedBy, 4 for the item
  // count. The first GUID group is little-endian, so 7C000000 becomes 00 00 00 7C, and the
  // argument is the sixteenth byte. Unlike an object's head, this part has no CID.
  return std::string("00 00 00 7C 00 00 00 00 00 00 00 00 00 00 00 ") + ALastByte +
         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
         "00 00 00 00 00 00 00 00 00 00 00 00" // Version .. CreatedBy
         "00 00 00 00";                        // no items
}

TEST_F(VELKlasseTest, GoldenBinaryOfAClass) {
  // The expected code field shows how texts are stored: a four-byte length counted in characters,
  // then UTF-16 with the low byte first, so "K" is 01 00 00 00 4B 00.
  TVELKlasse* K = AddKlasse(u"K", ClassID);
  // Without this the five list GUIDs in the image would not be the fixed ones that EmptyList
  // builds.
  FixListIDs(*K);
  // As a four-byte float 2.0 is 0x40000000, written with the low byte first as 00 00 00 40.
  K->SetFaktor(2.0f);
  // Equals the initial value -1 and is written all the same, as FF FF FF FF. The binary form has
  // no tags, so no row can be left out.
  K->SetStufe(VELKeineStufe);
  K->SetTagesabstand(TVELTagesabstand::vel3Days);
  // The mode takes a single byte, 01, while the day distance set above takes four, 03 00 00 00.
  K->SetModus(TVELKlassenmodus::cmCourse);
  // Dates are stored as eight-byte floating-point numbers; 1.0 is 3FF0000000000000, which gives
  // the final bytes F0 3F.
  K->SetZeitraumEnde(1.0);
  ClearStamps(*K);
  // Every row in table order, defaults included; references are nil.
  EXPECT_EQ(ToHex(WrittenBinary(*K, Storage.get())),
            ToHex(hex(std::string(DataObjectHead) +
                      "01 00 00 00 4B 00"       // Code "K"
                      "00 00 00 00"             // Name
                      "00 00 00 00"             // TavroID
                      "00 00 00 00" +           // QuorinID
                      EmptyList("A1") +         // AbsenceTimes
                      "FF FF FF 1F" +           // Color: none
                      EmptyList("A2") +         // Events
                      "00 00 00 00"             // Comments
                      "00 00 00 00 00 00 00 00" // SubstitutionChange
                      "00 00 00 00"             // NoStatistic .. NotAvailable
                      + EmptyList("A3") +       // TimePreferences
                      "00"                      // TimeFrame
                      "00"                      // AnnualTotals
                      "00"                      // AssociatedClass
                      "00 00 00 00"             // Attributes
                      "00"                      // ProfessionalTrainingCourse
                      "00 00 00 00"             // Duration
                      "00 00 00 00"             // ALevelScript
                      "00 00 00 40"             // Factor 2.0
                      "00 00 00 00"             // ALevelStartYear
                      "00 00 00 00"             // ALevelSemester
                      "00"                      // Building
                      "00" +                    // ProfessionalTrainingCourse again
                      EmptyList("A4") +         // BlockInfos
                      "00"                      // ClassFeature
                      "00"                      // EventFeature
                      "00"                      // Group
                      "00"                      // IntegratedClass
                      "FF FF FF FF"             // Level -1
                      "00 00 00 00"             // LengthOfLunchBreak
                      "00 00 00 00"             // LunchBreakMax
                      "00 00 00 00"             // LunchBreakMin
                      "00 00 00 00"             // MaxLeapLessonsCount
                      "00 00 00 00"             // MaxLessonsCount
                      "00 00 00 00"             // MinHoursCount
                      "01"                      // ClassMode: course
                      "00"                      // Period
                      "00"                      // Room
                      "00"                      // SchoolType
                      "00 00 00 00"             // SchoolNumber
                      "00" +                    // SchoolSite
                      EmptyList("A5") +         // Students
                      "00 00 00 00"             // StudentsCount
                      "00"                      // LessonsTable
                      "03 00 00 00"             // WorkdaysBetween
                      "00"                      // Teacher1
                      "00"                      // Teacher2
                      "00 00 00 00"             // Verordnungstyp
                      "00 00 00 00"             // Username
                      "00 00 00 00"             // Weekdays
                      "00"                      // TimeWindow
                      "00 00 00 00 00 00 00 00" // ValidFrom
                      "00 00 00 00 00 00 F0 3F" // ValidTo 1.0
                      )));
}

TEST_F(VELKlasseTest, TheCourseOfEducationIsReadFromTheFirstElementInXML) {
  // Two courses that differ only in the last ID byte, 10 and 30. Both exist in the storage, so
  // either element could be resolved and the result shows which one was used.
  AddItem<TVELBildungsgang>(u"A", BildungsgangID);
  AddItem<TVELBildungsgang>(u"B", Id(0x30));
  TVELKlasse* K = AddKlasse(u"5a");
  // The tag appears twice because the property is written twice. The first element, ID 10, decides
  // and the second has no effect; in the binary form it is the other way round.
  ReadPropertiesFromXML(*K, Storage.get(),
                        "  <Code>5a</Code>\n"
                        "  <ProfessionalTrainingCourse Class=\"ProfessionalTrainingCourse\" "
                        "ID=\"{7C000000-0000-0000-0000-000000000010}\" />\n"
                        "  <ProfessionalTrainingCourse Class=\"ProfessionalTrainingCourse\" "
                        "ID=\"{7C000000-0000-0000-0000-000000000030}\" />\n");
  ASSERT_NE(K->Bildungsgang(), nullptr);
  EXPECT_EQ(K->Bildungsgang()->ID(), BildungsgangID);
}

TEST_F(VELKlasseTest, TheSecondCourseOfEducationOfTheBinaryFormStands) {
  // The binary form is positional: of two different values the later is read last.
  TVELBildungsgang* First = AddItem<TVELBildungsgang>(u"A", BildungsgangID);
  // 30 against 10 changes exactly one byte of the GUID, and the count of differing bytes below
  // relies on that.
  TVELBildungsgang* Second = AddItem<TVELBildungsgang>(u"B", Id(0x30));
  // Both images come from this one class, so its own ID and its list GUIDs are the same in both,
  // although they are not fixed.
  TVELKlasse* K = AddKlasse(u"5a");
  // The same stamps and version in both images, so that only the course of
  // education differs.
  const auto Stamped = [&](TVELBildungsgang* ABildungsgang) {
    // Setting the course records a change, so stamps and version are reset after it and before
    // writing.
    K->SetBildungsgang(ABildungsgang);
    ClearStamps(*K);
    K->SetVersion(0);
    return WrittenBinary(*K, Storage.get());
  };
  std::vector<std::uint8_t> Bytes = Stamped(First);
  const std::vector<std::uint8_t> WithSecond = Stamped(Second);
  // Both values are written; take the first from one form and the second
  // from the other (the two differ only in the GUIDs' last bytes).
  std::vector<std::size_t> Differences;
  // Both images have the same length, because only the value of a GUID differs, so one index
  // serves both.
  for (std::size_t I = 0; I < Bytes.size(); ++I) {
    if (Bytes[I] != WithSecond[I]) {
      Differences.push_back(I);
    }
  }
  // One differing byte for each time the course is written, hence two. This must hold before the
  // next line uses index 1.
  ASSERT_EQ(Differences.size(), 2u) << "the course of education is written twice";
  // The image now names the first course at the earlier place and the second course at the later
  // one, a mixture that writing a class does not produce.
  Bytes[Differences[1]] = WithSecond[Differences[1]];
  // Read back into the class itself: its lists keep their identities.
  K->SetBildungsgang(nullptr);
  ReadPropertiesFromBinary(*K, Storage.get(), Bytes);
  EXPECT_EQ(K->Bildungsgang(), Second);
}

TEST_F(VELKlasseTest, LevelAndFactorDefaults) {
  TVELKlasse* K = AddKlasse(u"5a");
  // Values off the defaults are set first, so the checks below show that reading resets them and
  // not merely that a new class starts with them.
  K->SetStufe(4);
  K->SetFaktor(3.0f);
  ReadPropertiesFromXML(*K, Storage.get(), "  <Code>5a</Code>\n");
  EXPECT_EQ(K->Stufe(), -1) << "a class without \"Level\" has no level";
  EXPECT_EQ(K->Faktor(), 1.0f) << "a class without \"Factor\" has the factor 1";

  struct TCase {
    TVELKlassenstufe Stufe;
    float Faktor;
    const char* Level;  // nullptr: not written
    const char* Factor; // nullptr: not written
  };
  // In the second case zero must be written, because it is not the default: left out, it would
  // come back as level -1 and factor 1. The factors 0, 0.25 and 1 are exact in binary, so they can
  // be compared directly.
  for (const TCase& Case : {TCase{-1, 1.0f, nullptr, nullptr}, TCase{0, 0.0f, "0", "0"},
                            TCase{13, 0.25f, "13", "0.25"}}) {
    SCOPED_TRACE(testing::Message() << int(Case.Stufe));
    auto Source = TTestModelStorage::Create();
    auto Written = TVELKlasse::Create(Source.get(), ClassID);
    Written->SetKuerzel(u"K");
    Written->SetStufe(Case.Stufe);
    Written->SetFaktor(Case.Faktor);
    Source->Masters->Add(Written.release());
    const std::string XML = SavedXML(*Source);
    auto Copy = TTestModelStorage::Create();
    for (const auto& [Tag, Value] :
         {std::pair{"Level", Case.Level}, std::pair{"Factor", Case.Factor}}) {
      // The brackets belong to the search text, so a longer tag that merely starts with the same
      // word does not match.
      const std::string Element = std::string("<") + Tag + ">";
      if (Value == nullptr) {
        EXPECT_EQ(XML.find(Element), std::string::npos) << XML;
      } else {
        EXPECT_NE(XML.find(Element + Value + "</" + Tag + ">"), std::string::npos) << XML;
      }
    }
    // Loading closes the circle: whether the element was written or left out, the copy must have
    // the value that was set.
    LoadXML(*Copy, XML);
    const auto* Read = static_cast<const TVELKlasse*>(Copy->Masters->GetItem(0));
    EXPECT_EQ(Read->Stufe(), Case.Stufe);
    EXPECT_EQ(Read->Faktor(), Case.Faktor);
  }
}

TEST_F(VELKlasseTest, AReferenceOrListOfTheWrongClassCannotBeRead) {
  // The objects named in the bodies really exist in the storage under these IDs, so it is the
  // class of the object that is wrong and not the ID.
  AddItem<TVELKlassenmerkmal>(u"KM", KlassenmerkmalID);
  AddItem<TVELBildungsgang>(u"BG", BildungsgangID);
  struct TCase {
    const char* Name;
    std::string Body;
  };
  const std::vector<TCase> Cases = {
      // A class feature where the room stands.
      {"Room", "  <Code>K</Code>\n  <Room Class=\"ClassFeature\" "
               "ID=\"{7C000000-0000-0000-0000-000000000012}\" />\n"},
      // A course of education where the associated class stands.
      {"AssociatedClass",
       "  <Code>K</Code>\n  <AssociatedClass Class=\"ProfessionalTrainingCourse\" "
       "ID=\"{7C000000-0000-0000-0000-000000000010}\" />\n"},
      // A class feature among the students.
      {"Students",
       "  <Code>K</Code>\n  <Students>\n    <Items>\n      <Item Class=\"ClassFeature\" "
       "ID=\"{7C000000-0000-0000-0000-000000000012}\" />\n    </Items>\n  "
       "</Students>\n"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Each case gets a new class that is not added to the storage, so an object left half read by
    // the exception goes away at the end of the pass.
    auto K = TVELKlasse::Create(Storage.get());
    // Any exception will do here; the test does not fix its type.
    EXPECT_ANY_THROW(ReadPropertiesFromXML(*K, Storage.get(), Case.Body));
  }
}

TEST_F(VELKlasseTest, ASchoolTypeReferenceLoadsAsTheSchoolForm) {
  // "SchoolType" names two key classes; the class's reference is a school form.
  TVELSchulform* Form = AddItem<TVELSchulform>(u"GY", SchulformID);
  TVELKlasse* K = AddKlasse(u"5a", ClassID);
  K->SetSchulform(Form);
  // Only one item is added in this test, so index 0 of Items in the copy is the school form.
  const std::string XML = SavedXML(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, SavedBinary(*Storage));
    const auto* Read = static_cast<const TVELKlasse*>(Copy->Masters->GetItem(0));
    ASSERT_NE(Read->Schulform(), nullptr);
    // Compares pointers: the reference must be the object loaded into Items. Its code is checked
    // next, since a bare placeholder with the right ID would not have one.
    EXPECT_EQ(Read->Schulform(), Copy->Items->GetItem(0));
    EXPECT_EQ(Read->Schulform()->Kuerzel(), u"GY");
  }
}

// --- Assign, display names
// ------------------------------------------------------------------------

TEST_F(VELKlasseTest, AssignCopiesEveryValueAndKeepsTheReferencedObjects) {
  const TNamed N = AddNamed();
  TVELKlasse* Source = AddFullKlasse(N);
  // Custom ID and remark are not set by AddFullKlasse. They are set here so that Assign is also
  // tested on them.
  Source->SetCustomID(u"cid");
  Source->SetBemerkung(u"B");
  TVELKlasse* Target = AddKlasse(u"x");
  Target->Assign(Source);
  EXPECT_EQ(Target->Kuerzel(), u"5a");
  EXPECT_EQ(Target->CustomID(), u"cid");
  EXPECT_EQ(Target->Bemerkung(), u"B");
  EXPECT_EQ(Target->Team(), N.Team);
  EXPECT_EQ(Target->AssoziierteKlasse(), N.Other);
  EXPECT_EQ(Target->IntegrierteKlasse(), N.Other);
  EXPECT_EQ(Target->Attribute(), u"A");
  EXPECT_EQ(Target->Bildungsgang(), N.Bildungsgang);
  EXPECT_EQ(Target->Dauer(), 2);
  EXPECT_EQ(Target->Fachwahlskript(), u"S");
  EXPECT_EQ(Target->Faktor(), 1.5f);
  EXPECT_EQ(Target->StartJahr(), 2024);
  EXPECT_EQ(Target->Halbjahr(), 3);
  EXPECT_EQ(Target->Gebaeude(), N.Gebaeude);
  ASSERT_EQ(Target->BlockInfos().Count(), 1);
  // Different pointers with equal content: the list owns its items, so sharing one between two
  // classes would give it two owners.
  EXPECT_NE(Target->BlockInfos().GetItem(0), Source->BlockInfos().GetItem(0))
      << "the owned block information is copied";
  EXPECT_EQ(Target->BlockInfos().GetItem(0)->Std(), 3);
  EXPECT_EQ(Target->Klassenmerkmal(), N.Klassenmerkmal);
  EXPECT_EQ(Target->Kursmerkmal(), N.Kursmerkmal);
  EXPECT_TRUE(Target->Jahressummen());
  EXPECT_EQ(Target->Lehrer1(), N.Lehrer1);
  EXPECT_EQ(Target->Lehrer2(), N.Lehrer2);
  EXPECT_EQ(Target->MittagspauseDauer(), 45);
  EXPECT_EQ(Target->MittagspauseMaxStd(), 7);
  EXPECT_EQ(Target->MittagspauseMinStd(), 5);
  EXPECT_EQ(Target->MaxSpringStdAnzahl(), 1);
  EXPECT_EQ(Target->MaxStdAnzahl(), 8);
  EXPECT_EQ(Target->MinStdAnzahl(), 4);
  EXPECT_EQ(Target->Modus(), TVELKlassenmodus::cmCourse);
  EXPECT_EQ(Target->Periode(), N.Periode);
  EXPECT_EQ(Target->Raum(), N.Raum);
  ASSERT_EQ(Target->Schueler().Count(), 1);
  EXPECT_EQ(Target->Schueler().GetItem(0), N.Schueler) << "students are referenced, not copied";
  EXPECT_EQ(Target->SchuelerAnzahl(), 28);
  EXPECT_EQ(Target->Schulform(), N.Schulform);
  EXPECT_EQ(Target->Schulnummer(), u"123");
  EXPECT_EQ(Target->Schulstelle(), N.Schulstelle);
  EXPECT_EQ(Target->Stufe(), 13);
  EXPECT_EQ(Target->Stundentafel(), N.Stundentafel);
  EXPECT_EQ(Target->Tagesabstand(), TVELTagesabstand::velWeekend1day);
  EXPECT_EQ(Target->Verordnungstyp(), u"V");
  EXPECT_EQ(Target->Username(), u"klasse5a");
  EXPECT_EQ(Target->Wochentage(), 31);
  EXPECT_EQ(Target->Zeitraum(), N.Zeitraum);
  EXPECT_EQ(Target->ZeitraumStart(), EncodeDate(2024, 8, 1));
  EXPECT_EQ(Target->ZeitraumEnde(), EncodeDate(2025, 7, 31));

  // From an object of another class nothing happens.
  auto Plain = TTestPlanobjekt::Create(Storage.get());
  // The code differs from the target's "5a", so a partial copy of the values both classes have in
  // common would be seen.
  Plain->SetKuerzel(u"other");
  // Read after the plain object is set up, so that only the call to Assign can move the count.
  const std::int64_t Before = Changes();
  Target->Assign(Plain.get());
  EXPECT_EQ(Target->Kuerzel(), u"5a");
  EXPECT_EQ(Changes(), Before);
}

TEST_F(VELKlasseTest, DisplayNames) {
  TVELKlasse* K = AddKlasse(u"5a");
  // The display name is the German class name followed by the code in quotes. The public name is
  // English and is the one used in the stored XML.
  EXPECT_EQ(K->DisplayName(), u"Klasse \"5a\"");
  EXPECT_EQ(K->DisplayClassName(), u"Klasse");
  EXPECT_EQ(K->PublicClassName(), u"Class");
  auto Info = TVELBlockInfo::Create(Storage.get());
  Info->SetStd(3);
  Info->SetStdAnzahl(2);
  // Built from the lesson and the lesson count, here 3 and 2. The escape stands for the umlaut, so
  // the text does not depend on the encoding of the source.
  EXPECT_EQ(Info->DisplayName(), u"Blockinformation f\u00FCr Stunde 3 (Stundenanzahl: 2)");
  EXPECT_EQ(Info->PublicClassName(), u"BlockInfo");
  EXPECT_EQ(K->BlockInfos().ListDisplayName(), u"Blockinfoliste");
  auto Liste = TVELKlassenliste::Create(Storage.get(), true);
  EXPECT_EQ(Liste->ListDisplayName(), u"Klassenliste");
}

// --- List of classes ----------------------------------------------------------------------------

class VELKlassenlisteTest : public VELKlasseTest {
protected:
  // Fills the list with K0 to K4. K0 has no user name, K1 and K2 differ only in case, K3 starts
  // with an umlaut and K4 contains a blank; the search cases below refer to them by these codes.
  VELKlassenlisteTest() {
    Liste = TVELKlassenliste::Create(Storage.get(), true);
    for (const char16_t* Name : {u"", u"Anna.Schmidt", u"anna.schmidt", u"\u00E4rger", u"b c"}) {
      auto K = TVELKlasse::Create(Storage.get());
      // The count is read before the class is added, so the first code is K0 and the number equals
      // the index in the list.
      K->SetKuerzel(Format(u"K%d", {Liste->Count()}));
      K->SetUsername(Name);
      Liste->Add(K.release());
    }
  }
  // The code of the class found, "-" for none.
  UString Found(UStringView AName, bool CaseSensitive, const TVELKlasse* Exclude = nullptr) {
    // Turns the result into a code, so that a failed case prints "K1" or "-" and not a pointer.
    const TVELKlasse* K = Liste->FindUser(AName, CaseSensitive, Exclude);
    return K != nullptr ? K->Kuerzel() : u"-";
  }

  TTesselDataPtr<TVELKlassenliste> Liste;
};

TEST_F(VELKlassenlisteTest, FindUserCases) {
  struct TCase {
    const char16_t* Name;
    bool CaseSensitive;
    const char16_t* Expected;
  };
  // "ANNA.SCHMIDT" fits both K1 and K2 when case is ignored, and the earlier one in the list is
  // found. Names are compared whole: "Anna" does not find "Anna.Schmidt".
  for (const TCase& Case : {
           // An empty name finds nothing, though a class without account is there.
           TCase{u"", false, u"-"},
           TCase{u"", true, u"-"},
           TCase{u"Anna.Schmidt", true, u"K1"},
           TCase{u"anna.schmidt", true, u"K2"},
           TCase{u"ANNA.SCHMIDT", true, u"-"},
           TCase{u"ANNA.SCHMIDT", false, u"K1"},
           // Only A-Z fold: the umlaut keeps its case.
           TCase{u"\u00E4rger", true, u"K3"},
           TCase{u"\u00C4RGER", false, u"-"},
           TCase{u"\u00E4RGER", false, u"K3"},
           // Blanks count.
           TCase{u"bc", false, u"-"},
           TCase{u"b c", false, u"K4"},
           TCase{u"Anna", false, u"-"},
       }) {
    SCOPED_TRACE(ToUtf8(Case.Name) + (Case.CaseSensitive ? " case-sensitive" : ""));
    EXPECT_EQ(Found(Case.Name, Case.CaseSensitive), Case.Expected);
  }
  // The excluded class is passed over.
  EXPECT_EQ(Found(u"anna.schmidt", false, Liste->GetItem(1)), u"K2");
  // With K2 excluded and case observed, only "Anna.Schmidt" is left, which does not match. The
  // line before ignores case and excludes K1, so the search goes on to K2.
  EXPECT_EQ(Found(u"anna.schmidt", true, Liste->GetItem(2)), u"-");
  // An empty list finds nothing.
  auto Empty = TVELKlassenliste::Create(Storage.get(), true);
  EXPECT_EQ(Empty->FindUser(u"x", false, nullptr), nullptr);
}

TEST_F(VELKlassenlisteTest, TypedAccessChecksTheItemClass) {
  EXPECT_EQ(Liste->GetItem(0)->Kuerzel(), u"K0");
  // Compares addresses: each data class has one description object, so the list must return that
  // same object and not an equal one.
  EXPECT_EQ(&Liste->ItemDataClass(), &TVELKlasse::StaticDataClass());
  // Add accepts an object of a foreign class. The class is checked only when an item is taken out
  // through the typed access, so the error shows up there.
  auto Master = TTestMaster::Create(Storage.get());
  Master->SetKuerzel(u"M");
  Liste->Add(Master.release());
  EXPECT_THROW(Liste->GetItem(Liste->Count() - 1), EInvalidCast);
  // No class has this name, so the search must get as far as the foreign item at the end, where
  // the typed access throws. A mixed list therefore ends in an exception and not in "not found".
  EXPECT_THROW(Liste->FindUser(u"nobody", false, nullptr), EInvalidCast);

  auto Infos = TVELBlockInfoListe::Create(Storage.get(), true);
  // The list of block information checks its items in the same way; here the foreign item is the
  // only one.
  Infos->Add(TTestMaster::Create(Storage.get()).release());
  EXPECT_THROW(Infos->GetItem(0), EInvalidCast);
}

TEST_F(VELKlasseTest, TheClassesAreRegisteredUnderTheirPublicNames) {
  // These are the names that stand in the Class attributes of the stored XML, so renaming one
  // changes the file format.
  for (const auto& [Name, Class] : {std::pair{u"Class", &TVELKlasse::StaticDataClass()},
                                    std::pair{u"BlockInfo", &TVELBlockInfo::StaticDataClass()}}) {
    SCOPED_TRACE(ToUtf8(Name));
    EXPECT_EQ(DataClassRegistry().GetClass(Name), Class);
  }
}

} // namespace
} // namespace velora::modeltest
