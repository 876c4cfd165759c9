// The client login data "velora.cfg" as the start-up loads it (LoadLoginData).
//
// Promises: loading never raises; what was loaded saves to a form that loads
// to the same values and saves to the same bytes.
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"
#include "server/VELLoginData.h"

#include <fstream>
#include <iterator>
#include <string>

namespace velora::fuzz {
namespace {

// Sets the login data file and nothing else, so the input and the saved copy differ only by name
// within the scratch folder.
TVELInstallationPaths PathsFor(const std::string& AFileName) {
  TVELInstallationPaths Paths;
  Paths.LoginDataFile = FromUtf8((ScratchFolder() / AFileName).string());
  return Paths;
}

// Binary mode keeps the comparison byte for byte. A file that cannot be opened gives an empty
// string, not an exception.
std::string FileBytes(const UString& AFileName) {
  std::ifstream In(ToUtf8(AFileName), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velora::fuzz::InstallFixedClock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const TVELInstallationPaths Paths = PathsFor("velora.cfg");
  WriteScratchFile("velora.cfg", TBytes(AData, ASize));
  // Called outside Guarded, so an exception leaves the function and the fuzzer stops on it: this
  // is how "never raises" is tested.
  const auto LoginData = LoadLoginData(Paths);
  Check(LoginData->FileName() == Paths.LoginDataFile, "the file name changed");
  Check(!LoginData->Modified(), "loaded login data are modified");
  const TVELInstallationPaths SavedPaths = PathsFor("saved.cfg");
  LoginData->SaveToFile(SavedPaths.LoginDataFile);
  const std::string First = FileBytes(SavedPaths.LoginDataFile);
  const auto Reloaded = LoadLoginData(SavedPaths);
  // Checked on the reloaded object, so the range holds for what the saved form carries, from 0 to
  // 65535.
  Check(Reloaded->AutoSicherungIntervall() >= 0 && Reloaded->AutoSicherungIntervall() <= 0xFFFF,
        "the interval is more than 16 bits");
  Check(Reloaded->PlanFileID() == LoginData->PlanFileID() &&
            Reloaded->ServerPort() == LoginData->ServerPort() &&
            Reloaded->AutoStart() == LoginData->AutoStart(),
        "saved login data read back otherwise");
  // Saving without a name must write to saved.cfg again, the file it was loaded from. That
  // overwrites the first result, which is why First was read beforehand.
  Reloaded->SaveToFile();
  Check(FileBytes(SavedPaths.LoginDataFile) == First, "saved login data save otherwise");
  return 0;
}
