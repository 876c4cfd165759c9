// Writes the seeds of RemoteResponseFuzz. SeedWriters runs it as RemoteResponseSeeds <folder>.
#include "fuzz/RemoteMessageSeeds.h"

int RemoteResponseSeedsMain(int argc, char** argv) {
  using namespace velora;
  using namespace velora::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  RegisterRemoteFuzzClasses();
  const std::string Folder = argv[1];

  TTesselRemoteResponse Error;
  Error.SetErrorCode(3);
  Error.SetErrorMessage(u"Das Dokument ist gesperrt.");
  WriteSeed(Folder, "error", 0, Error);

  for (const std::uint8_t Options : {0, 2, 10}) {
    TTesselRemoteResponse Every;
    PushEveryPlainKind(Every.ParamsQueue());
    WriteSeed(Folder, "every-kind-" + std::to_string(Options), Options, Every);
  }

  // Objects: a list owning boxes, and one box standing twice.
  TTesselRemoteResponse Objects;
  auto List = std::make_unique<TTesselArrayList>();
  auto* Shared = new TTesselString(u"geteilt");
  List->Add(Shared);
  List->Add(new TTesselLongWord(17));
  Objects.ParamsQueue().PushObject(std::move(List));
  Objects.ParamsQueue().PushObject(Shared);
  Objects.ParamsQueue().PushObject(std::make_unique<TTesselGuid>());
  WriteSeed(Folder, "objects", 0, Objects);

  // A Binary larger than a read-ahead piece, from a source of unknown length.
  TTesselRemoteResponse Large;
  auto Binary = std::make_unique<TTesselMemoryStream>();
  Binary->SetSize(70000);
  Large.ParamsQueue().PushBinary(std::move(Binary));
  WriteSeed(Folder, "large-binary", 8, Large);
  return 0;
}
