// The last JSON content built for a plan, shared by the requests of one
// information-server handler, and the answer of a JSON request.
//
// The cache holds one content at a time: the text GetJSONText gave, with
// the document it was built for (its GUID), the plan's file version (ETag),
// the plan's content stamp and the export inputs that shaped it. A request
// of the same document, version, content and inputs takes it; any other
// builds anew and replaces it. The version alone does not tell contents
// apart: a plan file replaced by a copy of the same version, or a whole plan
// sent again, is loaded with the version it states. A build runs inside the
// cache's lock, so concurrent requests for one content wait for one build; a
// build that fails leaves the cache as it was. The stored text is shared and
// never changed: a request takes it under the lock without copying it, and a
// replaced text lives on with the requests that still hold it.
//
// Lock order: the cache's lock (lolAnswerCache) is taken inside the plan
// document's lock and holds no other.
#pragma once

#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselSyncObjs.h"
#include "foundation/TesselText.h"
#include "publishing/VELJSONExport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace velora {

class TVELJSONUserData;
class TVELPlan;
class TVELPlanobjekt;

class TVELJSONExportCache {
public:
  TVELJSONExportCache() = default;
  TVELJSONExportCache(const TVELJSONExportCache&) = delete;
  TVELJSONExportCache& operator=(const TVELJSONExportCache&) = delete;

  // The cache's critical section, for callers that read several values at
  // once; Content takes it itself.
  void Lock();
  void Unlock();

  // The content for the document at the file version and content stamp
  // with the inputs: the stored one when it was built for all four, else
  // ABuild's result, which is stored. ABuild runs inside the lock; when it
  // raises, the cache keeps what it held and the exception goes on.
  UString Content(const TGUID& ADocument, std::int64_t AFileVersion,
                  const TTesselDataStorage::TContentStamp& AContent,
                  const TVELJSONExportInputs& AInputs, const std::function<UString()>& ABuild);
  // The same, shared with the cache: never nil.
  std::shared_ptr<const UString> SharedContent(const TGUID& ADocument, std::int64_t AFileVersion,
                                               const TTesselDataStorage::TContentStamp& AContent,
                                               const TVELJSONExportInputs& AInputs,
                                               const std::function<UString()>& ABuild);

  // The file version of the stored content, -1 when there is none, and the
  // content; read under Lock.
  std::int64_t ETag() const noexcept { return FETag; }
  const UString& JSONDataContentStr() const noexcept;
  // How many builds ran through the cache (also those that failed).
  std::uint64_t Builds() const noexcept { return FBuilds.load(); }

private:
  TTesselCriticalSection FCriticalSection;
  std::int64_t FETag = -1;
  TGUID FDocument{};
  TTesselDataStorage::TContentStamp FContent;
  TVELJSONExportInputs FInputs;
  std::shared_ptr<const UString> FJSONDataContentStr;
  std::atomic<std::uint64_t> FBuilds{0};
};

// Whether the content of a request with this user data is shared through
// the cache: for the profiles that see every lesson (2, 5, 6, 7, 8, 9, 11,
// 12, 13, 14), whose content does not depend on who asks.
bool IsCachedJSONContent(const TVELJSONUserData& AUserData);

// The answer of a JSON request: "{", the content, ",", the user part
// ("user" or "users" of AUserData) and "}". The content is the document of
// the plan for the requested object (nil for none), the content and data
// kinds and the period of AStartDate and AEndDate (0: not given), taken
// from the cache when one is given and the user data's profiles allow it,
// else built for this request alone. The caller holds the plan's read lock.
UString GetJSONAnswer(TVELPlan& APlan, const TGUID& ADocument, const TVELExportContext& AContext,
                      const TVELJSONUserData& AUserData, TVELPlanobjekt* AnObject,
                      TVELXMLTypes AXMLTypes, TVELDataTypes ADataTypes, TVELDateTime AStartDate,
                      TVELDateTime AEndDate, TVELJSONExportCache* ACache);

} // namespace velora
