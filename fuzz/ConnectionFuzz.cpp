// The connection loop of the remote server, fed a client's byte stream over an
// in-memory pipe: commands, logins, session GUIDs and call requests as they
// come. The loop answers or ends with one of the system's exceptions; in
// either case no session may stay in use after it.
#include "fuzz/ConnectionFuzzSupport.h"
#include "fuzz/FuzzSupport.h"
#include "server/TesselRemotePipe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  static TConnectionFuzzServer Fuzz;
  Fuzz.Reset();
  TTesselDuplexPipe Pipe;
  Pipe.ServerReader.SetTimeOut(0);
  Pipe.ClientWriter.WriteBytes(AData, static_cast<std::int64_t>(ASize));
  Pipe.ToServer().CloseWrite(); // the replies still go out
  TFuzzConnectionThread Thread;
  Guarded([&] { Fuzz.Server.HandleConnection(Thread, Pipe.ServerReader, Pipe.ServerWriter); });
  const TTesselRemoteSessionMap& Sessions = Fuzz.Server.SessionManager().Lock();
  bool Idle = true;
  for (const auto& [ID, Session] : Sessions) {
    Idle = Idle && !Session->InUse();
  }
  Fuzz.Server.SessionManager().Unlock();
  Check(Idle, "a session stays in use after its connection");
  return 0;
}
