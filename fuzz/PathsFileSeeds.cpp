// Writes the seed corpus of PathsFileFuzz: paths files that the preferences
// class writes, behind the option byte (folder and file, see PathsFileFuzz).
// SeedWriters runs it as PathsFileSeeds <folder>.
#include "foundation/TesselPreferences.h"
#include "server/VELPaths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace velora;

// AWrite fills a fresh preferences object, whose stream form then follows the option byte in the
// file. A failed write ends the program with code 1, so a broken corpus does not pass as complete.
void Seed(const std::string& AFolder, const std::string& AName, std::uint8_t AOptions,
          const std::function<void(TTesselXMLPreferences&)>& AWrite) {
  TTesselXMLPreferences Preferences(u"");
  AWrite(Preferences);
  const std::unique_ptr<TMemoryStream> Stream = Preferences.AsStream();
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.put(static_cast<char>(AOptions));
  File.write(reinterpret_cast<const char*>(Stream->Memory()), Stream->GetSize());
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

// Covers the seven keys that PathsFileFuzz lists in MainKeys, with absolute and relative paths
// mixed. A key added there needs a line here to be seeded.
void EveryMainKey(TTesselXMLPreferences& P) {
  P.OpenKey(VELPathsKey, true);
  P.WriteString(u"veloraOptionFile", u"/srv/velora/velora.opt");
  P.WriteString(u"veloraColorsFile", u"colors/velora.colors");
  P.WriteString(u"veloraHTMLFormatFile", u"");
  P.WriteString(u"veloraPrintFormatFile", u"/srv/velora/velora.pfm");
  P.WriteString(u"veloraConfigurationFile", u"/home/lehrer/velora.cfg");
  P.WriteString(u"veloraSiteFile", u"../Schule/velora.site");
  P.WriteString(u"veloraServerListFile", u"/srv/velora/velora.servers");
}

} // namespace

int PathsFileSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: PathsFileSeeds <folder>\n");
    return 2;
  }
  const std::string Folder = argv[1];
  Seed(Folder, "main-user", 0, EveryMainKey);
  // Option 1 is the common folder with the main file. One key is written, so the other variables
  // are expected at their baseline.
  Seed(Folder, "main-common", 1, [](TTesselXMLPreferences& P) {
    P.OpenKey(VELPathsKey, true);
    P.WriteString(u"veloraSiteFile", u"/srv/gemeinsam/velora.site");
  });
  // Writes a known value name under a different key, so the fuzz target expects no redirection
  // from it.
  Seed(Folder, "main-program", 2, [](TTesselXMLPreferences& P) {
    P.OpenKey(u"\\Andere", true);
    P.WriteString(u"veloraColorsFile", u"/nicht/gelesen");
  });
  // Option 4 sets bit 2, the viewer's file, and leaves the folder bits at 0. The names are the
  // four of OvrinKeys.
  Seed(Folder, "viewer-user", 4, [](TTesselXMLPreferences& P) {
    P.OpenKey(VELPathsKey, true);
    P.WriteString(u"veloraOptionFile", u"/srv/velora/veloraOvrin.opt");
    P.WriteString(u"veloraPrintFormatFile", u"velora.pfm");
    P.WriteString(u"veloraConfigurationFile", u"/home/lehrer/ansicht.cfg");
    // Mixes non-ASCII letters with characters that XML has to escape, so the text must survive
    // both encoding and escaping.
    P.WriteString(u"veloraServerListFile", u"Gr\u00FC\u00DFe <&> \"Server\"");
  });
  // 5 is 4 + 1: the viewer's file in the common folder. The callback writes nothing, which leaves
  // a document without the paths key.
  Seed(Folder, "viewer-common-empty", 5, [](TTesselXMLPreferences&) {});
  return 0;
}
