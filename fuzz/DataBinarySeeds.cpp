// Writes the seed corpus of the storage-form fuzz target: the fuzz document in
// the binary form and in the compressed stream, with the mode byte in front.
// SeedWriters runs it as DataBinarySeeds <folder>.
#include "ChangeLogFuzzSupport.h"

#include "foundation/TesselStreams.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace velora;

void WriteSeed(const std::string& AFolder, const std::string& AName, std::uint8_t AForm,
               TCustomMemoryStream& AStream) {
  std::ofstream File(AFolder + "/" + AName, std::ios::binary);
  File.put(static_cast<char>(AForm));
  File.write(reinterpret_cast<const char*>(AStream.Memory()), AStream.Size());
}

} // namespace

int DataBinarySeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: DataBinarySeeds <folder>\n");
    return 2;
  }
  const std::string Folder = argv[1];
  auto Storage = fuzz::MakeFuzzStorage();
  TTesselMemoryStream Plain;
  SaveStorageToBinaryStream(*Storage, Plain);
  WriteSeed(Folder, "document.binary", 0, Plain);
  WriteSeed(Folder, "document.overwrite", 2, Plain);
  TTesselMemoryStream Zipped;
  SaveStorageToZipStream(*Storage, Zipped);
  WriteSeed(Folder, "document.zlib", 1, Zipped);

  // A second object of an item's GUID in the owning list: the GUID comes
  // whole twice, which the reader refuses in either mode.
  auto Twice = fuzz::MakeFuzzStorage();
  auto Second = fuzz::TFuzzItem::Create(Twice.get(), Twice->Item(1)->ID());
  Second->Name = u"second";
  Twice->Items->Add(Second.release());
  TTesselMemoryStream TwicePlain;
  SaveStorageToBinaryStream(*Twice, TwicePlain);
  WriteSeed(Folder, "duplicate-owned.binary", 0, TwicePlain);
  WriteSeed(Folder, "duplicate-owned.overwrite", 2, TwicePlain);
  return 0;
}
