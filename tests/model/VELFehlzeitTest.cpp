/*
 * Checks the absences of teachers, classes and rooms: their XML and binary forms, change stamps,
 * copying, withdrawal from the objects that list them, and sort order. The fixture installs a
 * clock that stands still until a test moves it, and Fill builds three absences whose positions in
 * the storage lists the tests rely on. Golden forms keep the referenced objects in a second
 * storage, whereas round trips and copies use one storage for both. Modification times are
 * compared with Now() under the fixed clock, and journaled edits show as a growing file version.
 */
#include "MasterDataTestSupport.h"

#include "foundation/TesselSysDates.h"
#include "model/VELFehlzeit.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"

#include <cstring>

namespace velora::modeltest {
namespace {

// Puts N into the first GUID group, so Id(0x11) is {7C000011-0000-0000-0000-000000000000}. Below
// 0x01000000 the OR meets only zero bits, which keeps the 7C prefix and gives different IDs for
// different N.
TGUID Id(std::uint32_t N) {
  TGUID Result = StringToGUID(u"{7C000000-0000-0000-0000-000000000000}");
  Result.D1 |= N;
  return Result;
}

const TGUID TeacherID = Id(1);
const TGUID ClassID = Id(2);
const TGUID RoomID = Id(3);
const TGUID NewRoomID = Id(4);
const TGUID ReasonID = Id(5);
const TGUID DetailID = Id(6);
const TGUID ClassReasonID = Id(7);
const TGUID RoomReasonID = Id(8);
const TGUID TeacherAbsenceID = Id(0x11);
const TGUID ClassAbsenceID = Id(0x12);
const TGUID RoomAbsenceID = Id(0x13);

// Moves only when a test adds to Ms, which makes the time of an edit predictable.
class TFixedClock : public TTesselClock {
public:
  std::int64_t Ms = 1700000000000; // 2023-11-14 22:13:20 UTC
  std::int64_t UtcMilliseconds() const override { return Ms; }
};

// Gives the eight bytes as they lie in memory, low byte first on a little-endian machine. The
// trailing blank lets callers join the pieces with +.
std::string DoubleHex(double AValue) {
  std::uint8_t Bytes[8];
  std::memcpy(Bytes, &AValue, 8);
  return ToHex(Bytes, 8) + " ";
}

// The four-byte counterpart: 1.5f has the bits 3FC00000, so its bytes are 00 00 C0 3F on a
// little-endian machine.
std::string SingleHex(float AValue) {
  std::uint8_t Bytes[4];
  std::memcpy(Bytes, &AValue, 4);
  return ToHex(Bytes, 4) + " ";
}

const TVELDateTime Monday8 = EncodeDateTime(2024, 3, 4, 8, 0, 0, 0);
const TVELDateTime Monday13 = EncodeDateTime(2024, 3, 4, 13, 0, 0, 0);
const TVELDateTime Stamp = EncodeDateTime(2024, 3, 1, 12, 30, 0, 0);

// The referenced objects live in a storage of their own, so that the golden
// forms hold the absences alone; the round trips put everything in one.
class VELFehlzeitTest : public ModelTest {
protected:
  VELFehlzeitTest() {
    SetClock(&Clock);
    Storage = TTestModelStorage::Create();
    Others = TTestModelStorage::Create();
  }
  // The body runs before the members are destroyed, so the installed pointer is withdrawn before
  // Clock itself ends.
  ~VELFehlzeitTest() override { SetClock(nullptr); }

  template <class T> T* Add(TTestModelStorage& AStorage, const TGUID& AnID, UStringView ACode) {
    TTesselDataPtr<T> Object = T::Create(&AStorage, AnID);
    Object->SetKuerzel(ACode);
    T* Result = Object.get();
    // Master objects and keys live in different lists of the storage, and the base class decides
    // at compile time which one takes the object. Result stays usable as long as that list keeps
    // it.
    if constexpr (std::is_base_of_v<TVELStammobjekt, T>) {
      AStorage.Masters->Add(Object.release());
    } else {
      AStorage.Items->Add(Object.release());
    }
    return Result;
  }
  template <class T> T* AddAbsence(TTestModelStorage& AStorage, const TGUID& AnID) {
    TTesselDataPtr<T> Object = T::Create(&AStorage, AnID);
    T* Result = Object.get();
    AStorage.Items->Add(Object.release());
    return Result;
  }

  // The three absences with every value off its default; the objects they
  // name in ARefs.
  void Fill(TTestModelStorage& AStorage, TTestModelStorage& ARefs) {
    // The order of these calls fixes the indices. With one storage for both arguments, Masters
    // holds teacher, class, room and new room at 0 to 3, and Items holds the four keys at 0 to 3,
    // then the class, teacher and room absence at 4, 5 and 6. With separate storages the absences
    // are at 0, 1 and 2.
    auto* Teacher = Add<TVELLehrer>(ARefs, TeacherID, u"MEI");
    auto* Klasse = Add<TVELKlasse>(ARefs, ClassID, u"5a");
    auto* Room = Add<TVELRaum>(ARefs, RoomID, u"R1");
    auto* NewRoom = Add<TVELRaum>(ARefs, NewRoomID, u"R2");
    auto* Reason = Add<TVELLehrerfehlgrund>(ARefs, ReasonID, u"K");
    auto* Detail = Add<TVELLehrerfehlgrunddetail>(ARefs, DetailID, u"D");
    auto* ClassReason = Add<TVELKlassenfehlgrund>(ARefs, ClassReasonID, u"AF");
    auto* RoomReason = Add<TVELRaumfehlgrund>(ARefs, RoomReasonID, u"BAU");

    auto* ClassAbsence = AddAbsence<TVELKlassenfehlzeit>(AStorage, ClassAbsenceID);
    ClassAbsence->SetStart(Monday8);
    ClassAbsence->SetEnde(Monday13);
    ClassAbsence->SetFehlgrund(ClassReason);
    ClassAbsence->SetKlasse(Klasse);

    auto* TeacherAbsence = AddAbsence<TVELLehrerfehlzeit>(AStorage, TeacherAbsenceID);
    TeacherAbsence->SetStart(Monday8);
    TeacherAbsence->SetEnde(Monday13);
    TeacherAbsence->SetBemerkung(u"Fortbildung");
    TeacherAbsence->SetNotPublic(true);
    TeacherAbsence->SetFehlgrund(Reason);
    TeacherAbsence->SetFehlgrundDetail(Detail);
    TeacherAbsence->SetKlassenFehlzeit(ClassAbsence);
    TeacherAbsence->SetLehrer(Teacher);
    TeacherAbsence->SetFreistellung(true);
    TeacherAbsence->SetVerrechnung(true);
    TeacherAbsence->SetAnrechenStd(1.5f);
    // Modified is set after the other values, since setters such as SetStart replace it with the
    // current time.
    TeacherAbsence->SetModified(Stamp);

    // Start stays unset here, which the golden forms show as a missing element in XML and as a
    // zero double in binary.
    auto* RoomAbsence = AddAbsence<TVELRaumfehlzeit>(AStorage, RoomAbsenceID);
    RoomAbsence->SetEnde(Monday13);
    RoomAbsence->SetFehlgrund(RoomReason);
    RoomAbsence->SetRaum(Room);
    RoomAbsence->SetNeuerRaum(NewRoom);
    RoomAbsence->SetNichtVerfuegbar(true);

    ClassAbsence->SetModified(Stamp);
    RoomAbsence->SetModified(Stamp);
  }

  TFixedClock Clock;
  TTesselDataPtr<TTestModelStorage> Storage;
  TTesselDataPtr<TTestModelStorage> Others;
};

// --- Stored form ----------------------------------------------------------------------------

TEST_F(VELFehlzeitTest, GoldenXMLOfTheThreeAbsences) {
  // References are written as class name and ID without the object, so the targets can stay in
  // Others. Values at their default, like NotPublic on the class absence, have no element.
  Fill(*Storage, *Others);
  Storage->ClearStamps();
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="ClassAbsenceTime" ID="{7C000012-0000-0000-0000-000000000000}">
        <CID />
        <Start>2024-03-04T08:00:00.000Z</Start>
        <End>2024-03-04T13:00:00.000Z</End>
        <Modified>2024-03-01T12:30:00.000Z</Modified>
        <AbsenceReason Class="ClassAbsenceReason" ID="{7C000007-0000-0000-0000-000000000000}" />
        <Class Class="Class" ID="{7C000002-0000-0000-0000-000000000000}" />
      </Item>
      <Item Class="TeacherAbsenceTime" ID="{7C000011-0000-0000-0000-000000000000}">
        <CID />
        <Start>2024-03-04T08:00:00.000Z</Start>
        <End>2024-03-04T13:00:00.000Z</End>
        <Comment>Fortbildung</Comment>
        <Modified>2024-03-01T12:30:00.000Z</Modified>
        <NotPublic>1</NotPublic>
        <AbsenceReason Class="TeacherAbsenceReason" ID="{7C000005-0000-0000-0000-000000000000}" />
        <TeacherAbsenceReasonDetail Class="TeacherAbsenceReasonDetails" ID="{7C000006-0000-0000-0000-000000000000}" />
        <ClassAbsenceTime Class="ClassAbsenceTime" ID="{7C000012-0000-0000-0000-000000000000}" />
        <Teacher Class="Teacher" ID="{7C000001-0000-0000-0000-000000000000}" />
        <Exemption>1</Exemption>
        <Settlement>1</Settlement>
        <LessonsSettled>1.5</LessonsSettled>
      </Item>
      <Item Class="RoomUnavailableTime" ID="{7C000013-0000-0000-0000-000000000000}">
        <CID />
        <End>2024-03-04T13:00:00.000Z</End>
        <Modified>2024-03-01T12:30:00.000Z</Modified>
        <AbsenceReason Class="RoomUnavailableReason" ID="{7C000008-0000-0000-0000-000000000000}" />
        <NewRoom Class="Room" ID="{7C000004-0000-0000-0000-000000000000}" />
        <Room Class="Room" ID="{7C000003-0000-0000-0000-000000000000}" />
        <NotAvailable>1</NotAvailable>
      </Item>
    </Items>
  </Items>
)"));
}

TEST_F(VELFehlzeitTest, ANewTeacherAbsenceWritesItsCreditedLessonsAlways) {
  // An untouched absence has zero credited lessons and still writes the element, because the
  // reader refuses a teacher absence without it. Leaving out the zero would make such a saved file
  // unreadable.
  AddAbsence<TVELLehrerfehlzeit>(*Storage, TeacherAbsenceID);
  Storage->ClearStamps();
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="TeacherAbsenceTime" ID="{7C000011-0000-0000-0000-000000000000}">
        <CID />
        <LessonsSettled>0</LessonsSettled>
      </Item>
    </Items>
  </Items>
)"));
}

TEST_F(VELFehlzeitTest, GoldenBinaryOfEachAbsence) {
  Fill(*Storage, *Others);
  Storage->ClearStamps();
  // The binary form leaves no gaps: an empty comment, a nil reference or a false flag still takes
  // its place. Span serves the teacher and class absences only, as the room absence has no start.
  const std::string Head = std::string(ModelObjectHead);
  const std::string Span = DoubleHex(Monday8) + DoubleHex(Monday13);
  // Start, End, Comment, CalendarEvent, Modified, NotPublic.
  EXPECT_EQ(ToHex(WrittenBinary(*Storage->Items->GetItem(1), Storage.get())),
            ToHex(hex(Head + Span + StringHex(u"Fortbildung") + NilRefHex() + DoubleHex(Stamp) +
                      "01 " + RefHex(u"TeacherAbsenceReason", ReasonID) +
                      RefHex(u"TeacherAbsenceReasonDetails", DetailID) +
                      RefHex(u"ClassAbsenceTime", ClassAbsenceID) + RefHex(u"Teacher", TeacherID) +
                      "01 01 " + SingleHex(1.5f))));
  EXPECT_EQ(ToHex(WrittenBinary(*Storage->Items->GetItem(0), Storage.get())),
            ToHex(hex(Head + Span + StringHex(u"") + NilRefHex() + DoubleHex(Stamp) + "00 " +
                      RefHex(u"ClassAbsenceReason", ClassReasonID) + RefHex(u"Class", ClassID) +
                      NilRefHex())));
  EXPECT_EQ(ToHex(WrittenBinary(*Storage->Items->GetItem(2), Storage.get())),
            ToHex(hex(Head + DoubleHex(0) + DoubleHex(Monday13) + StringHex(u"") + NilRefHex() +
                      DoubleHex(Stamp) + "00 " + RefHex(u"RoomUnavailableReason", RoomReasonID) +
                      RefHex(u"Room", NewRoomID) + RefHex(u"Room", RoomID) + "01 ")));
}

TEST_F(VELFehlzeitTest, BothFormsRoundTripAndKeepTheStoredModification) {
  Fill(*Storage, *Storage);
  Storage->ClearStamps();
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    Clock.Ms += 3600000; // reading stamps nothing
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    // Four keys and three absences make seven items. The casts below use the positions laid down
    // by Fill, and the pointers must lead into the copy.
    ASSERT_EQ(Copy->Items->Count(), 7);
    const auto* Teacher = dynamic_cast<const TVELLehrerfehlzeit*>(Copy->Items->GetItem(5));
    ASSERT_NE(Teacher, nullptr);
    EXPECT_EQ(Teacher->Modified(), Stamp);
    EXPECT_EQ(Teacher->Lehrer(), Copy->Masters->GetItem(0));
    EXPECT_EQ(Teacher->KlassenFehlzeit(), Copy->Items->GetItem(4));
    EXPECT_EQ(Teacher->AnrechenStd(), 1.5f);
    EXPECT_TRUE(Teacher->Freistellung());
    const auto* Room = dynamic_cast<const TVELRaumfehlzeit*>(Copy->Items->GetItem(6));
    ASSERT_NE(Room, nullptr);
    EXPECT_EQ(Room->Raum(), Copy->Masters->GetItem(2));
    EXPECT_EQ(Room->NeuerRaum(), Copy->Masters->GetItem(3));
    EXPECT_TRUE(Room->NichtVerfuegbar());
    Copy->ClearStamps();
    EXPECT_EQ(SavedXML(*Copy), XML);
  }
}

TEST_F(VELFehlzeitTest, AnXMLTeacherAbsenceWithoutCreditedLessonsCannotBeRead) {
  auto* Absence = AddAbsence<TVELLehrerfehlzeit>(*Storage, TeacherAbsenceID);
  // The body lacks LessonsSettled and has to fail, although it names another element of this
  // class. The same object then reads a body with the required element, so the failed read does
  // not spoil it.
  EXPECT_THROW(ReadPropertiesFromXML(*Absence, Storage.get(), "  <Exemption>1</Exemption>\n"),
               ETesselDataObjectReaderError);
  ReadPropertiesFromXML(*Absence, Storage.get(), "  <LessonsSettled>2</LessonsSettled>\n");
  EXPECT_EQ(Absence->AnrechenStd(), 2.0f);
}

// --- Accessors, Assign ----------------------------------------------------------------------

TEST_F(VELFehlzeitTest, EveryChangeStampsTheCurrentTimeButModifiedKeepsTheValueGiven) {
  auto* Absence = AddAbsence<TVELLehrerfehlzeit>(*Storage, TeacherAbsenceID);
  // Each edit gives a value unlike the one the new absence holds, because an equal value would
  // leave the stamp alone.
  const std::function<void()> Edits[] = {
      [&] { Absence->SetStart(Monday8); },     [&] { Absence->SetEnde(Monday13); },
      [&] { Absence->SetBemerkung(u"x"); },    [&] { Absence->SetNotPublic(true); },
      [&] { Absence->SetAnrechenStd(3.0f); },  [&] { Absence->SetVerrechnung(true); },
      [&] { Absence->SetFreistellung(true); },
  };
  for (const auto& Edit : Edits) {
    // Modified goes back to Stamp first, so the current time found after Edit() can only come from
    // that edit. The version is noted after this call, because setting Modified may raise it too.
    Absence->SetModified(Stamp);
    EXPECT_EQ(Absence->Modified(), Stamp);
    Clock.Ms += 60000;
    const std::int64_t Before = Storage->FileVersion();
    Edit();
    EXPECT_EQ(Absence->Modified(), Now());
    EXPECT_GT(Storage->FileVersion(), Before);
  }
  // An equal value is no change.
  Absence->SetModified(Stamp);
  const std::int64_t Before = Storage->FileVersion();
  // Start is already Monday8 from the first edit and Modified already Stamp, so neither call may
  // raise the version or touch the time.
  Absence->SetStart(Monday8);
  Absence->SetModified(Stamp);
  EXPECT_EQ(Storage->FileVersion(), Before);
  EXPECT_EQ(Absence->Modified(), Stamp);
}

TEST_F(VELFehlzeitTest, ChangingTheAbsentObjectWithdrawsTheAbsenceFromTheOldOne) {
  auto* Teacher = Add<TVELLehrer>(*Storage, TeacherID, u"MEI");
  auto* Other = Add<TVELLehrer>(*Storage, Id(0x21), u"ABC");
  auto* Room = Add<TVELRaum>(*Storage, RoomID, u"R1");
  auto* Klasse = Add<TVELKlasse>(*Storage, ClassID, u"5a");
  auto* TeacherAbsence = AddAbsence<TVELLehrerfehlzeit>(*Storage, TeacherAbsenceID);
  auto* RoomAbsence = AddAbsence<TVELRaumfehlzeit>(*Storage, RoomAbsenceID);
  auto* ClassAbsence = AddAbsence<TVELKlassenfehlzeit>(*Storage, ClassAbsenceID);
  TeacherAbsence->SetLehrer(Teacher);
  // The test fills the teacher's list by hand and then checks that a change of teacher takes the
  // absence out of the old list. The absence belongs to the storage's Items; the teacher's list
  // just refers to it.
  Teacher->Fehlzeiten().Add(TeacherAbsence); // the client's edit
  TeacherAbsence->SetLehrer(Other);
  EXPECT_FALSE(Teacher->Fehlzeiten().Contains(TeacherAbsence));
  // Also when nil replaces the object.
  Other->Fehlzeiten().Add(TeacherAbsence);
  TeacherAbsence->SetLehrer(nullptr);
  EXPECT_TRUE(Other->Fehlzeiten().IsEmpty());

  RoomAbsence->SetRaum(Room);
  // The same room serves as room and as new room. Clearing the new room alone already takes the
  // absence out of the room's list, although Raum is still set.
  RoomAbsence->SetNeuerRaum(Room);
  Room->Fehlzeiten().Add(RoomAbsence);
  RoomAbsence->SetNeuerRaum(nullptr);
  EXPECT_TRUE(Room->Fehlzeiten().IsEmpty());

  ClassAbsence->SetKlasse(Klasse);
  Klasse->Fehlzeiten().Add(ClassAbsence);
  ClassAbsence->SetKlasse(nullptr);
  EXPECT_TRUE(Klasse->Fehlzeiten().IsEmpty());
}

TEST_F(VELFehlzeitTest, AssignCopiesThroughTheSettersAndLeavesTheNamedFlags) {
  // Sources are at 4, 5 and 6, and their copies are appended at 7, 8 and 9 in the same order,
  // which the casts after the loop rely on.
  Fill(*Storage, *Storage);
  Clock.Ms += 60000;
  for (std::int32_t I = 4; I < 7; ++I) { // class, teacher, room
    const TVELFehlzeit* Source = static_cast<TVELFehlzeit*>(Storage->Items->GetItem(I));
    // Creating through the source's own class object gives a copy of the same concrete class. Its
    // IDs, 0x34 to 0x36, clash with none used by Fill.
    TTesselDataPtr<TTesselDataAbstractObject> Copy =
        Source->DataClassType().Create(Storage.get(), Id(0x30 + I));
    auto* Target = static_cast<TVELFehlzeit*>(Copy.get());
    Storage->Items->Add(static_cast<TTesselDataObject*>(Copy.release()));
    Target->Assign(Source);
    SCOPED_TRACE(I);
    EXPECT_EQ(Target->Start(), Source->Start());
    EXPECT_EQ(Target->Ende(), Source->Ende());
    EXPECT_EQ(Target->Bemerkung(), Source->Bemerkung());
    EXPECT_EQ(Target->NotPublic(), Source->NotPublic());
    EXPECT_EQ(Target->Objekt(), Source->Objekt());
    EXPECT_EQ(Target->Modified(), Now()); // the time of the copy
  }
  const auto* Teacher = static_cast<TVELLehrerfehlzeit*>(Storage->Items->GetItem(8));
  EXPECT_NE(Teacher->Fehlgrund(), nullptr);
  EXPECT_NE(Teacher->FehlgrundDetail(), nullptr);
  EXPECT_NE(Teacher->KlassenFehlzeit(), nullptr);
  EXPECT_TRUE(Teacher->Verrechnung());
  EXPECT_EQ(Teacher->AnrechenStd(), 1.5f);
  // The source has this flag set, but Assign leaves it false on the copy; NichtVerfuegbar of the
  // room absence behaves the same way. Verrechnung and the credited lessons are copied.
  EXPECT_FALSE(Teacher->Freistellung());
  const auto* Room = static_cast<TVELRaumfehlzeit*>(Storage->Items->GetItem(9));
  EXPECT_NE(Room->NeuerRaum(), nullptr);
  EXPECT_NE(Room->Fehlgrund(), nullptr);
  EXPECT_FALSE(Room->NichtVerfuegbar());
  const auto* Klasse = static_cast<TVELKlassenfehlzeit*>(Storage->Items->GetItem(7));
  EXPECT_NE(Klasse->Fehlgrund(), nullptr);
  // A teacher absence takes nothing from a room absence.
  auto* Fresh = AddAbsence<TVELLehrerfehlzeit>(*Storage, Id(0x40));
  // The source is the room absence with an end at 13:00, so an end of 0 shows that not even a
  // field common to both classes was taken.
  Fresh->Assign(Storage->Items->GetItem(6));
  EXPECT_EQ(Fresh->Ende(), 0);
}

// --- Release -------------------------------------------------------------------------------

TEST_F(VELFehlzeitTest, FreeingAnAbsenceInAPlanWithdrawsItFromEveryClassTeacherAndRoom) {
  // The plan is declared first and both absences are freed by hand, since freeing one withdraws it
  // from the plan's objects and needs the plan alive.
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  auto AddTo = [&](auto& AList, auto AnObject) {
    auto* Result = AnObject.get();
    AList.Add(AnObject.release());
    return Result;
  };
  auto* Teacher = AddTo(Plan->Lehrer(), TVELLehrer::Create(Plan.get()));
  auto* Klasse = AddTo(Plan->Klassen(), TVELKlasse::Create(Plan.get()));
  auto* Room = AddTo(Plan->Raeume(), TVELRaum::Create(Plan.get()));
  TTesselDataPtr<TVELLehrerfehlzeit> Freed = TVELLehrerfehlzeit::Create(Plan.get());
  TTesselDataPtr<TVELRaumfehlzeit> Kept = TVELRaumfehlzeit::Create(Plan.get());
  for (TVELPlanobjekt* Object :
       {static_cast<TVELPlanobjekt*>(Teacher), static_cast<TVELPlanobjekt*>(Klasse),
        static_cast<TVELPlanobjekt*>(Room)}) {
    Object->Fehlzeiten().Add(Freed.get()); // a client may list an absence anywhere
    Object->Fehlzeiten().Add(Kept.get());
  }
  ASSERT_EQ(Freed->Plan(), Plan.get());
  const std::int64_t Before = Plan->FileVersion();
  Freed.reset();
  for (TVELPlanobjekt* Object :
       {static_cast<TVELPlanobjekt*>(Teacher), static_cast<TVELPlanobjekt*>(Klasse),
        static_cast<TVELPlanobjekt*>(Room)}) {
    ASSERT_EQ(Object->Fehlzeiten().Count(), 1);
    EXPECT_EQ(Object->Fehlzeiten().GetItem(0), Kept.get());
  }
  EXPECT_GT(Plan->FileVersion(), Before); // journaled edits
  Kept.reset();
}

// --- Order ----------------------------------------------------------------------------------

TEST_F(VELFehlzeitTest, APlanObjectKeepsItsAbsencesInAbsenceOrderInACheckedList) {
  auto* Teacher = Add<TVELLehrer>(*Storage, TeacherID, u"MEI");
  std::vector<TVELFehlzeit*> Absences;
  // Date values count in days, so Monday8 + 1 is Tuesday at 8:00. The starts arrive as Monday
  // 13:00, Monday 8:00 and Tuesday 8:00 and are expected back as absences 1, 0 and 2.
  for (const TVELDateTime Start : {Monday13, Monday8, Monday8 + 1}) {
    auto* Absence = AddAbsence<TVELLehrerfehlzeit>(*Storage, Id(0x60 + Absences.size()));
    Absence->SetStart(Start);
    Absences.push_back(Absence);
    Teacher->Fehlzeiten().Add(Absence);
  }
  TVELFehlzeitenliste& List = Teacher->Fehlzeiten();
  EXPECT_TRUE(List.Sorted());
  ASSERT_EQ(List.Count(), 3);
  EXPECT_EQ(List.GetFehlzeit(0), Absences[1]);
  EXPECT_EQ(List.GetFehlzeit(1), Absences[0]);
  EXPECT_EQ(List.GetFehlzeit(2), Absences[2]);
  EXPECT_EQ(&List.ItemDataClass(), &TVELFehlzeit::StaticDataClass());
  EXPECT_EQ(List.ListDisplayName(), u"Liste der Fehlzeiten");
  // Anything else in such a list is refused when read out.
  auto Other = TVELFehlzeitenliste::Create(Storage.get(), false);
  // InternalAdd lets the teacher in; the untyped GetItem and the typed GetFehlzeit both throw on
  // reading.
  Other->InternalAdd(Teacher);
  EXPECT_THROW(Other->GetItem(0), EInvalidCast);
  EXPECT_THROW(Other->GetFehlzeit(0), EInvalidCast);
}

TEST_F(VELFehlzeitTest, AbsencesSortByStartThenByTheCodeIgnoringCase) {
  // Ignoring case puts abc before ABD, at c against d. A comparison of character codes would put
  // ABD first, as A is 0x41 and a is 0x61, so the pair tells the two rules apart.
  auto* A = Add<TVELLehrer>(*Storage, Id(0x21), u"abc");
  auto* B = Add<TVELLehrer>(*Storage, Id(0x22), u"ABD");
  auto* R = Add<TVELRaum>(*Storage, Id(0x23), u"Abc");
  std::vector<TVELFehlzeit*> Absences;
  auto Make = [&](TVELDateTime AStart, TVELPlanobjekt* AnObject) {
    TVELFehlzeit* Result = nullptr;
    // A null object lands in the else branch, because dynamic_cast of null gives null. Absences 0
    // and 4 are therefore room absences without a room.
    if (auto* Teacher = dynamic_cast<TVELLehrer*>(AnObject)) {
      auto* T = AddAbsence<TVELLehrerfehlzeit>(*Storage, Id(0x50 + Absences.size()));
      T->SetLehrer(Teacher);
      Result = T;
    } else {
      auto* Room = AddAbsence<TVELRaumfehlzeit>(*Storage, Id(0x50 + Absences.size()));
      Room->SetRaum(static_cast<TVELRaum*>(AnObject));
      Result = Room;
    }
    Result->SetStart(AStart);
    Absences.push_back(Result);
  };
  // 0.4 of a millisecond as a part of a day: both starts fall on the same millisecond, so the
  // codes decide.
  const TVELDateTime HalfMs = 0.4 / MSecsPerDay;
  Make(Monday8, nullptr);      // 0: no object, first of its start
  Make(Monday8, A);            // 1: "abc"
  Make(Monday8 + HalfMs, R);   // 2: "Abc", the same millisecond: equal to 1
  Make(Monday8, B);            // 3: "ABD"
  Make(Monday13, nullptr);     // 4: later
  Make(Monday8 - 1.0 / 24, B); // 5: earlier
  // Expected sign of Compare(i, j) for every pair.
  const int Expected[6][6] = {
      {0, -1, -1, -1, -1, 1}, {1, 0, 0, -1, -1, 1}, {1, 0, 0, -1, -1, 1},
      {1, 1, 1, 0, -1, 1},    {1, 1, 1, 1, 0, 1},   {-1, -1, -1, -1, -1, 0},
  };
  // Runs through 36 ordered pairs, which tests the swapped comparison and the zero diagonal too.
  // The result must be exactly -1, 0 or 1, not just of the right sign.
  for (std::size_t I = 0; I < 6; ++I) {
    for (std::size_t J = 0; J < 6; ++J) {
      SCOPED_TRACE(testing::Message() << I << " vs " << J);
      EXPECT_EQ(CompareFehlzeiten(*Absences[I], *Absences[J]), Expected[I][J]);
    }
  }
  // The list handler sorts by it.
  auto List = TVELFehlzeitenliste::Create(Storage.get(), false);
  // Absence 2 is left out because it ranks equal to 1, which would leave the order of the two
  // open. The others enter unsorted, and the handler has to be set before Sort().
  for (std::size_t I : {4u, 3u, 1u, 0u, 5u}) {
    List->InternalAdd(Absences[I]);
  }
  List->SetOnCompare(FehlzeitenCompareEvent());
  List->Sort();
  std::vector<TTesselDataObject*> Order(List->begin(), List->end());
  EXPECT_EQ(Order, (std::vector<TTesselDataObject*>{Absences[5], Absences[0], Absences[1],
                                                    Absences[3], Absences[4]}));
}

} // namespace
} // namespace velora::modeltest
