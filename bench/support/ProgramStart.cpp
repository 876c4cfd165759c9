// Linked into every benchmark program: the settings every program of the
// system makes at the start of its main, made before any benchmark runs, so
// each runs as the programs do.
#include "foundation/TesselAllocator.h"

namespace {

const bool AllocatorConfigured = (velora::ConfigureProcessAllocator(), true);

} // namespace
