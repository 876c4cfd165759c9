/*
 * Collects the accounts of a request and turns them into the user part of the answer. Add fills
 * two parallel lists, the profile queries search them, and Write_User walks them by index to build
 * one object per account through UserObject. The number of accounts decides the form: a single one
 * gets the full object, any other number an array of short ones. LogButtonPolicy is one value for
 * the request and reaches only the full form.
 */
#include "publishing/VELJSONUserData.h"

#include "model/VELKlasse.h"
#include "model/VELSchueler.h"
#include "publishing/VELJSONExport.h"

#include <algorithm>

namespace velora {

namespace {

// A user object: "profile", the object's id and type, with AFull "policy"
// and "logbutton", and a student's data.
std::shared_ptr<TTesselJSONObject> UserObject(std::int32_t AProfile, const TVELPlanobjekt* AnObject,
                                              bool AFull, std::int32_t ALogButtonPolicy) {
  auto User = std::make_shared<TTesselJSONObject>();
  TVELJSONExport::AddNode(*User, u"profile", TVELJSONUserData::GetProfile(AProfile));
  // An account without a plan object still gets its profile word, but no home entries.
  if (AnObject != nullptr) {
    TVELJSONExport::AddNode(*User, u"homeId", JSONIdText(AnObject));
    TVELJSONExport::AddNode(*User, u"homeType", LowerCase(AnObject->PublicClassName()));
  }
  if (AFull) {
    TVELJSONExport::AddNumber(*User, u"policy", 0, AProfile);
    // False is passed as the default, so the pair appears only for policy 2.
    TVELJSONExport::AddBoolean(*User, u"logbutton", false, ALogButtonPolicy == 2);
  }
  // A dynamic_cast of a null pointer gives null, so this needs no check of its own for an account
  // without an object.
  if (const auto* const Student = dynamic_cast<const TVELSchueler*>(AnObject)) {
    TVELJSONExport::AddNode(*User, u"studentNo", Student->SchuelerNr());
    TVELJSONExport::AddNode(*User, u"lastName", Student->Nachname());
    TVELJSONExport::AddNode(*User, u"firstName", Student->Vorname());
    // A student need not have a class; the code is read only when there is one.
    if (Student->Klasse() != nullptr) {
      TVELJSONExport::AddNode(*User, u"classCode", Student->Klasse()->Kuerzel());
    }
  }
  return User;
}

} // namespace

void TVELJSONUserData::Add(TVELPlanobjekt* AnObject, std::int32_t AProfile) {
  // A null object is stored as well: skipping it would shift the later objects against their
  // profile numbers.
  FUserProfils.push_back(AnObject);
  FUserPolicies.push_back(AProfile);
}

bool TVELJSONUserData::HasProfile(std::int32_t AProfile) const noexcept {
  return std::find(FUserPolicies.begin(), FUserPolicies.end(), AProfile) != FUserPolicies.end();
}

bool TVELJSONUserData::HasAnyProfile(std::initializer_list<std::int32_t> AProfiles) const noexcept {
  // An empty list of numbers gives false, and so does a request without accounts.
  return std::any_of(AProfiles.begin(), AProfiles.end(),
                     [this](std::int32_t AProfile) { return HasProfile(AProfile); });
}

bool TVELJSONUserData::HasProfileObject() const noexcept {
  return std::any_of(FUserProfils.begin(), FUserProfils.end(),
                     [](const TVELPlanobjekt* AnObject) { return AnObject != nullptr; });
}

UString TVELJSONUserData::GetProfile(std::int32_t AUserPolicy) {
  switch (AUserPolicy) {
  case 3:
    return u"student";
  case 4:
    return u"class";
  case 5:
  case 14:
    return u"teacher";
  case 6:
    return u"team";
  case 7:
    return u"teammaster";
  case 8:
    return u"staff";
  case 9:
    return u"master";
  // Numbers without a word of their own, such as 1, 2 and 10 to 13, end here as well as unknown
  // ones.
  default:
    return u"guest";
  }
}

void TVELJSONUserData::Write_User(TTesselJSONObject& AParentNode) const {
  // Counted on the profile numbers, not on the objects: one account without an object still gives
  // "user".
  if (FUserPolicies.size() == 1) {
    AParentNode.AddPair(u"user", UserObject(FUserPolicies[0],
                                            FUserProfils.empty() ? nullptr : FUserProfils[0], true,
                                            LogButtonPolicy));
    return;
  }
  auto Users = std::make_shared<TTesselJSONArray>();
  // With no accounts the loop does not run and "users" is an empty array.
  for (std::size_t I = 0; I < FUserPolicies.size(); ++I) {
    Users->Add(UserObject(FUserPolicies[I], I < FUserProfils.size() ? FUserProfils[I] : nullptr,
                          false, LogButtonPolicy));
  }
  AParentNode.AddPair(u"users", Users);
}

} // namespace velora
