// The order in which the remote server's locks may be taken, and its check.
//
// Every lock of the remote server has a level; a thread holding locks may take
// only a lock of a higher level (or enter again one it already holds). The
// order, from first to last:
//
//   lolSessionManager        the session manager's critical section; the
//                            services' session hooks run inside it
//   lolUsersWorkspace        the users workspace's read or write lock (a
//                            login's validation and profile, the removed-
//                            documents pass, password changes, replacement)
//   lolDocumentCache         the document cache's lock (released before the
//                            document's lock is taken)
//   lolInfoServerHandler     the information-server handler's lock
//   lolDocument              a plan document's read or write lock
//   lolChangeLogCache        a change-log cache's lock, inside the document's
//   lolDocumentCacheUnlock   the document cache's lock again, for Unlock
//   lolAnswerCache           the JSON answer cache, inside the document's lock
//   lolLeaf                  locks that never hold another: the TCP server's
//                            connection list, the failed-login table
//
// Debug builds keep a stack of the levels each thread holds and report a lock
// taken out of order to the violation handler (by default: a message on
// standard error, then abort). Release builds check nothing.
#pragma once

#include "foundation/TesselSyncObjs.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace velora {

enum class TTesselLockLevel : std::uint8_t {
  lolSessionManager = 10,
  lolUsersWorkspace = 20,
  lolDocumentCache = 30,
  lolInfoServerHandler = 40,
  lolDocument = 50,
  lolChangeLogCache = 60,
  lolDocumentCacheUnlock = 70,
  lolAnswerCache = 80,
  lolLeaf = 100,
};

// The text of a level ("SessionManager", ...).
std::string_view LockLevelName(TTesselLockLevel ALevel) noexcept;

// Called when a thread takes a lock out of order: the level asked for and the
// highest level the thread holds.
using TTesselLockOrderViolation =
    std::function<void(TTesselLockLevel AWanted, TTesselLockLevel AHeld)>;
// Installs a handler (empty: the default); returns the one installed before.
TTesselLockOrderViolation SetLockOrderViolationHandler(TTesselLockOrderViolation AHandler);

#ifndef NDEBUG
inline constexpr bool LockOrderChecked = true;
#else
inline constexpr bool LockOrderChecked = false;
#endif

// Records on the calling thread that ALock of ALevel is about to be taken
// (checking the order) and, by Release, that it was left. Debug builds only;
// elsewhere they do nothing.
void LockOrderAcquire(TTesselLockLevel ALevel, const void* ALock);
void LockOrderRelease(const void* ALock) noexcept;
// The number of levels the calling thread holds (always 0 in release builds).
std::size_t LockOrderDepth() noexcept;

// Marks a stretch in which a lock of that level is held, where the lock itself
// is taken elsewhere (inside a storage's own routine, say).
class TTesselLockLevelScope {
public:
  TTesselLockLevelScope(TTesselLockLevel ALevel, const void* ALock) : FLock(ALock) {
    LockOrderAcquire(ALevel, ALock);
  }
  ~TTesselLockLevelScope() { LockOrderRelease(FLock); }
  TTesselLockLevelScope(const TTesselLockLevelScope&) = delete;
  TTesselLockLevelScope& operator=(const TTesselLockLevelScope&) = delete;

private:
  const void* FLock;
};

// A critical section guard that checks the order first.
class TTesselOrderedSectionGuard {
public:
  TTesselOrderedSectionGuard(TTesselCriticalSection& ASection, TTesselLockLevel ALevel)
      : FSection(ASection) {
    LockOrderAcquire(ALevel, &ASection);
    FSection.Enter();
  }
  ~TTesselOrderedSectionGuard() {
    FSection.Leave();
    LockOrderRelease(&FSection);
  }
  TTesselOrderedSectionGuard(const TTesselOrderedSectionGuard&) = delete;
  TTesselOrderedSectionGuard& operator=(const TTesselOrderedSectionGuard&) = delete;

private:
  TTesselCriticalSection& FSection;
};

} // namespace velora
