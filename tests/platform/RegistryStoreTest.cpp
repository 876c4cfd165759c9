#include "platform/RegistryStore.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velora::platform {
namespace {

using TLoadResult = TRegistryStoreReader::TLoadResult;

constexpr const char* Fixture = R"(<?xml version="1.0" encoding="UTF-8"?>
<Registry>
  <Software>
    <Key Name="Halden Systems">
      <Key Name="velora 6">
        <Server>
          <Entry Name="BinFolder" Type="String" Value="/opt/velora/bin"/>
          <Entry Name="Path" Type="ExpandString" Value="$HOME/x"/>
          <Entry Name="Port" Type="Integer" Value="8100"/>
          <Entry Name="Blob" Type="Binary">AAEC</Entry>
          <Entry Name="List" Type="MultiString" Value="a"/>
          <Entry Name="Untyped" Value="&#xFC;ber"/>
          <Entry Name="NoValue" Type="String"/>
          <Entry Name="binfolder" Value="second match"/>
          <Entry Value="nameless"/>
          <Sub/>
        </Server>
        <Entry Name="Server" Value="a value, not a key"/>
      </Key>
    </Key>
    <Server/>
  </Software>
</Registry>
)";

void WriteFile(const std::string& AFileName, const std::string& AText) {
  std::filesystem::create_directories(std::filesystem::path(AFileName).parent_path());
  std::ofstream(AFileName) << AText;
}

class RegistryStore : public ::testing::Test {
protected:
  void SetUp() override {
    FileName = Folder.Path() + "/store.xml";
    WriteFile(FileName, Fixture);
    ASSERT_EQ(Reader.LoadFile(FileName), TLoadResult::lrLoaded) << Reader.ErrorText();
  }
  TRegValue Read(std::string_view AName) {
    TRegValue Value;
    EXPECT_TRUE(Reader.ReadValue(AName, Value)) << AName;
    return Value;
  }

  TTempFolder Folder;
  std::string FileName;
  TRegistryStoreReader Reader;
};

TEST_F(RegistryStore, KeysOpenByPathWithoutRegardToCase) {
  EXPECT_TRUE(Reader.OpenKey("Software\\Halden Systems\\velora 6\\Server"));
  EXPECT_EQ(Read("BinFolder").Text, "/opt/velora/bin");
  // A leading "\" starts at the root, doubled and trailing separators are skipped.
  EXPECT_TRUE(Reader.OpenKey("\\SOFTWARE\\\\halden systems\\VELORA 6\\server\\"));
  EXPECT_EQ(Read("BINFOLDER").Text, "/opt/velora/bin");
  // Relative paths start at the current key; a failed open keeps it.
  EXPECT_TRUE(Reader.OpenKey("Sub"));
  EXPECT_FALSE(Reader.OpenKey("\\Software\\Missing"));
  EXPECT_FALSE(Reader.OpenKey("Sub\\Deeper"));
  TRegValue Value;
  EXPECT_FALSE(Reader.ReadValue("BinFolder", Value));
  EXPECT_TRUE(Reader.OpenKey("\\"));
  EXPECT_TRUE(Reader.OpenKey("Software\\Server")); // the element form of a key
  // "Entry" elements are values, never keys.
  EXPECT_TRUE(Reader.OpenKey("\\Software\\Halden Systems\\velora 6"));
  EXPECT_TRUE(Reader.OpenKey("Server"));
  EXPECT_TRUE(Reader.ReadValue("Port", Value));
  EXPECT_FALSE(Reader.OpenKey("\\Software\\Halden Systems\\velora 6\\Server\\Entry"));
}

TEST_F(RegistryStore, ValuesAreTyped) {
  ASSERT_TRUE(Reader.OpenKey("\\Software\\Halden Systems\\velora 6\\Server"));
  struct Case {
    const char* Name;
    TRegDataType Type;
    const char* Text;
  } Cases[] = {
      {"BinFolder", TRegDataType::rdString, "/opt/velora/bin"},
      {"Path", TRegDataType::rdExpandString, "$HOME/x"},
      {"Port", TRegDataType::rdInteger, "8100"},
      {"Blob", TRegDataType::rdBinary, "AAEC"},
      {"List", TRegDataType::rdUnknown, "a"},
      {"Untyped", TRegDataType::rdString,
       "\xC3\xBC"
       "ber"},
      {"NoValue", TRegDataType::rdString, ""},
  };
  for (const Case& C : Cases) {
    const TRegValue Value = Read(C.Name);
    EXPECT_EQ(Value.DataType, C.Type) << C.Name;
    EXPECT_EQ(Value.Text, C.Text) << C.Name;
  }
  TRegValue Value;
  EXPECT_FALSE(Reader.ReadValue("Missing", Value));
  EXPECT_FALSE(Reader.ReadValue("", Value));
}

TEST_F(RegistryStore, MissingAndBrokenFiles) {
  TRegistryStoreReader Other;
  EXPECT_EQ(Other.LoadFile(Folder.Path() + "/none.xml"), TLoadResult::lrMissing);
  EXPECT_FALSE(Other.OpenKey("Software"));
  EXPECT_EQ(Other.LoadFile(""), TLoadResult::lrMissing);

  const struct {
    const char* Name;
    const char* Text;
  } Broken[] = {
      {"/open.xml", "<Registry><Software></Registry>"},
      {"/empty.xml", ""},
      {"/text.xml", "not xml at all"},
  };
  for (const auto& B : Broken) {
    WriteFile(Folder.Path() + B.Name, B.Text);
    EXPECT_EQ(Other.LoadFile(Folder.Path() + B.Name), TLoadResult::lrMalformed) << B.Name;
    EXPECT_FALSE(Other.ErrorText().empty()) << B.Name;
    EXPECT_EQ(Other.FileName(), Folder.Path() + B.Name);
    EXPECT_FALSE(Other.OpenKey("Software")) << B.Name;
  }
  // A folder where the file should be cannot be read either.
  std::filesystem::create_directories(Folder.Path() + "/dir.xml");
  EXPECT_EQ(Other.LoadFile(Folder.Path() + "/dir.xml"), TLoadResult::lrMalformed);

  // Loading again replaces what was there.
  EXPECT_EQ(Other.LoadFile(FileName), TLoadResult::lrLoaded);
  EXPECT_TRUE(Other.OpenKey("Software\\Server"));
}

TEST(RegistryStoreFiles, OneFilePerRootKeyBelowTheApplicationData) {
  TTempFolder Folder;
  TScopedEnvironment Environment;
  Environment.Set("VELORA_COMMON_APPDATA_DIR", Folder.Path() + "/common");
  Environment.Set("VELORA_APPDATA_DIR", Folder.Path() + "/user");
  const std::string Machine = Folder.Path() + "/common/velora/registry/HKEY_LOCAL_MACHINE.xml";
  const std::string User = Folder.Path() + "/user/velora/registry/HKEY_CURRENT_USER.xml";
  EXPECT_EQ(RegistryStoreFileName(HKEY_LOCAL_MACHINE), Machine);
  EXPECT_EQ(RegistryStoreFileName(HKEY_CURRENT_USER), User);
  for (const HKEY Root : {HKEY_CLASSES_ROOT, HKEY_USERS, HKEY_CURRENT_CONFIG, HKEY(0)}) {
    EXPECT_EQ(RegistryStoreFileName(Root), "");
  }

  WriteFile(Machine, "<Preferences><Software><Entry Name='Where' Value='machine'/></Software>"
                     "</Preferences>");
  WriteFile(User, "<Preferences><Software><Entry Name='Where' Value='user'/></Software>"
                  "</Preferences>");
  TRegistryStoreReader Reader;
  TRegValue Value;
  for (const auto& [Root, Expected] :
       {std::pair{HKEY_LOCAL_MACHINE, "machine"}, std::pair{HKEY_CURRENT_USER, "user"}}) {
    ASSERT_EQ(Reader.Load(Root), TLoadResult::lrLoaded);
    ASSERT_TRUE(Reader.OpenKey("Software"));
    ASSERT_TRUE(Reader.ReadValue("where", Value));
    EXPECT_EQ(Value.Text, Expected);
  }
  EXPECT_EQ(Reader.Load(HKEY_USERS), TLoadResult::lrMissing);
  EXPECT_FALSE(Reader.OpenKey("Software"));
}

} // namespace
} // namespace velora::platform
