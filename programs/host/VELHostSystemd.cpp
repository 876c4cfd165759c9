/*
 * Connects the server to systemd: state notifications through sd_notify, and two log sinks, one
 * for the journal and one for standard error. The notifier's methods build newline-separated
 * fields and send them through Notify, which ignores the result. Both sinks filter entries by type
 * first; the journal sink sends structured fields and falls back to a formatted line through
 * WriteToStdErr, which the other sink uses for its lines as well.
 */
#include "programs/host/VELHostSystemd.h"

#include <sys/uio.h>
#include <syslog.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velora {

VELORA_IMPLEMENT_CLASS(TVELJournalLog, TTesselAbstractLog)
VELORA_IMPLEMENT_CLASS(TVELStdErrLog, TTesselAbstractLog)

namespace {

void Notify(const std::string& AState) noexcept {
  // Refusals and a missing socket are the service manager's affair: the
  // server goes on either way.
  (void)sd_notify(0, AState.c_str());
}

// The status line as one line: a notification is a newline-separated list.
std::string StatusField(UStringView AStatus) {
  // A raw line break in the text would end the STATUS field and start what reads as another
  // assignment.
  return "STATUS=" + ToUtf8(TTesselAbstractLog::MarkLineBreaks(AStatus));
}

// The line feed is appended before writing, so text and line end normally leave in one write. A
// short write continues with the rest: after 10 of 25 bytes, P moves on by 10 and Left is 15.
void WriteToStdErr(std::string ABytes) noexcept {
  ABytes.push_back('\n');
  const char* P = ABytes.data();
  std::size_t Left = ABytes.size();
  while (Left > 0) {
    const ssize_t N = ::write(STDERR_FILENO, P, Left);
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N <= 0) {
      return; // nowhere left to tell
    }
    P += N;
    Left -= static_cast<std::size_t>(N);
  }
}

} // namespace

// Presence alone counts; an empty value is also taken as set. Both the choice of log sink and the
// refusal of the status window depend on it.
bool RunsUnderServiceManager() noexcept {
  return std::getenv("JOURNAL_STREAM") != nullptr || std::getenv("NOTIFY_SOCKET") != nullptr;
}

// --- Notifier -------------------------------------------------------------------------------

void TVELSystemdNotifier::Ready(UStringView AStatus) {
  Notify("READY=1\n" + StatusField(AStatus));
}

void TVELSystemdNotifier::Status(UStringView AStatus) {
  Notify(StatusField(AStatus));
}

void TVELSystemdNotifier::Stopping(UStringView AStatus) {
  Notify("STOPPING=1\n" + StatusField(AStatus));
}

// --- Journal ---------------------------------------------------------------------------------

TVELJournalLog::TVELJournalLog(bool DoShowDebugInfo, std::int32_t AnEntryLimit)
    : TTesselAbstractLog(DoShowDebugInfo, AnEntryLimit) {}

int TVELJournalLog::Priority(TTesselLogEventType AEventType) noexcept {
  switch (AEventType) {
  case TTesselLogEventType::letError:
  case TTesselLogEventType::letAuditFailure:
    return LOG_ERR;
  case TTesselLogEventType::letWarning:
    return LOG_WARNING;
  case TTesselLogEventType::letDebugInfo:
    return LOG_DEBUG;
  // Event types not named above are logged as information.
  default:
    return LOG_INFO;
  }
}

void TVELJournalLog::AddEntry(TTesselLogEventType EventType, UStringView EventText,
                              UStringView Namespace, TDateTime TimeStamp, UStringView User) {
  // Rejected entries return before CountEntry, so they do not use up the limit.
  if (!Accepts(EventType) || LimitReached()) {
    return;
  }
  CountEntry();
  try {
    // Each string is one complete NAME=value field. The array must outlive the send call, because
    // the vector below only points into it.
    std::string Fields[] = {
        "MESSAGE=" + ToUtf8(EventText),
        "PRIORITY=" + std::to_string(Priority(EventType)),
        "VELORA_NAMESPACE=" + ToUtf8(Namespace),
        "VELORA_EVENT_TYPE=" + ToUtf8(LogEventTypeText(EventType)),
        "VELORA_USER=" + ToUtf8(User),
        std::string("SYSLOG_IDENTIFIER=veloraServer"),
    };
    iovec Vector[std::size(Fields)];
    for (std::size_t I = 0; I < std::size(Fields); ++I) {
      Vector[I].iov_base = Fields[I].data();
      // The length is passed explicitly, so line breaks inside MESSAGE do not split the field.
      Vector[I].iov_len = Fields[I].size();
    }
    if (sd_journal_sendv(Vector, static_cast<int>(std::size(Fields))) >= 0) {
      return;
    }
    // A negative result means the journal did not take the entry. On standard error one entry must
    // stay one line, so breaks are marked here, unlike in MESSAGE. The time stamp is passed only
    // on this path.
    WriteToStdErr(
        ToUtf8(MarkLineBreaks(FormatLogLine(EventType, EventText, Namespace, TimeStamp, User))));
  } catch (...) {
    // An exception while building or sending the entry stops here and does not reach the code that
    // was logging.
    ReportCurrentException();
  }
}

// --- Standard error --------------------------------------------------------------------------

TVELStdErrLog::TVELStdErrLog(bool DoShowDebugInfo, std::int32_t AnEntryLimit)
    : TTesselAbstractLog(DoShowDebugInfo, AnEntryLimit) {}

void TVELStdErrLog::AddEntry(TTesselLogEventType EventType, UStringView EventText,
                             UStringView Namespace, TDateTime TimeStamp, UStringView User) {
  // Only the type is tested here, not the limit; the formatted line goes to the base class's
  // AddLimitedLine.
  if (!Accepts(EventType)) {
    return;
  }
  AddLimitedLine(FormatLogLine(EventType, EventText, Namespace, TimeStamp, User));
}

void TVELStdErrLog::WriteLine(UStringView ALine) {
  WriteToStdErr(ToUtf8(ALine));
}

} // namespace velora
