// The workspace service's methods fed a request from the input, against a
// small users workspace, in an administrator's or a user's session. Whatever
// the request holds, the service answers or raises one of the system's
// exceptions, and the workspace stays whole (it still writes and reads back).
#include "fuzz/RemoteServiceFuzzSupport.h"
#include "server/TesselRemoteWorkspaceService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  RegisterServiceFuzzClasses();
  const TInput Input = SplitOptions(AData, ASize);
  auto Service = TTesselRemoteService::Create<TTesselRemoteWorkspaceService>();
  TServiceFuzzSite Site;
  Site.Server.AddService(*Service);
  Site.Start();
  const std::unique_ptr<TTesselRemoteCall> Call = Site.ReadCall(Input);
  if (Call == nullptr) {
    return 0;
  }
  Guarded([&] { Service->Execute(*Call); });
  TTesselMemoryStream Form;
  Site.Users->Workspace().SaveToBinStream(Form);
  auto Again = TTesselRemoteWorkspace::Create();
  Form.SetPosition(0);
  Check(Guarded([&] { Again->LoadFromBinStream(Form); }),
        "the workspace after a call does not read back");
  return 0;
}
