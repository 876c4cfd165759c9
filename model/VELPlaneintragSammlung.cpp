/*
 * Builds the lists of timetable entries for an object or a whole plan over a span of time, a plan
 * week or a set of changes. Each lesson is walked occurrence by occurrence; changes and absences
 * cut an occurrence into pieces, while untouched ones stay whole and may be merged over weeks.
 * Object changes, assignments and messages are then added, and a set of visited items shared by
 * these steps can keep an item from being listed twice. The longest durations of changes and
 * assignments bound the searches, so they are found once per request and handed down. Some
 * functions sort the list at the end, others only append.
 */
#include "model/VELPlaneintragSammlung.h"

#include "foundation/TesselSysDates.h"
#include "model/VELAenderung.h"
#include "model/VELAenderungssuche.h"
#include "model/VELAenderungssucheLeser.h"
#include "model/VELEinstellungen.h"
#include "model/VELFehlzeit.h"
#include "model/VELKlasse.h"
#include "model/VELNachschlagen.h"
#include "model/VELPlan.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragAufloesung.h"
#include "model/VELSchueler.h"
#include "model/VELTermin.h"
#include "model/VELTerminVorkommen.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace velora {

namespace {

// Times are days with the time of day as fraction, so 0.5 is noon and 43200000 milliseconds.
constexpr double MSecsPerDay = 86400000.0;
constexpr TVELDateTime OneMSec = 1 / MSecsPerDay;

// Compares in whole milliseconds, because the same time reached by different sums can differ in
// the last bits of the fraction and a plain comparison would then fail.
bool SameTimeOfDay(TVELDateTime A, TVELDateTime B) {
  return std::llround(VELTimeOf(A) * MSecsPerDay) == std::llround(VELTimeOf(B) * MSecsPerDay);
}

// A negative AGiven means that the caller does not know the longest duration, and the changes are
// searched for it. Zero counts as known, so a default of 0 would be taken as a real bound.
TVELDateTime LaengsteAenderung(const TVELPlan& APlan, TVELDateTime AGiven) {
  return AGiven >= 0 ? AGiven : GetLaengsteAenderungsdauer(APlan.Aenderungen());
}

// As for changes, but over the assignments of the plan; the two durations bound different lists
// and must not be swapped.
TVELDateTime LaengsteZuweisung(const TVELPlan& APlan, TVELDateTime AGiven) {
  return AGiven >= 0 ? AGiven : GetLaengsteAenderungsdauer(APlan.Zuweisungen());
}

// IsAenderungSichtbar on the day of the options, else on today by the
// process clock.
bool Sichtbar(const TVELAenderung* AChange, const TVELEintragOptionen* AnOptions) {
  return AnOptions != nullptr ? IsAenderungSichtbar(AChange, AnOptions->Heute)
                              : IsAenderungSichtbar(AChange);
}

// Without a set nothing counts as visited and Visit records nothing, so callers pass null when
// repeated items do not matter.
bool Visited(const TVELVisitedSet* AVisited, const TTesselDataObject* AnItem) {
  return AVisited != nullptr && AVisited->contains(AnItem);
}

void Visit(TVELVisitedSet* AVisited, const TTesselDataObject* AnItem) {
  if (AVisited != nullptr) {
    AVisited->insert(AnItem);
  }
}

// Events without students always; events with students unless only those
// without are wanted or a student is given who does not take part.
bool PassesEventFilter(const TVELVeranstaltung& AnEvent, bool AOnlyNoStudents,
                       const TVELSchueler* AStudent) {
  // This comes before the test of AOnlyNoStudents and AStudent: an event without students passes
  // whatever the caller asked for.
  if (AnEvent.Schueler().IsEmpty()) {
    return true;
  }
  return !AOnlyNoStudents && (AStudent == nullptr || AnEvent.Schueler().Contains(AStudent));
}

// Modes 2 and 3 take only open, respectively only closed changes; every
// other mode takes all.
bool PassesMode(const TVELAenderung* AChange, std::int32_t AMode) {
  switch (AMode) {
  case 2:
    return IsOffeneAenderung(AChange);
  case 3:
    return !IsOffeneAenderung(AChange);
  default:
    return true;
  }
}

// Only the low seven bits count, so values that differ in the top bit alone give the same number.
std::int32_t DayNumber(TVELDay ADay) {
  return static_cast<std::int32_t>(static_cast<std::uint8_t>(ADay) & 0x7F);
}

// The changes and absences of one occurrence. A walk over a lesson's
// occurrences empties and fills the same ones for each occurrence: most
// occurrences have none, and those that have some need them only while they
// are cut.
struct TVorkommensListen {
  // Both lists only point to objects of the plan; clearing them drops the pointers and keeps the
  // memory for the next occurrence.
  std::vector<TVELAenderung*> Changes;
  std::vector<TVELFehlzeit*> Absences;
  // What a walk over one lesson's occurrences knows of the lesson: that no
  // change or assignment names it (by the change index) or that none of its
  // objects has an absence. The searches would find nothing in any
  // occurrence and are not made.
  bool NoChanges = false;
  bool NoAssignment = false;
  bool NoAbsences = false;
};

// Whether an object of the lesson has absences at all, those that
// GetTerminFehlzeiten walks.
bool HasObjektFehlzeiten(const TVELTermin& ALesson) {
  // Stops at the first absence found. The answer holds for the lesson as a whole, whatever the
  // span, so a false lets the caller skip the absence search for each occurrence.
  for (const TTesselDataList* const List :
       {static_cast<const TTesselDataList*>(ALesson.Klassen()),
        static_cast<const TTesselDataList*>(&ALesson.Lehrer()),
        static_cast<const TTesselDataList*>(&ALesson.Raeume())}) {
    // A lesson may have no list of classes, whereas teachers and rooms are held by reference and
    // cannot be null.
    if (List == nullptr) {
      continue;
    }
    for (TTesselDataObject* const Item : *List) {
      // The type test has to come before the cast, as the lists hold plain data objects and only
      // plan objects have absences.
      if (Item != nullptr && Item->Is<TVELPlanobjekt>() &&
          !static_cast<TVELPlanobjekt*>(Item)->Fehlzeiten().IsEmpty()) {
        return true;
      }
    }
  }
  return false;
}

// The cutting shared by SplitTerminVorkommen and SplitWochenVorkommen.
// Unchanged occurrences go to ALessonList (merged into its first entry with
// ACompressWeeks), pieces to AList.
void Split(const TVELPlan& APlan, TVELPlanobjekt* AnObject, TVELTermin& ALesson,
           TVELDateTime AStart, TVELDateTime AEnde, TVELPlanEintragListe& AList,
           TVELPlanEintragListe& ALessonList, bool ANoGaps, bool APublicOnly, bool ACompressWeeks,
           bool& AFound, TVELDateTime ALaengsteAenderung, TVELDateTime ALaengsteZuweisung,
           const TVELEintragOptionen* AnOptions, TVorkommensListen& AScratch) {
  // The lists still hold what the previous occurrence left in them, so they are emptied even when
  // the flags below skip the searches.
  std::vector<TVELAenderung*>& Changes = AScratch.Changes;
  std::vector<TVELFehlzeit*>& Absences = AScratch.Absences;
  Changes.clear();
  Absences.clear();
  const TVELDateTime LongestChange = LaengsteAenderung(APlan, ALaengsteAenderung);
  const TVELAenderungsindex* const Index =
      AnOptions != nullptr ? AnOptions->Aenderungsindex : nullptr;
  if (!AScratch.NoChanges) {
    GetTerminAenderungen(&ALesson, Changes, APublicOnly, AStart, AEnde, LongestChange,
                         AnOptions != nullptr ? &AnOptions->Heute : nullptr, Index);
  }
  if (!AScratch.NoAbsences) {
    GetTerminFehlzeiten(&ALesson, nullptr, APublicOnly, Absences, AStart, AEnde);
  }
  // One assignment serves the whole occurrence and is put on each piece cut from it, and on the
  // uncut entry too.
  TVELZuweisung* Assignment =
      AScratch.NoAssignment
          ? nullptr
          : FindTerminZuweisung(&ALesson, AStart, AEnde,
                                LaengsteZuweisung(APlan, ALaengsteZuweisung), Index,
                                AnOptions != nullptr ? AnOptions->Zuweisungsstarts : nullptr);
  // Public entries must not reveal an assignment that is not visible yet. It is dropped before
  // anything is added, so the lesson appears as if it had none.
  if (APublicOnly && !Sichtbar(Assignment, AnOptions)) {
    Assignment = nullptr;
  }
  // An assignment alone does not count as found: the occurrence then stays whole, may be merged
  // over weeks, and ends a walk that stops after the first unchanged occurrence.
  AFound = !Changes.empty() || !Absences.empty();

  // A null change marks a gap or an absence; the piece still carries the lesson and its
  // assignment.
  auto Piece = [&](TVELAenderung* AChange, TVELDateTime AFrom, TVELDateTime ATo) {
    AddPlaneintrag(APlan, AnObject, &ALesson, AChange, Assignment, nullptr, AFrom, ATo, AList,
                   APublicOnly, LongestChange, AnOptions);
  };

  if (!AFound) {
    // Merging takes the first entry without checking its lesson, so with ACompressWeeks the list
    // may hold entries of this lesson only. Unchanged occurrences in weeks 10, 11 and 12 give one
    // entry made for week 10, to which weeks 11 and 12 are added.
    if (ACompressWeeks && ALessonList.Count() > 0) {
      TVELPlaneintrag* const First = ALessonList.GetItem(0);
      TVELWeeks Weeks = First->Wochen();
      Weeks.Include(GetPlanwoche(APlan, AStart));
      // Weeks is a local copy, so the widened set has to be written back to the entry.
      First->SetWochen(Weeks);
    } else {
      AddPlaneintrag(APlan, AnObject, &ALesson, nullptr, Assignment, nullptr, AStart, AEnde,
                     ALessonList, APublicOnly, LongestChange, AnOptions);
    }
    return;
  }

  // Cur is the point up to which the occurrence has been dealt with. Each piece moves it on, and
  // what lies between Cur and the next piece is a gap.
  TVELDateTime Cur = AStart;
  // Changes take precedence: as soon as there is one, the absences of the occurrence cut nothing,
  // though they were counted in AFound.
  if (!Changes.empty()) {
    // The units come from the object's own time frame where there is an object, else from the
    // lesson's.
    const TVELZeitrahmen* const Frame =
        AnObject != nullptr ? AnObject->Timeframe() : GetTerminZeitrahmen(&ALesson);
    for (TVELAenderung* const Change : Changes) {
      const TVELDateTime From = Change->Start();
      const TVELDateTime To = Change->Ende();
      // This test does not look at Cur, so two changes that each span the whole occurrence both
      // give a piece. In the branches below, a change that starts before Cur adds none.
      if (From == AStart && To == AEnde) {
        Piece(Change, AStart, AEnde);
        Cur = To;
      } else if (From == Cur && To == AEnde) {
        Piece(Change, Cur, AEnde);
        Cur = To;
      } else if (From >= Cur) {
        // The unchanged gap ends with the unit before the change; a change
        // inside the unit the cutting has reached leaves no gap to show.
        const TVELDateTime GapEnde = SnapToUnit(Frame, From);
        // Both tests are needed: From > Cur says that there is a gap, and GapEnde > Cur that
        // something of it is left after snapping to the unit. Otherwise a piece of no or negative
        // length would be added.
        if (!ANoGaps && From > Cur && GapEnde > Cur) {
          Piece(nullptr, Cur, GapEnde);
        }
        Piece(Change, From, To);
        Cur = To;
      }
      // A piece that ends where a break begins: the next one starts after it.
      const std::int32_t Unit = GetUnitIndex(Frame, Cur);
      TVELTime NextStart = 0, NextEnde = 0;
      // Say an occurrence runs from 8:00 to 9:30, its units are 8:00 to 8:45 and 8:50 to 9:30, and
      // a change covers the first. Cur is then 8:45, the end of the unit, and moves to 8:50, so
      // the rest is shown from 8:50 and a change starting there leaves no five-minute gap. After
      // the last unit there are no next times and Cur stays.
      if (SameTimeOfDay(Cur, GetUnitEnd(Frame, Unit)) &&
          GetUnitTimes(Frame, Unit + 1, NextStart, NextEnde)) {
        Cur = MoveTimeToDay(NextStart, Cur);
      }
    }
  } else {
    // Absence pieces carry no change and are cut at the exact times, without snapping to units or
    // skipping breaks. If ClipFehlzeit gives 8:45 to 9:30 in an occurrence from 8:00 to 9:30, the
    // pieces are 8:00 to 8:45 and 8:45 to 9:30.
    for (const TVELFehlzeit* const Absence : Absences) {
      TVELDateTime From = 0, To = 0;
      if (!ClipFehlzeit(Absence, From, To, AStart, AEnde)) {
        continue;
      }
      // As with changes, an absence over the whole occurrence gives a piece even if an earlier one
      // has already covered it; one that starts before Cur is otherwise passed over.
      if (From == AStart && To == AEnde) {
        Piece(nullptr, AStart, AEnde);
        Cur = AEnde;
      } else if (From == Cur && To == AEnde) {
        Piece(nullptr, Cur, AEnde);
        Cur = To;
      } else if (From >= Cur) {
        if (!ANoGaps && From > Cur) {
          Piece(nullptr, Cur, From);
        }
        Piece(nullptr, From, To);
        Cur = To;
      }
    }
  }
  // The rest after the last piece. Cur may have moved past AEnde when a break was skipped, and
  // then nothing is left to add.
  if (!ANoGaps && AEnde > Cur) {
    Piece(nullptr, Cur, AEnde);
  }
}

// AddTerminVorkommen with the lists of an occurrence its caller keeps.
void AddOccurrences(const TVELPlan& APlan, TVELPlanobjekt* AnObject, TVELTermin& ALesson,
                    TVELDateTime AStart, TVELDateTime AEnde, bool AWithChanges, bool APublicOnly,
                    TVELPlanEintragListe& AList, std::int32_t AMaxCount, bool ACompressWeeks,
                    bool AStopAfterUnchanged, TVELDateTime ALaengsteAenderung,
                    TVELDateTime ALaengsteZuweisung, const TVELEintragOptionen* AnOptions,
                    TVorkommensListen& AScratch) {
  // A lesson that is not scheduled has no occurrences to walk. The count is tested before anything
  // is worked out, so a list that is already over the limit costs nothing more.
  if (AList.Count() > AMaxCount || !ALesson.Scheduled() || AEnde < AStart) {
    return;
  }
  // Found before the loop and passed to Split, which would otherwise search both lists again for
  // each occurrence.
  const TVELDateTime LongestChange = LaengsteAenderung(APlan, ALaengsteAenderung);
  const TVELDateTime LongestAssignment = LaengsteZuweisung(APlan, ALaengsteZuweisung);
  // This lesson's unchanged occurrences, kept apart so that week merging
  // only ever looks at them.
  TVELPlanEintragListe Unchanged(true);
  // What the searches of every occurrence would find nothing of (the index
  // answers only for the plan it was made of).
  const TVELAenderungsindex* const Index =
      AnOptions != nullptr ? AnOptions->Aenderungsindex : nullptr;
  const TVELPlan* const LessonPlan = ALesson.Plan();
  // The flags may be set only if the index belongs to the lesson's own plan. Without a fitting
  // index both stay false and the searches are made for each occurrence.
  const bool Indexed = Index != nullptr && LessonPlan != nullptr && Index->Passt(*LessonPlan);
  AScratch.NoChanges = Indexed && !Index->HasTerminKandidaten(&ALesson);
  AScratch.NoAssignment = Indexed && !Index->HasZuweisungsKandidaten(&ALesson);
  // Matters only when occurrences are split; without changes Split is not called and the absences
  // need not be looked at.
  AScratch.NoAbsences = AWithChanges && !HasObjektFehlzeiten(ALesson);
  TVELDateTime From = AStart;
  // Each round finds the first occurrence from From on and then moves a week ahead. An occurrence
  // starting at 100.25 (6:00 on day 100) lets the search go on from 107.25.
  for (;;) {
    TVELDateTime Start = 0, Ende = 0;
    if (!FindNaechstesVorkommen(APlan, AnObject, ALesson, From, AEnde, Start, Ende)) {
      break;
    }
    bool Found = false;
    if (AWithChanges) {
      Split(APlan, AnObject, ALesson, Start, Ende, AList, Unchanged, false, APublicOnly,
            ACompressWeeks, Found, LongestChange, LongestAssignment, AnOptions, AScratch);
    } else {
      // The occurrence is added whole, with no search for changes, absences or assignments. Weeks
      // are not merged here either, since only Split does that.
      AddTerminPlaneintrag(&ALesson, Unchanged, Start, Ende, AnOptions);
    }
    // A lesson that does not recur has had its one occurrence. With AStopAfterUnchanged the walk
    // goes on only as long as the occurrences have changes or absences; on this path without
    // AWithChanges, Found stays false and the first occurrence ends it.
    if (!ALesson.Reoccur() || (AStopAfterUnchanged && !Found)) {
      break;
    }
    From = Start + 7;
    // The limit is soft. With 100 the walk goes on at 100 entries and stops at 101 or more,
    // because one occurrence can add several pieces. The two lists are counted separately, as the
    // unchanged entries are not in AList yet.
    if (From >= AEnde || AList.Count() > AMaxCount || Unchanged.Count() > AMaxCount) {
      break;
    }
  }
  // The flags are true of this lesson only, and the same scratch goes on to the next one.
  AScratch.NoChanges = AScratch.NoAssignment = AScratch.NoAbsences = false;
  // The list takes the entries over (and, when it owns its items, frees them).
  for (std::int32_t I = 0; I < Unchanged.Count(); ++I) {
    AList.Add(Unchanged.TTesselArrayList::GetItem(I));
  }
  // Empties the list without freeing the entries, which AList now holds; freeing them here would
  // leave it with dangling pointers.
  Unchanged.Clear(false);
}

} // namespace

void GetPlaneintraege(TVELPlanobjekt& AnObject, bool AWithChanges, bool APublicOnly,
                      TVELDateTime AStart, TVELDateTime AEnde, TVELPlanEintragListe& AList,
                      TVELVisitedSet* AVisited, bool AOnlyNoStudents, std::int32_t AMaxCount,
                      bool ACompressWeeks, bool AStopAfterUnchanged,
                      TVELDateTime ALaengsteAenderung, TVELDateTime ALaengsteZuweisung,
                      const TVELEintragOptionen* AnOptions) {
  const TVELPlan* const Plan = AnObject.Plan();
  // An object without a plan adds nothing, and AList is left as it was, unsorted too.
  if (Plan == nullptr) {
    return;
  }
  CollectPlaneintraege(*Plan, &AnObject, AWithChanges, APublicOnly, AStart, AEnde, AList, AVisited,
                       AOnlyNoStudents, AMaxCount, ACompressWeeks, AStopAfterUnchanged,
                       ALaengsteAenderung, ALaengsteZuweisung, AnOptions);
}

// Goes through lessons first, then changes, assignments and messages, and sorts last. A null
// AnObject means the whole plan: all its events are walked and no lesson is tested against an
// object. Entries already in AList are kept and sorted along with the new ones.
void CollectPlaneintraege(const TVELPlan& APlan, TVELPlanobjekt* AnObject, bool AWithChanges,
                          bool APublicOnly, TVELDateTime AStart, TVELDateTime AEnde,
                          TVELPlanEintragListe& AList, TVELVisitedSet* AVisited,
                          bool AOnlyNoStudents, std::int32_t AMaxCount, bool ACompressWeeks,
                          bool AStopAfterUnchanged, TVELDateTime ALaengsteAenderung,
                          TVELDateTime ALaengsteZuweisung, const TVELEintragOptionen* AnOptions) {
  if (AList.Count() > AMaxCount) {
    return;
  }
  const TVELDateTime LongestChange = LaengsteAenderung(APlan, ALaengsteAenderung);
  const TVELDateTime LongestAssignment = LaengsteZuweisung(APlan, ALaengsteZuweisung);
  // The entries' lists stamp themselves when made and changed: one moment
  // serves them all (nothing reads those stamps), so the clock is read once.
  const TTesselDataLoadScope Stamps;
  TVorkommensListen Scratch;
  // The classes that integrate another, gathered once for all the cells of
  // lessons when the options integrate classes and carry none.
  std::optional<TVELIntegrierendeKlassen> Integrating;
  TVELEintragOptionen WithIntegrating;
  if (AnOptions != nullptr && AnOptions->IntegriereKlassen &&
      AnOptions->IntegrierendeKlassen == nullptr) {
    Integrating.emplace(APlan);
    // The caller's options are const and stay untouched: a local copy gets the gathered classes
    // and AnOptions is turned to it, so each call below uses the copy. Both locals must live until
    // the last of these calls, which is why they are declared outside the block.
    WithIntegrating = *AnOptions;
    WithIntegrating.IntegrierendeKlassen = &*Integrating;
    AnOptions = &WithIntegrating;
  }
  const TTesselDataList& Events =
      AnObject != nullptr ? AnObject->Veranstaltungen() : APlan.Veranstaltungen();
  for (TTesselDataObject* EventItem : Events) {
    const auto* const Event = static_cast<const TVELVeranstaltung*>(EventItem);
    if (AOnlyNoStudents && !Event->Schueler().IsEmpty()) {
      continue;
    }
    for (TTesselDataObject* LessonItem : Event->Termine()) {
      auto* const Lesson = static_cast<TVELTermin*>(LessonItem);
      if (Visited(AVisited, Lesson)) {
        continue;
      }
      // Tested before the lesson is marked as visited. A lesson that does not concern this object
      // stays open for a later call that uses the same set for another object.
      if (AnObject != nullptr &&
          (!TerminBetrifft(Lesson, AnObject) || !HasTerminVorkommen(*Lesson, AStart, AEnde))) {
        continue;
      }
      // The mark stands for the lesson, not for one occurrence. When several objects share a set,
      // a lesson common to them is listed with the first one only.
      Visit(AVisited, Lesson);
      AddOccurrences(APlan, AnObject, *Lesson, AStart, AEnde, AWithChanges, APublicOnly, AList,
                     MaxPlaneintraege, ACompressWeeks, AStopAfterUnchanged, LongestChange,
                     LongestAssignment, AnOptions, Scratch);
    }
  }
  if (AWithChanges) {
    AddObjektAenderungsEintraege(APlan, AnObject, APublicOnly, AStart, AEnde, AList, AVisited,
                                 LongestChange, AnOptions);
    AddZuweisungsEintraege(APlan, AnObject, APublicOnly, AStart, AEnde, AList, AVisited,
                           LongestChange, LongestAssignment, AnOptions);
    // The cast gives null for a null AnObject as well as for other kinds of object. A student also
    // gets the messages to its class, which the search by the student itself is not relied on to
    // find. This step does not use the visited set.
    const auto* const Student = dynamic_cast<const TVELSchueler*>(AnObject);
    if (Student != nullptr && Student->Klasse() != nullptr) {
      AddMitteilungsEintraege(*Student->Klasse(), AList, AStart, AEnde, APublicOnly, LongestChange,
                              AnOptions);
    }
  }
  // The steps above append in their own order, and within a lesson the cut pieces come before the
  // unchanged occurrences, so only this sort puts the list in order of time.
  AList.SortDateTime();
}

void AddTerminVorkommen(const TVELPlan& APlan, TVELPlanobjekt* AnObject, TVELTermin& ALesson,
                        TVELDateTime AStart, TVELDateTime AEnde, bool AWithChanges,
                        bool APublicOnly, TVELPlanEintragListe& AList, std::int32_t AMaxCount,
                        bool ACompressWeeks, bool AStopAfterUnchanged,
                        TVELDateTime ALaengsteAenderung, TVELDateTime ALaengsteZuweisung,
                        const TVELEintragOptionen* AnOptions) {
  // Made for this call only, so nothing is carried over between lessons. The entries are appended
  // unsorted.
  TVorkommensListen Scratch;
  AddOccurrences(APlan, AnObject, ALesson, AStart, AEnde, AWithChanges, APublicOnly, AList,
                 AMaxCount, ACompressWeeks, AStopAfterUnchanged, ALaengsteAenderung,
                 ALaengsteZuweisung, AnOptions, Scratch);
}

void SplitTerminVorkommen(const TVELPlan& APlan, TVELPlanobjekt* AnObject, TVELTermin& ALesson,
                          TVELDateTime AStart, TVELDateTime AEnde, TVELPlanEintragListe& AList,
                          TVELPlanEintragListe& ALessonList, bool ANoGaps, bool APublicOnly,
                          bool ACompressWeeks, bool& AFound, TVELDateTime ALaengsteAenderung,
                          TVELDateTime ALaengsteZuweisung, const TVELEintragOptionen* AnOptions) {
  // Fresh scratch has all its flags false, so every search is made. AStart and AEnde must be the
  // bounds of a single occurrence, as the cutting compares changes with exactly these times.
  TVorkommensListen Scratch;
  Split(APlan, AnObject, ALesson, AStart, AEnde, AList, ALessonList, ANoGaps, APublicOnly,
        ACompressWeeks, AFound, ALaengsteAenderung, ALaengsteZuweisung, AnOptions, Scratch);
}

void SplitWochenVorkommen(const TVELPlan& APlan, TVELPlanobjekt* AnObject, TVELTermin& ALesson,
                          TVELDateTime AStart, TVELDateTime AEnde, TVELPlanEintragListe& AList,
                          bool ANoGaps, bool APublicOnly, bool& AFound,
                          TVELDateTime ALaengsteAenderung, TVELDateTime ALaengsteZuweisung) {
  TVorkommensListen Scratch;
  // Pieces and unchanged occurrences go to the same list here, so merging weeks has to be off: it
  // would widen the first entry of AList, which may belong to another lesson. Without options
  // there is no index, and visibility is judged by the process clock.
  Split(APlan, AnObject, ALesson, AStart, AEnde, AList, AList, ANoGaps, APublicOnly, false, AFound,
        ALaengsteAenderung, ALaengsteZuweisung, nullptr, Scratch);
}

std::int32_t FindErstenEintrag(const TVELPlanEintragListe& AList, TVELDateTime& ADate,
                               TVELDateTime AStart, TVELDateTime AEnde) {
  // With an empty list ADate is not written, so callers may read it only when the result is 0.
  if (AList.Count() == 0) {
    return -1;
  }
  // A start with no date part is a mere time of day and gets its day from AEnde: 0.375 with an end
  // of 45000.5 gives 45000.375, which is 9:00 on that day.
  ADate = VELDateOf(AStart) == 0 ? MoveTimeToDay(AStart, AEnde) : AStart;
  return 0;
}

void AddObjektAenderungsEintraege(const TVELPlan& APlan, TVELPlanobjekt* AnObject, bool APublicOnly,
                                  TVELDateTime AStart, TVELDateTime AEnde,
                                  TVELPlanEintragListe& AList, TVELVisitedSet* AVisited,
                                  TVELDateTime ALaengsteAenderung,
                                  const TVELEintragOptionen* AnOptions) {
  TTesselDataPtr<TVELAenderungsliste> Changes = TVELAenderungsliste::Create(nullptr, false);
  const TVELDateTime LongestChange = LaengsteAenderung(APlan, ALaengsteAenderung);
  GetObjektAenderungen(APlan, AnObject, *Changes, AStart, AEnde, LongestChange,
                       AnOptions != nullptr ? AnOptions->Aenderungsindex : nullptr);
  for (TTesselDataObject* Item : *Changes) {
    auto* const Change = static_cast<TVELAenderung*>(Item);
    // A change held back as not visible is not marked, so a later call with the same set can still
    // take it.
    if (Visited(AVisited, Change) || (APublicOnly && !Sichtbar(Change, AnOptions))) {
      continue;
    }
    Visit(AVisited, Change);
    AddAenderungsPlaneintrag(Change, AList, AnObject, APublicOnly, LongestChange, AnOptions);
  }
}

void AddZuweisungsEintraege(const TVELPlan& APlan, TVELPlanobjekt* AnObject, bool APublicOnly,
                            TVELDateTime AStart, TVELDateTime AEnde, TVELPlanEintragListe& AList,
                            TVELVisitedSet* AVisited, TVELDateTime ALaengsteAenderung,
                            TVELDateTime ALaengsteZuweisung, const TVELEintragOptionen* AnOptions) {
  // Assignments are found by the object they name as new, so there is nothing to look for when the
  // whole plan is wanted.
  if (AnObject == nullptr) {
    return;
  }
  const TVELDateTime LongestChange = LaengsteAenderung(APlan, ALaengsteAenderung);
  // The list is sorted by start: an assignment that starts earlier than
  // this ends before AStart, and so does every one before it.
  const TVELDateTime Bound = AStart - LaengsteZuweisung(APlan, ALaengsteZuweisung) - OneMSec;
  const TVELZuweisungsliste& Assignments = APlan.Zuweisungen();
  TVELZuweisungsLeser Items(Assignments);
  const TVELZuweisungsstarts* const Starts =
      AnOptions != nullptr ? AnOptions->Zuweisungsstarts : nullptr;
  // Those that start after the span overlap it in no way and stop nothing.
  const std::int32_t End =
      Starts != nullptr ? Starts->WalkEnd(APlan, AStart, AEnde) : Assignments.Count();
  // Shared by the two walks below so that both apply the same tests. Returning skips one
  // assignment only and does not end the walk.
  const auto Take = [&](TVELZuweisung* Assignment) {
    if (Visited(AVisited, Assignment)) {
      return;
    }
    // The dates first: the walk passes every later assignment.
    if (!Overlaps(Assignment->Start(), Assignment->Ende(), AStart, AEnde) ||
        !Assignment->Neu().Contains(AnObject) ||
        (APublicOnly && !Sichtbar(Assignment, AnOptions))) {
      return;
    }
    Visit(AVisited, Assignment);
    // The entry has the assignment's own start and end, not clipped to the span that was asked
    // for.
    AddPlaneintrag(APlan, AnObject, Assignment->Termin(), nullptr, Assignment, nullptr,
                   Assignment->Start(), Assignment->Ende(), AList, APublicOnly, LongestChange,
                   AnOptions);
  };
  // Through the index, the places the walk below would visit whose Neu
  // names the object, in the walk's order; the others it would pass.
  if (const TVELAenderungsindex* const Index =
          AnOptions != nullptr ? AnOptions->Aenderungsindex : nullptr;
      Index != nullptr && Index->Passt(APlan)) {
    const std::span<const std::int32_t> Places = Index->ZuweisungsKandidaten(AnObject, End, Bound);
    // Read from the back, because the walk below runs from the latest start to the earliest.
    // Entries are thus added and marked in the same order with and without an index.
    for (auto It = Places.rbegin(); It != Places.rend(); ++It) {
      Take(Items.Get(*It));
    }
    return;
  }
  // Runs backwards so that the bound can end it: starts only get smaller from here on, and the
  // first one below Bound rules out the rest.
  for (std::int32_t I = End - 1; I >= 0; --I) {
    TVELZuweisung* const Assignment = Items.Get(I);
    if (Assignment->Start() < Bound) {
      break;
    }
    Take(Assignment);
  }
}

// Adds the messages that concern the object and overlap the span, and returns whether there were
// any. There is no visited set, so calling it twice for the same span adds the messages twice.
bool AddMitteilungsEintraege(TVELPlanobjekt& AnObject, TVELPlanEintragListe& AList,
                             TVELDateTime AStart, TVELDateTime AEnde, bool APublicOnly,
                             TVELDateTime ALaengsteAenderung,
                             const TVELEintragOptionen* AnOptions) {
  const TVELPlan* const Plan = AnObject.Plan();
  if (Plan == nullptr) {
    return false;
  }
  const TVELAenderungsliste& Changes = Plan->Aenderungen();
  bool Any = false;
  const TVELDateTime LongestChange = LaengsteAenderung(*Plan, ALaengsteAenderung);
  const std::int32_t First = FindAenderungIndex(*Plan, AStart, AEnde + 1, LongestChange);
  // A negative index is taken as 0, which starts the walk at the front of the list.
  for (std::int32_t I = std::max(First, 0); I < Changes.Count(); ++I) {
    TVELAenderung* const Change = Changes.GetItem(I);
    // The changes are sorted by start, so none after this one can begin within the span.
    if (Change->Start() > AEnde) {
      break;
    }
    if (!Change->Is<TVELMitteilung>() ||
        !Overlaps(Change->Start(), Change->Ende(), AStart, AEnde) ||
        !IsAenderungFuer(Change, &AnObject) || (APublicOnly && !Sichtbar(Change, AnOptions))) {
      continue;
    }
    AddAenderungsPlaneintrag(Change, AList, &AnObject, APublicOnly, LongestChange, AnOptions);
    Any = true;
  }
  return Any;
}

void GetWochenPlaneintraege(TVELPlanobjekt& AnObject, std::int32_t AWeekIndex, bool AWithChanges,
                            bool APublicOnly, TVELPlanEintragListe& AList, bool AOnlyNoStudents,
                            std::int32_t ALimit) {
  const TVELPlan* const Plan = AnObject.Plan();
  // A limit above the maximum is refused outright and leaves AList unchanged; otherwise ALimit has
  // no further effect here.
  if (ALimit > MaxPlaneintraege || Plan == nullptr) {
    return;
  }
  std::int32_t Week = 0;
  TVELZeitraum* Window = nullptr;
  GetZeitraumAuswahl(*Plan, AWeekIndex, Week, Window);
  // A student sees its class's timetable, filtered to its own events.
  auto* const Student = dynamic_cast<TVELSchueler*>(&AnObject);
  // Null for a student without a class. Lessons are then left out, but the student's own changes
  // and assignments are still added below.
  TVELPlanobjekt* const Owner = Student != nullptr ? Student->Klasse() : &AnObject;

  // Week 0 stands for the general timetable rather than a dated week, so changes and assignments
  // are not looked at, even with AWithChanges. The zeros passed on mean any weekday and any time.
  if (Week == 0) {
    if (Owner != nullptr) {
      AddStundenplanEintraege(*Owner, Student, Window, AList, AOnlyNoStudents, MaxPlaneintraege, 0,
                              0, 0);
    }
    AList.SortDateTime();
    return;
  }

  const TVELDateTime LongestChange = GetLaengsteAenderungsdauer(Plan->Aenderungen());
  const TVELDateTime LongestAssignment = GetLaengsteAenderungsdauer(Plan->Zuweisungen());
  TVELDateTime WeekStart = 0, WeekEnde = 0;
  GetPlanwochenZeitraum(*Plan, Week, WeekStart, WeekEnde);
  if (Owner != nullptr) {
    for (TTesselDataObject* EventItem : Owner->Veranstaltungen()) {
      const auto* const Event = static_cast<const TVELVeranstaltung*>(EventItem);
      if (!PassesEventFilter(*Event, AOnlyNoStudents, Student)) {
        continue;
      }
      for (TTesselDataObject* LessonItem : Event->Termine()) {
        auto* const Lesson = static_cast<TVELTermin*>(LessonItem);
        TVELDateTime Start = 0, Ende = 0;
        // The span is a single plan week, so one search for each lesson is made and there is no
        // loop over further occurrences.
        if (!Lesson->Scheduled() || !TerminBetrifft(Lesson, Owner) ||
            !FindNaechstesVorkommen(*Plan, Owner, *Lesson, WeekStart, WeekEnde, Start, Ende)) {
          continue;
        }
        if (AWithChanges) {
          bool Found = false;
          // The entry is made for Owner, which for a student is the class; the student served only
          // to filter the events.
          SplitWochenVorkommen(*Plan, Owner, *Lesson, Start, Ende, AList, false, APublicOnly, Found,
                               LongestChange, LongestAssignment);
        } else {
          AddTerminPlaneintrag(Lesson, AList, Start, Ende);
        }
      }
    }
  }
  if (AWithChanges) {
    // Changes and assignments are sought for the object itself, so a student gets its own here,
    // while the messages to its class follow separately.
    AddObjektAenderungsEintraege(*Plan, &AnObject, APublicOnly, WeekStart, WeekEnde, AList, nullptr,
                                 LongestChange);
    AddZuweisungsEintraege(*Plan, &AnObject, APublicOnly, WeekStart, WeekEnde, AList, nullptr,
                           LongestChange, LongestAssignment);
    if (Student != nullptr && Student->Klasse() != nullptr) {
      AddMitteilungsEintraege(*Student->Klasse(), AList, WeekStart, WeekEnde, APublicOnly,
                              LongestChange);
    }
  }
  AList.SortDateTime();
}

// Adds one entry for each lesson that passes the filters, not one for each occurrence. A null
// AWindow takes events of any period, and the list is not sorted here.
void AddStundenplanEintraege(TVELPlanobjekt& AnObject, const TVELSchueler* AStudent,
                             const TVELZeitraum* AWindow, TVELPlanEintragListe& AList,
                             bool AOnlyNoStudents, std::int32_t ALimit, std::int32_t AWeekday,
                             TVELDateTime AFrom, TVELDateTime ATo) {
  const TVELPlan* const Plan = AnObject.Plan();
  if (ALimit > MaxPlaneintraege || Plan == nullptr || AnObject.Veranstaltungen().IsEmpty()) {
    return;
  }
  const bool OneOffsToo = Plan->Einstellungen().NullWocheEinmalige();
  for (TTesselDataObject* EventItem : AnObject.Veranstaltungen()) {
    const auto* const Event = static_cast<const TVELVeranstaltung*>(EventItem);
    if ((AWindow != nullptr && Event->Zeitraum() != AWindow) ||
        !PassesEventFilter(*Event, AOnlyNoStudents, AStudent)) {
      continue;
    }
    for (TTesselDataObject* LessonItem : Event->Termine()) {
      auto* const Lesson = static_cast<TVELTermin*>(LessonItem);
      // Lessons that do not recur are let in only if the plan's settings ask for them in week 0.
      if ((!Lesson->Reoccur() && !OneOffsToo) || !Lesson->Scheduled() ||
          !TerminBetrifft(Lesson, &AnObject)) {
        continue;
      }
      if (AWeekday != 0 && AWeekday != DayNumber(GetTerminWochentag(*Lesson))) {
        continue;
      }
      // The times AFrom and ATo restrict recurring lessons only, and both being 0 means no
      // restriction. A lesson that does not recur is judged by whether it is valid at its own
      // start.
      const bool Taken = Lesson->Reoccur()
                             ? (AFrom == 0 && ATo == 0) || TerminZeitenOverlap(*Lesson, AFrom, ATo)
                             : IsTerminGueltig(*Plan, *Lesson, Lesson->Start());
      if (!Taken) {
        continue;
      }
      auto Entry = std::make_unique<TVELPlaneintrag>();
      Entry->SetPlanobjekt(&AnObject);
      Entry->SetTermin(Lesson);
      // A lesson without occurrence in the period is kept, at 0.
      TVELDateTime Start = 0, Ende = 0;
      if (FindErstesVorkommen(*Plan, &AnObject, *Lesson, Ende, Start)) {
        Entry->SetStart(Start);
        Entry->SetFinish(AdjustEnde(Start, Ende));
      }
      // The pointer is kept because release hands the entry to the list, and it is still needed
      // for resolving.
      TVELPlaneintrag* const Added = Entry.get();
      AList.Add(Entry.release());
      // Comes last, after the object, lesson and times have been set on the entry.
      ResolvePlaneintrag(*Added, false, false);
    }
  }
}

bool GetAenderungsPlaneintraege(const TVELPlan& APlan, const TTesselDataList* AObjects,
                                TVELPlanEintragListe& AList, TVELDateTime AStart,
                                TVELDateTime AEnde, std::int32_t AMode, bool AVisibleOnly,
                                bool AIncludeClassAbsent, bool AIncludeSupervisions,
                                const TVELEintragOptionen* AnOptions) {
  // The filter is built in either case but passed on only for a given list, since a null filter
  // means that all changes are wanted. An empty list is still passed as a filter.
  const TVELAenderungsfilter Filter(AObjects);
  return GetAenderungsPlaneintraege(APlan, AObjects != nullptr ? &Filter : nullptr, Date(), AList,
                                    AStart, AEnde, AMode, AVisibleOnly, AIncludeClassAbsent,
                                    AIncludeSupervisions, AnOptions);
}

bool GetAenderungsPlaneintraege(const TVELPlan& APlan, const TVELAenderungsfilter* AFilter,
                                TVELDate AHeute, TVELPlanEintragListe& AList, TVELDateTime AStart,
                                TVELDateTime AEnde, std::int32_t AMode, bool AVisibleOnly,
                                bool AIncludeClassAbsent, bool AIncludeSupervisions,
                                const TVELEintragOptionen* AnOptions) {
  // Unlike the functions above that append, this one starts afresh, so the result tells only of
  // this call.
  AList.Clear();
  const TVELAenderungsliste& Changes = APlan.Aenderungen();
  const TVELDateTime LongestChange = GetLaengsteAenderungsdauer(Changes);
  const std::int32_t First = FindVertretungIndex(APlan, AStart, AEnde, LongestChange);
  // The day in the options wins over AHeute, so visibility is judged by the same day here and in
  // the entries made with these options.
  const TVELDate Heute = AnOptions != nullptr ? AnOptions->Heute : AHeute;
  for (std::int32_t I = std::max(First, 0); I < Changes.Count(); ++I) {
    TVELAenderung* const Change = Changes.GetItem(I);
    if (Change->Start() > AEnde) {
      break;
    }
    // Tests without side effects, the cheap ones first: the walk passes
    // many changes that began before the span and ended before it too.
    if (!Overlaps(Change->Start(), Change->Ende(), AStart, AEnde) || !PassesMode(Change, AMode) ||
        (AVisibleOnly && !IsAenderungSichtbar(Change, Heute)) ||
        (AFilter != nullptr && !AFilter->Betrifft(Change)) ||
        (!AIncludeClassAbsent && IsAenderungKlassenAbwesend(Change, AVisibleOnly))) {
      continue;
    }
    // Substitutions are made into an entry first and judged by its content; the other kinds of
    // change are tested before an entry is made.
    if (const auto* const Substitution = dynamic_cast<const TVELVertretung*>(Change)) {
      if (IsFachOhneVertretung(Change)) {
        continue;
      }
      std::unique_ptr<TVELPlaneintrag> Entry =
          CreateAenderungsPlaneintrag(Change, nullptr, AVisibleOnly, LongestChange, AnOptions);
      // An entry that shows anything missing or new is worth listing, whatever its reason.
      bool Keep = !Entry->FehlendeLehrer().IsEmpty() || !Entry->FehlendeRaeume().IsEmpty() ||
                  !Entry->FehlendeFaecher().IsEmpty() || !Entry->NeueLehrer().IsEmpty() ||
                  !Entry->NeueKlassen().IsEmpty() || !Entry->NeueRaeume().IsEmpty() ||
                  !Entry->NeueFaecher().IsEmpty();
      // Entries that show no difference are judged by their reason. An exchange is kept unless the
      // change is marked as vmWeggezogen. The reason vaWeggezogen is kept in modes 0 and 3 only,
      // so mode 2 drops it. Any reason not named here drops the entry too.
      if (!Keep) {
        using enum TVELFehlstellengrund;
        const TVELFehlstellengrund Reason = Substitution->Fehlstellengrund();
        if (Substitution->Vertretungsmerkmal() == TVELVertretungsmerkmal::vmWeggezogen &&
            Reason == vaTausch) {
          Keep = false;
        } else if (Reason == vaVerschoben || Reason == vaTausch || Reason == vaFreigestellt ||
                   Reason == vaFehlstelle) {
          Keep = true;
        } else {
          Keep = Reason == vaWeggezogen && (AMode == 0 || AMode == 3);
        }
      }
      // What is not kept is freed by the unique pointer at the end of the round; release hands the
      // others to the list.
      if (Keep) {
        AList.Add(Entry.release());
      }
    } else if (Change->Is<TVELAufsichtsVertretung>()) {
      // A supervision needs the caller's consent, a missing object and the supervision itself;
      // without any one of these it is passed over.
      if (AIncludeSupervisions && GetFehlendesObjekt(Change) != nullptr &&
          Change->Aufsicht() != nullptr) {
        AddAenderungsPlaneintrag(Change, AList, nullptr, AVisibleOnly, LongestChange, AnOptions);
      }
    } else if (Change->Is<TVELZusatzunterricht>()) {
      AddAenderungsPlaneintrag(Change, AList, nullptr, AVisibleOnly, LongestChange, AnOptions);
    } else if (Change->Is<TVELRaumaenderung>()) {
      if (GetFehlendesObjekt(Change) != nullptr) {
        AddAenderungsPlaneintrag(Change, AList, nullptr, AVisibleOnly, LongestChange, AnOptions);
      }
    } else if (const auto* const Message = dynamic_cast<const TVELMitteilung*>(Change)) {
      // All-day messages have no place among the timed entries, and mode 1 takes no messages at
      // all.
      if (!Message->Ganztaegig() && AMode != 1) {
        AddAenderungsPlaneintrag(Change, AList, nullptr, AVisibleOnly, LongestChange, AnOptions);
      }
    }
  }
  return AList.Count() > 0;
}

bool GetAufsichtsPlaneintraege(const TTesselDataList& ATeachers, std::int32_t AMode,
                               TVELPlanEintragListe& AList, TVELDateTime AStart, TVELDateTime AEnde,
                               bool AVisibleOnly) {
  // The plan is taken from the first teacher, so all teachers in the list are expected to belong
  // to the same plan. With an empty list, or a first item without a plan, nothing is searched.
  const auto* const First =
      ATeachers.IsEmpty() ? nullptr : dynamic_cast<const TVELBasisObject*>(ATeachers.GetItem(0));
  const TVELPlan* const Plan = First != nullptr ? First->Plan() : nullptr;
  if (Plan == nullptr) {
    return AList.Count() > 0;
  }
  const TVELAenderungsliste& Changes = Plan->Aenderungen();
  const TVELDateTime LongestChange = GetLaengsteAenderungsdauer(Changes);
  const std::int32_t Index = FindAenderungIndex(*Plan, AStart, AEnde, LongestChange);
  for (std::int32_t I = std::max(Index, 0); I < Changes.Count(); ++I) {
    TVELAenderung* const Change = Changes.GetItem(I);
    // The list is sorted by start: nothing later overlaps.
    if (Change->Start() >= AEnde) {
      break;
    }
    // Unlike GetAenderungsPlaneintraege this always leaves out changes whose classes are absent,
    // and without options it judges visibility by the process clock.
    if (Change->Is<TVELAufsichtsVertretung>() &&
        Overlaps(Change->Start(), Change->Ende(), AStart, AEnde) &&
        !IsAenderungKlassenAbwesend(Change) && PassesMode(Change, AMode) &&
        IsAenderungFuerListe(Change, &ATeachers) && GetFehlendesObjekt(Change) != nullptr &&
        Change->Aufsicht() != nullptr && (!AVisibleOnly || IsAenderungSichtbar(Change))) {
      AddAenderungsPlaneintrag(Change, AList, nullptr, AVisibleOnly, LongestChange);
    }
  }
  // AList was not cleared, so entries from before the call also make this true.
  return AList.Count() > 0;
}

// Lists, for each absence of each class, the public entries of that class during the absence.
bool GetKlassenfehlzeitPlaneintraege(const TTesselDataList& AClasses, TVELPlanEintragListe& AList,
                                     bool AClip, TVELDateTime AStart, TVELDateTime AEnde) {
  // One request: the longest durations are found once, in the classes' plan.
  const TVELPlan* Plan = nullptr;
  TVELDateTime LongestChange = -1, LongestAssignment = -1;
  for (TTesselDataObject* ClassItem : AClasses) {
    auto* const Class = dynamic_cast<TVELPlanobjekt*>(ClassItem);
    if (Class == nullptr || Class->Plan() == nullptr) {
      continue;
    }
    // Plan starts as null, so the first usable class fills in the durations. They are found again
    // only when a class belongs to another plan than the one before it.
    if (Class->Plan() != Plan) {
      Plan = Class->Plan();
      LongestChange = GetLaengsteAenderungsdauer(Plan->Aenderungen());
      LongestAssignment = GetLaengsteAenderungsdauer(Plan->Zuweisungen());
    }
    for (TTesselDataObject* AbsenceItem : Class->Fehlzeiten()) {
      const auto* const Absence = static_cast<const TVELFehlzeit*>(AbsenceItem);
      // The entries are public: an absence that is not gives none.
      if (Absence->NotPublic() || !Overlaps(Absence->Start(), Absence->Ende(), AStart, AEnde)) {
        continue;
      }
      TVELDateTime From = Absence->Start();
      TVELDateTime To = Absence->Ende();
      // For a span from day 10 to 15 and an absence from 8 to 12, clipping gives 10 to 12 for a
      // class absence, but the whole 10 to 15 for other kinds. Without AClip the absence keeps its
      // own 8 to 12, so entries outside the span may appear.
      if (AClip && Absence->Is<TVELKlassenfehlzeit>()) {
        From = std::max(From, AStart);
        To = std::min(To, AEnde);
      } else if (AClip) {
        From = AStart;
        To = AEnde;
      }
      // No visited set is passed, so a lesson that falls into two absences of its class is listed
      // for both.
      GetPlaneintraege(*Class, true, true, From, To, AList, nullptr, false, MaxPlaneintraege, false,
                       false, LongestChange, LongestAssignment);
    }
  }
  return AList.Count() > 0;
}

} // namespace velora
