/*
 * Gives out version data only for the running program's own file, and leaves AData untouched for
 * any other.
 */
#include "platform/VersionData.h"

#include "platform/HostInfo.h"

#include <sys/stat.h>

namespace velora::platform {

bool ReadFileVersionData(const std::string& AFileName, TVersionData& AData) {
  const std::string Own = ExecutablePath();
  struct stat File {};
  struct stat Program {};
  if (AFileName.empty() || Own.empty() || stat(AFileName.c_str(), &File) != 0 ||
      stat(Own.c_str(), &Program) != 0) {
    return false;
  }
  // Device and inode together identify a file, so a link matches too.
  if (File.st_dev != Program.st_dev || File.st_ino != Program.st_ino) {
    return false;
  }
  AData = ProgramVersionData();
  return true;
}

} // namespace velora::platform
