// The ChaCha20 block function: the key stream new identifiers take their
// random bytes from (see NewGuid), keyed by the kernel's random source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velora {

// ABlocks blocks of 64 bytes of ChaCha20 key stream (20 rounds) for the
// eight key words AKey and the four words after them, AInput: the block
// counter, which counts up by one a block (the caller keeps it from wrapping),
// and the three words of the nonce. Words are read as they are, bytes are
// written little-endian, as the stream is defined.
void ChaCha20Blocks(const std::uint32_t (&AKey)[8], const std::uint32_t (&AInput)[4],
                    std::uint8_t* AOut, std::size_t ABlocks) noexcept;

// The builds of the block function: for any x86-64 processor, for AVX2, for
// AVX-512 (its rotations). ChaCha20Blocks takes the best the processor has.
enum class TChaChaCode { Plain, AVX2, AVX512 };

// The same as ChaCha20Blocks, made by the build ACode: false, and nothing
// written, where the processor lacks its instructions.
bool ChaCha20BlocksWith(TChaChaCode ACode, const std::uint32_t (&AKey)[8],
                        const std::uint32_t (&AInput)[4], std::uint8_t* AOut,
                        std::size_t ABlocks) noexcept;

} // namespace velora
