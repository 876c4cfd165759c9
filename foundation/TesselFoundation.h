// Start-up of the foundation library: registers its persistent classes in the
// order the units initialise (the first registration of a name stands, so the
// order is behaviour).
#pragma once

namespace velora {

void RegisterFoundationClasses();

} // namespace velora
