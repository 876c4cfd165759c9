// What the benchmarks that run a server on a site of their own share: a
// failed set-up ends the program, fresh IDs, and a temporary data folder
// that goes with the program.
#pragma once

#include "foundation/TesselGuid.h"
#include "foundation/TesselUtils.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace velora::bench {

[[noreturn]] inline void Fail(const char* AWhat) {
  std::fprintf(stderr, "%s\n", AWhat);
  std::abort();
}

inline TGUID NewID() {
  TGUID ID;
  NewGuid(ID);
  return ID;
}

// A new folder below the system's temporary folder, removed with everything
// in it when the program ends.
inline std::string TemporaryFolder() {
  static std::mutex Lock;
  static std::vector<std::string> Folders;
  std::string Template = (std::filesystem::temp_directory_path() / "velora-bench-XXXXXX").string();
  if (mkdtemp(Template.data()) == nullptr) {
    Fail("no temporary folder");
  }
  const std::lock_guard Guard(Lock);
  if (Folders.empty()) {
    std::atexit([] {
      for (const std::string& Folder : Folders) {
        std::error_code Error;
        std::filesystem::remove_all(Folder, Error);
      }
    });
  }
  Folders.push_back(Template);
  return Template;
}

} // namespace velora::bench
