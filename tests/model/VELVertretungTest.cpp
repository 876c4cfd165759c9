/*
 * Pins the stored XML and binary forms of three kinds of change, the reading of older releases,
 * and the accessors, texts and Assign of these objects. The tests fill the fixture's storage
 * through Add, then save it, load it or read a fragment into one object with the support helpers.
 * The golden binaries are put together from the small hex helpers, and stamps are removed with
 * ClearAllStamps before a comparison. Older forms are chosen by the Release of the storage, which
 * has to be set before a read.
 */
#include "MasterDataTestSupport.h"

#include "foundation/TesselSysDates.h"
#include "model/VELAufsicht.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"
#include "model/VELTermin.h"
#include "model/VELVertretung.h"

#include <cstring>

namespace velora::modeltest {
namespace {

// Ors N into the first field of a fixed GUID, so Id(0x11) begins with 7E000011, the form the
// golden texts spell out. N has to stay below 0x01000000: higher bits would merge with the 7E and
// could make two IDs equal.
TGUID Id(std::uint32_t N) {
  TGUID Result = StringToGUID(u"{7E000000-0000-0000-0000-000000000000}");
  Result.D1 |= N;
  return Result;
}

const TGUID TeacherID = Id(1);
const TGUID RoomID = Id(2);
const TGUID ClassID = Id(3);
const TGUID LessonID = Id(4);
const TGUID NewLessonID = Id(5);
const TGUID MovedLessonID = Id(6);
const TGUID QualityID = Id(7);
const TGUID TypeID = Id(8);
const TGUID SupervisionID = Id(9);
const TGUID ChangeID = Id(0x11);

// Copies the eight bytes as they lie in memory, so the text follows the byte order of the machine.
// The trailing space keeps the next piece of hex apart.
std::string DoubleHex(double AValue) {
  std::uint8_t Bytes[8];
  std::memcpy(Bytes, &AValue, 8);
  return ToHex(Bytes, 8) + " ";
}

// The 19 rows of a change without values, Neu, Original and Fehlend given.
std::string EmptyChangeHex(const TVELAenderung& AChange) {
  // Head with the list's ID and count, then one reference per item. The ID is taken from the
  // object under test, not from a constant.
  auto List = [](const TTesselDataList& AList) {
    std::string Result = ListHead(AList.ID(), static_cast<std::uint32_t>(AList.Count()));
    for (TTesselDataObject* Item : AList) {
      Result += RefHex(Item->PublicClassName(), Item->ID());
    }
    return Result;
  };
  // The pieces follow the order in which the fields are written. Unset values still take their
  // place as zero bytes, nil references or empty strings; the caller appends the fields of the
  // special kind.
  return std::string(ModelObjectHead) + NilRefHex() + StringHex(u"") + StringHex(u"") +
         StringHex(u"") + DoubleHex(0) + DoubleHex(0) + "00 00 " + NilRefHex() + "00 00 00 00 " +
         NilRefHex() + NilRefHex() + List(AChange.Neu()) + NilRefHex() + List(AChange.Original()) +
         NilRefHex() + List(AChange.Fehlend()) + NilRefHex() + DoubleHex(0);
}

// 4 March 2024 is a Monday. The two times lie 45 minutes apart, the lesson length that
// TheNewSpanOfAMovedLesson carries over to a new date.
const TVELDateTime Monday8 = EncodeDateTime(2024, 3, 4, 8, 0, 0, 0);
const TVELDateTime Monday845 = EncodeDateTime(2024, 3, 4, 8, 45, 0, 0);

// The stamps of the storage, its objects and the lists of its changes.
void ClearAllStamps(TTestModelStorage& AStorage) {
  AStorage.ClearStamps();
  for (TTesselDataObject* Item : *AStorage.Items) {
    // The cast also matches the substitution, the supervision substitution and the room change,
    // which derive from TVELAenderung. Other objects are passed over.
    if (auto* Change = dynamic_cast<TVELAenderung*>(Item)) {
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
  // AnID is the start of the GUID without its brace, such as 7E000011. The first match counts, and
  // a reference carries the same ID attribute, so the item has to stand before any reference to
  // it.
  const std::size_t At = AText.find("ID=\"{" + AnID);
  if (At == std::string::npos) {
    return std::string();
  }
  // Goes back from the ID to the opening tag, then forward to the next closing tag, whose length
  // is the 7. An item with nested items would be cut at the first inner end.
  const std::size_t From = AText.rfind("<Item", At);
  return AText.substr(From, AText.find("</Item>", At) + 7 - From);
}

class VELVertretungTest : public ModelTest {
protected:
  // GoogleTest builds a new fixture for each test, so no object or Release set in one test reaches
  // the next.
  VELVertretungTest() { Storage = TTestModelStorage::Create(); }

  // Creates a T under a fixed ID and hands it to the list that fits its type. The smart pointer
  // gives up ownership with release, so the raw pointer returned must not be deleted and is good
  // only while the storage keeps the object.
  template <class T> T* Add(const TGUID& AnID, UStringView ACode = u"") {
    TTesselDataPtr<T> Object = T::Create(Storage.get(), AnID);
    // A type without SetKuerzel drops ACode without notice, which lets types with and without a
    // code share this helper.
    if constexpr (requires { Object->SetKuerzel(ACode); }) {
      Object->SetKuerzel(ACode);
    }
    T* Result = Object.get();
    // Types derived from TVELStammobjekt go to Masters, the rest to Items. The loop in
    // ClearAllStamps walks Items and not Masters.
    if constexpr (std::is_base_of_v<TVELStammobjekt, T>) {
      Storage->Masters->Add(Object.release());
    } else {
      Storage->Items->Add(Object.release());
    }
    return Result;
  }

  // A substitution with every value of its own off its default.
  TVELVertretung* AddFullSubstitution() {
    // The objects it refers to are created on the way under fixed IDs that the golden texts name.
    // A second call in the same test would add the same IDs again.
    auto* Substitution = Add<TVELVertretung>(ChangeID);
    Substitution->SetFuellen(true);
    // The stored forms hold the enums as ordinals: vaPruefung is 10 (0A), vmKlasseFehlt 11 (0B),
    // vaVertretungsstunde 2 and vlmMehrfach 4.
    Substitution->SetFehlstellengrund(TVELFehlstellengrund::vaPruefung);
    Substitution->SetVertretungsmerkmal(TVELVertretungsmerkmal::vmKlasseFehlt);
    Substitution->SetVerrechnungsart(TVELVerrechnungsart::vaVertretungsstunde);
    Substitution->SetKonflikt(true);
    Substitution->SetNeuerTermin(Add<TVELTermin>(NewLessonID));
    Substitution->SetNeuesTerminDatum(Monday845);
    Substitution->SetTauschTermin(Add<TVELTermin>(MovedLessonID));
    Substitution->SetTauschTerminLehrer(true);
    Substitution->SetTauschTerminRaum(true);
    Substitution->SetVertretungslehrermerkmal(TVELVertretungslehrermerkmal::vlmMehrfach);
    Substitution->SetVertretungsqualitaet(Add<TVELVertretungsqualitaet>(QualityID, u"Q"));
    Substitution->SetVertretungslehrerart(Add<TVELVertretungslehrerart>(TypeID, u"T"));
    // Has to come after the setters and the Add calls above, so that nothing done while filling
    // leaves a stamp behind.
    ClearAllStamps(*Storage);
    return Substitution;
  }

  TTesselDataPtr<TTestModelStorage> Storage;
};

// --- Stored forms ---------------------------------------------------------------------------

TEST_F(VELVertretungTest, GoldenXMLOfTheThreeKinds) {
  AddFullSubstitution();
  auto* Supervision = Add<TVELAufsichtsVertretung>(Id(0x12));
  // Konflikt is set here but not on the room change. The two expected texts thus also show that a
  // flag at its default gets no element, while the empty CID is written all the same.
  Supervision->SetKonflikt(true);
  Supervision->SetKeineVertretung(true);
  auto* RoomChange = Add<TVELRaumaenderung>(Id(0x13));
  // Entfaellt of a room change is stored under the same element name as KeineVertretung of a
  // supervision substitution.
  RoomChange->SetEntfaellt(true);
  // AddFullSubstitution cleared the stamps before these two objects existed, so a second pass is
  // needed.
  ClearAllStamps(*Storage);
  const std::string XML = SavedXML(*Storage);
  EXPECT_EQ(ItemXML(XML, "7E000011"),
            R"(<Item Class="Stand-in" ID="{7E000011-0000-0000-0000-000000000000}">
        <CID />
        <Fill>1</Fill>
        <GapReason>10</GapReason>
        <StandInFeature>11</StandInFeature>
        <SettlementType>2</SettlementType>
        <Conflict>1</Conflict>
        <NewTime Class="Time" ID="{7E000005-0000-0000-0000-000000000000}" />
        <NewTimeDate>2024-03-04T08:45:00.000Z</NewTimeDate>
        <MovedTime Class="Time" ID="{7E000006-0000-0000-0000-000000000000}" />
        <ChangeTeacher>1</ChangeTeacher>
        <ChangeRoom>1</ChangeRoom>
        <StandInTeacherFeature>4</StandInTeacherFeature>
        <StandInQuality Class="StandInQuality" ID="{7E000007-0000-0000-0000-000000000000}" />
        <StandInTeacherType Class="StandInTeacherType" ID="{7E000008-0000-0000-0000-000000000000}" />
      </Item>)");
  EXPECT_EQ(ItemXML(XML, "7E000012"),
            R"(<Item Class="SupervisionStandIn" ID="{7E000012-0000-0000-0000-000000000000}">
        <CID />
        <Conflict>1</Conflict>
        <NoStand-In>1</NoStand-In>
      </Item>)");
  EXPECT_EQ(ItemXML(XML, "7E000013"),
            R"(<Item Class="RoomChange" ID="{7E000013-0000-0000-0000-000000000000}">
        <CID />
        <NoStand-In>1</NoStand-In>
      </Item>)");
}

TEST_F(VELVertretungTest, GoldenBinaryOfTheThreeKinds) {
  TVELVertretung* Substitution = AddFullSubstitution();
  // After the inherited fields come Fuellen 01, gap reason 0A, feature 0B, settlement 02, Konflikt
  // 01, the new lesson and its date, the moved lesson, the two exchange flags, teacher feature 04,
  // quality and type. Both sides pass through ToHex, so a failure prints readable hex.
  EXPECT_EQ(
      ToHex(WrittenBinary(*Substitution, Storage.get())),
      ToHex(hex(EmptyChangeHex(*Substitution) + "01 0A 0B 02 01 " + RefHex(u"Time", NewLessonID) +
                DoubleHex(Monday845) + RefHex(u"Time", MovedLessonID) + "01 01 04 " +
                RefHex(u"StandInQuality", QualityID) + RefHex(u"StandInTeacherType", TypeID))));
  auto* Supervision = Add<TVELAufsichtsVertretung>(Id(0x12));
  Supervision->SetKeineVertretung(true);
  auto* RoomChange = Add<TVELRaumaenderung>(Id(0x13));
  RoomChange->SetKonflikt(true);
  ClearAllStamps(*Storage);
  // The binary form writes both flags whatever their value: Konflikt 00, then KeineVertretung 01.
  // As one flag is set and the other is not, a swapped order would show.
  EXPECT_EQ(ToHex(WrittenBinary(*Supervision, Storage.get())),
            ToHex(hex(EmptyChangeHex(*Supervision) + "00 01")));
  EXPECT_EQ(ToHex(WrittenBinary(*RoomChange, Storage.get())),
            ToHex(hex(EmptyChangeHex(*RoomChange) + "01 00")));
}

TEST_F(VELVertretungTest, BothFormsRoundTrip) {
  AddFullSubstitution();
  // This text is the yardstick for both passes, so the copy loaded from the binary form is
  // compared as XML too.
  const std::string XML = SavedXML(*Storage);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Storage);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = TTestModelStorage::Create();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    const auto* Read = dynamic_cast<const TVELVertretung*>(Copy->Items->Find(ChangeID));
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->Fehlstellengrund(), TVELFehlstellengrund::vaPruefung);
    EXPECT_EQ(Read->Vertretungsmerkmal(), TVELVertretungsmerkmal::vmKlasseFehlt);
    // References have to lead to the objects of the copy, looked up there by ID, not to those of
    // the storage that was saved.
    EXPECT_EQ(Read->NeuerTermin(), Copy->Items->Find(NewLessonID));
    EXPECT_EQ(Read->TauschTermin(), Copy->Items->Find(MovedLessonID));
    EXPECT_EQ(Read->Vertretungsqualitaet(), Copy->Items->Find(QualityID));
    ClearAllStamps(*Copy);
    // Comparing the whole storage covers the fields that are not checked one by one above.
    EXPECT_EQ(SavedXML(*Copy), XML);
  }
}

// --- Older forms ----------------------------------------------------------------------------

TEST_F(VELVertretungTest, OlderFormsDeriveTheExchangeFlagsAndFeatures) {
  struct TCase {
    const char16_t* Release;
    const char* Body;
    TVELVertretungsmerkmal Merkmal;
    TVELVertretungslehrermerkmal LehrerMerkmal;
    bool Lehrer, Raum;
  };
  using M = TVELVertretungsmerkmal;
  using L = TVELVertretungslehrermerkmal;
  // Under 6.0.119 feature 3 sets the teacher flag, 4 the room flag and 2 both, and ChangeRoom
  // alone yields vmLehrerRaumTausch. Under 6.0.120 nothing is derived: feature 3 leaves both flags
  // false. With an empty release teacher feature 7 becomes vlmZusaetzlich and brings vmAenderung
  // with it.
  const TCase Cases[] = {
      {u"6.0.119", "<StandInFeature>3</StandInFeature>", M::vmLehrerTausch, L::vlmKein, true,
       false},
      {u"6.0.119", "<StandInFeature>4</StandInFeature>", M::vmRaumTausch, L::vlmKein, false, true},
      {u"6.0.119", "<StandInFeature>2</StandInFeature>", M::vmLehrerRaumTausch, L::vlmKein, true,
       true},
      {u"6.0.119", "<ChangeRoom>1</ChangeRoom>", M::vmLehrerRaumTausch, L::vlmKein, false, true},
      {u"6.0.120", "<StandInFeature>3</StandInFeature>", M::vmLehrerTausch, L::vlmKein, false,
       false},
      {u"6.0.120", "<ChangeRoom>1</ChangeRoom>", M::vmKein, L::vlmKein, false, true},
      {u"", "<StandInTeacherFeature>7</StandInTeacherFeature>", M::vmAenderung, L::vlmZusaetzlich,
       false, false},
      {u"", "<StandInTeacherFeature>4</StandInTeacherFeature>", M::vmKein, L::vlmMehrfach, false,
       false},
      {u"6.0.173", "<StandInTeacherFeature>7</StandInTeacherFeature>", M::vmKein, static_cast<L>(7),
       false, false}, // the raw ordinal stays
  };
  // One object is read for all cases, so an element missing from the body has to reset its field:
  // the fourth case leaves the room flag true, the fifth expects it false.
  auto* Substitution = Add<TVELVertretung>(ChangeID);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << ToUtf8(Case.Release) << " " << Case.Body);
    Storage->Release = Case.Release;
    ReadPropertiesFromXML(*Substitution, Storage.get(), std::string("  ") + Case.Body + "\n");
    EXPECT_EQ(Substitution->Vertretungsmerkmal(), Case.Merkmal);
    EXPECT_EQ(Substitution->Vertretungslehrermerkmal(), Case.LehrerMerkmal);
    EXPECT_EQ(Substitution->TauschTerminLehrer(), Case.Lehrer);
    EXPECT_EQ(Substitution->TauschTerminRaum(), Case.Raum);
  }
}

TEST_F(VELVertretungTest, OldXMLFormsNameTheSubstituteAndTheRoomInElementsOfTheirOwn) {
  // These objects are added before the reads under the IDs that the body names, so its references
  // can be resolved to them.
  auto* Teacher = Add<TVELLehrer>(TeacherID, u"MEI");
  auto* Room = Add<TVELRaum>(RoomID, u"R1");
  auto* Klasse = Add<TVELKlasse>(ClassID, u"5a");
  auto* Supervision = Add<TVELAufsicht>(SupervisionID);
  const std::string Body =
      R"(  <Teacher Class="Teacher" ID="{7E000001-0000-0000-0000-000000000000}" />
  <Room Class="Room" ID="{7E000002-0000-0000-0000-000000000000}" />
  <GapObjects><Items><Item Class="Class" ID="{7E000003-0000-0000-0000-000000000000}" /></Items></GapObjects>
  <Supervision Class="Supervision" ID="{7E000009-0000-0000-0000-000000000000}" />
)";
  auto* Substitution = Add<TVELVertretung>(ChangeID);
  auto* SupervisionChange = Add<TVELAufsichtsVertretung>(Id(0x12));
  auto* RoomChange = Add<TVELRaumaenderung>(Id(0x13));

  Storage->Release = u"6.0.113";
  ReadPropertiesFromXML(*Substitution, Storage.get(), Body);
  ASSERT_EQ(Substitution->Neu().Count(), 2);
  EXPECT_EQ(Substitution->Neu().GetItem(0), Teacher);
  EXPECT_EQ(Substitution->Neu().GetItem(1), Room);
  EXPECT_EQ(Substitution->Vertreter(), Teacher);
  ASSERT_EQ(Substitution->Fehlend().Count(), 1);
  EXPECT_EQ(Substitution->Fehlend().GetItem(0), Klasse);
  // Fehlend holds just a class here, and Fehlender looks for a teacher, so it is null although the
  // list is not empty.
  EXPECT_EQ(Substitution->Fehlender(), nullptr);
  ReadPropertiesFromXML(*SupervisionChange, Storage.get(), Body);
  EXPECT_EQ(SupervisionChange->Lehrer(), Teacher);
  EXPECT_EQ(SupervisionChange->Aufsicht(), Supervision);
  ReadPropertiesFromXML(*RoomChange, Storage.get(), Body);
  EXPECT_EQ(RoomChange->Raum(), Room);

  // From 6.0.114 the elements are not read.
  Storage->Release = u"6.0.114";
  for (TVELAenderung* Change :
       {static_cast<TVELAenderung*>(Substitution), static_cast<TVELAenderung*>(SupervisionChange),
        static_cast<TVELAenderung*>(RoomChange)}) {
    // The objects still hold what the first pass filled in. Empty lists therefore show that a read
    // clears the old contents and does not merely skip the elements.
    ReadPropertiesFromXML(*Change, Storage.get(), Body);
    EXPECT_TRUE(Change->Neu().IsEmpty());
    EXPECT_TRUE(Change->Fehlend().IsEmpty());
    EXPECT_EQ(Change->ATermin(), nullptr);
  }
}

// --- Accessors ------------------------------------------------------------------------------

TEST_F(VELVertretungTest, TheNewSpanOfAMovedLesson) {
  auto* Lesson = Add<TVELTermin>(LessonID);
  auto* Supervision = Add<TVELAufsicht>(SupervisionID);
  auto* Substitution = Add<TVELVertretung>(ChangeID);
  // Start and Ende supply the length of 45 minutes that is added to the new date, so 14:00 ends at
  // 14:45.
  Substitution->SetStart(Monday8);
  Substitution->SetEnde(Monday845);
  const TVELDateTime Day = EncodeDate(2024, 3, 7);
  struct TCase {
    TVELAbstrakterTermin* Termin;
    TVELDateTime NeuesDatum;
    TVELDateTime Start, Ende, EndeImTag;
  };
  const TVELDateTime At14 = Day + EncodeTime(14, 0, 0, 0);
  const TVELDateTime At2330 = Day + EncodeTime(23, 30, 0, 0);
  // From 23:30 the 45 minutes lead to 00:15. NeuEnde puts that on the day of the start and so lies
  // before NeuStart; NeuEndeImTag stops at Day + 1 and keeps the order. A zero date, a supervision
  // or no Termin gives 0 for all three.
  const TCase Cases[] = {
      {Lesson, At14, At14, Day + EncodeTime(14, 45, 0, 0), Day + EncodeTime(14, 45, 0, 0)},
      // Past midnight: shown wrapped on the same day, counted to the day's end.
      {Lesson, At2330, At2330, Day + EncodeTime(0, 15, 0, 0), Day + 1},
      {Lesson, 0, 0, 0, 0},
      {Supervision, At14, 0, 0, 0},
      {nullptr, At14, 0, 0, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.NeuesDatum);
    Substitution->SetATermin(Case.Termin);
    Substitution->SetNeuesTerminDatum(Case.NeuesDatum);
    EXPECT_EQ(Substitution->NeuStart(), Case.Start);
    // 1e-9 of a day is less than a tenth of a millisecond, slack for the rounding of summed day
    // fractions.
    EXPECT_NEAR(Substitution->NeuEnde(), Case.Ende, 1e-9);
    EXPECT_NEAR(Substitution->NeuEndeImTag(), Case.EndeImTag, 1e-9);
  }
}

TEST_F(VELVertretungTest, TextsOfTheGapReasonAndTheFeature) {
  auto* Substitution = Add<TVELVertretung>(ChangeID);
  using M = TVELVertretungsmerkmal;
  // GetVertretungsmerkmal returns the display text, Vertretungsmerkmal without Get the enum. Named
  // values may lack a text, as vmLehrerTausch does, and the cast 200 gives an empty string too.
  const std::pair<M, const char16_t*> Features[] = {
      {M::vmKein, u""},
      {M::vmAenderung, u"\u00C4nderung"},
      {M::vmLehrerTausch, u""},
      {M::vmVorgezogen, u"Verschoben von"},
      {M::vmZusaetzlich, u"Zus\u00E4tzlich"},
      {M::vmFaelltAus, u"F\u00E4llt aus"},
      {M::vmKlasseFrei, u"Klasse frei"},
      {M::vmEntfaellt, u""},
      {M::vmWeggezogen, u"Verschoben auf"},
      {M::vmKlasseFehlt, u"Klasse fehlt"},
      {static_cast<M>(200), u""},
  };
  for (const auto& [Value, Text] : Features) {
    Substitution->SetVertretungsmerkmal(Value);
    EXPECT_EQ(Substitution->GetVertretungsmerkmal(), Text);
  }
  using G = TVELFehlstellengrund;
  const std::pair<G, const char16_t*> Reasons[] = {
      {G::vaKein, u""},
      {G::vaLehrerFehlzeit, u"Lehrer-Fehlzeit"},
      {G::vaKlassenFehlzeit, u"Klassen-Fehlzeit"},
      {G::vaRaumFehlzeit, u"Raumfehlzeit"},
      {G::vaWeggezogen, u""},
      {G::vaVerschoben, u"Verschiebung"},
      {G::vaFreigestellt, u"Freigestellt"},
      {G::vaFehlstelle, u"Fehlstelle"},
      {G::vaPruefung, u""},
      {static_cast<G>(99), u""},
  };
  for (const auto& [Value, Text] : Reasons) {
    Substitution->SetFehlstellengrund(Value);
    EXPECT_EQ(Substitution->GetFehlstellengrund(), Text);
  }
}

TEST_F(VELVertretungTest, TheSubstituteAndTheNewRoomStandFirstInNeu) {
  auto* Teacher = Add<TVELLehrer>(TeacherID, u"MEI");
  auto* Room = Add<TVELRaum>(RoomID, u"R1");
  auto* Substitution = Add<TVELVertretung>(ChangeID);
  auto* Supervision = Add<TVELAufsichtsVertretung>(Id(0x12));
  auto* RoomChange = Add<TVELRaumaenderung>(Id(0x13));
  for (TVELAenderung* Change :
       {static_cast<TVELAenderung*>(Substitution), static_cast<TVELAenderung*>(Supervision),
        static_cast<TVELAenderung*>(RoomChange)}) {
    // The room goes in before the teacher, and this order decides the result for the supervision
    // substitution and the room change.
    Change->Neu().Add(Room);
    Change->Neu().Add(Teacher);
    Change->Fehlend().Add(Teacher);
  }
  // A substitution finds the first teacher anywhere; the other two look at the first object.
  EXPECT_EQ(Substitution->Vertreter(), Teacher);
  EXPECT_EQ(Substitution->Fehlender(), Teacher);
  EXPECT_EQ(Supervision->Lehrer(), nullptr);
  EXPECT_EQ(RoomChange->Raum(), Room);
  Supervision->Neu().Move(1, 0);
  EXPECT_EQ(Supervision->Lehrer(), Teacher);
}

TEST_F(VELVertretungTest, ASubstitutionAssignedFromAPlainChangeKeepsItsOwnFields) {
  TVELVertretung* Substitution = AddFullSubstitution();
  auto* Plain = Add<TVELAenderung>(Id(0x20));
  Plain->SetBemerkung(u"Note");
  Plain->SetStart(Monday8);
  // Assign from the base kind takes over the note and the start, and leaves alone the fields that
  // a plain change does not have.
  Substitution->Assign(Plain);
  EXPECT_EQ(Substitution->Bemerkung(), u"Note");
  EXPECT_EQ(Substitution->Start(), Monday8);
  EXPECT_EQ(Substitution->Vertretungsmerkmal(), TVELVertretungsmerkmal::vmKlasseFehlt);
  EXPECT_TRUE(Substitution->Fuellen());
  // From another substitution everything.
  auto* Copy = Add<TVELVertretung>(Id(0x21));
  Copy->Assign(Substitution);
  EXPECT_EQ(Copy->Vertretungsmerkmal(), TVELVertretungsmerkmal::vmKlasseFehlt);
  // The copy points to the same lesson and teacher type as the source; the referenced objects are
  // not duplicated.
  EXPECT_EQ(Copy->NeuerTermin(), Substitution->NeuerTermin());
  EXPECT_EQ(Copy->Vertretungslehrerart(), Substitution->Vertretungslehrerart());
  EXPECT_EQ(Copy->Bemerkung(), u"Note");
  // The supervision substitution leaves KeineVertretung; the room change copies both flags.
  auto* Supervision = Add<TVELAufsichtsVertretung>(Id(0x22));
  // Both flags are true on the source, so a false KeineVertretung on the copy shows that it kept
  // its default.
  Supervision->SetKonflikt(true);
  Supervision->SetKeineVertretung(true);
  auto* SupervisionCopy = Add<TVELAufsichtsVertretung>(Id(0x23));
  SupervisionCopy->Assign(Supervision);
  EXPECT_TRUE(SupervisionCopy->Konflikt());
  EXPECT_FALSE(SupervisionCopy->KeineVertretung());
  auto* RoomChange = Add<TVELRaumaenderung>(Id(0x24));
  RoomChange->SetEntfaellt(true);
  auto* RoomCopy = Add<TVELRaumaenderung>(Id(0x25));
  RoomCopy->Assign(RoomChange);
  EXPECT_TRUE(RoomCopy->Entfaellt());
}

} // namespace
} // namespace velora::modeltest
