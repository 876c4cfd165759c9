/*
 * Sets up the process allocator before the window program starts.
 */
#include "foundation/TesselAllocator.h"
#include "programs/window/VELStatusWindow.h"

int main(int argc, char** argv) {
  velora::ConfigureProcessAllocator();
  return velora::RunServerWindowProgram(argc, argv);
}
