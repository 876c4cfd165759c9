// Look-ups of the changes and absences that concern a lesson, a plan object
// or a span of a loaded plan, and the predicates that classify a change or a
// plan entry (visible to the public, still open, concerning an object, every
// class absent).
//
// Plain routines that only read the plan: they run under the plan's read
// lock on the caller's thread and keep their state in the call. Spans are
// half-open, [start, ende); overlap is Overlaps.
//
// Span searches walk the plan's start-sorted Aenderungen (respectively
// Zuweisungen). A change that began before the span and still runs in it is
// found too: the walk starts at the first change whose start lies within the
// longest change's duration before the span's day. ALaengsteDauer gives that
// duration for the list walked (any larger value serves as well, so the
// longer of the two lists' durations serves every search); a negative value
// makes the call find it by a scan of the list. A caller that searches many
// times computes it once with GetLaengsteAenderungsdauer and passes it on.
//
// APublicOnly: absences flagged not public count as no absence (and, where a
// routine says so, changes not visible to the public are left out).
//
// A request that looks up the changes of many objects of one plan builds a
// TVELAenderungsindex once and hands it to GetObjektAenderungen: each look-up
// then walks the changes that can concern the object instead of every change
// of the span, with the same tests and the same result.
#pragma once

#include "foundation/TesselGuid.h"
#include "model/VELPointerTable.h"
#include "model/VELTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velora {

struct TTesselClass;
class TTesselDataList;
class TTesselDataObject;
class TVELAenderung;
class TVELAufsicht;
class TVELAufsichtsVertretung;
class TVELFehlzeit;
class TVELGebaeude;
class TVELKlasse;
class TVELLehrer;
class TVELPlan;
class TVELPlaneintrag;
class TVELPlanobjekt;
class TVELTeam;
class TVELTermin;
class TVELVeranstaltung;
class TVELVertretung;
class TVELZuweisung;

// --- Index of the changes by object ---------------------------------------------------------

// The places (indexes into the plan's Aenderungen) of the changes that can
// concern an object, taken when the index is made: every change lies in the
// bucket of each object of its Neu, Original and Fehlend, of its NeuesFach,
// of its new lesson (the new lesson's teachers, rooms and resources, its
// event's classes, students and subject) and of a supervision substitute;
// a message for all classes, respectively all teachers, lies in the bucket of
// every class, respectively teacher. Buckets hold more than IsAenderungFuer
// accepts, never less, so a look-up through them that still applies that
// test finds what the walk over every change finds.
//
// Objects are keyed by ID, as the lists' Contains compares them. The index
// also holds the places of the changes and of the assignments (the plan's
// Zuweisungen) by their appointment, for the look-ups of a lesson's changes
// and assignment. It reads the plan once and keeps no pointer into it but
// the addresses of the plan and of the appointments; it serves while the
// plan is read-locked and unchanged (one request).
class TVELAenderungsindex {
public:
  explicit TVELAenderungsindex(const TVELPlan& APlan);

  // Whether the index was made of this plan and its change and assignment
  // lists still have the counts they had then; a look-up given an index that
  // does not fit walks the lists as without one.
  bool Passt(const TVELPlan& APlan) const noexcept;
  // Sets AList to the places, ascending and each once, of the changes in the
  // object's buckets that the walk of the span would visit: from AFirst up to
  // (not including) the first place at or after AFirst whose change starts
  // after AEnde. Nothing for nil.
  void GetKandidaten(const TTesselDataObject* AnObject, std::int32_t AFirst, TVELDateTime AEnde,
                     std::vector<std::int32_t>& AList) const;
  // As GetKandidaten for the changes whose appointment is ALesson.
  void GetTerminKandidaten(const TVELTermin* ALesson, std::int32_t AFirst, TVELDateTime AEnde,
                           std::vector<std::int32_t>& AList) const;
  // Whether some change of the plan has ALesson as its appointment.
  bool HasTerminKandidaten(const TVELTermin* ALesson) const;
  // Whether some assignment of the plan has ALesson as its appointment.
  bool HasZuweisungsKandidaten(const TVELTermin* ALesson) const;
  // The same places without a copy: a part of the lesson's bucket.
  std::span<const std::int32_t> TerminKandidaten(const TVELTermin* ALesson, std::int32_t AFirst,
                                                 TVELDateTime AEnde) const;
  // The lesson's places that the walk of the span from FindAenderungIndex
  // would test, or, where that walk reaches every change overlapping the
  // span (starts that never fall, ALaengsteDauer at least the longest
  // duration, a span not reversed), the lesson's places of changes that
  // start within the longest duration before the span's day and not after
  // its end: those that fail the walk's tests there fail them here too, and
  // no search of the walk's first place is needed.
  std::span<const std::int32_t> TerminKandidaten(const TVELTermin* ALesson, TVELDateTime AStart,
                                                 TVELDateTime AEnde,
                                                 TVELDateTime ALaengsteDauer) const;
  // As TerminKandidaten for the lesson's substitutions that move it away
  // (feature vmWeggezogen or gap reason vaWeggezogen); empty at once for a
  // lesson without any, which most lessons are.
  std::span<const std::int32_t> WeggezogenKandidaten(const TVELTermin* ALesson, TVELDateTime AStart,
                                                     TVELDateTime AEnde,
                                                     TVELDateTime ALaengsteDauer) const;
  // The places of the assignments of ALesson that the backward walk of
  // FindTerminZuweisung with ABound would test, ascending (the walk visits
  // them from the last): down to the last place whose assignment starts
  // before ABound.
  std::span<const std::int32_t> ZuweisungsKandidaten(const TVELTermin* ALesson,
                                                     TVELDateTime ABound) const;
  // The places, ascending, of the assignments whose Neu names the object
  // (by ID) that a walk from AnEnd - 1 down to the first place whose
  // assignment starts before ABound visits (that place itself is not
  // visited); the walk visits them from the last one. Nothing for nil.
  std::span<const std::int32_t> ZuweisungsKandidaten(const TTesselDataObject* AnObject,
                                                     std::int32_t AnEnd, TVELDateTime ABound) const;
  // FindAenderungIndex of the plan the index was made of, from the starts
  // and ends of its changes as they were then (ALaengsteDauer negative: the
  // longest of them): the same place while the plan is unchanged, without
  // reaching the changes.
  std::int32_t FindAenderungIndex(TVELDateTime AStart, TVELDateTime AEnde,
                                  TVELDateTime ALaengsteDauer) const;

private:
  struct TGuidHash {
    std::size_t operator()(const TGUID& AnID) const noexcept;
  };
  using TBucket = std::vector<std::int32_t>;
  // Starts in list order, and whether they never decrease (and are no NaN).
  struct TStarts {
    std::vector<TVELDateTime> Values;
    bool Sorted = true;
    void Add(TVELDateTime AStart);
  };

  static TVELPointerTable<TBucket>::TKey LessonKey(const TVELAbstrakterTermin* ALesson) noexcept {
    return {VELPointerKey(ALesson)};
  }
  void Add(const TTesselDataObject* AnObject, std::int32_t AnIndex);
  void AddAll(const TTesselDataList& AList, std::int32_t AnIndex);
  // The first place at or after AFirst whose change starts after AEnde.
  std::int32_t Grenze(std::int32_t AFirst, TVELDateTime AEnde) const;
  // The places of the bucket for the span, as TerminKandidaten.
  std::span<const std::int32_t> WalkPlaces(const TBucket& ABucket, TVELDateTime AStart,
                                           TVELDateTime AEnde, TVELDateTime ALaengsteDauer) const;

  const TVELPlan* FPlan;
  std::int32_t FCount = 0;
  std::int32_t FZuweisungCount = 0;
  // Sorted starts let the bounds be found by halving.
  TStarts FStarts;
  std::vector<TVELDateTime> FEnden;
  TVELDateTime FLaengste = 0;
  TStarts FZuweisungStarts;
  std::unordered_map<TGUID, TBucket, TGuidHash> FBuckets;
  TBucket FAlleKlassen;
  TBucket FAlleLehrer;
  // By the lesson the changes and assignments name (as TVELAbstrakterTermin).
  TVELPointerTable<TBucket> FTerminBuckets;
  TVELPointerTable<TBucket> FWeggezogenBuckets;
  TVELPointerTable<TBucket> FZuweisungBuckets;
  std::unordered_map<TGUID, TBucket, TGuidHash> FZuweisungNeuBuckets;
};

// --- Starts of the assignments ---------------------------------------------------------------

// The starts of a plan's Zuweisungen, read once by a request that looks up
// the assignments of many lessons: when they never decrease, the backward
// walks over the assignments begin at the last one that can overlap the
// span instead of at the end of the list. An assignment that starts after
// both bounds of a span overlaps it in no way, and the walks pass it without
// stopping, so the walks find what they find without it. Keeps no pointer
// into the plan but its address; serves while the plan is read-locked and
// unchanged (one request).
class TVELZuweisungsstarts {
public:
  explicit TVELZuweisungsstarts(const TVELPlan& APlan);

  // The place after the last assignment a backward walk for a span with
  // these bounds has to visit: every one from there on starts after both.
  // The list's count when the starts do not fit the plan any more (another
  // plan, another count) or do not rise.
  std::int32_t WalkEnd(const TVELPlan& APlan, TVELDateTime AStart, TVELDateTime AEnde) const;
  // GetLaengsteAenderungsdauer of the assignments, read with the starts;
  // negative when an item of the list is no assignment (then the scan of
  // the list answers, as it fails, for itself).
  TVELDateTime Laengste() const noexcept { return FLaengste; }

private:
  const TVELPlan* FPlan;
  std::vector<TVELDateTime> FStarts;
  bool FSorted = true;
  TVELDateTime FLaengste = 0;
};

// --- Span searches ----------------------------------------------------------------------------

// The longest span (Ende - Start, at least 0) of the changes in the list; 0
// for an empty list.
TVELDateTime GetLaengsteAenderungsdauer(const TTesselDataList& AChanges);

// While one lives on this thread, GetLaengsteAenderungsdauer scans the plan's
// Aenderungen and Zuweisungen once each: a later ask for the same list, while
// it holds as many items, gets the first answer. A page request asks for
// them for every day and entry it builds; it reads a plan nobody changes
// meanwhile (it holds the document's lock), and so must whatever runs in
// the scope. Scopes nest; the outermost keeps the answers.
class TVELAenderungsdauerScope {
public:
  explicit TVELAenderungsdauerScope(const TVELPlan& APlan) noexcept;
  ~TVELAenderungsdauerScope();
  TVELAenderungsdauerScope(const TVELAenderungsdauerScope&) = delete;
  TVELAenderungsdauerScope& operator=(const TVELAenderungsdauerScope&) = delete;

private:
  friend TVELDateTime GetLaengsteAenderungsdauer(const TTesselDataList& AChanges);
  struct TAnswer {
    const TTesselDataList* List = nullptr;
    std::int32_t Count = -1;
    TVELDateTime Dauer = 0;
  };
  TVELAenderungsdauerScope* FOuter;
  TAnswer FAnswers[2];
};

// The index of the plan's Aenderungen to walk forward from for the changes
// overlapping [day of AStart, AEnde); -1 for an empty list. Every change
// that overlaps lies at or after it (also one that began up to the longest
// duration before the day); the forward walk ends at the first change that
// starts at or after AEnde.
std::int32_t FindAenderungIndex(const TVELPlan& APlan, TVELDateTime AStart, TVELDateTime AEnde,
                                TVELDateTime ALaengsteDauer = -1);
// As FindAenderungIndex; the binary search takes a released substitution
// (gap reason vaFreigestellt) for one that does not overlap.
std::int32_t FindVertretungIndex(const TVELPlan& APlan, TVELDateTime AStart, TVELDateTime AEnde,
                                 TVELDateTime ALaengsteDauer = -1);
// Adds to AList every change of the lesson's plan whose lesson is ALesson,
// that overlaps [AStart, AEnde) and, with APublicOnly, IsAenderungSichtbar
// (on *AToday when given, else today by the process clock); whether any was
// added. False for nil.
// With an index of the lesson's plan (AnIndex) only the lesson's changes are
// tested; the result is the same.
bool GetTerminAenderungen(const TVELTermin* ALesson, TTesselDataList& AList, bool APublicOnly,
                          TVELDateTime AStart, TVELDateTime AEnde, TVELDateTime ALaengsteDauer = -1,
                          const TVELDate* AToday = nullptr,
                          const TVELAenderungsindex* AnIndex = nullptr);
// The same, appended to a vector (a walk over many occurrences reuses one).
bool GetTerminAenderungen(const TVELTermin* ALesson, std::vector<TVELAenderung*>& AList,
                          bool APublicOnly, TVELDateTime AStart, TVELDateTime AEnde,
                          TVELDateTime ALaengsteDauer, const TVELDate* AToday,
                          const TVELAenderungsindex* AnIndex);
// The last assignment of the plan's Zuweisungen whose lesson is ALesson and
// that overlaps [AStart, AEnde); nil without lesson, plan or match. With an
// index of the lesson's plan only the lesson's assignments are tested; with
// the starts of its assignments (AStarts) the walk skips those that start
// after the span.
TVELZuweisung* FindTerminZuweisung(const TVELTermin* ALesson, TVELDateTime AStart,
                                   TVELDateTime AEnde, TVELDateTime ALaengsteDauer = -1,
                                   const TVELAenderungsindex* AnIndex = nullptr,
                                   const TVELZuweisungsstarts* AStarts = nullptr);
// Adds the changes overlapping [AStart, AEnde) that concern the object
// (IsAenderungFuer) and that a timetable of the object shows: substitutions
// by their feature, gap reason and the object's class, room changes to the
// object, messages, additional lessons and assignments; never supervision
// substitutions. Whether AList is non-empty. With an index of the plan
// (AnIndex, see TVELAenderungsindex) only the object's candidates are tested;
// the result is the same.
bool GetObjektAenderungen(const TVELPlan& APlan, const TTesselDataObject* AnObject,
                          TTesselDataList& AList, TVELDateTime AStart, TVELDateTime AEnde,
                          TVELDateTime ALaengsteDauer = -1,
                          const TVELAenderungsindex* AnIndex = nullptr);
// Empties AList and adds every all-day message that concerns the object (any
// message for nil) and whose days meet the days from AStart to AEnde - 1
// day; whether any was added.
bool GetTagesMitteilungen(const TVELPlan& APlan, const TTesselDataObject* AnObject,
                          TTesselDataList& AList, TVELDateTime AStart, TVELDateTime AEnde,
                          TVELDateTime ALaengsteDauer = -1);
// The first supervision substitution overlapping [AStart, AEnde) of the
// given supervision, or, without supervision, with the given substitute;
// nil when none.
TVELAufsichtsVertretung* FindAufsichtsVertretung(const TVELPlan& APlan, const TVELLehrer* ATeacher,
                                                 const TVELAufsicht* ASupervision,
                                                 TVELDateTime AStart, TVELDateTime AEnde,
                                                 TVELDateTime ALaengsteDauer = -1);
// The index of the object's first absence overlapping the span; -1 when
// none or for nil.
std::int32_t FindFehlzeitIndex(const TVELPlanobjekt* AnObject, TVELDateTime AStart,
                               TVELDateTime AEnde);
// The first absence of the object overlapping [AStart, AEnde) that is not
// AExcluded, is public when APublicOnly, is no class absence bound to another
// course than AnEvent (when an event is given) and no teacher absence for a
// release (Freistellung); nil when none or for nil.
TVELFehlzeit* FindFehlzeit(const TVELPlanobjekt* AnObject, const TVELVeranstaltung* AnEvent,
                           bool APublicOnly, const TVELFehlzeit* AExcluded, TVELDateTime AStart,
                           TVELDateTime AEnde);
// Empties AList and adds every absence FindFehlzeit would accept; whether
// AList is non-empty.
bool GetObjektFehlzeiten(const TVELPlanobjekt* AnObject, const TVELVeranstaltung* AnEvent,
                         bool APublicOnly, TVELDateTime AStart, TVELDateTime AEnde,
                         TTesselDataList& AList);
// Adds the absences of the lesson's classes, teachers and rooms, in that
// order, by the rules of FindFehlzeit with the lesson's event; whether AList
// is non-empty.
bool GetTerminFehlzeiten(const TVELTermin* ALesson, const TVELFehlzeit* AExcluded, bool APublicOnly,
                         TTesselDataList& AList, TVELDateTime AStart, TVELDateTime AEnde);
// The same, appended to a vector; whether the vector is non-empty.
bool GetTerminFehlzeiten(const TVELTermin* ALesson, const TVELFehlzeit* AExcluded, bool APublicOnly,
                         std::vector<TVELFehlzeit*>& AList, TVELDateTime AStart,
                         TVELDateTime AEnde);
// The part of the absence inside [AStart, AEnde) and true; both 0 and false
// when it does not overlap (or for nil).
bool ClipFehlzeit(const TVELFehlzeit* AnAbsence, TVELDateTime& AFrom, TVELDateTime& ATo,
                  TVELDateTime AStart, TVELDateTime AEnde);
// The absent teacher, room or class (a class with the absence's course as
// event) has another absence overlapping this one; false for other absences.
bool HasUeberschneidendeFehlzeit(const TVELFehlzeit* AnAbsence);
// The first change of the lesson's plan whose lesson is ALesson, or a
// substitution whose NeuerTermin or TauschTermin is it; nil when none.
TVELAenderung* FindTerminAenderung(const TVELTermin* ALesson);

// --- Predicates on changes --------------------------------------------------------------------
// A nil change gives false unless a routine says otherwise.

// NotPublic, or its absence is not public.
bool IsNichtOeffentlich(const TVELAenderung* AChange);
// Whether changes on ADate may be published: release off, no day limit, or
// ADate's day before the day PublishDaysScope school days after AToday.
bool IsInPublishScope(const TVELPlan& APlan, TVELDateTime ADate, TVELDate AToday);
// As above, today by the process clock.
bool IsInPublishScope(const TVELPlan& APlan, TVELDateTime ADate);
// The change's lesson has a subject that takes no substitution.
bool IsFachOhneVertretung(const TVELAenderung* AChange);
// No teacher of Original is in Fehlend (true for an empty Original or nil).
bool HatKeineFehlendenLehrer(const TVELVertretung* ASubstitution);
// Not a substitution (also nil), every class absent, or a substitution that
// fills nothing (no feature or "class missing", no new lesson, exchange, subject
// or objects, and no missing teacher).
bool IsUnbesetzteVertretung(const TVELAenderung* AChange);
// As IsUnbesetzteVertretung, but false when every class is absent.
bool IsOffeneVertretung(const TVELAenderung* AChange);
// Status aeOpen or aeInvalid, or an open substitution without cancellation
// reason.
bool IsAenderungOffen(const TVELAenderung* AChange);
// Whether the public may see the change: true for nil; false when open or not
// public; with release required, only a published change ending before the
// day PublishDaysScope school days after AToday (any day for a scope of 0).
bool IsAenderungSichtbar(const TVELAenderung* AChange, TVELDate AToday);
// As above, today by the process clock.
bool IsAenderungSichtbar(const TVELAenderung* AChange);
bool IsRaumaenderung(const TVELAenderung* AChange);
// An additional lesson without NeuesFach.
bool IsZusatzOhneFach(const TVELAenderung* AChange);
// Fehlend holds the object and the gap reason is vaFreigestellt.
bool IsFreigestellt(const TTesselDataObject* AnObject, const TVELAenderung* AChange);
// The object is the one the change misses (see GetFehlendesObjekt).
bool IsFehlendesObjekt(const TTesselDataObject* AnObject, const TVELAenderung* AChange);
// The object the change misses: its absence's teacher, class or room; else by
// the change's kind and gap reason; nil when none.
TVELPlanobjekt* GetFehlendesObjekt(const TVELAenderung* AChange);
// The object takes part in the change (as participant, new, missing or
// through the change's lessons).
bool IsAenderungsTeilnehmer(const TVELAenderung* AChange, const TTesselDataObject* AnObject);
// The change concerns the team (reduced team membership; false for nil).
bool IsAenderungFuerStammobjekt(const TVELAenderung* AChange, const TVELTeam* ATeam);
// Some team or plan object of the list is concerned; false for nil or empty.
bool IsAenderungFuerListe(const TVELAenderung* AChange, const TTesselDataList* AObjects);
// IsAenderungFuerListe of one list for many changes (a request's list of
// classes and the changes of a span). A list of classes alone answers by the
// IDs of its classes, which the lists' Contains compares: a change concerns
// it when an object of the lists the participant test looks at is one of
// them, with no walk over the classes per change. Any other list answers as
// IsAenderungFuerListe. The list must stay unchanged while the filter serves.
class TVELAenderungsfilter {
public:
  explicit TVELAenderungsfilter(const TTesselDataList* AObjects);
  bool Betrifft(const TVELAenderung* AChange) const;

private:
  struct TGuidHash {
    std::size_t operator()(const TGUID& AnID) const noexcept;
  };
  // Some item of the list is one of the classes.
  bool AnyIn(const TTesselDataList& AList) const;
  // The lesson's event's classes hold one of the classes.
  bool EventClassesIn(const TVELTermin* ALesson) const;

  const TTesselDataList* FObjects;
  bool FNurKlassen = false;
  std::unordered_set<TGUID, TGuidHash> FKlassen;
};
// The change names the object among what it brings in or misses.
bool IsAenderungFuer(const TVELAenderung* AChange, const TTesselDataObject* AnObject);
// IsAenderungFuer with the arguments swapped.
bool IsObjektInAenderung(const TTesselDataObject* AnObject, const TVELAenderung* AChange);
// An open substitution, supervision substitution, additional lesson or room
// change whose classes are not all absent, caused by AnAbsence when given.
bool IsOffeneAenderung(const TVELAenderung* AChange, const TVELFehlzeit* AnAbsence = nullptr);
// Some change of the plan is IsOffeneAenderung.
bool HasOffeneAenderungen(const TVELPlan& APlan);
// Some change of the plan is IsOffeneAenderung for the absence (caused by
// it; any absence for nil).
bool HasOffeneAenderungen(const TVELPlan& APlan, const TVELFehlzeit* AnAbsence);
// The lesson has classes and each is AExcepted or absent over the span.
bool IsKlassenAbwesend(const TVELTermin* ALesson, const TVELKlasse* AExcepted, TVELDateTime AStart,
                       TVELDateTime AEnde, bool APublicOnly = false);
// Every class of the substitution's new lesson (else its lesson), or of a
// room change's lesson, is absent over the change's span.
bool IsAenderungKlassenAbwesend(const TVELAenderung* AChange, bool APublicOnly = false);
// The object has an absence over the span (FindFehlzeit); when that first
// absence is a room's, its NichtVerfuegbar decides. False for nil.
bool IsObjektAbwesend(const TVELPlanobjekt* AnObject, const TVELVeranstaltung* AnEvent,
                      TVELDateTime AStart, TVELDateTime AEnde, bool APublicOnly = false);
// Some change of the lesson over the span moves it away. With an index of
// the lesson's plan only the lesson's moving substitutions are tested; the
// result is the same.
bool IsTerminWeggezogen(const TVELTermin* ALesson, TVELDateTime AStart, TVELDateTime AEnde,
                        TVELDateTime ALaengsteDauer = -1,
                        const TVELAenderungsindex* AnIndex = nullptr);

// --- Predicates and helpers on entries --------------------------------------------------------

// The entry's change only records an absence that still needs a decision.
bool IsOffeneFehlzeit(const TVELPlaneintrag* AnEntry);
// The event has no students (true for nil).
bool IsOhneSchueler(const TVELVeranstaltung* AnEvent);
// The entry has no lesson, or its event has no students.
bool IsKlassenPlaneintrag(const TVELPlaneintrag* AnEntry);
// Some object of the list is of the class.
bool HasObjektOfClass(const TTesselClass& AClass, const TTesselDataList& AList);
// Some class of the entry's Klassen, NeueKlassen or FehlendeKlassen is of the
// class; false for nil.
bool HasKlasseOfClass(const TTesselClass& AClass, const TVELPlaneintrag* AnEntry);
// Some room or class of the entry (current, new or missing) lies in the
// building; false for a nil building or entry.
bool IsPlaneintragImGebaeude(const TVELGebaeude* ABuilding, const TVELPlaneintrag* AnEntry);
// The entry's change is IsAenderungKlassenAbwesend, or its lesson's classes
// are all absent over [Start, Finish).
bool IsPlaneintragKlassenAbwesend(const TVELPlaneintrag* AnEntry, bool APublicOnly = false);
// Adds the public calendar entries of ASource to ATarget.
void AddPublicKalendereintraege(const TTesselDataList& ASource, TTesselDataList& ATarget);

} // namespace velora
