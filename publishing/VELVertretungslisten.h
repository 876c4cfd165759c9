// The column captions of substitution lists and teacher time-account lists,
// and the queries that build and trim the lists of changed plan entries such
// lists show.
//
// Every query works on an entry list that owns its entries: an entry a query
// removes is freed (by an owning list; a list that does not own its entries
// only lets go of them). The filters walk the list once and keep the order
// of what stays.
//
// Nothing here writes the plan or its objects: the queries run under the
// plan's read lock, and several may run on one plan at the same time.
#pragma once

#include "dataobjects/TesselDataObjects.h"
#include "foundation/TesselResources.h"
#include "foundation/TesselText.h"
#include "model/VELTypes.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace velora {

class TTesselDataList;
class TVELAenderungsfilter;
class TVELGebaeude;
class TVELPlan;
class TVELPlanEintragListe;
class TVELPlaneintrag;
class TVELPlanobjekt;
class TVELStammobjekt;
class TVELStammobjektliste;
class TVELTeamsliste;

VELORA_RESOURCESTRING(SVELSpalteKuerzel, u"K\u00FCrzel");
VELORA_RESOURCESTRING(SVELSpalteName, u"Name");

// What a column of a substitution list shows. Stored by its ordinal in the
// HTML formats file; an ordinal beyond the last one may come from a file.
enum class TVELVertretungslisteSpalteninhalt : std::uint8_t {
  siDatum = 0,
  siTag = 1,
  siPos = 2,
  siVLehrerKuerzel = 3,
  siVLehrerLangname = 4,
  siFach = 5,
  siRaum = 6,
  siKlasse = 7,
  siFehlt = 8,
  siVQualität = 9,
  siMerkmal = 10,
  siInfo = 11,
  siArt = 12,
  siZeit = 13,
  siLehrerKuerzel = 14,
  siLehrerLangname = 15,
  siBemerkung = 16,
  siVFach = 17,
  siVRaum = 18,
  siStunden = 19,
  siOFach = 20,
  siORaum = 21,
  siOLehrerKuerzel = 22,
  siOLehrerLangname = 23,
  siVLehrerArt = 24
};

// What a column of a teacher time-account list shows.
enum class TVELLehrerSollIstVergleichSpalteninhalt : std::uint8_t {
  lsivKuerzel = 0,
  lsivOperator = 1,
  lsivStunden = 2,
  lsivSchluessel = 3,
  lsivBezeichnung = 4,
  lsivGrund = 5,
  lsivBemerkung = 6
};

// --- Captions ---------------------------------------------------------------------------------

// Line AIndex of the plan's labels (the settings' Bezeichnungen) when there is
// a plan, the line exists and it is not empty; else ADefault.
UString GetBezeichnung(const TVELPlan* APlan, std::int32_t AIndex, UStringView ADefault);
// The caption of a substitution-list column: a fixed text, a plan label, or
// a plan label and "Kürzel" or "Name" joined with one blank (also when the
// label is empty); "Info" for an ordinal beyond the enumeration. APlan may
// be nil.
UString GetSpalteninhaltCaption(const TVELPlan* APlan, TVELVertretungslisteSpalteninhalt AContent);
// The caption of a time-account column; "Bemerkung" for an ordinal beyond
// the enumeration. The plan is not used.
UString GetSollIstSpalteninhaltCaption(const TVELPlan* APlan,
                                       TVELLehrerSollIstVergleichSpalteninhalt AContent);

// --- Entry lists ------------------------------------------------------------------------------

// Fills AList with the substitution-list entries of AObjects (master objects,
// the first one's kind deciding the class-absence and supervision steps)
// over [AStart, AEnde):
//   1. only the objects in one of ATeams (all without teams); none left: the
//      list stays as it is;
//   2. the closed changes concerning them (GetAenderungsPlaneintraege, mode
//      3; the list is emptied first), visible ones only with AVisibleOnly;
//   3. with AWithClassAbsences: for classes their entries during their
//      absences, clipped to the span; for teachers those of every class of
//      the plan, then only entries with one of the objects as teacher;
//   4. with AWithSupervisions: the closed supervision substitutions of the
//      teachers (of every teacher of the plan for classes);
//   5. FilterEntriesByBuilding, then RemoveDuplicateEntries.
// Whether the list holds entries afterwards.
bool CollectSubstitutionEntries(const TVELPlan& APlan, const TTesselDataList& AObjects,
                                TVELPlanEintragListe& AList, TVELDateTime AStart,
                                TVELDateTime AEnde, bool AVisibleOnly, bool AWithClassAbsences,
                                bool AWithSupervisions, const TVELTeamsliste* ATeams,
                                const TVELGebaeude* ABuilding);
// The objects of a request's entry lists: the given objects and those of
// them in one of the teams (FilterByTeams; all without teams), made once
// for the many days one request collects, with the change filter of those
// objects and today's date. The list and the teams must stay unchanged while
// it serves.
class TVELVertretungslistenObjekte {
public:
  TVELVertretungslistenObjekte(const TTesselDataList& AObjects, const TVELTeamsliste* ATeams);
  ~TVELVertretungslistenObjekte();
  TVELVertretungslistenObjekte(const TVELVertretungslistenObjekte&) = delete;
  TVELVertretungslistenObjekte& operator=(const TVELVertretungslistenObjekte&) = delete;

  const TTesselDataList& Alle() const noexcept { return FAlle; }
  const TVELStammobjektliste& InTeams() const noexcept { return *FInTeams; }
  const TVELAenderungsfilter& Filter() const noexcept { return *FFilter; }
  TVELDate Heute() const noexcept { return FHeute; }

private:
  const TTesselDataList& FAlle;
  TTesselDataPtr<TVELStammobjektliste> FInTeams;
  std::unique_ptr<const TVELAenderungsfilter> FFilter;
  TVELDate FHeute;
};
// CollectSubstitutionEntries of the objects and teams AObjects was made of.
bool CollectSubstitutionEntries(const TVELPlan& APlan, const TVELVertretungslistenObjekte& AObjects,
                                TVELPlanEintragListe& AList, TVELDateTime AStart,
                                TVELDateTime AEnde, bool AVisibleOnly, bool AWithClassAbsences,
                                bool AWithSupervisions, const TVELGebaeude* ABuilding);
// CollectSubstitutionEntries for one object, on the object's plan; without a
// plan the list stays as it is.
bool CollectObjectSubstitutionEntries(TVELStammobjekt& AnObject, TVELPlanEintragListe& AList,
                                      TVELDateTime AStart, TVELDateTime AEnde, bool AVisibleOnly,
                                      bool AWithClassAbsences, bool AWithSupervisions,
                                      const TVELTeamsliste* ATeams, const TVELGebaeude* ABuilding);
// Empties AList, then walks the days after the day of AStartDate up to the
// day of AEndDate: for a day of the plan's school week it collects that day's
// visible entries (CollectSubstitutionEntries without building) and, when
// AStopAtFirstSchoolDay is set or entries were found, answers how many days
// it stepped. 0 when no day qualifies.
std::int32_t FindNextSubstitutionDay(const TVELPlan& APlan, const TTesselDataList& AObjects,
                                     TVELPlanEintragListe& AList, const TVELTeamsliste* ATeams,
                                     bool AWithSupervisions, bool AWithClassAbsences,
                                     bool AStopAtFirstSchoolDay, TVELDateTime AEndDate,
                                     TVELDateTime AStartDate);
// FindNextSubstitutionDay of the objects and teams AObjects was made of.
std::int32_t FindNextSubstitutionDay(const TVELPlan& APlan,
                                     const TVELVertretungslistenObjekte& AObjects,
                                     TVELPlanEintragListe& AList, bool AWithSupervisions,
                                     bool AWithClassAbsences, bool AStopAtFirstSchoolDay,
                                     TVELDateTime AEndDate, TVELDateTime AStartDate);
// Cuts every entry that was in the list at the call and runs over several
// rows of its time frame (GetPlaneintragZeitrahmen): the entry keeps its
// first row, ending there, and each further row gets a copy of the entry with
// that row's times on the entry's day, appended to the list.
void SplitPlaneintraegeByRows(const TVELPlan& APlan, TVELPlanEintragListe& AList);

// --- Filters ----------------------------------------------------------------------------------

// Removes the entries ARemove picks and keeps the order of the rest, in one
// pass; an owning list frees them. Every entry is asked before anything
// moves, so a pick that raises leaves the list whole.
void RemovePlaneintraegeIf(TVELPlanEintragListe& AList,
                           const std::function<bool(TVELPlaneintrag&)>& ARemove);

// Entries without classes go.
void RemoveEntriesWithoutClasses(TVELPlanEintragListe& AList);
// Entries without new teachers go.
void RemoveEntriesWithoutNewTeachers(TVELPlanEintragListe& AList);
// AKind 2: entries whose missing teachers hold AnObject go; 1: entries whose
// new teachers hold it; 0: entries whose missing classes hold it, unless
// their change is an additional lesson or a message. Any other kind: none.
void RemoveEntriesOfObject(std::int32_t AKind, const TVELPlanobjekt* AnObject,
                           TVELPlanEintragListe& AList);
// Entries whose change is a message lasting whole days go.
void RemoveWholeDayMessages(TVELPlanEintragListe& AList);
// Entries with a change that is neither a supervision substitution nor a
// message, and without a class among their classes, new and missing classes,
// go.
void RemoveChangesWithoutClasses(TVELPlanEintragListe& AList);
// Entries marked as missing their class go, unless their change is a message.
void RemoveMissingClassEntries(TVELPlanEintragListe& AList);
// Entries none of whose classes (teachers) is in one of the teams go; without
// teams nothing goes.
void FilterEntriesByClassTeams(TVELPlanEintragListe& AList, const TVELTeamsliste* ATeams);
void FilterEntriesByTeacherTeams(TVELPlanEintragListe& AList, const TVELTeamsliste* ATeams);
// Entries without a teacher, or none of whose teachers is one of AObjects, go.
void RemoveEntriesOfOtherTeachers(TVELPlanEintragListe& AList, const TTesselDataList& AObjects);
// With a building: entries none of whose rooms or classes (current, new or
// missing) lies in it go. Without a building nothing goes.
void FilterEntriesByBuilding(const TVELGebaeude* ABuilding, TVELPlanEintragListe& AList);
// An entry goes when an earlier one has the same lesson, start, finish and
// first change.
void RemoveDuplicateEntries(TVELPlanEintragListe& AList);

} // namespace velora
