// veloraServerControlHelper < veloraServer.cfg
// See VELConfigurationHelper.h; run by pkexec, so it trusts nothing of its
// caller: no arguments, the environment's folders are the installation's.
#include "control/helper/VELConfigurationHelper.h"
#include "foundation/TesselAllocator.h"

#include <iostream>

int main(int argc, char** /*argv*/) {
  velora::ConfigureProcessAllocator();
  if (argc != 1) {
    std::cerr << "usage: veloraServerControlHelper < configuration\n";
    return 2;
  }
  try {
    return velora::RunConfigurationHelper(std::cin, std::cerr, velora::InstallationPaths());
  } catch (const std::exception& E) {
    std::cerr << E.what() << '\n';
    return 1;
  }
}
