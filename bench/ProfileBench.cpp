// A user's login profile on the users workspace of a large installation
// (2 000 users, 200 groups of 20 members, 500 folders on two levels, 5 000
// documents, access entries of a user and a group on every tenth node, the
// catalogue of 63 policies): building it, building and writing it as the
// login answer, and beside them one EffectivePolicyValue on a document two
// folders deep, which answers the same question without the profile (goal:
// at least 100 times faster than building it).
#include "dataobjects/TesselDataChangeLog.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselIO.h"
#include "server/TesselRemoteUserWorkspaceCreator.h"
#include "server/TesselRemoteWorkspace.h"
#include "server/VELRemotePolicies.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace velora {
namespace {

// The counts fix the shape that the index arithmetic below yields. 200 groups of 20 fill 4 000
// seats for 2 000 users, so each user sits in two groups. The tree has 500 folders and 5 000
// documents, ten to a folder.
constexpr int UserCount = 2000;
constexpr int GroupCount = 200;
constexpr int MembersPerGroup = 20;
constexpr int FolderCount = 500;
constexpr int DocumentCount = 5000;

struct TLargeWorkspace {
  TTesselDataPtr<TTesselRemoteWorkspace> W;
  // A user with entries of its own and of its group, and a deep document.
  UString UserName;
  TGUID DocumentID;
};

// Built on the first call, outside the timed loops, and then shared by the benchmarks as const.
// The classes are registered before the first object is created.
const TLargeWorkspace& Large() {
  static const TLargeWorkspace Result = [] {
    RegisterTesselDataObjectsClasses();
    RegisterTesselDataChangeLogClasses();
    RegisterTesselRemoteWorkspaceClasses();
    TLargeWorkspace L;
    L.W = TTesselRemoteWorkspace::Create();
    TTesselRemoteWorkspace& W = *L.W;
    RegisterRemotePolicies(W.PolicyManager());
    std::vector<TTesselRemoteWorkspaceUser*> Users;
    for (int I = 0; I < UserCount; ++I) {
      auto U = TTesselRemoteWorkspaceUser::Create(&W);
      U->SetName(Format(u"user%d", {I}));
      // The raw pointer is kept before release() empties U; it stays usable because the workspace
      // holds the user from then on.
      Users.push_back(U.get());
      W.Users().Add(U.release());
    }
    std::vector<TTesselRemoteWorkspaceUserGroup*> Groups;
    for (int I = 0; I < GroupCount; ++I) {
      auto G = TTesselRemoteWorkspaceUserGroup::Create(&W);
      G->SetName(Format(u"group%d", {I}));
      for (int M = 0; M < MembersPerGroup; ++M) {
        // Group 0 takes users 0 to 19, and group 100 starts at 2 000 % 2 000 = 0 and takes the
        // same ones. User 10 is thus in groups 0 and 100.
        TTesselRemoteWorkspaceUser* const U =
            Users[static_cast<std::size_t>((I * MembersPerGroup + M) % UserCount)];
        // The link is entered on both sides, in the group's members and in the user's memberships.
        // The user is already in W.Users(), so a plain pointer is passed.
        G->Members().Add(U);
        U->Memberships().Add(G.get());
      }
      Groups.push_back(G.get());
      W.UserGroups().Add(G.release());
    }
    std::vector<TTesselRemoteWorkspaceAbstractFile*> Nodes;
    std::vector<TTesselRemoteWorkspaceFolder*> Folders;
    for (int I = 0; I < FolderCount; ++I) {
      auto F = TTesselRemoteWorkspaceFolder::Create(&W);
      F->SetName(Format(u"Folder %d", {I}));
      TTesselRemoteWorkspaceFolder* const Raw = F.get();
      if (I % 10 == 0) {
        W.FileSpace().Folders().Add(F.release());
      } else {
        // Integer division finds the parent: folder 437 goes into 437 / 10 * 10 = 430. The parent
        // has the lower index, so it is already in Folders.
        Folders[static_cast<std::size_t>(I / 10 * 10)]->Folders().Add(F.release());
      }
      Folders.push_back(Raw);
      Nodes.push_back(Raw);
    }
    for (int I = 0; I < DocumentCount; ++I) {
      auto D = TTesselRemoteWorkspaceDocument::Create(&W);
      D->SetName(Format(u"Plan %d", {I}));
      Nodes.push_back(D.get());
      Folders[static_cast<std::size_t>(I % FolderCount)]->Documents().Add(D.release());
    }
    // Takes the base class so that user and group entries get the same two permissions.
    auto Permit = [&W](TTesselRemoteWorkspaceAccess& AnEntry) {
      for (const UStringView Name : {u"velora.Document.Open", u"velora.Document.Edit"}) {
        auto P = TTesselRemoteWorkspacePermission::Create(&W);
        P->SetPolicyName(Name);
        P->SetValue(2);
        AnEntry.Permissions().Add(P.release());
      }
    };
    // Nodes holds the folders at 0 to 499 and the documents from 500 on, so the step of ten meets
    // exactly the 50 top folders and then every tenth document. User 10 gets entries on nodes 10,
    // 2 010 and 4 010. Node 490, the top folder above the deep document, names user 490 and group
    // 90.
    for (std::size_t I = 0; I < Nodes.size(); I += 10) {
      auto UA = TTesselRemoteWorkspaceUserAccess::Create(&W);
      UA->SetUser(Users[I % Users.size()]);
      Permit(*UA);
      Nodes[I]->UserAccess().Add(UA.release());
      auto GA = TTesselRemoteWorkspaceUserGroupAccess::Create(&W);
      GA->SetUserGroup(Groups[I % Groups.size()]);
      Permit(*GA);
      Nodes[I]->UserGroupAccess().Add(GA.release());
    }
    L.UserName = Users[10]->Name();
    // Document 4 999 lies in folder 499, below folder 490.
    L.DocumentID = Nodes.back()->ID();
    return L;
  }();
  return Result;
}

// Counts the folder itself, its documents and, by recursion, its subfolders. A top folder gives 1
// + 10 + 9 * 11 = 110, and the root 1 + 50 * 110 = 5 501.
std::int64_t NodeCount(const TTesselRemoteUserWorkspaceAbstractFolder& AFolder) {
  std::int64_t Result = 1 + AFolder.Documents().Count();
  for (std::int32_t I = 0; I < AFolder.Folders().Count(); ++I) {
    Result += NodeCount(*AFolder.Folders().GetItem(I));
  }
  return Result;
}

void BM_ProfileBuild(benchmark::State& AState) {
  const TLargeWorkspace& L = Large();
  const TTesselRemoteUserWorkspaceCreator Creator(*L.W);
  std::int64_t Nodes = 0;
  for (auto _ : AState) {
    const auto Profile = Creator.CreateProfile(L.UserName);
    // Counting the nodes and freeing the profile at the end of the iteration are both part of the
    // measured time.
    Nodes = NodeCount(Profile->FileSpace());
    benchmark::DoNotOptimize(Profile.get());
  }
  if (Nodes != 1 + FolderCount + DocumentCount) {
    AState.SkipWithError("the profile does not hold every node");
  }
  AState.counters["nodes"] = static_cast<double>(Nodes);
}
BENCHMARK(BM_ProfileBuild)->Unit(benchmark::kMillisecond);

void BM_ProfileBuildAndWrite(benchmark::State& AState) {
  const TLargeWorkspace& L = Large();
  const TTesselRemoteUserWorkspaceCreator Creator(*L.W);
  std::int64_t Bytes = 0;
  for (auto _ : AState) {
    const auto Profile = Creator.CreateProfile(L.UserName);
    TTesselMemoryStream Stream;
    {
      TTesselStreamWriter Writer(Stream, 4096);
      TTesselObjectWriter Objects(Writer);
      Objects.WriteObjectProperties(Profile.get());
    }
    Bytes = Stream.GetSize();
    benchmark::DoNotOptimize(Stream.Memory());
  }
  AState.SetBytesProcessed(AState.iterations() * Bytes);
  AState.counters["bytes"] = static_cast<double>(Bytes);
}
BENCHMARK(BM_ProfileBuildAndWrite)->Unit(benchmark::kMillisecond);

void BM_EffectivePolicyValue(benchmark::State& AState) {
  const TLargeWorkspace& L = Large();
  const auto Profile = TTesselRemoteUserWorkspaceCreator(*L.W).CreateProfile(L.UserName);
  // The profile is built once, before the loop, only to supply the value that the direct lookup
  // must match.
  const std::int32_t Expected = Profile->GetPolicyValue(L.DocumentID, u"velora.Document.Open");
  std::int32_t Value = 0;
  for (auto _ : AState) {
    Value = EffectivePolicyValue(*L.W, L.UserName, L.DocumentID, u"velora.Document.Open");
    benchmark::DoNotOptimize(Value);
  }
  if (Value != Expected) {
    AState.SkipWithError("the answer differs from the profile's");
  }
}
// Reported in microseconds, while the profile benchmarks use milliseconds; convert before
// comparing the two.
BENCHMARK(BM_EffectivePolicyValue)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velora
