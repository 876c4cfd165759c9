// Writes the seed corpus of ServerConfigurationFuzz: configurations in the
// XML form our storage writer makes. SeedWriters runs it as ServerConfigurationSeeds <folder>.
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

// Creates a configuration, lets AFill change it, and writes its XML through a memory stream to
// AFolder/AName. On a failed write it exits with 1, which SeedWriters sees as the status of the
// child process and reports.
void Seed(const std::string& AFolder, const std::string& AName,
          const std::function<void(TVELServerConfiguration&)>& AFill) {
  // These three paths repeat those of PathsFor in the fuzz program and should change together with
  // them. ServerConfigurationFile stays unset, as the XML goes to a stream.
  TVELInstallationPaths Paths;
  Paths.ServerWorkspaceFolder = u"/srv/velora/data";
  Paths.HTMLFormatsFile = u"/var/lib/velora/velora.hfm";
  Paths.HTMLFolder = u"/var/lib/velora/HTML";
  auto Configuration = TVELServerConfiguration::Create(Paths);
  AFill(*Configuration);
  TTesselMemoryStream Stream;
  Configuration->SaveToXMLStream(Stream);
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.write(reinterpret_cast<const char*>(Stream.Memory()), Stream.GetSize());
  // A file that did not open fails this test too.
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

} // namespace

int ServerConfigurationSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ServerConfigurationSeeds <folder>\n");
    return 2;
  }
  velora::fuzz::InstallFixedClock();
  const std::string Folder = argv[1];
  // An empty fill keeps the values Create gives.
  Seed(Folder, "initial", [](TVELServerConfiguration&) {});
  // Replaces the three paths taken from Paths, and the CSS file, with empty texts.
  Seed(Folder, "write-defaults", [](TVELServerConfiguration& C) {
    C.SetDataFolder(u"");
    C.SetHTMLFormatsFile(u"");
    C.SetHTMLFolder(u"");
    C.SetMessageCSSFile(u"");
  });
  Seed(Folder, "every-value", [](TVELServerConfiguration& C) {
    C.SetDataFolder(u"/srv/Schule \u00C4/daten");
    C.SetHTMLFormatsFile(u"formate.hfm");
    C.SetHTMLFolder(u"/srv/web");
    C.SetLocalHost(u"192.168.1.20");
    C.SetLocalPort(8101);
    C.SetMessageCSSFile(u"https://schule.example/meldung.css");
    C.SetRemoveBackupAfter(7);
    C.SetSaveBackup(false);
    C.SetSendHTML(true);
    C.SetSendReminder(true);
    C.SetSendTime(0.3125);
    C.SetSendReminderAtStartOfDay(true);
    C.SetSensitiveForFileChanges(true);
  });
  return 0;
}
