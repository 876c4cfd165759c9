// Statistics, team and building tests, the event category of a class and the
// code lists of resources, leaderships and rooms.
#include "PlanBuilder.h"

#include "model/VELDatenfunktionen.h"

namespace velora::modeltest {
namespace {

using enum TVELDay;

// The builder is a member, so each test starts with a fresh plan and codes such as 5a or M can be
// reused from test to test. Within one test, asking B for a code again yields the same object; the
// tests rely on this both to change an object later and to compare pointers.
class VELDatenfunktionenTest : public ModelTest {
protected:
  TPlanBuilder B;
};

// The expected masks pin the ordinals: 0b1000101 has bits 0, 2 and 6, and once dtAlle is taken out
// and dtSchueler put in, bits 2, 5 and 6 remain. Moving dtAlle or dtSchueler to another place in
// the enum breaks these literals.
TEST(VELDataTypesTest, EachKindIsTheBitOfItsOrdinal) {
  using enum TVELDataType;
  TVELDataTypes Types{dtAlle, dtLehrer, dtRessourcen};
  EXPECT_EQ(Types.Bits(), 0b1000101);
  EXPECT_TRUE(Types.Contains(dtLehrer));
  EXPECT_FALSE(Types.Contains(dtKlassen));
  Types.Exclude(dtAlle);
  Types.Include(dtSchueler);
  EXPECT_EQ(Types.Bits(), 0b1100100);
  EXPECT_TRUE(TVELDataTypes().IsEmpty());
}

TEST_F(VELDatenfunktionenTest, WhatCountsForStatistics) {
  TVELKlasse* const Away = B.Class(u"5x");
  Away->SetNichtVerfuegbar(true);
  B.Class(u"5y")->SetKeineStatistik(true);
  B.Subject(u"AG")->SetKeineStatistik(true);
  // Adds the ignore attribute to those the event already has, by changing a local set and writing
  // it back through the setter. It returns the event so that the call can stand inside the table
  // below.
  auto Ignored = [](TVELVeranstaltung* AnEvent) {
    TVELVeranstaltungsattribute Attributes = AnEvent->Veranstaltungsattribute();
    Attributes.Include(TVELVeranstaltungsattribut::vmIgnoriereStatistik);
    AnEvent->SetVeranstaltungsattribute(Attributes);
    return AnEvent;
  };
  struct TCase {
    const char* Name;
    TVELVeranstaltung* Event;
    bool Klassen, Counts;
  };
  // The rows show the precedence. An event without a subject counts even when it is marked ignored
  // and its only class is unavailable. With a subject, the event must not be ignored, the subject
  // must not be excluded, and HatStatistikKlassen must hold. That function accepts an event with
  // no classes or with at least one class that counts, so 5x together with 5a passes while 5x
  // alone fails.
  const TCase Cases[] = {
      {"no subject, ignored", Ignored(B.Event({.Classes = {u"5x"}})), false, true},
      {"no classes", B.Event({.Subject = u"M"}), true, true},
      {"only class unavailable", B.Event({.Subject = u"M", .Classes = {u"5x"}}), false, false},
      {"only class excluded", B.Event({.Subject = u"M", .Classes = {u"5y"}}), false, false},
      {"one class counts", B.Event({.Subject = u"M", .Classes = {u"5x", u"5a"}}), true, true},
      {"subject excluded", B.Event({.Subject = u"AG", .Classes = {u"5a"}}), true, false},
      {"event ignored", Ignored(B.Event({.Subject = u"M", .Classes = {u"5a"}})), true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(HatStatistikKlassen(*C.Event), C.Klassen);
    EXPECT_EQ(IsStatistikVeranstaltung(*C.Event), C.Counts);
  }
  // The same rule asked of a class directly, without an event: 5x fails because it is unavailable,
  // and 5a has neither flag set.
  EXPECT_FALSE(IsStatistikKlasse(*Away));
  EXPECT_TRUE(IsStatistikKlasse(*B.Class(u"5a")));
}

TEST_F(VELDatenfunktionenTest, EventCategoryFromTheClassLessonsTable) {
  TVELPlan& P = B.Plan();
  FillKeys(P);
  TVELUnterrichtsform* const Form = KeyOf<TVELUnterrichtsform>(P);
  TVELVeranstaltungskategorie* const Category = KeyOf<TVELVeranstaltungskategorie>(P);
  TVELStundentafel* const Table = AddMaster<TVELStundentafel>(P.Stundentafeln(), P, u"ST");
  // An entry of another form first, then the matching one, then a second match.
  TVELStundentafelEintrag* const Other = AddTo<TVELStundentafelEintrag>(Table->Eintraege(), P);
  // This entry has the right subject but a form the event was not given, and no category is set on
  // it. A lookup by subject alone would stop here and miss Category.
  Other->SetFach(B.Subject(u"M"));
  Other->SetUnterrichtsform(Form);
  TVELStundentafelEintrag* const Match = AddTo<TVELStundentafelEintrag>(Table->Eintraege(), P);
  Match->SetFach(B.Subject(u"M"));
  Match->SetVeranstaltungskategorie(Category);
  // No category is set on this second match, so a lookup that let the last match win would not
  // return Category.
  AddTo<TVELStundentafelEintrag>(Table->Eintraege(), P)->SetFach(B.Subject(u"M"));

  TVELVeranstaltung* const Event = B.Event({.Subject = u"M", .Classes = {u"5a"}});
  TVELKlasse* const Class = B.Class(u"5a");
  EXPECT_EQ(GetVeranstaltungskategorie(*Class, *Event), nullptr); // no lessons table
  Class->SetStundentafel(Table);
  EXPECT_EQ(GetVeranstaltungskategorie(*Class, *Event), Category);
  // The table has entries for M only, so changing the event's subject to D leaves nothing to
  // match.
  Event->SetFach(B.Subject(u"D"));
  EXPECT_EQ(GetVeranstaltungskategorie(*Class, *Event), nullptr);
}

TEST_F(VELDatenfunktionenTest, TeamMembership) {
  TVELPlan& P = B.Plan();
  TVELTeam* const Team = B.Team(u"T1");
  TVELTeam* const Other = B.Team(u"T2");
  TVELKlasse* const Class = B.Class(u"5a");
  Class->SetTeam(Team);
  TVELLehrer* const Teacher = B.Teacher(u"MUE");
  Teacher->Teams().Add(Team);
  TVELRaum* const Room = B.Room(u"R1");
  TVELRaum* const Bare = B.Room(u"R2"); // no teams
  Room->Teams().Add(Team);
  TVELFach* const Subject = B.Subject(u"M");
  Subject->Teams().Add(Team);
  TVELAufsichtsbereich* const Area = B.Area(u"Hof");
  Area->Teams().Add(Team);
  TVELPeriode* const Periode = B.Periode(u"P1");
  Periode->SetTeam(Team);
  TVELStundentafel* const Table = AddMaster<TVELStundentafel>(P.Stundentafeln(), P, u"ST");
  Table->SetTeam(Team);
  TVELRessource* const Resource = B.Resource(u"Beamer");
  Resource->SetTeam(Team);
  TVELGebaeude* const Building = B.Building(u"G1"); // never in a team

  struct TCase {
    TVELStammobjekt* Object;
    bool InTeam, InTeamReduced;
  };
  // The reduced test knows fewer classes than the full one: room, lessons table, resource and the
  // team itself are in the team for IsInTeam but not for IsInTeamReduced. A team counts as a
  // member of itself.
  const TCase Cases[] = {
      {Class, true, true},   {Teacher, true, true},    {Room, true, false},
      {Bare, false, false},  {Subject, true, true},    {Area, true, true},
      {Periode, true, true}, {Table, true, false},     {Resource, true, false},
      {Team, true, false},   {Building, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(ToUtf8(C.Object->GetDisplayName()));
    EXPECT_EQ(IsInTeam(*C.Object, Team), C.InTeam);
    EXPECT_FALSE(IsInTeam(*C.Object, Other));
    EXPECT_EQ(IsInTeamReduced(*C.Object, Team), C.InTeamReduced);
    // No team means no restriction, so even the building and the room without teams pass.
    EXPECT_TRUE(IsInTeam(*C.Object, nullptr));
  }
  EXPECT_FALSE(IsInTeamReduced(*Room, nullptr)); // not a class the reduced test knows

  // A teams list names the team by GUID.
  auto Copy = TVELTeam::Create(nullptr, Team->ID());
  // Copy is a separate object that shares the ID with Team and was never added to the teacher, so
  // a comparison of pointers would fail here.
  EXPECT_TRUE(IsInTeam(*Teacher, Copy.get()));

  auto Objects = TVELStammobjektliste::Create(nullptr, false);
  Objects->Add(Bare);
  Objects->Add(Room);
  auto Teams = TVELTeamsliste::Create(nullptr, false);
  EXPECT_TRUE(AnyObjectInTeam(*Objects, Team));
  // Null means the opposite of what it does in IsInTeam: there it lets each object pass, here no
  // object is found.
  EXPECT_FALSE(AnyObjectInTeam(*Objects, nullptr));
  EXPECT_FALSE(AnyObjectInTeamReduced(*Objects, Team)); // rooms are not in the reduced test
  // An empty or null team list does not restrict anything, so the answer is true even without a
  // list of objects.
  EXPECT_TRUE(AnyInTeams(nullptr, Teams.get()));
  EXPECT_TRUE(AnyInTeams(Objects.get(), Teams.get())); // an empty team list
  EXPECT_TRUE(IsInAnyTeam(*Bare, Teams.get()));
  EXPECT_TRUE(IsInAnyTeam(*Bare, nullptr));
  // From the first entry on, the list restricts: with T2 alone neither room matches, and adding T1
  // lets R1 through.
  Teams->Add(Other);
  EXPECT_FALSE(AnyInTeams(Objects.get(), Teams.get()));
  EXPECT_FALSE(IsInAnyTeam(*Room, Teams.get()));
  Teams->Add(Team);
  EXPECT_TRUE(AnyInTeams(Objects.get(), Teams.get()));
  EXPECT_TRUE(IsInAnyTeam(*Room, Teams.get()));

  // The result borrows the objects from the source list, so it must not outlive them. R2 has no
  // teams and drops out, which leaves R1.
  auto Filtered = FilterByTeams(*Objects, Teams.get());
  ASSERT_EQ(Filtered->Count(), 1);
  EXPECT_EQ(Filtered->GetItem(0), Room);
  EXPECT_FALSE(Filtered->ItemOwner());
  // Without a team list both rooms are kept, in their original order.
  auto All = FilterByTeams(*Objects, nullptr);
  ASSERT_EQ(All->Count(), 2);
  EXPECT_EQ(All->GetItem(0), Bare);

  // Only 5a was put into T1, and it is named second, so the check has to look past the first
  // class. The lesson gets its classes from its event.
  TVELVeranstaltung* const Event = B.Event({.Subject = u"M", .Classes = {u"5b", u"5a"}});
  TVELTermin* const Lesson = B.Lesson(*Event, velMonday, Hm(u"08:00"), Hm(u"08:45"));
  EXPECT_TRUE(AnyKlasseInTeam(*Lesson, Team));
  EXPECT_FALSE(AnyKlasseInTeam(*Lesson, Other));
}

TEST_F(VELDatenfunktionenTest, BuildingMembership) {
  TVELGebaeude* const Building = B.Building(u"G1");
  TVELKlasse* const Class = B.Class(u"5a");
  Class->SetGebaeude(Building);
  TVELRaum* const Room = B.Room(u"R1");
  TVELRaum* const Elsewhere = B.Room(u"R2");
  TVELLehrer* const Teacher = B.Teacher(u"MUE");
  EXPECT_TRUE(IsImGebaeude(*Class, Building));
  // The room has no building yet; the same question is asked again after SetGebaeude to show that
  // the assignment decides.
  EXPECT_FALSE(IsImGebaeude(*Room, Building));
  Room->SetGebaeude(Building);
  EXPECT_TRUE(IsImGebaeude(*Room, Building));
  // A teacher is not placed in a building here and fails for a given one, but passes when no
  // building is asked for.
  EXPECT_FALSE(IsImGebaeude(*Teacher, Building));
  EXPECT_TRUE(IsImGebaeude(*Teacher, nullptr));

  auto Objects = TVELStammobjektliste::Create(nullptr, false);
  EXPECT_FALSE(AnyImGebaeude(*Objects, Building));
  Objects->Add(Elsewhere);
  EXPECT_FALSE(AnyImGebaeude(*Objects, Building));
  Objects->Add(Room);
  EXPECT_TRUE(AnyImGebaeude(*Objects, Building));
  // As with teams, the list version answers false for null although the single test answers true,
  // so the two cannot be swapped.
  EXPECT_FALSE(AnyImGebaeude(*Objects, nullptr));
}

TEST_F(VELDatenfunktionenTest, TracksAndClassFilters) {
  struct TCase {
    int A, B;
    bool Match;
  };
  // A 5 on one side matches 3 in either order and also 6, whereas 6 does not even match itself.
  // The remaining pairs match when equal: 2 with 2, but not 2 with 3.
  const TCase Cases[] = {{6, 6, false}, {5, 3, true},  {3, 5, true},
                         {2, 2, true},  {2, 3, false}, {5, 6, true}};
  for (const TCase& C : Cases) {
    EXPECT_EQ(TracksMatch(C.A, C.B), C.Match) << C.A << " " << C.B;
  }

  auto Mixed = TVELStammobjektliste::Create(nullptr, false);
  Mixed->Add(B.Class(u"5a"));
  Mixed->Add(B.Room(u"R1"));
  Mixed->Add(B.Room(u"R2"));
  EXPECT_EQ(FindFirstOfClass(*Mixed, &TVELRaum::StaticClass()), B.Room(u"R1"));
  // A null class means no filter, so the first object of the list is returned whatever its type.
  EXPECT_EQ(FindFirstOfClass(*Mixed, nullptr), B.Class(u"5a"));
  EXPECT_EQ(FindFirstOfClass(*Mixed, &TVELLehrer::StaticClass()), nullptr);
  // A class's descendants are of the class.
  EXPECT_EQ(FindFirstOfClass(*Mixed, &TVELPlanobjekt::StaticClass()), B.Class(u"5a"));

  auto Target = TVELStammobjektliste::Create(nullptr, false);
  AddObjekteOfClass(*Mixed, *Target, &TVELRaum::StaticClass());
  ASSERT_EQ(Target->Count(), 2);
  EXPECT_EQ(Target->GetItem(1), B.Room(u"R2"));
  // The target is appended to, not cleared, and duplicates stay: the two rooms from before plus
  // the three objects of the list make 5.
  AddObjekteOfClass(*Mixed, *Target, nullptr);
  EXPECT_EQ(Target->Count(), 5);
}

TEST_F(VELDatenfunktionenTest, CodeTexts) {
  TVELRaum* const R1 = B.Room(u"R1");
  TVELRaum* const R2 = B.Room(u"R2");
  TVELLehrer* const Teacher = B.Teacher(u"MUE");
  B.Resource(u"Beamer")->SetRaum(R1);
  B.Resource(u"Tafel")->SetRaum(R2);
  B.Resource(u"Laptop");
  B.Resource(u"Kamera")->SetRaum(R1);

  TVELVeranstaltung* const Event = B.Event({.Subject = u"M", .Rooms = {u"R1"}});
  // Both event resources repeat ones found earlier, Laptop on the lesson and Beamer in room R1, so
  // neither may show up a second time in the text.
  Event->Ressourcen().Add(B.Resource(u"Laptop"));
  Event->Ressourcen().Add(B.Resource(u"Beamer"));
  TVELTermin* const Lesson = B.Lesson(*Event, velMonday, Hm(u"08:00"), Hm(u"08:45"));
  Lesson->Ressourcen().Add(B.Resource(u"Tafel"));
  Lesson->Ressourcen().Add(B.Resource(u"Laptop"));
  // The room's resources with "#", then the lesson's, then the event's, each once.
  EXPECT_EQ(GetTerminRessourcenText(*Lesson), u"Beamer#, Kamera#, Tafel, Laptop");

  B.Class(u"5a")->SetLehrer2(Teacher);
  B.Class(u"5b")->SetLehrer1(Teacher);
  B.Class(u"5c")->SetLehrer1(Teacher);
  B.Class(u"5c")->SetLehrer2(Teacher);
  B.Class(u"5d");
  // The "(2)" marks a class where the teacher is set as Lehrer2. In 5c he holds both places, so
  // the class is listed twice.
  EXPECT_EQ(GetKlassenleitungText(*Teacher), u"5a(2), 5b, 5c, 5c(2)");
  EXPECT_EQ(GetKlassenleitungText(*B.Teacher(u"SCH")), u"");

  R2->SetLehrer(Teacher);
  B.Room(u"R3")->SetLehrer(Teacher);
  EXPECT_EQ(GetVerantwortungText(*Teacher), u"R2, R3");
  B.Class(u"5b")->SetRaum(R1);
  B.Class(u"5d")->SetRaum(R1);
  EXPECT_EQ(GetKlassenraumText(*R1), u"5b, 5d");
  // The room's own list names its resources without the "#" that the lesson text adds.
  EXPECT_EQ(GetRaumRessourcenText(*R1), u"Beamer, Kamera");
  EXPECT_EQ(GetRaumRessourcenText(*B.Room(u"R3")), u"");
}

TEST_F(VELDatenfunktionenTest, EventCaption) {
  TVELVeranstaltung* const Event = B.Event({.Subject = u"M", .Classes = {u"5a", u"5b"}});
  // A name that differs from the code M lets the table below tell which of the two was used.
  Event->Fach()->SetBezeichnung(u"Mathematik");
  Event->SetExtern(u"*");
  struct TCase {
    bool WithClasses, Full;
    const char16_t* Expected;
  };
  // With classes the code is used whatever Full says. Without them Full chooses between the code
  // with the extern mark, "M*", and the bare name, which carries no mark.
  const TCase Cases[] = {
      {true, true, u"5a, 5b, M*"},
      {true, false, u"5a, 5b, M*"},
      {false, true, u"M*"},
      {false, false, u"Mathematik"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(GetVeranstaltungCaption(Event, C.WithClasses, C.Full), C.Expected)
        << C.WithClasses << C.Full;
  }
  EXPECT_EQ(GetVeranstaltungCaption(nullptr, true, true), u"");
}

} // namespace
} // namespace velora::modeltest
