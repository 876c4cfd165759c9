// The answer of a JSON request and the cache its content is shared through.
#include "publishing/VELJSONExportCache.h"

#include "VELJSONTestSupport.h"

#include "publishing/VELJSONUserData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace velora::jsontest {
namespace {

// Checks how a JSON answer is put together and when its content comes from the shared cache
// instead of a new build. Most tests send requests through the fixture's Answer, which calls
// GetJSONAnswer, and then read the build counter to tell a hit from a miss. Two tests call the
// cache's Content directly with their own builder, so that a build can be made to fail or to last.
// The closing tests put two threads on one cache and expect a single build.
const TVELXMLTypes AllContent{TVELXMLType::xmlLessons, TVELXMLType::xmlChanges,
                              TVELXMLType::xmlCalEvents, TVELXMLType::xmlAbsences};
const TGUID Document = StringToGUID(u"{D0C00000-0000-0000-0000-000000000001}");
const TGUID OtherDocument = StringToGUID(u"{D0C00000-0000-0000-0000-000000000002}");

// GoogleTest creates a new fixture for every test, so the cache starts empty and the build counter
// at 0 each time.
class VELJSONExportCacheTest : public ModelTest {
protected:
  VELJSONExportCacheTest() {
    Staff.Add(S.B.Teacher(u"MUE"), 8);
    Staff.TeacherNamesPolicy = 2;
  }

  // A request of the staff account for the whole plan.
  UString Answer(const TVELJSONUserData& AUser, TVELJSONExportCache* ACache,
                 TVELXMLTypes ATypes = AllContent, TVELDateTime AStart = 0,
                 const TGUID& ADocument = Document) {
    return GetJSONAnswer(S.Plan(), ADocument, Context, AUser, nullptr, ATypes,
                         {TVELDataType::dtAlle}, AStart, 0, ACache);
  }

  TSchool S;
  TTestClock Clock{TestMorningUtc};
  // Context is initialised from Clock, so Clock has to stay declared above it.
  TVELExportContext Context = TestContext(Clock);
  TVELJSONUserData Staff;
  TVELJSONExportCache Cache;
};

TEST_F(VELJSONExportCacheTest, TheAnswerIsTheContentAndTheUserPart) {
  const std::unique_ptr<TTesselJSONObject> Doc = Parsed(Answer(Staff, &Cache));
  ASSERT_EQ(Doc->Size(), 3);
  EXPECT_EQ(ToUtf8(Doc->Get(0)->JsonString()->Value()), "about");
  EXPECT_EQ(ToUtf8(Doc->Get(1)->JsonString()->Value()), "result");
  EXPECT_EQ(TextAt(*Doc, {u"user", u"profile"}), "staff");
  // The content is the export's, as the cache keeps it.
  Cache.Lock();
  // Copied while the lock is held, so the comparisons below no longer depend on the cache.
  const UString Content = Cache.JSONDataContentStr();
  EXPECT_EQ(Cache.ETag(), S.Plan().FileVersion());
  Cache.Unlock();
  TVELJSONExport Export(S.Plan(), Context);
  Export.UserData = &Staff;
  Export.XMLTypes = AllContent;
  Export.DataTypes = {TVELDataType::dtAlle};
  EXPECT_EQ(Content, Export.CreateJSONText(0, 0));
  TTesselJSONObject UserPart;
  Staff.Write_User(UserPart);
  // The content is a bare member list without outer braces. The answer adds the braces and appends
  // the user part after a comma, so the part that differs by user stays out of the shared text.
  EXPECT_EQ(Answer(Staff, &Cache), u"{" + Content + u"," + UserPart.ContentToString() + u"}");
}

TEST_F(VELJSONExportCacheTest, EqualRequestsShareOneBuildAndOthersBuildAnew) {
  const UString First = Answer(Staff, &Cache);
  EXPECT_EQ(Cache.Builds(), 1U);
  EXPECT_EQ(Answer(Staff, &Cache), First);
  EXPECT_EQ(Cache.Builds(), 1U);

  struct TCase {
    const char* Name;
    std::function<UString()> Request;
  };
  // Same teacher and same second argument as Staff, so the policy, 1 instead of 2, is the only
  // difference.
  TVELJSONUserData NoNames;
  NoNames.Add(S.B.Teacher(u"MUE"), 8);
  NoNames.TeacherNamesPolicy = 1;
  // The same request a day later, in the same week: which changes are public
  // follows the day.
  TTestClock NextDay{TestMorningUtc + 86400000};
  const TVELExportContext NextDayContext = TestContext(NextDay);
  const TCase Cases[] = {
      {"the next day",
       [&] {
         return GetJSONAnswer(S.Plan(), Document, NextDayContext, Staff, nullptr, AllContent,
                              {TVELDataType::dtAlle}, 0, 0, &Cache);
       }},
      {"another teacher-names policy",
       [&] {
         return Answer(NoNames, &Cache);
       }},
      {"another content type",
       [&] {
         return Answer(Staff, &Cache, TVELXMLTypes{TVELXMLType::xmlCalEvents});
       }},
      {"another period",
       [&] {
         return Answer(Staff, &Cache, AllContent, Ymd(2027, 3, 1));
       }},
      {"another document with the same version",
       [&] {
         // The plan object is the same, so only the GUID can tell this request from the first one.
         return Answer(Staff, &Cache, AllContent, 0, OtherDocument);
       }},
      {"another plan version",
       [&] {
         // The version goes up inside the request, so every call asks for a new version, even the
         // repeated one.
         S.Plan().SetFileVersion(S.Plan().FileVersion() + 1);
         return Answer(Staff, &Cache);
       }},
  };
  std::uint64_t Builds = Cache.Builds();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Request();
    EXPECT_EQ(Cache.Builds(), ++Builds);
    // Asked again, the same request is answered from the cache.
    C.Request();
    // The repeated call of this case has raised the version again and is no hit. The local Builds
    // is then out of date, so this case has to stay last.
    if (std::string(C.Name) != "another plan version") {
      EXPECT_EQ(Cache.Builds(), Builds);
    }
  }
}

TEST_F(VELJSONExportCacheTest, OnlyProfilesThatSeeEveryLessonShareContent) {
  TVELJSONUserData Student;
  Student.Add(S.Student(u"S1", u"5a"), 3);
  EXPECT_FALSE(IsCachedJSONContent(Student));
  EXPECT_TRUE(IsCachedJSONContent(Staff));
  Answer(Student, &Cache);
  Answer(Student, &Cache);
  EXPECT_EQ(Cache.Builds(), 0U);
  // -1 is the ETag of a cache that has stored nothing; the student's requests went past it.
  EXPECT_EQ(Cache.ETag(), -1);
  // Without a cache every request builds its own.
  EXPECT_EQ(Parsed(Answer(Staff, nullptr))->Size(), 3);
  EXPECT_EQ(Cache.Builds(), 0U);
}

TEST_F(VELJSONExportCacheTest, AFailedBuildLeavesTheCacheAsItWas) {
  TVELJSONExport Export(S.Plan(), Context);
  const TVELJSONExportInputs Inputs = Export.ComputeInputs(0, 0);
  const TTesselDataStorage::TContentStamp Content = S.Plan().ContentStamp();
  EXPECT_EQ(Cache.Content(Document, 7, Content, Inputs, [] { return UString(u"\"a\":1"); }),
            u"\"a\":1");
  // Only the version differs from the stored entry, 8 against 7, so the builder runs and its
  // exception reaches the caller.
  EXPECT_THROW(Cache.Content(Document, 8, Content, Inputs,
                             []() -> UString { throw std::runtime_error("the build fails"); }),
               std::runtime_error);
  // The counter includes the failed build: one for version 7, one for version 8.
  EXPECT_EQ(Cache.Builds(), 2U);
  Cache.Lock();
  EXPECT_EQ(Cache.ETag(), 7);
  EXPECT_EQ(Cache.JSONDataContentStr(), u"\"a\":1");
  Cache.Unlock();
  // The lock was let go, and the stored content still serves its version.
  EXPECT_EQ(Cache.Content(Document, 7, Content, Inputs, [] { return UString(u"\"b\":2"); }),
            u"\"a\":1");
  EXPECT_EQ(Cache.Builds(), 2U);
}

TEST_F(VELJSONExportCacheTest, TwoThreadsAskingAtOnceWaitForOneBuild) {
  TVELJSONExport Export(S.Plan(), Context);
  const TVELJSONExportInputs Inputs = Export.ComputeInputs(0, 0);
  const TTesselDataStorage::TContentStamp Content = S.Plan().ContentStamp();
  std::atomic<bool> SecondAsks{false};
  const auto Build = [&] {
    // The first build lasts until the second request is on its way.
    while (!SecondAsks.load()) {
      std::this_thread::yield();
    }
    return UString(u"\"built\":1");
  };
  UString First, Second;
  {
    std::jthread A([&] { First = Cache.Content(Document, 1, Content, Inputs, Build); });
    // B starts only once A's build is counted, which makes A the builder. This relies on the
    // counter rising before the builder runs: A's builder waits for B, so a count taken afterwards
    // would leave this loop waiting forever.
    while (Cache.Builds() == 0) {
      std::this_thread::yield();
    }
    std::jthread B([&] {
      // Set before the call, because B may block inside Content until A's build ends, and that
      // build ends only after this flag is set.
      SecondAsks = true;
      Second = Cache.Content(Document, 1, Content, Inputs, Build);
    });
  }
  EXPECT_EQ(First, u"\"built\":1");
  EXPECT_EQ(Second, First);
  EXPECT_EQ(Cache.Builds(), 1U);
}

TEST_F(VELJSONExportCacheTest, TwoRequestsOnTwoThreadsGiveTheSingleThreadedAnswer) {
  // Built without the cache, so it does not add to the counter checked at the end.
  const UString Single = Answer(Staff, nullptr);
  UString First, Second;
  {
    // Either thread may come first. The closing brace joins both before their results are read.
    std::jthread A([&] { First = Answer(Staff, &Cache); });
    std::jthread B([&] { Second = Answer(Staff, &Cache); });
  }
  EXPECT_EQ(First, Single);
  EXPECT_EQ(Second, Single);
  EXPECT_EQ(Cache.Builds(), 1U);
}

} // namespace
} // namespace velora::jsontest
