/*
 * Checks the translation code from the hash of a German text up to translated forms, and the
 * scanner that finds resource string declarations in C++ source. Most tests write a language file
 * into a temporary folder, load it into a manager and compare the texts, the count and the logged
 * messages. LoadResString goes through the global manager, so tests of it call
 * InitializeTesselI18n first, and TearDown drops that manager again. Log messages land in one
 * process-wide list that SetUp empties, so tests in one process must run one after another. The
 * form tests replace the user interface toolkit with a fake object tree and a walker over it.
 */
#include "foundation/TesselI18n.h"
#include "foundation/TesselDateTime.h"
#include "foundation/TesselFilePath.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselSystemInfo.h"
#include "foundation/TesselTextIO.h"
#include "platform/Win32Errors.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "tools/ResStringScan.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

namespace velora {
namespace {

using TManager = TTesselI18nManager;

// The expectations below pin this file's line numbers 9 to 11 and its count of five entries, so an
// edit to it has to be matched there.
const UString Fixture = FromUtf8(VELORA_TEST_DATA "/i18n/english.lng");

// What the translation reports, caught for the test that runs (from any thread;
// read once the threads are joined).
std::vector<UString>& Logged() {
  // A function-local static is built at its first use, so the hook does not depend on the order in
  // which globals are initialised.
  static std::vector<UString> Messages;
  return Messages;
}
// Guards the append in CatchLog. The tests read and clear the list without it, which holds as long
// as no other thread can be logging at that moment.
std::mutex& LoggedLock() {
  static std::mutex Lock;
  return Lock;
}
// The message arrives as a view, so emplace_back makes an owned copy that stays valid after the
// call.
void CatchLog(UStringView AMessage) {
  const std::lock_guard<std::mutex> Guard(LoggedLock());
  Logged().emplace_back(AMessage);
}

class I18n : public ::testing::Test {
protected:
  void SetUp() override {
    // Emptied before the hook is set, so messages of an earlier test cannot count against this
    // one.
    Logged().clear();
    SetI18nLogHook(&CatchLog);
  }
  // Runs after a failed assertion too, and also for tests that never created the global manager,
  // so the next test starts without a manager or a hook.
  void TearDown() override {
    FinalizeTesselI18n();
    SetI18nLogHook(nullptr);
  }

  // Builds the path only. Some tests rely on this to name files and folders that do not exist.
  UString File(const std::string& AName) const { return FromUtf8(Folder.Path() + "/" + AName); }
  // Binary mode keeps CR, LF and byte order marks exactly as given, which the encoding and line
  // break tests depend on. An existing file is replaced.
  static void WriteBytes(const UString& AFileName, std::string_view ABytes) {
    std::ofstream Out(ToUtf8(AFileName), std::ios::binary | std::ios::trunc);
    Out.write(ABytes.data(), static_cast<std::streamsize>(ABytes.size()));
  }
  // A file that cannot be opened gives an empty string, so a comparison with expected contents
  // then fails.
  static std::string ReadBytes(const UString& AFileName) {
    std::ifstream In(ToUtf8(AFileName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  // A language file with the translations of the given German texts.
  void WriteTranslations(const UString& AFileName,
                         std::initializer_list<std::pair<UString, UString>> AnEntries) {
    UString Text = u"[Dictionary]\r\n";
    for (const auto& [German, Translation] : AnEntries) {
      // The hash is signed, and the cast to unsigned gives the eight hex digits a key has in the
      // file. "Tag" with the translation "Day" becomes the line "B5266A48=Day".
      Text += IntToHex(static_cast<std::uint32_t>(TManager::GetStringHash(German)), 8) + u"=" +
              TManager::EscapeString(Translation) + u"\r\n";
    }
    // No byte order mark is written, so each test using this helper also relies on plain UTF-8
    // being recognised.
    WriteBytes(AFileName, ToUtf8(Text));
  }

  TTempFolder Folder;
};

// --- Keys ----------------------------------------------------------------------------------

TEST_F(I18n, KeysAreLookup3OverTheUtf16Units) {
  // The reference values of lookup3's own test driver.
  EXPECT_EQ(HashLittle("", 0, 0), 0xDEADBEEFu);
  // lookup3 starts from 0xDEADBEEF plus length plus seed, and empty input gets no mixing. With
  // this seed the sum is 0xDEADBEEF + 0xDEADBEEF = 0x1BD5B7DDE, cut to 32 bits 0xBD5B7DDE.
  EXPECT_EQ(HashLittle("", 0, 0xDEADBEEFu), 0xBD5B7DDEu);
  EXPECT_EQ(HashLittle("Four score and seven years ago", 30, 0), 0x17770551u);
  // The same 30 bytes under seed 1 instead of 0, which shows that the seed enters the result.
  EXPECT_EQ(HashLittle("Four score and seven years ago", 30, 1), 0xCD628161u);

  // Little-endian code units, no terminator; every tail length of a block.
  for (const UString Text : {u"T", u"Tag", u"Abcdef", u"Abcdefg", u"\u00DCbersetzung",
                             u"0123456789ab", u"\U0001F600 x"}) {
    // The expected bytes are built by hand, low byte first, so the check does not depend on the
    // byte order of the machine: "T" gives 54 00. "Abcdef" fills one 12-byte block exactly,
    // "Abcdefg" leaves 2 bytes over, and the emoji counts as two units.
    std::string Bytes;
    for (const char16_t U : Text) {
      Bytes.push_back(static_cast<char>(U & 0xFF));
      Bytes.push_back(static_cast<char>(U >> 8));
    }
    EXPECT_EQ(static_cast<std::uint32_t>(TManager::GetStringHash(Text)),
              HashLittle(Bytes.data(), Bytes.size(), 0))
        << ToUtf8(Text);
  }
  EXPECT_EQ(TManager::GetStringHash(u""), static_cast<std::int32_t>(0xDEADBEEFu));
  // The keys of the fixture file.
  EXPECT_EQ(static_cast<std::uint32_t>(TManager::GetStringHash(u"Tag")), 0xB5266A48u);
  // Ties the hash to a key that existing language files use. A change to the hash would orphan the
  // translations in them.
  EXPECT_EQ(static_cast<std::uint32_t>(TManager::GetStringHash(SSingletonError.Text)), 0xAF63066Au);
}

TEST_F(I18n, TextsThatDifferInCaseHaveTheirOwnTranslations) {
  EXPECT_NE(TManager::GetStringHash(u"Datei"), TManager::GetStringHash(u"datei"));
  WriteTranslations(File("a.lng"), {{u"Datei", u"File"}});
  TManager M;
  M.LoadStrings(File("a.lng"));
  EXPECT_EQ(M.Translate(u"Datei"), u"File");
  // No entry has this key, so Translate hands back the text it was given.
  EXPECT_EQ(M.Translate(u"datei"), u"datei");
}

// --- Escapes -------------------------------------------------------------------------------

TEST_F(I18n, EscapesAndUnescapes) {
  // The second table, Reads, uses the fields the other way round: Text is the escaped input and
  // Escaped the plain text expected from it.
  struct TCase {
    UString Text;
    UString Escaped;
  };
  // CR LF, LF, CR and LF CR each count as one line break and become one \n. In "\r\r\n\n" the
  // first CR stands alone, then come CR LF and LF, which makes three. Backslashes are doubled, so
  // a literal \n in a text cannot be mistaken for a break.
  const TCase Cases[] = {
      {u"plain", u"plain"},
      {u"a\\b", u"a\\\\b"},
      {u"a\r\nb\nc\rd\n\re", u"a\\nb\\nc\\nd\\ne"},
      {u"\r\r\n\n", u"\\n\\n\\n"},
      {u"literal \\n", u"literal \\\\n"},
      {u"\\\\n", u"\\\\\\\\n"},
      {u"end\\", u"end\\\\"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(TManager::EscapeString(C.Text), C.Escaped) << ToUtf8(C.Text);
  }
  // One pass: a pair is read once, anything else after a backslash stays.
  const TCase Reads[] = {
      {u"a\\nb", u"a\r\nb"},    {u"a\\\\nb", u"a\\nb"}, {u"a\\\\\\nb", u"a\\\r\nb"},
      {u"tab\\t", u"tab\\t"},   {u"end\\", u"end\\"},   {u"\\\\", u"\\"},
      {u"\\x\\\\y", u"\\x\\y"},
  };
  // In "a\\\nb" the first two backslashes make one, and the third joins the n to make CR LF.
  // Replacing the pairs in separate passes could pair the second backslash with the wrong
  // neighbour. Unknown pairs such as \t and a backslash at the end stay as they are.
  for (const TCase& C : Reads) {
    EXPECT_EQ(TManager::UnEscapeString(C.Text), C.Escaped) << ToUtf8(C.Text);
  }
  // Every text comes back, its line breaks as CR LF.
  for (const TCase& C : Cases) {
    // The two-character breaks have to go first. If a lone CR were replaced before CR LF, one
    // break would turn into two. Expanding LF to CR LF comes last, when LF is the only break left.
    const UString Normalised = ReplaceAll(
        ReplaceAll(ReplaceAll(ReplaceAll(C.Text, u"\r\n", u"\n"), u"\n\r", u"\n"), u"\r", u"\n"),
        u"\n", u"\r\n");
    EXPECT_EQ(TManager::UnEscapeString(TManager::EscapeString(C.Text)), Normalised)
        << ToUtf8(C.Text);
  }
}

// --- Format directives ---------------------------------------------------------------------

TEST_F(I18n, FormatDirectivesMustConsumeTheSameArguments) {
  struct TCase {
    UString German;
    UString Translation;
    bool Same;
  };
  // What counts is which argument each directive takes and of what kind. "%1:d - %0:s" still takes
  // a string first and an integer second, so it matches "%s: %d". "%*d" takes its width from an
  // argument as well, two in total, and so does not match "%d". Using one argument twice is fine
  // as long as the kind is the same.
  const TCase Cases[] = {
      {u"Tag", u"Day", true},
      {u"Datei \"%s\" fehlt", u"File \"%s\" is missing", true},
      {u"%s: %d", u"%1:d - %0:s", true},     // reordered by index
      {u"%5d von %-10s", u"%d of %s", true}, // width and alignment may differ
      {u"%.2f %%", u"%8.3f percent", true},
      {u"%*d", u"%*x", true},
      {u"%s", u"%d", false},
      {u"%s %s", u"%s", false},
      {u"%d", u"%d %d", false},
      {u"%s", u"", false},
      {u"%*d", u"%d", false},
      {u"%s", u"%0:s %0:s", true},
      {u"%s", u"%0:s %0:d", false}, // one argument of two kinds never formats
      {u"50 %", u"50 %", true},     // no pattern either way
      {u"50 % Rabatt", u"%s discount", false},
      {u"%p", u"%P", true},
      {u"%g", u"%e", true},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(SameFormatSpecifiers(C.German, C.Translation), C.Same)
        << ToUtf8(C.German) << " / " << ToUtf8(C.Translation);
  }
}

// --- Language files ------------------------------------------------------------------------

TEST_F(I18n, FixtureTranslatesResourceStringsThroughTheHook) {
  // Without a manager the German text comes back unchanged. The last line of this test checks that
  // this holds again after FinalizeTesselI18n.
  EXPECT_EQ(LoadResString(SSingletonError), SSingletonError.Text);
  InitializeTesselI18n();
  ASSERT_NE(I18nManager(), nullptr);
  I18nManager()->LoadStrings(Fixture);

  EXPECT_EQ(LoadResString(SSingletonError),
            u"A second instance of the class \"%s\" is not allowed.");
  // Exception messages use the same lookup: the argument is filled into the translated pattern,
  // not into the German one.
  EXPECT_EQ(ETesselSingletonError(SSingletonError, {u"TTesselSystemInfo"}).Message(),
            u"A second instance of the class \"TTesselSystemInfo\" is not allowed.");
  EXPECT_EQ(LoadResString(SWin32Error), u"System error (code: %d).\r\n%s");
  EXPECT_EQ(LoadResString(STimeSpanDay), u"D\u00EDa"); // key in lower case, UTF-8 text
  // A literal backslash-n stays one.
  EXPECT_EQ(LoadResString(SListIndexError), u"List index \\n beyond the maximum (%d)");
  // Its directive differs from the German "%s": ignored, so a message still formats.
  EXPECT_EQ(LoadResString(SInvalidInteger), SInvalidInteger.Text);
  EXPECT_EQ(EConvertError(SInvalidInteger, {u"x"}).Message(),
            u"'x' ist kein g\u00FCltiger Integerwert.");
  // Only the section "Dictionary" counts.
  EXPECT_EQ(LoadResString(STimeSpanDays), u"Tage");

  const std::vector<UString> Expected{
      u"Sprachdatei \"" + Fixture + u"\", Zeile 9: ung\u00FCltiger Eintrag \u00FCbersprungen.",
      u"Sprachdatei \"" + Fixture + u"\", Zeile 10: ung\u00FCltiger Eintrag \u00FCbersprungen.",
      u"Sprachdatei \"" + Fixture +
          u"\", Zeile 11: \u00DCbersetzung ignoriert, ihre Formatangaben weichen vom deutschen "
          u"Text ab.",
  };
  EXPECT_EQ(Logged(), Expected);
  EXPECT_EQ(I18nManager()->Count(), 5);

  // The pointer becomes null here, so code that holds on to the manager must be finished before
  // this call.
  FinalizeTesselI18n();
  EXPECT_EQ(I18nManager(), nullptr);
  EXPECT_EQ(LoadResString(SSingletonError), SSingletonError.Text);
}

TEST_F(I18n, SavedFileIsSortedEscapedUtf8WithTheSectionOnly) {
  // Keys may be short, in lower case or surrounded by blanks: "1" is key 1, and "  7FFFFFFF "
  // replaces the value set by the earlier 7FFFFFFF line. The entry under [Other] must not get in.
  WriteBytes(File("in.lng"), "[Other]\n"
                             "00000005=other\n"
                             "[Dictionary]\n"
                             "ffffffff=z\n"
                             "7FFFFFFF=first\n"
                             "1=a\\\\b\n"
                             "B5266A48=\n"
                             "  7FFFFFFF =x\\ny\n");
  TManager M;
  M.LoadStrings(File("in.lng"));
  UString Text;
  ASSERT_TRUE(M.TryGetString(0x7FFFFFFF, Text)); // the later line wins
  EXPECT_EQ(Text, u"x\r\ny");
  ASSERT_TRUE(M.TryGetString(1, Text));
  EXPECT_EQ(Text, u"a\\b");
  // An empty translation empties its text.
  EXPECT_EQ(M.Translate(u"Tag"), u"");

  // The target already has contents, so the comparison below shows that a save replaces the file
  // and does not add to it.
  WriteBytes(File("out.lng"), "[Old]\r\nkept=nothing\r\n");
  M.SaveStrings(File("out.lng"));
  // Keys are sorted as unsigned numbers, so FFFFFFFF follows 7FFFFFFF although it is -1 when
  // signed. The entry with the empty text, B5266A48, is not written, and there is no line break
  // after the last entry.
  EXPECT_EQ(ReadBytes(File("out.lng")), "\xEF\xBB\xBF[Dictionary]\r\n"
                                        "00000001=a\\\\b\r\n"
                                        "7FFFFFFF=x\\ny\r\n"
                                        "FFFFFFFF=z");
  // Only in.lng and out.lng may be there, so a save leaves no helper file behind in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 2);
}

TEST_F(I18n, TextsSurviveASaveAndALoad) {
  // Each text could upset the file format: backslashes, mixed line breaks, blanks at the ends, and
  // "=", ";" and "[" inside a value. "key=value; [x]" survives because a line is split at its
  // first "=", the one after the key.
  const std::vector<UString> Texts{
      u"literal \\n stays",
      u"back\\slash\\",
      u"lines\r\none\ntwo\rthree\n\rfour",
      u"  blanks at both ends ",
      u"key=value; [x]",
      u"\u00C4rger \u20AC \U0001F600",
      u"\\\\n",
      u"%s ist %d%% fertig",
  };
  TManager Source;
  // In an empty dictionary each merged text becomes its own translation, so the file holds the
  // texts themselves under their hashes.
  Source.MergeStrings(Texts);
  Source.SaveStrings(File("round.lng"));

  TManager Target;
  Target.LoadStrings(File("round.lng"));
  EXPECT_EQ(Target.Count(), static_cast<std::int32_t>(Texts.size()));
  for (const UString& T : Texts) {
    UString Loaded;
    // The key is the hash of the text as it was before saving, with its original line breaks. Only
    // the stored translation has its breaks turned into CR LF.
    ASSERT_TRUE(Target.TryGetString(TManager::GetStringHash(T), Loaded)) << ToUtf8(T);
    const UString Expected = T.starts_with(u"lines") ? u"lines\r\none\r\ntwo\r\nthree\r\nfour" : T;
    EXPECT_EQ(Loaded, Expected) << ToUtf8(T);
  }
  EXPECT_TRUE(Logged().empty());
}

TEST_F(I18n, EncodingsOfLanguageFiles) {
  const UString Text = u"[Dictionary]\r\n1=\u00DCbersetzung \u20AC\r\n";
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  const TCase Cases[] = {
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + ToUtf8(Text)},
      {"UTF-8 without BOM", ToUtf8(Text)},
      {"UTF-16LE with BOM", "\xFF\xFE" + TEncoding::Unicode().GetBytes(Text)},
      {"UTF-16BE with BOM", "\xFE\xFF" + TEncoding::BigEndianUnicode().GetBytes(Text)},
      {"Windows-1252", "[Dictionary]\r\n1=\xDC"
                       "bersetzung \x80\r\n"},
  };
  for (const TCase& C : Cases) {
    WriteBytes(File("enc.lng"), C.Bytes);
    // A new manager for each encoding, so a text left from the previous case cannot make a failed
    // load look right.
    TManager M;
    M.LoadStrings(File("enc.lng"));
    UString Loaded;
    EXPECT_TRUE(M.TryGetString(1, Loaded)) << C.Name;
    EXPECT_EQ(Loaded, u"\u00DCbersetzung \u20AC") << C.Name;
  }
  EXPECT_TRUE(Logged().empty());
}

TEST_F(I18n, MissingEmptyAndUnreadableFiles) {
  TManager M;
  // The dictionary is filled before each load, so a count of 0 shows that the load emptied it.
  M.MergeStrings(std::vector<UString>{u"eins", u"zwei"});
  // Without the section, and a missing file, give an empty dictionary.
  WriteBytes(File("nosection.lng"), "00000001=x\r\n[Other]\r\n00000002=y\r\n");
  M.LoadStrings(File("nosection.lng"));
  EXPECT_EQ(M.Count(), 0);
  M.MergeStrings(std::vector<UString>{u"eins"});
  M.LoadStrings(File("missing.lng"));
  EXPECT_EQ(M.Count(), 0);
  M.MergeStrings(std::vector<UString>{u"eins"});
  M.LoadStrings(File("missing-folder/x.lng"));
  EXPECT_EQ(M.Count(), 0);

  // A file that cannot be read leaves the dictionary as it was.
  M.MergeStrings(std::vector<UString>{u"eins"});
  // A plain try block is used because the error code is checked too, which EXPECT_THROW alone
  // cannot do.
  try {
    M.LoadStrings(FromUtf8(Folder.Path()));
    ADD_FAILURE() << "a folder was read";
  } catch (const ETesselWin32Error& E) {
    EXPECT_EQ(E.ErrorCode(), platform::ERROR_ACCESS_DENIED);
  }
  const std::string Large = Folder.Path() + "/large.lng";
  WriteBytes(FromUtf8(Large), "[Dictionary]\r\n");
  // Extends the file with zero bytes to 16,777,217, one more than 16 MiB. The load is refused with
  // its own error type, and the count of 1 below shows that the entry merged before both failed
  // loads is still there.
  std::filesystem::resize_file(Large, 16 * 1024 * 1024 + 1); // sparse
  EXPECT_THROW(M.LoadStrings(FromUtf8(Large)), ETesselI18nError);
  EXPECT_EQ(M.Count(), 1);

  // A failed save raises and leaves no file behind.
  EXPECT_THROW(M.SaveStrings(File("missing-folder/x.lng")), ETesselWin32Error);
  // Saving does not create a missing folder on the way.
  EXPECT_FALSE(std::filesystem::exists(Folder.Path() + "/missing-folder"));
}

TEST_F(I18n, BadLinesAreSkippedAndTheRestIsRead) {
  WriteBytes(File("bad.lng"), "[Dictionary]\n"
                              "no separator\n"
                              "=empty key\n"
                              "123456789=nine digits\n"
                              "12G4=not hexadecimal\n"
                              "; a comment\n"
                              "\n"
                              "   \t\n"
                              "00000001=one\r"   // lone CR
                              "00000002=two\r\n" // CR LF
                              "0x3=prefixed\n"
                              "00000004=four"); // no line break at the end
  TManager M;
  M.LoadStrings(File("bad.lng"));
  // The entries 1, 2 and 4. Each is ended differently: by a lone CR, by CR LF and by the end of
  // the file.
  EXPECT_EQ(M.Count(), 3);
  UString Text;
  EXPECT_TRUE(M.TryGetString(1, Text) && Text == u"one");
  EXPECT_TRUE(M.TryGetString(2, Text) && Text == u"two");
  EXPECT_TRUE(M.TryGetString(4, Text) && Text == u"four");
  std::vector<std::int32_t> Lines;
  for (const UString& Message : Logged()) {
    const std::size_t At = Message.find(u"Zeile ");
    ASSERT_NE(At, UString::npos) << ToUtf8(Message);
    // The number starts 6 characters after At, behind "Zeile ", and ends before the colon. With At
    // = 20 and the colon at 28 the length is 28 - 20 - 6 = 2 digits.
    Lines.push_back(StrToInt(Message.substr(At + 6, Message.find(u':', At) - At - 6)));
  }
  EXPECT_EQ(Lines, (std::vector<std::int32_t>{2, 3, 4, 5, 11}));
}

TEST_F(I18n, FormatMismatchOfAnUnknownTextIsFoundAtItsFirstUse) {
  // The file holds hashes and not the German texts, so for a text that is no resource string there
  // is nothing to compare the directives with until Translate receives it.
  WriteTranslations(File("m.lng"), {{u"Seite %d von %d", u"Page %s"}, {u"%d Tage", u"%d days"}});
  TManager M;
  M.LoadStrings(File("m.lng"));
  EXPECT_TRUE(Logged().empty()); // neither is a resource string
  EXPECT_EQ(M.Translate(u"%d Tage"), u"%d days");
  // The first call finds the mismatch, reports it and gives the German text back. The second call
  // must do the same without another message.
  EXPECT_EQ(M.Translate(u"Seite %d von %d"), u"Seite %d von %d");
  EXPECT_EQ(M.Translate(u"Seite %d von %d"), u"Seite %d von %d");
  ASSERT_EQ(Logged().size(), 1u); // once per entry
  EXPECT_NE(Logged()[0].find(u"\"Seite %d von %d\""), UString::npos);
  // Kept in the file all the same, for the translator to mend.
  M.SaveStrings(File("m2.lng"));
  EXPECT_NE(ReadBytes(File("m2.lng")).find("=Page %s"), std::string::npos);
}

TEST_F(I18n, LanguageFileLiesNextToTheExecutable) {
  const UString Path = TTesselSystemInfo::GetMyPath();
  // The language code and extension are added to the full file name of the program, so "app" would
  // give "app.ENG.lng" in the same folder.
  EXPECT_EQ(TManager::GetLanguageFileName(u"ENG"),
            TTesselFilePath::Combine(TTesselFilePath::GetDirectoryName(Path),
                                     TTesselFilePath::GetFileName(Path) + u".ENG.lng"));
  // A code containing path separators could lead out of the program's folder, so it is refused
  // instead of being combined.
  EXPECT_THROW(TManager::GetLanguageFileName(u"../../etc/x"), ETesselUnsafePathError);
}

// --- Extraction and merging ------------------------------------------------------------------

TEST_F(I18n, ResourceStringTableHoldsEveryDeclarationAsDeclared) {
  const auto Table = AllResourceStrings();
  std::map<std::string, UString> ByName;
  // Holds pairs, because one name may be declared again with another text. Only the same name with
  // the same text is a duplicate. ByName keeps the first text it meets for a name.
  std::set<std::pair<std::string, UString>> Seen;
  for (const TResString& R : Table) {
    EXPECT_TRUE(Seen.emplace(R.Name, R.Text).second) << R.Name << " listed twice";
    ByName.emplace(R.Name, R.Text);
  }
  // Split literals, escapes and line breaks come out as the compiler made them.
  for (const TResString* R : {&SLocalTimeInvalid, &SWin32Error, &SListIndexError,
                              &SLanguageFileFormatMismatch, &SSingletonError, &SUnsafeFileName}) {
    // Has to be an ASSERT: for a missing name, the operator[] on the next line would insert an
    // empty text and compare with that.
    ASSERT_TRUE(ByName.contains(R->Name)) << R->Name;
    EXPECT_EQ(ByName[R->Name], UString(R->Text)) << R->Name;
  }
}

TEST_F(I18n, ExtractAndMergeKeepsTranslationsOfPresentTextsOnly) {
  // One entry whose text is still declared and one whose text is not, so that both keeping and
  // dropping are covered.
  WriteTranslations(File("old.lng"),
                    {{STimeSpanDay.Text, u"Day"}, {u"Ein Text, den es nicht mehr gibt", u"Gone"}});
  TManager M;
  M.LoadStrings(File("old.lng"));
  M.ExtractAndMergeStrings();

  // Declarations with the same text share one hash and so one entry. The count has to match the
  // distinct texts, not the declarations.
  std::set<UString> Distinct;
  for (const TResString& R : AllResourceStrings()) {
    Distinct.emplace(R.Text);
  }
  EXPECT_EQ(M.Count(), static_cast<std::int32_t>(Distinct.size()));
  EXPECT_EQ(M.Translate(STimeSpanDay.Text), u"Day");
  UString Text;
  EXPECT_FALSE(M.TryGetString(TManager::GetStringHash(u"Ein Text, den es nicht mehr gibt"), Text));
  EXPECT_TRUE(M.TryGetString(TManager::GetStringHash(SWin32Error.Text), Text));
  // A text that had no translation yet is entered as its own translation.
  EXPECT_EQ(Text, SWin32Error.Text);
}

// --- Forms -----------------------------------------------------------------------------------

// A toolkit of our own for the walk: objects with text and object properties.
struct TFakeObject {
  // IsObject decides whether Text or Object carries the value. The other one stays empty or null.
  struct TProp {
    UString Name;
    bool IsObject = false;
    bool Published = true;
    UString Text;
    // Not owned, and may be null, as with the form's "Nothing" property. The same goes for the
    // pointers in Items and Owned, whose objects must outlive the walk.
    TFakeObject* Object = nullptr;
  };
  TI18nObjectKind Kind = TI18nObjectKind::okObject;
  UString Name;
  std::vector<TProp> Props;
  std::vector<TFakeObject*> Items;
  std::vector<TFakeObject*> Owned;

  // Returns the object itself so that calls can be chained, as TFakeForm does.
  TFakeObject& Text(UString AName, UString AText, bool APublished = true) {
    Props.push_back({std::move(AName), false, APublished, std::move(AText), nullptr});
    return *this;
  }
  TFakeObject& Object(UString AName, TFakeObject* AnObject) {
    Props.push_back({std::move(AName), true, true, UString(), AnObject});
    return *this;
  }
  // Throws for an unknown name, so a misspelt property fails the test instead of comparing an
  // empty text.
  const UString& Get(UStringView AName) const {
    for (const TProp& P : Props) {
      if (P.Name == AName) {
        return P.Text;
      }
    }
    throw std::logic_error("no such property");
  }
};

// Lets the manager walk TFakeObject trees through opaque handles. GetProperties lists what an
// object has, and the other calls fetch or change one property at a time through the Tag it was
// given.
class TFakeWalker : public TTesselI18nWalker {
public:
  TI18nObjectKind GetKind(TI18nHandle AnObject) override { return Of(AnObject).Kind; }
  void GetProperties(TI18nHandle AnObject, std::vector<TI18nProperty>& AProperties) override {
    const TFakeObject& O = Of(AnObject);
    for (std::size_t I = 0; I < O.Props.size(); ++I) {
      // The index goes into Tag, and GetText, SetText and GetObject use it directly on Props.
      // Props must therefore not change between listing the properties and using them.
      AProperties.push_back(
          {O.Props[I].Name,
           O.Props[I].IsObject ? TI18nPropertyKind::pkObject : TI18nPropertyKind::pkText,
           O.Props[I].Published, I});
    }
  }
  UString GetText(TI18nHandle AnObject, const TI18nProperty& AProperty) override {
    const UString& Text = Of(AnObject).Props[AProperty.Tag].Text;
    // Simulates a toolkit error at one chosen text, so a test can break off the walk at a known
    // place.
    if (Text == FailOn) {
      throw Exception(UString(u"walker failed"));
    }
    return Text;
  }
  void SetText(TI18nHandle AnObject, const TI18nProperty& AProperty,
               const UString& AValue) override {
    Of(AnObject).Props[AProperty.Tag].Text = AValue;
  }
  TI18nHandle GetObject(TI18nHandle AnObject, const TI18nProperty& AProperty) override {
    return Of(AnObject).Props[AProperty.Tag].Object;
  }
  void GetCollectionItems(TI18nHandle ACollection, std::vector<TI18nHandle>& AItems) override {
    for (TFakeObject* Item : Of(ACollection).Items) {
      AItems.push_back(Item);
    }
  }
  void GetOwnedComponents(TI18nHandle AComponent, std::vector<TI18nHandle>& AComponents) override {
    for (TFakeObject* C : Of(AComponent).Owned) {
      AComponents.push_back(C);
    }
  }
  UString GetComponentName(TI18nHandle AComponent) override { return Of(AComponent).Name; }

  // The default matches no text of the fake form, so nothing fails until a test sets it.
  UString FailOn = u"\x01"; // a text whose reading fails

private:
  // The cast is unchecked: a handle must come from a TFakeObject pointer.
  static TFakeObject& Of(TI18nHandle AnObject) { return *static_cast<TFakeObject*>(AnObject); }
};

// A form with one of everything the walk tells apart.
struct TFakeForm {
  // The objects store each other's addresses, so a TFakeForm must stay where it was built. The
  // pointers in a copy would still lead to the original.
  TFakeForm() {
    Form.Kind = TI18nObjectKind::okComponent;
    Form.Name = u"MainForm";
    Form.Text(u"Caption", u"Hauptfenster")
        .Text(u"SubTitle", u"Untertitel") // ends in a translatable name
        .Text(u"Name", u"Hauptfenster")   // not translatable
        .Text(u"Hint", u"Hinweis", false) // public only
        .Text(u"Title", u"Seite %d")      // translation with another directive
        .Object(u"Font", &Font)           // path ".Font.Caption"
        .Object(u"Lines", &Lines)         // path ".Lines.Strings"
        .Object(u"Other", &Other)         // path ".Other.Strings": not translatable
        .Object(u"ItemObject", &Behind)   // never followed
        .Object(u"Picture", &Picture)     // never followed
        .Object(u"PopupMenu", &Popup)     // a component: never followed
        .Object(u"Columns", &Columns)     // items with an empty prefix
        .Object(u"Nothing", nullptr);
    // The walk can end here only if it remembers the objects it has already visited.
    Font.Text(u"Caption", u"Schrift").Object(u"Self", &Font); // a cycle
    Lines.Text(u"Strings", u"Zeile 1\r\nZeile 2\r\n");
    Other.Text(u"Strings", u"Anderes\r\n");
    Behind.Text(u"Caption", u"Dahinter");
    Picture.Kind = TI18nObjectKind::okPicture;
    Picture.Text(u"Caption", u"Bild");
    Popup.Kind = TI18nObjectKind::okComponent;
    Popup.Text(u"Caption", u"Men\u00FC");
    Columns.Kind = TI18nObjectKind::okCollection;
    Columns.Items = {&Column1, &Column2};
    Column1.Text(u"Caption", u"Spalte 1");
    Column2.Text(u"Caption", u"Spalte 2");
    Button.Kind = TI18nObjectKind::okComponent;
    Button.Name = u"CancelButton";
    Button.Text(u"Caption", u"Abbrechen");
    // Name stays empty on purpose: an owned component without a name is passed over by the walk.
    Unnamed.Kind = TI18nObjectKind::okComponent;
    Unnamed.Text(u"Caption", u"Ohne Namen");
    Image.Kind = TI18nObjectKind::okImage;
    Image.Name = u"Logo";
    Image.Text(u"Caption", u"Logo");
    // The form owns these three, which is how the walk reaches the button. Popup is missing here,
    // so it is reachable through a property alone and stays untranslated.
    Form.Owned = {&Button, &Unnamed, &Image};
  }
  TFakeObject Form, Font, Lines, Other, Behind, Picture, Popup, Columns, Column1, Column2, Button,
      Unnamed, Image;
};

class I18nForms : public I18n {
protected:
  void SetUp() override {
    // Must come first: it clears the log and sets the hook before the load below can report
    // anything.
    I18n::SetUp();
    // Texts that the walk must leave alone have translations here too. If such a text stays
    // German, it was skipped and not merely missing from the file. "Logo!" differs from "Logo" for
    // the same reason.
    WriteTranslations(File("forms.lng"), {
                                             {u"Hauptfenster", u"Main window"},
                                             {u"Untertitel", u"Subtitle"},
                                             {u"Hinweis", u"Hint"},
                                             {u"Seite %d", u"Page %s"},
                                             {u"Schrift", u"Font"},
                                             {u"Zeile 1\r\nZeile 2\r\n", u"Line 1\r\nLine 2\r\n"},
                                             {u"Anderes\r\n", u"Other\r\n"},
                                             {u"Dahinter", u"Behind"},
                                             {u"Bild", u"Picture"},
                                             {u"Men\u00FC", u"Menu"},
                                             {u"Spalte 1", u"Column 1"},
                                             {u"Spalte 2", u"Column 2"},
                                             {u"Abbrechen", u"Cancel"},
                                             {u"Ohne Namen", u"Unnamed"},
                                             {u"Logo", u"Logo!"},
                                         });
    M.LoadStrings(File("forms.lng"));
  }
  TManager M;
  TFakeWalker Walker;
  TFakeForm F;
};

TEST_F(I18nForms, TranslatesThePropertiesWhosePathEndsInATranslatableName) {
  M.TranslateStrings(Walker, &F.Form, false);
  EXPECT_EQ(F.Form.Get(u"Caption"), u"Main window");
  // The path is compared by its ending, so "SubTitle" passes because it ends in "Title".
  EXPECT_EQ(F.Form.Get(u"SubTitle"), u"Subtitle");
  EXPECT_EQ(F.Form.Get(u"Name"), u"Hauptfenster");
  EXPECT_EQ(F.Form.Get(u"Hint"), u"Hinweis");
  // The property is reached, but "Page %s" takes a string where "Seite %d" takes an integer, so
  // the German text stays.
  EXPECT_EQ(F.Form.Get(u"Title"), u"Seite %d");
  EXPECT_EQ(F.Font.Get(u"Caption"), u"Font");
  EXPECT_EQ(F.Lines.Get(u"Strings"), u"Line 1\r\nLine 2\r\n");
  EXPECT_EQ(F.Other.Get(u"Strings"), u"Anderes\r\n");
  EXPECT_EQ(F.Behind.Get(u"Caption"), u"Dahinter");
  EXPECT_EQ(F.Picture.Get(u"Caption"), u"Bild");
  EXPECT_EQ(F.Popup.Get(u"Caption"), u"Men\u00FC");
  EXPECT_EQ(F.Column1.Get(u"Caption"), u"Column 1");
  EXPECT_EQ(F.Column2.Get(u"Caption"), u"Column 2");
  EXPECT_EQ(F.Button.Get(u"Caption"), u"Cancel");
  EXPECT_EQ(F.Unnamed.Get(u"Caption"), u"Ohne Namen");
  EXPECT_EQ(F.Image.Get(u"Caption"), u"Logo");

  // With true, properties that are not published are included, which brings in "Hint". This also
  // needs the first walk to have forgotten its visited objects, or the form would be skipped here.
  M.TranslateStrings(Walker, &F.Form, true);
  EXPECT_EQ(F.Form.Get(u"Hint"), u"Hint");
}

TEST_F(I18nForms, AFailedWalkForgetsTheObjectsItVisited) {
  // This is the button's caption. The form's own properties are translated before its owned
  // components are reached, so the walk fails halfway.
  Walker.FailOn = u"Abbrechen";
  EXPECT_THROW(M.TranslateStrings(Walker, &F.Form, false), Exception);
  // What was translated before the failure stays translated. A failed walk is not rolled back.
  EXPECT_EQ(F.Form.Get(u"Caption"), u"Main window");
  EXPECT_EQ(F.Button.Get(u"Caption"), u"Abbrechen");
  Walker.FailOn = u"\x01";
  // Starts at the button itself. If the failed walk had left it marked as visited, it would be
  // skipped and stay "Abbrechen".
  M.TranslateStrings(Walker, &F.Button, false);
  EXPECT_EQ(F.Button.Get(u"Caption"), u"Cancel");
}

TEST_F(I18nForms, ExtractionCollectsTheFormTextsAsTheWalkFindsThem) {
  M.ExtractAndMergeStrings(Walker, std::vector<TI18nHandle>{&F.Form});
  UString Text;
  for (const UString German : {u"Hauptfenster", u"Untertitel", u"Seite %d", u"Schrift",
                               u"Zeile 1\r\nZeile 2\r\n", u"Spalte 1", u"Spalte 2", u"Abbrechen"}) {
    EXPECT_TRUE(M.TryGetString(TManager::GetStringHash(German), Text)) << ToUtf8(German);
  }
  EXPECT_EQ(M.Translate(u"Abbrechen"), u"Cancel"); // kept
  // These had translations in forms.lng, but the walk does not come across them, so the merge
  // drops their entries.
  for (const UString German :
       {u"Hinweis", u"Anderes\r\n", u"Dahinter", u"Bild", u"Men\u00FC", u"Ohne Namen", u"Logo"}) {
    EXPECT_FALSE(M.TryGetString(TManager::GetStringHash(German), Text)) << ToUtf8(German);
  }
  // Extraction from forms also takes in the resource strings, so one call gathers both kinds of
  // text.
  EXPECT_TRUE(M.TryGetString(TManager::GetStringHash(STimeSpanDay.Text), Text));
  // The forms are left as they were.
  EXPECT_EQ(F.Form.Get(u"Caption"), u"Hauptfenster");

  // A walk that fails changes nothing.
  Walker.FailOn = u"Schrift";
  // M has already lost the entries the walk does not find, so a manager with the full file is
  // needed.
  TManager Fresh;
  Fresh.LoadStrings(File("forms.lng"));
  EXPECT_THROW(Fresh.ExtractAndMergeStrings(Walker, std::vector<TI18nHandle>{&F.Form}), Exception);
  // "Dahinter" is never found by the walk, so it would be gone if the failed call had replaced the
  // dictionary.
  EXPECT_EQ(Fresh.Translate(u"Dahinter"), u"Behind");
}

// --- Threads ---------------------------------------------------------------------------------

TEST_F(I18n, ResourceStringsLoadWhileTheDictionaryChanges) {
  InitializeTesselI18n();
  std::atomic<bool> Stop{false};
  std::atomic<int> Odd{0};
  std::vector<std::thread> Readers;
  for (int T = 0; T < 4; ++T) {
    Readers.emplace_back([&] {
      while (!Stop.load()) {
        const UString S = LoadResString(SSingletonError);
        // German while the dictionary is empty, English while it is loaded. Anything else would be
        // a torn or freed text. The threads only count such cases, and the check follows after the
        // join.
        if (S != SSingletonError.Text &&
            S != u"A second instance of the class \"%s\" is not allowed.") {
          Odd.fetch_add(1);
        }
      }
    });
  }
  for (int I = 0; I < 50; ++I) {
    I18nManager()->LoadStrings(Fixture);
    I18nManager()->ClearStrings();
  }
  // Has to come before the joins, as the readers loop until it is set.
  Stop.store(true);
  for (std::thread& T : Readers) {
    T.join();
  }
  EXPECT_EQ(Odd.load(), 0);
}

// Readers run while another thread replaces the dictionary again and again: each
// text is one of its translations every time, and every replaced dictionary is
// freed (the sanitizers watch the rest). Short-lived readers hand their slots on.
TEST_F(I18n, ReadersSeeWholeDictionariesWhileAnotherThreadReplacesThem) {
  const UString English = u"A second instance of the class \"%s\" is not allowed.";
  const UString Spanish = u"No se permite una segunda instancia de la clase \"%s\".";
  WriteTranslations(File("en.lng"), {{SSingletonError.Text, English},
                                     {STimeSpanDay.Text, u"Day"},
                                     {SWin32Error.Text, u"System error (code: %d).\r\n%s"}});
  WriteTranslations(File("es.lng"), {{SSingletonError.Text, Spanish},
                                     {STimeSpanDay.Text, u"D\u00EDa"},
                                     {SWin32Error.Text, u"Error del sistema (%d).\r\n%s"}});
  struct TCase {
    const TResString* ResString;
    // The German text belongs to the allowed ones, because it is what readers get while the
    // dictionary is empty or freshly extracted.
    std::set<UString> Allowed;
  };
  const std::vector<TCase> Cases{
      {&SSingletonError, {SSingletonError.Text, English, Spanish}},
      {&STimeSpanDay, {STimeSpanDay.Text, u"Day", u"D\u00EDa"}},
      {&SWin32Error,
       {SWin32Error.Text, u"System error (code: %d).\r\n%s", u"Error del sistema (%d).\r\n%s"}},
  };
  InitializeTesselI18n();
  // The reference is used by several threads, so the global manager must not be finalised until
  // all of them are joined. TearDown does that later.
  TManager& M = *I18nManager();
  std::atomic<bool> Stop{false};
  std::atomic<int> Odd{0};
  std::atomic<long> Reads{0};
  auto Read = [&] {
    for (const TCase& C : Cases) {
      if (!C.Allowed.contains(LoadResString(*C.ResString))) {
        Odd.fetch_add(1);
      }
    }
    UString Text;
    // A miss is fine, since the dictionary may be empty at that moment. Only a text that was found
    // is checked.
    if (M.TryGetString(TManager::GetStringHash(STimeSpanDay.Text), Text) &&
        !Cases[1].Allowed.contains(Text)) {
      Odd.fetch_add(1);
    }
    if (M.Count() < 0) {
      Odd.fetch_add(1);
    }
    // Relaxed order is enough for a plain total that is read after the threads are joined.
    Reads.fetch_add(1, std::memory_order_relaxed);
  };
  std::vector<std::thread> Readers;
  for (int T = 0; T < 4; ++T) {
    Readers.emplace_back([&] {
      while (!Stop.load()) {
        Read();
      }
    });
  }
  std::atomic<int> Changes{0};
  std::thread Writer([&] {
    // Each round goes through five dictionaries: English, Spanish, the extracted one with the
    // Spanish texts kept, an empty one, and one with German texts only.
    for (int I = 0; I < 100; ++I) {
      M.LoadStrings(File("en.lng"));
      M.LoadStrings(File("es.lng"));
      M.ExtractAndMergeStrings(); // keeps the Spanish texts
      M.ClearStrings();
      M.ExtractAndMergeStrings(); // the German texts translate to themselves
      Changes.fetch_add(1);
    }
  });
  // The limit must equal the number of rounds in Writer, or this loop would never end. Each pass
  // starts one thread, lets it read 20 times and joins it before the next, so threads keep coming
  // and going while the dictionary changes.
  while (Changes.load() < 100) {
    std::thread Brief([&] {
      for (int I = 0; I < 20; ++I) {
        Read();
      }
    });
    Brief.join();
  }
  // The writer is joined before Stop is set, so the four long-running readers cover each of its
  // changes.
  Writer.join();
  Stop.store(true);
  for (std::thread& T : Readers) {
    T.join();
  }
  EXPECT_EQ(Odd.load(), 0);
  EXPECT_GT(Reads.load(), 0);
  EXPECT_TRUE(Logged().empty());

  // The last dictionary is the one readers find.
  M.LoadStrings(File("es.lng"));
  EXPECT_EQ(LoadResString(SSingletonError), Spanish);
  // The three entries of es.lng: loading replaces the texts extracted before and does not add to
  // them.
  EXPECT_EQ(M.Count(), 3);
}

// The first use of a translation checks its directives; when many threads get
// there at once, one marks the entry and reports it, and none uses it.
TEST_F(I18n, FormatCheckAtFirstUseHappensOnceAcrossThreads) {
  WriteTranslations(File("m.lng"), {{u"Seite %d von %d", u"Page %s"}, {u"%d Tage", u"%d days"}});
  for (int Round = 0; Round < 20; ++Round) {
    // No lock is needed, since the threads of the previous round are joined and this round has
    // none yet.
    Logged().clear();
    // The mark for a failed check is kept with the loaded entry, so each round needs a fresh
    // manager to meet the first use again.
    TManager M;
    M.LoadStrings(File("m.lng"));
    std::atomic<int> Ready{0};
    std::atomic<int> Odd{0};
    std::vector<std::thread> Threads;
    for (int T = 0; T < 6; ++T) {
      Threads.emplace_back([&] {
        Ready.fetch_add(1);
        // Holds each thread until all six have started, so that their first Translate calls come
        // close together. The 6 must match the number of threads, or the wait would not end.
        while (Ready.load() < 6) {
        }
        for (int I = 0; I < 50; ++I) {
          if (M.Translate(u"Seite %d von %d") != u"Seite %d von %d" ||
              M.Translate(u"%d Tage") != u"%d days") {
            Odd.fetch_add(1);
          }
        }
      });
    }
    for (std::thread& T : Threads) {
      T.join();
    }
    EXPECT_EQ(Odd.load(), 0);
    // A round makes 6 * 50 = 300 calls for the mismatched text, and they may produce one message
    // in total.
    ASSERT_EQ(Logged().size(), 1u) << "round " << Round;
    EXPECT_NE(Logged()[0].find(u"\"Seite %d von %d\""), UString::npos);
  }
}

// --- The build step's scanner ------------------------------------------------------------------

TEST(ResStringScanner, FindsDeclarationsAndNothingElse) {
  struct TCase {
    std::string Source;
    std::vector<std::pair<std::string, std::string>> Found; // name, literals
  };
  // Literals come back as written in the source, with prefixes and escapes, joined by one blank
  // and without the comments between them. Comments, ordinary and raw strings, the macro's own
  // #define and longer names such as VELORA_RESOURCESTRINGS must not count. The quote in 1'000 is
  // a digit separator: taken for the start of a character literal, it would throw off the scan
  // before SI.
  const TCase Cases[] = {
      {"VELORA_RESOURCESTRING(SA, u\"a\");", {{"SA", "u\"a\""}}},
      {"VELORA_RESOURCESTRING(\n    SB,\n    u\"x \" // more\n    u\"y\" /* and */ \"z\");",
       {{"SB", "u\"x \" u\"y\" \"z\""}}},
      {"VELORA_RESOURCESTRING(SC, u\"say \\\"hi\\\" \\\\\");",
       {{"SC", "u\"say \\\"hi\\\" \\\\\""}}},
      {"// VELORA_RESOURCESTRING(SD, u\"no\")\n/* VELORA_RESOURCESTRING(SE, u\"no\") */", {}},
      {"const char* X = \"VELORA_RESOURCESTRING(SF, u\\\"no\\\")\";", {}},
      {"#define VELORA_RESOURCESTRING(AName, AText) \\\n  inline constexpr T AName{#AName, AText}\n"
       "VELORA_RESOURCESTRING(SG, u\"g\");",
       {{"SG", "u\"g\""}}},
      {"auto R = R\"x(VELORA_RESOURCESTRING(SH, u\"no\"))x\";", {}},
      {"int N = 1'000; char C = '\"'; VELORA_RESOURCESTRING(SI, u\"i\");", {{"SI", "u\"i\""}}},
      {"// VELORA_RESOURCESTRING is the macro\nint VELORA_RESOURCESTRINGS = 0;", {}},
      {"VELORA_RESOURCESTRING(SJ, u\"\\u00FCber\");\nVELORA_RESOURCESTRING(SK, u\"k\");",
       {{"SJ", "u\"\\u00FCber\""}, {"SK", "u\"k\""}}},
  };
  for (const TCase& C : Cases) {
    std::vector<resgen::TScannedResString> Found;
    std::string Error;
    ASSERT_TRUE(resgen::TResStringScanner(C.Source).Scan(Found, Error)) << C.Source << Error;
    // Leaves out the line number, which the table does not give. It is checked separately below.
    std::vector<std::pair<std::string, std::string>> Got;
    for (const auto& F : Found) {
      Got.emplace_back(F.Name, F.Literals);
    }
    EXPECT_EQ(Got, C.Found) << C.Source;
  }

  std::vector<resgen::TScannedResString> Found;
  std::string Error;
  ASSERT_TRUE(resgen::TResStringScanner("\n\n/*\n*/\nVELORA_RESOURCESTRING(SL,\n u\"l\");\n")
                  .Scan(Found, Error));
  ASSERT_EQ(Found.size(), 1u);
  EXPECT_EQ(Found[0].Line, 5);
}

TEST(ResStringScanner, RefusesDeclarationsItCannotCopy) {
  struct TCase {
    std::string Source;
    std::string Error;
  };
  const TCase Cases[] = {
      {"\nVELORA_RESOURCESTRING(SX, SOther);",
       "line 2: resource string SX: its text must be string literals"},
      {"VELORA_RESOURCESTRING(SX u\"a\");",
       "line 1: resource string SX: \",\" expected after the name"},
      {"VELORA_RESOURCESTRING(SX, );", "line 1: resource string SX without a text"},
      {"VELORA_RESOURCESTRING(SX, u\"a);\n", "line 1: literal without its closing quote"},
      {"int X; /* VELORA_RESOURCESTRING(SX, u\"a\");", "line 1: comment without its end"},
  };
  for (const TCase& C : Cases) {
    std::vector<resgen::TScannedResString> Found;
    std::string Error;
    EXPECT_FALSE(resgen::TResStringScanner(C.Source).Scan(Found, Error)) << C.Source;
    // Compares the whole message, so its wording, the line and the name of the string are all
    // fixed here.
    EXPECT_EQ(Error, C.Error) << C.Source;
  }
}

} // namespace
} // namespace velora
