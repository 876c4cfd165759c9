/*
 * Connects the TCP server's callbacks to the remote server's connection loop. Each accepted socket
 * gets its own reader and writer on the stack of ExecuteConnection, which then stays in
 * HandleConnection until that connection ends.
 */
#include "server/TesselRemoteDaemon.h"

namespace velora {

TTesselTCPRemoteDaemon::TTesselTCPRemoteDaemon()
    : FTCPServer(std::make_unique<TTesselTCPServer>()) {
  FTCPServer->SetOnCreateConnection(
      [this](TTesselThread&, TTesselTCPSocket& Socket) { Socket.EnableNoDelay(FEnableNoDelay); });
  FTCPServer->SetOnExecute([this](TTesselThread& Thread, TTesselTCPSocket& Socket) {
    ExecuteConnection(Thread, Socket);
  });
  FTCPServer->SetOnException([this](TTesselThread& Thread, const std::exception& E) {
    if (Server() != nullptr) {
      Server()->DoException(Thread, E);
    }
  });
}

TTesselTCPRemoteDaemon::~TTesselTCPRemoteDaemon() {
  // The callbacks capture this, so the TCP server is stopped while the members they use still
  // exist.
  FTCPServer->Stop();
}

void TTesselTCPRemoteDaemon::Start() {
  if (IsActive()) {
    return;
  }
  if (Server() != nullptr) {
    // The limit is copied at each start, so a setting changed while the daemon is active waits for
    // the next one.
    FTCPServer->SetMaxConnections(Server()->Settings().MaxConnections);
  }
  FTCPServer->Start();
}

void TTesselTCPRemoteDaemon::Stop() {
  FTCPServer->Stop();
}

void TTesselTCPRemoteDaemon::SetEnableNoDelay(bool Value) noexcept {
  if (!FTCPServer->IsActive()) {
    FEnableNoDelay = Value;
  }
}

void TTesselTCPRemoteDaemon::ExecuteConnection(TTesselThread& AThread, TTesselTCPSocket& ASocket) {
  TTesselTCPSocketReader Reader(ASocket);
  TTesselTCPSocketWriter Writer(ASocket);
  Reader.SetTimeOut(TTesselTCPSocketReader::DefaultTimeOut);
  Reader.SetBufferSize(ReadBufferSize);
  Writer.SetTimeOut(TTesselTCPSocketWriter::DefaultTimeOut);
  // Without a server the connection ends here with nothing read or answered.
  if (Server() == nullptr) {
    return;
  }
  // Refused logins are counted per host: a peer's next connection has another port.
  Server()->HandleConnection(AThread, Reader, Writer, ASocket.RemoteHost());
}

} // namespace velora
