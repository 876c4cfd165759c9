/*
 * Answers information-server calls on a plan document with HTML pages, XML, JSON or a short status
 * page. Each call gets its own request object, which reads the parameters, credentials and
 * accounts before the document is locked and does the rest under the lock. There the index,
 * content and JSON paths each compare the caller's known version, check the accounts and then
 * build the answer. The account check fills the levels and own objects that the later rights and
 * link steps read, so it must come before them. Shared calls hold a read lock and must not sort
 * the plan's lists; the others hold a write lock.
 */
#include "placard/VELStorageCustomHandler.h"

#include "foundation/TesselExceptions.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselLists.h"
#include "foundation/TesselLogs.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselSysDates.h"
#include "model/VELNachschlagen.h"
#include "model/VELPlan.h"
#include "model/VELTexte.h"
#include "placard/VELPlacardAccounts.h"
#include "placard/VELPlacardPageCache.h"
#include "placard/VELPlacardPages.h"
#include "placard/VELPlacardPeriod.h"
#include "publishing/VELHtmlListenformate.h"
#include "publishing/VELHtmlStundenplanformate.h"
#include "publishing/VELJSONUserData.h"
#include "publishing/VELPublishHelpers.h"
#include "server/TesselRemoteLockOrder.h"
#include "server/TesselRemoteUsersWorkspace.h"
#include "server/TesselRemoteWorkspaceOperations.h"
#include "server/VELRemotePlacard.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace velora {

namespace {

using enum TVELXMLType;
using enum TVELDataType;

// Sent bare as the whole answer; the other status texts go into a status page.
constexpr char16_t S304[] = u"304 Not Modified";
constexpr char16_t S900[] = u"900 Unauthorized";
constexpr char16_t S901[] = u"901 Forbidden";
constexpr char16_t S902[] = u"902 Not found";
constexpr char16_t S903[] = u"903 Wrong parameter";
constexpr char16_t S904[] = u"904 Unmatched account";

constexpr char16_t MWrongPassword[] = u"Wrong username or password!";
constexpr char16_t MIndexDenied[] = u"GeIndexPage: User access denied.";
constexpr char16_t MIndexUserDenied[] = u"GetIndexPage: User \"%s\" access denied.";
constexpr char16_t MContentDenied[] = u"GetContentPage: User access denied.";
constexpr char16_t MJSONDenied[] = u"User acess denied.";
constexpr char16_t MNoUserObject[] = u"No matching user object in plan!";
constexpr char16_t MObjectNotFound[] = u"Object \"%s\"not found.";
constexpr char16_t MIndexWrongParameter[] = u"GetIndexPage: Wrong parameter!";
constexpr char16_t MContentWrongParameter[] = u"GetContentPage: Wrong or missing parameter!";

// The values of the request's format byte. An index request treats all but FormatXML as HTML; a
// content request answers a number above 3 with the wrong-parameter page.
constexpr std::uint8_t FormatNative = 0;
constexpr std::uint8_t FormatHTML = 1;
constexpr std::uint8_t FormatXML = 2;
constexpr std::uint8_t FormatJSON = 3;

// How many characters of the built answer the diagnostic page of answer kind "4" shows.
constexpr std::size_t DiagnosticAnswerLength = 1000;

// The line is made only when the namespace's entries reach a log.
void SessionLog(const TTesselRemoteSession& ASession, UStringView AName, UStringView AnEvent) {
  TTesselLogManager& Manager = LogManager();
  if (Manager.IsEnabled(RemotingLogNamespace)) {
    Manager.AddEntry(TTesselLogEventType::letDebugInfo,
                     ASession.LogText(UString(AName) + UString(AnEvent)), RemotingLogNamespace);
  }
}

bool IsOneOf(std::int32_t AValue, std::initializer_list<std::int32_t> AValues) {
  return std::find(AValues.begin(), AValues.end(), AValue) != AValues.end();
}

// A plan document's read or write lock with its place in the lock order.
class TDocumentLock {
public:
  TDocumentLock(TTesselDataStorage& AStorage, bool AWrite)
      : FLevel(TTesselLockLevel::lolDocument, &AStorage), FStorage(AStorage), FWrite(AWrite) {
    // If this throws, the destructor does not run, so no End call is made for a lock that was not
    // taken; FLevel is still undone.
    if (FWrite) {
      FStorage.BeginWrite();
    } else {
      FStorage.BeginRead();
    }
  }
  ~TDocumentLock() {
    if (FWrite) {
      FStorage.EndWrite();
    } else {
      FStorage.EndRead();
    }
  }
  TDocumentLock(const TDocumentLock&) = delete;
  TDocumentLock& operator=(const TDocumentLock&) = delete;

private:
  // Declared first, so the level is entered before the lock can wait and left only after the
  // destructor's body has released the lock.
  TTesselLockLevelScope FLevel;
  TTesselDataStorage& FStorage;
  // Kept so that the End call matches the Begin call.
  bool FWrite;
};

// A master object of a list by a request's code or GUID text: the code as
// given, then with case folded, then the list's other forms.
TVELStammobjekt* WebFind(const TVELStammobjektliste& AList, UStringView AKey) {
  // The exact search goes first because codes may differ in case only: with "5a" and "5A" in the
  // list, a request for "5A" must not get the other one.
  if (TVELStammobjekt* Found = AList.WebFind(AKey, true)) {
    return Found;
  }
  return AList.WebFind(AKey, false);
}

// The list that an index type names its objects from (classes, teachers,
// rooms, subjects); nil for the other types.
const TVELStammobjektliste* ObjectListOf(const TVELPlan& APlan, std::uint8_t AIndexType) {
  // Types 13 to 15 are substitution lists, yet they name a class or a teacher. Students (8) and
  // calendar categories (18) are not covered here; GetContentPage looks them up itself.
  switch (AIndexType) {
  case 4:
  case 13:
    return &APlan.Klassen();
  case 5:
  case 14:
  case 15:
    return &APlan.Lehrer();
  case 7:
    return &APlan.Raeume();
  case 6:
    return &APlan.Faecher();
  default:
    return nullptr;
  }
}

} // namespace

// --- One request ---------------------------------------------------------------------------------

class TVELStorageCustomHandler::TRequest {
public:
  // The request keeps references to the handler, the call and the cache item, so it must not
  // outlive the call.
  TRequest(TVELStorageCustomHandler& AHandler, TTesselRemoteCall& ACall,
           TTesselRemoteStorageCacheItem& AItem, bool AShared)
      : H(AHandler), FCall(ACall), FItem(AItem), FShared(AShared) {}

  // Before the document is locked: the parameters, the credentials and the
  // accounts' workspace part. False when that answered the request already.
  bool Prepare();
  // Under the document's lock.
  void Handle(TVELPlan& APlan);

  // Moves the text out, so it is to be called once, when the request is done.
  UString TakeAnswer() noexcept { return std::move(FAnswer); }

private:
  // --- Answers
  void Status(UStringView AStatus, UStringView AMessage) {
    FAnswer = BuildStatusPage(AStatus, AMessage, H.FSettings.MessageCSSFile);
  }
  // Returns false so that Prepare can pass the result straight on. If the request kind itself
  // cannot be read, FIsIndex is still false and the content message is used.
  bool WrongParameter() {
    Status(S903, FIsIndex ? MIndexWrongParameter : MContentWrongParameter);
    return false;
  }
  // FFormate is null until LoadFormate has run; the message then names an empty file.
  UString MissingFormatPage() const {
    return PlacardMissingFormatPage(FFormate != nullptr ? FFormate->FileName() : UString(),
                                    H.FSettings.MessageCSSFile);
  }
  UString PageOrMissingFormat(bool AHasNoFormat, UString AText) const {
    return AHasNoFormat ? MissingFormatPage() : std::move(AText);
  }
  UString Diagnostic(UStringView ATitle, std::int32_t AStartDay, UString AnExtra) const;

  // --- The steps
  bool NotModified();
  void SetPeriod();
  void SetLinkCredentials();
  std::int32_t CheckAccounts(TVELPlanobjekt* AnObject, TVELJSONUserData* AUserData);
  std::int32_t CheckAccountRights(const TVELPlacardAccount& AnAccount, TVELPlanobjekt* AnObject,
                                  TVELJSONUserData* AUserData);
  bool ContentRightsAllow(TVELPlanobjekt* AnObject) const;
  // FindOwnPlanObject, once per name and request.
  TVELPlanobjekt* OwnPlanObject(const UString& AUserName);
  bool CanShowIndex(std::int32_t AType) const;
  void PrepareLinks();
  TVELTeam* FindTeam() const;
  void LoadFormate();
  TVELPlacardPageRequest PageRequest(const TVELHtmlExportformat* AFormat) const;
  // The page ACreate makes of ARequest, from the page cache when it has it.
  UString CachedPage(const TVELPlacardPageRequest& ARequest,
                     UString (*ACreate)(const TVELPlacardPageRequest&));

  void GetIndexPage();
  void GetContentPage();
  void GetJSONContent();
  void IndexXML();
  void IndexHTML();
  void ContentXML(TVELPlanobjekt* AnObject);
  void ContentHTML(TVELPlanobjekt* AnObject);

  // This and the next three pick the parameter set that Prepare filled. They mean nothing before
  // FIsIndex is set.
  const TVELPlacardPeriodParams& Period() const noexcept {
    return FIsIndex ? FIndexRequest.Period : FContentRequest.Period;
  }
  const TVELPlacardCredentials& Credentials() const noexcept {
    return FIsIndex ? FIndexRequest.Credentials : FContentRequest.Credentials;
  }
  const UString& KnownVersion() const noexcept {
    return FIsIndex ? FIndexRequest.KnownVersion : FContentRequest.KnownVersion;
  }
  const UString& AppNameParam() const noexcept {
    return FIsIndex ? FIndexRequest.AppName : FContentRequest.AppName;
  }

  TVELStorageCustomHandler& H;
  TTesselRemoteCall& FCall;
  TTesselRemoteStorageCacheItem& FItem;
  bool FShared;
  // Set by Handle; the steps that run under the document's lock rely on it.
  TVELPlan* FPlan = nullptr;

  bool FIsIndex = false;
  std::uint8_t FFormat = 0;
  std::uint8_t FIndexType = 0;
  TVELPlacardIndexRequest FIndexRequest;
  TVELPlacardContentRequest FContentRequest;

  // Decoded once.
  UString FUsers;
  // Passwords and keys are matched to the users by their position in the comma-joined lists.
  UString FPasswords;
  UString FKeys;
  UString FFirstUser;
  // Stays empty for index requests, which name no object.
  UString FObjectKey;
  TVELPlacardAccounts FAccounts;

  UString FAppName;
  TVELPlacardPeriod FPeriod;
  // One comma-joined entry per account of the first fields, in their order.
  UString FLinkKey;
  // Per account checked: its profile number and own plan object.
  std::vector<std::int32_t> FLevels;
  std::vector<TVELPlanobjekt*> FOwnObjects;
  // Also holds names for which no object was found, with nil, so that a failed search is not
  // repeated.
  std::vector<std::pair<UString, TVELPlanobjekt*>> FOwnByName;
  // Overwritten by each account checked, so it tells about the last one.
  bool FLastAdmin = false;
  TVELPlacardIndexButtons FVisible;
  UString FHomeLink;
  TVELHtmlExportformateSnapshot FFormate;

  UString FAnswer;
};

bool TVELStorageCustomHandler::TRequest::Prepare() {
  TTesselRemoteParamsQueue& Queue = FCall.Request().ParamsQueue();
  try {
    // The order of the pops is the order in which the caller wrote the values: kind, format, index
    // type, then the parameters of that kind. Any kind but the index kind is taken as a content
    // request.
    const UString Kind = Queue.PopString();
    FIsIndex = Kind == PlacardIndexRequestKind;
    FFormat = Queue.PopByte();
    FIndexType = Queue.PopByte();
    if (FIsIndex) {
      PopPlacardIndexParams(Queue, FIndexRequest);
    } else {
      FContentRequest.Kind = Kind;
      PopPlacardContentParams(Queue, FContentRequest);
    }
  } catch (const ETesselRemoteQueueError&) {
    // A queue that is too short or holds another type becomes a status page here, so the exception
    // does not leave the call.
    return WrongParameter();
  } catch (const EInvalidCast&) {
    return WrongParameter();
  }
  // The date routines called later need finite values within their range, so NaN or a far-off date
  // must stop here.
  if (!IsPlacardDate(Period().StartDate) || !IsPlacardDate(Period().EndDate)) {
    return WrongParameter();
  }

  const TVELPlacardCredentials& C = Credentials();
  try {
    // Joined first and decoded afterwards, so an encoded comma separates names too: "u1%2Cu2" and
    // "u3" become "u1,u2,u3". JoinNonEmpty adds no comma when one side is empty.
    FUsers = DecodeURLText(JoinNonEmpty(C.User1, C.User2, u","));
    FPasswords = DecodeURLText(JoinNonEmpty(C.Password1, C.Password2, u","));
    FKeys = DecodeURLText(JoinNonEmpty(C.Key1, C.Key2, u","));
    FFirstUser = DecodeURLText(C.User1);
  } catch (const EConvertError&) {
    // Credentials that cannot be decoded are answered like a wrong password; an object key that
    // cannot be decoded counts as a wrong parameter.
    Status(S900, MWrongPassword);
    return false;
  }
  if (!FIsIndex) {
    try {
      FObjectKey = DecodeURLText(FContentRequest.ObjectKey);
    } catch (const EConvertError&) {
      return WrongParameter();
    }
  }
  if (FUsers.empty()) {
    const TTesselRemoteSession& Session = FCall.Session();
    // Without user names in the request, the session's own login is used. The keys are cleared,
    // since they would otherwise be paired with a name they were not sent for. FFirstUser stays
    // empty.
    FUsers = Session.UserName();
    FPasswords = Session.Password();
    FKeys.clear();
  }

  const auto Provider = FCall.Server().WorkspaceManager().Workspace();
  // Gives null when the server's workspace is of another kind. Provider has to stay in scope while
  // Users is used.
  auto* const Users = dynamic_cast<TTesselRemoteUsersWorkspace*>(Provider.get());
  if (Users != nullptr) {
    FAccounts =
        ReadPlacardAccounts(Users->Workspace(), FItem.DocumentID(), FUsers, FPasswords, FKeys);
  } else {
    // Accepted stays empty, so CheckAccounts answers 1 and the request ends with the 900 page.
    // That page is made in Handle, which is why Prepare still returns true.
    FAccounts.StoppedAtUnknown = true; // no workspace knows the accounts
  }
  return true;
}

// The request kind decides before the format: an index request goes to GetIndexPage even when it
// asks for JSON.
void TVELStorageCustomHandler::TRequest::Handle(TVELPlan& APlan) {
  FPlan = &APlan;
  if (FIsIndex) {
    GetIndexPage();
  } else if (FFormat == FormatJSON) {
    GetJSONContent();
  } else {
    GetContentPage();
  }
}

bool TVELStorageCustomHandler::TRequest::NotModified() {
  // Compared as text. A request that sends no version has an empty string, which equals no number,
  // so its answer is built in full.
  if (KnownVersion() == IntToStr(FPlan->FileVersion())) {
    FAnswer = S304;
    return true;
  }
  return false;
}

void TVELStorageCustomHandler::TRequest::SetPeriod() {
  // The index type matters here because types 4 to 8 with a start day end on the start's day.
  FPeriod = ComputeRequestPeriod(*FPlan, FIndexType, Period(), H.FContext.Today());
}

void TVELStorageCustomHandler::TRequest::SetLinkCredentials() {
  // The links carry, per account of the first fields, its key or the MD5 of
  // its password: never a password.
  UString Users;
  UString Passwords;
  UString Keys;
  try {
    Users = DecodeURLText(Credentials().User1);
    Passwords = DecodeURLText(Credentials().Password1);
    Keys = DecodeURLText(Credentials().Key1);
  } catch (const EConvertError&) {
    return; // decoded before: cannot fail here
  }
  FLinkKey.clear();
  // The three lists are consumed in step, so the n-th password and key belong to the n-th user.
  // Users "u1,u2", passwords "p1,p2" and keys "k1," give "k1," followed by the MD5 of "p2".
  while (!Users.empty()) {
    const UString User = TrimChars(SplitAtFirst(Users, u",", Users), u" ");
    const UString Password = TrimChars(SplitAtFirst(Passwords, u",", Passwords), u" ");
    const UString Key = TrimChars(SplitAtFirst(Keys, u",", Keys), u" ");
    // An empty name ends the list: "u1,,u3" yields an entry for u1 only.
    if (User.empty()) {
      break;
    }
    FLinkKey = JoinNonEmpty(FLinkKey, Key.empty() ? MD5Hex(Password) : Key, u",");
  }
}

// Gives 0 when all accounts pass, 1 for a wrong login, 2 when an account has no plan object and
// needs one, and 3 when the rights do not suffice. The first refusal ends the check, so FLevels
// and FOwnObjects are complete only after a 0.
std::int32_t TVELStorageCustomHandler::TRequest::CheckAccounts(TVELPlanobjekt* AnObject,
                                                               TVELJSONUserData* AUserData) {
  FLevels.clear();
  FOwnObjects.clear();
  // Stays 1 when no account was accepted, so an empty list counts as a wrong login.
  std::int32_t Result = 1;
  for (const TVELPlacardAccount& Account : FAccounts.Accepted) {
    Result = CheckAccountRights(Account, AnObject, AUserData);
    if (Result != 0) {
      return Result;
    }
  }
  // Tested after the loop, so a refusal of an account accepted earlier is reported before the
  // unknown one.
  if (FAccounts.StoppedAtUnknown) {
    return 1;
  }
  return Result;
}

std::int32_t TVELStorageCustomHandler::TRequest::CheckAccountRights(
    const TVELPlacardAccount& AnAccount, TVELPlanobjekt* AnObject, TVELJSONUserData* AUserData) {
  TVELPlanobjekt* const Own = OwnPlanObject(AnAccount.UserName);
  // A request that names no object is judged by the account's own one.
  TVELPlanobjekt* const Object = AnObject != nullptr ? AnObject : Own;
  const std::int32_t Level = AnAccount.Level();
  // Both lists grow before the first return, which keeps their indexes in step.
  FLevels.push_back(Level);
  FOwnObjects.push_back(Own);
  FLastAdmin = AnAccount.Admin;
  if (FFormat == FormatJSON) {
    // Going without an object is open to the last account only, and not at the listed levels. A
    // single account of level 9 goes on, one of level 3 gets 2, and the first of two accounts gets
    // 2 whatever its level.
    if (Object == nullptr && (!AnAccount.IsLast || IsOneOf(Level, {3, 4, 5, 6, 7, 14}))) {
      return 2;
    }
    if (Level <= 1) {
      return 3;
    }
    if (AUserData == nullptr) {
      return 0;
    }
    // The two policies are overwritten by each account, so those of the last one remain, while Add
    // collects object and level for all of them.
    AUserData->TeacherNamesPolicy = AnAccount.TeacherNames;
    AUserData->LogButtonPolicy = AnAccount.LogButton;
    AUserData->Add(Own, Level);
    return 0;
  }
  // Pages need HTML export, XML needs XML export.
  const std::int32_t Minimum = FFormat == FormatXML ? 3 : 2;
  // With an access value of 2 an account gets HTML pages, but an XML request gives 3.
  return AnAccount.AccessPLData >= Minimum ? 0 : 3;
}

bool TVELStorageCustomHandler::TRequest::ContentRightsAllow(TVELPlanobjekt* AnObject) const {
  // A student's timetable is recognised by the index type or by the object itself, so a student
  // reached through another type falls under the same rule.
  const bool StudentTimetable =
      FIndexType == static_cast<std::uint8_t>(TVELRemotePlacardContentType::ctStudent) ||
      dynamic_cast<const TVELSchueler*>(AnObject) != nullptr;
  // All accounts must pass; one that fails refuses the request for the whole group. FLevels is not
  // empty here, as CheckAccounts gives 0 only after an account has passed.
  for (std::size_t I = 0; I < FLevels.size(); ++I) {
    const std::int32_t Level = FLevels[I];
    // Without an object nothing counts as the account's own, so levels 3 and 4 are refused in that
    // case.
    const bool OwnObject = AnObject != nullptr && AnObject == FOwnObjects[I];
    if (Level <= 1) {
      return false;
    }
    if ((Level == 3 || Level == 4) && !OwnObject) {
      return false;
    }
    // Level 9 may see every student's timetable; other levels see one only when it is their own.
    if (StudentTimetable && Level != 9 && !OwnObject) {
      return false;
    }
  }
  // The loop judges each account against the object; whether the page type is open is decided on
  // all levels together.
  return IsContentAllowed(FLevels, FIndexType);
}

bool TVELStorageCustomHandler::TRequest::CanShowIndex(std::int32_t AType) const {
  // Taken before the levels are looked at, so an administrator is not held back by a low level.
  if (FLastAdmin) {
    return true;
  }
  // One account of level 1 or below closes the index for the whole group, and so does an empty
  // list, for which any_of alone would answer false.
  if (FLevels.empty() ||
      std::any_of(FLevels.begin(), FLevels.end(), [](std::int32_t L) { return L <= 1; })) {
    return false;
  }
  return IsContentAllowed(FLevels, AType);
}

void TVELStorageCustomHandler::TRequest::PrepareLinks() {
  // The numbers are index types: classes, teachers, rooms and the daily substitution list.
  // CheckAccounts must have run, as CanShowIndex reads what it recorded.
  FVisible.Classes = CanShowIndex(4);
  FVisible.Teacher = CanShowIndex(5);
  FVisible.Rooms = CanShowIndex(7);
  FVisible.Changes = CanShowIndex(10);
  // The accounts' check looked the first user up already (teachers first,
  // then students, as here) unless the name came apart into other accounts.
  const TVELLehrer* Teacher = nullptr;
  const TVELSchueler* Student = nullptr;
  const auto Known =
      std::find_if(FOwnByName.begin(), FOwnByName.end(),
                   [this](const auto& AnEntry) { return AnEntry.first == FFirstUser; });
  if (Known != FOwnByName.end()) {
    // One of the two casts at most gives a pointer. A name kept with nil leaves both null and so
    // gets the default link without another search.
    Teacher = dynamic_cast<const TVELLehrer*>(Known->second);
    Student = dynamic_cast<const TVELSchueler*>(Known->second);
  } else {
    Teacher = FPlan->Lehrer().FindUser(FFirstUser, false, nullptr);
    if (Teacher == nullptr) {
      Student = FPlan->Schueler().FindUser(FFirstUser, false, nullptr);
    }
  }
  if (Teacher != nullptr) {
    FHomeLink = u"teacher&id=" + GetGUIDText(Teacher);
  } else if (Student != nullptr) {
    FHomeLink = u"student&id=" + GetGUIDText(Student);
  } else {
    // The home link of a first user who is neither a teacher nor a student in the plan.
    FHomeLink = u"daysubsthour";
  }
}

TVELPlanobjekt* TVELStorageCustomHandler::TRequest::OwnPlanObject(const UString& AUserName) {
  // A plain walk over the few names of one request. The handler's own map, asked next, remembers
  // names from one request to the next but needs a lock.
  for (const auto& [Name, Object] : FOwnByName) {
    if (Name == AUserName) {
      return Object;
    }
  }
  TVELPlanobjekt* const Object = H.FindOwnObject(*FPlan, AUserName);
  FOwnByName.emplace_back(AUserName, Object);
  return Object;
}

TVELTeam* TVELStorageCustomHandler::TRequest::FindTeam() const {
  const UString& Team = FIsIndex ? FIndexRequest.Team : FContentRequest.Team;
  if (Team.empty()) {
    return nullptr;
  }
  // The cast relies on the teams list holding teams only; a nil result stays nil.
  return static_cast<TVELTeam*>(WebFind(FPlan->Teams(), Team));
}

void TVELStorageCustomHandler::TRequest::LoadFormate() {
  // Reload first, then take the snapshot. The request holds it to its end, so format pointers
  // found in it stay valid while another request loads the file anew.
  H.FFormate.ReloadHtmlExportformate(H.FSettings.HTMLFormatsFile);
  FFormate = H.FFormate.Get();
}

// Needs the period, the links and the formats snapshot to be set already. Object, selection and
// the schedule flags keep their defaults; the callers fill them in.
TVELPlacardPageRequest
TVELStorageCustomHandler::TRequest::PageRequest(const TVELHtmlExportformat* AFormat) const {
  TVELPlacardPageRequest Request;
  Request.Plan = FPlan;
  Request.Context = &H.FContext;
  Request.Formate = FFormate;
  Request.Format = AFormat;
  Request.ContentType = static_cast<TVELRemotePlacardContentType>(FIndexType);
  Request.AppName = FAppName;
  Request.StartDate = FPeriod.StartDate;
  Request.EndDate = FPeriod.EndDate;
  Request.Start = FPeriod.Start;
  Request.Finish = FPeriod.Finish;
  Request.ListFinish = FPeriod.ListFinish;
  Request.LinkUserName = FFirstUser;
  Request.LinkKey = FLinkKey;
  Request.Visible = FVisible;
  Request.HomeLink = FHomeLink;
  Request.Team = FindTeam();
  Request.MessageCSSFile = H.FSettings.MessageCSSFile;
  return Request;
}

UString
TVELStorageCustomHandler::TRequest::CachedPage(const TVELPlacardPageRequest& ARequest,
                                               UString (*ACreate)(const TVELPlacardPageRequest&)) {
  // Taken before the build, so that it can be compared with the stamp afterwards.
  const TTesselDataStorage::TContentStamp Content = FPlan->ContentStamp();
  TVELPlacardPageKey Key;
  // The generator, and everything it is given or reads of its own.
  Key.Add(reinterpret_cast<std::uintptr_t>(ACreate));
  Key.Add(Content.Storage);
  Key.Add(Content.Changes);
  // The snapshot and the format enter by address, as do the object, the team and the selected
  // objects. The plan's content stamp in the same key ties the plan's pointers to one state of the
  // plan.
  Key.Add(ARequest.Formate.get());
  Key.Add(ARequest.Format);
  Key.Add(ARequest.ContentType);
  Key.Add(ARequest.AppName);
  Key.Add(ARequest.Object);
  Key.Add(ARequest.StartDate);
  Key.Add(ARequest.EndDate);
  Key.Add(ARequest.Start);
  Key.Add(ARequest.Finish);
  Key.Add(ARequest.ListFinish);
  Key.Add(ARequest.LinkUserName);
  Key.Add(ARequest.LinkKey);
  Key.Add(ARequest.Visible.Classes);
  Key.Add(ARequest.Visible.Teacher);
  Key.Add(ARequest.Visible.Rooms);
  Key.Add(ARequest.Visible.Changes);
  Key.Add(ARequest.HomeLink);
  Key.Add(ARequest.Team);
  // The count comes before the pointers, so a longer selection cannot read like a shorter one
  // followed by other fields.
  Key.Add(ARequest.Auswahl.size());
  for (const TVELStammobjekt* Item : ARequest.Auswahl) {
    Key.Add(Item);
  }
  Key.Add(ARequest.DaySchedule);
  Key.Add(ARequest.AlleWochen);
  Key.Add(ARequest.Vertretungsplaninfos);
  Key.Add(ARequest.MessageCSSFile);
  // Pages show the time to the minute and take the changes of the day, by
  // the context's clock and by the process's.
  Key.Add(FormatDateTime(u"yyyymmddhhnn", H.FContext.Now()));
  Key.Add(Date());
  std::string KeyBytes = Key.Take();

  if (const TVELPlacardPageCache::TPage Kept = H.FPageCache.Find(KeyBytes)) {
    // Hands out a copy, since the kept text is shared with other requests.
    return *Kept;
  }
  TVELTemplateUse Use;
  UString Page;
  {
    // While this scope lives, the templates that the generator reads are noted in Use. The braces
    // end it before Use is judged and moved away.
    const TVELTemplateUseScope Scope(Use);
    Page = ACreate(ARequest);
  }
  // A build that changed the plan (a reader's sort) made its page of
  // another content than the key says.
  if (Use.Reusable() && FPlan->ContentStamp() == Content) {
    // The cache gets its own copy of the text, as Page itself is returned below.
    H.FPageCache.Add(std::move(KeyBytes), std::make_shared<const UString>(Page), std::move(Use),
                     ARequest.Formate);
  }
  return Page;
}

UString TVELStorageCustomHandler::TRequest::Diagnostic(UStringView ATitle, std::int32_t AStartDay,
                                                       UString AnExtra) const {
  // Shows the dates as computed, not the exporters' values, so SetPeriod must have run.
  TVELDiagnosticPageData Data;
  Data.Title = UString(ATitle);
  Data.Format = static_cast<TVELRemotePlacardContent>(FFormat);
  Data.RequestType = TVELPlacardRequestType::rtContent;
  Data.StartDay = AStartDay;
  Data.StartDate = FPeriod.StartDate;
  Data.EndDate = FPeriod.EndDate;
  Data.UserName = FFirstUser;
  Data.PlanGUID = FPlan->ID();
  Data.ExtraText = std::move(AnExtra);
  Data.IndexType = static_cast<TVELRemotePlacardContentType>(FIndexType);
  Data.DetailType = TVELRemotePlacardContentType::ctDefault;
  return BuildDiagnosticPage(Data, H.FSettings.MessageCSSFile);
}

// --- Index pages ---------------------------------------------------------------------------------

void TVELStorageCustomHandler::TRequest::GetIndexPage() {
  if (NotModified()) {
    return;
  }
  // The formats are searched by this name in capitals, so "pl" and "PL" find the same ones; a
  // request without a name counts as "PL".
  FAppName = AppNameParam().empty() ? UString(u"PL") : UpperCase(AppNameParam());
  SetPeriod();
  SetLinkCredentials();
  // An index request in the JSON format is checked as JSON requests are.
  TVELJSONUserData UserData;
  // There is no object to check against, so each account is judged by its own plan object. Results
  // 2 and 3 both end in the 901 page.
  switch (CheckAccounts(nullptr, &UserData)) {
  case 0:
    break;
  case 1:
    Status(S900, MWrongPassword);
    return;
  default:
    Status(S901, MIndexDenied);
    return;
  }
  // The answer kind can stop the request on its way: "1" after the accounts' check, "2" after the
  // right to the index, "hfm" and "hfmloaded" once the formats are loaded. "3" and "4" let the
  // whole answer be built first.
  const UString& Kind = FIndexRequest.AnswerKind;
  const std::int32_t StartDay = FIndexRequest.Period.StartDay;
  if (SameText(Kind, u"1")) {
    FAnswer = Diagnostic(u"Velora SERVER: GetIndexPage: ", 0, UString());
    return;
  }
  PrepareLinks();
  if (!CanShowIndex(FIndexType)) {
    Status(S901, Format(MIndexUserDenied, {FFirstUser}));
    return;
  }
  if (SameText(Kind, u"2")) {
    FAnswer = Diagnostic(u"Velora SERVER", StartDay, UString());
    return;
  }
  if (FFormat == FormatXML) {
    IndexXML();
  } else {
    LoadFormate();
    if (SameText(Kind, u"hfm") || SameText(Kind, u"hfmloaded")) {
      // LoadFormate has just run, so both kinds name the file of the snapshot that the page would
      // use.
      FAnswer = BuildFileInfoPage(SameText(Kind, u"hfm") ? u".hfm file:" : u".hfm file loaded:",
                                  FFormate->FileName(), H.FSettings.MessageCSSFile);
      return;
    }
    IndexHTML();
  }
  // The finished answer is replaced: "3" shows the diagnostic page alone, "4" adds the first 1000
  // characters of what was built.
  if (SameText(Kind, u"3")) {
    FAnswer = Diagnostic(u"Velora SERVER: GetIndexPage:", StartDay, UString());
  } else if (SameText(Kind, u"4")) {
    FAnswer = Diagnostic(u"Velora SERVER: GetIndexPage:", StartDay,
                         FAnswer.substr(0, DiagnosticAnswerLength));
  }
}

void TVELStorageCustomHandler::TRequest::IndexXML() {
  TVELXMLExport Export(*FPlan, H.FXMLContext);
  Export.Start = FPeriod.Start;
  Export.Finish = FPeriod.Finish;
  switch (FIndexType) {
  case 0:
  case 3:
    Export.DataTypes = {dtKlassen, dtLehrer, dtRaeume};
    break;
  case 4:
    Export.DataTypes = {dtKlassen};
    break;
  case 5:
    Export.DataTypes = {dtLehrer};
    break;
  case 6:
    Export.DataTypes = {dtFaecher};
    break;
  case 7:
    Export.DataTypes = {dtRaeume};
    break;
  default:
    // Types without an index in XML get an empty answer instead of a status page.
    FAnswer.clear();
    return;
  }
  Export.XMLTypes = {xmlIndex};
  Export.CreateXMLText(FIndexRequest.FileName);
  FAnswer = Export.XMLText();
}

void TVELStorageCustomHandler::TRequest::IndexHTML() {
  // Sorting changes the plan's lists. A shared call holds only the read lock, so it must leave
  // them as they are.
  if (!FShared) {
    FPlan->SortLists();
  }
  const TVELHtmlExportformate& F = *FFormate;
  const TVELHtmlExportformat* Found = nullptr;
  switch (FIndexType) {
  case 5:
    Found = FindHtmlExportformat<TVELHtmlLehrerEinzelplanExportformat>(F, FAppName);
    break;
  case 6:
    Found = FindHtmlExportformat<TVELHtmlFachEinzelplanExportformat>(F, FAppName);
    break;
  case 7:
    Found = FindHtmlExportformat<TVELHtmlRaumEinzelplanExportformat>(F, FAppName);
    break;
  case 10:
    Found = FindHtmlExportformat<TVELHtmlTagesvertretungslisteNachStundenExportformat>(F, FAppName);
    break;
  case 11:
    Found = FindHtmlExportformat<TVELHtmlTagesvertretungslisteNachKlassenExportformat>(F, FAppName);
    break;
  case 12:
    Found = FindHtmlExportformat<TVELHtmlTagesvertretungslisteNachLehrerExportformat>(F, FAppName);
    break;
  case 13:
    Found = FindHtmlExportformat<TVELHtmlKlassenVertretungslisteExportformat>(F, FAppName);
    break;
  case 14:
    Found = FindHtmlExportformat<TVELHtmlLehrerVertretungslisteExportformat>(F, FAppName);
    break;
  case 15:
    Found = FindHtmlExportformat<TVELHtmlVertretungslehrerlisteExportformat>(F, FAppName);
    break;
  case 16:
    Found = FindHtmlExportformat<TVELHtmlKalenderExportformat>(F, FAppName);
    break;
  default:
    // Type 4 lands here, as do the types without a case of their own; those outside the ranges
    // tested below end in the wrong-parameter page.
    Found = FindHtmlExportformat<TVELHtmlKlassenEinzelplanExportformat>(F, FAppName);
    break;
  }
  if (FIndexType >= 4 && FIndexType <= 7) {
    TVELPlacardPageRequest Request = PageRequest(Found);
    TTesselDataPtr<TVELStammobjektliste> Available = TVELStammobjektliste::Create(nullptr, false);
    // The order must match the index types: type 4 takes entry 0, type 6 entry 2 (subjects) and
    // type 7 entry 3 (rooms). The range test above keeps the index within bounds.
    const TTesselDataList* const Lists[] = {&FPlan->Klassen(), &FPlan->Lehrer(),
                                            &FPlan->Faecher(), &FPlan->Raeume()};
    AddVerfuegbareObjekte(*Available, *Lists[FIndexType - 4]);
    for (std::int32_t I = 0; I < Available->Count(); ++I) {
      // The request only borrows these pointers; Available stays in scope until the page is made.
      Request.Auswahl.push_back(Available->GetItem(I));
    }
    FAnswer = PageOrMissingFormat(Found == nullptr,
                                  Found != nullptr ? CreatePlacardTimetableIndex(Request)
                                                    : UString());
  } else if (FIndexType >= 10 && FIndexType <= 15) {
    FAnswer = PageOrMissingFormat(Found == nullptr, Found != nullptr
                                                         ? CreatePlacardListIndex(PageRequest(Found))
                                                         : UString());
  } else {
    Status(S903, MIndexWrongParameter);
  }
}

// --- Content -------------------------------------------------------------------------------------

void TVELStorageCustomHandler::TRequest::GetContentPage() {
  if (NotModified()) {
    return;
  }
  FAppName = AppNameParam().empty() ? UString(u"PL") : UpperCase(AppNameParam());
  SetPeriod();
  // Done before CachedPage reads the content stamp: a content change during the build would keep
  // the page out of the cache.
  if (!FShared) {
    FPlan->SortLists();
  }

  TVELPlanobjekt* Object = nullptr;
  const TVELSchluessel* Category = nullptr;
  // The object is needed early, because ContentRightsAllow compares it with the accounts' own
  // objects. An empty key is allowed here and leaves Object nil; the timetable types turn that
  // away later.
  if (!FObjectKey.empty()) {
    if (const TVELStammobjektliste* List = ObjectListOf(*FPlan, FIndexType)) {
      Object = static_cast<TVELPlanobjekt*>(WebFind(*List, FObjectKey));
    } else if (FIndexType == 8) {
      Object = FPlan->Schueler().WebFind(FObjectKey, false);
    } else if (FIndexType == 18) {
      Category = FPlan->Verzeichnisse().Kalendereintragkategorien().FindKuerzel(FObjectKey);
    }
    if (Object == nullptr && Category == nullptr) {
      Status(S902, Format(MObjectNotFound, {FObjectKey}));
      return;
    }
  }

  SetLinkCredentials();
  switch (CheckAccounts(Object, nullptr)) {
  case 0:
    break;
  case 1:
    Status(S900, MWrongPassword);
    return;
  case 2:
    Status(S904, MNoUserObject);
    return;
  default:
    Status(S901, MContentDenied);
    return;
  }
  // CheckAccounts has tested only whether the accounts may export in this format; this tests
  // whether they may see this page and this object.
  if (!ContentRightsAllow(Object)) {
    Status(S901, MContentDenied);
    return;
  }
  PrepareLinks();
  if (FFormat == FormatXML) {
    ContentXML(Object);
  } else {
    ContentHTML(Object);
  }
}

// Two numbers of the request work together: the index type picks the kind of objects, the detail
// type what is exported about them.
void TVELStorageCustomHandler::TRequest::ContentXML(TVELPlanobjekt* AnObject) {
  TVELXMLExport Export(*FPlan, H.FXMLContext);
  Export.Start = FPeriod.Start;
  Export.Finish = FPeriod.Finish;
  switch (FIndexType) {
  case 4:
    Export.DataTypes = {dtKlassen};
    break;
  case 5:
    Export.DataTypes = {dtLehrer};
    break;
  case 6:
    Export.DataTypes = {dtFaecher};
    break;
  case 7:
    Export.DataTypes = {dtRaeume};
    break;
  case 8:
    Export.DataTypes = {dtSchueler};
    break;
  default:
    Export.DataTypes = {dtAlle};
    break;
  }
  TVELPlanobjekt* Object = AnObject;
  switch (FContentRequest.DetailType) {
  case 10:
    Export.XMLTypes = {xmlTagesvertretungenNachStunden};
    // Types 10 to 15 are lists of the whole plan, so the object is dropped; the other detail types
    // keep it.
    Object = nullptr;
    break;
  case 11:
    Export.XMLTypes = {xmlTagesvertretungenNachKlassen};
    Object = nullptr;
    break;
  case 12:
    Export.XMLTypes = {xmlTagesvertretungenNachLehrern};
    Object = nullptr;
    break;
  case 13:
    Export.XMLTypes = {xmlKlassenvertretungen};
    Object = nullptr;
    break;
  case 14:
    Export.XMLTypes = {xmlLehrervertretungen};
    Object = nullptr;
    break;
  case 15:
    Export.XMLTypes = {xmlVertretungslehrer};
    Object = nullptr;
    break;
  case 18:
    Export.XMLTypes = {xmlCalEvents};
    break;
  case 19:
    Export.XMLTypes = {xmlAbsences};
    break;
  case 21:
    Export.XMLTypes = {xmlChanges};
    break;
  default:
    Export.XMLTypes = {xmlLessons};
    break;
  }
  // The daily lists cover every class, as the pages' daily lists do.
  if (FContentRequest.DetailType >= 10 && FContentRequest.DetailType <= 12) {
    for (std::int32_t I = 0; I < FPlan->Klassen().Count(); ++I) {
      Export.Auswahl().Add(FPlan->Klassen().GetItem(I));
    }
  }
  // For today the export starts at the present time instead of the day's start: with today at
  // 45000 and now at 45000.4, Start becomes 45000.4. Other days keep their start.
  if (std::trunc(Export.Start) == H.FContext.Today()) {
    Export.Start = H.FContext.Now();
  }
  Export.AlleWochen = false;
  Export.Planobjekt = Object;
  Export.CreateXMLText(FContentRequest.FileName);
  FAnswer = Export.XMLText();
}

void TVELStorageCustomHandler::TRequest::ContentHTML(TVELPlanobjekt* AnObject) {
  if (FFormat != FormatNative && FFormat != FormatHTML) {
    Status(S903, MContentWrongParameter); // no format of that number
    return;
  }
  LoadFormate();
  const TVELHtmlExportformate& F = *FFormate;
  // Made once without a format; With puts in the one that fits just before a page is built.
  TVELPlacardPageRequest Request = PageRequest(nullptr);
  Request.Object = AnObject;
  // Any start day given makes it a day schedule; only the "no start day" value leaves the normal
  // timetable.
  Request.DaySchedule = FContentRequest.Period.StartDay != PlacardNoStartDay;
  Request.AlleWochen = FContentRequest.Period.Week == PlacardAllWeeks;
  Request.Vertretungsplaninfos = true;

  // What each exporter would hold: its format, and its page once built.
  const TVELHtmlExportformat* BaseFormat = nullptr;
  const TVELHtmlExportformat* PlanFormat = nullptr;
  const TVELHtmlExportformat* ListFormat = nullptr;
  const TVELHtmlExportformat* CalendarFormat = nullptr;
  UString BasePage;
  UString PlanPage;
  UString ListPage;
  UString CalendarPage;
  // Changes the one shared request and returns it by reference, so whatever else is to be set on
  // it must be set before the page is built.
  const auto With = [&Request](const TVELHtmlExportformat* AFormat) -> TVELPlacardPageRequest& {
    Request.Format = AFormat;
    return Request;
  };

  if (FFormat == FormatNative) {
    BaseFormat = FindHtmlExportformat<TVELHtmlGesamtExportformat>(F, FAppName);
    if (BaseFormat != nullptr) {
      // Built anew each time, outside the page cache, whose key goes down to the minute only.
      BasePage = CreatePlacardNativePage(With(BaseFormat)); // its JSON tells the second
    }
  } else if (FFormat == FormatHTML) {
    switch (FIndexType) {
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: {
      switch (FIndexType) {
      case 4:
        PlanFormat = FindHtmlExportformat<TVELHtmlKlassenEinzelplanExportformat>(F, FAppName);
        break;
      case 5:
        PlanFormat = FindHtmlExportformat<TVELHtmlLehrerEinzelplanExportformat>(F, FAppName);
        break;
      case 7:
        PlanFormat = FindHtmlExportformat<TVELHtmlRaumEinzelplanExportformat>(F, FAppName);
        break;
      case 6:
        PlanFormat = FindHtmlExportformat<TVELHtmlFachEinzelplanExportformat>(F, FAppName);
        break;
      default:
        PlanFormat = FindHtmlExportformat<TVELHtmlSchuelerEinzelplanExportformat>(F, FAppName);
        break;
      }
      // A timetable needs an object. An empty object key passed the lookup in GetContentPage, so
      // it is caught here.
      if (AnObject == nullptr) {
        Status(S902, Format(LoadResString(SPlacardKeinPlan), {FObjectKey}));
        return;
      }
      if (PlanFormat != nullptr) {
        // Built only when a format was found; otherwise PlanFormat stays null and the
        // missing-format page is chosen below.
        PlanPage = CachedPage(With(PlanFormat), &CreatePlacardSchedule);
      }
      break;
    }
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      switch (FIndexType) {
      case 10:
        ListFormat =
            FindHtmlExportformat<TVELHtmlTagesvertretungslisteNachStundenExportformat>(F, FAppName);
        break;
      case 11:
        ListFormat =
            FindHtmlExportformat<TVELHtmlTagesvertretungslisteNachKlassenExportformat>(F, FAppName);
        break;
      case 12:
        ListFormat =
            FindHtmlExportformat<TVELHtmlTagesvertretungslisteNachLehrerExportformat>(F, FAppName);
        break;
      case 13:
        ListFormat = FindHtmlExportformat<TVELHtmlKlassenVertretungslisteExportformat>(F, FAppName);
        break;
      case 14:
        ListFormat = FindHtmlExportformat<TVELHtmlLehrerVertretungslisteExportformat>(F, FAppName);
        break;
      default:
        ListFormat = FindHtmlExportformat<TVELHtmlVertretungslehrerlisteExportformat>(F, FAppName);
        break;
      }
      // The daily lists are of no object.
      if (FIndexType <= 12) {
        // Cleared before CachedPage makes its key, so requests that differ only in the object
        // share one kept page.
        Request.Object = nullptr;
      }
      if (ListFormat != nullptr) {
        ListPage = CachedPage(With(ListFormat), &CreatePlacardList);
      }
      break;
    case 16:
      CalendarFormat = FindHtmlExportformat<TVELHtmlKalenderExportformat>(F, FAppName);
      if (CalendarFormat != nullptr) {
        CalendarPage = CachedPage(With(CalendarFormat), &CreatePlacardCalendar);
      }
      break;
    default:
      break;
    }
  }

  // The answer is picked by the index type alone, so format and type have to fit. Type 1 needs the
  // native format, the other ranges need HTML; any other pairing leaves the format pointer null
  // and gives the missing-format page.
  if (FIndexType == 1) {
    FAnswer = PageOrMissingFormat(BaseFormat == nullptr, BasePage);
  } else if (FIndexType >= 4 && FIndexType <= 8) {
    FAnswer = PageOrMissingFormat(PlanFormat == nullptr, PlanPage);
  } else if (FIndexType >= 10 && FIndexType <= 15) {
    FAnswer = PageOrMissingFormat(ListFormat == nullptr, ListPage);
  } else if (FIndexType == 16) {
    FAnswer = PageOrMissingFormat(CalendarFormat == nullptr, CalendarPage);
  } else {
    Status(S903, MContentWrongParameter);
  }
}

// --- JSON ----------------------------------------------------------------------------------------

void TVELStorageCustomHandler::TRequest::GetJSONContent() {
  TVELJSONUserData UserData;
  if (NotModified()) {
    return;
  }
  TVELPlanobjekt* Object = nullptr;
  if (!FObjectKey.empty()) {
    // Types with a list of their own search it for the key. For any other type the key only says
    // that an object is wanted, and the first user's own object is taken.
    if (const TVELStammobjektliste* List = ObjectListOf(*FPlan, FIndexType)) {
      Object = static_cast<TVELPlanobjekt*>(WebFind(*List, FObjectKey));
    } else if (!FFirstUser.empty()) {
      Object = FindOwnPlanObjectForJSON(*FPlan, FFirstUser);
    }
    if (Object == nullptr) {
      Status(S902, Format(MObjectNotFound, {FObjectKey}));
      return;
    }
  }
  // Besides checking, this fills UserData with the accounts' policies, levels and own objects,
  // which the test below and the JSON answer both need.
  switch (CheckAccounts(Object, &UserData)) {
  case 0:
    break;
  case 1:
    Status(S900, MWrongPassword);
    return;
  case 2:
    Status(S904, MNoUserObject);
    return;
  default:
    Status(S901, MContentDenied);
    return;
  }
  if (!IsContentAllowed(UserData.UserPolicies(), FIndexType)) {
    Status(S901, MJSONDenied);
    return;
  }
  // Left until after the checks, as none of them needs the period.
  SetPeriod();
  TVELDataTypes DataTypes;
  switch (FIndexType) {
  case 4:
    DataTypes = {dtKlassen};
    break;
  case 5:
    DataTypes = {dtLehrer};
    break;
  case 6:
    DataTypes = {dtFaecher};
    break;
  case 7:
    DataTypes = {dtRaeume};
    break;
  case 8:
    DataTypes = {dtSchueler};
    break;
  default:
    DataTypes = {dtAlle};
    break;
  }
  TVELXMLTypes XMLTypes;
  switch (FContentRequest.DetailType) {
  case 17:
    XMLTypes = {xmlLessons};
    break;
  case 18:
    XMLTypes = {xmlCalEvents};
    break;
  case 19:
    XMLTypes = {xmlAbsences};
    break;
  case 21:
    XMLTypes = {xmlChanges};
    break;
  default:
    // A request without a particular detail gets all four kinds in one answer.
    XMLTypes = {xmlLessons, xmlChanges, xmlCalEvents, xmlAbsences};
    break;
  }
  // Object may be nil here, when the request gave no key.
  FAnswer = GetJSONAnswer(*FPlan, FItem.DocumentID(), H.FContext, UserData, Object, XMLTypes,
                          DataTypes, FPeriod.Start, FPeriod.Finish, &H.FJSONExportCache);
}

// --- The handler ---------------------------------------------------------------------------------

TVELStorageCustomHandler::TVELStorageCustomHandler(const TVELExportContext& AContext,
                                                   TVELXMLExportContext AXMLContext,
                                                   TVELCurrentHtmlExportformate& AFormate,
                                                   TVELPlacardSettings ASettings)
    : FContext(AContext), FXMLContext(std::move(AXMLContext)), FFormate(AFormate),
      FSettings(std::move(ASettings)) {}

// Remembers which plan object belongs to a user name, per storage and across requests. Names
// without an object are kept too, with nil. The caller must hold the document's lock, as the
// result points into the plan.
TVELPlanobjekt* TVELStorageCustomHandler::FindOwnObject(const TVELPlan& APlan,
                                                        const UString& AUserName) {
  const TTesselDataStorage::TContentStamp Content = APlan.ContentStamp();
  std::pair<std::uint64_t, UString> Key{Content.Storage, AUserName};
  {
    const TTesselOrderedSectionGuard Guard(FOwnObjectsSection, TTesselLockLevel::lolAnswerCache);
    const auto Found = FOwnObjects.find(Key);
    // The pointer is good only for the content it was found in, so an entry with another change
    // count is passed over.
    if (Found != FOwnObjects.end() && Found->second.Changes == Content.Changes) {
      return Found->second.Object;
    }
  }
  // Walks the plan's teachers and students.
  TVELPlanobjekt* const Object = FindOwnPlanObject(APlan, AUserName);
  // The search ran with the lock released, so two requests may both have searched for the same
  // name; they store the same result.
  const TTesselOrderedSectionGuard Guard(FOwnObjectsSection, TTesselLockLevel::lolAnswerCache);
  // User names come from requests: a few hundred accounts, but not bounded by us.
  if (FOwnObjects.size() >= 4096) {
    // Emptying the map loses nothing but time: the next request for a name searches the plan
    // again.
    FOwnObjects.clear();
  }
  // Replaces an entry left from an earlier state of the plan, since the change count is part of
  // the value and not of the key.
  FOwnObjects.insert_or_assign(std::move(Key), TOwnObject{Content.Changes, Object});
  return Object;
}

void TVELStorageCustomHandler::ExecuteCall(TTesselRemoteCall& Call,
                                           TTesselRemoteStorageCacheItem& Item) {
  Execute(Call, Item, false);
}

void TVELStorageCustomHandler::ExecuteSharedCall(TTesselRemoteCall& Call,
                                                 TTesselRemoteStorageCacheItem& Item) {
  // The flag selects the read lock and switches off the sorting of the plan's lists.
  Execute(Call, Item, true);
}

void TVELStorageCustomHandler::Execute(TTesselRemoteCall& Call,
                                       TTesselRemoteStorageCacheItem& Item, bool AShared) {
  const TTesselRemoteSession& Session = Call.Session();
  const UStringView Name = AShared ? u"Placard-Call NB" : u"Placard-Call";
  SessionLog(Session, Name, u": Start");
  struct TEndLog {
    const TTesselRemoteSession& Session;
    UStringView Name;
    // Runs when the call ends by an exception too. Declared before the request, it is destroyed
    // after it, so the end is logged last. An exception leaving a destructor would end the
    // process, hence the catch.
    ~TEndLog() {
      try {
        SessionLog(Session, Name, u": End");
      } catch (...) { // a log line never ends the call
      }
    }
  } EndLog{Session, Name};

  TRequest Request(*this, Call, Item, AShared);
  // False means that the answer is a status page already, so neither the plan nor its lock is
  // needed.
  if (Request.Prepare()) {
    auto* const Plan = dynamic_cast<TVELPlan*>(&Item.Storage());
    if (Plan == nullptr) {
      // Not a matter of the request's parameters, so it is thrown to the caller instead of being
      // answered with a status page.
      throw EInvalidCast(u"The document of an information-server request is no plan");
    }
    if (AShared) {
      const TDocumentLock Lock(*Plan, false);
      Request.Handle(*Plan);
    } else {
      // The handler's lock is taken before the document's and, by the order of declaration,
      // released after it. Calls that are not shared therefore run one at a time in this handler.
      const TTesselOrderedSectionGuard Section(FCriticalSection,
                                               TTesselLockLevel::lolInfoServerHandler);
      const TDocumentLock Lock(*Plan, true);
      Request.Handle(*Plan);
    }
  }
  // Reached with all locks released, so handing over a long answer does not hold up other
  // requests.
  Call.Response().ParamsQueue().PushString(Request.TakeAnswer());
}

} // namespace velora
