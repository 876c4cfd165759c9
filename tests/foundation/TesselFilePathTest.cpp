/*
 * Checks how paths are joined, taken apart, changed and compared as plain text, and how file names
 * with dates, GUIDs or temporary names are made. The slash is the one path separator; backslashes,
 * colons and drive letters are ordinary characters. Most tests run a table of inputs through
 * several functions, so that their answers for the same path agree. Tests that depend on
 * surroundings replace them first: a fixed clock with the Berlin zone, a temporary folder, or
 * environment variables that lead the registry lookup to XML files.
 */
#include "foundation/TesselFilePath.h"
#include "foundation/TesselSysDates.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <cmath>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace velora {
namespace {

using P = TTesselFilePath;

// Holds one UTC moment in milliseconds since 1970. The object has to stay alive as long as
// SetClock has its address.
class TFixedClock final : public TTesselClock {
public:
  explicit TFixedClock(std::int64_t AUtcMilliseconds) : FValue(AUtcMilliseconds) {}
  std::int64_t UtcMilliseconds() const override { return FValue; }

private:
  std::int64_t FValue;
};

// Turns a UTC calendar time into milliseconds since 1970. The result is rounded because a day
// fraction held in a double may come out just below the whole millisecond.
std::int64_t UtcMs(int Y, int M, int D, int H, int N, int S) {
  return static_cast<std::int64_t>(
      std::llround((EncodeDateTime(Y, M, D, H, N, S, 0) - UnixDateDelta) * MSecsPerDay));
}

std::string Utf8(const UString& AText) {
  return ToUtf8(AText);
}

// Gives an empty text when getcwd fails. The test using it asserts that this did not happen, since
// its expected values are built on the folder.
UString CurrentFolder() {
  char Buffer[4096];
  return getcwd(Buffer, sizeof(Buffer)) ? FromUtf8(Buffer) : UString();
}

// The parent folders are created first because an ofstream does not create them. The stream is a
// temporary that closes at the end of the statement, so the text is on disk when the function
// returns.
void WriteFile(const std::string& AFileName, const std::string& AText) {
  std::filesystem::create_directories(std::filesystem::path(AFileName).parent_path());
  std::ofstream(AFileName) << AText;
}

TEST(FilePath, IsAStaticClass) {
  // The type holds static functions, and constructing an instance throws at run time instead of
  // failing to compile.
  EXPECT_THROW(
      {
        P Instance;
        (void)Instance;
      },
      ETesselStaticClassError);
}

TEST(FilePath, Combine) {
  struct Case {
    UStringView A, B, Expected;
  } Cases[] = {
      {u"", u"x", u"x"},
      {u"x", u"", u"x"},
      {u"", u"", u""},
      {u"/a", u"b", u"/a/b"},
      {u"/a/", u"b", u"/a/b"},
      // One delimiter is added only when the first path lacks one; existing ones stay.
      {u"/a//", u"b", u"/a//b"},
      {u"a", u"b/c", u"a/b/c"},
      // A rooted second path stands alone.
      {u"/a", u"/b", u"/b"},
      {u"a", u"/srv/s", u"/srv/s"},
      {u"/a/", u"/", u"/"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Utf8(P::Combine(C.A, C.B)), Utf8(UString(C.Expected)))
        << Utf8(UString(C.A)) << " + " << Utf8(UString(C.B));
  }
  EXPECT_EQ(P::Combine({u"/opt", u"velora", u"bin"}), u"/opt/velora/bin");
  // The list is joined from left to right, so a rooted part discards what came before it, and "/a"
  // disappears. Empty parts add no delimiter.
  EXPECT_EQ(P::Combine({u"/a", u"/b", u"c"}), u"/b/c");
  EXPECT_EQ(P::Combine({u"", u"x", u""}), u"x");
  const UString Parts[] = {u"data", u"plans", u"p.xml"};
  EXPECT_EQ(P::Combine(std::span<const UString>(Parts)), u"data/plans/p.xml");
  EXPECT_EQ(P::Combine(std::span<const UString>()), u"");
}

TEST(FilePath, PartsOfAPath) {
  // The directory loses its last slash unless it is the root or ends in several: "/dir/f.txt"
  // gives "/dir", but "/a//f" keeps "/a//". Extensions are returned without the dot, and the last
  // dot of the file name decides, so "a.tar.gz" leaves "a.tar". A path ending in a slash has an
  // empty file name.
  struct Case {
    UStringView Path, Directory, FileName, Extension, WithoutExtension, BareName;
  } Cases[] = {
      {u"/f", u"/", u"f", u"", u"/f", u"f"},
      {u"/dir/f.txt", u"/dir", u"f.txt", u"txt", u"/dir/f", u"f"},
      {u"f.txt", u"", u"f.txt", u"txt", u"f", u"f"},
      {u"/a//f", u"/a//", u"f", u"", u"/a//f", u"f"},
      {u"/dir/", u"/dir", u"", u"", u"/dir/", u""},
      {u"a.tar.gz", u"", u"a.tar.gz", u"gz", u"a.tar", u"a.tar"},
      // Dots in folder names never count.
      {u"dir.x/file", u"dir.x", u"file", u"", u"dir.x/file", u"file"},
      {u"/dir.old/readme", u"/dir.old", u"readme", u"", u"/dir.old/readme", u"readme"},
      {u"/opt/v-6.0/bin/veloraServer", u"/opt/v-6.0/bin", u"veloraServer", u"",
       u"/opt/v-6.0/bin/veloraServer", u"veloraServer"},
      {u"x.", u"", u"x.", u"", u"x", u"x"},
      // A colon is an ordinary character.
      {u"a:b.c", u"", u"a:b.c", u"c", u"a:b", u"a:b"},
      {u"C:\\dir\\f.txt", u"", u"C:\\dir\\f.txt", u"txt", u"C:\\dir\\f", u"C:\\dir\\f"},
      {u"", u"", u"", u"", u"", u""},
  };
  for (const Case& C : Cases) {
    const std::string Name = Utf8(UString(C.Path));
    EXPECT_EQ(Utf8(P::GetDirectoryName(C.Path)), Utf8(UString(C.Directory))) << Name;
    EXPECT_EQ(Utf8(P::GetFileName(C.Path)), Utf8(UString(C.FileName))) << Name;
    EXPECT_EQ(Utf8(P::GetExtension(C.Path)), Utf8(UString(C.Extension))) << Name;
    // HasExtension follows the extension text and not the dot: "x." counts as having none,
    // although RemoveExtension still takes the dot away.
    EXPECT_EQ(P::HasExtension(C.Path), !C.Extension.empty()) << Name;
    EXPECT_EQ(Utf8(P::RemoveExtension(C.Path)), Utf8(UString(C.WithoutExtension))) << Name;
    EXPECT_EQ(Utf8(P::GetFileNameWithoutExtension(C.Path)), Utf8(UString(C.BareName))) << Name;
  }
}

TEST(FilePath, ChangingExtensionsAndNames) {
  // The part after the last dot of the file name is replaced. An empty extension removes the dot
  // as well, and an empty path stays empty instead of becoming ".x".
  struct Case {
    UStringView Path, Extension, Expected;
  } Changes[] = {
      {u"a.b.c", u"d", u"a.b.d"},
      {u"a.b.c", u"", u"a.b"},
      {u"/opt/v-6.0/bin/veloraServer", u"log", u"/opt/v-6.0/bin/veloraServer.log"},
      {u"/opt/v-6.0/bin/veloraServer", u"", u"/opt/v-6.0/bin/veloraServer"},
      {u"/data/plan.xml", u"backup", u"/data/plan.backup"},
      {u"", u"x", u""},
  };
  for (const Case& C : Changes) {
    EXPECT_EQ(Utf8(P::ChangeExtension(C.Path, C.Extension)), Utf8(UString(C.Expected)))
        << Utf8(UString(C.Path));
  }
  // AddExtension keeps the old extension and appends, where ChangeExtension above turns the same
  // path into "/data/plan.backup".
  EXPECT_EQ(P::AddExtension(u"/data/plan.xml", u"backup"), u"/data/plan.xml.backup");
  EXPECT_EQ(P::AddExtension(u"a", u""), u"a");

  // ForceExtension folds ASCII only; IsExtensionEqual compares by German collation.
  EXPECT_EQ(P::ForceExtension(u"a.txt", u"log"), u"a.txt.log");
  EXPECT_EQ(P::ForceExtension(u"a.LOG", u"log"), u"a.LOG");
  // Outside ASCII the two cases count as different here, so the extension is appended. The
  // comparison below treats the same pair as equal.
  EXPECT_EQ(P::ForceExtension(u"a.\u00E4", u"\u00C4"), u"a.\u00E4.\u00C4");
  EXPECT_TRUE(P::IsExtensionEqual(u"a.XML", u"xml"));
  EXPECT_TRUE(P::IsExtensionEqual(u"a.\u00E4", u"\u00C4"));
  // The only dot is in the folder name, so the file has no extension to compare.
  EXPECT_FALSE(P::IsExtensionEqual(u"/v-6.0/x", u"0"));

  EXPECT_EQ(P::ChangeFileName(u"/d/a.txt", u"b"), u"/d/b.txt");
  // The old extension is appended even if the new name contains a dot.
  EXPECT_EQ(P::ChangeFileName(u"a.txt", u"b.old"), u"b.old.txt");
  EXPECT_EQ(P::ChangeDirectoryName(u"/d/a.txt", u"/e/f"), u"/e/f/a.txt");
  EXPECT_EQ(P::ChangeDirectoryName(u"a.txt", u""), u"a.txt");
  // No drive letters: nothing changes.
  EXPECT_EQ(P::ChangeDriveLetter(u"C:/x", u'D'), u"C:/x");
}

TEST(FilePath, DelimitersRootsAndDisplayNames) {
  // An empty path becomes the root and not the current folder, so callers have to handle an empty
  // path before adding a delimiter.
  EXPECT_EQ(P::AddTrailingPathDelimiter(u""), u"/");
  EXPECT_EQ(P::AddTrailingPathDelimiter(u"/a"), u"/a/");
  EXPECT_EQ(P::AddTrailingPathDelimiter(u"/a/"), u"/a/");
  EXPECT_EQ(P::AddTrailingHTTPPathDelimiter(u"http://h/x"), u"http://h/x/");
  // Several trailing slashes are removed at once, which also reduces the root to an empty text.
  EXPECT_EQ(P::RemoveTrailingPathDelimiter(u"/a//"), u"/a");
  EXPECT_EQ(P::RemoveTrailingPathDelimiter(u"/"), u"");
  EXPECT_EQ(P::RemoveLeadingPathDelimiter(u"//a/"), u"a/");

  // Rooted means starting with a slash; Root is true for "/" alone. Windows drive and share paths
  // count as neither.
  struct Case {
    UStringView Path;
    UStringView Drive;
    bool Rooted, Root, IsPath;
  } Cases[] = {
      {u"/", u"/", true, true, true},
      {u"/x", u"/", true, false, true},
      {u"/x/", u"/", true, false, true},
      {u"x/y", u"", false, false, false},
      {u"", u"", false, false, false},
      {u"C:\\x", u"", false, false, false},
      {u"\\\\srv\\share", u"", false, false, false},
  };
  for (const Case& C : Cases) {
    const std::string Name = Utf8(UString(C.Path));
    EXPECT_EQ(Utf8(P::GetDriveName(C.Path)), Utf8(UString(C.Drive))) << Name;
    EXPECT_EQ(P::IsPathRooted(C.Path), C.Rooted) << Name;
    EXPECT_EQ(P::IsRoot(C.Path), C.Root) << Name;
    EXPECT_EQ(P::IsPath(C.Path), C.IsPath) << Name;
  }
  // IsPath ignores white space around the text.
  EXPECT_TRUE(P::IsPath(u" \t/x \r\n"));

  EXPECT_EQ(P::GetDisplayName(u""), u"Unbenannt");
  EXPECT_EQ(P::GetDisplayName(u"/a"), u"/a");
}

TEST(FilePath, FullAndRelativePaths) {
  const UString Here = CurrentFolder();
  ASSERT_FALSE(Here.empty());
  EXPECT_EQ(P::GetFullPath(u""), u"");
  EXPECT_EQ(P::GetFullPath(u"/x/../y"), u"/x/../y"); // rooted: as given
  // A relative path is placed under the current folder and its dot parts are resolved, while the
  // rooted path above keeps its "..". Doubled slashes collapse, but a trailing one stays.
  EXPECT_EQ(P::GetFullPath(u"a/../b/./c"), P::Combine(Here, u"b/c"));
  EXPECT_EQ(P::GetFullPath(u"a//b/"), P::Combine(Here, u"a/b/"));
  EXPECT_EQ(P::GetFullPath(u"."), Here);

  EXPECT_TRUE(P::IsPathEqual(u"/a/b", u"/a/b/"));
  // Both sides are made full paths before the comparison, so a relative name equals its absolute
  // form.
  EXPECT_TRUE(P::IsPathEqual(u"sub", P::Combine(Here, u"sub")));
  // Linux names are case-sensitive.
  EXPECT_FALSE(P::IsPathEqual(u"/a/B", u"/a/b"));
  // Two empty paths are not equal, although their texts are the same.
  EXPECT_FALSE(P::IsPathEqual(u"", u""));

  // A path equal to its base gives an empty text. If the path is not below the base, or the base
  // is empty, it is returned unchanged.
  struct Case {
    UStringView Path, Base, Expected;
  } Cases[] = {
      {u"/a/b/c.txt", u"/a", u"b/c.txt"},
      {u"/a/b/c.txt", u"/a/", u"b/c.txt"},
      {u"/a/b", u"/a/b", u""},
      {u"/a/b", u"/", u"a/b"},
      // A folder whose name only begins like the base is not below it.
      {u"/ab/c", u"/a", u"/ab/c"},
      {u"/x/y", u"/a", u"/x/y"},
      {u"/a/b", u"", u"/a/b"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Utf8(P::GetRelativePath(C.Path, C.Base)), Utf8(UString(C.Expected)))
        << Utf8(UString(C.Path)) << " from " << Utf8(UString(C.Base));
  }

  TTempFolder Folder;
  const UString Existing = FromUtf8(Folder.Path());
  // For an existing folder the long and short forms are the path itself. A missing one gives an
  // empty text, so the result also tells whether the path exists.
  EXPECT_EQ(P::GetLongPath(Existing), Existing);
  EXPECT_EQ(P::GetShortPath(Existing), Existing);
  EXPECT_EQ(P::GetLongPath(Existing + u"/missing"), u"");
}

TEST(FilePath, CombineConfinedKeepsNamesInTheirFolder) {
  EXPECT_EQ(P::CombineConfined(u"/data", u"plan.xml"), u"/data/plan.xml");
  // Two dots inside a longer name are allowed; what is refused is a name consisting of "." or
  // "..", or one containing a separator.
  EXPECT_EQ(P::CombineConfined(u"/data/", u"..plan"), u"/data/..plan");
  EXPECT_EQ(P::CombineConfined(u"data", u"a..b.log"), u"data/a..b.log");

  // The backslash is refused too, though elsewhere it is an ordinary character. The last name is
  // built with its length because a plain literal would end at the embedded zero character.
  const UString Refused[] = {u"",      u".",  u"..",   u"/etc/passwd", u"../x",
                             u"sub/x", u"x/", u"a\\b", u"..\\x",       UString(u"a\0b", 3)};
  for (const UString& Name : Refused) {
    try {
      P::CombineConfined(u"/data", Name);
      // Reached when no exception came. The failure is recorded and the loop goes on with the
      // remaining names.
      ADD_FAILURE() << "accepted " << Utf8(Name);
    } catch (const ETesselUnsafePathError& Error) {
      EXPECT_NE(Error.Message().find(u"/data"), UString::npos) << Utf8(Error.Message());
    }
  }
  try {
    // The same refusal is caught here through ETesselException, so callers handling that wider
    // type see it too.
    P::CombineConfined(u"/data", u"../x");
  } catch (const ETesselException& Error) {
    EXPECT_EQ(Error.Message(), u"\"../x\" ist kein zul\u00E4ssiger Dateiname im Ordner \"/data\".");
  }
}

class FilePathClock : public ::testing::Test {
protected:
  void SetUp() override {
    // The stamped names use local time, so the zone is set to Berlin and tzset makes the C library
    // take it over.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override { SetClock(nullptr); }
};

TEST_F(FilePathClock, StampedNamesUseTheLocalClock) {
  // Wednesday, 31 January 2024, 14:05:09 in Berlin.
  const TFixedClock Clock(UtcMs(2024, 1, 31, 13, 5, 9));
  SetClock(&Clock);
  // The stamp goes between the bare name and the extension. The weekday is the German short form,
  // and 13:05 UTC appears as 14:05.
  EXPECT_EQ(P::GetTimeStampedFileName(u"/var/log/velora/server.log"),
            u"/var/log/velora/server-2024-01-31-Mi-14-05-09.log");
  EXPECT_EQ(P::GetTimeStampedFileName(u"/opt/v-6.0/bin/veloraServer"),
            u"/opt/v-6.0/bin/veloraServer-2024-01-31-Mi-14-05-09");
  EXPECT_EQ(P::GetTimeStampedFileName(u"server.log"), u"server-2024-01-31-Mi-14-05-09.log");
  EXPECT_EQ(P::GetDateStampedFileName(u"/data/plan.xml"), u"/data/plan-2024-01-31.xml");

  // 23:30 UTC is already the next day in Berlin.
  const TFixedClock LateClock(UtcMs(2024, 1, 31, 23, 30, 0));
  // The second clock replaces the first while both objects still exist.
  SetClock(&LateClock);
  EXPECT_EQ(P::GetDateStampedFileName(u"plan.xml"), u"plan-2024-02-01.xml");
  // The stamp goes before the last extension. Day, weekday and hour have all moved on: 23:30 UTC
  // on Wednesday is 00:30 on Thursday.
  EXPECT_EQ(P::GetTimeStampedFileName(u"a.b.c"), u"a.b-2024-02-01-Do-00-30-00.c");
}

TEST(FilePath, StampedNamesOfGivenMoments) {
  // The moment is passed in, so neither the clock nor the zone matters and the plain TEST without
  // the fixture is enough. The 999 milliseconds are dropped and do not round the time up to
  // 07:08:10.
  const TTesselDateTime Moment = TTesselDateTime::Create(2023, 12, 3, 7, 8, 9, 999);
  EXPECT_EQ(P::GetTimeStampedFileName(u"/logs/x.log", Moment),
            u"/logs/x-2023-12-03-So-07-08-09.log");
  EXPECT_EQ(P::GetDateStampedFileName(u"/d/p", TTesselDate::Create(2023, 12, 3)),
            u"/d/p-2023-12-03");
}

TEST(FilePath, GuidNames) {
  EXPECT_EQ(P::GetGuidFileName(GUID_NULL, u"p", u"dat"),
            u"p-00000000-0000-0000-0000-000000000000.dat");
  const TGUID Guid{0x0123abcd, 0xef01, 0x2345, {0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45}};
  // Hex digits are written in upper case, and the first two bytes of the array form the fourth
  // group. An empty extension leaves no dot behind.
  EXPECT_EQ(P::GetGuidFileName(Guid, u"snap", u""), u"snap-0123ABCD-EF01-2345-6789-ABCDEF012345");

  const UString A = P::GetUniqueFileName(u"doc", u"tmp");
  const UString B = P::GetUniqueFileName(u"doc", u"tmp");
  EXPECT_NE(A, B);
  // Three characters of prefix, a hyphen, 36 of GUID and four for ".tmp" make 44. The GUID
  // therefore starts at 4 and the extension at 40.
  ASSERT_EQ(A.size(), 3u + 1 + 36 + 4);
  EXPECT_EQ(A.substr(0, 4), u"doc-");
  EXPECT_EQ(A.substr(40), u".tmp");
  TGUID Parsed;
  // The file name holds the GUID without braces, so they are added for the parser. Building the
  // name again from the parsed value must give the same text.
  EXPECT_TRUE(TryStringToGUID(u"{" + A.substr(4, 36) + u"}", Parsed));
  EXPECT_EQ(P::GetGuidFileName(Parsed, u"doc", u"tmp"), A);
}

TEST(FilePath, TemporaryFiles) {
  TTempFolder Folder;
  TScopedEnvironment Environment;
  // This variable leads the temporary path into the test's own folder, so the checks do not depend
  // on the system's one.
  Environment.Set("VELORA_TEMP_DIR", Folder.Path());
  const UString Temp = FromUtf8(Folder.Path()) + u"/";
  EXPECT_EQ(P::GetTempPath(), Temp);

  const UString A = P::GetTempFileName(u"velora");
  const UString B = P::GetTempFileName(u"velora");
  ASSERT_FALSE(A.empty());
  EXPECT_NE(A, B);
  // Of the prefix, the first three characters are used. Four varying characters and ".tmp" follow,
  // which explains the length checked below.
  EXPECT_EQ(A.substr(0, Temp.size() + 3), Temp + u"vel");
  EXPECT_EQ(A.size(), Temp.size() + 3 + 4 + 4);
  EXPECT_EQ(P::GetExtension(A), u"tmp");
  struct stat Info {};
  // The call also creates the file, so the name is already taken on return. It is empty and
  // accessible to its owner alone; the mask 0777 removes the file type bits from the mode.
  ASSERT_EQ(stat(ToUtf8(A).c_str(), &Info), 0);
  EXPECT_EQ(Info.st_size, 0);
  EXPECT_EQ(Info.st_mode & 0777, 0600u);

  // A prefix must not lead out of the folder.
  EXPECT_EQ(P::GetTempFileName(u"../x"), u"");
  EXPECT_EQ(P::GetTempFileName(UString(u"a\0", 2)), u"");
  // An empty prefix is allowed, unlike one with a separator or a zero character.
  EXPECT_FALSE(P::GetTempFileName(u"").empty());

  // The missing folder is not created; the call returns an empty name.
  Environment.Set("VELORA_TEMP_DIR", Folder.Path() + "/missing");
  EXPECT_EQ(P::GetTempFileName(u"x"), u"");
}

class FilePathRegistry : public ::testing::Test {
protected:
  void SetUp() override {
    Environment.Set("VELORA_COMMON_APPDATA_DIR", Folder.Path() + "/common");
    Environment.Set("VELORA_APPDATA_DIR", Folder.Path() + "/user");
    // Each root key has a file of its own, named after the key, below the common or the user's
    // folder.
    MachineFile = Folder.Path() + "/common/velora/registry/HKEY_LOCAL_MACHINE.xml";
  }

  // Members are destroyed in reverse order, so Environment goes first, while the folder its
  // variables point to still exists.
  TTempFolder Folder;
  TScopedEnvironment Environment;
  std::string MachineFile;
};

TEST_F(FilePathRegistry, ReadsPathsFromTheStore) {
  // A key name that cannot be an XML tag, such as one with a space, is stored in the Name
  // attribute of a Key element. The others are tags themselves. The lookup path does not
  // distinguish between the two.
  WriteFile(MachineFile, R"(<?xml version="1.0" encoding="UTF-8"?>
<Preferences>
  <Software>
    <Key Name="Halden Systems">
      <Key Name="velora 6">
        <Server>
          <Entry Name="BinFolder" Type="String" Value="/opt/velora/bin"/>
          <Entry Name="WorkspaceFolder" Type="ExpandString" Value="/srv/velora/daten"/>
          <Entry Name="Empty" Type="String" Value=""/>
          <Entry Name="Plain" Value="/x/&#xE4;"/>
          <Entry Name="Port" Type="Integer" Value="8100"/>
          <Entry Name="Blob" Type="Binary">AAE=</Entry>
        </Server>
      </Key>
    </Key>
  </Software>
</Preferences>
)");
  const UStringView Key = u"Software\\Halden Systems\\velora 6\\Server";
  EXPECT_EQ(P::GetPathFromRegistry(HKEY_LOCAL_MACHINE, Key, u"BinFolder", u"/def"),
            u"/opt/velora/bin");
  // Keys and value names are found without regard to case, and a leading backslash is ignored.
  EXPECT_EQ(P::GetPathFromRegistry(HKEY_LOCAL_MACHINE,
                                   u"\\software\\HALDEN SYSTEMS\\Velora 6\\server", u"binfolder",
                                   u"/def"),
            u"/opt/velora/bin");
  EXPECT_EQ(P::GetPathFromRegistry(HKEY_LOCAL_MACHINE, Key, u"WorkspaceFolder", u"/def"),
            u"/srv/velora/daten");
  // An entry without a Type is read as a string.
  EXPECT_EQ(P::GetPathFromRegistry(HKEY_LOCAL_MACHINE, Key, u"Plain", u"/def"), u"/x/\u00E4");
  // A missing key, a missing value and an empty value give the default.
  EXPECT_EQ(P::GetPathFromRegistry(HKEY_LOCAL_MACHINE, u"Software\\Other", u"BinFolder", u"/def"),
            u"/def");
  EXPECT_EQ(P::GetPathFromRegistry(HKEY_LOCAL_MACHINE, Key, u"Missing", u"/def"), u"/def");
  EXPECT_EQ(P::GetPathFromRegistry(HKEY_LOCAL_MACHINE, Key, u"Empty", u"/def"), u"/def");
  // Other root keys have their own files (or none).
  EXPECT_EQ(P::GetPathFromRegistry(HKEY_CURRENT_USER, Key, u"BinFolder", u"/def"), u"/def");
  EXPECT_EQ(P::GetPathFromRegistry(HKEY_CLASSES_ROOT, Key, u"BinFolder", u"/def"), u"/def");

  // A value of another kind is an error, not a default.
  for (const UStringView Name : {u"Port", u"Blob"}) {
    try {
      P::GetPathFromRegistry(HKEY_LOCAL_MACHINE, Key, Name, u"/def");
      ADD_FAILURE() << "no error for " << Utf8(UString(Name));
    } catch (const ERegistryException& Error) {
      EXPECT_EQ(Error.Message(), u"Ung\u00FCltiger Datentyp f\u00FCr '" + UString(Name) + u"'");
    }
  }
}

TEST_F(FilePathRegistry, AnUnreadableStoreIsAnError) {
  // No file has been written yet, which counts as an empty store and gives the default. Once a
  // malformed file exists, the same call throws and names that file, so the earlier answer is not
  // reused.
  EXPECT_EQ(P::GetPathFromRegistry(HKEY_LOCAL_MACHINE, u"Software", u"X", u"/def"), u"/def");
  WriteFile(MachineFile, "<Preferences><Software></Preferences>");
  try {
    P::GetPathFromRegistry(HKEY_LOCAL_MACHINE, u"Software", u"X", u"/def");
    ADD_FAILURE() << "no error";
  } catch (const ERegistryException& Error) {
    EXPECT_NE(Error.Message().find(FromUtf8(MachineFile)), UString::npos) << Utf8(Error.Message());
  }
}

} // namespace
} // namespace velora
