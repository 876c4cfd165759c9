/*
 * Finds the changes, assignments and absences that overlap a time span and answers questions about
 * a single change or timetable entry. The plan's changes are taken as sorted by start: FindIndex
 * bisects to an early enough place, ForEachCandidate walks on from there until a change starts
 * after the span, and the caller's exact tests decide. A TVELAenderungsindex can replace the walk
 * with ready-made places per lesson or object, but only while Passt accepts it, and the same exact
 * tests still run on its candidates. The longest duration of a change decides how far back a
 * search must begin; TVELAenderungsdauerScope keeps that figure between calls on one thread. The
 * predicates further down build on each other, from absences of objects over absent classes to
 * open and visible changes.
 */
#include "model/VELAenderungssuche.h"

#include "foundation/TesselSysDates.h"
#include "model/VELAenderung.h"
#include "model/VELAenderungssucheLeser.h"
#include "model/VELAufsicht.h"
#include "model/VELDatenfunktionen.h"
#include "model/VELEinstellungen.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELKalender.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELPlaneintrag.h"
#include "model/VELRaum.h"
#include "model/VELTeam.h"
#include "model/VELTermin.h"
#include "model/VELTerminVorkommen.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <typeinfo>
#include <vector>

namespace velora {

namespace {

// One millisecond: start values a rounding apart from the walk's bound are
// taken in.
constexpr TVELDateTime OneMSec = 1.0 / 86400000.0;

// Joins the null test and the kind test, so callers can use the result directly as a condition.
// Null comes back both for no change and for a change of another kind.
const TVELVertretung* AsVertretung(const TVELAenderung* AChange) {
  return AChange != nullptr && AChange->Is<TVELVertretung>()
             ? static_cast<const TVELVertretung*>(AChange)
             : nullptr;
}

bool ChangeOverlaps(const TVELAenderung& AChange, TVELDateTime AStart, TVELDateTime AEnde) {
  return Overlaps(AChange.Start(), AChange.Ende(), AStart, AEnde);
}

// The teacher mark may be vlmKein or vlmVerschoben; with any other mark a vmVorgezogen
// substitution is judged by the general rules of KeepsVertretung.
bool IsVorgezogenOhneLehrer(const TVELVertretung& V) {
  return V.Vertretungsmerkmal() == TVELVertretungsmerkmal::vmVorgezogen &&
         (V.Vertretungslehrermerkmal() == TVELVertretungslehrermerkmal::vlmKein ||
          V.Vertretungslehrermerkmal() == TVELVertretungslehrermerkmal::vlmVerschoben);
}

// A negative AGiven means that the caller does not know the duration, and the list is scanned for
// it. Zero is a real value and is taken as given.
TVELDateTime LaengsteDauer(const TTesselDataList& AList, TVELDateTime AGiven) {
  return AGiven >= 0 ? AGiven : GetLaengsteAenderungsdauer(AList);
}

// The first index whose change starts at or after ABound (the list sorted by
// start).
template <class TSpans> std::int32_t FirstStartingFrom(TSpans& ASpans, TVELDateTime ABound) {
  // Everything before Lo starts before the bound and everything from Hi on does not. With starts
  // 1, 3, 5 and bound 3, M = 1 sets Hi to 1, M = 0 sets Lo to 1, and 1 is returned. If all changes
  // start earlier, the result is the count, which is not a valid place.
  std::int32_t Lo = 0;
  std::int32_t Hi = ASpans.Count();
  while (Lo < Hi) {
    const std::int32_t M = Lo + (Hi - Lo) / 2;
    if (ASpans.Start(M) < ABound) {
      Lo = M + 1;
    } else {
      Hi = M;
    }
  }
  return Lo;
}

// The search of the stored order for a change overlapping [day of AStart,
// AEnde). Sorted by start, the list does not tell how far back a long change
// began: one that began up to the longest duration before the day and still
// runs may stand before the place found, so the walk starts at the earlier
// of that place and the first change starting within the longest duration
// before the day. TSpans gives the count, the start and end at a place,
// whether the change there counts at the middle of the search, and the
// longest duration (asked for last, as it may scan the list).
template <class TSpans>
std::int32_t FindIndex(TSpans& ASpans, TVELDateTime AStart, TVELDateTime AEnde) {
  // Callers turn this -1 into 0 before they loop, and their loop over an empty list then ends at
  // once.
  if (ASpans.Count() == 0) {
    return -1;
  }
  // Rounding down to the day makes the search begin earlier than AStart asks. That only adds
  // candidates, which the exact overlap test of the caller drops again.
  const TVELDateTime DayStart = VELDateOf(AStart);
  const auto OverlapsAt = [&](std::int32_t AnIndex) {
    return Overlaps(ASpans.Start(AnIndex), ASpans.Ende(AnIndex), DayStart, AEnde);
  };
  std::int32_t Lo = 0;
  std::int32_t Hi = ASpans.Count() - 1;
  std::int32_t Found = -1;
  // The bisection looks for any overlapping change, not for the first. With one change in the list
  // the loop does not run, and place 0 results from Lo.
  while (Lo < Hi) {
    const std::int32_t M = Lo + (Hi - Lo) / 2;
    if (ASpans.CountsAt(M) && OverlapsAt(M)) {
      Found = M;
      // Stepping back passes over directly neighbouring overlaps only, and does not ask CountsAt.
      // A short change that does not overlap stops it even if a longer one before it still runs,
      // which is why the bound below is needed as well.
      while (Found > 0 && OverlapsAt(Found - 1)) {
        --Found;
      }
      break;
    }
    if (ASpans.Start(M) > DayStart) {
      Hi = M - 1;
    } else {
      Lo = M + 1;
    }
  }
  // Without a hit, Lo is where the halving ended. It stays within the list, as each step sets it
  // to at most the old Hi.
  if (Found == -1) {
    Found = Lo;
  }
  // With a day starting at 100 and a longest duration of 3, the bound lies just below 97. A change
  // from 97.5 to 100.5 is then included even if the bisection settled on a later place.
  const TVELDateTime Bound = DayStart - ASpans.Laengste() - OneMSec;
  // FirstStartingFrom may give the count when nothing starts that late; the minimum keeps the
  // result a valid place.
  return std::min(Found, FirstStartingFrom(ASpans, Bound));
}

// The spans of the plan's changes as FindIndex reads them, through the list.
template <class TCounts> class TListSpans {
public:
  // The list is kept by reference, so it has to outlive this object. The counting test is passed
  // in, which lets one search serve both FindAenderungIndex and FindVertretungIndex.
  TListSpans(const TVELAenderungsliste& AList, TVELDateTime ALaengsteDauer, TCounts ACounts)
      : FList(AList), FItems(AList), FLaengsteDauer(ALaengsteDauer), FCounts(ACounts) {}
  std::int32_t Count() const noexcept { return FList.Count(); }
  TVELDateTime Start(std::int32_t AnIndex) { return FItems.Get(AnIndex)->Start(); }
  TVELDateTime Ende(std::int32_t AnIndex) { return FItems.Get(AnIndex)->Ende(); }
  bool CountsAt(std::int32_t AnIndex) { return FCounts(*FItems.Get(AnIndex)); }
  // Evaluated on demand: for an unknown duration this may read the whole list, and FindIndex asks
  // for it once, after its early exit for an empty list.
  TVELDateTime Laengste() const { return LaengsteDauer(FList, FLaengsteDauer); }

private:
  const TVELAenderungsliste& FList;
  TVELAenderungsLeser<TVELAenderungsliste> FItems;
  TVELDateTime FLaengsteDauer;
  TCounts FCounts;
};

template <class TCounts>
std::int32_t FindIndex(const TVELPlan& APlan, TVELDateTime AStart, TVELDateTime AEnde,
                       TVELDateTime ALaengsteDauer, TCounts ACountsAtMiddle) {
  TListSpans<TCounts> Spans(APlan.Aenderungen(), ALaengsteDauer, ACountsAtMiddle);
  return FindIndex(Spans, AStart, AEnde);
}

// Calls AVisit for every change of the plan that may overlap [AStart,
// AEnde): from the place of FindAenderungIndex until a change starts after
// AEnde.
template <class TVisit>
void ForEachCandidate(const TVELPlan& APlan, TVELDateTime AStart, TVELDateTime AEnde,
                      TVELDateTime ALaengsteDauer, TVisit AVisit) {
  const TVELAenderungsliste& List = APlan.Aenderungen();
  const std::int32_t First = FindAenderungIndex(APlan, AStart, AEnde, ALaengsteDauer);
  TVELAenderungsLeser Items(List);
  // The start place is only a lower limit. Changes that ended before AStart are visited too, so
  // each visitor has to test the overlap itself.
  for (std::int32_t I = std::max(First, 0); I < List.Count(); ++I) {
    TVELAenderung* const C = Items.Get(I);
    // Leaving here relies on the order by start. A change that starts exactly at AEnde is still
    // handed to the visitor.
    if (C->Start() > AEnde) {
      break;
    }
    if (!AVisit(C)) {
      break;
    }
  }
}

// Calls AVisit for every absence of the object that FindFehlzeit would
// accept, in order, until AVisit returns false.
template <class TVisit>
void ForEachFehlzeit(const TVELPlanobjekt* AnObject, const TVELVeranstaltung* AnEvent,
                     bool APublicOnly, const TVELFehlzeit* AExcluded, TVELDateTime AStart,
                     TVELDateTime AEnde, TVisit AVisit) {
  // The first overlapping absence is a sound place to begin, since the ones before it would be
  // refused by the overlap test anyway.
  const std::int32_t First = FindFehlzeitIndex(AnObject, AStart, AEnde);
  if (First == -1) {
    return;
  }
  const TVELFehlzeitenliste& List = AnObject->Fehlzeiten();
  for (std::int32_t I = First; I < List.Count(); ++I) {
    TVELFehlzeit* const F = List.GetFehlzeit(I);
    // As with the changes, stopping here requires the absences to be sorted by start.
    if (F->Start() > AEnde) {
      break;
    }
    if (F == AExcluded || !Overlaps(F->Start(), F->Ende(), AStart, AEnde) ||
        (APublicOnly && F->NotPublic())) {
      continue;
    }
    // A class absence can be tied to one course. It then counts for that course's event only; when
    // the caller names no event, absences of every course are accepted.
    if (AnEvent != nullptr && F->Is<TVELKlassenfehlzeit>()) {
      const TVELVeranstaltung* const Kurs = static_cast<TVELKlassenfehlzeit*>(F)->Kurs();
      if (Kurs != nullptr && Kurs != AnEvent) {
        continue;
      }
    }
    // Teacher absences marked as Freistellung are passed over, so neither FindFehlzeit nor the
    // collecting functions report them.
    if (F->Is<TVELLehrerfehlzeit>() && static_cast<TVELLehrerfehlzeit*>(F)->Freistellung()) {
      continue;
    }
    if (!AVisit(F)) {
      return;
    }
  }
}

template <class TAdd>
void AddFehlzeitenOf(const TTesselDataList* AObjects, const TVELVeranstaltung* AnEvent,
                     bool APublicOnly, const TVELFehlzeit* AExcluded, TVELDateTime AStart,
                     TVELDateTime AEnde, TAdd AnAdd) {
  // A lesson may have no class list at all, as Klassen() returns a pointer; teachers and rooms
  // come by reference and are passed by address.
  if (AObjects == nullptr) {
    return;
  }
  for (TTesselDataObject* Item : *AObjects) {
    // Most objects have no absences at all: nothing to walk.
    if (Item != nullptr && Item->Is<TVELPlanobjekt>() &&
        !static_cast<TVELPlanobjekt*>(Item)->Fehlzeiten().IsEmpty()) {
      ForEachFehlzeit(static_cast<TVELPlanobjekt*>(Item), AnEvent, APublicOnly, AExcluded, AStart,
                      AEnde, [&AnAdd](TVELFehlzeit* F) {
                        // Returning true keeps the walk going, so every accepted absence of the
                        // object is added and not just the first.
                        AnAdd(F);
                        return true;
                      });
    }
  }
}

template <class TAdd>
void AddTerminFehlzeiten(const TVELTermin* ALesson, const TVELFehlzeit* AExcluded, bool APublicOnly,
                         TVELDateTime AStart, TVELDateTime AEnde, TAdd AnAdd) {
  if (ALesson != nullptr) {
    // The event is passed on for all three lists, although only class absences tied to a course
    // are compared with it. The results come in the order classes, teachers, rooms.
    const TVELVeranstaltung* const Event = ALesson->Veranstaltung();
    AddFehlzeitenOf(ALesson->Klassen(), Event, APublicOnly, AExcluded, AStart, AEnde, AnAdd);
    AddFehlzeitenOf(&ALesson->Lehrer(), Event, APublicOnly, AExcluded, AStart, AEnde, AnAdd);
    AddFehlzeitenOf(&ALesson->Raeume(), Event, APublicOnly, AExcluded, AStart, AEnde, AnAdd);
  }
}

// Whether a substitution belongs in the timetable of AnObject (which the
// change concerns).
bool KeepsVertretung(const TVELVertretung& V, const TTesselDataObject* AnObject) {
  const TVELTermin* const Lesson = V.Termin();
  const bool Vorgezogen = IsVorgezogenOhneLehrer(V);
  const TVELVertretungsmerkmal Merkmal = V.Vertretungsmerkmal();
  const TVELVertretungslehrermerkmal Lehrermerkmal = V.Vertretungslehrermerkmal();
  // A lesson brought forward without a teacher change shows up for an object that the original
  // lesson does not touch, or where there is no original lesson. If the original lesson has the
  // object, the decision goes to the rules below.
  if (Vorgezogen &&
      (Lesson == nullptr || (AnObject != nullptr && !TerminBetrifft(Lesson, AnObject)))) {
    return true;
  }
  // A recorded gap belongs to the objects it lists as missing, and this is settled before the
  // teacher and room rules could refuse it.
  if (AnObject != nullptr && V.Fehlstellengrund() == TVELFehlstellengrund::vaFehlstelle &&
      V.Fehlend().Contains(AnObject)) {
    return true;
  }
  if (AnObject != nullptr && AnObject->Is<TVELLehrer>()) {
    // A teacher who already holds the lesson, or who was released from it, does not get the
    // substitution as an extra item.
    if ((Lesson != nullptr && Lesson->Lehrer().Contains(AnObject)) ||
        IsFreigestellt(AnObject, &V)) {
      return false;
    }
    // In a teacher and room exchange only the teacher half matters for a teacher. If just the
    // rooms were exchanged, the answer is false.
    if (Merkmal == TVELVertretungsmerkmal::vmLehrerRaumTausch) {
      return V.TauschTerminLehrer();
    }
    // The switch has no default: a mark that is not listed falls through to the false below it.
    switch (Lehrermerkmal) {
    case TVELVertretungslehrermerkmal::vlmKein:
    case TVELVertretungslehrermerkmal::vlmZusaetzlich:
    case TVELVertretungslehrermerkmal::vlmFreigestellt:
    case TVELVertretungslehrermerkmal::vlmMehrfach:
      return true;
    // With a moved teacher three things must hold: the change is not a lesson brought forward, the
    // exchange includes the teacher, and the new lesson concerns this teacher.
    case TVELVertretungslehrermerkmal::vlmVerschoben:
      return Merkmal != TVELVertretungsmerkmal::vmVorgezogen && V.TauschTerminLehrer() &&
             TerminBetrifft(V.NeuerTermin(), AnObject);
    }
    return false;
  }
  if (AnObject != nullptr && AnObject->Is<TVELRaum>()) {
    const bool LessonHasIt = TerminBetrifft(Lesson, AnObject);
    // A room gains the substitution if it is new to it, either listed in Neu or reached through
    // the exchanged lesson. A room that the original lesson uses already passes neither of these
    // two tests.
    return (V.Neu().Contains(AnObject) && !LessonHasIt) ||
           (V.TauschTerminRaum() && !LessonHasIt && TerminBetrifft(V.NeuerTermin(), AnObject)) ||
           (Vorgezogen && Lesson == nullptr);
  }
  // Reached for no object and for objects that are neither teacher nor room, such as classes. They
  // keep only substitutions without an original lesson: those brought forward, and additional ones
  // marked vmAenderung with vlmZusaetzlich.
  return Lesson == nullptr &&
         (Vorgezogen || (Merkmal == TVELVertretungsmerkmal::vmAenderung &&
                         Lehrermerkmal == TVELVertretungslehrermerkmal::vlmZusaetzlich));
}

bool KeepsObjektAenderung(const TVELAenderung& C, const TTesselDataObject* AnObject) {
  if (const TVELVertretung* const V = AsVertretung(&C)) {
    return KeepsVertretung(*V, AnObject);
  }
  // A room change is kept for the room it names in Raum() alone, so it is refused for the teachers
  // and classes of the lesson.
  if (C.Is<TVELRaumaenderung>()) {
    return AnObject != nullptr && static_cast<const TVELRaumaenderung&>(C).Raum() == AnObject;
  }
  // These kinds need no further test, as the caller has already checked with IsAenderungFuer that
  // they concern the object. A kind that is none of these is refused.
  return C.Is<TVELMitteilung>() || C.Is<TVELZusatzunterricht>() || C.Is<TVELZuweisung>();
}

const TVELPlanobjekt* AbsentObject(const TVELAenderung& C) {
  return C.Fehlzeit() != nullptr ? C.Fehlzeit()->Objekt() : nullptr;
}

} // namespace

// --- Index of the changes by object ---------------------------------------------------------

std::size_t TVELAenderungsindex::TGuidHash::operator()(const TGUID& AnID) const noexcept {
  // Each value is first xored in and then multiplied, so the order of the parts influences the
  // result. The unsigned multiplication may wrap, which is well defined.
  std::uint64_t H = 14695981039346656037ULL;
  const auto Mix = [&H](std::uint64_t AValue) {
    H ^= AValue;
    H *= 1099511628211ULL;
  };
  Mix(AnID.D1);
  // The shift keeps the two 16-bit parts in separate bits: D2 = 0x1234 and D3 = 0x5678 are mixed
  // as 0x12345678. Without it, exchanging the two parts would give the same value.
  Mix((std::uint64_t{AnID.D2} << 16) | AnID.D3);
  for (const std::uint8_t Byte : AnID.D4) {
    Mix(Byte);
  }
  return static_cast<std::size_t>(H);
}

// Equal starts keep the order; one falling start, or a comparison with NaN, switches Sorted off
// for good. The look-ups then use linear scans in place of bisection.
void TVELAenderungsindex::TStarts::Add(TVELDateTime AStart) {
  if (!Values.empty() && !(AStart >= Values.back())) {
    Sorted = false;
  }
  Values.push_back(AStart);
}

// Files every place under the lessons and objects that could match it later. Both loops run
// upwards, so each bucket ends up ascending, and the bisections and the merge of the look-ups
// depend on that.
TVELAenderungsindex::TVELAenderungsindex(const TVELPlan& APlan) : FPlan(&APlan) {
  const TVELZuweisungsliste& Assignments = APlan.Zuweisungen();
  FZuweisungCount = Assignments.Count();
  for (std::int32_t I = 0; I < FZuweisungCount; ++I) {
    // Read without the list's cast: an item of another class makes the
    // index unfit, and the look-ups walk the lists as without one.
    const TTesselDataObject* const Item = Assignments.TTesselDataList::GetItem(I);
    if (Item == nullptr || !Item->Is<TVELZuweisung>()) {
      // Clearing the plan marks the whole index as unfit: Passt compares this pointer with the
      // address of a real plan, which cannot be null. The partly filled buckets are thus not used
      // by callers that ask Passt first.
      FPlan = nullptr;
      return;
    }
    const auto& Z = static_cast<const TVELZuweisung&>(*Item);
    FZuweisungStarts.Add(Z.Start());
    FZuweisungBuckets[LessonKey(Z.ATermin())].push_back(I);
    for (const TTesselDataObject* const Object : Z.Neu()) {
      if (Object != nullptr) {
        TBucket& Bucket = FZuweisungNeuBuckets[Object->ID()];
        if (Bucket.empty() || Bucket.back() != I) {
          Bucket.push_back(I);
        }
      }
    }
  }
  const TVELAenderungsliste& List = APlan.Aenderungen();
  FCount = List.Count();
  FStarts.Values.reserve(static_cast<std::size_t>(FCount));
  FEnden.reserve(static_cast<std::size_t>(FCount));
  for (std::int32_t I = 0; I < FCount; ++I) {
    const TTesselDataObject* const Item = List.TTesselDataList::GetItem(I);
    if (Item == nullptr || !Item->Is<TVELAenderung>()) {
      FPlan = nullptr;
      return;
    }
    const auto& C = static_cast<const TVELAenderung&>(*Item);
    FStarts.Add(C.Start());
    FEnden.push_back(C.Ende());
    // As GetLaengsteAenderungsdauer finds it.
    FLaengste = std::max(FLaengste, C.Ende() - C.Start());
    // The key comes from ATermin(), the same accessor that CollectTerminAenderungen and
    // IsTerminWeggezogen compare. A different one here would make them miss changes.
    FTerminBuckets[LessonKey(C.ATermin())].push_back(I);
    // This condition has to match the one in IsTerminWeggezogen. If a further mark were accepted
    // there and not here, the search with an index would find less than the one without.
    if (const TVELVertretung* const V = AsVertretung(&C);
        V != nullptr && (V->Vertretungsmerkmal() == TVELVertretungsmerkmal::vmWeggezogen ||
                         V->Fehlstellengrund() == TVELFehlstellengrund::vaWeggezogen)) {
      FWeggezogenBuckets[LessonKey(C.ATermin())].push_back(I);
    }
    // The object buckets must cover everything that IsAenderungFuer can match. Extra entries, such
    // as those from Original, only cost a test, whereas a missing one would make
    // GetObjektAenderungen drop a change when an index is given.
    AddAll(C.Neu(), I);
    AddAll(C.Original(), I);
    AddAll(C.Fehlend(), I);
    Add(C.NeuesFach(), I);
    if (const TVELVertretung* const V = AsVertretung(&C)) {
      // Whatever TerminBetrifft finds in the new lesson.
      if (const TVELTermin* const Lesson = V->NeuerTermin()) {
        AddAll(Lesson->Lehrer(), I);
        AddAll(Lesson->Raeume(), I);
        AddAll(Lesson->Ressourcen(), I);
        if (const TVELVeranstaltung* const Event = Lesson->Veranstaltung()) {
          AddAll(Event->Klassen(), I);
          AddAll(Event->Schueler(), I);
          Add(Event->Fach(), I);
        }
      }
    }
    // For a supervision the substitute teacher is the object that IsAenderungFuer compares, so
    // that teacher is filed and not the one being replaced.
    if (C.Is<TVELAufsichtsVertretung>()) {
      Add(static_cast<const TVELAufsichtsVertretung&>(C).Lehrer(), I);
    }
    // A message to all classes or all teachers names no single object. It goes into a list of its
    // own, which GetKandidaten merges in for an object of that kind.
    if (C.Is<TVELMitteilung>()) {
      const auto& M = static_cast<const TVELMitteilung&>(C);
      if (M.AlleKlassen()) {
        FAlleKlassen.push_back(I);
      }
      if (M.AlleLehrer()) {
        FAlleLehrer.push_back(I);
      }
    }
  }
}

// Only the plan and the two counts are compared. An edit that leaves both counts as they were,
// such as a new start time, goes unnoticed, so an index is valid only as long as the changes are
// not edited.
bool TVELAenderungsindex::Passt(const TVELPlan& APlan) const noexcept {
  return FPlan == &APlan && APlan.Aenderungen().Count() == FCount &&
         APlan.Zuweisungen().Count() == FZuweisungCount;
}

// Filing goes by the object's ID and not by its address, so the look-ups find the bucket through
// any object that carries the same ID.
void TVELAenderungsindex::Add(const TTesselDataObject* AnObject, std::int32_t AnIndex) {
  if (AnObject == nullptr) {
    return;
  }
  TBucket& Bucket = FBuckets[AnObject->ID()];
  // The changes come in list order: a second mention by the same change is
  // the last place.
  if (Bucket.empty() || Bucket.back() != AnIndex) {
    Bucket.push_back(AnIndex);
  }
}

void TVELAenderungsindex::AddAll(const TTesselDataList& AList, std::int32_t AnIndex) {
  for (TTesselDataObject* Item : AList) {
    Add(Item, AnIndex);
  }
}

// Gives the place where the walk without an index would stop: the first one from AFirst on that
// starts after AEnde, or the count. For starts 1, 2, 2, 5 and AEnde 2 the result is 3. AFirst must
// lie between 0 and the count.
std::int32_t TVELAenderungsindex::Grenze(std::int32_t AFirst, TVELDateTime AEnde) const {
  const std::vector<TVELDateTime>& Starts = FStarts.Values;
  const auto From = Starts.begin() + AFirst;
  if (FStarts.Sorted) {
    return static_cast<std::int32_t>(std::upper_bound(From, Starts.end(), AEnde) - Starts.begin());
  }
  // In an unsorted list this scan stops at the first later start, even if earlier starts follow.
  // That is where ForEachCandidate breaks off too, so both ways see the same changes.
  return static_cast<std::int32_t>(
      std::find_if(From, Starts.end(), [AEnde](TVELDateTime S) { return S > AEnde; }) -
      Starts.begin());
}

namespace {

// The places of a bucket from AFirst up to (not including) AStop.
std::span<const std::int32_t> PlacesBetween(const std::vector<std::int32_t>& ABucket,
                                            std::int32_t AFirst, std::int32_t AStop) {
  // For the bucket 2, 5, 9 with AFirst 3 and AStop 9 the result is just 5. If AStop lies before
  // AFirst, both ends coincide and the result is empty. The span points into the bucket, so it
  // must not outlive the index.
  const auto From = std::lower_bound(ABucket.begin(), ABucket.end(), AFirst);
  const auto To = std::lower_bound(From, ABucket.end(), AStop);
  return {From, To};
}

} // namespace

std::int32_t TVELAenderungsindex::FindAenderungIndex(TVELDateTime AStart, TVELDateTime AEnde,
                                                     TVELDateTime ALaengsteDauer) const {
  // Feeds the stored starts and ends into the same FindIndex template that the list uses. The
  // start place is therefore the same with and without an index, and no change object has to be
  // read.
  struct TSpans {
    const TVELAenderungsindex& Index;
    TVELDateTime LaengsteDauer;
    std::int32_t Count() const noexcept { return Index.FCount; }
    TVELDateTime Start(std::int32_t I) const {
      return Index.FStarts.Values[static_cast<std::size_t>(I)];
    }
    TVELDateTime Ende(std::int32_t I) const { return Index.FEnden[static_cast<std::size_t>(I)]; }
    bool CountsAt(std::int32_t) const noexcept { return true; }
    // A negative duration falls back to the longest one noted while the index was built, which
    // saves the scan that the list variant needs.
    TVELDateTime Laengste() const noexcept {
      return LaengsteDauer >= 0 ? LaengsteDauer : Index.FLaengste;
    }
  } Spans{*this, ALaengsteDauer};
  return FindIndex(Spans, AStart, AEnde);
}

// A bucket comes into being only when a place is put into it, so finding one means at least one
// candidate. It says nothing about the time span, and the caller still has to compare the lesson
// itself.
bool TVELAenderungsindex::HasTerminKandidaten(const TVELTermin* ALesson) const {
  return FTerminBuckets.Find(LessonKey(ALesson)) != nullptr;
}

bool TVELAenderungsindex::HasZuweisungsKandidaten(const TVELTermin* ALesson) const {
  return FZuweisungBuckets.Find(LessonKey(ALesson)) != nullptr;
}

std::span<const std::int32_t> TVELAenderungsindex::TerminKandidaten(const TVELTermin* ALesson,
                                                                    std::int32_t AFirst,
                                                                    TVELDateTime AEnde) const {
  // Refuses the -1 that FindAenderungIndex gives for an empty list, and keeps Grenze from starting
  // beyond the end of the starts.
  if (AFirst < 0 || AFirst >= FCount) {
    return {};
  }
  const TBucket* const Found = FTerminBuckets.Find(LessonKey(ALesson));
  if (Found == nullptr) {
    return {};
  }
  return PlacesBetween(*Found, AFirst, Grenze(AFirst, AEnde));
}

void TVELAenderungsindex::GetTerminKandidaten(const TVELTermin* ALesson, std::int32_t AFirst,
                                              TVELDateTime AEnde,
                                              std::vector<std::int32_t>& AList) const {
  const std::span<const std::int32_t> Places = TerminKandidaten(ALesson, AFirst, AEnde);
  // Replaces whatever AList held. The copy no longer depends on the index, unlike the span it is
  // made from.
  AList.assign(Places.begin(), Places.end());
}

std::span<const std::int32_t> TVELAenderungsindex::WalkPlaces(const TBucket& ABucket,
                                                              TVELDateTime AStart,
                                                              TVELDateTime AEnde,
                                                              TVELDateTime ALaengsteDauer) const {
  // Takes over the convention of LaengsteDauer: a negative value means unknown, and the figure
  // from the index is used.
  const TVELDateTime Laengste = ALaengsteDauer >= 0 ? ALaengsteDauer : FLaengste;
  const TVELDateTime DayStart = VELDateOf(AStart);
  // The shortcut must give every change that the plain walk would accept. That fails if the starts
  // are unsorted, if the given duration is shorter than the real longest one, or if the bounds are
  // reversed or NaN; those cases take the slower way below.
  if (FStarts.Sorted && Laengste >= FLaengste && DayStart <= AStart && AStart <= AEnde) {
    // A change overlapping the span ends after the day's start and lasts no
    // longer than the longest: it starts after the bound, and not after
    // the span's end. The walk reaches all of those.
    const TVELDateTime Bound = DayStart - Laengste - OneMSec;
    const std::vector<TVELDateTime>& Starts = FStarts.Values;
    const auto StartOf = [&Starts](std::int32_t APlace) {
      return Starts[static_cast<std::size_t>(APlace)];
    };
    // Both partitions work on the bucket alone and so leave out the search through all changes.
    // They are valid because ascending places have ascending starts here. With a day start of 100,
    // a duration of 2 and AEnde 101, the starts from just below 98 up to and including 101 remain.
    const auto From = std::partition_point(ABucket.begin(), ABucket.end(),
                                           [&](std::int32_t P) { return StartOf(P) < Bound; });
    const auto To = std::partition_point(From, ABucket.end(),
                                         [&](std::int32_t P) { return StartOf(P) <= AEnde; });
    return {From, To};
  }
  // Follows the plain walk step by step, including what it skips for a short duration, so that a
  // result does not depend on whether an index was passed.
  const std::int32_t First = std::max(FindAenderungIndex(AStart, AEnde, ALaengsteDauer), 0);
  if (First >= FCount) {
    return {};
  }
  return PlacesBetween(ABucket, First, Grenze(First, AEnde));
}

std::span<const std::int32_t>
TVELAenderungsindex::TerminKandidaten(const TVELTermin* ALesson, TVELDateTime AStart,
                                      TVELDateTime AEnde, TVELDateTime ALaengsteDauer) const {
  const TBucket* const Found = FTerminBuckets.Find(LessonKey(ALesson));
  if (Found == nullptr) {
    return {};
  }
  return WalkPlaces(*Found, AStart, AEnde, ALaengsteDauer);
}

std::span<const std::int32_t>
TVELAenderungsindex::WeggezogenKandidaten(const TVELTermin* ALesson, TVELDateTime AStart,
                                          TVELDateTime AEnde, TVELDateTime ALaengsteDauer) const {
  // This bucket holds only the moved-away substitutions of the lesson, so most lessons without one
  // are answered without looking at any change.
  const TBucket* const Found = FWeggezogenBuckets.Find(LessonKey(ALesson));
  if (Found == nullptr) {
    return {};
  }
  return WalkPlaces(*Found, AStart, AEnde, ALaengsteDauer);
}

std::span<const std::int32_t>
TVELAenderungsindex::ZuweisungsKandidaten(const TTesselDataObject* AnObject, std::int32_t AnEnd,
                                          TVELDateTime ABound) const {
  if (AnObject == nullptr) {
    return {};
  }
  const auto Found = FZuweisungNeuBuckets.find(AnObject->ID());
  if (Found == FZuweisungNeuBuckets.end()) {
    return {};
  }
  const std::vector<TVELDateTime>& Starts = FZuweisungStarts.Values;
  // A caller may pass an end beyond the list or below zero; the clamp keeps the reads from Starts
  // in range.
  AnEnd = std::clamp(AnEnd, 0, static_cast<std::int32_t>(Starts.size()));
  // The walk stops at the last place before AnEnd whose assignment starts
  // before the bound.
  std::int32_t Stop = -1;
  // For starts 1, 3, 5, 7, a bound of 4 and AnEnd 4, two starts lie before the bound, so Stop is 1
  // and places 2 and 3 remain. If nothing starts before the bound, Stop is -1 and the range begins
  // at place 0.
  if (FZuweisungStarts.Sorted) {
    const auto Before = std::lower_bound(Starts.begin(), Starts.end(), ABound) - Starts.begin();
    Stop = std::min(static_cast<std::int32_t>(Before), AnEnd) - 1;
  } else {
    // Unsorted starts have to be walked from the end. The negated comparison steps over NaN as
    // well, since NaN is not before any bound.
    Stop = AnEnd - 1;
    while (Stop >= 0 && !(Starts[static_cast<std::size_t>(Stop)] < ABound)) {
      --Stop;
    }
  }
  // The place at which the walk stops is left out here, in contrast to the look-up by lesson
  // below, which still includes it.
  return PlacesBetween(Found->second, Stop + 1, AnEnd);
}

std::span<const std::int32_t> TVELAenderungsindex::ZuweisungsKandidaten(const TVELTermin* ALesson,
                                                                        TVELDateTime ABound) const {
  const TBucket* const Found = FZuweisungBuckets.Find(LessonKey(ALesson));
  if (Found == nullptr) {
    return {};
  }
  // The walk from the end tests the last place that starts before the bound,
  // then stops.
  const std::vector<TVELDateTime>& Starts = FZuweisungStarts.Values;
  std::int32_t Lowest = 0;
  // One is subtracted because FindTerminZuweisung tests an assignment before it checks the bound.
  // For starts 1, 3, 5, 7 and bound 4, Lowest is 1, and a bucket 0, 1, 3 gives the places 1 and 3.
  if (FZuweisungStarts.Sorted) {
    Lowest = static_cast<std::int32_t>(std::lower_bound(Starts.begin(), Starts.end(), ABound) -
                                       Starts.begin()) -
             1;
  } else {
    Lowest = static_cast<std::int32_t>(Starts.size()) - 1;
    while (Lowest >= 0 && !(Starts[static_cast<std::size_t>(Lowest)] < ABound)) {
      --Lowest;
    }
  }
  // The bucket's places ascend: those the walk reaches are its last ones.
  const TBucket& Bucket = *Found;
  // If nothing starts before the bound, Lowest is -1 and the whole bucket is returned.
  const auto First = std::lower_bound(Bucket.begin(), Bucket.end(), Lowest);
  // The iterator may be the end of the bucket. std::to_address turns it into a pointer without
  // dereferencing it, and the length is then 0.
  return {std::to_address(First), static_cast<std::size_t>(Bucket.end() - First)};
}

void TVELAenderungsindex::GetKandidaten(const TTesselDataObject* AnObject, std::int32_t AFirst,
                                        TVELDateTime AEnde,
                                        std::vector<std::int32_t>& AList) const {
  AList.clear();
  if (AnObject == nullptr || AFirst < 0 || AFirst >= FCount) {
    return;
  }
  const std::int32_t Stop = Grenze(AFirst, AEnde);
  // Up to three ascending buckets, merged.
  struct TRange {
    TBucket::const_iterator It;
    TBucket::const_iterator End;
  };
  std::vector<TRange> Ranges;
  // Only ranges with a place in [AFirst, Stop) are kept. Their end is still that of the bucket, so
  // the copy and the merge below must observe Stop themselves.
  const auto Take = [&](const TBucket& ABucket) {
    const auto It = std::lower_bound(ABucket.begin(), ABucket.end(), AFirst);
    if (It != ABucket.end() && *It < Stop) {
      Ranges.push_back({It, ABucket.end()});
    }
  };
  if (const auto Found = FBuckets.find(AnObject->ID()); Found != FBuckets.end()) {
    Take(Found->second);
  }
  if (AnObject->Is<TVELKlasse>()) {
    Take(FAlleKlassen);
  }
  if (AnObject->Is<TVELLehrer>()) {
    Take(FAlleLehrer);
  }
  // With a single source there is nothing to merge, and the part before Stop is copied in one go.
  if (Ranges.size() == 1) {
    const auto End = std::lower_bound(Ranges[0].It, Ranges[0].End, Stop);
    AList.assign(Ranges[0].It, End);
    return;
  }
  // Takes the smallest next place of all ranges until none is left before Stop. From 2, 5 and 5, 8
  // with Stop 8 it makes 2, 5. Without any range, Next equals Stop and the loop ends in its first
  // round.
  for (;;) {
    std::int32_t Next = Stop;
    for (const TRange& R : Ranges) {
      if (R.It != R.End && *R.It < Next) {
        Next = *R.It;
      }
    }
    if (Next >= Stop) {
      return;
    }
    AList.push_back(Next);
    // Every range that stands at the place just taken moves on, so a change found in two buckets
    // is listed once.
    for (TRange& R : Ranges) {
      if (R.It != R.End && *R.It == Next) {
        ++R.It;
      }
    }
  }
}

// --- Starts of the assignments ---------------------------------------------------------------

TVELZuweisungsstarts::TVELZuweisungsstarts(const TVELPlan& APlan) : FPlan(&APlan) {
  const TVELZuweisungsliste& List = APlan.Zuweisungen();
  const std::int32_t Count = List.Count();
  FStarts.reserve(static_cast<std::size_t>(Count));
  // The class test follows from the item's type: answered once per type.
  TVELKindMemo Kinds;
  for (std::int32_t I = 0; I < Count; ++I) {
    // Read without the list's cast: an item of another class leaves the
    // walks as they are, to meet it as they always did.
    const TTesselDataObject* const Item = List.TTesselDataList::GetItem(I);
    if (Item == nullptr ||
        !Kinds.Answer(typeid(*Item), [Item] { return Item->Is<TVELZuweisung>(); })) {
      // Unsorted makes WalkEnd answer with the full count, and a duration of -1 is what
      // LaengsteDauer reads as unknown. Both lead the callers back to the plain walk.
      FSorted = false;
      FLaengste = -1;
      return;
    }
    const auto& Z = static_cast<const TVELZuweisung&>(*Item);
    const TVELDateTime Start = Z.Start();
    // NaN counts as falling.
    if (!FStarts.empty() && !(Start >= FStarts.back())) {
      FSorted = false;
    }
    FStarts.push_back(Start);
    FLaengste = std::max(FLaengste, Z.Ende() - Z.Start());
  }
}

// Gives the place from which a walk backwards has to begin. It is only a shortcut: whenever the
// stored starts do not fit the plan, the full count is returned and nothing is left out.
std::int32_t TVELZuweisungsstarts::WalkEnd(const TVELPlan& APlan, TVELDateTime AStart,
                                           TVELDateTime AEnde) const {
  const std::int32_t Count = APlan.Zuweisungen().Count();
  if (!FSorted || FPlan != &APlan || static_cast<std::size_t>(Count) != FStarts.size()) {
    return Count;
  }
  // Overlaps needs the assignment's start at or before one of the bounds.
  const TVELDateTime Last = std::max(AStart, AEnde);
  // std::upper_bound needs an ordered value to compare with, and NaN has no order.
  if (std::isnan(Last)) {
    return Count;
  }
  // For starts 1, 4, 4, 9 and a last bound of 4 the result is 3, so a walk from place 2 downwards
  // still meets both assignments that start at 4.
  return static_cast<std::int32_t>(std::upper_bound(FStarts.begin(), FStarts.end(), Last) -
                                   FStarts.begin());
}

// --- Span searches ----------------------------------------------------------------------------

namespace {

// One pointer per thread, so a scope on one thread neither helps nor disturbs searches on another.
// It is null while no scope is open.
thread_local TVELAenderungsdauerScope* ActiveDauerScope = nullptr;

TVELDateTime ScanLaengsteAenderungsdauer(const TTesselDataList& AChanges) {
  // Starting from 0 also covers the empty list, and a change whose end lies before its start
  // cannot make the result negative. A negative result would be read as unknown by LaengsteDauer.
  TVELDateTime Result = 0;
  // A list of changes gives changes only (its GetItem, which the walk below
  // goes through as well, raises for anything else).
  if (const auto* const Typed = dynamic_cast<const TVELAenderungsliste*>(&AChanges)) {
    const std::int32_t Count = Typed->Count();
    TVELAenderungsLeser Items(*Typed);
    for (std::int32_t I = 0; I < Count; ++I) {
      const TVELAenderung* const C = Items.Get(I);
      Result = std::max(Result, C->Ende() - C->Start());
    }
    return Result;
  }
  // Every page request scans the plan's changes: the class test is answered
  // once per kind of item (the class follows from the item's type).
  TVELKindMemo Kinds;
  const auto IsAenderung = [&](const TTesselDataObject& AnItem) {
    return Kinds.Answer(typeid(AnItem), [&] { return AnItem.Is<TVELAenderung>(); });
  };
  // Reached for a list of a different class. Its items may be null or of other kinds, so each is
  // tested before the cast.
  for (TTesselDataObject* Item : AChanges) {
    if (Item != nullptr && IsAenderung(*Item)) {
      const auto* const C = static_cast<const TVELAenderung*>(Item);
      Result = std::max(Result, C->Ende() - C->Start());
    }
  }
  return Result;
}

} // namespace

// Only the outermost scope becomes active. A nested one leaves the pointer alone, so the answers
// gathered so far stay in use until the outer scope ends.
TVELAenderungsdauerScope::TVELAenderungsdauerScope(const TVELPlan& APlan) noexcept
    : FOuter(ActiveDauerScope) {
  // Only these two lists get a remembered answer. GetLaengsteAenderungsdauer recognises them by
  // address, so the plan has to live as long as the scope.
  FAnswers[0].List = &APlan.Aenderungen();
  FAnswers[1].List = &APlan.Zuweisungen();
  if (FOuter == nullptr) {
    ActiveDauerScope = this;
  }
}

TVELAenderungsdauerScope::~TVELAenderungsdauerScope() {
  // A nested scope was not made active and has nothing to undo. The pointer belongs to the thread,
  // so the scope must end on the thread that opened it.
  if (ActiveDauerScope == this) {
    ActiveDauerScope = FOuter;
  }
}

TVELDateTime GetLaengsteAenderungsdauer(const TTesselDataList& AChanges) {
  if (TVELAenderungsdauerScope* const Scope = ActiveDauerScope) {
    for (TVELAenderungsdauerScope::TAnswer& Answer : Scope->FAnswers) {
      if (Answer.List == &AChanges) {
        const std::int32_t Count = AChanges.Count();
        // The count stands in for the state of the list: adding or removing a change causes a new
        // scan, while lengthening a change in place does not. The scope therefore suits stretches
        // of code that only read the changes.
        if (Answer.Count != Count) {
          Answer.Dauer = ScanLaengsteAenderungsdauer(AChanges);
          Answer.Count = Count;
        }
        return Answer.Dauer;
      }
    }
  }
  // Without a scope, and for lists other than the two it knows, each call reads the whole list.
  return ScanLaengsteAenderungsdauer(AChanges);
}

std::int32_t FindAenderungIndex(const TVELPlan& APlan, TVELDateTime AStart, TVELDateTime AEnde,
                                TVELDateTime ALaengsteDauer) {
  // Every change counts at the middle of the search, which is what the index assumes in its own
  // version as well.
  return FindIndex(APlan, AStart, AEnde, ALaengsteDauer, [](const TVELAenderung&) { return true; });
}

// Differs from FindAenderungIndex only in the bisection, where a substitution with vaFreigestellt
// does not count as a hit. Such a change may still stand at or after the place returned.
std::int32_t FindVertretungIndex(const TVELPlan& APlan, TVELDateTime AStart, TVELDateTime AEnde,
                                 TVELDateTime ALaengsteDauer) {
  return FindIndex(APlan, AStart, AEnde, ALaengsteDauer, [](const TVELAenderung& C) {
    const TVELVertretung* const V = AsVertretung(&C);
    return V == nullptr || V->Fehlstellengrund() != TVELFehlstellengrund::vaFreigestellt;
  });
}

namespace {

// GetTerminAenderungen into whatever AnAdd puts a change into.
template <class TAdd>
bool CollectTerminAenderungen(const TVELTermin* ALesson, TAdd AnAdd, bool APublicOnly,
                              TVELDateTime AStart, TVELDateTime AEnde, TVELDateTime ALaengsteDauer,
                              const TVELDate* AToday, const TVELAenderungsindex* AnIndex) {
  const TVELPlan* const Plan = ALesson != nullptr ? ALesson->Plan() : nullptr;
  if (Plan == nullptr) {
    return false;
  }
  bool Result = false;
  // Shared by both ways of finding candidates, so the index can only save work and not alter the
  // outcome. The visibility test comes last because it may have to look through the absences of
  // classes.
  const auto Take = [&](TVELAenderung* C) {
    // The appointment compared as it is: the candidates are many, and a
    // lesson is only ever its own appointment.
    if (C->ATermin() == ALesson && ChangeOverlaps(*C, AStart, AEnde) &&
        (!APublicOnly ||
         (AToday != nullptr ? IsAenderungSichtbar(C, *AToday) : IsAenderungSichtbar(C)))) {
      AnAdd(C);
      Result = true;
    }
  };
  if (AnIndex != nullptr && AnIndex->Passt(*Plan)) {
    TVELAenderungsLeser Items(Plan->Aenderungen());
    // The places ascend, so the changes are added in list order, just as in the walk below.
    for (const std::int32_t I : AnIndex->TerminKandidaten(ALesson, AStart, AEnde, ALaengsteDauer)) {
      Take(Items.Get(I));
    }
    return Result;
  }
  ForEachCandidate(*Plan, AStart, AEnde, ALaengsteDauer, [&](TVELAenderung* C) {
    Take(C);
    return true;
  });
  return Result;
}

} // namespace

// Appends to AList without clearing it. The result tells whether this call added something,
// whatever the list held before. AToday lets a caller fix one date for many calls; without it the
// visibility test reads the current date for each change.
bool GetTerminAenderungen(const TVELTermin* ALesson, TTesselDataList& AList, bool APublicOnly,
                          TVELDateTime AStart, TVELDateTime AEnde, TVELDateTime ALaengsteDauer,
                          const TVELDate* AToday, const TVELAenderungsindex* AnIndex) {
  return CollectTerminAenderungen(
      ALesson, [&AList](TVELAenderung* C) { AList.Add(C); }, APublicOnly, AStart, AEnde,
      ALaengsteDauer, AToday, AnIndex);
}

bool GetTerminAenderungen(const TVELTermin* ALesson, std::vector<TVELAenderung*>& AList,
                          bool APublicOnly, TVELDateTime AStart, TVELDateTime AEnde,
                          TVELDateTime ALaengsteDauer, const TVELDate* AToday,
                          const TVELAenderungsindex* AnIndex) {
  return CollectTerminAenderungen(
      ALesson, [&AList](TVELAenderung* C) { AList.push_back(C); }, APublicOnly, AStart, AEnde,
      ALaengsteDauer, AToday, AnIndex);
}

// Walks from the end of the assignments, so among several that overlap the span the last one in
// the list wins.
TVELZuweisung* FindTerminZuweisung(const TVELTermin* ALesson, TVELDateTime AStart,
                                   TVELDateTime AEnde, TVELDateTime ALaengsteDauer,
                                   const TVELAenderungsindex* AnIndex,
                                   const TVELZuweisungsstarts* AStarts) {
  const TVELPlan* const Plan = ALesson != nullptr ? ALesson->Plan() : nullptr;
  if (Plan == nullptr) {
    return nullptr;
  }
  const TVELZuweisungsliste& List = Plan->Zuweisungen();
  // An assignment that starts more than the longest duration before AStart
  // ends before it, and so does every one before it.
  const TVELDateTime Bound = AStart - LaengsteDauer(List, ALaengsteDauer) - OneMSec;
  if (AnIndex != nullptr && AnIndex->Passt(*Plan)) {
    const std::span<const std::int32_t> Places = AnIndex->ZuweisungsKandidaten(ALesson, Bound);
    TVELZuweisungsLeser Items(List);
    // The reverse order gives the same winner as the walk below, since the bucket is ascending.
    for (auto It = Places.rbegin(); It != Places.rend(); ++It) {
      const std::int32_t I = *It;
      TVELZuweisung* const Z = Items.Get(I);
      if (Z->ATermin() == ALesson && ChangeOverlaps(*Z, AStart, AEnde)) {
        return Z;
      }
    }
    return nullptr;
  }
  TVELZuweisungsLeser Items(List);
  // AStarts only trims assignments that start too late to overlap. Without it the walk begins at
  // the last one.
  const std::int32_t End =
      AStarts != nullptr ? AStarts->WalkEnd(*Plan, AStart, AEnde) : List.Count();
  for (std::int32_t I = End - 1; I >= 0; --I) {
    TVELZuweisung* const Z = Items.Get(I);
    if (Z->ATermin() == ALesson && ChangeOverlaps(*Z, AStart, AEnde)) {
      return Z;
    }
    // The bound is checked after the match, so the first assignment that starts before it is still
    // tested. ZuweisungsKandidaten for a lesson includes that place for this reason.
    if (Z->Start() < Bound) {
      break;
    }
  }
  return nullptr;
}

// Appends to AList and answers by its count at the end, so a list that already holds something
// gives true even when no change was added. Callers who want to know about this search alone pass
// an empty list.
bool GetObjektAenderungen(const TVELPlan& APlan, const TTesselDataObject* AnObject,
                          TTesselDataList& AList, TVELDateTime AStart, TVELDateTime AEnde,
                          TVELDateTime ALaengsteDauer, const TVELAenderungsindex* AnIndex) {
  // The time is compared first, as that is the least work, then whether the change concerns the
  // object, and last whether it belongs in its timetable. Without an object nothing is added,
  // because IsAenderungFuer is false for null.
  const auto Take = [&](TVELAenderung* C) {
    if (ChangeOverlaps(*C, AStart, AEnde) && IsAenderungFuer(C, AnObject) &&
        KeepsObjektAenderung(*C, AnObject)) {
      AList.Add(C);
    }
  };
  if (AnIndex != nullptr && AnIndex->Passt(APlan)) {
    // The same places as the walk below, less those that cannot concern the
    // object; every test still runs.
    const std::int32_t First = AnIndex->FindAenderungIndex(AStart, AEnde, ALaengsteDauer);
    std::vector<std::int32_t> Places;
    // For an empty list First is -1 and becomes 0, which GetKandidaten refuses as not below the
    // count, leaving Places empty.
    AnIndex->GetKandidaten(AnObject, std::max(First, 0), AEnde, Places);
    TVELAenderungsLeser Items(APlan.Aenderungen());
    for (const std::int32_t I : Places) {
      Take(Items.Get(I));
    }
    return AList.Count() > 0;
  }
  ForEachCandidate(APlan, AStart, AEnde, ALaengsteDauer, [&](TVELAenderung* C) {
    Take(C);
    return true;
  });
  return AList.Count() > 0;
}

bool GetTagesMitteilungen(const TVELPlan& APlan, const TTesselDataObject* AnObject,
                          TTesselDataList& AList, TVELDateTime AStart, TVELDateTime AEnde,
                          TVELDateTime ALaengsteDauer) {
  AList.Clear();
  // The days asked run from AStart's to the day before AEnde; a message of a
  // later day cannot meet them.
  const TVELDateTime LastDay = VELDateOf(std::max(AStart, AEnde - 1));
  bool Result = false;
  const TVELAenderungsliste& List = APlan.Aenderungen();
  // AStart is passed on as it is; FindIndex itself goes back to the start of the day, so a message
  // that began earlier that day is not missed.
  const std::int32_t First = FindAenderungIndex(APlan, AStart, AEnde, ALaengsteDauer);
  for (std::int32_t I = std::max(First, 0); I < List.Count(); ++I) {
    TVELAenderung* const C = List.GetItem(I);
    // With AStart 10 and AEnde 12 the last day is 11: a message starting at any time on day 11 is
    // tested, and one starting on day 12 ends the walk.
    if (VELDateOf(C->Start()) > LastDay) {
      break;
    }
    // Without an object the messages for everyone are collected. This is unlike
    // GetObjektAenderungen, where null finds nothing.
    if (C->Is<TVELMitteilung>() && static_cast<TVELMitteilung*>(C)->Ganztaegig() &&
        (AnObject == nullptr || IsAenderungFuer(C, AnObject)) &&
        DatesOverlap(C->Start(), C->Ende(), AStart, AEnde - 1)) {
      AList.Add(C);
      Result = true;
    }
  }
  return Result;
}

TVELAufsichtsVertretung* FindAufsichtsVertretung(const TVELPlan& APlan, const TVELLehrer* ATeacher,
                                                 const TVELAufsicht* ASupervision,
                                                 TVELDateTime AStart, TVELDateTime AEnde,
                                                 TVELDateTime ALaengsteDauer) {
  // With neither criterion given, a comparison with null could match substitutions that lack a
  // teacher, so the search is not begun.
  if (ASupervision == nullptr && ATeacher == nullptr) {
    return nullptr;
  }
  TVELAufsichtsVertretung* Result = nullptr;
  ForEachCandidate(APlan, AStart, AEnde, ALaengsteDauer, [&](TVELAenderung* C) {
    if (C->Is<TVELAufsichtsVertretung>() && ChangeOverlaps(*C, AStart, AEnde)) {
      auto* const S = static_cast<TVELAufsichtsVertretung*>(C);
      // A given supervision decides alone and the teacher is then ignored. The teacher compared is
      // the substitute named in the change, not the one of the supervision.
      if (ASupervision != nullptr ? S->Aufsicht() == ASupervision : S->Lehrer() == ATeacher) {
        Result = S;
        // Returning false ends the walk, so the first match in list order is the result.
        return false;
      }
    }
    return true;
  });
  return Result;
}

std::int32_t FindFehlzeitIndex(const TVELPlanobjekt* AnObject, TVELDateTime AStart,
                               TVELDateTime AEnde) {
  if (AnObject == nullptr) {
    return -1;
  }
  const TVELFehlzeitenliste& List = AnObject->Fehlzeiten();
  // A plain scan from the front: it needs no order and no longest duration, and a long absence
  // that began early is found as well. The result is the first place whose absence overlaps, or
  // -1.
  for (std::int32_t I = 0; I < List.Count(); ++I) {
    const TVELFehlzeit* const F = List.GetFehlzeit(I);
    if (Overlaps(F->Start(), F->Ende(), AStart, AEnde)) {
      return I;
    }
  }
  return -1;
}

TVELFehlzeit* FindFehlzeit(const TVELPlanobjekt* AnObject, const TVELVeranstaltung* AnEvent,
                           bool APublicOnly, const TVELFehlzeit* AExcluded, TVELDateTime AStart,
                           TVELDateTime AEnde) {
  TVELFehlzeit* Result = nullptr;
  ForEachFehlzeit(AnObject, AnEvent, APublicOnly, AExcluded, AStart, AEnde,
                  [&Result](TVELFehlzeit* F) {
                    // Keeps the first accepted absence and stops. The filters for event, publicity
                    // and exclusion have been applied before the visitor is called.
                    Result = F;
                    return false;
                  });
  return Result;
}

bool GetObjektFehlzeiten(const TVELPlanobjekt* AnObject, const TVELVeranstaltung* AnEvent,
                         bool APublicOnly, TVELDateTime AStart, TVELDateTime AEnde,
                         TTesselDataList& AList) {
  // Starts from an empty list, so the count at the end speaks for this object only.
  // GetTerminFehlzeiten below appends instead.
  AList.Clear();
  ForEachFehlzeit(AnObject, AnEvent, APublicOnly, nullptr, AStart, AEnde,
                  [&AList](TVELFehlzeit* F) {
                    AList.Add(F);
                    return true;
                  });
  return AList.Count() > 0;
}

// Adds to what AList already holds, and the result is true for any filled list. A caller can
// gather the absences of several lessons in one list this way.
bool GetTerminFehlzeiten(const TVELTermin* ALesson, const TVELFehlzeit* AExcluded, bool APublicOnly,
                         TTesselDataList& AList, TVELDateTime AStart, TVELDateTime AEnde) {
  AddTerminFehlzeiten(ALesson, AExcluded, APublicOnly, AStart, AEnde,
                      [&AList](TVELFehlzeit* F) { AList.Add(F); });
  return AList.Count() > 0;
}

bool GetTerminFehlzeiten(const TVELTermin* ALesson, const TVELFehlzeit* AExcluded, bool APublicOnly,
                         std::vector<TVELFehlzeit*>& AList, TVELDateTime AStart,
                         TVELDateTime AEnde) {
  AddTerminFehlzeiten(ALesson, AExcluded, APublicOnly, AStart, AEnde,
                      [&AList](TVELFehlzeit* F) { AList.push_back(F); });
  return !AList.empty();
}

// For an absence from 3 to 8 and a span from 5 to 10 the outputs are 5 and 8. Without an overlap
// both are set to 0, so the caller does not go on with old values.
bool ClipFehlzeit(const TVELFehlzeit* AnAbsence, TVELDateTime& AFrom, TVELDateTime& ATo,
                  TVELDateTime AStart, TVELDateTime AEnde) {
  if (AnAbsence == nullptr || !Overlaps(AnAbsence->Start(), AnAbsence->Ende(), AStart, AEnde)) {
    AFrom = 0;
    ATo = 0;
    return false;
  }
  AFrom = std::max(AnAbsence->Start(), AStart);
  ATo = std::min(AnAbsence->Ende(), AEnde);
  return true;
}

bool HasUeberschneidendeFehlzeit(const TVELFehlzeit* AnAbsence) {
  if (AnAbsence == nullptr) {
    return false;
  }
  const TVELVeranstaltung* Event = nullptr;
  // A class absence tied to a course is compared as that course would see it: absences of the same
  // class for a different course do not conflict. Teacher and room absences have no event, and
  // other kinds are answered with false.
  if (AnAbsence->Is<TVELKlassenfehlzeit>()) {
    Event = static_cast<const TVELKlassenfehlzeit*>(AnAbsence)->Kurs();
  } else if (!AnAbsence->Is<TVELLehrerfehlzeit>() && !AnAbsence->Is<TVELRaumfehlzeit>()) {
    return false;
  }
  // The absence excludes itself, as it would otherwise be found as its own overlap. Absences that
  // are not public count too.
  return FindFehlzeit(AnAbsence->Objekt(), Event, false, AnAbsence, AnAbsence->Start(),
                      AnAbsence->Ende()) != nullptr;
}

TVELAenderung* FindTerminAenderung(const TVELTermin* ALesson) {
  const TVELPlan* const Plan = ALesson != nullptr ? ALesson->Plan() : nullptr;
  if (Plan == nullptr) {
    return nullptr;
  }
  // Looks through all changes without regard to dates, since a change of any day can refer to the
  // lesson. DeleteTerminAenderungen calls this again after each removal until it gives null.
  for (TTesselDataObject* Item : Plan->Aenderungen()) {
    auto* const C = static_cast<TVELAenderung*>(Item);
    if (C->Termin() == ALesson) {
      return C;
    }
    // A substitution also refers to a lesson it moves into or exchanges with. Leaving these out
    // would keep pointers to the lesson after its changes are deleted.
    if (const TVELVertretung* const V = AsVertretung(C);
        V != nullptr && (V->NeuerTermin() == ALesson || V->TauschTermin() == ALesson)) {
      return C;
    }
  }
  return nullptr;
}

// --- Predicates on changes --------------------------------------------------------------------

bool IsNichtOeffentlich(const TVELAenderung* AChange) {
  return AChange != nullptr && AChange->IsNotPublic();
}

// IncSchultage makes no step from the last day of the timetable period on and
// then gives the default 0: with release required and a day limit, no change
// is published after the end of the period.
bool IsInPublishScope(const TVELPlan& APlan, TVELDateTime ADate, TVELDate AToday) {
  const TVELEinstellungen& Settings = APlan.Einstellungen();
  // The limit applies only if changes must be released and a number of days is set; 0 stands for
  // no limit. The date has to lie before the day that IncSchultage returns, so that day itself is
  // outside.
  return !Settings.AenderungenFreigeben() || Settings.PublishDaysScope() == 0 ||
         VELDateOf(ADate) < IncSchultage(APlan, Settings.PublishDaysScope(), AToday, 0);
}

bool IsInPublishScope(const TVELPlan& APlan, TVELDateTime ADate) {
  return IsInPublishScope(APlan, ADate, Date());
}

bool IsFachOhneVertretung(const TVELAenderung* AChange) {
  // Each link may be missing: no change, no lesson or no subject leads to false.
  const TVELTermin* const Lesson = AChange != nullptr ? AChange->Termin() : nullptr;
  const TVELFach* const Fach = Lesson != nullptr ? Lesson->Fach() : nullptr;
  return Fach != nullptr && (Fach->KeineVertretung() || Fach->Vertretungsbereitschaft());
}

bool HatKeineFehlendenLehrer(const TVELVertretung* ASubstitution) {
  if (ASubstitution == nullptr) {
    return true;
  }
  // Counts only teachers of the original lesson who are also listed as missing. A missing room or
  // class, or a missing teacher who is not in Original, leaves the answer true.
  for (TTesselDataObject* Item : ASubstitution->Original()) {
    if (Item != nullptr && Item->Is<TVELLehrer>() && ASubstitution->Fehlend().Contains(Item)) {
      return false;
    }
  }
  return true;
}

namespace {

// A substitution that fills nothing yet.
bool IsLeereVertretung(const TVELVertretung& V) {
  // All parts must hold together. One new object, a new subject or another lesson is enough to
  // count as filled, and so is a missing teacher from the original ones.
  return (V.Vertretungsmerkmal() == TVELVertretungsmerkmal::vmKein ||
          V.Vertretungsmerkmal() == TVELVertretungsmerkmal::vmKlasseFehlt) &&
         V.NeuerTermin() == nullptr && V.TauschTermin() == nullptr && V.NeuesFach() == nullptr &&
         V.Neu().Count() == 0 && HatKeineFehlendenLehrer(&V);
}

} // namespace

// Differs from IsOffeneVertretung in one case: if the classes are absent, the substitution is
// unfilled here but not open there. Null and other kinds of change give true in both.
bool IsUnbesetzteVertretung(const TVELAenderung* AChange) {
  const TVELVertretung* const V = AsVertretung(AChange);
  return V == nullptr || IsAenderungKlassenAbwesend(V) || IsLeereVertretung(*V);
}

bool IsOffeneVertretung(const TVELAenderung* AChange) {
  const TVELVertretung* const V = AsVertretung(AChange);
  return V == nullptr || (!IsAenderungKlassenAbwesend(V) && IsLeereVertretung(*V));
}

bool IsAenderungOffen(const TVELAenderung* AChange) {
  if (AChange == nullptr) {
    return false;
  }
  // An invalid change counts as open here, while IsOffeneAenderung below accepts aeOpen only.
  const TVELAenderungsStatus Status = AChange->Status();
  if (Status == TVELAenderungsStatus::aeOpen || Status == TVELAenderungsStatus::aeInvalid) {
    return true;
  }
  // The kind has to be tested first because IsOffeneVertretung is true for every other kind. A
  // substitution with a cancellation reason is settled even though nothing fills it.
  return AChange->Is<TVELVertretung>() && AChange->Vertretungsentfall() == nullptr &&
         IsOffeneVertretung(AChange);
}

bool IsAenderungSichtbar(const TVELAenderung* AChange, TVELDate AToday) {
  // No change means nothing to hide, so an entry without one counts as visible.
  if (AChange == nullptr) {
    return true;
  }
  if (IsNichtOeffentlich(AChange) || IsAenderungOffen(AChange) ||
      IsOffeneAenderung(AChange, nullptr)) {
    return false;
  }
  const TVELPlan* const Plan = AChange->Plan();
  // Where changes need no release, passing the tests above is enough. Otherwise the status must be
  // aePublished and the end of the change must lie within the published days.
  if (Plan == nullptr || !Plan->Einstellungen().AenderungenFreigeben()) {
    return true;
  }
  // Past the end of the timetable period the day limit is 0 (see
  // IsInPublishScope): nothing is shown.
  return AChange->Status() == TVELAenderungsStatus::aePublished &&
         IsInPublishScope(*Plan, AChange->Ende(), AToday);
}

bool IsAenderungSichtbar(const TVELAenderung* AChange) {
  return IsAenderungSichtbar(AChange, Date());
}

bool IsRaumaenderung(const TVELAenderung* AChange) {
  return AChange != nullptr && AChange->Is<TVELRaumaenderung>();
}

bool IsZusatzOhneFach(const TVELAenderung* AChange) {
  return AChange != nullptr && AChange->Is<TVELZusatzunterricht>() &&
         AChange->NeuesFach() == nullptr;
}

// The list Fehlend is used for gaps as well, so the reason must be checked along with it.
bool IsFreigestellt(const TTesselDataObject* AnObject, const TVELAenderung* AChange) {
  const TVELVertretung* const V = AsVertretung(AChange);
  return V != nullptr && AnObject != nullptr &&
         V->Fehlstellengrund() == TVELFehlstellengrund::vaFreigestellt &&
         V->Fehlend().Contains(AnObject);
}

bool IsFehlendesObjekt(const TTesselDataObject* AnObject, const TVELAenderung* AChange) {
  if (AnObject == nullptr || AChange == nullptr) {
    return false;
  }
  if (const TVELVertretung* const V = AsVertretung(AChange)) {
    // A linked absence decides alone. If it belongs to a different object the answer is false, and
    // the gap reason is not consulted.
    if (V->Fehlzeit() != nullptr) {
      return AbsentObject(*V) == AnObject;
    }
    // The reason tells where the missing objects are recorded: for a moved or exchanged lesson it
    // is everything in Original, for a release or a gap the list Fehlend.
    switch (V->Fehlstellengrund()) {
    case TVELFehlstellengrund::vaWeggezogen:
    case TVELFehlstellengrund::vaTausch:
      return V->Original().Contains(AnObject);
    case TVELFehlstellengrund::vaFreigestellt:
    case TVELFehlstellengrund::vaFehlstelle:
      return V->Fehlend().Contains(AnObject);
    // In a teacher and room exchange only the exchanged half is missing. With the teacher flag
    // alone, a teacher of the lesson gives true and its room gives false.
    case TVELFehlstellengrund::vaLehrerRaumTausch: {
      const TVELTermin* const Lesson = V->Termin();
      if (Lesson == nullptr) {
        return false;
      }
      return (V->TauschTerminLehrer() && AnObject->Is<TVELLehrer>() &&
              Lesson->Lehrer().Contains(AnObject)) ||
             (V->TauschTerminRaum() && AnObject->Is<TVELRaum>() &&
              Lesson->Raeume().Contains(AnObject));
    }
    default:
      return false;
    }
  }
  if (AChange->Is<TVELAufsichtsVertretung>()) {
    const TVELAufsicht* const Supervision = AChange->Aufsicht();
    return Supervision != nullptr && Supervision->Lehrer() == AnObject;
  }
  if (AChange->Is<TVELZusatzunterricht>()) {
    // As with substitutions, a linked absence takes precedence, and Fehlend is read only without
    // one.
    return AChange->Fehlzeit() != nullptr ? AbsentObject(*AChange) == AnObject
                                          : AChange->Fehlend().Contains(AnObject);
  }
  if (AChange->Is<TVELRaumaenderung>()) {
    const TVELTermin* const Lesson = AChange->Termin();
    // A room change puts every room of the lesson in question, so each of them counts as missing.
    return Lesson != nullptr && Lesson->Raeume().Contains(AnObject);
  }
  return false;
}

TVELPlanobjekt* GetFehlendesObjekt(const TVELAenderung* AChange) {
  if (AChange == nullptr) {
    return nullptr;
  }
  const auto FirstFehlend = [AChange]() -> TVELPlanobjekt* {
    return AChange->Fehlend().Count() > 0 ? AChange->Fehlend().GetItem(0) : nullptr;
  };
  if (const TVELVertretung* const V = AsVertretung(AChange)) {
    if (V->Fehlzeit() != nullptr) {
      return V->Fehlzeit()->Objekt();
    }
    const TVELFehlstellengrund Grund = V->Fehlstellengrund();
    // For a moved or exchanged lesson the result is null, although IsFehlendesObjekt can be true
    // for several objects there: no single one stands for the change.
    return Grund == TVELFehlstellengrund::vaFreigestellt ||
                   Grund == TVELFehlstellengrund::vaFehlstelle
               ? FirstFehlend()
               : nullptr;
  }
  if (AChange->Is<TVELAufsichtsVertretung>()) {
    const TVELAufsicht* const Supervision = AChange->Aufsicht();
    return Supervision != nullptr ? Supervision->Lehrer() : nullptr;
  }
  if (AChange->Is<TVELZusatzunterricht>()) {
    return AChange->Fehlzeit() != nullptr ? AChange->Fehlzeit()->Objekt() : FirstFehlend();
  }
  if (AChange->Is<TVELRaumaenderung>()) {
    const TVELTermin* const Lesson = AChange->Termin();
    // Names the first room only. IsFehlendesObjekt, by contrast, accepts each room of the lesson.
    return Lesson != nullptr && Lesson->Raeume().Count() > 0 ? Lesson->Raeume().GetItem(0)
                                                             : nullptr;
  }
  return nullptr;
}

// The wider of the two relations: it takes in those who take part in the original lesson, whereas
// IsAenderungFuer looks at the outcome of the change only.
bool IsAenderungsTeilnehmer(const TVELAenderung* AChange, const TTesselDataObject* AnObject) {
  if (AChange == nullptr || AnObject == nullptr) {
    return false;
  }
  if (AChange->Is<TVELMitteilung>()) {
    const auto* const M = static_cast<const TVELMitteilung*>(AChange);
    return (M->AlleKlassen() && AnObject->Is<TVELKlasse>()) ||
           (M->AlleLehrer() && AnObject->Is<TVELLehrer>()) || M->Neu().Contains(AnObject);
  }
  if (AChange->Is<TVELZusatzAenderung>()) {
    return AChange->Original().Contains(AnObject) || AChange->Neu().Contains(AnObject) ||
           AChange->Fehlend().Contains(AnObject);
  }
  if (AChange->Is<TVELAufsichtsVertretung>()) {
    const TVELAufsicht* const Supervision = AChange->Aufsicht();
    // Both the replaced and the substitute teacher take part. If the supervision is missing, the
    // answer is false even for the substitute.
    return Supervision != nullptr &&
           (Supervision->Lehrer() == AnObject ||
            static_cast<const TVELAufsichtsVertretung*>(AChange)->Lehrer() == AnObject);
  }
  if (AChange->Is<TVELRaumaenderung>()) {
    const TVELTermin* const Lesson = AChange->Termin();
    if (static_cast<const TVELRaumaenderung*>(AChange)->Raum() == AnObject ||
        TerminBetrifft(Lesson, AnObject)) {
      return true;
    }
    const TVELKlassenliste* const Klassen = Lesson != nullptr ? Lesson->Klassen() : nullptr;
    // A lesson without classes is taken to concern every class. TVELAenderungsfilter repeats this
    // rule and has to be kept in step with it.
    return Lesson != nullptr && (Klassen == nullptr || Klassen->Count() == 0) &&
           AnObject->Is<TVELKlasse>();
  }
  if (const TVELVertretung* const V = AsVertretung(AChange)) {
    return TerminBetrifft(V->Termin(), AnObject) || TerminBetrifft(V->NeuerTermin(), AnObject) ||
           V->Neu().Contains(AnObject) || V->Fehlend().Contains(AnObject);
  }
  return false;
}

bool IsAenderungFuerStammobjekt(const TVELAenderung* AChange, const TVELTeam* ATeam) {
  if (AChange == nullptr || ATeam == nullptr) {
    return false;
  }
  // Worked out once up front because most of the branches below use it.
  const bool NeuInTeam = AnyObjectInTeamReduced(AChange->Neu(), ATeam);
  if (AChange->Is<TVELMitteilung>()) {
    const auto* const M = static_cast<const TVELMitteilung*>(AChange);
    const TVELPlan* const Plan = M->Plan();
    // A message to all classes concerns the team if any class of the plan belongs to it, and
    // likewise for teachers. Without a plan only the objects named in the message count.
    return (M->AlleKlassen() && Plan != nullptr &&
            AnyObjectInTeamReduced(Plan->Klassen(), ATeam)) ||
           (M->AlleLehrer() && Plan != nullptr && AnyObjectInTeamReduced(Plan->Lehrer(), ATeam)) ||
           NeuInTeam;
  }
  // Stands before the more general-looking test below on purpose of result: a change that passes
  // both tests is judged here, where Original counts too.
  if (AChange->Is<TVELZusatzunterricht>()) {
    return NeuInTeam || AnyObjectInTeamReduced(AChange->Original(), ATeam);
  }
  if (AChange->Is<TVELZusatzAenderung>()) {
    return NeuInTeam;
  }
  if (AChange->Is<TVELAufsichtsVertretung>()) {
    const TVELLehrer* const Substitute =
        static_cast<const TVELAufsichtsVertretung*>(AChange)->Lehrer();
    // Only the substitute decides. The team of the teacher being replaced plays no part.
    return Substitute != nullptr && IsInTeamReduced(*Substitute, ATeam);
  }
  if (AChange->Is<TVELRaumaenderung>()) {
    const TVELTermin* const Lesson = AChange->Termin();
    return Lesson != nullptr && AnyKlasseInTeam(*Lesson, ATeam);
  }
  if (const TVELVertretung* const V = AsVertretung(AChange)) {
    return (V->Termin() != nullptr && AnyKlasseInTeam(*V->Termin(), ATeam)) ||
           (V->NeuerTermin() != nullptr && AnyKlasseInTeam(*V->NeuerTermin(), ATeam)) || NeuInTeam;
  }
  return false;
}

bool IsAenderungFuerListe(const TVELAenderung* AChange, const TTesselDataList* AObjects) {
  if (AChange == nullptr || AObjects == nullptr) {
    return false;
  }
  const bool IsMessage = AChange->Is<TVELMitteilung>();
  for (TTesselDataObject* Item : *AObjects) {
    if (Item == nullptr) {
      continue;
    }
    // Messages are compared with the listed item itself, even if it is a team, so the members of
    // the team are not looked at in that case.
    if (IsMessage) {
      if (IsAenderungsTeilnehmer(AChange, Item)) {
        return true;
      }
    } else if (Item->Is<TVELTeam>()) {
      // Teams are taken before the test for plan objects, so an item that is both is judged by its
      // members.
      if (IsAenderungFuerStammobjekt(AChange, static_cast<const TVELTeam*>(Item))) {
        return true;
      }
    } else if (Item->Is<TVELPlanobjekt>() && IsAenderungsTeilnehmer(AChange, Item)) {
      return true;
    }
  }
  return false;
}

std::size_t TVELAenderungsfilter::TGuidHash::operator()(const TGUID& AnID) const noexcept {
  // The three parts occupy separate bits, D1 the upper 32, D2 the next 16 and D3 the lowest 16, so
  // nothing is lost before the bytes are mixed in.
  std::uint64_t H = (static_cast<std::uint64_t>(AnID.D1) << 32) ^
                    (static_cast<std::uint64_t>(AnID.D2) << 16) ^ AnID.D3;
  for (const std::uint8_t Byte : AnID.D4) {
    // Multiplication binds tighter than xor, so H is multiplied first and the byte is xored into
    // the product.
    H = H * 1099511628211ULL ^ Byte;
  }
  // Folds higher bits into the lower ones, which are the ones that matter when a table picks its
  // bucket from the low end of the hash.
  return static_cast<std::size_t>(H ^ (H >> 29));
}

// Prepares a faster test for lists made up of classes only. The pointer to the list is kept for
// the general way, so the list has to outlive the filter; the class IDs are a copy, and later
// additions to the list do not reach them.
TVELAenderungsfilter::TVELAenderungsfilter(const TTesselDataList* AObjects) : FObjects(AObjects) {
  if (AObjects == nullptr || AObjects->IsEmpty()) {
    return;
  }
  // The walk of IsAenderungFuerListe takes every item of such a list as a
  // plan object that is no team: the participant test of a class.
  for (const TTesselDataObject* const Item : *AObjects) {
    if (Item == nullptr || !Item->Is<TVELKlasse>() || Item->Is<TVELTeam>() ||
        !Item->Is<TVELPlanobjekt>()) {
      // One item of another kind, or a null, makes the fast way unusable for the whole list, and
      // the IDs gathered so far are dropped.
      FKlassen.clear();
      return;
    }
    FKlassen.insert(Item->ID());
  }
  // Set only after all items have passed, so Betrifft cannot work with half of the IDs.
  FNurKlassen = true;
}

bool TVELAenderungsfilter::AnyIn(const TTesselDataList& AList) const {
  for (const TTesselDataObject* const Item : AList) {
    if (Item != nullptr && FKlassen.contains(Item->ID())) {
      return true;
    }
  }
  return false;
}

bool TVELAenderungsfilter::EventClassesIn(const TVELTermin* ALesson) const {
  // TerminBetrifft for a class: the lesson's event's classes.
  const TVELVeranstaltung* const Event = ALesson != nullptr ? ALesson->Veranstaltung() : nullptr;
  return Event != nullptr && AnyIn(Event->Klassen());
}

bool TVELAenderungsfilter::Betrifft(const TVELAenderung* AChange) const {
  // Both ways must give the same answer. A change to the rules in IsAenderungsTeilnehmer has to be
  // made below as well.
  if (!FNurKlassen) {
    return IsAenderungFuerListe(AChange, FObjects);
  }
  if (AChange == nullptr) {
    return false;
  }
  // IsAenderungsTeilnehmer for some class of the list, branch by branch;
  // teachers, rooms and supervisions are never one of them.
  if (AChange->Is<TVELMitteilung>()) {
    const auto* const M = static_cast<const TVELMitteilung*>(AChange);
    // The list holds at least one class here, so a message to all classes concerns it without a
    // look at the IDs.
    return M->AlleKlassen() || AnyIn(M->Neu());
  }
  if (AChange->Is<TVELZusatzAenderung>()) {
    return AnyIn(AChange->Original()) || AnyIn(AChange->Neu()) || AnyIn(AChange->Fehlend());
  }
  if (AChange->Is<TVELAufsichtsVertretung>()) {
    return false;
  }
  if (AChange->Is<TVELRaumaenderung>()) {
    const TVELTermin* const Lesson = AChange->Termin();
    if (EventClassesIn(Lesson)) {
      return true;
    }
    const TVELKlassenliste* const Klassen = Lesson != nullptr ? Lesson->Klassen() : nullptr;
    // With no classes in the lesson every class is concerned, and so is each list that gets here.
    return Lesson != nullptr && (Klassen == nullptr || Klassen->Count() == 0);
  }
  if (const TVELVertretung* const V = AsVertretung(AChange)) {
    return EventClassesIn(V->Termin()) || EventClassesIn(V->NeuerTermin()) || AnyIn(V->Neu()) ||
           AnyIn(V->Fehlend());
  }
  return false;
}

bool IsAenderungFuer(const TVELAenderung* AChange, const TTesselDataObject* AnObject) {
  // The result is false without an object, so callers that mean everyone by null have to test that
  // first, as GetTagesMitteilungen does.
  if (AChange == nullptr || AnObject == nullptr) {
    return false;
  }
  const bool InNeu = AChange->Neu().Contains(AnObject);
  if (AChange->Is<TVELMitteilung>()) {
    const auto* const M = static_cast<const TVELMitteilung*>(AChange);
    return (M->AlleKlassen() && AnObject->Is<TVELKlasse>()) ||
           (M->AlleLehrer() && AnObject->Is<TVELLehrer>()) || InNeu;
  }
  if (AChange->Is<TVELZusatzunterricht>()) {
    return AChange->Original().Contains(AnObject) || InNeu ||
           AChange->Fehlend().Contains(AnObject) || AChange->NeuesFach() == AnObject;
  }
  // A room change concerns the objects in Neu only. The teachers and classes of its lesson are
  // found through IsAenderungsTeilnehmer and not here.
  if (AChange->Is<TVELZusatzAenderung>() || AChange->Is<TVELRaumaenderung>()) {
    return InNeu;
  }
  if (AChange->Is<TVELAufsichtsVertretung>()) {
    return static_cast<const TVELAufsichtsVertretung*>(AChange)->Lehrer() == AnObject;
  }
  if (const TVELVertretung* const V = AsVertretung(AChange)) {
    // The original lesson is left out: its teacher is not concerned by the result unless listed as
    // missing or new. Every object accepted here must also be filed by the constructor of
    // TVELAenderungsindex.
    return TerminBetrifft(V->NeuerTermin(), AnObject) || InNeu || V->Fehlend().Contains(AnObject) ||
           V->NeuesFach() == AnObject;
  }
  return false;
}

bool IsObjektInAenderung(const TTesselDataObject* AnObject, const TVELAenderung* AChange) {
  return IsAenderungFuer(AChange, AnObject);
}

bool IsOffeneAenderung(const TVELAenderung* AChange, const TVELFehlzeit* AnAbsence) {
  if (AChange == nullptr) {
    return false;
  }
  const bool Kind = AChange->Is<TVELVertretung>() || AChange->Is<TVELAufsichtsVertretung>() ||
                    AChange->Is<TVELZusatzunterricht>() || AChange->Is<TVELRaumaenderung>();
  // The cheap tests first; the absence test walks the classes' absences.
  return Kind && AChange->Status() == TVELAenderungsStatus::aeOpen &&
         (AnAbsence == nullptr || AChange->Fehlzeit() == AnAbsence) &&
         !IsAenderungKlassenAbwesend(AChange);
}

// Asks about the whole plan: the null passed on takes away the restriction to one absence.
bool HasOffeneAenderungen(const TVELPlan& APlan) {
  return HasOffeneAenderungen(APlan, nullptr);
}

bool HasOffeneAenderungen(const TVELPlan& APlan, const TVELFehlzeit* AnAbsence) {
  for (TTesselDataObject* Item : APlan.Aenderungen()) {
    if (IsOffeneAenderung(static_cast<const TVELAenderung*>(Item), AnAbsence)) {
      return true;
    }
  }
  return false;
}

bool IsKlassenAbwesend(const TVELTermin* ALesson, const TVELKlasse* AExcepted, TVELDateTime AStart,
                       TVELDateTime AEnde, bool APublicOnly) {
  const TVELKlassenliste* const Klassen = ALesson != nullptr ? ALesson->Klassen() : nullptr;
  // A lesson without classes is not counted as having all of them absent. Falling through to the
  // loop would give true for an empty list.
  if (Klassen == nullptr || Klassen->Count() == 0) {
    return false;
  }
  const TVELVeranstaltung* const Event = ALesson->Veranstaltung();
  for (TTesselDataObject* Item : *Klassen) {
    const auto* const Klasse = static_cast<const TVELKlasse*>(Item);
    // The excepted class is treated as if it were away. For classes A and B with A excepted the
    // result depends on B alone, and with A as the only class it is true.
    if (Klasse != AExcepted && !IsObjektAbwesend(Klasse, Event, AStart, AEnde, APublicOnly)) {
      return false;
    }
  }
  return true;
}

bool IsAenderungKlassenAbwesend(const TVELAenderung* AChange, bool APublicOnly) {
  if (AChange == nullptr) {
    return false;
  }
  // The time span is that of the change, not of the lesson, so the absence is looked up for the
  // days on which the change applies.
  const auto Absent = [AChange, APublicOnly](const TVELTermin* ALesson) {
    return ALesson != nullptr &&
           IsKlassenAbwesend(ALesson, nullptr, AChange->Start(), AChange->Ende(), APublicOnly);
  };
  if (const TVELVertretung* const V = AsVertretung(AChange)) {
    // Either lesson is enough: if the classes of the new lesson or those of the original one are
    // all away, the substitution counts as without classes.
    return Absent(V->NeuerTermin()) || Absent(V->Termin());
  }
  if (AChange->Is<TVELRaumaenderung>()) {
    return Absent(AChange->Termin());
  }
  return false;
}

bool IsObjektAbwesend(const TVELPlanobjekt* AnObject, const TVELVeranstaltung* AnEvent,
                      TVELDateTime AStart, TVELDateTime AEnde, bool APublicOnly) {
  const TVELFehlzeit* const F =
      FindFehlzeit(AnObject, AnEvent, APublicOnly, nullptr, AStart, AEnde);
  if (F == nullptr) {
    return false;
  }
  // A room absence makes the room missing only when it is not available.
  return !F->Is<TVELRaumfehlzeit>() || static_cast<const TVELRaumfehlzeit*>(F)->NichtVerfuegbar();
}

bool IsTerminWeggezogen(const TVELTermin* ALesson, TVELDateTime AStart, TVELDateTime AEnde,
                        TVELDateTime ALaengsteDauer, const TVELAenderungsindex* AnIndex) {
  const TVELPlan* const Plan = ALesson != nullptr ? ALesson->Plan() : nullptr;
  if (Plan == nullptr) {
    return false;
  }
  const auto MovesAway = [&](const TVELAenderung* C) {
    // The comparison of two pointers comes first, as the walk passes through many changes of other
    // lessons.
    if (C->ATermin() != ALesson) {
      return false;
    }
    const TVELVertretung* const V = AsVertretung(C);
    return V != nullptr && ChangeOverlaps(*V, AStart, AEnde) &&
           (V->Vertretungsmerkmal() == TVELVertretungsmerkmal::vmWeggezogen ||
            V->Fehlstellengrund() == TVELFehlstellengrund::vaWeggezogen);
  };
  // The bucket is narrowed to moved-away substitutions, but overlap and lesson are still tested,
  // since the places come from a widened span.
  if (AnIndex != nullptr && AnIndex->Passt(*Plan)) {
    TVELAenderungsLeser Items(Plan->Aenderungen());
    for (const std::int32_t I :
         AnIndex->WeggezogenKandidaten(ALesson, AStart, AEnde, ALaengsteDauer)) {
      if (MovesAway(Items.Get(I))) {
        return true;
      }
    }
    return false;
  }
  bool Result = false;
  ForEachCandidate(*Plan, AStart, AEnde, ALaengsteDauer, [&](TVELAenderung* C) {
    // Overwriting the result is harmless, because the walk stops at the first true one. If it runs
    // to its end, the last value is false.
    Result = MovesAway(C);
    return !Result;
  });
  return Result;
}

// --- Predicates and helpers on entries --------------------------------------------------------

bool IsOffeneFehlzeit(const TVELPlaneintrag* AnEntry) {
  if (AnEntry == nullptr) {
    return false;
  }
  const TVELAenderung* const C = AnEntry->Aenderung();
  const bool IsRaum = C != nullptr && C->Is<TVELRaumaenderung>();
  const bool IsZusatz = C != nullptr && C->Is<TVELZusatzunterricht>();
  if (C != nullptr) {
    const TVELAenderungsStatus Status = C->Status();
    // A closed or invalid change, a message, or absent classes leave nothing to fill, whatever the
    // lists of the entry say.
    if (Status == TVELAenderungsStatus::aeClosed || Status == TVELAenderungsStatus::aeInvalid ||
        C->Is<TVELMitteilung>() || IsAenderungKlassenAbwesend(C)) {
      return false;
    }
    if (const TVELVertretung* const V = AsVertretung(C)) {
      // With these marks the lesson does not take place here as planned, so missing teachers and
      // rooms need no replacement.
      switch (V->Vertretungsmerkmal()) {
      case TVELVertretungsmerkmal::vmVorgezogen:
      case TVELVertretungsmerkmal::vmKlasseFrei:
      case TVELVertretungsmerkmal::vmEntfaellt:
      case TVELVertretungsmerkmal::vmWeggezogen:
        return false;
      // A cancelled lesson needs no teacher, yet a missing room without a new one still leaves the
      // entry open.
      case TVELVertretungsmerkmal::vmFaelltAus:
        return AnEntry->FehlendeRaeume().Count() > 0 && AnEntry->NeueRaeume().Count() == 0;
      default:
        break;
      }
    }
    if (C->Vertretungsentfall() != nullptr ||
        (IsRaum && static_cast<const TVELRaumaenderung*>(C)->Entfaellt()) ||
        (C->Is<TVELAufsichtsVertretung>() &&
         static_cast<const TVELAufsichtsVertretung*>(C)->KeineVertretung())) {
      return false;
    }
  }
  // Every class missing and none brought in.
  if (!IsRaum && !IsZusatz && AnEntry->FehlendeKlassen().Count() > 0 &&
      AnEntry->FehlendeKlassen().Count() == AnEntry->Klassen().Count() &&
      AnEntry->NeueKlassen().Count() == 0) {
    return true;
  }
  // A room change cannot be open because of a teacher, and an additional lesson neither because of
  // a teacher nor a room. One new teacher is enough, even if several are missing.
  const bool LehrerBesetzt = IsRaum || IsZusatz || AnEntry->FehlendeLehrer().Count() == 0 ||
                             AnEntry->NeueLehrer().Count() > 0;
  const bool RaumBesetzt =
      IsZusatz || AnEntry->FehlendeRaeume().Count() == 0 || AnEntry->NeueRaeume().Count() > 0;
  // With everything filled the status has the last word: the entry is open only if it has a change
  // that is still aeOpen.
  if (LehrerBesetzt && RaumBesetzt) {
    return C != nullptr && C->Status() == TVELAenderungsStatus::aeOpen;
  }
  // A missing teacher or room without a new one.
  return true;
}

bool IsOhneSchueler(const TVELVeranstaltung* AnEvent) {
  return AnEvent == nullptr || AnEvent->Schueler().Count() == 0;
}

bool HasObjektOfClass(const TTesselClass& AClass, const TTesselDataList& AList) {
  for (TTesselDataObject* Item : AList) {
    // The class is a runtime value here, which the template test Is cannot take. Derived classes
    // match as well.
    if (Item != nullptr && Item->InheritsFrom(AClass)) {
      return true;
    }
  }
  return false;
}

bool IsKlassenPlaneintrag(const TVELPlaneintrag* AnEntry) {
  // An entry without a lesson counts as one for classes, and so does a lesson whose event is
  // missing or has no students of its own.
  return AnEntry != nullptr &&
         (AnEntry->Termin() == nullptr || IsOhneSchueler(AnEntry->Termin()->Veranstaltung()));
}

bool HasKlasseOfClass(const TTesselClass& AClass, const TVELPlaneintrag* AnEntry) {
  return AnEntry != nullptr && (HasObjektOfClass(AClass, AnEntry->Klassen()) ||
                                HasObjektOfClass(AClass, AnEntry->NeueKlassen()) ||
                                HasObjektOfClass(AClass, AnEntry->FehlendeKlassen()));
}

bool IsPlaneintragImGebaeude(const TVELGebaeude* ABuilding, const TVELPlaneintrag* AnEntry) {
  if (ABuilding == nullptr || AnEntry == nullptr) {
    return false;
  }
  // Rooms and classes are searched in all three states, so an entry belongs to a building even if
  // only its missing room lies there.
  for (const TTesselDataList* List : std::initializer_list<const TTesselDataList*>{
           &AnEntry->Raeume(), &AnEntry->NeueRaeume(), &AnEntry->FehlendeRaeume(),
           &AnEntry->Klassen(), &AnEntry->NeueKlassen(), &AnEntry->FehlendeKlassen()}) {
    if (AnyImGebaeude(*List, ABuilding)) {
      return true;
    }
  }
  return false;
}

bool IsPlaneintragKlassenAbwesend(const TVELPlaneintrag* AnEntry, bool APublicOnly) {
  // The change is asked first, with its own span and its new lesson. The lesson itself is then
  // tested over the span of the entry, which also covers entries without a change.
  return AnEntry != nullptr && (IsAenderungKlassenAbwesend(AnEntry->Aenderung(), APublicOnly) ||
                                IsKlassenAbwesend(AnEntry->Termin(), nullptr, AnEntry->Start(),
                                                  AnEntry->Finish(), APublicOnly));
}

void AddPublicKalendereintraege(const TTesselDataList& ASource, TTesselDataList& ATarget) {
  for (TTesselDataObject* Item : ASource) {
    // Items that are null or of another kind are passed over. ATarget is added to and not cleared,
    // so several sources can be gathered in it.
    if (Item != nullptr && Item->Is<TVELKalendereintrag>() &&
        static_cast<TVELKalendereintrag*>(Item)->Visibility() == TVELVisibility::velPublic) {
      ATarget.Add(Item);
    }
  }
}

} // namespace velora
