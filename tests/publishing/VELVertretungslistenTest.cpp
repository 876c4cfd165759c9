// Column captions and the queries of substitution lists, on a plan whose
// period starts on Wednesday 2 September 2026 (Monday 14 September is in
// plan week 3, Friday 18 September ends it).
#include "publishing/VELVertretungslisten.h"

#include "model/PlanBuilder.h"

#include "model/VELPlaneintrag.h"
#include "model/VELVertretung.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velora {
namespace {

using namespace modeltest;
using enum TVELDay;
using enum TVELVertretungslisteSpalteninhalt;
using enum TVELLehrerSollIstVergleichSpalteninhalt;

// Dates count in days, so Sep14 + 1 is the next midnight and serves as the end of a one-day range.
// Sep14 + 7 is the Monday after.
const TVELDate Sep14 = Ymd(2026, 9, 14);
const TVELDate Sep18 = Ymd(2026, 9, 18);

// --- Captions ---------------------------------------------------------------------------------

class VELSpaltenCaptionTest : public ModelTest {
protected:
  // GoogleTest builds a new fixture object for each test, so labels added to this plan in one test
  // are not there in the next.
  TPlanBuilder B;
};

// The third argument is the fallback. No label is "?", so that result proves the fallback was
// taken: for an empty label, an index before the first or past the last of the three, and a null
// plan.
TEST_F(VELSpaltenCaptionTest, LabelsOfThePlan) {
  TVELBezeichnungen& Labels = B.Settings().Bezeichnungen();
  Labels.Add(u"Klasse");
  Labels.Add(u"");
  Labels.Add(u"Lehrer");
  EXPECT_EQ(GetBezeichnung(&B.Plan(), 0, u"?"), u"Klasse");
  EXPECT_EQ(GetBezeichnung(&B.Plan(), 1, u"?"), u"?"); // an empty line
  EXPECT_EQ(GetBezeichnung(&B.Plan(), 2, u"?"), u"Lehrer");
  EXPECT_EQ(GetBezeichnung(&B.Plan(), 3, u"?"), u"?"); // the count
  EXPECT_EQ(GetBezeichnung(&B.Plan(), -1, u"?"), u"?");
  EXPECT_EQ(GetBezeichnung(nullptr, 0, u"?"), u"?");
}

// Checks every column number with and without a plan. A caption is either a fixed text, a label of
// the plan, or a label followed by a fixed suffix; the plan matters only for the last two.
TEST_F(VELSpaltenCaptionTest, SubstitutionListColumns) {
  // Labels "L0" to "L19", label 14 left empty.
  TVELBezeichnungen& Labels = B.Settings().Bezeichnungen();
  // Each label carries its own index, so an expected "L10" for content 2 shows which label was
  // looked up, and a mix-up of two labels fails by name.
  for (std::int32_t I = 0; I < 20; ++I) {
    Labels.Add(I == 14 ? UString() : Format(u"L%d", {I}));
  }
  struct TCase {
    // The raw number rather than the enumerator, so that the table can also hold values such as
    // 255.
    std::uint8_t Content;
    UStringView WithPlan, WithoutPlan;
  };
  // Without a plan a pure label column becomes empty, while a composed one keeps its suffix with
  // the leading blank: content 14 gives "L2 Kürzel" with the plan and " Kürzel" without.
  const TCase Cases[] = {
      {0, u"Datum", u"Datum"},
      {1, u"Tag", u"Tag"},
      {2, u"L10", u""},
      {3, u" K\u00FCrzel", u" K\u00FCrzel"},
      {4, u" Name", u" Name"},
      {5, u"L6", u""},
      {6, u"L4", u""},
      {7, u"L0", u""},
      {8, u"Fehlt", u"Fehlt"},
      {9, u"VQualit\u00E4t", u"VQualit\u00E4t"},
      {10, u"Mitteilung", u"Mitteilung"},
      {11, u"Info", u"Info"},
      {12, u"Art", u"Art"},
      {13, u"Zeit", u"Zeit"},
      {14, u"L2 K\u00FCrzel", u" K\u00FCrzel"},
      {15, u"L2 Name", u" Name"},
      {16, u"Bemerkung", u"Bemerkung"},
      {17, u"L15", u""},
      {18, u"L16", u""},
      {19, u"Stunden", u"Stunden"},
      {20, u"L18", u""},
      {21, u"L19", u""},
      {22, u"L17 K\u00FCrzel", u" K\u00FCrzel"},
      {23, u"L17 Name", u" Name"},
      {24, u"VLehrerart", u"VLehrerart"},
      {25, u"Info", u"Info"},
      {255, u"Info", u"Info"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Content));
    const auto Content = static_cast<TVELVertretungslisteSpalteninhalt>(C.Content);
    EXPECT_EQ(GetSpalteninhaltCaption(&B.Plan(), Content), C.WithPlan);
    EXPECT_EQ(GetSpalteninhaltCaption(nullptr, Content), C.WithoutPlan);
  }
  // The table goes by number alone. These two lines tie rows 9 and 24 to their enumerators, so a
  // reordered enum fails here by name.
  EXPECT_EQ(static_cast<int>(siVQualität), 9);
  EXPECT_EQ(static_cast<int>(siVLehrerArt), 24);
}

TEST_F(VELSpaltenCaptionTest, TimeAccountColumns) {
  // The position in this array is the numeric value of the column, so the order of the rows must
  // follow the enum. Positions 6 and 7 share one caption.
  const UStringView Expected[] = {u"K\u00FCrzel",     u"Operator", u"Stunden",  u"Schl\u00FCssel",
                                  u"Bezeichnung", u"Grund",    u"Bemerkung", u"Bemerkung"};
  for (std::uint8_t I = 0; I < std::size(Expected); ++I) {
    EXPECT_EQ(GetSollIstSpalteninhaltCaption(
                  &B.Plan(), static_cast<TVELLehrerSollIstVergleichSpalteninhalt>(I)),
              Expected[I])
        << static_cast<int>(I);
  }
  EXPECT_EQ(GetSollIstSpalteninhaltCaption(nullptr, lsivGrund), u"Grund");
  // A number far beyond the eight of the table gets "Bemerkung", the caption of the last two, and
  // needs no plan for it.
  EXPECT_EQ(GetSollIstSpalteninhaltCaption(
                nullptr, static_cast<TVELLehrerSollIstVergleichSpalteninhalt>(200)),
            u"Bemerkung");
}

// --- Filters ----------------------------------------------------------------------------------

// Entries made by hand, each named by its Bemerkung: classes 5a (team T1,
// building G1) and 5b (team T2), teachers MUE (T1), SCH (T2) and KOL, rooms
// R1 (G1) and R2 (G2).
class VELVertretungslistenFilterTest : public ModelTest {
protected:
  // Gaps in this plan matter to the filter table: KOL has no team and 5b no building, so neither
  // can be kept by a team or by a class's building. Objects are fetched again by code later on,
  // which works only if a code yields the same object each time.
  VELVertretungslistenFilterTest() {
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(velMonday, velFriday);
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}});
    B.Class(u"5a")->SetTeam(B.Team(u"T1"));
    B.Class(u"5a")->SetGebaeude(B.Building(u"G1"));
    B.Class(u"5b")->SetTeam(B.Team(u"T2"));
    B.Teacher(u"MUE")->Teams().Add(B.Team(u"T1"));
    B.Teacher(u"SCH")->Teams().Add(B.Team(u"T2"));
    B.Room(u"R1")->SetGebaeude(B.Building(u"G1"));
    B.Room(u"R2")->SetGebaeude(B.Building(u"G2"));
    Math = B.Lesson(*B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}}),
                    velMonday, 0);
  }

  // The entry goes into the list before it is filled, and an owning list frees it from then on.
  // The returned reference is good only while the entry stays in the list. Without a start time it
  // runs from 08:00 to 08:45; a null change leaves it without one.
  TVELPlaneintrag& Add(TVELPlanEintragListe& AList, UStringView AName, TVELAenderung* AChange,
                       TVELDateTime AStart = At(Sep14, u"08:00")) {
    auto* const Entry = new TVELPlaneintrag();
    AList.Add(Entry);
    Entry->SetBemerkung(AName);
    Entry->SetStart(AStart);
    Entry->SetFinish(AStart + Hm(u"00:45"));
    if (AChange != nullptr) {
      Entry->Aenderungen().Add(AChange);
    }
    return *Entry;
  }

  // Makes ten new entries on each call, since the filters alter the list they get. Each entry
  // differs from the others in the one trait some filter looks at, so a new entry or a changed
  // trait means going through every Kept list of the table.
  std::unique_ptr<TVELPlanEintragListe> Fixture() {
    auto List = std::make_unique<TVELPlanEintragListe>(true);
    TVELPlaneintrag& Plain = Add(*List, u"plain", nullptr);
    Plain.SetTermin(Math);
    Plain.Klassen().Add(B.Class(u"5a"));
    Plain.Lehrer().Add(B.Teacher(u"MUE"));
    Plain.Raeume().Add(B.Room(u"R1"));

    // The only entry with a new teacher and the only one with a missing teacher. It alone stays
    // when entries without new teachers go, and it alone goes when SCH as new teacher or KOL as
    // missing teacher is removed.
    TVELPlaneintrag& Substituted = Add(*List, u"substituted", B.Change(Math, Sep14, Sep14 + 1));
    Substituted.Klassen().Add(B.Class(u"5b"));
    Substituted.Lehrer().Add(B.Teacher(u"SCH"));
    Substituted.NeueLehrer().Add(B.Teacher(u"SCH"));
    Substituted.FehlendeLehrer().Add(B.Teacher(u"KOL"));
    Substituted.Raeume().Add(B.Room(u"R2"));

    // 5a stands only among the missing classes here. The building filter for G1 still keeps the
    // entry, while the class team filter for T1 drops it, as that one goes by the classes present.
    TVELPlaneintrag& Extra =
        Add(*List, u"extra", B.Change<TVELZusatzunterricht>(nullptr, Sep14, Sep14 + 1));
    Extra.FehlendeKlassen().Add(B.Class(u"5a"));
    Extra.Lehrer().Add(B.Teacher(u"KOL"));

    TVELPlaneintrag& Message =
        Add(*List, u"message", B.Change<TVELMitteilung>(nullptr, Sep14, Sep14 + 1));
    // The class is marked as missing, yet RemoveMissingClassEntries and the removal of 5a as
    // missing class both keep this entry, because its change is a message.
    Message.SetKlasseFehlt(true);
    Message.FehlendeKlassen().Add(B.Class(u"5a"));

    // Only the change is short: the entry itself keeps the default 08:00 to 08:45, just like the
    // whole-day message above. RemoveWholeDayMessages must therefore look at the change's times,
    // not at the entry's.
    Add(*List, u"short message",
        B.Change<TVELMitteilung>(nullptr, At(Sep14, u"10:00"), At(Sep14, u"11:00")));

    // 5a is both present and missing on this entry. It is the one entry that goes when missing
    // classes are removed, and the class filters still keep it.
    TVELPlaneintrag& Away = Add(*List, u"class away", B.Change(Math, Sep14, Sep14 + 1));
    Away.SetKlasseFehlt(true);
    Away.Klassen().Add(B.Class(u"5a"));
    Away.FehlendeKlassen().Add(B.Class(u"5a"));
    Away.Lehrer().Add(B.Teacher(u"MUE"));

    Add(*List, u"supervision", B.Change<TVELAufsichtsVertretung>(nullptr, Sep14, Sep14 + 1))
        .Lehrer()
        .Add(B.Teacher(u"SCH"));

    // The one entry that RemoveChangesWithoutClasses drops: it has a change and no class. The
    // supervision, the extra lesson and the messages have no class either, but their kinds of
    // change are spared.
    Add(*List, u"room change", B.Change<TVELRaumaenderung>(Math, Sep14, Sep14 + 1))
        .Raeume()
        .Add(B.Room(u"R2"));

    TVELPlaneintrag& Again = Add(*List, u"plain again", nullptr);
    Again.Assign(&Plain);
    // Named after Assign, so that a name taken over from the source cannot stay. The two entries
    // then differ in name only, and RemoveDuplicateEntries still treats them as equal.
    Again.SetBemerkung(u"plain again");

    // Same lesson, class and teacher as the first entry, but a week later and without the room, so
    // it must survive the removal of duplicates.
    TVELPlaneintrag& Later = Add(*List, u"plain later", nullptr, At(Sep14 + 7, u"08:00"));
    Later.SetTermin(Math);
    Later.Klassen().Add(B.Class(u"5a"));
    Later.Lehrer().Add(B.Teacher(u"MUE"));
    return List;
  }

  // Returns the names in list order, so that comparing two results checks the order as well as the
  // selection.
  static std::vector<std::string> Names(const TVELPlanEintragListe& AList) {
    std::vector<std::string> Result;
    for (std::int32_t I = 0; I < AList.Count(); ++I) {
      Result.push_back(ToUtf8(AList.GetItem(I)->Bemerkung()));
    }
    return Result;
  }

  TPlanBuilder B;
  TVELTermin* Math = nullptr;
};

// Runs each filter on its own new list and compares the names left, in order. A filter without a
// criterion, that is a null team list, an empty team list, a null building or an unknown kind
// number, must leave the list whole.
TEST_F(VELVertretungslistenFilterTest, EachFilterKeepsTheOrderOfWhatStays) {
  TTesselDataPtr<TVELTeamsliste> T1 = TVELTeamsliste::Create(nullptr, false);
  T1->Add(B.Team(u"T1"));
  TTesselDataPtr<TVELTeamsliste> T2 = TVELTeamsliste::Create(nullptr, false);
  T2->Add(B.Team(u"T2"));
  TTesselDataPtr<TVELTeamsliste> NoTeams = TVELTeamsliste::Create(nullptr, false);
  TTesselDataPtr<TVELLehrerliste> Mue = TVELLehrerliste::Create(nullptr, false);
  Mue->Add(B.Teacher(u"MUE"));
  const std::vector<std::string> All = Names(*Fixture());

  using TFilter = std::function<void(TVELPlanEintragListe&)>;
  struct TCase {
    const char* Name;
    TFilter Filter;
    std::vector<std::string> Kept; // empty: every entry
  };
  // The kind passed to RemoveEntriesOfObject is 0 for a missing class, 1 for a new teacher and 2
  // for a missing teacher; 3 matches nothing. The lambdas capture by reference, so the team and
  // teacher lists above must outlive this table.
  const TCase Cases[] = {
      {"without classes", RemoveEntriesWithoutClasses,
       {"plain", "substituted", "class away", "plain again", "plain later"}},
      {"without new teachers", RemoveEntriesWithoutNewTeachers, {"substituted"}},
      {"missing teacher KOL",
       [&](TVELPlanEintragListe& L) { RemoveEntriesOfObject(2, B.Teacher(u"KOL"), L); },
       {"plain", "extra", "message", "short message", "class away", "supervision", "room change",
        "plain again", "plain later"}},
      {"new teacher SCH",
       [&](TVELPlanEintragListe& L) { RemoveEntriesOfObject(1, B.Teacher(u"SCH"), L); },
       {"plain", "extra", "message", "short message", "class away", "supervision", "room change",
        "plain again", "plain later"}},
      {"missing class 5a, not an extra lesson or message",
       [&](TVELPlanEintragListe& L) { RemoveEntriesOfObject(0, B.Class(u"5a"), L); },
       {"plain", "substituted", "extra", "message", "short message", "supervision", "room change",
        "plain again", "plain later"}},
      {"unknown kind", [&](TVELPlanEintragListe& L) { RemoveEntriesOfObject(3, B.Class(u"5a"), L); },
       {}},
      {"whole-day messages", RemoveWholeDayMessages,
       {"plain", "substituted", "extra", "short message", "class away", "supervision",
        "room change", "plain again", "plain later"}},
      {"changes without classes", RemoveChangesWithoutClasses,
       {"plain", "substituted", "extra", "message", "short message", "class away", "supervision",
        "plain again", "plain later"}},
      {"missing their class", RemoveMissingClassEntries,
       {"plain", "substituted", "extra", "message", "short message", "supervision", "room change",
        "plain again", "plain later"}},
      {"class team T1", [&](TVELPlanEintragListe& L) { FilterEntriesByClassTeams(L, T1.get()); },
       {"plain", "class away", "plain again", "plain later"}},
      {"class teams none", [&](TVELPlanEintragListe& L) { FilterEntriesByClassTeams(L, nullptr); },
       {}},
      {"class teams empty",
       [&](TVELPlanEintragListe& L) { FilterEntriesByClassTeams(L, NoTeams.get()); }, {}},
      {"teacher team T2", [&](TVELPlanEintragListe& L) { FilterEntriesByTeacherTeams(L, T2.get()); },
       {"substituted", "supervision"}},
      {"other teachers than MUE",
       [&](TVELPlanEintragListe& L) { RemoveEntriesOfOtherTeachers(L, *Mue); },
       {"plain", "class away", "plain again", "plain later"}},
      {"building G1",
       [&](TVELPlanEintragListe& L) { FilterEntriesByBuilding(B.Building(u"G1"), L); },
       {"plain", "extra", "message", "class away", "plain again", "plain later"}},
      {"no building", [&](TVELPlanEintragListe& L) { FilterEntriesByBuilding(nullptr, L); }, {}},
      {"duplicates", RemoveDuplicateEntries,
       {"plain", "substituted", "extra", "message", "short message", "class away", "supervision",
        "room change", "plain later"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TVELPlanEintragListe> List = Fixture();
    C.Filter(*List);
    // An empty Kept stands for the full list, so this table cannot express a filter that removes
    // everything; such a case needs a test of its own.
    EXPECT_EQ(Names(*List), C.Kept.empty() ? All : C.Kept);
  }
}

TEST_F(VELVertretungslistenFilterTest, DuplicatesOfManyEntriesGoInOnePass) {
  // The same lesson on 500 days, every day twice, with and without change.
  TVELAenderung* const Change = B.Change(Math, Sep14, Sep14 + 1);
  TVELPlanEintragListe List(true);
  for (int Round = 0; Round < 2; ++Round) {
    // The second round repeats the first, so equal entries lie 500 places apart and comparing
    // neighbours would not find them. Even days carry the change in both rounds, odd days in
    // neither.
    for (int Day = 0; Day < 500; ++Day) {
      TVELPlaneintrag& E = Add(List, Round == 0 ? u"first" : u"second",
                               Day % 2 == 0 ? Change : nullptr, At(Sep14 + Day, u"08:00"));
      E.SetTermin(Math);
    }
  }
  RemoveDuplicateEntries(List);
  ASSERT_EQ(List.Count(), 500);
  for (std::int32_t I = 0; I < List.Count(); ++I) {
    EXPECT_EQ(List.GetItem(I)->Bemerkung(), u"first");
    EXPECT_DOUBLE_EQ(List.GetItem(I)->Start(), At(Sep14 + I, u"08:00"));
  }
}

TEST_F(VELVertretungslistenFilterTest, AListThatDoesNotOwnItsEntriesOnlyLetsGoOfThem) {
  std::unique_ptr<TVELPlanEintragListe> Owner = Fixture();
  // Created without ownership: removing an entry from it must not delete the entry, or Owner would
  // free the same object a second time.
  TVELPlanEintragListe View(false);
  for (std::int32_t I = 0; I < Owner->Count(); ++I) {
    View.Add(Owner->GetItem(I));
  }
  RemoveEntriesWithoutNewTeachers(View);
  // The entry left is "substituted", the only one with a new teacher.
  ASSERT_EQ(View.Count(), 1);
  EXPECT_EQ(Owner->Count(), 10); // the owner still frees them all
}

// --- Collections ------------------------------------------------------------------------------

// 5a's mathematics with MUE in R1 (row 1) and 5b's German with SCH in R2
// (row 2), both on Mondays.
class VELVertretungslistenTest : public ModelTest {
protected:
  // 5a has no team and neither class has a building, so a team filter can only match 5b and a
  // building filter has to go by the rooms. Row 3 holds no lesson; it is there for the split test
  // and leaves the break from 09:35 to 09:55 for the supervision.
  VELVertretungslistenTest() {
    B.Period(Ymd(2026, 9, 2), Ymd(2027, 1, 29)).SchoolWeek(velMonday, velFriday);
    B.Validity(Ymd(2026, 9, 2), Ymd(2027, 1, 29));
    B.Rows({{u"1", u"08:00", u"08:45"}, {u"2", u"08:50", u"09:35"}, {u"3", u"09:55", u"10:40"}});
    B.Class(u"5b")->SetTeam(B.Team(u"T2"));
    B.Room(u"R1")->SetGebaeude(B.Building(u"G1"));
    B.Room(u"R2")->SetGebaeude(B.Building(u"G2"));
    Math = B.Lesson(
        *B.Event({.Subject = u"M", .Classes = {u"5a"}, .Teachers = {u"MUE"}, .Rooms = {u"R1"}}),
        velMonday, 0);
    German = B.Lesson(
        *B.Event({.Subject = u"D", .Classes = {u"5b"}, .Teachers = {u"SCH"}, .Rooms = {u"R2"}}),
        velMonday, 1);
  }

  // KOL for the lesson's teacher on the lesson's Monday, closed.
  TVELVertretung* StandIn(TVELTermin* ALesson, TVELDate AMonday, UStringView AFrom,
                          UStringView ATo, UStringView AMissing) {
    TVELVertretung* const Change = B.Change(ALesson, At(AMonday, AFrom), At(AMonday, ATo),
                                            {B.Teacher(u"KOL")}, {B.Teacher(AMissing)});
    // Only a finished change is listed by the collecting functions, so without this line the tests
    // would find nothing.
    Change->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
    return Change;
  }

  // Keeps the order of the arguments. With no arguments it gives an empty list, not null, which
  // the tests use for "no object".
  TTesselDataPtr<TVELStammobjektliste> Objects(std::initializer_list<TVELStammobjekt*> AObjects) {
    TTesselDataPtr<TVELStammobjektliste> Result = TVELStammobjektliste::Create(nullptr, false);
    for (TVELStammobjekt* const Object : AObjects) {
      Result->Add(Object);
    }
    return Result;
  }

  TPlanBuilder B;
  TVELTermin* Math = nullptr;
  TVELTermin* German = nullptr;
};

TEST_F(VELVertretungslistenTest, ObjectsTeamsAndBuilding) {
  TVELVertretung* const ForMath = StandIn(Math, Sep14, u"08:00", u"08:45", u"MUE");
  StandIn(German, Sep14, u"08:50", u"09:35", u"SCH")
      ->SetAenderungsstatus(TVELAenderungsStatus::aeOpen); // not decided yet
  TTesselDataPtr<TVELTeamsliste> T2 = TVELTeamsliste::Create(nullptr, false);
  T2->Add(B.Team(u"T2"));
  TTesselDataPtr<TVELStammobjektliste> Both = Objects({B.Class(u"5a"), B.Class(u"5b")});

  TVELPlanEintragListe List(true);
  // The last two flags admit class absences and supervisions, as the tests further down show. The
  // return value tells whether the list holds entries afterwards.
  EXPECT_TRUE(CollectSubstitutionEntries(B.Plan(), *Both, List, Sep14, Sep14 + 1, true, false,
                                         false, nullptr, nullptr));
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.GetItem(0)->Aenderung(), ForMath);
  // Team T2 leaves 5b, whose change is open.
  EXPECT_FALSE(CollectSubstitutionEntries(B.Plan(), *Both, List, Sep14, Sep14 + 1, true, false,
                                          false, T2.get(), nullptr));
  EXPECT_EQ(List.Count(), 0);
  // The building of R2 leaves nothing of 5a's change in R1; that of R1 keeps it.
  EXPECT_FALSE(CollectSubstitutionEntries(B.Plan(), *Both, List, Sep14, Sep14 + 1, true, false,
                                          false, nullptr, B.Building(u"G2")));
  // The same list is used again on purpose: a new collection replaces what an earlier one left, so
  // the count is 1 and does not add up.
  EXPECT_TRUE(CollectObjectSubstitutionEntries(*B.Class(u"5a"), List, Sep14, Sep14 + 1, true, false,
                                               false, nullptr, B.Building(u"G1")));
  EXPECT_EQ(List.Count(), 1);
}

TEST_F(VELVertretungslistenTest, NoObjectLeftLeavesTheListAsItWas) {
  StandIn(Math, Sep14, u"08:00", u"08:45", u"MUE");
  TTesselDataPtr<TVELTeamsliste> T2 = TVELTeamsliste::Create(nullptr, false);
  T2->Add(B.Team(u"T2"));
  TVELPlanEintragListe List(true);
  List.Add(new TVELPlaneintrag());
  // With no object to collect for, the list is not even emptied, and the result only reports what
  // it holds: true for the one entry put in by hand, false for an empty list.
  EXPECT_TRUE(CollectSubstitutionEntries(B.Plan(), *Objects({}), List, Sep14, Sep14 + 1, true,
                                         true, true, nullptr, nullptr));
  // 5a has no team, so the filter for T2 removes it before anything is collected. This ends like
  // the empty selection above, although a finished change for 5a exists.
  EXPECT_TRUE(CollectSubstitutionEntries(B.Plan(), *Objects({B.Class(u"5a")}), List, Sep14,
                                         Sep14 + 1, true, true, true, T2.get(), nullptr));
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.GetItem(0)->Aenderung(), nullptr);
  TVELPlanEintragListe Empty(true);
  EXPECT_FALSE(CollectSubstitutionEntries(B.Plan(), *Objects({}), Empty, Sep14, Sep14 + 1, true,
                                          true, true, nullptr, nullptr));
}

TEST_F(VELVertretungslistenTest, ClassAbsencesOfClassesAndOfTeachers) {
  // 5a and 5b are away on Monday 21 September.
  const TVELDate Sep21 = Sep14 + 7;
  B.ClassAbsence(u"5a", Sep21, Sep21 + 1);
  B.ClassAbsence(u"5b", Sep21, Sep21 + 1);
  TVELPlanEintragListe List(true);
  // No change exists on this day, so the class's absence is the only source of an entry, and with
  // its flag off the result is empty.
  EXPECT_FALSE(CollectSubstitutionEntries(B.Plan(), *Objects({B.Class(u"5a")}), List, Sep21,
                                          Sep21 + 1, true, false, false, nullptr, nullptr));
  EXPECT_TRUE(CollectSubstitutionEntries(B.Plan(), *Objects({B.Class(u"5a")}), List, Sep21,
                                         Sep21 + 1, true, true, false, nullptr, nullptr));
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.GetItem(0)->Termin(), Math);
  // For a teacher: every class's absence entries, then only his own lessons.
  EXPECT_TRUE(CollectSubstitutionEntries(B.Plan(), *Objects({B.Teacher(u"SCH")}), List, Sep21,
                                         Sep21 + 1, true, true, false, nullptr, nullptr));
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.GetItem(0)->Termin(), German);
}

// The change can be reached through both the teacher replaced and the substitute. Whichever object
// is asked for, it must come up once, and not at all with the supervision flag off.
TEST_F(VELVertretungslistenTest, ASupervisionSubstitutionIsListedOnce) {
  TVELAufsicht* const Supervision = B.Supervision(u"Hof", u"MUE", velMonday, u"09:35", u"09:55");
  TVELAufsichtsVertretung* const Change = B.Change<TVELAufsichtsVertretung>(
      Supervision, At(Sep14, u"09:35"), At(Sep14, u"09:55"), {B.Teacher(u"SCH")});
  Change->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  struct TCase {
    const char* Name;
    TVELStammobjekt* Object;
    bool WithSupervisions;
    std::int32_t Count;
  };
  const TCase Cases[] = {
      {"the supervising teacher", B.Teacher(u"MUE"), true, 1},
      {"the substitute", B.Teacher(u"SCH"), true, 1},
      {"a class: every teacher's", B.Class(u"5b"), true, 1},
      {"without supervisions", B.Teacher(u"MUE"), false, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TVELPlanEintragListe List(true);
    CollectSubstitutionEntries(B.Plan(), *Objects({C.Object}), List, Sep14, Sep14 + 1, true, false,
                               C.WithSupervisions, nullptr, nullptr);
    ASSERT_EQ(List.Count(), C.Count);
    // The case without supervisions leaves the list empty, so there is no first entry to read.
    if (C.Count > 0) {
      EXPECT_EQ(List.GetItem(0)->Aenderung(), Change);
    }
  }
}

// The result is the number of days from the start date to the day found, and 0 means none. The
// last flag makes the search stop at the first school day even if that day has no entries.
TEST_F(VELVertretungslistenTest, NextSubstitutionDayFromAFriday) {
  TTesselDataPtr<TVELStammobjektliste> Class = Objects({B.Class(u"5a")});
  TVELPlanEintragListe List(true);
  List.Add(new TVELPlaneintrag()); // emptied first
  // No entries in the week after Friday 18 September.
  EXPECT_EQ(FindNextSubstitutionDay(B.Plan(), *Class, List, nullptr, true, true, false,
                                    Sep18 + 7, Sep18),
            0);
  EXPECT_EQ(List.Count(), 0);
  // The time of day does not shorten the count: from Friday 10:00 to Monday is still 3 days.
  EXPECT_EQ(FindNextSubstitutionDay(B.Plan(), *Class, List, nullptr, true, true, true, Sep18 + 7,
                                    At(Sep18, u"10:00")),
            3); // Monday
  // A change on Tuesday: four days on, unless the first school day stops the search.
  TVELVertretung* const Tuesday = StandIn(Math, Sep18 + 4, u"08:00", u"08:45", u"MUE");
  // Tuesday 22 September is 18 + 4. Monday, at 3, has no entries and is passed over, and the list
  // then holds the entries of the day found.
  EXPECT_EQ(FindNextSubstitutionDay(B.Plan(), *Class, List, nullptr, true, true, false,
                                    Sep18 + 7, Sep18),
            4);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.GetItem(0)->Aenderung(), Tuesday);
  // With the flag set the search ends on Monday, before it reaches Tuesday's change, so it returns
  // 3 with an empty list.
  EXPECT_EQ(FindNextSubstitutionDay(B.Plan(), *Class, List, nullptr, true, true, true, Sep18 + 7,
                                    Sep18),
            3);
  EXPECT_EQ(List.Count(), 0);
  // The end date's day is the last one looked at.
  EXPECT_EQ(FindNextSubstitutionDay(B.Plan(), *Class, List, nullptr, true, true, false,
                                    Sep18 + 3, Sep18),
            0);
  // The end at 07:00 lies before the change's start at 08:00, yet Tuesday is still searched in
  // full: only the day of the end date counts.
  EXPECT_EQ(FindNextSubstitutionDay(B.Plan(), *Class, List, nullptr, true, true, false,
                                    At(Sep18 + 4, u"07:00"), Sep18),
            4);
}

// From 2026 to 9999 there are some 2.9 million days. The search must give up once no change lies
// ahead instead of collecting for each of them.
TEST_F(VELVertretungslistenTest, NextSubstitutionDayFarAheadEndsWithTheChanges) {
  TTesselDataPtr<TVELStammobjektliste> Class = Objects({B.Class(u"5a")});
  TVELPlanEintragListe List(true);
  // A school week without days, and an end date thousands of years on.
  EXPECT_EQ(FindNextSubstitutionDay(B.Plan(), *Class, List, nullptr, true, true, false,
                                    Ymd(9999, 12, 31), Sep18),
            0);
  // Without any school day, stopping at the first one can never happen, so this flag alone would
  // not end the search.
  B.SchoolWeek(velNoDay, velNoDay);
  EXPECT_EQ(FindNextSubstitutionDay(B.Plan(), *Class, List, nullptr, true, true, true,
                                    Ymd(9999, 12, 31), Sep18),
            0);
}

// An entry that spans several rows is cut into one entry per row, each limited to its row's times.
// Breaks between rows belong to no piece.
TEST_F(VELVertretungslistenTest, ATwoRowEntryBecomesTwoEntries) {
  TVELVertretung* const Change = StandIn(Math, Sep14, u"08:00", u"09:35", u"MUE");
  TVELPlanEintragListe List(true);
  auto Add = [&](UStringView AFrom, UStringView ATo) {
    auto* const Entry = new TVELPlaneintrag();
    List.Add(Entry);
    Entry->Klassen().Add(B.Class(u"5a"));
    Entry->Aenderungen().Add(Change);
    Entry->SetChanges(true);
    Entry->SetStart(At(Sep14, AFrom));
    Entry->SetFinish(At(Sep14, ATo));
  };
  Add(u"08:00", u"09:35"); // rows 1 and 2
  Add(u"08:00", u"08:45"); // ends where its row ends
  Add(u"08:50", u"10:40"); // rows 2 and 3
  SplitPlaneintraegeByRows(B.Plan(), List);
  struct TPiece {
    UStringView From, To;
  };
  // The three entries give 2 + 1 + 2 pieces, in place of the originals and in their order. The
  // third, 08:50 to 10:40, becomes 08:50 to 09:35 and 09:55 to 10:40, so the break drops out.
  const TPiece Expected[] = {{u"08:00", u"08:45"}, {u"08:00", u"08:45"}, {u"08:50", u"09:35"},
                             {u"08:50", u"09:35"}, {u"09:55", u"10:40"}};
  ASSERT_EQ(List.Count(), 5);
  for (std::int32_t I = 0; I < 5; ++I) {
    SCOPED_TRACE(I);
    const TVELPlaneintrag* const Entry = List.GetItem(I);
    // Times are fractions of a day in floating point, so the comparison allows for rounding.
    EXPECT_DOUBLE_EQ(Entry->Start(), At(Sep14, Expected[I].From));
    EXPECT_DOUBLE_EQ(Entry->Finish(), At(Sep14, Expected[I].To));
    // Each piece must carry the change, the flag and the classes of its source, not only the first
    // one.
    EXPECT_EQ(Entry->Aenderung(), Change);
    EXPECT_TRUE(Entry->Changes());
    EXPECT_EQ(Entry->Klassen().Count(), 1);
  }
}

TEST_F(VELVertretungslistenTest, CollectingChangesNothingInThePlan) {
  StandIn(Math, Sep14, u"08:00", u"08:45", u"MUE");
  B.ClassAbsence(u"5b", Sep14, Sep14 + 1);
  TVELAufsicht* const Supervision = B.Supervision(u"Hof", u"MUE", velMonday, u"09:35", u"09:55");
  B.Change<TVELAufsichtsVertretung>(Supervision, At(Sep14, u"09:35"), At(Sep14, u"09:55"),
                                    {B.Teacher(u"SCH")})
      ->SetAenderungsstatus(TVELAenderungsStatus::aeFinished);
  // Taken after the set-up and before the first collection, so that any difference later comes
  // from the calls under test.
  const std::string Before = SavedXML(B.Plan());
  TVELPlanEintragListe List(true);
  // All teachers, a whole week, every flag on and a building filter, so that this one call goes
  // through the lessons, absences, supervisions and filters together.
  CollectSubstitutionEntries(B.Plan(), B.Plan().Lehrer(), List, Sep14, Sep14 + 7, true, true, true,
                             nullptr, B.Building(u"G1"));
  FindNextSubstitutionDay(B.Plan(), B.Plan().Klassen(), List, nullptr, true, true, false,
                          Sep14 + 14, Sep14 - 3);
  // Works on whatever the search before it left in the list, so the order of these three calls
  // matters.
  SplitPlaneintraegeByRows(B.Plan(), List);
  // An empty text means both documents are equal; otherwise the failure shows the first place
  // where they differ.
  EXPECT_EQ(FirstDifference(SavedXML(B.Plan()), Before), "");
}

} // namespace
} // namespace velora
