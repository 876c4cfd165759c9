/*
 * Answers the two queries of service 1 by building fresh record objects from the server's state
 * and pushing them into the response queue, from where they are sent to the client. Execute picks
 * the query by the request's method number. The session query copies what it needs out of the
 * session manager while holding that manager's lock, so the records no longer depend on the live
 * sessions. Each record reads its properties in the order it writes them, since the stream carries
 * no field names. A failure is logged by its class name and raised again for the connection loop.
 */
#include "server/TesselRemoteServerInfo.h"

#include "foundation/TesselClassReg.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselLogs.h"
#include "server/TesselRemoteMessages.h"

#include <memory>

namespace velora {

namespace {

// The class name of what failed, as the log entry names it.
UString ExceptionClassName(const std::exception& E) {
  // An exception from outside the foundation, such as std::bad_alloc, has no ClassName and is
  // logged as plain "Exception".
  if (const auto* Own = dynamic_cast<const Exception*>(&E)) {
    return FromUtf8(Own->ClassName());
  }
  return u"Exception";
}

void LogException(const std::exception& E) {
  if (LogManager().IsEnabled(ServerInfoLogNamespace)) {
    LogManager().AddEntry(TTesselLogEventType::letDebugInfo,
                          Format(u"Exception: %s", {ExceptionClassName(E)}),
                          ServerInfoLogNamespace);
  }
}

} // namespace

// --- Server info
// ----------------------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselRemoteServerInfo, TTesselPersistent)

void TTesselRemoteServerInfo::Assign(const TTesselObject* AnObject) {
  // A null or foreign source leaves the target as it was, without an error.
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteServerInfo>()) {
    return;
  }
  const auto& Source = *static_cast<const TTesselRemoteServerInfo*>(AnObject);
  FNumberOfProcessors = Source.FNumberOfProcessors;
  FProcessorArchitecture = Source.FProcessorArchitecture;
  FServerTimeStamp = Source.FServerTimeStamp;
  FServerVersion = Source.FServerVersion;
  FWindowsVersion = Source.FWindowsVersion;
}

// Fields are filled one at a time, so a read that raises midway leaves the earlier ones already
// changed.
void TTesselRemoteServerInfo::ReadProperties(TTesselObjectReader& AReader) {
  FNumberOfProcessors = AReader.ReadLongWord();
  FProcessorArchitecture = static_cast<TProcessorArchitecture>(AReader.ReadByte());
  FWindowsVersion = AReader.ReadString();
  FServerTimeStamp = TTesselDateTime(AReader.ReadDateTime());
  FServerVersion = AReader.ReadString();
}

void TTesselRemoteServerInfo::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteLongWord(FNumberOfProcessors);
  AWriter.WriteByte(static_cast<std::uint8_t>(FProcessorArchitecture));
  AWriter.WriteString(FWindowsVersion);
  AWriter.WriteDateTime(FServerTimeStamp.Value());
  AWriter.WriteString(FServerVersion);
}

// --- Session info
// ---------------------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselRemoteSessionInfo, TTesselPersistent)

void TTesselRemoteSessionInfo::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteSessionInfo>()) {
    return;
  }
  const auto& Source = *static_cast<const TTesselRemoteSessionInfo*>(AnObject);
  FCreated = Source.FCreated;
  FLastAccessed = Source.FLastAccessed;
  FUserName = Source.FUserName;
}

void TTesselRemoteSessionInfo::ReadProperties(TTesselObjectReader& AReader) {
  FCreated = AReader.ReadDateTime();
  FLastAccessed = AReader.ReadDateTime();
  FUserName = AReader.ReadString();
}

void TTesselRemoteSessionInfo::WriteProperties(TTesselObjectWriter& AWriter) const {
  AWriter.WriteDateTime(FCreated);
  AWriter.WriteDateTime(FLastAccessed);
  AWriter.WriteString(FUserName);
}

VELORA_IMPLEMENT_CLASS(TTesselRemoteSessionInfoList, TTesselArrayList)

TTesselRemoteSessionInfo* TTesselRemoteSessionInfoList::GetItem(std::int32_t Index) const {
  TTesselObject* const Item = TTesselArrayList::GetItem(Index);
  // A nil item passes through as nullptr; only a real object of another class raises.
  if (Item != nullptr && !Item->Is<TTesselRemoteSessionInfo>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<TTesselRemoteSessionInfo*>(Item);
}

void TTesselRemoteSessionInfoList::ReadProperties(TTesselObjectReader& AReader) {
  TTesselArrayList::ReadProperties(AReader);
  // The inherited read takes ItemOwner from the stream and so can overwrite the true set by the
  // constructor; it can be checked only afterwards.
  if (!GetItemOwner()) {
    // The items were read as references: the reader still holds them and
    // frees them when the read fails.
    TTesselArrayList::Clear(false);
    // Leaves the refused list as a new one would be: empty and owning.
    SetItemOwner(true);
    throw ETesselPersistentError(SSessionInfoListNotOwning);
  }
  // Closes the gaps of nil items: A, nil, B becomes A, B, with B moving from index 2 to 1.
  Pack();
}

// --- Service 1
// ------------------------------------------------------------------------------------

VELORA_IMPLEMENT_CLASS(TTesselRemoteServerInfoService, TTesselRemoteService)

void TTesselRemoteServerInfoService::Execute(TTesselRemoteCall& Call) {
  switch (Call.Request().ID()) {
  case MethodGetServerInfo:
    GetServerInfo(Call);
    break;
  case MethodGetSessionInfos:
    GetSessionInfos(Call);
    break;
  default:
    break;
  }
}

// The push comes last, so a failure while filling the record adds nothing to the response.
void TTesselRemoteServerInfoService::GetServerInfo(TTesselRemoteCall& Call) {
  try {
    const TTesselSystemInfo& System = SystemInfo();
    auto Info = std::make_unique<TTesselRemoteServerInfo>();
    Info->SetNumberOfProcessors(System.NumberOfProcessors());
    Info->SetProcessorArchitecture(System.ProcessorArchitecture());
    Info->SetWindowsVersion(System.ProductName());
    Info->SetServerVersion(FServerVersion);
    Info->SetServerTimeStamp(FServerTimeStamp);
    Call.Response().ParamsQueue().PushObject(std::move(Info));
  } catch (const std::exception& E) {
    LogException(E);
    throw;
  }
}

// The caller's own session is in the list too; its LastAccessed still shows the end of its
// previous command, as the stamp is renewed only when a command ends.
void TTesselRemoteServerInfoService::GetSessionInfos(TTesselRemoteCall& Call) {
  try {
    auto List = std::make_unique<TTesselRemoteSessionInfoList>();
    TTesselRemoteSessionManager& Manager = Call.Server().SessionManager();
    const TTesselRemoteSessionMap& Sessions = Manager.Lock();
    // Lock has no guard object, so every way out must call Unlock. A lock left held here would
    // block logins, session lookups and expiry in other threads.
    try {
      for (const auto& [ID, Session] : Sessions) {
        auto Info = std::make_unique<TTesselRemoteSessionInfo>(
            Session->Created(), Session->LastAccessed(), Session->UserName());
        // The pointer is released only once Add has accepted the item; if Add refuses or raises,
        // Info still frees it.
        if (List->Add(Info.get())) {
          static_cast<void>(Info.release()); // the list owns it now
        }
      }
    } catch (...) {
      Manager.Unlock();
      throw;
    }
    Manager.Unlock();
    Call.Response().ParamsQueue().PushObject(std::move(List));
  } catch (const std::exception& E) {
    LogException(E);
    throw;
  }
}

void RegisterTesselRemoteServerInfoClasses() {
  TTesselClassRegistry& Registry = ClassRegistry();
  Registry.AddClass(TTesselRemoteSessionInfo::StaticClass());
  Registry.AddClass(TTesselRemoteSessionInfoList::StaticClass());
  Registry.AddClass(TTesselRemoteServerInfo::StaticClass());
  // The item class is admitted beside the list because the items travel inside it as objects of
  // their own.
  RemoteResponseClasses().AddClass(TTesselRemoteSessionInfo::StaticClass());
  RemoteResponseClasses().AddClass(TTesselRemoteSessionInfoList::StaticClass());
  RemoteResponseClasses().AddClass(TTesselRemoteServerInfo::StaticClass());
}

} // namespace velora
