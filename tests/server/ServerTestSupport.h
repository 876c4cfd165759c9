// Helpers of the server tests: an installation of its own below a temporary
// folder, and a capture of log entries.
#pragma once

#include "foundation/TesselLogs.h"
#include "foundation/TesselPreferences.h"
#include "foundation/TesselRegistry.h"
#include "server/VELPaths.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velora {

// The special folders of the installation redirected into a temporary folder
// (their environment variables, see platform/SpecialFolders.h), so the
// registry store files and the product folders lie there too; the program
// folder has a dot in a folder name.
class TTestInstallation {
public:
  TTestInstallation() {
    Environment.Set("VELORA_APPDATA_DIR", AppData());
    Environment.Set("VELORA_COMMON_APPDATA_DIR", CommonAppData());
    Environment.Set("VELORA_COMMON_DOCUMENTS_DIR", CommonDocuments());
    for (const std::string& Folder :
         {AppData(), CommonAppData(), CommonDocuments(), Bin(), AppData() + "/velora/registry",
          CommonAppData() + "/velora/registry"}) {
      std::filesystem::create_directories(Folder);
    }
  }

  std::string Root() const { return Temp.Path(); }
  std::string AppData() const { return Temp.Path() + "/appdata"; }
  std::string CommonAppData() const { return Temp.Path() + "/common"; }
  std::string CommonDocuments() const { return Temp.Path() + "/documents"; }
  std::string Bin() const { return Temp.Path() + "/opt/velora-6.0/bin"; }
  // The product folders.
  std::string User() const { return AppData() + "/Halden Systems/velora 6"; }
  std::string Common() const { return CommonAppData() + "/Halden Systems/velora 6"; }

  // {U} and {C} the product folders, {appdata}, {common}, {docs}, {bin}.
  std::string Expand(std::string AText) const {
    const std::pair<const char*, std::string> Marks[] = {{"{U}", User()},
                                                         {"{C}", Common()},
                                                         {"{appdata}", AppData()},
                                                         {"{common}", CommonAppData()},
                                                         {"{docs}", CommonDocuments()},
                                                         {"{bin}", Bin()}};
    for (const auto& [Mark, Value] : Marks) {
      for (std::size_t P = AText.find(Mark); P != std::string::npos;
           P = AText.find(Mark, P + Value.size())) {
        AText.replace(P, std::char_traits<char>::length(Mark), Value);
      }
    }
    return AText;
  }

  TVELInstallationPaths Compute() const { return ComputeInstallationPaths(FromUtf8(Bin())); }

  static void PutString(HKEY ARoot, UStringView AModule, UStringView AName, UStringView AValue) {
    TRegistry Registry(ARoot, KEY_ALL_ACCESS);
    ASSERT_TRUE(Registry.OpenKey(UString(VELRegistryKey) + u"\\" + UString(AModule), true));
    Registry.WriteString(AName, AValue);
  }
  static void PutInteger(HKEY ARoot, UStringView AModule, UStringView AName, std::int32_t AValue) {
    TRegistry Registry(ARoot, KEY_ALL_ACCESS);
    ASSERT_TRUE(Registry.OpenKey(UString(VELRegistryKey) + u"\\" + UString(AModule), true));
    Registry.WriteInteger(AName, AValue);
  }

  // A paths file in the preferences form, written by the preferences class.
  static void WritePathsFile(const std::string& AFileName,
                             const std::vector<std::pair<UString, UString>>& AValues,
                             UStringView AKey = VELPathsKey) {
    std::filesystem::create_directories(std::filesystem::path(AFileName).parent_path());
    TTesselXMLPreferences Preferences(FromUtf8(AFileName), true);
    ASSERT_TRUE(Preferences.OpenKey(AKey, true));
    for (const auto& [Name, Value] : AValues) {
      Preferences.WriteString(Name, Value);
    }
    Preferences.FlushBuffer();
  }

private:
  TTempFolder Temp;
  TScopedEnvironment Environment;
};

} // namespace velora
