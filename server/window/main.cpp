/*
 * Sets up the process allocator before the window program runs.
 */
#include "foundation/TesselAllocator.h"
#include "server/window/VELStatusWindow.h"

int main(int argc, char** argv) {
  velora::ConfigureProcessAllocator();
  return velora::RunServerWindowProgram(argc, argv);
}
