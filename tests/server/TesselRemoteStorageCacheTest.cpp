// The document cache: use counts, room-making, reloads after outside writes,
// the load's attempts, and that no accepted change is lost when an item goes.
#include "server/StorageTestSupport.h"

#include "dataobjects/TesselDataSaver.h"
#include "foundation/TesselFileStream.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "server/TesselRemoteServer.h"
#include "server/VELStorageCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace velora::storagetest {
namespace {

using remotetest::TRemoteLogCapture;

class StorageCacheTest : public StorageTest {
protected:
  TVELFoundDocument Document(int N) const {
    TVELFoundDocument Result;
    Result.Found = true;
    Result.ID = workspacetest::Guid(static_cast<std::uint8_t>(N));
    Result.FileName = FromUtf8(Data.Path() + "/plan-" + std::to_string(N) + ".xml");
    return Result;
  }
  static TVELPlan& PlanOf(TTesselRemoteStorageCacheItem& AnItem) {
    return static_cast<TVELPlan&>(AnItem.Storage());
  }
  static void AddTeacher(TVELPlan& APlan, UStringView ACode) {
    auto Teacher = TVELLehrer::Create(&APlan);
    Teacher->SetKuerzel(ACode);
    APlan.Lehrer().Add(Teacher.release());
  }
  // A plan with ACount teachers written to the document's file from outside.
  void WriteFromOutside(int N, int ACount) const {
    auto Plan = TVELPlan::Create();
    for (int I = 0; I < ACount; ++I) {
      AddTeacher(*Plan, Format(u"T%d", {I}));
    }
    Plan->SaveToFile(Document(N).FileName);
  }
  // The same, as another program would do it: written beside the file and
  // renamed over it.
  void ReplaceFromOutside(int N, int ACount) const {
    auto Plan = TVELPlan::Create();
    for (int I = 0; I < ACount; ++I) {
      AddTeacher(*Plan, Format(u"A%d", {I}));
    }
    const std::string Beside = Data.Path() + "/elsewhere.xml";
    Plan->SaveToFile(FromUtf8(Beside));
    std::filesystem::rename(Beside, ToUtf8(Document(N).FileName));
  }
  // Waits until the item's saver has written ACount times and nothing is
  // left unsaved; whether it got there.
  static bool WaitForSaves(TTesselRemoteStorageCacheItem& AnItem, std::int64_t ACount) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const TTesselDataStorageBackgroundSaverThread* Saver =
          AnItem.Storage().BackgroundSaverThread();
      if (Saver != nullptr && Saver->SaveCount() >= ACount && !AnItem.Storage().Modified()) {
        return true;
      }
      if (std::chrono::steady_clock::now() >= Deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::int32_t Teachers(int N) {
    TTesselRemoteStorageCacheItem& Item = Cache.Lock(Document(N));
    const std::int32_t Result = PlanOf(Item).Lehrer().Count();
    Cache.Unlock(Item);
    return Result;
  }

  TTempFolder Data;
  TRemoteLogCapture Log;
  TVELStorageCache Cache{false};
};

TEST_F(StorageCacheTest, LocksOfOneDocumentShareItsItem) {
  TTesselRemoteStorageCacheItem& First = Cache.Lock(Document(1));
  TTesselRemoteStorageCacheItem& Second = Cache.Lock(Document(1));
  EXPECT_EQ(&First, &Second);
  EXPECT_EQ(First.UseCounter(), 2);
  EXPECT_EQ(First.Storage().FileName(), Document(1).FileName);
  Cache.Unlock(First);
  Cache.Unlock(Second);
  EXPECT_EQ(First.UseCounter(), 0);
  EXPECT_EQ(Cache.Count(), 1);
  EXPECT_EQ(Cache.Find(Document(1).ID), &First);
  // A missing file gives an empty plan and writes nothing.
  EXPECT_EQ(PlanOf(First).Lehrer().Count(), 0);
  EXPECT_FALSE(std::filesystem::exists(ToUtf8(Document(1).FileName)));

  const std::vector<std::string> Texts = Log.Texts();
  const std::string Name = ToUtf8(Document(1).FileName);
  EXPECT_EQ(Texts, (std::vector<std::string>{
                       Name + ": Create new cache item", Name + ": Lock document in cache",
                       Name + ": Lock document in cache", Name + ": Unlock document in cache",
                       Name + ": Unlock document in cache"}));
}

TEST_F(StorageCacheTest, RoomIsMadeFromTheLeastRecentlyUsedIdleItem) {
  Cache.SetCacheLimit(2);
  Teachers(1);
  Teachers(2);
  Teachers(1); // 2 is now the least recently used
  Log.Take();
  Teachers(3);
  EXPECT_EQ(Cache.Find(Document(2).ID), nullptr);
  EXPECT_NE(Cache.Find(Document(1).ID), nullptr);
  EXPECT_NE(Cache.Find(Document(3).ID), nullptr);
  EXPECT_EQ(Log.Texts().front(), ToUtf8(Document(2).FileName) + ": Remove cache item");

  // Items in use never leave: the cache grows past its limit.
  TTesselRemoteStorageCacheItem& One = Cache.Lock(Document(1));
  TTesselRemoteStorageCacheItem& Three = Cache.Lock(Document(3));
  TTesselRemoteStorageCacheItem& Four = Cache.Lock(Document(4));
  EXPECT_EQ(Cache.Count(), 3);
  const std::vector<std::string> Texts = Log.Texts();
  EXPECT_NE(std::find(Texts.begin(), Texts.end(),
                      ToUtf8(Document(4).FileName) +
                          ": Cache limit exceeded: every cached document is in use"),
            Texts.end());
  AddTeacher(PlanOf(One), u"NEU");
  for (TTesselRemoteStorageCacheItem* Item : {&One, &Three, &Four}) {
    Cache.Unlock(*Item);
  }
  // Leaving, a document with changes is written first.
  Teachers(5);
  Teachers(6);
  EXPECT_EQ(Cache.Find(Document(1).ID), nullptr);
  EXPECT_EQ(Teachers(1), 1);
}

TEST_F(StorageCacheTest, OutsideWritesReloadOnlyWhenSensitive) {
  const struct {
    const char* Name;
    bool Sensitive;
    bool OwnWrite; // the server writes the file itself before the outside check
    bool Unsaved;  // the cached plan holds a change that is not on disk
    std::int32_t Expected;
    bool Reloaded;
  } Cases[] = {
      {"insensitive", false, false, false, 1, false},
      {"sensitive", true, false, false, 3, true},
      {"sensitive, the server's own save", true, true, false, 2, false},
      {"sensitive, a change not yet saved", true, false, true, 2, false},
  };
  int N = 10;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ++N;
    Cache.SetSensitiveForFileChanges(Case.Sensitive);
    WriteFromOutside(N, 1);
    TTesselRemoteStorageCacheItem& Item = Cache.Lock(Document(N));
    if (Case.OwnWrite || Case.Unsaved) {
      AddTeacher(PlanOf(Item), u"EIG");
    }
    if (Case.OwnWrite) {
      Item.Storage().SaveToFile(Item.Storage().FileName());
    }
    Cache.Unlock(Item);
    if (!Case.OwnWrite) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      WriteFromOutside(N, 3);
    }
    Log.Take();
    EXPECT_EQ(Teachers(N), Case.Expected);
    const std::vector<std::string> Texts = Log.Texts();
    EXPECT_EQ(std::count(Texts.begin(), Texts.end(),
                         ToUtf8(Document(N).FileName) + ": Create new cache item"),
              Case.Reloaded ? 1 : 0);
  }
}

TEST_F(StorageCacheTest, TheBackgroundSaversWritesAreNoOutsideChange) {
  Cache.SetSensitiveForFileChanges(true);
  TTesselRemoteStorageCacheItem& Item = Cache.Lock(Document(1));
  AddTeacher(PlanOf(Item), u"EIG");
  Item.Storage().SignalBackgroundSaver();
  ASSERT_TRUE(WaitForSaves(Item, 1));
  ASSERT_EQ(Item.Storage().BackgroundSaverThread()->SaveCount(), 1);
  AddTeacher(PlanOf(Item), u"ZWEI");
  Item.Storage().SetModified(false); // as if saved too: only the file decides now
  Cache.Unlock(Item);
  EXPECT_EQ(Teachers(1), 2);
  EXPECT_EQ(&Cache.Lock(Document(1)), &Item);
  Cache.Unlock(Item);

  // What another program puts there right after a save of the server's own
  // is that program's change.
  TTesselRemoteStorageCacheItem& Other = Cache.Lock(Document(2));
  AddTeacher(PlanOf(Other), u"EIG");
  Other.Storage().SignalBackgroundSaver();
  ASSERT_TRUE(WaitForSaves(Other, 1));
  Cache.Unlock(Other);
  ReplaceFromOutside(2, 3);
  EXPECT_EQ(Teachers(2), 3);
}

// Holds each save of a storage right after its rename, until ALockers
// threads have locked the document (at most HoldLimit: a Lock that reloads
// waits for this very save to end).
class TAfterRename final : public TTesselDataFileWatcher {
public:
  static constexpr std::chrono::seconds HoldLimit{5};
  explicit TAfterRename(std::int32_t ALockers) : FLockers(ALockers) {}

  void FileReplacing(const TTesselDataFileSignature&) noexcept override {}
  void FileReplaced(const TTesselDataFileSignature&, bool Done) noexcept override {
    if (!Done) {
      return;
    }
    std::unique_lock Guard(FLock);
    ++FRenames;
    FLocked = 0;
    FChanged.notify_all();
    FChanged.wait_for(Guard, HoldLimit, [&] { return FLocked == FLockers || FStop; });
  }
  // A locker: waits for the next rename after ASeen; false once stopped.
  bool NextRename(std::int64_t& ASeen) {
    std::unique_lock Guard(FLock);
    FChanged.wait(Guard, [&] { return FRenames > ASeen || FStop; });
    ASeen = FRenames;
    return !FStop;
  }
  void Locked() {
    const std::lock_guard Guard(FLock);
    ++FLocked;
    FChanged.notify_all();
  }
  // The test: waits until ARenames saves have been renamed and locked after.
  bool WaitForLocked(std::int64_t ARenames, const std::atomic<std::int32_t>& AReloads) {
    std::unique_lock Guard(FLock);
    return FChanged.wait_for(Guard, std::chrono::seconds(20), [&] {
      return (FRenames >= ARenames && FLocked == FLockers) || AReloads > 0;
    });
  }
  void Stop() {
    const std::lock_guard Guard(FLock);
    FStop = true;
    FChanged.notify_all();
  }

private:
  const std::int32_t FLockers;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::int64_t FRenames = 0;
  std::int32_t FLocked = 0;
  bool FStop = false;
};

TEST_F(StorageCacheTest, LocksDuringTheServersOwnSavesNeverReload) {
  // Background saves of one document, each held right after the new file has
  // taken the name while other threads lock the document: the cached
  // document stays, and the session keeps its pending log (a reload drops
  // it, and the session's next exchange is answered with error 4).
  Cache.SetSensitiveForFileChanges(true);
  WriteFromOutside(1, 20);
  const TTesselRemoteSession Session(workspacetest::Guid(100), u"anna", u"",
                                     std::chrono::steady_clock::now());
  TTesselRemoteStorageCacheItem* const Original = &Cache.Lock(Document(1));
  Original->ChangeLogCache().InitLog(Session);
  constexpr std::int32_t LockerCount = 2;
  TAfterRename AfterRename(LockerCount);
  WatchDataFile(Original->Storage(), Document(1).FileName, AfterRename);
  Cache.Unlock(*Original);

  std::atomic<std::int32_t> Reloads{0};
  std::vector<std::thread> Lockers;
  for (std::int32_t I = 0; I < LockerCount; ++I) {
    Lockers.emplace_back([&] {
      std::int64_t Seen = 0;
      while (AfterRename.NextRename(Seen)) {
        TTesselRemoteStorageCacheItem& Locked = Cache.Lock(Document(1));
        if (&Locked != Original || !Locked.ChangeLogCache().ExistsLog(Session)) {
          ++Reloads;
        }
        Cache.Unlock(Locked);
        AfterRename.Locked();
      }
    });
  }
  constexpr std::int64_t Saves = 20;
  bool AllSaved = true;
  for (std::int64_t Save = 1; Save <= Saves && Reloads == 0 && AllSaved; ++Save) {
    TTesselRemoteStorageCacheItem& Locked = Cache.Lock(Document(1));
    {
      const TTesselDataWriteLock Write(Locked.Storage());
      AddTeacher(PlanOf(Locked), Format(u"N%d", {static_cast<std::int32_t>(Save)}));
    }
    Locked.Storage().SignalBackgroundSaver();
    Cache.Unlock(Locked);
    AllSaved = AfterRename.WaitForLocked(Save, Reloads);
  }
  AfterRename.Stop();
  for (std::thread& Locker : Lockers) {
    Locker.join();
  }
  UnwatchDataFile(AfterRename);
  EXPECT_TRUE(AllSaved) << "the saver did not write";
  EXPECT_EQ(Reloads, 0);
}

TEST_F(StorageCacheTest, AFileHeldElsewhereIsTriedThreeTimes) {
  WriteFromOutside(1, 2);
  Cache.SetLoadLimits(20, 3, 60);
  {
    TTesselFileStream Held(Document(1).FileName, TTesselFileOpenMode::fomOpenReadWrite,
                           TTesselFileAccessMode::famShareExclusive);
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_THROW(Cache.Lock(Document(1)), ETesselFileHandleError);
    EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(120));
    EXPECT_EQ(Cache.Count(), 0);
    const std::vector<std::string> Texts = Log.Texts();
    EXPECT_EQ(Texts.back(), ToUtf8(Document(1).FileName) + ": Could not create new cache item");
  }
  EXPECT_EQ(Teachers(1), 2);
}

TEST_F(StorageCacheTest, ACorruptFileIsNotCached) {
  {
    std::ofstream File(ToUtf8(Document(1).FileName));
    File << "<Storage><kaputt";
  }
  EXPECT_THROW(Cache.Lock(Document(1)), Exception);
  EXPECT_EQ(Cache.Count(), 0);
  { std::ofstream File(ToUtf8(Document(1).FileName), std::ios::trunc); }
  std::filesystem::remove(ToUtf8(Document(1).FileName));
  EXPECT_EQ(Teachers(1), 0);
}

TEST_F(StorageCacheTest, ConcurrentLocksWaitForOneLoad) {
  WriteFromOutside(1, 50);
  std::vector<TTesselRemoteStorageCacheItem*> Items(4, nullptr);
  std::vector<std::thread> Threads;
  for (std::size_t I = 0; I < Items.size(); ++I) {
    Threads.emplace_back([&, I] { Items[I] = &Cache.Lock(Document(1)); });
  }
  for (std::thread& Thread : Threads) {
    Thread.join();
  }
  for (TTesselRemoteStorageCacheItem* Item : Items) {
    EXPECT_EQ(Item, Items[0]);
  }
  EXPECT_EQ(Items[0]->UseCounter(), 4);
  EXPECT_EQ(PlanOf(*Items[0]).Lehrer().Count(), 50);
  for (TTesselRemoteStorageCacheItem* Item : Items) {
    Cache.Unlock(*Item);
  }
  EXPECT_EQ(Cache.Count(), 1);
}

TEST_F(StorageCacheTest, OtherDocumentsStayReachableWhileOneLoads) {
  WriteFromOutside(1, 1);
  Cache.SetLoadLimits(0, 5, 200); // about 800 ms of waits
  TTesselFileStream Held(Document(1).FileName, TTesselFileOpenMode::fomOpenReadWrite,
                         TTesselFileAccessMode::famShareExclusive);
  std::atomic<bool> Done{false};
  std::thread Loader([&] {
    EXPECT_THROW(Cache.Lock(Document(1)), ETesselFileHandleError);
    Done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Teachers(2), 0);
  EXPECT_FALSE(Done); // the first load is still waiting for its file
  Loader.join();
  EXPECT_EQ(Cache.Count(), 1);
}

TEST_F(StorageCacheTest, PlansTakeTheBackupSetting) {
  for (const bool Backup : {false, true}) {
    TVELStorageCache Plans(Backup);
    TTesselRemoteStorageCacheItem& Item = Plans.Lock(Document(Backup ? 2 : 1));
    EXPECT_NE(dynamic_cast<TVELPlan*>(&Item.Storage()), nullptr);
    EXPECT_EQ(Item.Storage().CreateBackups(), Backup);
    Plans.Unlock(Item);
  }
}

} // namespace
} // namespace velora::storagetest
