// The plans of the export programs' seed corpora, made with our own model so
// that every program fuzzing a reader of plans starts from the same schools:
// JSONExportSeeds' (a small school in the spring of 2024, around the fuzz
// programs' fixed clock) and XMLExportSeeds' (a school year from September
// 2026, with changes of every kind the substitution lists show).
#pragma once

#include "foundation/TesselStringList.h"
#include "foundation/TesselSysDates.h"
#include "model/VELAenderung.h"
#include "model/VELAufsicht.h"
#include "model/VELAufsichtsbereich.h"
#include "model/VELEinstellungen.h"
#include "model/VELFach.h"
#include "model/VELFehlzeit.h"
#include "model/VELKalender.h"
#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "model/VELPlan.h"
#include "model/VELRaum.h"
#include "model/VELSchueler.h"
#include "model/VELTermin.h"
#include "model/VELVeranstaltung.h"
#include "model/VELVertretung.h"
#include "model/VELZeitrahmen.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace velora::fuzz {

// The school of JSONExportSeeds: master data with teams and a building, a
// student with her course, weekly lessons, a substitution for an absent
// teacher, a room change, a message over three days, a supervision, a
// calendar entry. With AWithUnpublished also what the public may not see:
// changes need release and are published three school days ahead (so the
// finished changes above are not published), a teacher and a room absence
// marked not public, an open substitution, and two published ones, within
// and beyond the publishing days.
namespace jsonseeds {

// The counter runs on for the life of the program and Fill never resets it, so a second plan in
// one run gets fresh IDs. IDs follow creation order: an object inserted in the middle of Fill
// shifts the IDs of those made after it.
inline std::uint32_t NextIndex = 0;
inline TGUID NextGuid() {
  // The counter is raised before use, so the first ID starts with 0x5EED3001. The second and third
  // fields differ from those in xmlseeds, which keeps the two schools' IDs apart.
  return TGUID{0x5EED3000 + ++NextIndex, 0x0005, 0x0006, {8, 7, 6, 5, 4, 3, 2, 1}};
}

// Puts a new object into the list and returns a plain pointer for further setup. The pointer is
// taken with get() before release() empties the smart pointer; from then on nothing here deletes
// the object, so callers must not either.
template <class T> inline T* Add(TTesselDataList& AList, TTesselDataStorage& AStorage) {
  auto Item = T::Create(&AStorage, NextGuid());
  T* Result = Item.get();
  AList.Add(Item.release());
  return Result;
}
template <class T> inline T* Master(TTesselDataList& AList, TVELPlan& APlan, UStringView ACode) {
  T* const Result = Add<T>(AList, APlan);
  Result->SetKuerzel(ACode);
  return Result;
}

// Gives a time of day, which weekly lessons and the time frame take as it is. Added to a date it
// gives a moment for a dated change: Monday + 4 + Hm(9, 0) is Friday 2 February, 9:00.
inline TVELTime Hm(int AHour, int AMinute) {
  return EncodeTime(static_cast<std::uint16_t>(AHour), static_cast<std::uint16_t>(AMinute), 0, 0);
}

// ARow counts from 0 and matches the rows Fill gives the time frame: row 1 runs from 9:00 to 9:45.
// Teachers and rooms are taken from the event at this point, so add them to the event before
// calling.
inline TVELTermin* Lesson(TVELPlan& P, TVELVeranstaltung& AnEvent, TVELDay ADay, int ARow) {
  auto* const L = Add<TVELTermin>(AnEvent.Termine(), P);
  L->SetWochentag(ADay);
  L->SetStart(Hm(8 + ARow, 0));
  L->SetEnde(Hm(8 + ARow, 45));
  L->SetLehrer(AnEvent.Lehrer());
  L->SetRaeume(AnEvent.Raeume());
  return L;
}

// Builds in order of dependence: master data, events with their weekly lessons, then absences and
// the changes that refer to both. The unpublished part comes last, so that in a fresh run the
// objects before it keep the same IDs with or without it.
inline void Fill(TVELPlan& P, bool AWithUnpublished = false) {
  // Base of the dated entries below, which are written as day offsets. The fixed clock of the fuzz
  // programs stands on Monday + 2, Wednesday 31 January, the day of the hike.
  const TVELDate Monday = EncodeDate(2024, 1, 29);
  TVELEinstellungen& Settings = P.Einstellungen();
  Settings.SetStundenplanZeitraumVon(EncodeDate(2024, 1, 8));
  Settings.SetStundenplanZeitraumBis(EncodeDate(2024, 7, 26));
  Settings.SetGueltigVon(EncodeDate(2024, 1, 8));
  Settings.SetGueltigBis(EncodeDate(2024, 7, 26));
  Settings.SetStundenplantitel(u"Plan 2024 \"Fr\u00FChjahr\"");
  TVELZeitrahmen& Frame = Settings.Zeitrahmen();
  for (int R = 0; R < 3; ++R) {
    auto* const Row = Add<TVELZeitrahmenzeile>(Frame.Zeilen(), P);
    Row->SetBezeichnung(std::u16string(1, static_cast<char16_t>(u'1' + R)));
    Row->SetStart(Hm(8 + R, 0));
    Row->SetEnde(Hm(8 + R, 45));
  }
  Frame.SetStdProTag(3);
  P.Besitzer().SetDisplayName(u"Schule am See");
  P.Besitzer().SetStadt(u"Seestadt");

  auto* const Ill = Master<TVELLehrerfehlgrund>(P.Verzeichnisse().Lehrerfehlgruende(), P, u"KR");
  auto* const Team = Master<TVELTeam>(P.Teams(), P, u"T1");
  auto* const Building = Master<TVELGebaeude>(P.Gebaeude(), P, u"B1");
  auto* const Mue = Master<TVELLehrer>(P.Lehrer(), P, u"MUE");
  Mue->SetNachname(u"M\u00FCller");
  Mue->Teams().Add(Team);
  auto* const Sch = Master<TVELLehrer>(P.Lehrer(), P, u"SCH");
  auto* const Class = Master<TVELKlasse>(P.Klassen(), P, u"5a");
  Class->SetTeam(Team);
  auto* const Room = Master<TVELRaum>(P.Raeume(), P, u"R1");
  Room->SetGebaeude(Building);
  auto* const Other = Master<TVELRaum>(P.Raeume(), P, u"R2");
  auto* const Math = Master<TVELFach>(P.Faecher(), P, u"M");
  auto* const Music = Master<TVELFach>(P.Faecher(), P, u"MU");
  auto* const Anna = Master<TVELSchueler>(P.Schueler(), P, u"S1");
  Anna->SetKlasse(Class);
  Anna->SetNachname(u"Ahrens");

  auto* const Event = Add<TVELVeranstaltung>(P.Veranstaltungen(), P);
  Event->SetFach(Math);
  Event->Klassen().Add(Class);
  Event->Lehrer().Add(Mue);
  Event->Raeume().Add(Room);
  // Quotes, a line break and a tab are characters a JSON string has to escape.
  Event->SetInfo(u"Raum \"A\"\r\n\tTafel");
  TVELTermin* const MathMonday = Lesson(P, *Event, TVELDay::velMonday, 0);
  TVELTermin* const MathFriday = Lesson(P, *Event, TVELDay::velFriday, 1);
  auto* const Choir = Add<TVELVeranstaltung>(P.Veranstaltungen(), P);
  Choir->SetFach(Music);
  Choir->Klassen().Add(Class);
  Choir->Lehrer().Add(Sch);
  Choir->Schueler().Add(Anna);
  TVELTermin* const ChoirThursday = Lesson(P, *Choir, TVELDay::velThursday, 2);

  auto* const Absence = Add<TVELLehrerfehlzeit>(P.Fehlzeiten(), P);
  Absence->SetStart(Monday);
  // The end is the midnight after the last day, so this absence covers Monday alone.
  Absence->SetEnde(Monday + 1);
  Absence->SetLehrer(Mue);
  Absence->SetFehlgrund(Ill);
  Mue->Fehlzeiten().Add(Absence);

  // Changes are filled in before they enter P.Aenderungen(), while objects made with Add are
  // listed first. Start and end repeat the lesson's time on the date of the change, here Monday
  // 8:00 to 8:45.
  auto* const Substitution = TVELVertretung::Create(&P, NextGuid()).release();
  Substitution->SetATermin(MathMonday);
  Substitution->SetStart(Monday + Hm(8, 0));
  Substitution->SetEnde(Monday + Hm(8, 45));
  Substitution->Neu().Add(Sch);
  Substitution->Fehlend().Add(Mue);
  Substitution->SetFehlzeit(Absence);
  Substitution->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  P.Aenderungen().Add(Substitution);
  auto* const RoomChange = TVELRaumaenderung::Create(&P, NextGuid()).release();
  RoomChange->SetATermin(MathFriday);
  RoomChange->SetStart(Monday + 4 + Hm(9, 0));
  RoomChange->SetEnde(Monday + 4 + Hm(9, 45));
  RoomChange->Neu().Add(Other);
  RoomChange->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  P.Aenderungen().Add(RoomChange);
  auto* const Message = TVELMitteilung::Create(&P, NextGuid()).release();
  Message->SetStart(Monday + Hm(8, 0));
  // Midnight at the start of Thursday, so the message runs from Monday 8:00 through Wednesday. It
  // gets no appointment, as it belongs to no lesson.
  Message->SetEnde(Monday + 3);
  Message->Neu().Add(Class);
  Message->SetInformation(u"Projekttage");
  Message->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  P.Aenderungen().Add(Message);

  auto* const Area = Master<TVELAufsichtsbereich>(P.Aufsichtsbereiche(), P, u"HOF");
  auto* const Supervision = Add<TVELAufsicht>(Area->Aufsichten(), P);
  Supervision->SetLehrer(Mue);
  Supervision->SetWochentag(TVELDay::velMonday);
  // Lies in the break between row 1, which ends at 9:45, and row 2, which starts at 10:00.
  Supervision->SetStart(Hm(9, 45));
  Supervision->SetEnde(Hm(9, 55));
  Mue->Aufsichten().Add(Supervision);

  auto* const Hike = TVELKalendereintrag::Create(&P, NextGuid()).release();
  Hike->SetStart(Monday + 2);
  Hike->SetEnde(Monday + 3);
  Hike->SetGanztaegig(true);
  Hike->SetUnterrichtsfrei(true);
  Hike->SetAnzeige(u"Wandertag");
  TStringList Lines;
  Lines.Add(u"Treffpunkt 8 Uhr");
  Hike->SetBeschreibung(Lines);
  P.Kalender().Eintraege().Add(Hike);
  auto* const Member = Add<TVELTeilnehmer>(Hike->Teilnehmer(), P);
  Member->SetDataObject(Class);

  if (AWithUnpublished) {
    Settings.SetAenderungenFreigeben(true);
    Settings.SetPublishDaysScope(3);
    // SCH away on Thursday 25 January, R1 closed on Friday 2 February.
    auto* const Away = Add<TVELLehrerfehlzeit>(P.Fehlzeiten(), P);
    Away->SetStart(Monday - 4);
    Away->SetEnde(Monday - 3);
    Away->SetLehrer(Sch);
    Away->SetNotPublic(true);
    Sch->Fehlzeiten().Add(Away);
    auto* const Closed = Add<TVELRaumfehlzeit>(P.Fehlzeiten(), P);
    Closed->SetStart(Monday + 4);
    Closed->SetEnde(Monday + 5);
    Closed->SetRaum(Room);
    Closed->SetNotPublic(true);
    Room->Fehlzeiten().Add(Closed);
    // Makes a substitution that ends 45 minutes after its start. A null ASubstitute leaves Neu
    // empty, which is the open case, while AMissing is added without a test and must be a teacher.
    // The change is returned so that a caller can still attach an absence.
    const auto StandIn = [&](TVELTermin* ALesson, TVELDateTime AStart, TVELLehrer* AMissing,
                             TVELLehrer* ASubstitute, TVELAenderungsStatus AStatus) {
      auto* const Change = TVELVertretung::Create(&P, NextGuid()).release();
      Change->SetATermin(ALesson);
      Change->SetStart(AStart);
      Change->SetEnde(AStart + Hm(0, 45));
      if (ASubstitute != nullptr) {
        Change->Neu().Add(ASubstitute);
      }
      Change->Fehlend().Add(AMissing);
      Change->SetAenderungsstatus(AStatus);
      P.Aenderungen().Add(Change);
      return Change;
    };
    // Nobody stands in for SCH yet; MUE does a week later, published; SCH
    // for MUE on Monday 5 February, published but beyond the three days.
    StandIn(ChoirThursday, Monday - 4 + Hm(10, 0), Sch, nullptr, TVELAenderungsStatus::aeOpen)
        ->SetFehlzeit(Away);
    StandIn(ChoirThursday, Monday + 3 + Hm(10, 0), Sch, Mue, TVELAenderungsStatus::aePublished);
    StandIn(MathMonday, Monday + 7 + Hm(8, 0), Mue, Sch, TVELAenderungsStatus::aePublished);
  }
  // Must stay last: lists are filled in creation order, and the open substitution for 25 January
  // was added after changes from 29 January on.
  P.SortLists();
}

} // namespace jsonseeds

// The school of XMLExportSeeds: lessons, a supervision, an absence and
// changes of every kind the substitution lists show.
namespace xmlseeds {

// Counts apart from the counter in jsonseeds, so filling one school does not move the IDs of the
// other.
inline std::uint32_t NextIndex = 0;
inline TGUID NextGuid() {
  return TGUID{0x5EED5000 + ++NextIndex, 0x0007, 0x0008, {8, 7, 6, 5, 4, 3, 2, 1}};
}

template <class T> inline T* Add(TTesselDataList& AList, TTesselDataStorage& AStorage) {
  auto Item = T::Create(&AStorage, NextGuid());
  T* Result = Item.get();
  AList.Add(Item.release());
  return Result;
}

template <class T> inline T* Master(TTesselDataList& AList, TVELPlan& P, UStringView ACode) {
  T* const Object = Add<T>(AList, P);
  Object->SetKuerzel(ACode);
  return Object;
}

inline TDateTime Hm(int AHour, int AMinute) {
  return EncodeTime(AHour, AMinute, 0, 0);
}

// Each call makes an event of its own with one weekly lesson and returns the lesson; the event
// stays reachable through the plan. The teacher and room go into the event first because the
// lesson then takes its lists from there.
inline TVELTermin* Lesson(TVELPlan& P, TVELFach* ASubject,
                          std::initializer_list<TVELKlasse*> AClasses, TVELLehrer* ATeacher,
                          TVELRaum* ARoom, TVELDay ADay, TDateTime AStart, TDateTime AEnde) {
  auto* const Event = Add<TVELVeranstaltung>(P.Veranstaltungen(), P);
  Event->SetReoccur(true);
  Event->SetFach(ASubject);
  for (TVELKlasse* const Class : AClasses) {
    Event->Klassen().Add(Class);
  }
  Event->Lehrer().Add(ATeacher);
  Event->Raeume().Add(ARoom);
  auto* const Result = Add<TVELTermin>(Event->Termine(), P);
  Result->SetLehrer(Event->Lehrer());
  Result->SetRaeume(Event->Raeume());
  Result->SetWochentag(ADay);
  Result->SetStart(AStart);
  Result->SetEnde(AEnde);
  return Result;
}

// Makes a change of kind T and lists it as finished. AnAppointment is the lesson or supervision
// changed, or null for a change that stands alone, such as a message. ANeu may mix classes,
// teachers and rooms. Callers use the returned pointer to set what belongs to one kind, such as
// SetNeuesFach.
template <class T>
inline T* Change(TVELPlan& P, TVELAbstrakterTermin* AnAppointment, TDateTime AStart,
                 TDateTime AEnde, std::initializer_list<TVELPlanobjekt*> ANeu,
                 std::initializer_list<TVELPlanobjekt*> AFehlend = {}) {
  auto Made = T::Create(&P, NextGuid());
  Made->SetATermin(AnAppointment);
  Made->SetStart(AStart);
  Made->SetEnde(AEnde);
  for (TVELPlanobjekt* const Object : ANeu) {
    Made->Neu().Add(Object);
  }
  for (TVELPlanobjekt* const Object : AFehlend) {
    Made->Fehlend().Add(Object);
  }
  Made->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  T* const Result = Made.get();
  P.Aenderungen().Add(Made.release());
  return Result;
}

inline void Fill(TVELPlan& P) {
  TVELEinstellungen& S = P.Einstellungen();
  S.SetStundenplanZeitraumVon(EncodeDate(2026, 9, 2));
  S.SetStundenplanZeitraumBis(EncodeDate(2027, 1, 29));
  // Validity starts later than the timetable period, on Monday 14 September, the day the absence
  // and changes below count from.
  S.SetGueltigVon(EncodeDate(2026, 9, 14));
  S.SetGueltigBis(EncodeDate(2027, 1, 29));
  S.SetWochenstart(TVELDay::velMonday);
  S.SetWochenende(TVELDay::velFriday);
  TVELZeitrahmen& Frame = S.Zeitrahmen();
  // Start hour and minute, then end hour and minute. The loop bound and SetStdProTag must match
  // the number of rows. The gap from 9:35 to 9:55 is the break the supervision covers.
  const int Rows[][4] = {{8, 0, 8, 45}, {8, 50, 9, 35}, {9, 55, 10, 40}};
  for (int I = 0; I < 3; ++I) {
    auto* const Row = Add<TVELZeitrahmenzeile>(Frame.Zeilen(), P);
    Row->SetBezeichnung(FromUtf8(std::to_string(I + 1)));
    Row->SetStart(Hm(Rows[I][0], Rows[I][1]));
    Row->SetEnde(Hm(Rows[I][2], Rows[I][3]));
  }
  Frame.SetStdProTag(3);
  P.Besitzer().SetName1(u"Gymnasium am See & Co.");
  P.Besitzer().SetStadt(u"Seedorf");

  TVELKlasse* const A = Master<TVELKlasse>(P.Klassen(), P, u"5a");
  TVELKlasse* const B = Master<TVELKlasse>(P.Klassen(), P, u"5b");
  TVELLehrer* const Mue = Master<TVELLehrer>(P.Lehrer(), P, u"MUE");
  TVELLehrer* const Sch = Master<TVELLehrer>(P.Lehrer(), P, u"SCH");
  TVELLehrer* const Kol = Master<TVELLehrer>(P.Lehrer(), P, u"KOL");
  TVELRaum* const R1 = Master<TVELRaum>(P.Raeume(), P, u"R1");
  TVELRaum* const R2 = Master<TVELRaum>(P.Raeume(), P, u"R2");
  TVELFach* const M = Master<TVELFach>(P.Faecher(), P, u"M");
  TVELFach* const D = Master<TVELFach>(P.Faecher(), P, u"D");
  auto* const Anna = Master<TVELSchueler>(P.Schueler(), P, u"ANNA");
  Anna->SetSchuelerNr(u"1001");
  Anna->SetKlasse(A);

  TVELTermin* const Math = Lesson(P, M, {A}, Mue, R1, TVELDay::velMonday, Hm(8, 0), Hm(8, 45));
  TVELTermin* const German = Lesson(P, D, {B}, Sch, R2, TVELDay::velMonday, Hm(8, 50), Hm(9, 35));
  Lesson(P, M, {A, B}, Kol, R2, TVELDay::velTuesday, Hm(9, 55), Hm(10, 40));

  auto* const Yard = Master<TVELAufsichtsbereich>(P.Aufsichtsbereiche(), P, u"Hof");
  auto* const Supervision = Add<TVELAufsicht>(Yard->Aufsichten(), P);
  Supervision->SetLehrer(Mue);
  Supervision->SetWochentag(TVELDay::velMonday);
  Supervision->SetStart(Hm(9, 35));
  Supervision->SetEnde(Hm(9, 55));
  Mue->Aufsichten().Add(Supervision);

  const TDateTime Monday = EncodeDate(2026, 9, 14);
  auto Absence = TVELLehrerfehlzeit::Create(&P, NextGuid());
  Absence->SetStart(Monday);
  Absence->SetEnde(Monday + 1);
  Absence->SetLehrer(Mue);
  TVELLehrerfehlzeit* const Away = Absence.get();
  P.Fehlzeiten().Add(Absence.release());
  Mue->Fehlzeiten().Add(Away);

  auto* const StandIn =
      Change<TVELVertretung>(P, Math, Monday + Hm(8, 0), Monday + Hm(8, 45), {Kol}, {Mue});
  StandIn->SetFehlzeit(Away);
  StandIn->SetMitteilung(u"Bitte S. 12 & 13\r\nund S. 14");
  // R1 replaces R2; the lesson in R1 ends at 8:45, five minutes before this one starts.
  Change<TVELRaumaenderung>(P, German, Monday + Hm(8, 50), Monday + Hm(9, 35), {R1}, {R2});
  Change<TVELAufsichtsVertretung>(P, Supervision, Monday + Hm(9, 35), Monday + Hm(9, 55), {Sch});
  // Start and end are the same midnight, Tuesday 15 September, whereas the one-day absence above
  // ends a day after its start.
  Change<TVELMitteilung>(P, nullptr, Monday + 1, Monday + 1, {A})->SetInformation(u"Wandertag");
  Change<TVELMitteilung>(P, nullptr, Monday + 3 + Hm(10, 0), Monday + 3 + Hm(11, 0), {B, Sch})
      ->SetInformation(u"Elternabend");
  // Wednesday 16 September has no weekly lesson, so this one replaces nothing. Class, teacher and
  // room all go in through Neu, while the subject has its own setter.
  Change<TVELZusatzunterricht>(P, nullptr, Monday + 2 + Hm(8, 0), Monday + 2 + Hm(8, 45),
                               {B, Kol, R1})
      ->SetNeuesFach(M);
  P.SortLists();
}

} // namespace xmlseeds

} // namespace velora::fuzz
