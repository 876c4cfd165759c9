// Writes the seed corpus of ColorsSiteFileFuzz: colours and site files in the
// XML form our storage writers make, behind the option byte (bit 0 the site
// file). SeedWriters runs it as ColorsSiteFileSeeds <folder>.
#include "foundation/TesselStreams.h"
#include "fuzz/FixedClock.h"
#include "model/VELModelRegistration.h"
#include "publishing/VELColors.h"
#include "publishing/VELSiteInfo.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace velora;

// Makes seed files from storages built in memory. Colors and Site each create a fresh storage, let
// a callback fill in the values and pass it to Write, which puts the option byte in front of the
// XML. The main function installs the fixed clock and registers the classes before the first
// storage is created.
void Write(const std::string& AFolder, const std::string& AName, std::uint8_t AOptions,
           const TTesselDataStorage& AStorage) {
  TTesselMemoryStream Stream;
  AStorage.SaveToXMLStream(Stream);
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.put(static_cast<char>(AOptions));
  File.write(reinterpret_cast<const char*>(Stream.Memory()), Stream.GetSize());
  // A failed open leaves the stream in an error state that the put and write calls do not clear,
  // so this one test covers opening as well.
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

void Colors(const std::string& AFolder, const std::string& AName,
            const std::function<void(TVELColors&)>& AFill) {
  TVELInstallationPaths Paths;
  // Only handed to the storage; the seed itself goes to AFolder through Write.
  Paths.ColorsFile = u"/var/lib/velora/velora.colors";
  auto Storage = TVELColorsStorage::Create(Paths);
  TVELColors Colors;
  AFill(Colors);
  Storage->SetColors(Colors);
  Write(AFolder, AName, 0, *Storage);
}

void Site(const std::string& AFolder, const std::string& AName,
          const std::function<void(TVELBesitzer&)>& AFill) {
  TVELInstallationPaths Paths;
  Paths.SiteFile = u"/var/lib/velora/velora.site";
  auto Storage = TVELSiteStorage::Create(Paths);
  // A fixed ID, so the seeds come out the same in every run.
  Storage->Besitzer().SetID(
      TGUID{0x5EED3000, 0x0005, 0x0006, {8, 7, 6, 5, 4, 3, 2, 1}});
  // The callback edits the storage's own owner record in place, whereas Colors fills a local value
  // and hands it over with SetColors.
  AFill(Storage->Besitzer());
  Write(AFolder, AName, 1, *Storage);
}

} // namespace

int ColorsSiteFileSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ColorsSiteFileSeeds <folder>\n");
    return 2;
  }
  velora::fuzz::InstallFixedClock();
  RegisterTesselDataObjectsClasses();
  RegisterVELModelClasses();
  // The folder must already exist, since opening an output file does not create directories.
  const std::string Folder = argv[1];
  Colors(Folder, "colors-default", [](TVELColors&) {});
  Colors(Folder, "colors-every-value", [](TVELColors& C) {
    C.BackgroundColor = 0xEEEEEE;
    C.EventColor = 0xDDFFDD;
    C.SupervisionColor = 0x00CC00;
    C.SupervisionChangeColor = 0x0000CC;
    C.LessonChangeColor = 0x0000FF;
    // Needs all 32 bits, unlike the other values here, hence the explicit conversion.
    C.HeaderBgColor = static_cast<TColor>(0xFF00000F);
    C.RoomChangeColor = 0x00FF00;
    C.MessageColor = 0x00FFFF;
    C.AdditionalLessonColor = 0xFF0000;
    C.AbsenceColor = 0;
    // This value and the next are neighbours on either side of 2^29.
    C.TodayColor = 0x1FFFFFFF;
    C.TodayHeaderColor = 0x20000000;
  });
  Site(Folder, "site-empty", [](TVELBesitzer&) {});
  // The ampersand and angle brackets in the names make the XML writer escape them, and the umlaut
  // below adds a character outside ASCII.
  Site(Folder, "site-school", [](TVELBesitzer& B) {
    B.SetName1(u"Gymnasium am See");
    B.SetName2(u"Sekundarstufe I & II");
    B.SetName3(u"<Ganztagsschule>");
    B.SetStrasse(u"Seeweg 1");
    B.SetPLZ(u"12345");
    B.SetStadt(u"Seedorf");
    B.SetHomepage(u"https://gymnasium.example/");
    B.SetEmail(u"sekretariat@gymnasium.example");
    B.SetDienststelle(u"Schulamt Seedorf");
    B.SetSite(u"Hauptstelle");
    B.SetVerantwortlich(u"Frau M\u00FCller");
  });
  return 0;
}
