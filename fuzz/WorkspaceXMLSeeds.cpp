// Writes the seed corpus of WorkspaceXMLFuzz: the forms our own writers make
// of a small workspace of every class and of an empty one, each behind its
// option byte. SeedWriters runs it as WorkspaceXMLSeeds <folder>.
#include "fuzz/FixedClock.h"
#include "fuzz/WorkspaceFuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace velora;
using namespace velora::fuzz;

void Seed(const std::string& AFolder, const std::string& AName, char AnOption,
          const TTesselDataStorage& AStorage) {
  TTesselMemoryStream Stream;
  SaveStorageToXMLStream(AStorage, Stream);
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.put(AnOption);
  File.write(reinterpret_cast<const char*>(Stream.Memory()), Stream.GetSize());
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

} // namespace

int WorkspaceXMLSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: WorkspaceXMLSeeds <folder>\n");
    return 2;
  }
  InstallFixedClock();
  RegisterWorkspaceFuzzClasses();
  const std::string Folder = argv[1];
  const auto Empty = MakeFuzzWorkspace();
  const auto Full = MakeSeedWorkspace();
  Seed(Folder, "empty", '\0', *Empty);
  Seed(Folder, "workspace", '\0', *Full);
  Seed(Folder, "workspace-without-key", '\1', *Full);
  return 0;
}
