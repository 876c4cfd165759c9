/*
 * Checks how the effective value of a policy is found for a user on a node, how stored values are
 * changed, and what the registered catalogue holds. GetDeepValue walks from the node up through
 * its parents: a non-zero own value of an enabled user wins, then the largest value above 0 from
 * the user's groups with an entry there, and past the top the catalogue default applies. GetValue
 * reads a single node without walking, and SetValue changes only entries that exist. The builder's
 * policy manager comes with the catalogue already registered.
 */
#include "WorkspaceTestSupport.h"

#include "foundation/TesselI18n.h"

#include <functional>

namespace velora::workspacetest {
namespace {

constexpr UStringView Open = u"velora.Document.Open";

// A user U in the groups G1 and G2, a group X without U; a folder F in the
// file space and a document D in F.
struct TPolicyTree {
  // The initializers run in declaration order and build on each other: B comes first, the users
  // before the groups that list them, and F before D. Reordering the members would use pointers
  // that are not set yet.
  TWorkspaceBuilder B;
  TTesselRemoteWorkspaceUser* U = B.User(u"U");
  TTesselRemoteWorkspaceUser* Other = B.User(u"Other");
  TTesselRemoteWorkspaceUserGroup* G1 = B.Group(u"G1", {U});
  TTesselRemoteWorkspaceUserGroup* G2 = B.Group(u"G2", {U});
  TTesselRemoteWorkspaceUserGroup* X = B.Group(u"X", {Other});
  TTesselRemoteWorkspaceFolder* F = B.Folder(B.Root(), u"F");
  TTesselRemoteWorkspaceDocument* D = B.Document(*F, u"D");
  TTesselRemoteWorkspacePolicyManager& M = B.Policies();
};

TEST_F(WorkspaceTest, EffectiveValuesFollowTheResolutionRule) {
  struct TCase {
    const char* Name;
    std::function<void(TPolicyTree&)> Arrange;
    // The node asked about: 0 none, 1 the file space, 2 F, 3 D.
    int Node;
    UStringView Policy;
    std::int32_t Expected;
  };
  using T = TPolicyTree;
  const TCase Cases[] = {
      {"an unknown name on a node", [](T&) {}, 3, u"velora.NoSuchPolicy", -1},
      {"an unknown name without a node", [](T&) {}, 0, u"velora.NoSuchPolicy", -1},
      {"a known name without a node", [](T&) {}, 0, Open, 1},
      {"the default of the teacher names", [](T&) {}, 0, u"veloraPL.TeacherNames", 2},
      {"nothing set anywhere", [](T&) {}, 3, Open, 1},
      {"the own value beats a larger group value",
       [](T& A) {
         A.B.Access(*A.D, A.U, {{Open, 2}});
         A.B.Access(*A.D, A.G1, {{Open, 3}});
       },
       3, Open, 2},
      {"the largest value of the groups with entries",
       [](T& A) {
         A.B.Access(*A.D, A.G1, {{Open, 2}});
         A.B.Access(*A.D, A.G2, {{Open, 3}});
       },
       3, Open, 3},
      {"a group entry without the permission ends in the default",
       [](T& A) {
         // G1 has an entry on D, so it is asked there. It finds no value on D, F or the file space
         // and answers with the default 1. That is above 0 and ends the user's walk on D, so the 2
         // on F is never reached.
         A.B.Access(*A.F, A.U, {{Open, 2}});
         A.B.Access(*A.D, A.G1);
       },
       3, Open, 1},
      {"a group without the user changes nothing",
       [](T& A) {
         A.B.Access(*A.F, A.U, {{Open, 2}});
         A.B.Access(*A.D, A.X, {{Open, 3}});
       },
       3, Open, 2},
      {"an entry on the file space reaches the folder",
       [](T& A) {
         A.B.Access(A.B.Root(), A.U, {{Open, 2}});
       },
       2, Open, 2},
      {"an entry on the file space reaches the document",
       [](T& A) {
         A.B.Access(A.B.Root(), A.U, {{Open, 2}});
       },
       3, Open, 2},
      {"a disabled user's own values count nowhere",
       [](T& A) {
         A.U->SetEnabled(false);
         // The value is set on all three nodes, so a walk that honoured it on just one of them
         // would return 3 instead of the default.
         for (TTesselRemoteWorkspaceAbstractFile* N :
              std::initializer_list<TTesselRemoteWorkspaceAbstractFile*>{&A.B.Root(), A.F, A.D}) {
           A.B.Access(*N, A.U, {{Open, 3}});
         }
       },
       3, Open, 1},
      {"a disabled user's groups still apply",
       [](T& A) {
         A.U->SetEnabled(false);
         A.B.Access(*A.D, A.G1, {{Open, 2}});
       },
       3, Open, 2},
      {"a disabled group's entry yields the default",
       [](T& A) {
         // The entry of a disabled group still ends the walk: it counts as the default 1, and
         // neither its stored 3 nor the user's 2 on the folder is used.
         A.G1->SetEnabled(false);
         A.B.Access(*A.F, A.U, {{Open, 2}});
         A.B.Access(*A.D, A.G1, {{Open, 3}});
       },
       3, Open, 1},
      {"a stored 0 is no value",
       [](T& A) {
         // A 0 reads the same as a missing permission, so the walk goes on from D to F and finds
         // the 2.
         A.B.Access(*A.F, A.U, {{Open, 2}});
         A.B.Access(*A.D, A.U, {{Open, 0}});
       },
       3, Open, 2},
      {"a stored value outside the value list stands",
       [](T& A) {
         A.B.Access(*A.D, A.U, {{Open, 9}});
       },
       3, Open, 9},
      {"a negative group value never replaces 0",
       [](T& A) {
         // The group maximum starts at 0, and -4 does not raise it. D therefore yields nothing,
         // and the walk continues to F.
         A.B.Access(*A.F, A.U, {{Open, 2}});
         A.B.Access(*A.D, A.G1, {{Open, -4}});
       },
       3, Open, 2}, // the group gave nothing above 0: the user's folder value
      {"a group resolves upward on its own",
       [](T& A) {
         // The empty entry on D only brings G1 into play. The group then walks from D over F to
         // the file space by itself and returns the 3 stored there.
         A.B.Access(A.B.Root(), A.G1, {{Open, 3}});
         A.B.Access(*A.D, A.G1);
       },
       3, Open, 3},
  };
  for (const TCase& Case : Cases) {
    // A new tree for each case keeps access entries and disabled accounts from carrying over into
    // the next one.
    TPolicyTree A;
    Case.Arrange(A);
    const TTesselRemoteWorkspaceAbstractFile* const Nodes[] = {nullptr, &A.B.Root(), A.F, A.D};
    EXPECT_EQ(A.M.GetDeepValue(A.U, Nodes[Case.Node], Case.Policy), Case.Expected) << Case.Name;
  }
}

TEST_F(WorkspaceTest, NegativeGroupValuesAndOwnValuesReadAsStored) {
  TPolicyTree A;
  A.B.Access(*A.D, A.G1, {{Open, -4}});
  // The group itself answers its stored value; for the user it never beats 0,
  // so the walk goes on to the folder and up to the default.
  EXPECT_EQ(A.M.GetDeepValue(A.G1, A.D, Open), -4);
  EXPECT_EQ(A.M.GetDeepValue(A.U, A.D, Open), 1);
  A.B.Access(*A.D, A.U, {{Open, -2}});
  // An own value counts as soon as it is not 0, so -2 is returned even by the deep lookup, unlike
  // the group's -4 above.
  EXPECT_EQ(A.M.GetValue(A.U, A.D, Open), -2);
  EXPECT_EQ(A.M.GetDeepValue(A.U, A.D, Open), -2);
  // GetValue answers 0 both without a node and without an entry; it does not fall back to the
  // default as GetDeepValue does.
  EXPECT_EQ(A.M.GetValue(A.U, nullptr, Open), 0);
  EXPECT_EQ(A.M.GetValue(A.G2, A.D, Open), 0);
}

TEST_F(WorkspaceTest, SetValueChangesOnlyExistingEntries) {
  TPolicyTree A;
  A.B->ChangeLog().Activate();
  TTesselRemoteWorkspaceUserAccess* const Entry = A.B.Access(*A.D, A.U, {{Open, 2}});
  TTesselRemoteWorkspaceUserGroupAccess* const GroupEntry = A.B.Access(*A.D, A.G1);
  A.M.SetValue(A.U, *A.D, Open, 5);
  EXPECT_EQ(Entry->Permissions().Find(Open)->Value(), 5);
  A.M.SetValue(A.U, *A.D, Open, 0);
  EXPECT_EQ(Entry->Permissions().Count(), 0) << "below 1 removes";
  // Removing a permission that is already gone must not add a row holding 0.
  A.M.SetValue(A.U, *A.D, Open, 0);
  EXPECT_EQ(Entry->Permissions().Count(), 0);
  A.M.SetValue(A.U, *A.D, u"velora.Document.Edit", 3);
  ASSERT_EQ(Entry->Permissions().Count(), 1) << "a new permission in the entry";
  EXPECT_EQ(Entry->Permissions().GetItem(0)->PolicyName(), u"velora.Document.Edit");
  EXPECT_EQ(Entry->Permissions().GetItem(0)->Value(), 3);
  A.M.SetValue(A.U, *A.F, Open, 3);
  EXPECT_EQ(A.F->UserAccess().Count(), 0) << "no entry is created";
  A.M.SetValue(A.G1, *A.D, Open, 4);
  EXPECT_EQ(GroupEntry->Permissions().Find(Open)->Value(), 4);
  A.M.SetValue(A.G2, *A.D, Open, 4);
  EXPECT_EQ(A.D->UserGroupAccess().Count(), 1);
  // The changes are journaled; a value set again journals nothing.
  const std::int32_t Journaled = A.B->ChangeLog().OperationCount();
  EXPECT_GT(Journaled, 0);
  // G1 already holds 4 on D from the call above, so the operation count must stay as it was.
  A.M.SetValue(A.G1, *A.D, Open, 4);
  EXPECT_EQ(A.B->ChangeLog().OperationCount(), Journaled);
}

// --- The catalogue ---------------------------------------------------------------------------

TEST_F(WorkspaceTest, TheCatalogueHoldsItsRowsInOrder) {
  TWorkspaceBuilder B;
  const TTesselRemoteWorkspacePolicyList& Policies = B.Policies().Policies();
  // An assertion, because the rows below are fetched by index up to 62 and a shorter list would
  // make those lookups meaningless.
  ASSERT_EQ(Policies.GetCount(), 63);
  EXPECT_EQ(RemotePolicyCount(), 63);
  struct TRow {
    std::int32_t Index;
    const char16_t* Name;
    const char16_t* Text;
    std::int32_t Group;
    std::int32_t Default;
  };
  const TRow Rows[] = {
      {0, u"velora.Folder.CreateSubFolders", u"Planordner erstellen", 1, 1},
      {6, u"velora.Document.Open", u"Plandateien \u00F6ffnen", 1, 1},
      {10, u"velora.Document.Open", u"Plandatei \u00F6ffnen", 2, 1},
      {40, u"velora.TimeTablePlanner", u"Ansicht \"Stundenplan\" anzeigen", 6, 1},
      {59, u"veloraPL.TeacherNames", u"Velora KITRAN/ARVEL Lehrernamen anzeigen", 10, 2},
      {62, u"veloraArvel.ChangeReminder", u"\u00C4nderungserinnerung empfangen", 11, 1},
  };
  for (const TRow& Row : Rows) {
    const TTesselRemoteWorkspacePolicy* const P = Policies.GetItem(Row.Index);
    EXPECT_EQ(P->PolicyName(), Row.Name);
    EXPECT_EQ(P->PolicyText(), Row.Text);
    EXPECT_EQ(P->PolicyGroup(), Row.Group);
    EXPECT_EQ(P->PolicyDefaultValue(), Row.Default);
  }
  std::int32_t NotOne = 0;
  std::int32_t LastGroup = 0;
  for (std::int32_t I = 0; I < Policies.GetCount(); ++I) {
    const TTesselRemoteWorkspacePolicy* const P = Policies.GetItem(I);
    EXPECT_EQ(P->PolicyParent(), P->PolicyName());
    EXPECT_TRUE(P->PolicyScope().Empty());
    EXPECT_GE(P->PolicyGroup(), LastGroup) << "groups ascend through the table";
    LastGroup = P->PolicyGroup();
    NotOne += P->PolicyDefaultValue() != 1 ? 1 : 0;
    EXPECT_GE(P->PolicyValues().GetCount(), 2);
  }
  EXPECT_EQ(NotOne, 1) << "only the teacher names default to 2";
  // Two rows carry this name, 6 in group 1 and 10 in group 2. Find returns the first, so the
  // second can be reached by index only; comparing pointers tells them apart, as both default to
  // 1.
  EXPECT_EQ(Policies.Find(u"velora.Document.Open"), Policies.GetItem(6)) << "the group-1 row";
  EXPECT_EQ(Policies.Find(u"velora.document.open"), nullptr) << "names compare exactly";
}

TEST_F(WorkspaceTest, ValueListsKeepTheirOrderAndTexts) {
  TWorkspaceBuilder B;
  const TTesselRemoteWorkspacePolicyList& Policies = B.Policies().Policies();
  const TTesselRemoteWorkspacePolicyValueList& Classes =
      Policies.Find(u"velora.EditClasses")->PolicyValues();
  // The argument is the value, not the position: the list is stored as 1, 3, 2, so 3 sits at index
  // 1. A value that is not in the list gives an empty text.
  EXPECT_EQ(Classes.GetValueAsText(3), u"Erlaubt");
  EXPECT_EQ(Classes.GetValueAsText(2), u"Nur Team Klassen");
  EXPECT_EQ(Classes.GetValueAsText(4), u"");
  auto ValuesOf = [&](UStringView AName) {
    std::vector<std::int32_t> Values;
    const TTesselRemoteWorkspacePolicyValueList& List = Policies.Find(AName)->PolicyValues();
    for (std::int32_t I = 0; I < List.GetCount(); ++I) {
      Values.push_back(List.GetItem(I)->Value());
    }
    return Values;
  };
  EXPECT_EQ(ValuesOf(u"velora.EditClasses"), (std::vector<std::int32_t>{1, 3, 2}));
  // The 14 stands between 5 and 6, so the list must not be sorted by value.
  EXPECT_EQ(ValuesOf(u"veloraPL.Timetables"),
            (std::vector<std::int32_t>{1, 2, 3, 4, 5, 14, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(ValuesOf(u"velora.Login"), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(Policies.Find(u"veloraPL.Timetables")->PolicyValues().GetValueAsText(14),
            u"Lehrer: Eigener Plan, alle Vertretungen erlaubt");
  EXPECT_EQ(Policies.Find(u"veloraPL.LogButton")->PolicyValues().GetValueAsText(2), u"Ja");
  // Nothing is checked: a second registration appends the rows again.
  RegisterRemotePolicies(B->PolicyManager());
  EXPECT_EQ(Policies.GetCount(), 126);
}

TEST_F(WorkspaceTest, CaptionsAreTakenInTheLanguageOfTheRegistration) {
  // The lookup has to be in place before the builder is created, because the captions are fetched
  // while the policies are registered. Texts it does not know are returned unchanged, as item 1
  // shows below.
  SetResStringLookup([](const TResString& AResString) -> UString {
    if (UStringView(AResString.Text) == u"Planordner erstellen") {
      return u"Create plan folders";
    }
    return UString(AResString.Text);
  });
  TWorkspaceBuilder B;
  const TTesselRemoteWorkspacePolicyList& Policies = B.Policies().Policies();
  // Resetting before the captions are read proves that the translated text was stored at
  // registration. It also keeps the replacement from reaching later tests, even when an
  // expectation below fails.
  SetResStringLookup(nullptr);
  EXPECT_EQ(Policies.GetItem(0)->PolicyText(), u"Create plan folders");
  EXPECT_EQ(Policies.GetItem(0)->PolicyName(), u"velora.Folder.CreateSubFolders");
  EXPECT_EQ(Policies.GetItem(1)->PolicyText(), u"Planordner konfigurieren");
}

} // namespace
} // namespace velora::workspacetest
