#include "programs/host/VELPidFile.h"

#include "foundation/TesselText.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velora {

namespace {

[[noreturn]] void Fail(const std::string& AFileName, int AnError) {
  throw EVELPidFileError(SPidFileError, {FromUtf8(AFileName), FromUtf8(std::strerror(AnError))});
}

std::string FolderOf(const std::string& AFileName) {
  const std::size_t Slash = AFileName.rfind('/');
  if (Slash == std::string::npos) {
    return ".";
  }
  return Slash == 0 ? std::string("/") : AFileName.substr(0, Slash);
}

} // namespace

bool TVELPidFile::IsLocked(const std::string& AFileName) {
  const int Handle = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) {
    return false;
  }
  const bool Locked = ::flock(Handle, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(Handle);
  return Locked;
}

TVELPidFile::TVELPidFile(std::string AFileName) : FFileName(std::move(AFileName)) {
  if (IsLocked(FFileName)) {
    throw EVELPidFileError(SPidFileBusy, {FromUtf8(FFileName)});
  }
  std::string Temporary = FFileName + ".XXXXXX";
  const int Handle = ::mkostemp(Temporary.data(), O_CLOEXEC);
  if (Handle < 0) {
    Fail(FFileName, errno);
  }
  // The lock is the open file description's: it stays with the file through
  // the rename and goes when the handle is closed, or the process ends.
  const std::string Text = std::to_string(::getpid()) + "\n";
  int Error = 0;
  if (::flock(Handle, LOCK_EX | LOCK_NB) != 0 || ::fchmod(Handle, 0644) != 0 ||
      ::write(Handle, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()) ||
      ::fsync(Handle) != 0 || ::rename(Temporary.c_str(), FFileName.c_str()) != 0) {
    Error = errno != 0 ? errno : EIO;
    ::unlink(Temporary.c_str());
    ::close(Handle);
    Fail(FFileName, Error);
  }
  FHandle = Handle;
  const int Folder = ::open(FolderOf(FFileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Folder >= 0) {
    (void)::fsync(Folder); // the name survives a crash; the server runs without it too
    ::close(Folder);
  }
}

TVELPidFile::~TVELPidFile() {
  ::unlink(FFileName.c_str());
  ::close(FHandle);
}

} // namespace velora
