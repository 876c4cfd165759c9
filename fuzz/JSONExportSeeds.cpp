// Writes the seed corpus of JSONExportFuzz: a small school's plan in the
// spring of 2024, around the fuzz programs' fixed clock (master data with
// teams and a building, a student with her course, weekly lessons, a
// substitution for an absent teacher, a room change, a message over three
// days, a supervision, a calendar entry), made with our own writers in the
// XML, binary and compressed forms, behind option bytes that ask for each of
// the four requests and for several content kinds; and the same school with
// changes that need release, absences marked not public, an open
// substitution and published changes, for each request.
// SeedWriters runs it as JSONExportSeeds <folder>.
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

using fuzz::jsonseeds::Fill;

void Write(const std::string& AFolder, const std::string& AName, std::uint8_t AOptions,
           TTesselMemoryStream& AStream) {
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.put(static_cast<char>(AOptions));
  File.write(reinterpret_cast<const char*>(AStream.Memory()),
             static_cast<std::streamsize>(AStream.GetSize()));
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

} // namespace

int JSONExportSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: JSONExportSeeds <folder>\n");
    return 2;
  }
  fuzz::InstallFixedClock();
  RegisterTesselDataObjectsClasses();
  RegisterTesselDataChangeLogClasses();
  RegisterVELModelClasses();
  const std::string Folder = argv[1];
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  Fill(*Plan);

  TTesselMemoryStream XML;
  SaveStorageToXMLStream(*Plan, XML);
  TTesselMemoryStream Binary;
  SaveStorageToBinaryStream(*Plan, Binary);
  TTesselMemoryStream Zipped;
  SaveStorageToZipStream(*Plan, Zipped);
  // Content kinds in bits 2 to 5, the request in bits 6 and 7.
  constexpr std::uint8_t All = 0x0F << 2;
  constexpr std::uint8_t LessonsAndChanges = 0x03 << 2;
  constexpr std::uint8_t Changes = 0x02 << 2;
  constexpr std::uint8_t Calendar = 0x04 << 2;
  Write(Folder, "admin-all-xml", 0 | All | 0 << 6, XML);
  Write(Folder, "class-all-binary", 1 | All | 1 << 6, Binary);
  Write(Folder, "student-lessons-xml", 0 | LessonsAndChanges | 2 << 6, XML);
  Write(Folder, "guest-changes-compressed", 2 | Changes | 3 << 6, Zipped);
  Write(Folder, "admin-calendar-binary", 1 | Calendar | 0 << 6, Binary);

  TTesselDataPtr<TVELPlan> Unpublished = TVELPlan::Create();
  Fill(*Unpublished, true);
  TTesselMemoryStream UnpublishedXML;
  SaveStorageToXMLStream(*Unpublished, UnpublishedXML);
  TTesselMemoryStream UnpublishedBinary;
  SaveStorageToBinaryStream(*Unpublished, UnpublishedBinary);
  Write(Folder, "unpublished-admin-all-xml", 0 | All | 0 << 6, UnpublishedXML);
  Write(Folder, "unpublished-class-all-binary", 1 | All | 1 << 6, UnpublishedBinary);
  Write(Folder, "unpublished-student-all-xml", 0 | All | 2 << 6, UnpublishedXML);
  Write(Folder, "unpublished-guest-changes-binary", 1 | Changes | 3 << 6, UnpublishedBinary);
  return 0;
}
