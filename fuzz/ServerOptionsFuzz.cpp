// The options file as the start-up loads it (LoadServerOptions), and the
// language file name its language gives.
//
// Promises: loading never raises; a file that fails gives the product
// language and keeps the failure; a file that loads saves to a form that
// loads again and saves to the same bytes; a language that passes the code
// check names a file beside the program and nowhere else.
#include "foundation/TesselFilePath.h"
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"
#include "server/VELServerConfiguration.h"

#include <fstream>
#include <iterator>
#include <string>

namespace velora::fuzz {
namespace {

TVELInstallationPaths PathsFor(const std::string& AFileName) {
  TVELInstallationPaths Paths;
  Paths.ServerOptionsFile = FromUtf8((ScratchFolder() / AFileName).string());
  Paths.ServerProductLanguage = u"DE";
  return Paths;
}

std::string FileBytes(const UString& AFileName) {
  std::ifstream In(ToUtf8(AFileName), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velora::fuzz::InstallFixedClock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const TVELInstallationPaths Paths = PathsFor("veloraServer.opt");
  WriteScratchFile("veloraServer.opt", TBytes(AData, ASize));
  const auto Options = LoadServerOptions(Paths);
  Check(!Options->Modified(), "loaded options are modified");
  if (Options->LoadFailure().Failed) {
    Check(Options->Language() == u"DE", "failed options hold another language");
    return 0;
  }
  const UString Program = u"/opt/velora-6.0/bin/veloraServer";
  if (IsValidLanguageCode(Options->Language())) {
    const UString Name = LanguageFileName(Program, Options->Language());
    Check(TTesselFilePath::GetDirectoryName(Name) == u"/opt/velora-6.0/bin",
          "a language file outside the program's folder");
    Check(Name == Program + u"." + Options->Language() + u".lng", "an odd language file name");
  }
  const TVELInstallationPaths SavedPaths = PathsFor("saved.opt");
  Options->SaveToFile(SavedPaths.ServerOptionsFile);
  const std::string First = FileBytes(SavedPaths.ServerOptionsFile);
  const auto Reloaded = LoadServerOptions(SavedPaths);
  if (Reloaded->LoadFailure().Failed) {
    std::fprintf(stderr, "%s\n", ToUtf8(Reloaded->LoadFailure().Message).c_str());
    Fail("saved options do not load");
  }
  // Lone surrogates become U+FFFD in UTF-8; every other text reads back as it was.
  bool HasSurrogate = false;
  for (const char16_t C : Options->Language()) {
    HasSurrogate = HasSurrogate || (C >= 0xD800 && C <= 0xDFFF);
  }
  Check(HasSurrogate || Reloaded->Language() == Options->Language(),
        "the language reads back otherwise");
  Reloaded->SaveToFile();
  Check(FileBytes(SavedPaths.ServerOptionsFile) == First, "saved options save otherwise");
  return 0;
}
