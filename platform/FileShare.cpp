#include "platform/FileShare.h"

#include "platform/Win32Errors.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace velora::platform {

namespace {

// --- Advisory marks ------------------------------------------------------------------
//
// Four regions of one-byte marks far beyond any real content: what an open has
// (read, write) and what it denies (read, write). Each open puts one mark into
// each region that applies, on a slot of its own, so that marks of any lock
// type can stand side by side; a test for "somebody else has a mark here" is an
// F_OFD_GETLK for a write lock over the whole region, which ignores the marks
// of the testing description itself.

constexpr off_t MarkBase = 0x7FFFFFFF00000000;
constexpr off_t SlotCount = 65536;

enum TRegion : int { rgHasRead, rgHasWrite, rgDenyRead, rgDenyWrite, rgCount };

constexpr off_t RegionStart(int ARegion) {
  return MarkBase + static_cast<off_t>(ARegion) * SlotCount;
}

int LockCall(int AHandle, int ACommand, short AType, off_t AStart, off_t ALength,
             short* AFoundType = nullptr) {
  struct flock Lock {};
  Lock.l_type = AType;
  Lock.l_whence = SEEK_SET;
  Lock.l_start = AStart;
  Lock.l_len = ALength;
  Lock.l_pid = 0;
  int Result;
  do {
    Result = fcntl(AHandle, ACommand, &Lock);
  } while (Result != 0 && errno == EINTR);
  if (Result == 0 && AFoundType != nullptr) {
    *AFoundType = Lock.l_type;
  }
  return Result;
}

// Errors that say the file system keeps no such locks.
bool LocksUnsupported(int AnErrno) {
  return AnErrno == EINVAL || AnErrno == ENOLCK || AnErrno == EOPNOTSUPP || AnErrno == ENOSYS;
}

// File systems where flock may be carried out as a byte-range lock of the same
// owner, so that dropping it would also drop the marks: no guard there.
bool GuardUsable(int AHandle) {
  struct statfs Info {};
  if (fstatfs(AHandle, &Info) != 0) {
    return false;
  }
  switch (static_cast<unsigned long>(Info.f_type)) {
  case 0x6969UL:     // NFS
  case 0xFF534D42UL: // CIFS
  case 0xFE534D42UL: // SMB2
  case 0x517BUL:     // SMB
  case 0x65735546UL: // FUSE
  case 0x01021997UL: // 9P
    return false;
  default:
    return true;
  }
}

// Holds a short exclusive flock on the file while an open tests and marks.
class TGuard {
public:
  explicit TGuard(int AHandle) : FHandle(AHandle) {
    if (!GuardUsable(AHandle)) {
      return;
    }
    // The guard is held for microseconds; a holder that keeps it longer is not
    // one of ours, and marking before testing stays safe without the guard.
    for (int Attempt = 0; Attempt < 200; ++Attempt) {
      if (flock(AHandle, LOCK_EX | LOCK_NB) == 0) {
        FHeld = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  TGuard(const TGuard&) = delete;
  TGuard& operator=(const TGuard&) = delete;
  ~TGuard() {
    if (FHeld) {
      flock(FHandle, LOCK_UN);
    }
  }

private:
  int FHandle;
  bool FHeld = false;
};

std::atomic<std::uint32_t> GSlotCounter{0};

off_t FirstSlot() {
  const std::uint32_t N = GSlotCounter.fetch_add(1, std::memory_order_relaxed);
  const auto Pid = static_cast<std::uint32_t>(getpid());
  return static_cast<off_t>((Pid * 2654435761u + N * 40503u) % SlotCount);
}

// Puts a mark into the region; 0 or an errno value.
int PlaceMark(int AHandle, int ARegion, short AType, off_t AFirstSlot) {
  for (off_t K = 0; K < SlotCount; ++K) {
    const off_t Slot = (AFirstSlot + K) % SlotCount;
    if (LockCall(AHandle, F_OFD_SETLK, AType, RegionStart(ARegion) + Slot, 1) == 0) {
      return 0;
    }
    if (errno != EAGAIN && errno != EACCES) {
      return errno;
    }
  }
  return EAGAIN;
}

// Whether another description has a mark in the region; 0 or an errno value.
int TestRegion(int AHandle, int ARegion, bool& AMarked) {
  short Found = F_UNLCK;
  if (LockCall(AHandle, F_OFD_GETLK, F_WRLCK, RegionStart(ARegion), SlotCount, &Found) != 0) {
    return errno;
  }
  AMarked = Found != F_UNLCK;
  return 0;
}

bool Compatible(unsigned AnAccess1, unsigned AShare1, unsigned AnAccess2, unsigned AShare2) {
  return (AnAccess1 & ~AShare2) == 0 && (AnAccess2 & ~AShare1) == 0;
}

// --- The process-wide table ----------------------------------------------------------

struct TFileKey {
  dev_t Device;
  ino_t Inode;
  friend auto operator<=>(const TFileKey&, const TFileKey&) = default;
};

struct TShareEntry {
  int Handle;
  unsigned Access;
  unsigned Share;
};

struct TShareTable {
  std::mutex Lock;
  std::map<TFileKey, std::vector<TShareEntry>> Files;
  std::unordered_map<int, TFileKey> Handles;
};

TShareTable& Table() {
  // Never destroyed: handles may still close during the exit of the process.
  static TShareTable* Instance = new TShareTable;
  return *Instance;
}

// --- File operations -------------------------------------------------------------------

std::atomic<const TFileOperations*> GOperations{nullptr};

} // namespace

std::uint32_t AdvisoryShareLock(int AHandle, unsigned AnAccess, unsigned AShare) {
  const int Flags = fcntl(AHandle, F_GETFL);
  if (Flags < 0) {
    return MapErrno(errno);
  }
  // A read lock needs a readable description, a write lock a writable one.
  const short MarkType = (Flags & O_ACCMODE) == O_WRONLY ? F_WRLCK : F_RDLCK;

  bool Mark[rgCount] = {(AnAccess & FILE_ACCESS_READ) != 0, (AnAccess & FILE_ACCESS_WRITE) != 0,
                        (AShare & FILE_SHARE_READ_BIT) == 0, (AShare & FILE_SHARE_WRITE_BIT) == 0};
  // Region whose foreign marks refuse this open: having read meets denied read, ...
  constexpr int Opposite[rgCount] = {rgDenyRead, rgDenyWrite, rgHasRead, rgHasWrite};

  TGuard Guard(AHandle);
  const off_t Slot = FirstSlot();
  int Error = 0;
  for (int R = 0; R < rgCount && Error == 0; ++R) {
    if (Mark[R]) {
      Error = PlaceMark(AHandle, R, MarkType, Slot);
    }
  }
  bool Conflict = false;
  for (int R = 0; R < rgCount && Error == 0 && !Conflict; ++R) {
    if (Mark[R]) {
      Error = TestRegion(AHandle, Opposite[R], Conflict);
    }
  }
  if (Error == 0 && !Conflict) {
    return ERROR_SUCCESS;
  }
  AdvisoryShareUnlock(AHandle);
  if (Conflict) {
    return ERROR_SHARING_VIOLATION;
  }
  return LocksUnsupported(Error) ? ERROR_SUCCESS : MapErrno(Error);
}

void AdvisoryShareUnlock(int AHandle) noexcept {
  LockCall(AHandle, F_OFD_SETLK, F_UNLCK, MarkBase, rgCount * SlotCount);
}

std::uint32_t AcquireShare(int AHandle, unsigned AnAccess, unsigned AShare) {
  struct stat Info {};
  if (fstat(AHandle, &Info) != 0) {
    return MapErrno(errno);
  }
  const TFileKey Key{Info.st_dev, Info.st_ino};
  TShareTable& T = Table();
  const std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.Files.find(Key);
  if (It != T.Files.end()) {
    for (const TShareEntry& E : It->second) {
      if (!Compatible(AnAccess, AShare, E.Access, E.Share)) {
        return ERROR_SHARING_VIOLATION;
      }
    }
  }
  const std::uint32_t Code = AdvisoryShareLock(AHandle, AnAccess, AShare);
  if (Code != ERROR_SUCCESS) {
    return Code;
  }
  try {
    T.Files[Key].push_back(TShareEntry{AHandle, AnAccess, AShare});
    T.Handles.emplace(AHandle, Key);
  } catch (...) {
    auto Entry = T.Files.find(Key);
    if (Entry != T.Files.end()) {
      std::erase_if(Entry->second, [AHandle](const TShareEntry& E) { return E.Handle == AHandle; });
      if (Entry->second.empty()) {
        T.Files.erase(Entry);
      }
    }
    AdvisoryShareUnlock(AHandle);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  return ERROR_SUCCESS;
}

void ReleaseShare(int AHandle) noexcept {
  TShareTable& T = Table();
  const std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.Handles.find(AHandle);
  if (It == T.Handles.end()) {
    return;
  }
  auto File = T.Files.find(It->second);
  if (File != T.Files.end()) {
    std::erase_if(File->second, [AHandle](const TShareEntry& E) { return E.Handle == AHandle; });
    if (File->second.empty()) {
      T.Files.erase(File);
    }
  }
  T.Handles.erase(It);
  // Under the table's lock, so that no open of this process sees the marks
  // without the entry or the entry without the marks.
  AdvisoryShareUnlock(AHandle);
}

int ShareCount(dev_t ADevice, ino_t AnInode) {
  TShareTable& T = Table();
  const std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.Files.find(TFileKey{ADevice, AnInode});
  return It == T.Files.end() ? 0 : static_cast<int>(It->second.size());
}

// --- File operations -------------------------------------------------------------------

int TFileOperations::Open(const char* APath, int AFlags, mode_t AMode) const {
  int Result;
  do {
    Result = ::open(APath, AFlags, AMode);
  } while (Result < 0 && errno == EINTR);
  return Result;
}

int TFileOperations::Unlink(const char* APath) const {
  return ::unlink(APath);
}

void TFileOperations::Sleep(std::uint32_t AMilliseconds) const {
  std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}

const TFileOperations& SystemFileOperations() {
  static const TFileOperations Instance;
  return Instance;
}

void SetFileOperations(const TFileOperations* AnOperations) {
  GOperations.store(AnOperations, std::memory_order_release);
}

const TFileOperations& FileOperations() {
  const TFileOperations* Installed = GOperations.load(std::memory_order_acquire);
  return Installed != nullptr ? *Installed : SystemFileOperations();
}

} // namespace velora::platform
