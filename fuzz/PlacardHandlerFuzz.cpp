// The information server's handler fed a request from the input on the
// storage service against a small cached plan: index and content requests in
// every format on methods 5 and 6 (the method is the request's). Whatever the
// request holds, a call of method 5 or 6 on the plan answers with exactly one
// String and no error code (or raises one of the system's exceptions), every
// lock of the cache is given back, and the plan stays whole.
//
// Option bit 0: the call runs in the administrator's session. Bit 1: the
// plan is the export programs' spring-2024 school with what the public may
// not see (changes that need release, absences marked not public, an open
// substitution), its teacher MUE and class 5a named by the same accounts.
#include "fuzz/ExportSeedPlans.h"
#include "fuzz/RemoteServiceFuzzSupport.h"
#include "model/VELKlasse.h"
#include "model/VELRaum.h"
#include "placard/VELStorageCustomHandler.h"
#include "publishing/VELHtmlExportformate.h"
#include "server/TesselRemoteStorageService.h"
#include "server/VELStorageCache.h"

namespace {

using namespace velora;
using namespace velora::fuzz;

// The fuzz plan with a class and a room, the teacher and the class named by
// accounts.
TTesselDataPtr<TVELPlan> MakePlacardPlan() {
  auto Plan = MakeFuzzPlan();
  Plan->Lehrer().GetItem(0)->SetUsername(u"anna");
  auto Class = TVELKlasse::Create(Plan.get(), FuzzGuid(50));
  Class->SetKuerzel(u"5a");
  Class->SetUsername(u"chef");
  Plan->Klassen().Add(Class.release());
  auto Room = TVELRaum::Create(Plan.get(), FuzzGuid(51));
  Room->SetKuerzel(u"R1");
  Plan->Raeume().Add(Room.release());
  return Plan;
}

// The school, made once: its objects' GUIDs come from a counter.
TVELPlan& UnpublishedPlan() {
  static const TTesselDataPtr<TVELPlan> Plan = [] {
    auto School = TVELPlan::Create();
    jsonseeds::Fill(*School, true);
    static_cast<TVELLehrer*>(School->Lehrer().WebFind(u"MUE", true))->SetUsername(u"anna");
    static_cast<TVELKlasse*>(School->Klassen().WebFind(u"5a", true))->SetUsername(u"chef");
    return School;
  }();
  return *Plan;
}

// anna's rights on the information server: a teacher (5) with XML export.
void GrantPlacardRights(TTesselRemoteWorkspace& AWorkspace) {
  TTesselRemoteWorkspaceFolder* Folder = AWorkspace.FileSpace().Folders().GetItem(0);
  auto Access = TTesselRemoteWorkspaceUserAccess::Create(&AWorkspace, FuzzGuid(60));
  Access->SetUser(AWorkspace.Users().Find(u"anna"));
  std::uint8_t Next = 61;
  for (const auto& [Policy, Value] : {std::pair<const char16_t*, std::int32_t>{
                                          u"veloraPL.Timetables", 5},
                                      {u"veloraPL.AccessPLData", 3}}) {
    auto Permission = TTesselRemoteWorkspacePermission::Create(&AWorkspace, FuzzGuid(Next++));
    Permission->SetPolicyName(Policy);
    Permission->SetValue(Value);
    Access->Permissions().Add(Permission.release());
  }
  Folder->UserAccess().Add(Access.release());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  static const bool Registered = [] {
    RegisterServiceFuzzClasses();
    RegisterVELHtmlExportformateClasses();
    return true;
  }();
  static_cast<void>(Registered);
  static const TFixedClock FixedClock;
  static const TVELExportContext Context(TVELColors(), TVELSiteInfo(), FixedClock,
                                         {u"Version 6.0.173.0", u"6.0.173", u"DE", u"6.0.173",
                                          u"DE"},
                                         {u""});
  const TInput Input = SplitOptions(AData, ASize);
  // No formats file: a page request finds no format.
  TVELCurrentHtmlExportformate Formate;
  TVELStorageCustomHandler Handler(
      Context, TVELXMLExportContext{TVELColors(), &FixedClock, u"6.0.173", u"DE", u"DE", u""},
      Formate, TVELPlacardSettings{u"", u"message.css"});
  TVELStorageCache Cache(false);
  auto Service = TTesselRemoteService::Create<TTesselRemoteStorageService>(Cache, &Handler);
  TServiceFuzzSite Site;
  GrantPlacardRights(Site.Users->Workspace());
  Site.Server.AddService(*Service);
  Site.Start();
  const UString FileName =
      Site.Users->Workspace().FileSpace().FindDocument(FuzzDocumentID)->FileName();
  if ((Input.Options & 2) != 0) {
    UnpublishedPlan().SaveToFile(FileName);
  } else {
    MakePlacardPlan()->SaveToFile(FileName);
  }

  const std::unique_ptr<TTesselRemoteCall> Call = Site.ReadCall(Input);
  if (Call == nullptr) {
    return 0;
  }
  const std::uint16_t Method = Call->Request().ID();
  const bool Ran = Guarded([&] { Service->Execute(*Call); });
  // A call that reached the handler (the plan's GUID) answers one String.
  if (Ran && (Method == 5 || Method == 6) && Call->Response().ErrorCode() == 0) {
    Check(Call->Response().ParamsQueue().Size() == 1,
          "an information-server request answers with one String");
    Check(Guarded([&] { Call->Response().ParamsQueue().PopString(); }),
          "the answer of an information-server request is no String");
  }
  const TTesselRemoteStorageCacheItem* Item = Cache.Find(FuzzDocumentID);
  Check(Item == nullptr || Item->UseCounter() == 0, "a call keeps the document locked");
  if (Item != nullptr) {
    TTesselMemoryStream Form;
    Item->Storage().SaveToBinStream(Form);
    auto Again = TVELPlan::Create();
    Form.SetPosition(0);
    Check(Guarded([&] { Again->LoadFromBinStream(Form); }),
          "the plan after a call does not read back");
  }
  return 0;
}
