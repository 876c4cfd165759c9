// Environment variables and folders that tests set up and take down again.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velora {

// Sets (or, with nullptr, removes) environment variables for the lifetime of
// the object, then restores what was there before.
class TScopedEnvironment {
public:
  TScopedEnvironment() = default;
  TScopedEnvironment(const TScopedEnvironment&) = delete;
  TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;
  ~TScopedEnvironment() {
    for (auto It = FSaved.rbegin(); It != FSaved.rend(); ++It) {
      if (It->second) {
        setenv(It->first.c_str(), It->second->c_str(), 1);
      } else {
        unsetenv(It->first.c_str());
      }
    }
  }

  void Set(const std::string& AName, const char* AValue) {
    const char* Old = std::getenv(AName.c_str());
    FSaved.emplace_back(AName, Old ? std::optional<std::string>(Old) : std::nullopt);
    if (AValue != nullptr) {
      setenv(AName.c_str(), AValue, 1);
    } else {
      unsetenv(AName.c_str());
    }
  }
  void Set(const std::string& AName, const std::string& AValue) { Set(AName, AValue.c_str()); }

private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// A fresh folder below the system's temporary folder, removed with everything
// in it at the end.
class TTempFolder {
public:
  TTempFolder() {
    std::string Template = (std::filesystem::temp_directory_path() / "velora-test-XXXXXX").string();
    if (mkdtemp(Template.data()) != nullptr) {
      FPath = Template;
    }
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  ~TTempFolder() {
    std::error_code Error;
    if (!FPath.empty()) {
      std::filesystem::remove_all(FPath, Error);
    }
  }
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

} // namespace velora
