// The log configuration (`TTesselLogManager::ConfigureFrom`) on a manager of
// its own: the XML form read, and the sinks it names created and freed.
//
// Relative file names of sinks lie in the scratch folder, which is emptied
// after every run; a sink's file elsewhere (an absolute name in the input) is
// removed again at once. Entries are not logged: the debugger sink would write
// them to the journal.
#include "foundation/TesselLogs.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  const std::filesystem::path Folder = ScratchFolder() / "logs";
  std::filesystem::create_directory(Folder);
  const std::filesystem::path Config = Folder / "fuzz.log.config";
  {
    std::ofstream Out(Config, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(AData), static_cast<std::streamsize>(ASize));
  }
  std::vector<std::filesystem::path> Files;
  {
    TTesselLogManager Manager;
    Manager.ConfigureFrom(FromUtf8(Config.string()));
    for (std::int32_t I = 0; I < Manager.LogCount(); ++I) {
      const TTesselAbstractLog* Log = Manager.Logs(I);
      if (const auto* Text = dynamic_cast<const TTesselTextLog*>(Log)) {
        Files.emplace_back(ToUtf8(Text->LogFileName()));
      } else if (const auto* CSV = dynamic_cast<const TTesselCSVLog*>(Log)) {
        Files.emplace_back(ToUtf8(CSV->LogFileName()));
      }
    }
    for (std::int32_t I = 0; I < Manager.NamespaceCount(); ++I) {
      Manager.IsEnabled(Manager.Namespaces(I));
    }
  }
  std::error_code Error;
  for (const std::filesystem::path& File : Files) {
    if (!File.empty() && std::filesystem::is_regular_file(File, Error)) {
      std::filesystem::remove(File, Error);
    }
  }
  std::filesystem::remove_all(Folder, Error);
  return 0;
}
