/*
 * Implements how the login settings are reset, changed and stored. InitProperties sets the
 * starting values, and DefineDataProperties hands one table of rows to VELStoreRows, so the same
 * rows serve reading and writing. The setters pass the object and the field to shared helpers.
 * LoadLoginData creates an object for the given paths and loads it; on failure it swaps the object
 * for a fresh one, so the caller does not get a half-filled one.
 */
#include "server/VELLoginData.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselLogs.h"
#include "model/VELDataObjects.h"
#include "model/VELStoredForm.h"
#include "server/VELServerConfiguration.h"

#include <exception>

namespace velora {

// Nested in TVELLoginData so that the hook can reach the private fields; the row table takes its
// address.
class TVELLoginData::TRows {
public:
  using TRow = TVELStoredRow<TVELLoginData>;

  // The interval travels as a Word: its low 16 bits.
  static void AutoSyncIntervall(TVELLoginData& Self, TTesselDataProperties& P, const TRow& Row) {
    // The field has 32 bits and the stored value 16, so a write wraps: 70000 becomes 4464, and
    // 65546 becomes 10, the default, which leaves the element out.
    constexpr auto Default = static_cast<std::uint16_t>(DefaultAutoSicherungIntervall);
    if (P.IsReading()) {
      Self.FAutoSicherungIntervall = P.Reader()->ReadWord(Row.Tag, Default);
    } else {
      P.Writer()->WriteWord(Row.Tag, static_cast<std::uint16_t>(Self.FAutoSicherungIntervall),
                            Default);
    }
  }
};

TVELLoginData::TVELLoginData() : TVELLoginData(InstallationPaths()) {}

TVELLoginData::TVELLoginData(const TVELInstallationPaths& APaths)
    : FDefaultFileName(APaths.LoginDataFile) {}

// FDefaultFileName is not reset here: the constructor sets it, and it says where the data lives,
// not what it holds.
void TVELLoginData::InitProperties() {
  inherited::InitProperties();
  FAutoStartFileName.clear();
  FAutoStart = false;
  FAutoSicherung = false;
  FAutoSicherungIntervall = DefaultAutoSicherungIntervall;
  FSaveUserName = false;
  FServerName = InitialServerName;
  FServerPort = DefaultServerPort;
  FUserName.clear();
  FPlanFileID = TGUID();
  FPlanFileName.clear();
}

void TVELLoginData::DefineDataProperties(TTesselDataProperties& AProperties) {
  inherited::DefineDataProperties(AProperties);
  using T = TVELLoginData;
  using R = TVELStoredRows<T>;
  constexpr TVELStoredMode Unless = TVELStoredMode::smUnlessDefault;
  // The strings are the element names in the file and differ from some field names, as "AutoSync"
  // for FAutoSicherung and "FileID" for FPlanFileID. After a change to one, its values in existing
  // files are no longer found.
  static constexpr TVELStoredRow<T> Rows[] = {
      R::String<&T::FAutoStartFileName>(u"AutoStartFileName"),
      R::Boolean<&T::FAutoStart>(u"AutoStart"),
      R::Boolean<&T::FAutoSicherung>(u"AutoSync"),
      R::Hook(u"AutoSyncIntervall", TVELValueKind::vkWord, &TRows::AutoSyncIntervall),
      R::String<&T::FServerName>(u"ServerName", Unless, StoredServerNameDefault),
      R::Word<&T::FServerPort>(u"ServerPort", Unless, DefaultServerPort),
      R::String<&T::FUserName>(u"UserName"),
      R::Boolean<&T::FSaveUserName>(u"SaveUserName"),
      R::Guid<&T::FPlanFileID>(u"FileID"),
      R::String<&T::FPlanFileName>(u"FileName"),
  };
  VELStoreRows(*this, AProperties, Rows);
}

void TVELLoginData::SetAutoStartFileName(UStringView AValue) {
  VELSetText(*this, FAutoStartFileName, AValue);
}

void TVELLoginData::SetAutoStart(bool AValue) {
  VELSetValue(*this, FAutoStart, AValue);
}

void TVELLoginData::SetAutoSicherung(bool AValue) {
  VELSetValue(*this, FAutoSicherung, AValue);
}

void TVELLoginData::SetAutoSicherungIntervall(std::int32_t AValue) {
  VELSetValue(*this, FAutoSicherungIntervall, AValue);
}

void TVELLoginData::SetSaveUserName(bool AValue) {
  VELSetValue(*this, FSaveUserName, AValue);
}

void TVELLoginData::SetServerName(UStringView AValue) {
  VELSetText(*this, FServerName, AValue);
}

void TVELLoginData::SetServerPort(std::uint16_t AValue) {
  VELSetValue(*this, FServerPort, AValue);
}

void TVELLoginData::SetUserName(UStringView AValue) {
  VELSetText(*this, FUserName, AValue);
}

void TVELLoginData::SetPlanFileID(const TGUID& AValue) {
  VELSetValue(*this, FPlanFileID, AValue);
}

TTesselDataPtr<TVELLoginData> LoadLoginData(const TVELInstallationPaths& APaths) {
  TTesselDataPtr<TVELLoginData> LoginData = TVELLoginData::Create(APaths);
  UString Message;
  try {
    LoginData->LoadFromFile();
    return LoginData;
  } catch (const Exception& E) {
    Message = E.Message();
  } catch (const std::exception& E) {
    Message = FromUtf8(E.what());
  }
  // Drops the object that failed, since a load that stopped midway may have set some fields
  // already.
  LoginData.reset();
  LoginData = TVELLoginData::Create(APaths);
  LogManager().AddEntry(
      TTesselLogEventType::letWarning,
      Format(u"The login data \"%s\" could not be loaded; the values after construction apply: %s",
             {TTesselFilePath::GetFullPath(APaths.LoginDataFile), Message}),
      VELConfigurationLogNamespace);
  return LoginData;
}

} // namespace velora
