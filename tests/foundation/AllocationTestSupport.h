// What a call allocates, as AddressSanitizer's allocation hooks see it: the sum
// of every allocation and the largest single one. Readers of hostile input are
// checked with it (a stream of a few hundred bytes must not cost megabytes)
// without timing anything or measuring the process. Without the sanitizer the
// figures are 0. Such input often comes through a zlib stream, which cannot
// tell the reader its length; LoadDeflated reads an object that way.
#pragma once

#include "foundation/TesselPersistent.h"
#include "foundation/TesselZLib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace velora {

struct TAllocations {
  std::size_t Total = 0;
  std::size_t Largest = 0;
};

namespace detail {
inline std::atomic<std::size_t> GAllocatedTotal{0};
inline std::atomic<std::size_t> GAllocatedLargest{0};

inline void NoteAllocation(const volatile void*, std::size_t ASize) {
  GAllocatedTotal.fetch_add(ASize, std::memory_order_relaxed);
  std::size_t Old = GAllocatedLargest.load(std::memory_order_relaxed);
  while (ASize > Old && !GAllocatedLargest.compare_exchange_weak(Old, ASize)) {
  }
}
inline void NoteFree(const volatile void*) {}
} // namespace detail

// Whether AllocationsDuring reports real figures in this build.
inline constexpr bool AllocationsCounted =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

inline TAllocations AllocationsDuring(const std::function<void()>& ACall) {
#if defined(__SANITIZE_ADDRESS__)
  static const bool Installed =
      __sanitizer_install_malloc_and_free_hooks(&detail::NoteAllocation, &detail::NoteFree) != 0;
  EXPECT_TRUE(Installed);
  detail::GAllocatedTotal = 0;
  detail::GAllocatedLargest = 0;
  ACall();
  return TAllocations{detail::GAllocatedTotal.load(), detail::GAllocatedLargest.load()};
#else
  ACall();
  return TAllocations{};
#endif
}

// Largest single allocation during a call (0 without the sanitizer).
inline std::size_t LargestAllocationDuring(const std::function<void()>& ACall) {
  return AllocationsDuring(ACall).Largest;
}

// The bytes as one zlib stream.
inline std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& AData) {
  TMemoryStream Packed;
  TTesselZCompressionStream Zip(Packed, TTesselZCompressionStream::DefaultLevel);
  Zip.WriteBuffer(AData.data(), static_cast<std::int64_t>(AData.size()));
  Zip.Finish();
  return std::vector<std::uint8_t>(Packed.Memory(), Packed.Memory() + Packed.GetSize());
}

// Reads the properties-only form AData into AnObject through a zlib stream.
inline void LoadDeflated(TTesselPersistent& AnObject, const std::vector<std::uint8_t>& AData) {
  const std::vector<std::uint8_t> Packed = Deflated(AData);
  TReadOnlyMemoryStream Stream(Packed.data(), static_cast<std::int64_t>(Packed.size()));
  AnObject.LoadFromZipStream(Stream);
}

} // namespace velora
