/*
 * Detaches an object from its plan so that nothing walked here still points to it once it is
 * freed. Each ReleaseReferences first asks ReleasingPlan and stops when that gives nil. It then
 * walks the plan's lists and treats a hit in one of three ways: a single reference is set to nil
 * through its setter, an entry is removed from a list, or a dependent item is deleted with the
 * object. Steps common to master objects sit in ReleaseStammobjektReferences, and key entries
 * share one method that chooses the walks by data class.
 */
#include "model/VELRelease.h"

#include "model/VELFachkombination.h"
#include "model/VELPlan.h"
#include "model/VELPlanScan.h"
#include "model/VELVertretung.h"

#include <type_traits>
#include <vector>

namespace velora {

namespace {

// Runs AVisit with every item of the list, in index order, as a TItem.
template <class TItem, class TList, class F> void ForEach(const TList& AList, F&& AVisit) {
  // Count is read again at each step and the items are not copied, so a visit must not delete from
  // the list being walked: the next item would move to the current index and be skipped. The cast
  // is unchecked; the caller names a TItem that fits all items of the list.
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    AVisit(*static_cast<TItem*>(AList.GetItem(I)));
  }
}

// The field is set to nil through its setter when it holds AnObject.
template <class TOwner, class TField>
void ClearIf(TOwner& AnOwner, TField* (TOwner::*AGetter)() const, void (TOwner::*ASetter)(TField*),
             const void* AnObject) {
  // Compared as plain addresses, so that a key entry can pass itself untyped for fields of many
  // key classes. This relies on the object and its base part starting at the same address. Going
  // through the setter, not the field, lets the owner notice the change.
  if (static_cast<const void*>((AnOwner.*AGetter)()) == AnObject) {
    (AnOwner.*ASetter)(nullptr);
  }
}

// Runs AVisit with every event of the plan and then with each of its lessons.
template <class FEvent, class FLesson>
void ForEachEventAndLesson(const TVELPlan& APlan, FEvent&& AnEventVisit, FLesson&& ALessonVisit) {
  // The lessons of an event are visited before the event itself: with two lessons the order is
  // lesson 0, lesson 1, event. Both visits may alter lists inside the event or lesson, but must
  // not remove events or lessons, since both loops run by index.
  TVELVeranstaltungsliste& Events = APlan.Veranstaltungen();
  for (std::int32_t I = 0; I < Events.Count(); ++I) {
    TVELVeranstaltung& Event = *Events.GetVeranstaltung(I);
    for (std::int32_t J = 0; J < Event.Termine().Count(); ++J) {
      ALessonVisit(*Event.Termine().GetItem(J));
    }
    AnEventVisit(Event);
  }
}

// The object leaves the lists of plan objects (Neu, Original, Fehlend) of
// every change of the list.
void RemoveFromChanges(const TVELAenderungsliste& AList, const TTesselDataObject* AnObject) {
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    TVELAenderung& Change = *AList.GetItem(I);
    // An object can stand in more than one of the three lists, so all of them are searched. Single
    // references of a change, such as its subjects or its reason, are not touched here; the
    // releases of those objects clear them.
    RemoveFromList(Change.Neu(), AnObject);
    RemoveFromList(Change.Original(), AnObject);
    RemoveFromList(Change.Fehlend(), AnObject);
  }
}

// Every change of the plan, then every assignment, in index order.
template <class F> void ForEachChange(const TVELPlan& APlan, F&& AVisit) {
  // AVisit is passed on as an lvalue both times and not forwarded, because the second walk still
  // needs it.
  ForEach<TVELAenderung>(APlan.Aenderungen(), AVisit);
  ForEach<TVELAenderung>(APlan.Zuweisungen(), AVisit);
}

// Every list of time preferences of the plan: the templates, those of the
// classes, teachers, rooms, subjects, students and resources, and those of
// the events.
template <class F> void ForEachPraeferenzenliste(const TVELPlan& APlan, F&& AVisit) {
  // The casts to the common base give the visitor one parameter type for templates, plan objects
  // and events, whose lists are of different classes.
  AVisit(static_cast<TVELAbstraktePraeferenzenliste&>(APlan.Zeitpraeferenzvorlagen()));
  // A braced list needs one element type, hence the cast of each list to TTesselDataList. A
  // further kind of plan object with time preferences has to be added here, or groups and colour
  // keys would stay referenced in its preferences.
  for (const TTesselDataList* List : {static_cast<const TTesselDataList*>(&APlan.Klassen()),
                                      static_cast<const TTesselDataList*>(&APlan.Lehrer()),
                                      static_cast<const TTesselDataList*>(&APlan.Raeume()),
                                      static_cast<const TTesselDataList*>(&APlan.Faecher()),
                                      static_cast<const TTesselDataList*>(&APlan.Schueler()),
                                      static_cast<const TTesselDataList*>(&APlan.Ressourcen())}) {
    ForEach<TVELPlanobjekt>(*List, [&AVisit](TVELPlanobjekt& O) {
      AVisit(static_cast<TVELAbstraktePraeferenzenliste&>(O.Zeitpraeferenzen()));
    });
  }
  ForEach<TVELVeranstaltung>(APlan.Veranstaltungen(), [&AVisit](TVELVeranstaltung& E) {
    AVisit(static_cast<TVELAbstraktePraeferenzenliste&>(E.Zeitpraeferenzen()));
  });
}

// Every subject-combination entry of the plan whose lesson type is AKey
// gets nil. The entries are gathered first: the walk must not see the plan
// change under it.
void ReleaseFachkombinationUnterrichtsart(const TVELPlan& APlan, const void* AKey) {
  std::vector<TVELFachkombinationEintrag*> Entries;
  ScanDataStorage(
      APlan,
      [&Entries, AKey](const TTesselDataAbstractObject& AnObject) {
        if (AnObject.Is<TVELFachkombinationEintrag>()) {
          const auto& Entry = static_cast<const TVELFachkombinationEintrag&>(AnObject);
          if (static_cast<const void*>(Entry.Unterrichtsart()) == AKey) {
            // The scan hands out const references, so constness is cast away to be able to call
            // the setter later. Nothing is written until the scan has ended.
            Entries.push_back(const_cast<TVELFachkombinationEintrag*>(&Entry));
          }
        }
      },
      nullptr);
  for (TVELFachkombinationEintrag* const Entry : Entries) {
    Entry->SetUnterrichtsart(nullptr);
  }
}

// The parameter type of a one-argument call operator.
template <class T> struct TLambdaArg;
// Matches only a const call operator with one concrete parameter. Visitors given to Fehlzeiten and
// ChangesOf below must therefore be lambdas that are not mutable and that spell out their
// parameter type; an "auto" parameter does not compile.
template <class C, class R, class A> struct TLambdaArg<R (C::*)(A) const> { using Type = A; };

} // namespace

// Nil means there is nothing to release: the object is in no storage or in one that is no plan,
// the storage is being cleared, or the plan has no contents. While a plan is cleared its objects
// all go, and a walk would meet lists that are already partly taken down. The class test has to
// stand before the cast.
TVELPlan* ReleasingPlan(const TTesselDataAbstractObject& AnObject) noexcept {
  TTesselDataStorage* const S = AnObject.Storage();
  if (S == nullptr || !S->Is<TVELPlan>() ||
      S->State().Contains(TTesselDataStorageState::dssClearing)) {
    return nullptr;
  }
  auto* const Result = static_cast<TVELPlan*>(S);
  return Result->HasContents() ? Result : nullptr;
}

void RemoveFromList(TTesselDataList& AList, const TTesselDataObject* AnItem) {
  std::int32_t I = 0;
  while (I < AList.Count()) {
    // The index moves on only when nothing was deleted, because Delete brings the next item to the
    // same index. With A, X, X, B and X to remove, index 1 is deleted twice, then B is passed,
    // leaving A, B. So duplicates go as well.
    if (AList.GetItem(I) == AnItem) {
      AList.Delete(I);
    } else {
      ++I;
    }
  }
}

// --- Master objects ---------------------------------------------------------------------------

void ReleaseStammobjektReferences(TVELStammobjekt& AnObject) {
  // Asks for the plan itself although its callers in this file have done so, which lets it be
  // called on its own. It covers the calendar, the changes and the molecules, but not the
  // assignments: for those the releases of classes, teachers, rooms, subjects and students also
  // call ReleaseZuweisungen.
  TVELPlan* const Plan = ReleasingPlan(AnObject);
  if (Plan == nullptr) {
    return;
  }
  Plan->Kalender().ReleaseStammobjekt(&AnObject);
  RemoveFromChanges(Plan->Aenderungen(), &AnObject);
  // A freed master object leaves every molecule.
  if (TVELMoleculeList* const Molecules = Plan->MoleculesOrNil()) {
    Molecules->Forget(AnObject);
  }
}

// Makes no check of its own and takes the plan from the caller, who must have got it from
// ReleasingPlan. The assignments are a list apart from the changes, so RemoveFromChanges has to
// run a second time for them.
void ReleaseZuweisungen(const TVELPlan& APlan, const TVELStammobjekt& AnObject) {
  RemoveFromChanges(APlan.Zuweisungen(), &AnObject);
}

void TVELKlasse::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  // Two independent fields can name this class, so both are tested for each class. The walk does
  // not leave out the class itself; a reference to itself is cleared too.
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::AssoziierteKlasse, &TVELKlasse::SetAssoziierteKlasse, this);
    ClearIf(K, &TVELKlasse::IntegrierteKlasse, &TVELKlasse::SetIntegrierteKlasse, this);
  });
  ForEach<TVELSchueler>(Plan->Schueler(), [this](TVELSchueler& S) {
    ClearIf(S, &TVELSchueler::Klasse, &TVELSchueler::SetKlasse, this);
  });
  // The lists' delete hooks keep the back-references.
  ForEachEventAndLesson(
      *Plan, [this](TVELVeranstaltung& E) { RemoveFromList(E.Klassen(), this); },
      [](TVELTermin&) {});
  // The class's absences go; the teacher absences they caused stay without them.
  TVELFehlzeitenliste& Absences = Plan->Fehlzeiten();
  // This has to run before the class absences are deleted below: the test reads Klasse() through
  // the linked class absence, which must still exist at that moment, and a link left in place
  // would point to a deleted item.
  for (std::int32_t I = 0; I < Absences.Count(); ++I) {
    if (Absences.GetItem(I)->Is<TVELLehrerfehlzeit>()) {
      auto& F = *static_cast<TVELLehrerfehlzeit*>(Absences.GetItem(I));
      if (F.KlassenFehlzeit() != nullptr && F.KlassenFehlzeit()->Klasse() == this) {
        F.SetKlassenFehlzeit(nullptr);
      }
    }
  }
  // The plan keeps class, teacher and room absences in one list. The kind is therefore tested
  // first, and the && keeps the cast from being reached for another kind.
  DeleteItemsWhere(Plan->Fehlzeiten(), [this](TTesselDataObject* Item) {
    return Item->Is<TVELKlassenfehlzeit>() &&
           static_cast<TVELKlassenfehlzeit*>(Item)->Klasse() == this;
  });
  ReleaseBlockKlasse(Plan->Blockungen(), this);
  ReleaseZuweisungen(*Plan, *this);
}

void TVELLehrer::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    // One teacher may be entered in both fields of a class, so the second is tested whatever the
    // first gave.
    ClearIf(K, &TVELKlasse::Lehrer1, &TVELKlasse::SetLehrer1, this);
    ClearIf(K, &TVELKlasse::Lehrer2, &TVELKlasse::SetLehrer2, this);
  });
  ForEach<TVELRaum>(Plan->Raeume(), [this](TVELRaum& R) {
    ClearIf(R, &TVELRaum::Lehrer, &TVELRaum::SetLehrer, this);
  });
  // A supervision is owned by its area, not by the teacher, so it stays in the plan and only loses
  // its teacher. The area walk below finds those that this list does not contain.
  ForEach<TVELAufsicht>(Aufsichten(), [this](TVELAufsicht& A) {
    ClearIf(A, &TVELAufsicht::Lehrer, &TVELAufsicht::SetLehrer, this);
  });
  // Supervisions of the areas that are not in the teacher's own list.
  ForEach<TVELAufsichtsbereich>(Plan->Aufsichtsbereiche(), [this](TVELAufsichtsbereich& B) {
    ForEach<TVELAufsicht>(B.Aufsichten(), [this](TVELAufsicht& A) {
      ClearIf(A, &TVELAufsicht::Lehrer, &TVELAufsicht::SetLehrer, this);
    });
  });
  ForEach<TVELSchueler>(Plan->Schueler(), [this](TVELSchueler& S) {
    ClearIf(S, &TVELSchueler::Tutor, &TVELSchueler::SetTutor, this);
  });
  // Events and lessons each keep teachers of their own, so removing the teacher from the event
  // alone would leave the lesson lists pointing to it.
  ForEachEventAndLesson(
      *Plan, [this](TVELVeranstaltung& E) { RemoveFromList(E.Lehrer(), this); },
      [this](TVELTermin& T) { RemoveFromList(T.Lehrer(), this); });
  // The teacher's absences are deleted as a whole, unlike the TVELAnrechnung items in the next
  // step, which stay in the plan without a teacher.
  DeleteItemsWhere(Plan->Fehlzeiten(), [this](TTesselDataObject* Item) {
    return Item->Is<TVELLehrerfehlzeit>() &&
           static_cast<TVELLehrerfehlzeit*>(Item)->Lehrer() == this;
  });
  ForEach<TVELAnrechnung>(Plan->Anrechnungen(), [this](TVELAnrechnung& A) {
    ClearIf(A, &TVELAnrechnung::Lehrer, &TVELAnrechnung::SetLehrer, this);
  });
  ReleaseZuweisungen(*Plan, *this);
}

void TVELRaum::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::Raum, &TVELKlasse::SetRaum, this);
  });
  ForEach<TVELLehrer>(Plan->Lehrer(), [this](TVELLehrer& L) {
    ClearIf(L, &TVELLehrer::Raum, &TVELLehrer::SetRaum, this);
  });
  ForEach<TVELRaum>(Plan->Raeume(), [this](TVELRaum& R) {
    ClearIf(R, &TVELRaum::Alternative, &TVELRaum::SetAlternative, this);
  });
  ForEach<TVELFach>(Plan->Faecher(), [this](TVELFach& F) { RemoveFromList(F.Raeume(), this); });
  ForEach<TVELAufsichtsbereich>(Plan->Aufsichtsbereiche(), [this](TVELAufsichtsbereich& A) {
    RemoveFromList(A.Raeume(), this);
  });
  ForEach<TVELRessource>(Plan->Ressourcen(), [this](TVELRessource& R) {
    // A resource has two room fields that may hold the same room, so each is tested on its own.
    ClearIf(R, &TVELRessource::Raum, &TVELRessource::SetRaum, this);
    ClearIf(R, &TVELRessource::Stammraum, &TVELRessource::SetStammraum, this);
  });
  ForEachEventAndLesson(
      *Plan, [this](TVELVeranstaltung& E) { RemoveFromList(E.Raeume(), this); },
      [this](TVELTermin& T) { RemoveFromList(T.Raeume(), this); });
  // An absence goes when the room is either the absent one or its replacement. If room A is absent
  // and B is its new room, releasing B deletes the absence just as releasing A does.
  DeleteItemsWhere(Plan->Fehlzeiten(), [this](TTesselDataObject* Item) {
    if (!Item->Is<TVELRaumfehlzeit>()) {
      return false;
    }
    const auto* const F = static_cast<TVELRaumfehlzeit*>(Item);
    return F->Raum() == this || F->NeuerRaum() == this;
  });
  ReleaseZuweisungen(*Plan, *this);
}

void TVELFach::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  ForEach<TVELLehrer>(Plan->Lehrer(), [this](TVELLehrer& L) {
    // The entries that tie a subject to a teacher, a timetable or a student's course choice exist
    // for that subject, so they are deleted and not left with nil. These lists hold one kind of
    // item, which is why the casts need no class test, unlike those for the absences.
    DeleteItemsWhere(L.Faecher(), [this](TTesselDataObject* Item) {
      return static_cast<TVELLehrerfach*>(Item)->Fach() == this;
    });
  });
  ForEach<TVELStundentafel>(Plan->Stundentafeln(), [this](TVELStundentafel& T) {
    DeleteItemsWhere(T.Eintraege(), [this](TTesselDataObject* Item) {
      return static_cast<TVELStundentafelEintrag*>(Item)->Fach() == this;
    });
  });
  ForEach<TVELSchueler>(Plan->Schueler(), [this](TVELSchueler& S) {
    DeleteItemsWhere(S.Kurswahlen(), [this](TTesselDataObject* Item) {
      return static_cast<TVELKurswahl*>(Item)->Fach() == this;
    });
  });
  ForEachEventAndLesson(
      *Plan,
      [this](TVELVeranstaltung& E) {
        ClearIf(E, &TVELVeranstaltung::Fach, &TVELVeranstaltung::SetFach, this);
      },
      [](TVELTermin&) {});
  // Assignments are changes as well: their subjects go in the same step.
  ForEachChange(*Plan, [this](TVELAenderung& C) {
    ClearIf(C, &TVELAenderung::NeuesFach, &TVELAenderung::SetNeuesFach, this);
    ClearIf(C, &TVELAenderung::OriginalFach, &TVELAenderung::SetOriginalFach, this);
  });
  // The walk above cleared only the two subject fields of the assignments. The subject can also
  // stand in their Neu, Original and Fehlend lists, which are emptied of it here.
  ReleaseZuweisungen(*Plan, *this);
}

void TVELTeam::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  // Classes name a single group and get nil, whereas teachers, rooms and subjects hold a list from
  // which the group is removed. Each walk below follows the form in which its owner keeps the
  // group.
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::Team, &TVELKlasse::SetTeam, this);
  });
  ForEach<TVELLehrer>(Plan->Lehrer(), [this](TVELLehrer& L) { RemoveFromList(L.Teams(), this); });
  ForEach<TVELRaum>(Plan->Raeume(), [this](TVELRaum& R) { RemoveFromList(R.Teams(), this); });
  ForEach<TVELFach>(Plan->Faecher(), [this](TVELFach& F) { RemoveFromList(F.Teams(), this); });
  ForEach<TVELStundentafel>(Plan->Stundentafeln(), [this](TVELStundentafel& T) {
    ClearIf(T, &TVELStundentafel::Team, &TVELStundentafel::SetTeam, this);
  });
  ForEach<TVELAufsichtsbereich>(Plan->Aufsichtsbereiche(), [this](TVELAufsichtsbereich& A) {
    RemoveFromList(A.Teams(), this);
  });
  ForEach<TVELRessource>(Plan->Ressourcen(), [this](TVELRessource& R) {
    ClearIf(R, &TVELRessource::Team, &TVELRessource::SetTeam, this);
  });
  ForEach<TVELPeriode>(Plan->Perioden(), [this](TVELPeriode& P) {
    ClearIf(P, &TVELPeriode::Team, &TVELPeriode::SetTeam, this);
  });
  // The wildcard teams of the lessons, and the event's own, which no other
  // step visits.
  ForEachEventAndLesson(
      *Plan, [this](TVELVeranstaltung& E) { RemoveFromList(E.Joker(), this); },
      [this](TVELTermin& T) { RemoveFromList(T.Joker(), this); });
  // Preferences can refer to a group as well, and they hang on many owners, so this walk goes
  // through the templates, the plan objects and the events.
  ForEachPraeferenzenliste(
      *Plan, [this](TVELAbstraktePraeferenzenliste& L) { ReleasePraeferenzReferences(L, this); });
}

void TVELGebaeude::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  // Classes and rooms outlive their building and simply have none afterwards.
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::Gebaeude, &TVELKlasse::SetGebaeude, this);
  });
  ForEach<TVELRaum>(Plan->Raeume(), [this](TVELRaum& R) {
    ClearIf(R, &TVELRaum::Gebaeude, &TVELRaum::SetGebaeude, this);
  });
}

void TVELAufsichtsbereich::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  // A supervision's area is the owner of the list that owns it.
  const TTesselDataList* const Own = &Aufsichten();
  ForEach<TVELLehrer>(Plan->Lehrer(), [Own](TVELLehrer& L) {
    std::int32_t I = 0;
    while (I < L.Aufsichten().Count()) {
      // Works like RemoveFromList, with the index standing still after a deletion, but looks for
      // the owner of an item instead of the item itself. It has to run while the area's own list
      // still exists, since the supervisions are recognised by that list and are read through the
      // teacher's pointers.
      if (L.Aufsichten().GetItem(I)->Owner() == Own) {
        L.Aufsichten().Delete(I);
      } else {
        ++I;
      }
    }
  });
}

void TVELPeriode::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ForEach<TVELPeriode>(Plan->Perioden(), [this](TVELPeriode& P) {
    // The period's own list is left alone, as it goes together with the period. Only other periods
    // that contain this one must drop it.
    if (&P != this) {
      RemoveFromList(P.Perioden(), this);
    }
  });
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::Periode, &TVELKlasse::SetPeriode, this);
  });
  ForEach<TVELStundentafel>(Plan->Stundentafeln(), [this](TVELStundentafel& T) {
    ClearIf(T, &TVELStundentafel::Periode, &TVELStundentafel::SetPeriode, this);
  });
  ForEachEventAndLesson(
      *Plan,
      [this](TVELVeranstaltung& E) {
        // An event and its lessons can each name a period, so the field is cleared on both levels,
        // here and in the lesson visit.
        ClearIf(E, &TVELVeranstaltung::Periode, &TVELVeranstaltung::SetPeriode, this);
      },
      [this](TVELTermin& T) { ClearIf(T, &TVELTermin::Periode, &TVELTermin::SetPeriode, this); });
  // The master object's own release comes last here.
  ReleaseStammobjektReferences(*this);
}

void TVELZeitraum::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  // Spans below this one lose their parent and are not moved up to the next level: with A over B
  // over C, releasing B leaves C without a parent, not under A.
  ForEach<TVELZeitraum>(Plan->Zeitraeume(), [this](TVELZeitraum& Z) {
    ClearIf(Z, &TVELZeitraum::ParentZeitraum, &TVELZeitraum::SetParentZeitraum, this);
  });
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::Zeitraum, &TVELKlasse::SetZeitraum, this);
  });
  ForEachEventAndLesson(
      *Plan,
      [this](TVELVeranstaltung& E) {
        ClearIf(E, &TVELVeranstaltung::Zeitraum, &TVELVeranstaltung::SetZeitraum, this);
      },
      [](TVELTermin&) {});
  // The master object's own release comes last here.
  ReleaseStammobjektReferences(*this);
}

void TVELSchueler::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  // A class lists its students and a student names its class. This is the list side of that link;
  // the other side is cleared by TVELKlasse::ReleaseReferences.
  ForEach<TVELKlasse>(Plan->Klassen(),
                      [this](TVELKlasse& K) { RemoveFromList(K.Schueler(), this); });
  ForEachEventAndLesson(
      *Plan, [this](TVELVeranstaltung& E) { RemoveFromList(E.Schueler(), this); },
      [](TVELTermin&) {});
  ReleaseZuweisungen(*Plan, *this);
}

void TVELStundentafel::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  ReleaseStammobjektReferences(*this);
  ForEach<TVELKlasse>(Plan->Klassen(), [this](TVELKlasse& K) {
    ClearIf(K, &TVELKlasse::Stundentafel, &TVELKlasse::SetStundentafel, this);
  });
}

// --- Time frames ------------------------------------------------------------------------------

void TVELZeitrahmen::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  // Takes the base class on purpose: ClearIf deduces one owner type from the object, the getter
  // and the setter, so all three must name the class that declares the pair. A supervision area
  // has a getter and setter of its own for the frame and is therefore handled separately below.
  const auto Clear = [this](TVELPlanobjekt& O) {
    ClearIf(O, &TVELPlanobjekt::Zeitrahmen, &TVELPlanobjekt::SetZeitrahmen, this);
  };
  ForEach<TVELPlanobjekt>(Plan->Klassen(), Clear);
  ForEach<TVELPlanobjekt>(Plan->Lehrer(), Clear);
  ForEach<TVELPlanobjekt>(Plan->Raeume(), Clear);
  ForEach<TVELPlanobjekt>(Plan->Schueler(), Clear);
  ForEach<TVELAufsichtsbereich>(Plan->Aufsichtsbereiche(), [this](TVELAufsichtsbereich& A) {
    ClearIf(A, &TVELAufsichtsbereich::Zeitrahmen, &TVELAufsichtsbereich::SetZeitrahmen, this);
  });
  // Subjects and resources carry a frame of their own as well.
  ForEach<TVELPlanobjekt>(Plan->Faecher(), Clear);
  // The resource list clears the frame itself, so Clear is not run over it.
  Plan->Ressourcen().ReleaseZeitrahmen(this);
}

// --- Key entries ------------------------------------------------------------------------------

void TVELSchluessel::ReleaseReferences() {
  TVELPlan* const Plan = ReleasingPlan(*this);
  if (Plan == nullptr) {
    return;
  }
  const TTesselDataClass& Type = DataClassType();
  // Compares the addresses of class descriptors, so only the exact class of this key matches. An
  // object of a derived class does not enter the branch of its base, unlike with Is<>.
  const auto Is = [&Type](const TTesselDataClass& AClass) {
    return &Type == &AClass;
  };
  // Untyped, so that one pointer serves the ClearIf calls for the fields of all key classes.
  const void* const Self = this;
  // The following lambdas only name the walks and do nothing until a branch calls them. Each takes
  // its visitor by value and passes it on to the walk.
  const auto Klassen = [Plan](auto AVisit) {
    ForEach<TVELKlasse>(Plan->Klassen(), AVisit);
  };
  const auto Stundentafeln = [Plan](auto AVisit) {
    ForEach<TVELStundentafel>(Plan->Stundentafeln(), AVisit);
  };
  // The entries have no list in the plan and are reached through their timetable; course choices
  // and LehrerSoll items are reached through student and teacher in the same way.
  const auto Eintraege = [Plan](auto AVisit) {
    ForEach<TVELStundentafel>(Plan->Stundentafeln(), [&AVisit](TVELStundentafel& T) {
      ForEach<TVELStundentafelEintrag>(T.Eintraege(), AVisit);
    });
  };
  const auto Kurswahlen = [Plan](auto AVisit) {
    ForEach<TVELSchueler>(Plan->Schueler(), [&AVisit](TVELSchueler& S) {
      ForEach<TVELKurswahl>(S.Kurswahlen(), AVisit);
    });
  };
  const auto SollAenderungen = [Plan](auto AVisit) {
    ForEach<TVELLehrer>(Plan->Lehrer(), [&AVisit](TVELLehrer& L) {
      ForEach<TVELLehrerSollAenderung>(L.LehrerSoll(), AVisit);
    });
  };
  // The absences of one kind in the plan's list.
  const auto Fehlzeiten = [Plan](auto AVisit) {
    using TArg =
        std::remove_reference_t<typename TLambdaArg<decltype(&decltype(AVisit)::operator())>::Type>;
    // The wanted kind is read from the parameter of the visitor: one that takes TVELRaumfehlzeit&
    // makes TArg that class, and class and teacher absences are passed over. The visitor's
    // signature is thus the filter, and changing it changes which absences are visited.
    for (std::int32_t I = 0; I < Plan->Fehlzeiten().Count(); ++I) {
      TTesselDataObject* const Item = Plan->Fehlzeiten().GetItem(I);
      if (Item->Is<TArg>()) {
        AVisit(*static_cast<TArg*>(Item));
      }
    }
  };
  const auto Events = [Plan](auto AVisit) {
    ForEach<TVELVeranstaltung>(Plan->Veranstaltungen(), AVisit);
  };
  const auto Changes = [Plan](auto AVisit) {
    ForEachChange(*Plan, AVisit);
  };
  // The changes of one kind, assignments included.
  const auto ChangesOf = [Plan](auto AVisit) {
    using TArg =
        std::remove_reference_t<typename TLambdaArg<decltype(&decltype(AVisit)::operator())>::Type>;
    // Uses the same filter by parameter type. It is needed for fields that only one kind of change
    // has, which could not be reached through TVELAenderung.
    ForEachChange(*Plan, [&AVisit](TVELAenderung& C) {
      if (C.Is<TArg>()) {
        AVisit(static_cast<TArg&>(C));
      }
    });
  };
  using K = TVELKlasse;
  using V = TVELVeranstaltung;
  using A = TVELAenderung;
  using VT = TVELVertretung;
  using E = TVELStundentafelEintrag;
  using W = TVELKurswahl;
  using SA = TVELLehrerSollAenderung;
  // At most one branch runs, as a key has one exact class. A new key class needs a branch here,
  // and a new field that holds a key needs a line in the branch of its class; otherwise the field
  // keeps pointing to the freed key.
  if (Is(TVELBildungsgang::StaticDataClass())) {
    Klassen([Self](K& X) { ClearIf(X, &K::Bildungsgang, &K::SetBildungsgang, Self); });
    Stundentafeln([Self](TVELStundentafel& X) {
      ClearIf(X, &TVELStundentafel::Bildungsgang, &TVELStundentafel::SetBildungsgang, Self);
    });
  } else if (Is(TVELDienststelle::StaticDataClass())) {
    SollAenderungen([Self](SA& X) { ClearIf(X, &SA::Dienststelle, &SA::SetDienststelle, Self); });
  } else if (Is(TVELFachschwerpunkt::StaticDataClass())) {
    Kurswahlen([Self](W& X) { ClearIf(X, &W::Fachschwerpunkt, &W::SetFachschwerpunkt, Self); });
    Events([Self](V& X) { ClearIf(X, &V::Fachschwerpunkt, &V::SetFachschwerpunkt, Self); });
  } else if (Is(TVELFachstatus::StaticDataClass())) {
    ForEach<TVELFach>(Plan->Faecher(), [Self](TVELFach& X) {
      ClearIf(X, &TVELFach::Fachstatus, &TVELFach::SetFachstatus, Self);
    });
    Eintraege([Self](E& X) { ClearIf(X, &E::Fachstatus, &E::SetFachstatus, Self); });
    Kurswahlen([Self](W& X) { ClearIf(X, &W::Fachstatus, &W::SetFachstatus, Self); });
    Events([Self](V& X) { ClearIf(X, &V::Fachstatus, &V::SetFachstatus, Self); });
  } else if (Is(TVELFehlgrund::StaticDataClass())) {
    // The reason stands in TVELAenderung itself, so changes and assignments are visited without a
    // filter by kind.
    Changes([Self](A& X) { ClearIf(X, &A::Fehlgrund, &A::SetFehlgrund, Self); });
  } else if (Is(TVELKalendereintragKategorie::StaticDataClass())) {
    // Entries, then tasks.
    Plan->Kalender().ReleaseKategorie(static_cast<TVELKalendereintragKategorie*>(this));
  } else if (Is(TVELKlassenfehlgrund::StaticDataClass())) {
    // Class, teacher and room absences each have a Fehlgrund field, but of a different key class,
    // so each of the three reason keys visits only its own kind.
    Fehlzeiten([Self](TVELKlassenfehlzeit& X) {
      ClearIf(X, &TVELKlassenfehlzeit::Fehlgrund, &TVELKlassenfehlzeit::SetFehlgrund, Self);
    });
  } else if (Is(TVELKlassenmerkmal::StaticDataClass())) {
    Klassen([Self](K& X) { ClearIf(X, &K::Klassenmerkmal, &K::SetKlassenmerkmal, Self); });
  } else if (Is(TVELLehrbereich::StaticDataClass())) {
    Eintraege([Self](E& X) { ClearIf(X, &E::Lehrbereich, &E::SetLehrbereich, Self); });
  } else if (Is(TVELLehrerfehlgrund::StaticDataClass())) {
    Fehlzeiten([Self](TVELLehrerfehlzeit& X) {
      ClearIf(X, &TVELLehrerfehlzeit::Fehlgrund, &TVELLehrerfehlzeit::SetFehlgrund, Self);
    });
  } else if (Is(TVELLehrerfehlgrunddetail::StaticDataClass())) {
    Fehlzeiten([Self](TVELLehrerfehlzeit& X) {
      ClearIf(X, &TVELLehrerfehlzeit::FehlgrundDetail, &TVELLehrerfehlzeit::SetFehlgrundDetail,
              Self);
    });
  } else if (Is(TVELLehrerSollAenderungsgrund::StaticDataClass())) {
    SollAenderungen(
        [Self](SA& X) { ClearIf(X, &SA::Aenderungsgrund, &SA::SetAenderungsgrund, Self); });
  } else if (Is(TVELLehrerSollAenderungsArt::StaticDataClass())) {
    SollAenderungen([Self](SA& X) {
      // Both fields draw on the same key class and may hold the same key.
      ClearIf(X, &SA::SollArt1, &SA::SetSollArt1, Self);
      ClearIf(X, &SA::SollArt2, &SA::SetSollArt2, Self);
    });
  } else if (Is(TVELLehrerSollAenderungsSchluessel::StaticDataClass())) {
    ForEach<TVELFach>(Plan->Faecher(), [Self](TVELFach& X) {
      ClearIf(X, &TVELFach::LehrerSollSchluessel, &TVELFach::SetLehrerSollSchluessel, Self);
    });
    SollAenderungen(
        [Self](SA& X) { ClearIf(X, &SA::SollSchluessel, &SA::SetSollSchluessel, Self); });
    // Entries, then tasks.
    Plan->Kalender().ReleaseZeitkonto(static_cast<TVELLehrerSollAenderungsSchluessel*>(this));
  } else if (Is(TVELLehrertyp::StaticDataClass())) {
    ForEach<TVELLehrer>(Plan->Lehrer(), [Self](TVELLehrer& X) {
      ClearIf(X, &TVELLehrer::Lehrertyp, &TVELLehrer::SetLehrertyp, Self);
    });
  } else if (Is(TVELProfil::StaticDataClass())) {
    Stundentafeln([Self](TVELStundentafel& X) {
      ClearIf(X, &TVELStundentafel::Profil, &TVELStundentafel::SetProfil, Self);
    });
  } else if (Is(TVELRaumfehlgrund::StaticDataClass())) {
    Fehlzeiten([Self](TVELRaumfehlzeit& X) {
      ClearIf(X, &TVELRaumfehlzeit::Fehlgrund, &TVELRaumfehlzeit::SetFehlgrund, Self);
    });
  } else if (Is(TVELRaumtyp::StaticDataClass())) {
    ForEach<TVELRaum>(Plan->Raeume(), [Self](TVELRaum& X) {
      ClearIf(X, &TVELRaum::Raumtyp, &TVELRaum::SetRaumtyp, Self);
    });
    Events([Self](V& X) { ClearIf(X, &V::Raumtyp, &V::SetRaumtyp, Self); });
  } else if (Is(TVELRessourcenkategorie::StaticDataClass())) {
    ForEach<TVELRessource>(Plan->Ressourcen(), [Self](TVELRessource& X) {
      ClearIf(X, &TVELRessource::Kategorie, &TVELRessource::SetKategorie, Self);
    });
    Events([Self](V& X) {
      // Requirements of this category are deleted from the event, and equipment of it from the
      // room, while the resources above stay and only lose the category. The deletion happens
      // inside the visited event or room, so the outer walk is not disturbed.
      DeleteItemsWhere(X.Ressourcenvorgaben(), [Self](TTesselDataObject* Item) {
        return static_cast<const void*>(static_cast<TVELRessourcenvorgabe*>(Item)->Kategorie()) ==
               Self;
      });
    });
    ForEach<TVELRaum>(Plan->Raeume(), [Self](TVELRaum& X) {
      DeleteItemsWhere(X.Ausstattungen(), [Self](TTesselDataObject* Item) {
        return static_cast<const void*>(static_cast<TVELAusstattung*>(Item)->Kategorie()) == Self;
      });
    });
  } else if (Is(TVELRessourcenmerkmal::StaticDataClass())) {
    ForEach<TVELRessource>(Plan->Ressourcen(), [Self](TVELRessource& X) {
      ClearIf(X, &TVELRessource::Merkmal, &TVELRessource::SetMerkmal, Self);
    });
  } else if (Is(TVELRolle::StaticDataClass())) {
    // Entries, then tasks.
    Plan->Kalender().ReleaseRolle(static_cast<TVELRolle*>(this));
  } else if (Is(TVELSchulform::StaticDataClass())) {
    Klassen([Self](K& X) { ClearIf(X, &K::Schulform, &K::SetSchulform, Self); });
    Events([Self](V& X) { ClearIf(X, &V::Schulform, &V::SetSchulform, Self); });
  } else if (Is(TVELSchulstelle::StaticDataClass())) {
    Klassen([Self](K& X) { ClearIf(X, &K::Schulstelle, &K::SetSchulstelle, Self); });
  } else if (Is(TVELSchultyp::StaticDataClass())) {
    SollAenderungen([Self](SA& X) { ClearIf(X, &SA::Schultyp, &SA::SetSchultyp, Self); });
  } else if (Is(TVELSchulzweig::StaticDataClass())) {
    SollAenderungen([Self](SA& X) { ClearIf(X, &SA::Schulzweig, &SA::SetSchulzweig, Self); });
  } else if (Is(TVELUnterrichtsart::StaticDataClass())) {
    TVELEinstellungen& E0 = Plan->Einstellungen();
    using ES = TVELEinstellungen;
    // The settings are a single object and no list, so they are cleared directly. The three fields
    // may all hold this key, which is why none of the tests depends on another.
    ClearIf(E0, &ES::StandardUnterrichtsart, &ES::SetStandardUnterrichtsart, Self);
    ClearIf(E0, &ES::LKUnterrichtsart1, &ES::SetLKUnterrichtsart1, Self);
    ClearIf(E0, &ES::LKUnterrichtsart2, &ES::SetLKUnterrichtsart2, Self);
    Eintraege([Self](E& X) { ClearIf(X, &E::Unterrichtsart, &E::SetUnterrichtsart, Self); });
    Kurswahlen([Self](W& X) { ClearIf(X, &W::Unterrichtsart, &W::SetUnterrichtsart, Self); });
    Events([Self](V& X) { ClearIf(X, &V::Unterrichtsart, &V::SetUnterrichtsart, Self); });
    ForEach<TVELBlock>(Plan->Blockungen(), [Self](TVELBlock& X) {
      ClearIf(X, &TVELBlock::Art, &TVELBlock::SetArt, Self);
    });
    // Kursart exists only in TVELZusatzunterricht, so the changes are filtered by that kind;
    // assignments of the kind are included.
    ChangesOf([Self](TVELZusatzunterricht& X) {
      ClearIf(X, &TVELZusatzunterricht::Kursart, &TVELZusatzunterricht::SetKursart, Self);
    });
    // The plan keeps no list of subject combinations: the walk over its
    // stored form finds their entries wherever they are.
    ReleaseFachkombinationUnterrichtsart(*Plan, Self);
  } else if (Is(TVELUnterrichtsform::StaticDataClass())) {
    Eintraege([Self](E& X) { ClearIf(X, &E::Unterrichtsform, &E::SetUnterrichtsform, Self); });
    Events([Self](V& X) { ClearIf(X, &V::Unterrichtsform, &V::SetUnterrichtsform, Self); });
  } else if (Is(TVELVeranstaltungskategorie::StaticDataClass())) {
    Events([Self](V& X) { ClearIf(X, &V::EigeneKategorie, &V::SetEigeneKategorie, Self); });
    Eintraege([Self](E& X) {
      ClearIf(X, &E::Veranstaltungskategorie, &E::SetVeranstaltungskategorie, Self);
    });
  } else if (Is(TVELVeranstaltungsmerkmal::StaticDataClass())) {
    // The class field Kursmerkmal and the event field Merkmal share this key class. The
    // Klassenmerkmal of a class has another one and is cleared in its own branch.
    Klassen([Self](K& X) { ClearIf(X, &K::Kursmerkmal, &K::SetKursmerkmal, Self); });
    Events([Self](V& X) { ClearIf(X, &V::Merkmal, &V::SetMerkmal, Self); });
  } else if (Is(TVELVertretungsentfall::StaticDataClass())) {
    Changes([Self](A& X) { ClearIf(X, &A::Vertretungsentfall, &A::SetVertretungsentfall, Self); });
  } else if (Is(TVELVertretungslehrerart::StaticDataClass())) {
    // The visitor takes TVELVertretung, so other kinds of change are skipped before ClearIf is
    // reached.
    ChangesOf([Self](VT& X) {
      ClearIf(X, &VT::Vertretungslehrerart, &VT::SetVertretungslehrerart, Self);
    });
  } else if (Is(TVELVertretungsqualitaet::StaticDataClass())) {
    ChangesOf([Self](VT& X) {
      ClearIf(X, &VT::Vertretungsqualitaet, &VT::SetVertretungsqualitaet, Self);
    });
  }
  // Colour keys categorise time preferences as well.
  if (this->Is<TVELFarbSchluessel>()) {
    ForEachPraeferenzenliste(
        *Plan, [this](TVELAbstraktePraeferenzenliste& L) { ReleasePraeferenzReferences(L, this); });
  }
}

} // namespace velora
