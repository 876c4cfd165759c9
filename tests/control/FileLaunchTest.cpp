/*
 * Tests the file launcher and the per-thread counts of the COM library. The launcher tests run
 * real shell children in a temporary folder, while a hook stands in for the desktop and records in
 * Opened what would have been opened. Exit callbacks arrive through the event loop, so a test must
 * pump events before it can look at their results. Failures are checked both as a false return and
 * as the code of the raised exception.
 */
#include "control/TesselComInit.h"
#include "control/TesselFileLaunch.h"

#include "support/ScopedEnvironment.h"
#include "tests/control/UpdateTestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace velora {
namespace {

namespace fs = std::filesystem;

// A file that does not exist reads as empty text, which lets a test poll for a child's output
// before the child has created it.
std::string ReadFile(const std::string& APath) {
  std::ifstream In(APath, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// The stream is a temporary, closed at the end of its statement. Linux refuses to execute a file
// that is still open for writing.
void WriteFile(const std::string& APath, const std::string& AContent, fs::perms APerms) {
  std::ofstream(APath, std::ios::binary | std::ios::trunc) << AContent;
  fs::permissions(APath, APerms);
}

class FileLauncher : public ::testing::Test {
protected:
  void SetUp() override {
    test::Application();
    // The hook belongs to the class, not to one launcher, and holds this fixture's address;
    // TearDown must therefore remove it before the fixture goes.
    TTesselFileLauncher::SetDesktopOpenHook([this](const QUrl& AUrl) {
      Opened.push_back(AUrl.toString().toStdString());
      return DesktopAnswer;
    });
  }
  void TearDown() override { TTesselFileLauncher::SetDesktopOpenHook({}); }

  // The code Execute raised, 0 when it succeeded.
  static std::uint32_t CodeOf(TTesselFileLauncher& ALauncher) {
    ALauncher.SetThrowException(true);
    try {
      ALauncher.Execute();
    } catch (const ETesselFileLaunchError& E) {
      return E.ErrorCode();
    }
    return 0;
  }

  TTempFolder Temp;
  std::vector<std::string> Opened;
  bool DesktopAnswer = true;
};

TEST_F(FileLauncher, ParametersSplitAsWindowsSplitsThem) {
  struct TCase {
    const char16_t* Line;
    std::vector<UString> Args;
  };
  // Backslashes count only in front of a quote. Two of them and a quote give one backslash and a
  // quote that opens or closes; three give one backslash and a literal quote. A doubled quote
  // inside quotes gives one quote. In the last case the \" after x is literal, so the quoted part
  // runs to the end of the line and " y" stays in the same argument. An empty line gives no
  // argument, but a pair of quotes gives an empty one.
  const TCase Cases[] = {
      {u"", {}},
      {u"  a\tb  c ", {u"a", u"b", u"c"}},
      {u"\"a b\" c", {u"a b", u"c"}},
      {u"a\"b c\"d", {u"ab cd"}},
      {u"\"\"", {u""}},
      {u"a\\\\b", {u"a\\\\b"}},
      {u"a\\\"b", {u"a\"b"}},
      {u"a\\\\\"b c\"", {u"a\\b c"}},
      {u"a\\\\\\\"b", {u"a\\\"b"}},
      {u"\"a\"\"b\"", {u"a\"b"}},
      {u"\"unclosed quote", {u"unclosed quote"}},
      {u"--config=\"C:\\Program Files\\x\\\" y", {u"--config=C:\\Program Files\\x\" y"}},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(TTesselFileLauncher::SplitCommandLine(Case.Line), Case.Args) << ToUtf8(Case.Line);
  }
}

TEST_F(FileLauncher, AProgramGetsItsArgumentsWithoutAShell) {
  const std::string Out = Temp.Path() + "/args.txt";
  TTesselFileLauncher Launcher(u"/bin/sh");
  Launcher.SetStartDir(FromUtf8(Temp.Path()));
  // The child's own shell sees only its own script; the arguments stay text.
  Launcher.SetStartParams(u"-c \"printf '%s|' \\\"$@\\\" > args.txt\" sh \"a b\" $(touch_x) ;x");
  bool Exited = false;
  // Not a code the child gives, so the 0 checked below must come from the callback.
  std::uint32_t ExitCode = 99;
  Launcher.SetOnExitProcess([&](TTesselFileLauncher& Sender, std::uint32_t ACode) {
    EXPECT_EQ(&Sender, &Launcher);
    ExitCode = ACode;
    Exited = true;
  });
  ASSERT_TRUE(Launcher.ExecuteAndWait());
  ASSERT_TRUE(test::PumpUntil([&] { return Exited; }));
  EXPECT_EQ(ExitCode, 0u);
  // The word sh after the script becomes its $0, which leaves three arguments, each printed with a
  // bar behind it. A shell in between would have tried to run touch_x and ended the command at the
  // semicolon.
  EXPECT_EQ(ReadFile(Out), "a b|$(touch_x)|;x|");
  EXPECT_TRUE(Opened.empty());
}

TEST_F(FileLauncher, ExecuteStartsAProgramInItsFolderWithoutWaiting) {
  TTesselFileLauncher Launcher(u"/bin/sh");
  Launcher.SetStartDir(FromUtf8(Temp.Path()));
  Launcher.SetStartParams(u"-c \"pwd > started.txt\"");
  ASSERT_TRUE(Launcher.Execute());
  EXPECT_FALSE(Launcher.IsWaiting());
  const std::string Out = Temp.Path() + "/started.txt";
  // Waits for content, not for the file: the shell's redirection creates it empty before pwd
  // writes.
  ASSERT_TRUE(test::PumpUntil([&] { return ReadFile(Out).size() > 0; }));
  // The temporary path may contain symbolic links, and the child's shell prints its folder with
  // them resolved.
  EXPECT_EQ(ReadFile(Out), fs::canonical(Temp.Path()).string() + "\n");
}

TEST_F(FileLauncher, TheWaitReportsTheExitCodeOnTheGUIThread) {
  struct TCase {
    const char16_t* Script;
    std::uint32_t Code;
  };
  // A child ended by a signal reports 128 plus the signal's number: the shell that kills itself
  // with signal 9 gives 128 + 9 = 137.
  const TCase Cases[] = {{u"-c \"exit 7\"", 7}, {u"-c \"exit 0\"", 0}, {u"-c \"kill -9 $$\"", 137}};
  for (const TCase& Case : Cases) {
    TTesselFileLauncher Launcher(u"sh"); // found in PATH
    Launcher.SetStartParams(Case.Script);
    std::vector<std::uint32_t> Codes;
    const auto GUIThread = std::this_thread::get_id();
    Launcher.SetOnExitProcess([&](TTesselFileLauncher&, std::uint32_t ACode) {
      EXPECT_EQ(std::this_thread::get_id(), GUIThread);
      Codes.push_back(ACode);
    });
    ASSERT_TRUE(Launcher.ExecuteAndWait());
    ASSERT_TRUE(test::PumpUntil([&] { return !Codes.empty(); })) << ToUtf8(Case.Script);
    EXPECT_FALSE(Launcher.IsWaiting());
    // Compares the whole list, so a second callback received by now would fail the test too.
    EXPECT_EQ(Codes, std::vector<std::uint32_t>{Case.Code});
  }
}

TEST_F(FileLauncher, OneWaitAtATimeAndStoppingIsPrompt) {
  // The child lets go of the test's output, which it would otherwise keep
  // open beyond the end of the program.
  TTesselFileLauncher Launcher(u"/bin/sh");
  // With exec the shell becomes the sleep itself, so no second process is left behind the one
  // being waited for.
  Launcher.SetStartParams(u"-c \"exec sleep 3 >/dev/null 2>&1\"");
  bool Exited = false;
  Launcher.SetOnExitProcess([&](TTesselFileLauncher&, std::uint32_t) { Exited = true; });
  ASSERT_TRUE(Launcher.ExecuteAndWait());
  EXPECT_TRUE(Launcher.IsWaiting());
  EXPECT_FALSE(Launcher.ExecuteAndWait());
  const auto Start = std::chrono::steady_clock::now();
  Launcher.StopWaiting();
  // The limit of 2 seconds is below the child's 3, so a StopWaiting that sat out the child would
  // fail.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
  EXPECT_FALSE(Launcher.IsWaiting());
  // Delivers what may still be queued: a wait that was stopped must not report an exit afterwards.
  QCoreApplication::processEvents();
  EXPECT_FALSE(Exited);
}

TEST_F(FileLauncher, FailuresCarryTheShellsCodes) {
  const std::string Garbage = Temp.Path() + "/garbage";
  // Must be executable, because a file without that right would count as a document and go to the
  // desktop.
  WriteFile(Garbage, "this is no program\n", fs::perms::owner_all);
  const std::string NoInterpreter = Temp.Path() + "/script";
  WriteFile(NoInterpreter, "#!/no/such/interpreter\n", fs::perms::owner_all);
  struct TCase {
    std::string File;
    std::string StartDir;
    std::uint32_t Code;
  };
  // A missing file or an empty name gives 2, a missing folder 3, whether it is the file's or the
  // start folder. An executable file that is no program gives 11, and a script whose interpreter
  // is missing gives 32.
  const TCase Cases[] = {
      {Temp.Path() + "/missing", "", 2},
      {Temp.Path() + "/no-folder/missing", "", 3},
      {"/bin/sh", Temp.Path() + "/no-folder", 3},
      {"", "", 2},
      {Garbage, "", 11},
      {NoInterpreter, "", 32},
  };
  for (const TCase& Case : Cases) {
    TTesselFileLauncher Launcher(FromUtf8(Case.File));
    Launcher.SetStartDir(FromUtf8(Case.StartDir));
    EXPECT_FALSE(Launcher.Execute()) << Case.File;
    EXPECT_FALSE(Launcher.ExecuteAndWait()) << Case.File;
    // Comes last because CodeOf switches the launcher to raising, after which the two calls above
    // would throw instead of returning false.
    EXPECT_EQ(CodeOf(Launcher), Case.Code) << Case.File;
  }
  // A program that fails to start is not passed on to the desktop instead.
  EXPECT_TRUE(Opened.empty());
}

TEST_F(FileLauncher, AMissingFileRaisesTheSystemErrorText) {
  TTesselFileLauncher Launcher(FromUtf8(Temp.Path() + "/missing.txt"));
  Launcher.SetThrowException(true);
  try {
    Launcher.Execute();
    FAIL() << "nothing raised";
  } catch (const ETesselFileLaunchError& E) {
    EXPECT_EQ(E.ErrorCode(), 2u);
    EXPECT_EQ(E.ErrorMsg(), u"The specified file was not found.");
    EXPECT_EQ(E.Message(), u"Systemfehler (Fehlercode: 2).\r\nThe specified file was not found.");
  }
  // A code without a known text keeps the first line and its line break, with nothing after it.
  EXPECT_EQ(ETesselFileLaunchError(99).Message(), u"Systemfehler (Fehlercode: 99).\r\n");
}

TEST_F(FileLauncher, DocumentsAndURLsGoToTheDesktop) {
  const std::string Document = Temp.Path() + "/manual.pdf";
  WriteFile(Document, "%PDF", fs::perms::owner_read | fs::perms::owner_write);
  const std::string Program = Temp.Path() + "/setup.run";
  // Running this script would leave a file ending in ".ran" beside it, which is how the test
  // notices a program started against AllowPrograms.
  WriteFile(Program, "#!/bin/sh\ntouch \"$0.ran\"\n", fs::perms::owner_all);

  TTesselFileLauncher Url(u"https://example.invalid/manual?x=1");
  EXPECT_TRUE(Url.Execute());
  TTesselFileLauncher Doc(FromUtf8(Document));
  EXPECT_TRUE(Doc.ExecuteAndWait());
  // ExecuteAndWait succeeds for a document, but the desktop gives no process to wait for.
  EXPECT_FALSE(Doc.IsWaiting());
  TTesselFileLauncher Guarded(FromUtf8(Program));
  Guarded.SetAllowPrograms(false);
  EXPECT_TRUE(Guarded.Execute());
  EXPECT_EQ(Opened, (std::vector<std::string>{"https://example.invalid/manual?x=1",
                                              "file://" + Document, "file://" + Program}));
  EXPECT_FALSE(fs::exists(Program + ".ran"));

  // A desktop that has nothing for the file, and a verb we have nothing for.
  DesktopAnswer = false;
  EXPECT_EQ(CodeOf(Doc), 31u);
  DesktopAnswer = true;
  // A new launcher, since CodeOf left Doc raising. The desktop accepts again, so the false result
  // comes from the verb.
  TTesselFileLauncher Print(FromUtf8(Document));
  EXPECT_FALSE(Print.Execute(u"print"));
}

TEST_F(FileLauncher, ShowModesAndTheirCommands) {
  EXPECT_EQ(ShowModeCommand(TTesselShowMode::smoNormal), 1);
  EXPECT_EQ(ShowModeCommand(TTesselShowMode::smoMinimized), 6);
  EXPECT_EQ(ShowModeCommand(TTesselShowMode::smoMaximized), 3);
  EXPECT_EQ(ShowModeCommand(TTesselShowMode::smoHidden), 0);
  TTesselFileLauncher Launcher(u"x");
  EXPECT_EQ(Launcher.ShowMode(), TTesselShowMode::smoNormal);
  // By default a failure is only a false return, which the tests above depend on.
  EXPECT_FALSE(Launcher.ThrowException());
}

// --- COM counts -----------------------------------------------------------------------

TEST(ComLibrary, CountsPairsPerThread) {
  TTesselComLibrary& Com = TTesselComLibrary::Instance();
  Com.Initialize(TTesselCoInit::coinitMultiThreaded);
  // Adds to this thread's count without changing the thread model set by the first call.
  Com.Initialize();
  EXPECT_EQ(Com.ThreadCount(), 2);
  EXPECT_EQ(Com.ThreadModel(), TTesselCoInit::coinitMultiThreaded);
  std::thread([&] {
    EXPECT_EQ(Com.ThreadCount(), 0);
    Com.Uninitialize(); // ignored: this thread has no count
  }).join();
  Com.Uninitialize();
  EXPECT_EQ(Com.ThreadCount(), 1);
  Com.Uninitialize();
  EXPECT_EQ(Com.ThreadCount(), 0);
  // One call too many leaves the count at 0 instead of making it negative, so the next Initialize
  // gives 1 again.
  Com.Uninitialize();
  EXPECT_EQ(Com.ThreadCount(), 0);
  Com.Initialize();
  EXPECT_EQ(Com.ThreadCount(), 1);
  // The library is shared by the whole process, so the test gives back its last count.
  Com.Uninitialize();
}

TEST(ComLibrary, ASecondInstanceIsRefused) {
  // Makes sure the first instance exists, whatever test ran before; otherwise Second could itself
  // be the first.
  TTesselComLibrary::Instance();
  try {
    TTesselComLibrary Second;
    FAIL() << "a second instance was made";
  } catch (const ETesselSingletonError& E) {
    EXPECT_EQ(E.Message(), u"Eine zweite Instanz der Klasse \"TTesselComLibrary\" ist nicht erlaubt.");
  }
}

} // namespace
} // namespace velora
