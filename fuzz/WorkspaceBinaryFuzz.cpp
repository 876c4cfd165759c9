// The binary form of the users workspace (what the workspace service receives
// from clients, compressed or not): reading it into a workspace, then writing.
//
// Input: one option byte, then the form. Bit 0: the compressed form.
//
// Whatever was read, the workspace writes itself and frees cleanly; a form
// that reads writes a form that reads again to the same bytes.
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/WorkspaceFuzzSupport.h"

#include <vector>

namespace {

std::vector<std::uint8_t> BinaryOf(const velora::TTesselDataStorage& AStorage) {
  velora::TTesselMemoryStream Stream;
  velora::SaveStorageToBinaryStream(AStorage, Stream);
  return std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  InstallFixedClock();
  RegisterWorkspaceFuzzClasses();
  const TInput Input = SplitOptions(AData, ASize);
  TReadOnlyMemoryStream Stream(Input.Data.data(), static_cast<std::int64_t>(Input.Data.size()));
  auto Workspace = MakeFuzzWorkspace();
  const bool Loaded = Guarded([&] {
    if ((Input.Options & 1) != 0) {
      Workspace->LoadFromZIPStream(Stream);
    } else {
      Workspace->LoadFromBinStream(Stream);
    }
  });
  if (Loaded) {
    const std::vector<std::uint8_t> Once = BinaryOf(*Workspace);
    auto Again = MakeFuzzWorkspace();
    TReadOnlyMemoryStream OnceStream(Once.data(), static_cast<std::int64_t>(Once.size()));
    if (!Guarded([&] { Again->LoadFromBinStream(OnceStream); })) {
      Fail("a written workspace does not read");
    }
    Check(BinaryOf(*Again) == Once, "a written workspace reads back to other bytes");
  }
  Workspace->Clear();
  Check(Workspace->HeldObjectCount() == 0, "the workspace holds objects after Clear");
  return 0;
}
