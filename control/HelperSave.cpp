#include "control/HelperSave.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselStreams.h"
#include "gui/TesselQtText.h"
#include "platform/HostInfo.h"
#include "server/VELServerConfiguration.h"

#include <QProcess>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#ifndef VELORA_CONTROL_HELPER_PROGRAM
#define VELORA_CONTROL_HELPER_PROGRAM ""
#endif

namespace velora {

namespace {

bool IsDenied(int AnError) {
  return AnError == EACCES || AnError == EPERM;
}

// pkexec's own failures: the user did not authorise (126) or the
// authorisation or the start of the program failed (127).
constexpr int ElevationRefused = 126;
constexpr int ElevationFailed = 127;

} // namespace

bool MayWriteFile(const std::string& AFileName) {
  // The save writes a new file beside the old one and renames it, creating
  // missing folders first: what counts is the nearest folder that exists.
  std::filesystem::path Folder = std::filesystem::path(AFileName).parent_path();
  if (Folder.empty()) {
    Folder = ".";
  }
  while (true) {
    struct stat Status {};
    if (::stat(Folder.c_str(), &Status) == 0) {
      // Not a folder: the ordinary save reports it.
      return !S_ISDIR(Status.st_mode) || ::access(Folder.c_str(), W_OK | X_OK) == 0 ||
             !IsDenied(errno);
    }
    const int Error = errno;
    if (Error != ENOENT || !Folder.has_relative_path()) {
      return !IsDenied(Error);
    }
    Folder = Folder.parent_path();
  }
}

UString DefaultHelperProgram() {
  const UString Built = FromUtf8(VELORA_CONTROL_HELPER_PROGRAM);
  if (!Built.empty()) {
    return Built;
  }
  const std::filesystem::path Program(platform::ExecutablePath());
  return FromUtf8((Program.parent_path() / ToUtf8(VELHelperProgramName)).string());
}

void SaveThroughHelper(const TVELServerConfiguration& AConfiguration, const UString& AHelper,
                       const UString& AnElevation) {
  const UString& FileName = AConfiguration.FileName();
  if (::access(ToUtf8(AHelper).c_str(), X_OK) != 0) {
    throw ETesselException(Format(LoadResString(SHelperMissing), {FileName, AHelper}));
  }
  TMemoryStream Stream;
  AConfiguration.SaveToXMLStream(Stream);

  QProcess Process;
  Process.setProgram(ToQString(AnElevation));
  Process.setArguments(QStringList{ToQString(AHelper)});
  // pkexec's refusals and the helper's reasons both come as text.
  Process.setProcessChannelMode(QProcess::MergedChannels);
  Process.start(QIODevice::ReadWrite);
  if (!Process.waitForStarted(-1)) {
    throw ETesselException(Format(LoadResString(SHelperNotStarted),
                                  {AnElevation, FromQString(Process.errorString())}));
  }
  Process.write(reinterpret_cast<const char*>(Stream.Memory()), Stream.Size());
  Process.closeWriteChannel();
  // No time limit: pkexec waits for the administrator's password.
  Process.waitForFinished(-1);
  const UString Output = FromUtf8(Process.readAll().trimmed().toStdString());
  if (Process.exitStatus() != QProcess::NormalExit) {
    throw ETesselException(
        Format(LoadResString(SHelperFailed),
               {FileName, static_cast<std::int32_t>(-1), FromQString(Process.errorString())}));
  }
  const int ExitCode = Process.exitCode();
  if (ExitCode == ElevationRefused || ExitCode == ElevationFailed) {
    throw ETesselException(Format(LoadResString(SHelperRefused), {FileName, Output}));
  }
  if (ExitCode != 0) {
    throw ETesselException(Format(LoadResString(SHelperFailed),
                                  {FileName, static_cast<std::int32_t>(ExitCode), Output}));
  }
}

} // namespace velora
