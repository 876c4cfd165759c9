/*
 * Turns the account lists of a request into copied account records, and answers what those
 * accounts own and may see. ReadPlacardAccounts needs only the workspace and holds its lock until
 * it returns; the records carry no pointers into it, so they stay usable afterwards. The look-ups
 * of a user's own object then need only the plan, and IsContentAllowed only profile numbers.
 */
#include "placard/VELPlacardAccounts.h"

#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselExceptions.h"
#include "foundation/TesselStrUtils.h"
#include "model/VELAenderungssucheLeser.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELSchueler.h"
#include "publishing/VELPublishHelpers.h"
#include "server/TesselRemoteLockOrder.h"
#include "server/TesselRemoteUserWorkspaceCreator.h"
#include "server/TesselRemoteWorkspace.h"

#include <algorithm>

namespace velora {

namespace {

// Marks document administration in ReadPlacardAccounts, so it must equal what EffectivePolicyValue
// answers for an administrator.
constexpr std::int32_t AllRights = 127;

// The list's FindUser (A-Z folded, no object left out): every request walks
// the plan's teachers and students for each account, so the class test of
// the items is answered once per kind; an item of another kind fails as the
// list's GetItem fails.
template <class TList, class TName>
auto* FindUserOf(const TList& AList, TName AName, UStringView AUserName) {
  using TItem = typename TVELAenderungsLeser<TList>::TItem;
  // Without this, an empty name would match the first object that has no user name. The cast gives
  // each return the same type, which the deduced auto* needs.
  if (AUserName.empty()) {
    return static_cast<TItem*>(nullptr);
  }
  TVELAenderungsLeser<TList> Items(AList);
  const std::int32_t Count = AList.Count();
  for (std::int32_t I = 0; I < Count; ++I) {
    TItem* const Item = Items.Get(I);
    if (SameText((Item->*AName)(), AUserName)) {
      return Item;
    }
  }
  return static_cast<TItem*>(nullptr);
}

// The key is decoded before the comparison, so "%61b" is compared as "ab". An empty key is refused
// at once, and a broken escape counts as a mismatch instead of failing the whole request.
bool MatchesKey(UStringView AKey, const UString& APassword) {
  if (AKey.empty()) {
    return false;
  }
  try {
    return DecodePercentText(AKey) == MD5Hex(APassword);
  } catch (const EConvertError&) {
    return false; // a broken escape names no key
  }
}

} // namespace

TVELPlacardAccounts ReadPlacardAccounts(TTesselRemoteWorkspace& AWorkspace,
                                        const TGUID& ADocument, UStringView AUsers,
                                        UStringView APasswords, UStringView AKeys) {
  TVELPlacardAccounts Result;
  // Own copies, because each round cuts the first entry off and leaves the rest in the same
  // string.
  UString Users(AUsers);
  UString Passwords(APasswords);
  UString Keys(AKeys);
  // Declared before the lock so that it is left after it: destruction runs in reverse order, and
  // the level covers the whole time the lock is held.
  const TTesselLockLevelScope Level(TTesselLockLevel::lolUsersWorkspace, &AWorkspace);
  const TTesselDataReadLock Lock(AWorkspace);
  while (true) {
    const UString UserName = TrimChars(SplitAtFirst(Users, u",", Users), u" ");
    const UString Password = TrimChars(SplitAtFirst(Passwords, u",", Passwords), u" ");
    const UString Key = TrimChars(SplitAtFirst(Keys, u",", Keys), u" ");
    // An empty entry in the middle ends the walk too: "a,,b" yields only a, and StoppedAtUnknown
    // stays false.
    if (UserName.empty()) {
      return Result;
    }
    const TTesselRemoteWorkspaceUser* const User = AWorkspace.Users().Find(UserName);
    // A user without a tenant needs only its own flag.
    const bool Usable = User != nullptr && User->Enabled() &&
                        (User->Tenant() == nullptr || User->Tenant()->Enabled());
    // Usable is tested first, since User may be nil. Accounts accepted in earlier rounds stay in
    // the result.
    if (!Usable || (Password != User->Password() && !MatchesKey(Key, User->Password()))) {
      Result.StoppedAtUnknown = true;
      return Result;
    }
    TVELPlacardAccount Account;
    Account.UserName = UserName;
    Account.Timetables = EffectivePolicyValue(AWorkspace, User, ADocument, PolicyTimetables);
    Account.AccessPLData = EffectivePolicyValue(AWorkspace, User, ADocument, PolicyAccessPLData);
    Account.TeacherNames = EffectivePolicyValue(AWorkspace, User, ADocument, PolicyTeacherNames);
    Account.LogButton = EffectivePolicyValue(AWorkspace, User, ADocument, PolicyLogButton);
    // The look-up answers every policy with all rights exactly where the
    // account administers the document.
    Account.Admin = User->Admin() && Account.Timetables == AllRights;
    // Users already holds only the remainder here: for "a,b" it is "b" in the first round and
    // empty in the second.
    Account.IsLast = Users.empty();
    Result.Accepted.push_back(std::move(Account));
  }
}

// The order of the kinds matters when a name occurs twice: one shared by a teacher and a class
// gives the teacher here, but the class in FindOwnPlanObjectForJSON.
TVELPlanobjekt* FindOwnPlanObject(const TVELPlan& APlan, UStringView AUserName) {
  if (TVELPlanobjekt* Teacher = FindUserOf(APlan.Lehrer(), &TVELLehrer::Username, AUserName)) {
    return Teacher;
  }
  if (TVELPlanobjekt* Student = FindUserOf(APlan.Schueler(), &TVELSchueler::Username, AUserName)) {
    return Student;
  }
  if (TVELPlanobjekt* Class = FindUserOf(APlan.Klassen(), &TVELKlasse::Username, AUserName)) {
    return Class;
  }
  return FindUserOf(APlan.Raeume(), &TVELRaum::UserName, AUserName);
}

TVELPlanobjekt* FindOwnPlanObjectForJSON(const TVELPlan& APlan, UStringView AUserName) {
  if (TVELPlanobjekt* Class = FindUserOf(APlan.Klassen(), &TVELKlasse::Username, AUserName)) {
    return Class;
  }
  if (TVELPlanobjekt* Teacher = FindUserOf(APlan.Lehrer(), &TVELLehrer::Username, AUserName)) {
    return Teacher;
  }
  return FindUserOf(APlan.Raeume(), &TVELRaum::UserName, AUserName);
}

bool IsContentAllowed(const std::vector<std::int32_t>& ALevels, std::int32_t AContentType) {
  struct TRule {
    std::int32_t Level;
    bool Refuses; // the types are refused rather than the only ones allowed
    std::initializer_list<std::int32_t> Types;
  };
  // The row order is the precedence, whatever the order of ALevels. With levels 10 and 3, the row
  // for 3 comes first, so type 10 is refused although 10 alone would allow it.
  static const TRule Rules[] = {
      {2, true, {5, 14, 15}},
      {3, false, {8}},
      {4, false, {4}},
      {5, false, {5, 14, 15}},
      {14, false, {5, 10, 11, 12, 13, 14, 15}},
      {10, false, {10, 11}},
      {11, false, {7, 10, 11}},
      {12, false, {4, 7, 10, 11}},
      {13, false, {4, 5, 7, 10, 11, 12, 14, 15}},
  };
  for (const TRule& Rule : Rules) {
    if (std::find(ALevels.begin(), ALevels.end(), Rule.Level) == ALevels.end()) {
      continue;
    }
    const bool Listed =
        std::find(Rule.Types.begin(), Rule.Types.end(), AContentType) != Rule.Types.end();
    // Level 2 inverts the list: type 5 is listed and refused, type 4 is not listed and allowed.
    return Rule.Refuses ? !Listed : Listed;
  }
  // Reached when no row matches, as with an empty ALevels or with only 9, the administrator's
  // number. A 9 beside a listed number does not lift that number's rule.
  return true;
}

} // namespace velora
