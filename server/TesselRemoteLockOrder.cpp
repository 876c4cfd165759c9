/*
 * Checks lock order in debug builds by keeping, per thread, a stack of held locks with their
 * levels. LockOrderAcquire compares the wanted level with the highest one held before pushing the
 * lock, and LockOrderRelease takes it off again. A violation goes to one handler shared by all
 * threads, or ends the program when none is set.
 */
#include "server/TesselRemoteLockOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace velora {

namespace {

std::mutex HandlerLock; // a leaf: held only to copy or swap the handler
TTesselLockOrderViolation ViolationHandler;

struct THeld {
  TTesselLockLevel Level;
  const void* Lock;
};

#ifndef NDEBUG
// A plain array, so the stack has no destructor: objects freed at the end of
// the program (after the thread's own storage is gone) still take locks.
// Deeper nesting than this is not recorded.
constexpr std::size_t MaxHeld = 64;
thread_local THeld HeldLocks[MaxHeld];
thread_local std::size_t HeldCount = 0;
#endif

// The handler is copied and then called outside HandlerLock, so it may itself install another
// handler without deadlock. If it returns, LockOrderAcquire carries on and records the lock.
[[maybe_unused]] void ReportViolation(TTesselLockLevel AWanted, TTesselLockLevel AHeld) {
  TTesselLockOrderViolation Handler;
  {
    std::lock_guard Guard(HandlerLock);
    Handler = ViolationHandler;
  }
  if (Handler) {
    Handler(AWanted, AHeld);
    return;
  }
  std::fprintf(stderr, "lock order violated: %.*s taken while holding %.*s\n",
               static_cast<int>(LockLevelName(AWanted).size()), LockLevelName(AWanted).data(),
               static_cast<int>(LockLevelName(AHeld).size()), LockLevelName(AHeld).data());
  std::abort();
}

} // namespace

std::string_view LockLevelName(TTesselLockLevel ALevel) noexcept {
  switch (ALevel) {
  case TTesselLockLevel::lolSessionManager:
    return "SessionManager";
  case TTesselLockLevel::lolUsersWorkspace:
    return "UsersWorkspace";
  case TTesselLockLevel::lolDocumentCache:
    return "DocumentCache";
  case TTesselLockLevel::lolInfoServerHandler:
    return "InfoServerHandler";
  case TTesselLockLevel::lolDocument:
    return "Document";
  case TTesselLockLevel::lolChangeLogCache:
    return "ChangeLogCache";
  case TTesselLockLevel::lolDocumentCacheUnlock:
    return "DocumentCacheUnlock";
  case TTesselLockLevel::lolAnswerCache:
    return "AnswerCache";
  case TTesselLockLevel::lolLeaf:
    return "Leaf";
  }
  return "?";
}

TTesselLockOrderViolation SetLockOrderViolationHandler(TTesselLockOrderViolation AHandler) {
  std::lock_guard Guard(HandlerLock);
  return std::exchange(ViolationHandler, std::move(AHandler));
}

#ifndef NDEBUG

void LockOrderAcquire(TTesselLockLevel ALevel, const void* ALock) {
  THeld* const First = HeldLocks;
  THeld* const Last = HeldLocks + HeldCount;
  const bool Reentered =
      std::any_of(First, Last, [ALock](const THeld& Held) { return Held.Lock == ALock; });
  if (!Reentered && First != Last) {
    // The highest level need not be on top: after 30, 50 and a re-entry of 30, a wish for 40 must
    // still be measured against 50.
    const THeld* const Highest = std::max_element(
        First, Last, [](const THeld& A, const THeld& B) { return A.Level < B.Level; });
    // Equal levels count as a violation too, so a thread holding one document's lock (50) may not
    // take another document's.
    if (Highest->Level >= ALevel) {
      ReportViolation(ALevel, Highest->Level);
    }
  }
  if (HeldCount < MaxHeld) {
    HeldLocks[HeldCount++] = {ALevel, ALock};
  }
}

void LockOrderRelease(const void* ALock) noexcept {
  // The search runs from the newest entry, so a re-entered lock loses its latest entry first.
  // Locks may leave in any order: releasing B from A, B, C moves C down and leaves two. An unknown
  // lock changes nothing.
  for (std::size_t I = HeldCount; I-- > 0;) {
    if (HeldLocks[I].Lock == ALock) {
      std::copy(HeldLocks + I + 1, HeldLocks + HeldCount, HeldLocks + I);
      --HeldCount;
      return;
    }
  }
}

std::size_t LockOrderDepth() noexcept {
  return HeldCount;
}

#else

void LockOrderAcquire(TTesselLockLevel, const void*) {}
void LockOrderRelease(const void*) noexcept {}
std::size_t LockOrderDepth() noexcept {
  return 0;
}

#endif

} // namespace velora
