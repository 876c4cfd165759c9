/*
 * Answers questions about a plan: which time preference covers a given time, which time frame a
 * lesson follows, which objects pass a team filter and who takes part in a calendar entry. The
 * preference search runs in three stages: FindZeitpraeferenz chooses weeks and track,
 * FindZeitpraeferenzIn walks the list and drops entries by type and track, and PreferenceMatches
 * decides on days, times and weeks. Times are day numbers whose fraction is the time of day, so
 * 0.5 is noon and a value below 1 carries no date.
 */
#include "model/VELNachschlagen.h"

#include "foundation/TesselFormat.h"
#include "foundation/TesselSysDates.h"
#include "foundation/TesselSystemInfo.h"
#include "model/VELAnrechnung.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELDatenfunktionen.h"
#include "model/VELEinstellungen.h"
#include "model/VELKalender.h"
#include "model/VELKlasse.h"
#include "model/VELPlan.h"
#include "model/VELStoredForm.h"
#include "model/VELStundentafel.h"
#include "model/VELTermin.h"
#include "model/VELZeitfunktionen.h"
#include "model/VELZeitpraeferenz.h"

#include <cmath>

namespace velora {

namespace {

// Compares the team by address, whereas NoTeamsOrMember goes by ID; ATeam must therefore be the
// same object the class or lessons table refers to.
bool TeamOrNone(const TVELTeam* AnOwn, const TVELTeam& ATeam) {
  return AnOwn == nullptr || AnOwn == &ATeam;
}

bool NoTeamsOrMember(const TTesselDataList& ATeams, const TVELTeam& ATeam) {
  return ATeams.Count() == 0 || ATeams.Contains(ATeam.ID());
}

int DayNumber(TVELDay ADay) {
  return static_cast<int>(ADay);
}

// The times of day of a preference and of the asked span overlap; a
// preference end of 0 reaches to the end of the day (a whole day, which
// cutting to a time of day would turn into 0).
bool PreferenceTimesOverlap(const TVELAbstraktePraeferenz& APreference, TVELDateTime AStart,
                            TVELDateTime AEnde) {
  // 1.0 is a full day: a preference from 18:00 (0.75) with end 0 spans 0.75 to 1.0 and so meets a
  // lesson starting at 19:12 (0.8).
  const TVELDateTime End = APreference.Ende() != 0 ? GetMinuteTime(APreference.Ende()) : 1.0;
  return Overlaps(GetMinuteTime(APreference.Start()), End, GetMinuteTime(AStart),
                  GetMinuteTime(AEnde));
}

// Without a plan there is no plan week to compute, so the answer is false and a one-off preference
// outside a plan matches nothing.
bool WeekContains(const TVELPlan* APlan, TVELWeeks AWeeks, TVELDateTime X) {
  return APlan != nullptr && AWeeks.Contains(GetPlanwoche(*APlan, X));
}

// The cases are tried in order and the first that applies decides alone. A weekly preference
// returns before any week test, so AWeeks has no effect on it.
bool PreferenceMatches(const TVELAbstraktePraeferenz& P, TVELDay ADay, TVELWeeks AWeeks,
                       TVELDateTime AStart, TVELDateTime AEnde) {
  const TVELPlan* const Plan = P.Plan();
  if (P.Reoccur()) {
    const int Day = ADay != TVELDay::velNoDay ? DayNumber(ADay) : GetDay(AStart);
    return IsDayBetween(Day, DayNumber(P.Wochenstart()), DayNumber(P.Wochenende())) &&
           (P.Ganztaegig() || PreferenceTimesOverlap(P, AStart, AEnde));
  }
  // A whole part of 0 means AStart is a bare time such as 0.375 (9:00). With a dated AStart, ADay
  // is ignored from here on and the dates decide.
  if (ADay != TVELDay::velNoDay && std::floor(AStart) == 0) {
    const int First = GetDay(P.Start());
    const int Last = GetDay(P.Ende());
    // A timed preference counts here only if it starts and ends on the same weekday; one from
    // Monday to Wednesday does not match. The week comes from the preference's start, because
    // AStart has no date to give one.
    return IsDayBetween(DayNumber(ADay), First, Last) &&
           (P.Ganztaegig() ||
            (First == Last && TimesOverlap(P.Start(), P.Ende(), AStart, AEnde))) &&
           WeekContains(Plan, AWeeks, P.Start());
  }
  if (P.Ganztaegig()) {
    // The stored end is the day after the last one: a single whole day 100 runs from 100 to 101,
    // and taking off 1 keeps day 101 from matching.
    return DatesOverlap(P.Start(), P.Ende() - 1, AStart, AEnde) &&
           WeekContains(Plan, AWeeks, AStart);
  }
  // Dates and times of day are tested separately, so a preference from day 100 at 8:00 to day 102
  // at 10:00 means 8:00 to 10:00 on each of the three days; day 101 at 12:00 does not match.
  return DatesOverlap(P.Start(), P.Ende(), AStart, AEnde) &&
         PreferenceTimesOverlap(P, AStart, AEnde) && WeekContains(Plan, AWeeks, AStart);
}

} // namespace

TVELAbstraktePraeferenz* FindZeitpraeferenzIn(const TVELAbstraktePraeferenzenliste& AList,
                                              TVELDay ADay, std::int32_t ATrack, bool AOnlyPositive,
                                              TVELWeeks AWeeks, TVELDateTime AStart,
                                              TVELDateTime AEnde) {
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    TVELAbstraktePraeferenz* const Preference = AList.GetPraeferenz(I);
    // Type 0 is not positive and drops out along with the negative ones when AOnlyPositive is set.
    if ((AOnlyPositive && Preference->Typ() <= 0) || !TracksMatch(Preference->Schiene(), ATrack)) {
      continue;
    }
    if (PreferenceMatches(*Preference, ADay, AWeeks, AStart, AEnde)) {
      return Preference;
    }
  }
  return nullptr;
}

TVELAbstraktePraeferenz* FindZeitpraeferenz(const TVELPlanobjekt* AnObject, TVELDay ADay,
                                            std::int32_t ATrack, const TVELTermin* ALesson,
                                            TVELDateTime AStart, TVELDateTime AEnde) {
  if (AnObject == nullptr) {
    return nullptr;
  }
  const TVELWeeks Weeks = ALesson != nullptr ? ALesson->Weeks() : TVELWeeks::All();
  const std::int32_t Track = ALesson != nullptr ? ALesson->Schiene() : ATrack;
  return FindZeitpraeferenzIn(AnObject->Zeitpraeferenzen(), ADay, Track, false, Weeks, AStart,
                              AEnde);
}

TVELZeitrahmen* GetTerminZeitrahmen(const TVELTermin* ALesson) {
  if (ALesson == nullptr) {
    return nullptr;
  }
  const TVELKlassenliste* const Classes = ALesson->Klassen();
  if (Classes != nullptr && Classes->Count() > 0) {
    // Only the first class counts, and its time frame is returned as it is, without falling back
    // to the plan's default.
    return Classes->GetItem(0)->Timeframe();
  }
  const TVELPlan* const Plan = ALesson->Plan();
  return Plan != nullptr ? Plan->DefaultZeitrahmen() : nullptr;
}

std::int32_t IndexOfTeilnehmer(const TVELKalendereintrag* AnEntry,
                               const TTesselDataObject* AnObject) {
  if (AnEntry == nullptr || AnObject == nullptr) {
    return -1;
  }
  const TVELTeilnehmerListe& Participants = AnEntry->Teilnehmer();
  for (std::int32_t I = 0; I < Participants.Count(); ++I) {
    // Compares by address: another object with the same ID is not found.
    if (Participants.GetItem(I)->DataObject() == AnObject) {
      return I;
    }
  }
  return -1;
}

bool IsTeilnehmer(const TTesselDataObject* AnObject, const TVELKalendereintrag* AnEntry) {
  return IndexOfTeilnehmer(AnEntry, AnObject) >= 0;
}

bool MatchesTeam(const TTesselDataObject* AnObject, const TVELTeam* ATeam) {
  // A nil object passes as well, so callers that need a real object must check for it themselves.
  if (ATeam == nullptr || AnObject == nullptr) {
    return true;
  }
  if (const auto* const Class = dynamic_cast<const TVELKlasse*>(AnObject)) {
    return TeamOrNone(Class->Team(), *ATeam);
  }
  if (const auto* const Teacher = dynamic_cast<const TVELLehrer*>(AnObject)) {
    return NoTeamsOrMember(Teacher->Teams(), *ATeam);
  }
  if (const auto* const Room = dynamic_cast<const TVELRaum*>(AnObject)) {
    return NoTeamsOrMember(Room->Teams(), *ATeam);
  }
  if (const auto* const Subject = dynamic_cast<const TVELFach*>(AnObject)) {
    return NoTeamsOrMember(Subject->Teams(), *ATeam);
  }
  if (const auto* const Area = dynamic_cast<const TVELAufsichtsbereich*>(AnObject)) {
    return NoTeamsOrMember(Area->Teams(), *ATeam);
  }
  if (const auto* const Table = dynamic_cast<const TVELStundentafel*>(AnObject)) {
    return TeamOrNone(Table->Team(), *ATeam);
  }
  return true;
}

bool MatchesAnyTeam(const TTesselDataObject* AnObject, const TTesselDataList* ATeams) {
  if (ATeams == nullptr || ATeams->Count() == 0) {
    return true;
  }
  for (std::int32_t I = 0; I < ATeams->Count(); ++I) {
    // ATeams must hold teams only: an item of another class casts to nil, which MatchesTeam takes
    // as no filter and lets the object through.
    if (MatchesTeam(AnObject, dynamic_cast<const TVELTeam*>(ATeams->GetItem(I)))) {
      return true;
    }
  }
  return false;
}

// ATarget is not cleared first, so results of several sources can be gathered in it; items that
// are not plan objects are skipped.
void AddVerfuegbareObjekte(TTesselDataList& ATarget, const TTesselDataList& ASource) {
  for (std::int32_t I = 0; I < ASource.Count(); ++I) {
    auto* const Object = dynamic_cast<TVELPlanobjekt*>(ASource.GetItem(I));
    if (Object != nullptr && !Object->NichtVerfuegbar()) {
      ATarget.Add(Object);
    }
  }
}

bool IsToday(TVELDateTime ADate) {
  // Dropping the fraction compares whole days: 45000.0 and 45000.99 fall on the same date.
  return std::floor(ADate) == std::floor(Date());
}

UString GetVersionText() {
  const TTesselFileVersion Version;
  return Format(u"Version %d.%d.%d.%d", {Version.FileMajorVersion(), Version.FileMinorVersion(),
                                         Version.FileRevision(), Version.FileBuild()});
}

// Consults no plan, so the text does not depend on the format of the file that was loaded.
UString GetServerVersionText() {
  return u"server: " + GetVersionText() + u", data: " + UString(VELCurrentDataformatRelease);
}

} // namespace velora
