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
class TVELKalendereintrag;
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
// Whether the date lies on today's local date (by the process clock).
bool IsToday(TVELDateTime ADate);
// "Version a.b.c.d" of the running program's file version.
UString GetVersionText();
// "server: " + GetVersionText() + ", data: " and the plan data-format
// release this program writes.
UString GetServerVersionText();

} // namespace velora
