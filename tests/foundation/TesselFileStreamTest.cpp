/*
 * Runs the file stream against real files in a temporary folder and checks that it reports Windows
 * error codes and share rules on a POSIX system. Many cases are rows of a table passed to
 * OpenCode, which turns the exception of a failed open into a number; the others open a stream,
 * use it and compare the bytes on disk. Refusals, races and waits come from a scripted operations
 * object. The tests never hand it to the stream: it works by existing as a local, so it must be
 * constructed before the open under test. Its rule decides the errno of an open and its counters
 * record attempts and sleeps.
 */
#include "foundation/TesselFileStream.h"

#include "FileTestSupport.h"
#include "platform/FileShare.h"
#include "platform/Win32Errors.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

namespace velora {
namespace {

using FOM = TTesselFileOpenMode;
using FAM = TTesselFileAccessMode;

class FileStreamTest : public ::testing::Test {
protected:
  // Joins without checking: an empty name gives the folder itself with a slash at the end, not an
  // empty path.
  std::string PathOf(const std::string& AName) const { return Folder.Path() + "/" + AName; }
  UString NameOf(const std::string& AName) const { return FromUtf8(PathOf(AName)); }

  // The Windows code an open raises, or 0 when it succeeds.
  static std::uint32_t OpenCode(const UString& AName, FOM AMode, FAM AnAccess) {
    // The stream is local to the try block, so a granted open is closed again when the function
    // returns: this probes and never holds a file. The side effects stay, though: a granted
    // fomCreate leaves a created or emptied file behind. An exception of another type is not
    // caught and fails the test.
    try {
      TTesselFileStream Stream(AName, AMode, AnAccess);
      return 0;
    } catch (const ETesselFileHandleError& E) {
      return E.ErrorCode();
    }
  }

  // Owned by the fixture, so it outlives the streams that are locals of a test body.
  TTempFolder Folder;
};

TEST_F(FileStreamTest, OpenOrCreateCreatesAMissingFileAndKeepsAnExistingOne) {
  const UString Name = NameOf("a.dat");
  {
    // The inner scope ends this exclusive stream before the second open of the same file, which
    // would otherwise meet a sharing violation.
    TTesselFileStream Stream(Name, FOM::fomOpenReadWriteOrCreate, FAM::famShareExclusive);
    // OpenMode tells what happened and not what was asked for: fomCreate when the file was made,
    // fomOpenReadWrite when it was already there.
    EXPECT_EQ(Stream.OpenMode(), FOM::fomCreate);
    EXPECT_EQ(Stream.Size(), 0);
    Stream.WriteBuffer("hello", 5);
  }
  TTesselFileStream Stream(Name, FOM::fomOpenReadWriteOrCreate, FAM::famShareExclusive);
  EXPECT_EQ(Stream.OpenMode(), FOM::fomOpenReadWrite);
  EXPECT_EQ(Stream.AccessMode(), FAM::famShareExclusive);
  EXPECT_EQ(Stream.Name(), Name);
  EXPECT_EQ(Stream.Size(), 5);
  // The existing five bytes are kept and the position is 0, so a write now would overwrite them
  // and not append.
  EXPECT_EQ(Stream.Position(), 0);
}

TEST_F(FileStreamTest, OpenOrCreateNeverEmptiesAFileThatAppearsMeanwhile) {
  // The file turns up between the exclusive create and the plain open: the
  // content another process just wrote must survive.
  TScriptedFileOperations Operations;
  const std::string Path = PathOf("race.dat");
  // On the first open the path does not exist yet, so the rule writes the file and answers EEXIST,
  // as an exclusive create would. On the next open the file is there and the answer 0 lets the
  // real open go ahead. If that second open truncated, the text would be lost.
  Operations.OpenRule = [&](std::uint64_t, const std::string& APath) {
    if (APath == Path && !std::filesystem::exists(Path)) {
      WriteFileBytes(Path, "written by another");
      return EEXIST;
    }
    return 0;
  };
  TTesselFileStream Stream(FromUtf8(Path), FOM::fomOpenReadWriteOrCreate, FAM::famShareDenyNone);
  EXPECT_EQ(Stream.OpenMode(), FOM::fomOpenReadWrite);
  EXPECT_EQ(ReadFileBytes(Path), "written by another");
}

TEST_F(FileStreamTest, CreateEmptiesAnExistingFile) {
  WriteFileBytes(PathOf("a.dat"), "old content");
  TTesselFileStream Stream(NameOf("a.dat"), FOM::fomCreate, FAM::famShareExclusive);
  EXPECT_EQ(Stream.OpenMode(), FOM::fomCreate);
  EXPECT_EQ(Stream.Size(), 0);
}

TEST_F(FileStreamTest, OpensOfMissingFilesFailWithTheirCodes) {
  // A missing file in a folder that is there is 2; a missing folder on the
  // way, or a file where a folder should be, is 3.
  WriteFileBytes(PathOf("file"), "x");
  // The two creating modes appear only with paths whose folder is missing or is a file. With plain
  // "missing" they would succeed and create it, and the check after the loop would fail.
  const struct {
    FOM Mode;
    std::string Name;
    std::uint32_t Code;
  } Cases[] = {
      {FOM::fomOpenRead, "missing", platform::ERROR_FILE_NOT_FOUND},
      {FOM::fomOpenWrite, "missing", platform::ERROR_FILE_NOT_FOUND},
      {FOM::fomOpenReadWrite, "missing", platform::ERROR_FILE_NOT_FOUND},
      {FOM::fomOpenRead, "no-folder/a", platform::ERROR_PATH_NOT_FOUND},
      {FOM::fomOpenWrite, "no-folder/a", platform::ERROR_PATH_NOT_FOUND},
      {FOM::fomOpenReadWrite, "no-folder/a", platform::ERROR_PATH_NOT_FOUND},
      {FOM::fomCreate, "no-folder/a", platform::ERROR_PATH_NOT_FOUND},
      {FOM::fomOpenReadWriteOrCreate, "no-folder/a", platform::ERROR_PATH_NOT_FOUND},
      {FOM::fomCreate, "no-folder/deeper/a", platform::ERROR_PATH_NOT_FOUND},
      {FOM::fomOpenRead, "file/a", platform::ERROR_PATH_NOT_FOUND},
      {FOM::fomCreate, "file/a", platform::ERROR_PATH_NOT_FOUND},
      {FOM::fomOpenRead, "", platform::ERROR_PATH_NOT_FOUND},
  };
  for (const auto& C : Cases) {
    // The empty name has to be passed as it is; NameOf would turn it into the path of the test
    // folder and the row would test opening a folder.
    const UString Name = C.Name.empty() ? UString() : NameOf(C.Name);
    EXPECT_EQ(OpenCode(Name, C.Mode, FAM::famShareDenyNone), C.Code) << C.Name;
    // A failed open also leaves its code as the last error, so a caller that asks GetLastError
    // agrees with one that catches. Read it before any other call can replace it.
    EXPECT_EQ(platform::GetLastError(), C.Code) << C.Name;
  }
  // A failed open leaves nothing behind, neither the file nor the folders on the way to it.
  EXPECT_FALSE(std::filesystem::exists(PathOf("missing")));
  EXPECT_FALSE(std::filesystem::exists(PathOf("no-folder")));

  // The fallback and the time-out constructors report the same codes.
  for (const auto& [Name, Code] : {std::pair{"missing", platform::ERROR_FILE_NOT_FOUND},
                                   std::pair{"no-folder/a", platform::ERROR_PATH_NOT_FOUND}}) {
    try {
      TTesselFileStream Stream(NameOf(Name), FOM::fomOpenReadWrite, FAM::famShareDenyWrite,
                               FOM::fomOpenRead, FAM::famShareDenyNone);
      // ADD_FAILURE records the failure and lets the loop go on to the next name, where FAIL would
      // return from the test.
      ADD_FAILURE() << Name;
    } catch (const ETesselFileHandleError& E) {
      EXPECT_EQ(E.ErrorCode(), Code) << Name;
    }
    try {
      TTesselFileStream Stream(NameOf(Name), FOM::fomOpenRead, FAM::famShareDenyWrite, 1000);
      ADD_FAILURE() << Name;
    } catch (const ETesselFileHandleError& E) {
      EXPECT_EQ(E.ErrorCode(), Code) << Name;
    }
  }
}

TEST_F(FileStreamTest, RefusesFoldersNamesWithZeroUnitsAndWritingReadOnlyFiles) {
  WriteFileBytes(PathOf("ro.txt"), "keep");
  chmod(PathOf("ro.txt").c_str(), 0444);
  std::filesystem::create_directory(PathOf("sub"));
  // A folder is refused with access denied even for reading, and also when the mode could create.
  // The read-only file refuses both writing modes, while the last row expects 0, so the refusals
  // come from the access asked for and not from the file as such.
  const struct {
    std::string Name;
    FOM Mode;
    std::uint32_t Code;
  } Cases[] = {
      {"sub", FOM::fomOpenRead, platform::ERROR_ACCESS_DENIED},
      {"sub", FOM::fomOpenReadWriteOrCreate, platform::ERROR_ACCESS_DENIED},
      {"ro.txt", FOM::fomOpenWrite, platform::ERROR_ACCESS_DENIED},
      {"ro.txt", FOM::fomCreate, platform::ERROR_ACCESS_DENIED},
      {"ro.txt", FOM::fomOpenRead, 0},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(OpenCode(NameOf(C.Name), C.Mode, FAM::famShareDenyNone), C.Code) << C.Name;
  }
  // The refused fomCreate would have emptied the file, so the refusal has to come before any
  // truncation.
  EXPECT_EQ(ReadFileBytes(PathOf("ro.txt")), "keep");
  // The part before the zero unit names a readable file. Passed on as a C string, the name would
  // end there and ro.txt would open with code 0, so the stream must refuse the name as a whole.
  UString WithZero = NameOf("ro.txt");
  WithZero.push_back(u'\0');
  WithZero += u"x";
  EXPECT_EQ(OpenCode(WithZero, FOM::fomOpenRead, FAM::famShareDenyNone),
            platform::ERROR_INVALID_PARAMETER);
}

// --- Share modes ------------------------------------------------------------------------

TEST_F(FileStreamTest, ShareModesBetweenTwoOpensFollowTheWindowsRule) {
  const UString Name = NameOf("shared.dat");
  WriteFileBytes(PathOf("shared.dat"), "data");
  // The rule works in both directions: the second open's access must be allowed by the first one's
  // share mode, and the first one's access by the second's. In case 1 the first denies writing and
  // the second wants to write, so it is refused. In case 6 both deny reading but neither reads, so
  // it is granted.
  const struct {
    FOM FirstMode;
    FAM FirstAccess;
    FOM SecondMode;
    FAM SecondAccess;
    bool Granted;
  } Cases[] = {
      {FOM::fomOpenRead, FAM::famShareDenyWrite, FOM::fomOpenRead, FAM::famShareDenyWrite, true},
      {FOM::fomOpenRead, FAM::famShareDenyWrite, FOM::fomOpenWrite, FAM::famShareDenyNone, false},
      {FOM::fomOpenRead, FAM::famShareDenyWrite, FOM::fomOpenRead, FAM::famShareDenyNone, true},
      {FOM::fomOpenRead, FAM::famShareExclusive, FOM::fomOpenRead, FAM::famShareDenyNone, false},
      {FOM::fomOpenReadWrite, FAM::famShareDenyNone, FOM::fomOpenRead, FAM::famShareDenyWrite,
       false}, // the second denies the writing the first does
      {FOM::fomOpenReadWrite, FAM::famShareDenyNone, FOM::fomOpenReadWrite, FAM::famShareDenyNone,
       true},
      {FOM::fomOpenWrite, FAM::famShareDenyRead, FOM::fomOpenWrite, FAM::famShareDenyRead, true},
      {FOM::fomOpenWrite, FAM::famShareDenyRead, FOM::fomOpenRead, FAM::famShareDenyNone, false},
      {FOM::fomOpenRead, FAM::famShareDenyNone, FOM::fomOpenWrite, FAM::famShareDenyRead, false},
      {FOM::fomOpenWrite, FAM::famShareDenyNone, FOM::fomOpenReadWriteOrCreate,
       FAM::famShareDenyNone, true},
  };
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    const auto& C = Cases[I];
    // First is closed at the end of each pass, so no row sees the opens of an earlier one.
    TTesselFileStream First(Name, C.FirstMode, C.FirstAccess);
    EXPECT_EQ(OpenCode(Name, C.SecondMode, C.SecondAccess),
              C.Granted ? 0u : platform::ERROR_SHARING_VIOLATION)
        << "case " << I;
  }
  // Every open of the table is gone again.
  EXPECT_EQ(OpenCode(Name, FOM::fomOpenReadWrite, FAM::famShareExclusive), 0u);
}

TEST_F(FileStreamTest, SharingFollowsTheFileNotItsName) {
  WriteFileBytes(PathOf("a.dat"), "x");
  // A hard link gives one file two names. Share bookkeeping keyed on the path would grant the
  // second open; it has to be keyed on the file's identity, as the device and inode arguments of
  // ShareCount are.
  std::filesystem::create_hard_link(PathOf("a.dat"), PathOf("b.dat"));
  TTesselFileStream Held(NameOf("a.dat"), FOM::fomOpenRead, FAM::famShareExclusive);
  EXPECT_EQ(OpenCode(NameOf("b.dat"), FOM::fomOpenRead, FAM::famShareDenyNone),
            platform::ERROR_SHARING_VIOLATION);
}

TEST_F(FileStreamTest, RefusedCreateLeavesTheHeldFileAsItWas) {
  WriteFileBytes(PathOf("held.dat"), "precious");
  TTesselFileStream Held(NameOf("held.dat"), FOM::fomOpenRead, FAM::famShareDenyWrite);
  // This create is refused twice over: it wants to write, which Held denies, and being exclusive
  // it denies the reading Held does.
  EXPECT_EQ(OpenCode(NameOf("held.dat"), FOM::fomCreate, FAM::famShareExclusive),
            platform::ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadFileBytes(PathOf("held.dat")), "precious");
  // The one descriptor left is Held's own, so the refused open has closed whatever it opened.
  EXPECT_EQ(OpenDescriptorCount(PathOf("held.dat")), 1);
}

TEST_F(FileStreamTest, CloseReleasesTheShareAndLaterCallsFail) {
  const UString Name = NameOf("c.dat");
  TTesselFileStream Stream(Name, FOM::fomCreate, FAM::famShareExclusive);
  Stream.Close();
  // The Stream object still exists here, so it is Close that gives up the share and not the
  // destructor.
  EXPECT_EQ(OpenCode(Name, FOM::fomOpenReadWrite, FAM::famShareExclusive), 0u);
  char Byte = 0;
  try {
    Stream.Read(&Byte, 1);
    FAIL() << "read after close";
  } catch (const ETesselFileHandleError& E) {
    EXPECT_EQ(E.ErrorCode(), platform::ERROR_INVALID_HANDLE);
  }
  Stream.Close(); // a second close does nothing
}

// --- Fallback and retries -----------------------------------------------------------------

TEST_F(FileStreamTest, FallbackOpensWhenTheFirstModesAreRefused) {
  const UString Name = NameOf("log.txt");
  TTesselFileStream Writer(Name, FOM::fomCreate, FAM::famShareDenyWrite);
  Writer.WriteBuffer("abc", 3);
  // The first pair denies the writing that Writer is doing and is refused. The fallback denies
  // nothing and only reads, which Writer allows, so it opens; AccessMode then tells which of the
  // pairs won.
  TTesselFileStream Reader(Name, FOM::fomOpenRead, FAM::famShareDenyWrite, FOM::fomOpenRead,
                           FAM::famShareDenyNone);
  EXPECT_EQ(Reader.AccessMode(), FAM::famShareDenyNone);
  char Buffer[3];
  Reader.ReadBuffer(Buffer, 3);
  EXPECT_EQ(std::string(Buffer, 3), "abc");

  // The fallback's own refusal is what the caller sees.
  try {
    // Both pairs clash with Writer: the first denies the writing it does, the second asks for the
    // writing it denies.
    TTesselFileStream Both(Name, FOM::fomOpenRead, FAM::famShareDenyWrite, FOM::fomOpenWrite,
                           FAM::famShareDenyNone);
    FAIL() << "fallback should be refused";
  } catch (const ETesselFileHandleError& E) {
    EXPECT_EQ(E.ErrorCode(), platform::ERROR_SHARING_VIOLATION);
  }
}

TEST_F(FileStreamTest, FallbackLetsOtherExceptionsPass) {
  // Raises from inside the open. This is not a handle error, so it has to reach the caller with
  // its own type and not as a Windows code.
  struct TThrowingOperations : TScriptedFileOperations {
    int Open(const char*, int, mode_t) const override { throw std::runtime_error("hook"); }
  } Operations;
  WriteFileBytes(PathOf("x.dat"), "x");
  EXPECT_THROW(TTesselFileStream(NameOf("x.dat"), FOM::fomOpenRead, FAM::famShareDenyWrite,
                                 FOM::fomOpenRead, FAM::famShareDenyNone),
               std::runtime_error);
}

TEST_F(FileStreamTest, TimeOutRetriesAccessDeniedEveryHundredMilliseconds) {
  WriteFileBytes(PathOf("busy.dat"), "x");
  // The number of attempts is the time-out divided by 100, rounded down, plus one: 1000 gives 11,
  // 150 gives 2, 200 gives 3, and 0 still tries once.
  const struct {
    std::uint32_t TimeOut;
    int Attempts;
  } Cases[] = {{1000, 11}, {0, 1}, {150, 2}, {200, 3}};
  for (const auto& C : Cases) {
    TScriptedFileOperations Operations;
    Operations.OpenRule = [](std::uint64_t, const std::string&) {
      return EACCES;
    };
    try {
      TTesselFileStream Stream(NameOf("busy.dat"), FOM::fomOpenRead, FAM::famShareDenyWrite,
                               C.TimeOut);
      ADD_FAILURE() << "opened despite the refusal";
    } catch (const ETesselFileHandleError& E) {
      EXPECT_EQ(E.ErrorCode(), platform::ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(Operations.Opens(), C.Attempts) << C.TimeOut;
    // Every refused attempt is followed by a sleep of 100 ms, the last one included, so there are
    // as many sleeps as attempts. Even a time-out of 0 sleeps once.
    EXPECT_EQ(Operations.Sleeps(), std::vector<std::uint32_t>(C.Attempts, 100)) << C.TimeOut;
  }
}

TEST_F(FileStreamTest, TimeOutSucceedsOnceTheFileBecomesOpenable) {
  const std::string Path = PathOf("storage.dat");
  WriteFileBytes(Path, "x");
  TScriptedFileOperations Operations;
  // The attempts at 0, 100 and 200 ms are refused. The fourth comes at 300 ms, the first one past
  // 250, and succeeds, which gives the 4 opens and the clock of 300 below.
  Operations.OpenRule = [](std::uint64_t AClock, const std::string&) {
    return AClock < 250 ? EACCES : 0;
  };
  TTesselFileStream Stream(FromUtf8(Path), FOM::fomOpenRead, FAM::famShareDenyWrite, 1000);
  EXPECT_EQ(Operations.Opens(), 4);
  EXPECT_EQ(Operations.Clock(), 300u);
  EXPECT_EQ(OpenDescriptorCount(Path), 1);
  // Three refused attempts came before the open one. A share entry registered by an attempt and
  // not taken back would show here as a count above 1.
  struct stat Info {};
  ASSERT_EQ(stat(Path.c_str(), &Info), 0);
  EXPECT_EQ(platform::ShareCount(Info.st_dev, Info.st_ino), 1);
}

TEST_F(FileStreamTest, TimeOutGivesUpAtOnceOnOtherErrors) {
  WriteFileBytes(PathOf("held.dat"), "x");
  // A real exclusive open, so the violation in the second row comes from the share rule and not
  // from a scripted errno.
  TTesselFileStream Held(NameOf("held.dat"), FOM::fomOpenRead, FAM::famShareExclusive);
  TScriptedFileOperations Operations;
  const struct {
    std::string Name;
    std::uint32_t Code;
  } Cases[] = {{"missing.dat", platform::ERROR_FILE_NOT_FOUND},
               {"held.dat", platform::ERROR_SHARING_VIOLATION}};
  for (const auto& C : Cases) {
    try {
      TTesselFileStream Stream(NameOf(C.Name), FOM::fomOpenRead, FAM::famShareDenyWrite, 1000);
      ADD_FAILURE() << C.Name;
    } catch (const ETesselFileHandleError& E) {
      EXPECT_EQ(E.ErrorCode(), C.Code);
    }
  }
  // A missing file or a sharing violation ends the retries at once, although 1000 ms were allowed;
  // access denied is the error that is waited for.
  EXPECT_TRUE(Operations.Sleeps().empty());
}

// --- Reading, writing, size ---------------------------------------------------------------

TEST_F(FileStreamTest, SizeClearAndEndOfFile) {
  TTesselFileStream Stream(NameOf("s.dat"), FOM::fomCreate, FAM::famShareExclusive);
  const std::string Hundred(100, 'x');
  Stream.WriteBuffer(Hundred.data(), 100);
  // Shrinking from 100 to 10 bytes pulls the position back from 100 to the new end, and a read
  // there returns 0 without raising.
  Stream.SetSize(10);
  EXPECT_EQ(Stream.Size(), 10);
  EXPECT_EQ(Stream.Position(), 10);
  char Byte;
  EXPECT_EQ(Stream.Read(&Byte, 1), 0);

  // Seek returns the new position: 10 - 4 = 6, then 6 + 2 = 8. SetEndOfFile cuts at that position,
  // so the size becomes 8.
  EXPECT_EQ(Stream.Seek(-4, TSeekOrigin::soEnd), 6);
  EXPECT_EQ(Stream.Seek(2, TSeekOrigin::soCurrent), 8);
  Stream.SetEndOfFile();
  EXPECT_EQ(Stream.Size(), 8);

  Stream.Clear();
  EXPECT_EQ(Stream.Size(), 0);
  EXPECT_EQ(Stream.Position(), 0);
  EXPECT_EQ(Stream.Remaining(), 0);
}

TEST_F(FileStreamTest, CallsWithoutTheAccessFailWithAccessDenied) {
  WriteFileBytes(PathOf("r.dat"), "abc");
  TTesselFileStream ReadOnly(NameOf("r.dat"), FOM::fomOpenRead, FAM::famShareDenyNone);
  // Both streams can hold the file at once because neither denies anything to the other.
  TTesselFileStream WriteOnly(NameOf("r.dat"), FOM::fomOpenWrite, FAM::famShareDenyNone);
  char Buffer[3];
  // The counterpart of OpenCode for calls on a stream that is already open.
  const auto CodeOf = [](auto&& ACall) -> std::uint32_t {
    try {
      ACall();
      return 0;
    } catch (const ETesselFileHandleError& E) {
      return E.ErrorCode();
    }
  };
  EXPECT_EQ(CodeOf([&] { ReadOnly.Write("x", 1); }), platform::ERROR_ACCESS_DENIED);
  EXPECT_EQ(CodeOf([&] { ReadOnly.SetSize(1); }), platform::ERROR_ACCESS_DENIED);
  EXPECT_EQ(CodeOf([&] { ReadOnly.Clear(); }), platform::ERROR_ACCESS_DENIED);
  EXPECT_EQ(CodeOf([&] { WriteOnly.Read(Buffer, 3); }), platform::ERROR_ACCESS_DENIED);
  // Seeking needs no write access; it fails here because the target lies before the start, hence a
  // different code.
  EXPECT_EQ(CodeOf([&] { ReadOnly.Seek(-1, TSeekOrigin::soBeginning); }),
            platform::ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ReadFileBytes(PathOf("r.dat")), "abc");
}

TEST_F(FileStreamTest, ErrorCarriesTheSystemText) {
  try {
    TTesselFileStream Stream(NameOf("missing"), FOM::fomOpenRead, FAM::famShareDenyNone);
    FAIL();
  } catch (const ETesselFileHandleError& E) {
    // The message joins the numeric code and the system's German text with a line break, and ends
    // without a full stop or a further line break.
    EXPECT_EQ(E.Message(), u"Systemfehler (Fehlercode: 2).\r\nDas System kann die angegebene "
                           u"Datei nicht finden");
    EXPECT_EQ(E.ClassName(), "ETesselFileHandleError");
  }
}

} // namespace
} // namespace velora
