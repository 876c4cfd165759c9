// What one information-server request hands its exporters besides the plan:
// the published colours, the site owner, the clock every "now" comes from,
// the version values of the build and the installation, and the folders the
// pages are made from.
//
// One immutable value: made once (at start-up, or per request when a value
// changes), then only read, so any number of requests on any threads share
// it. The clock is not owned and must outlive the context.
#pragma once

#include "foundation/TesselSysDates.h"
#include "foundation/TesselText.h"
#include "publishing/VELColors.h"
#include "publishing/VELSiteInfo.h"

namespace velora {

struct TVELInstallationPaths;

// The versions the exports write about the server.
struct TVELExportVersions {
  // "Version a.b.c.d" of the running program (GetVersionText).
  UString VersionText;
  // The installation's product version and language, and the server's.
  UString ProductVersion;
  UString ProductLanguage;
  UString ServerProductVersion;
  UString ServerProductLanguage;
};

// The folders the page generators read from.
struct TVELExportFolders {
  // The configured HTML folder; its subfolder "HTML" holds the templates.
  UString HTMLFolder;
};

class TVELExportContext {
public:
  TVELExportContext(TVELColors AColors, TVELSiteInfo ASite, const TTesselClock& AClock,
                    TVELExportVersions AVersions, TVELExportFolders AFolders);

  const TVELColors& Colors() const noexcept { return FColors; }
  const TVELSiteInfo& Site() const noexcept { return FSite; }
  const TTesselClock& Clock() const noexcept { return *FClock; }
  const TVELExportVersions& Versions() const noexcept { return FVersions; }
  const TVELExportFolders& Folders() const noexcept { return FFolders; }

  // The current local date-time by the clock, to the millisecond.
  TDateTime Now() const;
  // Its date (time 0).
  TDateTime Today() const;

private:
  TVELColors FColors;
  TVELSiteInfo FSite;
  const TTesselClock* FClock;
  TVELExportVersions FVersions;
  TVELExportFolders FFolders;
};

// The version values of this build (GetVersionText) and of the installation
// the paths describe.
TVELExportVersions InstallationVersions(const TVELInstallationPaths& APaths);

} // namespace velora
