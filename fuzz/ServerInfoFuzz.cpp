// What services 1 and 2 read: a client's reader of service 1's answers (the
// server-info record and the session list in a response), and the session
// service's reading of a password-change request against a small workspace.
//
// Promises: a record that reads writes, reads again and writes the same
// bytes; a session list holds only session infos; the password change
// answers one of its codes and changes the password exactly when it answers
// 0, never for a user who may not change it.
#include "fuzz/ServerInfoFuzzSupport.h"

namespace velora::fuzz {
namespace {

template <class T> void CheckRoundTrip(T& ARecord) {
  const std::vector<std::uint8_t> Once = WriteMessage(ARecord);
  T Again;
  if (!Guarded([&] { ReadMessage(Again, Once, 0); })) {
    Fail("a written record does not read back");
  }
  Check(WriteMessage(Again) == Once, "a record read back writes other bytes");
}

void FuzzResponse(const TInput& AInput) {
  TTesselRemoteResponse Response;
  if (!Guarded([&] { ReadMessage(Response, AInput.Data, AInput.Options); })) {
    return;
  }
  while (Response.ParamsQueue().Size() > 0) {
    TTesselRemoteItem Item = Response.ParamsQueue().PopAbstract();
    auto* const Owned = std::get_if<std::unique_ptr<TTesselPersistent>>(&Item.Value());
    if (Owned == nullptr || !*Owned) {
      continue;
    }
    if (auto* Info = dynamic_cast<TTesselRemoteServerInfo*>(Owned->get())) {
      CheckRoundTrip(*Info);
    } else if (auto* List = dynamic_cast<TTesselRemoteSessionInfoList*>(Owned->get())) {
      for (std::int32_t I = 0; I < List->Count(); ++I) {
        static_cast<void>(List->GetItem(I)->UserName()); // raises for another class
      }
      CheckRoundTrip(*List);
    }
  }
}

void FuzzChangePassword(const TInput& AInput) {
  static TServerInfoFuzzServer Fuzz;
  Fuzz.Reset();
  const bool AsFixed = (AInput.Options & ServerInfoFixedUser) != 0;
  TTesselRemoteSession& Session = AsFixed ? *Fuzz.FixedSession : *Fuzz.AnnaSession;
  TTesselRemoteWorkspaceUser& User = AsFixed ? *Fuzz.Fixed : *Fuzz.Anna;
  const UString Before = User.Password();
  TTesselRemoteCall Call(Session, Fuzz.Server);
  if (!Guarded([&] { ReadMessage(Call.Request(), AInput.Data, AInput.Options); })) {
    return;
  }
  Call.Request().SetServiceID(TTesselRemoteSessionService::ServiceID);
  if (!Guarded([&] { Fuzz.Session.Execute(Call); })) {
    return; // a request without its two Strings
  }
  const std::uint16_t Code = Call.Response().ErrorCode();
  Check(Code <= 3, "an error code the session service does not answer");
  const bool Changed = User.Password() != Before;
  Check(!Changed || Code == 0, "a refused change changed the password");
  Check(!AsFixed || User.Password() == Before, "a fixed password changed");
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora::fuzz;
  RegisterRemoteFuzzClasses();
  const TInput Input = SplitOptions(AData, ASize);
  if ((Input.Options & ServerInfoRequestMode) != 0) {
    FuzzChangePassword(Input);
  } else {
    FuzzResponse(Input);
  }
  return 0;
}
