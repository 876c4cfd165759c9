#include "server/VELServerRegistration.h"

#include "foundation/TesselClassReg.h"
#include "server/TesselRemoteMessages.h"

namespace velora {

void RegisterVELRemoteClasses() {
  TTesselClassRegistry& Registry = ClassRegistry();
  Registry.AddClass(TTesselRemoteParamsQueue::StaticClass());
  Registry.AddClass(TTesselRemoteRequest::StaticClass());
  Registry.AddClass(TTesselRemoteResponse::StaticClass());
}

} // namespace velora
