// Writes the seed corpus of LoginDataFuzz: login data in the XML form our
// storage writer makes. SeedWriters runs it as LoginDataSeeds <folder>.
#include "foundation/TesselStreams.h"
#include "fuzz/FixedClock.h"
#include "server/VELLoginData.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace velora;

// AFill changes a freshly created object, which is then written as XML to memory and copied to
// AFolder/AName. An empty AFill therefore gives the initial values.
void Seed(const std::string& AFolder, const std::string& AName,
          const std::function<void(TVELLoginData&)>& AFill) {
  TVELInstallationPaths Paths;
  Paths.LoginDataFile = u"/home/lehrer/.config/velora/velora.cfg";
  auto LoginData = TVELLoginData::Create(Paths);
  AFill(*LoginData);
  TTesselMemoryStream Stream;
  LoginData->SaveToXMLStream(Stream);
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.write(reinterpret_cast<const char*>(Stream.Memory()), Stream.GetSize());
  // A folder that does not exist ends up here as well, because a failed open leaves the stream in
  // its failed state.
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

} // namespace

int LoginDataSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: LoginDataSeeds <folder>\n");
    return 2;
  }
  // Has to precede the first Seed call, since the login data are created and written in there.
  velora::fuzz::InstallFixedClock();
  const std::string Folder = argv[1];
  Seed(Folder, "initial", [](TVELLoginData&) {});
  // Automatic start is switched on while no file name for it is set, unlike in the seed below.
  Seed(Folder, "auto-start-only", [](TVELLoginData& D) {
    D.SetServerName(u"0.0.0.0");
    D.SetAutoStart(true);
  });
  Seed(Folder, "every-value", [](TVELLoginData& D) {
    D.SetAutoStartFileName(u"/srv/pl\u00E4ne/plan.xml");
    D.SetAutoStart(true);
    D.SetAutoSicherung(true);
    // Does not fit 16 bits, where 65535 is the largest value, so this seed leads to the range
    // check that LoginDataFuzz makes after reloading.
    D.SetAutoSicherungIntervall(70000);
    D.SetSaveUserName(true);
    D.SetServerName(u"server.schule.example");
    D.SetServerPort(8200);
    D.SetUserName(u"anna");
    D.SetPlanFileID(
        TGUID{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}});
    D.SetPlanFileName(u"Stundenplan 2024");
  });
  return 0;
}
