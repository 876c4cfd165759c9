// The start-up of veloraServerControl until its settings form is shown, against
// the least Qt program that shows one empty window of the same size, both
// started as processes in the same run on the offscreen platform.
//
// The control program runs on the pid-file service manager (no systemd) with
// every special folder in a fresh temporary folder, and
// VELORA_CONTROL_EXIT_ON_SHOW makes it end once its form is shown; a box it
// shows (a failure) would keep it open, and the run would not end. The empty window is this program
// itself, run with --empty-window, which also ends once its window is shown.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

int EmptyWindow(int argc, char** argv) {
  QApplication Application(argc, argv);
  QWidget Window;
  Window.setFixedSize(542, 489);
  Window.show();
  QTimer::singleShot(0, &Application, &QCoreApplication::quit);
  return QApplication::exec();
}

// A folder of its own for the children's settings and output.
class TRunFolder {
public:
  TRunFolder() {
    std::string Template = (fs::temp_directory_path() / "velora-startup-XXXXXX").string();
    if (::mkdtemp(Template.data()) != nullptr) {
      FPath = Template;
    }
  }
  ~TRunFolder() {
    std::error_code Error;
    fs::remove_all(FPath, Error);
  }
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

TRunFolder& RunFolder() {
  static TRunFolder Folder;
  return Folder;
}

// The children's environment: this one's, offscreen, the special folders in
// the run's folder and the switch that ends the control program when shown.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> Result;
  for (char** Entry = environ; *Entry != nullptr; ++Entry) {
    if (std::strncmp(*Entry, "QT_QPA_PLATFORM=", 16) != 0 &&
        std::strncmp(*Entry, "VELORA_", 7) != 0) {
      Result.emplace_back(*Entry);
    }
  }
  Result.emplace_back("QT_QPA_PLATFORM=offscreen");
  Result.emplace_back("VELORA_CONTROL_EXIT_ON_SHOW=1");
  for (const char* Folder : {"APPDATA", "COMMON_APPDATA", "COMMON_DOCUMENTS", "PROGRAM_FILES",
                             "PROGRAM_FILES_COMMON", "TEMP"}) {
    const std::string Path = RunFolder().Path() + "/" + Folder;
    fs::create_directories(Path);
    Result.push_back(std::string("VELORA_") + Folder + "_DIR=" + Path);
  }
  return Result;
}

// Runs the program to its end; false with the reason in AnError.
bool Run(const std::vector<std::string>& AnArguments, std::string& AnError) {
  static const std::vector<std::string> Environment = ChildEnvironment();
  std::vector<char*> Argv;
  for (const std::string& Argument : AnArguments) {
    Argv.push_back(const_cast<char*>(Argument.c_str()));
  }
  Argv.push_back(nullptr);
  std::vector<char*> Envp;
  for (const std::string& Entry : Environment) {
    Envp.push_back(const_cast<char*>(Entry.c_str()));
  }
  Envp.push_back(nullptr);
  const std::string Output = RunFolder().Path() + "/output";
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 1, Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&Actions, 1, 2);
  pid_t Child = 0;
  const int Spawned = posix_spawn(&Child, Argv[0], &Actions, nullptr, Argv.data(), Envp.data());
  posix_spawn_file_actions_destroy(&Actions);
  if (Spawned != 0) {
    AnError = AnArguments[0] + ": " + std::strerror(Spawned);
    return false;
  }
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0) {
    if (errno != EINTR) {
      AnError = std::string("waitpid: ") + std::strerror(errno);
      return false;
    }
  }
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    std::ifstream In(Output);
    AnError = AnArguments[0] + " failed: " +
              std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    return false;
  }
  return true;
}

std::string ThisProgram() {
  return fs::read_symlink("/proc/self/exe").string();
}

// The server's service exists where its program does; the form only reads
// the stopped state, so any executable stands in and is never started.
std::vector<std::string> ControlProgram() {
  return {VELORA_BENCH_CONTROL_PROGRAM, "--pid-file", RunFolder().Path() + "/veloraServer.pid",
          "--server-program", ThisProgram()};
}

std::vector<std::string> EmptyWindowProgram() {
  return {ThisProgram(), "--empty-window"};
}

void StartUntilShown(benchmark::State& AState, const std::vector<std::string>& AProgram) {
  std::string Error;
  for (auto _ : AState) {
    if (!Run(AProgram, Error)) {
      AState.SkipWithError(Error.c_str());
      break;
    }
  }
}

void BM_ControlProgramUntilShown(benchmark::State& AState) {
  StartUntilShown(AState, ControlProgram());
}
BENCHMARK(BM_ControlProgramUntilShown)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

void BM_EmptyQtWindowUntilShown(benchmark::State& AState) {
  StartUntilShown(AState, EmptyWindowProgram());
}
BENCHMARK(BM_EmptyQtWindowUntilShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--empty-window") == 0) {
    return EmptyWindow(argc, argv);
  }
  // One run of each first, so that neither pays for a cold file cache.
  std::string Error;
  if (!Run(ControlProgram(), Error) || !Run(EmptyWindowProgram(), Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
