// Entry resolution: what a cell shows once its change and the absences over
// it are applied, and whether it takes place for the object it is seen from.
#include "PlanBuilder.h"

#include "foundation/TesselSysDates.h"
#include "model/VELAenderungssuche.h"
#include "model/VELPlaneintrag.h"
#include "model/VELPlaneintragAufloesung.h"
#include "model/VELVeranstaltung.h"

#include <gtest/gtest.h>

#include <memory>

namespace velora::modeltest {
namespace {

// The codes of a list's master objects joined by ",".
UString Codes(const TTesselDataList& AList) {
  UString Result;
  for (TTesselDataObject* const Item : AList) {
    // The comma goes in only once something has been written, so an empty list gives an empty
    // string. Comparing with an empty string is thus a check for an empty list.
    if (!Result.empty()) {
      Result += u',';
    }
    // The cast is unchecked, so the list may hold master objects only; it is used for subjects,
    // classes, teachers and rooms.
    Result += static_cast<const TVELStammobjekt*>(Item)->Kuerzel();
  }
  return Result;
}

// Stands still at one moment in UTC, which makes rules that depend on today repeatable.
class TFixedClock : public TTesselClock {
public:
  explicit TFixedClock(std::int64_t AMilliseconds) : FMilliseconds(AMilliseconds) {}
  std::int64_t UtcMilliseconds() const override { return FMilliseconds; }

private:
  std::int64_t FMilliseconds;
};

// A plan of one term with three rows; Monday 2026-09-07 is in plan week 2.
// Math for 5a with MUE in R1 in the first row on Mondays, English for 5b
// with SCH in R2 and R3 in the second.
class VELPlaneintragAufloesungTest : public ModelTest {
protected:
  VELPlaneintragAufloesungTest() {
    // The period starts on a Wednesday, so its first week is a short one and Monday the 7th opens
    // week 2.
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(TVELDay::velMonday, TVELDay::velFriday);
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
    Math = B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}});
    MathLesson = B.Lesson(*Math, TVELDay::velMonday, 0);
    English = B.Event(
        {.Subject = u"E", .Classes = {u"5b"}, .Teachers = {u"SCH"}, .Rooms = {u"R2", u"R3"}});
    // The row index counts from zero: 1 is the second row, 08:50 to 09:35.
    EnglishLesson = B.Lesson(*English, TVELDay::velMonday, 1);
  }

  TVELDateTime MathStart() const { return At(Monday, u"08:00"); }
  TVELDateTime MathEnd() const { return At(Monday, u"08:45"); }

  // An entry of the Math lesson on Monday with the change (may be nil).
  std::unique_ptr<TVELPlaneintrag> MathEntry(TVELAenderung* AChange) {
    // Left unresolved: lesson, times and change are set, but the lists of teachers, rooms and
    // classes stay empty until ResolvePlaneintrag runs.
    auto Entry = std::make_unique<TVELPlaneintrag>();
    Entry->SetTermin(MathLesson);
    Entry->SetStart(MathStart());
    Entry->SetFinish(MathEnd());
    Entry->Aenderungen().Add(AChange);
    return Entry;
  }
  // AddPlaneintrag of the Math lesson on Monday from the object's view.
  TVELPlaneintrag* AddMath(TVELPlanobjekt* AnObject, TVELAenderung* AChange, bool APublicOnly) {
    // The pointer returned is the element stored in List, so a test must not delete it. Repeated
    // calls within a test append further entries.
    return AddPlaneintrag(B.Plan(), AnObject, MathLesson, AChange, nullptr, nullptr, MathStart(),
                          MathEnd(), List, APublicOnly);
  }

  const TVELDate Monday = Ymd(2026, 9, 7);
  TPlanBuilder B;
  // Declared after the builder, so the entries go before the plan objects they point to.
  TVELPlanEintragListe List;
  TVELVeranstaltung* Math = nullptr;
  TVELTermin* MathLesson = nullptr;
  TVELVeranstaltung* English = nullptr;
  TVELTermin* EnglishLesson = nullptr;
};

TEST_F(VELPlaneintragAufloesungTest, PlainLessonShowsItsObjectsRemarkAndWeekKey) {
  Math->SetBemerkung(u"Kurs");
  MathLesson->SetBemerkung(u"Tafel");
  Math->SetWochen(TVELWeeks{1, 3});
  // 5c is integrated into 5a, 5d into a class the lesson does not have.
  B.Class(u"5c")->SetIntegrierteKlasse(B.Class(u"5a"));
  // Guards against adding integrated classes regardless of their target: 5d belongs to 5b, which
  // is not in the Math lesson, so it must not show up even with the switch on.
  B.Class(u"5d")->SetIntegrierteKlasse(B.Class(u"5b"));
  B.TeacherAbsence(u"MUE", Monday, Monday + 1);

  // The second argument turns the absence check off, so the absence of MUE on this day has to be
  // ignored.
  const std::unique_ptr<TVELPlaneintrag> Entry =
      CreateTerminPlaneintrag(MathLesson, false, MathStart(), MathEnd());
  EXPECT_EQ(Codes(Entry->Faecher()), u"M");
  EXPECT_EQ(Codes(Entry->Klassen()), u"5a");
  EXPECT_EQ(Codes(Entry->Lehrer()), u"MUE");
  EXPECT_EQ(Codes(Entry->Raeume()), u"R1");
  EXPECT_EQ(Entry->Bemerkung(), MathLesson->KursBemerkung());
  // Each plan week adds 56 times its number to the key, so weeks 1 and 3 give 56 + 168 = 224.
  EXPECT_EQ(Entry->WochenSortIndex(), 56 * 1 + 56 * 3);
  // Without absence check the absent teacher is not missing.
  EXPECT_TRUE(Entry->FehlendeLehrer().IsEmpty());
  EXPECT_FALSE(Entry->Changes());
  EXPECT_EQ(Entry->Modified(), 0);

  B.Plan().SetIntegriereKlassen(true);
  // Resolves an entry that has been resolved before. The lists are rebuilt rather than extended,
  // hence "5a,5c" and not "5a,5a,5c".
  ResolvePlaneintrag(*Entry, false, false);
  EXPECT_EQ(Codes(Entry->Klassen()), u"5a,5c");
}

TEST_F(VELPlaneintragAufloesungTest, EndAtMidnightOfTheStartDayIsTheEndOfThatDay) {
  // Dates count days and times are fractions of a day, so a finish of plain Monday is midnight at
  // the start of that day and would lie before 20:00. It has to move one day on to Monday + 1.
  const std::unique_ptr<TVELPlaneintrag> Entry =
      CreateTerminPlaneintrag(MathLesson, false, At(Monday, u"20:00"), Monday);
  EXPECT_DOUBLE_EQ(Entry->Finish(), Monday + 1);
}

TEST_F(VELPlaneintragAufloesungTest, AbsenceCheckMakesAbsentObjectsMissing) {
  TVELLehrerfehlzeit* const Ill = B.TeacherAbsence(u"MUE", Monday, Monday + 1);
  // Older than nothing by chance: the room's absence below gets an earlier time, Monday - 3, so
  // the expected value shows that the first absence found counts, not the latest.
  Ill->SetModified(Monday - 2);
  // Overlaps just the last quarter of an hour of the lesson from 08:00 to 08:45, which is enough
  // to make the room missing.
  B.RoomAbsence(u"R1", At(Monday, u"08:30"), At(Monday, u"12:00"))->SetModified(Monday - 3);
  // Ends as the lesson starts: no overlap.
  B.ClassAbsence(u"5a", Monday - 1, MathStart());

  const std::unique_ptr<TVELPlaneintrag> Entry =
      CreateTerminPlaneintrag(MathLesson, true, MathStart(), MathEnd());
  EXPECT_EQ(Codes(Entry->FehlendeLehrer()), u"MUE");
  EXPECT_EQ(Codes(Entry->FehlendeRaeume()), u"R1");
  EXPECT_TRUE(Entry->FehlendeKlassen().IsEmpty());
  EXPECT_FALSE(Entry->KlasseFehlt());
  // The teacher's and the room's absence count. The one of the class ends at 08:00 sharp, and
  // touching bounds are no overlap.
  EXPECT_EQ(Entry->Fehlzeiten().Count(), 2);
  EXPECT_TRUE(Entry->Changes());
  // The first absence found (rooms come first) gives the time.
  EXPECT_EQ(Entry->Modified(), Monday - 3);
  // The current lists keep the absent objects.
  EXPECT_EQ(Codes(Entry->Lehrer()), u"MUE");
}

TEST_F(VELPlaneintragAufloesungTest, SubstituteTeacherJoinsTheAbsentTeachersLesson) {
  TVELLehrerfehlzeit* const Ill = B.TeacherAbsence(u"MUE", Monday, Monday + 1);
  TVELVertretung* const Sub =
      B.Change(MathLesson, MathStart(), MathEnd(), {B.Teacher(u"VER")}, {B.Teacher(u"MUE")});
  // The absence is linked to the change and also covers MUE in the plan, but the entry must list
  // it only once, as the count further down checks.
  Sub->SetFehlzeit(Ill);
  Sub->SetFehlstellengrund(TVELFehlstellengrund::vaLehrerFehlzeit);
  Sub->SetVertretungsmerkmal(TVELVertretungsmerkmal::vmAenderung);
  Sub->SetModified(Monday - 1);

  TVELPlaneintrag* const Entry = AddMath(B.Teacher(u"VER"), Sub, false);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.GetItem(0), Entry);
  EXPECT_EQ(Codes(Entry->Faecher()), u"M");
  EXPECT_EQ(Codes(Entry->Klassen()), u"5a");
  // An absent teacher stays in the current list and is named as missing as well; the substitute is
  // added behind. Code that wants the teachers really present has to take the missing list into
  // account.
  EXPECT_EQ(Codes(Entry->Lehrer()), u"MUE,VER");
  EXPECT_EQ(Codes(Entry->NeueLehrer()), u"VER");
  EXPECT_EQ(Codes(Entry->FehlendeLehrer()), u"MUE");
  EXPECT_EQ(Codes(Entry->Raeume()), u"R1");
  ASSERT_EQ(Entry->Fehlzeiten().Count(), 1);
  EXPECT_EQ(Entry->Fehlzeit(), Ill);
  EXPECT_TRUE(Entry->Changes());
  EXPECT_EQ(Entry->Modified(), Monday - 1);
  // Taken from the date of the cell, Monday of plan week 2, not from the weeks of the lesson.
  EXPECT_EQ(Entry->Wochen(), TVELWeeks{2});
  EXPECT_FALSE(Entry->Shadow());

  // Seen from the absent teacher the cell does not take place.
  EXPECT_TRUE(IsPlaneintragEntfall(B.Teacher(u"MUE"), *Entry, false, true));
  EXPECT_FALSE(IsPlaneintragEntfall(B.Class(u"5a"), *Entry, false, true));
  EXPECT_FALSE(IsPlaneintragEntfall(nullptr, *Entry, false, true));
}

TEST_F(VELPlaneintragAufloesungTest, ReleasedObjectsAreMissingAndGapObjectsTakePart) {
  TVELVertretung* const Release =
      B.Change(MathLesson, MathStart(), MathEnd(), {}, {B.Class(u"5a")});
  // A release differs from an absence: the class leaves the current list and is named as missing,
  // yet KlasseFehlt stays false. The cell is still a shadow for the class, while it takes place
  // for the teacher.
  Release->SetFehlstellengrund(TVELFehlstellengrund::vaFreigestellt);
  TVELPlaneintrag* const Released = AddMath(B.Class(u"5a"), Release, false);
  EXPECT_EQ(Codes(Released->FehlendeKlassen()), u"5a");
  EXPECT_TRUE(Released->Klassen().IsEmpty());
  EXPECT_EQ(Codes(Released->Lehrer()), u"MUE");
  EXPECT_FALSE(Released->KlasseFehlt());
  EXPECT_TRUE(Released->Changes());
  EXPECT_TRUE(Released->Shadow());
  EXPECT_FALSE(IsPlaneintragEntfall(B.Teacher(u"MUE"), *Released, false, true));

  // A gap without lesson: the objects of Fehlend are the cell's.
  TVELVertretung* const Gap =
      B.Change(nullptr, At(Monday, u"13:00"), At(Monday, u"14:00"), {}, {B.Teacher(u"MUE")});
  // This reason turns the meaning of Fehlend round: its objects take part in the cell and are not
  // missing.
  Gap->SetFehlstellengrund(TVELFehlstellengrund::vaFehlstelle);
  const std::unique_ptr<TVELPlaneintrag> Entry = CreateAenderungsPlaneintrag(Gap, nullptr);
  EXPECT_EQ(Entry->Termin(), nullptr);
  EXPECT_EQ(Codes(Entry->Lehrer()), u"MUE");
  EXPECT_TRUE(Entry->FehlendeLehrer().IsEmpty());

  // A gap on the lesson names its teacher, room and class once.
  TVELVertretung* const LessonGap = B.Change(MathLesson, MathStart(), MathEnd(), {},
                                             {B.Teacher(u"MUE"), B.Room(u"R1"), B.Class(u"5a")});
  LessonGap->SetFehlstellengrund(TVELFehlstellengrund::vaFehlstelle);
  const std::unique_ptr<TVELPlaneintrag> OnLesson = MathEntry(LessonGap);
  ResolvePlaneintrag(*OnLesson, false, false);
  EXPECT_EQ(Codes(OnLesson->Lehrer()), u"MUE");
  EXPECT_EQ(Codes(OnLesson->Raeume()), u"R1");
  EXPECT_EQ(Codes(OnLesson->Klassen()), u"5a");
  EXPECT_EQ(Codes(OnLesson->Faecher()), u"M");
}

TEST_F(VELPlaneintragAufloesungTest, NewSubjectReplacesTheLessonsSubject) {
  TVELVertretung* const Sub = B.Change(MathLesson, MathStart(), MathEnd(), {B.Teacher(u"VER")});
  Sub->SetNeuesFach(B.Subject(u"D"));

  // A new subject takes the place of the old one, which moves to the missing subjects. A new
  // teacher, by contrast, joins the lesson's teacher.
  const std::unique_ptr<TVELPlaneintrag> Entry = MathEntry(Sub);
  ResolvePlaneintrag(*Entry, true, false);
  EXPECT_EQ(Codes(Entry->Faecher()), u"D");
  EXPECT_EQ(Codes(Entry->NeueFaecher()), u"D");
  EXPECT_EQ(Codes(Entry->FehlendeFaecher()), u"M");
}

// The rooms of a cell whose change brings new rooms.
struct TRoomCase {
  const char* Name;
  bool RoomChange; // else a substitution
  std::vector<UString> LessonRooms;
  // May be empty: a room change without a new room keeps R1 and makes nothing missing.
  std::vector<UString> NewRooms;
  // The order is part of the result. In a lesson with two rooms a substitution puts the new room
  // first, "N1,R1,R4", while a room change appends it, "R1,R4,N1".
  const char16_t* Raeume;
  const char16_t* NeueRaeume;
  // Filled only if the lesson has a single room. With R1 and R4 it is open which of them N1 stands
  // for, so neither is missing.
  const char16_t* FehlendeRaeume;
};

TEST_F(VELPlaneintragAufloesungTest, NewRoomsReplaceOnlyTheRoomOfAOneRoomLesson) {
  const TRoomCase Cases[] = {
      // Only the first new room takes the lesson's place; the others join it.
      {"substitution with two new rooms",
       false,
       {u"R1"},
       {u"N1", u"N2"},
       u"N1,N2",
       u"N1,N2",
       u"R1"},
      {"substitution in a two-room lesson",
       false,
       {u"R1", u"R4"},
       {u"N1"},
       u"N1,R1,R4",
       u"N1",
       u""},
      {"room change of a one-room lesson", true, {u"R1"}, {u"N1"}, u"N1", u"N1", u"R1"},
      {"room change of a two-room lesson", true, {u"R1", u"R4"}, {u"N1"}, u"R1,R4,N1", u"N1", u""},
      {"room change without new room", true, {u"R1"}, {}, u"R1", u"", u""},
  };
  for (const TRoomCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Refers to the lesson's own list, so the count checked after SetRaeume shows that the new
    // rooms have arrived there.
    TVELRaumliste& Rooms = MathLesson->Raeume();
    TTesselDataPtr<TVELRaumliste> Wanted = TVELRaumliste::Create(nullptr, false);
    for (const UString& Code : Case.LessonRooms) {
      Wanted->Add(B.Room(Code));
    }
    // The lesson is shared by all rounds, so its rooms are replaced each time and nothing of the
    // previous case remains.
    MathLesson->SetRaeume(*Wanted);
    ASSERT_EQ(Rooms.Count(), static_cast<std::int32_t>(Case.LessonRooms.size()));

    TVELAenderung* Change = nullptr;
    if (Case.RoomChange) {
      Change = B.Change<TVELRaumaenderung>(MathLesson, MathStart(), MathEnd());
    } else {
      Change = B.Change(MathLesson, MathStart(), MathEnd());
    }
    for (const UString& Code : Case.NewRooms) {
      Change->Neu().Add(B.Room(Code));
    }
    // The entry gets the change of this round alone, whatever earlier rounds have created.
    const std::unique_ptr<TVELPlaneintrag> Entry = MathEntry(Change);
    ResolvePlaneintrag(*Entry, true, false);
    EXPECT_EQ(Codes(Entry->Raeume()), Case.Raeume);
    EXPECT_EQ(Codes(Entry->NeueRaeume()), Case.NeueRaeume);
    EXPECT_EQ(Codes(Entry->FehlendeRaeume()), Case.FehlendeRaeume);
    EXPECT_EQ(Codes(Entry->Lehrer()), u"MUE");
    EXPECT_TRUE(Entry->Changes());
  }
}

TEST_F(VELPlaneintragAufloesungTest, ClassAbsenceBoundToACourseCountsForThatCourseOnly) {
  struct TCase {
    const char* Name;
    TVELVeranstaltung* Kurs;
    bool Missing;
  };
  // The absence covers 5a in all three cases; only the course it is bound to decides whether the
  // Math lesson is affected.
  const TCase Cases[] = {
      {"unbound", nullptr, true},
      {"bound to this course", Math, true},
      {"bound to another course", English, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TVELKlassenfehlzeit* const Trip = B.ClassAbsence(u"5a", Monday, Monday + 1);
    Trip->SetKurs(Case.Kurs);

    TVELPlaneintrag* const Entry = AddMath(B.Class(u"5a"), nullptr, false);
    EXPECT_EQ(Codes(Entry->FehlendeKlassen()), Case.Missing ? u"5a" : u"");
    EXPECT_EQ(Entry->KlasseFehlt(), Case.Missing);
    EXPECT_EQ(Entry->Changes(), Case.Missing);
    // Every class absent: the cell does not take place.
    EXPECT_EQ(Entry->Shadow(), Case.Missing);
    // Takes the absence away from the class before the next round. Otherwise the unbound absence
    // of the first case would still make 5a missing in the third, where nothing may be missing.
    Trip->SetKlasse(nullptr);
  }
}

TEST_F(VELPlaneintragAufloesungTest, AbsencesNotPublicStayOutOfPublicOutput) {
  B.TeacherAbsence(u"MUE", Monday, Monday + 1)->SetNotPublic(true);
  B.ClassAbsence(u"5b", Monday, Monday + 1)->SetNotPublic(true);
  // Each lesson is added twice with the same data, and the pair differs only in the last argument,
  // which asks for public output.
  TVELPlaneintrag* const English1 =
      AddPlaneintrag(B.Plan(), B.Class(u"5b"), EnglishLesson, nullptr, nullptr, nullptr,
                     At(Monday, u"08:50"), At(Monday, u"09:35"), List, false);
  TVELPlaneintrag* const English2 =
      AddPlaneintrag(B.Plan(), B.Class(u"5b"), EnglishLesson, nullptr, nullptr, nullptr,
                     At(Monday, u"08:50"), At(Monday, u"09:35"), List, true);
  TVELPlaneintrag* const Math1 = AddMath(B.Teacher(u"MUE"), nullptr, false);
  TVELPlaneintrag* const Math2 = AddMath(B.Teacher(u"MUE"), nullptr, true);

  // Internal output shows the absence and the shadow it causes. Public output must not hint at it
  // at all: the missing list is empty, and neither the change flag nor the shadow is set.
  EXPECT_EQ(Codes(Math1->FehlendeLehrer()), u"MUE");
  EXPECT_TRUE(Math1->Shadow());
  EXPECT_TRUE(Math2->FehlendeLehrer().IsEmpty());
  EXPECT_FALSE(Math2->Shadow());
  EXPECT_FALSE(Math2->Changes());

  EXPECT_TRUE(English1->KlasseFehlt());
  EXPECT_TRUE(English1->Shadow());
  EXPECT_TRUE(English2->FehlendeKlassen().IsEmpty());
  EXPECT_FALSE(English2->KlasseFehlt());
  EXPECT_FALSE(English2->Shadow());

  // The same for a change's entry.
  TVELRaumaenderung* const Move =
      B.Change<TVELRaumaenderung>(MathLesson, MathStart(), MathEnd(), {B.Room(u"N1")});
  // The public flag is off by default here. The entry is a temporary that lives until the end of
  // the statement, so nothing of it may be kept.
  EXPECT_TRUE(CreateAenderungsPlaneintrag(Move, B.Teacher(u"MUE"))->Shadow());
  const std::unique_ptr<TVELPlaneintrag> Public =
      CreateAenderungsPlaneintrag(Move, B.Teacher(u"MUE"), true);
  EXPECT_TRUE(Public->FehlendeLehrer().IsEmpty());
  EXPECT_FALSE(Public->Shadow());
}

TEST_F(VELPlaneintragAufloesungTest, MessageNeverMakesItsClassesMissing) {
  TVELMitteilung* const Message =
      B.Change<TVELMitteilung>(nullptr, Monday, Monday + 1, {B.Class(u"5a"), B.Teacher(u"MUE")});
  Message->SetNeuesFach(B.Subject(u"M"));
  B.ClassAbsence(u"5a", Monday, Monday + 1);

  // The class is absent for the whole span of the message, and still neither KlasseFehlt nor the
  // missing list is set: a message is addressed to its objects and is no lesson they could miss.
  // Subject, class and teacher come from the message itself, as there is no lesson.
  const std::unique_ptr<TVELPlaneintrag> Entry = CreateAenderungsPlaneintrag(Message, nullptr);
  EXPECT_EQ(Entry->Termin(), nullptr);
  EXPECT_DOUBLE_EQ(Entry->Start(), Monday);
  EXPECT_DOUBLE_EQ(Entry->Finish(), Monday + 1);
  EXPECT_EQ(Codes(Entry->Faecher()), u"M");
  EXPECT_EQ(Codes(Entry->Klassen()), u"5a");
  EXPECT_EQ(Codes(Entry->Lehrer()), u"MUE");
  EXPECT_FALSE(Entry->KlasseFehlt());
  EXPECT_TRUE(Entry->FehlendeKlassen().IsEmpty());
  EXPECT_TRUE(Entry->Changes());
}

TEST_F(VELPlaneintragAufloesungTest, EntryOutsideThePublishingScopeKeepsTheAbsenceFreePicture) {
  // Monday 2026-09-07 10:00 in Berlin; changes are published one school day ahead.
  const TFixedClock Clock(1788768000000);
  // Passes the address of a local object, so the clock has to be reset before the test ends. The
  // value is 08:00 UTC, which is 10:00 in Berlin in summer time.
  SetClock(&Clock);
  B.Settings().SetAenderungenFreigeben(true);
  B.Settings().SetPublishDaysScope(1);
  // Lasts 14 days and so covers the lesson a week later too; it is the publishing scope alone that
  // keeps it out of that entry.
  B.TeacherAbsence(u"MUE", Monday, Monday + 14);

  const std::unique_ptr<TVELPlaneintrag> Today =
      CreateTerminPlaneintrag(MathLesson, true, MathStart(), MathEnd());
  const std::unique_ptr<TVELPlaneintrag> NextWeek =
      CreateTerminPlaneintrag(MathLesson, true, MathStart() + 7, MathEnd() + 7);
  // Both entries are resolved by now, so the checks below no longer need the fixed time. Without
  // the reset, later code would reach a clock that has gone out of scope.
  SetClock(nullptr);

  EXPECT_EQ(Codes(Today->FehlendeLehrer()), u"MUE");
  EXPECT_TRUE(Today->Changes());
  // Outside the scope the entry is resolved as if no absence existed: MUE takes part, no absence
  // is attached, and the entry does not count as changed.
  EXPECT_EQ(Codes(NextWeek->Lehrer()), u"MUE");
  EXPECT_TRUE(NextWeek->FehlendeLehrer().IsEmpty());
  EXPECT_TRUE(NextWeek->Fehlzeiten().IsEmpty());
  EXPECT_FALSE(NextWeek->Changes());
}

TEST_F(VELPlaneintragAufloesungTest, MovedAwayLessonLeavesAShadowAndMirrorForEveryone) {
  // A single lesson of the same event on Wednesday in the third row, as the row index counts from
  // zero.
  TVELTermin* const Later = B.OneOff(*Math, Monday + 2, 2);
  TVELVertretung* const Move = B.Change(MathLesson, MathStart(), MathEnd());
  Move->SetVertretungsmerkmal(TVELVertretungsmerkmal::vmWeggezogen);
  Move->SetNeuerTermin(Later);

  // The view without an object and SCH, who has nothing to do with the lesson, are included on
  // purpose: a moved lesson is a shadow for everyone, unlike an absence.
  TVELPlanobjekt* const Objects[] = {nullptr, B.Class(u"5a"), B.Teacher(u"MUE"), B.Room(u"R1"),
                                     B.Teacher(u"SCH")};
  for (TVELPlanobjekt* const Object : Objects) {
    SCOPED_TRACE(Object != nullptr ? ToUtf8(Object->Kuerzel()) : "nil");
    TVELPlaneintrag* const Entry = AddMath(Object, Move, false);
    EXPECT_TRUE(Entry->Shadow());
    EXPECT_TRUE(Entry->Mirror());
    // The entry was added with the Math lesson but ends up with the new one, so a caller must not
    // expect Termin to return the lesson passed in.
    EXPECT_EQ(Entry->Termin(), Later);
  }

  // The gap reason alone moves it away too.
  Move->SetVertretungsmerkmal(TVELVertretungsmerkmal::vmAenderung);
  Move->SetFehlstellengrund(TVELFehlstellengrund::vaWeggezogen);
  TVELPlaneintrag* const Entry = AddMath(B.Class(u"5a"), Move, false);
  EXPECT_TRUE(Entry->Shadow());
  EXPECT_TRUE(Entry->Mirror());
}

TEST_F(VELPlaneintragAufloesungTest, ExchangeKeepsTheLessonOfTheEntry) {
  TVELVertretung* const Swap = B.Change(MathLesson, MathStart(), MathEnd());
  Swap->SetVertretungsmerkmal(TVELVertretungsmerkmal::vmLehrerTausch);
  // A new lesson is set here as well, but with an exchange it is merely the partner: the entry
  // keeps its own lesson and does not become a mirror.
  Swap->SetNeuerTermin(EnglishLesson);
  TVELPlaneintrag* const Entry = AddMath(B.Teacher(u"MUE"), Swap, false);
  EXPECT_EQ(Entry->Termin(), MathLesson);
  EXPECT_FALSE(Entry->Mirror());
}

// Whether a substituted cell takes place for an object, by the substitution's
// data.
struct TEntfallCase {
  const char* Name;
  TVELVertretungsmerkmal Merkmal;
  TVELFehlstellengrund Grund;
  // With vmVorgezogen a room is given up only if this is set: R1 is cancelled with it and kept
  // without it.
  bool TauschRaum;
  // The same for teachers, where the date of the new lesson decides as well.
  bool TauschLehrer;
  bool SameDate;          // NeuesTerminDatum equals the substitution's start
  const char16_t* Object; // "" for nil; a code of a teacher, room or class
  bool Entfall;
};

TEST_F(VELPlaneintragAufloesungTest, SubstitutionDecidesWhetherTheCellTakesPlace) {
  using VM = TVELVertretungsmerkmal;
  using FG = TVELFehlstellengrund;
  // All rows share one substitution with N1 as new room, MUE in Fehlend and the English lesson as
  // target. So MUE counts as released and SCH does not; R2 stays in use through the target and N1
  // as the new room, while R1 is in neither and is given up.
  const TEntfallCase Cases[] = {
      {"no feature", VM::vmKein, FG::vaKein, false, false, false, u"MUE", false},
      {"class free", VM::vmKlasseFrei, FG::vaKein, false, false, false, u"", true},
      {"cancelled", VM::vmEntfaellt, FG::vaKein, false, false, false, u"SCH", true},
      {"released object", VM::vmAenderung, FG::vaFreigestellt, false, false, false, u"MUE", true},
      {"released, other object", VM::vmAenderung, FG::vaFreigestellt, false, false, false, u"SCH",
       false},
      {"released, no object", VM::vmAenderung, FG::vaFreigestellt, false, false, false, u"", false},
      // Brought forward: a room decides by whether it stays in use.
      {"forward, room of new lesson", VM::vmVorgezogen, FG::vaKein, true, false, false, u"R2",
       false},
      {"forward, new room", VM::vmVorgezogen, FG::vaKein, true, false, false, u"N1", false},
      {"forward, room given up", VM::vmVorgezogen, FG::vaKein, true, false, false, u"R1", true},
      {"forward, room without flag", VM::vmVorgezogen, FG::vaKein, false, false, false, u"R1",
       false},
      // A teacher by whether the new lesson keeps the date.
      {"forward, teacher, same date", VM::vmVorgezogen, FG::vaKein, false, true, true, u"MUE",
       true},
      {"forward, teacher, other date", VM::vmVorgezogen, FG::vaKein, false, true, false, u"MUE",
       false},
  };
  for (const TEntfallCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TVELVertretung* const Sub =
        B.Change(MathLesson, MathStart(), MathEnd(), {B.Room(u"N1")}, {B.Teacher(u"MUE")});
    Sub->SetVertretungsmerkmal(Case.Merkmal);
    Sub->SetFehlstellengrund(Case.Grund);
    Sub->SetNeuerTermin(EnglishLesson);
    // Adding one keeps the time of day and shifts the date to Tuesday, so the two teacher rows
    // differ by the date alone.
    Sub->SetNeuesTerminDatum(Case.SameDate ? MathStart() : MathStart() + 1);
    Sub->SetTauschTerminRaum(Case.TauschRaum);
    Sub->SetTauschTerminLehrer(Case.TauschLehrer);
    TVELPlanobjekt* Object = nullptr;
    // Teachers and rooms are told apart by their code: a leading R or the code N1 means a room, an
    // empty code means no object, and anything else is a teacher. A new row has to fit this
    // scheme.
    if (UStringView(Case.Object).starts_with(u"R") || UStringView(Case.Object) == u"N1") {
      Object = B.Room(Case.Object);
    } else if (!UStringView(Case.Object).empty()) {
      Object = B.Teacher(Case.Object);
    }
    const std::unique_ptr<TVELPlaneintrag> Entry = MathEntry(Sub);
    // The entry has not been resolved, so its lists are empty and the answer has to come from the
    // substitution. The third argument skips the test for absent teachers.
    EXPECT_EQ(IsPlaneintragEntfall(Object, *Entry, true, false), Case.Entfall);
    // Removes the substitution, so that the next case starts without those of earlier rounds.
    B.Plan().Aenderungen().Remove(Sub);
  }
}

TEST_F(VELPlaneintragAufloesungTest, CancelledRoomChangeAndAbsentObjectsCancelTheCell) {
  TVELRaumaenderung* const Move =
      B.Change<TVELRaumaenderung>(MathLesson, MathStart(), MathEnd(), {B.Room(u"N1")});
  const std::unique_ptr<TVELPlaneintrag> Entry = MathEntry(Move);
  ResolvePlaneintrag(*Entry, true, false);
  EXPECT_FALSE(IsPlaneintragEntfall(B.Room(u"N1"), *Entry, false, true));
  // Set after the entry was resolved: the question reads the current state of the change, so no
  // second resolve is needed, and the cancellation holds even without an object.
  Move->SetEntfaellt(true);
  EXPECT_TRUE(IsPlaneintragEntfall(nullptr, *Entry, false, true));

  // A plain lesson: an absent teacher, unless that test is skipped.
  B.TeacherAbsence(u"MUE", Monday, Monday + 1);
  const std::unique_ptr<TVELPlaneintrag> Plain =
      CreateTerminPlaneintrag(MathLesson, true, MathStart(), MathEnd());
  // The third argument decides: false lets the absence of MUE cancel the cell for that teacher,
  // true ignores it. The class keeps the cell in either case.
  EXPECT_TRUE(IsPlaneintragEntfall(B.Teacher(u"MUE"), *Plain, false, false));
  EXPECT_FALSE(IsPlaneintragEntfall(B.Teacher(u"MUE"), *Plain, true, false));
  EXPECT_FALSE(IsPlaneintragEntfall(B.Class(u"5a"), *Plain, false, false));
}

TEST_F(VELPlaneintragAufloesungTest, AddPlaneintragPutsTimesOfDayOnTheOtherBoundsDay) {
  struct TCase {
    const char* Name;
    TVELDateTime Start;
    TVELDateTime Finish;
    TVELDateTime WantStart;
    TVELDateTime WantFinish;
    // Empty if no plan week is found. This is also so for the start without a date, although the
    // stored start is corrected to Monday of week 2, and for 24 August, which lies before the
    // period begins on 2 September.
    TVELWeeks Weeks;
  };
  // A bound without a date is just a fraction of a day and takes the day of the other one: 08:00
  // with a finish on Monday at 08:45 becomes Monday 08:00. A finish at midnight of the start day
  // moves to the next day.
  const TCase Cases[] = {
      {"dates", MathStart(), MathEnd(), MathStart(), MathEnd(), TVELWeeks{2}},
      {"start without date", Hm(u"08:00"), MathEnd(), MathStart(), MathEnd(), TVELWeeks{}},
      {"finish without date", MathStart(), Hm(u"08:45"), MathStart(), MathEnd(), TVELWeeks{2}},
      {"finish at midnight", At(Monday, u"20:00"), Monday, At(Monday, u"20:00"), Monday + 1,
       TVELWeeks{2}},
      {"before the period", Ymd(2026, 8, 24), Ymd(2026, 8, 24) + 0.5, Ymd(2026, 8, 24),
       Ymd(2026, 8, 24) + 0.5, TVELWeeks{}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TVELZuweisung* const Booking = B.Change<TVELZuweisung>(MathLesson, MathStart(), MathEnd());
    // The booking has its own parameter and ends up in Zuweisung, so Aenderung stays nil although
    // TVELZuweisung is created as a change as well.
    TVELPlaneintrag* const Entry =
        AddPlaneintrag(B.Plan(), B.Teacher(u"MUE"), MathLesson, nullptr, Booking, nullptr,
                       Case.Start, Case.Finish, List, false);
    EXPECT_DOUBLE_EQ(Entry->Start(), Case.WantStart);
    EXPECT_DOUBLE_EQ(Entry->Finish(), Case.WantFinish);
    EXPECT_EQ(Entry->Wochen(), Case.Weeks);
    EXPECT_EQ(Entry->Zuweisung(), Booking);
    EXPECT_EQ(Entry->Planobjekt(), B.Teacher(u"MUE"));
    EXPECT_EQ(Entry->Aenderung(), nullptr);
  }
}

TEST_F(VELPlaneintragAufloesungTest, SupervisionSubstitutionNamesTheSubstitute) {
  TVELAufsicht* const Yard = B.Supervision(u"Hof", u"MUE", TVELDay::velMonday, u"09:35", u"09:55");
  TVELAufsichtsVertretung* const Standin = B.Change<TVELAufsichtsVertretung>(
      Yard, At(Monday, u"09:35"), At(Monday, u"09:55"), {B.Teacher(u"VER")});
  TVELPlaneintrag* const Entry = AddAenderungsPlaneintrag(Standin, List, B.Teacher(u"VER"));
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.GetItem(0), Entry);
  EXPECT_EQ(Entry->Aufsicht(), Yard);
  EXPECT_EQ(Entry->Termin(), nullptr);
  EXPECT_EQ(Entry->Planobjekt(), B.Teacher(u"VER"));
  // Neither the change nor an absence names MUE; the name comes from the supervision. Here the
  // substitute replaces the teacher, whereas in an absent teacher's lesson both stay listed.
  EXPECT_EQ(Codes(Entry->FehlendeLehrer()), u"MUE");
  EXPECT_EQ(Codes(Entry->NeueLehrer()), u"VER");
  EXPECT_EQ(Codes(Entry->Lehrer()), u"VER");
  EXPECT_FALSE(Entry->Shadow());
}

TEST_F(VELPlaneintragAufloesungTest, AdditionalLessonTakesItsParticipantsFromOriginal) {
  TVELSchueler* const Anna = AddMaster<TVELSchueler>(B.Plan().Schueler(), B.Plan(), u"ANNA");
  TVELZusatzunterricht* const Extra =
      B.Change<TVELZusatzunterricht>(nullptr, At(Monday, u"13:00"), At(Monday, u"14:00"),
                                     {B.Class(u"5b"), B.Room(u"N1")}, {B.Teacher(u"SCH")});
  Extra->SetNeuesFach(B.Subject(u"Inf"));
  // Original holds those who take part from the outset, and the new objects are added behind them:
  // 5a from here and 5b from the change give "5a,5b". SCH from Fehlend is only missing and does
  // not join the teachers.
  Extra->Original().Add(B.Class(u"5a"));
  Extra->Original().Add(B.Teacher(u"MUE"));
  Extra->Original().Add(Anna);

  const std::unique_ptr<TVELPlaneintrag> Entry = CreateAenderungsPlaneintrag(Extra, nullptr);
  EXPECT_EQ(Codes(Entry->Faecher()), u"Inf");
  EXPECT_EQ(Codes(Entry->Klassen()), u"5a,5b");
  EXPECT_EQ(Codes(Entry->NeueKlassen()), u"5b");
  EXPECT_EQ(Codes(Entry->Lehrer()), u"MUE");
  EXPECT_EQ(Codes(Entry->FehlendeLehrer()), u"SCH");
  EXPECT_EQ(Codes(Entry->Raeume()), u"N1");
  EXPECT_EQ(Entry->Schueler().Count(), 1);
  EXPECT_EQ(Entry->Schueler().GetItem(0), Anna);

  // Nothing to fill without entry or change.
  InitAenderungsPlaneintrag(nullptr, B.Teacher(u"MUE"));
  TVELPlaneintrag Empty;
  // The entry exists but has no change, so the function has to leave it untouched. The object
  // passed in is not stored either, which the check for nil shows.
  InitAenderungsPlaneintrag(&Empty, B.Teacher(u"MUE"));
  EXPECT_EQ(Empty.Planobjekt(), nullptr);
}

} // namespace
} // namespace velora::modeltest
