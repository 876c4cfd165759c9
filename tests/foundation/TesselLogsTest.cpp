/*
 * Sends entries through TTesselLogManager into its text, CSV, console and debugger sinks and
 * compares what comes out, byte for byte where a file is involved. The fixture installs a fixed
 * clock, so the stamped names of log files are known in advance, and hands out managers whose
 * errors collect in a list of strings. The usual order is manager, sinks, namespace, entries,
 * because an entry reaches a sink only when its namespace is enabled. Buffered text sinks are read
 * after the manager is freed or after a condition that forces a flush. The configuration tests
 * replace the manual setup by an XML file and check which sinks and namespaces come of it.
 */
#include "foundation/TesselLogs.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselSystemInfo.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace velora {
namespace {

using Type = TTesselLogEventType;

// Gives the same instant at every call, so time stamps and file names do not depend on when or how
// fast a test runs.
class TLogTestClock final : public TTesselClock {
public:
  explicit TLogTestClock(std::int64_t AUtcMilliseconds) : FValue(AUtcMilliseconds) {}
  std::int64_t UtcMilliseconds() const override { return FValue; }

private:
  std::int64_t FValue;
};

// 31.01.2024 14:05:09 in Berlin (13:05:09 UTC).
const TDateTime Stamp = EncodeDateTime(2024, 1, 31, 14, 5, 9, 0);
// The same instant as Stamp, written in UTC: Berlin is one hour ahead in January, so 14:05:09
// becomes 13:05:09. The factor 1000 turns seconds into the milliseconds the clock returns.
// Expected file names carry 14-05-09, so they hold only where local time is Berlin's.
const std::int64_t StampUtcMs = DateTimeToUnix(EncodeDateTime(2024, 1, 31, 13, 5, 9, 0)) * 1000;

// Binary mode keeps \r\n and byte-order marks as they are on disk. A file that cannot be opened
// also gives an empty string, so an empty result does not prove that the file exists.
std::string ReadBytes(const std::string& APath) {
  std::ifstream In(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Replaces earlier content. The stream closes at the end of the function, so the bytes can be read
// by a sink or by ReadBytes as soon as the call returns.
void WriteBytes(const std::string& APath, const std::string& ABytes) {
  std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
  Out << ABytes;
}

// Either sign is enough: the variable or systemd's runtime folder. Tests that compare standard
// error skip that comparison when this is true, because the text is then not expected on the
// descriptor they capture.
bool UnderJournal() {
  return std::getenv("JOURNAL_STREAM") != nullptr || std::filesystem::exists("/run/systemd/system");
}

// Sends a descriptor into a file for the scope.
class TCapturedOutput {
public:
  TCapturedOutput(int ADescriptor, std::string APath)
      : FDescriptor(ADescriptor), FPath(std::move(APath)) {
    // Text still buffered in C streams belongs to the old target; without this flush it would turn
    // up in the capture file.
    std::fflush(nullptr);
    // The duplicate keeps the original target open while ADescriptor points elsewhere; Finish
    // needs it to switch back.
    FSaved = dup(ADescriptor);
    const int File = open(FPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    // After dup2 the file stays open through ADescriptor, so the descriptor that open returned can
    // be closed.
    dup2(File, ADescriptor);
    close(File);
  }
  // A copy would restore and close the same saved descriptor a second time.
  TCapturedOutput(const TCapturedOutput&) = delete;
  TCapturedOutput& operator=(const TCapturedOutput&) = delete;
  // Covers the early exits: a failed ASSERT or an exception still gives the process its descriptor
  // back.
  ~TCapturedOutput() { Finish(); }

  // Restores the descriptor; what arrived.
  std::string Finish() {
    // Only the first call restores. Later ones, such as the destructor's after an explicit Finish,
    // find -1 and merely read the file again, so a descriptor number that has been reused
    // meanwhile is not closed.
    if (FSaved >= 0) {
      // Nothing is flushed before the switch back. A sink that left its text in a stdio buffer
      // would therefore be missing from the file, and the comparison in the test would fail.
      dup2(FSaved, FDescriptor);
      close(FSaved);
      FSaved = -1;
    }
    return ReadBytes(FPath);
  }

private:
  int FDescriptor;
  std::string FPath;
  // The original target, or -1 when there is nothing left to restore.
  int FSaved = -1;
};

// A sink that notes what reaches it.
class TRecordingLog final : public TTesselAbstractLog {
public:
  // Debug info is on and the entry limit is 0, meaning no limit, so the sink itself filters
  // nothing out. ATrace is held by reference, which lets several sinks write into one list and so
  // shows their order; it must outlive the last entry.
  TRecordingLog(std::vector<std::string>& ATrace, std::string AName)
      : TTesselAbstractLog(true, 0), FTrace(ATrace), FName(std::move(AName)) {}

  void AddEntry(TTesselLogEventType /*EventType*/, UStringView EventText, UStringView /*Namespace*/,
                TDateTime /*TimeStamp*/, UStringView /*User*/) override {
    // Noted before the hook runs, so an entry is in the trace even when OnEntry throws.
    FTrace.push_back(FName + ":" + ToUtf8(EventText));
    if (OnEntry) {
      OnEntry();
    }
  }

  // Runs inside the manager's AddEntry, while the entry is being delivered. Tests use it to throw
  // or to block at that point.
  std::function<void()> OnEntry;

private:
  std::vector<std::string>& FTrace;
  std::string FName;
};

// A debugger sink whose output stays here.
class TCapturingDebuggerLog final : public TTesselDebuggerLog {
public:
  using TTesselDebuggerLog::TTesselDebuggerLog;
  std::vector<std::string> Lines;

protected:
  // Receives the finished line, after the level filter and the formatting, and also the line that
  // marks the entry limit.
  void DebugOutput(UStringView ALine, TTesselLogEventType /*AEventType*/) override {
    Lines.push_back(ToUtf8(ALine));
  }
};

class TesselLogsTest : public ::testing::Test {
protected:
  // The clock has to be in place before a file sink is created, since the sink takes its stamped
  // name from it.
  TesselLogsTest() : Clock(StampUtcMs) { SetClock(&Clock); }
  ~TesselLogsTest() override {
    // Freeing the manager can still write buffered lines and report errors through a handler that
    // uses Errors, so it happens while the clock and the members are alive.
    Manager.reset();
    // The clock was installed as a pointer to a member, which must not stay behind once the
    // fixture is gone.
    SetClock(nullptr);
  }

  std::string Path(const std::string& AName) const { return Folder.Path() + "/" + AName; }
  // The stamped name a file sink makes of AName at the fixed clock.
  std::string StampedPath(const std::string& AName) const {
    // Works because the clock stands still: the name computed here equals the one the sink
    // computed earlier. For server.log it is server-2024-01-31-Mi-14-05-09.log.
    return ToUtf8(TTesselFilePath::GetTimeStampedFileName(FromUtf8(Path(AName))));
  }
  // A manager whose errors are noted as "class: message".
  TTesselLogManager& NewManager() {
    // An earlier manager is destroyed by the assignment, together with its sinks. Errors is not
    // cleared, so messages of several managers in one test add up.
    Manager = std::make_unique<TTesselLogManager>();
    // Set before any sink is added, because a file sink that cannot open its file is already
    // reported while it is being added.
    Manager->SetOnError([this](TTesselAbstractLog& Sender, const Exception& E) {
      Errors.push_back(ToUtf8(Sender.ClassName()) + ": " + E.what());
    });
    return *Manager;
  }
  // Ownership moves to the manager; the reference stays usable until the manager drops the sink
  // through ClearLogs or is freed itself. NewManager must have been called before.
  template <class T, class... A> T& Add(A&&... Args) {
    auto Log = std::make_unique<T>(std::forward<A>(Args)...);
    T& Result = *Log;
    Manager->AddLog(std::move(Log));
    return Result;
  }

  TLogTestClock Clock;
  TTempFolder Folder;
  std::unique_ptr<TTesselLogManager> Manager;
  std::vector<std::string> Errors;
};

// --- Texts ------------------------------------------------------------------------------

TEST(TesselLogsTextTest, EventTypeTexts) {
  const std::pair<Type, const char16_t*> Cases[] = {
      {Type::letSuccess, u"SUCCESS"},
      {Type::letError, u"ERROR"},
      {Type::letWarning, u"WARNING"},
      {Type::letInfo, u"INFO"},
      {Type::letDebugInfo, u"DEBUG INFO"},
      {Type::letAuditSuccess, u"AUDIT SUCCESS"},
      {Type::letAuditFailure, u"AUDIT FAILURE"},
  };
  for (const auto& [EventType, Text] : Cases) {
    EXPECT_EQ(LogEventTypeText(EventType), Text);
  }
  // A value outside the enumeration gives an empty text instead of an error.
  EXPECT_TRUE(LogEventTypeText(static_cast<Type>(7)).empty());
}

TEST(TesselLogsTextTest, LineFormat) {
  // The fields are date, time, user, namespace, type and text. Minutes and seconds are separated
  // by a dot, not a colon, so 14:05:09 reads 14:05.09.
  EXPECT_EQ(TTesselAbstractLog::FormatLogLine(Type::letDebugInfo, u"(1234) Socket created",
                                              u"Tessel.System.Sockets", Stamp, u"SYSTEM"),
            u"31.01.2024 14:05.09 - [SYSTEM] [Tessel.System.Sockets] [DEBUG INFO] (1234) Socket "
            u"created");
  // Hours run 00 to 23; milliseconds are not shown.
  EXPECT_EQ(TTesselAbstractLog::FormatLogLine(Type::letInfo, u"x", u"N",
                                              EncodeDateTime(2024, 12, 1, 0, 0, 59, 999), u"u"),
            u"01.12.2024 00:00.59 - [u] [N] [INFO] x");
  // EncodeTime alone leaves the day part at 0, which as a TDateTime is 30.12.1899. Empty fields
  // keep their brackets, and the blank before the empty text stays as well.
  EXPECT_EQ(
      TTesselAbstractLog::FormatLogLine(Type::letInfo, u"", u"", EncodeTime(23, 59, 0, 0), u""),
      u"30.12.1899 23:59.00 - [] [] [INFO] ");
  // A time stamp outside the range does not stop the entry.
  EXPECT_EQ(TTesselAbstractLog::FormatLogLine(Type::letInfo, u"x", u"N", 1e300, u"u"),
            u"00.00.0000 00:00.00 - [u] [N] [INFO] x");
  // Carriage return and line feed are replaced one by one, so \r\n turns into two symbols, U+240D
  // and U+240A, and a lone \n or \r into one.
  EXPECT_EQ(TTesselAbstractLog::MarkLineBreaks(u"a\r\nb\nc\rd"), u"a\u240D\u240Ab\u240Ac\u240Dd");
}

// --- Sinks ------------------------------------------------------------------------------

TEST_F(TesselLogsTest, TextLogWritesExactLinesInUtf8) {
  NewManager();
  // With a limit of 1024 lines the two entries below stay in memory until the manager is freed.
  auto& Log = Add<TTesselTextLog>(FromUtf8(Path("server.log")), 1024, true, 0);
  Manager->AddNamespace(u"Tessel.System.Sockets");
  // Spelled out here so that the naming scheme is checked against a literal; elsewhere StampedPath
  // uses the same function as the sink. Mi is the German short form of Wednesday.
  EXPECT_EQ(ToUtf8(Log.LogFileName()), Path("server-2024-01-31-Mi-14-05-09.log"));
  EXPECT_EQ(ToUtf8(Log.FileName()), Path("server.log"));

  Manager->AddEntry(Type::letDebugInfo, u"(1234) Socket created", u"Tessel.System.Sockets", Stamp,
                    u"SYSTEM");
  // This overload takes neither time nor user: the time comes from the fixed clock and the user
  // from the system. The line shows the namespace as the caller spelled it, not as it was enabled.
  Manager->AddEntry(Type::letInfo, u"Gr\u00FC\u00DFe \U0001F600", u"tessel.system.sockets");
  const std::string User = ToUtf8(TTesselSystemInfo::GetLocalUserName());
  // Freeing the manager writes the buffered lines; before that the file would still be empty.
  Manager.reset();

  EXPECT_EQ(ReadBytes(StampedPath("server.log")),
            "31.01.2024 14:05.09 - [SYSTEM] [Tessel.System.Sockets] [DEBUG INFO] (1234) Socket "
            "created\r\n"
            "31.01.2024 14:05.09 - [" +
                User +
                "] [tessel.system.sockets] [INFO] Gr\xC3\xBC\xC3\x9F"
                "e \xF0\x9F\x98\x80\r\n");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(TesselLogsTest, TextLogAppendsToAnExistingFile) {
  // The fixed clock leads the sink to this very name, so it meets a file that already has content.
  WriteBytes(StampedPath("a.log"), "earlier\r\n");
  NewManager();
  Add<TTesselTextLog>(FromUtf8(Path("a.log")), 1024, false, 0);
  Manager->AddNamespace(u"N");
  Manager->AddEntry(Type::letInfo, u"later", u"N", Stamp, u"u");
  Manager.reset();
  EXPECT_EQ(ReadBytes(StampedPath("a.log")),
            "earlier\r\n31.01.2024 14:05.09 - [u] [N] [INFO] later\r\n");
}

TEST_F(TesselLogsTest, CSVLogWritesExactLines) {
  NewManager();
  auto& Log = Add<TTesselCSVLog>(FromUtf8(Path("server.csv")), true, 0);
  EXPECT_EQ(ToUtf8(Log.LogFileName()), Path("server-2024-01-31-Mi-14-05-09.csv"));
  Manager->AddNamespace(u"Tessel.System.Sockets");
  // The 700 milliseconds are cut off, not rounded up to 14:05:10.
  Manager->AddEntry(Type::letDebugInfo, u"(1234) Socket created", u"Tessel.System.Sockets",
                    EncodeDateTime(2024, 1, 31, 14, 5, 9, 700), u"SYSTEM");
  // Every line reaches the file at once.
  const std::string First =
      "31.01.2024;14:05:09;SYSTEM;Tessel.System.Sockets;DEBUG INFO;(1234) Socket created\r\n";
  EXPECT_EQ(ReadBytes(StampedPath("server.csv")), "\xEF\xBB\xBF" + First);

  // The semicolon, the quotes and the line break force the text field into quotes, with inner
  // quotes doubled. The \r\n stays as it is inside the quoted field, unlike in a text log, where
  // it is replaced by visible symbols.
  Manager->AddEntry(Type::letAuditFailure, u"a;b \"c\"\r\nd", u"Tessel.System.Sockets", Stamp,
                    u"\u00C4rger");
  const std::string Second = "31.01.2024;14:05:09;\xC3\x84rger;Tessel.System.Sockets;AUDIT "
                             "FAILURE;\"a;b \"\"c\"\"\r\nd\"\r\n";
  EXPECT_EQ(ReadBytes(StampedPath("server.csv")), "\xEF\xBB\xBF" + First + Second);
  // The entry whose text spans two lines of the file still counts as one.
  EXPECT_EQ(Log.EntryCount(), 2);

  // A file that is there already gets no second byte-order mark.
  Manager.reset();
  // The fixed clock yields the same file name, so the new sink opens the file the previous manager
  // left.
  NewManager();
  Add<TTesselCSVLog>(FromUtf8(Path("server.csv")), false, 0);
  Manager->AddNamespace(u"N");
  Manager->AddEntry(Type::letError, u"x", u"N", Stamp, u"u");
  EXPECT_EQ(ReadBytes(StampedPath("server.csv")),
            "\xEF\xBB\xBF" + First + Second + "31.01.2024;14:05:09;u;N;ERROR;x\r\n");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(TesselLogsTest, LineBreaksInsideAnEntryCannotForgeALine) {
  NewManager();
  // A buffer limit of 1 writes each line at once, so the file can be read while the manager is
  // still alive.
  Add<TTesselTextLog>(FromUtf8(Path("t.log")), 1, false, 0);
  auto& Debugger = Add<TCapturingDebuggerLog>(false, 0);
  Manager->AddNamespace(u"N");
  // The text after \r\n has the exact shape of a log line by another user; written raw, it could
  // not be told from a real entry.
  Manager->AddEntry(Type::letInfo, u"bad\r\n31.01.2024 14:05.09 - [root] [N] [INFO] forged", u"N",
                    Stamp, u"u");
  // The bytes E2 90 8D and E2 90 8A are the symbols for carriage return and line feed in UTF-8.
  // The whole entry stays one line in the file and in the debugger sink.
  const std::string Marked = "31.01.2024 14:05.09 - [u] [N] [INFO] bad\xE2\x90\x8D\xE2\x90\x8A"
                             "31.01.2024 14:05.09 - [root] [N] [INFO] forged";
  EXPECT_EQ(ReadBytes(StampedPath("t.log")), Marked + "\r\n");
  ASSERT_EQ(Debugger.Lines.size(), 1u);
  EXPECT_EQ(Debugger.Lines[0], Marked);
}

TEST_F(TesselLogsTest, DebugInfoNeedsShowDebugInfo) {
  NewManager();
  auto& Quiet = Add<TCapturingDebuggerLog>(false, 0);
  auto& Verbose = Add<TCapturingDebuggerLog>(true, 0);
  Manager->AddNamespace(u"N");
  Manager->AddEntry(Type::letDebugInfo, u"debug", u"N", Stamp, u"u");
  Manager->AddEntry(Type::letError, u"error", u"N", Stamp, u"u");
  EXPECT_EQ(Quiet.Lines, (std::vector<std::string>{"31.01.2024 14:05.09 - [u] [N] [ERROR] error"}));
  EXPECT_EQ(Verbose.Lines.size(), 2u);
  // The debug entry that was filtered out does not count, which matters for a sink with an entry
  // limit.
  EXPECT_EQ(Quiet.EntryCount(), 1);

  // Switched on later, and a disabled sink takes nothing.
  Quiet.SetShowDebugInfo(true);
  Verbose.SetEnabled(false);
  Manager->AddEntry(Type::letDebugInfo, u"debug", u"N", Stamp, u"u");
  EXPECT_EQ(Quiet.Lines.size(), 2u);
  EXPECT_EQ(Verbose.Lines.size(), 2u);
}

TEST_F(TesselLogsTest, EntryLimitEndsWithTheLimitLine) {
  NewManager();
  Add<TTesselTextLog>(FromUtf8(Path("limit.log")), 1, false, 2);
  auto& Debugger = Add<TCapturingDebuggerLog>(false, 2);
  auto& CSV = Add<TTesselCSVLog>(FromUtf8(Path("limit.csv")), false, 2);
  Manager->AddNamespace(u"N");
  // One entry more than the limit of 2: the text "three" must not appear in any of the sinks.
  for (const char16_t* Text : {u"one", u"two", u"three"}) {
    Manager->AddEntry(Type::letInfo, Text, u"N", Stamp, u"u");
  }
  EXPECT_EQ(ReadBytes(StampedPath("limit.log")), "31.01.2024 14:05.09 - [u] [N] [INFO] one\r\n"
                                                 "31.01.2024 14:05.09 - [u] [N] [INFO] two\r\n"
                                                 "*** Log limit reached ***\r\n");
  // Two entries and the limit line make three lines, while the entry count stays at 2, because the
  // limit line is not an entry.
  EXPECT_EQ(Debugger.Lines.size(), 3u);
  EXPECT_EQ(Debugger.Lines.back(), "*** Log limit reached ***");
  EXPECT_EQ(Debugger.EntryCount(), 2);
  // The CSV sink stops without a limit line.
  EXPECT_EQ(ReadBytes(StampedPath("limit.csv")), "\xEF\xBB\xBF"
                                                 "31.01.2024;14:05:09;u;N;INFO;one\r\n"
                                                 "31.01.2024;14:05:09;u;N;INFO;two\r\n");
  EXPECT_EQ(CSV.EntryCount(), 2);
}

TEST_F(TesselLogsTest, ConsoleWritesLinesToStandardOutput) {
  NewManager();
  Add<TTesselConsoleLog>(false, 0);
  Manager->AddNamespace(u"N");
  // The folder of the fixture also holds the capture file, so it goes away with the other files of
  // the test.
  TCapturedOutput Output(STDOUT_FILENO, Path("stdout"));
  Manager->AddEntry(Type::letWarning, u"first\nsecond", u"N", Stamp, u"u");
  Manager->AddEntry(Type::letDebugInfo, u"hidden", u"N", Stamp, u"u");
  // Console lines end in a bare \n, whereas file lines end in \r\n. The debug entry is missing
  // because the sink was created with debug info off.
  EXPECT_EQ(Output.Finish(), "31.01.2024 14:05.09 - [u] [N] [WARNING] first\xE2\x90\x8Asecond\n");
}

TEST_F(TesselLogsTest, ConsoleOutputErrorIsReportedNotRaised) {
  NewManager();
  Add<TTesselConsoleLog>(false, 0);
  Manager->AddNamespace(u"N");
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  // With no reader left, a write to the pipe fails with EPIPE and would normally raise SIGPIPE,
  // which ends a process by default.
  close(Pipe[0]);
  // Earlier output of the test program has to reach the real standard output before the descriptor
  // points to the broken pipe.
  std::fflush(nullptr);
  const int Saved = dup(STDOUT_FILENO);
  dup2(Pipe[1], STDOUT_FILENO);
  close(Pipe[1]);
  // A broken pipe neither ends the process with SIGPIPE nor raises here.
  bool Raised = false;
  // The result is only noted here. An assertion that fails before standard output is restored
  // would print its message into the broken pipe.
  try {
    Manager->AddEntry(Type::letInfo, u"lost", u"N", Stamp, u"u");
  } catch (...) {
    Raised = true;
  }
  dup2(Saved, STDOUT_FILENO);
  close(Saved);

  EXPECT_FALSE(Raised);
  ASSERT_EQ(Errors.size(), 1u);
  // Finding the text at position 0 checks the beginning alone. 109 is the Windows code for a
  // broken pipe, which the message uses in place of the errno value.
  EXPECT_EQ(Errors[0].rfind("TTesselConsoleLog: Systemfehler (Fehlercode: 109)", 0), 0u)
      << Errors[0];
  // A sink can hold SIGPIPE back by blocking it during the write, but then the signal stays
  // pending and would strike as soon as it is unblocked. This makes sure none is left for the
  // thread.
  sigset_t Pending;
  sigpending(&Pending);
  EXPECT_EQ(sigismember(&Pending, SIGPIPE), 0);
}

TEST_F(TesselLogsTest, DebuggerWritesToStandardErrorOutsideTheJournal) {
  if (UnderJournal()) {
    GTEST_SKIP() << "runs under the journal";
  }
  NewManager();
  Add<TTesselDebuggerLog>(false, 0);
  Manager->AddNamespace(u"N");
  // Starts after the sink is added, so the file holds just what the entry produces.
  TCapturedOutput Output(STDERR_FILENO, Path("stderr"));
  Manager->AddEntry(Type::letError, u"broken", u"N", Stamp, u"u");
  EXPECT_EQ(Output.Finish(), "31.01.2024 14:05.09 - [u] [N] [ERROR] broken\n");
}

// --- Flushing ---------------------------------------------------------------------------

TEST_F(TesselLogsTest, TextLogFlushesAtItsBufferLimitAndWhenFreed) {
  NewManager();
  Add<TTesselTextLog>(FromUtf8(Path("b.log")), 3, false, 0);
  Manager->AddNamespace(u"N");
  const std::string File = StampedPath("b.log");
  Manager->AddEntry(Type::letInfo, u"1", u"N", Stamp, u"u");
  Manager->AddEntry(Type::letInfo, u"2", u"N", Stamp, u"u");
  // Two of three lines are buffered. The file has been opened by the sink but nothing has been
  // written to it yet.
  EXPECT_EQ(ReadBytes(File), "");
  Manager->AddEntry(Type::letInfo, u"3", u"N", Stamp, u"u");
  const std::string Three = "31.01.2024 14:05.09 - [u] [N] [INFO] 1\r\n"
                            "31.01.2024 14:05.09 - [u] [N] [INFO] 2\r\n"
                            "31.01.2024 14:05.09 - [u] [N] [INFO] 3\r\n";
  EXPECT_EQ(ReadBytes(File), Three);
  // The count starts anew after a flush: the fourth line is the first of a new batch and waits
  // until the manager is freed.
  Manager->AddEntry(Type::letInfo, u"4", u"N", Stamp, u"u");
  EXPECT_EQ(ReadBytes(File), Three);
  Manager.reset();
  EXPECT_EQ(ReadBytes(File), Three + "31.01.2024 14:05.09 - [u] [N] [INFO] 4\r\n");
}

TEST_F(TesselLogsTest, TextLogBufferIsBoundedWhateverItsLimit) {
  NewManager();
  auto& Log = Add<TTesselTextLog>(FromUtf8(Path("big.log")), 1000000, false, 0);
  Manager->AddNamespace(u"N");
  // Each character takes one byte in UTF-8. Fifteen lines hold 983040 bytes plus short heads,
  // still under 1048576; the sixteenth goes over and triggers the flush long before the limit of
  // 1000000 lines.
  const UString Large(64 * 1024, u'x');
  const std::string File = ToUtf8(Log.LogFileName());
  int Entries = 0;
  // The cap of 100 ends the loop if no flush comes; the count below then fails instead of the test
  // running on.
  while (ReadBytes(File).empty() && Entries < 100) {
    Manager->AddEntry(Type::letInfo, Large, u"N", Stamp, u"u");
    ++Entries;
  }
  // 16 lines of 64 KiB and the line head pass 1 MiB.
  EXPECT_EQ(Entries, 16);
  // The line that passes the bound is written with the others and does not stay behind in the
  // buffer.
  EXPECT_FALSE(Log.HasPendingLines());
}

TEST_F(TesselLogsTest, ErrorAndWarningEntriesFlushAtOnce) {
  const std::pair<Type, bool> Cases[] = {
      {Type::letSuccess, false},      {Type::letInfo, false},         {Type::letDebugInfo, false},
      {Type::letAuditSuccess, false}, {Type::letAuditFailure, false}, {Type::letWarning, true},
      {Type::letError, true},
  };
  for (const auto& [EventType, Flushes] : Cases) {
    SCOPED_TRACE(ToUtf8(LogEventTypeText(EventType)));
    NewManager();
    // Debug info is on, so letDebugInfo really reaches the buffer; otherwise its empty file would
    // prove nothing about flushing.
    auto& Log = Add<TTesselTextLog>(FromUtf8(Path("f.log")), 1024, true, 0);
    Manager->AddNamespace(u"N");
    // A buffered line ahead of the tested one shows that a flush writes the whole buffer: an error
    // or a warning must leave two lines in the file.
    Manager->AddEntry(Type::letInfo, u"before", u"N", Stamp, u"u");
    Manager->AddEntry(EventType, u"this", u"N", Stamp, u"u");
    const std::string Written = ReadBytes(ToUtf8(Log.LogFileName()));
    EXPECT_EQ(Written.empty(), !Flushes);
    if (Flushes) {
      EXPECT_EQ(std::count(Written.begin(), Written.end(), '\n'), 2);
    }
    Manager.reset();
    // Every round gets the same stamped name from the fixed clock. Without the removal the next
    // sink would append to the old lines, and the check for an empty file would fail.
    std::filesystem::remove(StampedPath("f.log"));
  }
}

TEST_F(TesselLogsTest, BufferedLinesAreWrittenAfterASecondWithoutEntries) {
  NewManager();
  auto& Log = Add<TTesselTextLog>(FromUtf8(Path("idle.log")), 1024, false, 0);
  Manager->AddNamespace(u"N");
  // Taken before the first entry, so the measured time cannot come out shorter than the real idle
  // time.
  const auto Start = std::chrono::steady_clock::now();
  Manager->AddEntry(Type::letInfo, u"1", u"N", Stamp, u"u");
  Manager->AddEntry(Type::letInfo, u"2", u"N", Stamp, u"u");
  const std::string File = ToUtf8(Log.LogFileName());
  EXPECT_EQ(ReadBytes(File), "");

  std::string Written;
  // Polls for up to ten seconds, so that a slow machine does not fail the test; no entry is added
  // meanwhile, as the flush has to come by itself.
  while (Written.empty() && std::chrono::steady_clock::now() - Start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Written = ReadBytes(File);
  }
  const auto Waited = std::chrono::steady_clock::now() - Start;
  EXPECT_EQ(Written, "31.01.2024 14:05.09 - [u] [N] [INFO] 1\r\n"
                     "31.01.2024 14:05.09 - [u] [N] [INFO] 2\r\n");
  // Only the lower bound is checked, since the flush may be noticed late but must not come early.
  EXPECT_GE(Waited, TTesselLogManager::IdleFlushDelay);

  // The next entry arms the flush again.
  Manager->AddEntry(Type::letInfo, u"3", u"N", Stamp, u"u");
  const auto Again = std::chrono::steady_clock::now();
  // The file already holds two lines, so the loop waits for the third line break and not for a
  // file that is no longer empty.
  while (std::count(Written.begin(), Written.end(), '\n') < 3 &&
         std::chrono::steady_clock::now() - Again < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Written = ReadBytes(File);
  }
  EXPECT_EQ(std::count(Written.begin(), Written.end(), '\n'), 3);
}

// --- Failures ---------------------------------------------------------------------------

TEST_F(TesselLogsTest, FileThatCannotBeOpenedIsReportedAtEveryWrite) {
  NewManager();
  // The folder does not exist, so opening fails while the sink is being added. The failure is
  // reported, but the sink remains in the list, as the LogCount check shows.
  auto& CSV = Add<TTesselCSVLog>(FromUtf8(Path("missing/server.csv")), false, 0);
  auto& Text = Add<TTesselTextLog>(FromUtf8(Path("missing/server.log")), 1, false, 0);
  ASSERT_EQ(Errors.size(), 2u);
  // The folder is missing, not only the file: path not found.
  EXPECT_EQ(Errors[0].rfind("TTesselCSVLog: Systemfehler (Fehlercode: 3)", 0), 0u) << Errors[0];
  EXPECT_EQ(Errors[1].rfind("TTesselTextLog: Systemfehler (Fehlercode: 3)", 0), 0u) << Errors[1];
  EXPECT_EQ(Manager->LogCount(), 2);

  Manager->AddNamespace(u"N");
  EXPECT_NO_THROW(Manager->AddEntry(Type::letInfo, u"a", u"N", Stamp, u"u"));
  EXPECT_NO_THROW(Manager->AddEntry(Type::letInfo, u"b", u"N", Stamp, u"u"));
  // Two errors from adding the sinks, then one from each of the two sinks for each of the two
  // entries: 2 + 2 * 2 = 6.
  ASSERT_EQ(Errors.size(), 6u);
  // Sinks are served in list order, so the CSV message comes before the text message. A write
  // reports the file as not open instead of repeating the system error.
  EXPECT_EQ(Errors[2], "TTesselCSVLog: Die Protokolldatei \"" + ToUtf8(CSV.LogFileName()) +
                           "\" ist nicht ge\xC3\xB6"
                           "ffnet.");
  EXPECT_EQ(Errors[3], "TTesselTextLog: Die Protokolldatei \"" + ToUtf8(Text.LogFileName()) +
                           "\" ist nicht ge\xC3\xB6"
                           "ffnet.");
  // A file sink does not create the folder for its file.
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

TEST_F(TesselLogsTest, EmptyFileNameWritesNothingAndSaysSoOnce) {
  const auto Before = std::filesystem::current_path();
  // Any file made from an empty name would land in the working folder; in the empty temporary
  // folder it would be noticed.
  std::filesystem::current_path(Folder.Path());
  NewManager();
  auto& Text = Add<TTesselTextLog>(u"", 1, false, 0);
  Add<TTesselCSVLog>(u"", false, 0);
  Manager->AddNamespace(u"N");
  Manager->AddEntry(Type::letError, u"x", u"N", Stamp, u"u");
  // Freed while the temporary folder is still current, so that a late write of buffered lines
  // would show up there too.
  Manager.reset();
  // The working folder belongs to the whole process, so later tests must find the old one.
  std::filesystem::current_path(Before);

  const std::string Message =
      ": F\xC3\xBCr das Protokoll ist kein Dateiname angegeben; es schreibt nichts.";
  // One message per sink, from the time it was added; the error entry that followed caused no
  // further message.
  EXPECT_EQ(Errors,
            (std::vector<std::string>{"TTesselTextLog" + Message, "TTesselCSVLog" + Message}));
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
  (void)Text;
}

TEST_F(TesselLogsTest, SinkFailureNeverReachesTheCaller) {
  NewManager();
  std::vector<std::string> Trace;
  auto& Throwing = Add<TRecordingLog>(Trace, "first");
  // A standard exception, not one of the library's own type, so the manager has to catch and
  // convert more than Exception.
  Throwing.OnEntry = [] {
    throw std::runtime_error("disk on fire");
  };
  Add<TRecordingLog>(Trace, "second");
  Manager->AddNamespace(u"N");
  EXPECT_NO_THROW(Manager->AddEntry(Type::letInfo, u"entry", u"N", Stamp, u"u"));
  // The second sink gets the entry although the one before it threw.
  EXPECT_EQ(Trace, (std::vector<std::string>{"first:entry", "second:entry"}));
  // TRecordingLog does not override ClassName, hence the name of its base class in the message.
  EXPECT_EQ(Errors, (std::vector<std::string>{"TTesselAbstractLog: disk on fire"}));
}

TEST_F(TesselLogsTest, HandlerThatLogsIsNotCalledAgain) {
  NewManager();
  std::vector<std::string> Trace;
  // The failed opening is reported to the handler that NewManager set, before it is replaced
  // below, so Calls starts at 0.
  Add<TTesselCSVLog>(FromUtf8(Path("missing/x.csv")), false, 0);
  Add<TRecordingLog>(Trace, "rec");
  Manager->AddNamespace(u"N");
  int Calls = 0;
  Manager->SetOnError([&](TTesselAbstractLog&, const Exception& E) {
    ++Calls;
    // Logs from within the delivery of "outer". This nested entry is dropped: if it were taken,
    // the CSV sink would fail again and call the handler without end.
    Manager->AddEntry(Type::letError, FromUtf8(E.what()), u"N", Stamp, u"u");
  });
  Manager->AddEntry(Type::letInfo, u"outer", u"N", Stamp, u"u");
  EXPECT_EQ(Calls, 1);
  EXPECT_EQ(Trace, (std::vector<std::string>{"rec:outer"}));
  // Entries after the handler returned are taken again.
  Manager->AddEntry(Type::letInfo, u"next", u"N", Stamp, u"u");
  // The drop ends with the handler: the next entry is delivered, fails in the CSV sink and calls
  // the handler once more.
  EXPECT_EQ(Calls, 2);
  EXPECT_EQ(Trace, (std::vector<std::string>{"rec:outer", "rec:next"}));
}

TEST_F(TesselLogsTest, HandlerMayClearTheSinksDuringAnEntry) {
  NewManager();
  std::vector<std::string> Trace;
  Add<TTesselCSVLog>(FromUtf8(Path("missing/x.csv")), false, 0);
  Add<TRecordingLog>(Trace, "rec");
  Add<TTesselTextLog>(FromUtf8(Path("kept.log")), 1024, false, 0);
  Manager->AddNamespace(u"N");
  // Empties the list while AddEntry is still going through it, on behalf of the first sink. The
  // delivery must cope with sinks that vanish under it.
  Manager->SetOnError([&](TTesselAbstractLog&, const Exception&) { Manager->ClearLogs(); });
  Manager->AddEntry(Type::letInfo, u"outer", u"N", Stamp, u"u");
  EXPECT_EQ(Manager->LogCount(), 0);
  // The recording sink stands behind the failing one and is gone before its turn, so not even the
  // current entry reaches it.
  EXPECT_TRUE(Trace.empty());
  // The namespace is still enabled, but without a sink there is nothing to log for.
  EXPECT_FALSE(Manager->IsEnabled(u"N"));
  Manager->AddEntry(Type::letInfo, u"later", u"N", Stamp, u"u");
  EXPECT_TRUE(Trace.empty());
}

// --- Namespaces and the manager ---------------------------------------------------------

TEST_F(TesselLogsTest, NamespacesMatchWholeWithAsciiCaseFolding) {
  struct TCase {
    const char16_t* Enabled;
    const char16_t* Entry;
    bool Written;
  };
  // A match needs the full name: a parent does not enable its children, nor a child its parent.
  // Case is ignored for ASCII letters alone, so the capital and small umlaut in the seventh case
  // differ. An empty name is a valid one and matches itself.
  const TCase Cases[] = {
      {u"tessel.system.remoting", u"Tessel.System.Remoting", true},
      {u"Tessel.System.Sockets", u"TESSEL.SYSTEM.SOCKETS", true},
      {u"Tessel.System.Remoting", u"Tessel.System", false},
      {u"Tessel.System", u"Tessel.System.Remoting", false},
      {u"Tessel.System.Sockets", u"Tessel.System.Sockets.Recv", false},
      {u"Tessel.System.Sockets.Send", u"Tessel.System.Sockets.Recv", false},
      {u"Tessel.\u00C4nderung", u"Tessel.\u00E4nderung", false},
      {u"", u"", true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(ToUtf8(C.Enabled) + " / " + ToUtf8(C.Entry));
    NewManager();
    std::vector<std::string> Trace;
    Add<TRecordingLog>(Trace, "rec");
    // Comes first in the list, so the tested name has to be found behind an entry that does not
    // match.
    Manager->AddNamespace(u"Other.Namespace");
    Manager->AddNamespace(C.Enabled);
    // IsEnabled and AddEntry have to agree, since callers may ask first to spare themselves
    // building the text.
    EXPECT_EQ(Manager->IsEnabled(C.Entry), C.Written);
    Manager->AddEntry(Type::letInfo, u"e", C.Entry, Stamp, u"u");
    EXPECT_EQ(Trace.size(), C.Written ? 1u : 0u);
  }
}

TEST_F(TesselLogsTest, NothingIsWrittenWithoutSinkOrNamespace) {
  NewManager();
  std::vector<std::string> Trace;
  Manager->AddNamespace(u"N");
  // Both a sink and an enabled namespace are needed; here the sink is missing, and after
  // ClearNamespaces the namespace.
  EXPECT_FALSE(Manager->IsEnabled(u"N"));
  Add<TRecordingLog>(Trace, "rec");
  EXPECT_TRUE(Manager->IsEnabled(u"N"));
  Manager->ClearNamespaces();
  EXPECT_FALSE(Manager->IsEnabled(u"N"));
  // The numbers 0 to 6 run through the event types, so errors and warnings get no exception
  // either.
  for (int T = 0; T <= 6; ++T) {
    Manager->AddEntry(static_cast<Type>(T), u"e", u"N");
  }
  EXPECT_TRUE(Trace.empty());
  // Duplicates are kept.
  Manager->AddNamespace(u"N");
  Manager->AddNamespace(u"n");
  EXPECT_EQ(Manager->NamespaceCount(), 2);
  EXPECT_EQ(Manager->Namespaces(1), u"n");
  // Both N and n match, yet the entry is delivered once: matching asks whether a name is enabled,
  // not how often.
  Manager->AddEntry(Type::letInfo, u"once", u"N");
  EXPECT_EQ(Trace, (std::vector<std::string>{"rec:once"}));
}

TEST_F(TesselLogsTest, SinksReceiveEntriesInListOrder) {
  NewManager();
  std::vector<std::string> Trace;
  Add<TRecordingLog>(Trace, "a");
  Add<TRecordingLog>(Trace, "b");
  Add<TRecordingLog>(Trace, "c");
  Manager->AddNamespace(u"N");
  // This overload takes a user but no time; the next call leaves out both.
  Manager->AddEntry(Type::letInfo, u"1", u"N", u"u");
  Manager->AddEntry(Type::letInfo, u"2", u"N");
  EXPECT_EQ(Trace, (std::vector<std::string>{"a:1", "b:1", "c:1", "a:2", "b:2", "c:2"}));
  EXPECT_EQ(Manager->LogCount(), 3);
  // The sink learns its manager when it is added, not when it is constructed.
  EXPECT_EQ(Manager->Logs(0)->Manager(), Manager.get());
  // Valid indexes run from 0 to 2 here.
  EXPECT_ANY_THROW(Manager->Logs(3));
  Manager->ClearLogs();
  EXPECT_EQ(Manager->LogCount(), 0);
}

TEST_F(TesselLogsTest, DisabledEntriesTakeNoLock) {
  NewManager();
  std::vector<std::string> Trace;
  auto& Blocking = Add<TRecordingLog>(Trace, "rec");
  std::promise<void> Entered;
  std::promise<void> Release;
  std::shared_future<void> Released = Release.get_future().share();
  // Tells the test that AddEntry is now inside the sink, then blocks there. A promise can be set
  // once, so this hook serves exactly one entry.
  Blocking.OnEntry = [&] {
    Entered.set_value();
    Released.wait();
  };
  Manager->AddNamespace(u"Tessel.System.Remoting");
  // This thread holds the manager's lock until released.
  std::thread Holder([&] { Manager->AddEntry(Type::letInfo, u"held", u"Tessel.System.Remoting"); });
  Entered.get_future().wait();

  // This namespace is not enabled, so both calls must return while the other thread still sits in
  // AddEntry. If they waited for the lock, they would hang until the release.
  auto Other = std::async(std::launch::async, [&] {
    Manager->AddEntry(Type::letDebugInfo, u"(1) 10 Bytes data send", u"Tessel.System.Sockets.Send");
    return Manager->IsEnabled(u"Tessel.System.Sockets.Send");
  });
  const bool Finished = Other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Released and joined before any assertion that can leave the test: destroying a thread that is
  // still joinable ends the process, and the future's destructor would wait for a task that is
  // still blocked.
  Release.set_value();
  Holder.join();
  ASSERT_TRUE(Finished);
  EXPECT_FALSE(Other.get());
  EXPECT_EQ(Trace, (std::vector<std::string>{"rec:held"}));
}

TEST(TesselLogsManagerTest, ProcessWideManagerStartsEmpty) {
  // Relies on no other code in the test process adding sinks or namespaces to the shared manager;
  // the tests of the fixture use managers of their own.
  TTesselLogManager& Manager = LogManager();
  EXPECT_EQ(&Manager, &LogManager());
  EXPECT_EQ(Manager.LogCount(), 0);
  EXPECT_FALSE(Manager.IsEnabled(u"Tessel.System.Sockets"));
  EXPECT_NO_THROW(Manager.AddEntry(Type::letError, u"nothing", u"Tessel.System.Sockets"));
}

// --- Configuration ----------------------------------------------------------------------

const char* const FullConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<Preferences>
  <logs>
    <CSVLog>
      <Entry Name="FileName" Value="/abs/elsewhere.csv"/>
      <Entry Name="ShowDebugInfo" Value="1"/>
    </CSVLog>
    <TEXTLOG>
      <Entry Name="filename" Value="sub/server.log"/>
      <Entry Name="BufferLimit" Value="7"/>
      <Entry Name="EntryLimit" Value="$10"/>
    </TEXTLOG>
    <DebuggerLog>
      <Entry Name="EntryLimit" Value="5"/>
      <Entry Name="ShowDebugInfo" Value="2"/>
    </DebuggerLog>
    <ConsoleLog/>
  </logs>
  <Namespaces>
    <Entry Name="Tessel.System.Remoting" Value="1"/>
    <Entry Name="Tessel.System.Sockets" Value="0"/>
    <Entry Name="Tessel.System.Sockets.Recv" Value="256"/>
    <Entry Name="Tessel.System.Sockets.Send" Value="2"/>
    <Entry Name="Tessel.Remote.ServerInfo"/>
    <Entry Value="1"/>
  </Namespaces>
</Preferences>
)";

TEST_F(TesselLogsTest, ConfigurationCreatesTheSinksInTheirOrder) {
  // The file sinks' folders do not exist: their failures go to OnError only.
  WriteBytes(Path("app.log.config"), FullConfig);
  NewManager();
  Manager->ConfigureFrom(FromUtf8(Path("app.log.config")));

  ASSERT_EQ(Manager->LogCount(), 4);
  // The order is fixed by the manager, not by the file, where the CSV log stands first. Element
  // and key names are found despite other spelling, such as TEXTLOG and filename.
  const char16_t* Classes[] = {u"TTesselDebuggerLog", u"TTesselConsoleLog", u"TTesselTextLog",
                               u"TTesselCSVLog"};
  for (int I = 0; I < 4; ++I) {
    EXPECT_EQ(Manager->Logs(I)->ClassName(), Classes[I]);
  }
  EXPECT_EQ(Manager->Logs(0)->EntryLimit(), 5);
  // The configuration says 2, so a value other than 1 can also mean true.
  EXPECT_TRUE(Manager->Logs(0)->ShowDebugInfo());
  // The empty ConsoleLog element shows the defaults: no entry limit and no debug info.
  EXPECT_EQ(Manager->Logs(1)->EntryLimit(), 0);
  EXPECT_FALSE(Manager->Logs(1)->ShowDebugInfo());
  const auto* Text = static_cast<TTesselTextLog*>(Manager->Logs(2));
  EXPECT_EQ(Text->BufferLimit(), 7);
  // The value $10 is read as hexadecimal, which makes 16.
  EXPECT_EQ(Text->EntryLimit(), 16);
  EXPECT_FALSE(Text->ShowDebugInfo());
  // A relative name is taken from the configuration's folder.
  EXPECT_EQ(ToUtf8(Text->FileName()), Path("sub/server.log"));
  const auto* CSV = static_cast<TTesselCSVLog*>(Manager->Logs(3));
  EXPECT_EQ(CSV->FileName(), u"/abs/elsewhere.csv");
  EXPECT_TRUE(CSV->ShowDebugInfo());
  // One message from each file sink, whose folder is missing; the debugger and console sinks open
  // no file.
  EXPECT_EQ(Errors.size(), 2u);

  // The values 1 and 2 enable a namespace. 0 does not, and neither does 256, as would follow if
  // only the low byte counted. The entry without a value and the one without a name add nothing.
  ASSERT_EQ(Manager->NamespaceCount(), 2);
  EXPECT_EQ(Manager->Namespaces(0), u"Tessel.System.Remoting");
  EXPECT_EQ(Manager->Namespaces(1), u"Tessel.System.Sockets.Send");

  // Each call adds.
  Manager->ConfigureFrom(FromUtf8(Path("app.log.config")));
  // Sinks and namespaces are not replaced or merged: 4 + 4 sinks and 2 + 2 namespaces.
  EXPECT_EQ(Manager->LogCount(), 8);
  EXPECT_EQ(Manager->NamespaceCount(), 4);
}

TEST_F(TesselLogsTest, ConfiguredTextLogWritesNextToTheConfiguration) {
  // Needed because the sink does not create the folder itself.
  std::filesystem::create_directory(Path("logs"));
  const std::string Config = R"(<Preferences><Logs><TextLog>
      <Entry Name="FileName" Value="logs/server.log"/></TextLog></Logs>
      <Namespaces><Entry Name="Tessel.System.Remoting" Value="1"/></Namespaces></Preferences>)";
  WriteBytes(Path("app.log.config"), Config);
  NewManager();
  Manager->ConfigureFrom(FromUtf8(Path("app.log.config")));
  Manager->AddEntry(Type::letInfo, u"Server started", u"Tessel.System.Remoting", Stamp, u"u");
  // The configuration sets no BufferLimit, so the line may still be buffered; freeing the manager
  // brings it into the file.
  Manager.reset();
  EXPECT_EQ(ReadBytes(StampedPath("logs/server.log")),
            "31.01.2024 14:05.09 - [u] [Tessel.System.Remoting] [INFO] Server started\r\n");
  EXPECT_TRUE(Errors.empty());
  // Reading, also of the keys it lacks, leaves the configuration as it was.
  EXPECT_EQ(ReadBytes(Path("app.log.config")), Config);
}

TEST_F(TesselLogsTest, MissingConfigurationConfiguresNothing) {
  NewManager();
  Manager->ConfigureFrom(FromUtf8(Path("none.log.config")));
  Manager->ConfigureFrom(FromUtf8(Path("no/folder/none.log.config")));
  EXPECT_EQ(Manager->LogCount(), 0);
  EXPECT_EQ(Manager->NamespaceCount(), 0);
  // The attempt to read must not create the file or its folder.
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
}

TEST_F(TesselLogsTest, MalformedConfigurationIsReportedAndLeavesLoggingOff) {
  // A valid text sink and namespace first: nothing of a bad file is taken.
  const auto Config = [](const std::string& AnEntryLimit, const std::string& ANamespaceValue) {
    // Both values go into an otherwise valid file, so a case can spoil a single one of them.
    return R"(<Preferences><Logs><TextLog><Entry Name="FileName" Value="a.log"/>)"
           R"(<Entry Name="EntryLimit" Value=")" +
           AnEntryLimit + R"("/></TextLog></Logs><Namespaces><Entry Name="N" Value=")" +
           ANamespaceValue + R"("/></Namespaces></Preferences>)";
  };
  struct TCase {
    const char* Name;
    std::string Content;
    const char* Reason;
  };
  // Cutting at 60 characters ends the text inside the Value of FileName. The last case is valid
  // XML followed by 1048576 blanks, so its size exceeds the limit by the length of the XML. A
  // Boolean is read as an integer, which explains the wording for "ja".
  const TCase Cases[] = {
      {"not XML", Config("1", "1").substr(0, 60), "ist keine g\xC3\xBCltige XML-Datei: "},
      {"empty", "", "ist keine g\xC3\xBCltige XML-Datei: "},
      {"no number", Config("zehn", "1"), "'zehn' ist kein g\xC3\xBCltiger Integerwert."},
      {"no Boolean", Config("1", "ja"), "'ja' ist kein g\xC3\xBCltiger Integerwert."},
      {"too large", Config("1", "1") + std::string(1 << 20, ' '),
       "kann nicht gelesen werden: die Datei ist gr\xC3\xB6\xC3\x9F"
       "er als 1048576 Bytes"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string File = Path("bad.log.config");
    WriteBytes(File, C.Content);
    NewManager();
    std::string Reported;
    {
      // No sink exists that could carry the message, so it goes to standard error. The inner block
      // ends the capture before the assertions.
      TCapturedOutput Output(STDERR_FILENO, Path("stderr"));
      EXPECT_NO_THROW(Manager->ConfigureFrom(FromUtf8(File)));
      Reported = Output.Finish();
    }
    // The sink comes before the faulty value in most cases, so zero here means that the file is
    // checked in full before anything is taken from it.
    EXPECT_EQ(Manager->LogCount(), 0);
    EXPECT_EQ(Manager->NamespaceCount(), 0);
    // Under the journal the text is not expected in the capture; the counts above are checked in
    // either case.
    if (!UnderJournal()) {
      const std::string Expected =
          "Die Protokollkonfiguration \"" + File + "\" ist fehlerhaft und wird nicht verwendet: ";
      EXPECT_EQ(Reported.rfind(Expected, 0), 0u) << Reported;
      EXPECT_NE(Reported.find(C.Reason), std::string::npos) << Reported;
      EXPECT_TRUE(Reported.ends_with("\n"));
    }
  }
  // A folder in the configuration's place.
  std::filesystem::create_directory(Path("dir.log.config"));
  NewManager();
  TCapturedOutput Output(STDERR_FILENO, Path("stderr"));
  Manager->ConfigureFrom(FromUtf8(Path("dir.log.config")));
  const std::string Reported = Output.Finish();
  EXPECT_EQ(Manager->LogCount(), 0);
  if (!UnderJournal()) {
    EXPECT_NE(Reported.find("ist fehlerhaft"), std::string::npos) << Reported;
    EXPECT_NE(Reported.find("keine gew\xC3\xB6hnliche Datei"), std::string::npos) << Reported;
  }
}

TEST_F(TesselLogsTest, ConfiguredFileSinkWithoutNameIsReported) {
  WriteBytes(Path("app.log.config"), "<Preferences><Logs><CSVLog/></Logs></Preferences>");
  NewManager();
  std::string Reported;
  {
    TCapturedOutput Output(STDERR_FILENO, Path("stderr"));
    Manager->ConfigureFrom(FromUtf8(Path("app.log.config")));
    Reported = Output.Finish();
  }
  // The sink is created in spite of the missing name; it just writes nothing.
  ASSERT_EQ(Manager->LogCount(), 1);
  // The gap is reported twice: by the sink itself through OnError, and by the configuration on
  // standard error, where the message names the file to correct.
  EXPECT_EQ(Errors, (std::vector<std::string>{"TTesselCSVLog: F\xC3\xBCr das Protokoll ist kein "
                                              "Dateiname angegeben; es schreibt nichts."}));
  if (!UnderJournal()) {
    EXPECT_EQ(Reported, "In der Protokollkonfiguration \"" + Path("app.log.config") +
                            "\" fehlt der Dateiname von \"TTesselCSVLog\".\n");
  }
}

TEST_F(TesselLogsTest, SelfConfigurationReadsTheFileNextToTheExecutable) {
  const UString ConfigFile = TTesselLogManager::ConfigFileName();
  ASSERT_EQ(ConfigFile, TTesselSystemInfo::GetMyPath() + u".log.config");
  const std::string File = ToUtf8(ConfigFile);
  // Stops the test before it could overwrite, and at the end delete, a configuration that really
  // belongs to the executable.
  ASSERT_FALSE(std::filesystem::exists(File));
  // Removes the file even when an ASSERT below returns early. Left behind, it would make the next
  // run fail at the check above.
  struct TRemove {
    std::string Path;
    ~TRemove() { std::filesystem::remove(Path); }
  } Remove{File};
  WriteBytes(File, "<Preferences><Logs><CSVLog><Entry Name=\"FileName\" Value=\"" +
                       Path("self.csv") +
                       "\"/></CSVLog></Logs><Namespaces><Entry Name=\"Tessel.System.Remoting\" "
                       "Value=\"1\"/></Namespaces></Preferences>");
  NewManager();
  // Takes no path: it must find the file written above from the executable's own location.
  Manager->SelfConfiguration();
  ASSERT_EQ(Manager->LogCount(), 1);
  Manager->AddEntry(Type::letInfo, u"self", u"Tessel.System.Remoting", Stamp, u"u");
  // Readable while the manager is alive, since a CSV sink writes each line at once.
  EXPECT_EQ(ReadBytes(StampedPath("self.csv")),
            "\xEF\xBB\xBF"
            "31.01.2024;14:05:09;u;Tessel.System.Remoting;INFO;self\r\n");
}

} // namespace
} // namespace velora
