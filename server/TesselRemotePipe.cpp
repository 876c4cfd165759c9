/*
 * Moves bytes between two threads through a locked queue. A write appends at the back and wakes
 * the waiters, a read takes from the front whatever is there, and closing the write end lets a
 * waiting read finish. The reader repeats such partial takes until it has its full count.
 */
#include "server/TesselRemotePipe.h"

#include "foundation/TesselSyncObjs.h"

#include <algorithm>
#include <chrono>

namespace velora {

bool TTesselMemoryPipe::Write(const void* ABuf, std::int32_t ACount) {
  std::lock_guard Guard(FLock);
  if (FReadClosed || FWriteClosed) {
    return false;
  }
  const auto* Bytes = static_cast<const std::uint8_t*>(ABuf);
  FBytes.insert(FBytes.end(), Bytes, Bytes + ACount);
  // Kept beside FBytes because ReadSome erases what it takes from there.
  FHistory.insert(FHistory.end(), Bytes, Bytes + ACount);
  FChanged.notify_all();
  return true;
}

void TTesselMemoryPipe::CloseWrite() {
  std::lock_guard Guard(FLock);
  FWriteClosed = true;
  FChanged.notify_all();
}

void TTesselMemoryPipe::CloseRead() {
  std::lock_guard Guard(FLock);
  FReadClosed = true;
  FChanged.notify_all();
}

bool TTesselMemoryPipe::WaitReadable(std::uint32_t ATimeout) {
  std::unique_lock Guard(FLock);
  const auto Ready = [this] {
    return !FBytes.empty() || FWriteClosed;
  };
  if (ATimeout == INFINITE) {
    FChanged.wait(Guard, Ready);
    return true;
  }
  return FChanged.wait_for(Guard, std::chrono::milliseconds(ATimeout), Ready);
}

std::int32_t TTesselMemoryPipe::ReadSome(void* ABuf, std::int32_t ACount, std::uint32_t ATimeout) {
  std::unique_lock Guard(FLock);
  const auto Ready = [this] {
    return !FBytes.empty() || FWriteClosed;
  };
  if (ATimeout == INFINITE) {
    FChanged.wait(Guard, Ready);
  } else if (!FChanged.wait_for(Guard, std::chrono::milliseconds(ATimeout), Ready)) {
    return -1;
  }
  // With 10 bytes queued and ACount 4, four are taken and six stay for the next read. A negative
  // ACount counts as 0.
  const auto Count = static_cast<std::int32_t>(
      std::min<std::size_t>(FBytes.size(), static_cast<std::size_t>(std::max(ACount, 0))));
  std::copy_n(FBytes.begin(), Count, static_cast<std::uint8_t*>(ABuf));
  FBytes.erase(FBytes.begin(), FBytes.begin() + Count);
  return Count;
}

std::vector<std::uint8_t> TTesselMemoryPipe::History() const {
  std::lock_guard Guard(FLock);
  return FHistory;
}

std::int32_t TTesselPipeReader::Read(void* ABuf, std::int32_t ACount) {
  auto* Place = static_cast<std::uint8_t*>(ABuf);
  std::int32_t Done = 0;
  while (Done < ACount) {
    // The short step lets DoProgress run even while nothing arrives: a timeout gives -1, adds
    // nothing to Done and still reaches the handler, which can end the read by throwing. ACount -
    // Done is above 0 here, so a 0 can only mean the close.
    const std::int32_t Got = FPipe.ReadSome(Place + Done, ACount - Done, ProgressStep);
    if (Got == 0) {
      break; // the writer closed
    }
    if (Got > 0) {
      Done += Got;
    }
    DoProgress(ACount, Done);
  }
  return Done;
}

std::int32_t TTesselPipeWriter::Write(const void* ABuf, std::int32_t ACount) {
  return FPipe.Write(ABuf, ACount) ? ACount : 0;
}

} // namespace velora
