// Memory that lives exactly as long as one read of a document: the text and
// the parsed XML tree of a large document are written once, read once and
// dropped together, so they need no allocator of their own blocks, only
// memory the first touch of which is cheap.
#pragma once

#include <cstddef>
#include <vector>

namespace velora {

// Blocks taken from the system with mmap, each aligned to 2 MiB and advised as
// transparent huge pages: a fresh document's memory then costs one page fault
// per 2 MiB instead of one per 4 KiB (on a virtual machine a fault costs
// several microseconds, more than reading what fills the page), where the
// system has huge pages for such advice; elsewhere it costs what any memory
// does. Pieces are handed out in order and never given back one by one; all
// blocks go back to the system with the arena. Not for use by several
// threads at once.
class TTesselReadArena {
public:
  // AFirstBlock: the size of the first block (rounded up to 2 MiB), what the
  // caller expects to need; each further block is twice the one before (at
  // most 256 MiB) or as large as the piece asked for.
  explicit TTesselReadArena(std::size_t AFirstBlock = 0) noexcept;
  ~TTesselReadArena();
  TTesselReadArena(const TTesselReadArena&) = delete;
  TTesselReadArena& operator=(const TTesselReadArena&) = delete;

  // ASize bytes aligned to 16, or nullptr when the system refuses a block
  // (the caller then takes its memory elsewhere). Only address space is
  // taken: pages come when they are first written.
  void* Allocate(std::size_t ASize) noexcept;

  // The address space the arena holds, in bytes.
  std::size_t Reserved() const noexcept { return FReserved; }

  static constexpr std::size_t BlockAlignment = std::size_t{2} << 20;

private:
  struct TBlock {
    void* Base;
    std::size_t Size;
  };
  bool AddBlock(std::size_t AtLeast) noexcept;

  std::vector<TBlock> FBlocks;
  char* FNext = nullptr;
  char* FEnd = nullptr;
  std::size_t FNextBlock;
  std::size_t FReserved = 0;
};

// While a scope lives, pugixml's allocations on its thread (the pages of a
// document's tree, a converted copy of its text) come from AnArena; the arena
// must outlive every document that allocated there. Pieces pugixml gives back
// stay in the arena (under AddressSanitizer they are poisoned); pieces taken
// outside any scope come from malloc and go back to free. Scopes nest.
class TTesselXMLArenaScope {
public:
  explicit TTesselXMLArenaScope(TTesselReadArena& AnArena) noexcept;
  ~TTesselXMLArenaScope();
  TTesselXMLArenaScope(const TTesselXMLArenaScope&) = delete;
  TTesselXMLArenaScope& operator=(const TTesselXMLArenaScope&) = delete;

private:
  TTesselReadArena* FSaved;
};

} // namespace velora
