// Resolution of plan entries and the factories of single entries.
//
// ResolvePlaneintrag turns an entry that names its lesson, supervision,
// assignment and change into the full picture of the cell: the subjects,
// classes, teachers, rooms and students taking part, those the change brings
// in, those that are missing and the absences behind them, whether the cell
// has changed and when it was last modified. IsPlaneintragEntfall tells
// whether the cell takes place at all for a plan object; the factories store
// that in the entry's Shadow.
//
// Ownership: the Create... factories hand the new entry to the caller. The
// Add... factories append it to the given list and return it; the list holds
// it from then on, freed with the list when the list owns its items and by
// whoever made the list otherwise. No entry owns a model object.
//
// Nothing here writes the plan; the caller holds the plan's read lock. With
// APublicOnly, absences flagged not public neither make objects missing nor
// set Shadow.
//
// Shadow asks whether a change moves the lesson away, a search of the plan's
// changes: ALaengsteDauer is the longest change duration for it (negative:
// the search scans the changes for it; see GetLaengsteAenderungsdauer).
//
// AnOptions (may be nil) carries what one request builds its entries with
// beside the plan; see TVELEintragOptionen.
#pragma once

#include "model/VELTypes.h"

#include <memory>
#include <vector>

namespace velora {

class TVELAenderung;
class TVELAenderungsindex;
class TVELFehlzeit;
class TVELKlasse;
class TVELPlan;
class TVELPlaneintrag;
class TVELPlanEintragListe;
class TVELPlanobjekt;
class TVELTermin;
class TVELZuweisung;
class TVELZuweisungsstarts;
struct TVELIntegrierendeKlassen;

// What one request builds its entries with beside the plan, so that requests
// that differ in them can build side by side on one plan without writing to
// it: whether the classes integrated into a lesson's class (IntegrierteKlasse)
// join the cell of a lesson without change, and the day that counts as today
// for the publishing scope and the visibility of changes. A builder given no
// options takes the plan's IntegriereKlassen and today by the process clock.
// Aenderungsindex (may be nil): the request's index of the plan's changes by
// object, which the look-up of an object's changes then walks (see
// TVELAenderungsindex); it changes no result, only the cost. So do the
// request's starts of the plan's assignments (Zuweisungsstarts, may be nil;
// see TVELZuweisungsstarts), which the walks over the assignments skip by.
// So do the classes of a plan that have an integrated class
// (IntegrierendeKlassen, may be nil; see TVELIntegrierendeKlassen), which a
// lesson's cell then looks at instead of all the plan's classes.
struct TVELEintragOptionen {
  bool IntegriereKlassen = false;
  TVELDate Heute = 0;
  const TVELAenderungsindex* Aenderungsindex = nullptr;
  const TVELZuweisungsstarts* Zuweisungsstarts = nullptr;
  const TVELIntegrierendeKlassen* IntegrierendeKlassen = nullptr;
};

// The classes of APlan whose IntegrierteKlasse is set, in the plan's order,
// as they were when gathered; used for lessons of that plan only.
struct TVELIntegrierendeKlassen {
  explicit TVELIntegrierendeKlassen(const TVELPlan& APlan);

  const TVELPlan* Plan;
  std::vector<TVELKlasse*> Klassen;
};

// Fills the entry's object lists, Fehlzeiten, Bemerkung, WochenSortIndex,
// KlasseFehlt, Changes and Modified from its lesson, supervision and first
// change; Aenderungen and Compressed are kept. Absences are looked up only
// with ACheckAbsences, and not for a lesson entry outside the publishing
// scope.
void ResolvePlaneintrag(TVELPlaneintrag& AnEntry, bool ACheckAbsences, bool APublicOnly,
                        const TVELEintragOptionen* AnOptions = nullptr);

// True when the cell does not take place for AnObject (nil: for the plan as
// a whole): cancelled, moved away, released, the object absent (unless
// ASkipObjectAbsence) or, with ACheckClasses, every class absent. AnIndex
// (may be nil): the request's index of the plan's changes, which the test
// for a moved-away lesson then asks; the result is the same.
bool IsPlaneintragEntfall(const TVELPlanobjekt* AnObject, const TVELPlaneintrag& AnEntry,
                          bool ASkipObjectAbsence, bool ACheckClasses, bool APublicOnly = false,
                          TVELDateTime ALaengsteDauer = -1,
                          const TVELAenderungsindex* AnIndex = nullptr);

// A new entry for the lesson on [AStart, AFinish) (AFinish after AdjustEnde),
// resolved with ACheckAbsences.
std::unique_ptr<TVELPlaneintrag>
CreateTerminPlaneintrag(TVELTermin* ALesson, bool ACheckAbsences, TVELDateTime AStart,
                        TVELDateTime AFinish, bool APublicOnly = false,
                        const TVELEintragOptionen* AnOptions = nullptr);
// CreateTerminPlaneintrag without absence check, appended to AList.
TVELPlaneintrag* AddTerminPlaneintrag(TVELTermin* ALesson, TVELPlanEintragListe& AList,
                                      TVELDateTime AStart, TVELDateTime AFinish,
                                      const TVELEintragOptionen* AnOptions = nullptr);

// One piece of a lesson occurrence seen from AnObject (may be nil), with its
// change and assignment (both may be nil; AnAbsence is not used): the entry
// gets the plan week of AStart, times without date take the other bound's
// day, it is appended to AList, resolved with absences and given its Shadow
// (a moved-away lesson: Shadow and Mirror).
TVELPlaneintrag* AddPlaneintrag(const TVELPlan& APlan, TVELPlanobjekt* AnObject,
                                TVELTermin* ALesson, TVELAenderung* AChange,
                                TVELZuweisung* AnAssignment, const TVELFehlzeit* AnAbsence,
                                TVELDateTime AStart, TVELDateTime AFinish,
                                TVELPlanEintragListe& AList, bool APublicOnly,
                                TVELDateTime ALaengsteDauer = -1,
                                const TVELEintragOptionen* AnOptions = nullptr);

// Fills an entry that already holds its change: Planobjekt, the change's
// span, its lesson or supervision; resolves it with absences and, with an
// object, sets Shadow. Nothing for a nil entry.
void InitAenderungsPlaneintrag(TVELPlaneintrag* AnEntry, TVELPlanobjekt* AnObject,
                               bool APublicOnly = false, TVELDateTime ALaengsteDauer = -1,
                               const TVELEintragOptionen* AnOptions = nullptr);
// A new entry whose only change is AChange, filled by InitAenderungsPlaneintrag.
std::unique_ptr<TVELPlaneintrag>
CreateAenderungsPlaneintrag(TVELAenderung* AChange, TVELPlanobjekt* AnObject,
                            bool APublicOnly = false, TVELDateTime ALaengsteDauer = -1,
                            const TVELEintragOptionen* AnOptions = nullptr);
// CreateAenderungsPlaneintrag, appended to AList.
TVELPlaneintrag* AddAenderungsPlaneintrag(TVELAenderung* AChange, TVELPlanEintragListe& AList,
                                          TVELPlanobjekt* AnObject, bool APublicOnly = false,
                                          TVELDateTime ALaengsteDauer = -1,
                                          const TVELEintragOptionen* AnOptions = nullptr);

} // namespace velora
