// The process-wide log: a manager that hands each entry (event type, text,
// namespace, time stamp, user) to its sinks when the entry's namespace is
// enabled, and the four sinks: debugger output, console, buffered text file and
// CSV file.
//
// Which sinks exist and which namespaces are enabled comes from the XML log
// configuration next to the executable (`SelfConfiguration`); without it
// nothing is logged. Namespaces match whole, by ASCII case folding
// (`CompareText`): "Tessel.System.Sockets" does not enable
// "Tessel.System.Sockets.Recv".
//
// Logging never raises into the caller: a sink's output failure is reported
// through the manager's `OnError` (with the sink as sender) and the entry is
// lost for that sink. `OnError` runs inside the manager's lock; entries that the
// handler writes through the same manager are dropped, so a failing sink cannot
// call itself again from its own failure.
//
// The debugger sink writes to the systemd journal where the process runs under
// it ($JOURNAL_STREAM set or the system booted with systemd), else (and when
// the journal refuses an entry) to standard error. The console sink writes to
// standard output. Both file sinks write UTF-8 to a file whose name carries the
// time stamp of the sink's creation, so every start of the program writes new
// files.
//
// Threads: any thread may log. Whether a namespace is enabled is decided
// without a lock (an atomic snapshot), so entries of disabled namespaces cost
// next to nothing; an enabled entry and every list operation run inside the
// manager's re-entrant critical section, which serialises all sink calls (the
// sinks need no lock of their own). Lock order: the critical section, then the
// idle flusher's leaf lock.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselExceptions.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselStringList.h"
#include "foundation/TesselSyncObjs.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselText.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velora {

class TStream;
class TMemoryStream;
class TTesselFileStream;
class TTesselLogManager;

VELORA_RESOURCESTRING(SLogNoFileName,
                      u"F\u00FCr das Protokoll ist kein Dateiname angegeben; es schreibt nichts.");
VELORA_RESOURCESTRING(SLogFileNotOpen, u"Die Protokolldatei \"%s\" ist nicht ge\u00F6ffnet.");
VELORA_RESOURCESTRING(SLogConfigError,
                      u"Die Protokollkonfiguration \"%s\" ist fehlerhaft und wird nicht "
                      u"verwendet: %s");
VELORA_RESOURCESTRING(SLogConfigNoFileName,
                      u"In der Protokollkonfiguration \"%s\" fehlt der Dateiname von \"%s\".");
VELORA_RESOURCESTRING(SLogUnknownError, u"Unbekannter Fehler.");

// A failure of a log sink (no file, console output lost), as OnError reports it.
VELORA_DECLARE_EXCEPTION(ETesselLogError, ETesselException);

enum class TTesselLogEventType : std::uint8_t {
  letSuccess = 0,
  letError = 1,
  letWarning = 2,
  letInfo = 3,
  letDebugInfo = 4,
  letAuditSuccess = 5,
  letAuditFailure = 6,
};

// The text every sink writes for the type ("SUCCESS", "ERROR", "WARNING",
// "INFO", "DEBUG INFO", "AUDIT SUCCESS", "AUDIT FAILURE"); empty for a value
// outside the type.
UStringView LogEventTypeText(TTesselLogEventType AEventType) noexcept;

// --- Sinks ------------------------------------------------------------------------------

// The base of the sinks. A sink belongs to one manager (AddLog), which calls it
// inside its critical section only; its properties may be read and set from
// any thread.
class TTesselAbstractLog : public TTesselObject {
  VELORA_CLASS(TTesselAbstractLog, TTesselObject)
public:
  // AnEntryLimit below 1 means no limit.
  TTesselAbstractLog(bool DoShowDebugInfo, std::int32_t AnEntryLimit);
  ~TTesselAbstractLog() override;

  bool Enabled() const noexcept { return FEnabled.load(std::memory_order_relaxed); }
  void SetEnabled(bool AValue) noexcept { FEnabled.store(AValue, std::memory_order_relaxed); }
  // The entries written; only grows.
  std::int32_t EntryCount() const noexcept { return FEntryCount.load(std::memory_order_relaxed); }
  std::int32_t EntryLimit() const noexcept { return FEntryLimit; }
  bool ShowDebugInfo() const noexcept { return FShowDebugInfo.load(std::memory_order_relaxed); }
  void SetShowDebugInfo(bool AValue) noexcept {
    FShowDebugInfo.store(AValue, std::memory_order_relaxed);
  }

  // Writes one entry. A sink reports its own output failures through its
  // manager and does not raise.
  virtual void AddEntry(TTesselLogEventType EventType, UStringView EventText, UStringView Namespace,
                        TDateTime TimeStamp, UStringView User) = 0;

  // Writes out what the sink holds back; nothing for unbuffered sinks. The
  // manager calls it when no entry came for about a second.
  virtual void FlushBuffer() {}
  // Whether the sink holds lines back that FlushBuffer would write.
  virtual bool HasPendingLines() const noexcept { return false; }

  // The manager the sink was added to (nullptr before).
  TTesselLogManager* Manager() const noexcept { return FManager; }

  // The line of the line sinks: "%s - [%s] [%s] [%s] %s" filled with the time
  // stamp as "dd.mm.yyyy hh:mm.ss" (seconds after a dot), the user, the
  // namespace, the event type text and the event text. A time stamp outside
  // the valid range is written with zero fields.
  static UString FormatLogLine(TTesselLogEventType EventType, UStringView EventText,
                               UStringView Namespace, TDateTime TimeStamp, UStringView User);
  // The text with CR and LF replaced by the visible marks U+240D and U+240A,
  // so no entry can start a line of its own.
  static UString MarkLineBreaks(UStringView AText);

  // The line after the last entry a limit allows.
  static constexpr UStringView LimitReachedLine = u"*** Log limit reached ***";

protected:
  // Enabled, below the limit, and no debug entry unless ShowDebugInfo.
  bool Accepts(TTesselLogEventType EventType) const noexcept;
  bool LimitReached() const noexcept;
  void CountEntry() noexcept { FEntryCount.fetch_add(1, std::memory_order_relaxed); }

  // The line sinks' AddLine: nothing when disabled or at the limit; else the
  // line (with its line breaks marked) goes to WriteLine, the entry is counted,
  // and the entry that reaches the limit is followed by LimitReachedLine.
  void AddLimitedLine(UStringView NewLine);
  virtual void WriteLine(UStringView /*ALine*/) {}

  // Passes an error to the manager's OnError. Before the sink has a manager
  // the first such error is kept and reported when the sink is added.
  void ReportError(std::exception_ptr AnError) noexcept;
  // The same for the exception in flight (inside a catch block).
  void ReportCurrentException() noexcept { ReportError(std::current_exception()); }

private:
  friend class TTesselLogManager;

  std::atomic<bool> FEnabled{true};
  std::atomic<std::int32_t> FEntryCount{0};
  std::int32_t FEntryLimit;
  std::atomic<bool> FShowDebugInfo;
  TTesselLogManager* FManager = nullptr;
  std::exception_ptr FPendingError;
};

// Debug output: the journal where the process runs under it, else standard
// error, one line per entry. Output failures are ignored (debug output has no
// result to report).
class TTesselDebuggerLog : public TTesselAbstractLog {
  VELORA_CLASS(TTesselDebuggerLog, TTesselAbstractLog)
public:
  TTesselDebuggerLog(bool DoShowDebugInfo, std::int32_t AnEntryLimit);

  void AddEntry(TTesselLogEventType EventType, UStringView EventText, UStringView Namespace,
                TDateTime TimeStamp, UStringView User) override;
  void AddLine(UStringView NewLine) { AddLimitedLine(NewLine); }

protected:
  // One line of debug output with the journal priority of the event type
  // (error, warning, debug for debug info, else info).
  virtual void DebugOutput(UStringView ALine, TTesselLogEventType AEventType);

private:
  void WriteLine(UStringView ALine) override;
  TTesselLogEventType FLineType = TTesselLogEventType::letInfo;
};

// The line and "\n" on standard output. A failed write (closed or broken
// output, full disk) is reported through OnError; a broken pipe does not
// raise SIGPIPE.
class TTesselConsoleLog : public TTesselAbstractLog {
  VELORA_CLASS(TTesselConsoleLog, TTesselAbstractLog)
public:
  TTesselConsoleLog(bool DoShowDebugInfo, std::int32_t AnEntryLimit);

  void AddEntry(TTesselLogEventType EventType, UStringView EventText, UStringView Namespace,
                TDateTime TimeStamp, UStringView User) override;
  void AddLine(UStringView NewLine) { AddLimitedLine(NewLine); }

private:
  void WriteLine(UStringView ALine) override;
  std::string FBytes;
};

// Lines collected in a buffer and written to the file, UTF-8 with CR LF, when
// the buffer holds BufferLimit lines (or MaxBufferBytes), after an error or
// warning entry, when no
// entry came for about a second (the manager's idle flush), and when the sink
// is freed.
//
// The file is GetTimeStampedFileName(AFileName) at the time of creation, opened
// (or created) for reading and writing, locked against other writers, and
// written at its end. When it cannot be opened the error is reported, the sink
// keeps its place without a file, and every later flush reports that the file
// is not open; its lines are lost. An empty file name gives a sink that writes
// nothing and reports that once.
class TTesselTextLog : public TTesselAbstractLog {
  VELORA_CLASS(TTesselTextLog, TTesselAbstractLog)
public:
  static constexpr std::int32_t DefaultBufferLimit = 1024;
  // Pending bytes that are written whatever the buffer limit, so a limit from
  // the configuration cannot make the buffer grow without bound.
  static constexpr std::size_t MaxBufferBytes = 1 << 20;

  TTesselTextLog(UStringView AFileName, std::int32_t ABufferLimit, bool DoShowDebugInfo,
                 std::int32_t AnEntryLimit);
  // Flushes what is left.
  ~TTesselTextLog() override;

  void AddEntry(TTesselLogEventType EventType, UStringView EventText, UStringView Namespace,
                TDateTime TimeStamp, UStringView User) override;
  void AddLine(UStringView NewLine) { AddLimitedLine(NewLine); }
  // Writes the pending lines in one write; a failure is reported. The buffer is
  // empty afterwards either way (lines that failed are lost).
  void FlushBuffer() override;
  bool HasPendingLines() const noexcept override { return FBufferCount > 0; }

  std::int32_t BufferLimit() const noexcept { return FBufferLimit; }
  // The name as given.
  const UString& FileName() const noexcept { return FFileName; }
  // The time-stamped name of the file written (empty without a file name).
  const UString& LogFileName() const noexcept { return FLogFileName; }

private:
  void WriteLine(UStringView ALine) override;

  std::string FBuffer; // pending lines, UTF-8, each with CR LF
  std::int32_t FBufferCount = 0;
  std::int32_t FBufferLimit;
  UString FFileName;
  UString FLogFileName;
  std::unique_ptr<TTesselFileStream> FFileStream;
};

// One CSV line per entry, written at once: the date "dd.mm.yyyy", the time
// "hh:mm:ss", the user, the namespace, the event type text and the event text,
// separated by ";", quoted by the CSV writer's rules and ended by CR LF; a new
// file starts with the UTF-8 byte-order mark. No limit line is written. The
// file is opened as the text sink's (same failure handling).
class TTesselCSVLog : public TTesselAbstractLog {
  VELORA_CLASS(TTesselCSVLog, TTesselAbstractLog)
public:
  TTesselCSVLog(UStringView AFileName, bool DoShowDebugInfo, std::int32_t AnEntryLimit);
  ~TTesselCSVLog() override;

  void AddEntry(TTesselLogEventType EventType, UStringView EventText, UStringView Namespace,
                TDateTime TimeStamp, UStringView User) override;

  const UString& FileName() const noexcept { return FFileName; }
  const UString& LogFileName() const noexcept { return FLogFileName; }

private:
  UString FFileName;
  UString FLogFileName;
  std::unique_ptr<TTesselFileStream> FFileStream;
  // The line is put together here, then written to the file in one write.
  std::unique_ptr<TMemoryStream> FLine;
};

// --- Manager ----------------------------------------------------------------------------

// Called when a sink fails: the sink and the exception. Runs on the logging
// thread inside the manager's critical section (or on the configuring thread
// for a file that cannot be opened); what it logs through the manager is
// dropped.
using TTesselLogManagerErrorEvent =
    std::function<void(TTesselAbstractLog& Sender, const Exception& E)>;

class TTesselLogManager {
public:
  // Quiet time after which buffered lines are written.
  static constexpr std::chrono::milliseconds IdleFlushDelay{1000};
  // Configuration files larger than this are refused.
  static constexpr std::int64_t MaxConfigFileSize = 1 << 20;

  TTesselLogManager();
  // Frees the sinks (the text sinks flush first).
  ~TTesselLogManager();
  TTesselLogManager(const TTesselLogManager&) = delete;
  TTesselLogManager& operator=(const TTesselLogManager&) = delete;

  // ConfigureFrom(ConfigFileName()).
  void SelfConfiguration();
  // Reads the log configuration as XML preferences (TesselPreferences.h; read
  // only, the file is never written or created) and adds, for each of the keys
  // "\Logs\DebuggerLog", "\Logs\ConsoleLog", "\Logs\TextLog" and "\Logs\CSVLog"
  // that exists, its sink, then every value under "\Namespaces" whose Boolean
  // reads true, in file order. Sinks and namespaces present stay. A missing
  // file configures nothing. A relative "FileName" is taken from the folder of
  // the configuration file. A configuration that cannot be read (not XML, a
  // value that is no number, larger than MaxConfigFileSize, a folder) is
  // reported on standard error (and the journal) and adds nothing; this never
  // raises.
  void ConfigureFrom(UStringView AConfigFileName);

  // Appends a sink; the manager owns it from now on. A sink that failed before
  // (its file did not open) reports that now. nullptr is ignored.
  void AddLog(std::unique_ptr<TTesselAbstractLog> ALog);
  // Removes and frees every sink. Called from OnError or a sink during an
  // entry, the sinks leave the list at once and are freed when the entry is done.
  void ClearLogs();
  // Appends a namespace to the enabled ones (duplicates are kept).
  void AddNamespace(UStringView ANamespace);
  void ClearNamespaces();

  // Whether an entry of the namespace would reach the sinks: there is a sink
  // and the namespace is enabled. Takes no lock.
  bool IsEnabled(UStringView ANamespace) const noexcept {
    const TNamespaceSnapshot* Snapshot = FPublished.load(std::memory_order_acquire);
    return Snapshot && (Snapshot->KeyMask & TNamespaceSnapshot::KeyBit(ANamespace)) != 0 &&
           Snapshot->Matches(ANamespace);
  }

  // Hands the entry to every sink in list order, when the namespace is
  // enabled. Never raises for a sink's failure (see OnError). An entry of a
  // namespace that is not enabled costs the check above and nothing more.
  void AddEntry(TTesselLogEventType EventType, UStringView EventText, UStringView Namespace,
                TDateTime TimeStamp, UStringView User) {
    if (IsEnabled(Namespace)) {
      Dispatch(EventType, EventText, Namespace, TimeStamp, User);
    }
  }
  // The same at the current local time (the installed clock).
  void AddEntry(TTesselLogEventType EventType, UStringView EventText, UStringView Namespace,
                UStringView User) {
    if (IsEnabled(Namespace)) {
      DispatchNow(EventType, EventText, Namespace, User);
    }
  }
  // The same with the account name the calling thread runs under (looked up
  // at the thread's first entry).
  void AddEntry(TTesselLogEventType EventType, UStringView EventText, UStringView Namespace) {
    if (IsEnabled(Namespace)) {
      DispatchAsCaller(EventType, EventText, Namespace);
    }
  }

  // The executable's full path, a dot and "log.config".
  static UString ConfigFileName();

  std::int32_t LogCount() const;
  std::int32_t NamespaceCount() const;
  // The sink at Index (an index outside the list raises); the pointer stays
  // valid until the sinks are cleared.
  TTesselAbstractLog* Logs(std::int32_t Index) const;
  UString Namespaces(std::int32_t Index) const;

  TTesselLogManagerErrorEvent OnError() const;
  void SetOnError(TTesselLogManagerErrorEvent AValue);

private:
  friend class TTesselAbstractLog;
  friend TTesselLogManager& LogManager();

  // The enabled namespaces, ASCII-lowered, as the lock-free check reads them.
  // KeyMask holds a bit for the length and folded last unit of each, which
  // turns most other namespaces away without comparing texts.
  struct TNamespaceSnapshot {
    std::uint64_t KeyMask = 0;
    std::vector<UString> Folded;

    static std::uint64_t KeyBit(UStringView ANamespace) noexcept {
      const std::size_t Last = ANamespace.empty() ? 0 : AsciiLower(ANamespace.back());
      return std::uint64_t{1} << ((ANamespace.size() * 7 + Last) & 63);
    }
    // CompareText equality: same length, and equal after folding A-Z. Enabled
    // namespaces share their beginnings, so the end tells them apart sooner.
    bool Matches(UStringView ANamespace) const noexcept {
      const std::size_t Length = ANamespace.size();
      for (const UString& Name : Folded) {
        if (Name.size() == Length) {
          const char16_t* P = Name.data() + Length;
          const char16_t* Q = ANamespace.data() + Length;
          while (P != Name.data() && P[-1] == AsciiLower(Q[-1])) {
            --P;
            --Q;
          }
          if (P == Name.data()) {
            return true;
          }
        }
      }
      return false;
    }
  };

  void Dispatch(TTesselLogEventType EventType, UStringView EventText, UStringView Namespace,
                TDateTime TimeStamp, UStringView User);
  void DispatchNow(TTesselLogEventType EventType, UStringView EventText, UStringView Namespace,
                   UStringView User);
  void DispatchAsCaller(TTesselLogEventType EventType, UStringView EventText,
                        UStringView Namespace);
  // Under the critical section: passes AnError to OnError with the sink.
  void ReportError(TTesselAbstractLog& ASender, std::exception_ptr AnError) noexcept;
  // Under the critical section: a new snapshot of the namespaces, and what the
  // check reads (nothing while there is no sink).
  void PublishNamespaces();
  void Publish();
  void FreeRetiredLogs();
  // Under the critical section, after an entry: starts the idle flush when a
  // sink holds lines back.
  void ArmIdleFlush();
  void IdleFlushLoop();
  void StopIdleFlush();
  // At the end of the program: frees the process-wide manager's sinks.
  static void ShutdownProcessWide() noexcept;

  mutable TTesselCriticalSection FCriticalSection;
  TTesselArrayList FLogList; // owns the sinks
  TStringList FNamespaceList;
  TTesselLogManagerErrorEvent FOnError;
  // Under the critical section: > 0 while sinks or OnError run, so nested
  // entries are dropped and cleared sinks are freed only afterwards.
  std::int32_t FCallDepth = 0;
  std::vector<std::unique_ptr<TTesselObject>> FRetiredLogs;

  // Every snapshot stays until the manager is freed, since a reader may still
  // hold it. FNamespaces is the newest (under the critical section), FPublished
  // what the check reads without the lock.
  std::vector<std::unique_ptr<const TNamespaceSnapshot>> FSnapshots;
  const TNamespaceSnapshot* FNamespaces = nullptr;
  std::atomic<const TNamespaceSnapshot*> FPublished{nullptr};

  // Idle flush. FLastEntry and FFlushArmed under the critical section; the rest
  // under FFlushLock (a leaf lock, never held while entering the section).
  std::chrono::steady_clock::time_point FLastEntry{};
  bool FFlushArmed = false;
  std::mutex FFlushLock;
  std::condition_variable FFlushWake;
  bool FFlushRequested = false;
  bool FFlushStop = false;
  std::thread FFlushThread;
};

// The process-wide manager, created on first use. At the end of the program
// its sinks are freed (the text sinks flush) and later entries vanish; the
// manager itself is never destroyed, so code that logs while the program ends
// stays safe.
TTesselLogManager& LogManager();

} // namespace velora
