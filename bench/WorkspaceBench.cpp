// The users workspace of a large installation, 2 000 users, 200 groups of 20
// members, 500 folders (two levels) and 5 000 documents, with access entries
// of a user and a group (two permissions each) on every tenth node: its XML
// form saved and loaded with protected passwords (AES-256-GCM per user)
// beside the same workspace with empty passwords, the baseline that shows
// what the protection adds (goal: within 1.1x). Loads go into a new workspace
// each iteration, made and freed outside the timing.
#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselStreams.h"
#include "server/TesselRemoteWorkspace.h"
#include "server/VELPasswordProtection.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

namespace velora {
namespace {

// These counts interlock: 200 groups of 20 make 4,000 memberships over 2,000 users, so each user
// is in exactly two groups, and 5,000 documents over 500 folders make ten per folder. Changing one
// count shifts these ratios.
constexpr int UserCount = 2000;
constexpr int GroupCount = 200;
constexpr int MembersPerGroup = 20;
constexpr int FolderCount = 500;
constexpr int DocumentCount = 5000;

// The bytes follow a fixed formula, so every run uses the same key. The static is built on the
// first call and then shared, so the workspace that saves and the one that loads hold the same
// protection object.
std::shared_ptr<const TVELPasswordProtection> BenchKey() {
  std::array<std::uint8_t, TVELPasswordProtection::KeySize> Key{};
  for (std::size_t I = 0; I < Key.size(); ++I) {
    Key[I] = static_cast<std::uint8_t>(I * 7 + 1);
  }
  static const auto Result = std::make_shared<const TVELPasswordProtection>(Key);
  return Result;
}

// The static's initialiser runs the three registrations on the first call only, however many
// workspaces are made.
void Register() {
  static const bool Done = [] {
    RegisterTesselDataObjectsClasses();
    RegisterTesselDataChangeLogClasses();
    RegisterTesselRemoteWorkspaceClasses();
    return true;
  }();
  (void)Done;
}

// Builds users, then groups, then folders and documents, then access entries, because each stage
// refers to objects of the earlier ones through the raw pointers kept in the vectors. Those
// pointers are taken before release() empties the smart pointer.
TTesselDataPtr<TTesselRemoteWorkspace> MakeWorkspace(bool DoPasswords) {
  Register();
  auto W = TTesselRemoteWorkspace::Create();
  W->SetPasswordProtection(BenchKey());
  std::vector<TTesselRemoteWorkspaceUser*> Users;
  for (int I = 0; I < UserCount; ++I) {
    auto U = TTesselRemoteWorkspaceUser::Create(W.get());
    U->SetName(Format(u"user%d", {I}));
    U->SetLastname(Format(u"Lastname %d", {I}));
    U->SetEMail(Format(u"user%d@school.example", {I}));
    // A different password per user; the largest factor, 1999 * 7919 = 15,830,081, still fits an
    // int.
    U->SetPassword(DoPasswords ? Format(u"Kennwort-%d!", {I * 7919}) : UString());
    Users.push_back(U.get());
    W->Users().Add(U.release());
  }
  std::vector<TTesselRemoteWorkspaceUserGroup*> Groups;
  for (int I = 0; I < GroupCount; ++I) {
    auto G = TTesselRemoteWorkspaceUserGroup::Create(W.get());
    G->SetName(Format(u"group%d", {I}));
    G->SetDescription(u"Fachgruppe");
    for (int M = 0; M < MembersPerGroup; ++M) {
      // The modulo wraps after 100 groups: group 0 and group 100 both hold users 0 to 19.
      TTesselRemoteWorkspaceUser* const U =
          Users[static_cast<std::size_t>((I * MembersPerGroup + M) % UserCount)];
      G->Members().Add(U);
      // The membership is entered on both sides here, in the group's list and in the user's.
      U->Memberships().Add(G.get());
    }
    Groups.push_back(G.get());
    W->UserGroups().Add(G.release());
  }
  std::vector<TTesselRemoteWorkspaceAbstractFile*> Nodes;
  std::vector<TTesselRemoteWorkspaceFolder*> Folders;
  for (int I = 0; I < FolderCount; ++I) {
    auto F = TTesselRemoteWorkspaceFolder::Create(W.get());
    F->SetName(Format(u"Folder %d", {I}));
    TTesselRemoteWorkspaceFolder* const Raw = F.get();
    // Every tenth folder at the top, the others below one of those.
    if (I % 10 == 0) {
      W->FileSpace().Folders().Add(F.release());
    } else {
      // Rounds down to the top folder of the same ten, which is already in the vector: folder 37
      // goes below folder 30.
      Folders[static_cast<std::size_t>(I / 10 * 10)]->Folders().Add(F.release());
    }
    Folders.push_back(Raw);
    Nodes.push_back(Raw);
  }
  for (int I = 0; I < DocumentCount; ++I) {
    auto D = TTesselRemoteWorkspaceDocument::Create(W.get());
    D->SetName(Format(u"Plan %d", {I}));
    D->SetFilePrefix(u"Plan");
    D->SetFileExtension(u"xml");
    Nodes.push_back(D.get());
    Folders[static_cast<std::size_t>(I % FolderCount)]->Documents().Add(D.release());
  }
  auto Permit = [&W](TTesselRemoteWorkspaceAccess& AnEntry) {
    for (const UStringView Name : {u"velora.Document.Open", u"velora.Document.Edit"}) {
      auto P = TTesselRemoteWorkspacePermission::Create(W.get());
      P->SetPolicyName(Name);
      P->SetValue(2);
      AnEntry.Permissions().Add(P.release());
    }
  };
  // Nodes holds 500 folders, then 5,000 documents, so a step of 10 picks 550 nodes. The 50 folders
  // among them are exactly the top ones, and the 500 documents all lie directly in top folders; no
  // subfolder gets an entry of its own.
  for (std::size_t I = 0; I < Nodes.size(); I += 10) {
    auto UA = TTesselRemoteWorkspaceUserAccess::Create(W.get());
    UA->SetUser(Users[I % Users.size()]);
    Permit(*UA);
    Nodes[I]->UserAccess().Add(UA.release());
    auto GA = TTesselRemoteWorkspaceUserGroupAccess::Create(W.get());
    GA->SetUserGroup(Groups[I % Groups.size()]);
    Permit(*GA);
    Nodes[I]->UserGroupAccess().Add(GA.release());
  }
  return W;
}

std::string SavedXML(const TTesselRemoteWorkspace& AWorkspace) {
  TTesselMemoryStream Stream;
  SaveStorageToXMLStream(AWorkspace, Stream);
  // Copies the bytes out, since the stream's memory ends with this function.
  return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                     static_cast<std::size_t>(Stream.GetSize()));
}

void BM_WorkspaceSaveXML(benchmark::State& AState) {
  const auto W = MakeWorkspace(AState.range(0) != 0);
  std::size_t Bytes = 0;
  for (auto _ : AState) {
    TTesselMemoryStream Stream;
    SaveStorageToXMLStream(*W, Stream);
    Bytes = static_cast<std::size_t>(Stream.GetSize());
    benchmark::DoNotOptimize(Stream.Memory());
  }
  // Each argument's rate rests on the size of its own XML, so the two cases are compared by time,
  // not by bytes per second.
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations() * Bytes));
  AState.SetLabel(AState.range(0) != 0 ? "protected passwords" : "empty passwords");
}
BENCHMARK(BM_WorkspaceSaveXML)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WorkspaceLoadXML(benchmark::State& AState) {
  // MakeWorkspace also registers the classes, before the loop creates its first workspace. The
  // source workspace is freed at the end of this statement.
  const std::string Text = SavedXML(*MakeWorkspace(AState.range(0) != 0));
  for (auto _ : AState) {
    AState.PauseTiming();
    auto W = TTesselRemoteWorkspace::Create();
    W->SetPasswordProtection(BenchKey());
    AState.ResumeTiming();
    TReadOnlyMemoryStream Stream(Text.data(), static_cast<std::int64_t>(Text.size()));
    W->LoadFromXMLStream(Stream);
    // A spot check: the user count, and one password only where passwords were saved, as an empty
    // one is correct in the baseline.
    if (W->Users().Count() != UserCount ||
        (AState.range(0) != 0 && W->Users().GetItem(1)->Password().empty())) {
      AState.SkipWithError("the workspace did not load whole");
    }
    AState.PauseTiming();
    W.reset();
    // The timer must run again here, because the next iteration starts by pausing it.
    AState.ResumeTiming();
  }
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations() * Text.size()));
  AState.SetLabel(AState.range(0) != 0 ? "protected passwords" : "empty passwords");
}
BENCHMARK(BM_WorkspaceLoadXML)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velora
