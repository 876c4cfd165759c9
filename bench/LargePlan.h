// The large school of the plan-entry and publishing benchmarks, over a school
// year (1 September 2026 to 16 July 2027): 2 000 events with 6 000 weekly
// lessons in a frame of eight rows, 1 000 teachers, 300 classes, 250 rooms,
// 60 subjects and 20 000 changes spread over the period (10 000
// substitutions, 4 000 room changes, 3 000 messages of one to five days,
// 3 000 assignments), every change published.
//
// With AWithStudents the plan also holds what a student's request needs:
// the plan's validity equal to the timetable period, and 3 000 students,
// ten per class, each in two of 200 courses (every tenth event takes
// students). Without it the plan is exactly the plan-entry benchmarks' one.
#pragma once

#include "dataobjects/TesselDataObjects.h"
#include "foundation/TesselUtils.h"
#include "model/VELAenderung.h"
#include "model/VELEinstellungen.h"
#include "model/VELFach.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELModelRegistration.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELSchueler.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"
#include "model/VELZeitfunktionen.h"
#include "model/VELZeitrahmen.h"

#include <vector>

namespace velora::bench {

// Builds a complete timetable plan in memory from fixed index arithmetic instead of random
// numbers, so each run gets the same distribution of lessons and changes. MakeLargePlan fills the
// plan in order of dependency: time frame, subjects, rooms, teachers, classes, then the events
// that refer to them by index. Each lesson is also noted in a vector with its day and row, from
// which the later steps derive the dates of substitutions, room changes and assignments. Students
// come last because they join events that must already exist.
constexpr int EventCount = 2000;
constexpr int LessonsPerEvent = 3;
constexpr int TeacherCount = 1000;
constexpr int ClassCount = 300;
constexpr int RoomCount = 250;
constexpr int SubjectCount = 60;
constexpr int RowCount = 8;
constexpr int SubstitutionCount = 10000;
constexpr int RoomChangeCount = 4000;
constexpr int MessageCount = 3000;
constexpr int AssignmentCount = 3000;
constexpr int StudentsPerClass = 10;
constexpr int CourseEvery = 10; // every tenth event is a course
constexpr int CoursesPerStudent = 2;

inline const TVELDate PeriodStart = EncodeDate(2026, 9, 1);
inline const TVELDate PeriodEnd = EncodeDate(2027, 7, 16);
// The Monday of the period's first full week, and the number of weeks.
inline const TVELDate FirstMonday = EncodeDate(2026, 9, 7);
// The last week begins 7 * 43 = 301 days after FirstMonday, on 5 July 2027. A five-day message
// from that Friday ends on 14 July, still inside the period; with 45 weeks such messages would run
// past PeriodEnd.
constexpr int WeekCount = 44;

// Rows start on the hour: row 0 at 08:00, row 7 at 15:00. A row above 15 would leave the day.
inline TVELTime RowStart(int ARow) {
  return EncodeTime(8 + ARow, 0, 0, 0);
}
inline TVELTime RowEnde(int ARow) {
  return EncodeTime(8 + ARow, 45, 0, 0);
}

namespace detail {

// Keeps day and row beside the lesson so that dates can be computed without reading them back from
// it. The pointer is borrowed; the lesson itself is handed to its event's list.
struct TLessonRef {
  TVELTermin* Lesson;
  int Day; // 0 Monday .. 4 Friday
  int Row;
};

// A change of class T on [AStart, AEnde) of the appointment, published.
template <class T>
T* NewChange(TVELPlan& P, TTesselDataList& AList, TVELAbstrakterTermin* AnAppointment,
             TVELDateTime AStart, TVELDateTime AEnde) {
  TTesselDataPtr<T> Change = T::Create(&P);
  // Taken before release() empties the smart pointer, so that the caller can still fill the change
  // once it is in the list.
  T* const Result = Change.get();
  Change->SetATermin(AnAppointment);
  Change->SetStart(AStart);
  Change->SetEnde(AEnde);
  Change->SetAenderungsstatus(TVELAenderungsStatus::aePublished);
  AList.Add(Change.release());
  return Result;
}

inline void AddStudents(TVELPlan& P) {
  const int CourseCount = EventCount / CourseEvery;
  for (int I = 0; I < ClassCount * StudentsPerClass; ++I) {
    auto Student = TVELSchueler::Create(&P);
    TVELSchueler* const S = Student.get();
    P.Schueler().Add(Student.release());
    S->SetKuerzel(u"S" + IntToStr(I));
    S->SetVorname(u"Vorname" + IntToStr(I));
    S->SetNachname(u"Nachname" + IntToStr(I));
    S->SetSchuelerNr(IntToStr(100000 + I));
    S->SetKlasse(P.Klassen().GetItem(I % ClassCount));
    for (int C = 0; C < CoursesPerStudent; ++C) {
      // The factor 7 shares no divisor with 200, so every course ends up with 30 students. The
      // offset 101 keeps a student's two courses apart: student 30 gets 210 % 200 = 10 and 311 %
      // 200 = 111, which are events 100 and 1110.
      const int Course = (I * 7 + C * 101) % CourseCount;
      P.Veranstaltungen().GetVeranstaltung(Course * CourseEvery)->Schueler().Add(S);
    }
  }
}

} // namespace detail

inline TTesselDataPtr<TVELPlan> MakeLargePlan(bool AWithStudents = false) {
  using namespace detail;
  RegisterTesselDataObjectsClasses();
  RegisterVELModelClasses();
  TTesselDataPtr<TVELPlan> Plan = TVELPlan::Create();
  TVELPlan& P = *Plan;
  TVELEinstellungen& Settings = P.Einstellungen();
  Settings.SetStundenplanZeitraumVon(PeriodStart);
  Settings.SetStundenplanZeitraumBis(PeriodEnd);
  if (AWithStudents) {
    Settings.SetGueltigVon(PeriodStart);
    Settings.SetGueltigBis(PeriodEnd);
  }
  TVELZeitrahmen& Frame = Settings.Zeitrahmen();
  for (int R = 0; R < RowCount; ++R) {
    TTesselDataPtr<TVELZeitrahmenzeile> Row = TVELZeitrahmenzeile::Create(&P);
    Row->SetBezeichnung(IntToStr(R + 1));
    Row->SetStart(RowStart(R));
    Row->SetEnde(RowEnde(R));
    Frame.Zeilen().Add(Row.release());
  }
  Frame.SetStdProTag(RowCount);

  // The master data must stand before the events, which fetch it by index.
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
    P.Lehrer().Add(Lehrer.release());
  }
  for (int I = 0; I < ClassCount; ++I) {
    auto Klasse = TVELKlasse::Create(&P);
    Klasse->SetKuerzel(u"K" + IntToStr(I));
    P.Klassen().Add(Klasse.release());
  }
  std::vector<TLessonRef> Lessons;
  for (int I = 0; I < EventCount; ++I) {
    auto Event = TVELVeranstaltung::Create(&P);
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
      // An event's lessons fall on three different days. Event 7 gets day 2 in row 1, day 3 in row
      // 4 and day 4 in row 7.
      const int Day = (I + L) % 5;
      const int Row = (I / 5 + L * 3) % RowCount;
      T->SetWochentag(static_cast<TVELDay>(1 + Day));
      T->SetStart(RowStart(Row));
      T->SetEnde(RowEnde(Row));
      T->Lehrer().Add(Teacher);
      T->Raeume().Add(P.Raeume().GetItem((I + L) % RoomCount));
      Lessons.push_back({T, Day, Row});
    }
  }

  // Changes spread evenly over the weeks of the period.
  auto Occurrence = [&](int AIndex, TVELDateTime& AStart, TVELDateTime& AEnde) -> TLessonRef& {
    // 7919 shares no divisor with the 6 000 lessons, so 6 000 successive indexes reach each lesson
    // once: index 1 gives lesson 1919, index 2 lesson 3838. Together with the 44 weeks a pair of
    // lesson and week repeats only after 66 000 indexes, so distinct indexes below that never hit
    // the same occurrence. The largest product, 22 999 * 7919, still fits an int.
    TLessonRef& Ref = Lessons[static_cast<std::size_t>(AIndex * 7919) % Lessons.size()];
    const TVELDate Day = FirstMonday + 7 * (AIndex % WeekCount) + Ref.Day;
    AStart = Day + RowStart(Ref.Row);
    AEnde = Day + RowEnde(Ref.Row);
    return Ref;
  };
  for (int I = 0; I < SubstitutionCount; ++I) {
    TVELDateTime Start = 0, Ende = 0;
    TLessonRef& Ref = Occurrence(I, Start, Ende);
    auto* const Change = NewChange<TVELVertretung>(P, P.Aenderungen(), Ref.Lesson, Start, Ende);
    Change->Neu().Add(P.Lehrer().GetItem((I * 37) % TeacherCount));
    Change->Fehlend().Add(Ref.Lesson->Lehrer().GetItem(0));
  }
  for (int I = 0; I < RoomChangeCount; ++I) {
    TVELDateTime Start = 0, Ende = 0;
    // Continues behind the substitutions' indexes, so no room change falls on an occurrence that
    // already has a substitution.
    TLessonRef& Ref = Occurrence(SubstitutionCount + I, Start, Ende);
    auto* const Change = NewChange<TVELRaumaenderung>(P, P.Aenderungen(), Ref.Lesson, Start, Ende);
    Change->Neu().Add(P.Raeume().GetItem((I * 13) % RoomCount));
  }
  for (int I = 0; I < MessageCount; ++I) {
    // I % 5 sets both weekday and length: a Monday message lasts one day, a Friday one five. I =
    // 44 starts on 11 September 2026 and ends, exclusively, on 16 September.
    const TVELDate Day = FirstMonday + 7 * (I % WeekCount) + I % 5;
    auto* const Message =
        NewChange<TVELMitteilung>(P, P.Aenderungen(), nullptr, Day, Day + 1 + I % 5);
    Message->Neu().Add(P.Klassen().GetItem(I % ClassCount));
    Message->Neu().Add(P.Lehrer().GetItem(I % TeacherCount));
  }
  for (int I = 0; I < AssignmentCount; ++I) {
    TVELDateTime Start = 0, Ende = 0;
    // Indexes from 20 000 on lie clear of those of the room changes, which stop at 13 999.
    TLessonRef& Ref = Occurrence(2 * SubstitutionCount + I, Start, Ende);
    auto* const Assignment = NewChange<TVELZuweisung>(P, P.Zuweisungen(), Ref.Lesson, Start, Ende);
    Assignment->Neu().Add(P.Lehrer().GetItem((I * 11) % TeacherCount));
  }
  if (AWithStudents) {
    AddStudents(P);
  }
  // Sorted only at the end, since the lookups by index above count on the order of insertion.
  P.SortLists();
  return Plan;
}

} // namespace velora::bench
