// Collection of plan entries over a date span: every occurrence of the
// lessons of a plan object (or of the whole plan) in the span, cut into
// pieces where changes or absences apply, plus the entries of changes that
// concern the object without being one of its lessons (a substitute's extra
// lessons, assignments, messages); week views with one entry per weekly
// lesson; and the entry lists of substitution lists.
//
// Ownership: the caller owns the entry lists it passes in and frees the
// entries with them; the routines only append (GetAenderungsPlaneintraege
// empties its list first).
//
// Nothing here writes the plan; the caller holds the plan's read lock. The
// state of one request (the visited set, the longest change duration) lives
// in the call. With APublicOnly nothing that is not public reaches the
// entries: absences flagged not public neither make objects missing nor set
// Shadow, and messages, assignments and supervision changes must be visible.
//
// Cost: the weekly walk is bounded by the timetable period, so a span wider
// than the period costs no more than the period itself. The longest duration
// of the plan's changes and of its assignments is found once per request and
// handed to every search (ALaengsteAenderung, ALaengsteZuweisung; negative:
// the routine finds it itself).
//
// AnOptions (may be nil): what the request builds its entries with beside the
// plan (TVELEintragOptionen, VELPlaneintragAufloesung.h), handed to every
// entry built, and whose day decides the visibility of changes.
#pragma once

#include "model/VELPointerTable.h"
#include "model/VELTypes.h"

#include <cstdint>

namespace velora {

class TTesselDataList;
class TTesselDataObject;
class TVELPlan;
class TVELPlanEintragListe;
class TVELPlanobjekt;
class TVELSchueler;
class TVELTermin;
class TVELZeitraum;
struct TVELEintragOptionen;
class TVELAenderungsfilter;

// Lessons and changes already collected within one request, by identity, so
// that objects sharing them (two classes of one lesson) list them once.
using TVELVisitedSet = TVELPointerSet;

// The largest maximum count the callers use.
inline constexpr std::int32_t MaxPlaneintraege = 8000000;

// CollectPlaneintraege for the object's own plan; nothing outside a plan.
void GetPlaneintraege(TVELPlanobjekt& AnObject, bool AWithChanges, bool APublicOnly,
                      TVELDateTime AStart, TVELDateTime AEnde, TVELPlanEintragListe& AList,
                      TVELVisitedSet* AVisited, bool AOnlyNoStudents, std::int32_t AMaxCount,
                      bool ACompressWeeks, bool AStopAfterUnchanged,
                      TVELDateTime ALaengsteAenderung = -1, TVELDateTime ALaengsteZuweisung = -1,
                      const TVELEintragOptionen* AnOptions = nullptr);
// The entries of AnObject (nil: of every event of the plan) in [AStart,
// AEnde): every occurrence of each involved lesson not yet visited, with
// AWithChanges cut by its changes and followed by the object's change,
// assignment and (for a student's class) message entries; sorted by date.
// Nothing when AList already holds more than AMaxCount entries. A caller
// that collects for many objects in one request passes the longest
// durations it found once.
void CollectPlaneintraege(const TVELPlan& APlan, TVELPlanobjekt* AnObject, bool AWithChanges,
                          bool APublicOnly, TVELDateTime AStart, TVELDateTime AEnde,
                          TVELPlanEintragListe& AList, TVELVisitedSet* AVisited,
                          bool AOnlyNoStudents, std::int32_t AMaxCount, bool ACompressWeeks,
                          bool AStopAfterUnchanged, TVELDateTime ALaengsteAenderung = -1,
                          TVELDateTime ALaengsteZuweisung = -1,
                          const TVELEintragOptionen* AnOptions = nullptr);

// The entries of every occurrence of one lesson in [AStart, AEnde), appended
// to AList. With ACompressWeeks unchanged occurrences after the first add
// their plan week to its entry; with AStopAfterUnchanged the walk ends after
// the first occurrence without change or absence.
void AddTerminVorkommen(const TVELPlan& APlan, TVELPlanobjekt* AnObject, TVELTermin& ALesson,
                        TVELDateTime AStart, TVELDateTime AEnde, bool AWithChanges,
                        bool APublicOnly, TVELPlanEintragListe& AList, std::int32_t AMaxCount,
                        bool ACompressWeeks, bool AStopAfterUnchanged,
                        TVELDateTime ALaengsteAenderung = -1, TVELDateTime ALaengsteZuweisung = -1,
                        const TVELEintragOptionen* AnOptions = nullptr);
// The entries of the occurrence [AStart, AEnde) of the lesson, cut by its
// changes (or, without changes, by its absences) into pieces appended to
// AList; without either, an unchanged entry to ALessonList, or with
// ACompressWeeks the occurrence's plan week added to ALessonList's first
// entry. ANoGaps leaves out the unchanged pieces between changed ones.
// AFound: the occurrence had a change or an absence.
void SplitTerminVorkommen(const TVELPlan& APlan, TVELPlanobjekt* AnObject, TVELTermin& ALesson,
                          TVELDateTime AStart, TVELDateTime AEnde, TVELPlanEintragListe& AList,
                          TVELPlanEintragListe& ALessonList, bool ANoGaps, bool APublicOnly,
                          bool ACompressWeeks, bool& AFound, TVELDateTime ALaengsteAenderung = -1,
                          TVELDateTime ALaengsteZuweisung = -1,
                          const TVELEintragOptionen* AnOptions = nullptr);
// The same cutting without week merging, every piece to AList.
void SplitWochenVorkommen(const TVELPlan& APlan, TVELPlanobjekt* AnObject, TVELTermin& ALesson,
                          TVELDateTime AStart, TVELDateTime AEnde, TVELPlanEintragListe& AList,
                          bool ANoGaps, bool APublicOnly, bool& AFound,
                          TVELDateTime ALaengsteAenderung = -1,
                          TVELDateTime ALaengsteZuweisung = -1);
// -1 for an empty list; else 0 with ADate := AStart (on AEnde's day when
// AStart has no date).
std::int32_t FindErstenEintrag(const TVELPlanEintragListe& AList, TVELDateTime& ADate,
                               TVELDateTime AStart, TVELDateTime AEnde);

// One entry per change concerning the object in [AStart, AEnde) not yet
// visited (and visible, with APublicOnly); each is added to the set.
void AddObjektAenderungsEintraege(const TVELPlan& APlan, TVELPlanobjekt* AnObject, bool APublicOnly,
                                  TVELDateTime AStart, TVELDateTime AEnde,
                                  TVELPlanEintragListe& AList, TVELVisitedSet* AVisited,
                                  TVELDateTime ALaengsteAenderung = -1,
                                  const TVELEintragOptionen* AnOptions = nullptr);
// One entry per assignment overlapping [AStart, AEnde) whose Neu holds the
// object, not yet visited (and visible, with APublicOnly), from the last
// assignment to the first; each is added to the set. The walk ends at the
// first assignment that starts more than the longest assignment's duration
// before AStart.
void AddZuweisungsEintraege(const TVELPlan& APlan, TVELPlanobjekt* AnObject, bool APublicOnly,
                            TVELDateTime AStart, TVELDateTime AEnde, TVELPlanEintragListe& AList,
                            TVELVisitedSet* AVisited, TVELDateTime ALaengsteAenderung = -1,
                            TVELDateTime ALaengsteZuweisung = -1,
                            const TVELEintragOptionen* AnOptions = nullptr);
// One entry per message overlapping [AStart, AEnde) that concerns the object
// (visible, with APublicOnly); true when any.
bool AddMitteilungsEintraege(TVELPlanobjekt& AnObject, TVELPlanEintragListe& AList,
                             TVELDateTime AStart, TVELDateTime AEnde, bool APublicOnly = false,
                             TVELDateTime ALaengsteAenderung = -1,
                             const TVELEintragOptionen* AnOptions = nullptr);

// The week view of a class or a student (a student sees its class's events
// filtered to its own): week selection 0 or a time window gives one entry
// per weekly lesson, a plan week its occurrences in that week (cut by
// changes with AWithChanges) and the object's change entries; sorted by
// date. Nothing when ALimit exceeds MaxPlaneintraege.
void GetWochenPlaneintraege(TVELPlanobjekt& AnObject, std::int32_t AWeekIndex, bool AWithChanges,
                            bool APublicOnly, TVELPlanEintragListe& AList, bool AOnlyNoStudents,
                            std::int32_t ALimit);
// One resolved entry per weekly lesson of the object's events (of the time
// window when one is given, filtered to the student's when one is given), at
// its first occurrence in the timetable period (Start 0 when it has none);
// only lessons on AWeekday (0: any) whose times overlap [AFrom, ATo) (both
// 0: any). One-off lessons only when the settings count them in week
// views, and then when valid on their day.
void AddStundenplanEintraege(TVELPlanobjekt& AnObject, const TVELSchueler* AStudent,
                             const TVELZeitraum* AWindow, TVELPlanEintragListe& AList,
                             bool AOnlyNoStudents, std::int32_t ALimit, std::int32_t AWeekday,
                             TVELDateTime AFrom, TVELDateTime ATo);

// The entries of substitution lists in [AStart, AEnde) for the objects of
// AObjects (nil: all): AList is emptied first. AMode 0 and 1 take every
// change, 2 only open ones, 3 only closed ones; 1 also leaves out moved-away
// lessons and messages. True when the list is non-empty.
bool GetAenderungsPlaneintraege(const TVELPlan& APlan, const TTesselDataList* AObjects,
                                TVELPlanEintragListe& AList, TVELDateTime AStart,
                                TVELDateTime AEnde, std::int32_t AMode, bool AVisibleOnly,
                                bool AIncludeClassAbsent, bool AIncludeSupervisions,
                                const TVELEintragOptionen* AnOptions = nullptr);
// GetAenderungsPlaneintraege for the objects of AFilter (nil: all), made
// once for the many spans of one request; without options the visibility
// test takes AHeute as today.
bool GetAenderungsPlaneintraege(const TVELPlan& APlan, const TVELAenderungsfilter* AFilter,
                                TVELDate AHeute, TVELPlanEintragListe& AList, TVELDateTime AStart,
                                TVELDateTime AEnde, std::int32_t AMode, bool AVisibleOnly,
                                bool AIncludeClassAbsent, bool AIncludeSupervisions,
                                const TVELEintragOptionen* AnOptions = nullptr);
// The supervision substitutions in [AStart, AEnde) concerning the teachers
// (by AMode as above; with AVisibleOnly only those the public may see); true
// when the list is non-empty.
bool GetAufsichtsPlaneintraege(const TTesselDataList& ATeachers, std::int32_t AMode,
                               TVELPlanEintragListe& AList, TVELDateTime AStart, TVELDateTime AEnde,
                               bool AVisibleOnly = false);
// The public entries with changes of each class over each of its absences
// overlapping [AStart, AEnde); with AClip only within the span. True when
// the list is non-empty.
bool GetKlassenfehlzeitPlaneintraege(const TTesselDataList& AClasses, TVELPlanEintragListe& AList,
                                     bool AClip, TVELDateTime AStart, TVELDateTime AEnde);

} // namespace velora
