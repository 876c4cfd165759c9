/*
 * Checks the user list and the login data by building objects, saving them as XML or binary,
 * loading the result into other objects and comparing single fields or the exact text. The user
 * tests begin with a new list, which already holds an administrator, and either change that user
 * or replace it with a fully filled one. Two password forms matter: a complemented one that needs
 * no key, and a protected one that loads only under the key it was saved with. The login tests
 * take their file path from a test installation and keep apart the values of a new object and the
 * defaults assumed for elements a file lacks.
 */
#include "server/VELBenutzerdaten.h"
#include "server/VELLoginData.h"
#include "server/VELPasswordProtection.h"
#include "server/VELServerConfiguration.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselStreams.h"

#include "ServerTestSupport.h"
#include "model/ModelTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace velora {
namespace {

using modeltest::Document;
using modeltest::LoadBinary;
using modeltest::LoadXML;
using modeltest::SavedBinary;
using modeltest::SavedXML;
using ::testing::HasSubstr;
using ::testing::Not;
using R = TVELBenutzerrolle;

// Fixed IDs let the expected XML below be written out literally. UserID also serves as the plan
// file ID in the login data tests.
const TGUID UserID = StringToGUID(u"{B0000000-0000-0000-0000-000000000001}");
const TGUID TeacherID = StringToGUID(u"{B0000000-0000-0000-0000-0000000000AA}");
const TGUID ClientID = StringToGUID(u"{B0000000-0000-0000-0000-0000000000BB}");

// The expected texts contain no stamps, so a test that compares whole XML sets both to zero before
// saving.
void ClearStamps(TTesselDataAbstractObject& AnObject) {
  AnObject.SetCreated(0);
  AnObject.SetChanged(0);
}

class BenutzerTest : public ::testing::Test {
protected:
  // googletest builds a new fixture for each test, so both registrations run again before each
  // test body. Loading relies on them to turn the Class attribute of an item into an object.
  BenutzerTest() {
    RegisterTesselDataObjectsClasses();
    RegisterVELBenutzerClasses();
  }

  // A list holding one user with every field set (the password aside).
  TVELBenutzer& FullUser(TVELBenutzerdaten& AData) {
    // A new list already holds the administrator. Clearing it first makes the full user item 0 and
    // the only entry, which the count of 1 in the round trip test depends on.
    AData.Benutzer().Clear();
    TTesselDataPtr<TVELBenutzer> User = TVELBenutzer::Create(&AData, UserID);
    User->SetName(u"anna");
    User->SetNachname(u"M\u00FCller");
    User->SetVorname(u"Anna");
    User->SetEMail(u"anna@schule.de");
    User->SetRollen({R::brKollegium, R::brAufgabenplaner});
    User->SetLehrerID(TeacherID);
    User->SetLehrerKuerzel(u"MUE");
    User->SetMandantID(ClientID);
    User->SetMandantKuerzel(u"S1");
    User->SetAktiviert(false);
    // The reference must be bound before release() empties the smart pointer. Afterwards the list
    // holds the object, so the returned reference is good only as long as the user stays in that
    // list.
    TVELBenutzer& Result = *User;
    AData.Benutzer().Add(User.release());
    return Result;
  }

  // Fills the whole key with one byte, so equal arguments give equal keys and different arguments
  // different ones. Lists made with the default 7 can therefore read each other's passwords, while
  // a list made with 9 cannot.
  static std::shared_ptr<const TVELPasswordProtection> Key(std::uint8_t AByte = 7) {
    std::array<std::uint8_t, TVELPasswordProtection::KeySize> Bytes{};
    Bytes.fill(AByte);
    return std::make_shared<const TVELPasswordProtection>(Bytes);
  }

  // Sets the key right after creation, before the list is saved or loaded, since a protected
  // password cannot be read without it.
  static TTesselDataPtr<TVELBenutzerdaten> Protected(std::uint8_t AByte = 7) {
    TTesselDataPtr<TVELBenutzerdaten> Data = TVELBenutzerdaten::Create();
    Data->SetPasswordProtection(Key(AByte));
    return Data;
  }

  // Resets the stamps of the root object, of the list inside it and of each user, plus the file
  // version. Call it after the last change to the data, because setters raise the file version
  // again.
  static void ClearAllStamps(TVELBenutzerdaten& AData) {
    ClearStamps(AData);
    AData.SetFileVersion(0);
    ClearStamps(AData.Benutzer());
    for (TTesselDataObject* Item : AData.Benutzer()) {
      ClearStamps(*Item);
    }
  }
};

// --- Users --------------------------------------------------------------------------------------

TEST_F(BenutzerTest, AFreshListHoldsOnlyTheAdministratorAndHasNoFile) {
  const auto Data = TVELBenutzerdaten::Create();
  ASSERT_EQ(Data->Benutzer().Count(), 1);
  const TVELBenutzer& Admin = *Data->Benutzer().GetItem(0);
  EXPECT_EQ(Admin.Name(), u"admin");
  EXPECT_EQ(Admin.Rollen(), TVELBenutzerrollen{R::brMasterplaner});
  EXPECT_TRUE(Admin.Aktiviert());
  EXPECT_FALSE(Admin.IsLehrer());
  // The built-in administrator does not count as a change: a new list is unmodified and has no
  // file to save to.
  EXPECT_TRUE(Data->FileName().empty());
  EXPECT_FALSE(Data->Modified());
}

TEST_F(BenutzerTest, RolesAsTextInRoleOrder) {
  struct TCase {
    TVELBenutzerrollen Rollen;
    const char16_t* Text;
  };
  // The second case passes Kursplaner first and still expects Masterplaner first, so the text
  // follows the order of the role values and not that of the call. The last case sets all 32 bits
  // but expects 17 names, so bits without a role add nothing to the text.
  const TCase Cases[] = {
      {{}, u""},
      {{R::brMasterplaner}, u"Masterplaner"},
      {{R::brKursplaner, R::brMasterplaner}, u"Masterplaner, Kursplaner"},
      {{R::brAufgabenplaner, R::brGruppenStundenplaner, R::brTeamRessourcenSelfService},
       u"Team-Stundenplaner, Teamressourcen-Self-Service, Aufgabenplaner"},
      {TVELBenutzerrollen::FromBits(0xFFFFFFFFu),
       u"Masterplaner, Kollegium, Schulleitung, Terminplaner, Stundenplaner, Team-Stundenplaner, "
       u"Vertretungsplaner, Team-Vertretungsplaner, Kursplaner, Personal, Gast, Teamleiter, "
       u"Personalchef, Ressourcen-Self-Service, Teamressourcen-Self-Service, Ressourcenplaner, "
       u"Aufgabenplaner"},
  };
  const auto Data = TVELBenutzerdaten::Create();
  TVELBenutzer& User = *Data->Benutzer().GetItem(0);
  // The same user serves all cases, which works because SetRollen replaces the previous set
  // instead of adding to it.
  for (const TCase& Case : Cases) {
    User.SetRollen(Case.Rollen);
    EXPECT_EQ(ToUtf8(User.RollenAsString()), ToUtf8(Case.Text));
  }
}

TEST_F(BenutzerTest, DisplayNameAndTeacherLink) {
  const auto Data = TVELBenutzerdaten::Create();
  TVELBenutzer& User = FullUser(*Data);
  EXPECT_EQ(User.DisplayName(), u"Benutzer \"anna\"");
  EXPECT_TRUE(User.IsLehrer());
  // An empty GUID means "no teacher". The teacher code set by FullUser is still there, so IsLehrer
  // depends on the ID alone.
  User.SetLehrerID(TGUID());
  EXPECT_FALSE(User.IsLehrer());
}

TEST_F(BenutzerTest, SettersRecordOnlyRealChanges) {
  const auto Data = TVELBenutzerdaten::Create();
  TVELBenutzer& User = *Data->Benutzer().GetItem(0);
  // The four setter calls that follow pass the values the administrator already has, so the
  // version must stand still. The new password is a real change and raises it by exactly one,
  // which also shows that a change to a user reaches the list that holds it.
  const std::int64_t Version = Data->FileVersion();
  User.SetName(u"admin");
  User.SetRollen({R::brMasterplaner});
  User.SetAktiviert(true);
  User.SetLehrerID(TGUID());
  EXPECT_EQ(Data->FileVersion(), Version);
  User.SetKennwort(u"x");
  EXPECT_EQ(Data->FileVersion(), Version + 1);
  EXPECT_TRUE(Data->Modified());
}

TEST_F(BenutzerTest, AssignCopiesEveryField) {
  const auto Source = TVELBenutzerdaten::Create();
  TVELBenutzer& From = FullUser(*Source);
  From.SetKennwort(u"geheim");
  const auto Target = TVELBenutzerdaten::Create();
  // The target is the administrator of another list, whose values differ from the source in each
  // compared field, so a field that Assign left out would show.
  TVELBenutzer& To = *Target->Benutzer().GetItem(0);
  To.Assign(&From);
  EXPECT_EQ(To.Name(), u"anna");
  EXPECT_EQ(To.Nachname(), u"M\u00FCller");
  EXPECT_EQ(To.Vorname(), u"Anna");
  EXPECT_EQ(To.EMail(), u"anna@schule.de");
  EXPECT_EQ(To.Rollen(), From.Rollen());
  EXPECT_EQ(To.LehrerID(), TeacherID);
  EXPECT_EQ(To.LehrerKuerzel(), u"MUE");
  EXPECT_EQ(To.MandantID(), ClientID);
  EXPECT_EQ(To.MandantKuerzel(), u"S1");
  EXPECT_FALSE(To.Aktiviert());
  EXPECT_EQ(To.Kennwort(), u"geheim");
  // The ID is the one thing not taken over. Copying it would leave two users with the same
  // identity.
  EXPECT_NE(To.ID(), From.ID());
}

TEST_F(BenutzerTest, GoldenXMLOfTheList) {
  const auto Data = TVELBenutzerdaten::Create();
  FullUser(*Data);
  // Sets only a name, so the expected text shows what is written for an otherwise untouched user:
  // name, roles and active flag, with the empty fields left out. Its roles value 1 is bit 0,
  // Masterplaner, the role a new user starts with.
  TTesselDataPtr<TVELBenutzer> Plain =
      TVELBenutzer::Create(Data.get(), StringToGUID(u"{B0000000-0000-0000-0000-000000000002}"));
  Plain->SetName(u"gast");
  Data->Benutzer().Add(Plain.release());
  ClearAllStamps(*Data);
  // Roles are stored as a bit mask. Kollegium is bit 1 and Aufgabenplaner bit 16, so the first
  // user gets 2 + 65536 = 65538. Reordering the role values would change the meaning of existing
  // files.
  EXPECT_EQ(SavedXML(*Data), Document(R"(  <User>
    <Items>
      <Item Class="Benutzer" ID="{B0000000-0000-0000-0000-000000000001}">
        <Name>anna</Name>
        <Surname>Müller</Surname>
        <Firstname>Anna</Firstname>
        <Email>anna@schule.de</Email>
        <Roles>65538</Roles>
        <TeacherID>{B0000000-0000-0000-0000-0000000000AA}</TeacherID>
        <TeacherCode>MUE</TeacherCode>
        <ClientID>{B0000000-0000-0000-0000-0000000000BB}</ClientID>
        <ClientCode>S1</ClientCode>
        <Active>0</Active>
      </Item>
      <Item Class="Benutzer" ID="{B0000000-0000-0000-0000-000000000002}">
        <Name>gast</Name>
        <Roles>1</Roles>
        <Active>1</Active>
      </Item>
    </Items>
  </User>
)"));
}

TEST_F(BenutzerTest, BothFormsRoundTrip) {
  // Source and copies use the same default key, otherwise the password could not be read back. The
  // sharp s in the password takes the test beyond ASCII.
  const auto Data = Protected();
  FullUser(*Data).SetKennwort(u"ge\u00DFheim");
  ClearAllStamps(*Data);
  const std::string XML = SavedXML(*Data);
  const std::vector<std::uint8_t> Binary = SavedBinary(*Data);
  for (const bool FromXML : {true, false}) {
    SCOPED_TRACE(FromXML ? "XML" : "binary");
    auto Copy = Protected();
    FromXML ? LoadXML(*Copy, XML) : LoadBinary(*Copy, Binary);
    ASSERT_EQ(Copy->Benutzer().Count(), 1);
    const TVELBenutzer& User = *Copy->Benutzer().GetItem(0);
    EXPECT_EQ(User.ID(), UserID);
    EXPECT_EQ(User.Name(), u"anna");
    EXPECT_EQ(User.Kennwort(), u"ge\u00DFheim");
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro argument at the comma.
    EXPECT_EQ(User.Rollen(), (TVELBenutzerrollen{R::brKollegium, R::brAufgabenplaner}));
    EXPECT_EQ(User.LehrerID(), TeacherID);
    EXPECT_EQ(User.MandantID(), ClientID);
    EXPECT_FALSE(User.Aktiviert());
    // The binary copy is also saved again and compared byte for byte, which catches a field that
    // is read but missing from the checks above.
    if (!FromXML) {
      EXPECT_EQ(SavedBinary(*Copy), Binary);
    }
  }
}

TEST_F(BenutzerTest, TheBinaryFormCarriesThePasswordComplemented) {
  const auto Data = TVELBenutzerdaten::Create();
  TVELBenutzer& User = *Data->Benutzer().GetItem(0);
  User.SetKennwort(u"ab");
  // The inner block ends the writer's life before the bytes of the stream are looked at.
  TMemoryStream Stream;
  {
    TTesselDataObjectBinWriter Writer(Data.get(), Stream, true);
    User.WriteProperties(Writer);
  }
  // Counts take four bytes and characters two, low byte first, so "admin" begins 05 00 00 00 61
  // 00. For the password, 'a' is 0x0061, its complement 0xFF9E, written as 9E FF.
  const std::string Bytes = ToHex(modeltest::BytesOf(Stream));
  // "admin", then the password: count 2, ~'a' ~'b'.
  EXPECT_THAT(Bytes, HasSubstr("05 00 00 00 61 00 64 00 6D 00 69 00 6E 00 "
                               "02 00 00 00 9E FF 9D FF"));
}

TEST_F(BenutzerTest, TheFileKeepsThePasswordProtectedAndStillReadsTheComplementedForm) {
  const auto Data = Protected();
  TVELBenutzer& User = FullUser(*Data);
  User.SetKennwort(u"geheim");
  // With a key set, the XML holds the password behind the mark {VP1}. The check for the plain word
  // guards against it turning up in another element as well.
  const std::string XML = SavedXML(*Data);
  EXPECT_THAT(XML, HasSubstr("<Password>{VP1}"));
  EXPECT_THAT(XML, Not(HasSubstr("geheim")));

  // A complemented value, as older files hold it: ~'a' ~'b'.
  const std::string Legacy = "<User><Items><Item Class=\"Benutzer\" "
                             "ID=\"{B0000000-0000-0000-0000-000000000001}\"><Name>x</Name>"
                             "<Password>\xEF\xBE\x9E\xEF\xBE\x9D</Password><Roles>1</Roles>"
                             "<Active>1</Active></Item></Items></User>";
  // This list has no key, so the complemented form must load without one. The bytes EF BE 9E are
  // UTF-8 for U+FF9E, the complement of 'a', and EF BE 9D likewise stands for 'b'.
  const auto Old = TVELBenutzerdaten::Create();
  LoadXML(*Old, Document(Legacy));
  EXPECT_EQ(Old->Benutzer().GetItem(0)->Kennwort(), u"ab");
}

TEST_F(BenutzerTest, AProtectedPasswordThatDoesNotAuthenticateFailsTheRead) {
  const auto Data = Protected();
  FullUser(*Data).SetKennwort(u"geheim");
  const std::string XML = SavedXML(*Data);
  struct TCase {
    const char* Name;
    std::function<TTesselDataPtr<TVELBenutzerdaten>()> Make;
    std::string Text;
  };
  std::string Tampered = XML;
  // The mark is five characters long, so an offset of 8 hits the fourth character after it. The
  // mark itself stays whole and the value is still taken for a protected one.
  const std::size_t At = Tampered.find("{VP1}") + 8;
  // Swapping between 'A' and 'B' guarantees a different character whatever stood there.
  Tampered[At] = Tampered[At] == 'A' ? 'B' : 'A';
  // Each case builds its own target: one with a wrong key, one with none, and one with the right
  // key but a changed text.
  const TCase Cases[] = {
      {"another key", [] { return Protected(9); }, XML},
      {"no key", [] { return TVELBenutzerdaten::Create(); }, XML},
      {"tampered", [] { return Protected(); }, Tampered},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Copy = Case.Make();
    TReadOnlyMemoryStream Stream(Case.Text.data(), static_cast<std::int64_t>(Case.Text.size()));
    EXPECT_THROW(Copy->LoadFromXMLStream(Stream), EVELPasswordProtectionError);
    // The failed load leaves the list as it was.
    ASSERT_EQ(Copy->Benutzer().Count(), 1);
    EXPECT_EQ(Copy->Benutzer().GetItem(0)->Name(), u"admin");
  }
}

TEST_F(BenutzerTest, RequiredElementsMustBePresent) {
  for (const char* Missing : {"Name", "Roles", "Active"}) {
    SCOPED_TRACE(Missing);
    std::string Item = "<Name>x</Name><Roles>1</Roles><Active>1</Active>";
    const std::string Open = std::string("<") + Missing + ">";
    const std::string Close = std::string("</") + Missing + ">";
    const std::size_t From = Item.find(Open);
    // Cuts out the element from its opening tag to the end of its closing tag. For "Name", From is
    // 0 and the closing tag is found at 7 with length 7, so 14 characters go and Roles and Active
    // remain.
    Item.erase(From, Item.find(Close) + Close.size() - From);
    const auto Data = TVELBenutzerdaten::Create();
    EXPECT_THROW(LoadXML(*Data, Document("<User><Items><Item Class=\"Benutzer\" "
                                         "ID=\"{B0000000-0000-0000-0000-000000000001}\">" +
                                         Item + "</Item></Items></User>")),
                 ETesselException);
  }
}

// A language whose caption of the user class differs from the German one.
UString EnglishCaption(const TResString& AResString) {
  // Compares addresses and not texts, so just this one resource string is translated and the
  // others keep their own text.
  if (&AResString == &SVELBenutzerClassName) {
    return u"User";
  }
  return AResString.Text;
}

TEST_F(BenutzerTest, FilesReadUnderTheFixedNameAndTheTranslatedCaption) {
  const TResStringLookup Previous = GetResStringLookup();
  // The caption is taken at registration time: the lookup is put back before loading, yet the
  // class "User" is still found. Restoring it before the first check also keeps a failure here
  // from leaving the English lookup to later tests.
  SetResStringLookup(&EnglishCaption);
  RegisterVELBenutzerClasses();
  SetResStringLookup(Previous);
  const std::string Body = "<User><Items><Item Class=\"User\" "
                           "ID=\"{B0000000-0000-0000-0000-000000000001}\"><Name>en</Name>"
                           "<Roles>1</Roles><Active>1</Active></Item><Item Class=\"Benutzer\" "
                           "ID=\"{B0000000-0000-0000-0000-000000000002}\"><Name>de</Name>"
                           "<Roles>1</Roles><Active>1</Active></Item></Items></User>";
  const auto Data = TVELBenutzerdaten::Create();
  LoadXML(*Data, Document(Body));
  ASSERT_EQ(Data->Benutzer().Count(), 2);
  EXPECT_EQ(Data->Benutzer().GetItem(0)->Name(), u"en");
  EXPECT_EQ(Data->Benutzer().GetItem(1)->Name(), u"de");
  // Written under the fixed name whatever the file said.
  const std::string Saved = SavedXML(*Data);
  EXPECT_THAT(Saved, Not(HasSubstr("Class=\"User\"")));
  EXPECT_THAT(Saved, HasSubstr("Class=\"Benutzer\" ID=\"{B0000000-0000-0000-0000-000000000001}\""));
}

// --- Login data ---------------------------------------------------------------------------------

std::string ReadText(const std::string& AFileName) {
  // Binary mode keeps the bytes as they are, so the result can be compared with what was written.
  // A file that cannot be opened gives an empty text.
  std::ifstream In(AFileName, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

void WriteText(const std::string& AFileName, const std::string& AText) {
  std::filesystem::create_directories(std::filesystem::path(AFileName).parent_path());
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // test loads it.
  std::ofstream(AFileName, std::ios::binary | std::ios::trunc) << AText;
}

class LoginDataTest : public ::testing::Test {
protected:
  LoginDataTest() : Paths(Installation.Compute()) {}

  std::string FileName() const { return ToUtf8(Paths.LoginDataFile); }

  // Must be declared before Paths: members are initialised in order of declaration, and Paths is
  // computed from Installation.
  TTestInstallation Installation;
  TVELInstallationPaths Paths;
};

TEST_F(LoginDataTest, TheFileIsVeloraCfgInTheAccountsProductFolder) {
  EXPECT_EQ(FileName(), Installation.User() + "/velora.cfg");
  EXPECT_EQ(TVELLoginData::Create(Paths)->FileName(), Paths.LoginDataFile);
}

TEST_F(LoginDataTest, ValuesAfterConstruction) {
  const auto Data = TVELLoginData::Create(Paths);
  EXPECT_EQ(Data->AutoStartFileName(), u"");
  EXPECT_FALSE(Data->AutoStart());
  EXPECT_FALSE(Data->AutoSicherung());
  EXPECT_EQ(Data->AutoSicherungIntervall(), 10);
  EXPECT_FALSE(Data->SaveUserName());
  EXPECT_EQ(Data->ServerName(), u"127.0.0.1");
  EXPECT_EQ(Data->ServerPort(), 8100);
  EXPECT_EQ(Data->UserName(), u"");
  EXPECT_EQ(Data->PlanFileID(), TGUID());
  EXPECT_EQ(Data->PlanFileName(), u"");
  EXPECT_FALSE(Data->Modified());
}

TEST_F(LoginDataTest, AFreshObjectWritesItsServerNameButNotThePort) {
  TTesselDataPtr<TVELLoginData> Data = TVELLoginData::Create(Paths);
  ClearStamps(*Data);
  EXPECT_EQ(SavedXML(*Data), Document("  <ServerName>127.0.0.1</ServerName>\n"));
  Data->SaveToFile();
  const auto Read = LoadLoginData(Paths);
  EXPECT_EQ(Read->ServerName(), u"127.0.0.1");
  EXPECT_EQ(Read->ServerPort(), 8100);
}

TEST_F(LoginDataTest, GoldenXMLOfEveryValue) {
  TTesselDataPtr<TVELLoginData> Data = TVELLoginData::Create(Paths);
  // Each of the ten values differs from its default, because one equal to it could be missing from
  // the XML. The element names are not those of the accessors: AutoSicherung is stored as
  // AutoSync, PlanFileID as FileID.
  Data->SetAutoStartFileName(u"plan.xml");
  Data->SetAutoStart(true);
  Data->SetAutoSicherung(true);
  Data->SetAutoSicherungIntervall(15);
  Data->SetServerName(u"server.schule");
  Data->SetServerPort(8200);
  Data->SetUserName(u"anna");
  Data->SetSaveUserName(true);
  Data->SetPlanFileID(UserID);
  Data->SetPlanFileName(u"Plan 1");
  ClearStamps(*Data);
  Data->SetFileVersion(0);
  EXPECT_EQ(SavedXML(*Data), Document(R"(  <AutoStartFileName>plan.xml</AutoStartFileName>
  <AutoStart>1</AutoStart>
  <AutoSync>1</AutoSync>
  <AutoSyncIntervall>15</AutoSyncIntervall>
  <ServerName>server.schule</ServerName>
  <ServerPort>8200</ServerPort>
  <UserName>anna</UserName>
  <SaveUserName>1</SaveUserName>
  <FileID>{B0000000-0000-0000-0000-000000000001}</FileID>
  <FileName>Plan 1</FileName>
)"));
  const std::vector<std::uint8_t> Binary = SavedBinary(*Data);
  const auto Copy = TVELLoginData::Create(Paths);
  LoadBinary(*Copy, Binary);
  EXPECT_EQ(Copy->PlanFileName(), u"Plan 1");
  EXPECT_EQ(Copy->PlanFileID(), UserID);
  EXPECT_EQ(Copy->ServerPort(), 8200);
  EXPECT_EQ(Copy->AutoSicherungIntervall(), 15);
  EXPECT_EQ(SavedBinary(*Copy), Binary);
}

TEST_F(LoginDataTest, TheStoredServerNameDefaultIsNeverWritten) {
  const auto Data = TVELLoginData::Create(Paths);
  Data->SetServerName(u"0.0.0.0");
  // The consequence is harmless to the value, since a missing element is read as the same 0.0.0.0.
  EXPECT_THAT(SavedXML(*Data), Not(HasSubstr("ServerName")));
}

TEST_F(LoginDataTest, AFileWithOnlyAutoStartReadsTheStoredDefaults) {
  WriteText(FileName(), Document("  <AutoStart>1</AutoStart>\n"));
  const auto Data = LoadLoginData(Paths);
  EXPECT_TRUE(Data->AutoStart());
  EXPECT_EQ(Data->ServerName(), u"0.0.0.0");
  EXPECT_EQ(Data->ServerPort(), 8100);
  EXPECT_EQ(Data->AutoSicherungIntervall(), 10);
  // Filling in defaults while loading does not mark the object as modified.
  EXPECT_FALSE(Data->Modified());
}

TEST_F(LoginDataTest, TheIntervalKeepsItsLow16Bits) {
  const auto Data = TVELLoginData::Create(Paths);
  // 70000 is 65536 + 4464, so the low 16 bits are 4464. The saved file and a copy read from it
  // both carry that number.
  Data->SetAutoSicherungIntervall(70000);
  EXPECT_THAT(SavedXML(*Data), HasSubstr("<AutoSyncIntervall>4464</AutoSyncIntervall>"));
  const auto Copy = TVELLoginData::Create(Paths);
  LoadXML(*Copy, SavedXML(*Data));
  EXPECT_EQ(Copy->AutoSicherungIntervall(), 4464);
}

TEST_F(LoginDataTest, TheFileNameChangesWithoutANotification) {
  const auto Data = TVELLoginData::Create(Paths);
  // Code that saves only when Modified() is true would miss a change to the plan file name alone.
  Data->SetPlanFileName(u"x");
  EXPECT_FALSE(Data->Modified());
  Data->SetUserName(u"x");
  EXPECT_TRUE(Data->Modified());
}

TEST_F(LoginDataTest, AMissingOrUnreadableFileLeavesTheValuesAfterConstruction) {
  {
    const auto Data = LoadLoginData(Paths);
    EXPECT_EQ(Data->ServerName(), u"127.0.0.1");
  }
  for (const char* Broken :
       {"<Storage><ServerPort>port</ServerPort></Storage>", "<Storage><Au", "\x01\x02 not XML"}) {
    SCOPED_TRACE(Broken);
    WriteText(FileName(), Broken);
    // Created inside the loop and before the load, so the count of one entry covers this case
    // alone.
    TLogCapture Log(VELConfigurationLogNamespace);
    const auto Data = LoadLoginData(Paths);
    EXPECT_EQ(Data->ServerName(), u"127.0.0.1");
    EXPECT_EQ(Data->ServerPort(), 8100);
    EXPECT_FALSE(Data->AutoStart());
    ASSERT_EQ(Log.Entries().size(), 1u);
    EXPECT_THAT(Log.Entries()[0], HasSubstr("velora.cfg"));
    EXPECT_EQ(ReadText(FileName()), Broken); // never written over
  }
}

} // namespace
} // namespace velora
