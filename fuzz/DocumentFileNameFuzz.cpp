// Names read from the data folder, taken for plan documents' file names
// (`TTesselRemoteWorkspaceDocument::IsLocalFileName`, which the start's
// removal of cut saves asks): any name is answered, and a document whose
// prefix and extension the input gives (split at its first "|") has a file
// name that is taken for one exactly when it has a file name at all.
#include "fuzz/FuzzSupport.h"
#include "server/TesselRemoteWorkspace.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  // File names in the folder are UTF-8 bytes.
  const UString Name = FromUtf8(std::string(reinterpret_cast<const char*>(AData), ASize));
  const bool Taken = TTesselRemoteWorkspaceDocument::IsLocalFileName(Name);
  Check(!Taken || Name.size() >= 38, "a name too short for a GUID is taken");

  const std::size_t Split = Name.find(u'|');
  auto Document = TTesselRemoteWorkspaceDocument::Create(
      nullptr, TGUID{0x0B7E3A52, 0x91C4, 0x4D2E, {0x8F, 0x1A, 0x3C, 0x5D, 0x7E, 0x9F, 0x0A, 0x1B}});
  Document->SetFilePrefix(UStringView(Name).substr(0, Split));
  Document->SetFileExtension(Split == UString::npos ? UStringView()
                                                    : UStringView(Name).substr(Split + 1));
  const UString Own = Document->LocalFileName();
  Check(Own.empty() || TTesselRemoteWorkspaceDocument::IsLocalFileName(Own),
        "a document's own file name is not taken for one");
  return 0;
}
