/*
 * Gathers the entries that fill timetable cells and turns supervisions, with their substitutions
 * and absences, into dated entries and short texts. For a cell, CollectScheduleDay builds and lays
 * out a whole day, then TRowFilter decides what each row keeps. TakeScheduleRow applies that
 * filter to a day collected earlier and leaves the day as it is, while CollectScheduleEntries does
 * both steps on one list and changes it in place. The supervision collectors append to the list
 * they are given, and the entries they add come from CreateSupervisionEntry. The Find functions
 * look up a single supervision, by date or by weekday, for callers that need no list.
 */
#include "publishing/VELStundenplanzellen.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselSysDates.h"
#include "model/VELAenderungssuche.h"
#include "model/VELDatumstexte.h"
#include "model/VELPlan.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragAufloesung.h"
#include "model/VELPlaneintragSammlung.h"
#include "model/VELTerminVorkommen.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"
#include "publishing/VELVertretungslisten.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace velora {

namespace {

// The last millisecond of a day, as the end of "the whole day".
const TVELTime EndOfDay = EncodeTime(23, 59, 59, 999);

// Monday counts as 1: callers add the number less one to a Monday's date, so 3 lands two days
// after it.
std::int32_t DayNumberOf(TVELDay ADay) {
  return static_cast<std::int32_t>(ADay);
}

// An entry without a change gives false, since the cast of a null pointer is null.
bool IsWholeDayMessage(const TVELPlaneintrag& AnEntry) {
  const auto* const Message = dynamic_cast<const TVELMitteilung*>(AnEntry.Aenderung());
  return Message != nullptr && Message->Ganztaegig();
}

using TRows = TVELZeilenbereich;

TRows RowsOf(const TVELZeitrahmen* AFrame, const TVELPlaneintrag& AnEntry) {
  TRows Result;
  GetTimeFrameRowRange(AFrame, AnEntry.Start(), AnEntry.Finish(), Result.First, Result.Last);
  return Result;
}

// The lesson weeks hold the plan week of X (none outside the period).
bool IsInUnterrichtswoche(const TVELPlan& APlan, TVELDateTime X) {
  return IsEffektiveWoche(GetEffektiveWochen(APlan, TVELWeeks{}), GetPlanwoche(APlan, X));
}

// The plan's validity as whole days; an unset bound is open.
TVELDateTime GueltigAb(const TVELPlan& APlan) {
  // Zero stands for "not set"; the lowest value then lets every start pass the comparison.
  const TVELDateTime Von = APlan.Einstellungen().GueltigVon();
  return Von != 0 ? VELDateOf(Von) : std::numeric_limits<TVELDateTime>::lowest();
}
// The result is the last valid day without a time. A comparison with clock times must add one to
// take in that whole day, as FindSupervisionAt does.
TVELDateTime GueltigBis(const TVELPlan& APlan) {
  const TVELDateTime Bis = APlan.Einstellungen().GueltigBis();
  return Bis != 0 ? VELDateOf(Bis) : std::numeric_limits<TVELDateTime>::max();
}

// IsAenderungSichtbar on *AToday when given, else today by the process clock.
bool IsSichtbar(const TVELAenderung* AChange, const TVELDate* AToday) {
  return AToday != nullptr ? IsAenderungSichtbar(AChange, *AToday) : IsAenderungSichtbar(AChange);
}

// Every supervision of a list becomes dated entries over the span. With
// ATeacher the substitutions and absences are the teacher's (his own
// supervisions); without, those of each supervision and its teacher.
// ALaengsteDauer negative: the longest change duration is found here.
void CollectSupervisionList(const TVELPlan& APlan, const TTesselDataList& ASupervisions,
                            const TVELLehrer* ATeacher, std::int32_t AMode, bool AVisibleOnly,
                            TVELPlanEintragListe& AList, TVELDateTime AStart, TVELDateTime AEnde,
                            const TVELDate* AToday, TVELDateTime ALaengsteDauer = -1) {
  // Found once before the loop, so the change list is not gone through again for each occurrence.
  const TVELDateTime Longest =
      ALaengsteDauer >= 0 ? ALaengsteDauer : GetLaengsteAenderungsdauer(APlan.Aenderungen());
  const TVELEinstellungen& Settings = APlan.Einstellungen();
  // Days outside the timetable period's first 56 weeks are in no teaching
  // week: the weekly walk need not visit them.
  const TVELDate PeriodFirst = GetMontag(Settings.StundenplanZeitraumVon());
  // The earlier bound wins. With MaxNumber at 56 the second one is 7 * 55 = 385 days after the
  // first Monday.
  const TVELDate PeriodLast =
      std::min(GetMontag(Settings.StundenplanZeitraumBis()),
               PeriodFirst + 7.0 * (TVELWeeks::MaxNumber - 1));
  // No substitution counts as visible, so a supervision that nobody replaces passes this test.
  auto Visible = [AVisibleOnly, AToday](const TVELAenderung* ASubstitution) {
    return ASubstitution == nullptr || !AVisibleOnly || IsSichtbar(ASubstitution, AToday);
  };
  for (TTesselDataObject* Item : ASupervisions) {
    auto* const Supervision = static_cast<TVELAufsicht*>(Item);
    const TVELLehrer* const Teacher = ATeacher != nullptr ? ATeacher : Supervision->Lehrer();
    if (Supervision->Reoccur()) {
      const std::int32_t Weekday = DayNumberOf(Supervision->Wochentag());
      // The walk starts on the Monday of the span's first week, so the first day may lie before
      // the span: a span from Wednesday on still yields that week's Monday, which the overlap test
      // below drops.
      for (TVELDate Monday = std::max(GetMontag(AStart), PeriodFirst); Monday <= PeriodLast;
           Monday += 7) {
        const TVELDate Day = Monday + Weekday - 1;
        // AEnde is exclusive. Days only grow from here, so no later week can fall into the span
        // either.
        if (!(Day < AEnde)) {
          break;
        }
        const TVELDateTime OccStart = MoveTimeToDay(Supervision->Start(), Day);
        const TVELDateTime OccEnde = MoveTimeToDay(Supervision->Ende(), Day);
        // An occurrence must meet the span and the plan's validity, lie in a lesson week and not
        // be free of lessons. The one-off branch below makes the same tests except the one for
        // validity.
        if (!Overlaps(OccStart, OccEnde, AStart, AEnde) ||
            !DatesOverlap(OccStart, OccEnde, GueltigAb(APlan), GueltigBis(APlan)) ||
            !IsInUnterrichtswoche(APlan, OccStart) ||
            IsUnterrichtsfrei(APlan, nullptr, OccStart, OccEnde)) {
          continue;
        }
        TVELAufsichtsVertretung* const Substitution =
            FindAufsichtsVertretung(APlan, ATeacher, Supervision, OccStart, OccEnde, Longest);
        // Modes 0 and 2 keep the occurrence with or without a substitution, the others only with
        // one. A substitution that may not be shown drops the whole occurrence; it does not fall
        // back to the plain supervision.
        if (Visible(Substitution) && (AMode == 0 || AMode == 2 || Substitution != nullptr)) {
          std::unique_ptr<TVELPlaneintrag> Entry =
              CreateSupervisionEntry(Supervision, Substitution, nullptr);
          // CreateSupervisionEntry dates a recurring supervision in the week where the validity
          // begins, or takes the substitution's times. Both must give way to the times of this
          // occurrence.
          Entry->SetStart(OccStart);
          Entry->SetFinish(OccEnde);
          // The entry is released to the list, so the list passed in has to own its items.
          AList.Add(Entry.release());
        }
      }
      continue;
    }
    const TVELDateTime Start = Supervision->Start();
    const TVELDateTime Ende = Supervision->Ende();
    if (!Overlaps(Start, Ende, AStart, AEnde) || !IsInUnterrichtswoche(APlan, Start) ||
        IsUnterrichtsfrei(APlan, nullptr, Start, Ende)) {
      continue;
    }
    TVELAufsichtsVertretung* Substitution = nullptr;
    TVELFehlzeit* Absence = nullptr;
    // Mode 2 looks up neither, so its entries show the plain supervision. In mode 1 an entry needs
    // a substitution or an absence; in mode 0 both are optional.
    if (AMode == 0 || AMode == 1) {
      Substitution = FindAufsichtsVertretung(APlan, ATeacher, Supervision, Start, Ende, Longest);
      Absence = FindFehlzeit(Teacher, nullptr, AVisibleOnly, nullptr, Start, Ende);
    }
    if ((AMode == 0 || AMode == 2 || Substitution != nullptr || Absence != nullptr) &&
        Visible(Substitution)) {
      AList.Add(CreateSupervisionEntry(Supervision, Substitution, Absence).release());
    }
  }
}

UString AreaCode(const TVELAufsicht* ASupervision) {
  const TVELAufsichtsbereich* const Area =
      ASupervision != nullptr ? ASupervision->Aufsichtsbereich() : nullptr;
  return Area != nullptr ? Area->Kuerzel() : UString();
}

UString Parenthesized(const UString& AText) {
  return u"(" + AText + u")";
}

// "hh:mm-hh:mm " in front of the text, unless the span is exactly the break
// between two rows of the frame.
UString WithTimes(const TVELZeitrahmen* AFrame, TVELDateTime AStart, TVELDateTime AEnde,
                  const UString& AText) {
  // Only the clock times are compared, so the day of the span does not matter.
  if (IsTimeFrameBreak(AFrame, VELTimeOf(AStart), VELTimeOf(AEnde))) {
    return AText;
  }
  return FormatZeit(AStart) + u"-" + FormatZeit(AEnde) + u" " + AText;
}

} // namespace

// --- Timetable cells --------------------------------------------------------------------------

namespace {

// What becomes of a day's entry in one row of the grid.
enum class TRowVerdict : std::uint8_t {
  // Kept with the entry's own times.
  Keep,
  // Kept with the row's times.
  KeepWithRowTimes,
  // Left out without a trace, so the row may count as empty.
  Drop,
  // Dropped and counted: it ran on from the row before.
  DropCounted
};

// The row's times and the tests of the entries of one row.
class TRowFilter {
public:
  TRowFilter(const TVELPlan& APlan, const TVELPlanobjekt& AnObject, std::int32_t AWeek,
             std::int32_t AWeekday, std::int32_t ARow, bool APublicOnly, bool ANoShadowEntries,
             std::int32_t ALayoutMode, TVELDateTime ADate, TVELDateTime ALaengsteAenderung)
      : FObject(AnObject), FFrame(AnObject.Timeframe()), FWeek(AWeek), FRow(ARow),
        FPublicOnly(APublicOnly), FNoShadowEntries(ANoShadowEntries),
        FRowTimes(ALayoutMode == 1 || ALayoutMode == 2 || ALayoutMode == 4), FRowStart(ADate),
        FRowEnde(ADate) {
    // Both times go in holding ADate, the day the caller set.
    GetRowDateTimes(APlan, FFrame, AWeek, GetWochentagOffset(APlan, AWeekday), ARow, FRowStart,
                    FRowEnde);
    // Only the cancellation test in Judge uses this value, so without the shadow filter the change
    // list need not be searched.
    FLongest = !ANoShadowEntries          ? 0
               : ALaengsteAenderung >= 0 ? ALaengsteAenderung
                                         : GetLaengsteAenderungsdauer(APlan.Aenderungen());
  }

  // Callers hand this back as the cell's date.
  TVELDateTime RowStart() const noexcept { return FRowStart; }
  TVELDateTime RowEnde() const noexcept { return FRowEnde; }

  // The entry as the day's layout left it.
  TRowVerdict Judge(const TVELPlaneintrag& E) const { return Judge(E, RowsOf(FFrame, E)); }
  // The same, given the rows the entry covers.
  TRowVerdict Judge(const TVELPlaneintrag& E, const TRows& Rows) const {
    const bool Covers = Rows.Covers(FRow);
    // This test comes first on purpose of order: in the row-time modes a covering entry stays even
    // if it is a whole-day message or cancelled, as the tests below are not reached.
    if (FRowTimes && Covers) {
      return TRowVerdict::KeepWithRowTimes;
    }
    // A lesson over several rows of the all-weeks view is shown in its
    // first row; the caller counts it in the rows below.
    if (FWeek == 0 && FRow > 0 && !FRowTimes && Covers && Rows.Covers(FRow - 1)) {
      // For an entry over rows 2 to 4, row 2 goes on to the tests below because row 1 is not
      // covered; rows 3 and 4 end here.
      return TRowVerdict::DropCounted;
    }
    // Evaluated from left to right, so the cancellation lookup runs only for covering entries that
    // are no whole-day message, and only with the shadow filter on.
    const bool Drop = !Covers || IsWholeDayMessage(E) ||
                      (FNoShadowEntries &&
                       IsPlaneintragEntfall(&FObject, E, false, true, FPublicOnly, FLongest));
    return Drop ? TRowVerdict::Drop : TRowVerdict::Keep;
  }

private:
  // A reference, not a copy: the object has to outlive the filter.
  const TVELPlanobjekt& FObject;
  const TVELZeitrahmen* FFrame;
  // Zero means the all-weeks view.
  std::int32_t FWeek;
  std::int32_t FRow;
  bool FPublicOnly;
  bool FNoShadowEntries;
  // True in layout modes 1, 2 and 4. TakeScheduleRow repeats this choice to decide about copying,
  // so the two must change together.
  bool FRowTimes;
  TVELDateTime FRowStart;
  TVELDateTime FRowEnde;
  TVELDateTime FLongest = 0;
};

} // namespace

// Collects one day into AList and lays it out. With a week number ADate is computed and returned;
// with week 0 the caller's ADate is read, where day 0 means no particular date, and AWithChanges
// has no effect. The result tells whether the day has entries.
bool CollectScheduleDay(TVELPlanobjekt& AnObject, std::int32_t AWeek, std::int32_t AWeekday,
                        bool AWithChanges, bool APublicOnly, std::int32_t ALayoutMode,
                        TVELDateTime& ADate, std::int32_t& ASideBySide,
                        TVELPlanEintragListe& AList, TVELDateTime ALaengsteAenderung,
                        TVELDateTime ALaengsteZuweisung, const TVELEintragOptionen* AnOptions) {
  // Reset before the plan is tested, so a false result still leaves defined values.
  ASideBySide = 1;
  AList.Clear();
  const TVELPlan* const Plan = AnObject.Plan();
  if (Plan == nullptr) {
    return false;
  }
  // Appends the entries of one owner; it runs a second time for an integrated class.
  auto Fill = [&](TVELPlanobjekt& AnOwner) {
    if (AWeek != 0) {
      ADate = GetPlanwochenTag(*Plan, AWeek, AWeekday);
      GetPlaneintraege(AnOwner, AWithChanges, APublicOnly, ADate, ADate + 1, AList, nullptr, false,
                       MaxPlaneintraege, false, false, ALaengsteAenderung, ALaengsteZuweisung,
                       AnOptions);
      return;
    }
    const TVELDate Day = VELDateOf(ADate);
    // Marks where this run's entries begin, so a second run does not date the first owner's
    // entries again.
    const std::int32_t From = AList.Count();
    AddStundenplanEintraege(AnOwner, nullptr, nullptr, AList, false, MaxPlaneintraege, AWeekday,
                            Day, Day + EndOfDay);
    // Without a real day the entries keep the times they were collected with.
    if (Day == 0) {
      return;
    }
    // The weekly lessons stand on the day the cell shows.
    for (std::int32_t I = From; I < AList.Count(); ++I) {
      TVELPlaneintrag* const Entry = AList.GetItem(I);
      const TVELTermin* const Lesson = Entry->Termin();
      // Entries that stand for no lesson have no weekly times to move.
      if (Lesson == nullptr) {
        continue;
      }
      const TVELDateTime Start = MoveTimeToDay(Lesson->Start(), Day);
      Entry->SetStart(Start);
      Entry->SetFinish(AdjustEnde(Start, MoveTimeToDay(Lesson->Ende(), Day)));
    }
  };
  Fill(AnObject);
  // The integrated class shares the cell, so its entries join the same list before the layout.
  // Fill is called on it directly, so an integrated class of its own is not followed.
  if (auto* const Class = dynamic_cast<TVELKlasse*>(&AnObject)) {
    if (Class->IntegrierteKlasse() != nullptr) {
      Fill(*Class->IntegrierteKlasse());
    }
  }
  // Must come before the layout, or a message would take a column beside the lessons.
  RemoveWholeDayMessages(AList);

  // Mode 3 lays the entries out but still reports a width of 1. Modes 2 and 4 skip the layout, and
  // the others report the widest row.
  if (ALayoutMode == 3) {
    CalcSideBySide(AnObject, AList);
  } else if (ALayoutMode != 2 && ALayoutMode != 4) {
    ASideBySide = CalcSideBySide(AnObject, AList);
  }
  return AList.Count() > 0;
}

// Picks one row from a day that CollectScheduleDay filled, so one collected day can serve every
// row. ADate goes in as the day and comes back as the row's start. A negative row gives false and
// an empty list, unlike in CollectScheduleEntries, where it selects the whole day.
bool TakeScheduleRow(const TVELPlanobjekt& AnObject, std::int32_t AWeek, std::int32_t AWeekday,
                     std::int32_t ARow, bool APublicOnly, bool ANoShadowEntries,
                     std::int32_t ALayoutMode, const TVELPlanEintragListe& ADay,
                     TVELDateTime& ADate, std::int32_t& ARemoved, TVELPlanEintragListe& AList,
                     TVELDateTime ALaengsteAenderung,
                     const std::vector<TVELZeilenbereich>* ADayRows) {
  ARemoved = 0;
  AList.Clear();
  const TVELPlan* const Plan = AnObject.Plan();
  if (Plan == nullptr || ARow < 0) {
    return false;
  }
  const TRowFilter Filter(*Plan, AnObject, AWeek, AWeekday, ARow, APublicOnly, ANoShadowEntries,
                          ALayoutMode, ADate, ALaengsteAenderung);
  ADate = Filter.RowStart();
  // Only the modes that give entries the row's times change them.
  const bool Copies = ALayoutMode == 1 || ALayoutMode == 2 || ALayoutMode == 4;
  // With copies AList owns its items; otherwise it borrows those of ADay, which must then live as
  // long as AList is used. The list was cleared above, under the ownership it was filled with, so
  // the flag may change only now.
  AList.SetItemOwner(Copies);
  // Ranges of another length are ignored and worked out per entry. Only the length is compared, so
  // the ranges must come from GetScheduleRows for this same list in this order.
  const bool RowsFit =
      ADayRows != nullptr && ADayRows->size() == static_cast<std::size_t>(ADay.Count());
  for (std::int32_t I = 0; I < ADay.Count(); ++I) {
    TVELPlaneintrag* const Entry = ADay.GetItem(I);
    const TRowVerdict Verdict = RowsFit
                                    ? Filter.Judge(*Entry, (*ADayRows)[static_cast<std::size_t>(I)])
                                    : Filter.Judge(*Entry);
    if (Verdict == TRowVerdict::DropCounted) {
      ++ARemoved;
      continue;
    }
    if (Verdict == TRowVerdict::Drop) {
      continue;
    }
    if (!Copies) {
      AList.Add(Entry);
      continue;
    }
    // A copy takes the row's times, since the original still serves the other rows of the day.
    auto Copy = std::make_unique<TVELPlaneintrag>();
    Copy->Assign(Entry);
    Copy->SetChanges(Entry->Changes());
    // In the copying modes a covering entry gets this verdict, and one that does not cover the row
    // was dropped above.
    if (Verdict == TRowVerdict::KeepWithRowTimes) {
      Copy->SetStart(Filter.RowStart());
      Copy->SetFinish(Filter.RowEnde());
    }
    AList.Add(Copy.release());
  }
  // A row holding nothing but lessons that run on from above is not empty, so it returns true with
  // an empty list.
  return AList.Count() > 0 || ARemoved > 0;
}

// Does the work of CollectScheduleDay and TakeScheduleRow in one call, for callers that need a
// single row. A negative ARow skips the filter and leaves the whole day in AList.
bool CollectScheduleEntries(TVELPlanobjekt& AnObject, std::int32_t AWeek, std::int32_t AWeekday,
                            std::int32_t ARow, bool AWithChanges, bool APublicOnly,
                            bool ANoShadowEntries, std::int32_t ALayoutMode, TVELDateTime& ADate,
                            std::int32_t& ASideBySide, std::int32_t& ARemoved,
                            TVELPlanEintragListe& AList, TVELDateTime ALaengsteAenderung,
                            TVELDateTime ALaengsteZuweisung) {
  ARemoved = 0;
  // The result is not needed: a missing plan is tested next, and an empty day falls through to the
  // final count. The call must precede the filter, which reads the ADate set here.
  CollectScheduleDay(AnObject, AWeek, AWeekday, AWithChanges, APublicOnly, ALayoutMode, ADate,
                     ASideBySide, AList, ALaengsteAenderung, ALaengsteZuweisung);
  const TVELPlan* const Plan = AnObject.Plan();
  if (Plan == nullptr) {
    return false;
  }
  if (ARow >= 0) {
    const TRowFilter Filter(*Plan, AnObject, AWeek, AWeekday, ARow, APublicOnly, ANoShadowEntries,
                            ALayoutMode, ADate, ALaengsteAenderung);
    ADate = Filter.RowStart();
    // The callback both judges and alters: true removes the entry, false keeps it. Times can be
    // set in place because the day was collected for this call alone.
    RemovePlaneintraegeIf(AList, [&](TVELPlaneintrag& E) {
      switch (Filter.Judge(E)) {
      case TRowVerdict::KeepWithRowTimes:
        E.SetStart(Filter.RowStart());
        E.SetFinish(Filter.RowEnde());
        return false;
      case TRowVerdict::Keep:
        return false;
      case TRowVerdict::DropCounted:
        ++ARemoved;
        return true;
      case TRowVerdict::Drop:
        break;
      }
      return true;
    });
  }
  return AList.Count() > 0 || ARemoved > 0;
}

std::vector<TVELZeilenbereich> GetScheduleRows(const TVELPlanobjekt& AnObject,
                                               const TVELPlanEintragListe& AList) {
  const TVELZeitrahmen* const Frame = AnObject.Timeframe();
  const std::int32_t Count = AList.Count();
  std::vector<TRows> Rows;
  Rows.reserve(static_cast<std::size_t>(Count));
  for (std::int32_t I = 0; I < Count; ++I) {
    Rows.push_back(RowsOf(Frame, *AList.GetItem(I)));
  }
  return Rows;
}

// Counts for each entry how many share its rows and stores that as its width. The result is the
// largest count of a single row, and 1 for an empty list.
std::int32_t CalcSideBySide(const TVELPlanobjekt& AnObject, TVELPlanEintragListe& AList) {
  const std::int32_t Count = AList.Count();
  const std::vector<TRows> Rows = GetScheduleRows(AnObject, AList);
  std::int32_t Result = 1;
  for (std::int32_t I = 0; I < Count; ++I) {
    TVELPlaneintrag* const Entry = AList.GetItem(I);
    Entry->SetSidebySide(1);
    Entry->SetSidebyIndex(0);
    const TRows& Own = Rows[static_cast<std::size_t>(I)];
    // If Last is below First the loop does not run: the width stays 1 and the top index is left as
    // it was.
    for (std::int32_t Row = Own.First; Row <= Own.Last; ++Row) {
      Entry->SetTopIndex(Own.First);
      // Starts at 1 for the entry itself, so two others in the same row make 3.
      std::int32_t Shared = 1;
      for (std::int32_t J = 0; J < Count; ++J) {
        if (J != I && Rows[static_cast<std::size_t>(J)].Covers(Row)) {
          // Each pass resets its own entry and writes into the others, so list order matters. With
          // two entries in one row, the first pass gives the second index 1; the second pass sets
          // that back to 0 and gives the first index 1.
          AList.GetItem(J)->SetSidebyIndex(Entry->SidebySide());
          ++Shared;
          Result = std::max(Result, Shared);
        }
      }
      // The fullest row counts: alone in one row and with two others in the next, the entry gets 3
      // for both.
      Entry->SetSidebySide(std::max(Entry->SidebySide(), Shared));
    }
  }
  return Result;
}

// Works on whole days, the day of ATo included: from 10:00 to 12:00 on one date asks about that
// entire date. Changes are taken into account.
bool HasPlaneintraege(TVELPlanobjekt& AnObject, TVELDateTime AFrom, TVELDateTime ATo) {
  TVELPlanEintragListe List(true);
  // Merged weeks and the early stop change how many entries there are, not
  // whether there is one.
  GetPlaneintraege(AnObject, true, true, VELDateOf(AFrom), VELDateOf(ATo) + 1, List, nullptr, false,
                   MaxPlaneintraege, true, true);
  return List.Count() > 0;
}

// The text is empty for a lesson of all weeks or without a plan. Otherwise a period's code comes
// first, and the dates stand alone only when there is no period.
UString GetPeriodWeeksText(const TVELTermin& ALesson, bool AWithOneOffText) {
  if (!ALesson.Reoccur() && ALesson.Scheduled() && AWithOneOffText) {
    return GetTerminWochenText(ALesson, 0);
  }
  const TVELPlan* const Plan = ALesson.Plan();
  if (Plan == nullptr || ALesson.Weeks() == TVELWeeks::All()) {
    return UString();
  }
  const TVELEinstellungen& Settings = Plan->Einstellungen();
  // The prefix is a format pattern that receives the dates: "Wk %s" with the dates "3-5" gives "Wk
  // 3-5". An empty prefix must be tested, as it has no place for them.
  auto Prefixed = [&Settings, &ALesson]() {
    const UString Dates = GetTerminDatumsText(ALesson);
    return Settings.WochenPrefix().empty() ? Dates : Format(Settings.WochenPrefix(), {Dates});
  };
  const TVELPeriode* Period = ALesson.Periode();
  // The lesson's own period wins; that of its event is only the fallback.
  if (Period == nullptr && ALesson.Veranstaltung() != nullptr) {
    Period = ALesson.Veranstaltung()->Periode();
  }
  if (Period == nullptr) {
    return Prefixed();
  }
  UString Result = Period->Kuerzel();
  // With the period code "P1" and the dates "3-5" the result is "P1 3-5" when this setting is
  // filled, and "P1" when it is empty.
  if (!Settings.ZeigeWochen().empty()) {
    Result += u" " + Prefixed();
  }
  return Result;
}

// --- Supervisions -----------------------------------------------------------------------------

std::unique_ptr<TVELPlaneintrag> CreateSupervisionEntry(TVELAufsicht* ASupervision,
                                                        TVELAenderung* ASubstitution,
                                                        TVELFehlzeit* AnAbsence) {
  // Change and absence are attached first, so each of the returns below carries them.
  auto Entry = std::make_unique<TVELPlaneintrag>();
  Entry->SetAufsicht(ASupervision);
  if (ASubstitution != nullptr) {
    Entry->Aenderungen().Add(ASubstitution);
  }
  if (AnAbsence != nullptr) {
    Entry->Fehlzeiten().Add(AnAbsence);
  }
  // A supervision substitution overrides the supervision passed in: it supplies supervision,
  // teacher and times, and the replaced teacher is not added. Any other change stays attached, but
  // teacher and times then come from ASupervision.
  if (auto* const Substitution = dynamic_cast<TVELAufsichtsVertretung*>(ASubstitution)) {
    Entry->SetAufsicht(Substitution->Aufsicht());
    if (TVELLehrer* const Substitute = Substitution->Lehrer()) {
      Entry->Lehrer().Add(Substitute);
    }
    Entry->SetStart(Substitution->Start());
    Entry->SetFinish(Substitution->Ende());
    return Entry;
  }
  if (ASupervision == nullptr) {
    return Entry;
  }
  if (ASupervision->Lehrer() != nullptr) {
    Entry->Lehrer().Add(ASupervision->Lehrer());
  }
  if (!ASupervision->Reoccur()) {
    Entry->SetStart(ASupervision->Start());
    Entry->SetFinish(ASupervision->Ende());
    return Entry;
  }
  const TVELPlan* const Plan = ASupervision->Plan();
  // A recurring supervision has no date of its own, so it is placed in the week where the plan's
  // validity begins: weekday 3 becomes that Monday plus two days.
  const TVELDate Monday = GetMontag(Plan != nullptr ? Plan->Einstellungen().GueltigVon() : 0);
  const TVELDate Day = Monday + DayNumberOf(ASupervision->Wochentag()) - 1;
  Entry->SetStart(MoveTimeToDay(ASupervision->Start(), Day));
  Entry->SetFinish(MoveTimeToDay(ASupervision->Ende(), Day));
  return Entry;
}

// Appends to AList in two steps: first the teacher's own supervisions, then the substitutions
// found for the teacher. The longest change duration is determined once and serves both.
void CollectSupervisions(TVELLehrer& ATeacher, std::int32_t AMode, bool AVisibleOnly,
                         TVELPlanEintragListe& AList, TVELDateTime AStart, TVELDateTime AEnde,
                         const TVELDate* AToday, TVELDateTime ALaengsteDauer) {
  const TVELPlan* const Plan = ATeacher.Plan();
  if (Plan == nullptr) {
    return;
  }
  const TVELDateTime Longest =
      ALaengsteDauer >= 0 ? ALaengsteDauer : GetLaengsteAenderungsdauer(Plan->Aenderungen());
  CollectSupervisionList(*Plan, ATeacher.Aufsichten(), &ATeacher, AMode, AVisibleOnly, AList,
                         AStart, AEnde, AToday, Longest);
  AddSupervisionSubstitutionEntries(&ATeacher, AList, nullptr, AStart, AEnde, AVisibleOnly, AToday,
                                    Longest);
}

// The null teacher makes CollectSupervisionList use the teacher of each supervision when it looks
// for absences.
void CollectAreaSupervisions(TVELAufsichtsbereich& AnArea, std::int32_t AMode, bool AVisibleOnly,
                             TVELPlanEintragListe& AList, TVELDateTime AStart, TVELDateTime AEnde,
                             const TVELDate* AToday) {
  const TVELPlan* const Plan = AnArea.Plan();
  if (Plan == nullptr) {
    return;
  }
  CollectSupervisionList(*Plan, AnArea.Aufsichten(), nullptr, AMode, AVisibleOnly, AList, AStart,
                         AEnde, AToday);
}

// Goes by area, so a supervision that is in no area's list is not collected.
void CollectPlanSupervisions(const TVELPlan& APlan, std::int32_t AMode, bool AVisibleOnly,
                             TVELPlanEintragListe& AList, TVELDateTime AStart, TVELDateTime AEnde,
                             const TVELDate* AToday) {
  for (TTesselDataObject* Item : APlan.Aufsichtsbereiche()) {
    CollectAreaSupervisions(*static_cast<TVELAufsichtsbereich*>(Item), AMode, AVisibleOnly, AList,
                            AStart, AEnde, AToday);
  }
}

void AddSupervisionSubstitutionEntries(TVELPlanobjekt* AnObject, TVELPlanEintragListe& AList,
                                       TVELAufsicht* ASupervision, TVELDateTime AStart,
                                       TVELDateTime AEnde, bool APublicOnly, const TVELDate* AToday,
                                       TVELDateTime ALaengsteDauer) {
  // The supervision's plan comes first; the object's serves only when that gives none.
  const TVELPlan* Plan = ASupervision != nullptr ? ASupervision->Plan() : nullptr;
  if (Plan == nullptr && AnObject != nullptr) {
    Plan = AnObject->Plan();
  }
  if (Plan == nullptr) {
    return;
  }
  const TVELAenderungsliste& Changes = Plan->Aenderungen();
  const std::int32_t First = FindAenderungIndex(*Plan, AStart, AEnde, ALaengsteDauer);
  // A negative index means there is no change to look at.
  if (First < 0) {
    return;
  }
  for (std::int32_t I = First; I < Changes.Count(); ++I) {
    TVELAenderung* const Change = Changes.GetItem(I);
    // Sorted by start: no later change overlaps the span.
    if (Change->Start() > std::max(AStart, AEnde)) {
      break;
    }
    auto* const Substitution = dynamic_cast<TVELAufsichtsVertretung*>(Change);
    if (Substitution == nullptr ||
        !Overlaps(Substitution->Start(), Substitution->Ende(), AStart, AEnde)) {
      continue;
    }
    // Given a supervision, only its own substitutions match; the comparison with the teacher
    // applies only without one.
    const bool Matches =
        Substitution->Aufsicht() == ASupervision ||
        (ASupervision == nullptr && AnObject != nullptr && Substitution->Lehrer() == AnObject);
    if (!Matches || (APublicOnly && !IsSichtbar(Substitution, AToday))) {
      continue;
    }
    // The absence is looked up for the substitution's times, not for the whole span, so one
    // elsewhere in the span is not attached.
    TVELFehlzeit* const Absence = FindFehlzeit(AnObject, nullptr, APublicOnly, nullptr,
                                               Substitution->Start(), Substitution->Ende());
    AList.Add(CreateSupervisionEntry(nullptr, Substitution, Absence).release());
  }
}

// Gives the plain weekly pattern: no substitutions or absences, and the dates are those
// CreateSupervisionEntry assigns.
void AddRecurringSupervisionEntries(TVELLehrer& ATeacher, TVELPlanEintragListe& AList) {
  for (TTesselDataObject* Item : ATeacher.Aufsichten()) {
    auto* const Supervision = static_cast<TVELAufsicht*>(Item);
    if (Supervision->Reoccur()) {
      AList.Add(CreateSupervisionEntry(Supervision, nullptr, nullptr).release());
    }
  }
}

// Returns the first match in the teacher's list order, or null when the date lies outside the
// validity or the lesson weeks, or is free of lessons.
TVELAufsicht* FindSupervisionAt(const TVELLehrer& ATeacher, TVELDateTime AStart,
                                TVELDateTime AEnde) {
  const TVELPlan* const Plan = ATeacher.Plan();
  if (Plan == nullptr || ATeacher.Aufsichten().IsEmpty() ||
      !Overlaps(AStart, AEnde, GueltigAb(*Plan), GueltigBis(*Plan) + 1) ||
      !IsInUnterrichtswoche(*Plan, AStart) || IsUnterrichtsfrei(*Plan, nullptr, AStart, AEnde)) {
    return nullptr;
  }
  const std::int32_t Weekday = GetDay(AStart);
  for (TTesselDataObject* Item : ATeacher.Aufsichten()) {
    auto* const Supervision = static_cast<TVELAufsicht*>(Item);
    // A recurring supervision qualifies by weekday, whatever its stored date; otherwise the start
    // dates must be equal. The clock times are compared separately below for that reason.
    const bool OnTheDay = (Supervision->Reoccur() &&
                           DayNumberOf(Supervision->Wochentag()) == Weekday) ||
                          VELDateOf(Supervision->Start()) == VELDateOf(AStart);
    if (OnTheDay && TimesOverlap(Supervision->Start(), Supervision->Ende(), AStart, AEnde)) {
      return Supervision;
    }
  }
  return nullptr;
}

// Searches the weekly pattern, so validity, lesson weeks and free days play no part. A nonzero
// weekday compares clock times only; 0 looks among supervisions without a weekday and compares
// full dates.
TVELAufsicht* FindSupervisionByWeekday(const TVELLehrer& ATeacher, std::int32_t AWeekday,
                                       TVELDateTime AStart, TVELDateTime AEnde) {
  for (TTesselDataObject* Item : ATeacher.Aufsichten()) {
    auto* const Supervision = static_cast<TVELAufsicht*>(Item);
    const std::int32_t Weekday = DayNumberOf(Supervision->Wochentag());
    if (AWeekday != 0 ? Weekday == AWeekday &&
                            TimesOverlap(Supervision->Start(), Supervision->Ende(), AStart, AEnde)
                      : Weekday == 0 &&
                            Overlaps(Supervision->Start(), Supervision->Ende(), AStart, AEnde)) {
      return Supervision;
    }
  }
  return nullptr;
}

// A nonzero weekday asks for the weekly pattern, where substitution and absence stay null even
// with AWithChanges. Weekday 0 asks for the real date in AStart.
bool FindSupervisionInfo(const TVELLehrer& ATeacher, std::int32_t AWeekday, bool AWithChanges,
                         TVELFehlzeit*& AnAbsence, TVELAufsichtsVertretung*& ASubstitution,
                         TVELAufsicht*& ASupervision, TVELDateTime AStart, TVELDateTime AEnde) {
  AnAbsence = nullptr;
  ASubstitution = nullptr;
  ASupervision = nullptr;
  if (AWeekday != 0) {
    ASupervision = FindSupervisionByWeekday(ATeacher, AWeekday, AStart, AEnde);
  } else {
    ASupervision = FindSupervisionAt(ATeacher, AStart, AEnde);
    const TVELPlan* const Plan = ATeacher.Plan();
    if (AWithChanges && Plan != nullptr) {
      // Runs even if no supervision was found, so a substitution alone can make the result true.
      ASubstitution = FindAufsichtsVertretung(*Plan, &ATeacher, ASupervision, AStart, AEnde);
      AnAbsence = FindFehlzeit(&ATeacher, nullptr, false, nullptr, AStart, AEnde);
    }
  }
  // An absence alone gives false, although AnAbsence is set.
  return ASupervision != nullptr || ASubstitution != nullptr;
}

// Builds the cell text. For area "A1" a plain supervision reads "A1", one with a change or an
// absence "(A1)". With a substitute "XY" others see "+XY (A1)", and the substitute sees "+(A1)".
// Without ASupervision the area comes from the substitution and reads "+A1".
UString GetSupervisionText(const TVELPlanobjekt* AnObject, const TVELAufsicht* ASupervision,
                           const TVELAenderung* ASubstitution, bool AWithTimes,
                           const TVELFehlzeit* AnAbsence) {
  if (ASupervision == nullptr && ASubstitution == nullptr) {
    return UString();
  }
  UString Text;
  if (ASupervision != nullptr) {
    Text = AreaCode(ASupervision);
    if (ASubstitution != nullptr || AnAbsence != nullptr) {
      Text = Parenthesized(Text);
    }
  } else if (ASubstitution->Aufsicht() != nullptr) {
    // Parentheses here depend on the absence alone, because the substitution is what the text is
    // about.
    Text = AreaCode(ASubstitution->Aufsicht());
    if (AnAbsence != nullptr) {
      Text = Parenthesized(Text);
    }
  }
  const auto* const Substitution = dynamic_cast<const TVELAufsichtsVertretung*>(ASubstitution);
  const TVELLehrer* const Substitute = Substitution != nullptr ? Substitution->Lehrer() : nullptr;
  if (Substitute != nullptr) {
    if (ASupervision == nullptr || AnObject == Substitute) {
      Text = u"+" + Text;
    } else {
      Text = JoinNonEmpty(u"+" + Substitute->Kuerzel(), Text, u" ");
    }
  }
  if (AWithTimes) {
    // ASupervision is not null here, since the first test returned when both were. The time frame
    // is that of the teacher on duty, the substitute if there is one; without such a teacher no
    // times are added.
    if (ASubstitution == nullptr) {
      if (const TVELLehrer* const Teacher = ASupervision->Lehrer()) {
        Text = WithTimes(Teacher->Timeframe(), ASupervision->Start(), ASupervision->Ende(), Text);
      }
    } else if (Substitute != nullptr) {
      Text = WithTimes(Substitute->Timeframe(), ASubstitution->Start(), ASubstitution->Ende(), Text);
    }
  }
  return Text;
}

// An entry from CreateSupervisionEntry carries the replaced supervision, so a substitute's own
// cell reads "+(A1)" rather than "+A1".
UString GetPlaneintragSupervisionText(const TVELPlanobjekt* AnObject, const TVELPlaneintrag& AEntry,
                                      bool AWithTimes) {
  return GetSupervisionText(AnObject, AEntry.Aufsicht(), AEntry.Aenderung(), AWithTimes,
                            AEntry.Fehlzeit());
}

} // namespace velora
