// Reading a 100 MiB UTF-8 text file line by line through the text reader,
// against std::getline on an std::ifstream of the same file.
//
// The file (German words with umlauts, lines of 10 to 120 bytes, CR LF) is
// made once in a temporary folder and removed at exit; the first read is an
// untimed warm-up, so both sides read from the page cache. The reader cases
// report their time as a multiple of the getline time ("x_getline").
#include "foundation/TesselTextIO.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace velora {
namespace {

// Generates the text once, on the first call of File(), and then times complete passes over it.
// The benchmarks fetch the path before their loops, so generation stays out of the measured time.
// Each pass opens the file anew and reads to its end inside Timed. The getline case leaves its
// seconds per read in GetlineSecondsPerRead, and Report divides the reader cases' time by it, so
// the getline case has to run first.
constexpr std::int64_t FileBytes = std::int64_t{100} << 20;

// Common German words and the words of timetables: about one byte in sixty
// belongs to a non-ASCII character, as in German prose.
constexpr std::string_view Vocabulary =
    "der die und in den von zu das mit sich des auf f\303\274r ist im dem nicht ein "
    "eine als auch es an werden aus er hat dass sie nach wird bei einer um am sind "
    "noch wie einem \303\274ber einen so zum war haben nur oder aber vor zur bis "
    "mehr durch man Lehrer Klasse Raum Fach Stunde Woche Montag Dienstag Mittwoch "
    "Donnerstag Freitag Vertretung Aufsicht Pause Kurs 7a Sch\303\274ler "
    "Pr\303\274fung Stra\303\237e R\303\244ume 3,50 \342\202\254";

// A read-only stream over a POSIX file descriptor, for this benchmark only.
class TFdStream : public TStream {
public:
  explicit TFdStream(const std::string& APath) : FFd(::open(APath.c_str(), O_RDONLY)) {
    if (FFd < 0) {
      throw std::runtime_error("cannot open " + APath);
    }
  }
  ~TFdStream() override { ::close(FFd); }

  // A read interrupted by a signal is repeated. Other errors return 0, the same value as the end
  // of the file.
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    for (;;) {
      const ssize_t N = ::read(FFd, ABuffer, static_cast<std::size_t>(ACount));
      if (N >= 0 || errno != EINTR) {
        return N < 0 ? 0 : N;
      }
    }
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  // Returns the new offset, or -1 if lseek fails.
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    const int Whence = AOrigin == TSeekOrigin::soBeginning
                           ? SEEK_SET
                           : (AOrigin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END);
    return ::lseek(FFd, AOffset, Whence);
  }

private:
  int FFd;
};

class TTextFile {
public:
  TTextFile() {
    // mkdtemp replaces the X characters in place, so Pattern must be writable and holds the real
    // folder name afterwards.
    std::string Pattern = (std::filesystem::temp_directory_path() / "velora-textbench-XXXXXX");
    if (!::mkdtemp(Pattern.data())) {
      throw std::runtime_error("cannot make a temporary folder");
    }
    FFolder = Pattern;
    FPath = (FFolder / "text.txt").string();
    Generate();
  }
  ~TTextFile() {
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code Ignored;
    std::filesystem::remove_all(FFolder, Ignored);
  }
  const std::string& Path() const { return FPath; }
  // Bytes per non-ASCII character.
  double NonAsciiSpacing() const {
    return static_cast<double>(FileBytes) / static_cast<double>(FNonAscii);
  }

private:
  void Generate() {
    std::vector<std::string_view> Words;
    for (std::size_t I = 0; I < Vocabulary.size();) {
      // After the last word find returns npos. The minimum turns that into the size, and J + 1
      // then ends the loop.
      const std::size_t J = std::min(Vocabulary.find(' ', I), Vocabulary.size());
      Words.push_back(Vocabulary.substr(I, J - I));
      I = J + 1;
    }
    std::ofstream Out(FPath, std::ios::binary);
    std::string Block;
    // The fixed seed gives the same text on every run.
    std::uint32_t Seed = 12345;
    std::int64_t Written = 0;
    while (Written < FileBytes) {
      Block.clear();
      while (Block.size() < (1u << 20)) {
        Seed = Seed * 1103515245u + 12345u;
        // The remainder is 0 to 110, so the target is 10 to 120 bytes. Whole words are added until
        // it is reached: "der die " has 8 bytes, so a target of 10 takes one more word.
        const std::size_t Target = 10 + (Seed >> 16) % 111;
        std::size_t Start = Block.size();
        while (Block.size() - Start < Target) {
          Seed = Seed * 1103515245u + 12345u;
          Block += Words[(Seed >> 16) % Words.size()];
          Block += ' ';
        }
        Block += "\r\n";
      }
      // Blocks slightly exceed 1 MiB, so the last one is cut to make the file exactly FileBytes
      // long. The cut may fall inside a line.
      const auto N = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(Block.size()), FileBytes - Written));
      Out.write(Block.data(), static_cast<std::streamsize>(N));
      // Counts only UTF-8 lead bytes. Continuation bytes lie between 0x80 and 0xBF, so the three
      // bytes of the euro sign count once.
      FNonAscii += std::count_if(Block.begin(), Block.begin() + static_cast<std::ptrdiff_t>(N),
                                 [](char C) { return static_cast<unsigned char>(C) >= 0xC0; });
      Written += static_cast<std::int64_t>(N);
    }
    // Flushes the buffered tail, which the warm-up would otherwise miss.
    Out.close();
    // Warm-up: the file into the page cache.
    std::ifstream In(FPath, std::ios::binary);
    std::string Line;
    while (std::getline(In, Line)) {
    }
  }

  std::filesystem::path FFolder;
  std::string FPath;
  std::int64_t FNonAscii = 0;
};

const TTextFile& File() {
  static const TTextFile Instance;
  return Instance;
}

// Zero means that no getline run has finished, for example when a filter leaves it out. Report
// then omits the ratio.
double GetlineSecondsPerRead = 0;

// Objects local to ARun are destroyed before the second clock reading, so closing the file is
// timed too.
template <class F> double Timed(F&& ARun) {
  const auto Start = std::chrono::steady_clock::now();
  ARun();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void Report(benchmark::State& State, double ASeconds, std::int64_t ALines) {
  State.SetBytesProcessed(State.iterations() * FileBytes);
  State.counters["lines"] = static_cast<double>(ALines);
  if (GetlineSecondsPerRead > 0) {
    // ASeconds is the sum over all iterations: 5 s in 10 iterations against 0.25 s per getline
    // read gives 2.
    State.counters["x_getline"] =
        ASeconds / static_cast<double>(State.iterations()) / GetlineSecondsPerRead;
  }
}

void BM_StdGetline(benchmark::State& State) {
  const std::string& Path = File().Path();
  double Seconds = 0;
  std::int64_t Lines = 0;
  for (auto _ : State) {
    Seconds += Timed([&] {
      std::ifstream In(Path, std::ios::binary);
      std::string Line;
      // Reset in each pass, so the counter shows the lines of one read.
      Lines = 0;
      while (std::getline(In, Line)) {
        benchmark::DoNotOptimize(Line.data());
        ++Lines;
      }
    });
  }
  // The library may call this function several times with growing iteration counts; the last
  // call's value remains.
  GetlineSecondsPerRead = Seconds / static_cast<double>(State.iterations());
  State.SetBytesProcessed(State.iterations() * FileBytes);
  State.counters["lines"] = static_cast<double>(Lines);
  State.counters["bytes_per_non_ascii"] = File().NonAsciiSpacing();
}

void BM_TextReaderReadLine(benchmark::State& State) {
  const std::string& Path = File().Path();
  const auto BufferSize = static_cast<std::int32_t>(State.range(0));
  double Seconds = 0;
  std::int64_t Lines = 0;
  for (auto _ : State) {
    Seconds += Timed([&] {
      // Declared before the reader, so the stream is destroyed after it.
      TFdStream S(Path);
      TTesselTextReader R(S, &TEncoding::UTF8(), false, BufferSize);
      Lines = 0;
      // An empty string ends the loop. This works because every generated line has text before its
      // CR LF; a blank line would stop the pass early.
      for (UString Line = R.ReadLine(); !Line.empty(); Line = R.ReadLine()) {
        benchmark::DoNotOptimize(Line.data());
        ++Lines;
      }
    });
  }
  Report(State, Seconds, Lines);
}

void BM_TextReaderRead(benchmark::State& State) {
  const std::string& Path = File().Path();
  double Seconds = 0;
  for (auto _ : State) {
    Seconds += Timed([&] {
      TFdStream S(Path);
      TTesselTextReader R(S, &TEncoding::UTF8(), false, 65536);
      char16_t C;
      // The sum uses every character, so the compiler cannot drop the loop's work.
      std::uint32_t Sum = 0;
      while (R.Read(C)) {
        Sum += C;
      }
      benchmark::DoNotOptimize(Sum);
    });
  }
  // This case counts no lines, so its counter shows 0.
  Report(State, Seconds, 0);
}

// Benchmarks run in the order of registration, so this one must stay ahead of the reader cases.
BENCHMARK(BM_StdGetline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextReaderReadLine)
    ->ArgName("buffer")
    ->Arg(0)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TextReaderRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velora
