// The plan entries of one timetable cell or day and their side-by-side
// layout, the dated entries of supervisions (of a teacher, an area or the
// whole plan), the supervision that belongs to a cell, and the short texts of
// supervisions and of a lesson's period and weeks.
//
// Rows are the units of a time frame: a row index is the frame row times its
// EinheitenProStd plus the unit within the row, so with one unit per frame
// row they are the frame's rows.
//
// The entry lists own their entries (but for the rows TakeScheduleRow gives
// from a day list); an entry a routine removes is freed.
// Nothing here writes the plan or its objects (the layout values written are
// the entries' own): the routines run under the plan's read lock, several at
// a time on one plan.
#pragma once

#include "foundation/TesselText.h"
#include "model/VELTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velora {

class TVELAenderung;
class TVELAufsicht;
class TVELAufsichtsbereich;
class TVELAufsichtsVertretung;
class TVELFehlzeit;
class TVELLehrer;
class TVELPlan;
class TVELPlaneintrag;
class TVELPlanEintragListe;
class TVELPlanobjekt;
class TVELTermin;
struct TVELEintragOptionen;

// --- Timetable cells --------------------------------------------------------------------------

// Fills AList (emptied first) with the entries of AnObject for one day:
// - AWeek above 0: the object's entries on weekday AWeekday of that plan
//   week, whose date goes to ADate (with AWithChanges cut by changes;
//   APublicOnly is the entry builder's switch);
// - AWeek 0: one entry per weekly lesson of the object on AWeekday, placed
//   on the day of ADate (when it has one);
// a class's integrated class adds its entries the same way. Whole-day
// messages go. ALayoutMode (the format's mode for simultaneous entries)
// decides the layout: 3 lays out (CalcSideBySide) and reports 1 in
// ASideBySide, 2 and 4 report 1 without layout, every other mode reports
// CalcSideBySide. With ARow at 0 or above only the entries of that row of the
// object's time frame stay, and ADate becomes the row's start:
// - modes 1, 2 and 4 give an entry in the row the row's times;
// - otherwise, for week 0 and a row above 0, an entry that ran on from the
//   row before goes and is counted in ARemoved;
// - an entry outside the row goes, so does a whole-day message and, with
//   ANoShadowEntries, an entry that is cancelled for the object.
// True when the list holds entries or an entry was counted in ARemoved.
// ALaengsteAenderung and ALaengsteZuweisung are the plan's longest change
// and assignment durations (GetLaengsteAenderungsdauer), which a caller
// collecting many cells finds once; negative: each call scans for them.
bool CollectScheduleEntries(TVELPlanobjekt& AnObject, std::int32_t AWeek, std::int32_t AWeekday,
                            std::int32_t ARow, bool AWithChanges, bool APublicOnly,
                            bool ANoShadowEntries, std::int32_t ALayoutMode, TVELDateTime& ADate,
                            std::int32_t& ASideBySide, std::int32_t& ARemoved,
                            TVELPlanEintragListe& AList, TVELDateTime ALaengsteAenderung = -1,
                            TVELDateTime ALaengsteZuweisung = -1);
// CollectScheduleEntries in two steps, for a grid that shows many rows of
// one day: CollectScheduleDay fills AList with the day's entries laid out
// (CollectScheduleEntries without a row), once per day; TakeScheduleRow then
// gives each row what CollectScheduleEntries would give it, from that day
// list, with ADate the day's ADate (as CollectScheduleDay left it). The
// modes that give an entry the row's times (1, 2, 4) get copies, which AList
// then owns; every other mode gets the day's own entries, which AList does
// not own, so the day list must outlive it and stay unchanged.
// AnOptions (may be nil): the request's entry options (TVELEintragOptionen),
// which a grid of many days makes once; nil builds as without options.
bool CollectScheduleDay(TVELPlanobjekt& AnObject, std::int32_t AWeek, std::int32_t AWeekday,
                        bool AWithChanges, bool APublicOnly, std::int32_t ALayoutMode,
                        TVELDateTime& ADate, std::int32_t& ASideBySide,
                        TVELPlanEintragListe& AList, TVELDateTime ALaengsteAenderung = -1,
                        TVELDateTime ALaengsteZuweisung = -1,
                        const TVELEintragOptionen* AnOptions = nullptr);
// ADayRows (may be nil): GetScheduleRows of the day list, which a grid takes
// once for all rows of the day; one that does not fit the list in count is
// not used.
struct TVELZeilenbereich;
bool TakeScheduleRow(const TVELPlanobjekt& AnObject, std::int32_t AWeek, std::int32_t AWeekday,
                     std::int32_t ARow, bool APublicOnly, bool ANoShadowEntries,
                     std::int32_t ALayoutMode, const TVELPlanEintragListe& ADay,
                     TVELDateTime& ADate, std::int32_t& ARemoved, TVELPlanEintragListe& AList,
                     TVELDateTime ALaengsteAenderung = -1,
                     const std::vector<TVELZeilenbereich>* ADayRows = nullptr);
// The first and last row of the object's time frame that an entry covers.
struct TVELZeilenbereich {
  std::int32_t First = 0;
  std::int32_t Last = -1;
  bool Covers(std::int32_t ARow) const noexcept { return First <= ARow && ARow <= Last; }
};
// The rows of each entry of the list, in list order (by the entries' Start
// and Finish, which TakeScheduleRow leaves as they are).
std::vector<TVELZeilenbereich> GetScheduleRows(const TVELPlanobjekt& AnObject,
                                               const TVELPlanEintragListe& AList);
// Sets SidebySide, SidebyIndex and TopIndex of every entry by the rows each
// covers in the object's time frame; the largest number of entries that share
// a row (1 for an empty list).
std::int32_t CalcSideBySide(const TVELPlanobjekt& AnObject, TVELPlanEintragListe& AList);
// Whether the object has an entry (changes included, public ones) from the
// day of AFrom to the end of the day of ATo.
bool HasPlaneintraege(TVELPlanobjekt& AnObject, TVELDateTime AFrom, TVELDateTime ATo);
// A one-off scheduled lesson with AWithOneOffText: its weeks text. Otherwise
// empty for a lesson of all 56 weeks, else the period's code (the lesson's,
// else its event's) and, when the settings show weeks, a blank and the week
// prefix filled with the lesson's dates; without a period the filled prefix
// alone.
UString GetPeriodWeeksText(const TVELTermin& ALesson, bool AWithOneOffText);

// --- Supervisions -----------------------------------------------------------------------------
// Modes of the collectors: 0 every supervision; 1 only those with a
// substitution (one-off ones also when their teacher is absent); 2 every
// supervision, one-off ones without looking up substitutions and absences.
// AVisibleOnly: a supervision with a substitution the public may not see
// gives no entry, and absences that are not public count as none. What the
// public may see is decided on *AToday when given, else on today by the
// process clock.

// A new entry of the supervision, with the substitution among its changes and
// the absence among its absences (each when given). A supervision
// substitution makes it the substitute's supervision over the substitution's
// span; else a weekly supervision lies in the week the plan's validity starts
// in, a one-off one at its own times, and without supervision the entry has
// no times.
std::unique_ptr<TVELPlaneintrag> CreateSupervisionEntry(TVELAufsicht* ASupervision,
                                                        TVELAenderung* ASubstitution,
                                                        TVELFehlzeit* AnAbsence);
// The dated entries of the teacher's supervisions over [AStart, AEnde), in
// the order of his supervisions and their days, then those of the
// supervision substitutions he stands in for without a supervision of his.
// ALaengsteDauer: the longest duration of the plan's changes, for a caller
// that collects for many teachers (negative: found here, see
// GetLaengsteAenderungsdauer).
void CollectSupervisions(TVELLehrer& ATeacher, std::int32_t AMode, bool AVisibleOnly,
                         TVELPlanEintragListe& AList, TVELDateTime AStart, TVELDateTime AEnde,
                         const TVELDate* AToday = nullptr, TVELDateTime ALaengsteDauer = -1);
// The same for the supervisions of an area: substitutions are those of the
// supervision, absences those of its teacher.
void CollectAreaSupervisions(TVELAufsichtsbereich& AnArea, std::int32_t AMode, bool AVisibleOnly,
                             TVELPlanEintragListe& AList, TVELDateTime AStart, TVELDateTime AEnde,
                             const TVELDate* AToday = nullptr);
// CollectAreaSupervisions for every area of the plan, in list order.
void CollectPlanSupervisions(const TVELPlan& APlan, std::int32_t AMode, bool AVisibleOnly,
                             TVELPlanEintragListe& AList, TVELDateTime AStart, TVELDateTime AEnde,
                             const TVELDate* AToday = nullptr);
// An entry per supervision substitution overlapping [AStart, AEnde) of
// ASupervision (nil matches a substitution without supervision) or, without
// ASupervision, with AnObject as substitute; its absence is AnObject's over
// the substitution's span (public ones only with APublicOnly). ALaengsteDauer
// as for CollectSupervisions.
void AddSupervisionSubstitutionEntries(TVELPlanobjekt* AnObject, TVELPlanEintragListe& AList,
                                       TVELAufsicht* ASupervision, TVELDateTime AStart,
                                       TVELDateTime AEnde, bool APublicOnly = false,
                                       const TVELDate* AToday = nullptr,
                                       TVELDateTime ALaengsteDauer = -1);
// An entry per weekly supervision of the teacher, in the week the plan's
// validity starts in.
void AddRecurringSupervisionEntries(TVELLehrer& ATeacher, TVELPlanEintragListe& AList);
// The teacher's first supervision at the span: weekly on the span start's
// weekday, or any on the span start's date, with times of day overlapping the
// span, in a teaching week; none outside the plan's validity, on a day free
// of lessons or for a teacher without supervisions.
TVELAufsicht* FindSupervisionAt(const TVELLehrer& ATeacher, TVELDateTime AStart,
                                TVELDateTime AEnde);
// AWeekday above 0: the teacher's first supervision on that weekday whose
// times of day overlap the span; 0: the first one without weekday that
// overlaps the span.
TVELAufsicht* FindSupervisionByWeekday(const TVELLehrer& ATeacher, std::int32_t AWeekday,
                                       TVELDateTime AStart, TVELDateTime AEnde);
// The supervision of a cell: by weekday (AWeekday above 0), or at the span
// with, when AWithChanges is set, its substitution and the teacher's absence
// in the span. Whether a supervision or a substitution was found.
bool FindSupervisionInfo(const TVELLehrer& ATeacher, std::int32_t AWeekday, bool AWithChanges,
                         TVELFehlzeit*& AnAbsence, TVELAufsichtsVertretung*& ASubstitution,
                         TVELAufsicht*& ASupervision, TVELDateTime AStart, TVELDateTime AEnde);
// The cell text of a supervision as AnObject (may be nil) sees it: the area's
// code, in parentheses when a substitution or absence comes with it; a
// substitute in front ("+", or "+" and his code and a blank when the object
// is someone else); with AWithTimes the times in front unless the span is a
// break between two rows. Empty without supervision and substitution.
UString GetSupervisionText(const TVELPlanobjekt* AnObject, const TVELAufsicht* ASupervision,
                           const TVELAenderung* ASubstitution, bool AWithTimes,
                           const TVELFehlzeit* AnAbsence);
// GetSupervisionText of the entry's supervision, first change and first
// absence.
UString GetPlaneintragSupervisionText(const TVELPlanobjekt* AnObject, const TVELPlaneintrag& AEntry,
                                      bool AWithTimes);

} // namespace velora
