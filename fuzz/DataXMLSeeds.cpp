// Writes the seed corpus of the XML fuzz target (DataXMLFuzz): documents that
// our own writer makes of the fuzz document, each behind the option byte 0
// (the whole input at once). SeedWriters runs it as DataXMLSeeds <folder>.
#include "fuzz/DataXMLFuzzSupport.h"
#include "fuzz/FixedClock.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace velora;
using namespace velora::fuzz;

// Builds small storages in memory and saves them as XML seed files. The seed function creates a
// fresh storage, a callback fills it through AddItem, and the result is written behind one option
// byte. GUIDs come from a fixed pattern plus an index, so the seeds name the same objects on each
// run; an index may be used only once per storage. The clock and the data classes are set up
// before the first storage is made.
constexpr TGUID SeedGuid(std::uint32_t AIndex) {
  return TGUID{0x5EED0000 + AIndex, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
}

// Adds a new item to AList, which must be an owning list, and returns a plain pointer for filling
// it in. The pointer is taken before release() hands the item over, and stays valid only while the
// list keeps the item.
TXMLFuzzItem* AddItem(TTesselDataList& AList, TTesselDataStorage& AStorage, std::uint32_t AIndex) {
  TTesselDataPtr<TXMLFuzzItem> Item = TXMLFuzzItem::Create(&AStorage, SeedGuid(AIndex));
  TXMLFuzzItem* Result = Item.get();
  AList.Add(Item.release());
  return Result;
}

void Seed(const std::string& AFolder, const std::string& AName,
          const std::function<void(TXMLFuzzStorage&)>& AFill) {
  auto Storage = TXMLFuzzStorage::Create();
  AFill(*Storage);
  TTesselMemoryStream Stream;
  SaveStorageToXMLStream(*Storage, Stream);
  std::ofstream File(AFolder + "/" + AName, std::ios::binary | std::ios::trunc);
  File.put('\0');
  File.write(reinterpret_cast<const char*>(Stream.Memory()), Stream.GetSize());
  if (!File) {
    std::fprintf(stderr, "cannot write %s\n", AName.c_str());
    std::exit(1);
  }
}

} // namespace

int DataXMLSeedsMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: DataXMLSeeds <folder>\n");
    return 2;
  }
  InstallFixedClock();
  RegisterXMLFuzzClasses();
  const std::string Folder = argv[1];
  Seed(Folder, "empty", [](TXMLFuzzStorage& S) {
    S.SetChanged(0);
    S.SetCreated(0);
  });
  Seed(Folder, "every-kind", [](TXMLFuzzStorage& S) {
    TXMLFuzzItem* Item = AddItem(*S.Items, S, 1);
    Item->Flag = true;
    // The integers lie where a wrong width or sign would show: 200 does not fit a signed byte,
    // 60000 does not fit a signed 16-bit value, and 4294967295 would turn into -1 if read as
    // signed.
    Item->Byte = 200;
    Item->Short = -5;
    Item->Word = 60000;
    Item->Small = -30000;
    Item->LongWord = 4294967295u;
    Item->LongInt = -7;
    Item->Int64 = -9000000000LL;
    // Beyond 2^53, so a detour through a double would change the last digits.
    Item->Comp = 1234567890123456789LL;
    Item->Currency = TCurrency::FromScaled(-12345);
    Item->Single = 0.1f;
    Item->Double = 1e-5;
    // Above the largest double (about 1.8e308), so it needs a long double with a wider exponent.
    Item->Extended = 1.5e400L;
    Item->Moment = 45352.5453125;
    Item->Day = 45352;
    Item->Clock = 0.75;
    Item->Span = TTesselTimeSpan(90061001);
    // Outer spaces, markup characters, quotes, a character outside the 16-bit range, line ends and
    // U+0001, which XML 1.0 does not allow even as a character reference.
    Item->Text = u" a&b <c> \"d\" \u00E4\U0001F600\r\n\t\x01 ";
    Item->Guid = SeedGuid(99);
    Item->Color = clWindowText;
    Item->Brush = TBrush{0x00FF00, TBrushStyle::bsCross};
    Item->Font.Name = u"Arial";
    Item->Font.Style = {TFontStyle::fsItalic};
    Item->Pen = TPen{0x0000FF, TPenMode::pmXor, TPenStyle::psDash, 2};
    Item->Picture = std::make_unique<TBitmap>();
    Item->Picture->SetImage({0x42, 0x4D, 0, 1, 2, 3});
    Item->Ints.Add(1);
    Item->Ints.Add(-2);
    Item->Strings.Add(u"a");
    Item->Strings.Add(u"b c");
    // An empty entry at the end, which must not get lost: the list has three strings, not two.
    Item->Strings.Add(u"");
    Item->Matrix.ChangeDimension(2, 2);
    Item->Matrix.SetValue(1, 1, 300);
  });
  Seed(Folder, "lists-and-references", [](TXMLFuzzStorage& S) {
    TXMLFuzzItem* Parent = AddItem(*S.Items, S, 1);
    TXMLFuzzItem* Child = AddItem(*Parent->Children, S, 2);
    TXMLFuzzItem* Grandchild = AddItem(*Child->Children, S, 3);
    TXMLFuzzItem* Later = AddItem(*S.Items, S, 4);
    Parent->Partner = Later; // read before its object: a placeholder first
    // Points back up to an ancestor, so the graph has a cycle although the ownership remains a
    // tree.
    Grandchild->Partner = Parent;
    // Later is listed twice on purpose, and Child is an item that lives in a nested list, not in
    // Items.
    S.Refs->Add(Later);
    S.Refs->Add(Child);
    S.Refs->Add(Later);
    S.Single = TXMLFuzzItem::Create(&S, SeedGuid(5));
    S.Ref = Grandchild;
    S.SetFileVersion(3);
  });
  Seed(Folder, "dangling-reference", [](TXMLFuzzStorage& S) {
    // The storage holds this object, but no list or owning property does, so only Ref leads to it.
    // Adopt takes the smart pointer, hence the lookup by GUID on the next line.
    S.Adopt(TXMLFuzzItem::Create(&S, SeedGuid(7)));
    S.Ref = static_cast<TTesselDataObject*>(S.ObjectRegistry().GetObject(SeedGuid(7)));
  });
  return 0;
}
