/*
 * Runs the registration functions of the maps, lists, types, containers and matrix units one after
 * another, with no guard against a repeated call.
 */
#include "foundation/TesselFoundation.h"

#include "foundation/TesselContainers.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselMaps.h"
#include "foundation/TesselMatrix.h"
#include "foundation/TesselTypes.h"

namespace velora {

void RegisterFoundationClasses() {
  RegisterTesselMapsClasses();
  RegisterTesselListsClasses();
  RegisterTesselTypesClasses();
  RegisterTesselContainersClasses();
  RegisterTesselMatrixClasses();
}

} // namespace velora
