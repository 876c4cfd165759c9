/*
 * Checks how time preferences and blocked times are stored, read back, copied and cut loose from
 * the objects they name. Each test gets its own storage from the fixture, and Add puts a
 * preference of the wanted kind with a fixed ID into it, so that stored text can be compared
 * literally. Tests that need no place in the storage create their objects directly on it and,
 * where list behaviour matters, hand them to an owning list.
 */
#include "AppointmentTestSupport.h"

namespace velora::modeltest {
namespace {

const TGUID PreferenceID = StringToGUID(u"{7C200000-0000-0000-0000-000000000001}");

class VELZeitpraeferenzTest : public ModelTest {
protected:
  VELZeitpraeferenzTest() { Storage = TTestModelStorage::Create(); }

  template <class T> T* Add() {
    auto Preference = T::Create(Storage.get(), PreferenceID);
    // The raw pointer is taken before release() empties the smart pointer; from then on the object
    // lives as long as the list keeps it.
    T* Result = Preference.get();
    Storage->Items->Add(Preference.release());
    Storage->ClearStamps();
    return Result;
  }

  TTesselDataPtr<TTestModelStorage> Storage;
};

TEST_F(VELZeitpraeferenzTest, ANewPreferenceWritesItsTypeButNoReoccur) {
  Add<TVELZeitpraeferenz>();
  EXPECT_EQ(SavedXML(*Storage), Document(R"(  <Items>
    <Items>
      <Item Class="TimePreference" ID="{7C200000-0000-0000-0000-000000000001}">
        <CID />
        <Type>1</Type>
      </Item>
    </Items>
  </Items>
)"));
}

TEST_F(VELZeitpraeferenzTest, GoldenBinaryOfAOneOffBlockedTime) {
  TVELSperrung* Blocked = Add<TVELSperrung>();
  Blocked->SetReoccur(false);
  Blocked->SetWochenstart(TVELDay::velMonday);
  Blocked->SetTyp(-2);
  // Add cleared the stamps before the setters ran, so they are cleared once more for the literal
  // byte comparison.
  Storage->ClearStamps();
  const std::string Zero8 = "00 00 00 00 00 00 00 00 ";
  // The type -2 is written as its 32-bit two's complement, FFFFFFFE, and the two references left
  // unset appear in their nil form.
  EXPECT_EQ(ToHex(WrittenBinary(*Blocked, Storage.get())),
            ToHex(hex(std::string(ModelObjectHead) + StringHex(u"") + Zero8 + Zero8 + Zero8 +
                      Zero8 + "01 00 " + "00 00 00 00 " + LongHex(0) + LongHex(0xFFFFFFFE) +
                      NilRefHex() + NilRefHex() + "00 00 00")));
  EXPECT_NE(SavedXML(*Storage).find("<Reoccur>0</Reoccur>"), std::string::npos);
  EXPECT_EQ(Blocked->GetDisplayName(), u"Sperrung: _2");
}

TEST_F(VELZeitpraeferenzTest, ReadingDefaultsAndTheRequiredType) {
  auto Preference = TVELZeitpraeferenz::Create(Storage.get());
  // Type has no default, so reading fails without it, while a missing Reoccur reads as true.
  EXPECT_THROW(ReadPropertiesFromXML(*Preference, Storage.get(), "<CID />"), ETesselException);
  ReadPropertiesFromXML(*Preference, Storage.get(), "<CID /><Type>3</Type>");
  EXPECT_EQ(Preference->Typ(), 3);
  EXPECT_TRUE(Preference->Reoccur());
  EXPECT_EQ(Preference->GetDisplayName(), u"Zeitpr\u00E4ferenz: x3");
  // An ordinal that is no weekday survives reading: 200 is kept as stored, and only the typed
  // getter turns it into velNoDay.
  ReadPropertiesFromXML(*Preference, Storage.get(),
                        "<CID /><Type>1</Type><WeekStart>200</WeekStart>");
  EXPECT_EQ(Preference->WochenstartOrdinal(), 200);
  EXPECT_EQ(Preference->Wochenstart(), TVELDay::velNoDay);
}

TEST_F(VELZeitpraeferenzTest, AssignCopiesEveryValueOfAnyPreferenceKind) {
  TVELZeitpraeferenz* Source = Add<TVELZeitpraeferenz>();
  Source->SetName(u"n");
  Source->SetTagesStart(EncodeTime(8, 0, 0, 0));
  Source->SetWochenende(TVELDay::velFriday);
  Source->SetWert(0.5f);
  Source->SetSchiene(2);
  Source->SetGanztaegig(true);
  Source->SetSystemCreated(true);
  Source->SetReoccur(false);
  auto Copy = TVELSperrung::Create(Storage.get());
  Copy->Assign(Source);
  EXPECT_EQ(Copy->Name(), u"n");
  EXPECT_EQ(Copy->TagesStart(), EncodeTime(8, 0, 0, 0));
  EXPECT_EQ(Copy->Wochenende(), TVELDay::velFriday);
  EXPECT_EQ(Copy->Wert(), 0.5f);
  EXPECT_EQ(Copy->Schiene(), 2);
  EXPECT_TRUE(Copy->Ganztaegig());
  EXPECT_TRUE(Copy->SystemCreated());
  EXPECT_FALSE(Copy->Reoccur());
}

TEST_F(VELZeitpraeferenzTest, TheListsAcceptBothKindsAndCheckTheTypedAccess) {
  auto List = TVELZeitPraeferenzenliste::Create(Storage.get(), true);
  List->Add(TVELSperrung::Create(Storage.get()).release());
  EXPECT_NE(List->GetPraeferenz(0), nullptr);
  // Adding a blocked time succeeds; the class is checked only when the item is fetched through the
  // narrower getter.
  EXPECT_THROW(List->GetZeitpraeferenz(0), EInvalidCast);
  EXPECT_EQ(List->ListDisplayName(), u"Zeitpr\u00E4ferenzenliste");
}

TEST_F(VELZeitpraeferenzTest, ReleasingAKeyOrTeamClearsThePreferencesNamingIt) {
  auto Team = TVELTeam::Create(Storage.get());
  auto Key = TVELZeitpraeferenzkategorie::Create(Storage.get());
  auto List = TVELZeitPraeferenzenliste::Create(Storage.get(), true);
  auto First = TVELZeitpraeferenz::Create(Storage.get());
  First->SetTeam(Team.get());
  First->SetKategorie(Key.get());
  auto Second = TVELSperrung::Create(Storage.get());
  Second->SetTeam(Team.get());
  TVELAbstraktePraeferenz* A = First.get();
  TVELAbstraktePraeferenz* B = Second.get();
  List->Add(First.release());
  List->Add(Second.release());
  // Releasing the team must leave the category of the first preference alone, which is why both
  // are set on it and released one after the other.
  ReleasePraeferenzReferences(*List, Team.get());
  EXPECT_EQ(A->Team(), nullptr);
  EXPECT_EQ(B->Team(), nullptr);
  EXPECT_EQ(A->Kategorie(), Key.get());
  ReleasePraeferenzReferences(*List, Key.get());
  EXPECT_EQ(A->Kategorie(), nullptr);
}

} // namespace
} // namespace velora::modeltest
