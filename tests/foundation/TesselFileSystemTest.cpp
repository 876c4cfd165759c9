/*
 * Checks the static file system functions, the file, folder and drive entries and the enumerator
 * against a real temporary folder on Linux, expecting Windows semantics and error codes. CodeOf
 * turns a raised Windows error into a number, so that tables of paths and operations can be
 * compared with the codes they should give. Many tests end by listing the folder, since a failed
 * or aborted operation must leave neither partial nor temporary files behind. Locks and waits are
 * scripted through an operations object that takes effect while it is in scope, and sharing
 * conflicts come from streams held open in the same test.
 */
#include "foundation/TesselFileSystem.h"

#include "FileTestSupport.h"
#include "foundation/TesselFilePath.h"
#include "foundation/TesselFileStream.h"
#include "foundation/TesselHash.h"
#include "platform/Win32Errors.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace velora {
namespace {

namespace fs = std::filesystem;
using FS = TTesselFileSystem;
using A = TTesselFileAttribute;

class FileSystemTest : public ::testing::Test {
protected:
  std::string PathOf(const std::string& AName) const { return Folder.Path() + "/" + AName; }
  UString NameOf(const std::string& AName) const { return FromUtf8(PathOf(AName)); }
  // Tests that need a file in a subfolder make the folder first, with MakeFolder or with the
  // function under test.
  void MakeFile(const std::string& AName, const std::string& AContent = "x") const {
    WriteFileBytes(PathOf(AName), AContent);
  }
  void MakeFolder(const std::string& AName) const { fs::create_directories(PathOf(AName)); }
  // The names in the test folder, for checks that nothing else was left behind.
  std::set<std::string> FolderNames(const std::string& ASub = "") const {
    // A set, because the order in which a folder lists its entries is not defined. The iterator
    // leaves out only "." and "..", so a stray dot file would show up too.
    std::set<std::string> Result;
    for (const auto& E : fs::directory_iterator(ASub.empty() ? Folder.Path() : PathOf(ASub))) {
      Result.insert(E.path().filename().string());
    }
    return Result;
  }

  TTempFolder Folder;
};

// Returns 0 when nothing was raised, so comparing with 0 is also the check for success. Other
// exception types pass through and fail the test, which is why unsupported calls are checked with
// EXPECT_THROW instead.
template <class F> std::uint32_t CodeOf(F&& ACall) {
  try {
    ACall();
    return 0;
  } catch (const ETesselWin32Error& E) {
    return E.ErrorCode();
  }
}

// The file names of a list's entries, sorted.
std::set<std::string> NamesIn(TTesselArrayList& AList) {
  std::set<std::string> Result;
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    // The cast is unchecked: every item of the list has to be a file or folder entry. Equal names
    // collapse in the set, so callers that care about the number compare Count as well.
    Result.insert(ToUtf8(static_cast<TTesselAbstractFile*>(AList.GetItem(I))->Name()));
  }
  return Result;
}

// --- Existence and attributes ---------------------------------------------------------

TEST_F(FileSystemTest, ExistsAndIsDirectoryNeverRaise) {
  MakeFile("f");
  MakeFolder("d");
  // The part before the zero unit names a file that exists. Cut off there, the path would answer
  // true; it has to answer false, and without raising.
  UString WithZero = NameOf("f");
  WithZero.push_back(u'\0');
  const struct {
    UString Path;
    bool Exists, IsDirectory;
  } Cases[] = {
      {u"", false, false},        {NameOf("f"), true, false},     {NameOf("d"), true, true},
      {NameOf("d/"), true, true}, {NameOf("gone"), false, false}, {WithZero, false, false}};
  for (const auto& C : Cases) {
    EXPECT_EQ(FS::Exists(C.Path), C.Exists) << ToUtf8(C.Path);
    EXPECT_EQ(FS::IsDirectory(C.Path), C.IsDirectory) << ToUtf8(C.Path);
  }
}

TEST_F(FileSystemTest, AttributesMapToTheLinuxFacts) {
  MakeFile("plain");
  MakeFile(".hidden");
  MakeFile("ro");
  chmod(PathOf("ro").c_str(), 0444);
  MakeFolder("dir");
  MakeFolder(".config");
  // fattrNormal stands alone: it is reported when nothing else applies and gives way to hidden,
  // read-only or directory. Hidden comes from the leading dot of the last name, which must be
  // found in ".config/" despite the slash at the end.
  const struct {
    std::string Name;
    TTesselFileAttributes Attributes;
  } Cases[] = {
      {"plain", {A::fattrNormal}},
      {".hidden", {A::fattrHidden}},
      {"ro", {A::fattrReadOnly}},
      {"dir", {A::fattrDirectory}},
      {".config/", {A::fattrDirectory, A::fattrHidden}},
  };
  for (const auto& C : Cases) {
    // Comparing the bits checks the whole set, so an attribute too many fails as well.
    EXPECT_EQ(FS::GetAttributes(NameOf(C.Name)).Bits(), C.Attributes.Bits()) << C.Name;
  }
  EXPECT_EQ(CodeOf([&] { FS::GetAttributes(NameOf("gone")); }), platform::ERROR_FILE_NOT_FOUND);
}

TEST_F(FileSystemTest, SetAttributesKeepsOnlyReadOnly) {
  MakeFile("f");
  chmod(PathOf("f").c_str(), 0640);
  // Read-only takes the write bits away, 0640 to 0440; hidden and system have nowhere to go and
  // are dropped without an error.
  FS::SetAttributes(NameOf("f"), {A::fattrReadOnly, A::fattrHidden, A::fattrSystem});
  struct stat Info {};
  stat(PathOf("f").c_str(), &Info);
  EXPECT_EQ(Info.st_mode & 0777, 0440u);
  EXPECT_EQ(FS::GetFileMode(NameOf("f")), TTesselFileMode::fmodeReadOnly);
  // A set without read-only gives write permission back to the owner alone: 0440 becomes 0640
  // again, and the group gains nothing. Archive is not stored, so the file reads as normal
  // afterwards.
  FS::SetAttributes(NameOf("f"), {A::fattrArchive});
  stat(PathOf("f").c_str(), &Info);
  EXPECT_EQ(Info.st_mode & 0777, 0640u);
  EXPECT_EQ(FS::GetAttributes(NameOf("f")).Bits(), TTesselFileAttributes{A::fattrNormal}.Bits());
}

TEST_F(FileSystemTest, FileModeProbesRespectOtherOpens) {
  MakeFile("f");
  EXPECT_EQ(FS::GetFileMode(NameOf("f")), TTesselFileMode::fmodeReadWrite);
  // A missing file and a folder both answer fmodeUnknown, where other functions would raise.
  EXPECT_EQ(FS::GetFileMode(NameOf("gone")), TTesselFileMode::fmodeUnknown);
  EXPECT_EQ(FS::GetFileMode(FromUtf8(Folder.Path())), TTesselFileMode::fmodeUnknown);
  {
    TTesselFileStream Reader(NameOf("f"), TTesselFileOpenMode::fomOpenRead,
                             TTesselFileAccessMode::famShareDenyWrite);
    // Reader denies writing, so only reading is still possible and the answer drops from
    // read-write to read-only although the permissions are unchanged.
    EXPECT_EQ(FS::GetFileMode(NameOf("f")), TTesselFileMode::fmodeReadOnly);
  }
  // That this exclusive open succeeds also shows that the earlier probes left nothing open. Once
  // it is held, neither reading nor writing can be had, so the mode is unknown.
  TTesselFileStream Owner(NameOf("f"), TTesselFileOpenMode::fomOpenRead,
                          TTesselFileAccessMode::famShareExclusive);
  EXPECT_EQ(FS::GetFileMode(NameOf("f")), TTesselFileMode::fmodeUnknown);
}

// --- Times and sizes ----------------------------------------------------------------------

TEST_F(FileSystemTest, TimesAreSetAndReadInLocalOrUniversalTime) {
  MakeFile("f", "12345");
  // Europe/Berlin in winter: UTC + 1 hour.
  const TDateTime Utc = EncodeDateTime(2024, 1, 15, 12, 30, 45, 250);
  // The 250 ms belong to the check: a time kept in whole seconds would not compare equal.
  FS::SetLastWriteTimeUtc(NameOf("f"), Utc);
  EXPECT_DOUBLE_EQ(FS::GetLastWriteTimeUtc(NameOf("f")), Utc);
  EXPECT_DOUBLE_EQ(FS::GetLastWriteTime(NameOf("f")), EncodeDateTime(2024, 1, 15, 13, 30, 45, 250));

  const TDateTime Local = EncodeDateTime(2023, 7, 1, 8, 0, 0, 0); // summer: UTC + 2
  FS::SetLastAccessTime(NameOf("f"), Local);
  // 08:00 local summer time less two hours is 06:00 UTC. The offset must be the one for the date
  // given, not the one in force today.
  EXPECT_DOUBLE_EQ(FS::GetLastAccessTimeUtc(NameOf("f")), EncodeDateTime(2023, 7, 1, 6, 0, 0, 0));
  EXPECT_DOUBLE_EQ(FS::GetLastWriteTimeUtc(NameOf("f")), Utc); // untouched

  // A wildcard path answers for its first entry.
  EXPECT_DOUBLE_EQ(FS::GetLastWriteTimeUtc(NameOf("?")), Utc);
  EXPECT_EQ(FS::GetSize(NameOf("f")), 5);
  EXPECT_EQ(FS::GetSize(NameOf("*")), 5);
  // The folder is made only now because the wildcard checks above rely on f being the sole entry;
  // with two entries the first match would depend on the folder's order.
  MakeFolder("d");
  EXPECT_EQ(FS::GetSize(NameOf("d")), 0);
  // A wildcard without a match is reported like a missing file.
  EXPECT_EQ(CodeOf([&] { FS::GetLastWriteTime(NameOf("*.none")); }),
            platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CodeOf([&] { FS::GetSize(NameOf("gone")); }), platform::ERROR_FILE_NOT_FOUND);

  // Linux offers no way to set a creation time, so the setter raises instead of ignoring the
  // value, while the getter still answers.
  EXPECT_THROW(FS::SetCreationTime(NameOf("f"), Local), ENotSupportedException);
  EXPECT_GE(FS::GetCreationTime(NameOf("f")), 0.0);
}

TEST_F(FileSystemTest, SetTimeOpensForWritingAndHonoursSharing) {
  MakeFile("f");
  // Reading with others' writing denied is enough to block the change of time, because the setter
  // opens the file for writing and so comes under the share rule. The time 45000.0 itself does not
  // matter here.
  TTesselFileStream Reader(NameOf("f"), TTesselFileOpenMode::fomOpenRead,
                           TTesselFileAccessMode::famShareDenyWrite);
  EXPECT_EQ(CodeOf([&] { FS::SetLastWriteTime(NameOf("f"), 45000.0); }),
            platform::ERROR_SHARING_VIOLATION);
  EXPECT_EQ(CodeOf([&] { FS::SetLastWriteTime(NameOf("gone"), 45000.0); }),
            platform::ERROR_FILE_NOT_FOUND);
}

// --- Wildcards and listings ------------------------------------------------------------------

TEST_F(FileSystemTest, WildcardsFollowTheWindowsRules) {
  for (const char* Name : {"readme", "a.txt", "B.TXT", "ab.txt", "abc.txt", "a.b.c", "x.backup",
                           "x.backup.old", ".hidden", "data.tar.gz"}) {
    MakeFile(Name);
  }
  using S = std::set<std::string>;
  // Taken from the disk after the files were made, so "*.*" is held to find every name, including
  // the one without a dot.
  const S All = FolderNames();
  const struct {
    // With a wildcard, case is ignored, so "*.txt" finds B.TXT. Without one the pattern is looked
    // up as an exact name, so README does not find readme.
    const char* Pattern;
    S Names;
  } Cases[] = {
      {"*.*", All},
      {"*", All},
      {"*.", {"readme"}},
      {"*.txt", {"a.txt", "B.TXT", "ab.txt", "abc.txt"}},
      {"?.txt", {"a.txt", "B.TXT"}},
      {"a?.txt", {"a.txt", "ab.txt"}},
      {"a??.txt", {"a.txt", "ab.txt", "abc.txt"}},
      {"*.backup", {"x.backup"}},
      {"*.backup*", {"x.backup", "x.backup.old"}},
      {"readme.*", {"readme"}},
      {"data.*", {"data.tar.gz"}},
      {"*.tar.gz", {"data.tar.gz"}},
      {"a.b.?", {"a.b.c"}},
      {".*", {".hidden"}},
      {"readme", {"readme"}},
      {"README", {}}, // no wildcard: the exact name
      {"*.none", {}},
  };
  for (const auto& C : Cases) {
    TTesselArrayList List;
    const std::int32_t Count =
        FS::GetFiles(FromUtf8(Folder.Path()), FromUtf8(C.Pattern), {}, {}, &List);
    EXPECT_EQ(NamesIn(List), C.Names) << C.Pattern;
    // NamesIn cannot show an entry listed twice or a wrong return value; this ties the returned
    // count to the list.
    EXPECT_EQ(Count, List.Count()) << C.Pattern;
  }
}

TEST_F(FileSystemTest, GetFilesBuildsEntriesAndFilters) {
  MakeFile("f.txt", "1234");
  MakeFile(".h");
  MakeFolder("sub");
  MakeFolder(".cache");
  const UString Path = FromUtf8(Folder.Path());
  {
    TTesselArrayList List;
    EXPECT_EQ(FS::GetFiles(Path, u"*.*", {}, {}, &List), 4);
    // GetFiles returns dot names as well; the enumerator used on its own, tested further down,
    // leaves them out.
    EXPECT_EQ(NamesIn(List), (std::set<std::string>{"f.txt", ".h", "sub", ".cache"}));
    for (std::int32_t I = 0; I < List.Count(); ++I) {
      auto* Entry = static_cast<TTesselAbstractFile*>(List.GetItem(I));
      EXPECT_EQ(Entry->FullName(), TTesselFilePath::Combine(Path, Entry->Name()));
      // Shows only that the time was filled in; an entry never read from the disk has 0.0.
      EXPECT_GT(Entry->LastWriteTime(), 40000.0);
      if (Entry->Name() == u"f.txt") {
        // An ASSERT, so the test stops before the unchecked cast below could treat another type as
        // a file.
        ASSERT_TRUE(Entry->Is<TTesselFile>());
        EXPECT_EQ(static_cast<TTesselFile*>(Entry)->Size(), 4);
        EXPECT_EQ(Entry->Extension(), u"txt");
      }
      if (Entry->Name() == u"sub") {
        EXPECT_TRUE(Entry->Is<TTesselDirectory>());
      }
    }
  }
  // An entry has to have the attribute in Pos and must not have the one in Neg; an empty set asks
  // for nothing. Directory without hidden leaves sub, since .cache is hidden. Normal leaves f.txt,
  // since .h counts as hidden and not as normal.
  const struct {
    TTesselFileAttributes Pos, Neg;
    std::set<std::string> Names;
  } Cases[] = {
      {{A::fattrDirectory}, {}, {"sub", ".cache"}},
      {{}, {A::fattrHidden}, {"f.txt", "sub"}},
      {{A::fattrDirectory}, {A::fattrHidden}, {"sub"}},
      {{A::fattrNormal}, {}, {"f.txt"}},
  };
  for (const auto& C : Cases) {
    TTesselArrayList List;
    FS::GetFiles(Path, u"*", C.Pos, C.Neg, &List);
    EXPECT_EQ(NamesIn(List), C.Names);
  }
  // The list may be null when only the count is wanted.
  EXPECT_EQ(FS::GetFiles(Path, u"*.none", {}, {}, nullptr), 0);
  // Here the missing name is the folder to be searched, so the code is 3 and not 2. An existing
  // folder without a match is no error and gives 0.
  EXPECT_EQ(CodeOf([&] { FS::GetFiles(NameOf("gone"), u"*.*", {}, {}, nullptr); }),
            platform::ERROR_PATH_NOT_FOUND);
}

TEST_F(FileSystemTest, EnumeratorSkipsDotNamesCallsTheHandlerAndStopsOnAbort) {
  for (const char* Name : {"a.backup", "b.backup", "c.backup", ".d.backup", "e.txt"}) {
    MakeFile(Name);
  }
  TTesselFileEnumerator Enumerator(FromUtf8(Folder.Path()));
  // A new enumerator starts with the pattern that matches everything.
  EXPECT_EQ(Enumerator.SearchPattern(), u"*.*");
  Enumerator.SetSearchPattern(u"*.backup");
  std::vector<std::string> Seen;
  Enumerator.SetOnNextFile([&](TTesselFileEnumerator& Sender, TTesselAbstractFile& AFile) {
    EXPECT_EQ(&Sender, &Enumerator);
    Seen.push_back(ToUtf8(AFile.Name()));
  });
  // Four names end in .backup, but .d.backup is skipped, which leaves 3. Without a list the
  // handler is the only one to see the entries.
  EXPECT_EQ(Enumerator.Execute(nullptr), 3);
  std::sort(Seen.begin(), Seen.end());
  EXPECT_EQ(Seen, (std::vector<std::string>{"a.backup", "b.backup", "c.backup"}));

  TTesselFileEnumerator Stopping(FromUtf8(Folder.Path()));
  int Calls = 0;
  Stopping.SetOnNextFile([&](TTesselFileEnumerator& Sender, TTesselAbstractFile&) {
    // Abort takes effect after the current entry: the second one is still counted and added, and
    // nothing follows it. The flag remains set once Execute has returned.
    if (++Calls == 2) {
      Sender.Abort();
    }
  });
  TTesselArrayList List;
  EXPECT_EQ(Stopping.Execute(&List), 2);
  EXPECT_EQ(List.Count(), 2);
  EXPECT_TRUE(Stopping.Aborted());
}

TEST_F(FileSystemTest, FailedListingsTakeBackOnlyTheirOwnEntries) {
  for (const char* Name : {"a", "b", "c", "d"}) {
    MakeFile(Name);
  }
  TTesselArrayList List;
  // The caller's own entries: one equal by name to each entry the listing
  // makes, whatever order the folder gives, and one more.
  std::vector<TTesselObject*> Earlier;
  for (const char* Name : {"a", "b", "c", "d"}) {
    // These have the same full names as the entries the listing will create, so they are equal to
    // them. A clean-up that removed entries by equality could take the caller's objects instead of
    // its own.
    Earlier.push_back(new TTesselFile(NameOf(Name)));
  }
  Earlier.push_back(new TTesselFile(u"/elsewhere/x"));
  for (TTesselObject* Item : Earlier) {
    List.Add(Item);
  }

  TTesselFileEnumerator Enumerator(FromUtf8(Folder.Path()));
  int Calls = 0;
  Enumerator.SetOnNextFile([&](TTesselFileEnumerator&, TTesselAbstractFile&) {
    // Raising at the third of four entries breaks the listing off halfway.
    if (++Calls == 3) {
      throw std::runtime_error("handler");
    }
  });
  EXPECT_THROW(Enumerator.Execute(&List), std::runtime_error);
  ASSERT_EQ(List.Count(), static_cast<std::int32_t>(Earlier.size()));
  for (std::size_t I = 0; I < Earlier.size(); ++I) {
    // Compares pointers and not names, so swapping a caller's entry for an equal one made by the
    // listing would be noticed, as would a change of order.
    EXPECT_EQ(List.GetItem(static_cast<std::int32_t>(I)), Earlier[I]);
  }
  // GetFiles into a list that refuses the entries keeps nothing and leaks nothing.
  TTesselArrayList Sorted;
  Sorted.SetSorted(true);
  Sorted.SetDuplicates(TDuplicates::dupError); // entries compare equal: the second Add raises
  EXPECT_THROW(FS::GetFiles(FromUtf8(Folder.Path()), u"*", {}, {}, &Sorted),
               ETesselCollectionError);
  EXPECT_EQ(Sorted.Count(), 0);
  Sorted.SetDuplicates(TDuplicates::dupIgnore); // the second Add refuses: freed, not counted
  // Of the four files the first is accepted and the other three are refused as duplicates. The
  // result counts what the list took, so it is 1 and not 4.
  EXPECT_EQ(FS::GetFiles(FromUtf8(Folder.Path()), u"*", {}, {}, &Sorted), 1);
  EXPECT_EQ(Sorted.Count(), 1);
}

TEST_F(FileSystemTest, EntriesAreEqualByFullNameAndHashAlike) {
  TTesselFile File(u"/data/plan.xml");
  TTesselDirectory SameName(u"/data/plan.xml");
  TTesselFile OtherCase(u"/data/Plan.xml");
  // Equality and hash depend on the full name alone: a file entry and a folder entry with the same
  // name are equal. Keep the two in step, or hashed lookups would miss equal entries.
  EXPECT_TRUE(File.Equals(&SameName));
  EXPECT_EQ(File.GetHashCode(), SameName.GetHashCode());
  EXPECT_EQ(File.GetHashCode(), StringHashCode(u"/data/plan.xml"));
  EXPECT_FALSE(File.Equals(&OtherCase)); // distinct files on Linux
  EXPECT_EQ(File.Name(), u"plan.xml");
  EXPECT_EQ(File.DirectoryName(), u"/data");
  EXPECT_EQ(File.DriveName(), u"/");
  EXPECT_EQ(SameName.ParentName(), u"/data");
}

TEST_F(FileSystemTest, EntriesRefreshFromTheDisk) {
  MakeFile("f", "abc");
  TTesselFile File(NameOf("f"));
  // Constructing an entry does not read the disk, so the size is 0 until RefreshInfos is called,
  // although the file already has three bytes.
  EXPECT_EQ(File.Size(), 0);
  File.RefreshInfos();
  EXPECT_EQ(File.Size(), 3);
  EXPECT_EQ(File.Attributes().Bits(), TTesselFileAttributes{A::fattrNormal}.Bits());
  TTesselFile Missing(NameOf("gone"));
  // Refreshing an entry whose file is missing does not raise; the time simply stays 0.0.
  Missing.RefreshInfos();
  EXPECT_EQ(Missing.LastWriteTime(), 0.0);

  TTesselDirectory Dir(NameOf("d"));
  Dir.Create();
  Dir.CreateSubdirectory(u"e");
  EXPECT_TRUE(FS::IsDirectory(NameOf("d/e")));
  Dir.RefreshInfos();
  EXPECT_TRUE(Dir.Attributes().Contains(A::fattrDirectory));
  // The target is an existing folder, so the copy is placed in it under the source's own name, as
  // d/f.
  File.CopyTo(NameOf("d"), false);
  // The folder now holds e and f. Excluding directories leaves f, hence 1.
  EXPECT_EQ(Dir.GetFiles(u"*", {}, {A::fattrDirectory}, nullptr), 1);
  // The argument asks for the contents to go too; without it the folder would be refused as not
  // empty.
  Dir.Delete(true);
  EXPECT_FALSE(Dir.Exists());
  File.Delete();
  EXPECT_FALSE(File.Exists());
}

// --- Copy and move -------------------------------------------------------------------------

TEST_F(FileSystemTest, CopyKeepsModeAndTimeAndRefusesAnExistingTarget) {
  MakeFile("src", "content");
  chmod(PathOf("src").c_str(), 0640);
  // A date far from now, so a copy that merely got the current time cannot pass.
  FS::SetLastWriteTimeUtc(NameOf("src"), EncodeDateTime(2020, 2, 3, 4, 5, 6, 0));
  MakeFolder("into");
  FS::CopyFile(NameOf("src"), NameOf("into"), false);
  EXPECT_EQ(ReadFileBytes(PathOf("into/src")), "content");
  struct stat Info {};
  stat(PathOf("into/src").c_str(), &Info);
  EXPECT_EQ(Info.st_mode & 0777, 0640u);
  EXPECT_DOUBLE_EQ(FS::GetLastWriteTimeUtc(NameOf("into/src")),
                   EncodeDateTime(2020, 2, 3, 4, 5, 6, 0));

  MakeFile("dst", "old");
  // CopyFile refuses with ERROR_FILE_EXISTS, while MoveFile reports ERROR_ALREADY_EXISTS for the
  // same situation. Callers may tell the two apart, so keep them distinct.
  EXPECT_EQ(CodeOf([&] { FS::CopyFile(NameOf("src"), NameOf("dst"), false); }),
            platform::ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadFileBytes(PathOf("dst")), "old");
  FS::CopyFile(NameOf("src"), NameOf("dst"), true);
  EXPECT_EQ(ReadFileBytes(PathOf("dst")), "content");
  EXPECT_EQ(CodeOf([&] { FS::CopyFile(NameOf("gone"), NameOf("x"), true); }),
            platform::ERROR_FILE_NOT_FOUND);
  // After refusals, a replacement and a missing source, no temporary file may remain.
  EXPECT_EQ(FolderNames(), (std::set<std::string>{"src", "dst", "into"}));
}

TEST_F(FileSystemTest, CopyReportsProgressAndAnAbortLeavesNoPartialFile) {
  // 3 << 20 is 3145728 bytes, exactly three chunks of 1 << 20.
  const std::string Big(3 << 20, 'q');
  MakeFile("big", Big);
  std::vector<std::int64_t> Reported;
  EXPECT_TRUE(FS::CopyFileEx(
      NameOf("big"), NameOf("copy"),
      [&](std::int64_t Total, std::int64_t Done, bool&) {
        EXPECT_EQ(Total, static_cast<std::int64_t>(Big.size()));
        Reported.push_back(Done);
      },
      false));
  // The handler is called once with 0 before any data and then after each chunk, so three chunks
  // give four reports and the last equals the total.
  EXPECT_EQ(Reported, (std::vector<std::int64_t>{0, 1 << 20, 2 << 20, 3 << 20}));
  // The next copy goes to the same name with replacing switched off and would be refused if this
  // file stayed.
  fs::remove(PathOf("copy"));

  // The first report, with 0 done, does not abort. The abort comes after one chunk has been
  // copied, when there is partial data to clear away.
  const auto AbortAfterFirstChunk = [](std::int64_t, std::int64_t Done, bool& UserAbort) {
    UserAbort = Done > 0;
  };
  // An abort by the user is reported by the result false and not by an exception.
  EXPECT_FALSE(FS::CopyFileEx(NameOf("big"), NameOf("copy"), AbortAfterFirstChunk, false));
  EXPECT_EQ(FolderNames(), (std::set<std::string>{"big"}));

  // An aborted replacement keeps the old target.
  MakeFile("target", "old");
  EXPECT_FALSE(FS::CopyFileEx(NameOf("big"), NameOf("target"), AbortAfterFirstChunk, true));
  // The old content must survive an abort after a chunk was copied, so the target may not be
  // opened for truncation and filled directly.
  EXPECT_EQ(ReadFileBytes(PathOf("target")), "old");

  // A handler that raises: the same.
  EXPECT_THROW(FS::CopyFileEx(
                   NameOf("big"), NameOf("target"),
                   [](std::int64_t, std::int64_t Done, bool&) {
                     // Raises at the same point as the abort above, to show that the clean-up also
                     // runs when the handler's exception passes through the copy.
                     if (Done > 0) {
                       throw std::runtime_error("progress");
                     }
                   },
                   true),
               std::runtime_error);
  EXPECT_EQ(ReadFileBytes(PathOf("target")), "old");
  EXPECT_EQ(FolderNames(), (std::set<std::string>{"big", "target"}));
}

TEST_F(FileSystemTest, CopyOfAFileHeldExclusivelyIsRefused) {
  MakeFile("held");
  // Sharing applies within one process as well: the copy has to open the source for reading, which
  // this stream denies.
  TTesselFileStream Held(NameOf("held"), TTesselFileOpenMode::fomOpenReadWrite,
                         TTesselFileAccessMode::famShareExclusive);
  EXPECT_EQ(CodeOf([&] { FS::CopyFile(NameOf("held"), NameOf("copy"), false); }),
            platform::ERROR_SHARING_VIOLATION);
  // The refusal has to come before the target is created, or be undone, so that no empty copy is
  // left.
  EXPECT_FALSE(FS::Exists(NameOf("copy")));
}

TEST_F(FileSystemTest, MoveRenamesAndReplacesOnlyWhenAsked) {
  MakeFile("a", "A");
  MakeFile("b", "B");
  EXPECT_EQ(CodeOf([&] { FS::MoveFile(NameOf("a"), NameOf("b"), false); }),
            platform::ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadFileBytes(PathOf("b")), "B");
  FS::MoveFile(NameOf("a"), NameOf("b"), true);
  EXPECT_EQ(ReadFileBytes(PathOf("b")), "A");
  EXPECT_FALSE(FS::Exists(NameOf("a")));
  // The entry object is only a temporary; the move acts on the disk through its full name.
  TTesselFile(NameOf("b")).MoveTo(NameOf("c"), false);
  EXPECT_EQ(ReadFileBytes(PathOf("c")), "A");

  MakeFolder("d1/inner");
  MakeFolder("d2");
  // An existing folder is not taken as the place to move into, as CopyFile does; it is refused,
  // even though d2 is empty.
  EXPECT_EQ(CodeOf([&] { FS::MoveDirectory(NameOf("d1"), NameOf("d2")); }),
            platform::ERROR_ALREADY_EXISTS);
  FS::MoveDirectory(NameOf("d1"), NameOf("d3"));
  EXPECT_TRUE(FS::IsDirectory(NameOf("d3/inner")));
}

TEST_F(FileSystemTest, MoveAcrossFileSystemsCopiesThenDeletes) {
  struct stat Shm {};
  struct stat Here {};
  // A rename cannot cross file systems, so the test needs a writable place on another device and
  // is skipped where /dev/shm is missing, not writable or on the same one.
  if (stat("/dev/shm", &Shm) != 0 || stat(Folder.Path().c_str(), &Here) != 0 ||
      Shm.st_dev == Here.st_dev || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second file system to move to";
  }
  // The process id keeps test runs going on at the same time from using the same file outside the
  // test folder.
  const std::string Target = "/dev/shm/velora-move-" + std::to_string(getpid());
  MakeFile("m", "moved");
  FS::MoveFile(NameOf("m"), FromUtf8(Target), false);
  EXPECT_EQ(ReadFileBytes(Target), "moved");
  EXPECT_FALSE(FS::Exists(NameOf("m")));

  // A source that cannot be deleted keeps the move from happening at all.
  MakeFile("n", "stays");
  const std::string Second = Target + "-2";
  {
    // In a scope of its own, so the scripted refusal is gone before the disk is looked at.
    TScriptedFileOperations Operations;
    Operations.UnlinkRule = [](std::uint64_t, const std::string&) {
      return EBUSY;
    };
    EXPECT_EQ(CodeOf([&] { FS::MoveFile(NameOf("n"), FromUtf8(Second), false); }),
              platform::ERROR_BUSY);
  }
  // With the delete refused, the source must be intact and no copy may exist at the target;
  // otherwise a failed move would leave the file in two places.
  EXPECT_EQ(ReadFileBytes(PathOf("n")), "stays");
  EXPECT_FALSE(fs::exists(Second));
  // Target lies outside Folder, so the test removes it itself.
  unlink(Target.c_str());
}

// --- Delete ----------------------------------------------------------------------------------

TEST_F(FileSystemTest, DeleteChecksExistenceAndRetriesLockedFiles) {
  // With true as the second argument a missing file is silently accepted; with false it raises
  // code 2.
  FS::DeleteFile(NameOf("gone"), true, 0);
  EXPECT_EQ(CodeOf([&] { FS::DeleteFile(NameOf("gone"), false, 0); }),
            platform::ERROR_FILE_NOT_FOUND);

  // Attempts come at 0, 100, 200 ms and so on, as long as the time-out has not been passed. With
  // 1000 and 150, those at 0 and 100 fail and the one at 200 works: 3 attempts, 2 sleeps. With 250
  // and 250, the attempt at 200 fails and the next sleep ends at 300, past the limit: 3 attempts,
  // 3 sleeps. A time-out of 0 does not sleep at all, unlike the stream's.
  const struct {
    std::uint32_t TimeOut;
    std::uint64_t FreeAfter; // ms of waiting after which the delete works
    int Attempts;
    std::size_t Sleeps;
    bool Deleted;
  } Cases[] = {
      {300, 1000, 4, 4, false}, // T/100 + 1 attempts, each refusal followed by a sleep
      {0, 1000, 1, 0, false},   // no time-out: one attempt
      {1000, 150, 3, 2, true},  {250, 250, 3, 3, false},
      {300, 300, 4, 3, true}, // the attempt after exactly T ms still counts
  };
  for (const auto& C : Cases) {
    // Made anew in each pass because the rows that succeed delete it.
    MakeFile("locked");
    TScriptedFileOperations Operations;
    Operations.UnlinkRule = [&](std::uint64_t AClock, const std::string&) {
      return AClock < C.FreeAfter ? EBUSY : 0;
    };
    const std::uint32_t Code = CodeOf([&] { FS::DeleteFile(NameOf("locked"), true, C.TimeOut); });
    EXPECT_EQ(Code, C.Deleted ? 0u : platform::ERROR_BUSY) << C.TimeOut;
    EXPECT_EQ(Operations.Unlinks(), C.Attempts) << C.TimeOut;
    EXPECT_EQ(Operations.Sleeps(), std::vector<std::uint32_t>(C.Sleeps, 100)) << C.TimeOut;
    EXPECT_EQ(FS::Exists(NameOf("locked")), !C.Deleted);
  }
  MakeFile("locked");
  EXPECT_THROW(FS::DeleteFileAfterReboot(NameOf("locked"), true), ENotSupportedException);
  // A missing file returns quietly when the check is asked for, so the existence check comes
  // before the refusal as unsupported.
  FS::DeleteFileAfterReboot(NameOf("gone"), true);
}

// --- Missing files and missing folders -------------------------------------------------------

struct TPathOperation {
  // Appears in the failure message, to tell which operation of the table went wrong.
  const char* Name;
  // Holds lambdas with and without captures in one array; those that capture by reference must not
  // outlive the test body.
  std::function<void(const UString&)> Call;
};

TPathOperation Op(const char* AName, std::function<void(const UString&)> ACall) {
  return {AName, std::move(ACall)};
}

// A name that is not there in a folder that is: 2; a folder of the path that is
// not there, or a file where a folder should be: 3. For the operations that
// name a target, the same for the target.
TEST_F(FileSystemTest, MissingFilesAndMissingFoldersHaveTheirOwnCodes) {
  MakeFile("file");
  MakeFolder("dir");
  // The code depends on which part of the path is missing: the last name gives 2, a folder before
  // it gives 3. "file/gone" belongs to the second group because a file stands where a folder is
  // needed.
  const struct {
    std::string Name;
    std::uint32_t Code;
  } Paths[] = {
      {"gone", platform::ERROR_FILE_NOT_FOUND},
      {"dir/gone", platform::ERROR_FILE_NOT_FOUND},
      {"no-folder/gone", platform::ERROR_PATH_NOT_FOUND},
      {"no-folder/deeper/gone", platform::ERROR_PATH_NOT_FOUND},
      {"file/gone", platform::ERROR_PATH_NOT_FOUND},
  };
  const TDateTime When = EncodeDateTime(2024, 1, 15, 12, 0, 0, 0);
  // Operations with a target get one that would be valid, so the code can only come from the
  // source path.
  const TPathOperation Sources[] = {
      Op("GetAttributes", [](const UString& P) { FS::GetAttributes(P); }),
      Op("SetAttributes", [](const UString& P) { FS::SetAttributes(P, {A::fattrReadOnly}); }),
      Op("GetSize", [](const UString& P) { FS::GetSize(P); }),
      Op("GetLastWriteTime", [](const UString& P) { FS::GetLastWriteTime(P); }),
      Op("SetLastWriteTime", [&](const UString& P) { FS::SetLastWriteTime(P, When); }),
      Op("CopyFile", [&](const UString& P) { FS::CopyFile(P, NameOf("copy"), false); }),
      Op("MoveFile", [&](const UString& P) { FS::MoveFile(P, NameOf("moved"), false); }),
      Op("MoveDirectory", [&](const UString& P) { FS::MoveDirectory(P, NameOf("moved")); }),
      Op("DeleteFile", [](const UString& P) { FS::DeleteFile(P, false, 0); }),
      Op("TTesselFile.Delete", [](const UString& P) { TTesselFile(P).Delete(); }),
      Op("SetCurrentDirectory", [](const UString& P) { FS::SetCurrentDirectory(P); }),
      Op("PingDisk", [](const UString& P) { FS::PingDisk(P); }),
  };
  for (const auto& S : Sources) {
    for (const auto& P : Paths) {
      EXPECT_EQ(CodeOf([&] { S.Call(NameOf(P.Name)); }), P.Code) << S.Name << " " << P.Name;
    }
  }

  // Targets: only a missing folder of the target's path is an error there.
  const TPathOperation Targets[] = {
      Op("CopyFile", [&](const UString& P) { FS::CopyFile(NameOf("file"), P, false); }),
      Op("CopyFileEx", [&](const UString& P) { FS::CopyFileEx(NameOf("file"), P, {}, true); }),
      Op("MoveFile", [&](const UString& P) { FS::MoveFile(NameOf("file"), P, false); }),
      Op("MoveFile replacing", [&](const UString& P) { FS::MoveFile(NameOf("file"), P, true); }),
      Op("MoveDirectory", [&](const UString& P) { FS::MoveDirectory(NameOf("dir"), P); }),
  };
  for (const auto& T : Targets) {
    for (const auto& P : Paths) {
      // A target that is missing from an existing folder is the normal case. Those calls would
      // succeed, and a move would take away the file or folder that the later rows need as their
      // source.
      if (P.Code != platform::ERROR_FILE_NOT_FOUND) {
        EXPECT_EQ(CodeOf([&] { T.Call(NameOf(P.Name)); }), P.Code) << T.Name << " " << P.Name;
      }
    }
  }
  // None of the failed calls may have created, moved or removed anything, and that includes
  // missing folders on the way to a target.
  EXPECT_EQ(FolderNames(), (std::set<std::string>{"file", "dir"}));
  EXPECT_TRUE(FolderNames("dir").empty());
}

// --- Folders ---------------------------------------------------------------------------------

TEST_F(FileSystemTest, ForceDirectoryCreatesEveryLevelOnce) {
  const UString Deep = NameOf("a/b/c/");
  FS::ForceDirectory(Deep);
  EXPECT_TRUE(FS::IsDirectory(NameOf("a/b/c")));
  MakeFile("a/b/c/keep");
  // Repeating the call on a tree that exists is no error and leaves its contents alone; the file
  // keep would show a folder that was made anew.
  FS::ForceDirectory(Deep);
  FS::CreateDirectory(Deep);
  EXPECT_TRUE(FS::Exists(NameOf("a/b/c/keep")));
  // CreateDirectory also creates missing parents: x does not exist yet.
  FS::CreateDirectory(NameOf("x/y"));
  EXPECT_TRUE(FS::IsDirectory(NameOf("x/y")));
  // The root and the empty path have nothing to create and are accepted without an error.
  FS::CreateDirectory(u"/");
  FS::CreateDirectory(u"");

  MakeFile("file");
  EXPECT_EQ(CodeOf([&] { FS::ForceDirectory(NameOf("file")); }), platform::ERROR_ALREADY_EXISTS);
  // A file in the middle of the path gives ERROR_ALREADY_EXISTS when creating folders, where
  // opening, copying or moving through such a path gives ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(CodeOf([&] { FS::CreateDirectory(NameOf("file/sub")); }),
            platform::ERROR_ALREADY_EXISTS);
}

TEST_F(FileSystemTest, ClearAndDeleteDirectory) {
  MakeFolder("p/sub");
  MakeFile("p/ro");
  MakeFile("p/.dot");
  MakeFile("p/sub/inner");
  // The read-only file must not stop the clearing; on Linux, removing a name depends on the
  // permissions of the folder and not on those of the file.
  chmod(PathOf("p/ro").c_str(), 0444);
  // With false only the files go, dot files and read-only ones included, while sub stays with its
  // contents. That is why the plain delete that follows finds the folder not empty.
  FS::ClearDirectory(NameOf("p"), false, 0);
  EXPECT_EQ(FolderNames("p"), (std::set<std::string>{"sub"}));
  EXPECT_EQ(CodeOf([&] { FS::DeleteDirectory(NameOf("p"), false, 0); }),
            platform::ERROR_DIR_NOT_EMPTY);
  FS::DeleteDirectory(NameOf("p"), true, 0);
  EXPECT_FALSE(FS::Exists(NameOf("p")));
  // Both calls accept a folder that is already gone.
  FS::DeleteDirectory(NameOf("p"), true, 0);
  FS::ClearDirectory(NameOf("p"), true, 0);
}

TEST_F(FileSystemTest, ClearingRemovesLinksWithoutFollowingThem) {
  MakeFolder("outside");
  MakeFile("outside/precious");
  MakeFolder("p");
  // A link inside the folder that points to one outside it. Deletion that treated it as an
  // ordinary folder would descend into it and remove precious; only the link itself may go.
  fs::create_directory_symlink(PathOf("outside"), PathOf("p/link"));
  FS::DeleteDirectory(NameOf("p"), true, 0);
  EXPECT_FALSE(FS::Exists(NameOf("p")));
  EXPECT_TRUE(FS::Exists(NameOf("outside/precious")));
}

TEST_F(FileSystemTest, MakeFileNameUniqueCountsUp) {
  MakeFile("a");
  MakeFile("b.txt");
  MakeFile("b (1).txt");
  // The counter goes between the name and its extension and rises until a name is free: b.txt and
  // "b (1).txt" are taken, so 2 is the result. A name that is free already comes back unchanged.
  EXPECT_EQ(FS::MakeFileNameUnique(NameOf("a")), NameOf("a (1)"));
  EXPECT_EQ(FS::MakeFileNameUnique(NameOf("b.txt")), NameOf("b (2).txt"));
  EXPECT_EQ(FS::MakeFileNameUnique(NameOf("c.txt")), NameOf("c.txt"));
}

TEST_F(FileSystemTest, PathQuestions) {
  const UString Dir = FromUtf8(Folder.Path());
  // Any depth below the folder counts, and the file need not exist: the answer comes from the
  // paths.
  EXPECT_TRUE(FS::IsFileInDirectory(Dir, NameOf("x/y.txt")));
  // "x" is a prefix of "xy/z" as text but not its folder, so the comparison has to end at a
  // separator.
  EXPECT_FALSE(FS::IsFileInDirectory(NameOf("x"), NameOf("xy/z")));
  // A slash at the end makes no difference, but case does.
  EXPECT_TRUE(FS::SameFile(NameOf("a"), NameOf("a/")));
  EXPECT_FALSE(FS::SameFile(NameOf("a"), NameOf("A")));

  // The current directory belongs to the whole process. It is put back so that later tests do not
  // run inside a folder that is about to vanish.
  const UString Saved = FS::GetCurrentDirectory();
  FS::SetCurrentDirectory(Dir);
  // The system reports the current directory with symbolic links resolved, so the expected path
  // has to be resolved as well.
  EXPECT_EQ(FS::GetCurrentDirectory(), FromUtf8(fs::canonical(Folder.Path()).string()));
  MakeFile("rel");
  EXPECT_TRUE(FS::Exists(u"rel"));
  FS::SetCurrentDirectory(Saved);
  EXPECT_EQ(CodeOf([&] { FS::SetCurrentDirectory(NameOf("gone")); }),
            platform::ERROR_FILE_NOT_FOUND);
}

// --- Drives and volumes -----------------------------------------------------------------------

TEST_F(FileSystemTest, DrivesAndVolumesAnswerWithLinuxFacts) {
  const UString Dir = FromUtf8(Folder.Path());
  EXPECT_NE(FS::GetDriveType(Dir), TTesselDriveType::dtypeUnknown);
  // A path that does not exist yet is answered for the file system it would lie on, here that of
  // the test folder.
  EXPECT_EQ(FS::GetDriveType(NameOf("not/yet/there")), FS::GetDriveType(Dir));
  EXPECT_EQ(FS::GetDriveType(u""), TTesselDriveType::dtypeUnknown);
  // A path with a drive letter has no meaning here and gives unknown, as the empty one does,
  // without raising.
  EXPECT_EQ(FS::GetDriveType(u"C:\\"), TTesselDriveType::dtypeUnknown);
  EXPECT_FALSE(FS::IsRemote(Dir));
  if (FS::Exists(u"/dev/shm")) {
    EXPECT_EQ(FS::GetDriveType(u"/dev/shm"), TTesselDriveType::dtypeRAMDisk);
  }

  std::uint32_t SectorsPerCluster = 0;
  std::uint32_t BytesPerSector = 0;
  std::int64_t Total = 0;
  // Starts at -1 so that the check for 0 or more proves the call filled it in; 0 would be a valid
  // answer on a full disk.
  std::int64_t Free = -1;
  FS::GetDiskInfo(Dir, SectorsPerCluster, BytesPerSector, Total, Free);
  EXPECT_GT(Total, 0);
  EXPECT_GE(Free, 0);
  EXPECT_GT(SectorsPerCluster * BytesPerSector, 0u);
  EXPECT_EQ(CodeOf([&] { FS::PingDisk(NameOf("gone")); }), platform::ERROR_FILE_NOT_FOUND);

  // Starts non-empty so that the empty label expected below proves it was cleared.
  UString Label = u"x";
  std::uint32_t Serial = 0;
  UString Type;
  TTesselFileSystemFlags Flags;
  FS::GetVolumeInfo(Dir, Label, Serial, Type, Flags);
  EXPECT_TRUE(Label.empty());
  EXPECT_FALSE(Type.empty());
  EXPECT_TRUE(Flags.Contains(TTesselFileSystemFlag::fsystemCasePreservedNames));
  EXPECT_EQ(FS::GetVolumeLabel(Dir), u"");

  TStringList Drives;
  FS::GetLogicalDriveList(Drives);
  // Linux has a single tree, so the root is the only logical drive. GetDrives finds none even for
  // fixed drives.
  ASSERT_EQ(Drives.Count(), 1);
  EXPECT_EQ(Drives[0], u"/");
  TTesselArrayList DriveList;
  EXPECT_EQ(FS::GetDrives({TTesselDriveType::dtypeFixedDrive}, &DriveList, true), 0);
  // Starts as a plausible letter, to show that a failed lookup overwrites it with NoDriveLetter
  // and does not leave the old value behind.
  char16_t Letter = u'Q';
  EXPECT_FALSE(FS::GetDriveLetter(u"/dev/vda", Letter));
  EXPECT_EQ(Letter, TTesselDriveInfo::NoDriveLetter);
  EXPECT_THROW(FS::QueryDosDevice(u"C:"), ENotSupportedException);
  EXPECT_THROW(FS::SetVolumeLabel(Dir, u"new"), ENotSupportedException);
}

TEST_F(FileSystemTest, DriveEntriesCompareByLetterAndNeverRaiseOnRefresh) {
  // The last argument asks for a refresh on construction. Lower is refreshed and loses the type
  // passed in; Upper is not and keeps dtypeFixedDrive.
  TTesselDriveInfo Lower(u'c', TTesselDriveType::dtypeFixedDrive, true);
  TTesselDriveInfo Upper(u'C', TTesselDriveType::dtypeFixedDrive, false);
  EXPECT_EQ(Lower.DriveLetter(), u'C');
  // The letter is stored in upper case and decides equality and hash, so these two are equal
  // although their drive types differ by now.
  EXPECT_TRUE(Lower.Equals(&Upper));
  EXPECT_EQ(Lower.GetHashCode(), Upper.GetHashCode());
  // No lettered drives here: the refresh found nothing and reset the facts.
  EXPECT_EQ(Lower.DriveType(), TTesselDriveType::dtypeUnknown);
  EXPECT_EQ(Lower.TotalNumberOfBytes(), 0);
  EXPECT_EQ(Lower.DriveDisplayName(), u"C:");
  EXPECT_EQ(Lower.DrivePath(), u"C:\\");

  // Copying takes the facts over as they stand and does not refresh; otherwise the type would have
  // become unknown, as it did for Lower.
  TTesselDriveInfo Copy(Upper);
  EXPECT_EQ(Copy.DriveType(), TTesselDriveType::dtypeFixedDrive);
  EXPECT_TRUE(Copy.Equals(&Upper));

  // An entry made from a device name has no letter. Its display name falls back to the device
  // name, or to Unknown when that is empty, and its path is Unknown.
  TTesselDriveInfo Device(u"/dev/sda1", true);
  EXPECT_EQ(Device.DriveLetter(), TTesselDriveInfo::NoDriveLetter);
  EXPECT_EQ(Device.DriveDisplayName(), u"/dev/sda1");
  EXPECT_EQ(Device.DrivePath(), u"Unknown");
  EXPECT_EQ(TTesselDriveInfo(u"", false).DriveDisplayName(), u"Unknown");
  EXPECT_FALSE(Device.Equals(&Upper));
  // An entry of another type, whose name looks like a drive on purpose: Assign must go by the type
  // and leave the letter alone.
  TTesselFile NotADrive(u"/C");
  Copy.Assign(&NotADrive); // changes nothing
  EXPECT_EQ(Copy.DriveLetter(), u'C');
}

// Needs no folder, hence no fixture. The class offers static functions only, and its constructor
// raises so that nobody creates an object of it.
TEST(FileSystemClassTest, CannotBeInstantiated) {
  EXPECT_THROW(TTesselFileSystem(), ETesselStaticClassError);
}

} // namespace
} // namespace velora
