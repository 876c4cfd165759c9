#include "foundation/TesselAllocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velora {

void ConfigureProcessAllocator() noexcept {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  constexpr int MiB = 1024 * 1024;
  // Setting any of these also ends the library's own adjustment of them.
  mallopt(M_MMAP_THRESHOLD, 32 * MiB);
  mallopt(M_TRIM_THRESHOLD, 256 * MiB);
  mallopt(M_TOP_PAD, 16 * MiB);
#endif
}

} // namespace velora
