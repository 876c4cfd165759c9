/*
 * Loads the site file into a short-lived storage and passes its owner record on as a detached
 * copy. LoadSiteInfo registers the record's class, lets the storage read the file and copies the
 * record into a TVELSiteInfo before the storage goes. A load that throws a known exception type
 * ends in a log entry and an empty record instead of stopping the caller.
 */
#include "publishing/VELSiteInfo.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselLogs.h"
#include "publishing/VELPublishHelpers.h"

#include <exception>
#include <utility>

namespace velora {

namespace {

// A record of no storage: its setters journal nothing.
std::shared_ptr<const TVELBesitzer> CopyOf(const TVELBesitzer* ABesitzer) {
  // Created for a null argument too, because Besitzer() dereferences the pointer without a test.
  TTesselDataPtr<TVELBesitzer> Copy = TVELBesitzer::Create(nullptr);
  if (ABesitzer != nullptr) {
    Copy->Assign(ABesitzer);
  }
  return std::shared_ptr<const TVELBesitzer>(std::move(Copy));
}

} // namespace

// --- TVELSiteInfo ---------------------------------------------------------------------------------

TVELSiteInfo::TVELSiteInfo() : FBesitzer(CopyOf(nullptr)) {}

TVELSiteInfo::TVELSiteInfo(const TVELBesitzer& ABesitzer) : FBesitzer(CopyOf(&ABesitzer)) {}

// --- TVELSiteStorage ------------------------------------------------------------------------------

TVELSiteStorage::TVELSiteStorage() : TVELSiteStorage(InstallationPaths()) {}

TVELSiteStorage::TVELSiteStorage(const TVELInstallationPaths& APaths)
    : FDefaultFileName(APaths.SiteFile) {}

void TVELSiteStorage::InitProperties() {
  inherited::InitProperties();
  FBesitzer = TVELBesitzer::Create(this);
}

void TVELSiteStorage::FreeProperties() {
  // The field is nil before the record goes.
  auto Held = std::move(FBesitzer);
  Held.reset();
  inherited::FreeProperties();
}

void TVELSiteStorage::DefineDataProperties(TTesselDataProperties& AProperties) {
  inherited::DefineDataProperties(AProperties);
  AProperties.DataObject(u"Owner", FBesitzer);
}

// --- Start-up -------------------------------------------------------------------------------------

TVELSiteInfo LoadSiteInfo(const TVELInstallationPaths& APaths) {
  DataClassRegistry().AddClass<TVELBesitzer>();
  const TTesselDataPtr<TVELSiteStorage> Storage = TVELSiteStorage::Create(APaths);
  // Filled by either handler, so both kinds of failure share the log entry below; an exception of
  // another type passes on to the caller.
  UString Message;
  try {
    Storage->LoadFromFile();
    // Copied while Storage still lives: the storage and the record it owns go when this function
    // returns.
    return TVELSiteInfo(Storage->Besitzer());
  } catch (const Exception& E) {
    Message = E.Message();
  } catch (const std::exception& E) {
    Message = FromUtf8(E.what());
  }
  LogManager().AddEntry(
      TTesselLogEventType::letWarning,
      Format(u"The site file \"%s\" could not be loaded; an empty owner record is used: %s",
             {TTesselFilePath::GetFullPath(Storage->FileName()), Message}),
      VELPublishingLogNamespace);
  return TVELSiteInfo();
}

} // namespace velora
