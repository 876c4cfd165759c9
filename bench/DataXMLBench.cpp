// A storage of 100 000 data objects in the XML form: saving and loading it
// through the storage's XML writer and reader, beside pugixml's bare parse and
// save of the same text (the limits of what the form can cost).
//
// Each object carries its stamps, a name, an integer, a float, a date-time and
// a reference to its predecessor; a second list refers to every tenth object.
// Two shapes of the same objects: all in one owning list (argument 0), and in
// 1000 groups of 100, each group an object owning its list (argument 1), which
// shows the cost of the form apart from that of very long lists. Loading makes
// every object through the data class registry, registers it and resolves its
// references; each iteration loads into a new storage (made and freed outside
// the timing); the reader's parse alone (making the reader) shows what of a
// load is pugixml's. The byte rate is that of the document's text.
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselSystemInfo.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace velora {
namespace {

constexpr int ObjectCount = 100000;

class TBenchItem : public TTesselDataObject {
  VELORA_DATA_CLASS(TBenchItem, TTesselDataObject, u"BenchItem", u"Messobjekt")
public:
  UString Name;
  std::int32_t Value = 0;
  double Weight = 0;
  TDateTime Since = 0;
  TBenchItem* Partner = nullptr;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.String(u"Name", Name, u"");
    P.LongInt(u"Value", Value, 0);
    P.Double(u"Weight", Weight, 0);
    P.DateTime(u"Since", Since, 0);
    P.DataObjectRef(u"Partner", Partner);
  }
};

class TBenchGroup : public TTesselDataObject {
  VELORA_DATA_CLASS(TBenchGroup, TTesselDataObject, u"BenchGroup", u"Messgruppe")
public:
  TTesselDataPtr<TTesselDataList> Members;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataList(u"Members", *Members);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Members = TTesselDataList::Create(this, true);
  }
  void FreeProperties() override {
    Members.reset();
    inherited::FreeProperties();
  }
};

class TBenchStorage : public TTesselDataStorage {
  VELORA_DATA_CLASS(TBenchStorage, TTesselDataStorage, u"BenchStorage", u"Messdaten")
public:
  TTesselDataPtr<TTesselDataList> Items;
  TTesselDataPtr<TTesselDataList> Refs;

  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataList(u"Items", *Items);
    P.DataList(u"Refs", *Refs);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Items = TTesselDataList::Create(this, true);
    Refs = TTesselDataList::Create(this, false);
  }
  void ResetProperties() override {
    inherited::ResetProperties();
    Refs->InternalClear();
    Items->InternalClear();
  }
  void FreeProperties() override {
    Refs.reset();
    Items.reset();
    inherited::FreeProperties();
  }
};

constexpr int GroupSize = 100;

TTesselDataPtr<TBenchStorage> MakeStorage(bool Grouped) {
  RegisterTesselDataObjectsClasses();
  DataClassRegistry().AddClass<TBenchItem>();
  DataClassRegistry().AddClass<TBenchGroup>();
  auto Storage = TBenchStorage::Create();
  TBenchItem* Previous = nullptr;
  TTesselDataList* Target = Storage->Items.get();
  for (int I = 0; I < ObjectCount; ++I) {
    if (Grouped && I % GroupSize == 0) {
      TTesselDataPtr<TBenchGroup> Group = TBenchGroup::Create(Storage.get());
      Target = Group->Members.get();
      Storage->Items->Add(Group.release());
    }
    TTesselDataPtr<TBenchItem> Item = TBenchItem::Create(Storage.get());
    Item->Name = u"Objekt " + IntToStr(I);
    Item->Value = I * 7 - 1000;
    Item->Weight = I * 0.125;
    Item->Since = 45000.0 + I / 1440.0;
    Item->Partner = Previous;
    Previous = Item.get();
    Target->Add(Item.release());
    if (I % 10 == 0) {
      Storage->Refs->Add(Previous);
    }
  }
  return Storage;
}

// The storage and its text, made once per shape.
struct TFixture {
  explicit TFixture(bool Grouped) : Storage(MakeStorage(Grouped)) {
    TTesselMemoryStream Stream;
    SaveStorageToXMLStream(*Storage, Stream);
    Text.assign(reinterpret_cast<const char*>(Stream.Memory()),
                static_cast<std::size_t>(Stream.GetSize()));
  }
  TTesselDataPtr<TBenchStorage> Storage;
  std::string Text;
};

// Each shape is made when a benchmark first needs it.
TFixture& Fixture(const benchmark::State& AState) {
  if (AState.range(0) == 0) {
    static TFixture Flat(false);
    return Flat;
  }
  static TFixture Grouped(true);
  return Grouped;
}

void SetBytes(benchmark::State& AState) {
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) *
                           static_cast<std::int64_t>(Fixture(AState).Text.size()));
}

void BM_XMLSave(benchmark::State& AState) {
  TFixture& F = Fixture(AState);
  for (auto _ : AState) {
    TTesselMemoryStream Stream;
    SaveStorageToXMLStream(*F.Storage, Stream);
    benchmark::DoNotOptimize(Stream.Memory());
  }
  SetBytes(AState);
}
BENCHMARK(BM_XMLSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_XMLLoad(benchmark::State& AState) {
  TFixture& F = Fixture(AState);
  for (auto _ : AState) {
    AState.PauseTiming();
    auto Storage = TBenchStorage::Create();
    AState.ResumeTiming();
    TReadOnlyMemoryStream Stream(F.Text.data(), static_cast<std::int64_t>(F.Text.size()));
    LoadStorageFromXMLStream(*Storage, Stream);
    benchmark::DoNotOptimize(Storage->Items->Count());
    AState.PauseTiming();
    Storage.reset();
    AState.ResumeTiming();
  }
  SetBytes(AState);
}
BENCHMARK(BM_XMLLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reader's own parse of the text, before any object is read.
void BM_XMLReaderParse(benchmark::State& AState) {
  TFixture& F = Fixture(AState);
  for (auto _ : AState) {
    TReadOnlyMemoryStream Stream(F.Text.data(), static_cast<std::int64_t>(F.Text.size()));
    TTesselDataObjectXMLReader Reader(F.Storage.get(), Stream, true);
    benchmark::DoNotOptimize(&Reader);
  }
  SetBytes(AState);
}
BENCHMARK(BM_XMLReaderParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// pugixml alone: the same text parsed with the reader's options (second
// argument 0) and with the library's defaults (1), and saved in the form the
// writer writes.
constexpr unsigned ReaderOptions = pugi::parse_cdata | pugi::parse_wconv_attribute |
                                   pugi::parse_eol | pugi::parse_ws_pcdata_single |
                                   pugi::parse_embed_pcdata;

void BM_PugiParse(benchmark::State& AState) {
  TFixture& F = Fixture(AState);
  const unsigned Options = AState.range(1) == 0 ? ReaderOptions : pugi::parse_default;
  // The text is copied into a buffer made once and parsed in place, as the
  // reader does: a buffer of the text's size made per parse would be fresh
  // memory or not as the heap happens to stand.
  std::vector<char> Buffer(F.Text.size());
  for (auto _ : AState) {
    std::memcpy(Buffer.data(), F.Text.data(), F.Text.size());
    pugi::xml_document Document;
    benchmark::DoNotOptimize(
        Document.load_buffer_inplace(Buffer.data(), Buffer.size(), Options, pugi::encoding_auto));
  }
  SetBytes(AState);
}
BENCHMARK(BM_PugiParse)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);

class TMemoryOutput final : public pugi::xml_writer {
public:
  TTesselMemoryStream Stream;
  void write(const void* AData, std::size_t ASize) override {
    Stream.WriteBuffer(AData, static_cast<std::int64_t>(ASize));
  }
};

void BM_PugiSave(benchmark::State& AState) {
  TFixture& F = Fixture(AState);
  pugi::xml_document Document;
  Document.load_buffer(F.Text.data(), F.Text.size(), ReaderOptions | pugi::parse_declaration,
                       pugi::encoding_auto);
  for (auto _ : AState) {
    TMemoryOutput Output;
    Document.save(Output, "  ",
                  pugi::format_indent | pugi::format_write_bom | pugi::format_no_escapes,
                  pugi::encoding_utf8);
    benchmark::DoNotOptimize(Output.Stream.Memory());
  }
  SetBytes(AState);
}
BENCHMARK(BM_PugiSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velora
