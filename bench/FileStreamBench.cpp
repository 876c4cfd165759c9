// Sequential reading and writing of a 256 MiB file through the file stream,
// beside plain read(2)/write(2) on a descriptor with the same buffer size. The
// stream's opens (share table, advisory locks) are counted in, once per pass.
#include "foundation/TesselFileStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using velora::TTesselFileAccessMode;
using velora::TTesselFileOpenMode;
using velora::TTesselFileStream;

constexpr std::int64_t FileSize = 256ll << 20;

// A folder of its own below the temporary folder, removed at exit.
class TBenchFolder {
public:
  TBenchFolder() {
    std::string Template =
        (std::filesystem::temp_directory_path() / "velora-bench-XXXXXX").string();
    if (mkdtemp(Template.data()) == nullptr) {
      std::abort();
    }
    FPath = Template;
  }
  ~TBenchFolder() {
    std::error_code Error;
    std::filesystem::remove_all(FPath, Error);
  }
  std::string File(const char* AName) const { return FPath + "/" + AName; }

private:
  std::string FPath;
};

TBenchFolder& Folder() {
  static TBenchFolder Instance;
  return Instance;
}

std::vector<char> Buffer(std::size_t ASize) {
  std::vector<char> Result(ASize);
  for (std::size_t I = 0; I < ASize; ++I) {
    Result[I] = static_cast<char>(I * 131u);
  }
  return Result;
}

void PlainWrite(const std::string& APath, const std::vector<char>& ABuffer) {
  const int Fd = open(APath.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  for (std::int64_t Done = 0; Done < FileSize;) {
    const ssize_t N = write(Fd, ABuffer.data(), ABuffer.size());
    if (N <= 0) {
      std::abort();
    }
    Done += N;
  }
  close(Fd);
}

// The file the read passes take, written once.
const std::string& ReadFile() {
  static const std::string Path = [] {
    std::string P = Folder().File("read.dat");
    PlainWrite(P, Buffer(1 << 20));
    return P;
  }();
  return Path;
}

void BM_FileStream_Write(benchmark::State& AState) {
  const std::vector<char> Data = Buffer(static_cast<std::size_t>(AState.range(0)));
  const velora::UString Name = velora::FromUtf8(Folder().File("stream-write.dat"));
  for (auto _ : AState) {
    TTesselFileStream Stream(Name, TTesselFileOpenMode::fomCreate,
                             TTesselFileAccessMode::famShareExclusive);
    for (std::int64_t Done = 0; Done < FileSize;) {
      Done += Stream.Write(Data.data(), static_cast<std::int64_t>(Data.size()));
    }
  }
  AState.SetBytesProcessed(AState.iterations() * FileSize);
}

void BM_Plain_Write(benchmark::State& AState) {
  const std::vector<char> Data = Buffer(static_cast<std::size_t>(AState.range(0)));
  const std::string Path = Folder().File("plain-write.dat");
  for (auto _ : AState) {
    PlainWrite(Path, Data);
  }
  AState.SetBytesProcessed(AState.iterations() * FileSize);
}

void BM_FileStream_Read(benchmark::State& AState) {
  std::vector<char> Data(static_cast<std::size_t>(AState.range(0)));
  const velora::UString Name = velora::FromUtf8(ReadFile());
  for (auto _ : AState) {
    TTesselFileStream Stream(Name, TTesselFileOpenMode::fomOpenRead,
                             TTesselFileAccessMode::famShareDenyWrite);
    std::int64_t Total = 0;
    while (const std::int64_t N =
               Stream.Read(Data.data(), static_cast<std::int64_t>(Data.size()))) {
      Total += N;
    }
    benchmark::DoNotOptimize(Total);
  }
  AState.SetBytesProcessed(AState.iterations() * FileSize);
}

void BM_Plain_Read(benchmark::State& AState) {
  std::vector<char> Data(static_cast<std::size_t>(AState.range(0)));
  const std::string& Path = ReadFile();
  for (auto _ : AState) {
    const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    std::int64_t Total = 0;
    while (const ssize_t N = read(Fd, Data.data(), Data.size())) {
      if (N < 0) {
        std::abort();
      }
      Total += N;
    }
    close(Fd);
    benchmark::DoNotOptimize(Total);
  }
  AState.SetBytesProcessed(AState.iterations() * FileSize);
}

// Stream and baseline side by side for each buffer size. Writing back dirty
// pages and the machine's other load make single passes noisy, so each case
// runs seven times and the fastest pass is reported beside the median; random
// interleaving (--benchmark_enable_random_interleaving=true) spreads the noise
// over both sides.
void Apply(benchmark::internal::Benchmark* ABenchmark, int ABufferSize) {
  ABenchmark->Arg(ABufferSize)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(7)
      ->ComputeStatistics("min",
                          [](const std::vector<double>& AValues) {
                            return *std::min_element(AValues.begin(), AValues.end());
                          })
      ->ReportAggregatesOnly(true);
}

#define VELORA_BENCH_PAIR(AStream, APlain, ASize)                                                  \
  BENCHMARK(AStream)->Apply([](auto* B) { Apply(B, ASize); });                                     \
  BENCHMARK(APlain)->Apply([](auto* B) { Apply(B, ASize); })

VELORA_BENCH_PAIR(BM_FileStream_Write, BM_Plain_Write, 4 << 10);
VELORA_BENCH_PAIR(BM_FileStream_Write, BM_Plain_Write, 64 << 10);
VELORA_BENCH_PAIR(BM_FileStream_Write, BM_Plain_Write, 1 << 20);
VELORA_BENCH_PAIR(BM_FileStream_Read, BM_Plain_Read, 4 << 10);
VELORA_BENCH_PAIR(BM_FileStream_Read, BM_Plain_Read, 64 << 10);
VELORA_BENCH_PAIR(BM_FileStream_Read, BM_Plain_Read, 1 << 20);

} // namespace
