// Writes the seeds of StorageServiceFuzz with the protocol client's request
// builders. SeedWriters runs it as StorageServiceSeeds <folder>.
#include "fuzz/RemoteMessageSeeds.h"
#include "fuzz/RemoteServiceFuzzSupport.h"
#include "server/TesselRemoteClient.h"

int StorageServiceSeedsMain(int argc, char** argv) {
  using namespace velora;
  using namespace velora::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  RegisterServiceFuzzClasses();
  const std::string Folder = argv[1];

  for (const std::uint8_t Session : {0, 1}) {
    const std::string Who = Session != 0 ? "-admin" : "-user";
    for (const std::uint16_t Method : {1, 2, 5, 6, 7}) {
      WriteSeed(Folder, "method-" + std::to_string(Method) + Who, Session,
                *DocumentRequest(Method, FuzzDocumentID));
    }
    auto Whole = MakeFuzzPlan();
    auto Teacher = TVELLehrer::Create(Whole.get(), FuzzGuid(41));
    Teacher->SetKuerzel(u"NEU");
    Whole->Lehrer().Add(Teacher.release());
    WriteSeed(Folder, "save" + Who, Session, *SaveDocumentRequest(FuzzDocumentID, *Whole));

    // A log that changes the teacher the plan has (its GUID is fixed; the
    // plan's lists get new GUIDs in every process, so list changes made here
    // meet no list in the program and are refused whole).
    auto Changed = MakeFuzzPlan();
    Changed->ChangeLog().Activate();
    Changed->Lehrer().GetItem(0)->SetBezeichnung(u"M\u00FCller");
    WriteSeed(Folder, "apply" + Who, Session,
              *ApplyDocumentChangesRequest(FuzzDocumentID, Changed->ChangeLog()));

    auto Added = MakeFuzzPlan();
    Added->ChangeLog().Activate();
    auto Teacher2 = TVELLehrer::Create(Added.get(), FuzzGuid(42));
    Teacher2->SetKuerzel(u"ZWO");
    Added->Lehrer().Add(Teacher2.release());
    WriteSeed(Folder, "apply-add" + Who, Session,
              *ApplyDocumentChangesRequest(FuzzDocumentID, Added->ChangeLog()));

    // A log that deletes the teacher.
    auto Deleted = MakeFuzzPlan();
    Deleted->ChangeLog().Activate();
    Deleted->Lehrer().Delete(0);
    WriteSeed(Folder, "apply-delete" + Who, Session,
              *ApplyDocumentChangesRequest(FuzzDocumentID, Deleted->ChangeLog()));
  }
  return 0;
}
