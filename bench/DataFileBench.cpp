// Saving a storage of 100 000 objects to a file, flush to disk included,
// beside writing the same bytes with plain write() and fsync():
//   - SaveToFile: the form into memory, the temporary file beside the
//     document in 1 MiB blocks, fsync, rename onto the document, fsync of
//     the folder (argument 0: XML form, 1: binary form);
//   - PlainWriteFsync: open, write() of the finished bytes of that form,
//     fsync, close of the document itself: the limit of the disk;
//   - Serialise: the form into memory alone, the part of SaveToFile that is
//     no disk work.
// The files go to VELORA_BENCH_DIR, else to a folder below the current one
// (not /tmp, which may be a RAM disk where fsync costs nothing).
#include "BenchStorage.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataXML.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace velora::bench {
namespace {

namespace fs = std::filesystem;

struct TFixture {
  TFixture() : Storage(MakeBenchStorage()) {
    const char* Dir = std::getenv("VELORA_BENCH_DIR");
    Folder = Dir != nullptr ? fs::path(Dir) : fs::current_path() / "DataFileBench.files";
    fs::create_directories(Folder);
    for (const TTesselDataFileFormat Format :
         {TTesselDataFileFormat::ffXML, TTesselDataFileFormat::ffBinary}) {
      TTesselMemoryStream Stream;
      if (Format == TTesselDataFileFormat::ffXML) {
        SaveStorageToXMLStream(*Storage, Stream);
      } else {
        SaveStorageToBinaryStream(*Storage, Stream);
      }
      Bytes[static_cast<int>(Format)].assign(reinterpret_cast<const char*>(Stream.Memory()),
                                             static_cast<std::size_t>(Stream.GetSize()));
    }
  }
  ~TFixture() {
    std::error_code Error;
    fs::remove_all(Folder, Error);
  }
  TTesselDataPtr<TBenchStorage> Storage;
  fs::path Folder;
  std::string Bytes[2];
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

TTesselDataFileFormat FormatOf(const benchmark::State& AState) {
  return AState.range(0) == 0 ? TTesselDataFileFormat::ffXML : TTesselDataFileFormat::ffBinary;
}

void SetBytes(benchmark::State& AState) {
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) *
                           static_cast<std::int64_t>(Fixture().Bytes[AState.range(0)].size()));
}

void BM_SaveToFile(benchmark::State& AState) {
  TFixture& F = Fixture();
  F.Storage->SetFileFormat(FormatOf(AState));
  const UString Name = FromUtf8((F.Folder / "Plan.doc").string());
  for (auto _ : AState) {
    F.Storage->SaveToFile(Name);
  }
  SetBytes(AState);
}
BENCHMARK(BM_SaveToFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWriteFsync(benchmark::State& AState) {
  TFixture& F = Fixture();
  const std::string& Bytes = F.Bytes[AState.range(0)];
  const std::string Name = (F.Folder / "Plain.doc").string();
  for (auto _ : AState) {
    const int Handle = open(Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Handle < 0) {
      AState.SkipWithError("open failed");
      break;
    }
    std::size_t Done = 0;
    while (Done < Bytes.size()) {
      const ssize_t N = write(Handle, Bytes.data() + Done, Bytes.size() - Done);
      if (N <= 0) {
        break;
      }
      Done += static_cast<std::size_t>(N);
    }
    fsync(Handle);
    close(Handle);
    if (Done != Bytes.size()) {
      AState.SkipWithError("write failed");
      break;
    }
  }
  SetBytes(AState);
}
BENCHMARK(BM_PlainWriteFsync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Serialise(benchmark::State& AState) {
  TFixture& F = Fixture();
  for (auto _ : AState) {
    TTesselMemoryStream Stream;
    if (FormatOf(AState) == TTesselDataFileFormat::ffXML) {
      F.Storage->SaveToXMLStream(Stream);
    } else {
      F.Storage->SaveToBinStream(Stream);
    }
    benchmark::DoNotOptimize(Stream.Memory());
  }
  SetBytes(AState);
}
BENCHMARK(BM_Serialise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velora::bench
