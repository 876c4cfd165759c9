// veloraServer: the timetable server, run in the foreground (under systemd or
// by hand); see programs/host/VELHostProgram.h.
#include "foundation/TesselAllocator.h"
#include "programs/host/VELHostProgram.h"

int main(int argc, char** argv) {
  velora::ConfigureProcessAllocator();
  return velora::RunServerProgram(argc, argv);
}
