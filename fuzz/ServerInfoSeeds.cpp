// Writes the seeds of ServerInfoFuzz: service 1's answers as the services
// make them, and the password-change requests of the client's wrapper.
// Usage: ServerInfoSeeds <folder>.
#include "fuzz/RemoteMessageSeeds.h"
#include "fuzz/ServerInfoFuzzSupport.h"
#include "server/TesselRemoteClient.h"

int main(int argc, char** argv) {
  using namespace velora;
  using namespace velora::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string Folder = argv[1];
  TServerInfoFuzzServer Fuzz;
  // Service 1: both methods for the session of "anna".
  const struct {
    const char* Name;
    std::uint16_t Method;
    std::uint8_t Options;
  } Answers[] = {
      {"server-info", TTesselRemoteServerInfoService::MethodGetServerInfo, 0},
      {"server-info-trickle", TTesselRemoteServerInfoService::MethodGetServerInfo, 1},
      {"session-infos", TTesselRemoteServerInfoService::MethodGetSessionInfos, 0},
      {"session-infos-unknown-length", TTesselRemoteServerInfoService::MethodGetSessionInfos, 10},
  };
  for (const auto& Answer : Answers) {
    TTesselRemoteCall Call(*Fuzz.AnnaSession, Fuzz.Server);
    Call.Request().SetID(Answer.Method);
    Fuzz.Info.Execute(Call);
    WriteSeed(Folder, Answer.Name, Answer.Options, Call.Response());
  }
  // Service 2: what the wrapper sends.
  const struct {
    const char* Name;
    const char16_t* Old;
    std::uint8_t Options;
  } Requests[] = {
      {"change-password", u"alt", ServerInfoRequestMode},
      {"change-password-wrong-old", u"falsch", ServerInfoRequestMode | 1},
      {"change-password-fixed", u"fest", ServerInfoRequestMode | ServerInfoFixedUser},
  };
  for (const auto& Request : Requests) {
    const auto Message = TTesselRemoteClient::ChangePasswordRequest(Request.Old, u"neu");
    WriteSeed(Folder, Request.Name, Request.Options, *Message);
  }
  return 0;
}
