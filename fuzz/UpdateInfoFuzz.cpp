// The update information as the update check reads it
// (TTesselUpdateInfo::LoadFromStream over the downloaded document).
//
// Promises: reading gives values or raises one of the system's exceptions;
// what was read writes a document that reads back to the same values and
// writes the same bytes again.
#include "control/TesselUpdate.h"
#include "fuzz/FuzzSupport.h"

#include <string>

namespace velora::fuzz {
namespace {

std::string Written(const TTesselUpdateInfo& AInfo) {
  TMemoryStream Stream;
  AInfo.SaveToStream(Stream);
  return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(Stream.GetSize()));
}

bool SameValues(const TTesselUpdateInfo& A, const TTesselUpdateInfo& B) {
  return A.ProductID() == B.ProductID() && A.SetupProductVersion() == B.SetupProductVersion() &&
         A.SetupFileName() == B.SetupFileName() && A.SetupSize() == B.SetupSize() &&
         A.SetupURL() == B.SetupURL();
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  TTesselUpdateInfo Info;
  TReadOnlyMemoryStream Input(AData, static_cast<std::int64_t>(ASize));
  if (!Guarded([&] { Info.LoadFromStream(Input); })) {
    Check(Info.SetupSize() == -1 && Info.ProductID().empty(), "a failed read changed the values");
    return 0;
  }
  const std::string First = Written(Info);
  TTesselUpdateInfo Reread;
  TReadOnlyMemoryStream Again(First.data(), static_cast<std::int64_t>(First.size()));
  Reread.LoadFromStream(Again); // what we wrote must read
  Check(SameValues(Info, Reread), "the written document reads back otherwise");
  Check(Written(Reread) == First, "the written document writes otherwise");
  return 0;
}
