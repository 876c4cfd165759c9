// The colours file "velora.colors" and the site file "velora.site" as the
// start-up loads them (LoadColors, LoadSiteInfo).
//
// Option byte: bit 0 the site file instead of the colours file.
//
// Promises: loading never raises; a file that the storage cannot read gives
// exactly the defaults (the colours) or an empty owner record (the site); a
// file that loads gives what the storage read, saves to a form that loads to
// the same values and saves to the same bytes.
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"
#include "model/VELModelRegistration.h"
#include "publishing/VELColors.h"
#include "publishing/VELSiteInfo.h"

#include <fstream>
#include <iterator>
#include <string>

namespace velora::fuzz {
namespace {

TVELInstallationPaths PathsFor(const std::string& AName) {
  TVELInstallationPaths Paths;
  Paths.ColorsFile = FromUtf8((ScratchFolder() / (AName + ".colors")).string());
  Paths.SiteFile = FromUtf8((ScratchFolder() / (AName + ".site")).string());
  return Paths;
}

std::string FileBytes(const UString& AFileName) {
  std::ifstream In(ToUtf8(AFileName), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

bool SameOwner(const TVELBesitzer& A, const TVELBesitzer& B) {
  return A.Email() == B.Email() && A.Homepage() == B.Homepage() &&
         A.Identifikation() == B.Identifikation() && A.Land() == B.Land() &&
         A.DisplayName() == B.DisplayName() && A.Name1() == B.Name1() && A.Name2() == B.Name2() &&
         A.Name3() == B.Name3() && A.PLZ() == B.PLZ() && A.Region() == B.Region() &&
         A.Remarks() == B.Remarks() && A.Dienststelle() == B.Dienststelle() &&
         A.Schultyp() == B.Schultyp() && A.Stadt() == B.Stadt() && A.Strasse() == B.Strasse() &&
         A.Name() == B.Name() && A.Site() == B.Site() && A.Verantwortlich() == B.Verantwortlich();
}

void Colors(TBytes AData) {
  const TVELInstallationPaths Paths = PathsFor("velora");
  WriteScratchFile("velora.colors", AData);
  const TVELColors Loaded = LoadColors(Paths);
  const auto Storage = TVELColorsStorage::Create(Paths);
  if (!Guarded([&] { Storage->LoadFromFile(); })) {
    Check(Loaded == TVELColors(), "a failed load leaves other than the defaults");
    return;
  }
  Check(Loaded == Storage->Colors(), "the start-up gives other colours than the storage read");
  const TVELInstallationPaths Saved = PathsFor("saved");
  Storage->SaveToFile(Saved.ColorsFile);
  const std::string First = FileBytes(Saved.ColorsFile);
  Check(LoadColors(Saved) == Loaded, "saved colours read back otherwise");
  const auto Again = TVELColorsStorage::Create(Saved);
  Again->LoadFromFile();
  Again->SaveToFile();
  Check(FileBytes(Saved.ColorsFile) == First, "saved colours save otherwise");
}

void Site(TBytes AData) {
  const TVELInstallationPaths Paths = PathsFor("velora");
  WriteScratchFile("velora.site", AData);
  const TVELSiteInfo Loaded = LoadSiteInfo(Paths);
  const auto Storage = TVELSiteStorage::Create(Paths);
  if (!Guarded([&] { Storage->LoadFromFile(); })) {
    Check(SameOwner(Loaded.Besitzer(), TVELSiteInfo().Besitzer()),
          "a failed load leaves other than an empty owner record");
    return;
  }
  Check(SameOwner(Loaded.Besitzer(), Storage->Besitzer()),
        "the start-up gives another owner than the storage read");
  const TVELInstallationPaths Saved = PathsFor("saved");
  Storage->SaveToFile(Saved.SiteFile);
  const std::string First = FileBytes(Saved.SiteFile);
  Check(SameOwner(LoadSiteInfo(Saved).Besitzer(), Loaded.Besitzer()),
        "a saved owner reads back otherwise");
  const auto Again = TVELSiteStorage::Create(Saved);
  Again->LoadFromFile();
  Again->SaveToFile();
  Check(FileBytes(Saved.SiteFile) == First, "a saved owner saves otherwise");
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velora::fuzz::InstallFixedClock();
  velora::RegisterTesselDataObjectsClasses();
  velora::RegisterVELModelClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora::fuzz;
  const TInput Input = SplitOptions(AData, ASize);
  if ((Input.Options & 1) != 0) {
    Site(Input.Data);
  } else {
    Colors(Input.Data);
  }
  return 0;
}
