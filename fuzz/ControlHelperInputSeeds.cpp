// Writes the seed corpus of ControlHelperInputFuzz: configurations in the XML
// form the settings form sends the helper (our storage writer), the accepted
// ones and one for each check that refuses. SeedWriters runs it as ControlHelperInputSeeds
// <folder>.
#include "foundation/TesselStreams.h"
#include "fuzz/FixedClock.h"
#include "server/VELServerConfiguration.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace velora;

// Builds a server configuration from fixed paths, lets a callback change it and saves its XML form
// as one seed file. The main function below calls it once for the unchanged defaults, once with
// many values set and then once for each refused value. The file holds the XML alone, with no
// option byte, because the fuzz target hands its whole input to the reader.
void Seed(const std::string& AFolder, const std::string& AName,
          const std::function<void(TVELServerConfiguration&)>& AFill) {
  TVELInstallationPaths Paths;
  Paths.ServerWorkspaceFolder = u"/srv/velora/data";
  Paths.HTMLFormatsFile = u"/var/lib/velora/velora.hfm";
  Paths.HTMLFolder = u"/var/lib/velora/HTML";
  auto Configuration = TVELServerConfiguration::Create(Paths);
  // Set before AFill, so that a seed starts from an absolute folder and the callback can still
  // replace it.
  Configuration->SetDataFolder(u"/srv/velora/data");
  AFill(*Configuration);
  TMemoryStream Stream;
  Configuration->SaveToXMLStream(Stream);
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.write(reinterpret_cast<const char*>(Stream.Memory()), Stream.GetSize());
  // Also catches a folder that does not exist: the stream then never opened and the write leaves
  // it failed.
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

} // namespace

int ControlHelperInputSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ControlHelperInputSeeds <folder>\n");
    return 2;
  }
  // Comes before the first configuration is created, as in the fuzz target's initialisation.
  velora::fuzz::InstallFixedClock();
  const std::string Folder = argv[1];
  Seed(Folder, "form-defaults", [](TVELServerConfiguration&) {});
  Seed(Folder, "every-value", [](TVELServerConfiguration& C) {
    // The space and the non-ASCII letter take the path through the XML text encoding as well.
    C.SetDataFolder(u"/srv/Schule \u00C4/daten");
    C.SetHTMLFormatsFile(u"/srv/velora/formate.hfm");
    C.SetHTMLFolder(u"/srv/web");
    C.SetLocalHost(u"192.168.1.20");
    C.SetLocalPort(65535);
    C.SetMessageCSSFile(u"https://schule.example/meldung.css");
    C.SetRemoveBackupAfter(999);
    C.SetSaveBackup(false);
    C.SetSensitiveForFileChanges(true);
  });
  // From here on a seed changes a single value of the defaults, so a refusal can be traced to that
  // value. This one gives a name where the accepted seed has a numeric address.
  Seed(Folder, "refused-host-name",
       [](TVELServerConfiguration& C) { C.SetLocalHost(u"schule.example"); });
  Seed(Folder, "refused-port-0", [](TVELServerConfiguration& C) { C.SetLocalPort(0); });
  Seed(Folder, "refused-relative-folder",
       [](TVELServerConfiguration& C) { C.SetDataFolder(u"daten"); });
  Seed(Folder, "refused-windows-folder",
       [](TVELServerConfiguration& C) { C.SetDataFolder(u"C:\\Velora\\daten"); });
  Seed(Folder, "refused-negative-days",
       [](TVELServerConfiguration& C) { C.SetRemoveBackupAfter(-1); });
  return 0;
}
