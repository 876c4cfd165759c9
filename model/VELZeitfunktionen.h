// Clock times and dates related to the structure of a timetable: time-of-day
// values, the rows of a time frame and their units, the plan weeks of the
// timetable period, the school week and school days, overlap tests of spans,
// and the dates on which a weekly or one-off lesson takes place.
//
// Plain routines that only read the plan: they run under the plan's read lock
// on the caller's thread and keep their state in the call.
//
// Date-times are TDateTime values (days since 1899-12-30, the fraction the
// time of day). Spans are half-open, [start, end), unless a routine says
// otherwise. A plan week counts from 1: week 1 is the week (Monday to Sunday)
// that holds the start of the timetable period. Day numbers run Monday = 1 to
// Sunday = 7. A date of 0 is unset wherever validity is concerned.
//
// Counts read from a file never divide: units per row below 1 count as 1, a
// zero-length row has one unit as long as itself, and 0 minutes per lesson
// give 0 lessons. Weekday offsets use a non-negative modulo, so a school week
// from Sunday to Thursday has 5 days.
#pragma once

#include "model/VELTypes.h"

#include <cstdint>
#include <vector>

namespace velora {

class TVELKalendereintrag;
class TVELPlan;
class TVELPlanobjekt;
class TVELTermin;
class TVELVeranstaltung;
class TVELZeitrahmen;
class TVELZeitraum;
class TVELDataObject;

// --- Time values and durations ----------------------------------------------------------------

// The whole days of X (towards zero: before 1899-12-30 they count back).
TVELDate VELDateOf(TVELDateTime X);
// The time of day of X (to the millisecond), without date.
TVELTime VELTimeOf(TVELDateTime X);
// X has a time of day (to the millisecond).
bool VELHasTimeOfDay(TVELDateTime X);
// The time of day of X cut to whole minutes, without date.
TVELTime GetMinuteTime(TVELDateTime X);
bool IsMidnight(TVELDateTime X);
// AEnde plus 24 hours when it has AStart's date and no time of day, else AEnde.
TVELDateTime AdjustEnde(TVELDateTime AStart, TVELDateTime AEnde);
// The later (earlier) date; 0 is unset and gives way to the other value.
TVELDateTime LaterDate(TVELDateTime A, TVELDateTime B);
TVELDateTime EarlierDate(TVELDateTime A, TVELDateTime B);
// T plus the whole part of AMinutes, in minutes.
TVELDateTime AddMinutes(double AMinutes, TVELDateTime T);
// The minutes from A to B, rounded half away from zero.
std::int32_t GetMinutesBetween(TVELDateTime A, TVELDateTime B);
// The time of day AMinutes after midnight.
TVELTime MinutesToTime(double AMinutes);
// AMinutes divided by the frame's MinutenProStd, or by the settings'
// MinProDefaultStd without frame; 0 when that divisor is not positive.
float MinutesToLektionen(const TVELPlan& APlan, const TVELZeitrahmen* AFrame, double AMinutes);
// AUnits times the settings' MinProDefaultStd.
double LektionenToMinutes(const TVELPlan& APlan, double AUnits);
// The minutes of the span, less its break minutes when a frame is given,
// ABrutto is off and the frame counts adaptively (BookAdaptive).
std::int32_t GetTerminMinuten(const TVELZeitrahmen* AFrame, bool ABrutto, TVELDateTime AStart,
                              TVELDateTime AEnde);

// --- Time-frame rows and units ----------------------------------------------------------------
// A row index is 0-based; unit index = row index x units per row + unit in
// the row. Without frame every routine answers as for a frame without rows.

// Start (end) of row AIndex; 0 outside the rows.
TVELTime GetTimeFrameRowStart(const TVELZeitrahmen* AFrame, std::int32_t AIndex);
TVELTime GetTimeFrameRowEnd(const TVELZeitrahmen* AFrame, std::int32_t AIndex);
// -1 without rows; else the first row that holds T or starts after it; the
// last row when T lies after every row (times cut to minutes).
std::int32_t GetTimeFrameRow(const TVELZeitrahmen* AFrame, TVELDateTime T);
inline std::int32_t TimeFrameRowAt(const TVELZeitrahmen* AFrame, TVELDateTime T) {
  return GetTimeFrameRow(AFrame, T);
}
// The row that a span ending at T ends in: 0 without rows; row i when
// start(i) < T <= end(i); the row before when T is at or before a row's
// start; the last row after every row (times cut to minutes).
std::int32_t GetTimeFrameRowForEnd(const TVELZeitrahmen* AFrame, TVELDateTime T);
// The first row with start <= T < end (times of day); -1 when none.
std::int32_t FindTimeFrameRowAt(const TVELZeitrahmen* AFrame, TVELDateTime T);
// The first row whose Ende is exactly T; -1 when none.
std::int32_t FindTimeFrameRowByEnd(const TVELZeitrahmen* AFrame, TVELDateTime T);
// The name of the row TimeFrameRowAt(T); empty without one.
UString GetTimeFrameRowName(const TVELZeitrahmen* AFrame, TVELDateTime T);
// The name of row AIndex; empty unless 0 <= AIndex < StdProTag and the row exists.
UString GetTimeFrameRowNameByIndex(const TVELZeitrahmen* AFrame, std::int32_t AIndex);
// Some row ends at AStart and the next one starts at AEnde.
bool IsTimeFrameBreak(const TVELZeitrahmen* AFrame, TVELDateTime AStart, TVELDateTime AEnde);
// The unit that holds T; between rows and after them the last unit of the
// row GetTimeFrameRowForEnd gives.
std::int32_t GetUnitIndex(const TVELZeitrahmen* AFrame, TVELDateTime T);
// The times of day of unit AUnit; false (outputs unchanged) when it does not exist.
bool GetUnitTimes(const TVELZeitrahmen* AFrame, std::int32_t AUnit, TVELTime& AStart,
                  TVELTime& AEnde);
// The end of unit AUnit; beyond the rows the last row's end; 0 without rows
// or for a negative unit.
TVELTime GetUnitEnd(const TVELZeitrahmen* AFrame, std::int32_t AUnit);
// The unit that starts at or holds T (in GetTimeFrameRow(T)) with its start,
// and the unit that ends at or after T (in GetTimeFrameRowForEnd(T)) with its
// end; unit 0 and time 0 when that row does not exist.
void GetStartUnit(const TVELZeitrahmen* AFrame, TVELDateTime T, std::int32_t& AUnit,
                  TVELTime& AUnitStart);
void GetEndUnit(const TVELZeitrahmen* AFrame, TVELDateTime T, std::int32_t& AUnit,
                TVELTime& AUnitEnd);
void GetTimeFrameRowRange(const TVELZeitrahmen* AFrame, TVELDateTime AStart, TVELDateTime AEnde,
                          std::int32_t& AFirst, std::int32_t& ALast);
std::int32_t GetTimeFrameRowCount(const TVELZeitrahmen* AFrame, TVELDateTime AStart,
                                  TVELDateTime AEnde);
// The times of unit AUnit on day ADayIndex (0-based from Wochenstart) of plan
// week AWeek; outputs unchanged when the unit does not exist.
void GetRowDateTimes(const TVELPlan& APlan, const TVELZeitrahmen* AFrame, std::int32_t AWeek,
                     std::int32_t ADayIndex, std::int32_t AUnit, TVELDateTime& AStart,
                     TVELDateTime& AEnde);
// The minutes of the breaks between rows inside [AStart, AEnde] (times of day).
std::int32_t GetPausenMinuten(const TVELZeitrahmen* AFrame, TVELDateTime AStart,
                              TVELDateTime AEnde);
// For an adaptive frame, T moved to the end of the unit before the one that
// holds it (of unit 0 for the first), on T's day; otherwise T.
TVELDateTime SnapToUnit(const TVELZeitrahmen* AFrame, TVELDateTime T);

// --- Days, weeks and the school week ----------------------------------------------------------

// The day of the week of X, Monday = 1 to Sunday = 7 (0 outside the valid range).
std::int32_t GetDay(TVELDateTime X);
// The German short ("Mo") and long ("Montag") day names; empty for velNoDay
// and ordinals beyond Sunday.
UString GetShortDayName(TVELDay ADay);
UString GetLongDayName(TVELDay ADay);
// Day AIndex (0-based) of the school week.
TVELDay GetPlanDay(const TVELPlan& APlan, std::int32_t AIndex);
UString GetPlanShortDayName(const TVELPlan& APlan, std::int32_t AIndex);
UString GetPlanLongDayName(const TVELPlan& APlan, std::int32_t AIndex);
// (ADay - Wochenstart) mod 7, never negative (ADay's high bit ignored).
std::int32_t GetWochentagOffset(const TVELPlan& APlan, std::int32_t ADay);
std::int32_t GetSchultageProWoche(const TVELPlan& APlan);
// ADay in [AFirst, ALast]; a week that wraps over Sunday when AFirst > ALast.
bool IsDayBetween(std::int32_t ADay, std::int32_t AFirst, std::int32_t ALast);
// The day of X lies outside the school week.
bool IsWochenende(const TVELPlan& APlan, TVELDateTime X);
// The Monday of X's week.
TVELDate GetMontag(TVELDateTime X);
// The Mondays of the weeks of the timetable period's first and last day.
void GetPlanzeitraumMontage(const TVELPlan& APlan, TVELDate& AFirst, TVELDate& ALast);
// The plan week of X; 0 outside the timetable period's weeks.
std::int32_t GetPlanwoche(const TVELPlan& APlan, TVELDateTime X);
// The plan week of today (the installed clock).
std::int32_t GetAktuellePlanwoche(const TVELPlan& APlan);
// 1 + whole weeks between X's Monday and the period start's, without bounds
// and without sign.
std::int32_t GetWochenNummer(const TVELPlan& APlan, TVELDateTime X);
// 1 + whole weeks between the Mondays of A and B (without sign).
std::int32_t GetWochenDifferenz(TVELDateTime A, TVELDateTime B);
std::int32_t GetPlanwochenAnzahl(const TVELPlan& APlan);
// The Monday of the week AWeek - 1 weeks after X (X's own Monday for 0).
TVELDate GetWochenMontag(std::int32_t AWeek, TVELDateTime X);
TVELDate GetPlanwochenStart(const TVELPlan& APlan, std::int32_t AWeek);
// ADay (Monday = 1) of plan week AWeek.
TVELDate GetPlanwochenTag(const TVELPlan& APlan, std::int32_t AWeek, std::int32_t ADay);
// The plan week's start and the end of its school days.
void GetPlanwochenZeitraum(const TVELPlan& APlan, std::int32_t AWeek, TVELDateTime& AStart,
                           TVELDateTime& AEnde);
// The ISO calendar week of X + (AWeek - 1) weeks; 0 for week 0.
std::int32_t GetKalenderwoche(std::int32_t AWeek, TVELDateTime X);
// The year of plan week AWeek's Monday; 0 for week 0.
std::int32_t GetPlanwochenJahr(const TVELPlan& APlan, std::int32_t AWeek);
// Entry AIndex of the exports' week chooser: 0 neither; up to the number of
// time windows that window (1-based); beyond them a plan week.
void GetZeitraumAuswahl(const TVELPlan& APlan, std::int32_t AIndex, std::int32_t& AWeek,
                        TVELZeitraum*& AWindow);

// --- Week sets --------------------------------------------------------------------------------

// The set is empty, holds every week, or equals the teaching weeks.
bool IsJedeWoche(const TVELPlan& APlan, TVELWeeks AWeeks);
// The teaching weeks when IsJedeWoche, else AWeeks within the teaching weeks
// (an empty set standing for all weeks). Unset (empty) teaching weeks stand
// for every week, so that a plan without them still has lessons; a week set
// that shares no week with the teaching weeks stays empty.
TVELWeeks GetEffektiveWochen(const TVELPlan& APlan, TVELWeeks AWeeks);
// AWeek (only 1..56 are weeks) is a member of the set.
bool IsEffektiveWoche(TVELWeeks AWeeks, std::int32_t AWeek);
// The effective weeks of AWeeks within the validity of the event (nil: the
// settings' alone). An unset end is open; a start before the period counts
// from week 1.
TVELWeeks GetGueltigeWochen(const TVELPlan& APlan, const TVELVeranstaltung* AnEvent,
                            TVELWeeks AWeeks);
TVELWeeks GetVeranstaltungWochen(const TVELVeranstaltung& AnEvent);
// The lesson's own period's weeks, else its event's.
TVELWeeks GetTerminWochen(const TVELTermin& ALesson);

// --- Spans ------------------------------------------------------------------------------------

bool Overlaps(TVELDateTime AStart1, TVELDateTime AEnd1, TVELDateTime AStart2, TVELDateTime AEnd2);
// Overlaps, with the intersection.
bool OverlapsRange(TVELDateTime AStart1, TVELDateTime AEnd1, TVELDateTime AStart2,
                   TVELDateTime AEnd2, TVELDateTime& AFrom, TVELDateTime& ATo);
// Overlaps of the times of day cut to minutes.
bool TimesOverlap(TVELDateTime AStart1, TVELDateTime AEnd1, TVELDateTime AStart2,
                  TVELDateTime AEnd2);
bool TimesOverlapRange(TVELDateTime AStart1, TVELDateTime AEnd1, TVELDateTime AStart2,
                       TVELDateTime AEnd2, TVELDateTime& AFrom, TVELDateTime& ATo);
// Whole days compared, both ends inclusive.
bool DatesOverlap(TVELDateTime AStart1, TVELDateTime AEnd1, TVELDateTime AStart2,
                  TVELDateTime AEnd2);
// [A, B] and [C, D] overlap.
bool RangesOverlap(std::int32_t A, std::int32_t B, std::int32_t C, std::int32_t D);
// Some day from AStart to AEnde (stepping one day) has day number ADay.
bool HasWochentagInZeitraum(std::int32_t ADay, TVELDateTime AStart, TVELDateTime AEnde);

// --- Lessons ----------------------------------------------------------------------------------
// The lesson's start, end and weekday are those its plan's timing shows.

// velNoDay when unscheduled; the weekday of a weekly lesson; the day of a
// one-off lesson's start.
TVELDay GetTerminWochentag(const TVELTermin& ALesson);
bool IsTerminInPlanwoche(const TVELTermin& ALesson, std::int32_t AWeek);
bool IsTerminInZeitraumWochen(const TVELPlan& APlan, const TVELTermin& ALesson, TVELDateTime AStart,
                              TVELDateTime AEnde);
// The validity of the lesson: settings, event, the event's first class (its
// time window, then its own span) and the event's time window narrow it in
// turn (0 is unset).
void GetTerminGueltigkeit(const TVELPlan& APlan, const TVELTermin& ALesson, TVELDate& AVon,
                          TVELDate& ABis);
// A child window of the event's time window (for an event without one, a
// window without parent) with a start overlaps the span by whole days.
bool IsTerminAusgesetzt(const TVELPlan& APlan, const TVELTermin& ALesson, TVELDateTime AStart,
                        TVELDateTime AEnde);
bool IsTerminGueltig(const TVELPlan& APlan, const TVELTermin& ALesson, TVELDateTime X);
bool IsTerminGueltigImZeitraum(const TVELPlan& APlan, const TVELTermin& ALesson,
                               TVELDateTime AStart, TVELDateTime AEnde);
bool TerminZeitenOverlap(const TVELTermin& ALesson, TVELDateTime AStart, TVELDateTime AEnde);

} // namespace velora
