// What the fuzz programs of the workspace and storage services and their seed
// writers share: the classes, fixed GUIDs, and a small site (a server over a
// users workspace with an administrator, a user with document rights and
// one plan document) made anew for every input, so inputs do not meet.
//
// Input: an option byte, then a request as the connection reads it. Option
// bit 0: the call runs in the administrator's session instead of the user's.
#pragma once

#include "model/VELLehrer.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"
#include "server/TesselRemoteWorkspace.h"

#include "foundation/TesselIO.h"
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RemoteMessageFuzzSupport.h"
#include "fuzz/WorkspaceFuzzSupport.h"
#include "server/TesselRemoteServer.h"
#include "server/TesselRemoteUserWorkspace.h"
#include "server/TesselRemoteUsersWorkspace.h"
#include "server/VELRemotePolicies.h"

#include <memory>
#include <string>

namespace velora::fuzz {

inline void RegisterServiceFuzzClasses() {
  static const bool Done = [] {
    RegisterRemoteFuzzClasses();
    RegisterWorkspaceFuzzClasses();
    RegisterTesselRemoteUserWorkspaceClasses();
    RegisterVELModelClasses();
    InstallFixedClock();
    return true;
  }();
  static_cast<void>(Done);
}

inline TGUID FuzzGuid(std::uint8_t ALast) {
  TGUID Result{0x5EED0000, 0, 0, {}};
  Result.D4[7] = ALast;
  return Result;
}
inline const TGUID FuzzDocumentID = FuzzGuid(1);
inline const TGUID FuzzFolderID = FuzzGuid(2);
inline const TGUID FuzzTeacherID = FuzzGuid(3);

// The plan the document's file holds at the start of every input: one teacher.
inline TTesselDataPtr<TVELPlan> MakeFuzzPlan() {
  auto Plan = TVELPlan::Create();
  auto Teacher = TVELLehrer::Create(Plan.get(), FuzzTeacherID);
  Teacher->SetKuerzel(u"MUE");
  Plan->Lehrer().Add(Teacher.release());
  return Plan;
}

// The users workspace: "chef" (administrator), "anna" (may open, edit, make
// documents in the folder), the folder "Plans" with the document.
inline TTesselDataPtr<TTesselRemoteWorkspace> MakeServiceWorkspace(const UString& ARootFolder) {
  auto W = TTesselRemoteWorkspace::Create();
  RegisterRemotePolicies(W->PolicyManager());
  W->SetRootFolder(ARootFolder);
  W->SetFileName(u""); // saves of the workspace write nothing
  auto Chef = TTesselRemoteWorkspaceUser::Create(W.get(), FuzzGuid(10));
  Chef->SetName(u"chef");
  Chef->SetAdmin(true);
  auto* const ChefUser = Chef.release();
  W->Users().Add(ChefUser);
  auto Anna = TTesselRemoteWorkspaceUser::Create(W.get(), FuzzGuid(11));
  Anna->SetName(u"anna");
  Anna->SetPassword(u"geheim");
  Anna->SetCanChangePassword(true);
  auto* const AnnaUser = Anna.release();
  W->Users().Add(AnnaUser);
  auto Folder = TTesselRemoteWorkspaceFolder::Create(W.get(), FuzzFolderID);
  Folder->SetName(u"Plans");
  auto Document = TTesselRemoteWorkspaceDocument::Create(W.get(), FuzzDocumentID);
  Document->SetName(u"Schuljahr");
  Document->SetFilePrefix(u"plan");
  Document->SetFileExtension(u"xml");
  Folder->Documents().Add(Document.release());
  auto Access = TTesselRemoteWorkspaceUserAccess::Create(W.get(), FuzzGuid(12));
  Access->SetUser(AnnaUser);
  std::uint8_t Next = 20;
  for (const char16_t* Policy : {u"velora.Document.Open", u"velora.Document.Edit",
                                 u"velora.Folder.CreateDocuments", u"velora.Folder.Config"}) {
    auto Permission = TTesselRemoteWorkspacePermission::Create(W.get(), FuzzGuid(Next++));
    Permission->SetPolicyName(Policy);
    Permission->SetValue(2);
    Access->Permissions().Add(Permission.release());
  }
  Folder->UserAccess().Add(Access.release());
  W->FileSpace().Folders().Add(Folder.release());
  return W;
}

// A temporary folder of the program's own for the document's file.
inline const std::string& FuzzDataFolder() {
  static const std::string Folder = [] {
    std::string Template =
        (std::filesystem::temp_directory_path() / "velora-service-fuzz-XXXXXX").string();
    if (mkdtemp(Template.data()) == nullptr) {
      Fail("no temporary folder");
    }
    return Template;
  }();
  return Folder;
}

// The server, its workspace and the two sessions of one input.
class TServiceFuzzSite {
public:
  TServiceFuzzSite()
      : Users(std::make_shared<TTesselRemoteUsersWorkspace>(
            MakeServiceWorkspace(FromUtf8(FuzzDataFolder())), AdminPassword)) {
    Server.SetVersion(RemoteProtocolVersion);
    Server.WorkspaceManager().SetWorkspace(Users);
  }
  ~TServiceFuzzSite() { Server.ClearSessions(); }
  TServiceFuzzSite(const TServiceFuzzSite&) = delete;
  TServiceFuzzSite& operator=(const TServiceFuzzSite&) = delete;

  // After the services are added: the sessions, and the plan's file anew.
  void Start() {
    MakeFuzzPlan()->SaveToFile(
        Users->Workspace().FileSpace().FindDocument(FuzzDocumentID)->FileName());
    Chef = Server.SessionManager().CreateSession(u"chef", u"");
    Anna = Server.SessionManager().CreateSession(u"anna", u"geheim");
  }
  // Reads the request of the input into a call of the chosen session; false
  // when it does not read.
  std::unique_ptr<TTesselRemoteCall> ReadCall(TInput AnInput) {
    auto Call =
        std::make_unique<TTesselRemoteCall>((AnInput.Options & 1) != 0 ? *Chef : *Anna, Server);
    if (!Guarded([&] { ReadMessage(Call->Request(), AnInput.Data, 0); })) {
      return nullptr;
    }
    return Call;
  }

  TVELFixedAdminPassword AdminPassword{u""};
  std::shared_ptr<TTesselRemoteUsersWorkspace> Users;
  TTesselRemoteServer Server;
  TTesselRemoteSessionPtr Chef;
  TTesselRemoteSessionPtr Anna;
};

} // namespace velora::fuzz
