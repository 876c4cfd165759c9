#include "foundation/TesselReadArena.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

namespace velora {

namespace {

constexpr std::size_t MaxGrowth = std::size_t{256} << 20;

constexpr std::size_t RoundUp(std::size_t AValue, std::size_t AStep) noexcept {
  return (AValue + AStep - 1) / AStep * AStep;
}

// Blocks of arenas gone, kept for the next read (on any thread) so that it
// finds its pages in place, as the C library's heap keeps freed memory: at
// most 256 MiB of them. Their pages are given to the system to take back
// when it runs short of memory (MADV_FREE); until it does, they cost no fault.
class TSpareBlocks {
public:
  static constexpr std::size_t Limit = std::size_t{256} << 20;

  // The smallest kept block of at least AWanted bytes, else the largest of
  // at least ANeeded, or {nullptr, 0}: pages in place are worth a further
  // block later.
  std::pair<void*, std::size_t> Take(std::size_t AWanted, std::size_t ANeeded) noexcept {
    const std::lock_guard<std::mutex> Guard(FLock);
    const std::size_t None = FBlocks.size();
    std::size_t Fitting = None;
    std::size_t Largest = None;
    for (std::size_t I = 0; I < FBlocks.size(); ++I) {
      const std::size_t Size = FBlocks[I].second;
      if (Size >= AWanted && (Fitting == None || Size < FBlocks[Fitting].second)) {
        Fitting = I;
      }
      if (Size >= ANeeded && (Largest == None || Size > FBlocks[Largest].second)) {
        Largest = I;
      }
    }
    const std::size_t Best = Fitting != None ? Fitting : Largest;
    if (Best == None) {
      return {nullptr, 0};
    }
    const std::pair<void*, std::size_t> Block = FBlocks[Best];
    FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(Best));
    FTotal -= Block.second;
    return Block;
  }

  void Give(void* ABase, std::size_t ASize) noexcept {
    if (ASize <= Limit) {
      madvise(ABase, ASize, MADV_FREE);
      const std::lock_guard<std::mutex> Guard(FLock);
      // The oldest go first.
      while (FTotal + ASize > Limit && !FBlocks.empty()) {
        munmap(FBlocks.front().first, FBlocks.front().second);
        FTotal -= FBlocks.front().second;
        FBlocks.erase(FBlocks.begin());
      }
      try {
        FBlocks.emplace_back(ABase, ASize);
        FTotal += ASize;
        return;
      } catch (...) {
      }
    }
    munmap(ABase, ASize);
  }

private:
  std::mutex FLock;
  std::vector<std::pair<void*, std::size_t>> FBlocks;
  std::size_t FTotal = 0;
};

// Never destroyed: an arena may go after the end of main.
TSpareBlocks& SpareBlocks() noexcept {
  static TSpareBlocks* const Spares = new TSpareBlocks;
  return *Spares;
}

} // namespace

TTesselReadArena::TTesselReadArena(std::size_t AFirstBlock) noexcept
    : FNextBlock(AFirstBlock > std::numeric_limits<std::size_t>::max() / 2
                     ? std::numeric_limits<std::size_t>::max() / 2
                     : std::max(RoundUp(AFirstBlock, BlockAlignment), BlockAlignment)) {}

TTesselReadArena::~TTesselReadArena() {
  for (const TBlock& Block : FBlocks) {
    // The shadow of what pugixml gave back must not outlive the mapping: the
    // range may be mapped again by anyone.
    ASAN_UNPOISON_MEMORY_REGION(Block.Base, Block.Size);
    SpareBlocks().Give(Block.Base, Block.Size);
  }
}

bool TTesselReadArena::AddBlock(std::size_t AtLeast) noexcept {
  const std::size_t Wanted = std::max(FNextBlock, AtLeast);
  if (Wanted > std::numeric_limits<std::size_t>::max() / 2) {
    return false;
  }
  std::size_t Size = RoundUp(Wanted, BlockAlignment);
  auto [Spare, SpareSize] = SpareBlocks().Take(Size, AtLeast);
  char* Base = static_cast<char*>(Spare);
  if (Base != nullptr) {
    Size = SpareSize;
  } else {
    // One alignment more than the block, so that an aligned block can be cut
    // out of it (huge pages only come where 2 MiB are aligned).
    const std::size_t Span = Size + BlockAlignment;
    void* const Raw =
        mmap(nullptr, Span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Raw == MAP_FAILED) {
      return false;
    }
    const auto Start = reinterpret_cast<std::uintptr_t>(Raw);
    const std::uintptr_t Aligned = RoundUp(Start, BlockAlignment);
    if (Aligned > Start) {
      munmap(Raw, Aligned - Start);
    }
    const std::uintptr_t Tail = Aligned + Size;
    if (Start + Span > Tail) {
      munmap(reinterpret_cast<void*>(Tail), Start + Span - Tail);
    }
    Base = reinterpret_cast<char*>(Aligned);
    // Advice only: without huge pages the block is ordinary memory.
    madvise(Base, Size, MADV_HUGEPAGE);
  }
  try {
    FBlocks.push_back({Base, Size});
  } catch (...) {
    munmap(Base, Size);
    return false;
  }
  FNext = Base;
  FEnd = Base + Size;
  FReserved += Size;
  FNextBlock = std::max(FNextBlock, std::min(FNextBlock * 2, MaxGrowth));
  return true;
}

void* TTesselReadArena::Allocate(std::size_t ASize) noexcept {
  if (ASize > std::numeric_limits<std::size_t>::max() / 2) {
    return nullptr;
  }
  const std::size_t Need = ASize == 0 ? 16 : RoundUp(ASize, 16);
  if (static_cast<std::size_t>(FEnd - FNext) < Need && !AddBlock(Need)) {
    return nullptr;
  }
  char* const Piece = FNext;
  FNext += Need;
  return Piece;
}

// --- pugixml's allocations ---------------------------------------------------------------------

namespace {

thread_local TTesselReadArena* GArena = nullptr;

// Every piece pugixml gets carries where it came from, since its release
// names only the address.
struct alignas(16) TPieceHeader {
  std::uint64_t Origin;
  std::uint64_t Size;
};
static_assert(sizeof(TPieceHeader) == 16);

constexpr std::uint64_t FromMalloc = 0x6D616C6C6F63A11Cull;
constexpr std::uint64_t FromArena = 0x6172656E61A11C00ull;

void* AllocateForXML(std::size_t ASize) {
  if (ASize > std::numeric_limits<std::size_t>::max() / 2) {
    return nullptr;
  }
  const std::size_t Whole = ASize + sizeof(TPieceHeader);
  std::uint64_t Origin = FromArena;
  void* Memory = GArena != nullptr ? GArena->Allocate(Whole) : nullptr;
  if (Memory == nullptr) {
    Memory = std::malloc(Whole);
    Origin = FromMalloc;
    if (Memory == nullptr) {
      return nullptr;
    }
  }
  auto* const Header = static_cast<TPieceHeader*>(Memory);
  Header->Origin = Origin;
  Header->Size = ASize;
  return Header + 1;
}

void DeallocateForXML(void* APiece) {
  if (APiece == nullptr) {
    return;
  }
  auto* const Header = static_cast<TPieceHeader*>(APiece) - 1;
  if (Header->Origin == FromMalloc) {
    std::free(Header);
  } else if (Header->Origin == FromArena) {
    // The arena gives it back with all the rest; until then no one may use it.
    ASAN_POISON_MEMORY_REGION(Header,
                              sizeof(TPieceHeader) + static_cast<std::size_t>(Header->Size));
  } else {
    std::free(APiece); // taken before these functions were set
  }
}

// Set before main, before any document exists: pugixml's functions must not
// change while one does.
[[maybe_unused]] const bool GXMLAllocationSet =
    (pugi::set_memory_management_functions(AllocateForXML, DeallocateForXML), true);

} // namespace

TTesselXMLArenaScope::TTesselXMLArenaScope(TTesselReadArena& AnArena) noexcept : FSaved(GArena) {
  GArena = &AnArena;
}

TTesselXMLArenaScope::~TTesselXMLArenaScope() {
  GArena = FSaved;
}

} // namespace velora
