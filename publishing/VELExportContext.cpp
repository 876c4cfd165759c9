/*
 * Builds the value the exporters read from and answers time questions by asking its clock anew on
 * each call, so two calls around midnight can give different dates.
 */
#include "publishing/VELExportContext.h"

#include "model/VELNachschlagen.h"
#include "publishing/VELPublishHelpers.h"
#include "server/VELPaths.h"

#include <cmath>
#include <utility>

namespace velora {

TVELExportContext::TVELExportContext(TVELColors AColors, TVELSiteInfo ASite,
                                     const TTesselClock& AClock, TVELExportVersions AVersions,
                                     TVELExportFolders AFolders)
    : FColors(AColors), FSite(std::move(ASite)), FClock(&AClock), FVersions(std::move(AVersions)),
      FFolders(std::move(AFolders)) {}

TDateTime TVELExportContext::Now() const {
  return LocalNow(*FClock);
}

TDateTime TVELExportContext::Today() const {
  return std::trunc(Now());
}

TVELExportVersions InstallationVersions(const TVELInstallationPaths& APaths) {
  // Filled by position: the order must follow the fields of TVELExportVersions, all strings, so a
  // swap would still compile.
  return {GetVersionText(), APaths.MainProductVersion, APaths.MainProductLanguage,
          APaths.ServerProductVersion, APaths.ServerProductLanguage};
}

} // namespace velora
