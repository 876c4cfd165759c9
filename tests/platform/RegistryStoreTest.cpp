/*
 * Exercises the XML files that stand in for the registry, from lookup in a fixed file to changes
 * made by several stores at once. A store is first bound to a file by LoadFile or to a root key by
 * Load; OpenKey or CreateKey then moves its current key, and values are read and written relative
 * to that key. Each successful change is on disk when the call returns, so the tests check it by
 * reading the raw text or by loading a second store. Results separate a missing file, which a
 * write may create, from a malformed one, which must stay untouched.
 */
#include "platform/RegistryStore.h"

#include "support/ScopedEnvironment.h"

#include "platform/Win32Errors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace velora::platform {
namespace {

using TLoadResult = TRegistryStore::TLoadResult;

// Keys appear both as Key elements with a Name and as plain elements such as Server. Some entries
// are traps: "binfolder" repeats an earlier name in another case, one entry has no name, and an
// entry called "Server" sits beside the key of that name. The root is Registry here and
// Preferences in other tests, and both load.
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

// The folder is made first because ofstream does not create one. The temporary stream closes at
// the end of its statement, so the text is in the file on return.
void WriteFile(const std::string& AFileName, const std::string& AText) {
  std::filesystem::create_directories(std::filesystem::path(AFileName).parent_path());
  std::ofstream(AFileName) << AText;
}

// A file that cannot be opened gives an empty string, not an error, so comparisons with expected
// text fail plainly.
std::string FileText(const std::string& AFileName) {
  std::ostringstream Text;
  Text << std::ifstream(AFileName).rdbuf();
  return Text.str();
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. 0
// stands for a file that cannot be examined.
unsigned FileMode(const std::string& AFileName) {
  struct stat Info {};
  return stat(AFileName.c_str(), &Info) == 0 ? Info.st_mode & 07777u : 0u;
}

class RegistryStore : public ::testing::Test {
protected:
  void SetUp() override {
    FileName = Folder.Path() + "/store.xml";
    WriteFile(FileName, Fixture);
    ASSERT_EQ(Reader.LoadFile(FileName), TLoadResult::lrLoaded) << Reader.ErrorText();
  }
  // A missing value is a non-fatal failure that names the entry, and the caller then gets a
  // default value to go on with.
  TRegValue Read(std::string_view AName) {
    TRegValue Value;
    EXPECT_TRUE(Reader.ReadValue(AName, Value)) << AName;
    return Value;
  }

  // Declared first, so it is destroyed last, after the store that works on a file inside it.
  TTempFolder Folder;
  std::string FileName;
  TRegistryStore Reader;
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
  // The current key is already Sub, so this looks for Sub below Sub. BinFolder belongs to Server,
  // and not finding it next proves that neither failed open moved the current key.
  EXPECT_FALSE(Reader.OpenKey("Sub\\Deeper"));
  TRegValue Value;
  EXPECT_FALSE(Reader.ReadValue("BinFolder", Value));
  // A lone separator opens the root, which the relative path on the next line depends on.
  EXPECT_TRUE(Reader.OpenKey("\\"));
  EXPECT_TRUE(Reader.OpenKey("Software\\Server")); // the element form of a key
  // "Entry" elements are values, never keys.
  EXPECT_TRUE(Reader.OpenKey("\\Software\\Halden Systems\\velora 6"));
  EXPECT_TRUE(Reader.OpenKey("Server"));
  // Port exists only in the key, so finding it shows that the entry of the same name was passed
  // over.
  EXPECT_TRUE(Reader.ReadValue("Port", Value));
  EXPECT_FALSE(Reader.OpenKey("\\Software\\Halden Systems\\velora 6\\Server\\Entry"));
}

TEST_F(RegistryStore, ValuesAreTyped) {
  ASSERT_TRUE(Reader.OpenKey("\\Software\\Halden Systems\\velora 6\\Server"));
  // Text is what the file holds, not converted: binary stays as its encoded characters and "$HOME"
  // is not expanded. An entry without a type is a string, an unlisted type such as MultiString
  // gives rdUnknown but keeps its text, and a missing Value attribute reads as empty. BinFolder
  // also shows that the first of two matching names wins.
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
  // An empty name must not find the entry that has no Name attribute.
  EXPECT_FALSE(Reader.ReadValue("", Value));
}

TEST_F(RegistryStore, MissingAndBrokenFiles) {
  TRegistryStore Other;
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
  // One store is used for all the files, so every load must clear the previous state. The file
  // name is kept even when the load fails.
  for (const auto& B : Broken) {
    WriteFile(Folder.Path() + B.Name, B.Text);
    EXPECT_EQ(Other.LoadFile(Folder.Path() + B.Name), TLoadResult::lrMalformed) << B.Name;
    EXPECT_FALSE(Other.ErrorText().empty()) << B.Name;
    EXPECT_EQ(Other.FileName(), Folder.Path() + B.Name);
    EXPECT_FALSE(Other.OpenKey("Software")) << B.Name;
  }
  // Nor a file larger than any store of ours.
  const std::string Large = Folder.Path() + "/large.xml";
  WriteFile(Large, "<Preferences/>");
  // The size is one byte over the limit, and resize_file gets there without the test having to
  // build that much text.
  std::filesystem::resize_file(Large, MaxPreferencesFileSize + 1);
  EXPECT_EQ(Other.LoadFile(Large), TLoadResult::lrMalformed);
  // A folder where the file should be cannot be read either.
  std::filesystem::create_directories(Folder.Path() + "/dir.xml");
  EXPECT_EQ(Other.LoadFile(Folder.Path() + "/dir.xml"), TLoadResult::lrMalformed);

  // Loading again replaces what was there.
  EXPECT_EQ(Other.LoadFile(FileName), TLoadResult::lrLoaded);
  EXPECT_TRUE(Other.OpenKey("Software\\Server"));
}

TEST(RegistryStoreFiles, WritingIntoAMissingFolderIsAPathNotFound) {
  TTempFolder Folder;
  WriteFile(Folder.Path() + "/file", "x");
  // "/file" is a plain file, so a name below it fails because its parent is no folder. That counts
  // as a missing path too, as does an empty name.
  const struct {
    std::string Name;
    std::uint32_t Code;
  } Cases[] = {
      {Folder.Path() + "/store.xml", ERROR_SUCCESS},
      {Folder.Path() + "/no-folder/store.xml", ERROR_PATH_NOT_FOUND},
      {Folder.Path() + "/file/store.xml", ERROR_PATH_NOT_FOUND},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& C : Cases) {
    TPreferencesFileError Error;
    // The return value and the error code have to agree: true comes with ERROR_SUCCESS, false with
    // the code of the failure.
    EXPECT_EQ(WritePreferencesFile(C.Name, "<Preferences/>", 0644, Error), C.Code == ERROR_SUCCESS)
        << C.Name;
    EXPECT_EQ(Error.Code, C.Code) << C.Name;
  }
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
  // An empty file name means that the root key has no store, and Load then answers lrMissing
  // without any file to look for.
  for (const HKEY Root : {HKEY_CLASSES_ROOT, HKEY_USERS, HKEY_CURRENT_CONFIG, HKEY(0)}) {
    EXPECT_EQ(RegistryStoreFileName(Root), "");
  }

  WriteFile(Machine, "<Preferences><Software><Entry Name='Where' Value='machine'/></Software>"
                     "</Preferences>");
  WriteFile(User, "<Preferences><Software><Entry Name='Where' Value='user'/></Software>"
                  "</Preferences>");
  TRegistryStore Reader;
  TRegValue Value;
  // The same reader moves from one root to the other. "Software" is a relative path, so the second
  // round works only if Load puts the current key back to the root.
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

TEST(RegistryStoreFiles, RootKeysWithoutStoreRefuseChanges) {
  TRegistryStore Store;
  // The result is the same as for a file that does not exist yet, but there a write creates the
  // file. Here there is no file name to write to, so changes give rsNoStore.
  ASSERT_EQ(Store.Load(HKEY_USERS), TLoadResult::lrMissing);
  EXPECT_EQ(Store.CreateKey("Software", true), TRegStatus::rsNoStore);
  EXPECT_EQ(Store.WriteValue("A", {TRegDataType::rdString, "x"}), TRegStatus::rsNoStore);
  EXPECT_FALSE(Store.KeyExists("Software"));
}

// --- Writing ------------------------------------------------------------------------------

class RegistryStoreWriting : public ::testing::Test {
protected:
  // Nothing here creates "sub". The store remembers the name of the missing file, and the first
  // change has to make both the folder and the file.
  void SetUp() override {
    FileName = Folder.Path() + "/sub/store.xml";
    ASSERT_EQ(Store.LoadFile(FileName), TLoadResult::lrMissing);
  }
  // A failed ASSERT only leaves this helper, not the test that called it, so later checks still
  // run.
  void Write(std::string_view AName, TRegDataType AType, std::string AText) {
    ASSERT_EQ(Store.WriteValue(AName, {AType, std::move(AText)}), TRegStatus::rsOk) << AName;
  }

  TTempFolder Folder;
  std::string FileName;
  TRegistryStore Store;
};

TEST_F(RegistryStoreWriting, ChangesAreSavedAtOnceInTheFileForm) {
  ASSERT_EQ(Store.CreateKey("Software\\Halden Systems\\velora 6\\Server\\", true),
            TRegStatus::rsOk);
  // CreateKey with true also makes the new key current, and the path comes back without the
  // trailing separator that was passed in.
  EXPECT_EQ(Store.CurrentPath(), "Software\\Halden Systems\\velora 6\\Server");
  Write("Port", TRegDataType::rdInteger, "8100");
  Write("Blob", TRegDataType::rdBinary, "AAEC");
  Write("BinFolder", TRegDataType::rdString, "/opt/velora/bin");
  Write("Path", TRegDataType::rdExpandString, "$HOME/x & <y>");
  // Writing again replaces the value and its kind in place, whatever the name's case.
  Write("blob", TRegDataType::rdString, "now text");
  Write("BINFOLDER", TRegDataType::rdBinary, "AQID");
  // The whole text is compared, so order and spelling count as well. Entries stay in the order of
  // their first writing, and "BinFolder" keeps its first spelling although it was last written as
  // "BINFOLDER". A change of kind moves the data: Blob turns from element content into a Value
  // attribute, and BinFolder goes the other way.
  EXPECT_EQ(FileText(FileName), R"(<?xml version="1.0" encoding="UTF-8"?>
<Preferences>
  <Software>
    <Key Name="Halden Systems">
      <Key Name="velora 6">
        <Server>
          <Entry Name="Port" Type="Integer" Value="8100" />
          <Entry Name="Blob" Type="String" Value="now text" />
          <Entry Name="BinFolder" Type="Binary">AQID</Entry>
          <Entry Name="Path" Type="ExpandString" Value="$HOME/x &amp; &lt;y>" />
        </Server>
      </Key>
    </Key>
  </Software>
</Preferences>
)");
  // The per-user form: owner-only; no temporary file is left behind.
  EXPECT_EQ(FileMode(FileName), 0600u);
  std::vector<std::string> Files;
  for (const auto& Item : std::filesystem::directory_iterator(Folder.Path() + "/sub")) {
    Files.push_back(Item.path().filename().string());
  }
  std::sort(Files.begin(), Files.end());
  // The lock file stays beside the store after a save, so it belongs to the expected result.
  EXPECT_EQ(Files, (std::vector<std::string>{"store.xml", "store.xml.lock"}));

  TRegistryStore Other;
  ASSERT_EQ(Other.LoadFile(FileName), TLoadResult::lrLoaded);
  ASSERT_TRUE(Other.OpenKey("Software\\Halden Systems\\velora 6\\Server"));
  TRegValue Value;
  ASSERT_TRUE(Other.ReadValue("path", Value));
  EXPECT_EQ(Value.DataType, TRegDataType::rdExpandString);
  EXPECT_EQ(Value.Text, "$HOME/x & <y>");
  EXPECT_EQ(Other.GetValueNames(), (std::vector<std::string>{"Port", "Blob", "BinFolder", "Path"}));
}

TEST_F(RegistryStoreWriting, EveryKeyNameGivesAWellFormedFile) {
  const std::vector<std::string> Names = {"Plain_1.x-y",
                                          "Halden Systems",
                                          "Entry",
                                          "entry",
                                          "Key",
                                          "a/b",
                                          "1st",
                                          "\xC3\xBC"
                                          "ber",
                                          "x<y&\"z'"};
  // With false the new key does not become current, so all the names land side by side at the
  // root. With true each would be created inside the one before.
  for (const std::string& Name : Names) {
    ASSERT_EQ(Store.CreateKey(Name, false), TRegStatus::rsOk) << Name;
  }
  // "Entry" and "entry" are one key, as names match without regard to case.
  std::vector<std::string> Expected = Names;
  // Index 3 is "entry", which found the key "Entry" already there. Creating an existing key
  // succeeds and keeps the first spelling.
  Expected.erase(Expected.begin() + 3);

  TRegistryStore Other;
  ASSERT_EQ(Other.LoadFile(FileName), TLoadResult::lrLoaded) << Other.ErrorText();
  EXPECT_EQ(Other.GetKeyNames(), Expected);
  EXPECT_FALSE(Other.ValueExists("Entry")); // a key, not a value
  for (const std::string& Name : Expected) {
    // The leading separator is needed because the previous round left another key open. The slash
    // in "a/b" is part of the name and does not separate keys.
    EXPECT_TRUE(Other.OpenKey("\\" + Name)) << Name;
    EXPECT_EQ(Other.CurrentPath(), Name);
  }
}

TEST_F(RegistryStoreWriting, DeletingKeysAndValues) {
  // Creates A, B and C in one call and leaves C current, so the value written next goes into C.
  ASSERT_EQ(Store.CreateKey("A\\B\\C", true), TRegStatus::rsOk);
  Write("V", TRegDataType::rdString, "c");
  ASSERT_TRUE(Store.OpenKey("\\A"));
  Write("W", TRegDataType::rdString, "a");
  // Values are no sub-keys.
  ASSERT_TRUE(Store.OpenKey("B\\C"));
  EXPECT_FALSE(Store.HasSubKeys());
  EXPECT_TRUE(Store.GetKeyNames().empty());
  EXPECT_EQ(Store.DeleteValue("v"), TRegStatus::rsOk);
  EXPECT_EQ(Store.DeleteValue("v"), TRegStatus::rsNotFound);
  // The value is put back so that its absence after the key is deleted comes from that deletion
  // and not from the one above.
  Write("V", TRegDataType::rdString, "again");

  // Deleting the key that holds the current one leaves the current key gone.
  EXPECT_EQ(Store.DeleteKey("\\A\\b"), TRegStatus::rsOk);
  EXPECT_FALSE(Store.ValueExists("V"));
  // A write to a key that is gone fails instead of creating the key again, so a store cannot bring
  // back what was deleted.
  EXPECT_EQ(Store.WriteValue("V", {TRegDataType::rdString, "x"}), TRegStatus::rsNotFound);
  EXPECT_FALSE(Store.OpenKey("C"));
  EXPECT_EQ(Store.DeleteKey("\\A\\B"), TRegStatus::rsNotFound);
  // The root key cannot be deleted.
  EXPECT_EQ(Store.DeleteKey("\\"), TRegStatus::rsNotFound);
  EXPECT_EQ(Store.DeleteKey(""), TRegStatus::rsNotFound);

  TRegistryStore Other;
  ASSERT_EQ(Other.LoadFile(FileName), TLoadResult::lrLoaded);
  ASSERT_TRUE(Other.OpenKey("A"));
  EXPECT_FALSE(Other.HasSubKeys());
  EXPECT_EQ(Other.GetValueNames(), std::vector<std::string>{"W"});
  // Closing returns to the root, after which the store can be used again without a new load.
  Store.CloseKey();
  EXPECT_EQ(Store.CurrentPath(), "");
  EXPECT_EQ(Store.GetKeyNames(), std::vector<std::string>{"A"});
}

TEST_F(RegistryStoreWriting, StoresOnOneFileSeeAndKeepEachOthersChanges) {
  TRegistryStore Other;
  ASSERT_EQ(Other.LoadFile(FileName), TLoadResult::lrMissing);
  // Both stores were bound while no file existed. Other finds this value without loading again, so
  // each operation has to notice that the file has changed.
  Write("First", TRegDataType::rdString, "1");
  TRegValue Value;
  ASSERT_TRUE(Other.ReadValue("First", Value));
  EXPECT_EQ(Value.Text, "1");
  ASSERT_EQ(Other.WriteValue("Second", {TRegDataType::rdInteger, "2"}), TRegStatus::rsOk);
  Write("Third", TRegDataType::rdInteger, "3");
  // Each write must build on the file as it is now: First from one store, Second from the other,
  // then Third, and removing First leaves Second and Third. A store that saved its own older copy
  // would lose Second or bring First back.
  ASSERT_EQ(Other.DeleteValue("First"), TRegStatus::rsOk);

  TRegistryStore Fresh;
  ASSERT_EQ(Fresh.LoadFile(FileName), TLoadResult::lrLoaded);
  EXPECT_EQ(Fresh.GetValueNames(), (std::vector<std::string>{"Second", "Third"}));
  EXPECT_EQ(Store.GetValueNames(), Fresh.GetValueNames());
}

TEST_F(RegistryStoreWriting, AnUnreadableFileIsNeverOverwritten) {
  const std::string Broken = "<Preferences><Software></Preferences>";
  WriteFile(FileName, Broken);
  ASSERT_EQ(Store.LoadFile(FileName), TLoadResult::lrMalformed);
  // Creating, writing and deleting are all refused with rsReadFailed, since saving would replace
  // text that could still be repaired.
  EXPECT_EQ(Store.CreateKey("Software", true), TRegStatus::rsReadFailed);
  EXPECT_EQ(Store.WriteValue("A", {TRegDataType::rdString, "x"}), TRegStatus::rsReadFailed);
  EXPECT_EQ(Store.DeleteKey("Software"), TRegStatus::rsReadFailed);
  EXPECT_FALSE(Store.ErrorText().empty());
  EXPECT_EQ(FileText(FileName), Broken);
  // Mended by hand, it is taken up by the next operation.
  WriteFile(FileName, "<Preferences><Entry Name='A' Value='ok'/></Preferences>");
  TRegValue Value;
  ASSERT_TRUE(Store.ReadValue("A", Value));
  EXPECT_EQ(Value.Text, "ok");
}

TEST_F(RegistryStoreWriting, AFailedSaveLeavesFileAndStoreAsTheyWere) {
  // A name so long that no temporary file can be made beside it (this binds
  // root too, unlike file permissions).
  const std::string Long = Folder.Path() + "/" + std::string(244, 'n') + ".xml";
  ASSERT_EQ(Store.LoadFile(Long), TLoadResult::lrMissing);
  // Written only after the load, so the failing write also has to pick up a file that was missing
  // before.
  WriteFile(Long, "<Preferences><Entry Name='A' Value='old'/></Preferences>");
  const std::string Before = FileText(Long);
  EXPECT_EQ(Store.WriteValue("A", {TRegDataType::rdString, "new"}), TRegStatus::rsWriteFailed);
  EXPECT_EQ(Store.ErrorCode(), MapErrno(ENAMETOOLONG));
  EXPECT_NE(Store.ErrorText().find("File name too long"), std::string::npos);
  TRegValue Value;
  // The new value must not linger in memory after the failed save, or the store would report
  // something the file does not hold.
  ASSERT_TRUE(Store.ReadValue("A", Value));
  EXPECT_EQ(Value.Text, "old");
  EXPECT_EQ(FileText(Long), Before);
}

TEST_F(RegistryStoreWriting, ASavedFileKeepsItsModeAndLink) {
  Write("A", TRegDataType::rdString, "1");
  // 0640 differs from the 0600 given to a new file, so a save that applied the default mode again
  // would show.
  ASSERT_EQ(chmod(FileName.c_str(), 0640), 0);
  Write("A", TRegDataType::rdString, "2");
  EXPECT_EQ(FileMode(FileName), 0640u);

  // Through a symbolic link the link stays and its target is replaced.
  const std::string Link = Folder.Path() + "/link.xml";
  std::filesystem::create_symlink(FileName, Link);
  TRegistryStore Linked;
  ASSERT_EQ(Linked.LoadFile(Link), TLoadResult::lrLoaded);
  ASSERT_EQ(Linked.WriteValue("B", {TRegDataType::rdString, "3"}), TRegStatus::rsOk);
  EXPECT_TRUE(std::filesystem::is_symlink(Link));
  TRegValue Value;
  // Store works on the real file, so seeing B here proves that the write through the link reached
  // the target.
  EXPECT_TRUE(Store.ReadValue("B", Value));
}

TEST_F(RegistryStoreWriting, DeeplyNestedKeysAreRemovedWithoutRecursion) {
  // Deep enough that a function calling itself once per level would be likely to exhaust the stack
  // while loading, saving or deleting.
  constexpr int Depth = 200000;
  std::string Text = "<Preferences>";
  for (int I = 0; I < Depth; ++I) {
    Text += "<k>";
  }
  Text += "<Entry Name='Deep' Value='x'/>";
  for (int I = 0; I < Depth; ++I) {
    Text += "</k>";
  }
  Text += "<Entry Name='Kept' Value='y'/></Preferences>";
  WriteFile(FileName, Text);
  ASSERT_EQ(Store.LoadFile(FileName), TLoadResult::lrLoaded);
  // Indenting this would take gigabytes: it is saved without indentation.
  Write("Added", TRegDataType::rdString, "z");
  // The margin of 200 bytes covers the XML declaration and the added entry. Two spaces per level,
  // on the way in and out, would come to about 2 x 200000 x 200000 = 80 billion bytes.
  EXPECT_LT(FileText(FileName).size(), Text.size() + 200);
  TRegistryStore Other;
  ASSERT_EQ(Other.LoadFile(FileName), TLoadResult::lrLoaded);
  EXPECT_EQ(Other.GetValueNames(), (std::vector<std::string>{"Kept", "Added"}));

  EXPECT_EQ(Store.DeleteKey("k"), TRegStatus::rsOk);
  EXPECT_EQ(Store.GetValueNames(), (std::vector<std::string>{"Kept", "Added"}));
  EXPECT_LT(FileText(FileName).size(), 200u);
}

TEST(RegistryStoreFiles, TheMachineWideStoreIsReadableByAll) {
  TTempFolder Folder;
  TScopedEnvironment Environment;
  Environment.Set("VELORA_COMMON_APPDATA_DIR", Folder.Path() + "/common");
  TRegistryStore Store;
  ASSERT_EQ(Store.Load(HKEY_LOCAL_MACHINE), TLoadResult::lrMissing);
  ASSERT_EQ(Store.CreateKey("Software", true), TRegStatus::rsOk);
  // A new file bound through this root key gets 0644, where one bound by LoadFile gets 0600.
  EXPECT_EQ(FileMode(RegistryStoreFileName(HKEY_LOCAL_MACHINE)), 0644u);
}

} // namespace
} // namespace velora::platform
