/*
 * Turns one plan into an XML text: a head, an index of the plan's objects, the lessons and
 * supervisions of a span, substitution lists, absences and changed objects. The exporter holds the
 * request (span, kinds wanted, selection, single object) and the finished text; each run makes a
 * fresh TBuild that reads the request, collects plan entries into owning lists, sorts them and
 * hands values to one writer in document order. Collecting comes before writing, because the entry
 * lists are shared by all objects of a run. CreateXMLText has to run before SaveToFile, which only
 * stores the text kept from the last run.
 */
#include "publishing/VELXMLExport.h"

#include "foundation/TesselFileStream.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselSysDates.h"
#include "model/VELAenderung.h"
#include "model/VELAenderungssuche.h"
#include "model/VELAufsicht.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELBesitzer.h"
#include "model/VELEinstellungen.h"
#include "model/VELFach.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPeriode.h"
#include "model/VELPlan.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragAufloesung.h"
#include "model/VELPlaneintragSammlung.h"
#include "model/VELPlaneintragTexte.h"
#include "model/VELRaum.h"
#include "model/VELRessource.h"
#include "model/VELSchueler.h"
#include "model/VELTexte.h"
#include "model/VELTermin.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"
#include "platform/VersionData.h"
#include "publishing/VELPublishHelpers.h"
#include "publishing/VELStundenplanzellen.h"
#include "publishing/VELVertretungslisten.h"
#include "publishing/VELXMLWriter.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velora {

namespace {

using enum TVELXMLType;
using enum TVELDataType;

// Made on first use and shared from then on, so that every date, time and weekday name in the
// export is formatted by the same settings.
const TFormatSettings& Settings() {
  static const TFormatSettings German;
  return German;
}

// Fixed width with the year first: 5 March 2024 gives "20240305", so comparing the texts orders
// them by date.
UString DateText(TDateTime AValue) {
  return FormatDateTime(u"yyyymmdd", AValue, Settings());
}
UString TimeText(TDateTime AValue) {
  // "nn" stands for minutes, since "mm" is also the sign for months; five past eight gives "0805".
  return FormatDateTime(u"hhnn", AValue, Settings());
}
UString StampText(TDateTime AValue) {
  return FormatDateTime(u"yyyymmddhhnn", AValue, Settings());
}
UString IntegerText(std::int64_t AValue) {
  return FromUtf8(std::to_string(AValue));
}
TDateTime DateOf(TDateTime AValue) {
  // A moment is a count of days with the time of day as its fraction, so 45000.75 becomes 45000,
  // the midnight that starts the day. DateOf(x) + 1 is therefore the next midnight, which the
  // callers use as an exclusive end.
  return std::floor(AValue);
}

// The time of day of a moment as the time-frame rows hold theirs (encoded
// from its parts, so that it compares equal with a row's end).
TDateTime TimeOfDay(TDateTime AValue) {
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
  std::uint16_t MilliSecond = 0;
  // Merely subtracting the date would leave the rounding error of a large day count in the
  // fraction, and a comparison with a row's end could then miss. Going through whole milliseconds
  // removes it.
  DecodeTime(AValue, Hour, Minute, Second, MilliSecond);
  return EncodeTime(Hour, Minute, Second, MilliSecond);
}

// 1 Monday .. 7 Sunday.
int IsoWeekday(TDateTime AValue) {
  // DayOfWeek counts from 1 for Sunday to 7 for Saturday. Sunday gives (1 + 5) % 7 + 1 = 7, Monday
  // (2 + 5) % 7 + 1 = 1 and Saturday (7 + 5) % 7 + 1 = 6.
  return (DayOfWeek(AValue) + 5) % 7 + 1;
}

// The ISO 8601 week: the week of the year that holds its Thursday.
int IsoWeek(TDateTime AValue) {
  // Friday, 1 January 2021 has weekday 5, so its Thursday is 31 December 2020. The year is taken
  // from that Thursday, which lies 365 days after 1 January 2020; 365 / 7 is cut to 52, and the
  // result is week 53.
  const TDateTime Thursday = DateOf(AValue) - IsoWeekday(AValue) + 4;
  std::uint16_t Year = 0;
  std::uint16_t Month = 0;
  std::uint16_t Day = 0;
  DecodeDate(Thursday, Year, Month, Day);
  return static_cast<int>((Thursday - EncodeDate(Year, 1, 1)) / 7) + 1;
}

// The build's product version, "6.0.173.0".
UString BuildVersion() {
  const platform::TVersionData& Data = platform::ProgramVersionData();
  UString Result;
  for (int I = 0; I < 4; ++I) {
    if (I > 0) {
      Result.push_back(u'.');
    }
    Result += IntegerText(Data.ProductVersion[I]);
  }
  return Result;
}

// The entry's kind: "Type" of lessons, supervisions and items; none for a
// plain lesson.
std::optional<int> EntryKind(const TVELPlaneintrag& AEntry) {
  // Asked before the change, so a shadow entry is -1 even when it carries a change. The first kind
  // that matches below wins. As 0 is a kind of its own, "no kind" has to be an empty optional and
  // not a number.
  if (AEntry.Shadow()) {
    return -1;
  }
  const TVELAenderung* const Change = AEntry.Aenderung();
  if (Change == nullptr) {
    return std::nullopt;
  }
  if (Change->Is<TVELMitteilung>()) {
    return 5;
  }
  if (Change->Is<TVELZusatzunterricht>()) {
    return 4;
  }
  if (Change->Is<TVELRaumaenderung>()) {
    return 3;
  }
  if (Change->Is<TVELZuweisung>()) {
    return 2;
  }
  if (Change->Is<TVELAufsichtsVertretung>()) {
    return 1;
  }
  if (Change->Is<TVELVertretung>()) {
    return 0;
  }
  return std::nullopt;
}

UString CodeOf(const TTesselDataObject* AnObject) {
  // Accepts null and answers an empty text, so callers can pass a period, teacher or area straight
  // from a getter without testing it first.
  return AnObject != nullptr ? GetKuerzel(AnObject) : UString();
}

// The captions of the list's objects of one class, joined with ", ".
UString CaptionsOf(const TTesselDataList& AList, const TTesselClass& AClass) {
  return GetListText(AList, 1, {}, 0, &AClass);
}

// Entries that are the same for the lesson list: start, lesson and change.
struct TEntryKey {
  TVELDateTime Start;
  const TVELTermin* Termin;
  const TVELAenderung* Aenderung;
  friend bool operator==(const TEntryKey&, const TEntryKey&) = default;
};
struct TEntryKeyHash {
  std::size_t operator()(const TEntryKey& AKey) const noexcept {
    // Mixes the same three members that equality compares. Equal keys have to hash alike, so
    // nothing may enter here that the comparison ignores. Lesson and change count by address, not
    // by content.
    std::size_t Hash = std::hash<double>()(AKey.Start);
    Hash = Hash * 31 + std::hash<const void*>()(AKey.Termin);
    return Hash * 31 + std::hash<const void*>()(AKey.Aenderung);
  }
};

} // namespace

TVELXMLExportContext MakeXMLExportContext(const TVELInstallationPaths& APaths,
                                          const TVELColors& AColors, const TTesselClock& AClock) {
  TVELXMLExportContext Context;
  Context.Colors = AColors;
  // Only the address is kept, so the clock has to outlive the context and every export that uses
  // it.
  Context.Clock = &AClock;
  Context.ProductVersion = APaths.MainProductVersion;
  Context.ProductLanguage = APaths.MainProductLanguage;
  Context.ServerProductLanguage = APaths.ServerProductLanguage;
  // An installation that states no server version gets the version of the running program instead,
  // so the head still names one.
  Context.ServerProductVersion =
      APaths.ServerProductVersion.empty() ? BuildVersion() : APaths.ServerProductVersion;
  return Context;
}

// --- The build ------------------------------------------------------------------------------------

// One run of CreateXMLText: the writer, and what the run has collected.
class TVELXMLExport::TBuild {
public:
  // Members are initialised in the order of their declaration: P has to stay ahead of the frame
  // and the two durations, which read it. The durations are worked out once here because the
  // look-ups of each collected object take them.
  explicit TBuild(TVELXMLExport& AnExport)
      : E(AnExport), P(AnExport.Plan()), Frame(P.DefaultZeitrahmen()),
        LongestChange(GetLaengsteAenderungsdauer(P.Aenderungen())),
        LongestAssignment(GetLaengsteAenderungsdauer(P.Zuweisungen())) {}

  UString Run();

private:
  const TTesselClock& Clock() const {
    // The qualified name is needed: inside the class a plain Clock() would find this method again
    // and call itself without end.
    return E.Context().Clock != nullptr ? *E.Context().Clock : velora::Clock();
  }

  void WriteAbout();
  void WriteHead();
  void WriteIndex();
  void WriteIndexGroup(UStringView AGroup, const TTesselDataList& AList,
                       const std::function<void(const TVELPlanobjekt&)>& AWrite);
  void WriteLessonsAndSupervisions();
  void Collect(TVELPlanobjekt& AnObject);
  void CollectEntries(TVELPlanobjekt& AnObject);
  void WriteLessons(const TVELPlanobjekt* AnObject);
  void WriteSupervisions();
  void WriteLesson(const TVELPlaneintrag& AEntry, const TVELPlanobjekt* AnObject);
  void WriteSupervision(const TVELPlaneintrag& AEntry);
  void WriteKind(const TVELPlaneintrag& AEntry);
  void WriteDayAndTimes(const TVELPlaneintrag& AEntry);
  void WriteKeys(UStringView AName, const TTesselDataList& AList);
  void WriteSubstitutions();
  void WriteDaySection(UStringView AName);
  void WriteObjectSection(UStringView AName);
  void WriteItem(const TVELPlaneintrag& AEntry);
  void WriteChange(const TVELPlaneintrag& AEntry, const TVELAenderung& AChange);
  void WriteAbsences();
  void WriteModified();

  TVELXMLExport& E;
  TVELPlan& P;
  const TVELZeitrahmen* Frame;
  const TVELDateTime LongestChange;
  const TVELDateTime LongestAssignment;
  TVELXMLWriter W;
  // The lesson section: what is collected, what has been visited.
  TVELPlanEintragListe Lessons{true};
  TVELPlanEintragListe Supervisions{true};
  // Handed to every dated look-up of the run, so it carries over from one object to the next and
  // must not be reset between them.
  TVELVisitedSet Visited;
  // Keys of the entries that have gone into Lessons. It lives as long as the build, so duplicates
  // are caught across objects and not just within one look-up.
  std::unordered_set<TEntryKey, TEntryKeyHash> Seen;
  // Set when every teacher is collected: the index of the plan's changes
  // their look-ups go through, and the options that carry it, holding what
  // a build without options takes (the plan's IntegriereKlassen, today by
  // the process clock, read once).
  std::unique_ptr<TVELAenderungsindex> ChangeIndex;
  // Holds a bare pointer to ChangeIndex. Being declared after it, it is destroyed first and never
  // points to a freed index.
  std::optional<TVELEintragOptionen> Options;
};

// The order of the calls is the order of the elements in the document. The switches in XMLTypes
// decide which sections appear; the head parts are written in any case.
UString TVELXMLExport::TBuild::Run() {
  const TVELXMLTypes Types = E.XMLTypes;
  W.OpenElement(u"velora");
  WriteAbout();
  WriteHead();
  if (Types.Contains(xmlIndex)) {
    WriteIndex();
  }
  if (Types.Contains(xmlLessons)) {
    WriteLessonsAndSupervisions();
    // Lessons name their classes, teachers and rooms by key, so without a requested index one for
    // these three kinds follows them. The assignment has to come after the lessons, since
    // WriteLessonsAndSupervisions reads DataTypes to decide on the supervisions. It changes the
    // exporter's own setting, which keeps this value after the run.
    if (!Types.Contains(xmlIndex)) {
      E.DataTypes = {dtKlassen, dtLehrer, dtRaeume};
      WriteIndex();
    }
  }
  // These sections are tied to calendar days. An export of all weeks describes the recurring
  // timetable by weekday and leaves them out, whatever XMLTypes holds.
  if (!E.AlleWochen) {
    WriteSubstitutions();
    if (Types.Contains(xmlAbsences)) {
      WriteAbsences();
    }
    if (Types.Contains(xmlChanges)) {
      WriteModified();
    }
  }
  return W.Finish();
}

// --- Head -------------------------------------------------------------------------------------------

void TVELXMLExport::TBuild::WriteAbout() {
  const TVELXMLExportContext& C = E.Context();
  // Read once, so that Date and Time below belong to the same moment even when the export runs
  // across midnight.
  const TDateTime Now = LocalNow(Clock());
  const TVELBesitzer& Owner = P.Besitzer();
  W.OpenElement(u"About");
  W.AddValue(u"veloraVersion", C.ProductVersion);
  W.AddValue(u"veloraDataformat", VELXMLDataformatRelease);
  W.AddValue(u"veloraLanguage", C.ProductLanguage);
  W.AddValue(u"veloraServerLanguage", C.ServerProductLanguage);
  W.AddValue(u"veloraServerVersion", C.ServerProductVersion);
  W.AddValue(u"Date", DateText(Now));
  W.AddValue(u"Time", TimeText(Now));
  W.AddValue(u"Name1", Owner.Name1());
  W.AddValue(u"Name2", Owner.Name2());
  W.AddValue(u"Name3", Owner.Name3());
  W.AddValue(u"City", Owner.Stadt());
  W.CloseElement();
}

void TVELXMLExport::TBuild::WriteHead() {
  const TVELEinstellungen& S = P.Einstellungen();
  // Scope is the span this export was asked for, Timespan the validity of the plan from its
  // settings. The two are independent, and nothing here clips one to the other.
  W.OpenElement(u"Scope");
  W.AddValue(u"StartDate", DateText(E.Start));
  W.AddValue(u"FinishDate", DateText(E.Finish));
  W.CloseElement();
  W.OpenElement(u"Timespan");
  W.AddValue(u"StartDate", DateText(S.GueltigVon()));
  W.AddValue(u"FinishDate", DateText(S.GueltigBis()));
  W.CloseElement();
  W.OpenElement(u"Weekspan");
  W.AddValue(u"WeekdayStart", IntegerText(static_cast<int>(S.Wochenstart())));
  W.AddValue(u"WeekdayEnd", IntegerText(static_cast<int>(S.Wochenende())));
  W.CloseElement();
}

// --- Index ------------------------------------------------------------------------------------------

void TVELXMLExport::TBuild::WriteIndexGroup(
    UStringView AGroup, const TTesselDataList& AList,
    const std::function<void(const TVELPlanobjekt&)>& AWrite) {
  // The group element is written even when no object qualifies, so a requested but empty group can
  // be told from one that was not requested.
  W.OpenElement(AGroup);
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    // The cast is unchecked: AList may hold nothing but plan objects. Callbacks that cast further,
    // such as the one for students, rely on being paired with the matching list of the plan.
    const auto* const Object = static_cast<const TVELPlanobjekt*>(AList.GetItem(I));
    if (!Object->NichtVerfuegbar()) {
      AWrite(*Object);
    }
  }
  W.CloseElement();
}

void TVELXMLExport::TBuild::WriteIndex() {
  const TVELDataTypes Types = E.DataTypes;
  // Classes, rooms and subjects alike.
  const auto Master = [this](UStringView AName) {
    // The returned function is used after Master has ended, so it takes its own copy of AName.
    // That copy is only a view; it stays valid because the names passed are literals.
    return [this, AName](const TVELPlanobjekt& AnObject) {
      W.OpenElement(AName);
      W.AddValue(u"Key", GetCaption(&AnObject, 1));
      W.AddValue(u"Description", GetName(&AnObject));
      W.AddValue(u"ID", GUIDToText(AnObject.ID()));
      W.CloseElement();
    };
  };
  W.OpenElement(u"Index");
  if (Types.Contains(dtKlassen)) {
    WriteIndexGroup(u"Classes", P.Klassen(), Master(u"Class"));
  }
  if (Types.Contains(dtSchueler)) {
    WriteIndexGroup(u"Students", P.Schueler(), [this](const TVELPlanobjekt& AnObject) {
      const auto& Student = static_cast<const TVELSchueler&>(AnObject);
      W.OpenElement(u"Student");
      W.AddValue(u"Key", Student.SchuelerNr());
      W.AddValue(u"Name", GetCaption(&Student, 1));
      // A student without a class is still listed, just without the Class value.
      if (Student.Klasse() != nullptr) {
        W.AddValue(u"Class", GetCaption(Student.Klasse(), 1));
      }
      W.AddValue(u"ID", GUIDToText(Student.ID()));
      W.CloseElement();
    });
  }
  if (Types.Contains(dtLehrer)) {
    WriteIndexGroup(u"Teachers", P.Lehrer(), [this](const TVELPlanobjekt& AnObject) {
      W.OpenElement(u"Teacher");
      W.AddValue(u"Key", GetCaption(&AnObject, 1));
      W.AddValue(u"Name", GetCaption(&AnObject, 0));
      W.AddValue(u"ID", GUIDToText(AnObject.ID()));
      W.CloseElement();
    });
  }
  if (Types.Contains(dtRaeume)) {
    WriteIndexGroup(u"Rooms", P.Raeume(), Master(u"Room"));
  }
  if (Types.Contains(dtFaecher)) {
    WriteIndexGroup(u"Subjects", P.Faecher(), Master(u"Subject"));
  }
  W.CloseElement();
}

// --- Lessons and supervisions -------------------------------------------------------------------

void TVELXMLExport::TBuild::CollectEntries(TVELPlanobjekt& AnObject) {
  // A private owning list takes what the look-up finds, so that duplicates can be dropped before
  // anything reaches the shared Lessons.
  TVELPlanEintragListe Found(true);
  if (E.AlleWochen) {
    GetWochenPlaneintraege(AnObject, 0, true, true, Found, false, MaxPlaneintraege);
  } else {
    // The span is widened to whole days with an exclusive end: a start on 4 March at 10:00 and a
    // finish on 8 March give 4 March 0:00 up to 9 March 0:00. Options are passed only when the
    // whole plan is collected; for a single object the look-up gets null.
    GetPlaneintraege(AnObject, true, true, DateOf(E.Start), DateOf(E.Finish) + 1, Found, &Visited,
                     false, MaxPlaneintraege, false, false, LongestChange, LongestAssignment,
                     Options ? &*Options : nullptr);
  }
  // Each entry moves to the lessons unless they hold one of the same start,
  // lesson and change already.
  std::vector<std::unique_ptr<TVELPlaneintrag>> Entries;
  // Reserved beforehand so that the loop cannot fail on growing the vector. While it runs, both
  // Found and the vector count as owners of the same entries, and an exception there would free
  // them twice.
  Entries.reserve(static_cast<std::size_t>(Found.Count()));
  for (std::int32_t I = 0; I < Found.Count(); ++I) {
    Entries.emplace_back(Found.GetItem(I));
  }
  // Lets go of the entries without freeing them, since the vector owns them now. With freeing, the
  // loop below would read dead entries.
  Found.Clear(false);
  for (std::unique_ptr<TVELPlaneintrag>& Entry : Entries) {
    // A lesson held by two teachers is found once for each of them. The first find inserts its key
    // and moves on to Lessons; for the second, insert reports false, and the entry stays in the
    // vector and is freed with it.
    if (Seen.insert({Entry->Start(), Entry->Termin(), Entry->Aenderung()}).second) {
      // Added first and released afterwards: if Add raises, the pointer still owns the entry and
      // it does not leak.
      Lessons.Add(Entry.get());
      Entry.release();
    }
  }
}

void TVELXMLExport::TBuild::Collect(TVELPlanobjekt& AnObject) {
  CollectEntries(AnObject);
  if (AnObject.Is<TVELKlasse>()) {
    // Goes one step only: an integrated class of the integrated class is not followed. Entries
    // both classes share are kept once through Seen.
    if (TVELKlasse* const Integrated = static_cast<TVELKlasse&>(AnObject).IntegrierteKlasse()) {
      CollectEntries(*Integrated);
    }
  }
  // Supervisions belong to teachers alone. They are gathered in a list of their own and do not
  // pass the duplicate check of the lessons.
  if (AnObject.Is<TVELLehrer>()) {
    auto& Teacher = static_cast<TVELLehrer&>(AnObject);
    if (E.AlleWochen) {
      AddRecurringSupervisionEntries(Teacher, Supervisions);
    } else {
      CollectSupervisions(Teacher, 0, true, Supervisions, DateOf(E.Start), DateOf(E.Finish) + 1,
                          nullptr, LongestChange);
    }
  }
}

void TVELXMLExport::TBuild::WriteLessonsAndSupervisions() {
  // With a single object only that object is collected, and its supervisions are written whatever
  // DataTypes says. The Supervisions element appears for classes and rooms too, but stays empty.
  if (E.Planobjekt != nullptr) {
    Collect(*E.Planobjekt);
    WriteLessons(E.Planobjekt);
    W.OpenElement(u"Supervisions");
    if (E.Planobjekt->Is<TVELLehrer>()) {
      WriteSupervisions();
    }
    W.CloseElement();
    return;
  }
  const TVELLehrerliste& Teachers = P.Lehrer();
  // Has to be ready before the first Collect, because CollectEntries passes Options on as soon as
  // they are set. The index is built once so that the look-ups of all teachers can share it.
  // Collecting by weeks takes no options, so nothing is built for it.
  if (!E.AlleWochen) {
    ChangeIndex = std::make_unique<TVELAenderungsindex>(P);
    Options.emplace();
    Options->IntegriereKlassen = P.IntegriereKlassen();
    Options->Heute = Date();
    Options->Aenderungsindex = ChangeIndex.get();
  }
  // The whole plan is gathered by way of its teachers only; classes and rooms are not walked
  // separately.
  for (std::int32_t I = 0; I < Teachers.Count(); ++I) {
    Collect(*Teachers.GetItem(I));
  }
  WriteLessons(nullptr);
  W.OpenElement(u"Supervisions");
  if (E.DataTypes.Contains(dtLehrer)) {
    WriteSupervisions();
  }
  W.CloseElement();
}

void TVELXMLExport::TBuild::WriteLessons(const TVELPlanobjekt* AnObject) {
  W.OpenElement(u"Lessons");
  // Entries arrive grouped by the object they were collected for, so the whole list is sorted
  // before the first one is written.
  Lessons.SortTagLehrerZeit();
  for (std::int32_t I = 0; I < Lessons.Count(); ++I) {
    WriteLesson(*Lessons.GetItem(I), AnObject);
  }
  Lessons.Clear();
  W.CloseElement();
}

void TVELXMLExport::TBuild::WriteSupervisions() {
  Supervisions.SortDateTime();
  for (std::int32_t I = 0; I < Supervisions.Count(); ++I) {
    WriteSupervision(*Supervisions.GetItem(I));
  }
  Supervisions.Clear();
}

void TVELXMLExport::TBuild::WriteKind(const TVELPlaneintrag& AEntry) {
  if (const std::optional<int> Kind = EntryKind(AEntry)) {
    W.AddValue(u"Type", IntegerText(*Kind));
  }
}

void TVELXMLExport::TBuild::WriteDayAndTimes(const TVELPlaneintrag& AEntry) {
  // Entries of all weeks stand for a weekday and not for a date, so the weekday number, 1 for
  // Monday, takes the date's place.
  if (E.AlleWochen) {
    W.AddValue(u"Weekday", IntegerText(IsoWeekday(AEntry.Start())));
  } else {
    W.AddValue(u"Date", DateText(AEntry.Start()));
  }
  W.AddValue(u"Start", TimeText(AEntry.Start()));
  W.AddValue(u"Finish", TimeText(AEntry.Finish()));
  W.AddValue(u"Pos", GetTimeFrameRowName(Frame, AEntry.Start()));
  // The last row is looked up by its end, not by its start. With rows from 8:00 to 8:45 and 8:45
  // to 9:30, an entry finishing at 9:30 ends in the second row, while a search for the row that
  // starts at 9:30 would pass it by.
  W.AddValue(u"Until",
             GetTimeFrameRowNameByIndex(Frame, FindTimeFrameRowByEnd(Frame, TimeOfDay(AEntry.Finish()))));
}

void TVELXMLExport::TBuild::WriteKeys(UStringView AName, const TTesselDataList& AList) {
  // An empty list leaves out the element altogether, so a lesson without NewTeachers is one that
  // has no new teachers.
  if (AList.IsEmpty()) {
    return;
  }
  W.OpenElement(AName);
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    W.AddValue(u"Key", CodeOf(AList.GetItem(I)));
  }
  W.CloseElement();
}

void TVELXMLExport::TBuild::WriteLesson(const TVELPlaneintrag& AEntry,
                                        const TVELPlanobjekt* AnObject) {
  W.OpenElement(u"Lesson");
  WriteKind(AEntry);
  WriteDayAndTimes(AEntry);
  const TVELTermin* const Lesson = AEntry.Termin();
  // An entry need not come from a lesson. Period here and Block at the end are left out then; the
  // other values are read from the entry itself.
  if (Lesson != nullptr) {
    W.AddValue(u"Period", CodeOf(Lesson->GetPeriode()));
  }
  if (AnObject != nullptr) {
    TColor Color = 0;
    TColor TextColor = 0;
    UString Caption;
    // Asked only for its caption: the two colours are required by the call but not written. How a
    // change looks depends on whose timetable it is shown in, so a run over the whole plan, which
    // passes no object, writes no such caption.
    if (GetChangeColor(AnObject, AEntry, false, E.Context().Colors, Clock(), Color, TextColor,
                       Caption)) {
      W.AddValue(u"Caption", Caption);
    }
  }
  W.AddValue(u"Subject", GetFaecherText(AEntry, 1));
  WriteKeys(u"Classes", AEntry.Klassen());
  WriteKeys(u"NewClasses", AEntry.NeueKlassen());
  WriteKeys(u"AbsentClasses", AEntry.FehlendeKlassen());
  WriteKeys(u"Teachers", AEntry.Lehrer());
  WriteKeys(u"NewTeachers", AEntry.NeueLehrer());
  WriteKeys(u"AbsentTeachers", AEntry.FehlendeLehrer());
  WriteKeys(u"Rooms", AEntry.Raeume());
  WriteKeys(u"NewRooms", AEntry.NeueRaeume());
  WriteKeys(u"AbsentRooms", AEntry.FehlendeRaeume());
  W.AddValue(u"Building", GetGebaeudeText(AEntry, 1));
  W.AddValue(u"SClasses", GetKlassenText(AEntry, 1));
  W.AddValue(u"STeachers", GetLehrerText(AEntry, 1));
  W.AddValue(u"SRooms", GetRaeumeText(AEntry, 1));
  if (Lesson != nullptr) {
    W.AddValue(u"Block", Lesson->BlockID());
  }
  W.CloseElement();
}

void TVELXMLExport::TBuild::WriteSupervision(const TVELPlaneintrag& AEntry) {
  W.OpenElement(u"Supervision");
  WriteKind(AEntry);
  WriteDayAndTimes(AEntry);
  W.AddValue(u"Caption", GetPlaneintragSupervisionText(nullptr, AEntry, true));
  const TVELAufsicht* const Supervision = AEntry.Aufsicht();
  const TVELAenderung* const Change = AEntry.Aenderung();
  // The kind is tested before the cast, so Substitute is null for every other change and for a
  // supervision substitution without a teacher. Both then take the branch for a plain supervision
  // below.
  const TVELLehrer* const Substitute =
      Change != nullptr && Change->Is<TVELAufsichtsVertretung>()
          ? static_cast<const TVELAufsichtsVertretung*>(Change)->Lehrer()
          : nullptr;
  // With a substitute, NewTeacher is the one stepping in and Teacher the one the supervision
  // belongs to.
  if (Substitute != nullptr) {
    W.AddValue(u"NewTeacher", CodeOf(Substitute));
    if (Supervision != nullptr) {
      W.AddValue(u"Area", CodeOf(Supervision->Aufsichtsbereich()));
      W.AddValue(u"Teacher", CodeOf(Supervision->Lehrer()));
    } else if (Change->Aufsicht() != nullptr) {
      // The entry holds no supervision here, so the area comes from the one the change refers to.
      // Change cannot be null, as a substitute was read from it. Teacher is left out.
      W.AddValue(u"Area", CodeOf(Change->Aufsicht()->Aufsichtsbereich()));
    }
  } else if (Supervision != nullptr) {
    W.AddValue(u"Area", CodeOf(Supervision->Aufsichtsbereich()));
    W.AddValue(u"Teacher", CodeOf(Supervision->Lehrer()));
  }
  W.CloseElement();
}

// --- Substitution lists -----------------------------------------------------------------------------

void TVELXMLExport::TBuild::WriteSubstitutions() {
  const TVELXMLTypes Types = E.XMLTypes;
  const struct {
    TVELXMLType Type;
    UStringView Name;
    bool ByDay;
  } Sections[] = {
      {xmlTagesvertretungenNachStunden, u"daysubsthour", true},
      {xmlTagesvertretungenNachKlassen, u"daysubstclass", true},
      {xmlTagesvertretungenNachLehrern, u"daysubstteacher", true},
      {xmlKlassenvertretungen, u"classsubst", false},
      {xmlLehrervertretungen, u"teachersubst", false},
      {xmlVertretungslehrer, u"substteacher", false},
  };
  // The sections appear in the order of the table above, not in the order they were selected, and
  // each selected kind gets an element of its own.
  for (const auto& Section : Sections) {
    if (!Types.Contains(Section.Type)) {
      continue;
    }
    if (Section.ByDay) {
      WriteDaySection(Section.Name);
    } else {
      WriteObjectSection(Section.Name);
    }
  }
}

// Every daily section is filled the same way; the kinds selected decide the
// filter and the order, by-classes before by-teachers.
void TVELXMLExport::TBuild::WriteDaySection(UStringView AName) {
  const TVELXMLTypes Types = E.XMLTypes;
  const TVELPlanobjektliste& Selection = E.Auswahl();
  W.OpenElement(AName);
  // The midnight after the last day, exclusive, so that Finish counts as a full day whatever time
  // it holds.
  const TVELDateTime End = DateOf(E.Finish) + 1;
  TVELDateTime Day = E.Start;
  while (Day < End) {
    // A day's own entries only: the first day runs from Start (which may
    // hold the time of the request) to its midnight, not into the next day.
    TVELPlanEintragListe Entries(true);
    // The list is new in every round, so nothing of the previous day is left in it when the
    // collection finds no objects and returns early. The answer is not needed, because the count
    // is tested below.
    CollectSubstitutionEntries(P, Selection, Entries, Day, DateOf(Day) + 1, true, true, true,
                               nullptr, nullptr);
    TVELPlanEintragListe Next(true);
    // Only the number of days is wanted; the entries in Next are dropped and collected anew in the
    // next round. Mind the order of the flags: here supervisions come before class absences, the
    // reverse of CollectSubstitutionEntries.
    const std::int32_t Steps = FindNextSubstitutionDay(P, Selection, Next, nullptr, true, false,
                                                       false, E.Finish, Day);
    if (Entries.Count() > 0) {
      // Has to come before the sorting, as the pieces for further rows are appended at the end of
      // the list. An entry over rows 3 and 4 gives two items, one for each row.
      SplitPlaneintraegeByRows(P, Entries);
      if (Types.Contains(xmlTagesvertretungenNachKlassen)) {
        RemoveEntriesWithoutClasses(Entries);
        Entries.SortKlasseDateTime();
      } else if (Types.Contains(xmlTagesvertretungenNachLehrern)) {
        RemoveEntriesWithoutNewTeachers(Entries);
        Entries.SortVertreterDateTime();
      } else {
        Entries.SortDateTime();
      }
      W.OpenElement(u"Day");
      W.AddAttribute(u"Date", DateText(Day));
      for (std::int32_t I = 0; I < Entries.Count(); ++I) {
        WriteItem(*Entries.GetItem(I));
      }
      W.CloseElement();
    }
    if (Steps == 0) {
      // 0 means that no later day up to Finish has entries. Without this exit Day would be set to
      // its own midnight again and again, and the loop would not end.
      break;
    }
    // Counted from midnight, so the time of the request affects the first day only: from 45000.4
    // with 3 steps the next day starts at 45003.0.
    Day = DateOf(Day) + Steps;
  }
  W.CloseElement();
}

// Every by-object section is filled the same way: the classes with the
// class filter when the class lists are selected, else the teachers with
// the filter of the first kind selected.
void TVELXMLExport::TBuild::WriteObjectSection(UStringView AName) {
  const TVELXMLTypes Types = E.XMLTypes;
  const bool ByClass = Types.Contains(xmlKlassenvertretungen);
  // The numbers are those of RemoveEntriesOfObject. Kind 0 drops entries where the class itself is
  // missing, 1 those where the teacher is a new one, 2 those where the teacher is missing. So the
  // teachers' lists leave out their own substituting, and the substitutes' lists their own
  // absences.
  const std::int32_t FilterKind = ByClass ? 0 : Types.Contains(xmlLehrervertretungen) ? 1 : 2;
  // The casts bring both lists to one reference type, which the conditional needs to refer to the
  // plan's list without copying it.
  const TTesselDataList& Objects = ByClass ? static_cast<const TTesselDataList&>(P.Klassen())
                                           : static_cast<const TTesselDataList&>(P.Lehrer());
  W.OpenElement(AName);
  for (std::int32_t I = 0; I < Objects.Count(); ++I) {
    auto* const Object = static_cast<TVELPlanobjekt*>(Objects.GetItem(I));
    TVELPlanEintragListe Entries(true);
    CollectObjectSubstitutionEntries(*Object, Entries, E.Start, E.Finish + 1, true, true, true,
                                     nullptr, nullptr);
    // Filtered before the count is tested, so an object whose entries all drop out gets no
    // element, and before the split, so no pieces are made of entries that go anyway.
    RemoveEntriesOfObject(FilterKind, Object, Entries);
    if (Entries.Count() == 0) {
      continue;
    }
    SplitPlaneintraegeByRows(P, Entries);
    Entries.SortDateTime();
    W.OpenElement(Object->PublicClassName());
    W.AddAttribute(u"Name", CodeOf(Object));
    for (std::int32_t J = 0; J < Entries.Count(); ++J) {
      WriteItem(*Entries.GetItem(J));
    }
    W.CloseElement();
  }
  W.CloseElement();
}

void TVELXMLExport::TBuild::WriteItem(const TVELPlaneintrag& AEntry) {
  W.OpenElement(u"Item");
  WriteKind(AEntry);
  W.AddValue(u"Week", IntegerText(IsoWeek(AEntry.Start())));
  W.AddValue(u"Day", FormatDateTime(u"dddd", AEntry.Start(), Settings()));
  W.AddValue(u"Date", DateText(AEntry.Start()));
  W.AddValue(u"Start", TimeText(AEntry.Start()));
  W.AddValue(u"Finish", TimeText(AEntry.Finish()));
  W.AddValue(u"Pos", GetTimeFrameRowName(Frame, AEntry.Start()));
  W.AddValue(u"Until",
             GetTimeFrameRowNameByIndex(Frame, FindTimeFrameRowByEnd(Frame, TimeOfDay(AEntry.Finish()))));
  // An entry without a change ends after its day, times and rows.
  if (const TVELAenderung* const Change = AEntry.Aenderung()) {
    WriteChange(AEntry, *Change);
  }
  W.CloseElement();
}

void TVELXMLExport::TBuild::WriteChange(const TVELPlaneintrag& AEntry,
                                        const TVELAenderung& AChange) {
  // These values are written for every change. What follows depends on the kind, asked in the same
  // order as in EntryKind; a change that fits no branch gets no caption.
  W.AddValue(u"Type", IntegerText(GetAenderungArt(&AChange)));
  W.AddValue(u"Information", AChange.Information());
  W.AddValue(u"Message", AChange.Mitteilung());
  W.AddValue(u"Note", AChange.Bemerkung());
  W.AddValue(u"Modified", StampText(AChange.Modified()));
  if (AChange.Is<TVELMitteilung>()) {
    W.AddValue(u"Caption", LoadResString(SVELXMLMitteilung));
    // For messages and additional lessons the objects come from the change's own list of new ones,
    // sorted out by class. The kinds further down take their texts from the entry.
    W.AddValue(u"Class", CaptionsOf(AChange.Neu(), TVELKlasse::StaticClass()));
    W.AddValue(u"Teacher", CaptionsOf(AChange.Neu(), TVELLehrer::StaticClass()));
    W.AddValue(u"Room", CaptionsOf(AChange.Neu(), TVELRaum::StaticClass()));
  } else if (AChange.Is<TVELZusatzunterricht>()) {
    const auto& Extra = static_cast<const TVELZusatzunterricht&>(AChange);
    W.AddValue(u"Caption", LoadResString(SVELXMLZusatzunterricht));
    W.AddValue(u"Class", CaptionsOf(AChange.Neu(), TVELKlasse::StaticClass()));
    W.AddValue(u"Teacher", CaptionsOf(AChange.Neu(), TVELLehrer::StaticClass()));
    W.AddValue(u"Room", CaptionsOf(AChange.Neu(), TVELRaum::StaticClass()));
    W.AddValue(u"Resource", CaptionsOf(AChange.Neu(), TVELRessource::StaticClass()));
    W.AddValue(u"Title", GetFachKursText(Extra.NeuesFach(), Extra.Kursart(), Extra.KursNr()));
  } else if (AChange.Is<TVELRaumaenderung>()) {
    W.AddValue(u"Caption", GetAenderungText(P, AEntry, nullptr, false, false));
    W.AddValue(u"Absent", GetFehlendText(AEntry));
    W.AddValue(u"Class", GetKlassenText(AEntry, 1));
    W.AddValue(u"Teacher", GetLehrerText(AEntry, 1));
    W.AddValue(u"Title", GetFaecherText(AEntry, 1));
    W.AddValue(u"Room", GetRaeumeText(AEntry, 1));
    W.AddValue(u"Resource", GetRessourcenText(AEntry));
  } else if (AChange.Is<TVELZuweisung>()) {
    W.AddValue(u"Caption", LoadResString(SVELXMLZuweisung));
    W.AddValue(u"Class", GetKlassenText(AEntry, 1));
    W.AddValue(u"Teacher", GetLehrerText(AEntry, 1));
    W.AddValue(u"Title", GetFaecherText(AEntry, 1));
    W.AddValue(u"Room", GetRaeumeText(AEntry, 1));
    W.AddValue(u"Resource", GetRessourcenText(AEntry));
  } else if (AChange.Is<TVELAufsichtsVertretung>()) {
    const TVELAufsicht* const Supervision = AChange.Aufsicht();
    W.AddValue(u"Caption", GetAenderungText(P, AEntry, nullptr, false, false));
    // Without a supervision Absent and Room are left out and the rest is still written. Room
    // carries the supervision area here, not a room of the plan.
    if (Supervision != nullptr) {
      W.AddValue(u"Absent", CodeOf(Supervision->Lehrer()));
    }
    W.AddValue(u"Teacher", GetLehrerText(AEntry, 1));
    if (Supervision != nullptr) {
      W.AddValue(u"Room", CodeOf(Supervision->Aufsichtsbereich()));
    }
    W.AddValue(u"Title", GetFachOderAufsichtText(AEntry, 1));
    W.AddValue(u"AbsenceTime", GetFehlgrundKuerzel(AChange.Fehlzeit()));
    W.AddValue(u"AbsenceReason", GetVertretungsgrundText(&AChange));
  } else if (const TVELVertretung* const Substitution = AEntry.Vertretung()) {
    W.AddValue(u"Caption", GetAenderungText(P, AEntry, nullptr, false, false));
    W.AddValue(u"Absent", GetFehlendText(AEntry));
    W.AddValue(u"Class", GetKlassenText(AEntry, 1));
    W.AddValue(u"Teacher", GetLehrerText(AEntry, 1));
    W.AddValue(u"Title", GetFaecherText(AEntry, 1));
    W.AddValue(u"Room", GetRaeumeText(AEntry, 1));
    W.AddValue(u"Resource", GetRessourcenText(AEntry));
    W.AddValue(u"AbsenceTime", GetFehlgrundKuerzel(Substitution->Fehlzeit()));
    W.AddValue(u"AbsenceReason", GetVertretungsgrundText(Substitution));
  }
}

// --- Absences and changes ---------------------------------------------------------------------------

void TVELXMLExport::TBuild::WriteAbsences() {
  W.OpenElement(u"Absences");
  const UString TeacherLabel = LoadResString(SVELXMLAbwesendeLehrer);
  const UString ClassLabel = LoadResString(SVELXMLAbwesendeKlassen);
  const TVELDateTime End = DateOf(E.Finish) + 1;
  // Day may keep the time of Start, but each round floors it, so every day is asked once: from
  // 45000.6 to a finish at 45001.2 the end is 45002, and the rounds are 45000.6 and 45001.6.
  for (TVELDateTime Day = E.Start; Day < End; Day += 1) {
    UString Absences;
    UString Messages;
    GetTagesinformation(P, nullptr, true, DateOf(Day), DateOf(Day) + 1, true, true, TeacherLabel,
                        ClassLabel, {}, &Absences, &Messages);
    if (!Messages.empty()) {
      W.OpenElement(u"Item");
      W.AddValue(u"Date", DateText(Day));
      W.AddValue(u"Text", Absences + u"\r\n" + Messages);
      W.CloseElement();
    }
  }
  W.CloseElement();
}

void TVELXMLExport::TBuild::WriteModified() {
  TVELPlanEintragListe Entries(true);
  // Without any changed entry the Modified element is missing altogether, not empty.
  if (!CollectSubstitutionEntries(P, P.Lehrer(), Entries, E.Start, E.Finish + 1, true, false, true,
                                  nullptr, nullptr)) {
    return;
  }
  std::unordered_set<const TTesselDataAbstractObject*> Classes;
  std::unordered_set<const TTesselDataAbstractObject*> Teachers;
  for (std::int32_t I = 0; I < Entries.Count(); ++I) {
    const TVELPlaneintrag& Entry = *Entries.GetItem(I);
    // Only the entry's current classes and teachers are gathered here, not the lists of new or
    // missing ones. The sets hold bare addresses of objects and own nothing.
    for (std::int32_t J = 0; J < Entry.Klassen().Count(); ++J) {
      Classes.insert(Entry.Klassen().ItemAddress(J));
    }
    for (std::int32_t J = 0; J < Entry.Lehrer().Count(); ++J) {
      Teachers.insert(Entry.Lehrer().ItemAddress(J));
    }
  }
  const auto Group = [this](UStringView AName, const TTesselDataList& AList,
                            const std::unordered_set<const TTesselDataAbstractObject*>& AFound) {
    if (AList.IsEmpty()) {
      return;
    }
    W.OpenElement(AName);
    // Walks the plan's list and uses the set only to test membership. The names therefore come in
    // the plan's order and once each, however many entries mention an object, while the order of a
    // hash set could vary.
    for (std::int32_t I = 0; I < AList.Count(); ++I) {
      const TTesselDataObject* const Object = AList.GetItem(I);
      if (AFound.contains(Object)) {
        W.AddValue(u"Name", CodeOf(Object));
      }
    }
    W.CloseElement();
  };
  W.OpenElement(u"Modified");
  Group(u"Classes", P.Klassen(), Classes);
  Group(u"Teacher", P.Lehrer(), Teachers);
  W.CloseElement();
}

// --- TVELXMLExport ----------------------------------------------------------------------------------

TVELXMLExport::TVELXMLExport(TVELPlan& APlan, TVELXMLExportContext AContext)
    : FPlan(APlan), FContext(std::move(AContext)),
      FAuswahl(TVELPlanobjektliste::Create(nullptr, false)) {}

TVELXMLExport::~TVELXMLExport() = default;

// Resets the selection and both sets of kinds. The span, the single object, the choice of all
// weeks and the last text keep their values.
void TVELXMLExport::Clear() {
  FAuswahl->Clear();
  XMLTypes = {};
  DataTypes = {};
}

void TVELXMLExport::CreateXMLText(UStringView /*AFileName*/) {
  // Emptied first, so that a build that raises leaves no text behind instead of that of an earlier
  // run.
  FXMLText.clear();
  TBuild Build(*this);
  FXMLText = Build.Run();
}

void TVELXMLExport::SaveToFile(UStringView AFileName) const {
  // Converted before the file is opened, so a failure here does not touch a file already there.
  // Without an earlier CreateXMLText the text is empty.
  const std::string Text = ToUtf8(FXMLText);
  TTesselFileStream Stream(AFileName, TTesselFileOpenMode::fomCreate,
                           TTesselFileAccessMode::famShareExclusive);
  Stream.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
}

} // namespace velora
