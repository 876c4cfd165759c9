// What the server program tells the service manager, and where its log
// entries go when no log configuration names sinks.
//
// Under systemd (the unit's Type=notify gives NOTIFY_SOCKET, its output
// JOURNAL_STREAM) the program reports READY=1 once it serves, STATUS= lines
// along the way and STOPPING=1 when it begins to stop, and writes its log
// entries to the journal with the namespace and the event type as fields of
// their own (VELORA_NAMESPACE, VELORA_EVENT_TYPE). Elsewhere notifications go
// nowhere and entries go to standard error, one line each.
#pragma once

#include "foundation/TesselLogs.h"
#include "foundation/TesselText.h"

#include <string>

namespace velora {

// Whether the process was started by systemd as a service: JOURNAL_STREAM or
// NOTIFY_SOCKET is set.
bool RunsUnderServiceManager() noexcept;

// The service manager's side of the start and stop sequences.
class TVELServiceNotifier {
public:
  virtual ~TVELServiceNotifier() = default;
  // "READY=1" with the status line.
  virtual void Ready(UStringView AStatus) = 0;
  virtual void Status(UStringView AStatus) = 0;
  // "STOPPING=1" with the status line.
  virtual void Stopping(UStringView AStatus) = 0;
};

// Through sd_notify: nothing happens where NOTIFY_SOCKET is not set.
class TVELSystemdNotifier final : public TVELServiceNotifier {
public:
  void Ready(UStringView AStatus) override;
  void Status(UStringView AStatus) override;
  void Stopping(UStringView AStatus) override;
};

// One journal entry per log entry: MESSAGE (line breaks kept), PRIORITY by the
// event type, VELORA_NAMESPACE, VELORA_EVENT_TYPE (LogEventTypeText),
// VELORA_USER, SYSLOG_IDENTIFIER "veloraServer". An entry the journal refuses
// goes to standard error as a log line instead.
class TVELJournalLog : public TTesselAbstractLog {
  VELORA_CLASS(TVELJournalLog, TTesselAbstractLog)
public:
  TVELJournalLog(bool DoShowDebugInfo, std::int32_t AnEntryLimit);

  void AddEntry(TTesselLogEventType EventType, UStringView EventText, UStringView Namespace,
                TDateTime TimeStamp, UStringView User) override;

  // The journal's priority (syslog level) of an event type.
  static int Priority(TTesselLogEventType AEventType) noexcept;
};

// The log line (FormatLogLine, line breaks marked) and "\n" on standard error.
class TVELStdErrLog : public TTesselAbstractLog {
  VELORA_CLASS(TVELStdErrLog, TTesselAbstractLog)
public:
  TVELStdErrLog(bool DoShowDebugInfo, std::int32_t AnEntryLimit);

  void AddEntry(TTesselLogEventType EventType, UStringView EventText, UStringView Namespace,
                TDateTime TimeStamp, UStringView User) override;

private:
  void WriteLine(UStringView ALine) override;
};

} // namespace velora
