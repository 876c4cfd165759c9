// Writes the seed corpus of DocumentFileNameFuzz: file names of plan
// documents as the workspace gives them (LocalFileName), and the prefix and
// extension they came from. SeedWriters runs it as DocumentFileNameSeeds
// <folder>.
#include "server/TesselRemoteWorkspace.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace velora;

void Write(const std::string& AFolder, const std::string& AName, const std::string& AText) {
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File << AText;
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

} // namespace

int DocumentFileNameSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: DocumentFileNameSeeds <folder>\n");
    return 2;
  }
  const std::string Folder = argv[1];
  struct TSeed {
    const char* Name;
    const char16_t* Prefix;
    const char16_t* Extension;
  };
  const TSeed Seeds[] = {
      {"plan", u"Schuljahr", u"xml"},
      {"hyphens-and-dots", u"Plan-2024.25", u"xml.v6"},
      {"umlauts", u"Stundenpl\u00E4ne", u"xml"},
      {"empty-parts", u"", u""},
  };
  TGUID ID{0x0B7E3A52, 0x91C4, 0x4D2E, {0x8F, 0x1A, 0x3C, 0x5D, 0x7E, 0x9F, 0x0A, 0x00}};
  for (const TSeed& Seed : Seeds) {
    auto Document = TTesselRemoteWorkspaceDocument::Create(nullptr, ID);
    ++ID.D4[7];
    Document->SetFilePrefix(Seed.Prefix);
    Document->SetFileExtension(Seed.Extension);
    Write(Folder, std::string(Seed.Name) + "-file", ToUtf8(Document->LocalFileName()));
    Write(Folder, std::string(Seed.Name) + "-parts",
          ToUtf8(UString(Seed.Prefix) + u"|" + Seed.Extension));
  }
  return 0;
}
