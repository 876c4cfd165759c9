/*
 * Checks change objects from creation to storage: the exact XML and binary they are saved as, how
 * forms of older releases are read, when modification stamps are set, how changes are ordered and
 * how an appointment is taken out of them. The fixture puts a fixed clock in place and gives each
 * test a fresh storage, which is filled through Add and then saved, loaded, compared or sorted.
 * Exact comparisons depend on fixed IDs and on clearing the stamps after the last edit and before
 * saving. Several tests read what they saved back into a second storage and compare the two.
 */
#include "MasterDataTestSupport.h"

#include "foundation/TesselSysDates.h"
#include "model/VELAenderung.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"
#include "model/VELTermin.h"
#include "model/VELVertretung.h"
#include "model/VELZeitrahmen.h"

#include <cstring>
#include <functional>

namespace velora::modeltest {
namespace {

// Puts N into the low bits of the first GUID field, so Id(0x11) is
// {7D000011-0000-0000-0000-000000000000}. N has to stay within the lower 24 bits; above them it
// would be mixed into the 7D and could make two IDs equal.
TGUID Id(std::uint32_t N) {
  TGUID Result = StringToGUID(u"{7D000000-0000-0000-0000-000000000000}");
  Result.D1 |= N;
  return Result;
}

// The numbers are spelled out again in the expected XML texts and in the bodies that are read, so
// changing one here means changing those texts too.
const TGUID TeacherID = Id(1);
const TGUID ClassID = Id(2);
const TGUID RoomID = Id(3);
const TGUID SubjectID = Id(4);
const TGUID OtherSubjectID = Id(5);
const TGUID LessonID = Id(6);
const TGUID SkipID = Id(7);
const TGUID ReasonID = Id(8);
const TGUID AbsenceID = Id(9);
const TGUID LessonTypeID = Id(0xA);
const TGUID StudentID = Id(0xB);
const TGUID ChangeID = Id(0x11);
const TGUID MirrorID = Id(0x12);

// Time stands still unless a test raises Ms. That makes Now() repeatable, and a stamp taken after
// a step can be told from one taken before it.
class TFixedClock : public TTesselClock {
public:
  std::int64_t Ms = 1700000000000;
  std::int64_t UtcMilliseconds() const override { return Ms; }
};

// Takes the bytes as they lie in memory, so the expected text has the byte order of the machine
// that runs the test. The trailing blank lets the pieces be joined into one hex string.
std::string DoubleHex(double AValue) {
  std::uint8_t Bytes[8];
  std::memcpy(Bytes, &AValue, 8);
  return ToHex(Bytes, 8) + " ";
}

// The four-byte counterpart, used for the settled lessons: on a little-endian machine 0.5f has the
// bytes 00 00 00 3F.
std::string SingleHex(float AValue) {
  std::uint8_t Bytes[4];
  std::memcpy(Bytes, &AValue, 4);
  return ToHex(Bytes, 4) + " ";
}

// An empty reference list in the binary form: its GUID and data-object part.
std::string RefListHex(const TTesselDataList& AList) {
  // The list has an ID of its own that no test sets, so it must be taken from the live object. The
  // count precedes the references, which follow in list order.
  std::string Result = ListHead(AList.ID(), static_cast<std::uint32_t>(AList.Count()));
  for (TTesselDataObject* Item : AList) {
    Result += RefHex(Item->PublicClassName(), Item->ID());
  }
  return Result;
}

const TVELDateTime Monday8 = EncodeDateTime(2024, 3, 4, 8, 0, 0, 0);
const TVELDateTime Monday845 = EncodeDateTime(2024, 3, 4, 8, 45, 0, 0);
const TVELDateTime Stamp = EncodeDateTime(2024, 3, 1, 12, 30, 0, 0);

// The stamps of the storage, its objects and the lists of its changes.
void ClearAllStamps(TTestModelStorage& AStorage) {
  // Modified is not among what is cleared here: the full change still shows its 2024-03-01T12:30
  // in the XML saved after this call.
  AStorage.ClearStamps();
  for (TTesselDataObject* Item : *AStorage.Items) {
    // Items of other classes give null here and are skipped, as the three lists belong to changes.
    if (auto* Change = dynamic_cast<TVELAenderung*>(Item)) {
      // The casts bring the lists to one pointer type; without them the braces would have no
      // common element type to loop over.
      for (TTesselDataList* List : {static_cast<TTesselDataList*>(&Change->Neu()),
                                    static_cast<TTesselDataList*>(&Change->Original()),
                                    static_cast<TTesselDataList*>(&Change->Fehlend())}) {
        TTestModelStorage::ClearStamps(*List);
      }
    }
  }
}

// One item of a stored XML text, from its element to its end.
std::string ItemXML(const std::string& AText, const std::string& AnID) {
  // AnID is the beginning of the ID without its brace, such as 7D000011. The first match counts,
  // so an object referred to earlier in the text than it is stored would be found at that
  // reference.
  const std::size_t At = AText.find("ID=\"{" + AnID);
  if (At == std::string::npos) {
    // With no match the result is empty, so the caller's comparison fails with a readable
    // difference instead of searching from an invalid position.
    return std::string();
  }
  // Goes back from the ID to the opening of its element. The end is the next closing tag, 7
  // characters long; the references inside a change close themselves with "/>" and so do not end
  // the text too early.
  const std::size_t From = AText.rfind("<Item", At);
  return AText.substr(From, AText.find("</Item>", At) + 7 - From);
}

// The clock is set before the storage is created and taken away again in the destructor, so that
// no later test is left with a pointer to a clock that has gone.
class VELAenderungTest : public ModelTest {
protected:
  VELAenderungTest() {
    SetClock(&Clock);
    Storage = TTestModelStorage::Create();
  }
  ~VELAenderungTest() override { SetClock(nullptr); }

  // Creates an object, files it in the storage and returns a plain pointer for the test to work
  // with. The code is ignored for classes without SetKuerzel, for instance TVELTermin, which lets
  // one helper serve master data and plan items alike.
  template <class T> T* Add(const TGUID& AnID, UStringView ACode = u"") {
    TTesselDataPtr<T> Object = T::Create(Storage.get(), AnID);
    if constexpr (requires { Object->SetKuerzel(ACode); }) {
      Object->SetKuerzel(ACode);
    }
    // Has to be fetched before release(), after which the smart pointer no longer holds the
    // object.
    T* Result = Object.get();
    // The base class decides the list: descendants of TVELStammobjekt go to Masters, the others to
    // Items. Tests must look them up in the same list after a load.
    if constexpr (std::is_base_of_v<TVELStammobjekt, T>) {
      Storage->Masters->Add(Object.release());
    } else {
      Storage->Items->Add(Object.release());
    }
    return Result;
  }

  // A change with every value of the common part off its default.
  TVELAenderung* AddFullChange() {
    auto* Teacher = Add<TVELLehrer>(TeacherID, u"MEI");
    auto* Klasse = Add<TVELKlasse>(ClassID, u"5a");
    auto* Room = Add<TVELRaum>(RoomID, u"R1");
    auto* Subject = Add<TVELFach>(SubjectID, u"M");
    auto* Other = Add<TVELFach>(OtherSubjectID, u"D");
    auto* Lesson = Add<TVELTermin>(LessonID);
    auto* Skip = Add<TVELVertretungsentfall>(SkipID, u"X");
    auto* Reason = Add<TVELFehlgrund>(ReasonID, u"K");
    auto* Absence = Add<TVELLehrerfehlzeit>(AbsenceID);
    // Stored ahead of the change and without a reference back to it, so the first occurrence of
    // the change's ID in the saved XML is its own element, as ItemXML needs.
    auto* Mirror = Add<TVELAenderung>(MirrorID);
    auto* Change = Add<TVELAenderung>(ChangeID);
    Change->SetATermin(Lesson);
    Change->SetInformation(u"Info");
    Change->SetMitteilung(u"Text");
    Change->SetBemerkung(u"Note");
    Change->SetEnde(Monday845);
    Change->SetStart(Monday8);
    Change->SetAenderungsstatus(TVELAenderungsStatus::aePublished);
    Change->SetNotPublic(true);
    Change->SetSpiegelAenderung(Mirror);
    Change->SetVerrechneteStd(0.5f);
    Change->SetVertretungsentfall(Skip);
    Change->SetFehlgrund(Reason);
    Change->Neu().Add(Teacher);
    Change->SetNeuesFach(Subject);
    Change->Original().Add(Klasse);
    Change->SetOriginalFach(Other);
    Change->Fehlend().Add(Room);
    Change->SetFehlzeit(Absence);
    // Set after the other values, so that none of the setters above can have the last word on the
    // modification.
    Change->SetModified(Stamp);
    // Comes last, as edits made after it could leave new stamps in the saved forms. Tests that add
    // more objects must clear again before they save.
    ClearAllStamps(*Storage);
    return Change;
  }

  // Declared before Storage and therefore destroyed after it, as members go in reverse order.
  TFixedClock Clock;
  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- Stored form ----------------------------------------------------------------------------

TEST_F(VELAenderungTest, GoldenXMLOfAFullChange) {
  AddFullChange();
  const std::string XML = SavedXML(*Storage);
  // Element order and indentation count as well as the values. The status aePublished appears as
  // 2, the flag as 1, and references carry only class and ID, while the three lists wrap theirs in
  // Items.
  EXPECT_EQ(ItemXML(XML, "7D000011"),
            R"(<Item Class="TVELAenderung" ID="{7D000011-0000-0000-0000-000000000000}">
        <CID />
        <Time Class="Time" ID="{7D000006-0000-0000-0000-000000000000}" />
        <Information>Info</Information>
        <Message>Text</Message>
        <Comment>Note</Comment>
        <End>2024-03-04T08:45:00.000Z</End>
        <Start>2024-03-04T08:00:00.000Z</Start>
        <State>2</State>
        <NotPublic>1</NotPublic>
        <MirrorChange Class="TVELAenderung" ID="{7D000012-0000-0000-0000-000000000000}" />
        <LessonsSettled>0.5</LessonsSettled>
        <SkipStandInReason Class="SkipStandInReason" ID="{7D000007-0000-0000-0000-000000000000}" />
        <AbsenceReason Class="AbsenceReason" ID="{7D000008-0000-0000-0000-000000000000}" />
        <New>
          <Items>
            <Item Class="Teacher" ID="{7D000001-0000-0000-0000-000000000000}" />
          </Items>
        </New>
        <Subject Class="Subject" ID="{7D000004-0000-0000-0000-000000000000}" />
        <Original>
          <Items>
            <Item Class="Class" ID="{7D000002-0000-0000-0000-000000000000}" />
          </Items>
        </Original>
        <OriginalSubject Class="Subject" ID="{7D000005-0000-0000-0000-000000000000}" />
        <Absent>
          <Items>
            <Item Class="Room" ID="{7D000003-0000-0000-0000-000000000000}" />
          </Items>
        </Absent>
        <AbsenceTime Class="TeacherAbsenceTime" ID="{7D000009-0000-0000-0000-000000000000}" />
        <Modified>2024-03-01T12:30:00.000Z</Modified>
      </Item>)");
}

// A plain change at its defaults writes nothing but its CID element, while the additive kinds
// start with status 1 and write it. The additional lesson also writes its false flag and its
// course number 0, because 0 is not the value that is left out for the number; that is -1.
TEST_F(VELAenderungTest, NewAdditiveChangesWriteTheirFinishedStatusAPlainOneNone) {
  Add<TVELAenderung>(Id(0x21));
  Add<TVELMitteilung>(Id(0x22));
  Add<TVELZusatzunterricht>(Id(0x23));
  Add<TVELZuweisung>(Id(0x24));
  ClearAllStamps(*Storage);
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="TVELAenderung" ID="{7D000021-0000-0000-0000-000000000000}">
        <CID />
      </Item>
      <Item Class="Message" ID="{7D000022-0000-0000-0000-000000000000}">
        <CID />
        <State>1</State>
      </Item>
      <Item Class="AdditionalLesson" ID="{7D000023-0000-0000-0000-000000000000}">
        <CID />
        <State>1</State>
        <NoStand-In>0</NoStand-In>
        <CourseNo>0</CourseNo>
      </Item>
      <Item Class="Assignment" ID="{7D000024-0000-0000-0000-000000000000}">
        <CID />
        <State>1</State>
      </Item>
    </Items>
  </Items>
)"));
}

TEST_F(VELAenderungTest, GoldenBinaryOfAFullChangeAndOfAnAdditionalLesson) {
  TVELAenderung* Change = AddFullChange();
  // The terms follow the order in which the fields are written, with the end before the start. "02
  // 01" is the status aePublished followed by the set NotPublic flag. A field moved in the stored
  // form shows up here even if a round trip would still succeed.
  EXPECT_EQ(
      ToHex(WrittenBinary(*Change, Storage.get())),
      ToHex(hex(std::string(ModelObjectHead) + RefHex(u"Time", LessonID) + StringHex(u"Info") +
                StringHex(u"Text") + StringHex(u"Note") + DoubleHex(Monday845) +
                DoubleHex(Monday8) + "02 01 " + RefHex(u"TVELAenderung", MirrorID) +
                SingleHex(0.5f) + RefHex(u"SkipStandInReason", SkipID) +
                RefHex(u"AbsenceReason", ReasonID) + RefListHex(Change->Neu()) +
                RefHex(u"Subject", SubjectID) + RefListHex(Change->Original()) +
                RefHex(u"Subject", OtherSubjectID) + RefListHex(Change->Fehlend()) +
                RefHex(u"TeacherAbsenceTime", AbsenceID) + DoubleHex(Stamp))));

  // The counterpart with nearly everything empty: unlike the XML, the binary form leaves no field
  // out, so nil references, empty texts and zero times all take their place.
  auto* Lesson = Add<TVELZusatzunterricht>(Id(0x23));
  Lesson->SetEntfaellt(true);
  Lesson->SetKursNr(-5);
  ClearAllStamps(*Storage);
  // "01 00" is the finished status of a new additive change and an unset NotPublic. Behind the
  // common part come the lesson's own fields: "01" for the cancelled flag, a nil reference for the
  // unset kind of lesson, and the course number -5 as a signed byte, 256 - 5 = 251 = FB.
  EXPECT_EQ(
      ToHex(WrittenBinary(*Lesson, Storage.get())),
      ToHex(hex(std::string(ModelObjectHead) + NilRefHex() + StringHex(u"") + StringHex(u"") +
                StringHex(u"") + DoubleHex(0) + DoubleHex(0) + "01 00 " + NilRefHex() +
                SingleHex(0) + NilRefHex() + NilRefHex() + RefListHex(Lesson->Neu()) + NilRefHex() +
                RefListHex(Lesson->Original()) + NilRefHex() + RefListHex(Lesson->Fehlend()) +
                NilRefHex() + DoubleHex(0) + "01 " + NilRefHex() + "FB ")));
}

TEST_F(VELAenderungTest, BothFormsRoundTrip) {
  TVELAenderung* Change = AddFullChange();
  auto* Message = Add<TVELMitteilung>(Id(0x22));
  Message->SetAlleKlassen(true);
  Message->SetAlleLehrer(true);
  auto* Lesson = Add<TVELZusatzunterricht>(Id(0x23));
  Lesson->SetKursNr(7);
  Lesson->SetKursart(Add<TVELUnterrichtsart>(LessonTypeID, u"GK"));
  // Fills the lesson's Original list; after the load the entry is counted through Teilnehmer(),
  // which shows that both give the participants.
  Lesson->Original().Add(Change->Original().GetItem(0));
  // AddFullChange cleared the stamps already, but the message and the lesson were added and edited
  // after that.
  ClearAllStamps(*Storage);
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    // Moves the time on by an hour for each form, so a load that stamped the change with the
    // current time would not yield the stored Modified.
    Clock.Ms += 3600000;
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    // The cast gives null both for a missing object and for one of the wrong class, so the
    // assertion below covers both.
    const auto* Read = dynamic_cast<const TVELAenderung*>(Copy->Items->Find(ChangeID));
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->Modified(), Stamp);
    EXPECT_EQ(Read->Aenderungsstatus(), TVELAenderungsStatus::aePublished);
    // Compares with the object found in the copy: the reference has to be resolved inside the
    // loaded storage and must not lead back to the source.
    EXPECT_EQ(Read->Termin(), Copy->Items->Find(LessonID));
    EXPECT_EQ(Read->SpiegelAenderung(), Copy->Items->Find(MirrorID));
    ASSERT_EQ(Read->Neu().Count(), 1);
    EXPECT_EQ(Read->Neu().GetItem(0), Copy->Masters->Find(TeacherID));
    const auto* ReadLesson = dynamic_cast<const TVELZusatzunterricht*>(Copy->Items->Find(Id(0x23)));
    ASSERT_NE(ReadLesson, nullptr);
    EXPECT_EQ(ReadLesson->KursNr(), 7);
    EXPECT_EQ(ReadLesson->Teilnehmer().Count(), 1);
    const auto* ReadMessage = dynamic_cast<const TVELMitteilung*>(Copy->Items->Find(Id(0x22)));
    ASSERT_NE(ReadMessage, nullptr);
    EXPECT_TRUE(ReadMessage->AlleKlassen() && ReadMessage->AlleLehrer());
    ClearAllStamps(*Copy);
    // Covers the fields not looked at one by one. The binary copy is held against the XML as well,
    // so both forms must carry the same content.
    EXPECT_EQ(SavedXML(*Copy), XML);
  }
}

// --- Older forms ----------------------------------------------------------------------------

TEST_F(VELAenderungTest, OlderFormsRaiseTheStatusAndDropTheOldNotPublicFlag) {
  struct TCase {
    const char16_t* Release;
    int State;
    TVELAenderungsStatus Expected;
    bool NotPublic;
  };
  // The rows lie on both sides of two boundaries. Up to 6.0.52 the stored status is raised by one:
  // 2 becomes 3, aeNotPublic, and 0 becomes 1, aeFinished. Up to 6.0.126 the flag is dropped if
  // the status is then aeNotPublic, since the status already says so; the raise must therefore
  // come before this check, or the first row would keep its flag.
  const TCase Cases[] = {
      {u"6.0.52", 2, TVELAenderungsStatus::aeNotPublic, false},  // raised, then cleared
      {u"6.0.52", 0, TVELAenderungsStatus::aeFinished, true},    // raised only
      {u"6.0.53", 2, TVELAenderungsStatus::aePublished, true},   // kept
      {u"6.0.126", 3, TVELAenderungsStatus::aeNotPublic, false}, // cleared
      {u"6.0.127", 3, TVELAenderungsStatus::aeNotPublic, true},  // kept
  };
  auto* Change = Add<TVELAenderung>(ChangeID);
  // One change serves all rows. Each text gives both values, so nothing of the row before remains,
  // not even a flag that was dropped.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << ToUtf8(Case.Release) << " State " << Case.State);
    // The release held by the storage selects the reading rules; the text itself names none.
    Storage->Release = Case.Release;
    ReadPropertiesFromXML(*Change, Storage.get(),
                          "  <State>" + std::to_string(Case.State) +
                              "</State>\n  <NotPublic>1</NotPublic>\n");
    EXPECT_EQ(Change->Aenderungsstatus(), Case.Expected);
    EXPECT_EQ(Change->NotPublic(), Case.NotPublic);
  }
}

// The body holds the teacher both under New and in the older Teacher list, and each other kind of
// object in its own list. Reading it under different releases shows which lists count and where
// the objects end up.
TEST_F(VELAenderungTest, OldXMLFormsMergeTheirObjectListsIntoNewAndTheParticipantsMove) {
  auto* Teacher = Add<TVELLehrer>(TeacherID, u"MEI");
  auto* Klasse = Add<TVELKlasse>(ClassID, u"5a");
  auto* Room = Add<TVELRaum>(RoomID, u"R1");
  auto* Student = Add<TVELSchueler>(StudentID, u"S");
  const std::string Body =
      R"(  <New><Items><Item Class="Teacher" ID="{7D000001-0000-0000-0000-000000000000}" /></Items></New>
  <Teacher><Items><Item Class="Teacher" ID="{7D000001-0000-0000-0000-000000000000}" /></Items></Teacher>
  <Classes><Items><Item Class="Class" ID="{7D000002-0000-0000-0000-000000000000}" /></Items></Classes>
  <Rooms><Items><Item Class="Room" ID="{7D000003-0000-0000-0000-000000000000}" /></Items></Rooms>
  <Student><Items><Item Class="Student" ID="{7D00000B-0000-0000-0000-000000000000}" /></Items></Student>
)";
  using TObjects = std::vector<TTesselDataObject*>;
  // Copies the list into a vector of pointers, so one comparison checks identity, order, number
  // and the absence of duplicates.
  auto Items = [](const TTesselDataList& AList) {
    return TObjects(AList.begin(), AList.end());
  };
  auto* Message = Add<TVELMitteilung>(Id(0x22));
  auto* Lesson = Add<TVELZusatzunterricht>(Id(0x23));

  Storage->Release = u"6.0.113";
  ReadPropertiesFromXML(*Message, Storage.get(), Body);
  // The teacher named twice is there once. The message does not take the student, whereas the
  // lesson below does.
  EXPECT_EQ(Items(Message->Neu()), (TObjects{Teacher, Klasse, Room}));
  ReadPropertiesFromXML(*Lesson, Storage.get(), Body);
  EXPECT_TRUE(Lesson->Neu().IsEmpty());
  // For an additional lesson the merged objects are its participants and move on to Original,
  // which leaves Neu empty. The merge has to come first, or only the teacher from New would
  // arrive.
  EXPECT_EQ(Items(Lesson->Original()), (TObjects{Teacher, Klasse, Room, Student}));

  // From 6.0.114 only Neu counts; before 6.0.144 it still holds the participants.
  Storage->Release = u"6.0.143";
  ReadPropertiesFromXML(*Message, Storage.get(), Body);
  EXPECT_EQ(Items(Message->Neu()), (TObjects{Teacher}));
  ReadPropertiesFromXML(*Lesson, Storage.get(), Body);
  EXPECT_TRUE(Lesson->Neu().IsEmpty());
  // The lesson held four participants from the read before; now the teacher alone is left, so
  // reading replaces the list and does not add to it.
  EXPECT_EQ(Items(Lesson->Original()), (TObjects{Teacher}));
  Storage->Release = u"6.0.144";
  ReadPropertiesFromXML(*Lesson, Storage.get(), Body);
  // From 6.0.144 on New means what it says, and the teacher stays there instead of moving to
  // Original.
  EXPECT_EQ(Items(Lesson->Neu()), (TObjects{Teacher}));
  EXPECT_TRUE(Lesson->Original().IsEmpty());
}

// --- Accessors ------------------------------------------------------------------------------

TEST_F(VELAenderungTest, StatusTellsTheEffectivePublication) {
  auto* Change = Add<TVELAenderung>(ChangeID);
  auto* Absence = Add<TVELLehrerfehlzeit>(AbsenceID);
  // The stored status stays aePublished throughout; what differs between the rows is derived from
  // the change's own flag and from its absence.
  Change->SetAenderungsstatus(TVELAenderungsStatus::aePublished);
  struct TCase {
    bool NotPublic, WithAbsence, AbsenceNotPublic;
    TVELAenderungsStatus Expected;
  };
  // The change's own flag wins over that of the absence: with both set the result is aeNotPublic,
  // and aeNotPublicAbsence appears when the absence alone is not public. An absence that is
  // public, or none at all, leaves the stored status as it is.
  const TCase Cases[] = {
      {false, false, false, TVELAenderungsStatus::aePublished},
      {false, true, false, TVELAenderungsStatus::aePublished},
      {false, true, true, TVELAenderungsStatus::aeNotPublicAbsence},
      {true, true, true, TVELAenderungsStatus::aeNotPublic},
      {true, false, false, TVELAenderungsStatus::aeNotPublic},
  };
  for (const TCase& Case : Cases) {
    Change->SetNotPublic(Case.NotPublic);
    Change->SetFehlzeit(Case.WithAbsence ? Absence : nullptr);
    Absence->SetNotPublic(Case.AbsenceNotPublic);
    EXPECT_EQ(Change->Status(), Case.Expected);
    // Both kinds of unpublished count, whether the reason lies in the change or in its absence.
    EXPECT_EQ(Change->IsNotPublic(), Case.Expected != TVELAenderungsStatus::aePublished);
  }
}

TEST_F(VELAenderungTest, ModifiedKeepsTheValueGivenAndOutsideAPlanNoStamp) {
  auto* Change = Add<TVELAenderung>(ChangeID);
  Change->SetModified(Stamp);
  EXPECT_EQ(Change->Modified(), Stamp);
  // An ordinary edit that would renew the stamp if the change belonged to a plan that logs
  // modifications.
  Change->SetStart(Monday8);
  EXPECT_EQ(Change->Modified(), Stamp);
}

TEST_F(VELAenderungTest, AChangeIsStampedOnlyWhileItsPlanLogsModifications) {
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  // Having the plan as its storage is enough for the change to follow the plan's setting; it is
  // not added to any list. Declared after the plan, it is also freed before it.
  TTesselDataPtr<TVELVertretung> Change = TVELVertretung::Create(Plan.get());
  Change->SetModified(Stamp);
  Plan->SetLogModification(false);
  Change->SetStart(Monday8);
  EXPECT_EQ(Change->Modified(), Stamp);
  Plan->SetLogModification(true);
  // A minute passes before the edit, so the expected Now() is the time of the edit and not that of
  // creation.
  Clock.Ms += 60000;
  Change->SetEnde(Monday845);
  EXPECT_EQ(Change->Modified(), Now());
  // The value given is kept even then.
  Change->SetModified(Stamp);
  EXPECT_EQ(Change->Modified(), Stamp);
}

TEST_F(VELAenderungTest, WithinALoadAChangeTakesTheLoadsStamp) {
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  TTesselDataPtr<TVELVertretung> Change = TVELVertretung::Create(Plan.get());
  // Taken before the scope opens and with the clock at rest, so it equals the moment at which the
  // load begins.
  const TDateTime Opened = Now();
  {
    // While this lives, edits are stamped with the time at which it was opened, although the clock
    // moves on by a minute. The closing brace ends it, and the next edit gets the current time
    // again.
    const TTesselDataLoadScope Load;
    Clock.Ms += 60000;
    Change->SetEnde(Monday845);
    EXPECT_EQ(Change->Modified(), Opened);
    EXPECT_EQ(Change->Changed(), Opened);
  }
  Change->SetEnde(Monday8);
  EXPECT_EQ(Change->Modified(), Now());
}

TEST_F(VELAenderungTest, TheCourseNumberFitsItsByte) {
  auto* Lesson = Add<TVELZusatzunterricht>(Id(0x23));
  // The number is kept in a signed byte, -128 to 127. Cut down to a byte, 255 would become FF, the
  // same as -1, and -129 would become 127, so both are refused.
  EXPECT_THROW(Lesson->SetKursNr(255), EArgumentOutOfRangeException);
  EXPECT_THROW(Lesson->SetKursNr(-129), EArgumentOutOfRangeException);
  // A refused value leaves the number as it was.
  EXPECT_EQ(Lesson->KursNr(), 0);
  struct TCase {
    std::int32_t Value;
    const char* Written; // nullptr: not written
  };
  // Both ends of the range and the special case -1, which is not written and comes back as -1
  // because its element is missing. A 0 must be written for that reason, or it would be read as
  // -1.
  const TCase Cases[] = {{-1, nullptr}, {0, "0"}, {127, "127"}, {-128, "-128"}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Value);
    Lesson->SetKursNr(Case.Value);
    const std::string XML = SavedXML(*Storage);
    const std::size_t At = XML.find("<CourseNo>");
    if (Case.Written == nullptr) {
      EXPECT_EQ(At, std::string::npos);
    } else {
      // Cuts from the opening tag up to the next "<", which gives "<CourseNo>127" for 127.
      // Starting the search at At + 1 passes over the tag's own bracket.
      EXPECT_EQ(XML.substr(At, XML.find('<', At + 1) - At),
                std::string("<CourseNo>") + Case.Written);
    }
    auto Copy = TTestModelStorage::Create();
    LoadXML(*Copy, XML);
    EXPECT_EQ(static_cast<TVELZusatzunterricht*>(Copy->Items->GetItem(0))->KursNr(), Case.Value);
  }
}

TEST_F(VELAenderungTest, AnAdditionalLessonTakesTheTimeFrameOfItsFirstParticipant) {
  auto* Frame = Add<TVELZeitrahmen>(Id(0x50));
  auto* First = Add<TVELKlasse>(ClassID, u"5a");
  auto* Second = Add<TVELRaum>(RoomID, u"R1");
  // The class alone has a time frame; the room gets none, so the result tells which of the two was
  // asked.
  First->SetZeitrahmen(Frame);
  auto* Lesson = Add<TVELZusatzunterricht>(Id(0x23));
  EXPECT_EQ(Lesson->Zeitrahmen(), nullptr); // outside a plan no default frame
  Lesson->Teilnehmer().Add(Second);
  Lesson->Teilnehmer().Add(First);
  // The room is in front and has no frame. The lesson does not go on to the class behind it.
  EXPECT_EQ(Lesson->Zeitrahmen(), nullptr);
  // Brings the class to the front without changing who takes part; the order alone decides the
  // frame.
  Lesson->Teilnehmer().Move(1, 0);
  EXPECT_EQ(Lesson->Zeitrahmen(), Frame);
}

TEST_F(VELAenderungTest, AMessageIsWholeDayOnlyWithoutTimesOfDay) {
  auto* Message = Add<TVELMitteilung>(Id(0x22));
  const TVELDateTime Day = EncodeDate(2024, 3, 4);
  Message->SetStart(Day);
  // Midnight to the next midnight, as a date value counts in days. The end one minute past
  // midnight, set below, is a time of day and makes the answer false.
  Message->SetEnde(Day + 1);
  EXPECT_TRUE(Message->Ganztaegig());
  Message->SetEnde(Day + EncodeTime(0, 1, 0, 0));
  EXPECT_FALSE(Message->Ganztaegig());
}

TEST_F(VELAenderungTest, AssignCopiesTheChangeButNotItsModification) {
  TVELAenderung* Source = AddFullChange();
  auto* Copy = Add<TVELAenderung>(Id(0x30));
  // One day off the source's value, so a modification copied by mistake would be noticed.
  Copy->SetModified(Stamp - 1);
  Copy->Assign(Source);
  EXPECT_EQ(Copy->ATermin(), Source->ATermin());
  EXPECT_EQ(Copy->Bemerkung(), u"Note");
  EXPECT_EQ(Copy->Aenderungsstatus(), TVELAenderungsStatus::aePublished);
  EXPECT_EQ(Copy->SpiegelAenderung(), Source->SpiegelAenderung());
  EXPECT_EQ(Copy->Fehlzeit(), Source->Fehlzeit());
  EXPECT_EQ(Copy->Neu().Count(), 1);
  EXPECT_EQ(Copy->Original().Count(), 1);
  EXPECT_EQ(Copy->Fehlend().Count(), 1);
  EXPECT_EQ(Copy->Modified(), Stamp - 1);
  // An additional lesson takes its own fields only from another one.
  auto* Lesson = Add<TVELZusatzunterricht>(Id(0x31));
  Lesson->SetKursNr(3);
  auto* Other = Add<TVELZusatzunterricht>(Id(0x32));
  // Between two additional lessons the course number goes along. The plain change assigned next
  // leaves it at 3 and brings no remark either, although its own is "Note".
  Other->Assign(Lesson);
  EXPECT_EQ(Other->KursNr(), 3);
  Other->Assign(Source);
  EXPECT_EQ(Other->KursNr(), 3);
  EXPECT_EQ(Other->Bemerkung(), u""); // a plain change is no additive change
}

TEST_F(VELAenderungTest, TheListsCheckTheirItems) {
  auto Changes = TVELAenderungsliste::Create(Storage.get(), false);
  auto Assignments = TVELZuweisungsliste::Create(Storage.get(), false);
  auto* Change = Add<TVELMitteilung>(Id(0x22));
  auto* Assignment = Add<TVELZuweisung>(Id(0x24));
  Changes->Add(Change);
  Changes->Add(Assignment);
  Assignments->Add(Assignment);
  // Adding an object of the wrong class is accepted. The check comes when the item is fetched
  // through the typed GetItem, which then throws EInvalidCast.
  Assignments->Add(Change);
  EXPECT_EQ(Changes->GetItem(1), Assignment);
  EXPECT_EQ(Assignments->GetItem(0), Assignment);
  EXPECT_THROW(Assignments->GetItem(1), EInvalidCast);
  EXPECT_EQ(Changes->ListDisplayName(), u"Liste der \u00C4nderungen");
  EXPECT_EQ(Assignments->ListDisplayName(), u"Liste der Zuweisungen");
}

// --- Order ----------------------------------------------------------------------------------

TEST_F(VELAenderungTest, ChangesSortByStartEndFeatureAndGuidText) {
  // 0.4 milliseconds as a fraction of a day, small enough to fall within the same millisecond when
  // times are compared.
  const TVELDateTime HalfMs = 0.4 / MSecsPerDay;
  struct TEntry {
    TVELDateTime Start, Ende;
    int Merkmal; // -1: no substitution
    std::uint32_t Guid;
  };
  // In the expected order; rows marked equal compare 0 with the row before.
  const TEntry Entries[] = {
      {Monday8 - 1, Monday8, -1, 0x90},                   // 0: earliest start
      {Monday8, Monday845, -1, 0x9B},                     // 1: no feature first
      {Monday8, Monday845, 0, 0x9A},                      // 2: vmKein
      {Monday8, Monday845 + HalfMs, 3, 0x95},             // 3: vmLehrerTausch, end within the ms
      {Monday8, Monday845, 3, 0x96},                      // 4: same feature: by GUID text
      {Monday8 + HalfMs, Monday845 + 1.0 / 24, -1, 0x91}, // 5: later end
  };
  std::vector<TVELAenderung*> Changes;
  for (const TEntry& Entry : Entries) {
    TVELAenderung* Change = nullptr;
    // A room change has no substitution feature and sorts even before a substitution with feature
    // 0.
    if (Entry.Merkmal < 0) {
      Change = Add<TVELRaumaenderung>(Id(Entry.Guid));
    } else {
      auto* Substitution = Add<TVELVertretung>(Id(Entry.Guid));
      Substitution->SetVertretungsmerkmal(static_cast<TVELVertretungsmerkmal>(Entry.Merkmal));
      Change = Substitution;
    }
    Change->SetStart(Entry.Start);
    Change->SetEnde(Entry.Ende);
    Changes.push_back(Change);
  }
  // Compares each pair in both directions and each change with itself. Rows 3 and 4 show the
  // rounding: row 3 ends 0.4 ms later yet comes first, since the ends count as equal and 95 is
  // less than 96. Row 5 comes last for its later end, despite its missing feature and low ID.
  for (std::size_t I = 0; I < Changes.size(); ++I) {
    for (std::size_t J = 0; J < Changes.size(); ++J) {
      SCOPED_TRACE(testing::Message() << I << " vs " << J);
      const int Expected = I < J ? -1 : (I > J ? 1 : 0);
      EXPECT_EQ(CompareAenderungen(*Changes[I], *Changes[J]), Expected);
    }
  }
  auto List = TVELAenderungsliste::Create(Storage.get(), false);
  // Filled from last to first, so the list is in the expected order only if Sort really rearranges
  // it.
  for (auto It = Changes.rbegin(); It != Changes.rend(); ++It) {
    List->InternalAdd(*It);
  }
  List->SetOnCompare(AenderungenCompareEvent());
  List->Sort();
  EXPECT_EQ(std::vector<TTesselDataObject*>(List->begin(), List->end()),
            std::vector<TTesselDataObject*>(Changes.begin(), Changes.end()));
}

// Equal in times and feature, changes stand in the order of their ID texts,
// whichever field of the ID tells them apart, at each place of the text and
// at digits and letters of one place.
TEST_F(VELAenderungTest, EqualChangesSortByTheTextOfTheirIDs) {
  // Neighbouring entries mostly differ in one place or pull two fields in opposite directions.
  // Comparing raw memory on a little-endian machine would put 7E000000 before 7D0000FF, and a
  // signed comparison would put 80000000 before 7FFFFFFF; the text order does neither.
  const char16_t* const IDs[] = {
      u"{7D000000-0000-0000-0000-000000000000}", u"{7D000000-0000-0000-0000-0000000000FF}",
      u"{7D000000-0000-0000-0000-0A0000000000}", u"{7D000000-0000-0000-00FF-000000000000}",
      u"{7D000000-0000-0000-0100-000000000000}", u"{7D000000-0000-00FF-0000-000000000000}",
      u"{7D000000-0000-0A00-0000-000000000000}", u"{7D000000-00FF-0000-0000-000000000000}",
      u"{7D000000-F000-0000-0000-000000000000}", u"{7D0000FF-0000-0000-0000-000000000000}",
      u"{7E000000-0000-0000-0000-000000000000}", u"{7E000000-0000-0000-0000-000000000001}",
      u"{0000000A-0000-0000-0000-000000000000}", u"{00000009-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
      u"{80000000-0000-0000-0000-000000000000}", u"{7FFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
      u"{00000001-A000-0000-0000-000000000000}", u"{00000001-9FFF-FFFF-FFFF-FFFFFFFFFFFF}",
      u"{00000001-0000-0B00-0000-000000000000}", u"{00000001-0000-00FF-FFFF-FFFFFFFFFFFF}",
      u"{00000001-0000-0000-1000-000000000000}", u"{00000001-0000-0000-0FFF-FFFFFFFFFFFF}",
      u"{00000001-0000-0000-0000-00000000000A}", u"{00000001-0000-0000-0000-000000000009}",
      u"{00000001-0000-0000-0000-A00000000000}", u"{00000001-0000-0000-0000-9FFFFFFFFFFF}"};
  std::vector<TVELAenderung*> Changes;
  for (const char16_t* const Text : IDs) {
    // Same times and no feature for any of them, so nothing but the ID is left to decide.
    TVELAenderung* const Change = Add<TVELRaumaenderung>(StringToGUID(Text));
    Change->SetStart(Monday8);
    Change->SetEnde(Monday845);
    Changes.push_back(Change);
  }
  for (TVELAenderung* const A : Changes) {
    for (TVELAenderung* const B : Changes) {
      // The expectation comes from the texts themselves. compare() may return any negative or
      // positive number, so it is reduced to -1, 0 or 1 before it is held against the result.
      const int Texts = GUIDToText(A->ID()).compare(GUIDToText(B->ID()));
      EXPECT_EQ(CompareAenderungen(*A, *B), Texts < 0 ? -1 : (Texts > 0 ? 1 : 0))
          << ToUtf8(GUIDToText(A->ID())) << " vs " << ToUtf8(GUIDToText(B->ID()));
    }
  }
}

// --- An appointment goes ----------------------------------------------------------------------

TEST_F(VELAenderungTest, ClearingAnAppointmentTakesItOutOfEveryChange) {
  auto* Lesson = Add<TVELTermin>(LessonID);
  auto* Kept = Add<TVELTermin>(Id(0x41));
  auto* Change = Add<TVELAenderung>(ChangeID);
  auto* Substitution = Add<TVELVertretung>(Id(0x42));
  auto* Other = Add<TVELVertretung>(Id(0x43));
  // The appointment is used in three roles: as the changed one, as the new one and as the swapped
  // one. The substitution also has another appointment in the first role, which must survive.
  Change->SetATermin(Lesson);
  Substitution->SetATermin(Kept);
  Substitution->SetNeuerTermin(Lesson);
  Substitution->SetTauschTermin(Lesson);
  Other->SetATermin(Kept);
  auto List = TVELAenderungsliste::Create(Storage.get(), false);
  for (TVELAenderung* Item :
       {Change, static_cast<TVELAenderung*>(Substitution), static_cast<TVELAenderung*>(Other)}) {
    List->Add(Item);
  }
  // Remembered so that the growth of the version shows the references were cleared by recorded
  // edits.
  const std::int64_t Before = Storage->FileVersion();
  ClearAenderungTermin(*List, Lesson);
  EXPECT_EQ(Change->ATermin(), nullptr);
  EXPECT_EQ(Substitution->ATermin(), Kept);
  EXPECT_EQ(Substitution->NeuerTermin(), nullptr);
  EXPECT_EQ(Substitution->TauschTermin(), nullptr);
  EXPECT_EQ(Other->ATermin(), Kept);
  EXPECT_GT(Storage->FileVersion(), Before); // journaled edits
  // The first change no longer has an appointment, so a null argument has something to match; the
  // call must still be harmless and leave the others as they are.
  ClearAenderungTermin(*List, nullptr);
  EXPECT_EQ(Other->ATermin(), Kept);
}

} // namespace
} // namespace velora::modeltest
