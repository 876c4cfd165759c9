/*
 * Exercises a registry kept in XML store files, through TRegistry objects and through store files
 * written by hand before the first access. The fixture points both application-data variables into
 * a temporary folder, so the tests read and write stores there. Refusals show up in two ways, as a
 * false result or as an ERegistryException, and the tests fix which of the two a call uses.
 * RegistryError turns the exception into its text, so that the German messages can be compared
 * like any other value.
 */
#include "foundation/TesselRegistry.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace velora {
namespace {

// Creates the parent folders first because an ofstream makes none and would fail without a word.
// The stream is a temporary, so the text is flushed and the file closed before the function
// returns.
void WriteFile(const std::string& AFileName, const std::string& AText) {
  std::filesystem::create_directories(std::filesystem::path(AFileName).parent_path());
  std::ofstream(AFileName) << AText;
}

// Copies the whole stream buffer, so line breaks stay as they are. A missing or empty file gives
// an empty string.
std::string FileText(const std::string& AFileName) {
  std::ostringstream Text;
  Text << std::ifstream(AFileName).rdbuf();
  return Text.str();
}

// The message of the ERegistryException that AOperation raises.
UString RegistryError(const std::function<void()>& AOperation) {
  // Catches ERegistryException alone; an exception of another type leaves the helper and fails the
  // test.
  try {
    AOperation();
  } catch (const ERegistryException& E) {
    return E.Message();
  }
  // Stands for "nothing was raised". Tests that only need some error compare against this text
  // with EXPECT_NE.
  return u"(no error)";
}

// GoogleTest builds a new fixture object for each test. Environment is declared after Folder and
// so is destroyed before it.
class Registry : public ::testing::Test {
protected:
  void SetUp() override {
    Environment.Set("VELORA_APPDATA_DIR", Folder.Path() + "/user");
    Environment.Set("VELORA_COMMON_APPDATA_DIR", Folder.Path() + "/common");
    // Asked for after the variables are set, because the file name follows from them.
    UserFile = platform::RegistryStoreFileName(HKEY_CURRENT_USER);
  }

  TTempFolder Folder;
  TScopedEnvironment Environment;
  std::string UserFile;
};

TEST_F(Registry, ReadsRaiseOnAValueOfAnotherKind) {
  TRegistry R;
  ASSERT_TRUE(R.OpenKey(u"Software\\Test", true));
  const std::uint8_t Four[4] = {1, 2, 3, 4};
  R.WriteString(u"String", u"text");
  R.WriteExpandString(u"Expand", u"$HOME");
  R.WriteInteger(u"Integer", -5);
  R.WriteBool(u"Bool", true);
  R.WriteFloat(u"Float", 0.25);
  R.WriteCurrency(u"Currency", TCurrency::FromScaled(-7));
  R.WriteDateTime(u"DateTime", 45000.5);
  R.WriteBinaryData(u"Four", Four, 4);

  // The right kind reads back.
  EXPECT_EQ(R.ReadString(u"String"), u"text");
  EXPECT_EQ(R.ReadString(u"Expand"), u"$HOME");
  // The value was written as "Integer": value names are found whatever their case.
  EXPECT_EQ(R.ReadInteger(u"integer"), -5);
  EXPECT_TRUE(R.ReadBool(u"Bool"));
  EXPECT_EQ(R.ReadFloat(u"Float"), 0.25);
  EXPECT_EQ(R.ReadCurrency(u"Currency").Scaled(), -7);
  EXPECT_EQ(R.ReadDateTime(u"DateTime"), 45000.5);
  std::uint8_t Buffer[8] = {};
  // The result is the number of bytes stored, 4, not the 8 bytes of room in Buffer.
  EXPECT_EQ(R.ReadBinaryData(u"Four", Buffer, 8), 4);
  EXPECT_EQ(Buffer[3], 4);

  // Every other kind raises; a binary value of 4 bytes is no float either.
  const std::pair<const char*, std::function<void(UStringView)>> Readers[] = {
      {"ReadString",
       [&](UStringView N) {
         R.ReadString(N);
       }},
      {"ReadInteger",
       [&](UStringView N) {
         R.ReadInteger(N);
       }},
      {"ReadBool",
       [&](UStringView N) {
         R.ReadBool(N);
       }},
      {"ReadFloat",
       [&](UStringView N) {
         R.ReadFloat(N);
       }},
      {"ReadCurrency",
       [&](UStringView N) {
         R.ReadCurrency(N);
       }},
      {"ReadDateTime",
       [&](UStringView N) {
         R.ReadDateTime(N);
       }},
      {"ReadBinaryData",
       [&](UStringView N) {
         R.ReadBinaryData(N, Buffer, 8);
       }},
  };
  // Lists three values of a wrong kind for each reader. Float, Currency and DateTime values are
  // not tried with each other's readers, nor Integer with ReadBool or Bool with ReadInteger, so
  // the table says nothing about those pairs.
  const struct {
    const char* Reader;
    const char16_t* WrongValues[3];
  } Cases[] = {
      {"ReadString", {u"Integer", u"Float", u"Four"}},
      {"ReadInteger", {u"String", u"Float", u"Four"}},
      {"ReadBool", {u"Expand", u"DateTime", u"Four"}},
      {"ReadFloat", {u"String", u"Integer", u"Four"}},
      {"ReadCurrency", {u"String", u"Bool", u"Four"}},
      {"ReadDateTime", {u"Expand", u"Integer", u"Four"}},
      {"ReadBinaryData", {u"String", u"Integer", u"Expand"}},
  };
  for (const auto& C : Cases) {
    // Compares through string_view because == on two const char pointers would compare addresses.
    // A Reader text in Cases must also stand in Readers, as the iterator found is dereferenced at
    // once.
    const auto& Read = std::find_if(std::begin(Readers), std::end(Readers), [&](const auto& P) {
                         return std::string_view(P.first) == C.Reader;
                       })->second;
    for (const char16_t* Name : C.WrongValues) {
      EXPECT_EQ(RegistryError([&] { Read(Name); }),
                u"Ung\u00FCltiger Datentyp f\u00FCr '" + UString(Name) + u"'")
          << C.Reader << " " << ToUtf8(Name);
    }
    // A missing value raises too, except for binary data, which has 0 bytes.
    if (std::string_view(C.Reader) != "ReadBinaryData") {
      EXPECT_EQ(RegistryError([&] { Read(u"Missing"); }),
                u"Datenwert f\u00FCr 'Missing' kann nicht gelesen werden")
          << C.Reader;
    }
  }
  EXPECT_EQ(R.ReadBinaryData(u"Missing", Buffer, 8), 0);
}

TEST_F(Registry, HandEditedValues) {
  // The entries lie directly below the root element, so they are values of the root key and R
  // reads them without opening a key.
  WriteFile(UserFile, R"(<Preferences>
    <Entry Name="Unsigned" Type="Integer" Value="4294967295"/>
    <Entry Name="TooLarge" Type="Integer" Value="4294967296"/>
    <Entry Name="NoNumber" Type="Integer" Value="ten"/>
    <Entry Name="Untyped" Value="a string"/>
    <Entry Name="Multi" Type="MultiString" Value="a"/>
  </Preferences>)");
  TRegistry R;
  // 4294967295 is 0xFFFFFFFF, which still fits 32 bits and reads as -1 when taken as signed.
  // 4294967296 needs a 33rd bit and is reported below as a wrong data type, just like text that is
  // no number.
  EXPECT_EQ(R.ReadInteger(u"Unsigned"), -1);
  // An entry without a Type attribute reads as a string.
  EXPECT_EQ(R.ReadString(u"Untyped"), u"a string");
  for (const UStringView Name : {u"TooLarge", u"NoNumber"}) {
    EXPECT_EQ(RegistryError([&] { R.ReadInteger(Name); }),
              u"Ung\u00FCltiger Datentyp f\u00FCr '" + UString(Name) + u"'");
  }
  EXPECT_NE(RegistryError([&] { R.ReadString(u"Multi"); }), u"(no error)");
}

TEST_F(Registry, AccessRights) {
  {
    // The block ends the writer's life before the restricted objects open the same key.
    TRegistry Writer;
    ASSERT_TRUE(Writer.OpenKey(u"Software\\Test", true));
    Writer.WriteInteger(u"V", 1);
  }
  TRegistry ReadOnly(KEY_READ);
  // OpenKey answers a refused creation with false, whereas CreateKey raises for the same path.
  EXPECT_FALSE(ReadOnly.OpenKey(u"Software\\New", true));
  EXPECT_FALSE(ReadOnly.KeyExists(u"Software\\New"));
  EXPECT_NE(RegistryError([&] { ReadOnly.CreateKey(u"Software\\New"); }), u"(no error)");
  ASSERT_TRUE(ReadOnly.OpenKey(u"Software\\Test", false));
  EXPECT_EQ(ReadOnly.ReadInteger(u"V"), 1);
  EXPECT_EQ(RegistryError([&] { ReadOnly.WriteInteger(u"V", 2); }),
            u"Datenwert f\u00FCr 'V' kann nicht gesetzt werden");
  // Refused deletions return false, unlike the refused write above, which raises.
  EXPECT_FALSE(ReadOnly.DeleteValue(u"V"));
  // The leading backslash starts the path at the root; without it the path would be taken from the
  // open key, Software\Test.
  EXPECT_FALSE(ReadOnly.DeleteKey(u"\\Software\\Test"));

  TRegistry WriteOnly(KEY_WRITE);
  ASSERT_TRUE(WriteOnly.OpenKey(u"Software\\Test", false));
  // Looking for a value needs the right to read, so V is not seen although it exists.
  EXPECT_FALSE(WriteOnly.ValueExists(u"V"));
  EXPECT_NE(RegistryError([&] { WriteOnly.ReadInteger(u"V"); }), u"(no error)");
  WriteOnly.WriteInteger(u"V", 3);
  // Rights hold for keys opened after they are set.
  WriteOnly.SetAccess(KEY_ALL_ACCESS);
  EXPECT_FALSE(WriteOnly.ValueExists(u"V"));
  ASSERT_TRUE(WriteOnly.OpenKey(u"\\Software\\Test", false));
  // Reading 3 shows that the write made without read access did reach the key.
  EXPECT_EQ(WriteOnly.ReadInteger(u"V"), 3);
}

TEST_F(Registry, RootKeysAndPaths) {
  TRegistry User(HKEY_CURRENT_USER, KEY_ALL_ACCESS);
  ASSERT_TRUE(User.OpenKey(u"\\Software\\Halden Systems\\", true));
  // The backslashes at both ends are dropped from the path kept.
  EXPECT_EQ(User.CurrentPath(), u"Software\\Halden Systems");
  // Without a leading backslash the key is opened below the current one.
  ASSERT_TRUE(User.OpenKey(u"velora 6", true));
  EXPECT_EQ(User.CurrentPath(), u"Software\\Halden Systems\\velora 6");
  User.WriteString(u"Where", u"user");
  User.CloseKey();
  EXPECT_EQ(User.CurrentPath(), u"");
  // CloseKey has put the base back to the root, so the full path is needed here. Key names, too,
  // match in any case.
  EXPECT_TRUE(User.KeyExists(u"software\\halden systems\\VELORA 6"));

  // The machine-wide store is another file.
  TRegistry Machine(HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
  EXPECT_FALSE(Machine.KeyExists(u"Software"));
  User.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(User.KeyExists(u"Software"));
  EXPECT_EQ(User.RootKey(), HKEY_LOCAL_MACHINE);

  // Root keys without a store: nothing opens, nothing is created.
  TRegistry Users(HKEY_USERS, KEY_ALL_ACCESS);
  EXPECT_FALSE(Users.OpenKey(u"Software", true));
  EXPECT_EQ(RegistryError([&] { Users.CreateKey(u"Software"); }),
            u"Schl\u00FCssel 'Software' kann nicht erstellt werden");
  EXPECT_EQ(RegistryError([&] { Users.WriteString(u"A", u"x"); }),
            u"Datenwert f\u00FCr 'A' kann nicht gesetzt werden");
}

TEST_F(Registry, StoreFilesThatCannotBeReadOrWritten) {
  // The Software element is never closed, so the text is not well-formed XML.
  const std::string Broken = "<Preferences><Software></Preferences>";
  WriteFile(UserFile, Broken);
  TRegistry R;
  // Reading finds nothing; creating and writing raise and leave the file alone.
  EXPECT_FALSE(R.OpenKey(u"Software", false));
  const UString Message = RegistryError([&] { R.OpenKey(u"Software", true); });
  // A position of 0 means that the message begins with this text; the reason after the colon is
  // left open.
  EXPECT_EQ(Message.find(u"Die Registrierungsdatei \"" + FromUtf8(UserFile) +
                         u"\" kann nicht gelesen werden: "),
            0u)
      << ToUtf8(Message);
  EXPECT_NE(RegistryError([&] { R.WriteString(u"A", u"x"); }), u"(no error)");
  EXPECT_NE(RegistryError([&] { R.ReadString(u"A"); }).find(u"kann nicht gelesen werden: "),
            UString::npos);
  EXPECT_EQ(FileText(UserFile), Broken);

  // A store whose folder cannot be made: the save fails with the system's text.
  TTempFolder Other;
  // A plain file takes the place of the application-data folder. No folder can be made below it,
  // not even by root, whom permission bits would not stop.
  WriteFile(Other.Path() + "/file", "");
  Environment.Set("VELORA_APPDATA_DIR", Other.Path() + "/file");
  TRegistry Unwritable;
  const UString WriteMessage = RegistryError([&] { Unwritable.OpenKey(u"Software", true); });
  EXPECT_EQ(WriteMessage.find(u"Die Registrierungsdatei \"" +
                              FromUtf8(platform::RegistryStoreFileName(HKEY_CURRENT_USER)) +
                              u"\" kann nicht geschrieben werden: "),
            0u)
      << ToUtf8(WriteMessage);
}

} // namespace
} // namespace velora
