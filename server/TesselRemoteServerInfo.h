// What service 1 tells a client about the server: the machine and the
// server's version (TTesselRemoteServerInfo) and the open sessions
// (TTesselRemoteSessionInfoList), both sent as objects in the response.
//
// Byte forms (the properties of each object; little-endian, Strings as a
// LongInt count of UTF-16 code units and the units, DateTimes as 8-byte
// doubles):
//   server info    LongWord NumberOfProcessors, Byte ProcessorArchitecture,
//                  String WindowsVersion, DateTime ServerTimeStamp,
//                  String ServerVersion
//   session info   DateTime Created, DateTime LastAccessed, String UserName
//   session list   the collection form: the published properties ItemOwner,
//                  Duplicates, Sorted, a LongInt count, the items as objects
//
// Reading outside input: a session list whose stream says it does not own
// its items is refused (ETesselPersistentError), nil items are dropped, and
// items are created only as session infos.
//
// Service 1, methods: 1 GetServerInfo, 2 GetSessionInfos; no parameters,
// no error codes; any other method answers nothing. A failure is logged as
// "Exception: %s" (the exception's class name) in "Tessel.Remote.ServerInfo"
// and ends the connection. Passwords never leave the server.
#pragma once

#include "foundation/TesselDateTime.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselPersistent.h"
#include "foundation/TesselResources.h"
#include "foundation/TesselSystemInfo.h"
#include "server/TesselRemoteServer.h"

#include <cstdint>

namespace velora {

// The namespace of the server-info service's log entries.
inline constexpr char16_t ServerInfoLogNamespace[] = u"Tessel.Remote.ServerInfo";

VELORA_RESOURCESTRING(SSessionInfoListNotOwning,
                      u"Die Liste der Sitzungen muss ihre Elemente besitzen.");

class TTesselRemoteServerInfo : public TTesselPersistent {
  VELORA_CLASS(TTesselRemoteServerInfo, TTesselPersistent)
public:
  std::uint32_t NumberOfProcessors() const noexcept { return FNumberOfProcessors; }
  void SetNumberOfProcessors(std::uint32_t Value) noexcept { FNumberOfProcessors = Value; }
  // Read as it came: a byte beyond paIA_64 stays that byte.
  TProcessorArchitecture ProcessorArchitecture() const noexcept { return FProcessorArchitecture; }
  void SetProcessorArchitecture(TProcessorArchitecture Value) noexcept {
    FProcessorArchitecture = Value;
  }
  TTesselDateTime ServerTimeStamp() const noexcept { return FServerTimeStamp; }
  void SetServerTimeStamp(TTesselDateTime Value) noexcept { FServerTimeStamp = Value; }
  const UString& ServerVersion() const noexcept { return FServerVersion; }
  void SetServerVersion(UString Value) { FServerVersion = std::move(Value); }
  const UString& WindowsVersion() const noexcept { return FWindowsVersion; }
  void SetWindowsVersion(UString Value) { FWindowsVersion = std::move(Value); }

  void Assign(const TTesselObject* AnObject) override;
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  std::uint32_t FNumberOfProcessors = 0;
  TProcessorArchitecture FProcessorArchitecture = TProcessorArchitecture::paUnknown;
  TTesselDateTime FServerTimeStamp;
  UString FServerVersion;
  UString FWindowsVersion;
};

class TTesselRemoteSessionInfo : public TTesselPersistent {
  VELORA_CLASS(TTesselRemoteSessionInfo, TTesselPersistent)
public:
  TTesselRemoteSessionInfo() = default;
  TTesselRemoteSessionInfo(TDateTime ACreated, TDateTime ALastAccessed, UString AnUserName)
      : FCreated(ACreated), FLastAccessed(ALastAccessed), FUserName(std::move(AnUserName)) {}

  TDateTime Created() const noexcept { return FCreated; }
  TDateTime LastAccessed() const noexcept { return FLastAccessed; }
  const UString& UserName() const noexcept { return FUserName; }

  void Assign(const TTesselObject* AnObject) override;
  void ReadProperties(TTesselObjectReader& AReader) override;
  void WriteProperties(TTesselObjectWriter& AWriter) const override;

private:
  TDateTime FCreated = 0;
  TDateTime FLastAccessed = 0;
  UString FUserName;
};

// Owns its session infos.
class TTesselRemoteSessionInfoList : public TTesselArrayList {
  VELORA_CLASS(TTesselRemoteSessionInfoList, TTesselArrayList)
public:
  TTesselRemoteSessionInfoList() : TTesselArrayList(true) {}

  TTesselRemoteSessionInfo* GetItem(std::int32_t Index) const override;
  // The collection form; see the top for what is refused.
  void ReadProperties(TTesselObjectReader& AReader) override;

protected:
  const TTesselClass& ItemClass() const override { return TTesselRemoteSessionInfo::StaticClass(); }
};

// Service number 1. The service host sets ServerTimeStamp and ServerVersion
// at start, before connections arrive; until then both are empty.
class TTesselRemoteServerInfoService : public TTesselRemoteService {
  VELORA_CLASS(TTesselRemoteServerInfoService, TTesselRemoteService)
public:
  static constexpr std::uint16_t ServiceID = 1;
  static constexpr std::uint16_t MethodGetServerInfo = 1;
  static constexpr std::uint16_t MethodGetSessionInfos = 2;

  TTesselRemoteServerInfoService() : TTesselRemoteService(ServiceID) {}

  TTesselDateTime ServerTimeStamp() const noexcept { return FServerTimeStamp; }
  void SetServerTimeStamp(TTesselDateTime Value) noexcept { FServerTimeStamp = Value; }
  const UString& ServerVersion() const noexcept { return FServerVersion; }
  void SetServerVersion(UString Value) { FServerVersion = std::move(Value); }

  void Execute(TTesselRemoteCall& Call) override;

private:
  void GetServerInfo(TTesselRemoteCall& Call);
  void GetSessionInfos(TTesselRemoteCall& Call);

  TTesselDateTime FServerTimeStamp = TTesselDateTime::Empty();
  UString FServerVersion;
};

// Adds the three record classes to the class registry, in the order
// TTesselRemoteSessionInfo, TTesselRemoteSessionInfoList,
// TTesselRemoteServerInfo, and admits them to responses.
void RegisterTesselRemoteServerInfoClasses();

} // namespace velora
