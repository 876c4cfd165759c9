// Writes the seeds of ConnectionFuzz: what our protocol client sends in a few
// conversations with the fuzz program's server. SeedWriters runs it as ConnectionSeeds <folder>.
#include "fuzz/ConnectionFuzzSupport.h"
#include "server/TesselRemoteClient.h"
#include "server/TesselRemotePipe.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace velora::fuzz {
namespace {

// Plays a scripted client against an in-process server and saves the raw bytes the client sent.
// The server loop runs on a second thread and the script on the calling one; they meet only in a
// duplex pipe, whose client-to-server history becomes the seed file. One server serves all
// conversations and is reset before each, so a first login gets the same GUID as when the fuzz
// program replays the bytes.
void WriteConversation(const std::string& AFolder, const std::string& AName,
                       const std::function<void(TTesselRemoteClient&)>& ATalk) {
  static TConnectionFuzzServer Fuzz;
  Fuzz.Reset();
  TTesselDuplexPipe Pipe;
  TFuzzConnectionThread Thread;
  std::thread Loop([&] {
    // An exception that leaves a thread's function ends the program through std::terminate, so the
    // loop's exceptions stop here.
    try {
      Fuzz.Server.HandleConnection(Thread, Pipe.ServerReader, Pipe.ServerWriter);
    } catch (const Exception&) {
      // the conversation ended without command 0
    }
    Pipe.CloseServer();
  });
  {
    TTesselRemoteClient Client(Pipe.ClientReader, Pipe.ClientWriter);
    ATalk(Client);
    Client.Close();
  }
  // Joined before the history is copied: after this neither the loop nor the client uses the pipe.
  Loop.join();
  const std::vector<std::uint8_t> Bytes = Pipe.ToServer().History();
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.write(reinterpret_cast<const char*>(Bytes.data()),
             static_cast<std::streamsize>(Bytes.size()));
  if (!File) {
    std::fprintf(stderr, "cannot write %s/%s\n", AFolder.c_str(), AName.c_str());
    std::exit(1);
  }
}

} // namespace
} // namespace velora::fuzz

int ConnectionSeedsMain(int argc, char** argv) {
  using namespace velora;
  using namespace velora::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string Folder = argv[1];
  WriteConversation(Folder, "ping", [](TTesselRemoteClient& C) { C.Ping(); });
  WriteConversation(Folder, "session", [](TTesselRemoteClient& C) {
    C.Login(RemoteProtocolVersion, u"anna", u"geheim");
    C.KeepAlive();
    TTesselRemoteRequest Request(1);
    Request.SetID(1);
    Request.ParamsQueue().PushLongInt(7);
    Request.ParamsQueue().PushString(u"Klasse 5a");
    Request.ParamsQueue().PushGuid(FuzzSessionID(9));
    TTesselRemoteResponse Response;
    C.Call(Request, Response);
    // Method 2 of the same service, which answers with error 3; the request after it names service
    // 9, which the server was never given.
    TTesselRemoteRequest Refused(1);
    Refused.SetID(2);
    C.Call(Refused, Response);
    TTesselRemoteRequest Unknown(9);
    C.Call(Unknown, Response);
    C.Logoff();
    // Both calls come after the logoff, so they find the session already ended.
    C.KeepAlive();
    C.Logoff();
  });
  WriteConversation(Folder, "logins", [](TTesselRemoteClient& C) {
    C.Login(u"6.0.172", u"anna", u"");
    C.Login(u"6.0.174", u"anna", u"");
    C.Login(RemoteProtocolVersion, u"bad", u"x");
    C.Login(u"6.0.173.0", u"", u"");
    C.Ping();
  });
  WriteConversation(Folder, "unknown-session", [](TTesselRemoteClient& C) {
    // Nobody logs in here, so the server holds no session at all, and GUID 5 must be passed
    // explicitly.
    TTesselRemoteRequest Request(1);
    TTesselRemoteResponse Response;
    C.Call(FuzzSessionID(5), Request, Response);
    C.KeepAlive(FuzzSessionID(5));
    C.Logoff(FuzzSessionID(5));
  });
  return 0;
}
