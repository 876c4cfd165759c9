// Writes the seed corpus of HtmlPagesFuzz: the schools of the export
// programs' seeds (ExportSeedPlans.h), the spring-2024 one at the week of
// the fuzz programs' fixed clock, the one of 2026 at the start of its
// validity, in the XML, binary and compressed forms our writers make, behind
// option bytes that ask for each index, all weeks, substitution information
// and the app "VE"; and the 2026 school with markup in the texts of its
// first class, subject and message, which the pages must escape.
// SeedWriters runs it as HtmlPagesSeeds <folder>.
#include "fuzz/ExportSeedPlans.h"
#include "fuzz/FixedClock.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataXML.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace velora;

void Write(const std::string& AFolder, const std::string& AName, std::uint8_t AOptions,
           const TTesselMemoryStream& AStream) {
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.put(static_cast<char>(AOptions));
  File.write(reinterpret_cast<const char*>(AStream.Memory()),
             static_cast<std::streamsize>(AStream.GetSize()));
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

// Markup where the plan's texts enter the pages: a class code (index, week
// caption, list rows), a subject code (grid cells) and a message.
void AddMarkup(TVELPlan& P) {
  P.Klassen().GetItem(0)->SetKuerzel(u"<script>5a");
  P.Faecher().GetItem(0)->SetKuerzel(u"<SCRIPT src=x>");
  for (TTesselDataObject* const Item : P.Aenderungen()) {
    if (auto* const Message = dynamic_cast<TVELMitteilung*>(Item)) {
      Message->SetInformation(u"<Script>alert(1)</Script> &amp; 100%");
    }
  }
  P.SortLists();
}

} // namespace

int HtmlPagesSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: HtmlPagesSeeds <folder>\n");
    return 2;
  }
  fuzz::InstallFixedClock();
  RegisterTesselDataObjectsClasses();
  RegisterTesselDataChangeLogClasses();
  RegisterVELModelClasses();
  const std::string Folder = argv[1];

  // Form in bits 0 and 1, substitution information bit 2, all weeks bit 3,
  // the clock's week bit 4, the app "VE" bit 5, the index in bits 6 and 7.
  constexpr std::uint8_t Binary = 1;
  constexpr std::uint8_t Zipped = 2;
  constexpr std::uint8_t Infos = 1 << 2;
  constexpr std::uint8_t AllWeeks = 1 << 3;
  constexpr std::uint8_t ClockWeek = 1 << 4;
  constexpr std::uint8_t VE = 1 << 5;
  constexpr std::uint8_t Teachers = 1 << 6;
  constexpr std::uint8_t Rooms = 2 << 6;
  constexpr std::uint8_t Subjects = 3 << 6;

  {
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    fuzz::jsonseeds::Fill(*Plan);
    TTesselMemoryStream XML;
    SaveStorageToXMLStream(*Plan, XML);
    TTesselMemoryStream Bin;
    SaveStorageToBinaryStream(*Plan, Bin);
    TTesselMemoryStream Zip;
    SaveStorageToZipStream(*Plan, Zip);
    Write(Folder, "spring-classes-xml", ClockWeek | Infos, XML);
    Write(Folder, "spring-teachers-binary", Binary | ClockWeek | Teachers, Bin);
    Write(Folder, "spring-all-weeks-compressed", Zipped | ClockWeek | AllWeeks | VE | Rooms, Zip);
  }
  {
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    fuzz::xmlseeds::Fill(*Plan);
    TTesselMemoryStream XML;
    SaveStorageToXMLStream(*Plan, XML);
    TTesselMemoryStream Bin;
    SaveStorageToBinaryStream(*Plan, Bin);
    Write(Folder, "autumn-classes-xml", Infos, XML);
    Write(Folder, "autumn-subjects-binary", Binary | VE | Subjects, Bin);
    Write(Folder, "autumn-all-weeks-xml", AllWeeks | Infos | Teachers, XML);
    AddMarkup(*Plan);
    TTesselMemoryStream Marked;
    SaveStorageToXMLStream(*Plan, Marked);
    Write(Folder, "autumn-markup-xml", Infos, Marked);
    Write(Folder, "autumn-markup-subjects-xml", Infos | Subjects, Marked);
  }
  return 0;
}
