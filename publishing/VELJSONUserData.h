// The accounts of one JSON request: for each account the handler accepted,
// in their order, its profile number (a value of the policy
// "veloraPL.Timetables", 9 for an administrator) and the plan object whose
// user name is the account's, or none. The profile numbers give the export
// its switches and passes; the user part of the answer ("user" for one
// account, "users" otherwise) is written from them.
//
// Profile numbers: 1 no access, 2 guest without teacher and student plans,
// 3 student, 4 class, 5 teacher with own substitutions, 14 teacher with all
// substitutions, 6 team, 7 team master, 8 staff, 9 master, 10 guest with
// substitution list, 11 to 13 guest with substitution list and room, class
// or teacher plans.
//
// Private to its request; the objects are the plan's and not owned.
#pragma once

#include "foundation/TesselJSON.h"
#include "foundation/TesselText.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace velora {

class TVELPlanobjekt;

class TVELJSONUserData {
public:
  // No accounts; LogButtonPolicy -1, TeacherNamesPolicy 0.
  TVELJSONUserData() = default;

  // One accepted account: its plan object (nil for none) and profile number.
  void Add(TVELPlanobjekt* AnObject, std::int32_t AProfile);
  // Entry i of both lists belongs to account i.
  const std::vector<TVELPlanobjekt*>& UserProfils() const noexcept { return FUserProfils; }
  const std::vector<std::int32_t>& UserPolicies() const noexcept { return FUserPolicies; }

  // The policy "veloraPL.LogButton" (1 no, 2 yes) of the last account; -1
  // until set.
  std::int32_t LogButtonPolicy = -1;
  // The policy "veloraPL.TeacherNames" (1 no, 2 yes) of the last account; 0
  // until set.
  std::int32_t TeacherNamesPolicy = 0;

  // Whether one of the accounts has the profile number.
  bool HasProfile(std::int32_t AProfile) const noexcept;
  // Whether one of them has one of the numbers.
  bool HasAnyProfile(std::initializer_list<std::int32_t> AProfiles) const noexcept;
  // Whether some account has a plan object.
  bool HasProfileObject() const noexcept;

  // The word of a profile number: 3 "student", 4 "class", 5 and 14
  // "teacher", 6 "team", 7 "teammaster", 8 "staff", 9 "master", any other
  // "guest".
  static UString GetProfile(std::int32_t AUserPolicy);

  // Adds the user part to AParentNode: for exactly one account "user", its
  // user object; otherwise "users", an array (also when empty) of short
  // user objects, one per account in order. A user object holds "profile",
  // with a plan object "homeId" and "homeType" (its public class name in
  // lower case), "policy" (unless 0), "logbutton" (true when the log-button
  // policy is 2, else left out), and for a student "studentNo",
  // "lastName", "firstName" and "classCode"; a short one lacks "policy" and
  // "logbutton". Texts are escaped and left out when empty.
  void Write_User(TTesselJSONObject& AParentNode) const;

private:
  std::vector<TVELPlanobjekt*> FUserProfils;
  std::vector<std::int32_t> FUserPolicies;
};

} // namespace velora
