// Writes the seed corpus of ServerOptionsFuzz: options in the XML form our
// storage writer makes. SeedWriters runs it as ServerOptionsSeeds <folder>.
#include "foundation/TesselStreams.h"
#include "fuzz/FixedClock.h"
#include "server/VELServerConfiguration.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace velora;

// Makes one seed: sets the language on fresh options, saves them to memory as XML and copies those
// bytes to the file unchanged.
void Seed(const std::string& AFolder, const std::string& AName, UStringView ALanguage) {
  TVELInstallationPaths Paths;
  Paths.ServerProductLanguage = u"DE";
  auto Options = TVELServerOptions::Create(Paths);
  Options->SetLanguage(ALanguage);
  TTesselMemoryStream Stream;
  Options->SaveToXMLStream(Stream);
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.write(reinterpret_cast<const char*>(Stream.Memory()), Stream.GetSize());
  // One test covers both a failed open and a failed write, since a stream that did not open
  // ignores the write and stays failed.
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

} // namespace

int ServerOptionsSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ServerOptionsSeeds <folder>\n");
    return 2;
  }
  // Comes before the first Seed, so that whatever reads the clock while options are made or saved
  // already gets the fixed time.
  velora::fuzz::InstallFixedClock();
  const std::string Folder = argv[1];
  Seed(Folder, "product-language", u"DE");
  Seed(Folder, "english", u"EN");
  Seed(Folder, "empty", u"");
  // A path in place of a code. Where the code check refuses it, the fuzz program skips the file
  // name checks but still saves and reloads the options.
  Seed(Folder, "no-code", u"../veloraServer");
  return 0;
}
