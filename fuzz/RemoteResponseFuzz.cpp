// A client's reader of a call's response (`TTesselRemoteResponse`): error
// code, message and the parameter queue, whose objects may be only of the
// classes registered for responses.
#include "fuzz/RemoteMessageFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  velora::fuzz::FuzzMessage<velora::TTesselRemoteResponse>(AData, ASize);
  return 0;
}
