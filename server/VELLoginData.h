// The login data of the desktop clients, "velora.cfg" in the account's product
// folder: the server to connect to, the user name, the plan last opened and
// the automatic start and synchronisation. The server loads it at start-up as
// the last of its settings and uses none of it.
//
// Values after construction and the stored form disagree on "ServerName": a
// new object holds "127.0.0.1", which it writes, while a file without the
// element reads "0.0.0.0" and "0.0.0.0" is never written.
//
// Made and loaded on the main thread at start-up; nothing locks.
#pragma once

#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselGuid.h"
#include "foundation/TesselText.h"
#include "server/VELPaths.h"

#include <cstdint>

namespace velora {

class TVELLoginData : public TTesselDataStorage {
  VELORA_DATA_CLASS_BODY(TVELLoginData, TTesselDataStorage, u"TVELLoginData", u"TVELLoginData")
public:
  static constexpr char16_t InitialServerName[] = u"127.0.0.1";
  // What a file without "ServerName" gives; never written.
  static constexpr char16_t StoredServerNameDefault[] = u"0.0.0.0";
  static constexpr std::uint16_t DefaultServerPort = 8100;
  static constexpr std::int32_t DefaultAutoSicherungIntervall = 10;

  const UString& AutoStartFileName() const noexcept { return FAutoStartFileName; }
  void SetAutoStartFileName(UStringView AValue);
  bool AutoStart() const noexcept { return FAutoStart; }
  void SetAutoStart(bool AValue);
  bool AutoSicherung() const noexcept { return FAutoSicherung; }
  void SetAutoSicherung(bool AValue);
  // Stored in 16 bits: only the low 16 bits survive a file.
  std::int32_t AutoSicherungIntervall() const noexcept { return FAutoSicherungIntervall; }
  void SetAutoSicherungIntervall(std::int32_t AValue);
  bool SaveUserName() const noexcept { return FSaveUserName; }
  void SetSaveUserName(bool AValue);
  const UString& ServerName() const noexcept { return FServerName; }
  void SetServerName(UStringView AValue);
  std::uint16_t ServerPort() const noexcept { return FServerPort; }
  void SetServerPort(std::uint16_t AValue);
  const UString& UserName() const noexcept { return FUserName; }
  void SetUserName(UStringView AValue);
  const TGUID& PlanFileID() const noexcept { return FPlanFileID; }
  void SetPlanFileID(const TGUID& AValue);
  const UString& PlanFileName() const noexcept { return FPlanFileName; }
  // Assigns without a change notification.
  void SetPlanFileName(UStringView AValue) { FPlanFileName = UString(AValue); }

  // The storage's own values, then "AutoStartFileName", "AutoStart",
  // "AutoSync", "AutoSyncIntervall" (Word), "ServerName", "ServerPort",
  // "UserName", "SaveUserName", "FileID", "FileName"; each left out when it
  // equals its default.
  void DefineDataProperties(TTesselDataProperties& AProperties) override;

protected:
  // With the process-wide installation paths.
  TVELLoginData();
  // The default file is the paths' LoginDataFile.
  explicit TVELLoginData(const TVELInstallationPaths& APaths);

  // The values after construction (see the top).
  void InitProperties() override;
  UString GetDefaultFileName() const override { return FDefaultFileName; }

private:
  class TRows;

  UString FDefaultFileName;

  UString FAutoStartFileName;
  bool FAutoStart = false;
  bool FAutoSicherung = false;
  std::int32_t FAutoSicherungIntervall = DefaultAutoSicherungIntervall;
  bool FSaveUserName = false;
  UString FServerName;
  std::uint16_t FServerPort = DefaultServerPort;
  UString FUserName;
  TGUID FPlanFileID;
  UString FPlanFileName;
};

// Start-up: the login data of the paths loaded from its file. A missing file
// leaves the values after construction; so does a file that cannot be read,
// which is logged as a warning in VELConfigurationLogNamespace and otherwise
// ignored.
TTesselDataPtr<TVELLoginData> LoadLoginData(const TVELInstallationPaths& APaths);

} // namespace velora
