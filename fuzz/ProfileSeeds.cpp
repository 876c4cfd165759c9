// Writes the seed corpus of ProfileFuzz: login profiles our builder and
// writer make from a small workspace (an unknown user's, a teacher's, a
// sub-administrator's), each behind its option byte. SeedWriters runs it as ProfileSeeds <folder>.
#include "dataobjects/TesselDataObjects.h"
#include "foundation/TesselIO.h"
#include "fuzz/FixedClock.h"
#include "server/TesselRemoteUserWorkspaceCreator.h"
#include "server/TesselRemoteWorkspace.h"
#include "server/VELRemotePolicies.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace velora;

// Fixed IDs, so the seeds come out the same in every run.
TGUID NextID() {
  // The counter lives as long as the process and fills only the last byte, so IDs are distinct for
  // 255 calls and the next one would end in 0. This program draws 13, ending in 1 to 13. Creating
  // objects in another order gives them other IDs and so changes the seeds.
  static std::uint8_t Last = 0;
  TGUID Result{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0x00}};
  Result.D4[7] = ++Last;
  return Result;
}

// The list takes the object over from the smart pointer. The returned pointer is only borrowed and
// holds good while the object stays in its list.
template <class T, class TOwner> T* Add(TTesselRemoteWorkspace& AWorkspace, TOwner& AList) {
  auto Item = T::Create(&AWorkspace, NextID());
  T* const Result = Item.get();
  AList.Add(Item.release());
  return Result;
}

void Permit(TTesselRemoteWorkspace& AWorkspace, TTesselRemoteWorkspaceAbstractFile& ANode,
            TTesselRemoteWorkspaceUser* AnUser, UStringView APolicy, std::int32_t AValue) {
  // Two objects are made per call, the entry under the node and the permission under the entry. An
  // existing entry for the same user is not looked for, so a second call would add another one.
  auto* Entry = Add<TTesselRemoteWorkspaceUserAccess>(AWorkspace, ANode.UserAccess());
  Entry->SetUser(AnUser);
  auto* Permission = Add<TTesselRemoteWorkspacePermission>(AWorkspace, Entry->Permissions());
  Permission->SetPolicyName(APolicy);
  Permission->SetValue(AValue);
}

void Seed(const std::string& AFolder, const std::string& AName, char AnOption,
          const TTesselRemoteUserWorkspace& AProfile) {
  TTesselMemoryStream Stream;
  {
    // The inner block ends both writers, the object writer first, before the stream's memory is
    // read. No flush is called here, so bytes still in the 4096-byte buffer have only that moment
    // to reach the stream.
    TTesselStreamWriter Writer(Stream, 4096);
    TTesselObjectWriter Objects(Writer);
    Objects.WriteObjectProperties(&AProfile);
  }
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.put(AnOption);
  File.write(reinterpret_cast<const char*>(Stream.Memory()), Stream.GetSize());
  // A failed open leaves the file in its fail state and the writes after it do nothing, so this
  // one test covers the open too.
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

} // namespace

int ProfileSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ProfileSeeds <folder>\n");
    return 2;
  }
  velora::fuzz::InstallFixedClock();
  RegisterTesselDataObjectsClasses();
  RegisterTesselRemoteWorkspaceClasses();
  const std::string Folder = argv[1];

  auto Workspace = TTesselRemoteWorkspace::Create();
  TTesselRemoteWorkspace& W = *Workspace;
  RegisterRemotePolicies(W.PolicyManager());
  auto* Tenant = Add<TTesselRemoteWorkspaceTenant>(W, W.Tenants());
  Tenant->SetName(u"Schule Nord");
  auto* Teacher = Add<TTesselRemoteWorkspaceUser>(W, W.Users());
  Teacher->SetName(u"Anna");
  Teacher->SetFirstName(u"Anna");
  Teacher->SetLastname(u"M\u00FCller");
  Teacher->SetEMail(u"anna@schule.example");
  Teacher->SetCanChangePassword(true);
  // Being an administrator with a tenant is what sets this user apart from the teacher, who has
  // neither.
  auto* Sub = Add<TTesselRemoteWorkspaceUser>(W, W.Users());
  Sub->SetName(u"Leitung");
  Sub->SetAdmin(true);
  Sub->SetTenant(Tenant);
  auto* Plans = Add<TTesselRemoteWorkspaceFolder>(W, W.FileSpace().Folders());
  Plans->SetName(u"Pl\u00E4ne");
  Plans->SetTenant(Tenant);
  auto* Year = Add<TTesselRemoteWorkspaceFolder>(W, Plans->Folders());
  Year->SetName(u"2024");
  auto* Plan = Add<TTesselRemoteWorkspaceDocument>(W, Year->Documents());
  Plan->SetName(u"Stundenplan");
  Plan->SetDescription(u"Halbjahr 1");
  auto* Top = Add<TTesselRemoteWorkspaceDocument>(W, W.FileSpace().Documents());
  Top->SetName(u"Vertretungen");
  // The teacher's permissions sit on the root, on a document two folders down and on a document
  // directly in the root; the folders between have none. The values include a negative one, and
  // all fit the signed 8 bits that ProfileFuzz checks for.
  Permit(W, W.FileSpace(), Teacher, u"velora.Document.Open", 2);
  Permit(W, *Plan, Teacher, u"veloraPL.Timetables", 14);
  Permit(W, *Top, Teacher, u"velora.Document.Edit", -1);

  const TTesselRemoteUserWorkspaceCreator Creator(W);
  // No user above has this name, which gives the profile of an unknown user.
  Seed(Folder, "unknown-user", '\0', *Creator.CreateProfile(u"niemand"));
  Seed(Folder, "teacher", '\0', *Creator.CreateProfile(u"anna"));
  // Asks for the same user as the seed before; the option byte 1 makes ProfileFuzz choose another
  // trickle step for the reading.
  Seed(Folder, "teacher-trickle", '\1', *Creator.CreateProfile(u"anna"));
  Seed(Folder, "sub-administrator", '\0', *Creator.CreateProfile(u"Leitung"));
  return 0;
}
