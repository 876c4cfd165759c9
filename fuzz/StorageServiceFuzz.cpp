// The storage service's methods fed a request from the input against a small
// cached plan that both sessions have open: the document GUID, a whole plan
// for method 3, a change log for method 4. Whatever the request holds, the
// service answers or raises one of the system's exceptions, every lock of the
// cache is given back, and the plan stays whole.
#include "fuzz/RemoteServiceFuzzSupport.h"
#include "server/TesselRemoteClient.h"
#include "server/TesselRemoteStorageService.h"
#include "server/VELStorageCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  RegisterServiceFuzzClasses();
  const TInput Input = SplitOptions(AData, ASize);
  TVELStorageCache Cache(false);
  auto Service = TTesselRemoteService::Create<TTesselRemoteStorageService>(Cache);
  TServiceFuzzSite Site;
  Site.Server.AddService(*Service);
  Site.Start();
  for (const TTesselRemoteSessionPtr& Session : {Site.Chef, Site.Anna}) {
    TTesselRemoteCall Open(*Session, Site.Server);
    Open.Request().SetID(TTesselRemoteStorageService::smOpenDocument);
    Open.Request().ParamsQueue().PushGuid(FuzzDocumentID);
    Service->Execute(Open);
  }
  const std::unique_ptr<TTesselRemoteCall> Call = Site.ReadCall(Input);
  if (Call == nullptr) {
    return 0;
  }
  Guarded([&] { Service->Execute(*Call); });
  const TTesselRemoteStorageCacheItem* Item = Cache.Find(FuzzDocumentID);
  Check(Item != nullptr && Item->UseCounter() == 0, "a call keeps the document locked");
  TTesselMemoryStream Form;
  Item->Storage().SaveToBinStream(Form);
  auto Again = TVELPlan::Create();
  Form.SetPosition(0);
  Check(Guarded([&] { Again->LoadFromBinStream(Form); }),
        "the plan after a call does not read back");
  return 0;
}
