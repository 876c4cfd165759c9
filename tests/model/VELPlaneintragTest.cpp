/*
 * Checks how a single timetable entry computes its values and how a list of entries sorts them,
 * against a small plan built through TPlanBuilder. The fixture prepares one event with one Monday
 * lesson. The tests up to the list lookup fill stand-alone entries and read back getters, or check
 * what Clear, ResetAnderung and Assign keep and drop. The list tests put entries into the shared
 * List through Add, run a sort and translate the result with Order, so an expected sequence such
 * as {1, 0} holds positions in the test's own Entries vector. Entries refer to classes, teachers
 * and lessons of the plan without owning them.
 */
#include "PlanBuilder.h"

#include "model/VELAufsicht.h"
#include "model/VELFehlzeit.h"
#include "model/VELPlaneintrag.h"
#include "model/VELVertretung.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velora::modeltest {
namespace {

// Members are destroyed in reverse order of declaration, so List and the entries it owns go before
// the builder B that made the plan objects they point to. Keep B declared ahead of List.
class VELPlaneintragTest : public ModelTest {
protected:
  // Creating the event here also creates class 5a, teacher MUE and room R1. 5a thereby becomes the
  // first class of the plan, a position that the tests of SortKlasseDateTime build on.
  VELPlaneintragTest() {
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(TVELDay::velMonday, TVELDay::velFriday);
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
    Math = B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}});
    Lesson = B.Lesson(*Math, TVELDay::velMonday, 0);
  }

  // An entry of the list (which owns it) at AStart, with the given classes.
  TVELPlaneintrag* Add(TVELDateTime AStart, std::initializer_list<TVELKlasse*> AClasses = {}) {
    auto* const Entry = new TVELPlaneintrag;
    List.Add(Entry);
    Entry->SetStart(AStart);
    // The finish follows the start by a fixed 45 minutes, so entries with the same start also
    // share their finish and tests vary just the start.
    Entry->SetFinish(AStart + Hm(u"00:45"));
    for (TVELKlasse* const Class : AClasses) {
      Entry->Klassen().Add(Class);
    }
    return Entry;
  }
  // The order of the list as indexes into AnEntries.
  std::vector<int> Order(const std::vector<TVELPlaneintrag*>& AnEntries) const {
    // Entries are matched by address, not by content, so entries with equal values stay
    // distinguishable. A result of {2, 1, 0} says that the entry at index 2 of AnEntries now
    // stands first. A list item absent from AnEntries adds nothing, which makes the result shorter
    // than the list and fails the comparison.
    std::vector<int> Result;
    for (std::int32_t I = 0; I < List.Count(); ++I) {
      for (std::size_t J = 0; J < AnEntries.size(); ++J) {
        if (List.GetItem(I) == AnEntries[J]) {
          Result.push_back(static_cast<int>(J));
        }
      }
    }
    return Result;
  }

  TPlanBuilder B;
  TVELVeranstaltung* Math = nullptr;
  TVELTermin* Lesson = nullptr;
  TVELPlanEintragListe List;
  // The first Monday inside the plan's period, which starts on the Wednesday before. Date values
  // count in days, so Monday + 1 is Tuesday and a time of day is added as a fraction.
  const TVELDate Monday = Ymd(2026, 9, 7);
};

TEST_F(VELPlaneintragTest, FreshEntryIsEmptyAndUnchanged) {
  const TVELPlaneintrag E;
  EXPECT_EQ(E.Aenderung(), nullptr);
  EXPECT_EQ(E.Fehlzeit(), nullptr);
  EXPECT_EQ(E.Vertretung(), nullptr);
  EXPECT_EQ(E.Veranstaltung(), nullptr);
  EXPECT_EQ(E.Fach(), nullptr);
  EXPECT_EQ(E.Zeitrahmen(), nullptr);
  EXPECT_FALSE(E.Geaendert());
  EXPECT_TRUE(E.StatistikRelevant());
  EXPECT_EQ(E.Lektionen(), 0.0f);
  EXPECT_EQ(E.LessonArt(), u"");
  EXPECT_EQ(E.Start(), 0.0);
  EXPECT_TRUE(E.Wochen().IsEmpty());
  EXPECT_FALSE(E.Klassen().ItemOwner());
  EXPECT_FALSE(E.Fehlzeiten().ItemOwner());
}

TEST_F(VELPlaneintragTest, ListsReadBeforeAnyWriteStayEmptyAndEachEntryWritesItsOwn) {
  TVELPlaneintrag First;
  TVELPlaneintrag Second;
  // Through a const reference the const getters are called, so these reads cannot go through a
  // getter meant for writing.
  const TVELPlaneintrag& ReadFirst = First;
  const TVELPlaneintrag& ReadSecond = Second;
  EXPECT_TRUE(ReadFirst.Lehrer().IsEmpty());
  EXPECT_TRUE(ReadSecond.Lehrer().IsEmpty());
  EXPECT_FALSE(ReadFirst.Lehrer().Contains(B.Teacher(u"MUE")));

  First.Lehrer().Add(B.Teacher(u"MUE"));
  EXPECT_EQ(ReadFirst.Lehrer().Count(), 1);
  EXPECT_FALSE(ReadFirst.Lehrer().ItemOwner());
  EXPECT_TRUE(ReadSecond.Lehrer().IsEmpty());
  Second.FehlendeLehrer().Add(B.Teacher(u"MUE"));
  // Had the two entries shared one empty list behind their getters, the teacher written to Second
  // would show up here in First.
  EXPECT_TRUE(ReadFirst.FehlendeLehrer().IsEmpty());
  EXPECT_TRUE(Second.Geaendert());
  // First does hold a teacher by now, but in its regular list; that alone does not make an entry
  // changed, while the absent teacher in Second does.
  EXPECT_FALSE(First.Geaendert());

  // Clearing empties what was written and leaves the others empty.
  First.Clear();
  Second.ResetAnderung();
  EXPECT_TRUE(ReadFirst.Lehrer().IsEmpty());
  EXPECT_TRUE(ReadSecond.FehlendeLehrer().IsEmpty());
  EXPECT_TRUE(ReadSecond.Raeume().IsEmpty());
}

TEST_F(VELPlaneintragTest, GeaendertCountsMissingClassesTeachersRoomsAndChangesButNotSubjects) {
  struct Case {
    const char* Name;
    // A lambda without captures converts to this plain function pointer, which is why the builder
    // is passed in as a parameter instead of being captured.
    void (*Fill)(TVELPlaneintrag&, TPlanBuilder&);
    bool Expected;
  };
  const Case Cases[] = {
      {"missing subject",
       [](TVELPlaneintrag& E, TPlanBuilder& P) { E.FehlendeFaecher().Add(P.Subject(u"M")); },
       false},
      {"missing class",
       [](TVELPlaneintrag& E, TPlanBuilder& P) { E.FehlendeKlassen().Add(P.Class(u"5a")); }, true},
      {"missing teacher",
       [](TVELPlaneintrag& E, TPlanBuilder& P) { E.FehlendeLehrer().Add(P.Teacher(u"MUE")); },
       true},
      {"missing room",
       [](TVELPlaneintrag& E, TPlanBuilder& P) { E.FehlendeRaeume().Add(P.Room(u"R1")); }, true},
      {"all classes absent", [](TVELPlaneintrag& E, TPlanBuilder&) { E.SetKlasseFehlt(true); },
       true},
      {"change",
       [](TVELPlaneintrag& E, TPlanBuilder& P) { E.Aenderungen().Add(P.Change(nullptr, 0, 1)); },
       true},
  };
  for (const Case& C : Cases) {
    // A fresh entry per case keeps the content of one case from making the next one count as
    // changed.
    TVELPlaneintrag E;
    C.Fill(E, B);
    EXPECT_EQ(E.Geaendert(), C.Expected) << C.Name;
  }
}

// Everything is set to a value other than its default first, so each later check tells a reset
// apart from a value that was untouched from the start.
TEST_F(VELPlaneintragTest, ClearKeepsNewClassesChangesTimesTopIndexAndPlanObject) {
  TVELPlaneintrag E;
  TVELKlasse* const Class = B.Class(u"5a");
  E.SetTermin(Lesson);
  E.SetPlanobjekt(Class);
  E.SetStart(Monday + Hm(u"08:00"));
  E.SetFinish(Monday + Hm(u"08:45"));
  E.SetChanges(true);
  E.SetShadow(true);
  E.SetMirror(true);
  E.SetMissing(true);
  E.SetKlasseFehlt(true);
  E.SetTopIndex(3);
  E.SetSidebySide(2);
  E.SetSidebyIndex(1);
  E.SetModified(5);
  E.SetBemerkung(u"x");
  E.SetWochen(TVELWeeks{2});
  E.SetWochenSortIndex(112);
  E.Klassen().Add(Class);
  E.NeueKlassen().Add(Class);
  E.FehlendeLehrer().Add(B.Teacher(u"MUE"));
  E.Compressed().Add(Lesson);
  E.Aenderungen().Add(B.Change(Lesson, Monday, Monday + 1));

  // Clear is a partial reset. Code that reuses a cleared entry still finds the previous start,
  // finish, top index, plan object, Changes flag and new classes, and has to overwrite them itself
  // if they no longer apply.
  E.Clear();
  EXPECT_EQ(E.Termin(), nullptr);
  EXPECT_EQ(E.Klassen().Count(), 0);
  EXPECT_EQ(E.FehlendeLehrer().Count(), 0);
  EXPECT_EQ(E.Compressed().Count(), 0);
  EXPECT_EQ(E.Aenderung(), nullptr);
  EXPECT_FALSE(E.Shadow() || E.Mirror() || E.Missing() || E.KlasseFehlt());
  EXPECT_EQ(E.SidebySide(), 0);
  EXPECT_EQ(E.SidebyIndex(), 0);
  EXPECT_EQ(E.Modified(), 0.0);
  EXPECT_EQ(E.Bemerkung(), u"");
  EXPECT_TRUE(E.Wochen().IsEmpty());
  EXPECT_EQ(E.WochenSortIndex(), 0);

  // The two class lists part ways here: Klassen was emptied above, while NeueKlassen keeps its
  // class.
  EXPECT_EQ(E.NeueKlassen().Count(), 1);
  EXPECT_TRUE(E.Changes());
  EXPECT_EQ(E.Start(), Monday + Hm(u"08:00"));
  EXPECT_EQ(E.Finish(), Monday + Hm(u"08:45"));
  EXPECT_EQ(E.TopIndex(), 3);
  EXPECT_EQ(E.Planobjekt(), Class);
  // The model objects stay where they were.
  EXPECT_EQ(Math->Termine().Count(), 1);
  EXPECT_EQ(B.Plan().Aenderungen().Count(), 1);
}

// ResetAnderung takes back the marks of a change but leaves the regular content: Klassen and
// Lehrer survive, unlike with Clear. NeueKlassen is the one list of new items that stays, while
// new teachers, rooms and subjects go.
TEST_F(VELPlaneintragTest, ResetAnderungKeepsCurrentAndNewClassesOfAnAdditionalLesson) {
  TVELZusatzunterricht* const Extra =
      B.Change<TVELZusatzunterricht>(nullptr, Monday, Monday + 1, {B.Class(u"5b")});
  TVELPlaneintrag E;
  E.Aenderungen().Add(Extra);
  E.Klassen().Add(B.Class(u"5a"));
  E.NeueKlassen().Add(B.Class(u"5b"));
  E.NeueLehrer().Add(B.Teacher(u"SCH"));
  E.NeueRaeume().Add(B.Room(u"R2"));
  E.NeueFaecher().Add(B.Subject(u"D"));
  E.FehlendeRaeume().Add(B.Room(u"R1"));
  E.FehlendeFaecher().Add(B.Subject(u"M"));
  E.Lehrer().Add(B.Teacher(u"SCH"));
  E.Fehlzeiten().Add(B.TeacherAbsence(u"MUE", Monday, Monday + 1));
  E.SetZuweisung(B.Change<TVELZuweisung>(Lesson, Monday, Monday + 1));
  E.SetShadow(true);
  E.SetChanges(true);

  E.ResetAnderung();
  EXPECT_EQ(E.Klassen().Count(), 1);
  EXPECT_EQ(E.NeueKlassen().Count(), 1);
  EXPECT_EQ(E.Lehrer().Count(), 1);
  // Counts cannot be negative, so a sum of 0 proves that all the lists in it are empty.
  EXPECT_EQ(E.NeueLehrer().Count() + E.NeueRaeume().Count() + E.NeueFaecher().Count(), 0);
  EXPECT_EQ(E.FehlendeRaeume().Count() + E.FehlendeFaecher().Count(), 0);
  // Fehlzeit and Aenderung are read from the lists Fehlzeiten and Aenderungen; null here shows
  // that both lists no longer hold the items added above.
  EXPECT_EQ(E.Fehlzeit(), nullptr);
  EXPECT_EQ(E.Aenderung(), nullptr);
  EXPECT_EQ(E.Zuweisung(), nullptr);
  EXPECT_FALSE(E.Shadow());
  EXPECT_FALSE(E.Changes());
}

TEST_F(VELPlaneintragTest, AssignCopiesListsByContentsAndEveryValueButChanges) {
  TVELPlaneintrag Source;
  Source.SetTermin(Lesson);
  Source.SetPlanobjekt(B.Teacher(u"MUE"));
  // 1.5 and 1.75 have exact binary representations, so the copies can be compared with EXPECT_EQ
  // instead of a tolerance.
  Source.SetStart(1.5);
  Source.SetFinish(1.75);
  Source.SetBemerkung(u"r");
  Source.SetChanges(true);
  Source.SetShadow(true);
  Source.SetTopIndex(4);
  Source.SetWochen(TVELWeeks{3});
  Source.Klassen().Add(B.Class(u"5a"));
  Source.FehlendeRaeume().Add(B.Room(u"R1"));
  Source.FehlendeRaeume().Add(B.Room(u"R1"));

  TVELPlaneintrag Copy;
  // Source has no teachers, so this one has to disappear: Assign must also carry over empty lists
  // and not merely add to what the target holds.
  Copy.Lehrer().Add(B.Teacher(u"X"));
  Copy.Assign(&Source);
  EXPECT_EQ(Copy.Termin(), Lesson);
  EXPECT_EQ(Copy.Planobjekt(), B.Teacher(u"MUE"));
  EXPECT_EQ(Copy.Start(), 1.5);
  EXPECT_EQ(Copy.Finish(), 1.75);
  EXPECT_EQ(Copy.Bemerkung(), u"r");
  EXPECT_TRUE(Copy.Shadow());
  EXPECT_FALSE(Copy.Changes());
  EXPECT_EQ(Copy.TopIndex(), 4);
  EXPECT_EQ(Copy.Wochen(), TVELWeeks{3});
  // The lists are separate objects with equal contents, so adding a class to the copy later does
  // not alter the source.
  EXPECT_NE(&Copy.Klassen(), &Source.Klassen());
  EXPECT_EQ(Copy.Klassen().Count(), 1);
  EXPECT_EQ(Copy.Lehrer().Count(), 0);
  // The setters replace the contents exactly, duplicates included.
  EXPECT_EQ(Copy.FehlendeRaeume().Count(), 2);

  // Another class leaves the entry alone.
  TVELPlanEintragListe Other;
  // The call must also return normally, since an exception would fail the test.
  Copy.Assign(&Other);
  EXPECT_EQ(Copy.Termin(), Lesson);
}

TEST_F(VELPlaneintragTest, EventSubjectAndSubstitutionFollowTheLessonAndTheChange) {
  TVELVeranstaltung* const German = B.Event({.Subject = u"D", .Classes = {u"5a"}});
  TVELTermin* const GermanLesson = B.Lesson(*German, TVELDay::velTuesday, 1);
  TVELVertretung* const Sub = B.Change(GermanLesson, Monday, Monday + 1);
  TVELLehrerfehlzeit* const Absence = B.TeacherAbsence(u"MUE", Monday, Monday + 1);
  TVELRaumaenderung* const RoomChange = B.Change<TVELRaumaenderung>(Lesson, Monday, Monday + 1);
  // Both changes carry the same absence on purpose: the lookup by absence below then has two
  // candidates and has to tell them apart by something else.
  RoomChange->SetFehlzeit(Absence);
  Sub->SetFehlzeit(Absence);

  TVELPlaneintrag E;
  E.Aenderungen().Add(RoomChange);
  E.Aenderungen().Add(Sub);
  // Without lesson the change's lesson gives the event.
  EXPECT_EQ(E.Veranstaltung(), Math);
  // The entry does contain a substitution, but behind the room change. Vertretung does not search
  // the list for it and gives null.
  EXPECT_EQ(E.Vertretung(), nullptr);
  // Here the substitution is found although the room change comes earlier in the list and has the
  // same absence.
  EXPECT_EQ(E.GetAenderung(Absence), Sub);
  EXPECT_EQ(E.GetAenderung(nullptr), nullptr);
  E.SetTermin(GermanLesson);
  // Once the entry has a lesson of its own, that lesson wins over the one of the change: the event
  // switches from Math to German.
  EXPECT_EQ(E.Veranstaltung(), German);
  EXPECT_EQ(E.Fach(), B.Subject(u"D"));
  E.NeueFaecher().Add(B.Subject(u"E"));
  // A new subject in the entry takes precedence over the subject of the lesson, so E replaces D.
  EXPECT_EQ(E.Fach(), B.Subject(u"E"));

  // An additional lesson gives its own subject, also when it has none.
  TVELPlaneintrag Extra;
  Extra.SetTermin(GermanLesson);
  Extra.NeueFaecher().Add(B.Subject(u"E"));
  TVELZusatzunterricht* const Added = B.Change<TVELZusatzunterricht>(nullptr, Monday, Monday + 1);
  Extra.Aenderungen().Add(Added);
  // Both the lesson's D and the new subject E are at hand, yet the result is null: with an
  // additional lesson as the change, neither serves as a fallback.
  EXPECT_EQ(Extra.Fach(), nullptr);
  Added->SetNeuesFach(B.Subject(u"Ku"));
  EXPECT_EQ(Extra.Fach(), B.Subject(u"Ku"));
}

TEST_F(VELPlaneintragTest, LessonArtNamesTheKindOfTheCell) {
  using VM = TVELVertretungsmerkmal;
  struct Case {
    VM Merkmal;
    const char16_t* Expected;
  };
  const Case Features[] = {
      {VM::vmKein, u""},
      {VM::vmZusaetzlich, u"Zusatzunterricht"},
      {VM::vmFaelltAus, u"Unterrichtsausfall wegen"},
      {VM::vmKlasseFrei, u"Unterrichtsausfall wegen"},
      {VM::vmEntfaellt, u"Unterrichtsausfall wegen"},
      {VM::vmKlasseFehlt, u"Klasse fehlt"},
      {VM::vmAenderung, u"\u00C4nderung"},
      {VM::vmWeggezogen, u"\u00C4nderung"},
      {VM::vmVorgezogen, u"\u00C4nderung"},
  };
  // The feature decides the text when the change is a substitution. Several features share one
  // text, for instance the three cancellations, so the feature cannot be recovered from the text.
  for (const Case& C : Features) {
    TVELPlaneintrag E;
    TVELVertretung* const Sub = B.Change(Lesson, Monday, Monday + 1);
    Sub->SetVertretungsmerkmal(C.Merkmal);
    E.Aenderungen().Add(Sub);
    // The number of the feature goes into the failure message, because the expected text alone
    // would not identify the row of the table.
    EXPECT_EQ(E.LessonArt(), C.Expected) << static_cast<int>(C.Merkmal);
  }

  struct KindCase {
    TVELAenderung* Change;
    const char16_t* Expected;
  };
  // These changes have no feature set; the text follows from the class of the change object, which
  // the table holds through the common base pointer.
  const KindCase Kinds[] = {
      {B.Change<TVELZuweisung>(Lesson, Monday, Monday + 1), u"Zuweisung"},
      {B.Change<TVELMitteilung>(nullptr, Monday, Monday + 1), u"Mitteilung"},
      {B.Change<TVELAufsichtsVertretung>(nullptr, Monday, Monday + 1), u"Aufsichtsvertretung"},
      {B.Change<TVELZusatzunterricht>(nullptr, Monday, Monday + 1), u"Zusatzunterricht"},
      {B.Change<TVELRaumaenderung>(Lesson, Monday, Monday + 1), u"Raum\u00E4nderung"},
  };
  for (const KindCase& C : Kinds) {
    TVELPlaneintrag E;
    E.Aenderungen().Add(C.Change);
    EXPECT_EQ(E.LessonArt(), C.Expected);
    // A supervision cell is a supervision whatever its change.
    E.SetAufsicht(B.Supervision(u"Hof", u"MUE", TVELDay::velMonday, u"09:35", u"09:55"));
    // Even the change that gave "Aufsichtsvertretung" a moment ago now reads "Aufsicht": the
    // supervision is looked at before the change.
    EXPECT_EQ(E.LessonArt(), u"Aufsicht");
  }
}

TEST_F(VELPlaneintragTest, LektionenDivideTheNetMinutesByTheDefaultLessonLength) {
  TVELPlaneintrag E;
  E.SetStart(Monday + Hm(u"08:00"));
  // 08:00 to 09:35 is 95 minutes, made up of two lessons of 45 minutes and a break of 5.
  E.SetFinish(Monday + Hm(u"09:35"));
  EXPECT_EQ(E.Lektionen(), 0.0f); // no plan object

  TVELLehrer* const Teacher = B.Teacher(u"MUE");
  E.SetPlanobjekt(Teacher);
  B.DefaultLessonMinutes(45);
  // Without a frame of its own the break is not taken off.
  EXPECT_FLOAT_EQ(E.Lektionen(), 95.0f / 45.0f);

  TVELZeitrahmen* const Own = B.AddFrame(u"Z2");
  B.Rows(*Own, {{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}});
  Teacher->SetZeitrahmen(Own);
  Own->SetBookAdaptive(true);
  // The frame's rows cover 08:00 to 08:45 and 08:50 to 09:35, so the 5 minutes between them drop
  // out: 90 / 45 = 2.
  EXPECT_FLOAT_EQ(E.Lektionen(), 2.0f);
  Own->SetBookAdaptive(false);
  // With the adaptive setting off, the same frame takes nothing away and the full 95 minutes count
  // again.
  EXPECT_FLOAT_EQ(E.Lektionen(), 95.0f / 45.0f);

  // A setting of 0 minutes from a file is no division fault.
  B.DefaultLessonMinutes(0);
  EXPECT_EQ(E.Lektionen(), 0.0f);
}

TEST_F(VELPlaneintragTest, ZeitrahmenIsThePlanObjectsElseTheLessons) {
  TVELPlaneintrag E;
  E.SetTermin(Lesson);
  // Neither a plan object nor a frame at class 5a is set, so the lookup ends at the plan's default
  // frame.
  EXPECT_EQ(E.Zeitrahmen(), &B.Frame());
  TVELZeitrahmen* const Own = B.AddFrame(u"Z2");
  B.Class(u"5a")->SetZeitrahmen(Own);
  EXPECT_EQ(E.Zeitrahmen(), Own); // the lesson's first class
  E.SetPlanobjekt(B.Teacher(u"MUE"));
  // The teacher has no frame of its own, and the result is the default, not the frame Own of the
  // lesson's class. A plan object, once set, settles the matter and the lesson is not consulted.
  EXPECT_EQ(E.Zeitrahmen(), &B.Frame()); // the teacher's: the default
}

TEST_F(VELPlaneintragTest, ListFindsLessonsAndRefusesForeignItems) {
  EXPECT_EQ(List.FindTermin(Lesson), -1);
  Add(Monday);
  TVELPlaneintrag* const Second = Add(Monday);
  Add(Monday)->SetTermin(Lesson);
  Second->SetTermin(Lesson);
  // Entries 1 and 2 both carry the lesson, and the lower index is returned even though entry 2
  // received it first.
  EXPECT_EQ(List.FindTermin(Lesson), 1);
  // Null is not treated as "not found": it matches the first entry that has no lesson, which is
  // entry 0.
  EXPECT_EQ(List.FindTermin(nullptr), 0);

  // False makes the list a mere holder of references. It has to be, since Foreign lives on the
  // stack and the entry added below belongs to List.
  TVELPlanEintragListe References(false);
  TTesselArrayList Foreign;
  References.Add(&Foreign);
  // Adding accepts any object; the type is checked when the item is read as an entry.
  EXPECT_THROW(References.GetItem(0), EInvalidCast);
  // A second item gives the sort a pair to compare, and so a reason to touch the foreign object.
  References.Add(List.GetItem(0));
  EXPECT_THROW(References.SortDateTime(), EInvalidCast);
}

TEST_F(VELPlaneintragTest, EntriesEqualUnderTheOrderComeOutReversed) {
  // The list's quicksort exchanges the outer pair of three equal entries
  // first: the order of equal entries is not kept.
  const std::vector<TVELPlaneintrag*> Entries = {Add(Monday), Add(Monday), Add(Monday)};
  List.SortDateTime();
  EXPECT_EQ(Order(Entries), (std::vector<int>{2, 1, 0}));
}

TEST_F(VELPlaneintragTest, SortDateTimeGoesByStartWeeksTrackClassesSubjectsTeachersRooms) {
  TVELKlasse* const A = B.Class(u"5a");
  TVELKlasse* const Bc = B.Class(u"5b");
  const TVELDateTime T = Monday + Hm(u"08:00");
  TVELVeranstaltung* const Track2 = B.Event({.Subject = u"M", .Classes = {u"5a"}});
  Track2->SetSchiene(2);
  TVELTermin* const OnTrack2 = B.Lesson(*Track2, TVELDay::velMonday, 0);

  TVELPlaneintrag* const Later = Add(T + 1.0 / 86400, {A}); // one second later
  // Earlier in the day than all the others but one day on, so it must end up last: the date counts
  // along with the time.
  TVELPlaneintrag* const NextDay = Add(Monday + 1 + Hm(u"07:00"), {A});
  TVELPlaneintrag* const MoreWeeks = Add(T, {A});
  // The sort index of the weeks ranks right after the start. With 200 this entry follows the two
  // with 100, which in turn follow those where it was left unset.
  MoreWeeks->SetWochenSortIndex(200);
  TVELPlaneintrag* const HigherTrack = Add(T, {A});
  HigherTrack->SetWochenSortIndex(100);
  HigherTrack->SetTermin(OnTrack2);
  TVELPlaneintrag* const LowerTrack = Add(T, {A});
  LowerTrack->SetWochenSortIndex(100);
  LowerTrack->SetTermin(Lesson);
  // This entry has no teacher, yet it comes after TeacherY because 5b follows 5a: classes weigh
  // more than teachers.
  TVELPlaneintrag* const ClassB = Add(T, {Bc});
  TVELPlaneintrag* const TeacherY = Add(T, {A});
  TeacherY->Lehrer().Add(B.Teacher(u"y")); // letters compare without regard to case
  TVELPlaneintrag* const TeacherX = Add(T, {A});
  TeacherX->Lehrer().Add(B.Teacher(u"X"));
  TVELPlaneintrag* const RoomR2 = Add(T, {A});
  RoomR2->Lehrer().Add(B.Teacher(u"X"));
  RoomR2->Raeume().Add(B.Room(u"R2"));
  // Less than a millisecond later is the same time.
  TVELPlaneintrag* const Almost = Add(T + 0.4 / 86400000, {A});
  // With teacher X and room R1 the entry belongs between TeacherX and RoomR2. If the 0.4
  // milliseconds counted, it would land behind MoreWeeks instead.
  Almost->Lehrer().Add(B.Teacher(u"X"));
  Almost->Raeume().Add(B.Room(u"R1"));

  const std::vector<TVELPlaneintrag*> Entries = {Later,      NextDay, MoreWeeks, HigherTrack,
                                                 LowerTrack, ClassB,  TeacherY,  TeacherX,
                                                 RoomR2,     Almost};
  List.SortDateTime();
  // 7 (teacher X, no room) before 9 (R1) before 8 (R2); 3 and 4 by track.
  EXPECT_EQ(Order(Entries), (std::vector<int>{7, 9, 8, 6, 5, 4, 3, 2, 0, 1}));
}

TEST_F(VELPlaneintragTest, SortDayIgnoresTheDate) {
  // By time of day, Thursday 08:00 precedes Monday 09:00; the sort with dates afterwards turns the
  // pair round again.
  const std::vector<TVELPlaneintrag*> Entries = {Add(Monday + Hm(u"09:00")),
                                                 Add(Monday + 3 + Hm(u"08:00"))};
  List.SortDay();
  EXPECT_EQ(Order(Entries), (std::vector<int>{1, 0}));
  List.SortDateTime();
  EXPECT_EQ(Order(Entries), (std::vector<int>{0, 1}));
}

TEST_F(VELPlaneintragTest, SortKlasseDateTimeTakesAnEntryWithoutClassesForTheFirstClass) {
  TVELKlasse* const First = B.Class(u"5a"); // made with the first event: position 0
  TVELKlasse* const Second = B.Class(u"6a");
  // The start times run against the expected order on purpose: the entry with both classes is the
  // earliest at 07:00 but comes third, so the text of the classes decides before the time does.
  const std::vector<TVELPlaneintrag*> Entries = {
      Add(Monday + Hm(u"10:00"), {Second}), Add(Monday + Hm(u"09:00"), {First}),
      Add(Monday + Hm(u"08:00")), Add(Monday + Hm(u"07:00"), {First, Second})};
  // The expected order rests on 5a being at position 0, so the test stops here if the fixture ever
  // creates another class first.
  ASSERT_EQ(B.Plan().Klassen().IndexOf(First), 0);
  List.SortKlasseDateTime();
  // Position 0: without classes ("") before "5a" before "5a, 6a"; then 6a.
  EXPECT_EQ(Order(Entries), (std::vector<int>{2, 1, 3, 0}));
}

TEST_F(VELPlaneintragTest, SortKlasseDateTimeFollowsThePlansListOfClasses) {
  TVELKlasse* const FiveA = B.Class(u"5a");
  // 9z is created before 1a, so the position in the plan and the alphabet disagree, and the result
  // shows which of them the sort follows.
  TVELKlasse* const NineZ = B.Class(u"9z");
  TVELKlasse* const OneA = B.Class(u"1a");
  // A class of the plan missing from its list comes before every listed one.
  const TTesselDataPtr<TVELKlasse> Outside = TVELKlasse::Create(&B.Plan());
  Outside->SetKuerzel(u"8a");
  // IndexOf gives -1 for this class, which is less than the position 0 of 5a. That puts its entry
  // first despite the latest start, 11:00.
  ASSERT_EQ(B.Plan().Klassen().IndexOf(Outside.get()), -1);
  ASSERT_LT(B.Plan().Klassen().IndexOf(NineZ), B.Plan().Klassen().IndexOf(OneA));
  const std::vector<TVELPlaneintrag*> Entries = {
      Add(Monday + Hm(u"08:00"), {OneA}), Add(Monday + Hm(u"08:00"), {NineZ}),
      Add(Monday + Hm(u"11:00"), {Outside.get()}), Add(Monday + Hm(u"09:00"), {FiveA}),
      Add(Monday + Hm(u"07:00"), {NineZ})};
  List.SortKlasseDateTime();
  // Outside, then 5a, then 9z at 07:00 and at 08:00, then 1a: the time separates just the two
  // entries of the same class.
  EXPECT_EQ(Order(Entries), (std::vector<int>{2, 3, 4, 1, 0}));
}

TEST_F(VELPlaneintragTest, SortFachUsesTheLessonsSubjectCode) {
  // The lower-case code matters: by character codes "M" would precede "ku", so the expected order
  // holds only if case is ignored.
  TVELVeranstaltung* const Art = B.Event({.Subject = u"ku"});
  TVELPlaneintrag* const WithArt = Add(Monday);
  WithArt->SetTermin(B.Lesson(*Art, TVELDay::velMonday, 1));
  TVELPlaneintrag* const WithMath = Add(Monday);
  WithMath->SetTermin(Lesson);
  TVELPlaneintrag* const Without = Add(Monday);
  // The vector deviates from the order of adding, so the expected indexes refer to this line and
  // not to the Add calls.
  const std::vector<TVELPlaneintrag*> Entries = {WithMath, WithArt, Without};
  List.SortFach();
  EXPECT_EQ(Order(Entries), (std::vector<int>{2, 1, 0}));
}

TEST_F(VELPlaneintragTest, DayThenObjectThenTimeSorts) {
  TVELKlasse* const A = B.Class(u"5a");
  TVELKlasse* const Bc = B.Class(u"5b");
  TVELPlaneintrag* const Tue = Add(Monday + 1 + Hm(u"07:00"), {A});
  TVELPlaneintrag* const MonB = Add(Monday + Hm(u"07:00"), {Bc});
  TVELPlaneintrag* const MonALate = Add(Monday + Hm(u"09:00"), {A});
  TVELPlaneintrag* const MonAEarly = Add(Monday + Hm(u"08:00"), {A});
  const std::vector<TVELPlaneintrag*> Entries = {Tue, MonB, MonALate, MonAEarly};
  List.SortTagKlasseZeit();
  // Both 07:00 entries end up at the back: MonB because 5b follows 5a on the same day, Tue because
  // the day outranks everything else. Time decides just between the two Monday entries of 5a.
  EXPECT_EQ(Order(Entries), (std::vector<int>{3, 2, 1, 0}));

  // By teachers: the new teachers first, then the teachers.
  Tue->Lehrer().Add(B.Teacher(u"A"));
  MonB->NeueLehrer().Add(B.Teacher(u"B"));
  MonALate->Lehrer().Add(B.Teacher(u"Z"));
  MonAEarly->Lehrer().Add(B.Teacher(u"Z"));
  List.SortTagLehrerZeit();
  // MonB stays behind the entries with teacher Z although B precedes Z. The new teachers are
  // compared first, and the empty text of the other two comes before "B". Tue remains last by its
  // day despite teacher A.
  EXPECT_EQ(Order(Entries), (std::vector<int>{3, 2, 1, 0}));
}

TEST_F(VELPlaneintragTest, SortsByKeptKeysOrderAsTheirHandlersAlsoAmongEqualEntries) {
  // Many entries, most of them equal to others under each order: every sort
  // leaves them as the list's quicksort with the order's handler does.
  std::vector<TVELPlaneintrag*> Entries;
  // The remainders yield 18 different combinations at most: 3 days, each with its fixed class,
  // times 3 pairs of time and teacher, times 2 for the new teacher. With 60 entries, many are
  // bound to be equal.
  for (int I = 0; I < 60; ++I) {
    TVELPlaneintrag* const E = Add(Monday + I % 3 + Hm(I % 2 == 0 ? u"08:00" : u"09:00"),
                                   {B.Class(I % 3 == 0 ? u"5a" : u"5b")});
    E->Lehrer().Add(B.Teacher(I % 4 == 0 ? u"A" : u"Z"));
    if (I % 5 == 0) {
      E->NeueLehrer().Add(B.Teacher(u"B"));
    }
    Entries.push_back(E);
  }
  using TSort = void (TVELPlanEintragListe::*)();
  using THandler = void (*)(TTesselAbstractList*, TTesselObject*, TTesselObject*, std::int32_t&);
  // Each pair joins a sort of the list with the comparison handler that defines the same order.
  const std::pair<TSort, THandler> Sorts[] = {
      {&TVELPlanEintragListe::SortDateTime, &TVELPlanEintragListe::ComparePlaneintraege},
      {&TVELPlanEintragListe::SortKlasseDateTime, &TVELPlanEintragListe::CompareKlasseZeit},
      {&TVELPlanEintragListe::SortTagLehrerZeit, &TVELPlanEintragListe::CompareTagLehrerZeit},
  };
  for (const auto& [Sort, Handler] : Sorts) {
    // The copy is taken before List is sorted, in List's current order. Quicksort does not keep
    // equal entries in place, so the two results can match only if both sorts start from the same
    // sequence. The list must not own its items, as they belong to List.
    TVELPlanEintragListe ByHandler(false);
    for (std::int32_t I = 0; I < List.Count(); ++I) {
      ByHandler.Add(List.GetItem(I));
    }
    ByHandler.SetOnCompare(Handler);
    ByHandler.Sort();
    (List.*Sort)();
    // Stops the test on a mismatch, since the loop below uses the count of List to index
    // ByHandler.
    ASSERT_EQ(List.Count(), ByHandler.Count());
    for (std::int32_t I = 0; I < List.Count(); ++I) {
      // Compares addresses, so two equal entries that merely swapped places already count as a
      // difference.
      EXPECT_EQ(List.GetItem(I), ByHandler.GetItem(I)) << I;
    }
  }
}

TEST_F(VELPlaneintragTest, SortVertreterDateTimeTakesTheNewTeachersElseTheTeacherColumn) {
  TVELPlaneintrag* const Substituted = Add(Monday + Hm(u"10:00"));
  Substituted->Lehrer().Add(B.Teacher(u"MUE"));
  // The substitute ABC replaces MUE as the sort key. That puts this entry ahead of both ABD
  // entries although it starts last, at 10:00; with MUE as key it would come at the end.
  Substituted->NeueLehrer().Add(B.Teacher(u"ABC"));
  TVELPlaneintrag* const Plain = Add(Monday + Hm(u"08:00"));
  Plain->Lehrer().Add(B.Teacher(u"ABD"));
  TVELPlaneintrag* const Early = Add(Monday + Hm(u"07:00"));
  Early->Lehrer().Add(B.Teacher(u"ABD"));
  const std::vector<TVELPlaneintrag*> Entries = {Substituted, Plain, Early};
  List.SortVertreterDateTime();
  // The new teachers' text is "ABC" (without the "+" of the teacher column).
  EXPECT_EQ(Order(Entries), (std::vector<int>{0, 2, 1}));
}

TEST_F(VELPlaneintragTest, SortAufsichtWochentagZeitGoesByAreaTimeAndTeacher) {
  TVELAufsicht* const YardMue =
      B.Supervision(u"Hof", u"MUE", TVELDay::velMonday, u"09:35", u"09:55");
  TVELAufsicht* const YardAbc =
      B.Supervision(u"Hof", u"ABC", TVELDay::velMonday, u"09:35", u"09:55");
  TVELAufsicht* const Hall =
      B.Supervision(u"Halle", u"ZZZ", TVELDay::velMonday, u"12:00", u"12:20");
  const TVELDateTime Break = Monday + Hm(u"09:35");
  TVELPlaneintrag* const E1 = Add(Break);
  E1->SetAufsicht(YardMue);
  TVELPlaneintrag* const E2 = Add(Break);
  E2->SetAufsicht(YardAbc);
  TVELPlaneintrag* const E3 = Add(Monday + Hm(u"12:00"));
  E3->SetAufsicht(Hall);
  // 07:00 lies before 09:35 and 12:00, so the comparisons by time put this entry ahead of all
  // three supervisions and agree with the order by area.
  TVELPlaneintrag* const E4 = Add(Monday + Hm(u"07:00")); // no supervision: by time only
  const std::vector<TVELPlaneintrag*> Entries = {E1, E2, E3, E4};
  List.SortAufsichtWochentagZeit();
  // Against the entry without supervision only the time counts; "Halle"
  // before "Hof" although later; at the same time ABC before MUE.
  EXPECT_EQ(Order(Entries), (std::vector<int>{3, 2, 1, 0}));
}

} // namespace
} // namespace velora::modeltest
