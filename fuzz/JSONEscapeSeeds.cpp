// Writes the seed corpus of JSONEscapeFuzz: the strings of a JSON document
// our export writes, and texts with every character the rule escapes, each
// as UTF-8 (option byte 0) and as UTF-16 code units (option byte 1).
// SeedWriters runs it as JSONEscapeSeeds <folder>.
#include "publishing/VELJSONExport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace velora;

void Seed(const std::string& AFolder, const std::string& AName, UStringView AText) {
  for (const bool AsUtf16 : {false, true}) {
    const std::string Name = AName + (AsUtf16 ? "-utf16" : "-utf8");
    std::ofstream File(AFolder + "/" + Name, std::ios::binary | std::ios::trunc);
    File.put(AsUtf16 ? 1 : 0);
    if (AsUtf16) {
      for (const char16_t C : AText) {
        File.put(static_cast<char>(C & 0xFF));
        File.put(static_cast<char>(C >> 8));
      }
    } else {
      File << ToUtf8(AText);
    }
    if (!File) {
      std::fprintf(stderr, "cannot write %s\n", Name.c_str());
      std::exit(1);
    }
  }
}

} // namespace

int JSONEscapeSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: JSONEscapeSeeds <folder>\n");
    return 2;
  }
  const std::string Folder = argv[1];
  UString Controls;
  for (char16_t C = 0; C < 0x20; ++C) {
    Controls.push_back(C);
  }
  Controls += u"\"\\/'";
  Seed(Folder, "controls", Controls);
  Seed(Folder, "course", u"Raum \"A\"\t\r\nmit Tafel \u00C4\u00D6\u00DC \u20AC \U0001F600");
  // A lone surrogate, as texts of the model may hold one.
  Seed(Folder, "surrogate", UString(u"Fach ") + char16_t(0xD800) + u" Ende\r");
  // The escaped form itself: escaping it again doubles every backslash.
  Seed(Folder, "escaped", JSONEscape(u"C:\\temp\\\"x\"\f"));
  return 0;
}
