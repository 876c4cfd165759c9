// The server configuration file as the start-up loads it
// (LoadServerConfiguration).
//
// Promises: loading never raises; a file that fails gives exactly the initial
// values and keeps the failure; a file that loads saves to a form that loads
// again and saves to the same bytes.
#include "foundation/TesselFilePath.h"
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"
#include "server/VELServerConfiguration.h"

#include <fstream>
#include <iterator>
#include <string>

namespace velora::fuzz {
namespace {

// Only the configuration file's path depends on AFileName. The other three paths are fixed, so
// configurations made for different files start from equal paths.
TVELInstallationPaths PathsFor(const std::string& AFileName) {
  TVELInstallationPaths Paths;
  Paths.ServerConfigurationFile = FromUtf8((ScratchFolder() / AFileName).string());
  Paths.ServerWorkspaceFolder = u"/srv/velora/data";
  Paths.HTMLFormatsFile = u"/var/lib/velora/velora.hfm";
  Paths.HTMLFolder = u"/var/lib/velora/HTML";
  return Paths;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string FileBytes(const UString& AFileName) {
  std::ifstream In(ToUtf8(AFileName), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Compares setting by setting through the getters, so a setting added to the configuration is
// compared only once it is added here too.
bool SameValues(const TVELServerConfiguration& A, const TVELServerConfiguration& B) {
  return A.DataFolder() == B.DataFolder() && A.HTMLFormatsFile() == B.HTMLFormatsFile() &&
         A.HTMLFolder() == B.HTMLFolder() && A.LocalHost() == B.LocalHost() &&
         A.LocalPort() == B.LocalPort() && A.MessageCSSFile() == B.MessageCSSFile() &&
         A.RemoveBackupAfter() == B.RemoveBackupAfter() && A.SaveBackup() == B.SaveBackup() &&
         A.SendHTML() == B.SendHTML() && A.SendReminder() == B.SendReminder() &&
         A.SendReminderAtStartOfDay() == B.SendReminderAtStartOfDay() &&
         A.SensitiveForFileChanges() == B.SensitiveForFileChanges();
}

} // namespace
} // namespace velora::fuzz

// libFuzzer calls this once, before the first input, so the clock is already fixed when a
// configuration is first made.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velora::fuzz::InstallFixedClock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const TVELInstallationPaths Paths = PathsFor("veloraServer.cfg");
  // The loader takes its input from a path, so the bytes go through a scratch file.
  WriteScratchFile("veloraServer.cfg", TBytes(AData, ASize));
  const auto Configuration = LoadServerConfiguration(Paths);
  Check(Configuration->FileName() == Paths.ServerConfigurationFile, "the file name changed");
  Check(!Configuration->Modified(), "a loaded configuration is modified");
  // A refused input is a valid outcome. Fresh is made from the same Paths but loads nothing, so it
  // holds the initial values to compare with.
  if (Configuration->LoadFailure().Failed) {
    const auto Fresh = TVELServerConfiguration::Create(Paths);
    Check(SameValues(*Configuration, *Fresh), "a failed load leaves other than the initial values");
    Check(Configuration->LoadFailure().FileName == Paths.ServerConfigurationFile,
          "the failure names another file");
    return 0;
  }
  // The save goes to a second file, so the reload reads what the writer made and not the input.
  const TVELInstallationPaths SavedPaths = PathsFor("saved.cfg");
  Configuration->SaveToFile(SavedPaths.ServerConfigurationFile);
  // Read before Reloaded saves, because the last check reads the same path again.
  const std::string First = FileBytes(SavedPaths.ServerConfigurationFile);
  const auto Reloaded = LoadServerConfiguration(SavedPaths);
  if (Reloaded->LoadFailure().Failed) {
    std::fprintf(stderr, "%s\n", ToUtf8(Reloaded->LoadFailure().Message).c_str());
    Fail("a saved configuration does not load");
  }
  Reloaded->SaveToFile();
  // Compares the first save with the second, not with the input, which may lay out the same values
  // in another way.
  Check(FileBytes(SavedPaths.ServerConfigurationFile) == First,
        "a saved configuration saves otherwise");
  return 0;
}
