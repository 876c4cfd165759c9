// The master data of a plan in every form a document reaches the server in:
// the XML form, the binary form, its compressed stream, and a ZIP archive
// holding the XML form (`LoadFromZipFile`), read through the stored-form
// tables of every master class and the key tables.
//
// Input: one option byte, then the document. Bits 0 and 1 pick the form
// (0 XML, 1 binary, 2 compressed binary, 3 ZIP archive), bits 2 and 3 the
// data-format release the document is read in (MasterDataReleases).
//
// Whatever a read leaves behind frees cleanly. A document that reads writes
// a form that reads again, in the same release, to the same bytes.
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/MasterDataFuzzSupport.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataXML.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace velora::fuzz {
namespace {

constexpr std::int64_t MaxInput = 1 << 20;

std::string Written(const TTesselDataStorage& AStorage, bool AsXML) {
  TTesselMemoryStream Stream;
  if (AsXML) {
    SaveStorageToXMLStream(AStorage, Stream);
  } else {
    SaveStorageToBinaryStream(AStorage, Stream);
  }
  return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(Stream.GetSize()));
}

void Read(TTesselDataStorage& AStorage, TStream& AStream, bool AsXML) {
  if (AsXML) {
    TTesselDataXMLLimits Limits;
    Limits.MaxInputSize = MaxInput;
    LoadStorageFromXMLStream(AStorage, AStream, Limits);
  } else {
    LoadStorageFromBinaryStream(AStorage, AStream);
  }
}

// The archive goes through a file, as LoadFromZipFile reads one.
void ReadZip(TMasterDataFuzzStorage& AStorage, TBytes AData) {
  static const std::string FileName = [] {
    const char* const Folder = std::getenv("TMPDIR");
    return std::string(Folder != nullptr ? Folder : "/tmp") + "/MasterDataFuzz-" +
           std::to_string(::getpid()) + ".zip";
  }();
  {
    std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
    File.write(reinterpret_cast<const char*>(AData.data()),
               static_cast<std::streamsize>(AData.size()));
    Check(static_cast<bool>(File), "cannot write the archive");
  }
  AStorage.SetMaxZipEntrySize(MaxInput);
  AStorage.LoadFromZipFile(FromUtf8(FileName));
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  if (ASize == 0 || static_cast<std::int64_t>(ASize) > MaxInput) {
    return 0;
  }
  InstallFixedClock();
  RegisterMasterDataFuzzClasses();
  const TInput Input = SplitOptions(AData, ASize);
  const int Form = Input.Options & 3;
  const UString Release = MasterDataReleases[(Input.Options >> 2) & 3];
  const bool AsXML = Form == 0 || Form == 3;

  auto Storage = TMasterDataFuzzStorage::Create();
  Storage->Release = Release;
  TReadOnlyMemoryStream Stream(Input.Data.data(), static_cast<std::int64_t>(Input.Data.size()));
  const bool Loaded = Guarded([&] {
    switch (Form) {
    case 0:
    case 1:
      Read(*Storage, Stream, AsXML);
      break;
    case 2:
      LoadStorageFromZipStream(*Storage, Stream);
      break;
    default:
      ReadZip(*Storage, Input.Data);
      break;
    }
  });
  if (Loaded) {
    const std::string Once = Written(*Storage, AsXML);
    auto Again = TMasterDataFuzzStorage::Create();
    Again->Release = Release;
    TReadOnlyMemoryStream OnceStream(Once.data(), static_cast<std::int64_t>(Once.size()));
    const UString Error = GuardedMessage([&] { Read(*Again, OnceStream, AsXML); });
    if (!Error.empty()) {
      std::fprintf(stderr, "%s\n", ToUtf8(Error).c_str());
      Fail("a written document does not read");
    }
    Check(Written(*Again, AsXML) == Once, "a written document reads back to other bytes");
  }
  Storage->Clear();
  Check(Storage->HeldObjectCount() == 0, "the storage holds objects after Clear");
  return 0;
}
