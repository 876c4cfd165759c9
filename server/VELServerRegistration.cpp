#include "server/VELServerRegistration.h"

namespace velora {

void RegisterVELRemoteClasses() {}

} // namespace velora
