/*
 * Builds the entries of substitution lists and the captions of their columns. A collection goes
 * through a fixed path: entries of changes, then class absences and supervisions, then the
 * building filter and the duplicate filter, all on one entry list that the caller passes in. The
 * day search runs that collection day by day until one answers. Every filter is a condition handed
 * to one shared removal routine, which also settles the ownership of what goes. Another routine
 * cuts entries at the row borders of their time frame. Captions come from constant tables indexed
 * by the content's ordinal.
 */
#include "publishing/VELVertretungslisten.h"

#include "foundation/TesselSysDates.h"
#include "model/VELAenderungssuche.h"
#include "model/VELDatenfunktionen.h"
#include "model/VELPlan.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragSammlung.h"
#include "model/VELPlaneintragTexte.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace velora {

namespace {

using enum TVELVertretungslisteSpalteninhalt;
using enum TVELLehrerSollIstVergleichSpalteninhalt;

// How a caption is made: a fixed text, or a plan label with an optional
// resource word after a blank.
enum class TSuffix : std::uint8_t { None, Kuerzel, Name };

// Text is set only where Label is -1; elsewhere Label is an index into the plan's Bezeichnungen
// and Text stays null, so Label has to be tested first.
struct TSpaltenCaption {
  TVELVertretungslisteSpalteninhalt Content;
  std::int32_t Label; // -1: the fixed text
  const char16_t* Text;
  // Takes effect only together with a label: a fixed text is returned before the suffix is looked
  // at.
  TSuffix Suffix;
};

// One row per content, in the enumeration's order.
constexpr TSpaltenCaption SpaltenCaptions[] = {
    {siDatum, -1, u"Datum", TSuffix::None},
    {siTag, -1, u"Tag", TSuffix::None},
    {siPos, 10, nullptr, TSuffix::None},
    {siVLehrerKuerzel, 14, nullptr, TSuffix::Kuerzel},
    {siVLehrerLangname, 14, nullptr, TSuffix::Name},
    {siFach, 6, nullptr, TSuffix::None},
    {siRaum, 4, nullptr, TSuffix::None},
    {siKlasse, 0, nullptr, TSuffix::None},
    {siFehlt, -1, u"Fehlt", TSuffix::None},
    {siVQualität, -1, u"VQualit\u00E4t", TSuffix::None},
    {siMerkmal, -1, u"Mitteilung", TSuffix::None},
    {siInfo, -1, u"Info", TSuffix::None},
    {siArt, -1, u"Art", TSuffix::None},
    {siZeit, -1, u"Zeit", TSuffix::None},
    {siLehrerKuerzel, 2, nullptr, TSuffix::Kuerzel},
    {siLehrerLangname, 2, nullptr, TSuffix::Name},
    {siBemerkung, -1, u"Bemerkung", TSuffix::None},
    {siVFach, 15, nullptr, TSuffix::None},
    {siVRaum, 16, nullptr, TSuffix::None},
    {siStunden, -1, u"Stunden", TSuffix::None},
    {siOFach, 18, nullptr, TSuffix::None},
    {siORaum, 19, nullptr, TSuffix::None},
    {siOLehrerKuerzel, 17, nullptr, TSuffix::Kuerzel},
    {siOLehrerLangname, 17, nullptr, TSuffix::Name},
    {siVLehrerArt, -1, u"VLehrerart", TSuffix::None},
};
// Caption for a content whose ordinal lies beyond the table.
constexpr const char16_t* SpalteUnbekannt = u"Info";

struct TSollIstCaption {
  TVELLehrerSollIstVergleichSpalteninhalt Content;
  const char16_t* Text;
};

// Fixed texts only; no plan label replaces them, so a row needs no label index or suffix.
constexpr TSollIstCaption SollIstCaptions[] = {
    {lsivKuerzel, u"K\u00FCrzel"},   {lsivOperator, u"Operator"},
    {lsivStunden, u"Stunden"},       {lsivSchluessel, u"Schl\u00FCssel"},
    {lsivBezeichnung, u"Bezeichnung"}, {lsivGrund, u"Grund"},
    {lsivBemerkung, u"Bemerkung"},
};
constexpr const char16_t* SollIstUnbekannt = u"Bemerkung";

// Each table has its row of a content at the content's ordinal.
constexpr bool TablesInOrder() {
  // This checks the rows that exist, not that every content has one: a content added at the end of
  // the enumeration without a row still compiles and gets the fallback caption.
  for (std::size_t I = 0; I < std::size(SpaltenCaptions); ++I) {
    if (static_cast<std::size_t>(SpaltenCaptions[I].Content) != I) {
      return false;
    }
  }
  for (std::size_t I = 0; I < std::size(SollIstCaptions); ++I) {
    if (static_cast<std::size_t>(SollIstCaptions[I].Content) != I) {
      return false;
    }
  }
  return true;
}
// The caption functions index the tables by ordinal without comparing Content, so a row inserted
// in the wrong place would shift captions silently; this makes it a build error instead.
static_assert(TablesInOrder());

// False for an entry without a change, so the negated uses in the filters hold for such entries
// too.
template <class T> bool IsChangeOf(const TVELPlaneintrag& AnEntry) {
  const TVELAenderung* const Change = AnEntry.Aenderung();
  return Change != nullptr && Change->Is<T>();
}

// The latest start or end among the changes of the plan and the absences of
// the objects and of the plan's classes: no day after it can have entries.
TVELDateTime GetLetzterAenderungstag(const TVELPlan& APlan, const TTesselDataList& AObjects) {
  // Stays 0 when there are neither changes nor absences, which ends the day search after its first
  // day without entries.
  TVELDateTime Result = 0;
  auto Include = [&Result](TVELDateTime AStart, TVELDateTime AEnde) {
    Result = std::max({Result, AStart, AEnde});
  };
  for (TTesselDataObject* Item : APlan.Aenderungen()) {
    const auto* const Change = static_cast<const TVELAenderung*>(Item);
    Include(Change->Start(), Change->Ende());
  }
  // The lists hold general data objects; an item that is no plan object has no absences and is
  // passed over.
  auto IncludeAbsences = [&Include](const TTesselDataObject* AnObject) {
    if (const auto* const Object = dynamic_cast<const TVELPlanobjekt*>(AnObject)) {
      for (TTesselDataObject* Item : Object->Fehlzeiten()) {
        const auto* const Absence = static_cast<const TVELFehlzeit*>(Item);
        Include(Absence->Start(), Absence->Ende());
      }
    }
  };
  // The plan's classes count whatever the objects are, because a teacher list takes its class
  // absences from all classes of the plan.
  for (TTesselDataObject* Item : APlan.Klassen()) {
    IncludeAbsences(Item);
  }
  for (TTesselDataObject* Item : AObjects) {
    IncludeAbsences(Item);
  }
  return Result;
}

} // namespace

// --- Captions ---------------------------------------------------------------------------------

UString GetBezeichnung(const TVELPlan* APlan, std::int32_t AIndex, UStringView ADefault) {
  // The default also stands in for a label that exists but is empty, so a caller can't tell an
  // empty label from a missing one.
  if (APlan != nullptr && APlan->HasContents() && AIndex >= 0) {
    const TStrings& Labels = APlan->Einstellungen().Bezeichnungen();
    if (AIndex < Labels.Count() && !Labels[AIndex].empty()) {
      return Labels[AIndex];
    }
  }
  return UString(ADefault);
}

UString GetSpalteninhaltCaption(const TVELPlan* APlan, TVELVertretungslisteSpalteninhalt AContent) {
  const auto Index = static_cast<std::size_t>(AContent);
  if (Index >= std::size(SpaltenCaptions)) {
    return SpalteUnbekannt;
  }
  const TSpaltenCaption& Row = SpaltenCaptions[Index];
  if (Row.Label < 0) {
    return Row.Text;
  }
  // Without a plan label the result starts empty. A column without suffix then has an empty
  // caption, and one with a suffix, such as siVLehrerKuerzel with label 14, consists of the blank
  // and the resource word.
  UString Result = GetBezeichnung(APlan, Row.Label, {});
  switch (Row.Suffix) {
  case TSuffix::Kuerzel:
    return Result + u" " + LoadResString(SVELSpalteKuerzel);
  case TSuffix::Name:
    return Result + u" " + LoadResString(SVELSpalteName);
  case TSuffix::None:
    break;
  }
  return Result;
}

UString GetSollIstSpalteninhaltCaption(const TVELPlan* /*APlan*/,
                                       TVELLehrerSollIstVergleichSpalteninhalt AContent) {
  const auto Index = static_cast<std::size_t>(AContent);
  return Index < std::size(SollIstCaptions) ? SollIstCaptions[Index].Text : SollIstUnbekannt;
}

// --- Entry lists ------------------------------------------------------------------------------

TVELVertretungslistenObjekte::TVELVertretungslistenObjekte(const TTesselDataList& AObjects,
                                                           const TVELTeamsliste* ATeams)
    : FAlle(AObjects), FInTeams(FilterByTeams(AObjects, ATeams)),
      FFilter(std::make_unique<const TVELAenderungsfilter>(FInTeams.get())), FHeute(Date()) {}

TVELVertretungslistenObjekte::~TVELVertretungslistenObjekte() = default;

// Makes the prepared object set for this one call. A caller that asks for many spans should make
// it once and use the other overload, as the day search does, since the team filtering and the
// change filter are built with it.
bool CollectSubstitutionEntries(const TVELPlan& APlan, const TTesselDataList& AObjects,
                                TVELPlanEintragListe& AList, TVELDateTime AStart,
                                TVELDateTime AEnde, bool AVisibleOnly, bool AWithClassAbsences,
                                bool AWithSupervisions, const TVELTeamsliste* ATeams,
                                const TVELGebaeude* ABuilding) {
  return CollectSubstitutionEntries(APlan, TVELVertretungslistenObjekte(AObjects, ATeams), AList,
                                    AStart, AEnde, AVisibleOnly, AWithClassAbsences,
                                    AWithSupervisions, ABuilding);
}

bool CollectSubstitutionEntries(const TVELPlan& APlan, const TVELVertretungslistenObjekte& AObjects,
                                TVELPlanEintragListe& AList, TVELDateTime AStart,
                                TVELDateTime AEnde, bool AVisibleOnly, bool AWithClassAbsences,
                                bool AWithSupervisions, const TVELGebaeude* ABuilding) {
  // From here on only the objects left by the team filter count. With none left the list stays as
  // it came, and the result tells whether it holds anything, not whether this call added to it.
  const TVELStammobjektliste* const Objects = &AObjects.InTeams();
  if (Objects->IsEmpty()) {
    return AList.Count() > 0;
  }
  // Substitution lists show what is decided: closed changes only (mode 3).
  GetAenderungsPlaneintraege(APlan, &AObjects.Filter(), AObjects.Heute(), AList, AStart, AEnde, 3,
                             AVisibleOnly, AWithClassAbsences, AWithSupervisions);
  // The first object decides for the whole list, so the objects are expected to be of one kind.
  // For objects that are neither classes nor teachers the two blocks below add nothing.
  const TTesselDataObject* const First = Objects->GetItem(0);
  const bool ForClasses = First->Is<TVELKlasse>();
  const bool ForTeachers = First->Is<TVELLehrer>();
  if (AWithClassAbsences) {
    if (ForClasses) {
      GetKlassenfehlzeitPlaneintraege(*Objects, AList, true, AStart, AEnde);
    } else if (ForTeachers) {
      // A teacher has no class absences of his own, so those of all classes are gathered and then
      // cut to entries with one of the teachers. The cut runs over the whole list, change entries
      // included. It must stay ahead of the supervision block, whose entries are not meant to pass
      // through it.
      GetKlassenfehlzeitPlaneintraege(APlan.Klassen(), AList, true, AStart, AEnde);
      RemoveEntriesOfOtherTeachers(AList, *Objects);
    }
  }
  if (AWithSupervisions) {
    if (ForTeachers) {
      GetAufsichtsPlaneintraege(*Objects, 3, AList, AStart, AEnde, AVisibleOnly);
    } else if (ForClasses) {
      // For classes the supervisions of all teachers of the plan are taken; they are not narrowed
      // to the classes asked for.
      GetAufsichtsPlaneintraege(APlan.Lehrer(), 3, AList, AStart, AEnde, AVisibleOnly);
    }
  }
  FilterEntriesByBuilding(ABuilding, AList);
  // Comes last because the sources above can overlap; only here are all of them in the list.
  RemoveDuplicateEntries(AList);
  return AList.Count() > 0;
}

// Wraps the object in a list for this call, so that a single object takes the same path as many,
// team filter included. An object without a plan adds nothing.
bool CollectObjectSubstitutionEntries(TVELStammobjekt& AnObject, TVELPlanEintragListe& AList,
                                      TVELDateTime AStart, TVELDateTime AEnde, bool AVisibleOnly,
                                      bool AWithClassAbsences, bool AWithSupervisions,
                                      const TVELTeamsliste* ATeams, const TVELGebaeude* ABuilding) {
  const TVELPlan* const Plan = AnObject.Plan();
  if (Plan == nullptr) {
    return AList.Count() > 0;
  }
  const TTesselDataPtr<TVELStammobjektliste> Objects = TVELStammobjektliste::Create(nullptr, false);
  Objects->Add(&AnObject);
  return CollectSubstitutionEntries(*Plan, *Objects, AList, AStart, AEnde, AVisibleOnly,
                                    AWithClassAbsences, AWithSupervisions, ATeams, ABuilding);
}

std::int32_t FindNextSubstitutionDay(const TVELPlan& APlan, const TTesselDataList& AObjects,
                                     TVELPlanEintragListe& AList, const TVELTeamsliste* ATeams,
                                     bool AWithSupervisions, bool AWithClassAbsences,
                                     bool AStopAtFirstSchoolDay, TVELDateTime AEndDate,
                                     TVELDateTime AStartDate) {
  return FindNextSubstitutionDay(APlan, TVELVertretungslistenObjekte(AObjects, ATeams), AList,
                                 AWithSupervisions, AWithClassAbsences, AStopAtFirstSchoolDay,
                                 AEndDate, AStartDate);
}

// The result is the number of days from AStartDate to the day that answers, or 0 for none. The
// start day itself is not searched, the end day is: from day 100 to day 103 the days 101, 102 and
// 103 are tried, and a hit on 102 gives 2.
std::int32_t FindNextSubstitutionDay(const TVELPlan& APlan,
                                     const TVELVertretungslistenObjekte& AObjects,
                                     TVELPlanEintragListe& AList, bool AWithSupervisions,
                                     bool AWithClassAbsences, bool AStopAtFirstSchoolDay,
                                     TVELDateTime AEndDate, TVELDateTime AStartDate) {
  // Emptying once is enough: the loop goes on only while the list is empty, so at the end it holds
  // the entries of the answering day alone.
  AList.Clear();
  const TVELEinstellungen& Settings = APlan.Einstellungen();
  const auto FirstDay = static_cast<std::int32_t>(Settings.Wochenstart());
  const auto LastDay = static_cast<std::int32_t>(Settings.Wochenende());
  const TVELDate EndDay = VELDateOf(AEndDate);
  // An end date far out must not cost a day's search per day: after the
  // last day anything happens on, no day can answer, and a school week
  // without days gives no first school day. That day takes a walk over
  // every change, so it is found only once a day has given nothing.
  TVELDateTime LastChange = 0;
  bool HaveLastChange = false;
  TVELDate Day = VELDateOf(AStartDate);
  std::int32_t Steps = 0;
  while (Day < EndDay) {
    Day += 1;
    ++Steps;
    if (IsDayBetween(GetDay(Day), FirstDay, LastDay)) {
      // Each call covers a single day, with public entries only and without a building filter.
      CollectSubstitutionEntries(APlan, AObjects, AList, Day, Day + 1, true, AWithClassAbsences,
                                 AWithSupervisions, nullptr);
      // With AStopAtFirstSchoolDay the first school day answers even when it has no entries, so a
      // result above 0 does not promise a filled list.
      if (AStopAtFirstSchoolDay || AList.Count() > 0) {
        return Steps;
      }
    } else if (AStopAtFirstSchoolDay && Steps >= 7) {
      return 0;
    }
    if (!AStopAtFirstSchoolDay) {
      if (!HaveLastChange) {
        // Uses all objects, not just those in the teams: the larger set can only put the last day
        // later, which may cost extra steps but never skips a day.
        LastChange = GetLetzterAenderungstag(APlan, AObjects.Alle());
        HaveLastChange = true;
      }
      // Tested after the day was searched, and against a value with a time of day: for a last
      // change ending on day 101 at 10:00, day 101 still passes and the search ends at day 102.
      if (Day > LastChange) {
        return 0;
      }
    }
  }
  return 0;
}

// Cuts each entry that covers several rows of its time frame into one entry per row. The original
// becomes the piece of the first row; the others are added at the end of the list, so a list in
// time order has to be sorted again afterwards.
void SplitPlaneintraegeByRows(const TVELPlan& APlan, TVELPlanEintragListe& AList) {
  constexpr TVELDateTime OneMinute = 1.0 / (24 * 60);
  // Taken before the loop, so the pieces added below are not visited themselves.
  const std::int32_t Count = AList.Count();
  for (std::int32_t I = 0; I < Count; ++I) {
    TVELPlaneintrag* const Entry = AList.GetItem(I);
    const TVELZeitrahmen* const Frame = GetPlaneintragZeitrahmen(APlan, *Entry);
    const std::int32_t First = TimeFrameRowAt(Frame, Entry->Start());
    // A minute is taken off so that an entry ending exactly where the next row starts does not
    // count into that row: with rows 8:00 to 8:45 and 8:45 to 9:30, an end at 8:45 is looked up as
    // 8:44 and gives the first row.
    const std::int32_t Last = TimeFrameRowAt(Frame, Entry->Finish() - OneMinute);
    // An entry within one row keeps its own times, even where they differ from the row's.
    if (First >= Last) {
      continue;
    }
    const TVELDate Day = VELDateOf(Entry->Start());
    // The first piece keeps the entry's start, but every piece ends with its row, the last one
    // too. With the rows above, an entry from 8:10 to 9:10 becomes 8:10 to 8:45 and 8:45 to 9:30.
    // Last has to be found before this line, as it depends on the old finish.
    Entry->SetFinish(MoveTimeToDay(GetTimeFrameRowEnd(Frame, First), Day));
    for (std::int32_t Row = First + 1; Row <= Last; ++Row) {
      auto Piece = std::make_unique<TVELPlaneintrag>();
      // Copies the entry with its finish already shortened; both times are therefore set anew for
      // the piece's row below.
      Piece->Assign(Entry);
      Piece->SetChanges(Entry->Changes());
      Piece->SetStart(MoveTimeToDay(GetTimeFrameRowStart(Frame, Row), Day));
      Piece->SetFinish(MoveTimeToDay(GetTimeFrameRowEnd(Frame, Row), Day));
      AList.Add(Piece.release());
    }
  }
}

// --- Filters ----------------------------------------------------------------------------------

void RemovePlaneintraegeIf(TVELPlanEintragListe& AList,
                           const std::function<bool(TVELPlaneintrag&)>& ARemove) {
  const std::int32_t Count = AList.Count();
  // The condition is asked once per entry, in list order, before anything is moved.
  // RemoveDuplicateEntries depends on this because its condition remembers what it has seen, and a
  // condition that throws leaves the list as it was.
  std::vector<bool> Picked(static_cast<std::size_t>(Count));
  bool Any = false;
  for (std::int32_t I = 0; I < Count; ++I) {
    Picked[static_cast<std::size_t>(I)] = ARemove(*AList.GetItem(I));
    Any = Any || Picked[static_cast<std::size_t>(I)];
  }
  if (!Any) {
    return;
  }
  // One pass moves what stays to the front; nothing below can raise.
  const bool Owner = AList.GetItemOwner();
  std::int32_t Kept = 0;
  for (std::int32_t I = 0; I < Count; ++I) {
    TTesselObject* const Item = AList.TTesselArrayList::GetItem(I);
    if (Picked[static_cast<std::size_t>(I)]) {
      // A list that does not own its entries just drops them; they stay alive with their owner.
      if (Owner) {
        delete Item;
      }
    } else {
      // Kept never exceeds I, so the slot written was already handled. Of five entries with 1 and
      // 3 picked, 0, 2 and 4 move to slots 0, 1 and 2. This relies on SetItem storing the pointer
      // without freeing the one it replaces, which may be deleted already or have moved forward.
      AList.SetItem(Kept++, Item);
    }
  }
  // The slots behind the kept entries still hold pointers to entries that moved or were freed.
  // They are set to null before the slot goes, so that removing it can't reach such an entry, and
  // they go from the end so that nothing has to shift.
  for (std::int32_t I = Count - 1; I >= Kept; --I) {
    AList.SetItem(I, nullptr);
    AList.Delete(I, false);
  }
}

void RemoveEntriesWithoutClasses(TVELPlanEintragListe& AList) {
  RemovePlaneintraegeIf(AList, [](TVELPlaneintrag& E) { return E.Klassen().IsEmpty(); });
}

void RemoveEntriesWithoutNewTeachers(TVELPlanEintragListe& AList) {
  RemovePlaneintraegeIf(AList, [](TVELPlaneintrag& E) { return E.NeueLehrer().IsEmpty(); });
}

// AKind chooses where the object is looked for: 2 among the missing teachers, 1 among the new
// teachers, 0 among the missing classes. Any other kind leaves the list unchanged.
void RemoveEntriesOfObject(std::int32_t AKind, const TVELPlanobjekt* AnObject,
                           TVELPlanEintragListe& AList) {
  switch (AKind) {
  case 2:
    RemovePlaneintraegeIf(AList, [AnObject](TVELPlaneintrag& E) {
      return E.FehlendeLehrer().Contains(AnObject);
    });
    break;
  case 1:
    RemovePlaneintraegeIf(AList, [AnObject](TVELPlaneintrag& E) {
      return E.NeueLehrer().Contains(AnObject);
    });
    break;
  case 0:
    // Additional lessons and messages stay even when the class is among the missing ones.
    RemovePlaneintraegeIf(AList, [AnObject](TVELPlaneintrag& E) {
      return E.FehlendeKlassen().Contains(AnObject) &&
             !IsChangeOf<TVELZusatzunterricht>(E) &&
             !IsChangeOf<TVELMitteilung>(E);
    });
    break;
  default:
    break;
  }
}

// Messages with times stay, as do entries without a change, for which the cast gives null.
void RemoveWholeDayMessages(TVELPlanEintragListe& AList) {
  RemovePlaneintraegeIf(AList, [](TVELPlaneintrag& E) {
    const auto* const Message = dynamic_cast<const TVELMitteilung*>(E.Aenderung());
    return Message != nullptr && Message->Ganztaegig();
  });
}

// Unlike RemoveEntriesWithoutClasses this judges only entries with a change, and asks for an
// object of the class TVELKlasse rather than for a list that isn't empty. Supervision
// substitutions and messages stay without one.
void RemoveChangesWithoutClasses(TVELPlanEintragListe& AList) {
  RemovePlaneintraegeIf(AList, [](TVELPlaneintrag& E) {
    return E.Aenderung() != nullptr && !IsChangeOf<TVELAufsichtsVertretung>(E) &&
           !IsChangeOf<TVELMitteilung>(E) &&
           !HasKlasseOfClass(TVELKlasse::StaticClass(), &E);
  });
}

void RemoveMissingClassEntries(TVELPlanEintragListe& AList) {
  RemovePlaneintraegeIf(AList, [](TVELPlaneintrag& E) {
    return E.KlasseFehlt() && !IsChangeOf<TVELMitteilung>(E);
  });
}

// No teams, whether null or an empty list, means no restriction, not an empty result. Otherwise
// one class in the teams is enough to keep an entry.
void FilterEntriesByClassTeams(TVELPlanEintragListe& AList, const TVELTeamsliste* ATeams) {
  if (ATeams == nullptr || ATeams->IsEmpty()) {
    return;
  }
  RemovePlaneintraegeIf(AList,
                  [ATeams](TVELPlaneintrag& E) { return !AnyInTeams(&E.Klassen(), ATeams); });
}

// Same rule for missing or empty teams as for classes, applied to the entry's teachers.
void FilterEntriesByTeacherTeams(TVELPlanEintragListe& AList, const TVELTeamsliste* ATeams) {
  if (ATeams == nullptr || ATeams->IsEmpty()) {
    return;
  }
  RemovePlaneintraegeIf(AList,
                  [ATeams](TVELPlaneintrag& E) { return !AnyInTeams(&E.Lehrer(), ATeams); });
}

// One matching teacher keeps an entry. An entry without teachers goes, and with an empty AObjects
// every entry does. The set is filled once, so the cost per entry doesn't grow with the number of
// objects.
void RemoveEntriesOfOtherTeachers(TVELPlanEintragListe& AList, const TTesselDataList& AObjects) {
  std::unordered_set<const TTesselDataObject*> Objects;
  Objects.reserve(static_cast<std::size_t>(AObjects.Count()));
  for (TTesselDataObject* Item : AObjects) {
    Objects.insert(Item);
  }
  RemovePlaneintraegeIf(AList, [&Objects](TVELPlaneintrag& E) {
    for (TTesselDataObject* Teacher : E.Lehrer()) {
      if (Objects.contains(Teacher)) {
        return false;
      }
    }
    return true;
  });
}

void FilterEntriesByBuilding(const TVELGebaeude* ABuilding, TVELPlanEintragListe& AList) {
  if (ABuilding == nullptr) {
    return;
  }
  RemovePlaneintraegeIf(AList, [ABuilding](TVELPlaneintrag& E) {
    return !IsPlaneintragImGebaeude(ABuilding, &E);
  });
}

namespace {

// What makes two entries of a substitution list the same.
struct TEintragSchluessel {
  // Lesson and change are compared by address, so equal contents in two different objects do not
  // make duplicates.
  const TVELTermin* Termin;
  // Times must match exactly; no tolerance is applied, so entries a fraction of a second apart
  // both stay.
  TVELDateTime Start;
  TVELDateTime Finish;
  const TVELAenderung* Aenderung;

  bool operator==(const TEintragSchluessel& AOther) const noexcept {
    return Termin == AOther.Termin && Start == AOther.Start && Finish == AOther.Finish &&
           Aenderung == AOther.Aenderung;
  }
};

struct TEintragSchluesselHash {
  static std::size_t Mix(std::size_t ASeed, std::size_t AValue) noexcept {
    return ASeed ^ (AValue + 0x9E3779B97F4A7C15ull + (ASeed << 6) + (ASeed >> 2));
  }
  // Equal times hash alike: 0 and -0 are one value.
  static std::size_t OfTime(TVELDateTime AValue) noexcept {
    return std::hash<std::uint64_t>()(std::bit_cast<std::uint64_t>(AValue == 0 ? 0.0 : AValue));
  }
  // Covers the same four fields as operator==. A field added to the hash but not to the comparison
  // would give equal keys different hashes, and duplicates would be missed.
  std::size_t operator()(const TEintragSchluessel& AKey) const noexcept {
    std::size_t Result = std::hash<const void*>()(AKey.Termin);
    Result = Mix(Result, OfTime(AKey.Start));
    Result = Mix(Result, OfTime(AKey.Finish));
    return Mix(Result, std::hash<const void*>()(AKey.Aenderung));
  }
};

} // namespace

// The first of several equal entries stays and the later ones go, without merging anything into
// the first. Entries with neither lesson nor change are told apart by their times alone.
void RemoveDuplicateEntries(TVELPlanEintragListe& AList) {
  std::unordered_set<TEintragSchluessel, TEintragSchluesselHash> Seen;
  Seen.reserve(static_cast<std::size_t>(AList.Count()));
  RemovePlaneintraegeIf(AList, [&Seen](TVELPlaneintrag& E) {
    return !Seen.insert({E.Termin(), E.Start(), E.Finish(), E.Aenderung()}).second;
  });
}

} // namespace velora
