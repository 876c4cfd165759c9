// The column texts of entries filled by hand, as resolution leaves them.
#include "PlanBuilder.h"

#include "model/VELAufsicht.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragTexte.h"
#include "model/VELRessource.h"
#include "model/VELVertretung.h"

#include <gtest/gtest.h>

namespace velora::modeltest {
namespace {

// Fixture with a maths lesson on Monday and a German lesson on Tuesday, both for class 5a. The
// tests put objects into the lists of a TVELPlaneintrag themselves, so the texts are checked
// without running the resolution. GoogleTest builds a new fixture per test, so a test may set
// remarks, buildings or frames on these objects without disturbing the next one.
class VELPlaneintragTexteTest : public ModelTest {
protected:
  VELPlaneintragTexteTest() {
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(TVELDay::velMonday, TVELDay::velFriday);
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
    Math = B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}});
    // The long name differs from the code, so an expected text shows which one was taken: mode 1
    // gives "M", mode 0 gives "Mathematik".
    B.Subject(u"M")->SetBezeichnung(u"Mathematik");
    Lesson = B.Lesson(*Math, TVELDay::velMonday, 1);
    German = B.Event({.Subject = u"D", .Classes = {u"5a"}, .Teachers = {u"SCH"}});
    B.Subject(u"D")->SetBezeichnung(u"Deutsch");
    GermanLesson = B.Lesson(*German, TVELDay::velTuesday, 0);
  }

  // The entry of the plain lesson as resolution fills it.
  void FillLesson(TVELPlaneintrag& E, TVELTermin* ALesson) {
    // The lists for new and missing objects stay empty, so the entry stands for a lesson without a
    // change and its texts carry neither plus sign nor parentheses.
    E.SetTermin(ALesson);
    E.Faecher().Add(ALesson->Fach());
    E.Klassen().AddAll(*ALesson->Klassen());
    E.Lehrer().AddAll(ALesson->Lehrer());
    E.Raeume().AddAll(ALesson->Raeume());
  }

  TPlanBuilder B;
  TVELVeranstaltung* Math = nullptr;
  TVELVeranstaltung* German = nullptr;
  TVELTermin* Lesson = nullptr;
  TVELTermin* GermanLesson = nullptr;
  const TVELDate Monday = Ymd(2026, 9, 7);
};

TEST_F(VELPlaneintragTexteTest, ClassColumnMarksNewAndMissingClasses) {
  TVELPlaneintrag E;
  E.Klassen().Add(B.Class(u"5a"));
  E.Klassen().Add(B.Class(u"5c"));
  E.Klassen().Add(B.Class(u"5b"));
  E.NeueKlassen().Add(B.Class(u"5b"));
  E.FehlendeKlassen().Add(B.Class(u"5a"));
  // New classes come first with a plus, then missing ones in parentheses, then the rest. 5a and 5b
  // each stand in two lists but are shown once: 5a as missing, 5b as new.
  EXPECT_EQ(GetKlassenText(E, 1), u"+5b (5a), 5c");

  TVELPlaneintrag OnlyMissing;
  OnlyMissing.FehlendeKlassen().Add(B.Class(u"5a"));
  OnlyMissing.Klassen().Add(B.Class(u"5a"));
  EXPECT_EQ(GetKlassenText(OnlyMissing, 1), u"(5a)");
  EXPECT_EQ(GetKlassenText(TVELPlaneintrag(), 1), u"");
}

TEST_F(VELPlaneintragTexteTest, TeacherColumnsTakeModeAndPattern) {
  TVELLehrer* const Mue = B.Teacher(u"MUE");
  Mue->SetNachname(u"M\u00FCller");
  TVELLehrer* const Sch = B.Teacher(u"SCH");
  Sch->SetNachname(u"Schmidt");
  TVELLehrer* const Abc = B.Teacher(u"ABC");
  Abc->SetNachname(u"Abel");
  TVELPlaneintrag E;
  E.Lehrer().Add(Abc);
  E.Lehrer().Add(Sch);
  E.NeueLehrer().Add(Sch);
  E.FehlendeLehrer().Add(Mue);

  struct Case {
    UString Text;
    const char16_t* Expected;
  };
  // The pattern replaces the code of each teacher and leaves order, plus and parentheses as they
  // are. The original text is the state before the change: the missing MUE, then ABC, while SCH is
  // left out as new.
  const Case Cases[] = {
      {GetLehrerText(E, 1), u"+SCH (MUE), ABC"},
      {GetLehrerText(E, 1, u"[Surname]"), u"+Schmidt (M\u00FCller), Abel"},
      {GetNeueLehrerText(E, 1), u"SCH"},
      {GetOriginalLehrerText(E, 1), u"MUE, ABC"},
      {GetFehlendText(E, u"[Surname]"), u"M\u00FCller"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(C.Text, C.Expected);
  }
}

TEST_F(VELPlaneintragTexteTest, RoomColumnsShowAReplacedRoomInParentheses) {
  // The only room is missing and replaced by a new one.
  TVELPlaneintrag E;
  E.Raeume().Add(B.Room(u"R2"));
  E.NeueRaeume().Add(B.Room(u"R2"));
  E.FehlendeRaeume().Add(B.Room(u"R1"));
  EXPECT_EQ(GetRaeumeText(E, 1), u"+R2 (R1)");
  EXPECT_EQ(GetNeueRaeumeText(E, 1), u"R2");
  EXPECT_EQ(GetOriginalRaeumeText(E, 1), u"R1");
  EXPECT_EQ(GetOrtText(E), u"+R2 (R1)");

  // A missing room that the change brings back is shown as new only; a
  // further current room after them.
  TVELPlaneintrag Back;
  Back.Raeume().Add(B.Room(u"R3"));
  Back.Raeume().Add(B.Room(u"R2"));
  Back.NeueRaeume().Add(B.Room(u"R2"));
  Back.FehlendeRaeume().Add(B.Room(u"R2"));
  EXPECT_EQ(GetRaeumeText(Back, 1), u"+R2, R3");
  // R2 is also missing, but as a new room it is kept out of the original text, which leaves R3.
  EXPECT_EQ(GetOriginalRaeumeText(Back, 1), u"R3");

  TVELPlaneintrag Missing;
  Missing.FehlendeKlassen().Add(B.Class(u"5a"));
  Missing.FehlendeRaeume().Add(B.Room(u"R1"));
  Missing.FehlendeLehrer().Add(B.Teacher(u"MUE"));
  // The order is teachers, classes, rooms, not the order in which the lists were filled. With no
  // pattern given, the teacher appears by code.
  EXPECT_EQ(GetFehlendText(Missing), u"MUE, 5a, R1");
}

TEST_F(VELPlaneintragTexteTest, BuildingTextKeepsTheLastBuildingOfTheRooms) {
  TVELGebaeude* const North = B.Building(u"N");
  North->SetBezeichnung(u"Nordbau");
  TVELGebaeude* const South = B.Building(u"S");
  B.Room(u"R1")->SetGebaeude(North);
  B.Room(u"R2")->SetGebaeude(South);
  B.Room(u"R3")->SetGebaeude(North);
  TVELPlaneintrag E;
  EXPECT_EQ(GetGebaeudeText(E, 1), u"");
  E.Raeume().Add(B.Room(u"R1"));
  E.Raeume().Add(B.Room(u"R4")); // without building
  // R4 comes last but has no building; it is skipped and does not clear the text found for R1.
  EXPECT_EQ(GetGebaeudeText(E, 0), u"Nordbau");
  E.Raeume().Add(B.Room(u"R2"));
  E.Raeume().Add(B.Room(u"R3"));
  // The last room, R3, is in North, yet the text is "S": buildings are collected without
  // duplicates in the order of their first room, N then S, and the last of that list counts.
  EXPECT_EQ(GetGebaeudeText(E, 1), u"S");

  const auto Buildings = GetGebaeudeListe(E.Raeume());
  ASSERT_EQ(Buildings->Count(), 2);
  EXPECT_EQ(Buildings->GetItem(0), North);
  EXPECT_EQ(Buildings->GetItem(1), South);
  EXPECT_FALSE(Buildings->ItemOwner());
}

TEST_F(VELPlaneintragTexteTest, PlaceAndResourceTexts) {
  TVELAufsicht* const Yard = B.Supervision(u"Hof", u"MUE", TVELDay::velMonday, u"09:35", u"09:55");
  TVELPlaneintrag Supervision;
  Supervision.SetAufsicht(Yard);
  // A room is given as well, to show that the supervision's area wins over it.
  Supervision.Raeume().Add(B.Room(u"R1"));
  EXPECT_EQ(GetOrtText(Supervision), u"Hof");
  EXPECT_EQ(GetFachOderAufsichtText(Supervision, 1), u"Aufsicht");

  Lesson->Ressourcen().Add(B.Resource(u"BEAM"));
  // The class between the two resources checks that the text picks resources out of the booked
  // objects: 5b must not appear.
  TVELZuweisung* const Booking = B.Change<TVELZuweisung>(
      Lesson, Monday, Monday + 1, {B.Resource(u"LAP"), B.Class(u"5b"), B.Resource(u"CAM")});
  TVELPlaneintrag E;
  EXPECT_EQ(GetRessourcenText(E), u"");
  FillLesson(E, Lesson);
  EXPECT_EQ(GetRessourcenText(E), u"BEAM");
  E.SetZuweisung(Booking);
  EXPECT_EQ(GetRessourcenText(E), u"BEAM, LAP, CAM");
}

TEST_F(VELPlaneintragTexteTest, SubjectColumnOfPlainAndCompressedLessons) {
  TVELPlaneintrag E;
  EXPECT_EQ(GetFaecherText(E, 1), u"");
  EXPECT_EQ(GetFachText(E, true), u"");
  FillLesson(E, Lesson);
  EXPECT_EQ(GetFaecherText(E, 1), u"M");
  EXPECT_EQ(GetFaecherText(E, 0), u"Mathematik");
  EXPECT_EQ(GetFachText(E, true), u"M");
  EXPECT_EQ(GetFachText(E, false), u"Mathematik");
  EXPECT_EQ(GetVertretungFachText(E, 0), u"Mathematik");
  EXPECT_EQ(GetFachOderAufsichtText(E, 1), u"M");

  // Compressed lessons list their subjects instead of the entry lesson's.
  E.Compressed().Add(Lesson);
  E.Compressed().Add(GermanLesson);
  // Mode 0 gives "Mathematik" for the single lesson above, but the list of compressed lessons
  // shows codes even so.
  EXPECT_EQ(GetFaecherText(E, 0), u"M, D");

  TVELVeranstaltung* const Free = B.Event({.Classes = {u"5a"}});
  TVELPlaneintrag NoSubject;
  FillLesson(NoSubject, B.Lesson(*Free, TVELDay::velFriday, 0));
  EXPECT_EQ(GetFachText(NoSubject, true), u"");
  EXPECT_EQ(GetVertretungFachText(NoSubject, 1), u"");
}

TEST_F(VELPlaneintragTexteTest, SubjectColumnOfChanges) {
  // A substitution bringing in German for maths: resolution leaves the new
  // subject in Faecher and NeueFaecher and maths missing.
  TVELVertretung* const Sub = B.Change(Lesson, Monday, Monday + 1);
  Sub->SetNeuesFach(B.Subject(u"D"));
  TVELPlaneintrag E;
  E.SetTermin(Lesson);
  E.Aenderungen().Add(Sub);
  E.Faecher().Add(B.Subject(u"D"));
  E.NeueFaecher().Add(B.Subject(u"D"));
  E.FehlendeFaecher().Add(B.Subject(u"M"));
  EXPECT_EQ(GetFaecherText(E, 1), u"+D (M)");
  EXPECT_EQ(GetVertretungFachText(E, 0), u"Deutsch");

  // Two new subjects and a missing one that is not the lesson's.
  E.NeueFaecher().Add(B.Subject(u"E"));
  E.FehlendeFaecher().Clear();
  E.FehlendeFaecher().Add(B.Subject(u"Ku"));
  // Ku is missing but is not the subject of Lesson, so M leads the text; the new subjects follow
  // under a single plus, then the missing one.
  EXPECT_EQ(GetFaecherText(E, 1), u"M +D, E (Ku)");

  // A moved lesson without new subjects shows the entry's lesson.
  TVELVertretung* const Moved = B.Change(Lesson, Monday, Monday + 1);
  Moved->SetNeuerTermin(GermanLesson);
  TVELPlaneintrag M;
  M.SetTermin(Lesson);
  M.Aenderungen().Add(Moved);
  // Maths is listed as missing, but with no new subject to replace it the column shows it plainly,
  // without parentheses.
  M.FehlendeFaecher().Add(B.Subject(u"M"));
  EXPECT_EQ(GetFaecherText(M, 0), u"Mathematik");
  // The substitution list shows the new lesson: in full when its subject
  // differs from the substituted lesson's.
  EXPECT_EQ(GetVertretungFachText(M, 0), u"D");
  // Now both lessons are maths, so mode 0 gives the long name again; the German lesson above gave
  // the code "D" in the same mode.
  Moved->SetNeuerTermin(B.Lesson(*Math, TVELDay::velFriday, 2));
  EXPECT_EQ(GetVertretungFachText(M, 0), u"Mathematik");

  // A change that is no substitution starts with its new subject.
  TVELZusatzunterricht* const Extra = B.Change<TVELZusatzunterricht>(nullptr, Monday, Monday + 1);
  Extra->SetNeuesFach(B.Subject(u"D"));
  TVELPlaneintrag X;
  X.Aenderungen().Add(Extra);
  X.Faecher().Add(B.Subject(u"D"));
  EXPECT_EQ(GetFaecherText(X, 0), u"Deutsch");
  EXPECT_EQ(GetVertretungFachText(X, 1), u"D");
  X.NeueFaecher().Add(B.Subject(u"E"));
  X.Faecher().Add(B.Subject(u"E"));
  // E stands in Faecher() and NeueFaecher() but appears once, and it comes before D although D was
  // added first.
  EXPECT_EQ(GetVertretungFachText(X, 1), u"E, D");
}

TEST_F(VELPlaneintragTexteTest, KindNumbers) {
  using VA = TVELFehlstellengrund;
  using VM = TVELVertretungsmerkmal;
  const auto Sub = [&](TVELTermin* ALesson, VA AGrund, VM AMerkmal) {
    TVELVertretung* const V = B.Change(ALesson, Monday, Monday + 1);
    V->SetFehlstellengrund(AGrund);
    V->SetVertretungsmerkmal(AMerkmal);
    return V;
  };
  TVELZusatzunterricht* const WithSubject =
      B.Change<TVELZusatzunterricht>(nullptr, Monday, Monday + 1);
  WithSubject->SetNeuesFach(B.Subject(u"D"));
  struct Case {
    const TVELAenderung* Change;
    std::int32_t Expected;
  };
  // The class alone does not settle the number. TVELZusatzunterricht gives 8 without a new subject
  // and 5 with one. A TVELVertretung for vaFehlstelle gives 4 without a lesson and 0 with one; for
  // vaFreigestellt it gives 3 with a lesson, unless the mark is vmAenderung, and 0 without. So 0
  // is the result for null as well as for an ordinary substitution.
  const Case Cases[] = {
      {nullptr, 0},
      {B.Change<TVELZuweisung>(Lesson, Monday, Monday + 1), 7},
      {B.Change<TVELZusatzunterricht>(nullptr, Monday, Monday + 1), 8},
      {WithSubject, 5},
      {B.Change<TVELMitteilung>(nullptr, Monday, Monday + 1), 6},
      {B.Change<TVELAufsichtsVertretung>(nullptr, Monday, Monday + 1), 2},
      {B.Change<TVELRaumaenderung>(Lesson, Monday, Monday + 1), 1},
      {Sub(nullptr, VA::vaFehlstelle, VM::vmKein), 4},
      {Sub(Lesson, VA::vaFehlstelle, VM::vmKein), 0},
      {Sub(Lesson, VA::vaFreigestellt, VM::vmKein), 3},
      {Sub(Lesson, VA::vaFreigestellt, VM::vmEntfaellt), 3},
      {Sub(Lesson, VA::vaFreigestellt, VM::vmAenderung), 0},
      {Sub(nullptr, VA::vaFreigestellt, VM::vmKein), 0},
      {Sub(Lesson, VA::vaLehrerFehlzeit, VM::vmAenderung), 0},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(GetAenderungArt(C.Change), C.Expected) << C.Expected;
  }
}

TEST_F(VELPlaneintragTexteTest, RemarkInfoAndBlockPreferTheNewLesson) {
  Math->SetBemerkung(u"Heft");
  Lesson->SetBemerkung(u"Test");
  Lesson->SetIntern(u"Raum tauschen");
  Math->SetInfo(u"Info M");
  Lesson->SetBlockID(u"B1");
  German->SetInfo(u"Info D");
  GermanLesson->SetBemerkung(u"Lesen");
  TVELPlaneintrag E;
  EXPECT_EQ(GetPlaneintragBemerkung(E), u"");
  EXPECT_EQ(GetPlaneintragInfo(E), u"");
  EXPECT_EQ(GetPlaneintragIntern(E), u"");
  EXPECT_EQ(GetPlaneintragBlockID(E), u"");
  FillLesson(E, Lesson);
  // The remark of the event comes first, then that of the lesson, joined by a full stop and a
  // blank.
  EXPECT_EQ(GetPlaneintragBemerkung(E), u"Heft. Test");
  EXPECT_EQ(GetPlaneintragInfo(E), u"Info M");
  EXPECT_EQ(GetPlaneintragIntern(E), u"Raum tauschen");
  EXPECT_EQ(GetPlaneintragBlockID(E), u"B1");

  TVELVertretung* const Moved = B.Change(Lesson, Monday, Monday + 1);
  Moved->SetNeuerTermin(GermanLesson);
  // From here the entry knows two lessons, and the texts treat them differently: remarks are
  // joined, the info comes from the new lesson's event, the internal note from the new lesson even
  // if empty, and the block ID falls back to the old lesson.
  E.Aenderungen().Add(Moved);
  EXPECT_EQ(GetPlaneintragBemerkung(E), u"Heft. Test. Lesen");
  EXPECT_EQ(GetPlaneintragInfo(E), u"Info D");
  EXPECT_EQ(GetPlaneintragIntern(E), u""); // the new lesson's, which has none
  GermanLesson->SetIntern(u"Vertretungsmappe");
  EXPECT_EQ(GetPlaneintragIntern(E), u"Vertretungsmappe");
  EXPECT_EQ(GetPlaneintragBlockID(E), u"B1"); // the new lesson has none
  GermanLesson->SetBlockID(u"B2");
  EXPECT_EQ(GetPlaneintragBlockID(E), u"B2");
}

TEST_F(VELPlaneintragTexteTest, PeriodTextUsesTheFrameOfTheCell) {
  const TVELPlan& Plan = B.Plan();
  TVELPlaneintrag E;
  E.SetStart(Monday + Hm(u"08:50"));
  // With neither class nor teacher in the entry, the plan's own frame decides; 08:50 is the start
  // of its row 2.
  EXPECT_EQ(GetPlaneintragZeitrahmen(Plan, E), &B.Frame());
  EXPECT_EQ(GetPlaneintragStundeText(Plan, E), u"2");

  TVELZeitrahmen* const Upper = B.AddFrame(u"OS");
  // 08:50 also lies in this row, 08:00 to 09:30, so the same start reads "A" here and "2" in the
  // other frame.
  B.Rows(*Upper, {{u"A", u"08:00", u"09:30"}});
  B.Teacher(u"MUE")->SetZeitrahmen(Upper);
  E.Lehrer().Add(B.Teacher(u"MUE"));
  EXPECT_EQ(GetPlaneintragZeitrahmen(Plan, E), Upper);
  EXPECT_EQ(GetPlaneintragStundeText(Plan, E), u"A");
  E.FehlendeKlassen().Add(B.Class(u"5a")); // a class comes first
  // 5a was given no frame of its own, so the plan's frame applies and beats the teacher's Upper;
  // being in the missing list is enough for that.
  EXPECT_EQ(GetPlaneintragZeitrahmen(Plan, E), &B.Frame());

  // An all-day message has no period.
  TVELMitteilung* const Message = B.Change<TVELMitteilung>(nullptr, Monday, Monday + 1);
  E.Aenderungen().Add(Message);
  EXPECT_EQ(GetPlaneintragStundeText(Plan, E), u"");
  // With an end at 12:00 the message is no longer all-day, so the period comes back, taken from
  // the entry's start at 08:50.
  Message->SetEnde(Monday + Hm(u"12:00"));
  EXPECT_EQ(GetPlaneintragStundeText(Plan, E), u"2");

  // A supervision takes its area's frame.
  TVELAufsicht* const Yard = B.Supervision(u"Hof", u"MUE", TVELDay::velMonday, u"09:35", u"09:55");
  B.Area(u"Hof")->SetZeitrahmen(Upper);
  TVELPlaneintrag S;
  S.SetAufsicht(Yard);
  // The class would lead to the plan's frame, as shown above; the supervision has to come before
  // it.
  S.Klassen().Add(B.Class(u"5a"));
  EXPECT_EQ(GetPlaneintragZeitrahmen(Plan, S), Upper);
}

} // namespace
} // namespace velora::modeltest
