// A whole timetable document of a large school: 2 000 events with 6 000
// lessons, 1 000 teachers, 300 classes, 250 rooms, 60 subjects, the key
// tables, 1 000 absences and 20 000 substitutions (each of a lesson on a
// date, one teacher missing and one standing in, published), saved and
// loaded in the XML and the binary form beside pugixml's bare parse of the
// same text and the foundation's value reader pulling the same image through
// (as MasterDataBench's BM_Raw_Read: the floor of reading the bytes); and
// 10 000 edits played back into a copy of it beside the same edits made
// directly.
//   - A load goes into a new plan each iteration, made and freed outside the
//     timing; it includes the plan's own steps after reading (sorting the
//     sorted lists, the molecules).
//   - The edits: 8 000 lesson times changed, 1 000 teachers renamed, 900
//     absences added and 100 of them deleted again. Made directly on a copy
//     with its change log on (as the server's copy of a client journals
//     them), and played back from that log into another copy with the plan's
//     Playback (the roll-back snapshot and the re-sort included).
#include "bench/SchoolYearPlan.h"
#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselIO.h"
#include "foundation/TesselStreams.h"
#include "foundation/TesselUtils.h"
#include "model/VELAenderung.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace velora {
namespace {

using namespace velora::bench;

constexpr int EditCount = 10000;

TTesselDataPtr<TVELPlan> MakePlan() {
  RegisterTesselDataObjectsClasses();
  RegisterTesselDataChangeLogClasses();
  RegisterVELModelClasses();
  return MakeSchoolYearPlan();
}

std::vector<std::uint8_t> BytesOf(TTesselMemoryStream& AStream) {
  return std::vector<std::uint8_t>(AStream.Memory(), AStream.Memory() + AStream.GetSize());
}

TTesselDataPtr<TVELPlan> Copy(const std::vector<std::uint8_t>& AnImage) {
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  TReadOnlyMemoryStream Stream(AnImage.data(), static_cast<std::int64_t>(AnImage.size()));
  LoadStorageFromBinaryStream(*Plan, Stream);
  return Plan;
}

// The edits of the header, on any copy of the plan.
void Edit(TVELPlan& P) {
  std::vector<TVELTermin*> Lessons;
  for (std::int32_t E = 0; E < P.Veranstaltungen().Count(); ++E) {
    TVELTerminliste& Termine = P.Veranstaltungen().GetVeranstaltung(E)->Termine();
    for (std::int32_t L = 0; L < Termine.Count(); ++L) {
      Lessons.push_back(static_cast<TVELTermin*>(Termine.GetItem(L)));
    }
  }
  std::vector<TVELLehrerfehlzeit*> Added;
  for (int I = 0; I < EditCount; ++I) {
    const int Kind = I % 10;
    if (Kind < 8) {
      TVELTermin* const Lesson = Lessons[static_cast<std::size_t>(I) % Lessons.size()];
      Lesson->SetStart(0.30 + 0.01 * (I % 7));
    } else if (Kind == 8) {
      P.Lehrer().GetItem(I % TeacherCount)->SetVorname(u"Neu" + IntToStr(I));
    } else if (I % 100 == 99 && !Added.empty()) {
      TVELLehrerfehlzeit* const Gone = Added.back();
      Added.pop_back();
      P.Fehlzeiten().Remove(Gone);
    } else {
      auto Absence = TVELLehrerfehlzeit::Create(&P);
      TVELLehrerfehlzeit* A = Absence.get();
      A->SetStart(46300 + I % 50 + 0.25);
      A->SetEnde(46300 + I % 50 + 0.5);
      P.Fehlzeiten().Add(Absence.release());
      Added.push_back(A);
    }
  }
}

struct TDocument {
  TTesselDataPtr<TVELPlan> Plan;
  std::string XML;
  std::vector<std::uint8_t> Image;
  std::vector<std::uint8_t> Log; // the edits, journaled on a copy
};

const TDocument& Document() {
  static const TDocument Doc = [] {
    TDocument D;
    D.Plan = MakePlan();
    TTesselMemoryStream XML;
    SaveStorageToXMLStream(*D.Plan, XML);
    D.XML.assign(reinterpret_cast<const char*>(XML.Memory()),
                 static_cast<std::size_t>(XML.GetSize()));
    TTesselMemoryStream Binary;
    SaveStorageToBinaryStream(*D.Plan, Binary);
    D.Image = BytesOf(Binary);
    TTesselDataPtr<TVELPlan> Edited = Copy(D.Image);
    Edited->ChangeLog().SetUserName(u"Bench");
    Edited->ChangeLog().Activate();
    Edit(*Edited);
    TTesselMemoryStream Log;
    Edited->ChangeLog().SaveToStream(Log);
    D.Log = BytesOf(Log);
    // What is timed must be whole: each form loads the plan, and the log
    // plays back to the edited plan.
    TTesselDataPtr<TVELPlan> FromXML = TVELPlan::Create();
    TReadOnlyMemoryStream Text(D.XML.data(), static_cast<std::int64_t>(D.XML.size()));
    LoadStorageFromXMLStream(*FromXML, Text);
    TTesselDataPtr<TVELPlan> Replayed = Copy(D.Image);
    TTesselDataChangeLog Travelled;
    TReadOnlyMemoryStream LogStream(D.Log.data(), static_cast<std::int64_t>(D.Log.size()));
    Travelled.LoadFromStream(LogStream);
    Replayed->Playback(Travelled, u"Bench");
    TTesselMemoryStream EditedImage;
    SaveStorageToBinaryStream(*Edited, EditedImage);
    TTesselMemoryStream ReplayedImage;
    SaveStorageToBinaryStream(*Replayed, ReplayedImage);
    if (FromXML->Veranstaltungen().Count() != EventCount ||
        FromXML->Lehrer().Count() != TeacherCount ||
        FromXML->Aenderungen().Count() != SubstitutionCount ||
        Copy(D.Image)->Aenderungen().Count() != SubstitutionCount ||
        Copy(D.Image)->Fehlzeiten().Count() != AbsenceCount ||
        Replayed->Fehlzeiten().Count() != Edited->Fehlzeiten().Count() ||
        Replayed->Lehrer().GetItem(8)->Vorname() != Edited->Lehrer().GetItem(8)->Vorname()) {
      std::fprintf(stderr, "the plan did not load or play back whole\n");
      std::abort();
    }
    std::fprintf(stderr, "XML %zu bytes, binary %zu bytes, log %zu bytes, %d operations\n",
                 D.XML.size(), D.Image.size(), D.Log.size(), Travelled.OperationCount());
    return D;
  }();
  return Doc;
}

void Report(benchmark::State& State, std::size_t ABytes) {
  State.SetBytesProcessed(State.iterations() * static_cast<std::int64_t>(ABytes));
}

template <class TLoad> void LoadInto(benchmark::State& State, TLoad ALoad) {
  for (auto _ : State) {
    State.PauseTiming();
    TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
    State.ResumeTiming();
    ALoad(*Plan);
    benchmark::DoNotOptimize(Plan->Veranstaltungen().Count());
    State.PauseTiming();
    Plan.reset();
    State.ResumeTiming();
  }
}

// --- XML ----------------------------------------------------------------------------------------

void BM_Plan_XML_Save(benchmark::State& State) {
  const TDocument& Doc = Document();
  for (auto _ : State) {
    TTesselMemoryStream Stream;
    SaveStorageToXMLStream(*Doc.Plan, Stream);
    benchmark::DoNotOptimize(Stream.Memory());
  }
  Report(State, Doc.XML.size());
}

void BM_Plan_XML_Load(benchmark::State& State) {
  const TDocument& Doc = Document();
  LoadInto(State, [&](TVELPlan& APlan) {
    TReadOnlyMemoryStream Stream(Doc.XML.data(), static_cast<std::int64_t>(Doc.XML.size()));
    LoadStorageFromXMLStream(APlan, Stream);
  });
  Report(State, Doc.XML.size());
}

// The options the storage's XML reader parses with.
constexpr unsigned ReaderOptions = pugi::parse_cdata | pugi::parse_wconv_attribute |
                                   pugi::parse_eol | pugi::parse_ws_pcdata_single |
                                   pugi::parse_embed_pcdata;

void BM_Plan_Pugi_Parse(benchmark::State& State) {
  const TDocument& Doc = Document();
  // The text is copied into a buffer made once and parsed in place, as the
  // reader does: a buffer of the text's size made per parse would be fresh
  // memory or not as the heap happens to stand.
  std::vector<char> Buffer(Doc.XML.size());
  for (auto _ : State) {
    std::memcpy(Buffer.data(), Doc.XML.data(), Doc.XML.size());
    pugi::xml_document Parsed;
    benchmark::DoNotOptimize(Parsed.load_buffer_inplace(Buffer.data(), Buffer.size(), ReaderOptions,
                                                        pugi::encoding_auto));
  }
  Report(State, Doc.XML.size());
}

// --- Binary -------------------------------------------------------------------------------------

void BM_Plan_Binary_Save(benchmark::State& State) {
  const TDocument& Doc = Document();
  for (auto _ : State) {
    TTesselMemoryStream Stream;
    SaveStorageToBinaryStream(*Doc.Plan, Stream);
    benchmark::DoNotOptimize(Stream.Memory());
  }
  Report(State, Doc.Image.size());
}

void BM_Plan_Binary_Load(benchmark::State& State) {
  const TDocument& Doc = Document();
  LoadInto(State, [&](TVELPlan& APlan) {
    TReadOnlyMemoryStream Stream(Doc.Image.data(), static_cast<std::int64_t>(Doc.Image.size()));
    LoadStorageFromBinaryStream(APlan, Stream);
  });
  Report(State, Doc.Image.size());
}

void BM_Plan_Raw_Read(benchmark::State& State) {
  const TDocument& Doc = Document();
  const std::size_t Values = Doc.Image.size() / 4;
  for (auto _ : State) {
    TReadOnlyMemoryStream Stream(Doc.Image.data(), static_cast<std::int64_t>(Doc.Image.size()));
    TTesselStreamReader R(Stream, 0);
    std::uint32_t Sum = 0;
    for (std::size_t I = 0; I < Values; ++I) {
      Sum += static_cast<std::uint32_t>(R.ReadLongInt());
    }
    benchmark::DoNotOptimize(Sum);
  }
  Report(State, Doc.Image.size());
}

// --- Edits --------------------------------------------------------------------------------------

void BM_Plan_Edits_Direct(benchmark::State& State) {
  const TDocument& Doc = Document();
  for (auto _ : State) {
    State.PauseTiming();
    TTesselDataPtr<TVELPlan> Plan = Copy(Doc.Image);
    Plan->ChangeLog().SetUserName(u"Bench");
    Plan->ChangeLog().Activate();
    State.ResumeTiming();
    Edit(*Plan);
    benchmark::DoNotOptimize(Plan->ChangeLog().OperationCount());
    State.PauseTiming();
    Plan.reset();
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * EditCount);
}

void BM_Plan_Edits_Playback(benchmark::State& State) {
  const TDocument& Doc = Document();
  TTesselDataChangeLog Log;
  TReadOnlyMemoryStream LogStream(Doc.Log.data(), static_cast<std::int64_t>(Doc.Log.size()));
  Log.LoadFromStream(LogStream);
  for (auto _ : State) {
    State.PauseTiming();
    TTesselDataPtr<TVELPlan> Plan = Copy(Doc.Image);
    State.ResumeTiming();
    benchmark::DoNotOptimize(Plan->Playback(Log, u"Bench"));
    State.PauseTiming();
    Plan.reset();
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * EditCount);
}

#define VELORA_PLAN_BENCH(AName) BENCHMARK(AName)->Unit(benchmark::kMillisecond)->UseRealTime()

VELORA_PLAN_BENCH(BM_Plan_XML_Save);
VELORA_PLAN_BENCH(BM_Plan_XML_Load);
VELORA_PLAN_BENCH(BM_Plan_Pugi_Parse);
VELORA_PLAN_BENCH(BM_Plan_Binary_Save);
VELORA_PLAN_BENCH(BM_Plan_Binary_Load);
VELORA_PLAN_BENCH(BM_Plan_Raw_Read);
VELORA_PLAN_BENCH(BM_Plan_Edits_Direct);
VELORA_PLAN_BENCH(BM_Plan_Edits_Playback);

} // namespace
} // namespace velora
