#include "model/VELPlaneintragAufloesung.h"

#include "model/VELAenderungssuche.h"
#include "model/VELAufsicht.h"
#include "model/VELFehlzeit.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELPlaneintrag.h"
#include "model/VELRaum.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"

#include <cmath>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace velora {
namespace {

// The object as a T by the framework's class test (asked for every cell and
// change), nil for nil and for an object of another class.
template <class T, class TFrom> T* As(TFrom* AnObject) noexcept {
  return AnObject != nullptr && AnObject->template Is<std::remove_const_t<T>>()
             ? static_cast<T*>(AnObject)
             : nullptr;
}

// The targets of a mixed object list, by the objects' classes; a nil target
// drops objects of that class.
struct TObjektZiele {
  TTesselDataList* Klassen = nullptr;
  TTesselDataList* Lehrer = nullptr;
  TTesselDataList* Raeume = nullptr;
  TTesselDataList* Faecher = nullptr;
  TTesselDataList* Schueler = nullptr;
};

void AddByClass(const TTesselDataList& AObjects, const TObjektZiele& ATargets) {
  for (TTesselDataObject* const Object : AObjects) {
    TTesselDataList* Target = nullptr;
    if (Object == nullptr) {
      continue;
    }
    if (Object->Is<TVELKlasse>()) {
      Target = ATargets.Klassen;
    } else if (Object->Is<TVELLehrer>()) {
      Target = ATargets.Lehrer;
    } else if (Object->Is<TVELRaum>()) {
      Target = ATargets.Raeume;
    } else if (Object->Is<TVELFach>()) {
      Target = ATargets.Faecher;
    } else if (Object->Is<TVELSchueler>()) {
      Target = ATargets.Schueler;
    }
    if (Target != nullptr) {
      Target->Add(Object);
    }
  }
}

TVELRaum* FirstRoom(const TTesselDataList& AObjects) {
  for (TTesselDataObject* const Object : AObjects) {
    if (auto* const Room = As<TVELRaum>(Object)) {
      return Room;
    }
  }
  return nullptr;
}

// AddAll into an entry's list from another list: the entry's lists hold
// references, so adding to one changes no other list and the items need no
// copy before they are added.
void AddItems(TTesselDataList& ATarget, const TTesselDataList& ASource) {
  for (TTesselDataObject* const Item : ASource) {
    ATarget.Add(Item);
  }
}

void AddLessonClasses(const TVELTermin& ALesson, TTesselDataList& ATarget) {
  if (const TVELKlassenliste* const Classes = ALesson.Klassen()) {
    AddItems(ATarget, *Classes);
  }
}

void MergeLessonClasses(const TVELTermin& ALesson, TTesselDataList& ATarget) {
  if (const TVELKlassenliste* const Classes = ALesson.Klassen()) {
    ATarget.Merge(*Classes);
  }
}

// The lesson as it stands, without change; AIntegrate adds the classes
// integrated into its classes.
void FillFromLesson(TVELPlaneintrag& E, const TVELTermin& ALesson, bool AIntegrate,
                    const TVELIntegrierendeKlassen* AnIntegrating) {
  E.Faecher().Add(ALesson.Fach());
  AddLessonClasses(ALesson, E.Klassen());
  AddItems(E.Lehrer(), ALesson.Lehrer());
  AddItems(E.Raeume(), ALesson.Raeume());
  E.SetBemerkung(ALesson.KursBemerkung());
  const TVELVeranstaltung* const Event = ALesson.Veranstaltung();
  E.SetWochenSortIndex(Event != nullptr ? WeeksSortIndex(Event->Wochen()) : 0);
  // Classes integrated into a class of the lesson attend it too.
  const TVELPlan* const Plan = ALesson.Plan();
  const TVELKlassenliste* const LessonClasses = ALesson.Klassen();
  if (Plan == nullptr || !AIntegrate || LessonClasses == nullptr) {
    return;
  }
  const auto Integrate = [&](TVELKlasse* AClass) {
    if (AClass->IntegrierteKlasse() != nullptr &&
        LessonClasses->Contains(AClass->IntegrierteKlasse()) && !E.Klassen().Contains(AClass)) {
      E.Klassen().Add(AClass);
    }
  };
  // Only the classes that integrate one can join.
  if (AnIntegrating != nullptr && AnIntegrating->Plan == Plan) {
    for (TVELKlasse* const Class : AnIntegrating->Klassen) {
      Integrate(Class);
    }
    return;
  }
  for (TTesselDataObject* const Item : Plan->Klassen()) {
    Integrate(static_cast<TVELKlasse*>(Item));
  }
}

// The lesson's objects without those the change has made missing; a lesson
// with one room loses it to a new room, one with several keeps them. An
// object the change already made current (a gap's objects) is not added a
// second time, or the cell's columns would name it twice.
void FillFromLessonMissingAware(TVELPlaneintrag& E, const TVELTermin& ALesson) {
  // Read through R: a list the entry has not made reads as empty and stays unmade.
  const TVELPlaneintrag& R = E;
  if (ALesson.Fach() != nullptr && !R.FehlendeFaecher().Contains(ALesson.Fach()) &&
      !R.Faecher().Contains(ALesson.Fach())) {
    E.Faecher().Add(ALesson.Fach());
  }
  if (const TVELKlassenliste* const Classes = ALesson.Klassen()) {
    for (TTesselDataObject* const Class : *Classes) {
      if (!R.FehlendeKlassen().Contains(Class) && !R.Klassen().Contains(Class)) {
        E.Klassen().Add(Class);
      }
    }
  }
  for (TTesselDataObject* const Teacher : ALesson.Lehrer()) {
    if (!R.FehlendeLehrer().Contains(Teacher) && !R.Lehrer().Contains(Teacher)) {
      E.Lehrer().Add(Teacher);
    }
  }
  const bool OneRoomReplaced = !R.NeueRaeume().IsEmpty() && ALesson.Raeume().Count() == 1;
  for (TTesselDataObject* const Room : ALesson.Raeume()) {
    if (R.NeueRaeume().Contains(Room) || R.FehlendeRaeume().Contains(Room)) {
      continue;
    }
    if (OneRoomReplaced) {
      E.FehlendeRaeume().Add(Room);
    } else if (!R.Raeume().Contains(Room)) {
      E.Raeume().Add(Room);
    }
  }
  E.SetBemerkung(ALesson.KursBemerkung());
}

void FillFromSupervisionChange(TVELPlaneintrag& E, const TVELAenderung& AChange) {
  E.FehlendeLehrer().Add(E.Aufsicht()->Lehrer());
  if (const auto* const Standin = As<const TVELAufsichtsVertretung>(&AChange)) {
    if (TVELLehrer* const Teacher = Standin->Lehrer()) {
      E.NeueLehrer().Add(Teacher);
      E.Lehrer().Add(Teacher);
    }
  }
}

// What the change itself names, by its class.
void FillFromChangeKind(TVELPlaneintrag& E, TVELAenderung& AChange) {
  if (As<const TVELZusatzunterricht>(&AChange) != nullptr) {
    E.Faecher().Add(AChange.NeuesFach());
    AddByClass(AChange.Original(),
               {&E.Klassen(), &E.Lehrer(), &E.Raeume(), nullptr, &E.Schueler()});
    AddByClass(AChange.Neu(), {&E.NeueKlassen(), &E.NeueLehrer(), &E.NeueRaeume()});
    AddByClass(AChange.Fehlend(), {&E.FehlendeKlassen(), &E.FehlendeLehrer(), &E.FehlendeRaeume()});
  } else if (As<const TVELZusatzAenderung>(&AChange) != nullptr) {
    E.Faecher().Add(AChange.NeuesFach());
    AddByClass(AChange.Neu(), {&E.Klassen(), &E.Lehrer(), &E.Raeume()});
  } else if (auto* const Sub = As<TVELVertretung>(&AChange)) {
    if (E.Termin() == nullptr && Sub->NeuerTermin() != nullptr) {
      E.SetTermin(Sub->NeuerTermin());
    }
    // A new subject replaces the lesson's; a plain exchange of teachers or
    // rooms keeps it.
    if (Sub->Fehlstellengrund() != TVELFehlstellengrund::vaLehrerRaumTausch &&
        Sub->NeuesFach() != nullptr) {
      E.NeueFaecher().Add(Sub->NeuesFach());
      if (E.Termin() != nullptr) {
        E.FehlendeFaecher().Add(E.Termin()->Fach());
      }
    }
    AddByClass(Sub->Neu(), {nullptr, &E.NeueLehrer(), &E.NeueRaeume(), &E.NeueFaecher()});
  } else if (auto* const RoomChange = As<TVELRaumaenderung>(&AChange)) {
    if (const auto* const RoomAbsence = As<const TVELRaumfehlzeit>(AChange.Fehlzeit())) {
      E.FehlendeRaeume().Add(RoomAbsence->Raum());
    }
    E.NeueFaecher().Add(RoomChange->NeuesFach());
    AddByClass(RoomChange->Neu(), {nullptr, nullptr, &E.NeueRaeume()});
  }
}

void AddAbsenceObject(TVELPlaneintrag& E, const TVELFehlzeit* AnAbsence) {
  if (const auto* const Teacher = As<const TVELLehrerfehlzeit>(AnAbsence)) {
    E.FehlendeLehrer().Add(Teacher->Lehrer());
  } else if (const auto* const Class = As<const TVELKlassenfehlzeit>(AnAbsence)) {
    E.FehlendeKlassen().Add(Class->Klasse());
  } else if (const auto* const Room = As<const TVELRaumfehlzeit>(AnAbsence)) {
    E.FehlendeRaeume().Add(Room->Raum());
  }
}

// With ATauschFlag the exchanged lesson brings its objects and the new lesson
// loses them; without, the new lesson's objects stay when there is an
// exchanged lesson.
void ApplyExchange(bool ATauschFlag, const TTesselDataList* AExchanged,
                   const TTesselDataList& ANewLessonObjects, TTesselDataList& ANew,
                   TTesselDataList& AMissing, TTesselDataList& ACurrent) {
  if (ATauschFlag) {
    if (AExchanged != nullptr) {
      ANew.AddAll(*AExchanged);
    }
    AMissing.AddAll(ANewLessonObjects);
  } else if (AExchanged != nullptr) {
    ACurrent.AddAll(ANewLessonObjects);
  }
}

void ApplySubstitutionEffects(TVELPlaneintrag& E, TVELVertretung& Sub) {
  E.Fehlzeiten().Add(Sub.Fehlzeit());
  TVELTermin* const NewLesson = Sub.NeuerTermin();
  switch (Sub.Fehlstellengrund()) {
  case TVELFehlstellengrund::vaFreigestellt:
    if (E.Termin() != nullptr) {
      AddByClass(Sub.Fehlend(), {&E.FehlendeKlassen(), &E.FehlendeLehrer(), &E.FehlendeRaeume(),
                                 &E.FehlendeFaecher()});
    }
    break;
  case TVELFehlstellengrund::vaFehlstelle:
    AddByClass(Sub.Fehlend(), {&E.Klassen(), &E.Lehrer(), &E.Raeume(), &E.Faecher()});
    break;
  case TVELFehlstellengrund::vaLehrerRaumTausch:
    if (const TVELTermin* const Own = Sub.Termin()) {
      if (Sub.TauschTerminLehrer()) {
        E.FehlendeLehrer().AddAll(Own->Lehrer());
        if (NewLesson != nullptr) {
          E.NeueLehrer().AddAll(NewLesson->Lehrer());
        }
      }
      // Such an exchange belongs to an entry with a lesson; without one
      // there are no rooms to give up.
      if (Sub.TauschTerminRaum()) {
        if (E.Termin() != nullptr) {
          E.FehlendeRaeume().AddAll(E.Termin()->Raeume());
        }
        if (NewLesson != nullptr) {
          E.NeueRaeume().AddAll(NewLesson->Raeume());
        }
      }
    }
    break;
  case TVELFehlstellengrund::vaTausch:
    if (NewLesson != nullptr) {
      const TVELTermin* const Exchanged = Sub.TauschTermin();
      ApplyExchange(Sub.TauschTerminLehrer(), Exchanged != nullptr ? &Exchanged->Lehrer() : nullptr,
                    NewLesson->Lehrer(), E.NeueLehrer(), E.FehlendeLehrer(), E.Lehrer());
      ApplyExchange(Sub.TauschTerminRaum(), Exchanged != nullptr ? &Exchanged->Raeume() : nullptr,
                    NewLesson->Raeume(), E.NeueRaeume(), E.FehlendeRaeume(), E.Raeume());
    }
    break;
  default:
    break;
  }
  // The first new room replaces the current rooms.
  if (TVELRaum* const Room = FirstRoom(Sub.Neu())) {
    E.FehlendeRaeume().Merge(E.Raeume());
    E.Raeume().Clear();
    E.Raeume().Add(Room);
    E.NeueRaeume().Merge(Room);
  }
}

// A substitution that brings a new lesson: the objects of that lesson (or
// of the exchanged one) take part.
void FillFromNewLesson(TVELPlaneintrag& E, const TVELVertretung& Sub, const TVELTermin& ANew) {
  if (const TVELTermin* const Own = Sub.Termin()) {
    if (Own != &ANew && Own->Fach() != nullptr && !E.FehlendeFaecher().Contains(Own->Fach())) {
      E.FehlendeFaecher().Add(Own->Fach());
    }
    FillFromLessonMissingAware(E, *Own);
  }
  MergeLessonClasses(ANew, E.Klassen());
  const TVELVertretungslehrermerkmal TeacherFeature = Sub.Vertretungslehrermerkmal();
  if (TeacherFeature == TVELVertretungslehrermerkmal::vlmFreigestellt ||
      TeacherFeature == TVELVertretungslehrermerkmal::vlmMehrfach) {
    return;
  }
  const TVELTermin* const Exchanged = Sub.TauschTermin();
  const auto SourceOf = [&](bool AExchangeFlag) -> const TVELTermin& {
    if (Exchanged != nullptr && !AExchangeFlag) {
      return Sub.Termin() == nullptr ? ANew : *Exchanged;
    }
    return ANew;
  };
  E.Lehrer().Merge(SourceOf(Sub.TauschTerminLehrer()).Lehrer());
  const TVELRaumliste& Rooms = SourceOf(Sub.TauschTerminRaum()).Raeume();
  if (E.NeueRaeume().IsEmpty()) {
    E.Raeume().Merge(Rooms);
  } else {
    E.FehlendeRaeume().Merge(Rooms);
  }
}

void FillFromChange(TVELPlaneintrag& E, TVELAenderung& AChange) {
  FillFromChangeKind(E, AChange);

  auto* const Sub = As<TVELVertretung>(&AChange);
  if (const auto* const Standin = As<const TVELAufsichtsVertretung>(&AChange)) {
    AddAbsenceObject(E, Standin->Fehlzeit());
  } else if (Sub != nullptr) {
    ApplySubstitutionEffects(E, *Sub);
  }

  if (AChange.NeuesFach() != nullptr && !E.Faecher().Contains(AChange.NeuesFach())) {
    E.Faecher().Add(AChange.NeuesFach());
  }

  if (Sub != nullptr && Sub->NeuerTermin() != nullptr &&
      Sub->Fehlstellengrund() != TVELFehlstellengrund::vaLehrerRaumTausch) {
    FillFromNewLesson(E, *Sub, *Sub->NeuerTermin());
  } else if (E.Termin() != nullptr) {
    FillFromLessonMissingAware(E, *E.Termin());
  }

  E.Faecher().Merge(E.NeueFaecher());
  E.Klassen().Merge(E.NeueKlassen());
  E.Lehrer().Merge(E.NeueLehrer());
  E.Raeume().Merge(E.NeueRaeume());
}

// Every object of ACurrent not yet missing that has absences over the cell
// becomes missing; the absences join the entry's. AFound is scratch space.
// The list GetObjektFehlzeiten fills for AnObject, made at the first
// object that has absences at all; nil for one without (it finds none).
TTesselDataList* FoundListFor(const TVELPlanobjekt* AnObject,
                              TTesselDataPtr<TVELFehlzeitenliste>& AFound) {
  if (AnObject == nullptr || AnObject->Fehlzeiten().IsEmpty()) {
    return nullptr;
  }
  if (AFound == nullptr) {
    AFound = TVELFehlzeitenliste::Create(nullptr, false);
  }
  return AFound.get();
}

// AMissing(E) gives the entry's list of missing objects of that kind: read
// through a const entry, made only when an object is missing.
template <class TMissing>
void MarkAbsentObjects(TVELPlaneintrag& E, const TTesselDataList& ACurrent, TMissing AMissing,
                       const TVELVeranstaltung* AnEvent, bool APublicOnly,
                       TTesselDataPtr<TVELFehlzeitenliste>& AFound) {
  for (TTesselDataObject* const Item : ACurrent) {
    if (AMissing(std::as_const(E)).Contains(Item)) {
      continue;
    }
    const auto* const Object = As<const TVELPlanobjekt>(Item);
    TTesselDataList* const Found = FoundListFor(Object, AFound);
    if (Found != nullptr &&
        GetObjektFehlzeiten(Object, AnEvent, APublicOnly, E.Start(), E.Finish(), *Found)) {
      E.Fehlzeiten().Merge(*Found);
      AMissing(E).Add(Item);
    }
  }
}

void MarkAbsentClasses(TVELPlaneintrag& E, const TVELVeranstaltung* AnEvent, bool APublicOnly,
                       TTesselDataPtr<TVELFehlzeitenliste>& AFound) {
  E.SetKlasseFehlt(true);
  for (TTesselDataObject* const Class : E.Klassen()) {
    if (std::as_const(E).FehlendeKlassen().Contains(Class)) {
      continue;
    }
    // A class absence bound to a course counts for that course only.
    const auto* const Object = static_cast<const TVELKlasse*>(Class);
    TTesselDataList* const Found = FoundListFor(Object, AFound);
    if (Found != nullptr &&
        GetObjektFehlzeiten(Object, AnEvent, APublicOnly, E.Start(), E.Finish(), *Found)) {
      E.Fehlzeiten().Merge(*Found);
      E.FehlendeKlassen().Add(Class);
    } else {
      E.SetKlasseFehlt(false);
    }
  }
}

bool IsSubstitutionMovedAway(const TVELVertretung& Sub) {
  return Sub.Vertretungsmerkmal() == TVELVertretungsmerkmal::vmWeggezogen ||
         Sub.Fehlstellengrund() == TVELFehlstellengrund::vaWeggezogen;
}

const TVELAenderungsindex* IndexOf(const TVELEintragOptionen* AnOptions) {
  return AnOptions != nullptr ? AnOptions->Aenderungsindex : nullptr;
}

TVELPlaneintrag* Append(TVELPlanEintragListe& AList, std::unique_ptr<TVELPlaneintrag> AnEntry) {
  TVELPlaneintrag* const Result = AnEntry.get();
  AList.Add(AnEntry.release());
  return Result;
}

} // namespace

TVELIntegrierendeKlassen::TVELIntegrierendeKlassen(const TVELPlan& APlan) : Plan(&APlan) {
  for (TTesselDataObject* const Item : APlan.Klassen()) {
    auto* const Class = static_cast<TVELKlasse*>(Item);
    if (Class->IntegrierteKlasse() != nullptr) {
      Klassen.push_back(Class);
    }
  }
}

void ResolvePlaneintrag(TVELPlaneintrag& AnEntry, bool ACheckAbsences, bool APublicOnly,
                        const TVELEintragOptionen* AnOptions) {
  TVELPlaneintrag& E = AnEntry;
  // The entry's own lists, which nothing else watches: an empty one stays
  // as it is (clearing it would only stamp it as changed, and one the entry
  // has not made would be made for nothing). A new entry's lists are all
  // empty. Read through a const entry; a list with items is the entry's own.
  const TVELPlaneintrag& Own = E;
  for (const TTesselDataList* const List : std::initializer_list<const TTesselDataList*>{
           &Own.Faecher(), &Own.Klassen(), &Own.Lehrer(), &Own.Raeume(), &Own.Schueler(),
           &Own.NeueFaecher(), &Own.NeueKlassen(), &Own.NeueLehrer(), &Own.NeueRaeume(),
           &Own.FehlendeFaecher(), &Own.FehlendeKlassen(), &Own.FehlendeLehrer(),
           &Own.FehlendeRaeume(), &Own.Fehlzeiten()}) {
    if (!List->IsEmpty()) {
      const_cast<TTesselDataList*>(List)->Clear();
    }
  }
  // The class absences are those of the lesson shown before a substitution
  // may put its new lesson in its place.
  const TVELVeranstaltung* const Event =
      E.Termin() != nullptr ? E.Termin()->Veranstaltung() : nullptr;
  TVELAenderung* const Change = E.Aenderung();

  if (E.Termin() != nullptr && Change == nullptr) {
    const TVELPlan* const Plan = E.Termin()->Plan();
    FillFromLesson(E, *E.Termin(),
                   AnOptions != nullptr ? AnOptions->IntegriereKlassen
                                        : Plan != nullptr && Plan->IntegriereKlassen(),
                   AnOptions != nullptr ? AnOptions->IntegrierendeKlassen : nullptr);
  } else if (E.Aufsicht() != nullptr && Change != nullptr) {
    FillFromSupervisionChange(E, *Change);
  } else if (Change != nullptr) {
    FillFromChange(E, *Change);
  }

  if (!ACheckAbsences) {
    return;
  }
  if (E.Termin() != nullptr) {
    const TVELPlan* const Plan = E.Termin()->Plan();
    if (Plan != nullptr &&
        !(AnOptions != nullptr ? IsInPublishScope(*Plan, E.Start(), AnOptions->Heute)
                               : IsInPublishScope(*Plan, E.Start()))) {
      return;
    }
  }

  // Made only when an object of the cell has absences at all.
  TTesselDataPtr<TVELFehlzeitenliste> Found;
  const TVELPlaneintrag& Read = E;
  MarkAbsentObjects(
      E, Read.Raeume(), [](auto& ACell) -> auto& { return ACell.FehlendeRaeume(); }, Event,
      APublicOnly, Found);
  MarkAbsentObjects(
      E, Read.Lehrer(), [](auto& ACell) -> auto& { return ACell.FehlendeLehrer(); }, Event,
      APublicOnly, Found);
  if (As<const TVELMitteilung>(Change) == nullptr && !Read.Klassen().IsEmpty()) {
    MarkAbsentClasses(E, Event, APublicOnly, Found);
  }

  E.SetChanges(Change != nullptr || !Read.FehlendeFaecher().IsEmpty() ||
               !Read.FehlendeKlassen().IsEmpty() || !Read.FehlendeLehrer().IsEmpty() ||
               !Read.FehlendeRaeume().IsEmpty());
  if (Change != nullptr) {
    if (Change->Modified() > E.Modified()) {
      E.SetModified(Change->Modified());
    }
  } else if (const TVELFehlzeit* const Absence = E.Fehlzeit()) {
    if (Absence->Modified() > E.Modified()) {
      E.SetModified(Absence->Modified());
    }
  }
}

bool IsPlaneintragEntfall(const TVELPlanobjekt* AnObject, const TVELPlaneintrag& AnEntry,
                          bool ASkipObjectAbsence, bool ACheckClasses, bool APublicOnly,
                          TVELDateTime ALaengsteDauer, const TVELAenderungsindex* AnIndex) {
  const TVELPlaneintrag& E = AnEntry;
  const TVELAenderung* const Change = E.Aenderung();
  if (const auto* const RoomChange = As<const TVELRaumaenderung>(Change)) {
    if (RoomChange->Entfaellt()) {
      return true;
    }
  }
  if (const auto* const Sub = As<const TVELVertretung>(Change)) {
    const TVELVertretungsmerkmal Feature = Sub->Vertretungsmerkmal();
    if (Feature == TVELVertretungsmerkmal::vmKlasseFrei ||
        Feature == TVELVertretungsmerkmal::vmEntfaellt || IsSubstitutionMovedAway(*Sub)) {
      return true;
    }
    // A lesson brought forward: a room it keeps, or a teacher whose lesson
    // keeps its date, decides for itself.
    if (Feature == TVELVertretungsmerkmal::vmVorgezogen && Sub->NeuerTermin() != nullptr &&
        AnObject != nullptr) {
      if (AnObject->Is<TVELRaum>() && Sub->TauschTerminRaum()) {
        return !Sub->Neu().Contains(AnObject) && !Sub->NeuerTermin()->Raeume().Contains(AnObject);
      }
      if (AnObject->Is<TVELLehrer>() && Sub->TauschTerminLehrer()) {
        return Sub->NeuesTerminDatum() == Sub->Start();
      }
    }
    if (AnObject != nullptr && Sub->Fehlstellengrund() == TVELFehlstellengrund::vaFreigestellt &&
        Sub->Fehlend().Contains(AnObject)) {
      return true;
    }
  }
  if (E.Termin() != nullptr &&
      IsTerminWeggezogen(E.Termin(), E.Start(), E.Finish(), ALaengsteDauer, AnIndex)) {
    return true;
  }
  const TVELVeranstaltung* const Event = E.Veranstaltung();
  if (Change != nullptr && As<const TVELZusatzunterricht>(Change) == nullptr &&
      AnObject != nullptr) {
    if ((AnObject->Is<TVELKlasse>() && E.FehlendeKlassen().Contains(AnObject)) ||
        (AnObject->Is<TVELLehrer>() && E.FehlendeLehrer().Contains(AnObject)) ||
        IsObjektAbwesend(AnObject, Event, E.Start(), E.Finish(), APublicOnly)) {
      return true;
    }
  }
  if (AnObject != nullptr && !ASkipObjectAbsence && !AnObject->Is<TVELKlasse>() &&
      IsObjektAbwesend(AnObject, Event, E.Start(), E.Finish(), APublicOnly)) {
    return true;
  }
  return ACheckClasses && IsPlaneintragKlassenAbwesend(&E, APublicOnly);
}

std::unique_ptr<TVELPlaneintrag> CreateTerminPlaneintrag(TVELTermin* ALesson, bool ACheckAbsences,
                                                         TVELDateTime AStart, TVELDateTime AFinish,
                                                         bool APublicOnly,
                                                         const TVELEintragOptionen* AnOptions) {
  auto Entry = std::make_unique<TVELPlaneintrag>();
  Entry->SetTermin(ALesson);
  Entry->SetStart(AStart);
  Entry->SetFinish(AdjustEnde(AStart, AFinish));
  ResolvePlaneintrag(*Entry, ACheckAbsences, APublicOnly, AnOptions);
  return Entry;
}

TVELPlaneintrag* AddTerminPlaneintrag(TVELTermin* ALesson, TVELPlanEintragListe& AList,
                                      TVELDateTime AStart, TVELDateTime AFinish,
                                      const TVELEintragOptionen* AnOptions) {
  return Append(AList, CreateTerminPlaneintrag(ALesson, false, AStart, AFinish, false, AnOptions));
}

TVELPlaneintrag* AddPlaneintrag(const TVELPlan& APlan, TVELPlanobjekt* AnObject,
                                TVELTermin* ALesson, TVELAenderung* AChange,
                                TVELZuweisung* AnAssignment, const TVELFehlzeit* /*AnAbsence*/,
                                TVELDateTime AStart, TVELDateTime AFinish,
                                TVELPlanEintragListe& AList, bool APublicOnly,
                                TVELDateTime ALaengsteDauer, const TVELEintragOptionen* AnOptions) {
  auto New = std::make_unique<TVELPlaneintrag>();
  New->SetTermin(ALesson);
  New->SetZuweisung(AnAssignment);
  New->SetPlanobjekt(AnObject);
  New->SetStart(AStart);
  New->SetFinish(AFinish);
  New->Aenderungen().Add(AChange);
  New->SetWochen(TVELWeeks{GetPlanwoche(APlan, AStart)});
  // A bound given as a time of day only lies on the other bound's day.
  if (std::trunc(AStart) == 0) {
    New->SetStart(MoveTimeToDay(AStart, AFinish));
  }
  if (std::trunc(AFinish) == 0) {
    New->SetFinish(MoveTimeToDay(AFinish, AStart));
  }
  New->SetFinish(AdjustEnde(New->Start(), New->Finish()));

  TVELPlaneintrag* const E = Append(AList, std::move(New));
  ResolvePlaneintrag(*E, true, APublicOnly, AnOptions);
  if (const auto* const Sub = As<const TVELVertretung>(AChange)) {
    const TVELVertretungsmerkmal Feature = Sub->Vertretungsmerkmal();
    if (Feature != TVELVertretungsmerkmal::vmLehrerRaumTausch &&
        Feature != TVELVertretungsmerkmal::vmLehrerTausch &&
        Feature != TVELVertretungsmerkmal::vmRaumTausch && Sub->NeuerTermin() != nullptr) {
      E->SetTermin(Sub->NeuerTermin());
    }
    if (IsSubstitutionMovedAway(*Sub)) {
      E->SetShadow(true);
      E->SetMirror(true);
      return E;
    }
  }
  E->SetShadow(IsPlaneintragEntfall(AnObject, *E, false, true, APublicOnly, ALaengsteDauer,
                                    IndexOf(AnOptions)));
  return E;
}

void InitAenderungsPlaneintrag(TVELPlaneintrag* AnEntry, TVELPlanobjekt* AnObject, bool APublicOnly,
                               TVELDateTime ALaengsteDauer, const TVELEintragOptionen* AnOptions) {
  // An entry without change has nothing to be filled from.
  if (AnEntry == nullptr || AnEntry->Aenderung() == nullptr) {
    return;
  }
  TVELAenderung* const Change = AnEntry->Aenderung();
  AnEntry->SetPlanobjekt(AnObject);
  AnEntry->SetStart(Change->Start());
  AnEntry->SetFinish(Change->Ende());
  if (As<const TVELAufsichtsVertretung>(Change) != nullptr) {
    AnEntry->SetAufsicht(Change->Aufsicht());
  } else {
    // A substitution's lesson, or the lesson of any other change (nil when
    // its appointment is no lesson).
    AnEntry->SetTermin(Change->Termin());
  }
  ResolvePlaneintrag(*AnEntry, true, APublicOnly, AnOptions);
  if (AnObject != nullptr) {
    AnEntry->SetShadow(IsPlaneintragEntfall(AnObject, *AnEntry, false, true, APublicOnly,
                                            ALaengsteDauer, IndexOf(AnOptions)));
  }
}

std::unique_ptr<TVELPlaneintrag>
CreateAenderungsPlaneintrag(TVELAenderung* AChange, TVELPlanobjekt* AnObject, bool APublicOnly,
                            TVELDateTime ALaengsteDauer, const TVELEintragOptionen* AnOptions) {
  auto Entry = std::make_unique<TVELPlaneintrag>();
  Entry->Aenderungen().Add(AChange);
  InitAenderungsPlaneintrag(Entry.get(), AnObject, APublicOnly, ALaengsteDauer, AnOptions);
  return Entry;
}

TVELPlaneintrag* AddAenderungsPlaneintrag(TVELAenderung* AChange, TVELPlanEintragListe& AList,
                                          TVELPlanobjekt* AnObject, bool APublicOnly,
                                          TVELDateTime ALaengsteDauer,
                                          const TVELEintragOptionen* AnOptions) {
  return Append(AList, CreateAenderungsPlaneintrag(AChange, AnObject, APublicOnly, ALaengsteDauer,
                                                   AnOptions));
}

} // namespace velora
