/*
 * Turns the command line into either an answer with an exit code or a foreground run of the
 * server. RunServerProgram parses first; help, service switches and errors are answered without
 * touching signals or logs, and the window switch may replace the process. For a run the order
 * matters: stop signals are blocked, then the log sinks are set up, then the host is built and
 * handed to RunServiceHost, which starts it, holds the pid file and waits on the signalfd. The
 * host is destroyed before the signal mask is restored.
 */
#include "programs/host/VELHostProgram.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselStrUtils.h"
#include "platform/HostInfo.h"
#include "programs/host/VELPidFile.h"

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

namespace velora {

// The build names the folder (VELORA_SYSTEMD_UNIT_DIR of CMake).
const char* const VELSystemdUnitFolder = VELORA_SYSTEMD_UNIT_DIR;

namespace {

// A-Z folded, as the Windows host compared its switches.
bool SameSwitch(std::string_view AText, std::string_view ASwitch) noexcept {
  // Only AText is folded, so ASwitch has to be given in capitals: "Gui" matches "GUI", but nothing
  // with a letter would match "gui".
  if (AText.size() != ASwitch.size()) {
    return false;
  }
  for (std::size_t I = 0; I < AText.size(); ++I) {
    char C = AText[I];
    if (C >= 'a' && C <= 'z') {
      C = static_cast<char>(C - 'a' + 'A');
    }
    if (C != ASwitch[I]) {
      return false;
    }
  }
  return true;
}

std::optional<std::uint16_t> ParsePort(std::string_view AText) {
  unsigned Value = 0;
  const auto [End, Error] = std::from_chars(AText.data(), AText.data() + AText.size(), Value);
  // The End test refuses trailing characters such as "80x", and the error code covers empty text
  // and numbers too large for unsigned. 65535 passes, 65536 does not; 0 is accepted.
  if (Error != std::errc() || End != AText.data() + AText.size() || Value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(Value);
}

void Line(std::ostream& AStream, const UString& AText) {
  AStream << ToUtf8(AText) << '\n';
}

void Log(TTesselLogEventType AType, UStringView AText) {
  LogManager().AddEntry(AType, AText, VELHostLogNamespace);
}

} // namespace

// Reads from left to right. Options add to Result and the loop goes on, whereas a switch or a bad
// argument returns at once, so what follows it is not examined. Without arguments the defaults
// stand, which means hcRun.
TVELHostArguments ParseHostArguments(std::span<const std::string_view> AArguments) {
  TVELHostArguments Result;
  // Overwrites a command set earlier, so "--help --nonsense" is reported as a bad argument and not
  // answered with help.
  auto Bad = [&Result](std::string_view AnArgument) {
    Result.Command = TVELHostCommand::hcBadArguments;
    Result.Argument = std::string(AnArgument);
    return Result;
  };
  for (std::size_t I = 0; I < AArguments.size(); ++I) {
    const std::string_view Argument = AArguments[I];
    if (Argument.starts_with("--")) {
      const std::size_t Equals = Argument.find('=');
      // Without "=", Equals is npos and substr takes the whole argument as the name.
      const std::string_view Name = Argument.substr(0, Equals);
      std::optional<std::string_view> Value;
      if (Equals != std::string_view::npos) {
        Value = Argument.substr(Equals + 1);
      }
      if (Name == "--help") {
        if (Value) {
          return Bad(Argument);
        }
        // No return here: the arguments after --help are still checked.
        Result.Command = TVELHostCommand::hcHelp;
        continue;
      }
      if (Name != "--pid-file" && Name != "--discovery-port") {
        return Bad(Argument);
      }
      if (!Value) {
        if (I + 1 >= AArguments.size()) {
          return Bad(Argument);
        }
        Value = AArguments[++I];
      }
      if (Name == "--pid-file") {
        if (Value->empty()) {
          return Bad(Argument);
        }
        Result.PidFile = std::string(*Value);
      } else {
        const std::optional<std::uint16_t> Port = ParsePort(*Value);
        if (!Port) {
          return Bad(Argument);
        }
        Result.DiscoveryPort = *Port;
      }
      continue;
    }
    std::string_view Switch = Argument;
    // At most one leading sign is removed: "/install" and "-install" match, while "--install" was
    // already refused above as an unknown option.
    if (!Switch.empty() && (Switch.front() == '-' || Switch.front() == '/')) {
      Switch.remove_prefix(1);
    }
    if (SameSwitch(Switch, "INSTALL") || SameSwitch(Switch, "UNINSTALL") ||
        SameSwitch(Switch, "SILENT")) {
      Result.Command = TVELHostCommand::hcServiceSwitch;
      Result.Argument = std::string(Argument);
      return Result;
    }
    if (SameSwitch(Switch, "GUI")) {
      // The remaining arguments stay unparsed; RunServerWindow passes them on from argv.
      Result.Command = TVELHostCommand::hcWindow;
      Result.Argument = std::string(Argument);
      return Result;
    }
    return Bad(Argument);
  }
  return Result;
}

// Requested help goes to AOut with exit code 0; refusals go to AErr with VELExitUsage, so a
// calling script can tell them apart.
int AnswerHostArguments(const TVELHostArguments& AArguments, std::ostream& AOut,
                        std::ostream& AErr) {
  const UString Argument = FromUtf8(AArguments.Argument);
  switch (AArguments.Command) {
  case TVELHostCommand::hcRun:
    return VELExitOk;
  case TVELHostCommand::hcHelp:
    Line(AOut, LoadResString(SHostUsage));
    return VELExitOk;
  case TVELHostCommand::hcServiceSwitch:
    Line(AErr, Format(LoadResString(SHostServiceSwitch), {Argument}));
    Line(AErr, Format(LoadResString(SHostServiceInstall), {FromUtf8(VELSystemdUnitFolder)}));
    Line(AErr, LoadResString(SHostServiceUninstall));
    Line(AErr, LoadResString(SHostServiceForeground));
    return VELExitUsage;
  case TVELHostCommand::hcWindow:
    Line(AErr, Format(LoadResString(SHostNoWindow), {Argument}));
    return VELExitUsage;
  case TVELHostCommand::hcBadArguments:
    Line(AErr, Format(LoadResString(SHostBadArgument), {Argument}));
    Line(AErr, LoadResString(SHostUsage));
    return VELExitUsage;
  }
  // Reached only by a value outside the enumeration.
  return VELExitUsage;
}

// --- Signals --------------------------------------------------------------------------------

TVELStopSignals::TVELStopSignals() {
  sigset_t Set;
  sigemptyset(&Set);
  sigaddset(&Set, SIGTERM);
  sigaddset(&Set, SIGINT);
  sigemptyset(&FPreviousMask);
  // The signals must be blocked before they are read through the descriptor: an unblocked SIGTERM
  // would still take its default action and end the process. The former mask is kept for the
  // destructor.
  pthread_sigmask(SIG_BLOCK, &Set, &FPreviousMask);
  FHandle = ::signalfd(-1, &Set, SFD_CLOEXEC);
  if (FHandle < 0) {
    const int Error = errno;
    // The destructor does not run when a constructor throws, so the mask is restored here; errno
    // was saved first.
    pthread_sigmask(SIG_SETMASK, &FPreviousMask, nullptr);
    throw ETesselException(FromUtf8(std::strerror(Error)));
  }
}

TVELStopSignals::~TVELStopSignals() {
  ::close(FHandle);
  pthread_sigmask(SIG_SETMASK, &FPreviousMask, nullptr);
}

int TVELStopSignals::Wait(int ATimeout) {
  for (;;) {
    // poll applies the timeout and read then takes one signal off the descriptor. The signal is
    // consumed, so the next Wait reports only a further one.
    pollfd Poll{FHandle, POLLIN, 0};
    const int Ready = ::poll(&Poll, 1, ATimeout);
    if (Ready < 0 && errno == EINTR) {
      continue;
    }
    if (Ready <= 0) {
      return 0;
    }
    signalfd_siginfo Info{};
    const ssize_t N = ::read(FHandle, &Info, sizeof Info);
    if (N == static_cast<ssize_t>(sizeof Info)) {
      return static_cast<int>(Info.ssi_signo);
    }
    if (N < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    return 0;
  }
}

// --- Running ----------------------------------------------------------------------------------

int RunServiceHost(TVELServiceHost& AHost, TVELStopSignals& ASignals, const std::string& APidFile) {
  // Each path after a successful Start calls Stop before returning, including the one where the
  // pid file is refused.
  try {
    AHost.Start();
  } catch (const EVELServiceHostError&) {
    return VELExitStartFailed; // logged and reported by the host
  }
  // Declared outside the try block so that it lives until the function returns: the pid file is
  // removed only after AHost.Stop() has finished.
  std::optional<TVELPidFile> PidFile;
  if (!APidFile.empty()) {
    try {
      PidFile.emplace(APidFile);
    } catch (const EVELPidFileError& E) {
      Log(TTesselLogEventType::letError, E.Message());
      AHost.Stop();
      return VELExitStartFailed;
    }
  }
  while (ASignals.Wait() == 0) {
  }
  AHost.Stop();
  return VELExitOk;
}

void ConfigureHostLogs() {
  TTesselLogManager& Manager = LogManager();
  // The log configuration comes first. If it yields at least one log, neither a default sink nor
  // the namespaces below are added.
  Manager.SelfConfiguration();
  if (Manager.LogCount() > 0) {
    return;
  }
  if (RunsUnderServiceManager()) {
    Manager.AddLog(std::make_unique<TVELJournalLog>(true, 0));
  } else {
    Manager.AddLog(std::make_unique<TVELStdErrLog>(true, 0));
  }
  for (const UStringView Namespace :
       {UStringView(VELHostLogNamespace), UStringView(RemoteLogNamespace),
        UStringView(VELConfigurationLogNamespace), UStringView(VELPathsLogNamespace),
        UStringView(ServerInfoLogNamespace), UStringView(TCPServerLogNamespace),
        UStringView(BackupCollectorLogNamespace), UStringView(u"Tessel.DataObjects.Storage"),
        UStringView(u"Tessel.System.Timer")}) {
    Manager.AddNamespace(Namespace);
  }
}

int RunServerWindow(int argc, char** argv, const TVELHostArguments& AArguments) {
  const auto Set = [](const char* AName) {
    const char* Value = std::getenv(AName);
    return Value != nullptr && *Value != '\0';
  };
  const bool Display = Set("DISPLAY") || Set("WAYLAND_DISPLAY");
  // Under a service manager the window is refused even with a display set.
  if (Display && !RunsUnderServiceManager()) {
    const std::filesystem::path Program =
        std::filesystem::path(platform::ExecutablePath()).parent_path() / VELServerWindowProgram;
    if (::access(Program.c_str(), X_OK) == 0) {
      std::vector<std::string> Kept{Program.string()};
      for (int I = 1; I < argc; ++I) {
        // Drops the window switch, compared exactly as it was typed, and keeps the rest in order:
        // "GUI --pid-file x" passes on "--pid-file x".
        if (AArguments.Argument != argv[I]) {
          Kept.emplace_back(argv[I]);
        }
      }
      // execv wants writable char pointers ending in a null pointer. They point into the strings
      // of Kept, which must not change from here on.
      std::vector<char*> Vector;
      for (std::string& Argument : Kept) {
        Vector.push_back(Argument.data());
      }
      Vector.push_back(nullptr);
      // A successful execv discards this process's stream buffers, so pending output is written
      // first.
      std::cout.flush();
      std::cerr.flush();
      ::execv(Program.c_str(), Vector.data());
      // Not replaced: refused like a missing program.
    }
  }
  return AnswerHostArguments(AArguments, std::cout, std::cerr);
}

int RunServerProgram(int argc, char** argv) {
  // An argc of 0 has no program name to skip.
  std::vector<std::string_view> Arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const TVELHostArguments Parsed = ParseHostArguments(Arguments);
  if (Parsed.Command == TVELHostCommand::hcWindow) {
    return RunServerWindow(argc, argv, Parsed);
  }
  if (Parsed.Command != TVELHostCommand::hcRun) {
    return AnswerHostArguments(Parsed, std::cout, std::cerr);
  }
  try {
    // Before any thread: they all inherit the blocked signals.
    TVELStopSignals Signals;
    ConfigureHostLogs();
    // Declared before the host, which receives its address, and so destroyed after it.
    TVELSystemdNotifier Notifier;
    TVELServiceHostOptions Options;
    Options.Paths = InstallationPaths();
    Options.ProgramPath = FromUtf8(platform::ExecutablePath());
    Options.DiscoveryPort = Parsed.DiscoveryPort;
    Options.Notifier = &Notifier;
    int Result;
    {
      TVELServiceHost Host(std::move(Options));
      Result = RunServiceHost(Host, Signals, Parsed.PidFile);
    }
    return Result;
  } catch (const std::exception& E) {
    // Set-up failed before the host could start (paths, registrations).
    const UString Message = dynamic_cast<const Exception*>(&E)
                                ? dynamic_cast<const Exception&>(E).Message()
                                : FromUtf8(E.what());
    // The message goes three ways: to the log, to standard error and to the service manager's
    // status line. A temporary notifier is used because the one in the try block is already gone.
    Log(TTesselLogEventType::letError, Message);
    std::cerr << ToUtf8(Message) << '\n';
    TVELSystemdNotifier().Status(Message);
    return VELExitStartFailed;
  }
}

} // namespace velora
