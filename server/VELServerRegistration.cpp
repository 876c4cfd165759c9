/*
 * Enters the remote message classes in the class registry: the parameter queue, the request and
 * the response first, then the server info classes through their own function.
 */
#include "server/VELServerRegistration.h"

#include "foundation/TesselClassReg.h"
#include "server/TesselRemoteMessages.h"
#include "server/TesselRemoteServerInfo.h"

namespace velora {

void RegisterVELRemoteClasses() {
  TTesselClassRegistry& Registry = ClassRegistry();
  Registry.AddClass(TTesselRemoteParamsQueue::StaticClass());
  Registry.AddClass(TTesselRemoteRequest::StaticClass());
  Registry.AddClass(TTesselRemoteResponse::StaticClass());
  RegisterTesselRemoteServerInfoClasses();
}

} // namespace velora
