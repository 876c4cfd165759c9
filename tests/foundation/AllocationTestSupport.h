// What a call allocates, as AddressSanitizer's allocation hooks see it: the sum
// of every allocation and the largest single one. Readers of hostile input are
// checked with it (a stream of a few hundred bytes must not cost megabytes)
// without timing anything or measuring the process. Without the sanitizer the
// figures are 0.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>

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

} // namespace velora
