// Helpers of the host tests: an installation of its own with a server
// configuration on loopback, the service manager's side recorded, and a
// discovery client.
#pragma once

#include "foundation/TesselSockets.h"
#include "programs/host/VELHostSystemd.h"
#include "programs/host/VELServiceHost.h"
#include "server/ServerTestSupport.h"
#include "server/VELServerConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace velora::hosttest {

// The installation's special folders below a temporary folder and a server
// configuration there: TCP on 127.0.0.1 with a port of the system's choice.
class THostInstallation : public TTestInstallation {
public:
  THostInstallation() {
    std::filesystem::create_directories(Common());
    WriteConfiguration([](TVELServerConfiguration&) {});
  }

  TVELInstallationPaths Paths() const { return Compute(); }

  // The configuration file with loopback, port 0 and what ASet changes.
  void WriteConfiguration(const std::function<void(TVELServerConfiguration&)>& ASet) const {
    auto Configuration = TVELServerConfiguration::Create(Paths());
    Configuration->SetDataFolder(u"");
    Configuration->SetLocalHost(u"127.0.0.1");
    Configuration->SetLocalPort(0);
    ASet(*Configuration);
    Configuration->SaveToFile();
  }

  TVELServiceHostOptions Options(TVELServiceNotifier* ANotifier = nullptr) const {
    TVELServiceHostOptions Result;
    Result.Paths = Paths();
    Result.DiscoveryPort = 0;
    Result.Notifier = ANotifier;
    return Result;
  }

  std::string EmbeddedDataFolder() const { return Common() + "/data"; }
  std::string PasswordFile() const { return Common() + "/veloraServer.admin"; }
  // The first line of the administrator's password file.
  std::string AdminPassword() const {
    std::ifstream File(PasswordFile());
    std::string Line;
    std::getline(File, Line);
    return Line;
  }
};

// What the host told the service manager, "READY: ...", "STATUS: ...",
// "STOPPING: ...".
class TRecordingNotifier final : public TVELServiceNotifier {
public:
  void Ready(UStringView AStatus) override { Add("READY: ", AStatus); }
  void Status(UStringView AStatus) override { Add("STATUS: ", AStatus); }
  void Stopping(UStringView AStatus) override { Add("STOPPING: ", AStatus); }
  std::vector<std::string> Lines() const {
    const std::lock_guard<std::mutex> Guard(FLock);
    return FLines;
  }

private:
  void Add(const char* AKind, UStringView AStatus) {
    const std::lock_guard<std::mutex> Guard(FLock);
    FLines.push_back(AKind + ToUtf8(AStatus));
  }
  mutable std::mutex FLock;
  std::vector<std::string> FLines;
};

// What a discovery answer announces.
struct TDiscoveryAnswer {
  bool Answered = false;
  std::string ID;
  std::string HostAddress;
  std::uint16_t Port = 0;
};

// Asks the responder on 127.0.0.1 and APort for "velora6.Server"; waits up
// to ATimeout ms for the answer.
inline TDiscoveryAnswer Discover(std::uint16_t APort, std::int32_t ATimeout = 5000) {
  TTesselUDPSocket Socket;
  Socket.SetLocalHost(u"127.0.0.1");
  Socket.CreateSocket();
  Socket.Bind();
  const std::uint16_t ReplyPort = Socket.LocalPort();
  std::vector<std::uint8_t> Request;
  auto Long = [&Request](std::uint32_t AValue) {
    for (int I = 0; I < 4; ++I) {
      Request.push_back(static_cast<std::uint8_t>(AValue >> (8 * I)));
    }
  };
  const std::string Signature = DiscoveryRequestSignature;
  Request.assign(Signature.begin(), Signature.end());
  const UStringView ID = VELDiscoveryID;
  Long(static_cast<std::uint32_t>(ID.size()));
  for (const char16_t Unit : ID) {
    Request.push_back(static_cast<std::uint8_t>(Unit & 0xFF));
    Request.push_back(static_cast<std::uint8_t>(Unit >> 8));
  }
  Request.push_back(static_cast<std::uint8_t>(ReplyPort & 0xFF));
  Request.push_back(static_cast<std::uint8_t>(ReplyPort >> 8));
  Socket.SetRemoteHost(u"127.0.0.1");
  Socket.SetRemotePort(APort);
  Socket.Send(Request.data(), static_cast<std::int32_t>(Request.size()));

  TDiscoveryAnswer Answer;
  if (!Socket.Poll(ATimeout, TTesselSocketSelectMode::ssmRead)) {
    return Answer;
  }
  std::vector<std::uint8_t> Bytes(65536);
  Bytes.resize(static_cast<std::size_t>(Socket.Recv(Bytes.data(), 65536)));
  std::size_t P = std::char_traits<char>::length(DiscoveryResponseSignature);
  auto Fits = [&](std::size_t N) {
    return P + N <= Bytes.size();
  };
  auto ReadString = [&]() {
    std::string Text;
    if (!Fits(4)) {
      return Text;
    }
    const std::uint32_t Count = Bytes[P] | Bytes[P + 1] << 8 | Bytes[P + 2] << 16 |
                                static_cast<std::uint32_t>(Bytes[P + 3]) << 24;
    P += 4;
    UString Units;
    for (std::uint32_t I = 0; I < Count && Fits(2); ++I, P += 2) {
      Units.push_back(static_cast<char16_t>(Bytes[P] | Bytes[P + 1] << 8));
    }
    return ToUtf8(Units);
  };
  if (!Fits(0) || std::string(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(P)) !=
                      DiscoveryResponseSignature) {
    return Answer;
  }
  Answer.ID = ReadString();
  ReadString(); // host name
  Answer.HostAddress = ReadString();
  if (Fits(2)) {
    Answer.Port = static_cast<std::uint16_t>(Bytes[P] | Bytes[P + 1] << 8);
    Answer.Answered = true;
  }
  return Answer;
}

} // namespace velora::hosttest
