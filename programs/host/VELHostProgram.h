// The program veloraServer around the service host: its command line, the
// signals that stop it, the pid file and the log sinks of a run.
//
//   veloraServer [--pid-file PATH] [--discovery-port PORT]
//
// runs the server in the foreground until SIGTERM or SIGINT: start, pid file
// (when asked for), READY=1, then at the signal STOPPING=1, the stop sequence
// and exit code 0. A refused start ends with exit code 1. The switches of the
// Windows service host ("INSTALL", "UNINSTALL", "SILENT"; bare or after "-" or
// "/", any letter case) are answered with what to do here instead, and exit
// code 2, as is a command line that cannot be read. "GUI" replaces the process
// by the status window (veloraServerWindow, beside this program, which keeps
// this program free of Qt); without a display, without that program or when a
// service manager started us it is answered like the others.
#pragma once

#include "foundation/TesselResources.h"
#include "programs/host/VELServiceHost.h"

#include <signal.h>

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace velora {

VELORA_RESOURCESTRING(SHostUsage,
                      u"Aufruf: veloraServer [--pid-file DATEI] [--discovery-port PORT]");
VELORA_RESOURCESTRING(SHostServiceSwitch,
                      u"Der Schalter \"%s\" richtet auf diesem System keinen Dienst ein. Der "
                      u"Server l\u00E4uft als systemd-Dienst \"veloraServer.service\":");
VELORA_RESOURCESTRING(SHostServiceInstall,
                      u"  einrichten: die Unit-Datei nach %s kopieren (nicht nach "
                      u"/etc/systemd/system, dort l\u00E4sst sie sich nicht deaktivieren), dann "
                      u"\"systemctl daemon-reload\" und \"systemctl enable --now veloraServer\"");
VELORA_RESOURCESTRING(SHostServiceUninstall,
                      u"  entfernen: \"systemctl disable --now veloraServer\", die Unit-Datei "
                      u"l\u00F6schen und \"systemctl daemon-reload\"");
VELORA_RESOURCESTRING(SHostServiceForeground,
                      u"  ohne systemd: veloraServer im Vordergrund starten (mit --pid-file "
                      u"f\u00FCr das Steuerprogramm)");
VELORA_RESOURCESTRING(SHostNoWindow,
                      u"Das Statusfenster (\"%s\") ist auf diesem System nicht verf\u00FCgbar; "
                      u"der Server l\u00E4uft im Vordergrund oder als systemd-Dienst.");
VELORA_RESOURCESTRING(SHostBadArgument, u"Unbekanntes oder unvollst\u00E4ndiges Argument \"%s\".");

enum class TVELHostCommand : std::uint8_t {
  hcRun,
  hcHelp,
  hcServiceSwitch, // INSTALL, UNINSTALL, SILENT
  hcWindow,        // GUI
  hcBadArguments,
};

struct TVELHostArguments {
  TVELHostCommand Command = TVELHostCommand::hcRun;
  std::string PidFile;
  std::uint16_t DiscoveryPort = VELDiscoveryPort;
  // The argument a switch or an error is about.
  std::string Argument;
};

// The program's arguments without the program's name.
TVELHostArguments ParseHostArguments(std::span<const std::string_view> AArguments);

// Exit codes.
inline constexpr int VELExitOk = 0;
inline constexpr int VELExitStartFailed = 1;
inline constexpr int VELExitUsage = 2;

// Where the build installs the unit "veloraServer.service": the folder of the
// system manager's units of installed software, below the installation prefix
// or the distribution's.
extern const char* const VELSystemdUnitFolder;

// For everything but hcRun: the text on AOut (help) or AErr, and the exit code.
int AnswerHostArguments(const TVELHostArguments& AArguments, std::ostream& AOut,
                        std::ostream& AErr);

// SIGTERM and SIGINT, blocked on the constructing thread (threads it starts
// later inherit that) and read through a signalfd, so no work happens in a
// signal handler. Make it before the first thread of the program starts.
class TVELStopSignals {
public:
  TVELStopSignals();
  // Closes the descriptor and restores the thread's former signal mask.
  ~TVELStopSignals();
  TVELStopSignals(const TVELStopSignals&) = delete;
  TVELStopSignals& operator=(const TVELStopSignals&) = delete;

  // The signal that arrived, or 0 when none came within ATimeout ms (-1: no limit).
  int Wait(int ATimeout = -1);
  // The signalfd, readable when a signal is pending (for an event loop).
  int Handle() const noexcept { return FHandle; }

private:
  int FHandle = -1;
  sigset_t FPreviousMask;
};

// Start, pid file, READY; waits for a stop signal; stop. The exit code; a
// refused start gives VELExitStartFailed (the host has logged why).
int RunServiceHost(TVELServiceHost& AHost, TVELStopSignals& ASignals, const std::string& APidFile);

// Without a log configuration beside the program: the journal under systemd,
// standard error elsewhere, with the server's namespaces enabled.
void ConfigureHostLogs();

// The status window's program, beside this one.
inline constexpr char VELServerWindowProgram[] = "veloraServerWindow";
// For "GUI": replaces the process by the status window's program (beside the
// running one) with the other arguments. Refused, with the answer of
// AnswerHostArguments, without a display, without that program or when the
// service manager started us.
int RunServerWindow(int argc, char** argv, const TVELHostArguments& AArguments);

// main().
int RunServerProgram(int argc, char** argv);

} // namespace velora
