/*
 * Produces the raw ChaCha20 key stream in blocks of 64 bytes; combining it with data is left to
 * the caller. RunBlocks cuts a request into batches of up to eight blocks and moves the counter
 * on, and a batch function computes each batch in vector lanes. One inlined body is built for
 * AVX-512, AVX2 and the plain target. ChaCha20Blocks picks the build once and keeps it, while
 * ChaCha20BlocksWith takes the caller's choice. Key and counter are not kept between calls, so a
 * caller that continues a stream must advance AInput[0] itself.
 */
#include "foundation/TesselChaCha.h"

#include <bit>
#include <cstring>
#include <initializer_list>

namespace velora {

namespace {

// Eight blocks at once, one in each lane: each word of the state is a vector
// of that word of the eight blocks.
constexpr std::size_t Lanes = 8;
using TLanes = std::uint32_t __attribute__((vector_size(4 * Lanes)));

// Macros, not functions: a vector of eight words passed to a function built
// without AVX would change how it is passed.
#define VELORA_ROTATE(V, N) (((V) << (N)) | ((V) >> (32 - (N))))
// Each statement works on all eight lanes, with additions modulo 2^32. The arguments are read and
// assigned several times, so they must be plain variables or elements without side effects. Order
// and rotation counts are fixed by the cipher.
#define VELORA_QUARTER_ROUND(A, B, C, D)                                                           \
  do {                                                                                             \
    A += B;                                                                                        \
    D = VELORA_ROTATE(D ^ A, 16);                                                                  \
    C += D;                                                                                        \
    B = VELORA_ROTATE(B ^ C, 12);                                                                  \
    A += B;                                                                                        \
    D = VELORA_ROTATE(D ^ A, 8);                                                                   \
    C += D;                                                                                        \
    B = VELORA_ROTATE(B ^ C, 7);                                                                   \
  } while (false)

// The cipher's output is little-endian on every machine: 0x61707865 becomes the bytes 65 78 70 61.
// Copying with memcpy lets AOut have any alignment.
void PutWord(std::uint8_t* AOut, std::uint32_t AWord) noexcept {
  if constexpr (std::endian::native != std::endian::little) {
    AWord = ((AWord & 0xFFu) << 24) | ((AWord & 0xFF00u) << 8) | ((AWord >> 8) & 0xFF00u) |
            (AWord >> 24);
  }
  std::memcpy(AOut, &AWord, sizeof AWord);
}

// AWanted blocks (one to eight) from the counter ACounter on. Built once for
// each width of vector below, chosen at the first call: a choice made by the
// loader (ifunc) would run before the sanitizers' runtime is ready.
[[gnu::always_inline]] inline void EightBlocks(const std::uint32_t (&AKey)[8],
                                               const std::uint32_t (&AInput)[4],
                                               std::uint32_t ACounter, std::uint8_t* AOut,
                                               std::size_t AWanted) noexcept {
  // Adding a single word to a zero vector copies it into all eight lanes. Start stays unchanged,
  // as it is needed again after the rounds.
  TLanes Start[16];
  Start[0] = TLanes{} + 0x61707865u; // "expand 32-byte k"
  Start[1] = TLanes{} + 0x3320646Eu;
  Start[2] = TLanes{} + 0x79622D32u;
  Start[3] = TLanes{} + 0x6B206574u;
  for (int I = 0; I < 8; ++I) {
    Start[4 + I] = TLanes{} + AKey[I];
  }
  // The only word that differs between the lanes: with ACounter 5 they hold 5 to 12. It wraps at
  // 2^32 without a carry into the next word.
  Start[12] = TLanes{0, 1, 2, 3, 4, 5, 6, 7} + ACounter;
  // Begins at 1 because AInput[0] is only the first counter of the whole request; the one for this
  // batch comes in ACounter.
  for (int I = 1; I < 4; ++I) {
    Start[12 + I] = TLanes{} + AInput[I];
  }
  TLanes X[16];
  for (int I = 0; I < 16; ++I) {
    X[I] = Start[I];
  }
  // Each pass is two rounds, first the four columns and then the four diagonals, which makes 20
  // rounds in all.
  for (int Round = 0; Round < 10; ++Round) {
    VELORA_QUARTER_ROUND(X[0], X[4], X[8], X[12]);
    VELORA_QUARTER_ROUND(X[1], X[5], X[9], X[13]);
    VELORA_QUARTER_ROUND(X[2], X[6], X[10], X[14]);
    VELORA_QUARTER_ROUND(X[3], X[7], X[11], X[15]);
    VELORA_QUARTER_ROUND(X[0], X[5], X[10], X[15]);
    VELORA_QUARTER_ROUND(X[1], X[6], X[11], X[12]);
    VELORA_QUARTER_ROUND(X[2], X[7], X[8], X[13]);
    VELORA_QUARTER_ROUND(X[3], X[4], X[9], X[14]);
  }
  // Without this addition the rounds could be run backwards from the output to the key.
  for (int I = 0; I < 16; ++I) {
    X[I] += Start[I];
  }
  // All eight blocks have been computed, but only AWanted are written, so AOut needs just 64 *
  // AWanted bytes. Word 3 of block 2 lands at byte 140.
  for (std::size_t Block = 0; Block < AWanted; ++Block) {
    for (int I = 0; I < 16; ++I) {
      PutWord(AOut + 64 * Block + 4 * static_cast<std::size_t>(I), X[I][Block]);
    }
  }
}

#undef VELORA_QUARTER_ROUND
#undef VELORA_ROTATE

using TBlocksFunction = void (*)(const std::uint32_t (&)[8], const std::uint32_t (&)[4],
                                 std::uint32_t, std::uint8_t*, std::size_t) noexcept;

#if defined(__x86_64__)
// The body is inlined here and so compiled with this function's instruction set. It must be called
// only after the processor check in BlocksFor, as other processors would stop at an illegal
// instruction.
[[gnu::target("avx2,avx512f,avx512vl")]] void
EightBlocksAVX512(const std::uint32_t (&AKey)[8], const std::uint32_t (&AInput)[4],
                  std::uint32_t ACounter, std::uint8_t* AOut, std::size_t AWanted) noexcept {
  EightBlocks(AKey, AInput, ACounter, AOut, AWanted);
}

[[gnu::target("avx2")]] void EightBlocksAVX2(const std::uint32_t (&AKey)[8],
                                             const std::uint32_t (&AInput)[4],
                                             std::uint32_t ACounter, std::uint8_t* AOut,
                                             std::size_t AWanted) noexcept {
  EightBlocks(AKey, AInput, ACounter, AOut, AWanted);
}

#endif

void EightBlocksPlain(const std::uint32_t (&AKey)[8], const std::uint32_t (&AInput)[4],
                      std::uint32_t ACounter, std::uint8_t* AOut, std::size_t AWanted) noexcept {
  EightBlocks(AKey, AInput, ACounter, AOut, AWanted);
}

// The build for ACode, if the processor has its instructions, else nil.
TBlocksFunction BlocksFor(TChaChaCode ACode) noexcept {
  switch (ACode) {
#if defined(__x86_64__)
  case TChaChaCode::AVX512:
    __builtin_cpu_init();
    // The lanes fill 256 bits, and AVX-512 instructions on vectors of that width belong to the VL
    // extension.
    return __builtin_cpu_supports("avx512vl") ? EightBlocksAVX512 : nullptr;
  case TChaChaCode::AVX2:
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? EightBlocksAVX2 : nullptr;
#endif
  case TChaChaCode::Plain:
    return EightBlocksPlain;
  // Away from x86-64 the two vector codes end up here as well.
  default:
    return nullptr;
  }
}

// Tries the widest instruction set first and never returns null, so its result can be called
// unchecked.
TBlocksFunction ChooseBlocks() noexcept {
  for (const TChaChaCode Code : {TChaChaCode::AVX512, TChaChaCode::AVX2}) {
    if (const TBlocksFunction Blocks = BlocksFor(Code)) {
      return Blocks;
    }
  }
  return EightBlocksPlain;
}

void RunBlocks(TBlocksFunction ABlocks, const std::uint32_t (&AKey)[8],
               const std::uint32_t (&AInput)[4], std::uint8_t* AOut, std::size_t ACount) noexcept {
  // Twenty blocks run as batches of 8, 8 and 4, with counters starting at n, n + 8 and n + 16.
  // Only the last batch can be short, so the fixed step of eight leaves no gap. AOut must hold 64
  // * ACount bytes.
  std::uint32_t Counter = AInput[0];
  while (ACount > 0) {
    const std::size_t Now = ACount < Lanes ? ACount : Lanes;
    ABlocks(AKey, AInput, Counter, AOut, Now);
    Counter += Lanes;
    AOut += 64 * Now;
    ACount -= Now;
  }
}

} // namespace

void ChaCha20Blocks(const std::uint32_t (&AKey)[8], const std::uint32_t (&AInput)[4],
                    std::uint8_t* AOut, std::size_t ABlocks) noexcept {
  // Initialized once, at the first call, and safely so if several threads arrive together.
  static const TBlocksFunction Blocks = ChooseBlocks();
  RunBlocks(Blocks, AKey, AInput, AOut, ABlocks);
}

bool ChaCha20BlocksWith(TChaChaCode ACode, const std::uint32_t (&AKey)[8],
                        const std::uint32_t (&AInput)[4], std::uint8_t* AOut,
                        std::size_t ABlocks) noexcept {
  const TBlocksFunction Blocks = BlocksFor(ACode);
  // AOut is untouched in this case. Asking for 0 blocks therefore tests whether a build can run
  // here without writing anything.
  if (Blocks == nullptr) {
    return false;
  }
  RunBlocks(Blocks, AKey, AInput, AOut, ABlocks);
  return true;
}

} // namespace velora
