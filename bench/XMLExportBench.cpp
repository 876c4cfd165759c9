// The XML side of publishing, each beside the limit that shows what it adds,
// in one run:
//   - The HTML export formats file of 200 formats (every format class in
//     turn, each with its whole tree of element objects and columns as a new
//     format has them; every eighteenth is a collection of the ten formats
//     before it), written by our storage writer, loaded into a new storage
//     (made and freed outside the timing), beside pugixml's bare parse of
//     the same text with the options the storage reader parses with; and,
//     to show what a load cannot avoid, the same formats made by the
//     factory alone.
//   - The XML export of the large school of LargePlan.h for one week (Monday
//     22 February to Sunday 28 February 2027): all teachers' lessons with
//     the late index, and the three daily substitution sections, beside the
//     model collecting the same entries alone: every teacher's entries of
//     the week (a list of its own per teacher, one visited set for all) and
//     the teacher's supervisions, and for
//     each of the three sections every day's substitution entries and the
//     step to the next day with entries.
// The counter "bytes" is the UTF-8 length of the file, respectively the
// UTF-16 length of the document; "entries" the entries one collection
// produced.
#include "bench/LargePlan.h"
#include "dataobjects/TesselDataXML.h"
#include "foundation/TesselStreams.h"
#include "foundation/TesselSysDates.h"
#include "model/VELAenderungssuche.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragAufloesung.h"
#include "model/VELPlaneintragSammlung.h"
#include "publishing/VELHtmlExportformate.h"
#include "publishing/VELHtmlListenformate.h"
#include "publishing/VELHtmlStundenplanformate.h"
#include "publishing/VELStundenplanzellen.h"
#include "publishing/VELVertretungslisten.h"
#include "publishing/VELXMLExport.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace velora {
namespace {

using namespace velora::bench;

// --- The formats file ---------------------------------------------------------------------------

constexpr int FormatCount = 200;
constexpr int CollectionSize = 10;

// Every format class a formats file can hold, in the order of the registry.
const UStringView FormatClasses[] = {
    u"TVELHtmlPlanExportformat",
    u"HTMLKlassenEinzelplan",
    u"HTMLLehrerEinzelplan",
    u"HTMLRaumEinzelplan",
    u"HTMLFachEinzelplan",
    u"HTMLSchuelerEinzelplan",
    u"HTMLAufsichtsplan",
    u"HTMLKalender",
    u"HTMLKlassenvertretungsliste",
    u"HTMLLehrervertretungsliste",
    u"HTMLTagesvertretungslisteNachKlassen",
    u"HTMLTagesvertretungslisteNachLehrer",
    u"HTMLTagesvertretungslisteNachStunden",
    u"HTMLVertretungslehrerliste",
    u"HTML\u00C4nderungsabrechnung",
    u"HTMLLehrerZeitkonto",
    u"HTMLSammelexportformat",
    u"HTMLPlan",
};
constexpr int ClassCount18 = static_cast<int>(std::size(FormatClasses));

// The 200 formats, made by the factory into the storage.
void MakeFormats(TVELHtmlExportformate& AStorage) {
  TVELHtmlExportformate* const Storage = &AStorage;
  std::vector<TVELHtmlExportformat*> Made;
  for (int I = 0; I < FormatCount; ++I) {
    const UStringView Class = FormatClasses[I % ClassCount18];
    TGUID ID;
    NewGuid(ID);
    auto* const Format = static_cast<TVELHtmlExportformat*>(
        DataClassRegistry().GetClass(Class)->Create(Storage, ID).release());
    Storage->Formate().Add(Format);
    Format->SetKey(u"K" + IntToStr(I % 7));
    Format->SetName(u"Format " + IntToStr(I) + u" f\u00FCr <Klassen> & R\u00E4ume");
    if (Format->Is<TVELHtmlSammelExportformat>()) {
      auto& Collection = static_cast<TVELHtmlSammelExportformat&>(*Format);
      for (std::size_t J = Made.size() - CollectionSize; J < Made.size(); ++J) {
        Collection.Formate().Add(Made[J]);
      }
    }
    Made.push_back(Format);
  }
}

const std::string& FormatsFile() {
  static const std::string Text = [] {
    RegisterTesselDataObjectsClasses();
    RegisterVELModelClasses();
    RegisterVELHtmlExportformateClasses();
    const auto Storage = TVELHtmlExportformate::Create(UString(u"velora.hfm"));
    MakeFormats(*Storage);
    TTesselMemoryStream Stream;
    Storage->SaveToXMLStream(Stream);
    std::string Result(reinterpret_cast<const char*>(Stream.Memory()),
                       static_cast<std::size_t>(Stream.GetSize()));
    // What is timed must be whole: the file loads every format back.
    const auto Back = TVELHtmlExportformate::Create(UString(u"velora.hfm"));
    TReadOnlyMemoryStream In(Result.data(), static_cast<std::int64_t>(Result.size()));
    Back->LoadFromXMLStream(In);
    if (Back->Formate().Count() != FormatCount) {
      std::fprintf(stderr, "the formats file does not load whole\n");
      std::abort();
    }
    std::fprintf(stderr, "formats file %zu bytes\n", Result.size());
    return Result;
  }();
  return Text;
}

void BM_Formats_Load(benchmark::State& State) {
  const std::string& Text = FormatsFile();
  for (auto _ : State) {
    State.PauseTiming();
    auto Storage = TVELHtmlExportformate::Create(UString(u"velora.hfm"));
    State.ResumeTiming();
    TReadOnlyMemoryStream Stream(Text.data(), static_cast<std::int64_t>(Text.size()));
    Storage->LoadFromXMLStream(Stream);
    benchmark::DoNotOptimize(Storage->Formate().Count());
    State.PauseTiming();
    Storage.reset();
    State.ResumeTiming();
  }
  State.counters["bytes"] = static_cast<double>(Text.size());
}

// Not a goal's limit, but the part of a load that reading cannot avoid: the
// same formats made by the factory (set-up, registration, identities, the
// initial element trees), nothing read.
void BM_Formats_Make(benchmark::State& State) {
  (void)FormatsFile();
  for (auto _ : State) {
    State.PauseTiming();
    auto Storage = TVELHtmlExportformate::Create(UString(u"velora.hfm"));
    State.ResumeTiming();
    MakeFormats(*Storage);
    benchmark::DoNotOptimize(Storage->Formate().Count());
    State.PauseTiming();
    Storage.reset();
    State.ResumeTiming();
  }
}

// The options the storage's XML reader parses with.
constexpr unsigned ReaderOptions = pugi::parse_cdata | pugi::parse_wconv_attribute |
                                   pugi::parse_eol | pugi::parse_ws_pcdata_single |
                                   pugi::parse_embed_pcdata;

void BM_Formats_Pugi_Parse(benchmark::State& State) {
  const std::string& Text = FormatsFile();
  for (auto _ : State) {
    pugi::xml_document Parsed;
    benchmark::DoNotOptimize(
        Parsed.load_buffer(Text.data(), Text.size(), ReaderOptions, pugi::encoding_auto));
  }
  State.counters["bytes"] = static_cast<double>(Text.size());
}

// --- The XML export -----------------------------------------------------------------------------

class TBenchClock : public TTesselClock {
public:
  // 2027-02-03 09:15 UTC.
  std::int64_t UtcMilliseconds() const override { return 1801646100000; }
};

const TVELDate WeekStart = EncodeDate(2027, 2, 22);
const TVELDate WeekFinish = WeekStart + 6;

const TVELXMLTypes WeekContent{
    TVELXMLType::xmlLessons, TVELXMLType::xmlTagesvertretungenNachStunden,
    TVELXMLType::xmlTagesvertretungenNachKlassen, TVELXMLType::xmlTagesvertretungenNachLehrern};

struct TSchool {
  TTesselDataPtr<TVELPlan> Plan;
  TBenchClock TheClock;
  std::size_t Length = 0;
};

UString Export(const TSchool& S) {
  TVELXMLExportContext Context;
  Context.Clock = &S.TheClock;
  Context.ProductVersion = u"6.0.173";
  Context.ProductLanguage = u"DE";
  Context.ServerProductLanguage = u"DE";
  Context.ServerProductVersion = u"6.0.173";
  TVELXMLExport Export(*S.Plan, std::move(Context));
  Export.XMLTypes = WeekContent;
  Export.Start = WeekStart;
  Export.Finish = WeekFinish;
  Export.CreateXMLText();
  return Export.XMLText();
}

const TSchool& School() {
  static const TSchool* const TheSchool = [] {
    auto* S = new TSchool;
    S->Plan = MakeLargePlan(true);
    S->Length = Export(*S).size();
    std::fprintf(stderr, "XML document of the week %zu units\n", S->Length);
    return S;
  }();
  return *TheSchool;
}

void BM_XMLExport_Week(benchmark::State& State) {
  const TSchool& S = School();
  for (auto _ : State) {
    const UString Text = Export(S);
    benchmark::DoNotOptimize(Text.data());
  }
  State.counters["bytes"] = static_cast<double>(S.Length);
}

void BM_XMLExport_Week_ModelEntries(benchmark::State& State) {
  const TSchool& S = School();
  TVELPlan& P = *S.Plan;
  const TTesselDataPtr<TVELPlanobjektliste> Selection = TVELPlanobjektliste::Create(nullptr, false);
  std::int64_t Entries = 0;
  for (auto _ : State) {
    Entries = 0;
    const TVELDateTime LongestChange = GetLaengsteAenderungsdauer(P.Aenderungen());
    const TVELDateTime LongestAssignment = GetLaengsteAenderungsdauer(P.Zuweisungen());
    // As the export collecting every teacher: through an index of the
    // plan's changes.
    const TVELAenderungsindex Index(P);
    TVELEintragOptionen Options;
    Options.IntegriereKlassen = P.IntegriereKlassen();
    Options.Heute = Date();
    Options.Aenderungsindex = &Index;
    TVELVisitedSet Visited;
    TVELPlanEintragListe Supervisions(true);
    for (std::int32_t I = 0; I < P.Lehrer().Count(); ++I) {
      TVELLehrer& Teacher = *P.Lehrer().GetItem(I);
      TVELPlanEintragListe Lessons(true);
      GetPlaneintraege(Teacher, true, true, WeekStart, WeekFinish + 1, Lessons, &Visited, false,
                       MaxPlaneintraege, false, false, LongestChange, LongestAssignment, &Options);
      CollectSupervisions(Teacher, 0, true, Supervisions, WeekStart, WeekFinish + 1, nullptr,
                          LongestChange);
      Entries += Lessons.Count();
    }
    Entries += Supervisions.Count();
    for (int Section = 0; Section < 3; ++Section) {
      TVELDateTime Day = WeekStart;
      while (Day < WeekFinish + 1) {
        TVELPlanEintragListe DayEntries(true);
        CollectSubstitutionEntries(P, *Selection, DayEntries, Day, Day + 1, true, true, true,
                                   nullptr, nullptr);
        Entries += DayEntries.Count();
        TVELPlanEintragListe Next(true);
        const std::int32_t Steps = FindNextSubstitutionDay(P, *Selection, Next, nullptr, true,
                                                           false, false, WeekFinish, Day);
        if (Steps == 0) {
          break;
        }
        Day = VELDateOf(Day) + Steps;
      }
    }
    benchmark::DoNotOptimize(Entries);
  }
  State.counters["entries"] = static_cast<double>(Entries);
}

#define VELORA_XML_BENCH(AName) BENCHMARK(AName)->Unit(benchmark::kMillisecond)->UseRealTime()

VELORA_XML_BENCH(BM_Formats_Load);
VELORA_XML_BENCH(BM_Formats_Pugi_Parse);
VELORA_XML_BENCH(BM_Formats_Make);
VELORA_XML_BENCH(BM_XMLExport_Week);
VELORA_XML_BENCH(BM_XMLExport_Week_ModelEntries);

} // namespace
} // namespace velora
