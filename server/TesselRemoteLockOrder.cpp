#include "server/TesselRemoteLockOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace velora {

namespace {

std::mutex HandlerLock; // a leaf: held only to copy or swap the handler
TTesselLockOrderViolation ViolationHandler;

struct THeld {
  TTesselLockLevel Level;
  const void* Lock;
};

#ifndef NDEBUG
thread_local std::vector<THeld> HeldLocks;
#endif

void ReportViolation(TTesselLockLevel AWanted, TTesselLockLevel AHeld) {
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
  const bool Reentered = std::any_of(HeldLocks.begin(), HeldLocks.end(),
                                     [ALock](const THeld& Held) { return Held.Lock == ALock; });
  if (!Reentered && !HeldLocks.empty()) {
    const auto Highest =
        std::max_element(HeldLocks.begin(), HeldLocks.end(),
                         [](const THeld& A, const THeld& B) { return A.Level < B.Level; });
    if (Highest->Level >= ALevel) {
      ReportViolation(ALevel, Highest->Level);
    }
  }
  HeldLocks.push_back({ALevel, ALock});
}

void LockOrderRelease(const void* ALock) noexcept {
  for (auto It = HeldLocks.rbegin(); It != HeldLocks.rend(); ++It) {
    if (It->Lock == ALock) {
      HeldLocks.erase(std::next(It).base());
      return;
    }
  }
}

std::size_t LockOrderDepth() noexcept {
  return HeldLocks.size();
}

#else

void LockOrderAcquire(TTesselLockLevel, const void*) {}
void LockOrderRelease(const void*) noexcept {}
std::size_t LockOrderDepth() noexcept {
  return 0;
}

#endif

} // namespace velora
