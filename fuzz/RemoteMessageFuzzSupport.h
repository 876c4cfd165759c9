// What the fuzz programs of the remote messages and their seed writers share:
// the classes a client reads from responses, and a message read from and
// written to bytes as the connection does (one object reader or writer per
// message, through the adapters' 4096-byte buffers).
//
// Input options (first byte): bits 0-2 the trickle step (see TrickleStep), bit
// 3 a source that cannot tell how many bytes remain, as a socket cannot.
#pragma once

#include "foundation/TesselContainers.h"
#include "foundation/TesselFoundation.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselLists.h"
#include "fuzz/FuzzSupport.h"
#include "server/TesselRemoteMessages.h"
#include "server/VELServerRegistration.h"

#include <vector>

namespace velora::fuzz {

// The message classes, and for responses the classes a client accepts there.
// The server's own response classes come with their services; until then a
// list and a few boxes stand in, so that objects, their nesting and objects
// standing twice in one message are read.
inline void RegisterRemoteFuzzClasses() {
  static const bool Done = [] {
    RegisterFoundationClasses();
    RegisterVELRemoteClasses();
    for (const TTesselClass* Class :
         {&TTesselArrayList::StaticClass(), &TTesselString::StaticClass(),
          &TTesselLongWord::StaticClass(), &TTesselGuid::StaticClass()}) {
      RemoteResponseClasses().AddClass(*Class);
    }
    return true;
  }();
  static_cast<void>(Done);
}

inline std::vector<std::uint8_t> WriteMessage(TTesselPersistent& AMessage) {
  TTesselMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 4096);
    Writer.WriteObjectProperties(&AMessage);
    Writer.FlushBuffer();
  }
  return std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.GetSize());
}

inline void ReadMessage(TTesselPersistent& AMessage, TBytes AData, std::uint8_t AOptions) {
  TTrickleStream Stream(AData, TrickleStep(AOptions), (AOptions & 8) != 0);
  TTesselStreamReader Reader(Stream, 4096);
  Reader.ReadObjectProperties(&AMessage);
}

// Reads the input; when it reads, what the writer makes of it must read again
// and write to the same bytes.
template <class TMessage> void FuzzMessage(const std::uint8_t* AData, std::size_t ASize) {
  RegisterRemoteFuzzClasses();
  const TInput Input = SplitOptions(AData, ASize);
  TMessage Message;
  if (!Guarded([&] { ReadMessage(Message, Input.Data, Input.Options); })) {
    return;
  }
  const std::vector<std::uint8_t> Once = WriteMessage(Message);
  Check(Message.ParamsQueue().Size() == 0, "a written message keeps items");
  TMessage Again;
  const UString Error = GuardedMessage([&] { ReadMessage(Again, Once, 0); });
  if (!Error.empty()) {
    std::fprintf(stderr, "%s\n", ToUtf8(Error).c_str());
    Fail("what the writer wrote does not read back");
  }
  Check(WriteMessage(Again) == Once, "a message read back writes other bytes");
}

} // namespace velora::fuzz
