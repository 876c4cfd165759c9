// The backup collector on a folder of its own, with a timer whose time the
// test runs forward: which files a pass deletes, when passes run, a file that
// cannot be deleted, and a stop in the middle of a pass.
#include "server/RemoteTestSupport.h"

#include "foundation/TesselDateTime.h"
#include "foundation/TesselFileSystem.h"
#include "foundation/TesselLogs.h"
#include "platform/FileShare.h"
#include "server/VELBackupCollector.h"
#include "support/ScopedEnvironment.h"

#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace velora::remotetest {
namespace {

namespace fs = std::filesystem;

constexpr double Hour = 1.0 / 24;

// Virtual time from AStart: a wait that times out within the horizon returns
// at once, the time moved on by its length; the first wait beyond the horizon
// parks until the abort. Each wait that let a pass run is noted with its time.
class TVirtualTimer final : public TVeloraBackupGCTimer {
public:
  TVirtualTimer(TDateTime AStart, TDateTime AHorizon) : FStart(AStart), FHorizon(AHorizon) {}

  TDateTime Now() const override {
    std::lock_guard Guard(FLock);
    return FStart + FElapsed;
  }
  TTesselWaitResult Wait(TTesselEvent& AnInterval, TTesselEvent& AnAbort,
                         std::uint32_t ATimeout) const override {
    if (AnAbort.WaitFor(0) == TTesselWaitResult::wrSignaled) {
      return TTesselWaitResult::wrAborted;
    }
    {
      std::unique_lock Guard(FLock);
      if (AnInterval.WaitFor(0) == TTesselWaitResult::wrSignaled) {
        FPasses.push_back(FElapsed);
        return TTesselWaitResult::wrSignaled;
      }
      const TDateTime Next = FElapsed + ATimeout / 86400000.0;
      if (Next <= FHorizon + 1e-9) {
        FElapsed = Next;
        FPasses.push_back(FElapsed);
        return TTesselWaitResult::wrTimeout;
      }
      FParked = true;
      FChanged.notify_all();
    }
    AnAbort.WaitFor(INFINITE);
    return TTesselWaitResult::wrAborted;
  }

  // Waits until the thread has parked after its last pass.
  bool WaitParked() const {
    std::unique_lock Guard(FLock);
    return FChanged.wait_for(Guard, std::chrono::seconds(10), [this] { return FParked; });
  }
  // The pass times, in hours from the start.
  std::vector<long> PassHours() const {
    std::lock_guard Guard(FLock);
    std::vector<long> Result;
    for (const TDateTime Elapsed : FPasses) {
      Result.push_back(std::lround(Elapsed * 24 * 60)); // minutes
    }
    return Result;
  }

private:
  const TDateTime FStart;
  const TDateTime FHorizon;
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  mutable TDateTime FElapsed = 0;
  mutable bool FParked = false;
  mutable std::vector<TDateTime> FPasses;
};

// Unlinks fail for names that end in ARefused.
class TRefusingUnlinks final : public platform::TFileOperations {
public:
  explicit TRefusingUnlinks(std::string ARefused) : FRefused(std::move(ARefused)) {
    platform::SetFileOperations(this);
  }
  ~TRefusingUnlinks() override { platform::SetFileOperations(nullptr); }
  int Unlink(const char* APath) const override {
    if (std::string_view(APath).ends_with(FRefused)) {
      errno = EACCES;
      return -1;
    }
    return ::unlink(APath);
  }

private:
  std::string FRefused;
};

class BackupCollectorTest : public ::testing::Test {
protected:
  // Midsummer, so that 30 days back is summer time as well.
  const TDateTime Start = TTesselDateTime::Create(2026, 6, 20, 12, 0, 0, 0).Value();

  fs::path Folder() const { return fs::path(Temp.Path()); }
  // A file written AnAge days before Start.
  void Backup(const fs::path& APath, TDateTime AnAge) const {
    fs::create_directories(APath.parent_path());
    std::ofstream(APath) << "plan";
    TTesselFileSystem::SetLastWriteTime(FromUtf8(APath.string()), Start - AnAge);
  }
  // Runs the collector until the timer's horizon and stops it.
  void Run(std::uint32_t ALifetime, TVirtualTimer& ATimer) const {
    TVeloraBackupGC Collector(FromUtf8(Temp.Path()), ALifetime, ATimer);
    EXPECT_FALSE(Collector.IsActive());
    Collector.Start();
    EXPECT_TRUE(Collector.IsActive());
    EXPECT_TRUE(ATimer.WaitParked());
    Collector.Stop();
    EXPECT_FALSE(Collector.IsActive());
    Collector.Stop(); // on an inactive collector: nothing
  }

  TTempFolder Temp;
};

TEST_F(BackupCollectorTest, APassDeletesOnlyOldEnoughBackupFilesDirectlyInTheFolder) {
  struct TCase {
    const char* Name;
    std::uint32_t Lifetime;
    const char* Path; // below the folder
    TDateTime Age;    // days
    bool Deleted;
  };
  const TCase Cases[] = {
      {"30 days to the hour", 30, "a.backup", 30, true},
      {"29 days 23 hours", 30, "b.backup", 30 - Hour, false},
      {"lifetime 0, just written", 0, "c.backup", 0, true},
      {"lifetime 0, in a subfolder", 0, "sub/d.backup", 40, false},
      {"lifetime 0, another extension", 0, "e.backup.txt", 40, false},
      {"lifetime 0, a hidden name", 0, ".f.backup", 40, false},
      {"lifetime 0, dated in the future", 0, "g.backup", -2, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const fs::path Path = Folder() / Case.Path;
    Backup(Path, Case.Age);
    TVirtualTimer Timer(Start, 0);
    Run(Case.Lifetime, Timer);
    EXPECT_EQ(!fs::exists(Path), Case.Deleted);
    fs::remove_all(Folder() / "sub");
    fs::remove(Path);
  }
}

TEST_F(BackupCollectorTest, FoldersAndLinksNamedBackupAreLeftAlone) {
  fs::create_directory(Folder() / "x.backup");
  const fs::path Outside = Folder() / "sub" / "target.backup";
  Backup(Outside, 40);
  fs::create_symlink(Outside, Folder() / "link.backup");
  fs::create_symlink(Folder() / "sub", Folder() / "folder-link.backup");
  TVirtualTimer Timer(Start, 0);
  Run(0, Timer);
  EXPECT_TRUE(fs::is_directory(Folder() / "x.backup"));
  EXPECT_TRUE(fs::is_symlink(Folder() / "link.backup"));
  EXPECT_TRUE(fs::exists(Outside));
  EXPECT_TRUE(fs::is_symlink(Folder() / "folder-link.backup"));
}

TEST_F(BackupCollectorTest, PassesRunAtTheStartAndEveryTwoHoursTwentyFourMinutes) {
  struct TCase {
    double Hours;             // how long the server runs
    std::vector<long> Passes; // minutes from the start
    bool Deleted;
  };
  // Lifetime 1 day; the file turns a day old four hours after the start.
  const TCase Cases[] = {
      {1, {0}, false},
      {3, {0, 144}, false},
      {5, {0, 144, 288}, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Hours);
    const fs::path Path = Folder() / "plan-1.2026-06-19.backup";
    Backup(Path, 1 - 4 * Hour);
    TVirtualTimer Timer(Start, Case.Hours * Hour);
    TVeloraBackupGC Collector(FromUtf8(Temp.Path()), 1, Timer);
    Collector.Start();
    ASSERT_TRUE(Timer.WaitParked());
    Collector.Stop();
    EXPECT_EQ(Timer.PassHours(), Case.Passes);
    EXPECT_EQ(Collector.PassCount(), static_cast<std::int32_t>(Case.Passes.size()));
    EXPECT_EQ(!fs::exists(Path), Case.Deleted);
    fs::remove(Path);
  }
}

TEST_F(BackupCollectorTest, AFileThatCannotBeDeletedIsLoggedAndThePassGoesOn) {
  TRemoteLogCapture Log;
  LogManager().AddNamespace(BackupCollectorLogNamespace);
  Backup(Folder() / "first.backup", 40);
  Backup(Folder() / "second.backup", 40);
  {
    const TRefusingUnlinks Refusing("first.backup");
    TVirtualTimer Timer(Start, 0);
    Run(30, Timer);
  }
  EXPECT_TRUE(fs::exists(Folder() / "first.backup"));
  EXPECT_FALSE(fs::exists(Folder() / "second.backup"));
  const std::vector<TRemoteLogCapture::TEntry> Entries = Log.Take();
  ASSERT_EQ(Entries.size(), 1u);
  EXPECT_EQ(Entries[0].Kind, TTesselLogEventType::letWarning);
  EXPECT_TRUE(
      ToUtf8(Entries[0].Text)
          .starts_with("Backup " + (Folder() / "first.backup").string() + " not deleted: "));
}

TEST_F(BackupCollectorTest, AMissingFolderEndsThePassQuietly) {
  TVirtualTimer Timer(Start, 5 * Hour);
  TVeloraBackupGC Collector(FromUtf8((Folder() / "missing").string()), 0, Timer);
  Collector.Start();
  ASSERT_TRUE(Timer.WaitParked());
  Collector.Stop();
  EXPECT_EQ(Collector.PassCount(), 3); // every pass tried again
}

// A timer whose clock blocks during a pass until the test lets it go on.
class TGatedTimer final : public TVeloraBackupGCTimer {
public:
  explicit TGatedTimer(TDateTime ANow) : FNow(ANow) {}
  TDateTime Now() const override {
    std::unique_lock Guard(FLock);
    ++FChecks;
    FChanged.notify_all();
    FChanged.wait(Guard, [this] { return FOpen; });
    return FNow;
  }
  TTesselWaitResult Wait(TTesselEvent& AnInterval, TTesselEvent& AnAbort,
                         std::uint32_t ATimeout) const override {
    return AnInterval.WaitFor(ATimeout, AnAbort);
  }
  bool WaitForCheck() const {
    std::unique_lock Guard(FLock);
    return FChanged.wait_for(Guard, std::chrono::seconds(10), [this] { return FChecks > 0; });
  }
  void Open() const {
    std::lock_guard Guard(FLock);
    FOpen = true;
    FChanged.notify_all();
  }
  int Checks() const {
    std::lock_guard Guard(FLock);
    return FChecks;
  }

private:
  const TDateTime FNow;
  mutable std::mutex FLock;
  mutable std::condition_variable FChanged;
  mutable int FChecks = 0;
  mutable bool FOpen = false;
};

TEST_F(BackupCollectorTest, AStopDuringAPassEndsItBeforeTheNextFile) {
  for (const char* Name : {"a.backup", "b.backup", "c.backup"}) {
    Backup(Folder() / Name, 40);
  }
  const TGatedTimer Timer(Start);
  TVeloraBackupGC Collector(FromUtf8(Temp.Path()), 30, Timer);
  Collector.Start();
  ASSERT_TRUE(Timer.WaitForCheck()); // the first file's check holds the lock
  std::thread Stopper([&] { Collector.Stop(); });
  while (!Collector.StopRequested()) { // the stop then waits for the lock
    std::this_thread::yield();
  }
  Timer.Open();
  Stopper.join();
  EXPECT_FALSE(Collector.IsActive());
  EXPECT_EQ(Timer.Checks(), 1);
  int Left = 0;
  for (const char* Name : {"a.backup", "b.backup", "c.backup"}) {
    Left += fs::exists(Folder() / Name) ? 1 : 0;
  }
  EXPECT_EQ(Left, 2);
}

} // namespace
} // namespace velora::remotetest
