// The information server's HTML page generators over every plan the plan
// reader accepts: the timetable index, the week pages of the first class and
// the first teacher, the daily substitution list by classes, the list of the
// first class and the calendar page, with formats made once in memory and
// the tests' templates. Each page is built to its end or stops with one of
// the system's exceptions; no page holds a "<script" (the templates and the
// generators' own markup have none, so one would be a text of the plan that
// was not escaped), and the plan is left as it was read.
//
// Input: one option byte, then the plan. Bits 0 and 1 pick the plan's form
// (0 XML, 1 binary, 2 compressed binary, 3 like 1); bit 2 asks the
// timetables for substitution information; bit 3 for all weeks; bit 4 puts
// the period at the week of the fixed clock's today (from its Monday)
// instead of the day the plan's validity begins; bit 5 makes the request the app "VE"'s; bits 6 and
// 7 pick the index (classes, teachers, rooms, subjects).
#include "fuzz/FixedClock.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PlanFormsFuzzSupport.h"

#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataXML.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"
#include "publishing/VELExportContext.h"
#include "publishing/VELHtmlExportformate.h"
#include "publishing/VELHtmlKalenderExport.h"
#include "publishing/VELHtmlListenformate.h"
#include "publishing/VELHtmlPlanExport.h"
#include "publishing/VELHtmlStundenplanformate.h"
#include "publishing/VELHtmlVlisteExport.h"

#include <cmath>
#include <string>

namespace velora::fuzz {
namespace {

// The formats of the pages, made once: one of each kind the program asks
// for, as a new format file has them, the teacher's with supervisions and
// the daily list one body per day.
struct TFormats {
  TVELHtmlExportformateSnapshot Snapshot;
  const TVELHtmlKlassenEinzelplanExportformat* ClassPlan = nullptr;
  const TVELHtmlLehrerEinzelplanExportformat* TeacherPlan = nullptr;
  const TVELHtmlTagesvertretungslisteNachKlassenExportformat* Daily = nullptr;
  const TVELHtmlKlassenVertretungslisteExportformat* ClassList = nullptr;
  const TVELHtmlKalenderExportformat* Calendar = nullptr;
};

const TFormats& Formats() {
  static const TFormats Made = [] {
    TTesselDataPtr<TVELHtmlExportformate> Storage = TVELHtmlExportformate::Create(UString());
    std::uint32_t Next = 0;
    auto Add = [&]<class T>(T*) {
      const TGUID ID{0x5EED7000 + ++Next, 0x0009, 0x000A, {8, 7, 6, 5, 4, 3, 2, 1}};
      auto* const Format =
          static_cast<T*>(T::StaticDataClass().Create(Storage.get(), ID).release());
      Storage->Formate().Add(Format);
      return Format;
    };
    TFormats Result;
    Result.ClassPlan = Add(static_cast<TVELHtmlKlassenEinzelplanExportformat*>(nullptr));
    auto* const Teacher = Add(static_cast<TVELHtmlLehrerEinzelplanExportformat*>(nullptr));
    Teacher->Aufsichten().SetSichtbar(true);
    Result.TeacherPlan = Teacher;
    auto* const Daily =
        Add(static_cast<TVELHtmlTagesvertretungslisteNachKlassenExportformat*>(nullptr));
    Daily->SetContentGrouped(true);
    Result.Daily = Daily;
    Result.ClassList = Add(static_cast<TVELHtmlKlassenVertretungslisteExportformat*>(nullptr));
    Result.Calendar = Add(static_cast<TVELHtmlKalenderExportformat*>(nullptr));
    Result.Snapshot = TVELHtmlExportformateSnapshot(std::move(Storage));
    return Result;
  }();
  return Made;
}

// Whether the text holds "<script" in any case of A-Z.
bool HoldsScript(const UString& AText) {
  static constexpr char16_t Tag[] = u"script";
  for (std::size_t At = AText.find(u'<'); At != UString::npos; At = AText.find(u'<', At + 1)) {
    std::size_t I = 0;
    while (I < 6 && At + 1 + I < AText.size()) {
      char16_t C = AText[At + 1 + I];
      if (C >= u'A' && C <= u'Z') {
        C = static_cast<char16_t>(C - u'A' + u'a');
      }
      if (C != Tag[I]) {
        break;
      }
      ++I;
    }
    if (I == 6) {
      return true;
    }
  }
  return false;
}

void CheckPage(const THtmlExport& AGenerator) {
  Check(!HoldsScript(AGenerator.HtmlPage().Text()), "a page holds a raw \"<script\"");
}

// The request fields every generator gets.
void Prepare(THtmlExport& AGenerator, const TVELHtmlExportformat* AFormat, std::uint8_t AOptions) {
  AGenerator.SetAppName((AOptions & 0x20) != 0 ? u"VE" : u"PL");
  AGenerator.SetHttpLinks(true);
  AGenerator.SetUsername(u"anna");
  AGenerator.SetKey(u"0123456789abcdef");
  AGenerator.SetHTMLFormat(Formats().Snapshot, AFormat);
}

} // namespace
} // namespace velora::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velora::fuzz::InstallFixedClock();
  velora::RegisterTesselDataObjectsClasses();
  velora::RegisterTesselDataChangeLogClasses();
  velora::RegisterVELModelClasses();
  velora::RegisterVELHtmlExportformateClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  using namespace velora;
  using namespace velora::fuzz;
  if (ASize == 0 || static_cast<std::int64_t>(ASize) > PlanMaxInput) {
    return 0;
  }
  const TInput Input = SplitOptions(AData, ASize);
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  if (!Guarded([&] { ReadPlanForm(*Plan, Input.Data, Input.Options & 3); })) {
    return 0;
  }
  // Reading sorts the sorted lists; a plan whose order cannot be made (its
  // comparers disagree with themselves) is no generator's to judge.
  if (!Plan->ListsInOrder()) {
    return 0;
  }

  static const TFixedClock Clock;
  static const TVELExportContext Context(
      TVELColors(), TVELSiteInfo(), Clock,
      {u"Version 6.0.173.0", u"6.0.173", u"DE", u"6.0.173", u"DE"},
      {FromUtf8(VELORA_FUZZ_TEMPLATES)});
  const std::uint8_t Options = Input.Options;
  // A validity far out of the calendar's range: a fixed week instead.
  const TVELDateTime From = Plan->Einstellungen().GueltigVon();
  // Day 2 was a Monday.
  const TVELDate Today = std::floor(Context.Today());
  const TVELDate Start = (Options & 0x10) != 0 ? Today - std::fmod(Today - 2, 7.0)
                         : std::isfinite(From) && std::fabs(From) < 3000000 ? std::floor(From)
                                                                            : 45320;
  const std::string Before = BinaryImage(*Plan);
  const TFormats& F = Formats();

  {
    THtmlPlanExport Timetables(*Plan, Context);
    Prepare(Timetables, F.ClassPlan, Options);
    Timetables.SetVertretungsplaninfos((Options & 0x04) != 0);
    Timetables.SetAlleWochen((Options & 0x08) != 0);
    static constexpr TVELRemotePlacardContentType Indexes[] = {
        TVELRemotePlacardContentType::ctClass, TVELRemotePlacardContentType::ctTeacher,
        TVELRemotePlacardContentType::ctRoom, TVELRemotePlacardContentType::ctSubject};
    Timetables.SetContentType(Indexes[Options >> 6]);
    if (Guarded([&] { Timetables.CreateHTTPIndex(); })) {
      CheckPage(Timetables);
    }
    Timetables.SetContentType(TVELRemotePlacardContentType::ctClass);
    Timetables.SetStart(Start);
    if (Guarded([&] { Timetables.CreateHTTPSchedule(First(Plan->Klassen()), Start, Start + 5); })) {
      CheckPage(Timetables);
    }
    Timetables.SetHTMLFormat(F.Snapshot, F.TeacherPlan);
    Timetables.SetContentType(TVELRemotePlacardContentType::ctTeacher);
    if (Guarded([&] { Timetables.CreateHTTPSchedule(First(Plan->Lehrer()), Start, Start + 5); })) {
      CheckPage(Timetables);
    }
  }
  for (const TVELHtmlExportformat* const Format :
       {static_cast<const TVELHtmlExportformat*>(F.Daily),
        static_cast<const TVELHtmlExportformat*>(F.ClassList)}) {
    THtmlVlisteExport Lists(*Plan, Context);
    Prepare(Lists, Format, Options);
    Lists.SetStart(Start);
    Lists.SetFinish(Start + 4);
    Lists.SetVertretungsplaninfos((Options & 0x04) != 0);
    if (Guarded([&] { Lists.CreateHTTPList(First(Plan->Klassen()), u""); })) {
      CheckPage(Lists);
    }
  }
  {
    THtmlKalenderExport Calendar(*Plan, Context);
    Prepare(Calendar, F.Calendar, Options);
    if (Guarded([&] { Calendar.CreateHTTPList(u""); })) {
      CheckPage(Calendar);
    }
  }
  Check(BinaryImage(*Plan) == Before, "a page changed the plan");
  return 0;
}
