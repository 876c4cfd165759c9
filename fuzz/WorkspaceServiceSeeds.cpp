// Writes the seeds of WorkspaceServiceFuzz with the protocol client's request
// builders. SeedWriters runs it as WorkspaceServiceSeeds <folder>.
#include "fuzz/RemoteMessageSeeds.h"
#include "fuzz/RemoteServiceFuzzSupport.h"
#include "server/TesselRemoteClient.h"

int WorkspaceServiceSeedsMain(int argc, char** argv) {
  using namespace velora;
  using namespace velora::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  RegisterServiceFuzzClasses();
  const std::string Folder = argv[1];
  const UString Root = FromUtf8(FuzzDataFolder());

  for (const std::uint8_t Session : {0, 1}) {
    const std::string Who = Session != 0 ? "-admin" : "-user";
    WriteSeed(Folder, "get" + Who, Session, *GetWorkspaceRequest());
    WriteSeed(Folder, "changes" + Who, Session, *GetWorkspaceChangesRequest());
    WriteSeed(Folder, "password" + Who, Session, *ChangePasswordRequest(u"geheim", u"neu"));

    auto Whole = MakeServiceWorkspace(Root);
    Whole->FileSpace().Folders().GetItem(0)->SetName(u"Ersetzt");
    WriteSeed(Folder, "put" + Who, Session, *PutWorkspaceRequest(*Whole));

    // A log that adds a document to the folder and renames the folder.
    auto Changed = MakeServiceWorkspace(Root);
    Changed->ChangeLog().Activate();
    auto Document = TTesselRemoteWorkspaceDocument::Create(Changed.get(), FuzzGuid(40));
    Document->SetName(u"Neu");
    TTesselRemoteWorkspaceFolder* Plans = Changed->FileSpace().Folders().GetItem(0);
    Plans->Documents().Add(Document.release());
    Plans->SetName(u"Pl\u00E4ne");
    WriteSeed(Folder, "apply" + Who, Session, *ApplyWorkspaceChangesRequest(Changed->ChangeLog()));

    // A log that touches a user.
    auto Users = MakeServiceWorkspace(Root);
    Users->ChangeLog().Activate();
    Users->Users().Find(u"anna")->SetAdmin(true);
    WriteSeed(Folder, "apply-user" + Who, Session,
              *ApplyWorkspaceChangesRequest(Users->ChangeLog()));
  }
  return 0;
}
