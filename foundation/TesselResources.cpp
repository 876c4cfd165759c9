/*
 * Holds the translation hook in one atomic; LoadResString reads it once per call, so clearing it
 * meanwhile cannot cause a call through null.
 */
#include "foundation/TesselResources.h"

#include <atomic>

namespace velora {

namespace {
std::atomic<TResStringLookup> GLookup{nullptr};
} // namespace

void SetResStringLookup(TResStringLookup ALookup) {
  GLookup.store(ALookup);
}

TResStringLookup GetResStringLookup() {
  return GLookup.load();
}

UString LoadResString(const TResString& AResString) {
  if (const TResStringLookup Lookup = GLookup.load()) {
    return Lookup(AResString);
  }
  return UString(AResString.Text);
}

} // namespace velora
