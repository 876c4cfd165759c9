// Writes the seed corpora of the fuzz programs whose writers are linked into
// this one program (every fuzz/<Name>Seeds.cpp but MakeSeeds and the control
// program's): linking each writer into a program of its own took longer than
// running them all. Each writer runs in a child process of its own, so it
// starts from the state it would start from as a program, and writes into
// <folder>/<Name>Fuzz. Usage: SeedWriters <folder>.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

// SeedWriterList.h (made by CMake from the fuzz/*Seeds.cpp) names each writer
// once: VELORA_SEED_WRITER(<Name>) for <Name>SeedsMain of <Name>Seeds.cpp.
#define VELORA_SEED_WRITER(Name) int Name##SeedsMain(int argc, char** argv);
#include "SeedWriterList.h"
#undef VELORA_SEED_WRITER

namespace {

struct TSeedWriter {
  const char* Name;
  int (*Main)(int argc, char** argv);
};

constexpr TSeedWriter SeedWriters[] = {
#define VELORA_SEED_WRITER(Name) {#Name, Name##SeedsMain},
#include "SeedWriterList.h"
#undef VELORA_SEED_WRITER
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: SeedWriters <folder>\n");
    return 2;
  }
  int Result = 0;
  for (const TSeedWriter& Writer : SeedWriters) {
    std::string Program = std::string(Writer.Name) + "Seeds";
    std::string Folder = std::string(argv[1]) + "/" + Writer.Name + "Fuzz";
    std::filesystem::create_directories(Folder);
    std::fflush(nullptr);
    const pid_t Child = fork();
    if (Child == 0) {
      char* Arguments[] = {Program.data(), Folder.data(), nullptr};
      // exit, not _exit: the writer's streams are flushed and LeakSanitizer
      // checks at its end as it did when the writer was a program.
      std::exit(Writer.Main(2, Arguments));
    }
    int Status = 0;
    if (Child < 0 || waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) ||
        WEXITSTATUS(Status) != 0) {
      std::fprintf(stderr, "%s failed\n", Program.c_str());
      Result = 1;
    }
  }
  return Result;
}
