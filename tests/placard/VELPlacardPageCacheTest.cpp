// Pages asked for again: the handler answers from its page cache with the
// bytes a new build would give, and builds anew whatever the page was made
// from changed: the plan, a template, the clock's minute, the account.
#include "placard/PlacardTestSupport.h"

#include "model/VELKlasse.h"
#include "model/VELLehrer.h"
#include "placard/VELPlacardPageCache.h"
#include "support/ScopedEnvironment.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace velora::placardtest {
namespace {

// A copy of the sample templates, old enough for pages made of them to be kept.
UString TemplateCopy(const TTempFolder& AFolder) {
  const std::filesystem::path Target = std::filesystem::path(AFolder.Path()) / "HTML";
  std::filesystem::copy(ToUtf8(SampleHTMLFolder()) + "/HTML", Target,
                        std::filesystem::copy_options::recursive);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  return FromUtf8(AFolder.Path());
}

class PlacardPageCacheTest : public ::testing::Test {
protected:
  UString Page(const TVELPlacardContentRequest& ARequest, std::uint16_t AMethod = 6) {
    return Ask(Admin.Client, S.PlanID, ARequest, AMethod);
  }
  static TVELPlacardContentRequest ClassWeek(UStringView AUser = u"admin",
                                             UStringView APassword = u"Geheim") {
    TVELPlacardContentRequest Request = Content(1, 4, AUser, APassword, u"5a");
    Request.Period.Week = 0;
    return Request;
  }
  TVELPlacardPageCache& Cache() { return S.Handler.PageCache(); }

  TTempFolder Templates;
  TPlacardSite S{TemplateCopy(Templates)};
  TLoggedInClient Admin{S.Site->Server, u"admin", u"Geheim"};
};

TEST_F(PlacardPageCacheTest, APageAskedAgainIsTheKeptOne) {
  struct TCase {
    const char* Name;
    TVELPlacardContentRequest Request;
  };
  const TCase Cases[] = {
      {"class week page", ClassWeek()},
      {"teacher week page", Content(1, 5, u"admin", u"Geheim", u"MUE")},
      {"daily list by classes", Content(1, 11, u"admin", u"Geheim")},
      {"calendar", Content(1, 16, u"admin", u"Geheim")},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::size_t Kept = Cache().Count();
    const UString First = Page(C.Request, 6);
    ASSERT_EQ(First.rfind(u"Velora 6 Server: ", 0), UString::npos) << ToUtf8(First);
    ASSERT_EQ(StatusLine(First).find("90"), std::string::npos) << StatusLine(First);
    EXPECT_EQ(Cache().Count(), Kept + 1);
    const std::uint64_t Hits = Cache().Hits();
    for (const std::uint16_t Method : {6, 5}) {
      EXPECT_EQ(ToUtf8(Page(C.Request, Method)), ToUtf8(First)) << "method " << Method;
    }
    EXPECT_EQ(Cache().Hits(), Hits + 2);
  }
  // Refused requests never reach the cache.
  const std::uint64_t Hits = Cache().Hits();
  EXPECT_EQ(StatusLine(Page(ClassWeek(u"admin", u"falsch"))), "900 Unauthorized");
  EXPECT_EQ(StatusLine(Page(ClassWeek(u"nobody", u"pw-no"))), "901 Forbidden");
  EXPECT_EQ(Cache().Hits(), Hits);
}

TEST_F(PlacardPageCacheTest, WhatThePageWasMadeOfDecides) {
  const std::filesystem::path Folder = std::filesystem::path(Templates.Path()) / "HTML";
  struct TCase {
    const char* Name;
    std::function<void()> Do;
    bool Kept;
    // A text the page shows afterwards.
    std::string Shows;
    TVELPlacardContentRequest Request = ClassWeek();
  };
  const TCase Cases[] = {
      {"a later second of the minute", [&] { S.Clock.Set(TestMorningUtc + 30'000); }, true,
       "10:15"},
      {"the next minute", [&] { S.Clock.Set(TestMorningUtc + 60'000); }, false, "10:16"},
      {"the next day", [&] { S.Clock.Set(TestMorningUtc + 86'400'000); }, false, "04.02.2027"},
      {"a change of the plan",
       [&] {
         TVELPlan& Plan = S.ServerPlan();
         const TTesselDataWriteLock Lock(Plan);
         Plan.Lehrer().WebFind(u"MUE", true)->SetKuerzel(u"MUX");
       },
       false, "MUX"},
      {"an edited template",
       [&] {
         for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
           std::ofstream(Entry.path(), std::ios::binary | std::ios::app) << "<!-- bearbeitet -->";
         }
       },
       false, "bearbeitet"},
      {"another account", [] {}, false, "username=level9", ClassWeek(u"level9", u"pw")},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const UString Before = Page(ClassWeek());
    ASSERT_EQ(ToUtf8(Page(ClassWeek())), ToUtf8(Before)) << "not kept";
    const std::uint64_t Hits = Cache().Hits();
    C.Do();
    const std::string After = ToUtf8(Page(C.Request));
    EXPECT_EQ(Cache().Hits(), C.Kept ? Hits + 1 : Hits);
    EXPECT_EQ(After == ToUtf8(Before), C.Kept);
    EXPECT_NE(After.find(C.Shows), std::string::npos) << After;
  }
}

// A class account may ask only for its own class: the handler remembers
// which object is an account's own while the plan stays as it was.
TEST_F(PlacardPageCacheTest, AnAccountsOwnObjectFollowsThePlan) {
  const auto Status = [&](UStringView AClass) {
    TVELPlacardContentRequest Request = Content(1, 4, u"level4", u"pw", AClass);
    Request.Period.Week = 0;
    return StatusLine(Page(Request));
  };
  ASSERT_EQ(Status(u"5b"), "901 Forbidden");
  ASSERT_EQ(Status(u"5a").find("90"), std::string::npos);
  {
    TVELPlan& Plan = S.ServerPlan();
    const TTesselDataWriteLock Lock(Plan);
    static_cast<TVELKlasse*>(Plan.Klassen().WebFind(u"5a", true))->SetUsername(u"");
    static_cast<TVELKlasse*>(Plan.Klassen().WebFind(u"5b", true))->SetUsername(u"level4");
  }
  EXPECT_EQ(Status(u"5a"), "901 Forbidden");
  EXPECT_EQ(Status(u"5b").find("90"), std::string::npos);
}

// The cache keeps the pages last used within its bytes.
TEST(VELPlacardPageCache, KeepsTheRecentPagesWithinItsBytes) {
  // Four pages of 1 000 bytes and their keys fit, a fifth does not.
  TVELPlacardPageCache Cache(4 * 1'000 + 4 * 8);
  const auto PageOf = [](char16_t AUnit) {
    return std::make_shared<const UString>(500, AUnit);
  };
  const auto Add = [&](const std::string& AKey) {
    Cache.Add(AKey + std::string(8 - AKey.size(), ' '), PageOf(AKey[0]), TVELTemplateUse(),
              nullptr);
  };
  const auto Has = [&](const std::string& AKey) {
    return Cache.Find(AKey + std::string(8 - AKey.size(), ' ')) != nullptr;
  };
  for (const char* Key : {"a", "b", "c", "d"}) {
    Add(Key);
  }
  EXPECT_EQ(Cache.Count(), 4U);
  EXPECT_TRUE(Has("a")); // now the most recent
  Add("e");
  EXPECT_FALSE(Has("b"));
  for (const char* Key : {"a", "c", "d", "e"}) {
    EXPECT_TRUE(Has(Key)) << Key;
  }
  // A new page under a key takes the old one's place.
  Add("e");
  EXPECT_EQ(Cache.Count(), 4U);
  EXPECT_EQ(Cache.Bytes(), 4U * 1'008);
  // A page of more than a quarter of the bytes is not kept.
  Cache.Add("huge    ", std::make_shared<const UString>(600, u'h'), TVELTemplateUse(), nullptr);
  EXPECT_EQ(Cache.Find("huge    "), nullptr);
  EXPECT_EQ(Cache.Count(), 4U);
}

} // namespace
} // namespace velora::placardtest
