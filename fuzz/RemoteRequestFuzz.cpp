// The server's reader of a call's request (`TTesselRemoteRequest`), as the
// connection reads it from a socket: service and method numbers and the
// parameter queue, which must carry no objects and Strings within the cap.
#include "fuzz/RemoteMessageFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  velora::fuzz::FuzzMessage<velora::TTesselRemoteRequest>(AData, ASize);
  return 0;
}
