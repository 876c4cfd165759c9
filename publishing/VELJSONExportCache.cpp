/*
 * Puts together the answer of a JSON request and keeps the last shared content for later requests.
 * GetJSONAnswer sets up one export, takes the content from SharedContent or builds it directly,
 * and wraps it with the user part, which is written anew for each request. All fields of the key
 * and the text change together under the critical section, so a reader holding the lock sees a
 * matching set.
 */
#include "publishing/VELJSONExportCache.h"

#include "model/VELPlan.h"
#include "publishing/VELJSONUserData.h"
#include "server/TesselRemoteLockOrder.h"

namespace velora {

void TVELJSONExportCache::Lock() {
  // Registered before Enter and released after Leave, so the lock-order record covers the whole
  // time the section is held.
  LockOrderAcquire(TTesselLockLevel::lolAnswerCache, &FCriticalSection);
  FCriticalSection.Enter();
}

void TVELJSONExportCache::Unlock() {
  FCriticalSection.Leave();
  LockOrderRelease(&FCriticalSection);
}

UString TVELJSONExportCache::Content(const TGUID& ADocument, std::int64_t AFileVersion,
                                     const TTesselDataStorage::TContentStamp& AContent,
                                     const TVELJSONExportInputs& AInputs,
                                     const std::function<UString()>& ABuild) {
  return *SharedContent(ADocument, AFileVersion, AContent, AInputs, ABuild);
}

std::shared_ptr<const UString>
TVELJSONExportCache::SharedContent(const TGUID& ADocument, std::int64_t AFileVersion,
                                   const TTesselDataStorage::TContentStamp& AContent,
                                   const TVELJSONExportInputs& AInputs,
                                   const std::function<UString()>& ABuild) {
  const TTesselOrderedSectionGuard Guard(FCriticalSection, TTesselLockLevel::lolAnswerCache);
  // The test for -1 keeps an empty cache from matching a request that states version -1, which
  // would return a null pointer. Such a request therefore builds every time.
  if (FETag != -1 && FETag == AFileVersion && FDocument == ADocument && FContent == AContent &&
      FInputs == AInputs) {
    return FJSONDataContentStr;
  }
  // Counted before the build, so that a build that raises is counted too.
  ++FBuilds;
  // The build finishes before the first field is assigned; an exception from it leaves the old key
  // and text in place.
  auto Built = std::make_shared<const UString>(ABuild());
  FJSONDataContentStr = Built;
  FDocument = ADocument;
  FETag = AFileVersion;
  FContent = AContent;
  FInputs = AInputs;
  return Built;
}

const UString& TVELJSONExportCache::JSONDataContentStr() const noexcept {
  // Static, so the reference returned for an empty cache stays valid after the call.
  static const UString None;
  return FJSONDataContentStr != nullptr ? *FJSONDataContentStr : None;
}

bool IsCachedJSONContent(const TVELJSONUserData& AUserData) {
  // One matching account is enough: profiles {3, 5} use the cache, {3, 4} do not.
  return AUserData.HasAnyProfile({2, 5, 6, 7, 8, 9, 11, 12, 13, 14});
}

UString GetJSONAnswer(TVELPlan& APlan, const TGUID& ADocument, const TVELExportContext& AContext,
                      const TVELJSONUserData& AUserData, TVELPlanobjekt* AnObject,
                      TVELXMLTypes AXMLTypes, TVELDataTypes ADataTypes, TVELDateTime AStartDate,
                      TVELDateTime AEndDate, TVELJSONExportCache* ACache) {
  TTesselJSONObject UserPart;
  AUserData.Write_User(UserPart);

  TVELJSONExport Export(APlan, AContext);
  Export.Planobjekt = AnObject;
  Export.UserData = &AUserData;
  Export.XMLTypes = AXMLTypes;
  Export.DataTypes = ADataTypes;
  // One moment for the inputs and the build, so both take the same period.
  const TVELDateTime Start = AStartDate != 0 ? AStartDate : AContext.Now();
  // Captures by reference, which holds because the build runs, if at all, before this function
  // returns.
  const auto Build = [&] {
    return Export.CreateJSONText(Start, AEndDate);
  };
  // The content is copied once, into the answer.
  std::shared_ptr<const UString> Shared;
  UString Own;
  if (ACache != nullptr && IsCachedJSONContent(AUserData)) {
    Shared = ACache->SharedContent(ADocument, APlan.FileVersion(), APlan.ContentStamp(),
                                   Export.ComputeInputs(Start, AEndDate), Build);
  } else {
    Own = Build();
  }
  const UString& Content = Shared != nullptr ? *Shared : Own;
  const UString User = UserPart.ContentToString();
  UString Answer;
  // The 3 are the two braces and the comma: a content of 10 and a user part of 5 code units give
  // 18. Write_User always adds a pair, so something follows the comma.
  Answer.reserve(Content.size() + User.size() + 3);
  Answer += u'{';
  Answer += Content;
  Answer += u',';
  Answer += User;
  Answer += u'}';
  return Answer;
}

} // namespace velora
