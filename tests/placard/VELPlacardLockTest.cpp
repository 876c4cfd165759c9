// The handler's locks: the server's order, method 6 beside other readers,
// method 5 alone, the users workspace never held while the document is
// waited for, and concurrent method-6 requests answering as each alone.
#include "placard/PlacardTestSupport.h"

#include "server/TesselRemoteLockOrder.h"

#include <chrono>
#include <future>
#include <thread>

namespace velora::placardtest {
namespace {

using namespace std::chrono_literals;

// The requests of every kind the handler serves.
std::vector<std::function<UString(TTesselRemoteClient&, const TGUID&, std::uint16_t)>>
EveryKind() {
  // The helpers fix the request by value and leave client, plan and method open, so that one list
  // can be run on method 5 and on method 6.
  const auto C = [](TVELPlacardContentRequest ARequest) {
    return [ARequest](TTesselRemoteClient& AClient, const TGUID& APlan, std::uint16_t AMethod) {
      return Ask(AClient, APlan, ARequest, AMethod);
    };
  };
  const auto I = [](TVELPlacardIndexRequest ARequest) {
    return [ARequest](TTesselRemoteClient& AClient, const TGUID& APlan, std::uint16_t AMethod) {
      return Ask(AClient, APlan, ARequest, AMethod);
    };
  };
  // The rows cover formats 0 to 3, the formats-file page, a diagnostic page and a login with bad
  // credentials, because each way through the handler may take its locks differently. A new kind
  // of request belongs in this list.
  return {
      C(Content(3, 8, u"anna", u"pw-anna")),           C(Content(3, 10, u"admin", u"Geheim")),
      C(Content(3, 11, u"gast", u"")),                 C(Content(2, 4, u"admin", u"Geheim", u"5a")),
      C(Content(2, 4, u"admin", u"Geheim", u"5a", 11)), C(Content(1, 4, u"admin", u"Geheim", u"5a")),
      C(Content(0, 1, u"admin", u"Geheim")),           C(Content(1, 10, u"falsch", u"x")),
      I(Index(2, 0, u"admin", u"Geheim")),             I(Index(1, 4, u"admin", u"Geheim")),
      I(Index(1, 4, u"admin", u"Geheim", u"hfm")),     I(Index(2, 4, u"admin", u"Geheim", u"4")),
  };
}

TEST_F(PlacardTest, EveryRequestTakesItsLocksInTheServersOrder) {
  // Without the check no violation would ever be reported, and the test would pass without having
  // tested anything.
  if (!LockOrderChecked) {
    GTEST_SKIP() << "the order is checked in debug builds";
  }
  // The connection runs on its own thread: the violations are counted there.
  std::atomic<int> Violations{0};
  // The handler refers to a local counter, so the previous one must be put back before this
  // function ends. Keep any ASSERT out of the lines between, as it would return early and skip
  // that.
  const TTesselLockOrderViolation Before = SetLockOrderViolationHandler(
      [&Violations](TTesselLockLevel, TTesselLockLevel) { ++Violations; });
  for (const std::uint16_t Method : {5, 6}) {
    for (const auto& Request : EveryKind()) {
      Request(Admin.Client, S.PlanID, Method);
    }
  }
  SetLockOrderViolationHandler(Before);
  EXPECT_EQ(Violations.load(), 0);
}

TEST_F(PlacardTest, MethodSixRunsBesideAReaderAndMethodFiveWaitsForIt) {
  TVELPlan& Plan = S.ServerPlan();
  TLoggedInClient Other(S.Site->Server, u"admin", u"Geheim");
  const TVELPlacardContentRequest Request = Content(2, 4, u"admin", u"Geheim", u"5a");
  // Declared outside the block on purpose. The destructor of a future from std::async waits for
  // its task; inside the block it would run before the reader lock is released and wait for a
  // request that itself waits for that lock.
  std::future<UString> Five;
  {
    const TTesselDataReadLock Reader(Plan);
    std::future<UString> Six = std::async(std::launch::async, [&] {
      return Ask(Admin.Client, S.PlanID, Request, 6);
    });
    // Ten seconds is a generous limit for something that must happen; the 300 ms below is a short
    // look at something that must not. A slow machine can hide a failure of the second kind but
    // not cause one.
    ASSERT_EQ(Six.wait_for(10s), std::future_status::ready) << "method 6 waited for a reader";
    EXPECT_NE(ToUtf8(Six.get()).find("<velora"), std::string::npos);
    Five = std::async(std::launch::async, [&] { return Ask(Other.Client, S.PlanID, Request, 5); });
    EXPECT_EQ(Five.wait_for(300ms), std::future_status::timeout)
        << "method 5 did not wait for the reader";
  }
  // The block has ended and released the reader, so method 5 can now finish.
  ASSERT_EQ(Five.wait_for(10s), std::future_status::ready);
  EXPECT_NE(ToUtf8(Five.get()).find("<velora"), std::string::npos);
}

TEST_F(PlacardTest, TheWorkspaceIsFreeWhileARequestWaitsForItsDocument) {
  TVELPlan& Plan = S.ServerPlan();
  std::future<UString> Waiting;
  {
    // A writer on the plan holds up even method 6, which would run beside a reader. That keeps the
    // request waiting for as long as the test needs.
    const TTesselDataWriteLock Writer(Plan);
    Waiting = std::async(std::launch::async, [&] {
      return Ask(Admin.Client, S.PlanID, Content(3, 8, u"anna", u"pw-anna"), 6);
    });
    EXPECT_EQ(Waiting.wait_for(300ms), std::future_status::timeout);
    // A writer of the workspace (a login's profile, a password change) gets in meanwhile.
    std::future<void> WorkspaceWriter = std::async(std::launch::async, [&] {
      // A write lock shuts out readers as well, so even a read lock kept on the workspace by the
      // waiting request would stop this thread.
      const TTesselDataWriteLock Lock(S.Site->Workspace());
    });
    EXPECT_EQ(WorkspaceWriter.wait_for(10s), std::future_status::ready)
        << "the request holds the workspace while it waits for the document";
  }
  ASSERT_EQ(Waiting.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(ToUtf8(Waiting.get()).substr(0, 9), "{\"about\":");
}

TEST_F(PlacardTest, ConcurrentSharedRequestsAnswerAsEachAlone) {
  const std::vector<TVELPlacardContentRequest> Requests = {
      Content(3, 8, u"anna", u"pw-anna"),         Content(3, 10, u"admin", u"Geheim"),
      Content(3, 11, u"gast", u""),               Content(3, 5, u"lehrer", u"pw-mue", u"MUE"),
      Content(2, 4, u"admin", u"Geheim", u"5b"), Content(2, 4, u"admin", u"Geheim", u"5a", 11),
  };
  // The reference answers are collected one after another, before any thread exists.
  std::vector<UString> Alone;
  for (const TVELPlacardContentRequest& Request : Requests) {
    Alone.push_back(Ask(Admin.Client, S.PlanID, Request));
  }
  constexpr int Threads = 6;
  constexpr int Rounds = 4;
  // One slot per thread is created up front. Each worker appends to its own vector and the outer
  // one never grows, so no mutex is needed.
  std::vector<std::vector<UString>> Answers(Threads);
  std::vector<std::thread> Workers;
  for (int T = 0; T < Threads; ++T) {
    // T is captured by value because the loop goes on changing it; the rest is shared by reference
    // and lives until the threads are joined.
    Workers.emplace_back([&, T] {
      TLoggedInClient Client(S.Site->Server, u"admin", u"Geheim");
      for (int R = 0; R < Rounds; ++R) {
        for (std::size_t I = 0; I < Requests.size(); ++I) {
          // The shift by the thread's number makes the six threads start on six different
          // requests: thread 2 asks 2, 3, 4, 5, 0, 1.
          const TVELPlacardContentRequest& Request = Requests[(I + T) % Requests.size()];
          Answers[T].push_back(Ask(Client.Client, S.PlanID, Request));
        }
      }
    });
  }
  // The joins come before the first look at the answers, since until then the workers still write
  // to them.
  for (std::thread& Worker : Workers) {
    Worker.join();
  }
  for (int T = 0; T < Threads; ++T) {
    ASSERT_EQ(Answers[T].size(), Requests.size() * Rounds);
    for (std::size_t N = 0; N < Answers[T].size(); ++N) {
      // Undoes the shift. For thread 2 and N = 7, the second request of its second round, this
      // gives 7 % 6 = 1, and 1 + 2 = 3, so the answer is compared with that of request 3.
      const std::size_t I = (N % Requests.size() + T) % Requests.size();
      EXPECT_EQ(ToUtf8(Answers[T][N]), ToUtf8(Alone[I])) << "thread " << T << ", request " << I;
    }
  }
}

} // namespace
} // namespace velora::placardtest
