// Writes the seed corpus of URLTextFuzz: request values in the percent form
// our encoder makes, once and twice encoded, behind the option byte (0: one
// byte per code unit). SeedWriters runs it as URLTextSeeds <folder>.
#include "publishing/VELPublishHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace velora;

void Seed(const std::string& AFolder, const std::string& AName, UStringView AText) {
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.put(0);
  for (const char16_t C : AText) {
    File.put(static_cast<char>(C)); // the percent form is ASCII
  }
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

// The percent form of the text's UTF-8 bytes read in the code page: what a
// value encoded twice looks like.
UString EncodedTwice(UStringView AText) {
  return EncodeURLText(AnsiToUnicode(ToUtf8(AText)));
}

} // namespace

int URLTextSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: URLTextSeeds <folder>\n");
    return 2;
  }
  const std::string Folder = argv[1];
  Seed(Folder, "name", EncodeURLText(u"J\u00F6rg M\u00FCller-L\u00FCdenscheid"));
  Seed(Folder, "name-twice", EncodedTwice(u"J\u00F6rg M\u00FCller"));
  Seed(Folder, "symbols", EncodeURLText(u"5a & 5b: 100% \u20AC/\u00BD + \U0001F600"));
  Seed(Folder, "password", EncodeURLText(u"p@ss w0rd!?#"));
  return 0;
}
