// The information server's request handler: the storage service's methods
// 5 (CustomCall) and 6 (CustomCallShared) on a plan document. A request asks
// for an index page ("GetIndexPage") or for content, as an overall or HTML
// page, an XML or a JSON document (VELRemotePlacard.h has its parameters);
// the answer is always one String: the text, "304 Not Modified" when the
// client holds the plan's file version, or a status page. The response's
// error code is never set.
//
// Locks, in the server's order: the request's parameters are popped and its
// accounts' workspace part (user, stored password, administrator flag and
// the policy values "veloraPL.Timetables", "veloraPL.AccessPLData",
// "veloraPL.TeacherNames" and "veloraPL.LogButton" for the document, by the
// server's own look-up) is read under the users workspace's read lock,
// which is released; then method 5 enters the handler's critical section
// and takes the document's write lock, so method-5 requests run one at a
// time across all documents; method 6 takes only the document's read lock
// and runs beside other readers: the exports change nothing in the plan and
// each request keeps the formats snapshot it began with. The JSON answer
// cache's lock is taken inside the document's.
//
// Rights, beyond the accounts' check: page and XML content need a
// "veloraPL.Timetables" above 1 whose content table allows the index type
// (as JSON requests do); students and classes (3 and 4) may name only their
// own object; a student's timetable goes only to that student, a master (9)
// or an administrator; XML needs "veloraPL.AccessPLData" 3, pages 2; the
// index buttons and index pages follow the content table.
//
// Timetable, substitution-list and calendar pages are kept in a page cache
// (VELPlacardPageCache.h) once made and answer the same request again,
// after its checks, while the plan, the templates and the clock's minute
// stay the same.
//
// Bad input is answered and leaves the connection open: missing or mistyped
// parameters and impossible dates with "903 Wrong parameter", a broken
// escape in a credential with "900 Unauthorized", in the object key with
// "903 Wrong parameter". Exceptions of the exporters and the plan pass on,
// the locks released.
//
// Log lines ("Placard-Call: Start" and "...: End", "Placard-Call NB: ..."
// for method 6) are debug entries of the session in "Tessel.System.Remoting".
#pragma once

#include "foundation/TesselSyncObjs.h"
#include "placard/VELPlacardPageCache.h"
#include "publishing/VELExportContext.h"
#include "publishing/VELHtmlExportformate.h"
#include "publishing/VELJSONExportCache.h"
#include "publishing/VELXMLExport.h"
#include "server/TesselRemoteStorageService.h"

#include <cstdint>
#include <map>
#include <utility>

namespace velora {

// What the handler takes of the server configuration.
struct TVELPlacardSettings {
  // The configured formats file (HTMLFormatsFile).
  UString HTMLFormatsFile;
  // The style sheet of the message pages (MessageCSSFile).
  UString MessageCSSFile;
};

class TVELPlan;
class TVELPlanobjekt;

class TVELStorageCustomHandler final : public TTesselRemoteStorageCustomHandler {
public:
  // The contexts and the formats must outlive the handler.
  TVELStorageCustomHandler(const TVELExportContext& AContext, TVELXMLExportContext AXMLContext,
                           TVELCurrentHtmlExportformate& AFormate, TVELPlacardSettings ASettings);
  TVELStorageCustomHandler(const TVELStorageCustomHandler&) = delete;
  TVELStorageCustomHandler& operator=(const TVELStorageCustomHandler&) = delete;

  void ExecuteCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) override;
  void ExecuteSharedCall(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item) override;

  TVELJSONExportCache& JSONExportCache() noexcept { return FJSONExportCache; }
  TVELPlacardPageCache& PageCache() noexcept { return FPageCache; }
  const TVELPlacardSettings& Settings() const noexcept { return FSettings; }

private:
  class TRequest;
  friend class TRequest;

  void Execute(TTesselRemoteCall& Call, TTesselRemoteStorageCacheItem& Item, bool AShared);

  // An account's own plan object (FindOwnPlanObject walks every teacher and
  // student), by storage and user name, for the content it was found in:
  // nothing is removed or renamed without moving the plan's content stamp.
  struct TOwnObject {
    std::uint64_t Changes = 0;
    TVELPlanobjekt* Object = nullptr;
  };
  TVELPlanobjekt* FindOwnObject(const TVELPlan& APlan, const UString& AUserName);

  TTesselCriticalSection FCriticalSection;
  TTesselCriticalSection FOwnObjectsSection;
  std::map<std::pair<std::uint64_t, UString>, TOwnObject> FOwnObjects;
  TVELJSONExportCache FJSONExportCache;
  TVELPlacardPageCache FPageCache;
  const TVELExportContext& FContext;
  TVELXMLExportContext FXMLContext;
  TVELCurrentHtmlExportformate& FFormate;
  TVELPlacardSettings FSettings;
};

} // namespace velora
