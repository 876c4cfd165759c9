// A plan built in a few lines for the tests of the routines that read a plan:
// the settings (timetable period, validity, school week, teaching weeks), the
// default time frame's rows, master objects by code, events with their
// lessons at a weekday and row, supervisions and absences.
//
//   TPlanBuilder B;
//   B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(velMonday, velFriday);
//   B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}});
//   TVELVeranstaltung* Math = B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}});
//   TVELTermin* Monday = B.Lesson(*Math, TVELDay::velMonday, 0);
//
// Master objects are made on first mention of their code and found again by
// it. The builder owns the plan until a test takes it.
#pragma once

#include "PlanTestSupport.h"

#include "model/VELPlan.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velora::modeltest {

// A date (time 0).
inline TVELDate Ymd(int AYear, int AMonth, int ADay) {
  return EncodeDate(AYear, AMonth, ADay);
}
// A time of day from "hh:mm".
inline TVELTime Hm(UStringView AText) {
  if (AText.size() != 5 || AText[2] != u':') {
    throw std::invalid_argument("time of day expected as hh:mm");
  }
  const int Hours = (AText[0] - u'0') * 10 + (AText[1] - u'0');
  const int Minutes = (AText[3] - u'0') * 10 + (AText[4] - u'0');
  return EncodeTime(Hours, Minutes, 0, 0);
}
// A date with a time of day from "hh:mm".
inline TVELDateTime At(TVELDate ADate, UStringView ATime) {
  return ADate + Hm(ATime);
}

class TPlanBuilder {
public:
  struct TRowSpec {
    UString Name;
    UString Start; // "hh:mm"
    UString Ende;
  };
  struct TEventSpec {
    UString Subject{}; // empty: no subject
    std::vector<UString> Classes{};
    std::vector<UString> Teachers{};
    std::vector<UString> Rooms{};
    bool Weekly = true;
    TVELWeeks Weeks{}; // the event's own weeks; empty: every week
  };

  TPlanBuilder() : FPlan(TVELPlan::Create()) {}

  TVELPlan& Plan() const { return *FPlan; }
  TVELEinstellungen& Settings() const { return FPlan->Einstellungen(); }
  // The plan's default time frame.
  TVELZeitrahmen& Frame() const { return FPlan->Einstellungen().Zeitrahmen(); }
  TTesselDataPtr<TVELPlan> TakePlan() { return std::move(FPlan); }

  // --- Settings -------------------------------------------------------------------------------
  TPlanBuilder& Period(TVELDate AFrom, TVELDate ATo) {
    Settings().SetStundenplanZeitraumVon(AFrom);
    Settings().SetStundenplanZeitraumBis(ATo);
    return *this;
  }
  TPlanBuilder& Validity(TVELDate AFrom, TVELDate ATo) {
    Settings().SetGueltigVon(AFrom);
    Settings().SetGueltigBis(ATo);
    return *this;
  }
  TPlanBuilder& SchoolWeek(TVELDay AFirst, TVELDay ALast) {
    Settings().SetWochenstart(AFirst);
    Settings().SetWochenende(ALast);
    return *this;
  }
  TPlanBuilder& TeachingWeeks(TVELWeeks AWeeks) {
    Settings().SetWochenAusgenommen(AWeeks);
    return *this;
  }
  TPlanBuilder& DefaultLessonMinutes(float AMinutes) {
    Settings().SetMinProDefaultStd(AMinutes);
    return *this;
  }
  // The default frame's rows, replacing any; StdProTag follows their number.
  TPlanBuilder& Rows(std::initializer_list<TRowSpec> ARows) { return Rows(Frame(), ARows); }
  TPlanBuilder& Rows(TVELZeitrahmen& AFrame, std::initializer_list<TRowSpec> ARows) {
    AFrame.Zeilen().Clear();
    for (const TRowSpec& Spec : ARows) {
      TVELZeitrahmenzeile* const Row = AddTo<TVELZeitrahmenzeile>(AFrame.Zeilen(), *FPlan);
      Row->SetBezeichnung(Spec.Name);
      Row->SetStart(Hm(Spec.Start));
      Row->SetEnde(Hm(Spec.Ende));
    }
    AFrame.SetStdProTag(static_cast<std::int32_t>(ARows.size()));
    return *this;
  }
  // A further time frame of the plan (without rows).
  TVELZeitrahmen* AddFrame(UStringView ACode) {
    TVELZeitrahmen* const Frame = AddTo<TVELZeitrahmen>(FPlan->Zeitrahmen(), *FPlan);
    Frame->SetKuerzel(ACode);
    return Frame;
  }

  // --- Master objects by code -------------------------------------------------------------------
  TVELKlasse* Class(UStringView ACode) { return Master<TVELKlasse>(FPlan->Klassen(), ACode); }
  TVELLehrer* Teacher(UStringView ACode) { return Master<TVELLehrer>(FPlan->Lehrer(), ACode); }
  TVELRaum* Room(UStringView ACode) { return Master<TVELRaum>(FPlan->Raeume(), ACode); }
  TVELFach* Subject(UStringView ACode) { return Master<TVELFach>(FPlan->Faecher(), ACode); }
  TVELTeam* Team(UStringView ACode) { return Master<TVELTeam>(FPlan->Teams(), ACode); }
  TVELGebaeude* Building(UStringView ACode) {
    return Master<TVELGebaeude>(FPlan->Gebaeude(), ACode);
  }
  TVELAufsichtsbereich* Area(UStringView ACode) {
    return Master<TVELAufsichtsbereich>(FPlan->Aufsichtsbereiche(), ACode);
  }
  TVELRessource* Resource(UStringView ACode) {
    return Master<TVELRessource>(FPlan->Ressourcen(), ACode);
  }
  TVELPeriode* Periode(UStringView ACode) { return Master<TVELPeriode>(FPlan->Perioden(), ACode); }
  // A time window; its dates and parent are set on every call.
  TVELZeitraum* Window(UStringView ACode, TVELDate AStart, TVELDate AEnde,
                       TVELZeitraum* AParent = nullptr) {
    TVELZeitraum* const Window = Master<TVELZeitraum>(FPlan->Zeitraeume(), ACode);
    Window->SetStart(AStart);
    Window->SetEnde(AEnde);
    Window->SetParentZeitraum(AParent);
    return Window;
  }

  // --- Events and lessons ---------------------------------------------------------------------
  TVELVeranstaltung* Event(const TEventSpec& ASpec) {
    TVELVeranstaltung* const Event = AddTo<TVELVeranstaltung>(FPlan->Veranstaltungen(), *FPlan);
    Event->SetReoccur(ASpec.Weekly);
    if (!ASpec.Subject.empty()) {
      Event->SetFach(Subject(ASpec.Subject));
    }
    for (const UString& Code : ASpec.Classes) {
      Event->Klassen().Add(Class(Code));
    }
    for (const UString& Code : ASpec.Teachers) {
      Event->Lehrer().Add(Teacher(Code));
    }
    for (const UString& Code : ASpec.Rooms) {
      Event->Raeume().Add(Room(Code));
    }
    Event->SetWochen(ASpec.Weeks);
    // The fields set after insertion may move the event in the sorted list.
    FPlan->SortLists();
    return Event;
  }
  // A weekly lesson in row ARow (0-based) of the default frame, through
  // ARowCount rows; the event's teachers and rooms teach it.
  TVELTermin* Lesson(TVELVeranstaltung& AnEvent, TVELDay ADay, int ARow, TVELWeeks AWeeks = {},
                     int ARowCount = 1) {
    return Lesson(AnEvent, ADay, RowOf(ARow).Start(), RowOf(ARow + ARowCount - 1).Ende(), AWeeks);
  }
  // A weekly lesson at times of day.
  TVELTermin* Lesson(TVELVeranstaltung& AnEvent, TVELDay ADay, TVELTime AStart, TVELTime AEnde,
                     TVELWeeks AWeeks = {}) {
    TVELTermin* const Lesson = NewLesson(AnEvent);
    Lesson->SetWochentag(ADay);
    Lesson->SetStart(AStart);
    Lesson->SetEnde(AEnde);
    Lesson->SetWochen(AWeeks);
    return Lesson;
  }
  // A one-off lesson on a date in row ARow of the default frame.
  TVELTermin* OneOff(TVELVeranstaltung& AnEvent, TVELDate ADate, int ARow) {
    return OneOff(AnEvent, ADate + RowOf(ARow).Start(), ADate + RowOf(ARow).Ende());
  }
  TVELTermin* OneOff(TVELVeranstaltung& AnEvent, TVELDateTime AStart, TVELDateTime AEnde) {
    TVELTermin* const Lesson = NewLesson(AnEvent);
    Lesson->SetStart(AStart);
    Lesson->SetEnde(AEnde);
    return Lesson;
  }
  // A lesson of the event that is not scheduled.
  TVELTermin* Unscheduled(TVELVeranstaltung& AnEvent) { return NewLesson(AnEvent); }

  // --- Supervisions and absences --------------------------------------------------------------
  // A weekly supervision of a teacher in an area.
  TVELAufsicht* Supervision(UStringView AnArea, UStringView ATeacher, TVELDay ADay,
                            UStringView AStart, UStringView AEnde) {
    TVELAufsichtsbereich* const Area = this->Area(AnArea);
    TVELLehrer* const Teacher = this->Teacher(ATeacher);
    TVELAufsicht* const Supervision = AddTo<TVELAufsicht>(Area->Aufsichten(), *FPlan);
    Supervision->SetLehrer(Teacher);
    Supervision->SetWochentag(ADay);
    Supervision->SetStart(Hm(AStart));
    Supervision->SetEnde(Hm(AEnde));
    Teacher->Aufsichten().Add(Supervision);
    return Supervision;
  }
  TVELLehrerfehlzeit* TeacherAbsence(UStringView ACode, TVELDateTime AStart, TVELDateTime AEnde) {
    TVELLehrer* const Teacher = this->Teacher(ACode);
    TVELLehrerfehlzeit* const Absence = NewAbsence<TVELLehrerfehlzeit>(AStart, AEnde);
    Absence->SetLehrer(Teacher);
    Teacher->Fehlzeiten().Add(Absence);
    return Absence;
  }
  TVELKlassenfehlzeit* ClassAbsence(UStringView ACode, TVELDateTime AStart, TVELDateTime AEnde) {
    TVELKlasse* const Class = this->Class(ACode);
    TVELKlassenfehlzeit* const Absence = NewAbsence<TVELKlassenfehlzeit>(AStart, AEnde);
    Absence->SetKlasse(Class);
    Class->Fehlzeiten().Add(Absence);
    return Absence;
  }
  TVELRaumfehlzeit* RoomAbsence(UStringView ACode, TVELDateTime AStart, TVELDateTime AEnde) {
    TVELRaum* const Room = this->Room(ACode);
    TVELRaumfehlzeit* const Absence = NewAbsence<TVELRaumfehlzeit>(AStart, AEnde);
    Absence->SetRaum(Room);
    Room->Fehlzeiten().Add(Absence);
    return Absence;
  }

  // Row AIndex of the default frame; raises when there is none.
  TVELZeitrahmenzeile& RowOf(int AIndex) const {
    if (AIndex < 0 || AIndex >= Frame().Zeilen().Count()) {
      throw std::out_of_range("the default frame has no row " + std::to_string(AIndex));
    }
    return *Frame().Zeilen().GetItem(AIndex);
  }

private:
  template <class T> T* Master(TTesselDataList& AList, UStringView ACode) {
    for (TTesselDataObject* Item : AList) {
      auto* const Object = static_cast<T*>(Item);
      if (Object->Kuerzel() == ACode) {
        return Object;
      }
    }
    return AddMaster<T>(AList, *FPlan, ACode);
  }
  TVELTermin* NewLesson(TVELVeranstaltung& AnEvent) {
    TVELTermin* const Lesson = AddTo<TVELTermin>(AnEvent.Termine(), *FPlan);
    Lesson->SetLehrer(AnEvent.Lehrer());
    Lesson->SetRaeume(AnEvent.Raeume());
    return Lesson;
  }
  // The span is set before the absence enters the plan's sorted list.
  template <class T> T* NewAbsence(TVELDateTime AStart, TVELDateTime AEnde) {
    TTesselDataPtr<T> Absence = T::Create(FPlan.get());
    Absence->SetStart(AStart);
    Absence->SetEnde(AEnde);
    T* const Result = Absence.get();
    FPlan->Fehlzeiten().Add(Absence.release());
    return Result;
  }

  TTesselDataPtr<TVELPlan> FPlan;
};

} // namespace velora::modeltest
