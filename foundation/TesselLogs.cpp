/*
 * Sends log entries to a list of sinks: debug output, console, text file and CSV file. An entry
 * passes through Dispatch, which takes the critical section, compares the namespace with the
 * enabled ones and calls AddEntry on the sinks in list order. Sinks hand their failures to the
 * manager's ReportError, which calls the installed handler. A depth counter drops entries logged
 * from inside a sink or handler and delays the freeing of sinks still in use. Text lines wait in a
 * buffer until a limit, an error or warning, the idle thread or destruction writes them.
 */
#include "foundation/TesselLogs.h"

#include "foundation/TesselCSV.h"
#include "foundation/TesselFilePath.h"
#include "foundation/TesselFileStream.h"
#include "foundation/TesselPreferences.h"
#include "foundation/TesselStreams.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselSystemInfo.h"
#include "foundation/TesselTextIO.h"
#include "foundation/TesselTimer.h"
#include "platform/Win32Errors.h"

#include <systemd/sd-daemon.h>
// Entries carry no source file and line of this unit.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string_view>
#include <utility>

#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>
#include <unistd.h>

namespace velora {

VELORA_IMPLEMENT_CLASS(TTesselAbstractLog, TTesselObject)
VELORA_IMPLEMENT_CLASS(TTesselDebuggerLog, TTesselAbstractLog)
VELORA_IMPLEMENT_CLASS(TTesselConsoleLog, TTesselAbstractLog)
VELORA_IMPLEMENT_CLASS(TTesselTextLog, TTesselAbstractLog)
VELORA_IMPLEMENT_CLASS(TTesselCSVLog, TTesselAbstractLog)

namespace {

// Counts a call into sinks or OnError for its scope.
class TDepthGuard {
public:
  explicit TDepthGuard(std::int32_t& ADepth) : FDepth(ADepth) { ++FDepth; }
  ~TDepthGuard() { --FDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
  // A reference to the caller's counter, so nested guards add up and the count is back at its old
  // value even when a sink throws. The counter must outlive the guard.
  std::int32_t& FDepth;
};

// --- Output channels of the process -------------------------------------------------------

// Writes all bytes to a descriptor; 0 or the errno of the failure. SIGPIPE is
// held back for the call, so a closed pipe gives EPIPE instead of ending the
// process, and a SIGPIPE this write raised is taken back.
int WriteAll(int ADescriptor, std::string_view ABytes) noexcept {
  sigset_t PipeSet;
  sigemptyset(&PipeSet);
  sigaddset(&PipeSet, SIGPIPE);
  sigset_t Previous;
  const bool Masked = pthread_sigmask(SIG_BLOCK, &PipeSet, &Previous) == 0;
  sigset_t Pending;
  sigemptyset(&Pending);
  // Remembers whether a SIGPIPE was already waiting before the write. That one belongs to someone
  // else and must not be taken back below.
  const bool WasPending = sigpending(&Pending) == 0 && sigismember(&Pending, SIGPIPE) == 1;

  int Error = 0;
  const char* P = ABytes.data();
  std::size_t Left = ABytes.size();
  while (Left > 0) {
    const ssize_t N = ::write(ADescriptor, P, Left);
    // An interrupted call wrote nothing, so it is simply repeated. Other errors end the loop, and
    // bytes written before them stay written.
    if (N < 0) {
      if (errno == EINTR) {
        continue;
      }
      Error = errno;
      break;
    }
    // No progress with bytes still left would loop for ever, so it counts as an I/O error.
    if (N == 0) {
      Error = EIO;
      break;
    }
    // A write may take only part of the bytes. With 10 left and 4 taken, the pointer moves on by 4
    // and the next round offers the remaining 6.
    P += N;
    Left -= static_cast<std::size_t>(N);
  }

  if (Masked) {
    // The raised signal must be consumed while it is still blocked; restoring the mask first would
    // deliver it. The zero timeout keeps the call from waiting when no signal is there, and an
    // interrupted call is repeated.
    if (Error == EPIPE && !WasPending) {
      const timespec NoWait{0, 0};
      while (sigtimedwait(&PipeSet, nullptr, &NoWait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &Previous, nullptr);
  }
  return Error;
}

// Whether the process runs under the journal: its output was handed to the
// journal ($JOURNAL_STREAM) or the system runs systemd. Decided once.
bool UnderJournal() noexcept {
  // A negative result of sd_booted is an error and counts as no systemd. The static is initialised
  // once even if several threads arrive together, so later changes to the environment have no
  // effect.
  static const bool Value = std::getenv("JOURNAL_STREAM") != nullptr || sd_booted() > 0;
  return Value;
}

// Whether standard error itself is the journal's stream (then writing to both
// would report everything twice).
bool StdErrIsJournal() noexcept {
  // The variable holds device and inode number in decimal, parted by a colon. "8:1234" gives
  // device 8 and inode 1234; text without digits on either side, or with anything after the inode,
  // is taken as no match.
  static const bool Value = [] {
    const char* Stream = std::getenv("JOURNAL_STREAM");
    if (!Stream) {
      return false;
    }
    unsigned long long Device = 0;
    unsigned long long Inode = 0;
    char* End = nullptr;
    Device = std::strtoull(Stream, &End, 10);
    if (End == Stream || *End != ':') {
      return false;
    }
    const char* InodeText = End + 1;
    Inode = std::strtoull(InodeText, &End, 10);
    if (End == InodeText || *End != '\0') {
      return false;
    }
    struct stat Info {};
    // The variable alone proves nothing, because a child process inherits it even when its
    // standard error was redirected. Only the same device and inode show that the descriptor still
    // is the journal's stream.
    return fstat(STDERR_FILENO, &Info) == 0 &&
           static_cast<unsigned long long>(Info.st_dev) == Device &&
           static_cast<unsigned long long>(Info.st_ino) == Inode;
  }();
  return Value;
}

// One journal entry; false when the journal did not take it.
bool SendToJournal(std::string_view AMessage, int APriority) noexcept {
  std::string Message = "MESSAGE=";
  Message.append(AMessage);
  std::string Priority = "PRIORITY=" + std::to_string(APriority);
  // Each field is one "NAME=value" run of bytes with its own length, so the message may contain
  // line breaks. The vectors only point into the two strings, which must live until the call
  // returns.
  iovec Fields[2];
  Fields[0].iov_base = Message.data();
  Fields[0].iov_len = Message.size();
  Fields[1].iov_base = Priority.data();
  Fields[1].iov_len = Priority.size();
  return sd_journal_sendv(Fields, 2) >= 0;
}

int JournalPriority(TTesselLogEventType AEventType) noexcept {
  switch (AEventType) {
  case TTesselLogEventType::letError:
    return LOG_ERR;
  case TTesselLogEventType::letWarning:
    return LOG_WARNING;
  case TTesselLogEventType::letDebugInfo:
    return LOG_DEBUG;
  // Success, info and both audit types share the info priority.
  default:
    return LOG_INFO;
  }
}

// Debug output: the journal where the process runs under it, else (or when
// the journal refuses) standard error. Failures are ignored.
void WriteDebugOutput(std::string_view ALine, int APriority) noexcept {
  if (UnderJournal() && SendToJournal(ALine, APriority)) {
    return;
  }
  std::string Bytes(ALine);
  // The line break is added to a copy so that text and break go out through one WriteAll call.
  Bytes.push_back('\n');
  WriteAll(STDERR_FILENO, Bytes);
}

// A problem the operator must see although no sink may exist: on standard
// error, and in the journal where the process runs under it (once where
// standard error is the journal).
void ReportToOperator(UStringView AMessage) noexcept {
  try {
    const std::string Line = ToUtf8(TTesselAbstractLog::MarkLineBreaks(AMessage));
    const bool Journaled = UnderJournal() && SendToJournal(Line, LOG_ERR);
    // When the journal refused the entry, standard error is tried even if it is the journal's own
    // stream. A second copy is left out only after a successful send.
    if (!Journaled || !StdErrIsJournal()) {
      WriteAll(STDERR_FILENO, Line + "\n");
    }
  } catch (...) {
    // Nothing left to tell it with.
  }
}

// The message of an exception, also of one from outside the system's family.
UString ExceptionMessage(const std::exception& E) {
  // The system's own exceptions carry their text as UTF-16, so it is taken directly; for others
  // what() is read as UTF-8.
  if (const auto* Own = dynamic_cast<const Exception*>(&E)) {
    return Own->Message();
  }
  return FromUtf8(E.what());
}

// --- Texts --------------------------------------------------------------------------------

void AppendDigits(UString& AText, unsigned AValue, int ADigits) {
  char16_t Buffer[8];
  // Fills the buffer from the right, so short values get leading zeros: 7 with two digits gives
  // "07". Higher digits that do not fit are cut off, 2024 with two digits gives "24". ADigits must
  // not exceed the 8 places of the buffer.
  for (int I = ADigits - 1; I >= 0; --I) {
    Buffer[I] = static_cast<char16_t>(u'0' + AValue % 10);
    AValue /= 10;
  }
  AText.append(Buffer, static_cast<std::size_t>(ADigits));
}

struct TStampParts {
  std::uint16_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

TStampParts DecodeStamp(TDateTime AValue) {
  TStampParts P;
  DecodeDateTime(AValue, P.Year, P.Month, P.Day, P.Hour, P.Minute, P.Second, P.MSec);
  return P;
}

// "dd.mm.yyyy"
void AppendDate(UString& AText, const TStampParts& P) {
  AppendDigits(AText, P.Day, 2);
  AText.push_back(u'.');
  AppendDigits(AText, P.Month, 2);
  AText.push_back(u'.');
  AppendDigits(AText, P.Year, 4);
}

// "hh" AMinuteSep "mm" ASecondSep "ss"
void AppendTime(UString& AText, const TStampParts& P, char16_t AMinuteSep, char16_t ASecondSep) {
  AppendDigits(AText, P.Hour, 2);
  AText.push_back(AMinuteSep);
  AppendDigits(AText, P.Minute, 2);
  AText.push_back(ASecondSep);
  AppendDigits(AText, P.Second, 2);
}

// The name of the account the calling thread runs under, looked up at the
// thread's first entry (a lookup, and even asking for the user id, costs far
// more than the entry itself).
const UString& CallingUserName() {
  // One value per thread, kept until the thread ends. A thread that changes its user after its
  // first entry goes on logging under the earlier name, and the returned reference must not
  // outlive the thread.
  thread_local const UString Name = TTesselSystemInfo::GetLocalUserName();
  return Name;
}

bool IsErrorOrWarning(TTesselLogEventType AEventType) noexcept {
  return AEventType == TTesselLogEventType::letError ||
         AEventType == TTesselLogEventType::letWarning;
}

// --- Files of the file sinks --------------------------------------------------------------

std::unique_ptr<TTesselFileStream> OpenLogFile(const UString& AFileName) {
  auto Stream =
      std::make_unique<TTesselFileStream>(AFileName, TTesselFileOpenMode::fomOpenReadWriteOrCreate,
                                          TTesselFileAccessMode::famShareDenyWrite);
  // An existing file is opened with its content kept, so the position has to move to the end, or
  // new lines would overwrite the old ones from the start.
  Stream->Seek(0, TSeekOrigin::soEnd);
  return Stream;
}

// --- The configuration file ---------------------------------------------------------------

enum class TSinkKind { skDebugger, skConsole, skText, skCSV };

// Settings of one sink, held until the whole configuration has been read. BufferLimit is used only
// for the text sink, FileName only for the text and CSV sinks.
struct TSinkConfig {
  explicit TSinkConfig(TSinkKind AKind) : Kind(AKind) {}
  TSinkKind Kind;
  std::int32_t EntryLimit = 0;
  bool ShowDebugInfo = false;
  std::int32_t BufferLimit = TTesselTextLog::DefaultBufferLimit;
  UString FileName;
};

} // namespace

UStringView LogEventTypeText(TTesselLogEventType AEventType) noexcept {
  switch (AEventType) {
  case TTesselLogEventType::letSuccess:
    return u"SUCCESS";
  case TTesselLogEventType::letError:
    return u"ERROR";
  case TTesselLogEventType::letWarning:
    return u"WARNING";
  case TTesselLogEventType::letInfo:
    return u"INFO";
  case TTesselLogEventType::letDebugInfo:
    return u"DEBUG INFO";
  case TTesselLogEventType::letAuditSuccess:
    return u"AUDIT SUCCESS";
  case TTesselLogEventType::letAuditFailure:
    return u"AUDIT FAILURE";
  }
  // Reached only by a value outside the enumeration, which gives an empty text.
  return {};
}

// --- TTesselAbstractLog -----------------------------------------------------------------

TTesselAbstractLog::TTesselAbstractLog(bool DoShowDebugInfo, std::int32_t AnEntryLimit)
    : FEntryLimit(AnEntryLimit), FShowDebugInfo(DoShowDebugInfo) {}

TTesselAbstractLog::~TTesselAbstractLog() = default;

// Builds one line such as "05.03.2024 14:07.09 - [ann] [Net] [ERROR] Lost", with a point before
// the seconds. Line breaks in the text are left alone here; AddLimitedLine replaces them.
UString TTesselAbstractLog::FormatLogLine(TTesselLogEventType EventType, UStringView EventText,
                                          UStringView Namespace, TDateTime TimeStamp,
                                          UStringView User) {
  const UStringView TypeText = LogEventTypeText(EventType);
  UString Line;
  // Enough room for the whole line in one allocation: 19 for the stamp (10 for the date, a space,
  // 8 for the time) and 12 for the separators (4 + 3 + 3 + 2).
  Line.reserve(19 + 12 + User.size() + Namespace.size() + TypeText.size() + EventText.size());
  const TStampParts Parts = DecodeStamp(TimeStamp);
  AppendDate(Line, Parts);
  Line.push_back(u' ');
  AppendTime(Line, Parts, u':', u'.');
  Line.append(u" - [");
  Line.append(User);
  Line.append(u"] [");
  Line.append(Namespace);
  Line.append(u"] [");
  Line.append(TypeText);
  Line.append(u"] ");
  Line.append(EventText);
  return Line;
}

UString TTesselAbstractLog::MarkLineBreaks(UStringView AText) {
  UString Result(AText);
  // Swaps each break for its visible symbol, one code unit for one, so the length stays the same.
  // A CR LF pair becomes two symbols, and an entry can never spread over several lines of the log.
  for (char16_t& C : Result) {
    if (C == u'\r') {
      C = u'\u240D';
    } else if (C == u'\n') {
      C = u'\u240A';
    }
  }
  return Result;
}

bool TTesselAbstractLog::LimitReached() const noexcept {
  // A limit of zero or below means no limit.
  return FEntryLimit >= 1 && EntryCount() >= FEntryLimit;
}

bool TTesselAbstractLog::Accepts(TTesselLogEventType EventType) const noexcept {
  if (!Enabled() || LimitReached()) {
    return false;
  }
  return EventType != TTesselLogEventType::letDebugInfo || ShowDebugInfo();
}

// Writes one line and counts it. With a limit of 3, the third line is written, the count reaches
// the limit and LimitReachedLine follows at once, itself uncounted; later calls return at the top,
// so the marker appears once.
void TTesselAbstractLog::AddLimitedLine(UStringView NewLine) {
  if (!Enabled() || LimitReached()) {
    return;
  }
  // Most of the work is avoided for a text without breaks, which is passed on without a copy.
  if (NewLine.find_first_of(u"\r\n") == UStringView::npos) {
    WriteLine(NewLine);
  } else {
    WriteLine(MarkLineBreaks(NewLine));
  }
  CountEntry();
  if (LimitReached()) {
    WriteLine(LimitReachedLine);
  }
}

void TTesselAbstractLog::ReportError(std::exception_ptr AnError) noexcept {
  if (FManager) {
    // Before AddLog attaches the manager there is nobody to report to, for instance during
    // construction. The first error is then kept for AddLog to deliver and later ones are dropped,
    // as they usually follow from the first.
    FManager->ReportError(*this, std::move(AnError));
  } else if (!FPendingError) {
    FPendingError = std::move(AnError);
  }
}

// --- TTesselDebuggerLog -----------------------------------------------------------------

TTesselDebuggerLog::TTesselDebuggerLog(bool DoShowDebugInfo, std::int32_t AnEntryLimit)
    : TTesselAbstractLog(DoShowDebugInfo, AnEntryLimit) {}

void TTesselDebuggerLog::AddEntry(TTesselLogEventType EventType, UStringView EventText,
                                  UStringView Namespace, TDateTime TimeStamp, UStringView User) {
  if (!Accepts(EventType)) {
    return;
  }
  // WriteLine gets only the text, so the type travels in this field and decides the journal
  // priority. It returns to info afterwards, so a line added without an entry does not inherit an
  // error's priority.
  FLineType = EventType;
  AddLine(FormatLogLine(EventType, EventText, Namespace, TimeStamp, User));
  FLineType = TTesselLogEventType::letInfo;
}

void TTesselDebuggerLog::DebugOutput(UStringView ALine, TTesselLogEventType AEventType) {
  WriteDebugOutput(ToUtf8(ALine), JournalPriority(AEventType));
}

void TTesselDebuggerLog::WriteLine(UStringView ALine) {
  try {
    DebugOutput(ALine, FLineType);
  } catch (...) {
    ReportCurrentException();
  }
}

// --- TTesselConsoleLog ------------------------------------------------------------------

TTesselConsoleLog::TTesselConsoleLog(bool DoShowDebugInfo, std::int32_t AnEntryLimit)
    : TTesselAbstractLog(DoShowDebugInfo, AnEntryLimit) {}

void TTesselConsoleLog::AddEntry(TTesselLogEventType EventType, UStringView EventText,
                                 UStringView Namespace, TDateTime TimeStamp, UStringView User) {
  if (!Accepts(EventType)) {
    return;
  }
  AddLine(FormatLogLine(EventType, EventText, Namespace, TimeStamp, User));
}

void TTesselConsoleLog::WriteLine(UStringView ALine) {
  try {
    FBytes = ToUtf8(ALine);
    FBytes.push_back('\n');
    // WriteAll returns zero on success, otherwise an errno value, which is mapped to the Win32
    // code the exception type expects.
    if (const int Error = WriteAll(STDOUT_FILENO, FBytes)) {
      throw ETesselWin32Error(platform::MapErrno(Error));
    }
  } catch (...) {
    ReportCurrentException();
  }
}

// --- TTesselTextLog ---------------------------------------------------------------------

TTesselTextLog::TTesselTextLog(UStringView AFileName, std::int32_t ABufferLimit,
                               bool DoShowDebugInfo, std::int32_t AnEntryLimit)
    : TTesselAbstractLog(DoShowDebugInfo, AnEntryLimit), FBufferLimit(ABufferLimit),
      FFileName(AFileName) {
  // The constructor does not throw for a missing name or a file that fails to open. The sink still
  // comes into being, and its error waits until AddLog has attached the manager.
  if (FFileName.empty()) {
    ReportError(std::make_exception_ptr(ETesselLogError(SLogNoFileName)));
    return;
  }
  try {
    FLogFileName = TTesselFilePath::GetTimeStampedFileName(FFileName);
    FFileStream = OpenLogFile(FLogFileName);
  } catch (...) {
    ReportCurrentException();
  }
}

TTesselTextLog::~TTesselTextLog() {
  // Writes the lines still buffered while the stream member is alive. FlushBuffer catches write
  // failures, so they are reported and do not leave the destructor.
  FlushBuffer();
}

void TTesselTextLog::AddEntry(TTesselLogEventType EventType, UStringView EventText,
                              UStringView Namespace, TDateTime TimeStamp, UStringView User) {
  if (!Accepts(EventType)) {
    return;
  }
  AddLine(FormatLogLine(EventType, EventText, Namespace, TimeStamp, User));
  // The lines that explain a failure must not wait in the buffer.
  if (IsErrorOrWarning(EventType)) {
    FlushBuffer();
  }
}

void TTesselTextLog::WriteLine(UStringView ALine) {
  // The missing name was reported at construction, so lines are dropped here without a further
  // error for each.
  if (FFileName.empty()) {
    return;
  }
  try {
    FBuffer.append(ToUtf8(ALine));
    FBuffer.append("\r\n");
    ++FBufferCount;
  } catch (...) {
    ReportCurrentException();
    return;
  }
  // Flushes by number of lines or by size, whichever comes first, so a few very long lines cannot
  // grow the buffer without end. A limit of 1 or less writes each line at once.
  if (FBufferCount >= FBufferLimit || FBuffer.size() >= MaxBufferBytes) {
    FlushBuffer();
  }
}

void TTesselTextLog::FlushBuffer() {
  if (FBufferCount == 0) {
    return;
  }
  try {
    // The stream is null when opening failed. Lines are still collected, and each flush then
    // reports that the file is not open.
    if (!FFileStream) {
      throw ETesselLogError(SLogFileNotOpen, {FLogFileName});
    }
    FFileStream->WriteBuffer(FBuffer.data(), static_cast<std::int64_t>(FBuffer.size()));
  } catch (...) {
    ReportCurrentException();
  }
  // The buffer is emptied after a failure too. The lines in it are given up, which keeps memory
  // bounded and stops a later flush from writing part of them twice.
  FBuffer.clear();
  FBufferCount = 0;
}

// --- TTesselCSVLog ----------------------------------------------------------------------

TTesselCSVLog::TTesselCSVLog(UStringView AFileName, bool DoShowDebugInfo, std::int32_t AnEntryLimit)
    : TTesselAbstractLog(DoShowDebugInfo, AnEntryLimit), FFileName(AFileName),
      FLine(std::make_unique<TMemoryStream>()) {
  if (FFileName.empty()) {
    ReportError(std::make_exception_ptr(ETesselLogError(SLogNoFileName)));
    return;
  }
  try {
    FLogFileName = TTesselFilePath::GetTimeStampedFileName(FFileName);
    FFileStream = OpenLogFile(FLogFileName);
    // A new file says that it is UTF-8, for the spreadsheet programs.
    if (FFileStream->Size() == 0) {
      const std::string_view Mark = TEncoding::UTF8().Preamble();
      FFileStream->WriteBuffer(Mark.data(), static_cast<std::int64_t>(Mark.size()));
    }
  } catch (...) {
    ReportCurrentException();
  }
}

TTesselCSVLog::~TTesselCSVLog() = default;

void TTesselCSVLog::AddEntry(TTesselLogEventType EventType, UStringView EventText,
                             UStringView Namespace, TDateTime TimeStamp, UStringView User) {
  if (!Accepts(EventType)) {
    return;
  }
  if (!FFileName.empty()) {
    try {
      if (!FFileStream) {
        throw ETesselLogError(SLogFileNotOpen, {FLogFileName});
      }
      const TStampParts Parts = DecodeStamp(TimeStamp);
      UString Date;
      AppendDate(Date, Parts);
      UString Time;
      AppendTime(Time, Parts, u':', u':');
      // The memory stream is reused for each entry, so the previous line must be removed and the
      // position set back before writing.
      FLine->SetSize(0);
      FLine->Seek(0, TSeekOrigin::soBeginning);
      {
        TTesselCSVWriter Writer(*FLine, &TEncoding::UTF8(), false, 0);
        Writer.WriteValue(Date);
        Writer.WriteValue(Time);
        Writer.WriteValue(User);
        Writer.WriteValue(Namespace);
        Writer.WriteValue(LogEventTypeText(EventType));
        Writer.WriteValue(EventText);
      }
      // Every line is ended, so the last one on disk is whole.
      FLine->WriteBuffer("\r\n", 2);
      // The finished line goes to the file in a single call, so an error while the values are
      // being formatted leaves no half line there.
      FFileStream->WriteBuffer(FLine->Memory(), FLine->GetSize());
    } catch (...) {
      ReportCurrentException();
    }
  }
  // This sink bypasses AddLimitedLine and counts for itself, also when the write failed or no file
  // name was given. It therefore writes no marker line at the limit.
  CountEntry();
}

// --- TTesselLogManager ------------------------------------------------------------------

TTesselLogManager::TTesselLogManager() {
  // Agrees with CompareText in Dispatch and with the lower-case names in the snapshot, which also
  // ignore case.
  FNamespaceList.SetCaseSensitive(false);
}

TTesselLogManager::~TTesselLogManager() {
  // The idle thread uses the sinks and this object, so it has to be joined before either goes
  // away.
  StopIdleFlush();
  ClearLogs();
}

void TTesselLogManager::SelfConfiguration() {
  ConfigureFrom(ConfigFileName());
}

// Works in two passes: everything is read into plain records first, and only then are sinks
// created. A file that fails to read halfway therefore adds no sinks and no namespaces. New ones
// are added to those already present.
void TTesselLogManager::ConfigureFrom(UStringView AConfigFileName) {
  if (AConfigFileName.empty()) {
    return;
  }
  const UString ConfigFile = TTesselFilePath::GetFullPath(AConfigFileName);
  std::vector<TSinkConfig> Sinks;
  std::vector<UString> Namespaces;
  try {
    // Read only: no key is created and nothing is written, so the store
    // never saves; a missing file reads as empty.
    TTesselXMLPreferences Preferences(ConfigFile, false, MaxConfigFileSize);
    const UString Folder = TTesselFilePath::GetDirectoryName(ConfigFile);
    auto ReadFileName = [&] {
      UString Name = Preferences.ReadString(u"FileName", UString());
      // A relative name is taken from the folder of the configuration file, not from the working
      // directory: "app.log" next to "/etc/demo/x.config" becomes "/etc/demo/app.log".
      if (!Name.empty() && !TTesselFilePath::IsPathRooted(Name)) {
        Name = TTesselFilePath::Combine(Folder, Name);
      }
      return Name;
    };
    // The presence of a key is what creates its sink; missing values inside it take the defaults
    // given here. The order of these blocks is also the order in which sinks receive an entry.
    if (Preferences.OpenKey(u"\\Logs\\DebuggerLog", false)) {
      TSinkConfig& C = Sinks.emplace_back(TSinkKind::skDebugger);
      C.EntryLimit = Preferences.ReadInteger(u"EntryLimit", 0);
      C.ShowDebugInfo = Preferences.ReadBoolean(u"ShowDebugInfo", false);
    }
    if (Preferences.OpenKey(u"\\Logs\\ConsoleLog", false)) {
      TSinkConfig& C = Sinks.emplace_back(TSinkKind::skConsole);
      C.EntryLimit = Preferences.ReadInteger(u"EntryLimit", 0);
      C.ShowDebugInfo = Preferences.ReadBoolean(u"ShowDebugInfo", false);
    }
    if (Preferences.OpenKey(u"\\Logs\\TextLog", false)) {
      TSinkConfig& C = Sinks.emplace_back(TSinkKind::skText);
      C.BufferLimit = Preferences.ReadInteger(u"BufferLimit", TTesselTextLog::DefaultBufferLimit);
      C.ShowDebugInfo = Preferences.ReadBoolean(u"ShowDebugInfo", false);
      C.EntryLimit = Preferences.ReadInteger(u"EntryLimit", 0);
      C.FileName = ReadFileName();
    }
    if (Preferences.OpenKey(u"\\Logs\\CSVLog", false)) {
      TSinkConfig& C = Sinks.emplace_back(TSinkKind::skCSV);
      C.ShowDebugInfo = Preferences.ReadBoolean(u"ShowDebugInfo", false);
      C.EntryLimit = Preferences.ReadInteger(u"EntryLimit", 0);
      C.FileName = ReadFileName();
    }
    if (Preferences.OpenKey(u"\\Namespaces", false)) {
      TStringList Names;
      Preferences.GetValueNames(Names);
      for (std::int32_t I = 0; I < Names.Count(); ++I) {
        // The name of the value is the namespace and its content the switch, so a namespace set to
        // false stays off.
        if (Preferences.ReadBoolean(Names[I], false)) {
          Namespaces.push_back(Names[I]);
        }
      }
    }
  } catch (const std::exception& E) {
    ReportToOperator(Format(LoadResString(SLogConfigError), {ConfigFile, ExceptionMessage(E)}));
    return;
  }

  for (const TSinkConfig& C : Sinks) {
    // Each sink has its own try block, so one that cannot be created is reported and the others
    // are still added.
    try {
      std::unique_ptr<TTesselAbstractLog> Log;
      switch (C.Kind) {
      case TSinkKind::skDebugger:
        Log = std::make_unique<TTesselDebuggerLog>(C.ShowDebugInfo, C.EntryLimit);
        break;
      case TSinkKind::skConsole:
        Log = std::make_unique<TTesselConsoleLog>(C.ShowDebugInfo, C.EntryLimit);
        break;
      case TSinkKind::skText:
        Log = std::make_unique<TTesselTextLog>(C.FileName, C.BufferLimit, C.ShowDebugInfo,
                                               C.EntryLimit);
        break;
      case TSinkKind::skCSV:
        Log = std::make_unique<TTesselCSVLog>(C.FileName, C.ShowDebugInfo, C.EntryLimit);
        break;
      }
      // Told to the operator directly, because the program may not have installed an error handler
      // yet. The sink is added all the same.
      if ((C.Kind == TSinkKind::skText || C.Kind == TSinkKind::skCSV) && C.FileName.empty()) {
        ReportToOperator(
            Format(LoadResString(SLogConfigNoFileName), {ConfigFile, Log->ClassName()}));
      }
      AddLog(std::move(Log));
    } catch (const std::exception& E) {
      ReportToOperator(Format(LoadResString(SLogConfigError), {ConfigFile, ExceptionMessage(E)}));
    }
  }
  // Dispatch needs a sink and a namespace. Adding the namespaces last means that a fresh manager
  // passes on no entry before all configured sinks are in place.
  for (const UString& Name : Namespaces) {
    AddNamespace(Name);
  }
}

void TTesselLogManager::AddLog(std::unique_ptr<TTesselAbstractLog> ALog) {
  if (!ALog) {
    return;
  }
  TTesselCriticalSectionGuard Guard(FCriticalSection);
  TTesselAbstractLog* Log = ALog.get();
  // The pointer is released only after Add succeeded. If Add throws, ALog still owns the sink and
  // frees it.
  FLogList.Add(Log);
  ALog.release();
  Log->FManager = this;
  Publish();
  if (Log->FPendingError) {
    // Delivers an error from before the sink had a manager. The exchange clears it first, so it is
    // reported once.
    ReportError(*Log, std::exchange(Log->FPendingError, nullptr));
  }
}

void TTesselLogManager::ClearLogs() {
  TTesselCriticalSectionGuard Guard(FCriticalSection);
  // Reserving up front means push_back cannot fail on memory after a sink has left the list, which
  // would otherwise lose it halfway through the move.
  FRetiredLogs.reserve(FRetiredLogs.size() + static_cast<std::size_t>(FLogList.Count()));
  // In list order, so they are freed in the order they were added.
  while (FLogList.Count() > 0) {
    FRetiredLogs.push_back(FLogList.Extract(0));
  }
  Publish();
  // At a depth above zero a sink or handler is still running further up the stack, perhaps one of
  // those just removed. The outermost call frees them when it has finished.
  if (FCallDepth == 0) {
    FreeRetiredLogs();
  }
}

void TTesselLogManager::FreeRetiredLogs() {
  // Sinks flush while they are freed and may report; what is logged then is dropped.
  const TDepthGuard Depth(FCallDepth);
  while (!FRetiredLogs.empty()) {
    // Works on a local list, because a handler called during the freeing may call ClearLogs and
    // add to FRetiredLogs. The outer loop then picks up those sinks. Callers hold the critical
    // section.
    std::vector<std::unique_ptr<TTesselObject>> Freed = std::move(FRetiredLogs);
    FRetiredLogs.clear();
    for (std::unique_ptr<TTesselObject>& Log : Freed) {
      Log.reset();
    }
  }
}

void TTesselLogManager::AddNamespace(UStringView ANamespace) {
  TTesselCriticalSectionGuard Guard(FCriticalSection);
  FNamespaceList.Add(UString(ANamespace));
  PublishNamespaces();
}

void TTesselLogManager::ClearNamespaces() {
  TTesselCriticalSectionGuard Guard(FCriticalSection);
  FNamespaceList.Clear();
  PublishNamespaces();
}

// Builds a new snapshot instead of changing the current one. Old snapshots stay in FSnapshots, so
// a thread still reading an earlier pointer does not meet freed memory. With no namespaces the
// pointer stays null.
void TTesselLogManager::PublishNamespaces() {
  FNamespaces = nullptr;
  if (FNamespaceList.Count() > 0) {
    auto Snapshot = std::make_unique<TNamespaceSnapshot>();
    for (std::int32_t I = 0; I < FNamespaceList.Count(); ++I) {
      UString Folded = LowerCase(FNamespaceList.Get(I));
      // Joins the key bits of all names into one mask. The bits come from the lower-case text, so
      // a name tested against the mask must be folded the same way.
      Snapshot->KeyMask |= TNamespaceSnapshot::KeyBit(Folded);
      Snapshot->Folded.push_back(std::move(Folded));
    }
    FNamespaces = Snapshot.get();
    FSnapshots.push_back(std::move(Snapshot));
  }
  Publish();
}

void TTesselLogManager::Publish() {
  // One pointer answers whether logging is on at all: it is null without sinks or without
  // namespaces. The release order makes the filled snapshot visible to a thread that loads the
  // pointer with acquire.
  FPublished.store(FLogList.Count() > 0 ? FNamespaces : nullptr, std::memory_order_release);
}

void TTesselLogManager::DispatchNow(TTesselLogEventType EventType, UStringView EventText,
                                    UStringView Namespace, UStringView User) {
  // The time is taken before Dispatch waits for the critical section, so it is the time of the
  // call. Under contention, stamps in a log may therefore be slightly out of order.
  Dispatch(EventType, EventText, Namespace, Now(), User);
}

void TTesselLogManager::DispatchAsCaller(TTesselLogEventType EventType, UStringView EventText,
                                         UStringView Namespace) {
  Dispatch(EventType, EventText, Namespace, Now(), CallingUserName());
}

void TTesselLogManager::Dispatch(TTesselLogEventType EventType, UStringView EventText,
                                 UStringView Namespace, TDateTime TimeStamp, UStringView User) {
  // Held while all sinks run, so entries of different threads do not mix. The handler runs under
  // it too and ReportError enters it again, so the same thread must be able to enter it
  // repeatedly.
  TTesselCriticalSectionGuard Guard(FCriticalSection);
  // An entry from inside a sink or OnError would call the failing sink again.
  if (FCallDepth > 0) {
    return;
  }
  if (FLogList.Count() == 0 || FNamespaceList.Count() == 0) {
    return;
  }
  bool Enabled = false;
  // Checked again under the lock, since sinks and namespaces may have changed after a caller's own
  // test. The whole name must match, not just a prefix.
  for (std::int32_t I = 0; I < FNamespaceList.Count() && !Enabled; ++I) {
    Enabled = CompareText(Namespace, FNamespaceList.Get(I)) == 0;
  }
  if (!Enabled) {
    return;
  }
  {
    const TDepthGuard Depth(FCallDepth);
    // The count is read again each time: OnError may have cleared the list.
    for (std::int32_t I = 0; I < FLogList.Count(); ++I) {
      auto* Log = static_cast<TTesselAbstractLog*>(FLogList.GetItem(I));
      // A sink that throws is reported and the loop goes on, so the remaining sinks still receive
      // the entry.
      try {
        Log->AddEntry(EventType, EventText, Namespace, TimeStamp, User);
      } catch (...) {
        ReportError(*Log, std::current_exception());
      }
    }
    // Each accepted entry moves the idle time forward, also when a flush is already armed.
    FLastEntry = std::chrono::steady_clock::now();
    ArmIdleFlush();
  }
  // Stands outside the inner scope because the guard must have lowered the depth first. Only the
  // outermost call finds it at zero.
  if (FCallDepth == 0 && !FRetiredLogs.empty()) {
    FreeRetiredLogs();
  }
}

void TTesselLogManager::ReportError(TTesselAbstractLog& ASender,
                                    std::exception_ptr AnError) noexcept {
  TTesselCriticalSectionGuard Guard(FCriticalSection);
  // Without a handler the error is dropped here.
  if (!FOnError || !AnError) {
    return;
  }
  {
    const TDepthGuard Depth(FCallDepth);
    try {
      // A copy: the handler may replace itself.
      const TTesselLogManagerErrorEvent Handler = FOnError;
      // Rethrowing recovers the real type. The system's own exceptions reach the handler
      // unchanged, others are wrapped with their text. What the handler itself throws leaves these
      // catch clauses and is caught by the outer ones.
      try {
        std::rethrow_exception(AnError);
      } catch (const Exception& E) {
        Handler(ASender, E);
      } catch (const std::exception& E) {
        Handler(ASender, Exception(FromUtf8(E.what())));
      } catch (...) {
        Handler(ASender, Exception(LoadResString(SLogUnknownError)));
      }
    } catch (const std::exception& E) {
      // The handler failed itself.
      ReportToOperator(ExceptionMessage(E));
    } catch (...) {
      ReportToOperator(LoadResString(SLogUnknownError));
    }
  }
  if (FCallDepth == 0 && !FRetiredLogs.empty()) {
    FreeRetiredLogs();
  }
}

UString TTesselLogManager::ConfigFileName() {
  return TTesselFilePath::AddExtension(TTesselSystemInfo::GetMyPath(), u"log.config");
}

std::int32_t TTesselLogManager::LogCount() const {
  TTesselCriticalSectionGuard Guard(FCriticalSection);
  return FLogList.Count();
}

std::int32_t TTesselLogManager::NamespaceCount() const {
  TTesselCriticalSectionGuard Guard(FCriticalSection);
  return FNamespaceList.Count();
}

TTesselAbstractLog* TTesselLogManager::Logs(std::int32_t Index) const {
  TTesselCriticalSectionGuard Guard(FCriticalSection);
  // The lock covers only the lookup. The sink still belongs to the manager, and the pointer is
  // good only until ClearLogs retires and frees it.
  return static_cast<TTesselAbstractLog*>(FLogList.GetItem(Index));
}

UString TTesselLogManager::Namespaces(std::int32_t Index) const {
  TTesselCriticalSectionGuard Guard(FCriticalSection);
  return FNamespaceList.Get(Index);
}

TTesselLogManagerErrorEvent TTesselLogManager::OnError() const {
  TTesselCriticalSectionGuard Guard(FCriticalSection);
  // Returns a copy, so the caller can use it after the lock is released and another thread sets a
  // new handler.
  return FOnError;
}

void TTesselLogManager::SetOnError(TTesselLogManagerErrorEvent AValue) {
  TTesselCriticalSectionGuard Guard(FCriticalSection);
  FOnError = std::move(AValue);
}

// --- Idle flush -----------------------------------------------------------------------------

void TTesselLogManager::ArmIdleFlush() {
  // Guarded by the critical section, which Dispatch holds here. While a flush is armed, later
  // entries need not wake the thread, as it reads the new FLastEntry by itself.
  if (FFlushArmed) {
    return;
  }
  bool Pending = false;
  for (std::int32_t I = 0; I < FLogList.Count() && !Pending; ++I) {
    Pending = static_cast<TTesselAbstractLog*>(FLogList.GetItem(I))->HasPendingLines();
  }
  if (!Pending) {
    return;
  }
  {
    // Lock order is the critical section first, then this mutex. The reverse order anywhere would
    // allow a deadlock.
    std::lock_guard<std::mutex> Lock(FFlushLock);
    if (FFlushStop) {
      return;
    }
    FFlushArmed = true;
    FFlushRequested = true;
    // The thread is started at the first entry that leaves lines pending, so programs without
    // buffered sinks never have one.
    if (!FFlushThread.joinable()) {
      try {
        FFlushThread = std::thread(&TTesselLogManager::IdleFlushLoop, this);
      } catch (...) {
        // Without the thread the lines wait for the buffer limit or the end.
        FFlushArmed = false;
        FFlushRequested = false;
        return;
      }
    }
  }
  FFlushWake.notify_one();
}

void TTesselLogManager::IdleFlushLoop() {
  std::unique_lock<std::mutex> Lock(FFlushLock);
  for (;;) {
    // The condition is tested before sleeping, so a request made before the thread got here is not
    // missed. On a stop it leaves without flushing; the sinks write their remaining lines when
    // they are freed.
    FFlushWake.wait(Lock, [this] { return FFlushStop || FFlushRequested; });
    if (FFlushStop) {
      return;
    }
    FFlushRequested = false;
    for (;;) {
      // Never hold the leaf lock while entering the critical section.
      Lock.unlock();
      std::chrono::steady_clock::time_point Due;
      bool Flushed = false;
      {
        TTesselCriticalSectionGuard Guard(FCriticalSection);
        // Computed anew in each round. If the delay were 2 s, entries at 10 s and 11 s would make
        // the thread wake at 12 s, find 13 s as the new due time, wait again and flush then.
        Due = FLastEntry + IdleFlushDelay;
        if (std::chrono::steady_clock::now() >= Due) {
          {
            const TDepthGuard Depth(FCallDepth);
            for (std::int32_t I = 0; I < FLogList.Count(); ++I) {
              auto* Log = static_cast<TTesselAbstractLog*>(FLogList.GetItem(I));
              if (Log->HasPendingLines()) {
                try {
                  Log->FlushBuffer();
                } catch (...) {
                  ReportError(*Log, std::current_exception());
                }
              }
            }
          }
          if (FCallDepth == 0 && !FRetiredLogs.empty()) {
            FreeRetiredLogs();
          }
          // Cleared in the same locked section as the flush, so the next entry that leaves lines
          // pending arms a new one.
          FFlushArmed = false;
          Flushed = true;
        }
      }
      Lock.lock();
      // A stop may have been requested while the mutex was released, so it is tested again before
      // waiting.
      if (FFlushStop) {
        return;
      }
      if (Flushed) {
        break;
      }
      // Only a stop ends this wait early. New entries do not, since they merely move the due time,
      // which the next round reads.
      FFlushWake.wait_until(Lock, Due, [this] { return FFlushStop; });
      if (FFlushStop) {
        return;
      }
    }
  }
}

// Must be called without holding the critical section: the thread may need it to finish its round,
// and the join would then wait for ever. A second call finds no joinable thread and returns.
void TTesselLogManager::StopIdleFlush() {
  {
    std::lock_guard<std::mutex> Lock(FFlushLock);
    // Set under the mutex, so the thread cannot miss it between testing the condition and falling
    // asleep. It is not reset, so ArmIdleFlush starts no thread afterwards.
    FFlushStop = true;
  }
  FFlushWake.notify_all();
  if (FFlushThread.joinable()) {
    FFlushThread.join();
  }
}

// --- The process-wide manager -----------------------------------------------------------

namespace {
TTesselLogManager* GLogManager = nullptr;
} // namespace

// Runs at exit in a fixed order: stop the thread, replace the handler, then free the sinks, which
// writes their last lines. The manager object itself is not deleted, so a late caller still has a
// valid reference and its entries are dropped for lack of sinks.
void TTesselLogManager::ShutdownProcessWide() noexcept {
  if (!GLogManager) {
    return;
  }
  try {
    GLogManager->StopIdleFlush();
    // What the program installed may be gone by now; the last flush reports to
    // the operator instead.
    GLogManager->SetOnError([](TTesselAbstractLog& Sender, const Exception& E) {
      ReportToOperator(UString(Sender.ClassName()) + u": " + E.Message());
    });
    GLogManager->ClearLogs();
    GLogManager->ClearNamespaces();
  } catch (...) {
    // The program ends; nothing is left to report to.
  }
}

namespace {

constexpr UStringView TimerNamespace = u"Tessel.System.Timer";

// A timer event that raised: logged, and never silent while its namespace is off.
void LogTimerError(TTesselTimer& /*ATimer*/, std::exception_ptr AError) {
  // This text remains when the exception is of an unknown type, for which the last catch adds
  // nothing.
  UString Text = u"Timer event failed";
  try {
    std::rethrow_exception(AError);
  } catch (const Exception& E) {
    Text = u"Timer event failed: " + AsciiToUString(E.ClassName()) + u": " + E.Message();
  } catch (const std::exception& E) {
    Text = u"Timer event failed: " + FromUtf8(E.what());
  } catch (...) {
  }
  TTesselLogManager& Manager = LogManager();
  if (Manager.IsEnabled(TimerNamespace)) {
    Manager.AddEntry(TTesselLogEventType::letError, Text, TimerNamespace);
  } else {
    std::cerr << ToUtf8(Text) << '\n';
  }
}

} // namespace

TTesselLogManager& LogManager() {
  // The static is initialised once, at the first call from whichever thread comes first. The error
  // hook for timers is therefore installed only once the manager has been asked for.
  static TTesselLogManager* const Instance = [] {
    GLogManager = new TTesselLogManager();
    SetTimerErrorHook(&LogTimerError);
    // Exit handlers and static destructors run in reverse order of registration. Static objects
    // completed after this point are thus destroyed before the shutdown, which is why it does not
    // rely on the program's handler.
    std::atexit(&TTesselLogManager::ShutdownProcessWide);
    return GLogManager;
  }();
  return *Instance;
}

} // namespace velora
