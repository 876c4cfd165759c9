#include "server/TesselRemoteSessionService.h"

#include "foundation/TesselFormat.h"
#include "server/TesselRemoteUsersWorkspace.h"
#include "server/TesselRemoteWorkspaceOperations.h"

#include <memory>

namespace velora {

VELORA_IMPLEMENT_CLASS(TTesselRemoteSessionService, TTesselRemoteService)

namespace {

// The workspace service's outcome in this service's codes (the messages are
// the same for both).
std::uint16_t SessionErrorCode(std::uint16_t AWorkspaceCode) noexcept {
  const TVELPasswordErrorCodes From = PasswordErrorCodes(TVELPasswordService::psWorkspace);
  const TVELPasswordErrorCodes To = PasswordErrorCodes(TVELPasswordService::psSession);
  if (AWorkspaceCode == From.OldPasswordWrong) {
    return To.OldPasswordWrong;
  }
  if (AWorkspaceCode == From.UnknownUser) {
    return To.UnknownUser;
  }
  if (AWorkspaceCode == From.MayNotChange) {
    return To.MayNotChange;
  }
  return AWorkspaceCode;
}

} // namespace

void TTesselRemoteSessionService::Execute(TTesselRemoteCall& Call) {
  if (Call.Request().ID() == MethodChangePassword) {
    ChangePassword(Call);
  }
}

void TTesselRemoteSessionService::ChangePassword(TTesselRemoteCall& Call) {
  const UString& UserName = Call.Session().UserName();
  TTesselRemoteParamsQueue& Params = Call.Request().ParamsQueue();
  TTesselRemoteResponse& Response = Call.Response();
  // Held for the call: a workspace swapped in meanwhile does not free this one.
  const std::shared_ptr<TTesselRemoteWorkspaceProvider> Provider =
      Call.Server().WorkspaceManager().Workspace();
  auto* const Users = dynamic_cast<TTesselRemoteUsersWorkspace*>(Provider.get());
  if (Users == nullptr) {
    // No users workspace: no user of that name on this server.
    Response.SetErrorCode(PasswordErrorCodes(TVELPasswordService::psSession).UnknownUser);
    Response.SetErrorMessage(Format(LoadResString(SWorkspaceUserUnknown), {UserName}));
    return;
  }
  const UString OldPassword = Params.PopString();
  const UString NewPassword = Params.PopString();
  const TVELPasswordChangeResult Result = Users->Operations().ChangePassword(
      TVELPasswordService::psWorkspace, UserName, OldPassword, NewPassword);
  if (Result.ErrorCode != 0) {
    Response.SetErrorCode(SessionErrorCode(Result.ErrorCode));
    Response.SetErrorMessage(Result.Message);
  }
}

} // namespace velora
