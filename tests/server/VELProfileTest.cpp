/*
 * Tests the profile that a workspace yields for one user: its byte form, the tree and policy
 * values it holds, and the answers it gives by node ID. Most tests fill a workspace through a
 * builder, turn it into a profile and inspect that, or write the profile to memory and read it
 * back. The expected bytes are put together from small hex helpers, so field order and object
 * numbering are pinned independently of the object writer. The last part compares profile answers
 * with EffectivePolicyValue, which works on the workspace directly, first over random trees and
 * then for sub-administrators, where the two differ on purpose.
 */
#include "WorkspaceTestSupport.h"

#include "foundation/TesselClassReg.h"
#include "foundation/TesselIO.h"
#include "server/TesselRemoteUserWorkspace.h"
#include "server/TesselRemoteUserWorkspaceCreator.h"

#include <gmock/gmock.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace velora::workspacetest {
namespace {

using TProfile = TTesselRemoteUserWorkspace;

// With the full catalogue this policy's default is 1, so an answer of 1 means a visible node
// without an entry, while -1 means that no value was found. The catalogue lists the name twice,
// which DuplicatedNamesCarryEqualValues relies on.
constexpr UStringView Open = u"velora.Document.Open";

class ProfileTest : public WorkspaceTest {
protected:
  // The reader turns class names in the stream into objects through the registry, so registration
  // has to come before any Read. The fixture is constructed anew for each test, so this call is
  // repeated within one process.
  ProfileTest() { RegisterTesselRemoteUserWorkspaceClasses(); }

  // The name is matched without regard to case: "anna" finds "Anna". An unknown name still yields
  // a profile object, an empty one whose Available() is false, so callers may dereference the
  // result.
  static std::unique_ptr<TProfile> ProfileOf(const TWorkspaceBuilder& B, UStringView AName) {
    return TTesselRemoteUserWorkspaceCreator(*B).CreateProfile(AName);
  }

  // The login answer: the properties-only form.
  static std::vector<std::uint8_t> Written(const TProfile& AProfile) {
    TMemoryStream Stream;
    {
      // The inner block ends the life of both writers before the stream's memory is copied, so
      // anything they write out on destruction is included.
      TTesselStreamWriter Writer(Stream, 0);
      TTesselObjectWriter Objects(Writer);
      Objects.WriteObjectProperties(&AProfile);
    }
    return std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.GetSize());
  }

  // Takes the bytes that Written produces. The properties-only form carries no class name for the
  // outermost object, so the caller creates the profile and passes its class. Malformed input
  // leaves by exception from ReadObjectProperties.
  static std::unique_ptr<TProfile> Read(const std::vector<std::uint8_t>& ABytes) {
    TReadOnlyMemoryStream Stream(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
    TTesselStreamReader Reader(Stream, 0);
    TTesselObjectReader Objects(Reader);
    auto Profile = std::make_unique<TProfile>();
    Objects.ReadObjectProperties(Profile.get(), TProfile::StaticClass());
    Objects.Finish();
    // Reading must use up the whole input. Leftover bytes would mean that reader and writer
    // disagree about the fields even if the values read so far look right.
    EXPECT_EQ(Stream.Position(), Stream.Size());
    return Profile;
  }
};

// --- Wire form -------------------------------------------------------------------------------

std::string L(std::int32_t AValue) {
  // The unsigned copy gives negative values a defined bit pattern to shift. The low byte comes
  // first: 300 becomes "2C 01 00 00" and -1 becomes "FF FF FF FF". The trailing space lets the
  // pieces be joined with plain +.
  const auto U = static_cast<std::uint32_t>(AValue);
  return ToHex(std::vector<std::uint8_t>{
             static_cast<std::uint8_t>(U), static_cast<std::uint8_t>(U >> 8),
             static_cast<std::uint8_t>(U >> 16), static_cast<std::uint8_t>(U >> 24)}) +
         " ";
}

// The length prefix counts UTF-16 units, not bytes, and each unit follows low byte first: "A"
// gives "01 00 00 00 41 00". An empty text is just the four zero bytes; the check keeps a stray
// space out of the expected string.
std::string S(UStringView AText) {
  std::vector<std::uint8_t> Bytes;
  for (const char16_t C : AText) {
    Bytes.push_back(static_cast<std::uint8_t>(C));
    Bytes.push_back(static_cast<std::uint8_t>(C >> 8));
  }
  return L(static_cast<std::int32_t>(AText.size())) + (Bytes.empty() ? "" : ToHex(Bytes) + " ");
}

// Uses the stream writer itself, so the expected texts pin where a GUID stands but not how its
// bytes are laid out.
std::string G(const TGUID& AnID) {
  TMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    Writer.WriteGuid(AnID);
  }
  return ToHex(std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.GetSize())) +
         " ";
}

// The collection form's head: ItemOwner, Duplicates, Sorted, the count.
std::string ListHead(std::int32_t ACount) {
  return S(u"True") + S(u"dupAccept") + S(u"False") + L(ACount);
}

// One list item: object number, class name, then the properties. The number counts objects across
// the whole stream and not per list, so callers must pass the next free one in writing order. The
// value takes 32 bits here although a permission holds only 8.
std::string Permission(std::int32_t AnIdentity, UStringView AName, std::int32_t AValue) {
  return L(AnIdentity) + S(u"TTesselRemoteUserWorkspacePermission") + S(AName) + L(AValue);
}

// Pins the complete byte form for a small workspace, so a reordered, added or dropped property
// shows up at once. Field values are single letters that mostly differ, which makes swapped fields
// visible.
TEST_F(ProfileTest, GoldenBytesOfOneUsersLoginProfile) {
  TWorkspaceBuilder B;
  // A catalogue of two policies keeps the answer short.
  B->PolicyManager().Policies().Add(u"A", u"a", u"A", 1, 1);
  // The last argument is the default for nodes without an entry. A falls back to 1 and B to -1, so
  // the expected bytes contain a positive and a negative default.
  B->PolicyManager().Policies().Add(u"B", u"b", u"B", 1, -1);
  TTesselRemoteWorkspaceTenant* T1 = B.Tenant(u"T1");
  TTesselRemoteWorkspaceUser* Anna = B.User(u"Anna", T1);
  Anna->SetLastname(u"M");
  Anna->SetFirstName(u"A");
  Anna->SetEMail(u"e");
  Anna->SetSite(u"s");
  Anna->SetCanChangePassword(true);
  TTesselRemoteWorkspaceFolder* F = B.Folder(B.Root(), u"F");
  F->SetTenant(T1);
  TTesselRemoteWorkspaceDocument* D = B.Document(*F, u"D");
  D->SetDescription(u"d");
  // The entry sits on the folder, and the document has none of its own. Hence A is 1 at the file
  // space, 2 at F and, by inheritance, 2 at D, while B stays at its default of -1 on each of the
  // three.
  B.Access(*F, Anna, {{u"A", 2}});

  // Objects are numbered in the order in which they are begun: the file space's permissions are 1
  // and 2, F is 3 and its permissions 4 and 5, D is 6 with 7 and 8. The file space has neither
  // number nor class name because it is written in place as part of the profile. A folder's name
  // and tenant follow its lists. The closing bytes are Admin (00), the tenant and
  // CanChangePassword (01).
  const std::string Expected = S(u"Anna") + S(u"M") + S(u"") + S(u"A") + S(u"e") + S(u"s") +
                               // the file space
                               G(TGUID()) + ListHead(2) + Permission(1, u"A", 1) +
                               Permission(2, u"B", -1) + ListHead(1) + // its folders
                               L(3) + S(u"TTesselRemoteUserWorkspaceFolder") + G(F->ID()) +     // F
                               ListHead(2) + Permission(4, u"A", 2) + Permission(5, u"B", -1) + //
                               ListHead(0) + // F's folders
                               ListHead(1) + // F's documents
                               L(6) + S(u"TTesselRemoteUserWorkspaceDocument") + G(D->ID()) + // D
                               ListHead(2) + Permission(7, u"A", 2) + Permission(8, u"B", -1) +
                               S(u"d") + S(u"D") + S(u"F") + S(u"T1") + // F's name and tenant
                               ListHead(0) + // the file space's documents
                               "00 " + S(u"T1") + "01 ";
  const std::string Bytes = ToHex(Written(*ProfileOf(B, u"anna")));
  // ToHex puts no space after the last byte while each helper does, so one is added before
  // comparing.
  EXPECT_EQ(Bytes + " ", Expected);
  // The head of a list spelled out once: "True", "dupAccept", "False".
  EXPECT_THAT(Bytes, ::testing::HasSubstr("04 00 00 00 54 00 72 00 75 00 65 00 "
                                          "09 00 00 00 64 00 75 00 70 00 41 00 63 00 63 00 "
                                          "65 00 70 00 74 00 "
                                          "05 00 00 00 46 00 61 00 6C 00 73 00 65 00"));
}

// Sends a nested tree through writer and reader. Comparing the bytes of the copy with those of the
// original covers each written property; the single checks after it guard against values that are
// wrong in the same way on both sides.
TEST_F(ProfileTest, WrittenAndReadBackAProfileKeepsEveryValue) {
  TWorkspaceBuilder B;
  B.Policies();
  TTesselRemoteWorkspaceTenant* T = B.Tenant(u"T");
  TTesselRemoteWorkspaceUser* U = B.User(u"Ulla", T);
  U->SetAdmin(true);
  U->SetMiddleName(u"Maria");
  TTesselRemoteWorkspaceFolder* F = B.Folder(B.Root(), u"F");
  F->SetTenant(T);
  TTesselRemoteWorkspaceFolder* Sub = B.Folder(*F, u"Sub");
  B.Document(*Sub, u"D1")->SetDescription(u"eins");
  B.Document(B.Root(), u"D0");
  B.Access(*F, U, {{Open, -1}, {u"veloraPL.Timetables", 14}});
  const auto Profile = ProfileOf(B, u"ULLA");
  const auto Copy = Read(Written(*Profile));
  EXPECT_EQ(Written(*Copy), Written(*Profile));
  EXPECT_EQ(Copy->UserName(), u"Ulla");
  EXPECT_EQ(Copy->MiddleName(), u"Maria");
  EXPECT_TRUE(Copy->Admin());
  EXPECT_EQ(Copy->Tenant(), u"T");
  EXPECT_FALSE(Copy->CanChangePassword());
  ASSERT_EQ(Copy->FileSpace().Folders().Count(), 1);
  const TTesselRemoteUserWorkspaceFolder& ReadF = *Copy->FileSpace().Folders().GetItem(0);
  EXPECT_EQ(ReadF.Tenant(), u"T");
  // Asks the folder and not the profile. Ulla is an administrator with a tenant, so the profile
  // would answer 127 for any policy and hide the stored values.
  EXPECT_EQ(ReadF.GetPolicyValue(Open), -1);
  EXPECT_EQ(ReadF.GetPolicyValue(u"veloraPL.Timetables"), 14);
  // The profile keeps the IDs of the workspace nodes, so a workspace ID finds its counterpart. The
  // document lies two folders deep, so the search has to descend.
  ASSERT_NE(Copy->FileSpace().FindDocument(Sub->Documents().GetItem(0)->ID()), nullptr);
  EXPECT_EQ(Copy->FileSpace().FindDocument(Sub->Documents().GetItem(0)->ID())->Description(),
            u"eins");
  EXPECT_EQ(Copy->FileSpace().Documents().GetItem(0)->Name(), u"D0");
}

TEST_F(ProfileTest, ValuesTravelInEightBits) {
  // 300 is 256 + 44, so 44 remains after the cut to 8 bits. The 8 bits are signed, as -1 survives
  // unchanged.
  TTesselRemoteUserWorkspacePermission Permission(u"P", 300);
  EXPECT_EQ(Permission.PolicyValue(), 44);
  TTesselRemoteUserWorkspacePermission Negative(u"P", -1);
  TMemoryStream Stream;
  {
    TTesselStreamWriter Writer(Stream, 0);
    TTesselObjectWriter Objects(Writer);
    // Written on its own, the permission has no object number and no class name, only the policy
    // name and the value. The -1 is sign-extended to four FF bytes.
    Objects.WriteObjectProperties(&Negative);
  }
  EXPECT_EQ(ToHex(std::vector<std::uint8_t>(Stream.Memory(), Stream.Memory() + Stream.GetSize())),
            "01 00 00 00 50 00 FF FF FF FF");
  // Read back, the low 8 bits are kept.
  const std::vector<std::uint8_t> Wide = hex("01 00 00 00 50 00 2C 01 00 00");
  TReadOnlyMemoryStream In(Wide.data(), static_cast<std::int64_t>(Wide.size()));
  TTesselStreamReader Reader(In, 0);
  TTesselObjectReader Objects(Reader);
  TTesselRemoteUserWorkspacePermission Read;
  Objects.ReadObjectProperties(&Read, TTesselRemoteUserWorkspacePermission::StaticClass());
  EXPECT_EQ(Read.PolicyValue(), 44);
}

// Feeds hand-made streams to the reader. Each case places its own list content between a common
// head and tail, so that the rest of the input is well formed and the list alone decides the
// outcome.
TEST_F(ProfileTest, TheReaderRefusesListsThatDoNotOwnTheirItemsAndDropsNilItems) {
  TProfile Empty;
  // The six empty strings are the user's text fields and the GUID is the file space's ID, so the
  // next thing the reader expects is the permission list.
  const std::string Head = S(u"") + S(u"") + S(u"") + S(u"") + S(u"") + S(u"") + G(TGUID());
  // Continues after the permission list: no folders, no documents, not an administrator, no
  // tenant, may change the password.
  const std::string Tail = ListHead(0) + ListHead(0) + "00 " + S(u"") + "01 ";
  {
    SCOPED_TRACE("a list that does not own its items");
    const std::string Text =
        Head + S(u"False") + S(u"dupAccept") + S(u"False") + L(1) + Permission(1, u"A", 1) + Tail;
    EXPECT_THROW(Read(hex(Text)), ETesselPersistentError);
  }
  {
    SCOPED_TRACE("a nil item");
    // Object number 0 stands for nil and has no class name or properties after it. The count says
    // 2, but the list ends up with one item, and that item is still object number 1.
    const std::string Text = Head + ListHead(2) + L(0) + Permission(1, u"A", 1) + Tail;
    const auto Profile = Read(hex(Text));
    ASSERT_EQ(Profile->FileSpace().Permissions().Count(), 1);
    EXPECT_EQ(Profile->GetPolicyValue(TGUID(), u"A"), 1);
  }
  {
    SCOPED_TRACE("an item of another class");
    // Here the permission list is empty and the folder list holds a document. The class is
    // registered, so the name resolves, but the object does not fit the list it is read into.
    const std::string Text = Head + ListHead(0) + ListHead(1) + L(1) +
                             S(u"TTesselRemoteUserWorkspaceDocument") + G(TGUID()) + ListHead(0) +
                             S(u"") + S(u"") + ListHead(0) + "00 " + S(u"") + "01 ";
    EXPECT_THROW(Read(hex(Text)), ETesselException);
  }
  {
    SCOPED_TRACE("a class that is not registered for profiles");
    // The file space class belongs to the profile but is never named in the stream, since it is
    // written in place. Naming it as a list item must fail at the lookup.
    const std::string Text =
        Head + ListHead(1) + L(1) + S(u"TTesselRemoteUserWorkspaceFileSpace") + G(TGUID()) + Tail;
    EXPECT_THROW(Read(hex(Text)), ETesselException);
  }
}

TEST_F(ProfileTest, TheProfileClassesAreRegisteredByName) {
  for (const char16_t* Name :
       {u"TTesselRemoteUserWorkspaceDocument", u"TTesselRemoteUserWorkspaceFolder",
        u"TTesselRemoteUserWorkspacePermission", u"TTesselRemoteUserWorkspace"}) {
    EXPECT_NE(ClassRegistry().GetClass(Name), nullptr) << ToUtf8(Name);
  }
}

// --- The builder ------------------------------------------------------------------------------

TEST_F(ProfileTest, AnUnknownUserGetsAnEmptyProfile) {
  TWorkspaceBuilder B;
  B.Policies();
  B.User(u"anna");
  B.Document(*B.Folder(B.Root(), u"F"), u"D");
  const auto Profile = ProfileOf(B, u"berta");
  EXPECT_FALSE(Profile->Available());
  EXPECT_EQ(Profile->FileSpace().Folders().Count(), 0);
  EXPECT_EQ(Profile->FileSpace().Documents().Count(), 0);
  EXPECT_EQ(Profile->FileSpace().Permissions().Count(), 0);
  // For a known user the null GUID means the file space. Here the file space carries no
  // permissions, so even that lookup gives -1 instead of the default 1.
  EXPECT_EQ(Profile->GetPolicyValue(TGUID(), Open), -1);
  EXPECT_EQ(Profile->GetPolicyValue(B.Root().Folders().GetItem(0)->ID(), Open), -1);
}

// Disabled and removed nodes are left out along with what lies below them, and the rest keeps its
// order. The hidden nodes are placed between visible ones so that a wrong skip or a changed order
// shows.
TEST_F(ProfileTest, TheBuilderCopiesTheUserAndTheVisibleTreeInListOrder) {
  TWorkspaceBuilder B;
  B.Policies();
  TTesselRemoteWorkspaceUser* U = B.User(u"Anna");
  U->SetFirstName(u"Anna");
  U->SetLastname(u"Amsel");
  U->SetEMail(u"a@s.de");
  U->SetSite(u"Nord");
  TTesselRemoteWorkspaceFolder* F1 = B.Folder(B.Root(), u"F1");
  TTesselRemoteWorkspaceFolder* Disabled = B.Folder(B.Root(), u"Disabled");
  Disabled->SetEnabled(false);
  TTesselRemoteWorkspaceFolder* Removed = B.Folder(B.Root(), u"Removed");
  Removed->SetRemoved(true);
  TTesselRemoteWorkspaceFolder* F2 = B.Folder(B.Root(), u"F2");
  // Itself enabled and not removed; it is missing from the profile solely because its parent
  // folder is disabled.
  TTesselRemoteWorkspaceDocument* Hidden = B.Document(*Disabled, u"Hidden");
  B.Document(*Removed, u"Gone");
  B.Folder(*Disabled, u"Below");
  B.Document(*F1, u"A");
  B.Document(*F1, u"Off")->SetEnabled(false);
  B.Document(*F1, u"Out")->SetRemoved(true);
  B.Document(*F1, u"B");
  B.Folder(*F2, u"F21");

  const auto Profile = ProfileOf(B, u"anna");
  EXPECT_TRUE(Profile->Available());
  EXPECT_EQ(Profile->UserName(), u"Anna"); // the stored spelling
  EXPECT_EQ(Profile->FirstName(), u"Anna");
  EXPECT_EQ(Profile->Lastname(), u"Amsel");
  EXPECT_EQ(Profile->EMail(), u"a@s.de");
  EXPECT_EQ(Profile->Site(), u"Nord");
  EXPECT_FALSE(Profile->CanChangePassword()); // a user made in memory
  const auto& Folders = Profile->FileSpace().Folders();
  ASSERT_EQ(Folders.Count(), 2);
  EXPECT_EQ(Folders.GetItem(0)->Name(), u"F1");
  EXPECT_EQ(Folders.GetItem(1)->Name(), u"F2");
  ASSERT_EQ(Folders.GetItem(0)->Documents().Count(), 2);
  EXPECT_EQ(Folders.GetItem(0)->Documents().GetItem(0)->Name(), u"A");
  EXPECT_EQ(Folders.GetItem(0)->Documents().GetItem(1)->Name(), u"B");
  ASSERT_EQ(Folders.GetItem(1)->Folders().Count(), 1);
  // With no entry anywhere a visible node would answer the default 1, so -1 shows that the node is
  // absent and not merely without rights.
  EXPECT_EQ(Profile->GetPolicyValue(Hidden->ID(), Open), -1);
  EXPECT_EQ(Profile->GetPolicyValue(*Disabled, Open), -1);
}

TEST_F(ProfileTest, EveryNodeCarriesTheWholeCatalogueInOrder) {
  TWorkspaceBuilder B;
  const TTesselRemoteWorkspacePolicyList& Policies = B.Policies().Policies();
  B.User(u"U");
  B.Document(*B.Folder(B.Root(), u"F"), u"D");
  const auto Profile = ProfileOf(B, u"U");
  const TTesselRemoteUserWorkspaceAbstractFile* Nodes[] = {
      &Profile->FileSpace(), Profile->FileSpace().Folders().GetItem(0),
      Profile->FileSpace().Folders().GetItem(0)->Documents().GetItem(0)};
  for (const TTesselRemoteUserWorkspaceAbstractFile* Node : Nodes) {
    ASSERT_EQ(Node->Permissions().Count(), 63);
    int Duplicates = 0;
    for (std::int32_t I = 0; I < 63; ++I) {
      const TTesselRemoteUserWorkspacePermission& P = *Node->Permissions().GetItem(I);
      EXPECT_EQ(P.PolicyName(), Policies.GetItem(I)->PolicyName());
      // Nothing set anywhere: the defaults, 2 for the teacher names.
      EXPECT_EQ(P.PolicyValue(), P.PolicyName() == u"veloraPL.TeacherNames" ? 2 : 1);
      // Find returns the first item of a name. A later row with the same name therefore gives a
      // different address and counts as a duplicate: 63 rows with 4 repeats make 59 distinct
      // names.
      if (Node->Permissions().Find(P.PolicyName()) != &P) {
        ++Duplicates;
      }
    }
    EXPECT_EQ(Duplicates, 4);
  }
}

TEST_F(ProfileTest, DuplicatedNamesCarryEqualValues) {
  TWorkspaceBuilder B;
  B.Policies();
  TTesselRemoteWorkspaceUser* U = B.User(u"U");
  TTesselRemoteWorkspaceDocument* D = B.Document(B.Root(), u"D");
  // The entry names the policy once, yet both rows of that name must receive the value. Find stops
  // at the first row, so unequal rows would make the answer depend on how the list is searched.
  B.Access(*D, U, {{Open, 2}, {u"velora.Document.Edit", 2}});
  const auto Profile = ProfileOf(B, u"U");
  const TTesselRemoteUserWorkspacePermissionList& P =
      Profile->FileSpace().Documents().GetItem(0)->Permissions();
  EXPECT_EQ(P.GetItem(6)->PolicyName(), Open);  // row 7
  EXPECT_EQ(P.GetItem(10)->PolicyName(), Open); // row 11
  EXPECT_EQ(P.GetItem(6)->PolicyValue(), 2);
  EXPECT_EQ(P.GetItem(10)->PolicyValue(), 2);
  EXPECT_EQ(P.GetItem(11)->PolicyValue(), 2);
}

TEST_F(ProfileTest, GetPolicyValueCases) {
  TWorkspaceBuilder B;
  B.Policies();
  TTesselRemoteWorkspaceTenant* T = B.Tenant(u"T");
  TTesselRemoteWorkspaceUser* Plain = B.User(u"Plain");
  TTesselRemoteWorkspaceUser* Sub = B.User(u"Sub", T);
  Sub->SetAdmin(true);
  TTesselRemoteWorkspaceUser* Admin = B.User(u"Admin");
  Admin->SetAdmin(true);
  TTesselRemoteWorkspaceFolder* F = B.Folder(B.Root(), u"F");
  TTesselRemoteWorkspaceFolder* Off = B.Folder(B.Root(), u"Off");
  Off->SetEnabled(false);
  TTesselRemoteWorkspaceDocument* InOff = B.Document(*Off, u"InOff");
  TTesselRemoteWorkspaceDocument* D = B.Document(*F, u"D");
  // The file space grants 3 and the document 2. Folder F has no entry and so answers 3, while D's
  // own entry wins over the inherited value and answers 2.
  B.Access(B.Root(), Plain, {{Open, 3}});
  B.Access(*D, Plain, {{Open, 2}});

  // Each row asks one question of the profile of one user. Name serves only as the trace text on
  // failure.
  struct TCase {
    const char* Name;
    TTesselRemoteWorkspaceUser* User;
    TGUID ID;
    UStringView Policy;
    std::int32_t Expected;
  };
  const TGUID Unknown = StringToGUID(u"{12345678-0000-0000-0000-000000000000}");
  const TCase Cases[] = {
      {"the null GUID is the file space", Plain, TGUID(), Open, 3},
      {"the workspace file space's own ID is no node", Plain, B.Root().ID(), Open, -1},
      {"a folder inherits", Plain, F->ID(), Open, 3},
      {"a document's own value", Plain, D->ID(), Open, 2},
      {"a document in a disabled folder", Plain, InOff->ID(), Open, -1},
      {"the disabled folder", Plain, Off->ID(), Open, -1},
      {"an unknown ID", Plain, Unknown, Open, -1},
      {"an unknown policy", Plain, D->ID(), u"velora.None", -1},
      {"the teacher names' default", Plain, D->ID(), u"veloraPL.TeacherNames", 2},
      {"a sub-administrator anywhere", Sub, InOff->ID(), Open, 127},
      {"a sub-administrator for an unknown policy", Sub, Unknown, u"velora.None", 127},
      {"an administrator", Admin, Unknown, u"velora.None", 127},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const auto Profile = ProfileOf(B, Case.User->Name());
    EXPECT_EQ(Profile->GetPolicyValue(Case.ID, Case.Policy), Case.Expected);
  }
  // The tenant decides which kind of administrator a user is: with one, IsSubAdmin holds, without
  // one, IsAdmin. The two exclude each other, though both get 127, the highest value that 8 signed
  // bits can hold.
  const auto SubProfile = ProfileOf(B, u"Sub");
  EXPECT_TRUE(SubProfile->IsSubAdmin());
  EXPECT_FALSE(SubProfile->IsAdmin());
  EXPECT_EQ(SubProfile->Tenant(), u"T");
  const auto AdminProfile = ProfileOf(B, u"Admin");
  EXPECT_TRUE(AdminProfile->IsAdmin());
  EXPECT_FALSE(AdminProfile->IsSubAdmin());
  // The overloads by node take its ID.
  const auto PlainProfile = ProfileOf(B, u"Plain");
  EXPECT_EQ(PlainProfile->GetPolicyValue(*D, Open), 2);
  // The workspace's file space has an ID of its own, which the profile does not know, hence -1.
  // The profile's file space carries the null GUID and so finds its entry with 3.
  EXPECT_EQ(PlainProfile->GetPolicyValue(B.Root(), Open), -1);
  EXPECT_EQ(PlainProfile->GetPolicyValue(PlainProfile->FileSpace(), Open), 3);
}

// --- EffectivePolicyValue ---------------------------------------------------------------------

// A random workspace: users (some disabled, some administrators without a
// tenant), groups, a tree of folders and documents (some disabled or
// removed), access entries with permissions of catalogue names and of one
// unknown name, with values that include 0, negative ones and ones above 127.
class TRandomWorkspace {
public:
  // The same seed repeats the same draws, so a failing seed can be run again. Each draw advances
  // the one generator, so adding, removing or moving a draw changes everything generated after it.
  // The standard fixes the output of mt19937 but not that of the distributions, so trees may
  // differ between standard libraries.
  explicit TRandomWorkspace(std::uint32_t ASeed) : FRandom(ASeed) {
    B.Policies();
    const auto& Policies = B->PolicyManager().Policies();
    // Repeated catalogue names are kept: 63 rows plus the unknown name make 64 entries.
    for (std::int32_t I = 0; I < Policies.Count(); ++I) {
      Names.push_back(Policies.GetItem(I)->PolicyName());
    }
    Names.push_back(u"velora.Unknown");
    for (int I = 0; I < 6; ++I) {
      TTesselRemoteWorkspaceUser* U = B.User(u"user" + NumberText(I));
      // Four users in five are enabled, and one in eight is an administrator. None has a tenant,
      // so sub-administrators do not occur here.
      U->SetEnabled(Chance(5));
      U->SetAdmin(Chance(8) ? false : true);
      Users.push_back(U);
    }
    for (int I = 0; I < 4; ++I) {
      std::vector<TTesselRemoteWorkspaceUser*> Members;
      TTesselRemoteWorkspaceUserGroup* G = B.Group(u"group" + NumberText(I));
      G->SetEnabled(Chance(6));
      for (TTesselRemoteWorkspaceUser* U : Users) {
        if (Chance(2)) {
          G->Members().Add(U);
        }
      }
      Groups.push_back(G);
    }
    // The root goes in first because Fill adds only what it creates. Entries are attached after
    // the tree is complete, by walking this list.
    Nodes.push_back(&B.Root());
    Fill(B.Root(), 0);
    for (TTesselRemoteWorkspaceAbstractFile* Node : Nodes) {
      for (TTesselRemoteWorkspaceUser* U : Users) {
        // The negation turns the chance round: a given user has an entry at about one node in
        // three. This leaves gaps in which values must be inherited.
        if (!Chance(3)) {
          AddAccess(*Node, U);
        }
      }
      for (TTesselRemoteWorkspaceUserGroup* G : Groups) {
        if (!Chance(3)) {
          AddAccess(*Node, G);
        }
      }
    }
  }

  // The pointers in Users, Groups and Nodes refer to objects held by the workspace in B, so they
  // are valid only while this object lives. Nodes includes disabled and removed nodes, which the
  // comparison needs as well.
  TWorkspaceBuilder B;
  std::vector<UString> Names;
  std::vector<TTesselRemoteWorkspaceUser*> Users;
  std::vector<TTesselRemoteWorkspaceUserGroup*> Groups;
  std::vector<TTesselRemoteWorkspaceAbstractFile*> Nodes;

private:
  static UString NumberText(int AValue) { return FromUtf8(std::to_string(AValue)); }
  // True with a chance of (N - 1) / N.
  bool Chance(int N) { return std::uniform_int_distribution<int>(0, N - 1)(FRandom) != 0; }

  // Adds up to three documents and up to three subfolders, then descends into each subfolder
  // before creating the next. Folders at depth 3 still get documents but no subfolders, which
  // bounds the tree at 3 + 9 + 27 = 39 folders.
  void Fill(TTesselRemoteWorkspaceAbstractFolder& AFolder, int ADepth) {
    const int Documents = std::uniform_int_distribution<int>(0, 3)(FRandom);
    for (int I = 0; I < Documents; ++I) {
      auto Item = TTesselRemoteWorkspaceDocument::Create(B.Get());
      // The current size of Nodes is the index this item is about to get, which makes the names
      // unique. The root has index 0, so numbering starts at 1.
      Item->SetName(u"d" + NumberText(static_cast<int>(Nodes.size())));
      Item->SetEnabled(Chance(6));
      Item->SetRemoved(!Chance(6));
      Nodes.push_back(Item.get());
      AFolder.Documents().Add(Item.release());
    }
    const int Folders = ADepth >= 3 ? 0 : std::uniform_int_distribution<int>(0, 3)(FRandom);
    for (int I = 0; I < Folders; ++I) {
      auto Item = TTesselRemoteWorkspaceFolder::Create(B.Get());
      Item->SetName(u"f" + NumberText(static_cast<int>(Nodes.size())));
      Item->SetEnabled(Chance(6));
      Item->SetRemoved(!Chance(6));
      // Item is empty after release(), so the reference is taken first. The folder itself lives on
      // in the list, which makes the recursive call valid.
      TTesselRemoteWorkspaceFolder& Folder = *Item;
      Nodes.push_back(Item.get());
      AFolder.Folders().Add(Item.release());
      Fill(Folder, ADepth + 1);
    }
  }

  // The two overloads hide that users and groups have separate entry classes and separate lists.
  // AddAccess picks one by the type of its party and then works through the common base class.
  static TTesselRemoteWorkspaceAccess* NewEntry(TTesselRemoteWorkspace& AWorkspace,
                                                TTesselRemoteWorkspaceAbstractFile& ANode,
                                                TTesselRemoteWorkspaceUser* AnUser) {
    auto Item = TTesselRemoteWorkspaceUserAccess::Create(&AWorkspace);
    Item->SetUser(AnUser);
    TTesselRemoteWorkspaceAccess* const Result = Item.get();
    // The pointer was saved before release() and stays usable, since the node's list now holds the
    // entry. Permissions are added to it afterwards through that pointer.
    ANode.UserAccess().Add(Item.release());
    return Result;
  }
  static TTesselRemoteWorkspaceAccess* NewEntry(TTesselRemoteWorkspace& AWorkspace,
                                                TTesselRemoteWorkspaceAbstractFile& ANode,
                                                TTesselRemoteWorkspaceUserGroup* AGroup) {
    auto Item = TTesselRemoteWorkspaceUserGroupAccess::Create(&AWorkspace);
    Item->SetUserGroup(AGroup);
    TTesselRemoteWorkspaceAccess* const Result = Item.get();
    ANode.UserGroupAccess().Add(Item.release());
    return Result;
  }

  template <class TParty>
  void AddAccess(TTesselRemoteWorkspaceAbstractFile& ANode, TParty* AParty) {
    // 300 does not fit into 8 bits and must come out as 44, on both paths that are compared later.
    static constexpr std::int32_t Values[] = {0, 1, 2, 3, 4, -1, 9, 300};
    // Zero is possible and gives an entry without permissions. Names are drawn independently, so
    // an entry may also hold the same policy twice with different values; both paths have to
    // resolve that alike.
    const int Count = std::uniform_int_distribution<int>(0, 4)(FRandom);
    std::vector<std::pair<UString, std::int32_t>> Permissions;
    for (int I = 0; I < Count; ++I) {
      // Mostly a few common names, so that entries meet on the walk up.
      const std::size_t Name =
          Chance(4) ? std::uniform_int_distribution<std::size_t>(0, 12)(FRandom)
                    : std::uniform_int_distribution<std::size_t>(0, Names.size() - 1)(FRandom);
      Permissions.emplace_back(Names[Name],
                               Values[std::uniform_int_distribution<int>(0, 7)(FRandom)]);
    }
    TTesselRemoteWorkspaceAccess* const Entry = NewEntry(*B, ANode, AParty);
    for (const auto& [Name, Value] : Permissions) {
      auto Permission = TTesselRemoteWorkspacePermission::Create(B.Get());
      Permission->SetPolicyName(Name);
      Permission->SetValue(Value);
      Entry->Permissions().Add(Permission.release());
    }
  }

  std::mt19937 FRandom;
};

// Uses the profile as the reference for the direct lookup. Each combination of user, node ID and
// policy must give the same value, including a user who does not exist, an unknown ID, hidden
// nodes and the root's own ID.
TEST_F(ProfileTest, EffectivePolicyValueAnswersAsTheProfileOverRandomTrees) {
  const TGUID Unknown = StringToGUID(u"{12345678-0000-0000-0000-000000000000}");
  int Compared = 0;
  std::set<std::int32_t> Seen;
  for (std::uint32_t Seed = 1; Seed <= 12; ++Seed) {
    SCOPED_TRACE(Seed);
    TRandomWorkspace W(Seed);
    std::vector<TGUID> IDs = {TGUID(), Unknown};
    for (const TTesselRemoteWorkspaceAbstractFile* Node : W.Nodes) {
      IDs.push_back(Node->ID());
    }
    std::vector<UString> UserNames = {u"nobody"};
    for (const TTesselRemoteWorkspaceUser* U : W.Users) {
      UserNames.push_back(U->Name());
    }
    for (const UString& Name : UserNames) {
      // One profile serves all IDs and policies of a user, whereas EffectivePolicyValue starts
      // from the workspace on each call.
      const auto Profile = ProfileOf(W.B, Name);
      for (const TGUID& ID : IDs) {
        for (const UString& Policy : W.Names) {
          ASSERT_EQ(EffectivePolicyValue(*W.B, Name, ID, Policy),
                    Profile->GetPolicyValue(ID, Policy))
              << ToUtf8(Name) << " " << ToUtf8(GUIDToString(ID)) << " " << ToUtf8(Policy);
          ++Compared;
          Seen.insert(Profile->GetPolicyValue(ID, Policy));
        }
      }
    }
  }
  // Even a tree of nothing but the root gives 3 IDs, 7 user names and 64 policies, so 1344
  // comparisons per seed and 16128 over 12 seeds. A smaller count means that a loop ran empty.
  EXPECT_GT(Compared, 10000);
  // The trees reach every kind of answer: none, defaults, stored values (one
  // above 127 cut to 8 bits), administrators.
  for (const std::int32_t Value : {-1, 1, 2, 3, 4, 9, 44, 127}) {
    EXPECT_EQ(Seen.count(Value), 1u) << Value;
  }
}

// Shows where the two answers part. The profile gives a sub-administrator 127 for any ID, while
// EffectivePolicyValue does so only below folders of the user's own tenant and otherwise applies
// entries and defaults.
TEST_F(ProfileTest, ASubAdministratorGetsAllRightsOnlyInTheOwnTenantsFolders) {
  TWorkspaceBuilder B;
  B.Policies();
  TTesselRemoteWorkspaceTenant* Own = B.Tenant(u"Own");
  TTesselRemoteWorkspaceTenant* Other = B.Tenant(u"Other");
  TTesselRemoteWorkspaceUser* Sub = B.User(u"Sub", Own);
  Sub->SetAdmin(true);
  TTesselRemoteWorkspaceFolder* OwnFolder = B.Folder(B.Root(), u"OwnFolder");
  OwnFolder->SetTenant(Own);
  // Has no tenant of its own; the right comes from OwnFolder above it. It also reaches OwnDoc,
  // although a disabled document is normally not found.
  TTesselRemoteWorkspaceFolder* Below = B.Folder(*OwnFolder, u"Below");
  TTesselRemoteWorkspaceDocument* OwnDoc = B.Document(*Below, u"OwnDoc");
  OwnDoc->SetEnabled(false);
  TTesselRemoteWorkspaceFolder* OtherFolder = B.Folder(B.Root(), u"OtherFolder");
  OtherFolder->SetTenant(Other);
  TTesselRemoteWorkspaceFolder* NoTenant = B.Folder(B.Root(), u"NoTenant");
  TTesselRemoteWorkspaceDocument* Top = B.Document(B.Root(), u"Top");
  TTesselRemoteWorkspaceFolder* Hidden = B.Folder(B.Root(), u"Hidden");
  Hidden->SetRemoved(true);
  // Without this entry the folder would answer the default 1. The 2 shows that ordinary entries
  // count for a sub-administrator in another tenant's folder.
  B.Access(*OtherFolder, Sub, {{Open, 2}});

  struct TCase {
    const char* Name;
    TGUID ID;
    UStringView Policy;
    std::int32_t Expected;
  };
  const TCase Cases[] = {
      {"the own tenant's folder", OwnFolder->ID(), Open, 127},
      {"a folder below it", Below->ID(), Open, 127},
      {"a document below it, even disabled", OwnDoc->ID(), Open, 127},
      {"an unknown policy there", OwnFolder->ID(), u"velora.None", 127},
      {"another tenant's folder", OtherFolder->ID(), Open, 2},
      {"a folder without tenant", NoTenant->ID(), Open, 1},
      {"a document in the file space", Top->ID(), Open, 1},
      {"the file space", TGUID(), Open, 1},
      {"an unknown policy elsewhere", NoTenant->ID(), u"velora.None", -1},
      {"a removed folder", Hidden->ID(), Open, -1},
      {"an unknown ID", StringToGUID(u"{12345678-0000-0000-0000-000000000000}"), Open, -1},
  };
  const auto Profile = ProfileOf(B, u"Sub");
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(EffectivePolicyValue(*B, u"sub", Case.ID, Case.Policy), Case.Expected);
    // The profile itself answers 127 everywhere.
    EXPECT_EQ(Profile->GetPolicyValue(Case.ID, Case.Policy), 127);
  }
  // Without its tenant the same user is an administrator everywhere.
  Sub->SetTenant(nullptr);
  // The same question gave -1 in the table above. With the tenant gone, neither the folder nor an
  // unknown policy name limits the answer.
  EXPECT_EQ(EffectivePolicyValue(*B, u"sub", NoTenant->ID(), u"velora.None"), 127);
}

TEST_F(ProfileTest, EffectivePolicyValueFindsOnlyNodesOfTheTree) {
  TWorkspaceBuilder B;
  B.Policies();
  TTesselRemoteWorkspaceUser* U = B.User(u"U");
  TTesselRemoteWorkspaceFolder* F = B.Folder(B.Root(), u"F");
  TTesselRemoteWorkspaceDocument* D = B.Document(*F, u"D");
  // A user, a group and an extracted document are no nodes of the tree.
  TTesselRemoteWorkspaceUserGroup* G = B.Group(u"G");
  F->Documents().Extract(0);
  // IDs of users and groups are valid in the workspace but name no file, so they must not fall
  // through to a default. The root's own ID is refused as well, since the file space is addressed
  // by the null GUID.
  for (const TGUID& ID : {U->ID(), G->ID(), D->ID(), B.Root().ID()}) {
    EXPECT_EQ(EffectivePolicyValue(*B, U, ID, Open), -1);
  }
  // The counter-check: F is still in the tree and answers the default 1, so the -1 results above
  // come from the IDs and not from the user.
  EXPECT_EQ(EffectivePolicyValue(*B, U, F->ID(), Open), 1);
  // A null user is a permitted argument and gets no rights, not even the default at the file
  // space.
  EXPECT_EQ(EffectivePolicyValue(*B, nullptr, TGUID(), Open), -1);
}

} // namespace
} // namespace velora::workspacetest
