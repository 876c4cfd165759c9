// The accounts of one information-server request and what they may see.
//
// A request names its accounts in comma-separated lists of users, passwords
// and keys, walked in parallel. What the workspace knows of each account (its
// stored password, the administrator flag and the four policy values the
// server reads, for the request's document) is copied under the users
// workspace's read lock before the document is locked, so the workspace's
// lock is never held with the document's; the decisions come later, under
// the document's lock, from those copies and the plan.
//
// The walk: each round takes the text before the first "," of each list and
// trims blanks from both ends. An empty user ends the walk. An account is the
// workspace user of that name (A-Z folded) that is enabled and whose tenant
// is not disabled, and whose password equals the stored one exactly, or
// whose key, percent-decoded once more, equals MD5Hex of the stored password.
// The walk stops at the first name that is no such account.
#pragma once

#include "foundation/TesselGuid.h"
#include "foundation/TesselText.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace velora {

class TTesselRemoteWorkspace;
class TVELPlan;
class TVELPlanobjekt;

inline constexpr char16_t PolicyTimetables[] = u"veloraPL.Timetables";
inline constexpr char16_t PolicyAccessPLData[] = u"veloraPL.AccessPLData";
inline constexpr char16_t PolicyTeacherNames[] = u"veloraPL.TeacherNames";
inline constexpr char16_t PolicyLogButton[] = u"veloraPL.LogButton";

// One accepted account.
struct TVELPlacardAccount {
  UString UserName; // as the request named it (trimmed)
  // An administrator with all rights on the document (a sub-administrator
  // only on the documents of the own tenant).
  bool Admin = false;
  // The policy values for the document; -1 when the document is not among
  // the account's nodes.
  std::int32_t Timetables = -1;
  std::int32_t AccessPLData = -1;
  std::int32_t TeacherNames = -1;
  std::int32_t LogButton = -1;
  // No user follows this one in the list.
  bool IsLast = false;

  // The profile number: 9 for an administrator, else Timetables.
  std::int32_t Level() const noexcept { return Admin ? 9 : Timetables; }
};

// The walk's outcome.
struct TVELPlacardAccounts {
  // The accepted accounts in the request's order.
  std::vector<TVELPlacardAccount> Accepted;
  // The walk stopped at a name that is no account (after Accepted).
  bool StoppedAtUnknown = false;
};

// The walk over the joined lists (already decoded once), for the document,
// under the workspace's read lock (taken and released here).
TVELPlacardAccounts ReadPlacardAccounts(TTesselRemoteWorkspace& AWorkspace,
                                        const TGUID& ADocument, UStringView AUsers,
                                        UStringView APasswords, UStringView AKeys);

// The account's own plan object: the first teacher, else student, else
// class, else room whose user name is AUserName (A-Z folded); nil for none.
TVELPlanobjekt* FindOwnPlanObject(const TVELPlan& APlan, UStringView AUserName);
// The same without students: class, teacher, room (the JSON request's own
// object when it names an object key its type does not look up).
TVELPlanobjekt* FindOwnPlanObjectForJSON(const TVELPlan& APlan, UStringView AUserName);

// The content types the profile numbers allow: the first of 2, 3, 4, 5, 14,
// 10, 11, 12, 13 (in this order) among ALevels decides; 2 refuses 5, 14 and
// 15; 3 allows only 8; 4 only 4; 5 only 5, 14, 15; 14 only 5 and 10 to 15;
// 10 only 10, 11; 11 only 7, 10, 11; 12 only 4, 7, 10, 11; 13 only 4, 5, 7,
// 10, 11, 12, 14, 15. Other numbers allow everything.
bool IsContentAllowed(const std::vector<std::int32_t>& ALevels, std::int32_t AContentType);

} // namespace velora
