// The large school of the plan and remote benchmarks: 2 000 events with
// 6 000 lessons, 1 000 teachers, 300 classes, 250 rooms, 60 subjects, the key
// tables, 1 000 absences and 20 000 published substitutions. The classes of
// the model must be registered first.
#pragma once

#include "foundation/TesselGuid.h"
#include "foundation/TesselUtils.h"
#include "model/VELAenderung.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELSchluessel.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"

#include <cstdint>
#include <vector>

namespace velora::bench {

// Builds a whole school in memory by index arithmetic, so the counts and links between objects
// come out the same on each call, while the key entries get fresh GUIDs. References are picked by
// position modulo the size of the target list, which fixes the order of the steps: rooms before
// teachers, teachers before classes, all of these before events, and events before the
// substitutions that point to their lessons. Each object is created with the plan as argument and
// then released into one of its lists.
inline constexpr int EventCount = 2000;
inline constexpr int LessonsPerEvent = 3;
inline constexpr int TeacherCount = 1000;
inline constexpr int ClassCount = 300;
inline constexpr int RoomCount = 250;
inline constexpr int SubjectCount = 60;
inline constexpr int AbsenceCount = 1000;
inline constexpr int EntriesPerKeyTable = 5;
inline constexpr int SubstitutionCount = 20000;

inline TTesselDataPtr<TVELPlan> MakeSchoolYearPlan() {
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  TVELPlan& P = *Plan;
  for (std::size_t T = 0; T < TVELVerzeichnisse::TableCount; ++T) {
    TVELSchluesselverzeichnis& Table = P.Verzeichnisse().Table(T);
    for (int I = 0; I < EntriesPerKeyTable; ++I) {
      TGUID ID;
      NewGuid(ID);
      // The table names the concrete class of its entries, and the unchecked cast relies on that
      // class deriving from TVELSchluessel.
      auto* Entry = static_cast<TVELSchluessel*>(Table.ItemDataClass().Create(&P, ID).release());
      Entry->SetKuerzel(u"K" + IntToStr(I));
      Table.Add(Entry);
    }
  }
  for (int I = 0; I < SubjectCount; ++I) {
    auto Fach = TVELFach::Create(&P);
    Fach->SetKuerzel(u"F" + IntToStr(I));
    P.Faecher().Add(Fach.release());
  }
  for (int I = 0; I < RoomCount; ++I) {
    auto Raum = TVELRaum::Create(&P);
    Raum->SetKuerzel(u"R" + IntToStr(I));
    P.Raeume().Add(Raum.release());
  }
  for (int I = 0; I < TeacherCount; ++I) {
    auto Lehrer = TVELLehrer::Create(&P);
    Lehrer->SetKuerzel(u"L" + IntToStr(I));
    Lehrer->SetVorname(u"Vorname" + IntToStr(I));
    Lehrer->SetNachname(u"Nachname" + IntToStr(I));
    // With 1 000 teachers on 250 rooms, four share each: teachers 3, 253, 503 and 753 get room 3.
    Lehrer->SetRaum(P.Raeume().GetItem(I % RoomCount));
    P.Lehrer().Add(Lehrer.release());
  }
  for (int I = 0; I < ClassCount; ++I) {
    auto Klasse = TVELKlasse::Create(&P);
    Klasse->SetKuerzel(u"K" + IntToStr(I));
    Klasse->SetRaum(P.Raeume().GetItem(I % RoomCount));
    Klasse->SetLehrer1(P.Lehrer().GetItem(I % TeacherCount));
    P.Klassen().Add(Klasse.release());
  }
  for (int I = 0; I < EventCount; ++I) {
    auto Event = TVELVeranstaltung::Create(&P);
    // Event is empty after release(), so E keeps the address for the links set below.
    TVELVeranstaltung* E = Event.get();
    P.Veranstaltungen().Add(Event.release());
    E->SetFach(P.Faecher().GetItem(I % SubjectCount));
    E->Klassen().Add(P.Klassen().GetItem(I % ClassCount));
    TVELLehrer* const Teacher = P.Lehrer().GetItem(I % TeacherCount);
    E->Lehrer().Add(Teacher);
    for (int L = 0; L < LessonsPerEvent; ++L) {
      auto Lesson = TVELTermin::Create(&P);
      TVELTermin* T = Lesson.get();
      E->Termine().Add(Lesson.release());
      // Consecutive values modulo 5 differ, so the three lessons of an event fall on different
      // weekdays: event 4 gets days 5, 1 and 2.
      T->SetWochentag(static_cast<TVELDay>(1 + (I + L) % 5));
      // Times are fractions of a day in eight slots, each 0.03 long with a gap of 0.01. Slot 2
      // runs from 0.41 to 0.44.
      T->SetStart(0.33 + 0.04 * ((I + L) % 8));
      T->SetEnde(0.36 + 0.04 * ((I + L) % 8));
      T->Lehrer().Add(Teacher);
      T->Raeume().Add(P.Raeume().GetItem((I + L) % RoomCount));
    }
  }
  for (int I = 0; I < AbsenceCount; ++I) {
    auto Absence = TVELLehrerfehlzeit::Create(&P);
    TVELLehrerfehlzeit* A = Absence.get();
    P.Fehlzeiten().Add(Absence.release());
    // Absences run from 6:00 to 12:00 on days 46000 to 46199, all before the first substitution.
    A->SetStart(46000 + I % 200 + 0.25);
    A->SetEnde(46000 + I % 200 + 0.5);
    TVELLehrer* const Teacher = P.Lehrer().GetItem(I % TeacherCount);
    A->SetLehrer(Teacher);
    Teacher->Fehlzeiten().Add(A);
  }
  // The substitutions, spread over the lessons and 40 weeks from Monday,
  // 7 September 2026 (day 46272).
  std::vector<TVELTermin*> Lessons;
  for (std::int32_t E = 0; E < P.Veranstaltungen().Count(); ++E) {
    TVELTerminliste& Termine = P.Veranstaltungen().GetVeranstaltung(E)->Termine();
    for (std::int32_t L = 0; L < Termine.Count(); ++L) {
      Lessons.push_back(static_cast<TVELTermin*>(Termine.GetItem(L)));
    }
  }
  for (int I = 0; I < SubstitutionCount; ++I) {
    // The stride 7919 shares no factor with the 6 000 lessons, so 6 000 steps in a row reach each
    // lesson once.
    TVELTermin* const Lesson = Lessons[static_cast<std::size_t>(I) * 7919 % Lessons.size()];
    // Weekdays count from 1, hence the minus 1: I = 41 and a lesson on weekday 3 give 46272 + 7 +
    // 2 = 46281.
    const double Day = 46272 + 7 * (I % 40) + (static_cast<int>(Lesson->Wochentag()) - 1);
    auto Change = TVELVertretung::Create(&P);
    TVELVertretung* const C = Change.get();
    P.Aenderungen().Add(Change.release());
    C->SetATermin(Lesson);
    C->SetStart(Day + Lesson->Start());
    C->SetEnde(Day + Lesson->Ende());
    C->SetAenderungsstatus(TVELAenderungsStatus::aePublished);
    // Item 0 exists because each lesson was given exactly one teacher above.
    C->Fehlend().Add(Lesson->Lehrer().GetItem(0));
    C->Neu().Add(P.Lehrer().GetItem((I * 37) % TeacherCount));
  }
  // Sorted last, since the links above are chosen by list position.
  P.SortLists();
  return Plan;
}

} // namespace velora::bench
