// What each profile number ("veloraPL.Timetables") may ask for: content in
// every format, the index pages, and the own-object rules of students and
// classes.
#include "placard/PlacardTestSupport.h"

#include "placard/VELPlacardAccounts.h"

#include <set>

namespace velora::placardtest {
namespace {

// The content types each profile number allows, among those the table asks.
struct TLevelRow {
  // Levels 3 and 4 have no row: what they may see also depends on the object named, which
  // StudentsAndClassesNameOnlyTheirOwnObject checks.
  std::int32_t Level;
  std::set<int> Allowed;
};
// The tests loop over this set or a part of it, so a type added to a row below but not here is
// never asked. Type 8 is left out because its answer depends on the student named.
const std::set<int> AskedTypes = {4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16};
// A type missing from a row must be refused: level 10 may ask for 10 and 11 and gets a refusal for
// the other nine. Levels 6 to 9 allow all the asked types and part only at type 8, tested further
// down.
const std::vector<TLevelRow> LevelRows = {
    {2, {4, 6, 7, 10, 11, 12, 13, 16}},
    {5, {5, 14, 15}},
    {6, {4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16}},
    {7, {4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16}},
    {8, {4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16}},
    {9, {4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16}},
    {10, {10, 11}},
    {11, {7, 10, 11}},
    {12, {4, 7, 10, 11}},
    {13, {4, 5, 7, 10, 11, 12, 14, 15}},
    {14, {5, 10, 11, 12, 13, 14, 15}},
};

// Level 10 gives "level10". A new row in LevelRows therefore needs an account of that name, with
// the password "pw", on the test site.
UString Account(std::int32_t ALevel) {
  return u"level" + IntToStr(ALevel);
}
// The object a request of the type names, so that no answer is about a
// missing object.
UStringView KeyFor(int AType) {
  // Types 10, 11, 12 and 16 name no object and get the empty key. A new type that needs an object
  // must be added here.
  switch (AType) {
  case 4:
  case 13:
    return u"5a";
  case 5:
  case 14:
  case 15:
    return u"SCH";
  case 6:
    return u"M";
  case 7:
    return u"R1";
  default:
    return u"";
  }
}

TEST(PlacardContentTable, TheFirstListedLevelDecides) {
  for (const TLevelRow& Row : LevelRows) {
    for (const int Type : AskedTypes) {
      EXPECT_EQ(IsContentAllowed({Row.Level}, Type), Row.Allowed.count(Type) == 1)
          << Row.Level << " " << Type;
    }
  }
  // 3 comes before 10 in the order: a student with a guest may see only students.
  EXPECT_TRUE(IsContentAllowed({10, 3}, 8));
  // Level 10 alone would allow type 10, and it even stands first in the argument. The refusal
  // shows that the table's own order counts, not the order in which the levels are passed.
  EXPECT_FALSE(IsContentAllowed({10, 3}, 10));
  // Unlisted numbers allow everything.
  EXPECT_TRUE(IsContentAllowed({9, 6}, 14));
}

TEST_F(PlacardTest, ContentInEveryFormatFollowsTheTableOfLevels) {
  for (const TLevelRow& Row : LevelRows) {
    for (const int Type : AskedTypes) {
      for (const std::uint8_t Format : {1, 2}) {
        SCOPED_TRACE("level " + std::to_string(Row.Level) + ", type " + std::to_string(Type) +
                     ", format " + std::to_string(Format));
        const UString Answer =
            Ask(Admin.Client, S.PlanID,
                Content(Format, static_cast<std::uint8_t>(Type), Account(Row.Level), u"pw",
                        KeyFor(Type)));
        const std::string Status = StatusLine(Answer);
        if (Row.Allowed.count(Type) == 1) {
          // Only the two refusals are ruled out, because an allowed request need not end in a
          // page: the sample formats lack some types, and then the answer is the page about the
          // missing format.
          EXPECT_NE(Status, "901 Forbidden");
          EXPECT_NE(Status, "900 Unauthorized");
        } else {
          // The whole answer is compared, so a refusal can carry nothing of the plan beside its
          // status.
          EXPECT_EQ(ToUtf8(Answer),
                    ToUtf8(StatusPage(u"901 Forbidden", u"GetContentPage: User access denied.")));
        }
      }
    }
  }
}

TEST_F(PlacardTest, JSONFollowsTheTableToo) {
  for (const TLevelRow& Row : LevelRows) {
    for (const int Type : {4, 5, 7, 10, 11}) {
      SCOPED_TRACE("level " + std::to_string(Row.Level) + ", type " + std::to_string(Type));
      // Format 3 has its own refusal text, different from that of formats 1 and 2 above, and it is
      // compared letter for letter.
      const UString Answer = Ask(Admin.Client, S.PlanID,
                                 Content(3, static_cast<std::uint8_t>(Type), Account(Row.Level),
                                         u"pw", KeyFor(Type)));
      if (Row.Allowed.count(Type) == 1) {
        // Nine characters are exactly the opening brace, the quoted name and the colon, enough to
        // tell the JSON document from a status page.
        EXPECT_EQ(ToUtf8(Answer).substr(0, 9), "{\"about\":");
      } else {
        EXPECT_EQ(ToUtf8(Answer), ToUtf8(StatusPage(u"901 Forbidden", u"User acess denied.")));
      }
    }
  }
}

TEST_F(PlacardTest, IndexPagesFollowTheTableOfLevels) {
  for (const TLevelRow& Row : LevelRows) {
    // An index names no object, so KeyFor is not needed here.
    for (const int Type : {4, 5, 6, 7, 10, 13, 14}) {
      SCOPED_TRACE("level " + std::to_string(Row.Level) + ", type " + std::to_string(Type));
      const UString Answer =
          Ask(Admin.Client, S.PlanID,
              Index(1, static_cast<std::uint8_t>(Type), Account(Row.Level), u"pw"));
      if (Row.Allowed.count(Type) == 1) {
        // The sample formats have classes, teachers and class lists; the
        // other indexes have no format.
        if (Type == 4 || Type == 5 || Type == 13) {
          EXPECT_EQ(StatusLine(Answer), "<html><body>");
        } else {
          // The right is decided before the format is looked up. For type 7, which has no format,
          // level 11 is told that the format is missing, while level 10 gets the 901 below and
          // learns nothing about the formats.
          EXPECT_EQ(ToUtf8(Answer),
                    ToUtf8(PlacardMissingFormatPage(SampleFormatsFile(), MessageCSS)));
        }
      } else {
        EXPECT_EQ(ToUtf8(Answer),
                  ToUtf8(StatusPage(u"901 Forbidden", Format(u"GetIndexPage: User \"%s\" access "
                                                             u"denied.",
                                                             {Account(Row.Level)}))));
      }
    }
  }
}

struct TOwnObjectCase {
  const char* Name;
  UStringView User;
  UStringView Password;
  std::uint8_t Type;
  UStringView Key;
  // True means only that the answer is not 901; whether a page could be built is not checked.
  bool Allowed;
};

TEST_F(PlacardTest, StudentsAndClassesNameOnlyTheirOwnObject) {
  // The same student 1001 is open to anna, whose own number it is, and closed to level8, although
  // level8 may ask for every type in AskedTypes. Naming nothing is refused too, so an empty key
  // does not fall back to the student's own plan.
  const TOwnObjectCase Cases[] = {
      {"student, own timetable", u"anna", u"pw-anna", 8, u"1001", true},
      {"student, another student", u"anna", u"pw-anna", 8, u"1002", false},
      {"student, naming nothing", u"anna", u"pw-anna", 8, u"", false},
      {"class, own timetable", u"level4", u"pw", 4, u"5a", true},
      {"class, another class", u"level4", u"pw", 4, u"5b", false},
      {"staff, a student", u"level8", u"pw", 8, u"1001", false},
      {"team, a student", u"level6", u"pw", 8, u"1002", false},
      {"master, a student", u"level9", u"pw", 8, u"1001", true},
      {"administrator, a student", u"admin", u"Geheim", 8, u"1002", true},
  };
  for (const TOwnObjectCase& Case : Cases) {
    for (const std::uint8_t Format : {1, 2}) {
      SCOPED_TRACE(std::string(Case.Name) + ", format " + std::to_string(Format));
      // The last argument, 17, is the detail type of the request.
      const std::string Status = StatusLine(
          Ask(Admin.Client, S.PlanID,
              Content(Format, Case.Type, Case.User, Case.Password, Case.Key, 17)));
      if (Case.Allowed) {
        EXPECT_NE(Status, "901 Forbidden");
      } else {
        EXPECT_EQ(Status, "901 Forbidden");
      }
    }
  }
}

TEST_F(PlacardTest, TwoAccountsMustEachBeAllowed) {
  // The student's own plan with a guest beside: the student's rule decides.
  TVELPlacardContentRequest Request = Content(2, 8, u"anna", u"pw-anna", u"1001");
  // Each account alone is judged as before: anna may see 1001, as the test above shows. Adding ben
  // turns the same request into a 901, so one account that may not see the content is enough to
  // refuse it.
  Request.Credentials.User2 = u"ben";
  Request.Credentials.Password2 = u"pw-ben";
  EXPECT_EQ(StatusLine(Ask(Admin.Client, S.PlanID, Request)), "901 Forbidden")
      << "the guest may not see a student's plan";
  // The counterpart: level9 and level8 both allow type 4, so a second account does not cause a
  // refusal by merely being there.
  TVELPlacardContentRequest Masters = Content(2, 4, u"level9", u"pw", u"5a");
  Masters.Credentials.User2 = u"level8";
  Masters.Credentials.Password2 = u"pw";
  EXPECT_NE(StatusLine(Ask(Admin.Client, S.PlanID, Masters)), "901 Forbidden");
}

} // namespace
} // namespace velora::placardtest
