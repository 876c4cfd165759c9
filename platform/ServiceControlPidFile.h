// The service control manager where no systemd runs: the server's pid file.
//
// The server runs while its pid file is locked (the server holds the lock for
// its whole run and writes its process id into the file). A start spawns the
// server program with that pid file, detached in a session of its own, its
// output appended to a log beside the pid file, and waits until the file is
// locked or the program has ended; a stop sends SIGTERM to the process the
// file names and waits until it has ended. Both waits are bounded. A file that
// is not locked, or does not hold a process id greater than 1 (of the process
// that holds the lock, where the system tells), is never signalled. The start
// type is always manual; creating and deleting a service do not exist here.
#pragma once

#include "platform/ServiceControl.h"

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

namespace velora::platform {

struct TPidFileServiceOptions {
  std::string PidFile;
  std::string ServerProgram;
  // The Windows name of the server's service, and its unit's name, which
  // names it too; every other name is a service that does not exist.
  std::string ServiceName = "veloraServerService";
  std::string Unit = "veloraServer.service";
  std::string DisplayName = "Velora Server Service";
  std::chrono::milliseconds StartBound{30000};
  std::chrono::milliseconds StopBound{120000};
};

std::unique_ptr<TServiceControl> CreatePidFileServiceControl(TPidFileServiceOptions AnOptions);

// The log beside a pid file: "x.pid" gives "x.log", any other name gets ".log".
std::string PidFileLogName(const std::string& APidFile);

enum class TPidFileState : std::uint8_t {
  pfsStopped, // missing, or no process holds its lock
  pfsRunning, // locked, naming the process that holds it
  pfsForeign, // locked, but without a process id that can be trusted
};

struct TPidFileProbe {
  TPidFileState State = TPidFileState::pfsStopped;
  pid_t Pid = 0;
};

TPidFileProbe ProbePidFile(const std::string& APidFile);

} // namespace velora::platform
