// The appointments of the plan tests: what a rich plan (PlanTestSupport.h)
// gains when events, lessons, supervisions, calendar entries, changes and
// assignments refer to its master data and to each other.
#pragma once

#include "PlanTestSupport.h"

#include "model/VELVertretung.h"

#include <algorithm>
#include <initializer_list>

namespace velora::modeltest {

// The appointments of a rich plan with everything that refers to them: an
// event with two lessons in a block, a supervision, a calendar entry and a
// task, changes of every kind, assignments and time preferences.
struct TRichAppointments {
  TVELVeranstaltung* Veranstaltung = nullptr;
  TVELTermin* Termin = nullptr;
  TVELTermin* Partnertermin = nullptr;
  TVELBlock* Block = nullptr;
  TVELAufsicht* Aufsicht = nullptr;
  TVELKalendereintrag* Eintrag = nullptr;
  TVELAufgabe* Aufgabe = nullptr;
  TVELVertretung* Vertretung = nullptr;
  TVELAufsichtsVertretung* Aufsichtsvertretung = nullptr;
  TVELZusatzunterricht* Zusatzunterricht = nullptr;
  TVELMitteilung* Mitteilung = nullptr;
  TVELZuweisung* Zuweisung = nullptr;
  TVELZeitpraeferenz* Praeferenz = nullptr;
};

// Neu, Original and Fehlend of a change each name an object of every kind.
inline void NameEveryObject(TVELAenderung& AChange, const TRichPlan& R) {
  // The element type is spelled out because the six pointers have different classes, so a plain
  // braced list could not deduce a common one. Each pass adds the same object to three lists,
  // which gives a change six entries in each of them.
  for (TVELPlanobjekt* O : std::initializer_list<TVELPlanobjekt*>{
           R.Klasse, R.Lehrer, R.Raum, R.Fach, R.Schueler, R.Ressource}) {
    AChange.Neu().Add(O);
    AChange.Original().Add(O);
    AChange.Fehlend().Add(O);
  }
}

// T is the concrete change class, so the caller gets a pointer on which it can set the fields
// peculiar to that class. ATermin takes the abstract base, which lets a lesson, a supervision or a
// calendar entry be the subject. The end is a tenth of a day after the start: 46020 gives 46020.1,
// a span of 2 hours 24 minutes.
template <class T>
T* AddChange(TTesselDataList& AList, TVELPlan& P, const TRichPlan& R, TVELAbstrakterTermin* ATermin,
             double AStart) {
  T* const Change = AddTo<T>(AList, P);
  Change->SetStart(AStart);
  Change->SetEnde(AStart + 0.1);
  Change->SetATermin(ATermin);
  NameEveryObject(*Change, R);
  Change->SetNeuesFach(R.Fach);
  Change->SetOriginalFach(R.Fach);
  // KeyOf finds an entry here because BuildRichPlan filled the key tables first; on a plan without
  // keys these references would be null.
  Change->SetFehlgrund(KeyOf<TVELFehlgrund>(P));
  Change->SetVertretungsentfall(KeyOf<TVELVertretungsentfall>(P));
  // Every change made here shares the one teacher absence, so that absence is referred to from
  // several places at once.
  Change->SetFehlzeit(R.Lehrerfehlzeit);
  return Change;
}

// AnObject is typed by the common base, since FillEntry passes a teacher, a class and an event
// through the same call.
inline TVELTeilnehmer* AddParticipant(TVELKalendereintrag& AnEntry, TVELPlan& P,
                                      TVELDataObject* AnObject) {
  TVELTeilnehmer* const Member = AddTo<TVELTeilnehmer>(AnEntry.Teilnehmer(), P);
  Member->SetDataObject(AnObject);
  Member->SetRolle(KeyOf<TVELRolle>(P));
  return Member;
}

// Serves the calendar entry and the task alike: a task is passed as a TVELKalendereintrag, so both
// end up with the same references and the same half day, 46010 to 46010.5.
inline void FillEntry(TVELKalendereintrag& AnEntry, TVELPlan& P, const TRichPlan& R,
                      TVELVeranstaltung* AnEvent) {
  AnEntry.SetStart(46010);
  AnEntry.SetEnde(46010.5);
  AnEntry.SetRaum(R.Raum);
  AnEntry.SetKlasse(R.Klasse);
  AnEntry.SetKategorie(KeyOf<TVELKalendereintragKategorie>(P));
  AnEntry.SetZeitkonto(KeyOf<TVELLehrerSollAenderungsSchluessel>(P));
  AnEntry.Ressourcen().Add(R.Ressource);
  AddParticipant(AnEntry, P, R.Lehrer);
  AddParticipant(AnEntry, P, R.Klasse);
  AddParticipant(AnEntry, P, AnEvent);
}

// The list decides whose preference it is: AddAppointments calls this once for the event's list
// and once for the class's.
inline TVELZeitpraeferenz* AddPraeferenz(TTesselDataList& AList, TVELPlan& P, const TRichPlan& R) {
  TVELZeitpraeferenz* const Preference = AddTo<TVELZeitpraeferenz>(AList, P);
  Preference->SetKategorie(KeyOf<TVELZeitpraeferenzkategorie>(P));
  Preference->SetTeam(R.Team);
  return Preference;
}

// R must come from BuildRichPlan on the same plan P, because its pointers are dereferenced without
// a check. Although R is const, the objects it points to are changed: absences, the course choice,
// the second teacher, the class and the credit receive references to the new appointments.
inline TRichAppointments AddAppointments(TVELPlan& P, const TRichPlan& R) {
  TRichAppointments A;
  A.Block = AddTo<TVELBlock>(P.Blockungen(), P);
  A.Block->SetName(u"B1");
  A.Block->SetKlasse(R.Klasse);
  A.Block->SetArt(KeyOf<TVELUnterrichtsart>(P));

  TVELVeranstaltung* const E = AddTo<TVELVeranstaltung>(P.Veranstaltungen(), P);
  A.Veranstaltung = E;
  E->Klassen().Add(R.Klasse);
  E->Lehrer().Add(R.Lehrer);
  E->Raeume().Add(R.Raum);
  E->Ressourcen().Add(R.Ressource);
  E->Schueler().Add(R.Schueler);
  E->Joker().Add(R.Team);
  E->SetFach(R.Fach);
  // The event names R.Periode while its lessons below name R.Teilperiode. Teachers and rooms
  // differ between event and lessons in the same way, so a test can tell which of the two holds a
  // reference.
  E->SetPeriode(R.Periode);
  E->SetZeitraum(R.Zeitraum);
  E->SetBlock(A.Block);
  E->SetFachstatus(KeyOf<TVELFachstatus>(P));
  E->SetFachschwerpunkt(KeyOf<TVELFachschwerpunkt>(P));
  E->SetRaumtyp(KeyOf<TVELRaumtyp>(P));
  E->SetSchulform(KeyOf<TVELSchulform>(P));
  E->SetUnterrichtsart(KeyOf<TVELUnterrichtsart>(P));
  E->SetUnterrichtsform(KeyOf<TVELUnterrichtsform>(P));
  E->SetEigeneKategorie(KeyOf<TVELVeranstaltungskategorie>(P));
  E->SetMerkmal(KeyOf<TVELVeranstaltungsmerkmal>(P));
  AddTo<TVELRessourcenvorgabe>(E->Ressourcenvorgaben(), P)
      ->SetKategorie(KeyOf<TVELRessourcenkategorie>(P));
  AddPraeferenz(E->Zeitpraeferenzen(), P, R);
  // These references point from master data back to the event. They are set here because the event
  // did not exist when BuildRichPlan made their holders.
  R.Klassenfehlzeit->SetKurs(E);
  // Item 0 exists because BuildRichPlan gives the pupil one course choice.
  R.Schueler->Kurswahlen().GetItem(0)->SetKurs(E);
  // Iterating over the addresses of the two fields lets one body create both lessons and store
  // them in A. The block is named by text here, so the ID must stay equal to the name given to
  // A.Block above.
  for (TVELTermin** Lesson : {&A.Termin, &A.Partnertermin}) {
    *Lesson = AddTo<TVELTermin>(E->Termine(), P);
    (*Lesson)->Lehrer().Add(R.Kollege);
    (*Lesson)->Raeume().Add(R.Ausweichraum);
    (*Lesson)->Ressourcen().Add(R.Ressource);
    (*Lesson)->Joker().Add(R.Team);
    (*Lesson)->SetPeriode(R.Teilperiode);
    (*Lesson)->SetBlockID(u"B1");
  }
  A.Partnertermin->SetWochentag(TVELDay::velTuesday);

  A.Aufsicht = AddTo<TVELAufsicht>(R.Aufsichtsbereich->Aufsichten(), P);
  A.Aufsicht->SetLehrer(R.Kollege);
  // The teacher's list receives the same object that the area's list already holds, not a second
  // supervision.
  R.Kollege->Aufsichten().Add(A.Aufsicht);

  A.Eintrag = AddTo<TVELKalendereintrag>(P.Kalender().Eintraege(), P);
  FillEntry(*A.Eintrag, P, R, E);
  A.Aufgabe = AddTo<TVELAufgabe>(P.Kalender().Aufgaben(), P);
  FillEntry(*A.Aufgabe, P, R, E);
  R.Raumfehlzeit->SetTermin(A.Eintrag);

  A.Vertretung = AddChange<TVELVertretung>(P.Aenderungen(), P, R, A.Termin, 46020);
  // The new lesson is the partner, whereas the lesson to swap is the very one the change is about,
  // so A.Termin is referred to twice by this change.
  A.Vertretung->SetNeuerTermin(A.Partnertermin);
  A.Vertretung->SetTauschTermin(A.Termin);
  A.Vertretung->SetVertretungsqualitaet(KeyOf<TVELVertretungsqualitaet>(P));
  A.Vertretung->SetVertretungslehrerart(KeyOf<TVELVertretungslehrerart>(P));
  A.Aufsichtsvertretung =
      AddChange<TVELAufsichtsVertretung>(P.Aenderungen(), P, R, A.Aufsicht, 46021);
  A.Zusatzunterricht =
      AddChange<TVELZusatzunterricht>(P.Aenderungen(), P, R, A.Partnertermin, 46022);
  A.Zusatzunterricht->SetKursart(KeyOf<TVELUnterrichtsart>(P));
  A.Mitteilung = AddChange<TVELMitteilung>(P.Aenderungen(), P, R, A.Eintrag, 46023);
  // The message and the substitution mirror each other, which closes a cycle of references. Both
  // must exist before either side can be set.
  A.Mitteilung->SetSpiegelAenderung(A.Vertretung);
  A.Vertretung->SetSpiegelAenderung(A.Mitteilung);
  A.Zuweisung = AddChange<TVELZuweisung>(P.Zuweisungen(), P, R, A.Termin, 46024);
  // This second assignment is about the supervision instead of a lesson. It is not kept in A, so a
  // test reaches it through P.Zuweisungen().
  AddChange<TVELZuweisung>(P.Zuweisungen(), P, R, A.Aufsicht, 46025);
  R.Anrechnung->SetAenderung(A.Vertretung);

  A.Praeferenz = AddPraeferenz(R.Klasse->Zeitpraeferenzen(), P, R);
  AddTo<TVELSperrung>(P.Zeitpraeferenzvorlagen(), P)
      ->SetKategorie(KeyOf<TVELSperrungskategorie>(P));
  // Runs last, once the lessons, their block and their resources are in place, because
  // InAnyMolecule looks at the list as it stood after the latest update.
  P.Molecules().Update();
  return A;
}

// Whether a molecule of the plan still holds the object, as a lesson or a
// member.
inline bool InAnyMolecule(const TVELPlan& APlan, const void* AnObject) {
  const TVELMoleculeList& Molecules = APlan.Molecules();
  for (std::int32_t I = 0; I < Molecules.Count(); ++I) {
    const TVELMolecule& M = *Molecules.GetItem(I);
    // The lambda is generic so that it can search each of the three lists. AnObject is compared as
    // an address and not dereferenced, so a test may ask about an object it has already freed.
    const auto Holds = [AnObject](const auto& AList) {
      return std::find(AList.begin(), AList.end(), AnObject) != AList.end();
    };
    if (Holds(M.Atoms) || Holds(M.Members) || Holds(M.Resources)) {
      return true;
    }
  }
  return false;
}

} // namespace velora::modeltest
