// The site owner of the published pages: the school whose name lines,
// address and home page fill the page templates.
//
//   TVELSiteInfo     the owner record as a plain value: copies share one
//                    record that nothing changes, so the exporters of any
//                    number of requests read it at once
//   TVELSiteStorage  the site file ("velora.site"): a data storage in the
//                    XML form holding one owner record as the data object
//                    "Owner"; the server only reads it
//   LoadSiteInfo     the start-up: the file of the installation paths, or an
//                    empty owner record when it is missing or fails to load
#pragma once

#include "dataobjects/TesselDataStorage.h"
#include "model/VELBesitzer.h"
#include "server/VELPaths.h"

#include <memory>

namespace velora {

class TVELSiteInfo {
public:
  // An empty owner record.
  TVELSiteInfo();
  // A copy of the record (TVELBesitzer::Assign).
  explicit TVELSiteInfo(const TVELBesitzer& ABesitzer);

  const TVELBesitzer& Besitzer() const noexcept { return *FBesitzer; }

private:
  std::shared_ptr<const TVELBesitzer> FBesitzer;
};

class TVELSiteStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS_BODY(TVELSiteStorage, TTesselDataStorage, u"TVELSiteInfo", u"TVELSiteInfo")
public:
  // The record, owned by the storage and never nil.
  TVELBesitzer& Besitzer() const noexcept { return *FBesitzer; }

  // The storage's own values, then the owner record as the data object
  // "Owner"; a form without it leaves the record as it is, one of another
  // class cannot be read.
  void DefineDataProperties(TTesselDataProperties& AProperties) override;

protected:
  // With the process-wide installation paths.
  TVELSiteStorage();
  // The file is the paths' SiteFile.
  explicit TVELSiteStorage(const TVELInstallationPaths& APaths);

  // The storage's own set-up, then a new empty owner record.
  void InitProperties() override;
  // The owner record, then the storage's own parts.
  void FreeProperties() override;
  UString GetDefaultFileName() const override { return FDefaultFileName; }

private:
  UString FDefaultFileName;
  TTesselDataPtr<TVELBesitzer> FBesitzer;
};

// The owner record of the paths' SiteFile; TVELBesitzer is registered first
// (without effect when it is). A missing file gives an empty record; so does
// a file that fails to load, and then the file and the reader's message are
// logged as a warning in VELPublishingLogNamespace.
TVELSiteInfo LoadSiteInfo(const TVELInstallationPaths& APaths);

} // namespace velora
