// Writes the seeds of RemoteRequestFuzz. SeedWriters runs it as RemoteRequestSeeds <folder>.
#include "fuzz/RemoteMessageSeeds.h"

// Builds each request in memory, with SetID and pushes onto its parameter queue, and hands it to
// WriteSeed with the option byte the fuzz program will read it under.
int RemoteRequestSeedsMain(int argc, char** argv) {
  using namespace velora;
  using namespace velora::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  RegisterRemoteFuzzClasses();
  const std::string Folder = argv[1];

  // Nothing is pushed here, so this seed's queue is empty.
  TTesselRemoteRequest Empty(2);
  Empty.SetID(5);
  WriteSeed(Folder, "empty", 0, Empty);

  // 9 is 8 + 1: step bits 1, from a source of unknown length.
  for (const std::uint8_t Options : {0, 1, 9}) {
    TTesselRemoteRequest Every(4);
    Every.SetID(1);
    PushEveryPlainKind(Every.ParamsQueue());
    WriteSeed(Folder, "every-kind-" + std::to_string(Options), Options, Every);
  }

  TTesselRemoteRequest Texts(3);
  Texts.SetID(6);
  TStringList Lines;
  Lines.Add(u"Klasse 5a");
  Lines.Add(u"Raum 101");
  Texts.ParamsQueue().PushStringList(Lines);
  Texts.ParamsQueue().PushString(UString(300, u'x'));
  Texts.ParamsQueue().PushString(u"");
  WriteSeed(Folder, "texts", 3, Texts);
  return 0;
}
