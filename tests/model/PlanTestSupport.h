// Plans for the plan tests: a rich plan that holds an object of every class
// with references across the plan, and small helpers to make objects in it.
#pragma once

#include "ModelTestSupport.h"
#include "PlanAudit.h"

#include "model/VELPlan.h"

#include <string>

namespace velora::modeltest {

// The number fills the last five of the twelve digits in the final group, padded with zeros:
// 0x1003 ends in 000000001003. N must lie between 0 and 0xFFFFF, because a longer number would
// make the text too long for a GUID.
inline TGUID PlanId(int N) {
  return StringToGUID(Format(u"{5A000000-0000-0000-0000-0000000%.5X}", {N}));
}

// A new object of class T owned by AnOwner's storage, appended to AList.
template <class T> T* AddTo(TTesselDataList& AList, TTesselDataStorage& AStorage) {
  // The raw pointer is taken before release() gives the object up to the list, and it is what the
  // caller works with from then on. The object enters the list with its fields still unset;
  // callers fill them afterwards.
  TTesselDataPtr<T> Object = T::Create(&AStorage);
  T* const Result = Object.get();
  AList.Add(Object.release());
  return Result;
}
// Works for any class with a SetKuerzel. The code is assigned after the object has joined the
// list.
template <class T>
T* AddMaster(TTesselDataList& AList, TTesselDataStorage& AStorage, UStringView ACode) {
  T* const Result = AddTo<T>(AList, AStorage);
  Result->SetKuerzel(ACode);
  return Result;
}

// The objects of a rich plan that tests free and look at.
struct TRichPlan {
  TVELTeam* Team = nullptr;
  TVELGebaeude* Gebaeude = nullptr;
  TVELZeitrahmen* Zeitrahmen = nullptr;
  TVELZeitraum* Zeitraum = nullptr;
  // Names Zeitraum as its parent.
  TVELZeitraum* Unterzeitraum = nullptr;
  TVELPeriode* Periode = nullptr;
  // Listed in Periode's own Perioden, so here the parent refers to the child.
  TVELPeriode* Teilperiode = nullptr;
  TVELRaum* Raum = nullptr;
  // Has Raum as its alternative and is the new room of Raumfehlzeit.
  TVELRaum* Ausweichraum = nullptr;
  TVELFach* Fach = nullptr;
  TVELLehrer* Lehrer = nullptr;
  // A second teacher, whom AddAppointments uses for the lessons and the supervision.
  TVELLehrer* Kollege = nullptr;
  TVELKlasse* Klasse = nullptr;
  // Refers to Klasse both as associated and as integrated class.
  TVELKlasse* Partnerklasse = nullptr;
  TVELSchueler* Schueler = nullptr;
  TVELStundentafel* Stundentafel = nullptr;
  TVELAufsichtsbereich* Aufsichtsbereich = nullptr;
  TVELRessource* Ressource = nullptr;
  TVELLehrerfehlzeit* Lehrerfehlzeit = nullptr;
  TVELKlassenfehlzeit* Klassenfehlzeit = nullptr;
  TVELRaumfehlzeit* Raumfehlzeit = nullptr;
  TVELAnrechnung* Anrechnung = nullptr;
};

// One entry of every key table (its code "K" and the table's index), in
// table order.
inline void FillKeys(TVELPlan& APlan) {
  // The IDs are fixed, not random, so two plans filled this way have the same keys. Table 3, for
  // example, gets an entry with the code K3 and the ID PlanId(0x1003).
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    TVELSchluesselverzeichnis& Table = APlan.Verzeichnisse().Table(I);
    // The class is known only at run time, from the table itself, so the entry is created through
    // the class description and arrives as the abstract base.
    TTesselDataPtr<TTesselDataAbstractObject> Entry =
        Table.ItemDataClass().Create(&APlan, PlanId(0x1000 + static_cast<int>(I)));
    // The unchecked cast relies on each table's item class deriving from TVELSchluessel.
    auto* const Key = static_cast<TVELSchluessel*>(Entry.release());
    Key->SetKuerzel(Format(u"K%d", {static_cast<std::int32_t>(I)}));
    Table.Add(Key);
  }
}

// Looks for the table whose item class is exactly T, by comparing the addresses of the class
// descriptions, so a table of a derived class does not match. The result is the first entry, or
// null when no such table exists or it is empty. Callers pass the result straight to a setter, so
// a missing key shows up as an unset reference and not as an error.
template <class T> T* KeyOf(const TVELPlan& APlan) {
  for (std::size_t I = 0; I < TVELVerzeichnisse::TableCount; ++I) {
    TVELSchluesselverzeichnis& Table = APlan.Verzeichnisse().Table(I);
    if (&Table.ItemDataClass() == &T::StaticDataClass() && Table.Count() > 0) {
      return static_cast<T*>(Table.GetItem(0));
    }
  }
  return nullptr;
}

// Fills an empty plan with an object of every class it can hold, each
// reference set to another object of the plan.
inline TRichPlan BuildRichPlan(TVELPlan& P) {
  TRichPlan R;
  // Must come first: every KeyOf below would return null on empty tables, and the plan would
  // silently lose those references.
  FillKeys(P);
  R.Team = AddMaster<TVELTeam>(P.Teams(), P, u"T1");
  R.Gebaeude = AddMaster<TVELGebaeude>(P.Gebaeude(), P, u"G1");
  R.Zeitrahmen = AddTo<TVELZeitrahmen>(P.Zeitrahmen(), P);
  R.Zeitrahmen->SetKuerzel(u"ZR");
  // The number is set directly; no rows are added to this frame.
  R.Zeitrahmen->SetStdProTag(2);
  R.Zeitraum = AddMaster<TVELZeitraum>(P.Zeitraeume(), P, u"HJ1");
  R.Unterzeitraum = AddMaster<TVELZeitraum>(P.Zeitraeume(), P, u"Q1");
  R.Unterzeitraum->SetParentZeitraum(R.Zeitraum);
  R.Periode = AddMaster<TVELPeriode>(P.Perioden(), P, u"P1");
  R.Teilperiode = AddMaster<TVELPeriode>(P.Perioden(), P, u"P2");
  // Periods nest through the parent's list, unlike the time windows above, where the child points
  // to its parent.
  R.Periode->Perioden().Add(R.Teilperiode);
  R.Periode->SetTeam(R.Team);

  R.Raum = AddMaster<TVELRaum>(P.Raeume(), P, u"R1");
  R.Ausweichraum = AddMaster<TVELRaum>(P.Raeume(), P, u"R2");
  R.Ausweichraum->SetAlternative(R.Raum);
  R.Raum->SetGebaeude(R.Gebaeude);
  R.Raum->Teams().Add(R.Team);
  R.Raum->SetRaumtyp(KeyOf<TVELRaumtyp>(P));
  R.Raum->SetZeitrahmen(R.Zeitrahmen);
  TVELAusstattung* const Ausstattung = AddTo<TVELAusstattung>(R.Raum->Ausstattungen(), P);
  Ausstattung->SetKategorie(KeyOf<TVELRessourcenkategorie>(P));

  R.Fach = AddMaster<TVELFach>(P.Faecher(), P, u"M");
  R.Fach->Raeume().Add(R.Raum);
  R.Fach->Teams().Add(R.Team);
  R.Fach->SetFachstatus(KeyOf<TVELFachstatus>(P));
  R.Fach->SetLehrerSollSchluessel(KeyOf<TVELLehrerSollAenderungsSchluessel>(P));
  R.Fach->SetZeitrahmen(R.Zeitrahmen);

  R.Lehrer = AddMaster<TVELLehrer>(P.Lehrer(), P, u"MUE");
  R.Kollege = AddMaster<TVELLehrer>(P.Lehrer(), P, u"SCH");
  R.Lehrer->SetRaum(R.Raum);
  R.Lehrer->Teams().Add(R.Team);
  R.Lehrer->SetLehrertyp(KeyOf<TVELLehrertyp>(P));
  R.Lehrer->SetZeitrahmen(R.Zeitrahmen);
  TVELLehrerfach* const Lehrerfach = AddTo<TVELLehrerfach>(R.Lehrer->Faecher(), P);
  Lehrerfach->SetFach(R.Fach);
  TVELLehrerSollAenderung* const Soll = AddTo<TVELLehrerSollAenderung>(R.Lehrer->LehrerSoll(), P);
  Soll->SetDienststelle(KeyOf<TVELDienststelle>(P));
  Soll->SetAenderungsgrund(KeyOf<TVELLehrerSollAenderungsgrund>(P));
  // Both fields share the one key of their table, so freeing that key concerns two references in a
  // single object.
  Soll->SetSollArt1(KeyOf<TVELLehrerSollAenderungsArt>(P));
  Soll->SetSollArt2(KeyOf<TVELLehrerSollAenderungsArt>(P));
  Soll->SetSollSchluessel(KeyOf<TVELLehrerSollAenderungsSchluessel>(P));
  Soll->SetSchultyp(KeyOf<TVELSchultyp>(P));
  Soll->SetSchulzweig(KeyOf<TVELSchulzweig>(P));
  // Set only now because the room was made before the teacher. Together with the teacher's SetRaum
  // above it forms a cycle between the two.
  R.Raum->SetLehrer(R.Lehrer);

  R.Stundentafel = AddMaster<TVELStundentafel>(P.Stundentafeln(), P, u"ST");
  R.Stundentafel->SetBildungsgang(KeyOf<TVELBildungsgang>(P));
  R.Stundentafel->SetProfil(KeyOf<TVELProfil>(P));
  R.Stundentafel->SetTeam(R.Team);
  R.Stundentafel->SetPeriode(R.Periode);
  TVELStundentafelEintrag* const Eintrag =
      AddTo<TVELStundentafelEintrag>(R.Stundentafel->Eintraege(), P);
  Eintrag->SetFach(R.Fach);
  Eintrag->SetFachstatus(KeyOf<TVELFachstatus>(P));
  Eintrag->SetLehrbereich(KeyOf<TVELLehrbereich>(P));
  Eintrag->SetUnterrichtsart(KeyOf<TVELUnterrichtsart>(P));
  Eintrag->SetUnterrichtsform(KeyOf<TVELUnterrichtsform>(P));
  Eintrag->SetVeranstaltungskategorie(KeyOf<TVELVeranstaltungskategorie>(P));

  R.Klasse = AddMaster<TVELKlasse>(P.Klassen(), P, u"5a");
  R.Partnerklasse = AddMaster<TVELKlasse>(P.Klassen(), P, u"5b");
  // Two different fields point to the same class, and so do the two teacher fields of R.Klasse
  // below; this covers an object that is referred to more than once by one holder.
  R.Partnerklasse->SetAssoziierteKlasse(R.Klasse);
  R.Partnerklasse->SetIntegrierteKlasse(R.Klasse);
  R.Klasse->SetTeam(R.Team);
  R.Klasse->SetGebaeude(R.Gebaeude);
  R.Klasse->SetBildungsgang(KeyOf<TVELBildungsgang>(P));
  R.Klasse->SetKlassenmerkmal(KeyOf<TVELKlassenmerkmal>(P));
  R.Klasse->SetKursmerkmal(KeyOf<TVELVeranstaltungsmerkmal>(P));
  R.Klasse->SetLehrer1(R.Lehrer);
  R.Klasse->SetLehrer2(R.Lehrer);
  R.Klasse->SetPeriode(R.Periode);
  R.Klasse->SetRaum(R.Raum);
  R.Klasse->SetSchulform(KeyOf<TVELSchulform>(P));
  R.Klasse->SetSchulstelle(KeyOf<TVELSchulstelle>(P));
  R.Klasse->SetStundentafel(R.Stundentafel);
  R.Klasse->SetZeitraum(R.Zeitraum);
  R.Klasse->SetZeitrahmen(R.Zeitrahmen);

  R.Schueler = AddMaster<TVELSchueler>(P.Schueler(), P, u"S1");
  R.Schueler->SetKlasse(R.Klasse);
  R.Schueler->SetTutor(R.Lehrer);
  R.Schueler->SetZeitrahmen(R.Zeitrahmen);
  // The pupil's only course choice. AddAppointments fetches it as item 0 to attach the event, so
  // one must exist by then.
  TVELKurswahl* const Kurswahl = AddTo<TVELKurswahl>(R.Schueler->Kurswahlen(), P);
  Kurswahl->SetFach(R.Fach);
  Kurswahl->SetFachschwerpunkt(KeyOf<TVELFachschwerpunkt>(P));
  Kurswahl->SetFachstatus(KeyOf<TVELFachstatus>(P));
  Kurswahl->SetUnterrichtsart(KeyOf<TVELUnterrichtsart>(P));

  R.Aufsichtsbereich = AddMaster<TVELAufsichtsbereich>(P.Aufsichtsbereiche(), P, u"Hof");
  R.Aufsichtsbereich->Raeume().Add(R.Raum);
  R.Aufsichtsbereich->Teams().Add(R.Team);
  R.Aufsichtsbereich->SetZeitrahmen(R.Zeitrahmen);

  R.Ressource = AddMaster<TVELRessource>(P.Ressourcen(), P, u"Beamer");
  R.Ressource->SetKategorie(KeyOf<TVELRessourcenkategorie>(P));
  R.Ressource->SetMerkmal(KeyOf<TVELRessourcenmerkmal>(P));
  R.Ressource->SetRaum(R.Raum);
  R.Ressource->SetStammraum(R.Raum);
  R.Ressource->SetTeam(R.Team);
  R.Ressource->SetZeitrahmen(R.Zeitrahmen);

  // Each absence is added to the plan's list and then to the list of the class, teacher or room
  // concerned, as the same object. The three lie on successive days, 46000 to 46002, each from .25
  // to .5 of the day, that is 06:00 to 12:00.
  R.Klassenfehlzeit = AddTo<TVELKlassenfehlzeit>(P.Fehlzeiten(), P);
  R.Klassenfehlzeit->SetStart(46000.25);
  R.Klassenfehlzeit->SetEnde(46000.5);
  R.Klassenfehlzeit->SetKlasse(R.Klasse);
  R.Klassenfehlzeit->SetFehlgrund(KeyOf<TVELKlassenfehlgrund>(P));
  R.Klasse->Fehlzeiten().Add(R.Klassenfehlzeit);
  R.Lehrerfehlzeit = AddTo<TVELLehrerfehlzeit>(P.Fehlzeiten(), P);
  R.Lehrerfehlzeit->SetStart(46001.25);
  R.Lehrerfehlzeit->SetEnde(46001.5);
  R.Lehrerfehlzeit->SetLehrer(R.Lehrer);
  R.Lehrerfehlzeit->SetFehlgrund(KeyOf<TVELLehrerfehlgrund>(P));
  R.Lehrerfehlzeit->SetFehlgrundDetail(KeyOf<TVELLehrerfehlgrunddetail>(P));
  // Links one absence to another, which is why the class absence is made first.
  R.Lehrerfehlzeit->SetKlassenFehlzeit(R.Klassenfehlzeit);
  R.Lehrer->Fehlzeiten().Add(R.Lehrerfehlzeit);
  R.Raumfehlzeit = AddTo<TVELRaumfehlzeit>(P.Fehlzeiten(), P);
  R.Raumfehlzeit->SetStart(46002.25);
  R.Raumfehlzeit->SetEnde(46002.5);
  R.Raumfehlzeit->SetRaum(R.Raum);
  R.Raumfehlzeit->SetNeuerRaum(R.Ausweichraum);
  R.Raumfehlzeit->SetFehlgrund(KeyOf<TVELRaumfehlgrund>(P));
  R.Raum->Fehlzeiten().Add(R.Raumfehlzeit);

  // Refers to the teacher absence just made; its reference to a change is added by
  // AddAppointments, once there is a change.
  R.Anrechnung = AddTo<TVELAnrechnung>(P.Anrechnungen(), P);
  R.Anrechnung->SetStart(46003);
  R.Anrechnung->SetLehrer(R.Lehrer);
  R.Anrechnung->SetFehlzeit(R.Lehrerfehlzeit);
  R.Anrechnung->SetStunden(2);

  TVELEinstellungen& E = P.Einstellungen();
  E.SetStandardUnterrichtsart(KeyOf<TVELUnterrichtsart>(P));
  E.SetLKUnterrichtsart1(KeyOf<TVELUnterrichtsart>(P));
  E.SetLKUnterrichtsart2(KeyOf<TVELUnterrichtsart>(P));
  P.Besitzer().SetEmail(u"schule@example.org");
  return R;
}

// Where two texts first differ, with some context of each; empty when equal.
inline std::string FirstDifference(const std::string& A, const std::string& B) {
  if (A == B) {
    return std::string();
  }
  // Stops at the first differing character or at the end of the shorter text, so "abc" against
  // "abcd" gives 3.
  std::size_t I = 0;
  while (I < A.size() && I < B.size() && A[I] == B[I]) {
    ++I;
  }
  // Starts up to 200 characters before the difference: position 250 shows characters 50 to 449,
  // position 120 starts at 0. From is at most I, which exceeds neither length, so substr cannot
  // throw even when one text has ended.
  const std::size_t From = I > 200 ? I - 200 : 0;
  return "at " + std::to_string(I) + ":\n--- first\n" + A.substr(From, 400) + "\n--- second\n" +
         B.substr(From, 400);
}

// The audit's findings joined into one text, for readable failures.
inline std::string AuditText(const TTesselDataStorage& AStorage) {
  // Stays empty when the audit finds nothing, so a test can compare it with an empty text and see
  // the findings on failure.
  std::string Result;
  for (const std::string& Finding : AuditReferences(AStorage)) {
    Result += Finding + "\n";
  }
  return Result;
}

} // namespace velora::modeltest
