// Look-ups over a loaded plan for the plan entries, the exports and the
// remote server: a lesson's time frame, calendar participants, team
// filters, available objects, today's date and the program's version texts.
// They read the model and change nothing but the lists they are asked to
// fill; the caller holds the document's lock.
#pragma once

#include "foundation/TesselText.h"
#include "model/VELTypes.h"

#include <cstdint>

namespace velora {

class TTesselDataList;
class TTesselDataObject;
class TVELAbstraktePraeferenz;
class TVELAbstraktePraeferenzenliste;
class TVELKalendereintrag;
class TVELPlanobjekt;
class TVELTeam;
class TVELTermin;
class TVELZeitrahmen;

// The time frame of the plan's settings when the lesson's event has no
// classes, else that of its first class; nil for a lesson outside a plan.
TVELZeitrahmen* GetTerminZeitrahmen(const TVELTermin* ALesson);
// The index of the entry's participant that stands for AnObject; -1 when
// none (or for nil).
std::int32_t IndexOfTeilnehmer(const TVELKalendereintrag* AnEntry,
                               const TTesselDataObject* AnObject);
bool IsTeilnehmer(const TTesselDataObject* AnObject, const TVELKalendereintrag* AnEntry);
// The filter of one team: true for a nil team; a class or lessons table
// passes when its team is nil or the team, a teacher, room, subject or
// supervision area when its team list is empty or holds the team (same
// GUID); an object of any other class passes. Objects without a team pass,
// unlike IsInTeam.
bool MatchesTeam(const TTesselDataObject* AnObject, const TVELTeam* ATeam);
// True for a nil or empty team list, else when MatchesTeam holds for one.
bool MatchesAnyTeam(const TTesselDataObject* AnObject, const TTesselDataList* ATeams);
// Adds every plan object of ASource that is available (NichtVerfuegbar
// false) to ATarget, through its Add.
void AddVerfuegbareObjekte(TTesselDataList& ATarget, const TTesselDataList& ASource);
// The first time preference of AList that matches (nil when none): of a
// matching track (TracksMatch), positive when AOnlyPositive is set, and
// - weekly: on ADay (the day of AStart for velNoDay) between its first and
//   last weekday, whole-day or with times of day overlapping AStart..AEnde;
// - one-off, asked by weekday with a time-only AStart: the weekday between
//   the weekdays of its start and end, whole-day or on one weekday with
//   overlapping times, and the plan week of its start in AWeeks;
// - one-off whole-day: its days (the end day excluded) overlapping the
//   dates of AStart..AEnde, and AStart's plan week in AWeeks;
// - other one-off: dates and times of day overlapping, and AStart's plan
//   week in AWeeks.
// A preference end of 0 stands for the end of AEnde's day where times are
// compared.
TVELAbstraktePraeferenz* FindZeitpraeferenzIn(const TVELAbstraktePraeferenzenliste& AList,
                                              TVELDay ADay, std::int32_t ATrack, bool AOnlyPositive,
                                              TVELWeeks AWeeks, TVELDateTime AStart,
                                              TVELDateTime AEnde);
// FindZeitpraeferenzIn over the object's time preferences: with a lesson,
// its weeks and track; without, all 56 weeks and ATrack; never only
// positive ones.
TVELAbstraktePraeferenz* FindZeitpraeferenz(const TVELPlanobjekt* AnObject, TVELDay ADay,
                                            std::int32_t ATrack, const TVELTermin* ALesson,
                                            TVELDateTime AStart, TVELDateTime AEnde);
// Whether the date lies on today's local date (by the process clock).
bool IsToday(TVELDateTime ADate);
// "Version a.b.c.d" of the running program's file version.
UString GetVersionText();
// "server: " + GetVersionText() + ", data: " and the plan data-format
// release this program writes.
UString GetServerVersionText();

} // namespace velora
