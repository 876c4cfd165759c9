// The pid file of a server that runs without systemd: what the control
// program's own service backend reads to find and signal the server.
//
// The file holds the process id and "\n". It appears whole or not at all (a
// temporary file beside it is written, flushed and renamed over the name),
// stays locked (flock, exclusive) for as long as the server runs, so a
// reader can tell a running server from a stale file, and is removed when the
// object goes. A file that another running process holds locked is refused;
// a stale one is replaced.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselResources.h"

#include <string>

namespace velora {

VELORA_RESOURCESTRING(SPidFileBusy, u"Die PID-Datei \"%s\" geh\u00F6rt einem laufenden Server.");
VELORA_RESOURCESTRING(SPidFileError, u"Die PID-Datei \"%s\" kann nicht geschrieben werden: %s");

VELORA_DECLARE_EXCEPTION(EVELPidFileError, ETesselException);

class TVELPidFile {
public:
  // Writes and locks the file (see the top); raises EVELPidFileError.
  explicit TVELPidFile(std::string AFileName);
  // Removes the file, then lets the lock go.
  ~TVELPidFile();
  TVELPidFile(const TVELPidFile&) = delete;
  TVELPidFile& operator=(const TVELPidFile&) = delete;

  const std::string& FileName() const noexcept { return FFileName; }

  // Whether a running process holds the file's lock (false for a missing file).
  static bool IsLocked(const std::string& AFileName);

private:
  std::string FFileName;
  int FHandle = -1;
};

} // namespace velora
