// The network front end of the remote server: the abstract daemon and its TCP
// form, which hands every accepted connection to the server's connection loop
// over the foundation's socket reader and writer (polls of 30000 ms, sends in
// pieces of at most 1460 bytes). The reader is buffered: it takes what has
// arrived in one receive and serves the command's values from there.
//
// Every accepted socket ends with TCP_NODELAY as EnableNoDelay says (off by
// default): the connection switches it on, the daemon's handler sets it back.
// The owner sets Server before the start and keeps it alive until the daemon
// is stopped.
#pragma once

#include "server/TesselRemoteServer.h"
#include "server/TesselTCPServer.h"

#include <memory>

namespace velora {

class TTesselRemoteDaemon {
public:
  TTesselRemoteDaemon() = default;
  virtual ~TTesselRemoteDaemon() = default;
  TTesselRemoteDaemon(const TTesselRemoteDaemon&) = delete;
  TTesselRemoteDaemon& operator=(const TTesselRemoteDaemon&) = delete;

  virtual bool IsActive() const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;

  TTesselRemoteServer* Server() const noexcept { return FServer; }
  void SetServer(TTesselRemoteServer* Value) noexcept { FServer = Value; }

private:
  TTesselRemoteServer* FServer = nullptr;
};

class TTesselTCPRemoteDaemon : public TTesselRemoteDaemon {
public:
  // The read buffer of each connection.
  static constexpr std::int32_t ReadBufferSize = 16384;

  TTesselTCPRemoteDaemon();
  // Stops the TCP server.
  ~TTesselTCPRemoteDaemon() override;

  bool IsActive() const override { return FTCPServer->IsActive(); }
  // Binds and listens (a port in use raises ETesselSocketError 10048 and the
  // daemon stays inactive). The server's MaxConnections setting applies.
  void Start() override;
  void Stop() override;

  // Changes while active are ignored.
  bool EnableNoDelay() const noexcept { return FEnableNoDelay; }
  void SetEnableNoDelay(bool Value) noexcept;
  const UString& LocalHost() const noexcept { return FTCPServer->LocalHost(); }
  void SetLocalHost(UString Value) { FTCPServer->SetLocalHost(std::move(Value)); }
  std::uint16_t LocalPort() const noexcept { return FTCPServer->LocalPort(); }
  void SetLocalPort(std::uint16_t Value) noexcept { FTCPServer->SetLocalPort(Value); }
  // The port bound while active (the chosen one for port 0).
  std::uint16_t ListenerPort() const noexcept { return FTCPServer->ListenerPort(); }

  TTesselTCPServer& TCPServer() const noexcept { return *FTCPServer; }

private:
  void ExecuteConnection(TTesselThread& AThread, TTesselTCPSocket& ASocket);

  bool FEnableNoDelay = false;
  std::unique_ptr<TTesselTCPServer> FTCPServer;
};

} // namespace velora
