// The dates on which lessons take place, the calendar's days without lessons,
// and school days.
//
// Plain routines that only read the plan: they run under the plan's read lock
// on the caller's thread and keep their state in the call.
//
// Every walk over dates is bounded by the timetable period: no lesson takes
// place outside the period's weeks, so a walk never goes beyond one week past
// its end and never starts before its first week, however wide the span a
// caller asks for; the results inside the period are the same.
#pragma once

#include "model/VELZeitfunktionen.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace velora {

class TVELKalendereintrag;
class TVELPlan;
class TVELDataObject;
class TVELTermin;

// --- Occurrences of lessons -------------------------------------------------------------------

// The first occurrence of the lesson from AFrom on that starts before ABis:
// a weekly lesson on its weekday in one of its weeks, valid and not on a
// public day off for AnObject (nil: public entries only); a one-off lesson
// when it starts at or after AFrom and overlaps [AFrom, ABis). A weekly
// lesson's walk starts at the period start when AFrom has no date. On false
// the outputs carry no meaning.
bool FindNaechstesVorkommen(const TVELPlan& APlan, const TVELDataObject* AnObject,
                            const TVELTermin& ALesson, TVELDateTime AFrom, TVELDateTime ABis,
                            TVELDateTime& AStart, TVELDateTime& AEnde);
// FindNaechstesVorkommen over the whole timetable period (to one day past
// its end). Both outputs are 0 when there is none.
bool FindErstesVorkommen(const TVELPlan& APlan, const TVELDataObject* AnObject,
                         const TVELTermin& ALesson, TVELDateTime& AEnde, TVELDateTime& AStart);
// The lesson's occurrence in [AFrom, ABis): a one-off lesson whose span
// overlaps it; a weekly lesson whose weekday and weeks the span holds (and
// whose times overlap the span when it lies on one date).
bool FindTerminVorkommen(const TVELTermin& ALesson, TVELDateTime& AStart, TVELDateTime& AEnde,
                         TVELDateTime AFrom, TVELDateTime ABis);
bool HasTerminVorkommen(const TVELTermin& ALesson, TVELDateTime AFrom, TVELDateTime ABis);
// Appends to AList the dates (days) on which the lesson takes place, from
// AFrom (the validity's start when 0) to the end of validity, at most
// AMaxCount of them; the number appended.
std::int32_t GetTerminDaten(const TVELTermin& ALesson, std::vector<TVELDate>& AList,
                            TVELDateTime AFrom,
                            std::int32_t AMaxCount = std::numeric_limits<std::int32_t>::max());

// --- Free days and school days ----------------------------------------------------------------

// The entry concerns AnObject: without object an entry without participants,
// any public entry, and a members-only entry in which AnObject (a plan
// object) takes part.
bool IsKalendereintragFuer(const TVELDataObject* AnObject, const TVELKalendereintrag& AnEntry);
// The first calendar entry without lessons that overlaps [AStart, AEnde) and
// concerns AnObject (without object: a public entry or one without
// participants); nil when none.
const TVELKalendereintrag* FindUnterrichtsfrei(const TVELPlan& APlan,
                                               const TVELDataObject* AnObject, TVELDateTime AStart,
                                               TVELDateTime AEnde);
bool IsUnterrichtsfrei(const TVELPlan& APlan, const TVELDataObject* AnObject, TVELDateTime AStart,
                       TVELDateTime AEnde);
// As FindUnterrichtsfrei, for all-day entries only.
const TVELKalendereintrag* FindFreienTag(const TVELPlan& APlan, const TVELDataObject* AnObject,
                                         TVELDateTime AStart, TVELDateTime AEnde);
// FindUnterrichtsfrei finds a public entry that holds [AStart, AEnde): it
// starts at or before AStart and ends after AEnde.
bool IsOeffentlichFrei(const TVELPlan& APlan, const TVELDataObject* AnObject, TVELDateTime AStart,
                       TVELDateTime AEnde);
// A day of the school week without an all-day free entry.
bool IsSchultag(const TVELPlan& APlan, TVELDate ADay);
// The day ACount school days after (before, for a negative count) ADate,
// not stepping beyond the timetable period; ADefault when no step was made.
TVELDate IncSchultage(const TVELPlan& APlan, std::int32_t ACount, TVELDate ADate,
                      TVELDate ADefault);

} // namespace velora
