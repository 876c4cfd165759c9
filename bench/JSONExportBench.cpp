// The JSON document of the large school of LargePlan.h (with its students),
// beside the limits that show what the export adds, in one run:
//   - An administrator's whole-plan document for a request without dates
//     (every content kind, all master data), beside the foundation's writer
//     serializing a tree equivalent to it: the document parsed once into the
//     JSON model beforehand, then only written as text; and, to show where
//     the document's time goes, the model collecting the entries of the
//     whole-plan pass alone.
//   - A student's document (a student account, the same content kinds),
//     beside the model collecting that student's entries and those of the
//     student's class over the same period, as the document's lesson pass
//     asks for them (the longest change durations found within the timing,
//     as the export finds them).
// The clock stands at Wednesday 3 February 2027, so a request without dates
// covers 18 January to the end of the plan's validity, 16 July 2027. The
// counter "bytes" is the UTF-16 length of one document, "entries" the
// entries one collection produced.
#include "bench/LargePlan.h"
#include "foundation/TesselJSON.h"
#include "model/VELAenderungssuche.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragAufloesung.h"
#include "model/VELPlaneintragSammlung.h"
#include "publishing/VELExportContext.h"
#include "publishing/VELJSONExport.h"
#include "publishing/VELJSONUserData.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace velora {
namespace {

using namespace velora::bench;

class TBenchClock : public TTesselClock {
public:
  // 2027-02-03 09:15 UTC.
  std::int64_t UtcMilliseconds() const override { return 1801646100000; }
};

const TVELXMLTypes AllContent{TVELXMLType::xmlLessons, TVELXMLType::xmlChanges,
                              TVELXMLType::xmlCalEvents, TVELXMLType::xmlAbsences};

// The student whose document is measured: one in two courses and a class.
constexpr int StudentIndex = 1234;

struct TSchool {
  TTesselDataPtr<TVELPlan> Plan;
  TBenchClock TheClock;
  std::unique_ptr<TVELExportContext> Context;
  TVELJSONUserData Admin;
  TVELJSONUserData Student;
  // The administrator's document, parsed into the JSON model.
  std::unique_ptr<TTesselJSONObject> AdminTree;
  std::size_t AdminLength = 0;
  std::size_t StudentLength = 0;
};

UString Export(const TSchool& S, const TVELJSONUserData& AUser) {
  TVELJSONExport Export(*S.Plan, *S.Context);
  Export.UserData = &AUser;
  Export.XMLTypes = AllContent;
  Export.DataTypes = {TVELDataType::dtAlle};
  return Export.CreateJSONText(0, 0);
}

TVELSchueler& StudentOf(const TSchool& S) {
  return *S.Plan->Schueler().GetItem(StudentIndex);
}

const TSchool& School() {
  static const TSchool* const TheSchool = [] {
    auto* S = new TSchool;
    S->Plan = MakeLargePlan(true);
    S->Context = std::make_unique<TVELExportContext>(
        TVELColors(), TVELSiteInfo(), S->TheClock,
        TVELExportVersions{u"Version 6.0.173.0", u"6.0.173", u"DE", u"6.0.173", u"DE"},
        TVELExportFolders{u"html"});
    S->Admin.Add(nullptr, 9);
    S->Student.Add(&StudentOf(*S), 3);
    const UString AdminText = Export(*S, S->Admin);
    S->AdminLength = AdminText.size();
    std::unique_ptr<TTesselJSONValue> Tree =
        TTesselJSONObject::ParseJSONValue(UString(u"{") + AdminText + u"}");
    auto* const Object = dynamic_cast<TTesselJSONObject*>(Tree.get());
    if (Object == nullptr) {
      std::fprintf(stderr, "the administrator's document does not parse\n");
      std::abort();
    }
    Tree.release();
    S->AdminTree.reset(Object);
    S->StudentLength = Export(*S, S->Student).size();
    std::fprintf(stderr, "administrator's document %zu, written tree %zu, student's %zu units\n",
                 S->AdminLength, S->AdminTree->ContentToString().size(), S->StudentLength);
    return S;
  }();
  return *TheSchool;
}

void BM_JSON_Admin_WholePlan_Export(benchmark::State& State) {
  const TSchool& S = School();
  for (auto _ : State) {
    const UString Text = Export(S, S.Admin);
    benchmark::DoNotOptimize(Text.data());
  }
  State.counters["bytes"] = static_cast<double>(S.AdminLength);
}

void BM_JSON_Admin_WholePlan_FoundationWriter(benchmark::State& State) {
  const TSchool& S = School();
  for (auto _ : State) {
    const UString Text = S.AdminTree->ContentToString();
    benchmark::DoNotOptimize(Text.data());
  }
  State.counters["bytes"] = static_cast<double>(S.AdminLength);
}

// Not a goal's limit, but where the administrator's document spends its
// time: the model collecting the entries of every available teacher, class
// and room over the period, one visited set for all, as the whole-plan pass
// asks for them, through the index of the plan's changes the pass makes.
void BM_JSON_Admin_WholePlan_ModelEntries(benchmark::State& State) {
  const TSchool& S = School();
  TVELPlan& P = *S.Plan;
  TVELJSONExport Period(P, *S.Context);
  Period.UserData = &S.Admin;
  Period.ComputeInputs(0, 0);
  const TVELDateTime From = std::trunc(Period.Start());
  const TVELDateTime To = std::trunc(Period.Finish()) + 1;
  TVELEintragOptionen Options;
  Options.IntegriereKlassen = true;
  Options.Heute = S.Context->Today();
  std::int64_t Entries = 0;
  for (auto _ : State) {
    Entries = 0;
    const TVELDateTime LongestChange = GetLaengsteAenderungsdauer(P.Aenderungen());
    const TVELDateTime LongestAssignment = GetLaengsteAenderungsdauer(P.Zuweisungen());
    const TVELAenderungsindex Index(P);
    Options.Aenderungsindex = &Index;
    TVELVisitedSet Visited;
    for (const TTesselDataList* const List : {static_cast<const TTesselDataList*>(&P.Lehrer()),
                                              static_cast<const TTesselDataList*>(&P.Klassen()),
                                              static_cast<const TTesselDataList*>(&P.Raeume())}) {
      for (TTesselDataObject* const Item : *List) {
        auto& Object = static_cast<TVELPlanobjekt&>(*Item);
        if (Object.NichtVerfuegbar()) {
          continue;
        }
        TVELPlanEintragListe Found(true);
        GetPlaneintraege(Object, true, false, From, To, Found, &Visited, false, MaxPlaneintraege,
                         true, false, LongestChange, LongestAssignment, &Options);
        Entries += Found.Count();
      }
    }
    benchmark::DoNotOptimize(Entries);
  }
  State.counters["entries"] = static_cast<double>(Entries);
}

void BM_JSON_Student_Export(benchmark::State& State) {
  const TSchool& S = School();
  for (auto _ : State) {
    const UString Text = Export(S, S.Student);
    benchmark::DoNotOptimize(Text.data());
  }
  State.counters["bytes"] = static_cast<double>(S.StudentLength);
}

// What the student's lesson pass asks the model for: the student's entries,
// then those of the class without students, one visited set for both.
void BM_JSON_Student_ModelEntries(benchmark::State& State) {
  const TSchool& S = School();
  TVELSchueler& Student = StudentOf(S);
  TVELJSONExport Period(*S.Plan, *S.Context);
  Period.UserData = &S.Student;
  Period.ComputeInputs(0, 0);
  const TVELDateTime From = std::trunc(Period.Start());
  const TVELDateTime To = std::trunc(Period.Finish()) + 1;
  TVELEintragOptionen Options;
  Options.IntegriereKlassen = true;
  Options.Heute = S.Context->Today();
  std::int64_t Entries = 0;
  for (auto _ : State) {
    const TVELDateTime LongestChange = GetLaengsteAenderungsdauer(S.Plan->Aenderungen());
    const TVELDateTime LongestAssignment = GetLaengsteAenderungsdauer(S.Plan->Zuweisungen());
    TVELVisitedSet Visited;
    TVELPlanEintragListe Own(true);
    GetPlaneintraege(Student, true, false, From, To, Own, &Visited, false, MaxPlaneintraege, true,
                     false, LongestChange, LongestAssignment, &Options);
    TVELPlanEintragListe OfClass(true);
    GetPlaneintraege(*Student.Klasse(), true, false, From, To, OfClass, &Visited, true,
                     MaxPlaneintraege, true, false, LongestChange, LongestAssignment, &Options);
    Entries = Own.Count() + OfClass.Count();
    benchmark::DoNotOptimize(Entries);
  }
  State.counters["entries"] = static_cast<double>(Entries);
}

#define VELORA_JSON_BENCH(AName) BENCHMARK(AName)->Unit(benchmark::kMillisecond)->UseRealTime()

VELORA_JSON_BENCH(BM_JSON_Admin_WholePlan_Export);
VELORA_JSON_BENCH(BM_JSON_Admin_WholePlan_FoundationWriter);
VELORA_JSON_BENCH(BM_JSON_Admin_WholePlan_ModelEntries);
VELORA_JSON_BENCH(BM_JSON_Student_Export);
VELORA_JSON_BENCH(BM_JSON_Student_ModelEntries);

} // namespace
} // namespace velora
