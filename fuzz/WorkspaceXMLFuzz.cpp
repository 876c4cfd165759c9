// The users workspace file (the XML form of TTesselRemoteWorkspace): reading
// a document into a workspace that has a password key, then writing it.
//
// Input: one option byte, then the document. Bit 0 reads without a key (a
// protected password then fails the read), bits 1 to 3 choose the steps of a
// trickle stream (TrickleStep).
//
// A failed read leaves the workspace as it was; whatever was read, the
// workspace writes itself and frees cleanly. A document that reads writes a
// text that reads again to the same users with the same passwords.
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/WorkspaceFuzzSupport.h"

#include <cstdio>
#include <string>

namespace velora::fuzz {
namespace {

std::string Saved(const TTesselDataStorage& AStorage) {
  TTesselMemoryStream Stream;
  SaveStorageToXMLStream(AStorage, Stream);
  return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(Stream.GetSize()));
}

UString Users(const TTesselRemoteWorkspace& AWorkspace) {
  UString Result;
  for (std::int32_t I = 0; I < AWorkspace.Users().Count(); ++I) {
    const TTesselRemoteWorkspaceUser* const User = AWorkspace.Users().GetItem(I);
    Result += User->Name() + u"\n" + User->Password() + u"\n";
  }
  return Result;
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  InstallFixedClock();
  RegisterWorkspaceFuzzClasses();
  const TInput Input = SplitOptions(AData, ASize);
  TTrickleStream Stream(Input.Data, TrickleStep(Input.Options >> 1), false);
  auto Workspace = MakeFuzzWorkspace();
  if ((Input.Options & 1) != 0) {
    Workspace->SetPasswordProtection(nullptr);
  }
  const UString Before = Users(*Workspace);
  const bool Loaded = Guarded([&] { Workspace->LoadFromXMLStream(Stream); });
  if (!Loaded) {
    Check(Users(*Workspace) == Before, "a failed read changed the workspace");
    return 0;
  }
  Workspace->SetPasswordProtection(FuzzPasswordKey());
  std::string First;
  if (!Guarded([&] { First = Saved(*Workspace); })) {
    Fail("a workspace that was read does not write");
  }
  auto Again = MakeFuzzWorkspace();
  TReadOnlyMemoryStream Text(First.data(), static_cast<std::int64_t>(First.size()));
  const UString Error = GuardedMessage([&] { Again->LoadFromXMLStream(Text); });
  if (!Error.empty()) {
    std::fprintf(stderr, "%s\n", ToUtf8(Error).c_str());
    Fail("a written workspace does not read");
  }
  Check(Users(*Again) == Users(*Workspace), "a written workspace reads back other users");
  Workspace->Clear();
  Check(Workspace->HeldObjectCount() == 0, "the workspace holds objects after Clear");
  return 0;
}
