// Included by every benchmark that loads documents: the allocator settings
// the programs make at start (foundation/TesselAllocator.h), made before any
// benchmark runs, so that each runs as the programs do.
#pragma once

#include "foundation/TesselAllocator.h"

namespace velora::bench {

inline const bool AllocatorConfigured = (ConfigureProcessAllocator(), true);

} // namespace velora::bench
