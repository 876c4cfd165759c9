/*
 * Turns the weekly slot of a lesson into dated occurrences and decides which days of a plan are
 * free of lessons or count as school days. The occurrence searches walk week by week from a first
 * matching weekday, bounded by the plan's period, and test each candidate against the lesson's
 * weeks, its validity and the calendar's free entries. The free-day queries share one scan of the
 * calendar and differ in how they narrow or judge the entry it returns. Nothing is kept between
 * calls: results depend on the plan, the lesson and the range passed in.
 */
#include "model/VELTerminVorkommen.h"

#include "model/VELEinstellungen.h"
#include "model/VELKalender.h"
#include "model/VELNachschlagen.h"
#include "model/VELPlan.h"
#include "model/VELTermin.h"

#include <algorithm>
#include <cmath>

namespace velora {

namespace {

// Drops the top bit of the stored byte, so 0x83 reads as 3. The result can still lie outside 1..7,
// which both week walks check before they do date arithmetic with it.
std::int32_t DayNumber(TVELDay ADay) {
  return static_cast<std::int32_t>(static_cast<std::uint8_t>(ADay) & 0x7F);
}

// The first Monday of the period's weeks, and the Monday after its last week:
// no lesson takes place outside [First, After).
void PeriodWeeks(const TVELPlan& APlan, TVELDate& AFirst, TVELDate& AAfter) {
  TVELDate Last = 0;
  GetPlanzeitraumMontage(APlan, AFirst, Last);
  AAfter = Last + 7;
}

// An entry's span; a span that ends at the midnight it starts on lasts the day.
void EntrySpan(const TVELKalendereintrag& AnEntry, TVELDateTime& AStart, TVELDateTime& AEnde) {
  AStart = AnEntry.Start();
  AEnde = AdjustEnde(AStart, AnEntry.Ende());
}

// Returns the first match in calendar order, not the earliest or longest one, or nullptr. An entry
// must be lesson-free, touch the range and concern AnObject; AllDayOnly also drops entries
// covering just part of a day.
const TVELKalendereintrag* FindFree(const TVELPlan& APlan, const TVELDataObject* AnObject,
                                    TVELDateTime AStart, TVELDateTime AEnde, bool AllDayOnly) {
  for (TTesselDataObject* Item : APlan.Kalender().Eintraege()) {
    const auto* const Entry = static_cast<const TVELKalendereintrag*>(Item);
    if (!Entry->Unterrichtsfrei() || (AllDayOnly && !Entry->Ganztaegig())) {
      continue;
    }
    TVELDateTime Start = 0, Ende = 0;
    EntrySpan(*Entry, Start, Ende);
    if (!Overlaps(Start, Ende, AStart, AEnde)) {
      continue;
    }
    if ((AnObject == nullptr && Entry->Visibility() == TVELVisibility::velPublic) ||
        IsKalendereintragFuer(AnObject, *Entry)) {
      return Entry;
    }
  }
  return nullptr;
}

} // namespace

// --- Occurrences of lessons
// -------------------------------------------------------------------

bool FindNaechstesVorkommen(const TVELPlan& APlan, const TVELDataObject* AnObject,
                            const TVELTermin& ALesson, TVELDateTime AFrom, TVELDateTime ABis,
                            TVELDateTime& AStart, TVELDateTime& AEnde) {
  // A single lesson has one candidate, its own slot. It must start at or after AFrom; one already
  // running at AFrom is refused here, though FindTerminVorkommen accepts it. On failure AStart and
  // AEnde stay untouched.
  if (!ALesson.Reoccur()) {
    if (!ALesson.Scheduled() || ALesson.Start() < AFrom ||
        !Overlaps(ALesson.Start(), ALesson.Ende(), AFrom, ABis)) {
      return false;
    }
    AStart = ALesson.Start();
    AEnde = ALesson.Ende();
    return true;
  }

  const std::int32_t Weekday = DayNumber(GetTerminWochentag(ALesson));
  if (Weekday < 1 || Weekday > 7) {
    return false;
  }
  // Without a date part in AFrom, the search begins at the start of the timetable period.
  const TVELDateTime From =
      VELDateOf(AFrom) != 0 ? AFrom : APlan.Einstellungen().StundenplanZeitraumVon();
  TVELDate Day = GetMontag(From) + (Weekday - 1);
  // The weekday has already passed in From's week, so the next week's is taken. From a Wednesday
  // (3), a Monday lesson (1) first lands two days back and moves on to the following Monday; a
  // Friday lesson (5) stays in the same week.
  if (Weekday < GetDay(From)) {
    Day += 7;
  }
  TVELDateTime Start = MoveTimeToDay(ALesson.Start(), Day);
  TVELDateTime Ende = AdjustEnde(Start, MoveTimeToDay(ALesson.Ende(), Day));
  if (Ende < Start) {
    return false;
  }

  // Outside the period's weeks no week matches: the walk skips them.
  TVELDate First = 0, After = 0;
  PeriodWeeks(APlan, First, After);
  if (Day < First) {
    // Rounding up to whole weeks keeps the weekday. If Day is a Wednesday 19 days before First, 19
    // / 7 gives 3 weeks, and 21 days on is the Wednesday of the first week.
    const double Weeks = std::ceil((First - Day) / 7);
    Start += Weeks * 7;
    Ende += Weeks * 7;
  }
  const TVELDateTime Limit = std::min(ABis, After);
  for (; Start < Limit; Start += 7, Ende += 7) {
    if (IsTerminInPlanwoche(ALesson, GetPlanwoche(APlan, Start)) &&
        IsTerminGueltigImZeitraum(APlan, ALesson, Start, Ende) &&
        !IsOeffentlichFrei(APlan, AnObject, Start, Ende)) {
      AStart = Start;
      AEnde = Ende;
      return true;
    }
  }
  return false;
}

// The end comes before the start in this parameter list, the reverse of the other searches. Unlike
// them, it sets both to 0 when nothing is found.
bool FindErstesVorkommen(const TVELPlan& APlan, const TVELDataObject* AnObject,
                         const TVELTermin& ALesson, TVELDateTime& AEnde, TVELDateTime& AStart) {
  const TVELEinstellungen& Settings = APlan.Einstellungen();
  TVELDateTime Start = 0, Ende = 0;
  const bool Found =
      FindNaechstesVorkommen(APlan, AnObject, ALesson, Settings.StundenplanZeitraumVon(),
                             Settings.StundenplanZeitraumBis() + 1, Start, Ende);
  AStart = Found ? Start : 0;
  AEnde = Found ? Ende : 0;
  return Found;
}

bool FindTerminVorkommen(const TVELTermin& ALesson, TVELDateTime& AStart, TVELDateTime& AEnde,
                         TVELDateTime AFrom, TVELDateTime ABis) {
  const TVELPlan* const Plan = ALesson.Plan();
  if (Plan == nullptr || !ALesson.Scheduled()) {
    return false;
  }
  if (!ALesson.Reoccur()) {
    if (!Overlaps(ALesson.Start(), ALesson.Ende(), AFrom, ABis)) {
      return false;
    }
    AStart = ALesson.Start();
    AEnde = ALesson.Ende();
    return true;
  }
  // Cheap rejections before the walk: the weekday must occur in the range and the lesson must take
  // place in one of its weeks.
  if (!HasWochentagInZeitraum(DayNumber(GetTerminWochentag(ALesson)), AFrom, ABis) ||
      !IsTerminInZeitraumWochen(*Plan, ALesson, AFrom, ABis)) {
    return false;
  }
  // The walk picks its first candidate by weekday alone, so for a range within one day the times
  // of day have to be compared here.
  if (VELDateOf(AFrom) == VELDateOf(ABis) &&
      !TimesOverlap(ALesson.Start(), ALesson.Ende(), AFrom, ABis)) {
    return false;
  }
  return FindNaechstesVorkommen(*Plan, nullptr, ALesson, AFrom, ABis, AStart, AEnde);
}

bool HasTerminVorkommen(const TVELTermin& ALesson, TVELDateTime AFrom, TVELDateTime ABis) {
  TVELDateTime Start = 0, Ende = 0;
  return FindTerminVorkommen(ALesson, Start, Ende, AFrom, ABis);
}

// Appends to AList without clearing it and returns how many dates were added, at most AMaxCount.
std::int32_t GetTerminDaten(const TVELTermin& ALesson, std::vector<TVELDate>& AList,
                            TVELDateTime AFrom, std::int32_t AMaxCount) {
  const TVELPlan* const Plan = ALesson.Plan();
  if (Plan == nullptr) {
    return 0;
  }
  const TVELEinstellungen& Settings = Plan->Einstellungen();
  const std::int32_t Weekday = DayNumber(GetTerminWochentag(ALesson));
  if (Weekday < 1 || Weekday > 7 ||
      !IsDayBetween(Weekday, DayNumber(Settings.Wochenstart()), DayNumber(Settings.Wochenende()))) {
    return 0;
  }
  TVELDate First = 0, After = 0;
  PeriodWeeks(*Plan, First, After);
  TVELDate Day = VELDateOf(AFrom != 0 ? AFrom : Settings.GueltigVon());
  Day = std::max(Day, First);
  // An unset end of validity is open; the period's last week bounds the walk.
  const TVELDate Last = Settings.GueltigBis() == 0
                            ? After - 1
                            : std::min(VELDateOf(Settings.GueltigBis()), After - 1);
  std::int32_t Count = 0;
  while (Day <= Last && Count < AMaxCount) {
    // Single steps lead to the first matching weekday, then the loop moves by sevens: from a
    // Wednesday, a Friday lesson takes two steps.
    if (GetDay(Day) != Weekday) {
      Day += 1;
      continue;
    }
    const TVELDateTime Start = MoveTimeToDay(ALesson.Start(), Day);
    const TVELDateTime Ende = AdjustEnde(Start, MoveTimeToDay(ALesson.Ende(), Day));
    // Here a free entry that merely overlaps the lesson drops the date, whereas
    // FindNaechstesVorkommen skips only lessons that IsOeffentlichFrei finds covered.
    if (IsTerminInPlanwoche(ALesson, GetPlanwoche(*Plan, Day)) &&
        IsTerminGueltig(*Plan, ALesson, Day) && !IsUnterrichtsfrei(*Plan, nullptr, Start, Ende)) {
      AList.push_back(Day);
      ++Count;
    }
    Day += 7;
  }
  return Count;
}

// --- Free days and school days
// ----------------------------------------------------------------

bool IsKalendereintragFuer(const TVELDataObject* AnObject, const TVELKalendereintrag& AnEntry) {
  if (AnObject == nullptr && AnEntry.Teilnehmer().IsEmpty()) {
    return true;
  }
  if (AnEntry.Visibility() == TVELVisibility::velPublic) {
    return true;
  }
  return dynamic_cast<const TVELPlanobjekt*>(AnObject) != nullptr &&
         AnEntry.Visibility() == TVELVisibility::velMembersOnly && IsTeilnehmer(AnObject, &AnEntry);
}

const TVELKalendereintrag* FindUnterrichtsfrei(const TVELPlan& APlan,
                                               const TVELDataObject* AnObject, TVELDateTime AStart,
                                               TVELDateTime AEnde) {
  return FindFree(APlan, AnObject, AStart, AEnde, false);
}

bool IsUnterrichtsfrei(const TVELPlan& APlan, const TVELDataObject* AnObject, TVELDateTime AStart,
                       TVELDateTime AEnde) {
  return FindUnterrichtsfrei(APlan, AnObject, AStart, AEnde) != nullptr;
}

const TVELKalendereintrag* FindFreienTag(const TVELPlan& APlan, const TVELDataObject* AnObject,
                                         TVELDateTime AStart, TVELDateTime AEnde) {
  return FindFree(APlan, AnObject, AStart, AEnde, true);
}

// Judges only the first matching entry, which must be public and enclose the span, strictly at the
// end: for an entry from 8:00 to 12:00, 10:00 to 11:00 is free, 11:00 to 12:00 is not.
bool IsOeffentlichFrei(const TVELPlan& APlan, const TVELDataObject* AnObject, TVELDateTime AStart,
                       TVELDateTime AEnde) {
  const TVELKalendereintrag* const Entry = FindUnterrichtsfrei(APlan, AnObject, AStart, AEnde);
  if (Entry == nullptr || Entry->Visibility() != TVELVisibility::velPublic) {
    return false;
  }
  TVELDateTime Start = 0, Ende = 0;
  EntrySpan(*Entry, Start, Ende);
  return AStart >= Start && AEnde < Ende;
}

// Only all-day entries cancel a school day; one free for a few hours still counts.
bool IsSchultag(const TVELPlan& APlan, TVELDate ADay) {
  const TVELEinstellungen& Settings = APlan.Einstellungen();
  return IsDayBetween(GetDay(ADay), DayNumber(Settings.Wochenstart()),
                      DayNumber(Settings.Wochenende())) &&
         FindFreienTag(APlan, nullptr, ADay, ADay + 1) == nullptr;
}

// ADate itself is not counted. With a Monday to Friday week and no free days, one day on from a
// Friday passes Saturday and Sunday and gives Monday. If the timetable period ends first, the day
// reached there is returned, even though fewer school days were passed.
TVELDate IncSchultage(const TVELPlan& APlan, std::int32_t ACount, TVELDate ADate,
                      TVELDate ADefault) {
  const TVELEinstellungen& Settings = APlan.Einstellungen();
  // Widened before negating, since the smallest 32-bit value has no positive counterpart.
  const std::int64_t Wanted = ACount < 0 ? -std::int64_t{ACount} : ACount;
  const double Step = ACount < 0 ? -1 : 1;
  std::int64_t Passed = 0;
  bool Moved = false;
  TVELDate Day = ADate;
  while (Passed < Wanted && (ACount > 0 ? Day < Settings.StundenplanZeitraumBis()
                                        : Day > Settings.StundenplanZeitraumVon())) {
    Day += Step;
    Moved = true;
    if (IsSchultag(APlan, Day)) {
      ++Passed;
    }
  }
  // ADefault is returned when no step was taken: ACount is 0, or ADate already lies at or beyond
  // the period's limit in that direction.
  return Moved ? Day : ADefault;
}

} // namespace velora
