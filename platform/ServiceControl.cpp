/*
 * Keeps one process-wide service manager behind a lock, building the systemd one on the first read
 * if none was set, and supplies the real pause and the quoting of command lines.
 */
#include "platform/ServiceControl.h"

#include "platform/ServiceControlSystemd.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace velora::platform {

void TServiceControl::Sleep(std::uint32_t AMilliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}

namespace {
std::mutex GControlLock;
std::shared_ptr<TServiceControl> GControl;
} // namespace

std::shared_ptr<TServiceControl> GetServiceControl() {
  const std::lock_guard<std::mutex> Guard(GControlLock);
  // Also true after SetServiceControl was given null, so a null brings a systemd manager back at
  // the next read.
  if (!GControl) {
    GControl = CreateSystemdServiceControl(TSystemdServiceOptions());
  }
  return GControl;
}

void SetServiceControl(std::shared_ptr<TServiceControl> AControl) {
  const std::lock_guard<std::mutex> Guard(GControlLock);
  GControl = std::move(AControl);
}

std::string JoinCommandLine(const std::vector<std::string>& AnArguments) {
  std::string Result;
  for (const std::string& Argument : AnArguments) {
    // An empty argument still adds its two quotes, so Result is empty only before the first
    // argument.
    if (!Result.empty()) {
      Result += ' ';
    }
    if (!Argument.empty() && Argument.find_first_of(" \t\"") == std::string::npos) {
      Result += Argument;
      continue;
    }
    // Backslashes count only before a quote: there they are doubled, and the
    // quote gets one of its own.
    Result += '"';
    std::size_t Backslashes = 0;
    for (const char C : Argument) {
      if (C == '\\') {
        ++Backslashes;
        continue;
      }
      if (C == '"') {
        Result.append(Backslashes * 2 + 1, '\\');
      } else {
        Result.append(Backslashes, '\\');
      }
      Backslashes = 0;
      Result += C;
    }
    Result.append(Backslashes * 2, '\\');
    Result += '"';
  }
  return Result;
}

} // namespace velora::platform
