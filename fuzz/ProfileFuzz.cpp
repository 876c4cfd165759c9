// The user profile of a login answer (the properties-only form of
// TTesselRemoteUserWorkspace), as a client reads it.
//
// Input: one option byte, then the form. Bits 0 to 2 choose the steps of a
// trickle stream (TrickleStep).
//
// Promises: a form that reads (with the reader's Finish) answers policy
// questions on its nodes, writes, reads again and writes the same bytes.
#include "foundation/TesselFoundation.h"
#include "foundation/TesselIO.h"
#include "fuzz/FuzzSupport.h"
#include "server/TesselRemoteUserWorkspace.h"

#include <memory>
#include <vector>

namespace velora::fuzz {
namespace {

std::vector<std::uint8_t> Written(const TTesselRemoteUserWorkspace& AProfile) {
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 4096);
    TTesselObjectWriter Objects(Writer);
    Objects.WriteObjectProperties(&AProfile);
  }
  return std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.GetSize());
}

std::unique_ptr<TTesselRemoteUserWorkspace> Read(TStream& AStream) {
  auto Profile = std::make_unique<TTesselRemoteUserWorkspace>();
  TTesselStreamReader Reader(AStream, 4096);
  TTesselObjectReader Objects(Reader);
  Objects.ReadObjectProperties(Profile.get(), TTesselRemoteUserWorkspace::StaticClass());
  Objects.Finish();
  return Profile;
}

// Every node's values by the profile's own look-up.
void AskEveryNode(const TTesselRemoteUserWorkspace& AProfile,
                  const TTesselRemoteUserWorkspaceAbstractFolder& AFolder) {
  for (std::int32_t I = 0; I < AFolder.Documents().Count(); ++I) {
    const TTesselRemoteUserWorkspaceDocument& Document = *AFolder.Documents().GetItem(I);
    const std::int32_t Value = AProfile.GetPolicyValue(Document, u"velora.Document.Open");
    Check(Value >= -128 && Value <= 127, "a value beyond 8 bits");
  }
  for (std::int32_t I = 0; I < AFolder.Folders().Count(); ++I) {
    const TTesselRemoteUserWorkspaceFolder& Folder = *AFolder.Folders().GetItem(I);
    Check(AProfile.FileSpace().FindFile(Folder.ID()) != nullptr, "a folder cannot be found");
    AskEveryNode(AProfile, Folder);
  }
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velora::RegisterFoundationClasses();
  velora::RegisterTesselRemoteUserWorkspaceClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const TInput Input = SplitOptions(AData, ASize);
  TTrickleStream Stream(Input.Data, TrickleStep(Input.Options));
  std::unique_ptr<TTesselRemoteUserWorkspace> Profile;
  if (!Guarded([&] { Profile = Read(Stream); })) {
    return 0;
  }
  AskEveryNode(*Profile, Profile->FileSpace());
  static_cast<void>(Profile->GetPolicyValue(TGUID(), u"velora.Login"));
  const std::vector<std::uint8_t> First = Written(*Profile);
  TReadOnlyMemoryStream Again(First.data(), static_cast<std::int64_t>(First.size()));
  std::unique_ptr<TTesselRemoteUserWorkspace> Copy;
  if (!Guarded([&] { Copy = Read(Again); })) {
    Fail("a written profile does not read");
  }
  Check(Again.Position() == Again.Size(), "a written profile reads to another length");
  Check(Written(*Copy) == First, "a profile read back writes otherwise");
  return 0;
}
