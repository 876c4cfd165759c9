// One discovery datagram, handed to a stopped responder
// (`TTesselAutoDiscoveryListener::HandleRequest`) as its listener would.
//
// The sender is the limited broadcast address: a reply to it cannot leave the
// machine, since the reply socket may not broadcast, and so no fuzz input
// sends a datagram to a port of this machine that some other program uses.
#include "foundation/TesselUDPServer.h"
#include "fuzz/FuzzSupport.h"

namespace velora::fuzz {
namespace {

// The thread the listener would be; never started.
class TIdleThread : public TTesselThread {
protected:
  void Execute() override {}
};

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  static TTesselAutoDiscoveryListener* const Responder = [] {
    auto* R = new TTesselAutoDiscoveryListener(u"velora6.Server");
    R->PublicInfo().SetHostName(u"plan-server");
    R->PublicInfo().SetHostPort(8100);
    return R;
  }();
  static TIdleThread Sender;
  TTesselUDPPacket Packet(8192);
  Packet.Buffer().WriteBuffer(AData, static_cast<std::int64_t>(ASize));
  Packet.Buffer().SetPosition(0);
  Packet.SetPeerHost(u"255.255.255.255");
  Packet.SetPeerPort(2000);
  Responder->HandleRequest(Sender, Packet);
  return 0;
}
