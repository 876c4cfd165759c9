// Writes the seed corpus of the change-log fuzz target: logs journaled by our
// own writer on the fuzz document, each in both forms (first byte 0: plain,
// 1: zlib). SeedWriters runs it as ChangeLogSeeds <folder>.
#include "ChangeLogFuzzSupport.h"

#include "foundation/TesselStreams.h"
#include "foundation/TesselZLib.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace velora;
using namespace velora::fuzz;

void WriteSeed(const std::string& AFolder, const std::string& AName, std::uint8_t AForm,
               TCustomMemoryStream& AStream) {
  std::ofstream File(AFolder + "/" + AName + (AForm == 0 ? ".plain" : ".zlib"), std::ios::binary);
  File.put(static_cast<char>(AForm));
  File.write(reinterpret_cast<const char*>(AStream.Memory()), AStream.Size());
}

void Seed(const std::string& AFolder, const std::string& AName,
          const std::function<void(TFuzzStorage&)>& AChange) {
  auto Storage = MakeFuzzStorage();
  Storage->ChangeLog().SetUserName(u"seed");
  Storage->ChangeLog().Activate();
  AChange(*Storage);
  TTesselMemoryStream Plain;
  Storage->ChangeLog().SaveToStream(Plain);
  WriteSeed(AFolder, AName, 0, Plain);
  TTesselMemoryStream Zipped;
  Storage->ChangeLog().SaveToZipStream(Zipped);
  WriteSeed(AFolder, AName, 1, Zipped);
}

// A log of one modification whose image states a size above 2^31 (the
// journaled size with the top bit set) before the image's own bytes: the
// size is unsigned, so the reader refuses it as more than the bytes left.
void HugeImageSizeSeed(const std::string& AFolder, const std::string& AName) {
  auto Storage = MakeFuzzStorage();
  Storage->ChangeLog().SetUserName(u"seed");
  Storage->ChangeLog().Activate();
  Storage->Item(1)->Value = 7;
  Storage->Item(1)->Change();
  TTesselDataChangeLog& Log = Storage->ChangeLog();
  const auto* Last =
      static_cast<const TTesselDataModification*>(Log.GetOperation(Log.OperationCount() - 1));
  TTesselMemoryStream Plain;
  Log.SaveToStream(Plain);
  // The image is the last field: its size stands right before its bytes.
  const std::uint32_t Size = Last->ObjectDataSize() | 0x80000000u;
  std::uint8_t* SizeAt = Plain.Memory() + Plain.Size() - 4 -
                 static_cast<std::int64_t>(Last->ObjectDataSize());
  for (int I = 0; I < 4; ++I) {
    SizeAt[I] = static_cast<std::uint8_t>(Size >> (8 * I));
  }
  WriteSeed(AFolder, AName, 0, Plain);
  TTesselMemoryStream Zipped;
  {
    TTesselZCompressionStream Zip(Zipped, TTesselZCompressionStream::DefaultLevel);
    Zip.WriteBuffer(Plain.Memory(), Plain.Size());
    Zip.Finish();
  }
  WriteSeed(AFolder, AName, 1, Zipped);
}

} // namespace

int ChangeLogSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string Folder = argv[1];
  Seed(Folder, "empty", [](TFuzzStorage&) {});
  Seed(Folder, "overfilled", [](TFuzzStorage& S) {
    TTesselDataChangeLog Full;
    Full.SetOperationLimit(1);
    S.Item(3)->Children->Clear();
    S.Item(3)->Children->Clear();
    Full.Add(&S.ChangeLog());
    S.ChangeLog().Clear();
    S.ChangeLog().Add(&Full);
  });
  Seed(Folder, "creation", [](TFuzzStorage& S) {
    auto Item = TFuzzItem::Create(&S, FuzzGuid(50));
    Item->Name = u"new";
    Item->Partner = S.Item(0);
    Item->Change();
    S.Items->Insert(1, Item.release());
  });
  Seed(Folder, "modification", [](TFuzzStorage& S) {
    S.Item(1)->Value = 42;
    S.Item(1)->Partner = S.Item(3);
    S.Item(1)->Change();
  });
  Seed(Folder, "release", [](TFuzzStorage& S) {
    S.ChangeLog().Lock();
    auto Lone = TFuzzItem::Create(&S, FuzzGuid(60));
    S.ChangeLog().Unlock();
    Lone.reset();
  });
  Seed(Folder, "lists", [](TFuzzStorage& S) {
    S.Items->Move(0, 3);
    S.Refs->Delete(0);
    S.Refs->Add(S.Item(0));
    TTesselDataObject* Moved = S.Items->Extract(S.Item(1));
    S.Item(2)->Children->Add(Moved);
    S.Item(1)->Children->Clear();
    S.Items->Delete(1);
  });
  HugeImageSizeSeed(Folder, "image-size-above-2g");
  return 0;
}
