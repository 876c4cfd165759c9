// The master data of a large school, 20 000 students, 2 000 teachers and 500
// rooms, with 800 classes, 80 subjects and the 34 key tables, saved and
// loaded in the XML and the binary form, each beside its baseline on the
// same bytes:
//   - XML: pugixml's bare parse (with the options the reader uses) and save
//     of the same text;
//   - binary: the foundation's value reader pulling the same image through
//     as 32-bit values, unbuffered as the binary form reads. It knows no
//     layout, so it is the floor of what reading the bytes costs, not a
//     reader of the records.
// Each student belongs to a class (so the class lists its students) and has
// three course selections; teachers and classes name rooms and subjects.
// Loads go into a new storage each iteration, made and freed outside the
// timing.
#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataStorage.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselText.h"
#include "foundation/TesselUtils.h"
#include "model/VELFach.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELModelRegistration.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELSchueler.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace velora {
namespace {

// Times saving and loading one large set of master data in two storage forms, next to baselines
// that handle the same bytes. MakeStorage builds the objects, and Document keeps them together
// with their XML text and binary image, made once and checked by loading each back. The save
// benchmarks write the shared storage, while the load benchmarks read the shared bytes into a new
// storage through LoadInto. Each benchmark fetches Document before its timing loop, so that
// building the data is not measured, and reports its byte rate through Report.
constexpr int StudentCount = 20000;
constexpr int TeacherCount = 2000;
constexpr int RoomCount = 500;
constexpr int ClassCount = 800;
constexpr int SubjectCount = 80;
constexpr int SelectionsPerStudent = 3;
constexpr int EntriesPerKeyTable = 10;

// The root object that both forms save and load. The base class drives its life through the
// overrides below: the lists are created in InitProperties, emptied in ResetProperties and
// released in FreeProperties.
class TMasterDataStorage : public TVELDataStorage {
  VELORA_DATA_CLASS(TMasterDataStorage, TVELDataStorage, u"MasterDataBench", u"Stammdaten")
public:
  TTesselDataPtr<TVELVerzeichnisse> Directories;
  TTesselDataPtr<TVELFachliste> Faecher;
  TTesselDataPtr<TVELRaumliste> Raeume;
  TTesselDataPtr<TVELLehrerliste> Lehrer;
  TTesselDataPtr<TVELKlassenliste> Klassen;
  TTesselDataPtr<TVELSchuelerliste> Schueler;

  // Dereferences the list pointers, so it may run only between InitProperties and FreeProperties.
  // The directories and the lists that others refer to are declared ahead of the classes and
  // students.
  void DefineDataProperties(TTesselDataProperties& P) override {
    inherited::DefineDataProperties(P);
    P.DataObject(u"Directories", Directories);
    P.DataList(u"Subjects", *Faecher);
    P.DataList(u"Rooms", *Raeume);
    P.DataList(u"Teachers", *Lehrer);
    P.DataList(u"Classes", *Klassen);
    P.DataList(u"Students", *Schueler);
  }

protected:
  void InitProperties() override {
    inherited::InitProperties();
    Directories = TVELVerzeichnisse::Create(this);
    Faecher = TVELFachliste::Create(this, true);
    Raeume = TVELRaumliste::Create(this, true);
    Lehrer = TVELLehrerliste::Create(this, true);
    Klassen = TVELKlassenliste::Create(this, true);
    Schueler = TVELSchuelerliste::Create(this, true);
  }
  // Empties the lists in the reverse order of their creation but keeps the list objects, so
  // references to them stay valid.
  void ResetProperties() override {
    inherited::ResetProperties();
    Schueler->InternalClear();
    Klassen->InternalClear();
    Lehrer->InternalClear();
    Raeume->InternalClear();
    Faecher->InternalClear();
  }
  // Undoes InitProperties backwards, with the inherited part last because it was set up first. The
  // pointers are null afterwards.
  void FreeProperties() override {
    // The students first: the classes list them without owning them.
    Schueler.reset();
    Klassen.reset();
    Lehrer.reset();
    Raeume.reset();
    Faecher.reset();
    Directories.reset();
    inherited::FreeProperties();
  }
};

TTesselDataPtr<TMasterDataStorage> MakeStorage() {
  RegisterTesselDataObjectsClasses();
  RegisterVELModelClasses();
  RegisterDataStorageClass<TMasterDataStorage>();
  auto Storage = TMasterDataStorage::Create();
  TVELVerzeichnisse& Keys = *Storage->Directories;
  for (std::size_t T = 0; T < TVELVerzeichnisse::TableCount; ++T) {
    TVELSchluesselverzeichnis& Table = Keys.Table(T);
    for (int I = 0; I < EntriesPerKeyTable; ++I) {
      TGUID ID;
      NewGuid(ID);
      // Each table names the class of its own entries, so the entry is created through that class
      // object and not through a fixed type. The cast holds only while every such class derives
      // from TVELSchluessel. Table.Add then receives the released pointer.
      auto* Entry =
          static_cast<TVELSchluessel*>(Table.ItemDataClass().Create(Storage.get(), ID).release());
      Entry->SetKuerzel(u"K" + IntToStr(I));
      Table.Add(Entry);
    }
  }
  // Subjects, rooms and teachers are made before the classes and students, which pick them by
  // index.
  for (int I = 0; I < SubjectCount; ++I) {
    auto Fach = TVELFach::Create(Storage.get());
    Fach->SetKuerzel(u"F" + IntToStr(I));
    Fach->SetBezeichnung(u"Fach " + IntToStr(I));
    Storage->Faecher->Add(Fach.release());
  }
  for (int I = 0; I < RoomCount; ++I) {
    auto Raum = TVELRaum::Create(Storage.get());
    Raum->SetKuerzel(u"R" + IntToStr(I));
    Raum->SetBezeichnung(u"Raum " + IntToStr(I));
    Storage->Raeume->Add(Raum.release());
  }
  for (int I = 0; I < TeacherCount; ++I) {
    auto Lehrer = TVELLehrer::Create(Storage.get());
    Lehrer->SetKuerzel(u"L" + IntToStr(I));
    Lehrer->SetVorname(u"Vorname" + IntToStr(I));
    Lehrer->SetNachname(u"Nachname" + IntToStr(I));
    Storage->Lehrer->Add(Lehrer.release());
  }
  // One of the key tables filled above. Classes link to its ten entries in turn, and the cast
  // below relies on this table holding TVELBildungsgang objects.
  TVELSchluesselverzeichnis* Bildungsgaenge = &Keys.Bildungsgaenge();
  for (int I = 0; I < ClassCount; ++I) {
    auto Klasse = TVELKlasse::Create(Storage.get());
    Klasse->SetKuerzel(u"K" + IntToStr(I));
    // Cycles through the nine values 5 to 13.
    Klasse->SetStufe(static_cast<TVELKlassenstufe>(5 + I % 9));
    // With 800 classes and 500 rooms, classes 500 to 799 share rooms 0 to 299 with earlier
    // classes. Teachers outnumber classes, so no teacher gets two.
    Klasse->SetRaum(Storage->Raeume->GetItem(I % RoomCount));
    Klasse->SetLehrer1(Storage->Lehrer->GetItem(I % TeacherCount));
    Klasse->SetBildungsgang(
        static_cast<TVELBildungsgang*>(Bildungsgaenge->GetItem(I % EntriesPerKeyTable)));
    Storage->Klassen->Add(Klasse.release());
  }
  for (int I = 0; I < StudentCount; ++I) {
    auto Schueler = TVELSchueler::Create(Storage.get());
    TVELSchueler* Student = Schueler.get();
    Storage->Schueler->Add(Schueler.release());
    Student->SetKuerzel(u"S" + IntToStr(I));
    Student->SetVorname(u"Vorname" + IntToStr(I));
    Student->SetNachname(u"Nachname" + IntToStr(I));
    Student->SetSchuelerNr(IntToStr(100000 + I));
    Student->SetUsername(u"schueler" + IntToStr(I));
    Student->SetGebDatum(38000 + I % 3000);
    // Gives every class 20 000 / 800 = 25 students, a number the check in Document relies on. The
    // last student, 19 999, lands in class 799.
    Student->SetKlasse(Storage->Klassen->GetItem(I % ClassCount));
    for (int S = 0; S < SelectionsPerStudent; ++S) {
      auto Wahl = TVELKurswahl::Create(Storage.get());
      // Steps of 7 keep a student's three subjects distinct, also across the wrap: student 79 gets
      // subjects 79, 6 and 13.
      Wahl->SetFach(Storage->Faecher->GetItem((I + S * 7) % SubjectCount));
      Wahl->SetStunden(2 + S);
      Student->Kurswahlen().Add(Wahl.release());
    }
  }
  return Storage;
}

// Holds the live objects for the save benchmarks and both serialized forms for the load benchmarks
// and the baselines.
struct TDocument {
  TTesselDataPtr<TMasterDataStorage> Storage;
  std::string XML;
  std::vector<std::uint8_t> Image;
};

// Copies the bytes out, since the stream's memory does not outlive the stream.
std::vector<std::uint8_t> BytesOf(TTesselMemoryStream& AStream) {
  return std::vector<std::uint8_t>(AStream.Memory(), AStream.Memory() + AStream.GetSize());
}

// The static is built on the first call and shared by all benchmarks of the run, so whichever runs
// first pays for it, outside its timing. Callers get it const because the others read the same
// data.
const TDocument& Document() {
  static const TDocument Doc = [] {
    TDocument D;
    D.Storage = MakeStorage();
    TTesselMemoryStream XML;
    SaveStorageToXMLStream(*D.Storage, XML);
    D.XML.assign(reinterpret_cast<const char*>(XML.Memory()),
                 static_cast<std::size_t>(XML.GetSize()));
    TTesselMemoryStream Binary;
    SaveStorageToBinaryStream(*D.Storage, Binary);
    D.Image = BytesOf(Binary);
    // What is timed must be a whole load: check each form once.
    for (const bool FromXML : {true, false}) {
      auto Read = TMasterDataStorage::Create();
      if (FromXML) {
        TReadOnlyMemoryStream Stream(D.XML.data(), static_cast<std::int64_t>(D.XML.size()));
        LoadStorageFromXMLStream(*Read, Stream);
      } else {
        TReadOnlyMemoryStream Stream(D.Image.data(), static_cast<std::int64_t>(D.Image.size()));
        LoadStorageFromBinaryStream(*Read, Stream);
      }
      const TVELSchueler* Last = Read->Schueler->GetItem(StudentCount - 1);
      // Counts alone would not show whether references survived. Class 0 must list its 25 students
      // again, and the last student must point to the very object at index 799 of the loaded class
      // list, not to a copy.
      if (Read->Schueler->Count() != StudentCount || Read->Lehrer->Count() != TeacherCount ||
          Read->Raeume->Count() != RoomCount ||
          Read->Klassen->GetItem(0)->Schueler().Count() != StudentCount / ClassCount ||
          Last->Klasse() != Read->Klassen->GetItem((StudentCount - 1) % ClassCount) ||
          Last->Kurswahlen().Count() != SelectionsPerStudent) {
        std::fprintf(stderr, "the %s form did not load the master data whole\n",
                     FromXML ? "XML" : "binary");
        // Stops the whole run, as times for a partial load would look like good ones.
        std::abort();
      }
    }
    return D;
  }();
  return Doc;
}

// A form and its baseline pass the same byte count, so their rates can be compared directly.
void Report(benchmark::State& State, std::size_t ABytes) {
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(ABytes));
}

// Only the call of ALoad and the read of the count are timed. The storage is freed by hand while
// the clock is paused; left to the end of the scope, its destruction would count as loading.
template <class TLoad> void LoadInto(benchmark::State& State, TLoad ALoad) {
  for (auto _ : State) {
    State.PauseTiming();
    auto Storage = TMasterDataStorage::Create();
    State.ResumeTiming();
    ALoad(*Storage);
    benchmark::DoNotOptimize(Storage->Schueler->Count());
    State.PauseTiming();
    Storage.reset();
    State.ResumeTiming();
  }
}

// --- XML ----------------------------------------------------------------------------------------

void BM_XML_Save(benchmark::State& State) {
  const TDocument& Doc = Document();
  for (auto _ : State) {
    // A new stream per iteration, so the growth of its memory is part of the measured save.
    TTesselMemoryStream Stream;
    SaveStorageToXMLStream(*Doc.Storage, Stream);
    benchmark::DoNotOptimize(Stream.Memory());
  }
  Report(State, Doc.XML.size());
}

void BM_XML_Load(benchmark::State& State) {
  const TDocument& Doc = Document();
  LoadInto(State, [&](TMasterDataStorage& AStorage) {
    TReadOnlyMemoryStream Stream(Doc.XML.data(), static_cast<std::int64_t>(Doc.XML.size()));
    LoadStorageFromXMLStream(AStorage, Stream);
  });
  Report(State, Doc.XML.size());
}

// The options the storage's XML reader parses with.
constexpr unsigned ReaderOptions = pugi::parse_cdata | pugi::parse_wconv_attribute |
                                   pugi::parse_eol | pugi::parse_ws_pcdata_single |
                                   pugi::parse_embed_pcdata;

void BM_Pugi_Parse(benchmark::State& State) {
  const TDocument& Doc = Document();
  // The text is copied into a buffer made once and parsed in place, as the
  // reader does: a buffer of the text's size made per parse would be fresh
  // memory or not as the heap happens to stand.
  std::vector<char> Buffer(Doc.XML.size());
  for (auto _ : State) {
    // Parsing in place alters the buffer, so each iteration needs the original text again. The
    // copy is therefore part of the measured time.
    std::memcpy(Buffer.data(), Doc.XML.data(), Doc.XML.size());
    pugi::xml_document Parsed;
    benchmark::DoNotOptimize(Parsed.load_buffer_inplace(Buffer.data(), Buffer.size(), ReaderOptions,
                                                        pugi::encoding_auto));
  }
  Report(State, Doc.XML.size());
}

// Collects pugixml's output in the same stream class that the storage's save writes to, so both
// sides pay for the same kind of growing buffer.
class TMemoryOutput final : public pugi::xml_writer {
public:
  TTesselMemoryStream Stream;
  void write(const void* AData, std::size_t ASize) override {
    Stream.WriteBuffer(AData, static_cast<std::int64_t>(ASize));
  }
};

void BM_Pugi_Save(benchmark::State& State) {
  const TDocument& Doc = Document();
  pugi::xml_document Parsed;
  // Parsed once, outside the timing. The extra option keeps the XML declaration as a node, which
  // the reader's options would drop, so that the save writes it back from the tree.
  Parsed.load_buffer(Doc.XML.data(), Doc.XML.size(), ReaderOptions | pugi::parse_declaration,
                     pugi::encoding_auto);
  for (auto _ : State) {
    TMemoryOutput Output;
    // The reader's options leave entities undecoded, so the tree still holds them as written.
    // Escaping on output would turn an &amp; into &amp;amp; and the text would no longer match.
    Parsed.save(Output, "  ",
                pugi::format_indent | pugi::format_write_bom | pugi::format_no_escapes,
                pugi::encoding_utf8);
    benchmark::DoNotOptimize(Output.Stream.Memory());
  }
  Report(State, Doc.XML.size());
}

// --- Binary -------------------------------------------------------------------------------------

void BM_Binary_Save(benchmark::State& State) {
  const TDocument& Doc = Document();
  for (auto _ : State) {
    TTesselMemoryStream Stream;
    SaveStorageToBinaryStream(*Doc.Storage, Stream);
    benchmark::DoNotOptimize(Stream.Memory());
  }
  Report(State, Doc.Image.size());
}

void BM_Binary_Load(benchmark::State& State) {
  const TDocument& Doc = Document();
  LoadInto(State, [&](TMasterDataStorage& AStorage) {
    TReadOnlyMemoryStream Stream(Doc.Image.data(), static_cast<std::int64_t>(Doc.Image.size()));
    LoadStorageFromBinaryStream(AStorage, Stream);
  });
  Report(State, Doc.Image.size());
}

void BM_Raw_Read(benchmark::State& State) {
  const TDocument& Doc = Document();
  // Whole 32-bit values only: an image of 10 bytes would give 2 values and leave 2 bytes unread.
  // Up to three bytes are thus missed, though Report counts the full image.
  const std::size_t Values = Doc.Image.size() / 4;
  for (auto _ : State) {
    TReadOnlyMemoryStream Stream(Doc.Image.data(), static_cast<std::int64_t>(Doc.Image.size()));
    TTesselStreamReader R(Stream, 0);
    // Unsigned, so that the sum may wrap without undefined behaviour. It exists to give the reads
    // a result the compiler must keep.
    std::uint32_t Sum = 0;
    for (std::size_t I = 0; I < Values; ++I) {
      Sum += static_cast<std::uint32_t>(R.ReadLongInt());
    }
    benchmark::DoNotOptimize(Sum);
  }
  Report(State, Doc.Image.size());
}

// Wall-clock time, not CPU time, decides the number of iterations and the reported rates.
#define VELORA_MASTER_BENCH(AName) BENCHMARK(AName)->Unit(benchmark::kMillisecond)->UseRealTime()

// Registered so that each form's results appear next to those of its baseline.
VELORA_MASTER_BENCH(BM_XML_Save);
VELORA_MASTER_BENCH(BM_Pugi_Save);
VELORA_MASTER_BENCH(BM_XML_Load);
VELORA_MASTER_BENCH(BM_Pugi_Parse);
VELORA_MASTER_BENCH(BM_Binary_Save);
VELORA_MASTER_BENCH(BM_Binary_Load);
VELORA_MASTER_BENCH(BM_Raw_Read);

} // namespace
} // namespace velora
