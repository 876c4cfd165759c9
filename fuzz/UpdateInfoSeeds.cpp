// Writes the seed corpus of UpdateInfoFuzz: update information documents as
// TTesselUpdateInfo::SaveToStream writes them. Usage: UpdateInfoSeeds <folder>.
#include "control/TesselUpdate.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace velora;

// Sets the five values that the fuzz program's SameValues compares, then writes the document
// through memory, so the file holds exactly the bytes SaveToStream gave.
void Seed(const std::string& AFolder, const std::string& AName, UStringView AProduct,
          UStringView AVersion, UStringView AFileName, std::int32_t ASize, UStringView AURL) {
  TTesselUpdateInfo Info;
  Info.SetProductID(AProduct);
  Info.SetSetupProductVersion(AVersion);
  Info.SetSetupFileName(AFileName);
  Info.SetSetupSize(ASize);
  Info.SetSetupURL(AURL);
  TMemoryStream Stream;
  Info.SaveToStream(Stream);
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.write(reinterpret_cast<const char*>(Stream.Memory()), Stream.GetSize());
  // Also catches a file that could not be opened, because the write then leaves the stream failed.
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: UpdateInfoSeeds <folder>\n");
    return 2;
  }
  const std::string Folder = argv[1];
  Seed(Folder, "https", u"velora6", u"6.0.180", u"velora6server-setup.deb", 48213504,
       u"https://download.velora.example/bin/de/velora/v6/velora6server-setup.deb");
  // The backslashes, ampersand and quotes must come through the write and reread that the fuzz
  // program compares.
  Seed(Folder, "ftp-folders", u"VELORA6", u"6.1", u"..\\setup\\velora6server.run", 0,
       u"ftp://download.velora.example/pub/velora6server.run?x=1&y=\"2\"");
  // Carries -1 as an explicit size, the same value the fuzz program expects in an object whose
  // read failed, beside umlauts and angle brackets.
  Seed(Folder, "local-path", u"velora6", u"6.0.173.2", u"Gr\u00FC\u00DFe <neu>.deb", -1,
       u"/srv/updates/Gr\u00FC\u00DFe.deb");
  // Empty texts with size 0, which keeps this document distinct from an untouched object, whose
  // size is -1.
  Seed(Folder, "empty", u"", u"", u"", 0, u"");
  return 0;
}
