// The log manager: entries of a namespace that is not enabled beside an empty
// call with the same arguments (the price every socket send pays when its
// namespace is off), and entries to a text-file sink beside formatting the same
// lines by hand and writing them in the same blocks.
#include "foundation/TesselFilePath.h"
#include "foundation/TesselLogs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using velora::FromUtf8;
using velora::ToUtf8;
using velora::TTesselLogEventType;
using velora::TTesselLogManager;
using velora::TTesselTextLog;
using velora::UString;
using velora::UStringView;

constexpr UStringView Text = u"(12) 1460 Bytes data send";
constexpr UStringView SendNamespace = u"Tessel.System.Sockets.Send";

// Files grow by some hundred megabytes per run otherwise; a file cut back to
// nothing is written on as a sparse file.
constexpr std::int64_t TruncateEvery = 1 << 16;

class TBenchFolder {
public:
  TBenchFolder() {
    std::string Template =
        (std::filesystem::temp_directory_path() / "velora-logbench-XXXXXX").string();
    if (mkdtemp(Template.data()) != nullptr) {
      FPath = Template;
    }
  }
  ~TBenchFolder() {
    std::error_code Error;
    std::filesystem::remove_all(FPath, Error);
  }
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

[[gnu::noinline]] void EmptyEntry(TTesselLogEventType AEventType, UStringView AEventText,
                                  UStringView ANamespace) {
  benchmark::DoNotOptimize(AEventType);
  benchmark::DoNotOptimize(AEventText.data());
  benchmark::DoNotOptimize(ANamespace.data());
}

void BM_EmptyCall(benchmark::State& AState) {
  for (auto _ : AState) {
    EmptyEntry(TTesselLogEventType::letDebugInfo, Text, SendNamespace);
  }
}
BENCHMARK(BM_EmptyCall);

// No configuration: no sink, no namespace.
void BM_DisabledNamespace_NothingConfigured(benchmark::State& AState) {
  TTesselLogManager Manager;
  for (auto _ : AState) {
    Manager.AddEntry(TTesselLogEventType::letDebugInfo, Text, SendNamespace);
  }
}
BENCHMARK(BM_DisabledNamespace_NothingConfigured);

// A text sink and the remote server's namespaces are on, the sockets' are not
// (the usual configuration of a server).
void BM_DisabledNamespace_OthersEnabled(benchmark::State& AState) {
  TBenchFolder Folder;
  TTesselLogManager Manager;
  Manager.AddLog(
      std::make_unique<TTesselTextLog>(FromUtf8(Folder.Path() + "/server.log"), 1024, true, 0));
  Manager.AddNamespace(u"Tessel.System.Remoting");
  Manager.AddNamespace(u"Tessel.Remote.ServerInfo");
  for (auto _ : AState) {
    Manager.AddEntry(TTesselLogEventType::letDebugInfo, Text, SendNamespace);
  }
}
BENCHMARK(BM_DisabledNamespace_OthersEnabled);

// The worst case: an enabled namespace of the same length and last letter, so
// the texts are compared ("Tessel.System.Sockets.Send" against ".Sockets.Rend").
void BM_DisabledNamespace_LookalikeEnabled(benchmark::State& AState) {
  TBenchFolder Folder;
  TTesselLogManager Manager;
  Manager.AddLog(
      std::make_unique<TTesselTextLog>(FromUtf8(Folder.Path() + "/server.log"), 1024, true, 0));
  Manager.AddNamespace(u"Tessel.System.Remoting");
  Manager.AddNamespace(u"Tessel.System.Sockets.Recv");
  Manager.AddNamespace(u"Tessel.System.Sockets.Rend");
  for (auto _ : AState) {
    Manager.AddEntry(TTesselLogEventType::letDebugInfo, Text, SendNamespace);
  }
}
BENCHMARK(BM_DisabledNamespace_LookalikeEnabled);

// Entries through the manager into a buffered text file (1024 lines a block).
// The short form takes the clock and the calling user's name.
void BM_TextFileSink(benchmark::State& AState) {
  TBenchFolder Folder;
  TTesselLogManager Manager;
  auto Log =
      std::make_unique<TTesselTextLog>(FromUtf8(Folder.Path() + "/server.log"), 1024, true, 0);
  const std::string File = ToUtf8(Log->LogFileName());
  Manager.AddLog(std::move(Log));
  Manager.AddNamespace(SendNamespace);
  std::int64_t Count = 0;
  for (auto _ : AState) {
    Manager.AddEntry(TTesselLogEventType::letDebugInfo, Text, SendNamespace);
    if (++Count % TruncateEvery == 0) {
      benchmark::DoNotOptimize(truncate(File.c_str(), 0));
    }
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_TextFileSink);

// The same with the time stamp and the user given.
void BM_TextFileSink_StampGiven(benchmark::State& AState) {
  TBenchFolder Folder;
  TTesselLogManager Manager;
  auto Log =
      std::make_unique<TTesselTextLog>(FromUtf8(Folder.Path() + "/server.log"), 1024, true, 0);
  const std::string File = ToUtf8(Log->LogFileName());
  Manager.AddLog(std::move(Log));
  Manager.AddNamespace(SendNamespace);
  const velora::TDateTime Stamp = velora::EncodeDateTime(2024, 1, 31, 14, 5, 9, 0);
  std::int64_t Count = 0;
  for (auto _ : AState) {
    Manager.AddEntry(TTesselLogEventType::letDebugInfo, Text, SendNamespace, Stamp, u"SYSTEM");
    if (++Count % TruncateEvery == 0) {
      benchmark::DoNotOptimize(truncate(File.c_str(), 0));
    }
  }
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_TextFileSink_StampGiven);

// Baseline: the same line made with snprintf from a fixed stamp and user,
// collected and written with write(2) every 1024 lines.
void BM_TextFileBaseline(benchmark::State& AState) {
  TBenchFolder Folder;
  const std::string File = Folder.Path() + "/baseline.log";
  const int Handle = open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string TextBytes = ToUtf8(Text);
  const std::string NamespaceBytes = ToUtf8(SendNamespace);
  std::string Buffer;
  int Lines = 0;
  std::int64_t Count = 0;
  char Line[256];
  for (auto _ : AState) {
    const int N = std::snprintf(
        Line, sizeof(Line), "%02d.%02d.%04d %02d:%02d.%02d - [%s] [%s] [%s] %s\r\n", 31, 1, 2024,
        14, 5, 9, "SYSTEM", NamespaceBytes.c_str(), "DEBUG INFO", TextBytes.c_str());
    Buffer.append(Line, static_cast<std::size_t>(N));
    if (++Lines == 1024) {
      benchmark::DoNotOptimize(write(Handle, Buffer.data(), Buffer.size()));
      Buffer.clear();
      Lines = 0;
    }
    if (++Count % TruncateEvery == 0) {
      benchmark::DoNotOptimize(ftruncate(Handle, 0));
    }
  }
  close(Handle);
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_TextFileBaseline);

} // namespace
