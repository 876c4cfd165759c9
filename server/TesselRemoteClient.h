// A client of the remote server's protocol (see server/TesselRemoteServer.h):
// every command over a reader and writer of a connection, a socket's or an
// in-memory pipe's. It keeps the session GUID of its last successful login.
// Used by tests, benchmarks and the fuzz seed writers; one thread at a time.
#pragma once

#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselGuid.h"
#include "foundation/TesselPersistent.h"
#include "foundation/TesselSockets.h"
#include "server/TesselRemoteMessages.h"
#include "server/TesselRemoteServer.h"
#include "server/TesselRemoteServerInfo.h"
#include "server/VELRemotePlacard.h"

#include <cstdint>
#include <memory>

namespace velora {

// An answer the protocol does not allow at that place.
VELORA_DECLARE_EXCEPTION(ETesselRemoteClientError, ETesselException);

class TTesselRemoteClient {
public:
  // Neither is owned.
  TTesselRemoteClient(TTesselReader& AReader, TTesselWriter& AWriter);
  virtual ~TTesselRemoteClient() = default;
  TTesselRemoteClient(const TTesselRemoteClient&) = delete;
  TTesselRemoteClient& operator=(const TTesselRemoteClient&) = delete;

  // Command 1. On rrOk the session is kept; a profile that follows is read
  // into AProfile (its properties). A profile without AProfile raises, as the
  // rest of the connection could not be found.
  TTesselRemoteReply Login(UStringView AVersion, UStringView AUserName, UStringView APassword,
                           TTesselPersistent* AProfile = nullptr);
  // Commands 2 and 4 for the kept session or another.
  TTesselRemoteReply Logoff() { return Logoff(FSessionID); }
  TTesselRemoteReply Logoff(const TGUID& ASession);
  TTesselRemoteReply KeepAlive() { return KeepAlive(FSessionID); }
  TTesselRemoteReply KeepAlive(const TGUID& ASession);
  // Command 5.
  TTesselRemoteReply Ping();
  // Command 3: rrSessionNotAvailable (the request is not sent),
  // rrServiceNotAvailable, or rrOk with AResponse read. Writing empties the
  // request's queue.
  TTesselRemoteReply Call(TTesselRemoteRequest& ARequest, TTesselRemoteResponse& AResponse) {
    return Call(FSessionID, ARequest, AResponse);
  }
  TTesselRemoteReply Call(const TGUID& ASession, TTesselRemoteRequest& ARequest,
                          TTesselRemoteResponse& AResponse);
  // Command 0.
  void Close();

  // --- Services 1 and 2 ------------------------------------------------------------------------
  // Each calls the kept session; a reply other than rrOk leaves the result
  // untouched. A response that lacks what the method promises raises.
  // Service 1, method 1.
  TTesselRemoteReply GetServerInfo(std::unique_ptr<TTesselRemoteServerInfo>& AInfo);
  // Service 1, method 2.
  TTesselRemoteReply GetSessionInfos(std::unique_ptr<TTesselRemoteSessionInfoList>& AList);
  // Service 2, method 1: the server's error code and message are in AResponse.
  TTesselRemoteReply ChangePassword(UStringView AnOldPassword, UStringView ANewPassword,
                                    TTesselRemoteResponse& AResponse);
  // The requests those wrappers send.
  static std::unique_ptr<TTesselRemoteRequest> ServerInfoRequest(std::uint16_t AMethod);
  static std::unique_ptr<TTesselRemoteRequest> ChangePasswordRequest(UStringView AnOldPassword,
                                                                     UStringView ANewPassword);

  const TGUID& SessionID() const noexcept { return FSessionID; }
  void SetSessionID(const TGUID& Value) noexcept { FSessionID = Value; }
  // Whether the last successful login came with a profile.
  bool HadProfile() const noexcept { return FHadProfile; }

  TTesselReader& Reader() const noexcept { return FReader; }
  TTesselWriter& Writer() const noexcept { return FWriter; }

private:
  TTesselRemoteReply ReadReply(std::initializer_list<TTesselRemoteReply> AAllowed);
  TTesselRemoteReply SessionCommand(TTesselRemoteCommand ACommand, const TGUID& ASession,
                                    TTesselRemoteReply AFailure);

  TTesselReader& FReader;
  TTesselWriter& FWriter;
  TGUID FSessionID;
  bool FHadProfile = false;
};

namespace detail {
// The socket and its reader and writer, made before the client that uses them.
struct TTesselRemoteClientSocket {
  TTesselRemoteClientSocket(UStringView AHost, std::uint16_t APort, bool ANoDelay);
  std::unique_ptr<TTesselTCPSocket> Socket;
  std::unique_ptr<TTesselTCPSocketReader> SocketReader;
  std::unique_ptr<TTesselTCPSocketWriter> SocketWriter;
};
} // namespace detail

// A client on a TCP connection of its own, connected at construction.
class TTesselTCPRemoteClient : private detail::TTesselRemoteClientSocket,
                               public TTesselRemoteClient {
public:
  TTesselTCPRemoteClient(UStringView AHost, std::uint16_t APort, bool ANoDelay = true);

  TTesselTCPSocket& Socket() const noexcept { return *detail::TTesselRemoteClientSocket::Socket; }
};

// --- Services 3 (users workspace) and 4 (plan documents) -----------------------------------
// Each request builder makes the request a wrapper sends (the fuzz seed
// writers use them too); each wrapper calls, reads the answer into what it is
// given when the call succeeded, and reports the reply byte and the
// response's error.

struct TTesselRemoteServiceAnswer {
  TTesselRemoteReply Reply = TTesselRemoteReply::rrOk;
  std::uint16_t ErrorCode = 0;
  UString ErrorMessage;
  bool Ok() const noexcept { return Reply == TTesselRemoteReply::rrOk && ErrorCode == 0; }
};

// Service 3.
std::unique_ptr<TTesselRemoteRequest> GetWorkspaceRequest();
std::unique_ptr<TTesselRemoteRequest> GetWorkspaceChangesRequest();
std::unique_ptr<TTesselRemoteRequest> PutWorkspaceRequest(const TTesselDataStorage& AWorkspace);
std::unique_ptr<TTesselRemoteRequest>
ApplyWorkspaceChangesRequest(const TTesselDataChangeLog& AChangeLog);
std::unique_ptr<TTesselRemoteRequest> ChangePasswordRequest(UStringView AnOldPassword,
                                                            UStringView ANewPassword);
// Loads the workspace into AWorkspace.
TTesselRemoteServiceAnswer RemoteGetWorkspace(TTesselRemoteClient& AClient,
                                              TTesselDataStorage& AWorkspace);
// The pending log into APending (emptied first).
TTesselRemoteServiceAnswer RemoteGetWorkspaceChanges(TTesselRemoteClient& AClient,
                                                     TTesselDataChangeLog& APending);
TTesselRemoteServiceAnswer RemotePutWorkspace(TTesselRemoteClient& AClient,
                                              const TTesselDataStorage& AWorkspace);
TTesselRemoteServiceAnswer RemoteApplyWorkspaceChanges(TTesselRemoteClient& AClient,
                                                       const TTesselDataChangeLog& AChangeLog,
                                                       TTesselDataChangeLog& APending);
TTesselRemoteServiceAnswer RemoteChangePassword(TTesselRemoteClient& AClient,
                                                UStringView AnOldPassword,
                                                UStringView ANewPassword);

// Service 4; ADocument is the document's GUID in the users workspace.
std::unique_ptr<TTesselRemoteRequest> DocumentRequest(std::uint16_t AMethod,
                                                      const TGUID& ADocument);
std::unique_ptr<TTesselRemoteRequest> SaveDocumentRequest(const TGUID& ADocument,
                                                          const TTesselDataStorage& AStorage);
std::unique_ptr<TTesselRemoteRequest>
ApplyDocumentChangesRequest(const TGUID& ADocument, const TTesselDataChangeLog& AChangeLog);
TTesselRemoteServiceAnswer RemoteOpenDocument(TTesselRemoteClient& AClient, const TGUID& ADocument,
                                              TTesselDataStorage& AStorage);
TTesselRemoteServiceAnswer RemoteGetDocumentChanges(TTesselRemoteClient& AClient,
                                                    const TGUID& ADocument,
                                                    TTesselDataChangeLog& APending);
TTesselRemoteServiceAnswer RemoteSaveDocument(TTesselRemoteClient& AClient, const TGUID& ADocument,
                                              const TTesselDataStorage& AStorage);
TTesselRemoteServiceAnswer RemoteApplyDocumentChanges(TTesselRemoteClient& AClient,
                                                      const TGUID& ADocument,
                                                      const TTesselDataChangeLog& AChangeLog,
                                                      TTesselDataChangeLog& APending);
// Any method of service 4 with the GUID alone (5, 6, 7, ...); the response is the caller's.
TTesselRemoteServiceAnswer RemoteDocumentCall(TTesselRemoteClient& AClient, std::uint16_t AMethod,
                                              const TGUID& ADocument,
                                              TTesselRemoteResponse& AResponse);

// The information server's requests on method 5 (CustomCall) or 6
// (CustomCallShared): an index page or content of the plan document. The
// answer is one String: a page, XML or JSON text, "304 Not Modified" or a
// status page.
std::unique_ptr<TTesselRemoteRequest> PlacardIndexRequest(std::uint16_t AMethod,
                                                          const TGUID& ADocument,
                                                          const TVELPlacardIndexRequest& AParams);
std::unique_ptr<TTesselRemoteRequest>
PlacardContentRequest(std::uint16_t AMethod, const TGUID& ADocument,
                      const TVELPlacardContentRequest& AParams);

struct TTesselRemotePlacardAnswer : TTesselRemoteServiceAnswer {
  UString Text;
};
// The answer's text when the call succeeded; a successful response without
// a String raises ETesselRemoteClientError.
TTesselRemotePlacardAnswer RemotePlacardIndex(TTesselRemoteClient& AClient, std::uint16_t AMethod,
                                              const TGUID& ADocument,
                                              const TVELPlacardIndexRequest& AParams);
TTesselRemotePlacardAnswer RemotePlacardContent(TTesselRemoteClient& AClient,
                                                std::uint16_t AMethod, const TGUID& ADocument,
                                                const TVELPlacardContentRequest& AParams);

} // namespace velora
