// The paths files ("velora.paths", "veloraOvrin.paths") as the installation-
// path set-up reads them.
//
// Option byte: bits 0-1 the folder the file lies in (0 and 3 the per-account
// product folder, 1 the common one, 2 the program's folder), bit 2 the
// viewer's file instead of the main one. The special folders point into the
// scratch folder; there is no registry store.
//
// Promises: a file that loads redirects only the variables of its keys, each
// to exactly the text the preferences read for it; every other variable is
// what it is without a paths file.
#include "foundation/TesselFilePath.h"
#include "foundation/TesselPreferences.h"
#include "fuzz/FuzzSupport.h"
#include "server/VELPaths.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velora::fuzz {
namespace {

using TField = UString TVELInstallationPaths::*;
using P = TVELInstallationPaths;

struct TSetup {
  std::string ProgramFolder;
  std::string Folders[3]; // per-account, common, program
  TVELInstallationPaths Baseline;
};

const TSetup& Setup() {
  static const TSetup Value = [] {
    TSetup S;
    const std::filesystem::path Root = ScratchFolder();
    setenv("VELORA_APPDATA_DIR", (Root / "appdata").c_str(), 1);
    setenv("VELORA_COMMON_APPDATA_DIR", (Root / "common").c_str(), 1);
    setenv("VELORA_COMMON_DOCUMENTS_DIR", (Root / "documents").c_str(), 1);
    S.ProgramFolder = (Root / "opt" / "velora-6.0" / "bin").string();
    S.Folders[0] = (Root / "appdata" / "Halden Systems" / "velora 6").string();
    S.Folders[1] = (Root / "common" / "Halden Systems" / "velora 6").string();
    S.Folders[2] = S.ProgramFolder;
    for (const std::string& Folder : S.Folders) {
      std::filesystem::create_directories(Folder);
    }
    S.Baseline = ComputeInstallationPaths(FromUtf8(S.ProgramFolder));
    return S;
  }();
  return Value;
}

const std::vector<std::pair<UString, TField>> MainKeys = {
    {u"veloraOptionFile", &P::OptionsFile},
    {u"veloraColorsFile", &P::ColorsFile},
    {u"veloraHTMLFormatFile", &P::HTMLFormatsFile},
    {u"veloraPrintFormatFile", &P::PrintFormatsFile},
    {u"veloraConfigurationFile", &P::LoginDataFile},
    {u"veloraSiteFile", &P::SiteFile},
    {u"veloraServerListFile", &P::ServerListFile},
};
const std::vector<std::pair<UString, TField>> OvrinKeys = {
    {u"veloraOptionFile", &P::OvrinOptionsFile},
    {u"veloraPrintFormatFile", &P::OvrinPrintFormatsFile},
    {u"veloraConfigurationFile", &P::LoginDataFile},
    {u"veloraServerListFile", &P::ServerListFile},
};

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const TSetup& S = Setup();
  const TInput Input = SplitOptions(AData, ASize);
  const bool Viewer = (Input.Options & 4) != 0;
  const std::size_t FolderIndex = (Input.Options & 3) == 3 ? 0 : (Input.Options & 3);
  const char* Name = Viewer ? "veloraOvrin.paths" : "velora.paths";
  const std::string FileName = S.Folders[FolderIndex] + "/" + Name;
  {
    std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Input.Data.data()),
              static_cast<std::streamsize>(Input.Data.size()));
  }
  TVELInstallationPaths Paths;
  const bool Loaded = Guarded([&] { Paths = ComputeInstallationPaths(FromUtf8(S.ProgramFolder)); });
  std::error_code Error;
  std::filesystem::remove(FileName, Error);
  if (!Loaded) {
    return 0;
  }
  const auto& Keys = Viewer ? OvrinKeys : MainKeys;
  // What the preferences read for the keys; the file is written once more
  // for that, as the set-up found it.
  std::vector<std::pair<TField, UString>> Redirected;
  {
    const UString Again = WriteScratchFile(Name, Input.Data);
    TTesselXMLPreferences Preferences(Again);
    const bool HasKey = Preferences.OpenKey(VELPathsKey, false);
    for (const auto& [Key, Field] : Keys) {
      Redirected.emplace_back(Field, HasKey ? Preferences.ReadString(Key, S.Baseline.*Field)
                                            : S.Baseline.*Field);
    }
  }
  const TField Found = Viewer ? &P::OvrinPathsFile : &P::PathsFile;
  Check(Paths.*Found == FromUtf8(FileName), "the paths file found is not the one written");
  for (const TVELInstallationPathField& Field : VELInstallationPathFields()) {
    const UString* Expected = &(S.Baseline.*Field.Field);
    for (const auto& [Target, Value] : Redirected) {
      if (Target == Field.Field) {
        Expected = &Value;
      }
    }
    if (Field.Field == Found) {
      continue;
    }
    if (Paths.*Field.Field != *Expected) {
      std::fprintf(stderr, "variable %s\n", ToUtf8(Field.Name).c_str());
      Fail("a variable differs from its baseline or its paths-file value");
    }
  }
  return 0;
}
