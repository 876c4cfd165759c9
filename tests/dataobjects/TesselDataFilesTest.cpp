/*
 * Checks how a storage is loaded from and saved to streams and files, held open, backed up,
 * snapshotted, saved in the background and watched. Each test works in a temporary folder of its
 * own and under a clock it can move, which decides the dates of backups. A save writes a hidden
 * temporary file beside the document and then puts it in the document's place. A replace hook lets
 * tests fail, crash or look around at that point. The background saver works on its own thread, so
 * tests poll its counters and read files and state only after the expected count is reached. The
 * hook, the clock and the template name are shared by the whole process and are reset by the
 * fixture.
 */
#include "DataTestSupport.h"

#include "dataobjects/TesselDataSaver.h"
#include "dataobjects/TesselDataSnapshot.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselZLib.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace velora::datatest {
namespace {

namespace fs = std::filesystem;

// A clock that tests move: 2024-03-05 10:00:00 UTC at the start.
class TMovableClock : public TTesselClock {
public:
  static constexpr std::int64_t Start = 1709632800000;
  static constexpr std::int64_t Day = 86400000;
  std::int64_t UtcMilliseconds() const override { return FNow.load(); }
  void Advance(std::int64_t AMilliseconds) { FNow += AMilliseconds; }

private:
  // Atomic, so another thread, such as a background saver's, can ask for the time while a test
  // moves it.
  std::atomic<std::int64_t> FNow{Start};
};

// A storage whose missing file is replaced by a template.
class TTemplateStorage : public TTestStorage {
  VELORA_DATA_CLASS(TTemplateStorage, TTestStorage, u"TemplateStorage", u"Mit Vorlage")
public:
  // Shared by all instances, so a test that sets it changes every later load of a missing file
  // until it is cleared. The fixture clears it for each test.
  static inline UString Template;
  // Saves of every instance: the background saver's copies count here.
  static inline std::atomic<int> AllSaves{0};
  // Counted per instance, unlike AllSaves. The difference between the two shows whether a save ran
  // on the document or on a copy of it.
  int Loads = 0;
  int Saves = 0;

protected:
  UString GetTemplateFileName() const override { return Template; }
  void AfterLoad() override { ++Loads; }
  void AfterSave() override {
    ++Saves;
    ++AllSaves;
  }
};

// A storage class without a registered factory.
class TUnregisteredStorage : public TTemplateStorage {
  // It derives from a registered class but must not be registered itself. Tests use it for the
  // paths taken when no copy can be made.
  VELORA_DATA_CLASS(TUnregisteredStorage, TTemplateStorage, u"UnregisteredStorage", u"Ohne")
};

// Polls every 5 ms and returns false once the time is over. The condition is looked at before the
// clock, so one that comes true during the last sleep still counts.
bool WaitUntil(const std::function<bool()>& ACondition, int AMilliseconds = 10000) {
  const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > End) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A file that cannot be opened reads as an empty string, so comparing two missing files would
// succeed.
std::string ReadBytes(const fs::path& APath) {
  std::ifstream In(APath, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Replaces the contents. The folder must exist already, since the stream does not create it and
// reports no error here.
void WriteBytes(const fs::path& APath, const std::string& ABytes) {
  std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
  Out << ABytes;
}

// Hidden names are included, so a forgotten temporary file shows up in a comparison. The names are
// sorted because a directory is listed in no fixed order.
std::vector<std::string> FolderEntries(const fs::path& AFolder) {
  std::vector<std::string> Result;
  for (const auto& Entry : fs::directory_iterator(AFolder)) {
    Result.push_back(Entry.path().filename().string());
  }
  std::sort(Result.begin(), Result.end());
  return Result;
}

class TesselDataFilesTest : public DataTest {
protected:
  TesselDataFilesTest() {
    RegisterDataStorageClass<TTestStorage>();
    RegisterDataStorageClass<TTemplateStorage>();
    TTemplateStorage::Template.clear();
    TTemplateStorage::AllSaves = 0;
    SetClock(&Clock);
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal. The path is copied into Folder before the array ends.
    char Template[] = "/tmp/velora-files-XXXXXX";
    Folder = mkdtemp(Template);
  }
  ~TesselDataFilesTest() override {
    // A test that stops at a failed ASSERT may leave its hook installed, and the next test would
    // then save through it. Removing the folder with an error code keeps the destructor from
    // throwing.
    SetDataFileReplaceHook(nullptr);
    SetClock(nullptr);
    std::error_code Error;
    fs::remove_all(Folder, Error);
  }

  UString PathOf(const std::string& AName) const { return FromUtf8((Folder / AName).string()); }

  // A storage holding the named items, not modified.
  template <class T = TTestStorage>
  TTesselDataPtr<T> Storage(std::initializer_list<const char*> A) {
    TTesselDataPtr<T> Result = T::Create();
    for (const char* Name : A) {
      Result->AddItem(FromUtf8(Name));
    }
    // Adding items marks the storage as modified, so the flag is cleared last. A test that then
    // finds it set knows that its own steps set it.
    Result->SetModified(false);
    return Result;
  }

  TMovableClock Clock;
  fs::path Folder;
};

// --- Streams ----------------------------------------------------------------------------------

TEST_F(TesselDataFilesTest, StreamsRoundTripAndKeepOrClearModifiedByForm) {
  struct TCase {
    const char* Name;
    std::function<void(TTestStorage&, TStream&)> Save;
    std::function<void(TTestStorage&, TStream&)> Load;
    bool ModifiedAfter; // when loaded into a modified storage
  };
  // The forms differ in one point: loading the binary form clears Modified, while XML and ZIP
  // leave the flag as it was.
  const TCase Cases[] = {
      {"XML", [](TTestStorage& S, TStream& M) { S.SaveToXMLStream(M); },
       [](TTestStorage& S, TStream& M) { S.LoadFromXMLStream(M); }, true},
      {"binary", [](TTestStorage& S, TStream& M) { S.SaveToBinStream(M); },
       [](TTestStorage& S, TStream& M) { S.LoadFromBinStream(M); }, false},
      {"ZIP", [](TTestStorage& S, TStream& M) { S.SaveToZIPStream(M); },
       [](TTestStorage& S, TStream& M) { S.LoadFromZIPStream(M); }, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Source = Storage({"a", "b"});
    Source->SetFileVersion(7);
    TTesselMemoryStream Stream;
    C.Save(*Source, Stream);
    auto Target = Storage({"x"});
    Target->SetModified(true);
    // Saving leaves the position at the end, and reading from there would find nothing.
    Stream.SetPosition(0);
    C.Load(*Target, Stream);
    EXPECT_EQ(Names(*Target->Items), "a,b");
    // Read under locked change tracking: the stored version, not one counted up.
    EXPECT_EQ(Target->FileVersion(), 7);
    EXPECT_EQ(Target->Modified(), C.ModifiedAfter);
  }
}

TEST_F(TesselDataFilesTest, ZipStreamIsPlainZlibOfTheBinaryForm) {
  auto Source = Storage({"a"});
  TTesselMemoryStream Binary;
  Source->SaveToBinStream(Binary);
  TTesselMemoryStream Zip;
  Source->SaveToZIPStream(Zip);
  const std::string Inflated =
      ZDecompress(std::string_view(reinterpret_cast<const char*>(Zip.Memory()), Zip.GetSize()));
  EXPECT_EQ(Inflated,
            std::string(reinterpret_cast<const char*>(Binary.Memory()), Binary.GetSize()));
  // Level 9: the second byte of the zlib header says "best compression".
  EXPECT_EQ(static_cast<unsigned>(Zip.Memory()[1]) >> 6, 3u);
}

// Every load that fails leaves contents, change log, FileName and Modified as they were.
TEST_F(TesselDataFilesTest, FailedLoadsLeaveTheStorageAsItWas) {
  auto Good = Storage({"g1", "g2"});
  TTesselMemoryStream Binary;
  Good->SaveToBinStream(Binary);
  const std::string Cut(reinterpret_cast<const char*>(Binary.Memory()),
                        static_cast<std::size_t>(Binary.GetSize() - 3));
  TTesselMemoryStream Zip;
  Good->SaveToZIPStream(Zip);
  std::string BadZip(reinterpret_cast<const char*>(Zip.Memory()), Zip.GetSize());
  // Two kinds of damage: a flipped byte in the middle of the packed data, and the last four bytes,
  // the checksum, cut off.
  BadZip[BadZip.size() / 2] = static_cast<char>(BadZip[BadZip.size() / 2] ^ 0x55);
  BadZip.resize(BadZip.size() - 4);
  // Well-formed, but an item of a class nobody registered: the read fails
  // after the storage was cleared.
  const std::string BadXML = "<Storage><Items><Items><Item Class=\"TestItem\" "
                             "ID=\"{A0000000-0000-0000-0000-000000000001}\"><Name>new</Name>"
                             "</Item><Item Class=\"NoSuchClass\" "
                             "ID=\"{A0000000-0000-0000-0000-000000000002}\" /></Items></Items>"
                             "</Storage>";
  WriteBytes(Folder / "bad.xml", BadXML);
  WriteBytes(Folder / "bad.bin", Cut);

  struct TCase {
    const char* Name;
    std::function<void(TTestStorage&)> Load;
  };
  // Every way of loading is covered once, from the streams to the files that are opened and held.
  // The bad files exist and can be read, so the failure comes from their contents.
  const TCase Cases[] = {
      {"XML stream",
       [&](TTestStorage& S) {
         TReadOnlyMemoryStream M(BadXML.data(), static_cast<std::int64_t>(BadXML.size()));
         S.LoadFromXMLStream(M);
       }},
      {"binary stream",
       [&](TTestStorage& S) {
         TReadOnlyMemoryStream M(Cut.data(), static_cast<std::int64_t>(Cut.size()));
         S.LoadFromBinStream(M);
       }},
      {"ZIP stream",
       [&](TTestStorage& S) {
         TReadOnlyMemoryStream M(BadZip.data(), static_cast<std::int64_t>(BadZip.size()));
         S.LoadFromZIPStream(M);
       }},
      {"LoadFromFile",
       [&](TTestStorage& S) {
         S.LoadFromFile(PathOf("bad.xml"));
       }},
      {"LoadFromFile with time-out",
       [&](TTestStorage& S) {
         S.LoadFromFile(PathOf("bad.xml"), 0);
       }},
      {"LoadFromBinFile",
       [&](TTestStorage& S) {
         S.LoadFromBinFile(PathOf("bad.bin"));
       }},
      {"OpenFile",
       [&](TTestStorage& S) {
         S.OpenFile(PathOf("bad.xml"), false);
       }},
      {"OpenFileExclusive",
       [&](TTestStorage& S) {
         S.OpenFileExclusive(PathOf("bad.xml"));
       }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto S = Storage({"keep1", "keep2"});
    // Switched on after keep1 and keep2, so the log holds just what adding keep3 leaves. The file
    // name differs from the files loaded below, so a load that took over their name would be
    // noticed.
    S->ChangeLog().Activate();
    S->AddItem(u"keep3");
    S->SetFileName(PathOf("doc.xml"));
    ASSERT_TRUE(S->Modified());
    const std::int32_t Operations = S->ChangeLog().OperationCount();
    const std::int64_t Version = S->FileVersion();
    // Without any operations, the later check for twice as many would compare 0 with 0 and prove
    // nothing.
    ASSERT_GT(Operations, 0);
    EXPECT_ANY_THROW(C.Load(*S));
    EXPECT_EQ(Names(*S->Items), "keep1,keep2,keep3");
    EXPECT_EQ(S->ChangeLog().OperationCount(), Operations);
    EXPECT_EQ(S->FileVersion(), Version);
    EXPECT_EQ(S->FileName(), PathOf("doc.xml"));
    EXPECT_TRUE(S->Modified());
    EXPECT_FALSE(S->FileIsOpen());
    // The restored document still journals (one item: the same operations
    // again) and saves.
    S->AddItem(u"keep4");
    // keep4 journals the same kinds of entries as keep3, so the count doubles. A log left locked
    // or inactive by the failed load would stay at the old number.
    EXPECT_EQ(S->ChangeLog().OperationCount(), 2 * Operations);
    S->SaveToFile();
    auto Back = Storage({});
    Back->LoadFromFile(PathOf("doc.xml"));
    EXPECT_EQ(Names(*Back->Items), "keep1,keep2,keep3,keep4");
  }
}

// --- LoadFromFile -----------------------------------------------------------------------------

TEST_F(TesselDataFilesTest, LoadFromFileReadsTheFileOrTheTemplateOrNothing) {
  auto Doc = Storage({"doc"});
  Doc->SaveToFile(PathOf("doc.xml"));
  auto Tpl = Storage({"template"});
  Tpl->SaveToFile(PathOf("template.xml"));

  {
    SCOPED_TRACE("existing file");
    TTemplateStorage::Template = PathOf("template.xml");
    auto S = Storage<TTemplateStorage>({"old"});
    S->ChangeLog().Activate();
    // Gives the log something to lose. A successful load empties it, since its entries describe
    // changes to contents that are gone.
    S->AddItem(u"logged");
    S->LoadFromFile(PathOf("doc.xml"));
    EXPECT_EQ(Names(*S->Items), "doc");
    EXPECT_EQ(S->FileName(), PathOf("doc.xml"));
    EXPECT_FALSE(S->Modified());
    EXPECT_TRUE(S->ChangeLog().IsEmpty());
    EXPECT_EQ(S->Loads, 1);
  }
  {
    SCOPED_TRACE("missing file, template");
    TTemplateStorage::Template = PathOf("template.xml");
    auto S = Storage<TTemplateStorage>({"old"});
    S->LoadFromFile(PathOf("new.xml"));
    EXPECT_EQ(Names(*S->Items), "template");
    // The contents come from the template but the name is that of the missing file, so the next
    // save creates new.xml and leaves the template alone.
    EXPECT_EQ(S->FileName(), PathOf("new.xml"));
    EXPECT_FALSE(S->Modified());
    EXPECT_EQ(S->Loads, 1);
    EXPECT_FALSE(fs::exists(Folder / "new.xml")) << "loading writes nothing";
  }
  {
    SCOPED_TRACE("missing file, missing template");
    TTemplateStorage::Template = PathOf("no-template.xml");
    auto S = Storage<TTemplateStorage>({"old"});
    S->SetFileName(u"/before");
    S->SetModified(true);
    // Three loads without any source: a missing file, the same with a time-out of 0, and an empty
    // name. None of them throws or runs AfterLoad, so a caller cannot take a quiet return as proof
    // that something was read.
    S->LoadFromFile(PathOf("new.xml"));
    S->LoadFromFile(PathOf("new.xml"), 0);
    S->LoadFromFile(u"");
    EXPECT_EQ(Names(*S->Items), "old");
    EXPECT_EQ(S->FileName(), u"/before");
    EXPECT_TRUE(S->Modified());
    EXPECT_EQ(S->Loads, 0);
  }
  TTemplateStorage::Template.clear();
}

TEST_F(TesselDataFilesTest, FileFormatDecidesHowFilesAreWrittenAndRead) {
  auto S = Storage({"a"});
  S->SetFileFormat(TTesselDataFileFormat::ffBinary);
  S->SaveToFile(PathOf("doc.bin"));
  TTesselMemoryStream Binary;
  S->SaveToBinStream(Binary);
  EXPECT_EQ(ReadBytes(Folder / "doc.bin"),
            std::string(reinterpret_cast<const char*>(Binary.Memory()), Binary.GetSize()));
  auto Back = Storage({});
  // The reader has to be given the format as well. It is a property of the storage and is not
  // worked out here from the file's contents.
  Back->SetFileFormat(TTesselDataFileFormat::ffBinary);
  Back->LoadFromFile(PathOf("doc.bin"));
  EXPECT_EQ(Names(*Back->Items), "a");
}

// --- SaveToFile -------------------------------------------------------------------------------

TEST_F(TesselDataFilesTest, SaveCreatesTheFolderAndLeavesNoTemporaryFile) {
  TTemplateStorage::Template.clear();
  auto S = Storage<TTemplateStorage>({"a"});
  S->SetModified(true);
  S->SaveToFile(PathOf("sub/deeper/doc.xml"));
  EXPECT_EQ(S->FileName(), PathOf("sub/deeper/doc.xml"));
  EXPECT_FALSE(S->Modified());
  EXPECT_EQ(S->Saves, 1);
  // The exact listing proves two things: both missing folder levels were made, and no temporary
  // file stayed beside the document.
  EXPECT_EQ(FolderEntries(Folder / "sub/deeper"), std::vector<std::string>{"doc.xml"});
  TTesselMemoryStream XML;
  S->SaveToXMLStream(XML);
  EXPECT_EQ(ReadBytes(Folder / "sub/deeper/doc.xml"),
            std::string(reinterpret_cast<const char*>(XML.Memory()), XML.GetSize()));
  // An empty name skips the save altogether, so AfterSave does not run and the count stays at 1.
  S->SaveToFile(u"");
  EXPECT_EQ(S->Saves, 1);
}

TEST_F(TesselDataFilesTest, SaveKeepsTheFileModeAndRefusesAReadOnlyFile) {
  auto S = Storage({"a"});
  S->SaveToFile(PathOf("doc.xml"));
  const fs::path Doc = Folder / "doc.xml";
  // Reading and writing for the owner, reading for the group. A save puts a new file in the old
  // one's place, so the mode survives only if it is carried over to the new file.
  fs::permissions(Doc, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  S->AddItem(u"b");
  S->SaveToFile();
  EXPECT_EQ(fs::status(Doc).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // Renaming over a file needs write permission on the folder, not on the file. The rename alone
  // would therefore replace a read-only document, and the refusal has to come from a check of the
  // file itself.
  fs::permissions(Doc, fs::perms::owner_read);
  const std::string Before = ReadBytes(Doc);
  S->AddItem(u"c");
  try {
    S->SaveToFile();
    ADD_FAILURE() << "a read-only file was written";
  } catch (const ETesselFileHandleError& E) {
    EXPECT_EQ(E.ErrorCode(), 5u);
  }
  EXPECT_EQ(ReadBytes(Doc), Before);
  EXPECT_TRUE(S->Modified());
  EXPECT_EQ(FolderEntries(Folder), std::vector<std::string>{"doc.xml"});
}

TEST_F(TesselDataFilesTest, BackupsAreMadeOncePerDayWithTheStateBeforeTheFirstSave) {
  auto S = Storage({"v1"});
  S->SetCreateBackups(true);
  S->SaveToFile(PathOf("Plan.xml"));
  EXPECT_EQ(FolderEntries(Folder), std::vector<std::string>{"Plan.xml"})
      << "a new document has nothing to back up";
  const std::string V1 = ReadBytes(Folder / "Plan.xml");

  // The first save of the day over an existing file copies that file, V1, to the backup. The save
  // of v3 finds the day's backup and leaves it alone, so V2 is kept nowhere.
  S->AddItem(u"v2");
  S->SaveToFile();
  const std::string V2 = ReadBytes(Folder / "Plan.xml");
  S->AddItem(u"v3");
  S->SaveToFile();
  EXPECT_EQ(FolderEntries(Folder),
            (std::vector<std::string>{"Plan.2024-03-05.backup", "Plan.xml"}));
  EXPECT_EQ(ReadBytes(Folder / "Plan.2024-03-05.backup"), V1);

  // The next day's first save makes a second backup. It holds V3, the state the day began with,
  // and the backup of the day before is not touched.
  Clock.Advance(TMovableClock::Day);
  const std::string V3 = ReadBytes(Folder / "Plan.xml");
  S->AddItem(u"v4");
  S->SaveToFile();
  EXPECT_EQ(
      FolderEntries(Folder),
      (std::vector<std::string>{"Plan.2024-03-05.backup", "Plan.2024-03-06.backup", "Plan.xml"}));
  EXPECT_EQ(ReadBytes(Folder / "Plan.2024-03-05.backup"), V1);
  EXPECT_EQ(ReadBytes(Folder / "Plan.2024-03-06.backup"), V3);
  // Makes the check above mean something: if V2 and V3 were equal, a backup of the wrong state
  // would pass.
  EXPECT_NE(V2, V3);

  auto Back = Storage({});
  Back->LoadFromFile(PathOf("Plan.xml"));
  EXPECT_EQ(Names(*Back->Items), "v1,v2,v3,v4");
}

TEST_F(TesselDataFilesTest, BackupNameDropsOnlyTheLastExtension) {
  struct TCase {
    const char16_t* File;
    const char16_t* Backup;
  };
  // The date comes from the clock, which has not been moved here. In the last path only ".xml"
  // goes; "2023" stays in the name, and the dot in the folder "v.1" is no extension. The second
  // path has no extension, so nothing is dropped.
  const TCase Cases[] = {
      {u"/data/Plan.xml", u"/data/Plan.2024-03-05.backup"},
      {u"/data/Plan", u"/data/Plan.2024-03-05.backup"},
      {u"/data/v.1/Plan.2023.xml", u"/data/v.1/Plan.2023.2024-03-05.backup"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(ToUtf8(TTesselDataStorage::BackupFileName(C.File)), ToUtf8(C.Backup));
  }
}

TEST_F(TesselDataFilesTest, AFailedSaveLeavesFileAndModifiedAsTheyWere) {
  auto S = Storage({"a"});
  S->SaveToFile(PathOf("doc.xml"));
  const std::string Before = ReadBytes(Folder / "doc.xml");
  S->AddItem(u"b");
  // The hook runs after the temporary file is written and before it takes the document's name.
  // Throwing here is the latest point at which a save can still fail with the old document in
  // place.
  SetDataFileReplaceHook([](UStringView, UStringView) { throw EStreamError(u"disk gone"); });
  EXPECT_THROW(S->SaveToFile(), EStreamError);
  // Removed before the next attempt, so that the second failure comes from the folder and not from
  // the hook.
  SetDataFileReplaceHook(nullptr);
  EXPECT_EQ(ReadBytes(Folder / "doc.xml"), Before);
  EXPECT_TRUE(S->Modified());
  EXPECT_EQ(FolderEntries(Folder), std::vector<std::string>{"doc.xml"}) << "temporary file removed";

  // A folder that is a file cannot take the document.
  WriteBytes(Folder / "blocker", "x");
  EXPECT_THROW(S->SaveToFile(PathOf("blocker/doc.xml")), ETesselWin32Error);
  EXPECT_TRUE(S->Modified());
}

// A crash after the new content is on disk but before it takes the name: the
// document is the old one, whole; the next save empties the leftover and uses it.
TEST_F(TesselDataFilesTest, CrashBeforeTheRenameLeavesTheOldDocument) {
  // In the fast style the child is a fork that goes on from this point with S and Folder as they
  // are. Running the test again from the start in a new process would give the child another
  // folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  auto S = Storage({"old"});
  S->SaveToFile(PathOf("doc.xml"));
  const std::string Old = ReadBytes(Folder / "doc.xml");
  S->AddItem(u"new");
  // _exit ends the child without destructors, so nothing removes the temporary file, just as in a
  // crash. The parent's storage never ran that save and still holds the new item unsaved.
  EXPECT_EXIT(
      {
        SetDataFileReplaceHook([](UStringView, UStringView) { _exit(3); });
        S->SaveToFile();
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(ReadBytes(Folder / "doc.xml"), Old);
  EXPECT_EQ(FolderEntries(Folder), (std::vector<std::string>{".doc.xml.tmp", "doc.xml"}));
  auto Back = Storage({});
  Back->LoadFromFile(PathOf("doc.xml"));
  EXPECT_EQ(Names(*Back->Items), "old");

  // The leftover must not stand in the way: the save uses the same temporary name again and
  // renames it, so the listing shows the document alone.
  S->SaveToFile();
  EXPECT_EQ(FolderEntries(Folder), std::vector<std::string>{"doc.xml"});
  Back->LoadFromFile(PathOf("doc.xml"));
  EXPECT_EQ(Names(*Back->Items), "old,new");
}

TEST_F(TesselDataFilesTest, LeftoverSaveFilesAreRemovedAndNothingElse) {
  GTEST_FLAG_SET(death_test_style, "fast");
  auto S = Storage({"old"});
  S->SaveToFile(PathOf("doc.xml"));
  S->AddItem(u"new");
  EXPECT_EXIT(
      {
        SetDataFileReplaceHook([](UStringView, UStringView) { _exit(3); });
        S->SaveToFile();
      },
      ::testing::ExitedWithCode(3), "");
  // Beside the cut save's file: what is no such file, or not one of ours.
  fs::create_directories(Folder / "sub");
  // A matching name one level down, which shows that subfolders are not searched.
  std::ofstream(Folder / "sub" / ".doc.xml.tmp") << "below";
  std::ofstream(Folder / "sub" / "target") << "linked";
  // The link and the folder below have names that match, but they are not plain files and must
  // stay.
  fs::create_symlink(Folder / "sub" / "target", Folder / ".link.xml.tmp");
  fs::create_directory(Folder / ".dir.xml.tmp");
  // Each name fails in its own way. ".other.xml.tmp" is turned down by IsDocument, "doc.xml.tmp"
  // lacks the leading dot, and two have a wrong ending, one of them in capitals. "..tmp" leaves an
  // empty document name. ".held.xml.tmp" does match and stays only while it is held.
  for (const char* Name : {".other.xml.tmp", "doc.xml.tmp", ".doc.xml.tmp.1", ".doc.xml.TMP",
                           "..tmp", ".held.xml.tmp"}) {
    std::ofstream(Folder / Name) << "other";
  }
  // Gets the document's name with the leading dot and ".tmp" taken off, so ".doc.xml.tmp" is asked
  // about as "doc.xml".
  const auto IsDocument = [](UStringView AName) {
    return AName != u"other.xml" && AName.ends_with(u".xml");
  };
  // Turns the result into sorted pairs of path and error code, so the order in which the folder is
  // read does not matter. Code 0 means that the file was removed.
  const auto Remove = [&](const fs::path& AFolder) {
    std::vector<std::pair<std::string, std::uint32_t>> Result;
    for (const auto& File :
         TTesselDataStorage::RemoveLeftoverSaveFiles(FromUtf8(AFolder.string()), IsDocument)) {
      Result.emplace_back(ToUtf8(File.FileName), File.Error);
    }
    std::sort(Result.begin(), Result.end());
    return Result;
  };
  using TFound = std::vector<std::pair<std::string, std::uint32_t>>;
  {
    // A save that holds its file now keeps it (sharing violation).
    TTesselFileHandle Held(PathOf(".held.xml.tmp"), TTesselFileOpenMode::fomOpenReadWrite,
                           TTesselFileAccessMode::famShareExclusive);
    EXPECT_EQ(Remove(Folder), (TFound{{(Folder / ".doc.xml.tmp").string(), 0},
                                      {(Folder / ".held.xml.tmp").string(), 32}}));
  }
  EXPECT_EQ(FolderEntries(Folder),
            (std::vector<std::string>{"..tmp", ".dir.xml.tmp", ".doc.xml.TMP", ".doc.xml.tmp.1",
                                      ".held.xml.tmp", ".link.xml.tmp", ".other.xml.tmp", "doc.xml",
                                      "doc.xml.tmp", "sub"}));
  EXPECT_EQ(FolderEntries(Folder / "sub"), (std::vector<std::string>{".doc.xml.tmp", "target"}));
  // The handle was closed with the block above, so the file refused with 32 can go now. It is the
  // only one reported, because files that do not qualify are left out of the result.
  EXPECT_EQ(Remove(Folder), (TFound{{(Folder / ".held.xml.tmp").string(), 0}}));
  EXPECT_TRUE(Remove(Folder / "missing").empty());
  auto Back = Storage({});
  Back->LoadFromFile(PathOf("doc.xml"));
  EXPECT_EQ(Names(*Back->Items), "old");
}

// --- Held files -------------------------------------------------------------------------------

TEST_F(TesselDataFilesTest, OpenFileHoldsTheFileAndStoreFileWritesIt) {
  auto S = Storage({"a"});
  S->SaveToFile(PathOf("doc.xml"));
  auto Held = Storage({});
  Held->OpenFile(PathOf("doc.xml"), false);
  ASSERT_TRUE(Held->FileIsOpen());
  EXPECT_FALSE(Held->FileIsReadOnly());
  EXPECT_EQ(Names(*Held->Items), "a");
  // Others may read it but not write it.
  EXPECT_NO_THROW(TTesselFileStream(PathOf("doc.xml"), TTesselFileOpenMode::fomOpenRead,
                                    TTesselFileAccessMode::famShareDenyNone));
  EXPECT_THROW(TTesselFileStream(PathOf("doc.xml"), TTesselFileOpenMode::fomOpenReadWrite,
                                 TTesselFileAccessMode::famShareDenyNone),
               ETesselFileHandleError);

  Held->AddItem(u"b");
  // Storing replaces the file under the name, and a hold on the old file would no longer protect
  // the document. The storage has to hold the new one afterwards, as the refused open below shows.
  Held->StoreFile();
  EXPECT_FALSE(Held->Modified());
  EXPECT_TRUE(Held->FileIsOpen());
  // Still held: the replaced file is the one held now.
  EXPECT_THROW(TTesselFileStream(PathOf("doc.xml"), TTesselFileOpenMode::fomOpenReadWrite,
                                 TTesselFileAccessMode::famShareDenyNone),
               ETesselFileHandleError);

  // SaveToFile of a storage that holds its file writes the held file.
  Held->AddItem(u"c");
  // The name passed in is ignored while a file is held: no other.xml appears and FileName stays.
  // Close the file first to save elsewhere.
  Held->SaveToFile(PathOf("other.xml"));
  EXPECT_EQ(Held->FileName(), PathOf("doc.xml"));
  EXPECT_FALSE(fs::exists(Folder / "other.xml"));
  EXPECT_TRUE(Held->FileIsOpen());
  Held->AddItem(u"d");
  Held->StoreFile();
  Held->CloseFile();
  EXPECT_FALSE(Held->FileIsOpen());
  auto Back = Storage({});
  Back->LoadFromFile(PathOf("doc.xml"));
  EXPECT_EQ(Names(*Back->Items), "a,b,c,d");
  EXPECT_EQ(FolderEntries(Folder), std::vector<std::string>{"doc.xml"});
}

TEST_F(TesselDataFilesTest, ReadOnlyHeldFilesAreNotStored) {
  auto S = Storage({"a"});
  S->SaveToFile(PathOf("doc.xml"));
  auto Held = Storage({});
  // Opened for reading only, the contents can still be changed in memory. The error comes at
  // StoreFile and not when the item is added.
  Held->OpenFile(PathOf("doc.xml"), true);
  EXPECT_TRUE(Held->FileIsReadOnly());
  Held->AddItem(u"b");
  try {
    Held->StoreFile();
    ADD_FAILURE() << "a file opened read-only was written";
  } catch (const ETesselFileHandleError& E) {
    EXPECT_EQ(E.ErrorCode(), 5u);
  }
  // Starting a new document also lets go of the held file.
  Held->NewFile();
  EXPECT_FALSE(Held->FileIsOpen());
  Held->StoreFile(); // nothing held: nothing happens
  // Opening a missing file neither throws nor creates it. A caller has to ask FileIsOpen to know
  // whether a file is held.
  Held->OpenFile(PathOf("missing.xml"), false);
  EXPECT_FALSE(Held->FileIsOpen());
}

TEST_F(TesselDataFilesTest, StoreFileUnderANewNameHoldsThatFile) {
  auto S = Storage({"a"});
  S->SetFileName(PathOf("doc.xml"));
  // The last argument decides whether the storage takes the new name. With false it holds
  // sub/copy.xml while FileName remains doc.xml; with true both are sub/taken.xml. The missing
  // folder is made on the way.
  S->StoreFile(PathOf("sub/copy.xml"), false);
  EXPECT_EQ(S->FileName(), PathOf("doc.xml"));
  EXPECT_TRUE(S->FileIsOpen());
  S->StoreFile(PathOf("sub/taken.xml"), true);
  EXPECT_EQ(S->FileName(), PathOf("sub/taken.xml"));
  EXPECT_EQ(FolderEntries(Folder / "sub"), (std::vector<std::string>{"copy.xml", "taken.xml"}));
  EXPECT_THROW(TTesselFileStream(PathOf("sub/taken.xml"), TTesselFileOpenMode::fomOpenReadWrite,
                                 TTesselFileAccessMode::famShareDenyNone),
               ETesselFileHandleError);
  S->CloseFile();
  auto Back = Storage({});
  Back->LoadFromFile(PathOf("sub/copy.xml"));
  EXPECT_EQ(Names(*Back->Items), "a");
}

// --- Snapshots --------------------------------------------------------------------------------

TEST_F(TesselDataFilesTest, SnapshotFilesHoldStorageAndChangeLog) {
  auto S = Storage({"a"});
  S->SetFileName(PathOf("Plan.xml"));
  S->ChangeLog().Activate();
  S->AddItem(u"b");
  TTesselDataSnapshot Snapshot(*S);
  // The ID in the name gives every snapshot of one document a file of its own beside it.
  EXPECT_EQ(Snapshot.FileName(),
            PathOf("Plan.xml") + u"." + GUIDToString(Snapshot.ID()) + u".snapshot");
  Snapshot.SaveToFile();
  // Saving a snapshot clears Modified although the document's own file has not been written.
  EXPECT_FALSE(S->Modified());
  const std::int32_t Operations = S->ChangeLog().OperationCount();

  // The clearing and the new item change the log as well as the contents. Loading has to bring
  // back both, so the operation count is compared too.
  S->Items->Clear();
  S->AddItem(u"later");
  Snapshot.LoadFromFile();
  EXPECT_EQ(Names(*S->Items), "a,b");
  EXPECT_EQ(S->ChangeLog().OperationCount(), Operations);
  EXPECT_FALSE(S->Modified());

  Snapshot.DeleteFile();
  EXPECT_FALSE(fs::exists(ToUtf8(Snapshot.FileName())));
  Snapshot.LoadFromFile(); // missing: nothing
  EXPECT_EQ(Names(*S->Items), "a,b");
  // Deleting a file that is already gone raises no error.
  Snapshot.DeleteFile();
}

TEST_F(TesselDataFilesTest, SnapshotOfAStorageWithoutFileNameDoesNothing) {
  auto S = Storage({"a"});
  S->SetModified(true);
  // A snapshot's file name is built from that of the storage, which has none here. Saving then
  // writes nothing and leaves Modified set, so the unsaved state is not hidden.
  TTesselDataSnapshot Snapshot(*S);
  EXPECT_TRUE(Snapshot.FileName().empty());
  Snapshot.SaveToFile();
  EXPECT_TRUE(S->Modified());
  Snapshot.LoadFromFile();
  EXPECT_EQ(Names(*S->Items), "a");
  EXPECT_TRUE(FolderEntries(Folder).empty());
}

TEST_F(TesselDataFilesTest, SnapshotPersistentFormIsIDAndDescription) {
  auto S = Storage({});
  TTesselDataSnapshot Snapshot(*S);
  Snapshot.SetDescription(u"Ab");
  TTesselMemoryStream Stream;
  Snapshot.SaveToStream(Stream);
  // 16 bytes of ID, a four-byte count of characters and two UTF-16 units, 24 bytes in all.
  ASSERT_EQ(Stream.GetSize(), 16 + 4 + 4);
  EXPECT_EQ(std::memcmp(Stream.Memory(), &Snapshot.ID(), 16), 0);
  EXPECT_EQ(ToHex(Stream.Memory() + 16, 8), "02 00 00 00 41 00 62 00");
  TTesselDataSnapshot Other(*S);
  Stream.SetPosition(0);
  Other.LoadFromStream(Stream);
  // Loading takes over the stored ID in place of the new object's own, so the object then points
  // to the stored snapshot's file.
  EXPECT_EQ(Other.ID(), Snapshot.ID());
  EXPECT_EQ(Other.Description(), u"Ab");
}

// --- Background saver ---------------------------------------------------------------------------

TEST_F(TesselDataFilesTest, NewInstanceIsAnEmptyStorageOfTheRegisteredClass) {
  auto S = Storage<TTemplateStorage>({"a"});
  TTesselDataPtr<TTesselDataStorage> Copy = S->NewInstance();
  ASSERT_EQ(&Copy->ClassType(), &TTemplateStorage::StaticClass());
  // The copy keeps the document's ID but has neither items nor an owner. Filling it is left to the
  // caller.
  EXPECT_EQ(Copy->ID(), S->ID());
  EXPECT_EQ(static_cast<TTemplateStorage*>(Copy.get())->Items->Count(), 0);
  EXPECT_EQ(Copy->Owner(), nullptr);
  // A derived class needs a registration of its own.
  auto Unregistered = Storage<TUnregisteredStorage>({});
  // The factory of the registered base class is not used in its place, since that would quietly
  // produce a storage of the wrong class.
  EXPECT_THROW(Unregistered->NewInstance(), ETesselException);
}

// With a registered class the saver saves a copy through its SaveToFile (its
// hooks run on the copy); without one it writes the document's own form. Both
// keep the document's file format and write the same bytes.
TEST_F(TesselDataFilesTest, SaverWritesTheDocumentInItsFileFormat) {
  struct TCase {
    const char* Name;
    std::function<TTesselDataPtr<TTemplateStorage>()> Make;
    int CopySaves;
  };
  // With a copy, AfterSave runs once, on the copy, so AllSaves becomes 1. Without one the document
  // is written directly, no hook runs, and it stays 0.
  const TCase Cases[] = {
      {"registered", [] { return TTemplateStorage::Create(); }, 1},
      {"not registered",
       []() -> TTesselDataPtr<TTemplateStorage> { return TUnregisteredStorage::Create(); }, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTemplateStorage::AllSaves = 0;
    TTesselDataPtr<TTemplateStorage> S = C.Make();
    S->AddItem(u"a");
    S->AddItem(u"b");
    S->SetFileName(PathOf("doc.bin"));
    S->SetFileFormat(TTesselDataFileFormat::ffBinary);
    ASSERT_TRUE(S->Modified());
    EXPECT_FALSE(S->BackgroundSaver());
    // No saver is running yet. The request starts one, so StartBackgroundSaver need not be called
    // before it.
    S->SignalBackgroundSaver();
    EXPECT_TRUE(S->BackgroundSaver());
    ASSERT_TRUE(WaitUntil([&] { return S->BackgroundSaverThread()->SaveCount() == 1; }));
    EXPECT_FALSE(S->Modified());
    EXPECT_EQ(TTemplateStorage::AllSaves, C.CopySaves);
    EXPECT_EQ(S->Saves, 0) << "the document's own hooks do not run on the saver's thread";
    TTesselMemoryStream Binary;
    S->SaveToBinStream(Binary);
    EXPECT_EQ(ReadBytes(Folder / "doc.bin"),
              std::string(reinterpret_cast<const char*>(Binary.Memory()), Binary.GetSize()));
    // The saver is stopped before its file is removed, and the file goes so that the next case
    // cannot pass on what this one wrote.
    S->SetBackgroundSaver(false);
    EXPECT_FALSE(S->BackgroundSaver());
    fs::remove(Folder / "doc.bin");
  }
}

TEST_F(TesselDataFilesTest, SaverFoldsRequestsThatArriveWhileItWaits) {
  auto S = Storage({"a"});
  S->SetFileName(PathOf("doc.xml"));
  S->StartBackgroundSaver();
  TTesselDataStorageBackgroundSaverThread* Saver = S->BackgroundSaverThread();
  // The saver needs the read lock to take the contents, so the write lock holds it back while five
  // requests arrive. They ask for the same thing and end in one save.
  S->BeginWrite();
  for (int I = 0; I < 5; ++I) {
    S->SignalBackgroundSaver();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(fs::exists(Folder / "doc.xml")) << "saved under the write lock";
  S->EndWrite();
  ASSERT_TRUE(WaitUntil([&] { return Saver->SaveCount() == 1; }));
  // Gives a second, unwanted save time to happen. Checking right after the first would miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Saver->SaveCount(), 1);
  EXPECT_FALSE(Saver->SavePending());
}

TEST_F(TesselDataFilesTest, SaverLogsFailuresMarksModifiedAndRetries) {
  TLogCapture Log(DataStorageLogNamespace);
  // A plain file where the folder should be, so each try fails until the file is removed.
  WriteBytes(Folder / "blocker", "x");
  auto S = Storage({"a"});
  S->SetFileName(PathOf("blocker/doc.xml"));
  S->StartBackgroundSaver();
  TTesselDataStorageBackgroundSaverThread* Saver = S->BackgroundSaverThread();
  // Short delays, so three failures come well within the time WaitUntil allows.
  Saver->SetRetryDelays(20, 40);
  S->SignalBackgroundSaver();
  ASSERT_TRUE(WaitUntil([&] { return Saver->FailureCount() >= 3; }));
  EXPECT_TRUE(S->Modified());
  const std::vector<std::string> Entries = Log.Entries();
  ASSERT_GE(Entries.size(), 3u);
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the entry and leaves the error text behind it open.
  EXPECT_EQ(Entries[0].rfind("ERROR: \"" + (Folder / "blocker/doc.xml").string() +
                                 "\" konnte im Hintergrund nicht gespeichert werden: ",
                             0),
            0u)
      << Entries[0];

  // Once the folder can be made, the next retry saves without another request.
  fs::remove(Folder / "blocker");
  ASSERT_TRUE(WaitUntil([&] { return Saver->SaveCount() == 1; }));
  EXPECT_FALSE(S->Modified());
  auto Back = Storage({});
  Back->LoadFromFile(PathOf("blocker/doc.xml"));
  EXPECT_EQ(Names(*Back->Items), "a");
}

// A save waiting for its retry is run by the stop, at once.
TEST_F(TesselDataFilesTest, StoppingRunsThePendingSave) {
  WriteBytes(Folder / "blocker", "x");
  auto S = Storage({"a"});
  S->SetFileName(PathOf("blocker/doc.xml"));
  S->StartBackgroundSaver();
  TTesselDataStorageBackgroundSaverThread* Saver = S->BackgroundSaverThread();
  // With a minute between tries, a save that is done within ten seconds must have been started by
  // the stop and not by the retry.
  Saver->SetRetryDelays(60000, 60000);
  S->SignalBackgroundSaver();
  ASSERT_TRUE(WaitUntil([&] { return Saver->FailureCount() == 1; }));
  fs::remove(Folder / "blocker");
  const auto Start = std::chrono::steady_clock::now();
  S->StopBackgroundSaver();
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(10));
  EXPECT_FALSE(S->Modified());
  EXPECT_TRUE(fs::exists(Folder / "blocker/doc.xml"));
}

TEST_F(TesselDataFilesTest, FreeingAStorageRightAfterARequestSavesAndEnds) {
  {
    auto S = Storage({"a", "b"});
    S->SetFileName(PathOf("doc.xml"));
    // The block ends at once, most likely before the saver has begun. Destroying the storage has
    // to finish the pending save and end the thread before the contents go.
    S->SignalBackgroundSaver();
  }
  auto Back = Storage({});
  Back->LoadFromFile(PathOf("doc.xml"));
  EXPECT_EQ(Names(*Back->Items), "a,b");
}

// The stopping thread holds a read lock and a writer waits behind it: the
// saver cannot have the read lock, so it gives up instead of waiting forever.
TEST_F(TesselDataFilesTest, StopDoesNotWaitForeverForTheReadLock) {
  TLogCapture Log(DataStorageLogNamespace);
  auto S = Storage({"a"});
  S->SetFileName(PathOf("doc.xml"));
  S->StartBackgroundSaver();
  // The stop waits for the saver's thread while this thread still has its read lock, so neither
  // could go on. The limit of 100 ms on the saver's wait breaks that circle.
  S->BackgroundSaverThread()->SetStopLockWait(100);
  S->BeginRead();
  std::atomic<bool> Written{false};
  std::thread Writer([&] {
    S->BeginWrite();
    Written = true;
    S->EndWrite();
  });
  // The writer must really be queued before the save is requested. Until then the saver could
  // share the read lock and save normally.
  ASSERT_TRUE(WaitUntil([&] { return SyncWaiterCount(S->ReadWriteMutex()) > 0; }));
  S->SignalBackgroundSaver();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto Start = std::chrono::steady_clock::now();
  S->StopBackgroundSaver();
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
  // Released after the stop has returned. The writer can then get its lock and end, and the join
  // does not hang.
  S->EndRead();
  Writer.join();
  EXPECT_TRUE(Written);
  // The save was given up, and the log entry is the only trace of it.
  EXPECT_FALSE(fs::exists(Folder / "doc.xml"));
  const std::vector<std::string> Entries = Log.Entries();
  ASSERT_EQ(Entries.size(), 1u);
  EXPECT_EQ(Entries[0], "ERROR: \"" + (Folder / "doc.xml").string() +
                            "\" wurde beim Beenden nicht gespeichert: Die Lesesperre wurde nicht "
                            "frei.");
}

// --- Watchers of the process's own saves ------------------------------------------------------

// What a watcher is told, in order.
class TRecordingWatcher final : public TTesselDataFileWatcher {
public:
  struct TCall {
    bool Replacing;
    TTesselDataFileSignature New;
    bool Done;
  };
  void FileReplacing(const TTesselDataFileSignature& ANew) noexcept override {
    Add({true, ANew, false});
  }
  void FileReplaced(const TTesselDataFileSignature& ANew, bool Done) noexcept override {
    Add({false, ANew, Done});
  }
  // Returns the calls so far and empties the list, so each part of a test counts from zero.
  std::vector<TCall> Take() {
    const std::lock_guard<std::mutex> Guard(FLock);
    return std::exchange(FCalls, {});
  }
  std::size_t Count() {
    const std::lock_guard<std::mutex> Guard(FLock);
    return FCalls.size();
  }

private:
  void Add(const TCall& ACall) {
    const std::lock_guard<std::mutex> Guard(FLock);
    FCalls.push_back(ACall);
  }
  // The calls can come from a saver's thread while the test reads the list, so both sides take the
  // lock.
  std::mutex FLock;
  std::vector<TCall> FCalls;
};

// The watcher the replace hook looks at, and what it saw there.
TRecordingWatcher* GHookWatcher = nullptr;
// Global because the hook that fills them captures nothing and can reach only such variables.
std::size_t GCallsAtHook = 0;
TTesselDataFileSignature GFileAtHook;

TEST_F(TesselDataFilesTest, WatchersLearnOfTheStoragesOwnSavesBeforeTheNameShowsThem) {
  auto S = Storage({"a"});
  S->SaveToFile(PathOf("doc.xml"));
  const TTesselDataFileSignature First = DataFileSignature(PathOf("doc.xml"));
  ASSERT_TRUE(First.Exists);
  TRecordingWatcher Watcher;
  WatchDataFile(*S, PathOf("doc.xml"), Watcher);

  // Told before the rename, with what the name shows after it.
  GHookWatcher = &Watcher;
  SetDataFileReplaceHook([](UStringView, UStringView ATarget) {
    // At this point the watcher must have one call, the announcement, while the name still shows
    // the first file. A watcher that sees the new file appear therefore already knows that the
    // storage wrote it.
    GCallsAtHook = GHookWatcher->Count();
    GFileAtHook = DataFileSignature(ATarget);
  });
  S->AddItem(u"b");
  S->SaveToFile();
  const TTesselDataFileSignature Second = DataFileSignature(PathOf("doc.xml"));
  EXPECT_EQ(GCallsAtHook, 1u);
  EXPECT_TRUE(GFileAtHook == First);
  std::vector<TRecordingWatcher::TCall> Calls = Watcher.Take();
  ASSERT_EQ(Calls.size(), 2u);
  // The signature announced before the rename equals the one found under the name afterwards, so a
  // watcher can compare the two to recognise an own save.
  EXPECT_TRUE(Calls[0].Replacing && Calls[0].New == Second);
  EXPECT_TRUE(!Calls[1].Replacing && Calls[1].New == Second && Calls[1].Done);
  EXPECT_FALSE(Second == First);

  // A save that does not reach the name says so; the name shows the file before.
  SetDataFileReplaceHook([](UStringView, UStringView) { throw EStreamError(u"disk gone"); });
  S->AddItem(u"c");
  EXPECT_THROW(S->SaveToFile(), EStreamError);
  SetDataFileReplaceHook(nullptr);
  Calls = Watcher.Take();
  ASSERT_EQ(Calls.size(), 2u);
  // Even for a failed save the two calls come as a pair with the same signature. Done is false, so
  // the watcher can drop what it was told to expect.
  EXPECT_TRUE(Calls[0].Replacing && Calls[0].New == Calls[1].New);
  EXPECT_TRUE(!Calls[1].Replacing && !Calls[1].Done);
  EXPECT_TRUE(DataFileSignature(PathOf("doc.xml")) == Second);

  // The background saver's copy saves for the storage.
  S->SignalBackgroundSaver();
  ASSERT_TRUE(WaitUntil([&] { return S->BackgroundSaverThread()->SaveCount() == 1; }));
  // Taken as soon as the count reaches 1, so the saver must tell the watcher before it counts the
  // save.
  Calls = Watcher.Take();
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_TRUE(Calls[1].Done && Calls[1].New == DataFileSignature(PathOf("doc.xml")));
  S->StopBackgroundSaver();

  // Another storage's save of the file, the storage's save of another file,
  // and anything after the watch ends are not told.
  Storage({"x"})->SaveToFile(PathOf("doc.xml"));
  S->SaveToFile(PathOf("other.xml"));
  // Saving to other.xml made that the storage's file name. It is set back so that the last save
  // writes the watched file, and its silence can come only from the ended watch.
  S->SetFileName(PathOf("doc.xml"));
  UnwatchDataFile(Watcher);
  S->SaveToFile();
  EXPECT_EQ(Watcher.Count(), 0u);
}

TEST_F(TesselDataFilesTest, TheSaverOfAClassWithoutCopiesSavesForTheStorageToo) {
  TTesselDataPtr<TTemplateStorage> S = TUnregisteredStorage::Create();
  S->AddItem(u"a");
  S->SetFileName(PathOf("doc.xml"));
  TRecordingWatcher Watcher;
  WatchDataFile(*S, PathOf("doc.xml"), Watcher);
  // No copy can be made for this class, so the saver writes the document itself. The watcher must
  // still get both calls, as with a copy.
  S->SignalBackgroundSaver();
  ASSERT_TRUE(WaitUntil([&] { return S->BackgroundSaverThread()->SaveCount() == 1; }));
  const std::vector<TRecordingWatcher::TCall> Calls = Watcher.Take();
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_TRUE(Calls[1].Done && Calls[1].New == DataFileSignature(PathOf("doc.xml")));
  UnwatchDataFile(Watcher);
}

} // namespace
} // namespace velora::datatest
