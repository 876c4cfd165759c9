// Writes the seed corpus of XMLExportFuzz: a small school's plan with
// lessons, a supervision, an absence and changes of every kind the
// substitution lists show, in the XML form our writer makes, behind the
// three option bytes of each export (every kind, the lessons of a class and
// of a teacher, the weekly lessons, each substitution section alone).
// SeedWriters runs it as XMLExportSeeds <folder>.
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselStreams.h"
#include "fuzz/ExportSeedPlans.h"
#include "fuzz/FixedClock.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace velora;

using fuzz::xmlseeds::Fill;

void Write(const std::string& AFolder, const std::string& AName, std::uint16_t ATypes,
           std::uint8_t AData, const std::string& APlan) {
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.put(static_cast<char>(ATypes & 0xFF));
  File.put(static_cast<char>(ATypes >> 8));
  File.put(static_cast<char>(AData));
  File.write(APlan.data(), static_cast<std::streamsize>(APlan.size()));
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

} // namespace

int XMLExportSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: XMLExportSeeds <folder>\n");
    return 2;
  }
  fuzz::InstallFixedClock();
  RegisterTesselDataObjectsClasses();
  RegisterTesselDataChangeLogClasses();
  RegisterVELModelClasses();
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  Fill(*Plan);
  TTesselMemoryStream Stream;
  SaveStorageToXMLStream(*Plan, Stream);
  const std::string Text(reinterpret_cast<const char*>(Stream.Memory()),
                         static_cast<std::size_t>(Stream.GetSize()));
  const std::string Folder = argv[1];
  constexpr std::uint16_t Lessons = 1u << 1;
  // Every kind, every data type.
  Write(Folder, "everything", 0x07FF, 0x7F, Text);
  Write(Folder, "lessons-of-a-class", Lessons | 1u << 11, 0, Text);
  Write(Folder, "lessons-of-a-teacher", Lessons | 2u << 11, 0, Text);
  Write(Folder, "weekly-lessons", Lessons | 1u << 4, 0x80 | 0x04, Text);
  const char* const Sections[] = {"daysubsthour", "daysubstclass", "daysubstteacher",
                                  "classsubst",   "teachersubst",  "substteacher"};
  for (int I = 0; I < 6; ++I) {
    Write(Folder, Sections[I], static_cast<std::uint16_t>(1u << (5 + I)), 0, Text);
  }
  Write(Folder, "absences-and-changes", 1u << 2 | 1u << 4, 0, Text);
  return 0;
}
