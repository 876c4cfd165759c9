// Writes the seeds of ServerInfoFuzz: service 1's answers as the services
// make them, and the password-change requests of the client's wrapper.
// SeedWriters runs it as ServerInfoSeeds <folder>.
#include "fuzz/FixedClock.h"
#include "fuzz/RemoteMessageSeeds.h"
#include "fuzz/ServerInfoFuzzSupport.h"
#include "server/TesselRemoteClient.h"

int ServerInfoSeedsMain(int argc, char** argv) {
  using namespace velora;
  using namespace velora::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string Folder = argv[1];
  InstallFixedClock(); // the sessions' times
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
    if (Answer.Method == TTesselRemoteServerInfoService::MethodGetServerInfo) {
      // The same seeds on every machine.
      TTesselRemoteHeld<TTesselPersistent> Held = Call.Response().ParamsQueue().PopObject();
      auto Info = std::unique_ptr<TTesselRemoteServerInfo>(
          static_cast<TTesselRemoteServerInfo*>(Held.Release().release()));
      Info->SetNumberOfProcessors(8);
      Info->SetProcessorArchitecture(TProcessorArchitecture::pa64Bit);
      Info->SetWindowsVersion(u"Debian GNU/Linux 12 (bookworm)");
      Call.Response().ParamsQueue().PushObject(std::move(Info));
    }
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
