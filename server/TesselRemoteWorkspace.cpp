/*
 * Holds the data model of a shared workspace: a tree of folders and documents, the parties that
 * use it (tenants, users and groups), and access entries on the tree nodes that carry named policy
 * values. Setters compare before they store and report real changes through Change(), while
 * DefineDataProperties() in the stored classes describes the persistent fields as a table of rows.
 * The policy manager answers a question by climbing from a node to its parents and from a policy
 * to its parent policy at the same time. Parties, tree and access entries point at each other
 * without ownership, so freeing a party first removes what points at it, unless the whole
 * workspace is being emptied. Reading a workspace checks the format release first and converts old
 * permission values once the tree is there.
 */
#include "server/TesselRemoteWorkspace.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselFilePath.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselStrUtils.h"
#include "model/VELTypes.h"
#include "server/VELPasswordProtection.h"

#include <pugixml.hpp>

#include <charconv>
#include <string_view>

namespace velora {

VELORA_IMPLEMENT_CLASS(TTesselRemoteWorkspacePolicyValue, TTesselObject)
VELORA_IMPLEMENT_CLASS(TTesselRemoteWorkspacePolicyValueList, TTesselArrayList)
VELORA_IMPLEMENT_CLASS(TTesselRemoteWorkspacePolicy, TTesselObject)
VELORA_IMPLEMENT_CLASS(TTesselRemoteWorkspacePolicyList, TTesselArrayList)

namespace {

// Gives the GetItem() overrides of the data lists a typed pointer: the class is tested at run
// time, so the static_cast is reached with a matching object. AnItem must not be null here, while
// CheckedObject() below turns null into the same EInvalidCast.
template <class T> T* CheckedItem(TTesselDataObject* AnItem) {
  if (!AnItem->Is<T>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<T*>(AnItem);
}

template <class T> T* CheckedObject(TTesselObject* AnItem) {
  if (AnItem == nullptr || !AnItem->Is<T>()) {
    throw EInvalidCast(SInvalidCast);
  }
  return static_cast<T*>(AnItem);
}

// Compares first, so that storing an equal text reports no change. Change() comes after the
// assignment, so whoever it informs sees the new value.
void SetText(TTesselDataObject& AnObject, UString& AField, UStringView AValue) {
  if (AField != AValue) {
    AField = UString(AValue);
    AnObject.Change();
  }
}

// The same rule as SetText() for plain values and pointers. For a pointer the comparison is by
// address, so another object with equal contents still counts as a change.
template <class V> void SetField(TTesselDataObject& AnObject, V& AField, const V& AValue) {
  if (AField != AValue) {
    AField = AValue;
    AnObject.Change();
  }
}

// The own list takes over another's contents; a list given itself stays.
void AssignList(TTesselDataList& AOwn, const TTesselDataList& AList) {
  if (&AOwn != &AList) {
    AOwn.Assign(&AList);
  }
}

// The one-unit-per-reference decoding of a legacy password element: the raw
// text of the element's content with its references decoded, from UTF-8 that
// may hold surrogates encoded on their own (three bytes each), so that every
// code unit the old writer wrote comes back, lone surrogates and U+FFFE/U+FFFF
// included. Bytes that are no UTF-8 at all become U+FFFD.
void AppendUnit(UString& AOut, std::uint32_t ACode) {
  if (ACode >= 0x10000) {
    // Splits a code above U+FFFF into a surrogate pair. For 0x1F600 the remainder is 0xF600: the
    // upper ten bits give 0xD800 + 0x3D = 0xD83D, the lower ten give 0xDC00 + 0x200 = 0xDE00.
    ACode -= 0x10000;
    AOut.push_back(static_cast<char16_t>(0xD800 + (ACode >> 10)));
    AOut.push_back(static_cast<char16_t>(0xDC00 + (ACode & 0x3FF)));
  } else {
    // Codes from 0xD800 to 0xDFFF come through here unchanged as one unit, which is how a lone
    // surrogate survives the decoding.
    AOut.push_back(static_cast<char16_t>(ACode));
  }
}

// AName is the text between "&" and ";". On false nothing has been appended, so AppendLegacyText()
// can go on and copy the ampersand as an ordinary character.
bool DecodeLegacyReference(std::string_view AName, UString& AOut) {
  static constexpr std::pair<std::string_view, char16_t> Entities[] = {
      {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}};
  for (const auto& [Name, Unit] : Entities) {
    if (AName == Name) {
      AOut.push_back(Unit);
      return true;
    }
  }
  // The length test also makes the read of AName[1] below valid; a lone "#" is refused here.
  if (AName.size() < 2 || AName[0] != '#') {
    return false;
  }
  // "#x41" leaves the digits "41" in base 16 and "#65" the digits "65" in base 10; both give the
  // letter A.
  const bool Hex = AName[1] == 'x' || AName[1] == 'X';
  const std::string_view Digits = AName.substr(Hex ? 2 : 1);
  std::uint32_t Code = 0;
  const auto R = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Code, Hex ? 16 : 10);
  // The whole of Digits must be a number: "#12a" stops early and fails on R.ptr, "#x" has no
  // digits, and a number too large for 32 bits is reported in R.ec. The last test refuses codes
  // beyond the Unicode range.
  if (Digits.empty() || R.ec != std::errc() || R.ptr != Digits.data() + Digits.size() ||
      Code > 0x10FFFF) {
    return false;
  }
  AppendUnit(AOut, Code);
  return true;
}

void AppendLegacyText(UString& AOut, std::string_view ARaw, bool DoDecodeReferences) {
  const auto* P = reinterpret_cast<const unsigned char*>(ARaw.data());
  const std::size_t N = ARaw.size();
  std::size_t I = 0;
  while (I < N) {
    const unsigned char C = P[I];
    if (C == '&' && DoDecodeReferences) {
      // The window of 11 bytes includes the "&", which leaves at most nine characters for the
      // name; the longest codes without leading zeros, "#x10FFFF" and "#1114111", need eight. A
      // stray "&" therefore does not search the rest of the text.
      const std::size_t Semicolon = ARaw.substr(I, 11).find(';');
      if (Semicolon != std::string_view::npos &&
          DecodeLegacyReference(ARaw.substr(I + 1, Semicolon - 1), AOut)) {
        I += Semicolon + 1;
        continue;
      }
    }
    // An "&" that opened no known reference also ends here and is kept as it stands.
    if (C < 0x80) {
      AOut.push_back(C);
      ++I;
      continue;
    }
    std::size_t Length = 0;
    std::uint32_t Code = 0;
    // The first byte decides the length and gives the top bits. Continuation bytes, 0xC0, 0xC1 and
    // bytes above 0xF4 match no range and leave Length at 0, which marks them as invalid below.
    if (C >= 0xC2 && C <= 0xDF) {
      Length = 2;
      Code = C & 0x1Fu;
    } else if (C >= 0xE0 && C <= 0xEF) {
      Length = 3;
      Code = C & 0x0Fu;
    } else if (C >= 0xF0 && C <= 0xF4) {
      Length = 4;
      Code = C & 0x07u;
    }
    // The bound is tested before the following bytes are read, so a sequence cut off at the end of
    // the text is invalid and P is not read past N.
    bool Valid = Length != 0 && I + Length <= N;
    // Adds six bits per continuation byte: E2 82 AC starts with 0x2, becomes 0x82 and then 0x20AC.
    // The loop stops at the first byte that is no continuation.
    for (std::size_t K = 1; Valid && K < Length; ++K) {
      Valid = (P[I + K] & 0xC0) == 0x80;
      Code = (Code << 6) | (P[I + K] & 0x3Fu);
    }
    // Refuses codes written with more bytes than they need, and four-byte codes above 0x10FFFF.
    // Three-byte surrogates are left out of this test on purpose: ED A0 80 has to come out as the
    // unit 0xD800. Two-byte sequences need no test, because 0xC0 and 0xC1 were not accepted as
    // first bytes.
    if (Valid &&
        ((Length == 3 && Code < 0x800) || (Length == 4 && (Code < 0x10000 || Code > 0x10FFFF)))) {
      Valid = false;
    }
    if (!Valid) {
      AOut.push_back(u'\uFFFD');
      // Moves on by one byte and not by Length, so that a good character right behind a broken
      // sequence is kept: E2 82 followed by "A" gives two U+FFFD and then "A".
      ++I;
      continue;
    }
    AppendUnit(AOut, Code);
    I += Length;
  }
}

// Collects the text below AElement in document order, nested elements included, without recursion.
// Comments and processing instructions add nothing, though they are passed on the way.
UString LegacyElementText(const pugi::xml_node& AElement) {
  UString Result;
  AppendLegacyText(Result, AElement.value(), true); // the text that opens the content
  pugi::xml_node N = AElement.first_child();
  while (N && N != AElement) {
    // An element node has a value in pugixml when the parser embeds the first text of an element
    // in the element itself; otherwise the value is empty and adds nothing.
    if (N.type() == pugi::node_pcdata || N.type() == pugi::node_element) {
      AppendLegacyText(Result, N.value(), true);
    } else if (N.type() == pugi::node_cdata) {
      AppendLegacyText(Result, N.value(), false);
    }
    if (N.first_child()) {
      N = N.first_child();
      continue;
    }
    // Climbs until a node with a next sibling is found. Reaching AElement ends the walk even if
    // AElement has siblings of its own, so text of the following elements is not taken in.
    while (N != AElement && !N.next_sibling()) {
      N = N.parent();
    }
    if (N != AElement) {
      N = N.next_sibling();
    }
  }
  return Result;
}

// Null when the object is in no storage or in a storage of another kind; callers have to handle
// both.
TTesselRemoteWorkspace* WorkspaceOf(const TTesselDataAbstractObject& AnObject) noexcept {
  TTesselDataStorage* const S = AnObject.Storage();
  return S == nullptr ? nullptr : dynamic_cast<TTesselRemoteWorkspace*>(S);
}

// The users, groups and folders of the workspace; the visitor may change
// their fields and lists but not the structure of the tree.
template <class F> void ForEachFolder(TTesselRemoteWorkspaceAbstractFolder& AFolder, F& AVisit) {
  // Visits a folder before the folders below it. AFolder itself is not passed to AVisit, which
  // suits the file space at the root. AVisit is taken by reference, so one visitor keeps its state
  // through the recursion.
  for (std::int32_t I = 0; I < AFolder.Folders().Count(); ++I) {
    TTesselRemoteWorkspaceFolder* const Folder = AFolder.Folders().GetItem(I);
    AVisit(*Folder);
    ForEachFolder(*Folder, AVisit);
  }
}

// Deletes, from the end of the list, every entry for which AMatches holds.
template <class TList, class FMatch> void DeleteEntries(TList& AList, FMatch&& AMatches) {
  // Going backwards, a deletion moves just those entries that have been tested already. Going
  // forwards, deleting entry 1 would bring the old entry 2 to index 1 and the loop would step over
  // it.
  for (std::int32_t I = AList.Count() - 1; I >= 0; --I) {
    if (AMatches(*AList.GetItem(I))) {
      AList.Delete(I);
    }
  }
}

// Removes every occurrence of the object from a list of references.
void RemoveReferences(TTesselDataList& AList, const TTesselDataObject* AnItem) {
  // Backwards for the same reason as in DeleteEntries(); the comparison is by address. Whether the
  // object itself is freed depends on the list, so this is meant for lists that do not own their
  // items.
  for (std::int32_t I = AList.Count() - 1; I >= 0; --I) {
    if (AList.GetItem(I) == AnItem) {
      AList.Delete(I);
    }
  }
}

} // namespace

UString UserTypeAsString(TVELUserType AType) {
  switch (AType) {
  case TVELUserType::utTeacher:
    return LoadResString(SUserTypeTeacher);
  case TVELUserType::utStudent:
    return LoadResString(SUserTypeStudent);
  case TVELUserType::utClass:
    return LoadResString(SUserTypeClass);
  case TVELUserType::utAdmin:
    return LoadResString(SUserTypeAdmin);
  case TVELUserType::utStaff:
    return LoadResString(SUserTypeStaff);
  case TVELUserType::utGast:
    return LoadResString(SUserTypeGast);
  }
  // Reached for a value that matches none of the cases above; the caller gets an empty text and no
  // exception.
  return UString();
}

// ============================================================================================
// Policies
// ============================================================================================

TTesselRemoteWorkspacePolicyValue*
TTesselRemoteWorkspacePolicyValueList::Add(std::int32_t AValue, UStringView AValueText) {
  // The smart pointer holds the new item until the list has taken it, so the item is freed if
  // Add() throws. After release() the list is responsible for it, and Result is a plain pointer
  // for the caller to use but not to free.
  auto Item = std::make_unique<TTesselRemoteWorkspacePolicyValue>(AValue, UString(AValueText));
  TTesselRemoteWorkspacePolicyValue* const Result = Item.get();
  TTesselArrayList::Add(Item.get());
  Item.release();
  return Result;
}

TTesselRemoteWorkspacePolicyValue*
TTesselRemoteWorkspacePolicyValueList::Find(std::int32_t AValue) const {
  // A linear search in insertion order. Add() does not test for duplicates, so of two entries with
  // the same value the earlier one is found.
  for (std::int32_t I = 0; I < GetCount(); ++I) {
    TTesselRemoteWorkspacePolicyValue* const Item = GetItem(I);
    if (Item->Value() == AValue) {
      return Item;
    }
  }
  return nullptr;
}

// An unknown value gives an empty text, which a caller cannot tell from an entry whose text is
// empty; use Find() where that matters.
UString TTesselRemoteWorkspacePolicyValueList::GetValueAsText(std::int32_t AValue) const {
  const TTesselRemoteWorkspacePolicyValue* const Item = Find(AValue);
  return Item == nullptr ? UString() : Item->ValueText();
}

TTesselRemoteWorkspacePolicyValue*
TTesselRemoteWorkspacePolicyValueList::GetItem(std::int32_t Index) const {
  return CheckedObject<TTesselRemoteWorkspacePolicyValue>(TTesselArrayList::GetItem(Index));
}

// A new policy starts with an empty list of values, which is filled through its Add() afterwards.
TTesselRemoteWorkspacePolicy::TTesselRemoteWorkspacePolicy(UString APolicyName, UString APolicyText,
                                                           UString APolicyParent,
                                                           std::int32_t APolicyGroup,
                                                           std::int32_t APolicyDefaultValue)
    : FPolicyDefaultValue(APolicyDefaultValue), FPolicyGroup(APolicyGroup),
      FPolicyName(std::move(APolicyName)), FPolicyParent(std::move(APolicyParent)),
      FPolicyText(std::move(APolicyText)),
      FPolicyValues(std::make_unique<TTesselRemoteWorkspacePolicyValueList>()) {}

TTesselRemoteWorkspacePolicy*
TTesselRemoteWorkspacePolicyList::Add(UStringView APolicyName, UStringView APolicyText,
                                      UStringView APolicyParent, std::int32_t APolicyGroup,
                                      std::int32_t APolicyDefaultValue) {
  // Ownership passes to the list in the same steps as for the policy values: hold, add, then
  // release. A second policy with the same name is accepted, but Find() will keep returning the
  // first.
  auto Item = std::make_unique<TTesselRemoteWorkspacePolicy>(
      UString(APolicyName), UString(APolicyText), UString(APolicyParent), APolicyGroup,
      APolicyDefaultValue);
  TTesselRemoteWorkspacePolicy* const Result = Item.get();
  TTesselArrayList::Add(Item.get());
  Item.release();
  return Result;
}

TTesselRemoteWorkspacePolicy*
TTesselRemoteWorkspacePolicyList::Find(UStringView APolicyName) const {
  for (std::int32_t I = 0; I < GetCount(); ++I) {
    TTesselRemoteWorkspacePolicy* const Item = GetItem(I);
    // Policy names are compared exactly, not with SameText() as the names of users and documents
    // are.
    if (Item->PolicyName() == APolicyName) {
      return Item;
    }
  }
  return nullptr;
}

TTesselRemoteWorkspacePolicy* TTesselRemoteWorkspacePolicyList::GetItem(std::int32_t Index) const {
  return CheckedObject<TTesselRemoteWorkspacePolicy>(TTesselArrayList::GetItem(Index));
}

// Keeps a plain pointer to the workspace that owns the manager and starts with no policies. Until
// policies are added, both forms of GetDeepValue() answer -1.
TTesselRemoteWorkspacePolicyManager::TTesselRemoteWorkspacePolicyManager(
    TTesselRemoteWorkspace* AWorkspace)
    : FWorkspace(AWorkspace), FPolicies(std::make_unique<TTesselRemoteWorkspacePolicyList>()) {}

namespace {

// Reads what one node says about one party, without parents or groups. 0 stands for "nothing set",
// both for a missing entry and for a missing permission, so callers go on searching when they see
// it.
template <class TParty, class TAccessList>
std::int32_t OwnValue(const TParty* AParty, const TAccessList& AList, UStringView APolicyName) {
  const auto* const Entry = AList.Find(AParty);
  if (Entry == nullptr) {
    return 0;
  }
  const TTesselRemoteWorkspacePermission* const Permission = Entry->Permissions().Find(APolicyName);
  return Permission == nullptr ? 0 : Permission->Value();
}

// Changes what one node says about one party. The party must already have an access entry on the
// node; without one the call does nothing, so add the entry before setting values.
template <class TAccessList, class TParty>
void SetOwnValue(TTesselRemoteWorkspace* AWorkspace, TAccessList& AList, TParty* AParty,
                 UStringView APolicyName, std::int32_t APolicyValue) {
  auto* const Entry = AList.Find(AParty);
  if (Entry == nullptr) {
    return;
  }
  TTesselRemoteWorkspacePermissionList& Permissions = Entry->Permissions();
  if (TTesselRemoteWorkspacePermission* const Permission = Permissions.Find(APolicyName);
      Permission != nullptr) {
    // Values below 1 are not stored but remove the permission, since OwnValue() reports 0 for a
    // missing permission anyway. This keeps permissions written here at 1 or more.
    if (APolicyValue < 1) {
      Permissions.Remove(Permission);
    } else {
      Permission->SetValue(APolicyValue);
    }
    return;
  }
  if (APolicyValue < 1) {
    return;
  }
  // The permission is filled in while the smart pointer still holds it, and then handed to the
  // list; if a setter throws, nothing half-filled is left in the list.
  TTesselDataPtr<TTesselRemoteWorkspacePermission> Permission =
      TTesselRemoteWorkspacePermission::Create(AWorkspace);
  Permission->SetPolicyName(APolicyName);
  Permission->SetValue(APolicyValue);
  Permissions.Add(Permission.release());
}

} // namespace

std::int32_t
TTesselRemoteWorkspacePolicyManager::GetValue(const TTesselRemoteWorkspaceUser* AnUser,
                                              const TTesselRemoteWorkspaceAbstractFile* AFile,
                                              UStringView APolicyName) const {
  // A disabled user has no value of its own on any node. The 0 means "go on searching" to
  // GetDeepValue() and is not a final refusal.
  if (AFile == nullptr || AnUser == nullptr || !AnUser->Enabled()) {
    return 0;
  }
  return OwnValue(AnUser, AFile->UserAccess(), APolicyName);
}

std::int32_t
TTesselRemoteWorkspacePolicyManager::GetValue(const TTesselRemoteWorkspaceUserGroup* AnUserGroup,
                                              const TTesselRemoteWorkspaceAbstractFile* AFile,
                                              UStringView APolicyName) const {
  // A disabled group is treated like one without entries, so GetDeepValue() climbs past it and
  // ends at a default value or at -1.
  if (AFile == nullptr || AnUserGroup == nullptr || !AnUserGroup->Enabled()) {
    return 0;
  }
  return OwnValue(AnUserGroup, AFile->UserGroupAccess(), APolicyName);
}

// Finds the value in force for a group. Say the policy E has the parent F: if a document holds
// nothing for E but its folder holds 3 for F, the answer is 3. Climbing past the root gives the
// default of the policy reached by then. The result is -1 if the name, or a parent name on the
// way, belongs to no known policy.
std::int32_t TTesselRemoteWorkspacePolicyManager::GetDeepValue(
    const TTesselRemoteWorkspaceUserGroup* AnUserGroup,
    const TTesselRemoteWorkspaceAbstractFile* AFile, UStringView APolicyName) const {
  // Iterative: each level either answers or moves to the parent node with the
  // parent policy.
  const TTesselRemoteWorkspacePolicy* Policy = FPolicies->Find(APolicyName);
  while (Policy != nullptr) {
    if (AFile == nullptr) {
      return Policy->PolicyDefaultValue();
    }
    const std::int32_t Value = GetValue(AnUserGroup, AFile, Policy->PolicyName());
    if (Value != 0) {
      return Value;
    }
    // Node and policy move up together. Since AFile climbs on every turn, the loop ends at the
    // root at the latest, even if a policy names itself as its parent.
    AFile = AFile->Parent();
    Policy = FPolicies->Find(Policy->PolicyParent());
  }
  return -1;
}

// Like the group form, but on each level the user's own value comes first and the groups are asked
// when there is none. A group counts if the node has an entry for it and it has the user among its
// members.
std::int32_t
TTesselRemoteWorkspacePolicyManager::GetDeepValue(const TTesselRemoteWorkspaceUser* AnUser,
                                                  const TTesselRemoteWorkspaceAbstractFile* AFile,
                                                  UStringView APolicyName) const {
  const TTesselRemoteWorkspacePolicy* Policy = FPolicies->Find(APolicyName);
  while (Policy != nullptr) {
    if (AFile == nullptr) {
      return Policy->PolicyDefaultValue();
    }
    std::int32_t Value = GetValue(AnUser, AFile, Policy->PolicyName());
    if (Value == 0) {
      const TTesselRemoteWorkspaceUserGroupAccessList& Groups = AFile->UserGroupAccess();
      for (std::int32_t I = 0; I < Groups.Count(); ++I) {
        const TTesselRemoteWorkspaceUserGroup* const Group = Groups.GetItem(I)->UserGroup();
        if (Group != nullptr && Group->Members().Contains(AnUser)) {
          // The group's answer is itself a deep one, so it may come from a node higher up or from
          // a default value. When it is not 0 it is returned before the user's own entry on the
          // parent node is looked at.
          const std::int32_t GroupValue = GetDeepValue(Group, AFile, Policy->PolicyName());
          // Keeps the largest group value, so groups with 2 and 3 give 3. Value is 0 at the start,
          // which also drops the -1 of a group for which no policy was found.
          if (GroupValue >= Value) {
            Value = GroupValue;
          }
        }
      }
    }
    if (Value != 0) {
      return Value;
    }
    AFile = AFile->Parent();
    Policy = FPolicies->Find(Policy->PolicyParent());
  }
  return -1;
}

void TTesselRemoteWorkspacePolicyManager::SetValue(TTesselRemoteWorkspaceUser* AnUser,
                                                   TTesselRemoteWorkspaceAbstractFile& AFile,
                                                   UStringView APolicyName,
                                                   std::int32_t APolicyValue) {
  // Writes to AFile alone. Nodes below it are not touched; they pick the value up when
  // GetDeepValue() climbs to this node.
  SetOwnValue(FWorkspace, AFile.UserAccess(), AnUser, APolicyName, APolicyValue);
}

void TTesselRemoteWorkspacePolicyManager::SetValue(TTesselRemoteWorkspaceUserGroup* AnUserGroup,
                                                   TTesselRemoteWorkspaceAbstractFile& AFile,
                                                   UStringView APolicyName,
                                                   std::int32_t APolicyValue) {
  SetOwnValue(FWorkspace, AFile.UserGroupAccess(), AnUserGroup, APolicyName, APolicyValue);
}

// ============================================================================================
// Permissions and access entries
// ============================================================================================

void TTesselRemoteWorkspacePermission::SetPolicyName(UStringView AValue) {
  SetText(*this, FPolicyName, AValue);
}

void TTesselRemoteWorkspacePermission::SetValue(std::int32_t AValue) {
  SetField(*this, FValue, AValue);
}

// Null or an object of another class is ignored without an error. The fields go through the
// setters, so assigning equal contents reports no change.
void TTesselRemoteWorkspacePermission::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteWorkspacePermission>()) {
    return;
  }
  const auto* const Source = static_cast<const TTesselRemoteWorkspacePermission*>(AnObject);
  SetPolicyName(Source->FPolicyName);
  SetValue(Source->FValue);
}

void TTesselRemoteWorkspacePermission::DefineDataProperties(TTesselDataProperties& P) {
  // The inherited properties come first, then the rows of this class. The same table serves
  // reading and writing, and the tags are the names used in stored data, so renaming one cuts off
  // existing files.
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TTesselRemoteWorkspacePermission>;
  static constexpr TVELStoredRow<TTesselRemoteWorkspacePermission> Rows[] = {
      R::String<&TTesselRemoteWorkspacePermission::FPolicyName>(u"Policy"),
      R::LongInt<&TTesselRemoteWorkspacePermission::FValue>(u"Value"),
  };
  VELStoreRows(*this, P, Rows);
}

void TTesselRemoteWorkspacePermission::InitProperties() {
  inherited::InitProperties();
  FPolicyName.clear();
  FValue = 0;
}

TTesselRemoteWorkspacePermission*
TTesselRemoteWorkspacePermissionList::GetItem(std::int32_t Index) const {
  return CheckedItem<TTesselRemoteWorkspacePermission>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TTesselRemoteWorkspacePermissionList::ItemDataClass() const noexcept {
  return TTesselRemoteWorkspacePermission::StaticDataClass();
}

TTesselRemoteWorkspacePermission*
TTesselRemoteWorkspacePermissionList::Find(UStringView APolicyName) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    TTesselRemoteWorkspacePermission* const Item = GetItem(I);
    if (Item->PolicyName() == APolicyName) {
      return Item;
    }
  }
  return nullptr;
}

void TTesselRemoteWorkspaceAccess::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteWorkspaceAccess>()) {
    return;
  }
  // Copies the permissions and nothing about the party. The derived entries for users and groups
  // call this first and then set their own reference.
  AssignList(*FPermissions,
             *static_cast<const TTesselRemoteWorkspaceAccess*>(AnObject)->FPermissions);
}

void TTesselRemoteWorkspaceAccess::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TTesselRemoteWorkspaceAccess>;
  static constexpr TVELStoredRow<TTesselRemoteWorkspaceAccess> Rows[] = {
      R::DataList<&TTesselRemoteWorkspaceAccess::FPermissions>(u"Permissions"),
  };
  VELStoreRows(*this, P, Rows);
}

void TTesselRemoteWorkspaceAccess::InitProperties() {
  inherited::InitProperties();
  // The list belongs to this entry and, through the second argument, owns its items; compare the
  // false used for the memberships of users.
  FPermissions = TTesselRemoteWorkspacePermissionList::Create(this, true);
}

void TTesselRemoteWorkspaceAccess::FreeProperties() {
  // The list goes before the inherited cleanup, because it has this object as its owner.
  FPermissions.reset();
  inherited::FreeProperties();
}

TTesselRemoteWorkspaceAbstractFile*
TTesselRemoteWorkspaceAccessList::AbstractFile() const noexcept {
  // Null when the list is not owned by a node of the tree.
  return dynamic_cast<TTesselRemoteWorkspaceAbstractFile*>(Owner());
}

void TTesselRemoteWorkspaceUserAccess::SetUser(TTesselRemoteWorkspaceUser* AValue) {
  // A reference without ownership. The entry does not outlive its user in the workspace, because
  // TTesselRemoteWorkspaceUser::FreeProperties() deletes the entries that name it.
  SetField(*this, FUser, AValue);
}

void TTesselRemoteWorkspaceUserAccess::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteWorkspaceUserAccess>()) {
    return;
  }
  inherited::Assign(AnObject);
  // The copy points at the same user as the source; the user itself is not copied.
  SetUser(static_cast<const TTesselRemoteWorkspaceUserAccess*>(AnObject)->FUser);
}

void TTesselRemoteWorkspaceUserAccess::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TTesselRemoteWorkspaceUserAccess>;
  static constexpr TVELStoredRow<TTesselRemoteWorkspaceUserAccess> Rows[] = {
      R::DataObjectRef<&TTesselRemoteWorkspaceUserAccess::FUser>(u"User"),
  };
  VELStoreRows(*this, P, Rows);
}

void TTesselRemoteWorkspaceUserAccess::InitProperties() {
  inherited::InitProperties();
  FUser = nullptr;
}

TTesselRemoteWorkspaceUserAccess*
TTesselRemoteWorkspaceUserAccessList::GetItem(std::int32_t Index) const {
  return CheckedItem<TTesselRemoteWorkspaceUserAccess>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TTesselRemoteWorkspaceUserAccessList::ItemDataClass() const noexcept {
  return TTesselRemoteWorkspaceUserAccess::StaticDataClass();
}

TTesselRemoteWorkspaceUserAccess*
TTesselRemoteWorkspaceUserAccessList::Find(const TTesselRemoteWorkspaceUser* AnUser) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    TTesselRemoteWorkspaceUserAccess* const Item = GetItem(I);
    // Found by address, not by name, so the caller must pass the user object of this workspace and
    // not a copy of it.
    if (Item->User() == AnUser) {
      return Item;
    }
  }
  return nullptr;
}

void TTesselRemoteWorkspaceUserGroupAccess::SetUserGroup(TTesselRemoteWorkspaceUserGroup* AValue) {
  // The same kind of reference as the user of a user entry;
  // TTesselRemoteWorkspaceUserGroup::FreeProperties() deletes the entries of a group that goes.
  SetField(*this, FUserGroup, AValue);
}

void TTesselRemoteWorkspaceUserGroupAccess::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteWorkspaceUserGroupAccess>()) {
    return;
  }
  inherited::Assign(AnObject);
  SetUserGroup(static_cast<const TTesselRemoteWorkspaceUserGroupAccess*>(AnObject)->FUserGroup);
}

void TTesselRemoteWorkspaceUserGroupAccess::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TTesselRemoteWorkspaceUserGroupAccess>;
  static constexpr TVELStoredRow<TTesselRemoteWorkspaceUserGroupAccess> Rows[] = {
      R::DataObjectRef<&TTesselRemoteWorkspaceUserGroupAccess::FUserGroup>(u"UserGroup"),
  };
  VELStoreRows(*this, P, Rows);
}

void TTesselRemoteWorkspaceUserGroupAccess::InitProperties() {
  inherited::InitProperties();
  FUserGroup = nullptr;
}

TTesselRemoteWorkspaceUserGroupAccess*
TTesselRemoteWorkspaceUserGroupAccessList::GetItem(std::int32_t Index) const {
  return CheckedItem<TTesselRemoteWorkspaceUserGroupAccess>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TTesselRemoteWorkspaceUserGroupAccessList::ItemDataClass() const noexcept {
  return TTesselRemoteWorkspaceUserGroupAccess::StaticDataClass();
}

TTesselRemoteWorkspaceUserGroupAccess* TTesselRemoteWorkspaceUserGroupAccessList::Find(
    const TTesselRemoteWorkspaceUserGroup* AnUserGroup) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    TTesselRemoteWorkspaceUserGroupAccess* const Item = GetItem(I);
    if (Item->UserGroup() == AnUserGroup) {
      return Item;
    }
  }
  return nullptr;
}

// ============================================================================================
// Nodes
// ============================================================================================

void TTesselRemoteWorkspaceAbstractFile::SetEnabled(bool AValue) {
  SetField(*this, FEnabled, AValue);
}

void TTesselRemoteWorkspaceAbstractFile::SetRemoved(bool AValue) {
  // A mark and no deletion: the node stays in its list, and Validate() of the document and folder
  // lists lets others use its name again.
  SetField(*this, FRemoved, AValue);
}

TTesselRemoteWorkspaceAbstractFile* TTesselRemoteWorkspaceAbstractFile::Parent() const noexcept {
  // A node belongs to a list and the list to the parent node, so the way up takes two steps. The
  // file space is owned by the workspace and not by such a list, so it gets null here, which ends
  // the climb in GetDeepValue().
  const auto* const List = dynamic_cast<const TTesselRemoteWorkspaceAbstractFileList*>(Owner());
  return List == nullptr ? nullptr : List->Parent();
}

TTesselRemoteWorkspace* TTesselRemoteWorkspaceAbstractFile::Workspace() const noexcept {
  return WorkspaceOf(*this);
}

void TTesselRemoteWorkspaceAbstractFile::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteWorkspaceAbstractFile>()) {
    return;
  }
  const auto* const Source = static_cast<const TTesselRemoteWorkspaceAbstractFile*>(AnObject);
  // Takes over the enabled flag and both access lists. FRemoved is not copied, so the target keeps
  // its own mark.
  SetEnabled(Source->FEnabled);
  AssignList(*FUserAccess, *Source->FUserAccess);
  AssignList(*FUserGroupAccess, *Source->FUserGroupAccess);
}

void TTesselRemoteWorkspaceAbstractFile::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TTesselRemoteWorkspaceAbstractFile>;
  static constexpr TVELStoredRow<TTesselRemoteWorkspaceAbstractFile> Rows[] = {
      R::Boolean<&TTesselRemoteWorkspaceAbstractFile::FEnabled>(
          u"Enabled", TVELStoredMode::smUnlessDefault, true),
      R::Boolean<&TTesselRemoteWorkspaceAbstractFile::FRemoved>(u"Removed"),
      R::DataList<&TTesselRemoteWorkspaceAbstractFile::FUserAccess>(u"UserAccess"),
      R::DataList<&TTesselRemoteWorkspaceAbstractFile::FUserGroupAccess>(u"UserGroupAccess"),
  };
  VELStoreRows(*this, P, Rows);
}

void TTesselRemoteWorkspaceAbstractFile::InitProperties() {
  inherited::InitProperties();
  // Matches the default given for "Enabled" in the stored rows; change both together, or nodes
  // stored without the value would differ from new ones.
  FEnabled = true;
  FRemoved = false;
  FUserAccess = TTesselRemoteWorkspaceUserAccessList::Create(this, true);
  FUserGroupAccess = TTesselRemoteWorkspaceUserGroupAccessList::Create(this, true);
}

void TTesselRemoteWorkspaceAbstractFile::FreeProperties() {
  // Released in the reverse order of creation, before the inherited cleanup.
  FUserGroupAccess.reset();
  FUserAccess.reset();
  inherited::FreeProperties();
}

TTesselRemoteWorkspaceAbstractFile*
TTesselRemoteWorkspaceAbstractFileList::Parent() const noexcept {
  return dynamic_cast<TTesselRemoteWorkspaceAbstractFile*>(Owner());
}

TTesselRemoteWorkspace* TTesselRemoteWorkspaceAbstractFileList::Workspace() const noexcept {
  return WorkspaceOf(*this);
}

// --- Documents ------------------------------------------------------------------------------

void TTesselRemoteWorkspaceDocument::SetDescription(UStringView AValue) {
  SetText(*this, FDescription, AValue);
}

void TTesselRemoteWorkspaceDocument::SetFileExtension(UStringView AValue) {
  SetText(*this, FFileExtension, AValue);
}

void TTesselRemoteWorkspaceDocument::SetFilePrefix(UStringView AValue) {
  SetText(*this, FFilePrefix, AValue);
}

void TTesselRemoteWorkspaceDocument::SetName(UStringView AValue) {
  SetText(*this, FName, AValue);
}

// Tells whether a text may be a piece of a file name: it must not be "." or "..", nor hold a
// slash, a backslash or a control character. "a.b" passes, "a/b" does not. An empty text passes,
// so a document may go without prefix or extension.
bool TTesselRemoteWorkspaceDocument::IsSafeFileNamePart(UStringView APart) {
  if (APart == u"." || APart == u"..") {
    return false;
  }
  for (const char16_t C : APart) {
    if (C == u'/' || C == u'\\' || C < 0x20 || (C >= 0x7F && C <= 0x9F)) {
      return false;
    }
  }
  return true;
}

// Recognises names of the form that LocalFileName() builds: prefix, "-", GUID text, ".",
// extension. Change the two together, or documents would stop matching their own files.
bool TTesselRemoteWorkspaceDocument::IsLocalFileName(UStringView AName) {
  // The prefix and the extension may hold "-" and ".": every place where a
  // GUID text could stand is tried.
  constexpr std::size_t GuidLength = 36;
  // Reads exactly GuidLength characters, so the caller must pass a text of that length. Capital
  // hex digits are refused, because LocalFileName() writes the GUID in lower case.
  const auto IsGuidText = [](UStringView AText) {
    for (std::size_t I = 0; I < GuidLength; ++I) {
      const char16_t C = AText[I];
      if (I == 8 || I == 13 || I == 18 || I == 23
              ? C != u'-'
              : !((C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f'))) {
        return false;
      }
    }
    return true;
  };
  // Takes one hyphen after the other as the possible start of the GUID. In "a-b-" plus a GUID plus
  // ".txt" the hyphen at 1 would need its dot at 38, inside the GUID, and fails; the hyphen at 3
  // needs it at 40 and fits.
  for (std::size_t Hyphen = AName.find(u'-'); Hyphen != UStringView::npos;
       Hyphen = AName.find(u'-', Hyphen + 1)) {
    const std::size_t Dot = Hyphen + 1 + GuidLength;
    // Later hyphens would put the dot still further right, so the search can stop here. The test
    // also guarantees the 36 characters that IsGuidText() reads.
    if (Dot >= AName.size()) {
      break;
    }
    if (AName[Dot] == u'.' && IsGuidText(AName.substr(Hyphen + 1, GuidLength)) &&
        IsSafeFileNamePart(AName.substr(0, Hyphen)) && IsSafeFileNamePart(AName.substr(Dot + 1))) {
      return true;
    }
  }
  return false;
}

bool TTesselRemoteWorkspaceDocument::HasSafeFileName() const {
  return IsSafeFileNamePart(FFilePrefix) && IsSafeFileNamePart(FFileExtension);
}

// Builds the name from the prefix, the document's ID and the extension, for example "plan-", the
// GUID text and ".dat". An empty result means that the prefix or extension is not allowed, and
// callers have to test for it.
UString TTesselRemoteWorkspaceDocument::LocalFileName() const {
  if (!HasSafeFileName()) {
    return UString();
  }
  UString Text = GUIDToText(ID());
  // Lowers the letters by hand, since IsLocalFileName() accepts nothing but lower-case hex digits.
  for (char16_t& C : Text) {
    if (C >= u'A' && C <= u'Z') {
      C = static_cast<char16_t>(C - u'A' + u'a');
    }
  }
  return Format(u"%s-%s.%s", {FFilePrefix, Text, FFileExtension});
}

UString TTesselRemoteWorkspaceDocument::FileName() const {
  // The refusal of LocalFileName() is passed on as an empty text, so no path is built from a
  // refused name. Without a workspace there is no root folder and an empty one is handed over.
  const UString Local = LocalFileName();
  if (Local.empty()) {
    return Local;
  }
  const TTesselRemoteWorkspace* const Workspace = this->Workspace();
  return TTesselFilePath::CombineConfined(
      Workspace == nullptr ? UStringView() : Workspace->RootFolder(), Local);
}

TTesselRemoteWorkspaceFolder* TTesselRemoteWorkspaceDocument::Folder() const noexcept {
  // Null when the document's parent is not a TTesselRemoteWorkspaceFolder, so null does not mean
  // that the document has no parent; Parent() answers that.
  return dynamic_cast<TTesselRemoteWorkspaceFolder*>(Parent());
}

void TTesselRemoteWorkspaceDocument::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteWorkspaceDocument>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* const Source = static_cast<const TTesselRemoteWorkspaceDocument*>(AnObject);
  // The ID is not among the fields copied here, so LocalFileName() of the copy is built from the
  // copy's own ID.
  SetDescription(Source->FDescription);
  SetFileExtension(Source->FFileExtension);
  SetFilePrefix(Source->FFilePrefix);
  SetName(Source->FName);
}

void TTesselRemoteWorkspaceDocument::AfterPlayback(TTesselDataOperationKind Kind,
                                                   TTesselDataList* AList) {
  inherited::AfterPlayback(Kind, AList);
  // An insertion is checked against the list it went into, a modification against the list that
  // owns the document. Other kinds bring no new name and need no check.
  const TTesselRemoteWorkspaceDocumentList* List = nullptr;
  if (Kind == TTesselDataOperationKind::okInsertion) {
    List = dynamic_cast<const TTesselRemoteWorkspaceDocumentList*>(AList);
  } else if (Kind == TTesselDataOperationKind::okModification) {
    List = dynamic_cast<const TTesselRemoteWorkspaceDocumentList*>(Owner());
  } else {
    return;
  }
  // FName already holds the replayed name at this point; Validate() leaves this document out, so
  // it does not clash with itself. A clash with another document becomes a conflict exception.
  if (List != nullptr && !List->Validate(this, FName)) {
    throw ETesselDataConflict(TTesselDataConflictType::ctSemanticConflict, SWorkspaceNameExists,
                              {FName});
  }
  // Outside text never forms a path: a replayed name that would leave the
  // data folder (or name no file at all) is refused, wherever the document is.
  for (const UString* Part : {&FFilePrefix, &FFileExtension}) {
    if (!IsSafeFileNamePart(*Part)) {
      throw ETesselDataConflict(TTesselDataConflictType::ctSemanticConflict,
                                SWorkspaceFileNameInvalid, {*Part});
    }
  }
}

void TTesselRemoteWorkspaceDocument::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TTesselRemoteWorkspaceDocument>;
  static constexpr TVELStoredRow<TTesselRemoteWorkspaceDocument> Rows[] = {
      R::String<&TTesselRemoteWorkspaceDocument::FName>(u"Name", TVELStoredMode::smRequired),
      R::String<&TTesselRemoteWorkspaceDocument::FDescription>(u"Description"),
      R::String<&TTesselRemoteWorkspaceDocument::FFilePrefix>(u"FilePrefix"),
      R::String<&TTesselRemoteWorkspaceDocument::FFileExtension>(u"FileExtension"),
  };
  VELStoreRows(*this, P, Rows);
}

void TTesselRemoteWorkspaceDocument::InitProperties() {
  inherited::InitProperties();
  FDescription.clear();
  FFileExtension.clear();
  FFilePrefix.clear();
  FName.clear();
}

TTesselRemoteWorkspaceDocument*
TTesselRemoteWorkspaceDocumentList::GetItem(std::int32_t Index) const {
  return CheckedItem<TTesselRemoteWorkspaceDocument>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TTesselRemoteWorkspaceDocumentList::ItemDataClass() const noexcept {
  return TTesselRemoteWorkspaceDocument::StaticDataClass();
}

TTesselRemoteWorkspaceDocument*
TTesselRemoteWorkspaceDocumentList::Find(UStringView AFileName) const {
  // Documents with a refused file name return an empty FileName(), so an empty search text must
  // not be compared with them. The comparison is with the full name including the root folder, not
  // with Name().
  if (AFileName.empty()) {
    return nullptr;
  }
  for (std::int32_t I = 0; I < Count(); ++I) {
    TTesselRemoteWorkspaceDocument* const Item = GetItem(I);
    const UString Name = Item->FileName();
    if (!Name.empty() && SameText(Name, AFileName)) {
      return Item;
    }
  }
  return nullptr;
}

TTesselRemoteWorkspaceDocument* TTesselRemoteWorkspaceDocumentList::Find(const TGUID& AnID) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    TTesselRemoteWorkspaceDocument* const Item = GetItem(I);
    // Documents marked as removed are found as well; the caller has to look at Removed() if that
    // matters.
    if (Item->ID() == AnID) {
      return Item;
    }
  }
  return nullptr;
}

// True means that NewName is free in this list. ADocument is left out, so a document may keep its
// name or change its case, and removed documents do not block a name.
bool TTesselRemoteWorkspaceDocumentList::Validate(const TTesselRemoteWorkspaceDocument* ADocument,
                                                  UStringView NewName) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    const TTesselRemoteWorkspaceDocument* const Item = GetItem(I);
    if (Item != ADocument && !Item->Removed() && SameText(Item->Name(), NewName)) {
      return false;
    }
  }
  return true;
}

TTesselRemoteWorkspaceFolder* TTesselRemoteWorkspaceDocumentList::Folder() const noexcept {
  return dynamic_cast<TTesselRemoteWorkspaceFolder*>(Owner());
}

// --- Folders --------------------------------------------------------------------------------

TTesselRemoteWorkspaceDocument*
TTesselRemoteWorkspaceAbstractFolder::FindDocument(UStringView AFileName) const {
  // Searches depth first: the documents of this folder, then the folders below in list order. The
  // first match ends the search.
  if (TTesselRemoteWorkspaceDocument* const Found = FDocuments->Find(AFileName); Found != nullptr) {
    return Found;
  }
  for (std::int32_t I = 0; I < FFolders->Count(); ++I) {
    if (TTesselRemoteWorkspaceDocument* const Found = FFolders->GetItem(I)->FindDocument(AFileName);
        Found != nullptr) {
      return Found;
    }
  }
  return nullptr;
}

TTesselRemoteWorkspaceDocument*
TTesselRemoteWorkspaceAbstractFolder::FindDocument(const TGUID& AFileID) const {
  if (TTesselRemoteWorkspaceDocument* const Found = FDocuments->Find(AFileID); Found != nullptr) {
    return Found;
  }
  for (std::int32_t I = 0; I < FFolders->Count(); ++I) {
    if (TTesselRemoteWorkspaceDocument* const Found = FFolders->GetItem(I)->FindDocument(AFileID);
        Found != nullptr) {
      return Found;
    }
  }
  return nullptr;
}

TTesselRemoteWorkspaceFolder* TTesselRemoteWorkspaceAbstractFolder::ParentFolder() const noexcept {
  // Null when the parent is not a TTesselRemoteWorkspaceFolder, which includes having no parent at
  // all.
  return dynamic_cast<TTesselRemoteWorkspaceFolder*>(Parent());
}

void TTesselRemoteWorkspaceAbstractFolder::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteWorkspaceAbstractFolder>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* const Source = static_cast<const TTesselRemoteWorkspaceAbstractFolder*>(AnObject);
  // Folders and documents are taken over by the Assign() of their lists, so what a copy of a
  // branch contains is decided there.
  AssignList(*FFolders, *Source->FFolders);
  AssignList(*FDocuments, *Source->FDocuments);
}

void TTesselRemoteWorkspaceAbstractFolder::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TTesselRemoteWorkspaceAbstractFolder>;
  static constexpr TVELStoredRow<TTesselRemoteWorkspaceAbstractFolder> Rows[] = {
      R::DataList<&TTesselRemoteWorkspaceAbstractFolder::FFolders>(u"Folders"),
      R::DataList<&TTesselRemoteWorkspaceAbstractFolder::FDocuments>(u"Documents"),
  };
  VELStoreRows(*this, P, Rows);
}

void TTesselRemoteWorkspaceAbstractFolder::InitProperties() {
  inherited::InitProperties();
  FDocuments = TTesselRemoteWorkspaceDocumentList::Create(this, true);
  FFolders = TTesselRemoteWorkspaceFolderList::Create(this, true);
}

void TTesselRemoteWorkspaceAbstractFolder::FreeProperties() {
  FFolders.reset();
  FDocuments.reset();
  inherited::FreeProperties();
}

void TTesselRemoteWorkspaceFolder::SetName(UStringView AValue) {
  SetText(*this, FName, AValue);
}

void TTesselRemoteWorkspaceFolder::SetTenant(TTesselRemoteWorkspaceTenant* AValue) {
  // A reference without ownership; TTesselRemoteWorkspaceTenant::FreeProperties() sets it back to
  // null when the tenant goes.
  SetField(*this, FTenant, AValue);
}

void TTesselRemoteWorkspaceFolder::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteWorkspaceFolder>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* const Source = static_cast<const TTesselRemoteWorkspaceFolder*>(AnObject);
  SetName(Source->FName);
  SetTenant(Source->FTenant);
}

void TTesselRemoteWorkspaceFolder::AfterPlayback(TTesselDataOperationKind Kind,
                                                 TTesselDataList* AList) {
  inherited::AfterPlayback(Kind, AList);
  // Stays null for kinds other than insertion and modification, which skips the name check below.
  const TTesselRemoteWorkspaceFolderList* List = nullptr;
  if (Kind == TTesselDataOperationKind::okInsertion) {
    List = dynamic_cast<const TTesselRemoteWorkspaceFolderList*>(AList);
  } else if (Kind == TTesselDataOperationKind::okModification) {
    List = dynamic_cast<const TTesselRemoteWorkspaceFolderList*>(Owner());
  }
  if (List != nullptr && !List->Validate(this, FName)) {
    throw ETesselDataConflict(TTesselDataConflictType::ctSemanticConflict, SWorkspaceNameExists,
                              {FName});
  }
}

void TTesselRemoteWorkspaceFolder::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TTesselRemoteWorkspaceFolder>;
  static constexpr TVELStoredRow<TTesselRemoteWorkspaceFolder> Rows[] = {
      R::String<&TTesselRemoteWorkspaceFolder::FName>(u"Name", TVELStoredMode::smRequired),
      R::DataObjectRef<&TTesselRemoteWorkspaceFolder::FTenant>(u"Tenant"),
  };
  VELStoreRows(*this, P, Rows);
}

void TTesselRemoteWorkspaceFolder::InitProperties() {
  inherited::InitProperties();
  FName.clear();
  FTenant = nullptr;
}

TTesselRemoteWorkspaceFolder* TTesselRemoteWorkspaceFolderList::GetItem(std::int32_t Index) const {
  return CheckedItem<TTesselRemoteWorkspaceFolder>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TTesselRemoteWorkspaceFolderList::ItemDataClass() const noexcept {
  return TTesselRemoteWorkspaceFolder::StaticDataClass();
}

bool TTesselRemoteWorkspaceFolderList::Validate(const TTesselRemoteWorkspaceFolder* AFolder,
                                                UStringView NewName) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    const TTesselRemoteWorkspaceFolder* const Item = GetItem(I);
    // The same rule as for documents, applied to the folders of this list; a folder and a document
    // side by side may share a name, as neither list looks at the other.
    if (Item != AFolder && !Item->Removed() && SameText(Item->Name(), NewName)) {
      return false;
    }
  }
  return true;
}

TTesselRemoteWorkspaceFolder* TTesselRemoteWorkspaceFolderList::ParentFolder() const noexcept {
  return dynamic_cast<TTesselRemoteWorkspaceFolder*>(Owner());
}

// ============================================================================================
// Parties
// ============================================================================================

void TTesselRemoteWorkspaceParty::SetEnabled(bool AValue) {
  SetField(*this, FEnabled, AValue);
}

void TTesselRemoteWorkspaceParty::SetName(UStringView AValue) {
  SetText(*this, FName, AValue);
}

TTesselRemoteWorkspace* TTesselRemoteWorkspaceParty::Workspace() const noexcept {
  return WorkspaceOf(*this);
}

// Tells a party that is being freed whether it must remove the references to itself. Null means
// no: it is in no workspace, the storage is being cleared, or ResetProperties() is dropping the
// parties together and has already cut the references from the tree.
TTesselRemoteWorkspace* TTesselRemoteWorkspaceParty::WorkspaceToClean() const noexcept {
  TTesselRemoteWorkspace* const Workspace = this->Workspace();
  if (Workspace == nullptr || Workspace->State().Contains(TTesselDataStorageState::dssClearing) ||
      Workspace->FreeingPartiesAtOnce()) {
    return nullptr;
  }
  return Workspace;
}

void TTesselRemoteWorkspaceParty::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteWorkspaceParty>()) {
    return;
  }
  const auto* const Source = static_cast<const TTesselRemoteWorkspaceParty*>(AnObject);
  SetEnabled(Source->FEnabled);
  SetName(Source->FName);
}

void TTesselRemoteWorkspaceParty::AfterPlayback(TTesselDataOperationKind Kind,
                                                TTesselDataList* AList) {
  inherited::AfterPlayback(Kind, AList);
  const TTesselRemoteWorkspacePartyList* List = nullptr;
  if (Kind == TTesselDataOperationKind::okInsertion) {
    // A user is also inserted into the Members of a group and a group into the Memberships of a
    // user. Such lists do not own their items, and names need to be unique just in the owning list
    // of the workspace.
    List = dynamic_cast<const TTesselRemoteWorkspacePartyList*>(AList);
    if (List != nullptr && !List->ItemOwner()) {
      List = nullptr; // memberships are references, not the party's own list
    }
  } else if (Kind == TTesselDataOperationKind::okModification) {
    List = dynamic_cast<const TTesselRemoteWorkspacePartyList*>(Owner());
  }
  if (List != nullptr && !List->Validate(this, FName)) {
    throw ETesselDataConflict(TTesselDataConflictType::ctSemanticConflict, SWorkspaceNameExists,
                              {FName});
  }
}

void TTesselRemoteWorkspaceParty::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TTesselRemoteWorkspaceParty>;
  static constexpr TVELStoredRow<TTesselRemoteWorkspaceParty> Rows[] = {
      R::String<&TTesselRemoteWorkspaceParty::FName>(u"Name", TVELStoredMode::smRequired),
      R::Boolean<&TTesselRemoteWorkspaceParty::FEnabled>(u"Enabled",
                                                         TVELStoredMode::smUnlessDefault, true),
  };
  VELStoreRows(*this, P, Rows);
}

void TTesselRemoteWorkspaceParty::InitProperties() {
  inherited::InitProperties();
  FEnabled = true;
  FName.clear();
}

TTesselRemoteWorkspaceParty* TTesselRemoteWorkspacePartyList::GetItem(std::int32_t Index) const {
  return CheckedItem<TTesselRemoteWorkspaceParty>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TTesselRemoteWorkspacePartyList::ItemDataClass() const noexcept {
  return TTesselRemoteWorkspaceParty::StaticDataClass();
}

bool TTesselRemoteWorkspacePartyList::Validate(const TTesselRemoteWorkspaceParty* AParty,
                                               UStringView NewName) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    const TTesselRemoteWorkspaceParty* const Item = GetItem(I);
    // Parties have no removed mark, so a name is taken as long as the party exists.
    if (Item != AParty && SameText(Item->Name(), NewName)) {
      return false;
    }
  }
  return true;
}

TTesselRemoteWorkspace* TTesselRemoteWorkspacePartyList::Workspace() const noexcept {
  // The owner must be the workspace itself. Lists of members and memberships belong to a group or
  // user, so they give null here.
  return dynamic_cast<TTesselRemoteWorkspace*>(Owner());
}

// --- Tenants --------------------------------------------------------------------------------

void TTesselRemoteWorkspaceTenant::SetDescription(UStringView AValue) {
  SetText(*this, FDescription, AValue);
}

void TTesselRemoteWorkspaceTenant::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteWorkspaceTenant>()) {
    return;
  }
  inherited::Assign(AnObject);
  SetDescription(static_cast<const TTesselRemoteWorkspaceTenant*>(AnObject)->FDescription);
}

void TTesselRemoteWorkspaceTenant::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TTesselRemoteWorkspaceTenant>;
  static constexpr TVELStoredRow<TTesselRemoteWorkspaceTenant> Rows[] = {
      R::String<&TTesselRemoteWorkspaceTenant::FDescription>(u"Description"),
  };
  VELStoreRows(*this, P, Rows);
}

void TTesselRemoteWorkspaceTenant::InitProperties() {
  inherited::InitProperties();
  FDescription.clear();
}

void TTesselRemoteWorkspaceTenant::FreeProperties() {
  // Users, groups and folders hold plain pointers to their tenant, which would dangle once it is
  // freed. The setters are used, so the affected objects report the change.
  if (TTesselRemoteWorkspace* const Workspace = WorkspaceToClean(); Workspace != nullptr) {
    for (std::int32_t I = 0; I < Workspace->Users().Count(); ++I) {
      TTesselRemoteWorkspaceUser* const User = Workspace->Users().GetItem(I);
      if (User->Tenant() == this) {
        User->SetTenant(nullptr);
        // The admin flag goes with the tenant; otherwise a user without a tenant would stay marked
        // as admin.
        User->SetAdmin(false);
      }
    }
    for (std::int32_t I = 0; I < Workspace->UserGroups().Count(); ++I) {
      TTesselRemoteWorkspaceUserGroup* const Group = Workspace->UserGroups().GetItem(I);
      if (Group->Tenant() == this) {
        Group->SetTenant(nullptr);
      }
    }
    // Kept in a variable because ForEachFolder() takes the visitor by non-const reference and
    // cannot bind to a temporary.
    auto ClearTenant = [this](TTesselRemoteWorkspaceFolder& AFolder) {
      if (AFolder.Tenant() == this) {
        AFolder.SetTenant(nullptr);
      }
    };
    ForEachFolder(Workspace->FileSpace(), ClearTenant);
  }
  inherited::FreeProperties();
}

TTesselRemoteWorkspaceTenant* TTesselRemoteWorkspaceTenantList::GetItem(std::int32_t Index) const {
  return CheckedItem<TTesselRemoteWorkspaceTenant>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TTesselRemoteWorkspaceTenantList::ItemDataClass() const noexcept {
  return TTesselRemoteWorkspaceTenant::StaticDataClass();
}

TTesselRemoteWorkspaceTenant* TTesselRemoteWorkspaceTenantList::Find(UStringView AName) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    TTesselRemoteWorkspaceTenant* const Item = GetItem(I);
    // Tenants are found with SameText(), the comparison that Validate() uses for party names, so
    // two names that Validate() tells apart are also told apart here.
    if (SameText(Item->Name(), AName)) {
      return Item;
    }
  }
  return nullptr;
}

// --- Users ----------------------------------------------------------------------------------

void TTesselRemoteWorkspaceUser::SetCanChangePassword(bool AValue) {
  SetField(*this, FCanChangePassword, AValue);
}
void TTesselRemoteWorkspaceUser::SetEMail(UStringView AValue) {
  SetText(*this, FEMail, AValue);
}
void TTesselRemoteWorkspaceUser::SetFirstName(UStringView AValue) {
  SetText(*this, FFirstName, AValue);
}
void TTesselRemoteWorkspaceUser::SetAdmin(bool AValue) {
  SetField(*this, FAdmin, AValue);
}
void TTesselRemoteWorkspaceUser::SetMiddleName(UStringView AValue) {
  SetText(*this, FMiddleName, AValue);
}
void TTesselRemoteWorkspaceUser::SetLastname(UStringView AValue) {
  SetText(*this, FLastname, AValue);
}
void TTesselRemoteWorkspaceUser::SetPassword(UStringView AValue) {
  // The field holds the password in decoded form; StorePassword() converts it on the way in and
  // out.
  SetText(*this, FPassword, AValue);
}
void TTesselRemoteWorkspaceUser::SetRemark(UStringView AValue) {
  SetText(*this, FRemark, AValue);
}
void TTesselRemoteWorkspaceUser::SetSite(UStringView AValue) {
  SetText(*this, FSite, AValue);
}
void TTesselRemoteWorkspaceUser::SetUserType(TVELUserType AValue) {
  SetField(*this, FUserType, AValue);
}
void TTesselRemoteWorkspaceUser::SetTenant(TTesselRemoteWorkspaceTenant* AValue) {
  SetField(*this, FTenant, AValue);
}

void TTesselRemoteWorkspaceUser::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteWorkspaceUser>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* const Source = static_cast<const TTesselRemoteWorkspaceUser*>(AnObject);
  SetCanChangePassword(Source->FCanChangePassword);
  SetEMail(Source->FEMail);
  SetFirstName(Source->FFirstName);
  SetAdmin(Source->FAdmin);
  // Takes over the list of groups on the user's side; the Members lists of those groups are not
  // changed here.
  AssignList(*FMemberships, *Source->FMemberships);
  SetMiddleName(Source->FMiddleName);
  SetLastname(Source->FLastname);
  SetPassword(Source->FPassword);
  SetRemark(Source->FRemark);
  SetSite(Source->FSite);
  SetUserType(Source->FUserType);
  SetTenant(Source->FTenant);
}

// Stores the password in one of two forms. Streams other than XML carry it with InvertChars()
// applied. XML carries it protected by the workspace's TVELPasswordProtection together with the
// user's ID, and reading also accepts the older inverted form. Failures throw
// EVELPasswordProtectionError, so reading or writing stops instead of going on with a wrong
// password.
void TTesselRemoteWorkspaceUser::StorePassword(
    TTesselRemoteWorkspaceUser& Self, TTesselDataProperties& P,
    const TVELStoredRow<TTesselRemoteWorkspaceUser>& Row) {
  if (P.IsReading()) {
    TTesselDataObjectReader& Reader = *P.Reader();
    auto* const XML = dynamic_cast<TTesselDataObjectXMLReader*>(&Reader);
    if (XML == nullptr) {
      // Reading and writing both apply InvertChars(), so the function has to be its own inverse.
      Self.FPassword = InvertChars(Reader.ReadString(Row.Tag, u""));
      return;
    }
    const std::string Tag = ToUtf8(Row.Tag);
    // A missing element clears the password, so no earlier value stays behind when an existing
    // user is read again.
    const pugi::xml_node Element = XML->Cursor().child(Tag.c_str());
    if (!Element) {
      Self.FPassword.clear();
      return;
    }
    // The older form can hold code units that are no valid text, such as lone surrogates.
    // LegacyElementText() keeps them, and InvertChars() needs the exact units to get the password
    // back.
    const UString Stored = LegacyElementText(Element);
    if (!TVELPasswordProtection::IsProtected(Stored)) {
      Self.FPassword = InvertChars(Stored);
      return;
    }
    // The storage of the reader decides which workspace supplies the protection; the user's own
    // workspace is asked when the reader has no storage. If the reader's storage is no workspace,
    // the result is null and the missing key is reported below.
    const TTesselRemoteWorkspace* const Workspace =
        XML->Storage() == nullptr ? Self.Workspace()
                                  : dynamic_cast<TTesselRemoteWorkspace*>(XML->Storage());
    const TVELPasswordProtection* const Protection =
        Workspace == nullptr ? nullptr : Workspace->PasswordProtection().get();
    // A protected text without a key must not be taken for the password itself, so this is an
    // error that names the user.
    if (Protection == nullptr) {
      throw EVELPasswordProtectionError(SPasswordNoKey, {Self.Name()});
    }
    if (!Protection->Unprotect(Stored, Self.ID(), Self.FPassword)) {
      // Clears whatever Unprotect() may have left in the field before the exception leaves.
      Self.FPassword.clear();
      throw EVELPasswordProtectionError(SPasswordUnreadable, {Self.Name()});
    }
    return;
  }
  TTesselDataObjectWriter& Writer = *P.Writer();
  if (dynamic_cast<TTesselDataObjectXMLWriter*>(&Writer) == nullptr) {
    Writer.WriteString(Row.Tag, InvertChars(Self.FPassword), u"");
    return;
  }
  // An empty password is written without protection, so users without a password can be stored
  // even when the workspace has no key.
  if (Self.FPassword.empty()) {
    Writer.WriteString(Row.Tag, u"", u"");
    return;
  }
  const TTesselRemoteWorkspace* const Workspace =
      Writer.Storage() == nullptr ? Self.Workspace()
                                  : dynamic_cast<TTesselRemoteWorkspace*>(Writer.Storage());
  const TVELPasswordProtection* const Protection =
      Workspace == nullptr ? nullptr : Workspace->PasswordProtection().get();
  // Writing stops here rather than falling back to the inverted form, so a password goes into XML
  // in protected form or not at all.
  if (Protection == nullptr) {
    throw EVELPasswordProtectionError(SPasswordNoKeyToWrite, {Self.Name()});
  }
  // Bound to the ID of the user: reading passes Self.ID() again, so a protected text copied to
  // another user is not meant to open there.
  Writer.WriteString(Row.Tag, Protection->Protect(Self.FPassword, Self.ID()), u"");
}

void TTesselRemoteWorkspaceUser::DefineDataProperties(TTesselDataProperties& P) {
  // The inherited rows include the name, which StorePassword() puts into its error messages, so
  // they must be handled before the rows below.
  inherited::DefineDataProperties(P);
  using T = TTesselRemoteWorkspaceUser;
  using R = TVELStoredRows<T>;
  // The password goes through a hook, since its form depends on the kind of stream. Some tags
  // differ from the fields: FAdmin is stored as "IsAdmin" and FUserType as the byte "UserRole", so
  // renumbering TVELUserType would change the meaning of stored users.
  static constexpr TVELStoredRow<T> Rows[] = {
      R::Hook(u"Password", TVELValueKind::vkString, &T::StorePassword),
      R::String<&T::FLastname>(u"LastName"),
      R::String<&T::FMiddleName>(u"MiddleName"),
      R::String<&T::FFirstName>(u"FirstName"),
      R::String<&T::FEMail>(u"EMail"),
      R::String<&T::FRemark>(u"Remark"),
      R::String<&T::FSite>(u"Site"),
      R::DataList<&T::FMemberships>(u"Memberships"),
      R::Boolean<&T::FAdmin>(u"IsAdmin"),
      R::Boolean<&T::FCanChangePassword>(u"CanChangePassword", TVELStoredMode::smUnlessDefault,
                                         true),
      R::DataObjectRef<&T::FTenant>(u"Tenant"),
      R::Byte<&T::FUserType>(u"UserRole"),
  };
  VELStoreRows(*this, P, Rows);
}

void TTesselRemoteWorkspaceUser::InitProperties() {
  inherited::InitProperties();
  FCanChangePassword = false;
  FEMail.clear();
  FFirstName.clear();
  FAdmin = false;
  // With false the list refers to its groups without owning them; they belong to the UserGroups
  // list of the workspace, and owning them here too would free them with the user.
  FMemberships = TTesselRemoteWorkspaceUserGroupList::Create(this, false);
  FMiddleName.clear();
  FLastname.clear();
  FPassword.clear();
  FRemark.clear();
  FSite.clear();
  FUserType = TVELUserType::utTeacher;
  FTenant = nullptr;
}

void TTesselRemoteWorkspaceUser::FreeProperties() {
  if (TTesselRemoteWorkspace* const Workspace = WorkspaceToClean(); Workspace != nullptr) {
    // Takes the user out of the member lists and deletes its access entries in the whole tree, as
    // both hold plain pointers to it. This happens before the own fields are released.
    for (std::int32_t I = 0; I < Workspace->UserGroups().Count(); ++I) {
      RemoveReferences(Workspace->UserGroups().GetItem(I)->Members(), this);
    }
    Workspace->ForEachNode([this](TTesselRemoteWorkspaceAbstractFile& ANode) {
      // Deletes the whole entry, permissions included, rather than leaving one without a user. The
      // visitor changes lists of the node but not the tree, which keeps the walk valid.
      DeleteEntries(ANode.UserAccess(),
                    [this](const TTesselRemoteWorkspaceUserAccess& E) { return E.User() == this; });
    });
  }
  FMemberships.reset();
  FPassword.clear();
  inherited::FreeProperties();
}

TTesselRemoteWorkspaceUser* TTesselRemoteWorkspaceUserList::GetItem(std::int32_t Index) const {
  return CheckedItem<TTesselRemoteWorkspaceUser>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TTesselRemoteWorkspaceUserList::ItemDataClass() const noexcept {
  return TTesselRemoteWorkspaceUser::StaticDataClass();
}

TTesselRemoteWorkspaceUser* TTesselRemoteWorkspaceUserList::Find(UStringView AName) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    TTesselRemoteWorkspaceUser* const Item = GetItem(I);
    // Compared with SameText(), as in Validate(), so a user is found by any spelling that
    // Validate() would treat as the same name.
    if (SameText(Item->Name(), AName)) {
      return Item;
    }
  }
  return nullptr;
}

// --- Groups ---------------------------------------------------------------------------------

void TTesselRemoteWorkspaceUserGroup::SetDescription(UStringView AValue) {
  SetText(*this, FDescription, AValue);
}

void TTesselRemoteWorkspaceUserGroup::SetTenant(TTesselRemoteWorkspaceTenant* AValue) {
  SetField(*this, FTenant, AValue);
}

// Gives this group the standing of ASource: the users that belong to ASource get this group as a
// further membership, and nodes with an entry for ASource get one for this group. This group must
// already be in the workspace. Existing entries are not looked for, so a second call would add the
// access entries again.
void TTesselRemoteWorkspaceUserGroup::CopyReferences(
    const TTesselRemoteWorkspaceUserGroup* ASource) {
  TTesselRemoteWorkspace* const Workspace = this->Workspace();
  if (ASource == nullptr || Workspace == nullptr) {
    return;
  }
  for (std::int32_t I = 0; I < Workspace->Users().Count(); ++I) {
    TTesselRemoteWorkspaceUser* const User = Workspace->Users().GetItem(I);
    if (User->Memberships().Contains(ASource)) {
      // Sets the user's side of the membership; the Members list of this group is not filled here
      // but by Assign().
      User->Memberships().Add(this);
    }
  }
  Workspace->ForEachNode([this, ASource, Workspace](TTesselRemoteWorkspaceAbstractFile& ANode) {
    TTesselRemoteWorkspaceUserGroupAccessList& List = ANode.UserGroupAccess();
    // The copies are added to the list that is being walked. Counting down from the old last entry
    // keeps them out of the loop.
    for (std::int32_t I = List.Count() - 1; I >= 0; --I) {
      const TTesselRemoteWorkspaceUserGroupAccess* const Entry = List.GetItem(I);
      if (Entry->UserGroup() != ASource) {
        continue;
      }
      TTesselDataPtr<TTesselRemoteWorkspaceUserGroupAccess> Copy =
          TTesselRemoteWorkspaceUserGroupAccess::Create(Workspace);
      Copy->SetUserGroup(this);
      // The permissions are copied, not shared, so a later change for one group leaves the other
      // as it is.
      Copy->Permissions().Assign(&Entry->Permissions());
      List.Add(Copy.release());
    }
  });
}

void TTesselRemoteWorkspaceUserGroup::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TTesselRemoteWorkspaceUserGroup>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* const Source = static_cast<const TTesselRemoteWorkspaceUserGroup*>(AnObject);
  SetDescription(Source->FDescription);
  AssignList(*FMembers, *Source->FMembers);
  SetTenant(Source->FTenant);
}

void TTesselRemoteWorkspaceUserGroup::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using T = TTesselRemoteWorkspaceUserGroup;
  using R = TVELStoredRows<T>;
  static constexpr TVELStoredRow<T> Rows[] = {
      R::String<&T::FDescription>(u"Description", TVELStoredMode::smRequired),
      R::DataList<&T::FMembers>(u"Members"),
      R::DataObjectRef<&T::FTenant>(u"Tenant"),
  };
  VELStoreRows(*this, P, Rows);
}

void TTesselRemoteWorkspaceUserGroup::InitProperties() {
  inherited::InitProperties();
  FDescription.clear();
  // Refers to the users without owning them, as the memberships of a user do with the groups.
  FMembers = TTesselRemoteWorkspaceUserList::Create(this, false);
  FTenant = nullptr;
}

void TTesselRemoteWorkspaceUserGroup::FreeProperties() {
  if (TTesselRemoteWorkspace* const Workspace = WorkspaceToClean(); Workspace != nullptr) {
    // The counterpart of freeing a user: the group leaves the memberships of the users, and its
    // access entries are deleted throughout the tree.
    for (std::int32_t I = 0; I < Workspace->Users().Count(); ++I) {
      RemoveReferences(Workspace->Users().GetItem(I)->Memberships(), this);
    }
    Workspace->ForEachNode([this](TTesselRemoteWorkspaceAbstractFile& ANode) {
      DeleteEntries(
          ANode.UserGroupAccess(),
          [this](const TTesselRemoteWorkspaceUserGroupAccess& E) { return E.UserGroup() == this; });
    });
  }
  FMembers.reset();
  inherited::FreeProperties();
}

TTesselRemoteWorkspaceUserGroup*
TTesselRemoteWorkspaceUserGroupList::GetItem(std::int32_t Index) const {
  return CheckedItem<TTesselRemoteWorkspaceUserGroup>(TTesselDataList::GetItem(Index));
}

const TTesselDataClass& TTesselRemoteWorkspaceUserGroupList::ItemDataClass() const noexcept {
  return TTesselRemoteWorkspaceUserGroup::StaticDataClass();
}

TTesselRemoteWorkspaceUserGroup*
TTesselRemoteWorkspaceUserGroupList::Find(UStringView AName) const {
  for (std::int32_t I = 0; I < Count(); ++I) {
    TTesselRemoteWorkspaceUserGroup* const Item = GetItem(I);
    // Group names are compared exactly here, unlike those of users and tenants, so the caller must
    // pass the name as it is stored.
    if (Item->Name() == AName) {
      return Item;
    }
  }
  return nullptr;
}

// ============================================================================================
// The storage
// ============================================================================================

void TTesselRemoteWorkspace::InitProperties() {
  inherited::InitProperties();
  FFileSpace = TTesselRemoteWorkspaceFileSpace::Create(this);
  FPolicyManager = std::make_unique<TTesselRemoteWorkspacePolicyManager>(this);
  FTenants = TTesselRemoteWorkspaceTenantList::Create(this, true);
  // Tenants, users and groups are owned by these three lists; other places in the workspace just
  // refer to them.
  FUsers = TTesselRemoteWorkspaceUserList::Create(this, true);
  FUserGroups = TTesselRemoteWorkspaceUserGroupList::Create(this, true);
  FDataformatVersion.clear();
  FRootFolder.clear();
}

void TTesselRemoteWorkspace::ResetProperties() {
  inherited::ResetProperties();
  // The parties go all at once: what in the tree points at them goes first,
  // so the file space that stays holds no reference to a freed party.
  if (FFileSpace != nullptr) {
    ForEachNode([](TTesselRemoteWorkspaceAbstractFile& ANode) {
      // InternalClear() and the plain assignment to FTenant go around the setters, so this part of
      // a reset calls no Change() for the nodes. Only folders carry a tenant, hence the class
      // test.
      ANode.FUserAccess->InternalClear();
      ANode.FUserGroupAccess->InternalClear();
      if (ANode.Is<TTesselRemoteWorkspaceFolder>()) {
        static_cast<TTesselRemoteWorkspaceFolder&>(ANode).FTenant = nullptr;
      }
    });
  }
  // Sets the flag back on leaving the function, also when an exception is thrown. If it stayed
  // set, WorkspaceToClean() would go on returning null and parties freed later would leave
  // dangling pointers.
  struct TAtOnceEnd {
    bool& Flag;
    ~TAtOnceEnd() { Flag = false; }
  } AtOnceEnd{FFreeingPartiesAtOnce};
  // From here on the parties skip their own cleanup. Otherwise each freed party would search the
  // workspace for references, in lists that are being emptied at that moment.
  FFreeingPartiesAtOnce = true;
  FTenants->InternalClear();
  FUsers->InternalClear();
  FUserGroups->InternalClear();
  // An emptied workspace counts as one of the current format, so there is nothing to convert.
  FDataformatVersion = WorkspaceDataformatRelease;
}

void TTesselRemoteWorkspace::FreeProperties() {
  // The file space goes first, so no access entry or folder outlives the party it points at.
  FFileSpace.reset();
  FPolicyManager.reset();
  FTenants.reset();
  FUsers.reset();
  FUserGroups.reset();
  inherited::FreeProperties();
}

// Writing puts out the current release, whatever release the workspace was read from, because the
// data in memory has been converted by then.
void TTesselRemoteWorkspace::StoreDataformatRelease(
    TTesselRemoteWorkspace& Self, TTesselDataProperties& P,
    const TVELStoredRow<TTesselRemoteWorkspace>& Row) {
  if (!P.IsReading()) {
    P.Writer()->WriteString(Row.Tag, WorkspaceDataformatRelease);
    return;
  }
  Self.FDataformatVersion = P.Reader()->ReadString(Row.Tag, u"");
  // Remembered for DefineDataProperties(), which decides on the conversion after the remaining
  // rows have been read.
  Self.FReadRelease = Self.FDataformatVersion;
  // Negative means that this program's release is older than that of the data. Such data is
  // refused, because it may hold things that this code does not know.
  if (CompareVersions(WorkspaceDataformatRelease, Self.FDataformatVersion) < 0) {
    throw EDataFormatError(SDataFormatError,
                           {Self.FDataformatVersion, UString(WorkspaceDataformatRelease)});
  }
}

void TTesselRemoteWorkspace::ConvertFileSpacePermissions() {
  // Older files stored the team-restricted editing rights on the file space
  // with the value that now means the restricted one; they meant the broad one.
  static constexpr UStringView Converted[] = {
      u"velora.EditClasses",          u"velora.EditTeachers",      u"velora.EditRooms",
      u"velora.EditSubjects",         u"velora.EditResources",     u"velora.EditPeriods",
      u"velora.EditSupervisionAreas", u"velora.EditLessonsTables", u"velora.EditTimeTableEvents",
      u"velora.EditSupervisions"};
  // Raises a value of 2 to 3 for the names listed above and leaves the rest: "velora.EditRooms"
  // with 2 becomes 3, with 1 it stays 1. It must not run on data of the current release, where a 2
  // is meant as it stands and would be raised wrongly.
  auto ConvertEntry = [](const TTesselRemoteWorkspaceAccess& AEntry) {
    for (std::int32_t I = 0; I < AEntry.Permissions().Count(); ++I) {
      TTesselRemoteWorkspacePermission* const Permission = AEntry.Permissions().GetItem(I);
      if (Permission->Value() != 2) {
        continue;
      }
      for (const UStringView Name : Converted) {
        if (Permission->PolicyName() == Name) {
          Permission->SetValue(3);
          break;
        }
      }
    }
  };
  // Just the entries of the file space itself are converted, for users and then for groups;
  // entries on folders and documents keep their values.
  for (std::int32_t I = 0; I < FFileSpace->UserAccess().Count(); ++I) {
    ConvertEntry(*FFileSpace->UserAccess().GetItem(I));
  }
  for (std::int32_t I = 0; I < FFileSpace->UserGroupAccess().Count(); ++I) {
    ConvertEntry(*FFileSpace->UserGroupAccess().GetItem(I));
  }
}

void TTesselRemoteWorkspace::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using T = TTesselRemoteWorkspace;
  using R = TVELStoredRows<T>;
  // The release is the first row, so that data of a newer release is refused before the parties
  // and the tree are read.
  static constexpr TVELStoredRow<T> Rows[] = {
      R::Hook(u"DataformatRelease", TVELValueKind::vkString, &T::StoreDataformatRelease),
      R::DataList<&T::FTenants>(u"Tenants"),
      R::DataList<&T::FUsers>(u"Users"),
      R::DataList<&T::FUserGroups>(u"UserGroups"),
      R::DataObject<&T::FFileSpace>(u"Filespace"),
  };
  VELStoreRows(*this, P, Rows);
  if (P.IsReading()) {
    // Runs after the rows, since the conversion needs the file space with its access entries in
    // place.
    if (CompareVersions(FReadRelease, WorkspaceDataformatRelease) < 0) {
      ConvertFileSpacePermissions();
    }
    // Cleared so that the release of one reading has no effect on the next; from here on the
    // workspace counts as being of the current release.
    FReadRelease.clear();
    FDataformatVersion = WorkspaceDataformatRelease;
  }
}

// Makes the concrete stored classes of this model known to the registry. A new class that is to be
// stored in a workspace has to be added here. Base classes such as TTesselRemoteWorkspaceParty are
// left out, as are the policy classes, which are not data objects.
void RegisterTesselRemoteWorkspaceClasses() {
  TTesselDataClassRegistry& Registry = DataClassRegistry();
  Registry.AddClass<TTesselRemoteWorkspaceDocument>();
  Registry.AddClass<TTesselRemoteWorkspaceFileSpace>();
  Registry.AddClass<TTesselRemoteWorkspaceFolder>();
  Registry.AddClass<TTesselRemoteWorkspacePermission>();
  Registry.AddClass<TTesselRemoteWorkspaceTenant>();
  Registry.AddClass<TTesselRemoteWorkspaceUser>();
  Registry.AddClass<TTesselRemoteWorkspaceUserAccess>();
  Registry.AddClass<TTesselRemoteWorkspaceUserGroup>();
  Registry.AddClass<TTesselRemoteWorkspaceUserGroupAccess>();
}

} // namespace velora
