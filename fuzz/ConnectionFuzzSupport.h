// What the connection loop's fuzz program and its seed writer share: a
// server whose sessions get foreseeable GUIDs (the first of a run is
// FuzzSessionID(1), so a seed's call finds its session), an echo service
// (number 1) and a validation that refuses the user "bad".
#pragma once

#include "server/TesselRemoteServer.h"

#include <cstdint>

namespace velora::fuzz {

inline TGUID FuzzSessionID(std::uint32_t ANumber) {
  return TGUID{ANumber, 0x5E55, 0x1010, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
}

// Method 1 answers with the request's items, method 2 with error 3; others
// answer nothing.
class TFuzzEchoService : public TTesselRemoteService {
public:
  TFuzzEchoService() : TTesselRemoteService(1) {}
  void Execute(TTesselRemoteCall& Call) override {
    if (Call.Request().ID() == 1) {
      Call.Response().ParamsQueue().PushQueue(Call.Request().ParamsQueue());
    } else if (Call.Request().ID() == 2) {
      Call.Response().SetErrorCode(3);
      Call.Response().SetErrorMessage(u"refused");
    }
  }
};

// The connection's thread as the loop sees it; the loop runs on the caller's
// thread, so this one never starts (command 0 only marks it).
class TFuzzConnectionThread : public TTesselThread {
protected:
  void Execute() override {}
};

class TConnectionFuzzServer {
public:
  TConnectionFuzzServer() {
    TTesselRemoteServerSettings Settings;
    Settings.FirstLoginDelay = 0;
    Settings.MaxLoginDelay = 0;
    Settings.MaxSessions = 8;
    Server.ApplySettings(Settings);
    Server.SetVersion(RemoteProtocolVersion);
    Server.SetUserValidation(TTesselRemoteUserValidation::uvEvent);
    Server.SetOnValidateUser([](TTesselRemoteServer&, UStringView UserName, UStringView,
                                bool& Successfull) { Successfull = UserName != u"bad"; });
    Server.SessionManager().SetIDSource([this] { return FuzzSessionID(++FNextID); });
    Server.AddService(Service);
  }
  ~TConnectionFuzzServer() { Server.ClearSessions(); }

  // Every run starts without sessions, the GUIDs counted from 1 again.
  void Reset() {
    Server.ClearSessions();
    FNextID = 0;
  }

  TFuzzEchoService Service;
  TTesselRemoteServer Server;

private:
  std::uint32_t FNextID = 0;
};

} // namespace velora::fuzz
