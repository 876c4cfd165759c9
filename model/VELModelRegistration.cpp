#include "model/VELModelRegistration.h"

namespace velora {

void RegisterVELModelClasses() {}

} // namespace velora
