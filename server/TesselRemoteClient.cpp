/*
 * Speaks the client side of a binary command and reply protocol over a reader and a writer. A
 * command goes out as one code byte followed by its values, then one reply byte is read, and a
 * payload follows only after certain positive replies. Replies carry no reference to their
 * command, so one exchange has to be finished before the next begins. The service functions
 * further down build a request with its parameters queued in a fixed order, run it through Call
 * and unpack the response. Failures show up at separate levels: a refusing reply byte, an error
 * code inside the response, and an exception when the answer does not have the expected form.
 */
#include "server/TesselRemoteClient.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselIO.h"

#include <algorithm>

namespace velora {

namespace {

// A command of several values goes out in one write.
class TCommandBuffer {
public:
  TCommandBuffer() : FWriter(FStream, 4096) {}
  TTesselWriter& Writer() noexcept { return FWriter; }
  // The inner flush moves bytes still buffered in FWriter into FStream before its memory and size
  // are read. The outer flush sends the command on its way; without it ReadReply could wait for an
  // answer to a command still lying in the buffer. Nothing is emptied afterwards, so a buffer
  // serves one command only.
  void SendTo(TTesselWriter& AWriter) {
    FWriter.FlushBuffer();
    AWriter.WriteBytes(FStream.Memory(), FStream.GetSize());
    AWriter.FlushBuffer();
  }

private:
  // Must stay declared before FWriter, which is constructed on it.
  TTesselMemoryStream FStream;
  TTesselStreamWriter FWriter;
};

} // namespace

TTesselRemoteClient::TTesselRemoteClient(TTesselReader& AReader, TTesselWriter& AWriter)
    : FReader(AReader), FWriter(AWriter) {}

TTesselRemoteReply
TTesselRemoteClient::ReadReply(std::initializer_list<TTesselRemoteReply> AAllowed) {
  // Consumes exactly one byte and leaves any payload to the caller. The raw number is kept beside
  // the enum value so that the exception can name a reply that has no enumerator.
  const std::uint8_t Byte = FReader.ReadByte();
  const auto Reply = static_cast<TTesselRemoteReply>(Byte);
  if (std::find(AAllowed.begin(), AAllowed.end(), Reply) == AAllowed.end()) {
    throw ETesselRemoteClientError(Format(u"Unexpected reply %d of the server", {Byte}));
  }
  return Reply;
}

// Sends the code, version, user name and password in that order. The three refusals are returned
// as ordinary results; an exception is left for replies outside the list and for a profile without
// a receiver.
TTesselRemoteReply TTesselRemoteClient::Login(UStringView AVersion, UStringView AUserName,
                                              UStringView APassword, TTesselPersistent* AProfile) {
  TCommandBuffer Command;
  Command.Writer().WriteByte(static_cast<std::uint8_t>(TTesselRemoteCommand::rcLogin));
  Command.Writer().WriteString(AVersion);
  Command.Writer().WriteString(AUserName);
  Command.Writer().WriteString(APassword);
  Command.SendTo(FWriter);
  const TTesselRemoteReply Reply =
      ReadReply({TTesselRemoteReply::rrOk, TTesselRemoteReply::rrLoginFailed,
                 TTesselRemoteReply::rrClientTooOld, TTesselRemoteReply::rrServerTooOld});
  // A refusal has no payload to read here, and FSessionID and FHadProfile keep their earlier
  // values.
  if (Reply != TTesselRemoteReply::rrOk) {
    return Reply;
  }
  // The session GUID, the profile flag and, if the flag is set, the profile's properties must be
  // read in just this order.
  FSessionID = FReader.ReadGuid();
  FHadProfile = FReader.ReadBoolean();
  if (FHadProfile) {
    // The profile's bytes are next on the stream. Returning without reading them would make the
    // next ReadReply take the first of them for a reply, so this ends in an exception.
    if (AProfile == nullptr) {
      throw ETesselRemoteClientError(u"The server sent a profile that nothing reads");
    }
    FReader.ReadObjectProperties(AProfile);
  }
  return Reply;
}

// The exchange shared by Logoff, KeepAlive and the first half of Call: code and session GUID out,
// one reply in. AFailure is the only refusal accepted for the command; any other reply but rrOk
// raises in ReadReply. The session is the one passed in, FSessionID is not consulted.
TTesselRemoteReply TTesselRemoteClient::SessionCommand(TTesselRemoteCommand ACommand,
                                                       const TGUID& ASession,
                                                       TTesselRemoteReply AFailure) {
  TCommandBuffer Command;
  Command.Writer().WriteByte(static_cast<std::uint8_t>(ACommand));
  Command.Writer().WriteGuid(ASession);
  Command.SendTo(FWriter);
  return ReadReply({TTesselRemoteReply::rrOk, AFailure});
}

TTesselRemoteReply TTesselRemoteClient::Logoff(const TGUID& ASession) {
  return SessionCommand(TTesselRemoteCommand::rcLogoff, ASession,
                        TTesselRemoteReply::rrLogoffFailed);
}

TTesselRemoteReply TTesselRemoteClient::KeepAlive(const TGUID& ASession) {
  return SessionCommand(TTesselRemoteCommand::rcKeepAlive, ASession,
                        TTesselRemoteReply::rrSessionNotAvailable);
}

TTesselRemoteReply TTesselRemoteClient::Ping() {
  // A single byte needs no command buffer, but it still has to be flushed before the reply is
  // awaited.
  FWriter.WriteByte(static_cast<std::uint8_t>(TTesselRemoteCommand::rcPing));
  FWriter.FlushBuffer();
  return ReadReply({TTesselRemoteReply::rrOk});
}

// Runs in two rounds. The first sends rcCall with the session, and only when the server accepts it
// does the second send the request object and read another reply. AResponse is filled only if both
// replies are rrOk. Even then the service itself may have failed, which is told by the error code
// within the response and not by the returned reply.
TTesselRemoteReply TTesselRemoteClient::Call(const TGUID& ASession, TTesselRemoteRequest& ARequest,
                                             TTesselRemoteResponse& AResponse) {
  const TTesselRemoteReply First = SessionCommand(TTesselRemoteCommand::rcCall, ASession,
                                                  TTesselRemoteReply::rrSessionNotAvailable);
  if (First != TTesselRemoteReply::rrOk) {
    // The server has not accepted the session, so the request object must not follow; its bytes
    // would be out of step with the protocol.
    return First;
  }
  TCommandBuffer Command;
  Command.Writer().WriteObjectProperties(&ARequest);
  Command.SendTo(FWriter);
  const TTesselRemoteReply Reply =
      ReadReply({TTesselRemoteReply::rrOk, TTesselRemoteReply::rrServiceNotAvailable});
  if (Reply == TTesselRemoteReply::rrOk) {
    FReader.ReadObjectProperties(&AResponse);
  }
  return Reply;
}

// Unlike the other commands this one reads no reply.
void TTesselRemoteClient::Close() {
  FWriter.WriteByte(static_cast<std::uint8_t>(TTesselRemoteCommand::rcClose));
  FWriter.FlushBuffer();
}

// --- Services 1 and 2 ----------------------------------------------------------------------------

namespace {

// The first item of the response as an owned object of class T.
template <class T> std::unique_ptr<T> TakeObject(TTesselRemoteResponse& AResponse) {
  // An error is checked first, because the parameters are only worth looking at in an answer
  // without one. Callers therefore see a service error as an exception, not as a reply.
  if (AResponse.HasError()) {
    throw ETesselRemoteClientError(
        Format(u"The server answered error %d", {AResponse.ErrorCode()}));
  }
  // Another item first, or none, raises there.
  TTesselRemoteHeld<TTesselPersistent> Held = AResponse.ParamsQueue().PopObject();
  // The type has to be tested while the object is still held as its base class, since the
  // static_cast at the end relies on it.
  if (!Held || !Held->template Is<T>()) {
    throw ETesselRemoteClientError(
        Format(u"The server answered without a %s", {UString(T::StaticClass().Name)}));
  }
  // Release can come back empty although Held was set, namely when the item only refers to an
  // object and does not own it. Such an object cannot be passed on as a unique_ptr.
  std::unique_ptr<TTesselPersistent> Owned = Held.Release();
  if (!Owned) {
    throw ETesselRemoteClientError(u"The server's answer refers to an object it did not send");
  }
  return std::unique_ptr<T>(static_cast<T*>(Owned.release()));
}

} // namespace

std::unique_ptr<TTesselRemoteRequest>
TTesselRemoteClient::ServerInfoRequest(std::uint16_t AMethod) {
  auto Request = std::make_unique<TTesselRemoteRequest>(TTesselRemoteServerInfoService::ServiceID);
  Request->SetID(AMethod);
  return Request;
}

// Addresses service 2, method 1, with the old password queued before the new one. The free
// function of the same name further down addresses service 3, method 5; within this class the
// unqualified name means this one.
std::unique_ptr<TTesselRemoteRequest>
TTesselRemoteClient::ChangePasswordRequest(UStringView AnOldPassword, UStringView ANewPassword) {
  auto Request = std::make_unique<TTesselRemoteRequest>(std::uint16_t{2});
  Request->SetID(1);
  Request->ParamsQueue().PushString(UString(AnOldPassword));
  Request->ParamsQueue().PushString(UString(ANewPassword));
  return Request;
}

// AInfo is replaced only after rrOk and a successful TakeObject. With another reply, or after an
// exception, it keeps what it held.
TTesselRemoteReply
TTesselRemoteClient::GetServerInfo(std::unique_ptr<TTesselRemoteServerInfo>& AInfo) {
  const auto Request = ServerInfoRequest(TTesselRemoteServerInfoService::MethodGetServerInfo);
  TTesselRemoteResponse Response;
  const TTesselRemoteReply Reply = Call(*Request, Response);
  if (Reply == TTesselRemoteReply::rrOk) {
    AInfo = TakeObject<TTesselRemoteServerInfo>(Response);
  }
  return Reply;
}

TTesselRemoteReply
TTesselRemoteClient::GetSessionInfos(std::unique_ptr<TTesselRemoteSessionInfoList>& AList) {
  const auto Request = ServerInfoRequest(TTesselRemoteServerInfoService::MethodGetSessionInfos);
  TTesselRemoteResponse Response;
  const TTesselRemoteReply Reply = Call(*Request, Response);
  if (Reply == TTesselRemoteReply::rrOk) {
    AList = TakeObject<TTesselRemoteSessionInfoList>(Response);
  }
  return Reply;
}

// Does not look into the response: rrOk means only that the service answered, so the caller has to
// check AResponse for an error to learn whether the password was changed.
TTesselRemoteReply TTesselRemoteClient::ChangePassword(UStringView AnOldPassword,
                                                       UStringView ANewPassword,
                                                       TTesselRemoteResponse& AResponse) {
  const auto Request = ChangePasswordRequest(AnOldPassword, ANewPassword);
  return Call(*Request, AResponse);
}

namespace detail {

// Host and port are set before the socket is created and connected, and the reader and writer are
// made last, on the connected socket. Both refer to *Socket and need it for as long as they are
// used.
TTesselRemoteClientSocket::TTesselRemoteClientSocket(UStringView AHost, std::uint16_t APort,
                                                     bool ANoDelay)
    : Socket(std::make_unique<TTesselTCPSocket>()) {
  Socket->SetRemoteHost(UString(AHost));
  Socket->SetRemotePort(APort);
  Socket->CreateSocket();
  Socket->EnableNoDelay(ANoDelay);
  Socket->Connect();
  SocketReader = std::make_unique<TTesselTCPSocketReader>(*Socket);
  SocketWriter = std::make_unique<TTesselTCPSocketWriter>(*Socket);
}

} // namespace detail

// TTesselRemoteClient takes references to the reader and writer, so the socket base has to be
// constructed first. That order follows the base list of the class declaration, not this
// initialiser list.
TTesselTCPRemoteClient::TTesselTCPRemoteClient(UStringView AHost, std::uint16_t APort,
                                               bool ANoDelay)
    : detail::TTesselRemoteClientSocket(AHost, APort, ANoDelay),
      TTesselRemoteClient(*SocketReader, *SocketWriter) {}

} // namespace velora

// --- Services 3 and 4 -----------------------------------------------------------------------

namespace velora {

namespace {

constexpr std::uint16_t WorkspaceServiceNumber = 3;
constexpr std::uint16_t StorageServiceNumber = 4;

// The service number goes into the constructor and the method number into SetID; NewRequest(3, 5),
// for example, asks for method 5 of service 3.
std::unique_ptr<TTesselRemoteRequest> NewRequest(std::uint16_t AService, std::uint16_t AMethod) {
  auto Request = std::make_unique<TTesselRemoteRequest>(AService);
  Request->SetID(AMethod);
  return Request;
}

// The storage is packed into a stream of its own, which is then handed to the request's queue.
// Later changes to the storage do not reach a request already built.
std::unique_ptr<TTesselMemoryStream> PackedStorage(const TTesselDataStorage& AStorage) {
  auto Stream = std::make_unique<TTesselMemoryStream>();
  AStorage.SaveToZIPStream(*Stream);
  return Stream;
}

std::unique_ptr<TTesselMemoryStream> PackedLog(const TTesselDataChangeLog& ALog) {
  auto Stream = std::make_unique<TTesselMemoryStream>();
  ALog.SaveToZipStream(*Stream);
  return Stream;
}

// Keeps the two levels of failure apart: Reply is the protocol's answer, ErrorCode and
// ErrorMessage are the service's. The latter are copied only after rrOk, because otherwise no
// response was read.
TTesselRemoteServiceAnswer Send(TTesselRemoteClient& AClient, TTesselRemoteRequest& ARequest,
                                TTesselRemoteResponse& AResponse) {
  TTesselRemoteServiceAnswer Answer;
  Answer.Reply = AClient.Call(ARequest, AResponse);
  if (Answer.Reply == TTesselRemoteReply::rrOk) {
    Answer.ErrorCode = AResponse.ErrorCode();
    Answer.ErrorMessage = AResponse.ErrorMessage();
  }
  return Answer;
}

// The Binary the answer carries, standing at 0.
TTesselMemoryStream& AnswerStream(TTesselRemoteResponse& AResponse,
                                  TTesselRemoteHeld<TTesselMemoryStream>& AHeld) {
  // The holder belongs to the caller because the returned reference points into what it holds; a
  // local holder would let go of the stream on return.
  AHeld = AResponse.ParamsQueue().PopBinary();
  if (!AHeld) {
    throw ETesselRemoteClientError(u"The answer carries no stream");
  }
  AHeld->SetPosition(0);
  return *AHeld.Get();
}

// AStorage is touched only when the answer is Ok. Held lives until the end of the block and so
// outlasts the load that reads from it.
TTesselRemoteServiceAnswer CallForStorage(TTesselRemoteClient& AClient,
                                          TTesselRemoteRequest& ARequest,
                                          TTesselDataStorage& AStorage) {
  TTesselRemoteResponse Response;
  TTesselRemoteServiceAnswer Answer = Send(AClient, ARequest, Response);
  if (Answer.Ok()) {
    TTesselRemoteHeld<TTesselMemoryStream> Held;
    AStorage.LoadFromZIPStream(AnswerStream(Response, Held));
  }
  return Answer;
}

TTesselRemoteServiceAnswer CallForLog(TTesselRemoteClient& AClient, TTesselRemoteRequest& ARequest,
                                      TTesselDataChangeLog& ALog) {
  TTesselRemoteResponse Response;
  TTesselRemoteServiceAnswer Answer = Send(AClient, ARequest, Response);
  if (Answer.Ok()) {
    TTesselRemoteHeld<TTesselMemoryStream> Held;
    // The received log replaces the old entries instead of joining them. An answer that is not Ok
    // leaves the log as it was, but an exception from here on finds it already emptied.
    ALog.Clear();
    ALog.LoadFromZipStream(AnswerStream(Response, Held));
  }
  return Answer;
}

// For methods whose outcome is fully told by the reply and the error fields; parameters in the
// response are dropped with it.
TTesselRemoteServiceAnswer CallForNothing(TTesselRemoteClient& AClient,
                                          TTesselRemoteRequest& ARequest) {
  TTesselRemoteResponse Response;
  return Send(AClient, ARequest, Response);
}

} // namespace

std::unique_ptr<TTesselRemoteRequest> GetWorkspaceRequest() {
  return NewRequest(WorkspaceServiceNumber, 1);
}

std::unique_ptr<TTesselRemoteRequest> GetWorkspaceChangesRequest() {
  return NewRequest(WorkspaceServiceNumber, 2);
}

std::unique_ptr<TTesselRemoteRequest> PutWorkspaceRequest(const TTesselDataStorage& AWorkspace) {
  auto Request = NewRequest(WorkspaceServiceNumber, 3);
  Request->ParamsQueue().PushBinary(PackedStorage(AWorkspace));
  return Request;
}

std::unique_ptr<TTesselRemoteRequest>
ApplyWorkspaceChangesRequest(const TTesselDataChangeLog& AChangeLog) {
  auto Request = NewRequest(WorkspaceServiceNumber, 4);
  Request->ParamsQueue().PushBinary(PackedLog(AChangeLog));
  return Request;
}

std::unique_ptr<TTesselRemoteRequest> ChangePasswordRequest(UStringView AnOldPassword,
                                                            UStringView ANewPassword) {
  auto Request = NewRequest(WorkspaceServiceNumber, 5);
  Request->ParamsQueue().PushString(UString(AnOldPassword));
  Request->ParamsQueue().PushString(UString(ANewPassword));
  return Request;
}

TTesselRemoteServiceAnswer RemoteGetWorkspace(TTesselRemoteClient& AClient,
                                              TTesselDataStorage& AWorkspace) {
  // The request is a temporary that lives until the end of the full expression, hence through the
  // whole call. The other functions that dereference a fresh request rely on the same rule.
  return CallForStorage(AClient, *GetWorkspaceRequest(), AWorkspace);
}

TTesselRemoteServiceAnswer RemoteGetWorkspaceChanges(TTesselRemoteClient& AClient,
                                                     TTesselDataChangeLog& APending) {
  return CallForLog(AClient, *GetWorkspaceChangesRequest(), APending);
}

TTesselRemoteServiceAnswer RemotePutWorkspace(TTesselRemoteClient& AClient,
                                              const TTesselDataStorage& AWorkspace) {
  return CallForNothing(AClient, *PutWorkspaceRequest(AWorkspace));
}

TTesselRemoteServiceAnswer RemoteApplyWorkspaceChanges(TTesselRemoteClient& AClient,
                                                       const TTesselDataChangeLog& AChangeLog,
                                                       TTesselDataChangeLog& APending) {
  // AChangeLog is packed into the request before CallForLog starts, so clearing APending cannot
  // alter what is sent, even if both are the same log.
  return CallForLog(AClient, *ApplyWorkspaceChangesRequest(AChangeLog), APending);
}

TTesselRemoteServiceAnswer RemoteChangePassword(TTesselRemoteClient& AClient,
                                                UStringView AnOldPassword,
                                                UStringView ANewPassword) {
  return CallForNothing(AClient, *ChangePasswordRequest(AnOldPassword, ANewPassword));
}

// The document's GUID is the first parameter of every request to the storage service built here.
// Callers push further parameters behind it, so the queue order is set by this function.
std::unique_ptr<TTesselRemoteRequest> DocumentRequest(std::uint16_t AMethod,
                                                      const TGUID& ADocument) {
  auto Request = NewRequest(StorageServiceNumber, AMethod);
  Request->ParamsQueue().PushGuid(ADocument);
  return Request;
}

std::unique_ptr<TTesselRemoteRequest> SaveDocumentRequest(const TGUID& ADocument,
                                                          const TTesselDataStorage& AStorage) {
  // The queue then holds two items, the GUID and the packed storage, in that order.
  auto Request = DocumentRequest(3, ADocument);
  Request->ParamsQueue().PushBinary(PackedStorage(AStorage));
  return Request;
}

std::unique_ptr<TTesselRemoteRequest>
ApplyDocumentChangesRequest(const TGUID& ADocument, const TTesselDataChangeLog& AChangeLog) {
  auto Request = DocumentRequest(4, ADocument);
  Request->ParamsQueue().PushBinary(PackedLog(AChangeLog));
  return Request;
}

TTesselRemoteServiceAnswer RemoteOpenDocument(TTesselRemoteClient& AClient, const TGUID& ADocument,
                                              TTesselDataStorage& AStorage) {
  return CallForStorage(AClient, *DocumentRequest(1, ADocument), AStorage);
}

TTesselRemoteServiceAnswer RemoteGetDocumentChanges(TTesselRemoteClient& AClient,
                                                    const TGUID& ADocument,
                                                    TTesselDataChangeLog& APending) {
  return CallForLog(AClient, *DocumentRequest(2, ADocument), APending);
}

TTesselRemoteServiceAnswer RemoteSaveDocument(TTesselRemoteClient& AClient, const TGUID& ADocument,
                                              const TTesselDataStorage& AStorage) {
  return CallForNothing(AClient, *SaveDocumentRequest(ADocument, AStorage));
}

TTesselRemoteServiceAnswer RemoteApplyDocumentChanges(TTesselRemoteClient& AClient,
                                                      const TGUID& ADocument,
                                                      const TTesselDataChangeLog& AChangeLog,
                                                      TTesselDataChangeLog& APending) {
  return CallForLog(AClient, *ApplyDocumentChangesRequest(ADocument, AChangeLog), APending);
}

// Leaves the response to the caller, for methods whose answer is neither a storage, a log nor a
// text. The returned answer should be checked before parameters are taken from AResponse.
TTesselRemoteServiceAnswer RemoteDocumentCall(TTesselRemoteClient& AClient, std::uint16_t AMethod,
                                              const TGUID& ADocument,
                                              TTesselRemoteResponse& AResponse) {
  return Send(AClient, *DocumentRequest(AMethod, ADocument), AResponse);
}

namespace {

TTesselRemotePlacardAnswer CallForText(TTesselRemoteClient& AClient,
                                       TTesselRemoteRequest& ARequest) {
  TTesselRemoteResponse Response;
  TTesselRemotePlacardAnswer Answer;
  // Assigns only the base part of the answer; Text stays empty until a text has been popped.
  static_cast<TTesselRemoteServiceAnswer&>(Answer) = Send(AClient, ARequest, Response);
  if (Answer.Ok()) {
    // Tells a missing text from an empty one: an empty string still counts as one item and is
    // returned as an empty Text, while an empty queue raises.
    if (Response.ParamsQueue().Size() == 0) {
      throw ETesselRemoteClientError(u"The answer carries no text");
    }
    Answer.Text = Response.ParamsQueue().PopString();
  }
  return Answer;
}

} // namespace

// The method number is the caller's choice, as is the case for the content request; the parameters
// are laid out alike for whichever method is named, with the GUID ahead of them.
std::unique_ptr<TTesselRemoteRequest> PlacardIndexRequest(std::uint16_t AMethod,
                                                          const TGUID& ADocument,
                                                          const TVELPlacardIndexRequest& AParams) {
  auto Request = DocumentRequest(AMethod, ADocument);
  PushPlacardIndexRequest(Request->ParamsQueue(), AParams);
  return Request;
}

std::unique_ptr<TTesselRemoteRequest>
PlacardContentRequest(std::uint16_t AMethod, const TGUID& ADocument,
                      const TVELPlacardContentRequest& AParams) {
  auto Request = DocumentRequest(AMethod, ADocument);
  PushPlacardContentRequest(Request->ParamsQueue(), AParams);
  return Request;
}

TTesselRemotePlacardAnswer RemotePlacardIndex(TTesselRemoteClient& AClient, std::uint16_t AMethod,
                                              const TGUID& ADocument,
                                              const TVELPlacardIndexRequest& AParams) {
  return CallForText(AClient, *PlacardIndexRequest(AMethod, ADocument, AParams));
}

TTesselRemotePlacardAnswer RemotePlacardContent(TTesselRemoteClient& AClient,
                                                std::uint16_t AMethod, const TGUID& ADocument,
                                                const TVELPlacardContentRequest& AParams) {
  return CallForText(AClient, *PlacardContentRequest(AMethod, ADocument, AParams));
}

} // namespace velora
