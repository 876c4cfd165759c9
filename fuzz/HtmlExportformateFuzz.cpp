// The HTML export formats file as the server loads it
// (LoadHtmlExportformateFile) and as a request looks a format up in it.
//
// Promises: loading never raises; a file the storage cannot read gives an
// empty storage; a file that loads gives the formats the storage read, every
// format answers its class questions and the look-up of every class, and
// the storage saves to a form that loads and saves to the same bytes.
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"
#include "model/VELModelRegistration.h"
#include "publishing/VELHtmlExportformate.h"
#include "publishing/VELHtmlListenformate.h"
#include "publishing/VELHtmlStundenplanformate.h"

#include <fstream>
#include <iterator>
#include <string>

namespace velora::fuzz {
namespace {

std::string FileBytes(const UString& AFileName) {
  std::ifstream In(ToUtf8(AFileName), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

UString ScratchName(const char* AName) {
  return FromUtf8((ScratchFolder() / AName).string());
}

void LookUpEverything(const TVELHtmlExportformate& AFormate) {
  const TVELHtmlExportformatliste& Formate = AFormate.Formate();
  for (std::int32_t I = 0; I < Formate.Count(); ++I) {
    const TVELHtmlExportformat& Format = *Formate.GetItem(I);
    (void)Format.DataClass();
    (void)Format.GetDisplayClassName();
    const TVELHtmlExportformat* const Found =
        FindHtmlExportformat(AFormate, Format.Key(), Format.DataClassType());
    Check(Found != nullptr && &Found->DataClassType() == &Format.DataClassType(),
          "a format is not found by its own key and class");
    if (Format.Is<TVELHtmlSammelExportformat>()) {
      const auto& Collection = static_cast<const TVELHtmlSammelExportformat&>(Format);
      for (std::int32_t J = 0; J < Collection.Formate().Count(); ++J) {
        (void)Collection.Formate().GetItem(J)->Key();
      }
    }
  }
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velora::fuzz::InstallFixedClock();
  velora::RegisterTesselDataObjectsClasses();
  velora::RegisterVELModelClasses();
  velora::RegisterVELHtmlExportformateClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  WriteScratchFile("velora.hfm", TBytes(AData, ASize));
  const UString FileName = ScratchName("velora.hfm");
  const TVELHtmlExportformateSnapshot Loaded = LoadHtmlExportformateFile(FileName);
  Check(Loaded != nullptr && Loaded->FileName() == FileName, "the load gives no storage");

  TTesselDataPtr<TVELHtmlExportformate> Storage = TVELHtmlExportformate::Create(FileName);
  if (!Guarded([&] { Storage->LoadFromFile(); })) {
    Check(Loaded->Formate().IsEmpty(), "a failed load leaves formats");
    return 0;
  }
  Check(Loaded->Formate().Count() == Storage->Formate().Count(),
        "the start-up gives other formats than the storage read");
  LookUpEverything(*Loaded);

  const UString Saved = ScratchName("saved.hfm");
  Storage->SaveToFile(Saved);
  const std::string First = FileBytes(Saved);
  TTesselDataPtr<TVELHtmlExportformate> Again = TVELHtmlExportformate::Create(Saved);
  if (!Guarded([&] { Again->LoadFromFile(); })) {
    Fail("a saved formats file does not load");
  }
  Check(Again->Formate().Count() == Storage->Formate().Count(),
        "a saved formats file reads back other formats");
  Again->SaveToFile();
  Check(FileBytes(Saved) == First, "a saved formats file saves to other bytes");
  return 0;
}
