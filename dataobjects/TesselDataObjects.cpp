#include "dataobjects/TesselDataObjects.h"

namespace velora {

void RegisterTesselDataObjectsClasses() {}

} // namespace velora
