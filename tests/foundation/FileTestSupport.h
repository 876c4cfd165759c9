// Helpers of the file tests: scripted file operations and file fixtures.
#pragma once

#include "foundation/TesselText.h"
#include "platform/FileShare.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <climits>
#include <unistd.h>

namespace velora {

// File operations whose opens and deletes fail on cue, and whose sleeps only
// advance a clock of their own. Installed for the lifetime of the object.
class TScriptedFileOperations : public platform::TFileOperations {
public:
  // Given the clock (ms slept so far) and the path: an errno value to fail
  // with, or 0 to do the real call.
  using TRule = std::function<int(std::uint64_t AClock, const std::string& APath)>;

  TScriptedFileOperations() { platform::SetFileOperations(this); }
  ~TScriptedFileOperations() override { platform::SetFileOperations(nullptr); }
  TScriptedFileOperations(const TScriptedFileOperations&) = delete;
  TScriptedFileOperations& operator=(const TScriptedFileOperations&) = delete;

  TRule OpenRule;
  TRule UnlinkRule;

  int Open(const char* APath, int AFlags, mode_t AMode) const override {
    const std::lock_guard<std::mutex> Guard(FLock);
    ++FOpens;
    if (OpenRule) {
      if (const int Error = OpenRule(FClock, APath)) {
        errno = Error;
        return -1;
      }
    }
    return platform::TFileOperations::Open(APath, AFlags, AMode);
  }
  int Unlink(const char* APath) const override {
    const std::lock_guard<std::mutex> Guard(FLock);
    ++FUnlinks;
    if (UnlinkRule) {
      if (const int Error = UnlinkRule(FClock, APath)) {
        errno = Error;
        return -1;
      }
    }
    return platform::TFileOperations::Unlink(APath);
  }
  void Sleep(std::uint32_t AMilliseconds) const override {
    const std::lock_guard<std::mutex> Guard(FLock);
    FSleeps.push_back(AMilliseconds);
    FClock += AMilliseconds;
  }

  int Opens() const { return FOpens; }
  int Unlinks() const { return FUnlinks; }
  const std::vector<std::uint32_t>& Sleeps() const { return FSleeps; }
  std::uint64_t Clock() const { return FClock; }

private:
  mutable std::mutex FLock;
  mutable int FOpens = 0;
  mutable int FUnlinks = 0;
  mutable std::vector<std::uint32_t> FSleeps;
  mutable std::uint64_t FClock = 0;
};

inline void WriteFileBytes(const std::string& APath, const std::string& ABytes) {
  std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
  Out << ABytes;
}

inline std::string ReadFileBytes(const std::string& APath) {
  std::ifstream In(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// How many descriptors of this process refer to the file.
inline int OpenDescriptorCount(const std::string& APath) {
  const std::filesystem::path Target = std::filesystem::canonical(APath);
  int Count = 0;
  for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    char Buffer[PATH_MAX];
    const ssize_t N = readlink(Entry.path().c_str(), Buffer, sizeof(Buffer));
    if (N > 0 && std::string(Buffer, static_cast<std::size_t>(N)) == Target.string()) {
      ++Count;
    }
  }
  return Count;
}

} // namespace velora
