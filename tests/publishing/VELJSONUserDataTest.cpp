// The accounts of a JSON request and the user part of its answer.
#include "publishing/VELJSONUserData.h"

#include "VELJSONTestSupport.h"

#include <gtest/gtest.h>

namespace velora::jsontest {
namespace {

// Checks how accounts, each a profile number with an optional plan object, become the user part of
// a JSON answer. The tests fill a TVELJSONUserData through Add, set its policy field and compare
// the exact text from UserPart, so member order and omitted members count too. One account gives a
// single "user" object with details, while none or several give a "users" array with shorter
// entries.
class VELJSONUserDataTest : public ModelTest {
protected:
  // Write_User adds its member to the caller's object, so the outermost braces in the expected
  // texts come from Part.
  std::string UserPart(const TVELJSONUserData& AUser) {
    TTesselJSONObject Part;
    AUser.Write_User(Part);
    return ToUtf8(Part.ToString());
  }
  std::string Id(const TTesselDataAbstractObject* AnObject) { return ToUtf8(JSONIdText(AnObject)); }
};

// 5 and 14 share one word, and numbers without a word of their own, such as 0, -1 and 13, fall
// back to "guest".
TEST_F(VELJSONUserDataTest, ProfileWords) {
  const std::pair<std::int32_t, const char*> Cases[] = {
      {1, "guest"},  {2, "guest"},      {3, "student"}, {4, "class"},  {5, "teacher"},
      {6, "team"},   {7, "teammaster"}, {8, "staff"},   {9, "master"}, {10, "guest"},
      {13, "guest"}, {14, "teacher"},   {0, "guest"},   {-1, "guest"},
  };
  for (const auto& [Profile, Word] : Cases) {
    EXPECT_EQ(ToUtf8(TVELJSONUserData::GetProfile(Profile)), Word) << Profile;
  }
}

TEST_F(VELJSONUserDataTest, OneStudentGivesTheUserWithTheStudentsData) {
  TSchool S;
  TVELSchueler* const Anna = S.Student(u"S1", u"5a");
  Anna->SetSchuelerNr(u"1001");
  Anna->SetNachname(u"Ahrens");
  Anna->SetVorname(u"Anna \"Ann\"");
  // Only 2 writes "logbutton"; -1 and 1 both leave the member out.
  for (const std::int32_t LogButton : {-1, 1, 2}) {
    SCOPED_TRACE(LogButton);
    TVELJSONUserData User;
    User.Add(Anna, 3);
    User.LogButtonPolicy = LogButton;
    EXPECT_TRUE(User.HasProfile(3));
    EXPECT_FALSE(User.HasProfile(4));
    EXPECT_EQ(UserPart(User), "{\"user\":{\"profile\":\"student\",\"homeId\":\"" + Id(Anna) +
                                  "\",\"homeType\":\"student\",\"policy\":3," +
                                  (LogButton == 2 ? "\"logbutton\":true," : "") +
                                  "\"studentNo\":\"1001\",\"lastName\":\"Ahrens\","
                                  "\"firstName\":\"Anna \\\"Ann\\\"\",\"classCode\":\"5a\"}}");
  }
}

TEST_F(VELJSONUserDataTest, AGuestWithoutObjectAndAMaster) {
  TSchool S;
  TVELJSONUserData Guest;
  Guest.Add(nullptr, 10);
  Guest.LogButtonPolicy = 2;
  EXPECT_EQ(UserPart(Guest), "{\"user\":{\"profile\":\"guest\",\"policy\":10,\"logbutton\":true}}");
  TVELJSONUserData Teacher;
  Teacher.Add(S.B.Teacher(u"MUE"), 14);
  EXPECT_EQ(UserPart(Teacher), "{\"user\":{\"profile\":\"teacher\",\"homeId\":\"" +
                                   Id(S.B.Teacher(u"MUE")) +
                                   "\",\"homeType\":\"teacher\",\"policy\":14}}");
  // "policy" is left out for 0.
  TVELJSONUserData None;
  None.Add(S.B.Room(u"R1"), 0);
  EXPECT_EQ(UserPart(None), "{\"user\":{\"profile\":\"guest\",\"homeId\":\"" + Id(S.B.Room(u"R1")) +
                                "\",\"homeType\":\"room\"}}");
}

TEST_F(VELJSONUserDataTest, SeveralOrNoAccountsGiveUsers) {
  TSchool S;
  TVELJSONUserData Two;
  Two.Add(nullptr, 10);
  Two.Add(S.B.Class(u"5a"), 4);
  Two.LogButtonPolicy = 2;
  // Entries in the list carry neither "policy" nor "logbutton", although the guest has 10 and
  // LogButtonPolicy is 2.
  EXPECT_EQ(UserPart(Two),
            "{\"users\":[{\"profile\":\"guest\"},{\"profile\":\"class\",\"homeId\":\"" +
                Id(S.B.Class(u"5a")) + "\",\"homeType\":\"class\"}]}");
  EXPECT_TRUE(Two.HasProfileObject());
  EXPECT_TRUE(Two.HasAnyProfile({1, 4}));
  // The match is on the number, not the word: the guest was added with 10, so 1 does not find it.
  EXPECT_FALSE(Two.HasAnyProfile({1, 3}));
  TVELJSONUserData None;
  EXPECT_EQ(UserPart(None), "{\"users\":[]}");
  EXPECT_FALSE(None.HasProfileObject());
  EXPECT_EQ(None.LogButtonPolicy, -1);
  EXPECT_EQ(None.TeacherNamesPolicy, 0);
}

} // namespace
} // namespace velora::jsontest
